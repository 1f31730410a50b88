#include "MainFrm/counter/CounterWindows.h"

#include "MainFrm/ActionTable.h"
#include "MainFrm/MainFrm.h"
#include "MainFrm/counter/TM_SetUpDlgFrm.h"
#include "MainFrm/counter/TM_HistoryDlgFrm.h"
#include "MainFrm/counter/AD_HistoryFrm.h"
#include "MainFrm/counter/TM_OtherFrm.h"
#include "MainFrm/counter/AD_RequisitionFrm.h"
#include "MainFrm/counter/AD_AdvancesFrm.h"

namespace aq {

void registerCounterWindows(TMainFrm& frame) {
    // 登记票号, 设置顾显屏 and 设置读卡器 open the settings on their own page
    // (the action's preset "RzPageControl1=<page>").
    frame.registerDialog(QStringLiteral("TTM_SetUpDlgFrm"), [](TMainFrm& f, const ActionDef& def) -> QDialog* {
        if (!f.MainDM())
            return nullptr;
        return new TTM_SetUpDlgFrm(*f.MainDM(), f.messages(), &f,
                                   setup::pageOfPreset(QString::fromLatin1(def.preset ? def.preset : "")));
    });
    registerDialogWindow<TTM_HistoryDlgFrm>(frame, "TTM_HistoryDlgFrm");
    registerChildWindow<TAD_HistoryFrm>(frame, "TAD_HistoryFrm");
    registerChildWindow<TTM_OtherFrm>(frame, "TTM_OtherFrm");
    registerChildWindow<TAD_RequisitionFrm>(frame, "TAD_RequisitionFrm");
    registerChildWindow<TAD_CancelFrm>(frame, "TAD_CancelFrm");
    registerChildWindow<TAD_AdvancesFrm>(frame, "TAD_AdvancesFrm");
    registerDialogWindow<TAD_DetailDlgFrm>(frame, "TAD_DetailDlgFrm");
}

} // namespace aq
