#pragma once
// Migration 40: advance-payment applications and cancellations, the list of
// advance balances and the rights of their list actions.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration advanceMigration();

} // namespace aq::server
