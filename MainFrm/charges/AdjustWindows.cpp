/*
 * Registers TCH_ForfeitFrm with the main frame as a child window under its class name.
 */
#include "MainFrm/charges/AdjustWindows.h"

#include "MainFrm/MainFrm.h"
#include "MainFrm/charges/TCH_ForfeitFrm.h"

namespace aq {

void registerAdjustWindows(TMainFrm& frame) {
    registerChildWindow<TCH_ForfeitFrm>(frame, "TCH_ForfeitFrm");
}

} // namespace aq
