// Statements that administrators store in the database (custom reports,
// pick lists of report parameters) are SQL text the program does not know.
// They run read only and can read only what a report may show, whatever the
// text: on PostgreSQL as a server-side cursor in a read-only transaction
// under the report role (SET LOCAL ROLE, SET LOCAL statement_timeout),
// rolled back when its rows are read or it is given up, so no setting it
// makes outlives it; on SQLite on the reader connection under the
// authorizer's Stored access and a deadline. Rows travel in packets, at most
// maxStoredRows in all. Rules: docs/server.md "Stored statements".

#include "platform/appserver/core/ProviderService.h"
#include "platform/appserver/core/StatementRunner.h"
#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/Schema.h"

#include <QRegularExpression>

namespace aq::server {
namespace {
namespace stored_statements_cpp {

const QString kCursorName = QStringLiteral("aq_stored");

// The statement without its quoted texts and comments (blanked), so that
// the checks below see only what the database reads as code.
QString codeOf(const QString& sql) {
    QString out = sql;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == u'\'') {
            qsizetype j = i + 1;
            for (; j < n; ++j) {
                if (sql[j] == u'\'') {
                    if (j + 1 < n && sql[j + 1] == u'\'')
                        ++j;
                    else
                        break;
                }
            }
            for (qsizetype k = i + 1; k < qMin(j, n); ++k)
                out[k] = u' ';
            i = j;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n')
                out[i++] = u' ';
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            for (qsizetype k = i; k < stop; ++k)
                out[k] = u' ';
            i = stop - 1;
        }
    }
    return out;
}

// SQLite compares a text with a number as never equal: a report's number
// is bound as a number (reports show, they do not book money).
QVariant numberAsNumber(const QVariant& bound, const QVariant& value) {
    if (value.metaType() != QMetaType::fromType<Decimal>())
        return bound;
    const Decimal d = value.value<Decimal>();
    if (d.units() % Decimal::kOne == 0)
        return QVariant(qlonglong(d.toInt64()));
    return QVariant(d.toDouble());
}

[[noreturn]] void refuseText(const QString& why) {
    throw Error(err::kAuth, QStringLiteral("报表语句不允许%1!").arg(why));
}

// What no stored statement may name, whatever the role would allow: the
// server's own tables and the password column, the backends' catalogues,
// and the functions that run SQL text, change settings (SET ROLE among them)
// or reach outside the database.
void checkStoredText(const QString& sql) {
    if (sql.trimmed().isEmpty())
        refuseText(QStringLiteral("为空"));
    if (sql.size() > 20000)
        refuseText(QStringLiteral("超过 20000 个字符"));
    const QString code = codeOf(sql).toLower();
    static const QRegularExpression start(QStringLiteral("^\\s*(select|with)\\b"));
    if (!start.match(code).hasMatch())
        refuseText(QStringLiteral("是查询(SELECT 或 WITH)以外的语句"));
    QString body = code.trimmed();
    if (body.endsWith(u';'))
        body.chop(1);
    if (body.contains(u';'))
        refuseText(QStringLiteral("含有多条语句"));
    static const QRegularExpression forbidden(QStringLiteral(
        "(\\bpg_\\w*|\\binformation_schema\\b|\\bsqlite_\\w*|\\bsupassword\\b|\\bsy_online\\b|\\bsy_loginfails\\b|"
        "\\bschema_version\\b|\\bset_config\\b|\\bcurrent_setting\\b|\\w*_to_xml\\w*|\\bts_stat\\b|\\bts_rewrite\\b|"
        "\\bdblink\\w*|\\blo_\\w+|\\bu&|\\bcopy\\b|\\bload_extension\\b)"));
    const auto m = forbidden.match(code);
    if (m.hasMatch())
        refuseText(QStringLiteral("使用“%1”").arg(m.captured(1)));
}

} // namespace stored_statements_cpp
} // namespace

QSqlDatabase ProviderService::storedDb() {
    if (!m_stored.isOpen()) {
        m_storedName = m_db.connectionName() + QStringLiteral("-stored");
        m_stored = openDatabase(connectionSpec(m_db), m_dialect, m_settings, m_storedName);
        if (m_readerHook)
            m_readerHook(m_stored);
    }
    return m_stored;
}

void ProviderService::endStored() {
    if (m_storedCursor < 0)
        return;
    QSqlQuery q(m_stored);
    q.exec(QStringLiteral("ROLLBACK"));
    m_cursors.erase(m_storedCursor);
    m_storedCursor = -1;
}

void ProviderService::dropCursor(std::map<qint64, Cursor>::iterator it) {
    const bool ends = it->first == m_storedCursor;
    m_cursors.erase(it);
    if (ends)
        endStored();
}

DataPacket ProviderService::runStored(const QString& sql, const QVariantMap& values, bool bindsCompany,
                                      int packetRecords, bool keepCursor) {
    using namespace stored_statements_cpp;
    checkStoredText(sql);
    // The company rule of the catalogue holds here too: a session that may
    // not work in every company runs no statement over a table with a
    // company column unless a company it works in is bound.
    refreshOperatorCache();
    if (!m_allCompanies && !bindsCompany)
        for (const QString& t : statements::tablesNamed(codeOf(sql)))
            if (!companyColumnOf(t).isEmpty())
                throw Error(err::kAuth, QStringLiteral("报表语句读取了分公司的数据表 %1,却没有公司参数,"
                                                       "只有总公司操作员可以运行!")
                                            .arg(t));
    for (const QString& name : statements::placeholderNames(sql))
        if (!values.contains(name))
            throw Error(err::kArgs, QStringLiteral("报表语句的参数 :%1 没有值").arg(name.left(50)));
    if (packetRecords <= 0 || packetRecords > kMaxPacketRows)
        packetRecords = kMaxPacketRows;
    const auto timeout = [this](const QSqlError& e) {
        return m_dialect.isTimeout(e)
                   ? Error(err::kLimit, QStringLiteral("查询超过 %1 秒仍未完成,已停止,请缩小查询范围!")
                                            .arg(m_settings.storedStatementMs / 1000))
                   : Error(err::kDb, dbMessage(e));
    };
    Cursor c;
    c.stored = true;
    if (m_dialect.storedCursors()) {
        QSqlDatabase db = storedDb();
        endStored(); // one stored statement at a time on its connection
        runSql(db, QStringLiteral("BEGIN TRANSACTION READ ONLY"));
        m_storedCursor = 0;
        try {
            const QString role = m_dialect.reportRole(db);
            QSqlQuery setRole(db);
            if (!setRole.exec(QStringLiteral("SET LOCAL ROLE ") + Dialect::quoteIdent(role)))
                throw Error(err::kDb, QStringLiteral("报表语句的数据库角色 %1 不可用(见 README \"PostgreSQL role\"): %2")
                                          .arg(role, dbMessage(setRole.lastError())));
            runSql(db, QStringLiteral("SET LOCAL statement_timeout = %1").arg(m_settings.storedStatementMs));
            const QString text = statements::replacePlaceholders(sql, [&](const QString& name) {
                return m_dialect.literal(db, values.value(name));
            });
            QSqlQuery declare(db);
            if (!declare.exec(QStringLiteral("DECLARE ") + kCursorName + QStringLiteral(" NO SCROLL CURSOR FOR ") +
                              text))
                throw timeout(declare.lastError());
        } catch (...) {
            endStored();
            throw;
        }
    } else {
        QSqlDatabase db = readDb();
        m_dialect.setClientStatements(db, Dialect::ClientAccess::Stored);
        m_dialect.setDeadline(db, m_settings.storedStatementMs);
        try {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.prepare(sql)) {
                // The authorizer's refusal, or the statement's own fault.
                const QString message = dbMessage(q.lastError());
                throw Error(message.contains(QStringLiteral("not authorized")) ? err::kAuth : err::kDb,
                            QStringLiteral("报表语句无法执行: %1").arg(message));
            }
            for (const QString& name : statements::placeholderNames(sql))
                q.bindValue(u':' + name, numberAsNumber(m_dialect.toDb(values.value(name)), values.value(name)));
            if (!q.exec())
                throw timeout(q.lastError());
            c.query = std::move(q);
        } catch (...) {
            m_dialect.setClientStatements(db, Dialect::ClientAccess::Read);
            m_dialect.setDeadline(db, 0);
            throw;
        }
        // Back to the read procedure's own access (its scope ends it).
        m_dialect.setClientStatements(db, Dialect::ClientAccess::Read);
        c.fields = m_dialect.describe(c.query, Catalog::current());
    }
    return readStored(c, packetRecords, keepCursor);
}

DataPacket ProviderService::readStored(Cursor& c, int packetRecords, bool keepCursor) {
    using namespace stored_statements_cpp;
    const qint64 limit = m_settings.maxStoredRows;
    const auto tooMany = [limit] {
        return Error(err::kLimit, QStringLiteral("查询结果超过 %1 行,请缩小查询范围!").arg(limit));
    };
    const auto failed = [this](const QSqlError& e) {
        return m_dialect.isTimeout(e)
                   ? Error(err::kLimit, QStringLiteral("查询超过 %1 秒仍未完成,已停止,请缩小查询范围!")
                                            .arg(m_settings.storedStatementMs / 1000))
                   : Error(err::kDb, dbMessage(e));
    };
    DataPacket p;
    // Rows into the packet, counted against the row limit; the backend's
    // refusal of a row as the statement's failure (a time-out among them).
    const auto readRowsLimited = [&](QSqlQuery& q, bool positioned, qint64 rows) {
        try {
            return readRows(m_dialect, q, positioned, c.fields, c.hidden, rows, [&](Row& r) {
                if (++c.sent > limit)
                    throw tooMany();
                p.rows.append(std::exchange(r, Row()));
            });
        } catch (const Error& e) {
            if (e.code() != err::kDb)
                throw;
            throw failed(QSqlError(QString(), e.message(), QSqlError::StatementError));
        }
    };
    bool more = false;
    if (m_dialect.storedCursors()) {
        // Each packet is one FETCH, under the statement time-out. A full
        // packet keeps the cursor: the next FETCH may find no more rows.
        QSqlDatabase db = m_stored;
        try {
            for (;;) {
                const qint64 want = keepCursor ? packetRecords : qMin<qint64>(kMaxPacketRows, limit + 1 - c.sent);
                // Not forward-only: the packet's rows arrive as one result,
                // which the rows are read from straight.
                QSqlQuery q(db);
                if (!q.exec(QStringLiteral("FETCH FORWARD %1 FROM ").arg(want) + kCursorName))
                    throw failed(q.lastError());
                if (c.fields.isEmpty()) {
                    c.fields = m_dialect.describe(q, Catalog::current());
                    for (int i = 0; i < c.fields.size(); ++i)
                        if (statements::isServerOwned(QString(), c.fields[i].name))
                            c.hidden << i;
                }
                const qsizetype before = p.rows.size();
                readRowsLimited(q, false, -1);
                const qint64 got = p.rows.size() - before;
                if (q.lastError().isValid())
                    throw failed(q.lastError());
                if (keepCursor) {
                    more = got == want;
                    break;
                }
                if (got < want)
                    break;
            }
        } catch (...) {
            endStored();
            throw;
        }
        p.fields = c.fields;
        if (!more) {
            endStored();
            return p;
        }
        if (int(m_cursors.size()) >= m_settings.maxCursorsPerConnection)
            dropCursor(m_cursors.begin());
        const qint64 id = m_nextCursor++;
        c.positioned = false;
        m_cursors.emplace(id, std::move(c));
        m_storedCursor = id;
        p.cursor = id;
        return p;
    }
    // SQLite: the statement steps on the reader connection, each request
    // under the deadline.
    QSqlDatabase db = readDb();
    m_dialect.setDeadline(db, m_settings.storedStatementMs);
    struct ClearDeadline {
        const Dialect& d;
        QSqlDatabase db;
        ~ClearDeadline() { d.setDeadline(db, 0); }
    } clear{m_dialect, db};
    if (c.hidden.isEmpty())
        for (int i = 0; i < c.fields.size(); ++i)
            if (statements::isServerOwned(QString(), c.fields[i].name))
                c.hidden << i;
    p.fields = c.fields;
    const bool onRow = readRowsLimited(c.query, c.positioned, keepCursor ? packetRecords : -1);
    if (!onRow) {
        if (c.query.lastError().isValid())
            throw failed(c.query.lastError());
        return p;
    }
    if (int(m_cursors.size()) >= m_settings.maxCursorsPerConnection)
        dropCursor(m_cursors.begin());
    const qint64 id = m_nextCursor++;
    c.positioned = true;
    m_cursors.emplace(id, std::move(c));
    p.cursor = id;
    return p;
}

} // namespace aq::server
