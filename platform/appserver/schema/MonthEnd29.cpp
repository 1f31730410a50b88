#include "platform/appserver/schema/MonthEnd29.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

namespace aq::server {

Migration monthEndMigration() {
    return Migration{29, QStringLiteral("month periods: rights, period stamp on bills"), {}, [](MigrationContext& ctx) {
                         runSql(ctx.db(), QStringLiteral("ALTER TABLE TM_BillDetail ADD COLUMN YearMonth INTEGER "
                                                         "NOT NULL DEFAULT 0"));
                         columns::seedAdminFunction(ctx, 1016001, u"增加", 1016);
                         columns::seedAdminFunction(ctx, 1016002, u"修改", 1016);
                         columns::seedAdminFunction(ctx, 1016003, u"删除", 1016);
                         columns::seedAdminFunction(ctx, 1016004, u"启用", 1016);
                         columns::seedAdminFunction(ctx, 1016005, u"月结", 1016);
                         columns::seedAdminFunction(ctx, 1016006, u"反结", 1016);
                     }};
}

} // namespace aq::server
