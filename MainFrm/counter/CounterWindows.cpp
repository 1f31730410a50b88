#include "MainFrm/counter/CounterWindows.h"

#include "MainFrm/ActionTable.h"
#include "MainFrm/MainFrm.h"
#include "MainFrm/counter/TM_SetUpDlgFrm.h"
#include "MainFrm/counter/TM_HandInvDlgFrm.h"
#include "MainFrm/counter/TM_TransactDlgFrm.h"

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
    // 批量收费, and 批量扣款 with the toll type fixed to "005" by its preset.
    frame.registerDialog(QStringLiteral("TTM_TransactDlgFrm"), [](TMainFrm& f, const ActionDef& def) -> QDialog* {
        if (!f.MainDM())
            return nullptr;
        auto* dlg = new TTM_TransactDlgFrm(*f.MainDM(), f.messages(), &f);
        const QString preset = QString::fromLatin1(def.preset ? def.preset : "");
        for (const QString& part : preset.split(u';', Qt::SkipEmptyParts))
            if (part.startsWith(QStringLiteral("dxLookupEdit1=")))
                dlg->fixTollType(part.mid(14).trimmed());
        return dlg;
    });
    registerDialogWindow<TTM_HandInvDlgFrm>(frame, "TTM_HandInvDlgFrm");
}

} // namespace aq
