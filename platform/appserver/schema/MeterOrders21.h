#pragma once
// Migration 21: the orders that close an account, transfer, change, remove
// and re-install a meter, the dunning notices, and the rights of their lists.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration meterOrdersMigration();

} // namespace aq::server
