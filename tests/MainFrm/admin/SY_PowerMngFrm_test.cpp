// The rights window against an in-process server: the operator list of a
// group or a company, deleting ticked operators, the group commands with
// their guards and log entries (written only after a save), the password
// reset, synchronising, and every command's rights check.

#include "AdminFixture.h"
#include "MainFrm/admin/SY_GroupsFrm.h"
#include "MainFrm/admin/SY_PowerMngFrm.h"
#include "MainFrm/admin/SY_SetPassDlg.h"
#include "MainFrm/admin/SY_UserFrm.h"
#include "platform/grid/DBTreeList.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>

using namespace aq;
using test::AdminWindows;

namespace {

// Opens the rights window on first use and drives it through its datasets, slots and actions.
// Clicking a group or company fills cdsDetail, and the operator commands then work on its current
// or ticked rows. Results are checked in the database, the log and the scripted messages.
class RightsWindow : public AdminWindows {
protected:
    void TearDown() override {
        // The window goes before the base class tears down the dm and msg it was given. Deleting
        // null is harmless when a test never opened it.
        delete w;
        AdminWindows::TearDown();
    }
    TSY_PowerMngFrm& window() {
        // Created on the first call, so a test can insert its rows beforehand and have them there
        // when the window opens. Later calls return the same window.
        if (!w) {
            w = new TSY_PowerMngFrm(*dm, msg);
            // TearDown deletes the window, so closing it must not delete it as well.
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            // Set before show(); the command codes checked below, 1004001 to 1004007, begin with
            // this number.
            w->setProperty("Tag", 1004);
            w->show();
            QCoreApplication::processEvents();
        }
        return *w;
    }
    // Moves the dataset to the group and calls the click slot directly, without a mouse event. If
    // the code is not found, the helper returns before the click.
    void clickGroup(const QString& code) {
        ASSERT_TRUE(go(*window().cdsMaster, "sgGroupCode", code)) << code.toStdString();
        window().dxDBTreeMasterClick();
    }
    void clickCompany(const QString& code) {
        ASSERT_TRUE(go(*window().cdsMaster2, "CompanyCode", code)) << code.toStdString();
        window().dxDBTreeList1Click();
    }
    QStringList listed() { return values(*window().cdsDetail, "suUserCode"); }
    // Sets the Selected field in the dataset rather than clicking the grid's tick column. Call it
    // after a group or company click, since the operator has to be in the list.
    void tickOperator(const QString& code) {
        ClientDataSet& ds = *window().cdsDetail;
        ASSERT_TRUE(go(ds, "suUserCode", code));
        ds.setValueAt(ds.currentRow(), ds.fieldIndex(QStringLiteral("Selected")), true);
    }

    TSY_PowerMngFrm* w = nullptr;
};

TEST_F(RightsWindow, TheListShowsTheOperatorsOfTheClickedGroupOrCompany) {
    // zhang is already in group rd. Putting him in admin as well means group 1, which lists the
    // operators of both, would show him twice unless duplicates are removed.
    db.query(
        QStringLiteral("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                       "VALUES ('zhang', 'admin', '张三', '系统管理员')"));
    TSY_PowerMngFrm& f = window();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("权限管理"));
    EXPECT_TRUE(f.cdsDetail->isActive());
    EXPECT_TRUE(f.cdsDetail->isEmpty()) << "empty until a group or company is clicked";
    EXPECT_FALSE(f.actPassword->isEnabled());
    // The tick column starts hidden, although the Selected field behind it can still be set.
    EXPECT_FALSE(f.dxDBGrid1->column(f.tickColumn()).visible);

    clickGroup(QStringLiteral("1"));
    EXPECT_EQ(listed(),
              (QStringList{QStringLiteral("admin"), QStringLiteral("system"), QStringLiteral("zhang")}))
        << "each operator once";
    EXPECT_TRUE(f.actPassword->isEnabled());
    ASSERT_TRUE(go(*f.cdsDetail, "suUserCode", QStringLiteral("zhang")));
    const int state = f.dxDBGrid1->columnByField(QStringLiteral("StateText"));
    EXPECT_EQ(f.dxDBGrid1->model()->index(f.cdsDetail->currentRow(), state).data().toString(),
              QStringLiteral("正常"));
    EXPECT_FALSE(ownPicture("UserEnabled").isNull());
    EXPECT_EQ(cellPicture(*f.dxDBGrid1, f.cdsDetail->currentRow(), state), ownPicture("UserEnabled"));
    // Changed behind the window's back: the next click reads the list again, so state 1 appears as
    // the disabled text and picture without reopening the window.
    db.query(QStringLiteral("UPDATE SY_Users SET suStates = 1 WHERE suUserCode = 'zhang'"));
    clickGroup(QStringLiteral("rd"));
    EXPECT_EQ(listed(), QStringList{QStringLiteral("zhang")});
    EXPECT_EQ(f.dxDBGrid1->model()->index(0, state).data().toString(), QStringLiteral("禁用"));
    EXPECT_EQ(cellPicture(*f.dxDBGrid1, 0, state), ownPicture("UserDisabled"));
    clickGroup(QStringLiteral("admin"));
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("admin"), QStringLiteral("zhang")}));

    clickCompany(QStringLiteral("01"));
    EXPECT_EQ(listed(), QStringList{QStringLiteral("zhang")});
    clickCompany(QStringLiteral("02"));
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_FALSE(f.actPassword->isEnabled());

    // A branch company's session sees its own operators only.
    vars.CurCompCode = QStringLiteral("01");
    vars.CompParentNo = 1;
    // The session's company is read at each click, so the open window narrows at once. Of the
    // three operators group 1 listed before, only zhang belongs to company 01.
    clickGroup(QStringLiteral("1"));
    EXPECT_EQ(listed(), QStringList{QStringLiteral("zhang")});
    clickGroup(QStringLiteral("admin"));
    EXPECT_EQ(listed(), QStringList{QStringLiteral("zhang")});
}

TEST_F(RightsWindow, DeletingTheTickedOperatorsPassesOverSystem) {
    addOperator(QStringLiteral("a01"), QStringLiteral("甲"));
    TSY_PowerMngFrm& f = window();
    clickGroup(QStringLiteral("1"));
    // The list has rows but none is ticked, and the command works on the ticked ones, so it
    // reports an empty set and asks nothing.
    f.actDel->trigger();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("数据集为空，不能进行此操作。")});
    // system is ticked along with an ordinary operator to show that it is skipped while the other
    // is still deleted.
    tickOperator(QStringLiteral("system"));
    tickOperator(QStringLiteral("a01"));
    msg.clear();
    f.actDel->trigger(); // unanswered: cancelled
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral(" 确定要删除此操作员吗？ ")});
    EXPECT_TRUE(listed().contains(QStringLiteral("a01")));
    // Answers the next question only. The ticks survived the cancelled attempt, so they are not
    // set again.
    msg.queueAnswer(MsgAnswer::Ok);
    f.actDel->trigger();
    EXPECT_FALSE(column(QStringLiteral("SELECT suUserCode FROM SY_Users")).contains(QStringLiteral("a01")));
    EXPECT_TRUE(column(QStringLiteral("SELECT suUserCode FROM SY_Users")).contains(QStringLiteral("system")));
    // Only a01 has an entry; the skipped system leaves none.
    EXPECT_EQ(logs(1004003), QStringList{QStringLiteral("删除操作员资料:a01")});
    EXPECT_EQ(listed(),
              (QStringList{QStringLiteral("admin"), QStringLiteral("system"), QStringLiteral("zhang")}));
    // After the delete the list must be left unfiltered and the grid enabled, or the operator
    // could not go on working in it.
    EXPECT_FALSE(f.cdsDetail->isFiltered());
    EXPECT_TRUE(f.dxDBGrid1->isEnabled());
}

TEST_F(RightsWindow, TheSystemsGroupsStayAndOthersGoWithTheirLogEntry) {
    addGroup(QStringLiteral("admin2"), QStringLiteral("管理二组"));
    addGroup(QStringLiteral("p"), QStringLiteral("上级"));
    // c sits below p, which makes p a group that cannot be deleted while c exists.
    db.query(
        QStringLiteral("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                       "VALUES ('c', '下级', 'p', '收费', '')"));
    TSY_PowerMngFrm& f = window();
    for (const char* code : {"1", "admin"}) {
        SCOPED_TRACE(code);
        clickGroup(QString::fromLatin1(code));
        msg.clear();
        f.actDelGroup->trigger();
        // Exactly one message means the refusal came before any confirmation. The assert also
        // guards the index into shown() below.
        ASSERT_EQ(msg.shown().size(), 1);
        EXPECT_EQ(msg.shown()[0].caption, QStringLiteral("系统提示..."));
        EXPECT_EQ(msg.shown()[0].text, QStringLiteral("系统定义的操作组不能删除！"));
    }
    // The server refuses a group with groups below it: its text, no entry.
    clickGroup(QStringLiteral("p"));
    msg.clear();
    // The question is answered with Ok so that the request reaches the server, whose refusal then
    // follows as the second message.
    msg.queueAnswer(MsgAnswer::Ok);
    f.actDelGroup->trigger();
    EXPECT_EQ(msg.texts(), (QStringList{QStringLiteral(" 确定要删除此操作组资料吗？ "),
                                        QStringLiteral("该操作组还有下级组,不能删除!")}));
    clickGroup(QStringLiteral("admin2"));
    msg.queueAnswer(MsgAnswer::Ok);
    f.actDelGroup->trigger();
    // The single entry covers both attempts: admin2 was deleted and logged, p was not.
    EXPECT_EQ(logs(1004006), QStringList{QStringLiteral("删除操作组资料:admin2")});
    EXPECT_FALSE(go(*f.cdsMaster, "sgGroupCode", QStringLiteral("admin2"))) << "the tree follows";
    EXPECT_EQ(column(QStringLiteral("SELECT sgGroupCode FROM SY_Groups ORDER BY sgGroupCode")),
              (QStringList{QStringLiteral("1"), QStringLiteral("admin"), QStringLiteral("c"),
                           QStringLiteral("p"), QStringLiteral("rd")}));
}

TEST_F(RightsWindow, TheGroupEditorsAreLoggedOnlyWhenTheySaved) {
    TSY_PowerMngFrm& f = window();
    // Cancelled: no entries.
    QStringList modes;
    // Handles each editor as it opens, recording its mode and key before pressing the cancel
    // button. A new group has no key, giving "A|"; an edit carries the key of the clicked group.
    onDialogs([&](QDialog& d) {
        modes << d.property("EditMode").toString() + u'|' + d.property("KeyWhere").toString();
        static_cast<TSY_GroupsFrm&>(d).BitBtn2->click();
    });
    f.actNewGroup->trigger();
    clickGroup(QStringLiteral("rd"));
    f.actEditGroup->trigger();
    EXPECT_EQ(modes, (QStringList{QStringLiteral("A|"), QStringLiteral("M|sgGroupCode = 'rd'")}));
    EXPECT_TRUE(logs(1004004).isEmpty());
    EXPECT_TRUE(logs(1004005).isEmpty());
    // Saved.
    onDialogs([](QDialog& d) {
        auto& g = static_cast<TSY_GroupsFrm&>(d);
        // The code is typed only for a new group; when editing, it is the key of the existing row
        // and stays as it is.
        if (g.EditMode == QLatin1String("A"))
            g.edtGroupCode->setText(QStringLiteral("g1"));
        g.edtGroupName->setText(QStringLiteral("一组"));
        g.BitBtn1->click();
    });
    f.actNewGroup->trigger();
    EXPECT_EQ(logs(1004004), QStringList{QStringLiteral("增加操作员组")});
    EXPECT_TRUE(go(*f.cdsMaster, "sgGroupCode", QStringLiteral("g1"))) << "the tree shows the new group";
    clickGroup(QStringLiteral("rd"));
    f.actEditGroup->trigger();
    // A saved edit leaves two entries under one code, in this order: the changed field with its
    // old and new value, then the command with the group's code. A new group leaves just one.
    EXPECT_EQ(logs(1004005),
              (QStringList{QStringLiteral("修改--操作员组:修改操作组名称原字段值：[抄表组],改为新值:[一组]"),
                           QStringLiteral("修改操作员组资料:rd")}));
}

TEST_F(RightsWindow, TheOperatorCommandsOpenTheEditorInTheirModes) {
    TSY_PowerMngFrm& f = window();
    QStringList opened;
    onDialogs([&](QDialog& d) {
        opened << QString::fromLatin1(d.metaObject()->className()) + u' ' +
                      d.property("EditMode").toString() + u'|' + d.property("KeyWhere").toString();
        d.reject();
    });
    // With an empty list there is no current operator, so the command returns without opening the
    // editor.
    f.actEdit->trigger();
    EXPECT_TRUE(opened.isEmpty()) << "no operator, nothing to change";
    f.actNew->trigger();
    clickGroup(QStringLiteral("rd"));
    f.actEdit->trigger();
    // The new operator's editor gets no key. The edit gets zhang, the only operator of rd and so
    // the current row.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("aq::TSY_UserFrm A|"),
                                   QStringLiteral("aq::TSY_UserFrm M|suUserCode = 'zhang'")}));
    // A double click opens nothing.
    opened.clear();
    f.dxDBGrid1DblClick();
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(RightsWindow, ThePasswordOfTheCurrentOperatorIsResetAndLogged) {
    TSY_PowerMngFrm& f = window();
    // The slot is called directly because the action is disabled while the list is empty, and
    // triggering a disabled action does nothing.
    f.actPasswordExecute();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral(" 数据为空，不能设置密码。 ")});
    clickGroup(QStringLiteral("rd"));
    // Closing the dialog without saving must leave no log entry.
    onDialogs([](QDialog& d) { d.reject(); });
    f.actPassword->trigger();
    EXPECT_TRUE(logs(1004007).isEmpty());
    QString target;
    onDialogs([&](QDialog& d) {
        // A reference cast throws if another dialog opens, so the test cannot pass on the wrong
        // one.
        auto& p = dynamic_cast<TSY_SetPassDlg&>(d);
        target = p.TargetUserCode;
        // The administrator sees whose password is reset.
        EXPECT_TRUE(p.windowTitle().contains(QStringLiteral("[zhang]"))) << p.windowTitle().toStdString();
        EXPECT_TRUE(p.Label11->text().contains(QStringLiteral("[zhang]")));
        p.edtPass->setText(QStringLiteral("zhang-New-2"));
        p.edtPass2->setText(QStringLiteral("zhang-New-2"));
        p.BitBtn1->click();
    });
    msg.clear();
    f.actPassword->trigger();
    EXPECT_EQ(target, QStringLiteral("zhang"));
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral(" 修改密码成功,请记住新密码。 ")});
    EXPECT_EQ(logs(1004007), QStringList{QStringLiteral("修改操作员密码:zhang")});
    // Logging in with the new password proves that the server stored it, beyond the success
    // message.
    EXPECT_EQ(loginAnswer(QStringLiteral("zhang"), QStringLiteral("zhang-New-2")), QStringLiteral("0"));
}

TEST_F(RightsWindow, SynchronisingReportsAndLogsItsResult) {
    TSY_PowerMngFrm& f = window();
    f.actSynch->trigger();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral(" 同步OA用户信息成功! ")});
    // The entry is filed under code 0, unlike the window's other commands.
    EXPECT_EQ(logs(0), QStringList{QStringLiteral("同步OA用户信息成功.")});
}

// At the window's usual width no tool button hides behind a bar's overflow.
TEST_F(RightsWindow, EveryToolButtonShowsAtTheUsualWidth) {
    TSY_PowerMngFrm& f = window();
    // Leaves any maximised state first, since the size set next should apply to a normal window.
    // Processing events then lets the tool bars lay themselves out before they are measured.
    f.setWindowState(Qt::WindowNoState);
    f.resize(900, 460);
    QCoreApplication::processEvents();
    int buttons = 0;
    for (QToolBar* bar : f.findChildren<QToolBar*>()) {
        if (!bar->isVisible())
            continue;
        for (QAction* a : bar->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            QWidget* button = bar->widgetForAction(a);
            ASSERT_NE(button, nullptr) << a->text().toStdString();
            EXPECT_TRUE(button->isVisible()) << a->text().toStdString();
            // The button's rectangle is mapped into window coordinates, so one that is cut off at
            // the edge fails even if it counts as visible.
            EXPECT_TRUE(f.rect().contains(QRect(button->mapTo(&f, QPoint(0, 0)), button->size())))
                << a->text().toStdString();
            ++buttons;
        }
    }
    // Keeps the loop from passing because it found few or no buttons to check.
    EXPECT_GE(buttons, 17);
    EXPECT_TRUE(f.ToolBar4->widgetForAction(f.actSynch)->isVisible());
}

TEST_F(RightsWindow, EveryCommandChecksItsRightFirst) {
    // An ordinary group without operators: the ban on deleting the system's groups does not apply
    // to it, so only the missing right can stop the delete command.
    addGroup(QStringLiteral("g2"), QStringLiteral("二组"));
    TSY_PowerMngFrm& f = window();
    clickGroup(QStringLiteral("g2"));
    QStringList dialogs;
    onDialogs([&](QDialog& d) {
        dialogs << d.objectName();
        d.reject();
    });
    const std::pair<QAction*, int> commands[] = {{f.actNew, 1004001},       {f.actEdit, 1004002},
                                                 {f.actDel, 1004003},       {f.actNewGroup, 1004004},
                                                 {f.actEditGroup, 1004005}, {f.actDelGroup, 1004006},
                                                 {f.actPassword, 1004007}};
    for (const auto& [action, code] : commands) {
        SCOPED_TRACE(code);
        // Restores the full rights before one is withheld, so each pass lacks only the code it is
        // testing.
        loadRights();
        withhold(code);
        msg.clear();
        // A disabled action ignores trigger(). The password command is disabled while g2 lists
        // nobody, so enabling it by force lets its own check run.
        action->setEnabled(true);
        action->trigger();
        EXPECT_EQ(msg.texts(), QStringList{test::kNoRightText}) << "the check before any question";
        EXPECT_TRUE(dialogs.isEmpty());
    }
    // The group is still there and no deletion was logged, so the delete command stopped at its
    // check.
    EXPECT_TRUE(column(QStringLiteral("SELECT sgGroupCode FROM SY_Groups")).contains(QStringLiteral("g2")));
    EXPECT_TRUE(logs(1004006).isEmpty());
}

} // namespace
