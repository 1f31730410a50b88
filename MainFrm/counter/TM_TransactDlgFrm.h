#pragma once
// TTM_TransactDlgFrm ("批量收费向导"): charges the unpaid rows of chosen
// reading books for one toll type, customer by customer. Step0 takes the
// criteria (toll type, bank, consignment number, books, late-fee switches),
// Step1 lists the rows TM_BatQueryDATA answers for each book (ticked by the
// operator), Step2 takes the pay kind and the bills and runs the posting:
// one TM_RemitDATA per customer with a request id of this run, then that
// charge's bills (TM_SetInvDatas per ticked kind) and, with "立即打印", its
// printing with pauses. Opened with the toll type "005" fixed it is the
// advance deduction (批量扣款): the balance pays and the posted amount is 0.
//
// The server refuses rows collected meanwhile (also the ticks of a run
// already posted, when the operator goes Back and Next again); a refused
// customer gets no log, no bills and no print, and the run goes on.

#include "MainFrm/counter/BillWizardFrm.h"
#include "MainFrm/counter/BatchChargeLogic.h"
#include "platform/common/Decimal.h"

#include <QList>
#include <QString>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QSpinBox;

namespace aq {

class DBGrid;

class TTM_TransactDlgFrm : public TBillWizardFrm {
    Q_OBJECT
public:
    TTM_TransactDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    // Step0
    QComboBox* cbToll = nullptr;      ///< 缴费类型 (TollCode)
    QDateEdit* deChargeDate = nullptr; ///< 收费日期 (the business date, shown)
    QComboBox* cbBank = nullptr;      ///< 银行代码
    QLineEdit* edConsign = nullptr;   ///< 托收单号
    ClientDataSet* cdsBooks = nullptr;
    DBGrid* gdBooks = nullptr;
    QCheckBox* cbAllBooks = nullptr;  ///< 全选
    QCheckBox* cbAllRows = nullptr;   ///< 全选 of the charge rows: ticks or clears every row
    QCheckBox* cbLateFee = nullptr;   ///< 收取滞纳金
    QCheckBox* cbReCalc = nullptr;    ///< 重算滞纳金
    QDateEdit* deLFEnd = nullptr;     ///< 滞纳金截止
    // Step1
    ClientDataSet* cdsDetail = nullptr;
    DBGrid* gdDetail = nullptr;
    // Step2: the base's pay kind (cbPayKind) and bill table.
    // The bill table: the base's (its VAT line without a tick).
    QPushButton* btnSetInvNo = nullptr; ///< 设置票号
    QCheckBox* chkPrintNow = nullptr;   ///< 立即打印
    QSpinBox* sePrintCount = nullptr;   ///< 每打印 N 笔
    QSpinBox* seTimeOut = nullptr;      ///< 停顿 M 秒
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* lblStatus = nullptr;
    /// The grids' menu: 全选, 反选, 导出, 打印 (the ticked rows), 打印管理, 设置网格.
    QMenu* gridMenu = nullptr;

    /// The toll type as the advance action fixes it ("005", box disabled).
    void fixTollType(const QString& code);
    void FormCreate() override;
    void actCancelExecute() override;
    /// Fills the bill table from the operator's counters, with the print
    /// pause settings.
    void GetInvNo() override;
    /// Checks and stores the typed current numbers (SetInvNo); false when refused.
    bool SetInvNo();
    void tollChanged();

    /// The charges posted by the last run, in order (tests, logs).
    const QStringList& postedCharges() const { return m_posted; }
    /// Waits between printed customers (tests replace the sleeping).
    std::function<void(int seconds)> pause;

protected:
    bool busy() const override { return m_running; }
    /// Back from 完成 clears the progress bar.
    bool backFrom(int step) override;

private:
    void buildPages();
    bool next0() override;
    bool next1() override;
    bool next2() override;
    bool billsSuffice(int customers);
    /// Every row's tick: inverted, or set to `on`.
    void tickAll(ClientDataSet* ds, bool invert, bool on = true);
    void printTicked();

    bool m_running = false;
    bool m_stop = false;
    QStringList m_posted;
    QString m_fixedToll;
};

} // namespace aq
