/*
 * Shows flows in a tree and the nodes of the clicked flow in a list. A click on the tree closes
 * the node dataset, narrows it to the flow's RecNo and opens it again. Nodes hold numbers for
 * their form and states, and lookup fields turn these into names from two small datasets that
 * FormCreate fills. The tree's context menu opens the flow dialog and rereads the tree after an
 * accepted change, while the list's actions open the node dialog.
 */
#include "MainFrm/projects/PR_FlowsFrm.h"

#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/projects/PR_FlowsDlgFrm.h"
#include "MainFrm/projects/PR_NodeDlgFrm.h"
#include "platform/common/Condition.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QMenu>
#include <QToolBar>

namespace aq {

TPR_FlowsFrm::TPR_FlowsFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTreeQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("PR_FlowsFrm"));
    setWindowTitle(QStringLiteral("流程管理"));
    cdsStates = new ClientDataSet(this);
    cdsForms = new ClientDataSet(this);
    cdsDetail->setStatement(QStringLiteral("PR.nodes"));
    cdsDetail->setWhere(Condition::none()); // empty until a flow is clicked
    // Adds a field that exists only in this dataset: the number in key is searched in the value
    // column of list, and the text column of the row found is shown. With ComeinState 3,
    // ComeinStateName shows the StateName of the row whose iState is 3.
    const auto name = [this](const char* lookup, const char* key, ClientDataSet* list, const char* value,
                             const char* text) {
        cdsDetail->addLookupField(QString::fromLatin1(lookup), FieldType::String, QString::fromLatin1(key),
                                  list, QString::fromLatin1(value), QString::fromLatin1(text));
    };
    name("NodeTypeName", "NodeType", cdsForms, "RecNo", "NodesType");
    name("ComeinStateName", "ComeinState", cdsStates, "iState", "StateName");
    name("TaskingStateName", "TaskingState", cdsStates, "iState", "StateName");
    name("BackStateName", "BackState", cdsStates, "iState", "StateName");
    name("CompleteStateName", "CompleteState", cdsStates, "iState", "StateName");
    const std::pair<const char*, const char*> columns[] = {{"NodeName", "节点名称"},
                                                           {"NodeTypeName", "表单类型"},
                                                           {"ComeinStateName", "进入时状态"},
                                                           {"TaskingStateName", "任务中状态"},
                                                           {"BackStateName", "退回后状态"},
                                                           {"BackTaskType", "退回类型"},
                                                           {"CompleteStateName", "完成后状态"},
                                                           {"TaskUserLists", "参与者"},
                                                           {"AuditType", "审批类型"},
                                                           {"NodeDesc", "备注"}};
    // Field names are plain Latin text, but the captions are Chinese and have to be read as UTF-8.
    for (const auto& [field, caption] : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(field), QString::fromUtf8(caption));
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    // The flow window's own codes (not the materials window's).
    setActionTags(6005);
    ToolBar4->addActions({actNew, actEdit, actDel});

    GroupBox1->hide(); // no quick search over the nodes
    RzGroup1->setCaption(QStringLiteral("流程分类"));
    cdsMaster->setStatement(QStringLiteral("PR.flowTree"));
    dxDBTreeMaster->addColumn(QStringLiteral("Enabled"), QStringLiteral("启用"), 40);
    dxDBTreeMaster->addColumn(QStringLiteral("FlowName"), QStringLiteral("流程名称"), 150);
    dxDBTreeMaster->setTreeFields(QStringLiteral("RecNo"), QStringLiteral("ParentID"));
    ActNewType = new QAction(QStringLiteral("增加流程"), this);
    ActNewType->setObjectName(QStringLiteral("ActNewType"));
    ActNewType->setProperty("Tag", 6005004);
    ActEditType = new QAction(QStringLiteral("修改流程"), this);
    ActEditType->setObjectName(QStringLiteral("ActEditType"));
    ActEditType->setProperty("Tag", 6005005);
    connect(ActNewType, &QAction::triggered, this, [this] { ActNewTypeExecute(); });
    connect(ActEditType, &QAction::triggered, this, [this] { ActEditTypeExecute(); });
    auto* menu = new QMenu(this);
    menu->addActions({ActNewType, ActEditType});
    dxDBTreeMaster->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives the position relative to the tree widget, while popup expects screen
    // coordinates.
    connect(dxDBTreeMaster, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& pos) { menu->popup(dxDBTreeMaster->mapToGlobal(pos)); });
    connect(dxDBTreeMaster->view(), &QAbstractItemView::clicked, this, [this] { dxDBTreeMasterClick(); });
}

// Fills the two name lists once the base window is set up. Until then the lookup fields have
// nothing to search.
void TPR_FlowsFrm::FormCreate() {
    TTreeQueryFrm::FormCreate();
    // The names the list shows for the numbers, as the server has them now.
    for (auto [ds, statement] : {std::pair{cdsStates, "PR.states"}, std::pair{cdsForms, "PR.nodeForms"}}) {
        // The dataset is closed before its connection and statement change, so a repeated call
        // reads fresh rows. fetchAll then brings in every row, since a name not yet fetched could
        // not be found by the lookup.
        ds->close();
        ds->setConnection(&m_dm.connection());
        ds->setStatement(QString::fromLatin1(statement));
        ds->open();
        ds->fetchAll();
    }
}

void TPR_FlowsFrm::dxDBTreeMasterClick() {
    // A click that comes while the wait cursor is up is dropped, so a second load cannot start
    // inside the first.
    if (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor)
        return;
    if (!cdsMaster->isActive() || cdsMaster->isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Qt keeps override cursors on a stack, so the one set above must be taken off exactly once on
    // either path. An error is passed on after the cursor is restored; otherwise the window would
    // keep the wait cursor and this method would ignore later clicks.
    try {
        PleaseWait wait(this, QStringLiteral(" 正在处理数据, 请稍等..."));
        // The filter and the rows of the previous flow are dropped before the new condition is
        // set. For a flow with RecNo 7 the list then holds the nodes whose FlowID is 7.
        cdsDetail->setFiltered(false);
        cdsDetail->close();
        cdsDetail->setWhere(
            Condition::eq(QStringLiteral("FlowID"), cdsMaster->fieldByName(QStringLiteral("RecNo")).value()));
        cdsDetail->open();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

void TPR_FlowsFrm::LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& key) {
    EditDlg = new TPR_NodeDlgFrm(dm(), messages(), this);
    TTreeQueryFrm::LoadEditDlg(mode, dlgMode, key);
}

// Closing and opening makes the dataset read its rows anew. The tree is expanded afterwards so
// that a changed flow below another one is visible.
void TPR_FlowsFrm::reloadTree() {
    cdsMaster->close();
    cdsMaster->open();
    dxDBTreeMaster->fullExpand();
}

// The right is checked under the action's own Tag. Mode A goes with an empty key because no record
// exists yet, and a cancelled dialog leaves the tree as it is.
void TPR_FlowsFrm::ActNewTypeExecute() {
    if (!CheckPower(m_dm, ActNewType->property("Tag").toInt()))
        return;
    if (ShowEditDlg(m_msg, new TPR_FlowsDlgFrm(m_dm, m_msg, this), QStringLiteral("A"), QString(),
                    QVariant()) == QDialog::Accepted)
        reloadTree();
}

// Works on the current record of the tree's dataset, so it ends quietly when there is none.
void TPR_FlowsFrm::ActEditTypeExecute() {
    if (!CheckPower(m_dm, ActEditType->property("Tag").toInt()))
        return;
    if (!cdsMaster->isActive() || cdsMaster->isEmpty())
        return;
    // The key is a condition in text form, such as "RecNo = 7", which tells the dialog which flow
    // to load.
    const QString key =
        QStringLiteral("RecNo = ") + cdsMaster->fieldByName(QStringLiteral("RecNo")).asString();
    if (ShowEditDlg(m_msg, new TPR_FlowsDlgFrm(m_dm, m_msg, this), QStringLiteral("M"), key, QVariant()) ==
        QDialog::Accepted)
        reloadTree();
}

} // namespace aq
