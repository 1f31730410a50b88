// Advance-payment accounts and other charges at the counter, on both
// backends: deposits and write-offs through TM_RemitDATA, other charges
// through TM_OtherRemit with their kind-7 bills, applications and
// cancellations audited by spAD_Requisition / spAD_Cancel, the history and
// arrears reads. Every case ends with the money invariants; on PostgreSQL,
// two sessions race for one customer.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "platform/appserver/procedures/Posting.h"
#include "platform/money/Exact.h"
#include "tests/support/MoneyFixture.h"
#include "tests/support/Racer.h"
#include "tests/support/Refusal.h"
#include "tests/support/Session.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace aq;
using namespace aq::test;

namespace {

const QString kPassword = QStringLiteral("cashier-pw");

// The month as one number, year times 100 plus month: December 2026 is 202612.
int thisMonth() { return QDate::currentDate().year() * 100 + QDate::currentDate().month(); }

// Sets up two companies, the cashiers li and wang of company 01 in one group, and three customers:
// C1 without a balance, C2 with 100, and C9 of company 02. Calls run as li through conn unless a
// test opens another session.
class Advance : public ::testing::Test {
protected:
    void SetUp() override {
        const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        for (const char* company : {"01", "02"})
            addCompany(db, QString::fromLatin1(company), first);
        db.exec(QStringLiteral("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                               "VALUES ('sf', 'cashiers', '1', '收费', '')"));
        // Rights are given to the group, and both cashiers get them by membership, so a refusal
        // between the two comes from the data and not from a missing right.
        for (int code : {server::rights::kCounterPost, server::rights::kAdvanceDeduct, server::rights::kDeposit,
                         server::rights::kWriteOff, 5014, 5311, 5312, 5301004, 5301005, 5302004, 5302005})
            db.exec(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('sf', :f)"),
                    {{QStringLiteral("f"), code}});
        for (const char* user : {"li", "wang"}) {
            // The password is stored hashed, because the sessions log in through the normal login
            // with the plain text.
            db.exec(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, "
                                   "suStates, suChangePSWSelf, suCompanyLists) VALUES (:c, :c, :p, '', '01', 0, 1, '')"),
                    {{QStringLiteral("c"), QString::fromLatin1(user)},
                     {QStringLiteral("p"), server::hashPassword(kPassword, true)}});
            db.exec(QStringLiteral("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                                   "VALUES (:c, 'sf', :c, 'cashiers')"),
                    {{QStringLiteral("c"), QString::fromLatin1(user)}});
        }
        addCustomer(db, QStringLiteral("C1"), QStringLiteral("01"));
        addCustomer(db, QStringLiteral("C2"), QStringLiteral("01"), "100");
        addCustomer(db, QStringLiteral("C9"), QStringLiteral("02"));
        // There is no WHERE, so this covers the customers added so far. A test that adds a
        // customer later has to repeat it for that customer.
        db.exec(QStringLiteral("UPDATE CM_Files SET Enabled = 0, PayKind = '001'"));
        // Opened last, when the user, the group and its rights are in place.
        conn = session(QStringLiteral("li"));
    }
    // Runs after the test body, refused calls included, so a refusal that left half a posting
    // behind fails here even if the test did not look for it.
    void TearDown() override { EXPECT_MONEY_INVARIANTS(db); }

    std::unique_ptr<LocalConnection> session(const QString& user) {
        return loggedInSession(db, user, kPassword);
    }

    // Posts through TM_RemitDATA and returns the new charge's ID. A positive amount without rows
    // is a deposit, a negative one a write-off. Both cashiers send the same operator name and an
    // old date, yet the tests tell them apart and find the charges under today: the server goes by
    // the session and its own clock.
    static QString remit(ProviderConnection& c, const QString& cust, const QString& rows, const char* paid,
                         const QString& toll = QStringLiteral("005"), const QString& request = QString()) {
        QVariantList args{QStringLiteral("somebody"), QStringLiteral("1999-01-01"), cust, rows,
                          QString::fromLatin1(paid), 0, QVariant(), toll, QStringLiteral("预存"), QString()};
        // The request key is an optional eleventh argument, left out entirely when empty, so the
        // other tests use the ten-argument form.
        if (!request.isEmpty())
            args << request;
        // value() gives a default for a missing row or column, so an empty result becomes an empty
        // ID and not a crash.
        return c.callProcedure(QStringLiteral("TM_RemitDATA"), args).data.rows.value(0).value(0).toString();
    }
    // Collects other charges. rows lists their record numbers joined with semicolons; billMode 1
    // makes one summary bill, 0 a bill for each charge row.
    static QString otherRemit(ProviderConnection& c, const QString& cust, const QString& rows, const char* paid,
                              int billMode) {
        return c.callProcedure(QStringLiteral("TM_OtherRemit"),
                               {cust, rows, QString::fromLatin1(paid), 0, QVariant(), billMode, QStringLiteral("其它")})
            .data.rows.value(0)
            .value(0)
            .toString();
    }
    // Condenses the money state into one text: row counts of the posting tables, charges
    // collected, customers on advance payment, and the balances of C1 and C2. Equal texts before
    // and after a refused call show that it added no rows and moved neither balance.
    QString snapshot() {
        QStringList s;
        for (const char* sql : {"SELECT COUNT(*) FROM TM_Details", "SELECT COUNT(*) FROM TM_ChargeRows",
                                "SELECT COUNT(*) FROM TM_MoneyLog", "SELECT COUNT(*) FROM TM_BillDetail",
                                "SELECT COUNT(*) FROM CH_Other WHERE Charged = 1",
                                "SELECT COUNT(*) FROM CM_Files WHERE PayKind = '005'"})
            s << db.scalar(QString::fromLatin1(sql)).toString();
        for (const char* c : {"C1", "C2"})
            s << advance(c);
        return s.join(u'|');
    }
    // A column name cannot be bound as a parameter, so it is placed into the statement and must be
    // a fixed name from the test; the ID is bound. Amounts come back as plain text such as 150 or
    // 12.5.
    QString charge(const QString& id, const char* column) {
        return exactText(db.scalar(
            QStringLiteral("SELECT %1 FROM TM_Details WHERE ChargeID = :id").arg(QString::fromLatin1(column)),
            {{QStringLiteral("id"), id}}));
    }
    QString advance(const char* cust) {
        return exactText(db.scalar(QStringLiteral("SELECT Advance FROM CM_Files WHERE CustID = :c"),
                                   {{QStringLiteral("c"), QString::fromLatin1(cust)}}));
    }
    // Adds a charge not yet collected and returns its record number. It is audited unless the
    // caller passes 0, which makes it one that may not be collected.
    int addOther(const char* cust, const char* company, const char* type, const char* amount, int audited = 1) {
        db.exec(QStringLiteral("INSERT INTO CH_Other (MeterNo, CustID, CustName, CustAddr, YearMonth, TypeCode, TypeName, "
                               "Totail, Audited, Charged, CompCode) VALUES (:m, :c, :c, 'addr', :ym, :t, :t, :a, :au, 0, :co)"),
                {{QStringLiteral("m"), QString::fromLatin1(cust) + QStringLiteral("-M")},
                 {QStringLiteral("c"), QString::fromLatin1(cust)},
                 {QStringLiteral("ym"), thisMonth()},
                 {QStringLiteral("t"), QString::fromUtf8(type)},
                 {QStringLiteral("a"), aq::test::money(amount)},
                 {QStringLiteral("au"), audited},
                 {QStringLiteral("co"), QString::fromLatin1(company)}});
        // The test is the sole writer at this point, so the highest number is the row just
        // inserted.
        return db.scalar(QStringLiteral("SELECT MAX(RecNo) FROM CH_Other")).toInt();
    }
    // Works for applications and cancellations alike, since both tables have these columns. The
    // document starts unaudited, and audit() has to follow before anything happens to the
    // customer.
    int addDocument(const char* table, const char* cust, const char* company) {
        db.exec(QStringLiteral("INSERT INTO %1 (CustID, CustName, CompCode, Audited) VALUES (:c, :c, :co, 0)")
                    .arg(QString::fromLatin1(table)),
                {{QStringLiteral("c"), QString::fromLatin1(cust)}, {QStringLiteral("co"), QString::fromLatin1(company)}});
        return db.scalar(QStringLiteral("SELECT MAX(RecNo) FROM %1").arg(QString::fromLatin1(table))).toInt();
    }
    // Flag 1 audits the document, 0 takes the audit back. The call runs in li's session.
    void audit(const char* proc, int recNo, int flag) {
        conn->callProcedure(QString::fromLatin1(proc), {recNo, QStringLiteral("x"), QStringLiteral("1999-01-01"), flag});
    }
    // Trimmed so that a code padded with spaces by the database still compares equal to a plain
    // 005.
    QString payKind(const char* cust) {
        return db.scalar(QStringLiteral("SELECT PayKind FROM CM_Files WHERE CustID = :c"),
                         {{QStringLiteral("c"), QString::fromLatin1(cust)}})
            .toString()
            .trimmed();
    }

    // Declared before conn, so the session is destroyed first and does not outlive its database.
    TestDb db;
    std::unique_ptr<LocalConnection> conn;
};

} // namespace

TEST_F(Advance, DepositAndWriteOff) {
    // Balance 100, deposit 50: this advance 50, balance 150.
    const QString d = remit(*conn, QStringLiteral("C2"), QString(), "50");
    // The five amounts are joined into one text, so a failure shows the whole record and not just
    // the first wrong column.
    EXPECT_EQ(charge(d, "LastTotail") + u'/' + charge(d, "DealTotail") + u'/' + charge(d, "ThisAdv") + u'/' +
                  charge(d, "ThisMinus") + u'/' + charge(d, "BalanceTotail"),
              QStringLiteral("100/0/50/0/150"));
    EXPECT_EQ(advance("C2"), QStringLiteral("150"));
    const int recNo = db.scalar(QStringLiteral("SELECT RecNo FROM TM_Details WHERE ChargeID = :id"), {{QStringLiteral("id"), d}}).toInt();
    EXPECT_TRUE(conn->callFunction(QStringLiteral("TM_IsLastOne"), {QStringLiteral("C2"), recNo}).toBool());
    // The number before the newest record is not the last one for this customer, so the function
    // must compare and not merely find the customer.
    EXPECT_FALSE(conn->callFunction(QStringLiteral("TM_IsLastOne"), {QStringLiteral("C2"), recNo - 1}).toBool());
    EXPECT_EQ(exactText(conn->callFunction(QStringLiteral("OA_GetLastAdvance"), {QStringLiteral("C2")})),
              QStringLiteral("150"));
    // Its write-off: due 0, deduction 50, linked to the deposit, balance back to 100.
    const QString w = remit(*conn, QStringLiteral("C2"), QString(), "-50");
    // The call names no charge: the server finds the deposit itself and records its ID as the
    // reference.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT RefChargeID FROM TM_Details WHERE ChargeID = :id"), {{QStringLiteral("id"), w}})
                  .toString().trimmed(), d);
    // The deduction is stored as a positive 50 in ThisMinus, although the amount sent was -50.
    EXPECT_EQ(charge(w, "DealTotail") + u'/' + charge(w, "ThisMinus") + u'/' + charge(w, "ThisAdv") + u'/' + advance("C2"),
              QStringLiteral("0/50/0/100"));
    // Written off once only.
    const QString before = snapshot();
    // refusal() runs the call and returns its error as text. "proc:" marks a refusal by the
    // procedure's rules, "auth:" one because of rights or company.
    EXPECT_EQ(refusal([&] { remit(*conn, QStringLiteral("C2"), QString(), "-50"); }),
              QStringLiteral("proc:") + QString::fromUtf16(server::kWrittenOffMessage));
    // Zero is neither a deposit nor a write-off and has its own message.
    EXPECT_EQ(refusal([&] { remit(*conn, QStringLiteral("C2"), QString(), "0"); }), QStringLiteral("proc:预存金额必须大于0"));
    EXPECT_EQ(snapshot(), before);
    // Another company's customer is not read.
    EXPECT_TRUE(refusal([&] { conn->callFunction(QStringLiteral("OA_GetLastAdvance"), {QStringLiteral("C9")}); })
                    .startsWith(QStringLiteral("auth:")));
}

TEST_F(Advance, AWriteOffAboveTheBalanceLeavesItNegative) {
    db.exec(QStringLiteral("UPDATE CM_Files SET Advance = -20 WHERE CustID = 'C1'"));
    // -20 + 50 = 30, so the deposit first covers the debt.
    remit(*conn, QStringLiteral("C1"), QString(), "50");
    EXPECT_EQ(advance("C1"), QStringLiteral("30"));
    const QString w = remit(*conn, QStringLiteral("C1"), QString(), "-50");
    // The full 50 is taken back, not just the 30 that is left: 30 - 50 = -20, the balance before
    // the deposit.
    EXPECT_EQ(charge(w, "ThisMinus") + u'/' + advance("C1"), QStringLiteral("50/-20"));
}

TEST_F(Advance, WriteOffRefusalsInOrder) {
    auto wang = session(QStringLiteral("wang"));
    // Puts a server message into the form that refusal() returns, so the table can name the
    // message constants.
    const auto msg = [](const char16_t* m) { return QStringLiteral("proc:") + QString::fromUtf16(m); };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* paid;
        QString toll;
        QString expected;
    };
    // The cases run one after another on C1 and their charges stay. The 14 deducted in the second
    // case comes out of the 30 that the first left behind when its write-off was refused. Each
    // arrange posts a new last charge, and that is the one the write-off is checked against.
    const QList<Case> cases = {
        // Another collector's deposit, whatever else.
        {"other collector", [&] { remit(*wang, QStringLiteral("C1"), QString(), "30"); }, "-30", QStringLiteral("005"),
         msg(server::kWriteOffCollectorMessage)},
        // A deduction from the advance: paid 0, due 14.
        {"paid differs from due",
         [&] { remit(*conn, QStringLiteral("C1"), QString::number(addWaterRow(db, QStringLiteral("C1"), QStringLiteral("01"), "14")), "0"); },
         "-14", QStringLiteral("005"), msg(server::kWriteOffNotDueMessage)},
        {"paid 0",
         [&] { remit(*conn, QStringLiteral("C1"), QString::number(addWaterRow(db, QStringLiteral("C1"), QStringLiteral("01"), "0")), "0", QStringLiteral("002")); },
         "-1", QStringLiteral("002"), msg(server::kWriteOffNotPositiveMessage)},
        // The client's row is not the last any more: another amount, another toll type.
        {"not last (amount)", [&] { remit(*conn, QStringLiteral("C1"), QString(), "30"); }, "-20", QStringLiteral("005"),
         msg(server::kWriteOffNotLastMessage)},
        {"not last (toll)", [&] { remit(*conn, QStringLiteral("C1"), QString(), "30"); }, "-30", QStringLiteral("002"),
         msg(server::kWriteOffNotLastMessage)},
        {"a counter charge", [&] { remit(*conn, QStringLiteral("C1"), QString(), "30", QStringLiteral("001")); }, "-30",
         QStringLiteral("001"), QStringLiteral("proc:营业厅收费记录不能冲减!")},
    };
    for (const Case& c : cases) {
        c.arrange();
        // Taken after arrange, which posts money itself, so the comparison covers the refused call
        // alone.
        const QString before = snapshot();
        EXPECT_EQ(refusal([&] { remit(*conn, QStringLiteral("C1"), QString(), c.paid, c.toll); }), c.expected) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name;
    }
}

TEST_F(Advance, OtherChargesCollectedOnceWithKindSevenBills) {
    // 12.5 and 7.5 are of different fee types and add up to 20, the amount that has to be paid
    // below.
    const int a = addOther("C1", "01", "水表维修费", "12.5");
    const int b = addOther("C1", "01", "开户费", "7.5");
    const int unaudited = addOther("C1", "01", "开户费", "3", 0);
    const int foreign = addOther("C9", "02", "开户费", "3");
    const QString rows = QStringLiteral("%1;%2").arg(a).arg(b);
    QString before = snapshot();
    // Paid must be the due; unissued rows and other companies are refused.
    EXPECT_TRUE(refusal([&] { otherRemit(*conn, QStringLiteral("C1"), rows, "19", 1); }).startsWith(QStringLiteral("proc:应收金额")));
    // The amount is right here, so the missing audit is what causes the refusal.
    EXPECT_TRUE(refusal([&] { otherRemit(*conn, QStringLiteral("C1"), QString::number(unaudited), "3", 1); })
                    .startsWith(QStringLiteral("proc:收费记录")));
    EXPECT_TRUE(refusal([&] { otherRemit(*conn, QStringLiteral("C9"), QString::number(foreign), "3", 1); })
                    .startsWith(QStringLiteral("auth:")));
    EXPECT_EQ(snapshot(), before);
    // Summary bill: one kind-7 bill of 20 with an item per fee type.
    const QString id = otherRemit(*conn, QStringLiteral("C1"), rows, "20", 1);
    // Due and paid are both 20 and the balance stays 0: other charges are paid in full and do not
    // pass through the advance.
    EXPECT_EQ(charge(id, "DealTotail") + u'/' + charge(id, "PaiedTotail") + u'/' + advance("C1"), QStringLiteral("20/20/0"));
    // Toll type 001 marks a counter charge, unlike the 005 of a deposit.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT TollType FROM TM_Details WHERE ChargeID = :id"), {{QStringLiteral("id"), id}})
                  .toString().trimmed(), QStringLiteral("001"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_ChargeRows WHERE ChargeID = :id AND RowKind = 'O'"),
                        {{QStringLiteral("id"), id}}).toInt(), 2);
    // Each collected row carries the ID of its charge, which is what blocks a second collection
    // further down.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM CH_Other WHERE Charged = 1 AND ChargeID = :id"),
                        {{QStringLiteral("id"), id}}).toInt(), 2);
    QSqlQuery bill = db.exec(QStringLiteral("SELECT BillType, SumTotail, String0, Totail0, String1, BillNo, Printed "
                                            "FROM TM_BillDetail WHERE ChargeID = :id"), {{QStringLiteral("id"), id}});
    ASSERT_TRUE(bill.next());
    EXPECT_EQ(bill.value(0).toInt(), 7);
    EXPECT_EQ(exactText(bill.value(1)), QStringLiteral("20"));
    // Item 0 holds the first fee type with its amount, item 1 the second type.
    EXPECT_EQ(bill.value(2).toString() + u'/' + exactText(bill.value(3)) + u'/' + bill.value(4).toString(),
              QStringLiteral("水表维修费/12.5/开户费"));
    EXPECT_EQ(bill.value(5).toInt() + bill.value(6).toInt(), 0); // numbered when printed
    // There is no second row, so both charges share the one bill.
    EXPECT_FALSE(bill.next());
    // Releases the open result before the next calls write to the same database.
    bill.finish();
    // Collected once.
    before = snapshot();
    // Row a is sent alone with its exact amount, so the only thing against it is that it was
    // collected already.
    EXPECT_EQ(refusal([&] { otherRemit(*conn, QStringLiteral("C1"), QString::number(a), "12.5", 1); }),
              QStringLiteral("proc:") + QString::fromUtf16(server::kRowsTakenMessage));
    EXPECT_EQ(snapshot(), before);
    // A bill per charge row.
    const int c = addOther("C1", "01", "开户费", "4");
    const int d = addOther("C1", "01", "开户费", "6");
    const QString id2 = otherRemit(*conn, QStringLiteral("C1"), QStringLiteral("%1;%2").arg(c).arg(d), "10", 0);
    // Both rows have the same fee type, and in mode 0 they still get a bill each instead of being
    // merged.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_BillDetail WHERE ChargeID = :id AND BillType = 7"),
                        {{QStringLiteral("id"), id2}}).toInt(), 2);
}

// A customer without a balance: the audits move the pay kind only (a
// balance is paid back at the cancellation, below).
TEST_F(Advance, ApplicationsAndCancellationsMoveThePayKindOnly) {
    addCustomer(db, QStringLiteral("C3"), QStringLiteral("01"));
    // SetUp's update ran before C3 existed, so the new customer is put on the counter, pay kind
    // 001, here.
    db.exec(QStringLiteral("UPDATE CM_Files SET Enabled = 0, PayKind = '001' WHERE CustID = 'C3'"));
    const QString start = advance("C3");
    const int app = addDocument("AD_Requisition", "C3", "01");
    audit("spAD_Requisition", app, 1);
    EXPECT_EQ(payKind("C3"), QStringLiteral("005"));
    EXPECT_EQ(advance("C3"), start); // no money at the audit
    // A second application for a customer on advance payment is refused.
    const int again = addDocument("AD_Requisition", "C3", "01");
    EXPECT_TRUE(refusal([&] { audit("spAD_Requisition", again, 1); }).contains(QStringLiteral("目前已经是预付款业务")));
    // Cancellation: only for customers on 005; it puts the customer on the counter.
    const int notOn = addDocument("AD_Cancel", "C1", "01");
    // C1 is still on 001, so there is nothing to cancel.
    EXPECT_TRUE(refusal([&] { audit("spAD_Cancel", notOn, 1); }).contains(QStringLiteral("目前不是预付款业务")));
    const int cancel = addDocument("AD_Cancel", "C3", "01");
    audit("spAD_Cancel", cancel, 1);
    EXPECT_EQ(payKind("C3"), QStringLiteral("001"));
    // The application cannot be unaudited while the cancellation stands.
    EXPECT_TRUE(refusal([&] { audit("spAD_Requisition", app, 0); }).contains(QStringLiteral("不能反审")));
    // The way back is the reverse of the way in: the cancellation is released first, which returns
    // C3 to 005, and then the application can be released too.
    audit("spAD_Cancel", cancel, 0);
    EXPECT_EQ(payKind("C3"), QStringLiteral("005"));
    audit("spAD_Requisition", app, 0);
    EXPECT_EQ(payKind("C3"), QStringLiteral("001"));
    // Another company's document, or a document naming another company's customer.
    const int foreignDoc = addDocument("AD_Requisition", "C9", "02");
    EXPECT_TRUE(refusal([&] { audit("spAD_Requisition", foreignDoc, 1); }).startsWith(QStringLiteral("auth:")));
    // The document belongs to company 01 but its customer to 02. The refusal shows that the
    // customer's company is checked and not just the document's.
    const int foreignCust = addDocument("AD_Requisition", "C9", "01");
    EXPECT_TRUE(refusal([&] { audit("spAD_Requisition", foreignCust, 1); }).startsWith(QStringLiteral("auth:")));
    EXPECT_EQ(payKind("C9"), QStringLiteral("001"));
    // The accepted application has been released, so a count of 0 means that none of the refused
    // audits left its mark on a document.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM AD_Requisition WHERE Audited = 1")).toInt(), 0);
}

// The cancellation's audit pays the advance back (a pay-out charge of the
// whole balance, kept as Untread), so the account reaches 0; money paid
// back is not unaudited. A debt stays for the counter; money refunded
// already is not paid back again.
TEST_F(Advance, ACancellationPaysTheAdvanceBack) {
    remit(*conn, QStringLiteral("C2"), QString(), "50");
    // C2 has to be on advance payment first, since a cancellation is refused for other customers.
    // Its balance is now 100 + 50 = 150.
    audit("spAD_Requisition", addDocument("AD_Requisition", "C2", "01"), 1);
    const int cancel = addDocument("AD_Cancel", "C2", "01");
    audit("spAD_Cancel", cancel, 1);
    EXPECT_EQ(payKind("C2"), QStringLiteral("001"));
    EXPECT_EQ(advance("C2"), QStringLiteral("0"));
    EXPECT_EQ(exactText(db.scalar(QStringLiteral("SELECT Untread FROM AD_Cancel WHERE RecNo = :r"),
                                  {{QStringLiteral("r"), cancel}})),
              QStringLiteral("150"));
    // The audit returns no charge ID, so the pay-out is found as the customer's newest record.
    const QString out = db.scalar(QStringLiteral("SELECT ChargeID FROM TM_Details WHERE CustID = 'C2' ORDER BY RecNo DESC "
                                                 "LIMIT 1"))
                            .toString();
    // Money going out is negative in paid and cash, -150 each. Nothing was due, and the deduction
    // of 150 brings the balance to 0.
    EXPECT_EQ(charge(out, "PaiedTotail") + u'/' + charge(out, "DealTotail") + u'/' + charge(out, "ThisMinus") + u'/' +
                  charge(out, "CashTotail"),
              QStringLiteral("-150/0/150/-150"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT TollType FROM TM_Details WHERE ChargeID = :id"), {{QStringLiteral("id"), out}})
                  .toString()
                  .trimmed(),
              QStringLiteral("005"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Action FROM TM_MoneyLog WHERE ChargeID = :id"), {{QStringLiteral("id"), out}})
                  .toString(),
              QStringLiteral("payout"));
    const QString before = snapshot();
    // The pay-out cannot be undone by releasing the audit, so the release is refused with the
    // amount in the message.
    EXPECT_TRUE(refusal([&] { audit("spAD_Cancel", cancel, 0); }).contains(QStringLiteral("已退还预存款150.00元")));
    EXPECT_EQ(snapshot(), before);

    // A debt is not paid out: it stays for the counter, and the
    // cancellation may be taken back.
    db.exec(QStringLiteral("UPDATE CM_Files SET Advance = -20 WHERE CustID = 'C1'"));
    audit("spAD_Requisition", addDocument("AD_Requisition", "C1", "01"), 1);
    const int owing = addDocument("AD_Cancel", "C1", "01");
    audit("spAD_Cancel", owing, 1);
    EXPECT_EQ(advance("C1"), QStringLiteral("-20"));
    // There is not even a charge of 0 for a customer in debt, and this is why the release just
    // below is accepted.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_Details WHERE CustID = 'C1'")).toInt(), 0);
    audit("spAD_Cancel", owing, 0);
    EXPECT_EQ(payKind("C1"), QStringLiteral("005"));

    // A deposit refunded meanwhile is not paid back a second time.
    addCustomer(db, QStringLiteral("C4"), QStringLiteral("01"));
    db.exec(QStringLiteral("UPDATE CM_Files SET Enabled = 0, PayKind = '001' WHERE CustID = 'C4'"));
    // The refund is addressed by meter number, so unlike the other customers here C4 needs a
    // meter.
    db.exec(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Cycle, "
                           "WRKinds, WRRate, PRKinds, PRRate, PNumber, ReMove, IsBig, CurrState, ProductNo, Sources, "
                           "LevelCode, MeterName) VALUES ('C4-M', 'C4', 'DN15', 'S1', :d, '', '1', 'W1', 100, 'P1', 0, "
                           "4, 0, 0, '1', '', '', '', '')"),
            {{QStringLiteral("d"), QDateTime(QDate(2026, 1, 5), QTime())}});
    db.exec(QStringLiteral("UPDATE SY_Params SET TM_ReFoundCanMinus = 1 WHERE RecNo = 1"));
    db.exec(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('sf', 5018001)"));
    // wang's session is opened after the extra right has been granted. Using the second cashier
    // leaves li's session in place for the audits that follow.
    auto again = session(QStringLiteral("wang"));
    remit(*again, QStringLiteral("C4"), QString(), "80");
    refundAsWindow(*again, QStringLiteral("C4-M"), {"-80"});
    audit("spAD_Requisition", addDocument("AD_Requisition", "C4", "01"), 1);
    const int refunded = addDocument("AD_Cancel", "C4", "01");
    const QString before2 = snapshot();
    // The 80 has been handed back already, so the audit is refused as a whole: no pay-out is
    // posted and, as checked below, C4 keeps pay kind 005.
    EXPECT_TRUE(refusal([&] { audit("spAD_Cancel", refunded, 1); }).contains(QStringLiteral("不足退还[80.00]")));
    EXPECT_EQ(snapshot(), before2);
    EXPECT_EQ(payKind("C4"), QStringLiteral("005"));
}

TEST_F(Advance, HistoryListsNonCounterChargesOfTheSessionsCompanies) {
    // Toll type 001 makes this a counter charge, which the history leaves out: of the three
    // charges posted here, two are listed.
    remit(*conn, QStringLiteral("C1"), QString(), "10", QStringLiteral("001"));
    remit(*conn, QStringLiteral("C1"), QString(), "20");
    remit(*conn, QStringLiteral("C2"), QString(), "30");
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // Month 0 and empty texts leave the filter open, so each call below narrows down just what it
    // names.
    const auto query = [&](int ym, const QString& day, const QString& cashier, const QString& cust) {
        return conn->callProcedure(QStringLiteral("AD_HistoryQuery"), {ym, day, cashier, cust}).data.rows.size();
    };
    EXPECT_EQ(query(thisMonth(), QString(), QString(), QString()), 2);
    // The customer text need not be a full code: "1" finds one of the two charges.
    EXPECT_EQ(query(thisMonth(), today, QStringLiteral("li"), QStringLiteral("1")), 1);
    // Forty days back always lies outside this month, so the two filters exclude each other and
    // nothing may match.
    EXPECT_EQ(query(thisMonth(), QDate::currentDate().addDays(-40).toString(Qt::ISODate), QString(), QString()), 0);
    EXPECT_EQ(query(0, QString(), QStringLiteral("wang"), QString()), 0);
    // The quotes must be taken as part of the text searched for. If they reached the statement as
    // SQL, the condition would be true for every row and both charges would appear.
    EXPECT_EQ(query(0, QString(), QString(), QStringLiteral("C1' OR '1'='1")), 0);
}

TEST_F(Advance, ArrearsOfAdvanceCustomersByBook) {
    db.exec(QStringLiteral("INSERT INTO CM_Area (AreaCode, AreaName, CompCode) VALUES ('A1', 'area', '01')"));
    // The book code contains a quote, B'1, written double inside the SQL literal. The procedure
    // gets it as a plain argument and has to handle it as data.
    db.exec(QStringLiteral("INSERT INTO CM_Books (AreaCode, BookCode, BookName, EmpCode) VALUES ('A1', 'B''1', 'book', 'li')"));
    // A customer refers to a book by area and book code joined with a dash, the same form that the
    // procedure takes.
    db.exec(QStringLiteral("UPDATE CM_Files SET PayKind = '005', AreaBook = 'A1-B''1' WHERE CustID IN ('C1', 'C2')"));
    addWaterRow(db, QStringLiteral("C1"), QStringLiteral("01"), "40");
    addWaterRow(db, QStringLiteral("C2"), QStringLiteral("01"), "40"); // covered by its balance of 100
    const auto rows = conn->callProcedure(QStringLiteral("AD_SumTotail"),
                                          {QStringLiteral("01"), thisMonth(), QStringLiteral("li"), QStringLiteral("A1-B'1")})
                          .data.rows;
    // C1 owes 40 with a balance of 0 and is listed. C2 owes the same but has 100, so it is not in
    // arrears.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toString().trimmed(), QStringLiteral("C1"));
    EXPECT_EQ(exactText(rows[0][8]), QStringLiteral("40"));
    // An empty reader is refused, not read as "all readers".
    EXPECT_TRUE(refusal([&] {
        conn->callProcedure(QStringLiteral("AD_SumTotail"), {QStringLiteral("01"), thisMonth(), QString(), QStringLiteral("x")});
    }).endsWith(QStringLiteral("请选择抄表员。")));
    // A book that is not the reader's.
    EXPECT_TRUE(refusal([&] {
        conn->callProcedure(QStringLiteral("AD_SumTotail"), {QStringLiteral("01"), thisMonth(), QStringLiteral("wang"),
                                                              QStringLiteral("A1-B'1")});
    }).startsWith(QStringLiteral("proc:区册")));
}

// Makes two sessions meet on one customer in a controlled way: hold() locks C2's row, the racers
// start and block on it, and releaseWhenWaiting() lets them go together.
class AdvanceRace : public Advance {
protected:
    // The base setup runs before the skip because TearDown is called for a skipped test as well
    // and checks the invariants on this database.
    void SetUp() override {
        Advance::SetUp();
        if (!db.isPostgres())
            GTEST_SKIP() << "two writers at once need PostgreSQL";
    }
    // The lock lasts until the transaction ends, so it must be taken before the racers start;
    // otherwise one could finish before the other begins.
    void hold() {
        QSqlDatabase d = db.db();
        ASSERT_TRUE(d.transaction());
        QSqlQuery(d).exec(QStringLiteral("SELECT Advance FROM CM_Files WHERE CustID = 'C2' FOR UPDATE"));
    }
    // Waits until n sessions are blocked on the lock, and the commit then frees them. The overlap
    // does not depend on sleeping for a guessed time.
    void releaseWhenWaiting(int n) {
        waitForLockWaiters(db, n);
        db.db().commit();
    }
};

TEST_F(AdvanceRace, TwoDepositsKeepTheChain) {
    // li's session is closed because the racer logs in as li, and an operator can have one session
    // at a time.
    conn.reset();
    hold();
    Racer a(db, QStringLiteral("li"), kPassword, [](ProviderConnection& c) { return remit(c, QStringLiteral("C2"), QString(), "10"); });
    Racer b(db, QStringLiteral("wang"), kPassword, [](ProviderConnection& c) { return remit(c, QStringLiteral("C2"), QString(), "15"); });
    releaseWhenWaiting(2);
    // A racer's result starts with an exclamation mark when its call was refused or failed;
    // otherwise it is the charge ID.
    EXPECT_FALSE(a.result().startsWith(u'!')) << a.result().toStdString();
    EXPECT_FALSE(b.result().startsWith(u'!')) << b.result().toStdString();
    // 100 + 10 + 15. If one session had worked from a balance read before the other's commit, the
    // result would be 110 or 115.
    EXPECT_EQ(advance("C2"), QStringLiteral("125"));
}

TEST_F(AdvanceRace, TwoWriteOffsOfOneDepositOneWins) {
    // One session per operator: the second write-off comes from another
    // cashier, refused either as another's charge or as written off already.
    remit(*conn, QStringLiteral("C2"), QString(), "40");
    conn.reset();
    hold();
    Racer a(db, QStringLiteral("li"), kPassword, [](ProviderConnection& c) { return remit(c, QStringLiteral("C2"), QString(), "-40"); });
    Racer b(db, QStringLiteral("wang"), kPassword, [](ProviderConnection& c) { return remit(c, QStringLiteral("C2"), QString(), "-40"); });
    releaseWhenWaiting(2);
    const QStringList results{a.result(), b.result()};
    // Exactly one of the two is refused, whichever got the lock first.
    EXPECT_EQ(results.filter(QStringLiteral("!proc:")).size(), 1) << results.join(u' ').toStdString();
    // The deposit is li's own, so li wins in either order: wang coming first is turned away as
    // another collector, and coming second changes nothing.
    EXPECT_FALSE(a.result().startsWith(u'!')) << a.result().toStdString();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_Details WHERE RefChargeID IS NOT NULL")).toInt(), 1);
    // 100 + 40 - 40: the deposit has been taken back once.
    EXPECT_EQ(advance("C2"), QStringLiteral("100"));
}

TEST_F(AdvanceRace, AResentDepositPostsOnce) {
    conn.reset();
    hold();
    // Both racers send the same request key, as a client does that repeats a deposit after losing
    // the answer.
    const auto send = [](ProviderConnection& c) {
        return remit(c, QStringLiteral("C2"), QString(), "10", QStringLiteral("005"), QStringLiteral("dep-1"));
    };
    Racer a(db, QStringLiteral("li"), kPassword, send);
    Racer b(db, QStringLiteral("wang"), kPassword, send);
    releaseWhenWaiting(2);
    // The later call gets the ID of the charge already posted instead of an error. Two equal error
    // texts would pass here too, but not the balance and the count below.
    EXPECT_EQ(a.result(), b.result());
    EXPECT_EQ(advance("C2"), QStringLiteral("110"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_Details")).toInt(), 1);
}
