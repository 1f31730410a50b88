// The small rules of the rights administration, without a database.

#include "MainFrm/admin/AdminRules.h"
#include "MainFrm/admin/PasswordLogic.h"

#include <gtest/gtest.h>

using namespace aq;

namespace {

// Checks pure functions by tables of inputs and expected answers: which codes are built in, which
// characters a code may hold, how company lists are split and joined, which operators a group
// shows, and when a new password is refused. Codes for system groups and operators are compared
// whole, after trimming and without regard to case, so " Admin " counts but "admin2" and "11" do
// not. The two kinds are separate: "admin" is a system group here, not a system operator.
TEST(AdminRules, SystemGroupsAndOperatorsWhateverTheirCase) {
    const struct {
        const char* code;
        bool systemGroup;
        bool systemOperator;
    } cases[] = {{"1", true, false},       {"admin", true, false},   {"ADMIN", true, false},
                 {" Admin ", true, false}, {"admin2", false, false}, {"11", false, false},
                 {"system", false, true},  {"SYSTEM", false, true},  {"systems", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(admin::isSystemGroup(QString::fromLatin1(c.code)), c.systemGroup);
        EXPECT_EQ(admin::isSystemOperator(QString::fromLatin1(c.code)), c.systemOperator);
    }
}

TEST(AdminRules, OperatorCodesWithQuotesOrComparisonsAreRefused) {
    for (const char* bad : {"a'b", "a=b", "a>b", "<a"})
        EXPECT_TRUE(admin::hasIllegalCodeChars(QString::fromLatin1(bad))) << bad;
    // Read as UTF-8 because one accepted code is Chinese; Latin-1 would turn it into other
    // characters and test the wrong text.
    for (const char* good : {"a01", "li.si", "王五"})
        EXPECT_FALSE(admin::hasIllegalCodeChars(QString::fromUtf8(good))) << good;
}

TEST(AdminRules, CompanyListsNameWholeCodes) {
    const QString list = QStringLiteral("01;011;");
    EXPECT_TRUE(admin::companyListHas(list, QStringLiteral("01")));
    // 01 is not found by accident inside 011, nor the reverse: a plain substring search would also
    // accept "1" and "11", which the loop below rules out.
    EXPECT_TRUE(admin::companyListHas(list, QStringLiteral("011")));
    for (const char* absent : {"1", "11", "0", ""})
        EXPECT_FALSE(admin::companyListHas(list, QString::fromLatin1(absent))) << absent;
    // Splitting trims each code and drops empty parts, so the doubled and the closing semicolon
    // add no entry.
    EXPECT_EQ(admin::companyList(QStringLiteral(" 01 ;;02;")),
              (QStringList{QStringLiteral("01"), QStringLiteral("02")}));
    // Joining ends every code with a semicolon, the last one included; no codes give an empty
    // text, not a lone semicolon.
    EXPECT_EQ(admin::joinCodes({QStringLiteral("01"), QStringLiteral("011")}), QStringLiteral("01;011;"));
    EXPECT_EQ(admin::joinCodes({}), QString());
}

TEST(AdminRules, TheOperatorListOfAGroup) {
    // The root lists every operator; a branch session sees its own company's.
    EXPECT_TRUE(admin::groupUsersCondition(QStringLiteral("1"), QStringLiteral("00"), 0).isEmpty());
    EXPECT_EQ(admin::groupUsersCondition(QStringLiteral("1"), QStringLiteral("01"), 1),
              Condition::eq(QStringLiteral("coCompanyCode"), QStringLiteral("01")));
    EXPECT_EQ(admin::groupUsersCondition(QStringLiteral("rd"), QStringLiteral("00"), 0),
              Condition::eq(QStringLiteral("sgGroupCode"), QStringLiteral("rd")));
    // A branch session on an ordinary group needs both limits, the group first and then the
    // company.
    EXPECT_EQ(admin::groupUsersCondition(QStringLiteral("rd"), QStringLiteral("01"), 1),
              Condition::all({Condition::eq(QStringLiteral("sgGroupCode"), QStringLiteral("rd")),
                              Condition::eq(QStringLiteral("coCompanyCode"), QStringLiteral("01"))}));
    // The root reads a statement of its own, since its condition never names a group.
    EXPECT_EQ(admin::groupUsersStatement(QStringLiteral("1")), QStringLiteral("SY_PowerMng.users"));
    EXPECT_EQ(admin::groupUsersStatement(QStringLiteral("rd")), QStringLiteral("SY_PowerMng.groupUsers"));
}

// The refusal is a text and an empty one means accepted. Case and trailing spaces count, and the
// comparison comes before the test for emptiness: "" against "x" is a mismatch, while "" against
// "" is reported as empty.
TEST(PasswordRules, TheNewPasswordIsCheckedExactlyBeforeAnythingIsSent) {
    const struct {
        const char* password;
        const char* confirmation;
        QString refusal;
    } cases[] = {{"Secret", "secret", passwords::mismatchText()},
                 {"secret", "secret ", passwords::mismatchText()},
                 {"", "", passwords::emptyText()},
                 {"", "x", passwords::mismatchText()},
                 {"Secret", "Secret", QString()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        EXPECT_EQ(passwords::checkNew(QString::fromLatin1(c.password), QString::fromLatin1(c.confirmation)),
                  c.refusal);
    }
}

} // namespace
