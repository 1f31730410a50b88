// The bill office's procedures on both backends: voids, reissues, renumbering
// (one bill and a batch), invoice codes, deletes, blank-number voids, void
// requests audited and unaudited, the number statistics and the lists. Every
// change is refused for settled and voided bills and for another printer's
// bill without 5001009, also on a direct call; refusals write nothing. On
// PostgreSQL two offices race for one number. Every case ends with the money
// invariants (bills never exceed their charge, printed bills keep numbers).

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "platform/appserver/procedures/Posting.h"
#include "platform/money/Exact.h"
#include "tests/support/MoneyFixture.h"
#include "tests/support/Racer.h"
#include "tests/support/Session.h"

#include <QSqlError>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace aq;
using namespace aq::test;

namespace {

// SetUp stores this password hashed, while session() and the Racer objects send it in plain form,
// so one constant has to serve both sides.
const QString kPw = QStringLiteral("bill-pw");
// Decodes as UTF-8 because the expected answers and some inserted values are Chinese literals.
QString u(const char* s) { return QString::fromUtf8(s); }

// Fixture for the bill cases. Each test gets its own object: SetUp fills the tables and logs li
// in, the helpers build charges and bill rows, and call() with state() or bills() turns answers
// and rows into short strings to compare. Bill rows are inserted straight into the table, so a
// case can start from a state that would otherwise take several procedure calls.
class BillMng : public ::testing::Test {
protected:
    void SetUp() override {
        const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        for (const char* company : {"01", "02"})
            addCompany(db, QString::fromLatin1(company), first);
        // The bill office (li, wang) and its head (boss, who may act on other
        // printers' bills); zhang holds nothing.
        db.exec(u("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                  "VALUES ('pj', 'bills', '1', '收费', '')"));
        db.exec(u("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                  "VALUES ('hd', 'head', '1', '收费', '')"));
        // The function codes of group pj. The loop below adds 5001001 to 5001011 but leaves out
        // 5001009, which goes to group hd instead. That gap is what makes li and wang fail on
        // another printer's bill while boss, a member of both groups, passes.
        QList<int> codes{5010, server::rights::kCounterPost, 5003004, 5001, 5020, 5021,
                         5020001, 5020002, 5020003, 5020004, 5020005, 5013, 5013001};
        for (int c = 5001001; c <= 5001011; ++c)
            if (c != 5001009)
                codes << c;
        for (int code : codes)
            db.exec(u("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('pj', :f)"), {{u("f"), code}});
        db.exec(u("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('hd', 5001009)"));
        // zhang gets an account but no group, so the login works and a later "auth:" answer comes
        // from the missing right and not from the login.
        for (const char* user : {"li", "wang", "boss", "zhang"}) {
            db.exec(u("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, suStates, "
                      "suChangePSWSelf, suCompanyLists) VALUES (:c, :c, :p, '', '01', 0, 1, '')"),
                    {{u("c"), u(user)}, {u("p"), server::hashPassword(kPw, true)}});
            // The comparison goes through QByteArray because comparing two const char pointers
            // would compare addresses and not text.
            if (QByteArray(user) != "zhang")
                db.exec(u("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                          "VALUES (:c, 'pj', :c, 'bills')"),
                        {{u("c"), u(user)}});
        }
        db.exec(u("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                  "VALUES ('boss', 'hd', 'boss', 'head')"));
        for (const char* cust : {"C1", "C2", "C3", "C4"})
            addCustomer(db, u(cust), u("01"));
        addCustomer(db, u("C9"), u("02"));
        // The login comes last because it needs the user row and password hash inserted above.
        conn = session(u("li"));
    }
    // Runs after refused and successful changes alike, so a case that leaves bills and charges out
    // of step fails even when its own expectations hold.
    void TearDown() override { EXPECT_MONEY_INVARIANTS(db); }

    std::unique_ptr<LocalConnection> session(const QString& user) {
        return loggedInSession(db, user, kPw);
    }

    /// A collected charge of the customer's new water row; its id.
    QString charge(const char* cust, const char* amount) {
        // The same amount is used for the water row and for the payment, so the charge is paid
        // exactly. The posting goes through conn, which makes li the cashier and means conn must
        // still be open. An answer without rows gives an empty id, not a failure.
        const int row = addWaterRow(db, u(cust), u("01"), amount);
        const QVariantList args{u("x"),   u("x"),       u(cust),    QString::number(row), u(amount), 0, QVariant(),
                                u("001"), u("counter"), QString(), QString(),           QVariant(), QString()};
        return conn->callProcedure(u("TM_RemitDATA"), args).data.rows.value(0).value(0).toString();
    }

    // Filled by position, so the order of the fields matters, and fields left out at the end keep
    // their defaults: {c1, 0, 1001} is a printed bill of 30 by li with code A in company 01. Cases
    // pass the amount "0" for bills without a charge and for a second live bill on a charge, so
    // that the live bills do not add up to more than the charge.
    struct BillSpec {
        QString charge;
        int type = 0;
        int number = 0;
        bool printed = true;
        QString printUser = u("li");
        const char* amount = "30";
        QString code = u("A");
        QString company = u("01");
    };
    /// A bill row as the printing leaves it; its RecNo.
    int bill(const BillSpec& b) {
        // ChargeUser, CustID and CustName are fixed whatever charge is given, and YearMonth is 0.
        // A case that needs another cashier, customer name or month updates the row afterwards. An
        // unprinted bill gets a null print date, and an empty printUser is stored as null.
        db.exec(u("INSERT INTO TM_BillDetail (ChargeID, BillType, BillNo, Printed, PrintDate, PrintUser, CompCode, "
                  "SumTotail, ATotail9, String8, Canceled, Checked, Added, ChargeDate, ChargeUser, CustID, CustName, "
                  "YearMonth) VALUES (:c, :t, :n, :p, :pd, :pu, :co, :a, 0, :s8, 0, 0, 0, :d, 'li', 'C1', '王小二', 0)"),
                {{u("c"), b.charge},
                 {u("t"), b.type},
                 {u("n"), b.number},
                 {u("p"), b.printed ? 1 : 0},
                 {u("pd"), b.printed ? QVariant(QDateTime::currentDateTime()) : QVariant()},
                 {u("pu"), b.printUser.isEmpty() ? QVariant() : QVariant(b.printUser)},
                 {u("co"), b.company},
                 {u("a"), aq::test::money(b.amount)},
                 {u("s8"), b.code},
                 {u("d"), QDateTime::currentDateTime()}});
        // The highest RecNo is the row just inserted as long as nobody else is writing, so the
        // race cases create their bills before they start the racers.
        return db.scalar(u("SELECT MAX(RecNo) FROM TM_BillDetail")).toInt();
    }
    /// The charge checked out, with its bills, by the cashier's checkout.
    void checkOut(const QString& chargeId) {
        // The range runs from today to tomorrow so that a charge made moments ago falls inside it.
        // The call goes through conn, so li does the checkout.
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
        conn->callProcedure(u("TM_GetBalances"), {QString(), today, tomorrow, u("01"), chargeId, chargeId, QString(), 1});
    }

    // Turns a refusal into "code:message" and success into a null string, so a case can compare
    // the whole answer or just the start of it, such as "auth:". Other exceptions pass through and
    // fail the test. The result rows are dropped, so cases that need them call callProcedure
    // themselves.
    static QString call(ProviderConnection& c, const QString& procedure, const QVariantList& args) {
        try {
            c.callProcedure(procedure, args);
        } catch (const ServerError& e) {
            return e.code() + u':' + e.message();
        }
        return QString();
    }
    QString call(const char* procedure, const QVariantList& args) { return call(*conn, u(procedure), args); }
    // Packs a bill into number, printed, cancelled, code and added: "1001|p1|c1|A|a0" is number
    // 1001, printed, voided, code A, not a reissue. A deleted row reads "gone". Null numbers read
    // as 0.
    QString state(int recNo) {
        QSqlQuery q = db.exec(u("SELECT BillNo, Printed, Canceled, String8, Added FROM TM_BillDetail WHERE RecNo = :r"),
                              {{u("r"), recNo}});
        if (!q.next())
            return u("gone");
        return u("%1|p%2|c%3|%4|a%5")
            .arg(q.value(0).toInt())
            .arg(q.value(1).toInt())
            .arg(q.value(2).toInt())
            .arg(q.value(3).toString().trimmed())
            .arg(q.value(4).toInt());
    }
    // A snapshot of the table through state(), taken before and after refused calls to show that
    // nothing was written. It sees just the five columns state() reads, plus added or deleted
    // rows.
    QString bills() {
        QStringList s;
        QSqlQuery q = db.exec(u("SELECT RecNo FROM TM_BillDetail ORDER BY RecNo"));
        QList<int> ids;
        // The ids are collected first, because state() runs a query of its own for each of them.
        while (q.next())
            ids << q.value(0).toInt();
        for (int r : ids)
            s << state(r);
        return s.join(u' ');
    }
    int scalar(const QString& sql) { return db.scalar(sql).toInt(); }
    /// The number's state as the dialogs ask for it (invoice code "A").
    int numberState(int type, int number) {
        // The cases below rely on three answers: 0 for a free number, 2 for a used one and 3 for a
        // voided one. An answer without rows also reads as 0.
        return conn->callProcedure(u("TM_GetBillNoState"), {type, number, u("A")}).data.rows.value(0).value(0).toInt();
    }

    // db is declared before conn, so conn is destroyed first and the session ends while the
    // database object still exists.
    TestDb db;
    std::unique_ptr<LocalConnection> conn;
};

TEST_F(BillMng, VoidThenReissueKeepsTheChargesBillsWhole) {
    const QString c1 = charge("C1", "30"), c2 = charge("C2", "45.5");
    const int a = bill({c1, 0, 1001});
    // The amount is given here because this charge is 45.5 and not the default 30; the reissue
    // below must carry the same sum.
    const int b = bill({c2, 0, 1002, true, u("li"), "45.5"});
    // A plain void.
    ASSERT_EQ(call("TM_SetCancleInvNo", {a, u("someone")}), QString());
    EXPECT_EQ(state(a), u("1001|p1|c1|A|a0"));
    // The call named "someone", yet the row holds li: the voiding user is taken from the session
    // and not from the argument.
    EXPECT_EQ(db.scalar(u("SELECT CancelUser FROM TM_BillDetail WHERE RecNo = :r"), {{u("r"), a}}).toString().trimmed(),
              u("li"));
    // Void and reissue: the old bill voided, a new unprinted copy of it.
    const CallResult r = conn->callProcedure(u("TM_AddInvDatas"), {u(" %1 ").arg(c2), b, u("2024-01-01"), u("x")});
    // The first cell of the answer is the RecNo of the new row. An empty answer reads as 0, which
    // the check against b then catches. The charge id was sent with a space on each side and is
    // still expected to match.
    const int fresh = r.data.rows.value(0).value(0).toInt();
    ASSERT_GT(fresh, b);
    EXPECT_EQ(state(b), u("1002|p1|c1|A|a0"));
    // The copy starts without a number and unprinted, and a1 marks it as a reissue. That mark
    // stays after printing, as the later state "1003|p1|c0|A|a1" shows.
    EXPECT_EQ(state(fresh), u("0|p0|c0|A|a1"));
    EXPECT_EQ(exactText(db.scalar(u("SELECT SumTotail FROM TM_BillDetail WHERE RecNo = :r"), {{u("r"), fresh}})), u("45.5"));
    // It prints under the next number like any bill.
    ASSERT_EQ(call("TM_ReserveBillNo", {c2, u("li"), 1003, fresh, u("A")}), QString());
    ASSERT_EQ(call("TM_SetPrinted", {c2, u("li"), 1003, fresh, u("A")}), QString());
    EXPECT_EQ(state(fresh), u("1003|p1|c0|A|a1"));
    // A reissue of the voided bill again is refused, nothing written.
    const QString before = bills();
    EXPECT_EQ(call("TM_AddInvDatas", {c2, b, u(""), u("")}), u("proc:此票据已经作废，不能再复打！"));
    // Bill fresh belongs to c2, so naming c1 with it must fail. Just the kind of refusal is
    // checked here, not its text.
    EXPECT_EQ(call("TM_AddInvDatas", {c1, fresh, u(""), u("")}).left(5), u("proc:"));
    EXPECT_EQ(bills(), before);
}

TEST_F(BillMng, SettledVoidedClosedAndOthersBillsAreRefusedEverywhere) {
    const QString settled = charge("C1", "30"), open = charge("C2", "30");
    const int checkedBill = bill({settled, 0, 2001});
    // The checkout runs before the other bills exist and names just this charge, so the bills
    // created below stay unsettled and are refused for their own reasons.
    checkOut(settled);
    const int voided = bill({open, 1, 2002});
    db.exec(u("UPDATE TM_BillDetail SET Canceled = 1 WHERE RecNo = :r"), {{u("r"), voided}});
    // Another live bill of 30 fits on the charge of 30 because the bill before it is voided.
    const int others = bill({open, 0, 2003, true, u("wang")});
    const int closed = bill({u(""), 4, 2004, true, u("li"), "0"});
    db.exec(u("UPDATE TM_BillDetail SET YearMonth = 202001 WHERE RecNo = :r"), {{u("r"), closed}});
    // Nobody printed this bill, so the update of ChargeUser to wang is what makes it another
    // cashier's.
    const int unprintedOthers = bill({open, 5, 0, false, u(""), "0"});
    db.exec(u("UPDATE TM_BillDetail SET ChargeUser = 'wang' WHERE RecNo = :r"), {{u("r"), unprintedOthers}});
    const int otherCompany = bill({u(""), 4, 2005, true, u("li"), "0", u("A"), u("02")});
    db.exec(u("UPDATE SY_Users SET suCompanyLists = '' WHERE suUserCode = 'li'"));

    // The answers are compared as prefixes. renumberAnswer serves both the single and the batch
    // call, and a null voidAnswer skips the void.
    struct Case {
        const char* what;
        int recNo;
        const char* voidAnswer;    // TM_SetCancleInvNo
        const char* reissueAnswer; // TM_AddInvDatas
        const char* renumberAnswer; // TM_SetEditBillNo
        const char* recodeAnswer;  // TM_SetEditBillCode
        const char* deleteAnswer;  // TM_DeleteBill
    };
    // The table also fixes which check answers first. Deleting a bill printed by another is
    // refused as printed and not for the missing right, while reissuing or renumbering another
    // cashier's unprinted bill is refused as unprinted.
    const Case cases[] = {
        {"settled", checkedBill, "proc:此票据已经核销，不能作废！", "proc:此票据已经核销，不能再复打！",
         "proc:此票据已经核销，不能更改票号！", "proc:此票据已经核销，不能修改发票代码！", "proc:此票据已经打印，不能删除！"},
        {"voided", voided, "proc:此票据已经作废，不能再进行此操作！", "proc:此票据已经作废，不能再复打！",
         "proc:此票据已经作废，不能更改票号！", "proc:此票据已经作废，不能再进行此操作！", "proc:此票据已经打印，不能删除！"},
        {"printed by another", others, "auth:您无权操作他人打印的票据，不能进行此操作！",
         "auth:您无权操作他人的票据，不能进行此操作！", "auth:您无权操作他人的票据，不能更改票号！",
         "auth:您无权操作他人的票据，不能进行此操作！", "proc:此票据已经打印，不能删除！"},
        {"closed period", closed, "proc:此票据所属月份已经月结，不能修改！", "proc:此票据所属月份已经月结，不能修改！",
         "proc:此票据所属月份已经月结，不能修改！", "proc:此票据所属月份已经月结，不能修改！",
         "proc:此票据已经打印，不能删除！"},
        {"unprinted, another cashier's", unprintedOthers, nullptr, "proc:此票据尚未打印，不能补打！", "proc:此票据尚未打印，不能更改票号！",
         "auth:您无权操作他人的票据，不能进行此操作！", "auth:您无权操作他人的票据，不能进行此操作！"},
        {"another company", otherCompany, "auth:", "auth:", "auth:", "auth:", "auth:"},
    };
    const QString before = bills();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The charge id is read from the bill itself, so the reissue is refused for the state of
        // the bill and not because charge and bill do not match.
        const QString chargeId = db.scalar(u("SELECT ChargeID FROM TM_BillDetail WHERE RecNo = :r"), {{u("r"), c.recNo}})
                                     .toString()
                                     .trimmed();
        // The unprinted bill has no expected answer here: a void of it would succeed and change
        // the snapshot compared after the loop.
        if (c.voidAnswer)
            EXPECT_TRUE(call("TM_SetCancleInvNo", {c.recNo, u("li")}).startsWith(u(c.voidAnswer)));
        // The call after the stream operator runs just when the expectation fails. It repeats the
        // request to show the answer, which works because a refusal leaves the bill as it was.
        EXPECT_TRUE(call("TM_AddInvDatas", {chargeId, c.recNo, u(""), u("")}).startsWith(u(c.reissueAnswer)))
            << call("TM_AddInvDatas", {chargeId, c.recNo, u(""), u("")}).toStdString();
        EXPECT_TRUE(call("TM_SetEditBillNo", {c.recNo, u("9999")}).startsWith(u(c.renumberAnswer)))
            << call("TM_SetEditBillNo", {c.recNo, u("9999")}).toStdString();
        EXPECT_TRUE(call("TM_SetEditBillNos", {u("%1:9999").arg(c.recNo)}).startsWith(u(c.renumberAnswer)));
        EXPECT_TRUE(call("TM_SetEditBillCode", {c.recNo, u("B")}).startsWith(u(c.recodeAnswer)));
        EXPECT_TRUE(call("TM_DeleteBill", {c.recNo}).startsWith(u(c.deleteAnswer)))
            << call("TM_DeleteBill", {c.recNo}).toStdString();
    }
    EXPECT_EQ(bills(), before);
    // Without the right nothing at all; with 5001009 another printer's bill is open.
    auto zhang = session(u("zhang"));
    EXPECT_TRUE(call(*zhang, u("TM_SetCancleInvNo"), {others, u("zhang")}).startsWith(u("auth:")));
    auto boss = session(u("boss"));
    // The renumbering has to come before the void, since a voided bill no longer takes a new
    // number.
    EXPECT_EQ(call(*boss, u("TM_SetEditBillNo"), {others, u("3003")}), QString());
    EXPECT_EQ(call(*boss, u("TM_DeleteBill"), {unprintedOthers}), QString());
    EXPECT_EQ(call(*boss, u("TM_SetCancleInvNo"), {others, u("boss")}), QString());
    EXPECT_EQ(state(others), u("3003|p1|c1|A|a0"));
    EXPECT_EQ(state(unprintedOthers), u("gone"));
}

TEST_F(BillMng, AVoidTakesABillNobodyPrintedButOtherChangesNeedTheRight) {
    const QString c = charge("C1", "30");
    const int a = bill({c, 0, 0, false, u("")});
    // The amount is 0 because bill a already uses up the charge of 30.
    const int b = bill({c, 1, 0, false, u(""), "0"});
    // li is the cashier of b, but the row has no print user, so changing its code counts as
    // touching another's bill.
    EXPECT_EQ(call("TM_SetEditBillCode", {b, u("B")}), u("auth:您无权操作他人的票据，不能进行此操作！"));
    EXPECT_EQ(call("TM_SetCancleInvNo", {a, u("li")}), QString());
    EXPECT_EQ(state(a), u("0|p0|c1|A|a0"));
    // The cashier's own unprinted row is deleted; printed rows never.
    db.exec(u("UPDATE TM_BillDetail SET ChargeUser = 'li'"));
    // The same user and the same row that were refused a new code: deleting goes by the cashier,
    // not by the printer.
    EXPECT_EQ(call("TM_DeleteBill", {b}), QString());
    EXPECT_EQ(state(b), u("gone"));
}

TEST_F(BillMng, ANewNumberMustBeFreeInItsCompanyKindAndCode) {
    const QString c = charge("C1", "30");
    const int target = bill({c, 0, 500});
    bill({u(""), 0, 600, false, u("li"), "0"});         // reserved
    bill({u(""), 0, 601, true, u("li"), "0"});          // printed
    // A voided bill keeps its number occupied, so 602 must be refused below.
    const int v = bill({u(""), 0, 602, true, u("li"), "0"});
    db.exec(u("UPDATE TM_BillDetail SET Canceled = 1 WHERE RecNo = :r"), {{u("r"), v}});
    bill({u(""), 1, 700, true, u("li"), "0"});          // another kind
    bill({u(""), 0, 701, true, u("li"), "0", u("B")});  // another code
    bill({u(""), 0, 702, true, u("li"), "0", u("A"), u("02")}); // another company
    struct Case {
        const char* number;
        const char* answer;
    };
    // The refused numbers come first and leave target at 500. The last three succeed one after the
    // other and move it from 500 to 700, 701 and 702, because the bills holding those numbers
    // differ in kind, code or company.
    const Case cases[] = {
        {"600", "proc:票号[600]:票号已经存在，请重新输入！"},
        {"601", "proc:票号[601]:票号已经使用，请重新输入！"},
        {"602", "proc:票号[602]:票号已经作废，请重新输入！"},
        {"0", "args:新票号不能为\"0\",请输入正确认的发票号码！"},
        {"12a", "args:票据号码只能是数字！"},
        {"1;DROP TABLE TM_BillDetail", "args:票据号码只能是数字！"},
        {"700", ""},
        {"701", ""},
        {"702", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.number);
        // Success is a null string and the table holds an empty one; QString treats the two as
        // equal.
        EXPECT_EQ(call("TM_SetEditBillNo", {target, u(k.number)}), u(k.answer));
    }
    EXPECT_EQ(state(target), u("702|p1|c0|A|a0"));
    // The number state the dialogs ask for, in the session's company.
    EXPECT_EQ(numberState(0, 601), 2);
    // The same number under another kind is free.
    EXPECT_EQ(numberState(7, 601), 0);
    EXPECT_EQ(numberState(0, 602), 3);
    // Number 500 was given up when target moved away, so it is free again.
    EXPECT_EQ(numberState(0, 500), 0);
}

TEST_F(BillMng, ABatchRenumberIsCheckedWholeAndMayShiftOntoItself) {
    const QString c1 = charge("C1", "10"), c2 = charge("C2", "10"), c3 = charge("C3", "10");
    const int a = bill({c1, 0, 100, true, u("li"), "10"});
    const int b = bill({c2, 0, 101, true, u("li"), "10"});
    const int d = bill({c3, 0, 102, true, u("li"), "10"});
    bill({u(""), 0, 104, true, u("li"), "0"});
    // +1 over 100..102: each new number but the last is a batch member's old one.
    EXPECT_EQ(call("TM_SetEditBillNos", {u("%1:101;%2:102;%3:103").arg(a).arg(b).arg(d)}), QString());
    // Checked line by line against the table, 100 to 101 would have failed because b still held
    // 101. The check has to leave out the old numbers of the batch's own bills.
    EXPECT_EQ(QStringList({state(a), state(b), state(d)}).join(u' '), u("101|p1|c0|A|a0 102|p1|c0|A|a0 103|p1|c0|A|a0"));
    // +1 again runs into 104: refused whole.
    const QString before = bills();
    // The first two lines, 101 to 102 and 102 to 103, would be fine alone. The third meets the
    // foreign bill on 104, and its refusal keeps the other two from being written.
    EXPECT_EQ(call("TM_SetEditBillNos", {u("%1:102;%2:103;%3:104").arg(a).arg(b).arg(d)}),
              u("proc:原票号[103]调整为[104]:票号已经使用，请重新输入！"));
    // Two lines onto one number: refused whole.
    EXPECT_EQ(call("TM_SetEditBillNos", {u("%1:200;%2:200").arg(a).arg(b)}), u("proc:新票号[200]重复,请重新调整!"));
    // A malformed second line refuses the batch although the first line is valid.
    EXPECT_TRUE(call("TM_SetEditBillNos", {u("%1:200;x").arg(a)}).startsWith(u("args:")));
    EXPECT_EQ(bills(), before);
}

TEST_F(BillMng, BlankNumbersAreVoidedOnceAndNeverPrinted) {
    for (int n = 100; n <= 109; ++n)
        ASSERT_EQ(call("TM_AddBillCancel", {u("01"), u(""), u("0"), QString::number(n), u("A"), 0, u("丢失")}), QString());
    // A voided blank number is a row of its own: cancelled, never printed and without a charge.
    EXPECT_EQ(scalar(u("SELECT COUNT(*) FROM TM_BillDetail WHERE Canceled = 1 AND Printed = 0 AND BillType = 0 "
                       "AND COALESCE(ChargeID, '') = '' AND BillNo BETWEEN 100 AND 109")),
              10);
    // Again, or onto a printed number: refused.
    EXPECT_EQ(call("TM_AddBillCancel", {u("01"), u("li"), u("0"), u("105"), u("A"), 0, u("")}),
              u("proc:票号[105]:票号已经作废，请重新输入！"));
    // Printing 105 is refused: the voided row holds the number.
    const QString c = charge("C1", "30");
    const int r = bill({c, 0, 0, false, u("")});
    // The message goes on to name the row that holds the number, so just its fixed start is
    // compared.
    EXPECT_TRUE(call("TM_ReserveBillNo", {c, u("li"), 105, r, u("A")}).startsWith(u("proc:票号[105]已被流水号")));
    // Printing is tried without a successful reservation, which shows that TM_SetPrinted checks
    // the number itself.
    EXPECT_TRUE(call("TM_SetPrinted", {c, u("li"), 105, r, u("A")}).startsWith(u("proc:票号[105]已被流水号")));
    EXPECT_EQ(state(r), u("0|p0|c0|A|a0"));
    // Kind 99 is stored as 7; other cashiers and other companies need rights.
    EXPECT_EQ(call("TM_AddBillCancel", {u("01"), u("li"), u("99"), u("105"), u("A"), 0, u("")}), QString());
    // Number 105 is already voided under kind 0, yet it is accepted here because numbers are
    // separate for each kind.
    EXPECT_EQ(scalar(u("SELECT COUNT(*) FROM TM_BillDetail WHERE BillType = 7 AND BillNo = 105")), 1);
    EXPECT_EQ(call("TM_AddBillCancel", {u("01"), u("wang"), u("0"), u("110"), u("A"), 0, u("")}),
              u("auth:您无权操作他人的票据，不能进行此操作！"));
    EXPECT_TRUE(call("TM_AddBillCancel", {u("02"), u("li"), u("0"), u("110"), u("A"), 0, u("")}).startsWith(u("auth:")));
    EXPECT_EQ(call("TM_AddBillCancel", {u("01"), u("li"), u("0"), u("11x"), u("A"), 0, u("")}), u("args:票据号码只能是数字！"));
    EXPECT_TRUE(call("TM_AddBillCancel", {u("01"), u("li"), u("8"), u("110"), u("A"), 0, u("")}).startsWith(u("args:")));
    EXPECT_TRUE(call("TM_AddBillCancel", {u("01"), u("li"), u("0"), u("110"), u("A"), 1, u("")}).startsWith(u("args:")));
    auto zhang = session(u("zhang"));
    EXPECT_TRUE(call(*zhang, u("TM_AddBillCancel"), {u("01"), u("zhang"), u("0"), u("110"), u("A"), 0, u("")})
                    .startsWith(u("auth:")));
    // The refused calls above aimed at 110, apart from the malformed 11x, so one count shows that
    // none of them left a row.
    EXPECT_EQ(scalar(u("SELECT COUNT(*) FROM TM_BillDetail WHERE BillNo = 110")), 0);
}

TEST_F(BillMng, AVoidRequestVoidsOnAuditAndRestoresOnUnaudit) {
    const QString c = charge("C1", "30");
    const int b = bill({c, 0, 800});
    // Inserts an unaudited request directly. Type 1 names a printed bill and carries its charge
    // and RecNo; type 0 is for a blank number and leaves both null. Returns the RecNo of the
    // request.
    auto request = [&](int cancelType, int number, int billRec, const char* company = "01") {
        db.exec(u("INSERT INTO TM_BillCancel (BillType, BillNo, BillCode, CancelType, CancelDesc, CreateDate, "
                  "CreateUser, Audited, CompCode, ChargeID, ChargeUser, bRecNo) VALUES (0, :n, 'A', :t, '打错', :d, "
                  "'li', 0, :co, :c, 'li', :b)"),
                {{u("n"), number},
                 {u("t"), cancelType},
                 {u("d"), QDateTime::currentDateTime()},
                 {u("co"), u(company)},
                 {u("c"), cancelType ? QVariant(c) : QVariant()},
                 {u("b"), billRec ? QVariant(billRec) : QVariant()}});
        return scalar(u("SELECT MAX(RecNo) FROM TM_BillCancel"));
    };
    auto audited = [&](int r) {
        return scalar(u("SELECT Audited FROM TM_BillCancel WHERE RecNo = %1").arg(r));
    };
    const int printed = request(1, 800, b);
    // The last argument chooses the direction: 1 audits the request, 0 takes the audit back.
    ASSERT_EQ(call("spTM_BillCancel", {printed, u("x"), u("2024-01-01"), 1}), QString());
    EXPECT_EQ(state(b), u("800|p1|c1|A|a0"));
    EXPECT_EQ(audited(printed), 1);
    // A repeated audit is refused, so a request cannot void twice.
    EXPECT_EQ(call("spTM_BillCancel", {printed, u("x"), u(""), 1}), u("proc:此申请已经审核!"));
    ASSERT_EQ(call("spTM_BillCancel", {printed, u("x"), u(""), 0}), QString());
    EXPECT_EQ(state(b), u("800|p1|c0|A|a0"));
    EXPECT_EQ(audited(printed), 0);

    // A blank number gets its voided row, and loses it again.
    const int blank = request(0, 900, 0);
    ASSERT_EQ(call("spTM_BillCancel", {blank, u("x"), u(""), 1}), QString());
    // Follows the number through the round trip: 3 while the request is audited, 0 again once the
    // audit is taken back.
    EXPECT_EQ(numberState(0, 900), 3);
    ASSERT_EQ(call("spTM_BillCancel", {blank, u("x"), u(""), 0}), QString());
    EXPECT_EQ(numberState(0, 900), 0);
    // A "blank" number a bill holds is refused.
    const int taken = request(0, 800, 0);
    EXPECT_EQ(call("spTM_BillCancel", {taken, u("x"), u(""), 1}), u("proc:票号[800]不是空白票号:票号已经使用，请重新输入！"));

    // Once the bill was reissued, or its charge checked out, it stays voided.
    ASSERT_EQ(call("spTM_BillCancel", {printed, u("x"), u(""), 1}), QString());
    // A second bill of 30 on the same charge stands for the reissue. Bringing b back now would put
    // 60 of bills on a charge of 30.
    const int again = bill({c, 0, 801});
    EXPECT_EQ(call("spTM_BillCancel", {printed, u("x"), u(""), 0}), u("proc:此票据已经补打，不能反审！"));
    checkOut(c);
    // Both reasons now apply, the reissue and the checkout, and the answer names the checkout, so
    // that check comes first.
    EXPECT_EQ(call("spTM_BillCancel", {printed, u("x"), u(""), 0}), u("proc:此票据的收费已经结账，不能反审！"));
    // A settled bill is never voided by a request.
    const int settled = request(1, 801, again);
    // Bill 801 was settled by the checkout of its charge above, although it is neither voided nor
    // reissued.
    EXPECT_EQ(call("spTM_BillCancel", {settled, u("x"), u(""), 1}), u("proc:此票据已经结账，不能作废！"));
    EXPECT_EQ(state(again), u("801|p1|c0|A|a0"));
    // Another company's request, and an operator without the audit right.
    const int foreign = request(0, 950, 0, "02");
    EXPECT_TRUE(call("spTM_BillCancel", {foreign, u("x"), u(""), 1}).startsWith(u("auth:")));
    auto zhang = session(u("zhang"));
    // The blank request is unaudited at this point, so the missing right is what stops zhang.
    EXPECT_TRUE(call(*zhang, u("spTM_BillCancel"), {blank, u("x"), u(""), 1}).startsWith(u("auth:")));
    EXPECT_EQ(audited(blank), 0);
}

TEST_F(BillMng, StatisticsCountUsedVoidedAndBlankNumbers) {
    const QString c = charge("C1", "30");
    bill({c, 0, 11, true, u("li"), "30"});
    bill({u(""), 0, 12, false, u("li"), "0"}); // reserved, never printed: blank
    for (int n : {13, 14, 15})
        call("TM_AddBillCancel", {u("01"), u("li"), u("0"), QString::number(n), u("A"), 0, u("")});
    const int v = bill({u(""), 0, 17, true, u("li"), "0"});
    // The voided bill gets an amount of 5 so that the voided total below differs from the live
    // total of 30.
    db.exec(u("UPDATE TM_BillDetail SET Canceled = 1, SumTotail = 5 WHERE RecNo = :r"), {{u("r"), v}});
    bill({u(""), 1, 16, true, u("li"), "0"}); // another kind
    const CallResult r = conn->callProcedure(u("TM_SetInvCount"), {u("li"), 10, 20, 0});
    ASSERT_EQ(r.data.rows.size(), 1);
    const Row& row = r.data.rows.first();
    // From 10 to 20 there are 11 numbers: 1 used (11), 4 voided (13, 14, 15, 17) and 6 blank (10,
    // 12, 16, 18, 19, 20). The three counts add up to 11. Number 16 is blank here because its bill
    // is of another kind.
    EXPECT_EQ(row.mid(0, 6), (Row{10, 20, 11, 1, 4, 6}));
    // Neighbouring numbers are joined into a range and single ones stand alone.
    EXPECT_EQ(row[6].toString(), u("13-15,17"));
    EXPECT_EQ(row[7].toString(), u("10,12,16,18-20"));
    const CallResult t = conn->callProcedure(u("TM_GetBillTotail"), {u("li"), 10, 20, 0});
    ASSERT_EQ(t.data.rows.size(), 3);
    // Row 0 holds the sum of the live bills and row 2 that of the voided ones.
    EXPECT_EQ(exactText(t.data.rows[0][1]), u("30"));
    EXPECT_EQ(exactText(t.data.rows[2][1]), u("5"));
    EXPECT_TRUE(call("TM_SetInvCount", {u("li"), 20, 10, 0}).startsWith(u("args:")));
    EXPECT_TRUE(call("TM_SetInvCount", {u("li"), 1, 100001, 0}).startsWith(u("limit:")));
    // The temporary session lives until the end of the full expression, so it is still open during
    // the call.
    EXPECT_TRUE(call(*session(u("zhang")), u("TM_SetInvCount"), {u("li"), 10, 20, 0}).startsWith(u("auth:")));
}

TEST_F(BillMng, TheListsShowTheCompanysBillsAndAnOperatorsOwnWithoutTheRight) {
    const QString c = charge("C1", "30");
    bill({c, 0, 1, true, u("li")});
    const int w = bill({u(""), 0, 2, true, u("wang"), "0"});
    db.exec(u("UPDATE TM_BillDetail SET ChargeUser = 'wang', CustName = '50%_off' WHERE RecNo = :r"), {{u("r"), w}});
    bill({u(""), 0, 3, true, u("li"), "0", u("A"), u("02")});
    const QString today = QDate::currentDate().toString(u("yyyy-MM-dd"));
    // Calls the procedure directly and not through call(), so a refusal throws and fails the test
    // instead of looking like an empty list.
    auto count = [&](ProviderConnection& s, const char* proc, const QVariantList& args) {
        return s.callProcedure(u(proc), args).data.rows.size();
    };
    // Company 01 has two bills, but li lacks 5001009 and sees just the one li printed. boss gets
    // both in the next query.
    EXPECT_EQ(count(*conn, "TM_HistoryBillDetails", {u("01"), today, today, u("li"), u(""), u("")}), 1);
    auto boss = session(u("boss"));
    EXPECT_EQ(count(*boss, "TM_HistoryBillDetails", {u("01"), today, today, u("boss"), u(""), u("")}), 2);
    EXPECT_EQ(count(*boss, "TM_HistoryBillDetails", {u("01"), today, today, u("boss"), u(""), u("2")}), 1);
    // The percent sign and underscore must be matched literally. As wildcards they would also fit
    // the other customer's name and the count would be 2.
    EXPECT_EQ(count(*boss, "TM_QueryBillDetails", {u("01"), today, today, u(""), u(""), u("%_"), u("0"), u(""), u("")}), 1);
    EXPECT_EQ(count(*boss, "TM_QueryBillDetails", {u("01"), today, today, u("wang"), u(""), u(""), u(""), u("1"), u("1")}), 0);
    EXPECT_EQ(count(*boss, "TM_BatPrintQuery", {u("01"), today, today, u(""), 0, 2, u(""), u(""), u(""), u(""), 10}), 1);
    EXPECT_TRUE(call("TM_HistoryBillDetails", {u("02"), today, today, u("li"), u(""), u("")}).startsWith(u("auth:")));
}

// ---- two offices at once (PostgreSQL) ----

class BillMngRace : public BillMng {
protected:
    // The base setup runs first because isPostgres() and the extra group need the filled database.
    // Skipping here keeps the test body from running, while TearDown still checks the invariants.
    void SetUp() override {
        BillMng::SetUp();
        if (!db.isPostgres())
            GTEST_SKIP() << "two writers at once need PostgreSQL";
        // wang joins the head group so that wang may act on a bill li printed. Without it wang
        // would fail for the missing right and the case would not test the race.
        db.exec(u("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                  "VALUES ('wang', 'hd', 'wang', 'head')"));
    }
    // Holds the rows locked until both racers wait on them, then lets them go.
    void hold(const QString& lockSql) {
        // Opens a transaction on the fixture's own connection; releaseWhenWaiting() must follow to
        // end it. A failed ASSERT leaves just this helper, and the calling case goes on.
        QSqlDatabase d = db.db();
        ASSERT_TRUE(d.transaction());
        QSqlQuery q(d);
        ASSERT_TRUE(q.exec(lockSql)) << q.lastError().text().toStdString();
    }
    void releaseWhenWaiting(int n) {
        // Waiting first makes the two calls overlap. Without it, one racer could finish before the
        // other began and the case would pass without any contention.
        waitForLockWaiters(db, n);
        db.db().commit();
    }
};

TEST_F(BillMngRace, TwoOfficesRenumberIntoOneNumberOneWins) {
    const QString c1 = charge("C1", "30"), c2 = charge("C2", "30");
    const int a = bill({c1, 0, 300});
    const int b = bill({c2, 0, 301, true, u("wang")});
    // The session is closed once the charges exist. charge(), checkOut(), numberState() and the
    // short call() use conn and cannot be used from here on.
    conn.reset();
    // The racers change different rows, so once these locks are gone a row lock alone would not
    // keep them apart. One winner means the number itself is guarded.
    hold(u("SELECT RecNo FROM TM_BillDetail WHERE RecNo IN (%1, %2) FOR UPDATE").arg(a).arg(b));
    // recNo is captured by value because the inner function runs after the outer one has returned.
    auto renumber = [](int recNo) {
        return [recNo](ProviderConnection& c) {
            c.callProcedure(u("TM_SetEditBillNo"), {recNo, u("555")});
            return u("ok");
        };
    };
    Racer x(db, u("li"), kPw, renumber(a));
    Racer y(db, u("wang"), kPw, renumber(b));
    releaseWhenWaiting(2);
    const QStringList results{x.result(), y.result()};
    // filter() matches substrings: one result is "ok" and the other starts with an exclamation
    // mark and the refusal.
    EXPECT_EQ(results.filter(u("ok")).size(), 1) << results.join(u' ').toStdString();
    EXPECT_EQ(results.filter(u("!proc:票号[555]")).size(), 1) << results.join(u' ').toStdString();
    EXPECT_EQ(scalar(u("SELECT COUNT(*) FROM TM_BillDetail WHERE BillNo = 555")), 1);
}

TEST_F(BillMngRace, TwoOfficesReissueOneBillOneWins) {
    const QString c1 = charge("C1", "30");
    const int a = bill({c1, 0, 400});
    conn.reset();
    hold(u("SELECT RecNo FROM TM_BillDetail WHERE RecNo = %1 FOR UPDATE").arg(a));
    // The winner answers with a RecNo that is not known in advance, so the case counts the refusal
    // instead of the success.
    auto reissue = [&](ProviderConnection& c) {
        return c.callProcedure(u("TM_AddInvDatas"), {c1, a, u(""), u("")}).data.rows.value(0).value(0).toString();
    };
    Racer x(db, u("li"), kPw, reissue);
    Racer y(db, u("wang"), kPw, reissue);
    releaseWhenWaiting(2);
    const QStringList results{x.result(), y.result()};
    // The loser finds the bill already voided by the winner, which shows that the state is checked
    // after the wait for the lock and not before it.
    EXPECT_EQ(results.filter(u("!proc:此票据已经作废，不能再复打！")).size(), 1) << results.join(u' ').toStdString();
    // The old bill is voided and one copy is live. Two copies would bill 60 on a charge of 30.
    EXPECT_EQ(scalar(u("SELECT COUNT(*) FROM TM_BillDetail WHERE ChargeID = '%1' AND Canceled = 0").arg(c1)), 1);
}

} // namespace
