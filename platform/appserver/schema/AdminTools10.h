#pragma once
// The administration tools' schema step: the commands of the system log,
// the workstation list, the data dictionary and the company editor as
// grantable functions (given to the administrators), and the index the log
// window's date range and the log clearing's month are answered from.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration adminToolsMigration();

} // namespace aq::server
