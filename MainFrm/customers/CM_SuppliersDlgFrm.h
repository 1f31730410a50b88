#pragma once
// TCM_SuppliersDlgFrm ("水表厂商"): one meter supplier.

#include "MainFrm/customers/CustWindowParts.h"

namespace aq {

class TCM_SuppliersDlgFrm : public custfiles::TCodeDlg {
    Q_OBJECT
public:
    TCM_SuppliersDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
};

} // namespace aq
