// Reading rows through the server on both backends: the rules' case table
// stored by RE_DatasUpdate gives the figures and verify codes the shared
// rules give the client; RE_DatasRecord checks the client's figures and
// stores the reader; refusals leave the row as it was; a save that read an
// older version of the row is refused. Every case ends with the money
// invariants.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "platform/money/Reading.h"
#include "platform/money/VerifyCode.h"
#include "tests/support/MoneyFixture.h"
#include "tests/support/Refusal.h"
#include "tests/support/Session.h"

#include <functional>
#include <gtest/gtest.h>

using namespace aq;
using namespace aq::test;
using reading::Below;

namespace {

// Both operators share this plain password. SetUp stores its hash for each of them, and session()
// logs in with the plain text.
const QString kPassword = QStringLiteral("reader-pw");
QString u(const char* s) {
    return QString::fromUtf8(s);
}
// Decimals are built from text, so figures such as 33.33 stay exact and never pass through a
// binary double.
Decimal D(const char* t) {
    return Decimal::fromString(QString::fromLatin1(t));
}
// A period is written as year times 100 plus month, so March 2026 gives 202603. The closed period
// 202001 in SetUp has the same form.
int thisPeriod() {
    return QDate::currentDate().year() * 100 + QDate::currentDate().month();
}

class Reading : public ::testing::Test {
protected:
    // The order matters at the end: the login of li comes last, because it needs the user row and
    // its password hash to be stored already.
    void SetUp() override {
        // The first day of the month gives both ends of the period: adding a month and taking off
        // a day turns 1 February 2026 into 28 February 2026.
        const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        // Both users belong to company 01. Company 02 is there so that a test can place a row
        // outside their company.
        for (const char* company : {"01", "02"})
            db.exec(
                QStringLiteral(
                    "INSERT INTO SY_Company (coParentNo, coCompanyCode, coCompanyName, coShortName, coDel) "
                    "VALUES (1, :c, :c, :c, 0)"),
                {{QStringLiteral("c"), QString::fromLatin1(company)}});
        // The current period open, January 2020 closed.
        db.exec(QStringLiteral(
                    "INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, BeginDate, EndDate, IsStart, "
                    "IsCheck, BackDesc) VALUES ('01', :y, :ym, :b, :e, 1, 0, '')"),
                {{QStringLiteral("y"), first.year()},
                 {QStringLiteral("ym"), thisPeriod()},
                 {QStringLiteral("b"), first.startOfDay()},
                 {QStringLiteral("e"), first.addMonths(1).addDays(-1).startOfDay()}});
        // Started and checked together make a period closed. Period 202002 gets no row here, and
        // the refusal cases rely on that to have a period that was never started.
        db.exec(QStringLiteral(
            "INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, IsStart, IsCheck, BackDesc) "
            "VALUES ('01', 2020, 202001, 1, 1, '')"));
        // The users get no function rights here. Tests that need a right insert it themselves, so
        // they can also show the refusal without it.
        for (const char* user : {"li", "wang"})
            db.exec(QStringLiteral(
                        "INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, "
                        "suStates, suChangePSWSelf, suCompanyLists) VALUES (:c, :c, :p, '', '01', 0, 1, '')"),
                    {{QStringLiteral("c"), QString::fromLatin1(user)},
                     {QStringLiteral("p"), server::hashPassword(kPassword, true)}});
        // These switches are the server's side of params(). The tests compare figures worked out
        // from both, so a change to the percentage, the change cycle or an exception switch here
        // has to be made there as well.
        db.exec(QStringLiteral(
            "UPDATE SY_Params SET RE_Audit = 1, RE_Except = 1, RE_Except1 = 1, RE_Except3 = 1, "
            "RE_Percent = 30, ChangCycle = 2, pToll = 1, wQtyScale = 2, pQtyScale = 2, "
            "wTotalScale = 2, pTotalScale = 2 WHERE RecNo = 1"));
        // State 05 is the abnormal state of the case tables. State 99 is not added, because one
        // refusal case needs a code that does not exist.
        db.exec(QStringLiteral("INSERT INTO RE_States (StateCode, StateName, StateDesc, HTCode, FixFlag) "
                               "VALUES ('05', '表坏', '', '5', 0)"));
        addCustomer(db, QStringLiteral("C1"), QStringLiteral("01"));
        // addRow gives its rows the number of this meter, M1, and the customer C1. Its reading,
        // maximum and price kind are set again by the test that initialises a row from the meter.
        db.exec(
            QStringLiteral(
                "INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Cycle, "
                "WRKinds, "
                "WRRate, PRKinds, PRRate, PNumber, ReMove, IsBig, CurrState, ProductNo, Sources, LevelCode, "
                "MeterName) VALUES ('M1', 'C1', 'DN15', 'S1', :d, '', '1', 'W1', 100, 'P1', 0, 4, 0, 0, "
                "'00', "
                "'', '', '', '')"),
            {{QStringLiteral("d"), QDateTime(QDate(2020, 1, 1), QTime())}});
        conn = session(QStringLiteral("li"));
    }
    void TearDown() override { EXPECT_MONEY_INVARIANTS(db); }

    // Each call opens a connection of its own, which the caller owns, so a test can hold two
    // operators side by side.
    std::unique_ptr<LocalConnection> session(const QString& user) {
        return loggedInSession(db, user, kPassword);
    }

    // This is the client's copy of the settings SetUp writes to SY_Params. calcQuantities and
    // feeTotals work from it locally, while the server reads its own row.
    static reading::Params params() {
        reading::Params p;
        p.reAudit = 1;
        p.except = p.except1 = p.except3 = true;
        p.percent = D("30");
        p.changCycle = 2;
        p.pToll = true;
        return p;
    }

    // A row of meter M1 with three water kinds and one sewage kind.
    int addRow(const QString& company = QStringLiteral("01"), int period = thisPeriod(),
               const char* multiple = "1", int maxTon = 9999) {
        // The three water ratios add up to 33.33 + 33.33 + 33.34 = 100. Audited, Charged and
        // Banked start at 0, so the row is open to saving until a test changes one of them. The
        // kinds, ratios and prices must stay equal to those in localRow.
        db.exec(QStringLiteral(
                    "INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, Multiple, MaxTon, AvgTon, "
                    "LastTon, ThisTon, "
                    "REState, WRCode, WRRatio, WRPrice, WRCode4, WRRatio4, WRPrice4, WRCode5, WRRatio5, "
                    "WRPrice5, "
                    "PRCode, PRRatio, PRPrice, Audited, Charged, Banked) VALUES (:ym, 'M1', 'C1', :co, :mu, "
                    ":mx, 0, 0, 0, "
                    "'00', 'a', 33.33, 2.35, 'b', 33.33, 3.1, 'c', 33.34, 1.05, 's', 100, 0.8, 0, 0, 0)"),
                {{QStringLiteral("ym"), period},
                 {QStringLiteral("co"), company},
                 {QStringLiteral("mu"), aq::test::money(multiple)},
                 {QStringLiteral("mx"), maxTon}});
        // The highest record number belongs to the row just inserted, which holds as long as
        // nothing else inserts between the two statements.
        return db.scalar(QStringLiteral("SELECT MAX(RecNo) FROM RE_DATA")).toInt();
    }
    // The client's twin of addRow, with the same kinds, ratios and prices. The readings are left
    // to the test, which sets them and then calls calcQuantities; a multiple given to one of the
    // two functions must also be given to the other.
    static reading::Row localRow(const char* multiple = "1", int maxTon = 9999) {
        reading::Row r;
        r.multiple = D(multiple);
        r.maxTon = maxTon;
        r.wrCode = {u("a"), u("b"), u("c")};
        r.wrRatio = {D("33.33"), D("33.33"), D("33.34")};
        r.wrPrice = {D("2.35"), D("3.1"), D("1.05")};
        r.prCode = {u("s"), QString(), QString()};
        r.prRatio = {D("100"), D("0"), D("0")};
        r.prPrice = {D("0.8"), D("0"), D("0")};
        return r;
    }
    // The arguments are positional, and tests overwrite some by index: 4 is the current reading
    // and 11 the state. A value inserted before these shifts them. The list carries readings,
    // supplement and deductions but neither the resulting quantities nor the split, so the server
    // has to work those out. Numbers travel as text.
    static QVariantList updateArgs(int recNo, const reading::Row& r,
                                   const QString& thisDate = u("2026-03-15")) {
        return {recNo,
                u("2026-02-15"),
                thisDate,
                QString::number(r.lastTon),
                QString::number(r.thisTon),
                QString::number(r.minusLastTon),
                QString::number(r.minusThisTon),
                QString::number(r.addTon),
                r.derateTon.toString(),
                QString::number(r.forfeitTon),
                u("01"),
                r.state,
                r.desc,
                r.novel,
                r.novelMsg,
                u("somebody")};
    }
    // Adds fourteen values to the sixteen of updateArgs: three water and three sewage ratios, the
    // recorded and the payable quantity, then three water and three sewage quantities. Tests may
    // append the reader's code and, after it, the row version.
    static QVariantList recordArgs(int recNo, const reading::Row& r) {
        QVariantList a = updateArgs(recNo, r);
        for (int i = 0; i < 3; ++i)
            a << r.wrRatio[i].toString();
        for (int i = 0; i < 3; ++i)
            a << r.prRatio[i].toString();
        a << QString::number(r.recordTon) << r.countTon.toString();
        for (int i = 0; i < 3; ++i)
            a << r.wrTon[i].toString();
        for (int i = 0; i < 3; ++i)
            a << r.prTon[i].toString();
        return a;
    }
    // The values stand in the same order as the columns in storedFigures, because the two are
    // compared as one string. The verify code is worked out here from both readings and the
    // payable quantity, so a wrong quantity shows up twice.
    static QString figures(const reading::Row& r) {
        QStringList s{r.state, QString::number(r.recordTon), QString::number(r.addTon),
                      r.countTon.toString()};
        for (const Decimal& d : r.wrTon)
            s << d.toString();
        for (const Decimal& d : r.wrRatio)
            s << d.toString();
        s << r.prTon[0].toString() << r.wrTotail.toString() << r.prTotail.toString()
          << reading::verifyCode(r.lastTon, r.thisTon, r.countTon);
        return s.join(u' ');
    }
    // Reads the columns one by one and brings each number to one text form, so that a backend
    // returning 12.5000 and another returning 12.5 both match figures().
    QString storedFigures(int recNo) {
        const QString cols =
            u("REState, RecordTon, AddTon, CountTon, WRTon, WRTon4, WRTon5, WRRatio, WRRatio4, WRRatio5, "
              "PRTon, WRTotail, PRTotail, VerifyCode");
        QStringList s;
        const auto n = cols.split(QStringLiteral(", "));
        for (const QString& c : n) {
            const QVariant v = db.scalar(QStringLiteral("SELECT %1 FROM RE_DATA WHERE RecNo = :r").arg(c),
                                         {{u("r"), recNo}});
            const auto e = Exact::parse(v.toString().trimmed());
            // The state and the verify code are codes and not numbers. They keep their text, since
            // the leading zero of a state such as 00 is part of it.
            s << (e && c != u("REState") && c != u("VerifyCode") ? e->toString() : v.toString().trimmed());
        }
        return s.join(u' ');
    }
    // Joins the columns a save would touch into one string. RowVersion is among them, so a refused
    // save that only raised the version is noticed too. On SQLite a null operand makes the whole
    // || expression null, hence COALESCE around the description and the user; CONCAT_WS on
    // PostgreSQL passes over nulls.
    QString rowSnapshot(int recNo) {
        return db
            .scalar(QStringLiteral("SELECT %1 FROM RE_DATA WHERE RecNo = :r")
                        .arg(db.isPostgres()
                                 ? u("CONCAT_WS('|', ThisTon, CountTon, RE_Desc, RowVersion, UpdateUser)")
                                 : u("ThisTon || '|' || CountTon || '|' || COALESCE(RE_Desc, '') || '|' || "
                                     "RowVersion || '|' || COALESCE(UpdateUser, '')")),
                    {{u("r"), recNo}})
            .toString();
    }

    // Members are destroyed in reverse order, so the connection declared below goes before the
    // database it works on.
    TestDb db;
    std::unique_ptr<LocalConnection> conn;
};

// One line of the case table. The multiple and the derated quantity are text so that D() and
// addRow can take them exactly. The answer tells calcQuantities how to treat a current reading
// that lies below the previous one.
struct RuleCase {
    const char* name;
    qint64 last, now, minusLast, minusNow;
    const char* multiple;
    QString state;
    qint64 add;
    const char* derate;
    Below answer;
};

} // namespace

// Each case is worked out twice from the same input: locally by calcQuantities and by the server
// during the save. The stored row must then give the same string of figures.
TEST_F(Reading, CaseTableMatchesTheClientRules) {
    // The cases reach the edges of the rules. In the reverse case the meter runs 10 forward and 15
    // back; in the negative one 30 is derated from a use of 10. The two cases from 9990 to 5 have
    // equal readings and differ only in the answer.
    const QList<RuleCase> cases = {
        {"normal", 1200, 1234, 0, 0, "1", u("00"), 0, "0", Below::Keep},
        {"reverse larger than forward", 100, 110, 3, 18, "1", u("00"), 0, "0", Below::Keep},
        {"multiplier 2.5", 0, 10, 0, 0, "2.5", u("00"), 0, "0", Below::Keep},
        {"multiplier 3.5", 0, 10, 0, 0, "3.5", u("00"), 0, "0", Below::Keep},
        {"rollover", 9990, 5, 0, 0, "1", u("00"), 0, "0", Below::Rollover},
        {"meter change (fault) with supplement", 9990, 5, 0, 0, "1", u("00"), 0, "0", Below::Fault},
        {"zero use", 50, 50, 0, 0, "1", u("00"), 0, "0", Below::Keep},
        {"estimated: abnormal state with supplement", 100, 180, 0, 0, "1", u("05"), 12, "0", Below::Keep},
        {"negative quantity", 0, 10, 0, 0, "1", u("00"), 0, "30", Below::Keep},
        {"diverted with four places", 0, 10, 0, 0, "1", u("00"), 3, "0.1235", Below::Keep},
    };
    for (const RuleCase& c : cases) {
        // Every case gets a fresh row. The multiple goes into the stored row as well as the local
        // one, because updateArgs does not send it.
        const int recNo = addRow(u("01"), thisPeriod(), c.multiple);
        reading::Row r = localRow(c.multiple);
        r.lastTon = c.last;
        r.thisTon = c.now;
        r.minusLastTon = c.minusLast;
        r.minusThisTon = c.minusNow;
        r.state = c.state;
        r.addTon = c.add;
        r.derateTon = D(c.derate);
        // This has to run before updateArgs, so that whatever the rules change in the row, such as
        // its state, is what gets sent.
        reading::calcQuantities(r, params(), c.answer);
        // An empty text from refusal means the call went through. The assertion stops the test
        // here, as the figures of an unsaved row would only add misleading failures.
        ASSERT_EQ(refusal([&] { conn->callProcedure(u("RE_DatasUpdate"), updateArgs(recNo, r)); }), QString())
            << c.name;
        EXPECT_EQ(storedFigures(recNo), figures(r)) << c.name;
        // updateArgs sends the name somebody, yet li is stored: the server takes the user from the
        // logged-in session and not from the argument.
        EXPECT_EQ(
            db.scalar(u("SELECT UpdateUser FROM RE_DATA WHERE RecNo = :r"), {{u("r"), recNo}}).toString(),
            u("li"));
        EXPECT_EQ(db.scalar(u("SELECT Recorded FROM RE_DATA WHERE RecNo = :r"), {{u("r"), recNo}}).toInt(),
                  1);
    }
}

// One good save comes first, then three saves with a single wrong value each. The refused ones are
// built from the accepted row, so the wrong value alone can be the cause.
TEST_F(Reading, RecordChecksTheClientsFiguresAndStoresTheReader) {
    const int recNo = addRow();
    reading::Row r = localRow();
    r.lastTon = 100;
    r.thisTon = 140;
    reading::calcQuantities(r, params());
    // A hand-edited split is stored as sent.
    r.wrTon = {D("20"), D("12"), D("8")};
    // The ratios fit the edited quantities of the 40 used: 50 percent is 20, 30 percent is 12 and
    // 20 percent is 8.
    r.wrRatio = {D("50"), D("30"), D("20")};
    QVariantList a = recordArgs(recNo, r);
    // The reader's code follows the thirty values of recordArgs.
    a << u("wang");
    ASSERT_EQ(refusal([&] { conn->callProcedure(u("RE_DatasRecord"), a); }), QString());
    // calcQuantities worked from the automatic split, so the totals are worked out again for the
    // edited one before comparing. At the row's prices 20, 12 and 8 come to 47 + 37.2 + 8.4 = 92.6
    // for water.
    reading::feeTotals(r, params());
    EXPECT_EQ(storedFigures(recNo), figures(r));
    EXPECT_EQ(db.scalar(u("SELECT Recorder FROM RE_DATA WHERE RecNo = :r"), {{u("r"), recNo}}).toString(),
              u("wang"));

    // Taken after the good save. The one comparison at the end of the test covers all three
    // refusals.
    const QString before = rowSnapshot(recNo);
    reading::Row wrong = r;
    // The readings 100 and 140 give 40, so a claimed 41 contradicts them.
    wrong.countTon = D("41");
    EXPECT_TRUE(refusal([&] {
                    conn->callProcedure(u("RE_DatasRecord"), recordArgs(recNo, wrong));
                }).startsWith(u("proc:实抄水量或应收水量")));
    reading::Row share = r;
    // A single share above 100 percent; the quantities are left as they were.
    share.wrRatio[0] = D("120");
    EXPECT_TRUE(refusal([&] {
                    conn->callProcedure(u("RE_DatasRecord"), recordArgs(recNo, share));
                }).startsWith(u("proc:比率")));
    // No user named nobody exists, so the reader is refused although every figure is right.
    QVariantList unknown = recordArgs(recNo, r);
    unknown << u("nobody");
    EXPECT_TRUE(
        refusal([&] { conn->callProcedure(u("RE_DatasRecord"), unknown); }).startsWith(u("proc:抄表员")));
    EXPECT_EQ(rowSnapshot(recNo), before);
}

// Each case breaks one condition and leaves the other arguments valid, so the expected message
// names the condition that stopped the save.
TEST_F(Reading, RefusalsLeaveTheRowUnchanged) {
    const int foreign = addRow(u("02"));
    const int issued = addRow();
    // Audited = 1 is what makes a row an issued one.
    db.exec(u("UPDATE RE_DATA SET Audited = 1 WHERE RecNo = :r"), {{u("r"), issued}});
    const int closed = addRow(u("01"), 202001);
    const int notStarted = addRow(u("01"), 202002); // a period with no started row
    const int open = addRow();
    reading::Row r = localRow();
    r.lastTon = 10;
    r.thisTon = 20;
    reading::calcQuantities(r, params());
    // The record number names the row whose snapshot is compared. It need not be the row the
    // arguments address: the missing row sends 999999 while the open row is watched.
    struct Case {
        const char* name;
        int recNo;
        QVariantList args;
        QString expected;
    };
    QVariantList badDate = updateArgs(open, r, u("15/03/2026"));
    QVariantList badNumber = updateArgs(open, r);
    // Index 4 is the current reading. A thousands separator must be refused and not read as 1 or
    // 1234.
    badNumber[4] = u("1,234");
    QVariantList badState = updateArgs(open, r);
    // Index 11 is the state.
    badState[11] = u("99");
    // The comparison is on the start of the message and is exact. The two period messages have a
    // space after the prefix, the others do not.
    const QList<Case> cases = {
        {"a row of another company", foreign, updateArgs(foreign, r), u("auth:")},
        {"an issued row", issued, updateArgs(issued, r), u("proc:此抄表数据已经签发")},
        {"a closed period", closed, updateArgs(closed, r), u("proc: 所属年月已经月结")},
        {"a period not started", notStarted, updateArgs(notStarted, r), u("proc: 所属年月没有被启用")},
        {"a malformed date", open, badDate, u("args:本次日期的日期格式不正确")},
        {"a locale-formatted number", open, badNumber, u("args:本期示值不是有效的数值")},
        {"an unknown state", open, badState, u("proc:抄表状态[99]不存在")},
        {"a missing row", open, updateArgs(999999, r), u("proc:抄表数据[999999]不存在")},
    };
    for (const Case& c : cases) {
        const QString before = rowSnapshot(c.recNo);
        EXPECT_TRUE(refusal([&] { conn->callProcedure(u("RE_DatasUpdate"), c.args); }).startsWith(c.expected))
            << c.name;
        EXPECT_EQ(rowSnapshot(c.recNo), before) << c.name;
    }
}

// The row is charged by a real payment and not by setting the flag, so that row and payment still
// agree when TearDown checks the money invariants.
TEST_F(Reading, ChargedRowsAreRefused) {
    const int recNo = addWaterRow(db, u("C1"), u("01"), "30");
    // Puts the row in li's own company, so that the refusal can only concern the payment.
    db.exec(u("UPDATE RE_DATA SET CompCode = '01' WHERE RecNo = :r"), {{u("r"), recNo}});
    // The payment goes through a second connection logged in as the administrator; conn stays with
    // li.
    auto cashier = std::make_unique<LocalConnection>(db.location());
    ASSERT_EQ(TestDb::loginAdmin(*cashier), u("0"));
    cashier->callProcedure(u("TM_RemitDATA"), {u("x"), u("x"), u("C1"), QString::number(recNo), u("30"), 0,
                                               QVariant(), u("001"), u("t"), QString()});
    // Confirms that the payment charged the row. Without it the refusal below would be tested on
    // an unpaid row.
    ASSERT_EQ(db.scalar(u("SELECT Charged FROM RE_DATA WHERE RecNo = :r"), {{u("r"), recNo}}).toInt(), 1);
    reading::Row r = localRow();
    r.thisTon = 5;
    reading::calcQuantities(r, params());
    EXPECT_TRUE(refusal([&] {
                    conn->callProcedure(u("RE_DatasUpdate"), updateArgs(recNo, r));
                }).startsWith(u("proc:此抄表数据已经收费")));
}

// The version a client read travels as the last argument of a save. The server compares it with
// the stored one, so the second of two saves based on the same version fails and does not
// overwrite the first.
TEST_F(Reading, TwoOperatorsSavingOneRow) {
    const int recNo = addRow();
    auto wang = session(u("wang"));
    reading::Row r = localRow();
    r.lastTon = 10;
    r.thisTon = 20;
    reading::calcQuantities(r, params());
    // Both read version 0; li saves first, wang's save is refused.
    QVariantList li = updateArgs(recNo, r);
    // For RE_DatasUpdate the version follows directly after the sixteen values of updateArgs.
    li << 0;
    ASSERT_EQ(refusal([&] { conn->callProcedure(u("RE_DatasUpdate"), li); }), QString());
    // wang enters another reading than li, so an overwrite would show in the snapshot.
    r.thisTon = 30;
    reading::calcQuantities(r, params());
    QVariantList w = recordArgs(recNo, r);
    // RE_DatasRecord expects the reader before the version, so an empty reader holds that place.
    w << QString() << 0;
    const QString before = rowSnapshot(recNo);
    EXPECT_TRUE(refusal([&] {
                    wang->callProcedure(u("RE_DatasRecord"), w);
                }).startsWith(u("proc:此抄表数据已被其他操作员修改")));
    EXPECT_EQ(rowSnapshot(recNo), before);
    // Re-read, then saved.
    w.last() = 1;
    // li's save raised the version from 0 to 1. With that number and otherwise unchanged arguments
    // the same save is accepted.
    EXPECT_EQ(refusal([&] { wang->callProcedure(u("RE_DatasRecord"), w); }), QString());
}

// Asks whether a date is later than the meter's readings in other periods. It writes nothing; the
// row added here is the only one compared against.
TEST_F(Reading, LaterReadingsOfTheMeter) {
    // The look-up answers the windows that enter readings.
    db.exec(QStringLiteral("INSERT INTO SY_UserFunc (sufUserCode, sufFunCode) VALUES ('li', 3012)"));
    const int recNo = addRow(u("01"), 202001);
    // The stored reading is dated 20 January 2020. The 10th lies before it and gives false, the
    // 25th lies after it and gives true.
    db.exec(u("UPDATE RE_DATA SET ThisDate = :d WHERE RecNo = :r"),
            {{u("d"), QDateTime(QDate(2020, 1, 20), QTime())}, {u("r"), recNo}});
    EXPECT_FALSE(
        conn->callFunction(u("RE_IsLastDatesOfMonth"), {u("M1"), u("2020-01-10"), thisPeriod()}).toBool());
    EXPECT_TRUE(
        conn->callFunction(u("RE_IsLastDatesOfMonth"), {u("M1"), u("2020-01-25"), thisPeriod()}).toBool());
    // The row of the period itself does not count.
    EXPECT_TRUE(conn->callFunction(u("RE_IsLastDatesOfMonth"), {u("M1"), u("2020-01-10"), 202001}).toBool());
    // A date in day.month.year form is refused as a bad argument and is not answered with false.
    EXPECT_TRUE(refusal([&] {
                    conn->callFunction(u("RE_IsLastDatesOfMonth"), {u("M1"), u("10.01.2020"), 202001});
                }).startsWith(u("args:")));
}

// Prepares this period's row for one meter and follows the values it takes over from the meter,
// the price table and earlier periods. The later steps build on the row made by the first
// successful call, so their order matters.
TEST_F(Reading, InitialisingOneRow) {
    const QVariantList args{thisPeriod(), QDate::currentDate().toString(Qt::ISODate), u("M1")};
    // The right first.
    EXPECT_TRUE(refusal([&] { conn->callProcedure(u("RE_IniDatasTmp"), args); }).startsWith(u("auth:")));
    db.exec(u("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) VALUES "
              "('cb', 'readers', '1', '抄表', '')"));
    db.exec(u("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('cb', 3026)"));
    db.exec(u("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) VALUES "
              "('wang', 'cb', 'wang', 'readers')"));
    // wang holds the right through the group and not directly. The session opens after the grant
    // is stored and replaces li's connection.
    conn = session(u("wang"));
    // The meter's last quantity, 1268, becomes both the previous and the current reading of the
    // new row, which therefore starts with no use.
    db.exec(u("UPDATE CM_Meters SET ReadQty = 1268, MaxTon = 9999, Multiple = 1, WRKinds = 'W1', WRRate = "
              "100 WHERE MeterNo = 'M1'"));
    db.exec(u("INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('01', 'W1', '居民', 2.5)"));
    // Two earlier periods, issued: the comparison quantity is their average.
    db.exec(u("UPDATE SY_Params SET RE_Compare = 0, RE_CompMonth = 2"));
    // Both rows are marked as issued. The later step that expects no row turns the mark off for
    // 202001 alone.
    for (int ym : {201912, 202001})
        db.exec(u("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, CountTon, Audited) VALUES "
                  "(:ym, 'M1', 'C1', '01', :c, 1)"),
                {{u("ym"), ym}, {u("c"), ym == 201912 ? 30 : 41}});
    // The procedure returns the record number of the prepared row, or 0 when it prepared none.
    const int recNo = conn->callProcedure(u("RE_IniDatasTmp"), args).returnValue.toInt();
    ASSERT_GT(recNo, 0);
    EXPECT_EQ(storedFigures(recNo).split(u' ').first(), u("00"));
    // Numbers are brought to one text form as in storedFigures, and other values are trimmed.
    const auto text = [&](const char* col) {
        const QVariant v =
            db.scalar(QStringLiteral("SELECT %1 FROM RE_DATA WHERE RecNo = :r").arg(QLatin1String(col)),
                      {{u("r"), recNo}});
        const auto e = Exact::parse(v.toString().trimmed());
        return e ? e->toString() : v.toString().trimmed();
    };
    // The average of the two earlier quantities is (30 + 41) / 2 = 35.5, and the price 2.5 comes
    // from the price kind W1.
    EXPECT_EQ(text("LastTon") + u'/' + text("ThisTon") + u'/' + text("WRPrice") + u'/' + text("AvgTon"),
              u("1268/1268/2.5/35.5"));
    // Equal readings with a zero quantity still get a verify code, the one the shared rule gives.
    EXPECT_EQ(text("VerifyCode"), reading::verifyCode(1268, 1268, Decimal()));
    // Asked again: the same unissued row.
    EXPECT_EQ(conn->callProcedure(u("RE_IniDatasTmp"), args).returnValue.toInt(), recNo);
    // An unissued row of another period: none prepared.
    db.exec(u("UPDATE RE_DATA SET Audited = 0 WHERE YearMonth = 202001"));
    // An unissued earlier period is answered with 0 and not with a refusal, although the row
    // prepared above still exists.
    EXPECT_EQ(conn->callProcedure(u("RE_IniDatasTmp"), args).returnValue.toInt(), 0);
    // A closed period and a malformed date are refused.
    EXPECT_TRUE(refusal([&] {
                    // The date is well formed here, so the closed period is the only reason; the
                    // next call pairs the open period with a bad date.
                    conn->callProcedure(u("RE_IniDatasTmp"), {202001, u("2020-01-05"), u("M1")});
                }).startsWith(u("proc: 所属年月已经月结")));
    EXPECT_TRUE(refusal([&] {
                    conn->callProcedure(u("RE_IniDatasTmp"), {thisPeriod(), u("5.1.2020"), u("M1")});
                }).startsWith(u("args:")));
}

namespace {

// The reading values as the entry windows' wrapper sends them: numbers as
// the money type, the flag as a whole number, texts as text.
QVariantList wrapperArgs(int recNo, qint64 last, qint64 now, const QString& state, int novel) {
    // The cast names the integer type given to Decimal, since qint64 and int64_t can be different
    // types of the same width.
    const auto dec = [](qint64 n) { return QVariant::fromValue(Decimal(int64_t(n))); };
    // The positions are those of updateArgs. The message claims an automatic pass in every case,
    // whatever the server is going to find.
    return {recNo,    u("2026-02-15"), u("2026-03-15"), dec(last), dec(now), dec(0),       dec(0), dec(0),
            dec(0),   dec(0),          u("01"),         state,     u("备注"), novel, u("自动通过"), u("li")};
}

// The client sends its own verdict with the reading, but the stored verdict must come from the
// server's settings, the average quantity and the meter state.
TEST_F(Reading, TheServerDecidesWhetherAReadingPasses) {
    struct Case {
        const char* name;
        int reAudit;
        bool except2;
        const char* avgTon;
        qint64 last, now;
        const char* state;
        int sent;            // what the client claims
        const char* novel;   // what is stored
        const char* trackNo; // the kinds found
    };
    // In every case the flag sent differs from the flag expected in the row, so a server that
    // copied the client's claim would fail all of them. A use of 50 stands against an average of
    // 10 for the upper limit, and a use of 10 against an average of 100 for the lower one.
    const Case cases[] = {
        {"normal reading, passes by itself", 1, false, "0", 0, 10, "00", 2, "1", ""},
        {"above the band, the client approves", 1, false, "10", 0, 50, "00", 1, "2", ",01,"},
        {"below the band, the client approves", 1, false, "100", 0, 10, "00", 1, "2", ",02,"},
        {"abnormal meter state, the client approves", 1, false, "0", 0, 0, "05", 1, "2", ",04,"},
        {"previous reading changed, the client approves", 1, true, "0", 5, 15, "00", 1, "2", ",05,"},
        {"every reading approved by hand", 0, false, "0", 0, 10, "00", 1, "0", ""},
        {"abnormal, approved by hand", 0, false, "10", 0, 50, "00", 1, "2", ",01,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both settings are written for every case, so none inherits them from the case before.
        db.exec(u("UPDATE SY_Params SET RE_Audit = :a, RE_Except2 = :e WHERE RecNo = 1"),
                {{u("a"), c.reAudit}, {u("e"), c.except2 ? 1 : 0}});
        const int recNo = addRow();
        // addRow stores an average of 0, so the case's own average has to be set before the save.
        db.exec(u("UPDATE RE_DATA SET AvgTon = :a WHERE RecNo = :r"), {{u("a"), aq::test::money(c.avgTon)}, {u("r"), recNo}});
        ASSERT_EQ(refusal([&] {
                      conn->callProcedure(u("RE_DatasUpdate"), wrapperArgs(recNo, c.last, c.now, u(c.state), c.sent));
                  }),
                  QString());
        EXPECT_EQ(db.scalar(u("SELECT Novel FROM RE_DATA WHERE RecNo = :r"), {{u("r"), recNo}}).toString(), u(c.novel));
        EXPECT_EQ(db.scalar(u("SELECT TrackNo FROM RE_DATA WHERE RecNo = :r"), {{u("r"), recNo}}).toString().trimmed(),
                  u(c.trackNo));
    }
    // The entry dialog's statement with its own split is decided alike.
    db.exec(u("UPDATE SY_Params SET RE_Audit = 1, RE_Except2 = 0 WHERE RecNo = 1"));
    // The same decision is checked for RE_DatasRecord, with a use of 50 against an average of 10
    // and a client that again claims a pass.
    const int recNo = addRow();
    db.exec(u("UPDATE RE_DATA SET AvgTon = 10 WHERE RecNo = :r"), {{u("r"), recNo}});
    reading::Row r = localRow();
    r.thisTon = 50;
    reading::calcQuantities(r, params());
    // The readings 0 and 50 must match those in the local row, because the quantities appended
    // below were worked out from it.
    QVariantList a = wrapperArgs(recNo, 0, 50, u("00"), 1);
    // The fourteen values follow the order of recordArgs, but go as the money type and not as
    // text.
    for (const Decimal& d : {r.wrRatio[0], r.wrRatio[1], r.wrRatio[2], r.prRatio[0], r.prRatio[1], r.prRatio[2],
                             Decimal(int64_t(r.recordTon)), r.countTon, r.wrTon[0], r.wrTon[1], r.wrTon[2], r.prTon[0],
                             r.prTon[1], r.prTon[2]})
        a << QVariant::fromValue(d);
    ASSERT_EQ(refusal([&] { conn->callProcedure(u("RE_DatasRecord"), a); }), QString());
    EXPECT_EQ(db.scalar(u("SELECT Novel FROM RE_DATA WHERE RecNo = :r"), {{u("r"), recNo}}).toInt(), 2);
    // The message sent with the reading is replaced by the server's own, which gives the excess
    // over the average: 50 - 10 = 40.
    EXPECT_TRUE(db.scalar(u("SELECT NovelMsg FROM RE_DATA WHERE RecNo = :r"), {{u("r"), recNo}})
                    .toString()
                    .startsWith(u("抄表水量偏大:40")));
}

} // namespace
