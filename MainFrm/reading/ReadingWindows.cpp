/*
 * Connects the reading windows with the main window: three child windows here, the entry grid and
 * batch dialogs through registerReadingChargeWindows. It also gives the entry dialog class its way
 * to open the history.
 */
#include "MainFrm/reading/ReadingWindows.h"

#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainFrm.h"
#include "MainFrm/customers/CM_HistoryDlgFrm.h"
#include "MainFrm/reading/RE_DATADlgFrm.h"
#include "MainFrm/reading/RE_MasterDataFrm.h"
#include "MainFrm/reading/RE_MasterMngFrm.h"
#include "MainFrm/reading/RE_StatesFrm.h"
#include "MainFrm/reading/ReadingChargeWindows.h"

namespace aq {

void registerReadingWindows(TMainFrm& frame) {
    // The entry dialog's 历史水量: the meter's water-use history, modal.
    TRE_DATADlgFrm::setHistoryOpener([](QWidget* parent, TMainDM& dm, MessageSeam& messages, const QString& meter) {
        TCM_HistoryDlgFrm dlg(dm, messages, parent);
        // The meter is set before the dialog runs; the dialog lives on the stack and ends with
        // this call.
        dlg.HistMeterNo = meter;
        messages.execDialog(dlg);
    });
    registerChildWindow<TRE_StatesFrm>(frame, "TRE_StatesFrm");
    registerChildWindow<TRE_MasterMngFrm>(frame, "TRE_MasterMngFrm");
    registerChildWindow<TRE_MasterDataFrm>(frame, "TRE_MasterDataFrm");
    registerReadingChargeWindows(frame);
}

} // namespace aq
