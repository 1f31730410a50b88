#pragma once
// The dialogs of the bill office (TTM_BillMngFrm): the query, a new number,
// a batch of new numbers, a new invoice code, the blank-number voids and the
// number statistics. Each is created for one use.

#include "MainFrm/Common/DlgComFrm.h"

#include <QList>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QLabel;

namespace aq {

class ClientDataSet;
class DBGrid;
class MessageSeam;
class TMainDM;

namespace billmng {
/// The kinds as the dialogs list them: 水费发票 0 … 其它票据 7.
QStringList kindNames();
/// Fills a kind box; `withOther99`: the last entry shows 99 (stored as 7).
void fillKinds(QComboBox* box);
/// The cashier box: the company's cashiers (code and name); for a branch
/// company it shows the operator and is open only with 5001009.
void fillCashiers(TMainDM& dm, QComboBox* box);
/// The chosen cashier's code, else the box's text.
QString cashierCode(const QComboBox* box);
/// The grid's name of a stored kind (7 and 99: 其它票据).
QString kindName(int type);
/// Adds the computed field "BillTypeName" (the kind's name) to a bill list.
void addKindName(ClientDataSet* bills);
} // namespace billmng

/// 发票查询: the conditions of TM_QueryBillDetails.
class TTM_BillQueryDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    TTM_BillQueryDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    QComboBox* cbType = nullptr;
    QLineEdit* edNoFrom = nullptr;
    QLineEdit* edNoTo = nullptr;
    QDateEdit* edFrom = nullptr;
    QDateEdit* edTo = nullptr;
    QLineEdit* edCustID = nullptr;
    QLineEdit* edCustName = nullptr;
    QComboBox* cbCashier = nullptr;
    /// The statement's arguments after the company.
    QVariantList args() const;

private:
    TMainDM& m_dm;
};

/// 更改发票号: the new number of one bill; OK only for a number free in its
/// kind (TM_BillNoState).
class TTM_EditInvNoDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    TTM_EditInvNoDlgFrm(TMainDM& dm, MessageSeam& messages, int billType, int oldNumber, const QString& code,
                        QWidget* parent = nullptr);
    QLineEdit* edOld = nullptr;
    QSpinBox* seNew = nullptr;
    void BitBtn1Click();

private:
    TMainDM& m_dm;
    MessageSeam& m_messages;
    int m_type;
    QString m_code;
};

/// 批量调整票号: new numbers for a batch of printed bills, sent as one change.
class TTM_EditBillBatDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    TTM_EditBillBatDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    void addLine(qint64 recNo, int oldNumber);
    int lineCount() const;
    QTableWidget* grid = nullptr;
    QSpinBox* seOffset = nullptr;
    QProgressBar* progress = nullptr;
    QLabel* lbCount = nullptr;
    void shiftAll();      ///< 执行
    void deleteCurrent(); ///< 删除
    void BitBtn1Click();  ///< 确认

private:
    TMainDM& m_dm;
    MessageSeam& m_messages;
};

/// 更改发票代码.
class TTM_EditBillCodeDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    TTM_EditBillCodeDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    QLineEdit* edCode = nullptr;
    void BitBtn1Click();

private:
    MessageSeam& m_messages;
};

/// 作废票号申请: voids a range of blank numbers, one call per number.
class TTM_CancelNoDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    TTM_CancelNoDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    QComboBox* cbType = nullptr;
    QLineEdit* edFrom = nullptr;
    QLineEdit* edTo = nullptr;
    QComboBox* cbCashier = nullptr;
    QLineEdit* edCode = nullptr;
    QPlainTextEdit* edReason = nullptr;
    QLineEdit* edKind = nullptr;
    QProgressBar* progress = nullptr;
    void BitBtn1Click();

private:
    TMainDM& m_dm;
    MessageSeam& m_messages;
};

/// 票据金额统计: counts and amounts of a number range (at most 2000).
class TTM_BillNoCountDlgFrm : public TDlgComFrm {
    Q_OBJECT
public:
    TTM_BillNoCountDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);
    QComboBox* cbType = nullptr;
    QLineEdit* edFrom = nullptr;
    QLineEdit* edTo = nullptr;
    QLineEdit* edBegin = nullptr;
    QLineEdit* edEnd = nullptr;
    QLineEdit* edSum = nullptr;
    QLineEdit* edUsed = nullptr;
    QLineEdit* edCanceled = nullptr;
    QLineEdit* edBlank = nullptr;
    QPlainTextEdit* mmCanceled = nullptr;
    QPlainTextEdit* mmBlank = nullptr;
    /// The amounts by item (ItemName, SumTotal with its sum in the footer).
    DBGrid* gridItems = nullptr;
    ClientDataSet* cdsItems = nullptr;
    /// The counts of the range (BeInvNo, EndInvNo, SumCount, usedCount,
    /// cancledCount, blankCount, cancleNos, BlankNos): one row.
    ClientDataSet* cdsCounts = nullptr;
    QPushButton* btnPrint = nullptr; ///< "打印"
    /// 统计; false when refused or failed (shown).
    bool Count();
    /// 打印: the items (first dataset) and the counts (second) with the
    /// dialog's print template; "  数据为空，不能打印！  " before a count.
    void ActPrintExecute();

private:
    TMainDM& m_dm;
    MessageSeam& m_messages;
};

} // namespace aq
