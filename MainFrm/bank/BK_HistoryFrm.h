#pragma once
// TBK_HistoryFrm "银行代扣历史": the holders of the bank runs of one bank over
// a range of book dates (BK_HistoryQuery), with the charge's water rows,
// sanitation rows, charge record and bills of the row under the cursor.
// 转为失败(解锁) frees a never-answered row's charges (BK_CancleBanked),
// 清除失败记录 deletes failed rows on which no money came (BK_HistoryDelete,
// after a question), 打印票据 prints the bills of ticked settled rows.
// A holder list (HolderListFrm.h).

#include "MainFrm/bank/HolderListFrm.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace aq {

class TBK_HistoryFrm : public THolderListFrm {
    Q_OBJECT
public:
    TBK_HistoryFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QComboBox* cmbBank = nullptr;
    QLineEdit* edtCust = nullptr;   ///< 用户编号
    QDateEdit* deFrom = nullptr;
    QDateEdit* deTo = nullptr;
    QComboBox* cmbKind = nullptr;   ///< 帐户类型
    QPushButton* btnQuery = nullptr;
    QTabWidget* pgDetails = nullptr;
    DBGrid* grdWater = nullptr;
    DBGrid* grdSanitation = nullptr;
    DBGrid* grdCharge = nullptr;
    DBGrid* grdBills = nullptr;
    ClientDataSet* cdsWater = nullptr;
    ClientDataSet* cdsSanitation = nullptr;
    ClientDataSet* cdsCharge = nullptr;
    ClientDataSet* cdsBills = nullptr;

    QAction* ActReturn = nullptr;     ///< 转为失败(解锁) 5215001
    QAction* ActClearAll = nullptr;   ///< 清除失败记录 5215003
    QAction* ActPrintBill = nullptr;  ///< 打印票据 5215002

    void FormShow() override;
    void actRefreshExecute() override { query(); }
    void query();
    void ActReturnExecute();
    void ActClearAllExecute();
    void ActPrintBillExecute();

protected:
    void readList() override { query(); }
};

} // namespace aq
