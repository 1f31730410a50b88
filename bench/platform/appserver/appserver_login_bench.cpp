// Login round trips per second through the socket server: the test
// database's minimal-cost hash shows the server's own overhead, one operator
// with the production (interactive) hash shows what a real login costs.

#include "bench/support/BenchSetup.h"
#include "platform/appserver/core/Password.h"
#include "tests/support/TestDb.h"

#include <QElapsedTimer>
#include <cstdio>

using aq::test::TestDb;

namespace {

// Repeated logins on one connection: each replaces the connection's own session.
double loginsPerSecond(aq::ProviderConnection& c, const QString& code, const QString& password, int rounds) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rounds; ++i) {
        if (TestDb::login(c, code, password) != u"0")
            std::printf("login refused\n");
    }
    return rounds / (t.nsecsElapsed() / 1e9);
}

} // namespace

int main() {
    TestDb db;
    db.exec(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suComanyCode, suStates, "
                           "suChangePSWSelf, suCompanyLists) VALUES ('real', 'real', :p, '00', 0, 1, '')"),
            {{QStringLiteral("p"), aq::server::hashPassword(QStringLiteral("pw"))}});
    aq::test::TestServer server(db);
    auto c = server.connect();
    TestDb::loginAdmin(*c);
    QElapsedTimer t;
    t.start();
    const int pings = 2000;
    for (int i = 0; i < pings; ++i)
        c->callMethod(QStringLiteral("CheckOnlines"), {QStringLiteral("admin")});
    const double checks = pings / (t.nsecsElapsed() / 1e9);
    const double minimal = loginsPerSecond(*c, QStringLiteral("admin"), QString::fromLatin1(TestDb::kAdminPassword), 300);
    const double interactive = loginsPerSecond(*server.connect(), QStringLiteral("real"), QStringLiteral("pw"), 10);
    std::printf("backend %s\n", aq::bench::backendName(db));
    std::printf("CheckOnlines round trips/s:           %8.0f\n", checks);
    std::printf("logins/s, minimal hash (overhead):    %8.1f  ratio to CheckOnlines %.3f\n", minimal, minimal / checks);
    std::printf("logins/s, interactive hash (real):    %8.1f  ratio to minimal %.3f\n", interactive, interactive / minimal);
    return 0;
}
