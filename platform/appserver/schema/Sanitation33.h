#pragma once
// Migration 33: sanitation fees. The waiver documents (CH_WSDerates), the
// meters' standards view (V_WSCust), the indexes the monthly runs walk and
// the rights of the standards, monthly rows, held-back list and waivers.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration sanitationMigration();

} // namespace aq::server
