#pragma once
// TCM_ClearFilesDlgFrm ("清空回收站"): deletes for good every customer in the
// recycle bin of one area, one CM_ClearFile call per customer. The server
// refuses customers with unpaid charges and keeps every row that carries
// money (docs/customers.md).

#include "MainFrm/customers/CustBatchRun.h"

class QRadioButton;

namespace aq {

class TCM_ClearFilesDlgFrm : public TBatchRunDlg {
    Q_OBJECT
public:
    TCM_ClearFilesDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QString ClearArea; ///< the area whose recycle bin is emptied
    QRadioButton* option0 = nullptr; ///< "仅用户档案"
    QRadioButton* option1 = nullptr; ///< "用户所有相关信息"

protected:
    void run() override;
};

} // namespace aq
