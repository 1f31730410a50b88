#pragma once
// The customer enquiry, the to-do list and the field crews' list dialogs:
// the main window's actions CM_Query, SY_AuditDetail, CM_RenWu,
// CM_PaiGongCh, CM_PaiGongZh, CM_Audit and CM_Write open them.

namespace aq {

class TMainFrm;

void registerCustTaskWindows(TMainFrm& frame);

} // namespace aq
