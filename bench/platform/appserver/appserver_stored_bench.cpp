// A custom report over a stored statement reading 100 000 rows through the
// read-only path (the report role's cursor on PostgreSQL, the authorizer's
// stored access on SQLite, packets fetched in turn) against the same select
// run directly on the database (the floor) and through a declared
// statement. Seven rounds, each running the three sides in turn and
// starting with a different one each round (a warming round first); prints
// the medians and their ratios.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/catalog/StatementCatalog.h"
#include "tests/support/TestDb.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>

using aq::test::TestDb;

namespace {

constexpr int kRows = 100000;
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
    qint64 n = 0;
    while (q.next())
        for (int i = 0; i < 8; ++i)
            n += q.value(i).isNull() ? 0 : 1;
    if (n == 0)
        std::printf("no rows read\n");
    return t.nsecsElapsed();
}

qint64 timeRows(const std::function<aq::DataPacket()>& first, aq::ProviderConnection& c) {
    QElapsedTimer t;
    t.start();
    aq::DataPacket p = first();
    qint64 rows = p.rows.size();
    while (p.more()) {
        p = c.fetchMore(p.cursor, -1);
        rows += p.rows.size();
    }
    if (rows != kRows)
        std::printf("expected %d rows, got %lld\n", kRows, rows);
    return t.nsecsElapsed();
}

} // namespace

int main() {
    aq::statements::select(aq::statements::Catalogue::instance(), "Bench.logsOf", kSelect)
        .params("fun:int")
        .companyFree("benchmark");
    TestDb db;
    {
        QSqlDatabase d = db.db();
        d.transaction();
        QSqlQuery q(d);
        q.prepare(QStringLiteral("INSERT INTO SY_Logs (slType, slDate, slUserCode, slFunCode, slSeteName, slWorkIP, "
                                 "slDesc) VALUES (0, ?, 'admin', 1001, 'PC', '10.0.0.1', ?)"));
        const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        for (int i = 0; i < kRows; ++i) {
            q.addBindValue(now);
            q.addBindValue(QStringLiteral("进入窗口:用户档案 %1").arg(i));
            q.exec();
        }
        d.commit();
    }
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
    TestDb::loginAdmin(local);

    const auto declaredRun = [&] {
        return timeRows([&] { return local.open(QStringLiteral("Bench.logsOf"), {{QStringLiteral("fun"), 1001}}, -1); },
                        local);
    };
    const auto storedRun = [&] {
        return timeRows(
            [&] { return local.callProcedure(QStringLiteral("RP_RunReport"), {QStringLiteral("bench"), 1001}).data; },
            local);
    };
    timeDirect(db);
    declaredRun();
    storedRun();
    constexpr int kRounds = 7;
    QList<qint64> directs, declareds, storeds;
    for (int round = 0; round < kRounds; ++round)
        for (int k = 0; k < 3; ++k)
            switch ((round + k) % 3) {
            case 0:
                directs << timeDirect(db);
                break;
            case 1:
                declareds << declaredRun();
                break;
            default:
                storeds << storedRun();
            }
    const auto median = [](QList<qint64> v) {
        std::sort(v.begin(), v.end());
        return v.at(v.size() / 2);
    };
    const qint64 direct = median(directs), declared = median(declareds), stored = median(storeds);
    std::printf("backend %s, %d rows x 8 columns, in-process, medians of %d rounds\n",
                db.isPostgres() ? "postgres" : "sqlite", kRows, kRounds);
    std::printf("direct select (floor):              %8.1f ms\n", direct / 1e6);
    std::printf("declared statement (open, packets): %8.1f ms  ratio %.2f\n", declared / 1e6, double(declared) / direct);
    std::printf("stored report statement (read-only):%8.1f ms  ratio %.2f  (to declared %.2f)\n", stored / 1e6,
                double(stored) / direct, double(stored) / declared);
    return 0;
}
