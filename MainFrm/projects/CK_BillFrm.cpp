/*
 * Lists the stock bills of one kind and runs the work on them: querying, editing, deleting,
 * auditing and unauditing. The kind's descriptor supplies the captions, statement, key field and
 * audit procedure, so one class serves four kinds. Bulk actions first copy the ticked rows into a
 * list of numbers and audit flags, work through that list, and finish with a requery that reloads
 * the rows and resets the actions. The Audited flag decides what may happen to a bill, both when
 * the buttons are enabled and again when an action runs.
 */
#include "MainFrm/projects/CK_BillFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/KeyCondition.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/projects/CK_BillDlgFrm.h"
#include "platform/common/ProviderConnection.h"
#include "platform/common/Condition.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <cmath>

namespace aq {

// The base constructor has already made the dataset, grid, panel and actions used here; this one
// fits them to the kind. m_def is a reference into the static table of descriptors, so it stays
// valid for the life of the form.
TCK_BillFrm::TCK_BillFrm(TMainDM& dm, MessageSeam& messages, StockBill kind, QWidget* parent)
    : TQueryFrm(dm, messages, parent), m_def(stockBillDef(kind)) {
    setObjectName(m_def.listName);
    setWindowTitle(m_def.listCaption);
    // actEditExecute hands this mode on to LoadEditDlg.
    DlgMode = QStringLiteral("MD");
    cdsDetail->setStatement(m_def.listStatement);
    // Opened on the unaudited bills until the operator queries.
    cdsDetail->setWhere(Condition::eq(QStringLiteral("Audited"), 0));
    dxDBGrid1->setColumnVisible(tickColumn(), true);
    dxDBGrid1->addColumn(QStringLiteral("Audited"), QStringLiteral("审核"), 40);
    dxDBGrid1->addColumn(QStringLiteral("AuditDate"), QStringLiteral("审核日期"), 90);
    // Only stock-in and stock-out bills carry a type, so transfer and stocktaking get no type
    // column.
    if (m_def.hasType())
        dxDBGrid1->addColumn(QStringLiteral("sType"), m_def.kind == StockBill::In ? QStringLiteral("入库类型")
                                                                                 : QStringLiteral("出库类型"),
                             80);
    dxDBGrid1->addColumn(m_def.key, m_def.numberLabel, 130);
    // Field names are built from the kind's infix: f("BillDate") gives InBillDate for stock-in and
    // MoveBillDate for a transfer.
    dxDBGrid1->addColumn(m_def.f("BillDate"), QStringLiteral("日期"), 90);
    dxDBGrid1->addColumn(m_def.f("BillCompName"), QStringLiteral("公司"), 90);
    // A transfer has two warehouses, from and to, and also shows the handler's number; the other
    // kinds have a single warehouse column.
    if (m_def.kind == StockBill::Move) {
        dxDBGrid1->addColumn(QStringLiteral("MoveFromCKName"), QStringLiteral("调出仓"), 100);
        dxDBGrid1->addColumn(QStringLiteral("MoveToCKName"), QStringLiteral("调入仓"), 100);
        dxDBGrid1->addColumn(m_def.f("BillUser"), QStringLiteral("经手人编号"), 80);
    } else {
        dxDBGrid1->addColumn(m_def.f("BillCKName"), QStringLiteral("仓库"), 100);
    }
    dxDBGrid1->addColumn(m_def.f("BillUserName"), QStringLiteral("经手人"), 80);
    dxDBGrid1->addColumn(m_def.f("BillDesc"), QStringLiteral("备注"), 200);
    dxDBGrid1->setKeyField(m_def.key);
    setActionTags(m_def.code);

    for (QAction* a : {actAudit, actNAudit, actCancel}) {
        a->setVisible(true);
        a->setEnabled(true);
    }
    if (m_def.hasType()) {
        ActSelectAll->setVisible(true);
        ActNoAll->setVisible(true);
    }
    // Connections already made from these two actions to this form are dropped before the new ones
    // are added; a handler left connected would run beside the new one on each click. The order
    // matters, as a later disconnect would remove the new connections too.
    disconnect(actAudit, nullptr, this, nullptr);
    disconnect(actNAudit, nullptr, this, nullptr);
    connect(actAudit, &QAction::triggered, this, [this] { actAuditExecute(); });
    connect(actNAudit, &QAction::triggered, this, [this] { actNAuditExecute(); });
    ToolBar4->addActions({actNew, actEdit, actDel, actAudit, actNAudit, actCancel});
    if (m_def.hasType())
        ToolBar4->addActions({ActSelectAll, ActNoAll});

    // 查询条件: number, from (with its tick) and to.
    GroupBox1 = new QGroupBox(QStringLiteral("查询条件:"), Panel1);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* row = new QHBoxLayout(GroupBox1);
    Edit1 = new QLineEdit(GroupBox1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    CheckBox1 = new QCheckBox(m_def.dateLabel, GroupBox1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    DateFrom = new QDateEdit(GroupBox1);
    DateTo = new QDateEdit(GroupBox1);
    for (QDateEdit* d : {DateFrom, DateTo}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    row->addWidget(new QLabel(m_def.noLabel, GroupBox1));
    row->addWidget(Edit1);
    row->addWidget(CheckBox1);
    row->addWidget(DateFrom);
    row->addWidget(new QLabel(QStringLiteral("到"), GroupBox1));
    row->addWidget(DateTo);
    auto* queryButton = new QToolBar(GroupBox1);
    auto* run = queryButton->addAction(QStringLiteral("查询"));
    connect(run, &QAction::triggered, this, [this] { actQueryExecute(); });
    row->addWidget(queryButton);
    row->addStretch(1);
    // The cast is unchecked, so Panel1 must have a box layout. Index 0 puts the query boxes ahead
    // of what the panel already holds.
    static_cast<QBoxLayout*>(Panel1->layout())->insertWidget(0, GroupBox1);
    // editingFinished comes on Enter and also when the box loses focus, so leaving the number box
    // runs the query as well.
    connect(Edit1, &QLineEdit::editingFinished, this, [this] { actQueryExecute(); });
}

// Sets the default query range once the base has shown the form. On 10 June it runs from 11 May to
// 11 June; the to-date is tomorrow because the query takes it at midnight, which lets the whole of
// today in.
void TCK_BillFrm::FormShow() {
    TQueryFrm::FormShow();
    const QDate today = QDate::currentDate();
    DateFrom->setDate(today.addDays(-30));
    CheckBox1->setChecked(false);
    DateTo->setDate(today.addDays(1));
    // Stocktaking queries at once and so lists audited bills too, while the other kinds keep the
    // unaudited bills set up in the constructor. The call reads the date boxes and the tick, so it
    // must come after they are set.
    if (m_def.kind == StockBill::Adv)
        actQueryExecute();
    UpdateActionStates();
}

// Puts the dialog for this kind into MDComFrm before the base method goes on with the same mode
// and key.
void TCK_BillFrm::LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& key) {
    MDComFrm = new TCK_BillDlgFrm(dm(), messages(), m_def.kind, this);
    TQueryFrm::LoadEditDlg(mode, dlgMode, key);
}

// Every bill of the kind, audited or not, narrowed by the dates when the
// from-date is ticked and by the number typed.
void TCK_BillFrm::actQueryExecute() {
    QList<Condition> parts;
    // Without the tick neither date counts, the to-date included. Both bounds are taken at the
    // start of their day.
    if (CheckBox1->isChecked())
        parts << Condition::between(m_def.f("BillDate"), DateFrom->date().startOfDay(),
                                    DateTo->date().startOfDay());
    const QString number = Edit1->text().trimmed();
    if (!number.isEmpty())
        parts << Condition::compare(m_def.key, CondOp::Contains, number);
    cdsDetail->setFiltered(false);
    cdsDetail->close();
    // Replaces the constructor's Audited = 0 condition, so from the first query on audited bills
    // are listed as well. The dataset is closed before the condition changes and is opened again
    // with it.
    cdsDetail->setWhere(Condition::all(parts));
    // A failed open is shown to the operator and does not leave the method, so the action states
    // are still brought up to date.
    try {
        cdsDetail->open();
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QString::fromUtf8(e.what()));
    }
    UpdateActionStates();
}

// Reloads the rows after a bulk action with the same condition as before; only the local filter is
// cleared. A closed dataset is not opened by this.
void TCK_BillFrm::requery() {
    cdsDetail->setFiltered(false);
    cdsDetail->setFilter(QString());
    if (cdsDetail->isActive())
        cdsDetail->refresh();
    UpdateActionStates();
}

// False for a closed or empty list. The checks run left to right, so the field is read only when
// there is a current row.
bool TCK_BillFrm::focusedAudited() {
    return cdsDetail->isActive() && !cdsDetail->isEmpty() &&
           TMainDM::toBool(cdsDetail->fieldByName(QStringLiteral("Audited")).value());
}

// Goes through the rows by index and returns copies, so callers can loop over the result while
// dialogs or server calls change the dataset. There is no fallback to the focused row: an empty
// list means that nothing is ticked.
QList<std::pair<QString, bool>> TCK_BillFrm::tickedBills() {
    QList<std::pair<QString, bool>> out;
    const int sel = cdsDetail->fieldIndex(QStringLiteral("Selected"));
    const int key = cdsDetail->fieldIndex(m_def.key);
    const int aud = cdsDetail->fieldIndex(QStringLiteral("Audited"));
    for (int r = 0; r < cdsDetail->recordCount(); ++r)
        if (TMainDM::toBool(cdsDetail->valueAt(r, sel)))
            out.append({cdsDetail->valueAt(r, key).toString().trimmed(), TMainDM::toBool(cdsDetail->valueAt(r, aud))});
    return out;
}

// The states for the focused bill are applied after the base has set its own, so edit and delete
// stay disabled on an audited bill even when value is true.
void TCK_BillFrm::SetActionsEnabled(bool value) {
    TQueryFrm::SetActionsEnabled(value);
    UpdateActionStates();
}

void TCK_BillFrm::UpdateActionStates() {
    // The call does nothing as long as the actions have not been made.
    if (!actAudit)
        return;
    const bool rows = cdsDetail->isActive() && !cdsDetail->isEmpty();
    const bool audited = focusedAudited();
    actEdit->setEnabled(rows && !audited);
    actDel->setEnabled(rows && !audited);
    // Exactly one of the two audit actions is visible: with no rows or an unaudited bill it is
    // audit, on an audited bill it is unaudit. Both stay enabled, and runAudit makes its own
    // checks.
    actAudit->setVisible(!rows || !audited);
    actNAudit->setVisible(rows && audited);
    actAudit->setEnabled(true);
    actNAudit->setEnabled(true);
}

// The focused bill is checked first: if it is audited, nothing is edited, even when unaudited
// bills are ticked.
void TCK_BillFrm::actEditExecute() {
    if (focusedAudited()) {
        ShowHint(m_msg, QStringLiteral(" 此记录已经审核,不能修改! "));
        return;
    }
    // The action's tag serves twice, as the code for the rights check and as the code written to
    // the log.
    const int tag = actEdit->property("Tag").toInt();
    if (!CheckPower(m_dm, tag) || !cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    // The ticked unaudited bills, or the focused one when none is ticked.
    QStringList keys;
    for (const auto& [number, audited] : tickedBills())
        if (!audited)
            keys << number;
    // Also reached when only audited bills are ticked. The focused bill is then known to be
    // unaudited, since the first check has passed.
    if (keys.isEmpty())
        keys << cdsDetail->fieldByName(m_def.key).asString().trimmed();
    // Each bill gets its own dialog in turn. With A and C unaudited and B audited, all ticked, the
    // dialogs open for A and then C.
    for (const QString& k : keys) {
        LoadEditDlg(QStringLiteral("M"), DlgMode, KeyCondition::text(m_def.key, k, false));
        if (lastDialogSaves() > 1)
            AddLog(m_dm, QString::number(tag),
                   actEdit->toolTip() + u'[' + windowTitle() + QStringLiteral("] 之 ") + m_def.numberLabel + u':' +
                       k);
    }
    requery();
}

// Deletes ticked bills only; unlike editing, it does not fall back to the focused one. An audited
// focused bill stops the whole run.
void TCK_BillFrm::actDelExecute() {
    if (focusedAudited()) {
        ShowHint(m_msg, QStringLiteral(" 此记录已经审核,不能删除! "));
        return;
    }
    const int tag = actDel->property("Tag").toInt();
    if (!CheckPower(m_dm, tag) || !cdsDetail->isActive())
        return;
    const auto bills = tickedBills();
    if (bills.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("  数据为空，不能进行删除操作。 "));
        requery();
        return;
    }
    // One question covers all the ticked bills. Audited ones among them are passed over without a
    // message.
    if (m_msg.ask(kHintCaption(), QStringLiteral("  确定要删除此记录吗？  "), MsgButtons::OkCancel,
                  MsgIcon::Question) == MsgAnswer::Ok) {
        for (const auto& [number, audited] : bills) {
            if (audited)
                continue;
            // DelData shows the server's refusal itself; the run goes on.
            if (m_dm.DelData(m_def.master, number))
                AddLog(m_dm, QString::number(tag),
                       actDel->toolTip() + u'[' + windowTitle() + QStringLiteral("] 之 ") + m_def.numberLabel +
                           u':' + number);
        }
    }
    requery();
}

void TCK_BillFrm::actAuditExecute() { runAudit(true); }
void TCK_BillFrm::actNAuditExecute() { runAudit(false); }

// Each ticked bill not yet in the target state goes to the audit procedure;
// a bill the server refuses shows its reason and is not logged.
void TCK_BillFrm::runAudit(bool audit) {
    // The loop below processes pending events, so another click can arrive during a run. With a
    // wait cursor in force the call returns here and starts no second run inside the first.
    if (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor)
        return;
    QAction* action = audit ? actAudit : actNAudit;
    const int tag = action->property("Tag").toInt();
    if (!CheckPower(m_dm, tag) || !cdsDetail->isActive())
        return;
    const auto bills = tickedBills();
    if (bills.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("数据集为空，不能进行此操作。"));
        requery();
        return;
    }
    {
        // The inner block ends the hourglass and the wait panel before the list is reloaded.
        parts::Hourglass hourglass;
        PleaseWait wait(this);
        wait.setPercent(0);
        // The grid is locked because events are processed during the run. Each way out of the loop
        // must enable it again.
        dxDBGrid1->setEnabled(false);
        int n = 0;
        for (const auto& [number, audited] : bills) {
            // Counted before the skip, so bills already in the target state also move the progress
            // on. With three bills the second gives 2 * 100 / 3, rounded to 67.
            ++n;
            if (audited == audit)
                continue;
            // Lets the wait panel repaint, as the procedure calls run on this same thread.
            QCoreApplication::processEvents();
            if (TJDFrm* p = wait.panel())
                p->Caption->setText((audit ? QStringLiteral(" 正在审核单号:[") : QStringLiteral(" 正在反审核单号:[")) +
                                    number + u']');
            wait.setPercent(int(std::lround(n * 100.0 / bills.size())));
            try {
                // One procedure serves both directions: the last argument is 1 to audit and 0 to
                // unaudit. The date is today's on this machine, passed as text.
                m_dm.connection().callProcedure(m_def.auditProc, {number, m_dm.vars().CurUserCode,
                                                                  QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")),
                                                                  audit ? 1 : 0});
            } catch (const ConnectionLost&) {
                // A lost connection ends the run, unlike a refusal, which only skips its bill. The
                // throw bypasses the enabling after the loop, so the grid is unlocked here first.
                dxDBGrid1->setEnabled(true);
                throw;
            } catch (const std::exception& e) {
                m_msg.showMessage(kHintCaption(), QString::fromUtf8(e.what()), MsgIcon::Error);
                continue;
            }
            AddLog(m_dm, QString::number(tag),
                   action->toolTip() + u'[' + windowTitle() + QStringLiteral("] 单号:") + number);
        }
        dxDBGrid1->setEnabled(true);
    }
    requery();
}

} // namespace aq
