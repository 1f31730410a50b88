#include "MainFrm/reading/ReadingWindows.h"

#include "MainFrm/MainFrm.h"
#include "MainFrm/reading/RE_StatesFrm.h"

namespace aq {

void registerReadingWindows(TMainFrm& frame) {
    frame.registerChild(QStringLiteral("TRE_StatesFrm"), [](TMainFrm& f, int tag) -> QWidget* {
        if (!f.MainDM())
            return nullptr;
        auto* w = new TRE_StatesFrm(*f.MainDM(), f.messages());
        w->setProperty("Tag", tag);
        return w;
    });
}

} // namespace aq
