#pragma once
// Migration 29: month periods: the rights of the period list, and the period
// stamp on bills (a close freezes a charge's bills with it).

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration monthEndMigration();

} // namespace aq::server
