/*
 * Opens and closes named Qt SQL connections, guards transactions and savepoints, and runs SQL with
 * named parameters. The three ways to run such a statement share prepared() and bindAndRun(),
 * which turns a refusal into the matching Error. PreparedStatements relies on its caller to hand a
 * statement back with keep(), while KeptStatements wraps the query in a KeptResult that returns it
 * to the Pool by itself. Both caches find a statement by connection name, client access, direction
 * and text, and must be emptied before closeDatabase() removes their connections.
 */
#include "platform/appserver/db/Database.h"

#include "platform/catalog/StatementCatalog.h"

#include <QAtomicInteger>
#include <QSqlDriver>
#include <QSqlRecord>
#include <QSqlResult>
#include <atomic>
#include <mutex>

namespace aq::server {

QString uniqueConnectionName(const QString& prefix) {
    // Atomic, so threads opening connections at once get different numbers.
    static QAtomicInteger<quint64> counter;
    return prefix + u'-' + QString::number(++counter);
}

QSqlDatabase openDatabase(const DbConfig& config, const ServerSettings& settings, const QString& connectionName) {
    const Dialect& dialect = Dialect::forBackend(config.backend);
    QSqlDatabase db = QSqlDatabase::addDatabase(dialect.driverName(), connectionName);
    if (!db.isValid()) {
        QSqlDatabase::removeDatabase(connectionName);
        throw Error(err::kDb, QStringLiteral("database driver %1 is not installed").arg(dialect.driverName()));
    }
    dialect.configure(db, config);
    // Has the driver hand over exact numbers as text, so that an amount reaches Decimal without
    // first being rounded to a double.
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!db.open()) {
        // Taken now because the next line gives up the handle holding the error. Qt wants no copy
        // of the handle left when a connection is removed.
        const QString message = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw Error(err::kDb, QStringLiteral("cannot open the database %1: %2").arg(config.displaySpec(), message));
    }
    try {
        dialect.prepareConnection(db, settings);
    } catch (...) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw;
    }
    return db;
}

QString ConnectionSpec::key() const {
    // A port that was not set still shows, as in QSQLITE||-1||/data/a.db| for a plain file.
    return driver + u'|' + host + u'|' + QString::number(port) + u'|' + user + u'|' + database + u'|' + options;
}

ConnectionSpec connectionSpec(const QSqlDatabase& db) {
    return ConnectionSpec{db.driverName(), db.databaseName(), db.hostName(), db.port(),
                          db.userName(), db.password(), db.connectOptions()};
}

QSqlDatabase openDatabase(const ConnectionSpec& spec, const Dialect& dialect, const ServerSettings& settings,
                          const QString& connectionName) {
    QSqlDatabase db = QSqlDatabase::addDatabase(spec.driver, connectionName);
    db.setDatabaseName(spec.database);
    db.setHostName(spec.host);
    db.setPort(spec.port);
    db.setUserName(spec.user);
    db.setPassword(spec.password);
    db.setConnectOptions(spec.options);
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!db.open()) {
        const QString message = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw Error(err::kDb, QStringLiteral("cannot open the database: %1").arg(message));
    }
    try {
        dialect.prepareConnection(db, settings);
    } catch (...) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw;
    }
    return db;
}

void closeDatabase(const QString& connectionName) {
    {
        // The false keeps Qt from opening a closed connection just to close it. The block ends the
        // handle's life before removeDatabase(), which expects no copy in use.
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

QString dbMessage(const QSqlError& error) {
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

bool readRows(const Dialect& dialect, QSqlQuery& query, bool positioned, const QList<FieldDef>& fields,
              const QList<int>& hidden, qint64 limit, const std::function<void(Row&)>& take) {
    if (const std::optional<bool> rest = dialect.readRows(query, positioned, fields, hidden, limit, take))
        return *rest;
    // A positioned query already stands on an unread row, and next() would skip it.
    bool onRow = positioned || query.next();
    Row r;
    // The query steps on after take, so with limit 2 on three rows it ends on the third and the
    // answer is true; the caller then goes on with positioned set. A limit of 0 takes nothing and
    // only tells whether there is a row.
    for (qint64 n = 0; onRow && (limit < 0 || n < limit); ++n) {
        // r is not cleared between rows: take must move the values out or empty the row, or the
        // next values are appended behind them.
        r.reserve(fields.size());
        for (int i = 0; i < fields.size(); ++i)
            r.append(hidden.contains(i) ? QVariant() : Dialect::fromDb(query.value(i), fields[i].type));
        take(r);
        onRow = query.next();
    }
    return onRow;
}

QSqlQuery runSql(QSqlDatabase db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw Error(err::kDb, dbMessage(q.lastError()));
    return q;
}

DbTransaction::DbTransaction(QSqlDatabase db, const Dialect& dialect, Access access) : m_db(db) {
    const QString begin = access == Access::Read ? dialect.beginReadSql() : dialect.beginSql();
    if (begin.isEmpty())
        return;
    // The turn is taken before BEGIN. If BEGIN throws, the destructor does not run, but the
    // finished member m_turn is still destroyed and gives the turn up.
    if (access == Access::Write)
        m_turn = dialect.writerTurn(m_db);
    runSql(m_db, begin);
    m_open = true;
}

DbTransaction::~DbTransaction() {
    // Errors are dropped, as a destructor must not throw. m_turn is destroyed after this body, so
    // the turn ends only once the ROLLBACK has run.
    if (m_open) {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("ROLLBACK"));
    }
}

void DbTransaction::commit() {
    if (!m_open)
        return;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("COMMIT"))) {
        // Read before the ROLLBACK, which reuses q and would overwrite the error. Clearing m_open
        // then spares the destructor a second ROLLBACK.
        const QString message = dbMessage(q.lastError());
        q.exec(QStringLiteral("ROLLBACK"));
        m_open = false;
        m_turn.reset();
        throw Error(err::kDb, message);
    }
    m_open = false;
    m_turn.reset();
}

void DbTransaction::rollback() {
    if (!m_open)
        return;
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("ROLLBACK"));
    m_open = false;
    m_turn.reset();
}

Savepoint::Savepoint(QSqlDatabase db, QString name) : m_db(db), m_name(std::move(name)) {
    runSql(m_db, QStringLiteral("SAVEPOINT ") + m_name);
    m_open = true;
}

Savepoint::~Savepoint() {
    if (m_open)
        rollback();
}

void Savepoint::release() {
    if (!m_open)
        return;
    runSql(m_db, QStringLiteral("RELEASE SAVEPOINT ") + m_name);
    m_open = false;
}

void Savepoint::rollback() {
    if (!m_open)
        return;
    m_open = false;
    QSqlQuery q(m_db);
    // ROLLBACK TO undoes the work but leaves the savepoint standing, so a RELEASE has to remove
    // it. Errors are ignored, since the destructor comes this way too.
    q.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_name);
    q.exec(QStringLiteral("RELEASE SAVEPOINT ") + m_name);
}

namespace {
namespace database_cpp {

std::mutex g_observerMutex;
std::shared_ptr<StatementObserver> g_observer;
// Spares each statement the mutex while no observer is set. It is only a hint, hence the relaxed
// load: observe() checks g_observer itself under the lock.
std::atomic<bool> g_observed{false};

void observe(const QSqlQuery& q, const QVariantMap& params) {
    std::shared_ptr<StatementObserver> observer;
    {
        std::lock_guard lock(g_observerMutex);
        // The copy keeps the observer alive while it is called outside the lock, so it may even
        // replace itself.
        observer = g_observer;
    }
    if (observer)
        (*observer)(q.lastQuery(), params);
}

void bindAndRun(QSqlQuery& q, const Dialect& dialect, const QStringList& names, const QVariantMap& params) {
    if (g_observed.load(std::memory_order_relaxed))
        observe(q, params);
    for (const QString& name : names) {
        auto it = params.constFind(name);
        if (it == params.cend()) {
            // Only a name not found in its exact case costs this scan. The map is sorted, so for
            // :id with both ID and Id given, ID wins.
            for (auto j = params.cbegin(); j != params.cend(); ++j) {
                if (j.key().compare(name, Qt::CaseInsensitive) == 0) {
                    it = j;
                    break;
                }
            }
        }
        if (it == params.cend())
            throw Error(err::kArgs, QStringLiteral("parameter :%1 has no value").arg(name));
        q.bindValue(u':' + name, dialect.toDb(it.value()));
    }
    if (!q.exec()) {
        const QSqlError e = q.lastError();
        const QString code = e.nativeErrorCode();
        if (code == QStringLiteral("40001") || code == QStringLiteral("40P01"))
            throw DbConflict(err::kDb, dbMessage(e));
        if (dialect.isKeyViolation(e))
            throw DbKeyViolation(err::kDb, dbMessage(e));
        if (dialect.isBusy(e))
            throw DbBusy(err::kDb, dbMessage(e));
        throw Error(err::kDb, dbMessage(e));
    }
}

QSqlQuery prepared(QSqlDatabase db, const QString& sql, bool forwardOnly) {
    QSqlQuery q(db);
    // Has to be set before prepare(), which is why the caches keep the direction in their keys.
    q.setForwardOnly(forwardOnly);
    if (!q.prepare(sql))
        throw Error(err::kDb, dbMessage(q.lastError()));
    return q;
}

} // namespace database_cpp
} // namespace

void setStatementObserver(StatementObserver observer) {
    using namespace database_cpp;
    std::lock_guard lock(g_observerMutex);
    g_observer = observer ? std::make_shared<StatementObserver>(std::move(observer)) : nullptr;
    g_observed = bool(g_observer);
}

QSqlQuery runStatement(QSqlDatabase db, const Dialect& dialect, const QString& sql, const QVariantMap& params,
                       bool forwardOnly) {
    using namespace database_cpp;
    QSqlQuery q = prepared(db, sql, forwardOnly);
    bindAndRun(q, dialect, statements::placeholderNames(sql), params);
    return q;
}

PreparedStatements::Statement PreparedStatements::run(QSqlDatabase db, const Dialect& dialect, const QString& sql,
                                                      const QVariantMap& params, Dialect::ClientAccess access,
                                                      bool forwardOnly) {
    using namespace database_cpp;
    // For connection c-1, access value 0 and forward-only, the key is c-1, 0f and the SQL text,
    // each on its own line.
    QString key = db.connectionName() + u'\n' + QString::number(int(access)) + (forwardOnly ? u'f' : u's') + u'\n' + sql;
    auto it = m_kept.find(key);
    if (it != m_kept.end()) {
        // From here s belongs to this run alone, so a nested run of the same text prepares
        // another. If the run throws, s is destroyed, not put back.
        Statement s = std::move(it->second);
        m_kept.erase(it);
        try {
            ++s.runs;
            bindAndRun(s.query, dialect, s.names, params);
            return s;
        } catch (const Error&) {
            // PostgreSQL refuses a kept plan whose result a schema change
            // altered ("cached plan must not change result type"); a new
            // statement is planned afresh.
            if (s.query.lastError().nativeErrorCode() != QStringLiteral("0A000"))
                throw;
        }
    }
    // Its first run is already counted and its fields are empty; a kept statement comes back with
    // the fields its caller filled in.
    Statement s{prepared(db, sql, forwardOnly), statements::placeholderNames(sql), {}, std::move(key), 1,
                dialect.preparedStatementRuns()};
    bindAndRun(s.query, dialect, s.names, params);
    return s;
}

void PreparedStatements::keep(Statement&& statement) {
    // A maxRuns of 0 sets no limit. With 5, a statement is kept after its fourth run and dropped
    // after the fifth.
    if (statement.key.isEmpty() || (statement.maxRuns > 0 && statement.runs >= statement.maxRuns))
        return;
    // Reset: a kept statement holds no rows and no read snapshot.
    statement.query.finish();
    // Putting back a known key does not grow the map, so nothing is dropped for it. Otherwise the
    // one to go is whatever the unordered map lists first, not the oldest.
    if (int(m_kept.size()) >= m_capacity && !m_kept.contains(statement.key))
        m_kept.erase(m_kept.begin());
    QString key = statement.key;
    m_kept.insert_or_assign(std::move(key), std::move(statement));
}

struct KeptStatements::Pool {
    struct Idle {
        QSqlQuery query;
        QStringList names;
        quint64 used = 0;
    };
    std::mutex mutex;
    // Each list runs from the longest waiting to the latest returned, as entries are appended with
    // a rising clock; the eviction relies on this. count is the sum of the lists' lengths.
    std::unordered_map<QString, std::vector<Idle>> idle;
    int count = 0;
    int capacity = 0;
    quint64 clock = 0;
    qint64 prepares = 0;

    // Hands a statement back; the least recently used go when too many wait.
    void giveBack(const QString& key, QSqlQuery&& query, const QStringList& names) {
        query.finish(); // no rows, no read snapshot
        std::vector<Idle> dropped; // destroyed outside the lock
        {
            std::lock_guard lock(mutex);
            std::vector<Idle>& list = idle[key];
            // More of one text than a nesting needs are not kept.
            if (list.size() >= 4) {
                dropped.push_back(Idle{std::move(query), {}, 0});
                return;
            }
            list.push_back(Idle{std::move(query), names, ++clock});
            ++count;
            // Comparing the first entry of each list finds the oldest of all. With capacity 2 and
            // entries used at 4, 7 and 9, the 4 goes; with capacity 0 the statement just returned
            // goes at once.
            while (count > capacity) {
                auto oldest = idle.end();
                for (auto it = idle.begin(); it != idle.end(); ++it)
                    if (!it->second.empty() &&
                        (oldest == idle.end() || it->second.front().used < oldest->second.front().used))
                        oldest = it;
                if (oldest == idle.end())
                    break;
                dropped.push_back(std::move(oldest->second.front()));
                oldest->second.erase(oldest->second.begin());
                if (oldest->second.empty())
                    idle.erase(oldest);
                --count;
            }
        }
    }
};

namespace {
namespace database_cpp {

// The result of a kept statement while a caller reads it: every call goes
// to the statement's own query; destroyed (or finished), it hands the
// statement back to its pool, reset.
class KeptResult final : public QSqlResult {
public:
    // QSqlQuery goes by the state held in its QSqlResult: without active and select copied here,
    // next() on the outer query would answer false at once.
    KeptResult(std::weak_ptr<KeptStatements::Pool> pool, QString key, QSqlQuery&& query, QStringList names)
        : QSqlResult(query.driver()), m_pool(std::move(pool)), m_key(std::move(key)), m_query(std::move(query)),
          m_names(std::move(names)) {
        setQuery(m_query->lastQuery());
        setForwardOnly(m_query->isForwardOnly());
        setNumericalPrecisionPolicy(m_query->numericalPrecisionPolicy());
        setSelect(m_query->isSelect());
        setActive(m_query->isActive());
        setAt(m_query->at());
    }
    ~KeptResult() override { giveBack(); }

protected:
    QVariant data(int i) override { return m_query ? m_query->value(i) : QVariant(); }
    bool isNull(int i) override { return !m_query || m_query->isNull(i); }
    bool reset(const QString&) override {
        setLastError(QSqlError(QStringLiteral("a kept statement runs only its own text"), QString(),
                               QSqlError::StatementError));
        return false;
    }
    bool fetch(int i) override { return m_query && moved(m_query->seek(i)); }
    bool fetchFirst() override {
        // QSqlQuery::next() asks for fetchFirst() while it stands before the first row, so that
        // case is passed on as a plain step.
        return m_query && moved(m_query->at() == QSql::BeforeFirstRow ? m_query->next() : m_query->first());
    }
    bool fetchLast() override { return m_query && moved(m_query->last()); }
    bool fetchNext() override { return m_query && moved(m_query->next()); }
    bool fetchPrevious() override { return m_query && moved(m_query->previous()); }
    int size() override { return m_query ? m_query->size() : -1; }
    int numRowsAffected() override { return m_query ? m_query->numRowsAffected() : -1; }
    QSqlRecord record() const override { return m_query ? m_query->record() : QSqlRecord(); }
    QVariant lastInsertId() const override { return m_query ? m_query->lastInsertId() : QVariant(); }
    QVariant handle() const override {
        return m_query && m_query->result() ? m_query->result()->handle() : QVariant();
    }
    // QSqlQuery::finish() arrives here, so a caller can free the statement early; from then on the
    // accessors answer as for an empty result.
    void detachFromResultSet() override { giveBack(); }
    bool nextResult() override { return false; }

private:
    // Copies the inner position and error outward, since the outer query decides by them whether
    // value() may read and what lastError() says.
    bool moved(bool ok) {
        setAt(m_query->at());
        if (m_query->lastError().isValid())
            setLastError(m_query->lastError());
        return ok;
    }
    void giveBack() {
        if (!m_query)
            return;
        // Emptying m_query first makes a second call, such as the destructor's after finish(), do
        // nothing. If the pool is gone, the local query is simply destroyed here.
        QSqlQuery query = std::move(*m_query);
        m_query.reset();
        if (std::shared_ptr<KeptStatements::Pool> pool = m_pool.lock())
            pool->giveBack(m_key, std::move(query), m_names);
    }

    std::weak_ptr<KeptStatements::Pool> m_pool;
    QString m_key;
    std::optional<QSqlQuery> m_query;
    QStringList m_names;
};

} // namespace database_cpp
} // namespace

KeptStatements::KeptStatements(int capacity) : m_pool(std::make_shared<Pool>()) { m_pool->capacity = capacity; }

KeptStatements::~KeptStatements() { clear(); }

void KeptStatements::clear() {
    // Filled under the lock but destroyed after it, so other threads do not wait while the
    // statements are freed.
    std::unordered_map<QString, std::vector<Pool::Idle>> dropped;
    {
        std::lock_guard lock(m_pool->mutex);
        dropped.swap(m_pool->idle);
        m_pool->count = 0;
    }
}

int KeptStatements::size() const {
    std::lock_guard lock(m_pool->mutex);
    return m_pool->count;
}

qint64 KeptStatements::prepares() const {
    std::lock_guard lock(m_pool->mutex);
    return m_pool->prepares;
}

QSqlQuery KeptStatements::run(QSqlDatabase db, const Dialect& dialect, const QString& sql, const QVariantMap& params,
                              Dialect::ClientAccess access, bool forwardOnly) {
    using namespace database_cpp;
    QString key = db.connectionName() + u'\n' + QString::number(int(access)) + (forwardOnly ? u'f' : u's') + u'\n' + sql;
    std::optional<Pool::Idle> kept;
    {
        std::lock_guard lock(m_pool->mutex);
        auto it = m_pool->idle.find(key);
        if (it != m_pool->idle.end()) {
            // Taking the latest returned lets spare copies of a text age at the front until they
            // are evicted.
            kept = std::move(it->second.back());
            it->second.pop_back();
            if (it->second.empty())
                m_pool->idle.erase(it);
            --m_pool->count;
        }
    }
    if (kept) {
        try {
            bindAndRun(kept->query, dialect, kept->names, params);
            return QSqlQuery(new KeptResult(m_pool, std::move(key), std::move(kept->query), std::move(kept->names)));
        } catch (const Error&) {
            // PostgreSQL refuses a kept plan whose result a schema change
            // altered ("cached plan must not change result type"): such a
            // statement is prepared afresh. Any other refusal is the
            // values' or the transaction's, and the statement stays good.
            if (kept->query.lastError().nativeErrorCode() != QStringLiteral("0A000")) {
                m_pool->giveBack(key, std::move(kept->query), kept->names);
                throw;
            }
        }
    }
    QSqlQuery q = prepared(db, sql, forwardOnly);
    QStringList names = statements::placeholderNames(sql);
    {
        std::lock_guard lock(m_pool->mutex);
        ++m_pool->prepares;
    }
    try {
        bindAndRun(q, dialect, names, params);
    } catch (const Error&) {
        // The text was prepared, so the statement is worth keeping though this run was refused; a
        // failed prepare throws above and leaves nothing to keep.
        m_pool->giveBack(key, std::move(q), names);
        throw;
    }
    return QSqlQuery(new KeptResult(m_pool, std::move(key), std::move(q), std::move(names)));
}

} // namespace aq::server
