/*
 * Lists the reports of the type selected in a tree and starts the actions on them. A change of the
 * tree's current row reopens the report list with a matching condition, and the same selected type
 * is handed to the editor for a new report. Running a report and rebuilding menus go out through
 * the runReport and reportsChanged callbacks, both of which may be unset. Deletion calls a server
 * procedure once per ticked report, collects the refusals and shows them together after the list
 * has been refreshed.
 */
#include "MainFrm/Common/RP_ReportMngFrm.h"

#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/RP_ReportMngDlgFrm.h"
#include "MainFrm/MainDM.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QAction>
#include <QGroupBox>
#include <QStyle>
#include <QToolBar>

namespace aq {

namespace {

// The root of the type tree: every report.
constexpr int kAllReports = 1;

} // namespace

TRP_ReportMngFrm::TRP_ReportMngFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTreeQueryFrm(dm, messages, parent)
{
    setObjectName(QStringLiteral("RP_ReportMngFrm"));
    setWindowTitle(QStringLiteral("报表管理中心"));
    DlgMode = QStringLiteral("MD");
    cdsDetail->setStatement(QStringLiteral("RP_Reports.center"));
    dxDBGrid1->addColumn(QStringLiteral("rptName"), QStringLiteral("报表名称"), 160);
    dxDBGrid1->addColumn(QStringLiteral("TypeName"), QStringLiteral("报表类型"), 120);
    dxDBGrid1->addColumn(QStringLiteral("rptRunProcName"), QStringLiteral("命令名称"), 160);
    dxDBGrid1->addColumn(QStringLiteral("rptDesc"), QStringLiteral("说明"), 260);
    dxDBGrid1->addColumn(QStringLiteral("rptGraph"), QStringLiteral("月结标识"), 70);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    setActionTags(9902);
    ToolBar4->addActions({actNew, actEdit, actDel});
    actRun = new QAction(QStringLiteral("运行"), this);
    actRun->setObjectName(QStringLiteral("actRun"));
    actRun->setStatusTip(QStringLiteral("运行当前报表"));
    actRun->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    connect(actRun, &QAction::triggered, this, [this] { actRunExecute(); });
    ToolBar4->addAction(actRun);
    // The centre lists a few reports: no fast-search row.
    GroupBox1->hide();
    RzGroup1->setCaption(QStringLiteral("报表类型"));
    cdsMaster->setStatement(QStringLiteral("RP_Type.tree"));
    dxDBTreeMaster->addColumn(QStringLiteral("TypeName"), QStringLiteral("报表类型"), 180);
    dxDBTreeMaster->setTreeFields(QStringLiteral("id"), QStringLiteral("parentid"));
    // Follows the tree's dataset rather than mouse clicks, so moving to another type by other
    // means reloads the list as well.
    connect(cdsMaster, &ClientDataSet::currentChanged, this, [this] { treeClicked(); });
}

int TRP_ReportMngFrm::selectedTypeId() const
{
    // A closed or empty tree counts as the root, so the list is then not narrowed by type.
    if (!cdsMaster->isActive() || cdsMaster->isEmpty())
        return kAllReports;
    return cdsMaster->fieldByName(QStringLiteral("id")).asInteger();
}

void TRP_ReportMngFrm::FormCreate()
{
    TTreeQueryFrm::FormCreate();
    // The data module's report types follow what the centre shows.
    try {
        // Refreshes the shared type dataset only if it exists and is open already. It is not
        // opened here.
        if (m_dm.RP_Type && m_dm.RP_Type->isActive())
            m_dm.RP_Type->refresh();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

void TRP_ReportMngFrm::treeClicked()
{
    // The tree's row can change before the list has a connection, and there is nothing to reload
    // then.
    if (!cdsDetail->connection())
        return;
    const int type = selectedTypeId();
    try {
        cdsDetail->close();
        // Type 3 gives the condition rptTypeid = 3, which matches that type alone and not the
        // types below it. The root gives an empty condition and so no restriction. The dataset is
        // closed first and reopened for the new condition to take effect.
        cdsDetail->setWhere(type == kAllReports ? Condition{} : Condition::eq(QStringLiteral("rptTypeid"), type));
        cdsDetail->open();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

void TRP_ReportMngFrm::LoadEditDlg(const QString& Mode, const QString& dlgMode, const QString& KeyWhere)
{
    auto* dlg = new TRP_ReportMngDlgFrm(m_dm, m_msg, this);
    // With the root selected a new report starts with type 1. If that id is not among the editor's
    // types, the box is empty and validation refuses the report until a type is chosen.
    dlg->SelectedTypeId = selectedTypeId();
    MDComFrm = dlg;
    TTreeQueryFrm::LoadEditDlg(Mode, dlgMode, KeyWhere);
    // Called whenever the base version returns, whether or not anything was saved.
    if (reportsChanged)
        reportsChanged();
}

void TRP_ReportMngFrm::actRunExecute()
{
    if (!cdsDetail->isActive() || cdsDetail->isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请先选择要运行的报表。"));
        return;
    }
    const QString name = cdsDetail->fieldByName(QStringLiteral("rptName")).asString().trimmed();
    // A list without the rptFunCode column runs the report with code 0.
    const int code = cdsDetail->fieldIndex(QStringLiteral("rptFunCode")) >= 0
                         ? cdsDetail->fieldByName(QStringLiteral("rptFunCode")).asInteger()
                         : 0;
    if (runReport && !name.isEmpty())
        runReport(name, code);
}

void TRP_ReportMngFrm::actDelExecute()
{
    const int tag = FormSupport::tagOf(actDel);
    if (!CheckPower(m_dm, tag))
        return;
    // filterTicked narrows the dataset to the ticked rows, so each way out of here has to call
    // filterOff.
    if (!m_logic->filterTicked()) {
        ShowHint(m_msg, QStringLiteral("  数据为空，不能进行删除操作,请在要删除的记录前打勾。 "));
        m_logic->filterOff();
        return;
    }
    // The names are copied while the filter is on. The deletions then work from this copy, since
    // the dataset shows all its rows again before the question is asked.
    QStringList names;
    for (cdsDetail->first(); !cdsDetail->eof(); cdsDetail->next())
        names << cdsDetail->fieldByName(QStringLiteral("rptName")).asString().trimmed();
    m_logic->filterOff();
    if (m_msg.ask(kHintCaption(), QStringLiteral("  确定要删除此记录吗？  "), MsgButtons::OkCancel,
                  MsgIcon::Information) != MsgAnswer::Ok)
        return;
    // Each report with its parameters, in one transaction on the server.
    QStringList refused;
    // Each report is its own server call, so a refusal does not undo the others. With three ticked
    // and the second refused, the first and third are deleted and logged, and the closing hint
    // names the second.
    for (const QString& name : std::as_const(names)) {
        try {
            m_dm.connection().callProcedure(QStringLiteral("RP_DelReport"), {name});
            AddLog(m_dm, QString::number(tag),
                   actDel->statusTip() + u'[' + windowTitle() + QStringLiteral("] 之 报表名称:") + name);
        } catch (const ServerError& e) {
            refused << QStringLiteral("报表名称:") + name + u' ' + e.message();
        }
    }
    try {
        m_logic->refresh();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
    SetActionsEnabled(true);
    if (reportsChanged)
        reportsChanged();
    if (!refused.isEmpty())
        ShowHint(m_msg, ListWindowLogic::refusalText(refused.join(u'\n')));
}

} // namespace aq
