#pragma once
// CComTestDlg: the link test window ("通讯链路测试"). ComTest does the work:
// the value field (1058) and Send (1057) send a byte 100 times, every byte
// that comes back shows in the received box (1054), Hex (1055) shows bytes
// as "[hex]", Cancel releases the port.

#include "handbench/ComTest.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace hb {

class CComTestDlg : public QDialog {
    Q_OBJECT
public:
    CComTestDlg(const HclinkApi& api, quint16 port, quint32 rate, bool chinese, QWidget* parent = nullptr);

    ComTest& test() { return m_test; }
    QLineEdit* valueField() const { return m_value; }
    QPlainTextEdit* receivedBox() const { return m_received; }
    QCheckBox* hexBox() const { return m_hex; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* cancelButton() const { return m_cancel; }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ComTest m_test;
    QLineEdit* m_value;
    QPlainTextEdit* m_received;
    QCheckBox* m_hex;
    QPushButton* m_send;
    QPushButton* m_cancel;
};

} // namespace hb
