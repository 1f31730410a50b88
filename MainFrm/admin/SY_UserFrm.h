#pragma once
// TSY_UserFrm: the operator editor ("用户管理") on three pages: the operator
// ("操作员": code, name, password, company, comment, disabled, may change
// the own password, the companies whose data it may manage), the groups it
// belongs to ("隶属组") and its special rights ("特殊权限"). Memberships and
// rights stay in local datasets until "确认" sends the operator with its
// final groups and rights to SY_SaveUser, which checks the right (1004001
// new, 1004002 changed) and writes everything in one transaction, or
// nothing. Opened in mode A (new) or M (the operator of the key condition).

#include "MainFrm/admin/MembershipEditDlg.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace aq {

class MembersPage;

class TSY_UserFrm : public TMembershipEditDlg {
    Q_OBJECT
public:
    TSY_UserFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    // TabSheet1 "操作员", TabSheet2 "隶属组", TabSheet3 "特殊权限"
    QLineEdit* edtUserCode = nullptr;
    QLineEdit* edtUserName = nullptr;
    QLineEdit* edtPass = nullptr;
    QLineEdit* edtPass2 = nullptr;
    QComboBox* cbCompany = nullptr;
    QLineEdit* edtDesc = nullptr;
    QLineEdit* edtCompanyLists = nullptr;
    QPushButton* btnCompanies = nullptr; ///< "数据权限"
    MembersPage* groupsPage = nullptr;

    void FormShow() override;
    bool SaveData() override;
    /// "数据权限": the company picker for the data rights.
    void btnCompaniesClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    QString pageHint(int index) const override;

private:
    void setNewRecordValues();
    void fillCompanies();
    void updateOkButton();
};

} // namespace aq
