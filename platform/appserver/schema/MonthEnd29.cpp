/*
 * Builds migration 29, which gives five working tables a history twin, a view over both and
 * triggers that refuse changes to history. monthEndMigration first adds the bills' period column
 * and seeds rights, then calls createHistoryTable per table, and last swaps the delete trigger on
 * TM_Details for one that looks in TM_Details_His. That order matters: the twins copy the columns
 * present at that moment, and the new trigger reads a twin.
 */
#include "platform/appserver/schema/MonthEnd29.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

#include <QSqlQuery>

namespace aq::server {

namespace {
namespace month_end29_cpp {

// A dialect whose name lacks "postgres", in either case, takes the SQLite branches.
bool isPostgres(MigrationContext& ctx) {
    return ctx.dialect().name().contains(QStringLiteral("postgres"), Qt::CaseInsensitive);
}

// A history table has the columns of its working table in the same order; a
// later migration that adds a column to one adds it to the other (a schema
// test compares them). The view of both is what the money checks read.
void createHistoryTable(MigrationContext& ctx, const QString& table, const QString& history, const QString& key) {
    if (isPostgres(ctx)) {
        // LIKE copies columns, NOT NULL and defaults but no indexes, so the key index is created
        // separately below.
        runSql(ctx.db(), QStringLiteral("CREATE TABLE %1 (LIKE %2 INCLUDING DEFAULTS)").arg(history, table));
    } else {
        QSqlQuery q = runSql(ctx.db(), QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '%1'")
                                           .arg(table));
        // A missing working table stops the migration here instead of running an empty statement.
        if (!q.next())
            throw Error(err::kDb, QStringLiteral("table %1 is missing").arg(table));
        QString sql = q.value(0).toString();
        // The first occurrence is the name after CREATE TABLE, so "CREATE TABLE TM_Details ("
        // becomes "CREATE TABLE TM_Details_His (". Later occurrences stay as they are.
        const int at = sql.indexOf(table);
        sql.replace(at, table.size(), history);
        // Ends the read of sqlite_master before the schema changes.
        q.finish();
        runSql(ctx.db(), sql);
    }
    runSql(ctx.db(), QStringLiteral("CREATE UNIQUE INDEX UX_%1_Key ON %1 (%2)").arg(history, key));
    // UNION ALL pairs columns by position and keeps duplicates: a row present in both tables
    // counts twice, so its copy and delete belong in one transaction. PostgreSQL expands the *
    // when the view is created, so a column added later needs the view created again.
    runSql(ctx.db(), QStringLiteral("CREATE VIEW V_%1All AS SELECT * FROM %1 UNION ALL SELECT * FROM %2").arg(table, history));
    // History is written once and kept as it was.
    const QString msg = QStringLiteral("历史数据只能追加,不能修改或删除");
    if (isPostgres(ctx))
        runSql(ctx.db(), QStringLiteral("CREATE TRIGGER TR_%1_Keep BEFORE UPDATE OR DELETE ON %1 "
                                        "FOR EACH ROW EXECUTE FUNCTION aq_refuse('%2')")
                             .arg(history, msg));
    else
        for (const char* event : {"UPDATE", "DELETE"})
            runSql(ctx.db(), QStringLiteral("CREATE TRIGGER TR_%1_No%2 BEFORE %2 ON %1 BEGIN SELECT RAISE(ABORT, '%3'); END")
                                 .arg(history, QLatin1String(event), msg));
}

} // namespace month_end29_cpp
} // namespace

Migration monthEndMigration() {
    using namespace month_end29_cpp;
    return Migration{
        29, QStringLiteral("month periods: rights, period stamp on bills, history tables of the carry-forward"), {},
        [](MigrationContext& ctx) {
            // Runs before createHistoryTable so that TM_BillDetail_His gets the column too.
            // Existing bills take 0, and the NOT NULL column needs that default.
            runSql(ctx.db(), QStringLiteral("ALTER TABLE TM_BillDetail ADD COLUMN YearMonth INTEGER NOT NULL DEFAULT 0"));
            columns::seedAdminFunction(ctx, 1016001, u"增加", 1016);
            columns::seedAdminFunction(ctx, 1016002, u"修改", 1016);
            columns::seedAdminFunction(ctx, 1016003, u"删除", 1016);
            columns::seedAdminFunction(ctx, 1016004, u"启用", 1016);
            columns::seedAdminFunction(ctx, 1016005, u"月结", 1016);
            columns::seedAdminFunction(ctx, 1016006, u"反结", 1016);
            // The reading entry's field rights on part quantities and shares.
            columns::seedAdminFunction(ctx, 3023014, u"修改数量", 3023);
            columns::seedAdminFunction(ctx, 3023015, u"修改比率", 3023);

            // Readings go to RE_DATA_BAK; the others to a table of their own.
            createHistoryTable(ctx, QStringLiteral("TM_Details"), QStringLiteral("TM_Details_His"), QStringLiteral("ChargeID"));
            createHistoryTable(ctx, QStringLiteral("TM_ChargeRows"), QStringLiteral("TM_ChargeRows_His"),
                               QStringLiteral("ChargeID, RowKind, RecNo"));
            createHistoryTable(ctx, QStringLiteral("TM_BillDetail"), QStringLiteral("TM_BillDetail_His"), QStringLiteral("RecNo"));
            createHistoryTable(ctx, QStringLiteral("BK_History"), QStringLiteral("BK_History_His"), QStringLiteral("RecNo"));
            createHistoryTable(ctx, QStringLiteral("CH_WSTotail"), QStringLiteral("CH_WSTotail_His"), QStringLiteral("RecNo"));

            // A charge leaves the working table only into its history.
            const QString deleteMsg = QStringLiteral("收费记录不能删除");
            // PostgreSQL names the table when dropping a trigger. There is no IF EXISTS, so the
            // migration fails if the earlier trigger is absent.
            runSql(ctx.db(), QStringLiteral("DROP TRIGGER TR_TM_Details_NoDelete%1")
                                 .arg(isPostgres(ctx) ? QStringLiteral(" ON TM_Details") : QString()));
            if (isPostgres(ctx)) {
                // The row must be in history before it is deleted; the test compares ChargeID
                // alone, not the other columns. RETURN OLD lets the delete go on, whereas NULL
                // would silently skip the row.
                runSql(ctx.db(), QStringLiteral("CREATE FUNCTION aq_charge_delete() RETURNS trigger LANGUAGE plpgsql AS $$ "
                                                "BEGIN IF NOT EXISTS (SELECT 1 FROM TM_Details_His h WHERE h.ChargeID = "
                                                "OLD.ChargeID) THEN RAISE EXCEPTION '%1'; END IF; RETURN OLD; END $$")
                                     .arg(deleteMsg));
                runSql(ctx.db(), QStringLiteral("CREATE TRIGGER TR_TM_Details_NoDelete BEFORE DELETE ON TM_Details "
                                                "FOR EACH ROW EXECUTE FUNCTION aq_charge_delete()"));
            } else {
                // SQLite puts the same test in the WHEN clause, so the abort fires just for
                // charges without a history row.
                runSql(ctx.db(), QStringLiteral("CREATE TRIGGER TR_TM_Details_NoDelete BEFORE DELETE ON TM_Details "
                                                "WHEN NOT EXISTS (SELECT 1 FROM TM_Details_His h WHERE h.ChargeID = "
                                                "OLD.ChargeID) BEGIN SELECT RAISE(ABORT, '%1'); END")
                                     .arg(deleteMsg));
            }
        }};
}

} // namespace aq::server
