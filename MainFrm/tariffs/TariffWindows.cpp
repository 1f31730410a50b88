/*
 * Registers a factory for each tariff form under its class name; a form is built only when its
 * factory runs, against the data module and message object the frame holds then.
 */
#include "MainFrm/tariffs/TariffWindows.h"

#include "MainFrm/MainFrm.h"
#include "MainFrm/tariffs/TCH_LateFeesFrm.h"
#include "MainFrm/tariffs/TCH_PRKindsFrm.h"
#include "MainFrm/tariffs/TCH_WRKindsFrm.h"
#include "MainFrm/tariffs/TCH_WRLevelsFrm.h"

namespace aq {

namespace {

template <class W> void child(TMainFrm& frame, const char* name) {
    frame.registerChild(QString::fromLatin1(name), [](TMainFrm& f, int tag) -> QWidget* {
        // The form takes the data module by reference, so without one the factory returns null.
        if (!f.MainDM())
            return nullptr;
        auto* w = new W(*f.MainDM(), f.messages());
        w->setProperty("Tag", tag);
        return w;
    });
}

} // namespace

void registerTariffWindows(TMainFrm& frame) {
    child<TCH_WRKindsFrm>(frame, "TCH_WRKindsFrm");
    child<TCH_PRKindsFrm>(frame, "TCH_PRKindsFrm");
    child<TCH_LateFeesFrm>(frame, "TCH_LateFeesFrm");
    child<TCH_WRLevelsFrm>(frame, "TCH_WRLevelsFrm");
}

} // namespace aq
