#include "platform/appserver/schema/Rights4.h"

#include "platform/appserver/schema/ColumnHelpers.h"

namespace aq::server {

namespace {
namespace rights4_cpp {

using columns::seedAdminFunction;

void seedRightsCommands(MigrationContext& ctx) {
    const QList<std::pair<int, const char16_t*>> codes = {{1004002, u"修改操作员"},
                                                          {1004003, u"删除操作员"},
                                                          {1004005, u"修改操作组"},
                                                          {1004006, u"删除操作组"},
                                                          {1004007, u"设置操作员密码"}};
    for (const auto& [c, n] : codes)
        seedAdminFunction(ctx, c, n, 1004);
    // Grid settings, export and filter of every list window carry these codes.
    seedAdminFunction(ctx, 1009, u"设置网格", 10);
    seedAdminFunction(ctx, 1012, u"导出数据", 10);
    seedAdminFunction(ctx, 1013, u"数据过滤", 10);
    // Recording a card's number needs the right of the openers' "写卡".
    seedAdminFunction(ctx, 2009001, u"写卡", 2009);
    // The menu's own code was stored under its action's name.
    ctx.exec(QStringLiteral("UPDATE SY_Func SET sfFunName = :n WHERE sfFunCode = 1004001"),
             {{QStringLiteral("n"), QStringLiteral("增加操作员")}});
}

} // namespace rights4_cpp
} // namespace

Migration rightsCommandsMigration() {
    using namespace rights4_cpp;
    return Migration{4, QStringLiteral("the rights window's commands, writing customer cards"), {}, seedRightsCommands};
}

} // namespace aq::server
