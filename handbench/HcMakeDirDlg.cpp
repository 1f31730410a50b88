#include "handbench/HcMakeDirDlg.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hb {

CHcMakeDirDlg::CHcMakeDirDlg(bool chinese, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CHcMakeDirDlg"));
    setWindowTitle(chinese ? QStringLiteral("创建掌上电脑目录") : QStringLiteral("Create DIR in HC:"));
    m_edit = new QLineEdit(this);
    m_edit->setProperty("controlId", 1039);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
    resize(260, 90);
}

QString CHcMakeDirDlg::name() const
{
    return m_edit->text();
}

} // namespace hb
