/*
 * Gives each test its own migrated database and, on request, a server thread serving it. The
 * TestDb constructor picks the backend from AQ_TEST_DB, obtains a template that is migrated on
 * first use, copies it and opens one named connection that db(), exec() and scalar() share.
 * Templates sit in mutex-guarded singletons that are never freed, and exit handlers remove them in
 * the process that made them. Errors of the database layer leave most of these functions as
 * std::runtime_error through fail(). The fixture helpers insert their rows through TestDb::exec,
 * while TestServer takes only the database's config.
 */
#include "tests/support/TestDb.h"
#include "tests/support/TestStatements.h"

#include "platform/appserver/ServerError.h"
#include "platform/appserver/core/Password.h"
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
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <filesystem>
#include <libpq-fe.h>
#include <mutex>
#include <stdexcept>
#include <unistd.h>

namespace aq::test {

using namespace aq::server;

void ensureCoreApplication() {
    protocol::cacheLocalTimeZone();
    if (QCoreApplication::instance())
        return;
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does;
    // locals would dangle after the return.
    static int argc = 1;
    static char name[] = "aquabill-test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv); // lives until the process ends
}

namespace {

// Being noreturn lets exec() end in a catch block without returning a value.
[[noreturn]] void fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

// Points a conninfo at another database by cutting out a dbname entry and appending the new one:
// "host=h dbname=postgres user=u" with name "x" becomes "host=h user=u dbname=x". The pattern
// takes the old value to end at the first whitespace.
QString withDbName(QString conninfo, const QString& name) {
    conninfo.remove(QRegularExpression(QStringLiteral(R"(\bdbname\s*=\s*\S+)")));
    return conninfo.simplified() + QStringLiteral(" dbname=") + name;
}

// Every test database of a process on PostgreSQL is a copy of one database
// migrated once: copying takes a fraction of running every migration again
// for each test. Only this process connects to it, and it is dropped when the
// process ends.
struct PgTemplate {
    // Held for the whole of pgTemplateFor, so a second thread waits for the migration and then
    // finds the name set.
    std::mutex mutex;
    // Stays empty until the template is migrated and closed; a non-empty name therefore means
    // ready to copy.
    QString name;
    // This and dropSql are std::string so that the exit handler can use them without Qt.
    std::string dropConninfo;
    std::string dropSql;
    // Process that registered the exit handler, or 0 before that. A forked child inherits the
    // value but has another pid, which is how the handler tells them apart.
    pid_t owner = 0;
};

PgTemplate& pgTemplate() {
    static PgTemplate* t = new PgTemplate; // outlives the exit handler below
    return *t;
}

void dropPgTemplate() {
    PgTemplate& t = pgTemplate();
    if (t.owner != getpid() || t.dropSql.empty())
        return; // a forked child leaves the parent's template alone
    // libpq, not Qt: Qt may be half gone while the process exits.
    PGconn* c = PQconnectdb(t.dropConninfo.c_str());
    // A server that can no longer be reached is passed over silently, since nobody is left to
    // handle an error at exit.
    if (PQstatus(c) == CONNECTION_OK)
        PQclear(PQexec(c, t.dropSql.c_str()));
    // libpq wants PQfinish even after a failed connection, because the object is allocated either
    // way.
    PQfinish(c);
}

// The migrated template of this process, made on first use.
QString pgTemplateFor(const QString& adminConninfo, const ServerSettings& settings) {
    PgTemplate& t = pgTemplate();
    std::lock_guard lock(t.mutex);
    if (!t.name.isEmpty())
        return t.name;
    // The pid and a random number keep parallel test processes on one server apart. Base 36 yields
    // only digits and lower-case letters, so the name can stand unquoted in SQL. With a 7-digit
    // pid it has at most 4 + 7 + 1 + 13 + 4 = 29 characters, within PostgreSQL's limit of 63
    // bytes.
    const QString name = QStringLiteral("aqt_%1_%2_tpl")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->generate64(), 0, 36);
    const QString admin = uniqueConnectionName(QStringLiteral("aq-testdb-admin"));
    // The QSqlDatabase handle lives only inside the try block, so it is gone before closeDatabase
    // runs on either path. Qt complains when a connection is removed while handles to it exist.
    try {
        QSqlDatabase a = openDatabase(DbConfig{DbConfig::Backend::Postgres, adminConninfo}, settings, admin);
        // template0 never has sessions, so parallel tests cannot block the copy.
        runSql(a, QStringLiteral("CREATE DATABASE %1 TEMPLATE template0").arg(name));
    } catch (const Error& e) {
        closeDatabase(admin);
        fail(QStringLiteral("cannot create the test database: ") + e.message());
    }
    closeDatabase(admin);
    // The drop details are stored as soon as the database exists and before it is migrated, so the
    // exit handler also drops a template whose migration failed.
    t.dropConninfo = adminConninfo.toStdString();
    t.dropSql = QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name).toStdString();
    // The owner is never reset, so the handler is registered at most once.
    if (t.owner == 0) {
        t.owner = getpid();
        std::atexit(dropPgTemplate);
    }
    const QString migrating = uniqueConnectionName(QStringLiteral("aq-testdb-template"));
    try {
        QSqlDatabase d = openDatabase(DbConfig{DbConfig::Backend::Postgres, withDbName(adminConninfo, name)}, settings,
                                      migrating);
        const Dialect& dialect = Dialect::forBackend(DbConfig::Backend::Postgres);
        migrate(d, dialect);
        ensureAdministrator(d, dialect, QString::fromLatin1(TestDb::kAdminPassword), HashStrength::Minimal);
    } catch (const Error& e) {
        closeDatabase(migrating);
        fail(QStringLiteral("cannot initialise the test database: ") + e.message());
    }
    closeDatabase(migrating); // a copy needs the template without sessions
    // Set last: when a step above throws, the name stays empty and no later test copies an
    // unfinished template.
    t.name = name;
    return name;
}

// SQLite test databases are copies of one file migrated once per process, in
// a folder of its own under the process's temporary folder; the process that
// made it removes it when it ends.
struct SqliteTemplate {
    std::mutex mutex;
    // Empty until the template is complete, like PgTemplate::name; dir is set earlier, so that the
    // folder is removed even if the migration fails.
    QString file;
    std::string dir;
    pid_t owner = 0;
};

SqliteTemplate& sqliteTemplate() {
    static SqliteTemplate* t = new SqliteTemplate; // outlives the exit handler below
    return *t;
}

void removeSqliteTemplate() {
    SqliteTemplate& t = sqliteTemplate();
    if (t.owner != getpid() || t.dir.empty())
        return; // a forked child leaves the parent's template alone
    // Takes the place of a filesystem exception, which would terminate the process if it left an
    // exit handler.
    std::error_code ignored;
    std::filesystem::remove_all(t.dir, ignored);
}

// The migrated template file of this process, made on first use. It is left
// as one complete file: checkpointed, closed, with no write-ahead log beside it.
QString sqliteTemplateFor(const QString& base, const ServerSettings& settings) {
    SqliteTemplate& t = sqliteTemplate();
    std::lock_guard lock(t.mutex);
    if (!t.file.isEmpty())
        return t.file;
    QTemporaryDir dir(base + QStringLiteral("/aqdb-template-XXXXXX"));
    if (!dir.isValid())
        fail(QStringLiteral("cannot create a temporary folder under ") + base);
    // The QTemporaryDir object dies when this function returns, but later tests still copy from
    // the folder, so removal is left to removeSqliteTemplate.
    dir.setAutoRemove(false);
    t.dir = QFile::encodeName(dir.path()).toStdString();
    if (t.owner == 0) {
        t.owner = getpid();
        std::atexit(removeSqliteTemplate);
    }
    const QString file = dir.filePath(QStringLiteral("template.db"));
    const QString migrating = uniqueConnectionName(QStringLiteral("aq-testdb-template"));
    try {
        QSqlDatabase d = openDatabase(DbConfig{DbConfig::Backend::Sqlite, file}, settings, migrating);
        const Dialect& dialect = Dialect::forBackend(DbConfig::Backend::Sqlite);
        migrate(d, dialect);
        ensureAdministrator(d, dialect, QString::fromLatin1(TestDb::kAdminPassword), HashStrength::Minimal);
        // Moves the log's content into the main file and cuts the log to zero length. The
        // constructor copies only template.db, so rows still in the log would be missing from each
        // copy.
        runSql(d, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    } catch (const Error& e) {
        closeDatabase(migrating);
        fail(QStringLiteral("cannot initialise the test database: ") + e.message());
    }
    closeDatabase(migrating); // the last connection folds the log into the file and removes it
    // QFileInfo reports size 0 for a missing file, so an absent log and an empty one both pass.
    if (QFileInfo(file + QStringLiteral("-wal")).size() > 0)
        fail(QStringLiteral("the template database still has a write-ahead log: ") + file);
    t.file = file;
    return file;
}

} // namespace

TestDb::TestDb() : m_connection(uniqueConnectionName(QStringLiteral("aq-testdb"))) {
    ensureCoreApplication();
    // Servers of this process answer the tests' own statements too.
    declareTestStatements();
    ServerSettings settings;
    // Only the exact value "postgres" selects PostgreSQL; an unset variable or another value leads
    // to SQLite.
    if (qEnvironmentVariable("AQ_TEST_DB") == u"postgres") {
        m_pgAdminConninfo = qEnvironmentVariable("AQ_TEST_PG");
        if (m_pgAdminConninfo.isEmpty())
            fail(QStringLiteral("AQ_TEST_DB=postgres needs AQ_TEST_PG (a libpq conninfo)"));
        m_pgName = QStringLiteral("aqt_%1_%2")
                       .arg(QCoreApplication::applicationPid())
                       .arg(QRandomGenerator::global()->generate64(), 0, 36);
        // The template must be finished and closed before the copy starts, as PostgreSQL refuses
        // to copy a database that has other sessions.
        const QString tpl = pgTemplateFor(m_pgAdminConninfo, settings);
        const QString admin = uniqueConnectionName(QStringLiteral("aq-testdb-admin"));
        try {
            QSqlDatabase a = openDatabase(DbConfig{DbConfig::Backend::Postgres, m_pgAdminConninfo}, settings, admin);
            runSql(a, QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(m_pgName, tpl));
        } catch (const Error& e) {
            closeDatabase(admin);
            fail(QStringLiteral("cannot create the test database: ") + e.message());
        }
        closeDatabase(admin);
        m_config = DbConfig{DbConfig::Backend::Postgres, withDbName(m_pgAdminConninfo, m_pgName)};
    } else {
        const QString base = qEnvironmentVariable("AQ_TEST_TMP", QDir::tempPath());
        QDir().mkpath(base);
        // Owns the folder of this one database. The member is destroyed after the destructor body,
        // so the connection is closed before the file goes.
        m_dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/aqdb-XXXXXX"));
        if (!m_dir->isValid())
            fail(QStringLiteral("cannot create a temporary folder under ") + base);
        const QString file = m_dir->filePath(QStringLiteral("test.db"));
        const QString tpl = sqliteTemplateFor(base, settings);
        // QFile::copy never overwrites, which is no obstacle here because the folder is new.
        if (!QFile::copy(tpl, file))
            fail(QStringLiteral("cannot copy the template database to ") + file);
        m_config = DbConfig{DbConfig::Backend::Sqlite, file};
    }
    // The copy went through migrate and ensureAdministrator as a template already. Both run again
    // here on the test's own connection, so both have to cope with a current schema and an
    // existing administrator.
    try {
        QSqlDatabase d = openDatabase(m_config, settings, m_connection);
        const Dialect& dialect = Dialect::forBackend(m_config.backend);
        migrate(d, dialect);
        ensureAdministrator(d, dialect, QString::fromLatin1(kAdminPassword), HashStrength::Minimal);
    } catch (const Error& e) {
        fail(QStringLiteral("cannot initialise the test database: ") + e.message());
    }
}

// The direct connection is closed first. An empty m_pgName means SQLite, where deleting m_dir is
// the whole cleanup. A failed drop is only logged, since an exception leaving a destructor would
// end the test program.
TestDb::~TestDb() {
    closeDatabase(m_connection);
    if (!m_pgName.isEmpty()) {
        const QString admin = uniqueConnectionName(QStringLiteral("aq-testdb-admin"));
        try {
            QSqlDatabase a = openDatabase(DbConfig{DbConfig::Backend::Postgres, m_pgAdminConninfo}, {}, admin);
            // FORCE ends sessions that are still open on the database; without it a leftover
            // connection would make the drop fail.
            runSql(a, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgName));
        } catch (const Error& e) {
            qWarning().noquote() << "cannot drop test database" << m_pgName << e.message();
        }
        closeDatabase(admin);
    }
}

// Looks the connection up by name each time instead of keeping a handle, so none is held when the
// destructor closes the connection.
QSqlDatabase TestDb::db() const { return QSqlDatabase::database(m_connection); }

QSqlQuery TestDb::exec(const QString& sql, const QVariantMap& params) const {
    try {
        return runStatement(db(), Dialect::forBackend(m_config.backend), sql, params);
    } catch (const Error& e) {
        fail(e.message());
    }
}

// No row gives an invalid QVariant, and toInt() turns that into 0.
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

void addCompany(const TestDb& db, const QString& code) {
    db.exec(QStringLiteral("INSERT INTO SY_Company (coParentNo, coCompanyCode, coCompanyName, coShortName, coDel) "
                           "VALUES (1, :c, :c, :c, 0)"),
            {{QStringLiteral("c"), code}});
}

// The date must be the first of a month, as it is stored unchecked. For 2024-02-01 YearMonth is
// 2024 * 100 + 2 = 202402, and EndDate is one month on less a day, 2024-02-29, at the start of
// that day.
void addCompany(const TestDb& db, const QString& code, QDate openMonthFirstDay) {
    addCompany(db, code);
    const QDate& first = openMonthFirstDay;
    db.exec(QStringLiteral("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, BeginDate, EndDate, IsStart, IsCheck, "
                           "BackDesc) VALUES (:c, :y, :ym, :b, :e, 1, 0, '')"),
            {{QStringLiteral("c"), code},
             {QStringLiteral("y"), first.year()},
             {QStringLiteral("ym"), first.year() * 100 + first.month()},
             {QStringLiteral("b"), first.startOfDay()},
             {QStringLiteral("e"), first.addMonths(1).addDays(-1).startOfDay()}});
}

void addGroupWith(const TestDb& db, const QString& code, const QString& type, const QString& codesSql) {
    db.exec(QStringLiteral("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                           "VALUES (:g, :g, '1', :t, '')"),
            {{QStringLiteral("g"), code}, {QStringLiteral("t"), type}});
    // codesSql is pasted into the IN list as SQL text, not bound as a parameter. Because the rows
    // come from SY_Func, codes unknown there are dropped without an error, and a repeated code is
    // granted once.
    db.exec(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) SELECT :g, sfFunCode FROM SY_Func "
                           "WHERE sfFunCode IN (%1)")
                .arg(codesSql),
            {{QStringLiteral("g"), code}});
}

// Stores the password hashed and then adds one membership row per group; an empty list leaves the
// operator without groups. Names are filled with the codes.
void addGroupedOperator(const TestDb& db, const QString& code, const QString& company, const QString& password,
                        const QStringList& groups) {
    db.exec(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, suStates, "
                           "suChangePSWSelf, suCompanyLists) VALUES (:c, :c, :p, '', :co, 0, 1, '')"),
            {{QStringLiteral("c"), code},
             {QStringLiteral("p"), server::hashPassword(password, true)},
             {QStringLiteral("co"), company}});
    for (const QString& g : groups)
        db.exec(QStringLiteral("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                               "VALUES (:c, :g, :c, :g)"),
                {{QStringLiteral("c"), code}, {QStringLiteral("g"), g}});
}

// Polls up to 3000 times with 10 ms between, about 30 seconds plus query time. It returns the same
// way whether n was reached or the polls ran out, so the caller has to check the outcome of its
// race itself.
void waitForLockWaiters(const TestDb& db, int n) {
    for (int i = 0; i < 3000; ++i) {
        // Activity figures are kept per transaction unless cleared.
        db.scalar(QStringLiteral("SELECT pg_stat_clear_snapshot()"));
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                     "AND wait_event_type = 'Lock'"))
                .toInt() >= n)
            break;
        QThread::msleep(10);
    }
}

// The server is built and given its TLS files on the calling thread, then moved, and starts
// listening on its own thread. A throwing constructor skips the destructor, so each failure path
// deletes the server and stops the thread itself; destroying a running QThread aborts the program.
TestServer::TestServer(const TestDb& db, ServerSettings settings, std::optional<TlsFiles> tls)
    : m_thread(std::make_unique<QThread>()) {
    ensureCoreApplication();
    m_thread->start();
    m_server = new AppServer(db.config(), settings);
    QString error;
    if (tls && !m_server->setTls(tls->certFile, tls->keyFile, &error)) {
        // Not moved yet, so the server still belongs to this thread and can be deleted directly.
        delete m_server;
        m_thread->quit();
        m_thread->wait();
        fail(error);
    }
    m_server->moveToThread(m_thread.get());
    bool ok = false;
    // Blocking makes the captured references valid for the whole call, and ok, error and m_port
    // are set when it returns. Port 0 lets the system choose a free port, so the real one is read
    // after listen().
    QMetaObject::invokeMethod(
        m_server,
        [&] {
            ok = m_server->listen(QHostAddress::LocalHost, 0, &error);
            m_port = m_server->port();
        },
        Qt::BlockingQueuedConnection);
    if (!ok) {
        // Once moved, the server has to be deleted on the thread it lives in.
        QMetaObject::invokeMethod(m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
        fail(error);
    }
}

// Stop and delete run on the server's thread while its event loop still turns. Calling quit()
// first could leave the blocking call waiting for ever.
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
