#pragma once
// TTM_HistoryDlgFrm ("预存款"): one deposit into a customer's advance balance
// (edit mode "A", right 5304), or the write-off of a customer's last
// non-counter charge (mode "AA", opened by the advance history with the row
// filled in), or a view ("Q"). The amounts beside the one typed are shown
// by the same rules the server posts with (money::advanceSplit); the posting
// itself is TM_RemitDATA with an empty row list, sent with a request id so
// that a resend after a lost answer posts once. The answer's charge number
// is checked: a posting that failed keeps the dialog open; one that landed
// is logged with its number. TAD_HistoryDlgFrm is the same dialog.

#include "MainFrm/Common/EditComDlg.h"
#include "platform/common/Decimal.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace aq {

class TTM_HistoryDlgFrm : public TEditComDlg {
    Q_OBJECT
public:
    TTM_HistoryDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    /// The toll type of new deposits: "001" at the counter, "005" when taken
    /// from the advance history (so that it can be written off there).
    QString TollType = QStringLiteral("001");

    QLineEdit* edCustID = nullptr;
    QLineEdit* edCustName = nullptr;
    QLineEdit* edAddress = nullptr;
    QComboBox* cbPayKind = nullptr;
    QLineEdit* edLast = nullptr;
    QLineEdit* edDeal = nullptr;
    QLineEdit* edPaied = nullptr;
    QLineEdit* edThisAdv = nullptr;
    QLineEdit* edThisMinus = nullptr;
    QLineEdit* edBalance = nullptr;
    QLineEdit* edDesc = nullptr;
    QLabel* lblSum = nullptr; ///< 实收合计

    /// Enter in the customer box: the customer read and copied into the row.
    bool loadCustomer(const QString& typed);
    /// The shown amounts from the typed payment (rules of the posting).
    void recalc();
    /// The charge number of the last posting ("" when none landed).
    QString LastChargeID;

protected:
    void FormShow() override;
    bool SaveData() override;
    /// A double click in the customer box picks a customer (TCustQueryDlgFrm),
    /// read and checked as a typed one.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_requestId;
};

/// The same dialog opened by the advance history.
class TAD_HistoryDlgFrm : public TTM_HistoryDlgFrm {
    Q_OBJECT
public:
    TAD_HistoryDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
};

} // namespace aq
