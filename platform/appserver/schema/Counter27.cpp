#include "platform/appserver/schema/Counter27.h"

#include "platform/appserver/schema/ColumnHelpers.h"

namespace aq::server {

Migration counterMigration() {
    // The VAT invoice range belongs to the whole company: setting it is a
    // right of its own, apart from an operator's own bill numbers (5003001).
    return Migration{27, QStringLiteral("counter rights"), {}, [](MigrationContext& ctx) {
                         columns::seedAdminFunction(ctx, 5003005, u"登记公司增值税票号", 50);
                     }};
}

} // namespace aq::server
