#pragma once
// Migration 17: the rights of the meter files manager's tree and batch
// actions (recycle bin, restore, move, batch edits, cashiers).

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration custBatchMigration();

} // namespace aq::server
