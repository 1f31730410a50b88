#pragma once
// Migration 41: the bank-service request tables and their rights; the
// consignment commands' rights and
// the index a customer's consignment bills are found by.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration consignMigration();

} // namespace aq::server
