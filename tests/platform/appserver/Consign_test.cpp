// Consignment collection on the server, both backends: bills over two books
// for the customers who owe, numbering, write-off as paid (one charge) or
// failed (rows free again), repeats, reversal and its refusal after
// checkout, the hold against the counter and the bank runs. Every case ends
// with the money invariants; on PostgreSQL two operators bill one book at
// once.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "platform/money/Exact.h"
#include "tests/support/MoneyFixture.h"
#include "tests/support/Racer.h"
#include "tests/support/Refusal.h"
#include "tests/support/Session.h"

#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace aq;
using namespace aq::test;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

const QString kPw = QStringLiteral("consign-pw");
QString u(const char* s) { return QString::fromUtf8(s); }

class Consign : public ::testing::Test {
protected:
    void SetUp() override {
        const QDate today = QDate::currentDate();
        first = QDate(today.year(), today.month(), 1);
        month = first.year() * 100 + first.month();
        day = today.toString(Qt::ISODate);
        for (const char* company : {"01", "02"})
            addCompany(db, QString::fromLatin1(company), first);
        db.exec(u("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                  "VALUES ('cs', 'consign', '1', '托收', '')"));
        for (int code : {5010, 5010001, 5013, 5013001, 5019, 5019001, 5019002, 5019003, 5210, 5011003, 5202004,
                         5202005, 5203004, 5203005, 5207004, 5207005, 5304, 5311002})
            db.exec(u("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('cs', :f)"), {{u("f"), code}});
        for (const char* user : {"li", "wang"}) {
            db.exec(u("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, suStates, "
                      "suChangePSWSelf, suCompanyLists) VALUES (:c, :c, :p, '', '01', 0, 1, '')"),
                    {{u("c"), u(user)}, {u("p"), server::hashPassword(kPw, true)}});
            db.exec(u("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                      "VALUES (:c, 'cs', :c, 'consign')"),
                    {{u("c"), u(user)}});
        }
        db.exec(u("INSERT INTO BK_Banks (RecNo, BankCode, BankName, IsDeduct, IsConsign, OtherTotal) "
                  "VALUES (1, 'AB1', '工行', 1, 1, 0)"));
        db.exec(u("UPDATE SY_Params SET WSToll = 1, TM_InvWR = 1, TM_InvPR = 0, TM_InvWS = 0, TM_WCount = 2, "
                  "TM_BalancesBillType = 1"));
        conn = session(u("li"));
    }
    void TearDown() override { EXPECT_MONEY_INVARIANTS(db); }

    std::unique_ptr<LocalConnection> session(const QString& user) {
        return loggedInSession(db, user, kPw);
    }
    void customer(const char* cust, const char* book, const char* advance = "0") {
        addCustomer(db, u(cust), u("01"), advance);
        db.exec(u("UPDATE CM_Files SET AreaBook = :b, Toller = 'li', PayKind = '006' WHERE CustID = :c"),
                {{u("b"), u(book)}, {u("c"), u(cust)}});
    }
    // TM_SetConsignBill as the wizard sends it; answers the number or the refusal.
    QString bill(ProviderConnection& c, const char* cust, const QString& number, const char* kind = "006",
                 const char* bank = "") {
        QString answer;
        const QString e = refusal([&] {
            answer = c.callProcedure(u("TM_SetConsignBill"),
                                     {u(cust), u("True"), u("False"), day, number, u(kind), 0, u(bank), u("li"),
                                      u("li"), u("False"), day})
                         .data.rows.value(0).value(0).toString();
        });
        return e.isEmpty() ? answer : u("!") + e;
    }
    int recNo(const char* cust) {
        return db.scalar(u("SELECT MAX(RecNo) FROM BK_ConsignBill WHERE CustID = :c"), {{u("c"), u(cust)}}).toInt();
    }
    QString flag(ProviderConnection& c, int rec, const char* result, const char* reason = "") {
        return refusal([&] {
            c.callProcedure(u("TM_SetConsignFlag"), {rec, u("wang"), day, 0, u(result), u(reason)});
        });
    }
    QString cancel(ProviderConnection& c, int rec) {
        return refusal([&] { c.callProcedure(u("TM_SetConsignCancel"), {rec}); });
    }
    QString state(const char* cust) {
        return db.scalar(u("SELECT Succeed FROM BK_ConsignBill WHERE RecNo = :r"), {{u("r"), recNo(cust)}}).toString();
    }
    QString count(const char* sql) { return db.scalar(u(sql)).toString(); }
    // TM_SetConsignFlag and TM_SetConsignCancel typed as the bills window sends them.
    QString writeOff(ProviderConnection& c, int rec, const char* result = "0", const char* reason = "") {
        return refusal([&] {
            c.callProcedure(u("TM_SetConsignFlag"), {QString::number(rec), u("wang"), day, 0, u(result), u(reason)});
        });
    }
    QString reverse(ProviderConnection& c, int rec) {
        return refusal([&] { c.callProcedure(u("TM_SetConsignCancel"), {qint64(rec)}); });
    }
    // A deposit (toll 005) or, negative, its write-off, as the advance window posts them.
    QString deposit(ProviderConnection& c, const char* cust, const char* amount) {
        return refusal([&] {
            c.callProcedure(u("TM_RemitDATA"), {u("x"), u("x"), u(cust), u(""), test::money(amount), 0, QVariant(), u("005"),
                                                u(""), u("")});
        });
    }
    QString amount(const char* sql) { return exactTextOrNull(db.scalar(u(sql))); }
    QString counterPost(ProviderConnection& c, const char* cust, int row, const char* amount) {
        return refusal([&] {
            c.callProcedure(u("TM_RemitDATA"), {u("x"), u("x"), u(cust), QString::number(row), u(amount), 0,
                                                QVariant(), u("001"), u(""), u("")});
        });
    }

    TestDb db;
    std::unique_ptr<LocalConnection> conn;
    QDate first;
    int month = 0;
    QString day;
};

// Two books: bills only for customers who owe, consecutive numbers from
// the typed one; write-off "1" posts one charge with its bills, "2" frees the
// rows; repeats answer as before; arrears recomputed by the function.
TEST_F(Consign, BillsWriteOffAndRepeats) {
    customer("C1", "B1");
    customer("C2", "B1", "10");
    customer("C3", "B2");
    customer("C4", "B2");       // square: no rows
    customer("C5", "B2", "50"); // in credit
    const int w1 = addWaterRow(db, u("C1"), u("01"), "30", month);
    addWaterRow(db, u("C2"), u("01"), "25", month);
    addSanitationRow(db, u("C2"), u("01"), "3", "2", month);
    addWaterRow(db, u("C3"), u("01"), "12.5", month);
    addWaterRow(db, u("C5"), u("01"), "20", month);

    EXPECT_EQ(exactText(conn->callFunction(u("CM_GetDealTotailByCustID"), {u("C2")})), u("20"));
    EXPECT_EQ(conn->callFunction(u("TM_GetConsignBillNo"), {}).toString(), u("1"));
    EXPECT_EQ(bill(*conn, "C1", u("100")), u("100"));
    EXPECT_EQ(bill(*conn, "C2", u("101")), u("101"));
    EXPECT_EQ(bill(*conn, "C3", u("102")), u("102"));
    EXPECT_TRUE(bill(*conn, "C4", u("103")).contains(u("不需要托收")));
    EXPECT_TRUE(bill(*conn, "C5", u("103")).contains(u("不需要托收")));
    // A second bill of a customer with an open one, and a number used
    // already (a client that kept its counter), are refused / renumbered.
    EXPECT_TRUE(bill(*conn, "C1", u("103")).contains(u("未销帐的托收单")));
    EXPECT_EQ(conn->callFunction(u("TM_GetConsignBillNo"), {}).toString(), u("103"));
    EXPECT_EQ(count("SELECT SumTotail FROM BK_ConsignBill WHERE CustID = 'C2'").toDouble(), 20.0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE Banked = 1 AND HoldRef LIKE 'CS%'"), u("3"));

    // Held rows: the counter and a bank hold are refused.
    EXPECT_FALSE(counterPost(*conn, "C1", w1, "30").isEmpty());
    EXPECT_TRUE(refusal([&] {
        conn->callProcedure(u("BK_SetBanked"), {u("01"), u("C1"), month, day, u("0"), u("30"), u("0"), u("30"),
                                                QString::number(w1), u(""), 1});
    }).contains(u("锁定")));

    // Paid: one charge, toll 006, the rows collected, the water bills made.
    EXPECT_EQ(flag(*conn, recNo("C2"), "0"), QString());
    EXPECT_EQ(state("C2"), u("1"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Details WHERE CustID = 'C2' AND TollType = '006'"), u("1"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_ChargeRows WHERE Active = 1"), u("2"));
    EXPECT_EQ(count("SELECT Advance FROM CM_Files WHERE CustID = 'C2'").toDouble(), 0.0);
    EXPECT_EQ(count("SELECT InUserCode FROM BK_ConsignBill WHERE CustID = 'C2'").trimmed(), u("wang"));
    EXPECT_GE(count("SELECT COUNT(*) FROM TM_BillDetail b JOIN BK_ConsignBill c ON c.ChargeID = b.ChargeID "
                    "WHERE c.CustID = 'C2'").toInt(), 1);
    // Settled twice answers as before and writes nothing.
    EXPECT_EQ(flag(*conn, recNo("C2"), "1", "again"), QString());
    EXPECT_EQ(state("C2"), u("1"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Details"), u("1"));

    // Failed: a reason is required; the rows are free and collectable again.
    EXPECT_TRUE(flag(*conn, recNo("C1"), "1").contains(u("失败的原因")));
    EXPECT_EQ(flag(*conn, recNo("C1"), "1", "无人"), QString());
    EXPECT_EQ(state("C1"), u("2"));
    EXPECT_EQ(flag(*conn, recNo("C1"), "0"), QString());
    EXPECT_EQ(state("C1"), u("2"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE CustID = 'C1' AND Banked = 0 AND Charged = 0"), u("1"));
    EXPECT_EQ(counterPost(*conn, "C1", w1, "30"), QString());
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Details WHERE CustID = 'C1'"), u("1"));

    // The list: kinds, states, the LIKE text taken literally.
    const DataPacket all = conn->callProcedure(u("BK_ConsignQuery"),
                                               {u("01"), day, day, u("006"), u(""), u(""), u(""), u("")}).data;
    EXPECT_EQ(all.rows.size(), 3);
    const DataPacket none = conn->callProcedure(u("BK_ConsignQuery"),
                                                {u("01"), day, day, u("006"), u(""), u(""), u("C%"), u("")}).data;
    EXPECT_EQ(none.rows.size(), 0);
}

// Reversal takes a "1" bill back to "0" (charge returned, rows held again);
// a later write-off posts a new charge; a checked-out bill is refused.
TEST_F(Consign, ReversalAndCheckout) {
    customer("C1", "B1", "5");
    customer("C2", "B1");
    addWaterRow(db, u("C1"), u("01"), "30", month);
    addWaterRow(db, u("C2"), u("01"), "40", month);
    ASSERT_EQ(bill(*conn, "C1", u("")), u("1"));
    ASSERT_EQ(bill(*conn, "C2", u("")), u("2"));
    EXPECT_TRUE(cancel(*conn, recNo("C1")).contains(u("已销帐")));
    ASSERT_EQ(flag(*conn, recNo("C1"), "0"), QString());
    const QString first = count("SELECT ChargeID FROM BK_ConsignBill WHERE CustID = 'C1'");
    EXPECT_EQ(cancel(*conn, recNo("C1")), QString());
    EXPECT_EQ(state("C1"), u("0"));
    EXPECT_EQ(count("SELECT BillKind FROM TM_Details WHERE RefChargeID IS NULL AND CustID = 'C1'"), u("1"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Details WHERE BillKind = 2 AND CustID = 'C1'"), u("1"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE CustID = 'C1' AND Banked = 1 AND Charged = 0"), u("1"));
    EXPECT_EQ(count("SELECT Advance FROM CM_Files WHERE CustID = 'C1'").toDouble(), 5.0);
    ASSERT_EQ(flag(*conn, recNo("C1"), "0"), QString());
    EXPECT_NE(count("SELECT ChargeID FROM BK_ConsignBill WHERE CustID = 'C1'"), first);

    // Checked out: the reversal is refused.
    ASSERT_EQ(flag(*conn, recNo("C2"), "0"), QString());
    conn->callProcedure(u("TM_GetBalances"), {u("li"), day, QDate::currentDate().addDays(1).toString(Qt::ISODate),
                                             u("01"), u(""), u(""), u(""), 1});
    EXPECT_TRUE(cancel(*conn, recNo("C2")).contains(u("已结帐")));
    EXPECT_EQ(state("C2"), u("1"));
}

// A bill written off after the customer's advance changed: the money
// collected is received whatever happened at the counter; where the advance
// can no longer carry what the bill left to it, the money is kept as
// advance and the rows are owed again.
struct ConsignAdvanceCase {
    const char* name;
    const char* advanceAtBill; ///< a deposit before the bill ("0": none)
    bool writtenOff;           ///< that deposit written off after the bill
    const char* depositAfter;  ///< a deposit after the bill ("0": none)
    const char* state;
    const char* charged; ///< the bill's charge: its rows' or, when failed, the money kept
    const char* advance;
    const char* unpaidRows;
};

void PrintTo(const ConsignAdvanceCase& c, std::ostream* os) { *os << c.name; }
class ConsignAdvanceChanges : public Consign, public ::testing::WithParamInterface<ConsignAdvanceCase> {};

TEST_P(ConsignAdvanceChanges, AWriteOffAlwaysSettles) {
    const ConsignAdvanceCase& c = GetParam();
    customer("C1", "B1");
    addWaterRow(db, u("C1"), u("01"), "30", month);
    if (QByteArray(c.advanceAtBill) != "0") {
        ASSERT_EQ(deposit(*conn, "C1", c.advanceAtBill), QString());
    }
    ASSERT_FALSE(bill(*conn, "C1", u("")).startsWith(u("!")));
    if (c.writtenOff) {
        ASSERT_EQ(deposit(*conn, "C1", (u("-") + u(c.advanceAtBill)).toUtf8().constData()), QString());
    }
    if (QByteArray(c.depositAfter) != "0") {
        ASSERT_EQ(deposit(*conn, "C1", c.depositAfter), QString());
    }
    EXPECT_EQ(writeOff(*conn, recNo("C1")), QString());
    EXPECT_EQ(state("C1"), u(c.state));
    EXPECT_EQ(amount("SELECT t.PaiedTotail FROM TM_Details t JOIN BK_ConsignBill b ON b.ChargeID = t.ChargeID "
                     "WHERE b.CustID = 'C1'"),
              u(c.charged));
    EXPECT_EQ(amount("SELECT Advance FROM CM_Files WHERE CustID = 'C1'"), u(c.advance));
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE CustID = 'C1' AND Charged = 0 AND Banked = 0"), u(c.unpaidRows));
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE Banked = 1"), u("0"));
    // Written off again: nothing changes.
    const QString charges = count("SELECT COUNT(*) FROM TM_Details");
    EXPECT_EQ(writeOff(*conn, recNo("C1")), QString());
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Details"), charges);
}

const ConsignAdvanceCase kConsignAdvance[] = {
    {"DepositWrittenOff", "10", true, "0", "2", "20", "20", "1"},
    {"DepositAfterBill", "0", false, "5", "1", "30", "5", "0"},
};
INSTANTIATE_TEST_SUITE_P(WriteOff, ConsignAdvanceChanges, ::testing::ValuesIn(kConsignAdvance),
                         [](const auto& param) { return std::string(param.param.name); });

// 反销帐 voids the bills of the charge it returns, as the counter's return
// does: after a new 销账 the customer holds bills for what it paid once.
TEST_F(Consign, ReversalVoidsTheReturnedChargesBills) {
    customer("C1", "B1");
    addWaterRow(db, u("C1"), u("01"), "30", month);
    ASSERT_FALSE(bill(*conn, "C1", u("")).startsWith(u("!")));
    ASSERT_EQ(writeOff(*conn, recNo("C1")), QString());
    const QString returned = count("SELECT ChargeID FROM BK_ConsignBill WHERE CustID = 'C1'").trimmed();
    const char* validBills = "SELECT COUNT(*) FROM TM_BillDetail b JOIN TM_Details t ON t.ChargeID = b.ChargeID "
                             "WHERE t.CustID = 'C1' AND b.Canceled = 0";
    ASSERT_GE(count(validBills).toInt(), 1);
    EXPECT_EQ(reverse(*conn, recNo("C1")), QString());
    EXPECT_EQ(count(validBills), u("0"));
    EXPECT_MONEY_INVARIANTS(db);
    ASSERT_EQ(writeOff(*conn, recNo("C1")), QString());
    EXPECT_EQ(amount("SELECT SUM(b.SumTotail) FROM TM_BillDetail b JOIN TM_Details t ON t.ChargeID = b.ChargeID "
                     "WHERE t.CustID = 'C1' AND b.Canceled = 0 AND b.BillType = 1"),
              u("30"));
    EXPECT_MONEY_INVARIANTS(db);
    // The checker finds a bill left valid on the returned charge.
    db.exec(u("UPDATE TM_BillDetail SET Canceled = 0 WHERE ChargeID = :id"), {{u("id"), returned}});
    EXPECT_EQ(violatedChecks(moneyViolations(db)), QStringList{u("I7")});
    db.exec(u("UPDATE TM_BillDetail SET Canceled = 1 WHERE ChargeID = :id"), {{u("id"), returned}});
}

// A bill without late fees: the rows give their late fees up exactly (the
// amount left is computed as the bank run computes it, not by the database's
// own arithmetic, which SQLite does in floating point), and the write-off
// collects exactly that.
TEST_F(Consign, BillWithoutLateFeesKeepsExactDues) {
    customer("C1", "B1");
    const int r = addWaterRow(db, u("C1"), u("01"), "10.1", month);
    db.exec(u("UPDATE RE_DATA SET WRLFTotail = 0.1, PRLFTotail = 0.1, SumTotail = 10.3 WHERE RecNo = :r"), {{u("r"), r}});
    const QString answer = refusal([&] {
        conn->callProcedure(u("TM_SetConsignBill"), {u("C1"), u("False"), u("False"), day, u(""), u("006"), 0, u(""),
                                                    u("li"), u("li"), u("False"), day});
    });
    ASSERT_EQ(answer, QString());
    EXPECT_EQ(amount("SELECT SumTotail FROM RE_DATA WHERE CustID = 'C1'"), u("10.1"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE CustID = 'C1' AND SumTotail = 10.1"), u("1"));
    EXPECT_EQ(amount("SELECT SumTotail FROM BK_ConsignBill WHERE CustID = 'C1'"), u("10.1"));
    ASSERT_EQ(writeOff(*conn, recNo("C1")), QString());
    EXPECT_EQ(state("C1"), u("1"));
    EXPECT_EQ(amount("SELECT Advance FROM CM_Files WHERE CustID = 'C1'"), u("0"));
}

// Bank-service requests: the audit puts the customer on the bank service
// (or off it, or onto the new account) and the unaudit puts back what was
// there; audited twice, another company's request and a customer changed
// since are refused. No money moves.
TEST_F(Consign, RequestAudits) {
    addCustomer(db, u("C1"), u("01"), "7");
    addCustomer(db, u("C2"), u("02"));
    db.exec(u("UPDATE CM_Files SET PayKind = '001', BankCode = '', AccName = '' WHERE CustID = 'C1'"));
    auto insert = [&](const char* table, const char* cust, const char* company, const char* extra = "",
                      const char* values = "") {
        db.exec(u("INSERT INTO %1 (CustID, CustName, CompCode, BankCode, BankName, AccName, Accounts, AccKinds, "
                  "CreateDate, CreateUser, Audited%2) VALUES (:c, :c, :co, 'AB1', '工行城北', '张三', '6222001', 1, "
                  ":d, 'li', 0%3)").arg(u(table), u(extra), u(values)),
                {{u("c"), u(cust)}, {u("co"), u(company)}, {u("d"), QDateTime::currentDateTime()}});
        return db.scalar(u("SELECT MAX(RecNo) FROM %1").arg(u(table))).toInt();
    };
    auto run = [&](const char* proc, int rec, int flag) {
        return refusal([&] { conn->callProcedure(u(proc), {rec, u("li"), day, flag}); });
    };
    auto customerIs = [&](const char* cust) {
        return count(QStringLiteral("SELECT PayKind || '/' || COALESCE(BankCode, '') || '/' || COALESCE(Accounts, '') "
                                    "FROM CM_Files WHERE CustID = '%1'").arg(u(cust)).toUtf8().constData()).trimmed();
    };
    const int app = insert("BK_Requisition", "C1", "01");
    const int other = insert("BK_Requisition", "C2", "02");
    EXPECT_EQ(run("spBK_Requisition", app, 1), QString());
    EXPECT_EQ(customerIs("C1"), u("002/AB1/6222001"));
    EXPECT_TRUE(run("spBK_Requisition", app, 1).contains(u("已经审核")));
    EXPECT_TRUE(run("spBK_Requisition", other, 1).contains(u("不是本公司")));
    EXPECT_EQ(count("SELECT Audited FROM BK_Requisition WHERE CustID = 'C2'"), u("0"));

    // A second application of a customer on the bank service is refused.
    const int again = insert("BK_Requisition", "C1", "01");
    EXPECT_TRUE(run("spBK_Requisition", again, 1).contains(u("已经是银行业务")));

    // Account change, then cancellation; each unaudit goes back one step.
    const int change = insert("BK_BanksEdit", "C1", "01", ", NewBankCode, NewAccounts", ", 'CB2', '6222999'");
    EXPECT_EQ(run("spBK_BanksEdit", change, 1), QString());
    EXPECT_EQ(customerIs("C1"), u("002/CB2/6222999"));
    const int cancel = insert("BK_Cancel", "C1", "01");
    EXPECT_EQ(run("spBK_Cancel", cancel, 1), QString());
    EXPECT_EQ(customerIs("C1"), u("001/CB2/6222999"));
    // A customer changed since the audit is not put back.
    db.exec(u("UPDATE CM_Files SET PayKind = '003' WHERE CustID = 'C1'"));
    EXPECT_TRUE(run("spBK_Cancel", cancel, 0).contains(u("不能反审")));
    db.exec(u("UPDATE CM_Files SET PayKind = '001' WHERE CustID = 'C1'"));
    EXPECT_EQ(run("spBK_Cancel", cancel, 0), QString());
    EXPECT_EQ(customerIs("C1"), u("002/CB2/6222999"));
    EXPECT_EQ(run("spBK_BanksEdit", change, 0), QString());
    EXPECT_EQ(customerIs("C1"), u("002/AB1/6222001"));
    EXPECT_EQ(run("spBK_Requisition", app, 0), QString());
    EXPECT_EQ(customerIs("C1"), u("001//"));
    EXPECT_EQ(count("SELECT Advance FROM CM_Files WHERE CustID = 'C1'").toDouble(), 7.0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Details"), u("0"));
}

} // namespace

// Two operators bill the same book at once, each from the number its
// client kept: no customer gets two open bills and no number repeats.
TEST_F(Consign, TwoOperatorsOneBook) {
    if (!db.isPostgres())
        GTEST_SKIP() << "two writers at once need PostgreSQL";
    const char* custs[] = {"C1", "C2", "C3", "C4", "C5", "C6"};
    for (const char* c : custs) {
        customer(c, "B1");
        addWaterRow(db, u(c), u("01"), "10", month);
    }
    conn.reset();
    auto run = [&](ProviderConnection& c) {
        QStringList made;
        for (const char* cust : custs) {
            QString answer;
            try {
                answer = c.callProcedure(u("TM_SetConsignBill"),
                                         {u(cust), u("True"), u("False"), day, u("1"), u("006"), 0, u(""), u("li"),
                                          u("li"), u("False"), day})
                             .data.rows.value(0).value(0).toString();
            } catch (const ServerError&) {
                continue;
            }
            made << answer;
        }
        return made.join(u',');
    };
    Racer a(db, u("li"), kPw, run);
    Racer b(db, u("wang"), kPw, run);
    const QStringList made = (a.result() + u',' + b.result()).split(u',', Qt::SkipEmptyParts);
    EXPECT_EQ(made.size(), 6) << made.join(u' ').toStdString();
    EXPECT_EQ(QSet<QString>(made.begin(), made.end()).size(), 6);
    EXPECT_EQ(count("SELECT COUNT(*) FROM BK_ConsignBill"), u("6"));
    EXPECT_EQ(count("SELECT COUNT(DISTINCT CustID) FROM BK_ConsignBill WHERE Succeed = '0'"), u("6"));
}
