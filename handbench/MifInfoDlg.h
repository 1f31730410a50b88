#pragma once
// CMifInfoDlg: a manifest's text, read-only (edit 1046).

#include <QDialog>

class QPlainTextEdit;

namespace hb {

class CMifInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit CMifInfoDlg(const QString& text, QWidget* parent = nullptr);
    QString text() const;

private:
    QPlainTextEdit* m_edit;
};

} // namespace hb
