#pragma once
// TCH_WRKindsDlgFrm ("用水性质"): one water-use kind of a company: code
// (drawn by the server for the company), name, base price, late-fee type,
// description, the prices of the extra charge items in use, and the mixed
// price: up to three component kinds of the same company, each with a
// share, whose rounded share-weighted prices add up to the base price.

#include "MainFrm/customers/CustWindowParts.h"
#include "platform/common/Decimal.h"

#include <array>
#include <memory>

class QGroupBox;

namespace aq {

class TCH_WRKindsDlgFrm : public custfiles::TCodeDlg {
    Q_OBJECT
public:
    TCH_WRKindsDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    ~TCH_WRKindsDlgFrm() override;

    /// The company of the kind (the list's tree node, else the session's).
    QString DefaultCompany;

    QLineEdit* edPrice = nullptr;        ///< WRPrice 综合单价
    QComboBox* cbLateFee = nullptr;      ///< WRLFCode
    QGroupBox* gbItems = nullptr;        ///< 其它收费项目：
    std::array<QLineEdit*, 4> edItems{}; ///< ARPrice1-4
    std::array<QLabel*, 4> lbItems{};
    QGroupBox* gbMixed = nullptr;             ///< 混合单价设置：
    std::array<QComboBox*, 3> cbParts{};      ///< WRCode1-3
    std::array<QLabel*, 3> lbPartPrices{};    ///< Price1-3, looked up
    std::array<QLineEdit*, 3> edPartPrices{}; ///< WRPrice1-3
    std::array<QLineEdit*, 3> edRatios{};     ///< WRRatio1-3

    void FormShow() override;
    void actPostExecute() override;
    /// The mixed price after component or share `part` (0-2) changed.
    void recompute(int part);
    /// The looked-up price of the component kind chosen in `part` (0 when none).
    Decimal componentPrice(int part) const;

protected:
    void newRecord() override;

private:
    std::unique_ptr<ClientDataSet> m_kinds; ///< the company's kinds (component choice)
    int m_priceScale = 2;
};

} // namespace aq
