// The master-meter apportionment through the server on both backends: one
// table of cases (both calculation types, equal and proportional shares,
// negative differences, zero sums, fractional shares, a rounding remainder
// below zero, nothing to apportion), the refusals that write nothing, a
// failure after the first re-save rolled back whole, and a re-run that
// changes nothing more. Every case ends with the money invariants.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "platform/money/Exact.h"
#include "tests/support/MoneyFixture.h"
#include "tests/support/Refusal.h"
#include "tests/support/Session.h"

#include <QSqlQuery>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace aq;
using namespace aq::test;

namespace {

const QString kPassword = QStringLiteral("master-pw");
// Decodes UTF-8 because the expected texts contain Chinese, which fromLatin1 would garble.
QString u(const char* s) { return QString::fromUtf8(s); }
// The period as one number, year times 100 plus month: March 2026 gives 202603. SetUp opens
// exactly this period for company 01.
int thisPeriod() { return QDate::currentDate().year() * 100 + QDate::currentDate().month(); }

// A quantity or amount as stored, in its shortest form ("80", "-3.33").
QString shortest(const QVariant& v) {
    // Text that Exact cannot parse comes back unchanged, so a bad value shows up in the failed
    // comparison instead of being lost.
    const auto e = Exact::parse(v.toString().trimmed());
    return e ? e->toString() : v.toString();
}

// Goes into RecordTon and AddTon; a row's use is their sum. {50, 50} is a use of 100 with a
// RecordTon of only 50, a difference that matters for proportional shares.
struct Use {
    qint64 record, add;
};

class MasterMeters : public ::testing::Test {
protected:
    // Builds two companies, one open and one closed period for company 01, and three operators.
    // The session is opened last because its operator must exist by then.
    void SetUp() override {
        const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        for (const char* company : {"01", "02"})
            db.exec(u("INSERT INTO SY_Company (coParentNo, coCompanyCode, coCompanyName, coShortName, coDel) "
                      "VALUES (1, :c, :c, :c, 0)"),
                    {{u("c"), QString::fromLatin1(company)}});
        // The end date is the day before the first of the next month, which gives the right length
        // for any month: from 1 February 2026 via 1 March to 28 February.
        db.exec(u("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, BeginDate, EndDate, IsStart, IsCheck, "
                  "BackDesc) VALUES ('01', :y, :ym, :b, :e, 1, 0, '')"),
                {{u("y"), first.year()},
                 {u("ym"), thisPeriod()},
                 {u("b"), first.startOfDay()},
                 {u("e"), first.addMonths(1).addDays(-1).startOfDay()}});
        // IsCheck 1 makes this period closed; the refusal test puts a complete set of rows into
        // it.
        db.exec(u("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, IsStart, IsCheck, BackDesc) "
                  "VALUES ('01', 2020, 202001, 1, 1, '')"));
        // 3015 is the right the apportionment asks for. The other two operators each differ from
        // li in one point, zhao in the company and nobody in the right, so each refusal has a
        // single cause.
        addOperator(u("li"), u("01"), {3015});
        addOperator(u("zhao"), u("02"), {3015});
        addOperator(u("nobody"), u("01"), {});
        // wQtyScale is the number of decimals a share is rounded to, here whole tons; the case
        // table changes it for each case. wTotalScale 2 goes with the two decimals the tests
        // expect of the water amount.
        db.exec(u("UPDATE SY_Params SET RE_Audit = 0, ChangCycle = 2, pToll = 1, wQtyScale = 0, pQtyScale = 2, "
                  "wTotalScale = 2, pTotalScale = 2 WHERE RecNo = 1"));
        conn = session(u("li"));
    }
    // Runs after a failed ASSERT too, so the invariants are also checked on what a test left half
    // done.
    void TearDown() override { EXPECT_MONEY_INVARIANTS(db); }

    void addOperator(const QString& code, const QString& company, const QList<int>& rights) {
        db.exec(u("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, suStates, "
                  "suChangePSWSelf, suCompanyLists) VALUES (:c, :c, :p, '', :co, 0, 1, '')"),
                {{u("c"), code}, {u("co"), company}, {u("p"), server::hashPassword(kPassword, true)}});
        for (int f : rights)
            db.exec(u("INSERT INTO SY_UserFunc (sufUserCode, sufFunCode) VALUES (:u, :f)"),
                    {{u("u"), code}, {u("f"), f}});
    }
    std::unique_ptr<LocalConnection> session(const QString& user) {
        return loggedInSession(db, user, kPassword);
    }

    // The parent is the customer number of the master, not a meter number, and "0" means no
    // master. Name and number are the same, so expected texts can quote the meter either way.
    void addMeter(const QString& meter, const QString& cust, const QString& parent) {
        db.exec(u("INSERT INTO CM_Meters (MeterNo, CustID, ParentNo, CaliberCode, Supplier, FixDate, FixAddr, Cycle, "
                  "WRKinds, WRRate, PRKinds, PRRate, PNumber, ReMove, IsBig, CurrState, ProductNo, Sources, "
                  "LevelCode, MeterName) VALUES (:m, :c, :p, 'DN15', 'S1', :d, '', '1', 'W1', 100, 'P1', 0, 4, 0, "
                  "0, '00', '', '', '', :m)"),
                {{u("m"), meter}, {u("c"), cust}, {u("p"), parent}, {u("d"), QDateTime(QDate(2020, 1, 1), QTime())}});
    }
    // A read row of the meter: the use as readings 0 -> record, water at 2.5.
    int addRow(const QString& meter, const QString& cust, Use use, const QString& company = u("01"),
               int period = thisPeriod()) {
        // The readings never go below zero: a use of 30 is stored as 0 to 30, a use of -10 as 10
        // to 0. CountTon starts as RecordTon plus AddTon with no derate, so the row is consistent
        // before any calculation. It starts read but not issued, charged or bank-held, which is
        // the state the apportionment accepts. RE_Desc 'old' lets a test see whether the text was
        // replaced.
        db.exec(u("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, MeterName, Multiple, MaxTon, AvgTon, "
                  "LastTon, ThisTon, RecordTon, AddTon, DerateTon, ForfeitTon, CountTon, REState, RE_Desc, "
                  "WRCode, WRRatio, WRPrice, Recorded, Audited, Charged, Banked, LastDate, ThisDate) VALUES (:ym, "
                  ":m, :c, :co, :m, 1, 99999, 0, :lt, :tt, :rt, :at, 0, 0, :ct, '00', 'old', 'a', 100, 2.5, 1, 0, 0, "
                  "0, :ld, :td)"),
                {{u("ym"), period},
                 {u("ld"), QDateTime(QDate(2026, 2, 15), QTime())},
                 {u("td"), QDateTime(QDate(2026, 3, 15), QTime(9, 30, 15, 250))},
                 {u("m"), meter},
                 {u("c"), cust},
                 {u("co"), company},
                 {u("lt"), use.record < 0 ? -use.record : 0},
                 {u("tt"), use.record < 0 ? 0 : use.record},
                 {u("rt"), use.record},
                 {u("at"), use.add},
                 {u("ct"), use.record + use.add}});
        // The highest RecNo is the row just inserted, as long as nobody else writes to the table
        // while a test sets up its data.
        return db.scalar(u("SELECT MAX(RecNo) FROM RE_DATA")).toInt();
    }

    // Holds record numbers and no copies of the rows, so each check reads the current state. The
    // order counts: the last row of a side takes the rounding remainder.
    struct Set {
        QString master;
        QList<int> masterRows, subRows;
    };
    // A master customer with its rows and sub meters with theirs (one meter
    // per row), the subs in the order given.
    Set addSet(const QString& master, const QList<Use>& masters, const QList<Use>& subs,
               const QString& company = u("01"), int period = thisPeriod()) {
        // The expected texts depend on these names: master MA has the meters MA-M1 and MA-M2, its
        // first sub customer is MA-S1 with the meter MA-S1-W, and that meter's parent is MA.
        Set s{master, {}, {}};
        addCustomer(db, master, company);
        for (qsizetype i = 0; i < masters.size(); ++i) {
            const QString meter = master + u("-M") + QString::number(i + 1);
            addMeter(meter, master, u("0"));
            s.masterRows << addRow(meter, master, masters[i], company, period);
        }
        for (qsizetype i = 0; i < subs.size(); ++i) {
            const QString cust = master + u("-S") + QString::number(i + 1);
            addCustomer(db, cust, company);
            addMeter(cust + u("-W"), cust, master);
            s.subRows << addRow(cust + u("-W"), cust, subs[i], company, period);
        }
        return s;
    }

    QString col(int recNo, const char* column) {
        // A column name cannot be bound as a parameter, so it is put into the statement; pass only
        // literals from the test code. A NULL comes back as an empty string.
        return db.scalar(u("SELECT %1 FROM RE_DATA WHERE RecNo = :r").arg(QLatin1String(column)), {{u("r"), recNo}})
            .toString();
    }
    QString derates(const QList<int>& rows) {
        QStringList out;
        for (int r : rows)
            out << shortest(col(r, "DerateTon"));
        // One share per row in row order, such as "-3.33/-3.33/-3.34"; no rows give an empty
        // string.
        return out.join(u'/');
    }
    // What a row bills: quantities, amounts, text and link to the master.
    QString snapshot(const QList<int>& rows) {
        QStringList out;
        for (int r : rows) {
            QStringList s;
            // Only the columns listed in this function are compared, so a change to Charged,
            // Banked or the readings would go unnoticed. Add a column here before relying on it in
            // a "nothing is written" check.
            for (const char* c : {"DerateTon", "CountTon", "WRTon", "WRTotail", "SumTotail", "RecordTon"})
                s << shortest(col(r, c));
            s << col(r, "RE_Desc") << col(r, "ParentNo").trimmed() << col(r, "Audited");
            // Only the date is kept; the seeded time of 09:30:15.250 does not take part in the
            // comparison.
            s << db.scalar(u("SELECT ThisDate FROM RE_DATA WHERE RecNo = :r"), {{u("r"), r}}).toDateTime().date().toString(Qt::ISODate);
            out << s.join(u'|');
        }
        return out.join(u'\n');
    }
    // Type "0" lets the master rows bear the result, "1" the sub rows; apportionment "0" means
    // equal shares, "1" shares by use. The procedure returns 1 when it rewrote the rows and 0 when
    // there was nothing to apportion. Without a connection of its own the call runs as li.
    QVariant calc(const QString& master, const char* calcType, const char* apportionType,
                  int period = thisPeriod(), ProviderConnection* c = nullptr) {
        return (c ? c : conn.get())
            ->callProcedure(u("CalcMasterMeter"),
                            {master, QString::number(period), QString::fromLatin1(calcType),
                             QString::fromLatin1(apportionType)})
            .returnValue;
    }

    TestDb db;
    // Declared after db, so it is destroyed first and the session ends before its database goes
    // away.
    std::unique_ptr<LocalConnection> conn;
};

// One row of the table. When rewritten is false, the test expects a return value of 0 and an
// unchanged snapshot and never looks at the derates or the text.
struct Case {
    const char* name;
    int scale;
    const char* calcType;
    const char* apportionType;
    QList<Use> masters, subs; // subs listed in ascending use
    bool rewritten;
    const char* masterDerates;
    const char* subDerates;
    const char* lastText; // RE_Desc of the last master row (type 0) or last sub row (type 1)
};

} // namespace

// Type 0 takes the smaller of the two sums, master use or sub use, off the master rows. Type 1
// spreads master use less sub use, but no less than 0, over the sub rows as negative DerateTon,
// which raises what they bill. With a master of 100 and subs of 30 and 50, type 0 derates the
// master by 80 and leaves 20; type 1 gives each sub -10 under equal shares, so they bill 40 and
// 60.
TEST_F(MasterMeters, ApportionmentCaseTable) {
    // Every row but the last is rounded to the scale, and the last takes what is left. For ME the
    // weight is 50 of a whole use of 110: 80 * 50 / 110 = 36.36, rounded to 36, leaving 44. For ML
    // a loss of 2 over four subs is 0.5 each, rounded up to 1; three rows take 3, so the last gets
    // 2 - 3 = -1, stored as a derate of 1.
    const QList<Case> cases = {
        {"master 100, subs 30 and 50, the master bears the difference", 0, "0", "1", {{100, 0}}, {{30, 0}, {50, 0}},
         true, "80", "0/0", "总表包含分表水量,从MA-M1中减去80吨水量;"},
        {"the same, the subs share the loss equally", 0, "1", "0", {{100, 0}}, {{30, 0}, {50, 0}}, true, "100",
         "-10/-10", "各分表平均分摊水损,其中MB-S2-W分摊水损10吨;"},
        {"two master rows share 80 equally at scale 0", 0, "0", "0", {{50, 0}, {50, 0}}, {{30, 0}, {50, 0}}, true,
         "40/40", "0/0", "总表包含分表水量,从MC-M2中减去40吨水量;"},
        {"master 120, loss 40 by use at scale 0", 0, "1", "1", {{120, 0}}, {{30, 0}, {50, 0}}, true, "120",
         "-15/-25", "各分表按用水比例分摊分摊水损,其中MD-S2-W分摊水损25吨;"},
        {"by RecordTon over the master's whole use, the last the remainder", 0, "0", "1", {{50, 50}, {10, 0}},
         {{30, 0}, {50, 0}}, true, "36/44", "0/0", "总表包含分表水量,从ME-M2中减去44吨水量;"},
        {"negative difference, the master bears it: each row its own use", 0, "0", "1", {{40, 5}, {25, 0}},
         {{30, 0}, {50, 0}}, true, "45/25", "0/0", "总表包含分表水量,从MF-M2中减去25吨水量;"},
        {"negative difference, the subs share: 0 each", 0, "1", "1", {{70, 0}}, {{30, 0}, {50, 0}}, true, "70",
         "0/0", "各分表按用水比例分摊分摊水损,其中MG-S2-W分摊水损0吨;"},
        {"sub sum 0, proportional loss falls back to equal shares", 2, "1", "1", {{10, 0}}, {{0, 0}, {0, 0}}, true,
         "10", "-5/-5", "各分表按用水比例分摊分摊水损,其中MH-S2-W分摊水损5吨;"},
        {"master sum 0, proportional falls back to equal shares", 0, "0", "1", {{0, 0}, {0, 0}}, {{-10, 0}}, true,
         "-5/-5", "0", "总表包含分表水量,从MI-M2中减去-5吨水量;"},
        {"fractional tons at scale 2", 2, "1", "0", {{100, 0}}, {{20, 0}, {30, 0}, {40, 0}}, true, "100",
         "-3.33/-3.33/-3.34", "各分表平均分摊水损,其中MJ-S3-W分摊水损3.34吨;"},
        {"fractional tons at scale 4 by use", 4, "0", "1", {{7, 0}, {5, 0}}, {{3, 0}, {7, 0}}, true,
         "5.8333/4.1667", "0/0", "总表包含分表水量,从MK-M2中减去4.1667吨水量;"},
        {"a rounding remainder below zero", 0, "1", "0", {{102, 0}}, {{25, 0}, {25, 0}, {25, 0}, {25, 0}}, true,
         "102", "-1/-1/-1/1", "各分表平均分摊水损,其中ML-S4-W分摊水损-1吨;"},
        {"no master rows", 0, "0", "1", {}, {{30, 0}}, false, "", "0", ""},
        {"no sub rows", 0, "1", "1", {{100, 0}}, {}, false, "0", "", ""},
        {"an unknown calculation type", 0, "2", "1", {{100, 0}}, {{30, 0}}, false, "0", "0", ""},
    };
    // Gives each case a master of its own, MA, MB and so on, so rows of earlier cases stay in the
    // database without mixing in. The letters also appear in the expected texts: a case inserted
    // in the middle shifts the names of all that follow.
    char letter = 'A';
    // A side that adds up to 0 cannot be divided by use, so the calculation falls back to equal
    // shares. For MH the loss is 10 and both subs used 0, so each takes 5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db.exec(u("UPDATE SY_Params SET wQtyScale = :s WHERE RecNo = 1"), {{u("s"), c.scale}});
        const Set s = addSet(u("M") + QChar(letter++), c.masters, c.subs);
        const QString before = snapshot(s.masterRows + s.subRows);
        // refusal() gives an empty string when the call goes through; a refused case ends the test
        // here, because the checks below would only read unchanged rows.
        ASSERT_EQ(refusal([&] { EXPECT_EQ(calc(s.master, c.calcType, c.apportionType).toInt(), c.rewritten ? 1 : 0); }),
                  QString());
        EXPECT_MONEY_INVARIANTS(db);
        if (!c.rewritten) {
            EXPECT_EQ(snapshot(s.masterRows + s.subRows), before) << "nothing is written";
            continue;
        }
        EXPECT_EQ(derates(s.masterRows), u(c.masterDerates));
        EXPECT_EQ(derates(s.subRows), u(c.subDerates));
        // The text is written on the side that takes the shares, so the calculation type decides
        // which row to look at.
        const int last = QByteArray(c.calcType) == "0" ? s.masterRows.last() : s.subRows.last();
        EXPECT_EQ(col(last, "RE_Desc"), u(c.lastText));
        // The shares sum exactly to what is apportioned; each row bills
        // its use less its share, and its water amount follows.
        Exact shares, subs, masters;
        for (int r : s.subRows) {
            shares += *Exact::parse(col(r, "DerateTon"));
            subs += *Exact::parse(col(r, "RecordTon")) + *Exact::parse(col(r, "AddTon"));
            // addRow leaves ParentNo unset, so the link comes from the calculation, which writes
            // it for both types.
            EXPECT_EQ(col(r, "ParentNo").trimmed(), s.master);
        }
        for (int r : s.masterRows)
            masters += *Exact::parse(col(r, "RecordTon")) + *Exact::parse(col(r, "AddTon"));
        if (QByteArray(c.calcType) == "0") {
            Exact given;
            for (int r : s.masterRows)
                given += *Exact::parse(col(r, "DerateTon"));
            // The smaller sum is the limit: MA has 100 against 80 and gives 80, MF has 70 against
            // 80 and gives 70, so no more is taken off than the master used.
            EXPECT_EQ(given.toString(), (masters > subs ? subs : masters).toString());
        } else {
            // Sub shares are stored negative, hence the change of sign: for MB, -(-10 - 10) = 20 =
            // 100 - 80. For MG the subs used more than the master, and the expected loss is 0.
            EXPECT_EQ((Exact() - shares).toString(), (masters > subs ? masters - subs : Exact()).toString());
        }
        for (int r : s.masterRows + s.subRows) {
            // Subtracting a negative derate adds to the bill: MB-S1 has 30 + 0 - (-10) = 40.
            const Exact count = *Exact::parse(col(r, "RecordTon")) + *Exact::parse(col(r, "AddTon")) -
                                *Exact::parse(col(r, "DerateTon"));
            // CountTon is compared at three decimals: MK-M1 has 7 - 5.8333 = 1.1667, which becomes
            // 1.167.
            EXPECT_EQ(shortest(col(r, "CountTon")), money::round(count, 3).toString()) << r;
            // Starts from the stored WRTon, so it checks the price and the rounding of the amount
            // but not how WRTon follows from CountTon.
            EXPECT_EQ(shortest(col(r, "WRTotail")),
                      money::round(*Exact::parse(col(r, "WRTon")) * Exact::fromText(u"2.5"), 2).toString())
                << r;
            EXPECT_EQ(col(r, "Audited").toInt(), 0);
        }
    }
}

TEST_F(MasterMeters, AmountsOfTheResavedRowsFollowTheTariff) {
    const Set s = addSet(u("MT"), {{100, 0}}, {{30, 0}, {50, 0}});
    ASSERT_EQ(calc(s.master, "0", "1").toInt(), 1);
    // Read the first line as derate 80, count 100 - 80 = 20, water 20 tons at 2.5 = 50, total 50,
    // RecordTon still 100. The sub rows keep their text 'old' because the master bears the result,
    // yet they get the link to MT.
    EXPECT_EQ(snapshot(s.masterRows + s.subRows).toStdString(),
              u("80|20|20|50|50|100|总表包含分表水量,从MT-M1中减去80吨水量;||0|2026-03-15\n"
                "0|30|30|75|75|30|old|MT|0|2026-03-15\n"
                "0|50|50|125|125|50|old|MT|0|2026-03-15")
                  .toStdString());
    // A re-run gives the same rows.
    const QString once = snapshot(s.masterRows + s.subRows);
    // Holds because the shares are worked out from RecordTon and AddTon. Starting from the reduced
    // CountTon, the second run would see a master use of 20 instead of 100 and apportion 20
    // instead of 80.
    ASSERT_EQ(calc(s.master, "0", "1").toInt(), 1);
    EXPECT_EQ(snapshot(s.masterRows + s.subRows), once);
}

TEST_F(MasterMeters, RefusalsWriteNothing) {
    // Three sets: one that would succeed, used for most cases, one in the closed period and one of
    // company 02. Each refusal then depends only on what its case changes or on who calls.
    const Set s = addSet(u("MR"), {{100, 0}, {20, 0}}, {{30, 0}, {50, 0}});
    const Set closed = addSet(u("MZ"), {{100, 0}}, {{30, 0}}, u("01"), 202001);
    const Set foreign = addSet(u("MX"), {{100, 0}}, {{30, 0}}, u("02"));
    const QList<int> all = s.masterRows + s.subRows;
    const QString subText = u("proc:分表未抄完或者已经签发，请先抄完所有水表，并退回已经签发的记录，再计算总分水量！");
    const QString masterText = u("proc:总表未抄完或者已经签发，请先抄完所有水表，并退回已经签发的记录，再计算总分水量！");
    struct Refusal {
        const char* name;
        QString set;    // statement that prepares the case
        QString undo;   // and puts it back
        QString master;
        const char* calcType;
        QString expected;
        // Null means li's session.
        ProviderConnection* by = nullptr;
    };
    const QString sub2 = QString::number(s.subRows.last());
    const QString master2 = QString::number(s.masterRows.last());
    auto zhao = session(u("zhao"));
    auto nobody = session(u("nobody"));
    // An issued row stops the run on either side, also on the side that does not take the shares.
    // An unread row is refused here on the side that takes them: the subs for type 1, the master
    // for type 0.
    const QList<Refusal> cases = {
        {"a sub row issued meanwhile", u("UPDATE RE_DATA SET Audited = 1 WHERE RecNo = ") + sub2,
         u("UPDATE RE_DATA SET Audited = 0 WHERE RecNo = ") + sub2, s.master, "1", subText},
        {"a sub row unread", u("UPDATE RE_DATA SET Recorded = 0 WHERE RecNo = ") + sub2,
         u("UPDATE RE_DATA SET Recorded = 1 WHERE RecNo = ") + sub2, s.master, "1", subText},
        {"a sub row issued, the master bearing", u("UPDATE RE_DATA SET Audited = 1 WHERE RecNo = ") + sub2,
         u("UPDATE RE_DATA SET Audited = 0 WHERE RecNo = ") + sub2, s.master, "0", subText},
        {"a master row unread, the master bearing", u("UPDATE RE_DATA SET Recorded = 0 WHERE RecNo = ") + master2,
         u("UPDATE RE_DATA SET Recorded = 1 WHERE RecNo = ") + master2, s.master, "0", masterText},
        {"a master row issued, the subs sharing", u("UPDATE RE_DATA SET Audited = 1 WHERE RecNo = ") + master2,
         u("UPDATE RE_DATA SET Audited = 0 WHERE RecNo = ") + master2, s.master, "1", masterText},
        {"a charged row", u("UPDATE RE_DATA SET Charged = 1 WHERE RecNo = ") + sub2,
         u("UPDATE RE_DATA SET Charged = 0 WHERE RecNo = ") + sub2, s.master, "1",
         u("proc:水表[MR-S2-W]的抄表数据已经收费")},
        {"a bank-held row", u("UPDATE RE_DATA SET Banked = 1 WHERE RecNo = ") + master2,
         u("UPDATE RE_DATA SET Banked = 0 WHERE RecNo = ") + master2, s.master, "1",
         u("proc:水表[MR-M2]的抄表数据正在银行代扣中")},
        // A state removed since the row was read: the last re-save fails
        // after the master rows were written, and the whole set rolls back.
        {"a re-save refused half-way", u("UPDATE RE_DATA SET REState = '77' WHERE RecNo = ") + sub2,
         u("UPDATE RE_DATA SET REState = '00' WHERE RecNo = ") + sub2, s.master, "1", u("proc:抄表状态[77]不存在")},
        {"another company's master", QString(), QString(), foreign.master, "1", u("auth:"), nullptr},
        {"a company's master for another company's operator", QString(), QString(), s.master, "1", u("auth:"),
         zhao.get()},
        {"without the right", QString(), QString(), s.master, "1", u("auth:"), nobody.get()},
        {"a closed period", QString(), QString(), closed.master, "1", u("proc: 所属年月已经月结"), nullptr},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.set.isEmpty())
            db.exec(c.set);
        // Taken after the preparing statement, so the case's own change is part of both snapshots
        // and only writes by the calculation can make them differ.
        const QString before = snapshot(all + closed.masterRows + closed.subRows + foreign.masterRows);
        const int period = c.master == closed.master ? 202001 : thisPeriod();
        // The second call stands in the failure message, which gtest evaluates only when the check
        // fails; a passing case runs the calculation once.
        EXPECT_TRUE(refusal([&] { calc(c.master, c.calcType, "1", period, c.by); }).startsWith(c.expected))
            << refusal([&] { calc(c.master, c.calcType, "1", period, c.by); }).toStdString();
        EXPECT_EQ(snapshot(all + closed.masterRows + closed.subRows + foreign.masterRows), before);
        // Puts the row back, so the next case and the successful run at the end start from a
        // complete set.
        if (!c.undo.isEmpty())
            db.exec(c.undo);
        EXPECT_MONEY_INVARIANTS(db);
    }
    // Once the rows are ready the same master is apportioned.
    EXPECT_EQ(calc(s.master, "1", "1").toInt(), 1);
    // The side the calculation does not read may wait for its readings: an
    // unread sub row is rewritten (its share 0) and stays unread.
    db.exec(u("UPDATE RE_DATA SET Recorded = 0 WHERE RecNo = ") + sub2);
    EXPECT_EQ(calc(s.master, "0", "1").toInt(), 1);
    // The type 1 run before this spread 120 - 80 = 40 by use as -15 and -25, so 0/0 shows that
    // those shares were replaced and not left standing.
    EXPECT_EQ(derates(s.subRows), u("0/0"));
    EXPECT_EQ(col(s.subRows.last(), "Recorded").toInt(), 0);
    EXPECT_EQ(col(s.subRows.first(), "Recorded").toInt(), 1);
}

TEST_F(MasterMeters, DeletingAMasterFreesItsSubMeters) {
    const Set s = addSet(u("MD"), {{10, 0}}, {{3, 0}});
    // addSet creates customers, meters and rows but no CM_MasterMeter entry. The calculation tests
    // do without one because they pass both types in the call; the deletion needs it.
    db.exec(u("INSERT INTO CM_MasterMeter (CustID, FullName, CompanyCode, CalcType, ApportionType) "
              "VALUES ('MD', 'x', '01', 0, 1)"));
    // A second session with other rights: li holds only 3015 and must be refused first, while the
    // entry still exists.
    auto admin = std::make_unique<LocalConnection>(db.location());
    ASSERT_EQ(TestDb::loginAdmin(*admin), u("0"));
    EXPECT_TRUE(refusal([&] { conn->callProcedure(u("CM_DelMaterMeter"), {u("MD")}); }).startsWith(u("auth:")))
        << "needs 3005003";
    EXPECT_EQ(refusal([&] { admin->callProcedure(u("CM_DelMaterMeter"), {u("MD")}); }), QString());
    EXPECT_EQ(db.scalar(u("SELECT COUNT(*) FROM CM_MasterMeter")).toInt(), 0);
    // "0" is the value addMeter gives a meter without a master, so the sub meter is independent
    // again and not left pointing at a deleted entry.
    EXPECT_EQ(db.scalar(u("SELECT ParentNo FROM CM_Meters WHERE MeterNo = 'MD-S1-W'")).toString().trimmed(), u("0"));
    // Deleting a second time is an error, not a silent success.
    EXPECT_TRUE(refusal([&] { admin->callProcedure(u("CM_DelMaterMeter"), {u("MD")}); })
                    .startsWith(u("proc:总表用户[MD]不存在")));
}

// Two sessions on PostgreSQL: another operator issues a sub row and holds
// it, uncommitted, while the apportionment runs. The apportionment waits for
// the row, finds it issued once the other commits, and writes nothing.
TEST_F(MasterMeters, ARowIssuedByAnotherSessionMeanwhileStopsTheWholeRun) {
    if (!db.isPostgres())
        GTEST_SKIP() << "a writer waiting for another's row lock needs PostgreSQL";
    const Set s = addSet(u("MW"), {{100, 0}}, {{30, 0}, {50, 0}});
    const QString before = snapshot(s.masterRows + s.subRows);
    conn.reset(); // li's session ends: li works from a thread of its own
    // A copied QSqlDatabase shares the connection of the original, so this transaction is open on
    // db itself and statements sent through db would run inside it.
    QSqlDatabase other = db.db();
    ASSERT_TRUE(other.transaction());
    // The update keeps the row locked until the commit below. The last sub row is chosen, so the
    // other rows of the set stay free.
    QSqlQuery(other).exec(u("UPDATE RE_DATA SET Audited = 1 WHERE RecNo = %1").arg(s.subRows.last()));
    QString result;
    // The connection is created inside the thread because Qt allows a database connection to be
    // used only from the thread that made it. Location and master are copied in; result is shared
    // by reference and read only after the join, so it needs no lock.
    std::thread runner([&result, location = db.location(), master = s.master] {
        try {
            LocalConnection c(location);
            if (TestDb::login(c, u("li"), kPassword) != u("0")) {
                // Ends up in the comparison of result below, which then shows that the login
                // failed and not the calculation.
                result = u("!login");
                return;
            }
            c.callProcedure(u("CalcMasterMeter"), {master, QString::number(thisPeriod()), u("1"), u("1")});
            result = u("done");
        } catch (const ServerError& e) {
            // Builds the same "code:message" form as the refusal texts used elsewhere in these
            // tests.
            result = e.code() + u':' + e.message();
        }
    });
    // Waits until the apportionment waits for the held row.
    bool waited = false;
    // Polls up to 3000 times with pauses of 10 ms, so it gives up after roughly 30 seconds instead
    // of hanging when the calculation never waits.
    for (int i = 0; i < 3000 && !waited; ++i) {
        QSqlQuery q(other);
        // PostgreSQL keeps its activity view unchanged within a transaction once it has been read.
        // This connection is inside one, so without the reset each round would see the first
        // answer again.
        q.exec(u("SELECT pg_stat_clear_snapshot()"));
        // Limited to the current database, so lock waits in other databases on the same server do
        // not count.
        q.exec(u("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                 "wait_event_type = 'Lock'"));
        waited = q.next() && q.value(0).toInt() >= 1;
        if (!waited)
            QThread::msleep(10);
    }
    ASSERT_TRUE(other.commit());
    runner.join();
    // Checked only after the commit and the join: even when the wait was never seen, the lock is
    // released and the thread has finished before the test reports it.
    EXPECT_TRUE(waited) << "the apportionment waited for the held row";
    EXPECT_EQ(result, u("proc:分表未抄完或者已经签发，请先抄完所有水表，并退回已经签发的记录，再计算总分水量！"));
    // The snapshot contains Audited and was taken while it was 0, so the other operator's change
    // has to be undone before the two can be compared.
    db.exec(u("UPDATE RE_DATA SET Audited = 0 WHERE RecNo = :r"), {{u("r"), s.subRows.last()}});
    EXPECT_EQ(snapshot(s.masterRows + s.subRows), before);
}
