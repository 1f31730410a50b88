#pragma once
// TTM_BillCancelFrm ("发票作废", function 5020): void requests of bills, a
// member of the adjustment-record family (docs/adjustments.md) under the
// date tree of TM_BillCancel. A request names a printed bill picked from the
// bill table (CancelType 1) or a number never issued (0); its audit
// (spTM_BillCancel 1) voids the bill or the blank number on the server, its
// unaudit (0) restores it. The request dialog TTM_BillCancelDlgFrm finds the
// bill by kind, invoice code and number in the session's company, or picks it
// with TTM_InvSelectDlgFrm.

#include "MainFrm/Common/DlgQueryFrm.h"
#include "MainFrm/charges/AdjustFrm.h"

class QComboBox;
class QDateEdit;
class QLineEdit;

namespace aq {

class TTM_BillCancelFrm : public TCH_AdjustFrm {
    Q_OBJECT
public:
    TTM_BillCancelFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) override;
    /// "审核[发票作废] 票据编号:<BillNo>".
    QString logText(QAction* action, const QString& billNo) const override;
};

/// 票据查询: picks a bill that is neither settled nor voided.
class TTM_InvSelectDlgFrm : public TDlgQueryFrm {
    Q_OBJECT
public:
    TTM_InvSelectDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    QDateEdit* edFrom = nullptr;
    QDateEdit* edTo = nullptr;
    QComboBox* cbCashier = nullptr;
    QLineEdit* edCustID = nullptr;
    QLineEdit* edCustName = nullptr;
    QComboBox* cbType = nullptr;
    QLineEdit* edNoFrom = nullptr;
    QLineEdit* edNoTo = nullptr;
    QAction* ActQuery = nullptr;
    /// 查询 (TM_QueryBillDetails); false when it failed (shown).
    bool Query();
    /// 确认: refuses a settled or voided bill; else closes with OK.
    void BitBtn1Click();
};

/// 票据作废: one void request.
class TTM_BillCancelDlgFrm : public TCH_AdjustDlgFrm {
    Q_OBJECT
public:
    TTM_BillCancelDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    QLineEdit* edBillNo = nullptr;
    QComboBox* cbType = nullptr;
    QLineEdit* edCode = nullptr;
    QLineEdit* edDesc = nullptr;
    QComboBox* cbCancelType = nullptr;
    QLineEdit* edCashier = nullptr;
    /// Enter in 票据编号: the bill of this kind, code and number, or a blank number.
    void BillNoKeyPress();
    /// Double click on 票据编号: the bill picker.
    void PickBill();
    void FormShow() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void copyBill(const QVariantMap& bill);
};

} // namespace aq
