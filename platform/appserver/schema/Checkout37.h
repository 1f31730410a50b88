#pragma once
// Migration 37: the checkout's rights and the indexes its selections use.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration checkoutMigration();

} // namespace aq::server
