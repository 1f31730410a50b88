// The pickers' conditions and checks without a database: what each search
// sends (fields, operators, values; never text to paste), the criteria form's
// checks, the meter number and the monitored-meter refusals.

#include "MainFrm/pickers/PickerSearch.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace aq;
using namespace aq::pickers;

namespace {

// Each test hands plain values to a search function and compares the whole Condition it returns
// with one built by hand, so a missing, extra or differently typed part fails. The scope decides
// whether a company condition joins the user's own: kHead adds none, kBranch adds its company.
// Refusals and blank checks are compared by their exact message, with nullopt or an empty string
// for no objection. The tests share only constants and can run in any order.
const SearchScope kHead{QStringLiteral("00"), true};
// The trailing blank is deliberate: the expected conditions hold "01", so the company code has to
// be trimmed on its way into the condition.
const SearchScope kBranch{QStringLiteral("01 "), false};

// Builds the expected text comparison with the text unchanged; wildcards are neither added nor
// escaped at this level, the operator alone says how to match.
Condition like(CondOp op, const char* field, const QString& text) {
    return Condition::compare(QString::fromLatin1(field), op, text);
}

// Ticks each listed criterion and stores its value under the same number; criteria not listed stay
// unticked.
CustCriteria criteria(std::initializer_list<std::pair<int, QVariant>> set) {
    CustCriteria c;
    for (const auto& [n, v] : set) {
        c.checked[size_t(n)] = true;
        c.value[size_t(n)] = v;
    }
    return c;
}

TEST(PickerSearch, QuickCustomerSearchMatchesEachFilledBoxAnywhere) {
    // The blank, the quote and the percent sign come through as typed. Boxes left empty add no
    // condition, so two filled boxes give exactly two parts.
    EXPECT_EQ(customerQuick(kHead, QStringLiteral("03 "), {}, QStringLiteral("东'街%"), {}),
              Condition::all({like(CondOp::Contains, "CustID", QStringLiteral("03 ")),
                              like(CondOp::Contains, "Address", QStringLiteral("东'街%"))}));
    EXPECT_EQ(customerQuick(kBranch, {}, QStringLiteral("张"), {}, QStringLiteral("139")),
              Condition::all({Condition::eq(QStringLiteral("CompanyCode"), QStringLiteral("01")),
                              like(CondOp::Contains, "FullName", QStringLiteral("张")),
                              like(CondOp::Contains, "Phone", QStringLiteral("139"))}));
    // For the head company nothing is left to restrict, so the result is an empty condition rather
    // than one with empty comparisons.
    EXPECT_TRUE(customerQuick(kHead, {}, {}, {}, {}).isEmpty());
}

TEST(PickerSearch, AdvancedCustomerSearch) {
    // Criterion 9 is ticked too, but no part of the expected condition comes from it: the customer
    // search leaves the meter number out. Criteria 3 and 5 each search several columns joined by
    // any, while 1 and 7 must match whole.
    const CustCriteria c = criteria({{1, QStringLiteral("0301001")}, {3, QStringLiteral("张")},
                                     {5, QStringLiteral("139")}, {7, QStringLiteral("B1")}, {9, QStringLiteral("M1")}});
    EXPECT_EQ(customerAdvanced(kBranch, c),
              Condition::all({Condition::eq(QStringLiteral("CompanyCode"), QStringLiteral("01")),
                              Condition::eq(QStringLiteral("CustID"), QStringLiteral("0301001")),
                              Condition::any({like(CondOp::Contains, "FullName", QStringLiteral("张")),
                                              like(CondOp::Contains, "CustName", QStringLiteral("张")),
                                              like(CondOp::Contains, "AccName", QStringLiteral("张"))}),
                              Condition::any({like(CondOp::Contains, "Phone", QStringLiteral("139")),
                                              like(CondOp::Contains, "tMobile", QStringLiteral("139"))}),
                              Condition::eq(QStringLiteral("BankCode"), QStringLiteral("B1"))}));
}

TEST(PickerSearch, TreeNodes) {
    // The area is trimmed and given the dash before matching, so 03 finds book 03-01 but would not
    // take in a book such as 031-01.
    EXPECT_EQ(customerTreeNode(1, QStringLiteral("03 ")), like(CondOp::StartsWith, "AreaBook", QStringLiteral("03-")));
    EXPECT_EQ(customerTreeNode(2, QStringLiteral("03-01")), Condition::eq(QStringLiteral("AreaBook"), QStringLiteral("03-01")));
    // Levels other than 1 and 2 give nullopt, which differs from an empty condition: a caller has
    // to test the result before dereferencing it.
    EXPECT_EQ(customerTreeNode(0, QStringLiteral("00")), std::nullopt);
    EXPECT_EQ(customerTreeNode(3, QStringLiteral("03")), std::nullopt);
    // The last argument chooses the meters by ReMove: 1 asks for true here, and 0 asks for false
    // in the advanced search below.
    EXPECT_EQ(meterTreeNode(2, QStringLiteral("03-01"), 1),
              Condition::all({Condition::eq(QStringLiteral("Enabled"), false), Condition::eq(QStringLiteral("ReMove"), true),
                              Condition::eq(QStringLiteral("AreaBook"), QStringLiteral("03-01"))}));
    EXPECT_EQ(meterFilesTreeNode(1, QStringLiteral("03")),
              Condition::all({Condition::eq(QStringLiteral("DelFlag"), false),
                              like(CondOp::StartsWith, "AreaBook", QStringLiteral("03-"))}));
}

TEST(PickerSearch, MeterQuickSearchTakesTheNumberWhole) {
    // Unlike the customer search, which matches a number anywhere, this one trims it and compares
    // it whole, while the address still matches anywhere.
    EXPECT_EQ(meterQuick(kHead, 1, QStringLiteral("0301001 "), {}, QStringLiteral("东")),
              Condition::all({Condition::eq(QStringLiteral("ReMove"), true),
                              Condition::eq(QStringLiteral("CustID"), QStringLiteral("0301001")),
                              like(CondOp::Contains, "Address", QStringLiteral("东"))}));
}

// One row of the table below: a name for the failure trace, the ticked criteria as number and
// value, and the conditions they should add.
struct MeterCase {
    const char* name;
    std::vector<std::pair<int, QVariant>> set;
    QList<Condition> expected; ///< after ReMove
};

TEST(PickerSearch, AdvancedMeterSearchRanges) {
    const QDate d1(2024, 1, 2), d2(2024, 3, 5);
    // The lower bound is midnight at the start of the day and the upper bound is midnight after
    // the last day, excluded. For 2 January to 5 March that is from 2 January 00:00 to before 6
    // March 00:00, so any time on 5 March still counts.
    const Condition from = Condition::compare(QStringLiteral("FixDate"), CondOp::Ge, QDateTime(d1, QTime(0, 0)));
    // An upper bound alone (10 or 12) adds nothing. A lower bound alone means equality for the
    // number and that single day for the date; only both together make a range.
    const MeterCase cases[] = {
        {"OnlyNumberTo", {{10, QStringLiteral("M9")}}, {}},
        {"NumberFrom", {{9, QStringLiteral("M1")}}, {Condition::eq(QStringLiteral("MeterNo"), QStringLiteral("M1"))}},
        {"NumberFromTo",
         {{9, QStringLiteral("M1")}, {10, QStringLiteral("M9")}},
         {Condition::between(QStringLiteral("MeterNo"), QStringLiteral("M1"), QStringLiteral("M9"))}},
        {"OnlyDateTo", {{12, d2}}, {}},
        {"OneDay",
         {{11, d1}},
         {from, Condition::compare(QStringLiteral("FixDate"), CondOp::Lt, QDateTime(d1.addDays(1), QTime(0, 0)))}},
        {"Days",
         {{11, d1}, {12, d2}},
         {from, Condition::compare(QStringLiteral("FixDate"), CondOp::Lt, QDateTime(d2.addDays(1), QTime(0, 0)))}},
        {"Card", {{2, QStringLiteral("K1")}}, {Condition::eq(QStringLiteral("CardNo"), QStringLiteral("K1"))}},
        {"Lookups",
         {{14, QStringLiteral("W1")}, {20, QStringLiteral("1")}, {21, QStringLiteral("L")}},
         {Condition::eq(QStringLiteral("WRKinds"), QStringLiteral("W1")),
          Condition::eq(QStringLiteral("CurrState"), QStringLiteral("1")),
          Condition::eq(QStringLiteral("LevelCode"), QStringLiteral("L"))}},
        {"Texts",
         {{13, QStringLiteral("路")}, {22, QStringLiteral("P_")}},
         {like(CondOp::Contains, "FixAddr", QStringLiteral("路")), like(CondOp::Contains, "ProductNo", QStringLiteral("P_"))}},
    };
    for (const MeterCase& m : cases) {
        // All rows share one assertion, so the trace is what tells which row failed.
        SCOPED_TRACE(m.name);
        CustCriteria c;
        for (const auto& [n, v] : m.set) {
            c.checked[size_t(n)] = true;
            c.value[size_t(n)] = v;
        }
        // The ReMove condition stands first even for rows that expect nothing more.
        EXPECT_EQ(meterAdvanced(kHead, 0, c),
                  Condition::all(QList<Condition>{Condition::eq(QStringLiteral("ReMove"), false)} + m.expected));
    }
}

TEST(PickerSearch, CriteriaChecks) {
    CustCriteria c;
    EXPECT_FALSE(c.anyChecked());
    // Zero means that no ticked criterion lacks a value; unticked ones are not counted as blank.
    EXPECT_EQ(c.firstBlank(), 0);
    c.checked[3] = true;
    c.value[3] = QStringLiteral("张");
    c.checked[11] = true;
    // A QVariant that holds an invalid date is not an empty QVariant, yet it must count as blank.
    c.value[11] = QDate();
    c.checked[20] = true;
    EXPECT_TRUE(c.anyChecked());
    // Both 11 and 20 are blank now, and the lower number is reported first. Once 11 has a date, 20
    // follows, which never got a value.
    EXPECT_EQ(c.firstBlank(), 11);
    c.value[11] = QDate(2024, 1, 1);
    EXPECT_EQ(c.firstBlank(), 20);
    EXPECT_EQ(CustCriteria::blankMessage(20), QStringLiteral("请选择当前水表状态!"));
    EXPECT_EQ(CustCriteria::blankMessage(0), QString());
    EXPECT_EQ(noCriterionMessage(), QStringLiteral("未输入任何条件,请输入要查询的条件!"));
}

TEST(PickerSearch, MeterNumberNeedsEightCharacters) {
    EXPECT_EQ(meterNumberRefusal(QStringLiteral("M030100")), QStringLiteral("用户编号编号不能小于8位，请重新输入!"));
    // Ten characters as typed but seven after trimming, so the length is measured on the trimmed
    // text.
    EXPECT_EQ(meterNumberRefusal(QStringLiteral(" M030100  ")), QStringLiteral("用户编号编号不能小于8位，请重新输入!"));
    EXPECT_EQ(meterNumberRefusal(QStringLiteral("M0301001")), std::nullopt);
}

TEST(PickerSearch, MonitoredMeterRefusalsInTheirOrder) {
    const QString other = QStringLiteral("水表编号为：M1的用户不是本公司的，您没有权限编辑,请核对后重新输入!");
    // All three flags are set, but the company is checked first. The number is trimmed in the
    // message: "M1 " appears as M1.
    EXPECT_EQ(meterPickRefusal(QStringLiteral("00"), QStringLiteral("M1 "), QStringLiteral("01"), true, true, true), other);
    EXPECT_EQ(meterPickRefusal(QStringLiteral("00"), QStringLiteral("M1"), QStringLiteral("00 "), true, true, true),
              QStringLiteral("此用户已经销户，不能选择!"));
    // Company codes match regardless of case, as here, and of trailing blanks, as in the call
    // before. With the closed account out of the way, the removed meter is reported ahead of the
    // monitored one.
    EXPECT_EQ(meterPickRefusal(QStringLiteral("ab"), QStringLiteral("M1"), QStringLiteral("AB"), false, true, true),
              QStringLiteral("此水表已经拆除，不能选择!"));
    EXPECT_EQ(meterPickRefusal(QStringLiteral("00"), QStringLiteral("M1"), QStringLiteral("00"), false, false, true),
              QStringLiteral("此水表已经是监控水表，请选择其它水表!"));
    EXPECT_EQ(meterPickRefusal(QStringLiteral("00"), QStringLiteral("M1"), QStringLiteral("00"), false, false, false),
              std::nullopt);
}

TEST(PickerSearch, OperatorSearchesAndPickedLists) {
    EXPECT_EQ(operatorsQuick(kBranch, QStringLiteral("z"), {}),
              Condition::all({Condition::eq(QStringLiteral("suComanyCode"), QStringLiteral("01")),
                              like(CondOp::Contains, "suUserCode", QStringLiteral("z"))}));
    EXPECT_EQ(operatorsOfGroup(QStringLiteral("pj ")), Condition::eq(QStringLiteral("sgGroupCode"), QStringLiteral("pj")));
    QStringList picked;
    // The code is stored trimmed, so "li" is then a duplicate: addPicked returns false and leaves
    // the list and its order as they were.
    EXPECT_TRUE(addPicked(picked, QStringLiteral(" li ")));
    EXPECT_FALSE(addPicked(picked, QStringLiteral("li")));
    EXPECT_TRUE(addPicked(picked, QStringLiteral("wang")));
    EXPECT_EQ(picked, (QStringList{QStringLiteral("li"), QStringLiteral("wang")}));
}

} // namespace
