#pragma once
// The stored late-fee rules every late-fee computation of the server reads:
// a type with its waived days, the LFMax cap and the date arguments. The
// arithmetic itself is money::lateFee (platform/money/Money.h), one function
// for the tariff lookups, the batch run and the postings. Internal to
// procedures/; defined in Tariffs.cpp.

#include "platform/appserver/procedures/Registry.h"
#include "platform/money/Money.h"

namespace aq::server {

/// The rule of a late-fee type with its waived days; an unknown type is
/// refused (proc). An end rule never set counts as 0 (the current date).
money::LateFeeRule storedLateFeeRule(ProcContext& ctx, const QString& lfCode);
/// Whether SY_Params.LFMax caps late fees at their principal.
bool lateFeeCapped(ProcContext& ctx);
/// A date argument given as a date or as "yyyy-mm-dd" text; refused (args) otherwise.
QDate lateFeeDateArg(const QVariantList& args, int index);
/// Recomputes the late fees of the customer's issued, unpaid, unheld rows up
/// to the cut-off, inside the caller's transaction; the caller has locked the
/// period and the customer and checked the rights. Defined in LateFees.cpp.
int recomputeLateFees(ProcContext& ctx, const QString& cust, const QDate& cutOff);

} // namespace aq::server
