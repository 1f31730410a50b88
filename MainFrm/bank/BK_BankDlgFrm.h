#pragma once
// TBK_BankDlgFrm ("银行资料"): one bank, with the kinds of business it takes
// (direct debit, consignment) and its fee per debit.

#include "MainFrm/customers/CustWindowParts.h"

namespace aq {

class TBK_BankDlgFrm : public custfiles::TCodeDlg {
    Q_OBJECT
public:
    TBK_BankDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

protected:
    void newRecord() override;
};

} // namespace aq
