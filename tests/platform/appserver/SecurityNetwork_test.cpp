// The network side: TLS with the client checking the server's certificate,
// and a server that listens on this computer only unless told otherwise.

#include "tests/support/ServerProcess.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

using namespace aq;
using aq::test::TestDb;

namespace {

// Checks from the client's side which connections a server with or without TLS lets come about.
// Two tests connect to a TestServer with varied SocketOptions and judge by the outcome, a login
// answering 0 or a ConnectionLost. The third starts the server binary itself and reads what it
// prints about its address and TLS. Certificates and keys are read from the source tree through
// AQ_SOURCE_DIR; with the variable unset the paths would begin at /tests and name no file of the
// tree.
QString tlsFile(const char* name) {
    return qEnvironmentVariable("AQ_SOURCE_DIR") + QStringLiteral("/tests/support/tls/") + QString::fromLatin1(name);
}

} // namespace

TEST(SecurityNetwork, TlsClientsTrustOnlyTheConfiguredAuthority) {
    TestDb db;
    test::TestServer server(db, {}, test::TlsFiles{tlsFile("server.pem"), tlsFile("server.key")});
    // The server and its certificate stay the same for all four rows, only the client's options
    // change. An empty caFile with tls on leaves the client with the system's authorities.
    const struct {
        const char* name;
        bool tls;
        QString caFile;
        bool accepted;
    } cases[] = {
        {"the server's CA", true, tlsFile("ca.pem"), true},
        {"another CA", true, tlsFile("other-ca.pem"), false},
        {"the system's CAs", true, QString(), false},
        {"no TLS at all", false, QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SocketOptions options;
        options.tls = c.tls;
        options.caFile = c.caFile;
        options.connectTimeoutMs = 5000;
        options.callTimeoutMs = 5000;
        // Becomes true only through a login that answers 0. A connect that throws leaves it false,
        // so the empty handlers below need not tell one kind of failure from another.
        bool accepted = false;
        try {
            auto conn = server.connect(options);
            accepted = TestDb::loginAdmin(*conn) == u"0";
            conn->callMethod(QStringLiteral("AddSysLogs"), {0, QString::fromLatin1(TestDb::kAdminCode),
                                                           QStringLiteral("1020"), QStringLiteral("ip"),
                                                           QStringLiteral("pc"), QStringLiteral("out")});
        } catch (const ConnectionLost&) {
        } catch (const ServerError&) {
        }
        EXPECT_EQ(accepted, c.accepted);
    }
}

TEST(SecurityNetwork, ATlsClientRefusesAPlainServer) {
    TestDb db;
    test::TestServer server(db);
    SocketOptions options;
    options.tls = true;
    options.caFile = tlsFile("ca.pem");
    options.connectTimeoutMs = 3000;
    EXPECT_THROW(server.connect(options), ConnectionLost);
}

TEST(SecurityNetwork, TheServerListensOnLoopbackUnlessAnAddressIsGiven) {
    TestDb db;
    test::ServerProcess server(QStringLiteral(AQ_SERVER_BIN));
    server.start({QStringLiteral("--db"), db.location(), QStringLiteral("--port"), QStringLiteral("0")});
    EXPECT_TRUE(server.banner().contains(QStringLiteral("on 127.0.0.1 port"))) << qPrintable(server.banner());
    // The same object is started a second time, so the first process has to end before.
    server.terminate(10000);
    server.start({QStringLiteral("--db"), db.location(), QStringLiteral("--port"), QStringLiteral("0"),
                  QStringLiteral("--tls-cert"), tlsFile("server.pem"), QStringLiteral("--tls-key"), tlsFile("server.key")});
    EXPECT_TRUE(server.banner().contains(QStringLiteral("with TLS")) || server.output().contains(QStringLiteral("with TLS")))
        << qPrintable(server.output());
}
