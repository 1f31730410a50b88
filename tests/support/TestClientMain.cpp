// aq_test_client: a client process that logs in and then polls CheckOnlines
// every second, as the program does, until it is killed. It prints the login
// answer on a line of its own.
//   aq_test_client --socket PORT | --local DB  CODE PASSWORD [SESSION_TIMEOUT_SECS HEARTBEAT_MS]

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/client/SocketConnection.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 5) {
        std::fprintf(stderr, "usage: aq_test_client --socket PORT | --local DB CODE PASSWORD [TIMEOUT HEARTBEAT_MS]\n");
        return 2;
    }
    aq::server::ServerSettings settings;
    if (a.size() >= 7) {
        settings.sessionTimeoutSecs = a[5].toInt();
        settings.heartbeatMs = a[6].toInt();
    }
    try {
        std::unique_ptr<aq::ProviderConnection> conn;
        if (a[1] == u"--socket") {
            auto s = std::make_unique<aq::SocketConnection>();
            s->connectTo(QStringLiteral("127.0.0.1"), quint16(a[2].toUInt()));
            conn = std::move(s);
        } else {
            conn = std::make_unique<aq::LocalConnection>(a[2], settings);
        }
        const QString answer = conn->callMethod(QStringLiteral("UserLoginCheck"),
                                                {a[3], a[4], QStringLiteral("127.0.0.1"), QStringLiteral("02-00-00-00-00-77"),
                                                 QStringLiteral("CRASHPC"), QStringLiteral("1.0.0")})
                                   .toString();
        std::printf("%s\n", qPrintable(answer));
        std::fflush(stdout);
        for (;;) {
            QThread::msleep(1000);
            conn->callMethod(QStringLiteral("CheckOnlines"), {a[3]});
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "aq_test_client: %s\n", e.what());
        return 1;
    }
}
