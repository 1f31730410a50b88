#include "platform/appserver/schema/CodeCollation48.h"

#include "platform/appserver/schema/Migrator.h"

namespace aq::server {

Migration codeCollationMigration() {
    // Whatever step made them, tables, indexes, views and triggers that still
    // name the collation earlier builds used are declared anew (SQLite; on
    // PostgreSQL codes are citext and nothing changes).
    return Migration{48, QStringLiteral("codes compared under a collation every SQLite tool knows"), {},
                     [](MigrationContext& ctx) {
                         QSqlDatabase db = ctx.db();
                         ctx.dialect().retireCustomCodeCollation(db);
                     }};
}

} // namespace aq::server
