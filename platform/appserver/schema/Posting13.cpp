/*
 * Seeds three posting rights and changes no tables. Each right's code is its last argument times
 * 1000 plus a serial: 5011 with serial 3 gives 5011003.
 */
#include "platform/appserver/schema/Posting13.h"

#include "platform/appserver/schema/ColumnHelpers.h"

namespace aq::server {

Migration postingRightsMigration() {
    return Migration{13, QStringLiteral("posting rights"), {}, [](MigrationContext& ctx) {
                         columns::seedAdminFunction(ctx, 5010001, u"确认收费", 5010);
                         columns::seedAdminFunction(ctx, 5011003, u"处理其他收费员的收费", 5011);
                         columns::seedAdminFunction(ctx, 5311002, u"冲减", 5311);
                     }};
}

} // namespace aq::server
