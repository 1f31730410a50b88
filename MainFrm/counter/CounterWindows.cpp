#include "MainFrm/counter/CounterWindows.h"

#include "MainFrm/ActionTable.h"
#include "MainFrm/MainFrm.h"
#include "MainFrm/counter/CheckoutFrms.h"
#include "MainFrm/counter/CounterDetailFrms.h"
#include "MainFrm/counter/TM_BusinessDlgFrm.h"
#include "MainFrm/counter/TM_BatPrintDlgFrm.h"
#include "MainFrm/counter/TM_BillCancelFrm.h"
#include "MainFrm/counter/TM_BillMngFrm.h"
#include "MainFrm/counter/TM_SetUpDlgFrm.h"
#include "MainFrm/counter/TM_HistoryFrm.h"
#include "MainFrm/counter/TM_ReFoundFrm.h"
#include "MainFrm/counter/TM_UnpayDlgFrm.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/counter/TM_HandInvDlgFrm.h"
#include "MainFrm/counter/TM_TransactDlgFrm.h"
#include "MainFrm/counter/TM_HistoryDlgFrm.h"
#include "MainFrm/counter/AD_HistoryFrm.h"
#include "MainFrm/counter/TM_OtherFrm.h"
#include "MainFrm/counter/AD_RequisitionFrm.h"
#include "MainFrm/counter/AD_AdvancesFrm.h"

namespace aq {

void registerCounterWindows(TMainFrm& frame) {
    // 营业收费 (5010): the counter cashier's window.
    registerChildWindow<TTM_BusinessDlgFrm>(frame, "TTM_BusinessDlgFrm");
    // 登记票号, 设置顾显屏 and 设置读卡器 open the settings on their own page
    // (the action's preset "RzPageControl1=<page>").
    frame.registerDialog(QStringLiteral("TTM_SetUpDlgFrm"), [](TMainFrm& f, const ActionDef& def) -> QDialog* {
        if (!f.MainDM())
            return nullptr;
        return new TTM_SetUpDlgFrm(*f.MainDM(), f.messages(), &f,
                                   setup::pageOfPreset(QString::fromLatin1(def.preset ? def.preset : "")));
    });
    registerChildWindow<TTM_HistoryFrm>(frame, "TTM_HistoryFrm");
    registerChildWindow<TTM_ReFoundFrm>(frame, "TTM_ReFoundFrm");
    registerDialogWindow<TTM_UnpayDlgFrm>(frame, "TTM_UnpayDlgFrm");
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
    // 批量收费, and 批量扣款 with the toll type fixed to "005" by its preset.
    frame.registerDialog(QStringLiteral("TTM_TransactDlgFrm"), [](TMainFrm& f, const ActionDef& def) -> QDialog* {
        auto* dlg = new TTM_TransactDlgFrm(*f.MainDM(), f.messages(), &f);
        const QString preset = QString::fromLatin1(def.preset ? def.preset : "");
        for (const QString& part : preset.split(u';', Qt::SkipEmptyParts))
            if (part.startsWith(QStringLiteral("dxLookupEdit1=")))
                dlg->fixTollType(part.mid(14).trimmed());
        return dlg;
    });
    registerDialogWindow<TTM_HandInvDlgFrm>(frame, "TTM_HandInvDlgFrm");
    registerDialogWindow<TTM_BatPrintDlgFrm>(frame, "TTM_BatPrintDlgFrm");
    registerChildWindow<TTM_BillCancelFrm>(frame, "TTM_BillCancelFrm");
    frame.registerChild(QStringLiteral("TTM_BillMngFrm"), [](TMainFrm& f, int tag) -> QWidget* {
        if (!f.MainDM())
            return nullptr;
        auto* w = new TTM_BillMngFrm(*f.MainDM(), f.messages());
        w->setProperty("Tag", tag);
        return w;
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
