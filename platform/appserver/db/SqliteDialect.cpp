// SQLite: one database file in WAL mode. Codes are declared with SQLite's own
// NOCASE collation, so that any SQLite tool reads and searches the file; the
// portable SQL functions are registered on every connection; an authorizer
// keeps client statements away from ATTACH and from stored password hashes.

#include "platform/appserver/db/Dialect.h"
#include "platform/appserver/ServerError.h"
#include "platform/appserver/db/Database.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <mutex>
#include <sqlite3.h>

namespace aq::server {
namespace {
namespace sqlite_dialect_cpp {

struct ConnectionState {
    sqlite3* handle = nullptr;
    Dialect::ClientAccess client = Dialect::ClientAccess::None;
    QDeadlineTimer deadline = QDeadlineTimer::Forever;
    int busyTimeoutMs = 5000;
    int walFrames = 0; ///< frames in the write-ahead log after this connection's last commit
};

// The write-ahead log is copied into the database file (a checkpoint) once
// it holds this many frames, SQLite's own default; not by the commit that
// reaches it, as SQLite would do while the committing writer still holds
// the process's turn, but right after the turn is handed on
// (Dialect::writerTurn), so that the next writer need not wait for it.
constexpr int kCheckpointFrames = 1000;
// A log grown this far by writers that take no turn is copied at once.
constexpr int kForcedCheckpointFrames = 4 * kCheckpointFrames;

int walCommitted(void* p, sqlite3* h, const char* db, int frames) {
    static_cast<ConnectionState*>(p)->walFrames = frames;
    if (frames >= kForcedCheckpointFrames)
        sqlite3_wal_checkpoint_v2(h, db, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

// The writers of one process queue per database file (Dialect::writerTurn).
// Recursive: a thread that holds its turn and opens another write on a
// second connection waits for SQLite's own lock, as it would without it.
std::recursive_timed_mutex& writersOf(const QString& file) {
    static QMutex guard;
    static QHash<QString, std::shared_ptr<std::recursive_timed_mutex>> queues;
    QMutexLocker lock(&guard);
    std::shared_ptr<std::recursive_timed_mutex>& q = queues[file];
    if (!q)
        q = std::make_shared<std::recursive_timed_mutex>();
    return *q;
}

// Ends a statement that runs past its connection's deadline.
int pastDeadline(void* p) { return static_cast<const ConnectionState*>(p)->deadline.hasExpired() ? 1 : 0; }

// A stored statement (a report, a pick list) reads only what a report may
// show: the tables and views of the schema but the server's own, never a
// password column, nothing of SQLite's own; functions but the few that reach
// outside the database.
int authorizeStored(int action, const char* a1, const char* a2, const char* dbName, const char* view) {
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        for (const char* f : {"load_extension", "readfile", "writefile", "edit", "fts3_tokenizer"})
            if (a2 && sqlite3_stricmp(a2, f) == 0)
                return SQLITE_DENY;
        return SQLITE_OK;
    case SQLITE_READ: {
        // A common table expression or subquery (no database) reads only
        // what its own definition reads, which is authorized on its own.
        if (a1 && !dbName)
            return SQLITE_OK;
        if (!a1 || sqlite3_stricmp(dbName, "main") != 0)
            return SQLITE_DENY;
        const QString column = a2 ? QString::fromUtf8(a2) : QString();
        // Inside one of the schema's views the view's own definition reads;
        // the view itself must be one a report may show.
        const QString table = QString::fromUtf8(view && *view ? view : a1);
        if (!Dialect::reportReadable(table) || !Dialect::reportReadable(QString::fromUtf8(a1), column))
            return SQLITE_DENY;
        return SQLITE_OK;
    }
    default:
        return SQLITE_DENY;
    }
}

// A text value as the Qt driver reads it: through SQLite's UTF-16 form.
QString driverText(sqlite3_stmt* stmt, int i) {
    const auto* t = static_cast<const QChar*>(sqlite3_column_text16(stmt, i));
    return QString(t, sqlite3_column_bytes16(stmt, i) / qsizetype(sizeof(QChar)));
}

// A value as the Qt driver would hand it over (the forms fromDb knows).
QVariant driverValue(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, i);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)), sqlite3_column_bytes(stmt, i));
    case SQLITE_NULL:
        return QVariant();
    default:
        return driverText(stmt, i);
    }
}

// One value turned to the field's type as fromDb turns the driver's value,
// without the driver's UTF-16 copy of every text: the common pairs of
// storage and field type are read directly, the rest through fromDb.
QVariant readValue(sqlite3_stmt* stmt, int i, FieldType type) {
    using ShortAscii = Dialect::ShortAscii;
    const int storage = sqlite3_column_type(stmt, i);
    if (storage == SQLITE_NULL)
        return QVariant();
    if (storage == SQLITE_INTEGER) {
        const qlonglong v = sqlite3_column_int64(stmt, i);
        switch (type) {
        case FieldType::SmallInt:
        case FieldType::Integer:
            if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
                return int(v);
            break;
        case FieldType::LargeInt:
        case FieldType::AutoInc:
            return v;
        default:
            break;
        }
        return Dialect::fromDb(QVariant(v), type);
    }
    if (storage == SQLITE_TEXT) {
        const unsigned char* text = sqlite3_column_text(stmt, i);
        const int bytes = sqlite3_column_bytes(stmt, i);
        switch (type) {
        case FieldType::String:
        case FieldType::WideString:
        case FieldType::Memo: {
            // Valid UTF-8 reads the same either way; what SQLite stored from
            // a lone surrogate comes back only through its UTF-16 form.
            const QByteArrayView utf8(text, bytes);
            if (utf8.isValidUtf8())
                return QString::fromUtf8(utf8);
            return driverText(stmt, i);
        }
        case FieldType::DateTime:
        case FieldType::Date:
        case FieldType::Decimal:
            if (const ShortAscii a(text, bytes); a.ok())
                return Dialect::fromDbText(a.view(), type);
            break;
        default:
            break;
        }
    }
    return Dialect::fromDb(driverValue(stmt, i), type);
}

QMutex g_statesMutex;
QHash<sqlite3*, ConnectionState*> g_states;

void destroyState(void* p) {
    auto* state = static_cast<ConnectionState*>(p);
    QMutexLocker lock(&g_statesMutex);
    g_states.remove(state->handle);
    delete state;
}

sqlite3* handleOf(QSqlDatabase& db) {
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

QString textArg(sqlite3_value* v) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return t ? QString::fromUtf8(t, sqlite3_value_bytes(v)) : QString();
}

void resultText(sqlite3_context* ctx, const QString& s) {
    const QByteArray u = s.toUtf8();
    sqlite3_result_text(ctx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

// Earlier builds declared code columns with a collation of their own,
// AQCODE, which only this server knew. A database they wrote names it until
// the migration declares those columns anew (retireCustomCodeCollation), so
// every connection still knows it: the migration steps before that one run
// on such a database. It compared as NOCASE does for the letters codes are
// made of; beyond ASCII it also ignored the case of other alphabets.
constexpr const char* kRetiredCollation = "AQCODE";

int compareRetiredCodes(void*, int n1, const void* s1, int n2, const void* s2) {
    const QString a = QString::fromUtf8(static_cast<const char*>(s1), n1);
    const QString b = QString::fromUtf8(static_cast<const char*>(s2), n2);
    return a.compare(b, Qt::CaseInsensitive);
}

// "COLLATE AQCODE" in a stored definition, however written.
const QRegularExpression& retiredCollationClause() {
    static const QRegularExpression re(QStringLiteral(R"(\bCOLLATE\s+(?:AQCODE|"AQCODE")(?![\w$]))"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The definitions in the schema that name the retired collation.
struct StoredDefinition {
    QString type, name, table, sql;
};
QList<StoredDefinition> definitionsNamingRetiredCollation(QSqlDatabase& db) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE sql LIKE '%AQCODE%'")))
        throw Error(err::kDb, q.lastError().text());
    QList<StoredDefinition> out;
    while (q.next()) {
        const QString sql = q.value(3).toString();
        if (sql.contains(retiredCollationClause()))
            out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), sql});
    }
    return out;
}

void fnGetdate(sqlite3_context* ctx, int, sqlite3_value**) {
    resultText(ctx, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
}

// year(), month(), day(): the parts of a stored date or date-time text.
template <int From, int Len>
void fnDatePart(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString t = textArg(argv[0]).trimmed();
    bool ok = false;
    const int v = t.mid(From, Len).toInt(&ok);
    if (!ok || t.size() < From + Len)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_int(ctx, v);
}

template <int Len>
void fnDateText(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    QString t = textArg(argv[0]).trimmed().left(Len);
    if (t.size() > 10 && t[10] == u'T')
        t[10] = u' ';
    resultText(ctx, t);
}

void fnAddDays(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QVariant v = Dialect::fromDb(textArg(argv[0]), FieldType::DateTime);
    const QDateTime dt = v.toDateTime();
    if (!dt.isValid()) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, dt.addDays(sqlite3_value_int64(argv[1])).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
}

// Statements run for a client pass a deny-by-default authorizer: reads,
// functions and (when the statement may write) row changes outside the
// tables the server keeps to itself. Schema changes, pragmas, ATTACH,
// triggers and the password hashes stay out of reach whatever the statement.
int authorize(void* p, int action, const char* a1, const char* a2, const char* dbName, const char* view) {
    const auto* state = static_cast<const ConnectionState*>(p);
    if (state->client == Dialect::ClientAccess::None)
        return SQLITE_OK;
    if (state->client == Dialect::ClientAccess::Stored)
        return authorizeStored(action, a1, a2, dbName, view);
    const bool hash = a1 && a2 && sqlite3_stricmp(a2, "suPassword") == 0;
    auto serverTable = [a1] {
        return a1 && (sqlite3_stricmp(a1, "SY_Online") == 0 || sqlite3_stricmp(a1, "SY_LoginFails") == 0 ||
                      sqlite3_stricmp(a1, "schema_version") == 0 || sqlite3_strnicmp(a1, "sqlite_", 7) == 0);
    };
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_READ:
        return hash ? SQLITE_IGNORE : SQLITE_OK;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        // A virtual table (the FTS5 text indexes) declares its columns when a
        // statement first uses it on a connection; SQLite checks that
        // declaration as an update of the schema table, which it never runs
        // and would refuse to run (writable_schema stays off: pragmas are denied).
        if (action == SQLITE_UPDATE && a1 && a2 && !view &&
            (sqlite3_stricmp(a1, "sqlite_master") == 0 || sqlite3_stricmp(a1, "sqlite_schema") == 0))
            return SQLITE_OK;
        if (state->client != Dialect::ClientAccess::Write || hash || serverTable())
            return SQLITE_DENY;
        // A new operator row would carry a password hash: operators are added by the server.
        if (action == SQLITE_INSERT && a1 && sqlite3_stricmp(a1, "SY_Users") == 0)
            return SQLITE_DENY;
        return SQLITE_OK;
    case SQLITE_SAVEPOINT:
        return state->client == Dialect::ClientAccess::Write ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_PRAGMA:
        // FTS5 reads the database's change counter to know whether its cached
        // index structure is still current; reading it changes nothing.
        return a1 && !a2 && sqlite3_stricmp(a1, "data_version") == 0 ? SQLITE_OK : SQLITE_DENY;
    default:
        return SQLITE_DENY;
    }
}

class SqliteDialect final : public Dialect {
public:
    QString name() const override { return QStringLiteral("sqlite"); }
    QString driverName() const override { return QStringLiteral("QSQLITE"); }

    void configure(QSqlDatabase& db, const DbConfig& config) const override { db.setDatabaseName(config.target); }

    void prepareConnection(QSqlDatabase& db, const ServerSettings& settings) const override {
        sqlite3* h = handleOf(db);
        if (!h)
            throw Error(err::kInternal, QStringLiteral("SQLite handle not available"));
        sqlite3_busy_timeout(h, settings.busyTimeoutMs);
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
            throw Error(err::kDb, q.lastError().text());
        q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        auto* state = new ConnectionState{h, Dialect::ClientAccess::None};
        state->busyTimeoutMs = settings.busyTimeoutMs;
        {
            QMutexLocker lock(&g_statesMutex);
            g_states.insert(h, state);
        }
        // Replaces SQLite's checkpoint at commit (see kCheckpointFrames).
        sqlite3_wal_hook(h, walCommitted, state);
        sqlite3_create_collation_v2(h, kRetiredCollation, SQLITE_UTF8, nullptr, compareRetiredCodes, nullptr);
        // The state lives as long as the connection: its destructor hangs on
        // a function that SQLite drops when the connection closes.
        sqlite3_create_function_v2(h, "aq_connection", 0, SQLITE_UTF8, state, fnGetdate, nullptr, nullptr,
                                   destroyState);
        const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
        sqlite3_create_function_v2(h, "getdate", 0, SQLITE_UTF8, nullptr, fnGetdate, nullptr, nullptr, nullptr);
        sqlite3_create_function_v2(h, "year", 1, det, nullptr, fnDatePart<0, 4>, nullptr, nullptr, nullptr);
        sqlite3_create_function_v2(h, "month", 1, det, nullptr, fnDatePart<5, 2>, nullptr, nullptr, nullptr);
        sqlite3_create_function_v2(h, "day", 1, det, nullptr, fnDatePart<8, 2>, nullptr, nullptr, nullptr);
        sqlite3_create_function_v2(h, "date_text", 1, det, nullptr, fnDateText<10>, nullptr, nullptr, nullptr);
        sqlite3_create_function_v2(h, "datetime_text", 1, det, nullptr, fnDateText<19>, nullptr, nullptr, nullptr);
        sqlite3_create_function_v2(h, "add_days", 2, det, nullptr, fnAddDays, nullptr, nullptr, nullptr);
        sqlite3_set_authorizer(h, authorize, state);
        sqlite3_progress_handler(h, 1000, pastDeadline, state);
    }

    QString columnSql(const ColumnDef& c) const override {
        switch (c.kind) {
        // Codes compare without regard to the case of ASCII letters, as
        // citext compares them on PostgreSQL; the server writes them without
        // trailing blanks.
        case ColKind::Code:
            return QStringLiteral("VARCHAR(%1) COLLATE NOCASE").arg(c.size);
        case ColKind::Bool:
            return QStringLiteral("BOOLEAN");
        case ColKind::DateTime:
            return QStringLiteral("TIMESTAMP");
        case ColKind::Time:
            return QStringLiteral("TIME");
        case ColKind::Blob:
            return QStringLiteral("BLOB");
        case ColKind::AutoInc:
            return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
        default:
            return commonColumnSql(c);
        }
    }

    QStringList setupSql() const override { return {}; }
    QStringList functionSql() const override { return {}; }
    QString beginSql() const override { return QStringLiteral("BEGIN IMMEDIATE"); }

    std::shared_ptr<void> writerTurn(QSqlDatabase& db) const override {
        using namespace sqlite_dialect_cpp;
        sqlite3* h = handleOf(db);
        const char* file = h ? sqlite3_db_filename(h, "main") : nullptr;
        if (!file || !*file)
            return nullptr; // a database of its own connection: no other writer here
        int wait = 5000;
        {
            QMutexLocker lock(&g_statesMutex);
            if (auto* s = g_states.value(h))
                wait = s->busyTimeoutMs;
        }
        std::recursive_timed_mutex& writers = writersOf(QString::fromUtf8(file));
        if (!writers.try_lock_for(std::chrono::milliseconds(wait)))
            throw DbBusy(err::kDb, QStringLiteral("database is locked"));
        return std::shared_ptr<void>(&writers, [h](void* m) {
            static_cast<std::recursive_timed_mutex*>(m)->unlock();
            // The log is copied outside the turn: other writers go on
            // meanwhile (a passive checkpoint never waits for them).
            bool copy = false;
            {
                QMutexLocker lock(&g_statesMutex);
                if (auto* s = g_states.value(h); s && s->walFrames >= kCheckpointFrames) {
                    s->walFrames = 0;
                    copy = true;
                }
            }
            if (copy)
                sqlite3_wal_checkpoint_v2(h, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        });
    }
    // Read procedures run on the reader connection in a deferred
    // transaction: one snapshot for all their reads, no writer's lock (WAL
    // readers never wait for a writer). The authorizer's read access, under
    // which their statements run, refuses every write.
    QString beginReadSql() const override { return QStringLiteral("BEGIN"); }
    QString migrationLockSql() const override { return QString(); }

    bool tableExists(QSqlDatabase& db, const QString& table) const override {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type IN ('table','view') AND name = ? COLLATE NOCASE"));
        q.addBindValue(table);
        return q.exec() && q.next();
    }

    bool namesCustomCodeCollation(QSqlDatabase& db) const override {
        return !sqlite_dialect_cpp::definitionsNamingRetiredCollation(db).isEmpty();
    }

    // The definitions are rewritten in place (SQLite's documented way to
    // change a declaration without copying the table) and the schema read
    // anew; the indexes of the tables concerned are then rebuilt under
    // NOCASE, all in the caller's transaction. No row changes: every pair of
    // codes NOCASE holds equal the old collation held equal too, so no
    // unique index can fail.
    bool retireCustomCodeCollation(QSqlDatabase& db) const override {
        using namespace sqlite_dialect_cpp;
        const QList<StoredDefinition> found = definitionsNamingRetiredCollation(db);
        if (found.isEmpty())
            return false;
        QSqlQuery q(db);
        const auto run = [&q](const QString& sql) {
            if (!q.exec(sql))
                throw Error(err::kDb, sql + QStringLiteral(": ") + q.lastError().text());
        };
        run(QStringLiteral("PRAGMA schema_version"));
        if (!q.next())
            throw Error(err::kDb, QStringLiteral("the schema version cannot be read"));
        const qint64 version = q.value(0).toLongLong();
        q.finish();
        run(QStringLiteral("PRAGMA writable_schema=ON"));
        try {
            QSqlQuery update(db);
            update.prepare(QStringLiteral("UPDATE sqlite_master SET sql = ? WHERE type = ? AND name = ?"));
            for (const StoredDefinition& d : found) {
                update.addBindValue(QString(d.sql).replace(retiredCollationClause(), QStringLiteral("COLLATE NOCASE")));
                update.addBindValue(d.type);
                update.addBindValue(d.name);
                if (!update.exec() || update.numRowsAffected() != 1)
                    throw Error(err::kDb, QStringLiteral("redeclaring %1: %2").arg(d.name, update.lastError().text()));
            }
            run(QStringLiteral("PRAGMA schema_version=%1").arg(version + 1));
        } catch (...) {
            q.exec(QStringLiteral("PRAGMA writable_schema=RESET"));
            throw;
        }
        // Off again, and the schema read anew from the rewritten definitions.
        run(QStringLiteral("PRAGMA writable_schema=RESET"));
        QSet<QString> tables;
        for (const StoredDefinition& d : found)
            if (d.type == u"table" || d.type == u"index")
                tables.insert(d.table);
        for (const QString& t : tables)
            run(QStringLiteral("REINDEX ") + quoteIdent(t));
        if (!definitionsNamingRetiredCollation(db).isEmpty())
            throw Error(err::kDb, QStringLiteral("the schema still names the collation %1")
                                      .arg(QLatin1String(kRetiredCollation)));
        return true;
    }

    void setClientStatements(QSqlDatabase& db, ClientAccess client) const override {
        sqlite3* h = handleOf(db);
        QMutexLocker lock(&g_statesMutex);
        if (auto* s = g_states.value(h))
            s->client = client;
    }

    void setDeadline(QSqlDatabase& db, qint64 ms) const override {
        sqlite3* h = handleOf(db);
        QMutexLocker lock(&g_statesMutex);
        if (auto* s = g_states.value(h))
            s->deadline = ms > 0 ? QDeadlineTimer(ms) : QDeadlineTimer(QDeadlineTimer::Forever);
    }

    // SQLITE_BUSY and SQLITE_LOCKED, with their extended codes.
    bool isBusy(const QSqlError& error) const override {
        bool ok = false;
        const int code = error.nativeErrorCode().toInt(&ok);
        return ok && (code % 256 == SQLITE_BUSY || code % 256 == SQLITE_LOCKED);
    }

    bool isTimeout(const QSqlError& error) const override {
        return error.nativeErrorCode() == QStringLiteral("9") || error.databaseText().contains(QStringLiteral("interrupted"));
    }

    bool forwardOnlyCursors() const override { return true; }
    bool separateReader() const override { return true; }

    // SQLite keeps a NUMERIC value that is not whole as an 8-byte float: exact
    // up to 15 significant digits. Whole amounts are stored as integers.
    bool storesExactly(aq::Decimal value) const override {
        const int64_t units = value.units() < 0 ? -value.units() : value.units();
        if (units % aq::Decimal::kOne == 0)
            return true;
        int digits = 0;
        for (int64_t u = units; u > 0; u /= 10)
            ++digits;
        int trailing = 0;
        for (int64_t u = units; u % 10 == 0 && u > 0; u /= 10)
            ++trailing;
        return digits - trailing <= 15;
    }

    // The statement itself tells which row is current, `positioned` adds
    // nothing: the driver steps onto the first row when it executes (and
    // keeps that row for its own next()), this reader onto the next row after
    // each. Once the driver's own next() has run, only it knows what was read.
    std::optional<bool> readRows(QSqlQuery& query, bool positioned, const QList<FieldDef>& fields,
                                 const QList<int>& hidden, qint64 limit,
                                 const std::function<void(Row&)>& take) const override {
        Q_UNUSED(positioned);
        using namespace sqlite_dialect_cpp;
        const QVariant h = query.result() ? query.result()->handle() : QVariant();
        if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0)
            return std::nullopt;
        sqlite3_stmt* stmt = *static_cast<sqlite3_stmt* const*>(h.constData());
        if (!stmt || sqlite3_column_count(stmt) != fields.size())
            return std::nullopt;
        if (query.at() == QSql::AfterLastRow) // the driver found no row at all
            return false;
        if (query.at() != QSql::BeforeFirstRow)
            return std::nullopt;
        const QList<bool> skip = hiddenMask(fields.size(), hidden);
        bool onRow = sqlite3_stmt_busy(stmt) && sqlite3_data_count(stmt) > 0;
        Row row;
        for (qint64 n = 0; onRow && (limit < 0 || n < limit); ++n) {
            row.reserve(fields.size());
            for (int i = 0; i < fields.size(); ++i)
                row.append(skip[i] ? QVariant() : readValue(stmt, i, fields[i].type));
            take(row);
            row.clear();
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) {
                sqlite3_reset(stmt);
                onRow = false;
            } else if (rc != SQLITE_ROW) {
                const QString message = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt)));
                sqlite3_reset(stmt);
                throw Error(err::kDb, message);
            }
        }
        return onRow;
    }

    QList<FieldDef> describe(QSqlQuery& query, const Catalog& catalog) const override {
        sqlite3_stmt* stmt = nullptr;
        const QVariant h = query.result() ? query.result()->handle() : QVariant();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3_stmt*") == 0)
            stmt = *static_cast<sqlite3_stmt* const*>(h.constData());
        const QSqlRecord rec = query.record();
        QList<ColumnOrigin> origins;
        for (int i = 0; i < rec.count(); ++i) {
            ColumnOrigin o;
            o.name = rec.fieldName(i);
            const char* decl = stmt ? sqlite3_column_decltype(stmt, i) : nullptr;
            if (stmt) {
                if (const char* t = sqlite3_column_table_name(stmt, i))
                    o.table = QString::fromUtf8(t);
                if (const char* c = sqlite3_column_origin_name(stmt, i))
                    o.column = QString::fromUtf8(c);
            }
            if (decl) {
                o.guess = fieldFromDeclType(o.name, QString::fromUtf8(decl));
            } else {
                o.guess.name = o.name;
                switch (rec.field(i).metaType().id()) {
                case QMetaType::Int:
                case QMetaType::LongLong:
                    o.guess.type = FieldType::LargeInt;
                    break;
                case QMetaType::Double:
                    o.guess.type = FieldType::Float;
                    break;
                case QMetaType::QByteArray:
                    o.guess.type = FieldType::Blob;
                    break;
                default:
                    o.guess.type = FieldType::String;
                }
            }
            origins.append(o);
        }
        return resolveFields(origins, catalog);
    }

    QString likeSql(const QString& expr, const QString& param, bool escaped) const override {
        // LIKE ignores the case of ASCII letters; Chinese has none. A pattern
        // with a fixed beginning becomes a range on a NOCASE index.
        return expr + QStringLiteral(" LIKE ") + param + (escaped ? QStringLiteral(" ESCAPE '\\'") : QString());
    }
    QString patternIndexSql(const QString& index, const QString& table, const QString& column) const override {
        return QStringLiteral("CREATE INDEX ") + index + QStringLiteral(" ON ") + table + u'(' + column +
               QStringLiteral(" COLLATE NOCASE)");
    }

    // An FTS5 table with the trigram tokenizer (<table>_Text) holds a copy of
    // the searched columns; its rowids are those of <table>_TextKeys, which
    // gives each key a number of its own (the table's own rowids may change
    // on VACUUM). Triggers keep both up to date with the table, also when a
    // row is replaced without delete triggers.
    QStringList textIndexSql(const TableDef& table, const QString& key, const QStringList& columns) const override {
        const ColumnDef* keyColumn = table.column(key);
        if (!keyColumn)
            throw Error(err::kDb, QStringLiteral("text index of %1: no column %2").arg(table.name, key));
        const QString t = table.name, text = t + QStringLiteral("_Text"), keys = t + QStringLiteral("_TextKeys");
        QStringList newValues, oldValues;
        for (const QString& c : columns)
            newValues << QStringLiteral("new.") + c;
        const QString cols = columns.join(QStringLiteral(", "));
        const QString dropOld = QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT Id FROM %2 WHERE %3 = %4.%3); ");
        const QString addNew = QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (new.%2); "
                                              "INSERT INTO %3 (rowid, %4) SELECT Id, %5 FROM %1 WHERE %2 = new.%2; ")
                                   .arg(keys, key, text, cols, newValues.join(QStringLiteral(", ")));
        return {
            QStringLiteral("CREATE TABLE %1 (Id INTEGER PRIMARY KEY, %2 NOT NULL UNIQUE)")
                .arg(keys, key + u' ' + columnSql(*keyColumn)),
            QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, tokenize = 'trigram')").arg(text, cols),
            QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(keys, key, t),
            QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT K.Id, %3 FROM %4 K JOIN %5 T ON T.%6 = K.%6")
                .arg(text, cols, QStringLiteral("T.") + columns.join(QStringLiteral(", T.")), keys, t, key),
            QStringLiteral("CREATE TRIGGER %1_ai AFTER INSERT ON %2 BEGIN ").arg(text, t) +
                dropOld.arg(text, keys, key, QStringLiteral("new")) + addNew + QStringLiteral("END"),
            QStringLiteral("CREATE TRIGGER %1_au AFTER UPDATE OF %2 ON %3 BEGIN ")
                    .arg(text, (columns.contains(key, Qt::CaseInsensitive) ? columns : columns + QStringList{key})
                                   .join(QStringLiteral(", ")),
                         t) +
                dropOld.arg(text, keys, key, QStringLiteral("old")) +
                QStringLiteral("DELETE FROM %1 WHERE %2 = old.%2; ").arg(keys, key) + addNew + QStringLiteral("END"),
            QStringLiteral("CREATE TRIGGER %1_ad AFTER DELETE ON %2 BEGIN ").arg(text, t) +
                dropOld.arg(text, keys, key, QStringLiteral("old")) +
                QStringLiteral("DELETE FROM %1 WHERE %2 = old.%2; END").arg(keys, key),
        };
    }
    // The trigram index answers a phrase of three or more characters; the
    // phrase in double quotes takes every other character literally. The
    // keys are found first and bound as a list: SQLite moves a condition into
    // a DISTINCT or grouped statement (the customer picker's) only when it
    // holds no subquery, and the list becomes lookups by key there. A phrase
    // found in more rows than kMaxTextKeys is left to reading the table.
    static constexpr int kMaxTextKeys = 5000;
    QString textMatchSql(const QString& table, const QString& key, const QString& column, const QString& keyExpr,
                         const QString& text, const std::function<QString(const QVariant&)>& bind,
                         const KeyLookup& lookup) const override {
        if (text.toUcs4().size() < 3)
            return {};
        QString phrase = text;
        phrase.replace(u'"', QStringLiteral("\"\""));
        const QString match = QStringLiteral("{%1} : \"%2\"").arg(column, phrase);
        const QString t = table + QStringLiteral("_Text");
        const QString keys = QStringLiteral("SELECT K.%1 FROM %2 JOIN %3_TextKeys K ON K.Id = %2.rowid WHERE %2 MATCH %4")
                                 .arg(key, t, table);
        if (!lookup)
            return keyExpr + QStringLiteral(" IN (") + keys.arg(bind(match)) + u')';
        const QVariantList found =
            lookup(keys.arg(QStringLiteral(":aq_text")) + QStringLiteral(" LIMIT %1").arg(kMaxTextKeys + 1),
                   {{QStringLiteral("aq_text"), match}});
        if (found.size() > kMaxTextKeys)
            return {};
        if (found.isEmpty())
            return QStringLiteral("1=0");
        QStringList names;
        for (const QVariant& v : found)
            names << bind(v);
        return keyExpr + QStringLiteral(" IN (") + names.join(QStringLiteral(", ")) + u')';
    }

    // SQLite plans from sqlite_stat1, which only ANALYZE writes. Without it
    // the planner takes every table for a million rows without telling
    // selective indexes from others, and prefers scanning a table in the
    // order a list asks for to finding its few rows by index. A table that
    // holds its real size is analysed; a smaller one gets the figures of
    // the size it is meant for, which stay right as it grows.
    void ensurePlannerEstimates(QSqlDatabase& db, const PlannerEstimate& e) const override {
        const QString table = quoteIdent(e.table);
        const auto run = [&db](const QString& sql, const QVariantList& values = {}) {
            QSqlQuery q(db);
            if (!q.prepare(sql))
                throw Error(err::kDb, q.lastError().text());
            for (const QVariant& v : values)
                q.addBindValue(v);
            if (!q.exec())
                throw Error(err::kDb, q.lastError().text());
            return q;
        };
        run(QStringLiteral("ANALYZE ") + table);
        QSqlQuery count = run(QStringLiteral("SELECT COUNT(*) FROM ") + table);
        if (count.next() && count.value(0).toLongLong() >= e.rows)
            return;
        count.finish();
        run(QStringLiteral("DELETE FROM sqlite_stat1 WHERE tbl = ? COLLATE NOCASE"), {e.table});
        struct IndexInfo {
            QString name;
            bool unique = false;
        };
        QList<IndexInfo> indexes;
        QSqlQuery list = run(QStringLiteral("SELECT name, \"unique\" FROM pragma_index_list(?)"), {e.table});
        while (list.next())
            indexes << IndexInfo{list.value(0).toString(), list.value(1).toInt() != 0};
        list.finish();
        for (const IndexInfo& index : std::as_const(indexes)) {
            QSqlQuery cols = run(QStringLiteral("SELECT COUNT(*) FROM pragma_index_info(?)"), {index.name});
            const int columns = cols.next() ? cols.value(0).toInt() : 1;
            cols.finish();
            int perKey = 10;
            for (auto it = e.rowsPerKey.cbegin(); it != e.rowsPerKey.cend(); ++it)
                if (it.key().compare(index.name, Qt::CaseInsensitive) == 0)
                    perKey = it.value();
            QString stat = QString::number(e.rows);
            for (int c = 1; c <= columns; ++c)
                stat += u' ' + QString::number(index.unique && c == columns ? 1 : qMax(1, perKey));
            run(QStringLiteral("INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES (?, ?, ?)"),
                {e.table, index.name, stat});
        }
        if (indexes.isEmpty())
            run(QStringLiteral("INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES (?, NULL, ?)"),
                {e.table, QString::number(e.rows)});
        // Loads the figures into this connection's planner; others read
        // them when they next load the schema.
        run(QStringLiteral("ANALYZE sqlite_schema"));
    }

    std::function<void()> canceller(QSqlDatabase& db) const override {
        sqlite3* h = handleOf(db);
        return [h] {
            if (h)
                sqlite3_interrupt(h);
        };
    }

    bool isKeyViolation(const QSqlError& error) const override {
        return error.databaseText().contains(QStringLiteral("UNIQUE constraint failed")) ||
               error.databaseText().contains(QStringLiteral("PRIMARY KEY"));
    }
};

} // namespace sqlite_dialect_cpp
} // namespace

const Dialect& sqliteDialect() {
    using namespace sqlite_dialect_cpp;
    static const SqliteDialect d;
    return d;
}

} // namespace aq::server
