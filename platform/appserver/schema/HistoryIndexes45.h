#pragma once
// Migration 45: the indexes the history look-ups search by (a meter's and a
// customer's readings, charges, bills and bank rows, working and carried
// forward alike; a charge's rows; a book's rows to carry forward; a
// company's charges, bills and bank runs of some days), so that none of
// them reads a table whole.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration historyIndexesMigration();

} // namespace aq::server
