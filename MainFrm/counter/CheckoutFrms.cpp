/*
 * Lists the cashiers' checkout records and runs the wizards that make and undo them. The list
 * keeps the date it was last loaded for, so that it can repeat the same query after a wizard or an
 * audit. Both wizards query the charges on leaving page 0 and change server data in a single call
 * near the end: TM_GetBalances with a last argument of 1, or TM_BalancesDelete with the record's
 * number. The summary sheet shows either the totals of a checkout not yet made or a stored record,
 * depending on the mode its caller sets before showing it.
 */
#include "MainFrm/counter/CheckoutFrms.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/counter/CounterDetailFrms.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace aq {

namespace {

// These numbers are what CheckPower and HavePower are asked about. The checkout and undo numbers
// also serve as Tag properties, and the two audit numbers are written to the log.
constexpr int kCheckout = 5013001;
constexpr int kUndo = 5013002;
constexpr int kAudit = 5013003;
constexpr int kUnaudit = 5013004;
// Whoever holds this power may check out for another cashier and undo another cashier's record;
// without it both are limited to the operator's own.
constexpr int kOtherCashiers = 5011003;

QString trimmed(const QVariant& v) { return v.toString().trimmed(); }

// Clicks and audits are ignored while the hourglass shows.
bool busy() {
    // overrideCursor gives null when no override is set, which counts as idle.
    const QCursor* c = QApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

// A closed or empty dataset gives empty text, so the caller needs no test of its own.
QString field(ClientDataSet& ds, const char* name) {
    return ds.isActive() && !ds.isEmpty() ? ds.fieldByName(QString::fromLatin1(name)).asString().trimmed() : QString();
}

// A value that Qt cannot turn into a date and time falls back to its first ten characters, the
// length of yyyy-MM-dd.
QString dateText(const QVariant& v) {
    const QDateTime t = v.toDateTime();
    if (t.isValid())
        return t.date().toString(Qt::ISODate);
    return v.toString().left(10);
}

QString serverMessage(const std::exception& e) { return exceptionText(e); }

// The wizards' charge list: number, date, customer, amounts; a charge whose
// paid amount is 0 or less shows red.
void chargeColumns(DBGrid* grid) {
    const std::pair<const char*, const char*> cols[] = {
        {"ChargeID", "流水号"},   {"ChargeDate", "收费日期"},  {"CustID", "用户编号"},    {"CustName", "用户名称"},
        {"ChargeUser", "收费员"}, {"PaiedTotail", "实收金额"}, {"TollType", "缴费方式"}, {"DealTotail", "应收金额"},
        {"CustAddress", "用户地址"}, {"sDesc", "备注"}};
    for (const auto& [f, c] : cols)
        grid->addColumn(QString::fromLatin1(f), QString::fromUtf8(c), 90);
    grid->setShowFooter(true);
    // The footer is looked up by field name, so it can be set only after the loop has added the
    // column.
    grid->setColumnFooter(grid->columnByField(QStringLiteral("PaiedTotail")), SummaryKind::Sum);
}

QWidget* labelled(QWidget* parent, QFormLayout* form, const QString& label, QWidget* w) {
    form->addRow(label, w);
    Q_UNUSED(parent);
    return w;
}

// The box displays the same yyyy-MM-dd form in which the wizards send dates to the server.
QDateEdit* dateBox(QWidget* parent, const char* name) {
    auto* d = new QDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return d;
}

} // namespace

// ---------------------------------------------------------------- list

TTM_CheckFrm::TTM_CheckFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TTreeQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("TM_CheckFrm"));
    setWindowTitle(QStringLiteral("结账历史"));
    setActionTags(5013);
    actNew->setText(QStringLiteral("结账"));
    actNew->setStatusTip(QStringLiteral("结账"));
    ActRestore = new QAction(QStringLiteral("反结"), this);
    ActRestore->setObjectName(QStringLiteral("ActRestore"));
    ActRestore->setProperty("Tag", kUndo);
    connect(ActRestore, &QAction::triggered, this, [this] { ActRestoreExecute(); });
    actAudit->setStatusTip(QStringLiteral("结帐后财务审核"));
    actNAudit->setStatusTip(QStringLiteral("结帐后财务反审"));
    ToolBar4->addActions({actNew, ActRestore, actAudit, actNAudit});
    // Records are not deleted directly; undoing the checkout through ActRestore is what removes
    // one.
    actDel->setVisible(false);
    dxDBGrid1->setKeyField(QStringLiteral("RecNo"));
    const std::pair<const char*, const char*> cols[] = {
        {"CheckDate", "结账日期"},       {"CheckUser", "结账人"},         {"BeginChargeDate", "起始收费日期"},
        {"EndChargeDate", "截止收费日期"}, {"BeginChargeID", "起始流水号"},   {"EndChargeID", "结束流水号"},
        {"SumCheckCount", "应结笔数"},    {"SumCheckTotail", "应结金额"},   {"NoCheckCount", "未结笔数"},
        {"NoCheckTotail", "未结金额"},    {"CashTotail", "其中现金"},       {"BankTotail", "其中支票"},
        {"AdvTotail", "其中银联POS"},     {"SumTotail", "总计金额"},        {"Audited", "审核"},
        {"AuditDate", "审核日期"},        {"AuditUser", "审核人"}};
    for (const auto& [f, c] : cols)
        dxDBGrid1->addColumn(QString::fromLatin1(f), QString::fromUtf8(c), 90);

    ActList = new QAction(QStringLiteral("刷新列表"), this);
    ActList->setObjectName(QStringLiteral("ActList"));
    connect(ActList, &QAction::triggered, this, [this] { ActListExecute(); });
    RzGroup1->setCaption(QStringLiteral("日期"));
    auto* spins = new QWidget(RzGroup1->content());
    auto* row = new QHBoxLayout(spins);
    row->setContentsMargins(2, 2, 2, 2);
    dxSpinEdit1 = new QSpinBox(spins);
    dxSpinEdit1->setObjectName(QStringLiteral("dxSpinEdit1"));
    dxSpinEdit1->setRange(1900, 9999);
    dxSpinEdit2 = new QSpinBox(spins);
    dxSpinEdit2->setObjectName(QStringLiteral("dxSpinEdit2"));
    dxSpinEdit2->setRange(1, 12);
    auto* refresh = new QToolButton(spins);
    refresh->setDefaultAction(ActList);
    row->addWidget(dxSpinEdit1, 1);
    row->addWidget(dxSpinEdit2, 1);
    row->addWidget(refresh);
    // The cast relies on the group's content having a box layout. Index 0 puts the year and month
    // boxes ahead of what the layout already holds.
    static_cast<QBoxLayout*>(RzGroup1->content()->layout())->insertWidget(0, spins);
    dxDBTreeMaster->addColumn(QStringLiteral("_date"), QStringLiteral("日期"), 140);
    // Rows hang together by id and parentID; dxDBTreeMasterClick also depends on id, treating 1 as
    // the whole month.
    dxDBTreeMaster->setTreeFields(QStringLiteral("id"), QStringLiteral("parentID"));
    connect(dxDBTreeMaster->view(), &QAbstractItemView::clicked, this, [this] { dxDBTreeMasterClick(); });
    RzGroup2->setCaption(QStringLiteral("收费员"));
    RzGroup2->setVisible(true);
    // A click among the cashiers lists the date node's records (the cashier
    // is not a condition of the list).
    connect(dxDBTreeList1->view(), &QAbstractItemView::clicked, this, [this] { dxDBTreeMasterClick(); });
    GroupBox1->setVisible(false); // no fast search over checkout records
    resize(1000, 600);
}

void TTM_CheckFrm::FormCreate() {
    const CommonVar& v = m_dm.vars();
    // CurrPeriod holds year and month in one number: 202403 gives 2024 and 3. When it is 0 or less
    // the login date is used. The boxes must be set before ActListExecute below, which reads them
    // for its query.
    dxSpinEdit1->setValue(v.CurrPeriod > 0 ? v.CurrPeriod / 100 : v.LoginDate.year());
    dxSpinEdit2->setValue(v.CurrPeriod > 0 ? v.CurrPeriod % 100 : v.LoginDate.month());
    TTreeQueryFrm::FormCreate();
    ActListExecute();
    try {
        const CallResult users = m_dm.connection().callProcedure(QStringLiteral("SY_CompanyUserTree"),
                                                                 {v.CurCompCode.trimmed(), QStringLiteral("1")});
        cdsMaster2->close();
        cdsMaster2->openFromPacket(users.data);
        cdsMaster2->setReadOnly(true);
    } catch (const std::exception& e) {
        // A failed cashier list is reported and the window carries on, since the record list does
        // not depend on it.
        ShowHintError(m_msg, QStringLiteral("错误原因：") + serverMessage(e));
    }
    listUnaudited();
}

// Rebuilds the date tree for the chosen year and month. The record list on the right is not
// touched; callers that need it fresh call reload as well.
void TTM_CheckFrm::ActListExecute() {
    parts::Hourglass hourglass;
    try {
        // The call comes before the old data is closed, so if it fails the tree still shows what
        // it had.
        const CallResult r = m_dm.connection().callProcedure(
            QStringLiteral("SY_GetComDateTree"),
            {QStringLiteral("TM_Balances"), dxSpinEdit1->value(), dxSpinEdit2->value(), m_dm.vars().CurCompCode});
        cdsMaster->close();
        cdsMaster->openFromPacket(r.data);
        cdsMaster->setReadOnly(true);
        dxDBTreeMaster->fullExpand();
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + serverMessage(e));
    }
}

// A zero widens the query: 2024, 3, 5 lists one day, 2024, 3, 0 the month, and 0, 0, 0 is the list
// the window opens with.
void TTM_CheckFrm::reload(int year, int month, int day) {
    parts::Hourglass hourglass;
    // Stored before the call, so that later refreshes after a wizard or an audit repeat this date
    // and the operator stays on the same list.
    m_year = year;
    m_month = month;
    m_day = day;
    try {
        const CallResult r = m_dm.connection().callProcedure(
            QStringLiteral("TM_BalancesList"), {m_dm.vars().CurCompCode.trimmed(), year, month, day});
        cdsDetail->close();
        // Any filter set on the previous list is switched off, otherwise it could hide rows of the
        // new one.
        cdsDetail->setFiltered(false);
        cdsDetail->openFromPacket(r.data);
        cdsDetail->first();
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + serverMessage(e));
    }
    // Called directly so that the actions match the list even when it came back empty or the call
    // failed.
    cdsDetailAfterScroll();
}

void TTM_CheckFrm::listUnaudited() { reload(0, 0, 0); }

void TTM_CheckFrm::dxDBTreeMasterClick() {
    if (busy() || !cdsMaster->isActive() || cdsMaster->isEmpty())
        return;
    // The node with id 1 takes its month from the spin boxes, not from the tree, so it follows the
    // boxes even if the tree has not been refreshed since they changed.
    const int id = cdsMaster->fieldByName(QStringLiteral("id")).value().toInt();
    if (id == 1) {
        reload(dxSpinEdit1->value(), dxSpinEdit2->value(), 0);
        return;
    }
    // Other nodes must carry a full date in the first ten characters of _date. One that does not,
    // such as a plain caption, leaves the list as it is.
    const QDate day = QDate::fromString(cdsMaster->fieldByName(QStringLiteral("_date")).asString().left(10), Qt::ISODate);
    if (day.isValid())
        reload(day.year(), day.month(), day.day());
}

void TTM_CheckFrm::cdsDetailAfterScroll() {
    // The base sets its own action states first; the lines below must come after it to have the
    // last word.
    TTreeQueryFrm::cdsDetailAfterScroll();
    // Without a record both audit actions are hidden. With one, exactly one of the two shows, and
    // undo and edit are open only while the record is unaudited.
    const bool empty = !cdsDetail->isActive() || cdsDetail->isEmpty();
    const bool audited = !empty && cdsDetail->fieldByName(QStringLiteral("Audited")).value().toInt() != 0;
    // An audited record offers only unaudit.
    ActRestore->setEnabled(!empty && !audited);
    actEdit->setEnabled(!empty && !audited);
    actAudit->setEnabled(!empty && !audited);
    actAudit->setVisible(!empty && !audited);
    actNAudit->setVisible(audited);
    actNAudit->setEnabled(audited);
}

void TTM_CheckFrm::actNewExecute() {
    if (!CheckPower(m_dm, kCheckout))
        return;
    TTM_DataMoveDlgFrm wizard(m_dm, m_msg, this);
    // Accepted alone is not enough: after a successful run the operator may close the window by
    // its frame or cancel button, and the server's data has changed all the same. finished()
    // catches that case.
    if (m_msg.execDialog(wizard) == QDialog::Accepted || wizard.finished()) {
        ActListExecute();
        reload(m_year, m_month, m_day);
    }
}

void TTM_CheckFrm::ActRestoreExecute() {
    if (!CheckPower(m_dm, kUndo) || !cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    if (cdsDetail->fieldByName(QStringLiteral("Audited")).value().toInt() != 0)
        return; // the action is disabled on it; the server refuses it too
    // Read once and used twice: for the ownership test here and as the cashier whose charges the
    // wizard lists.
    const QString user = field(*cdsDetail, "CheckUser");
    // Codes are compared without regard to case and with blanks trimmed, so "ab01 " and "AB01"
    // count as the same cashier.
    if (!HavePower(m_dm, kOtherCashiers) && user.compare(m_dm.vars().CurUserCode.trimmed(), Qt::CaseInsensitive) != 0) {
        ShowHint(m_msg, QStringLiteral("每个收费员只能反结自已的。"));
        return;
    }
    TTM_DataRestoreDlgFrm wizard(m_dm, m_msg, this);
    // Everything the wizard needs is copied from the current record before it is shown. Its date
    // and number boxes are disabled, so these values are the ones it works with.
    wizard.dxDateEdit1->setDate(QDate::fromString(dateText(cdsDetail->fieldByName(QStringLiteral("BeginChargeDate")).value()),
                                                  Qt::ISODate));
    wizard.dxDateEdit2->setDate(QDate::fromString(dateText(cdsDetail->fieldByName(QStringLiteral("EndChargeDate")).value()),
                                                  Qt::ISODate));
    wizard.edBeginID->setText(field(*cdsDetail, "BeginChargeID"));
    wizard.edEndID->setText(field(*cdsDetail, "EndChargeID"));
    // This key alone decides which checkout is undone; the dates and numbers only describe it and
    // narrow the list shown.
    wizard.RestoreRecNo = cdsDetail->fieldByName(QStringLiteral("RecNo")).value().toLongLong();
    wizard.RestoreUser = user;
    wizard.RestoreCheckDate = dateText(cdsDetail->fieldByName(QStringLiteral("CheckDate")).value());
    if (m_msg.execDialog(wizard) == QDialog::Accepted || wizard.finished()) {
        ActListExecute();
        reload(m_year, m_month, m_day);
    }
}

// Serves both directions: on = true audits the ticked records, false takes the audit back. Each
// record is a server call of its own, so some may succeed while others fail.
void TTM_CheckFrm::audit(bool on) {
    if (busy() || !CheckPower(m_dm, on ? kAudit : kUnaudit) || !cdsDetail->isActive())
        return;
    const int sel = cdsDetail->fieldIndex(QStringLiteral("Selected"));
    const int rec = cdsDetail->fieldIndex(QStringLiteral("RecNo"));
    const int aud = cdsDetail->fieldIndex(QStringLiteral("Audited"));
    const int user = cdsDetail->fieldIndex(QStringLiteral("CheckUser"));
    const int date = cdsDetail->fieldIndex(QStringLiteral("CheckDate"));
    // Finishes an edit still open in the grid, so that a tick set just now is counted.
    cdsDetail->checkBrowseMode();
    // The row numbers are gathered before the first call and stay valid through the loop, because
    // the list is reloaded only after it.
    QList<int> ticked;
    for (int r = 0; r < cdsDetail->recordCount(); ++r)
        if (cdsDetail->valueAt(r, sel).toBool())
            ticked << r;
    if (ticked.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("数据集为空，不能进行此操作。"));
        return;
    }
    {
        // The inner block ends the wait panel's life before the list is reloaded, so the panel is
        // gone when the new rows appear.
        PleaseWait wait(this, QString());
        dxDBGrid1->setEnabled(false);
        const QString hint = on ? QStringLiteral("结帐后财务审核") : QStringLiteral("结帐后财务反审");
        for (int r : ticked) {
            // Audit touches the unaudited records only, unaudit the audited.
            if ((cdsDetail->valueAt(r, aud).toInt() != 0) == on)
                continue;
            const QString who = trimmed(cdsDetail->valueAt(r, user));
            if (wait.panel() && wait.panel()->Caption)
                wait.panel()->Caption->setText((on ? QStringLiteral(" 正在审核收费员:[") : QStringLiteral(" 正在反审收费员:[")) + who +
                         QStringLiteral("]在：[") + dateText(cdsDetail->valueAt(r, date)) + QStringLiteral("]的结账数据"));
            // The share is counted over the ticked rows, skipped ones included: the third of four
            // gives 75.
            wait.setPercent(int(100 * (ticked.indexOf(r) + 1) / ticked.size()));
            try {
                // One procedure does both, told apart by the last argument: 1 audits, 0 unaudits.
                // The login date is sent as the day of the audit, not the computer's clock.
                m_dm.connection().callProcedure(QStringLiteral("spTM_Balances"),
                                                {cdsDetail->valueAt(r, rec).toLongLong(), m_dm.vars().CurUserCode,
                                                 m_dm.vars().LoginDate.toString(Qt::ISODate), on ? 1 : 0});
            } catch (const ConnectionLost&) {
                // A lost connection ends the whole run, since the remaining calls would fail too.
                // Any other error is shown for its record and the loop goes on to the next.
                throw;
            } catch (const std::exception& e) {
                m_msg.showMessage(QStringLiteral("系统提示"), serverMessage(e), MsgIcon::Error);
                // Skips the log entry below, so only records the server accepted are logged.
                continue;
            }
            AddLog(m_dm, QString::number(on ? kAudit : kUnaudit),
                   hint + u'[' + windowTitle() + QStringLiteral("] 收费员:") + who);
        }
        dxDBGrid1->setEnabled(true);
    }
    // Reads the records again so that their audit columns come from the server, and sets the
    // actions for the current one.
    reload(m_year, m_month, m_day);
}

void TTM_CheckFrm::actPrintExecute() {
    if (!cdsDetail->isActive())
        return;
    // As in audit, an edit still open is finished first so that its tick counts.
    cdsDetail->checkBrowseMode();
    const int sel = cdsDetail->fieldIndex(QStringLiteral("Selected"));
    bool any = false;
    // The search stops at the first ticked row; one is enough to let the base print.
    for (int r = 0; r < cdsDetail->recordCount() && !any; ++r)
        any = cdsDetail->valueAt(r, sel).toBool();
    if (!any) {
        ShowHint(m_msg, QStringLiteral("未选择要打印的记录，请选择要打印的记录！"));
        return;
    }
    TTreeQueryFrm::actPrintExecute();
}

void TTM_CheckFrm::actAuditExecute() { audit(true); }
void TTM_CheckFrm::actNAuditExecute() { audit(false); }

void TTM_CheckFrm::dxDBGrid1DblClick() {
    if (!cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    TTM_CheckDlgFrm sheet(m_dm, m_msg, this);
    // "Q" makes the sheet read the stored record by ViewRecNo. Both must be set before the dialog
    // is shown, because it loads itself on showing.
    sheet.EditMode = QStringLiteral("Q");
    sheet.ViewRecNo = cdsDetail->fieldByName(QStringLiteral("RecNo")).value().toLongLong();
    m_msg.execDialog(sheet);
}

// ---------------------------------------------------------------- checkout wizard

namespace {

// The first three texts are each set from two places, on reaching a page forwards and on coming
// back to it. The text for the bill page is shared with the undo wizard.
const QString kWelcome = QStringLiteral("欢迎使用“收费结账向导”,请选择起止收费日期，点击\"下一步\"按钮！");
const QString kPickText = QStringLiteral("请选择要结账的收费记录,点击\"下一步\"!");
const QString kBillsText = QStringLiteral("选择已打印票据的处理方式,点击\"下一步\"!");
const QString kPrintText = QStringLiteral("请选择要打印的票据类型，点击\"下一步\"按钮，打印票据信息!");

// The pages' common parts: dates, numbers, progress and status.
void rangeBoxes(QWidget* page, QFormLayout* form, QDateEdit*& d1, QDateEdit*& d2, QLineEdit*& id1, QLineEdit*& id2) {
    // The four boxes are made here and handed back through the reference parameters; the page is
    // their parent and owns them.
    d1 = dateBox(page, "dxDateEdit1");
    d2 = dateBox(page, "dxDateEdit2");
    id1 = new QLineEdit(page);
    id1->setObjectName(QStringLiteral("edBeginID"));
    id2 = new QLineEdit(page);
    id2->setObjectName(QStringLiteral("edEndID"));
    labelled(page, form, QStringLiteral("起始缴费日期"), d1);
    labelled(page, form, QStringLiteral("结束缴费日期"), d2);
    labelled(page, form, QStringLiteral("起始流水号"), id1);
    labelled(page, form, QStringLiteral("结束流水号"), id2);
}

} // namespace

TTM_DataMoveDlgFrm::TTM_DataMoveDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TWizardFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("TM_DataMoveDlgFrm"));
    setWindowTitle(QStringLiteral("收费结账向导"));
    setProperty("Tag", kCheckout);
    auto* form = new QFormLayout(Step0);
    auto* note = new QLabel(QStringLiteral("收费人员列表为本公司收费员组的成员；收费人员为空时表示当前登录的操作员。"), Step0);
    note->setWordWrap(true);
    form->addRow(note);
    rangeBoxes(Step0, form, dxDateEdit1, dxDateEdit2, edBeginID, edEndID);
    cbToller = new QComboBox(Step0);
    cbToller->setObjectName(QStringLiteral("cbToller"));
    cbToll = new QComboBox(Step0);
    cbToll->setObjectName(QStringLiteral("cbToll"));
    form->addRow(QStringLiteral("收费人员"), cbToller);
    form->addRow(QStringLiteral("缴费方式"), cbToll);
    // The default range runs from 30 days before the login date to the day after it: a login on
    // 2024-03-31 gives 2024-03-01 to 2024-04-01.
    const CommonVar& v = m_dm.vars();
    dxDateEdit1->setDate(v.LoginDate.addDays(-30));
    dxDateEdit2->setDate(v.LoginDate.addDays(1));
    // The empty first entries mean no choice. cashier() turns an empty cashier into the login
    // user, while an empty payment kind is sent to the server as empty text.
    cbToller->addItem(QString(), QString());
    cbToll->addItem(QString(), QString());
    {
        ClientDataSet tollers;
        // A cached list that cannot be loaded leaves the box with its empty entry only, and the
        // wizard can still be used.
        if (custfiles::loadCacheFile(m_dm, tollers, custfiles::cacheName("V_Toller_", v.CurCompCode.trimmed())))
            custfiles::fillCodes(cbToller, tollers, QStringLiteral("suUserCode"), QStringLiteral("suUserName"));
        ClientDataSet tolls;
        if (custfiles::loadCacheFile(m_dm, tolls, QStringLiteral("TM_Toll.Dat")))
            custfiles::fillCodes(cbToll, tolls, QStringLiteral("TollCode"), QStringLiteral("TollKinds"));
    }

    auto* list = new QVBoxLayout(Step1);
    cdsDetail = new ClientDataSet(this);
    dxDBGrid1 = new DBGrid(Step1);
    dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
    dxDBGrid1->setDataSet(cdsDetail);
    chargeColumns(dxDBGrid1);
    dxDBGrid1->setCustomDrawCell([this](GridCellStyle& style) {
        // Looked up at each drawing because the dataset has no fields until the first query and is
        // reopened by every later one. A missing column or a row without data keeps the normal
        // colour.
        const int paid = cdsDetail->fieldIndex(QStringLiteral("PaiedTotail"));
        if (paid < 0 || style.datasetRow < 0)
            return;
        const QVariant v = cdsDetail->valueAt(style.datasetRow, paid);
        // A Decimal is tested as such, without a detour through floating point; other types are
        // compared as double. 0.00 and -5.00 turn red, 0.01 does not, and a null counts as 0 and
        // turns red.
        const bool nothingPaid = v.metaType() == QMetaType::fromType<Decimal>() ? (v.value<Decimal>().isZero() || v.value<Decimal>().isNegative())
                                                                              : v.toDouble() <= 0;
        if (nothingPaid)
            style.foreground = Qt::red;
    });
    list->addWidget(dxDBGrid1);
    // Both names point to the same dataset, so reopening one is seen through the other.
    dsDetail = cdsDetail;

    auto* views = new QVBoxLayout(Step2);
    btnWRDetail = new QPushButton(QStringLiteral("查看水费收费明细"), Step2);
    btnSummary = new QPushButton(QStringLiteral("查看结账汇总表"), Step2);
    btnWSDetail = new QPushButton(QStringLiteral("查看环卫费收费明细"), Step2);
    for (QPushButton* b : {btnWRDetail, btnSummary, btnWSDetail})
        views->addWidget(b);
    views->addStretch(1);
    // The detail windows are preset and queried before they open, so they come up filled. They use
    // m_cashier, fixed by queryCharges on leaving page 0, and therefore show the cashier whose
    // charges were listed.
    connect(btnWRDetail, &QPushButton::clicked, this, [this] {
        TTM_WRDetailDlgFrm d(m_dm, m_msg, this);
        d.preset(dxDateEdit1->date(), dxDateEdit2->date(), m_cashier);
        d.actQueryExecute();
        m_msg.execDialog(d);
    });
    connect(btnWSDetail, &QPushButton::clicked, this, [this] {
        TTM_WSDetailDlgFrm d(m_dm, m_msg, this);
        d.preset(dxDateEdit1->date(), dxDateEdit2->date(), m_cashier);
        d.actQueryExecute();
        m_msg.execDialog(d);
    });
    connect(btnSummary, &QPushButton::clicked, this, [this] {
        TTM_CheckDlgFrm d(m_dm, m_msg, this);
        // "A" asks for the totals of the range chosen here, before anything is checked out. The
        // fields must be filled before the dialog is shown, as it reads them while loading.
        d.EditMode = QStringLiteral("A");
        d.SumUser = m_cashier;
        d.SumBeginDate = dxDateEdit1->date().toString(Qt::ISODate);
        d.SumEndDate = dxDateEdit2->date().toString(Qt::ISODate);
        d.SumBeginChargeID = edBeginID->text().trimmed();
        d.SumEndChargeID = edEndID->text().trimmed();
        m_msg.execDialog(d);
    });

    auto* run = new QVBoxLayout(Step3);
    ProgressBar1 = new QProgressBar(Step3);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    lblStatus = new QLabel(Step3);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    run->addWidget(lblStatus);
    run->addWidget(ProgressBar1);
    run->addStretch(1);

    bindAction(actNextStep, [this] { actNextStepExecute(); });
    bindAction(actPriorStep, [this] { actPriorStepExecute(); });
    setStep(0);
    setTexts(QStringLiteral("欢迎使用本向导"), kWelcome);
    // There is no page before the first, so Back stays hidden until the query succeeds.
    BitBtn1->setVisible(false);
    resize(760, 480);
}

void TTM_DataMoveDlgFrm::FormShow() {
    TWizardFrm::FormShow();
    // Only an operator who may act for other cashiers chooses the cashier.
    const bool other = HavePower(m_dm, kOtherCashiers);
    // The disabled state is more than looks: cashier() tests it and then ignores the box's
    // selection.
    cbToller->setEnabled(other);
    if (!other) {
        const int at = cbToller->findData(m_dm.vars().CurUserCode.trimmed());
        // The operator may be absent from the cached cashier list. The code is then added, serving
        // as its own caption, so that the selection below finds it.
        if (at < 0)
            cbToller->addItem(m_dm.vars().CurUserCode.trimmed(), m_dm.vars().CurUserCode.trimmed());
        cbToller->setCurrentIndex(cbToller->findData(m_dm.vars().CurUserCode.trimmed()));
    }
}

// A choice counts only while the box is enabled. With the box disabled, or its empty entry chosen,
// the result is the login user's code, so the server is given a cashier in each of these cases.
QString TTM_DataMoveDlgFrm::cashier() const {
    const QString chosen = cbToller->isEnabled() ? cbToller->currentData().toString().trimmed() : QString();
    return chosen.isEmpty() ? m_dm.vars().CurUserCode.trimmed() : chosen;
}

void TTM_DataMoveDlgFrm::setTexts(const QString& header, const QString& text) {
    rpHeader->setText(header);
    yuTitle->setText(header);
    Label11->setText(text);
}

// Run when the wizard leaves page 0. It returns true only with at least one charge listed; on
// false the wizard stays and the operator has been told why.
bool TTM_DataMoveDlgFrm::queryCharges() {
    if (dxDateEdit1->date().isNull() || !dxDateEdit1->date().isValid()) {
        ShowHint(m_msg, QStringLiteral("请选择起始缴费日期!"));
        dxDateEdit1->setFocus();
        return false;
    }
    if (dxDateEdit2->date().isNull() || !dxDateEdit2->date().isValid()) {
        ShowHint(m_msg, QStringLiteral("请选择结束缴费日期!"));
        dxDateEdit2->setFocus();
        return false;
    }
    // Fixed here for the rest of the wizard: the detail windows, the summary and the checkout
    // itself all use this value, so they agree with the listed charges. Another choice takes
    // effect with the next query.
    m_cashier = cashier();
    parts::Hourglass hourglass;
    try {
        // The same seven values, in the same order, begin the argument list in runCheckout. Change
        // both together, or the checkout would close other charges than the ones listed here.
        const CallResult r = m_dm.connection().callProcedure(
            QStringLiteral("TM_GetCheckQuery"),
            {m_cashier, dxDateEdit1->date().toString(Qt::ISODate), dxDateEdit2->date().toString(Qt::ISODate),
             m_dm.vars().CurCompCode.trimmed(), edBeginID->text().trimmed(), edEndID->text().trimmed(),
             cbToll->currentData().toString().trimmed()});
        cdsDetail->close();
        cdsDetail->openFromPacket(r.data);
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + serverMessage(e));
        return false;
    }
    // An empty result keeps the operator on page 0, so the later pages always have charges to work
    // on.
    if (cdsDetail->isEmpty()) {
        ShowHint(m_msg, QStringLiteral("未找到相关缴费记录，请检查输入查询条件!"));
        dxDateEdit1->setFocus();
        return false;
    }
    return true;
}

void TTM_DataMoveDlgFrm::actNextStepExecute() {
    // runCheckout lets waiting events through after it has begun; a Next arriving then must not
    // start a second checkout.
    if (m_running)
        return;
    // Once the checkout is done the same button closes the wizard, with Accepted as the result.
    if (m_finished) {
        accept();
        return;
    }
    switch (step()) {
    case 0:
        if (!queryCharges())
            return;
        setStep(1);
        setTexts(QStringLiteral("选择收费记录"), kPickText);
        // From here on Back has a page to return to.
        BitBtn1->setVisible(true);
        break;
    case 1:
        setStep(2);
        setTexts(QStringLiteral("选择票据处理方式"), kBillsText);
        break;
    case 2:
        setStep(3);
        setTexts(QStringLiteral("打印票据"), kPrintText);
        // Arriving on the last page starts nothing. The button now reads 开始 and the next press
        // runs the checkout, leaving one more chance to go back.
        BitBtn2->setText(QStringLiteral("开始"));
        break;
    case 3:
        runCheckout();
        break;
    }
}

void TTM_DataMoveDlgFrm::actPriorStepExecute() {
    // A finished checkout cannot be stepped back from; it is taken back only through the undo
    // wizard.
    if (m_running || m_finished || step() == 0)
        return;
    // The step is changed first, so the switch below works on the page being entered: from page 3
    // it sees 2.
    setStep(step() - 1);
    // Coming from the last page the button still reads 开始, so its text is restored on every step
    // back.
    BitBtn2->setText(QStringLiteral("下一步"));
    BitBtn3->setText(QStringLiteral("取消"));
    switch (step()) {
    case 0:
        setTexts(QStringLiteral("欢迎使用本向导"), kWelcome);
        BitBtn1->setVisible(false);
        break;
    case 1:
        setTexts(QStringLiteral("选择收费记录"), kPickText);
        break;
    case 2:
        setTexts(QStringLiteral("选择票据处理方式"), kBillsText);
        break;
    }
}

void TTM_DataMoveDlgFrm::runCheckout() {
    // Asked before any state changes, so a refusal leaves the wizard exactly as it was. The
    // question matters because the bills cannot be voided after the checkout.
    if (m_msg.ask(QStringLiteral("系统提示"), QStringLiteral(" 结账后相关票据不能再作废了，您确定要执行此操作吗？ "),
                  MsgButtons::OkCancel) != MsgAnswer::Ok)
        return;
    // Must be set before processEvents below, since the step actions test it; disabling the
    // buttons does not cover an action triggered some other way.
    m_running = true;
    for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3})
        b->setEnabled(false);
    lblStatus->setText(QStringLiteral("正在处理收费结账..."));
    // Lets the status text and the disabled buttons be painted before the call blocks the window.
    QCoreApplication::processEvents();
    // One server call selects, totals and closes the charges and marks their
    // bills, in one transaction; a failure leaves everything open.
    QString failure;
    try {
        // The eighth argument, 1, makes this the real checkout; the summary sheet calls the same
        // procedure with 0.
        const CallResult r = m_dm.connection().callProcedure(
            QStringLiteral("TM_GetBalances"),
            {m_cashier, dxDateEdit1->date().toString(Qt::ISODate), dxDateEdit2->date().toString(Qt::ISODate),
             m_dm.vars().CurCompCode.trimmed(), edBeginID->text().trimmed(), edEndID->text().trimmed(),
             cbToll->currentData().toString().trimmed(), 1});
        // The record's number is searched by field name without regard to case, so the order of
        // the result's columns does not matter. A result without rows leaves m_recNo unchanged.
        for (qsizetype i = 0; i < r.data.fields.size(); ++i)
            if (r.data.fields[i].name.compare(QLatin1String("RecNo"), Qt::CaseInsensitive) == 0 && !r.data.rows.isEmpty())
                m_recNo = r.data.rows.first().value(i).toLongLong();
    } catch (const ConnectionLost&) {
        m_running = false;
        throw;
    } catch (const std::exception& e) {
        failure = serverMessage(e);
    }
    // Done before the outcome is looked at, so that after a refusal the operator can press 开始
    // again or go back.
    for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3})
        b->setEnabled(true);
    m_running = false;
    if (!failure.isEmpty()) {
        // Shown, and the wizard stays on its page: nothing was closed.
        lblStatus->setText(QStringLiteral("结账失败：") + failure);
        ShowHintError(m_msg, QStringLiteral("结账失败,错误原因：") + failure);
        return;
    }
    ProgressBar1->setValue(100);
    // The number is the count of charges listed on page 1, not one returned by the checkout call.
    lblStatus->setText(QStringLiteral("收费结账完成,共:[%1]行数据.").arg(cdsDetail->recordCount()));
    // From here Next closes the wizard, Back is refused, and the calling list knows that it must
    // refresh.
    m_finished = true;
    setTexts(QStringLiteral("收费结账完成"), QStringLiteral("收费结账操作完成，点击\"完成\"按钮，关闭对话框!"));
    BitBtn1->setVisible(false);
    BitBtn2->setText(QStringLiteral("完成"));
}

// ---------------------------------------------------------------- undo wizard

TTM_DataRestoreDlgFrm::TTM_DataRestoreDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TWizardFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("TM_DataRestoreDlgFrm"));
    setWindowTitle(QStringLiteral("反结账向导"));
    setProperty("Tag", kUndo);
    auto* form = new QFormLayout(Step0);
    rangeBoxes(Step0, form, dxDateEdit1, dxDateEdit2, edBeginID, edEndID);
    // The boxes are for reading only: an undo takes back a whole checkout, so its range is given
    // by the record and cannot be narrowed here.
    for (QWidget* w : std::initializer_list<QWidget*>{dxDateEdit1, dxDateEdit2, edBeginID, edEndID})
        w->setEnabled(false);
    auto* list = new QVBoxLayout(Step1);
    cdsDetail = new ClientDataSet(this);
    dxDBGrid1 = new DBGrid(Step1);
    dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
    dxDBGrid1->setDataSet(cdsDetail);
    chargeColumns(dxDBGrid1);
    list->addWidget(dxDBGrid1);
    dsDetail = cdsDetail;
    auto* bills = new QVBoxLayout(Step2);
    bills->addWidget(new QLabel(QStringLiteral("反结账后这些收费记录和票据恢复为未结账状态。"), Step2));
    bills->addStretch(1);
    auto* run = new QVBoxLayout(Step3);
    ProgressBar1 = new QProgressBar(Step3);
    ProgressBar1->setRange(0, 100);
    lblStatus = new QLabel(Step3);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    run->addWidget(lblStatus);
    run->addWidget(ProgressBar1);
    run->addStretch(1);
    bindAction(actNextStep, [this] { actNextStepExecute(); });
    bindAction(actPriorStep, [this] { actPriorStepExecute(); });
    setStep(0);
    setTexts(QStringLiteral("欢迎使用本向导"), QStringLiteral("欢迎使用“反结账向导”,点击\"下一步\"按钮！"));
    // As in the checkout wizard, Back appears once the first page has been left.
    BitBtn1->setVisible(false);
    resize(760, 480);
}

void TTM_DataRestoreDlgFrm::setTexts(const QString& header, const QString& text) {
    rpHeader->setText(header);
    yuTitle->setText(header);
    Label11->setText(text);
}

// Page 0 loads the charges of the checkout, page 1 shows them, and Next on page 2 starts the undo
// at once. Page 3 needs no case of its own, because it is reached only when m_finished is set and
// the test above closes the wizard.
void TTM_DataRestoreDlgFrm::actNextStepExecute() {
    if (m_running)
        return;
    if (m_finished) {
        accept();
        return;
    }
    switch (step()) {
    case 0: {
        if (!dxDateEdit1->date().isValid()) {
            ShowHint(m_msg, QStringLiteral("请选择起始缴费日期!"));
            return;
        }
        if (!dxDateEdit2->date().isValid()) {
            ShowHint(m_msg, QStringLiteral("请选择结束缴费日期!"));
            return;
        }
        try {
            // Lists what the undo will reopen, found by the record's company, date, cashier,
            // number range and key. This call is for display; runUndo does not use its rows to
            // choose what to reopen.
            const CallResult r = m_dm.connection().callProcedure(
                QStringLiteral("TM_BalancesQuery"),
                {m_dm.vars().CurCompCode.trimmed(), RestoreCheckDate, RestoreUser, edBeginID->text().trimmed(),
                 edEndID->text().trimmed(), RestoreRecNo});
            // Closed only after the call succeeded, so a failure keeps an earlier list.
            cdsDetail->close();
            cdsDetail->openFromPacket(r.data);
        } catch (const ConnectionLost&) {
            throw;
        } catch (const std::exception& e) {
            ShowHintError(m_msg, QStringLiteral("错误原因：") + serverMessage(e));
            return;
        }
        // Without charges to show, the wizard does not move on, and the undo on page 2 cannot be
        // reached.
        if (cdsDetail->isEmpty()) {
            ShowHint(m_msg, QStringLiteral("未找到相关缴费记录，请检查输入查询条件!"));
            return;
        }
        setStep(1);
        setTexts(QStringLiteral("选择收费记录"), QStringLiteral("这些收费记录将恢复为未结账,点击\"下一步\"!"));
        BitBtn1->setVisible(true);
        break;
    }
    case 1:
        setStep(2);
        setTexts(QStringLiteral("选择票据处理方式"), kBillsText);
        break;
    case 2:
        runUndo();
        break;
    }
}

void TTM_DataRestoreDlgFrm::actPriorStepExecute() {
    // After the undo ran there is no way back: it never runs twice.
    if (m_running || m_finished || step() == 0)
        return;
    setStep(step() - 1);
    BitBtn2->setText(QStringLiteral("下一步"));
    BitBtn3->setText(QStringLiteral("取消"));
    // Only pages 0 and 1 can be entered here. Page 3 is shown with m_finished already set, so a
    // step back from it was refused above.
    if (step() == 0) {
        setTexts(QStringLiteral("欢迎使用本向导"), QStringLiteral("欢迎使用“反结账向导”,点击\"下一步\"按钮！"));
        BitBtn1->setVisible(false);
    } else {
        setTexts(QStringLiteral("选择收费记录"), QStringLiteral("这些收费记录将恢复为未结账,点击\"下一步\"!"));
    }
}

void TTM_DataRestoreDlgFrm::runUndo() {
    // As in runCheckout, the flag is raised before events are let through, so a second Next cannot
    // start the undo again.
    m_running = true;
    for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3})
        b->setEnabled(false);
    lblStatus->setText(QStringLiteral("正在恢复收费信息,共:[%1]行数据...").arg(cdsDetail->recordCount()));
    QCoreApplication::processEvents();
    // One server call reopens the checkout's charges and bills and removes
    // the record, in one transaction.
    QString failure;
    int reopened = 0;
    try {
        // The record's key is the only argument, and the return value is the number of charges
        // reopened, shown at the end.
        reopened = m_dm.connection().callProcedure(QStringLiteral("TM_BalancesDelete"), {RestoreRecNo}).returnValue.toInt();
    } catch (const ConnectionLost&) {
        m_running = false;
        throw;
    } catch (const std::exception& e) {
        failure = serverMessage(e);
    }
    // The buttons come back whatever the outcome, so a failed undo can be tried again or
    // cancelled.
    for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3})
        b->setEnabled(true);
    m_running = false;
    if (!failure.isEmpty()) {
        lblStatus->setText(QStringLiteral("反结账失败：") + failure);
        // The wizard is still on page 2 while the status label sits on page 3, so this message is
        // what tells the operator.
        ShowHintError(m_msg, QStringLiteral("反结账失败,错误原因：") + failure);
        return;
    }
    // Set only after the server has succeeded. It makes Next close the wizard and stops both Back
    // and a second run.
    m_finished = true;
    // The last page is entered only after success; until then page 2 stays in front.
    setStep(3);
    ProgressBar1->setValue(100);
    lblStatus->setText(QStringLiteral("已恢复:[%1]行收费数据.").arg(reopened));
    setTexts(QStringLiteral("代扣销帐完成"), QStringLiteral("银行代扣销帐操作完成，点击\"完成\"按钮，关闭对话框!"));
    BitBtn1->setVisible(false);
    BitBtn2->setText(QStringLiteral("完成"));
}

// ---------------------------------------------------------------- summary sheet

TTM_CheckDlgFrm::TTM_CheckDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_msg(messages) {
    setObjectName(QStringLiteral("TM_CheckDlgFrm"));
    setWindowTitle(QStringLiteral("结账汇总表"));
    // Owned by the dialog and filled by loadSummary; sheetHtml reads its current row.
    dTM_BillCount = new ClientDataSet(this);
    auto* v = new QVBoxLayout(this);
    Sheet = new QTextBrowser(this);
    Sheet->setObjectName(QStringLiteral("Sheet"));
    v->addWidget(Sheet, 1);
    auto* row = new QHBoxLayout;
    btnPrint = new QPushButton(QStringLiteral("打印"), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    row->addStretch(1);
    row->addWidget(btnPrint);
    row->addWidget(close);
    v->addLayout(row);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnPrint, &QPushButton::clicked, this, [this] {
        QPrinter printer;
        QPrintDialog dialog(&printer, this);
        if (m_msg.execDialog(dialog) != QDialog::Accepted)
            return;
        // The paper copy is built from the same HTML in a document of its own, so paging it for
        // the printer does not disturb the one on screen.
        QTextDocument doc;
        doc.setHtml(sheetHtml());
        doc.print(&printer);
    });
    resize(720, 640);
}

void TTM_CheckDlgFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can receive several show events, for example after being minimised. The flag lets
    // only the first one load.
    if (!m_loaded) {
        m_loaded = true;
        loadSummary();
    }
}

bool TTM_CheckDlgFrm::loadSummary() {
    // Also set here because loadSummary can be called before the dialog is shown; the show event
    // then does not repeat the query. It stays set after a failure, so showing the dialog again
    // does not retry by itself.
    m_loaded = true;
    try {
        CallResult r;
        // "A" sends the range in the Sum fields with a last argument of 0, where runCheckout sends
        // 1. Any other mode reads a stored record, with zeros in place of the date and ViewRecNo
        // as the key.
        if (EditMode == QLatin1String("A"))
            r = m_dm.connection().callProcedure(QStringLiteral("TM_GetBalances"),
                                                {SumUser, SumBeginDate, SumEndDate, m_dm.vars().CurCompCode.trimmed(),
                                                 SumBeginChargeID.trimmed(), SumEndChargeID.trimmed(), 0});
        else {
            // The record as the list shows it (the company's, by its key).
            r = m_dm.connection().callProcedure(QStringLiteral("TM_BalancesList"),
                                                {m_dm.vars().CurCompCode.trimmed(), 0, 0, 0, ViewRecNo});
        }
        dTM_BillCount->close();
        dTM_BillCount->openFromPacket(r.data);
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        // The error is shown and the sheet keeps what it displayed before, as the dataset is
        // closed only after a successful call.
        ShowHintError(m_msg, QStringLiteral("错误原因：") + serverMessage(e));
        return false;
    }
    Sheet->setHtml(sheetHtml());
    return true;
}

QString TTM_CheckDlgFrm::sheetHtml() const {
    const ClientDataSet& d = *dTM_BillCount;
    // Without a record the result is empty text, which leaves both the screen and a printout
    // blank.
    if (!d.isActive() || d.isEmpty())
        return QString();
    // Turns a field of the current row into cell text. The two modes read from different
    // procedures, so a field missing from the result gives an empty cell instead of an error.
    const auto v = [&](const char* f) {
        const int i = d.fieldIndex(QString::fromLatin1(f));
        if (i < 0)
            return QString();
        const QVariant x = d.valueAt(d.currentRow(), i);
        // Amounts are written with two decimals, so that they line up in the right-aligned cells;
        // counts and codes take the plain text below.
        if (x.canConvert<Decimal>() && x.metaType() == QMetaType::fromType<Decimal>())
            return x.value<Decimal>().toString(2);
        // The time of day is dropped, since the sheet shows dates only.
        if (x.typeId() == QMetaType::QDateTime)
            return x.toDateTime().date().toString(Qt::ISODate);
        return x.toString().trimmed();
    };
    QString h = QStringLiteral("<h2 align=center>收费结账汇总表</h2><table width=100% cellspacing=0 cellpadding=3 border=1>");
    // Each pair becomes a grey label cell and a value cell. The calls below pass three pairs each,
    // which gives every row six cells and keeps the columns aligned; a row with fewer would leave
    // a gap.
    const auto row = [&](std::initializer_list<std::pair<const char*, const char*>> cells) {
        h += QStringLiteral("<tr>");
        // Label and value go into one arg call, so a percent sign with a digit inside the label is
        // not mistaken for the value's place.
        for (const auto& [label, f] : cells)
            h += QStringLiteral("<td bgcolor=#eeeeee>%1</td><td align=right>%2</td>").arg(QString::fromUtf8(label), v(f));
        h += QStringLiteral("</tr>");
    };
    row({{"结账人", "CheckUser"}, {"结账日期", "CheckDate"}, {"总计金额", "SumTotail"}});
    row({{"起始收费日期", "BeginChargeDate"}, {"截止收费日期", "EndChargeDate"}, {"应结笔数", "SumCheckCount"}});
    row({{"起始流水号", "BeginChargeID"}, {"结束流水号", "EndChargeID"}, {"应结金额", "SumCheckTotail"}});
    row({{"其中现金", "CashTotail"}, {"其中支票", "BankTotail"}, {"其中银联POS", "AdvTotail"}});
    // The lines add up to the total: 水费合计 + 污水合计 + 其他收费 + 本期预存
    // - 预存支出 = 总计金额.
    row({{"水费", "WRTotail1"}, {"附加费", "WRADTotail"}, {"水费滞纳金", "WRLFTotal"}});
    row({{"罚款", "WRFOTotal"}, {"减免", "WRDerateTotail"}, {"水费冲红", "WRDETotail"}});
    row({{"水费合计", "WRSumTotail"}, {"增值税金额", "VATTotail"}, {"增值税合计", "VATSumTotail"}});
    row({{"污水费", "PRTotail"}, {"污水滞纳金", "PRLFTotail"}, {"垃圾处理费", "PRADTotail"}});
    row({{"污水冲红", "PRDETotail"}, {"污水合计", "PRSumTotail"}, {"其他收费", "OtherTotail"}});
    row({{"本期预存", "WROTTotail"}, {"预存支出(含退款)", "WROutTotail"}, {"总计金额", "SumTotail"}});
    // The bill lines repeat labels such as 使用张数 for different kinds of bill; the field name beside
    // each label tells which kind is counted.
    row({{"水费票起号", "WRNoBegin"}, {"水费票止号", "WRNoEnd"}, {"使用张数", "WRUseCount"}});
    row({{"作废张数", "WRCanCount"}, {"冲红张数", "WRDeductCount"}, {"合计张数", "WRSumCount"}});
    row({{"污水票起号", "PRNoBegin"}, {"污水票止号", "PRNoEnd"}, {"使用张数", "PRUseCount"}});
    row({{"增值税起号", "VATNoBegin"}, {"增值税止号", "VATNoEnd"}, {"使用张数", "VATUseCount"}});
    row({{"未结笔数", "NoCheckCount"}, {"未结金额", "NoCheckTotail"}, {"审核人", "AuditUser"}});
    // The cancelled and reversed bill numbers stand below the table as running text, where a long
    // list can wrap over the full width. Their labels are printed even when there are none.
    h += QStringLiteral("</table><p>作废票号：%1</p><p>冲红票号：%2</p>").arg(v("WRCancelNo"), v("WRDeductNo"));
    return h;
}

} // namespace aq
