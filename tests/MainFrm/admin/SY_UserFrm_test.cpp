// The operator editor and the company picker against an in-process server:
// a new operator with its first password, the refusals before anything is
// sent, an existing operator's groups, special rights and company list
// saved together (or not at all), and the picker's ticks.

#include "AdminFixture.h"
#include "MainFrm/admin/Memberships.h"
#include "MainFrm/admin/RightsPages.h"
#include "MainFrm/admin/RightsTree.h"
#include "MainFrm/admin/SY_SelectAreaBookDlgfrm.h"
#include "MainFrm/admin/SY_UserFrm.h"
#include "platform/grid/DBTreeList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

using namespace aq;
using test::AdminWindows;

namespace {

// Opens the operator editor and the company picker on the fixture's test server, works them
// through their own widgets, and then reads the tables, the log and the login answer to see what
// was stored. Mode A opens an empty operator and mode M an existing one chosen by a condition.
// Changes on the groups and rights pages stay pending in the dialog until the OK button sends them
// together with the operator's own fields. The tests therefore look at the database both before
// and after that click, and read msg for refusals.
class OperatorEditor : public AdminWindows {
protected:
    // CheckBox1 is cleared for every new operator opened here; with it off, a successful save is
    // expected to end the dialog with Accepted.
    std::unique_ptr<TSY_UserFrm> openNew() {
        auto d = open<TSY_UserFrm>(QStringLiteral("A"));
        d->CheckBox1->setChecked(false);
        return d;
    }
    // The code goes between the quotes of the condition as it stands, so it has to be a plain one
    // such as zhang.
    std::unique_ptr<TSY_UserFrm> openOperator(const QString& code) {
        return open<TSY_UserFrm>(QStringLiteral("M"), QStringLiteral("suUserCode = '%1'").arg(code));
    }
    // The company is chosen by the code kept as item data, not by its caption. findData gives -1
    // for a code that is not listed, and setCurrentIndex(-1) then leaves no company selected.
    static void fill(TSY_UserFrm& d, const QString& code, const QString& name, const QString& password,
                     const QString& confirmation, const QString& company) {
        d.edtUserCode->setText(code);
        d.edtUserName->setText(name);
        d.edtPass->setText(password);
        d.edtPass2->setText(confirmation);
        d.cbCompany->setCurrentIndex(d.cbCompany->findData(company));
    }
    QStringList operators() {
        return column(QStringLiteral("SELECT suUserCode FROM SY_Users ORDER BY suUserCode"));
    }
};

TEST_F(OperatorEditor, ANewOperatorIsSavedWithItsFirstPasswordAndLogsIn) {
    auto d = openNew();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("新增--用户管理"));
    EXPECT_EQ(d->yuTitle->text(), QStringLiteral("用户管理"));
    EXPECT_EQ(d->Label11->text(), QStringLiteral("分配操作员权限..."));
    EXPECT_EQ(d->PageControl1->currentIndex(), 0);
    // A new operator gets the first page alone; groups and special rights are offered when an
    // existing operator is opened, as the mode M test checks.
    EXPECT_FALSE(d->PageControl1->isTabVisible(1));
    EXPECT_FALSE(d->PageControl1->isTabVisible(2));
    EXPECT_TRUE(d->edtUserCode->isEnabled());
    EXPECT_FALSE(d->BitBtn1->isEnabled()) << "no code, no OK";
    EXPECT_FALSE(d->findChild<QCheckBox*>(QStringLiteral("cbStates"))->isChecked());
    EXPECT_TRUE(d->findChild<QCheckBox*>(QStringLiteral("cbChangePSWSelf"))->isChecked());
    EXPECT_EQ(d->cbCompany->itemText(d->cbCompany->findData(QStringLiteral("01"))), QStringLiteral("城东"));

    fill(*d, QStringLiteral("li"), QStringLiteral("李四"), QStringLiteral("li-Pass-1"),
         QStringLiteral("li-Pass-1"), QStringLiteral("01"));
    // click() does nothing on a disabled button, so this also makes sure that the click below
    // really starts a save.
    EXPECT_TRUE(d->BitBtn1->isEnabled());
    d->BitBtn1->click();
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(d->result(), int(QDialog::Accepted));
    // The counter stands at 1 before any save, as the refusal test shows, and one successful save
    // takes it to 2.
    EXPECT_EQ(d->SaveCount, 2);
    const auto row =
        db.query(QStringLiteral("SELECT suUserName, suComanyCode, suStates, suChangePSWSelf FROM SY_Users "
                                "WHERE suUserCode = 'li'"));
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0][0].toString(), QStringLiteral("李四"));
    EXPECT_EQ(row[0][1].toString(), QStringLiteral("01"));
    EXPECT_EQ(row[0][2].toInt(), 0);
    EXPECT_EQ(row[0][3].toInt(), 1);
    // The hash cannot be compared with the typed text, so its prefix proves the kind of hash, and
    // the login below proves that it belongs to li-Pass-1.
    EXPECT_TRUE(storedPassword(QStringLiteral("li")).startsWith(QStringLiteral("$argon2id$")));
    // A successful save empties the password field; after a refusal the typed text stays, which
    // the next test checks.
    EXPECT_TRUE(d->edtPass->text().isEmpty());
    EXPECT_EQ(loginAnswer(QStringLiteral("li"), QStringLiteral("li-Pass-1")), QStringLiteral("0"));
}

TEST_F(OperatorEditor, ANewOperatorIsRefusedBeforeAnythingIsSent) {
    // Taken before the first case and compared after the last refusal, so it covers the local
    // checks and the server's answer alike.
    const QStringList before = operators();
    // The rows also fix the order of the checks. a=b comes with the unequal passwords x and y but
    // expects the message about the code, so the code is checked first. Abc and abc differ in case
    // alone and still count as different. Two empty passwords are equal, pass the comparison and
    // reach the check for an empty one.
    const struct {
        const char* name;
        const char* code;
        const char* password;
        const char* confirmation;
        QString caption;
        QString text;
    } cases[] = {
        {"an equals sign before the passwords", "a=b", "x", "y", QStringLiteral("系统提示"),
         QStringLiteral(" 操作员代码不能含有非法字符，请重新输入操作员代码! ")},
        {"a quote", "o'k", "x", "x", QStringLiteral("系统提示"),
         QStringLiteral(" 操作员代码不能含有非法字符，请重新输入操作员代码! ")},
        {"differing passwords", "wang", "Abc", "abc", QStringLiteral("提示..."),
         QStringLiteral("密码和确认密码不同。请重新输入！")},
        {"an empty password", "wang", "", "", QStringLiteral("系统提示"),
         QStringLiteral(" 新密码不能为空,请输入新密码。 ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = openNew();
        fill(*d, QString::fromUtf8(c.code), QStringLiteral("王五"), QString::fromUtf8(c.password),
             QString::fromUtf8(c.confirmation), QStringLiteral("01"));
        // Dropped after opening and filling, so that the single message counted below comes from
        // the OK click.
        msg.clear();
        d->BitBtn1->click();
        // Fatal on purpose: the next lines index the first message, which must exist.
        ASSERT_EQ(msg.shown().size(), 1) << msg.texts().join(u'|').toStdString();
        EXPECT_EQ(msg.shown()[0].caption, c.caption);
        EXPECT_EQ(msg.shown()[0].text, c.text);
        EXPECT_TRUE(d->isVisible());
        // Still the starting value, so the refused click did not count as a save.
        EXPECT_EQ(d->SaveCount, 1);
    }
    // The server refuses what only it knows: a code that exists.
    auto d = openNew();
    // zhang is a well-formed code and both passwords are pw, so nothing stops this entry in the
    // dialog and the request reaches the server.
    fill(*d, QStringLiteral("zhang"), QStringLiteral("又一个张三"), QStringLiteral("pw"),
         QStringLiteral("pw"), QStringLiteral("01"));
    msg.clear();
    d->BitBtn1->click();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("错误原因：操作员 zhang 已经存在!")});
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(operators(), before);
    // What was typed stays for the corrected code.
    EXPECT_EQ(d->edtPass->text(), QStringLiteral("pw"));
    EXPECT_EQ(d->edtPass2->text(), QStringLiteral("pw"));
    // The old password of zhang still logs in, so the refused entry did not overwrite it with pw.
    EXPECT_EQ(loginAnswer(QStringLiteral("zhang"), test::kUserPassword), QStringLiteral("0"));
}

TEST_F(OperatorEditor, LeavingAnEmptyCodeForAnotherFieldIsRefused) {
    auto d = openNew();
    // Widgets get keyboard focus only in the active window, so the window is activated before the
    // code field is focused, and processEvents lets the pending focus changes arrive.
    d->activateWindow();
    d->edtUserCode->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    msg.clear();
    // Moving on with the code still empty raises the message, and the focus has to be back in the
    // code field afterwards.
    d->edtUserName->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("操作员名不能为空，请输入！")});
    EXPECT_TRUE(d->edtUserCode->hasFocus());
    d->edtUserCode->setText(QStringLiteral("li"));
    // Without this the message of the first attempt would still be in the list and the check for
    // silence would fail.
    msg.clear();
    d->edtUserName->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(msg.texts().isEmpty());
}

TEST_F(OperatorEditor, AnExistingOperatorsGroupsRightsAndCompaniesAreSavedTogether) {
    // Kept for comparison at the end: hashing even the same password again would give another
    // text, so equality means that the column was not touched.
    const QString password = storedPassword(QStringLiteral("zhang"));
    auto d = openOperator(QStringLiteral("zhang"));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("修改--用户管理'zhang'"));
    EXPECT_TRUE(d->PageControl1->isTabVisible(1));
    EXPECT_TRUE(d->PageControl1->isTabVisible(2));
    for (QLineEdit* e : {d->edtUserCode, d->edtPass, d->edtPass2})
        EXPECT_FALSE(e->isEnabled());
    EXPECT_EQ(d->cbCompany->currentData().toString(), QStringLiteral("01"));
    EXPECT_EQ(d->edtCompanyLists->text(), QStringLiteral("02"));

    // Groups: the candidates are every group but the root and rd.
    d->PageControl1->setCurrentIndex(1);
    EXPECT_EQ(d->yuTitle->text(), QStringLiteral("隶属组"));
    EXPECT_EQ(d->Label11->text(), QStringLiteral("从操作组列表中双击操作组，将操作员加入到该组中。"));
    // A reference into the dialog, valid as long as d lives; it shows the pending state and not
    // the stored groups.
    Memberships& m = d->memberships();
    EXPECT_EQ(values(*m.candidates(), "sgGroupCode"), QStringList{QStringLiteral("admin")});
    EXPECT_EQ(values(*m.members(), "sugGroupCode"), QStringList{QStringLiteral("rd")});
    // admin is the single candidate, so no row has to be chosen before joining.
    d->groupsPage->btnJoin->click();
    // Leaving acts on the current member row. After the join there are two members, so the cursor
    // is put on rd first.
    ASSERT_TRUE(go(*m.members(), "sugGroupCode", QStringLiteral("rd")));
    d->groupsPage->btnLeave->click();
    EXPECT_EQ(values(*m.members(), "sugGroupCode"), QStringList{QStringLiteral("admin")});
    EXPECT_EQ(values(*m.candidates(), "sgGroupCode"), QStringList{QStringLiteral("rd")});

    // Special rights: 2001 of the module 用户管理 (20).
    d->PageControl1->setCurrentIndex(2);
    // Rights are shown one module at a time, so the module has to be chosen before a right in it
    // can be found and ticked.
    chooseModule(*d->rightsPage, 20);
    EXPECT_EQ(d->rights().module(), 20);
    tick(d->rights(), 2001, true);
    EXPECT_EQ(d->rights().grantedCodes(), QList<int>{2001});
    // Another module and back: the tick is still shown.
    chooseModule(*d->rightsPage, 10);
    chooseModule(*d->rightsPage, 20);
    ASSERT_TRUE(go(*d->rights().tree(), "FunCode", 2001));
    EXPECT_TRUE(d->rights().tree()->fieldByName(QStringLiteral("HasFun")).asBoolean());
    // Asks the database, not the dialog: zhang is still in rd although the member list already
    // shows admin.
    EXPECT_EQ(groupsOf(QStringLiteral("zhang")), QStringList{QStringLiteral("rd")}) << "nothing written yet";
    EXPECT_TRUE(specialRightsOf(QStringLiteral("zhang")).isEmpty());

    d->PageControl1->setCurrentIndex(0);
    // Coming back to the first page shows 操作员, whereas a freshly opened new operator shows 用户管理
    // there, so the title follows the page change.
    EXPECT_EQ(d->yuTitle->text(), QStringLiteral("操作员"));
    EXPECT_EQ(d->Label11->text(), QStringLiteral("请输入操作员代码、姓名、密码、所属公司。"));
    d->edtUserName->setText(QStringLiteral("张三丰"));
    msg.clear();
    // One click sends the name, the swapped group and right 2001; the three checks after it read
    // each of them from the database.
    d->BitBtn1->click();
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(d->result(), int(QDialog::Accepted));
    EXPECT_EQ(groupsOf(QStringLiteral("zhang")), QStringList{QStringLiteral("admin")});
    EXPECT_EQ(specialRightsOf(QStringLiteral("zhang")), QList<int>{2001});
    EXPECT_EQ(column(QStringLiteral("SELECT suUserName FROM SY_Users WHERE suUserCode = 'zhang'")),
              QStringList{QStringLiteral("张三丰")});
    EXPECT_EQ(storedPassword(QStringLiteral("zhang")), password) << "mode M leaves the password alone";
    // The log turns quotes into "‘".
    EXPECT_EQ(logs(1004002), QStringList{QStringLiteral(
                                 "修改--用户管理‘zhang‘:修改姓名原字段值：[张三],改为新值:[张三丰]")});
}

TEST_F(OperatorEditor, CancellingDropsEveryPendingChange) {
    // One pending change is made on each of the two extra pages, so that cancelling has to drop
    // both kinds.
    auto d = openOperator(QStringLiteral("zhang"));
    d->PageControl1->setCurrentIndex(1);
    d->groupsPage->btnJoin->click();
    d->PageControl1->setCurrentIndex(2);
    chooseModule(*d->rightsPage, 20);
    tick(d->rights(), 2001, true);
    d->BitBtn2->click();
    EXPECT_EQ(d->result(), int(QDialog::Rejected));
    EXPECT_EQ(groupsOf(QStringLiteral("zhang")), QStringList{QStringLiteral("rd")});
    EXPECT_TRUE(specialRightsOf(QStringLiteral("zhang")).isEmpty());
    EXPECT_TRUE(logs(1004002).isEmpty());
}

TEST_F(OperatorEditor, ARefusedSaveWritesNothingOfTheOperator) {
    // The session's own operator cannot be disabled: the memberships and
    // rights sent with it are not written either.
    auto d = openOperator(QStringLiteral("admin"));
    d->PageControl1->setCurrentIndex(1);
    d->groupsPage->btnJoin->click(); // rd
    d->PageControl1->setCurrentIndex(2);
    chooseModule(*d->rightsPage, 20);
    tick(d->rights(), 2001, true);
    // A ticked box stands for a disabled operator, suStates 1; the stored value must still be 0
    // after the refusal.
    d->findChild<QCheckBox*>(QStringLiteral("cbStates"))->setChecked(true);
    msg.clear();
    d->BitBtn1->click();
    // Carries the same prefix as the refusal of the existing code zhang, so it is the server's
    // answer and not a check in the dialog.
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("错误原因：不能禁用当前登录的操作员!")});
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(groupsOf(QStringLiteral("admin")), QStringList{QStringLiteral("admin")});
    EXPECT_TRUE(specialRightsOf(QStringLiteral("admin")).isEmpty());
    EXPECT_EQ(column(QStringLiteral("SELECT suStates FROM SY_Users WHERE suUserCode = 'admin'")),
              QStringList{QStringLiteral("0")});
}

TEST_F(OperatorEditor, TheDataRightsButtonPicksTheCompanies) {
    auto d = openOperator(QStringLiteral("zhang"));
    QStringList ticked;
    // Set before the click, because the picker opens and closes while the click is being handled
    // and the lines after it already need the result.
    onDialogs([&](QDialog& dlg) {
        // A cast to a reference throws std::bad_cast if some other dialog opens, so a wrong one
        // cannot pass unnoticed.
        auto& picker = dynamic_cast<TSY_SelectAreaBookDlgfrm&>(dlg);
        EXPECT_EQ(picker.OwnCompany, QStringLiteral("01"));
        // Collects the code of each listed row, ticked or not. With 01 as the own company that
        // leaves 00 and 02.
        ticked = values(*picker.cdsCompany, "coCompanyCode");
        // Every company but the own one; 02 ticked as stored.
        const int tick = picker.cdsCompany->fieldIndex(QStringLiteral("Selected"));
        for (int r = 0; r < picker.cdsCompany->recordCount(); ++r)
            picker.cdsCompany->setValueAt(r, tick, true);
        picker.BitBtn1->click();
    });
    d->btnCompanies->click();
    EXPECT_EQ(ticked, (QStringList{QStringLiteral("00"), QStringLiteral("02")}));
    // Each code is followed by a semicolon, the last one too, and the save below stores the text
    // in this form.
    EXPECT_EQ(d->edtCompanyLists->text(), QStringLiteral("00;02;"));
    d->BitBtn1->click();
    EXPECT_EQ(column(QStringLiteral("SELECT suCompanyLists FROM SY_Users WHERE suUserCode = 'zhang'")),
              QStringList{QStringLiteral("00;02;")});

    // Without a company the picker is not opened.
    auto n = openNew();
    // Clears the company, whatever the new dialog has selected.
    n->cbCompany->setCurrentIndex(-1);
    msg.clear();
    n->btnCompanies->click();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral(" 请选择所属公司! ")});
}

TEST_F(OperatorEditor, ThePickerTicksWholeCodesAndGivesBackTheTickedOnes) {
    // These codes are parts of one another. In the picked text 01;011; a plain text search would
    // also find 1; and 11;, so the first case shows that codes are compared as a whole.
    for (const char* c : {"1", "11", "011"})
        db.query(QStringLiteral(
                     "INSERT INTO SY_Company (coParentNo, coCompanyCode, coCompanyName, coShortName, coDel) "
                     "VALUES (1, :c, :c, :c, 0)"),
                 {{QStringLiteral("c"), QString::fromLatin1(c)}});
    // Marked with coDel 1; 03 appears in none of the expected lists, so such a company is not
    // offered.
    db.query(QStringLiteral(
        "INSERT INTO SY_Company (coParentNo, coCompanyCode, coCompanyName, coShortName, coDel) "
        "VALUES (1, '03', '已撤销', '已撤销', 1)"));
    // shown is in text order, where 01 comes before 011 and 1 before 11, because the test sorts
    // what it read. tickedAtShow is compared in the picker's own order.
    const struct {
        const char* name;
        const char* picked;
        const char* own;
        QStringList shown;
        QStringList tickedAtShow;
    } cases[] = {
        {"whole codes",
         "01;011;",
         "00",
         {QStringLiteral("01"), QStringLiteral("011"), QStringLiteral("02"), QStringLiteral("1"),
          QStringLiteral("11")},
         {QStringLiteral("01"), QStringLiteral("011")}},
        {"the own company is never offered",
         "",
         "01",
         {QStringLiteral("00"), QStringLiteral("011"), QStringLiteral("02"), QStringLiteral("1"),
          QStringLiteral("11")},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSY_SelectAreaBookDlgfrm picker(*dm, msg);
        // Both values have to be in place before the picker is shown, since its rows and ticks are
        // checked right afterwards.
        picker.PickedCompanies = QString::fromLatin1(c.picked);
        picker.OwnCompany = QString::fromLatin1(c.own);
        picker.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(picker.windowTitle(), QStringLiteral("选择公司"));
        EXPECT_EQ(picker.Label11->text(), QStringLiteral("请选择可以管理的子公司..."));
        QStringList shown = values(*picker.cdsCompany, "coCompanyCode");
        shown.sort();
        EXPECT_EQ(shown, c.shown);
        QStringList ticked;
        const int tick = picker.cdsCompany->fieldIndex(QStringLiteral("Selected"));
        const int code = picker.cdsCompany->fieldIndex(QStringLiteral("coCompanyCode"));
        for (int r = 0; r < picker.cdsCompany->recordCount(); ++r)
            if (picker.cdsCompany->valueAt(r, tick).toBool())
                ticked << picker.cdsCompany->valueAt(r, code).toString();
        EXPECT_EQ(ticked, c.tickedAtShow);
        // Inverting first makes sure that there is something to clear: the first case then has 02,
        // 1 and 11 ticked, the second all five rows.
        picker.actInvert->trigger();
        picker.actClear->trigger();
        picker.BitBtn1->click();
        EXPECT_EQ(picker.result(), int(QDialog::Accepted));
        EXPECT_EQ(picker.PickedCompanies, QString()) << "no tick, no company";
    }
    TSY_SelectAreaBookDlgfrm picker(*dm, msg);
    picker.PickedCompanies = QStringLiteral("02;");
    picker.OwnCompany = QStringLiteral("00");
    picker.show();
    QCoreApplication::processEvents();
    // With 02 ticked and 00 as the own company, inverting unticks 02 and ticks the other four
    // rows.
    picker.actInvert->trigger();
    picker.BitBtn1->click();
    EXPECT_EQ(picker.PickedCompanies, QStringLiteral("01;011;1;11;")) << "in list order";
}

} // namespace
