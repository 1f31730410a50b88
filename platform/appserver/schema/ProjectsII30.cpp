/*
 * Builds schema step 30: cost item and material lines for budgets and settlements, and the
 * counters for step record numbers. The two line shapes are written once, in chargeLines() and
 * materialLines(), and used for both budget and settlement under different number columns.
 * createTotals() then adds triggers that carry the sum of the cost items into the master rows of
 * migration 14, in the trigger syntax of the database in use.
 */
#include "platform/appserver/schema/ProjectsII30.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

namespace aq::server {
namespace {
namespace projects_ii30_cpp {

using namespace columns;

ColumnDef qty(const char* n) { return numeric(n, 18, 4); }
// Defines the same column as amount(); the two names only tell a unit price from a line's total.
// Both default to 0.
ColumnDef price(const char* n) { return col(n, ColKind::Money, 0, 19, 4, false, "0"); }
ColumnDef amount(const char* n) { return col(n, ColKind::Money, 0, 19, 4, false, "0"); }

// A cost item line: one per charge type of a budget or settlement.
TableDef chargeLines(const char* name, const char* number) {
    // The unique pair of number and TypeNo lets a charge type occur once per budget but again in
    // another budget.
    return table(name,
                 {autoinc("RecNo"), code(number), code("ProjectsNo"), code("CompCode"), code("TypeNo", 50),
                  text("TypeName", 50), amount("SumTotail"), text("TypeDesc", 250)},
                 k({"RecNo"}), {QStringList{QString::fromLatin1(number), QStringLiteral("TypeNo")}});
}

// A material line: one per material of a budget or settlement.
TableDef materialLines(const char* name, const char* number) {
    return table(name,
                 {autoinc("RecNo"), code(number), code("ProjectsNo"), code("CompCode"), code("MaterialNo", 50),
                  text("MaterialName", 50), integer("MaterialType"), text("MaterialSpecification", 50),
                  text("MaterialUnit", 50), price("MaterialPrice"), price("MenPrice"), qty("Quantity"),
                  amount("MaterialTotail"), amount("MenTotail"), datetime("CreateDate"), code("CreateUser"),
                  numeric("VATRatio", 18, 4), amount("VATTotail"), amount("SumTotail"), text("MaterialDesc", 250)},
                 k({"RecNo"}), {QStringList{QString::fromLatin1(number), QStringLiteral("MaterialNo")}});
}

QList<TableDef> tables() {
    QList<TableDef> t;
    // The number column takes its name from the master table, BudgetNo or BalanceNo, because the
    // triggers use one name for both sides.
    t << chargeLines("PR_BudgetCharges", "BudgetNo") << materialLines("PR_BudgetDetails", "BudgetNo")
      << chargeLines("PR_BalanceCharges", "BalanceNo") << materialLines("PR_BalanceDetails", "BalanceNo");
    // The last number given out per kind of step record and day.
    t << table("PR_StepNumbers", {codeNN("SeqKey", 30), integer("LastNo", "0")}, k({"SeqKey"}));
    return t;
}

// A budget's or settlement's total is the sum of its cost items, kept by
// the database whenever a cost item changes (the client never writes it).
void createTotals(MigrationContext& ctx) {
    // Only PostgreSQL is recognised by name; anything else gets the SQLite form of the triggers.
    const bool pg = ctx.dialect().name().contains(QStringLiteral("postgres"), Qt::CaseInsensitive);
    struct Total {
        const char* lines;
        const char* master;
        const char* key;
        const char* total;
    };
    // Only cost items feed a total. The material tables have no trigger, so changing a material
    // line leaves the master row as it was.
    const Total totals[] = {{"PR_BudgetCharges", "PR_BudgetMain", "BudgetNo", "BudgetTotail"},
                            {"PR_BalanceCharges", "PR_BalanceMain", "BalanceNo", "BalanceTotail"}};
    for (const Total& t : totals) {
        const QString lines = QString::fromLatin1(t.lines), master = QString::fromLatin1(t.master),
                      key = QString::fromLatin1(t.key), total = QString::fromLatin1(t.total);
        // Recomputes the whole sum instead of adding differences; COALESCE turns the NULL of an
        // empty sum into 0 when the last item is deleted. The first arg() call fills %1 to %4 and
        // leaves %5, which later becomes NEW or OLD.
        const QString update = QStringLiteral("UPDATE %1 SET %2 = (SELECT COALESCE(SUM(SumTotail), 0) FROM %3 "
                                              "WHERE %4 = %5.%4) WHERE %4 = %5.%4")
                                   .arg(master, total, lines, key);
        if (pg) {
            // An insert has no OLD row and a delete no NEW row, hence the two conditions. An
            // update runs both: moving an item of 100 from budget A to B raises B and lowers A.
            // The result of an AFTER row trigger is ignored, so it returns NULL.
            runSql(ctx.db(), QStringLiteral("CREATE FUNCTION aq_%1_total() RETURNS trigger LANGUAGE plpgsql AS $$ "
                                            "BEGIN IF TG_OP <> 'DELETE' THEN %2; END IF; "
                                            "IF TG_OP <> 'INSERT' THEN %3; END IF; RETURN NULL; END $$")
                                 .arg(lines.toLower(), update.arg(QStringLiteral("NEW")),
                                      update.arg(QStringLiteral("OLD"))));
            runSql(ctx.db(), QStringLiteral("CREATE TRIGGER TR_%1_Total AFTER INSERT OR UPDATE OR DELETE ON %1 "
                                            "FOR EACH ROW EXECUTE FUNCTION aq_%2_total()")
                                 .arg(lines, lines.toLower()));
        } else {
            // A SQLite trigger handles a single event, so the one PostgreSQL trigger becomes three
            // here, with the same choice of NEW and OLD.
            runSql(ctx.db(), QStringLiteral("CREATE TRIGGER TR_%1_TotalIns AFTER INSERT ON %1 BEGIN %2; END")
                                 .arg(lines, update.arg(QStringLiteral("NEW"))));
            runSql(ctx.db(), QStringLiteral("CREATE TRIGGER TR_%1_TotalUpd AFTER UPDATE ON %1 BEGIN %2; %3; END")
                                 .arg(lines, update.arg(QStringLiteral("NEW")), update.arg(QStringLiteral("OLD"))));
            runSql(ctx.db(), QStringLiteral("CREATE TRIGGER TR_%1_TotalDel AFTER DELETE ON %1 BEGIN %2; END")
                                 .arg(lines, update.arg(QStringLiteral("OLD"))));
        }
    }
}

// Adds no rows, only the triggers, which need the line tables to exist already.
void seed(MigrationContext& ctx) { createTotals(ctx); }

} // namespace projects_ii30_cpp
} // namespace

Migration projectsIIMigration() {
    using namespace projects_ii30_cpp;
    return Migration{30, QStringLiteral("projects II: budget and settlement lines, step record numbers"), tables(),
                     seed};
}

} // namespace aq::server
