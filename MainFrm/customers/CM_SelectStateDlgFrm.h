#pragma once
// TCM_SelectStateDlgFrm ("选择水表状态"): ticks several meter states of the
// batch meter-change wizard's list (StateCode, StateName, tick "selected");
// OK gives their names, each followed by ";".

#include "MainFrm/customers/CustWindowParts.h"

namespace aq {

class TCM_SelectStateDlgFrm : public custfiles::TTickListDlg {
    Q_OBJECT
public:
    TCM_SelectStateDlgFrm(TMainDM& dm, MessageSeam& messages, ClientDataSet* states, QWidget* parent = nullptr);
    QString& SelectedStateNames = result();
};

} // namespace aq
