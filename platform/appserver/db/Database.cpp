#include "platform/appserver/db/Database.h"

#include "platform/catalog/StatementCatalog.h"

#include <QAtomicInteger>
#include <QSqlDriver>

namespace aq::server {

QString uniqueConnectionName(const QString& prefix) {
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
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!db.open()) {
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
    bool onRow = positioned || query.next();
    Row r;
    for (qint64 n = 0; onRow && (limit < 0 || n < limit); ++n) {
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
    runSql(m_db, begin);
    m_open = true;
}

DbTransaction::~DbTransaction() {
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
        const QString message = dbMessage(q.lastError());
        q.exec(QStringLiteral("ROLLBACK"));
        m_open = false;
        throw Error(err::kDb, message);
    }
    m_open = false;
}

void DbTransaction::rollback() {
    if (!m_open)
        return;
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("ROLLBACK"));
    m_open = false;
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
    q.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_name);
    q.exec(QStringLiteral("RELEASE SAVEPOINT ") + m_name);
}

namespace {
namespace database_cpp {

void bindAndRun(QSqlQuery& q, const Dialect& dialect, const QStringList& names, const QVariantMap& params) {
    for (const QString& name : names) {
        auto it = params.constFind(name);
        if (it == params.cend()) {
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
        throw Error(err::kDb, dbMessage(e));
    }
}

QSqlQuery prepared(QSqlDatabase db, const QString& sql, bool forwardOnly) {
    QSqlQuery q(db);
    q.setForwardOnly(forwardOnly);
    if (!q.prepare(sql))
        throw Error(err::kDb, dbMessage(q.lastError()));
    return q;
}

} // namespace database_cpp
} // namespace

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
    QString key = db.connectionName() + u'\n' + QString::number(int(access)) + (forwardOnly ? u'f' : u's') + u'\n' + sql;
    auto it = m_kept.find(key);
    if (it != m_kept.end()) {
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
    Statement s{prepared(db, sql, forwardOnly), statements::placeholderNames(sql), {}, std::move(key), 1,
                dialect.preparedStatementRuns()};
    bindAndRun(s.query, dialect, s.names, params);
    return s;
}

void PreparedStatements::keep(Statement&& statement) {
    if (statement.key.isEmpty() || (statement.maxRuns > 0 && statement.runs >= statement.maxRuns))
        return;
    // Reset: a kept statement holds no rows and no read snapshot.
    statement.query.finish();
    if (int(m_kept.size()) >= m_capacity && !m_kept.contains(statement.key))
        m_kept.erase(m_kept.begin());
    QString key = statement.key;
    m_kept.insert_or_assign(std::move(key), std::move(statement));
}

} // namespace aq::server
