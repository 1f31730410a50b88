// The operator picker against the in-process server on both backends: the
// group tree and a group's operators of every company, the quick search
// within the session company, and single and multiple pick.

#include "MainFrm/pickers/UsersQueryDlgFrm.h"
#include "PickerFixture.h"
#include "platform/grid/DBTreeList.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace aq;
using aq::test::Pickers;
using aq::test::qsl;

namespace {

// SetUp adds operators, a group and memberships to the base fixture's data; each test then opens
// its own dialog and drives it through the handlers and actions a user would reach. Results are
// read back from the dialog's datasets, and message texts are collected in msg. The operator list
// has a row for each membership, so li can appear twice, and several expectations turn on whether
// duplicates are kept or dropped.
class UsersPicker : public Pickers {
protected:
    void SetUp() override {
        Pickers::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be checked here
        // before db is used.
        if (IsSkipped())
            return;
        // Operators of three companies; li is in two groups.
        for (const auto& [code, name, company] : {std::tuple{"li", "李工", "00"}, std::tuple{"wang", "王工", "02"},
                                                  std::tuple{"zhao", "赵工", "01"}})
            db.query(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, "
                                    "suStates, suChangePSWSelf, suCompanyLists) VALUES (:c, :n, '', '', :co, 0, 1, '')"),
                     {{QStringLiteral("c"), QString::fromLatin1(code)},
                      {QStringLiteral("n"), QString::fromUtf8(name)},
                      {QStringLiteral("co"), QString::fromLatin1(company)}});
        run("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
            "VALUES ('pj', '工程组', '1', '工程', '')");
        for (const auto& [user, group] : {std::pair{"li", "pj"}, std::pair{"li", "rd"}, std::pair{"wang", "pj"},
                                          std::pair{"zhao", "pj"}})
            db.query(QStringLiteral("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                                    "VALUES (:u, :g, '', '')"),
                     {{QStringLiteral("u"), QString::fromLatin1(user)},
                      {QStringLiteral("g"), QString::fromLatin1(group)}});
    }
    std::unique_ptr<TUsersQueryDlgFrm> open() {
        // The test owns the dialog, which is destroyed at the end of the test body, before the
        // fixture's TearDown.
        auto d = std::make_unique<TUsersQueryDlgFrm>(*dm, msg);
        show(d.get());
        return d;
    }
    static QStringList codes(const TUsersQueryDlgFrm& d) { return values(*d.cdsDetail, "suUserCode"); }
    // Both boxes are written on every call, so leaving out the name also clears one from an
    // earlier search.
    static QStringList quick(TUsersQueryDlgFrm& d, const QString& code, const QString& name = {}) {
        d.dxEdit1->setText(code);
        d.dxEdit2->setText(name);
        d.ActFast->trigger();
        return codes(d);
    }
};

TEST_F(UsersPicker, OpensWithEveryOperatorAndEveryGroup) {
    auto d = open();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("操作员查询"));
    EXPECT_EQ(d->Label1->text(), QStringLiteral("操作员编号"));
    EXPECT_EQ(d->Label2->text(), QStringLiteral("操作员名称"));
    EXPECT_TRUE(d->dxEdit3->isHidden());
    // Only pj is inserted by this class; the other groups come from the base fixture.
    EXPECT_EQ(values(*d->cdsMaster, "sgGroupCode"), qsl({"1", "admin", "pj", "rd"}));
    QStringList all = codes(*d);
    // Repeated rows are dropped and the codes sorted, so this checks who is listed, not how often
    // or in what order.
    all.removeDuplicates();
    all.sort();
    EXPECT_EQ(all, qsl({"admin", "li", "system", "wang", "zhang", "zhao"}));
}

TEST_F(UsersPicker, AGroupClickListsItsOperatorsOfEveryCompany) {
    // The session company is switched before the dialog opens. The branch is company 01, to which
    // only zhao belongs.
    actAsBranch();
    auto d = open();
    ASSERT_TRUE(moveTo(*d->cdsMaster, "sgGroupCode", QStringLiteral("pj")));
    d->dxDBTreeMasterClick();
    EXPECT_EQ(codes(*d), qsl({"li", "wang", "zhao"}));
    // The quick search keeps to the branch's operators.
    EXPECT_EQ(quick(*d, QString(), QStringLiteral("工")), qsl({"zhao"}));
}

TEST_F(UsersPicker, QuickSearchMatchesAnywhereInCodeAndName) {
    auto d = open();
    // Upper-case HA finds zhang and zhao: the match ignores case and need not start at the
    // beginning.
    EXPECT_EQ(quick(*d, QStringLiteral("HA")), qsl({"zhang", "zhao"}));
    EXPECT_EQ(quick(*d, QString(), QStringLiteral("王")), qsl({"wang"}));
    // The percent sign is searched as a character, not as a wildcard; no code contains it, so the
    // list is empty.
    EXPECT_EQ(quick(*d, QStringLiteral("%")), QStringList());
    // Emptied so that the list compared below holds only what the Enter key brings up.
    msg.clear();
    d->dxEdit1->clear();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(d->dxEdit1, &enter);
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("请输入操作员编号!")});
}

TEST_F(UsersPicker, MultiPickReturnsCodesAndNamesInListOrderEachOnce) {
    auto d = open();
    d->MultiPick = 1;
    // With nothing ticked the dialog gives a message and is not accepted.
    d->BitBtn1Click();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("请选择操作员!")});
    EXPECT_NE(d->result(), QDialog::Accepted);
    quick(*d, QString(), QStringLiteral("工"));
    // The two rows of li are the point of the setup: with all four rows ticked and wang unticked,
    // three ticked rows must come back as two operators.
    ASSERT_EQ(codes(*d), qsl({"li", "li", "wang", "zhao"}));
    d->ActSelectAll->trigger();
    ASSERT_TRUE(moveTo(*d->cdsDetail, "suUserCode", QStringLiteral("wang")));
    // Unticks wang through the dataset, which needs edit before the change and post after it.
    d->cdsDetail->edit();
    d->cdsDetail->fieldByName(QStringLiteral("Selected")).setValue(false);
    d->cdsDetail->post();
    d->BitBtn1->click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->PickedUserCodes, qsl({"li", "zhao"}));
    EXPECT_EQ(d->PickedUserNames, qsl({"李工", "赵工"}));
}

TEST_F(UsersPicker, DoubleClickPicksTheRow) {
    auto d = open();
    // The search leaves zhao as the only row, so the double click has just one row to pick.
    quick(*d, QStringLiteral("zhao"));
    d->dxDBGrid1DblClick();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->cdsDetail->fieldByName(QStringLiteral("suUserName")).asString(), QStringLiteral("赵工"));
}

} // namespace
