/*
 * Shows the report parameter catalogue in a grid and opens its editor, while most of the list
 * behaviour comes from TQueryFrm. The constructor picks the server statement, the columns and the
 * right-checked actions, and cdsDetailAfterOpen puts readable labels on the opened fields.
 * Deleting adds a check in front of the inherited delete: the ticked names are collected, the
 * server is asked which of them reports use, and the base class runs only when none is in use.
 */
#include "MainFrm/Common/RP_ParamsFrm.h"

#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/RP_ParamsDlgfrm.h"
#include "MainFrm/MainDM.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QToolBar>

namespace aq {

TRP_ParamsFrm::TRP_ParamsFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TQueryFrm(dm, messages, parent)
{
    setObjectName(QStringLiteral("RP_ParamsFrm"));
    setWindowTitle(QStringLiteral("报表参数"));
    cdsDetail->setStatement(QStringLiteral("RP_ParamList"));
    dxDBGrid1->addColumn(QStringLiteral("pParamName"), QStringLiteral("参数名称"), 110);
    dxDBGrid1->addColumn(QStringLiteral("pParamTitle"), QStringLiteral("参数标题"), 110);
    dxDBGrid1->addColumn(QStringLiteral("pParamType"), QStringLiteral("参数类型"), 70);
    dxDBGrid1->addColumn(QStringLiteral("pParamSelect"), QStringLiteral("可选"), 50);
    dxDBGrid1->addColumn(QStringLiteral("pParamDefault"), QStringLiteral("默认值"), 90);
    dxDBGrid1->addColumn(QStringLiteral("pParamFormula"), QStringLiteral("参数公式"), 260);
    dxDBGrid1->addColumn(QStringLiteral("pDesc"), QStringLiteral("参数说明"), 200);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    // Modify and delete work the ticked entries.
    dxDBGrid1->setColumnVisible(tickColumn(), true);
    ActSelectAll->setVisible(true);
    ActNoAll->setVisible(true);
    setActionTags(9901);
    ToolBar4->addActions({actNew, actEdit, actDel});
}

void TRP_ParamsFrm::cdsDetailAfterOpen()
{
    const std::pair<const char*, const char*> labels[] = {
        {"RecNo", "序号"},          {"pParamName", "参数名称"}, {"pParamTitle", "参数标题"},
        {"pParamType", "参数类型"}, {"pParamSelect", "可选"},   {"pParamDefault", "默认值"},
        {"pParamFormula", "参数公式"}, {"pDesc", "参数说明"}};
    // A label is set only for a field the opened dataset really has, so a statement that returns
    // fewer columns does no harm here.
    for (const auto& [field, label] : labels)
        if (cdsDetail->fieldIndex(QString::fromLatin1(field)) >= 0)
            cdsDetail->setDisplayLabel(QString::fromLatin1(field), QString::fromUtf8(label));
}

void TRP_ParamsFrm::LoadEditDlg(const QString& Mode, const QString& dlgMode, const QString& KeyWhere)
{
    // The dialog is put in EditDlg before the base version runs, so the order of these two lines
    // matters.
    EditDlg = new TRP_ParamsDlgfrm(m_dm, m_msg, this);
    TQueryFrm::LoadEditDlg(Mode, dlgMode, KeyWhere);
}

void TRP_ParamsFrm::actDelExecute()
{
    if (!CheckPower(m_dm, FormSupport::tagOf(actDel)))
        return;
    // The names are read while the dataset is filtered to the ticked rows, and the filter comes
    // off before the server is asked. With nothing ticked the list stays empty, the usage query is
    // skipped and the base class deals with that case.
    QVariantList names;
    if (m_logic->filterTicked())
        for (cdsDetail->first(); !cdsDetail->eof(); cdsDetail->next())
            names << cdsDetail->fieldByName(QStringLiteral("pParamName")).asString().trimmed();
    m_logic->filterOff();
    if (!names.isEmpty()) {
        try {
            const DataPacket used = m_dm.select(QStringLiteral("RP_Params.users"), {},
                                                RowQuery{Condition::in(QStringLiteral("rpParamsName"), names), {}});
            // One used entry stops the whole deletion. With A and B ticked and only B used by a
            // report, neither is deleted, and the hint names B (column 1) and the report (column
            // 0) of the first row found.
            if (!used.rows.isEmpty()) {
                ShowHint(m_msg, QStringLiteral("参数“%1”正被报表“%2”使用,不能删除!")
                                    .arg(TMainDM::toText(used.rows.first().value(1)).trimmed(),
                                         TMainDM::toText(used.rows.first().value(0)).trimmed()));
                return;
            }
        } catch (const ConnectionLost&) {
            throw;
        } catch (const ServerError& e) {
            ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
            return;
        }
    }
    TQueryFrm::actDelExecute();
}

} // namespace aq
