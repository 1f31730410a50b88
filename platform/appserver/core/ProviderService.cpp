/*
 * Serves one client session: it runs declared statements, writes client deltas and calls
 * registered procedures and functions. The entry points that reach data first go through
 * requireSession(), and declared statements then have their rights tested against an operator
 * cache that is renewed every few seconds. Selects pass through runSelect() to readPacket(), which
 * parks an unfinished query as a numbered cursor for fetchMore(). Deltas are written in one
 * transaction, where savepoints confine the damage of a failed row or detail. Client SQL runs
 * inside a ClientScope, while the service's own lookups mostly run with no client access set.
 */
#include "platform/appserver/core/ProviderService.h"

#include "platform/appserver/core/StatementRunner.h"
#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/Schema.h"
#include "platform/common/PlainText.h"

#include <QRegularExpression>

namespace aq::server {
namespace {
namespace provider_service_cpp {

// Marks statements as run on a client's behalf for the time of one call.
class ClientScope {
public:
    // The access belongs to the connection, not to one query. The destructor sets None and does
    // not bring back an earlier access, so a second scope on the same connection would end the
    // effect of the first. The dialect is held by reference and must outlive the scope.
    ClientScope(QSqlDatabase db, const Dialect& dialect, Dialect::ClientAccess access) : m_db(db), m_dialect(dialect) {
        m_dialect.setClientStatements(m_db, access);
    }
    ~ClientScope() { m_dialect.setClientStatements(m_db, Dialect::ClientAccess::None); }

private:
    QSqlDatabase m_db;
    const Dialect& m_dialect;
};

// Stored password hashes never travel, whatever the statement selected.
bool isHiddenColumn(const QString& name) { return statements::isServerOwned(QString(), name); }

const QString kNoRight = QStringLiteral("当前操作员没有此权限,请与管理员联系!");

const QString kChangedByOthers = QStringLiteral("该记录已被其他用户修改或删除,请刷新后重试!");

} // namespace provider_service_cpp
} // namespace

ProviderService::ProviderService(QSqlDatabase db, const Dialect& dialect, const ServerSettings& settings,
                                 const Registry& registry, PeerInfo peer)
    : m_db(db), m_dialect(dialect), m_settings(settings), m_registry(registry), m_peer(std::move(peer)),
      m_clock([] { return QDateTime::currentDateTime(); }) {
    checkCatalogueCompanyRules();
}

ProviderService::~ProviderService() {
    // Cursors and kept statements hold queries on the connections closed below. Qt wants those
    // queries, and the member handles, gone before a connection is removed, which is why the
    // containers are emptied first and each handle is overwritten with an empty one before its
    // name is closed.
    m_cursors.clear();
    m_prepared.clear();
    m_kept.clear();
    if (!m_storedName.isEmpty()) {
        m_stored = QSqlDatabase();
        closeDatabase(m_storedName);
    }
    // Destructors are noexcept by default, so an exception from endSession() that got out of here
    // would terminate the process.
    try {
        endSession();
    } catch (...) {
        // The connection is going away; a session row left behind expires.
    }
    if (!m_readerName.isEmpty()) {
        m_reader = QSqlDatabase();
        closeDatabase(m_readerName);
    }
}

// Without a separate reader, reads share m_db and also see what its open transaction has written.
// Otherwise a second connection is opened on first use, and again if it is found closed, under the
// main connection's name with "-read" added. The hook runs after each such opening.
QSqlDatabase ProviderService::readDb() {
    if (!m_dialect.separateReader())
        return m_db;
    if (!m_reader.isOpen()) {
        m_readerName = m_db.connectionName() + QStringLiteral("-read");
        m_reader = openDatabase(connectionSpec(m_db), m_dialect, m_settings, m_readerName);
        if (m_readerHook)
            m_readerHook(m_reader);
    }
    return m_reader;
}

// The company check is a callback and not a copied list, so it follows a cache refresh in the
// middle of a procedure. It captures this, and the kept statements are passed by address: the
// context must not outlive the service. m_ownCompany is passed as it stands, so callers run
// refreshOperatorCache() first.
ProcContext ProviderService::procContext(QSqlDatabase db, Dialect::ClientAccess access) {
    ProcContext ctx(db, m_dialect, m_operator);
    ctx.setCompanyCheck([this](const QString& c) { return companyAllowed(c); });
    ctx.setSession(m_ownCompany, m_loginDate, m_sessionId);
    ctx.setWorkstation(m_siteName, m_workIp);
    ctx.setKeptStatements(&m_kept, access);
    return ctx;
}

// The proof of a live session is its row in SY_Online, looked up unless m_sessionChecked is set.
// When the row is gone, the session id and operator are cleared before the throw, so the next call
// fails at the first test without a query.
void ProviderService::requireSession() {
    if (m_sessionId.isEmpty())
        throw Error(err::kSession, QStringLiteral("尚未登录,请先登录!"));
    if (m_sessionChecked)
        return;
    // Read only: the heartbeat keeps LastSeen fresh, so a call never writes
    // (and never waits for a writer) just to prove the session is alive.
    bool live = false;
    {
        PreparedStatements::Statement s =
            m_prepared.run(m_db, m_dialect, QStringLiteral("SELECT 1 FROM SY_Online WHERE SessionID = :s"),
                           {{QStringLiteral("s"), m_sessionId}}, Dialect::ClientAccess::None);
        live = s.query.next();
        m_prepared.keep(std::move(s));
    }
    if (!live) {
        m_beat.reset();
        m_sessionId.clear();
        m_operator.clear();
        throw Error(err::kSession, QStringLiteral("服务器已经断开您的连接,请重新登录!"));
    }
}

// Reads one packet and decides what becomes of the query. With a row sink, rows go out one by one
// and p.rows stays empty; otherwise they collect in the packet. The query is moved away only when
// it still stands on a row after the packet is full.
DataPacket ProviderService::readPacket(QSqlQuery& query, const QList<FieldDef>& fields, const QList<int>& hidden,
                                       int packetRecords, bool positioned) {
    DataPacket p;
    p.fields = fields;
    const auto take = [&](Row& r) {
        if (m_rowSink) {
            m_rowSink(r);
            r.clear(); // keeps its room for the next row
        } else {
            p.rows.append(std::move(r));
            r = Row();
        }
    };
    const bool onRow = readRows(m_dialect, query, positioned, fields, hidden, packetRecords, take);
    if (onRow) {
        // At the limit, the first entry of m_cursors makes room for the new one. A client that
        // still holds the dropped id gets the "not open" error from fetchMore().
        if (int(m_cursors.size()) >= m_settings.maxCursorsPerConnection)
            dropCursor(m_cursors.begin());
        const qint64 id = m_nextCursor++;
        // The last value marks the query as already standing on a row that has not been delivered.
        // fetchMore() hands it back to readRows(), so that row opens the next packet and is not
        // stepped over.
        m_cursors.emplace(id, Cursor{std::move(query), fields, hidden, true});
        p.cursor = id;
    } else if (query.lastError().isValid()) {
        // A query stops giving rows both at its end and on a failure. Without this test, a read
        // that broke off halfway would pass for a complete result.
        throw Error(err::kDb, dbMessage(query.lastError()));
    }
    return p;
}

// kAnyOperator passes without a query, and other negative codes are held by nobody. For the rest
// the cache is refreshed before the lookup, so an old answer is dropped first. Refusals are cached
// like grants.
bool ProviderService::holdsRight(int functionCode) {
    if (functionCode == statements::kAnyOperator)
        return true;
    if (functionCode < 0)
        return false;
    refreshOperatorCache();
    auto it = m_rightCache.constFind(functionCode);
    if (it != m_rightCache.cend())
        return it.value();
    const bool held = procContext(m_db).hasRight(m_operator, functionCode);
    m_rightCache.insert(functionCode, held);
    return held;
}

void ProviderService::requireRight(int functionCode) {
    using namespace provider_service_cpp;
    if (!holdsRight(functionCode))
        throw Error(err::kAuth, kNoRight);
}

void ProviderService::requireStatementRight(const statements::Statement& statement) {
    for (int code : statement.orRights)
        if (holdsRight(code))
            return;
    requireRight(statement.right);
}

void ProviderService::refreshOperatorCache() {
    // Rights and companies granted or taken elsewhere count within seconds.
    const QDateTime now = m_clock();
    // For the same operator, an answer 4 seconds old is used again and one 5 seconds old is read
    // anew. Another operator in m_operator forces a refresh at once, so rights do not carry over
    // from one login to the next.
    if (m_cacheOperator == m_operator && m_cacheTime.isValid() && m_cacheTime.secsTo(now) < 5)
        return;
    m_cacheOperator = m_operator;
    m_cacheTime = now;
    m_rightCache.clear();
    m_companies.clear();
    m_allCompanies = false;
    m_ownCompany.clear();
    // The LEFT JOIN keeps the operator's row even when the company row is missing. coParentNo is
    // then NULL, which toInt() would turn into 0, the mark of the head company; the isNull() test
    // below prevents that. An operator who is not found keeps the cleared values: no company at
    // all.
    QSqlQuery q = runStatement(m_db, m_dialect,
                               QStringLiteral("SELECT u.suComanyCode, u.suCompanyLists, c.coParentNo FROM SY_Users u "
                                              "LEFT JOIN SY_Company c ON c.coCompanyCode = u.suComanyCode "
                                              "WHERE u.suUserCode = :u"),
                               {{QStringLiteral("u"), m_operator}});
    if (q.next()) {
        const QString own = q.value(0).toString().trimmed();
        // An operator of the head company works in every company.
        m_allCompanies = !q.value(2).isNull() && q.value(2).toInt() == 0;
        if (!own.isEmpty())
            m_companies << own;
        m_ownCompany = own;
        // With own company A and the list "B; ;C ", m_companies becomes A, B, C. Blank entries are
        // left out, because companyAllowed() treats a blank company as a case of its own.
        for (const QString& c : q.value(1).toString().split(u';', Qt::SkipEmptyParts))
            if (!c.trimmed().isEmpty())
                m_companies << c.trimmed();
    }
}

bool ProviderService::companyAllowed(const QString& company) {
    refreshOperatorCache();
    // No company: what belongs to every company, the head company's sessions'.
    if (company.trimmed().isEmpty())
        return m_allCompanies;
    // Spaces around the name and letter case do not count: " sh01" matches a stored SH01.
    return m_allCompanies || m_companies.contains(company.trimmed(), Qt::CaseInsensitive);
}

// Binds the parameters, narrows the query to the session's companies, composes the SQL if there is
// anything to add, and reads the first packet. Session and rights are not tested here; open() does
// that before it calls.
DataPacket ProviderService::runSelect(const statements::Statement& st, const QVariantMap& params, int packetRecords,
                                      const RowQuery& query) {
    using namespace provider_service_cpp;
    QVariantMap bound = bindDeclared(st, params, [this](const QString& c) { return companyAllowed(c); });
    RowQuery scoped = query;
    if (!st.companyScope.isEmpty()) {
        refreshOperatorCache();
        // The company test is joined to the client's own condition, so a client filter can narrow
        // the result but not widen it. An operator without companies gets Condition::none() in its
        // place; leaving the test out would lift the limit.
        if (!m_allCompanies) {
            QVariantList companies;
            for (const QString& c : std::as_const(m_companies))
                companies << c;
            scoped.where = Condition::all(
                {query.where, companies.isEmpty() ? Condition::none() : Condition::in(st.companyScope, companies)});
        }
    }
    QSqlDatabase db = readDb();
    QString sql = st.sql;
    // With no condition and no order to add, the declared SQL runs unchanged. The lookup captures
    // locals by reference and is meant for use during composeSelect() only. Its key queries run
    // with access None, before the ClientScope below puts the connection under client access.
    if (!scoped.isEmpty() || !st.order.isEmpty()) {
        const Dialect::KeyLookup lookup = [&](const QString& keySql, const QVariantMap& values) {
            PreparedStatements::Statement s = m_prepared.run(db, m_dialect, keySql, values, Dialect::ClientAccess::None);
            QVariantList keys;
            while (s.query.next())
                keys << s.query.value(0);
            m_prepared.keep(std::move(s));
            return keys;
        };
        sql = composeSelect(m_dialect, st, scoped, resultColumns(m_db, m_dialect, st), bound, lookup);
    }
    ClientScope scope(db, m_dialect, Dialect::ClientAccess::Read);
    PreparedStatements::Statement s =
        m_prepared.run(db, m_dialect, sql, bound, Dialect::ClientAccess::Read, m_dialect.forwardOnlyCursors());
    // The description stays with the statement: if it is kept after the run, the next run of the
    // same SQL finds the fields filled and skips this step.
    if (s.fields.isEmpty())
        s.fields = m_dialect.describe(s.query, Catalog::current());
    // Hidden columns are noted by position. readPacket() stores the list in the cursor as well, so
    // later packets hide the same columns as the first.
    QList<int> hidden;
    for (int i = 0; i < s.fields.size(); ++i)
        if (isHiddenColumn(s.fields[i].name))
            hidden << i;
    // A negative count, such as the -1 from selectAll(), means as many rows as a packet may hold.
    // Zero is left alone here, while fetchMore() turns it into the maximum.
    if (packetRecords < 0 || packetRecords > kMaxPacketRows)
        packetRecords = kMaxPacketRows;
    // When rows remain, readPacket() moves s.query into the cursor, and s no longer has a query
    // worth keeping. That is why p.cursor is tested before the statement goes back to m_prepared.
    DataPacket p = readPacket(s.query, s.fields, hidden, packetRecords, false);
    // Every row read: the statement serves the next run of the same SQL.
    if (p.cursor == 0)
        m_prepared.keep(std::move(s));
    return p;
}

DataPacket ProviderService::open(const QString& statement, const QVariantMap& params, int packetRecords,
                                 const RowQuery& query) {
    requireSession();
    const statements::Statement& st = declaredStatement(statement, statements::Kind::Select);
    requireStatementRight(st);
    return runSelect(st, params, packetRecords, query);
}

DataPacket ProviderService::selectAll(const QString& statement, const QVariantMap& params) {
    DataPacket p = open(statement, params, -1);
    // Each round must use the id from the packet just read, since fetchMore() retires the one it
    // was given. The loop ends with the packet that carries cursor 0. The caller holds all rows in
    // memory at the end, unless a row sink took them.
    while (p.cursor != 0) {
        DataPacket more = fetchMore(p.cursor, -1);
        p.rows.append(std::move(more.rows));
        p.cursor = more.cursor;
    }
    return p;
}

DataPacket ProviderService::fetchMore(qint64 cursor, int packetRecords) {
    requireSession();
    auto it = m_cursors.find(cursor);
    if (it == m_cursors.end())
        throw Error(err::kArgs, QStringLiteral("cursor %1 is not open").arg(cursor));
    // The cursor leaves the map before reading, so an id serves one fetch. If rows remain,
    // readPacket() stores the query under a new id, and the slot freed here already counts in its
    // limit test. If reading throws, the query goes away with c.
    Cursor c = std::move(it->second);
    m_cursors.erase(it);
    if (packetRecords <= 0 || packetRecords > kMaxPacketRows)
        packetRecords = kMaxPacketRows;
    if (c.stored)
        return readStored(c, packetRecords, true);
    return readPacket(c.query, c.fields, c.hidden, packetRecords, c.positioned);
}

// An id that is unknown or already used up is ignored, so a client may close a cursor without
// knowing whether its last packet ended it.
void ProviderService::closeCursor(qint64 cursor) {
    auto it = m_cursors.find(cursor);
    if (it != m_cursors.end())
        dropCursor(it);
}

qint64 ProviderService::execute(const QString& statement, const QVariantMap& params) {
    using namespace provider_service_cpp;
    requireSession();
    const statements::Statement& st = declaredStatement(statement, statements::Kind::Command);
    requireStatementRight(st);
    QVariantMap bound = bindDeclared(st, params, [this](const QString& c) { return companyAllowed(c); });
    QString sql = st.sql;
    if (!st.companyScope.isEmpty()) {
        // The changed rows are rows of the session's companies.
        refreshOperatorCache();
        // For companies A and B this adds " AND scope IN (:aq_c0, :aq_c1)", where scope stands for
        // st.companyScope, and binds both names. With no company it adds "1 = 0", which changes no
        // row. The text goes at the very end, so the declared SQL must end in a WHERE clause whose
        // top-level ORs, if it has them, are in parentheses.
        if (!m_allCompanies) {
            QStringList names;
            for (const QString& c : std::as_const(m_companies)) {
                const QString name = QStringLiteral("aq_c%1").arg(names.size());
                bound.insert(name, c);
                names << u':' + name;
            }
            sql += QStringLiteral(" AND ") + (names.isEmpty() ? QStringLiteral("1 = 0")
                                                              : st.companyScope + QStringLiteral(" IN (") +
                                                                    names.join(QStringLiteral(", ")) + u')');
        }
    }
    // Commit is reached only if the statement succeeded. The inner block ends the query and the
    // client scope first, so the commit itself runs with access None.
    DbTransaction tx(m_db, m_dialect);
    qint64 affected = 0;
    {
        ClientScope scope(m_db, m_dialect, Dialect::ClientAccess::Write);
        QSqlQuery q = runStatement(m_db, m_dialect, sql, bound);
        affected = q.numRowsAffected();
    }
    tx.commit();
    return affected;
}

// Walks the whole tree of deltas before a transaction is opened, so a missing right is found
// before the first row is written. A detail must name its table; for the master, applyUpdates()
// has filled in a missing name.
void ProviderService::checkDeltaRights(const statements::Statement& st, const Delta& delta) {
    using namespace provider_service_cpp;
    const statements::TableWrite* w = st.write(delta.table);
    if (!w)
        throw Error(err::kAuth, QStringLiteral("statement %1 does not write table \"%2\"").arg(st.name, delta.table.left(50)));
    // Rights are asked once for each kind of change present. A delta with three inserted rows and
    // one deleted row needs insertRight and deleteRight, but not updateRight.
    bool inserts = false, updates = false, deletes = false;
    for (const DeltaRow& r : delta.rows) {
        inserts |= r.state == RowState::Inserted;
        updates |= r.state == RowState::Modified;
        deletes |= r.state == RowState::Deleted;
    }
    if ((inserts && !holdsRight(w->insertRight)) || (updates && !holdsRight(w->updateRight)) ||
        (deletes && !holdsRight(w->deleteRight)))
        throw Error(err::kAuth, kNoRight);
    for (const Delta& d : delta.details) {
        if (d.table.isEmpty())
            throw Error(err::kArgs, QStringLiteral("a detail delta must name its table"));
        checkDeltaRights(st, d);
    }
}

ApplyResult ProviderService::applyUpdates(const QString& statement, const Delta& delta, int maxErrors) {
    using namespace provider_service_cpp;
    requireSession();
    const statements::Statement& st = declaredStatement(statement, statements::Kind::Select);
    if (st.writes.isEmpty())
        throw Error(err::kAuth, QStringLiteral("statement %1 writes no table").arg(st.name));
    Delta master = delta;
    // A master delta without a table name means the first table the statement declares as written.
    // The change is made on a copy, because the caller's delta is const.
    if (master.table.isEmpty())
        master.table = st.writes.first().table;
    checkDeltaRights(st, master);
    ApplyResult result;
    int applied = 0;
    DbTransaction tx(m_db, m_dialect);
    {
        ClientScope scope(m_db, m_dialect, Dialect::ClientAccess::Write);
        applyDelta(st, master, result, applied);
    }
    // The limit is tested after the rows were tried, so the client gets the whole list of row
    // errors. With maxErrors 0 a single error undoes everything; with 2, two errors still let the
    // good rows be committed and a third does not. A negative value accepts any number. After a
    // rollback the errors stay, but applied is 0.
    if (maxErrors >= 0 && result.errors.size() > maxErrors) {
        tx.rollback();
        result.applied = 0;
        return result;
    }
    tx.commit();
    result.applied = applied;
    return result;
}

// Writes the rows of one delta, then calls itself for its details. Errors and the applied count
// are shared by the whole recursion, so each level notes their values at its start and judges its
// own part by the difference.
void ProviderService::applyDelta(const statements::Statement& st, const Delta& delta, ApplyResult& result,
                                 int& applied) {
    const TableDef* table = Catalog::current().table(delta.table);
    const statements::TableWrite* write = st.write(delta.table);
    if (!table || table->isView || !write)
        throw Error(err::kArgs, QStringLiteral("unknown table \"%1\"").arg(delta.table.left(50)));
    const int errorsBefore = int(result.errors.size());
    for (int i = 0; i < delta.rows.size(); ++i) {
        if (delta.rows[i].state == RowState::Unchanged)
            continue;
        // Each row has its own savepoint, so a failed row takes back only its own work. Some
        // databases refuse further statements in a transaction after an error; going back to the
        // savepoint lets the remaining rows be tried there too.
        Savepoint sp(m_db, QStringLiteral("aq_row"));
        try {
            applyRow(*table, *write, delta, delta.rows[i]);
            sp.release();
            ++applied;
        } catch (const Error& e) {
            sp.rollback();
            // A missing right is not listed as a row error. It leaves applyUpdates() before the
            // commit, whatever maxErrors allows.
            if (e.code() == QString::fromLatin1(err::kAuth))
                throw;
            result.errors.append(ReconcileError{delta.table, i, e.message()});
        }
    }
    // One failed master row holds back all details of this delta, because detail rows are not
    // matched to single master rows here. If one of three master rows fails and a detail has four
    // changed rows, the result gains five errors.
    const bool rowsFailed = result.errors.size() > errorsBefore;
    for (const Delta& detail : delta.details) {
        if (rowsFailed) {
            // A detail row is never written without its master rows.
            for (int i = 0; i < detail.rows.size(); ++i)
                if (detail.rows[i].state != RowState::Unchanged)
                    result.errors.append(ReconcileError{detail.table, i, QStringLiteral("主记录未能保存,明细记录未保存!")});
            continue;
        }
        // Each detail delta is written whole or not at all.
        Savepoint sp(m_db, QStringLiteral("aq_detail"));
        // Suppose applied is 3, two detail rows succeed and a third fails. The savepoint takes the
        // two back, so the count must return to 3 as well. The error stays in the result for the
        // client.
        const int before = int(result.errors.size());
        const int appliedBefore = applied;
        applyDelta(st, detail, result, applied);
        if (result.errors.size() > before) {
            sp.rollback();
            applied = appliedBefore;
        } else {
            sp.release();
        }
    }
}

// Tests the declared rules that need more than the column list; applyRow() calls it before it
// builds any SQL. The entries of columns run parallel to delta.fields and are null where the table
// has no such column. Lookups run on m_db inside the open transaction, so a detail row finds the
// owner that an earlier master row of the same delta has just inserted.
void ProviderService::checkRowRules(const TableDef& table, const statements::TableWrite& write, const Delta& delta,
                                    const DeltaRow& row, const QList<const ColumnDef*>& columns) {
    using namespace provider_service_cpp;
    const int n = int(delta.fields.size());
    auto fieldOf = [&](const QString& name) {
        for (int i = 0; i < n; ++i)
            if (columns[i] && columns[i]->name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    // The flags may be fewer than the fields: with five fields and three flags, fields 3 and 4 are
    // judged by comparing old and new values. Both value lists must be present, so this is called
    // for modified rows only.
    auto changedAt = [&](int i) {
        return i < row.changed.size() ? row.changed[i] : row.oldValues[i] != row.newValues[i];
    };
    const bool hasOld = row.state == RowState::Modified || row.state == RowState::Deleted;
    const bool hasNew = row.state == RowState::Modified || row.state == RowState::Inserted;
    // A row without a company of its own belongs to its owner's company.
    if (!write.ownerColumn.isEmpty()) {
        const int i = fieldOf(write.ownerColumn);
        // A modified row puts both its old and its new owner in the list. Both must belong to an
        // allowed company, so a row cannot be moved to or from an owner outside the session's
        // companies.
        QList<QVariant> owners;
        if (i >= 0) {
            if (hasOld)
                owners << row.oldValues[i];
            if (hasNew)
                owners << row.newValues[i];
        } else if (row.state == RowState::Inserted) {
            throw Error(err::kArgs, QStringLiteral("%1.%2 is not in the delta").arg(table.name, write.ownerColumn));
        } else {
            // The stored row names its owner.
            const int k = fieldOf(write.keys.isEmpty() ? table.primaryKey.value(0) : write.keys.value(0));
            if (k < 0)
                throw Error(err::kArgs, QStringLiteral("table %1 has no key field in the delta").arg(table.name));
            // Table and column names come from the catalogue and the declared write. The client's
            // value enters only as the bound :k.
            QSqlQuery q = runStatement(m_db, m_dialect,
                                       QStringLiteral("SELECT ") + write.ownerColumn + QStringLiteral(" FROM ") +
                                           table.name + QStringLiteral(" WHERE ") + columns[k]->name + QStringLiteral(" = :k"),
                                       {{QStringLiteral("k"), row.oldValues[k]}});
            // If the key finds no row, a null owner goes into the list, and the loop below refuses
            // it just as it does an empty owner.
            owners << (q.next() ? q.value(0) : QVariant());
        }
        for (const QVariant& owner : owners) {
            if (owner.isNull())
                throw Error(err::kDb, QStringLiteral("%1 的 %2 不能为空").arg(table.name, write.ownerColumn));
            QString key = owner.toString();
            while (key.endsWith(u' '))
                key.chop(1);
            QSqlQuery q = runStatement(m_db, m_dialect,
                                       QStringLiteral("SELECT ") + write.ownerCompany + QStringLiteral(" FROM ") +
                                           write.ownerTable + QStringLiteral(" WHERE ") + write.ownerKey +
                                           QStringLiteral(" = :k"),
                                       {{QStringLiteral("k"), key}});
            if (!q.next())
                throw Error(err::kDb, QStringLiteral("%1[%2]不存在").arg(write.ownerTable, key.left(30)));
            // A NULL company becomes an empty string here, which companyAllowed() grants only to
            // sessions of the head company.
            const QString company = q.value(0).toString();
            if (!companyAllowed(company))
                throw Error(err::kAuth, QStringLiteral("当前操作员不能管理公司 %1").arg(company.left(20)));
        }
    }
    // Names, addresses and accounts hold one line: what reaches bank files,
    // handheld files and bills never carries a line break of a client's.
    if (row.state == RowState::Inserted || row.state == RowState::Modified) {
        for (const QString& column : write.singleLineColumns) {
            const int i = fieldOf(column);
            // In an update only changed values are tested. A row that already holds a line break
            // can therefore still be edited in its other fields.
            if (i < 0 || (row.state == RowState::Modified && !changedAt(i)))
                continue;
            const QVariant& v = row.newValues[i];
            if (v.typeId() != QMetaType::QString)
                continue;
            const QString text = v.toString();
            if (const qsizetype at = controlCharacterAt(text); at >= 0)
                throw Error(err::kProc, QStringLiteral("字段[%1]的值含有%2,不能保存!")
                                            .arg(columns[i]->name, describeCharacter(text, at)));
        }
    }
    // Field rights: some columns change only with their own right.
    if (row.state == RowState::Modified) {
        // These extra rights concern updates of single columns. Inserts and deletes as such were
        // covered by checkDeltaRights().
        for (const auto& [column, right] : write.columnRights) {
            const int i = fieldOf(column);
            if (i >= 0 && changedAt(i) && !holdsRight(right))
                throw Error(err::kAuth, kNoRight);
        }
    }
    // A delete the data still refers to is refused with the count.
    if (row.state == RowState::Deleted) {
        for (const statements::TableWrite::DeleteGuard& g : write.deleteGuards) {
            // A guard on a table the catalogue does not have is passed over, since its count could
            // not run.
            if (!Catalog::current().table(g.table))
                continue;
            QVariantMap params;
            // The placeholders in the count query name fields of the row being deleted, and each
            // takes its value from the old values. A field missing from the delta is an error,
            // because the guard could not be counted without it.
            for (const QString& name : statements::placeholderNames(g.countSql)) {
                const int i = fieldOf(name);
                if (i < 0)
                    throw Error(err::kArgs, QStringLiteral("%1.%2 is not in the delta").arg(table.name, name));
                QVariant v = row.oldValues[i];
                if (columns[i]->kind == ColKind::Code && v.typeId() == QMetaType::QString) {
                    QString t = v.toString();
                    while (t.endsWith(u' '))
                        t.chop(1);
                    v = t;
                }
                params.insert(name, v);
            }
            QSqlQuery q = runStatement(m_db, m_dialect, g.countSql, params);
            const qlonglong count = q.next() ? q.value(0).toLongLong() : 0;
            // The count fills the place marker in the message: with three rows still referring to
            // this one, the client reads the message with 3 in it.
            if (count > 0)
                throw Error(err::kProc, g.message.arg(count));
        }
    }
}

// Turns one delta row into one INSERT, UPDATE or DELETE. The checks come first, from the shape of
// the row to checkRowRules(), and SQL is built only after they pass. A throw at any point sends
// applyDelta() back to the row's savepoint, so nothing needs to be undone here.
void ProviderService::applyRow(const TableDef& table, const statements::TableWrite& write, const Delta& delta,
                               const DeltaRow& row) {
    using namespace provider_service_cpp;
    const int n = int(delta.fields.size());
    const bool needsOld = row.state == RowState::Modified || row.state == RowState::Deleted;
    const bool needsNew = row.state == RowState::Modified || row.state == RowState::Inserted;
    // The code below, checkRowRules() included, indexes the value lists by field position without
    // testing their length again.
    if ((needsOld && row.oldValues.size() != n) || (needsNew && row.newValues.size() != n))
        throw Error(err::kArgs, QStringLiteral("row values do not match the %1 fields").arg(n));

    QList<const ColumnDef*> columns(n, nullptr);
    for (int i = 0; i < n; ++i)
        columns[i] = table.column(delta.fields[i].name);
    // The row is found by the declared key (else the table's primary key),
    // never by fields the client marks.
    const QStringList keyNames = write.keys.isEmpty() ? table.primaryKey : write.keys;
    QList<int> keys;
    for (const QString& k : keyNames) {
        int found = -1;
        for (int i = 0; i < n; ++i)
            if (columns[i] && columns[i]->name.compare(k, Qt::CaseInsensitive) == 0)
                found = i;
        // An inserted row may come without its key, for instance when the database numbers it.
        // Updates and deletes need every key field, or they could reach more than the one row
        // meant.
        if (found < 0 && row.state != RowState::Inserted)
            throw Error(err::kArgs, QStringLiteral("key field %1 of %2 is not in the delta").arg(k, table.name));
        if (found >= 0)
            keys << found;
    }
    // What may go into a SET or VALUES list: a column the table has, not marked read-only by the
    // client, not numbered by the database, and declared writable by the statement.
    auto writable = [&](int i) {
        const ColumnDef* c = columns[i];
        return c && !delta.fields[i].readOnly && c->kind != ColKind::AutoInc && write.writes(c->name);
    };
    // Trailing spaces of code columns are cut, so "A01  " is bound as "A01". The same helper
    // serves stored values and WHERE tests, which keeps the two in step.
    auto value = [&](int i, const QVariant& v) {
        if (columns[i]->kind == ColKind::Code && v.typeId() == QMetaType::QString) {
            QString s = v.toString();
            while (s.endsWith(u' '))
                s.chop(1);
            return QVariant(s);
        }
        return v;
    };
    auto changedAt = [&](int i) {
        return i < row.changed.size() ? row.changed[i] : row.oldValues[i] != row.newValues[i];
    };
    // Columns the statement does not let a client write are refused, not
    // silently dropped, when the row would set them.
    for (int i = 0; i < n; ++i) {
        const ColumnDef* c = columns[i];
        // In an inserted row a null does not count as setting the column, so a client may send all
        // its fields and leave the protected ones empty. A deleted row sets nothing.
        const bool sets = row.state == RowState::Inserted ? !row.newValues[i].isNull()
                                                          : row.state == RowState::Modified && changedAt(i);
        // A value for a field the table does not have would be lost: the
        // row is refused rather than reported as saved. Read-only fields
        // (joined, calculated) and the lists' tick column are the client's.
        if (!c) {
            if (sets && !delta.fields[i].readOnly &&
                delta.fields[i].name.compare(QLatin1String("Selected"), Qt::CaseInsensitive) != 0)
                throw Error(err::kArgs, QStringLiteral("数据表 %1 没有字段 %2,该记录未保存!")
                                            .arg(table.name, delta.fields[i].name.left(50)));
            continue;
        }
        if (writable(i) || c->kind == ColKind::AutoInc)
            continue;
        // A value in a column the statement does not write is refused even if the client marked
        // the field read-only. A read-only field on a writable column passes, and is left out of
        // the SQL by writable().
        if (sets && !write.writes(c->name))
            throw Error(err::kAuth, QStringLiteral("字段 %1.%2 不允许修改").arg(table.name, c->name));
    }
    // Rows belong to the companies the session works in.
    if (!write.companyColumn.isEmpty()) {
        // Old and new company are both tested: moving a row from company A to B needs a session
        // that works in both.
        for (int i = 0; i < n; ++i) {
            if (!columns[i] || columns[i]->name.compare(write.companyColumn, Qt::CaseInsensitive) != 0)
                continue;
            for (const Row* values : {needsOld ? &row.oldValues : nullptr, needsNew ? &row.newValues : nullptr})
                if (values && !(*values)[i].isNull() && !companyAllowed((*values)[i].toString()))
                    throw Error(err::kAuth,
                                QStringLiteral("当前操作员不能管理公司 %1").arg((*values)[i].toString().left(20)));
        }
    }

    checkRowRules(table, write, delta, row, columns);

    QVariantMap params;
    // Gives the values the names p0, p1 and so on. The number is the current size of the map, so
    // names stay unique as long as nothing else inserts into params. The SET, WHERE and company
    // parts all draw on this one sequence.
    auto bind = [&params](const QVariant& v) {
        const QString name = u'p' + QString::number(params.size());
        params.insert(name, v);
        return u':' + name;
    };
    auto whereFor = [&](const QList<int>& fields) {
        // In SQL "column = NULL" is true for no row, so a null old value must be tested with IS
        // NULL or the row would not be found.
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

    // The stored row must belong to the session's companies too: the old
    // company value comes from the client and proves nothing about the row
    // its key finds.
    auto storedCompany = [&]() -> QString {
        if (write.companyColumn.isEmpty() || m_allCompanies || !table.column(write.companyColumn))
            return QString();
        // No company at all must give a condition that matches nothing. An empty IN list is not
        // valid SQL in many databases, and an empty string here would mean no limit.
        if (m_companies.isEmpty())
            return QStringLiteral(" AND 1 = 0");
        QStringList marks;
        for (const QString& c : std::as_const(m_companies))
            marks << bind(c);
        return QStringLiteral(" AND ") + write.companyColumn + QStringLiteral(" IN (") +
               marks.join(QStringLiteral(", ")) + u')';
    };

    QString sql;
    if (row.state == RowState::Inserted) {
        QStringList names, values;
        for (int i = 0; i < n; ++i) {
            if (!writable(i))
                continue;
            // Left out of the INSERT, the column takes its database default; a bound null would
            // override that default. A null in a column without a default is written as null.
            if (row.newValues[i].isNull() && !columns[i]->defaultSql.isEmpty())
                continue;
            names << columns[i]->name;
            values << bind(value(i, row.newValues[i]));
        }
        // Columns the server fills itself (a balance, a state) start from
        // the catalogue's values, whatever the client had.
        for (const auto& [column, literal] : write.insertValues) {
            // The literal goes into the SQL as text and comes from the statement's declaration,
            // not from the client. Such a column must not be writable as well, or the INSERT could
            // name it twice.
            names << column;
            values << literal;
        }
        if (names.isEmpty())
            throw Error(err::kArgs, QStringLiteral("nothing to insert into %1").arg(table.name));
        sql = QStringLiteral("INSERT INTO ") + table.name + QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + values.join(QStringLiteral(", ")) + u')';
    } else {
        if (keys.isEmpty())
            throw Error(err::kArgs, QStringLiteral("table %1 has no key field in the delta").arg(table.name));
        if (row.state == RowState::Modified) {
            // The WHERE clause tests the key and the old value of each changed field. Changing
            // price from 10 to 12 in row id 7 gives "SET price = :p0 WHERE id = :p1 AND price =
            // :p2" with 12, 7 and 10. If someone else has set the price to 11 meanwhile, no row
            // matches and the update is refused. Changes by others to fields this row leaves alone
            // do not get in the way.
            QStringList sets;
            QList<int> checks = keys;
            for (int i = 0; i < n; ++i) {
                if (!changedAt(i) || !writable(i))
                    continue;
                sets << columns[i]->name + QStringLiteral(" = ") + bind(value(i, row.newValues[i]));
                if (!checks.contains(i))
                    checks << i;
            }
            // Nothing to write, for instance when only the client's tick column changed.
            // applyDelta() still counts the row as applied.
            if (sets.isEmpty())
                return;
            sql = QStringLiteral("UPDATE ") + table.name + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + whereFor(checks);
            sql += storedCompany();
        } else {
            // A delete looks at the key alone, so a change made by others to another field does
            // not stop it, unlike an update of that field.
            sql = QStringLiteral("DELETE FROM ") + table.name + QStringLiteral(" WHERE ") + whereFor(keys);
            sql += storedCompany();
        }
        // A locked row (an audited order) is found by no update or delete:
        // the test is part of the write, so an audit that commits first wins.
        if (!write.lockedColumn.isEmpty())
            sql += QStringLiteral(" AND (") + write.lockedColumn + QStringLiteral(" = 0 OR ") + write.lockedColumn +
                   QStringLiteral(" IS NULL)");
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
    // Zero rows can mean that the row was changed, is gone, or is locked. This second query
    // singles out the locked case, which would otherwise be reported as a change by other users.
    // Its names start at :k0: the size of kp is read before the insert, and again less one after
    // it.
    if (affected == 0 && !write.lockedColumn.isEmpty() && row.state != RowState::Inserted) {
        // Say why when the row is there but locked (audited meanwhile).
        QVariantMap kp;
        QStringList parts;
        for (int i : keys) {
            kp.insert(u'k' + QString::number(kp.size()), value(i, row.oldValues[i]));
            parts << columns[i]->name + QStringLiteral(" = :k") + QString::number(kp.size() - 1);
        }
        QSqlQuery lq = runStatement(m_db, m_dialect,
                                    QStringLiteral("SELECT COUNT(*) FROM ") + table.name + QStringLiteral(" WHERE ") +
                                        parts.join(QStringLiteral(" AND ")) + QStringLiteral(" AND ") +
                                        write.lockedColumn + QStringLiteral(" = 1"),
                                    kp);
        if (lq.next() && lq.value(0).toLongLong() > 0)
            throw Error(err::kProc, write.lockedMessage);
    }
    if (affected == 0)
        throw Error(err::kDb, kChangedByOthers);
    // More than one row means that the key does not identify a row. The statement has already run,
    // and the savepoint in applyDelta() takes its effect back.
    if (affected > 1)
        throw Error(err::kDb, QStringLiteral("the key of %1 matched %2 rows").arg(table.name).arg(affected));
}

void ProviderService::reading(const std::function<void(ProcContext&)>& body) {
    using namespace provider_service_cpp;
    // Read procedures and functions: a read transaction on the connection
    // selects run on (SQLite: the reader, never the writer's lock), and
    // every statement under the read access, which refuses writes.
    QSqlDatabase db = readDb();
    // procContext() passes on m_ownCompany, which this call fills, so it has to come first.
    refreshOperatorCache();
    DbTransaction tx(db, m_dialect, DbTransaction::Access::Read);
    {
        // The block ends the context and the client scope before the commit, which then runs with
        // access None. Both the scope and the context carry the read access.
        ClientScope scope(db, m_dialect, Dialect::ClientAccess::Read);
        ProcContext ctx = procContext(db, Dialect::ClientAccess::Read);
        // Bodies run from here can also run stored SQL through the service. The packet size is
        // fixed at the maximum; what lies beyond it depends on the body's choice of keepCursor.
        ctx.setStoredRunner([this](const QString& sql, const QVariantMap& values, bool bindsCompany, bool keepCursor) {
            return runStored(sql, values, bindsCompany, kMaxPacketRows, keepCursor);
        });
        body(ctx);
    }
    tx.commit();
}

// Procedures are found by name and number of arguments, so one name may have several bodies. The
// knowsProcedure() test only chooses between the two error messages.
CallResult ProviderService::callProcedure(const QString& name, const QVariantList& args) {
    using namespace provider_service_cpp;
    requireSession();
    const Procedure* body = m_registry.procedure(name, int(args.size()));
    if (!body)
        throw Error(err::kArgs, m_registry.knowsProcedure(name)
                                    ? QStringLiteral("procedure %1 does not take %2 arguments").arg(name).arg(args.size())
                                    : QStringLiteral("unknown procedure %1").arg(name));
    QVariantList prepared = args;
    // This step gets a copy of the arguments that it may change, and the body then sees the
    // changed values. It runs once, outside the transaction and the repeat loop, so slow work such
    // as hashing a password holds no transaction open and is not repeated after a conflict.
    if (const BeforeTransaction* before = m_registry.beforeTransaction(name, int(args.size()))) {
        ProcContext ctx(m_db, m_dialect, m_operator);
        ctx.setCompanyCheck([this](const QString& c) { return companyAllowed(c); });
        ctx.setKeptStatements(&m_kept, Dialect::ClientAccess::None);
        (*before)(ctx, prepared);
    }
    if (m_registry.isReadProcedure(name, int(args.size()))) {
        CallResult result;
        reading([&](ProcContext& ctx) { result = (*body)(ctx, prepared); });
        return result;
    }
    // A procedure that lost to another transaction (serialization failure,
    // deadlock) runs again from the start, at most twice more.
    for (int attempt = 0;; ++attempt) {
        // Attempts 0, 1 and 2 make three runs at most. Each has a fresh context and transaction,
        // and the old transaction object is gone before the handler runs. A body may therefore run
        // more than once for one call, so effects outside the database would be repeated.
        try {
            refreshOperatorCache();
            ProcContext ctx = procContext(m_db);
            DbTransaction tx(m_db, m_dialect);
            CallResult result = (*body)(ctx, prepared);
            tx.commit();
            return result;
        } catch (const DbConflict&) {
            if (attempt >= 2)
                throw;
        }
    }
}

// Works like callProcedure(), but without a step before the transaction and without repeats: a
// DbConflict goes straight to the caller.
QVariant ProviderService::callFunction(const QString& name, const QVariantList& args) {
    requireSession();
    const ScalarFunction* body = m_registry.function(name, int(args.size()));
    if (!body)
        throw Error(err::kArgs, m_registry.knowsFunction(name)
                                    ? QStringLiteral("function %1 does not take %2 arguments").arg(name).arg(args.size())
                                    : QStringLiteral("unknown function %1").arg(name));
    if (m_registry.isReadFunction(name, int(args.size()))) {
        QVariant result;
        reading([&](ProcContext& ctx) { result = (*body)(ctx, args); });
        return result;
    }
    refreshOperatorCache();
    ProcContext ctx = procContext(m_db);
    DbTransaction tx(m_db, m_dialect);
    // The result is held back until the commit has succeeded, so the caller does not get a value
    // whose writes were not kept.
    QVariant result = (*body)(ctx, args);
    tx.commit();
    return result;
}

} // namespace aq::server
