/*
 * Registers five customer-file windows with the main frame through the shared registerChildWindow
 * template. The string and the template argument are written separately, so the compiler does not
 * notice when the two disagree.
 */
#include "MainFrm/customers/CustFileWindows.h"

#include "MainFrm/MainFrm.h"
#include "MainFrm/customers/CM_AreaFrm.h"
#include "MainFrm/customers/CM_BooksFrm.h"
#include "MainFrm/customers/CM_CaliberFrm.h"
#include "MainFrm/customers/CM_SubAreaFrm.h"
#include "MainFrm/customers/CM_SuppliersFrm.h"

namespace aq {

void registerCustFileWindows(TMainFrm& frame) {
    registerChildWindow<TCM_AreaFrm>(frame, "TCM_AreaFrm");
    registerChildWindow<TCM_BooksFrm>(frame, "TCM_BooksFrm");
    registerChildWindow<TCM_CaliberFrm>(frame, "TCM_CaliberFrm");
    registerChildWindow<TCM_SuppliersFrm>(frame, "TCM_SuppliersFrm");
    registerChildWindow<TCM_SubAreaFrm>(frame, "TCM_SubAreaFrm");
}

} // namespace aq
