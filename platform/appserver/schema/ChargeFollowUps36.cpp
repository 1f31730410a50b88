#include "platform/appserver/schema/ChargeFollowUps36.h"

#include "platform/appserver/schema/ColumnHelpers.h"

namespace aq::server {

Migration chargeFollowUpsMigration() {
    // The history's actions each have their right; changing the pay kind of
    // a charge, a money split, gets one of its own instead of riding on the
    // window's.
    return Migration{36, QStringLiteral("charge follow-up rights"), {}, [](MigrationContext& ctx) {
                         columns::seedAdminFunction(ctx, 5011001, u"查看票据", 5011);
                         columns::seedAdminFunction(ctx, 5011002, u"转为未缴", 5011);
                         columns::seedAdminFunction(ctx, 5011004, u"修改付款方式", 5011);
                         columns::seedAdminFunction(ctx, 5018001, u"退款", 5018);
                     }};
}

} // namespace aq::server
