// The database as the server uses it: PostgreSQL through a role without
// superuser or file rights, SQLite in WAL mode with a busy time-out, and a
// running statement that another thread can cancel.

#include "platform/appserver/db/Database.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlError>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

using namespace aq;
using aq::test::TestDb;

// Checks the database layer on whichever backend TestDb was set up with; a test branches or skips
// where the two differ. The set-up test asks the database itself about its rights and modes, the
// role test builds a forbidden membership and expects a refusal, and the cancel test stops a
// statement from a second thread. Named Qt connections follow one pattern: the QSqlDatabase handle
// lives in an inner scope and is gone before its name is closed or removed, since Qt complains
// about a connection removed while still in use.
TEST(SecurityDatabase, TheConnectionIsSetUpAsTheServerNeedsIt) {
    TestDb db;
    if (db.isPostgres()) {
        EXPECT_FALSE(db.scalar(QStringLiteral("SELECT rolsuper OR rolcreaterole FROM pg_roles WHERE rolname = current_user"))
                         .toBool());
        // The report role reads, and only what a report may show.
        EXPECT_TRUE(db.scalar(QStringLiteral("SELECT has_column_privilege(current_user || '_report', 'sy_users', "
                                             "'suusername', 'SELECT')"))
                        .toBool());
        // Every one of these must be false: the password column, the online table, writing to the
        // log, and logging in as the report role directly.
        for (const char* sql : {"SELECT has_column_privilege(current_user || '_report', 'sy_users', 'supassword', 'SELECT')",
                                "SELECT has_table_privilege(current_user || '_report', 'sy_online', 'SELECT')",
                                "SELECT has_table_privilege(current_user || '_report', 'sy_logs', 'INSERT')",
                                "SELECT rolcanlogin FROM pg_roles WHERE rolname = current_user || '_report'"}) {
            SCOPED_TRACE(sql);
            EXPECT_FALSE(db.scalar(QString::fromLatin1(sql)).toBool());
        }
        for (const char* sql : {"SELECT pg_read_file('/etc/hostname')", "SELECT pg_ls_dir('.')",
                                "COPY (SELECT 1) TO PROGRAM 'true'", "CREATE ROLE intruder SUPERUSER",
                                "ALTER ROLE CURRENT_USER SUPERUSER"}) {
            SCOPED_TRACE(sql);
            QSqlQuery q(db.db());
            EXPECT_FALSE(q.exec(QString::fromLatin1(sql)));
            // The error code matters as much as the failure: a missing file or a syntax error
            // would fail too, but would say nothing about rights.
            EXPECT_EQ(q.lastError().nativeErrorCode(), QStringLiteral("42501")) // insufficient privilege
                << qPrintable(q.lastError().databaseText());
        }
    } else {
        EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        // Compared with the default of ServerSettings and not with a number, so the test follows
        // when the default changes.
        EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA busy_timeout")).toInt(), server::ServerSettings{}.busyTimeoutMs);
    }
}

// The report role must be a member of no role at all: pg_monitor, say,
// would let a stored report read the server's activity and settings, though
// it is no file role. The cluster's superuser (the test cluster's own, see
// scripts/pg.sh) makes a server role whose report role is such a member.
TEST(SecurityDatabase, AReportRoleThatIsAMemberOfAnyRoleIsRefused) {
    TestDb db;
    if (!db.isPostgres())
        GTEST_SKIP() << "PostgreSQL roles";
    QString conninfo = qEnvironmentVariable("AQ_TEST_PG");
    // Takes the user out of the connection string so that config() can put another in its place.
    // "host=h user=a dbname=d" becomes "host=h dbname=d" once simplified() has closed the gap, and
    // then gets " user=" and the wanted role. The \b keeps a longer word that merely ends in
    // "user" from matching.
    static const QRegularExpression user(QStringLiteral(R"(\buser\s*=\s*\S+)"));
    conninfo.remove(user);
    const auto config = [&](const QString& who) {
        QString error;
        return *server::DbConfig::parse(QStringLiteral("postgres:") + conninfo.simplified() +
                                            QStringLiteral(" user=") + who,
                                        &error);
    };
    const server::Dialect& pg = server::Dialect::forBackend(server::DbConfig::Backend::Postgres);
    const QString suName = server::uniqueConnectionName(QStringLiteral("report-role-su"));
    QSqlDatabase su = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), suName);
    pg.configure(su, config(QStringLiteral("aquabill_admin")));
    if (!su.open()) {
        // The handle has to let go of the connection before its name is removed, here and at the
        // end of the test.
        su = QSqlDatabase();
        QSqlDatabase::removeDatabase(suName);
        GTEST_SKIP() << "no superuser of the test cluster to make roles with";
    }
    // Roles belong to the whole cluster, not to one database, so the process id keeps test runs
    // side by side from colliding. Process 4711 makes aqsweep_4711 and aqsweep_4711_report.
    const QString role = QStringLiteral("aqsweep_%1").arg(QCoreApplication::applicationPid());
    // The order counts: both roles must exist before the grants. arg() replaces every %1 in a
    // statement, so one call fills in both names of a grant. The last grant is the membership that
    // has to be refused.
    for (const QString& sql : {QStringLiteral("CREATE ROLE %1 LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE"),
                               QStringLiteral("CREATE ROLE %1_report NOLOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOINHERIT"),
                               QStringLiteral("GRANT %1_report TO %1"), QStringLiteral("GRANT pg_monitor TO %1_report")})
        server::runSql(su, sql.arg(role));
    QString refusal;
    {
        const QString name = server::uniqueConnectionName(QStringLiteral("report-role"));
        {
            QSqlDatabase c = server::openDatabase(config(role), {}, name);
            // If nothing is thrown, refusal stays empty and the expectation at the end fails. The
            // exception is caught here so that the roles are dropped either way.
            try {
                pg.prepareReportAccess(c, true);
            } catch (const server::Error& e) {
                refusal = e.message();
            }
        }
        server::closeDatabase(name);
    }
    // Removing the test's database would leave these roles behind in the cluster. Dropping a role
    // also ends its memberships, so the grants need no REVOKE.
    for (const QString& sql : {QStringLiteral("DROP ROLE %1_report"), QStringLiteral("DROP ROLE %1")})
        server::runSql(su, sql.arg(role));
    su.close();
    su = QSqlDatabase();
    QSqlDatabase::removeDatabase(suName);
    EXPECT_TRUE(refusal.contains(QStringLiteral("member of no other role"))) << qPrintable(refusal);
}

TEST(SecurityDatabase, ARunningStatementCanBeCancelledFromAnotherThread) {
    TestDb db;
    std::function<void()> cancel;
    std::atomic<bool> ready{false};
    std::atomic<bool> ended{false};
    QString error;
    // A Qt database connection may be used only in the thread that created it, so the worker
    // opens, uses and closes it. Only the canceller is handed to the main thread.
    std::thread worker([&] {
        const QString name = server::uniqueConnectionName(QStringLiteral("cancel-test"));
        {
            QSqlDatabase c = server::openDatabase(db.config(), {}, name);
            cancel = server::Dialect::forBackend(db.config().backend).canceller(c);
            // Set after cancel has been assigned: the main thread touches cancel only once it sees
            // this flag, so it never calls a half-written function.
            ready = true;
            try {
                // Neither statement ends by itself in a useful time: the recursive query has no
                // stop condition, so its count is never complete.
                server::runSql(c, db.isPostgres() ? QStringLiteral("SELECT pg_sleep(3600)")
                                                  : QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                                                                   "FROM c) SELECT count(*) FROM c"));
            } catch (const server::Error& e) {
                error = e.message();
            }
        }
        server::closeDatabase(name);
        ended = true;
    });
    QElapsedTimer t;
    t.start();
    while (!ready)
        QThread::msleep(10);
    // Until it has started, a cancel finds nothing to cancel: keep at it.
    while (!ended && t.elapsed() < 30000) {
        cancel();
        QThread::msleep(50);
    }
    // error is a plain QString without a lock; joining first is what makes it valid to read here.
    worker.join();
    EXPECT_FALSE(error.isEmpty());
}
