/*
 * Brings a database up to the schema this server expects and creates the first administrator.
 * migrate compares the recorded version with the list of migrations and runs each missing step in
 * its own transaction: tables and views, then the step's own follow-up work, then the row in
 * schema_version that marks it done. Afterwards it retires an old collation where one is still
 * named and prepares report access. ensureAdministrator writes to the user tables, so it can run
 * only once the schema exists.
 */
#include "platform/appserver/schema/Migrator.h"

#include "platform/appserver/core/Password.h"
#include "platform/appserver/db/Database.h"

#include <QDateTime>

namespace aq::server {

void MigrationContext::exec(const QString& sql, const QVariantMap& params) {
    runStatement(m_db, m_dialect, sql, params);
}

int schemaVersion(QSqlDatabase db, const Dialect& dialect) {
    if (!dialect.tableExists(db, QStringLiteral("schema_version")))
        return 0;
    // MAX over an empty table still returns one row, holding NULL, which toInt() turns into 0.
    QSqlQuery q = runSql(db, QStringLiteral("SELECT MAX(version) FROM schema_version"));
    return q.next() ? q.value(0).toInt() : 0;
}

namespace {
namespace migrator_cpp {

QString createTableSql(const TableDef& t, const Dialect& dialect) {
    QStringList parts;
    bool keyInColumn = false;
    for (const ColumnDef& c : t.columns) {
        QString line = c.name + u' ' + dialect.columnSql(c);
        // When the primary key is exactly the auto-increment column, the dialect's column text has
        // to declare it, and the separate key clause below is left out. A composite key such as
        // (ChargeID, RowKind, RecNo) goes into that clause.
        if (c.kind == ColKind::AutoInc)
            keyInColumn = t.primaryKey == QStringList{c.name};
        if (c.notNull && c.kind != ColKind::AutoInc)
            line += QStringLiteral(" NOT NULL");
        // The default is pasted in as SQL, so a text default must bring its own quotes, as "'0'"
        // does for Succeed.
        if (!c.defaultSql.isEmpty())
            line += QStringLiteral(" DEFAULT ") + c.defaultSql;
        parts << line;
    }
    if (!t.primaryKey.isEmpty() && !keyInColumn)
        parts << QStringLiteral("PRIMARY KEY (") + t.primaryKey.join(QStringLiteral(", ")) + u')';
    for (const QStringList& u : t.uniques)
        parts << QStringLiteral("UNIQUE (") + u.join(QStringLiteral(", ")) + u')';
    return QStringLiteral("CREATE TABLE ") + t.name + QStringLiteral(" (\n  ") + parts.join(QStringLiteral(",\n  ")) + QStringLiteral("\n)");
}

} // namespace migrator_cpp
} // namespace

void migrate(QSqlDatabase db, const Dialect& dialect, int upTo) {
    using namespace migrator_cpp;
    const int have = schemaVersion(db, dialect);
    if (have > currentSchemaVersion())
        throw Error(err::kDb, QStringLiteral("the database has schema version %1, newer than this server's %2")
                                  .arg(have)
                                  .arg(currentSchemaVersion()));
    bool changed = false;
    for (const Migration& m : migrations()) {
        // With have = 12 and upTo = 24, versions 13 to 24 run. The list has to be in ascending
        // order, because the recorded version is the maximum and a lower step left behind would be
        // skipped on the next start.
        if (m.version <= have || m.version > upTo)
            continue;
        changed = true;
        // A failing step leaves the earlier ones committed, so the next start resumes at the
        // failed one.
        DbTransaction tx(db, dialect);
        if (!dialect.migrationLockSql().isEmpty()) {
            // The version is read again after the lock is obtained, since the value in have may be
            // out of date by then.
            runSql(db, dialect.migrationLockSql());
            // Another server may have done this step while we waited.
            if (schemaVersion(db, dialect) >= m.version)
                continue;
        }
        if (m.version == 1) {
            for (const QString& s : dialect.setupSql())
                runSql(db, s);
            runSql(db, QStringLiteral("CREATE TABLE schema_version (version INTEGER PRIMARY KEY, "
                                      "description VARCHAR(200), applied_at VARCHAR(30))"));
        }
        if (m.version == 1)
            for (const QString& s : dialect.functionSql())
                runSql(db, s);
        // Tables are created in list order, so a view has to come after the tables it reads.
        for (const TableDef& t : m.tables) {
            try {
                runSql(db, t.isView ? QStringLiteral("CREATE VIEW ") + t.name + QStringLiteral(" AS ") + t.viewSql
                                    : createTableSql(t, dialect));
            } catch (const Error& e) {
                throw Error(e.code(), QStringLiteral("creating %1: %2").arg(t.name, e.message()));
            }
        }
        MigrationContext ctx(db, dialect);
        if (m.after)
            m.after(ctx);
        // Written in the same transaction as the step's changes, so a version is never recorded
        // without them.
        ctx.exec(QStringLiteral("INSERT INTO schema_version (version, description, applied_at) VALUES (:v, :d, :t)"),
                 {{QStringLiteral("v"), m.version},
                  {QStringLiteral("d"), m.description},
                  {QStringLiteral("t"), QDateTime::currentDateTime().toString(Qt::ISODate)}});
        tx.commit();
    }
    // A database that reached a later version by a build without the step
    // that retired the old code collation (48) is brought to it here.
    if (dialect.namesCustomCodeCollation(db)) {
        DbTransaction tx(db, dialect);
        dialect.retireCustomCodeCollation(db);
        tx.commit();
        changed = true;
    }
    // Stored report statements read as a role of their own, given what a
    // report may show of this schema (new tables included).
    dialect.prepareReportAccess(db, changed);
}

bool ensureAdministrator(QSqlDatabase db, const Dialect& dialect, const QString& password, HashStrength strength) {
    // Both inserts share this transaction, so the administrator cannot be left without a group.
    DbTransaction tx(db, dialect);
    QSqlQuery q = runStatement(db, dialect, QStringLiteral("SELECT suUserCode FROM SY_Users WHERE suUserCode = :c"),
                               {{QStringLiteral("c"), QString::fromLatin1(kAdminCode)}});
    if (q.next())
        return false;
    // Checked only after the lookup: a database that already has the administrator needs no
    // password here, and the existing one is left unchanged.
    if (password.isEmpty())
        throw Error(err::kArgs, QStringLiteral("the administrator needs an initial password"));
    const QString hash = hashPassword(password, strength == HashStrength::Minimal);
    runStatement(db, dialect,
                 QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, "
                                "suStates, suChangePSWSelf, suCompanyLists) "
                                "VALUES (:c, :n, :p, :d, :co, 0, 1, '')"),
                 {{QStringLiteral("c"), QString::fromLatin1(kAdminCode)},
                  {QStringLiteral("n"), QStringLiteral("系统管理员")},
                  {QStringLiteral("p"), hash},
                  {QStringLiteral("d"), QString()},
                  {QStringLiteral("co"), QString::fromLatin1(kHeadCompany)}});
    runStatement(db, dialect,
                 QStringLiteral("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                                "VALUES (:u, :g, :un, :gn)"),
                 {{QStringLiteral("u"), QString::fromLatin1(kAdminCode)},
                  {QStringLiteral("g"), QString::fromLatin1(kAdminGroup)},
                  {QStringLiteral("un"), QStringLiteral("系统管理员")},
                  {QStringLiteral("gn"), QStringLiteral("系统管理员")}});
    tx.commit();
    return true;
}

} // namespace aq::server
