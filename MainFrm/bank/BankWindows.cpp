#include "MainFrm/bank/BankWindows.h"

#include "MainFrm/MainFrm.h"
#include "MainFrm/bank/BK_BanksFrm.h"
#include "MainFrm/bank/BK_FlagsFrm.h"
#include "MainFrm/bank/BK_FormatInFrm.h"
#include "MainFrm/bank/BK_FormatOutFrm.h"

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

void registerBankWindows(TMainFrm& frame) {
    child<TBK_BanksFrm>(frame, "TBK_BanksFrm");
    child<TBK_FormatOutFrm>(frame, "TBK_FormatOutFrm");
    child<TBK_FormatInFrm>(frame, "TBK_FormatInFrm");
    child<TBK_FlagsFrm>(frame, "TBK_FlagsFrm");
}

} // namespace aq
