#pragma once
// Migration 49: the customer numbers handed out to a session and not yet
// saved (CM_NumberHeld), so that a session holds at most one per book and
// the numbers of sessions that ended unsaved are handed out again.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration heldNumbersMigration();

} // namespace aq::server
