/*
 * Lists the debit history of one bank over a range of collection dates and offers three operations
 * on its ticked rows: unlocking unanswered rows, deleting failed ones and printing the bills of
 * settled ones. query fills the list from the criteria, and the details of a row are fetched by
 * its ChargeID. The operations check their own right first, then choose rows by the Succeed
 * status: "0" not imported, "1" settled, "2" failed. Unlocking and deleting change server data, so
 * both run query again afterwards.
 */
#include "MainFrm/bank/BK_HistoryFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/bank/BankRunParts.h"
#include "MainFrm/counter/TM_PrintInvDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace aq {

namespace {

// These numbers are given to the actions and checked again by CheckPower when the action runs; the
// unlocking and clearing operations also write their log entries under them. A changed number must
// therefore match the rights set up for it.
constexpr int kReturn = 5215001;
constexpr int kPrint = 5215002;
constexpr int kClear = 5215003;

// The charge's details: the water page only once the row has a charge.
const THolderListFrm::Kind kHistory{
    {{"CustID", "用户编号"},     {"YearMonth", "年月"},       {"OutDate", "出盘日期"},   {"CustName", "用户名称"},
     {"FullName", "开票名称"},   {"LastAdv", "上期结余"},     {"DealTotail", "本期欠费"}, {"OtherTotail", "手续费"},
     {"SumTotail", "应扣金额"},  {"InDate", "扣款日期"},      {"PaiedTotail", "实扣金额"}, {"SucceedFlag", "状态"},
     {"bankname", "分理处"},     {"BankNames", "银行名称"},   {"BankFlag", "返回标识"},  {"AccName", "银行户名"},
     {"Accounts", "银行帐号"},
     {"BankDesc", "标识说明"},   {"ChargeID", "流水号"},      {"Review", "复核"}},
    "CustID",
    {{"水费记录",
      {{"MeterNo", "水表编号"}, {"YearMonth", "年月"}, {"LastTon", "上期读数"}, {"ThisTon", "本期读数"},
       {"CountTon", "水量"}, {"WRTotail", "水费"}, {"PRTotail", "污水处理费"}, {"WRLFTotail", "滞纳金"},
       {"SumTotail", "合计"}, {"Charged", "收费"}, {"Banked", "代扣"}},
      "BK_History.chargeWater",
      {{"charge", "ChargeID"}},
      true},
     {"环卫费",
      {{"MeterNo", "水表编号"}, {"YearMonth", "年月"}, {"WSTon1", "数量"}, {"WSPrice1", "单价"},
       {"WSTotail1", "金额"}, {"WSTotail2", "定额"}, {"WSTotail", "环卫费"}, {"WSLFTotail", "滞纳金"},
       {"WSDesc", "说明"}},
      "BK_History.chargeSanitation",
      {{"charge", "ChargeID"}}},
     {"收费记录",
      {{"ChargeDate", "收费日期"}, {"ChargeUser", "收费员"}, {"PayKind", "付款方式"}, {"BillKind", "状态"},
       {"TollType", "缴费类型"}, {"CustID", "用户编号"}, {"LastTotail", "上期结余"}, {"DealTotail", "应收"},
       {"PaiedTotail", "实收"}, {"BalanceTotail", "结余"}, {"VerifyCode", "校验码"}},
      "BK_History.charge",
      {{"charge", "ChargeID"}}},
     {"票据信息",
      {{"BillNo", "票据号"}, {"BillType", "票据类型"}, {"Printed", "打印"}, {"PrintDate", "打印日期"},
       {"Added", "补打"}, {"Canceled", "作废"}, {"Checked", "结帐"}, {"SumTotail", "金额"}},
      "BK_History.bills",
      {{"charge", "ChargeID"}}}},
    ""};

} // namespace

TBK_HistoryFrm::TBK_HistoryFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : THolderListFrm(dm, messages, kHistory, parent) {
    setObjectName(QStringLiteral("BK_HistoryFrm"));
    setWindowTitle(QStringLiteral("银行代扣历史"));
    setProperty("Tag", 5215);

    auto* row = new QHBoxLayout(pnlCriteria);
    row->addWidget(new QLabel(QStringLiteral("银行代码"), pnlCriteria));
    cmbBank = bankrun::makeBankBox(pnlCriteria, QStringLiteral("cmbBank"));
    row->addWidget(cmbBank, 1);
    row->addWidget(new QLabel(QStringLiteral("用户编号"), pnlCriteria));
    edtCust = new QLineEdit(pnlCriteria);
    edtCust->setObjectName(QStringLiteral("edtCust"));
    edtCust->setMaxLength(10);
    edtCust->setMaximumWidth(110);
    setCustomerBox(edtCust);
    row->addWidget(edtCust);
    row->addWidget(new QLabel(QStringLiteral("出盘日期"), pnlCriteria));
    addDateRange(row, deFrom, deTo);
    row->addWidget(new QLabel(QStringLiteral("帐户类型"), pnlCriteria));
    cmbKind = bankrun::makeKindBox(pnlCriteria);
    row->addWidget(cmbKind);
    btnQuery = new QPushButton(QStringLiteral("查询"), pnlCriteria);
    btnQuery->setAutoDefault(false);
    row->addWidget(btnQuery);
    row->addStretch(1);

    // The addresses follow the order of the pages in kHistory: water, sanitation, charge, bills.
    // Reordering the pages there without reordering these lists would attach the names to the
    // wrong grids and datasets.
    namePages(pgDetails, "pgDetails", {&grdWater, &grdSanitation, &grdCharge, &grdBills},
              {&cdsWater, &cdsSanitation, &cdsCharge, &cdsBills});

    // The inherited editing actions are hidden because history rows are changed here only through
    // the three operations below.
    actNew->setVisible(false);
    actEdit->setVisible(false);
    actDel->setVisible(false);
    actCopy->setVisible(false);
    ActReturn = makeAction("ActReturn", QStringLiteral("转为失败(解锁)"), QStringLiteral("转为失败,并解锁水费记录！"), {},
                           kReturn);
    ActClearAll = makeAction("ActClearAll", QStringLiteral("清除失败记录"), QStringLiteral("清除失败记录"), {}, kClear);
    ActPrintBill = makeAction("ActPrintBill", QStringLiteral("打印票据"), QStringLiteral("打印票据"), {}, kPrint);
    connect(ActReturn, &QAction::triggered, this, [this] { ActReturnExecute(); });
    connect(ActClearAll, &QAction::triggered, this, [this] { ActClearAllExecute(); });
    connect(ActPrintBill, &QAction::triggered, this, [this] { ActPrintBillExecute(); });
    connect(btnQuery, &QPushButton::clicked, this, [this] { query(); });
    connect(edtCust, &QLineEdit::returnPressed, this, [this] { query(); });
}

// The range starts as the day before the login date up to the login date itself, so a login on the
// first of a month begins with the last day of the previous month.
void TBK_HistoryFrm::FormShow() {
    THolderListFrm::FormShow();
    const QDate day = m_dm.vars().LoginDate;
    deFrom->setDate(day.addDays(-1));
    deTo->setDate(day);
    bankrun::fillBanks(m_dm, *cmbBank, cdsBanks);
}

// A bank is required; the customer number may stay empty. The operations and the inherited refresh
// come through here too, so the list is reread with whatever the criteria boxes hold at that
// moment.
void TBK_HistoryFrm::query() {
    const QString bank = bankrun::bankOf(*cmbBank);
    if (bank.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请选择银行名称！"));
        return;
    }
    // The values go by position: company, first day, last day, bank, account kind, customer.
    // Blanks are removed from the customer number, so "00 123" is sent as "00123".
    openList(QStringLiteral("BK_HistoryQuery"),
             {m_dm.vars().CurCompCode, deFrom->date().toString(Qt::ISODate), deTo->date().toString(Qt::ISODate), bank,
              cmbKind->currentIndex(), edtCust->text().remove(u' ')});
}

void TBK_HistoryFrm::ActReturnExecute() {
    if (!CheckPower(m_dm, kReturn) || !cdsDetail->isActive() || cdsDetail->isEmpty())
        return;
    // This test looks at the row under the cursor, while the loop below works on ticked rows. With
    // the cursor on a settled row nothing is unlocked, even if unanswered rows are ticked.
    if (cell(cdsDetail->currentRow(), "Succeed").toString().trimmed() != QStringLiteral("0")) {
        ShowHint(m_msg, QStringLiteral("只有未导入记录才能转为失败，并解锁水费记录！"));
        return;
    }
    if (m_msg.ask(kHintCaption(), QStringLiteral("  确定要解锁水费记录，并将出盘状态转为失败吗？  "), MsgButtons::OkCancel) !=
        MsgAnswer::Ok)
        return;
    int done = 0;
    {
        // The inner block ends the wait window before the list is reread and the result is
        // reported.
        PleaseWait wait(this, QStringLiteral(" 正在处理数据, 请稍等..."));
        for (int r : tickedRows(QStringLiteral("0"))) {
            const QString cust = cell(r, "CustID").toString();
            // A row the server does not cancel is neither logged nor counted, and the loop goes
            // on. Three ticked rows with one refusal end in a message naming two.
            if (!m_dm.CancelBanked(cust, cell(r, "OutDate").toDateTime().date().toString(Qt::ISODate)))
                continue;
            AddLog(m_dm, QString::number(kReturn),
                   QStringLiteral("解锁水费记录，并将出盘状态转为失败,用户编号:[%1]应扣金额：[%2]")
                       .arg(cust.trimmed(), TMainDM::toDecimal(cell(r, "SumTotail")).toString(2)));
            ++done;
        }
    }
    // The reread comes after the loop because the row numbers from tickedRows refer to the list as
    // it was loaded.
    query();
    if (done > 0)
        ShowHint(m_msg, QStringLiteral(" 已将：%1笔“未导入”记录转为“失败”状态，并解锁水费记录！").arg(done));
}

void TBK_HistoryFrm::ActClearAllExecute() {
    if (!CheckPower(m_dm, kClear) || !cdsDetail->isActive())
        return;
    // The rows are collected before the question, so the number the operator confirms is the
    // number of rows worked through.
    const QList<int> rows = tickedRows(QStringLiteral("2"));
    if (rows.isEmpty())
        return;
    // Deleting is final: asked first.
    if (m_msg.ask(kHintCaption(), QStringLiteral("确定要清除选中的%1笔失败扣款记录吗？").arg(rows.size()),
                  MsgButtons::OkCancel) != MsgAnswer::Ok)
        return;
    workThrough(QStringLiteral(" 正在清除失败扣款记录......"), int(rows.size()), [&](int i, PleaseWait& wait) {
        const int r = rows[i];
        const QString cust = cell(r, "CustID").toString().trimmed();
        showProgress(wait, QStringLiteral("正在清除失败扣款记录:[%1]").arg(cust), i, int(rows.size()));
        // Leaving here ends the work on this row alone and skips its log entry, so the log names
        // just the deletions that succeeded.
        if (!m_dm.DeleteBankHistory(cell(r, "RecNo").toLongLong()))
            return;
        AddLog(m_dm, QString::number(kClear),
               QStringLiteral("清除失败扣款历史记录,用户编号:[%1]应扣金额：[%2]")
                   .arg(cust, TMainDM::toDecimal(cell(r, "SumTotail")).toString(2)));
    });
    query();
}

void TBK_HistoryFrm::ActPrintBillExecute() {
    if (!CheckPower(m_dm, kPrint) || !cdsDetail->isActive())
        return;
    // Settled debits only: a failed row's charge id names a deposit.
    QList<PrintInvCharge> charges;
    // No status is passed to tickedRows; the rows are filtered here by charge number and status.
    // Ticked rows with the statuses 1, 2 and 1 and a charge number each give two entries for the
    // print dialog.
    for (int r : tickedRows(QString())) {
        const QString charge = cell(r, "ChargeID").toString().trimmed();
        if (charge.isEmpty() || cell(r, "Succeed").toString().trimmed() != QStringLiteral("1"))
            continue;
        PrintInvCharge c;
        c.chargeId = charge;
        c.custName = cell(r, "CustName").toString().remove(u' ');
        c.isVAT = TMainDM::toBool(cell(r, "IsVAT"));
        c.iRecNo = cell(r, "RecNo").toInt();
        charges << c;
    }
    // The list can be empty although rows are ticked, when none of them is settled with a charge
    // number.
    if (charges.isEmpty()) {
        ShowHint(m_msg, QStringLiteral("请查询历史记录，并选择要打印的记录！"));
        return;
    }
    OpenPrintInvDlg(m_dm, m_msg, this, charges);
}

} // namespace aq
