// The bill and report procedures through an in-process connection, on both
// backends: a printed bill is recorded once with the number on its paper,
// a number belongs to one bill per company, kind and invoice code, a
// reprint is marked, refusals write nothing; a report runs only a report
// procedure the server registered, with typed values, and a parameter's
// stored list statement runs read only with the session's company.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "tests/support/Refusal.h"
#include "tests/support/TestDb.h"

#include <QDate>
#include <QStringList>
#include <gtest/gtest.h>

using namespace aq;
using aq::test::TestDb;

namespace {

// Each password is used twice, hashed into SY_Users when the user is seeded and in plain text at
// login, so both places must read the same constant.
const QString kReportsCashierPassword = QStringLiteral("li-pw");
const QString kClerkPassword = QStringLiteral("zhang-pw");

// GoogleTest builds a new fixture object for each test, so db, conn and the seeded rows are made
// again every time. A test can therefore use short charge numbers such as C1 and count over whole
// tables without regard to the other tests.
class BillsReports : public ::testing::Test {
protected:
    // The order matters: companies, group, rights and users are written first, and only then does
    // the session open and log in as li, whose account must exist by that time.
    void SetUp() override {
        // Companies 01 and 02 where the cashier li works (bill printing,
        // the bill list report), 03 apart; the clerk zhang of 01 without
        // rights.
        for (const char* sql : {
                 "INSERT INTO SY_Company (coParentNo, coCompanyCode, coCompanyName, coShortName, coDel) "
                 "VALUES (1, '03', '城北分公司', '城北', 0)",
                 "INSERT INTO SY_Company (coParentNo, coCompanyCode, coCompanyName, coShortName, coDel) "
                 "VALUES (1, '01', '城东分公司', '城东', 0)",
                 "INSERT INTO SY_Company (coParentNo, coCompanyCode, coCompanyName, coShortName, coDel) "
                 "VALUES (1, '02', '城西分公司', '城西', 0)",
                 "INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                 "VALUES ('sf', '收费组', '1', '收费', '')",
                 "INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                 "VALUES ('li', 'sf', '李四', '收费组')",
                 "INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('sf', 5003004)",
                 "INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('sf', 9911)",
             })
            db.exec(QString::fromUtf8(sql));
        // Both users have 01 as their own company, and li also gets 02 through suCompanyLists
        // while zhang gets a null list. Names go through fromUtf8 because they hold Chinese text;
        // the codes are plain ASCII. The password is stored hashed, since login is given the plain
        // one.
        for (const auto& [code, name, password] :
             {std::tuple{"li", "李四", kReportsCashierPassword}, std::tuple{"zhang", "张三", kClerkPassword}})
            db.exec(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, "
                                   "suStates, suChangePSWSelf, suCompanyLists) VALUES (:c, :n, :p, '', '01', 0, 1, :l)"),
                    {{QStringLiteral("c"), QString::fromLatin1(code)},
                     {QStringLiteral("l"), QString::fromLatin1(code) == QLatin1String("li") ? QStringLiteral("02") : QString()},
                     {QStringLiteral("n"), QString::fromUtf8(name)},
                     {QStringLiteral("p"), server::hashPassword(password, true)}});
        // A failed ASSERT here is fatal, and GoogleTest then skips the test body, so no test runs
        // with a connection that is not logged in.
        conn = std::make_unique<LocalConnection>(db.location());
        ASSERT_EQ(TestDb::login(*conn, QStringLiteral("li"), kReportsCashierPassword), QStringLiteral("0"));
    }

    /// A bill row of a charge; its RecNo.
    int bill(const QString& charge, int type, const QString& company = QStringLiteral("01"),
             const QString& amount = QStringLiteral("88.5"), const QString& code = QString(), int canceled = 0) {
        // Printed and BillNo are left out, so a new bill starts with the column defaults, which
        // the tests read as 0. An empty code is stored as NULL, not as an empty text. The charge
        // time is fixed at 2024-03-05 09:30 and the cashier at li, which the report tests rely on
        // when they ask for that day.
        db.exec(QStringLiteral("INSERT INTO TM_BillDetail (ChargeID, BillType, CompCode, SumTotail, ATotail9, "
                               "String8, Canceled, ChargeDate, ChargeUser, CustID, CustName) "
                               "VALUES (:c, :t, :co, :a, 0, :s8, :x, :d, 'li', 'C001', '王小二')"),
                {{QStringLiteral("c"), charge},
                 {QStringLiteral("t"), type},
                 {QStringLiteral("co"), company},
                 {QStringLiteral("a"), amount},
                 {QStringLiteral("s8"), code.isEmpty() ? QVariant() : QVariant(code)},
                 {QStringLiteral("x"), canceled},
                 {QStringLiteral("d"), QDateTime(QDate(2024, 3, 5), QTime(9, 30))}});
        // The highest RecNo is that of the row just inserted as long as RecNo grows with each
        // insert and nothing else inserts in between, which holds for these single-threaded tests.
        return db.scalar(QStringLiteral("SELECT MAX(RecNo) FROM TM_BillDetail")).toInt();
    }
    // For prints that must succeed: a refusal leaves here as a ServerError and fails the test. The
    // operator argument is deliberately a name that is not the session's, so row() can show whose
    // name was recorded.
    void setPrinted(const QString& charge, int number, int recNo, const QString& code) {
        conn->callProcedure(QStringLiteral("TM_SetPrinted"), {charge, QStringLiteral("someone"), number, recNo, code});
    }
    // Turns the outcome of a call into one text, "code:message" for a refusal. Tests compare only
    // a prefix: "auth:" checks the kind of refusal, a longer prefix also checks the wording. Other
    // exception types are not caught and fail the test. It always calls as li through conn;
    // another user's call needs its own connection.
    QString refusal(const QString& procedure, const QVariantList& args) {
        try {
            conn->callProcedure(procedure, args);
        } catch (const ServerError& e) {
            return e.code() + u':' + e.message();
        }
        // This text has no colon, so it can never match an expected prefix such as "proc:".
        return QStringLiteral("accepted");
    }
    // Tests address the result by position: 0 Printed, 1 BillNo, 2 String8, 3 PrintUser, 4
    // PrintUserName, 5 Added. A change in the column order must be carried into every value(n) and
    // mid() on it. PrintUser is trimmed so that padding does not affect the comparison.
    QVariantList row(int recNo) {
        QSqlQuery q = db.exec(QStringLiteral("SELECT Printed, BillNo, String8, PrintUser, PrintUserName, Added "
                                             "FROM TM_BillDetail WHERE RecNo = :r"),
                              {{QStringLiteral("r"), recNo}});
        // With no such row the list is empty, and value(n).toInt() on it reads as 0.
        if (!q.next())
            return {};
        return {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(), q.value(3).toString().trimmed(),
                q.value(4).toString(), q.value(5).toInt()};
    }
    int count(const QString& sql) { return db.scalar(sql).toInt(); }

    // Declared before conn on purpose: members are destroyed in reverse order, so the connection
    // closes before the database it uses goes away.
    TestDb db;
    // Held by pointer because it can be made only in SetUp, after the rows it logs in with are
    // written.
    std::unique_ptr<LocalConnection> conn;
};

TEST_F(BillsReports, APrintedBillIsRecordedOnceWithTheNumberOnItsPaper) {
    const int r = bill(QStringLiteral("C1"), 0);
    // The spaces around C1 are intended: the bill is stored under "C1", so the call succeeds only
    // if the charge number is trimmed before it is compared.
    setPrinted(QStringLiteral(" C1 "), 1001, r, QStringLiteral("CODE-A"));
    // The operator is the session's, not the one the call names.
    EXPECT_EQ(row(r), (QVariantList{1, 1001, QStringLiteral("CODE-A"), QStringLiteral("li"), QStringLiteral("李四"), 0}));
    // Another session printed it meanwhile with its own number: refused.
    EXPECT_TRUE(refusal(QStringLiteral("TM_SetPrinted"), {QStringLiteral("C1"), QString(), 2001, r, QStringLiteral("CODE-A")})
                    .startsWith(QStringLiteral("proc:")));
    // Position 1 is BillNo: the refused 2001 has not replaced the first number.
    EXPECT_EQ(row(r).value(1).toInt(), 1001);
}

TEST_F(BillsReports, ANumberBelongsToOneBillPerCompanyKindAndInvoiceCode) {
    // The argument bill(...) inserts the row before setPrinted is entered, so creating and
    // printing fit in one statement. This bill takes 1001 for company 01, kind 0 and CODE-A, and
    // the cases below vary one part of that key at a time.
    setPrinted(QStringLiteral("C1"), 1001, bill(QStringLiteral("C1"), 0), QStringLiteral("CODE-A"));
    // Kind 3 with number 0 and, on the next line, kind 2 with number 7 are set up so that the last
    // two cases can repeat the very same number and still be accepted.
    setPrinted(QStringLiteral("C1"), 0, bill(QStringLiteral("C1"), 3), QString());
    setPrinted(QStringLiteral("C1"), 7, bill(QStringLiteral("C1"), 2), QString());
    struct Case {
        const char* what;
        int type;
        const char* company;
        const char* code;
        int number;
        // True when the call must be refused because C1 already holds the number.
        bool taken;
    };
    // The cases share one database, so each accepted one leaves its number in use for those after
    // it. Their keys all differ from each other, so the order does not change the results.
    const Case cases[] = {
        {"same company, kind and code", 0, "01", "CODE-A", 1001, true},
        {"another invoice code", 0, "01", "CODE-B", 1001, false},
        {"another kind", 1, "01", "CODE-A", 1001, false},
        {"another company", 0, "02", "CODE-A", 1001, false},
        {"advance receipts carry no number", 3, "01", "", 0, false},
        {"VAT invoices keep their own range", 2, "01", "", 7, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Charges run from D1 to D6, none equal to C1, so a refusal that names C1 can only mean
        // the bill printed at the start.
        const QString charge = QStringLiteral("D%1").arg(++n);
        const int r = bill(charge, c.type, QString::fromLatin1(c.company));
        const QString answer =
            refusal(QStringLiteral("TM_SetPrinted"), {charge, QString(), c.number, r, QString::fromLatin1(c.code)});
        // The comparison works in both directions: a taken number must give this message and a
        // free one must not. If a free case were refused for some other reason, this line would
        // still pass, but the Printed check below would find 0 instead of 1.
        EXPECT_EQ(answer.startsWith(QStringLiteral("proc:票号[1001]已被流水号[C1]")), c.taken) << answer.toStdString();
        EXPECT_EQ(row(r).value(0).toInt(), c.taken ? 0 : 1);
    }
    // The database itself keeps the rule, whoever writes.
    EXPECT_THROW(db.exec(QStringLiteral("INSERT INTO TM_BillDetail (ChargeID, BillType, CompCode, String8, BillNo) "
                                        "VALUES ('X', 0, '01', 'CODE-A', 1001)")),
                 std::runtime_error);
}

TEST_F(BillsReports, RefusedPrintsWriteNothing) {
    // One valid row, one cancelled and one of company 03, where li does not work. The valid row is
    // reused in the cases whose fault lies in the other arguments.
    const int ok = bill(QStringLiteral("C1"), 0);
    const int canceled = bill(QStringLiteral("C2"), 0, QStringLiteral("01"), QStringLiteral("10"), QString(), 1);
    const int other = bill(QStringLiteral("C3"), 0, QStringLiteral("03"));
    struct Case {
        const char* what;
        QVariantList args;
        const char* code;
    };
    // The arguments are charge, operator, number, RecNo and invoice code. Except for the negative
    // case all ask for 5, which no bill holds, so a duplicate number cannot be the cause of the
    // refusal. The code tells the causes apart: "proc" for the state of the bill, "auth" for the
    // company, "args" for a bad value.
    const Case cases[] = {
        {"unknown bill row", {QStringLiteral("C1"), QString(), 5, 9999, QString()}, "proc"},
        {"bill row of another charge", {QStringLiteral("C9"), QString(), 5, ok, QString()}, "proc"},
        {"cancelled bill", {QStringLiteral("C2"), QString(), 5, canceled, QString()}, "proc"},
        {"bill of a company the session does not work in", {QStringLiteral("C3"), QString(), 5, other, QString()}, "auth"},
        {"negative number", {QStringLiteral("C1"), QString(), -1, ok, QString()}, "args"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The colon is added so that the whole code must match and not just its beginning.
        EXPECT_TRUE(refusal(QStringLiteral("TM_SetPrinted"), c.args).startsWith(QString::fromLatin1(c.code) + u':'));
    }
    // Counting over the whole table also finds a write that landed on a different bill from the
    // one named in the call.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TM_BillDetail WHERE Printed = 1 OR BillNo <> 0")), 0);
    // An operator without the right to print bills.
    LocalConnection clerk(db.location());
    ASSERT_EQ(TestDb::login(clerk, QStringLiteral("zhang"), kClerkPassword), QStringLiteral("0"));
    // The bill and the number would be acceptable from li, so only the clerk's missing right can
    // stop this call.
    EXPECT_THROW(clerk.callProcedure(QStringLiteral("TM_SetPrinted"), {QStringLiteral("C1"), QString(), 5, ok, QString()}),
                 ServerError);
    EXPECT_EQ(row(ok).value(0).toInt(), 0);
}

TEST_F(BillsReports, AReprintKeepsTheNumberAndIsMarked) {
    const int r = bill(QStringLiteral("C1"), 4);
    setPrinted(QStringLiteral("C1"), 3001, r, QStringLiteral("PR-1"));
    // A printed bill can be printed again only under its own number: 3002 is refused, and Added is
    // still 0 afterwards.
    EXPECT_TRUE(refusal(QStringLiteral("TM_SetPrinted"), {QStringLiteral("C1"), QString(), 3002, r, QStringLiteral("PR-1")})
                    .startsWith(QStringLiteral("proc:")));
    EXPECT_EQ(row(r).value(5).toInt(), 0);
    // The same number again is a reprint. The invoice code is passed empty here, yet the row must
    // keep PR-1 from the first print, and Added goes from 0 to 1.
    setPrinted(QStringLiteral("C1"), 3001, r, QString());
    EXPECT_EQ(row(r), (QVariantList{1, 3001, QStringLiteral("PR-1"), QStringLiteral("li"), QStringLiteral("李四"), 1}));
}

TEST_F(BillsReports, ANumberIsReservedOnItsBillBeforeItPrints) {
    const QString code = QStringLiteral("CODE-A");
    const int r = bill(QStringLiteral("C1"), 0);
    // The charge defaults to C1 because most calls concern the first bill. Going through refusal()
    // lets success and refusal be compared as text.
    const auto reserve = [&](int number, int recNo, const QString& charge = QStringLiteral("C1")) {
        return refusal(QStringLiteral("TM_ReserveBillNo"), {charge, QString(), number, recNo, code});
    };
    EXPECT_EQ(reserve(1001, r), QStringLiteral("accepted"));
    // The row holds the number, unprinted.
    EXPECT_EQ(row(r).mid(0, 3), (QVariantList{0, 1001, code}));
    // Nobody else gets it, nor another number for that row.
    const int other = bill(QStringLiteral("C2"), 0);
    // An unprinted bill blocks its number just as a printed one does, and the message names the
    // charge that holds it.
    EXPECT_TRUE(reserve(1001, other, QStringLiteral("C2")).startsWith(QStringLiteral("proc:票号[1001]已被流水号[C1]")));
    // The number 1002 is free at this point, so the refusal comes from the row, which already
    // holds 1001.
    EXPECT_TRUE(reserve(1002, r).startsWith(QStringLiteral("proc:票据记录")));
    // Recorded only with the number it holds.
    EXPECT_TRUE(refusal(QStringLiteral("TM_SetPrinted"), {QStringLiteral("C1"), QString(), 1005, r, code})
                    .startsWith(QStringLiteral("proc:")));
    setPrinted(QStringLiteral("C1"), 1001, r, code);
    // The number and code are as reserved; only Printed has changed from 0 to 1.
    EXPECT_EQ(row(r).mid(0, 3), (QVariantList{1, 1001, code}));
    // A printed bill takes no reservation.
    EXPECT_TRUE(reserve(1003, r).startsWith(QStringLiteral("proc:")));

    // A paper that did not print gives its number back; the number is free again.
    ASSERT_EQ(reserve(1002, other, QStringLiteral("C2")), QStringLiteral("accepted"));
    // A release names the bill by RecNo and also gives the number, which must be the one the row
    // holds.
    EXPECT_EQ(refusal(QStringLiteral("TM_ReleaseBillNo"), {other, 1002}), QStringLiteral("accepted"));
    EXPECT_EQ(row(other).mid(0, 2), (QVariantList{0, 0}));
    // The row now holds 0 instead of 1002, so repeating the release is refused and does not pass
    // silently.
    EXPECT_TRUE(refusal(QStringLiteral("TM_ReleaseBillNo"), {other, 1002}).startsWith(QStringLiteral("proc:")));
    EXPECT_TRUE(refusal(QStringLiteral("TM_ReleaseBillNo"), {r, 1001}).startsWith(QStringLiteral("proc:")))
        << "a printed bill keeps its number";
    const int third = bill(QStringLiteral("C3"), 0);
    // This shows that the number is really free: 1002, reserved and released on C2, goes to a new
    // bill.
    EXPECT_EQ(reserve(1002, third, QStringLiteral("C3")), QStringLiteral("accepted"));
}

TEST_F(BillsReports, RefusedReservationsWriteNothing) {
    // Bill numbers managed: a bill is reserved only by a number (without
    // management number 0 lets the system number the bill).
    db.exec(QStringLiteral("UPDATE SY_Params SET TM_InvMng = 1"));
    // Charge C1 has three bills of kinds 0, 2 and 3 that differ in RecNo, so the VAT and advance
    // receipt cases are refused for their kind and not for a wrong charge.
    const int ok = bill(QStringLiteral("C1"), 0);
    const int vat = bill(QStringLiteral("C1"), 2);
    const int advance = bill(QStringLiteral("C1"), 3);
    const int canceled = bill(QStringLiteral("C2"), 0, QStringLiteral("01"), QStringLiteral("10"), QString(), 1);
    const int foreign = bill(QStringLiteral("C3"), 0, QStringLiteral("03"));
    struct Case {
        const char* what;
        QVariantList args;
        const char* code;
    };
    // Number 0 is refused here as a bad argument because bill numbers are managed in this test.
    // The other cases ask for 5, which is free, so each fails for the reason its text gives.
    const Case cases[] = {
        {"unknown bill row", {QStringLiteral("C1"), QString(), 5, 9999, QString()}, "proc"},
        {"bill row of another charge", {QStringLiteral("C9"), QString(), 5, ok, QString()}, "proc"},
        {"cancelled bill", {QStringLiteral("C2"), QString(), 5, canceled, QString()}, "proc"},
        {"bill of a company the session does not work in", {QStringLiteral("C3"), QString(), 5, foreign, QString()}, "auth"},
        {"no number", {QStringLiteral("C1"), QString(), 0, ok, QString()}, "args"},
        {"a VAT invoice", {QStringLiteral("C1"), QString(), 5, vat, QString()}, "args"},
        {"an advance receipt", {QStringLiteral("C1"), QString(), 5, advance, QString()}, "args"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(refusal(QStringLiteral("TM_ReserveBillNo"), c.args).startsWith(QString::fromLatin1(c.code) + u':'));
    }
    // The bill of company 03 does not hold number 5 either, but the answer must be "auth": the
    // company is checked before the state of the row is reported.
    EXPECT_TRUE(refusal(QStringLiteral("TM_ReleaseBillNo"), {foreign, 5}).startsWith(QStringLiteral("auth:")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TM_BillDetail WHERE Printed = 1 OR BillNo <> 0")), 0);
    // An operator without the right to print bills.
    LocalConnection clerk(db.location());
    ASSERT_EQ(TestDb::login(clerk, QStringLiteral("zhang"), kClerkPassword), QStringLiteral("0"));
    EXPECT_THROW(clerk.callProcedure(QStringLiteral("TM_ReserveBillNo"), {QStringLiteral("C1"), QString(), 5, ok, QString()}),
                 ServerError);
    EXPECT_EQ(row(ok).value(1).toInt(), 0);
}

TEST_F(BillsReports, TheLastChargeOfACashier) {
    // The look-up answers the bill template design (票据样式设计).
    db.exec(QStringLiteral("INSERT INTO SY_UserFunc (sufUserCode, sufFunCode) VALUES ('li', 5004)"));
    // All three bills get the same cashier and the same charge time from bill(), so neither of
    // these can decide which charge is the last.
    bill(QStringLiteral("C1"), 0);
    bill(QStringLiteral("C2"), 1);
    // Inserted last on purpose: without the company restriction the look-up would answer C3
    // instead of C2.
    bill(QStringLiteral("C3"), 0, QStringLiteral("03"));
    // The charge of company 03 is not the session's.
    EXPECT_EQ(conn->callFunction(QStringLiteral("TM_GetLastChargeID"), {QStringLiteral("li")}).toString(),
              QStringLiteral("C2"));
    // Another cashier's last charge needs the right to act for other cashiers.
    EXPECT_TRUE(aq::test::refusal([&] { conn->callFunction(QStringLiteral("TM_GetLastChargeID"), {QStringLiteral("nobody")}); })
                    .startsWith(u"auth:"));
}

// ---- reports ----

QStringList fieldNames(const DataPacket& p) {
    QStringList out;
    for (const FieldDef& f : p.fields)
        out << f.name;
    return out;
}

TEST_F(BillsReports, AReportRunsItsRegisteredProcedureWithTypedValues) {
    // Of the three bills only this one is printed, which the printed-only run below depends on.
    setPrinted(QStringLiteral("C1"), 1001, bill(QStringLiteral("C1"), 0, QStringLiteral("01"), QStringLiteral("120.5")),
               QString());
    bill(QStringLiteral("C2"), 4, QStringLiteral("01"), QStringLiteral("30"));
    // li works in company 02 as well, so this bill is kept out by the report's company value and
    // not by a missing right.
    bill(QStringLiteral("C3"), 0, QStringLiteral("02"), QStringLiteral("7"));
    const QDate day(2024, 3, 5);
    auto run = [&](const QVariantList& values) {
        // Appending one QVariantList to another adds its elements, so the procedure receives one
        // flat list: the report name followed by the six values.
        QVariantList args{QStringLiteral("票据明细表")};
        return conn->callProcedure(QStringLiteral("RP_RunReport"), args << values).data;
    };
    // Company, from, to, kind (-1 all), cashier ('' all), printed only.
    const DataPacket all = run({QStringLiteral("01"), day, day, QVariant::fromValue(Decimal(-1)), QString(), 0});
    EXPECT_EQ(fieldNames(all).mid(0, 7), (QStringList{QStringLiteral("票号"), QStringLiteral("票据类型"),
                                                      QStringLiteral("流水号"), QStringLiteral("收费日期"),
                                                      QStringLiteral("户号"), QStringLiteral("户名"),
                                                      QStringLiteral("金额")}));
    // C1 and C2 remain, the two bills of company 01. Both were charged at 09:30 while from and to
    // are the same date, so the end date has to cover the whole day.
    ASSERT_EQ(all.rows.size(), 2);
    EXPECT_EQ(all.rows[0][0].toInt(), 1001);
    EXPECT_EQ(all.rows[0][1].toString(), QStringLiteral("水费发票"));
    // Amounts are compared as Decimal, which keeps binary rounding out of the check.
    EXPECT_EQ(all.rows[0][6].value<Decimal>(), Decimal::fromString(u"120.5"));
    // Values as texts convert too; the kind and the printed flag narrow.
    EXPECT_EQ(run({QStringLiteral("01"), QStringLiteral("2024-03-05"), QStringLiteral("2024-03-05"), QStringLiteral("4"),
                   QStringLiteral("li"), QStringLiteral("0")})
                  .rows.size(),
              1);
    // With the printed flag set, C2 drops out and C1 is left.
    EXPECT_EQ(run({QStringLiteral("01"), day, day, QVariant::fromValue(Decimal(-1)), QString(), 1}).rows.size(), 1);
    // The range is 6 to 7 March, after every bill. The kind is a plain int here, so it is accepted
    // as a Decimal, a text and an int.
    EXPECT_EQ(run({QStringLiteral("01"), day.addDays(1), day.addDays(2), -1, QString(), 0}).rows.size(), 0);
}

TEST_F(BillsReports, TheBillReportsReadTheBillsCarriedForwardToHistory) {
    // The summary report needs a right that the fixture does not grant; li starts with 9911, which
    // covers the bill list.
    db.exec(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('sf', 9912)"));
    bill(QStringLiteral("C1"), 0, QStringLiteral("01"), QStringLiteral("120.5"));
    bill(QStringLiteral("C2"), 0, QStringLiteral("01"), QStringLiteral("30.25"));
    bill(QStringLiteral("C3"), 0, QStringLiteral("01"), QStringLiteral("7"), QString(), 1);
    // The carry-forward has moved C1 and the cancelled C3 into the history
    // table as they were.
    db.exec(QStringLiteral("INSERT INTO TM_BillDetail_His SELECT * FROM TM_BillDetail WHERE ChargeID IN ('C1', 'C3')"));
    // The copied rows must leave the current table, or the reports would count them twice. After
    // this C2 is in the current table and C1 and C3 are in the history.
    db.exec(QStringLiteral("DELETE FROM TM_BillDetail WHERE ChargeID IN ('C1', 'C3')"));
    const QDate day(2024, 3, 5);
    const DataPacket summary =
        conn->callProcedure(QStringLiteral("RP_RunReport"), {QStringLiteral("票据汇总表"), QStringLiteral("01"), day, day}).data;
    // All three bills belong to li, so they come together in one row: column 2 counts the valid
    // bills, column 3 adds their amounts and column 4 counts the cancelled ones.
    ASSERT_EQ(summary.rows.size(), 1);
    EXPECT_EQ(summary.rows[0][0].toString(), QStringLiteral("li"));
    EXPECT_EQ(summary.rows[0][2].toInt(), 2) << "the valid bills of both tables";
    // 120.5 from the history plus 30.25 from the current table gives 150.75; the cancelled 7 is
    // not added.
    EXPECT_EQ(summary.rows[0][3].value<Decimal>(), Decimal::fromString(u"150.75"));
    EXPECT_EQ(summary.rows[0][4].toInt(), 1) << "the cancelled one";
    const DataPacket list = conn->callProcedure(QStringLiteral("RP_RunReport"),
                                                {QStringLiteral("票据明细表"), QStringLiteral("01"), day, day,
                                                 QVariant::fromValue(Decimal(-1)), QString(), 0})
                                .data;
    // The charges are sorted before comparing, so the test does not depend on how rows of the two
    // tables are ordered. Unlike the sum, the list includes the cancelled C3.
    QStringList charges;
    for (const Row& r : list.rows)
        charges << r[2].toString();
    charges.sort();
    EXPECT_EQ(charges, (QStringList{QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C3")}));
}

TEST_F(BillsReports, AReportRunsNothingButARegisteredReportProcedure) {
    // This row and the next use right 9911, which li has, so their refusal comes from the command
    // they name and not from a missing right.
    db.exec(QStringLiteral("INSERT INTO RP_Reports (rptName, rptRunProcName, rptFunCode, rptTypeid) "
                           "VALUES ('删用户', 'SY_DelUser', 9911, 1)"));
    db.exec(QStringLiteral("INSERT INTO RP_Reports (rptName, rptRunProcName, rptFunCode, rptTypeid) "
                           "VALUES ('语句', 'select * from SY_Users', 9911, 1)"));
    // The reverse case: the command is a report procedure, but li has no right 9913.
    db.exec(QStringLiteral("INSERT INTO RP_Reports (rptName, rptRunProcName, rptFunCode, rptTypeid) "
                           "VALUES ('无权', 'RP_BillList', 9913, 1)"));
    const QDate day(2024, 3, 5);
    struct Case {
        const char* what;
        QVariantList args;
        const char* answer;
    };
    // Six values that suit the bill list, used where the report itself must be the reason for the
    // refusal.
    const QVariantList good{QStringLiteral("01"), day, day, -1, QString(), 0};
    // The values are taken by copy, so prepending the report name leaves the shared list unchanged
    // for the next case.
    auto with = [](const char* name, QVariantList values) {
        values.prepend(QString::fromUtf8(name));
        return values;
    };
    // Expected answers are prefixes: some fix the full message, others only the code. The last
    // four cases name a report li may run, so there it is the values that are refused: too few,
    // not a date, not a number, or a company outside the session.
    const Case cases[] = {
        {"a report that does not exist", with("没有", good), "proc:该报表不存在！"},
        {"a report naming another procedure", with("删用户", {QStringLiteral("admin")}),
         "proc:报表“删用户”的执行命令“SY_DelUser”不是服务器登记的报表过程,无法执行!"},
        {"a branch operator's report over a company table without a company parameter", with("语句", {}),
         "auth:报表语句读取了分公司的数据表 SY_Users"},
        {"a report the operator may not run", with("无权", good), "auth:"},
        {"too few values", with("票据明细表", {QStringLiteral("01")}), "args:"},
        {"a text for a date", with("票据明细表", {QStringLiteral("01"), QStringLiteral("昨天"), day, -1, QString(), 0}),
         "args:"},
        {"a text for a number", with("票据明细表", {QStringLiteral("01"), day, day, QStringLiteral("1;drop"), QString(), 0}),
         "args:"},
        {"a company the session does not work in", with("票据明细表", {QStringLiteral("03"), day, day, -1, QString(), 0}),
         "auth:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString answer = refusal(QStringLiteral("RP_RunReport"), c.args);
        EXPECT_TRUE(answer.startsWith(QString::fromUtf8(c.answer))) << answer.toStdString();
    }
    // SY_DelUser was named with admin as its value; the account still being there shows that the
    // procedure did not run.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Users WHERE suUserCode = 'admin'")), 1);
}

TEST_F(BillsReports, AListStatementRunsReadOnlyWithTheSessionsCompany) {
    // A parameter with a ";" list, one with a statement of the session's
    // company, and three an administrator should not have stored.
    const struct {
        const char* name;
        const char* formula;
    } params[] = {
        {"Pieces", "甲;乙;丙"},
        {"Staff", "SELECT suUserCode, suUserName FROM SY_Users WHERE suComanyCode = :compcode"},
        {"Hashes", "SELECT suUserCode, suPassword FROM SY_Users"},
        {"Writer", "WITH x AS (SELECT 1 AS n) DELETE FROM SY_Logs"},
        {"Deleter", "DELETE FROM SY_Logs"},
    };
    // Sequence numbers run from 101 to 105, one for each parameter added to the report.
    int seq = 0;
    for (const auto& p : params) {
        // A parameter takes two rows: its definition with the list statement here, and below the
        // row that ties it to the report by the same name.
        db.exec(QStringLiteral("INSERT INTO RP_ParamList (pParamName, pParamTitle, pParamType, pParamSelect, "
                               "pParamFormula) VALUES (:n, :n, '字符型', 1, :f)"),
                {{QStringLiteral("n"), QString::fromLatin1(p.name)}, {QStringLiteral("f"), QString::fromUtf8(p.formula)}});
        db.exec(QStringLiteral("INSERT INTO RP_Params (rpReportName, rpParamSeq, rpParamsName, rpParamTitle, "
                               "rpMustAValue) VALUES ('票据明细表', :s, :n, :n, 0)"),
                {{QStringLiteral("s"), 100 + ++seq}, {QStringLiteral("n"), QString::fromLatin1(p.name)}});
    }
    db.exec(QStringLiteral("INSERT INTO SY_Logs (slType, slUserCode, slFunCode, slDesc) VALUES (0, 'li', 0, 'x')"));
    auto list = [&](const char* param, const char* company) {
        return conn->callProcedure(QStringLiteral("RP_GetParamList"),
                                   {QStringLiteral("票据明细表"), QString::fromLatin1(param),
                                    QString::fromLatin1(company), 202403})
            .data;
    };
    // Joins the first two columns of each row, stored value and shown text. An item of a ";" list
    // has the same text in both, hence "甲=甲".
    auto texts = [](const DataPacket& p) {
        QStringList out;
        for (const Row& r : p.rows)
            out << r.value(0).toString() + u'=' + r.value(1).toString();
        return out;
    };
    EXPECT_EQ(texts(list("Pieces", "01")), (QStringList{QStringLiteral("甲=甲"), QStringLiteral("乙=乙"),
                                                        QStringLiteral("丙=丙")}));
    // Both users have 01 as their own company, so :compcode set to 01 finds the two of them.
    EXPECT_EQ(texts(list("Staff", "01")), (QStringList{QStringLiteral("li=李四"), QStringLiteral("zhang=张三")}));
    EXPECT_EQ(texts(list("CompCode", "01")).size(), 4) << "the shipped company list";
    // Staff is the statement that just worked, now refused only because of company 03. Hashes
    // reads a company table without :compcode. Writer begins with WITH, so its first word does not
    // show that it deletes. Nothing was never defined, so it is answered as unknown and not as
    // forbidden.
    for (const auto& [param, company, code] : {std::tuple{"Staff", "03", "auth"}, std::tuple{"Hashes", "01", "auth"},
                                               std::tuple{"Writer", "01", "db"}, std::tuple{"Deleter", "01", "auth"},
                                               std::tuple{"Nothing", "01", "proc"}}) {
        SCOPED_TRACE(param);
        const QString answer = refusal(QStringLiteral("RP_GetParamList"), {QStringLiteral("票据明细表"),
                                                                            QString::fromLatin1(param),
                                                                            QString::fromLatin1(company), 202403});
        // A data-changing WITH is refused by the authorizer (SQLite) or by
        // the cursor (PostgreSQL).
        EXPECT_TRUE(answer.startsWith(QString::fromLatin1(code) + u':') ||
                    (QLatin1String(param) == QLatin1String("Writer") && answer.startsWith(QStringLiteral("auth:"))))
            << answer.toStdString();
    }
    // The single log row written above must survive both DELETE statements, and the count would
    // also show an added row.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Logs")), 1) << "nothing written";
}

TEST_F(BillsReports, AReportIsDeletedWithItsParameters) {
    // li may run reports but not delete them; the refusal comes first, while the report still
    // exists, so it cannot be caused by a missing report.
    EXPECT_TRUE(refusal(QStringLiteral("RP_DelReport"), {QStringLiteral("票据汇总表")}).startsWith(QStringLiteral("auth:")));
    LocalConnection admin(db.location());
    ASSERT_EQ(TestDb::loginAdmin(admin), QStringLiteral("0"));
    admin.callProcedure(QStringLiteral("RP_DelReport"), {QStringLiteral("票据汇总表")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RP_Reports WHERE rptName = '票据汇总表'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RP_Params WHERE rpReportName = '票据汇总表'")), 0);
    // The bill list keeps its parameters, so the deletion is limited to the named report.
    EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM RP_Params WHERE rpReportName = '票据明细表'")), 0);
}

} // namespace
