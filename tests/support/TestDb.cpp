#include "tests/support/TestDb.h"
#include "tests/support/TestStatements.h"

#include "platform/appserver/ServerError.h"
#include "platform/appserver/db/Database.h"
#include "platform/appserver/protocol/Codec.h"
#include "platform/appserver/schema/Migrator.h"
#include "platform/appserver/server/AppServer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <stdexcept>

namespace aq::test {

using namespace aq::server;

void ensureCoreApplication() {
    protocol::cacheLocalTimeZone();
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "aquabill-test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv); // lives until the process ends
}

namespace {

[[noreturn]] void fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

QString withDbName(QString conninfo, const QString& name) {
    conninfo.remove(QRegularExpression(QStringLiteral(R"(\bdbname\s*=\s*\S+)")));
    return conninfo.simplified() + QStringLiteral(" dbname=") + name;
}

} // namespace

TestDb::TestDb() : m_connection(uniqueConnectionName(QStringLiteral("aq-testdb"))) {
    ensureCoreApplication();
    // Servers of this process answer the tests' own statements too.
    declareTestStatements();
    ServerSettings settings;
    if (qEnvironmentVariable("AQ_TEST_DB") == u"postgres") {
        m_pgAdminConninfo = qEnvironmentVariable("AQ_TEST_PG");
        if (m_pgAdminConninfo.isEmpty())
            fail(QStringLiteral("AQ_TEST_DB=postgres needs AQ_TEST_PG (a libpq conninfo)"));
        m_pgName = QStringLiteral("aqt_%1_%2")
                       .arg(QCoreApplication::applicationPid())
                       .arg(QRandomGenerator::global()->generate64(), 0, 36);
        const QString admin = uniqueConnectionName(QStringLiteral("aq-testdb-admin"));
        try {
            QSqlDatabase a = openDatabase(DbConfig{DbConfig::Backend::Postgres, m_pgAdminConninfo}, settings, admin);
            // template0 never has sessions, so parallel tests cannot block the copy.
            runSql(a, QStringLiteral("CREATE DATABASE %1 TEMPLATE template0").arg(m_pgName));
        } catch (const Error& e) {
            closeDatabase(admin);
            fail(QStringLiteral("cannot create the test database: ") + e.message());
        }
        closeDatabase(admin);
        m_config = DbConfig{DbConfig::Backend::Postgres, withDbName(m_pgAdminConninfo, m_pgName)};
    } else {
        const QString base = qEnvironmentVariable("AQ_TEST_TMP", QDir::tempPath());
        QDir().mkpath(base);
        m_dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/aqdb-XXXXXX"));
        if (!m_dir->isValid())
            fail(QStringLiteral("cannot create a temporary folder under ") + base);
        m_config = DbConfig{DbConfig::Backend::Sqlite, m_dir->filePath(QStringLiteral("test.db"))};
    }
    try {
        QSqlDatabase d = openDatabase(m_config, settings, m_connection);
        const Dialect& dialect = Dialect::forBackend(m_config.backend);
        migrate(d, dialect);
        ensureAdministrator(d, dialect, QString::fromLatin1(kAdminPassword), HashStrength::Minimal);
    } catch (const Error& e) {
        fail(QStringLiteral("cannot initialise the test database: ") + e.message());
    }
}

TestDb::~TestDb() {
    closeDatabase(m_connection);
    if (!m_pgName.isEmpty()) {
        const QString admin = uniqueConnectionName(QStringLiteral("aq-testdb-admin"));
        try {
            QSqlDatabase a = openDatabase(DbConfig{DbConfig::Backend::Postgres, m_pgAdminConninfo}, {}, admin);
            runSql(a, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgName));
        } catch (const Error& e) {
            qWarning().noquote() << "cannot drop test database" << m_pgName << e.message();
        }
        closeDatabase(admin);
    }
}

QSqlDatabase TestDb::db() const { return QSqlDatabase::database(m_connection); }

QSqlQuery TestDb::exec(const QString& sql, const QVariantMap& params) const {
    try {
        return runStatement(db(), Dialect::forBackend(m_config.backend), sql, params);
    } catch (const Error& e) {
        fail(e.message());
    }
}

QVariant TestDb::scalar(const QString& sql, const QVariantMap& params) const {
    QSqlQuery q = exec(sql, params);
    return q.next() ? q.value(0) : QVariant();
}

QString TestDb::login(ProviderConnection& connection, const QString& code, const QString& password,
                      const QString& mac, const QString& computer, const QString& clientVersion) {
    return connection
        .callMethod(QStringLiteral("UserLoginCheck"),
                    {code, password, QStringLiteral("127.0.0.1"), mac, computer, clientVersion})
        .toString();
}

QString TestDb::loginAdmin(ProviderConnection& connection) {
    return login(connection, QString::fromLatin1(kAdminCode), QString::fromLatin1(kAdminPassword));
}

TestServer::TestServer(const TestDb& db, ServerSettings settings, std::optional<TlsFiles> tls)
    : m_thread(std::make_unique<QThread>()) {
    ensureCoreApplication();
    m_thread->start();
    m_server = new AppServer(db.config(), settings);
    QString error;
    if (tls && !m_server->setTls(tls->certFile, tls->keyFile, &error)) {
        delete m_server;
        m_thread->quit();
        m_thread->wait();
        fail(error);
    }
    m_server->moveToThread(m_thread.get());
    bool ok = false;
    QMetaObject::invokeMethod(
        m_server,
        [&] {
            ok = m_server->listen(QHostAddress::LocalHost, 0, &error);
            m_port = m_server->port();
        },
        Qt::BlockingQueuedConnection);
    if (!ok) {
        QMetaObject::invokeMethod(m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
        fail(error);
    }
}

TestServer::~TestServer() {
    QMetaObject::invokeMethod(
        m_server,
        [this] {
            m_server->stop();
            delete m_server;
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

std::unique_ptr<SocketConnection> TestServer::connect(SocketOptions options) const {
    auto c = std::make_unique<SocketConnection>(options);
    c->connectTo(QStringLiteral("127.0.0.1"), m_port);
    return c;
}

} // namespace aq::test
