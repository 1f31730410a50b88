/*
 * Edits one node of a flow: its name, flow, form, states, approval type, completion and return
 * rules, and participants. FormCreate fills the choice boxes once from cached lists, and FormShow
 * makes sure this happens before the base dialog is shown. Participants are not typed but picked.
 * ActAddUsersExecute runs the picker, and setParticipants writes codes and names into the record
 * together while keeping what was already entered in other controls.
 */
#include "MainFrm/projects/PR_NodeDlgFrm.h"

#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/pickers/UsersQueryDlgFrm.h"
#include "MainFrm/projects/ProjectLookups.h"
#include "platform/dataset/ClientDataSet.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

namespace aq {

TPR_NodeDlgFrm::TPR_NodeDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TEditComDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("PR_NodeDlgFrm"));
    setWindowTitle(QStringLiteral("流程管理"));
    setProperty("Tag", 6005);
    setStatement(QStringLiteral("PR.nodes"));
    auto* form = new QFormLayout(content);
    // Creates a choice box, stores it in the member passed by reference and binds it. The items
    // come later, in FormCreate.
    const auto box = [this, form](QComboBox*& b, const char* name, const QString& label, const char* field) {
        b = new QComboBox(content);
        b->setObjectName(QString::fromLatin1(name));
        form->addRow(label, b);
        bindField(b, QString::fromLatin1(field), label);
    };
    edtNodeName = new QLineEdit(content);
    edtNodeName->setObjectName(QStringLiteral("edtNodeName"));
    form->addRow(QStringLiteral("节点名称"), edtNodeName);
    bindField(edtNodeName, QStringLiteral("NodeName"), QStringLiteral("节点名称"));
    box(cbFlow, "cbFlow", QStringLiteral("流程名称"), "FlowID");
    box(cbComeinState, "cbComeinState", QStringLiteral("进入此节点时的状态"), "ComeinState");
    box(cbTaskingState, "cbTaskingState", QStringLiteral("此节点进行中的状态"), "TaskingState");
    box(cbCompleteState, "cbCompleteState", QStringLiteral("完成此节点后的状态"), "CompleteState");
    box(cbBackState, "cbBackState", QStringLiteral("退回上一节点的状态"), "BackState");
    box(cbNodeType, "cbNodeType", QStringLiteral("表单类型"), "NodeType");
    box(cbAuditType, "cbAuditType", QStringLiteral("审批类型"), "AuditType");
    // Item index = stored value 0 or 1.
    rgCompleteTaskType = new QComboBox(content);
    rgCompleteTaskType->setObjectName(QStringLiteral("rgCompleteTaskType"));
    rgCompleteTaskType->addItems({QStringLiteral("其中一个参与者完成"), QStringLiteral("全体参与者完成")});
    form->addRow(QStringLiteral("完成此节点标志:"), rgCompleteTaskType);
    bindField(rgCompleteTaskType, QStringLiteral("CompleteTaskType"), QStringLiteral("完成此节点标志"));
    rgBackTaskType = new QComboBox(content);
    rgBackTaskType->setObjectName(QStringLiteral("rgBackTaskType"));
    rgBackTaskType->addItems({QStringLiteral("其中一个参与者退回"), QStringLiteral("全体参与者退回")});
    form->addRow(QStringLiteral("退回上节点标志:"), rgBackTaskType);
    bindField(rgBackTaskType, QStringLiteral("BackTaskType"), QStringLiteral("退回上节点标志"));
    auto* users = new QWidget(content);
    auto* row = new QHBoxLayout(users);
    row->setContentsMargins(0, 0, 0, 0);
    edtTaskUserLists = new QLineEdit(users);
    edtTaskUserLists->setObjectName(QStringLiteral("edtTaskUserLists"));
    // Only names are shown here, while the codes sit in a separate field. Free typing would let
    // the two drift apart, so changes go through the picker.
    edtTaskUserLists->setReadOnly(true);
    btnUsers = new QPushButton(QStringLiteral("参与者>>"), users);
    btnUsers->setObjectName(QStringLiteral("btnUsers"));
    row->addWidget(edtTaskUserLists, 1);
    row->addWidget(btnUsers);
    form->addRow(QStringLiteral("参与者"), users);
    bindField(edtTaskUserLists, QStringLiteral("TaskUserLists"), QStringLiteral("参与者"));
    edtNodeDesc = new QLineEdit(content);
    edtNodeDesc->setObjectName(QStringLiteral("edtNodeDesc"));
    form->addRow(QStringLiteral("备注"), edtNodeDesc);
    bindField(edtNodeDesc, QStringLiteral("NodeDesc"), QStringLiteral("备注"));
    ActAddUsers = new QAction(QStringLiteral("参与者>>"), this);
    ActAddUsers->setObjectName(QStringLiteral("ActAddUsers"));
    addAction(ActAddUsers);
    connect(ActAddUsers, &QAction::triggered, this, [this] { ActAddUsersExecute(); });
    // The button triggers the action and does no work itself, so both ways in run the same code,
    // and a disabled action also stops the button.
    connect(btnUsers, &QPushButton::clicked, ActAddUsers, &QAction::trigger);
}

// Runs its body once per dialog. FormShow calls it at each showing, and the flag keeps the lists
// from being loaded again.
void TPR_NodeDlgFrm::FormCreate() {
    if (m_created)
        return;
    m_created = true;
    // The choices come from the login's lists: flows, states, forms and
    // approval types added since appear after the next login.
    ClientDataSet list;
    // One dataset serves all the lists in turn, so each box must be filled before the next load
    // replaces the rows.
    loadProjectCache(m_dm, list, ProjectCache::Flows);
    // The record keeps RecNo, while the display text draws on two fields, name and number, so
    // flows with equal names can still be told apart.
    fillCodeBox(cbFlow, list, QStringLiteral("RecNo"), QStringLiteral("FlowName;RecNo"));
    loadProjectCache(m_dm, list, ProjectCache::States);
    for (QComboBox* b : {cbComeinState, cbTaskingState, cbCompleteState, cbBackState})
        fillCodeBox(b, list, QStringLiteral("iState"), QStringLiteral("StateName"));
    loadProjectCache(m_dm, list, ProjectCache::NodeForms);
    fillCodeBox(cbNodeType, list, QStringLiteral("RecNo"), QStringLiteral("NodesType"));
    loadProjectCache(m_dm, list, ProjectCache::AuditTypes);
    fillCodeBox(cbAuditType, list, QStringLiteral("RecNo"), QStringLiteral("AuditType"));
}

// The boxes need their items before the base class shows the record; a stored number could not be
// matched to an entry in an empty box.
void TPR_NodeDlgFrm::FormShow() {
    FormCreate();
    TEditComDlg::FormShow();
    if (FDataSet->isActive()) {
        // The required check names the participants by this label.
        FDataSet->setDisplayLabel(QStringLiteral("TaskUserList"), QStringLiteral("参与者列表"));
        FDataSet->setDisplayLabel(QStringLiteral("TaskUserLists"), QStringLiteral("参与者列表"));
    }
    if (mode() == EditModeKind::Add)
        edtNodeName->setFocus();
}

void TPR_NodeDlgFrm::actPostExecute() {
    TEditComDlg::actPostExecute();
    if (mode() == EditModeKind::Add && isVisible())
        edtNodeName->setFocus();
}

// Replaces both participant fields in one go. Codes and names must have the same order and length,
// because position is the only link between them.
void TPR_NodeDlgFrm::setParticipants(const QStringList& codes, const QStringList& names) {
    // What the operator typed so far stays when the participants change.
    try {
        // loadControls at the end copies the record over the controls, so their contents are
        // stored first. If storing fails, the reason is shown and the participants stay unchanged.
        storeControls();
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + QString::fromUtf8(e.what()));
        return;
    }
    // A record that is only being viewed must enter edit state before fields are set. One already
    // being inserted or edited stays in its state.
    if (FDataSet->state() == ClientDataSet::State::Browse)
        FDataSet->edit();
    // Joined with nothing after the last (the shared StrListToString of the
    // login's server list ends with a separator; the node engine reads both).
    FDataSet->fieldByName(QStringLiteral("TaskUserList")).setValue(codes.join(u';'));
    // Codes 01 and 02 are stored as "01;02" and their names likewise. Empty lists give empty
    // strings, which clears both fields.
    FDataSet->fieldByName(QStringLiteral("TaskUserLists")).setValue(names.join(u';'));
    loadControls();
}

// Picking needs an open, writable record in add or modify mode, so the action does nothing while a
// node is only viewed.
void TPR_NodeDlgFrm::ActAddUsersExecute() {
    if (!FDataSet->isActive() || FDataSet->isReadOnly() ||
        (mode() != EditModeKind::Add && mode() != EditModeKind::Modify))
        return;
    auto picker = std::make_unique<TUsersQueryDlgFrm>(m_dm, m_msg, this);
    picker->MultiPick = 1;
    if (m_msg.execDialog(*picker) != QDialog::Accepted)
        return;
    // The picked operators are the complete new set and are not added to the former one. A
    // cancelled picker never gets here.
    setParticipants(picker->PickedUserCodes, picker->PickedUserNames);
}

} // namespace aq
