#pragma once
// Function codes the server checks: the rights window's commands and the
// writing of customer cards.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration rightsCommandsMigration();

} // namespace aq::server
