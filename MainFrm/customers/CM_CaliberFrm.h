#pragma once
// TCM_CaliberFrm ("仪表型号", 2005): the meter models and calibers. A model
// meters still use is not deleted (the server refuses it). Changes reach
// the cached lookups at the next login.

#include "MainFrm/Common/QueryFrm.h"

namespace aq {

class TCM_CaliberFrm : public TQueryFrm {
    Q_OBJECT
public:
    TCM_CaliberFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& keyWhere) override;
};

} // namespace aq
