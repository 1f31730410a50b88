// The batch-charge wizard headless against the in-process server on both
// backends: the criteria refusals, the rows of the ticked books, one posting
// per customer with its rows and sum, Back and Next after a run charging
// nothing (the server's refusal shown), the advance deduction with a covering
// and a short balance, and the grouping rule on its own. Every run ends with
// the money invariants.

#include "../ServerTestDb.h"
#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/counter/TM_TransactDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/money/Exact.h"
#include "tests/support/MoneyFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace aq;

namespace {

// The expected messages, captions and column texts are Chinese, so literals are decoded as UTF-8
// here instead of going through Latin-1.
QString u(const char* s) { return QString::fromUtf8(s); }

// Each test gets its own database, session and scripted message box. Tests store customers and
// rows first, then change parameters and vars, and open the wizard last, because FormCreate runs
// inside wizard().
class TransactDlg : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, but GoogleTest still calls TearDown, which
    // is why TearDown asks db.skipped again.
    void SetUp() override {
        if (db.skipped)
            GTEST_SKIP() << "no PostgreSQL";
        // The check month is made the current calendar month, from its first to its last day: run
        // on 15 February 2023 it gives 1 to 28 February, as adding a month and taking a day off
        // finds the length of the month.
        const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        db.query(u("UPDATE SY_MonthCheck SET BeginDate = :b, EndDate = :e"),
                 {{u("b"), first.startOfDay()}, {u("e"), first.addMonths(1).addDays(-1).startOfDay()}});
        // The payment kinds are replaced whole, so that the codes the tests pick by hand (001,
        // 003, 005, 006) exist with Isused set, whatever the database held before.
        db.query(u("DELETE FROM TM_Toll"));
        for (const auto& [code, name] : {std::pair{"001", "柜台收费"}, std::pair{"003", "银行代扣"},
                                         std::pair{"005", "预存扣款"}, std::pair{"006", "托收"}})
            db.query(u("INSERT INTO TM_Toll (TollCode, TollKinds, Isused) VALUES (:c, :n, 1)"),
                     {{u("c"), u(code)}, {u("n"), u(name)}});
        // These values have to stand before the data module is built from vars and the
        // administrator's session is started. AppPath lies in the temporary directory, away from a
        // real installation's settings.
        vars.AppPath = dir.path() + u'/';
        vars.CurUserCode = u("admin");
        vars.CurCompCode = u("01");
        vars.LoginDate = QDate::currentDate();
        dm = std::make_unique<TMainDM>(vars, msg, db.factory());
        // A failed assertion in SetUp stops the test body from running, so no test works on
        // without a session.
        ASSERT_EQ(test::startAdminSession(*dm, vars), u("0"));
    }
    // Checked after each test body, also one that stopped early at a failed assertion.
    void TearDown() override {
        if (!db.skipped)
            EXPECT_MONEY_INVARIANTS(db.testDb());
    }

    // The customer is put into book 01-01, the one tickBook is asked for in the tests. The advance
    // is given as text and may be negative, which stands for a debt.
    void customer(const char* cust, const char* advance = "0") {
        test::addCustomer(db.testDb(), u(cust), u("01"), advance);
        db.query(u("UPDATE CM_Files SET AreaBook = '01-01' WHERE CustID = :c"), {{u("c"), u(cust)}});
    }
    // Stores one unpaid row and answers its RecNo, which the tests expect later in a charge's
    // RecNoLists. The month is year * 100 + month, so one month back from January 2025 gives
    // 202412, where plain subtraction on the number would not.
    int row(const char* cust, const char* amount, int monthsBack) {
        const QDate d = QDate::currentDate().addMonths(-monthsBack);
        const int r = test::addWaterRow(db.testDb(), u(cust), u("01"), amount, d.year() * 100 + d.month());
        db.query(u("UPDATE RE_DATA SET AreaBook = '01-01', FullName = :c, ThisDate = :d WHERE RecNo = :r"),
                 {{u("c"), u(cust)}, {u("d"), QDateTime(d, QTime(9, 0))}, {u("r"), r}});
        return r;
    }
    // The pause hook is replaced before FormCreate: it notes the seconds asked for and returns at
    // once, so a test sees the waits without sitting through them.
    std::unique_ptr<TTM_TransactDlgFrm> wizard() {
        auto w = std::make_unique<TTM_TransactDlgFrm>(*dm, msg);
        w->pause = [this](int s) { pauses << s; };
        w->FormCreate();
        return w;
    }
    // The kind is found by its code, held as item data, and not by its caption. A code missing
    // from the list gives index -1, which leaves the box without a choice.
    static void pickToll(TTM_TransactDlgFrm& w, const char* code) {
        w.cbToll->setCurrentIndex(w.cbToll->findData(u(code)));
    }
    // Codes are trimmed before they are compared, as a fixed-width column comes back padded with
    // blanks. A book that is not listed ticks nothing, and the next step of the wizard then shows
    // it.
    static void tickBook(TTM_TransactDlgFrm& w, const char* book) {
        const int sel = w.cdsBooks->fieldIndex(u("Selected"));
        const int b = w.cdsBooks->fieldIndex(u("AreaBook"));
        for (int r = 0; r < w.cdsBooks->recordCount(); ++r)
            if (w.cdsBooks->valueAt(r, b).toString().trimmed() == u(book))
                w.cdsBooks->setValueAt(r, sel, true);
    }
    // Writes the ticks straight into the dataset, past the grid menu and the check box. Rows
    // already ticked stay ticked.
    static void tickRows(TTM_TransactDlgFrm& w) {
        const int sel = w.cdsDetail->fieldIndex(u("Selected"));
        for (int r = 0; r < w.cdsDetail->recordCount(); ++r)
            w.cdsDetail->setValueAt(r, sel, true);
    }
    // From the rows page through the bills page (cash) to the run's end.
    static void runTicked(TTM_TransactDlgFrm& w, ScriptedMessageSeam& msg) {
        // An ASSERT here returns from this helper alone, so callers that go on to read results ask
        // HasFatalFailure() afterwards. The messages are cleared just before the run, so what msg
        // holds on return comes from the run itself.
        w.actNextStep->trigger();
        ASSERT_EQ(w.step(), 2);
        w.cbPayKind->setCurrentIndex(0);
        msg.clear();
        w.actNextStep->trigger();
        ASSERT_EQ(w.step(), 3) << msg.texts().join(u'|').toStdString();
    }
    // Puts the posted charges into one comparable line: fields joined by a slash, charges by a
    // blank, in RecNo order. Amounts pass through Exact, which drops trailing zeros, so 60.60
    // reads 60.6 on both backends.
    QString charges() {
        QStringList out;
        for (const QVariantList& r : db.query(u("SELECT CustID, RecNoLists, DealTotail, PaiedTotail, CashTotail, "
                                                 "TollType FROM TM_Details ORDER BY RecNo")))
            out << QStringList{r[0].toString().trimmed(), r[1].toString(), Exact::fromText(r[2].toString()).toString(),
                               Exact::fromText(r[3].toString()).toString(),
                               Exact::fromText(r[4].toString()).toString(), r[5].toString().trimmed()}
                       .join(u'/');
        return out.join(u' ');
    }

    QTemporaryDir dir;
    test::ServerTestDb db;
    CommonVar vars;
    ScriptedMessageSeam msg;
    // Declared after db, vars and msg, from which it is built: members are destroyed in reverse
    // order, so the data module goes before them.
    std::unique_ptr<TMainDM> dm;
    // The seconds of each wait the wizard asked for, in order, filled by the hook set in wizard().
    QList<int> pauses;
};

} // namespace

TEST(BatchQueue, ConsecutiveRowsOfOneCustomerPostTogether) {
    const auto d = [](const char* s) { return Decimal::fromString(u(s)); };
    // The second row's customer is "A " with a trailing blank. It must still join the first and
    // third, or A would be split into several charges.
    const QList<batch::TickedRow> rows{{u("A"), u("101"), d("10.10")}, {u("A "), u("102"), d("20.20")},
                                       {u("A"), u("103"), d("30.30")}, {u("B"), u("104"), d("40")},
                                       {u("B"), u("105"), d("5.55")}};
    const auto q = batch::buildQueue(rows, u("001"), 1);
    ASSERT_EQ(q.size(), 2);
    // A's rows give 10.10 + 20.20 + 30.30 = 60.60 and B's 40 + 5.55 = 45.55; the row numbers keep
    // the order of the rows and are joined by semicolons.
    EXPECT_EQ(q[0].recNoList, u("101;102;103"));
    EXPECT_EQ(q[0].paid, d("60.60"));
    EXPECT_EQ(q[1].recNoList, u("104;105"));
    EXPECT_EQ(q[1].paid, d("45.55"));
    EXPECT_EQ(q[1].payKind, 1);
    // With kind 005 the money comes out of the customer's advance, so the paid amount is zero in
    // each entry although the rows carry their sums.
    for (const auto& e : batch::buildQueue(rows, u("005"), 0))
        EXPECT_TRUE(e.paid.isZero());
    // The arguments are payment kind, bank code and consignment number. The answer is the refusal
    // text, and an empty string means the criteria are accepted, as for 006 with the digits 1234.
    EXPECT_EQ(batch::checkCriteria(u(""), u(""), u("")), u("请选择缴费类型!"));
    EXPECT_EQ(batch::checkCriteria(u("003"), u(""), u("")), u("请选择银行代码!"));
    EXPECT_EQ(batch::checkCriteria(u("006"), u(""), u("")), u("请输入托收单号!"));
    EXPECT_EQ(batch::checkCriteria(u("006"), u(""), u("12a4")), u("请输入托收单号,请输入纯数字!"));
    EXPECT_EQ(batch::checkCriteria(u("006"), u(""), u("1234")), QString());
}

TEST_F(TransactDlg, RunPostsOneChargePerCustomerAndNeverTwice) {
    customer("A");
    customer("B");
    // The RecNos are kept because the expected charges below name them: three rows of A, then two
    // of B, one of them of the current month.
    const int r1 = row("A", "10.10", 3), r2 = row("A", "20.20", 2), r3 = row("A", "30.30", 1);
    const int r4 = row("B", "40", 1), r5 = row("B", "5.55", 0);
    // The counter's late-fee switch on and the recalculation remembered: the
    // listed customers' late fees are computed again (none here) before the rows.
    db.query(u("UPDATE SY_Params SET TM_LFfont = 1"));
    // The switch was changed directly in the database, so the dataset is closed lest the wizard
    // work with parameters read before the change.
    dm->SY_Params->close();
    vars.ReCalcLateFee = true;
    auto w = wizard();
    // The criteria page's refusals.
    w->actNextStep->trigger();
    // The messages are not cleared between the refusals, so the index tells which one is meant: 0
    // to 3 in the order of the attempts. value() gives an empty string for a missing entry, so a
    // refusal that did not come fails the comparison instead of crashing.
    EXPECT_EQ(msg.texts().value(0), u("请选择缴费类型!"));
    pickToll(*w, "003");
    w->actNextStep->trigger();
    EXPECT_EQ(msg.texts().value(1), u("请选择银行代码!"));
    pickToll(*w, "006");
    w->edConsign->setText(u("12a"));
    w->actNextStep->trigger();
    EXPECT_EQ(msg.texts().value(2), u("请输入托收单号,请输入纯数字!"));
    // The text 12a is still in the consignment box. Kind 001 does not ask for it, so the next
    // refusal is about the books.
    pickToll(*w, "001");
    EXPECT_TRUE(w->cbLateFee->isChecked());
    EXPECT_TRUE(w->cbReCalc->isEnabled());
    EXPECT_TRUE(w->cbReCalc->isChecked());
    w->actNextStep->trigger();
    EXPECT_EQ(msg.texts().value(3), u("   没有选择抄表册范围,请选择抄表册 "));
    tickBook(*w, "01-01");
    // After four refusals the wizard must still stand on the criteria page.
    EXPECT_EQ(w->step(), 0);
    w->actNextStep->trigger();
    ASSERT_EQ(w->step(), 1) << msg.texts().join(u'|').toStdString();
    ASSERT_EQ(w->cdsDetail->recordCount(), 5);
    // Still the four refusals from before: the successful move, with the late fees computed again,
    // has added no message.
    EXPECT_EQ(msg.texts().size(), 4) << msg.texts().join(u'|').toStdString();
    // The grid menu: 打印 without a tick is refused; 全选 then 反选 leaves none.
    const auto menu = [&](const char* caption) {
        // The actions are found by caption. A caption that is not in the menu triggers nothing,
        // and the checks after the call would show it.
        for (QAction* a : w->gridMenu->actions())
            if (a->text() == u(caption))
                a->trigger();
    };
    menu("打印");
    EXPECT_EQ(msg.texts().last(), u("没有选择任何记录，请选择要打印的记录!"));
    menu("全选");
    // 全选 ticks all five rows and 反选 turns each tick round, so none is left. The rows page still
    // lets Next through; the empty choice is refused on the bills page, when the run is asked for.
    menu("反选");
    w->actNextStep->trigger(); // Step1 -> Step2
    w->actNextStep->trigger();
    EXPECT_EQ(msg.texts().last(), u("数据集为空，请选择要批量收费的记录。"));
    w->actPriorStep->trigger();
    ASSERT_EQ(w->step(), 1);
    menu("全选");
    tickRows(*w);
    runTicked(*w, msg);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(w->actNextStep->text(), u("完成"));
    // Five rows become two charges. The three amounts are the due, the paid and the cash sum,
    // equal here because neither customer has an advance to use.
    EXPECT_EQ(charges(), u("A/%1;%2;%3/60.6/60.6/60.6/001 B/%4;%5/45.55/45.55/45.55/001")
                             .arg(r1)
                             .arg(r2)
                             .arg(r3)
                             .arg(r4)
                             .arg(r5));
    EXPECT_EQ(w->postedCharges().size(), 2);
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
    // Back and Next: the same ticks are refused by the server, shown, nothing charged.
    w->actPriorStep->trigger();
    ASSERT_EQ(w->step(), 2);
    w->actNextStep->trigger();
    // One refusal for each customer, in a run that goes through both and does not stop at the
    // first.
    EXPECT_EQ(msg.texts(), QStringList({u("部分欠费已被收取,请重新查询"), u("部分欠费已被收取,请重新查询")}));
    EXPECT_EQ(db.query(u("SELECT COUNT(*) FROM TM_Details")).value(0).value(0).toInt(), 2);
    // The list describes the latest run alone; the two charges posted before are still in the
    // database but no longer in it.
    EXPECT_TRUE(w->postedCharges().isEmpty());
}

TEST_F(TransactDlg, AdvanceDeductionPostsZeroAndSkipsAShortBalance) {
    customer("C", "100");
    customer("D", "10");
    // C owes 30 + 45.50 = 75.50 against an advance of 100, and D owes 25 against 10, so one
    // customer can be deducted and the other cannot.
    row("C", "30", 1);
    row("C", "45.50", 0);
    row("D", "25", 0);
    auto w = wizard();
    // Fixing the kind both selects it and locks the box, so the operator cannot leave the
    // deduction for another kind.
    w->fixTollType(u("005"));
    EXPECT_FALSE(w->cbToll->isEnabled());
    EXPECT_EQ(w->cbToll->currentData().toString(), u("005"));
    tickBook(*w, "01-01");
    w->actNextStep->trigger();
    ASSERT_EQ(w->step(), 1) << msg.texts().join(u'|').toStdString();
    ASSERT_EQ(w->cdsDetail->recordCount(), 3);
    tickRows(*w);
    w->actNextStep->trigger();
    w->cbPayKind->setCurrentIndex(0);
    w->actNextStep->trigger();
    // D's refusal does not hold up the wizard: it reaches the last page with C's charge posted.
    ASSERT_EQ(w->step(), 3);
    ASSERT_EQ(msg.texts().size(), 1);
    EXPECT_TRUE(msg.texts()[0].startsWith(u("预付款余额[10.00]加实收金额[0.00]不足应收金额[25.00]"))) << msg.texts()[0].toStdString();
    // The charge records 75.5 due with nothing paid and no cash. Its rows are read back from the
    // first two detail rows, which belong to C; D has no charge at all.
    EXPECT_EQ(charges(), u("C/%1/75.5/0/0/005").arg(w->cdsDetail->valueAt(0, w->cdsDetail->fieldIndex(u("RecNo"))).toString() +
                                                     u';' +
                                                     w->cdsDetail->valueAt(1, w->cdsDetail->fieldIndex(u("RecNo"))).toString()));
    // 100 - 75.50 leaves 24.50.
    EXPECT_EQ(Exact::fromText(db.query(u("SELECT Advance FROM CM_Files WHERE CustID = 'C'")).value(0).value(0).toString())
                  .toString(),
              u("24.5"));
}

// The customer's advance pays its part as at the counter (the company's
// Adv_Oddment 1: the rest rounded up to the jiao; a debt added), and the
// rows' 全选 ticks or clears every row at once.
TEST_F(TransactDlg, TheAdvancePaysItsPartAsAtTheCounterAndAllRowsTickAtOnce) {
    db.query(u("UPDATE SY_Params SET Adv_Oddment = 1, TM_MinusAdv = 0"));
    dm->SY_Params->close();
    // Three starting points: an advance that covers part of the due, none at all, and a debt of
    // 0.50.
    customer("E", "50");
    customer("F");
    customer("G", "-0.5");
    const int e1 = row("E", "30", 1), e2 = row("E", "40.35", 0);
    const int f1 = row("F", "12.30", 0);
    const int g1 = row("G", "10", 0);
    auto w = wizard();
    pickToll(*w, "001");
    tickBook(*w, "01-01");
    w->actNextStep->trigger();
    ASSERT_EQ(w->step(), 1) << msg.texts().join(u'|').toStdString();
    ASSERT_EQ(w->cdsDetail->recordCount(), 4);
    const auto ticked = [&] {
        int n = 0;
        for (int r = 0; r < w->cdsDetail->recordCount(); ++r)
            n += w->cdsDetail->valueAt(r, w->cdsDetail->fieldIndex(u("Selected"))).toBool() ? 1 : 0;
        return n;
    };
    // The rows start unticked. The first click ticks all four, the second clears them, and the
    // third ticks them again for the run that follows.
    EXPECT_FALSE(w->cbAllRows->isChecked());
    w->cbAllRows->click();
    EXPECT_EQ(ticked(), 4);
    w->cbAllRows->click();
    EXPECT_EQ(ticked(), 0);
    w->cbAllRows->click();
    runTicked(*w, msg);
    if (HasFatalFailure())
        return;
    // E owes 30 + 40.35 = 70.35; the advance of 50 leaves 20.35, which is rounded up to 20.4. F
    // pays 12.30, already a whole jiao. G pays the 10 due and the debt of 0.50, so 10.5.
    EXPECT_EQ(charges(), u("E/%1;%2/70.35/20.4/20.4/001 F/%3/12.3/12.3/12.3/001 G/%4/10/10.5/10.5/001")
                             .arg(e1)
                             .arg(e2)
                             .arg(f1)
                             .arg(g1));
    const auto advance = [&](const char* cust) {
        return Exact::fromText(db.query(u("SELECT Advance FROM CM_Files WHERE CustID = :c"), {{u("c"), u(cust)}})
                                   .value(0)
                                   .value(0)
                                   .toString())
            .toString();
    };
    // Rounding 20.35 up to 20.40 took 0.05 too much from E, and that stays as the new advance. G's
    // debt is paid off, so the balance is 0.
    EXPECT_EQ(advance("E"), u("0.05"));
    EXPECT_EQ(advance("G"), u("0"));
}

// Bills: the water bills take the operator's bill type (receipts here), the
// run is refused while the receipts left do not cover the customers, and
// each charge's bills are printed, every N-th customer after the pause.
TEST_F(TransactDlg, BillsFollowTheBillTypeAndTheCountsLeft) {
    customer("A");
    customer("B");
    row("A", "10", 1);
    row("A", "20", 0);
    row("B", "30", 0);
    db.query(u("UPDATE SY_Params SET TM_InvMng = 1, TM_InvWR = 1, TM_WCount = 2"));
    dm->SY_Params->close();
    vars.InvBillType = 1;
    // The range holds the single number 5001 while two customers are to be charged, which brings
    // about the refusal below.
    vars.WRBillBegin = 5001;
    vars.WRBillEnd = 5001;
    vars.WRBillCurr = 5001;
    vars.InvPrintWR = true;
    vars.InvPrintCount = 1;
    vars.InvPrintTimeOut = 2;
    AppSettings(vars).SaveInvNoSet();
    QStringList printed;
    // Stands in for the printer: it notes the charge and answers true, as for a bill that was
    // printed.
    dm->billPrinter = [&](const QString& charge, const QString&) {
        printed << charge;
        return true;
    };
    auto w = wizard();
    pickToll(*w, "001");
    tickBook(*w, "01-01");
    w->actNextStep->trigger();
    ASSERT_EQ(w->step(), 1) << msg.texts().join(u'|').toStdString();
    tickRows(*w);
    w->actNextStep->trigger();
    ASSERT_EQ(w->step(), 2);
    EXPECT_EQ(w->lblWater->text(), u("水费收据"));
    EXPECT_TRUE(w->chkWR->isChecked());
    msg.clear();
    w->actNextStep->trigger();
    EXPECT_EQ(msg.texts(), QStringList{u("水费收据剩余票数[1]不足本次收费的2笔,请先设置票号!")});
    // The count is checked before anything is posted, so not even the one customer whose receipt
    // is there has been charged.
    EXPECT_EQ(db.query(u("SELECT COUNT(*) FROM TM_Details")).value(0).value(0).toInt(), 0);
    // The range grows while the wizard stays open on the bills page; 5001 to 5100 makes 100
    // receipts, and the next attempt goes by the new figures without reopening.
    vars.WRBillEnd = 5100;
    vars.WRBillLeft = 100;
    msg.clear();
    w->actNextStep->trigger();
    ASSERT_EQ(w->step(), 3) << msg.texts().join(u'|').toStdString();
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(printed, w->postedCharges());
    // With InvPrintCount 1 both customers count as an N-th one, so there are two waits of
    // InvPrintTimeOut seconds.
    EXPECT_EQ(pauses, QList<int>({2, 2}));
    // One receipt per customer (mode 2), of the customer's whole due.
    const auto bills = db.query(u("SELECT t.CustID, b.BillType, b.SumTotail FROM TM_BillDetail b JOIN TM_Details t "
                                  "ON t.ChargeID = b.ChargeID ORDER BY t.CustID"));
    ASSERT_EQ(bills.size(), 2);
    // BillType 1 matches the operator's InvBillType. Both sums are 30: A's 10 + 20 on a single
    // receipt, and B's one row.
    EXPECT_EQ(bills[0][1].toInt(), 1);
    EXPECT_EQ(Exact::fromText(bills[0][2].toString()).toString(), u("30"));
    EXPECT_EQ(Exact::fromText(bills[1][2].toString()).toString(), u("30"));
}

// A water number typed on the bills page is checked in the range of the
// operator's bill type, with that type's texts: invoices, receipts (收据)
// and VAT invoices; an accepted number becomes that range's current number.
TEST_F(TransactDlg, ATypedWaterNumberIsCheckedInTheBillTypesOwnRange) {
    db.query(u("UPDATE SY_Params SET TM_InvMng = 1, TM_InvWR = 1"));
    dm->SY_Params->close();
    // The VAT range comes from this table and not from vars: 8001 to 8100 with 8010 as the current
    // number, which leaves 8010 to 8100, that is 91.
    db.query(u("INSERT INTO TM_VATNO (CompCode, bZZInvNo, eZZInvNo, cZZInvNo, iZZCount) VALUES ('01', 8001, 8100, "
               "8010, 91)"));
    // An empty refusal means the number is accepted. The member pointer names the current number
    // that the case is about, so one loop can serve the three ranges.
    struct Case {
        int billType;
        int typed;
        const char* refusal;
        int CommonVar::* current;
    };
    // For a range such as 1001 to 1100, a number past the end (1101) and one before the beginning
    // (999) are refused with different texts, and 1050 is accepted.
    const Case cases[] = {
        {0, 1101, "当前水费发票号码不正确,请输入有效的号码!", &CommonVar::WRInvCurr},
        {0, 999, "当前水费发票号码不正确,请输入起止号码中间的号码!", &CommonVar::WRInvCurr},
        {0, 1050, "", &CommonVar::WRInvCurr},
        {1, 5101, "当前水费收据号码不正确,请输入有效的号码!", &CommonVar::WRBillCurr},
        {1, 4999, "当前水费收据号码不正确,请输入起止号码中间的号码!", &CommonVar::WRBillCurr},
        {1, 5050, "", &CommonVar::WRBillCurr},
        {2, 8101, "当前增值税号码不正确,请输入有效的号码!", &CommonVar::ZZInvCurr},
        {2, 8050, "", &CommonVar::ZZInvCurr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.billType) + "/" + std::to_string(c.typed));
        vars.InvBillType = c.billType;
        // All ranges are set again for each case, since an accepted number has moved the current
        // one in the case before.
        vars.WRInvBegin = 1001, vars.WRInvEnd = 1100, vars.WRInvCurr = 1001, vars.WRInvLeft = 100;
        vars.WRBillBegin = 5001, vars.WRBillEnd = 5100, vars.WRBillCurr = 5001, vars.WRBillLeft = 100;
        vars.InvPrintWR = true;
        AppSettings(vars).SaveInvNoSet();
        auto w = wizard();
        ASSERT_TRUE(w->edWRCurr->isEnabled());
        // Read after the wizard is open, so that whatever opening does to the number is not taken
        // for an effect of SetInvNo.
        const int before = vars.*c.current;
        w->edWRCurr->setText(QString::number(c.typed));
        msg.clear();
        // SetInvNo answers true exactly for the cases without a refusal. The QByteArray compares
        // the text, where the bare pointer would never be null.
        EXPECT_EQ(w->SetInvNo(), QByteArray(c.refusal).isEmpty());
        EXPECT_EQ(msg.texts(), QByteArray(c.refusal).isEmpty() ? QStringList() : QStringList{u(c.refusal)});
        // (An accepted VAT number is the workstation's only: the company's
        // range is read again from the database when the page refreshes.)
        if (c.billType != 2 || !QByteArray(c.refusal).isEmpty()) {
            EXPECT_EQ(vars.*c.current, QByteArray(c.refusal).isEmpty() ? c.typed : before);
        }
    }
}

// The customers go to the server a page a call. A customer whose bill rows
// the database refuses after its posting went through is rolled back whole
// (no charge, its rows unpaid, no bills) and logged as a failure, its refusal
// shown; the others of its page and of the next are posted with their bills
// and their log lines naming their charges. Printing now, a page is the N
// customers between two pauses: the 4th customer waits, the refused 2nd
// does not, and only charges made are printed.
TEST_F(TransactDlg, ACustomerRefusedInAPageGoesWholeAndLoggedTheOthersPostWithTheirBills) {
    for (const char* c : {"A", "B", "C", "D"}) {
        customer(c);
        row(c, "10", 0);
    }
    if (db.testDb().isPostgres()) {
        // Unprepared: PostgreSQL prepares no definition.
        QSqlQuery q(db.testDb().db());
        // An exception fails the whole PostgreSQL transaction up to the last savepoint. The other
        // customers of the page therefore survive only if the server keeps each one's posting
        // apart.
        ASSERT_TRUE(q.exec(u("CREATE FUNCTION aq_no_bill_for_b() RETURNS trigger AS $$ BEGIN IF NEW.CustID = 'B' THEN "
                             "RAISE EXCEPTION 'no bills for B'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql")));
        ASSERT_TRUE(q.exec(u("CREATE TRIGGER aq_no_bill_for_b BEFORE INSERT ON TM_BillDetail FOR EACH ROW EXECUTE "
                             "FUNCTION aq_no_bill_for_b()")));
    } else {
        // In SQLite, ABORT takes back the refused INSERT and leaves the transaction open, so B's
        // charge disappears only if the server itself rolls it back.
        db.query(u("CREATE TRIGGER aq_no_bill_for_b BEFORE INSERT ON TM_BillDetail WHEN NEW.CustID = 'B' "
                   "BEGIN SELECT RAISE(ABORT, 'no bills for B'); END"));
    }
    db.query(u("UPDATE SY_Params SET TM_InvMng = 1, TM_InvWR = 1, TM_WCount = 2"));
    dm->SY_Params->close();
    vars.InvBillType = 0;
    vars.WRInvBegin = 1001, vars.WRInvEnd = 1100, vars.WRInvCurr = 1001, vars.WRInvLeft = 100;
    vars.InvPrintWR = true;
    vars.InvPrintCount = 2;
    vars.InvPrintTimeOut = 1;
    AppSettings(vars).SaveInvNoSet();
    QStringList printed;
    dm->billPrinter = [&](const QString& charge, const QString&) {
        printed << charge;
        return true;
    };
    auto w = wizard();
    pickToll(*w, "001");
    tickBook(*w, "01-01");
    w->actNextStep->trigger();
    ASSERT_EQ(w->step(), 1) << msg.texts().join(u'|').toStdString();
    tickRows(*w);
    runTicked(*w, msg);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(msg.texts().size(), 1) << "B's refusal, shown: " << msg.texts().join(u'|').toStdString();
    const auto scalar = [&](const char* sql) { return db.query(u(sql)).value(0).value(0); };
    EXPECT_EQ(db.query(u("SELECT CustID FROM TM_Details ORDER BY CustID")),
              (QList<QVariantList>{{u("A")}, {u("C")}, {u("D")}}));
    // B's posting had gone through before the bill was refused, so the row would read as charged
    // if just the bill had been undone.
    EXPECT_EQ(scalar("SELECT Charged FROM RE_DATA WHERE CustID = 'B'").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TM_BillDetail WHERE CustID = 'B'").toInt(), 0);
    EXPECT_EQ(db.query(u("SELECT t.CustID FROM TM_BillDetail b JOIN TM_Details t ON t.ChargeID = b.ChargeID "
                         "ORDER BY t.CustID")),
              (QList<QVariantList>{{u("A")}, {u("C")}, {u("D")}}));
    // The log is read in slLogID order, the order in which the customers were handled. The leading
    // slType is 0 for a charge made and 1 for a failure.
    QStringList logs;
    for (const QVariantList& r : db.query(u("SELECT l.slType, l.slDesc FROM SY_Logs l WHERE l.slFunCode = 5003004 "
                                            "ORDER BY l.slLogID")))
        logs << r[0].toString() + u' ' + r[1].toString();
    // Charge numbers are known only after the run, so they are looked up by customer for the
    // expected log lines.
    const auto chargeOf = [&](const char* cust) {
        return db.query(u("SELECT ChargeID FROM TM_Details WHERE CustID = :c"), {{u("c"), u(cust)}})
            .value(0)
            .value(0)
            .toString()
            .trimmed();
    };
    // B's failure stands in its place between A and C and names no charge number, as no charge of
    // B remains.
    EXPECT_EQ(logs, QStringList({u("0 批量收费,流水号:[%1],用户编号:[A],实收金额:[10.00]").arg(chargeOf("A")),
                                 u("1 批量收费失败,用户编号:[B],实收金额:[10.00]"),
                                 u("0 批量收费,流水号:[%1],用户编号:[C],实收金额:[10.00]").arg(chargeOf("C")),
                                 u("0 批量收费,流水号:[%1],用户编号:[D],实收金额:[10.00]").arg(chargeOf("D"))}));
    EXPECT_EQ(w->postedCharges(), QStringList({chargeOf("A"), chargeOf("C"), chargeOf("D")}));
    EXPECT_EQ(printed, w->postedCharges());
    // With InvPrintCount 2 the 2nd and the 4th customer would wait. B, the 2nd, was refused and
    // has nothing to print, so D's wait of one second is the only one.
    EXPECT_EQ(pauses, QList<int>({1}));
}
