/*
 * Shows a start-up picture for a short time and takes it away on a timeout or on the first key or
 * mouse press. EnableSplashScreen() must come before ShowSplashScreen(), which creates the window
 * at most once per run. The constructor starts the timer and installs a filter on the whole
 * application; both lead to HideSplashScreen(), whose close() also deletes the object.
 */
#include "handbench/SplashWindow.h"

#include "handbench/Icons.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

namespace hb {

namespace {

bool g_enabled = false;
// Set at the first real showing and not cleared again; a call refused because the splash was
// disabled doesn't use up the one showing.
bool g_shown = false;
// The splash deletes itself, and a QPointer turns null when that happens, so current() gives no
// stale address.
QPointer<CSplashWindow> g_current;

} // namespace

void CSplashWindow::EnableSplashScreen(bool enable)
{
    g_enabled = enable;
}

CSplashWindow* CSplashWindow::current()
{
    return g_current.data();
}

CSplashWindow* CSplashWindow::ShowSplashScreen(QWidget* mainWindow)
{
    if (!g_enabled || g_shown)
        return nullptr;
    g_shown = true;
    auto* splash = new CSplashWindow(mainWindow);
    g_current = splash;
    splash->show();
    return splash;
}

QPixmap CSplashWindow::picture()
{
    QPixmap pixmap(360, 200);
    pixmap.fill(QColor(0xAF, 0xD0, 0xEB));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(0, 150, 360, 50), QColor(0x59, 0xB9, 0xEC));
    p.drawPixmap(24, 40, toolIcon(128, 64));
    QFont big = QApplication::font();
    big.setPointSize(22);
    big.setBold(true);
    p.setFont(big);
    p.setPen(QColor(0x20, 0x30, 0x60));
    p.drawText(QRect(104, 40, 240, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Handbench"));
    QFont small = QApplication::font();
    small.setPointSize(10);
    p.setFont(small);
    p.drawText(QRect(106, 82, 240, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("1.0.3.0"));
    p.setPen(Qt::white);
    // The rectangle ends at 344 of 360 pixels, which leaves a margin of 16 to the right of the
    // text.
    p.drawText(QRect(0, 150, 344, 50), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("掌上电脑 - 个人电脑"));
    return pixmap;
}

CSplashWindow::CSplashWindow(QWidget* mainWindow)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_mainWindow(mainWindow), m_picture(picture())
{
    setObjectName(QStringLiteral("CSplashWindow"));
    // close() is enough to free the window; a caller that keeps the returned pointer must not use
    // it after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(m_picture.size());
    if (QScreen* s = QApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
    m_timer.setSingleShot(true);
    m_timer.setInterval(750);
    connect(&m_timer, &QTimer::timeout, this, &CSplashWindow::HideSplashScreen);
    m_timer.start();
    qApp->installEventFilter(this);
}

CSplashWindow::~CSplashWindow()
{
    qApp->removeEventFilter(this);
}

void CSplashWindow::HideSplashScreen()
{
    // The filter and the timer are ended before close(), so neither can ask for a second closing.
    // The main window is a plain pointer and has to outlive the splash.
    qApp->removeEventFilter(this);
    m_timer.stop();
    if (m_mainWindow)
        m_mainWindow->update();
    close();
}

void CSplashWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}

bool CSplashWindow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
        // Qt hands input to the native window object before the widget. Only the delivery to a
        // widget counts; returning true there swallows the press.
        if (watched->isWidgetType()) {
            HideSplashScreen();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace hb
