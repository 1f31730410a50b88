#pragma once

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

/// Migration 12: the money tables (reading rows, sanitation and other
/// charges, charges with their row links, the money log, sequences, VAT
/// numbers, refunds, checkouts, bank runs and consignment bills), the
/// five-place sanitation price, and the triggers that keep closed periods,
/// the money log and charges as they are.
Migration moneyCoreMigration();

/// The sequence that numbers charges (SY_Sequences row on SQLite, a
/// database sequence on PostgreSQL).
inline constexpr auto kChargeSequence = "ChargeID";

} // namespace aq::server
