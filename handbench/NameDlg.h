#pragma once
// NameDlg: the one-line name dialogs (a new handheld folder, a new PC folder
// or file): the edit, OK (the default) and Cancel.

#include <QDialog>

class QLineEdit;

namespace hb {

class NameDlg : public QDialog {
    Q_OBJECT
public:
    QString name() const;
    QLineEdit* edit() const { return m_edit; }

protected:
    /// The dialog named @p objectName with @p title; the edit carries @p controlId.
    NameDlg(const QString& objectName, const QString& title, int controlId, QWidget* parent);

private:
    QLineEdit* m_edit;
};

} // namespace hb
