#pragma once
// TBK_FormatOutFrm ("出盘文件格式", 5204): a bank's collection file columns, shared or of one
// company, copied to other banks and companies.

#include "MainFrm/bank/BankWindowParts.h"

namespace aq {

class TBK_FormatOutFrm : public bankwin::TBankTreeListFrm {
    Q_OBJECT
public:
    TBK_FormatOutFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void actNewExecute() override;

protected:
    TEditComDlg* makeDialog() override;
    QVariant copyKey() const override;
    bool copyRow(int recNo, const QString& bank, const QString& company, const QVariant& key) override;
};

} // namespace aq
