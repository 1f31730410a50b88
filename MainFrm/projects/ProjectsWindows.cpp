/*
 * Connects the project, material and warehouse windows to the main frame by pairing a window class
 * with its class name as text. It is one straight run of calls on the frame passed in, mixed with
 * four calls that take no frame and set up dialogs and the project picker.
 */
#include "MainFrm/projects/ProjectsWindows.h"

#include "MainFrm/MainFrm.h"
#include "MainFrm/projects/PR_AuditTypeFrm.h"
#include "MainFrm/projects/PR_ChargeTypeFrm.h"
#include "MainFrm/projects/PR_FlowsFrm.h"
#include "MainFrm/projects/PR_QueryDlgFrm.h"
#include "MainFrm/projects/PR_StepDlgFrm.h"
#include "MainFrm/projects/PR_05DlgFrm.h"
#include "MainFrm/projects/PR_ProjectsFrm.h"
#include "MainFrm/projects/PR_PricedDlgFrm.h"
#include "MainFrm/projects/PR_StepFrm.h"
#include "MainFrm/projects/CK_BillFrm.h"
#include "MainFrm/projects/RP_MaterialsFrm.h"

namespace aq {

void registerProjectWindows(TMainFrm& frame) {
    // The eight step names are instances of one template, so they count as separate types here,
    // and the number in the type decides which step descriptor the window gets.
    registerChildWindow<TPR_01Frm>(frame, "TPR_01Frm");
    registerChildWindow<TPR_02Frm>(frame, "TPR_02Frm");
    registerChildWindow<TPR_03Frm>(frame, "TPR_03Frm");
    registerChildWindow<TPR_04Frm>(frame, "TPR_04Frm");
    registerChildWindow<TPR_05Frm>(frame, "TPR_05Frm");
    registerChildWindow<TPR_06Frm>(frame, "TPR_06Frm");
    registerChildWindow<TPR_07Frm>(frame, "TPR_07Frm");
    registerChildWindow<TPR_08Frm>(frame, "TPR_08Frm");
    registerChildWindow<TPR_FlowsFrm>(frame, "TPR_FlowsFrm");
    registerChildWindow<TPR_AuditTypeFrm>(frame, "TPR_AuditTypeFrm");
    registerChildWindow<TPR_ChargeTypeFrm>(frame, "TPR_ChargeTypeFrm");
    registerChildWindow<TRP_MaterialsFrm>(frame, "TRP_MaterialsFrm");
    registerChildWindow<TPR_CKInfoFrm>(frame, "TPR_CKInfoFrm");
    registerChildWindow<TPR_CKQuantityFrm>(frame, "TPR_CKQuantityFrm");
    registerChildWindow<TCK_InBillFrm>(frame, "TCK_InBillFrm");
    registerChildWindow<TCK_OutBillFrm>(frame, "TCK_OutBillFrm");
    registerChildWindow<TCK_MoveBillFrm>(frame, "TCK_MoveBillFrm");
    registerChildWindow<TCK_AdvBillFrm>(frame, "TCK_AdvBillFrm");
    registerProjectPicker();
    // A step's ProjectStepDef answers hasDialog() with false until a dialog factory has been set
    // for it.
    registerStepDialogs();
    registerChargingDialog();
    registerPricedDialogs();
    registerChildWindow<TPR_ProjectsFrm>(frame, "TPR_ProjectsFrm");
}

} // namespace aq
