#pragma once
// TCM_BillChangesDlgFrm ("票据类型变更"): one bill-kind change order: the
// customer and its bill kind before and after (0 普通发票, 1 收款收据).

#include "MainFrm/customers/CustOrderModel.h"

namespace aq {

class TCM_BillChangesDlgFrm : public TCM_OrderDlgFrm {
    Q_OBJECT
public:
    TCM_BillChangesDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

protected:
    void afterKeyLoaded() override;
};

} // namespace aq
