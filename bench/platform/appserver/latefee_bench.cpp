// Late fees for N issued rows (default 100 000, AQ_BENCH_N), one
// RE_SetLateFeesOne call per row as the batch dialog makes them, in-process,
// against the same updates (and money log rows) as plain SQL, one
// transaction per row each. Prints the ratio.

#include "bench/support/BenchSetup.h"
#include "platform/appserver/client/LocalConnection.h"
#include "tests/support/MoneyFixture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <cstdio>

using aq::test::TestDb;

namespace {

void fill(const TestDb& db, const QString& prefix, int n) {
    QSqlDatabase d = db.db();
    d.transaction();
    QSqlQuery cust(d), row(d);
    cust.prepare(QStringLiteral("INSERT INTO CM_Files (CustID, FullName, CompCode, Advance) VALUES (?, ?, '00', 0)"));
    row.prepare(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, Audited, Charged, Banked, "
                               "ThisDate, WRCode, WRTotail, SumTotail) VALUES (202603, ?, ?, '00', 1, 0, 0, ?, 'W1', 100, "
                               "100)"));
    const QDateTime read(QDate(2026, 3, 1), QTime());
    for (int c = 0; c < n; ++c) {
        const QString id = prefix + QString::number(c);
        cust.addBindValue(id);
        cust.addBindValue(id);
        cust.exec();
        row.addBindValue(id);
        row.addBindValue(id);
        row.addBindValue(read);
        row.exec();
    }
    d.commit();
    if (db.isPostgres())
        QSqlQuery(d).exec(QStringLiteral("ANALYZE CM_Files, RE_DATA, TM_MoneyLog"));
}

QList<std::pair<QString, int>> rowsOf(const TestDb& db, const QString& prefix) {
    QList<std::pair<QString, int>> out;
    QSqlQuery q(db.db());
    q.exec(QStringLiteral("SELECT CustID, RecNo FROM RE_DATA WHERE CustID LIKE '%1%' ORDER BY RecNo").arg(prefix));
    while (q.next())
        out << std::pair{q.value(0).toString(), q.value(1).toInt()};
    return out;
}

} // namespace

int main() {
    const int n = aq::bench::envInt("AQ_BENCH_N", 100000);
    TestDb db;
    db.exec(QStringLiteral("INSERT INTO CH_LateFees (LFCode, LFName, CalcType, CalcRatio, CalcPrice, IncCalc, MinTotail, "
                           "MaxTotail, BeginType, BeginDay, EndType, LFScale) VALUES ('D05', 'D05', 0, 0.5, 0, 0, 0, 0, "
                           "2, 1, 0, 2)"));
    db.exec(QStringLiteral("INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice, WRLFCode) VALUES ('00', 'W1', 'W1', "
                           "1, 'D05')"));
    fill(db, QStringLiteral("P"), n);
    fill(db, QStringLiteral("S"), n);

    // Plain SQL: what the procedure writes for a row, without its reads,
    // locks and checks.
    QSqlDatabase d = db.db();
    QSqlQuery update(d), log(d);
    update.prepare(QStringLiteral("UPDATE RE_DATA SET WRLFTotail = 5, PRLFTotail = 0, LFDate = ?, LFDays = 10, "
                                  "SumTotail = 105 WHERE RecNo = ?"));
    log.prepare(QStringLiteral("INSERT INTO TM_MoneyLog (LogDate, UserCode, CompCode, CustID, Action, Amount, Detail) "
                               "VALUES (?, 'admin', '00', ?, 'latefee', 5, 'RE_DATA')"));
    const QDateTime cutOff(QDate(2026, 3, 11), QTime());
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    const auto plainRows = rowsOf(db, QStringLiteral("S"));
    QElapsedTimer t;
    t.start();
    for (const auto& [cust, recNo] : plainRows) {
        d.transaction();
        update.addBindValue(cutOff);
        update.addBindValue(recNo);
        update.exec();
        log.addBindValue(now);
        log.addBindValue(cust);
        log.exec();
        d.commit();
    }
    const qint64 plain = t.nsecsElapsed();

    aq::LocalConnection conn(db.location());
    if (!aq::bench::loginAdmin(conn))
        return 1;
    const auto rows = rowsOf(db, QStringLiteral("P"));
    t.restart();
    for (const auto& [cust, recNo] : rows)
        conn.callProcedure(QStringLiteral("RE_SetLateFeesOne"), {recNo, QStringLiteral("2026-03-11"), 0});
    const qint64 computed = t.nsecsElapsed();
    QSqlQuery check(d);
    check.exec(QStringLiteral("SELECT COUNT(*) FROM RE_DATA WHERE CustID LIKE 'P%' AND LFDays = 10"));
    check.next();
    const int done = check.value(0).toInt();
    const auto violations = aq::test::moneyViolations(db);
    std::printf("%s: %d rows: plain SQL %.1f s, RE_SetLateFeesOne %.1f s, ratio %.2f; %d rows computed; invariants %s\n",
                aq::bench::backendName(db), n, plain / 1e9, computed / 1e9, double(computed) / double(plain),
                done, violations.isEmpty() ? "hold" : "BROKEN");
    return violations.isEmpty() && done == n ? 0 : 1;
}
