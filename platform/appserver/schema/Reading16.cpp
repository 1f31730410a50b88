#include "platform/appserver/schema/Reading16.h"

#include "platform/appserver/db/Database.h"

#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

namespace aq::server {

Migration readingMigration() {
    return Migration{
        16,
        QStringLiteral("reading rows: row version, unique handheld state codes"),
        {},
        [](MigrationContext& ctx) {
            // Every stored reading raises the version; a save
            // that read an older one is refused.
            for (const char* t : {"RE_DATA", "RE_DATA_BAK"})
                runSql(ctx.db(),
                       QStringLiteral("ALTER TABLE %1 ADD COLUMN RowVersion INTEGER NOT NULL DEFAULT 0")
                           .arg(QLatin1String(t)));
            // The upload maps a handheld's code to one state.
            runSql(ctx.db(), QStringLiteral("CREATE UNIQUE INDEX UX_RE_States_HTCode ON RE_States (HTCode) "
                                            "WHERE HTCode IS NOT NULL AND HTCode <> ''"));
            columns::seedAdminFunction(ctx, 3001001, u"新增", 3001);
            columns::seedAdminFunction(ctx, 3001002, u"修改", 3001);
            columns::seedAdminFunction(ctx, 3001003, u"删除", 3001);
            columns::seedAdminFunction(ctx, 3026, u"初始化抄表数据", 30);
        }};
}

} // namespace aq::server
