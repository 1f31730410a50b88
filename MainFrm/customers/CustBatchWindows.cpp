#include "MainFrm/customers/CustBatchWindows.h"

#include "MainFrm/MainFrm.h"
#include "MainFrm/customers/CM_CountFrm.h"
#include "MainFrm/customers/CM_HistoryDlgFrm.h"
#include "MainFrm/customers/CM_MeterFilesMngFrm.h"

namespace aq {

void registerCustBatchWindows(TMainFrm& frame) {
    registerChildWindow<TCM_CountFrm>(frame, "TCM_CountFrm");
    registerChildWindow<TCM_MeterFilesMngFrm>(frame, "TCM_MeterFilesMngFrm");
    registerDialogWindow<TCM_HistoryDlgFrm>(frame, "TCM_HistoryDlgFrm");
}

} // namespace aq
