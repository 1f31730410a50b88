// The money schema's guards and the invariant checker: a consistent ledger
// passes; each seeded fault is found by its check; the triggers and indexes
// refuse what they must on this backend.

#include "platform/catalog/StatementCatalog.h"
#include "tests/support/MoneyFixture.h"

#include <QDateTime>
#include <QSqlError>
#include <gtest/gtest.h>

using namespace aq::test;

namespace {

// All the fixture's rows, links and log entries name this one charge. It has the sixteen-digit
// form of the other well-formed ids used below; the I13 fault swaps it for 'A1' to break that
// form.
const QString kCharge = QStringLiteral("0000000000000001");

// SetUp writes one paid charge straight into the tables, without a server procedure, so each test
// starts from figures that can be checked by hand. The same facts are stored several times over:
// in the charge, its row links, the fee rows, the log and the customer's advance. A change to one
// figure here has to be carried through to the others, or ConsistentLedgerPasses fails.
class MoneyCore : public ::testing::Test {
protected:
    void SetUp() override {
        // Year times 100 plus month, so March 2025 becomes 202503. It has to be set before
        // addSanitationRow takes it below.
        ym = QDate::currentDate().year() * 100 + QDate::currentDate().month();
        // Customer C1 paid water row r1 (30) and sanitation row s1 (4.16 +
        // 5) with 89.16 in cash: 50 went to the advance. Row r2 is unpaid.
        addCustomer(db, QStringLiteral("C1"), QStringLiteral("00"), "50");
        r1 = addWaterRow(db, QStringLiteral("C1"), QStringLiteral("00"), "30");
        // Stays uncollected so that faults which need a row without a charge have a target: a
        // wrong sum (I3), a bank hold (I10) and a negative part (I14).
        r2 = addWaterRow(db, QStringLiteral("C1"), QStringLiteral("00"), "20");
        s1 = addSanitationRow(db, QStringLiteral("C1"), QStringLiteral("00"), "4.16", "5", ym);
        // The charge adds up as 0 before + 89.16 paid - 39.16 dealt = 50 after, all of it in cash.
        // YearMonth 0 means no closed period has stamped it.
        db.exec(QStringLiteral("INSERT INTO TM_Details (ChargeID, ChargeDate, ChargeUser, PayKind, BillKind, TollType, "
                               "CustID, CompCode, LastTotail, DealTotail, PaiedTotail, ThisAdv, ThisMinus, "
                               "BalanceTotail, CashTotail, BankTotail, PosTotail, YearMonth) VALUES (:id, :d, 'admin', "
                               "0, 0, '001', 'C1', '00', 0, 39.16, 89.16, 50, 0, 50, 89.16, 0, 0, 0)"),
                {{QStringLiteral("id"), kCharge}, {QStringLiteral("d"), QDateTime::currentDateTime()}});
        // The two link amounts, 30 + 9.16, must give the charge's DealTotail of 39.16.
        db.exec(QStringLiteral("INSERT INTO TM_ChargeRows (ChargeID, RowKind, RecNo, Amount, LFAmount, VATAmount, Active) "
                               "VALUES (:id, 'W', :r, 30, 0, 0, 1), (:id, 'S', :s, 9.16, 0, 0, 1)"),
                {{QStringLiteral("id"), kCharge}, {QStringLiteral("r"), r1}, {QStringLiteral("s"), s1}});
        // The link above leads from the charge to the row; this is the way back. Both sides have
        // to agree: the first I2 fault clears Charged here while the link stays active.
        db.exec(QStringLiteral("UPDATE RE_DATA SET Charged = 1, ChargeID = :id WHERE RecNo = :r"),
                {{QStringLiteral("id"), kCharge}, {QStringLiteral("r"), r1}});
        db.exec(QStringLiteral("UPDATE CH_WSTotail SET Charged = 1, ChargeID = :id WHERE RecNo = :s"),
                {{QStringLiteral("id"), kCharge}, {QStringLiteral("s"), s1}});
        // AdvanceBefore 0 and AdvanceAfter 50 repeat the charge's LastTotail and BalanceTotail.
        // The I12 fault seeds a second charge that has no such entry.
        db.exec(QStringLiteral("INSERT INTO TM_MoneyLog (LogDate, UserCode, CompCode, CustID, ChargeID, Action, Amount, "
                               "AdvanceBefore, AdvanceAfter, Detail) VALUES (:d, 'admin', '00', 'C1', :id, 'collect', "
                               "89.16, 0, 50, '')"),
                {{QStringLiteral("id"), kCharge}, {QStringLiteral("d"), QDateTime::currentDateTime()}});
    }

    // Runs `sql` inside a transaction that is rolled back, answering the
    // checks that fired meanwhile.
    QStringList checksAfter(const QStringList& sql) {
        // Copies of a QSqlDatabase share one connection, so a transaction opened on this handle
        // also covers what db.exec and the checker do on that connection.
        QSqlDatabase d = db.db();
        EXPECT_TRUE(d.transaction());
        QStringList fired;
        try {
            for (const QString& s : sql) {
                if (s.startsWith(QStringLiteral("DROP"))) { // DDL is not prepared on PostgreSQL
                    // QSqlQuery reports an error by returning false, not by throwing, hence the
                    // expectation. The query lives only inside this branch, so it is finished
                    // before the rollback.
                    QSqlQuery q(d);
                    EXPECT_TRUE(q.exec(s)) << q.lastError().text().toStdString();
                } else {
                    // The same three bindings go with each statement, although a seeded statement
                    // uses at most one of them.
                    db.exec(s, {{QStringLiteral("r1"), r1}, {QStringLiteral("r2"), r2}, {QStringLiteral("id"), kCharge}});
                }
            }
            // The checker has to run before the rollback, while the fault is still in the tables.
            fired = violatedChecks(moneyViolations(db));
        } catch (const std::exception& e) {
            // A throwing statement fails the test but does not leave the function: the rollback
            // still runs, and the empty answer makes the caller report the check as not found.
            ADD_FAILURE() << e.what();
        }
        // Brings back a dropped index or trigger together with the data, so a fault that removes a
        // guard does not weaken the ones after it.
        d.rollback();
        return fired;
    }

    // A statement the database must refuse; answers its message.
    QString refused(const QString& sql) {
        // Goes round db.exec, which throws on an error, because here the error is the wanted
        // result and its text is needed. No bindings are taken, so callers write their values into
        // the SQL.
        QSqlQuery q(db.db());
        EXPECT_FALSE(q.exec(sql)) << sql.toStdString();
        return q.lastError().text();
    }

    TestDb db;
    // The row numbers are whatever the database assigned, so the SQL below binds or formats them
    // in and never writes them as literals.
    int ym = 0, r1 = 0, r2 = 0, s1 = 0;
};

} // namespace

// The baseline for the fault test: a check that already fired on the untouched ledger would seem
// to find its fault there without proving anything.
TEST_F(MoneyCore, ConsistentLedgerPasses) { EXPECT_MONEY_INVARIANTS(db); }

// Each fault runs in its own transaction through checksAfter, and its check must be among those
// that fired. Others may fire as well, since one wrong figure often breaks several rules at once.
TEST_F(MoneyCore, EachSeededFaultIsFoundByItsCheck) {
    struct Fault {
        const char* check;
        // Run in order inside one transaction, so the statement that drops a guard comes before
        // the one the guard would refuse.
        QStringList sql;
    };
    // Several faults keep the neighbouring sums right so that one rule is singled out. The second
    // I4 fault still balances, 89.15 - 39.15 = 50, but its DealTotail no longer matches the links'
    // 39.16. The first I14 fault sets a part to -1 and lowers the sum from 20 to 19, so only the
    // sign is wrong. I12 raises the customer's advance to 60 to match the new charge's balance of
    // 50 + 10, which leaves the missing log entry.
    const QList<Fault> faults = {
        {"I1", {QStringLiteral("DROP INDEX UX_TM_ChargeRows_Active"),
                QStringLiteral("INSERT INTO TM_ChargeRows (ChargeID, RowKind, RecNo, Amount, Active) "
                               "VALUES ('0000000000000002', 'W', :r1, 30, 1)")}},
        {"I2", {QStringLiteral("UPDATE RE_DATA SET Charged = 0 WHERE RecNo = :r1")}},
        {"I2", {QStringLiteral("UPDATE RE_DATA SET Audited = 2 WHERE RecNo = :r1")}},
        {"I3", {QStringLiteral("UPDATE RE_DATA SET SumTotail = 21 WHERE RecNo = :r2")}},
        {"I3", {QStringLiteral("UPDATE CH_WSTotail SET WSTotail = 9.17, WSTotail2 = 5.01")}},
        {"I4", {QStringLiteral("UPDATE TM_Details SET CashTotail = 80")}},
        {"I4", {QStringLiteral("UPDATE TM_Details SET DealTotail = 39.15, PaiedTotail = 89.15, CashTotail = 89.15")}},
        {"I5", {QStringLiteral("UPDATE CM_Files SET Advance = 49.99")}},
        {"I6", {QStringLiteral("UPDATE TM_Details SET BillKind = 3")}},
        {"I7", {QStringLiteral("INSERT INTO TM_BillDetail (ChargeID, BillType, SumTotail, Canceled, Printed) "
                               "VALUES (:id, 0, 100, 0, 0)")}},
        {"I8", {QStringLiteral("INSERT INTO TM_BillDetail (ChargeID, BillType, SumTotail, Canceled, Printed, BillNo) "
                               "VALUES (:id, 0, 30, 0, 1, 0)")}},
        {"I9", {QStringLiteral("UPDATE TM_Details SET InvCreated = 1")}},
        {"I10", {QStringLiteral("UPDATE RE_DATA SET Banked = 1, HoldRef = 'B77' WHERE RecNo = :r2")}},
        {"I11", {QStringLiteral("UPDATE SY_MonthCheck SET IsCheck = 1")}},
        {"I12", {QStringLiteral("INSERT INTO TM_Details (ChargeID, BillKind, TollType, CustID, CompCode, LastTotail, "
                                "PaiedTotail, ThisAdv, BalanceTotail, CashTotail) "
                                "VALUES ('0000000000000002', 0, '001', 'C1', '00', 50, 10, 10, 60, 10)"),
                 QStringLiteral("UPDATE CM_Files SET Advance = 60")}},
        {"I13", {QStringLiteral("UPDATE TM_Details SET ChargeID = 'A1'")}},
        {"I14", {QStringLiteral("UPDATE RE_DATA SET WRLFTotail = -1, SumTotail = 19 WHERE RecNo = :r2")}},
        {"I14", {QStringLiteral("UPDATE RE_DATA SET VATTotail = 31 WHERE RecNo = :r1")}},
    };
    // Bill numbers and period windows have guards in the database; a fault
    // gets past them only with the guard dropped.
    const bool pg = db.isPostgres();
    // PostgreSQL names the table when it drops a trigger; the other backend does not. In the I8
    // case the working bill goes in first, while history does not hold 880001 yet, because only
    // the trigger on the history table is dropped. The I11 case adds a period 209901 whose one-day
    // window is today, inside the window of the current period.
    const QList<Fault> guarded = {
        {"I8", {pg ? QStringLiteral("DROP TRIGGER TR_TM_BillDetail_His_No ON TM_BillDetail_His")
                   : QStringLiteral("DROP TRIGGER TR_TM_BillDetail_His_No"),
                QStringLiteral("INSERT INTO TM_BillDetail (BillNo, BillType, CompCode, SumTotail, Canceled, Printed) "
                               "VALUES (880001, 0, '00', 0, 0, 0)"),
                QStringLiteral("INSERT INTO TM_BillDetail_His (RecNo, BillNo, BillType, CompCode, SumTotail, Canceled, "
                               "Printed) VALUES (990001, 880001, 0, '00', 0, 0, 0)")}},
        {"I11", {pg ? QStringLiteral("DROP TRIGGER TR_SY_MonthCheck_Window ON SY_MonthCheck")
                    : QStringLiteral("DROP TRIGGER TR_SY_MonthCheck_OverlapIns"),
                 QStringLiteral("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, BeginDate, EndDate, IsStart, "
                                "IsCheck, BackDesc) VALUES ('00', 2099, 209901, CURRENT_DATE, CURRENT_DATE, 0, 0, '')")}},
    };
    for (const Fault& f : faults + guarded) {
        const QStringList fired = checksAfter(f.sql);
        // The message prints the SQL and the checks that did fire, since faults sharing a check
        // name could not be told apart otherwise.
        EXPECT_TRUE(fired.contains(QString::fromLatin1(f.check)))
            << f.check << " not found after " << f.sql.join(u';').toStdString() << "; fired: "
            << fired.join(u',').toStdString();
    }
    // Every fault was rolled back: the ledger is whole again.
    EXPECT_MONEY_INVARIANTS(db);
}

// Works on the live ledger without a rollback, so each accepted change is undone or harmless by
// the time the invariants are checked. The order matters: the stamp must be on for the refusals
// and off again before the free edit.
TEST_F(MoneyCore, TriggersAndIndexesRefuse) {
    // No charge is deleted; the money log only grows.
    EXPECT_FALSE(refused(QStringLiteral("DELETE FROM TM_Details")).isEmpty());
    EXPECT_FALSE(refused(QStringLiteral("DELETE FROM TM_MoneyLog")).isEmpty());
    EXPECT_FALSE(refused(QStringLiteral("UPDATE TM_MoneyLog SET Amount = 0")).isEmpty());
    // An error message alone does not prove that the row survived, so the charge is counted.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM TM_Details")).toInt(), 1);
    // A row has one active link; an inactive one may stand beside it.
    refused(QStringLiteral("INSERT INTO TM_ChargeRows (ChargeID, RowKind, RecNo, Amount, Active) "
                           "VALUES ('0000000000000002', 'W', %1, 30, 1)").arg(r1));
    db.exec(QStringLiteral("INSERT INTO TM_ChargeRows (ChargeID, RowKind, RecNo, Amount, Active) "
                           "VALUES ('0000000000000003', 'W', :r, 30, 0)"), {{QStringLiteral("r"), r1}});
    // Charge 0000000000000003 was never created, so its link must go before the invariants are
    // checked.
    db.exec(QStringLiteral("DELETE FROM TM_ChargeRows WHERE ChargeID = '0000000000000003'"));
    // A stamped (closed-period) charge keeps its amounts and identity, but
    // its state may change and a reopen clears the stamp.
    db.exec(QStringLiteral("UPDATE TM_Details SET YearMonth = :ym"), {{QStringLiteral("ym"), ym}});
    EXPECT_FALSE(refused(QStringLiteral("UPDATE TM_Details SET PaiedTotail = 1")).isEmpty());
    EXPECT_FALSE(refused(QStringLiteral("UPDATE TM_Details SET CustID = 'C2'")).isEmpty());
    EXPECT_FALSE(refused(QStringLiteral("UPDATE TM_Details SET ChargeID = '0000000000000009'")).isEmpty());
    // Clearing the stamp does not open the amounts within the same UPDATE: a reopen and a
    // correction have to be two statements.
    EXPECT_FALSE(refused(QStringLiteral("UPDATE TM_Details SET YearMonth = 0, CashTotail = 1")).isEmpty());
    // Written while the stamp is still on; a guard that covered too many columns would make
    // db.exec throw here.
    db.exec(QStringLiteral("UPDATE TM_Details SET InvCreated = 0, BillKind = 0"));
    db.exec(QStringLiteral("UPDATE TM_Details SET YearMonth = 0"));
    db.exec(QStringLiteral("UPDATE TM_Details SET sDesc = 'reopened'"));
    EXPECT_MONEY_INVARIANTS(db);
    // One open consignment bill per customer; a number once per company.
    db.exec(QStringLiteral("INSERT INTO BK_ConsignBill (ConsignNo, CustID, CompCode, Succeed) VALUES ('1', 'C1', '00', '0')"));
    refused(QStringLiteral("INSERT INTO BK_ConsignBill (ConsignNo, CustID, CompCode, Succeed) VALUES ('2', 'C1', '00', '0')"));
    // Differs from the first bill in customer and in Succeed, so the company's number '1' is the
    // only thing left to clash.
    refused(QStringLiteral("INSERT INTO BK_ConsignBill (ConsignNo, CustID, CompCode, Succeed) VALUES ('1', 'C9', '00', '2')"));
    // The sanitation price per ton keeps five decimals.
    db.exec(QStringLiteral("UPDATE CH_WSTotail SET WSPrice1 = '0.33333'"));
    // Compared as text, so a column cut to four decimals (0.3333) or a binary rounding would show.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT WSPrice1 FROM CH_WSTotail")).toString(), QStringLiteral("0.33333"));
}

// Bill numbers are tried in both directions between the working and the history table, then period
// windows by insert and by update. The accepted cases between the refusals each change one
// property of the refused bill, which shows what a number's range is made of.
TEST_F(MoneyCore, ABillNumberOfHistoryAndAnOverlappingPeriodWindowAreRefused) {
    // A bill carried forward keeps its number: no working bill takes it
    // again, by insert or by renumbering, and no second history bill either.
    db.exec(QStringLiteral("INSERT INTO TM_BillDetail_His (RecNo, BillNo, BillType, CompCode, String8, SumTotail, "
                           "Canceled, Printed) VALUES (990001, 880001, 0, '00', 'A1', 0, 0, 0)"));
    EXPECT_TRUE(refused(QStringLiteral("INSERT INTO TM_BillDetail (BillNo, BillType, CompCode, String8, SumTotail, "
                                       "Canceled, Printed) VALUES (880001, 0, '00', 'A1', 0, 0, 0)"))
                    .contains(QStringLiteral("UX_TM_BillDetail_No")));
    // A free number is accepted first, which gives the renumbering below a row to work on.
    db.exec(QStringLiteral("INSERT INTO TM_BillDetail (BillNo, BillType, CompCode, String8, SumTotail, Canceled, "
                           "Printed) VALUES (880002, 0, '00', 'A1', 0, 0, 0)"));
    refused(QStringLiteral("UPDATE TM_BillDetail SET BillNo = 880001 WHERE BillNo = 880002"));
    // At this point 880002 is held by a working bill alone, so this tries the other direction:
    // history may not take a number still in use in the working table.
    refused(QStringLiteral("INSERT INTO TM_BillDetail_His (RecNo, BillNo, BillType, CompCode, String8, SumTotail, "
                           "Canceled, Printed) VALUES (990002, 880002, 0, '00', 'A1', 0, 0, 0)"));
    // Another kind, another invoice code, a VAT invoice: each its own range.
    for (const char* values : {"(880001, 1, '00', 'A1', 0, 0, 0)", "(880001, 0, '00', 'B2', 0, 0, 0)",
                               "(880001, 2, '00', 'A1', 0, 0, 0)"})
        db.exec(QStringLiteral("INSERT INTO TM_BillDetail (BillNo, BillType, CompCode, String8, SumTotail, Canceled, "
                               "Printed) VALUES %1")
                    .arg(QString::fromLatin1(values)));

    // Period windows of a company never share a day and never run backwards;
    // another company's window may.
    const auto period = [&](const char* company, int yearMonth, const QDate& begin, const QDate& end) {
        // Values are formatted into the text because refused takes no bindings. The year comes
        // from the period, 202504 / 100 = 2025, so the two cannot disagree.
        return QStringLiteral("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, BeginDate, EndDate, IsStart, "
                              "IsCheck, BackDesc) VALUES ('%1', %2, %3, '%4', '%5', 0, 0, '')")
            .arg(QString::fromLatin1(company))
            .arg(yearMonth / 100)
            .arg(yearMonth)
            .arg(begin.toString(Qt::ISODate), end.toString(Qt::ISODate));
    };
    const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    const QDate next = first.addMonths(1);
    // Year and month are both taken from the shifted date, so December 2025 leads to 202601.
    const int nextYm = next.year() * 100 + next.month();
    // 27 days after the first is the 28th, a day that exists in each month, February included, so
    // the new window always reaches back into the current one.
    EXPECT_TRUE(refused(period("00", nextYm, first.addDays(27), next.addMonths(1).addDays(-1)))
                    .contains(QStringLiteral("重叠")));
    // Runs from the 4th back to the 1st of next month. It lies clear of the current window, so the
    // reversed order is the only reason to refuse it.
    EXPECT_TRUE(refused(period("00", nextYm, next.addDays(3), next)).contains(QStringLiteral("起始日期")));
    // Starts the day after the current window ends: touching windows are accepted, sharing a day
    // is not.
    db.exec(period("00", nextYm, next, next.addMonths(1).addDays(-1)));
    // An existing window cannot be stretched over its neighbour either. Only company 00 has this
    // period so far, so the WHERE clause finds a single row.
    refused(QStringLiteral("UPDATE SY_MonthCheck SET BeginDate = '%1' WHERE YearMonth = %2")
                .arg(first.addDays(27).toString(Qt::ISODate))
                .arg(nextYm));
    db.exec(QStringLiteral("INSERT INTO SY_Company (coParentNo, coCompanyCode, coCompanyName, coShortName, coDel) "
                           "VALUES (1, '07', '07', '07', 0)"));
    // Covers the current month and the first day of the next, so it overlaps both windows of
    // company 00 and is accepted only because the company differs.
    db.exec(period("07", nextYm, first, next));
    EXPECT_MONEY_INVARIANTS(db);
}

// Reads the write declarations of the catalogue's statements and needs neither a database nor the
// fixture. A statement that newly declares one of these tables or columns as writable fails here
// before it is ever run.
TEST(MoneyCatalogue, NoMoneyOrStateColumnIsDeclaredWritable) {
    // Tables only the server's procedures write, and the money and state
    // columns of the fee rows and customers.
    const QStringList ownedTables{QStringLiteral("TM_Details"), QStringLiteral("TM_ChargeRows"),
                                  QStringLiteral("TM_MoneyLog"), QStringLiteral("TM_BillDetail"),
                                  QStringLiteral("TM_Balances"), QStringLiteral("TM_ReFound"),
                                  QStringLiteral("BK_History"), QStringLiteral("BK_ConsignBill"),
                                  QStringLiteral("TM_VATNO"), QStringLiteral("SY_Sequences")};
    // For these tables a write as such is allowed; only the listed columns are closed to the
    // catalogue. A new money or state column has to be added here to be covered.
    const QHash<QString, QStringList> ownedColumns{
        {QStringLiteral("CM_Files"), {QStringLiteral("Advance")}},
        {QStringLiteral("RE_DATA"), {QStringLiteral("Audited"), QStringLiteral("Charged"), QStringLiteral("Banked"),
                                     QStringLiteral("ChargeID"), QStringLiteral("SettleKind"), QStringLiteral("HoldRef"),
                                     QStringLiteral("SumTotail"), QStringLiteral("WRTotail"), QStringLiteral("PRTotail"),
                                     QStringLiteral("WRLFTotail"), QStringLiteral("PRLFTotail"),
                                     QStringLiteral("VATTotail"), QStringLiteral("CountTon")}},
        {QStringLiteral("CH_WSTotail"), {QStringLiteral("Audited"), QStringLiteral("Charged"), QStringLiteral("Banked"),
                                         QStringLiteral("ChargeID"), QStringLiteral("SettleKind"),
                                         QStringLiteral("HoldRef"), QStringLiteral("WSTotail"),
                                         QStringLiteral("WSLFTotail")}},
        {QStringLiteral("CH_Other"), {QStringLiteral("Audited"), QStringLiteral("Charged"), QStringLiteral("ChargeID"),
                                      QStringLiteral("SettleKind"), QStringLiteral("HoldRef"),
                                      QStringLiteral("VATTotail")}},
    };
    for (const auto* s : aq::statements::Catalogue::instance().all()) {
        for (const auto& w : s->writes) {
            // Table names are compared without regard to case, so a declaration spelled tm_details
            // is caught too.
            EXPECT_FALSE(ownedTables.contains(w.table, Qt::CaseInsensitive))
                << s->name.toStdString() << " writes " << w.table.toStdString();
            for (auto it = ownedColumns.cbegin(); it != ownedColumns.cend(); ++it) {
                if (w.table.compare(it.key(), Qt::CaseInsensitive) != 0)
                    continue;
                for (const QString& c : it.value()) {
                    EXPECT_FALSE(w.writes(c)) << s->name.toStdString() << " writes " << w.table.toStdString() << "."
                                              << c.toStdString();
                }
            }
        }
    }
}
