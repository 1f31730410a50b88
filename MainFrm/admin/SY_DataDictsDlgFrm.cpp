/*
 * Builds the form for one column record: the constructor names the edit statement, lays the
 * controls out in the inherited content widget and binds each to a record field. Loading and
 * saving have no code here and are left to the base dialog.
 */
#include "MainFrm/admin/SY_DataDictsDlgFrm.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>

namespace aq {

TSY_DataDictsDlgFrm::TSY_DataDictsDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TEditComDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("SY_DataDictsDlgFrm"));
    setWindowTitle(QStringLiteral("数据字典管理"));
    setProperty("Tag", 1002003);
    setStatement(QStringLiteral("SY_TableColumns.edit"));
    auto* form = new QFormLayout(content);
    // Adds a bound row. The padding in a caption serves the layout, so simplified() reduces it for
    // the binding: "备    注" is passed as "备 注".
    auto line = [this, form](const QString& caption, const char* field, bool readOnly) {
        auto* e = new QLineEdit(content);
        e->setReadOnly(readOnly);
        form->addRow(caption, e);
        bindField(e, QString::fromLatin1(field), caption.simplified());
        return e;
    };
    edColumnName = line(QStringLiteral("字段名称"), "stcColumnName", true);
    edColumnDesc = line(QStringLiteral("字段描述"), "stcColumnDesc", false);
    line(QStringLiteral("数据类型"), "stcType", true);
    cbPK = new QCheckBox(QStringLiteral("主键"), content);
    // A check box has no read-only mode like a line edit, so it is disabled instead.
    cbPK->setEnabled(false);
    form->addRow(QString(), cbPK);
    bindField(cbPK, QStringLiteral("stcPK"), QStringLiteral("主键"));
    auto* nullable = new QCheckBox(QStringLiteral("空值"), content);
    nullable->setEnabled(false);
    form->addRow(QString(), nullable);
    bindField(nullable, QStringLiteral("stcIsNullable"), QStringLiteral("空值"));
    line(QStringLiteral("数据长度"), "stcLength", true);
    line(QStringLiteral("数据精度"), "stcPrec", true);
    line(QStringLiteral("小 数 位"), "stcScale", true);
    line(QStringLiteral("序号"), "stcColSequence", true);
    edDefault = line(QStringLiteral("默 认 值"), "stcDefault", true);
    edDesc = line(QStringLiteral("备    注"), "stcDesc", false);
    resize(420, 420);
}

void TSY_DataDictsDlgFrm::FormShow() {
    TEditComDlg::FormShow();
    // The first row is read-only, so typing starts in the description.
    edColumnDesc->setFocus();
}

} // namespace aq
