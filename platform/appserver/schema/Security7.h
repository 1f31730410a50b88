#pragma once
// Migration 7: the right to act on other cashiers' bill numbers (5011003),
// which releasing or printing a number another operator reserved needs.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration securityMigration();

} // namespace aq::server
