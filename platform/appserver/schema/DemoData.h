#pragma once
// The demo company a new user finds: areas, books, sub-areas, calibers,
// suppliers, kinds, pay kinds, banks, a reader and a cashier, and 300
// customers with their meters, the same on every machine. Written only by
// `aquabill-server --init --demo-data` (scripts/run.sh's first start).

#include "platform/appserver/db/Dialect.h"

#include <QSqlDatabase>

namespace aq::server {

/// Fills an initialised database holding no customer yet, in one
/// transaction. False (and nothing written) when customers exist.
bool seedDemoData(QSqlDatabase db, const Dialect& dialect);

} // namespace aq::server
