// The application server's program: options, start-up, signals, stop.
//   aquabill-server --db sqlite:FILE | postgres:CONNINFO [--port N] [--listen ADDR]
//                   [--tls-cert FILE --tls-key FILE]
//   aquabill-server --db ... --init [--admin-password-file F]   (or AQ_ADMIN_PASSWORD)
//   aquabill-server --db ... --unlock OPERATOR

#include "platform/appserver/core/LockRecovery.h"
#include "platform/appserver/db/Database.h"
#include "platform/appserver/protocol/Codec.h"
#include "platform/appserver/schema/DemoData.h"
#include "platform/appserver/schema/Migrator.h"
#include "platform/appserver/server/AppServer.h"
#include "platform/appserver/server/ServerMain.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using namespace aq::server;

namespace {
namespace server_main_cpp {

// Turns a command line into one of three runs: lift a login lock, prepare the database, or serve
// until a signal arrives. Options are checked before the database is opened, so a bad value ends
// the run without touching any data. A serving run first brings the schema up to date on its own
// short-lived connection, then sets up TLS and listens. Stopping starts in a signal handler, which
// only writes a byte to this socket pair; the event loop reads it at the other end and does the
// real work there. Both descriptors stay -1 until the pair is created.
int g_signalFds[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write() are allowed; printing
// or stopping the server from here could deadlock or corrupt state. The handler receives no
// context pointer, which is why the descriptors are global.
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalFds[0], &c, 1);
}

// Returns the code it was given so that a caller can report and leave in one statement. The
// default 1 stands for a failure while running; callers pass 2 when the options themselves are
// wrong.
int fail(const QString& message, int code = 1) {
    std::fprintf(stderr, "aquabill-server: %s\n", qPrintable(message));
    return code;
}

} // namespace server_main_cpp
} // namespace

int aq::server::serverMain(int argc, char** argv) {
    using namespace server_main_cpp;
    aq::protocol::cacheLocalTimeZone();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("aquabill-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Aquabill application server"));
    parser.addHelpOption();
    const QCommandLineOption dbOpt(QStringLiteral("db"),
                                   QStringLiteral("Database: sqlite:FILE or postgres:CONNINFO."), QStringLiteral("location"));
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("TCP port (default 211)."),
                                     QStringLiteral("n"), QStringLiteral("211"));
    const QCommandLineOption listenOpt(QStringLiteral("listen"),
                                       QStringLiteral("Address to listen on (default 127.0.0.1, this computer only; "
                                                      "0.0.0.0 for every IPv4 address)."),
                                       QStringLiteral("addr"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption certOpt(QStringLiteral("tls-cert"),
                                     QStringLiteral("Serve TLS with this PEM certificate chain (needs --tls-key)."),
                                     QStringLiteral("file"));
    const QCommandLineOption keyOpt(QStringLiteral("tls-key"),
                                    QStringLiteral("The PEM private key of --tls-cert (not encrypted)."),
                                    QStringLiteral("file"));
    const QCommandLineOption perAddressOpt(QStringLiteral("max-connections-per-address"),
                                           QStringLiteral("Concurrent connections from one address (default 32)."),
                                           QStringLiteral("n"));
    const QCommandLineOption initOpt(QStringLiteral("init"),
                                     QStringLiteral("Create or upgrade the schema, create the administrator, exit."));
    const QCommandLineOption demoOpt(QStringLiteral("demo-data"),
                                     QStringLiteral("With --init: fill a database without customers with the demo "
                                                    "company (scripts/run.sh's first start)."));
    const QCommandLineOption pwOpt(QStringLiteral("admin-password-file"),
                                   QStringLiteral("File whose first line is the administrator's initial password "
                                                  "(else the environment variable AQ_ADMIN_PASSWORD)."),
                                   QStringLiteral("file"));
    const QCommandLineOption maxConnOpt(QStringLiteral("max-connections"),
                                        QStringLiteral("Concurrent connections (default 200)."), QStringLiteral("n"));
    const QCommandLineOption maxFrameOpt(QStringLiteral("max-frame-mb"),
                                         QStringLiteral("Largest request in MiB (default 64)."), QStringLiteral("n"));
    const QCommandLineOption graceOpt(QStringLiteral("stop-grace-secs"),
                                      QStringLiteral("At SIGTERM, running requests get this long before they are "
                                                     "cancelled (default 10)."),
                                      QStringLiteral("n"));
    const QCommandLineOption unlockOpt(QStringLiteral("unlock"),
                                       QStringLiteral("Lift the login lock of this operator and of the workstations "
                                                      "where its password failed, log it, exit."),
                                       QStringLiteral("operator"));
    parser.addOptions({dbOpt, portOpt, listenOpt, certOpt, keyOpt, initOpt, demoOpt, pwOpt, maxConnOpt, perAddressOpt,
                       maxFrameOpt, graceOpt, unlockOpt});
    // parse() only records errors, whereas process() would print and exit by itself. That keeps
    // the message format and exit code 2 in fail(), but it also means --help has to be handled by
    // hand below.
    if (!parser.parse(app.arguments()))
        return fail(parser.errorText() + QStringLiteral(" (see --help)"), 2);
    // Comes before the check for --db so that --help works alone; showHelp() ends the process and
    // does not return.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument %1 (see --help)").arg(parser.positionalArguments().first()), 2);
    if (!parser.isSet(dbOpt))
        return fail(QStringLiteral("--db is required: sqlite:FILE or postgres:CONNINFO"), 2);

    // Takes precedence over --init and over serving. The options checked further down, such as
    // --port, are not looked at in this run.
    if (parser.isSet(unlockOpt))
        return runUnlockCommand(parser.value(dbOpt), parser.value(unlockOpt), {}, QStringLiteral("aquabill-server"));

    QString error;
    const auto config = DbConfig::parse(parser.value(dbOpt), &error);
    if (!config)
        return fail(error, 2);
    ServerSettings settings;
    bool ok = true;
    const int port = parser.value(portOpt).toInt(&ok);
    // The range check is what makes the later cast to quint16 lossless: 65536 would otherwise wrap
    // to 0. Port 0 is let through and asks the system for a free port.
    if (!ok || port < 0 || port > 65535)
        return fail(QStringLiteral("--port must be a number from 0 to 65535"), 2);
    // QHostAddress parses literal addresses only and does no name lookup, so a host name gives a
    // null address and is refused.
    const QHostAddress address(parser.value(listenOpt));
    if (address.isNull())
        return fail(QStringLiteral("--listen: \"%1\" is not an IP address").arg(parser.value(listenOpt)), 2);
    if (parser.isSet(maxConnOpt)) {
        settings.maxConnections = parser.value(maxConnOpt).toInt(&ok);
        if (!ok || settings.maxConnections < 1)
            return fail(QStringLiteral("--max-connections must be a positive number"), 2);
    }
    if (parser.isSet(perAddressOpt)) {
        settings.maxConnectionsPerAddress = parser.value(perAddressOpt).toInt(&ok);
        if (!ok || settings.maxConnectionsPerAddress < 1)
            return fail(QStringLiteral("--max-connections-per-address must be a positive number"), 2);
    }
    if (parser.isSet(graceOpt)) {
        const int secs = parser.value(graceOpt).toInt(&ok);
        // Unlike the connection limits, 0 is a valid value here.
        if (!ok || secs < 0)
            return fail(QStringLiteral("--stop-grace-secs must be a number of 0 or more"), 2);
        settings.stopGraceMs = secs * 1000;
    }
    // The two flags differ exactly when one option is given without the other; both or neither
    // pass.
    if (parser.isSet(certOpt) != parser.isSet(keyOpt))
        return fail(QStringLiteral("--tls-cert and --tls-key go together"), 2);
    if (parser.isSet(maxFrameOpt)) {
        const int mb = parser.value(maxFrameOpt).toInt(&ok);
        if (!ok || mb < 1)
            return fail(QStringLiteral("--max-frame-mb must be a positive number"), 2);
        // Widened before multiplying, because 2048 MiB is 2147483648 bytes, one more than a 32-bit
        // int can hold.
        settings.maxFrameBytes = qint64(mb) * 1024 * 1024;
    }

    const Dialect& dialect = Dialect::forBackend(config->backend);
    try {
        const QString name = uniqueConnectionName(QStringLiteral("aq-main"));
        {
            // The handle lives in an inner block so that it is destroyed before
            // closeDatabase(name) runs; Qt expects no QSqlDatabase copy to be in use when its
            // connection is removed.
            QSqlDatabase db = openDatabase(*config, settings, name);
            if (parser.isSet(initOpt)) {
                QString password = qEnvironmentVariable("AQ_ADMIN_PASSWORD");
                // The file wins over the environment variable when both are given, even if its
                // first line is empty.
                if (parser.isSet(pwOpt)) {
                    QFile f(parser.value(pwOpt));
                    if (!f.open(QIODevice::ReadOnly))
                        return fail(QStringLiteral("cannot read %1: %2").arg(f.fileName(), f.errorString()));
                    // readLine() keeps the line ending, so both characters are removed: "abc\r\n"
                    // becomes "abc". Spaces stay part of the password.
                    password = QString::fromUtf8(f.readLine()).remove(u'\n').remove(u'\r');
                }
                // The order matters: the tables must exist before the administrator is written,
                // and the demo company comes last.
                migrate(db, dialect);
                const bool created = ensureAdministrator(db, dialect, password);
                if (parser.isSet(demoOpt) && seedDemoData(db, dialect))
                    std::printf("aquabill-server: the demo company was written\n");
                std::printf("aquabill-server: database %s is at schema version %d; administrator %s\n",
                            qPrintable(config->displaySpec()), currentSchemaVersion(),
                            created ? "\"admin\" created" : "\"admin\" already existed");
                // This path returns from inside the block, so the handle is released by assignment
                // before the connection is closed.
                db = QSqlDatabase();
                closeDatabase(name);
                return 0;
            }
            // An ordinary start upgrades an existing schema but refuses to create one, so a
            // mistyped database location is reported instead of being filled with new tables.
            if (schemaVersion(db, dialect) == 0)
                return fail(QStringLiteral("database %1 is not initialised; run once with --init").arg(config->displaySpec()));
            migrate(db, dialect);
        }
        closeDatabase(name);
    } catch (const Error& e) {
        return fail(e.message());
    }

    AppServer server(*config, settings);
    // TLS is configured before listening, so no client can connect while the server is still
    // without its certificate.
    if (parser.isSet(certOpt) && !server.setTls(parser.value(certOpt), parser.value(keyOpt), &error))
        return fail(error, 2);
    if (!server.listen(address, quint16(port), &error))
        return fail(error);
    // Prints the port the server reports, not the option, so a start with --port 0 shows the port
    // really in use.
    std::printf("aquabill-server: serving %s on %s port %u%s\n", qPrintable(config->displaySpec()),
                qPrintable(address.toString()), unsigned(server.port()), server.usesTls() ? " with TLS" : "");
    // Redirected stdout is block-buffered; without the flush, a program waiting for this line
    // might not see it while the server runs.
    std::fflush(stdout);

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds) != 0)
        return fail(QStringLiteral("cannot set up signal handling"));
    QSocketNotifier notifier(g_signalFds[1], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        // The byte has to be consumed, since the notifier would keep firing while data is waiting.
        char c;
        [[maybe_unused]] const auto n = ::read(g_signalFds[1], &c, 1);
        std::printf("aquabill-server: stopping\n");
        std::fflush(stdout);
        server.stop();
        QCoreApplication::quit();
    });
    // Handlers are installed last, once the pair and its notifier exist; until then both signals
    // keep their previous action.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // Lets interrupted system calls resume where the platform supports it, instead of failing with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // Returns 0 after the quit() above.
    return app.exec();
}
