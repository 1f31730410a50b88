#pragma once
// TCM_SelectCaliberDlgFrm ("选择水表口径"): ticks several calibers of the
// batch meter-change wizard's list (CaliberCode, CaliberName, Diameter,
// MaxTon, tick "Selected"); OK gives their names, each followed by ";".

#include "MainFrm/customers/CustWindowParts.h"

namespace aq {

class TCM_SelectCaliberDlgFrm : public custfiles::TTickListDlg {
    Q_OBJECT
public:
    TCM_SelectCaliberDlgFrm(TMainDM& dm, MessageSeam& messages, ClientDataSet* calibers, QWidget* parent = nullptr);
    QString& SelectedCaliberNames = result();
};

} // namespace aq
