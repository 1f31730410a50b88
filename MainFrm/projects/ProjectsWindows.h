#pragma once
// Registers the connection-project windows with the main window's actions
// (PR_01..PR_08, PR_Flows, PR_AuditType, PR_ChargeType).

namespace aq {

class TMainFrm;

void registerProjectWindows(TMainFrm& frame);

} // namespace aq
