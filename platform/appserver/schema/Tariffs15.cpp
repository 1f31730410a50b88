#include "platform/appserver/schema/Tariffs15.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

#include <tuple>

namespace aq::server {
namespace {
namespace tariffs15_cpp {

using namespace columns;

QList<TableDef> tariffTables() {
    // Late-fee types are shared by every company; the code names a type
    // across the system (kinds, readings), so it is unique.
    QList<TableDef> t;
    t << table("CH_LateFees",
               {autoinc("RecNo"), codeNN("LFCode"), text("LFName", 50), integer("CalcType", "0"),
                numeric("CalcRatio", 18, 4), money("CalcPrice"), boolean("IncCalc"), money("MinTotail"),
                money("MaxTotail"), integer("BeginType", "0"), integer("BeginDay", "1"),
                integer("EndType", "0"), integer("LFScale", "2"), text("LFDesc", 100)},
               k({"RecNo"}), {k({"LFCode"})});
    // Waived days of a type per month: one row per type and month.
    t << table("CH_LateFrees",
               {autoinc("RecNo"), codeNN("LFCode"), integer("YearMonth"), integer("FreeDay", "0")},
               k({"RecNo"}), {k({"LFCode", "YearMonth"})});
    return t;
}

void seedTariffs(MigrationContext& ctx) {
    const QList<std::tuple<int, const char16_t*, int>> codes = {
        {4001001, u"增加用水性质", 4001},     {4001002, u"修改用水性质", 4001},
        {4001003, u"删除用水性质", 4001},     {4001004, u"复制用水性质", 4001},
        {4001005, u"移动用水性质", 4001},     {4001006, u"批量删除用水性质", 4001},
        {4002001, u"增加污水单价类型", 4002}, {4002002, u"修改污水单价类型", 4002},
        {4002003, u"删除污水单价类型", 4002}, {4002004, u"复制污水单价类型", 4002},
        {4002005, u"移动污水单价类型", 4002}, {4002006, u"批量删除污水单价类型", 4002},
        {4003001, u"增加滞纳金类型", 4003},   {4003002, u"修改滞纳金类型", 4003},
        {4003003, u"删除滞纳金类型", 4003},   {4004001, u"增加阶梯水价", 4004},
        {4004002, u"修改阶梯水价", 4004},     {4004003, u"删除阶梯水价", 4004}};
    for (const auto& [c, n, top] : codes)
        seedAdminFunction(ctx, c, n, top);
    // A type's waived days go with it: left behind, they would be read as the
    // waived days of a later type given the same code.
    const bool pg = ctx.dialect().name().contains(QStringLiteral("postgres"), Qt::CaseInsensitive);
    if (pg) {
        runSql(ctx.db(), QStringLiteral(
                             "CREATE FUNCTION aq_latefees_deleted() RETURNS trigger LANGUAGE plpgsql AS $$ "
                             "BEGIN DELETE FROM CH_LateFrees WHERE LFCode = OLD.LFCode; RETURN OLD; END $$"));
        runSql(ctx.db(), QStringLiteral("CREATE TRIGGER TR_CH_LateFees_Delete AFTER DELETE ON CH_LateFees "
                                        "FOR EACH ROW EXECUTE FUNCTION aq_latefees_deleted()"));
    } else {
        runSql(ctx.db(), QStringLiteral("CREATE TRIGGER TR_CH_LateFees_Delete AFTER DELETE ON CH_LateFees "
                                        "BEGIN DELETE FROM CH_LateFrees WHERE LFCode = OLD.LFCode; END"));
    }
}

} // namespace tariffs15_cpp
} // namespace

Migration tariffsMigration() {
    using namespace tariffs15_cpp;
    return Migration{15,
                     QStringLiteral("tariffs: late-fee types with waived days, rights of the tariff windows"),
                     tariffTables(), seedTariffs};
}

} // namespace aq::server
