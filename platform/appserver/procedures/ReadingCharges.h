#pragma once
// The money side of reading rows (procedures/ReadingCharges.cpp): pricing a
// stored row from its kinds and price level, used by the reading procedures
// after they store the quantities.

#include "platform/appserver/procedures/Registry.h"

namespace aq::server {

/// Prices the row `recNo` (locked and checked by the caller) from its stored
/// quantities and split: part prices copied from the kinds, tier bands,
/// WRTotail, PRTotail, the extra items, SumTotail (I3). Throws Error(proc)
/// for an unknown price level or a level with a fourth tier.
void priceStoredRow(ProcContext& ctx, int recNo);

} // namespace aq::server
