#include "handbench/PcNewDlg.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hb {

CPcNewDlg::CPcNewDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CPcNewDlg"));
    setWindowTitle(QStringLiteral("PC\u3000NEW"));
    m_edit = new QLineEdit(this);
    m_edit->setProperty("controlId", 1067);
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

QString CPcNewDlg::name() const
{
    return m_edit->text();
}

} // namespace hb
