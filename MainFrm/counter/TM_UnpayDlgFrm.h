#pragma once
// TTM_UnpayDlgFrm ("红字冲销向导", 5016): reverses collected charges with a
// red-letter charge each. Step0 the criteria, Step1 the normal charges found
// (TM_RedBillQuery) with ticks, Step2 the reason, Step3 the bill numbers and
// the run: one TM_RedBillDeduct per ticked charge (the server refuses a
// charge that is no longer normal), a log line per reversal and, with
// 立即打印, the reversal's negative bills through PrintBills with a pause
// every N bills. Once the run is done the wizard only closes: Back and a
// second run are not offered.

#include "MainFrm/Common/WizardFrm.h"

#include <QSet>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QSpinBox;

namespace aq {

class DBGrid;

class TTM_UnpayDlgFrm : public TWizardFrm {
    Q_OBJECT
public:
    TTM_UnpayDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    // Step0
    QComboBox* cbTollType = nullptr;  ///< "缴费方式" (may stay empty)
    QDateEdit* deStart = nullptr;     ///< "起始日期"
    QDateEdit* deEnd = nullptr;       ///< "结束日期"
    QLineEdit* edCustID = nullptr;    ///< "用户编号" (double-click: the customer picker)
    QComboBox* cbCollector = nullptr; ///< "收费人员" (Del clears it)
    // Step1
    ClientDataSet* cdsDetails = nullptr; ///< dTM_Details, with "Selected"
    DBGrid* dxDBGrid1 = nullptr;
    QAction* actSelectAll = nullptr;     ///< "全选"
    QAction* actInvert = nullptr;        ///< "反选"
    // Step2
    QPlainTextEdit* mmReason = nullptr;  ///< "原因说明"
    // Step3
    QCheckBox* chkPrintNow = nullptr;    ///< "立即打印"
    QSpinBox* sePrintCount = nullptr;    ///< N (1-100)
    QSpinBox* seTimeOut = nullptr;       ///< M seconds (0-30)
    QLineEdit* edWRCurr = nullptr;       ///< water (invoice or receipt by InvBillType)
    QLineEdit* edPRCurr = nullptr;       ///< administrative
    QLineEdit* edWSCurr = nullptr;       ///< public utility
    QLineEdit* edZZCurr = nullptr;       ///< VAT
    QLabel* lblWR = nullptr;
    QLabel* lblWRLeft = nullptr;
    QLabel* lblPRLeft = nullptr;
    QLabel* lblWSLeft = nullptr;
    QLabel* lblZZLeft = nullptr;
    QPushButton* btnSetInvNo = nullptr;  ///< "设置票号"
    QLabel* lblStatus = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

    /// Ticks the row of a charge.
    void tick(const QString& chargeId, bool on);
    void tickAll();
    void invertTicks();
    void actNextStepExecute();
    void actPriorStepExecute();
    /// Fills the number boxes from the operator's counters.
    void GetInvNo();
    /// Checks and stores a number typed into a box (TM_InvMng only).
    void SetInvNo();
    void edCustIDDblClick();

    /// Waits before a print (the program waits the seconds with the window
    /// answering; tests record them).
    std::function<void(int seconds)> pause;
    /// Prints a reversal's bills (PrintBills; tests may replace it).
    std::function<void(const QString& chargeId)> printBills;
    /// The reversals of this run, in order.
    QStringList Reversed;

    void FormCreate() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showStep(int step);
    void findCharges();
    void runReversals();
    int tickedCount() const;

    bool m_running = false;
    bool m_done = false;
};

} // namespace aq
