#pragma once
// TTM_PrintComDlgFrm ("票据信息"): the bill printer and bill viewer.
//
// Printing: the data module's PrintBill creates it without showing it and
// runs PrintBillRows (the unprinted bills of a charge and/or one bill row);
// ReprintBillDialog runs RePrintBillRow. The rules are BillPrintLogic's;
// this window is their print host (TPrintDlgFrm, never shown).
// Viewing: EditMode "Q", BillChargeID (and BillRecNo), shown modally: the
// bill previewed with its kind's template, with the printed, cancelled and
// checked-out stamps of the current row. In mode "M" (the hand-invoice
// wizard) a key condition on the charge shows its bills the same way.
//
// Its dataset FDataSet holds the bill rows with the computed BigCurrNum
// (the amount in capital numerals) and the lookups TollerName (the cashier)
// and Recorder (who filled in the bill) from the operator's cache files.

#include "MainFrm/Common/BillPrintLogic.h"
#include "MainFrm/Common/EditComDlg.h"
#include "MainFrm/Common/SeamReportUi.h"

#include <memory>

class QLabel;

namespace aq {

class AppSettings;

namespace report {
class ReportPreview;
}

class TTM_PrintComDlgFrm : public TEditComDlg {
    Q_OBJECT
    Q_PROPERTY(QString BillChargeID MEMBER BillChargeID)
    Q_PROPERTY(int BillRecNo MEMBER BillRecNo)
public:
    TTM_PrintComDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    ~TTM_PrintComDlgFrm() override;

    QString BillChargeID;
    int BillRecNo = 0;

    ClientDataSet* V_Recorder = nullptr;
    ClientDataSet* V_Toller = nullptr;
    report::ReportPreview* RMPreview1 = nullptr;
    QLabel* Image2 = nullptr; ///< printed
    QLabel* Image3 = nullptr; ///< cancelled
    QLabel* Image4 = nullptr; ///< checked out

    /// The unprinted bills of a charge and/or one bill row (see BillPrintLogic).
    bool PrintBillRows(const QString& chargeId, const QString& recNo);
    /// One bill row again, with its own number.
    bool RePrintBillRow(const QString& recNo);
    /// Prints the current bill row with a template row through the print host.
    bool PrintOneBill(const TemplateRow& row);

    BillPrintLogic& billLogic() { return *m_bills; }

    /// Viewing: reads the bills and previews the current one.
    void FormShow() override;

private:
    /// The cache file of a lookup list, or an empty list with its two fields.
    void loadStaff(ClientDataSet& list, const QString& fileName);
    /// The stamps and the preview of the current row.
    void showCurrent();

    SeamReportUi m_ui;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<BillPrintLogic> m_bills;
    int m_shownRow = -1;
    bool m_viewed = false;
};

} // namespace aq
