#pragma once
// Customer files and meters, the custom-report menus' tables and the log
// history: tables the main window and the administration procedures read
// right after login.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

/// The schema step that creates them (customer and report tables start
/// empty; the report type tree gets its root "all reports").
Migration coreTablesMigration();

/// The schema step that adds the right to write customer cards (2009001
/// "写卡", below the customer enquiry 2009), granted to the administrators.
Migration cardRightMigration();

} // namespace aq::server
