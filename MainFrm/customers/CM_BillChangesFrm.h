#pragma once
// TCM_BillChangesFrm ("票据类型变更"): the bill-kind change orders (kind
// 2013). The list opens empty; its date tree has no company argument and
// its root lists the orders created in the period.

#include "MainFrm/customers/CustOrderModel.h"

namespace aq {

class TCM_BillChangesFrm : public TCM_OrderListFrm {
    Q_OBJECT
public:
    TCM_BillChangesFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    static const CustOrderKind& descriptor();
};

} // namespace aq
