#include "platform/appserver/schema/Periods44.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/Migrator.h"

#include <tuple>
#include <utility>

namespace aq::server {

namespace {
namespace periods44_cpp {

bool isPostgres(MigrationContext& ctx) {
    return ctx.dialect().name().contains(QStringLiteral("postgres"), Qt::CaseInsensitive);
}

// A bill number is one of its company, kind and invoice code, working and
// history tables together (VAT invoices stand apart as in the working
// table's unique index). The working table's unique index keeps its own rows
// apart; these guards keep them apart from history. On PostgreSQL they run
// after the row is written: a bill moving into history at the same moment
// holds the number in the working index until it commits, so the check then
// reads the history it committed.
void billNumberGuard(MigrationContext& ctx) {
    runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_TM_BillDetail_His_No ON TM_BillDetail_His "
                                    "(COALESCE(CompCode, ''), BillType, COALESCE(String8, ''), BillNo)"));
    // Another bill of `table` holding NEW's number.
    const auto heldIn = [](const char* table) {
        return QStringLiteral("EXISTS (SELECT 1 FROM %1 h WHERE COALESCE(h.CompCode, '') = COALESCE(NEW.CompCode, '') "
                              "AND h.BillType = NEW.BillType AND COALESCE(h.String8, '') = COALESCE(NEW.String8, '') "
                              "AND h.BillNo = NEW.BillNo AND h.RecNo <> NEW.RecNo)")
            .arg(QLatin1String(table));
    };
    const QString numbered = QStringLiteral("NEW.BillNo > 0 AND NEW.BillType <> 2");
    // A working bill against history; a bill moving into history (the same
    // RecNo leaves the working table) against both.
    const QString working = numbered + QStringLiteral(" AND ") + heldIn("TM_BillDetail_His");
    const QString history = numbered + QStringLiteral(" AND (") + heldIn("TM_BillDetail_His") + QStringLiteral(" OR ") +
                            heldIn("TM_BillDetail") + u')';
    const QString msg = QString::fromUtf8(kBillNumberInHistory);
    if (isPostgres(ctx)) {
        for (const auto& [name, condition] : {std::pair{QStringLiteral("aq_bill_number_working"), working},
                                              std::pair{QStringLiteral("aq_bill_number_history"), history}})
            runSql(ctx.db(), QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                            "IF %2 THEN RAISE EXCEPTION '%', '%3'; END IF; RETURN NULL; END $$")
                                 .arg(name, condition, msg));
        runSql(ctx.db(), QStringLiteral("CREATE TRIGGER TR_TM_BillDetail_No AFTER INSERT OR UPDATE OF BillNo, BillType, "
                                        "String8, CompCode ON TM_BillDetail FOR EACH ROW "
                                        "EXECUTE FUNCTION aq_bill_number_working()"));
        runSql(ctx.db(), QStringLiteral("CREATE TRIGGER TR_TM_BillDetail_His_No AFTER INSERT ON TM_BillDetail_His "
                                        "FOR EACH ROW EXECUTE FUNCTION aq_bill_number_history()"));
        return;
    }
    const std::tuple<const char*, const char*, QString> triggers[] = {
        {"TR_TM_BillDetail_No_Ins", "INSERT ON TM_BillDetail", working},
        {"TR_TM_BillDetail_No_Upd", "UPDATE OF BillNo, BillType, String8, CompCode ON TM_BillDetail", working},
        {"TR_TM_BillDetail_His_No", "INSERT ON TM_BillDetail_His", history}};
    for (const auto& [name, event, condition] : triggers)
        runSql(ctx.db(), QStringLiteral("CREATE TRIGGER %1 AFTER %2 WHEN %3 BEGIN SELECT RAISE(ABORT, '%4'); END")
                             .arg(QLatin1String(name), QLatin1String(event), condition, msg));
}

// The date windows of one company's periods are disjoint (a window without
// both dates holds no date and is left alone), and a window does not end
// before it begins. Postings, closes and the carry-forward find a date's
// period by its window: two windows over one day would let a posting land
// in the wrong month.
void periodWindowGuard(MigrationContext& ctx) {
    const QString order = QString::fromUtf8(kPeriodWindowOrder);
    const QString overlap = QString::fromUtf8(kPeriodWindowOverlap);
    if (isPostgres(ctx)) {
        // Two sessions writing one company's periods take turns, so each
        // sees the other's window.
        runSql(ctx.db(), QStringLiteral(
            "CREATE FUNCTION aq_period_window() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "IF NEW.BeginDate IS NULL OR NEW.EndDate IS NULL THEN RETURN NEW; END IF; "
            "IF CAST(NEW.BeginDate AS DATE) > CAST(NEW.EndDate AS DATE) THEN RAISE EXCEPTION '%', '%1'; END IF; "
            "PERFORM pg_advisory_xact_lock(hashtext('SY_MonthCheck'), hashtext(UPPER(TRIM(CAST(NEW.CompCode AS TEXT))))); "
            "IF EXISTS (SELECT 1 FROM SY_MonthCheck m WHERE m.CompCode = NEW.CompCode AND m.RecNo <> NEW.RecNo "
            "AND m.BeginDate IS NOT NULL AND m.EndDate IS NOT NULL "
            "AND CAST(m.BeginDate AS DATE) <= CAST(NEW.EndDate AS DATE) "
            "AND CAST(NEW.BeginDate AS DATE) <= CAST(m.EndDate AS DATE)) THEN RAISE EXCEPTION '%', '%2'; END IF; "
            "RETURN NEW; END $$")
                                 .arg(order, overlap));
        runSql(ctx.db(), QStringLiteral("CREATE TRIGGER TR_SY_MonthCheck_Window BEFORE INSERT OR UPDATE OF BeginDate, "
                                        "EndDate, CompCode ON SY_MonthCheck FOR EACH ROW "
                                        "EXECUTE FUNCTION aq_period_window()"));
        return;
    }
    const QString dated = QStringLiteral("NEW.BeginDate IS NOT NULL AND NEW.EndDate IS NOT NULL");
    const QString reversed = dated + QStringLiteral(" AND substr(NEW.BeginDate, 1, 10) > substr(NEW.EndDate, 1, 10)");
    const QString overlaps = dated + QStringLiteral(
        " AND EXISTS (SELECT 1 FROM SY_MonthCheck m WHERE m.CompCode = NEW.CompCode AND m.RecNo IS NOT NEW.RecNo "
        "AND m.BeginDate IS NOT NULL AND m.EndDate IS NOT NULL "
        "AND substr(m.BeginDate, 1, 10) <= substr(NEW.EndDate, 1, 10) "
        "AND substr(NEW.BeginDate, 1, 10) <= substr(m.EndDate, 1, 10))");
    const std::pair<const char*, const char*> events[] = {
        {"Ins", "INSERT"}, {"Upd", "UPDATE OF BeginDate, EndDate, CompCode"}};
    for (const auto& [suffix, event] : events) {
        runSql(ctx.db(), QStringLiteral("CREATE TRIGGER TR_SY_MonthCheck_Order%1 BEFORE %2 ON SY_MonthCheck WHEN %3 "
                                        "BEGIN SELECT RAISE(ABORT, '%4'); END")
                             .arg(QLatin1String(suffix), QLatin1String(event), reversed, order));
        runSql(ctx.db(), QStringLiteral("CREATE TRIGGER TR_SY_MonthCheck_Overlap%1 BEFORE %2 ON SY_MonthCheck WHEN %3 "
                                        "BEGIN SELECT RAISE(ABORT, '%4'); END")
                             .arg(QLatin1String(suffix), QLatin1String(event), overlaps, overlap));
    }
}

// The kind of abnormality a reading gets when its previous reading was
// changed (RE_Except2), beside those RE_DatasCheck records.
void changedPreviousKind(MigrationContext& ctx) {
    ctx.exec(QStringLiteral("INSERT INTO RE_Novels (NovelCode, NovelName) SELECT CAST(:c AS VARCHAR(20)), "
                            "CAST(:n AS VARCHAR(50)) WHERE NOT EXISTS (SELECT 1 FROM RE_Novels WHERE NovelCode = :c)"),
             {{QStringLiteral("c"), QStringLiteral("05")}, {QStringLiteral("n"), QStringLiteral("上期示值变动")}});
}

} // namespace periods44_cpp
} // namespace

Migration periodsMigration() {
    using namespace periods44_cpp;
    return Migration{44,
                     QStringLiteral("bill numbers unique with the history table; disjoint period windows; the "
                                    "abnormality kind of a changed previous reading"),
                     {}, [](MigrationContext& ctx) {
                         billNumberGuard(ctx);
                         periodWindowGuard(ctx);
                         changedPreviousKind(ctx);
                     }};
}

} // namespace aq::server
