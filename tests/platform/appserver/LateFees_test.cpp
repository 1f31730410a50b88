// The late-fee run and the arrears list on both backends: late fees of one
// row under each method through RE_SetLateFeesOne, a customer's rows through
// RE_SetLateFees, the refusals (charged, unissued, held, rights, company,
// choice), the kind lookups and CH_QueryDATA. On PostgreSQL a late-fee run
// and a counter posting race for one customer. Every case ends with the
// money invariants.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "platform/appserver/procedures/Posting.h"
#include "platform/money/Exact.h"
#include "tests/support/MoneyFixture.h"
#include "tests/support/Racer.h"
#include "tests/support/Refusal.h"
#include "tests/support/Session.h"

#include <QSqlError>
#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace aq;
using namespace aq::test;

namespace {

const QString kPassword = QStringLiteral("lf-pw");
// Granted to group lf in SetUp. zhang is put in no group, so a late-fee call on zhang's session
// must end in an "auth:" refusal.
constexpr int kLateFeeRight = 3024;

// Brings a money value to one text form whichever type the backend's driver hands back. A Decimal
// goes straight into Exact, anything else by way of its text. Null and empty text count as "0", so
// a money column that was never written compares equal to a fee of zero.
QString storedText(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return Exact(v.value<Decimal>()).toString();
    return Exact::fromText(v.toString().isEmpty() ? QStringLiteral("0") : v.toString()).toString();
}

// Fixture for the late-fee tests. A test adds a reading row with addRow, runs a procedure over a
// session and compares the result through fees or col. The water or sewage kind on the row leads
// to a late-fee type, so addType, addKind and addRow build that chain from its far end. The
// members are public because the FeeCase lambdas reach them through a LateFees reference, which
// protected access would not allow.
class LateFees : public ::testing::Test {
public:
    // Builds two companies, one group with rights, four users, three customers and the basic
    // kinds. The order matters at the end: li's session is opened only once the user, group and
    // rights rows are there.
    void SetUp() override {
        const QDate today = QDate::currentDate();
        const QDate first(today.year(), today.month(), 1);
        for (const char* company : {"01", "02"})
            addCompany(db, QString::fromLatin1(company), first);
        db.exec(QStringLiteral("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                               "VALUES ('lf', 'charges', '1', '收费', '')"));
        // Both rights go to the one group, as the tests also post payments through TM_RemitDATA
        // besides running late fees.
        for (int code : {kLateFeeRight, server::rights::kCounterPost})
            db.exec(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('lf', :f)"),
                    {{QStringLiteral("f"), code}});
        // li and wang work for 01, chen for 02; zhang has no rights.
        for (const auto& [user, company] : {std::pair{"li", "01"}, {"wang", "01"}, {"chen", "02"}, {"zhang", "01"}}) {
            // The hash is made from the same kPassword that session() logs in with, so one
            // password serves all four users. The user code doubles as the user name.
            db.exec(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, "
                                   "suStates, suChangePSWSelf, suCompanyLists) VALUES (:c, :c, :p, '', :co, 0, 1, '')"),
                    {{QStringLiteral("c"), QString::fromLatin1(user)},
                     {QStringLiteral("co"), QString::fromLatin1(company)},
                     {QStringLiteral("p"), server::hashPassword(kPassword, true)}});
            // user is a const char pointer. Wrapping it in QByteArray compares the characters; a
            // bare != would compare addresses.
            if (QByteArray(user) != "zhang")
                db.exec(QStringLiteral("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                                       "VALUES (:c, 'lf', :c, 'charges')"),
                        {{QStringLiteral("c"), QString::fromLatin1(user)}});
        }
        addCustomer(db, QStringLiteral("C1"), QStringLiteral("01"));
        addCustomer(db, QStringLiteral("C2"), QStringLiteral("01"));
        // C9 is the only customer of company 02, so the company checks use it as the foreign
        // customer for li.
        addCustomer(db, QStringLiteral("C9"), QStringLiteral("02"));
        // The daily half percent from the day after the reading, and kinds of
        // company 01 naming it (water W1, sewage P1), W0 naming none.
        addType("D05", 0, "0.5", "0");
        addKind(false, "01", "W1", "D05");
        addKind(false, "01", "W0", "");
        addKind(true, "01", "P0", "");
        // The same code as company 01's W1 but without a type. A run that looked the kind up by
        // code alone would charge C9's row at D05; chen's run on it expects a fee of 0.
        addKind(false, "02", "W1", "");
        conn = session(QStringLiteral("li"));
    }
    // gtest calls this after a skipped or failed body too, so the invariants are checked against
    // whatever state the test left behind.
    void TearDown() override { EXPECT_MONEY_INVARIANTS(db); }

    std::unique_ptr<LocalConnection> session(const QString& user) {
        return loggedInSession(db, user, kPassword);
    }

    // Adds a late-fee type. As the cases below show, calcType 0 is a daily percentage, 1 a fixed
    // daily amount, 2 a monthly percentage and 3 a fixed monthly amount. With beginType 2 the fee
    // starts beginDay days after the reading; with 1 it starts on that day of the following month.
    // endType 0 counts up to the cut-off, 1 up to the last day of the month before it. A bound of
    // "0" means no bound, and scale is the number of decimals kept.
    void addType(const char* code, int calcType, const char* ratio, const char* price, bool compound = false,
                 const char* minT = "0", const char* maxT = "0", int beginType = 2, int beginDay = 1,
                 int endType = 0, int scale = 2) {
        db.exec(QStringLiteral("INSERT INTO CH_LateFees (LFCode, LFName, CalcType, CalcRatio, CalcPrice, IncCalc, "
                               "MinTotail, MaxTotail, BeginType, BeginDay, EndType, LFScale) VALUES (:c, :c, :t, :r, "
                               ":p, :i, :mn, :mx, :bt, :bd, :et, :s)"),
                {{QStringLiteral("c"), QString::fromLatin1(code)}, {QStringLiteral("t"), calcType},
                 {QStringLiteral("r"), aq::test::money(ratio)}, {QStringLiteral("p"), aq::test::money(price)},
                 {QStringLiteral("i"), compound ? 1 : 0}, {QStringLiteral("mn"), aq::test::money(minT)},
                 {QStringLiteral("mx"), aq::test::money(maxT)}, {QStringLiteral("bt"), beginType},
                 {QStringLiteral("bd"), beginDay}, {QStringLiteral("et"), endType}, {QStringLiteral("s"), scale}});
    }
    // Adds a sewage kind to CH_PRKinds or a water kind to CH_WRKinds; an empty type means the kind
    // owes no late fee. The price and ratio are fixed because addRow writes the row's amounts
    // itself.
    void addKind(bool sewage, const char* company, const char* code, const char* type) {
        db.exec(sewage ? QStringLiteral("INSERT INTO CH_PRKinds (CompCode, PRCode, PRName, PRPrice1, PRRatio1, PRLFCode1) "
                                        "VALUES (:co, :c, :c, 1, 90, :t)")
                       : QStringLiteral("INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice, WRLFCode) "
                                        "VALUES (:co, :c, :c, 1, :t)"),
                {{QStringLiteral("co"), QString::fromLatin1(company)},
                 {QStringLiteral("c"), QString::fromLatin1(code)},
                 {QStringLiteral("t"), QString::fromLatin1(type)}});
    }
    // An issued, unpaid reading row read on `read` (2026-03-01 unless given).
    int addRow(const QString& cust, const char* company, const char* wrCode, const char* wr, const char* prCode = "",
               const char* pr = "0", int audited = 1, QDate read = QDate(2026, 3, 1)) {
        // The two principals are parsed as decimals, so SumTotail below is their exact sum, for
        // example 100 + 50 = 150, with no late fee in it yet.
        const Decimal w = Decimal::fromString(QString::fromLatin1(wr)), pv = Decimal::fromString(QString::fromLatin1(pr));
        // The period follows from the reading date: 2026-03-01 gives 2026 * 100 + 3 = 202603.
        // Charged and Banked start at 0, so a row is unpaid and not held until a test changes
        // that.
        db.exec(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, Audited, Charged, Banked, "
                               "ThisDate, WRCode, PRCode, WRTotail, PRTotail, SumTotail) VALUES (:ym, :m, :c, :co, :au, "
                               "0, 0, :d, :wc, :pc, :w, :p, :s)"),
                {{QStringLiteral("ym"), read.year() * 100 + read.month()},
                 {QStringLiteral("m"), cust + QStringLiteral("-M")},
                 {QStringLiteral("c"), cust},
                 {QStringLiteral("co"), QString::fromLatin1(company)},
                 {QStringLiteral("au"), audited},
                 {QStringLiteral("d"), read.startOfDay()},
                 {QStringLiteral("wc"), QString::fromLatin1(wrCode)},
                 {QStringLiteral("pc"), QString::fromLatin1(prCode)},
                 {QStringLiteral("w"), QVariant::fromValue(w)},
                 {QStringLiteral("p"), QVariant::fromValue(pv)},
                 {QStringLiteral("s"), QVariant::fromValue(w + pv)}});
        // The insert does not hand back the number, so the highest one is read. This holds as long
        // as nothing else adds reading rows at the same time; the race test adds its row before it
        // starts the racers.
        return db.scalar(QStringLiteral("SELECT MAX(RecNo) FROM RE_DATA")).toInt();
    }
    // The column name is put into the SQL text because a bound parameter cannot stand for a
    // column, so pass only literal names from the tests.
    QString col(int recNo, const char* column) {
        const QVariant v = db.scalar(QStringLiteral("SELECT %1 FROM RE_DATA WHERE RecNo = :r").arg(QString::fromLatin1(column)),
                                     {{QStringLiteral("r"), recNo}});
        // Money columns are recognised by "Totail" in their name and brought to the common text
        // form. Other columns, such as LFDays or Charged, come back as plain text.
        return QString::fromLatin1(column).contains(QStringLiteral("Totail")) ? storedText(v) : v.toString();
    }
    // "water / sewage / days / sum" of a row.
    QString fees(int recNo) {
        return QStringLiteral("%1/%2/%3/%4").arg(col(recNo, "WRLFTotail"), col(recNo, "PRLFTotail"),
                                                  col(recNo, "LFDays"), col(recNo, "SumTotail"));
    }
    // Runs the late fee of one row on the given session, so a test can act as any user. The final
    // 0 asks for the calculation; the procedure refuses 1.
    static void one(ProviderConnection& c, int recNo, const QString& cutOff) {
        c.callProcedure(QStringLiteral("RE_SetLateFeesOne"), {recNo, cutOff, 0});
    }

    // Declared before conn: members are destroyed in reverse order, so the session goes before the
    // database it was opened on.
    TestDb db;
    std::unique_ptr<LocalConnection> conn;
};

// One line of the table below. setUp has to create the type "T", because the loop removes the
// previous one and ties the water kind WT to that code.
struct FeeCase {
    const char* name;
    std::function<void(LateFees&)> setUp; // the type "T" and anything else the case needs
    const char* principal;
    const char* cutOff;
    const char* expected; // water late fee / days
};

} // namespace

// Runs each calculation rule on one fresh row. With daily types, 2 to 11 March is 10 days, so 0.5%
// of 100 gives 5. The monthly types start on 10 April: 21 days in April, 31 in May and 2 in June
// make 54 days, and the three months touched give 3 * 2 = 6 or 3 * 1.5 = 4.5. Compound 1% over 2
// days is 100 * 1.01 * 1.01 - 100 = 2.01, or 2 at scale 0. End rule 1 turns 5 April into 31 March,
// which leaves 30 days.
TEST_F(LateFees, MethodsBoundsAndWaivedDaysPerRow) {
    // Read 2026-03-01; late from 2 March (begin rule 2, day 1) unless a case
    // says otherwise; both ends counted.
    const QList<FeeCase> cases{
        {"daily ratio 0.5% over 10 days", [](LateFees& t) { t.addType("T", 0, "0.5", "0"); }, "100", "2026-03-11",
         "5/10"},
        {"daily fixed 0.3", [](LateFees& t) { t.addType("T", 1, "0", "0.3"); }, "100", "2026-03-11", "3/10"},
        {"monthly ratio 2%, from the 10th of the next month, 3 months touched",
         [](LateFees& t) { t.addType("T", 2, "2", "0", false, "0", "0", 1, 10); }, "100", "2026-06-02", "6/54"},
        {"monthly fixed 1.5, 3 months touched",
         [](LateFees& t) { t.addType("T", 3, "0", "1.5", false, "0", "0", 1, 10); }, "100", "2026-06-02", "4.5/54"},
        {"compound 1% over 2 days", [](LateFees& t) { t.addType("T", 0, "1", "0", true); }, "100", "2026-03-03",
         "2.01/2"},
        {"compound, scale 0", [](LateFees& t) { t.addType("T", 0, "1", "0", true, "0", "0", 2, 1, 0, 0); }, "100",
         "2026-03-03", "2/2"},
        {"4 waived days in March",
         [](LateFees& t) {
             t.addType("T", 0, "0.5", "0");
             // The waived days come off the day count before the ratio is applied: 10 - 4 = 6
             // days, and 6 * 0.5 = 3.
             t.db.exec(QStringLiteral("INSERT INTO CH_LateFrees (LFCode, YearMonth, FreeDay) VALUES ('T', 202603, 4)"));
         },
         "100", "2026-03-11", "3/6"},
        {"MaxTotail 2", [](LateFees& t) { t.addType("T", 0, "0.5", "0", false, "0", "2"); }, "100", "2026-03-11", "2/10"},
        {"MinTotail 8", [](LateFees& t) { t.addType("T", 0, "0.5", "0", false, "8"); }, "100", "2026-03-11", "8/10"},
        {"bounds 0 are none", [](LateFees& t) { t.addType("T", 0, "20", "0"); }, "100", "2026-03-11", "200/10"},
        {"LFMax caps at the principal",
         [](LateFees& t) {
             t.addType("T", 0, "20", "0");
             // Ten days at 20% would be 200, as the case before shows. With LFMax at 1 the fee
             // stops at the principal of 100, while the day count stays 10.
             t.db.exec(QStringLiteral("UPDATE SY_Params SET LFMax = 1 WHERE RecNo = 1"));
         },
         "100", "2026-03-11", "100/10"},
        {"cut-off before the first late day", [](LateFees& t) { t.addType("T", 0, "0.5", "0"); }, "100", "2026-03-01",
         "0/0"},
        {"end rule 1: last day of the previous month",
         [](LateFees& t) { t.addType("T", 0, "0.5", "0", false, "0", "0", 2, 1, 1); }, "100", "2026-04-05", "15/30"},
    };
    for (const FeeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so the rules of the last one are cleared first. Left in
        // place, the four waived days would make the MaxTotail case report 6 days instead of 10.
        db.exec(QStringLiteral("DELETE FROM CH_LateFrees"));
        db.exec(QStringLiteral("DELETE FROM CH_LateFees WHERE LFCode = 'T'"));
        db.exec(QStringLiteral("DELETE FROM CH_WRKinds WHERE WRCode = 'WT'"));
        // The cap sits in the shared parameter row rather than in the type, so deleting "T" does
        // not undo it.
        db.exec(QStringLiteral("UPDATE SY_Params SET LFMax = 0 WHERE RecNo = 1"));
        c.setUp(*this);
        addKind(false, "01", "WT", "T");
        const int r = addRow(QStringLiteral("C1"), "01", "WT", c.principal);
        one(*conn, r, QString::fromLatin1(c.cutOff));
        const QString fee = col(r, "WRLFTotail");
        EXPECT_EQ(fee + u'/' + col(r, "LFDays"), QString::fromLatin1(c.expected));
        // The sum must be the principal plus the fee just read, added exactly: 100 and 4.5 give
        // "104.5".
        EXPECT_EQ(col(r, "SumTotail"), (Exact::fromText(QString::fromLatin1(c.principal)) + Exact::fromText(fee)).toString());
        // LFDate keeps the cut-off as it was passed in, even where counting stops earlier: under
        // end rule 1 it is 2026-04-05, not 2026-03-31. It is also written when no day was late.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT date_text(LFDate) FROM RE_DATA WHERE RecNo = :r"), {{QStringLiteral("r"), r}})
                      .toString(),
                  QString::fromLatin1(c.cutOff));
        // Checked here as well as in TearDown, because the row is deleted on the next line and
        // TearDown would no longer see it.
        EXPECT_MONEY_INVARIANTS(db);
        db.exec(QStringLiteral("DELETE FROM RE_DATA WHERE RecNo = :r"), {{QStringLiteral("r"), r}});
    }
}

// Water and sewage fees are worked out separately and both go into the sum. Over 10 days water
// owes 100 * 0.5% * 10 = 5 and sewage 0.3 * 10 = 3, so the first row comes to 150 + 8 = 158 and
// the one with sewage only to 153.
TEST_F(LateFees, SewageHasItsOwnTypeAndAKindWithoutATypeOwesNone) {
    addType("D03", 1, "0", "0.3");
    addKind(true, "01", "P1", "D03");
    const int both = addRow(QStringLiteral("C1"), "01", "W1", "100", "P1", "50");
    const int none = addRow(QStringLiteral("C1"), "01", "W0", "100", "P0", "50");
    const int sewageOnly = addRow(QStringLiteral("C1"), "01", "W0", "100", "P1", "50");
    for (int r : {both, none, sewageOnly})
        one(*conn, r, QStringLiteral("2026-03-11"));
    EXPECT_EQ(fees(both), QStringLiteral("5/3/10/158"));
    EXPECT_EQ(fees(none), QStringLiteral("0/0/0/150"));
    EXPECT_EQ(fees(sewageOnly), QStringLiteral("0/3/10/153")); // the days of the sewage type
    // A later run replaces the fee; extras, forfeits and waivers stay in the sum.
    db.exec(QStringLiteral("UPDATE RE_DATA SET ARTotail3 = 7, ForfeitTotail = 2, DerateTotail = 1, SumTotail = 166 "
                           "WHERE RecNo = :r"), {{QStringLiteral("r"), both}});
    // The sum set above is 150 + 8 + 7 + 2 - 1 = 166. Twenty days give fees of 10 and 6, so 16
    // takes the place of the old 8 and the sum becomes 174. Adding the new fee on top of the old
    // one would give 182.
    one(*conn, both, QStringLiteral("2026-03-21"));
    EXPECT_EQ(fees(both), QStringLiteral("10/6/20/174"));
    // Four runs were made but three entries are expected: the run on the row without types changed
    // no fee and leaves no entry.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_MoneyLog WHERE Action = 'latefee'")).toInt(), 3);
}

// Sets up one row for each reason to be passed over, next to two that qualify. The customer's run
// must skip the others silently, while a direct call on one of them is refused with its own
// message.
TEST_F(LateFees, CustomerRunTakesOnlyIssuedUnpaidUnheldRows) {
    const int a = addRow(QStringLiteral("C1"), "01", "W1", "100");
    const int b = addRow(QStringLiteral("C1"), "01", "W1", "40");
    const int unissued = addRow(QStringLiteral("C1"), "01", "W1", "100", "", "0", 0);
    const int held = addRow(QStringLiteral("C1"), "01", "W1", "100");
    // The hold consists of two records sharing the reference H1: this bank entry and the Banked
    // mark on the reading row.
    db.exec(QStringLiteral("INSERT INTO BK_History (CompCode, CustID, Succeed, HoldRef) VALUES ('01', 'C1', '0', 'H1')"));
    db.exec(QStringLiteral("UPDATE RE_DATA SET Banked = 1, HoldRef = 'H1' WHERE RecNo = :r"), {{QStringLiteral("r"), held}});
    const int charged = addRow(QStringLiteral("C1"), "01", "W1", "30");
    // The row is paid through the real posting procedure rather than by setting Charged, so the
    // payment records exist too when TearDown checks the money.
    conn->callProcedure(QStringLiteral("TM_RemitDATA"),
                        {QString(), QString(), QStringLiteral("C1"), QString::number(charged), QStringLiteral("30"), 0,
                         QVariant(), QStringLiteral("001"), QString(), QString()});
    const int other = addRow(QStringLiteral("C2"), "01", "W1", "100");

    // The blanks around the number must be ignored. The return value is the count of rows given a
    // fee, here a and b; b owes 40 * 0.5% * 10 = 2.
    const CallResult r = conn->callProcedure(QStringLiteral("RE_SetLateFees"), {QStringLiteral(" C1 "), QStringLiteral("2026-03-11"), 0});
    EXPECT_EQ(r.returnValue.toInt(), 2);
    EXPECT_EQ(fees(a), QStringLiteral("5/0/10/105"));
    EXPECT_EQ(fees(b), QStringLiteral("2/0/10/42"));
    for (int untouched : {unissued, held, charged, other})
        EXPECT_EQ(col(untouched, "WRLFTotail"), QStringLiteral("0")) << untouched;

    // Called directly for one of them, each is refused and keeps its fee.
    EXPECT_EQ(refusal([&] { one(*conn, unissued, QStringLiteral("2026-03-11")); }),
              QStringLiteral("proc:记录[%1]未签发,不能计算滞纳金!").arg(unissued));
    EXPECT_EQ(refusal([&] { one(*conn, held, QStringLiteral("2026-03-11")); }),
              QStringLiteral("proc:记录[%1]已被银行或托收锁定,不能计算滞纳金!").arg(held));
    EXPECT_EQ(refusal([&] { one(*conn, charged, QStringLiteral("2026-03-11")); }),
              QStringLiteral("proc:记录[%1]已经收费,不能计算滞纳金!").arg(charged));
    EXPECT_EQ(refusal([&] { one(*conn, 999999, QStringLiteral("2026-03-11")); }),
              QStringLiteral("proc:记录[999999]不存在,请重新查询!"));
    // Checked a second time, since the refused direct calls above must not have written a fee
    // either.
    for (int untouched : {unissued, held, charged})
        EXPECT_EQ(col(untouched, "WRLFTotail"), QStringLiteral("0")) << untouched;
}

// An audited late-fee waiver stays: neither the run of one row nor the
// customer's run computes the fee again, so the waiver can be taken back
// while the row still holds what it wrote; after that the run computes
// again.
TEST_F(LateFees, AWaivedFeeStaysWaived) {
    for (int code : {4012004, 4012005})
        db.exec(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('lf', :f)"),
                {{QStringLiteral("f"), code}});
    // The variable li holds a session of wang, who is in the same group. The fixture's own session
    // was opened before the two rights were granted.
    auto li = session(QStringLiteral("wang")); // the new rights, on a session of their own
    const int row = addRow(QStringLiteral("C1"), "01", "W1", "100");
    one(*li, row, QStringLiteral("2026-03-11"));
    ASSERT_EQ(fees(row), QStringLiteral("5/0/10/105"));
    const QDateTime cutOff = QDate(2026, 3, 11).startOfDay();
    // The b columns hold the fee before the waiver and match the row as the run left it: 5, 0 and
    // 10 days. The a columns hold what the waiver puts in its place: 1.5, 0 and 3 days.
    db.exec(QStringLiteral("INSERT INTO CH_LFDerates (CustID, CompCode, RecNos, Audited, bWRLFTotail, bPRLFTotail, "
                           "bLFEndDate, bLFDays, aWRLFTotail, aPRLFTotail, aLFEndDate, aLFDays) VALUES ('C1', '01', :r, 0, "
                           "5, 0, :d, 10, 1.5, 0, :d, 3)"),
            {{QStringLiteral("r"), row}, {QStringLiteral("d"), cutOff}});
    const int waiver = db.scalar(QStringLiteral("SELECT MAX(RecNo) FROM CH_LFDerates")).toInt();
    // A last argument of 1 puts the waiver into effect, and the sum falls from 105 to 101.5. The
    // same call with 0 further down takes it back and restores the b values.
    li->callProcedure(QStringLiteral("spCH_LFDerates"), {waiver, QStringLiteral("x"), QStringLiteral("1999-01-01"), 1});
    ASSERT_EQ(fees(row), QStringLiteral("1.5/0/3/101.5"));
    // Without the waiver this cut-off would count 30 days and raise the fee to 15.
    one(*li, row, QStringLiteral("2026-03-31"));
    EXPECT_EQ(fees(row), QStringLiteral("1.5/0/3/101.5"));
    li->callProcedure(QStringLiteral("RE_SetLateFees"), {QStringLiteral("C1"), QStringLiteral("2026-03-31"), 0});
    EXPECT_EQ(fees(row), QStringLiteral("1.5/0/3/101.5"));
    li->callProcedure(QStringLiteral("spCH_LFDerates"), {waiver, QStringLiteral("x"), QStringLiteral("1999-01-01"), 0});
    EXPECT_EQ(fees(row), QStringLiteral("5/0/10/105"));
    // With the waiver taken back the row is open to runs again: 20 days at 0.5 a day make 10.
    one(*li, row, QStringLiteral("2026-03-21"));
    EXPECT_EQ(fees(row), QStringLiteral("10/0/20/110"));
}

// Each refusal is recognised by its prefix: "auth:" for rights and company, "args:" for arguments,
// "proc:" for what the procedure finds in the data. The rows are read afterwards to show that no
// refused call left a fee.
TEST_F(LateFees, RightsCompanyChoiceAndArgumentsAreChecked) {
    const int r = addRow(QStringLiteral("C1"), "01", "W1", "100");
    const int foreign = addRow(QStringLiteral("C9"), "02", "W1", "100");
    auto zhang = session(QStringLiteral("zhang"));
    EXPECT_TRUE(refusal([&] { one(*zhang, r, QStringLiteral("2026-03-11")); }).startsWith(u"auth:"));
    EXPECT_TRUE(refusal([&] {
        zhang->callProcedure(QStringLiteral("RE_SetLateFees"), {QStringLiteral("C1"), QStringLiteral("2026-03-11"), 0});
    }).startsWith(u"auth:"));
    // li works for 01 only: neither 02's row nor 02's customer.
    EXPECT_TRUE(refusal([&] { one(*conn, foreign, QStringLiteral("2026-03-11")); }).startsWith(u"auth:"));
    EXPECT_TRUE(refusal([&] {
        conn->callProcedure(QStringLiteral("RE_SetLateFees"), {QStringLiteral("C9"), QStringLiteral("2026-03-11"), 0});
    }).startsWith(u"auth:"));
    // 清除滞纳金 (1) is not used; a malformed cut-off is refused, never taken as none.
    EXPECT_EQ(refusal([&] { conn->callProcedure(QStringLiteral("RE_SetLateFeesOne"), {r, QStringLiteral("2026-03-11"), 1}); }),
              QStringLiteral("args:计算类型只能为0(计算滞纳金)"));
    EXPECT_TRUE(refusal([&] { one(*conn, r, QStringLiteral("2026-13-45")); }).startsWith(u"args:"));
    // The whole text is looked up as one customer number and comes back unchanged in the message,
    // so its quotes never become part of the SQL.
    EXPECT_EQ(refusal([&] {
                  conn->callProcedure(QStringLiteral("RE_SetLateFees"), {QStringLiteral("X' OR '1'='1"), QStringLiteral("2026-03-11"), 0});
              }),
              QStringLiteral("proc:未找到编号为：X' OR '1'='1的用户资料，请核对后重新输入!"));
    // A closed period of the business date stops the run.
    db.exec(QStringLiteral("UPDATE SY_MonthCheck SET IsCheck = 1 WHERE CompCode = '01'"));
    EXPECT_TRUE(refusal([&] { one(*conn, r, QStringLiteral("2026-03-11")); }).contains(u"未月结"));
    db.exec(QStringLiteral("UPDATE SY_MonthCheck SET IsCheck = 0 WHERE CompCode = '01'"));
    for (int x : {r, foreign})
        EXPECT_EQ(col(x, "WRLFTotail"), QStringLiteral("0"));
    auto chen = session(QStringLiteral("chen"));
    // The row li was refused goes through for chen, which shows that the earlier refusal came from
    // the company and not from the row.
    one(*chen, foreign, QStringLiteral("2026-03-11")); // 02's W1 names no type
    EXPECT_EQ(fees(foreign), QStringLiteral("0/0/0/100"));
}

TEST_F(LateFees, KindLookupsAndTheArrearsList) {
    // The look-ups answer the late-fee waiver window.
    db.exec(QStringLiteral("INSERT INTO SY_UserFunc (sufUserCode, sufFunCode) VALUES ('li', 4012)"));
    addType("D03", 1, "0", "0.3");
    addKind(true, "01", "P1", "D03");
    // Read on 1 February, so this row's period is 202602 and it must be listed before b. The run
    // up to 11 February counts 10 days, giving the 5 and 3 expected in the list.
    const int a = addRow(QStringLiteral("C1"), "01", "W1", "100", "P1", "50", 1, QDate(2026, 2, 1));
    const int b = addRow(QStringLiteral("C1"), "01", "W1", "40");
    addRow(QStringLiteral("C1"), "01", "W1", "40", "", "0", 0); // not issued: not listed
    one(*conn, a, QStringLiteral("2026-02-11"));

    // Called without a company, the look-up answers the same as with li's own company 01.
    EXPECT_EQ(conn->callFunction(QStringLiteral("CH_GetWRLFCode"), {QStringLiteral("W1")}).toString(), QStringLiteral("D05"));
    EXPECT_EQ(conn->callFunction(QStringLiteral("CH_GetWRLFCode"), {QStringLiteral("W1"), QStringLiteral("01")}).toString(),
              QStringLiteral("D05"));
    EXPECT_EQ(conn->callFunction(QStringLiteral("CH_GetPRLFCode"), {QStringLiteral("P1"), QStringLiteral("01")}).toString(),
              QStringLiteral("D03"));
    EXPECT_EQ(conn->callFunction(QStringLiteral("CH_GetWRLFCode"), {QStringLiteral("W0"), QStringLiteral("01")}).toString(),
              QString());
    EXPECT_TRUE(refusal([&] { conn->callFunction(QStringLiteral("CH_GetWRLFCode"), {QStringLiteral("W1"), QStringLiteral("02")}); })
                    .startsWith(u"auth:"));
    // The function follows the same rule as the runs on rows: from the reading on 1 March, D05
    // counts 2 to 11 March, and 10 days on 100 make 5.
    EXPECT_EQ(conn->callFunction(QStringLiteral("CH_GetLateFees"),
                                 {QStringLiteral("D05"), QStringLiteral("2026-03-01"), QStringLiteral("2026-03-11"),
                                  QStringLiteral("100"), QStringLiteral("01")})
                  .value<Decimal>(),
              Decimal(5));
    EXPECT_EQ(conn->callFunction(QStringLiteral("CH_GetLateDays"), {QStringLiteral("D05"), QStringLiteral("2026-03-01"),
                                                                      QStringLiteral("2026-03-11"), QStringLiteral("01")})
                  .toInt(),
              10);
    EXPECT_TRUE(refusal([&] {
                    conn->callFunction(QStringLiteral("CH_GetLateDays"), {QStringLiteral("D05"), QStringLiteral("2026-03-01"),
                                                                            QStringLiteral("2026-03-11"), QStringLiteral("02")});
                }).startsWith(u"auth:"));

    const CallResult list = conn->callProcedure(QStringLiteral("CH_QueryDATA"), {QStringLiteral(" C1 ")});
    QStringList names;
    for (const FieldDef& f : list.data.fields)
        names << f.name;
    ASSERT_EQ(list.data.rows.size(), 2);
    // Finds a value by field name, so the checks do not depend on the order of the columns.
    auto at = [&](int row, const char* field) { return list.data.rows[row].value(names.indexOf(QString::fromLatin1(field))); };
    EXPECT_EQ(at(0, "RecNo").toInt(), a); // oldest period first
    EXPECT_EQ(at(1, "RecNo").toInt(), b);
    EXPECT_EQ(storedText(at(0, "WRLFTotail")), QStringLiteral("5"));
    EXPECT_EQ(storedText(at(0, "PRLFTotail")), QStringLiteral("3"));
    EXPECT_EQ(at(0, "LFDays").toInt(), 10);
    EXPECT_EQ(at(0, "FullName").toString(), QStringLiteral("用户C1"));
    for (const char* f : {"MeterNo", "YearMonth", "ARTon4", "ARQty10", "ARPrice10", "ARTotail10", "SumTotail", "CompCode",
                          "LFDate", "DerateTotail"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(f))) << f;
    // A number holding a quote is a value; another company's customer lists nothing.
    EXPECT_TRUE(conn->callProcedure(QStringLiteral("CH_QueryDATA"), {QStringLiteral("C1' OR '1'='1")}).data.rows.isEmpty());
    // An issued, unpaid row is added for C9 first, so the empty list comes from the company check
    // and not from a lack of rows.
    addRow(QStringLiteral("C9"), "02", "W1", "10");
    EXPECT_TRUE(conn->callProcedure(QStringLiteral("CH_QueryDATA"), {QStringLiteral("C9")}).data.rows.isEmpty());
    // The book statement: that book's eligible rows, by RecNo.
    db.exec(QStringLiteral("UPDATE CM_Files SET AreaBook = '01-001' WHERE CustID = 'C1'"));
    // C1 was just put into this book. Its unissued row is left out here too, so two of its three
    // rows come back.
    const DataPacket book = conn->open(QStringLiteral("LateFees.bookRows"), {{QStringLiteral("book"), QStringLiteral("01-001")}});
    ASSERT_EQ(book.rows.size(), 2);
    EXPECT_EQ(book.rows[0].value(0).toInt(), a);
    EXPECT_EQ(book.rows[1].value(0).toInt(), b);
}

// ---- PostgreSQL: the run and the counter on one customer at once ------------

class LateFeeRace : public LateFees {
protected:
    // The base SetUp runs first because TearDown still checks the database when the test is
    // skipped. On other backends the skip keeps the body from running.
    void SetUp() override {
        LateFees::SetUp();
        if (!db.isPostgres())
            GTEST_SKIP() << "two writers at once need PostgreSQL";
    }
    // Ends li's fixture session, then locks C1's customer row in an open transaction on the test's
    // own connection. The run and the posting both need that row, so they queue behind it until
    // releaseWhenWaiting commits.
    void hold() {
        conn.reset();
        QSqlDatabase d = db.db();
        ASSERT_TRUE(d.transaction());
        QSqlQuery(d).exec(QStringLiteral("SELECT Advance FROM CM_Files WHERE CustID = 'C1' FOR UPDATE"));
    }
    // Commits only once n sessions are waiting for a lock. Released earlier, one racer could
    // finish before the other had begun, and nothing would be contended.
    void releaseWhenWaiting(int n) {
        waitForLockWaiters(db, n);
        db.db().commit();
    }
    // Posts a payment for one row and returns the first value of the answer, which the test uses
    // as the ChargeID. A valid expectedDue adds two arguments, a text unique to the row and the
    // due itself; an invalid QVariant leaves both out.
    static QString remit(ProviderConnection& c, int row, const char* paid, const QVariant& expectedDue) {
        QVariantList args{QString(), QString(), QStringLiteral("C1"), QString::number(row), QString::fromLatin1(paid),
                          0, QVariant(), QStringLiteral("001"), QString(), QString()};
        if (expectedDue.isValid())
            args << QStringLiteral("lf-race-%1").arg(row) << expectedDue;
        return c.callProcedure(QStringLiteral("TM_RemitDATA"), args).data.rows.value(0).value(0).toString();
    }
};

// Either racer may get the lock first, so the test accepts each consistent outcome instead of
// forcing an order. The payment of 200 covers the due with or without the fee, 105 or 100, so
// DealTotail tells which one the posting saw.
TEST_F(LateFeeRace, RunAndCounterOnOneCustomer) {
    // Twice: a posting that expects the old due (refused when the run wins),
    // and one without (collects whatever it finds, the new fee included).
    for (const bool expects : {true, false}) {
        SCOPED_TRACE(expects ? "expected due" : "no expected due");
        const int row = addRow(QStringLiteral("C1"), "01", "W1", "100");
        hold();
        Racer run(db, QStringLiteral("wang"), kPassword, [&](ProviderConnection& c) {
            c.callProcedure(QStringLiteral("RE_SetLateFees"), {QStringLiteral("C1"), QStringLiteral("2026-03-11"), 0});
            return QStringLiteral("run");
        });
        Racer post(db, QStringLiteral("li"), kPassword, [&](ProviderConnection& c) {
            return remit(c, row, "200", expects ? QVariant(QStringLiteral("100")) : QVariant());
        });
        releaseWhenWaiting(2);
        // Both results are collected before the row is read, so the checks see the state after
        // both racers have finished.
        const QString ran = run.result(), posted = post.result();
        EXPECT_EQ(ran, QStringLiteral("run"));
        const QString charged = col(row, "Charged");
        const QString due = storedText(db.scalar(QStringLiteral("SELECT DealTotail FROM TM_Details WHERE ChargeID = :c"),
                                                 {{QStringLiteral("c"), posted}}));
        // A leading '!' marks a refused posting. No TM_Details row matches it, so due is "0" and
        // is not looked at in this branch.
        if (posted.startsWith(u'!')) {
            // The run came first: the posting's expected due was stale.
            EXPECT_TRUE(expects) << posted.toStdString();
            EXPECT_EQ(charged, QStringLiteral("0"));
            EXPECT_EQ(fees(row), QStringLiteral("5/0/10/105"));
        } else if (col(row, "WRLFTotail") == QStringLiteral("5")) {
            // The run came first and the posting collected the new fee.
            EXPECT_FALSE(expects);
            EXPECT_EQ(due, QStringLiteral("105"));
        } else {
            // The posting came first: the run found nothing left to change.
            EXPECT_EQ(due, QStringLiteral("100"));
            EXPECT_EQ(col(row, "WRLFTotail"), QStringLiteral("0"));
        }
        EXPECT_MONEY_INVARIANTS(db);
        // hold() closed this session, so it is opened again after each round.
        conn = session(QStringLiteral("li"));
        db.exec(QStringLiteral("UPDATE RE_DATA SET Audited = 2 WHERE Charged = 0")); // out of the next round
    }
}
