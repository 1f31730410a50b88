#pragma once
// Migration 11: the customer file windows (areas, books, sub-areas, calibers,
// suppliers, the customer file editor): their rights, the reserved number
// counters of customer and meter numbers, and one company column for
// sub-areas.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration custFilesMigration();

} // namespace aq::server
