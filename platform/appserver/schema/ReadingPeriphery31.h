#pragma once
// Migration 31: monitored (flow) meters and their readings, the supply
// statistics tables and the rights of adding and removing monitored meters.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration readingPeripheryMigration();

} // namespace aq::server
