#include "platform/appserver/core/ProviderService.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/Schema.h"

#include <QRegularExpression>

namespace aq::server {
namespace {

// Marks statements as coming from a client for the time of one call.
class ClientScope {
public:
    ClientScope(QSqlDatabase db, const Dialect& dialect) : m_db(db), m_dialect(dialect) {
        m_dialect.setClientStatements(m_db, true);
    }
    ~ClientScope() { m_dialect.setClientStatements(m_db, false); }

private:
    QSqlDatabase m_db;
    const Dialect& m_dialect;
};

// Stored password hashes never travel, whatever the statement selected.
bool isHiddenColumn(const QString& name) { return name.compare(QStringLiteral("suPassword"), Qt::CaseInsensitive) == 0; }

bool isServerOnlyColumn(const TableDef& t, const ColumnDef& c) {
    return t.name == QStringLiteral("SY_Users") && c.name == QStringLiteral("suPassword");
}

const QString kChangedByOthers = QStringLiteral("该记录已被其他用户修改或删除,请刷新后重试!");

} // namespace

ProviderService::ProviderService(QSqlDatabase db, const Dialect& dialect, const ServerSettings& settings,
                                 const Registry& registry, PeerInfo peer)
    : m_db(db), m_dialect(dialect), m_settings(settings), m_registry(registry), m_peer(std::move(peer)),
      m_clock([] { return QDateTime::currentDateTime(); }) {}

ProviderService::~ProviderService() {
    m_cursors.clear();
    try {
        endSession();
    } catch (...) {
        // The connection is going away; a session row left behind expires.
    }
}

QString ProviderService::providerTable(const QString& provider) {
    static const QRegularExpression valid(QStringLiteral("^d[A-Za-z0-9_]+$"));
    static const QRegularExpression generic(QStringLiteral("^dcom[2-5]?$"), QRegularExpression::CaseInsensitiveOption);
    if (!valid.match(provider).hasMatch())
        throw Error(err::kArgs, QStringLiteral("unknown provider \"%1\"").arg(provider));
    if (generic.match(provider).hasMatch())
        return QString();
    static const QHash<QString, QString> aliases = {
        {QStringLiteral("dsy_functions"), QStringLiteral("SY_Func")},
        {QStringLiteral("dsy_functions2"), QStringLiteral("SY_Func")},
        {QStringLiteral("dsy_paramgroups"), QStringLiteral("SY_Params")},
        {QStringLiteral("dsy_syslogs"), QStringLiteral("SY_Logs")},
        {QStringLiteral("dsy_systables"), QStringLiteral("SY_Tables")},
        {QStringLiteral("dsy_systables2"), QStringLiteral("SY_Tables")},
        {QStringLiteral("dsy_datadicts"), QStringLiteral("SY_TableColumns")},
    };
    if (auto it = aliases.constFind(provider.toLower()); it != aliases.cend())
        return it.value();
    QString name = provider.mid(1);
    while (!name.isEmpty() && name.back().isDigit())
        name.chop(1);
    const TableDef* t = Catalog::current().table(name);
    return t ? t->name : QString();
}

void ProviderService::requireSession() {
    if (m_sessionId.isEmpty())
        throw Error(err::kSession, QStringLiteral("尚未登录,请先登录!"));
    // Read only: the heartbeat keeps LastSeen fresh, so a call never writes
    // (and never waits for a writer) just to prove the session is alive.
    bool live = false;
    {
        QSqlQuery q = runStatement(m_db, m_dialect, QStringLiteral("SELECT 1 FROM SY_Online WHERE SessionID = :s"),
                                   {{QStringLiteral("s"), m_sessionId}});
        live = q.next();
    }
    if (!live) {
        m_beat.reset();
        m_sessionId.clear();
        m_operator.clear();
        throw Error(err::kSession, QStringLiteral("服务器已经断开您的连接,请重新登录!"));
    }
}

DataPacket ProviderService::readPacket(QSqlQuery& query, const QList<FieldDef>& fields, const QList<int>& hidden,
                                       int packetRecords, bool positioned) {
    DataPacket p;
    p.fields = fields;
    bool onRow = positioned || query.next();
    while (onRow && (packetRecords < 0 || p.rows.size() < packetRecords)) {
        Row r;
        r.reserve(fields.size());
        for (int i = 0; i < fields.size(); ++i)
            r.append(hidden.contains(i) ? QVariant() : Dialect::fromDb(query.value(i), fields[i].type));
        p.rows.append(std::move(r));
        onRow = query.next();
    }
    if (onRow) {
        if (int(m_cursors.size()) >= m_settings.maxCursorsPerConnection)
            m_cursors.erase(m_cursors.begin());
        const qint64 id = m_nextCursor++;
        m_cursors.emplace(id, Cursor{std::move(query), fields, hidden, true});
        p.cursor = id;
    } else if (query.lastError().isValid()) {
        throw Error(err::kDb, dbMessage(query.lastError()));
    }
    return p;
}

DataPacket ProviderService::runSelect(const QString& sql, const QVariantMap& params, int packetRecords) {
    ClientScope scope(m_db, m_dialect);
    QSqlQuery q = runStatement(m_db, m_dialect, sql, params, m_dialect.forwardOnlyCursors());
    if (!q.isSelect())
        return {};
    const QList<FieldDef> fields = m_dialect.describe(q, Catalog::current());
    QList<int> hidden;
    for (int i = 0; i < fields.size(); ++i)
        if (isHiddenColumn(fields[i].name))
            hidden << i;
    return readPacket(q, fields, hidden, packetRecords, false);
}

DataPacket ProviderService::open(const QString& provider, const QString& sql, const QVariantMap& params,
                                 int packetRecords) {
    requireSession();
    providerTable(provider);
    return runSelect(sql, params, packetRecords);
}

DataPacket ProviderService::fetchMore(qint64 cursor, int packetRecords) {
    requireSession();
    auto it = m_cursors.find(cursor);
    if (it == m_cursors.end())
        throw Error(err::kArgs, QStringLiteral("cursor %1 is not open").arg(cursor));
    Cursor c = std::move(it->second);
    m_cursors.erase(it);
    return readPacket(c.query, c.fields, c.hidden, packetRecords <= 0 ? -1 : packetRecords, c.positioned);
}

void ProviderService::closeCursor(qint64 cursor) { m_cursors.erase(cursor); }

qint64 ProviderService::execute(const QString& provider, const QString& sql, const QVariantMap& params) {
    requireSession();
    providerTable(provider);
    ClientScope scope(m_db, m_dialect);
    QSqlQuery q = runStatement(m_db, m_dialect, sql, params);
    return q.numRowsAffected();
}

ApplyResult ProviderService::applyUpdates(const QString& provider, const Delta& delta, int maxErrors) {
    requireSession();
    Delta master = delta;
    if (master.table.isEmpty())
        master.table = providerTable(provider);
    else
        providerTable(provider);
    if (master.table.isEmpty())
        throw Error(err::kArgs, QStringLiteral("provider %1 serves no table; the delta must name its table").arg(provider));
    ApplyResult result;
    int applied = 0;
    DbTransaction tx(m_db, m_dialect);
    applyDelta(master, result, applied, false);
    if (maxErrors >= 0 && result.errors.size() > maxErrors) {
        tx.rollback();
        result.applied = 0;
        return result;
    }
    tx.commit();
    result.applied = applied;
    return result;
}

void ProviderService::applyDelta(const Delta& delta, ApplyResult& result, int& applied, bool isDetail) {
    const TableDef* table = Catalog::current().table(delta.table);
    if (!table || table->isView)
        throw Error(err::kArgs, QStringLiteral("unknown table \"%1\"").arg(delta.table));
    const int errorsBefore = int(result.errors.size());
    for (int i = 0; i < delta.rows.size(); ++i) {
        if (delta.rows[i].state == RowState::Unchanged)
            continue;
        Savepoint sp(m_db, QStringLiteral("aq_row"));
        try {
            applyRow(*table, delta, delta.rows[i]);
            sp.release();
            ++applied;
        } catch (const Error& e) {
            sp.rollback();
            result.errors.append(ReconcileError{delta.table, i, e.message()});
        }
    }
    const bool rowsFailed = result.errors.size() > errorsBefore;
    for (const Delta& detail : delta.details) {
        if (detail.table.isEmpty())
            throw Error(err::kArgs, QStringLiteral("a detail delta must name its table"));
        if (rowsFailed) {
            // A detail row is never written without its master rows.
            for (int i = 0; i < detail.rows.size(); ++i)
                if (detail.rows[i].state != RowState::Unchanged)
                    result.errors.append(ReconcileError{detail.table, i, QStringLiteral("主记录未能保存,明细记录未保存!")});
            continue;
        }
        // Each detail delta is written whole or not at all.
        Savepoint sp(m_db, QStringLiteral("aq_detail"));
        const int before = int(result.errors.size());
        const int appliedBefore = applied;
        applyDelta(detail, result, applied, true);
        if (result.errors.size() > before) {
            sp.rollback();
            applied = appliedBefore;
        } else {
            sp.release();
        }
    }
    Q_UNUSED(isDetail);
}

void ProviderService::applyRow(const TableDef& table, const Delta& delta, const DeltaRow& row) {
    const int n = int(delta.fields.size());
    const bool needsOld = row.state == RowState::Modified || row.state == RowState::Deleted;
    const bool needsNew = row.state == RowState::Modified || row.state == RowState::Inserted;
    if ((needsOld && row.oldValues.size() != n) || (needsNew && row.newValues.size() != n))
        throw Error(err::kArgs, QStringLiteral("row values do not match the %1 fields").arg(n));

    QList<const ColumnDef*> columns(n, nullptr);
    QList<int> keys;
    for (int i = 0; i < n; ++i) {
        columns[i] = table.column(delta.fields[i].name);
        if (columns[i] && delta.fields[i].inKey)
            keys << i;
    }
    if (keys.isEmpty()) {
        for (int i = 0; i < n; ++i)
            if (columns[i] && table.primaryKey.contains(columns[i]->name))
                keys << i;
    }
    auto writable = [&](int i) {
        const ColumnDef* c = columns[i];
        return c && !delta.fields[i].readOnly && c->kind != ColKind::AutoInc && !isServerOnlyColumn(table, *c);
    };
    auto value = [&](int i, const QVariant& v) {
        if (columns[i]->kind == ColKind::Code && v.typeId() == QMetaType::QString) {
            QString s = v.toString();
            while (s.endsWith(u' '))
                s.chop(1);
            return QVariant(s);
        }
        return v;
    };

    QVariantMap params;
    auto bind = [&params](const QVariant& v) {
        const QString name = u'p' + QString::number(params.size());
        params.insert(name, v);
        return u':' + name;
    };
    auto whereFor = [&](const QList<int>& fields) {
        QStringList parts;
        for (int i : fields) {
            const QVariant& old = row.oldValues[i];
            if (old.isNull())
                parts << columns[i]->name + QStringLiteral(" IS NULL");
            else
                parts << columns[i]->name + QStringLiteral(" = ") + bind(value(i, old));
        }
        return parts.join(QStringLiteral(" AND "));
    };

    QString sql;
    if (row.state == RowState::Inserted) {
        QStringList names, values;
        for (int i = 0; i < n; ++i) {
            if (!writable(i))
                continue;
            if (row.newValues[i].isNull() && !columns[i]->defaultSql.isEmpty())
                continue;
            names << columns[i]->name;
            values << bind(value(i, row.newValues[i]));
        }
        if (names.isEmpty())
            throw Error(err::kArgs, QStringLiteral("nothing to insert into %1").arg(table.name));
        sql = QStringLiteral("INSERT INTO ") + table.name + QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + values.join(QStringLiteral(", ")) + u')';
    } else {
        if (keys.isEmpty())
            throw Error(err::kArgs, QStringLiteral("table %1 has no key field in the delta").arg(table.name));
        if (row.state == RowState::Modified) {
            QStringList sets;
            QList<int> checks = keys;
            for (int i = 0; i < n; ++i) {
                const bool changed = i < row.changed.size() ? row.changed[i] : row.oldValues[i] != row.newValues[i];
                if (!changed || !writable(i))
                    continue;
                sets << columns[i]->name + QStringLiteral(" = ") + bind(value(i, row.newValues[i]));
                if (!checks.contains(i))
                    checks << i;
            }
            if (sets.isEmpty())
                return;
            sql = QStringLiteral("UPDATE ") + table.name + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + whereFor(checks);
        } else {
            sql = QStringLiteral("DELETE FROM ") + table.name + QStringLiteral(" WHERE ") + whereFor(keys);
        }
    }

    QSqlQuery q(m_db);
    if (!q.prepare(sql))
        throw Error(err::kDb, dbMessage(q.lastError()));
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bindValue(u':' + it.key(), m_dialect.toDb(it.value()));
    if (!q.exec()) {
        const QString message = dbMessage(q.lastError());
        throw Error(err::kDb, m_dialect.isKeyViolation(q.lastError()) ? QStringLiteral("Key violation. ") + message : message);
    }
    const int affected = q.numRowsAffected();
    if (affected == 0)
        throw Error(err::kDb, kChangedByOthers);
    if (affected > 1)
        throw Error(err::kDb, QStringLiteral("the key of %1 matched %2 rows").arg(table.name).arg(affected));
}

CallResult ProviderService::callProcedure(const QString& name, const QVariantList& args) {
    requireSession();
    const Procedure* body = m_registry.procedure(name, int(args.size()));
    if (!body)
        throw Error(err::kArgs, m_registry.knowsProcedure(name)
                                    ? QStringLiteral("procedure %1 does not take %2 arguments").arg(name).arg(args.size())
                                    : QStringLiteral("unknown procedure %1").arg(name));
    ProcContext ctx(m_db, m_dialect, m_operator);
    DbTransaction tx(m_db, m_dialect);
    CallResult result = (*body)(ctx, args);
    tx.commit();
    return result;
}

QVariant ProviderService::callFunction(const QString& name, const QVariantList& args) {
    requireSession();
    const ScalarFunction* body = m_registry.function(name, int(args.size()));
    if (!body)
        throw Error(err::kArgs, m_registry.knowsFunction(name)
                                    ? QStringLiteral("function %1 does not take %2 arguments").arg(name).arg(args.size())
                                    : QStringLiteral("unknown function %1").arg(name));
    ProcContext ctx(m_db, m_dialect, m_operator);
    DbTransaction tx(m_db, m_dialect);
    QVariant result = (*body)(ctx, args);
    tx.commit();
    return result;
}

} // namespace aq::server
