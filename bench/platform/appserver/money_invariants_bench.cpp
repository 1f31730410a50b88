// The money invariant checker over 100 000 charges with their row links and
// log entries, against one plain count of the same charges. Prints the ratio.

#include "bench/support/BenchSetup.h"
#include "platform/appserver/money/MoneyInvariants.h"
#include "tests/support/MoneyFixture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <cstdio>

using aq::test::TestDb;

namespace {

// kCustomers must divide this evenly: fill() gives each customer kCharges / kCustomers charges by
// integer division, here 10. With 100 005 charges the division would still give 10, and the count
// in main() would find 100 000.
constexpr int kCharges = 100000;
constexpr int kCustomers = 10000;

// Loads all tables in one transaction through five statements prepared once. The figures agree
// with each other: a charge deals 12.5, takes 13 and leaves 0.5 as advance. Customer 2's charge k
// = 3 has n = 2 * 10 + 3 + 1 = 24, LastTotail 1.5 and BalanceTotail 2.0.
void fill(const TestDb& db) {
    QSqlDatabase d = db.db();
    d.transaction();
    QSqlQuery cust(d), row(d), charge(d), link(d), log(d);
    cust.prepare(QStringLiteral("INSERT INTO CM_Files (CustID, FullName, CompCode, Advance) VALUES (?, ?, '00', ?)"));
    row.prepare(QStringLiteral("INSERT INTO RE_DATA (RecNo, YearMonth, MeterNo, CustID, CompCode, Audited, Charged, "
                               "WRTotail, SumTotail, ChargeID) VALUES (?, 202601, ?, ?, '00', 1, 1, 12.5, 12.5, ?)"));
    charge.prepare(QStringLiteral("INSERT INTO TM_Details (RecNo, ChargeID, ChargeDate, ChargeUser, BillKind, TollType, "
                                  "CustID, CompCode, LastTotail, DealTotail, PaiedTotail, ThisAdv, ThisMinus, "
                                  "BalanceTotail, CashTotail) VALUES (?, ?, ?, 'admin', 0, '001', ?, '00', ?, 12.5, "
                                  "13, 0.5, 0, ?, 13)"));
    link.prepare(QStringLiteral("INSERT INTO TM_ChargeRows (ChargeID, RowKind, RecNo, Amount, Active) "
                                "VALUES (?, 'W', ?, 12.5, 1)"));
    log.prepare(QStringLiteral("INSERT INTO TM_MoneyLog (LogDate, UserCode, CompCode, CustID, ChargeID, Action, Amount) "
                               "VALUES (?, 'admin', '00', ?, ?, 'collect', 13)"));
    const QString when = QStringLiteral("2026-01-15 10:00:00.000");
    const int perCustomer = kCharges / kCustomers;
    for (int c = 0; c < kCustomers; ++c) {
        const QString id = QStringLiteral("B%1").arg(c, 8, 10, QLatin1Char('0'));
        cust.addBindValue(id);
        cust.addBindValue(id);
        // The advance is what the customer's charges leave together: 10 * 0.5 = 5.0, equal to the
        // BalanceTotail of the last one (k = 9). Changing one of these sums alone breaks the
        // agreement.
        cust.addBindValue(QStringLiteral("%1").arg(perCustomer * 0.5, 0, 'f', 1));
        cust.exec();
        for (int k = 0; k < perCustomer; ++k) {
            // Runs from 1 to kCharges without gaps or repeats, so it can serve as RecNo of the row
            // and of the charge, and, padded to 16 digits, as the charge ID.
            const int n = c * perCustomer + k + 1;
            const QString chargeId = QStringLiteral("%1").arg(n, 16, 10, QLatin1Char('0'));
            row.addBindValue(n);
            row.addBindValue(id + QStringLiteral("-M"));
            row.addBindValue(id);
            row.addBindValue(chargeId);
            row.exec();
            charge.addBindValue(n);
            charge.addBindValue(chargeId);
            charge.addBindValue(when);
            charge.addBindValue(id);
            charge.addBindValue(QStringLiteral("%1").arg(k * 0.5, 0, 'f', 1));
            charge.addBindValue(QStringLiteral("%1").arg((k + 1) * 0.5, 0, 'f', 1));
            charge.exec();
            link.addBindValue(chargeId);
            link.addBindValue(n);
            link.exec();
            log.addBindValue(when);
            log.addBindValue(id);
            log.addBindValue(chargeId);
            log.exec();
        }
    }
    d.commit();
    // After a bulk load PostgreSQL's planner has no fresh statistics for these tables; the check
    // would otherwise be timed on plans chosen from stale row estimates.
    if (db.isPostgres())
        QSqlQuery(d).exec(QStringLiteral("ANALYZE CM_Files, RE_DATA, TM_Details, TM_ChargeRows, TM_MoneyLog"));
}

} // namespace

int main() {
    TestDb db;
    fill(db);
    const auto& dialect = aq::test::dialectOf(db);
    QElapsedTimer t;
    t.start();
    QSqlQuery count(db.db());
    count.exec(QStringLiteral("SELECT COUNT(*) FROM TM_Details"));
    count.next();
    const qint64 plain = t.nsecsElapsed();
    // A load that came out short shows here. It is only printed; the exit code depends on the
    // violations alone.
    if (count.value(0).toInt() != kCharges)
        std::printf("expected %d charges, found %d\n", kCharges, count.value(0).toInt());
    t.restart();
    const auto violations = aq::server::MoneyInvariants::check(db.db(), dialect);
    const qint64 checked = t.nsecsElapsed();
    // Only the first violation is described, so that a broken rule repeated over many charges
    // doesn't flood the output.
    if (!violations.isEmpty())
        std::printf("unexpected violations: %lld, first: %s\n", qlonglong(violations.size()),
                    qPrintable(aq::server::MoneyInvariants::describe(violations.mid(0, 1))));
    std::printf("%s: %d charges: plain count %.1f ms, MoneyInvariants::check %.1f ms, ratio %.1f\n",
                aq::bench::backendName(db), kCharges, plain / 1e6, checked / 1e6,
                double(checked) / double(plain));
    return violations.isEmpty() ? 0 : 1;
}
