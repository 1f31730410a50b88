// Opening a 100 000-row table through the server (socket and in-process)
// against the same select run directly on the database: several rounds,
// each side in turn (bench/support/BenchRounds.h); prints medians, spreads
// and the ratios of the medians. Goals: in-process at most 1.5 times the
// direct select, over a socket at most 2 times.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "platform/appserver/protocol/Codec.h"
#include "platform/appserver/protocol/Frame.h"
#include "platform/catalog/StatementCatalog.h"
#include "bench/support/BenchRounds.h"
#include "bench/support/BenchSetup.h"
#include "tests/support/TestDb.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <cstdio>

using aq::test::TestDb;

namespace {

constexpr int kRows = 100000;
const QString kSelect = QStringLiteral("SELECT slLogID, slType, slDate, slUserCode, slFunCode, slSeteName, slWorkIP, "
                                       "slDesc FROM SY_Logs");

qint64 timeDirect(const TestDb& db) {
    QElapsedTimer t;
    t.start();
    QSqlQuery q(db.db());
    q.setForwardOnly(true);
    q.exec(kSelect);
    qint64 n = 0;
    while (q.next())
        for (int i = 0; i < 8; ++i)
            n += q.value(i).isNull() ? 0 : 1;
    if (n == 0)
        std::printf("no rows read\n");
    return t.nsecsElapsed();
}

qint64 timeProvider(aq::ProviderConnection& c, int packet) {
    QElapsedTimer t;
    t.start();
    aq::DataPacket p = c.open(QStringLiteral("Bench.logs"), {}, packet);
    qint64 rows = p.rows.size();
    while (p.more()) {
        p = c.fetchMore(p.cursor, packet);
        rows += p.rows.size();
    }
    if (rows != kRows)
        std::printf("expected %d rows, got %lld\n", kRows, rows);
    return t.nsecsElapsed();
}

} // namespace

int main() {
    aq::statements::select(aq::statements::Catalogue::instance(), "Bench.logs",
                           "SELECT slLogID, slType, slDate, slUserCode, slFunCode, slSeteName, slWorkIP, slDesc "
                           "FROM SY_Logs");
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
    aq::test::TestServer server(db);
    auto socket = server.connect();
    TestDb::loginAdmin(*socket);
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
