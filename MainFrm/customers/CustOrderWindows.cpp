/*
 * Makes the three change-order lists known to the main frame, each under a class-name string that
 * has to be kept equal to the template argument by hand.
 */
#include "MainFrm/customers/CustOrderWindows.h"

#include "MainFrm/MainFrm.h"
#include "MainFrm/customers/CM_BillChangesFrm.h"
#include "MainFrm/customers/CM_EditInfoFrm.h"
#include "MainFrm/customers/CM_KindChangesFrm.h"

namespace aq {

void registerCustOrderWindows(TMainFrm& frame) {
    registerChildWindow<TCM_EditInfoFrm>(frame, "TCM_EditInfoFrm");
    registerChildWindow<TCM_KindChangesFrm>(frame, "TCM_KindChangesFrm");
    registerChildWindow<TCM_BillChangesFrm>(frame, "TCM_BillChangesFrm");
}

} // namespace aq
