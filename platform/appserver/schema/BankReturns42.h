#pragma once
// Migration 42: the bank's answers kept in the money log by holder, so that
// a recorded answer can be checked against what its settlement posted; the
// checkout's lines for advance paid out and for other collections.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration bankReturnsMigration();

} // namespace aq::server
