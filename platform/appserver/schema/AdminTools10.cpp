/*
 * Registers a fixed list of administration commands as functions through seedAdminFunction, then
 * indexes the system log by date. Both happen in the seed step, as the migration declares no
 * tables.
 */
#include "platform/appserver/schema/AdminTools10.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

namespace aq::server {

namespace {
namespace admin_tools10_cpp {

using columns::seedAdminFunction;

void seedAdminTools(MigrationContext& ctx) {
    // Each code is its parent's number times 1000 plus a serial, so 1014003 belongs under 1014.
    // The serials are written out because they may skip: 1002 has 1, 3 and 4.
    const struct {
        int code;
        const char16_t* name;
        int top;
    } codes[] = {
        {1001001, u"增加子公司", 1001},       {1001002, u"修改子公司", 1001},
        {1002001, u"查看全部数据字典", 1002}, {1002003, u"修改数据字典", 1002},
        {1002004, u"数据库结构同步", 1002},   {1003001, u"删除日志", 1003},
        {1003002, u"清除日志", 1003},         {1003003, u"导入系统日志", 1003},
        {1014001, u"解锁客户端", 1014},       {1014002, u"锁定客户端", 1014},
        {1014003, u"删除客户端", 1014},
    };
    for (const auto& c : codes)
        seedAdminFunction(ctx, c.code, c.name, c.top);
    // DDL cannot be prepared on PostgreSQL: it runs as plain text.
    runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_SY_Logs_Date ON SY_Logs(slDate)"));
}

} // namespace admin_tools10_cpp
} // namespace

Migration adminToolsMigration() {
    using namespace admin_tools10_cpp;
    // With the table list empty, SY_Logs and its slDate column must already exist when the seed
    // step creates the index.
    return Migration{
        10,
        QStringLiteral("the system log's, workstations', data dictionary's and companies' commands"),
        {},
        seedAdminTools};
}

} // namespace aq::server
