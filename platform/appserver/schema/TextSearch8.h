#pragma once
// Trigram indexes that answer a match anywhere in the text of the columns
// the pickers' quick searches read (customer number, name, address, phone;
// meter number): PostgreSQL's pg_trgm GIN indexes, SQLite's FTS5 tables with
// the trigram tokenizer kept up to date by triggers (Dialect::textIndexSql).

#include "platform/appserver/schema/Schema.h"

#include <QList>
#include <QStringList>

namespace aq::server {

/// The schema step that creates them.
Migration textSearchMigration();

/// One table's text index: the table, the column that finds a row, the
/// indexed columns.
struct TextSearchIndex {
    QString table;
    QString key;
    QStringList columns;
};
const QList<TextSearchIndex>& textSearchIndexes();

} // namespace aq::server
