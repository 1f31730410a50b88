// The bill rows of a charge (TM_SetInvDatas, TM_InvIsCreated), both
// backends: bills per mode, the advance on one bill, the kinds apart (sewage,
// sanitation, VAT shares), a second call that answers the rows it made,
// voided bills made again only on request, deposits, and the refusals. On
// PostgreSQL two sessions bill the same charge at once. Every case ends with
// the money invariants.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "platform/appserver/procedures/InvDatas.h"
#include "platform/appserver/procedures/Posting.h"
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

const QString kPw = QStringLiteral("bills-pw");
QString u(const char* s) { return QString::fromUtf8(s); }

class InvDatas : public ::testing::Test {
protected:
    void SetUp() override {
        const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        for (const char* company : {"01", "02"})
            addCompany(db, QString::fromLatin1(company), first);
        db.exec(u("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                  "VALUES ('sf', 'cashiers', '1', '收费', '')"));
        for (int code : {5010, server::rights::kCounterPost, server::rights::kDeposit})
            db.exec(u("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('sf', :f)"), {{u("f"), code}});
        // li and wang collect for 01, wu for 02; zhang has no rights.
        for (const auto& [user, company] : {std::pair{"li", "01"}, std::pair{"wang", "01"}, std::pair{"wu", "02"},
                                            std::pair{"zhang", "01"}}) {
            db.exec(u("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, suStates, "
                      "suChangePSWSelf, suCompanyLists) VALUES (:c, :c, :p, '', :co, 0, 1, '')"),
                    {{u("c"), u(user)}, {u("p"), server::hashPassword(kPw, true)}, {u("co"), u(company)}});
            if (QByteArray(user) != "zhang")
                db.exec(u("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                          "VALUES (:c, 'sf', :c, 'cashiers')"),
                        {{u("c"), u(user)}});
        }
        for (const char* cust : {"A", "B", "C", "D"})
            addCustomer(db, u(cust), u("01"));
        db.exec(u("UPDATE SY_Params SET WSToll = 1, TM_InvPR = 0, TM_InvWS = 0"));
        conn = session(u("li"));
    }
    void TearDown() override { EXPECT_MONEY_INVARIANTS(db); }

    std::unique_ptr<LocalConnection> session(const QString& user,
                                             const QString& mac = QStringLiteral("02-00-00-00-00-01")) {
        return loggedInSession(db, user, kPw, mac);
    }
    static QString remit(ProviderConnection& c, const QString& cust, const QString& rows, const QString& paid,
                         const QString& wsRows = QString(), const QString& vat = QString()) {
        const QVariantList args{u("x"),     u("x"),     cust,      rows,       paid, 0, QVariant(),
                                u("001"),   u("counter"), wsRows, QString(), QVariant(), vat};
        return c.callProcedure(u("TM_RemitDATA"), args).data.rows.value(0).value(0).toString();
    }
    // The kind's rows as the procedure answers them: "RecNo" list.
    static QList<qint64> bills(ProviderConnection& c, const QString& charge, int mode, int type, bool add = false,
                               bool vat = false) {
        const CallResult r = c.callProcedure(u("TM_SetInvDatas"), {charge, mode, type, add ? 1 : 0, vat ? u("True") : u("False")});
        QList<qint64> out;
        for (const Row& row : r.data.rows)
            out << row.value(0).toLongLong();
        return out;
    }
    // "type:sum:advance" of each bill of the charge, by RecNo.
    QStringList stored(const QString& charge) {
        QStringList out;
        QSqlQuery q = db.exec(u("SELECT BillType, SumTotail, ATotail9, BillNo, Printed, ChargeUser "
                                "FROM TM_BillDetail WHERE ChargeID = :c ORDER BY RecNo"),
                              {{u("c"), charge}});
        while (q.next()) {
            out << u("%1:%2:%3").arg(q.value(0).toInt()).arg(exactTextOrNull(q.value(1)), exactTextOrNull(q.value(2)));
            EXPECT_EQ(q.value(3).toInt(), 0);
            EXPECT_EQ(q.value(4).toInt(), 0);
            EXPECT_EQ(q.value(5).toString().trimmed(), u("li"));
        }
        return out;
    }
    int billCount() { return db.scalar(u("SELECT COUNT(*) FROM TM_BillDetail")).toInt(); }
    // Bills of the earlier cases of the mode table (3, then 2).
    static int billsBefore(int mode) { return mode == 0 ? 0 : mode == 1 ? 3 : 5; }

    // A's rows: meter A-M Jan 30 and Mar 20, meter A-M2 Feb 10; sanitation
    // of A-M Jan 9.16, Feb 3 (no month row: carried into Mar), Mar 0.5.
    // Due 72.66, paid 73: an advance of 0.34.
    QString postSeed(const QString& cust) {
        const int jan = addWaterRow(db, cust, u("01"), "30", 202401);
        const int feb = addWaterRow(db, cust, u("01"), "10", 202402);
        db.exec(u("UPDATE RE_DATA SET MeterNo = :m WHERE RecNo = :r"), {{u("m"), cust + u("-M2")}, {u("r"), feb}});
        const int mar = addWaterRow(db, cust, u("01"), "20", 202403);
        const int s1 = addSanitationRow(db, cust, u("01"), "4.16", "5", 202401);
        const int s2 = addSanitationRow(db, cust, u("01"), "1", "2", 202402);
        const int s3 = addSanitationRow(db, cust, u("01"), "0.5", "0", 202403);
        return remit(*conn, cust, u("%1;%2;%3").arg(jan).arg(feb).arg(mar), u("73"),
                     u("%1;%2;%3").arg(s1).arg(s2).arg(s3));
    }

    TestDb db;
    std::unique_ptr<LocalConnection> conn;
};

} // namespace

TEST_F(InvDatas, WaterBillsByModeCarryTheAdvanceOnceAndAreMadeOnce) {
    struct Case {
        const char* cust;
        int mode;
        QStringList bills;
    };
    const Case cases[] = {
        // 0: per meter and month, the Feb sanitation with Mar's month row.
        {"A", 0, {u("0:39.16:0.34"), u("0:23.5:0"), u("0:10:0")}},
        // 1: per meter.
        {"B", 1, {u("0:62.66:0.34"), u("0:10:0")}},
        // 2: one bill for the charge.
        {"C", 2, {u("0:72.66:0.34")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const QString charge = postSeed(u(c.cust));
        ASSERT_FALSE(charge.isEmpty());
        EXPECT_FALSE(conn->callProcedure(u("TM_InvIsCreated"), {charge, 0}).data.rows.value(0).value(0).toInt());
        // How many bills printing takes, before and after they are made.
        const auto needed = [&] {
            return conn->callProcedure(u("TM_InvBillsNeeded"), {charge, c.mode, 0, 0}).data.rows.value(0).value(0).toInt();
        };
        EXPECT_EQ(needed(), c.bills.size());
        EXPECT_EQ(billCount() , billsBefore(c.mode));
        const QList<qint64> made = bills(*conn, charge, c.mode, 0);
        EXPECT_EQ(needed(), c.bills.size());
        EXPECT_EQ(stored(charge), c.bills);
        EXPECT_EQ(made.size(), c.bills.size());
        // A second call answers the same rows and writes nothing.
        const int before = billCount();
        EXPECT_EQ(bills(*conn, charge, c.mode, 0), made);
        EXPECT_EQ(bills(*conn, charge, 2, 0), made);
        EXPECT_EQ(billCount(), before);
        EXPECT_EQ(conn->callProcedure(u("TM_InvIsCreated"), {charge, 0}).data.rows.value(0).value(0).toInt(), 1);
    }
    // The months a bill covers and its detail line.
    EXPECT_EQ(db.scalar(u("SELECT String9 FROM TM_BillDetail WHERE SumTotail = 62.66")).toString(), u("2024.01-2024.03"));
    EXPECT_EQ(exactTextOrNull(db.scalar(u("SELECT WRTotail FROM TM_BillDetail WHERE SumTotail = 72.66"))), u("60"));
}

TEST_F(InvDatas, SewageSanitationAndVatHaveTheirOwnBills) {
    db.exec(u("UPDATE SY_Params SET TM_InvPR = 1, TM_InvWS = 1"));
    const int jan = addWaterRow(db, u("A"), u("01"), "30", 202401);
    db.exec(u("UPDATE RE_DATA SET PRTotail = 6, SumTotail = 36, PRCode = 'P1', PRTon = 3, PRPrice = 2, "
              "WRCode = 'W1', WRTon = 10, WRPrice = 3 WHERE RecNo = :r"),
            {{u("r"), jan}});
    const int ws = addSanitationRow(db, u("A"), u("01"), "4.16", "5", 202401);
    const QString charge = remit(*conn, u("A"), QString::number(jan), u("45.16"), QString::number(ws),
                                 u("%1:10").arg(jan));
    ASSERT_FALSE(charge.isEmpty());
    // Water bill + VAT share = the water amount.
    EXPECT_EQ(bills(*conn, charge, 0, 0, false, true).size(), 2);
    EXPECT_EQ(bills(*conn, charge, 0, 4).size(), 1);
    EXPECT_EQ(bills(*conn, charge, 0, 5).size(), 1);
    EXPECT_EQ(stored(charge), (QStringList{u("0:20:0"), u("2:10:0"), u("4:6:0"), u("5:9.16:0")}));
    EXPECT_EQ(db.scalar(u("SELECT PRCode FROM TM_BillDetail WHERE BillType = 4")).toString().trimmed(), u("P1"));
    EXPECT_EQ(exactTextOrNull(db.scalar(u("SELECT PRTon FROM TM_BillDetail WHERE BillType = 4"))), u("3"));
    EXPECT_EQ(exactTextOrNull(db.scalar(u("SELECT WRTon FROM TM_BillDetail WHERE BillType = 0"))), u("10"));
    // A water bill's VAT rows count as its kind: made once.
    EXPECT_EQ(bills(*conn, charge, 0, 0, false, true).size(), 2);
    EXPECT_EQ(billCount(), 4);
}

TEST_F(InvDatas, VoidedBillsAreMadeAgainOnlyOnRequestAndDepositsGetAnAdvanceBill) {
    const int jan = addWaterRow(db, u("A"), u("01"), "30", 202401);
    const QString charge = remit(*conn, u("A"), QString::number(jan), u("30"));
    const QList<qint64> first = bills(*conn, charge, 0, 0);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(bills(*conn, charge, 0, 0, true), first); // live bills: answered
    db.exec(u("UPDATE TM_BillDetail SET Canceled = 1"));
    EXPECT_EQ(bills(*conn, charge, 0, 0), first); // voided, not asked again
    const QList<qint64> again = bills(*conn, charge, 0, 0, true); // the new rows
    ASSERT_EQ(again.size(), 1);
    EXPECT_GT(again.first(), first.first());
    EXPECT_EQ(bills(*conn, charge, 0, 0, true).size(), 2); // now live: all rows answered

    const QString deposit = remit(*conn, u("B"), QString(), u("50"));
    EXPECT_EQ(bills(*conn, deposit, 0, 3).size(), 1);
    EXPECT_EQ(stored(deposit), QStringList{u("3:0:50")});
}

TEST_F(InvDatas, RefusalsWriteNothing) {
    const int jan = addWaterRow(db, u("A"), u("01"), "30", 202401);
    const QString charge = remit(*conn, u("A"), QString::number(jan), u("30"));
    const auto refused = [&](ProviderConnection& c, const QVariantList& args) {
        return refusal([&] { c.callProcedure(u("TM_SetInvDatas"), args); });
    };
    const QVariantList ok{charge, 0, 0, 0, 0};
    auto zhang = session(u("zhang"));
    auto wang = session(u("wang"));
    auto wu = session(u("wu"));
    EXPECT_TRUE(refused(*zhang, ok).startsWith(u("auth:")));
    EXPECT_TRUE(refused(*wang, ok).startsWith(u("auth:"))); // another cashier's charge
    EXPECT_TRUE(refused(*wu, ok).startsWith(u("auth:")));   // another company's
    EXPECT_EQ(refused(*conn, {u("0000000000009999"), 0, 0, 0, 0}),
              u("proc:流水号[0000000000009999]的收费记录不存在!"));
    EXPECT_TRUE(refused(*conn, {charge, 3, 0, 0, 0}).startsWith(u("args:")));
    EXPECT_TRUE(refused(*conn, {charge, 0, 6, 0, 0}).startsWith(u("args:")));
    EXPECT_TRUE(refused(*conn, {charge, 0, 0, u("maybe"), 0}).startsWith(u("args:")));
    // A returned charge and its return record get no bills.
    for (int state : {1, 2}) {
        db.exec(u("UPDATE TM_Details SET BillKind = :k WHERE ChargeID = :c"), {{u("k"), state}, {u("c"), charge}});
        EXPECT_EQ(refused(*conn, ok), u("proc:") + QString::fromUtf16(server::kReturnedChargeBills).arg(charge));
    }
    db.exec(u("UPDATE TM_Details SET BillKind = 0 WHERE ChargeID = :c"), {{u("c"), charge}});
    EXPECT_EQ(billCount(), 0);
    // With the right for other cashiers' charges wang may bill it.
    db.exec(u("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('sf', 5011003)"));
    EXPECT_EQ(bills(*wang, charge, 0, 0).size(), 1);
}

TEST_F(InvDatas, TwoSessionsBillTheSameChargeOnce) {
    if (!db.isPostgres())
        GTEST_SKIP() << "two writers at once: PostgreSQL";
    db.exec(u("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('sf', 5011003)"));
    const int r = addWaterRow(db, u("A"), u("01"), "30", 202401);
    const QString charge = remit(*conn, u("A"), QString::number(r), u("30"));
    auto other = session(u("wang"));
    // Both wait on the charge, held by a third transaction, then go at once.
    QSqlDatabase d = db.db();
    ASSERT_TRUE(d.transaction());
    QSqlQuery hold(d);
    ASSERT_TRUE(hold.exec(u("SELECT * FROM TM_Details WHERE ChargeID = '%1' FOR UPDATE").arg(charge)));
    QList<qint64> a, b;
    std::thread ta([&] { a = bills(*other, charge, 0, 0); });
    std::thread tb([&] { b = bills(*conn, charge, 0, 0); });
    waitForLockWaiters(db, 2);
    d.commit();
    ta.join();
    tb.join();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.size(), 1);
    EXPECT_EQ(billCount(), 1);
}

TEST_F(InvDatas, NumberStateIsScopedByCompanyKindAndInvoiceCode) {
    const auto state = [&](int type, int no, const char* code) {
        return conn->callProcedure(u("TM_GetBillNoState"), {type, no, u(code)}).data.rows.value(0).value(0).toInt();
    };
    const auto bill = [&](const char* company, int type, int no, const char* code, int printed, int canceled) {
        db.exec(u("INSERT INTO TM_BillDetail (BillNo, BillType, Printed, PrintDate, Canceled, CompCode, String8, "
                  "SumTotail, ATotail9) VALUES (:n, :t, :p, :d, :x, :c, :code, 0, 0)"),
                {{u("n"), no}, {u("t"), type}, {u("p"), printed}, {u("d"), QDateTime::currentDateTime()},
                 {u("x"), canceled}, {u("c"), u(company)}, {u("code"), u(code)}});
    };
    bill("01", 0, 1001, "WR-A", 0, 0);
    bill("01", 0, 1002, "WR-A", 1, 0);
    bill("01", 0, 1003, "WR-A", 1, 1);
    bill("02", 0, 1004, "WR-A", 1, 0);
    bill("01", 4, 1005, "", 1, 0);
    EXPECT_EQ(state(0, 1001, "WR-A"), 1);
    EXPECT_EQ(state(0, 1002, "WR-A"), 2);
    EXPECT_EQ(state(0, 1003, "WR-A"), 3);
    EXPECT_EQ(state(0, 1002, "WR-B"), 0); // another invoice code
    EXPECT_EQ(state(0, 1004, "WR-A"), 0); // another company's
    EXPECT_EQ(state(1, 1002, "WR-A"), 0); // another kind
    EXPECT_EQ(state(4, 1005, ""), 2);
    auto zhang = session(u("zhang"));
    EXPECT_TRUE(refusal([&] { zhang->callProcedure(u("TM_GetBillNoState"), {0, 1001, u("WR-A")}); }).startsWith(u("auth:")));
}

// A tier customer's month: 45 tons, 10 of them in the first band at 4.00 and
// 5 in the second at 6.00, the other 30 at the base 2.80 (154 water), 10
// tons of sewage at 1.00 and a late fee of 1.50. The bill shows each quantity
// and amount once, and its lines (the detail lines and the items besides
// water and sewage) add up to its total; over two months the lines add up.
TEST_F(InvDatas, TierLinesAreListedOnceAndTheLinesAddUpToTheTotal) {
    struct Case {
        const char* name;
        int months, mode;
        const char *baseTon, *baseAmount, *tier1, *tier2, *sum;
    };
    const Case cases[] = {
        {"one month", 1, 0, "30", "84", "40", "30", "165.5"},
        {"two months on one bill", 2, 2, "60", "168", "80", "60", "331"},
    };
    const char* custs[] = {"A", "B"};
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString cust = u(custs[k++]);
        QStringList rows;
        for (int m = 0; m < c.months; ++m) {
            const int r = addWaterRow(db, cust, u("01"), "154", 202401 + m);
            db.exec(u("UPDATE RE_DATA SET WRCode = 'W1', WRTon = 45, WRPrice = 2.8, "
                      "WRCode1 = 'L1', WRTon1 = 10, WRPrice1 = 4, WRCode2 = 'L1', WRTon2 = 5, WRPrice2 = 6, "
                      "PRCode = 'P1', PRTon = 10, PRPrice = 1, PRTotail = 10, WRLFTotail = 1.5, "
                      "SumTotail = 165.5 WHERE RecNo = :r"),
                    {{u("r"), r}});
            rows << QString::number(r);
        }
        const QString charge = remit(*conn, cust, rows.join(u';'), u(c.sum));
        ASSERT_FALSE(charge.isEmpty());
        ASSERT_EQ(bills(*conn, charge, c.mode, 0).size(), 1);
        QSqlQuery q = db.exec(u("SELECT WRTon, WRTotail, WRTon1, WRTotail1, WRTotail2, PRTotail, SumTotail, "
                                "String0, Totail0, String1, Totail1, String2, Totail2, String3, Totail3 "
                                "FROM TM_BillDetail WHERE ChargeID = :c"),
                              {{u("c"), charge}});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(exactTextOrNull(q.value(0)), u(c.baseTon));
        EXPECT_EQ(exactTextOrNull(q.value(1)), u(c.baseAmount));
        EXPECT_EQ(exactTextOrNull(q.value(3)), u(c.tier1));
        EXPECT_EQ(exactTextOrNull(q.value(4)), u(c.tier2));
        // Detail lines plus the items that are not water or sewage.
        const auto amount = [&](int col) { return Exact::fromText(exactTextOrNull(q.value(col))); };
        Exact lines = amount(1) + amount(3) + amount(4) + amount(5);
        QStringList others;
        for (int i = 7; i < 15; i += 2) {
            const QString item = q.value(i).toString().trimmed();
            if (item.isEmpty() || item == u("水费") || item == u("污水处理费"))
                continue;
            others << item;
            lines += amount(i + 1);
        }
        EXPECT_EQ(others, QStringList{u("滞纳金")});
        EXPECT_EQ(lines.toString(), amount(6).toString());
        EXPECT_EQ(exactTextOrNull(q.value(6)), u(c.sum));
    }
}
