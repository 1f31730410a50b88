#pragma once
// TPR_ChargeTypeFrm (工程费用类型, 6007): the project charge types with their
// default amounts, which budgets and settlements pick.

#include "MainFrm/Common/QueryFrm.h"

namespace aq {

class TPR_ChargeTypeFrm : public TQueryFrm {
public:
    TPR_ChargeTypeFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& key) override;
};

} // namespace aq
