/*
 * Registers five meter reading base windows under their class names, four as child windows and the
 * record print as a dialog. The name string is the key, so it must change together with its users.
 */
#include "MainFrm/reading/ReadBaseWindows.h"

#include "MainFrm/MainFrm.h"
#include "MainFrm/reading/RE_CycleFrm.h"
#include "MainFrm/reading/RE_OrderFrm.h"
#include "MainFrm/reading/RE_PrintRecordDlgFrm.h"
#include "MainFrm/reading/RE_RangeFrm.h"
#include "MainFrm/reading/RE_SourcesFrm.h"

namespace aq {

void registerReadBaseWindows(TMainFrm& frame) {
    registerChildWindow<TRE_CycleFrm>(frame, "TRE_CycleFrm");
    registerChildWindow<TRE_SourcesFrm>(frame, "TRE_SourcesFrm");
    registerChildWindow<TRE_RangeFrm>(frame, "TRE_RangeFrm");
    registerChildWindow<TRE_OrderFrm>(frame, "TRE_OrderFrm");
    registerDialogWindow<TRE_PrintRecordDlgFrm>(frame, "TRE_PrintRecordDlgFrm");
}

} // namespace aq
