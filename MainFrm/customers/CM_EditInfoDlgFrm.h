#pragma once
// TCM_EditInfoDlgFrm ("基本资料变更"): one basic-data change order: the
// customer's name, address, phones, post code and type before and after,
// the fee and notes.

#include "MainFrm/customers/CustOrderModel.h"

namespace aq {

class TCM_EditInfoDlgFrm : public TCM_OrderDlgFrm {
    Q_OBJECT
public:
    TCM_EditInfoDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    QComboBox* OldTypeBox = nullptr;
    QComboBox* NewTypeBox = nullptr;
};

} // namespace aq
