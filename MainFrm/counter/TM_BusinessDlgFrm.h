#pragma once
// TTM_BusinessDlgFrm ("营业厅收费"): the counter cashier's window. A customer
// number typed (or swiped) and Enter looks the customer up (GetCustDatas:
// the customer, the unpaid month rows with the sanitation rows folded into
// them, the sanitation rows); several customers queue for one payment run.
// The window proposes the amount to collect by the company's rounding and
// the advance balance, takes the typed amount, cash part, pay kind and VAT
// ticks, and posts every queued customer as one charge each (TM_RemitDATA),
// after checking all of them; then each charge's bills are made and printed.
// The customer display shows the amounts. The queue and the month rows are
// grids of the operator's layouts (Grid/ + operator + window, read when the
// window opens and stored when it closes and after the grid settings).

#include "MainFrm/counter/CounterQueue.h"

#include <QWidget>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace aq {

class ClientDataSet;
class DBGrid;
class MessageSeam;
class TMainDM;
class TCustQueryDlgFrm;

class TTM_BusinessDlgFrm : public QWidget {
    Q_OBJECT
public:
    TTM_BusinessDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    ~TTM_BusinessDlgFrm() override;

    /// Enter in the number box: the single lookup with its checks.
    void lookup();
    /// Several customers (the picker's picks): the same checks for each;
    /// refused ones are told together at the end.
    void LoadCustList(const QStringList& customers);
    /// F3: the customer picker.
    void ActCustQueryExecute();
    /// "取消此用户": the current customer leaves the queue.
    void ActCancelOneExecute();
    /// "取消(Esc)": empties the queue.
    void actCancelExecute();
    /// F5 "确认": posts the queue.
    void actPostExecute();
    /// The current customer's amounts again.
    void RecalcPayAmounts();
    /// "本期实收" left after typing.
    void paidTyped();
    /// "其中现金" left after typing.
    void cashTyped();
    /// "缴来金额" left after typing: the change.
    void tenderedTyped();
    /// The pay kind chosen.
    void payKindChanged(int index);
    /// The customer's VAT box: every month row of the customer.
    void SetAllVAT(bool on);
    /// "反选": inverts "收取" of every month row.
    void invertSelection();
    /// Ticks of a month row (index into the queue's months).
    void tickCollect(int monthIndex, bool on);
    void tickVat(int monthIndex, bool on);
    void typeVatAmount(int monthIndex, const QString& amount);
    /// The bill-number block from the counters.
    void GetInvNo();
    /// A current number of the block left after typing.
    void SetInvNo();

    counter::Queue& queue() { return m_queue; }
    int currentCustomer() const { return m_current; }
    void setCurrentCustomer(int index);

    /// Runs the picker (tests answer it); default: shown modally.
    std::function<int(TCustQueryDlgFrm&)> runPicker;
    /// What the last run posted ("customer:charge") and did not post
    /// ("customer:reason").
    QStringList posted, notPosted;

    QLineEdit* DBEdit1 = nullptr;     ///< "用户编号"
    QLineEdit* edName = nullptr;      ///< "用户名称"
    QLineEdit* edAddress = nullptr;   ///< "用户地址"
    QLineEdit* edCycle = nullptr;     ///< "抄表周期"
    QLineEdit* edLast = nullptr;      ///< "上期余额"
    QLineEdit* edDeal = nullptr;      ///< "本期欠费"
    QLineEdit* edPaid = nullptr;      ///< "本期实收"
    QLineEdit* edThisAdv = nullptr;   ///< "本期预存"
    QComboBox* cbPayKind = nullptr;   ///< "支付方式"
    QLineEdit* edCash = nullptr;      ///< "其中现金"
    QLineEdit* edBankSum = nullptr;   ///< "非现金总计"
    QLineEdit* edPayedSum = nullptr;  ///< "票面总计"
    QLineEdit* edTendered = nullptr;  ///< "缴来金额"
    QLineEdit* edChange = nullptr;    ///< "找零金额"
    QCheckBox* cbVAT = nullptr;       ///< the customer's VAT box
    QCheckBox* cbPrintWR = nullptr;
    QCheckBox* cbPrintPR = nullptr;
    QCheckBox* cbPrintWS = nullptr;
    QLabel* lbWater = nullptr;
    QLineEdit* edWRCurr = nullptr;
    QLineEdit* edWRLeft = nullptr;
    QLineEdit* edPRCurr = nullptr;
    QLineEdit* edPRLeft = nullptr;
    QLineEdit* edWSCurr = nullptr;
    QLineEdit* edWSLeft = nullptr;
    QLineEdit* edZZCurr = nullptr;
    QLineEdit* edZZLeft = nullptr;
    /// The queue (FDataSet: CustID, CustName, PaiedTotail with its sum).
    DBGrid* gridQueue = nullptr;
    /// The month rows of the queued customers (cdsDetail, one row per
    /// meter and month, keyed by RecNo): readings, quantities, prices,
    /// fees in bands, the extra items by aTollN/aNameN, 应收合计.
    DBGrid* gridMonths = nullptr;
    QTableWidget* gridSanitation = nullptr;
    ClientDataSet* FDataSet = nullptr;
    ClientDataSet* cdsDetail = nullptr;
    /// The operator's layout file of the window's grids.
    QString GridFile;
    QAction* actPost = nullptr;
    QAction* actCancel = nullptr;
    QAction* actCustQuery = nullptr;
    QAction* actCancelOne = nullptr;
    QAction* actSetUp = nullptr;
    QAction* actInvert = nullptr;
    QAction* actAllVat = nullptr;
    QAction* actCount = nullptr; ///< 收费统计, a menu of the cashier's lists
    QAction* actCheckSummary = nullptr; ///< 查看结账汇总表 of the 收费统计 menu
    QAction* actClose = nullptr;   ///< 关闭 (Ctrl+Alt+X)
    QAction* actSetGrid = nullptr; ///< 设置网格 (Ctrl+Alt+G, right 1009): the focused grid
    /// The grid settings of the focused grid (the month grid when neither
    /// grid has the focus); on OK the layout is stored.
    void actSetGridExecute();
    /// The month row index of a row of the month grid's dataset (-1: none).
    int monthOfRow(int datasetRow) const;
    /// Opens one entry of the 收费统计 menu (also the month grid's double click).
    void openCountEntry(const QString& entry);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The checks of one customer's lookup in their order; false: refused
    // (told, or collected into `refusals` when given).
    int fetch(const QString& cust, DataPacket& customer, DataPacket& months, DataPacket& sanitation, bool* failed);
    bool admit(const QString& cust, int result, const DataPacket& customer, const QString& shown,
               QStringList* refusals);
    void queueCustomer(const DataPacket& customer, const DataPacket& months, const DataPacket& sanitation);
    void showCurrent();
    void showTotals();
    void fillGrids();
    /// The ticks and amounts that change in place (no new rows).
    void syncGrids();
    void monthRowChanged(int datasetRow);
    void applyParamsToGrids();
    counter::Rules rules() const;
    int payKind() const;
    bool param(const char* name) const;
    int paramInt(const char* name) const;
    Decimal paramDec(const char* name) const;
    void enableActions(bool on);
    void refusal(const QString& text);
    bool prePostChecks();
    void showDisplay(const QString& line1, const QString& line2);
    QString sqlText(const QString& cust) const;

    TMainDM& m_dm;
    MessageSeam& m_msg;
    counter::Queue m_queue;
    int m_current = -1;
    bool m_shown = false;
    bool m_filling = false;
    bool m_posting = false;
    int m_firstItemBand = 0;
};

} // namespace aq
