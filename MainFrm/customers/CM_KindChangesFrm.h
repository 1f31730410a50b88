#pragma once
// TCM_KindChangesFrm ("用水性质变更"): the water-use kind change orders of
// meters (kind 2012); the tree's root lists the orders created in the
// period. An audit refused for the meter's arrears stops the run.

#include "MainFrm/customers/CustOrderModel.h"

namespace aq {

class TCM_KindChangesFrm : public TCM_OrderListFrm {
    Q_OBJECT
public:
    TCM_KindChangesFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    static const CustOrderKind& descriptor();
};

} // namespace aq
