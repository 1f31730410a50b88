/*
 * Checks filter texts by their effect: each is set on a dataset of four sample rows, and the IDs
 * of the rows still visible are compared with a list. A second test sets malformed texts while a
 * good filter is active and requires an error that leaves that filter working. The last one calls
 * likeMatch directly, without a dataset.
 */
#include "platform/dataset/ClientDataSet.h"
#include "tests/platform/dataset/FakeConnection.h"

#include <gtest/gtest.h>

using namespace aq;
using namespace aq::test;

namespace {

void openSample(ClientDataSet& ds)
{
    DataPacket p;
    p.fields = {fd("ID", FieldType::Integer, 0, true, true), fd("Name", FieldType::String, 20),
                fd("Selected", FieldType::Boolean), fd("Audited", FieldType::SmallInt),
                fd("Amount", FieldType::Decimal), fd("Ratio", FieldType::Float), fd("BeginDate", FieldType::Date),
                fd("Addr", FieldType::WideString, 50), fd("CountTon", FieldType::Decimal),
                fd("AvgTon", FieldType::Decimal)};
    // Row 2 has a null Addr and row 4 an empty one, so the cases can tell the two apart. Row 4
    // also lacks Ratio and BeginDate, and rows 3 and 4 have names that differ only in case.
    p.rows = {
        {1, QStringLiteral("王小明"), true, 0, dec("12.50"), 1.5, QDate(2024, 1, 5), QStringLiteral("北京路1号"), dec("120"), dec("100")},
        {2, QStringLiteral("O'Neil"), false, 0, dec("0"), 0.25, QDate(2023, 12, 31), QVariant(), dec("90"), dec("100")},
        {3, QStringLiteral("alpha"), true, 1, dec("12345678.9012"), 2.0, QDate(2024, 3, 1), QStringLiteral("Main_St"), dec("100"), dec("100")},
        {4, QStringLiteral("Alpha"), true, 0, dec("-3.0001"), QVariant(), QVariant(), QString(), dec("200"), dec("100")},
    };
    ds.openFromPacket(p);
}

// recordCount follows the active filter, so the list holds just the rows that pass, in view order.
QList<int> visibleIds(ClientDataSet& ds)
{
    QList<int> ids;
    for (int r = 0; r < ds.recordCount(); ++r)
        ids << ds.valueAt(r, ds.fieldIndex(QStringLiteral("ID"))).toInt();
    return ids;
}

struct FilterCase {
    const char* text;
    // Compared including the order, so the IDs must stand in the order of the sample rows.
    QList<int> ids;
    bool caseInsensitive = false;
};

} // namespace

TEST(FilterExpression, SelectsTheRowsTheWindowsExpect)
{
    // Several results show a rule. Null meets no comparison: Addr <> '' drops row 2 as well as the
    // empty row 4. The operator and binds tighter than or, so the mixed case keeps row 1; read
    // from left to right it would keep none. Arithmetic works per row: AvgTon 100 gives a limit of
    // 110, which CountTon 120 and 200 exceed but 90 and 100 do not. A blank text keeps all rows.
    const FilterCase cases[] = {
        {"Selected=1 and Audited=0", {1, 4}},
        {"Selected =true", {1, 3, 4}},
        {"Selected=false", {2}},
        {"not Selected", {2}},
        {"(Selected=1) and (Audited <>0)", {3}},
        {"Name = 'O''Neil'", {2}},
        {"Name = '王小明'", {1}},
        {"name = 'alpha'", {3}},
        {"[Name] = 'alpha'", {3}},
        {"Name = 'ALPHA'", {3, 4}, true},
        {"Name like 'al%'", {3}},
        {"Name like 'al%'", {3, 4}, true},
        {"Name like '_lpha'", {3, 4}},
        {"Name not like '%a'", {1, 2}},
        {"Addr like 'Main_St'", {3}},
        {"Addr is null", {2}},
        {"Addr is not null", {1, 3, 4}},
        {"Addr <> ''", {1, 3}},
        {"Amount > 12.5", {3}},
        {"Amount >= 12.5", {1, 3}},
        {"Amount = 12345678.9012", {3}},
        {"Amount < 0", {4}},
        {"-Amount > 3", {4}},
        {"CountTon >AvgTon * (100 + 10)/100", {1, 4}},
        {"CountTon <AvgTon * 95/100", {2}},
        {"BeginDate >= '2024-01-01'", {1, 3}},
        {"BeginDate < '2024/01/01'", {2}},
        {"ID in (1, 3)", {1, 3}},
        {"ID not in (1, 3)", {2, 4}},
        {"not (ID = 1 or ID = 2)", {3, 4}},
        {"ID = 1 or ID = 2 and Audited = 1", {1}},
        {"Ratio > 1", {1, 3}},
        {"Ratio <= 0.25", {2}},
        {"Selected <> 1", {2}},
        {"   ", {1, 2, 3, 4}},
    };
    ClientDataSet ds;
    openSample(ds);
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Set for each case because the flag stays on the dataset. Left on after the 'ALPHA' case,
        // it would let row 4 through in the next one, which expects row 3 alone.
        ds.setFilterCaseInsensitive(c.caseInsensitive);
        ds.setFilter(QString::fromUtf8(c.text));
        ds.setFiltered(true);
        EXPECT_EQ(visibleIds(ds), c.ids);
        // Switched off so that the next text is set on an unfiltered dataset and takes effect
        // through setFiltered(true).
        ds.setFiltered(false);
    }
}

TEST(FilterExpression, MalformedTextIsRefusedWithPositionAndOldFilterKept)
{
    // The messages are fragments, and two include the position, which counts characters from 1: in
    // "ID 1" the stray 1 is character 4. A bare Amount is refused because a decimal is no
    // condition, whereas a Boolean field may stand alone, as in "not Selected" above.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"Selected=", "unexpected end of text"},
        {"Selected=1 and", "unexpected end of text"},
        {"Nope = 1", "position 1: unknown field 'Nope'"},
        {"Name = 'abc", "unterminated quoted text"},
        {"(ID = 1", "')' expected"},
        {"ID = 1)", "unexpected ')'"},
        {"ID == 1", "unexpected '='"},
        {"BeginDate > 'not a date'", "'not a date' is not a valid date"},
        {"ID 1", "position 4: unexpected '1'"},
        {"Name like", "unexpected end of text"},
        {"ID = 1 # 2", "unexpected character '#'"},
        {"Amount", "a condition is expected"},
        {"Amount and ID = 1", "a condition is expected"},
        {"Addr is 1", "'null' expected"},
        {"1.2.3 = ID", "malformed number"},
        {"ID in 1", "'(' expected"},
        {"and ID = 1", "unexpected 'and'"},
    };
    ClientDataSet ds;
    openSample(ds);
    // Matches one row only, so a filter that got lost or replaced would change the visible IDs.
    ds.setFilter(QStringLiteral("ID = 2"));
    ds.setFiltered(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            // The text must be refused here, when it is set, and not later when rows are tested
            // against it.
            ds.setFilter(QString::fromUtf8(c.text));
            ADD_FAILURE() << "accepted";
        } catch (const DataSetError& e) {
            EXPECT_EQ(e.kind(), DataSetError::Kind::Filter);
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
        }
        EXPECT_EQ(ds.filter(), QStringLiteral("ID = 2"));
        // The stored text alone would not prove that the old filter still works, so the rows are
        // checked too.
        EXPECT_EQ(visibleIds(ds), QList<int>{2});
    }
}

TEST(FilterExpression, LikeWildcards)
{
    // The pattern must cover the whole text: "a_" fails on "abc" because c is left over. A % also
    // matches nothing at all, so it accepts the empty text, while _ needs exactly one character
    // and refuses it.
    const struct {
        const char* text;
        const char* pattern;
        bool ci;
        bool match;
    } cases[] = {
        {"abc", "abc", false, true},     {"abc", "a%", false, true},      {"abc", "%c", false, true},
        {"abc", "%b%", false, true},     {"abc", "a_c", false, true},     {"abc", "a_", false, false},
        {"abc", "%", false, true},       {"", "%", false, true},          {"", "_", false, false},
        {"ABC", "a%", false, false},     {"ABC", "a%", true, true},       {"aXbXc", "a%b%c", false, true},
        {"mississippi", "%iss%ppi", false, true}, {"王小明", "王%", false, true}, {"abc", "abcd", false, false},
    };
    for (const auto& c : cases) {
        // The first operand is made a std::string because two char pointers cannot be added.
        SCOPED_TRACE(std::string(c.text) + " like " + c.pattern);
        EXPECT_EQ(likeMatch(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern), c.ci), c.match);
    }
}
