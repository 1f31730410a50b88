#pragma once
// TSY_DataDictsFrm: the data dictionary ("数据字典"): the tree of tables on
// the left, the columns of the clicked table (or of every table) on the
// right, editors for the table and column descriptions, and "同步", which
// has the server bring the dictionary in line with the schema
// (SY_GetTables, keeping the descriptions).

#include "MainFrm/Common/TreeQueryFrm.h"

namespace aq {

class TSY_DataDictsFrm : public TTreeQueryFrm {
    Q_OBJECT
public:
    TSY_DataDictsFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QAction* actAll = nullptr;  ///< "全部" 1002001
    QAction* actSync = nullptr; ///< "同步" 1002004
    // actEdit: "修改" 1002003

    void LoadEditDlg(const QString& mode, const QString& dlgMode, const QString& key) override;
    void actEditExecute() override;
    void SetActionsEnabled(bool value) override;
    void actAllExecute();
    void actSyncExecute();
    /// A node of the tree was clicked (the tree's current row).
    void dxDBTreeMasterClick();

private:
    /// Reopens the column list on a condition and order, with the please-wait panel.
    void openColumns(const Condition& where, const QList<OrderBy>& order);
    void reopenTree();
};

} // namespace aq
