/*
 * Puts widgets around a link test object that it owns and that does all the port work. The port is
 * opened while the dialog is constructed, but polling waits until it is shown. Typed values go to
 * the test by button or Enter, received text comes back by signal, and rejecting the dialog ends
 * the test.
 */
#include "handbench/ComTestDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace hb {

CComTestDlg::CComTestDlg(const HclinkApi& api, quint16 port, quint32 rate, bool chinese, QWidget* parent)
    : QDialog(parent), m_test(api, port, rate)
{
    setObjectName(QStringLiteral("CComTestDlg"));
    setWindowTitle(chinese ? QStringLiteral("通讯链路测试") : QStringLiteral("Commu test"));
    m_received = new QPlainTextEdit(this);
    m_received->setProperty("controlId", 1054);
    m_received->setReadOnly(true);
    m_value = new QLineEdit(this);
    m_value->setProperty("controlId", 1058);
    m_value->installEventFilter(this);
    m_hex = new QCheckBox(chinese ? QStringLiteral("十六进制") : QStringLiteral("Hex"), this);
    m_hex->setProperty("controlId", 1055);
    m_send = new QPushButton(chinese ? QStringLiteral("发 送") : QStringLiteral("Send"), this);
    m_send->setProperty("controlId", 1057);
    // Without auto-default, neither button is pressed by an Enter typed elsewhere in the dialog.
    m_send->setAutoDefault(false);
    m_cancel = new QPushButton(chinese ? QStringLiteral("退 出") : QStringLiteral("Cancle"), this);
    m_cancel->setAutoDefault(false);
    auto* layout = new QGridLayout(this);
    layout->addWidget(m_received, 0, 0, 1, 3);
    layout->addWidget(m_value, 1, 0);
    layout->addWidget(m_send, 1, 1);
    layout->addWidget(m_hex, 1, 2);
    layout->addWidget(m_cancel, 2, 2);
    resize(380, 280);

    connect(m_send, &QPushButton::clicked, this, [this] { m_test.send(m_value->text()); });
    connect(m_hex, &QCheckBox::toggled, &m_test, &ComTest::setHex);
    connect(m_cancel, &QPushButton::clicked, this, &CComTestDlg::reject);
    // The signal carries the whole text, so the view is replaced each time rather than appended
    // to.
    connect(&m_test, &ComTest::receivedChanged, m_received, &QPlainTextEdit::setPlainText);
}

void CComTestDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_test.start();
}

bool CComTestDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_value && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_test.send(m_value->text());
            // Returning true ends the key press here, so neither the field nor the dialog acts on
            // Enter as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The Cancel button and the Escape key both arrive here, so the port is released before the dialog
// hides.
void CComTestDlg::reject()
{
    m_test.close();
    QDialog::reject();
}

} // namespace hb
