#include "platform/appserver/schema/MasterMeters24.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

namespace aq::server {
namespace {
namespace master_meters24_cpp {

using namespace columns;

QList<TableDef> masterTables() {
    // One row per master customer; the sub meters name it in
    // CM_Meters.ParentNo. CalcType 0: the master bears the difference,
    // 1: the sub meters share it; ApportionType 0 equal, 1 by use.
    return {table("CM_MasterMeter",
                  {autoinc("RecNo"), codeNN("CustID", 18), text("FullName", 100), text("Address", 100),
                   text("Phone", 50), text("Connecter", 50), code("CompanyCode", 50), integer("CalcType", "0"),
                   integer("ApportionType", "1"), numeric("PartA", 18, 0), numeric("PartB", 18, 0),
                   text("PartDesc", 200)},
                  k({"RecNo"}), {k({"CustID"})})};
}

void seedMasterMeters(MigrationContext& ctx) {
    // The sub meters of a master and the period rows of its sub meters are
    // found by ParentNo.
    runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_CM_Meters_ParentNo ON CM_Meters (ParentNo)"));
    runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_RE_DATA_ParentNo ON RE_DATA (ParentNo, YearMonth)"));
    seedAdminFunction(ctx, 3005001, u"新增总表", 3005);
    seedAdminFunction(ctx, 3005002, u"增加分表", 3005);
    seedAdminFunction(ctx, 3005003, u"删除总表", 3005);
    seedAdminFunction(ctx, 3005004, u"修改总表", 3005);
}

} // namespace master_meters24_cpp
} // namespace

Migration masterMetersMigration() {
    using namespace master_meters24_cpp;
    return Migration{24, QStringLiteral("master meters: master customers, indexes, rights"), masterTables(),
                     seedMasterMeters};
}

} // namespace aq::server
