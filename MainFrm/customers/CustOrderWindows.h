#pragma once
// The change-order lists the main window opens by their actions.

namespace aq {

class TMainFrm;

/// Registers TCM_EditInfoFrm, TCM_KindChangesFrm and TCM_BillChangesFrm.
void registerCustOrderWindows(TMainFrm& frame);

} // namespace aq
