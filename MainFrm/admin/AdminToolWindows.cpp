/*
 * Hooks seven administration windows to the given main window, four as child windows and three as
 * dialogs. Each call pairs a window class with that class's name as text, so a further tool needs
 * its header here and one call of the fitting kind.
 */
#include "MainFrm/admin/AdminToolWindows.h"

#include "MainFrm/MainFrm.h"
#include "MainFrm/admin/SY_ClientFrm.h"
#include "MainFrm/admin/SY_CompanyDlg.h"
#include "MainFrm/admin/SY_DataDictsFrm.h"
#include "MainFrm/admin/SY_IniDataDlgFrm.h"
#include "MainFrm/admin/SY_LogFrm.h"
#include "MainFrm/admin/SY_MonthCheckFrm.h"
#include "MainFrm/admin/SY_UpdateSetDlgFrm.h"

namespace aq {

void registerAdminToolWindows(TMainFrm& frame) {
    registerChildWindow<TSY_LogFrm>(frame, "TSY_LogFrm");
    registerChildWindow<TSY_ClientFrm>(frame, "TSY_ClientFrm");
    registerChildWindow<TSY_DataDictsFrm>(frame, "TSY_DataDictsFrm");
    registerChildWindow<TSY_MonthCheckFrm>(frame, "TSY_MonthCheckFrm");
    registerDialogWindow<TSY_UpdateSetDlgFrm>(frame, "TSY_UpdateSetDlgFrm");
    registerDialogWindow<TSY_CompanyDlg>(frame, "TSY_CompanyDlg");
    registerDialogWindow<TSY_IniDataDlgFrm>(frame, "TSY_IniDataDlgFrm");
}

} // namespace aq
