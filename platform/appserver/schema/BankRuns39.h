#pragma once
// Migration 39: bank collection runs: the rights of the collection history's
// commands, the simulated return (granted to no group), and the indexes the
// runs look holders up by.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration bankRunsMigration();

} // namespace aq::server
