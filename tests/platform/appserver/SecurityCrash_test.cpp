// Crashes never lock an operator out: a killed client's session ends within
// the heartbeat, a killed server's sessions end when it starts again, and a
// stopping server cancels a query that would run for ever.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestDb.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

using namespace aq;
using aq::test::TestDb;

namespace {

// Tests what becomes of an operator's session when a client or a server dies, and of a query that
// never ends when the server stops. Each test runs the doomed party as a process of its own, so
// that it can be killed or stopped without taking the test down, and looks at the outcome from
// outside, through a second connection or by reading the database directly. The waits poll with a
// bound, so a hang turns into a failed expectation. The order of steps matters: state is recorded
// before the kill, since it can't be asked for afterwards.
constexpr int kBoundMs = 30000; // a bound for a hung process, not a timing check

// Every call of the statement API in this file goes through here: a select
// that runs until it is cancelled.
void openEndlessQuery(ProviderConnection& c, bool postgres) {
    Q_UNUSED(postgres);
    c.open(QStringLiteral("Test.endless"), {});
}

// Gives back the last answer and not just success or failure, so that a failed expectation shows
// the code the login was refused with. The bound is checked before each try, so a slow last login
// can overrun it.
QString loginUntilAccepted(const std::function<QString()>& login, int boundMs) {
    QElapsedTimer t;
    t.start();
    QString answer;
    while (t.elapsed() < boundMs) {
        answer = login();
        if (answer == u"0")
            break;
        QThread::msleep(100);
    }
    return answer;
}

// The process name in /proc/<pid>/stat stands in parentheses and may contain spaces, so the line
// is cut at the closing one first. What follows starts with the state, the third field of the
// file, which makes index 11 the 14th field (utime) and index 12 the 15th (stime).
qint64 cpuTicks(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    // When every read fails, the difference between two calls is 0, so a caller waiting for it to
    // grow runs into its own bound.
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().split(')').value(1).trimmed().split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong(); // utime + stime
}

} // namespace

TEST(SecurityCrash, AKilledClientsOperatorLogsInAgainWithinTheHeartbeat) {
    TestDb db;
    server::ServerSettings settings;
    // About six heartbeats of 300 ms fit into the 2 s time-out, so one late beat doesn't end a
    // live session. The client process gets the same two values on its command line.
    settings.sessionTimeoutSecs = 2;
    settings.heartbeatMs = 300;
    test::TestServer server(db, settings);
    for (const bool socket : {true, false}) {
        SCOPED_TRACE(socket ? "socket client" : "in-process client");
        QProcess client;
        // With both channels merged, an error message from the client turns up in the line
        // compared with "0" and so in the failure text.
        client.setProcessChannelMode(QProcess::MergedChannels);
        const QStringList where = socket ? QStringList{QStringLiteral("--socket"), QString::number(server.port())}
                                         : QStringList{QStringLiteral("--local"), db.location()};
        client.start(QStringLiteral(AQ_TEST_CLIENT_BIN),
                     where + QStringList{QString::fromLatin1(TestDb::kAdminCode), QString::fromLatin1(TestDb::kAdminPassword),
                                         QString::number(settings.sessionTimeoutSecs),
                                         QString::number(settings.heartbeatMs)});
        ASSERT_TRUE(client.waitForReadyRead(kBoundMs));
        ASSERT_EQ(client.readLine().trimmed(), QByteArray("0"));

        // Alive, it stays online beyond the time-out: its heartbeat goes on.
        const QDateTime loggedIn = QDateTime::currentDateTime();
        // The login's own time stamp can't satisfy this wait: with a time-out of 2 s, LastSeen
        // must be more than 3 s after the login was seen, which takes a later heartbeat.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < kBoundMs &&
               db.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Online WHERE LastSeen > :t"),
                         {{QStringLiteral("t"), loggedIn.addSecs(settings.sessionTimeoutSecs + 1)}})
                       .toInt() == 0)
            QThread::msleep(100);
        // The probe logs in as the same operator on the same database. Answer 6 means that the
        // first session still counts as online, which is what the kill has to change.
        LocalConnection probe(db.location(), settings);
        EXPECT_EQ(TestDb::loginAdmin(probe), QStringLiteral("6"));

        ::kill(pid_t(client.processId()), SIGKILL);
        client.waitForFinished(kBoundMs);
        // The session isn't gone at the moment of the kill, so the login is repeated for up to (2
        // + 5) * 1000 = 7000 ms.
        const QString answer = loginUntilAccepted([&] { return TestDb::loginAdmin(probe); },
                                                  (settings.sessionTimeoutSecs + 5) * 1000);
        EXPECT_EQ(answer, QStringLiteral("0"));
        // The probe now holds the operator's session. Both passes share one database, and the next
        // client must have its first login answered with 0, so the probe writes its "out" entry
        // before the loop goes on.
        probe.callMethod(QStringLiteral("AddSysLogs"), {0, QString::fromLatin1(TestDb::kAdminCode), QStringLiteral("1020"),
                                                        QStringLiteral("ip"), QStringLiteral("pc"), QStringLiteral("out")});
    }
}

TEST(SecurityCrash, AKilledServersSessionsEndWhenItStartsAgain) {
    TestDb db;
    test::ServerProcess server(QStringLiteral(AQ_SERVER_BIN));
    server.start({QStringLiteral("--db"), db.location(), QStringLiteral("--port"), QStringLiteral("0")});
    // Port 0 lets the system choose a free port. It is read here because the second start has to
    // use the same one.
    const quint16 port = server.port();
    {
        SocketConnection c;
        c.connectTo(QStringLiteral("127.0.0.1"), port);
        ASSERT_EQ(TestDb::loginAdmin(c), QStringLiteral("0"));
        // The server dies while c is still connected, so nothing c does when it is destroyed can
        // end the session in an orderly way.
        server.kill9();
    }
    const QString before = db.scalar(QStringLiteral("SELECT ServerName FROM SY_Online")).toString();
    ASSERT_FALSE(before.isEmpty()); // the crash left its session behind

    server.start({QStringLiteral("--db"), db.location(), QStringLiteral("--port"), QString::number(port)});
    // No waiting here: the sessions under the dead server's name must be gone by the time start()
    // returns.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Online WHERE ServerName = :s"),
                        {{QStringLiteral("s"), before}})
                  .toInt(),
              0);
    SocketConnection again;
    again.connectTo(QStringLiteral("127.0.0.1"), port);
    EXPECT_EQ(TestDb::loginAdmin(again), QStringLiteral("0"));
}

TEST(SecurityCrash, StoppingCancelsAQueryThatWouldRunForEver) {
    TestDb db;
    test::ServerProcess server(QStringLiteral(AQ_SERVER_BIN));
    server.start({QStringLiteral("--db"), db.location(), QStringLiteral("--port"), QStringLiteral("0"),
                  QStringLiteral("--stop-grace-secs"), QStringLiteral("1")});
    // Taken before the client starts, so the CPU time of the server's own start-up doesn't pass
    // for the running query.
    const qint64 idleTicks = cpuTicks(server.pid());
    std::atomic<bool> failed{false};
    // The query blocks its caller until it is cancelled, so it needs a thread of its own. The
    // exception has to be caught in there, because one that leaves a std::thread ends the whole
    // test program.
    std::thread client([&] {
        try {
            SocketConnection c;
            c.connectTo(QStringLiteral("127.0.0.1"), server.port());
            if (TestDb::loginAdmin(c) == u"0")
                openEndlessQuery(c, db.isPostgres());
        } catch (const std::exception& e) {
            failed = true;
            qWarning("endless query ended: %s", e.what());
        }
    });
    // Wait until the query runs: it burns CPU on SQLite, it shows in
    // pg_stat_activity on PostgreSQL.
    QElapsedTimer t;
    t.start();
    for (;;) {
        // The pg_stat_activity query contains the pattern it searches for, so it leaves out its
        // own backend. On SQLite more than 50 clock ticks are needed, half a second of CPU time at
        // the usual 100 ticks a second.
        const bool running =
            db.isPostgres()
                ? db.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE query LIKE '%pg_sleep(3600)%' "
                                           "AND state = 'active' AND datname = current_database() AND pid <> pg_backend_pid()"))
                          .toInt() > 0
                : cpuTicks(server.pid()) - idleTicks > 50;
        if (running || t.elapsed() > kBoundMs)
            break;
        QThread::msleep(50);
    }
    // Must come before the join: the client thread returns only once its query has ended.
    EXPECT_TRUE(server.terminate(kBoundMs));
    client.join();
    // Stays false if the login was refused or the query came back normally, so this also proves
    // that the query was really under way.
    EXPECT_TRUE(failed);
    EXPECT_TRUE(server.output().contains(QStringLiteral("cancelling"))) << qPrintable(server.output());
}
