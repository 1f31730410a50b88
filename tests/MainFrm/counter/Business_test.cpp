// The counter cashier's window against the in-process server on both
// backends: the proposal table, the lookup's checks in their order (each
// refusal leaving the queue as it was), a queue of three customers posted
// with their bills printed, the sanitation fold as the server folds it, a
// refusal found before anything is posted, two counters on one customer,
// and the customer display's bytes on a pseudo-terminal.

#include "CounterFixture.h"
#include "MainFrm/CustomerDisplay.h"
#include "MainFrm/counter/CounterQueue.h"
#include "MainFrm/MainFrm.h"
#include "MainFrm/counter/CounterWindows.h"
#include "MainFrm/counter/TM_BusinessDlgFrm.h"
#include "MainFrm/counter/CounterDetailFrms.h"
#include "../WindowTestSupport.h"
#include "MainFrm/pickers/CustQueryDlgFrm.h"
#include "platform/appserver/core/Password.h"
#include "platform/common/AppPaths.h"
#include "platform/grid/DBGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QAction>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableWidget>
#include <QTest>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace aq;
using namespace aq::test;

namespace {

// Builds amounts from text so that values such as 12.05 stay exact; going through a double would
// blur the comparisons.
Decimal d(const char* s) { return Decimal::fromString(QString::fromLatin1(s)); }

// Works on the two calculation functions alone, with no window or server. Amounts are compared as
// text with two decimals, so a wrong scale shows as well.
TEST(CounterAmounts, ProposalTableAndTypedAmountRefusal) {
    struct Case {
        const char *due, *balance;
        int mode;
        const char* minusAdv;
        const char *paid, *adv;
    };
    // Columns: due, balance, mode, threshold, then the expected payment and what it leaves over.
    // Mode 2 rounds the payment up to a whole unit, modes 1 and 0 do not. A positive balance is
    // used only when it is large enough: 12.5 against a threshold of 10 is, 5 is not.
    const Case cases[] = {
        {"12.30", "0", 2, "10", "13.00", "0.70"},
        {"12.30", "0", 1, "10", "12.30", "0.00"},
        // Departure from the described 12.00 (then refused by the posting):
        // the window never proposes less than due - balance.
        {"12.05", "0", 2, "10", "13.00", "0.95"},
        {"30", "100", 2, "10", "0.00", "0.00"},  // balance used and covering the due
        {"30", "5", 2, "10", "30.00", "0.00"},   // balance below the threshold: not used
        {"30", "12.5", 2, "10", "18.00", "0.50"}, // balance used: 17.50 rounded up
        {"12.34", "0", 0, "10", "12.34", "0.00"}, // mode 0: the due
        // A debt below the threshold still counts: the posting needs
        // balance + paid >= due, so 12.80 with -0.50 is 13.30 rounded up.
        {"12.80", "-0.50", 2, "10", "14.00", "0.70"},
        {"12.80", "-0.50", 1, "10", "13.30", "0.00"},
        {"12.80", "-0.50", 0, "10", "13.30", "0.00"},
    };
    for (const Case& c : cases) {
        // Names the table row in each failure, since all rows share the same two checks.
        SCOPED_TRACE(std::string(c.due) + "/" + c.balance + "/" + std::to_string(c.mode));
        const counter::Proposal p = counter::propose(d(c.due), d(c.balance), {c.mode, d(c.minusAdv)});
        EXPECT_EQ(p.paid.toString(2), QString::fromLatin1(c.paid));
        EXPECT_EQ(p.thisAdv.toString(2), QString::fromLatin1(c.adv));
    }
    // The typed amount is measured against the exact due, while the message names the rounded
    // proposal. 12 is below 12.05 and is refused with 13.00 in the text; 12.05 passes in the next
    // check although it is below 13.00.
    EXPECT_EQ(counter::checkTyped(d("12.05"), Decimal(), d("12"), {2, d("10")}, QStringLiteral("12")),
              QStringLiteral("实收金额:[12],不能小于本次应收金额:[13.00]！"));
    EXPECT_EQ(counter::checkTyped(d("12.05"), Decimal(), d("12.05"), {2, d("10")}, QStringLiteral("12.05")), QString());
    // The balance of 12.5 is above the threshold and lowers the due: 30 - 12.5 = 17.50, and 17
    // falls short of it.
    EXPECT_EQ(counter::checkTyped(d("30"), d("12.5"), d("17"), {1, d("10")}, QStringLiteral("17")),
              QStringLiteral("实收金额:[17],不能小于本次应收金额:[17.50]！"));
}

// A pseudo-terminal standing in for the display's serial port.
struct Pty {
    // Stays -1 when openpty() fails. The slave name is then empty, which the test checks before
    // using it.
    int master = -1;
    QString slave;
    Pty() {
        int s = -1;
        char name[128] = {};
        if (openpty(&master, &s, name, nullptr, nullptr) == 0) {
            slave = QString::fromLatin1(name);
            termios t{};
            tcgetattr(s, &t);
            // Raw mode switches off echo, line buffering and output translation, so the bytes
            // written to the slave reach the master unchanged and can be compared one by one.
            cfmakeraw(&t);
            tcsetattr(s, TCSANOW, &t);
            ::close(s);
        }
    }
    // Closes the master only if it was opened. The slave descriptor was already closed in the
    // constructor, as only its name is needed later.
    ~Pty() {
        if (master >= 0)
            ::close(master);
    }
    // Collects bytes until want is reached or nothing arrives for waitMs. The time limit starts
    // again with every chunk, so it is not a limit for the whole call. On a timeout, the bytes
    // received so far are returned.
    QByteArray read(int want, int waitMs) {
        QByteArray out;
        while (out.size() < want) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, waitMs) <= 0)
                break;
            char buf[256];
            // A chunk is kept whole, so the result can be longer than want. Extra bytes thus make
            // a comparison fail instead of going unnoticed.
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, int(n));
        }
        return out;
    }
};

// Adds the counter window's own settings and helpers to CounterFixture, which supplies the
// session, database, printer and message seam. A test fills the database, opens window(), queues
// customers with enter() and posts with actPostExecute(). Parameters changed in between need
// SY_Params closed.
class Business : public CounterFixture {
protected:
    void SetUp() override {
        CounterFixture::SetUp();
        // GTEST_SKIP in the base only leaves the base's SetUp. Without this return the lines below
        // would run on a fixture that is not ready.
        if (IsSkipped())
            return;
        vars.CustIDLen = 6;
        vars.DBVerType = 0;
        // These are the values the tests count on: payments rounded up to whole units, a balance
        // threshold of 10, and the questions during lookup switched on.
        db.query(QStringLiteral("UPDATE SY_Params SET CompLen = 2, Adv_Oddment = 2, TM_MinusAdv = 10, "
                                "TM_HintOther = 1, TM_HintVAT = 1, TM_HintType = 1"));
        // The dataset may still hold the values from before the UPDATE. Closing it makes the next
        // use read them again; the tests do the same after each change of the parameters.
        dm->SY_Params->close();
        // Start numbers of the counters. The tests rely on the first: three water bills take 1001
        // to 1003 and leave the counter at 1004.
        counters(1001, 3001, 4001);
    }
    std::unique_ptr<TTM_BusinessDlgFrm> window() {
        auto w = std::make_unique<TTM_BusinessDlgFrm>(*dm, msg);
        // The unique_ptr owns the window. With delete on close, closing it would destroy the
        // window and the pointer would delete it a second time.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        return w;
    }
    // Puts the number into the box and calls the lookup directly. The tests on the Enter key cover
    // the way through the keyboard.
    static void enter(TTM_BusinessDlgFrm& w, const QString& cust) {
        w.DBEdit1->setText(cust);
        w.lookup();
    }
    // Three customers of 30 water + 6 sewage.
    void three() {
        for (const char* c : {"100001", "100002", "100003"}) {
            customer(QString::fromLatin1(c));
            monthRow(QString::fromLatin1(c), "30", "6", 202401);
        }
    }
};

} // namespace

TEST_F(Business, AQueueOfThreeIsPostedAndItsBillsPrinted) {
    three();
    auto w = window();
    for (const char* c : {"100001", "100002", "100003"})
        enter(*w, QString::fromLatin1(c));
    // Fatal, with the collected messages as explanation: a refused lookup would make all amounts
    // below meaningless.
    ASSERT_EQ(w->queue().customers.size(), 3) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(w->cdsDetail->recordCount(), 3);
    // 3 x 36 = 108.00 for the whole queue, while edDeal shows the 36.00 of a single customer.
    EXPECT_EQ(w->edPayedSum->text(), QStringLiteral("108.00"));
    EXPECT_EQ(w->edDeal->text(), QStringLiteral("36.00"));
    // The same number again: no second lookup, the total to the tendered box.
    enter(*w, QStringLiteral("100002"));
    EXPECT_EQ(w->queue().customers.size(), 3);
    // 120 against 108.00 in cash to take gives the change of 12.00 that the question has to name.
    w->edTendered->setText(QStringLiteral("120"));
    msg.queueAnswer(MsgAnswer::Yes);
    w->actPostExecute();
    // Compares the complete list, so any further message during the posting would fail the test
    // too.
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("  缴来金额：[120],找零：[12.00],是否确认收费？   ")});
    EXPECT_EQ(w->posted.size(), 3);
    EXPECT_TRUE(w->notPosted.isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Details"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_BillDetail WHERE Printed = 1 AND BillType = 0"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_BillDetail WHERE Printed = 1 AND BillType = 4"), 3);
    // Two papers for each customer, one of BillType 0 and one of BillType 4, make six.
    EXPECT_EQ(printer->papers, 6);
    // The counter started at 1001, so the third water bill has 1003, and the window shows 1004 as
    // the next number.
    EXPECT_EQ(count("SELECT MAX(BillNo) FROM TM_BillDetail WHERE BillType = 0"), 1003);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SY_Logs WHERE slDesc LIKE '确认收费,流水号:[%'"), 3);
    EXPECT_TRUE(w->queue().customers.isEmpty());
    EXPECT_EQ(w->edWRCurr->text(), QStringLiteral("1004"));
}

// A customer owing a little from before (below TM_MinusAdv): the window
// proposes what the posting accepts, and the posting takes it.
TEST_F(Business, ASmallDebtIsProposedAsThePostingTakesIt) {
    // The second argument is the customer's balance, here a debt of 0.50.
    customer(QStringLiteral("100005"), "-0.50");
    monthRow(QStringLiteral("100005"), "12.80", "0", 202401);
    auto w = window();
    enter(*w, QStringLiteral("100005"));
    ASSERT_EQ(w->queue().customers.size(), 1) << msg.texts().join(u'|').toStdString();
    // 12.80 + 0.50 = 13.30, rounded up to 14. The 0.70 left over is the new Advance checked at the
    // end.
    EXPECT_EQ(w->queue().customers.first().paiedTotail, d("14"));
    msg.queueAnswer(MsgAnswer::Yes);
    w->actPostExecute();
    ASSERT_EQ(w->posted.size(), 1) << msg.texts().join(u'|').toStdString();
    // exactText compares the stored value itself, so a rounding slip in the amount cannot hide
    // behind a display format.
    EXPECT_EQ(exactText(db.query(QStringLiteral("SELECT PaiedTotail FROM TM_Details")).value(0).value(0)),
              QStringLiteral("14"));
    EXPECT_EQ(exactText(db.query(QStringLiteral("SELECT Advance FROM CM_Files WHERE CustID = '100005'")).value(0).value(0)),
              QStringLiteral("0.7"));
}

TEST_F(Business, TheLookupsChecksComeInOrderAndLeaveTheQueueAsItWas) {
    // One customer meeting every condition; each is removed in turn.
    customer(QStringLiteral("100009"));
    monthRow(QStringLiteral("100009"), "30", "6", 202401);
    // One statement sets up most of the obstacles: a foreign company, VAT, another way of paying,
    // and the bill kind. The steps below remove the reasons one at a time.
    db.query(QStringLiteral("UPDATE CM_Files SET CompCode = '01', IsVAT = 1, PayKind = '003', BillKind = 0 "
                            "WHERE CustID = '100009'"));
    db.query(QStringLiteral("UPDATE RE_DATA SET CompCode = '01'"));
    // Audited and not charged counts as still owed. Setting Audited to 0 later is enough to take
    // this obstacle away.
    db.query(QStringLiteral("INSERT INTO CH_Other (MeterNo, CustID, CompCode, Totail, Audited, Charged) "
                            "VALUES ('100009-M', '100009', '01', 15, 1, 0)"));
    // Set and saved before the window is opened, so the window starts as a special one.
    vars.InvSpecialWindow = true;
    vars.InvWindowType = 1;
    AppSettings(vars).SaveInvNoSet();
    auto w = window();
    // Looks the customer up once and checks only the first message, since that one shows which
    // check comes first. The queue must be empty after each refusal.
    const auto step = [&](const QString& expected) {
        msg.clear();
        enter(*w, QStringLiteral("100009"));
        EXPECT_EQ(msg.texts().value(0), expected);
        EXPECT_TRUE(w->queue().customers.isEmpty());
    };
    step(QStringLiteral("存在其它欠费，请先缴清其它欠费！"));
    // Only the obstacle just reported is removed, so the next step has to stop at the check that
    // follows it.
    db.query(QStringLiteral("UPDATE CH_Other SET Audited = 0"));
    step(QStringLiteral("用户编号为：100009的用户不是本公司的，您没有权限编辑,请核对后重新输入!"));
    db.query(QStringLiteral("UPDATE CM_Files SET CompCode = '00'"));
    db.query(QStringLiteral("UPDATE RE_DATA SET CompCode = '00'"));
    step(QStringLiteral("本窗口是专用窗口，请到其它窗口缴费！"));
    // Changed in vars alone and not saved, so the open window must look at the current value on
    // each lookup.
    vars.InvSpecialWindow = false;
    step(QStringLiteral("此用户打印增值税,是否在本窗口收费？")); // answered No
    // The customer still takes VAT invoices; only the question is switched off. That is why the
    // month rows can be checked as VAT further down.
    db.query(QStringLiteral("UPDATE SY_Params SET TM_HintVAT = 0"));
    dm->SY_Params->close();
    step(QStringLiteral("此用户缴费方式非“营业厅缴费”,是否继续？"));
    db.query(QStringLiteral("UPDATE SY_Params SET TM_HintType = 0"));
    dm->SY_Params->close();
    msg.clear();
    enter(*w, QStringLiteral("100009"));
    ASSERT_EQ(w->queue().customers.size(), 1);
    // The customer takes VAT invoices: every month row is VAT at its water amount.
    EXPECT_TRUE(w->queue().months.first().isVat);
    EXPECT_EQ(w->queue().months.first().vatTotail, d("30"));
    // Not found, and a number too short.
    msg.clear();
    enter(*w, QStringLiteral("999999"));
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("未找到编号为：999999的用户资料，请核对后重新输入!")});
    msg.clear();
    // Five digits against the CustIDLen of 6 from SetUp. The message differs from the one for an
    // unknown number.
    enter(*w, QStringLiteral("12345"));
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("用户编号长度不够，请重新输入!")});
    EXPECT_EQ(w->queue().customers.size(), 1);
    // "取消此用户" and Esc.
    w->ActCancelOneExecute();
    // Removing the customer must take the month rows along; a row left behind would belong to
    // nobody in the queue.
    EXPECT_TRUE(w->queue().months.isEmpty());
    w->actCancelExecute();
    EXPECT_EQ(w->edTendered->text(), QStringLiteral("0.00"));
}

TEST_F(Business, SeveralPicksAreCheckedOneByOne) {
    three();
    customer(QStringLiteral("100004"));
    monthRow(QStringLiteral("100004"), "10", "0", 202401);
    // Gives the fourth customer an open fee of another kind, so this one is refused although a
    // month row is owed.
    db.query(QStringLiteral("INSERT INTO CH_Other (MeterNo, CustID, CompCode, Totail, Audited, Charged) "
                            "VALUES ('100004-M', '100004', '00', 15, 1, 0)"));
    auto w = window();
    enter(*w, QStringLiteral("100001"));
    msg.clear();
    // Five picks with 100001 already queued: it is not added twice, 100004 and 999999 are refused,
    // and 100002 and 100003 join. That makes three.
    w->LoadCustList({QStringLiteral("100001"), QStringLiteral("100002"), QStringLiteral("100004"),
                     QStringLiteral("999999"), QStringLiteral("100003")});
    EXPECT_EQ(w->queue().customers.size(), 3);
    // The refusals are gathered into one message with a line for each number, so the cashier is
    // not stopped at each bad pick.
    ASSERT_EQ(msg.texts().size(), 1);
    EXPECT_TRUE(msg.texts().first().contains(QStringLiteral("[100004] 存在其它欠费")));
    EXPECT_TRUE(msg.texts().first().contains(QStringLiteral("[999999] 未找到编号为")));
}

TEST_F(Business, TheSanitationFoldAndTheDueAreTheServers) {
    db.query(QStringLiteral("UPDATE SY_Params SET WSToll = 1, TM_InvWS = 1"));
    dm->SY_Params->close();
    customer(QStringLiteral("100001"));
    const QString c = QStringLiteral("100001");
    // Water rows exist for January and March only. The sanitation rows below run from January to
    // April, so they cover a matching month, a gap and a month after the end.
    monthRow(c, "30", "0", 202401);
    monthRow(c, "20", "0", 202403);
    addSanitationRow(db.testDb(), c, QStringLiteral("00"), "4.16", "5", 202401);
    addSanitationRow(db.testDb(), c, QStringLiteral("00"), "1", "2", 202402);  // carried into Mar
    addSanitationRow(db.testDb(), c, QStringLiteral("00"), "0.5", "0", 202403);
    addSanitationRow(db.testDb(), c, QStringLiteral("00"), "7", "0", 202404);  // after the last match
    auto w = window();
    w->cbPrintWS->setChecked(true);
    enter(*w, c);
    ASSERT_EQ(w->queue().customers.size(), 1);
    // Water 30 + 20, January 4.16 + 5, February 1 + 2 and March 0.5 make 62.66. April's 7 is left
    // out. The payment is rounded up to 63.00.
    EXPECT_EQ(w->edDeal->text(), QStringLiteral("62.66"));
    EXPECT_EQ(w->edPaid->text(), QStringLiteral("63.00"));
    ASSERT_EQ(w->gridSanitation->rowCount(), 4);
    // The fourth row is April. It stays in the grid but is marked as not included, so the cashier
    // can see it is still owed.
    EXPECT_EQ(w->gridSanitation->item(3, 3)->text(), QStringLiteral("未包含"));
    msg.queueAnswer(MsgAnswer::Yes);
    w->actPostExecute();
    ASSERT_EQ(w->posted.size(), 1) << msg.texts().join(u'|').toStdString();
    // An entry in posted is the customer number, a colon and the charge. section() from index 1
    // takes all that follows the first colon.
    const QString charge = w->posted.first().section(u':', 1);
    // The due stored by the server must be the 62.66 shown in the window, or the two folds would
    // differ.
    EXPECT_EQ(db.query(QStringLiteral("SELECT DealTotail FROM TM_Details WHERE ChargeID = :c"),
                       {{QStringLiteral("c"), charge}})
                  .value(0)
                  .value(0)
                  .toDouble(),
              62.66);
    // April's row is the one left unpaid.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CH_WSTotail WHERE Charged = 0"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_BillDetail WHERE BillType = 5 AND Printed = 1"), 3); // one per row folded
}

TEST_F(Business, AShortCustomerStopsTheRunBeforeAnythingIsPosted) {
    three();
    auto w = window();
    for (const char* c : {"100001", "100002", "100003"})
        enter(*w, QString::fromLatin1(c));
    ASSERT_EQ(w->queue().customers.size(), 3);
    // The second customer's amount typed below the due is refused at once ...
    w->setCurrentCustomer(1);
    w->edPaid->setText(QStringLiteral("20"));
    msg.clear();
    w->paidTyped();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("实收金额:[20],不能小于本次应收金额:[36.00]！")});
    // The refused amount is replaced by the proposal, so the box does not go on showing a value
    // that the queue does not hold.
    EXPECT_EQ(w->edPaid->text(), QStringLiteral("36.00"));
    // ... and a queue holding one anyway posts nobody.
    w->queue().customers[1].paiedTotail = d("20");
    // Both amounts are set straight in the queue, going round the check of the typed amount. This
    // reaches the second check, the one made at posting.
    w->queue().customers[1].cashToatil = d("20");
    msg.clear();
    w->actPostExecute();
    EXPECT_EQ(msg.texts().size(), 1);
    EXPECT_TRUE(msg.texts().value(0).startsWith(QStringLiteral("用户[100002]:"))) << msg.texts().join(u'|').toStdString();
    // Customer 100001 comes first and is in order, yet is not posted either: the whole queue is
    // checked before the first charge.
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Details"), 0);
    // Cash tendered below the cash to take is refused too.
    w->queue().customers[1].paiedTotail = d("36");
    w->queue().customers[1].cashToatil = d("36");
    // 50 is less than the 108.00 of the three customers together, so the refusal concerns the sum
    // and not one customer.
    w->edTendered->setText(QStringLiteral("50"));
    msg.clear();
    w->actPostExecute();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral(" 缴来金额不能小于应收现金[108.00]！  ")});
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Details"), 0);
}

TEST_F(Business, TwoCountersOnOneCustomerMakeOneCharge) {
    three();
    auto first = window();
    enter(*first, QStringLiteral("100001"));
    // A second counter (another session) queues the same customer.
    CommonVar vars2 = vars;
    // The copied variables get their own directory, so that settings saved for the second counter
    // do not overwrite those of the first.
    QTemporaryDir dir2;
    vars2.AppPath = dir2.path() + u'/';
    ScriptedMessageSeam msg2;
    db.query(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, suStates, "
                            "suChangePSWSelf, suCompanyLists) VALUES ('cash2', 'cash2', :p, '', '00', 0, 1, '')"),
             {{QStringLiteral("p"), server::hashPassword(QStringLiteral("cash2-pw"), true)}});
    // Copies the groups of "admin", so that the second user has the same rights at the counter.
    db.query(QStringLiteral("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                            "SELECT 'cash2', sugGroupCode, 'cash2', sugGroupName FROM SY_UserGroups "
                            "WHERE sugUserCode = 'admin'"));
    // The copy still carries the first operator's code. It has to be replaced before the second
    // data module and its login use it.
    vars2.CurUserCode = QStringLiteral("cash2");
    TMainDM dm2(vars2, msg2, db.factory());
    dm2.CB_SY.setConnection(ConnectionBroker::Use::DCOM_SY);
    dm2.ConnectBroker();
    // The second session is real: broker first, then the login, then the rights. "0" is the answer
    // of a successful login.
    ASSERT_EQ(dm2.callMethod(QStringLiteral("UserLoginCheck"),
                             {QStringLiteral("cash2"), QStringLiteral("cash2-pw"), QStringLiteral("10.0.0.2"),
                              QStringLiteral("02-00-00-00-00-02"), QStringLiteral("PC2"), QString()})
                  .toString(),
              QStringLiteral("0"));
    vars2.IsConnected = true;
    dm2.loadRights(dm2.connection().callProcedure(QStringLiteral("SY_GetUserFuncList"), {vars2.CurUserCode}).data);
    vars2.CustIDLen = 6;
    auto printer2 = std::make_shared<RecordingPrinter>();
    dm2.reportPrinter = printer2;
    AppSettings(vars2).SaveInvNoSet(); // its own counters
    TTM_BusinessDlgFrm second(dm2, msg2);
    second.setAttribute(Qt::WA_DeleteOnClose, false);
    second.show();
    second.DBEdit1->setText(QStringLiteral("100001"));
    second.lookup();
    // Both windows must hold the customer before either posts. The second queue is then out of
    // date when its turn comes, which is the case under test.
    ASSERT_EQ(second.queue().customers.size(), 1);

    msg.queueAnswer(MsgAnswer::Yes);
    first->actPostExecute();
    EXPECT_EQ(first->posted.size(), 1);
    msg2.queueAnswer(MsgAnswer::Yes);
    second.actPostExecute();
    EXPECT_TRUE(second.posted.isEmpty());
    // The customer is reported as not charged, in the same "customer:text" form as the entries of
    // posted.
    EXPECT_EQ(second.notPosted, QStringList{QStringLiteral("100001:收费失败")});
    EXPECT_TRUE(msg2.sawText(QStringLiteral("部分欠费已被收取,请重新查询")) ||
                msg2.texts().join(u'|').contains(QStringLiteral("部分欠费已被收取")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Details"), 1);
    // The printer of the second counter is its own, so this shows that a refused charge puts
    // nothing on paper.
    EXPECT_EQ(printer2->calls, 0);
}

TEST_F(Business, TheDisplayShowsTheAmountsOnlyWhenInUse) {
    three();
    Pty pty;
    ASSERT_FALSE(pty.slave.isEmpty());
    // The settings are written before the window is opened. The port is the slave end of the
    // pseudo-terminal, and the test reads the other end.
    vars.ScrHave = true;
    vars.ScrPort = pty.slave;
    vars.ScrBaudRate = 9600;
    vars.ScrDataBits = 3;
    AppSettings(vars).SaveScreenSet();
    {
        auto w = window();
        const QByteArray welcome = CustomerDisplay::showBytes(QStringLiteral(" 欢迎光临！"), QStringLiteral("0"));
        // The greeting has to be read off completely first, or its bytes would stand in front of
        // the amounts in the next read.
        EXPECT_EQ(pty.read(int(welcome.size()), 5000), welcome);
        enter(*w, QStringLiteral("100001"));
        // The expected bytes come from the same showBytes(). So this test checks when what is
        // sent; it does not check the encoding itself.
        const QByteArray amounts = CustomerDisplay::showBytes(QStringLiteral("36.00"), QStringLiteral("36.00"));
        EXPECT_EQ(pty.read(int(amounts.size()), 5000), amounts);
    }
    // The block above has ended, so the first window is gone and cannot write to the port during
    // this part.
    vars.ScrHave = false;
    AppSettings(vars).SaveScreenSet();
    auto w = window();
    enter(*w, QStringLiteral("100002"));
    // Waits 300 ms for a single byte. Silence is the expected result, both for the greeting and
    // for the amounts.
    EXPECT_TRUE(pty.read(1, 300).isEmpty());
}

TEST_F(Business, AFailedPrintStopsPrintingButNotThePosting) {
    three();
    auto w = window();
    for (const char* c : {"100001", "100002", "100003"})
        enter(*w, QString::fromLatin1(c));
    ASSERT_EQ(w->queue().customers.size(), 3);
    // Calls of the printer are counted from 0, so only the very first paper fails.
    printer->failOn = {0}; // the first customer's water bill
    msg.queueAnswer(MsgAnswer::Yes);
    w->actPostExecute();
    EXPECT_EQ(w->posted.size(), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Details"), 3);
    // Each of the three customers has two bills. One came out, which leaves the five counted next:
    // the failed paper and the four of the other customers. They keep number 0 and can be printed
    // later.
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_BillDetail WHERE Printed = 1"), 1); // its administrative bill
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_BillDetail WHERE Printed = 0 AND BillNo = 0"), 5);
    EXPECT_TRUE(msg.texts().last().startsWith(QStringLiteral("用户[100001]的票据未能全部打印")))
        << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(vars.WRInvCurr, 1001); // no number used by the paper that failed
}

TEST_F(Business, ThePickerQueuesOneOrSeveralCustomers) {
    three();
    auto w = window();
    // The picker callback reads this list by reference, so assigning a new list changes what the
    // next call picks.
    QStringList picks{QStringLiteral("100002")};
    // Runs in place of showing the picker. It also checks that the window asked for picking
    // several customers.
    w->runPicker = [&](TCustQueryDlgFrm& picker) {
        EXPECT_EQ(picker.MultiPick, 1);
        picker.PickedCustIDs = picks;
        return int(QDialog::Accepted);
    };
    w->ActCustQueryExecute();
    ASSERT_EQ(w->queue().customers.size(), 1);
    EXPECT_EQ(w->DBEdit1->text(), QStringLiteral("100002"));
    picks = {QStringLiteral("100001"), QStringLiteral("100002"), QStringLiteral("100003")};
    // 100002 is in the queue already, so three picks add only two.
    w->ActCustQueryExecute();
    EXPECT_EQ(w->queue().customers.size(), 3);
    // Clicking a month row moves the queue to its customer.
    w->cdsDetail->setRecNo(1);
    // The current customer is an index into customers, while the month row carries the customer's
    // number. The two must lead to the same customer.
    EXPECT_EQ(w->queue().customers[w->currentCustomer()].custId, w->queue().months[0].custId);
}

TEST_F(Business, TheCountMenuOpensTheCashiersListsAndTheTierDetail) {
    three();
    auto w = window();
    enter(*w, QStringLiteral("100001"));
    ASSERT_EQ(w->cdsDetail->recordCount(), 1);
    QStringList opened;
    QString tierSum;
    // The handler notes each dialog by its class name with namespace, in the order of opening. For
    // the tier detail it also reads the sum while the dialog exists.
    answerDialogs(msg, [&](QDialog& d) {
        opened << QString::fromLatin1(d.metaObject()->className());
        if (auto* levels = qobject_cast<TTM_WRLevelsDlgFrm*>(&d))
            tierSum = levels->shown(QStringLiteral("SumTotail"));
    });
    w->openCountEntry(QStringLiteral("水费收费明细"));
    w->openCountEntry(QStringLiteral("票据号码统计"));
    w->cdsDetail->setRecNo(1);
    // The signal is emitted directly, so the test does not depend on where the row lies on the
    // screen.
    emit w->gridMonths->rowDoubleClicked(0);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("aq::TTM_WRDetailDlgFrm"), QStringLiteral("aq::TTM_BillNoCountDlgFrm"),
                                   QStringLiteral("aq::TTM_WRLevelsDlgFrm")}));
    // The tier detail shows the month row the lookup answered.
    EXPECT_FALSE(tierSum.isEmpty());
}

// The month grid: the readings, dates, quantities, prices, fines, the extra
// items' bands by aTollN under aNameN, 应收合计, the company's display
// decimals, and the alternate rows tinted.
TEST_F(Business, TheMonthGridShowsItsColumnsByTheCompanysParameters) {
    db.query(QStringLiteral("UPDATE SY_Params SET aToll1 = 1, aName1 = '二次供水', aToll2 = 1, aName2 = '水资源费', "
                            "aToll3 = 0, wPriceScale = 3, wTotalScale = 2, pTotalScale = 1, aTotalScale1 = 2"));
    dm->SY_Params->close();
    customer(QStringLiteral("100001"));
    const int r = monthRow(QStringLiteral("100001"), "30", "6", 202401);
    // Readings 120 and 132, an extra item of 1.2, and SumTotail as 30 + 6 + 1.2 = 37.2, which is
    // the due expected at the end.
    db.query(QStringLiteral("UPDATE RE_DATA SET LastTon = 120, ThisTon = 132, ARTotail1 = 1.2, SumTotail = 37.2 "
                            "WHERE RecNo = :r"),
             {{QStringLiteral("r"), r}});
    monthRow(QStringLiteral("100001"), "20", "4", 202402);
    auto w = window();
    enter(*w, QStringLiteral("100001"));
    ASSERT_EQ(w->cdsDetail->recordCount(), 2) << msg.texts().join(u'|').toStdString();
    DBGrid& g = *w->gridMonths;
    // Columns are found by field name and not by position, as the operator can rearrange them. A
    // negative index means that there is no such column.
    const auto columnOf = [&](const char* field) { return g.columnByField(QString::fromLatin1(field)); };
    for (const char* field : {"LastTon", "ThisTon", "LastDate", "ThisDate", "WRTon", "WRPrice", "WRTotail",
                              "WRLFTotail", "PRTon", "PRPrice", "PRTotail", "ForfeitTotail", "SumTotail"}) {
        SCOPED_TRACE(field);
        EXPECT_GE(columnOf(field), 0);
    }
    // Fatal, because the index is used at once for the caption.
    ASSERT_GE(columnOf("DealTotail"), 0);
    EXPECT_EQ(g.columnCaption(columnOf("DealTotail")), QStringLiteral("应收合计"));
    // The company's number of decimals becomes the format: 3 gives 0.000, 2 gives 0.00 and 1 gives
    // 0.0.
    EXPECT_EQ(g.column(columnOf("WRPrice")).displayFormat, QStringLiteral("0.000"));
    EXPECT_EQ(g.column(columnOf("WRTotail")).displayFormat, QStringLiteral("0.00"));
    EXPECT_EQ(g.column(columnOf("PRTotail")).displayFormat, QStringLiteral("0.0"));
    // The extra items: shown by aTollN, captioned aNameN.
    const auto bandOf = [&](const char* field) { return g.band(g.column(columnOf(field)).band); };
    EXPECT_EQ(bandOf("ARTotail1").caption, QStringLiteral("二次供水"));
    EXPECT_TRUE(bandOf("ARTotail1").visible);
    EXPECT_EQ(bandOf("ARTotail2").caption, QStringLiteral("水资源费"));
    // aToll3 is 0, so the band exists but is hidden; it is not missing from the grid.
    EXPECT_FALSE(bandOf("ARTotail3").visible);
    // The values, readings included.
    const auto text = [&](int row, const char* field) {
        return w->cdsDetail->displayTextAt(row, w->cdsDetail->fieldIndex(QString::fromLatin1(field)));
    };
    EXPECT_EQ(text(0, "ThisTon"), QStringLiteral("132"));
    EXPECT_EQ(TMainDM::toDecimal(w->cdsDetail->valueAt(0, w->cdsDetail->fieldIndex(QStringLiteral("DealTotail"))))
                  .toString(2),
              QStringLiteral("37.20"));
    // Every other row tinted, in both grids.
    for (DBGrid* grid : {w->gridMonths, w->gridQueue}) {
        // Two cell styles are built by hand for rows 0 and 1 and passed to the drawing callback,
        // so no painting is needed. An invalid QColor means that the row keeps its normal
        // background.
        GridCellStyle first{0, 0, false, {}, {}}, second{1, 0, false, {}, {}};
        grid->customDrawCell()(first);
        grid->customDrawCell()(second);
        EXPECT_EQ(first.background, QColor(193, 255, 193));
        EXPECT_FALSE(second.background.isValid());
    }
}

// Both grids' layouts are the operator's: stored in Grid/ + operator + the
// window's name when the window closes, and read when it opens again.
TEST_F(Business, TheGridLayoutsAreStoredAndReadPerOperator) {
    {
        auto w = window();
        // The path holds the operator's code and the window's name, so operators sharing a
        // workstation do not overwrite each other's layout.
        EXPECT_EQ(w->GridFile, AppPaths(vars.AppPath).gridFile(vars.CurUserCode, QStringLiteral("TM_BusinessDlgFrm")));
        // One change in each grid, of a different kind. Both have to come back from the single
        // file.
        w->gridMonths->setColumnVisible(w->gridMonths->columnByField(QStringLiteral("LastDate")), false);
        w->gridQueue->setColumnWidth(w->gridQueue->columnByField(QStringLiteral("CustName")), 150);
    }
    ASSERT_TRUE(QFile::exists(AppPaths(vars.AppPath).gridFile(vars.CurUserCode, QStringLiteral("TM_BusinessDlgFrm"))));
    // A new window object, so the changed columns can only come from the stored file.
    auto again = window();
    EXPECT_FALSE(again->gridMonths->column(again->gridMonths->columnByField(QStringLiteral("LastDate"))).visible);
    EXPECT_EQ(again->gridQueue->column(again->gridQueue->columnByField(QStringLiteral("CustName"))).width, 150);
}

// Ctrl+Alt+X closes the window; Ctrl+Alt+G opens the grid settings of the
// focused grid after right 1009 and stores the layout on OK.
TEST_F(Business, CloseAndGridSettingsHaveTheirKeys) {
    auto w = window();
    EXPECT_EQ(w->actClose->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_X));
    EXPECT_EQ(w->actSetGrid->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_G));
    QStringList shown;
    // Accepting each dialog is the OK button, which is the case in which the layout has to be
    // stored.
    answerDialogs(msg, [&](QDialog& d) {
        shown << QString::fromLatin1(d.metaObject()->className());
        d.accept();
    });
    // The action works on the grid that has the focus, so one of them must have it before the
    // trigger.
    w->gridQueue->view()->setFocus();
    w->actSetGrid->trigger();
    EXPECT_EQ(shown, QStringList{QStringLiteral("aq::TGridSetDlgFrm")});
    // The window is still open here, so the file was written on OK and not on closing.
    EXPECT_TRUE(QFile::exists(w->GridFile));
    // Without 1009 the settings are refused.
    DataPacket rights = dm->connection().callProcedure(QStringLiteral("SY_GetUserFuncList"), {vars.CurUserCode}).data;
    // Only the client's list is changed. Loading it again takes the right away from the window
    // that is already open.
    rights.rows.removeIf([](const Row& r) { return r.value(0).toInt() == 1009; });
    dm->loadRights(rights);
    shown.clear();
    msg.clear();
    w->actSetGrid->trigger();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(msg.sawText(QStringLiteral("当前操作员没有此权限,请与管理员联系!")));
    w->actClose->trigger();
    // Reading the window after closing it is possible only because window() switched off delete on
    // close.
    EXPECT_FALSE(w->isVisible());
}

// While a queue is posted, close, the checkout summary and the other
// actions are disabled and the window does not close; afterwards they are
// enabled again.
TEST_F(Business, ClosingAndTheCheckoutSummaryWaitForThePosting) {
    three();
    auto w = window();
    enter(*w, QStringLiteral("100001"));
    // A printer that calls back into the test from within print(), which is a moment when the
    // posting is certainly under way. It returns true, so the run continues to its end.
    struct Seen : report::ReportPrinter {
        std::function<void()> during;
        bool print(const report::PreparedReport&, const report::PrintOptions&, report::ReportUi&) override {
            during();
            return true;
        }
    };
    auto seen = std::make_shared<Seen>();
    QList<bool> enabled;
    // Starts as true, so the test fails if the callback never tries to close the window.
    bool closed = true;
    seen->during = [&] {
        // Adds six values for each paper. The check further down takes the first six, which belong
        // to the first paper.
        for (QAction* a : {w->actClose, w->actCheckSummary, w->actPost, w->actCancel, w->actSetUp, w->actCustQuery})
            enabled << a->isEnabled();
        // close() returns false when the window refuses. The call is made from inside the posting,
        // so a window that did close would vanish under its own running code.
        closed = w->close();
    };
    dm->reportPrinter = seen;
    // 40 covers the 36 due, so the posting is not held up by the check of the tendered cash.
    w->edTendered->setText(QStringLiteral("40"));
    msg.queueAnswer(MsgAnswer::Yes);
    w->actPostExecute();
    ASSERT_FALSE(enabled.isEmpty()) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(enabled.mid(0, 6), QList<bool>(6, false));
    EXPECT_FALSE(closed);
    EXPECT_TRUE(w->isVisible());
    // The actions must come back after the run, or the cashier could neither leave nor post the
    // next queue.
    for (QAction* a : {w->actClose, w->actCheckSummary, w->actPost})
        EXPECT_TRUE(a->isEnabled());
}

// Enter in the customer box looks the customer up (keys as the cashier
// types them).
TEST_F(Business, EnterInTheCustomerBoxLooksTheCustomerUp) {
    three();
    auto w = window();
    w->DBEdit1->setFocus();
    QTest::keyClicks(w->DBEdit1, QStringLiteral("100002"));
    // This is the main Enter key. The one on the number pad is a different key in Qt, Key_Enter
    // with the keypad modifier, and is tried with the second customer.
    QTest::keyClick(w->DBEdit1, Qt::Key_Return);
    ASSERT_EQ(w->queue().customers.size(), 1) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(w->queue().customers.first().custId, QStringLiteral("100002"));
    w->DBEdit1->clear();
    QTest::keyClicks(w->DBEdit1, QStringLiteral("100003"));
    QTest::keyClick(w->DBEdit1, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(w->queue().customers.size(), 2);
}

// The cashier opens the counter from the main window's menu and types the
// number where the focus is, as at a real counter.
TEST_F(Business, TheCounterOpenedFromTheMenuLooksUpTheNumberTypedWithEnter) {
    three();
    db.query(QStringLiteral("UPDATE SY_Params SET CustNoFmt = 1, AreaLen = 2, BooksLen = 2, RecSeq = 2"));
    // A cashier of the company (the fixture's admin session is online).
    db.query(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, suStates, "
                            "suChangePSWSelf, suCompanyLists) VALUES ('li', 'li', :p, '', '00', 0, 1, '')"),
             {{QStringLiteral("p"), server::hashPassword(kUserPassword, true)}});
    // Takes the group from SY_Groups, so the new user gets the rights of the "admin" group.
    db.query(QStringLiteral("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                            "SELECT 'li', sgGroupCode, 'li', sgGroupName FROM SY_Groups WHERE sgGroupCode = 'admin'"));
    QTemporaryDir frameDir;
    // The main window gets its own variables, directory and message seam. It logs in by itself and
    // leaves the fixture's session alone.
    CommonVar frameVars;
    frameVars.AppPath = frameDir.path() + u'/';
    frameVars.ClientVersion = QStringLiteral("01.00.00.00");
    ScriptedMessageSeam frameMsg;
    // Must be in place before FormCreate(), which runs the login and would find nobody to answer
    // it.
    answerLoginPrompt(frameMsg, QStringLiteral("li"), kUserPassword);
    TMainFrm frame(frameVars, frameMsg, db.factory());
    // An empty hook, so that the main window cannot end the test program.
    frame.setTerminateHook([] {});
    ASSERT_TRUE(frame.FormCreate(nullptr)) << frameMsg.texts().join(u'|').toStdString();
    // Comes before the action is run by its name, as the counter's windows have to be known to the
    // frame by then.
    registerCounterWindows(frame);
    frame.show();
    frame.activateWindow();
    // Lets the pending show and activation events through. Without them, the focus checked below
    // may not have been set yet.
    QCoreApplication::processEvents();
    frameMsg.clear();
    frame.ExecActionByName(QStringLiteral("TM_Windows"));
    QCoreApplication::processEvents();
    TTM_BusinessDlgFrm* w = nullptr;
    // The frame creates and owns the window, so the test has to search the MDI area for it and
    // must not delete it.
    for (QMdiSubWindow* sub : frame.mdiArea()->subWindowList())
        if (auto* counter = qobject_cast<TTM_BusinessDlgFrm*>(sub->widget()))
            w = counter;
    ASSERT_NE(w, nullptr) << frameMsg.texts().join(u'|').toStdString();
    // The test has not set the focus itself. Opening the window from the menu must put it into the
    // customer box.
    ASSERT_EQ(QApplication::focusWidget(), w->DBEdit1);
    for (const char* c : {"100002", "100003"}) {
        SCOPED_TRACE(c);
        // Asked again in each round, as the focus must be back in the box after the first Enter.
        // The keys go to the focused widget, so they take the same way as the cashier's.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_EQ(focused, w->DBEdit1);
        w->DBEdit1->clear();
        QTest::keyClicks(focused, QString::fromLatin1(c));
        QTest::keyClick(focused, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(w->queue().customers.size(), 2) << frameMsg.texts().join(u'|').toStdString();
    EXPECT_EQ(w->queue().customers.first().custId, QStringLiteral("100002"));
    EXPECT_EQ(w->queue().customers.last().custId, QStringLiteral("100003"));
}
