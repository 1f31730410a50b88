#pragma once
// Migration 24: master customers (CM_MasterMeter) whose bulk meter's water
// is apportioned over their sub meters, and the rights of their window.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration masterMetersMigration();

} // namespace aq::server
