/*
 * Makes the meter orders reachable from the main frame: read-only viewers by order code, list
 * windows and dialogs by class name. The codes 2014 to 2018 repeat those in the descriptors and
 * have to agree with them.
 */
#include "MainFrm/customers/MeterOrderWindows.h"

#include "MainFrm/ActionTable.h"
#include "MainFrm/MainFrm.h"
#include "MainFrm/customers/CustOrderOpeners.h"
#include "MainFrm/customers/MeterOrderDlgFrms.h"
#include "MainFrm/customers/MeterOrderFrms.h"
#include "MainFrm/customers/MeterOrderWizards.h"

namespace aq {

void registerMeterOrderWindows(TMainFrm& frame) {
    // The customer enquiry and the task lists open these orders read only.
    custorders::registerOrderOpener(2014, custorders::viewDialog<TCM_MeCancelDlgFrm>());
    custorders::registerOrderOpener(2015, custorders::viewDialog<TCM_MeReMoveDlgFrm>());
    custorders::registerOrderOpener(2016, custorders::viewDialog<TCM_MeReSetupDlgFrm>());
    custorders::registerOrderOpener(2017, custorders::viewDialog<TCM_MeChangeDlgFrm>());
    custorders::registerOrderOpener(2018, custorders::viewDialog<TCM_TransfersDlgFrm>());
    registerChildWindow<TCM_MeCancelFrm>(frame, "TCM_MeCancelFrm");
    registerChildWindow<TCM_MeReMoveFrm>(frame, "TCM_MeReMoveFrm");
    registerChildWindow<TCM_MeReSetupFrm>(frame, "TCM_MeReSetupFrm");
    registerChildWindow<TCM_MeChangeFrm>(frame, "TCM_MeChangeFrm");
    registerChildWindow<TCM_TransfersFrm>(frame, "TCM_TransfersFrm");
    // Of the five editors only closing and re-installation are registered as dialogs; the others
    // are reached through their list or the viewers above.
    registerDialogWindow<TCM_MeCancelDlgFrm>(frame, "TCM_MeCancelDlgFrm");
    registerDialogWindow<TCM_MeReSetupDlgFrm>(frame, "TCM_MeReSetupDlgFrm");
    registerDialogWindow<TCM_BatRemoveDlgFrm>(frame, "TCM_BatRemoveDlgFrm");
    registerDialogWindow<TCM_DealTotailDlgFrm>(frame, "TCM_DealTotailDlgFrm");
    // The opener presets the change reason ("ReasonIndex=1").
    frame.registerDialog(QStringLiteral("TCM_BatChangeDlgFrm"), [](TMainFrm& f, const ActionDef& def) -> QDialog* {
        // The wizard takes the data module by reference, so without one no dialog is made.
        if (!f.MainDM())
            return nullptr;
        auto* w = new TCM_BatChangeDlgFrm(*f.MainDM(), f.messages(), &f);
        const QString preset = QString::fromLatin1(def.preset ? def.preset : "");
        // 12 is the length of "ReasonIndex=", so "ReasonIndex=1" gives 1. Text that is no number
        // gives 0, and a missing or different preset leaves the wizard's own default.
        if (preset.startsWith(QLatin1String("ReasonIndex=")))
            w->ReasonIndex = preset.mid(12).toInt();
        return w;
    });
}

} // namespace aq
