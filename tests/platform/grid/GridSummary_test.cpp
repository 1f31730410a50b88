/*
 * Checks how a footer value is computed over a range of dataset rows and then turned into text,
 * along with the tables that link summary kinds, menu rules and dialog texts. compute takes a
 * field, a kind and an inclusive row range and gives a variant, null where there is no answer;
 * format turns that variant into the cell text, and null into an empty text. Number results for
 * decimal and float columns are exact decimals, so the tests compare them for equality without a
 * tolerance.
 */
#include "platform/grid/GridSummary.h"
#include "tests/platform/grid/GridFixture.h"

#include <gtest/gtest.h>

using namespace aq;
using namespace aq::test;

namespace {

// One footer cell: the field, what is computed, the column's format and the text expected in the
// cell.
struct SummaryCase {
    const char* field;
    SummaryKind kind;
    const char* format;
    const char* expected;
};

} // namespace

// Every kind on integer, money, date and text columns, with the formats the
// settings dialog gives them and with the field's own display format.
TEST(GridSummary, EachKindOnEachColumnType)
{
    ClientDataSet ds;
    openReadings(ds);
    // One of the seven quantities and one of the amounts are empty. Averages divide by the six
    // values present, 1234718.39 / 6 = 205786.3983, while Count counts rows and gives 7. An empty
    // format falls back to the field's own display format. Dates keep the words of a format but
    // ignore its number pattern, so "最大值:#0.00" gives "最大值:2024-04-20". Text has a minimum and
    // maximum but no sum, and a sum of dates is an empty text rather than 0.
    const SummaryCase cases[] = {
        {"Qty", SummaryKind::Sum, "0.00", "75.00"},
        {"Qty", SummaryKind::Count, "共:#0 条", "共:7 条"},
        {"Qty", SummaryKind::Avg, "平均:#0", "平均:13"}, // 75 / 6 values = 12.5, halves away from zero
        {"Qty", SummaryKind::Min, "最小值:#0.00", "最小值:3.00"},
        {"Qty", SummaryKind::Max, "最大值:#0.00", "最大值:30.00"},
        {"Qty", SummaryKind::Sum, "", "75"},
        {"Amount", SummaryKind::Sum, "0.0000", "1234718.3900"},
        {"Amount", SummaryKind::Sum, "0.00", "1234718.39"},
        {"Amount", SummaryKind::Sum, "", "1,234,718.39"}, // the field's display format
        {"Amount", SummaryKind::Avg, "0.0000", "205786.3983"},
        {"Amount", SummaryKind::Min, "最小值:#0.00", "最小值:-5.13"},
        {"Amount", SummaryKind::Max, "最大值:#0.00", "最大值:1234567.89"},
        {"Amount", SummaryKind::Count, "共:#0 条", "共:7 条"},
        {"ReadDate", SummaryKind::Min, "最小值:#0.00", "最小值:2023-12-31"},
        {"ReadDate", SummaryKind::Max, "最大值:#0.00", "最大值:2024-04-20"},
        {"ReadDate", SummaryKind::Max, "", "2024-04-20"},
        {"ReadDate", SummaryKind::Count, "共:#0 条", "共:7 条"},
        {"ReadDate", SummaryKind::Sum, "0.00", ""},
        {"ReadDate", SummaryKind::Avg, "平均:#0", ""},
        {"CustID", SummaryKind::Count, "共:#0 条", "共:7 条"},
        {"CustID", SummaryKind::Min, "最小值:#0.00", "最小值:0101001"},
        {"CustID", SummaryKind::Max, "最大值:#0.00", "最大值:0101007"},
        {"CustID", SummaryKind::Sum, "0.00", ""},
        {"Qty", SummaryKind::None, "0.00", ""},
    };
    for (const SummaryCase& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + summaryKindName(c.kind).toStdString() + " " + c.format);
        const int f = ds.fieldIndex(QString::fromLatin1(c.field));
        // Both ends of the range are included, so the last row is recordCount() - 1.
        const QVariant v = gridsummary::compute(ds, f, c.kind, 0, ds.recordCount() - 1);
        const FieldInfo& info = ds.fieldInfo(f);
        EXPECT_EQ(gridsummary::format(c.kind, QString::fromUtf8(c.format), info.def.type, info.displayFormat, v),
                  QString::fromUtf8(c.expected));
    }
}

TEST(GridSummary, MoneySumsAreExactToTheLastPlace)
{
    ClientDataSet ds;
    ds.addField(QStringLiteral("Amount"), FieldType::Decimal);
    ds.addField(QStringLiteral("Reading"), FieldType::Float);
    ds.createDataSet();
    ds.disableControls();
    for (int i = 0; i < 10000; ++i) {
        ds.append();
        // One unit is the smallest step of the type, 0.0001.
        ds.fieldByName(QStringLiteral("Amount")).setValue(QVariant::fromValue(Decimal::fromUnits(1)));
        // 0.1 has no exact binary form, so adding the doubles themselves would drift.
        ds.fieldByName(QStringLiteral("Reading")).setValue(0.1);
        ds.post();
    }
    ds.enableControls();
    const QVariant sum = gridsummary::compute(ds, 0, SummaryKind::Sum, 0, ds.recordCount() - 1);
    ASSERT_EQ(sum.metaType(), QMetaType::fromType<Decimal>());
    EXPECT_EQ(sum.value<Decimal>(), Decimal(1)) << "10000 x 0.0001";
    // Binary doubles summed naively give 1000.0000000001588; each reading is taken to four places.
    const QVariant readings = gridsummary::compute(ds, 1, SummaryKind::Sum, 0, ds.recordCount() - 1);
    // A float column also sums to a Decimal: 10000 readings, each taken as exactly 0.1000, make
    // exactly 1000.
    EXPECT_EQ(readings.value<Decimal>(), Decimal(1000));
    // The average of equal values must be that value again: 1 / 10000 = 0.0001, one unit.
    EXPECT_EQ(gridsummary::compute(ds, 0, SummaryKind::Avg, 0, ds.recordCount() - 1).value<Decimal>(),
              Decimal::fromUnits(1));
    // Ranges: a group's rows only; an empty range sums to 0 and has no minimum.
    EXPECT_EQ(gridsummary::compute(ds, 0, SummaryKind::Sum, 10, 19).value<Decimal>(), Decimal::fromUnits(10));
    EXPECT_EQ(gridsummary::compute(ds, 0, SummaryKind::Count, 10, 19).toLongLong(), 10);
    // A last row before the first is how an empty range is written.
    EXPECT_EQ(gridsummary::compute(ds, 0, SummaryKind::Sum, 5, 4).value<Decimal>(), Decimal(0));
    EXPECT_TRUE(gridsummary::compute(ds, 0, SummaryKind::Min, 5, 4).isNull());
}

TEST(GridSummary, OverflowGivesNoValueRatherThanAWrongOne)
{
    ClientDataSet ds;
    ds.addField(QStringLiteral("Big"), FieldType::LargeInt);
    ds.createDataSet();
    for (int i = 0; i < 2; ++i) {
        ds.append();
        // Two of these make 2^64 - 4, more than a qlonglong can hold; wrapped round, the sum would
        // read -4. The result must be null, and the footer then stays empty.
        ds.fieldByName(QStringLiteral("Big")).setValue(std::numeric_limits<qlonglong>::max() - 1);
        ds.post();
    }
    EXPECT_TRUE(gridsummary::compute(ds, 0, SummaryKind::Sum, 0, 1).isNull());
    EXPECT_EQ(gridsummary::format(SummaryKind::Sum, QStringLiteral("0.00"), FieldType::LargeInt, QString(), QVariant()),
              QString());
}

TEST(GridSummary, MenuRulesByFieldType)
{
    // These rules say what is offered for a type, not what compute can do: text is refused a
    // minimum here, yet the table above computes one for CustID. LargeInt gets neither sum nor
    // minimum, unlike the smaller integer types.
    struct Rule {
        FieldType type;
        bool sum;
        bool minMax;
    } rules[] = {
        {FieldType::SmallInt, true, true},  {FieldType::Integer, true, true},   {FieldType::Float, true, true},
        {FieldType::Decimal, true, true},   {FieldType::AutoInc, true, true},   {FieldType::LargeInt, false, false},
        {FieldType::Date, false, true},     {FieldType::Time, false, true},     {FieldType::DateTime, false, true},
        {FieldType::String, false, false},  {FieldType::WideString, false, false}, {FieldType::Boolean, false, false},
        {FieldType::Memo, false, false},    {FieldType::Blob, false, false},
    };
    for (const Rule& r : rules) {
        SCOPED_TRACE(int(r.type));
        EXPECT_EQ(gridsummary::sumAllowed(r.type), r.sum);
        EXPECT_EQ(gridsummary::minMaxAllowed(r.type), r.minMax);
    }
}

TEST(GridSummary, DialogTextsAndFormats)
{
    const struct {
        const char* text;
        SummaryKind kind;
        const char* format;
    } rows[] = {
        {"无", SummaryKind::None, ""},          {"求和", SummaryKind::Sum, "0.00"},
        {"最小值", SummaryKind::Min, "最小值:#0.00"}, {"最大值", SummaryKind::Max, "最大值:#0.00"},
        {"计数", SummaryKind::Count, "共:#0 条"},  {"平均值", SummaryKind::Avg, "平均:#0"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        // Each kind has two spellings, the text shown in the dialog and a separate name, and both
        // must lead back to the same kind.
        EXPECT_EQ(summaryKindText(r.kind), QString::fromUtf8(r.text));
        EXPECT_EQ(summaryKindFromText(QString::fromUtf8(r.text)), r.kind);
        EXPECT_EQ(summaryDefaultFormat(r.kind), QString::fromUtf8(r.format));
        EXPECT_EQ(summaryKindFromName(summaryKindName(r.kind)), r.kind);
    }
    // An unknown text falls back to no summary instead of failing.
    EXPECT_EQ(summaryKindFromText(QStringLiteral("其它")), SummaryKind::None);
    EXPECT_EQ(alignmentFromText(QStringLiteral("左对齐")), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(alignmentFromText(QStringLiteral("右对齐")), Qt::AlignRight | Qt::AlignVCenter);
    // The text holds two spaces between the characters, and they are part of what is compared and
    // given back.
    EXPECT_EQ(alignmentFromText(QStringLiteral("居  中")), Qt::AlignHCenter | Qt::AlignVCenter);
    // An unknown alignment falls back to centred, so a text that does not match changes the layout
    // without an error.
    EXPECT_EQ(alignmentFromText(QStringLiteral("随便")), Qt::AlignHCenter | Qt::AlignVCenter);
    EXPECT_EQ(alignmentText(Qt::AlignHCenter), QStringLiteral("居  中"));
}
