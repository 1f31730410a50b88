#pragma once
// Migration 44: guards that keep periods and bill numbers apart. A bill
// number carried forward into the history table stays used: a working bill
// may not take it again. The date windows of a company's periods never
// overlap, so a date belongs to one period only. A reading whose previous
// reading was changed is an abnormality of its own kind.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

/// The text the bill-number guard raises; it names the bill number index,
/// so the procedures that tell a taken number recognise it.
inline constexpr auto kBillNumberInHistory = "票号已被已结转的历史票据使用(UX_TM_BillDetail_No)";
/// The texts the period guard raises.
inline constexpr auto kPeriodWindowOrder = "财务周期的起始日期不能晚于结束日期!";
inline constexpr auto kPeriodWindowOverlap = "财务周期的日期范围与本公司的其他财务周期重叠!";

Migration periodsMigration();

} // namespace aq::server
