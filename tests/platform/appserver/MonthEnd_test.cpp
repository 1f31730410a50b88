// Month periods on both backends: what a close checks (only the period's own
// company; a table this database lacks is reported as not checked), a close
// refused while anything is pending writes nothing, a clean close stamps the
// charges, bills and audited orders it freezes and a reopen clears exactly
// those; a posting into the closed period is refused. Every case ends with the
// money invariants.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "platform/appserver/procedures/Posting.h"
#include "tests/support/MoneyFixture.h"

#include <QSqlRecord>
#include <gtest/gtest.h>

using namespace aq;
using namespace aq::test;

namespace {

// Stored hashed for operator li and given in plain form at the login, so both places must use this
// constant.
const QString kPassword = QStringLiteral("month-pw");

int thisPeriod() { return QDate::currentDate().year() * 100 + QDate::currentDate().month(); }
// Same form as thisPeriod, for a given date: 15 March 2025 gives 202503.
int periodOf(const QDate& d) { return d.year() * 100 + d.month(); }
QDate firstDay() { return QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1); }
// One month on and one day back, which gets the month's length right without a table: from 1
// February 2024 over 1 March to 29 February.
QDate lastDay() { return firstDay().addMonths(1).addDays(-1); }

// Tests act through two doors onto one database: conn calls the server's procedures as cashier li,
// while db seeds and reads the tables directly. The helpers turn a server refusal into its message
// and success into an empty string, so a test compares texts. SetUp builds companies, rights and
// customers before it logs in, and TearDown checks the money invariants on whatever the test left
// behind.
class MonthEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        // Company 01 is the operator's own; 02 exists to show that its data neither blocks nor
        // joins a close of 01. The tests rely on each company coming with a started period for the
        // current month.
        for (const char* company : {"01", "02"}) {
            addCompany(db, QString::fromLatin1(company), first);
            db.exec(QStringLiteral("INSERT INTO CM_Area (AreaCode, AreaName, CompCode) VALUES (:a, :a, :c)"),
                    {{QStringLiteral("a"), QStringLiteral("A") + QString::fromLatin1(company)},
                     {QStringLiteral("c"), QString::fromLatin1(company)}});
            // Area A01 and book 001 together form the AreaBook value 'A01-001' that the seeded
            // readings carry and the counts report.
            db.exec(QStringLiteral("INSERT INTO CM_Books (AreaCode, BookCode, BookName) VALUES (:a, '001', :n)"),
                    {{QStringLiteral("a"), QStringLiteral("A") + QString::fromLatin1(company)},
                     {QStringLiteral("n"), QStringLiteral("册") + QString::fromLatin1(company)}});
        }
        db.exec(QStringLiteral("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                               "VALUES ('sf', 'cashiers', '1', '收费', '')"));
        for (int code : {1016, 1011, server::rights::kCounterPost})
            db.exec(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('sf', :f)"),
                    {{QStringLiteral("f"), code}});
        // Company 01 is the only one this operator is given, which is what the refused close of
        // company 02 rests on.
        db.exec(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, "
                               "suStates, suChangePSWSelf, suCompanyLists) VALUES ('li', '李收费', :p, '', '01', 0, 1, '')"),
                {{QStringLiteral("p"), server::hashPassword(kPassword, true)}});
        db.exec(QStringLiteral("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                               "VALUES ('li', 'sf', 'li', 'cashiers')"));
        addCustomer(db, QStringLiteral("C1"), QStringLiteral("01"));
        addCustomer(db, QStringLiteral("C9"), QStringLiteral("02"));
        // Opened on the same database as db, once the operator and the rights are in place.
        conn = std::make_unique<LocalConnection>(db.location());
        EXPECT_EQ(TestDb::login(*conn, QStringLiteral("li"), kPassword), QStringLiteral("0"));
    }
    // Runs after a failed ASSERT as well, so a test that stops halfway still has its ledger
    // checked.
    void TearDown() override { EXPECT_MONEY_INVARIANTS(db); }

    // Pending counts by "kind:code" ("-" when the table was not checked).
    QMap<QString, QString> counts(const QString& company = QStringLiteral("01")) {
        const CallResult r =
            conn->callProcedure(QStringLiteral("SY_MonthCheckCounts"), {company, thisPeriod()});
        QMap<QString, QString> out;
        // Columns 0 and 1 form the key, 3 is the count and 4 tells whether the table was checked.
        // A row (2, li, ..., 0, 1) becomes "2:li" = "0"; with 0 in the last column it becomes "-".
        // A key that was not reported reads as an empty string, which differs from both.
        for (const Row& row : r.data.rows)
            out.insert(row.value(0).toString() + u':' + row.value(1).toString(),
                       row.value(4).toInt() == 1 ? row.value(3).toString() : QStringLiteral("-"));
        return out;
    }
    // Closes the current month with today as the end date, so charges posted during the test fall
    // inside it.
    QString close(const QString& company = QStringLiteral("01")) {
        return closeWith(thisPeriod(), QDate::currentDate(), company);
    }
    // The wizard's close: company, period, operator, the present time, its end date, 1.
    QString closeWith(int period, const QDate& end, const QString& company = QStringLiteral("01")) {
        // Only a ServerError is turned into text; any other exception leaves the helper and fails
        // the test. The closing 1 asks for a close, where reopen passes 0.
        try {
            conn->callProcedure(QStringLiteral("SY_SetMonthCheck"),
                                {company, period, QStringLiteral("li"),
                                 QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")),
                                 end.toString(Qt::ISODate), 1});
        } catch (const ServerError& e) {
            return e.message();
        }
        return QString();
    }
    // The list's start: company, period, operator, the login date, 1.
    QString startPeriod(int period) {
        try {
            conn->callProcedure(QStringLiteral("SY_SetMonthStart"),
                                {QStringLiteral("01"), period, QStringLiteral("li"),
                                 QDate::currentDate().toString(Qt::ISODate), 1});
        } catch (const ServerError& e) {
            return e.message();
        }
        return QString();
    }
    // A period of company 01 over a whole month, started or closed as given.
    void definePeriod(int period, bool started, bool closed) {
        // 202503 splits into 2025 and 3, so the period must be a real year and month. Only the
        // period row is written: a period marked closed here has stamped nothing and suits months
        // without charges.
        const QDate first(period / 100, period % 100, 1);
        db.exec(QStringLiteral("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, BeginDate, EndDate, IsStart, "
                               "IsCheck, BackDesc) VALUES ('01', :y, :ym, :b, :e, :s, :c, '')"),
                {{QStringLiteral("y"), period / 100},
                 {QStringLiteral("ym"), period},
                 {QStringLiteral("b"), first.startOfDay()},
                 {QStringLiteral("e"), first.addMonths(1).addDays(-1).startOfDay()},
                 {QStringLiteral("s"), started ? 1 : 0},
                 {QStringLiteral("c"), closed ? 1 : 0}});
    }
    // A carry-forward move's refusal, "" when it moved.
    QString move(const char* proc, const QVariant& key) {
        // The key goes to the procedure as it is given. A row is named by its number, while the
        // charge moves that succeed pass the id in single quotes.
        try {
            conn->callProcedure(QString::fromLatin1(proc), {key, 0});
        } catch (const ServerError& e) {
            return e.message();
        }
        return QString();
    }
    // The counter's collection of one row of C1.
    QString remit(int row, const char* amount) {
        // A refusal is not caught here and reaches the test as a ServerError. The answer is the
        // new charge's id, or an empty string if no row came back.
        const CallResult r = conn->callProcedure(
            QStringLiteral("TM_RemitDATA"),
            {QStringLiteral("li"), QString(), QStringLiteral("C1"), QString::number(row), QString::fromLatin1(amount), 0,
             QVariant(), QStringLiteral("001"), QStringLiteral("test"), QString()});
        return r.data.rows.value(0).value(0).toString();
    }
    void reopen() {
        // Takes no end date, so it has one argument fewer than a close. Errors pass through, which
        // lets a test expect the refusal of a second reopen.
        conn->callProcedure(QStringLiteral("SY_SetMonthCheck"),
                            {QStringLiteral("01"), thisPeriod(), QStringLiteral("li"), QString(), 0});
    }
    // The query does not name a period, so the answer is clear only while the company has a single
    // period row. Tests that define further periods read IsStart or the current period instead.
    int closed(const char* company = "01") {
        return db.scalar(QStringLiteral("SELECT IsCheck FROM SY_MonthCheck WHERE CompCode = :c"),
                         {{QStringLiteral("c"), QString::fromLatin1(company)}})
            .toInt();
    }
    // Posts C1's row and checks the charge out, as a cashier's shift end does.
    QString postAndCheckOut() {
        // The amount collected equals the row exactly, so no advance arises and each figure of the
        // checkout below is 12.5. The checkout and bill numbers are fixed at 1, so a test calls
        // this once.
        const int row = addWaterRow(db, QStringLiteral("C1"), QStringLiteral("01"), "12.50");
        const CallResult r = conn->callProcedure(
            QStringLiteral("TM_RemitDATA"),
            {QStringLiteral("li"), QString(), QStringLiteral("C1"), QString::number(row), QStringLiteral("12.50"), 0,
             QVariant(), QStringLiteral("001"), QStringLiteral("test"), QString()});
        const QString id = r.data.rows.value(0).value(0).toString();
        // The checkout's record with the figures the checkout computes (I9).
        db.exec(QStringLiteral("INSERT INTO TM_Balances (RecNo, CompCode, SumCheckCount, CashTotail, SumTotail, "
                               "SumCheckTotail, WRTotail1, WRSumTotail) VALUES (1, '01', 1, 12.5, 12.5, 12.5, 12.5, 12.5)"));
        // Ties the charge to the checkout record inserted above; without that record the charge
        // would claim a checkout that does not exist.
        db.exec(QStringLiteral("UPDATE TM_Details SET InvCreated = 1, CheckRecNo = 1 WHERE ChargeID = :id"),
                {{QStringLiteral("id"), id}});
        // The bill carries the charge's full 12.5 and is marked as checked, because a close also
        // looks at bills and stamps them.
        db.exec(QStringLiteral("INSERT INTO TM_BillDetail (BillNo, BillType, ChargeID, CompCode, Checked, Canceled, "
                               "SumTotail) VALUES (1, 0, :id, '01', 1, 0, 12.5)"),
                {{QStringLiteral("id"), id}});
        return id;
    }

    // Declared before conn and therefore destroyed after it, so the connection is gone before its
    // database.
    TestDb db;
    std::unique_ptr<LocalConnection> conn;
};

// Seeds one pending item of two kinds in company 01 and one in company 02, reads the counts, then
// has the close repeat them. Clearing only company 01's items must be enough for the close to
// pass.
TEST_F(MonthEnd, ChecksLookOnlyAtThePeriodsCompanyAndNameTablesNotBuilt) {
    // An unissued reading of each company, a charge not checked out, an unaudited order.
    db.exec(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, AreaBook, CompCode, Audited) "
                           "VALUES (:ym, 'M1', 'C1', 'A01-001', '01', 0)"),
            {{QStringLiteral("ym"), thisPeriod()}});
    db.exec(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, AreaBook, CompCode, Audited) "
                           "VALUES (:ym, 'M9', 'C9', 'A02-001', '02', 0)"),
            {{QStringLiteral("ym"), thisPeriod()}});
    // YearMonth 0 means not frozen by any close yet; the end of the test expects the close to have
    // filled it.
    db.exec(QStringLiteral("INSERT INTO CM_EditInfo (CustID, CompCode, Audited, YearMonth) VALUES ('C1', '01', 0, 0)"));
    const QMap<QString, QString> c = counts();
    EXPECT_EQ(c.value(QStringLiteral("1:A01-001")), QStringLiteral("1"));
    EXPECT_FALSE(c.contains(QStringLiteral("1:A02-001"))) << "another company's book";
    // The cashier is listed even with nothing pending, so a zero count differs from a missing
    // entry.
    EXPECT_EQ(c.value(QStringLiteral("2:li")), QStringLiteral("0"));
    EXPECT_EQ(c.value(QStringLiteral("3:CM_EditInfo")), QStringLiteral("1"));
    EXPECT_EQ(c.value(QStringLiteral("3:CM_KindChanges")), QStringLiteral("0"));
    // A table this database does not have is never reported as clean.
    for (const char* t : {"CM_MeCancel", "CM_MeChange", "CM_MeReMove", "CM_MeReSetup", "CM_Transfers", "CH_LFDerates"}) {
        QSqlDatabase handle = db.db();
        const bool exists = dialectOf(db).tableExists(handle, QString::fromLatin1(t));
        // Compares two truths, so it fails both ways: when a missing table is reported as checked
        // and when an existing one is reported as "-".
        EXPECT_EQ(c.value(QStringLiteral("3:") + QString::fromLatin1(t)) == QStringLiteral("-"), !exists) << t;
    }

    // The close repeats the checks: refused whole, nothing stamped.
    EXPECT_EQ(close(), QStringLiteral("   数据检查过程中发现，存在[2]项未完成任务，不能月结！"));
    // The two items are the reading of book A01-001 and the unaudited order. Zero counts,
    // unchecked tables and company 02's reading do not add to them.
    EXPECT_EQ(closed(), 0);
    // Company 02's own reading blocks only company 02.
    db.exec(QStringLiteral("UPDATE RE_DATA SET Audited = 1 WHERE CompCode = '01'"));
    // Auditing alone is not all: the order also gets a date inside the period that is about to be
    // closed.
    db.exec(QStringLiteral("UPDATE CM_EditInfo SET Audited = 1, AuditDate = :d"),
            {{QStringLiteral("d"), QDate::currentDate().startOfDay()}});
    // Company 02's reading is still unaudited at this point.
    EXPECT_EQ(close(), QString());
    EXPECT_EQ(closed("01"), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT YearMonth FROM CM_EditInfo")).toInt(), thisPeriod());
}

// Walks one charge through pending, closed and reopened. The checkout is first undone by hand to
// see the close refuse, then restored so that the ledger is consistent before the real close.
TEST_F(MonthEnd, ACloseFreezesChargesBillsAndOrdersAndAReopenReleasesExactlyThem) {
    const QString charge = postAndCheckOut();
    // A charge taken and not checked out by anyone blocks the close.
    db.exec(QStringLiteral("UPDATE TM_Details SET InvCreated = 0, CheckRecNo = NULL"));
    db.exec(QStringLiteral("UPDATE TM_BillDetail SET Checked = 0"));
    // The count is reported under the cashier who took the money, here one charge of li.
    EXPECT_EQ(counts().value(QStringLiteral("2:li")), QStringLiteral("1"));
    EXPECT_FALSE(close().isEmpty());
    db.exec(QStringLiteral("UPDATE TM_Details SET InvCreated = 1, CheckRecNo = 1"));
    db.exec(QStringLiteral("UPDATE TM_BillDetail SET Checked = 1"));

    // An assertion, because each step after it presupposes a closed period.
    ASSERT_EQ(close(), QString());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT YearMonth FROM TM_Details WHERE ChargeID = :id"),
                        {{QStringLiteral("id"), charge}})
                  .toInt(),
              thisPeriod());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT YearMonth FROM TM_BillDetail")).toInt(), thisPeriod());
    // A repeated close has its own message and is not silently accepted.
    EXPECT_EQ(close(), QStringLiteral(" 已经做月结，不能再月结 "));

    // Nothing is posted into the closed period.
    const int row = addWaterRow(db, QStringLiteral("C1"), QStringLiteral("01"), "3.00");
    // The row itself is open and payable; what stands in the way is today's date, which lies in
    // the closed period.
    EXPECT_THROW(conn->callProcedure(QStringLiteral("TM_RemitDATA"),
                                     {QStringLiteral("li"), QString(), QStringLiteral("C1"), QString::number(row),
                                      QStringLiteral("3.00"), 0, QVariant(), QStringLiteral("001"),
                                      QStringLiteral("test"), QString()}),
                 ServerError);

    reopen();
    EXPECT_EQ(closed(), 0);
    // The charge was the only stamped one, so counting any stamp left over is enough here.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_Details WHERE YearMonth <> 0")).toInt(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_BillDetail WHERE YearMonth <> 0")).toInt(), 0);
    EXPECT_THROW(reopen(), ServerError); // " 未做月结，不能反月结 "
}

// Goes through the states in order: already started, defined but not started, started, closed. The
// message for the same call changes with the state, so the texts are compared in full where they
// are known.
TEST_F(MonthEnd, StartingAndClosingFollowThePeriodsStates) {
    // Year and month are both read from the shifted date, so December leads to January of the next
    // year.
    const int next = QDate::currentDate().addMonths(1).year() * 100 + QDate::currentDate().addMonths(1).month();
    auto start = [&](int period) {
        try {
            conn->callProcedure(QStringLiteral("SY_SetMonthStart"),
                                {QStringLiteral("01"), period, QStringLiteral("li"), QString(), 1});
        } catch (const ServerError& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(start(thisPeriod()), QStringLiteral(" 已经启用，不能再启用 "));
    // A period not started cannot be closed; one defined by the start is started.
    db.exec(QStringLiteral("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, IsStart, IsCheck, BackDesc) "
                           "VALUES ('01', :y, :ym, 0, 0, '')"),
            {{QStringLiteral("y"), next / 100}, {QStringLiteral("ym"), next}});
    // The next period exists but has IsStart 0, and that alone must stop the close.
    EXPECT_THROW(conn->callProcedure(QStringLiteral("SY_SetMonthCheck"),
                                     {QStringLiteral("01"), next, QStringLiteral("li"), QString(), QString(), 1}),
                 ServerError);
    // A later period may start while the current one is still open.
    EXPECT_EQ(start(next), QString());
    ASSERT_EQ(close(), QString());
    // Before the close the same call answered "already started"; a closed period gets the message
    // about the close instead.
    EXPECT_EQ(start(thisPeriod()), QStringLiteral(" 已经做月结，不能再启用 "));
    // Another company's period is not this session's to close.
    EXPECT_THROW(conn->callProcedure(QStringLiteral("SY_SetMonthCheck"),
                                     {QStringLiteral("02"), thisPeriod(), QStringLiteral("li"), QString(), QString(), 1}),
                 ServerError);
}

// Tries the moves before the close, when they are refused, and after it, when the reading, the
// charge and the bill each go to their history table. TearDown then checks that the money still
// adds up with part of it in history.
TEST_F(MonthEnd, CarryForwardMovesOnlyFinishedRowsAndTheMoneyStillAddsUp) {
    const QString charge = postAndCheckOut();
    // Read while the collected reading is the newest row; once the unpaid row is added below,
    // MAX(RecNo) would name that one.
    const int reading = db.scalar(QStringLiteral("SELECT MAX(RecNo) FROM RE_DATA")).toInt();
    const int bill = db.scalar(QStringLiteral("SELECT MAX(RecNo) FROM TM_BillDetail")).toInt();
    auto move = [&](const char* proc, const QVariant& key) {
        try {
            conn->callProcedure(QString::fromLatin1(proc), {key, 0});
        } catch (const ServerError& e) {
            return e.message();
        }
        return QString();
    };
    // The period is open: nothing of it is history yet.
    EXPECT_EQ(move("TM_DetailMove", QStringLiteral("'%1'").arg(charge)),
              QStringLiteral("收费数据[%1]所在期间未月结,不能结转").arg(charge));
    EXPECT_FALSE(move("TM_BillDetailMove", bill).isEmpty());
    // Added before the close to show that an unpaid row does not block it, though it cannot move
    // to history afterwards.
    const int unpaid = addWaterRow(db, QStringLiteral("C1"), QStringLiteral("01"), "7.00");

    ASSERT_EQ(close(), QString());
    EXPECT_EQ(move("RE_DatasMove", reading), QString());
    EXPECT_EQ(move("TM_DetailMove", QStringLiteral("'%1'").arg(charge)), QString());
    EXPECT_EQ(move("TM_BillDetailMove", bill), QString());
    // The reading's period is closed by now, so the missing charge is the only obstacle left.
    EXPECT_EQ(move("RE_DatasMove", unpaid), QStringLiteral("此数据还未收费，不能转存！"));
    EXPECT_FALSE(move("TM_DetailMove", charge).isEmpty()) << "moved once";
    const QVariantMap id{{QStringLiteral("id"), charge}};
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_Details WHERE ChargeID = :id"), id).toInt(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_Details_His WHERE ChargeID = :id"), id).toInt(), 1);
    // The links have no move of their own: they follow when the charge is moved.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_ChargeRows_His WHERE ChargeID = :id"), id).toInt(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM RE_DATA_BAK WHERE RecNo = :r"),
                        {{QStringLiteral("r"), reading}})
                  .toInt(),
              1);
    // History stays as it was written; a charge still leaves only into it.
    EXPECT_ANY_THROW(db.exec(QStringLiteral("UPDATE TM_Details_His SET PaiedTotail = 0")));
    EXPECT_ANY_THROW(db.exec(QStringLiteral("DELETE FROM TM_BillDetail_His")));
    // The period reopens although its charge and bill are already in history, and the reopening is
    // needed for the collection below to be accepted.
    reopen();
    const CallResult r = conn->callProcedure(
        QStringLiteral("TM_RemitDATA"), {QStringLiteral("li"), QString(), QStringLiteral("C1"), QString::number(unpaid),
                                         QStringLiteral("7.00"), 0, QVariant(), QStringLiteral("001"),
                                         QStringLiteral("test"), QString()});
    // The new charge is in the working table only. A plain DELETE is refused, while TM_DetailMove
    // could take a charge out because it arrived in history.
    EXPECT_ANY_THROW(db.exec(QStringLiteral("DELETE FROM TM_Details WHERE ChargeID = :id"),
                             {{QStringLiteral("id"), r.data.rows.value(0).value(0).toString()}}));
}

// A column added to a working table has to be added to its history table at the same position,
// since the lists are compared in order.
TEST_F(MonthEnd, EveryHistoryTableKeepsEveryColumnOfItsWorkingTable) {
    auto columns = [&](const char* table) {
        // The condition is false for each row, so nothing is fetched, yet the result still
        // describes the columns.
        QSqlQuery q = db.exec(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(QString::fromLatin1(table)));
        QStringList out;
        // Lower case evens out the spelling in which the two tables, or the backends, report a
        // name.
        for (int i = 0; i < q.record().count(); ++i)
            out << q.record().fieldName(i).toLower();
        return out;
    };
    const std::pair<const char*, const char*> pairs[] = {{"RE_DATA", "RE_DATA_BAK"},
                                                         {"TM_Details", "TM_Details_His"},
                                                         {"TM_ChargeRows", "TM_ChargeRows_His"},
                                                         {"TM_BillDetail", "TM_BillDetail_His"},
                                                         {"BK_History", "BK_History_His"},
                                                         {"CH_WSTotail", "CH_WSTotail_His"}};
    for (const auto& [table, history] : pairs)
        EXPECT_EQ(columns(table), columns(history)) << table;
}

} // namespace

namespace {

// Prints a bill under 880001, closes the month and moves the bill to history, then tries to get
// the number again by lookup, by reservation and by a direct UPDATE. The free number 880002 at the
// end shows that the refusals depend on the number and not on the new bill.
TEST_F(MonthEnd, ABillNumberCarriedForwardIsNeverHandedOutAgain) {
    db.exec(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('sf', 5003004)"));
    const QString charge = postAndCheckOut();
    // No WHERE clause is needed: postAndCheckOut has left exactly one bill.
    db.exec(QStringLiteral("UPDATE TM_BillDetail SET BillNo = 880001, Printed = 1, PrintDate = :d, PrintUser = 'li'"),
            {{QStringLiteral("d"), QDateTime::currentDateTime()}});
    const int printed = db.scalar(QStringLiteral("SELECT MAX(RecNo) FROM TM_BillDetail")).toInt();
    // The print dialog's lookup: bill type, number, invoice code.
    const auto state = [&](int number) {
        return conn->callProcedure(QStringLiteral("TM_GetBillNoState"), {0, number, QString()})
            .data.rows.value(0)
            .value(0)
            .toInt();
    };
    EXPECT_EQ(state(880001), 2);
    ASSERT_EQ(close(), QString());
    ASSERT_EQ(move("TM_BillDetailMove", printed), QString());
    // Makes sure that history is now the only holder of the number, so the answers below cannot
    // come from the working table.
    ASSERT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_BillDetail_His WHERE BillNo = 880001")).toInt(), 1);

    // Still used once it is history: the lookup says so, a reservation of
    // it is refused, and the database refuses it on any bill row.
    EXPECT_EQ(state(880001), 2);
    // A second bill of the same charge, with number 0 and not printed, gives the reservation a row
    // to put a number on.
    db.exec(QStringLiteral("INSERT INTO TM_BillDetail (BillNo, BillType, ChargeID, CompCode, Checked, Canceled, "
                           "Printed, SumTotail) VALUES (0, 0, :id, '01', 1, 0, 0, 0)"),
            {{QStringLiteral("id"), charge}});
    const int fresh = db.scalar(QStringLiteral("SELECT MAX(RecNo) FROM TM_BillDetail")).toInt();
    const auto reserve = [&](int number) {
        try {
            conn->callProcedure(QStringLiteral("TM_ReserveBillNo"), {charge, QStringLiteral("li"), number, fresh, QString()});
        } catch (const ServerError& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(reserve(880001), QStringLiteral("票号[880001]已被流水号[%1]的票据使用,请核对票号设置!").arg(charge));
    // The refused reservation must not leave a half-assigned number on the bill.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT BillNo FROM TM_BillDetail WHERE RecNo = :r"), {{QStringLiteral("r"), fresh}})
                  .toInt(),
              0);
    // Bypasses the procedure, so this refusal comes from the database itself.
    EXPECT_ANY_THROW(db.exec(QStringLiteral("UPDATE TM_BillDetail SET BillNo = 880001 WHERE RecNo = :r"),
                             {{QStringLiteral("r"), fresh}}));
    EXPECT_EQ(state(880002), 0);
    EXPECT_EQ(reserve(880002), QString());
}

// Two periods count for a reading, its own and that of the charge which collected it, and both
// must be closed. The first case fails on the reading's period; the second has a closed one and
// fails on the charge's.
TEST_F(MonthEnd, OnlyReadingsOfAClosedPeriodCollectedInAClosedPeriodMoveToHistory) {
    // This month's reading, collected and checked out: the month is open.
    postAndCheckOut();
    const int reading = db.scalar(QStringLiteral("SELECT MAX(RecNo) FROM RE_DATA")).toInt();
    EXPECT_EQ(move("RE_DatasMove", reading),
              QStringLiteral("此数据所在期间[%1]未月结，不能转存！").arg(thisPeriod()));
    // Last month's reading (a closed month) collected today, in the open month.
    const QDate previous = firstDay().addMonths(-1);
    // Marked as started and closed in the table directly; no charge lies in that month, so there
    // is nothing to stamp.
    definePeriod(periodOf(previous), true, true);
    const int old = addWaterRow(db, QStringLiteral("C1"), QStringLiteral("01"), "4.00", periodOf(previous));
    // The charge is dated today, so a March reading collected in April belongs to March as a
    // reading and to April as money.
    remit(old, "4.00");
    EXPECT_EQ(move("RE_DatasMove", old), QStringLiteral("此数据的收费记录所在期间未月结，不能转存！"));
    // Both readings are still in the working table and the history table is empty, so neither
    // refusal came after a partial move.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM RE_DATA WHERE RecNo IN (:a, :b)"),
                        {{QStringLiteral("a"), reading}, {QStringLiteral("b"), old}})
                  .toInt(),
              2);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM RE_DATA_BAK")).toInt(), 0);
}

// Tries an end date one day too late, one day too early for the charge, and then the exact last
// day. The two refusals must write nothing, which is checked before the third close.
TEST_F(MonthEnd, ACloseEndsInsideItsOwnPeriodAndLeavesNoChargeBehindItsEnd) {
    const QString charge = postAndCheckOut();
    // An end date in the next month would stamp the next month's charges.
    EXPECT_EQ(closeWith(thisPeriod(), lastDay().addDays(1)),
              QStringLiteral("结束日期[%1]不能晚于本期结束日期[%2]")
                  .arg(lastDay().addDays(1).toString(Qt::ISODate), lastDay().toString(Qt::ISODate)));
    // An end before a charge of the period would leave it outside every window.
    db.exec(QStringLiteral("UPDATE TM_Details SET ChargeDate = :d WHERE ChargeID = :id"),
            {{QStringLiteral("d"), QDateTime(lastDay(), QTime(10, 0))}, {QStringLiteral("id"), charge}});
    EXPECT_EQ(closeWith(thisPeriod(), lastDay().addDays(-1)),
              QStringLiteral("本期在结束日期[%1]之后还有1笔收费记录,不能以此日期月结!")
                  .arg(lastDay().addDays(-1).toString(Qt::ISODate)));
    EXPECT_EQ(closed(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_Details WHERE YearMonth <> 0")).toInt(), 0);
    // The end date covers its whole day, so the charge at 10:00 is stamped and not cut off at
    // midnight.
    ASSERT_EQ(closeWith(thisPeriod(), lastDay()), QString());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT YearMonth FROM TM_Details WHERE ChargeID = :id"),
                        {{QStringLiteral("id"), charge}})
                  .toInt(),
              thisPeriod());
}

// The current period moves forward when a later one is started and does not fall back. Three
// months are used: the current one, started from the outset, and its two neighbours, defined but
// not started.
TEST_F(MonthEnd, PeriodsStartInOrderAndAClosedPeriodStaysCurrent) {
    const QDate next = firstDay().addMonths(1);
    const QDate previous = firstDay().addMonths(-1);
    definePeriod(periodOf(next), false, false);
    definePeriod(periodOf(previous), false, false);
    const auto current = [&] {
        return conn->callFunction(QStringLiteral("SY_GetCurrMonth"), {QStringLiteral("01")}).toInt();
    };
    // The next period is already defined, but one that has not been started does not count as
    // current.
    EXPECT_EQ(current(), thisPeriod());
    ASSERT_EQ(startPeriod(periodOf(next)), QString());
    EXPECT_EQ(current(), periodOf(next));
    // An older period than the current one does not start.
    EXPECT_EQ(startPeriod(periodOf(previous)), QStringLiteral("财务周期[%1]早于当前财务周期[%2],不能启用!")
                                             .arg(periodOf(previous))
                                             .arg(periodOf(next)));
    // The refusal must leave the flag untouched as well, so the older period remains unstarted.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT IsStart FROM SY_MonthCheck WHERE CompCode = '01' AND YearMonth = :ym"),
                        {{QStringLiteral("ym"), periodOf(previous)}})
                  .toInt(),
              0);
    // Closing the newest period leaves it current, though an older one is open.
    ASSERT_EQ(closeWith(periodOf(next), next.addMonths(1).addDays(-1)), QString());
    // This month's period is still open, so a rule that picked the newest open period would answer
    // with it here.
    EXPECT_EQ(current(), periodOf(next));
}

} // namespace
