// The socket server under abuse and load: broken frames are answered or cut
// off while other connections go on, connections are limited, two clients
// work at once, and a vanished server is a lost connection for the client.

#include "platform/appserver/core/Password.h"
#include "platform/appserver/protocol/Codec.h"
#include "platform/appserver/protocol/Frame.h"
#include "platform/catalog/StatementCatalog.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestStatements.h"

#include <QTcpSocket>
#include <QtEndian>
#include <gtest/gtest.h>
#include <thread>

using namespace aq;
using aq::test::TestDb;

namespace {

// Runs a server on loopback and drives it from two sides: through the project's own client, taken
// from server->connect(), and through a raw socket that sends bytes of the test's own choosing.
// SetUp starts the server before each test with a small frame limit, and a test that needs other
// settings builds the server anew. The raw client blocks on socket waits instead of running an
// event loop, so each of its waits has kWaitMs as its bound.
constexpr int kWaitMs = 10000; // a bound for a hung server, not a timing check

struct RawClient {
    QTcpSocket socket;
    protocol::FrameReader reader{1 << 20};

    explicit RawClient(quint16 port) {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        EXPECT_TRUE(socket.waitForConnected(kWaitMs));
    }
    void send(const QByteArray& bytes) {
        socket.write(bytes);
        // write() only fills Qt's buffer, and without an event loop the bytes leave during these
        // waits. A failed wait ends the loop too, so a server that hangs up does not block the
        // test.
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kWaitMs)) {
        }
    }
    /// The next reply, or nullopt when the server closed the connection.
    std::optional<protocol::Reply> reply() {
        for (;;) {
            // Takes buffered frames before waiting: one read may bring several frames, and waiting
            // first would stall on a frame that is already here. A partial frame yields nothing
            // and the loop reads on.
            if (auto p = reader.next())
                return protocol::decodeReply(*p);
            // False on a timeout as well as on a close, so nullopt stands for both.
            if (!socket.waitForReadyRead(kWaitMs))
                return std::nullopt;
            reader.append(socket.readAll());
        }
    }
    bool closedByServer() {
        // Data that still arrives makes the wait succeed, so the state is looked at again. After a
        // timeout the socket is still connected and the result is false.
        while (socket.state() == QAbstractSocket::ConnectedState)
            if (!socket.waitForReadyRead(kWaitMs))
                break;
        return socket.state() != QAbstractSocket::ConnectedState;
    }
};

QByteArray ping(qint64 id) {
    return protocol::encodeFrame(protocol::encodeRequest({id, QStringLiteral("ping"), {}}), -1);
}

class Server : public ::testing::Test {
protected:
    void SetUp() override {
        test::declareTestStatements();
        settings.maxFrameBytes = 64 * 1024;
        server = std::make_unique<test::TestServer>(db, settings);
    }
    // Declared before the server and so destroyed after it, as are the settings.
    TestDb db;
    server::ServerSettings settings;
    std::unique_ptr<test::TestServer> server;
};

} // namespace

TEST_F(Server, BrokenFramesAreAnsweredOrCutOffWhileOthersAreServed) {
    auto good = server->connect();
    ASSERT_EQ(TestDb::loginAdmin(*good), QStringLiteral("0"));

    {
        // Not CBOR, but a whole frame: an error answer, and the connection stays.
        RawClient raw(server->port());
        // The explicit length of 11 counts two raw bytes and the nine characters behind them.
        raw.send(protocol::encodeFrame(QByteArray("\xff\xfe not cbor", 11), -1));
        auto r = raw.reply();
        ASSERT_TRUE(r.has_value());
        EXPECT_TRUE(r->failed);
        EXPECT_EQ(r->errorCode, QStringLiteral("protocol"));
        // A ping on the same socket shows that the server is still at a frame boundary; its id
        // comes back in the reply.
        raw.send(ping(2));
        r = raw.reply();
        ASSERT_TRUE(r.has_value());
        EXPECT_FALSE(r->failed);
        EXPECT_EQ(r->id, 2);
    }

    // A bare header: its first four bytes promise 65537 bytes, one over the limit of 65536, and no
    // payload follows. The server has to answer from the header alone.
    QByteArray oversized(protocol::kHeaderSize, 0);
    qToBigEndian<quint32>(quint32(settings.maxFrameBytes + 1), oversized.data());
    QByteArray badZip = protocol::encodeFrame(QByteArray("not deflated at all"), -1);
    // Byte 4, behind the four length bytes, holds the flags. Length and payload stay intact, so
    // the failure comes from unpacking.
    badZip[4] = char(protocol::kFlagCompressed);
    const struct {
        const char* name;
        QByteArray bytes;
    } fatal[] = {{"oversized", oversized}, {"bad compression", badZip}};
    for (const auto& c : fatal) {
        SCOPED_TRACE(c.name);
        RawClient raw(server->port());
        raw.send(c.bytes);
        auto r = raw.reply();
        ASSERT_TRUE(r.has_value());
        EXPECT_TRUE(r->failed);
        EXPECT_TRUE(raw.closedByServer());
    }
    {
        // Truncated: the peer goes away in the middle of a frame.
        RawClient raw(server->port());
        raw.send(ping(3).left(7));
        raw.socket.disconnectFromHost();
    }
    const DataPacket p = good->open(QStringLiteral("SY_Versions.type"), {});
    EXPECT_EQ(p.rows.size(), 1);
}

TEST_F(Server, ServerErrorsKeepTheConnectionLostServerEndsIt) {
    auto c = server->connect();
    ASSERT_EQ(TestDb::loginAdmin(*c), QStringLiteral("0"));
    try {
        // An unknown field in the filter is a refusal by the server, not a broken connection, so
        // the same client can query again below.
        c->open(QStringLiteral("SY_Company.one"), {{QStringLiteral("company"), QStringLiteral("00")}},
                -1, RowQuery{Condition::eq(QStringLiteral("NoSuchField"), 1), {}});
        ADD_FAILURE() << "no error";
    } catch (const ServerError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("args"));
    }
    EXPECT_EQ(c->open(QStringLiteral("SY_Versions.type"), {}).rows.size(), 1);
    server.reset();
    EXPECT_THROW(c->open(QStringLiteral("SY_Versions.type"), {}), ConnectionLost);
}

TEST_F(Server, EveryRowOfAResultOfManyPacketsArrivesInOrder) {
    // The client asks for each next packet before it decodes the one before:
    // every row arrives once and in order, and the connection stays in step.
    statements::select(statements::Catalogue::instance(), "Test.logsInOrder",
                       "SELECT slLogID, slDate, slDesc FROM SY_Logs")
        .order("slLogID");
    constexpr int kRows = 12001; // more than two of the server's packets
    {
        QSqlDatabase d = db.db();
        d.transaction();
        QSqlQuery q(d);
        q.prepare(QStringLiteral("INSERT INTO SY_Logs (slType, slDate, slUserCode, slFunCode, slDesc) "
                                 "VALUES (0, ?, 'admin', 1, ?)"));
        for (int i = 0; i < kRows; ++i) {
            // Nulls recur every 7 rows in the date and every 5 in the text, so within 35 rows each
            // mix occurs. Row 1234 gets the milliseconds .234 and the text "行 1234".
            q.addBindValue(i % 7 == 0 ? QVariant() : QVariant(QStringLiteral("2024-02-29 23:59:58.%1").arg(i % 1000, 3, 10, QLatin1Char('0'))));
            q.addBindValue(i % 5 == 0 ? QVariant() : QVariant(QStringLiteral("行 %1").arg(i)));
            ASSERT_TRUE(q.exec());
        }
        d.commit();
    }
    auto c = server->connect();
    ASSERT_EQ(TestDb::loginAdmin(*c), QStringLiteral("0"));
    const qint64 before = db.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Logs")).toLongLong();
    const DataPacket all = c->open(QStringLiteral("Test.logsInOrder"), {});
    EXPECT_FALSE(all.more());
    ASSERT_GE(all.rows.size(), kRows);
    ASSERT_EQ(all.rows.size(), before);
    int next = 1; // the next of our rows with a text (every fifth has none)
    for (qsizetype i = 0; i < all.rows.size(); ++i) {
        if (i > 0)
            ASSERT_LT(all.rows[i - 1][0].toLongLong(), all.rows[i][0].toLongLong());
        const QString desc = all.rows[i][2].toString();
        if (!desc.startsWith(u"行 "))
            continue;
        const int n = desc.mid(2).toInt();
        ASSERT_EQ(n, next) << "row " << i;
        // After 3 comes 4; after 4 comes 6, because 5 is divisible by five and has no text.
        next = n + 1 + ((n + 1) % 5 == 0 ? 1 : 0);
        EXPECT_EQ(all.rows[i][1].isNull(), n % 7 == 0);
        if (n % 7 != 0)
            EXPECT_EQ(all.rows[i][1].toDateTime().time().msec(), n % 1000);
    }
    // The last text is 11999, and 12000 has none, so next ends at 12001, which is kRows.
    EXPECT_GE(next, kRows);
    EXPECT_EQ(c->open(QStringLiteral("SY_Versions.type"), {}).rows.size(), 1);
}

TEST_F(Server, ConnectionsBeyondTheLimitAreTurnedAway) {
    settings.maxConnections = 1;
    // The new server is built before the assignment destroys the one from SetUp.
    server = std::make_unique<test::TestServer>(db, settings);
    auto first = server->connect();
    ASSERT_EQ(TestDb::loginAdmin(*first), QStringLiteral("0"));
    auto second = server->connect();
    // connect() itself succeeds; the refusal shows at the first call.
    EXPECT_THROW(TestDb::loginAdmin(*second), ConnectionLost);
    EXPECT_TRUE(first->callMethod(QStringLiteral("CheckOnlines"), {QStringLiteral("admin")}).toBool());
}

TEST_F(Server, TwoClientsWorkAtOnce) {
    db.exec(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suComanyCode, suStates, "
                           "suChangePSWSelf, suCompanyLists) VALUES ('clerk', 'clerk', :p, '00', 0, 1, '')"),
            {{QStringLiteral("p"), server::hashPassword(QStringLiteral("pw"), true)}});
    const int functions = db.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Func")).toInt();
    std::atomic<int> failures{0};
    auto work = [&](QString code, QString password, QString pc) {
        try {
            auto c = server->connect();
            if (TestDb::login(*c, code, password, pc, pc) != u"0") {
                ++failures;
                return;
            }
            for (int i = 0; i < 20; ++i) {
                DataPacket p = c->open(QStringLiteral("Test.funcs"), {{QStringLiteral("min"), 0}}, 40);
                int n = int(p.rows.size());
                // Fetches on with the cursor until nothing is left: 100 functions would come as
                // 40, 40 and 20.
                while (p.more()) {
                    p = c->fetchMore(p.cursor, 40);
                    n += int(p.rows.size());
                }
                c->callMethod(QStringLiteral("AddSysLogs"),
                              {0, code, QStringLiteral("1"), QString(), pc, QStringLiteral("work %1").arg(i)});
                if (n != functions)
                    ++failures;
            }
        } catch (const std::exception&) {
            // An exception leaving a thread function would end the whole test program, so it is
            // counted here.
            ++failures;
        }
    };
    std::thread a(work, QStringLiteral("admin"), QString::fromLatin1(TestDb::kAdminPassword), QStringLiteral("PC-A"));
    std::thread b(work, QStringLiteral("clerk"), QStringLiteral("pw"), QStringLiteral("PC-B"));
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    // Two clients with 20 rounds each.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Logs WHERE slDesc LIKE 'work %'")).toInt(), 40);
}
