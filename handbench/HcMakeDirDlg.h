#pragma once
// CHcMakeDirDlg: asks for the name of a new handheld folder (edit 1039).
// The name is not limited here; the handheld refuses long ones.

#include <QDialog>

class QLineEdit;

namespace hb {

class CHcMakeDirDlg : public QDialog {
    Q_OBJECT
public:
    explicit CHcMakeDirDlg(bool chinese, QWidget* parent = nullptr);
    QString name() const;
    QLineEdit* edit() const { return m_edit; }

private:
    QLineEdit* m_edit;
};

} // namespace hb
