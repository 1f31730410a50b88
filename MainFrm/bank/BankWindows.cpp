/*
 * Tells the main window how to open every bank window listed here by its class name. Most lines
 * pass a type and its name to a shared template, one for child windows and one for dialogs. The
 * disk wizard has a factory of its own instead, because it must pick up a setting from the menu
 * action that opens it.
 */
#include "MainFrm/bank/BankWindows.h"

#include "MainFrm/MainFrm.h"
#include "MainFrm/bank/BK_BanksFrm.h"
#include "MainFrm/bank/BK_FlagsFrm.h"
#include "MainFrm/bank/BK_FormatInFrm.h"
#include "MainFrm/bank/BK_FormatOutFrm.h"
#include "MainFrm/bank/BK_OutDiskWizardFrm.h"
#include "MainFrm/bank/BK_InDiskWizardFrm.h"
#include "MainFrm/bank/BK_HistoryFrm.h"
#include "MainFrm/bank/BK_ReportDlgs.h"
#include "MainFrm/bank/BK_ConsignBillFrm.h"
#include "MainFrm/bank/BK_RequestFrm.h"
#include "MainFrm/ActionTable.h"

namespace aq {

void registerBankWindows(TMainFrm& frame) {
    registerChildWindow<TBK_BanksFrm>(frame, "TBK_BanksFrm");
    registerChildWindow<TBK_FormatOutFrm>(frame, "TBK_FormatOutFrm");
    registerChildWindow<TBK_FormatInFrm>(frame, "TBK_FormatInFrm");
    registerChildWindow<TBK_FlagsFrm>(frame, "TBK_FlagsFrm");
    registerChildWindow<TBK_HistoryFrm>(frame, "TBK_HistoryFrm");
    registerChildWindow<TBK_ConsignBillFrm>(frame, "TBK_ConsignBillFrm");
    registerChildWindow<TBK_RequisitionFrm>(frame, "TBK_RequisitionFrm");
    registerChildWindow<TBK_CancelFrm>(frame, "TBK_CancelFrm");
    registerChildWindow<TBK_BanksEditFrm>(frame, "TBK_BanksEditFrm");
    registerDialogWindow<TBK_InDiskWizardFrm>(frame, "TBK_InDiskWizardFrm");
    registerDialogWindow<TBK_VATDetailDlgFrm>(frame, "TBK_VATDetailDlgFrm");
    registerDialogWindow<TBK_SucceedDetailsDlgFrm>(frame, "TBK_SucceedDetailsDlgFrm");
    registerDialogWindow<TBK_NoSuccedDetailDlgFrm>(frame, "TBK_NoSuccedDetailDlgFrm");
    registerDialogWindow<TBK_SuccedPrintDlgFrm>(frame, "TBK_SuccedPrintDlgFrm");
    registerDialogWindow<TBK_OutDetailDlgFrm>(frame, "TBK_OutDetailDlgFrm");
    // The account type comes with the action ("RzRadioGroup1=1": units, 2: persons).
    frame.registerDialog(QStringLiteral("TBK_OutDiskWizardFrm"), [](TMainFrm& f, const ActionDef& def) -> QDialog* {
        // The dialog takes the data module by reference, so without one there is nothing to build
        // and the factory hands back null.
        if (!f.MainDM())
            return nullptr;
        auto* d = new TBK_OutDiskWizardFrm(*f.MainDM(), f.messages(), &f);
        // The prefix is 14 characters long, so "RzRadioGroup1=2" leaves "2" and item index 2 is
        // set. An action without a preset gives one empty part, which matches nothing and leaves
        // the radio group as the dialog built it.
        for (const QString& part : QString::fromLatin1(def.preset ? def.preset : "").split(u';'))
            if (part.startsWith(QStringLiteral("RzRadioGroup1=")))
                d->RzRadioGroup1->setItemIndex(part.mid(14).toInt());
        return d;
    });
}

} // namespace aq
