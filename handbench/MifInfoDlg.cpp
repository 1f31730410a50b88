/*
 * Shows a given text in a read-only editor above one button that accepts the dialog. text() reads
 * back from the editor, as no separate copy is kept.
 */
#include "handbench/MifInfoDlg.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hb {

CMifInfoDlg::CMifInfoDlg(const QString& text, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CMifInfoDlg"));
    setWindowTitle(QStringLiteral("MifInfo"));
    m_edit = new QPlainTextEdit(this);
    // Lets controlById find the edit among the dialog's descendants.
    m_edit->setProperty("controlId", 1046);
    m_edit->setReadOnly(true);
    m_edit->setPlainText(text);
    auto* ok = new QPushButton(QStringLiteral("O    K"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    resize(420, 360);
}

QString CMifInfoDlg::text() const
{
    return m_edit->toPlainText();
}

} // namespace hb
