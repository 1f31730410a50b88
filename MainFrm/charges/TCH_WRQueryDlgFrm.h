#pragma once
// TCH_WRQueryDlgFrm ("欠费查询"): a customer's issued, unpaid water-fee rows
// as CH_QueryDATA returns them (oldest first, with their stored late fees),
// to pick one or several. The adjustment windows open it:
//
//   TCH_WRQueryDlgFrm dlg(dm(), messages(), this);
//   dlg.edCustID->setText(cust);            // the customer number
//   dlg.MultiPick = false;                  // optional: the row under the cursor
//   dlg.ActQuery->trigger();                // CH_QueryDATA with the trimmed number
//   if (messages().execDialog(dlg) == QDialog::Accepted) {
//       dlg.PickedRecNos;                   // "101,105,230" (or "101")
//       // or walk dlg.cdsDetail's rows whose Selected is ticked
//   }
//
// The number reaches the server only as a bound value. A failed query is
// shown and leaves the list closed. Enter in the number box queries again,
// unless a query is still running.

#include "MainFrm/Common/DlgQueryFrm.h"

class QAction;
class QLineEdit;

namespace aq {

class ClientDataSet;

class TCH_WRQueryDlgFrm : public TDlgQueryFrm {
    Q_OBJECT
public:
    TCH_WRQueryDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    /// true: 确认 collects the ticked rows; false: the row under the cursor.
    bool MultiPick = true;
    /// After 确认: the picked RecNo values joined by "," in list order.
    QString PickedRecNos;

    QLineEdit* edCustID = nullptr;   ///< "用户编号"
    QLineEdit* edFullName = nullptr; ///< the picked customer's name (read only)
    QLineEdit* edAddress = nullptr;  ///< and address
    QAction* ActQuery = nullptr;     ///< "查询"

    /// Reopens the list from CH_QueryDATA; false when it failed (shown).
    bool Query();
    /// 确认: collects PickedRecNos; refuses an empty pick.
    void BitBtn1Click();
    /// Opens `rows` with a customer's unpaid water-fee rows (CH_QueryDATA,
    /// the number bound); throws on a server failure. The customer enquiry
    /// window's unpaid tab reads the same.
    static void loadArrears(TMainDM& dm, const QString& custId, ClientDataSet& rows);
    /// The number of CH_QueryDATA calls made (tests).
    int queries() const { return m_queries; }

    void FormShow() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyParams();
    bool m_querying = false;
    int m_queries = 0;
};

} // namespace aq
