#pragma once
// TRE_MonitorFrm ("监控水表管理", 3019): the monitored (flow) meters of the
// node chosen in the area/book tree, or found by the fast search (meter,
// customer name, installation address, phone: values bound, never joined
// into the statement). 增加 (3019001) puts the meters collected in the meter
// picker under monitoring, 删除 (3019002) takes the current one off; both
// run through the server's spRE_Monitor. 修改 opens TRE_MonitorDlgFrm on the
// meter's current totals.

#include "MainFrm/Common/TreeQueryFrm.h"
#include "MainFrm/customers/CustWindowParts.h"

class QDateEdit;

namespace aq {

class TMeterQueryDlgFrm;

class TRE_MonitorFrm : public TTreeQueryFrm {
    Q_OBJECT
public:
    TRE_MonitorFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void FormShow() override;
    void LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& key) override;
    void dxDBTreeMasterClick();
    /// Enter in fast-search box 0..3 (meter, name, address, phone).
    void searchEnter(int box);
    void actAddExecute();
    void actRemoveExecute();

    QLineEdit* dxEdit4 = nullptr; ///< the phone box
    QAction* actAdd = nullptr;    ///< "增加" (3019001)
    QAction* actRemove = nullptr; ///< "删除" (3019002)
    /// Runs the meter picker (tests answer it); default: shown modally.
    std::function<int(TMeterQueryDlgFrm&)> runPicker;
};

/// "修改流量计正向示值、逆向示值、最后抄表日期...": the meter number is fixed.
class TRE_MonitorDlgFrm : public custfiles::TCodeDlg {
    Q_OBJECT
public:
    TRE_MonitorDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    QDateEdit* deReadDate = nullptr;
};

} // namespace aq
