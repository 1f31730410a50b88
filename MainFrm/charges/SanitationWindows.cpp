/*
 * Hooks the sanitation windows up to the main frame, each under a string equal to its class name.
 * Three are registered as child windows and three as dialogs; the template argument names the
 * class, so the header of each is included here.
 */
#include "MainFrm/charges/SanitationWindows.h"

#include "MainFrm/MainFrm.h"
#include "MainFrm/charges/TCH_WSDeratesFrm.h"
#include "MainFrm/charges/TCH_WSExportDlgFrm.h"
#include "MainFrm/charges/TCH_WSFilesMngFrm.h"
#include "MainFrm/charges/TCH_WSImportDlgFrm.h"
#include "MainFrm/charges/TCH_WSNoTotailDlgFrm.h"
#include "MainFrm/charges/TCH_WSTotailFrm.h"

namespace aq {

void registerSanitationWindows(TMainFrm& frame) {
    registerChildWindow<TCH_WSFilesMngFrm>(frame, "TCH_WSFilesMngFrm");
    registerChildWindow<TCH_WSTotailFrm>(frame, "TCH_WSTotailFrm");
    registerDialogWindow<TCH_WSExportDlgFrm>(frame, "TCH_WSExportDlgFrm");
    registerDialogWindow<TCH_WSImportDlgFrm>(frame, "TCH_WSImportDlgFrm");
    registerChildWindow<TCH_WSDeratesFrm>(frame, "TCH_WSDeratesFrm");
    registerDialogWindow<TCH_WSNoTotailDlgFrm>(frame, "TCH_WSNoTotailDlgFrm");
}

} // namespace aq
