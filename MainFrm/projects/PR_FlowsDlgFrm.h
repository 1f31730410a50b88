#pragma once
// TPR_FlowsDlgFrm (流程定义): a flow's name, note and whether it is offered.

#include "MainFrm/Common/EditComDlg.h"

class QCheckBox;
class QLineEdit;

namespace aq {

class TPR_FlowsDlgFrm : public TEditComDlg {
public:
    TPR_FlowsDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QLineEdit* edtFlowName = nullptr;
    QLineEdit* edtFlowDesc = nullptr;
    QCheckBox* cbEnabled = nullptr;

    void FormShow() override;
    void actPostExecute() override;
    /// A new flow is offered at once.
    void FDataSetNewRecord();
};

} // namespace aq
