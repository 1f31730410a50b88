#include "platform/appserver/schema/Consign41.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

namespace aq::server {

Migration consignMigration() {
    return Migration{41, QStringLiteral("consignment collection: rights of 托收, 销账, 反销帐; bill index by customer"), {},
                     [](MigrationContext& ctx) {
                         columns::seedAdminFunction(ctx, 5019001, u"托收", 5019);
                         columns::seedAdminFunction(ctx, 5019002, u"销账", 5019);
                         columns::seedAdminFunction(ctx, 5019003, u"反销帐", 5019);
                         runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_BK_ConsignBill_Cust ON BK_ConsignBill (CustID, RecNo)"));
                     }};
}

} // namespace aq::server
