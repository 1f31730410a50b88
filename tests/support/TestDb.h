#pragma once
// Test support for everything that talks to the application server.
//
//   aq::test::TestDb db;                       // fresh database, schema, seeds
//   aq::LocalConnection local(db.location());      // port 0, in-process
//   aq::test::TestServer server(db);           // real server on 127.0.0.1
//   auto conn = server.connect();              // aq::SocketConnection
//   ASSERT_EQ(aq::test::TestDb::loginAdmin(*conn), "0");
//
// The backend comes from the environment: AQ_TEST_DB=postgres makes a new
// uniquely named database on the server AQ_TEST_PG (a libpq conninfo) and
// drops it afterwards; anything else makes a temporary SQLite file. Every
// database holds the full schema, the seeds (head company "00", groups "1"
// and "admin", operator "system", the function list, the current month
// period) and the administrator "admin" with the password kAdminPassword.

#include "platform/appserver/ServerSettings.h"
#include "platform/appserver/client/SocketConnection.h"
#include "platform/appserver/db/DbConfig.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariantMap>
#include <memory>
#include <optional>

class QThread;

namespace aq::server {
class AppServer;
}

namespace aq::test {

/// Creates the QCoreApplication that Qt's networking and SQL drivers expect,
/// when the test program has none.
void ensureCoreApplication();

class TestDb {
public:
    static constexpr const char* kAdminCode = "admin";
    static constexpr const char* kAdminPassword = "Test-Admin-Pw-1";

    /// Creates and initialises the database; throws std::runtime_error when
    /// it cannot (PostgreSQL requested without AQ_TEST_PG, say).
    TestDb();
    /// Closes the direct connection and removes the database.
    ~TestDb();
    TestDb(const TestDb&) = delete;
    TestDb& operator=(const TestDb&) = delete;

    const server::DbConfig& config() const { return m_config; }
    /// The database as "sqlite:FILE" or "postgres:CONNINFO" (for --db and LocalConnection).
    QString location() const { return m_config.location(); }
    bool isPostgres() const { return m_config.isPostgres(); }

    /// A direct connection for fixtures and checks; use it from the thread
    /// that created the TestDb.
    QSqlDatabase db() const;
    /// Runs a statement on the direct connection with `:name` parameters;
    /// throws std::runtime_error with the database's message on failure.
    QSqlQuery exec(const QString& sql, const QVariantMap& params = {}) const;
    /// The first column of the first row of a select, or null.
    QVariant scalar(const QString& sql, const QVariantMap& params = {}) const;

    /// Calls UserLoginCheck and returns its answer ("0" = logged in).
    static QString login(ProviderConnection& connection, const QString& code, const QString& password,
                         const QString& mac = QStringLiteral("02-00-00-00-00-01"),
                         const QString& computer = QStringLiteral("TESTPC"),
                         const QString& clientVersion = QStringLiteral("1.0.0"));
    static QString loginAdmin(ProviderConnection& connection);

private:
    server::DbConfig m_config;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_pgAdminConninfo;
    QString m_pgName;
    QString m_connection;
};

/// Adds a working company below the head company, its code standing for
/// its name and short name.
void addCompany(const TestDb& db, const QString& code);
/// Adds the company as above and opens for it the month that begins on
/// openMonthFirstDay (started, not yet closed), as the company's current
/// period that the money procedures post into.
void addCompany(const TestDb& db, const QString& code, QDate openMonthFirstDay);

/// Adds a group below the root of the given type (管理, 收费, ...), granted
/// the function codes that `codesSql` (a select of one column) answers.
void addGroupWith(const TestDb& db, const QString& code, const QString& type, const QString& codesSql);
/// Adds an operator of the company with the password, a member of each of
/// the groups.
void addGroupedOperator(const TestDb& db, const QString& code, const QString& company, const QString& password,
                        const QStringList& groups);

/// Waits (up to half a minute) until at least n sessions of the database
/// wait for a lock: a race's sessions have queued behind a row the test
/// holds locked and can be let go together. PostgreSQL only; call it on the
/// direct connection's open transaction, then commit it.
void waitForLockWaiters(const TestDb& db, int n);

/// Certificate and key files of a TLS server.
struct TlsFiles {
    QString certFile;
    QString keyFile;
};

/// An aquabill-server running on its own thread on a free loopback port
/// (with TLS when tls is given).
class TestServer {
public:
    explicit TestServer(const TestDb& db, server::ServerSettings settings = {}, std::optional<TlsFiles> tls = {});
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    quint16 port() const { return m_port; }
    /// A new socket connection to this server (connected, not logged in).
    std::unique_ptr<SocketConnection> connect(SocketOptions options = {}) const;

private:
    std::unique_ptr<QThread> m_thread;
    server::AppServer* m_server = nullptr;
    quint16 m_port = 0;
};

} // namespace aq::test
