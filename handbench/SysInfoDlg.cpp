/*
 * Shows a given text in a read-only box with one button that closes the dialog. The text is set
 * once in the constructor, and text() reads it back from the box.
 */
#include "handbench/SysInfoDlg.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hb {

CSysInfoDlg::CSysInfoDlg(const QString& text, bool chinese, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CSysInfoDlg"));
    setWindowTitle(QStringLiteral("SysInfo"));
    auto* label = new QLabel(QStringLiteral("<<HC  Info>>"), this);
    // With automatic detection the angle brackets could be taken for markup; plain text shows
    // them, and the double blank, as written.
    label->setTextFormat(Qt::PlainText);
    m_edit = new QPlainTextEdit(this);
    m_edit->setProperty("controlId", 1047);
    m_edit->setReadOnly(true);
    m_edit->setPlainText(text);
    m_ok = new QPushButton(chinese ? QStringLiteral("确定") : QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_edit);
    layout->addWidget(m_ok, 0, Qt::AlignHCenter);
    resize(340, 380);
}

QString CSysInfoDlg::text() const
{
    return m_edit->toPlainText();
}

} // namespace hb
