#include "MainFrm/customers/CustFileWindows.h"

#include "MainFrm/MainFrm.h"
#include "MainFrm/customers/CM_AreaFrm.h"
#include "MainFrm/customers/CM_BooksFrm.h"
#include "MainFrm/customers/CM_CaliberFrm.h"
#include "MainFrm/customers/CM_SubAreaFrm.h"
#include "MainFrm/customers/CM_SuppliersFrm.h"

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

void registerCustFileWindows(TMainFrm& frame) {
    child<TCM_AreaFrm>(frame, "TCM_AreaFrm");
    child<TCM_BooksFrm>(frame, "TCM_BooksFrm");
    child<TCM_CaliberFrm>(frame, "TCM_CaliberFrm");
    child<TCM_SuppliersFrm>(frame, "TCM_SuppliersFrm");
    child<TCM_SubAreaFrm>(frame, "TCM_SubAreaFrm");
}

} // namespace aq
