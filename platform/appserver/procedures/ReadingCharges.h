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

/// Runs the master-meter apportionment of one master customer for a period
/// (the procedure CalcMasterMeter when the server has it); throws
/// Error(proc) "总表分摊尚未提供" when it does not.
CallResult calcMasterThroughRegistry(ProcContext& ctx, const QVariantList& args);

} // namespace aq::server
