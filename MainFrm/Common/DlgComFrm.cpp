#include "MainFrm/Common/DlgComFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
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
    auto* layout = parts::makeMainLayout(this);
    const FormSupport::TitleBand band =
        FormSupport::makeTitleBand(this, QStringLiteral("Panel11"), QStringLiteral("yuTitle"), vars);
    Panel11 = band.panel;
    yuTitle = band.title;
    Label11 = band.description;
    Image1 = band.image;
    layout->addWidget(Panel11);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setWidgetResizable(true);
    content = new QWidget(ScrollBox1);
    content->setObjectName(QStringLiteral("ScrollBox1Content"));
    ScrollBox1->setWidget(content);
    layout->addWidget(ScrollBox1, 1);

    const parts::ButtonRow bottom = parts::makeButtonRow(this, QStringLiteral("Panel1"));
    Panel1 = bottom.row;
    Panel100 = bottom.panel;
    const parts::OkCancel okCancel = parts::addOkCancel(Panel100);
    BitBtn1 = okCancel.ok;
    BitBtn2 = okCancel.cancel;
    layout->addWidget(Panel1);

    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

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

bool TDlgComFrm::takesOwnEnter(const QLineEdit* box) {
    // A box inside a combo or spin box belongs to that control, whose Enter
    // would add an item or step the value: those only move on.
    for (const QWidget* p = box->parentWidget(); p && p != this; p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p))
            return false;
    return box->isEnabled();
}

void TDlgComFrm::keyPressEvent(QKeyEvent* event) {
    // The box's own Enter that it did not use ends here: it never presses
    // the default button.
    if (m_forwarding) {
        event->accept();
        return;
    }
    if (!FormKeyDown(event))
        QDialog::keyPressEvent(event);
}

bool TDlgComFrm::FormKeyDown(QKeyEvent* event) {
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (m_forwarding)
            return false; // the box's own Enter, passed on below
        QWidget* left = focusWidget();
        if (mods == Qt::ShiftModifier)
            focusNextPrevChild(false);
        else
            focusNextPrevChild(true);
        // Enter moves on, and the box it left still does what it does on
        // Enter (a typed number is looked up); a lookup that refuses puts
        // the focus back on its box.
        if (auto* box = qobject_cast<QLineEdit*>(left); box && takesOwnEnter(box)) {
            QKeyEvent own(QEvent::KeyPress, key, event->modifiers(), event->text());
            m_forwarding = true;
            QApplication::sendEvent(box, &own);
            m_forwarding = false;
        }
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
