// The counter on the server, both backends: the lookup through GetCustDatas
// (customer, month rows with the sanitation rows folded in, sanitation
// rows), the posting with the counter's full argument list (VAT shares,
// folded sanitation, request id), single VAT shares and the company's VAT
// invoice range. On PostgreSQL two sessions race. Every case ends with the
// money invariants.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "platform/appserver/procedures/Counter.h"
#include "platform/appserver/procedures/Posting.h"
#include "platform/money/Exact.h"
#include "platform/money/Money.h"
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

// Shared by the three users, so sessions opened through session() and the racers log in with the
// same password whose hash SetUp stores.
const QString kPw = QStringLiteral("counter-pw");
// Takes the bytes as UTF-8, which the Chinese refusal texts and captions in the expectations
// depend on.
QString u(const char* s) { return QString::fromUtf8(s); }

// Each case gets a fresh database with two companies, three users and four customers, plus li's
// open session in conn. Cases act through a server connection and check the result with plain SQL
// on db, so what the server answers and what it stored are compared separately. TearDown checks
// the money invariants after refused postings as well as accepted ones.
class Counter : public ::testing::Test {
protected:
    void SetUp() override {
        const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        for (const char* company : {"01", "02"})
            addCompany(db, QString::fromLatin1(company), first);
        db.exec(u("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                  "VALUES ('sf', 'cashiers', '1', '收费', '')"));
        // The rights go to the group 'sf' and not to the users. li and wang get them by joining it
        // below, while zhang can log in but belongs to no group, which the "auth:" expectations
        // rely on.
        for (int code : {5010, server::rights::kCounterPost, server::rights::kCompanyVatRange})
            db.exec(u("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('sf', :f)"), {{u("f"), code}});
        // li and wang collect for company 01; zhang has no rights.
        for (const char* user : {"li", "wang", "zhang"}) {
            db.exec(u("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, suStates, "
                      "suChangePSWSelf, suCompanyLists) VALUES (:c, :c, :p, '', '01', 0, 1, '')"),
                    {{u("c"), u(user)}, {u("p"), server::hashPassword(kPw, true)}});
            if (QByteArray(user) != "zhang")
                db.exec(u("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                          "VALUES (:c, 'sf', :c, 'cashiers')"),
                        {{u("c"), u(user)}});
        }
        // Customer, company and advance held. C2 with 100 and C3 with 5 lie on either side of the
        // threshold of 10 used in PostingCases, and C9 is the customer of the company li does not
        // work in.
        for (const auto& [cust, company, adv] : {std::tuple{"C1", "01", "0"}, std::tuple{"C2", "01", "100"},
                                                 std::tuple{"C3", "01", "5"}, std::tuple{"C9", "02", "0"}}) {
            addCustomer(db, u(cust), u(company), adv);
            // Each customer gets one meter named after it, C1-M for C1. Cycle '1' matches the
            // RE_Cycle row inserted below, whose name the lookup case expects in the customer
            // packet.
            db.exec(u("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Cycle, "
                      "WRKinds, WRRate, PRKinds, PRRate, PNumber, ReMove, IsBig, CurrState, ProductNo, Sources, "
                      "LevelCode, MeterName) VALUES (:m, :c, 'DN15', 'S1', :d, '', '1', 'W1', 100, 'P1', 0, 4, 0, 0, "
                      "'00', '', '', '', '')"),
                    {{u("m"), u(cust) + u("-M")}, {u("c"), u(cust)}, {u("d"), QDate(2020, 1, 1).startOfDay()}});
        }
        db.exec(u("INSERT INTO RE_Cycle (CycleCode, CycleName) VALUES ('1', '单月')"));
        // Switches sanitation collection on. The lookup case sets it back to 0 to show that the
        // folding then stops.
        db.exec(u("UPDATE SY_Params SET WSToll = 1"));
        conn = session(u("li"));
    }
    void TearDown() override { EXPECT_MONEY_INVARIANTS(db); }

    std::unique_ptr<LocalConnection> session(const QString& user) {
        return loggedInSession(db, user, kPw);
    }

    // The counter's posting with its whole argument list.
    struct Remit {
        // Amounts are decimal text. rows and wsRows are record numbers joined by ';', and vat is
        // "record:amount", such as "12:50". The order of the fields matters because the cases fill
        // them by position and leave trailing ones null.
        QString cust, rows, paid, wsRows, request, vat, cash;
    };
    // Static and given its connection, so that the racers can post through their own sessions. It
    // returns the first cell of the answer, which the cases use as the ChargeID; an answer without
    // rows gives an empty string. A refusal is thrown through to the caller, where refusal() turns
    // it into text.
    static QString remit(ProviderConnection& c, const Remit& r) {
        // The procedure reads its arguments by position, so the fixed values in between must stay
        // in place. An empty cash goes out as a null variant and not as an empty string.
        const QVariantList args{u("x"),  u("x"), r.cust, r.rows, r.paid, 0, r.cash.isEmpty() ? QVariant() : r.cash,
                                u("001"), u("counter"), r.wsRows, r.request, QVariant(), r.vat};
        return c.callProcedure(u("TM_RemitDATA"), args).data.rows.value(0).value(0).toString();
    }
    // Compares amounts as text, so an expected "9.16" is not blurred by a floating-point
    // comparison. The key is bound to :k, which the SQL passed in must contain.
    QString value(const QString& sql, const QString& key) { return exactTextOrNull(db.scalar(sql, {{u("k"), key}})); }
    // A column name cannot be bound as a parameter, so it is spliced into the SQL; the callers
    // pass literals.
    QString charge(const QString& id, const char* column) {
        return value(u("SELECT %1 FROM TM_Details WHERE ChargeID = :k").arg(u(column)), id);
    }
    // What a refused posting or setting must leave as it was.
    QString snapshot() {
        // Counts and sums joined into one text, so that a single comparison shows whether
        // something was written. SUM(VATTotail) is there to catch a VAT share stored ahead of a
        // refusal, which would not change a row count. TM_VATNO is merely counted, so the VAT
        // range case adds the range itself.
        QStringList s;
        for (const char* sql : {"SELECT COUNT(*) FROM TM_Details", "SELECT COUNT(*) FROM TM_ChargeRows",
                                "SELECT COUNT(*) FROM TM_MoneyLog", "SELECT COUNT(*) FROM RE_DATA WHERE Charged = 1",
                                "SELECT COUNT(*) FROM CH_WSTotail WHERE Charged = 1",
                                "SELECT SUM(VATTotail) FROM RE_DATA", "SELECT SUM(Advance) FROM CM_Files",
                                "SELECT COUNT(*) FROM TM_VATNO"})
            s << exactTextOrNull(db.scalar(u(sql)));
        return s.join(u'|');
    }
    // A statement takes its parameters by name, whereas procedure() below passes a positional
    // list; GetCustDatas accepts both forms in one call.
    QVariantMap statement(const char* name, const QString& cust) {
        return {{u("statement"), u(name)}, {u("params"), QVariantMap{{u("cust"), cust}}}};
    }
    QVariantMap procedure(const char* name, const QString& cust) {
        return {{u("procedure"), u(name)}, {u("args"), QVariantList{cust}}};
    }
    // The lookup as the counter makes it.
    int lookup(const QString& cust, QVariantList* out) {
        // The packets in out follow the order of the three requests: customer, month rows,
        // sanitation rows. The return value is a status: 3 with open rows, 1 for a customer
        // without any, 0 when there is no customer to show.
        return conn->callMethod(u("GetCustDatas"),
                                {statement("CM_Files.counterLookup", cust), procedure("TM_QueryDATA", cust),
                                 procedure("TM_WsQueryDATA", cust)},
                                out)
            .toInt();
    }
    // Ignores case because PostgreSQL folds unquoted column names to lower case. An unknown column
    // or a row past the end gives an invalid QVariant, which converts to 0 or an empty string.
    static QVariant field(const DataPacket& p, int row, const char* name) {
        for (qsizetype i = 0; i < p.fields.size(); ++i)
            if (p.fields[i].name.compare(u(name), Qt::CaseInsensitive) == 0)
                return p.rows.value(row).value(i);
        return QVariant();
    }

    // Declared before conn, so it is destroyed after it and the session never outlives its
    // database.
    TestDb db;
    std::unique_ptr<LocalConnection> conn;
};

// Month rows of C1's meter: Jan and Mar; sanitation rows Jan, Feb (no month
// row: carried into Mar), Mar and Apr (after the last match: not collected).
struct FoldSeed {
    // Record numbers of the seeded rows, for building argument lists and looking the rows up
    // again.
    int jan, mar, wsJan, wsFeb, wsMar, wsApr;
};
FoldSeed seedFold(const TestDb& db) {
    FoldSeed s{};
    s.jan = addWaterRow(db, u("C1"), u("01"), "30", 202401);
    s.mar = addWaterRow(db, u("C1"), u("01"), "20", 202403);
    s.wsJan = addSanitationRow(db, u("C1"), u("01"), "4.16", "5", 202401);
    s.wsFeb = addSanitationRow(db, u("C1"), u("01"), "1", "2", 202402);
    s.wsMar = addSanitationRow(db, u("C1"), u("01"), "0.5", "0", 202403);
    s.wsApr = addSanitationRow(db, u("C1"), u("01"), "7", "0", 202404);
    return s;
}

} // namespace

TEST_F(Counter, LookupAnswersTheRowsWithTheSanitationFolded) {
    const FoldSeed s = seedFold(db);
    db.exec(u("UPDATE RE_DATA SET WSTotail = 99")); // a reading's own figure is not what the counter collects
    // An unpaid row held by the bank: Banked is set and its HoldRef matches a BK_History entry
    // with Succeed '0'. It would be a third month row if the hold were ignored.
    const int held = addWaterRow(db, u("C1"), u("01"), "8", 202405);
    db.exec(u("INSERT INTO BK_History (CustID, CompCode, Succeed, HoldRef) VALUES ('C1', '01', '0', 'B1')"));
    db.exec(u("UPDATE RE_DATA SET Banked = 1, HoldRef = 'B1' WHERE RecNo = :r"), {{u("r"), held}});
    QVariantList out;
    ASSERT_EQ(lookup(u("C1"), &out), 3);
    const DataPacket cust = out[0].value<DataPacket>();
    ASSERT_EQ(cust.rows.size(), 1);
    // Columns 6 and 8 are checked by position, so reordering the columns of the counterLookup
    // statement breaks this case even if the names stay.
    EXPECT_EQ(cust.fields.value(6).name.toLower(), u("companycode"));
    EXPECT_EQ(cust.rows[0].value(6).toString().trimmed(), u("01"));
    EXPECT_EQ(cust.rows[0].value(8).toString(), u("单月"));
    const DataPacket months = out[1].value<DataPacket>();
    ASSERT_EQ(months.rows.size(), 2); // the held row is not offered
    EXPECT_EQ(field(months, 0, "RecNo").toInt(), s.jan);
    EXPECT_EQ(exactTextOrNull(field(months, 0, "WSTotail")), u("9.16"));
    EXPECT_EQ(field(months, 0, "WSRecNos").toString(), QString::number(s.wsJan));
    EXPECT_EQ(field(months, 0, "WSDesc").toString(), u("2024.01"));
    // Feb's 1 + 2 and Mar's 0.5 give 3.5. The record numbers and the months are joined with ';' in
    // the same order, oldest first.
    EXPECT_EQ(exactTextOrNull(field(months, 1, "WSTotail")), u("3.5"));
    EXPECT_EQ(field(months, 1, "WSRecNos").toString(), u("%1;%2").arg(s.wsFeb).arg(s.wsMar));
    EXPECT_EQ(field(months, 1, "WSDesc").toString(), u("2024.02;2024.03"));
    // The sanitation packet lists the rows unfolded, so Apr appears here although no month row
    // took it in.
    EXPECT_EQ(out[2].value<DataPacket>().rows.size(), 4);
    // The sanitation price per ton keeps its five places on the way.
    db.exec(u("UPDATE CH_WSTotail SET WSTon1 = 12.5, WSPrice1 = 0.33333 WHERE RecNo = :r"), {{u("r"), s.wsJan}});
    // The type name is printed on failure because a value that came through as a double can lose
    // its exact digits.
    const DataPacket ws = conn->callProcedure(u("TM_WsQueryDATA"), {u("C1")}).data;
    EXPECT_EQ(exactTextOrNull(field(ws, 0, "WSPrice1")), u("0.33333")) << field(ws, 0, "WSPrice1").typeName();

    // Without sanitation collection nothing is folded.
    db.exec(u("UPDATE SY_Params SET WSToll = 0"));
    // The answer is 0 although the readings themselves still carry the 99 written above, so the
    // column is not passed through when folding is off.
    const DataPacket plain = conn->callProcedure(u("TM_QueryDATA"), {u("C1")}).data;
    EXPECT_EQ(exactTextOrNull(field(plain, 0, "WSTotail")), u("0"));
    EXPECT_EQ(field(plain, 1, "WSRecNos").toString(), QString());

    // 1: a customer without unpaid rows; 0: unknown, or of a company the
    // session does not work in.
    EXPECT_EQ(lookup(u("C2"), &out), 1);
    EXPECT_EQ(lookup(u("NOBODY"), &out), 0);
    // C9 gets an open row first, so the 0 below comes from the company and cannot be mistaken for
    // a customer without debts, which would give 1.
    addWaterRow(db, u("C9"), u("02"), "10");
    EXPECT_EQ(lookup(u("C9"), &out), 0);
    // The same customer asked for through the procedure directly is refused, where the combined
    // lookup quietly answers 0.
    EXPECT_TRUE(refusal([&] { conn->callProcedure(u("TM_QueryDATA"), {u("C9")}); }).startsWith(u("auth:")));

    // Reading the rows needs the counter's (or the enquiry's) right.
    auto zhang = session(u("zhang"));
    EXPECT_TRUE(refusal([&] { zhang->callProcedure(u("TM_QueryDATA"), {u("C1")}); }).startsWith(u("auth:")));
    EXPECT_TRUE(refusal([&] { zhang->callProcedure(u("TM_WsQueryDATA"), {u("C1")}); }).startsWith(u("auth:")));

    // Other charges owed.
    EXPECT_FALSE(conn->callFunction(u("CH_GetHaveOther"), {u("C1")}).toBool());
    // Counts as owed while audited and not charged. Clearing Audited below is enough to turn the
    // answer back to false.
    db.exec(u("INSERT INTO CH_Other (MeterNo, CustID, CompCode, Totail, Audited, Charged) "
              "VALUES ('C1-M', 'C1', '01', 15, 1, 0)"));
    EXPECT_TRUE(conn->callFunction(u("CH_GetHaveOther"), {u("C1")}).toBool());
    db.exec(u("UPDATE CH_Other SET Audited = 0"));
    EXPECT_FALSE(conn->callFunction(u("CH_GetHaveOther"), {u("C1")}).toBool());

    // Whether a customer takes VAT invoices: never for another company's.
    // (The look-up answers batch charging and the charge history.)
    db.exec(u("INSERT INTO SY_UserFunc (sufUserCode, sufFunCode) VALUES ('li', 5012)"));
    EXPECT_FALSE(conn->callFunction(u("CM_GetCustIsVAT"), {u("C1")}).toBool());
    // C9 is marked as well, so its false answer below is due to the company and not to a missing
    // flag.
    db.exec(u("UPDATE CM_Files SET IsVAT = 1 WHERE CustID IN ('C1', 'C9')"));
    EXPECT_TRUE(conn->callFunction(u("CM_GetCustIsVAT"), {u("C1")}).toBool());
    EXPECT_FALSE(conn->callFunction(u("CM_GetCustIsVAT"), {u("C9")}).toBool());
    EXPECT_FALSE(conn->callFunction(u("CM_GetCustIsVAT"), {u("NOBODY")}).toBool());
}

TEST_F(Counter, PostingCases) {
    const FoldSeed s = seedFold(db);
    // Makes the water part equal to the whole amount, which sets the ceiling for VAT shares: 30
    // for Jan and 20 for Mar.
    db.exec(u("UPDATE RE_DATA SET WRTotail = SumTotail"));
    const int c2a = addWaterRow(db, u("C2"), u("01"), "30");
    const int c3a = addWaterRow(db, u("C3"), u("01"), "30");
    // Folded sanitation: Jan with its own row; the due includes it.
    const QString a = remit(*conn, {u("C1"), QString::number(s.jan), u("39.16"), QString::number(s.wsJan),
                                    QString(), u("%1:50").arg(s.jan)});
    EXPECT_EQ(charge(a, "DealTotail"), u("39.16"));
    // The VAT share travels with the posting, clamped to the water amount.
    EXPECT_EQ(value(u("SELECT VATTotail FROM RE_DATA WHERE RecNo = :k"), QString::number(s.jan)), u("30"));
    EXPECT_EQ(value(u("SELECT VATAmount FROM TM_ChargeRows WHERE ChargeID = :k AND RowKind = 'W'"), a), u("30"));
    // A sanitation row after the last match is not collected with Mar.
    const QString before = snapshot();
    // The 30.50 paid is what the list would cost with Apr included: 20 + 3 + 0.5 + 7. The money
    // fits, so the refusal can come from the fold alone.
    EXPECT_EQ(refusal([&] {
                  remit(*conn, {u("C1"), QString::number(s.mar), u("30.50"),
                                u("%1;%2;%3").arg(s.wsFeb).arg(s.wsMar).arg(s.wsApr), QString(), u("%1:-3").arg(s.mar)});
              }),
              u("proc:") + QString::fromUtf16(server::kFoldMismatchMessage));
    EXPECT_EQ(snapshot(), before);
    // Feb carried into Mar; overpaid to advance; a negative VAT share is 0.
    const QString b = remit(*conn, {u("C1"), QString::number(s.mar), u("30"), u("%1;%2").arg(s.wsMar).arg(s.wsFeb),
                                    QString(), u("%1:-3").arg(s.mar)});
    EXPECT_EQ(charge(b, "DealTotail") + u'/' + charge(b, "ThisAdv") + u'/' + charge(b, "BalanceTotail"),
              u("23.5/6.5/6.5"));
    EXPECT_EQ(value(u("SELECT VATTotail FROM RE_DATA WHERE RecNo = :k"), QString::number(s.mar)), u("0"));
    EXPECT_EQ(value(u("SELECT Charged FROM CH_WSTotail WHERE RecNo = :k"), QString::number(s.wsApr)), u("0"));

    // The advance used: C2 holds 100, at or above the threshold of 10, so the
    // window proposes 0; C3 holds 5, below it, so the window asks for the due.
    db.exec(u("UPDATE SY_Params SET TM_MinusAdv = 10"));
    const Decimal ten = Decimal::fromString(u("10"));
    const Decimal p2 = money::proposePaid(Decimal::fromString(u("30")), Decimal::fromString(u("100")), 2, ten);
    // Nothing is paid, so the due comes out of the advance. ThisMinus records the whole 100 that
    // was drawn on, and 100 - 30 = 70 is left as the balance.
    const QString c = remit(*conn, {u("C2"), QString::number(c2a), p2.toString(2)});
    EXPECT_EQ(charge(c, "PaiedTotail") + u'/' + charge(c, "ThisMinus") + u'/' + charge(c, "BalanceTotail"),
              u("0/100/70"));
    const Decimal p3 = money::proposePaid(Decimal::fromString(u("30")), Decimal::fromString(u("5")), 2, ten);
    // The 30 paid covers the due of 30 exactly, so the advance of 5 stays as it was.
    const QString d = remit(*conn, {u("C3"), QString::number(c3a), p3.toString(2)});
    EXPECT_EQ(charge(d, "PaiedTotail") + u'/' + charge(d, "BalanceTotail"), u("30/5"));

    // 12.05 at oddment mode 2: the window proposes 13.00, accepted; 12.00
    // (rounding down) is refused: a window must not propose what the
    // posting refuses.
    addCustomer(db, u("C4"), u("01"));
    const int odd = addWaterRow(db, u("C4"), u("01"), "12.05");
    const Decimal proposed = money::proposePaid(Decimal::fromString(u("12.05")), Decimal(), 2, ten);
    EXPECT_EQ(proposed.toString(2), u("13.00"));
    // Tried before the accepted posting, because afterwards the row would be refused as already
    // charged. It is 0.05 short, and the refusal must leave the row open for the next call.
    EXPECT_EQ(refusal([&] { remit(*conn, {u("C4"), QString::number(odd), u("12.00")}); }),
              u("proc:") + QString::fromUtf16(server::kCounterShortMessage));
    // The excess of the rounded payment, 13.00 - 12.05 = 0.95, goes to the advance.
    const QString e = remit(*conn, {u("C4"), QString::number(odd), proposed.toString(2)});
    EXPECT_EQ(charge(e, "ThisAdv"), u("0.95"));

    // A resend with the same request id answers the first charge.
    const int r = addWaterRow(db, u("C1"), u("01"), "10");
    // Sent twice unchanged. By the second call the row is already charged, so without the request
    // id it would be refused and not answered with the first charge.
    const Remit once{u("C1"), QString::number(r), u("10"), QString(), u("req-counter-1")};
    const QString f = remit(*conn, once);
    EXPECT_EQ(remit(*conn, once), f);
    EXPECT_EQ(db.scalar(u("SELECT COUNT(*) FROM TM_Details WHERE RequestID = 'req-counter-1'")).toInt(), 1);
}

// Each posting carries something to refuse, and almost every one sends a usable VAT share along. A
// share written before the check that refuses would shift the VAT sum in the snapshot.
TEST_F(Counter, RefusalsWriteNothingVatIncluded) {
    const int mine = addWaterRow(db, u("C1"), u("01"), "30");
    const int other = addWaterRow(db, u("C2"), u("01"), "10");
    const int unissued = addWaterRow(db, u("C1"), u("01"), "10");
    db.exec(u("UPDATE RE_DATA SET Audited = 0 WHERE RecNo = :r"), {{u("r"), unissued}});
    const int held = addWaterRow(db, u("C1"), u("01"), "10");
    db.exec(u("INSERT INTO BK_History (CustID, CompCode, Succeed, HoldRef) VALUES ('C1', '01', '0', 'B1')"));
    db.exec(u("UPDATE RE_DATA SET Banked = 1, HoldRef = 'B1' WHERE RecNo = :r"), {{u("r"), held}});
    const int foreign = addWaterRow(db, u("C9"), u("02"), "10");
    // An open, issued row of C1 owing 10. The cases that use it get one other thing wrong, so the
    // refusal points at that.
    const int fresh = addWaterRow(db, u("C1"), u("01"), "10");
    db.exec(u("UPDATE RE_DATA SET WRTotail = SumTotail, VATTotail = 0"));
    // Charges this row up front, so the case that posts it again meets a row already collected.
    remit(*conn, {u("C1"), QString::number(mine), u("30")});
    auto zhang = session(u("zhang"));
    auto vat = [](int row) { return u("%1:5").arg(row); };
    // expected is the beginning of the refusal text, so a case can name just the kind, such as
    // "auth:", or go on into the message.
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* expected;
    };
    const QList<Case> cases = {
        {"another customer's row", [&] { remit(*conn, {u("C1"), QString::number(other), u("10"), {}, {}, vat(other)}); },
         "proc:收费记录"},
        {"an unissued row",
         [&] { remit(*conn, {u("C1"), QString::number(unissued), u("10"), {}, {}, vat(unissued)}); }, "proc:收费记录"},
        {"a charged row", [&] { remit(*conn, {u("C1"), QString::number(mine), u("30"), {}, {}, vat(mine)}); },
         "proc:部分欠费已被收取,请重新查询"},
        {"a held row", [&] { remit(*conn, {u("C1"), QString::number(held), u("10"), {}, {}, vat(held)}); },
         "proc:收费记录"},
        {"another company",
         [&] { remit(*conn, {u("C9"), QString::number(foreign), u("10"), {}, {}, vat(foreign)}); }, "auth:"},
        {"no right", [&] { remit(*zhang, {u("C1"), QString::number(fresh), u("10"), {}, {}, vat(fresh)}); }, "auth:"},
        {"cash above paid",
         [&] { remit(*conn, {u("C1"), QString::number(fresh), u("10"), {}, {}, vat(fresh), u("10.01")}); }, "args:"},
        {"short of the due", [&] { remit(*conn, {u("C1"), QString::number(fresh), u("9"), {}, {}, vat(fresh)}); },
         "proc: 前台收费不允许"},
        {"a VAT share of a row not collected",
         [&] { remit(*conn, {u("C1"), QString::number(fresh), u("10"), {}, {}, vat(other)}); }, "args:"},
        {"a malformed VAT list",
         [&] { remit(*conn, {u("C1"), QString::number(fresh), u("10"), {}, {}, u("%1=5").arg(fresh)}); }, "args:"},
        {"a sanitation row folded into no collected month",
         [&] {
             // Added inside the call, after the snapshot was taken. That does not disturb the
             // comparison, since the snapshot counts charged sanitation rows and this one is open.
             // The 11 paid covers 10 + 1, so the money is not short.
             const int ws = addSanitationRow(db, u("C1"), u("01"), "1", "0", 199901);
             remit(*conn, {u("C1"), QString::number(fresh), u("11"), QString::number(ws), {}, vat(fresh)});
         },
         "proc:公用事业费"},
    };
    // The snapshot is taken anew for each case, so a write is reported under the name of the case
    // that made it.
    for (const Case& c : cases) {
        const QString before = snapshot();
        const QString got = refusal(c.call);
        EXPECT_TRUE(got.startsWith(u(c.expected))) << c.name << ": " << got.toStdString();
        EXPECT_EQ(snapshot(), before) << c.name;
    }
    // A closed period.
    db.exec(u("UPDATE SY_MonthCheck SET IsCheck = 1 WHERE CompCode = '01'"));
    const QString before = snapshot();
    // Pays the open row in full with a valid share, which leaves the closed period as the reason
    // to refuse.
    EXPECT_TRUE(refusal([&] { remit(*conn, {u("C1"), QString::number(fresh), u("10"), {}, {}, vat(fresh)}); })
                    .startsWith(u("proc:营业日期")));
    EXPECT_EQ(snapshot(), before);
    db.exec(u("UPDATE SY_MonthCheck SET IsCheck = 0 WHERE CompCode = '01'"));
}

TEST_F(Counter, SingleVatShares) {
    const int row = addWaterRow(db, u("C1"), u("01"), "30");
    const int held = addWaterRow(db, u("C1"), u("01"), "10");
    db.exec(u("INSERT INTO BK_History (CustID, CompCode, Succeed, HoldRef) VALUES ('C1', '01', '0', 'B1')"));
    db.exec(u("UPDATE RE_DATA SET Banked = 1, HoldRef = 'B1' WHERE RecNo = :r"), {{u("r"), held}});
    const int foreign = addWaterRow(db, u("C9"), u("02"), "10");
    db.exec(u("UPDATE RE_DATA SET WRTotail = SumTotail, VATTotail = 0"));
    // Gives the refusal text, or an empty string when the server accepted the share.
    auto set = [&](ProviderConnection& c, int r, const char* v) {
        return refusal([&] { c.callProcedure(u("TM_SetVATTotail"), {r, u(v)}); });
    };
    EXPECT_EQ(set(*conn, row, "12.5"), QString());
    EXPECT_EQ(value(u("SELECT VATTotail FROM RE_DATA WHERE RecNo = :k"), QString::number(row)), u("12.5"));
    // The limit itself is allowed: 30 on a water amount of 30 passes, 30.01 below does not.
    EXPECT_EQ(set(*conn, row, "30"), QString());
    const QString before = snapshot();
    // Set singly, a share outside the range is refused, whereas the posting clamps it: there 50
    // became 30 and -3 became 0.
    EXPECT_EQ(set(*conn, row, "30.01"), u("proc:增值税金额不能大于水费金额!"));
    EXPECT_EQ(set(*conn, row, "-1"), u("proc:增值税金额不能小于0!"));
    EXPECT_TRUE(set(*conn, held, "1").startsWith(u("proc:")));
    EXPECT_TRUE(set(*conn, foreign, "1").startsWith(u("auth:")));
    auto zhang = session(u("zhang"));
    EXPECT_TRUE(set(*zhang, row, "1").startsWith(u("auth:")));
    EXPECT_EQ(snapshot(), before);
    // Once the row is charged its share is fixed, so the same call that worked before is refused.
    remit(*conn, {u("C1"), QString::number(row), u("30")});
    EXPECT_TRUE(set(*conn, row, "1").startsWith(u("proc:")));
}

TEST_F(Counter, CompanyVatRange) {
    auto range = [&]() {
        // Reads as first-last/current/remaining, such as 1001-1050/1002/49.
        const auto r = db.scalar(u("SELECT bZZInvNo || '-' || eZZInvNo || '/' || cZZInvNo || '/' || iZZCount "
                                   "FROM TM_VATNO WHERE CompCode = '01'"));
        return r.toString();
    };
    // Puts company 01 in front. The rest is first, last, current and remaining count, optionally
    // followed by the current number the caller last read.
    auto com = [&](ProviderConnection& c, QVariantList args) {
        return refusal([&] { c.callProcedure(u("TM_SetComZZInvNo"), QVariantList{u("01")} + args); });
    };
    // The remaining count is the server's: 1001-1050 at 1050 leaves 1, at 1001 50.
    EXPECT_EQ(com(*conn, {1001, 1050, 1050, 7}), QString());
    EXPECT_EQ(range(), u("1001-1050/1050/1"));
    // The fifth argument matches the stored 1050, so the change goes through.
    EXPECT_EQ(com(*conn, {1001, 1050, 1001, 0, 1050}), QString());
    EXPECT_EQ(range(), u("1001-1050/1001/50"));
    // snapshot() does not see changed numbers within a TM_VATNO row, so the range text is
    // appended.
    const QString before = snapshot() + range();
    EXPECT_EQ(com(*conn, {1050, 1001, 1050, 0}), u("proc:增值税发票号码不正确,请输入有效的起止号码!"));
    EXPECT_EQ(com(*conn, {1001, 1050, 1051, 0}), u("proc:当前增值税发票号码不正确,请输入起止号码中间的号码!"));
    // Read 1050 but it is 1001 now: someone changed it meanwhile.
    EXPECT_TRUE(com(*conn, {1001, 1050, 1002, 0, 1050}).startsWith(u("proc:增值税发票号码已被其他操作员修改")));
    EXPECT_TRUE(refusal([&] { conn->callProcedure(u("TM_SetComZZInvNo"), {u("02"), 1, 2, 1, 2}); }).startsWith(u("auth:")));
    auto zhang = session(u("zhang"));
    EXPECT_TRUE(com(*zhang, {1, 2, 1, 2}).startsWith(u("auth:")));
    EXPECT_EQ(snapshot() + range(), before);
    // The current number alone: up to one past the last (used up).
    auto cur = [&](QVariantList args) {
        return refusal([&] { conn->callProcedure(u("TM_SetCurrZZInvNo"), QVariantList{u("01")} + args); });
    };
    EXPECT_EQ(cur({1002, 1001}), QString());
    EXPECT_EQ(range(), u("1001-1050/1002/49"));
    // The caller still believes in 1001, but the call before moved it to 1002.
    EXPECT_TRUE(cur({1003, 1001}).startsWith(u("proc:增值税发票号码已被其他操作员修改")));
    // Without a last-read number there is no comparison to fail. 1051 means the range is used up
    // and leaves 0, although setting the whole range refused 1051 as current.
    EXPECT_EQ(cur({1051}), QString());
    EXPECT_EQ(range(), u("1001-1050/1051/0"));
    EXPECT_EQ(cur({1052}), u("proc:当前增值税发票号码不正确,请输入起止号码中间的号码!"));
    EXPECT_TRUE(refusal([&] { conn->callProcedure(u("TM_SetCurrZZInvNo"), {u("01"), u("x")}); }).startsWith(u("args:")));
}

// Runs two real sessions against each other. The order is hold(), then the racers, then
// releaseWhenWaiting(), and the results last: the racers cannot finish while the lock is held.
class CounterRace : public Counter {
protected:
    void SetUp() override {
        // The base fixture comes first because it prepares db. The skip then ends the case before
        // its body runs.
        Counter::SetUp();
        if (!db.isPostgres())
            GTEST_SKIP() << "two writers at once need PostgreSQL";
    }
    // Holds a row locked until the racers wait on it, then lets them go.
    void hold(const char* lockSql) {
        // Leaves conn null, so a case that needs a session after the race has to log in again.
        conn.reset();
        QSqlDatabase d = db.db();
        // The transaction stays open on return. The lock lives as long as it does, until
        // releaseWhenWaiting() commits on the same connection.
        ASSERT_TRUE(d.transaction());
        QSqlQuery q(d);
        ASSERT_TRUE(q.exec(u(lockSql))) << q.lastError().text().toStdString();
    }
    // n must be the number of racers that will block. Releasing earlier could let one finish
    // before the other starts, and then nothing would have raced.
    void releaseWhenWaiting(int n) {
        waitForLockWaiters(db, n);
        db.db().commit();
    }
};

TEST_F(CounterRace, TwoCashiersOneCustomerOneChargeNoVatFromTheLoser) {
    const FoldSeed s = seedFold(db);
    db.exec(u("UPDATE RE_DATA SET WRTotail = SumTotail, VATTotail = 0"));
    const QString rows = u("%1;%2").arg(s.jan).arg(s.mar);
    const QString ws = u("%1;%2;%3").arg(s.wsJan).arg(s.wsFeb).arg(s.wsMar);
    // Locks C1's customer row, so both postings queue up before either can complete.
    hold("SELECT Advance FROM CM_Files WHERE CustID = 'C1' FOR UPDATE");
    // Both cashiers pay the full 62.66 for the same rows. Their request ids differ, so the loser
    // is a second posting and not a resend, and their VAT shares of 10 and 20 show whose was
    // stored.
    Racer a(db, u("li"), kPw, [&](ProviderConnection& c) {
        return remit(c, {u("C1"), rows, u("62.66"), ws, u("req-a"), u("%1:10").arg(s.jan)});
    });
    Racer b(db, u("wang"), kPw, [&](ProviderConnection& c) {
        return remit(c, {u("C1"), rows, u("62.66"), ws, u("req-b"), u("%1:20").arg(s.jan)});
    });
    releaseWhenWaiting(2);
    const QStringList results{a.result(), b.result()};
    // A racer's refusal comes back with a leading '!', so a result without it is the charge.
    EXPECT_EQ(results.filter(u("!proc:部分欠费已被收取,请重新查询")).size(), 1) << results.join(u' ').toStdString();
    EXPECT_EQ(db.scalar(u("SELECT COUNT(*) FROM TM_Details")).toInt(), 1);
    // The VAT share is the winner's.
    const QString winnerVat = results[0].startsWith(u'!') ? u("20") : u("10");
    EXPECT_EQ(value(u("SELECT VATTotail FROM RE_DATA WHERE RecNo = :k"), QString::number(s.jan)), winnerVat);
    // The winner's resend answers its charge.
    const bool aWon = !results[0].startsWith(u'!');
    conn = session(u("li"));
    // The resend goes through li's session even when wang's request won, and it leaves out the VAT
    // list; the request id alone finds the charge.
    EXPECT_EQ(remit(*conn, {u("C1"), rows, u("62.66"), ws, aWon ? u("req-a") : u("req-b")}), aWon ? results[0] : results[1]);
}

TEST_F(CounterRace, TwoSessionsSetTheVatNumberOneWins) {
    // Sets the range before hold(), which drops conn.
    ASSERT_EQ(refusal([&] { conn->callProcedure(u("TM_SetComZZInvNo"), {u("01"), 1001, 1050, 1001, 50}); }), QString());
    hold("SELECT cZZInvNo FROM TM_VATNO WHERE CompCode = '01' FOR UPDATE");
    // Both read 1001 and want 1002. Whoever comes second finds 1002 stored, which no longer
    // matches the 1001 it read, and is refused instead of handing out the same number again.
    auto next = [](ProviderConnection& c) {
        c.callProcedure(u("TM_SetCurrZZInvNo"), {u("01"), 1002, 1001});
        return u("ok");
    };
    Racer a(db, u("li"), kPw, next);
    Racer b(db, u("wang"), kPw, next);
    releaseWhenWaiting(2);
    const QStringList results{a.result(), b.result()};
    EXPECT_EQ(results.filter(u("ok")).size(), 1) << results.join(u' ').toStdString();
    EXPECT_EQ(results.filter(u("!proc:增值税发票号码已被其他操作员修改")).size(), 1) << results.join(u' ').toStdString();
    EXPECT_EQ(db.scalar(u("SELECT cZZInvNo FROM TM_VATNO WHERE CompCode = '01'")).toInt(), 1002);
}
