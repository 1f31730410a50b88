#pragma once
// Migration 18: the banks' file layouts (collection and return columns), the
// banks' answer codes and the rights of their editors.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration bankFilesMigration();

} // namespace aq::server
