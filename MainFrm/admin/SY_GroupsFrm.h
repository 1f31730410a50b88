#pragma once
// TSY_GroupsFrm: the operator group editor ("操作员组") on three pages: the
// group ("操作组": code, name, role, comment), its members ("成员") and the
// function codes it grants ("权限列表"), where the grants can also be saved
// as the workstation's default rights of the group and loaded back for the
// module on screen. Members and grants stay in local datasets until "确认"
// sends the group with its final members and grants to SY_SaveGroup, which
// checks the right (1004004 new, 1004005 changed) and writes everything in
// one transaction, or nothing. Opened in mode A (new; members and rights
// are given after the group exists) or M (the group of the key condition).

#include "MainFrm/admin/MembershipEditDlg.h"

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;

namespace aq {

class MembersPage;

class TSY_GroupsFrm : public TMembershipEditDlg {
    Q_OBJECT
public:
    TSY_GroupsFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    /// The roles a group can have.
    static QStringList groupTypes();

    // TabSheet1 "操作组", TabSheet2 "成员", TabSheet3 "权限列表"
    QLineEdit* edtGroupCode = nullptr;
    QLineEdit* edtGroupName = nullptr;
    QComboBox* cbGroupType = nullptr;
    QLineEdit* edtDesc = nullptr;
    MembersPage* membersPage = nullptr;
    QPushButton* btnSaveDefault = nullptr; ///< "保存默认"
    QPushButton* btnLoadDefault = nullptr; ///< "加载默认"
    QMenu* pmRights = nullptr;
    QAction* actSelectAll = nullptr;  ///< "全选"
    QAction* actSelectNone = nullptr; ///< "全不选"

    /// The default-rights file of the group as typed.
    QString defaultRightsFile() const;

    void FormShow() override;
    bool SaveData() override;
    void btnSaveDefaultClick();
    void btnLoadDefaultClick();

protected:
    QString pageHint(int index) const override;

private:
    QString groupCode() const;
};

} // namespace aq
