#pragma once
// TBK_FormatOutDlgFrm ("出盘格式"): one column of a bank's collection file.

#include "MainFrm/bank/BankWindowParts.h"

namespace aq {

class TBK_FormatOutDlgFrm : public bankwin::TBankLayoutDlg {
    Q_OBJECT
public:
    TBK_FormatOutDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
};

} // namespace aq
