#include "MainFrm/Common/DlgComFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/PublicVar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace aq {

TDlgComFrm::TDlgComFrm(const CommonVar& vars, QWidget* parent) : QDialog(parent), m_vars(vars) {
    setObjectName(QStringLiteral("DlgComFrm"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel11 = new QFrame(this);
    Panel11->setObjectName(QStringLiteral("Panel11"));
    Panel11->setProperty("Tag", 99);
    Panel11->setAutoFillBackground(true);
    Panel11->setStyleSheet(QStringLiteral("#Panel11 { background: white; }"));
    auto* band = new QHBoxLayout(Panel11);
    auto* titles = new QVBoxLayout;
    yuTitle = new QLabel(QStringLiteral("标题"), Panel11);
    yuTitle->setObjectName(QStringLiteral("yuTitle"));
    QFont f = yuTitle->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    yuTitle->setFont(f);
    Label11 = new QLabel(QStringLiteral("简要说明..."), Panel11);
    Label11->setObjectName(QStringLiteral("Label11"));
    titles->addWidget(yuTitle);
    titles->addWidget(Label11);
    band->addLayout(titles, 1);
    Image1 = new QLabel(Panel11);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(true);
    Image1->setMaximumSize(64, 48);
    band->addWidget(Image1);
    layout->addWidget(Panel11);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setWidgetResizable(true);
    content = new QWidget(ScrollBox1);
    content->setObjectName(QStringLiteral("ScrollBox1Content"));
    ScrollBox1->setWidget(content);
    layout->addWidget(ScrollBox1, 1);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(Panel1);
    row->addStretch(1);
    Panel100 = new QFrame(Panel1);
    Panel100->setObjectName(QStringLiteral("Panel100"));
    auto* buttons = new QHBoxLayout(Panel100);
    buttons->setContentsMargins(0, 0, 0, 0);
    BitBtn1 = new QPushButton(QStringLiteral("确认"), Panel100);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setAutoDefault(false);
    BitBtn2 = new QPushButton(QStringLiteral("取消"), Panel100);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAutoDefault(false);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    row->addWidget(Panel100);
    layout->addWidget(Panel1);

    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    const QImage logo = GetBmpRes(vars, QStringLiteral("logo"));
    if (!logo.isNull())
        Image1->setPixmap(QPixmap::fromImage(logo));
    // Key preview: the dialog sees keys before the focused control.
    qApp->installEventFilter(this);
}

void TDlgComFrm::FormCreate() {
    yuTitle->setText(windowTitle());
}

bool TDlgComFrm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && isVisible() && isActiveWindow()) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && (w == this || isAncestorOf(w)) && FormKeyDown(static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TDlgComFrm::keyPressEvent(QKeyEvent* event) {
    if (!FormKeyDown(event))
        QDialog::keyPressEvent(event);
}

bool TDlgComFrm::FormKeyDown(QKeyEvent* event) {
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (mods == Qt::ShiftModifier)
            focusNextPrevChild(false);
        else
            focusNextPrevChild(true);
        return true;
    }
    if (key == Qt::Key_Escape) {
        reject();
        return true;
    }
    if (key == Qt::Key_S && mods == Qt::ControlModifier) {
        if (BitBtn1->isEnabled())
            BitBtn1->click();
        return true;
    }
    if (key == Qt::Key_F4 || (key == Qt::Key_Down && mods == Qt::AltModifier)) {
        QWidget* focused = focusWidget();
        if (focused && focused->property(pickerProperty()).toBool()) {
            const QPointF at(2, 2);
            QMouseEvent press(QEvent::MouseButtonDblClick, at, focused->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(focused, &press);
            return true;
        }
    }
    return false;
}

} // namespace aq
