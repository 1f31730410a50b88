/*
 * Ties the class names of the reading periphery windows to their form classes, so that the main
 * window can create one when its name is asked for.
 */
#include "MainFrm/reading/PeripheryWindows.h"

#include "MainFrm/MainFrm.h"
#include "MainFrm/reading/RE_MonitorFrm.h"
#include "MainFrm/reading/RE_Monitor_DATAFrm.h"
#include "MainFrm/reading/RE_NotifyFrm.h"
#include "MainFrm/reading/RE_RecordPlanFrm.h"
#include "MainFrm/reading/RE_WaterCountFrm.h"

namespace aq {

void registerPeripheryWindows(TMainFrm& frame) {
    registerChildWindow<TRE_MonitorFrm>(frame, "TRE_MonitorFrm");
    registerChildWindow<TRE_Monitor_DATAFrm>(frame, "TRE_Monitor_DATAFrm");
    registerChildWindow<TRE_Monitor_DATA2Frm>(frame, "TRE_Monitor_DATA2Frm");
    // The one window here registered as a dialog; the others are child windows.
    registerDialogWindow<TRE_NotifyFrm>(frame, "TRE_NotifyFrm");
    registerChildWindow<TRE_RecordPlanFrm>(frame, "TRE_RecordPlanFrm");
    registerChildWindow<TRE_WaterCountFrm>(frame, "TRE_WaterCountFrm");
    registerChildWindow<TRE_WaterYearCountFrm>(frame, "TRE_WaterYearCountFrm");
}

} // namespace aq
