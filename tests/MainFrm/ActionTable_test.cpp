/*
 * Checks the table of menus and actions, and the rule that shows or hides them by granted codes.
 * The ActionTable tests compare the menus' item lists with the actions, then look up rows by name
 * and by code and check their details. The ActionVisibility tests build a rule from a set of codes
 * and ask it about menus and actions taken from the same table. A change to a row, its order or
 * its code can therefore fail tests of both kinds.
 */
#include "MainFrm/ActionTable.h"

#include <QHash>
#include <QSet>
#include <gtest/gtest.h>

using namespace aq;

TEST(ActionTable, EveryMenuItemNamesAnActionAndBannerActionsExist)
{
    // An action's menu column and the menu's item list say the same thing.
    QHash<QString, QString> placed;
    // First direction: each listed item must be an action whose own menu column is this menu's
    // caption. A "-" is a separator and has no action.
    for (const MenuDef& m : ActionTable::menus())
        for (const QString& item : m.items) {
            SCOPED_TRACE(item.toStdString());
            if (item != QLatin1String("-")) {
                const ActionDef* a = ActionTable::byName(item);
                // ASSERT leaves the test here, so the lines below don't follow a null pointer.
                ASSERT_NE(a, nullptr);
                ASSERT_NE(a->menu, nullptr);
                EXPECT_EQ(QString::fromUtf8(a->menu), QString::fromUtf8(m.caption));
                placed.insert(item, QString::fromUtf8(m.caption));
            }
        }
    // Other direction: an action that names a menu must have been met in some list above. Actions
    // with a null menu are passed over.
    for (const ActionDef& a : ActionTable::actions()) {
        if (a.menu) {
            EXPECT_TRUE(placed.contains(a.nameText())) << a.name << " names a menu that does not list it";
        }
    }
    for (const QString& name : ActionTable::bannerActions())
        EXPECT_NE(ActionTable::byName(name), nullptr) << name.toStdString();
    QSet<QString> names;
    for (const ActionDef& a : ActionTable::actions()) {
        EXPECT_FALSE(names.contains(a.nameText())) << "duplicate " << a.name;
        names.insert(a.nameText());
    }
    // Adding or removing an action means changing this number too.
    EXPECT_EQ(ActionTable::actions().size(), 177);
}

// Where several actions carry one code, the earlier row wins the lookup, so moving rows can change
// which action a code opens.
TEST(ActionTable, SharedCodesReachTheFirstActionInListOrder)
{
    const struct {
        int code;
        const char* action;
    } cases[] = {
        {2012, "CM_Kind"}, {2017001, "CM_Calibrate"}, {3014, "RE_Abnormity"},
        {3015, "RE_Loss"}, {3017, "RE_Audit"},       {2010, "CM_Files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const ActionDef* a = ActionTable::firstByTag(c.code);
        ASSERT_NE(a, nullptr);
        // Compares the characters; EXPECT_EQ would compare the pointers.
        EXPECT_STREQ(a->name, c.action);
    }
    // A code that no action has gives null, not some default action.
    EXPECT_EQ(ActionTable::firstByTag(424242), nullptr);
    const ActionDef* calibrate = ActionTable::byName(QStringLiteral("CM_Calibrate"));
    EXPECT_EQ(calibrate->kind, ActionKind::Modal);
    EXPECT_STREQ(calibrate->preset, "ReasonIndex=0");
    EXPECT_EQ(ActionTable::byName(QStringLiteral("RE_Abnormity"))->kind, ActionKind::Nothing);
}

TEST(ActionTable, RowsCarryTheirOpeningDetails)
{
    const ActionDef* files = ActionTable::byName(QStringLiteral("CM_Files"));
    EXPECT_EQ(files->tag, 2010);
    EXPECT_EQ(files->captionText(), QStringLiteral("用户档案"));
    EXPECT_EQ(files->windowClassText(), QStringLiteral("TCM_MeterFilesMngFrm"));
    EXPECT_TRUE(files->rightsCheck);
    const ActionDef* params = ActionTable::byName(QStringLiteral("SY_Params"));
    EXPECT_EQ(params->kind, ActionKind::ShowEditDlg);
    EXPECT_STREQ(params->editMode, "M");
    EXPECT_STREQ(params->keyWhere, "RecNo =1");
    const ActionDef* regBill = ActionTable::byName(QStringLiteral("TM_RegBillNo"));
    EXPECT_TRUE(regBill->skipWhileBusy);
    EXPECT_EQ(ActionTable::byName(QStringLiteral("RE_DataImport"))->kind, ActionKind::NoHandler);
    // The std::string makes this a comparison of characters, not of addresses.
    EXPECT_EQ(ActionTable::byName(QStringLiteral("HelpContents1"))->shortcut, std::string("F1"));
    // The "&" is part of the stored caption: Qt reads it as the mark of the menu's access key, X.
    EXPECT_EQ(ActionTable::byName(QStringLiteral("SY_Exit"))->captionText(), QStringLiteral("退出系统(&X)"));
}

TEST(ActionVisibility, CodedMenusAndActionsFollowTheGrantedCodes)
{
    // Grants 1006, 20 and 2010 but not 10. The system menu must still show, while SY_Power inside
    // it stays hidden.
    const ActionVisibility rule(QSet<int>{1006, 20, 2010});
    const auto& menus = ActionTable::menus();
    // Returns a copy, and an empty MenuDef for an unknown tag.
    auto menu = [&](int tag) {
        for (const auto& m : menus)
            if (m.tag == tag)
                return m;
        return MenuDef{};
    };
    EXPECT_TRUE(rule.menuVisible(menu(10))) << "exit and re-login are always there, and so is their menu";
    EXPECT_FALSE(rule.actionVisible(*ActionTable::byName(QStringLiteral("SY_Power"))))
        << "without code 10 the system menu shows only what is granted";
    EXPECT_TRUE(rule.menuVisible(menu(20)));
    EXPECT_TRUE(rule.menuVisible(menu(0))) << "the window menu is never hidden";
    EXPECT_TRUE(rule.actionVisible(*ActionTable::byName(QStringLiteral("SY_EditPass"))));
    EXPECT_FALSE(rule.actionVisible(*ActionTable::byName(QStringLiteral("TM_BatPrint"))));
    for (const char* always : {"HelpAbout", "ActNavigate", "BK_PersonOutDisk", "RepWaterCount"})
        EXPECT_TRUE(rule.actionVisible(*ActionTable::byName(QString::fromLatin1(always)))) << always;
    // The arrears list of advance customers names phones and debts: its own right.
    EXPECT_EQ(ActionTable::byName(QStringLiteral("AD_Detail"))->tag, 5312);
    const ActionDef& derate = *ActionTable::byName(QStringLiteral("CH_Derate"));
    // Hidden at the start is not hidden for good: without its right the action stays away, and a
    // rule granting 4005 shows it.
    EXPECT_TRUE(derate.hiddenAtStart);
    EXPECT_FALSE(rule.actionVisible(derate));
    EXPECT_TRUE(ActionVisibility(QSet<int>{4005}).actionVisible(derate));
    // Enabling is asked of the class, not of a rule, so the granted codes play no part: this
    // action is disabled for everyone.
    EXPECT_FALSE(ActionVisibility::actionEnabled(*ActionTable::byName(QStringLiteral("RepWaterDay"))));
}

TEST(ActionVisibility, AnOperatorWithoutRightsCanStillLogOffAndLeave)
{
    // The empty set is the strictest case: whatever shows here shows for every operator.
    const ActionVisibility none(QSet<int>{});
    for (const char* always : {"SY_ReLogin", "SY_Exit"}) {
        const ActionDef& a = *ActionTable::byName(QString::fromLatin1(always));
        EXPECT_TRUE(none.actionVisible(a)) << always;
        EXPECT_FALSE(a.rightsCheck) << always;
        EXPECT_STREQ(a.menu, "系统管理") << always;
    }
    // With no codes, exactly the menus tagged 0 and 10 remain; any other menu that appears fails
    // here.
    for (const MenuDef& m : ActionTable::menus())
        EXPECT_EQ(none.menuVisible(m), m.tag == 0 || m.tag == 10) << m.caption;
}

TEST(ActionTable, CarryForwardIsInTheSystemMenu)
{
    const ActionDef& carry = *ActionTable::byName(QStringLiteral("SY_IniData"));
    EXPECT_EQ(carry.tag, 1011);
    EXPECT_STREQ(carry.menu, "系统管理");
    EXPECT_TRUE(carry.rightsCheck);
    // indexOf() gives -1 for a missing item, and an index plus one is at least 0, so this also
    // fails when SY_IniData is not in the list.
    for (const MenuDef& m : ActionTable::menus())
        if (m.tag == 10)
            EXPECT_EQ(m.items.indexOf(QStringLiteral("SY_IniData")), m.items.indexOf(QStringLiteral("SY_MonthCheck")) + 1)
                << "beside the month close it follows";
}
