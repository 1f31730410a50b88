// Procedures and functions declared read-only, on both backends: they
// cannot write whatever their statements try, they answer while another
// connection holds the writer's lock (SQLite: they never take it), and the
// session heartbeat waits out a writer instead of failing.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/ProviderService.h"
#include "platform/appserver/db/Database.h"
#include "tests/support/MoneyFixture.h"
#include "tests/support/Session.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>
#include <mutex>

using namespace aq;
using namespace aq::test;

namespace {

QString str(const char* t) { return QString::fromUtf8(t); }

// A second connection of the test's own that takes the writer's lock
// (SQLite: the whole database; PostgreSQL: the rows it changes).
class Writer {
public:
    explicit Writer(const TestDb& db) : m_name(server::uniqueConnectionName(str("writer"))) {
        server::ServerSettings settings;
        m_db = server::openDatabase(db.config(), settings, m_name);
    }
    ~Writer() {
        rollback();
        m_db = QSqlDatabase();
        server::closeDatabase(m_name);
    }
    // Begins a write transaction that changes every session row.
    void hold() {
        server::runSql(m_db, server::Dialect::forBackend(m_db.driverName() == str("QPSQL")
                                                             ? server::DbConfig::Backend::Postgres
                                                             : server::DbConfig::Backend::Sqlite)
                                 .beginSql());
        m_open = true;
        server::runSql(m_db, str("UPDATE SY_Online SET ClientVersion = ClientVersion"));
    }
    void rollback() {
        if (m_open)
            server::runSql(m_db, str("ROLLBACK"));
        m_open = false;
    }

private:
    QString m_name;
    QSqlDatabase m_db;
    bool m_open = false;
};

std::mutex g_warningsMutex;
QStringList g_warnings;
void keepWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        std::lock_guard lock(g_warningsMutex);
        g_warnings << text;
    }
}

} // namespace

// What a read procedure's or read function's statements try to write is
// refused, and nothing changes.
TEST(ReadOnly, DeclaredReadProceduresCannotWrite) {
    TestDb db;
    const char* writes[] = {
        "UPDATE SY_Company SET coCompanyName = 'changed' WHERE coCompanyCode = '00'",
        "INSERT INTO SY_Logs (slType, slUserCode, slFunCode, slDesc) VALUES (0, 'admin', 1, 'sneaked in')",
        "DELETE FROM SY_Params",
    };
    server::Registry registry;
    for (int i = 0; i < int(std::size(writes)); ++i) {
        const QString sql = str(writes[i]);
        registry.addReadProcedure(str("T_Writes%1").arg(i), 0, [sql](server::ProcContext& ctx, const QVariantList&) {
            ctx.exec(sql);
            return CallResult{};
        });
        registry.addReadFunction(str("T_WritesF%1").arg(i), 0, [sql](server::ProcContext& ctx, const QVariantList&) {
            ctx.exec(sql);
            return QVariant(1);
        });
    }
    const QString before = db.scalar(str("SELECT coCompanyName FROM SY_Company WHERE coCompanyCode = '00'")).toString();
    const int logs = db.scalar(str("SELECT COUNT(*) FROM SY_Logs")).toInt();
    const int params = db.scalar(str("SELECT COUNT(*) FROM SY_Params")).toInt();
    {
        const QString name = server::uniqueConnectionName(str("readonly"));
        server::ServerSettings settings;
        QSqlDatabase conn = server::openDatabase(db.config(), settings, name);
        {
            server::ProviderService service(conn, dialectOf(db), settings, registry);
            ASSERT_EQ(service
                          .callMethod(str("UserLoginCheck"),
                                      {str(TestDb::kAdminCode), str(TestDb::kAdminPassword), str("127.0.0.1"),
                                       str("02-00-00-00-00-09"), str("PC9"), str("1.0.0")},
                                      nullptr)
                          .toString(),
                      str("0"));
            for (int i = 0; i < int(std::size(writes)); ++i) {
                SCOPED_TRACE(writes[i]);
                EXPECT_THROW(service.callProcedure(str("T_Writes%1").arg(i), {}), server::Error);
                EXPECT_THROW(service.callFunction(str("T_WritesF%1").arg(i), {}), server::Error);
            }
        }
        conn = QSqlDatabase();
        server::closeDatabase(name);
    }
    EXPECT_EQ(db.scalar(str("SELECT coCompanyName FROM SY_Company WHERE coCompanyCode = '00'")).toString(), before);
    EXPECT_EQ(db.scalar(str("SELECT COUNT(*) FROM SY_Logs")).toInt(), logs);
    EXPECT_EQ(db.scalar(str("SELECT COUNT(*) FROM SY_Params")).toInt(), params);
}

// Checks and look-ups answer while another connection writes: on SQLite
// they take no writer's lock, so they neither wait for one nor give up
// with "database is locked".
TEST(ReadOnly, ReadCallsAnswerWhileAWriterHoldsTheDatabase) {
    TestDb db;
    addCustomer(db, str("C1"), str("00"));
    db.exec(str("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, FixDate, Cycle, WRKinds, WRRate, PRKinds, "
                "PRRate, PNumber) VALUES ('C1-M', 'C1', 'DN15', '2024-01-05', '1', 'W1', 100, 'P1', 0, 4)"));
    server::ServerSettings settings;
    settings.busyTimeoutMs = 300;
    LocalConnection conn(db.location(), settings);
    ASSERT_EQ(TestDb::loginAdmin(conn), str("0"));
    const int period = QDate::currentDate().year() * 100 + QDate::currentDate().month();
    Writer writer(db);
    writer.hold();
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(conn.callFunction(str("RE_IsLastMonth"), {str("C1-M"), period}).toBool());
    EXPECT_EQ(conn.callFunction(str("SY_GetCurrMonth"), {str("00")}).toInt(), period);
    EXPECT_FALSE(conn.callProcedure(str("SY_AreaTree"), {str("00"), 1}).data.rows.isEmpty());
    EXPECT_FALSE(conn.callProcedure(str("CH_QueryDATA"), {str("C1")}).data.fields.isEmpty());
    EXPECT_LT(t.elapsed(), settings.busyTimeoutMs) << "the calls waited for the writer";
    writer.rollback();
}

// A writer holding the database far longer than the busy time-out delays
// the session heartbeat; the beat lands once the writer is done and never
// reports a failure.
TEST(ReadOnly, HeartbeatWaitsOutABusyWriter) {
    TestDb db;
    server::ServerSettings settings;
    settings.busyTimeoutMs = 100;
    settings.heartbeatMs = 50;
    LocalConnection conn(db.location(), settings);
    ASSERT_EQ(TestDb::loginAdmin(conn), str("0"));
    {
        std::lock_guard lock(g_warningsMutex);
        g_warnings.clear();
    }
    const QtMessageHandler previous = qInstallMessageHandler(keepWarnings);
    Writer writer(db);
    writer.hold();
    QThread::msleep(800); // eight busy time-outs
    writer.rollback();
    const QDateTime released = QDateTime::currentDateTime();
    QElapsedTimer t;
    t.start();
    bool beaten = false;
    while (!beaten && t.elapsed() < 10000) {
        QThread::msleep(20);
        beaten = db.scalar(str("SELECT MAX(LastSeen) FROM SY_Online")).toDateTime() >= released;
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(beaten) << "the heartbeat did not land after the writer ended";
    std::lock_guard lock(g_warningsMutex);
    EXPECT_TRUE(g_warnings.filter(str("heartbeat")).isEmpty()) << g_warnings.join(u'\n').toStdString();
}

// SQLite: the write-ahead log is still copied into the database file once it
// is full, now right after the writer hands its turn on instead of inside its
// commit; a log filled by writes outside any turn is copied too.
TEST(WriterTurn, AFullLogIsCopiedIntoTheDatabaseFile) {
    TestDb db;
    if (db.isPostgres())
        GTEST_SKIP() << "SQLite's write-ahead log";
    server::ServerSettings settings;
    const QString name = server::uniqueConnectionName(str("turn"));
    {
        QSqlDatabase d = server::openDatabase(db.config(), settings, name);
        const server::Dialect& dialect = server::Dialect::forBackend(server::DbConfig::Backend::Sqlite);
        const QString file = d.databaseName();
        // About 2 000 pages of 4 KiB: past the log's limit of 1 000 frames.
        const QString fill = str("INSERT INTO SY_Logs (slType, slDate, slUserCode, slFunCode, slDesc) "
                                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                                 "SELECT 0, getdate(), 'admin', %1, printf('%.4000c', 'x') FROM n");
        const qint64 before = QFileInfo(file).size();
        {
            server::DbTransaction tx(d, dialect);
            server::runSql(d, fill.arg(1));
            tx.commit();
        }
        const qint64 afterTurn = QFileInfo(file).size();
        EXPECT_GT(afterTurn, before + 6 * 1024 * 1024) << "the full log was not copied after the turn";
        // Outside a turn (a statement of its own): copied once the log is
        // four times as full.
        for (int k = 2; k < 6; ++k)
            server::runSql(d, fill.arg(k));
        EXPECT_GT(QFileInfo(file).size(), afterTurn + 6 * 1024 * 1024) << "a log filled outside any turn was not copied";
        EXPECT_EQ(db.scalar(str("SELECT COUNT(*) FROM SY_Logs WHERE slFunCode BETWEEN 1 AND 5")).toInt(), 10000);
    }
    server::closeDatabase(name);
}
