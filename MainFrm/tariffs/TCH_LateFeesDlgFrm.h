#pragma once
// TCH_LateFeesDlgFrm ("滞纳金类型"): one late-fee type with its waived days
// per month, saved together. A ratio method needs a ratio above 0, a fixed
// method a fixed value above 0. The waived-day rows take the type's code
// when it is saved, so rows added before the code was typed are not lost.

#include "MainFrm/customers/CustWindowParts.h"

#include <memory>

class QSpinBox;

namespace aq {

class TCH_LateFeesDlgFrm : public custfiles::TCodeDlg {
    Q_OBJECT
public:
    TCH_LateFeesDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    ~TCH_LateFeesDlgFrm() override;

    QComboBox* cbCalcType = nullptr;
    QLineEdit* edRatio = nullptr; ///< CalcRatio
    QLineEdit* edPrice = nullptr; ///< CalcPrice
    QCheckBox* cbIncCalc = nullptr;
    QComboBox* cbBeginType = nullptr;
    QSpinBox* seBeginDay = nullptr;
    QComboBox* cbEndType = nullptr;
    QSpinBox* seScale = nullptr;
    DBGrid* gridFrees = nullptr; ///< 减免滞纳金设置
    ClientDataSet* cdsFrees = nullptr;
    QPushButton* btnAddFree = nullptr;
    QPushButton* btnInsFree = nullptr;
    QPushButton* btnDelFree = nullptr;

    void FormShow() override;
    void actPostExecute() override;
    bool SaveData() override;
    /// A waived-day row for the month with the days (the grid's add button).
    void addFreeDays(int yearMonth, int days);
    /// A waived-day row inserted before the current one.
    void insertFreeDays(int yearMonth, int days);
    void deleteFreeDays();

protected:
    void newRecord() override;

private:
    /// A waived-day row before the current one (`before`) or at the end.
    void putFreeDays(bool before, int yearMonth, int days);
    std::unique_ptr<ClientDataSet> m_frees;
};

} // namespace aq
