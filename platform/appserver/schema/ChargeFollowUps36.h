#pragma once
// Migration 36: the rights of the charge history's follow-ups and of refunds.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration chargeFollowUpsMigration();

} // namespace aq::server
