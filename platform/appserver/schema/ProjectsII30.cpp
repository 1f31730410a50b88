#include "platform/appserver/schema/ProjectsII30.h"

#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

namespace aq::server {
namespace {

using namespace columns;

ColumnDef qty(const char* n) { return numeric(n, 18, 4); }
ColumnDef price(const char* n) { return col(n, ColKind::Money, 0, 19, 4, false, "0"); }
ColumnDef amount(const char* n) { return col(n, ColKind::Money, 0, 19, 4, false, "0"); }

// A cost item line: one per charge type of a budget or settlement.
TableDef chargeLines(const char* name, const char* number) {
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
    t << chargeLines("PR_BudgetCharges", "BudgetNo") << materialLines("PR_BudgetDetails", "BudgetNo")
      << chargeLines("PR_BalanceCharges", "BalanceNo") << materialLines("PR_BalanceDetails", "BalanceNo");
    // The last number given out per kind of step record and day.
    t << table("PR_StepNumbers", {codeNN("SeqKey", 30), integer("LastNo", "0")}, k({"SeqKey"}));
    return t;
}

void seed(MigrationContext&) {}

} // namespace

Migration projectsIIMigration() {
    return Migration{30, QStringLiteral("projects II: budget and settlement lines, step record numbers"), tables(),
                     seed};
}

} // namespace aq::server
