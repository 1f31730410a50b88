#pragma once
// Migration 20: the base data windows of meter reading (cycles, reading
// order, supply sources): their rights.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration readingBaseMigration();

} // namespace aq::server
