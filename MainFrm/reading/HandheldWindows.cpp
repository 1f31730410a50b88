#include "MainFrm/reading/HandheldWindows.h"

#include "MainFrm/ActionTable.h"
#include "MainFrm/MainFrm.h"
#include "MainFrm/reading/HandheldTaskFile.h"
#include "MainFrm/reading/RE_DwonDlgFrm.h"
#include "MainFrm/reading/RE_UpDlgFrm.h"

#include <QCheckBox>

namespace aq {

void registerHandheldWindows(TMainFrm& frame) {
    // The program's task-file templates come with it: a new program folder
    // gets them at the first start (a failure shows in the download, which
    // names the missing template).
    handheld::installTemplates(frame.vars().AppPath);
    // 抄表任务初始化 initialises only; 抄表机数据下载 (its preset names the
    // full mode) shows "直接跳到下一步" too.
    frame.registerDialog(QStringLiteral("TRe_DwonDlgFrm"), [](TMainFrm& f, const ActionDef& def) -> QDialog* {
        if (!f.MainDM())
            return nullptr;
        auto* w = new TRe_DwonDlgFrm(*f.MainDM(), f.messages(), &f);
        w->FullDownload =
            QString::fromLatin1(def.preset ? def.preset : "").contains(QLatin1String("DownloadMode=true"));
        w->CheckBox1->setVisible(w->FullDownload);
        return w;
    });
    registerDialogWindow<TRe_UpDlgFrm>(frame, "TRe_UpDlgFrm");
}

} // namespace aq
