#pragma once
// Migration 30: the lines of project budgets and settlements (cost items and
// materials) and the running numbers of the step records.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration projectsIIMigration();

} // namespace aq::server
