#pragma once
// The bill rows of the payments (TM_BillDetail), the custom reports'
// parameter catalogue (RP_ParamList) with the view the report runner reads
// (V_RP_Params), and what the program ships with them: the bill templates'
// rows and a few reports over the tables that exist.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

/// The schema step that creates them.
Migration printingMigration();

/// The name of the unique index that keeps a bill number to one bill per
/// company, bill type and invoice code.
inline constexpr auto kBillNumberIndex = "UX_TM_BillDetail_No";

} // namespace aq::server
