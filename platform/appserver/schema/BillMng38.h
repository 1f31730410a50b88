#pragma once
// Migration 38: void requests of bills (TM_BillCancel), the rights of the
// bill office's actions, and other bills stored as kind 7.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration billMngMigration();

} // namespace aq::server
