#pragma once
// TBK_ConsignDlgFrm "委托收费向导": consignment bills per ticked reading book
// for the customers with a collector who owe. Options (kind, bank, late
// fees), range (date, payee, payment method, number, reader, books), then
// one TM_SetConsignBill per customer; the server numbers the bills and
// holds the rows (docs/consign.md).

#include "MainFrm/Common/WizardFrm.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QProgressBar;
class QLabel;

namespace aq {

class DBGrid;
namespace bankrun {
class RadioGroup;
}

class TBK_ConsignDlgFrm : public TWizardFrm {
    Q_OBJECT
public:
    TBK_ConsignDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    bankrun::RadioGroup* RadioGroup1 = nullptr; ///< 托收类型: 上门收费 "006", 银行托收 "003"
    QComboBox* cmbBank = nullptr;               ///< 银行代码
    QCheckBox* CheckBox1 = nullptr;             ///< 收取滞纳金
    QCheckBox* CheckBox2 = nullptr;             ///< 重算滞纳金
    QDateEdit* dxDateEdit2 = nullptr;           ///< 滞纳金截止
    QDateEdit* dxDateEdit1 = nullptr;           ///< 托收日期
    QComboBox* cmbPayee = nullptr;              ///< 指定收款人
    QComboBox* dxPickEdit1 = nullptr;           ///< 付款方式
    QLineEdit* dxEdit1 = nullptr;               ///< 托收单号
    QComboBox* dxLookupEdit1 = nullptr;         ///< 抄表员名称
    QCheckBox* ActNoAll = nullptr;              ///< 全选
    QCheckBox* CheckBox3 = nullptr;             ///< 是否补打
    DBGrid* dxDBGrid3 = nullptr;
    ClientDataSet* cdsBooks = nullptr;
    QLabel* lblStatus = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QProgressBar* ProgressBar2 = nullptr;
    QLabel* lblDone = nullptr;

    void FormCreate() override;
    void actNextStepExecute();
    void actPriorStepExecute();
    void actCancelExecute() override;
    void dxLookupEdit1Change();
    void toggleBook(int row);
    void ActNoAllExecute();
    QString kind() const;
    int billsMade() const { return m_made; }

private:
    void showOptions();
    void run();
    bool m_busy = false;
    int m_made = 0;
};

} // namespace aq
