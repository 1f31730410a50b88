#pragma once
// TBillWizardFrm: the counter's wizards that end in charges and their bills,
// the batch-charge wizard TTM_TransactDlgFrm and the hand-invoicing wizard
// TTM_HandInvDlgFrm. The base holds their bill table (water, administrative,
// public utility and VAT lines: a print tick, the current number 0 to
// 99999999, the count left), fills it from the operator's counters
// (GetInvNo), enables the number boxes by the company's switches
// (applyBillSwitches), checks and stores typed numbers (storeTypedNumbers),
// reads the company's settings and moves between the pages (next, prior:
// each page's texts, the side panel and the buttons). A BillTable and a
// Pages descriptor say where the two differ.

#include "MainFrm/Common/WizardFrm.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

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

    /// What a page (Step0 to Step3) shows when the wizard moves to it.
    struct Page {
        const char* title;  ///< yuTitle
        const char* header; ///< rpHeader
        const char* hint;   ///< Label11
        /// The side panel (RzPanel2) on this page.
        enum Panel { KeepPanel, ShowPanel, HidePanel } panel = KeepPanel;
    };
    struct Pages {
        Page page[4];
        /// Back from the last page the bill page keeps the last page's texts.
        bool backKeepsLastTexts = false;
    };

    TBillWizardFrm(TMainDM& dm, MessageSeam& messages, const BillTable& table, const Pages& pages,
                   QWidget* parent = nullptr);

    QComboBox* cbPayKind = nullptr; ///< 选择付款方式: 现金, 转帐凭证, 银联卡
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

    /// Next: on the last page (the button reads 完成) closes the wizard, else
    /// runs the current page's step (next0 to next2), which moves on by showPage.
    void next();
    /// Back one page, when backFrom lets it.
    void prior();

protected:
    /// While true (a run in progress) Next and Back do nothing.
    virtual bool busy() const { return false; }
    /// Next on Step0, Step1 and Step2: each checks its page and moves on by
    /// showPage; false: it stays.
    virtual bool next0() = 0;
    virtual bool next1() = 0;
    virtual bool next2() = 0;
    /// Before going back from page `step` (1 to 3); false stays.
    virtual bool backFrom(int /*step*/) { return true; }
    /// Moves to page `step`: its texts (unless `texts` is false), the side
    /// panel, 上一步 shown past the first page, 下一步 or 完成 on the last.
    void showPage(int step, bool texts = true);
    /// The texts of page `step`.
    void setPageTexts(int step);
    /// Step0's layout, holding the welcome (page 0's hint).
    QVBoxLayout* buildWelcome();
    /// Step2's layout, holding the pay kind and the bill table.
    QVBoxLayout* buildBillPage();
    /// Fills a code box from a code list: an empty first item, then "code
    /// name" items whose data is the code (none when `ds` is closed).
    static void fillCodes(QComboBox* box, const ClientDataSet& ds, const char* key, const char* name);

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
    Pages m_pages;
};

} // namespace aq
