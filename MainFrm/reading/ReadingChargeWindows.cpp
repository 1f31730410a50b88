/*
 * Registers the data management grid as a child window and the abnormality, record and batch check
 * dialogs as dialogs. The batch dialog needs its own factory because its mode is read from the
 * action's preset.
 */
#include "MainFrm/reading/ReadingChargeWindows.h"

#include "MainFrm/ActionTable.h"
#include "MainFrm/MainFrm.h"
#include "MainFrm/reading/RE_AbnormityDlgFrm.h"
#include "MainFrm/reading/RE_AutoCheckDlgFrm.h"
#include "MainFrm/reading/RE_DATAMngFrm.h"
#include "MainFrm/reading/RE_RecordFrm.h"

namespace aq {

void registerReadingChargeWindows(TMainFrm& frame) {
    registerChildWindow<TRE_DATAMngFrm>(frame, "TRE_DATAMngFrm");
    registerDialogWindow<TRE_AbnormityDlgFrm>(frame, "TRE_AbnormityDlgFrm");
    registerDialogWindow<TRE_RecordFrm>(frame, "TRE_RecordFrm");
    // The batch dialog's mode comes with the action ("CheckMode=2;...").
    frame.registerDialog(QStringLiteral("TRE_AutoCheckDlgFrm"), [](TMainFrm& f, const ActionDef& def) -> QDialog* {
        if (!f.MainDM())
            return nullptr;
        auto* d = new TRE_AutoCheckDlgFrm(*f.MainDM(), f.messages(), &f);
        // From "CheckMode=2;A=1" the first part gives 2, the text after the ten characters of the
        // prefix. Without such a part the dialog keeps its initial mode.
        for (const QString& part : QString::fromLatin1(def.preset ? def.preset : "").split(u';'))
            if (part.startsWith(QStringLiteral("CheckMode=")))
                d->setBatchMode(part.mid(10).toInt());
        return d;
    });
}

} // namespace aq
