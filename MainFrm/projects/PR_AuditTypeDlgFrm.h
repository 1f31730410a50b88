#pragma once
// TPR_AuditTypeDlgFrm (审批类型): an approval type's name, note and whether it is offered.

#include "MainFrm/Common/EditComDlg.h"

class QCheckBox;
class QLineEdit;

namespace aq {

class TPR_AuditTypeDlgFrm : public TEditComDlg {
public:
    TPR_AuditTypeDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QLineEdit* edtAuditType = nullptr;
    QLineEdit* edtAuditDesc = nullptr;
    QCheckBox* cbEnabled = nullptr;

    void FormShow() override;
    void actPostExecute() override;
    void FDataSetNewRecord();
};

} // namespace aq
