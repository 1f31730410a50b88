// What follows a charge, on both backends: the red-letter reversal, the
// return to unpaid, the pay kind change and refunds. Each case checks the
// amounts it moves, every refusal writes nothing, and every case ends with
// the money invariants. On PostgreSQL a reversal and a return of the same
// charge race: one wins.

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

const QString kPassword = QStringLiteral("cashier-pw");

int ym() { return QDate::currentDate().year() * 100 + QDate::currentDate().month(); }
QString s(const char* t) { return QString::fromUtf8(t); }

class FollowUps : public ::testing::Test {
protected:
    void SetUp() override {
        const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        for (const char* company : {"01", "02"})
            addCompany(db, QString::fromLatin1(company), first);
        // Cashiers may collect, reverse, return, change pay kinds and refund;
        // the chief may also handle other collectors' charges.
        db.exec(s("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                  "VALUES ('sf', 'cashiers', '1', '收费', '')"));
        db.exec(s("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                  "VALUES ('boss', 'chiefs', '1', '收费', '')"));
        for (int code : {5010001, 5304, 5016, 5011, 5011001, 5011002, 5011004, 5018, 5018001, 5013, 5013001})
            db.exec(s("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('sf', :f)"), {{s("f"), code}});
        db.exec(s("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('boss', 5011003)"));
        for (const char* user : {"li", "wang", "chief"}) {
            db.exec(s("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, suStates, "
                      "suChangePSWSelf, suCompanyLists) VALUES (:c, :c, :p, '', '01', 0, 1, '')"),
                    {{s("c"), s(user)}, {s("p"), server::hashPassword(kPassword, true)}});
            db.exec(s("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                      "VALUES (:c, 'sf', :c, 'cashiers')"),
                    {{s("c"), s(user)}});
        }
        db.exec(s("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                  "VALUES ('chief', 'boss', 'chief', 'chiefs')"));
        addCustomer(db, s("C1"), s("01"));
        addCustomer(db, s("C2"), s("01"), "100");
        addCustomer(db, s("C9"), s("02"));
        for (const char* c : {"C1", "C9"})
            db.exec(s("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Cycle, WRKinds, "
                      "WRRate, PRKinds, PRRate, PNumber, ReMove, IsBig, CurrState, ProductNo, Sources, LevelCode, "
                      "MeterName) VALUES (:m, :c, 'DN15', 'S1', :d, '', '1', 'W1', 100, 'P1', 0, 4, 0, 0, "
                      "'1', '', '', '', '')"),
                    {{s("m"), s(c) + s("-M")}, {s("c"), s(c)}, {s("d"), QDateTime(QDate(2026, 1, 5), QTime())}});
        conn = session(s("li"));
    }
    void TearDown() override { EXPECT_MONEY_INVARIANTS(db); }

    std::unique_ptr<LocalConnection> session(const QString& user) {
        return loggedInSession(db, user, kPassword);
    }

    static QString first(const CallResult& r) { return r.data.rows.value(0).value(0).toString(); }
    static QString remit(ProviderConnection& c, const QString& cust, const QString& rows, const char* paid,
                         int payKind = 0, const QString& wsRows = QString()) {
        return first(c.callProcedure(s("TM_RemitDATA"), {s("x"), s("1999-01-01"), cust, rows, s(paid), payKind,
                                                         QVariant(), s("001"), s("test"), wsRows}));
    }
    // Closes one charge the way the cashier's checkout does (its bills become checked).
    static void checkOut(ProviderConnection& c, const QString& id) {
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
        c.callProcedure(s("TM_GetBalances"), {QString(), today, tomorrow, s("01"), id, id, QString(), 1});
    }
    static QString reverse(ProviderConnection& c, const QString& id, const QString& reason = s("错收")) {
        return first(c.callProcedure(s("TM_RedBillDeduct"), {id, s("x"), s("1999-01-01"), reason}));
    }
    static QString unpay(ProviderConnection& c, const QString& id, const QString& reason = s("收错用户")) {
        return first(c.callProcedure(s("TM_SetUnPay"), {id, s("x"), s("1999-01-01"), reason}));
    }
    // spTM_ReFound as the dialog sends it: water, water late fee, sewage,
    // sewage late fee, sanitation, then items 1-10.
    static QString refund(ProviderConnection& c, const QString& meter, QList<const char*> amounts, int payKind = 0) {
        while (amounts.size() < 15)
            amounts << "0";
        Decimal sum;
        QVariantList a{meter, QString(), s("n"), s("a"), s("p"), s("01"), s("B1")};
        for (const char* x : amounts) {
            a << s(x);
            sum += Decimal::fromString(s(x));
        }
        a << sum.toString() << s("x") << s("1999-01-01") << s("x") << payKind << s("多收退还") << s("W01") << s("P01");
        return first(c.callProcedure(s("spTM_ReFound"), a));
    }
    QString snapshot() {
        QStringList out;
        for (const char* sql : {"SELECT COUNT(*) FROM TM_Details", "SELECT SUM(BillKind) FROM TM_Details",
                                "SELECT COUNT(*) FROM TM_ChargeRows WHERE Active = 1", "SELECT COUNT(*) FROM TM_MoneyLog",
                                "SELECT COUNT(*) FROM TM_BillDetail WHERE Canceled = 0", "SELECT COUNT(*) FROM TM_ReFound",
                                "SELECT COUNT(*) FROM RE_DATA WHERE Charged = 1", "SELECT SUM(PayKind) FROM TM_Details"})
            out << db.scalar(s(sql)).toString();
        for (const char* c : {"C1", "C2"})
            out << advance(c);
        return out.join(u'|');
    }
    static QString text(const QVariant& v) { return v.isNull() ? s("null") : Exact::fromText(v.toString()).toString(); }
    QString charge(const QString& id, const char* column) {
        return text(db.scalar(s("SELECT %1 FROM TM_Details WHERE ChargeID = :id").arg(s(column)), {{s("id"), id}}));
    }
    QString advance(const char* cust) {
        return text(db.scalar(s("SELECT Advance FROM CM_Files WHERE CustID = :c"), {{s("c"), s(cust)}}));
    }
    // A printed water invoice of the whole charge, as the counter leaves it.
    void addBill(const QString& id, const char* amount, int billNo, int type = 0) {
        db.exec(s("INSERT INTO TM_BillDetail (BillNo, BillType, Printed, PrintDate, Added, Canceled, Checked, ChargeID, "
                  "CustID, CompCode, SumTotail, Totail0) VALUES (:n, :t, 1, :d, 0, 0, 0, :id, 'C1', '01', :a, :a)"),
                {{s("n"), billNo}, {s("t"), type}, {s("d"), QDateTime::currentDateTime()}, {s("id"), id},
                 {s("a"), aq::test::money(amount)}});
    }

    TestDb db;
    std::unique_ptr<LocalConnection> conn;
};

} // namespace

// Reversals as a case table: how the charge moved the advance, and that the
// reversal moves it back (below 0 when the money was spent meanwhile).
TEST_F(FollowUps, ReversalNegatesTheChargeAndItsBills) {
    struct Case {
        const char* name;
        const char* cust;
        const char* row;  // "" deposit
        const char* paid;
        const char* balanceAfterCharge;
    };
    const Case cases[] = {{"paid from the advance", "C2", "30", "0", "70"},
                          {"overpaid", "C1", "30", "50", "20"},
                          {"deposit", "C1", "", "40", "40"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = advance(c.cust);
        const int row = QByteArray(c.row).isEmpty() ? 0 : addWaterRow(db, s(c.cust), s("01"), c.row);
        const QString id = remit(*conn, s(c.cust), row ? QString::number(row) : QString(), c.paid);
        ASSERT_EQ(id.size(), 16);
        EXPECT_EQ(advance(c.cust), s(c.balanceAfterCharge));
        addBill(id, QByteArray(c.row).isEmpty() ? c.paid : c.row, 100 + row);
        const QString red = reverse(*conn, id);
        ASSERT_EQ(red.size(), 16);
        EXPECT_EQ(charge(id, "BillKind"), s("3"));
        EXPECT_EQ(charge(red, "BillKind"), s("4"));
        EXPECT_EQ(db.scalar(s("SELECT RefChargeID FROM TM_Details WHERE ChargeID = :id"), {{s("id"), red}}).toString(), id);
        EXPECT_EQ(advance(c.cust), before);
        EXPECT_EQ(charge(red, "BalanceTotail"), before);
        if (row) { // the rows stay collected by the original
            EXPECT_EQ(db.scalar(s("SELECT ChargeID FROM RE_DATA WHERE RecNo = :r"), {{s("r"), row}}).toString(), id);
        }
        // The original bill stays; the reversal has negative, unnumbered ones
        // (a deposit's: its advance).
        EXPECT_EQ(db.scalar(s("SELECT Canceled FROM TM_BillDetail WHERE ChargeID = :id"), {{s("id"), id}}).toInt(), 0);
        EXPECT_EQ(text(db.scalar(s("SELECT SUM(%1) FROM TM_BillDetail WHERE ChargeID = :id AND BillNo = 0 "
                                   "AND Printed = 0").arg(row ? s("SumTotail") : s("ATotail9")),
                                 {{s("id"), red}})),
                  s("-") + Exact::fromText(QString::fromLatin1(row ? c.row : c.paid)).toString());
        EXPECT_MONEY_INVARIANTS(db);
    }
    // The advance may go below 0: a deposit spent on a row, then reversed.
    const QString deposit = remit(*conn, s("C1"), QString(), "40");
    const int row = addWaterRow(db, s("C1"), s("01"), "30");
    remit(*conn, s("C1"), QString::number(row), "0");
    EXPECT_EQ(advance("C1"), s("10"));
    ASSERT_FALSE(reverse(*conn, deposit).isEmpty());
    EXPECT_EQ(advance("C1"), s("-30"));
    EXPECT_TRUE(db.scalar(s("SELECT Detail FROM TM_MoneyLog WHERE Action = 'reverse' ORDER BY LogID DESC LIMIT 1"))
                    .toString()
                    .contains(s("advance below 0")));
    // The reason is stored as typed, quotes and all.
    const QString other = remit(*conn, s("C1"), QString(), "5");
    const QString red = reverse(*conn, other, s("it's \"wrong\", twice'\nline"));
    EXPECT_EQ(db.scalar(s("SELECT sDesc FROM TM_Details WHERE ChargeID = :id"), {{s("id"), red}}).toString(),
              s("it's \"wrong\", twice'\nline"));
}

TEST_F(FollowUps, ReturnToUnpaidRestoresRowsAdvanceAndVoidsBills) {
    const int w1 = addWaterRow(db, s("C2"), s("01"), "30");
    const int w2 = addWaterRow(db, s("C2"), s("01"), "12.5");
    const int ws = addSanitationRow(db, s("C2"), s("01"), "4.16", "5", ym());
    db.exec(s("UPDATE CH_WSTotail SET MeterNo = 'C2-M' WHERE RecNo = :r"), {{s("r"), ws}});
    // Due 51.66, balance 100, paid 10: 58.34 left on account.
    const QString id = remit(*conn, s("C2"), QStringLiteral("%1;%2").arg(w1).arg(w2), "10", 0, QString::number(ws));
    ASSERT_EQ(id.size(), 16);
    EXPECT_EQ(advance("C2"), s("58.34"));
    addBill(id, "42.5", 7);
    addBill(id, "9.16", 8, 5);
    EXPECT_EQ(conn->callFunction(s("TM_GetBillIsCheck"), {id}).toInt(), 0);
    EXPECT_EQ(conn->callFunction(s("TM_GetDATAIsReturn"), {id}).toInt(), 0);
    const QString back = unpay(*conn, id);
    ASSERT_EQ(back.size(), 16);
    EXPECT_EQ(charge(id, "BillKind"), s("1"));
    EXPECT_EQ(charge(back, "BillKind"), s("2"));
    EXPECT_EQ(charge(back, "PaiedTotail"), s("-10"));
    EXPECT_EQ(charge(back, "DealTotail"), s("-51.66"));
    EXPECT_EQ(advance("C2"), s("100"));
    EXPECT_EQ(db.scalar(s("SELECT COUNT(*) FROM RE_DATA WHERE Charged = 0 AND ChargeID IS NULL")).toInt(), 2);
    EXPECT_EQ(db.scalar(s("SELECT COUNT(*) FROM CH_WSTotail WHERE Charged = 0 AND ChargeUser IS NULL")).toInt(), 1);
    EXPECT_EQ(db.scalar(s("SELECT COUNT(*) FROM TM_ChargeRows WHERE Active = 1")).toInt(), 0);
    EXPECT_EQ(db.scalar(s("SELECT COUNT(*) FROM TM_BillDetail WHERE ChargeID = :id AND Canceled = 1"), {{s("id"), id}})
                  .toInt(), 2);
    EXPECT_EQ(conn->callFunction(s("TM_GetDATAIsReturn"), {id}).toInt(), 1);
    EXPECT_MONEY_INVARIANTS(db);
    // The rows can be collected again, once.
    const QString again =
        remit(*conn, s("C2"), QStringLiteral("%1;%2").arg(w1).arg(w2), "0", 0, QString::number(ws));
    EXPECT_EQ(again.size(), 16);
    EXPECT_EQ(advance("C2"), s("48.34"));
}

// Refunds: blue (5) and red (6) charges with D = P = S and their bills; the
// zero total, negative amounts without the switch, a refund above what the
// customer paid and another company's meter are refused.
TEST_F(FollowUps, RefundsAndTheirRefusals) {
    const QString blue = refund(*conn, s("C1-M"), {"10", "0", "0", "0", "5"});
    ASSERT_EQ(blue.size(), 16);
    EXPECT_EQ(charge(blue, "BillKind"), s("5"));
    EXPECT_EQ(charge(blue, "DealTotail"), s("15"));
    EXPECT_EQ(charge(blue, "PaiedTotail"), s("15"));
    EXPECT_EQ(charge(blue, "CashTotail"), s("15"));
    EXPECT_EQ(advance("C1"), s("0"));
    EXPECT_EQ(db.scalar(s("SELECT COUNT(*) FROM TM_ReFound WHERE ChargeID = :id AND SumTotail = 15"), {{s("id"), blue}})
                  .toInt(), 1);
    // One water-kind bill of the whole refund.
    EXPECT_EQ(text(db.scalar(s("SELECT SUM(SumTotail) FROM TM_BillDetail WHERE ChargeID = :id AND BillType = 0"),
                             {{s("id"), blue}})), s("15"));
    EXPECT_EQ(db.scalar(s("SELECT COUNT(*) FROM TM_BillDetail WHERE ChargeID = :id"), {{s("id"), blue}}).toInt(), 1);

    const QString before = snapshot();
    struct Refused {
        const char* name;
        const char* meter;
        QList<const char*> amounts;
        const char* message;
    };
    const QList<Refused> refused = {
        {"sum zero", "C1-M", {"10", "-10"}, "退款金额不能等于0!"},
        {"negative without the switch", "C1-M", {"-5"}, "系统不允许在退款处理中输入负数，请核对后重新输入!"},
        {"another company's meter", "C9-M", {"5"}, "水表编号为：C9-M的用户不是本公司的，您没有权限编辑,请核对后重新输入!"},
        {"unknown meter", "NONE", {"5"}, "未找到编号为：NONE的用户资料，请核对后重新输入!"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(refusal([&] { refund(*conn, s(r.meter), r.amounts); }), s("proc:") + s(r.message));
        EXPECT_EQ(snapshot(), before);
    }
    db.exec(s("UPDATE SY_Params SET TM_ReFoundCanMinus = 1 WHERE RecNo = 1"));
    // Net collected is 15: 20 back is too much, 15 is not.
    EXPECT_TRUE(refusal([&] { refund(*conn, s("C1-M"), {"-20"}); }).contains(s("超过用户[C1]的实收金额合计[15.00]")));
    EXPECT_EQ(snapshot(), before);
    const QString red = refund(*conn, s("C1-M"), {"-15"}, 1);
    EXPECT_EQ(charge(red, "BillKind"), s("6"));
    EXPECT_EQ(charge(red, "PaiedTotail"), s("-15"));
    EXPECT_EQ(charge(red, "BankTotail"), s("-15"));
    EXPECT_TRUE(refusal([&] { refund(*conn, s("C1-M"), {"-0.01"}); }).contains(s("实收金额合计[0.00]")));
}

TEST_F(FollowUps, PayKindChange) {
    const int row = addWaterRow(db, s("C1"), s("01"), "30");
    const QString id = remit(*conn, s("C1"), QString::number(row), "30", 1); // 转帐凭证
    EXPECT_EQ(charge(id, "BankTotail"), s("30"));
    const QString before = snapshot();
    for (const char* cash : {"30.01", "-1"}) {
        EXPECT_TRUE(refusal([&] { conn->callProcedure(s("TM_SetPayType"), {id, 0, s(cash)}); }).startsWith(s("proc:现金金额")));
        EXPECT_EQ(snapshot(), before);
    }
    conn->callProcedure(s("TM_SetPayType"), {id, 0, s("30")});
    EXPECT_EQ(charge(id, "PayKind"), s("0"));
    EXPECT_EQ(charge(id, "CashTotail"), s("30"));
    EXPECT_EQ(charge(id, "BankTotail"), s("0"));
    conn->callProcedure(s("TM_SetPayType"), {id, 2, s("10")});
    EXPECT_EQ(charge(id, "PosTotail"), s("20"));
    // Another collector without 5011003 is refused; the chief is not.
    auto wang = session(s("wang"));
    EXPECT_EQ(refusal([&] { wang->callProcedure(s("TM_SetPayType"), {id, 1, s("0")}); }),
              s("proc:收费员与当前操作员不同,不能操作!"));
    auto chief = session(s("chief"));
    chief->callProcedure(s("TM_SetPayType"), {id, 1, s("0")});
    EXPECT_EQ(charge(id, "BankTotail"), s("30"));
    // Checked out: refused.
    checkOut(*conn, id);
    EXPECT_EQ(refusal([&] { conn->callProcedure(s("TM_SetPayType"), {id, 0, s("30")}); }),
              s("proc:已经结账,不能再改付款方式!"));
}

// Every repeat is refused and writes nothing.
TEST_F(FollowUps, RepeatsAreRefused) {
    const int r1 = addWaterRow(db, s("C1"), s("01"), "30");
    const int r2 = addWaterRow(db, s("C1"), s("01"), "20");
    const QString a = remit(*conn, s("C1"), QString::number(r1), "30");
    const QString b = remit(*conn, s("C1"), QString::number(r2), "20");
    ASSERT_FALSE(reverse(*conn, a).isEmpty());
    ASSERT_FALSE(unpay(*conn, b).isEmpty());
    const QString before = snapshot();
    const QString notNormalRed = s("proc:收费记录[%1]不是正常收费,不能红字冲销");
    EXPECT_EQ(refusal([&] { reverse(*conn, a); }), notNormalRed.arg(a));      // reversed twice (Back, Next)
    EXPECT_EQ(refusal([&] { unpay(*conn, a); }), s("proc: 非正常收费记录不能转为未缴！  ")); // return a reversed one
    EXPECT_EQ(refusal([&] { reverse(*conn, b); }), notNormalRed.arg(b));      // reverse a returned one
    EXPECT_EQ(refusal([&] { unpay(*conn, b); }), s("proc: 非正常收费记录不能转为未缴！  "));
    EXPECT_EQ(snapshot(), before);
    // The reversal query offers neither.
    const CallResult offered = conn->callProcedure(
        s("TM_RedBillQuery"), {QDate::currentDate().toString(Qt::ISODate), QDate::currentDate().addDays(1).toString(Qt::ISODate),
                               QString(), QString(), QString()});
    EXPECT_TRUE(offered.data.rows.isEmpty());

    // A checked-out charge with a checked bill is not returned, but reversed.
    const int r3 = addWaterRow(db, s("C1"), s("01"), "10");
    const QString c = remit(*conn, s("C1"), QString::number(r3), "10");
    addBill(c, "10", 9);
    checkOut(*conn, c);
    EXPECT_EQ(conn->callFunction(s("TM_GetBillIsCheck"), {c}).toInt(), 1);
    const QString before2 = snapshot();
    EXPECT_TRUE(refusal([&] { unpay(*conn, c); }).contains(s("已经结账")));
    EXPECT_EQ(snapshot(), before2);
    EXPECT_FALSE(reverse(*conn, c).isEmpty());
    // Nothing moves while the period of the business date is closed.
    db.exec(s("UPDATE SY_MonthCheck SET IsCheck = 1 WHERE CompCode = '01'"));
    const QString before3 = snapshot();
    EXPECT_TRUE(refusal([&] { reverse(*conn, b); }).contains(s("不在公司[01]已开始且未月结的期间内")));
    EXPECT_TRUE(refusal([&] { refund(*conn, s("C1-M"), {"5"}); }).contains(s("不在公司[01]已开始且未月结的期间内")));
    EXPECT_EQ(snapshot(), before3);
    db.exec(s("UPDATE SY_MonthCheck SET IsCheck = 0 WHERE CompCode = '01'"));
    // An empty reason is refused for a return.
    const int r4 = addWaterRow(db, s("C1"), s("01"), "10");
    const QString d = remit(*conn, s("C1"), QString::number(r4), "10");
    EXPECT_EQ(refusal([&] { unpay(*conn, d, s("  ")); }), s("proc: 请输入转为未缴的原因！  "));
}

TEST_F(FollowUps, OtherCollectorsChargesNeedTheRight) {
    const int r1 = addWaterRow(db, s("C1"), s("01"), "30");
    const QString a = remit(*conn, s("C1"), QString::number(r1), "30");
    auto wang = session(s("wang"));
    const QString before = snapshot();
    EXPECT_TRUE(refusal([&] { reverse(*wang, a); }).startsWith(s("auth:")));
    EXPECT_EQ(refusal([&] { unpay(*wang, a); }),
              s("proc: 收费员与操作员不是同一人，且您无权限管理他人收费记录，不能进行此功能！  "));
    EXPECT_EQ(snapshot(), before);
    // The history: wang sees only his own charges and may not ask for li's.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    EXPECT_TRUE(wang->callProcedure(s("TM_HistoryDetails"), {s("01"), today, today, QString(), QString()}).data.rows.isEmpty());
    EXPECT_TRUE(refusal([&] { wang->callProcedure(s("TM_HistoryDetails"), {s("01"), today, today, s("li"), QString()}); })
                    .startsWith(s("auth:")));
    EXPECT_EQ(conn->callProcedure(s("TM_HistoryDetails"), {s("01"), today, today, s("LI "), QString()}).data.rows.size(), 1);
    EXPECT_EQ(conn->callProcedure(s("TM_DatasQuery"), {0, s("01"), 4, a}).data.rows.size(), 1);
    EXPECT_TRUE(refusal([&] { wang->callProcedure(s("TM_DatasQuery"), {0, s("01"), 4, a}); }).startsWith(s("auth:")));
    // The chief may, case and blanks aside.
    auto chief = session(s("chief"));
    EXPECT_EQ(chief->callProcedure(s("TM_HistoryDetails"), {s("01"), today, today, QString(), QString()}).data.rows.size(), 1);
    EXPECT_FALSE(reverse(*chief, a).isEmpty());
}

// A payment refunded is not paid back a second time by a return or a
// reversal (net paid in never below 0); what was not refunded still is.
TEST_F(FollowUps, ARefundedPaymentIsNotPaidBackTwice) {
    db.exec(s("UPDATE SY_Params SET TM_ReFoundCanMinus = 1 WHERE RecNo = 1"));
    struct Case {
        const char* name;
        QString (*negate)(ProviderConnection&, const QString&, const QString&);
    };
    const Case cases[] = {{"return to unpaid", &FollowUps::unpay}, {"reversal", &FollowUps::reverse}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int row = addWaterRow(db, s("C1"), s("01"), "153.75");
        const QString id = remit(*conn, s("C1"), QString::number(row), "153.75");
        ASSERT_EQ(refundAsWindow(*conn, s("C1-M"), {"-153.75"}).size(), 16);
        const QString before = snapshot();
        EXPECT_EQ(refusal([&] { c.negate(*conn, id, s("收错")); }),
                  s("proc:用户[C1]已退款,收费记录[%1]的实收金额[153.75]不能再退还,不能处理!").arg(id));
        EXPECT_EQ(snapshot(), before);
        EXPECT_MONEY_INVARIANTS(db);
    }
    // Two payments and a partial refund: the smaller one goes back, the
    // larger no longer fits what is left.
    const int r1 = addWaterRow(db, s("C1"), s("01"), "100");
    const int r2 = addWaterRow(db, s("C1"), s("01"), "50");
    const QString big = remit(*conn, s("C1"), QString::number(r1), "100");
    const QString small = remit(*conn, s("C1"), QString::number(r2), "50");
    refundAsWindow(*conn, s("C1-M"), {"-60"});
    EXPECT_EQ(unpay(*conn, small).size(), 16);
    EXPECT_TRUE(refusal([&] { reverse(*conn, big); }).contains(s("已退款")));
}

// The cash part of a pay kind change as the history window's wrapper sends it
// (TMainDM::SetPayType: the money type).
TEST_F(FollowUps, PayKindChangeTakesTheCashPartAsSent) {
    const int row = addWaterRow(db, s("C1"), s("01"), "347.20");
    const QString id = remit(*conn, s("C1"), QString::number(row), "347.20");
    const auto cash = [](const char* t) { return QVariant::fromValue(Decimal::fromString(s(t))); };
    conn->callProcedure(s("TM_SetPayType"), {id, 1, cash("173.60")});
    EXPECT_EQ(charge(id, "PayKind") + u'/' + charge(id, "CashTotail") + u'/' + charge(id, "BankTotail"),
              s("1/173.6/173.6"));
    conn->callProcedure(s("TM_SetPayType"), {id, 0, cash("0")}); // a zero is a cash part
    EXPECT_EQ(charge(id, "CashTotail") + u'/' + charge(id, "BankTotail"), s("0/347.2"));
    const QString before = snapshot();
    EXPECT_TRUE(refusal([&] { conn->callProcedure(s("TM_SetPayType"), {id, 1, cash("347.21")}); })
                    .startsWith(s("proc:现金金额[347.21]")));
    EXPECT_EQ(snapshot(), before);
}

class FollowUpsRace : public FollowUps {
protected:
    void SetUp() override {
        FollowUps::SetUp();
        if (!db.isPostgres())
            GTEST_SKIP() << "two writers at once need PostgreSQL";
    }
    // Holds customer C1 locked until release(), so that the racers queue on
    // it (li's session ends: li races from a thread of its own).
    void hold() {
        conn.reset();
        QSqlDatabase d = db.db();
        ASSERT_TRUE(d.transaction());
        QSqlQuery(d).exec(s("SELECT Advance FROM CM_Files WHERE CustID = 'C1' FOR UPDATE"));
    }
    void release() { db.db().commit(); }
};

TEST_F(FollowUpsRace, ReversalAndReturnOfOneChargeOneWins) {
    const int r1 = addWaterRow(db, s("C1"), s("01"), "30");
    const QString id = remit(*conn, s("C1"), QString::number(r1), "40");
    // Hold the customer so that both queue on it, then let them go.
    hold();
    Racer a(db, s("li"), kPassword, [&](ProviderConnection& c) { return reverse(c, id); });
    Racer b(db, s("chief"), kPassword, [&](ProviderConnection& c) { return unpay(c, id); });
    waitForLockWaiters(db, 2);
    release();
    const QStringList results{a.result(), b.result()};
    EXPECT_EQ(results.filter(s("!")).size(), 1) << results.join(u' ').toStdString();
    EXPECT_EQ(db.scalar(s("SELECT COUNT(*) FROM TM_Details")).toInt(), 2);
    EXPECT_EQ(advance("C1"), s("0"));
}

// A reversal racing a refund of the same payment: the customer is paid back
// once; the later of the two is refused.
TEST_F(FollowUpsRace, ReversalRacingARefundPaysBackOnce) {
    db.exec(s("UPDATE SY_Params SET TM_ReFoundCanMinus = 1 WHERE RecNo = 1"));
    const int r1 = addWaterRow(db, s("C1"), s("01"), "100");
    const QString id = remit(*conn, s("C1"), QString::number(r1), "100");
    hold();
    // The refund queues first, so the reversal meets a payment paid back.
    Racer b(db, s("chief"), kPassword, [&](ProviderConnection& c) { return refundAsWindow(c, s("C1-M"), {"-100"}); });
    waitForLockWaiters(db, 1);
    Racer a(db, s("li"), kPassword, [&](ProviderConnection& c) { return reverse(c, id); });
    waitForLockWaiters(db, 2);
    release();
    const QStringList results{a.result(), b.result()};
    EXPECT_EQ(b.result().size(), 16) << results.join(u' ').toStdString();
    EXPECT_TRUE(a.result().startsWith(s("!proc:用户[C1]已退款"))) << results.join(u' ').toStdString();
    EXPECT_EQ(db.scalar(s("SELECT COUNT(*) FROM TM_Details")).toInt(), 2);
    Decimal net;
    QSqlQuery q = db.exec(s("SELECT PaiedTotail FROM TM_Details"));
    while (q.next())
        net += Decimal::fromString(exactText(q.value(0)));
    EXPECT_EQ(net, Decimal(0)); // paid 100, paid back 100 once
}
