// Bank collection runs on the server, both backends: listing, holds, the
// return file's answers, settlement through the posting routine, the
// history's cancel and delete. Every case ends with the money invariants; on
// PostgreSQL a counter posting and a bank hold of one customer race.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "platform/money/Exact.h"
#include "tests/support/MoneyFixture.h"
#include "tests/support/Racer.h"
#include "tests/support/Refusal.h"
#include "tests/support/Session.h"

#include <QSqlError>
#include <QThread>
#include <functional>
#include <QFile>
#include <gtest/gtest.h>
#include <thread>

using namespace aq;
using namespace aq::test;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

const QString kPw = QStringLiteral("bank-pw");
QString u(const char* s) { return QString::fromUtf8(s); }

class BankRuns : public ::testing::Test {
protected:
    void SetUp() override {
        const QDate today = QDate::currentDate();
        first = QDate(today.year(), today.month(), 1);
        month = first.year() * 100 + first.month();
        day = today.toString(Qt::ISODate);
        for (const char* company : {"01", "02"})
            addCompany(db, QString::fromLatin1(company), first);
        db.exec(u("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                  "VALUES ('bk', 'bank', '1', '银行', '')"));
        for (int code : {5010, 5010001, 5210, 5211, 5215, 5215001, 5215003, 5304, 5311002})
            db.exec(u("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('bk', :f)"), {{u("f"), code}});
        for (const char* user : {"li", "wang", "zhang"}) {
            db.exec(u("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, suStates, "
                      "suChangePSWSelf, suCompanyLists) VALUES (:c, :c, :p, '', '01', 0, 1, '')"),
                    {{u("c"), u(user)}, {u("p"), server::hashPassword(kPw, true)}});
            if (QByteArray(user) != "zhang")
                db.exec(u("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                          "VALUES (:c, 'bk', :c, 'bank')"),
                        {{u("c"), u(user)}});
        }
        db.exec(u("INSERT INTO BK_Banks (RecNo, BankCode, BankName, IsDeduct, IsConsign, OtherTotal) "
                  "VALUES (1, 'AB1', '工行', 1, 0, 0), (2, 'CB2', '建行', 1, 0, 1)"));
        db.exec(u("UPDATE SY_Params SET WSToll = 1"));
        conn = session(u("li"));
    }
    void TearDown() override { EXPECT_MONEY_INVARIANTS(db); }

    std::unique_ptr<LocalConnection> session(const QString& user) {
        return loggedInSession(db, user, kPw);
    }
    // A customer debited by a bank: AccKinds 0 unit, 1 personal.
    void bankCustomer(const char* cust, const char* bank, int kind = 0, const char* advance = "0",
                      const char* company = "01") {
        addCustomer(db, u(cust), u(company), advance);
        db.exec(u("UPDATE CM_Files SET BankCode = :b, BankName = :b, AccName = :n, Accounts = :a, AccKinds = :k, "
                  "ProtocolNo = 'P1' WHERE CustID = :c"),
                {{u("b"), u(bank)}, {u("n"), u("户名") + u(cust)}, {u("a"), u("6222") + u(cust)}, {u("k"), kind},
                 {u("c"), u(cust)}});
    }
    static QVariant field(const DataPacket& p, int row, const char* name) {
        for (qsizetype i = 0; i < p.fields.size(); ++i)
            if (p.fields[i].name.compare(u(name), Qt::CaseInsensitive) == 0)
                return p.rows.value(row).value(i);
        return QVariant();
    }
    DataPacket outSum(ProviderConnection& c, const char* bank, int type, bool issued, bool lateFees = true) {
        return c.callProcedure(u("BK_Out_Sum"), {u("01"), u(bank), month, day, type, u("0.00"),
                                                 lateFees ? u("True") : u("False"), u("False"), day,
                                                 issued ? u("True") : u("False")})
            .data;
    }
    QString unpaid(const char* table, const QString& cust) {
        QStringList ids;
        QSqlQuery q = db.exec(u("SELECT RecNo FROM %1 WHERE CustID = :c AND Charged = 0 AND Audited = 1 "
                                "ORDER BY RecNo").arg(u(table)),
                              {{u("c"), cust}});
        while (q.next())
            ids << q.value(0).toString();
        return ids.join(u';');
    }
    // BK_SetBanked with the listed row of the customer, as the wizard sends it.
    QString hold(ProviderConnection& c, const DataPacket& list, int row, int flag = 1) {
        const QString cust = field(list, row, "用户编号").toString();
        return refusal([&] {
            c.callProcedure(u("BK_SetBanked"),
                            {u("01"), cust, month, day, field(list, row, "预存结余"), field(list, row, "本期欠费"),
                             field(list, row, "手续费"), field(list, row, "应扣金额"), unpaid("RE_DATA", cust),
                             unpaid("CH_WSTotail", cust), flag});
        });
    }
    QString holdAll(ProviderConnection& c, const DataPacket& list) {
        QStringList errors;
        for (int i = 0; i < list.rows.size(); ++i)
            if (const QString e = hold(c, list, i); !e.isEmpty())
                errors << e;
        return errors.join(u'|');
    }
    QString import(ProviderConnection& c, const char* cust, const char* taken, const char* code = "0000",
                   const char* bank = "AB1") {
        return refusal([&] {
            c.callProcedure(u("BK_ImportFiles"), {u("01"), u(cust), day, u(bank), u(taken), day, u(code), u("desc"),
                                                  u("li"), u("1")});
        });
    }
    int holder(const char* cust) {
        return db.scalar(u("SELECT MAX(RecNo) FROM BK_History WHERE CustID = :c"), {{u("c"), u(cust)}}).toInt();
    }
    QString settle(ProviderConnection& c, int recNo, bool failUnanswered = true) {
        return refusal([&] {
            c.callProcedure(u("BK_RemitDATA"), {recNo, day, u("li"), u("0"), u("1"), u(""), u(""),
                                                failUnanswered ? u("True") : u("False"), u("False")});
        });
    }
    QString state(const char* cust) {
        return db.scalar(u("SELECT Succeed FROM BK_History WHERE RecNo = :r"), {{u("r"), holder(cust)}}).toString();
    }
    // BK_RemitDATA typed as the return wizard sends it (the list's amount as
    // a Decimal, the two options as 1/0).
    QString remit(ProviderConnection& c, int recNo, bool failUnanswered = true) {
        return refusal([&] {
            c.callProcedure(u("BK_RemitDATA"), {qint64(recNo), day, u("li"), QVariant::fromValue(Decimal()), u("0"),
                                                u(""), u(""), failUnanswered ? 1 : 0, 0});
        });
    }
    // A deposit (toll 005) and its write-off at the counter, as the advance window posts them.
    QString deposit(ProviderConnection& c, const char* cust, const char* amount) {
        return refusal([&] {
            c.callProcedure(u("TM_RemitDATA"), {u("x"), u("x"), u(cust), u(""), test::money(amount), 0, QVariant(), u("005"),
                                                u(""), u("")});
        });
    }
    QString text(const char* sql, const char* cust) {
        return db.scalar(u(sql), {{u("c"), u(cust)}}).toString().trimmed();
    }
    QString amount(const char* sql, const char* cust) { return exactTextOrNull(db.scalar(u(sql), {{u("c"), u(cust)}})); }
    // C1's holder at the end: its state, what its charge took ("null": no
    // charge), C1's advance and whether a note waits for a person.
    void expectC1(const char* state_, const char* charged, const char* advance, bool review) {
        EXPECT_EQ(state("C1"), u(state_));
        EXPECT_EQ(amount("SELECT t.PaiedTotail FROM TM_Details t JOIN BK_History h ON h.ChargeID = t.ChargeID "
                         "WHERE h.CustID = :c",
                         "C1"),
                  u(charged));
        EXPECT_EQ(amount("SELECT Advance FROM CM_Files WHERE CustID = :c", "C1"), u(advance));
        EXPECT_EQ(!text("SELECT Review FROM BK_History WHERE CustID = :c", "C1").isEmpty(), review)
            << text("SELECT Review FROM BK_History WHERE CustID = :c", "C1").toStdString();
    }
    // Imports "cust taken code" lines as the return wizard stores them;
    // answers how many the server refused.
    int importLines(ProviderConnection& c, const std::vector<const char*>& lines) {
        int refused = 0;
        for (const char* line : lines) {
            const QStringList v = u(line).split(u' ');
            if (!refusal([&] {
                     c.callProcedure(u("BK_ImportFiles"), {u("01"), v[0], day, u("AB1"), v[1], day, v[2], u("desc"),
                                                           u("li"), v[1] == u("0.00") ? u("2") : u("1")});
                 }).isEmpty())
                ++refused;
        }
        return refused;
    }
    QString count(const char* sql) { return db.scalar(u(sql)).toString(); }
    DataPacket history(ProviderConnection& c, const char* cust = "") {
        return c.callProcedure(u("BK_HistoryQuery"), {u("01"), day, day, u("AB1"), 0, u(cust)}).data;
    }
    QString shown(const DataPacket& h) {
        QStringList s;
        for (int i = 0; i < h.rows.size(); ++i)
            s << field(h, i, "CustID").toString().trimmed() + u':' + field(h, i, "Succeed").toString();
        return s.join(u' ');
    }

    TestDb db;
    std::unique_ptr<LocalConnection> conn;
    QDate first;
    int month = 0;
    QString day;
};

// Hold, file list, answers (success, failure, partial debit, unknown
// customer, none), settlement, repeats.
TEST_F(BankRuns, RunEndToEnd) {
    bankCustomer("C1", "AB1");
    bankCustomer("C2", "AB1", 0, "10");
    bankCustomer("C3", "AB1");
    bankCustomer("C4", "AB1", 1);
    bankCustomer("C5", "AB1", 0, "100"); // the advance covers it: not listed
    bankCustomer("C8", "CB2");
    addWaterRow(db, u("C1"), u("01"), "30", month);
    addWaterRow(db, u("C1"), u("01"), "20", month);
    addSanitationRow(db, u("C1"), u("01"), "2", "3", month);
    addWaterRow(db, u("C2"), u("01"), "40", month);
    addWaterRow(db, u("C3"), u("01"), "25", month);
    addWaterRow(db, u("C4"), u("01"), "10", month);
    addWaterRow(db, u("C5"), u("01"), "10", month);
    addWaterRow(db, u("C8"), u("01"), "10", month);

    const DataPacket units = outSum(*conn, "AB1", 1, false);
    EXPECT_EQ(units.rows.size(), 3);
    const DataPacket list = outSum(*conn, "AB1", 0, false);
    ASSERT_EQ(list.rows.size(), 4);
    EXPECT_EQ(field(list, 0, "用户编号").toString(), u("C1"));
    EXPECT_EQ(exactTextOrNull(field(list, 0, "应扣金额")), u("55"));
    EXPECT_EQ(exactTextOrNull(field(list, 1, "应扣金额")), u("30"));
    EXPECT_EQ(exactTextOrNull(field(list, 1, "预存结余")), u("10"));
    EXPECT_EQ(exactTextOrNull(field(list, 1, "本期欠费")), u("40"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM BK_History"), u("0")); // the listing writes nothing

    EXPECT_EQ(holdAll(*conn, list), QString());
    EXPECT_MONEY_INVARIANTS(db);
    // The checker sees a holder whose rows owe other than it does.
    db.exec(u("UPDATE BK_History SET DealTotail = DealTotail + 1 WHERE CustID = 'C2'"));
    EXPECT_EQ(violatedChecks(moneyViolations(db)), QStringList{u("I10")});
    db.exec(u("UPDATE BK_History SET DealTotail = DealTotail - 1 WHERE CustID = 'C2'"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE Banked = 1"), u("5"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM CH_WSTotail WHERE Banked = 1"), u("1"));
    // A repeated hold answers success and writes nothing; the next listing
    // leaves the held customers out; the issued run lists the holders.
    EXPECT_EQ(hold(*conn, list, 0), QString());
    EXPECT_EQ(count("SELECT COUNT(*) FROM BK_History"), u("4"));
    EXPECT_EQ(outSum(*conn, "AB1", 0, false).rows.size(), 0);
    const DataPacket issued = outSum(*conn, "AB1", 0, true);
    ASSERT_EQ(issued.rows.size(), 4);
    EXPECT_EQ(exactTextOrNull(field(issued, 0, "应扣金额")), u("55"));
    // The counter neither lists nor collects held rows.
    const int c1Row = db.scalar(u("SELECT MIN(RecNo) FROM RE_DATA WHERE CustID = 'C1'")).toInt();
    EXPECT_TRUE(refusal([&] {
                    conn->callProcedure(u("TM_RemitDATA"), {u("x"), u("x"), u("C1"), QString::number(c1Row), u("30"), 0,
                                                            QVariant(), u("001"), u(""), u("")});
                }).contains(u("锁定")));

    // Answers: C1 paid in full (with a failure code: the amounts decide),
    // C2 refused, C3 partly debited, C7 not in the run, C4 none.
    EXPECT_EQ(import(*conn, "C1", "55.00", "9999"), QString());
    EXPECT_EQ(import(*conn, "C2", "0", "3001"), QString());
    EXPECT_EQ(import(*conn, "C3", "10.00"), QString());
    EXPECT_TRUE(import(*conn, "C7", "10.00").startsWith(u("proc:用户[C7]不在")));
    EXPECT_EQ(import(*conn, "C3", "10.00"), QString()); // twice: the same answer
    EXPECT_EQ(shown(history(*conn)), u("C1:1 C2:2 C3:2 C4:0"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM BK_History WHERE Succeed = '0'"), u("4")); // stored, not settled
    EXPECT_MONEY_INVARIANTS(db);

    for (const char* c : {"C1", "C2", "C3", "C4"})
        EXPECT_EQ(settle(*conn, holder(c)), QString()) << c;
    EXPECT_EQ(state("C1") + state("C2") + state("C3") + state("C4"), u("1222"));
    const QString charge = db.scalar(u("SELECT ChargeID FROM BK_History WHERE CustID = 'C1'")).toString();
    EXPECT_EQ(db.scalar(u("SELECT TollType FROM TM_Details WHERE ChargeID = :c"), {{u("c"), charge}}).toString(), u("002"));
    EXPECT_EQ(exactTextOrNull(db.scalar(u("SELECT PaiedTotail FROM TM_Details WHERE ChargeID = :c"), {{u("c"), charge}})), u("55"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE CustID = 'C1' AND Charged = 1 AND Banked = 0"), u("2"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM CH_WSTotail WHERE CustID = 'C1' AND Charged = 1"), u("1"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE Banked = 1"), u("0"));
    // C3's 10.00 became a flagged deposit; its rows are unpaid again.
    EXPECT_EQ(exactTextOrNull(db.scalar(u("SELECT Advance FROM CM_Files WHERE CustID = 'C3'"))), u("10"));
    EXPECT_TRUE(db.scalar(u("SELECT Review FROM BK_History WHERE CustID = 'C3'")).toString().contains(u("预存")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE CustID = 'C3' AND Charged = 0 AND Banked = 0"), u("1"));
    EXPECT_MONEY_INVARIANTS(db);

    // Settling and importing again change nothing but the review notes.
    const QString charges = count("SELECT COUNT(*) FROM TM_Details");
    for (const char* c : {"C1", "C2", "C3", "C4"})
        EXPECT_EQ(settle(*conn, holder(c)), QString()) << c;
    EXPECT_EQ(import(*conn, "C2", "40.00"), QString());
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Details"), charges);
    EXPECT_EQ(state("C2"), u("2"));
    EXPECT_TRUE(db.scalar(u("SELECT Review FROM BK_History WHERE CustID = 'C2'")).toString().contains(u("已销帐后")));

    // Report procedures answer the settled run.
    const DataPacket bills = conn->callProcedure(u("BK_SuccedPrintQuery"), {u("01"), day, day, u("AB1"), 0, u(""), u("")}).data;
    ASSERT_EQ(bills.rows.size(), 1);
    EXPECT_EQ(field(bills, 0, "ChargeID").toString().trimmed(), charge.trimmed());
    EXPECT_EQ(conn->callProcedure(u("BK_NoSuccedQuery"), {u("01"), day, day, u("AB1"), 0}).data.rows.size(), 3);
    const DataPacket ok = conn->callProcedure(u("BK_SucceedDetails"), {u("01"), day, day, u("AB1"), 0}).data;
    ASSERT_EQ(ok.rows.size(), 1);
    EXPECT_EQ(exactTextOrNull(field(ok, 0, "WSTotail")), u("5"));
    EXPECT_EQ(conn->callProcedure(u("BK_VATDetails"), {u("01"), day, day, u("AB1"), 1}).data.rows.size(), 0);
}

// Holds refuse the whole customer; a release frees only unanswered holders;
// the bank's fee is part of the charge.
// What a collection layout may name is what the run's list holds: the
// bank page lists every column, so nobody has to read the code for it.
TEST_F(BankRuns, TheBankPageNamesEveryColumnACollectionFileCanTake) {
    QFile page(qEnvironmentVariable("AQ_SOURCE_DIR") + u("/docs/bank.md"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    const DataPacket list = outSum(*conn, "AB1", 0, false);
    ASSERT_FALSE(list.fields.isEmpty());
    for (const FieldDef& f : list.fields)
        EXPECT_TRUE(text.contains(u("`[") + f.name + u("]`"))) << f.name.toStdString();
}

TEST_F(BankRuns, HoldRefusalsReleaseAndFee) {
    bankCustomer("C1", "AB1");
    bankCustomer("C2", "CB2"); // fee 1.00
    const int a = addWaterRow(db, u("C1"), u("01"), "30", month);
    addWaterRow(db, u("C1"), u("01"), "20", month);
    addWaterRow(db, u("C2"), u("01"), "40", month);
    const DataPacket list = outSum(*conn, "AB1", 0, false);
    ASSERT_EQ(list.rows.size(), 1);

    // Someone else's hold of a row, and a stale amount, refuse the whole customer.
    db.exec(u("INSERT INTO BK_History (CustID, CompCode, Succeed, HoldRef) VALUES ('C1', '01', '0', 'X1')"));
    db.exec(u("UPDATE RE_DATA SET Banked = 1, HoldRef = 'X1' WHERE RecNo = :r"), {{u("r"), a}});
    EXPECT_TRUE(hold(*conn, list, 0).startsWith(u("proc:")));
    db.exec(u("UPDATE RE_DATA SET Banked = 0, HoldRef = NULL WHERE RecNo = :r"), {{u("r"), a}});
    db.exec(u("DELETE FROM BK_History"));
    db.exec(u("UPDATE RE_DATA SET SumTotail = 31, WRTotail = 31 WHERE RecNo = :r"), {{u("r"), a}});
    EXPECT_TRUE(hold(*conn, list, 0).contains(u("请重新查询")));
    db.exec(u("UPDATE RE_DATA SET SumTotail = 30, WRTotail = 30 WHERE RecNo = :r"), {{u("r"), a}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE Banked = 1"), u("0"));
    auto zhang = session(u("zhang"));
    EXPECT_TRUE(hold(*zhang, list, 0).startsWith(u("auth:")));
    EXPECT_TRUE(refusal([&] { outSum(*zhang, "AB1", 0, false); }).startsWith(u("auth:")));

    // Hold, then release (flag 0): the holder goes, the rows are free.
    EXPECT_EQ(hold(*conn, list, 0), QString());
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE Banked = 1"), u("2"));
    EXPECT_EQ(hold(*conn, outSum(*conn, "AB1", 0, true), 0, 0), QString());
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE Banked = 1"), u("0"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM BK_History"), u("0"));
    // An answered holder is not released.
    EXPECT_EQ(hold(*conn, list, 0), QString());
    EXPECT_EQ(import(*conn, "C1", "50"), QString());
    EXPECT_TRUE(hold(*conn, outSum(*conn, "AB1", 0, true), 0, 0).contains(u("已导入")));
    EXPECT_TRUE(refusal([&] { conn->callProcedure(u("BK_CancleBanked"), {u("C1"), day}); }).contains(u("已导入")));
    EXPECT_EQ(settle(*conn, holder("C1")), QString());
    EXPECT_EQ(state("C1"), u("1"));

    // The bank's fee: debit 41.00 of which 1.00 fee, kept on the charge.
    const DataPacket fees = outSum(*conn, "CB2", 0, false);
    ASSERT_EQ(fees.rows.size(), 1);
    EXPECT_EQ(exactTextOrNull(field(fees, 0, "应扣金额")), u("41"));
    EXPECT_EQ(hold(*conn, fees, 0), QString());
    EXPECT_EQ(import(*conn, "C2", "41", "0000", "CB2"), QString());
    EXPECT_EQ(settle(*conn, holder("C2")), QString());
    EXPECT_EQ(state("C2"), u("1"));
    EXPECT_EQ(exactTextOrNull(db.scalar(u("SELECT FeeTotail FROM TM_Details WHERE CustID = 'C2'"))), u("1"));
    EXPECT_EQ(exactTextOrNull(db.scalar(u("SELECT Advance FROM CM_Files WHERE CustID = 'C2'"))), u("0"));
}

// Without late fees the rows give theirs up at hold time; the holder owes
// the rows' due in that channel.
TEST_F(BankRuns, HoldWithoutLateFees) {
    bankCustomer("C1", "AB1");
    const int r = addWaterRow(db, u("C1"), u("01"), "30", month);
    db.exec(u("UPDATE RE_DATA SET WRLFTotail = 1.5, SumTotail = 31.5 WHERE RecNo = :r"), {{u("r"), r}});
    EXPECT_EQ(exactTextOrNull(field(outSum(*conn, "AB1", 0, false), 0, "应扣金额")), u("31.5"));
    const DataPacket list = outSum(*conn, "AB1", 0, false, false);
    EXPECT_EQ(exactTextOrNull(field(list, 0, "应扣金额")), u("30"));
    EXPECT_EQ(hold(*conn, list, 0), QString());
    EXPECT_EQ(exactTextOrNull(db.scalar(u("SELECT SumTotail FROM RE_DATA WHERE RecNo = :r"), {{u("r"), r}})), u("30"));
    EXPECT_EQ(exactTextOrNull(db.scalar(u("SELECT WRLFTotail FROM RE_DATA WHERE RecNo = :r"), {{u("r"), r}})), u("0"));
    EXPECT_EQ(import(*conn, "C1", "30"), QString());
    EXPECT_EQ(settle(*conn, holder("C1")), QString());
    EXPECT_EQ(state("C1"), u("1"));
}

// The history: turning to failure frees the rows; an answer that comes after
// the counter collected them goes to review; deletes keep money's trace.
TEST_F(BankRuns, CancelReviewAndDelete) {
    bankCustomer("C1", "AB1");
    bankCustomer("C2", "AB1");
    const int r1 = addWaterRow(db, u("C1"), u("01"), "30", month);
    addWaterRow(db, u("C2"), u("01"), "20", month);
    EXPECT_EQ(holdAll(*conn, outSum(*conn, "AB1", 0, false)), QString());

    auto zhang = session(u("zhang"));
    EXPECT_TRUE(refusal([&] { zhang->callProcedure(u("BK_CancleBanked"), {u("C1"), day}); }).startsWith(u("auth:")));
    EXPECT_EQ(refusal([&] { conn->callProcedure(u("BK_CancleBanked"), {u("C1"), day}); }), QString());
    EXPECT_EQ(state("C1"), u("2"));
    EXPECT_TRUE(refusal([&] { conn->callProcedure(u("BK_CancleBanked"), {u("C1"), day}); })
                    .contains(u("只有未导入记录才能转为失败")));
    // Settling after the cancel changes nothing.
    EXPECT_EQ(settle(*conn, holder("C1")), QString());
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Details"), u("0"));
    // The counter collects the freed row; the bank's late answer goes to review.
    EXPECT_EQ(refusal([&] {
                  conn->callProcedure(u("TM_RemitDATA"), {u("x"), u("x"), u("C1"), QString::number(r1), u("30"), 0,
                                                          QVariant(), u("001"), u(""), u("")});
              }),
              QString());
    EXPECT_EQ(import(*conn, "C1", "30"), QString());
    EXPECT_EQ(state("C1"), u("2"));
    EXPECT_FALSE(db.scalar(u("SELECT Review FROM BK_History WHERE CustID = 'C1'")).toString().isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Details"), u("1"));

    // Delete: only failures without money; never an open or settled holder.
    auto del = [&](int recNo) { return refusal([&] { conn->callProcedure(u("BK_HistoryDelete"), {recNo}); }); };
    EXPECT_TRUE(del(holder("C2")).contains(u("只能清除")));
    EXPECT_EQ(import(*conn, "C2", "5"), QString());
    EXPECT_EQ(settle(*conn, holder("C2")), QString());
    EXPECT_EQ(state("C2"), u("2"));
    EXPECT_TRUE(del(holder("C2")).contains(u("实扣金额")));
    EXPECT_EQ(del(holder("C1")), QString());
    EXPECT_EQ(count("SELECT COUNT(*) FROM BK_History"), u("1"));
}

// The simulated answer needs a right no group holds by default and skips
// settled holders.
TEST_F(BankRuns, SimulationNeedsItsOwnRight) {
    bankCustomer("C1", "AB1");
    addWaterRow(db, u("C1"), u("01"), "30", month);
    EXPECT_EQ(holdAll(*conn, outSum(*conn, "AB1", 0, false)), QString());
    EXPECT_EQ(count("SELECT COUNT(*) FROM SY_GroupFunc WHERE sgfFunCode = 5211001"), u("0"));
    EXPECT_TRUE(refusal([&] { conn->callProcedure(u("BK_SimulateReturn"), {holder("C1")}); }).startsWith(u("auth:")));
    db.exec(u("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('bk', 5211001)"));
    EXPECT_EQ(conn->callProcedure(u("BK_SimulateReturn"), {holder("C1")}).returnValue.toInt(), 1);
    EXPECT_EQ(settle(*conn, holder("C1")), QString());
    EXPECT_EQ(state("C1"), u("1"));
    EXPECT_EQ(conn->callProcedure(u("BK_SimulateReturn"), {holder("C1")}).returnValue.toInt(), 0);
}

// A return file's lines, table: C1 is held for 168.75 and C2 for 50.00;
// `before` is imported before the settlement, `after` once it is done.
struct ReturnFileCase {
    const char* name;
    std::vector<const char*> before, after;
    const char* state;   ///< C1's holder at the end
    const char* charged; ///< what C1's settling charge took ("null": none)
    const char* advance; ///< C1's advance at the end
    bool review;         ///< a note for a person on C1's holder
    int refused;         ///< lines the server refused
};

void PrintTo(const ReturnFileCase& c, std::ostream* os) { *os << c.name; }
class ReturnFiles : public BankRuns, public ::testing::WithParamInterface<ReturnFileCase> {};

TEST_P(ReturnFiles, AnAnswerIsWrittenOnce) {
    const ReturnFileCase& c = GetParam();
    bankCustomer("C1", "AB1");
    bankCustomer("C2", "AB1");
    addWaterRow(db, u("C1"), u("01"), "168.75", month);
    addWaterRow(db, u("C2"), u("01"), "50", month);
    ASSERT_EQ(holdAll(*conn, outSum(*conn, "AB1", 0, false)), QString());
    int refused = importLines(*conn, c.before);
    for (const char* cust : {"C1", "C2"})
        EXPECT_EQ(remit(*conn, holder(cust)), QString()) << cust;
    refused += importLines(*conn, c.after);
    EXPECT_EQ(refused, c.refused);
    expectC1(c.state, c.charged, c.advance, c.review);
    EXPECT_EQ(count("SELECT COUNT(*) FROM BK_History WHERE Succeed = '0'"), u("0")); // nothing stays held
}

const ReturnFileCase kReturnFiles[] = {
    {"SameLineTwice", {"C1 168.75 0000", "C1 168.75 0000"}, {}, "1", "168.75", "0", false, 0},
    {"ThenZero", {"C1 168.75 0000", "C1 0.00 3001"}, {}, "1", "168.75", "0", true, 0},
    {"ThenOneCentMore", {"C1 168.75 0000", "C1 168.76 0000"}, {}, "1", "168.75", "0", true, 0},
    {"ThenOneCentLess", {"C1 168.75 0000", "C1 168.74 0000"}, {}, "1", "168.75", "0", true, 0},
    {"ThenAnotherCode", {"C1 168.75 0000", "C1 168.75 9999"}, {}, "1", "168.75", "0", true, 0},
    // The first answer stands; the later debit waits in the note for a person.
    {"ZeroThenPaid", {"C1 0.00 3001", "C1 168.75 0000"}, {}, "2", "null", "0", true, 0},
    {"UnknownCustomer", {"C9 168.75 0000", "C1 168.75 0000"}, {}, "1", "168.75", "0", false, 1},
    {"SettledHolderSameLine", {"C1 168.75 0000"}, {"C1 168.75 0000"}, "1", "168.75", "0", false, 0},
    {"SettledHolderOtherLine", {"C1 168.75 0000"}, {"C1 0.00 3001"}, "1", "168.75", "0", true, 0},
    {"FileTwice", {"C1 168.75 0000", "C2 50.00 0000", "C1 168.75 0000", "C2 50.00 0000"}, {}, "1", "168.75", "0",
     false, 0},
};
INSTANTIATE_TEST_SUITE_P(Lines, ReturnFiles, ::testing::ValuesIn(kReturnFiles),
                         [](const auto& param) { return std::string(param.param.name); });

// The checker finds a holder whose recorded bank answer was overwritten.
TEST_F(BankRuns, CheckerFindsAnOverwrittenAnswer) {
    bankCustomer("C1", "AB1");
    addWaterRow(db, u("C1"), u("01"), "168.75", month);
    ASSERT_EQ(holdAll(*conn, outSum(*conn, "AB1", 0, false)), QString());
    ASSERT_EQ(importLines(*conn, {"C1 168.75 0000"}), 0);
    EXPECT_MONEY_INVARIANTS(db);
    db.exec(u("UPDATE BK_History SET PaiedTotail = 0, BankFlag = '3001' WHERE CustID = 'C1'"));
    EXPECT_EQ(violatedChecks(moneyViolations(db)), QStringList{u("I10")});
    db.exec(u("UPDATE BK_History SET PaiedTotail = 168.75, BankFlag = '0000' WHERE CustID = 'C1'"));
    EXPECT_EQ(remit(*conn, holder("C1")), QString());
    EXPECT_MONEY_INVARIANTS(db);
    // A settled holder whose charge took other than the bank's answer.
    db.exec(u("UPDATE BK_History SET PaiedTotail = 0 WHERE CustID = 'C1'"));
    EXPECT_EQ(violatedChecks(moneyViolations(db)), QStringList{u("I10")});
    db.exec(u("UPDATE BK_History SET PaiedTotail = 168.75 WHERE CustID = 'C1'"));
}

// Settlement after the customer's advance changed at the counter between
// the hold and the bank's answer: C1 owes 188.75 and is held.
struct AdvanceChangeCase {
    const char* name;
    const char* advanceAtHold; ///< a deposit before the hold ("0": none)
    bool writtenOff;           ///< that deposit written off after the hold
    const char* depositAfter;  ///< a deposit after the hold ("0": none)
    const char* taken;         ///< what the bank took
    const char* state;         ///< the holder at the end
    const char* charged;       ///< the holder's charge: the rows' charge or, when failed, the money kept
    const char* advance;       ///< C1's advance at the end
    const char* unpaidRows;    ///< C1's rows still owed
    bool review;
};

void PrintTo(const AdvanceChangeCase& c, std::ostream* os) { *os << c.name; }
class AdvanceChanges : public BankRuns, public ::testing::WithParamInterface<AdvanceChangeCase> {};

TEST_P(AdvanceChanges, AnAnsweredHolderAlwaysSettles) {
    const AdvanceChangeCase& c = GetParam();
    bankCustomer("C1", "AB1");
    addWaterRow(db, u("C1"), u("01"), "188.75", month);
    if (QByteArray(c.advanceAtHold) != "0") {
        ASSERT_EQ(deposit(*conn, "C1", c.advanceAtHold), QString());
    }
    ASSERT_EQ(holdAll(*conn, outSum(*conn, "AB1", 0, false)), QString());
    if (c.writtenOff) {
        ASSERT_EQ(deposit(*conn, "C1", (u("-") + u(c.advanceAtHold)).toUtf8().constData()), QString());
    }
    if (QByteArray(c.depositAfter) != "0") {
        ASSERT_EQ(deposit(*conn, "C1", c.depositAfter), QString());
    }
    ASSERT_EQ(importLines(*conn, {(u("C1 ") + u(c.taken) + u(" 0000")).toUtf8().constData()}), 0);
    EXPECT_EQ(remit(*conn, holder("C1")), QString());
    expectC1(c.state, c.charged, c.advance, c.review);
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE CustID = 'C1' AND Charged = 0 AND Banked = 0"),
              u(c.unpaidRows));
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA WHERE Banked = 1"), u("0")); // nothing stays held
    // Settling again changes nothing.
    const QString charges = count("SELECT COUNT(*) FROM TM_Details");
    EXPECT_EQ(remit(*conn, holder("C1")), QString());
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Details"), charges);
}

const AdvanceChangeCase kAdvanceChanges[] = {
    // Debit 168.75 with the deposit of 20 counted, then the deposit written
    // off: the advance cannot carry the 20, so the money is kept as advance
    // and the rows are owed again.
    {"DepositWrittenOff", "20", true, "0", "168.75", "2", "168.75", "168.75", "1", true},
    {"DepositAfterHold", "0", false, "10", "188.75", "1", "188.75", "10", "0", false},
    {"ShortfallCarriedByAdvance", "0", false, "30", "160", "1", "160", "1.25", "0", false},
    {"ShortfallNotCarried", "0", false, "0", "100", "2", "100", "100", "1", true},
    {"Overpaid", "0", false, "0", "200", "1", "200", "11.25", "0", false},
    {"NothingTaken", "0", false, "0", "0.00", "2", "null", "0", "1", false},
};
INSTANTIATE_TEST_SUITE_P(Settlement, AdvanceChanges, ::testing::ValuesIn(kAdvanceChanges),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace

// Two sessions import the same return file at once: one answer is recorded,
// the other finds it identical and changes nothing.
TEST_F(BankRuns, ReturnFileImportedByTwoSessionsAtOnce) {
    if (!db.isPostgres())
        GTEST_SKIP() << "two writers at once need PostgreSQL";
    bankCustomer("C1", "AB1");
    addWaterRow(db, u("C1"), u("01"), "168.75", month);
    ASSERT_EQ(holdAll(*conn, outSum(*conn, "AB1", 0, false)), QString());
    conn.reset();
    QSqlDatabase d = db.db();
    ASSERT_TRUE(d.transaction());
    QSqlQuery q(d);
    ASSERT_TRUE(q.exec(u("SELECT Advance FROM CM_Files WHERE CustID = 'C1' FOR UPDATE"))) << q.lastError().text().toStdString();
    auto work = [&](ProviderConnection& c) { return QString::number(importLines(c, {"C1 168.75 0000"})); };
    Racer a(db, u("li"), kPw, work);
    Racer b(db, u("wang"), kPw, work);
    waitForLockWaiters(db, 2);
    d.commit();
    EXPECT_EQ(a.result() + b.result(), u("00"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_MoneyLog WHERE Action = 'bankanswer'"), u("1"));
    EXPECT_TRUE(db.scalar(u("SELECT Review FROM BK_History WHERE CustID = 'C1'")).toString().isEmpty());
    conn = session(u("li"));
    EXPECT_EQ(remit(*conn, holder("C1")), QString());
    EXPECT_EQ(state("C1"), u("1"));
}

// A counter posting and a bank hold of one customer at once: exactly one
// wins, and the issued run lists only what was held.
TEST_F(BankRuns, CounterAndBankHoldRace) {
    if (!db.isPostgres())
        GTEST_SKIP() << "two writers at once need PostgreSQL";
    bankCustomer("C1", "AB1");
    const int r = addWaterRow(db, u("C1"), u("01"), "30", month);
    const DataPacket list = outSum(*conn, "AB1", 0, false);
    ASSERT_EQ(list.rows.size(), 1);
    const QString rows = unpaid("RE_DATA", u("C1"));
    conn.reset();
    QSqlDatabase d = db.db();
    ASSERT_TRUE(d.transaction());
    QSqlQuery q(d);
    ASSERT_TRUE(q.exec(u("SELECT Advance FROM CM_Files WHERE CustID = 'C1' FOR UPDATE"))) << q.lastError().text().toStdString();
    Racer counter(db, u("li"), kPw, [&](ProviderConnection& c) {
        return c.callProcedure(u("TM_RemitDATA"), {u("x"), u("x"), u("C1"), QString::number(r), u("30"), 0, QVariant(),
                                                   u("001"), u(""), u("")})
            .data.rows.value(0).value(0).toString();
    });
    Racer bank(db, u("wang"), kPw, [&](ProviderConnection& c) {
        c.callProcedure(u("BK_SetBanked"), {u("01"), u("C1"), month, day, field(list, 0, "预存结余"),
                                            field(list, 0, "本期欠费"), field(list, 0, "手续费"),
                                            field(list, 0, "应扣金额"), rows, u(""), 1});
        return u("held");
    });
    waitForLockWaiters(db, 2);
    d.commit();
    const QStringList results{counter.result(), bank.result()};
    EXPECT_EQ(results.filter(u("!")).size(), 1) << results.join(u' ').toStdString();
    conn = session(u("li"));
    const DataPacket issued = outSum(*conn, "AB1", 0, true);
    if (results[1] == u("held")) {
        EXPECT_EQ(issued.rows.size(), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Details"), u("0"));
    } else {
        EXPECT_EQ(issued.rows.size(), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM BK_History"), u("0"));
    }
}
