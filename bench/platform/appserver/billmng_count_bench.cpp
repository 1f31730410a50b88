// The bill office's number statistics over a range of N numbers (default
// 100 000, AQ_BENCH_N) of one kind: most printed, every tenth voided, every
// seventh never issued. R runs (default 5, AQ_BENCH_R) of TM_SetInvCount and
// TM_GetBillTotail in-process against R plain counts of the range. Prints
// the ratio.

#include "bench/support/BenchSetup.h"
#include "platform/appserver/client/LocalConnection.h"
#include "tests/support/TestDb.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <cstdio>

using aq::test::TestDb;

// Loads one kind of bill numbers, then times the plain count and the two statistics procedures
// over the same range 1 to n. The plain side runs first on the raw database handle; the connection
// is opened and logged in between the two timings, so neither carries that cost. A failed login is
// the only path to exit code 1; the ratio is printed, not judged.
int main() {
    const int n = aq::bench::envInt("AQ_BENCH_N", 100000);
    const int runs = aq::bench::envInt("AQ_BENCH_R", 5);
    TestDb db;
    QSqlDatabase d = db.db();
    d.transaction();
    QSqlQuery ins(d);
    ins.prepare(QStringLiteral("INSERT INTO TM_BillDetail (ChargeID, BillType, BillNo, Printed, PrintDate, PrintUser, "
                               "CompCode, SumTotail, ATotail9, String8, Canceled, Checked, Added, YearMonth) "
                               "VALUES (?, 1, ?, 1, ?, 'admin', '00', 12.5, 0, 'A', ?, 0, 0, 0)"));
    const QDateTime now = QDateTime::currentDateTime();
    // Skipping multiples of 7 leaves gaps, so the issued numbers form runs of at most six: 1 to 6,
    // 8 to 13 and so on. With n = 100000, 14285 numbers are left out and 85715 rows go in.
    for (int i = 1; i <= n; ++i) {
        if (i % 7 == 0)
            continue;
        // The charge id is the number padded with zeros to 16 digits, so 8 becomes
        // 0000000000000008 and each row has an id of its own.
        ins.addBindValue(QStringLiteral("%1").arg(i, 16, 10, QLatin1Char('0')));
        ins.addBindValue(i);
        ins.addBindValue(now);
        // Numbers ending in 3 are voided: 3, 13, 23. Number 63 is also a multiple of 7, so it has
        // no row at all.
        ins.addBindValue(i % 10 == 3 ? 1 : 0);
        ins.exec();
    }
    d.commit();
    if (db.isPostgres())
        QSqlQuery(d).exec(QStringLiteral("ANALYZE TM_BillDetail"));

    // There is no condition on Canceled, so voided numbers are counted here too. Prepared before
    // the timer starts, which leaves only binding, running and reading in the measured time.
    QSqlQuery plain(d);
    plain.prepare(QStringLiteral("SELECT COUNT(*) FROM TM_BillDetail WHERE CompCode = '00' AND BillType = 1 "
                                 "AND BillNo BETWEEN ? AND ?"));
    QElapsedTimer t;
    t.start();
    qint64 counted = 0;
    for (int r = 0; r < runs; ++r) {
        plain.addBindValue(1);
        plain.addBindValue(n);
        plain.exec();
        if (plain.next())
            counted += plain.value(0).toLongLong();
    }
    const qint64 plainNs = t.nsecsElapsed();

    aq::LocalConnection conn(db.location());
    if (!aq::bench::loginAdmin(conn))
        return 1;
    t.restart();
    QString used;
    for (int r = 0; r < runs; ++r) {
        const QVariantList args{QStringLiteral("admin"), 1, n, 1};
        // Each run overwrites the value, so the line printed at the end shows the last run's
        // answer.
        used = conn.callProcedure(QStringLiteral("TM_SetInvCount"), args).data.rows.value(0).value(3).toString();
        conn.callProcedure(QStringLiteral("TM_GetBillTotail"), args);
    }
    const qint64 statsNs = t.nsecsElapsed();
    // Both times are divided by the number of runs, giving milliseconds per run. The ratio uses
    // the totals, with the plain time raised to at least 1 ns so that it cannot divide by zero.
    std::printf("billmng_count_bench %s: %d numbers, %d runs; plain count %lld rows %.1f ms, statistics "
                "(counts, runs of numbers, amounts; used %s) %.1f ms; ratio %.1f\n",
                aq::bench::backendName(db), n, runs, counted / runs, plainNs / 1e6 / runs,
                qPrintable(used), statsNs / 1e6 / runs, double(statsNs) / double(std::max<qint64>(plainNs, 1)));
    return 0;
}
