#pragma once
// Supplementary charges and waivers of water-fee rows: the list "补缴减免水费处理"
// (action CH_Forfeit, 4011) and its record dialog "补缴/减免水费". A member of
// the adjustment-record family (AdjustFrm.h); audit runs spCH_Forfeit.

#include "MainFrm/charges/AdjustFrm.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace aq {

class TCH_ForfeitFrm : public TCH_AdjustFrm {
    Q_OBJECT
public:
    TCH_ForfeitFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) override;
};

class TCH_ForfeitDlgFrm : public TCH_AdjustDlgFrm {
    Q_OBJECT
public:
    TCH_ForfeitDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QLineEdit* edMeterNo = nullptr;   ///< 水表编号 (Enter: the customer; double click: the meter picker)
    QComboBox* cbType = nullptr;      ///< 罚款类型
    QLineEdit* edTon = nullptr;       ///< 罚款水量
    QLineEdit* edTotail = nullptr;    ///< 补缴金额
    QLineEdit* edRecNos = nullptr;    ///< 水费记录ID
    QPushButton* btnPick = nullptr;   ///< 选择用水数据
    QLineEdit* edDesc = nullptr;      ///< 补缴原因

    void FormShow() override;
    void actPostExecute() override;
    void PickClick();
    void TypeChanged();
    /// The quantity type's amount: the quantity at the row's water price;
    /// without a known price the amount stays as it is.
    void PriceTon();

private:
    void newDefaults();
    /// The water price of the record's row, read again for a record opened
    /// to be modified (its quantity is priced as when it was picked).
    void loadPrice();
    QVariant m_price; ///< the row's water price (quantity records)
};

} // namespace aq
