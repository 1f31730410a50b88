#pragma once
// TBillWizardFrm: the counter's wizards that end in charges and their bills,
// the batch-charge wizard TTM_TransactDlgFrm and the hand-invoicing wizard
// TTM_HandInvDlgFrm. The base holds their bill table (water, administrative,
// public utility and VAT lines: a print tick, the current number 0 to
// 99999999, the count left), fills it from the operator's counters
// (GetInvNo), enables the number boxes by the company's switches
// (applyBillSwitches), checks and stores typed numbers (storeTypedNumbers),
// reads the company's settings and sets the page texts. A BillTable
// descriptor says where the two differ.

#include "MainFrm/Common/WizardFrm.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace aq {

class TBillWizardFrm : public TWizardFrm {
    Q_OBJECT
public:
    /// Where the wizards' bill tables differ.
    struct BillTable {
        /// The VAT line has a tick with this text (the customer takes VAT
        /// invoices); empty: the line has none.
        const char* vatTick = nullptr;
        /// GetInvNo reads the company's VAT range first (LoadVATNo).
        bool loadVatRange = true;
    };

    TBillWizardFrm(TMainDM& dm, MessageSeam& messages, const BillTable& table, QWidget* parent = nullptr);

    QLabel* lblWater = nullptr;    ///< 水费发票 / 水费收据
    QCheckBox* chkWR = nullptr;    ///< print ticks: water, administrative, public utility
    QCheckBox* chkPR = nullptr;
    QCheckBox* chkWS = nullptr;
    QCheckBox* chkVAT = nullptr;   ///< the VAT line's tick (null without one)
    QLineEdit* edWRCurr = nullptr; ///< 起始票号 of each line
    QLineEdit* edPRCurr = nullptr;
    QLineEdit* edWSCurr = nullptr;
    QLineEdit* edZZCurr = nullptr;
    QLineEdit* edWRLeft = nullptr; ///< 剩余票数 of each line
    QLineEdit* edPRLeft = nullptr;
    QLineEdit* edWSLeft = nullptr;
    QLineEdit* edZZLeft = nullptr;

    /// Fills the bill table from the operator's counters and sets the print
    /// ticks by the company's switches.
    virtual void GetInvNo();

protected:
    /// The bill table (票据) on a page.
    QGroupBox* buildBillTable(QWidget* page);
    /// The number boxes enabled by TM_InvMng and each kind's switch.
    void applyBillSwitches();
    /// Checks the typed current numbers (a box not holding a number is not
    /// checked) and stores them; the refusal shown, false. Without TM_InvMng
    /// nothing is checked.
    bool storeTypedNumbers();
    /// A company setting as stored (null when there is none).
    QVariant paramValue(const char* name);
    int param(const char* name);
    QString paramText(const char* name);
    bool invMng() { return param("TM_InvMng") != 0; }
    void setTexts(const QString& title, const QString& header, const QString& text);

    const QString m_caption; ///< the messages' caption, 系统提示

private:
    BillTable m_table;
};

} // namespace aq
