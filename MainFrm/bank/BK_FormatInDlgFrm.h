#pragma once
// TBK_FormatInDlgFrm ("回盘格式"): one column of a bank's return file.

#include "MainFrm/bank/BankWindowParts.h"

namespace aq {

class TBK_FormatInDlgFrm : public bankwin::TBankLayoutDlg {
    Q_OBJECT
public:
    TBK_FormatInDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
};

} // namespace aq
