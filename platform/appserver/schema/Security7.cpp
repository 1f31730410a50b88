#include "platform/appserver/schema/Security7.h"

#include "platform/appserver/schema/ColumnHelpers.h"

namespace aq::server {

namespace {
namespace security7_cpp {

void seedOtherCashiers(MigrationContext& ctx) {
    // Below the payment history (收费历史查询), whose payee box it unlocks too.
    columns::seedAdminFunction(ctx, 5011003, u"操作其他收费员的票据", 5011);
}

} // namespace security7_cpp
} // namespace

Migration securityMigration() {
    using namespace security7_cpp;
    return Migration{7, QStringLiteral("the right to act on other cashiers' bill numbers"), {}, seedOtherCashiers};
}

} // namespace aq::server
