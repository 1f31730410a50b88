#pragma once
// Migration 32: the adjustment documents of water-fee rows (supplementary
// charges and waivers, bad debts, late-fee waivers), the other-fee types,
// the bad-debt list view and the rights of their list actions.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration adjustMigration();

} // namespace aq::server
