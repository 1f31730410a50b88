#pragma once
// TBK_FlagsDlgFrm ("银行标识"): one answer code of a bank. Codes made here are
// shared codes; a code twice in one bank's set is refused by the server.

#include "MainFrm/customers/CustWindowParts.h"

class QComboBox;

namespace aq {

class ClientDataSet;

class TBK_FlagsDlgFrm : public custfiles::TCodeDlg {
    Q_OBJECT
public:
    TBK_FlagsDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    QComboBox* cmbBank = nullptr;
    void FormShow() override;

protected:
    void newRecord() override;
    ClientDataSet* cdsBanks = nullptr;
};

} // namespace aq
