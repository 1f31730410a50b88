#pragma once
// TCH_PRKindsDlgFrm ("污水处理费类型"): one sewage kind: company, code (drawn
// by the server for the company, again when a new kind's company changes),
// name, price per ton, the share of the water quantity charged for sewage
// (90 for a new kind), late-fee type and remark.

#include "MainFrm/customers/CustWindowParts.h"

namespace aq {

class TCH_PRKindsDlgFrm : public custfiles::TCodeDlg {
    Q_OBJECT
public:
    TCH_PRKindsDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QString DefaultCompany;
    QComboBox* cbCompany = nullptr; ///< 所属公司
    QLineEdit* edPrice = nullptr;   ///< PRPrice1
    QLineEdit* edRatio = nullptr;   ///< PRRatio1
    QComboBox* cbLateFee = nullptr; ///< PRLFCode1

    void FormShow() override;
    void actPostExecute() override;

protected:
    void newRecord() override;
};

} // namespace aq
