#pragma once
// TBK_HistoryFrm "银行代扣历史": the holders of the bank runs of one bank over
// a range of book dates (BK_HistoryQuery), with the charge's water rows,
// sanitation rows, charge record and bills of the row under the cursor.
// 转为失败(解锁) frees a never-answered row's charges (BK_CancleBanked),
// 清除失败记录 deletes failed rows on which no money came (BK_HistoryDelete,
// after a question), 打印票据 prints the bills of ticked settled rows.

#include "MainFrm/Common/QueryFrm.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QGroupBox;
class QPushButton;
class QTabWidget;

namespace aq {

class TBK_HistoryFrm : public TQueryFrm {
    Q_OBJECT
public:
    TBK_HistoryFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QGroupBox* pnlCriteria = nullptr;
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
    ClientDataSet* cdsBanks = nullptr; ///< the operator's bank list, for the bank names

    QAction* ActReturn = nullptr;     ///< 转为失败(解锁) 5215001
    QAction* ActClearAll = nullptr;   ///< 清除失败记录 5215003
    QAction* ActPrintBill = nullptr;  ///< 打印票据 5215002
    QAction* ActViewBills = nullptr;  ///< 查看票据
    QAction* ActCustQuery = nullptr;  ///< F3

    void FormShow() override;
    void actRefreshExecute() override { query(); }
    void dxDBGrid1DblClick() override;
    void cdsDetailAfterScroll() override;
    void query();
    void showDetails();
    void ActReturnExecute();
    void ActClearAllExecute();
    void ActPrintBillExecute();
    void ActViewBillsExecute();
    void ActCustQueryExecute();

protected:
    void dxDBGrid1CustomDrawCell(GridCellStyle& style) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<int> tickedRows(const QString& status) const;
    QVariant cell(int row, const char* field) const;
    bool m_busy = false;
};

} // namespace aq
