#pragma once
// Refunds and blue bills ("补蓝票、退款处理", 5018).
//
// TTM_ReFoundFrm: the refund records of the company beside a date tree of the
// chosen period and the company's collectors; at opening the records not yet
// audited. 退款 (5018001) opens the entry dialog.
//
// TTM_ReFoundDlgFrm: one record for a meter, amounts per fee item (positive:
// a blue bill, negative: a refund with a red bill). The server (spTM_ReFound)
// creates the record, its charge and bills; the dialog prints the bills. A
// refused refund keeps the dialog open with the record; a meter, typed or
// picked, must be of the session's company; the amounts are checked again
// at 确认.

#include "MainFrm/Common/EditComDlg.h"
#include "MainFrm/Common/TreeQueryFrm.h"

#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace aq {

class TTM_ReFoundDlgFrm : public TEditComDlg {
    Q_OBJECT
public:
    TTM_ReFoundDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QLineEdit* edMeterNo = nullptr;
    QLineEdit* edCustID = nullptr;
    QLineEdit* edCustName = nullptr;
    QLineEdit* edAddress = nullptr;
    QLineEdit* edPhone = nullptr;
    QLineEdit* edAreaBook = nullptr;
    QLineEdit* edWRTotail = nullptr;   ///< 水费金额
    QLineEdit* edWRLFTotail = nullptr; ///< 水费滞纳金
    QLineEdit* edPRTotail = nullptr;   ///< 污水金额
    QLineEdit* edPRLFTotail = nullptr; ///< 污水滞纳金
    QLineEdit* edWSTotail = nullptr;   ///< 垃圾处理费
    QLineEdit* edAR1 = nullptr;        ///< item 1
    QLineEdit* edAR2 = nullptr;        ///< item 2
    QLineEdit* edVAT = nullptr;        ///< 增值税额 (ARTotail10)
    QLineEdit* edSum = nullptr;        ///< 合计金额
    QLabel* lblAR1 = nullptr;
    QLabel* lblAR2 = nullptr;
    QComboBox* cbPayKind = nullptr;    ///< 现金, 转帐凭证
    QDateEdit* deChargeDate = nullptr; ///< 开票日期
    QPlainTextEdit* mmReason = nullptr; ///< 说明 / 退款原因
    QPushButton* btnSetInvNo = nullptr; ///< 设置票号
    QLabel* lblBanner = nullptr;

    /// The pay kind the next new record starts with.
    int RememberedPayKind = 0;
    /// The refunds this dialog made.
    QStringList Refunded;
    /// Prints a refund's bills (PrintBills; tests may replace it).
    std::function<void(const QString& chargeId)> printBills;

    /// Enter in the meter box: the customer of the meter (new records only).
    void findMeter();
    /// The meter picker (double-click on the meter box).
    void edMeterNoDblClick();
    /// Leaving an amount box: empty is 0, negatives need TM_ReFoundCanMinus, the total.
    bool amountLeft(QLineEdit* box);
    void actPostExecute() override;
    void FormShow() override;
    /// Starts a new record (the remembered pay kind, the operator, the business date, all amounts 0).
    void newRecord();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QLineEdit*> amountBoxes() const;
    bool canMinus() const;
    void takeCustomer(const QString& meter, const QString& cust, const QString& name, const QString& address,
                      const QString& phone, const QString& company, const QString& book);
    void recomputeSum();
};

class TTM_ReFoundFrm : public TTreeQueryFrm {
    Q_OBJECT
public:
    TTM_ReFoundFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QSpinBox* seYear = nullptr;  ///< 所属年月
    QSpinBox* seMonth = nullptr;
    QAction* actReFound = nullptr; ///< 退款 (5018001)

    /// Reloads the date tree of the chosen period.
    void loadDateTree();
    /// A click in either tree: the records of the period (and the day).
    void treeClicked();
    void LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) override;
    void actNewExecute() override;
    void FormShow() override;
    /// Lets tests reach the dialog the list shows.
    std::function<void(TTM_ReFoundDlgFrm&)> prepareDialog;
};

} // namespace aq
