// Moving 10 000 customers of one book to another: the batch move as the
// meter files manager runs it (one CM_MoveFiles call per customer, each its
// own transaction with its rights, company and reading-order work, through
// the provider layer in-process) against one plain UPDATE of the same rows
// run directly on the database. Each round moves the customers there and
// back; prints the medians and their ratio.

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "bench/support/BenchRounds.h"
#include "bench/support/BenchSetup.h"
#include "tests/MainFrm/ServerTestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

namespace {

// AQ_BENCH_ROUNDS overrides the rounds (each moves there and back).
const int kCustomers = 10000;
const int kRounds = aq::bench::envInt("AQ_BENCH_ROUNDS", 3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    using namespace aq;
    test::ServerTestDb db;
    if (!bench::haveServer(db))
        return 2;
    const bool pg = db.testDb().isPostgres();
    db.query(QStringLiteral("INSERT INTO CM_Area (AreaCode, AreaName, AreaDesc, CompCode) VALUES ('03', '中区', '', '00')"));
    for (const char* b : {"001", "002"})
        db.query(QStringLiteral("INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', :b, "
                                ":b, '', '')"),
                 {{QStringLiteral("b"), QString::fromLatin1(b)}});
    db.query(pg ? QStringLiteral("INSERT INTO CM_Files (CustID, FullName, CompCode, AreaBook, BookPage, DelFlag, Enabled) "
                                 "SELECT lpad(i::text, 8, '0'), 'c' || i, '00', '03-001', i, 0, 0 FROM generate_series(1, :n) i")
                : QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < :n) "
                                 "INSERT INTO CM_Files (CustID, FullName, CompCode, AreaBook, BookPage, DelFlag, Enabled) "
                                 "SELECT printf('%08d', i), 'c' || i, '00', '03-001', i, 0, 0 FROM c"),
             {{QStringLiteral("n"), kCustomers}});
    if (pg)
        db.execDirect(QStringLiteral("ANALYZE CM_Files"));
    QStringList customers;
    for (const QVariantList& r : db.query(QStringLiteral("SELECT CustID FROM CM_Files ORDER BY CustID")))
        customers << r.value(0).toString().trimmed();

    CommonVar vars;
    vars.CurUserCode = QStringLiteral("admin");
    vars.CurCompCode = QStringLiteral("00");
    ScriptedMessageSeam msg;
    TMainDM dm(vars, msg, db.factory());
    if (test::startAdminSession(dm, vars) != QLatin1String("0"))
        return 1;

    QList<double> batch, plain;
    const QString books[] = {QStringLiteral("03-002"), QStringLiteral("03-001")};
    for (int round = 0; round < kRounds; ++round) {
        for (const QString& to : books) {
            QElapsedTimer t;
            t.start();
            for (const QString& c : customers)
                dm.connection().callProcedure(QStringLiteral("CM_MoveFiles"), {c, to, 0});
            batch << t.nsecsElapsed() / 1e6;
            t.restart();
            const QString from = to == books[0] ? books[1] : books[0];
            // Back and forth with one statement: the same rows, the same change of book.
            db.query(QStringLiteral("UPDATE CM_Files SET AreaBook = :from WHERE AreaBook = :to"),
                     {{QStringLiteral("from"), from}, {QStringLiteral("to"), to}});
            t.restart();
            db.query(QStringLiteral("UPDATE CM_Files SET AreaBook = :to WHERE AreaBook = :from"),
                     {{QStringLiteral("from"), from}, {QStringLiteral("to"), to}});
            plain << t.nsecsElapsed() / 1e6;
        }
    }
    const double b = bench::stats({batch.begin(), batch.end()}).median,
                 p = bench::stats({plain.begin(), plain.end()}).median;
    std::printf("backend %s, %d customers, %d rounds of a move there and back\n", pg ? "postgres" : "sqlite", kCustomers,
                kRounds);
    std::printf("batch move (one CM_MoveFiles per customer): median %.1f ms\n", b);
    std::printf("one plain UPDATE of the same rows:          median %.1f ms\n", p);
    std::printf("ratio batch / plain: %.1f\n", p > 0 ? b / p : 0.0);
    return 0;
}
