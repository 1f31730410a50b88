#include "MainFrm/reading/ReadBaseWindows.h"

#include "MainFrm/MainFrm.h"
#include "MainFrm/reading/RE_CycleFrm.h"
#include "MainFrm/reading/RE_OrderFrm.h"
#include "MainFrm/reading/RE_PrintRecordDlgFrm.h"
#include "MainFrm/reading/RE_RangeFrm.h"
#include "MainFrm/reading/RE_SourcesFrm.h"

namespace aq {

namespace {

template <class W> void child(TMainFrm& frame, const char* name) {
    frame.registerChild(QString::fromLatin1(name), [](TMainFrm& f, int tag) -> QWidget* {
        if (!f.MainDM())
            return nullptr;
        auto* w = new W(*f.MainDM(), f.messages());
        w->setProperty("Tag", tag);
        return w;
    });
}

} // namespace

void registerReadBaseWindows(TMainFrm& frame) {
    child<TRE_CycleFrm>(frame, "TRE_CycleFrm");
    child<TRE_SourcesFrm>(frame, "TRE_SourcesFrm");
    child<TRE_RangeFrm>(frame, "TRE_RangeFrm");
    child<TRE_OrderFrm>(frame, "TRE_OrderFrm");
    frame.registerDialog(QStringLiteral("TRE_PrintRecordDlgFrm"), [](TMainFrm& f, const ActionDef&) -> QDialog* {
        return f.MainDM() ? new TRE_PrintRecordDlgFrm(*f.MainDM(), f.messages(), &f) : nullptr;
    });
}

} // namespace aq
