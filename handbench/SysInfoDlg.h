#pragma once
// CSysInfoDlg: the handheld's system information, read-only (edit 1047).

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace hb {

class CSysInfoDlg : public QDialog {
    Q_OBJECT
public:
    CSysInfoDlg(const QString& text, bool chinese, QWidget* parent = nullptr);
    QString text() const;
    QPushButton* okButton() const { return m_ok; }

private:
    QPlainTextEdit* m_edit;
    QPushButton* m_ok;
};

} // namespace hb
