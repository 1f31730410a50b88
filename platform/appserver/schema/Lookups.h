#pragma once
// The lookup tables that the login caches for pick lists and edit dialogs
// (areas and books, sub-areas, calibers, suppliers, kinds, levels, reading
// states and cycles, sources, project flows and types, payment kinds,
// banks) and the views over operators and books they are read through.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

/// The schema step that creates them (empty tables; their windows fill them).
Migration lookupTablesMigration();

} // namespace aq::server
