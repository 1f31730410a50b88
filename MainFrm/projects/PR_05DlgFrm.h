#pragma once
// TPR_05DlgFrm (工程收费): takes a project payment. The record is a local
// buffer; OK sends it to spPR_Charging, which books the payment, the
// project's paid amount and the charge with its bill in one transaction and
// answers the serial; the dialog then logs it and prints the bill. Opened on
// an existing payment (modes "M", "C", "Q") it only shows it.

#include "MainFrm/Common/EditComDlg.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace aq {

class TPR_05DlgFrm : public TEditComDlg {
public:
    TPR_05DlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QLineEdit* dxDBButtonEdit1 = nullptr; ///< the project number
    QPushButton* btnProject = nullptr;
    QComboBox* cbPayKind = nullptr;
    QLineEdit* edtPaied = nullptr;     ///< 本次实收
    QLineEdit* edtCash = nullptr;      ///< 其中现金
    QLineEdit* edtDesc = nullptr;      ///< 说明
    QLineEdit* edtBillNo = nullptr;    ///< the operator's current bill number
    QCheckBox* cbPrint = nullptr;      ///< 打印票据

    int DefaultTollType = 0;
    int DefaultPayKind = 0;
    /// The serial of the last payment posted.
    QString LastChargeID;
    /// The values the last payment sent (for its tests).
    QVariantList LastSent;

    void FormShow() override;
    void FDataSetNewRecord();
    void dxDBButtonEdit1ButtonClick();
    /// Copies a picked project: paid so far, receivable, this payment.
    void copyProject(const QVariantMap& project);
    /// The cash part follows the amount and the pay kind.
    void recomputeCash();
    void actPostExecute() override;

private:
    bool editing() const;
    QString m_requestId; ///< one per new payment: a second click posts once
};

/// Gives the step 5 list its payment dialog.
void registerChargingDialog();

} // namespace aq
