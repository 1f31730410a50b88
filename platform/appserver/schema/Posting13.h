#pragma once

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

/// Migration 13: the rights the posting routine checks (collecting at the
/// counter, another collector's charges, writing a deposit off), granted to
/// the administrators.
Migration postingRightsMigration();

} // namespace aq::server
