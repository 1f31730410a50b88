// Sanitation fees through the server on both backends: a book's month
// initialised from the meters' standards (audited rows never re-initialised),
// audit and unaudit with their refusals (a collected row stays collected),
// the batch run's choice of rows by the month's readings, delete and clear,
// the import of one standard, the standards written through the view, and a
// waiver audited and unaudited back to the row it found. Every test ends with
// the money invariants (I3, I13).

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "platform/money/Exact.h"
#include "tests/support/MoneyFixture.h"
#include "tests/support/Racer.h"
#include "tests/support/Refusal.h"
#include "tests/support/Session.h"

#include <QSqlQuery>
#include <QThread>
#include <thread>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

using namespace aq;
using namespace aq::test;

namespace {

// SetUp hashes this one password for all four users, so session() can log any of them in by name
// alone.
const QString kPassword = QStringLiteral("ws-pw");
// Literals here hold Chinese text, so they are decoded as UTF-8; a Latin-1 conversion would turn
// each Chinese character into several wrong ones. QString::fromLatin1 is kept for codes that are
// plain ASCII.
QString u(const char* s) {
    return QString::fromUtf8(s);
}
// The period is the number yyyymm: March 2025 gives 2025 * 100 + 3 = 202503. The clock is read at
// each call, so seeded rows and the calls that look for them match when they fall in the same
// calendar month.
int thisPeriod() {
    return QDate::currentDate().year() * 100 + QDate::currentDate().month();
}

// GoogleTest builds a new fixture for each test, so a test may alter meters, rows and flags
// without undoing it. Arrangements are written straight to db, while the behaviour under test goes
// through a LocalConnection, where login, rights and company apply.
class Sanitation : public ::testing::Test {
protected:
    // The login comes last because it needs the users and their hashed passwords to be stored
    // already.
    void SetUp() override {
        for (const char* company : {"01", "02"})
            db.exec(u("INSERT INTO SY_Company (coParentNo, coCompanyCode, coCompanyName, coShortName, coDel) "
                      "VALUES (1, :c, :c, :c, 0)"),
                    {{u("c"), QString::fromLatin1(company)}});
        // IsCheck = 1 makes January 2020 a closed month. The initialisation test uses it to
        // provoke the refusal for a closed period.
        db.exec(u("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, IsStart, IsCheck, BackDesc) "
                  "VALUES ('01', 2020, 202001, 1, 1, '')"));
        // The month's last day is derived from its first, so month lengths and leap years need no
        // table: 1 February 2024 plus one month is 1 March, less one day is 29 February.
        const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        // IsCheck = 0 leaves the current month open, which the tests need in order to initialise
        // rows for it.
        db.exec(u("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, BeginDate, EndDate, IsStart, IsCheck, "
                  "BackDesc) VALUES ('01', :y, :ym, :b, :e, 1, 0, '')"),
                {{u("y"), first.year()},
                 {u("ym"), thisPeriod()},
                 {u("b"), first.startOfDay()},
                 {u("e"), first.addMonths(1).addDays(-1).startOfDay()}});
        // li: every right; wang: none; zhao: every right, company 02.
        for (const char* user : {"li", "wang", "zhao"})
            db.exec(u("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, suStates, "
                      "suChangePSWSelf, suCompanyLists) VALUES (:c, :c, :p, '', :co, 0, 1, '')"),
                    {{u("c"), QString::fromLatin1(user)},
                     {u("p"), server::hashPassword(kPassword, true)},
                     {u("co"), QString::fromLatin1(std::strcmp(user, "zhao") == 0 ? "02" : "01")}});
        // A second user of company 01 with full rights. The race test needs one, because zhao
        // belongs to company 02 and would be refused there for that reason.
        db.exec(u("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, suStates, "
                  "suChangePSWSelf, suCompanyLists) VALUES ('zhao2', 'zhao2', :p, '', '01', 0, 1, '')"),
                {{u("p"), server::hashPassword(kPassword, true)}});
        // wang is left out on purpose: without the admin group his calls are refused with "auth:",
        // which is what the tests of missing rights expect.
        for (const char* user : {"li", "zhao", "zhao2"})
            db.exec(u("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) VALUES "
                      "(:c, 'admin', :c, 'admin')"),
                    {{u("c"), QString::fromLatin1(user)}});
        // This is an update, not an insert, so it relies on the parameter row 1 already being in
        // the fresh test database; with no such row it would change nothing and raise no error.
        db.exec(u("UPDATE SY_Params SET sTotalScale = 2 WHERE RecNo = 1"));
        db.exec(u("INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('01', 'W1', '居民', 2.5)"));
        // S1 is the sub-area the import test can assign. S9 is never inserted, and the same test
        // uses it as the unknown one.
        db.exec(u("INSERT INTO CM_SubArea (AreaCode, AreaName, AreaDesc, CompCode) VALUES ('S1', '小区', '', '01')"));
        // Book 01-001: A 0.8/t, B none, C 5 a month; D in another book, E of company 02.
        addMeter("C1", "A", "01-001", "0.8", "0");
        // Both standards are zero, which init() reports as 2 without making a row.
        addMeter("C2", "B", "01-001", "0", "0");
        addMeter("C3", "C", "01-001", "0", "5");
        // The price 0.333 is chosen so that tonnage times price has more than two decimals, which
        // makes the rounding visible.
        addMeter("C4", "D", "01-002", "0.333", "5");
        // The meter belongs to company 02, so li, a user of 01, must be refused when he
        // initialises or imports it.
        addMeter("C5", "E", "02-001", "1", "0", "02");
        conn = session(u("li"));
    }
    // GoogleTest runs this even when the body stopped at a failed ASSERT or was skipped, and db is
    // still alive because members are destroyed later.
    void TearDown() override { EXPECT_MONEY_INVARIANTS(db); }

    // Creates one customer with one meter. p1 is the price per ton and p2 the monthly amount, both
    // given as text. Name and address are built from the customer code, so tests can predict them:
    // C1 lives at 地址C1.
    void addMeter(const char* cust, const char* meter, const char* book, const char* p1, const char* p2,
                  const char* company = "01") {
        db.exec(u("INSERT INTO CM_Files (CustID, CustName, FullName, Address, Phone, AreaBook, SubArea, CompCode, "
                  "Advance, Enabled, DelFlag) VALUES (:c, :n, :n, :a, '123', :b, 'S0', :co, 0, 0, 0)"),
                {{u("c"), QString::fromLatin1(cust)},
                 {u("n"), u("用户") + QString::fromLatin1(cust)},
                 {u("a"), u("地址") + QString::fromLatin1(cust)},
                 {u("b"), QString::fromLatin1(book)},
                 {u("co"), QString::fromLatin1(company)}});
        db.exec(u("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, Cycle, WRKinds, WRRate, PRKinds, PRRate, PNumber, "
                  "ReMove, IsBig, IsDefault, CurrState, ProductNo, Sources, LevelCode, MeterName, WSPrice1, WSPrice2, "
                  "FixDate, FixAddr) VALUES (:m, :c, 'DN15', 'S1', '1', 'W1', 100, 'P1', 100, 3, 0, 0, 1, '00', '', '', '', '', "
                  ":p1, :p2, :d, '')"),
                {{u("d"), QDateTime(QDate(2020, 1, 1), QTime())},
                 {u("m"), QString::fromLatin1(meter)},
                 {u("c"), QString::fromLatin1(cust)},
                 {u("p1"), aq::test::money(p1)},
                 {u("p2"), aq::test::money(p2)}});
    }
    // The meter's reading row of the month: quantity, approval, issue.
    void addReading(const char* meter, const char* cust, const char* countTon, int novel = 1, int audited = 0) {
        // Company 01 and book 01-001 are fixed here, so this helper suits the meters of that book.
        // A reading for D, in book 01-002, has to be inserted by the test itself.
        db.exec(u("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, AreaBook, CountTon, Recorded, Novel, "
                  "Audited, Charged, Banked, SumTotail, WRTotail) VALUES (:ym, :m, :c, '01', '01-001', :t, 1, :n, "
                  ":a, 0, 0, 0, 0)"),
                {{u("ym"), thisPeriod()},
                 {u("m"), QString::fromLatin1(meter)},
                 {u("c"), QString::fromLatin1(cust)},
                 {u("t"), aq::test::money(countTon)},
                 {u("n"), novel},
                 {u("a"), audited}});
    }
    std::unique_ptr<LocalConnection> session(const QString& user) {
        return loggedInSession(db, user, kPassword);
    }
    // Returns the procedure's code: 1 when the month's row was written, 0 when an existing row was
    // left as it was, 2 when the meter has no standard. A null connection means li's session; a
    // refusal arrives as an exception, which the callers catch through refusal().
    int init(const char* meter, int ym = thisPeriod(), LocalConnection* c = nullptr) {
        return (c ? c : conn.get())
            ->callProcedure(u("CH_IniWSDatas"), {QString::fromLatin1(meter), ym, u("x")})
            .returnValue.toInt();
    }
    // No matching row gives an invalid QVariant, whose toInt() is 0, so 0 means the meter has no
    // row. The period is not part of the search, which works because tests make rows for the
    // current month alone.
    int recOf(const char* meter) {
        return db.scalar(u("SELECT RecNo FROM CH_WSTotail WHERE MeterNo = :m"), {{u("m"), QString::fromLatin1(meter)}})
            .toInt();
    }
    // Flag 1 audits and 0 unaudits. The user "x" and the date of 1999 are deliberately false: the
    // audit test finds "li" in AuditUser, so the name comes from the session and not from the
    // argument.
    void audit(int recNo, int flag, LocalConnection* c = nullptr) {
        (c ? c : conn.get())->callProcedure(u("spCH_WSTotail"), {recNo, u("x"), u("1999-01-01"), flag});
    }
    // Table and column names cannot be bound as parameters, so they are spliced into the SQL; pass
    // literals from the tests and nothing else. The row number is bound.
    QString col(int recNo, const char* column, const char* table = "CH_WSTotail") {
        const QVariant v = db.scalar(
            QStringLiteral("SELECT %1 FROM %2 WHERE RecNo = :r").arg(QLatin1String(column), QLatin1String(table)),
            {{u("r"), recNo}});
        // Numbers are rewritten in Exact's own form so that one expected text serves both
        // backends, whichever way they hand a decimal back. Anything that does not parse as a
        // number, such as a user code or an address, is returned trimmed.
        const auto e = Exact::parse(v.toString().trimmed());
        return e ? e->toString() : v.toString().trimmed();
    }
    // Gives tons, price and total of the first part, the same three for the second part, then the
    // grand total. For example "12.5 0.8 10 1 0 0 10" is 12.5 tons at 0.8, plus one month at 0.
    QString amounts(int recNo) {
        QStringList s;
        for (const char* c : {"WSTon1", "WSPrice1", "WSTotail1", "WSTon2", "WSPrice2", "WSTotail2", "WSTotail"})
            s << col(recNo, c);
        return s.join(u' ');
    }
    // Collects the row with the meter's issued water row of the month.
    void collect(const char* meter, const char* cust, int wsRecNo, const char* paid) {
        const QVariantMap k{{u("m"), QString::fromLatin1(meter)}, {u("ym"), thisPeriod()}};
        // A meter without a reading gets one of 0 tons first, because the collection needs a water
        // row to name. An existing reading keeps its tonnage.
        if (db.scalar(u("SELECT COUNT(*) FROM RE_DATA WHERE MeterNo = :m AND YearMonth = :ym"), k).toInt() == 0)
            addReading(meter, cust, "0");
        // The water bill is set to a flat 10, so the amount a caller passes as paid is 10 plus the
        // sanitation total: 15 for C at 5, 19.16 for A at 9.16.
        db.exec(u("UPDATE RE_DATA SET Audited = 1, Novel = 1, WRTotail = 10, SumTotail = 10 WHERE MeterNo = :m AND "
                  "YearMonth = :ym"),
                k);
        const int water = db.scalar(u("SELECT RecNo FROM RE_DATA WHERE MeterNo = :m AND YearMonth = :ym"), k).toInt();
        // Water row and sanitation row are settled by the same call: the water row's number is the
        // fourth argument and the sanitation row's the last.
        conn->callProcedure(u("TM_RemitDATA"), {u("x"), u("x"), QString::fromLatin1(cust), QString::number(water),
                                                QString::fromLatin1(paid), 0, QVariant(), u("001"), u("t"),
                                                QString::number(wsRecNo)});
    }

    // Declared before conn because members are destroyed in reverse order: the session must be
    // gone before the database it works on.
    TestDb db;
    std::unique_ptr<LocalConnection> conn;
};

} // namespace

// Runs initialisation twice around an audit and a change of prices. The audited row must keep its
// old amounts while the unaudited one follows the new standards.
TEST_F(Sanitation, InitialisesMetersWithAStandardAndNeverAnAuditedRow) {
    addReading("A", "C1", "12.5");
    // The meters the dialog walks: A and C, in meter order (B has no standard).
    const DataPacket meters = conn->open(u("WSInit.meters"), {{u("company"), u("01")}}, -1,
                                         RowQuery{Condition::eq(u("AreaBook"), u("01-001")), {}});
    QStringList names;
    for (const Row& r : meters.rows)
        names << r.value(0).toString().trimmed();
    EXPECT_EQ(names, QStringList({u("A"), u("C")}));
    EXPECT_EQ(init("A"), 1);
    // The code 2 goes with no stored row, which is why the count below is 2 for three calls.
    EXPECT_EQ(init("B"), 2);
    EXPECT_EQ(init("C"), 1);
    EXPECT_EQ(db.scalar(u("SELECT COUNT(*) FROM CH_WSTotail")).toInt(), 2);
    // 12.5 t at 0.8 = 10; C: 5 a month without a reading.
    EXPECT_EQ(amounts(recOf("A")), u("12.5 0.8 10 1 0 0 10"));
    // The second part has quantity 1 and does not depend on a reading, so 1 * 5 = 5 is charged
    // although the tonnage is 0.
    EXPECT_EQ(amounts(recOf("C")), u("0 0 0 1 5 5 5"));
    EXPECT_EQ(col(recOf("A"), "CustAddr"), u("地址C1"));
    EXPECT_EQ(col(recOf("A"), "AreaBook"), u("01-001"));

    // A audited; the standards change; the second run recomputes C only.
    audit(recOf("A"), 1);
    // The change covers all meters, so A's unchanged amounts afterwards are due to its audit and
    // not to an unchanged price.
    db.exec(u("UPDATE CM_Meters SET WSPrice1 = 2, WSPrice2 = 6"));
    EXPECT_EQ(init("A"), 0);
    EXPECT_EQ(init("C"), 1);
    EXPECT_EQ(amounts(recOf("A")), u("12.5 0.8 10 1 0 0 10"));
    // C now has a price per ton as well, but with 0 tons it adds nothing: 0 * 2 + 1 * 6 = 6.
    EXPECT_EQ(amounts(recOf("C")), u("0 2 0 1 6 6 6"));
    // Still two rows: running again recomputes a meter's row for the month and does not add
    // another.
    EXPECT_EQ(db.scalar(u("SELECT COUNT(*) FROM CH_WSTotail")).toInt(), 2);

    // Refusals: another company's meter, a closed period, no right, a removed meter.
    EXPECT_TRUE(refusal([&] { init("E"); }).startsWith(u("auth:")));
    EXPECT_TRUE(refusal([&] { init("D", 202001); }).contains(u("月结")));
    auto wang = session(u("wang"));
    EXPECT_TRUE(refusal([&] { init("D", thisPeriod(), wang.get()); }).startsWith(u("auth:")));
    // D is in li's company and the month is open, so once it is flagged as removed that flag is
    // the one reason left for the refusal below.
    db.exec(u("UPDATE CM_Meters SET ReMove = 1 WHERE MeterNo = 'D'"));
    EXPECT_TRUE(refusal([&] { init("D"); }).contains(u("拆表")));
}

TEST_F(Sanitation, AmountsRoundOnceAtTheSanitationScale) {
    // Inserted by hand because addReading() would put the reading in book 01-001, while D is in
    // 01-002.
    db.exec(u("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, AreaBook, CountTon, Recorded, Novel, "
              "Audited, Charged, Banked, SumTotail) VALUES (:ym, 'D', 'C4', '01', '01-002', 12.5, 1, 1, 0, 0, 0, 0)"),
            {{u("ym"), thisPeriod()}});
    EXPECT_EQ(init("D"), 1);
    // 12.5 x 0.333 = 4.1625 -> 4.16; + 5 -> 9.16.
    EXPECT_EQ(amounts(recOf("D")), u("12.5 0.333 4.16 1 5 5 9.16"));
}

// Walks two rows through their states. Four calls succeed, three on A and one on C, so the log
// must hold exactly four "ws-" lines at the end; the refused calls must add none.
TEST_F(Sanitation, AuditAndUnauditFollowTheRowsState) {
    init("A");
    init("C");
    const int a = recOf("A");
    const int c = recOf("C");
    EXPECT_TRUE(refusal([&] { audit(a, 0); }).contains(u("未审核")));
    audit(a, 1);
    EXPECT_EQ(col(a, "Audited"), u("1"));
    EXPECT_EQ(col(a, "AuditUser"), u("li"));
    EXPECT_TRUE(refusal([&] { audit(a, 1); }).contains(u("已经审核")));
    // Hold back and restore.
    audit(a, 0);
    EXPECT_EQ(col(a, "Audited"), u("0"));
    audit(a, 1);
    // A collected row is never unaudited.
    audit(c, 1);
    // C's sanitation total is 5 and collect() sets the water bill to 10, hence 15 paid.
    collect("C", "C3", c, "15");
    EXPECT_EQ(col(c, "Charged"), u("1"));
    EXPECT_TRUE(refusal([&] { audit(c, 0); }).contains(u("已经收费")));
    EXPECT_EQ(col(c, "Audited"), u("1"));
    // A bank-held row neither.
    db.exec(u("UPDATE CH_WSTotail SET Banked = 1 WHERE RecNo = :r"), {{u("r"), a}});
    EXPECT_TRUE(refusal([&] { audit(a, 0); }).contains(u("银行")));
    // The flag is cleared again so that the refusals that follow can only come from rights and
    // company, not from the bank's hold.
    db.exec(u("UPDATE CH_WSTotail SET Banked = 0 WHERE RecNo = :r"), {{u("r"), a}});
    // Rights and companies.
    auto wang = session(u("wang"));
    EXPECT_TRUE(refusal([&] { audit(a, 0, wang.get()); }).startsWith(u("auth:")));
    auto zhao = session(u("zhao"));
    EXPECT_TRUE(refusal([&] { audit(a, 0, zhao.get()); }).startsWith(u("auth:")));
    // Every audit and unaudit left a money-log line.
    EXPECT_EQ(db.scalar(u("SELECT COUNT(*) FROM TM_MoneyLog WHERE Action LIKE 'ws-%'")).toInt(), 4);
}

TEST_F(Sanitation, BatchRowsPassOverMeterssByTheMonthsReading) {
    addMeter("C6", "F", "01-001", "1", "0");
    addReading("A", "C1", "10", 2);    // abnormal: not audited
    addReading("C", "C3", "10", 1, 1); // approved and issued
    for (const char* m : {"A", "C", "F"})
        init(m);
    // Mode 1 asks for the rows a batch audit would take, mode 0 for those a batch unaudit would
    // take. The answer joins the meter numbers, found in the second column, in the order the
    // server returns them.
    auto batch = [&](int mode) {
        const DataPacket d = conn->open(u("WSBatch.rows"), {{u("company"), u("01")}, {u("ym"), thisPeriod()},
                                                             {u("mode"), mode}},
                                        -1, RowQuery{Condition::eq(u("AreaBook"), u("01-001")), {}});
        QStringList out;
        for (const Row& r : d.rows)
            out << r.value(1).toString().trimmed();
        return out.join(u',');
    };
    // Audit: A's reading is abnormal; F has no reading and is audited.
    EXPECT_EQ(batch(1), u("C,F"));
    for (const char* m : {"C", "F"})
        audit(recOf(m), 1);
    // Nothing is left to audit: C and F are done, and A stays out because its reading is still
    // abnormal.
    EXPECT_EQ(batch(1), QString());
    // Unaudit: C's reading is issued.
    EXPECT_EQ(batch(0), u("F"));
}

TEST_F(Sanitation, DeleteAndClearTakeOnlyRowsThatAreNotReceivable) {
    addMeter("C6", "F", "01-001", "1", "0");
    // D is initialised too, although its book is not cleared: it is unaudited, so its survival
    // shows that the book limits the clearing.
    for (const char* m : {"A", "C", "F", "D"})
        init(m);
    audit(recOf("A"), 1);
    EXPECT_TRUE(refusal([&] { conn->callProcedure(u("CH_WSTotailDelete"), {recOf("A")}); }).contains(u("审核")));
    // F is unaudited and can go, in contrast to A, whose audit blocks the same call.
    conn->callProcedure(u("CH_WSTotailDelete"), {recOf("F")});
    EXPECT_EQ(recOf("F"), 0);
    // The return value is the number of rows removed.
    const CallResult r = conn->callProcedure(u("CH_WSTotailClear"), {0, u("01-001"), thisPeriod()});
    EXPECT_EQ(r.returnValue.toInt(), 1); // C; A is receivable, D is in another book
    EXPECT_NE(recOf("A"), 0);
    EXPECT_NE(recOf("D"), 0);
    EXPECT_EQ(recOf("C"), 0);
}

TEST_F(Sanitation, ManagementQueryListsABooksOrSubAreasMonth) {
    addReading("A", "C1", "3", 1, 1);
    init("A");
    init("C");
    init("D");
    // The sub-area is set on the fee row alone, and the customer's file keeps S0. Finding D under
    // S1 therefore shows that the query goes by the row's own sub-area.
    db.exec(u("UPDATE CH_WSTotail SET SubArea = 'S1' WHERE MeterNo = 'D'"));
    // Kind "0" reads the code as a book, "1" as a sub-area. Each row is shown as meter/value,
    // where the value comes from the month's reading: "A/1" for an issued one, "C/" when there is
    // none and the field is empty.
    auto q = [&](const char* kind, const char* code) {
        const CallResult r = conn->callProcedure(
            u("CH_WSTotailQuery"), {thisPeriod(), u("01"), QString::fromLatin1(kind), QString::fromLatin1(code)});
        QStringList out;
        for (const Row& row : r.data.rows)
            out << row.value(2).toString().trimmed() + u'/' + row.value(14).toString();
        return out.join(u',');
    };
    EXPECT_EQ(q("0", "01-001"), u("A/1,C/"));
    EXPECT_EQ(q("1", "S1"), u("D/"));
    EXPECT_TRUE(refusal([&] { conn->callProcedure(u("CH_WSTotailQuery"), {thisPeriod(), u("02"), u("0"), u("x")}); })
                    .startsWith(u("auth:")));
    auto wang = session(u("wang"));
    EXPECT_TRUE(refusal([&] {
                    wang->callProcedure(u("CH_WSTotailQuery"), {thisPeriod(), u("01"), u("0"), u("01-001")});
                }).startsWith(u("auth:")));
}

TEST_F(Sanitation, ImportStoresTheStandardAndOptionallyTheMonth) {
    // Period 0 stores the standard on the meter and stops there; a real period also builds that
    // month's fee row. A sub-area, when given, is written to the customer.
    auto imp = [&](const char* meter, int ym, const QVariant& p1, const QVariant& p2, const char* sub = "") {
        return conn->callProcedure(u("CH_ImportWSPrice"),
                                   {QString::fromLatin1(meter), ym, p1, p2, u("x"), QString::fromLatin1(sub)});
    };
    imp("B", 0, u("0.12345"), u("3"));
    EXPECT_EQ(db.scalar(u("SELECT COUNT(*) FROM CH_WSTotail")).toInt(), 0);
    // Five decimals must survive storage unrounded. The refusal table below tries six, 0.123456,
    // and expects an error.
    EXPECT_EQ(Exact::parse(db.scalar(u("SELECT WSPrice1 FROM CM_Meters WHERE MeterNo = 'B'")).toString())->toString(),
              u("0.12345"));
    imp("B", thisPeriod(), u("0"), u("4.5"), "S1");
    EXPECT_EQ(amounts(recOf("B")), u("0 0 0 1 4.5 4.5 4.5"));
    EXPECT_EQ(db.scalar(u("SELECT SubArea FROM CM_Files WHERE CustID = 'C2'")).toString().trimmed(), u("S1"));
    // An audited row stays as it was.
    audit(recOf("B"), 1);
    imp("B", thisPeriod(), u("0"), u("7"));
    // The import is not refused, but the audited row still shows 4.5 and not the 7 just imported.
    EXPECT_EQ(col(recOf("B"), "WSTotail"), u("4.5"));
    // Pairs of arguments and a fragment of the expected message. Each case has a single thing
    // wrong, such as an unknown meter, a negative price or month 13, so the message can be tied to
    // its cause.
    for (const auto& [args, text] : QList<std::pair<QVariantList, QString>>{
             {{u("NOPE"), 0, u("1"), u("1"), u("x"), QString()}, u("不存在")},
             {{u("B"), 0, u("-1"), u("1"), u("x"), QString()}, u("不能小于0")},
             {{u("B"), 0, u("1"), u("abc"), u("x"), QString()}, u("不是有效的数字")},
             {{u("B"), 0, u("0.123456"), u("1"), u("x"), QString()}, u("5位小数")},
             {{u("B"), 0, u("1"), u("1"), u("x"), u("S9")}, u("社区")},
             {{u("E"), 0, u("1"), u("1"), u("x"), QString()}, u("auth:")},
             {{u("B"), 202013, u("1"), u("1"), u("x"), QString()}, u("无效")}})
        EXPECT_TRUE(refusal([&] { conn->callProcedure(u("CH_ImportWSPrice"), args); }).contains(text)) << text.toStdString();
}

TEST_F(Sanitation, StandardsAreWrittenThroughTheViewOnly) {
    DataPacket d = conn->open(u("V_WSCust.book"), {{u("book"), u("01-001")}, {u("company"), u("01")}});
    // Meters A, B and C are in this book. The assertion must stop the test on a wrong count, since
    // rows[1] is used below and taken to be B.
    ASSERT_EQ(d.rows.size(), 3);
    int price1 = -1, name = -1;
    // Field positions are looked up by name, ignoring case, because PostgreSQL folds unquoted
    // column names to lower case.
    for (int i = 0; i < d.fields.size(); ++i) {
        if (d.fields[i].name.compare(u("WSPrice1"), Qt::CaseInsensitive) == 0)
            price1 = i;
        if (d.fields[i].name.compare(u("CustName"), Qt::CaseInsensitive) == 0)
            name = i;
    }
    ASSERT_GE(price1, 0);
    // Builds an update of a single field on B's row. It reads d by reference, so after a
    // successful write d must be opened again, or the old values sent would no longer match the
    // stored row.
    auto change = [&](int field, const QVariant& value) {
        Delta delta;
        delta.table = u("CM_Meters");
        delta.fields = d.fields;
        // A hostile client marks every field writable.
        if (field != price1)
            for (FieldDef& f : delta.fields)
                f.readOnly = false;
        DeltaRow row;
        row.state = RowState::Modified;
        row.oldValues = d.rows[1];
        row.newValues = d.rows[1];
        row.newValues[field] = value;
        // Just the edited field is flagged as changed; the others are sent with equal old and new
        // values.
        row.changed = QList<bool>(d.fields.size(), false);
        row.changed[field] = true;
        delta.rows << row;
        return conn->applyUpdates(u("V_WSCust.book"), delta, 0);
    };
    const ApplyResult applied = change(price1, QVariant::fromValue(Decimal::fromString(u("1.25"))));
    EXPECT_TRUE(applied.ok());
    EXPECT_EQ(applied.applied, 1);

    EXPECT_EQ(Exact::parse(db.scalar(u("SELECT WSPrice1 FROM CM_Meters WHERE MeterNo = 'B'")).toString())->toString(),
              u("1.25"));
    // A customer's name is not the standards window's to change.
    d = conn->open(u("V_WSCust.book"), {{u("book"), u("01-001")}, {u("company"), u("01")}});
    EXPECT_FALSE(change(name, u("x")).ok());
    EXPECT_EQ(db.scalar(u("SELECT CustName FROM CM_Files WHERE CustID = 'C2'")).toString(), u("用户C2"));
    // Without 4018003 nothing is written.
    auto wang = session(u("wang"));
    Delta delta;
    delta.table = u("CM_Meters");
    delta.fields = d.fields;
    DeltaRow row;
    row.state = RowState::Modified;
    row.oldValues = d.rows[1];
    row.newValues = d.rows[1];
    row.newValues[price1] = QVariant::fromValue(Decimal::fromString(u("9")));
    delta.rows << row;
    // A refusal may come back as a failed result or as a ServerError, and either one counts.
    bool refused = false;
    try {
        refused = !wang->applyUpdates(u("V_WSCust.book"), delta, 0).ok();
    } catch (const ServerError&) {
        refused = true;
    }
    EXPECT_TRUE(refused);
}

TEST_F(Sanitation, WaiverAuditThenUnauditRestoresTheRow) {
    addReading("A", "C1", "12.5");
    // Both parts get a price, so the waiver has something to lower in each: 12.5 * 0.5 = 6.25 and
    // 1 * 6 = 6, together 12.25.
    db.exec(u("UPDATE CM_Meters SET WSPrice1 = 0.5, WSPrice2 = 6 WHERE MeterNo = 'A'"));
    init("A");
    const int a = recOf("A");
    audit(a, 1);
    const QString before = amounts(a);
    EXPECT_EQ(before, u("12.5 0.5 6.25 1 6 6 12.25"));
    // The b columns repeat the row's present amounts, which the audit compares with the row. The a
    // columns carry the waived tons and prices, with their totals left at 0 for the server to fill
    // in. The highest RecNo is the row just inserted, as nothing else writes here.
    auto addWaiver = [&](const char* aTon1, const char* aPrice1, const char* aPrice2) {
        db.exec(u("INSERT INTO CH_WSDerates (WSRecNo, MeterNo, CustID, YearMonth, bWSTon1, bWSPrice1, bWSTotail1, "
                  "bWSTon2, bWSPrice2, bWSTotail2, bWSTotail, aWSTon1, aWSPrice1, aWSTotail1, aWSTon2, aWSPrice2, "
                  "aWSTotail2, aWSTotail, CreateDate, CreateUser, Audited, CompCode) VALUES (:r, 'A', 'C1', :ym, 12.5, "
                  "0.5, 6.25, 1, 6, 6, 12.25, :t1, :p1, 0, 1, :p2, 0, 0, :d, 'li', 0, '01')"),
                {{u("r"), a},
                 {u("ym"), thisPeriod()},
                 {u("t1"), aq::test::money(aTon1)},
                 {u("p1"), aq::test::money(aPrice1)},
                 {u("p2"), aq::test::money(aPrice2)},
                 {u("d"), QDateTime::currentDateTime()}});
        return db.scalar(u("SELECT MAX(RecNo) FROM CH_WSDerates")).toInt();
    };
    auto derate = [&](int recNo, int flag) {
        conn->callProcedure(u("spCH_WSDerates"), {recNo, u("x"), u("1999-01-01"), flag});
    };
    // 12.5 t at 0.333 plus 5: 4.16 and 9.16, computed by the server.
    const int w = addWaiver("12.5", "0.333", "5");
    // Auditing the waiver copies its new amounts onto the fee row; unauditing it later puts the b
    // amounts back.
    derate(w, 1);
    EXPECT_EQ(amounts(a), u("12.5 0.333 4.16 1 5 5 9.16"));
    EXPECT_EQ(col(w, "aWSTotail", "CH_WSDerates"), u("9.16"));
    EXPECT_EQ(col(w, "Audited", "CH_WSDerates"), u("1"));
    EXPECT_TRUE(refusal([&] { derate(w, 1); }).contains(u("已经审核")));
    // An audited waiver keeps the row from re-initialisation and deletion.
    audit(a, 0);
    // The row was unaudited just before, so the 0 here is owed to the audited waiver and not to
    // the row's own audit.
    EXPECT_EQ(init("A"), 0);
    audit(a, 1);
    derate(w, 0);
    EXPECT_EQ(amounts(a), before);
    EXPECT_EQ(col(w, "Audited", "CH_WSDerates"), u("0"));
    // A second waiver found on different values is refused; a negative total too.
    const int stale = addWaiver("1", "1", "1");
    // The waiver now claims a former total of 99 while the row holds 12.25, so it was made for
    // other values and must not be applied.
    db.exec(u("UPDATE CH_WSDerates SET bWSTotail = 99 WHERE RecNo = :r"), {{u("r"), stale}});
    EXPECT_TRUE(refusal([&] { derate(stale, 1); }).contains(u("不符")));
    // 12.5 tons at -1 plus a monthly amount of 0 comes to -12.5.
    const int negative = addWaiver("12.5", "-1", "0");
    EXPECT_TRUE(refusal([&] { derate(negative, 1); }).contains(u("合计金额不能小于0!")));
    // Never on a collected row.
    derate(w, 1);
    // The waiver was audited again just before, so the row owes 9.16; with the water bill of 10
    // that makes 19.16.
    collect("A", "C1", a, "19.16");
    EXPECT_TRUE(refusal([&] { derate(w, 0); }).contains(u("已经收费")));
    EXPECT_EQ(amounts(a), u("12.5 0.333 4.16 1 5 5 9.16"));
    // Rights.
    auto wang = session(u("wang"));
    EXPECT_TRUE(refusal([&] { wang->callProcedure(u("spCH_WSDerates"), {w, u("x"), u("x"), 0}); })
                    .startsWith(u("auth:")));
}

// One session takes back the audit while another collects the same row. Either order is
// acceptable, but one of them must fail, and flags and payment lines must agree with the winner.
TEST_F(Sanitation, HoldBackRacingACollectionOneWins) {
    if (!db.isPostgres())
        GTEST_SKIP() << "two writers at once need PostgreSQL";
    init("C");
    const int ws = recOf("C");
    audit(ws, 1);
    addReading("C", "C3", "0", 1, 1);
    // The water bill is prepared here and not by collect(), since the payment itself has to run
    // inside the race. 10 for water and 5 for sanitation make the 15 paid below.
    db.exec(u("UPDATE RE_DATA SET WRTotail = 10, SumTotail = 10 WHERE MeterNo = 'C'"));
    const int water = db.scalar(u("SELECT RecNo FROM RE_DATA WHERE MeterNo = 'C'")).toInt();
    // Each racer is given its own login. From here on conn is null, so init(), audit() and
    // collect() can no longer be used; col() reads through db and still works.
    conn.reset();
    // Hold the sanitation row so both sessions queue on it.
    QSqlDatabase d = db.db();
    // A FOR UPDATE lock lasts as long as its transaction, so without one the row would be released
    // at once and nobody would queue.
    ASSERT_TRUE(d.transaction());
    QSqlQuery(d).exec(QStringLiteral("SELECT RecNo FROM CH_WSTotail WHERE RecNo = %1 FOR UPDATE").arg(ws));
    Racer hold(db, u("li"), kPassword, [&](ProviderConnection& c) {
        c.callProcedure(u("spCH_WSTotail"), {ws, u("x"), u("x"), 0});
        return u("held");
    });
    Racer pay(db, u("zhao2"), kPassword, [&](ProviderConnection& c) {
        const CallResult r = c.callProcedure(u("TM_RemitDATA"), {u("x"), u("x"), u("C3"), QString::number(water), u("15"),
                                                                  0, QVariant(), u("001"), u("t"), QString::number(ws)});
        return r.data.rows.value(0).value(0).toString();
    });
    // Both sessions must be seen waiting on a lock before it is released; otherwise one might
    // finish before the other starts and nothing would be contested.
    waitForLockWaiters(db, 2);
    d.commit();
    const QStringList results{hold.result(), pay.result()};
    // A result containing "!" stands for a refused call, and there must be exactly one: neither
    // two winners nor two losers.
    EXPECT_EQ(results.filter(u("!")).size(), 1) << results.join(u' ').toStdString();
    const bool held = results.first() == u("held");
    // Never a collected row that is no longer receivable.
    EXPECT_EQ(col(ws, "Audited") + u' ' + col(ws, "Charged"), held ? u("0 0") : u("1 1"));
    // The payment leaves one detail line if it won, and none if it lost, so a refused collection
    // has not been half written.
    EXPECT_EQ(db.scalar(u("SELECT COUNT(*) FROM TM_Details")).toInt(), held ? 0 : 1);
}
