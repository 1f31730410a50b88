// A batch window's page (SY_RunPage) on both backends: the rows run in one
// call and transaction, each whole or not at all (a posting with its bill
// rows), a refused row rolled back alone while the others stay, the log
// entries written with them, the answer per row; calls that may not run in a
// page are refused before anything is written. Ends with the money
// invariants.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "tests/support/MoneyFixture.h"
#include "tests/support/Session.h"

#include <gtest/gtest.h>

using namespace aq;
using namespace aq::test;

namespace {

QString pg(const char* t) { return QString::fromUtf8(t); }

QVariant call(const char* name, const QVariantList& args) {
    return QVariantMap{{pg("p"), pg(name)}, {pg("a"), args}};
}
QVariant row(const QVariantList& calls, const QString& log, const QString& failLog = QString()) {
    return QVariantMap{{pg("c"), calls}, {pg("l"), log}, {pg("f"), failLog}};
}
QVariantList remit(const QString& cust, int recNo, const char* paid) {
    return {QString(), QString(), cust, QString::number(recNo), pg(paid), 0, QVariant(), pg("001"), pg("批量收费"),
            QString(), pg("page-") + cust};
}

class Pages : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* c : {"C1", "C2", "C3"})
            addCustomer(db, pg(c), pg("00"));
        r1 = addWaterRow(db, pg("C1"), pg("00"), "12.50");
        r2 = addWaterRow(db, pg("C2"), pg("00"), "20.00");
        r3 = addWaterRow(db, pg("C3"), pg("00"), "30.00");
        conn = loggedInSession(db, pg(TestDb::kAdminCode), pg(TestDb::kAdminPassword));
    }
    void TearDown() override { EXPECT_MONEY_INVARIANTS(db); }

    int count(const char* sql, const QVariantMap& params = {}) { return db.scalar(pg(sql), params).toInt(); }
    int charges(const char* cust) {
        return count("SELECT COUNT(*) FROM TM_Details WHERE CustID = :c", {{pg("c"), pg(cust)}});
    }

    TestDb db;
    std::unique_ptr<LocalConnection> conn;
    int r1 = 0, r2 = 0, r3 = 0;
};

} // namespace

TEST_F(Pages, EachRowWholeOrNotAtAllTheOthersGoOnWithTheirLogs) {
    const QVariantMap answerOfPosting{{pg("answerOf"), 0}};
    const QVariantList rows{
        row({call("TM_RemitDATA", remit(pg("C1"), r1, "12.50")),
             call("TM_SetInvDatas", {answerOfPosting, 0, 0, 0, 0})},
            pg("批量收费:C1"), pg("失败:C1")),
        // The wrong amount: the posting refuses the customer.
        row({call("TM_RemitDATA", remit(pg("C2"), r2, "19.00"))}, pg("批量收费:C2"), pg("失败:C2")),
        // The posting goes through, its second call fails: the row goes whole.
        row({call("TM_RemitDATA", remit(pg("C3"), r3, "30.00")), call("TM_SetInvDatas", {pg("NOSUCH"), 0, 0, 0, 0})},
            pg("批量收费:C3"), pg("失败:C3")),
    };
    const CallResult r = conn->callProcedure(pg("SY_RunPage"), {5003004, rows});
    ASSERT_EQ(r.data.rows.size(), 3);
    EXPECT_TRUE(r.data.rows[0].value(1).toBool());
    EXPECT_EQ(r.data.rows[0].value(3).toString(), db.scalar(pg("SELECT ChargeID FROM TM_Details WHERE CustID = 'C1'")).toString())
        << "the row's first call's answer: the charge";
    EXPECT_FALSE(r.data.rows[1].value(1).toBool());
    EXPECT_FALSE(r.data.rows[1].value(2).toString().isEmpty()) << "the refusal is told";
    EXPECT_FALSE(r.data.rows[2].value(1).toBool());

    EXPECT_EQ(charges("C1"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_BillDetail WHERE CustID = 'C1'"), 1) << "the bill rows of the charge";
    EXPECT_EQ(charges("C2"), 0);
    EXPECT_EQ(charges("C3"), 0) << "the posting went with its row";
    for (int rec : {r2, r3})
        EXPECT_EQ(count("SELECT Charged FROM RE_DATA WHERE RecNo = :r", {{pg("r"), rec}}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SY_Logs WHERE slDesc = '批量收费:C1' AND slType = 0 AND slFunCode = 5003004 "
                    "AND slUserCode = 'admin'"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SY_Logs WHERE slDesc LIKE '批量收费:C_' "), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SY_Logs WHERE slDesc IN ('失败:C2', '失败:C3') AND slType = 1"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SY_Logs WHERE slDesc = '失败:C1'"), 0);
}

TEST_F(Pages, CallsThatMayNotRunInAPageAreRefusedBeforeAnything) {
    const struct {
        const char* why;
        QVariant call;
    } cases[] = {
        {"a read procedure", call("SY_AreaTree", {pg("00"), 1})},
        {"an unknown procedure", call("NO_SuchThing", {})},
        {"a page inside a page", call("SY_RunPage", {0, QVariantList{}})},
        {"work before the transaction (a password hash)", call("SY_SetUserPassword", {pg("admin"), pg("x")})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QVariantList rows{row({call("TM_RemitDATA", remit(pg("C1"), r1, "12.50"))}, pg("ok")),
                                row({c.call}, pg("never"))};
        EXPECT_THROW(conn->callProcedure(pg("SY_RunPage"), {0, rows}), ServerError);
        EXPECT_EQ(charges("C1"), 0) << "nothing of the page was written";
        EXPECT_EQ(count("SELECT COUNT(*) FROM SY_Logs WHERE slDesc IN ('ok', 'never')"), 0);
    }
}

TEST_F(Pages, EveryRowKeepsItsOwnRightsCheck) {
    db.exec(pg("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, suStates, "
               "suChangePSWSelf, suCompanyLists) VALUES ('nobody', 'nobody', :p, '', '00', 0, 1, '')"),
            {{pg("p"), server::hashPassword(pg("pw"), true)}});
    auto plain = loggedInSession(db, pg("nobody"), pg("pw"));
    const QVariantList rows{row({call("TM_RemitDATA", remit(pg("C1"), r1, "12.50"))}, pg("ok"))};
    const CallResult r = plain->callProcedure(pg("SY_RunPage"), {0, rows});
    ASSERT_EQ(r.data.rows.size(), 1);
    EXPECT_FALSE(r.data.rows[0].value(1).toBool());
    EXPECT_EQ(charges("C1"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SY_Logs WHERE slDesc = 'ok'"), 0);
}

// A page sent again (its answer lost on the way) carries the same request
// ids: each posting answers its first charge and the bill rows made for it,
// nothing is posted or billed twice. The log may name the charge by the
// answer of the row's posting.
TEST_F(Pages, APageSentAgainPostsAndBillsNothingTwice) {
    const QVariantMap charge{{pg("answerOf"), 0}};
    QVariantMap logged;
    logged.insert(pg("c"), QVariantList{call("TM_RemitDATA", remit(pg("C1"), r1, "12.50")),
                                        call("TM_SetInvDatas", {charge, 0, 0, 0, 0})});
    logged.insert(pg("l"), QVariantList{pg("批量收费,流水号:["), charge, pg("]")});
    const QVariantList rows{logged};
    const CallResult first = conn->callProcedure(pg("SY_RunPage"), {5003004, rows});
    const CallResult again = conn->callProcedure(pg("SY_RunPage"), {5003004, rows});
    ASSERT_EQ(first.data.rows.size(), 1);
    ASSERT_EQ(again.data.rows.size(), 1);
    EXPECT_TRUE(first.data.rows[0].value(1).toBool());
    EXPECT_TRUE(again.data.rows[0].value(1).toBool()) << again.data.rows[0].value(2).toString().toStdString();
    const QString id = db.scalar(pg("SELECT ChargeID FROM TM_Details WHERE CustID = 'C1'")).toString().trimmed();
    EXPECT_EQ(again.data.rows[0].value(3).toString().trimmed(), id);
    EXPECT_EQ(charges("C1"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_BillDetail WHERE CustID = 'C1'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SY_Logs WHERE slDesc = :d AND slFunCode = 5003004",
                    {{pg("d"), pg("批量收费,流水号:[%1]").arg(id)}}),
              2)
        << "the log names the charge (written again with the page)";
}
