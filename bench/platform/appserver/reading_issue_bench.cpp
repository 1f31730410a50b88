// Issuing a book of N read, approved reading rows (default 100 000,
// AQ_BENCH_N) as the batch dialog's mode 2 sends them: pages of 200 rows
// through SY_RunPage, each row RE_DatasAudit and its log entry, in-process;
// against the same updates and log rows as plain SQL, one transaction a
// page. Prints the ratio.

#include "bench/support/BenchSetup.h"
#include "platform/appserver/client/LocalConnection.h"
#include "tests/support/MoneyFixture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <cstdio>

using aq::test::TestDb;

namespace {

// Loads n customers and one reading row for each in a single transaction, then returns the RecNos
// of the rows ready for issue. Ids are the book followed by a counter ("01-0010", "01-0011", ...),
// so two books with different codes of the same length never share an id.
QList<int> fill(const TestDb& db, const QString& book, int n) {
    QSqlDatabase d = db.db();
    d.transaction();
    QSqlQuery cust(d), row(d);
    // Issuing refuses a row whose customer is not on file.
    cust.prepare(QStringLiteral("INSERT INTO CM_Files (CustID, FullName, CompCode, AreaBook, Advance, Enabled, DelFlag) "
                                "VALUES (?, ?, '00', ?, 0, 0, 0)"));
    // These flags must match the SELECT at the end of fill: recorded, novel, not audited, not
    // charged. A row inserted in another state would drop out of the returned list.
    row.prepare(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, AreaBook, Recorded, Novel, "
                               "Audited, Charged, Banked, WRTotail, SumTotail) VALUES (?, ?, ?, '00', ?, 1, 1, 0, 0, 0, "
                               "12.5, 12.5)"));
    // Year and month packed into one integer: May 2024 gives 2024 * 100 + 5 = 202405.
    const int ym = QDate::currentDate().year() * 100 + QDate::currentDate().month();
    for (int c = 0; c < n; ++c) {
        const QString id = book + QString::number(c);
        cust.addBindValue(id);
        cust.addBindValue(id);
        cust.addBindValue(book);
        cust.exec();
        row.addBindValue(ym);
        row.addBindValue(id);
        row.addBindValue(id);
        row.addBindValue(book);
        row.exec();
    }
    d.commit();
    // Planner statistics are refreshed only after the commit, so they cover the bulk load and
    // neither measured side runs on estimates for empty tables.
    if (db.isPostgres())
        QSqlQuery(d).exec(QStringLiteral("ANALYZE"));
    QList<int> out;
    QSqlQuery q(d);
    // RecNo is not among the inserted columns, so the numbers are read back; the ascending order
    // fixes which rows share a page.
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
    // Both books are loaded before any timing, so the two sides work on tables of the same size
    // and each finds its own rows still unissued.
    const QList<int> plainRows = fill(db, QStringLiteral("01-001"), n);
    const QList<int> rows = fill(db, QStringLiteral("01-002"), n);

    constexpr int kPage = 200;
    const char* logText = "签发用水数据：记录号%1,水表号：%2";
    // Plain SQL: the update and its log entry, one transaction a page.
    QSqlDatabase d = db.db();
    QSqlQuery mark(d), log(d);
    mark.prepare(QStringLiteral("UPDATE RE_DATA SET Audited = 1, AuditDate = ?, AuditUser = 'admin' WHERE RecNo = ?"));
    log.prepare(QStringLiteral("INSERT INTO SY_Logs (slType, slDate, slUserCode, slFunCode, slSeteName, slWorkIP, "
                               "slDesc) VALUES (0, ?, 'admin', 3017, 'PC', '', ?)"));
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    QElapsedTimer t;
    t.start();
    for (qsizetype from = 0; from < plainRows.size(); from += kPage) {
        d.transaction();
        // mid() clips at the end of the list: 450 rows give pages of 200, 200 and 50.
        for (int recNo : plainRows.mid(from, kPage)) {
            mark.addBindValue(now);
            mark.addBindValue(recNo);
            mark.exec();
            log.addBindValue(now);
            // The record number fills both places of the text, here and in the paged run, so both
            // sides log texts built alike.
            log.addBindValue(QString::fromUtf8(logText).arg(recNo).arg(recNo));
            log.exec();
        }
        // The commit lies inside the timed loop, so its cost is spread over a page of rows.
        d.commit();
    }
    const qint64 plain = t.nsecsElapsed();

    aq::LocalConnection conn(db.location());
    // Login comes before the timer restarts, so it does not count towards the paged run.
    if (!aq::bench::loginAdmin(conn))
        return 1;
    const QString day = QDate::currentDate().toString(Qt::ISODate);
    int refused = 0;
    t.restart();
    for (qsizetype from = 0; from < rows.size(); from += kPage) {
        QVariantList page;
        // One page entry holds its calls under "c", each a procedure name "p" with arguments "a",
        // and its log text under "l". Building the page is part of the measured time.
        for (int recNo : rows.mid(from, kPage))
            page << QVariantMap{
                {QStringLiteral("c"),
                 QVariantList{QVariantMap{{QStringLiteral("p"), QStringLiteral("RE_DatasAudit")},
                                          {QStringLiteral("a"), QVariantList{recNo, day, QStringLiteral("admin"), 1}}}}},
                {QStringLiteral("l"), QString::fromUtf8(logText).arg(recNo).arg(recNo)}};
        const aq::CallResult r = conn.callProcedure(QStringLiteral("SY_RunPage"), {3017, page});
        // Column 1 of an answer tells whether the entry was accepted, column 2 why not. Each
        // refusal is counted, but only the first three are printed.
        for (const aq::Row& answer : r.data.rows)
            if (!answer.value(1).toBool() && ++refused <= 3)
                std::printf("refused: %s\n", qPrintable(answer.value(2).toString()));
    }
    const qint64 issued = t.nsecsElapsed();
    // Success is counted from the table rather than from the answers, after the clock has been
    // read.
    const int done = db.scalar(QStringLiteral("SELECT COUNT(*) FROM RE_DATA WHERE AreaBook = '01-002' AND Audited = 1"))
                         .toInt();
    const auto violations = aq::test::moneyViolations(db);
    std::printf("%s: %d rows issued in pages: plain SQL %.1f s, SY_RunPage %.1f s, ratio %.2f; %d issued; invariants %s\n",
                aq::bench::backendName(db), n, plain / 1e9, issued / 1e9, double(issued) / double(plain),
                done, violations.isEmpty() ? "hold" : "BROKEN");
    // The exit code depends on correctness alone: every row issued and no violation. A poor ratio
    // does not fail the run.
    return violations.isEmpty() && done == n ? 0 : 1;
}
