#pragma once
// What the pickers of customers, meters and operators search: the view of
// meters with their customer and looked-up names (V_MeterFiles) and the
// indexes that answer their searches: the joins between customers and
// meters, the tree's books, and the starts-with matches of the quick
// searches on both backends.

#include "platform/appserver/schema/Schema.h"

#include <QList>

namespace aq::server {

/// The schema step that creates them.
Migration pickersMigration();

/// One index of the step: its name, table, column and whether it answers
/// starts-with matches (Dialect::patternIndexSql) or equality and ranges.
struct PickerIndex {
    const char* name;
    const char* table;
    const char* column;
    bool pattern;
};
const QList<PickerIndex>& pickerIndexes();

} // namespace aq::server
