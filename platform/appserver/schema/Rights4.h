#pragma once
// The rights window's commands, each a function code the server checks.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration rightsCommandsMigration();

} // namespace aq::server
