#pragma once
// The tariff tables the kinds and levels did not bring: the late-fee types
// with their waived days per month, and the rights of the tariff windows.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

/// The schema step that creates them and grants the windows' commands.
Migration tariffsMigration();

} // namespace aq::server
