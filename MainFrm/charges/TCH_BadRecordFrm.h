#pragma once
// Bad debts: the list "呆帐处理记录" over V_BadRecords (action CH_BadMng, 4017)
// and its record dialog "呆账记录". A member of the adjustment-record family
// (AdjustFrm.h): the first search box is the customer number (exact), one
// server delete per row, audit through spCH_BadRecord.

#include "MainFrm/charges/AdjustFrm.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace aq {

class TCH_BadRecordFrm : public TCH_AdjustFrm {
    Q_OBJECT
public:
    TCH_BadRecordFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) override;
};

class TCH_BadRecordDlgFrm : public TCH_AdjustDlgFrm {
    Q_OBJECT
public:
    TCH_BadRecordDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QLineEdit* edCustID = nullptr;  ///< 用户编号 (Enter: the customer; double click: the meter picker)
    QLineEdit* edRecNos = nullptr;  ///< 水费记录ID
    QPushButton* btnPick = nullptr; ///< 选择
    QComboBox* cbExecType = nullptr; ///< 处理方式: 0 转为已缴, 1 转为坏账
    QLineEdit* edDesc = nullptr;    ///< 呆账原因

    void FormShow() override;
    void actPostExecute() override;
    void CustKeyPress();
    /// The water-fee row from the arrears picker; true when one was picked.
    bool PickClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void newDefaults();
};

} // namespace aq
