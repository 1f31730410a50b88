/*
 * Registers the action rights of the windows that maintain reading order, reading cycles and
 * supply sources. The migration carries no tables, only a seed step that walks one list and hands
 * each entry to the shared helper.
 */
#include "platform/appserver/schema/ReadingBase20.h"

#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

#include <tuple>

namespace aq::server {
namespace {
namespace reading_base20_cpp {

using namespace columns;

void seedReadingBase(MigrationContext& ctx) {
    const QList<std::tuple<int, const char16_t*, int>> codes = {
        {3003001, u"上移", 3003},         {3003002, u"下移", 3003},         {3003003, u"移到", 3003},
        {3003004, u"自动", 3003},         {3004001, u"增加抄表周期", 3004}, {3004002, u"修改抄表周期", 3004},
        {3004003, u"删除抄表周期", 3004}, {3006001, u"增加供水来源", 3006}, {3006002, u"修改供水来源", 3006},
        {3006003, u"删除供水来源", 3006}};
    // Each code is its window's code times 1000 plus a running number, so 3004002 is the second
    // action of 3004, and the third value of each entry names that same window.
    for (const auto& [c, n, top] : codes)
        seedAdminFunction(ctx, c, n, top);
}

} // namespace reading_base20_cpp
} // namespace

Migration readingBaseMigration() {
    using namespace reading_base20_cpp;
    // The supply sources' unique key on company and code comes with the table.
    return Migration{20, QStringLiteral("meter reading base data windows: rights"), {}, seedReadingBase};
}

} // namespace aq::server
