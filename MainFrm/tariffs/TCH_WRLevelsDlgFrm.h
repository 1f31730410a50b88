#pragma once
// TCH_WRLevelsDlgFrm ("阶梯水价"): one tiered price level. A level made here
// has two tiers, prices as multiples of the base price and fixed
// thresholds; rows written otherwise show their third tier, price type and
// threshold rule. A level bills at most three tiers: one with a fourth
// threshold is refused at save.

#include "MainFrm/customers/CustWindowParts.h"

#include <array>

class QSpinBox;

namespace aq {

class TCH_WRLevelsDlgFrm : public custfiles::TCodeDlg {
    Q_OBJECT
public:
    TCH_WRLevelsDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QString DefaultCompany;
    QComboBox* cbCompany = nullptr;
    std::array<QLineEdit*, 4> edQty{};
    std::array<QLineEdit*, 4> edPrice{};
    QComboBox* cbLeveType = nullptr;
    QComboBox* cbBaseType = nullptr;
    QLineEdit* edBaseNumber = nullptr;
    QLineEdit* edBaseRatio = nullptr;
    QSpinBox* seQtyScale = nullptr;
    QSpinBox* sePriceScale = nullptr;

    void FormShow() override;
    void actPostExecute() override;
    /// The population boxes follow the threshold rule (enabled for 1 only).
    void baseTypeShown();

protected:
    void newRecord() override;
};

} // namespace aq
