// Batch charging and hand invoicing on the server, both backends: the
// book listing (TM_BatQueryDATA), one posting per customer as the batch
// wizard sends it (request id, repeats refused), paying from the advance
// ("005"), and the reopen refusals of RE_DatasAudit 2. On PostgreSQL a batch
// posting races a counter posting. Every case ends with the money invariants.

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
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace aq;
using namespace aq::test;

namespace {

const QString kPw = QStringLiteral("batch-pw");
QString u(const char* s) { return QString::fromUtf8(s); }

class BatchCharge : public ::testing::Test {
protected:
    void SetUp() override {
        const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        ym = first.year() * 100 + first.month();
        for (const char* company : {"01", "02"})
            addCompany(db, QString::fromLatin1(company), first);
        db.exec(u("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                  "VALUES ('sf', 'cashiers', '1', '收费', '')"));
        for (int code : {5010, 5012, 5015, 5303, server::rights::kCounterPost, 3023006})
            db.exec(u("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('sf', :f)"), {{u("f"), code}});
        for (const char* user : {"li", "wang", "zhang"}) {
            db.exec(u("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, suStates, "
                      "suChangePSWSelf, suCompanyLists) VALUES (:c, :c, :p, '', '01', 0, 1, '')"),
                    {{u("c"), u(user)}, {u("p"), server::hashPassword(kPw, true)}});
            if (QByteArray(user) != "zhang")
                db.exec(u("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                          "VALUES (:c, 'sf', :c, 'cashiers')"),
                        {{u("c"), u(user)}});
        }
        for (const auto& [cust, company, adv] : {std::tuple{"A", "01", "0"}, std::tuple{"B", "01", "0"},
                                                 std::tuple{"C", "01", "100"}, std::tuple{"D", "01", "10"},
                                                 std::tuple{"X", "02", "0"}})
            addCustomer(db, u(cust), u(company), adv);
        db.exec(u("UPDATE CM_Files SET AreaBook = 'B1'"));
        db.exec(u("UPDATE CM_Files SET BankCode = 'ICBC' WHERE CustID = 'B'"));
        conn = session(u("li"));
    }
    void TearDown() override { EXPECT_MONEY_INVARIANTS(db); }

    std::unique_ptr<LocalConnection> session(const QString& user) {
        return loggedInSession(db, user, kPw);
    }
    // An issued row of the book (periods counted back from this month).
    int row(const char* cust, const char* amount, int monthsBack = 0, const char* book = "B1") {
        const QDate d = QDate::currentDate().addMonths(-monthsBack);
        const int r = addWaterRow(db, u(cust), cust == QByteArray("X") ? u("02") : u("01"), amount,
                                  d.year() * 100 + d.month());
        db.exec(u("UPDATE RE_DATA SET AreaBook = :b, Recorded = 1, Novel = 1 WHERE RecNo = :r"),
                {{u("b"), u(book)}, {u("r"), r}});
        return r;
    }
    DataPacket list(const char* toll, const char* bank = "", const char* book = "B1") {
        return conn
            ->callProcedure(u("TM_BatQueryDATA"), {0, u(toll), u(bank), u(book), u("2026-01-01"), 0, 0,
                                                   u("2026-01-01"), 0, 0})
            .data;
    }
    static QVariant field(const DataPacket& p, int r, const char* name) {
        for (qsizetype i = 0; i < p.fields.size(); ++i)
            if (p.fields[i].name.compare(u(name), Qt::CaseInsensitive) == 0)
                return p.rows.value(r).value(i);
        return QVariant();
    }
    static QStringList recNos(const DataPacket& p) {
        QStringList out;
        for (int i = 0; i < p.rows.size(); ++i)
            out << field(p, i, "CustID").toString().trimmed() + u':' + field(p, i, "RecNo").toString();
        return out;
    }
    // One customer's posting as the batch wizard sends it.
    static QString remit(ProviderConnection& c, const QString& cust, const QString& rows, const QString& paid,
                         const char* toll = "001", const QString& request = QString(), int payKind = 0) {
        return c.callProcedure(u("TM_RemitDATA"), {u("x"), u("x"), cust, rows, paid, payKind,
                                                   payKind == 0 ? paid : u("0"), u(toll), u("批量收费"), QString(),
                                                   request})
            .data.rows.value(0)
            .value(0)
            .toString();
    }
    QString charge(const QString& id, const char* columns) {
        QStringList out;
        for (const QString& c : u(columns).split(u'/'))
            out << exactTextOrNull(db.scalar(u("SELECT %1 FROM TM_Details WHERE ChargeID = :k").arg(c), {{u("k"), id}}));
        return out.join(u'/');
    }
    int count(const char* sql) { return db.scalar(u(sql)).toInt(); }

    TestDb db;
    std::unique_ptr<LocalConnection> conn;
    int ym = 0;
};

} // namespace

TEST_F(BatchCharge, ListingAnswersTheBooksOpenRowsSortedByCustomer) {
    const int b1 = row("B", "20", 1);
    const int a1 = row("A", "10", 2);
    const int a2 = row("A", "11", 1);
    const int b2 = row("B", "21");
    const int charged = row("A", "5", 3);
    db.exec(u("UPDATE RE_DATA SET Charged = 1, SettleKind = 1 WHERE RecNo = :r"), {{u("r"), charged}});
    const int unissued = row("A", "6", 4);
    db.exec(u("UPDATE RE_DATA SET Audited = 0 WHERE RecNo = :r"), {{u("r"), unissued}});
    const int held = row("B", "7", 4);
    db.exec(u("INSERT INTO BK_History (CustID, CompCode, Succeed, HoldRef) VALUES ('B', '01', '0', 'H1')"));
    db.exec(u("UPDATE RE_DATA SET Banked = 1, HoldRef = 'H1' WHERE RecNo = :r"), {{u("r"), held}});
    row("X", "9");         // another company's
    row("A", "8", 0, "B2"); // another book's
    const QStringList all{u("A:%1").arg(a1), u("A:%1").arg(a2), u("B:%1").arg(b1), u("B:%1").arg(b2)};
    EXPECT_EQ(recNos(list("001")), all);
    // The bank's customers only; the advance deduction lists positive balances.
    EXPECT_EQ(recNos(list("003", "ICBC")), QStringList({u("B:%1").arg(b1), u("B:%1").arg(b2)}));
    EXPECT_EQ(recNos(list("003", "")), all);
    const int c1 = row("C", "30");
    EXPECT_EQ(recNos(list("005")), QStringList({u("C:%1").arg(c1)}));
    EXPECT_EQ(exactTextOrNull(field(list("001"), 0, "SumTotail")), u("10"));
    // The right of the run is checked; an empty toll type is refused.
    auto zhang = session(u("zhang"));
    EXPECT_TRUE(refusal([&] {
                    zhang->callProcedure(u("TM_BatQueryDATA"), {0, u("001"), u(""), u("B1"), u("2026-01-01"), 0, 0,
                                                                 u("2026-01-01"), 0, 0});
                }).startsWith(u("auth:")));
    EXPECT_EQ(refusal([&] { list(""); }), u("args:请选择缴费类型!"));
}

// Rows 101-103 of A and 104-105 of B: two postings, each of its customer's
// rows and sum; the same ticks posted again are refused; a resend with the
// same request id answers the first charge.
TEST_F(BatchCharge, OnePostingPerCustomerAndNoRowTwice) {
    const int r1 = row("A", "10.10", 3), r2 = row("A", "20.20", 2), r3 = row("A", "30.30", 1);
    const int r4 = row("B", "40", 1), r5 = row("B", "5.55");
    const QString listA = u("%1;%2;%3").arg(r1).arg(r2).arg(r3), listB = u("%1;%2").arg(r4).arg(r5);
    const QString a = remit(*conn, u("A"), listA, u("60.60"), "001", u("run1-A"));
    const QString b = remit(*conn, u("B"), listB, u("45.55"), "001", u("run1-B"), 1);
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    EXPECT_EQ(charge(a, "DealTotail/PaiedTotail/CashTotail/BalanceTotail/TollType"), u("60.6/60.6/60.6/0/1"));
    EXPECT_EQ(charge(b, "DealTotail/PaiedTotail/CashTotail/BankTotail"), u("45.55/45.55/0/45.55"));
    EXPECT_EQ(db.scalar(u("SELECT RecNoLists FROM TM_Details WHERE ChargeID = :k"), {{u("k"), a}}).toString(), listA);
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE Charged = 1"), 5);
    // The request id answers the first charge and writes nothing.
    EXPECT_EQ(remit(*conn, u("A"), listA, u("60.60"), "001", u("run1-A")), a);
    // Back and Next again (new request ids): refused, nothing written.
    EXPECT_EQ(refusal([&] { remit(*conn, u("A"), listA, u("60.60"), "001", u("run2-A")); }),
              u("proc:") + QString::fromUtf16(server::kRowsTakenMessage));
    EXPECT_EQ(refusal([&] { remit(*conn, u("B"), QString::number(r5), u("5.55"), "001", u("run2-B")); }),
              u("proc:") + QString::fromUtf16(server::kRowsTakenMessage));
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Details"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_ChargeRows"), 5);
    EXPECT_TRUE(list("001").rows.isEmpty());
}

// "005": the advance pays; P is 0. A covering balance is used; a short one
// is refused for that customer only; a P other than 0 is refused.
TEST_F(BatchCharge, AdvanceDeductionPaysFromTheBalance) {
    const int c1 = row("C", "30", 1), c2 = row("C", "45.50");
    const int d1 = row("D", "25");
    const QString c = remit(*conn, u("C"), u("%1;%2").arg(c1).arg(c2), u("0"), "005");
    EXPECT_EQ(charge(c, "LastTotail/DealTotail/PaiedTotail/ThisMinus/BalanceTotail"), u("100/75.5/0/100/24.5"));
    EXPECT_EQ(exactTextOrNull(db.scalar(u("SELECT Advance FROM CM_Files WHERE CustID = 'C'"))), u("24.5"));
    // D holds 10 against 25: refused, nothing of it written.
    EXPECT_TRUE(refusal([&] { remit(*conn, u("D"), QString::number(d1), u("0"), "005"); })
                    .startsWith(u("proc:预付款余额[10.00]加实收金额[0.00]不足应收金额[25.00]")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE Charged = 1"), 2);
    EXPECT_EQ(refusal([&] { remit(*conn, u("D"), QString::number(d1), u("25"), "005"); }),
              u("args:预付款扣款的实收金额必须为0"));
    // Within a tolerance of 20 the shortfall of 15 is accepted: the balance goes to -15.
    db.exec(u("UPDATE SY_Params SET Adv_Condition = 1, Adv_ConTotail = 20"));
    const QString d = remit(*conn, u("D"), QString::number(d1), u("0"), "005");
    EXPECT_EQ(charge(d, "LastTotail/DealTotail/PaiedTotail/BalanceTotail"), u("10/25/0/-15"));
}

// Reopening (RE_DatasAudit 2) for hand invoicing: a charged row, a row that is
// not the meter's latest and, when the meter is named, another meter's row
// are refused; the meter's own latest unpaid row is reopened and issued again.
TEST_F(BatchCharge, ReopenRefusesChargedOlderAndOtherMetersRows) {
    // Last month's period, still open, holds the older row.
    const QDate lastMonth = QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1).addMonths(-1);
    db.exec(u("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, BeginDate, EndDate, IsStart, IsCheck, BackDesc) "
              "VALUES ('01', :y, :ym, :b, :e, 1, 0, '')"),
            {{u("y"), lastMonth.year()},
             {u("ym"), lastMonth.year() * 100 + lastMonth.month()},
             {u("b"), lastMonth.startOfDay()},
             {u("e"), lastMonth.addMonths(1).addDays(-1).startOfDay()}});
    const int old = row("A", "10", 1);
    const int latest = row("A", "12");
    const int other = row("B", "9");
    auto audit = [&](int recNo, int flag, const QString& meter = QString()) {
        QVariantList args{recNo, u("2026-01-01"), u("li"), flag};
        if (!meter.isNull())
            args << meter;
        return refusal([&] { conn->callProcedure(u("RE_DatasAudit"), args); });
    };
    EXPECT_EQ(audit(old, 2, u("A-M")), u("proc:此数据不是最后一期抄表数据，不能反审！"));
    EXPECT_EQ(audit(other, 2, u("A-M")), u("proc:记录号[%1]不是水表[A-M]的抄表数据!").arg(other));
    const QString b = remit(*conn, u("B"), QString::number(other), u("9"));
    EXPECT_EQ(audit(other, 2), u("proc:此数据已经收费，不能反审！"));
    EXPECT_EQ(audit(other, 2, u("B-M")), u("proc:此数据已经收费，不能反审！"));
    EXPECT_EQ(audit(latest, 2, u("A-M")), QString());
    EXPECT_EQ(count("SELECT Audited FROM RE_DATA WHERE RecNo = " + QByteArray::number(latest)), 2);
    // A reopened row cannot be collected until it is issued again.
    EXPECT_TRUE(refusal([&] { remit(*conn, u("A"), QString::number(latest), u("12")); }).contains(u("未签发")));
    EXPECT_EQ(audit(latest, 1, u("A-M")), QString());
    EXPECT_FALSE(remit(*conn, u("A"), QString::number(latest), u("12")).isEmpty());
    EXPECT_FALSE(b.isEmpty());
}

// A batch run and a counter posting on the same customer at once: the rows
// are charged once; the loser is refused whole.
TEST_F(BatchCharge, BatchAndCounterOnOneCustomerChargeEachRowOnce) {
    if (!db.isPostgres())
        GTEST_SKIP() << "two writers at once need PostgreSQL";
    const int r1 = row("A", "10", 1), r2 = row("A", "20");
    const QString rows = u("%1;%2").arg(r1).arg(r2);
    conn.reset();
    QSqlDatabase d = db.db();
    ASSERT_TRUE(d.transaction());
    QSqlQuery q(d);
    ASSERT_TRUE(q.exec(u("SELECT Advance FROM CM_Files WHERE CustID = 'A' FOR UPDATE"))) << q.lastError().text().toStdString();
    Racer batch(db, u("li"), kPw, [&](ProviderConnection& c) { return remit(c, u("A"), rows, u("30"), "001", u("bat-1")); });
    Racer counter(db, u("wang"), kPw, [&](ProviderConnection& c) {
        return remit(c, u("A"), QString::number(r2), u("20"), "001", u("ctr-1"));
    });
    waitForLockWaiters(db, 2);
    d.commit();
    const QStringList results{batch.result(), counter.result()};
    EXPECT_EQ(results.filter(u("!proc:部分欠费已被收取,请重新查询")).size(), 1) << results.join(u' ').toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Details"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_ChargeRows WHERE Active = 1"), results[0].startsWith(u'!') ? 1 : 2);
}
