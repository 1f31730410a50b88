// Issuing a book of N read, approved reading rows (default 100 000,
// AQ_BENCH_N), one transaction per row as the batch dialog's mode 2 does,
// through RE_DatasAudit in-process, against the same updates as plain SQL.
// Prints the ratio.

#include "bench/support/BenchSetup.h"
#include "platform/appserver/client/LocalConnection.h"
#include "tests/support/MoneyFixture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <cstdio>

using aq::test::TestDb;

namespace {

QList<int> fill(const TestDb& db, const QString& book, int n) {
    QSqlDatabase d = db.db();
    d.transaction();
    QSqlQuery row(d);
    row.prepare(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, AreaBook, Recorded, Novel, "
                               "Audited, Charged, Banked, WRTotail, SumTotail) VALUES (?, ?, ?, '00', ?, 1, 1, 0, 0, 0, "
                               "12.5, 12.5)"));
    const int ym = QDate::currentDate().year() * 100 + QDate::currentDate().month();
    for (int c = 0; c < n; ++c) {
        const QString id = book + QString::number(c);
        row.addBindValue(ym);
        row.addBindValue(id);
        row.addBindValue(id);
        row.addBindValue(book);
        row.exec();
    }
    d.commit();
    if (db.isPostgres())
        QSqlQuery(d).exec(QStringLiteral("ANALYZE RE_DATA"));
    QList<int> out;
    QSqlQuery q(d);
    q.prepare(QStringLiteral("SELECT RecNo FROM RE_DATA WHERE AreaBook = ? AND Recorded = 1 AND Novel = 1 AND "
                             "Audited <> 1 AND Charged = 0 ORDER BY RecNo"));
    q.addBindValue(book);
    q.exec();
    while (q.next())
        out << q.value(0).toInt();
    return out;
}

} // namespace

int main() {
    const int n = aq::bench::envInt("AQ_BENCH_N", 100000);
    TestDb db;
    const QList<int> plainRows = fill(db, QStringLiteral("01-001"), n);
    const QList<int> rows = fill(db, QStringLiteral("01-002"), n);

    // Plain SQL: the update, one transaction per row.
    QSqlDatabase d = db.db();
    QSqlQuery mark(d);
    mark.prepare(QStringLiteral("UPDATE RE_DATA SET Audited = 1, AuditDate = ?, AuditUser = 'admin' WHERE RecNo = ?"));
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    QElapsedTimer t;
    t.start();
    for (int recNo : plainRows) {
        d.transaction();
        mark.addBindValue(now);
        mark.addBindValue(recNo);
        mark.exec();
        d.commit();
    }
    const qint64 plain = t.nsecsElapsed();

    aq::LocalConnection conn(db.location());
    if (!aq::bench::loginAdmin(conn))
        return 1;
    t.restart();
    for (int recNo : rows)
        conn.callProcedure(QStringLiteral("RE_DatasAudit"),
                           {recNo, QString(), QString(), 1});
    const qint64 issued = t.nsecsElapsed();
    const int done = db.scalar(QStringLiteral("SELECT COUNT(*) FROM RE_DATA WHERE AreaBook = '01-002' AND Audited = 1"))
                         .toInt();
    const auto violations = aq::test::moneyViolations(db);
    std::printf("%s: %d rows issued: plain SQL %.1f s, RE_DatasAudit %.1f s, ratio %.2f; %d issued; invariants %s\n",
                aq::bench::backendName(db), n, plain / 1e9, issued / 1e9, double(issued) / double(plain),
                done, violations.isEmpty() ? "hold" : "BROKEN");
    return violations.isEmpty() && done == n ? 0 : 1;
}
