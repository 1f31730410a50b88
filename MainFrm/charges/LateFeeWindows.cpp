/*
 * Registers TRE_CalcWRLFDlgFrm with the main frame as a dialog under its class name.
 */
#include "MainFrm/charges/LateFeeWindows.h"

#include "MainFrm/MainFrm.h"
#include "MainFrm/charges/TRE_CalcWRLFDlgFrm.h"

namespace aq {

void registerLateFeeWindows(TMainFrm& frame) {
    registerDialogWindow<TRE_CalcWRLFDlgFrm>(frame, "TRE_CalcWRLFDlgFrm");
}

} // namespace aq
