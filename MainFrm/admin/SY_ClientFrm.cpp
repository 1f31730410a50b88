/*
 * Shows the workstations with a tick column and sends lock, unlock and delete through one method,
 * run(). It copies the ticked rows into a local list, calls the server once per row, logs the
 * changes and reloads the list. The base form's new, edit and copy actions do not apply here and
 * are kept off.
 */
#include "MainFrm/admin/SY_ClientFrm.h"

#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QToolBar>

namespace aq {

namespace {

// The right codes: run() checks the command's code before it acts and writes the same code into
// the log entry.
constexpr int kClients = 1014;
constexpr int kUnlock = 1014001;
constexpr int kLock = 1014002;
constexpr int kClientDelete = 1014003;

} // namespace

TSY_ClientFrm::TSY_ClientFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("SY_ClientFrm"));
    setWindowTitle(QStringLiteral("客户端管理"));
    cdsDetail->setStatement(QStringLiteral("SY_Client"));
    const int tick = tickColumn();
    // A negative index means the grid has no tick column; the footer with the row count is then
    // left out as well.
    if (tick >= 0) {
        dxDBGrid1->setColumnVisible(tick, true);
        dxDBGrid1->setColumnFooter(tick, SummaryKind::Count, QStringLiteral("共:#0 个"),
                                   QStringLiteral("RecNo"));
        dxDBGrid1->setShowFooter(true);
    }
    dxDBGrid1->addColumn(QStringLiteral("RecNo"), QStringLiteral("记录号"), 60);
    dxDBGrid1->addColumn(QStringLiteral("SiteName"), QStringLiteral("工作站名称"), 140);
    dxDBGrid1->addColumn(QStringLiteral("WorkIP"), QStringLiteral("工作站IP"), 120);
    dxDBGrid1->addColumn(QStringLiteral("MacNo"), QStringLiteral("MAC地址"), 130);
    dxDBGrid1->addColumn(QStringLiteral("Disable"), QStringLiteral("锁定"), 50);
    dxDBGrid1->addColumn(QStringLiteral("clDesc"), QStringLiteral("说明"), 200);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));

    setActionTags(kClients);
    // Set after setActionTags so that this list's own delete code is the one that stands.
    actDel->setProperty("Tag", kClientDelete);
    actNew->setEnabled(false);
    actNew->setVisible(false);
    actEdit->setEnabled(false);
    actEdit->setVisible(false);
    actCopy->setEnabled(false);
    actCopy->setVisible(false);
    actLock = makeAction("actLock", QStringLiteral("锁定"), QStringLiteral("锁定"), {}, kLock);
    actUnlock = makeAction("actUnlock", QStringLiteral("解锁"), QStringLiteral("解锁"), {}, kUnlock);
    connect(actLock, &QAction::triggered, this, [this] { actLockExecute(); });
    connect(actUnlock, &QAction::triggered, this, [this] { actUnlockExecute(); });
    ToolBar4->addActions({actLock, actUnlock, actDel});
}

void TSY_ClientFrm::actLockExecute() {
    run(Command::Lock);
}
void TSY_ClientFrm::actUnlockExecute() {
    run(Command::Unlock);
}
void TSY_ClientFrm::actDelExecute() {
    run(Command::Delete);
}

// Checks the right, collects the ticked rows, asks only before a delete, then handles the rows one
// by one.
void TSY_ClientFrm::run(Command command) {
    const int code = command == Command::Lock ? kLock : command == Command::Unlock ? kUnlock : kClientDelete;
    if (!CheckPower(m_dm, code))
        return;
    if (!cdsDetail->isActive())
        return;
    // A copy of what the loop needs, since positions in the filtered dataset mean nothing once the
    // filter is off. The site text, "name(ip)", is made for the log.
    struct Rows {
        qint64 recNo;
        bool locked;
        QString site;
    };
    QList<Rows> ticked;
    // An edit still open is settled before the filter picks out the ticked rows.
    cdsDetail->checkBrowseMode();
    cdsDetail->setFilter(QStringLiteral("Selected =1"));
    cdsDetail->setFiltered(true);
    const int recNo = cdsDetail->fieldIndex(QStringLiteral("RecNo"));
    const int disabled = cdsDetail->fieldIndex(QStringLiteral("Disable"));
    const int site = cdsDetail->fieldIndex(QStringLiteral("SiteName"));
    const int ip = cdsDetail->fieldIndex(QStringLiteral("WorkIP"));
    for (int r = 0; r < cdsDetail->recordCount(); ++r)
        ticked.append({cdsDetail->valueAt(r, recNo).toLongLong(),
                       TMainDM::toBool(cdsDetail->valueAt(r, disabled)),
                       cdsDetail->valueAt(r, site).toString().trimmed() + u'(' +
                           cdsDetail->valueAt(r, ip).toString().trimmed() + u')'});
    // Switched off before any message or question, so the grid shows the whole list again on every
    // path.
    cdsDetail->setFiltered(false);
    if (ticked.isEmpty()) {
        ShowHint(m_msg, command == Command::Lock     ? QStringLiteral("请输入要锁定的记录!")
                        : command == Command::Unlock ? QStringLiteral("请输入要解锁的记录!")
                                                     : QStringLiteral("请输入要删除的记录!"));
        return;
    }
    if (command == Command::Delete && m_msg.ask(kHintCaption(), QStringLiteral(" 确定要删除此客户端吗？ "),
                                                MsgButtons::OkCancel) != MsgAnswer::Ok)
        return;
    try {
        for (const Rows& row : std::as_const(ticked)) {
            switch (command) {
            case Command::Lock:
            case Command::Unlock: {
                const bool lock = command == Command::Lock;
                // Rows already in the wanted state are skipped, without a call or a log entry:
                // locking three ticked rows of which one is locked makes two calls. The continue
                // belongs to the loop, not to the switch.
                if (row.locked == lock)
                    continue;
                const CallResult r = m_dm.connection().callProcedure(QStringLiteral("SY_SetClientLock"),
                                                                     {row.recNo, lock ? 1 : 0});
                // Only a return value of 1 counts as a change made and is logged.
                if (r.returnValue.toInt() == 1)
                    AddLog(m_dm, QString::number(code),
                           (lock ? QStringLiteral("锁定客户端:") : QStringLiteral("解锁客户端:")) + row.site);
                break;
            }
            case Command::Delete:
                m_dm.connection().callProcedure(QStringLiteral("SY_DelClient"), {row.recNo});
                AddLog(m_dm, QString::number(code), QStringLiteral("删除客户端:") + row.site);
                break;
            }
        }
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        // An error ends the run at that row: earlier rows stay changed and logged, later ones are
        // untouched.
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
    // Also runs after an error, so the list shows what was done up to then. A lost connection
    // skips it.
    actRefreshExecute();
}

// The commands this list does not have stay off whatever the list's state.
void TSY_ClientFrm::SetActionsEnabled(bool value) {
    // The base goes first because it may enable the three actions again.
    TQueryFrm::SetActionsEnabled(value);
    for (QAction* a : {actNew, actEdit, actCopy})
        a->setEnabled(false);
}

} // namespace aq
