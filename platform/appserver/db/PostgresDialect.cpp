// PostgreSQL: codes are citext columns, Booleans small integers (the
// client's statements compare them with 0 and 1), the portable SQL functions
// are SQL functions created by the first migration.

#include "platform/appserver/db/Dialect.h"
#include "platform/appserver/ServerError.h"
#include "platform/appserver/protocol/Codec.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>
#include <QMap>
#include <QSqlRecord>
#include <QSqlResult>
#include <libpq-fe.h>
#include <memory>

namespace aq::server {
namespace {
namespace postgres_dialect_cpp {

PGconn* pgConnection(QSqlDatabase& db) {
    const QVariant v = db.driver()->handle();
    // The driver names the type after libpq's struct.
    const bool isConn = v.isValid() && (qstrcmp(v.typeName(), "PGconn*") == 0 || qstrcmp(v.typeName(), "pg_conn*") == 0);
    return isConn ? *static_cast<PGconn* const*>(v.constData()) : nullptr;
}

QSqlQuery runChecked(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw Error(err::kDb, q.lastError().databaseText().isEmpty() ? q.lastError().text() : q.lastError().databaseText());
    return q;
}

// Built-in type OIDs read straight from a result (pg_type.h belongs to the
// server's headers, not libpq's).
constexpr Oid kBoolOid = 16, kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23, kTextOid = 25, kBpcharOid = 1042,
              kVarcharOid = 1043, kDateOid = 1082, kTimestampOid = 1114, kNumericOid = 1700;

PGresult* resultOf(const QSqlQuery& query) {
    const QVariant h = query.result() ? query.result()->handle() : QVariant();
    const bool isResult =
        h.isValid() && (qstrcmp(h.typeName(), "PGresult*") == 0 || qstrcmp(h.typeName(), "pg_result*") == 0);
    return isResult ? *static_cast<PGresult* const*>(h.constData()) : nullptr;
}

// A timestamp as the server prints it with at most milliseconds
// ("2026-12-17 10:11:12.345"); anything else (more digits, BC, infinity)
// is left to the driver, whose rounding it keeps.
bool plainTimestamp(QStringView t) {
    if (t.size() == 19)
        return true;
    if (t.size() < 21 || t.size() > 23 || t[19] != u'.')
        return false;
    for (qsizetype k = 20; k < t.size(); ++k)
        if (!t[k].isDigit())
            return false;
    return true;
}

// One value of the current row turned to the field's type as fromDb turns
// the driver's value: the common pairs of column and field type directly
// from the result's text, the rest through the driver.
QVariant readValue(QSqlQuery& query, PGresult* res, int row, int i, Oid oid, FieldType type, bool exactNumeric) {
    if (PQgetisnull(res, row, i))
        return QVariant();
    const char* v = PQgetvalue(res, row, i);
    const int n = PQgetlength(res, row, i);
    switch (oid) {
    case kTextOid:
    case kVarcharOid:
    case kBpcharOid:
        if (type == FieldType::String || type == FieldType::WideString || type == FieldType::Memo)
            return QString::fromUtf8(v, n);
        break;
    case kInt2Oid:
    case kInt4Oid:
        if (type == FieldType::SmallInt || type == FieldType::Integer)
            return atoi(v);
        if (type == FieldType::LargeInt || type == FieldType::AutoInc)
            return qlonglong(atoi(v));
        break;
    case kInt8Oid:
        if (type == FieldType::LargeInt || type == FieldType::AutoInc) {
            bool ok = false;
            const qlonglong x = QByteArrayView(v, n).toLongLong(&ok);
            if (ok)
                return x;
        }
        break;
    case kBoolOid:
        if (type == FieldType::Boolean)
            return v[0] == 't';
        break;
    case kNumericOid:
        // Read exactly, the driver answers the amount's text.
        if (type == FieldType::Decimal && exactNumeric)
            if (const Dialect::ShortAscii a(v, n); a.ok())
                return Dialect::fromDbText(a.view(), type);
        break;
    case kDateOid:
        if (type == FieldType::Date)
            if (const Dialect::ShortAscii a(v, n); a.ok())
                return QDate::fromString(a.view(), Qt::ISODate);
        break;
    case kTimestampOid:
        if (type == FieldType::DateTime)
            if (const Dialect::ShortAscii a(v, n); a.ok() && plainTimestamp(a.view()))
                if (const QDateTime dt = protocol::parseIsoDateTime(a.view()); dt.isValid())
                    return dt;
        break;
    default:
        break;
    }
    return Dialect::fromDb(query.value(i), type);
}

class PostgresDialect final : public Dialect {
public:
    QString name() const override { return QStringLiteral("postgres"); }
    QString driverName() const override { return QStringLiteral("QPSQL"); }

    void configure(QSqlDatabase& db, const DbConfig& config) const override {
        // conninfo: key=value pairs separated by blanks; values may be quoted.
        static const QRegularExpression pair(QStringLiteral(R"((\w+)\s*=\s*('(?:[^'\\]|\\.)*'|\S+))"));
        QStringList options;
        auto it = pair.globalMatch(config.target);
        while (it.hasNext()) {
            const auto m = it.next();
            const QString key = m.captured(1).toLower();
            QString value = m.captured(2);
            if (value.startsWith(u'\'') && value.endsWith(u'\'') && value.size() >= 2)
                value = value.mid(1, value.size() - 2).replace(QStringLiteral("\\'"), QStringLiteral("'"));
            if (key == QStringLiteral("host"))
                db.setHostName(value);
            else if (key == QStringLiteral("port"))
                db.setPort(value.toInt());
            else if (key == QStringLiteral("dbname"))
                db.setDatabaseName(value);
            else if (key == QStringLiteral("user"))
                db.setUserName(value);
            else if (key == QStringLiteral("password"))
                db.setPassword(value);
            else
                options << key + u'=' + value;
        }
        db.setConnectOptions(options.join(u';'));
    }

    void prepareConnection(QSqlDatabase& db, const ServerSettings&) const override {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SET client_encoding TO 'UTF8'")))
            throw Error(err::kDb, q.lastError().text());
        // The server's role must not reach beyond the application's own
        // tables: no superuser, no reading or writing the server's files, no
        // running programs there.
        // A role that may create roles may grant itself any of those.
        if (!q.exec(QStringLiteral(
                "SELECT current_user, rolsuper OR rolcreaterole "
                "OR pg_has_role(current_user, 'pg_read_server_files', 'MEMBER') "
                "OR pg_has_role(current_user, 'pg_write_server_files', 'MEMBER') "
                "OR pg_has_role(current_user, 'pg_execute_server_program', 'MEMBER') "
                "FROM pg_roles WHERE rolname = current_user")))
            throw Error(err::kDb, q.lastError().text());
        if (q.next() && q.value(1).toBool())
            throw Error(err::kDb, QStringLiteral("the database role \"%1\" is a superuser, may create roles or may read, "
                                                 "write or run the database server's files; connect as the "
                                                 "application's own role (see README: \"PostgreSQL role\")")
                                      .arg(q.value(0).toString()));
    }

    QString columnSql(const ColumnDef& c) const override {
        switch (c.kind) {
        case ColKind::Code:
            return QStringLiteral("CITEXT");
        case ColKind::Bool:
            return QStringLiteral("SMALLINT");
        case ColKind::DateTime:
            return QStringLiteral("TIMESTAMP(3)");
        case ColKind::Time:
            return QStringLiteral("TIME(3)");
        case ColKind::Blob:
            return QStringLiteral("BYTEA");
        case ColKind::AutoInc:
            return QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
        default:
            return commonColumnSql(c);
        }
    }

    QStringList setupSql() const override { return {QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext")}; }

    QStringList functionSql() const override {
        return {
            QStringLiteral("CREATE OR REPLACE FUNCTION getdate() RETURNS timestamp(3) LANGUAGE sql STABLE "
                           "AS $$ SELECT localtimestamp(3) $$"),
            QStringLiteral("CREATE OR REPLACE FUNCTION year(timestamp) RETURNS integer LANGUAGE sql IMMUTABLE "
                           "AS $$ SELECT extract(year FROM $1)::integer $$"),
            QStringLiteral("CREATE OR REPLACE FUNCTION month(timestamp) RETURNS integer LANGUAGE sql IMMUTABLE "
                           "AS $$ SELECT extract(month FROM $1)::integer $$"),
            QStringLiteral("CREATE OR REPLACE FUNCTION day(timestamp) RETURNS integer LANGUAGE sql IMMUTABLE "
                           "AS $$ SELECT extract(day FROM $1)::integer $$"),
            QStringLiteral("CREATE OR REPLACE FUNCTION date_text(timestamp) RETURNS text LANGUAGE sql IMMUTABLE "
                           "AS $$ SELECT to_char($1, 'YYYY-MM-DD') $$"),
            QStringLiteral("CREATE OR REPLACE FUNCTION datetime_text(timestamp) RETURNS text LANGUAGE sql IMMUTABLE "
                           "AS $$ SELECT to_char($1, 'YYYY-MM-DD HH24:MI:SS') $$"),
            QStringLiteral("CREATE OR REPLACE FUNCTION add_days(timestamp, integer) RETURNS timestamp(3) "
                           "LANGUAGE sql IMMUTABLE AS $$ SELECT $1 + $2 * interval '1 day' $$"),
        };
    }

    QString beginSql() const override { return QStringLiteral("BEGIN"); }
    QString beginReadSql() const override { return QStringLiteral("BEGIN TRANSACTION READ ONLY"); }
    QString migrationLockSql() const override { return QStringLiteral("SELECT pg_advisory_xact_lock(7274721)"); }

    bool tableExists(QSqlDatabase& db, const QString& table) const override {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() "
                                 "AND lower(table_name) = lower(?)"));
        q.addBindValue(table);
        return q.exec() && q.next();
    }

    void setClientStatements(QSqlDatabase&, ClientAccess) const override {}

    bool storedCursors() const override { return true; }

    QString reportRole(QSqlDatabase& db) const override {
        QSqlQuery q = runChecked(db, QStringLiteral("SELECT session_user"));
        return q.next() ? q.value(0).toString() + QStringLiteral("_report") : QString();
    }

    // The report role: NOLOGIN, granted to the server's role, holding
    // nothing but SELECT on the columns a report may show. The database
    // administrator creates it once (README: "PostgreSQL role"); the server,
    // which owns the tables, gives it its grants after every migration.
    void prepareReportAccess(QSqlDatabase& db, bool schemaChanged) const override {
        const QString role = reportRole(db);
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "SELECT r.rolcanlogin OR r.rolsuper OR r.rolcreaterole OR r.rolcreatedb OR r.rolreplication "
            "OR r.rolbypassrls, pg_has_role(session_user, r.oid, 'MEMBER'), "
            // Member of no role at all: not the server's, and none of the
            // predefined ones either (pg_monitor reads the server's
            // activity and settings, pg_read_all_data every table, ...).
            "EXISTS (SELECT 1 FROM pg_auth_members m WHERE m.member = r.oid) "
            "FROM pg_roles r WHERE r.rolname = ?"));
        q.addBindValue(role);
        if (!q.exec())
            throw Error(err::kDb, q.lastError().text());
        if (!q.next()) {
            qWarning().noquote() << "the report role" << role
                                 << "does not exist: stored report statements are refused until it is created "
                                    "(README: \"PostgreSQL role\")";
            return;
        }
        const bool tooMuch = q.value(0).toBool();
        const bool granted = q.value(1).toBool();
        const bool reaches = q.value(2).toBool();
        q.finish();
        if (tooMuch || reaches || !granted)
            throw Error(err::kDb, QStringLiteral("the report role \"%1\" must be NOLOGIN, without SUPERUSER, CREATEROLE, "
                                                 "CREATEDB, REPLICATION or BYPASSRLS, granted to \"%2\" and member of "
                                                 "no other role (README: \"PostgreSQL role\")")
                                      .arg(role, role.chopped(7)));
        if (!schemaChanged) {
            QSqlQuery held(db);
            held.prepare(QStringLiteral("SELECT has_any_column_privilege(?, 'sy_company', 'SELECT')"));
            held.addBindValue(role);
            if (held.exec() && held.next() && held.value(0).toBool())
                return; // granted when the schema last changed
        }
        const QString who = quoteIdent(role);
        QSqlQuery cols = runChecked(db, QStringLiteral("SELECT table_name, column_name FROM information_schema.columns "
                                                       "WHERE table_schema = current_schema() ORDER BY table_name, "
                                                       "ordinal_position"));
        QMap<QString, QStringList> readable;
        QStringList all;
        while (cols.next()) {
            const QString table = cols.value(0).toString();
            if (!all.contains(table))
                all << table;
            if (reportReadable(table, cols.value(1).toString()))
                readable[table] << quoteIdent(cols.value(1).toString());
        }
        cols.finish();
        runChecked(db, QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA ") + quoteIdent(currentSchema(db)) +
                           QStringLiteral(" FROM ") + who);
        runChecked(db, QStringLiteral("REVOKE ALL ON ALL SEQUENCES IN SCHEMA ") + quoteIdent(currentSchema(db)) +
                           QStringLiteral(" FROM ") + who);
        for (auto it = readable.cbegin(); it != readable.cend(); ++it)
            runChecked(db, QStringLiteral("GRANT SELECT (") + it.value().join(QStringLiteral(", ")) +
                               QStringLiteral(") ON ") + quoteIdent(it.key()) + QStringLiteral(" TO ") + who);
    }

    static QString currentSchema(QSqlDatabase& db) {
        QSqlQuery q = runChecked(db, QStringLiteral("SELECT current_schema()"));
        return q.next() ? q.value(0).toString() : QStringLiteral("public");
    }

    QString literal(QSqlDatabase& db, const QVariant& value) const override {
        const QString plain = Dialect::literal(db, value);
        if (!plain.startsWith(u'\''))
            return plain;
        PGconn* conn = pgConnection(db);
        if (!conn)
            throw Error(err::kInternal, QStringLiteral("PostgreSQL connection not available"));
        const QByteArray text = toDb(value).toString().toUtf8();
        char* escaped = PQescapeLiteral(conn, text.constData(), size_t(text.size()));
        if (!escaped)
            throw Error(err::kArgs, QString::fromUtf8(PQerrorMessage(conn)));
        const QString out = QString::fromUtf8(escaped);
        PQfreemem(escaped);
        return out;
    }

    bool isTimeout(const QSqlError& error) const override { return error.nativeErrorCode() == QStringLiteral("57014"); }
    // Both sides lower-cased and matched with LIKE rather than ILIKE: the
    // planner turns a pattern with a fixed beginning into a range on a
    // text_pattern_ops index of the same expression (patternIndexSql), which
    // ILIKE can only do for characters without case. The pattern is a bound
    // value; each statement is planned with it, so the range is found.
    QString likeSql(const QString& expr, const QString& param, bool escaped) const override {
        return QStringLiteral("lower(CAST(") + expr + QStringLiteral(" AS TEXT)) LIKE lower(") + param + u')' +
               (escaped ? QStringLiteral(" ESCAPE '\\'") : QString());
    }
    QString patternIndexSql(const QString& index, const QString& table, const QString& column) const override {
        return QStringLiteral("CREATE INDEX ") + index + QStringLiteral(" ON ") + table + QStringLiteral(" (lower(CAST(") +
               column + QStringLiteral(" AS TEXT)) text_pattern_ops)");
    }
    // pg_trgm's GIN indexes on the same expression as likeSql's match: the
    // planner takes a pattern of three or more characters between wildcards
    // to the index. pg_trgm is a trusted extension: the database's owner
    // creates it without superuser rights, as citext. Without fast update a
    // new row goes into the index at once: a pending list of new rows would
    // have each search read all of it, and the planner would rather read
    // the table until a vacuum empties it.
    QStringList textIndexSql(const TableDef& table, const QString&, const QStringList& columns) const override {
        QStringList sql{QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm")};
        for (const QString& c : columns)
            sql << QStringLiteral("CREATE INDEX IX_%1_%2Trgm ON %1 USING gin (lower(CAST(%2 AS TEXT)) gin_trgm_ops) "
                                  "WITH (fastupdate = off)")
                       .arg(table.name, c);
        return sql;
    }
    QString textMatchSql(const QString&, const QString&, const QString&, const QString&, const QString&,
                         const std::function<QString(const QVariant&)>&, const KeyLookup&) const override {
        return {};
    }
    bool forwardOnlyCursors() const override { return false; }
    // PostgreSQL plans the first five runs of a prepared statement for their
    // values and may then keep a generic plan, whatever the values: a
    // search's plan depends on its text (a trigram index or reading the
    // table). A kept statement serves five runs, so every run is planned for
    // its values as a new statement is. (plan_cache_mode would also re-plan
    // the triggers' statements on every row.)
    int preparedStatementRuns() const override { return 5; }
    bool storesExactly(aq::Decimal) const override { return true; } // NUMERIC(19,4) holds every Decimal

    // The driver holds the whole result once the query has run; its next()
    // only moves its row number, and the values are read from the result.
    std::optional<bool> readRows(QSqlQuery& query, bool positioned, const QList<FieldDef>& fields,
                                 const QList<int>& hidden, qint64 limit,
                                 const std::function<void(Row&)>& take) const override {
        using namespace postgres_dialect_cpp;
        PGresult* res = resultOf(query);
        if (!res || query.isForwardOnly() || PQnfields(res) != fields.size())
            return std::nullopt;
        const bool exactNumeric = query.numericalPrecisionPolicy() == QSql::HighPrecision;
        const QList<bool> skip = hiddenMask(fields.size(), hidden);
        QList<Oid> oids;
        for (int i = 0; i < fields.size(); ++i)
            oids << PQftype(res, i);
        bool onRow = positioned || query.next();
        Row row;
        for (qint64 n = 0; onRow && (limit < 0 || n < limit); ++n) {
            const int r = query.at();
            row.reserve(fields.size());
            for (int i = 0; i < fields.size(); ++i)
                row.append(skip[i] ? QVariant() : readValue(query, res, r, i, oids[i], fields[i].type, exactNumeric));
            take(row);
            row.clear();
            onRow = query.next();
        }
        return onRow;
    }

    QList<FieldDef> describe(QSqlQuery& query, const Catalog& catalog) const override {
        const QSqlRecord rec = query.record();
        QList<ColumnOrigin> origins;
        for (int i = 0; i < rec.count(); ++i) {
            const QSqlField f = rec.field(i);
            ColumnOrigin o;
            o.name = f.name();
            o.table = f.tableName();
            o.guess.name = o.name;
            switch (f.typeID()) {
            case 16:
                o.guess.type = FieldType::Boolean;
                break;
            case 20:
                o.guess.type = FieldType::LargeInt;
                break;
            case 21:
                o.guess.type = FieldType::SmallInt;
                break;
            case 23:
                o.guess.type = FieldType::Integer;
                break;
            case 700:
            case 701:
                o.guess.type = FieldType::Float;
                break;
            case 1700:
                o.guess.type = FieldType::Decimal;
                break;
            case 1082:
                o.guess.type = FieldType::Date;
                break;
            case 1083:
                o.guess.type = FieldType::Time;
                break;
            case 1114:
            case 1184:
                o.guess.type = FieldType::DateTime;
                break;
            case 17:
                o.guess.type = FieldType::Blob;
                break;
            case 25:
                o.guess.type = FieldType::Memo;
                break;
            default:
                o.guess.type = FieldType::String;
                o.guess.size = f.length() > 0 ? f.length() : 0;
            }
            origins.append(o);
        }
        return resolveFields(origins, catalog);
    }

    QString lockSql(Lock lock) const override {
        return lock == Lock::Update ? QStringLiteral(" FOR UPDATE") : QStringLiteral(" FOR SHARE");
    }

    bool isKeyViolation(const QSqlError& error) const override { return error.nativeErrorCode() == QStringLiteral("23505"); }

    std::function<void()> canceller(QSqlDatabase& db) const override {
        PGconn* conn = pgConnection(db);
        // PQcancel may be called from any thread; the cancel object outlives
        // the connection's use by the call.
        std::shared_ptr<PGcancel> cancel(conn ? PQgetCancel(conn) : nullptr, [](PGcancel* c) {
            if (c)
                PQfreeCancel(c);
        });
        return [cancel] {
            if (!cancel)
                return;
            char message[256];
            if (!PQcancel(cancel.get(), message, sizeof message))
                qWarning("cannot cancel the running statement: %s", message);
        };
    }
};

} // namespace postgres_dialect_cpp
} // namespace

const Dialect& postgresDialect() {
    using namespace postgres_dialect_cpp;
    static const PostgresDialect d;
    return d;
}

} // namespace aq::server
