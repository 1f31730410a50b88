// What the administrator grants is what an operator sees at the next login,
// and what the server lets through: an operator made in the editors, put in
// a group granted two modules, logs in and sees exactly those menus; a
// module taken away is gone at the next login; the main window opens the
// rights windows through their actions with the rights check; and an
// operator without the rights administration is refused by the server even
// when calling its procedures and statements directly.

#include "AdminFixture.h"
#include "MainFrm/ActionTable.h"
#include "MainFrm/MainFrm.h"
#include "MainFrm/admin/Memberships.h"
#include "MainFrm/admin/SY_GroupsFrm.h"
#include "MainFrm/admin/SY_ParamsDlgFrm.h"
#include "MainFrm/admin/SY_PowerMngFrm.h"
#include "MainFrm/admin/SY_UserFrm.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

using namespace aq;
using test::AdminWindows;

namespace {

/// A main window logged in as an operator through its own login prompt.
struct Frame {
    Frame(test::ServerTestDb& db, const QString& code, const QString& password) {
        dir = std::make_unique<QTemporaryDir>();
        vars.AppPath = dir->path() + u'/';
        vars.ClientVersion = QStringLiteral("01.00.00.00");
        msg.setDialogHandler([code, password, this](QDialog& d) {
            if (d.objectName() == QLatin1String("LoginPrompt")) {
                d.findChild<QLineEdit*>(QStringLiteral("edtUserCode"))->setText(code);
                d.findChild<QLineEdit*>(QStringLiteral("edtPass"))->setText(password);
                return int(QDialog::Accepted);
            }
            dialogs << d.objectName();
            return int(QDialog::Rejected);
        });
        frame = std::make_unique<TMainFrm>(vars, msg, db.factory());
        frame->setTerminateHook([] {});
        registerAdminDialogs(*frame);
        loggedIn = frame->FormCreate(nullptr);
        frame->show();
        QCoreApplication::processEvents();
    }
    /// The codes of the coded top-level menus the operator sees.
    QList<int> visibleMenus() const {
        QList<int> out;
        for (const MenuDef& m : ActionTable::menus())
            if (m.tag != 0 && frame->topMenu(m.tag) && frame->topMenu(m.tag)->menuAction()->isVisible())
                out << m.tag;
        std::sort(out.begin(), out.end());
        return out;
    }
    /// The coded actions whose visibility is not that of their code's grant
    /// (re-login is there whatever the grants).
    QStringList wrongActions(const QList<int>& granted) const {
        QStringList out;
        for (const ActionDef& def : ActionTable::actions())
            if (def.tag != 0 && !def.alwaysThere)
                if (QAction* a = frame->action(def.nameText());
                    a && a->isVisible() != granted.contains(def.tag))
                    out << def.nameText();
        return out;
    }

    std::unique_ptr<QTemporaryDir> dir;
    CommonVar vars;
    ScriptedMessageSeam msg;
    std::unique_ptr<TMainFrm> frame;
    QStringList dialogs;
    bool loggedIn = false;
};

class RightsAtLogin : public AdminWindows {
protected:
    /// The group g1's grants through the group editor: these codes under their modules.
    void grantThrough(const QString& group, const QList<int>& modules, const QList<int>& codes, bool value) {
        auto d = open<TSY_GroupsFrm>(QStringLiteral("M"), QStringLiteral("sgGroupCode = '%1'").arg(group));
        d->PageControl1->setCurrentIndex(2);
        for (int module : modules) {
            chooseModule(*d->rightsPage, module);
            for (int c : codes)
                if (d->rights().tree()->locate(QStringLiteral("FunCode"), {c}))
                    tick(d->rights(), c, value);
        }
        d->BitBtn1->click();
        ASSERT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
    }
};

TEST_F(RightsAtLogin, AnOperatorSeesExactlyTheMenusItsGroupWasGrantedAtEachLogin) {
    // The operator, through the operator editor.
    {
        auto d = open<TSY_UserFrm>(QStringLiteral("A"));
        d->CheckBox1->setChecked(false);
        d->edtUserCode->setText(QStringLiteral("li"));
        d->edtUserName->setText(QStringLiteral("李四"));
        d->edtPass->setText(QStringLiteral("li-Pass-1"));
        d->edtPass2->setText(QStringLiteral("li-Pass-1"));
        d->cbCompany->setCurrentIndex(d->cbCompany->findData(QStringLiteral("01")));
        d->BitBtn1->click();
        ASSERT_EQ(d->result(), int(QDialog::Accepted)) << msg.texts().join(u'|').toStdString();
    }
    // Its group, through the group editor: created, then given the member.
    {
        auto d = open<TSY_GroupsFrm>(QStringLiteral("A"));
        d->edtGroupCode->setText(QStringLiteral("g1"));
        d->edtGroupName->setText(QStringLiteral("营业一组"));
        d->BitBtn1->click();
        ASSERT_EQ(d->result(), int(QDialog::Accepted)) << msg.texts().join(u'|').toStdString();
        auto m = open<TSY_GroupsFrm>(QStringLiteral("M"), QStringLiteral("sgGroupCode = 'g1'"));
        m->PageControl1->setCurrentIndex(1);
        ASSERT_TRUE(go(*m->memberships().candidates(), "suUserCode", QStringLiteral("li")));
        m->membersPage->btnJoin->click();
        m->BitBtn1->click();
        ASSERT_EQ(membersOf(QStringLiteral("g1")), QStringList{QStringLiteral("li")});
    }
    grantThrough(QStringLiteral("g1"), {20, 30}, {20, 2001, 30, 3001}, true);
    ASSERT_EQ(grantsOf(QStringLiteral("g1")), (QList<int>{20, 30, 2001, 3001}));

    {
        Frame li(db, QStringLiteral("li"), QStringLiteral("li-Pass-1"));
        ASSERT_TRUE(li.loggedIn) << li.msg.texts().join(u'|').toStdString();
        // The system menu is there too, holding only re-login and exit.
        EXPECT_EQ(li.visibleMenus(), (QList<int>{10, 20, 30}));
        EXPECT_TRUE(li.wrongActions({20, 30, 2001, 3001}).isEmpty())
            << li.wrongActions({20, 30, 2001, 3001}).join(u' ').toStdString();
        // The rights window is not li's to open.
        li.msg.clear();
        li.frame->ExecActionByName(QStringLiteral("SY_Power"));
        EXPECT_EQ(li.msg.texts(), QStringList{test::kNoRightText});
        EXPECT_TRUE(li.frame->mdiArea()->subWindowList().isEmpty());
    }
    // Module 30 taken away: gone at the next login.
    grantThrough(QStringLiteral("g1"), {30}, {30, 3001}, false);
    ASSERT_EQ(grantsOf(QStringLiteral("g1")), (QList<int>{20, 2001}));
    Frame again(db, QStringLiteral("li"), QStringLiteral("li-Pass-1"));
    ASSERT_TRUE(again.loggedIn) << again.msg.texts().join(u'|').toStdString();
    EXPECT_EQ(again.visibleMenus(), (QList<int>{10, 20}));
    EXPECT_TRUE(again.wrongActions({20, 2001}).isEmpty())
        << again.wrongActions({20, 2001}).join(u' ').toStdString();
}

TEST_F(RightsAtLogin, TheMainWindowOpensTheRightsWindowsThroughTheirActions) {
    dm->DisconnectBroker(); // the fixture's admin session ends with its connection
    Frame admin(db, QStringLiteral("admin"), test::kAdminPassword);
    ASSERT_TRUE(admin.loggedIn) << admin.msg.texts().join(u'|').toStdString();
    admin.frame->ExecActionByName(QStringLiteral("SY_Power"));
    ASSERT_EQ(admin.frame->mdiArea()->subWindowList().size(), 1);
    auto* rights = qobject_cast<TSY_PowerMngFrm*>(admin.frame->mdiArea()->subWindowList().first()->widget());
    ASSERT_NE(rights, nullptr);
    EXPECT_EQ(rights->Tag(), 1004);
    admin.frame->ExecActionByName(QStringLiteral("SY_Power"));
    EXPECT_EQ(admin.frame->mdiArea()->subWindowList().size(), 1) << "the open one comes to the front";
    for (const char* action : {"SY_Users", "SY_Groups", "SY_EditPass"})
        admin.frame->ExecActionByName(QString::fromLatin1(action));
    EXPECT_EQ(admin.dialogs, (QStringList{QStringLiteral("SY_UserFrm"), QStringLiteral("SY_GroupsFrm"),
                                          QStringLiteral("UpdatePassDlg")}));
    EXPECT_FALSE(admin.msg.texts().contains(test::kNoRightText));
}

TEST_F(RightsAtLogin, AnOperatorWithoutTheRightsAdministrationIsRefusedByTheServer) {
    // zhang holds no 1004 (nor its commands) and calls the server directly.
    CommonVar v;
    ScriptedMessageSeam m;
    TMainDM zhang(v, m, db.factory());
    zhang.CB_SY.setConnection(ConnectionBroker::Use::DCOM_SY);
    zhang.ConnectBroker();
    ASSERT_EQ(zhang
                  .callMethod(QStringLiteral("UserLoginCheck"), {QStringLiteral("zhang"), test::kUserPassword,
                                                                 QString(), QString(), QString(), QString()})
                  .toString(),
              QStringLiteral("0"));
    const QList<QVariantList> before = db.query(QStringLiteral("SELECT COUNT(*) FROM SY_Users"));
    const QList<int> adminGrants = grantsOf(QStringLiteral("admin"));
    const struct {
        const char* name;
        QVariantList args;
    } procedures[] = {
        {"SY_SaveUser", {"A", "x1", "x", "", "01", 0, 1, "", "x-Pass-1", "admin;", "1004;"}},
        {"SY_SaveUser", {"M", "zhang", "张三", "", "01", 0, 1, "", "", "admin;rd;", "1004;"}},
        {"SY_SaveGroup", {"A", "g9", "九组", "收费", "", "zhang;", "1004;"}},
        {"SY_SaveGroup", {"M", "rd", "抄表组", "抄表", "", "zhang;", "10;20;1004;"}},
        {"SY_SetUserPassword", {"admin", "Taken-Over-1"}},
        {"SY_DelUser", {"admin"}},
        {"SY_DelGroup", {"rd"}},
        {"SY_GetGroupFuncAll", {"admin", 10}},
        {"SY_GetUserFuncs", {"admin", 10}},
    };
    for (const auto& c : procedures) {
        SCOPED_TRACE(c.name);
        try {
            zhang.connection().callProcedure(QString::fromLatin1(c.name), c.args);
            ADD_FAILURE() << "accepted";
        } catch (const ServerError& e) {
            EXPECT_EQ(e.code(), QStringLiteral("auth")) << e.message().toStdString();
        }
    }
    for (const char* statement : {"SY_Groups", "SY_PowerMng.users", "SY_Users.admin", "SY_UserGroups",
                                  "SY_UserFunc", "SY_GroupFunc"}) {
        SCOPED_TRACE(statement);
        try {
            zhang.select(QString::fromLatin1(statement));
            ADD_FAILURE() << "read";
        } catch (const ServerError& e) {
            EXPECT_EQ(e.code(), QStringLiteral("auth"));
        }
    }
    EXPECT_EQ(db.query(QStringLiteral("SELECT COUNT(*) FROM SY_Users")), before);
    EXPECT_EQ(groupsOf(QStringLiteral("zhang")), QStringList{QStringLiteral("rd")});
    EXPECT_EQ(grantsOf(QStringLiteral("rd")), (QList<int>{10, 20, 1005, 1010}));
    EXPECT_EQ(grantsOf(QStringLiteral("admin")), adminGrants);
    EXPECT_TRUE(passwordWorks(QStringLiteral("admin"), test::kAdminPassword));

    // The editor zhang might open says why and closes.
    auto d = std::make_unique<TSY_UserFrm>(zhang, m);
    d->setProperty("EditMode", QStringLiteral("M"));
    d->setProperty("KeyWhere", QStringLiteral("suUserCode = 'admin'"));
    m.clear();
    d->show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(m.texts(), QStringList{QStringLiteral("错误原因：") + test::kNoRightText});
    EXPECT_FALSE(d->isVisible());
}

} // namespace
