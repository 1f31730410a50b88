// The group editor against an in-process server: a new group, members and
// rights written only by the save and all together, "全选"/"全不选", the
// default-rights file saved and loaded back for the module on screen, and
// a save the server refuses half-way that leaves nothing written.

#include "AdminFixture.h"
#include "MainFrm/admin/Memberships.h"
#include "MainFrm/admin/SY_GroupsFrm.h"
#include "platform/common/AppPaths.h"
#include "platform/grid/DBTreeList.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

using namespace aq;
using test::AdminWindows;

namespace {

// Each test opens the editor as a dialog, changes its state in memory on the pages of
// PageControl1, and ends with BitBtn1 to save or BitBtn2 to cancel. Pending state is read through
// memberships() and rights(), stored state through membersOf() and grantsOf(). The rights tree
// holds one module at a time, so ticked() and treeCodes() speak only of the module chosen last,
// while grantedCodes() covers the other modules too.
class GroupEditor : public AdminWindows {
protected:
    std::unique_ptr<TSY_GroupsFrm> openGroup(const QString& code) {
        return open<TSY_GroupsFrm>(QStringLiteral("M"), QStringLiteral("sgGroupCode = '%1'").arg(code));
    }
    /// The codes of a module's tree that the editor ticks.
    static QList<int> ticked(TSY_GroupsFrm& d) {
        QList<int> out;
        ClientDataSet* tree = d.rights().tree();
        const int code = tree->fieldIndex(QStringLiteral("FunCode"));
        const int has = tree->fieldIndex(QStringLiteral("HasFun"));
        for (int r = 0; r < tree->recordCount(); ++r)
            if (tree->valueAt(r, has).toBool())
                out << tree->valueAt(r, code).toInt();
        // Sorted so that comparisons do not depend on the order of the rows in the tree.
        std::sort(out.begin(), out.end());
        return out;
    }
    // With functionsOnly set, rows whose IsFunction is false are left out. Code 2099, inserted by
    // a test below with that flag at 0, is listed for false and missing for true.
    static QList<int> treeCodes(TSY_GroupsFrm& d, bool functionsOnly) {
        QList<int> out;
        ClientDataSet* tree = d.rights().tree();
        const int code = tree->fieldIndex(QStringLiteral("FunCode"));
        const int isFunction = tree->fieldIndex(QStringLiteral("IsFunction"));
        for (int r = 0; r < tree->recordCount(); ++r)
            if (!functionsOnly || tree->valueAt(r, isFunction).toBool())
                out << tree->valueAt(r, code).toInt();
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(GroupEditor, ANewGroupHangsBelowTheRootAsACashiersGroup) {
    auto d = open<TSY_GroupsFrm>(QStringLiteral("A"));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("新增--操作员组"));
    EXPECT_EQ(d->yuTitle->text(), QStringLiteral("操作员组"));
    EXPECT_EQ(d->Label11->text(), QStringLiteral("增加操作员群组、角色..."));
    EXPECT_FALSE(d->CheckBox1->isVisible());
    // A new group shows neither the members page nor the rights page, which is why it is saved
    // without members and grants.
    EXPECT_FALSE(d->PageControl1->isTabVisible(1));
    EXPECT_FALSE(d->PageControl1->isTabVisible(2));
    EXPECT_EQ(d->cbGroupType->currentText(), QStringLiteral("收费"));
    EXPECT_EQ(d->cbGroupType->count(), 7);
    d->edtGroupCode->setText(QStringLiteral("g1"));
    d->edtGroupName->setText(QStringLiteral("收费一组"));
    d->BitBtn1->click();
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(d->result(), int(QDialog::Accepted));
    const auto row = db.query(QStringLiteral("SELECT sgGroupName, sgGroupParent, sgGroupType FROM SY_Groups "
                                             "WHERE sgGroupCode = 'g1'"));
    // The row is indexed next, so the test must stop here if the save wrote nothing.
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0][0].toString(), QStringLiteral("收费一组"));
    // The test enters no parent and no type; both come from what the dialog sets by itself.
    EXPECT_EQ(row[0][1].toString(), QStringLiteral("1"));
    EXPECT_EQ(row[0][2].toString(), QStringLiteral("收费"));
    EXPECT_TRUE(membersOf(QStringLiteral("g1")).isEmpty());
    EXPECT_TRUE(grantsOf(QStringLiteral("g1")).isEmpty());
}

TEST_F(GroupEditor, MembersAndRightsAreWrittenOnlyBySaveAndAllTogether) {
    // Read before a dialog is opened, as the base for the grants expected at the end.
    const QList<int> before = grantsOf(QStringLiteral("rd"));
    // The cancelled pass runs first on the same group. The saved pass then repeats the same checks
    // of the starting lists, which would fail if cancelling had written a member.
    for (bool save : {false, true}) {
        SCOPED_TRACE(save ? "saved" : "cancelled");
        auto d = openGroup(QStringLiteral("rd"));
        EXPECT_EQ(d->windowTitle(), QStringLiteral("修改--操作员组"));
        EXPECT_FALSE(d->edtGroupCode->isEnabled());
        d->PageControl1->setCurrentIndex(1);
        EXPECT_EQ(d->Label11->text(), QStringLiteral("为操作组分配成员，从备选成员名单中双击加入操作组。"));
        Memberships& m = d->memberships();
        EXPECT_EQ(values(*m.candidates(), "suUserCode"),
                  (QStringList{QStringLiteral("admin"), QStringLiteral("system")}));
        EXPECT_EQ(values(*m.members(), "sugUserCode"), QStringList{QStringLiteral("zhang")});
        ASSERT_TRUE(go(*m.candidates(), "suUserCode", QStringLiteral("admin")));
        // The grid's signal is emitted in place of a mouse double click. It carries the current
        // row, so go() has to find the user first. The first grid adds a candidate, the second
        // removes a member.
        emit d->membersPage->dxDBGrid1->rowDoubleClicked(m.candidates()->currentRow());
        ASSERT_TRUE(go(*m.members(), "sugUserCode", QStringLiteral("zhang")));
        emit d->membersPage->dxDBGrid2->rowDoubleClicked(m.members()->currentRow());
        EXPECT_EQ(values(*m.members(), "sugUserCode"), QStringList{QStringLiteral("admin")});
        // The lists stay complementary: admin has left the candidates by joining, and zhang has
        // come back to them by leaving the group.
        EXPECT_EQ(values(*m.candidates(), "suUserCode"),
                  (QStringList{QStringLiteral("system"), QStringLiteral("zhang")}));

        d->PageControl1->setCurrentIndex(2);
        EXPECT_EQ(d->yuTitle->text(), QStringLiteral("权限列表"));
        EXPECT_EQ(d->Label11->text(), QStringLiteral("选中功能列表中复选框表示有此权限！"));
        d->PageControl1->setCurrentIndex(0);
        EXPECT_EQ(d->Label11->text(), QStringLiteral("请输入操作组代码、名称、角色等信息！"));
        d->PageControl1->setCurrentIndex(2);
        // The module has to be chosen before the tick, because go() can find 2001 only while its
        // module is in the tree.
        chooseModule(*d->rightsPage, 20);
        // A tick as the grid sets it.
        ClientDataSet* tree = d->rights().tree();
        ASSERT_TRUE(go(*tree, "FunCode", 2001));
        tree->setValueAt(tree->currentRow(), tree->fieldIndex(QStringLiteral("HasFun")), true);
        // The value was set on the dataset directly, and the pending grants must follow without a
        // further call.
        EXPECT_TRUE(d->rights().granted(2001));
        EXPECT_EQ(membersOf(QStringLiteral("rd")), QStringList{QStringLiteral("zhang")})
            << "nothing written yet";
        if (save)
            d->BitBtn1->click();
        else
            d->BitBtn2->click();
        EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
    }
    // One member and one grant have changed although two passes ran, so the cancelled pass
    // contributed nothing.
    EXPECT_EQ(membersOf(QStringLiteral("rd")), QStringList{QStringLiteral("admin")});
    QList<int> expected = before;
    expected << 2001;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(grantsOf(QStringLiteral("rd")), expected);
}

TEST_F(GroupEditor, SelectAllTicksOnlyFunctionsAndSelectNoneOnAnUntickedModuleChangesNothing) {
    // A row of module 20 that is no function. It is inserted before the dialog opens, so that the
    // tree contains it.
    db.query(QStringLiteral("INSERT INTO SY_Func (sfFunCode, sfFunName, sfTopFunCode, sfIsFunction, sfDesc) "
                            "VALUES (2099, '资料分组', 20, 0, '')"));
    const QList<int> before = grantsOf(QStringLiteral("rd"));
    auto d = openGroup(QStringLiteral("rd"));
    d->PageControl1->setCurrentIndex(2);
    chooseModule(*d->rightsPage, 30);
    // With an empty tree the check that nothing is ticked would hold trivially.
    ASSERT_FALSE(d->rights().tree()->isEmpty());
    EXPECT_TRUE(ticked(*d).isEmpty());
    d->actSelectNone->trigger();
    // Clearing a module without ticks must leave the grants of the other modules in place,
    // although none of them is on screen.
    EXPECT_EQ(d->rights().grantedCodes(), before);

    chooseModule(*d->rightsPage, 20);
    d->actSelectAll->trigger();
    const QList<int> functions = treeCodes(*d, true);
    EXPECT_TRUE(treeCodes(*d, false).contains(2099));
    EXPECT_FALSE(functions.contains(2099));
    EXPECT_TRUE(functions.contains(20)) << "the module heads its tree";
    EXPECT_EQ(ticked(*d), functions);
    EXPECT_FALSE(d->rights().granted(2099));
    d->actSelectNone->trigger();
    EXPECT_TRUE(ticked(*d).isEmpty());
    QList<int> withoutModule = before;
    // Code 20 is the only grant the group holds in this module, so 10, 20, 1005, 1010 become 10,
    // 1005, 1010.
    withoutModule.removeAll(20);
    EXPECT_EQ(d->rights().grantedCodes(), withoutModule)
        << "module 20 was granted; the other modules keep theirs";
}

TEST_F(GroupEditor, DefaultRightsSavedAndLoadedBackGiveTheSameGrantsOfTheModuleOnScreen) {
    auto d = openGroup(QStringLiteral("rd"));
    d->PageControl1->setCurrentIndex(2);
    chooseModule(*d->rightsPage, 10);
    const QList<int> module10 = ticked(*d);
    // 1005 has to be ticked at the start, or taking it away below would change nothing and loading
    // would prove nothing.
    ASSERT_TRUE(module10.contains(1005));
    msg.clear();
    d->btnSaveDefault->click();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("  保存默认设置成功！  ")});
    const QString file = AppPaths(vars.AppPath).defaultRightsFile(u"rd");
    // The file must lie under the test's own directory and carry the group code in its name.
    EXPECT_EQ(file, dir.path() + QStringLiteral("/Grid/rd_defaultfun.xml"));
    EXPECT_TRUE(QFileInfo::exists(file));

    // Changes under this module and another, then the defaults of this module.
    tick(d->rights(), 1005, false);
    // One right was taken and one is given, so loading has to put 1005 back and also drop 1004.
    tick(d->rights(), 1004, true);
    chooseModule(*d->rightsPage, 20);
    tick(d->rights(), 2001, true);
    // Loading applies to the module on screen, so the test returns to module 10 first. The tick on
    // 2001 has to survive both changes of module.
    chooseModule(*d->rightsPage, 10);
    msg.clear();
    d->btnLoadDefault->click();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("  加载默认设置成功！  ")});
    EXPECT_EQ(ticked(*d), module10);
    EXPECT_TRUE(d->rights().granted(2001)) << "another module is not touched";
    d->BitBtn1->click();
    EXPECT_EQ(module10, (QList<int>{10, 1005, 1010}));
    // Codes 10, 1005 and 1010 come from the loaded file, 20 was granted all along, and 2001 is the
    // tick made under the other module. 1004 is gone again.
    EXPECT_EQ(grantsOf(QStringLiteral("rd")), (QList<int>{10, 20, 1005, 1010, 2001}));

    // Another group has no file of its own; a damaged one changes nothing.
    addGroup(QStringLiteral("g2"), QStringLiteral("二组"), {10, 1005});
    auto other = openGroup(QStringLiteral("g2"));
    other->PageControl1->setCurrentIndex(2);
    chooseModule(*other->rightsPage, 10);
    msg.clear();
    other->btnLoadDefault->click();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("  未找到默认权限设置！  ")});
    QFile damaged(AppPaths(vars.AppPath).defaultRightsFile(u"g2"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The text breaks off inside the ROW tag, so it is not well-formed XML and cannot be read to
    // its end.
    damaged.write("<?xml version=\"1.0\"?><DATAPACKET><ROWDATA><ROW");
    // Closing flushes the text to disk before the dialog reads the file.
    damaged.close();
    msg.clear();
    other->btnLoadDefault->click();
    ASSERT_EQ(msg.texts().size(), 1);
    // Only the prefix is compared, which keeps the test independent of the wording of the parse
    // error.
    EXPECT_TRUE(msg.texts().first().startsWith(QStringLiteral("错误原因：")))
        << msg.texts().first().toStdString();
    EXPECT_EQ(other->rights().grantedCodes(), (QList<int>{10, 1005}));
}

TEST_F(GroupEditor, ASaveRefusedHalfWayLeavesNothingWritten) {
    // The administrators' group must keep the rights administration: the
    // server refuses after it has replaced the members.
    const QList<int> grants = grantsOf(QStringLiteral("admin"));
    auto d = openGroup(QStringLiteral("admin"));
    // Name, members and rights are each changed once, so undoing the save has to cover all three.
    d->edtGroupName->setText(QStringLiteral("管理员们"));
    d->PageControl1->setCurrentIndex(1);
    ASSERT_TRUE(go(*d->memberships().candidates(), "suUserCode", QStringLiteral("zhang")));
    d->membersPage->btnJoin->click();
    d->PageControl1->setCurrentIndex(2);
    chooseModule(*d->rightsPage, 10);
    // This is the right the administrators' group may not lose. Taking it away is what makes the
    // server refuse the save.
    tick(d->rights(), 1004, false);
    msg.clear();
    d->BitBtn1->click();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("错误原因：系统管理员组不能取消权限管理!")});
    // The dialog stays open after the refusal, with the pending changes still in it for the second
    // attempt.
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(membersOf(QStringLiteral("admin")), QStringList{QStringLiteral("admin")});
    EXPECT_EQ(grantsOf(QStringLiteral("admin")), grants);
    EXPECT_EQ(column(QStringLiteral("SELECT sgGroupName FROM SY_Groups WHERE sgGroupCode = 'admin'")),
              QStringList{QStringLiteral("系统管理员")});
    // A refused save must not leave a log entry that speaks of a change.
    EXPECT_TRUE(logs(1004005).isEmpty());
    // Put right, the same dialog saves all of it.
    tick(d->rights(), 1004, true);
    msg.clear();
    d->BitBtn1->click();
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
    // zhang was joined before the refused save and is not joined again here, so the pending member
    // list outlived the failure.
    EXPECT_EQ(membersOf(QStringLiteral("admin")),
              (QStringList{QStringLiteral("admin"), QStringLiteral("zhang")}));
    // With 1004 ticked again the pending rights equal the stored ones, so the grants end as they
    // began.
    EXPECT_EQ(grantsOf(QStringLiteral("admin")), grants);
}

} // namespace
