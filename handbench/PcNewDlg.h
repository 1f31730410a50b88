#pragma once
// CPcNewDlg: asks for the name of a new PC folder or file (edit 1067).

#include <QDialog>

class QLineEdit;

namespace hb {

class CPcNewDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPcNewDlg(QWidget* parent = nullptr);
    QString name() const;
    QLineEdit* edit() const { return m_edit; }

private:
    QLineEdit* m_edit;
};

} // namespace hb
