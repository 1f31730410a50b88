// The posting routine through TM_RemitDATA on both backends: collections,
// deposits and write-offs move the advance and link the rows exactly once;
// every refusal writes nothing; every case ends with the money invariants.
// On PostgreSQL, two sessions race for one customer.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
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

const QString kPassword = QStringLiteral("cashier-pw");

QString ym() { return QString::number(QDate::currentDate().year() * 100 + QDate::currentDate().month()); }

class Posting : public ::testing::Test {
protected:
    void SetUp() override {
        const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        for (const char* company : {"01", "02"})
            addCompany(db, QString::fromLatin1(company), first);
        db.exec(QStringLiteral("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                               "VALUES ('sf', 'cashiers', '1', '收费', '')"));
        for (int code : {server::rights::kCounterPost, server::rights::kAdvanceDeduct, server::rights::kDeposit,
                         server::rights::kWriteOff})
            db.exec(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('sf', :f)"),
                    {{QStringLiteral("f"), code}});
        // li and wang collect for company 01; zhang has no rights.
        for (const char* user : {"li", "wang", "zhang"}) {
            db.exec(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, "
                                   "suStates, suChangePSWSelf, suCompanyLists) VALUES (:c, :c, :p, '', '01', 0, 1, '')"),
                    {{QStringLiteral("c"), QString::fromLatin1(user)},
                     {QStringLiteral("p"), server::hashPassword(kPassword, true)}});
            if (QByteArray(user) != "zhang")
                db.exec(QStringLiteral("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                                       "VALUES (:c, 'sf', :c, 'cashiers')"),
                        {{QStringLiteral("c"), QString::fromLatin1(user)}});
        }
        addCustomer(db, QStringLiteral("C1"), QStringLiteral("01"));
        addCustomer(db, QStringLiteral("C2"), QStringLiteral("01"), "100");
        addCustomer(db, QStringLiteral("C9"), QStringLiteral("02"));
        conn = session(QStringLiteral("li"));
    }
    void TearDown() override { EXPECT_MONEY_INVARIANTS(db); }

    std::unique_ptr<LocalConnection> session(const QString& user) {
        return loggedInSession(db, user, kPassword);
    }

    static QString remit(ProviderConnection& c, const QString& cust, const QString& rows, const char* paid,
                         const QString& toll = QStringLiteral("001"), const QString& wsRows = QString(),
                         const QString& request = QString()) {
        QVariantList args{QStringLiteral("somebody"), QStringLiteral("1999-01-01"), cust, rows,
                          QString::fromLatin1(paid), 0, QVariant(), toll, QStringLiteral("test"), wsRows};
        if (!request.isEmpty())
            args << request;
        const CallResult r = c.callProcedure(QStringLiteral("TM_RemitDATA"), args);
        return r.data.rows.value(0).value(0).toString();
    }
    // What a refused posting must leave untouched.
    QString snapshot() {
        QStringList s;
        for (const char* sql : {"SELECT COUNT(*) FROM TM_Details", "SELECT COUNT(*) FROM TM_ChargeRows",
                                "SELECT COUNT(*) FROM TM_MoneyLog", "SELECT COUNT(*) FROM RE_DATA WHERE Charged = 1",
                                "SELECT COUNT(*) FROM CH_WSTotail WHERE Charged = 1"})
            s << db.scalar(QString::fromLatin1(sql)).toString();
        for (const QVariant& v : {db.scalar(QStringLiteral("SELECT Advance FROM CM_Files WHERE CustID = 'C1'")),
                                  db.scalar(QStringLiteral("SELECT Advance FROM CM_Files WHERE CustID = 'C2'"))})
            s << storedText(v);
        return s.join(u'|');
    }
    static QString storedText(const QVariant& v) { return Exact::fromText(v.toString()).toString(); }
    QString charge(const QString& id, const char* column) {
        return storedText(db.scalar(QStringLiteral("SELECT %1 FROM TM_Details WHERE ChargeID = :id").arg(QString::fromLatin1(column)),
                                    {{QStringLiteral("id"), id}}));
    }
    QString advance(const char* cust) {
        return storedText(db.scalar(QStringLiteral("SELECT Advance FROM CM_Files WHERE CustID = :c"),
                                    {{QStringLiteral("c"), QString::fromLatin1(cust)}}));
    }

    TestDb db;
    std::unique_ptr<LocalConnection> conn;
};

} // namespace

TEST_F(Posting, CollectionsDepositsAndWriteOffs) {
    const int r1 = addWaterRow(db, QStringLiteral("C1"), QStringLiteral("01"), "30");
    const int r2 = addWaterRow(db, QStringLiteral("C1"), QStringLiteral("01"), "20.5");
    const int s1 = addSanitationRow(db, QStringLiteral("C1"), QStringLiteral("01"), "4.16", "5", ym().toInt());
    // Exact payment of two water rows and a sanitation row.
    const QString a = remit(*conn, QStringLiteral("C1"), QStringLiteral("%1;%2").arg(r2).arg(r1), "59.66",
                            QStringLiteral("001"), QString::number(s1));
    EXPECT_EQ(a.size(), 16);
    EXPECT_EQ(charge(a, "DealTotail"), QStringLiteral("59.66"));
    EXPECT_EQ(charge(a, "BalanceTotail"), QStringLiteral("0"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT ChargeUser FROM TM_Details WHERE ChargeID = :id"), {{QStringLiteral("id"), a}})
                  .toString(), QStringLiteral("li")); // the session's, not the argument
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT date_text(ChargeDate) FROM TM_Details WHERE ChargeID = :id"),
                        {{QStringLiteral("id"), a}}).toString(), QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_ChargeRows WHERE ChargeID = :id"), {{QStringLiteral("id"), a}})
                  .toInt(), 3);
    // Overpayment: the surplus becomes advance.
    const int r3 = addWaterRow(db, QStringLiteral("C1"), QStringLiteral("01"), "30");
    const QString b = remit(*conn, QStringLiteral("C1"), QString::number(r3), "40");
    EXPECT_EQ(charge(b, "ThisAdv"), QStringLiteral("10"));
    EXPECT_EQ(advance("C1"), QStringLiteral("10"));
    // The advance pays: nothing collected, the balance used up and the rest kept.
    const int r4 = addWaterRow(db, QStringLiteral("C2"), QStringLiteral("01"), "30");
    const QString c = remit(*conn, QStringLiteral("C2"), QString::number(r4), "0");
    EXPECT_EQ(charge(c, "ThisMinus") + u'/' + charge(c, "ThisAdv") + u'/' + advance("C2"), QStringLiteral("100/70/70"));
    // A deposit of the advance toll and its write-off.
    const QString d = remit(*conn, QStringLiteral("C1"), QString(), "50", QStringLiteral("005"));
    EXPECT_EQ(advance("C1"), QStringLiteral("60"));
    const QString w = remit(*conn, QStringLiteral("C1"), QString(), "-50", QStringLiteral("005"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT RefChargeID FROM TM_Details WHERE ChargeID = :id"), {{QStringLiteral("id"), w}})
                  .toString(), d);
    EXPECT_EQ(charge(w, "ThisMinus") + u'/' + advance("C1"), QStringLiteral("50/10"));
    // Written off once only.
    EXPECT_TRUE(refusal([&] { remit(*conn, QStringLiteral("C1"), QString(), "-50", QStringLiteral("005")); })
                    .startsWith(QStringLiteral("proc:")));
    // Advance deduction (005) within and beyond the tolerance of 5.
    db.exec(QStringLiteral("UPDATE SY_Params SET Adv_Condition = 1, Adv_ConTotail = 5"));
    const int r5 = addWaterRow(db, QStringLiteral("C1"), QStringLiteral("01"), "14");
    const QString e = remit(*conn, QStringLiteral("C1"), QString::number(r5), "0", QStringLiteral("005"));
    EXPECT_EQ(charge(e, "ThisMinus") + u'/' + advance("C1"), QStringLiteral("14/-4"));
    const int r6 = addWaterRow(db, QStringLiteral("C1"), QStringLiteral("01"), "2");
    const QString before = snapshot();
    EXPECT_TRUE(refusal([&] { remit(*conn, QStringLiteral("C1"), QString::number(r6), "0", QStringLiteral("005")); })
                    .startsWith(QStringLiteral("proc:")));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Posting, RefusalsWriteNothing) {
    const int mine = addWaterRow(db, QStringLiteral("C1"), QStringLiteral("01"), "30");
    const int other = addWaterRow(db, QStringLiteral("C2"), QStringLiteral("01"), "10");
    const int unissued = addWaterRow(db, QStringLiteral("C1"), QStringLiteral("01"), "10");
    db.exec(QStringLiteral("UPDATE RE_DATA SET Audited = 0 WHERE RecNo = :r"), {{QStringLiteral("r"), unissued}});
    const int held = addWaterRow(db, QStringLiteral("C1"), QStringLiteral("01"), "10");
    db.exec(QStringLiteral("INSERT INTO BK_History (CustID, CompCode, Succeed, HoldRef) VALUES ('C1', '01', '0', 'B1')"));
    db.exec(QStringLiteral("UPDATE RE_DATA SET Banked = 1, HoldRef = 'B1' WHERE RecNo = :r"), {{QStringLiteral("r"), held}});
    const int foreign = addWaterRow(db, QStringLiteral("C9"), QStringLiteral("02"), "10");
    remit(*conn, QStringLiteral("C1"), QString::number(mine), "30");
    auto zhang = session(QStringLiteral("zhang"));
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* expected; ///< code and the start of the text
    };
    const QString shortText = QString::fromUtf16(server::kCounterShortMessage);
    const QList<Case> cases = {
        {"a row of another customer", [&] { remit(*conn, QStringLiteral("C1"), QString::number(other), "10"); },
         "proc:收费记录"},
        {"an unissued row", [&] { remit(*conn, QStringLiteral("C1"), QString::number(unissued), "10"); }, "proc:收费记录"},
        {"a charged row", [&] { remit(*conn, QStringLiteral("C1"), QString::number(mine), "30"); },
         "proc:部分欠费已被收取,请重新查询"},
        {"a held row", [&] { remit(*conn, QStringLiteral("C1"), QString::number(held), "10"); }, "proc:收费记录"},
        {"another company", [&] { remit(*conn, QStringLiteral("C9"), QString::number(foreign), "10"); }, "auth:"},
        {"no right", [&] { remit(*zhang, QStringLiteral("C2"), QString::number(other), "10"); }, "auth:"},
        {"a deposit of 0", [&] { remit(*conn, QStringLiteral("C1"), QString(), "0"); }, "proc:预存金额必须大于0"},
        {"the counter short of the due", [&] { remit(*conn, QStringLiteral("C2"), QString::number(other), "-1"); },
         "args:"},
        {"malformed amount", [&] { remit(*conn, QStringLiteral("C2"), QString::number(other), "1e3"); }, "args:"},
        {"five decimals", [&] { remit(*conn, QStringLiteral("C2"), QString::number(other), "10.00001"); }, "args:"},
        {"beyond the money column", [&] { remit(*conn, QStringLiteral("C1"), QString(), "1000000000000000"); }, "args:"},
        {"malformed list", [&] { remit(*conn, QStringLiteral("C2"), QStringLiteral("1;x"), "10"); }, "args:"},
        {"a row twice", [&] { remit(*conn, QStringLiteral("C2"), QStringLiteral("%1;%1").arg(other), "10"); }, "args:"},
        {"unknown customer", [&] { remit(*conn, QStringLiteral("NOBODY"), QString(), "10"); }, "proc:未找到编号为"},
        {"unknown toll type", [&] { remit(*conn, QStringLiteral("C1"), QString(), "10", QStringLiteral("099")); }, "args:"},
    };
    const QString before = snapshot();
    for (const Case& c : cases) {
        const QString got = refusal(c.call);
        EXPECT_TRUE(got.startsWith(QString::fromUtf8(c.expected))) << c.name << ": " << got.toStdString();
        EXPECT_EQ(snapshot(), before) << c.name;
    }
    // The counter refuses a payment that leaves the balance below 0, with its text.
    db.exec(QStringLiteral("UPDATE CM_Files SET Advance = 0 WHERE CustID = 'C2'"));
    const QString before2 = snapshot();
    EXPECT_EQ(refusal([&] { remit(*conn, QStringLiteral("C2"), QString::number(other), "9.99"); }),
              QStringLiteral("proc:") + shortText);
    EXPECT_EQ(snapshot(), before2);
    db.exec(QStringLiteral("UPDATE CM_Files SET Advance = 100 WHERE CustID = 'C2'"));
    // A closed period refuses every posting.
    db.exec(QStringLiteral("UPDATE SY_MonthCheck SET IsCheck = 1 WHERE CompCode = '01'"));
    EXPECT_TRUE(refusal([&] { remit(*conn, QStringLiteral("C1"), QString(), "10"); }).startsWith(QStringLiteral("proc:营业日期")));
    db.exec(QStringLiteral("UPDATE SY_MonthCheck SET IsCheck = 0 WHERE CompCode = '01'"));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Posting, AnotherCollectorsDepositIsNotWrittenOff) {
    auto wang = session(QStringLiteral("wang"));
    remit(*wang, QStringLiteral("C1"), QString(), "30", QStringLiteral("005"));
    db.exec(QStringLiteral("INSERT INTO SY_UserFunc (sufUserCode, sufFunCode) VALUES ('li', :f)"),
            {{QStringLiteral("f"), server::rights::kOtherCollector}});
    EXPECT_EQ(refusal([&] { remit(*conn, QStringLiteral("C1"), QString(), "-30", QStringLiteral("005")); }),
              QStringLiteral("proc:") + QString::fromUtf16(server::kWriteOffCollectorMessage));
    EXPECT_EQ(advance("C1"), QStringLiteral("30"));
}

TEST_F(Posting, ARequestIdPostsOnce) {
    const QString first = remit(*conn, QStringLiteral("C1"), QString(), "25", QStringLiteral("001"), QString(),
                                QStringLiteral("req-1"));
    const QString again = remit(*conn, QStringLiteral("C1"), QString(), "25", QStringLiteral("001"), QString(),
                                QStringLiteral("req-1"));
    EXPECT_EQ(again, first);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_Details")).toInt(), 1);
    EXPECT_EQ(advance("C1"), QStringLiteral("25"));
}

namespace {

QVariant dec(const char* text) { return QVariant::fromValue(Decimal::fromString(QString::fromLatin1(text))); }

// TM_RemitDATA with every value as given, as the windows' wrappers send
// them (TMainDM::TollRemitData: amounts as the money type).
QString remitValues(ProviderConnection& c, const QString& cust, const QString& rows, const QVariant& paid, int payKind,
                    const QVariant& cash, const QString& toll = QStringLiteral("001"), const QVariant& expectedDue = {},
                    const QString& request = QString()) {
    const CallResult r = c.callProcedure(QStringLiteral("TM_RemitDATA"),
                                         {QStringLiteral("somebody"), QStringLiteral("1999-01-01"), cust, rows, paid,
                                          payKind, cash, toll, QStringLiteral("test"), QString(), request, expectedDue});
    return r.data.rows.value(0).value(0).toString();
}

} // namespace

// One reader of amounts: the money type, a whole number and its text all
// count, a zero is an amount, only an absent value or blank text is absent;
// what is no amount, or more than the money type holds, is refused with the
// money error and writes nothing.
TEST_F(Posting, AmountsAsTheWindowsSendThem) {
    struct Case {
        const char* name;
        QVariant paid;
        int payKind;
        QVariant cash;
        const char* cashBank; ///< stored "cash/bank", or the refusal's start
    };
    const QList<Case> cases = {
        {"cash part as the money type", dec("347.20"), 1, dec("173.60"), "173.6/173.6"},
        {"cash part as text", dec("347.20"), 1, QStringLiteral(" 173.60 "), "173.6/173.6"},
        {"cash part as a whole number", QVariant(347), 1, QVariant(173), "173/174"},
        {"a zero cash part is an amount", dec("347.20"), 0, dec("0"), "0/347.2"},
        {"no cash part", dec("347.20"), 1, QVariant(), "0/347.2"},
        {"blank text is no cash part", dec("347.20"), 0, QStringLiteral("  "), "347.2/0"},
        {"a cash part above the amount", dec("347.20"), 1, dec("347.21"), "args:现金金额[347.21]超出实收金额"},
        {"a negative cash part", dec("347.20"), 1, dec("-0.01"), "args:现金金额"},
        {"a floating-point amount", QVariant(347.2), 1, QVariant(), "args:实收金额不是有效的金额"},
        {"a floating-point cash part", dec("347.20"), 1, QVariant(173.6), "args:现金金额不是有效的金额"},
        {"a flag is no amount", QVariant(true), 1, QVariant(), "args:实收金额不是有效的金额"},
        {"beyond the money type, as text", QStringLiteral("930000000000000"), 0, QVariant(),
         "args:实收金额[930000000000000]金额超出系统允许的范围"},
        {"beyond the money type, as a whole number", QVariant(qlonglong(1000000000000000LL)), 0, QVariant(),
         "args:实收金额[1000000000000000]金额超出系统允许的范围"},
        {"no number at all", QVariant(qulonglong(18446744073709551615ULL)), 0, QVariant(), "args:实收金额"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = snapshot();
        QString id;
        const QString refused = refusal([&] { id = remitValues(*conn, QStringLiteral("C1"), QString(), c.paid, c.payKind, c.cash); });
        const QString expected = QString::fromUtf8(c.cashBank);
        if (expected.contains(u':')) {
            EXPECT_TRUE(refused.startsWith(expected)) << refused.toStdString();
            EXPECT_EQ(snapshot(), before);
        } else {
            ASSERT_EQ(refused, QString());
            EXPECT_EQ(charge(id, "CashTotail") + u'/' + charge(id, "BankTotail"), expected);
        }
        EXPECT_MONEY_INVARIANTS(db);
    }
    // The expected due as the money type: a cent off is stale.
    const int row = addWaterRow(db, QStringLiteral("C2"), QStringLiteral("01"), "30");
    const QString before = snapshot();
    EXPECT_TRUE(refusal([&] {
        remitValues(*conn, QStringLiteral("C2"), QString::number(row), dec("30"), 0, QVariant(), QStringLiteral("001"),
                    dec("30.01"));
    }).startsWith(QStringLiteral("proc:应收金额已变为30.00(查询时为30.01)")));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(remitValues(*conn, QStringLiteral("C2"), QString::number(row), dec("30"), 0, QVariant(),
                          QStringLiteral("001"), dec("30"))
                  .size(),
              16);
    // A balance the payment would take past what the money type holds.
    db.exec(QStringLiteral("UPDATE CM_Files SET Advance = 900000000000000 WHERE CustID = 'C9'"));
    db.exec(QStringLiteral("UPDATE SY_Users SET suCompanyLists = '02' WHERE suUserCode = 'li'"));
    conn.reset(); // li again, now also working for 02
    conn = session(QStringLiteral("li"));
    const QString before2 = snapshot();
    EXPECT_EQ(refusal([&] { remitValues(*conn, QStringLiteral("C9"), QString(), dec("900000000000000"), 0, QVariant()); }),
              QStringLiteral("proc:") + QString::fromUtf16(server::kAmountRangeMessage));
    EXPECT_EQ(snapshot(), before2);
    db.exec(QStringLiteral("UPDATE CM_Files SET Advance = 0 WHERE CustID = 'C9'"));
}

// A request id belongs to its customer and company: another customer's
// repeat is refused and posts nothing (that customer still owes); the same
// customer's repeat, from any of its cashiers, answers the first charge.
TEST_F(Posting, ARequestIdBelongsToItsCustomerAndCompany) {
    db.exec(QStringLiteral("UPDATE SY_Users SET suCompanyLists = '02' WHERE suUserCode = 'wang'"));
    auto wang = session(QStringLiteral("wang"));
    const int row = addWaterRow(db, QStringLiteral("C2"), QStringLiteral("01"), "30");
    const int foreign = addWaterRow(db, QStringLiteral("C9"), QStringLiteral("02"), "12");
    const QString first = remitValues(*conn, QStringLiteral("C1"), QString(), dec("25"), 0, QVariant(),
                                      QStringLiteral("001"), QVariant(), QStringLiteral("req-7"));
    ASSERT_EQ(first.size(), 16);
    const QString before = snapshot();
    const QString refused = QStringLiteral("proc:请求编号[req-7]已用于其他用户的收费,不能重复使用!");
    EXPECT_EQ(refusal([&] {
                  remitValues(*conn, QStringLiteral("C2"), QString::number(row), dec("30"), 0, QVariant(),
                              QStringLiteral("001"), QVariant(), QStringLiteral("req-7"));
              }),
              refused);
    EXPECT_EQ(refusal([&] {
                  remitValues(*wang, QStringLiteral("C9"), QString::number(foreign), dec("12"), 0, QVariant(),
                              QStringLiteral("001"), QVariant(), QStringLiteral("req-7"));
              }),
              refused);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(remitValues(*wang, QStringLiteral("C1"), QString(), dec("25"), 0, QVariant(), QStringLiteral("001"),
                          QVariant(), QStringLiteral("req-7")),
              first);
    EXPECT_EQ(snapshot(), before);
}

// Rows are collected by the counter (5010001), the batch wizard (5012) and
// hand invoicing (5015): each of these rights posts them; a deposit right
// alone does not.
TEST_F(Posting, TheRightFollowsTheRoute) {
    struct Case {
        const char* user;
        int right;
        bool posts;
    };
    const Case cases[] = {{"batch", 5012, true}, {"hand", 5015, true}, {"teller", 5304, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        const QString user = QString::fromLatin1(c.user);
        db.exec(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, suStates, "
                               "suChangePSWSelf, suCompanyLists) VALUES (:c, :c, :p, '', '01', 0, 1, '')"),
                {{QStringLiteral("c"), user}, {QStringLiteral("p"), server::hashPassword(kPassword, true)}});
        db.exec(QStringLiteral("INSERT INTO SY_UserFunc (sufUserCode, sufFunCode) VALUES (:c, :f)"),
                {{QStringLiteral("c"), user}, {QStringLiteral("f"), c.right}});
        auto s = session(user);
        const int row = addWaterRow(db, QStringLiteral("C1"), QStringLiteral("01"), "18.5");
        const QString refused = refusal([&] {
            remitValues(*s, QStringLiteral("C1"), QString::number(row), dec("18.5"), 0, QVariant());
        });
        EXPECT_EQ(refused.isEmpty(), c.posts) << refused.toStdString();
        if (!c.posts)
            EXPECT_TRUE(refused.startsWith(QStringLiteral("auth:")));
    }
}

// The counter's proposal (the money core's rule the window uses) is what
// the posting accepts, whatever the balance: a small debt below TM_MinusAdv
// is still added (12.80 owed with -0.50: 14.00, not 13.00).
TEST_F(Posting, TheCounterProposesWhatThePostingAccepts) {
    db.exec(QStringLiteral("UPDATE SY_Params SET TM_MinusAdv = 10"));
    struct Case {
        const char* balance;
        const char* due;
        int mode;
        const char* proposed;
    };
    const Case cases[] = {{"-0.5", "12.80", 2, "14"},   {"-0.5", "12.80", 1, "13.3"}, {"-0.5", "12.80", 0, "13.3"},
                          {"-25", "12.80", 2, "38"},    {"5", "12.80", 2, "13"},      {"5", "12.05", 2, "13"},
                          {"20", "12.80", 2, "0"},      {"0", "12.30", 1, "12.3"},    {"-0.04", "12.30", 1, "12.4"}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 owed with %2, mode %3").arg(c.due, c.balance).arg(c.mode).toStdString());
        const QString cust = QStringLiteral("P%1").arg(++n);
        addCustomer(db, cust, QStringLiteral("01"), c.balance);
        const int row = addWaterRow(db, cust, QStringLiteral("01"), c.due);
        const Decimal paid = money::proposePaid(Decimal::fromString(QString::fromLatin1(c.due)),
                                                Decimal::fromString(QString::fromLatin1(c.balance)), c.mode,
                                                Decimal(10));
        EXPECT_EQ(Exact(paid).toString(), QString::fromLatin1(c.proposed));
        EXPECT_EQ(refusal([&] {
                      remitValues(*conn, cust, QString::number(row), QVariant::fromValue(paid), 0, QVariant());
                  }),
                  QString());
    }
}

class PostingRace : public Posting {
protected:
    void SetUp() override {
        Posting::SetUp();
        if (!db.isPostgres())
            GTEST_SKIP() << "two writers at once need PostgreSQL";
    }
    // Holds customer C1 locked until release(), so that the racers queue on it.
    void hold() {
        conn.reset(); // li's session ends: li races from a thread of its own
        QSqlDatabase d = db.db();
        ASSERT_TRUE(d.transaction());
        QSqlQuery(d).exec(QStringLiteral("SELECT Advance FROM CM_Files WHERE CustID = 'C1' FOR UPDATE"));
    }
    // Waits until `n` sessions wait for a lock, then lets them go.
    void releaseWhenWaiting(int n) {
        waitForLockWaiters(db, n);
        db.db().commit();
    }
};

TEST_F(PostingRace, TwoCashiersOneCustomerOneWins) {
    const int r1 = addWaterRow(db, QStringLiteral("C1"), QStringLiteral("01"), "30");
    const int r2 = addWaterRow(db, QStringLiteral("C1"), QStringLiteral("01"), "20");
    const QString rows = QStringLiteral("%1;%2").arg(r1).arg(r2);
    hold();
    Racer a(db, QStringLiteral("li"), kPassword, [&](ProviderConnection& c) { return remit(c, QStringLiteral("C1"), rows, "50"); });
    Racer b(db, QStringLiteral("wang"), kPassword, [&](ProviderConnection& c) { return remit(c, QStringLiteral("C1"), rows, "50"); });
    releaseWhenWaiting(2);
    const QStringList results{a.result(), b.result()};
    EXPECT_EQ(results.filter(QStringLiteral("!")).size(), 1) << results.join(u' ').toStdString();
    EXPECT_EQ(results.filter(QStringLiteral("!proc:部分欠费已被收取,请重新查询")).size(), 1) << results.join(u' ').toStdString();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_Details")).toInt(), 1);
    EXPECT_EQ(advance("C1"), QStringLiteral("0"));
}

TEST_F(PostingRace, TwoDepositsBothLand) {
    hold();
    Racer a(db, QStringLiteral("li"), kPassword, [&](ProviderConnection& c) { return remit(c, QStringLiteral("C1"), QString(), "10"); });
    Racer b(db, QStringLiteral("wang"), kPassword, [&](ProviderConnection& c) { return remit(c, QStringLiteral("C1"), QString(), "15"); });
    releaseWhenWaiting(2);
    EXPECT_FALSE(a.result().startsWith(u'!')) << a.result().toStdString();
    EXPECT_FALSE(b.result().startsWith(u'!')) << b.result().toStdString();
    EXPECT_EQ(advance("C1"), QStringLiteral("25"));
}

TEST_F(PostingRace, RacingResendsPostOnce) {
    hold();
    auto send = [&](ProviderConnection& c) {
        return remit(c, QStringLiteral("C1"), QString(), "10", QStringLiteral("001"), QString(), QStringLiteral("req-9"));
    };
    Racer a(db, QStringLiteral("li"), kPassword, send);
    Racer b(db, QStringLiteral("wang"), kPassword, send);
    releaseWhenWaiting(2);
    EXPECT_EQ(a.result(), b.result());
    EXPECT_FALSE(a.result().startsWith(u'!')) << a.result().toStdString();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_Details")).toInt(), 1);
}

TEST_F(PostingRace, ASerializationFailureIsRunAgain) {
    // The first money log entry fails as a lost serialization would; the
    // sequence keeps counting through the rollback.
    QSqlQuery q(db.db());
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE SEQUENCE aq_test_fail_once")));
    ASSERT_TRUE(q.exec(QStringLiteral(
        "CREATE FUNCTION aq_test_fail_once() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "IF nextval('aq_test_fail_once') = 1 THEN RAISE EXCEPTION 'forced' USING ERRCODE = '40001'; END IF; "
        "RETURN NEW; END $$")));
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER aq_test_fail_once BEFORE INSERT ON TM_MoneyLog "
                                      "FOR EACH ROW EXECUTE FUNCTION aq_test_fail_once()")));
    const QString id = remit(*conn, QStringLiteral("C1"), QString(), "10");
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_Details")).toInt(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT nextval('aq_test_fail_once')")).toInt(), 3);
    EXPECT_EQ(advance("C1"), QStringLiteral("10"));
    EXPECT_EQ(id.size(), 16);
}
