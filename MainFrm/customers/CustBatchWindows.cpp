/*
 * Ties two child windows and one dialog to class-name strings in the main frame, each through a
 * factory lambda. A factory builds its window from the frame's data module and messages, and
 * answers null while the frame has no data module.
 */
#include "MainFrm/customers/CustBatchWindows.h"

#include "MainFrm/MainFrm.h"
#include "MainFrm/customers/CM_CountFrm.h"
#include "MainFrm/customers/CM_HistoryDlgFrm.h"
#include "MainFrm/customers/CM_MeterFilesMngFrm.h"

namespace aq {

void registerCustBatchWindows(TMainFrm& frame) {
    frame.registerChild(QStringLiteral("TCM_CountFrm"), [](TMainFrm& f, int tag) -> QWidget* {
        if (!f.MainDM())
            return nullptr;
        auto* w = new TCM_CountFrm(*f.MainDM(), f.messages());
        w->setProperty("Tag", tag);
        return w;
    });
    frame.registerChild(QStringLiteral("TCM_MeterFilesMngFrm"), [](TMainFrm& f, int tag) -> QWidget* {
        if (!f.MainDM())
            return nullptr;
        auto* w = new TCM_MeterFilesMngFrm(*f.MainDM(), f.messages());
        w->setProperty("Tag", tag);
        return w;
    });
    // This dialog gets the frame as its parent, while the two child windows above are built
    // without one.
    frame.registerDialog(QStringLiteral("TCM_HistoryDlgFrm"), [](TMainFrm& f, const ActionDef&) -> QDialog* {
        return f.MainDM() ? new TCM_HistoryDlgFrm(*f.MainDM(), f.messages(), &f) : nullptr;
    });
}

} // namespace aq
