#pragma once
// TCH_WSTotailFrm ("环卫费管理", 4019): the month's sanitation rows of a
// sub-area or book (CH_WSTotailQuery), audited (审核, its own code 4019005),
// unaudited (反审, 4019006) and deleted (删除, 4019004) row by row by the
// server for the ticked rows of the session's company, each logged after
// success; 初始化, 批量审核, 批量反审 and 清除环卫费 open the month runs with
// the window's year and month.

#include "MainFrm/Common/TreeQueryFrm.h"

#include <functional>

class QDialog;
class QRadioButton;
class QSpinBox;

namespace aq {

class TCustQueryDlgFrm;

class TCH_WSTotailFrm : public TTreeQueryFrm {
    Q_OBJECT
public:
    TCH_WSTotailFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QSpinBox* dxSpinEdit1 = nullptr; ///< year (2000-2099)
    QSpinBox* dxSpinEdit2 = nullptr; ///< month
    QRadioButton* rbBook = nullptr;
    QRadioButton* rbSubArea = nullptr;
    QAction* ActWSiniDatas = nullptr; ///< 初始化 (4019001)
    QAction* ActBatAudit = nullptr;   ///< 批量审核 (4019002)
    QAction* ActBatNAudit = nullptr;  ///< 批量反审 (4019003)
    QAction* ActClear = nullptr;      ///< 清除环卫费 (4019004)
    /// Runs the month dialogs (tests replace it).
    std::function<int(QDialog&)> runDialog;

    int yearMonth() const;
    void FormShow() override;
    void dxDBGrid1DblClick() override {}
    void actEditExecute() override {}
    void actNewExecute() override {}
    void actQueryExecute() override {}
    void actRefreshExecute() override;
    void actAuditExecute() override;
    void actNAuditExecute() override;
    void actDelExecute() override;
    /// Rebuilds the tree of the chosen view.
    void loadTree();
    void dxDBTreeMasterClick();
    void searchEnter(int box);
    void openRun(int kind);
    /// The tree's "刷新列表": the tree of the current view again.
    void ActReListExecute() override;
    /// Runs the customer picker of the number box (tests replace it).
    std::function<int(TCustQueryDlgFrm&)> runPicker;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showRows(const DataPacket& rows);
    QList<int> tickedRows(const std::function<bool(int row)>& wanted) const;
    QVariant at(int row, const char* field) const;
    /// 审核 (or 反审) of the ticked uncollected rows through spCH_WSTotail.
    void runAudit(bool audit);
    void runRows(const QList<int>& rows, QAction* action, const QString& panel,
                 const std::function<void(int recNo)>& call);
    std::function<DataPacket()> m_reload;
};

} // namespace aq
