#pragma once
// TRE_MasterDataFrm ("总分表计算", 3015): a period's reading rows of a master
// customer (upper list, "所属水表抄表数据：") and of its sub meters (lower
// list, "所属分流表抄表数据："), with their notes, the four totals and the
// calculation (计算) for the chosen master through the server's
// CalcMasterMeter. A reader node of the side panel lists that reader's rows
// of the period instead. A note typed in the upper list waits until saved
// (through RE_DatasUpdate); leaving the master then asks
// "数据集已经修改，是否保存？".

#include "MainFrm/Common/TreeQueryFrm.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QSpinBox;

namespace aq {

class TRE_MasterDataFrm : public TTreeQueryFrm {
    Q_OBJECT
public:
    TRE_MasterDataFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    void FormShow() override;
    void SetActionsEnabled(bool Value) override;
    void actNewExecute() override;
    void actEditExecute() override;
    void actSaveExecute() override;
    void actCancelExecute() override;
    void actQueryExecute() override {}
    void actRefreshExecute() override;
    void dxDBGrid1DblClick() override;
    /// A master chosen: the question on pending notes, then both lists.
    void dxDBTreeMasterClick();
    /// A reader node: that reader's rows of the period; a company node empties the list.
    void dxDBTreeList1Click();
    void actCalcExecute();
    /// The lower list's edit button: the current sub row's dialog.
    void editSubRow();
    int yearMonth() const;
    bool hasPendingNotes() const { return !m_notes.isEmpty(); }

    QSpinBox* seYear = nullptr;
    QComboBox* cbMonth = nullptr;
    ClientDataSet* cdsSub = nullptr;
    DBGrid* dxDBGrid2 = nullptr;
    QPlainTextEdit* memoMaster = nullptr; ///< RE_Desc of the upper list's row
    QPlainTextEdit* memoSub = nullptr;
    QLabel* lblMasterUse = nullptr;   ///< 用户实抄总水量
    QLabel* lblMasterCount = nullptr; ///< 计算后应收总水量
    QLabel* lblSubUse = nullptr;      ///< 分表实抄总水量
    QLabel* lblSubCount = nullptr;    ///< 分摊后应收总水量
    QAction* actCalc = nullptr;
    QAction* actEditSub = nullptr;

    /// Sum of RecordTon + AddTon, and of CountTon, over a list's rows.
    static QPair<Decimal, Decimal> totals(ClientDataSet& rows);

protected:
    bool FormCloseQuery() override;

private:
    /// "数据集已经修改，是否保存？": true when the caller may go on.
    bool askPending();
    bool savePending();
    void reopen();
    void openRow(ClientDataSet* rows, bool doubleClick);
    void showNotes();
    void addAmountFields(ClientDataSet* rows);
    QString m_master;
    QString m_reader;
    bool m_readerMode = false;
    bool m_showing = false;
    QHash<int, QString> m_notes; ///< RecNo -> note typed, not yet saved
};

} // namespace aq
