#pragma once
// Migration 48: code columns declared with a collation every SQLite tool
// knows, so that staff and auditors read and search the database file with
// the standard sqlite3 tool.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration codeCollationMigration();

} // namespace aq::server
