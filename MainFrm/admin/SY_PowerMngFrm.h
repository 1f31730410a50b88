#pragma once
// TSY_PowerMngFrm: the rights window ("权限管理"): the group tree and the
// company tree on the left, the operators of the clicked group or company
// on the right, and the commands that create, change and delete operators
// and groups, reset a password and synchronise the operators of the office
// system. Each command with a code runs the rights check first; operators
// and groups are written only by the server's procedures, which check the
// rights again. Log entries follow what the server did.

#include "MainFrm/Common/TreeQueryFrm.h"

namespace aq {

class TMainFrm;

class TSY_PowerMngFrm : public TTreeQueryFrm {
    Q_OBJECT
public:
    TSY_PowerMngFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    // The commands of the tool bar (the group commands also in the group
    // tree's menu).
    QAction* actNewGroup = nullptr;  ///< "新建操作组" 1004004
    QAction* actEditGroup = nullptr; ///< "修改操作组" 1004005
    QAction* actDelGroup = nullptr;  ///< "删除操作组" 1004006
    QAction* actPassword = nullptr;  ///< "密码" 1004007
    QAction* actSynch = nullptr;     ///< "同步"

    void FormShow() override;
    void cdsDetailAfterScroll() override;
    void actNewExecute() override;
    void actEditExecute() override;
    void actDelExecute() override;
    void actRefreshExecute() override;
    void dxDBGrid1DblClick() override {}
    void actNewGroupExecute();
    void actEditGroupExecute();
    void actDelGroupExecute();
    void actPasswordExecute();
    void actSynchExecute();

    /// A group of the group tree was clicked (its current row).
    void dxDBTreeMasterClick();
    /// A company of the company tree was clicked (its current row).
    void dxDBTreeList1Click();
    /// Reloads the company tree (the procedure SY_AreaTree, companies only).
    void loadCompanyTree();

private:
    /** Shows an editor in the mode for the key condition and frees it;
     *  answers whether it saved. */
    bool showEditor(class TEditComDlg* editor, const QString& mode, const QString& keyWhere);
    /// Reopens the operator list on a statement and condition.
    void openUsers(const QString& statement, const Condition& where);
    QString currentGroup() const;
    QString currentUser() const;

    QString m_usersStatement;
    Condition m_usersWhere;
};

/// Registers the rights window, the operator and group editors and the own
/// password change with the main window's actions (SY_Power, SY_Users,
/// SY_Groups, SY_EditPass).
void registerRightsWindows(TMainFrm& frame);

} // namespace aq
