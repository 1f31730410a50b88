#pragma once
// TBK_FlagsFrm ("银行返回标识", 5206): a bank's answer codes, shared or of one
// company, copied to other banks and companies ("另存为...").

#include "MainFrm/bank/BankWindowParts.h"

namespace aq {

class TBK_FlagsFrm : public bankwin::TBankTreeListFrm {
    Q_OBJECT
public:
    TBK_FlagsFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

protected:
    TEditComDlg* makeDialog() override;
    QVariant copyKey() const override;
    bool copyRow(int recNo, const QString& bank, const QString& company, const QVariant& key) override;
};

} // namespace aq
