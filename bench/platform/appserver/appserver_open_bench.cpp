// Opening a table of N rows (default 100 000, AQ_BENCH_N) through the server
// (socket and in-process) against the same select run directly on the
// database: several rounds, each side in turn (bench/support/BenchRounds.h);
// prints medians, spreads and the ratios of the medians. Goals: in-process
// at most 1.5 times the direct select, over a socket at most 2 times.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "platform/appserver/protocol/Codec.h"
#include "platform/appserver/protocol/Frame.h"
#include "platform/catalog/StatementCatalog.h"
#include "bench/support/BenchFill.h"
#include "bench/support/BenchRead.h"
#include "bench/support/BenchRounds.h"
#include "bench/support/BenchSetup.h"
#include "tests/support/TestDb.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <cstdio>

using aq::test::TestDb;

namespace {

const int kRows = aq::bench::envInt("AQ_BENCH_N", 100000);
const QString kSelect = QStringLiteral("SELECT slLogID, slType, slDate, slUserCode, slFunCode, slSeteName, slWorkIP, "
                                       "slDesc FROM SY_Logs");

qint64 timeDirect(const TestDb& db) {
    QElapsedTimer t;
    t.start();
    QSqlQuery q(db.db());
    q.setForwardOnly(true);
    q.exec(kSelect);
    aq::bench::readEveryRow(q, 8);
    return t.nsecsElapsed();
}

qint64 timeProvider(aq::ProviderConnection& c, int packet) {
    QElapsedTimer t;
    t.start();
    aq::bench::fetchEveryPacket(c.open(QStringLiteral("Bench.logs"), {}, packet), c, packet, kRows);
    return t.nsecsElapsed();
}

} // namespace

int main() {
    aq::statements::select(aq::statements::Catalogue::instance(), "Bench.logs",
                           "SELECT slLogID, slType, slDate, slUserCode, slFunCode, slSeteName, slWorkIP, slDesc "
                           "FROM SY_Logs");
    TestDb db;
    aq::bench::fillLogs(db, kRows);
    aq::test::TestServer server(db);
    auto socket = server.connect();
    if (!aq::bench::loginAdmin(*socket))
        return 1;
    // A second operator: the administrator is already online on the socket.
    db.exec(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suComanyCode, suStates, "
                           "suChangePSWSelf, suCompanyLists) VALUES ('bench', 'bench', :p, '00', 0, 1, '')"),
            {{QStringLiteral("p"), aq::server::hashPassword(QStringLiteral("pw"), true)}});
    aq::LocalConnection local(db.location());
    TestDb::login(local, QStringLiteral("bench"), QStringLiteral("pw"));

    constexpr int kRounds = 7;
    std::printf("backend %s, %d rows x 8 columns, %d rounds, each side in turn\n", aq::bench::backendName(db),
                kRows, kRounds);
    qint64 sink = 0;
    const std::vector<aq::bench::Stats> st = aq::bench::compare(
        kRounds, {{"direct select", [&] { sink += timeDirect(db); }},
                  {"in-process provider", [&] { sink += timeProvider(local, -1); }},
                  {"socket, one packet", [&] { sink += timeProvider(*socket, -1); }},
                  {"socket, packets of 1000 rows", [&] { sink += timeProvider(*socket, 1000); }}});
    const double direct = st[0].median * 1e6;
    // Where the socket's share goes: encoding, framing (compression) and
    // decoding of the same rows, without the network.
    const aq::DataPacket all = local.open(QStringLiteral("Bench.logs"), {}, -1);
    QElapsedTimer t;
    t.start();
    const QByteArray payload = aq::protocol::encodePacketReply(1, all);
    const qint64 encode = t.nsecsElapsed();
    t.restart();
    const QByteArray frame = aq::protocol::encodeFrame(payload, 1024);
    const qint64 framing = t.nsecsElapsed();
    t.restart();
    aq::protocol::Reply head;
    const aq::DataPacket back = aq::protocol::decodePacketReply(payload, head);
    const qint64 decode = t.nsecsElapsed();
    if (back.rows.size() != all.rows.size())
        std::printf("decoded %lld rows of %lld\n", qlonglong(back.rows.size()), qlonglong(all.rows.size()));
    std::printf("  socket's share: encode %.2f, frame %.2f (%lld of %lld bytes), decode %.2f (of the direct median)\n",
                double(encode) / direct, double(framing) / direct, qlonglong(frame.size()), qlonglong(payload.size()),
                double(decode) / direct);
    std::printf("goal: in-process <= 1.5, socket <= 2.0\n");
    return sink > 0 ? 0 : 1;
}
