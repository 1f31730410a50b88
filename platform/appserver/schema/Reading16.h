#pragma once
// Reading rows: a row version that a save compares (two operators saving one
// row), the handheld codes of the reading states unique where set, and the
// commands of the states list and of single-row initialisation.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration readingMigration();

} // namespace aq::server
