#pragma once
// Migration 19: the change orders of a customer's basic data, bill kind and a
// meter's water-use kinds, and the rights of their lists.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration custOrdersMigration();

} // namespace aq::server
