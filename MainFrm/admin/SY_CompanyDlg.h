#pragma once
// TSY_CompanyDlg: the company editor ("公司资料"). An operator of the head
// company sees and edits every company and, in the group version
// (DBVerType 9), adds branch companies below the head company through the
// server (SY_AddCompany); any other operator sees and edits only the
// session's company. After every save the session's company and area-tree
// cache files are written again.

#include "MainFrm/Common/EditComDlg.h"

class QLineEdit;
class QMenu;
class QToolBar;

namespace aq {

class DBTreeList;

class TSY_CompanyDlg : public TEditComDlg {
    Q_OBJECT
public:
    TSY_CompanyDlg(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QWidget* pnlTree = nullptr; ///< the tool bar and the company tree (group version only)
    QToolBar* ToolBar1 = nullptr;
    DBTreeList* dxDBTreeList1 = nullptr;
    ClientDataSet* cdsTree = nullptr; ///< SY_AreaTree, companies only
    QMenu* pmTree = nullptr;
    QAction* actAddCompany = nullptr;  ///< "增加" / "增加子公司" 1001001
    QAction* actEditCompany = nullptr; ///< "修改子公司" 1001002
    QAction* actTreeRefresh = nullptr;

    QLineEdit* edCode = nullptr; ///< "公司代码"
    QLineEdit* edName = nullptr; ///< "公司全称"
    QLineEdit* edShortName = nullptr;
    QLineEdit* edDesc = nullptr; ///< "备注信息"

    /// The group version shows the tree and may add companies.
    bool groupVersion() const;

    void FormShow() override;
    /// Saves without closing (the save action, Ctrl+S).
    void actPostExecute() override;
    /// "确认": offers to save pending changes, then closes with OK.
    void okClicked();
    /// "取消": drops pending changes and closes.
    void cancelClicked();
    void addCompany();
    void editCompany();
    void refreshClicked();
    /// A node of the tree was clicked: its company becomes current.
    void treeClicked();
    /// The save: a new branch through the server, changes of existing rows
    /// through the base save; then the caches. False when nothing was saved.
    bool saveCompany();

protected:
    bool FormKeyDown(QKeyEvent* event) override;

private:
    /// Pending changes: Yes saves, No drops them; false for Cancel (or a failed save).
    bool settlePending();
    void dropPending();
    bool adding() const;
    void loadTree();
    void openCompanies(const QString& current);
    void rewriteCaches();

    bool m_shown = false;
};

} // namespace aq
