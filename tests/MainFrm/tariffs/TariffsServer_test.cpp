// The tariffs on the server, on both backends: codes drawn per company,
// kinds copied, moved and cleared between companies in one transaction,
// the company scope of the kinds' and levels' statements, the three-tier
// limit of a level, and the late days and late fees of CH_GetLateDays /
// CH_GetLateFees, which must equal the money core's lateFee. Editing a
// kind's price never changes an issued row.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/money/Money.h"
#include "tests/support/MoneyFixture.h"
#include "tests/support/Refusal.h"

#include <gtest/gtest.h>

using namespace aq;
using namespace aq::test;

namespace {

// Calls the tariff procedures, functions and dataset statements through two logged-in connections
// and checks the answers against rows read straight from the test database. The fixture seeds
// three companies, a few kinds and the operator li, who works for companies 01 and 02; the
// administrator's connection stands for the head company. A refusal is read as text, and an empty
// text means the call went through. Two case tables feed the money core directly, one for price
// tiers and one for late fees, and the second also sends its cases to the server so that both have
// to agree.
const QString kPassword = QStringLiteral("clerk-pw");

// Builds the named parameters of a statement: the key is the name without its colon, so {"c", x}
// fills :c. A key given twice keeps the later value.
QVariantMap m(std::initializer_list<std::pair<const char*, QVariant>> values) {
    QVariantMap out;
    for (const auto& [k, v] : values)
        out.insert(QString::fromLatin1(k), v);
    return out;
}

// googletest builds a new fixture object for each test, so a test starts from the seeded rows and
// not from what another test left behind.
class TariffsServer : public ::testing::Test {
protected:
    // The order matters: companies, group and rights come first, then the user and the membership,
    // and the two logins last, when everything they rely on is in place.
    void SetUp() override {
        for (const char* company : {"01", "02", "03"})
            addCompany(db, QString::fromLatin1(company));
        db.exec(QStringLiteral(
            "INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
            "VALUES ('tc', 'tariff clerks', '1', '业务', '')"));
        // The rights are selected from SY_Func and not written out, so the group gets just the
        // codes that exist there. 4012 lies outside these ranges, which is why the late-fee test
        // grants it separately.
        db.exec(QStringLiteral(
            "INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) SELECT 'tc', sfFunCode FROM SY_Func "
            "WHERE sfFunCode IN (4001, 4002, 4003, 4004) OR sfFunCode BETWEEN 4001001 AND 4004999"));
        // li keeps the tariffs of company 01 (and 02).
        db.exec(
            QStringLiteral(
                "INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, suStates, "
                "suChangePSWSelf, suCompanyLists) VALUES ('li', 'li', :p, '', '01', 0, 1, '02;')"),
            m({{"p", server::hashPassword(kPassword, true)}}));
        // The rights above hang on the group; this row is what passes them on to li.
        db.exec(
            QStringLiteral("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                           "VALUES ('li', 'tc', 'li', 'tariff clerks')"));
        // The counts in the tests rest on these rows: company 01 has three kinds, 02 has none and
        // 03 has one. Prices are given as text so that 3.3 does not pass through a binary
        // fraction.
        for (auto [comp, code, price] :
             {std::tuple{"01", "01", "2.5"}, {"01", "02", "3.3"}, {"01", "03", "4"}, {"03", "01", "9"}})
            db.exec(QStringLiteral(
                        "INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES (:c, :k, :n, :p)"),
                    m({{"c", QString::fromLatin1(comp)},
                       {"k", QString::fromLatin1(code)},
                       {"n", QStringLiteral("性质") + QString::fromLatin1(code)},
                       {"p", test::money(price)}}));
        // The ratio of 90 is what the copy test later looks for in company 02.
        db.exec(QStringLiteral("INSERT INTO CH_PRKinds (CompCode, PRCode, PRName, PRPrice1, PRRatio1) "
                               "VALUES ('01', '01', '污水', 0.8, 90)"));
        admin = std::make_unique<LocalConnection>(db.location());
        EXPECT_EQ(TestDb::loginAdmin(*admin), QStringLiteral("0"));
        li = std::make_unique<LocalConnection>(db.location());
        EXPECT_EQ(TestDb::login(*li, QStringLiteral("li"), kPassword), QStringLiteral("0"));
    }
    // Runs after each test of the fixture, so even a test that touches tariffs alone must leave
    // the money rows consistent.
    void TearDown() override { EXPECT_MONEY_INVARIANTS(db); }

    // Counts through the database itself and not through a connection, so company 03 can be
    // checked although li is not allowed to see it.
    int kinds(const char* company) {
        return db
            .scalar(QStringLiteral("SELECT COUNT(*) FROM CH_WRKinds WHERE CompCode = :c"),
                    m({{"c", QString::fromLatin1(company)}}))
            .toInt();
    }
    // Returns the refusal text, or an empty string when the procedure succeeded. Mode 0 copies the
    // kind and leaves the source, 1 moves it, and 2 deletes it from the source, in which case the
    // target is passed empty.
    static QString move(ProviderConnection& c, const char* proc, const char* src, const char* code,
                        const char* dst, int mode) {
        return refusal([&] {
            c.callProcedure(QString::fromLatin1(proc), {QString::fromLatin1(src), QString::fromLatin1(code),
                                                        QString::fromLatin1(dst), mode});
        });
    }

    // Declared before the connections because members are destroyed in reverse order: the
    // connections go first, while the database they point to still exists.
    TestDb db;
    std::unique_ptr<LocalConnection> admin, li;
};

TEST_F(TariffsServer, CodesAreDrawnPerCompanyAndOnlyForTheSessionsCompanies) {
    // A code that is no number must not disturb the count: with 01, 02, 03 and W9 present the next
    // code is still 04.
    db.exec(QStringLiteral("INSERT INTO CH_WRKinds (CompCode, WRCode, WRName) VALUES ('01', 'W9', 'x')"));
    EXPECT_EQ(li->callFunction(QStringLiteral("CH_GetWRCode"), {QStringLiteral("01")}).toString(),
              QStringLiteral("04"));
    // Company 02 has no kinds, so numbering starts at 01 there, whatever company 01 has reached.
    EXPECT_EQ(li->callFunction(QStringLiteral("CH_GetWRCode"), {QStringLiteral("02")}).toString(),
              QStringLiteral("01"));
    EXPECT_EQ(li->callFunction(QStringLiteral("CH_GetPRCode"), {QStringLiteral("01")}).toString(),
              QStringLiteral("02"));
    // The function is also found under its name with the dbo. prefix; no level exists yet, hence
    // 01.
    EXPECT_EQ(li->callFunction(QStringLiteral("dbo.CH_GetLevelsCode"), {QStringLiteral("01")}).toString(),
              QStringLiteral("01"));
    // Company 03 exists but is not one of li's, so this refusal is about rights; the next one is
    // about a missing company.
    EXPECT_TRUE(refusal([&] {
                    li->callFunction(QStringLiteral("CH_GetWRCode"), {QStringLiteral("03")});
                }).startsWith(u"auth"));
    // A code for a company that does not exist is refused, also for the head company.
    EXPECT_TRUE(refusal([&] {
                    admin->callFunction(QStringLiteral("CH_GetWRCode"), {QStringLiteral("B1")});
                }).contains(u"不存在"));
}

TEST_F(TariffsServer, CopyMoveAndClearKindsBetweenCompanies) {
    // Copying leaves the source as it was, so both companies hold three kinds afterwards.
    for (const char* code : {"01", "02", "03"})
        EXPECT_EQ(move(*li, "CH_MoveWRKinds", "01", code, "02", 0), QString());
    EXPECT_EQ(kinds("01"), 3);
    EXPECT_EQ(kinds("02"), 3);
    EXPECT_EQ(
        db.scalar(QStringLiteral("SELECT WRPrice FROM CH_WRKinds WHERE CompCode = '02' AND WRCode = '02'"))
            .toString()
            .toDouble(),
        3.3);
    // A code the target has already is not overwritten; nothing is written.
    EXPECT_TRUE(move(*li, "CH_MoveWRKinds", "01", "01", "02", 0).contains(u"已有"));
    // The count stays at three: the refused copy neither added a row nor removed one.
    EXPECT_EQ(kinds("02"), 3);
    // A kind a meter of the source company names is neither moved nor deleted.
    addCustomer(db, QStringLiteral("C1"), QStringLiteral("01"));
    // Meter M1 belongs to a customer of company 01 and names kind 03. That one row makes kind 03
    // of company 01 undeletable for the rest of the test.
    db.exec(QStringLiteral(
                "INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, Cycle, WRKinds, "
                "WRRate, PRKinds, PRRate, PNumber) VALUES ('M1', 'C1', 'DN15', 'S1', :d, '1', '03', 100, "
                "'', 0, 1)"),
            m({{"d", QDateTime(QDate(2020, 1, 1), QTime(0, 0))}}));
    EXPECT_TRUE(move(*li, "CH_MoveWRKinds", "01", "03", "", 2).contains(u"水表正在使用"));
    {
        // Nor through the list's delete.
        ClientDataSet ds;
        ds.setConnection(li.get());
        ds.setStatement(QStringLiteral("Tariffs.WRKinds"));
        // The condition on the code alone finds two rows by now, company 01's kind and the copy in
        // 02, so the locate below has to pick the company.
        ds.setWhere(Condition::eq(QStringLiteral("WRCode"), QStringLiteral("03")));
        ds.open();
        ASSERT_TRUE(ds.locate(QStringLiteral("CompCode"), {QStringLiteral("01")}));
        // Removes the row in the client's dataset; the server hears of it when the updates are
        // applied.
        ds.remove();
        QString refusal;
        // The handler receives the server's message for the refused row. Its local string hides
        // the helper function of the same name inside this block.
        ds.setReconcileHandler([&refusal](const ClientDataSet::ReconcileInfo& info, Row&) {
            refusal = info.message;
            return ClientDataSet::ReconcileAction::Skip;
        });
        ds.applyUpdates(0);
        EXPECT_EQ(refusal, QStringLiteral("此用水性质有1个水表正在使用，不能删除！"));
    }
    // The same code in company 02 can be deleted, because the meter belongs to a customer of
    // company 01.
    EXPECT_EQ(move(*li, "CH_MoveWRKinds", "02", "03", "", 2), QString());
    // A move takes the kind away from its source, so it meets the same check as a delete. Company
    // 02 has just lost its 03, so an existing code in the target cannot be the reason for the
    // refusal.
    EXPECT_TRUE(move(*li, "CH_MoveWRKinds", "01", "03", "02", 1).contains(u"水表正在使用"));
    EXPECT_EQ(kinds("01"), 3);
    // Move and delete.
    EXPECT_EQ(move(*li, "CH_MoveWRKinds", "02", "01", "", 2), QString());
    // Company 02 gave up its 01 in the line before, which makes room for this move. After it
    // company 01 holds 02 and 03, and company 02 holds 02 and 01: two each.
    EXPECT_EQ(move(*li, "CH_MoveWRKinds", "01", "01", "02", 1), QString());
    EXPECT_EQ(kinds("01"), 2);
    EXPECT_EQ(kinds("02"), 2);
    // The second kind table has a procedure of its own with the same arguments; the copied ratio
    // shows that more than the key was carried over.
    EXPECT_EQ(move(*li, "CH_MovePRKinds", "01", "01", "02", 0), QString());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT PRRatio1 FROM CH_PRKinds WHERE CompCode = '02'")).toDouble(),
              90.0);
    // Another company's kind, as source or target, is refused on the server.
    EXPECT_TRUE(move(*li, "CH_MoveWRKinds", "03", "01", "", 2).startsWith(u"auth"));
    // Here the source is li's own company and the target is not; the call before tests the
    // opposite case.
    EXPECT_TRUE(move(*li, "CH_MoveWRKinds", "01", "02", "03", 0).startsWith(u"auth"));
    EXPECT_EQ(kinds("03"), 1);
    // The head company works in all of them.
    EXPECT_EQ(move(*admin, "CH_MoveWRKinds", "03", "01", "", 2), QString());
    EXPECT_EQ(kinds("03"), 0);
    // A second delete finds no row and is refused, so a caller can tell it from a successful one.
    EXPECT_TRUE(move(*admin, "CH_MoveWRKinds", "03", "01", "", 2).contains(u"不存在"));
}

TEST_F(TariffsServer, ABranchOperatorListsAndChangesOnlyItsCompaniesKinds) {
    ClientDataSet ds;
    ds.setConnection(li.get());
    ds.setStatement(QStringLiteral("Tariffs.WRKinds"));
    ds.open();
    EXPECT_EQ(ds.recordCount(), 3); // company 01's; 03's is not listed
    // A row moved into another company is refused.
    ds.first();
    ds.edit();
    // The edit starts on a row li may change and tries to push it into a company li has no access
    // to, so the new value has to be checked and not just the old one.
    ds.fieldByName(QStringLiteral("CompCode")).setValue(QStringLiteral("03"));
    ds.post();
    // This refusal arrives as an exception, while the duplicate code further down is reported as a
    // count of failed rows.
    EXPECT_ANY_THROW(ds.applyUpdates(-1));
    EXPECT_EQ(kinds("03"), 1);
    // A duplicate code of the company is refused, nothing saved.
    ds.cancelUpdates();
    // The rejected edit was cancelled first; left pending, it would go to the server again
    // together with this new row.
    ds.append();
    ds.fieldByName(QStringLiteral("CompCode")).setValue(QStringLiteral("01"));
    ds.fieldByName(QStringLiteral("WRCode")).setValue(QStringLiteral("02"));
    ds.fieldByName(QStringLiteral("WRName")).setValue(QStringLiteral("重复"));
    ds.post();
    // The return value is the number of rows that failed, here the one duplicate.
    EXPECT_EQ(ds.applyUpdates(-1), 1);
    EXPECT_EQ(kinds("01"), 3);
}

TEST_F(TariffsServer, ALevelBillsAtMostThreeTiers) {
    ClientDataSet ds;
    ds.setConnection(li.get());
    ds.setStatement(QStringLiteral("Tariffs.WRLevels"));
    ds.open();
    ds.setFieldRequired(QStringLiteral("RecNo"), false); // the server numbers levels
    ds.append();
    ds.fieldByName(QStringLiteral("CompCode")).setValue(QStringLiteral("01"));
    ds.fieldByName(QStringLiteral("LevelsCode")).setValue(QStringLiteral("01"));
    ds.fieldByName(QStringLiteral("Qty1")).setValue(QVariant::fromValue(Decimal(10)));
    ds.fieldByName(QStringLiteral("Price1")).setValue(QVariant::fromValue(Decimal(3)));
    // Tiers 2 and 3 stay empty, so the refusal cannot come from a full table: a filled fourth tier
    // is enough by itself.
    ds.fieldByName(QStringLiteral("Qty4")).setValue(QVariant::fromValue(Decimal(40)));
    ds.fieldByName(QStringLiteral("Price4")).setValue(QVariant::fromValue(Decimal(6)));
    ds.post();
    EXPECT_ANY_THROW(ds.applyUpdates(-1));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM CH_WRLevels")).toInt(), 0);
    // The rejected row is still the current one in the dataset, so it can be corrected in place
    // and applied again.
    ds.edit();
    // An empty QVariant clears the field, which removes the tier instead of setting it to zero.
    ds.fieldByName(QStringLiteral("Qty4")).setValue(QVariant());
    ds.fieldByName(QStringLiteral("Price4")).setValue(QVariant());
    ds.post();
    EXPECT_EQ(ds.applyUpdates(-1), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM CH_WRLevels WHERE CompCode = '01'")).toInt(), 1);
}

// Tiers as the money core prices them (the levels' engine): one table.
TEST(TariffTiers, BandsByBaseTypeAndPopulation) {
    // One row of the table: the level's settings, the household size, the quantity used and the
    // tiers expected above the base quantity.
    struct Case {
        int baseType, leveType, baseNumber, persons;
        const char* ratio;
        const char* quantity;
        QList<std::pair<const char*, const char*>> expected; // ton, price
    };
    // The cases share thresholds 10 and 20, prices 3 and 4 and a base price of 2. With LeveType 0
    // the prices act as factors, so 2 x 3 = 6 and 2 x 4 = 8. In the third case two persons above
    // the free three add 2 x 2 = 4 t, the thresholds become 14 and 24, and 25 t give 10 t at 3 and
    // 1 t at 4. In the fifth they become 20 and 40, so 45 t give 20 t and 5 t.
    const QList<Case> cases = {
        {0, 1, 0, 1, "0", "25", {{"10", "3"}, {"5", "4"}}}, // 25 t: 10 base, 10 @ 3.0, 5 @ 4.0
        {0, 0, 0, 1, "0", "25", {{"10", "6"}, {"5", "8"}}}, // multiples of the base price 2.0
        {1, 1, 3, 5, "2", "25", {{"10", "3"}, {"1", "4"}}}, // 5 persons, 3 free: thresholds + 4 t
        {1, 1, 3, 2, "2", "25", {{"10", "3"}, {"5", "4"}}}, // within N persons: thresholds hold
        {2, 1, 0, 2, "0", "45", {{"20", "3"}, {"5", "4"}}}, // thresholds x 2 persons
        {0, 1, 0, 1, "0", "8", {}},                         // below the first threshold
    };
    for (const Case& c : cases) {
        money::PriceLevel level;
        level.baseType = c.baseType;
        level.leveType = c.leveType;
        level.baseNumber = c.baseNumber;
        level.baseRatio = Exact::fromText(QString::fromLatin1(c.ratio));
        // A threshold of zero leaves the tier unused, so these levels have two tiers.
        level.qty = {Exact(10), Exact(20), Exact(0), Exact(0)};
        level.price = {Exact(3), Exact(4), Exact(0), Exact(0)};
        const QList<money::Tier> t =
            money::tiers(Exact::fromText(QString::fromLatin1(c.quantity)), Exact(2), level, c.persons);
        // Both sides are brought to the text form Decimal gives, so "10" matches however it was
        // written and a failure prints readable pairs. Tiers without any quantity are left out,
        // which is why 8 t expects an empty list.
        QList<std::pair<QString, QString>> got, want;
        for (const money::Tier& x : t)
            if (x.ton != Decimal(0))
                got.append({x.ton.toString(), x.price.toString()});
        for (const auto& [ton, price] : c.expected)
            want.append({Decimal::fromString(QString::fromLatin1(ton)).toString(),
                         Decimal::fromString(QString::fromLatin1(price)).toString()});
        EXPECT_EQ(got, want) << "BaseType " << c.baseType << " LeveType " << c.leveType << " persons "
                             << c.persons;
    }
    // Filling the fourth tier makes the core throw, in agreement with the server, which refuses to
    // save such a level.
    money::PriceLevel four;
    four.qty = {Exact(10), Exact(20), Exact(30), Exact(40)};
    four.price = {Exact(3), Exact(4), Exact(5), Exact(6)};
    EXPECT_THROW(money::tiers(Exact(50), Exact(2), four, 1), MoneyError);
}

// One late-fee type together with a reading, an end date and the expected result. Ratios and
// amounts are text, so the server's row and the core's rule are built from the same exact digits.
struct LateCase {
    const char* name;
    // 0 takes a percentage per day, 1 an amount per day, 2 a percentage per month touched and 3 an
    // amount per month touched. For example 200 x 1 % x 2 months = 4.00 in the year-boundary case.
    int calcType;
    const char* ratio;
    const char* price;
    // When set, the percentage is charged on the earlier fees as well; otherwise it is applied to
    // the principal alone.
    bool inc;
    const char* min;
    // Zero means no upper limit. In the maximum case 20 x 3 months = 60 is cut to 30, and in the
    // minimum case 100 x 0.01 % x 10 days = 0.10 is raised to 5.
    const char* max;
    // beginType 0 starts on beginDay of the reading's month, 1 on beginDay of the month after, and
    // 2 beginDay days after the reading. With type 2 and day 10 a reading of 1 March starts on the
    // 11th, so 20 March is the tenth late day and 5 March is not late at all.
    int beginType, beginDay, endType;
    // Decimal places of the fee. In the scale case 33 x 0.05 % x 3 days = 0.0495, which one place
    // rounds to 0.0; two places would have given 0.05.
    int scale;
    const char* readDate;
    const char* endDate;
    const char* principal;
    int days;        // expected late days (inclusive of both ends, less waived days)
    const char* fee; // expected fee
};

TEST_F(TariffsServer, LateFeesOfTheServerEqualTheMoneyCore) {
    // The functions answer the late-fee waiver window.
    db.exec(QStringLiteral("INSERT INTO SY_UserFunc (sufUserCode, sufFunCode) VALUES ('li', 4012)"));
    // Waived: 5 days of January 2026 for every type.
    const QList<LateCase> cases = {
        // 0.1 %/day from the 1st of the month after reading to 2026-01-10: 10 days less 5 waived.
        {"daily ratio", 0, "0.1", "0", false, "0", "0", 1, 1, 0, 2, "2025-12-15", "2026-01-10", "100", 5,
         "0.50"},
        // BeginDay 31 rolls back to 28 Feb 2026 (not a leap year): 28 Feb .. 3 Mar = 4 days.
        {"rollover", 1, "0", "0.5", false, "0", "0", 1, 31, 0, 2, "2026-01-20", "2026-03-03", "100", 4,
         "2.00"},
        // Leap year: 29 Feb 2024 .. 2 Mar 2024 = 3 days.
        {"leap year", 1, "0", "1", false, "0", "0", 1, 31, 0, 2, "2024-01-20", "2024-03-02", "100", 3,
         "3.00"},
        // End rule 1 on 2026-01-15: the last day of December; months touched 2 (Nov, Dec).
        {"year boundary", 2, "1", "0", false, "0", "0", 1, 20, 1, 2, "2025-10-05", "2026-01-15", "200", 42,
         "4.00"},
        // Compound monthly 10 % over 3 months: 100 x (1.1^3 - 1) = 33.1.
        {"compound", 2, "10", "0", true, "0", "0", 0, 1, 0, 2, "2026-03-10", "2026-05-31", "100", 92,
         "33.10"},
        // Bounds: the minimum lifts, the maximum caps.
        {"minimum", 0, "0.01", "0", false, "5", "0", 2, 10, 0, 2, "2026-03-01", "2026-03-20", "100", 10,
         "5.00"},
        {"maximum", 3, "0", "20", false, "0", "30", 0, 1, 0, 2, "2026-03-01", "2026-05-20", "100", 81,
         "30.00"},
        // Rounded once to LFScale 1.
        {"scale", 0, "0.05", "0", false, "0", "0", 2, 0, 0, 1, "2026-03-01", "2026-03-03", "33", 3, "0.00"},
        {"not late", 0, "1", "0", false, "0", "0", 2, 10, 0, 2, "2026-03-01", "2026-03-05", "100", 0, "0.00"},
    };
    int n = 0;
    for (const LateCase& c : cases) {
        // The types are named LF1, LF2 and so on in table order; LF1 is used again after the loop.
        const QString code = QStringLiteral("LF%1").arg(++n);
        db.exec(QStringLiteral(
                    "INSERT INTO CH_LateFees (LFCode, LFName, CalcType, CalcRatio, CalcPrice, IncCalc, "
                    "MinTotail, MaxTotail, BeginType, BeginDay, EndType, LFScale) VALUES (:c, :n, :t, :r, "
                    ":p, :i, :mi, :ma, :bt, :bd, :et, :s)"),
                m({{"c", code},
                   {"n", QString::fromLatin1(c.name)},
                   {"t", c.calcType},
                   {"r", test::money(c.ratio)},
                   {"p", test::money(c.price)},
                   {"i", c.inc ? 1 : 0},
                   {"mi", test::money(c.min)},
                   {"ma", test::money(c.max)},
                   {"bt", c.beginType},
                   {"bd", c.beginDay},
                   {"et", c.endType},
                   {"s", c.scale}}));
        // The waiver is stored for every type but shortens just the first case, 10 days less 5.
        // The others have no late days in January 2026; the year-boundary case ends there, but its
        // end rule stops counting at 31 December.
        db.exec(
            QStringLiteral("INSERT INTO CH_LateFrees (LFCode, YearMonth, FreeDay) VALUES (:c, 202601, 5)"),
            m({{"c", code}}));
        const QVariantList args{code, QString::fromLatin1(c.readDate), QString::fromLatin1(c.endDate)};
        const int days = li->callFunction(QStringLiteral("CH_GetLateDays"), args).toInt();
        // Takes the same three arguments as the day count, with the principal added at the end.
        const QVariant fee = li->callFunction(
            QStringLiteral("CH_GetLateFees"),
            args + QVariantList{QVariant::fromValue(Decimal::fromString(QString::fromLatin1(c.principal)))});
        EXPECT_EQ(days, c.days) << c.name;
        EXPECT_EQ(fee.value<Decimal>(), Decimal::fromString(QString::fromLatin1(c.fee))) << c.name;
        // The same rule through the pure function.
        money::LateFeeRule rule;
        // Repeats the inserted row field by field. A column added to the insert above has to be
        // added here as well, or the two sides would compute different rules.
        rule.calcType = c.calcType;
        rule.calcRatio = Exact::fromText(QString::fromLatin1(c.ratio));
        rule.calcPrice = Exact::fromText(QString::fromLatin1(c.price));
        rule.incCalc = c.inc;
        rule.minTotail = Exact::fromText(QString::fromLatin1(c.min));
        rule.maxTotail = Exact::fromText(QString::fromLatin1(c.max));
        rule.beginType = c.beginType;
        rule.beginDay = c.beginDay;
        rule.endType = c.endType;
        rule.lfScale = c.scale;
        // The key is year and month as one number, the same form as the YearMonth column.
        rule.freeDays[202601] = 5;
        const money::LateFee pure =
            money::lateFee(Exact::fromText(QString::fromLatin1(c.principal)),
                           QDate::fromString(QString::fromLatin1(c.readDate), Qt::ISODate),
                           QDate::fromString(QString::fromLatin1(c.endDate), Qt::ISODate), rule, false);
        // The server was compared with the table above; comparing the core with the server closes
        // the circle, so all three agree.
        EXPECT_EQ(pure.fee, fee.value<Decimal>()) << c.name;
        EXPECT_EQ(pure.days, days) << c.name;
    }
    // Unknown types and malformed dates are refused, never 0.
    EXPECT_TRUE(refusal([&] {
                    li->callFunction(
                        QStringLiteral("CH_GetLateDays"),
                        {QStringLiteral("none"), QStringLiteral("2026-01-01"), QStringLiteral("2026-02-01")});
                }).contains(u"不存在"));
    // LF1 exists by now, so what is refused here is the thirteenth month and not the type.
    EXPECT_TRUE(refusal([&] {
                    li->callFunction(
                        QStringLiteral("CH_GetLateDays"),
                        {QStringLiteral("LF1"), QStringLiteral("2026-13-01"), QStringLiteral("2026-02-01")});
                }).startsWith(u"args"));
}

TEST_F(TariffsServer, EditingAKindsPriceKeepsIssuedRows) {
    addCustomer(db, QStringLiteral("C1"), QStringLiteral("01"));
    // An issued row of 25.00 for the customer, written before the price changes.
    const int row = addWaterRow(db, QStringLiteral("C1"), QStringLiteral("01"), "25.00");
    ClientDataSet ds;
    ds.setConnection(li.get());
    ds.setStatement(QStringLiteral("Tariffs.WRKinds"));
    ds.open();
    // The code alone is enough to find the row, since li sees kinds of company 01 only at this
    // point.
    ASSERT_TRUE(ds.locate(QStringLiteral("WRCode"), {QStringLiteral("01")}));
    ds.edit();
    ds.fieldByName(QStringLiteral("WRPrice")).setValue(QVariant::fromValue(Decimal::fromString(u"9.90")));
    ds.post();
    EXPECT_EQ(ds.applyUpdates(-1), 0);
    // Both totals are compared as decimals, so 25 and 25.00 count as equal.
    EXPECT_EQ(Decimal::fromString(
                  db.scalar(QStringLiteral("SELECT SumTotail FROM RE_DATA WHERE RecNo = :r"), m({{"r", row}}))
                      .toString()),
              Decimal::fromString(u"25"));
}

} // namespace
