#pragma once
// TCM_KindChangesDlgFrm ("用水性质变更"): one water-use kind change order of
// a meter: up to three water-use and three sewage kinds with their shares,
// the charge flags, the four other-charge flags, source, tier type, persons
// and reading cycle, before and after. The shares are split as they are
// typed and checked before the save; an order that changes nothing is
// refused (a change of the other-charge flags alone counts as a change).

#include "MainFrm/customers/CustOrderModel.h"

namespace aq {

class TCM_KindChangesDlgFrm : public TCM_OrderDlgFrm {
    Q_OBJECT
public:
    TCM_KindChangesDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    ClientDataSet* CH_WRKinds = nullptr;
    ClientDataSet* CH_PRKinds = nullptr;
    ClientDataSet* RE_Cycle = nullptr;
    ClientDataSet* CH_WRLevels = nullptr;
    ClientDataSet* RE_Sources = nullptr;

    void FormShow() override;
    /// Leaving a share box (0..2 water, 3..5 sewage): the split of Algorithms.
    void shareLeft(int box);

protected:
    bool checkBeforeSave() override;

private:
    QWidget* box(const char* field) const;
};

} // namespace aq
