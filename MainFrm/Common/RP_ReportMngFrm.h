#pragma once
// TRP_ReportMngFrm ("报表管理中心"): the report centre, opened by the main
// window's action RepCenter (9902). The side panel holds the tree of report
// types; the list shows the reports of the type clicked (all of them for
// the root, "全部报表"). New and edit open the report editor
// TRP_ReportMngDlgFrm (a new report gets the type clicked); deleting a
// report goes through the server procedure RP_DelReport, which deletes its
// parameters with it in one transaction. Rights: 9902001 add, 9902002
// modify, 9902003 delete. "运行" opens the runner of the current report as
// its menu item does; the main window's report menus follow every change.

#include "MainFrm/Common/TreeQueryFrm.h"

#include <functional>

namespace aq {

class TRP_ReportMngFrm : public TTreeQueryFrm {
    Q_OBJECT
public:
    TRP_ReportMngFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    /// The type of the tree's current row; 1 (all reports) when none.
    int selectedTypeId() const;

    void FormCreate() override;
    void LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) override;
    /// The ticked reports, each with its parameters, through RP_DelReport.
    void actDelExecute() override;

    /// The main window's: rebuilds its report menus after a change here.
    std::function<void()> reportsChanged;
    /// The main window's: opens the runner of a report (name, function code).
    std::function<void(const QString&, int)> runReport;
    QAction* actRun = nullptr;
    /// Runs the current report as its menu item would.
    void actRunExecute();

private:
    /// The reports of the clicked type.
    void treeClicked();
};

} // namespace aq
