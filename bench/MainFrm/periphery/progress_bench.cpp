// The reading progress of one period over 100 000 reading rows and as many
// meters in one company: RE_RecordPlan for the company as the progress
// window asks it (in-process, through the provider layer, with its rights and
// company checks) against one plain COUNT(*) of the same rows run directly on
// the database. Prints the medians and their ratio.

#include "bench/support/BenchRounds.h"
#include "bench/support/BenchSetup.h"
#include "platform/appserver/client/LocalConnection.h"
#include "tests/MainFrm/ServerTestDb.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

const int kRows = 100000;
const int kRounds = aq::bench::envInt("AQ_BENCH_ROUNDS", 7);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    using namespace aq;
    test::ServerTestDb db;
    if (!bench::haveServer(db))
        return 2;
    const bool pg = db.testDb().isPostgres();
    db.query(QStringLiteral("INSERT INTO CM_Area (AreaCode, AreaName, AreaDesc, CompCode) VALUES ('03', '中区', '', '00')"));
    db.query(QStringLiteral("INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '001', '一册', '', '')"));
    const QString series = bench::numberSeries(pg);
    const QString id = bench::paddedNumber(pg, 8);
    const QVariantMap n{{QStringLiteral("n"), kRows}};
    db.query(QStringLiteral("INSERT INTO CM_Files (CustID, FullName, CompCode, AreaBook, BookPage, DelFlag, Enabled) "
                            "SELECT %1, 'c', '00', '03-001', i, 0, 0 FROM %2").arg(id, series), n);
    db.query(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, FixDate, Cycle, WRKinds, WRRate, PRKinds, "
                            "PRRate, PNumber, ReMove) SELECT %1, %1, '15', '2020-01-01', '1', 'W1', 100, 'P1', 100, 1, 0 "
                            "FROM %2").arg(id, series), n);
    db.query(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, AreaBook, CompCode, Recorded, Novel, Audited, "
                            "Charged) SELECT 202603, %1, %1, '03-001', '00', i % 2, i % 3, i % 4, i % 5 FROM %2")
                 .arg(id, series), n);
    if (pg)
        for (const char* t : {"CM_Files", "CM_Meters", "RE_DATA"})
            db.execDirect(QStringLiteral("ANALYZE %1").arg(QLatin1String(t)));
    LocalConnection admin(db.testDb().location());
    if (test::TestDb::loginAdmin(admin) != QStringLiteral("0"))
        return 1;
    std::printf("%s, %d reading rows, %d rounds\n", pg ? "PostgreSQL" : "SQLite", kRows, kRounds);
    bench::compare(kRounds,
                   {{"plain count of the period's rows",
                     [&] {
                         db.query(QStringLiteral("SELECT COUNT(*) FROM RE_DATA WHERE YearMonth = 202603 AND CompCode = '00'"));
                     }},
                    {"RE_RecordPlan (company)", [&] {
                         admin.callProcedure(QStringLiteral("RE_RecordPlan"),
                                             {QStringLiteral("00"), 202603, QStringLiteral("00"), QString(), 0});
                     }}});
    return 0;
}
