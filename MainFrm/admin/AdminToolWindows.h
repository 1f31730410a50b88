#pragma once
// Registers the administration tools with the main window's actions: the
// system log (SY_Log), the workstation list (SY_Client), the data
// dictionary (SY_DataDicts), the update settings (SY_UpdateSet) and the
// company editor (SY_Companys).

namespace aq {

class TMainFrm;

void registerAdminToolWindows(TMainFrm& frame);

} // namespace aq
