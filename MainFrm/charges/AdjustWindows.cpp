#include "MainFrm/charges/AdjustWindows.h"

#include "MainFrm/MainFrm.h"
#include "MainFrm/charges/TCH_BadRecordFrm.h"
#include "MainFrm/charges/TCH_ForfeitFrm.h"
#include "MainFrm/charges/TCH_LFDeratesFrm.h"
#include "MainFrm/charges/TCH_OtherFrm.h"

namespace aq {

void registerAdjustWindows(TMainFrm& frame) {
    registerChildWindow<TCH_ForfeitFrm>(frame, "TCH_ForfeitFrm");
    registerChildWindow<TCH_BadRecordFrm>(frame, "TCH_BadRecordFrm");
    registerChildWindow<TCH_LFDeratesFrm>(frame, "TCH_LFDeratesFrm");
    registerChildWindow<TCH_TypeFrm>(frame, "TCH_TypeFrm");
    registerChildWindow<TCH_OtherFrm>(frame, "TCH_OtherFrm");
}

} // namespace aq
