#include "MainFrm/projects/ProjectsWindows.h"

#include "MainFrm/MainFrm.h"
#include "MainFrm/projects/PR_AuditTypeFrm.h"
#include "MainFrm/projects/PR_ChargeTypeFrm.h"
#include "MainFrm/projects/PR_FlowsFrm.h"
#include "MainFrm/projects/PR_StepFrm.h"

namespace aq {

namespace {

template <class W> void child(TMainFrm& frame, const char* windowClass) {
    frame.registerChild(QString::fromLatin1(windowClass), [](TMainFrm& f, int tag) -> QWidget* {
        if (!f.MainDM())
            return nullptr;
        auto* w = new W(*f.MainDM(), f.messages());
        w->setProperty("Tag", tag);
        return w;
    });
}

} // namespace

void registerProjectWindows(TMainFrm& frame) {
    child<TPR_01Frm>(frame, "TPR_01Frm");
    child<TPR_02Frm>(frame, "TPR_02Frm");
    child<TPR_03Frm>(frame, "TPR_03Frm");
    child<TPR_04Frm>(frame, "TPR_04Frm");
    child<TPR_05Frm>(frame, "TPR_05Frm");
    child<TPR_06Frm>(frame, "TPR_06Frm");
    child<TPR_07Frm>(frame, "TPR_07Frm");
    child<TPR_08Frm>(frame, "TPR_08Frm");
    child<TPR_FlowsFrm>(frame, "TPR_FlowsFrm");
    child<TPR_AuditTypeFrm>(frame, "TPR_AuditTypeFrm");
    child<TPR_ChargeTypeFrm>(frame, "TPR_ChargeTypeFrm");
}

} // namespace aq
