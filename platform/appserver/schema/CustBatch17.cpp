/*
 * Seeds the seven rights of the meter files manager's tree and batch actions below menu 2010, as
 * step 17, without creating a table.
 */
#include "platform/appserver/schema/CustBatch17.h"

#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

namespace aq::server {
namespace {
namespace cust_batch17_cpp {

void seedCustBatch(MigrationContext& ctx) {
    const QList<std::pair<int, const char16_t*>> codes = {
        {2010024, u"删除到回收站"}, {2010025, u"清空回收站"},   {2010026, u"还原用户档案"},
        {2010027, u"批量移动区册"}, {2010031, u"批量修改口径"}, {2010032, u"分配收费员"},
        {2010033, u"调换收费员"}};
    // Codes are written out rather than counted up because they have a gap: 2010027 is followed by
    // 2010031.
    for (const auto& [c, n] : codes)
        columns::seedAdminFunction(ctx, c, n, 2010);
}

} // namespace cust_batch17_cpp
} // namespace

Migration custBatchMigration() {
    using namespace cust_batch17_cpp;
    return Migration{17, QStringLiteral("meter files manager: recycle bin, move and batch edit rights"), {},
                     seedCustBatch};
}

} // namespace aq::server
