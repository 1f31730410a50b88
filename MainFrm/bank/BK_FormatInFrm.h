#pragma once
// TBK_FormatInFrm ("回盘文件格式", 5205): a bank's return file columns, shared or of one
// company, copied to other banks and companies.

#include "MainFrm/bank/BankWindowParts.h"

namespace aq {

class TBK_FormatInFrm : public bankwin::TBankTreeListFrm {
    Q_OBJECT
public:
    TBK_FormatInFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);


protected:
    TEditComDlg* makeDialog() override;
    QVariant copyKey() const override;
    bool copyRow(int recNo, const QString& bank, const QString& company, const QVariant& key) override;
};

} // namespace aq
