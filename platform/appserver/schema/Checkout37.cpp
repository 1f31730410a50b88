/*
 * Registers schema step 37, which creates no table: its action seeds five rights through
 * seedAdminFunction and then adds two indexes to TM_Details, a table that must already exist when
 * the step runs.
 */
#include "platform/appserver/schema/Checkout37.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

namespace aq::server {

Migration checkoutMigration() {
    return Migration{37, QStringLiteral("checkout rights and indexes"), {}, [](MigrationContext& ctx) {
                         columns::seedAdminFunction(ctx, 5013001, u"结账", 5013);
                         columns::seedAdminFunction(ctx, 5013002, u"反结", 5013);
                         columns::seedAdminFunction(ctx, 5013003, u"审核", 5013);
                         columns::seedAdminFunction(ctx, 5013004, u"反审", 5013);
                         // This right hangs below menu 5010 while the four before it belong to
                         // 5013, so the parent is passed with each call.
                         columns::seedAdminFunction(ctx, 5010002, u"查看结账汇总表", 5010);
                         // A cashier's open charges of a range; the charges of one checkout.
                         runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_TM_Details_Checkout ON TM_Details "
                                                 "(CompCode, ChargeUser, InvCreated, ChargeDate)"));
                         runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_TM_Details_CheckRecNo ON TM_Details (CheckRecNo)"));
                     }};
}

} // namespace aq::server
