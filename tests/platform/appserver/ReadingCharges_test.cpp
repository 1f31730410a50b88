// Reading charges and the reading workflow through the server on both
// backends: rows priced from their kinds, tiers and extras (a case table),
// issue and return with every refusal, delete, estimate, the server's check
// with delimited kind codes, the move to history and back, and, on
// PostgreSQL, a return racing a counter collection. Every test ends with the
// money invariants.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "platform/appserver/procedures/Registry.h"
#include "platform/money/Reading.h"
#include "platform/money/ReadingPrice.h"
#include "tests/support/MoneyFixture.h"
#include "tests/support/Racer.h"
#include "tests/support/Refusal.h"
#include "tests/support/Session.h"

#include <QSqlQuery>
#include <QThread>
#include <QTimeZone>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace aq;
using namespace aq::test;

namespace {

// SetUp stores the hash of this text for both users, and session() and the racers log in with the
// plain text, so both sides have to use the same constant.
const QString kPassword = QStringLiteral("charges-pw");
// Decodes as UTF-8 because kind names and the expected refusal texts contain Chinese characters,
// which a Latin-1 conversion would garble.
QString u(const char* s) {
    return QString::fromUtf8(s);
}
// A period is year times 100 plus month, so February 2026 is 202602 and a later month compares as
// the larger number.
int thisPeriod() {
    return QDate::currentDate().year() * 100 + QDate::currentDate().month();
}
// The step back is made on the date and not on the number: from January 2026 it gives 202512,
// where 202601 - 1 would give 202600.
int prevPeriod() {
    const QDate d = QDate::currentDate().addMonths(-1);
    return d.year() * 100 + d.month();
}

// What a test may vary in a row made by addRow. The defaults describe a row of one kind, W1 at 100
// percent, without a level, in the current period and in book 01-001. The ratios r1 to r3 are
// decimal text that addRow converts with money(), and with a second kind the ratios split the
// quantity, as in 60 / 40.
struct RowSpec {
    QString w1 = u("W1"), w2, w3;
    QString r1 = u("100"), r2 = u("0"), r3 = u("0");
    QString level;
    QString company = u("01");
    int period = thisPeriod();
    QString book = u("01-001");
};

// A server session for li over a freshly seeded database. A typical test takes a row through
// addRow, read, issue and perhaps collect or giveBack, then checks the stored columns with col or
// cols. The helpers from read on go through the server's procedures, while addRow and the direct
// updates in the tests write tables themselves to set up a state.
class ReadingCharges : public ::testing::Test {
protected:
    // Seeds everything a reading needs to be priced and issued: companies, periods, users,
    // parameters, price kinds, tiers, a customer and a meter. The login comes last because it
    // needs the user rows and their password hashes.
    void SetUp() override {
        const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        // The users belong to company 01. Company 02 exists so that a query for it can be refused
        // for lack of rights and not because the company is unknown.
        for (const char* company : {"01", "02"})
            db.exec(u("INSERT INTO SY_Company (coParentNo, coCompanyCode, coCompanyName, coShortName, coDel) "
                      "VALUES (1, :c, :c, :c, 0)"),
                    {{u("c"), QString::fromLatin1(company)}});
        // The current period is started (IsStart 1) and not closed (IsCheck 0), which is the state
        // an issue needs. EndDate is the last day of the month, reached by going one month on and
        // one day back, so the month's length does not matter.
        db.exec(u("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, BeginDate, EndDate, IsStart, IsCheck, "
                  "BackDesc) VALUES ('01', :y, :ym, :b, :e, 1, 0, '')"),
                {{u("y"), first.year()},
                 {u("ym"), thisPeriod()},
                 {u("b"), first.startOfDay()},
                 {u("e"), first.addMonths(1).addDays(-1).startOfDay()}});
        // January 2020 is a closed period (IsCheck 1), used to show that a row in it can no longer
        // be returned.
        db.exec(u("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, IsStart, IsCheck, BackDesc) "
                  "VALUES ('01', 2020, 202001, 1, 1, '')"));
        // li: every right (the administrators' group); wang: none.
        for (const char* user : {"li", "wang"})
            db.exec(u("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, suStates, "
                      "suChangePSWSelf, suCompanyLists) VALUES (:c, :c, :p, '', '01', 0, 1, '')"),
                    {{u("c"), QString::fromLatin1(user)}, {u("p"), server::hashPassword(kPassword, true)}});
        // wang gets no such row, and that is what the "auth:" refusals in the tests rest on. The
        // race test adds one for wang before using that login.
        db.exec(u("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) VALUES "
                  "('li', 'admin', 'li', 'admin')"));
        // The tests depend on these values. With RE_Percent at 30, 11 t against a comparison
        // quantity of 10 passes, while 30 t against 10 and 10 t against 100 do not. With RE_Audit
        // at 1 a normal reading is approved at once; the hand-invoicing test sets it to 0 to make
        // it wait. The scales of 2 give amounts with two decimals.
        db.exec(u("UPDATE SY_Params SET RE_Audit = 1, RE_Except = 1, RE_Except1 = 1, RE_Except3 = 1, "
                  "RE_Except5 = 1, RE_Percent = 30, ChangCycle = 2, pToll = 1, wQtyScale = 2, pQtyScale = 2, "
                  "wPriceScale = 2, wTotalScale = 2, pTotalScale = 2, aToll1 = 1, aTotalScale1 = 2 WHERE RecNo = 1"));
        db.exec(u("INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice, ARPrice1) VALUES "
                  "('01', 'W1', '居民', 2.5, 0.3)"));
        // The extra price of 0.50 differs from W1's, so the mixed cases show which one counts: 10
        // t split 60 / 40 are expected to cost 3.00 extra, the whole quantity at W1's 0.30, and
        // not 6 x 0.30 + 4 x 0.50 = 3.80.
        db.exec(u("INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice, ARPrice1) VALUES "
                  "('01', 'W2', '商业', 4, 0.5)"));
        // The 90 in PRRatio1 does not enter the expected amounts: 34 t cost 27.20, the full
        // quantity at 0.80, since the rows themselves carry a PRRatio of 100.
        db.exec(u("INSERT INTO CH_PRKinds (CompCode, PRCode, PRName, PRPrice1, PRRatio1) VALUES "
                  "('01', 'P1', '污水', 0.8, 90)"));
        // Two tiers: above 10 t at 3.00, above 20 t at 4.00; and one with a fourth tier.
        db.exec(u("INSERT INTO CH_WRLevels (RecNo, CompCode, LevelsCode, LevelName, Qty1, Qty2, Qty3, Qty4, Price1, "
                  "Price2, Price3, Price4, LeveType, BaseType, BaseNumber, BaseRatio, QtyScale, PriceScale) VALUES "
                  "(1, '01', 'L1', '两阶', 10, 20, 0, 0, 3, 4, 0, 0, 1, 0, 0, 0, 2, 2)"));
        db.exec(u("INSERT INTO CH_WRLevels (RecNo, CompCode, LevelsCode, LevelName, Qty1, Qty2, Qty3, Qty4, Price1, "
                  "Price2, Price3, Price4, LeveType, BaseType, BaseNumber, BaseRatio, QtyScale, PriceScale) VALUES "
                  "(2, '01', 'L4', '四阶', 10, 20, 30, 40, 3, 4, 5, 6, 1, 0, 0, 0, 2, 2)"));
        addCustomer(db, u("C1"), u("01"));
        // Every row made by addRow belongs to this meter, so rows of different periods compete for
        // being its last period.
        db.exec(u("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Cycle, WRKinds, "
                  "WRRate, PRKinds, PRRate, PNumber, ReMove, IsBig, CurrState, ProductNo, Sources, LevelCode, "
                  "MeterName) VALUES ('M1', 'C1', 'DN15', 'S1', :d, '', '1', 'W1', 100, 'P1', 100, 4, 0, 0, '00', "
                  "'', '', '', '')"),
                {{u("d"), QDateTime(QDate(2020, 1, 1), QTime())}});
        conn = session(u("li"));
    }
    // Runs after every test, so a test that writes tables directly also has to leave the money
    // consistent, for instance by taking back a bank hold it made up.
    void TearDown() override { EXPECT_MONEY_INVARIANTS(db); }

    // Opens a further login on the same database with the shared password. The caller owns it, and
    // it can live beside conn, as wang's sessions do.
    std::unique_ptr<LocalConnection> session(const QString& user) {
        return loggedInSession(db, user, kPassword);
    }

    // An unread row of meter M1 (price 9.99 until computed).
    int addRow(const RowSpec& s = RowSpec()) {
        // Inserted directly, in the state before any reading: not recorded, approved, audited,
        // charged or banked. The price 9.99 matches none of the seeded kinds, so a price that the
        // server failed to replace would show up in the case table.
        db.exec(u("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, AreaBook, Multiple, MaxTon, AvgTon, "
                  "LastTon, ThisTon, REState, WRCode, WRRatio, WRPrice, WRCode4, WRRatio4, WRPrice4, WRCode5, "
                  "WRRatio5, WRPrice5, PRCode, PRRatio, PRPrice, LevelCode, PNumber, Recorded, Novel, Audited, "
                  "Charged, Banked, IsChange) VALUES (:ym, 'M1', 'C1', :co, :b, 1, 9999, 0, 0, 0, '00', :w1, :r1, "
                  "9.99, :w2, :r2, 9.99, :w3, :r3, 9.99, 'P1', 100, 9.99, :l, 4, 0, 0, 0, 0, 0, 0)"),
                {{u("ym"), s.period},
                 {u("co"), s.company},
                 {u("b"), s.book},
                 {u("w1"), s.w1},
                 {u("r1"), aq::test::money(qPrintable(s.r1))},
                 {u("w2"), s.w2},
                 {u("r2"), aq::test::money(qPrintable(s.r2))},
                 {u("w3"), s.w3},
                 {u("r3"), aq::test::money(qPrintable(s.r3))},
                 {u("l"), s.level}});
        // The highest RecNo is the row just inserted because nothing else adds rows to RE_DATA at
        // the same time. With a second writer this could return a foreign row.
        return db.scalar(u("SELECT MAX(RecNo) FROM RE_DATA")).toInt();
    }
    // The arguments are positional, so their order must stay that of the procedure. The quantity
    // billed is now minus last: 1200 and 1234 give 34 t. The novel flag is just what the client
    // sends: the hand-invoicing test sends 1 and still finds 0 and 2 stored.
    static QVariantList readingArgs(int recNo, qint64 last, qint64 now, int novel = 1) {
        return {recNo, u("2026-02-15"), QString(), QString::number(last), QString::number(now), u("0"), u("0"),
                u("0"), u("0"), u("0"), QString(), u("00"), u("note"), novel, QString(), u("somebody")};
    }
    // Does not catch a refusal, so a test that expects one wraps the call in refusal(), and a
    // refusal anywhere else fails the test.
    void read(int recNo, qint64 last, qint64 now) {
        conn->callProcedure(u("RE_DatasUpdate"), readingArgs(recNo, last, now));
    }
    // Reads one column in a form that is the same on both backends. A value that parses as an
    // exact number is printed in its plain form, so a stored 85.00 compares equal to 85, and other
    // text loses its padding. Column and table names cannot be bound as parameters and are put
    // into the SQL text, so pass literals from the test code.
    QString col(int recNo, const char* column, const char* table = "RE_DATA") {
        const QVariant v = db.scalar(
            QStringLiteral("SELECT %1 FROM %2 WHERE RecNo = :r").arg(QLatin1String(column), QLatin1String(table)),
            {{u("r"), recNo}});
        const auto e = Exact::parse(v.toString().trimmed());
        return e ? e->toString() : v.toString().trimmed();
    }
    // Joins the values with single spaces in the order of the names, so an expected string has to
    // list them in that same order.
    QString cols(int recNo, const QStringList& names) {
        QStringList s;
        for (const QString& n : names)
            s << col(recNo, qPrintable(n));
        return s.join(u' ');
    }
    // The last argument chooses the direction: 1 issues, 0 returns. The operator "x" is not what
    // gets stored; the row afterwards names li, the user of the session.
    void issue(int recNo) { conn->callProcedure(u("RE_DatasAudit"), {recNo, u("1999-01-01"), u("x"), 1}); }
    // Same procedure with flag 0. An issued row goes to Audited 2, not back to the 0 it had before
    // its first issue.
    void giveBack(int recNo) { conn->callProcedure(u("RE_DatasAudit"), {recNo, u("1999-01-01"), u("x"), 0}); }
    // Pays one row of customer C1 at the counter. The callers pass the row's own SumTotail as the
    // amount, so that the row is paid in full.
    void collect(int recNo, const char* amount) {
        conn->callProcedure(u("TM_RemitDATA"), {u("x"), u("x"), u("C1"), QString::number(recNo),
                                                QString::fromLatin1(amount), 0, QVariant(), u("001"), u("t"),
                                                QString()});
    }

    // Declared before conn, so it is destroyed after it: members go in reverse order, and the
    // session must end while its database still exists.
    TestDb db;
    std::unique_ptr<LocalConnection> conn;
};

} // namespace

// Each case reads a fresh row from 1000 to 1000 plus its quantity and compares all prices, tier
// quantities and totals as one string. SumTotail is the sum of the three totals before it, as in
// 85 + 27.2 + 10.2 = 122.4.
TEST_F(ReadingCharges, RowsArePricedFromKindsTiersAndExtras) {
    struct Case {
        const char* name;
        RowSpec spec;
        qint64 quantity;
        // WRPrice WRTon1@WRPrice1 WRTon2@WRPrice2 WRTotail PRTotail ARTotail1 SumTotail
        const char* expected;
    };
    RowSpec plain;
    RowSpec tiered;
    tiered.level = u("L1");
    RowSpec mixed;
    mixed.w2 = u("W2");
    mixed.r1 = u("60");
    mixed.r2 = u("40");
    // Copied after the kinds and ratios of mixed are set, so it differs from mixed in the level
    // alone.
    RowSpec mixedTiered = mixed;
    mixedTiered.level = u("L1");
    // Tiers touch the water charge alone; sewage and extra take the whole quantity at a flat
    // price. For the 30 t case that is 30 x 0.80 = 24 and 30 x 0.30 = 9, which with 97 for water
    // makes 130. The tiers apply to the first kind's share, while the second kind's 12 t stay at
    // 4.00.
    const QList<Case> cases = {
        // 34 t at 2.50 = 85.00; sewage 34 x 0.80 = 27.20; extra 34 x 0.30 = 10.20.
        {"one kind, no level", plain, 34, "2.5 0@0 0@0 85 27.2 10.2 122.4"},
        // 25 t: 10 at 2.50, 10 at 3.00, 5 at 4.00 = 75.00.
        {"two tiers", tiered, 25, "2.5 10@3 5@4 75 20 7.5 102.5"},
        // Below the first threshold: the tiers hold nothing.
        {"below the tiers", tiered, 8, "2.5 0@3 0@4 20 6.4 2.4 28.8"},
        // 10 t split 6 / 4: 6 x 2.50 + 4 x 4.00 = 31.00.
        {"mixed kinds", mixed, 10, "2.5 0@0 0@0 31 8 3 42"},
        // 30 t split 18 / 12: the first part's 18 t hold 8 t of tier one:
        // 10 x 2.50 + 8 x 3.00 + 12 x 4.00 = 97.00.
        {"mixed kinds with tiers", mixedTiered, 30, "2.5 8@3 0@4 97 24 9 130"},
    };
    for (const Case& c : cases) {
        const int recNo = addRow(c.spec);
        // An ASSERT, because after a refused reading the columns would still hold the inserted
        // values and the comparison below would say nothing about pricing.
        ASSERT_EQ(refusal([&] { read(recNo, 1000, 1000 + c.quantity); }), QString()) << c.name;
        // The parts and separators must follow the layout noted at Case::expected.
        const QString got = col(recNo, "WRPrice") + u' ' + col(recNo, "WRTon1") + u'@' + col(recNo, "WRPrice1") +
                            u' ' + col(recNo, "WRTon2") + u'@' + col(recNo, "WRPrice2") + u' ' +
                            cols(recNo, {u("WRTotail"), u("PRTotail"), u("ARTotail1"), u("SumTotail")});
        EXPECT_EQ(got, u(c.expected)) << c.name;
    }
    // A level with a fourth tier cannot be billed: refused, nothing stored.
    RowSpec four;
    // L4 differs from L1 in having Qty3 and Qty4 filled, and the refusal names the fourth tier.
    four.level = u("L4");
    const int recNo = addRow(four);
    // The prefix tells who refused: "proc:" is a rule of the procedure, "auth:" a missing right
    // and "args:" an unacceptable argument. Only the start of the text is compared.
    EXPECT_TRUE(refusal([&] { read(recNo, 1000, 1050); }).startsWith(u("proc:阶梯水价[L4]有第四个阶梯")));
    EXPECT_EQ(col(recNo, "Recorded") + u' ' + col(recNo, "ThisTon") + u' ' + col(recNo, "SumTotail"), u("0 0 0"));
    // An unknown level is refused too (never billed at the base price by mistake).
    RowSpec unknown;
    // No level LX is seeded, so the row points to tiers that do not exist.
    unknown.level = u("LX");
    const int other = addRow(unknown);
    EXPECT_TRUE(refusal([&] { read(other, 1000, 1010); }).startsWith(u("proc:阶梯水价[LX]不存在")));
}

// Follows one row through reading, issue, return, corrected reading and second issue, and tries
// the forbidden steps while it is issued.
TEST_F(ReadingCharges, IssueThenReturnRestoresTheRow) {
    const int recNo = addRow();
    read(recNo, 1200, 1234);
    // Taken before the issue and compared after the return. VerifyCode is included, so the return
    // must leave it as it was along with the amounts.
    const QStringList money{u("CountTon"), u("WRTotail"), u("PRTotail"), u("SumTotail"), u("VerifyCode")};
    const QString before = cols(recNo, money);
    issue(recNo);
    EXPECT_EQ(col(recNo, "Audited") + u' ' + col(recNo, "AuditUser"), u("1 li"));
    // Issued: no reading, estimate, delete or second issue.
    EXPECT_TRUE(refusal([&] { read(recNo, 1200, 1240); }).startsWith(u("proc:此抄表数据已经签发")));
    EXPECT_TRUE(refusal([&] { conn->callProcedure(u("RE_DataDelete"), {recNo}); })
                    .startsWith(u("proc:此数据已经通过审核，不能删除")));
    EXPECT_TRUE(refusal([&] { conn->callProcedure(u("RE_DatasEstimate"), {recNo}); }).startsWith(u("proc:")));
    EXPECT_TRUE(refusal([&] { issue(recNo); }).startsWith(u("proc:此数据已经签发入帐，不能签发入帐")));
    // Returned: state 2, amounts untouched, the reading may be corrected and issued again.
    giveBack(recNo);
    // A returned row is told apart from one that was never issued by 2 instead of 0, yet it
    // accepts a new reading and a new issue just the same.
    EXPECT_EQ(col(recNo, "Audited"), u("2"));
    EXPECT_EQ(cols(recNo, money), before);
    EXPECT_EQ(refusal([&] { read(recNo, 1200, 1240); }), QString());
    issue(recNo);
    // 1240 - 1200 = 40 t, so the second issue took the corrected reading and not the first 34 t.
    EXPECT_EQ(col(recNo, "Audited") + u' ' + col(recNo, "CountTon"), u("1 40"));
    // Issue and return are in the money log.
    EXPECT_EQ(db.scalar(u("SELECT COUNT(*) FROM TM_MoneyLog WHERE Action IN ('issue', 'return')")).toInt(), 3);
}

// Brings a row into one blocking state after another and checks the refusal text for each, so the
// order of the server's checks matters: the first rule broken is the one reported.
TEST_F(ReadingCharges, ReturnIsRefusedForChargedHeldOrOlderRows) {
    const int unread = addRow();
    // Like issue and giveBack, but with a free flag and with the refusal text as its result, empty
    // if the call went through.
    const auto audit = [&](int recNo, int flag) {
        return refusal([&] { conn->callProcedure(u("RE_DatasAudit"), {recNo, u("1999-01-01"), u("x"), flag}); });
    };
    EXPECT_TRUE(audit(unread, 1).startsWith(u("proc:此数据还未抄表，不能签发入帐")));
    // 10 t against a comparison quantity of 100: below the band, so the
    // server leaves it waiting for approval.
    const int pending = addRow();
    // Set before the reading is sent, because the server compares the quantity with AvgTon while
    // it stores the reading.
    db.exec(u("UPDATE RE_DATA SET AvgTon = 100 WHERE RecNo = :r"), {{u("r"), pending}});
    conn->callProcedure(u("RE_DatasUpdate"), readingArgs(pending, 0, 10, 2));
    EXPECT_TRUE(audit(pending, 1).startsWith(u("proc:此数据未审核通过，不能签发入帐")));
    EXPECT_TRUE(audit(pending, 0).startsWith(u("proc:此数据未审核，不能反审")));

    // Charged: neither returned nor reopened, by any flag.
    const int charged = addRow();
    read(charged, 0, 10);
    issue(charged);
    collect(charged, col(charged, "SumTotail").toLatin1().constData());
    // Flag 2 is tried as well, to show that a value other than 0 and 1 does not get round the
    // check for a charge.
    for (int flag : {0, 2})
        EXPECT_TRUE(audit(charged, flag).startsWith(u("proc:此数据已经收费，不能反审"))) << flag;
    EXPECT_TRUE(refusal([&] { conn->callProcedure(u("RE_DataDelete"), {charged}); }).startsWith(u("proc:")));

    // Held by a bank run.
    const int held = addRow();
    read(held, 0, 10);
    issue(held);
    // A hold has two sides, a bank run entry and a row marked Banked with the same HoldRef, so
    // both are written here and both are undone below.
    db.exec(u("INSERT INTO BK_History (HoldRef, Succeed, CustID) VALUES ('run-1', '0', 'C1')"));
    db.exec(u("UPDATE RE_DATA SET Banked = 1, HoldRef = 'run-1' WHERE RecNo = :r"), {{u("r"), held}});
    EXPECT_TRUE(audit(held, 0).startsWith(u("proc:此数据已经作帐给银行，不能反审")));
    // The hold is lifted because this row serves again for the check of wang's rights, where the
    // missing right should be what stops the return.
    db.exec(u("UPDATE RE_DATA SET Banked = 0, HoldRef = NULL WHERE RecNo = :r"), {{u("r"), held}});
    db.exec(u("DELETE FROM BK_History"));

    // Not the meter's last period (last month, still open).
    const QDate lastMonth = QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1).addMonths(-1);
    // Last month must be open, or the return below would be refused for a closed period before the
    // question of the last period came up.
    db.exec(u("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, BeginDate, EndDate, IsStart, IsCheck, BackDesc) "
              "VALUES ('01', :y, :ym, :b, :e, 1, 0, '')"),
            {{u("y"), lastMonth.year()},
             {u("ym"), prevPeriod()},
             {u("b"), lastMonth.startOfDay()},
             {u("e"), lastMonth.addMonths(1).addDays(-1).startOfDay()}});
    RowSpec older;
    older.period = prevPeriod();
    const int old = addRow(older);
    // Set straight to read, approved and issued, which saves the procedures and leaves the period
    // as the obstacle to a return.
    db.exec(u("UPDATE RE_DATA SET Recorded = 1, Novel = 1, Audited = 1 WHERE RecNo = :r"), {{u("r"), old}});
    EXPECT_TRUE(audit(old, 0).startsWith(u("proc:此数据不是最后一期抄表数据，不能反审")));
    // M1 has rows in both periods by now, so last month's is not its last one and this month's is.
    EXPECT_FALSE(conn->callFunction(u("RE_IsLastMonth"), {u("M1"), prevPeriod()}).toBool());
    EXPECT_TRUE(conn->callFunction(u("RE_IsLastMonth"), {u("M1"), thisPeriod()}).toBool());

    // Without the right, and a closed period.
    auto wang = session(u("wang"));
    EXPECT_TRUE(refusal([&] {
                    wang->callProcedure(u("RE_DatasAudit"), {held, u("1999-01-01"), u("x"), 0});
                }).startsWith(u("auth:")));
    RowSpec closed;
    closed.period = 202001;
    // This row is also older than the meter's last period, yet the expected text speaks of the
    // closed month: that check comes first.
    const int shut = addRow(closed);
    db.exec(u("UPDATE RE_DATA SET Recorded = 1, Novel = 1, Audited = 1 WHERE RecNo = :r"), {{u("r"), shut}});
    EXPECT_TRUE(audit(shut, 0).startsWith(u("proc: 所属年月已经月结")));
    // The refused rows kept their state.
    EXPECT_EQ(col(charged, "Audited") + col(held, "Audited") + col(old, "Audited") + col(shut, "Audited"),
              u("1111"));
}

// Covers the three ways an unissued row is changed outside a normal reading. The rows share one
// book, so those left over from the first two parts also take part in the clearing at the end.
TEST_F(ReadingCharges, DeleteEstimateAndClear) {
    // Delete: refused in order for approved, meter-change and older rows.
    const int approved = addRow();
    // With RE_Audit at 1 this normal reading is approved at once, which is enough to block the
    // delete even though the row was not issued.
    read(approved, 0, 10);
    EXPECT_TRUE(refusal([&] { conn->callProcedure(u("RE_DataDelete"), {approved}); })
                    .startsWith(u("proc:此数据已经通过审核，不能删除")));
    // Kept to the end of the test: it is unread like the row that gets cleared, so its IsChange
    // flag alone must save it there.
    const int change = addRow();
    db.exec(u("UPDATE RE_DATA SET IsChange = 1 WHERE RecNo = :r"), {{u("r"), change}});
    EXPECT_TRUE(refusal([&] { conn->callProcedure(u("RE_DataDelete"), {change}); })
                    .startsWith(u("proc:此数据是由拆换表产生的数据，不能删除")));
    auto wang = session(u("wang"));
    const int plain = addRow();
    // wang is refused first and li then deletes the same row, which also shows that the refused
    // call had left it in place.
    EXPECT_TRUE(refusal([&] { wang->callProcedure(u("RE_DataDelete"), {plain}); }).startsWith(u("auth:")));
    EXPECT_EQ(refusal([&] { conn->callProcedure(u("RE_DataDelete"), {plain}); }), QString());
    EXPECT_EQ(db.scalar(u("SELECT COUNT(*) FROM RE_DATA WHERE RecNo = :r"), {{u("r"), plain}}).toInt(), 0);

    // Estimate: LastTon + AvgTon, halves to even; note and extra quantities kept.
    for (const auto& [avg, expected] : {std::pair{"34.5", "1234"}, std::pair{"35.5", "1236"}}) {
        // 1200 + 34.5 = 1234.5 becomes 1234, and 1200 + 35.5 = 1235.5 becomes 1236. Rounding
        // halves up would give 1235 in the first case, and cutting them off would give 1235 in the
        // second.
        const int recNo = addRow();
        db.exec(u("UPDATE RE_DATA SET LastTon = 1200, ThisTon = 1200, AvgTon = :a, AddTon = 3, RE_Desc = 'keep' "
                  "WHERE RecNo = :r"),
                {{u("a"), aq::test::money(avg)}, {u("r"), recNo}});
        // The returned value is the new reading. AddTon 3 is not part of it, since 1234 and not
        // 1237 is expected.
        EXPECT_EQ(conn->callProcedure(u("RE_DatasEstimate"), {recNo}).returnValue.toString(), u(expected));
        EXPECT_EQ(cols(recNo, {u("ThisTon"), u("AddTon"), u("RE_Desc"), u("Recorded")}),
                  u(expected) + u(" 3 keep 1"));
        // A read row is not estimated again.
        EXPECT_TRUE(refusal([&] { conn->callProcedure(u("RE_DatasEstimate"), {recNo}); })
                        .startsWith(u("proc:此数据已经抄表，不能估算")));
    }

    // Clearing a book: unread rows only, never a meter change's row.
    const int unread = addRow();
    const int read1 = addRow();
    read(read1, 0, 5);
    const int before = db.scalar(u("SELECT COUNT(*) FROM RE_DATA")).toInt();
    // Of the rows in this book just one is both unread and free of a meter change. The approved,
    // estimated and read rows stay.
    EXPECT_EQ(conn->callProcedure(u("RE_DatasClear"), {u("01-001"), thisPeriod()}).returnValue.toInt(), 1);
    EXPECT_EQ(db.scalar(u("SELECT COUNT(*) FROM RE_DATA")).toInt(), before - 1);
    // Counts the cleared row and the meter-change row together; the 1 that remains is the
    // meter-change row.
    EXPECT_EQ(db.scalar(u("SELECT COUNT(*) FROM RE_DATA WHERE RecNo IN (:a, :b)"), {{u("a"), unread}, {u("b"), change}})
                  .toInt(),
              1);
}

// An abnormal reading goes through check, approval, withdrawal and issue; then a normal one shows
// the automatic pass.
TEST_F(ReadingCharges, CheckWritesDelimitedKindsAndApprovalFollows) {
    const int recNo = addRow();
    db.exec(u("UPDATE RE_DATA SET AvgTon = 10, REState = '00' WHERE RecNo = :r"), {{u("r"), recNo}});
    conn->callProcedure(u("RE_DatasUpdate"), readingArgs(recNo, 0, 30, 0));
    db.exec(u("INSERT INTO RE_States (StateCode, StateName, StateDesc, HTCode, FixFlag) VALUES ('05', '表坏', '', "
              "'5', 0)"));
    // The state is changed after the reading because readingArgs sends state "00", and it has to
    // be in place before the check looks at it.
    db.exec(u("UPDATE RE_DATA SET REState = '05' WHERE RecNo = :r"), {{u("r"), recNo}});
    // The result equals the Novel value the check stores: 2 for a reading with findings here, 1
    // for the one that passes below.
    EXPECT_EQ(conn->callProcedure(u("RE_DatasCheck"), {recNo, u("x")}).returnValue.toInt(), 2);
    // Two findings were made, and the list has a comma at both ends as well, so a search for
    // ",01," matches a whole code wherever it stands.
    EXPECT_EQ(col(recNo, "Novel") + u' ' + col(recNo, "TrackNo"), u("2 ,01,04,"));
    // The 20 is the excess over the comparison quantity: 30 t read minus 10 t.
    EXPECT_TRUE(col(recNo, "NovelMsg").startsWith(u("抄表水量偏大:20")));
    // Approval and its withdrawal; an issued row is neither.
    conn->callProcedure(u("RE_DatasNovel"), {recNo, u("x"), 1});
    EXPECT_EQ(col(recNo, "Novel"), u("1"));
    conn->callProcedure(u("RE_DatasNovel"), {recNo, u("x"), 0});
    EXPECT_EQ(col(recNo, "Novel"), u("0"));
    // Approved once more, since the withdrawal above would otherwise make the issue fail.
    conn->callProcedure(u("RE_DatasNovel"), {recNo, u("x"), 1});
    issue(recNo);
    EXPECT_TRUE(refusal([&] { conn->callProcedure(u("RE_DatasNovel"), {recNo, u("x"), 0}); })
                    .startsWith(u("proc:此数据已经签发入帐，不能审核")));
    // A normal reading passes.
    const int normal = addRow();
    db.exec(u("UPDATE RE_DATA SET AvgTon = 10 WHERE RecNo = :r"), {{u("r"), normal}});
    // 11 t against 10 lies inside the band, so the check finds nothing and approves the row.
    conn->callProcedure(u("RE_DatasUpdate"), readingArgs(normal, 0, 11, 0));
    EXPECT_EQ(conn->callProcedure(u("RE_DatasCheck"), {normal, u("x")}).returnValue.toInt(), 1);
    EXPECT_EQ(cols(normal, {u("Novel"), u("NovelMsg")}), u("1 自动通过"));
}

// A row may leave for the history table only after it is paid and its period is closed. The test
// meets these conditions one by one and then brings the row back.
TEST_F(ReadingCharges, ChargedRowsMoveToHistoryAndBack) {
    const int recNo = addRow();
    read(recNo, 0, 10);
    issue(recNo);
    const int uncharged = addRow();
    EXPECT_TRUE(refusal([&] { conn->callProcedure(u("RE_DatasMove"), {uncharged, 0}); })
                    .startsWith(u("proc:此数据还未收费，不能转存")));
    collect(recNo, col(recNo, "SumTotail").toLatin1().constData());
    // Remembered here because the row leaves RE_DATA, and the same sum must be found in
    // RE_DATA_BAK and again after the way back.
    const QString sum = col(recNo, "SumTotail");
    // Only once its period is closed (its charge stamped with it).
    EXPECT_EQ(refusal([&] { conn->callProcedure(u("RE_DatasMove"), {recNo, 0}); }),
              u("proc:此数据所在期间[%1]未月结，不能转存！").arg(thisPeriod()));
    // Closes the period directly in the table; it stays closed for the rest of this test.
    db.exec(u("UPDATE SY_MonthCheck SET IsCheck = 1 WHERE CompCode = '01' AND YearMonth = :ym"), {{u("ym"), thisPeriod()}});
    db.exec(u("UPDATE TM_Details SET YearMonth = :ym"), {{u("ym"), thisPeriod()}});
    // The second argument is the direction: 0 moves the row to history, 1 brings it back.
    conn->callProcedure(u("RE_DatasMove"), {recNo, 0});
    EXPECT_EQ(db.scalar(u("SELECT COUNT(*) FROM RE_DATA WHERE RecNo = :r"), {{u("r"), recNo}}).toInt(), 0);
    // The row is found under its old RecNo, so the number survives the move.
    EXPECT_EQ(col(recNo, "SumTotail", "RE_DATA_BAK"), sum);
    EXPECT_MONEY_INVARIANTS(db);
    // Mode 5's walk: the book's charged history rows come back.
    const auto back = db.db();
    conn->callProcedure(u("RE_DatasMove"), {recNo, 1});
    EXPECT_EQ(col(recNo, "SumTotail") + u' ' + col(recNo, "Charged"), sum + u(" 1"));
    EXPECT_EQ(db.scalar(u("SELECT COUNT(*) FROM RE_DATA_BAK")).toInt(), 0);
    // An uncharged history row (there is none in real life) stays put.
    db.exec(u("INSERT INTO RE_DATA_BAK (RecNo, YearMonth, MeterNo, CustID, CompCode, AreaBook, Charged, Audited) "
              "VALUES (900001, :ym, 'M1', 'C1', '01', '01-001', 0, 0)"),
            {{u("ym"), thisPeriod()}});
    // The number 900001 was given by hand, far above those addRow produces here, so the two do not
    // collide.
    EXPECT_TRUE(refusal([&] { conn->callProcedure(u("RE_DatasMove"), {900001, 1}); }).startsWith(u("proc:")));
    (void)back;
    // The restore walk (mode 5) lists only the book's charged history rows.
    db.exec(u("INSERT INTO RE_DATA_BAK (RecNo, YearMonth, MeterNo, CustID, CompCode, AreaBook, Charged, Audited, "
              "SettleKind) VALUES (900002, :ym, 'M1', 'C1', '01', '01-001', 1, 1, 1)"),
            {{u("ym"), thisPeriod()}});
    const CallResult listed = conn->callProcedure(u("RE_BookRows"), {5, u("01-001"), thisPeriod()});
    // Asserted because the next line takes the first row. A single row also means that the
    // uncharged 900001 was left out.
    ASSERT_EQ(listed.data.rows.size(), 1);
    EXPECT_EQ(listed.data.rows.first().value(0).toInt(), 900002);
}

// Two rows of one meter in different books show what each kind of key selects; the end of the test
// changes the state stored with the meter.
TEST_F(ReadingCharges, QueryStateAndMasterSeam) {
    const int a = addRow();
    RowSpec other;
    other.book = u("02-001");
    const int b = addRow(other);
    // Returns the RecNo values found, joined by commas in the order the server gave them, or an
    // empty string if there are none.
    const auto rows = [&](int kind, const QString& key) {
        const CallResult r = conn->callProcedure(u("RE_DatasQuery"), {thisPeriod(), u("01"), kind, key});
        QStringList out;
        // The column is looked up by name without regard to case, as PostgreSQL folds unquoted
        // names to lower case. If it were missing, i would end past the last field and the values
        // would come out empty, so the comparisons fail instead of reading a wrong column.
        int i = 0;
        while (i < r.data.fields.size() && r.data.fields[i].name.compare(u("RecNo"), Qt::CaseInsensitive) != 0)
            ++i;
        for (const auto& row : r.data.rows)
            out << row.value(i).toString();
        return out.join(u',');
    };
    // The key 01 is also the company asked for, and it finds b although b's book begins with 02.
    // The longer key 01-001 narrows the result to one book.
    EXPECT_EQ(rows(0, u("01")), QStringLiteral("%1,%2").arg(a).arg(b));
    EXPECT_EQ(rows(0, u("01-001")), QString::number(a));
    EXPECT_EQ(rows(0, u("02")), QString::number(b));
    EXPECT_EQ(rows(2, u("M1")), QStringLiteral("%1,%2").arg(a).arg(b));
    // The key is compared as plain text. Were it pasted into the SQL, the condition would match
    // both rows instead of none.
    EXPECT_EQ(rows(2, u("' OR 1=1 --")), QString());
    // Being in the administrators' group does not open company 02 to li.
    EXPECT_TRUE(refusal([&] { conn->callProcedure(u("RE_DatasQuery"), {thisPeriod(), u("02"), 0, u("02")}); })
                    .startsWith(u("auth:")));
    conn->callProcedure(u("CM_UpdateState"), {u("M1"), u("01")});
    EXPECT_EQ(db.scalar(u("SELECT CurrState FROM CM_Meters WHERE MeterNo = 'M1'")).toString().trimmed(), u("01"));
    EXPECT_TRUE(refusal([&] { conn->callProcedure(u("CM_UpdateState"), {u("M1"), u("77")}); })
                    .startsWith(u("proc:抄表状态[77]不存在")));
}

TEST_F(ReadingCharges, ApprovalListMatchesWholeKindCodes) {
    // Writes a read row that waits for approval, with the given finding codes, directly to the
    // table. Recorder is li because the query below asks for that reader.
    const auto add = [&](const char* track) {
        const int recNo = addRow();
        db.exec(u("UPDATE RE_DATA SET Recorded = 1, Novel = 2, Recorder = 'li', TrackNo = :t WHERE RecNo = :r"),
                {{u("t"), QString::fromLatin1(track)}, {u("r"), recNo}});
        return recNo;
    };
    const int a = add(",03,");
    add(",0103,");
    add(",1030,");
    const int d = add(",01,03,");
    const auto list = [&](const QString& kind) {
        const CallResult r =
            conn->callProcedure(u("RE_AbnormalQuery"), {thisPeriod(), u("01"), u("li"), QString(), kind});
        return int(r.data.rows.size());
    };
    EXPECT_EQ(list(QString()), 4);
    // Only ",03," and ",01,03," hold 03 as a whole code. A plain text search would also hit 0103
    // and 1030 and return 4.
    EXPECT_EQ(list(u("03")), 2);
    EXPECT_EQ(list(u("01")), 1);
    // A wildcard as the kind is rejected as a bad argument instead of listing everything.
    EXPECT_TRUE(refusal([&] { list(u("%")); }).startsWith(u("args:")));
    (void)a;
    (void)d;
    // The grid's customer text is taken literally.
    const auto grid = [&](const QString& cust) {
        // Passes the customer text alone, without a reader, so the number of rows depends on how
        // that text is matched.
        return int(conn->callProcedure(u("RE_RecordQuery"), {thisPeriod(), u("01"), -1, QString(), QString(), cust})
                       .data.rows.size());
    };
    // C finds customer C1 and so all four rows, which means part of the number is enough; the %
    // below is no wildcard and finds none.
    EXPECT_EQ(grid(u("C")), 4);
    EXPECT_EQ(grid(u("%")), 0);
    EXPECT_TRUE(refusal([&] {
                    conn->callProcedure(u("RE_RecordQuery"), {thisPeriod(), u("01"), -1, QString(), QString(), QString()});
                }).startsWith(u("proc:请选择抄表员或输入用户编号查询!")));
}

// ---- a return racing a counter collection (PostgreSQL) --------------------------

TEST_F(ReadingCharges, ReturnRacingACollectionOneWins) {
    if (!db.isPostgres())
        GTEST_SKIP() << "two writers at once need PostgreSQL";
    // wang takes the counter's side of the race and needs the rights for it before that racer logs
    // in.
    db.exec(u("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) VALUES "
              "('wang', 'admin', 'wang', 'admin')"));
    const int recNo = addRow();
    read(recNo, 0, 10);
    issue(recNo);
    // Read before the race starts, since the paying racer needs the amount ready when it sends its
    // call.
    const QString due = col(recNo, "SumTotail");
    conn.reset();
    // Hold the row so both racers queue on it.
    QSqlDatabase d = db.db();
    ASSERT_TRUE(d.transaction());
    // FOR UPDATE keeps the row locked until this transaction ends, so neither racer can get
    // through early.
    QSqlQuery(d).exec(QStringLiteral("SELECT RecNo FROM RE_DATA WHERE RecNo = %1 FOR UPDATE").arg(recNo));
    // The racers capture recNo and due by reference, so these locals have to stay alive until both
    // results are in.
    Racer ret(db, u("li"), kPassword, [&](ProviderConnection& c) {
        c.callProcedure(u("RE_DatasAudit"), {recNo, u("1999-01-01"), u("x"), 0});
        return u("returned");
    });
    Racer pay(db, u("wang"), kPassword, [&](ProviderConnection& c) {
        const CallResult r = c.callProcedure(u("TM_RemitDATA"), {u("x"), u("x"), u("C1"), QString::number(recNo), due,
                                                                  0, QVariant(), u("001"), u("t"), QString()});
        return r.data.rows.value(0).value(0).toString();
    });
    // Without this wait one racer might finish before the other had even started, and the test
    // would pass without any race.
    waitForLockWaiters(db, 2);
    // Ends the transaction and releases the row. Which racer gets it first is open, so the checks
    // below allow either outcome.
    d.commit();
    const QStringList results{ret.result(), pay.result()};
    // A "!" marks a result that is a refusal. Exactly one is demanded: none would mean a row both
    // returned and paid, two that the racers blocked each other.
    EXPECT_EQ(results.filter(u("!")).size(), 1) << results.join(u' ').toStdString();
    const bool returned = results.first() == u("returned");
    // If the return won, the row is at Audited 2 and unpaid; if the payment won, it is still
    // issued and charged. The number of payment details must agree with that.
    EXPECT_EQ(col(recNo, "Audited") + u' ' + col(recNo, "Charged"), returned ? u("2 0") : u("1 1"));
    EXPECT_EQ(db.scalar(u("SELECT COUNT(*) FROM TM_Details")).toInt(), returned ? 0 : 1);
    if (!returned) {
        EXPECT_EQ(results.first(), u("!proc:此数据已经收费，不能反审！"));
    }
}

namespace {

TEST_F(ReadingCharges, IssuingStampsTheSessionsBusinessDateInAPeriodThatWasOpened) {
    // The business date is the database server's date at the session's
    // login. On PostgreSQL the clerk's session runs in a time zone whose
    // date is not this machine's, so the clock's date and the business date
    // part (on SQLite both are this machine's date).
    QDate business = QDate::currentDate();
    conn.reset(); // li logs in again below
    if (db.isPostgres()) {
        // The sign in these zone names is reversed: Etc/GMT-14 is 14 hours ahead of UTC and
        // Etc/GMT+12 is 12 hours behind. They lie 26 hours apart, so they never share a date and
        // at least one differs from this machine's.
        for (const char* zone : {"Etc/GMT-14", "Etc/GMT+12"}) {
            const QDate there = QDateTime::currentDateTime().toTimeZone(QTimeZone(QByteArray(zone))).date();
            if (there != QDate::currentDate()) {
                business = there;
                // PostgreSQL's client library reads PGTZ when it connects, so it is set before the
                // login and removed right after, which keeps it from later connections.
                qputenv("PGTZ", zone);
                break;
            }
        }
    }
    conn = session(u("li"));
    qunsetenv("PGTZ");
    // Sends the business date and not this machine's, and returns the refusal text, empty on
    // success.
    const auto issueAs = [&](int recNo) {
        // As the data management's wrapper sends it: row, login date, operator, flag.
        return refusal([&] {
            conn->callProcedure(u("RE_DatasAudit"), {recNo, business.toString(Qt::ISODate), u("li"), 1});
        });
    };
    const int recNo = addRow();
    read(recNo, 0, 10);
    ASSERT_EQ(issueAs(recNo), QString());
    EXPECT_EQ(db.scalar(u("SELECT date_text(AuditDate) FROM RE_DATA WHERE RecNo = :r"), {{u("r"), recNo}}).toString(),
              business.toString(Qt::ISODate));

    // A period without its row was never opened; one defined but not started
    // is not open either: neither takes an issue.
    db.exec(u("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, IsStart, IsCheck, BackDesc) "
              "VALUES ('01', 2099, 209902, 0, 0, '')"));
    // 209901 has no row in SY_MonthCheck, and 209902 has one with IsStart 0. Both must give the
    // same text.
    for (int period : {209901, 209902}) {
        RowSpec wanted;
        wanted.period = period;
        const int row = addRow(wanted);
        // Marked as read and approved, so that the issue is not refused for one of those reasons
        // first.
        db.exec(u("UPDATE RE_DATA SET Recorded = 1, Novel = 1 WHERE RecNo = :r"), {{u("r"), row}});
        EXPECT_EQ(issueAs(row), u("proc: 所属年月没有被启用，请与管理员联系! ")) << period;
        EXPECT_EQ(col(row, "Audited"), u("0")) << period;
    }
}

// Both readings are taken while the customer is still on file, and the file is changed afterwards,
// so it is the issue that has to notice.
TEST_F(ReadingCharges, AReadingOfACustomerInTheRecycleBinOrNoLongerOnFileIsNotIssued) {
    const int binned = addRow();
    read(binned, 0, 10);
    const int gone = addRow();
    read(gone, 0, 12);
    // CX has no customer file at all, which the server tells apart from a file marked as deleted.
    db.exec(u("UPDATE RE_DATA SET CustID = 'CX' WHERE RecNo = :r"), {{u("r"), gone}});
    db.exec(u("UPDATE CM_Files SET DelFlag = 1 WHERE CustID = 'C1'"));
    EXPECT_EQ(refusal([&] { issue(binned); }), u("proc:用户[C1]已删除到回收站，不能签发入帐！"));
    EXPECT_EQ(refusal([&] { issue(gone); }), u("proc:用户[CX]的档案不存在，不能签发入帐！"));
    EXPECT_EQ(col(binned, "Audited") + col(gone, "Audited"), u("00"));
    // Restored from the recycle bin, the customer's reading is issued.
    db.exec(u("UPDATE CM_Files SET DelFlag = 0 WHERE CustID = 'C1'"));
    // The earlier refusal left nothing behind on the row, so the same issue succeeds without a new
    // reading.
    EXPECT_EQ(refusal([&] { issue(binned); }), QString());
}

} // namespace

namespace {

TEST_F(ReadingCharges, AHandInvoicingIssueApprovesOnlyAReadingWithoutFindings) {
    // Every reading waits for approval by hand; 10 t is normal, 50 t against
    // a comparison quantity of 10 is abnormal.
    db.exec(u("UPDATE SY_Params SET RE_Audit = 0 WHERE RecNo = 1"));
    // This row has a comparison quantity of 0, and its 10 t raise no finding.
    const int normal = addRow();
    read(normal, 0, 10);
    const int abnormal = addRow();
    db.exec(u("UPDATE RE_DATA SET AvgTon = 10 WHERE RecNo = :r"), {{u("r"), abnormal}});
    read(abnormal, 0, 50);
    // 0 is a reading that waits without findings, 2 one with findings. That difference decides
    // which of them the hand-invoicing issue may approve.
    EXPECT_EQ(col(normal, "Novel") + col(abnormal, "Novel"), u("02"));
    // The data management's issue needs the approval.
    EXPECT_EQ(refusal([&] { issue(normal); }), u("proc:此数据未审核通过，不能签发入帐！"));
    // The hand-invoicing wizard names the meter: its issue approves the normal one only.
    const auto handIssue = [&](int recNo) {
        // The fifth argument, the meter number, is what sets this call apart from issue(), which
        // sends four.
        return refusal([&] {
            conn->callProcedure(u("RE_DatasAudit"), {recNo, u("2026-12-01"), u("li"), 1, u("M1")});
        });
    };
    EXPECT_EQ(handIssue(abnormal), u("proc:此数据未审核通过，不能签发入帐！"));
    EXPECT_EQ(handIssue(normal), QString());
    // The normal row is now issued and approved in one step, while the abnormal one keeps Audited
    // 0 and Novel 2.
    EXPECT_EQ(cols(normal, {u("Audited"), u("Novel")}) + u(" ") + cols(abnormal, {u("Audited"), u("Novel")}),
              u("1 1 0 2"));
}

} // namespace
