/*
 * Builds a small dialog with a one-line edit and two buttons; derived classes supply its names and
 * control id. name() returns the text untrimmed, even after a cancel, so callers must look at the
 * dialog's result first.
 */
#include "handbench/NameDlg.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hb {

NameDlg::NameDlg(const QString& objectName, const QString& title, int controlId, QWidget* parent)
    : QDialog(parent) {
    setObjectName(objectName);
    setWindowTitle(title);
    m_edit = new QLineEdit(this);
    m_edit->setProperty("controlId", controlId);
    auto* buttons = new QDialogButtonBox(this);
    // The role decides the signal: AcceptRole raises accepted, RejectRole rejected.
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
    resize(260, 90);
}

QString NameDlg::name() const {
    return m_edit->text();
}

} // namespace hb
