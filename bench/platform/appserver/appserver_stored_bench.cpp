// A custom report over a stored statement reading N rows (default 100 000,
// AQ_BENCH_N) through the read-only path (the report role's cursor on
// PostgreSQL, the authorizer's stored access on SQLite, packets fetched in
// turn) against the same select run directly on the database (the floor)
// and through a declared statement. Seven rounds, each running the three
// sides in turn and starting with a different one each round (a warming
// round first, bench/support/BenchRounds.h); prints the medians and their
// ratios.

#include "bench/support/BenchFill.h"
#include "bench/support/BenchRead.h"
#include "bench/support/BenchRounds.h"
#include "bench/support/BenchSetup.h"
#include "platform/appserver/client/LocalConnection.h"
#include "platform/catalog/StatementCatalog.h"
#include "tests/support/TestDb.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <cstdio>

using aq::test::TestDb;

namespace {

const int kRows = aq::bench::envInt("AQ_BENCH_N", 100000);
const char* const kSelect = "SELECT slLogID, slType, slDate, slUserCode, slFunCode, slSeteName, slWorkIP, slDesc "
                            "FROM SY_Logs WHERE slFunCode = :fun";

qint64 timeDirect(const TestDb& db) {
    QElapsedTimer t;
    t.start();
    QSqlQuery q(db.db());
    q.setForwardOnly(true);
    q.prepare(QString::fromLatin1(kSelect));
    q.bindValue(QStringLiteral(":fun"), 1001);
    q.exec();
    aq::bench::readEveryRow(q, 8);
    return t.nsecsElapsed();
}

qint64 timeRows(const std::function<aq::DataPacket()>& first, aq::ProviderConnection& c) {
    QElapsedTimer t;
    t.start();
    aq::bench::fetchEveryPacket(first(), c, -1, kRows);
    return t.nsecsElapsed();
}

} // namespace

int main() {
    aq::statements::select(aq::statements::Catalogue::instance(), "Bench.logsOf", kSelect)
        .params("fun:int")
        .companyFree("benchmark");
    TestDb db;
    aq::bench::fillLogs(db, kRows);
    // The report: one number parameter bound by name.
    db.exec(QStringLiteral("INSERT INTO RP_ParamList (pParamName, pParamTitle, pParamType, pParamSelect) "
                           "VALUES ('fun', '功能', '数值型', 0)"));
    db.exec(QStringLiteral("INSERT INTO RP_Reports (rptName, rptRunProcName, rptFunCode, rptTypeid) VALUES "
                           "('bench', :s, 0, 1)"),
            {{QStringLiteral("s"), QString::fromLatin1(kSelect)}});
    db.exec(QStringLiteral("INSERT INTO RP_Params (rpReportName, rpParamSeq, rpParamsName, rpParamTitle, rpMustAValue) "
                           "VALUES ('bench', 1, 'fun', '功能', 0)"));
    aq::server::ServerSettings settings;
    settings.storedStatementMs = 600000;
    aq::LocalConnection local(db.location(), settings);
    if (!aq::bench::loginAdmin(local))
        return 1;

    const auto declaredRun = [&] {
        return timeRows([&] { return local.open(QStringLiteral("Bench.logsOf"), {{QStringLiteral("fun"), 1001}}, -1); },
                        local);
    };
    const auto storedRun = [&] {
        return timeRows(
            [&] { return local.callProcedure(QStringLiteral("RP_RunReport"), {QStringLiteral("bench"), 1001}).data; },
            local);
    };
    constexpr int kRounds = 7;
    const auto times = aq::bench::alternateTimed(
        kRounds, {[&] { return timeDirect(db) / 1e6; }, [&] { return declaredRun() / 1e6; },
                  [&] { return storedRun() / 1e6; }});
    const double direct = aq::bench::stats(times[0]).median, declared = aq::bench::stats(times[1]).median,
                 stored = aq::bench::stats(times[2]).median;
    std::printf("backend %s, %d rows x 8 columns, in-process, medians of %d rounds\n",
                aq::bench::backendName(db), kRows, kRounds);
    std::printf("direct select (floor):              %8.1f ms\n", direct);
    std::printf("declared statement (open, packets): %8.1f ms  ratio %.2f\n", declared, declared / direct);
    std::printf("stored report statement (read-only):%8.1f ms  ratio %.2f  (to declared %.2f)\n", stored,
                stored / direct, stored / declared);
    return 0;
}
