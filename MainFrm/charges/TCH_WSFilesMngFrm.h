#pragma once
// TCH_WSFilesMngFrm ("环卫费标准", 4018): the meters of a reading book with
// their sanitation standards (V_WSCust). With 4018003 the two amounts are
// edited in the grid and saved with Ctrl+S ("数据更新成功!"); only
// CM_Meters.WSPrice1/WSPrice2 are written, through the view's declared map.
// Rows charged both per ton and per month are painted red. 导出 (4018001) and
// 导入 (4018002) open the export wizard and the import dialog. Closing with
// unsaved edits asks first.

#include "MainFrm/Common/TreeQueryFrm.h"

#include <functional>

class QDialog;

namespace aq {

class TCustQueryDlgFrm;

class TCH_WSFilesMngFrm : public TTreeQueryFrm {
    Q_OBJECT
public:
    TCH_WSFilesMngFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QAction* ActWSExport = nullptr;
    QAction* ActWSImport = nullptr;
    /// Whether the operator may edit the amounts (4018003, read at creation).
    bool CanEdit = false;
    /// Runs the customer picker (tests replace it).
    std::function<int(TCustQueryDlgFrm&)> runPicker;
    /// Runs the export wizard or the import dialog (tests replace it).
    std::function<int(QDialog&)> runDialog;

    void FormShow() override;
    void dxDBGrid1DblClick() override {}
    void actEditExecute() override;
    void actQueryExecute() override {}
    void dxDBGrid1CustomDrawCell(GridCellStyle& style) override;
    /// A tree node clicked: a book lists its meters, other nodes nothing.
    void dxDBTreeMasterClick();
    /// The tree's "刷新": rebuilt by the server (mode 3).
    void ActReListExecute() override;
    /// Enter in a quick-search box (0 customer, 1 name, 2 address).
    void searchEnter(int box);
    void ActWSExportExecute();
    void ActWSImportExecute();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openList(const QString& statement, const QVariantMap& params, const Condition& where);
};

} // namespace aq
