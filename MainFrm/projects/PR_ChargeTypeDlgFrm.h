#pragma once
// TPR_ChargeTypeDlgFrm (其它费用类型): a project charge type with its default
// amount; its code is typed once, when the type is made.

#include "MainFrm/Common/EditComDlg.h"

class QLineEdit;

namespace aq {

class TPR_ChargeTypeDlgFrm : public TEditComDlg {
public:
    TPR_ChargeTypeDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QLineEdit* edtTypeCode = nullptr;
    QLineEdit* edtTypeName = nullptr;
    QLineEdit* edtTypeDesc = nullptr;
    QLineEdit* edtDeTotail = nullptr;

    void FormShow() override;
    void actPostExecute() override;
};

} // namespace aq
