#pragma once
// TTM_HistoryFrm ("收费历史查询", 5011): the charges of a date range, one
// collector and optionally one customer (TM_HistoryDetails), with the
// charge's water rows, sanitation rows and bills in a detail panel loaded
// while the panel is open; the follow-ups on a charge: view its bills,
// change its pay kind (TTM_PayTypeDlgFrm, TM_SetPayType), return it to
// unpaid (TTM_ConfirmDlgFrm, TM_SetUnPay) and print the ticked charges'
// bills. The server checks everything again; the checks here only spare
// the operator a refusal. After a return or a pay-kind change the list is
// read again.

#include "MainFrm/Common/DlgComFrm.h"
#include "MainFrm/Common/QueryFrm.h"

#include <QHash>
#include <functional>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

namespace aq {

/// "转为未缴确认": the charge and the reason of its return; OK with an empty
/// reason is refused and the dialog stays open.
class TTM_ConfirmDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    TTM_ConfirmDlgFrm(const CommonVar& vars, MessageSeam& messages, QWidget* parent = nullptr);
    QLineEdit* edChargeID = nullptr;
    QLineEdit* edCustID = nullptr;
    QLineEdit* edCustName = nullptr;
    QLineEdit* edPaied = nullptr;
    QPlainTextEdit* mmReason = nullptr; ///< "原因说明"
    void accept() override;

private:
    MessageSeam& m_msg;
};

/// "修改付款方式": the pay kind and the cash part of one charge.
class TTM_PayTypeDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    TTM_PayTypeDlgFrm(const CommonVar& vars, MessageSeam& messages, QWidget* parent = nullptr);
    QLineEdit* edChargeID = nullptr;
    QLineEdit* edCustID = nullptr;
    QLineEdit* edCustName = nullptr;
    QLineEdit* edPaied = nullptr;
    QComboBox* cbPayKind = nullptr; ///< 现金, 转账凭证, 银联卡
    QLineEdit* edCash = nullptr;    ///< "其中现金"
    void accept() override;

private:
    MessageSeam& m_msg;
};

class TTM_HistoryFrm : public TQueryFrm {
    Q_OBJECT
public:
    TTM_HistoryFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QComboBox* cbCollector = nullptr; ///< "收费员" (the text is the code)
    QLineEdit* edCustID = nullptr;    ///< "用户编号"
    QDateEdit* deFrom = nullptr;      ///< "收费日期"
    QDateEdit* deTo = nullptr;        ///< "到"
    QTabWidget* pcDetails = nullptr;  ///< 水费记录, 环卫费记录, 票据信息
    QAction* actDetails = nullptr;    ///< the detail panel open or closed
    ClientDataSet* cdsWater = nullptr;  ///< dCom
    ClientDataSet* cdsWs = nullptr;     ///< dCom4
    ClientDataSet* cdsBills = nullptr;  ///< dTM_BillDetail
    DBGrid* grdWater = nullptr;
    DBGrid* grdWs = nullptr;
    DBGrid* grdBills = nullptr;

    QAction* ActCustQuery = nullptr; ///< the customer picker (F3)
    QAction* ActViewBills = nullptr; ///< "查看票据" 5011001
    QAction* ActReturn = nullptr;    ///< "转为未缴" 5011002
    QAction* ActPrintBill = nullptr; ///< "打印票据" 5001005

    /// The query (statement 1) with the criteria.
    void query();
    /// Loads the current tab for the current charge (only while the panel is open).
    void loadDetails();
    void ActCustQueryExecute();
    void ActViewBillsExecute();
    void ActReturnExecute();
    void ActPrintBillExecute();
    /// Ticks or unticks the current charge.
    void tickCurrent(bool on);
    /// Shows the bill viewer of a charge (and one bill); the program shows
    /// TTM_PrintComDlgFrm, tests may replace it.
    std::function<void(const QString& chargeId, int billRecNo)> viewBills;
    /// Opens the print-bills dialog (OpenPrintInvDlg) on the ticked charges
    /// (charge id, name, VAT customer); tests may replace it.
    std::function<void(const QList<std::tuple<QString, QString, bool>>& charges)> printBills;

    void FormCreate() override;
    void FormShow() override;
    void actQueryExecute() override;
    void actRefreshExecute() override;
    void actEditExecute() override;
    void dxDBGrid1DblClick() override;
    void cdsDetailAfterScroll() override;

protected:
    void dxDBGrid1CustomDrawCell(GridCellStyle& style) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QHash<QString, QString> m_tolls; ///< toll type code -> name (TM_Toll)
    int m_firstItemBand = 0;         ///< the water tab's band of extra item 1
    bool mayHandle(const QString& collector, bool exact) const;
    QString currentChargeId() const;
};

} // namespace aq
