#include "MainFrm/Common/JDFrm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace aq {

namespace {

QPointer<TJDFrm> g_current; // the panel on show (GUI thread only)

} // namespace

TJDFrm::TJDFrm(QWidget* owner)
    : QFrame(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("JDFrm"));
    setFixedSize(375, 99);
    setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    auto* inner = new QVBoxLayout(Panel1);
    auto* row = new QHBoxLayout;
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    row->addWidget(Image1);
    Caption = new QLabel(defaultText(), Panel1);
    Caption->setObjectName(QStringLiteral("Panel1Caption"));
    Caption->setAlignment(Qt::AlignCenter);
    row->addWidget(Caption, 1);
    inner->addLayout(row, 1);
    ProgressBar1 = new QProgressBar(Panel1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->hide();
    inner->addWidget(ProgressBar1);
    layout->addWidget(Panel1);
}

QString TJDFrm::defaultText() {
    return QStringLiteral("正在处理数据，请稍候......");
}

void TJDFrm::showEvent(QShowEvent* event) {
    // Once: a style sheet set again polishes the label again.
    if (!Image1->testAttribute(Qt::WA_TranslucentBackground)) {
        Image1->setAttribute(Qt::WA_TranslucentBackground);
        Image1->setStyleSheet(QStringLiteral("background: transparent;"));
    }
    QFrame::showEvent(event);
}

PleaseWait::PleaseWait(QWidget* owner, const QString& text) {
    m_previous = g_current;
    // A window keeps its panel hidden between operations: making and laying
    // out a new one costs more than a quick search itself. A panel on show
    // (an operation inside another) is not taken again.
    QWidget* window = owner ? owner->window() : nullptr;
    if (window)
        if (auto* kept = window->findChild<TJDFrm*>(QStringLiteral("JDFrm"), Qt::FindDirectChildrenOnly))
            if (kept->isHidden() && kept != m_previous)
                m_panel = kept;
    if (!m_panel)
        m_panel = new TJDFrm(window);
    m_panel->Caption->setText(text.isEmpty() ? TJDFrm::defaultText() : text);
    // Centred on the calling window, else on the screen.
    const QRect area = owner ? owner->window()->frameGeometry()
                             : (QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                              : QRect(0, 0, 800, 600));
    m_panel->move(area.center() - QPoint(m_panel->width() / 2, m_panel->height() / 2));
    m_panel->show();
    m_panel->repaint();
    g_current = m_panel;
}

PleaseWait::~PleaseWait() {
    g_current = m_previous;
    if (!m_panel)
        return;
    // The window's first panel stays, hidden, for its next operation; one
    // made for an operation inside another goes.
    QWidget* window = m_panel->parentWidget();
    if (!window || window->findChild<TJDFrm*>(QStringLiteral("JDFrm"), Qt::FindDirectChildrenOnly) != m_panel) {
        delete m_panel.data();
        return;
    }
    m_panel->hide();
    m_panel->ProgressBar1->hide();
    m_panel->ProgressBar1->setValue(0);
}

void PleaseWait::setPercent(int percent) {
    if (!m_panel)
        return;
    m_panel->ProgressBar1->setVisible(true);
    m_panel->ProgressBar1->setValue(qBound(0, percent, 100));
    m_panel->repaint();
}

TJDFrm* PleaseWait::current() {
    return g_current;
}

} // namespace aq
