/*
 * Supplies schema step 8, which builds a text index for each entry of a fixed list of tables. The
 * migration carries createIndexes as its callback: it looks up each table in the current catalog,
 * asks the dialect for that backend's statements and runs them one by one.
 */
#include "platform/appserver/schema/TextSearch8.h"

#include "platform/appserver/ServerError.h"
#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/Migrator.h"

namespace aq::server {
namespace {
namespace text_search8_cpp {

void createIndexes(MigrationContext& ctx) {
    for (const TextSearchIndex& i : textSearchIndexes()) {
        // A table the catalog does not know throws and ends the loop, with the indexes of the
        // entries before it already run.
        const TableDef* table = Catalog::current().table(i.table);
        if (!table)
            throw Error(err::kDb, QStringLiteral("text index: no table %1").arg(i.table));
        // DDL cannot be prepared on PostgreSQL: it runs as plain text.
        for (const QString& sql : ctx.dialect().textIndexSql(*table, i.key, i.columns))
            runSql(ctx.db(), sql);
    }
}

} // namespace text_search8_cpp
} // namespace

const QList<TextSearchIndex>& textSearchIndexes() {
    static const QList<TextSearchIndex> list = {
        {QStringLiteral("CM_Files"), QStringLiteral("CustID"),
         {QStringLiteral("CustID"), QStringLiteral("FullName"), QStringLiteral("Address"), QStringLiteral("Phone")}},
        {QStringLiteral("CM_Meters"), QStringLiteral("MeterNo"), {QStringLiteral("MeterNo")}},
    };
    return list;
}

Migration textSearchMigration() {
    using namespace text_search8_cpp;
    return Migration{8, QStringLiteral("trigram indexes of the pickers' searches anywhere in the text"), {},
                     createIndexes};
}

} // namespace aq::server
