// What a connection may cost the server: decoding bombs are answered with an
// error while other connections go on and memory stays bounded, idle
// connections before a login are closed, and one address cannot take every
// connection.

#include "platform/appserver/core/Password.h"
#include "tests/support/RawClient.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestDb.h"

#include <QtEndian>
#include <gtest/gtest.h>
#include <thread>

using namespace aq;
using aq::test::RawClient;
using aq::test::TestDb;

namespace {

// Builds a CBOR item header: the major type sits in the top three bits, and 26 in the low five
// says that a four-byte big-endian number follows. head(4, 4'000'000) gives 9a 00 3d 09 00. The
// value is cut to 32 bits, so callers must stay below 4 GiB.
QByteArray head(int major, quint64 value) {
    QByteArray b(1, char(major << 5 | 26));
    char v[4];
    qToBigEndian<quint32>(quint32(value), v);
    return b + QByteArray(v, 4);
}
// An array of n integers, all 0. Each item takes one byte, so the payload is n + 5 bytes long
// while a decoder would have to build n values.
QByteArray zeros(qint64 n) { return head(4, quint64(n)) + QByteArray(n, '\0'); }
// The byte 0x81 opens an array of one item, so depth of them in a row nest that deep around a
// single 0.
QByteArray nested(int depth) { return QByteArray(depth, '\x81') + QByteArray(1, '\0'); }
// {"id": 7, "op": "ping", "args": [inner]}
QByteArray pingWith(const QByteArray& inner) {
    // The literal is split before "args" because a hex escape takes all hex digits that follow,
    // and the 'a' would become part of \x64. The length 19 covers everything up to the header of
    // the one-element argument array, so inner must be exactly one item.
    return QByteArray("\xa3\x62id\x07\x62op\x64ping\x64" "args\x81", 19) + inner;
}

// The code doubles as the user name, and the password is the hash of "pw". rawLogin sends that
// same text, so the two must change together.
void addOperator(const TestDb& db, const QString& code) {
    db.exec(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suComanyCode, suStates, "
                           "suChangePSWSelf, suCompanyLists) VALUES (:c, :c, :p, '00', 0, 1, '')"),
            {{QStringLiteral("c"), code}, {QStringLiteral("p"), server::hashPassword(QStringLiteral("pw"), true)}});
}

// Logs in over a raw socket with request id 1 and returns the "v" entry of the result. No reply or
// a failed one gives a null string, which never equals the "0" that callers expect.
QString rawLogin(RawClient& raw, const QString& code) {
    raw.sendPayload(test::requestPayload(
        1, QStringLiteral("method"),
        {QStringLiteral("UserLoginCheck"),
         QCborArray{code, QStringLiteral("pw"), QStringLiteral("127.0.0.1"), QStringLiteral("02-00-00-00-00-09"),
                    QStringLiteral("BOMBPC"), QStringLiteral("1.0.0")}}));
    const auto r = raw.reply();
    return r && !r->failed ? r->result.toMap().value(QStringLiteral("v")).toString() : QString();
}

// Checks the id as well as success, so a late or unrelated reply does not count as an answer to
// this ping.
bool pings(RawClient& raw, qint64 id) {
    raw.sendPayload(test::requestPayload(id, QStringLiteral("ping")));
    const auto r = raw.reply();
    return r && !r->failed && r->id == id;
}

// Every call of the statement API in this file goes through here.
int openFunctionCount(ProviderConnection& c) {
    // Tests take this number once before the load and compare it later. An equal count shows that
    // the well-behaved connection still gets full results.
    return int(c.open(QStringLiteral("Test.funcs"), {{QStringLiteral("min"), 0}}).rows.size());
}

} // namespace

TEST(SecurityBounds, DecodingBombsAreAnsweredWithAnErrorWhileOthersWork) {
    TestDb db;
    server::ServerSettings settings;
    settings.connectionBudgetBytes = 8 << 20; // about 65 000 items after a login
    // Keeps the two inflation cases apart: the 12 MiB byte string fits in 16 MiB and is a single
    // item, so only the ratio can refuse it, while the array of 20 MiB exceeds the frame limit
    // itself.
    settings.maxFrameBytes = 16 << 20;
    // connectionStays separates two outcomes. After a "limit" error the reply names the request
    // and the connection goes on; after a "protocol" error the server closes it.
    const struct {
        const char* name;
        bool login;
        QByteArray payload;
        bool compressed;
        const char* code;
        bool connectionStays;
    } cases[] = {
        {"millions of items in a small frame before login", false, pingWith(zeros(4'000'000)), true, "protocol", false},
        {"items beyond the budget after login", true, pingWith(zeros(100'000)), false, "limit", true},
        {"nesting beyond the limit", true, pingWith(nested(500)), false, "limit", true},
        {"nesting before login", false, pingWith(nested(5000)), false, "limit", true},
        {"inflating beyond the ratio", true, pingWith(head(2, 12 << 20) + QByteArray(12 << 20, '\0')), true, "protocol",
         false},
        {"inflating beyond the frame limit", true, pingWith(zeros(20 << 20)), true, "protocol", false},
    };
    // &c - cases is the index of the case, so the first one gets "bomber0". The login in the loop
    // below builds the same name, and cases without a login simply leave their operator unused.
    for (const auto& c : cases)
        addOperator(db, QStringLiteral("bomber%1").arg(&c - cases));
    test::TestServer server(db, settings);
    auto good = server.connect();
    ASSERT_EQ(TestDb::loginAdmin(*good), QStringLiteral("0"));
    const int functions = openFunctionCount(*good);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient raw(server.port());
        if (c.login) {
            ASSERT_EQ(rawLogin(raw, QStringLiteral("bomber%1").arg(&c - cases)), QStringLiteral("0"));
        }
        raw.sendPayload(c.payload, c.compressed);
        const auto r = raw.reply();
        ASSERT_TRUE(r.has_value());
        EXPECT_TRUE(r->failed);
        EXPECT_EQ(r->errorCode, QString::fromLatin1(c.code));
        // 7 is the id that pingWith writes into the payload, so the server found it although it
        // refused the request. The ping with id 8 then proves that the stream is still in step.
        if (c.connectionStays) {
            EXPECT_EQ(r->id, 7);
            EXPECT_TRUE(pings(raw, 8));
        } else {
            EXPECT_TRUE(raw.closedByServer());
        }
        EXPECT_EQ(openFunctionCount(*good), functions);
    }
}

TEST(SecurityBounds, BombsKeepTheServerWithinItsMemoryBudget) {
    TestDb db;
    // The server runs as its own process so that the peak measured is its own and not that of the
    // test, which builds the 14 MB payload itself.
    test::ServerProcess server(QStringLiteral(AQ_SERVER_BIN));
    server.start({QStringLiteral("--db"), db.location(), QStringLiteral("--port"), QStringLiteral("0")});
    auto good = std::make_unique<SocketConnection>();
    good->connectTo(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_EQ(TestDb::loginAdmin(*good), QStringLiteral("0"));
    const int functions = openFunctionCount(*good);
    // Taken after a login and one statement, so that the cost of starting up and of first use is
    // not counted as growth. A reading of 0 would make the difference meaningless, hence the
    // check.
    const qint64 before = server.peakRssBytes();
    ASSERT_GT(before, 0);

    // The attack that used to take gigabytes: frames of a few dozen kilobytes
    // that decode into millions of items, from many connections at once.
    const QByteArray bomb = protocol::encodeFrame(pingWith(zeros(14'000'000)), 0);
    // 14 million one-byte items must shrink below 64 KiB, otherwise the test would measure large
    // frames on the wire instead of inflation.
    ASSERT_LT(bomb.size(), 64 * 1024);
    std::vector<std::thread> attackers;
    // Atomic because sixteen threads count into it.
    std::atomic<int> refused{0};
    for (int i = 0; i < 16; ++i) {
        attackers.emplace_back([&] {
            for (int round = 0; round < 4; ++round) {
                // Each round opens a new connection, since a refused bomb before login costs the
                // sender its connection.
                RawClient raw(server.port());
                raw.send(bomb);
                const auto r = raw.reply();
                if (r && r->failed)
                    ++refused;
            }
        });
    }
    // Runs while the threads are still sending. It has to be EXPECT: an ASSERT would return before
    // the joins, and destroying a joinable std::thread ends the process.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(openFunctionCount(*good), functions);
    for (auto& t : attackers)
        t.join();
    // 16 threads times 4 rounds. A missing reply or an accepted bomb leaves the count lower.
    EXPECT_EQ(refused.load(), 64);
    EXPECT_TRUE(server.running());
    EXPECT_EQ(openFunctionCount(*good), functions);
    const qint64 growth = server.peakRssBytes() - before;
    RecordProperty("peak_growth_bytes", QString::number(growth).toStdString());
    // Sixteen inflated payloads held at once would take about 16 * 14 MB = 224 MB before any item
    // is built, so 64 MiB also rules out inflating them all side by side.
    EXPECT_LT(growth, 64ll << 20) << "peak resident memory grew by " << growth << " bytes";
}

TEST(SecurityBounds, IdleConnectionsBeforeLoginAreClosed) {
    TestDb db;
    server::ServerSettings settings;
    settings.loginIdleMs = 300;
    test::TestServer server(db, settings);
    auto loggedIn = server.connect();
    ASSERT_EQ(TestDb::loginAdmin(*loggedIn), QStringLiteral("0"));
    // Opened before the raw connection and never logged in, so it has been idle at least as long
    // when the last login of this test uses it.
    auto waiting = server.connect(); // a login dialog left open

    // Sends nothing, so whatever arrives is the server's own notice. That is why its id is 0:
    // there is no request to name.
    RawClient idle(server.port());
    const auto notice = idle.reply();
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->id, 0);
    EXPECT_EQ(notice->errorCode, QStringLiteral("limit"));
    EXPECT_TRUE(idle.closedByServer());

    // A session keeps its connection however quiet it is.
    EXPECT_TRUE(loggedIn->callMethod(QStringLiteral("CheckOnlines"), {QString::fromLatin1(TestDb::kAdminCode)}).toBool());
    // The client connects again by itself when its unused connection was closed.
    addOperator(db, QStringLiteral("late"));
    EXPECT_EQ(TestDb::login(*waiting, QStringLiteral("late"), QStringLiteral("pw")), QStringLiteral("0"));
}

TEST(SecurityBounds, ConnectionsPerAddressAreLimited) {
    TestDb db;
    server::ServerSettings settings;
    settings.maxConnectionsPerAddress = 3;
    test::TestServer server(db, settings);
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawClient>(server.port()));
        // The ping makes sure that the server has taken this connection before the next one is
        // opened, so the fourth is really the one over the limit.
        ASSERT_TRUE(pings(*held.back(), i + 1));
    }
    RawClient extra(server.port());
    const auto r = extra.reply();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->errorCode, QStringLiteral("limit"));
    EXPECT_TRUE(extra.closedByServer());

    // Destroying the client closes its socket and frees one of the three places.
    held.pop_back();
    // Once the server has seen the close, the address may connect again.
    bool served = false;
    // The server notices the close in its own time, so a first attempt may still be refused. Each
    // client goes away at the end of its pass and does not hold a place against the next.
    for (int attempt = 0; attempt < 100 && !served; ++attempt) {
        RawClient again(server.port());
        served = pings(again, 9);
    }
    EXPECT_TRUE(served);
}

// Seven addresses reconnecting thirty sockets each, round after round,
// never logging in: connections without a session take at most their share
// of the slots, and a newcomer from another address takes the oldest slot of
// the address holding the most, so a client from elsewhere logs in every
// time. Loopback only (127.0.0.2-8 as the attackers).
TEST(SecurityBounds, AddressesReconnectingInALoopDoNotStarveALogin) {
    TestDb db;
    server::ServerSettings settings;
    // One round opens 7 * 30 = 210 sockets, far more than the 40 places in total and the 20 for
    // connections without a session.
    settings.maxConnections = 40;
    settings.maxUnboundConnections = 20;
    test::TestServer server(db, settings);
    constexpr int kAddresses = 7;
    constexpr int kSockets = 30;
    constexpr int kRounds = 8;
    std::vector<std::unique_ptr<QTcpSocket>> attack;
    // Drops all sockets of the previous round before opening new ones, so the server sees closes
    // and connects mixed.
    const auto reconnect = [&] {
        attack.clear();
        for (int a = 0; a < kAddresses; ++a)
            for (int i = 0; i < kSockets; ++i) {
                auto s = std::make_unique<QTcpSocket>();
                s->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(a + 2)), 0);
                s->connectToHost(QHostAddress::LocalHost, server.port());
                // The result is not checked, because a socket that is turned away is part of the
                // load.
                s->waitForConnected(test::kRawWaitMs);
                attack.push_back(std::move(s));
            }
    };
    int logins = 0;
    for (int round = 0; round < kRounds; ++round) {
        reconnect();
        SocketOptions options;
        options.connectTimeoutMs = 5000;
        options.callTimeoutMs = 10000;
        try {
            auto c = server.connect(options);
            if (TestDb::loginAdmin(*c) == u"0")
                ++logins;
            // A call after the login shows that the session keeps its place while the sockets of
            // this round are still held.
            c->callMethod(QStringLiteral("AddSysLogs"), {0, QString::fromLatin1(TestDb::kAdminCode), QStringLiteral("1020"),
                                                        QString(), QString(), QStringLiteral("out")});
        } catch (const std::exception& e) {
            // Recorded without leaving the loop, so the remaining rounds still run and the report
            // names those that failed.
            ADD_FAILURE() << "round " << round << ": " << e.what();
        }
    }
    EXPECT_EQ(logins, kRounds);
}
