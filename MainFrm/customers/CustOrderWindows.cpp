#include "MainFrm/customers/CustOrderWindows.h"

#include "MainFrm/MainFrm.h"
#include "MainFrm/customers/CM_BillChangesFrm.h"
#include "MainFrm/customers/CM_EditInfoFrm.h"
#include "MainFrm/customers/CM_KindChangesFrm.h"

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

void registerCustOrderWindows(TMainFrm& frame) {
    child<TCM_EditInfoFrm>(frame, "TCM_EditInfoFrm");
    child<TCM_KindChangesFrm>(frame, "TCM_KindChangesFrm");
    child<TCM_BillChangesFrm>(frame, "TCM_BillChangesFrm");
}

} // namespace aq
