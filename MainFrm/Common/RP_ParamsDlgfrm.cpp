/*
 * Edits one report parameter definition on top of TEditComDlg, to which it binds the text boxes
 * and the check box by field name. The type combo box is the exception: loadType copies the field
 * into it, and SaveData writes the choice back before the base class saves. startNewEntry fills in
 * a new row's defaults, both at opening and when another entry follows a save.
 */
#include "MainFrm/Common/RP_ParamsDlgfrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/ReportDefinitionLogic.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace aq {

QStringList TRP_ParamsDlgfrm::paramTypes()
{
    // These texts are themselves the stored values of pParamType. Changing one would leave
    // existing rows without a match in loadType.
    return {QStringLiteral("日期型"), QStringLiteral("数值型"), QStringLiteral("字符型"), QStringLiteral("布尔型")};
}

TRP_ParamsDlgfrm::TRP_ParamsDlgfrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TEditComDlg(dm, messages, parent)
{
    setObjectName(QStringLiteral("RP_ParamsDlgfrm"));
    setWindowTitle(QStringLiteral("报表参数设置"));
    Label11->setText(QStringLiteral("   定义自定义报表可以使用的参数。"));
    setStatement(QStringLiteral("RP_ParamList"));
    auto* form = new QFormLayout(content);
    // Takes the pointer by reference so that it sets the member itself; the order of the calls is
    // the order of the rows.
    auto edit = [&](QLineEdit*& e, const char* field, const QString& label) {
        e = new QLineEdit(content);
        e->setObjectName(QString::fromLatin1(field));
        // Messages name the field by this label ("默 认 值" as "默认值").
        bindField(e, QString::fromLatin1(field), QString(label).remove(u' '));
        form->addRow(label, e);
    };
    edit(pParamName, "pParamName", QStringLiteral("参数名称"));
    pParamType = new QComboBox(content);
    pParamType->setObjectName(QStringLiteral("pParamType"));
    pParamType->addItems(paramTypes());
    form->addRow(QStringLiteral("参数类型"), pParamType);
    edit(pParamDefault, "pParamDefault", QStringLiteral("默 认 值"));
    edit(pParamFormula, "pParamFormula", QStringLiteral("参数公式"));
    pParamFormula->setToolTip(QStringLiteral("用分号分隔的选项,或返回值和显示文字两列的查询语句"));
    pParamSelect = new QCheckBox(QStringLiteral("是否为选择值"), content);
    pParamSelect->setObjectName(QStringLiteral("pParamSelect"));
    bindField(pParamSelect, QStringLiteral("pParamSelect"), pParamSelect->text());
    form->addRow(QString(), pParamSelect);
    edit(pParamTitle, "pParamTitle", QStringLiteral("参数标题"));
    edit(pDesc, "pDesc", QStringLiteral("参数说明"));
    resize(460, 360);
}

void TRP_ParamsDlgfrm::loadType()
{
    if (!FDataSet->isActive() || FDataSet->isEmpty())
        return;
    // A stored text that is not in the list gives -1 and an empty box, which SaveData refuses
    // until a type is picked.
    pParamType->setCurrentIndex(paramTypes().indexOf(FDataSet->fieldByName(QStringLiteral("pParamType")).asString().trimmed()));
    pParamType->setEnabled(mode() != EditModeKind::View);
}

void TRP_ParamsDlgfrm::startNewEntry()
{
    if (!FDataSet->isActive())
        return;
    FDataSet->fieldByName(QStringLiteral("pParamSelect")).setValue(false);
    FDataSet->fieldByName(QStringLiteral("pParamType")).setValue(QStringLiteral("字符型"));
    // The defaults go into the dataset first and are then read into the controls; the unbound type
    // box needs its own call.
    loadControls();
    loadType();
    pParamName->setFocus();
}

void TRP_ParamsDlgfrm::FormShow()
{
    TEditComDlg::FormShow();
    if (!FDataSet->isActive())
        return;
    if (mode() == EditModeKind::Add) {
        startNewEntry();
    } else {
        // The name is what the reports refer to.
        pParamName->setEnabled(false);
        loadType();
    }
}

bool TRP_ParamsDlgfrm::SaveData()
{
    if (!FDataSet->isActive())
        return false;
    const QString name = pParamName->text().trimmed();
    // Only a new name is tested, since FormShow disables the box in the other modes. An empty name
    // passes here and goes on to the base class.
    if (mode() == EditModeKind::Add && !name.isEmpty() && !ReportDefinitionLogic::isIdentifier(name)) {
        ShowHint(m_msg, QStringLiteral("参数名称只能由字母、数字和下划线组成,且不能以数字开头！"));
        pParamName->setFocus();
        return false;
    }
    if (pParamType->currentIndex() < 0) {
        ShowHint(m_msg, QStringLiteral("参数类型不能为空，请重新输入。"));
        return false;
    }
    Field type = FDataSet->fieldByName(QStringLiteral("pParamType"));
    // Writes only a real change, so an untouched type does not put the row into editing. Blanks
    // around the stored text don't count as a difference.
    if (type.asString().trimmed() != pParamType->currentText()) {
        // A new row is already in the Insert state, and only a row being browsed has to be opened
        // for editing.
        if (FDataSet->state() == ClientDataSet::State::Browse)
            FDataSet->edit();
        type.setValue(pParamType->currentText());
    }
    return TEditComDlg::SaveData();
}

void TRP_ParamsDlgfrm::actPostExecute()
{
    // Read before the base call, so the test below rests on the mode in which the save began.
    const bool adding = mode() == EditModeKind::Add;
    TEditComDlg::actPostExecute();
    // "保存并新增": the next entry starts like the first, in the name box.
    if (adding && isVisible() && CheckBox1->isChecked() && FDataSet->isActive()
        && FDataSet->state() == ClientDataSet::State::Insert)
        startNewEntry();
}

} // namespace aq
