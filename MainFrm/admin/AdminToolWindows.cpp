#include "MainFrm/admin/AdminToolWindows.h"

#include "MainFrm/MainFrm.h"
#include "MainFrm/admin/SY_ClientFrm.h"
#include "MainFrm/admin/SY_CompanyDlg.h"
#include "MainFrm/admin/SY_DataDictsFrm.h"
#include "MainFrm/admin/SY_LogFrm.h"
#include "MainFrm/admin/SY_UpdateSetDlgFrm.h"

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

template <class D> void dialog(TMainFrm& frame, const char* name) {
    frame.registerDialog(QString::fromLatin1(name), [](TMainFrm& f, const ActionDef&) -> QDialog* {
        return f.MainDM() ? new D(*f.MainDM(), f.messages(), &f) : nullptr;
    });
}

} // namespace

void registerAdminToolWindows(TMainFrm& frame) {
    child<TSY_LogFrm>(frame, "TSY_LogFrm");
    child<TSY_ClientFrm>(frame, "TSY_ClientFrm");
    child<TSY_DataDictsFrm>(frame, "TSY_DataDictsFrm");
    dialog<TSY_UpdateSetDlgFrm>(frame, "TSY_UpdateSetDlgFrm");
    dialog<TSY_CompanyDlg>(frame, "TSY_CompanyDlg");
}

} // namespace aq
