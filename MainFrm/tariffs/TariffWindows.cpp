#include "MainFrm/tariffs/TariffWindows.h"

#include "MainFrm/MainFrm.h"
#include "MainFrm/tariffs/TCH_LateFeesFrm.h"
#include "MainFrm/tariffs/TCH_PRKindsFrm.h"
#include "MainFrm/tariffs/TCH_WRKindsFrm.h"
#include "MainFrm/tariffs/TCH_WRLevelsFrm.h"

namespace aq {

void registerTariffWindows(TMainFrm& frame) {
    registerChildWindow<TCH_WRKindsFrm>(frame, "TCH_WRKindsFrm");
    registerChildWindow<TCH_PRKindsFrm>(frame, "TCH_PRKindsFrm");
    registerChildWindow<TCH_LateFeesFrm>(frame, "TCH_LateFeesFrm");
    registerChildWindow<TCH_WRLevelsFrm>(frame, "TCH_WRLevelsFrm");
}

} // namespace aq
