#pragma once
// Everything that differs between SQLite and PostgreSQL lives in one dialect
// class per backend: connection set-up, DDL types, the portable SQL functions,
// value conversion at the binding boundary and result metadata.

#include "platform/appserver/ServerSettings.h"
#include "platform/appserver/db/DbConfig.h"
#include "platform/appserver/schema/Schema.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <functional>
#include <optional>

namespace aq::server {

class Dialect {
public:
    virtual ~Dialect() = default;
    virtual QString name() const = 0;
    virtual QString driverName() const = 0;
    /// Sets host, file, options before open().
    virtual void configure(QSqlDatabase& db, const DbConfig& config) const = 0;
    /// After open(): pragmas, collation, SQL functions, session settings.
    virtual void prepareConnection(QSqlDatabase& db, const ServerSettings& settings) const = 0;

    /// DDL type (with collation) of a column.
    virtual QString columnSql(const ColumnDef& column) const = 0;
    /// Statements run once before the first table is created (extensions).
    virtual QStringList setupSql() const = 0;
    /// Statements defining the portable SQL functions (getdate, year, ...);
    /// empty where they are registered per connection.
    virtual QStringList functionSql() const = 0;
    virtual QString beginSql() const = 0;
    /// Starts a transaction that may only read; empty where each statement
    /// runs on its own instead (SQLite's reader connection, whose open fetch
    /// cursors must not be held up by a transaction of its own).
    virtual QString beginReadSql() const = 0;
    /// Run first in each migration transaction so that two servers starting
    /// together migrate one after the other; empty where BEGIN already locks.
    virtual QString migrationLockSql() const = 0;
    virtual bool tableExists(QSqlDatabase& db, const QString& table) const = 0;
    /// Makes a database written by an earlier build compare its codes as
    /// columnSql declares them now, where that build declared them with a
    /// collation of its own that other tools cannot read (SQLite's AQCODE):
    /// tables, indexes, views and triggers that name it are declared anew
    /// and their indexes rebuilt. Runs inside the caller's transaction;
    /// does nothing where nothing names it. Answers whether it changed
    /// anything.
    virtual bool retireCustomCodeCollation(QSqlDatabase& db) const {
        Q_UNUSED(db);
        return false;
    }
    /// Whether the schema still names that collation (a cheap look, run on
    /// every migration).
    virtual bool namesCustomCodeCollation(QSqlDatabase& db) const {
        Q_UNUSED(db);
        return false;
    }

    /// What a statement run on a client's behalf may do.
    /// Stored: a statement an administrator stored (a report, a pick list),
    /// which may read only what a report may show (reportReadable).
    enum class ClientAccess { None, Read, Write, Stored };
    /// Statements run on a client's behalf are restricted where the backend
    /// allows (SQLite: an authorizer that denies by default); the server's own
    /// (ClientAccess::None) are not.
    virtual void setClientStatements(QSqlDatabase& db, ClientAccess access) const = 0;
    /// Makes statements on this connection fail once `ms` milliseconds have
    /// passed (0: no limit) where the backend has no limit of its own (SQLite).
    virtual void setDeadline(QSqlDatabase&, qint64 ms) const { (void)ms; }
    /// Whether stored statements run as a server-side cursor in a read-only
    /// transaction under the report role (PostgreSQL); else on the reader
    /// connection under the authorizer's Stored access (SQLite).
    virtual bool storedCursors() const { return false; }
    /// The report role stored statements run as (PostgreSQL), empty elsewhere.
    virtual QString reportRole(QSqlDatabase&) const { return QString(); }
    /// Checks the report role and gives it exactly what reportReadable
    /// allows (PostgreSQL); run after every migration. Throws Error(db) for
    /// a role that could reach further. `schemaChanged` false: the grants
    /// are renewed only when the role holds none yet.
    virtual void prepareReportAccess(QSqlDatabase&, bool schemaChanged) const { (void)schemaChanged; }
    /// A value as an SQL literal (for a statement that cannot take bound
    /// values: DECLARE ... CURSOR); texts are escaped by the backend's client library.
    virtual QString literal(QSqlDatabase& db, const QVariant& value) const;
    /// Whether the error is the backend's own statement time-out.
    virtual bool isTimeout(const QSqlError& error) const { (void)error; return false; }
    /// What a stored statement may read: a table or view of the schema that
    /// is not the server's own, and a column no client may see never.
    static bool reportReadable(const QString& table, const QString& column = QString());

    /// Whether a connection's open fetch cursors need a connection of their
    /// own, so that they never stand in the way of its writes (SQLite: a
    /// statement left open keeps a read snapshot that a later write on the
    /// same connection cannot move past).
    virtual bool separateReader() const { return false; }
    /// How many runs a kept prepared statement serves before it is prepared
    /// anew (PreparedStatements); 0: no limit.
    virtual int preparedStatementRuns() const { return 0; }
    /// Whether fetch cursors may stay forward-only on this backend.
    virtual bool forwardOnlyCursors() const = 0;
    /// Field metadata of the result of an executed query.
    virtual QList<FieldDef> describe(QSqlQuery& query, const Catalog& catalog) const = 0;
    /// A case-insensitive pattern match of `expr` (a column of any type)
    /// against the bound `param`; `escaped`: a backslash in the pattern makes
    /// the next % or _ literal. A pattern that starts with fixed text (a
    /// starts-with match) is answered from the column's pattern index
    /// (patternIndexSql) when the planner finds one.
    virtual QString likeSql(const QString& expr, const QString& param, bool escaped) const = 0;
    /// The DDL of an index on one column that answers likeSql's matches of a
    /// fixed beginning (and the column's range scans of that form).
    virtual QString patternIndexSql(const QString& index, const QString& table, const QString& column) const = 0;
    /// The statements that give `table` a text index over `columns` (its
    /// rows found by the column `key`), kept up to date with the table and
    /// filled with its rows: trigram indexes that answer a match anywhere in
    /// the text (schema migration 8).
    virtual QStringList textIndexSql(const TableDef& table, const QString& key, const QStringList& columns) const = 0;
    /// Runs a statement of the server's own with bound values and answers
    /// the first column of its rows.
    using KeyLookup = std::function<QVariantList(const QString& sql, const QVariantMap& values)>;
    /// A case-insensitive match of the plain `text` anywhere in `column` of
    /// `table`, answered from the table's text index, as a condition on
    /// `keyExpr` (the result column holding the table's key `key`); `bind`
    /// binds a value and answers its placeholder; `lookup`, when given, may
    /// find the keys first. Empty where likeSql's match is answered from
    /// the index as it stands (PostgreSQL), where the index cannot answer
    /// the text (fewer than three characters) or where it matches so many
    /// rows that reading the table costs no more.
    virtual QString textMatchSql(const QString& table, const QString& key, const QString& column,
                                 const QString& keyExpr, const QString& text,
                                 const std::function<QString(const QVariant&)>& bind,
                                 const KeyLookup& lookup) const = 0;

    /// What the planner should assume about a table that may still be small:
    /// its rows and, per index, how many rows share one key (unnamed indexes:
    /// 1 for unique ones, else 10).
    struct PlannerEstimate {
        QString table;
        qint64 rows = 0;
        QHash<QString, int> rowsPerKey; ///< index name (case-insensitive match) -> rows per key
    };
    /// Gives the planner figures for a table: where the backend plans from
    /// statistics that nobody keeps up to date (SQLite), the table's real
    /// figures when it holds at least `rows` rows, else the estimate, so that
    /// searches are planned by index from the start however the table grows.
    /// Backends that gather statistics themselves do nothing.
    virtual void ensurePlannerEstimates(QSqlDatabase& db, const PlannerEstimate& estimate) const;
    /// How a select locks the rows it reads for the rest of the transaction.
    enum class Lock { Update, Share };
    /// The clause that ends such a select (" FOR UPDATE", " FOR SHARE");
    /// empty where one writer holds the whole database anyway (SQLite).
    virtual QString lockSql(Lock lock) const {
        Q_UNUSED(lock);
        return QString();
    }
    /// True when the error is a unique or primary key violation.
    virtual bool isKeyViolation(const QSqlError& error) const = 0;
    /// A call that, from any thread, makes the statement running on this open
    /// connection fail soon (a stopping server's way to end a long query).
    /// Valid while the connection stays open.
    virtual std::function<void()> canceller(QSqlDatabase& db) const = 0;

    /// Whether the backend stores this amount exactly.
    virtual bool storesExactly(aq::Decimal value) const = 0;
    /// A typed value as it is bound to a statement: Decimal as exact text
    /// (an amount the backend would round is refused with Error(args)),
    /// Boolean as 0/1, dates and times as ISO texts with a blank separator.
    QVariant toDb(const QVariant& value) const;
    /// A value read from the database converted to the field's type.
    static QVariant fromDb(const QVariant& raw, FieldType type);
    /// The same; a value already of the field's type is moved, not copied
    /// (reading rows: most values are).
    static QVariant fromDb(QVariant&& raw, FieldType type);
    /// fromDb of a value the database answered as text, without a copy of
    /// the text where none is needed (amounts, dates, date-times).
    static QVariant fromDbText(QStringView text, FieldType type);
    static QString quoteIdent(const QString& ident);
    /// Reads the rows of an executed select straight through the backend's
    /// client library instead of the driver's per-value copies: each value
    /// turned exactly as fromDb turns the driver's, hidden columns null,
    /// every row handed to `take` (which may move it away), at most `limit`
    /// rows (negative: all). `positioned`: an earlier call left a row
    /// current that is not read yet, as it does when rows remain. Answers
    /// whether rows remain, or nullopt where this backend has no such
    /// reader or the driver has stepped the query itself: then the driver's
    /// next() and value() serve. Throws Error(db) when a row cannot be read.
    virtual std::optional<bool> readRows(QSqlQuery& query, bool positioned, const QList<FieldDef>& fields,
                                         const QList<int>& hidden, qint64 limit,
                                         const std::function<void(Row&)>& take) const {
        Q_UNUSED(query);
        Q_UNUSED(positioned);
        Q_UNUSED(fields);
        Q_UNUSED(hidden);
        Q_UNUSED(limit);
        Q_UNUSED(take);
        return std::nullopt;
    }

    static const Dialect& forBackend(DbConfig::Backend backend);

    /// For readRows: a short ASCII text (a date, an amount) widened on the
    /// stack, so that it is parsed without a heap copy; ok() false for a
    /// longer or other text.
    struct ShortAscii {
        char16_t buffer[64];
        qsizetype size = -1;
        ShortAscii(const void* text, qsizetype bytes) {
            const auto* t = static_cast<const unsigned char*>(text);
            if (!t || bytes > qsizetype(std::size(buffer)))
                return;
            for (qsizetype k = 0; k < bytes; ++k) {
                if (t[k] >= 0x80)
                    return;
                buffer[k] = t[k];
            }
            size = bytes;
        }
        bool ok() const { return size >= 0; }
        QStringView view() const { return QStringView(buffer, size); }
    };

protected:
    /// DDL type of the column kinds both backends write alike (texts, whole
    /// and exact numbers, dates); each backend renders the other kinds itself.
    static QString commonColumnSql(const ColumnDef& column);

    /// Where a result column comes from, as far as the backend can tell.
    struct ColumnOrigin {
        QString name;    ///< the result column's name
        QString table;   ///< origin table or view, empty for expressions
        QString column;  ///< origin column, empty when unknown
        FieldDef guess;  ///< the backend's own idea of the type
    };
    /// Field metadata from the catalog where the origin is known, else the
    /// guess; columns of other tables than the first one are read-only.
    static QList<FieldDef> resolveFields(const QList<ColumnOrigin>& origins, const Catalog& catalog);
    /// Field type and size from a declared SQL type ("NUMERIC(19,4)", "VARCHAR(20)").
    static FieldDef fieldFromDeclType(const QString& name, const QString& declType);
    /// For readRows: which of `count` columns are hidden.
    static QList<bool> hiddenMask(qsizetype count, const QList<int>& hidden) {
        QList<bool> mask(count, false);
        for (int i : hidden)
            if (i >= 0 && i < count)
                mask[i] = true;
        return mask;
    }
};

} // namespace aq::server
