#pragma once
// What the customer file procedures share with the batch procedures.

#include "platform/appserver/procedures/Registry.h"
#include "platform/common/Decimal.h"

namespace aq::server {

/// The unpaid charge rows (issued and not collected: `Charged` = 0 and
/// `Audited` = 1) of the water, sanitation and other charge tables whose
/// `column` ("MeterNo" or "CustID") equals `value`. The one place that
/// decides what "unpaid" means for a customer file; a failing lookup throws,
/// so a caller refuses rather than reading 0.
int unpaidChargeRows(ProcContext& ctx, const char* column, const QString& value);
/// What those same rows still owe: the water rows' `SumTotail`, the
/// sanitation rows' `WSTotail` and `WSLFTotail`, the other charges' `Totail`.
Decimal unpaidChargeAmount(ProcContext& ctx, const char* column, const QString& value);

} // namespace aq::server
