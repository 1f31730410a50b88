#pragma once
// Late-fee waivers: the list "滞纳金减免" (action CH_LF, 4012) and the
// multi-row dialog of before and after values. A member of the
// adjustment-record family (AdjustFrm.h); audit runs spCH_LFDerates, which
// writes the after-values while the row still holds the before-values.

#include "MainFrm/charges/AdjustFrm.h"

class QDateEdit;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace aq {

class DBGrid;

class TCH_LFDeratesFrm : public TCH_AdjustFrm {
    Q_OBJECT
public:
    TCH_LFDeratesFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) override;
    /// 审核 and 反审 both stay shown, enabled by the current row's state.
    void SetAuditActions(bool audited, bool empty) override;
};

class TCH_LFDeratesDlgFrm : public TCH_AdjustDlgFrm {
    Q_OBJECT
public:
    TCH_LFDeratesDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QLineEdit* edCustID = nullptr;   ///< the customer (not a field; double click: the customer picker)
    QPushButton* btnPick = nullptr;  ///< 选择: the rows with late days from the arrears picker
    QPushButton* btnRemove = nullptr; ///< 删除行
    DBGrid* dxDBGrid1 = nullptr;     ///< the waiver rows
    QLineEdit* edDesc = nullptr;     ///< 减免原因
    QLineEdit* edWRLF = nullptr;     ///< 水费滞纳金 (after)
    QLineEdit* edPRLF = nullptr;     ///< 污水滞纳金 (after)
    QDateEdit* edEndDate = nullptr;  ///< 截止日期 (after)
    QLineEdit* edDays = nullptr;     ///< 滞纳天数 (after)
    QToolButton* btnCalc = nullptr;  ///< "...": recompute the after-values up to the end date

    void FormShow() override;
    bool SaveData() override;
    void actPostExecute() override;
    /// Opens the arrears picker in multi-pick mode and takes its ticked
    /// rows with late days: a row already in the dialog is updated.
    void PickClick();
    /// Removes the current row.
    void RemoveClick();
    /// Recomputes the current row's after-values up to the end date.
    void CalcClick();
    /// Number of waiver rows in the dialog.
    int rowCount() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace aq
