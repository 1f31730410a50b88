#pragma once
// TCM_EditInfoFrm ("用户档案变更"): the basic-data change orders (kind 2011)
// beside their date tree; the root lists the period's audited orders by
// YearMonth, the opening list the company's unaudited ones, newest first.

#include "MainFrm/customers/CustOrderModel.h"

namespace aq {

class TCM_EditInfoFrm : public TCM_OrderListFrm {
    Q_OBJECT
public:
    TCM_EditInfoFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    static const CustOrderKind& descriptor();
};

} // namespace aq
