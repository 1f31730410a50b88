#include "MainFrm/counter/CounterWindows.h"

#include "MainFrm/ActionTable.h"
#include "MainFrm/MainFrm.h"
#include "MainFrm/counter/CheckoutFrms.h"
#include "MainFrm/counter/CounterDetailFrms.h"
#include "MainFrm/counter/TM_SetUpDlgFrm.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/MainDM.h"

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
    registerChildWindow<TTM_CheckFrm>(frame, "TTM_CheckFrm");
    // 补增值税票号: the VAT list of yesterday and today, the operator's, queried.
    frame.registerDialog(QStringLiteral("TTM_VATInvDetailDlgFrm"), [](TMainFrm& f, const ActionDef&) -> QDialog* {
        if (!f.MainDM())
            return nullptr;
        auto* d = new TTM_VATInvDetailDlgFrm(*f.MainDM(), f.messages(), &f);
        const CommonVar& v = f.MainDM()->vars();
        d->preset(v.LoginDate.addDays(-1), v.LoginDate, v.CurUserCode.trimmed());
        d->actQueryExecute();
        return d;
    });
}

} // namespace aq
