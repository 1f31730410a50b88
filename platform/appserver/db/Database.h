#pragma once
// Opening the per-thread database connections, the transaction guard and the
// statement helpers every server part uses. All failures throw server::Error.

#include "platform/appserver/ServerError.h"
#include "platform/appserver/ServerSettings.h"
#include "platform/appserver/db/Dialect.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <unordered_map>

namespace aq::server {

/// Opens a new named connection in the calling thread; throws Error(db).
QSqlDatabase openDatabase(const DbConfig& config, const ServerSettings& settings, const QString& connectionName);

/// What it takes to open another connection like an open one, on any thread.
struct ConnectionSpec {
    QString driver;
    QString database;
    QString host;
    int port = -1;
    QString user;
    QString password;
    QString options;
    /// Names the database, not the connection (no password): equal keys
    /// reach the same database.
    QString key() const;
};
ConnectionSpec connectionSpec(const QSqlDatabase& db);
/// Opens a new named connection like the one `spec` was taken from.
QSqlDatabase openDatabase(const ConnectionSpec& spec, const Dialect& dialect, const ServerSettings& settings,
                          const QString& connectionName);
/// Closes and removes a connection opened by openDatabase().
void closeDatabase(const QString& connectionName);
/// A connection name unique in the process.
QString uniqueConnectionName(const QString& prefix);

/// Rolls back unless commit() was called. Nested use is not supported; use
/// Savepoint inside a transaction.
class DbTransaction {
public:
    enum class Access { Write, Read };
    /// Access::Read begins the dialect's read-only transaction (none where
    /// the dialect has none; commit and rollback then do nothing).
    DbTransaction(QSqlDatabase db, const Dialect& dialect, Access access = Access::Write);
    ~DbTransaction();
    DbTransaction(const DbTransaction&) = delete;
    DbTransaction& operator=(const DbTransaction&) = delete;
    void commit();
    void rollback();

private:
    QSqlDatabase m_db;
    bool m_open = false;
    std::shared_ptr<void> m_turn; ///< this process's turn to write (Dialect::writerTurn)
};

/// A savepoint within a transaction: rolled back to unless released.
class Savepoint {
public:
    Savepoint(QSqlDatabase db, QString name);
    ~Savepoint();
    void release();
    void rollback();

private:
    QSqlDatabase m_db;
    QString m_name;
    bool m_open = false;
};

/// A statement refused because of another transaction (PostgreSQL 40001
/// serialization failure, 40P01 deadlock): the whole procedure may run again.
class DbConflict : public Error {
public:
    using Error::Error;
};
/// A statement that waited the busy time-out for another connection's
/// writer lock (SQLite) and gave up.
class DbBusy : public Error {
public:
    using Error::Error;
};
/// A statement refused by a unique or primary key.
class DbKeyViolation : public Error {
public:
    using Error::Error;
};

/// Prepares and runs a statement with its `:name` parameters bound from
/// `params` (names compared case-insensitively; a missing one is an error).
/// A refusal throws Error(db), as DbConflict, DbBusy or DbKeyViolation where it is one.
QSqlQuery runStatement(QSqlDatabase db, const Dialect& dialect, const QString& sql, const QVariantMap& params,
                       bool forwardOnly = true);
/// Prepared statements of one service's connections kept for the next run
/// of the same SQL text (a composed select's values are bound, so a search
/// repeated with other texts is the same statement): a run skips parsing
/// (PostgreSQL: the PREPARE and DEALLOCATE round trips). SQLite's authorizer
/// judges a statement when it is prepared, so a kept statement is only run
/// again on the same connection under the same client access. A statement
/// is out of the cache while it runs: keep() it once its rows are read (a
/// query left open as a cursor is simply not kept). Its owner clears the
/// cache before closing the connections.
class PreparedStatements {
public:
    explicit PreparedStatements(int capacity = 32) : m_capacity(capacity) {}
    ~PreparedStatements() { clear(); }
    PreparedStatements(const PreparedStatements&) = delete;
    PreparedStatements& operator=(const PreparedStatements&) = delete;

    struct Statement {
        QSqlQuery query;
        QStringList names;      ///< the placeholders, in order
        QList<FieldDef> fields; ///< the result's fields once described (the caller fills them)
        QString key;
        int runs = 0;     ///< runs so far
        int maxRuns = 0;  ///< Dialect::preparedStatementRuns
    };

    /// Runs `sql` as runStatement does, on a kept statement when there is one;
    /// `access` is the client access the connection is under.
    Statement run(QSqlDatabase db, const Dialect& dialect, const QString& sql, const QVariantMap& params,
                  Dialect::ClientAccess access, bool forwardOnly = true);
    /// Keeps a statement whose rows are read (or not wanted) for its next run.
    void keep(Statement&& statement);
    void clear() { m_kept.clear(); }
    int size() const { return int(m_kept.size()); }

private:
    std::unordered_map<QString, Statement> m_kept;
    int m_capacity;
};

/// The statements a connection keeps prepared for the server's own code
/// (procedures, functions, the provider's checks): a run of an SQL text
/// the connection has run before binds and executes a statement prepared
/// then (PostgreSQL: one EXECUTE round trip instead of PREPARE, EXECUTE and
/// DEALLOCATE; SQLite: no parsing). The answered query owns its statement
/// until it is destroyed or finished, then the statement waits for the
/// next run of its text: a procedure reading rows of a statement while it
/// runs the same text again (a tree, a nested look-up) simply gets a
/// second statement. Procedures run statements of a fixed shape with
/// bound keys, so they are kept without a run limit, and on PostgreSQL the
/// database's own plan choice holds (custom plans for the first five runs,
/// then a generic plan where it costs no more); at most `capacity` wait,
/// the least recently used go first. SQLite's authorizer judges a
/// statement when it is prepared, so a statement runs again only under the
/// client access it was prepared for. Owned with the connections it serves
/// and cleared before they close; a query still out when it is cleared
/// keeps its statement to itself.
class KeptStatements {
public:
    /// A batch procedure runs a few dozen texts per row, a month's work a
    /// few hundred in all; on PostgreSQL each kept statement holds its
    /// plan in the connection's server process (tens of KiB).
    static constexpr int kDefaultCapacity = 256;
    explicit KeptStatements(int capacity = kDefaultCapacity);
    ~KeptStatements();
    KeptStatements(const KeptStatements&) = delete;
    KeptStatements& operator=(const KeptStatements&) = delete;

    /// Runs `sql` as runStatement does, on a kept statement when one waits.
    QSqlQuery run(QSqlDatabase db, const Dialect& dialect, const QString& sql, const QVariantMap& params,
                  Dialect::ClientAccess access, bool forwardOnly);
    /// Drops every waiting statement (before the connections close).
    void clear();
    /// Statements waiting, and prepared since the start (for tests).
    int size() const;
    qint64 prepares() const;

    struct Pool;

private:
    std::shared_ptr<Pool> m_pool;
};

/// Hands every statement run through runStatement, PreparedStatements or
/// KeptStatements (its SQL and bound values) to `observer`, on the thread
/// that runs it, until it is replaced; none by default. Tests read the plans
/// of what the server really runs with it.
using StatementObserver = std::function<void(const QString& sql, const QVariantMap& params)>;
void setStatementObserver(StatementObserver observer);

/// Runs a statement of the server's own (no placeholders from outside).
QSqlQuery runSql(QSqlDatabase db, const QString& sql);

/// The database's own message of a failed statement.
QString dbMessage(const QSqlError& error);

/// Hands the rows of an executed select to `take` (at most `limit`,
/// negative: all), read straight through the backend (Dialect::readRows)
/// or else through the driver; `positioned`: the query stands on a row not
/// yet read, as this leaves it when rows remain. Answers whether rows
/// remain. A row the backend cannot read throws Error(db); through the
/// driver, the query's lastError() tells.
bool readRows(const Dialect& dialect, QSqlQuery& query, bool positioned, const QList<FieldDef>& fields,
              const QList<int>& hidden, qint64 limit, const std::function<void(Row&)>& take);

} // namespace aq::server
