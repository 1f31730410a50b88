#pragma once
// Migration 41: consignment collection: the rights of its three commands and
// the index a customer's consignment bills are found by.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration consignMigration();

} // namespace aq::server
