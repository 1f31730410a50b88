#pragma once
// TCH_WSNoTotailDlgFrm ("环卫暂不收费清单", 4020): the month's unaudited,
// uncollected sanitation rows of the session's company. 增加 (4020001) holds
// back receivable rows picked in TCH_WSQueryDlgFrm; 恢复 (4020002) makes the
// ticked held rows receivable again. Each row is one server call, logged
// after success; the closing box counts what was done.

#include "MainFrm/Common/DlgQueryFrm.h"

#include <functional>

class QLineEdit;
class QSpinBox;

namespace aq {

class TCH_WSQueryDlgFrm;

class TCH_WSNoTotailDlgFrm : public TDlgQueryFrm {
    Q_OBJECT
public:
    TCH_WSNoTotailDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QLineEdit* edCustID = nullptr;
    QLineEdit* edName = nullptr;
    QSpinBox* seYear = nullptr;
    QSpinBox* seMonth = nullptr;
    QAction* ActQuery = nullptr;
    QAction* ActAdd = nullptr;     ///< 增加 (4020001)
    QAction* ActRestore = nullptr; ///< 恢复 (4020002)
    /// Runs the selection dialog (tests replace it).
    std::function<int(TCH_WSQueryDlgFrm&)> runPicker;

    void FormShow() override;
    void query();
    void ActAddExecute();
    void ActRestoreExecute();
};

} // namespace aq
