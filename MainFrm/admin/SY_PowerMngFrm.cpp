/*
 * Shows operators in a list beside two trees, one of operator groups and one of companies, with
 * commands to maintain groups, operators and passwords. A click in either tree goes to openUsers,
 * which loads the matching operators and remembers the query in m_usersStatement and m_usersWhere;
 * later reloads repeat that query. Editors run through showEditor, while deletions and the
 * synchronisation call the server directly. Error handling follows one line: a lost connection is
 * passed on to the caller, other failures are handled in the window. registerRightsWindows makes
 * the window and its dialogs available to the main window.
 */
#include "MainFrm/admin/SY_PowerMngFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/EditComDlg.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/KeyCondition.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/MainFrm.h"
#include "MainFrm/admin/AdminRules.h"
#include "MainFrm/admin/SY_GroupsFrm.h"
#include "MainFrm/admin/SY_SetPassDlg.h"
#include "MainFrm/admin/SY_UserFrm.h"
#include "MainFrm/admin/UpdatePassDlg.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QToolBar>
#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QFrame>

namespace aq {

namespace {

// Function codes of the rights. The four longer ones serve as action tag, as the code given to
// CheckPower and as the code of the log entry, so the three stay in step.
constexpr int kRights = 1004;
constexpr int kNewGroup = 1004004;
constexpr int kEditGroup = 1004005;
constexpr int kDelGroup = 1004006;
constexpr int kPassword = 1004007;

// Restores the cursor in its destructor, so it also comes back when an exception leaves the scope,
// as a lost connection does in openUsers.
struct PowerHourglass {
    PowerHourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~PowerHourglass() { QApplication::restoreOverrideCursor(); }
};

// The wait cursor doubles as the busy flag: actDelExecute does not start while any part of the
// application has it set as the override cursor.
bool powerBusy() {
    return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

} // namespace

TSY_PowerMngFrm::TSY_PowerMngFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTreeQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("SY_PowerMngFrm"));
    setWindowTitle(QStringLiteral("权限管理"));

    RzGroup1->setCaption(QStringLiteral("操作组"));
    cdsMaster->setStatement(QStringLiteral("SY_Groups"));
    dxDBTreeMaster->addColumn(QStringLiteral("sgGroupName"), QStringLiteral("操作组"), 180);
    // Code and parent code: a group is placed under the group whose code its parent field holds.
    dxDBTreeMaster->setTreeFields(QStringLiteral("sgGroupCode"), QStringLiteral("sgGroupParent"));
    RzGroup2->setCaption(QStringLiteral("公司"));
    RzGroup2->show();
    RzGroup2->setOpen(true);
    dxDBTreeList1->addColumn(QStringLiteral("AreaOrBookName"), QStringLiteral("公司"), 180);
    dxDBTreeList1->setTreeFields(QStringLiteral("KeyID"), QStringLiteral("ParentID"));

    // The list starts empty until a group or a company is clicked.
    m_usersStatement = QStringLiteral("SY_PowerMng.users");
    m_usersWhere = Condition::none();
    cdsDetail->setStatement(m_usersStatement);
    cdsDetail->setWhere(m_usersWhere);
    dxDBGrid1->addColumn(QStringLiteral("suUserCode"), QStringLiteral("操作员代码"), 90);
    dxDBGrid1->addColumn(QStringLiteral("suUserName"), QStringLiteral("姓名"), 100);
    // The state as a word, not a tick the operator might think to change.
    cdsDetail->addCalculatedField(
        QStringLiteral("StateText"), FieldType::String,
        [](const RecordRef& r) -> QVariant {
            // The stored flag is true for a disabled operator, hence 禁用 for true and 正常 for false.
            return TMainDM::toBool(r.value(QStringLiteral("suStates"))) ? QStringLiteral("禁用")
                                                                        : QStringLiteral("正常");
        },
        QStringLiteral("状态"));
    const auto picture = [&dm](const char* name) {
        return QIcon(QPixmap::fromImage(GetBmpRes(dm.vars(), QLatin1String(name))));
    };
    // The pictures are looked up by the words the calculated field produces. Changing a word there
    // without changing it here would leave the state without its picture.
    dxDBGrid1->setColumnPictures(dxDBGrid1->addColumn(QStringLiteral("StateText"), QStringLiteral("状态"), 60),
                                 {{QStringLiteral("正常"), picture("UserEnabled")},
                                  {QStringLiteral("禁用"), picture("UserDisabled")}});
    dxDBGrid1->addColumn(QStringLiteral("suDesc"), QStringLiteral("说明"), 180);
    dxDBGrid1->addColumn(QStringLiteral("coCompanyName"), QStringLiteral("所属公司"), 140);
    dxDBGrid1->setKeyField(QStringLiteral("suUserCode"));
    // Ticks come only from "全选" and "反选" of the list's menu.
    dxDBGrid1->setColumnVisible(tickColumn(), false);

    setActionTags(kRights);
    actNewGroup =
        makeAction("actNewGroup", QStringLiteral("新建操作组"), QStringLiteral("新建操作组"), {}, kNewGroup);
    actEditGroup = makeAction("actEditGroup", QStringLiteral("修改操作组"), QStringLiteral("修改操作组"), {},
                              kEditGroup);
    actDelGroup =
        makeAction("actDelGroup", QStringLiteral("删除操作组"), QStringLiteral("删除操作组"), {}, kDelGroup);
    actPassword =
        makeAction("actPassword", QStringLiteral("密码"), QStringLiteral("设置操作员密码"), {}, kPassword);
    actSynch = makeAction("actSynch", QStringLiteral("同步"), QStringLiteral("同步OA用户信息"));
    connect(actNewGroup, &QAction::triggered, this, [this] { actNewGroupExecute(); });
    connect(actEditGroup, &QAction::triggered, this, [this] { actEditGroupExecute(); });
    connect(actDelGroup, &QAction::triggered, this, [this] { actDelGroupExecute(); });
    connect(actPassword, &QAction::triggered, this, [this] { actPasswordExecute(); });
    connect(actSynch, &QAction::triggered, this, [this] { actSynchExecute(); });
    ToolBar4->addActions({actNew, actEdit, actDel});
    ToolBar4->addSeparator();
    ToolBar4->addActions({actNewGroup, actEditGroup, actDelGroup});
    ToolBar4->addSeparator();
    ToolBar4->addActions({actPassword, actSynch});
    // The operator and group commands take a row of their own under the
    // list's bars: beside them they would not fit the window's usual width
    // and the last ones ("同步") would hide behind the bar's overflow.
    auto* commands = new QFrame(this);
    commands->setObjectName(QStringLiteral("Panel21"));
    commands->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(commands);
    row->setContentsMargins(2, 0, 2, 0);
    // Giving a widget a new parent hides it in Qt, which is why ToolBar4 is shown again explicitly
    // once the row is in place.
    ToolBar4->setParent(commands);
    row->addWidget(ToolBar4);
    row->addStretch(1);
    // The cast relies on the base window having a vertical box as its layout; the new row goes
    // directly below Panel20.
    auto* main = static_cast<QVBoxLayout*>(layout());
    main->insertWidget(main->indexOf(Panel20) + 1, commands);
    ToolBar4->show();
    // Disabled until there is an operator in the list; cdsDetailAfterScroll switches it from then
    // on.
    actPassword->setEnabled(false);
    pmLeft->addSeparator();
    pmLeft->addActions({actNewGroup, actEditGroup, actDelGroup});

    // Bound to mouse clicks and not to changes of the current row, so moving through a tree by
    // keyboard or reloading it does not query the operators.
    connect(dxDBTreeMaster->view(), &QAbstractItemView::clicked, this, [this] { dxDBTreeMasterClick(); });
    connect(dxDBTreeList1->view(), &QAbstractItemView::clicked, this, [this] { dxDBTreeList1Click(); });
}

void TSY_PowerMngFrm::FormShow() {
    TTreeQueryFrm::FormShow();
    loadCompanyTree();
    cdsDetailAfterScroll();
}

// Fills the company tree from a procedure's result packet instead of a statement. The dataset is
// closed before the new packet is opened and made read-only after it, so the tree cannot be used
// to edit companies. A failure other than a lost connection is shown and the window stays usable.
void TSY_PowerMngFrm::loadCompanyTree() {
    const CommonVar& v = m_dm.vars();
    try {
        const CallResult r =
            m_dm.connection().callProcedure(QStringLiteral("SY_AreaTree"), {v.CurCompCode, v.CurUserCode, 0});
        cdsMaster2->close();
        cdsMaster2->openFromPacket(r.data);
        cdsMaster2->setReadOnly(true);
        dxDBTreeList1->fullExpand();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

// Runs after the base class's handling and is also called directly by FormShow and openUsers,
// because the password command must follow the list when it becomes empty or fails to open.
void TSY_PowerMngFrm::cdsDetailAfterScroll() {
    TTreeQueryFrm::cdsDetailAfterScroll();
    // The password command needs an operator to set it for.
    if (actPassword)
        actPassword->setEnabled(cdsDetail->isActive() && !cdsDetail->isEmpty());
}

// Empty when the tree is closed or has no rows; callers take that as "no group" and stop.
// currentUser follows the same rule for the list.
QString TSY_PowerMngFrm::currentGroup() const {
    if (!cdsMaster->isActive() || cdsMaster->isEmpty())
        return QString();
    return cdsMaster->fieldByName(QStringLiteral("sgGroupCode")).asString().trimmed();
}

QString TSY_PowerMngFrm::currentUser() const {
    if (!cdsDetail->isActive() || cdsDetail->isEmpty())
        return QString();
    return cdsDetail->fieldByName(QStringLiteral("suUserCode")).asString().trimmed();
}

// Loads the operator list and is the single place where its query changes. Commands that need a
// reload pass the two members back in, so the list shows the same selection as before.
void TSY_PowerMngFrm::openUsers(const QString& statement, const Condition& where) {
    PowerHourglass cursor;
    // Must be matched by enableControls on both ways out, the rethrow and the normal end, or the
    // grid would stay frozen.
    cdsDetail->disableControls();
    try {
        cdsDetail->close();
        // A filter left on the dataset would also hide rows of the new result.
        cdsDetail->setFiltered(false);
        cdsDetail->setStatement(statement);
        cdsDetail->setWhere(where);
        cdsDetail->open();
        // Remembered after open has succeeded: if a query fails, the next reload repeats the last
        // one that worked.
        m_usersStatement = statement;
        m_usersWhere = where;
    } catch (const ConnectionLost&) {
        cdsDetail->enableControls();
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
    cdsDetail->enableControls();
    cdsDetailAfterScroll();
}

void TSY_PowerMngFrm::dxDBTreeMasterClick() {
    const QString group = currentGroup();
    if (group.isEmpty())
        return;
    const CommonVar& v = m_dm.vars();
    // Both the statement and the condition are chosen from the group, so they have to be passed
    // together.
    openUsers(admin::groupUsersStatement(group),
              admin::groupUsersCondition(group, v.CurCompCode, v.CompParentNo));
}

void TSY_PowerMngFrm::dxDBTreeList1Click() {
    if (!cdsMaster2->isActive() || cdsMaster2->isEmpty())
        return;
    const QString company = cdsMaster2->fieldByName(QStringLiteral("CompanyCode")).asString().trimmed();
    openUsers(QStringLiteral("SY_PowerMng.users"), admin::companyUsersCondition(company));
}

// Takes ownership of the editor and deletes it on return, even if the dialog throws; the Qt parent
// it was given then no longer holds it. Mode "A" comes with an empty key for a new record, mode
// "M" with a key condition for the record to change. The result tells whether SaveCount went above
// 1, and the group commands write their log entry by it.
bool TSY_PowerMngFrm::showEditor(TEditComDlg* editor, const QString& mode, const QString& keyWhere) {
    std::unique_ptr<TEditComDlg> dlg(editor);
    dlg->EditMode = mode;
    dlg->KeyWhere = keyWhere;
    dlg->FirstFieldValue = 0;
    m_msg.execDialog(*dlg);
    return dlg->SaveCount > 1;
}

void TSY_PowerMngFrm::actNewExecute() {
    if (!CheckPower(m_dm, FormSupport::tagOf(actNew)))
        return;
    showEditor(new TSY_UserFrm(m_dm, m_msg, this), QStringLiteral("A"), QString());
}

void TSY_PowerMngFrm::actEditExecute() {
    if (!CheckPower(m_dm, FormSupport::tagOf(actEdit)))
        return;
    const QString code = currentUser();
    if (code.isEmpty())
        return;
    showEditor(new TSY_UserFrm(m_dm, m_msg, this), QStringLiteral("M"),
               KeyCondition::text(QStringLiteral("suUserCode"), code, false));
    // Reloaded whatever the editor's result, as openUsers reads the rows anew from the server.
    openUsers(m_usersStatement, m_usersWhere);
}

// Deletes the ticked operators, not the current row. The tick filter narrows the dataset first,
// then the codes are copied, and the deletions work from that copy.
void TSY_PowerMngFrm::actDelExecute() {
    if (powerBusy() || !CheckPower(m_dm, FormSupport::tagOf(actDel)))
        return;
    if (!cdsDetail->isActive())
        return;
    cdsDetail->checkBrowseMode();
    cdsDetail->setFilter(QStringLiteral("Selected =1"));
    cdsDetail->setFiltered(true);
    // No row is ticked. The filter must come off before leaving, here and on a refusal below, or
    // the list would look empty or shortened.
    if (cdsDetail->isEmpty()) {
        cdsDetail->setFiltered(false);
        ShowHint(m_msg, QStringLiteral("数据集为空，不能进行此操作。"));
        return;
    }
    if (m_msg.ask(kHintCaption(), QStringLiteral(" 确定要删除此操作员吗？ "), MsgButtons::OkCancel) !=
        MsgAnswer::Ok) {
        cdsDetail->setFiltered(false);
        return;
    }
    QStringList codes;
    const int field = cdsDetail->fieldIndex(QStringLiteral("suUserCode"));
    for (int r = 0; r < cdsDetail->recordCount(); ++r)
        codes << cdsDetail->valueAt(r, field).toString();
    // From here on several exits are possible, including a rethrown lost connection. The
    // destructor clears the filter and enables the grid again on all of them.
    struct CleanUp {
        TSY_PowerMngFrm& w;
        ~CleanUp() {
            w.cdsDetail->setFiltered(false);
            w.dxDBGrid1->setEnabled(true);
        }
    } cleanUp{*this};
    {
        // The inner block ends the wait display before the list is reloaded.
        PleaseWait wait(this);
        dxDBGrid1->setEnabled(false);
        // One try around the whole loop: the first failure ends it and the remaining operators are
        // kept. Those already deleted stay deleted, which the reload below then shows.
        try {
            for (int i = 0; i < codes.size(); ++i) {
                const QString& code = codes[i];
                // System operators are passed over even when ticked, and the loop goes on with the
                // next code.
                if (admin::isSystemOperator(code))
                    continue;
                if (wait.panel())
                    wait.panel()->Caption->setText(QStringLiteral(" 正在删除操作员:[") + code.trimmed() +
                                                   u']');
                // Progress goes by position in the list: three codes give 33, 67 and 100. A
                // skipped code has no step of its own.
                wait.setPercent(qRound((i + 1) * 100.0 / codes.size()));
                m_dm.connection().callProcedure(QStringLiteral("SY_DelUser"), {code.trimmed()});
                // Logged per operator directly after its deletion, so a later failure does not
                // lose the entries of those already gone.
                AddLog(m_dm, QString::number(FormSupport::tagOf(actDel)),
                       QStringLiteral("删除操作员资料:") + code);
            }
        } catch (const ConnectionLost&) {
            throw;
        } catch (const std::exception& e) {
            ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
        }
    }
    cdsDetail->setFiltered(false);
    openUsers(m_usersStatement, m_usersWhere);
}

void TSY_PowerMngFrm::actRefreshExecute() {
    ActReListExecute();
}

void TSY_PowerMngFrm::actNewGroupExecute() {
    if (!CheckPower(m_dm, kNewGroup))
        return;
    if (showEditor(new TSY_GroupsFrm(m_dm, m_msg, this), QStringLiteral("A"), QString()))
        AddLog(m_dm, QString::number(kNewGroup), QStringLiteral("增加操作员组"));
    ActReListExecute();
}

void TSY_PowerMngFrm::actEditGroupExecute() {
    if (!CheckPower(m_dm, kEditGroup))
        return;
    const QString group = currentGroup();
    if (group.isEmpty())
        return;
    if (showEditor(new TSY_GroupsFrm(m_dm, m_msg, this), QStringLiteral("M"),
                   KeyCondition::text(QStringLiteral("sgGroupCode"), group, false)))
        AddLog(m_dm, QString::number(kEditGroup), QStringLiteral("修改操作员组资料:") + group);
    // The tree is read again even if nothing was logged; the same holds after adding a group.
    ActReListExecute();
}

void TSY_PowerMngFrm::actDelGroupExecute() {
    if (!CheckPower(m_dm, kDelGroup))
        return;
    const QString group = currentGroup();
    if (group.isEmpty())
        return;
    // Tested before the question, so the operator is not asked to confirm a deletion that will be
    // refused.
    if (admin::isSystemGroup(group)) {
        m_msg.showMessage(QStringLiteral("系统提示..."), QStringLiteral("系统定义的操作组不能删除！"),
                          MsgIcon::Information);
        return;
    }
    if (m_msg.ask(kHintCaption(), QStringLiteral(" 确定要删除此操作组资料吗？ "), MsgButtons::OkCancel) !=
        MsgAnswer::Ok)
        return;
    try {
        // The log entry and the reloads come after this call; a failure returns first and leaves
        // log, tree and list as they were.
        m_dm.connection().callProcedure(QStringLiteral("SY_DelGroup"), {group});
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, exceptionText(e));
        return;
    }
    AddLog(m_dm, QString::number(kDelGroup), QStringLiteral("删除操作组资料:") + group);
    // The deleted group leaves the tree too.
    ActReListExecute();
    openUsers(m_usersStatement, m_usersWhere);
}

void TSY_PowerMngFrm::actPasswordExecute() {
    if (!CheckPower(m_dm, kPassword))
        return;
    const QString code = currentUser();
    if (code.isEmpty()) {
        ShowHint(m_msg, QStringLiteral(" 数据为空，不能设置密码。 "));
        return;
    }
    TSY_SetPassDlg dlg(m_dm, m_msg, this);
    const int nameField = cdsDetail->fieldIndex(QStringLiteral("suUserName"));
    // The name is passed along with the code; if the result set has no such column, the index is
    // negative and an empty name is passed.
    dlg.setTarget(code, nameField >= 0 ? cdsDetail->field(nameField).asString() : QString());
    // Logged when the dialog was accepted; cancelling leaves no entry.
    if (m_msg.execDialog(dlg) == QDialog::Accepted)
        AddLog(m_dm, QString::number(kPassword), QStringLiteral("修改操作员密码:") + code);
}

void TSY_PowerMngFrm::actSynchExecute() {
    bool done = false;
    try {
        const QVariant v = m_dm.callMethod(QStringLiteral("SynchOAUsers"), {});
        // Success means a boolean true. Another type, such as a number or an empty variant, counts
        // as a failure, as does an exception other than a lost connection.
        done = v.typeId() == QMetaType::Bool && v.toBool();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception&) {
        done = false;
    }
    if (done) {
        ShowHint(m_msg, QStringLiteral(" 同步OA用户信息成功! "));
        AddLog(m_dm, QStringLiteral("0"), QStringLiteral("同步OA用户信息成功."));
        // New or changed operators may be in the list, so it is loaded again; after a failure it
        // is left alone.
        openUsers(m_usersStatement, m_usersWhere);
    } else {
        ShowHint(m_msg, QStringLiteral(" 同步OA用户信息失败,请检查OA数据源连接属性! "));
        AddLog(m_dm, QStringLiteral("0"), QStringLiteral("同步OA用户信息失败."));
    }
}

// The rights window is registered as a child window and the other three as dialogs. The factories
// return nullptr as long as the frame has no data module.
void registerRightsWindows(TMainFrm& frame) {
    frame.registerChild(QStringLiteral("TSY_PowerMngFrm"), [](TMainFrm& f, int tag) -> QWidget* {
        if (!f.MainDM())
            return nullptr;
        auto* w = new TSY_PowerMngFrm(*f.MainDM(), f.messages());
        // Keeps the tag the window was opened with as a property, so it can be read back from the
        // widget.
        w->setProperty("Tag", tag);
        return w;
    });
    frame.registerDialog(QStringLiteral("TSY_UserFrm"), [](TMainFrm& f, const ActionDef&) -> QDialog* {
        return f.MainDM() ? new TSY_UserFrm(*f.MainDM(), f.messages(), &f) : nullptr;
    });
    frame.registerDialog(QStringLiteral("TSY_GroupsFrm"), [](TMainFrm& f, const ActionDef&) -> QDialog* {
        return f.MainDM() ? new TSY_GroupsFrm(*f.MainDM(), f.messages(), &f) : nullptr;
    });
    frame.registerDialog(QStringLiteral("TUpdatePassDlg"), [](TMainFrm& f, const ActionDef&) -> QDialog* {
        return f.MainDM() ? new TUpdatePassDlg(*f.MainDM(), f.messages(), &f) : nullptr;
    });
}

} // namespace aq
