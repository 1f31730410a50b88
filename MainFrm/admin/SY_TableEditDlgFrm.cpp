/*
 * Edits one table's entry by binding three line edits to fields of the statement; loading and
 * saving are left to the base editor. Only the description and the notes take input.
 */
#include "MainFrm/admin/SY_TableEditDlgFrm.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace aq {

TSY_TableEditDlgFrm::TSY_TableEditDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TEditComDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("SY_TableEditDlgFrm"));
    setWindowTitle(QStringLiteral("数据表名称"));
    setProperty("Tag", 1002003);
    setStatement(QStringLiteral("SY_Tables.edit"));
    auto* form = new QFormLayout(content);
    edTableName = new QLineEdit(content);
    // Disabled but still bound, so the user sees which table is being edited and cannot type over
    // its name.
    edTableName->setEnabled(false);
    form->addRow(QStringLiteral("数据表名"), edTableName);
    bindField(edTableName, QStringLiteral("stTableName"), QStringLiteral("数据表名"));
    edTableDesc = new QLineEdit(content);
    form->addRow(QStringLiteral("中文描述"), edTableDesc);
    bindField(edTableDesc, QStringLiteral("stTableDesc"), QStringLiteral("中文描述"));
    edDesc = new QLineEdit(content);
    form->addRow(QStringLiteral("备注"), edDesc);
    bindField(edDesc, QStringLiteral("stDesc"), QStringLiteral("备注"));
    resize(400, 220);
}

void TSY_TableEditDlgFrm::FormShow() {
    // The base runs first, so the heading and the focus set below have the last word.
    TEditComDlg::FormShow();
    yuTitle->setText(QStringLiteral("数据表名称,备注说明..."));
    edTableDesc->setFocus();
}

} // namespace aq
