// The template expression language: values of a table of expressions, the
// texts with brackets, and faulty expressions named with their position.
#include "platform/common/Decimal.h"
#include "platform/report/Expression.h"
#include "platform/report/ReportError.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace aq;
using namespace aq::report;

namespace {

// Fixed data for the expressions. A field of the one known data set is looked up like a bare name,
// so Amount and RMDBDataSet1.Amount give the same value. The data set name ignores case, the field
// names here do not.
class MapContext : public ExprContext {
public:
    bool fieldValue(const QString& ds, const QString& field, QVariant& v) override
    {
        if (ds.compare(QLatin1String("RMDBDataSet1"), Qt::CaseInsensitive) != 0)
            return false;
        return nameValue(field, v);
    }
    bool nameValue(const QString& name, QVariant& v) override
    {
        // Nothing is a known name with an empty value and returns true, while an unlisted name
        // returns false. The table needs both: an empty value lets Nothing + 1 give 1, and Unknown
        // evaluates to an empty text.
        if (name == QLatin1String("Amount"))
            v = QVariant::fromValue(Decimal::fromString(u"12.5"));
        else if (name == QLatin1String("Qty"))
            v = 3;
        else if (name == QLatin1String("Name"))
            v = QStringLiteral("王五");
        else if (name == QLatin1String("Day"))
            v = QDate(2024, 3, 5);
        else if (name == QStringLiteral("操作员"))
            v = QStringLiteral("张三");
        else if (name == QLatin1String("Nothing"))
            v = QVariant();
        else
            return false;
        return true;
    }
    // Returns the slot plus 100 instead of a real total, so a result reveals which slots were
    // asked for.
    QVariant aggregate(int slot) override { return QVariant::fromValue(Decimal(slot + 100)); }
};

// Takes the whole path of parsing, evaluating and turning into text, with a fresh context each
// time, so no expression can influence the next.
QString eval(const QString& text)
{
    MapContext ctx;
    return valueText(Expression::parse(text).evaluate(ctx));
}

} // namespace

// Checks values through their printed text, which covers arithmetic, comparison, text joining and
// the built-in functions in one table.
TEST(Expression, EvaluatesTheTable)
{
    struct Case {
        const char* expr;
        const char* value;
    };
    // Some rows fix choices that are easy to change by accident: division by zero gives an empty
    // text and not an error, 0.1 + 0.2 is exactly 0.3, ROUND takes 2.345 up to 2.35, COPY counts
    // from 1, LENGTH counts characters and not bytes, and square brackets around a name are
    // accepted.
    const Case cases[] = {
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"10 / 4", "2.5"},
        {"1 / 0", ""},
        {"0.1 + 0.2", "0.3"},
        {"-Amount", "-12.5"},
        {"RMDBDataSet1.Amount * Qty", "37.5"},
        {"RMDBDataSet1.\"Amount\" + 1", "13.5"},
        {"Nothing + 1", "1"},
        {"'客户:' + Name", "客户:王五"},
        {"Name + Nothing", "王五"},
        {"'a''b'", "a'b"},
        {"操作员", "张三"},
        {"Unknown", ""},
        {"Qty > 2 and Amount < 20", "True"},
        {"not (Qty = 3) or Name = '王五'", "True"},
        {"Qty <> 3", "False"},
        {"IIF(Qty >= 3, '多', '少')", "多"},
        {"FORMATFLOAT('#,##0.00', 1234567.5)", "1,234,567.50"},
        // A negative amount: the sign before the currency sign, as banks write it.
        {"FORMATFLOAT('￥#,##0.00', -1234.5)", "-￥1,234.50"},
        {"FORMATFLOAT('小写:¥0.00', -0.5)", "小写:-¥0.50"},
        {"FORMATFLOAT('#,##0.00元', -12)", "-12.00元"},
        {"FORMATDATETIME('yyyy年mm月dd日', Day)", "2024年03月05日"},
        {"BIGCURRNUM(Amount)", "壹拾贰元伍角整"},
        {"ROUND(2.345, 2)", "2.35"},
        {"ABS(-3)", "3"},
        {"TRIM('  x ')", "x"},
        {"UPPER('ab') + LOWER('CD')", "ABcd"},
        {"LENGTH('水费')", "2"},
        {"COPY('abcdef', 2, 3)", "bcd"},
        {"STR(Qty) + '件'", "3件"},
        {"[Qty] + [1]", "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(eval(QString::fromUtf8(c.expr)), QString::fromUtf8(c.value));
    }
}

// Aggregates are gathered while parsing, from left to right. The caller then numbers them, and
// evaluation fetches each result from the context by that number.
TEST(Expression, AggregatesAreCollectedWithTheirArguments)
{
    Expression e = Expression::parse(QStringLiteral("SUM(RMDBDataSet1.Amount) + COUNT() + MAX(Qty, MasterData2)"));
    // Must be a reference: the slots written below have to reach the expression itself, not a
    // copy.
    auto& calls = e.aggregates();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, AggregateKind::Sum);
    EXPECT_EQ(calls[1].kind, AggregateKind::Count);
    EXPECT_FALSE(calls[1].argument);
    // The second argument of MAX is kept as the name of a band and is not evaluated as a value.
    EXPECT_EQ(calls[2].band, QStringLiteral("MasterData2"));
    // Slots have to be set before evaluate(), which passes them to aggregate().
    for (size_t i = 0; i < calls.size(); ++i)
        calls[i].slot = int(i);
    MapContext ctx;
    EXPECT_EQ(valueText(e.evaluate(ctx)), QStringLiteral("303")); // 100 + 101 + 102
    // Evaluates just the inside of SUM for the current row, as needed to feed a running total; the
    // aggregate result itself plays no part.
    EXPECT_EQ(valueText(e.evaluateAggregateArgument(0, ctx)), QStringLiteral("12.5"));
}

// These faults are raised by parse() alone, before there is any data. An unknown function is
// refused here, whereas an unknown name parses and only comes out empty.
TEST(Expression, FaultsNameTheirPlace)
{
    struct Case {
        const char* expr;
        const char* contains;
    };
    const Case cases[] = {
        {"1 +", "表达式不完整"},
        {"(1 + 2", "缺少 ')'"},
        {"'open", "引号没有结束"},
        {"FOO(1)", "未知的函数 FOO"},
        {"IIF(1, 2)", "IIF 需要 3 个参数"},
        {"SUM(SUM(Qty))", "汇总函数不能嵌套"},
        {"1 2", "多余的 '2'"},
        {"Qty ; 1", "无法识别"},
        {"", "表达式为空"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        try {
            Expression::parse(QString::fromUtf8(c.expr));
            // Reached only when parse() accepts the faulty text; without it such a row would pass
            // silently.
            ADD_FAILURE() << "parsed";
        } catch (const ReportError& e) {
            EXPECT_EQ(e.kind(), ReportError::Kind::Expression);
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.contains))) << e.message().toStdString();
        }
    }
}

// Text outside brackets is literal, and a doubled opening bracket stands for one literal bracket,
// so [[x] becomes [x].
TEST(TextTemplate, SplitsLiteralsAndExpressions)
{
    const TextTemplate t = TextTemplate::parse(QStringLiteral("第[PAGE#]页 共[TOTALPAGES]页 [[x] [IIF(1=1, ']', 'y')]"));
    // Six parts also prove that the ']' inside the quoted text of IIF does not close the
    // expression.
    ASSERT_EQ(t.parts.size(), 6);
    EXPECT_EQ(t.parts[0].literal, QStringLiteral("第"));
    EXPECT_EQ(t.parts[1].expr.text(), QStringLiteral("PAGE#"));
    EXPECT_EQ(t.parts[4].literal, QStringLiteral("页 [x] "));
    // The lookup ignores case: the template spells the name in capitals.
    EXPECT_TRUE(t.mentions(QStringLiteral("totalpages")));
    EXPECT_FALSE(t.isConstant());
    EXPECT_TRUE(TextTemplate::parse(QStringLiteral("纯文本")).isConstant());
    // An opening bracket without its end is an error and is not taken as literal text.
    EXPECT_THROW(TextTemplate::parse(QStringLiteral("金额[Amount")), ReportError);
}

TEST(ExpressionValues, FormatsAndTruth)
{
    EXPECT_EQ(valueText(QVariant::fromValue(Decimal::fromString(u"1234.5")), QStringLiteral("#,##0.00")),
              QStringLiteral("1,234.50"));
    // Text that holds a number is formatted like a number when a number format is given.
    EXPECT_EQ(valueText(QStringLiteral("12.3"), QStringLiteral("0.00")), QStringLiteral("12.30"));
    EXPECT_EQ(valueText(QDate(2024, 1, 2), QStringLiteral("yyyy-mm-dd")), QStringLiteral("2024-01-02"));
    // For a truth value the format holds two texts separated by a semicolon, the first for true.
    EXPECT_EQ(valueText(true, QStringLiteral("是;否")), QStringLiteral("是"));
    EXPECT_EQ(valueText(QVariant()), QString());
    // Text counts as true unless it is empty or one of the words for no, so even x is true.
    for (const QVariant& t : {QVariant(true), QVariant(2), QVariant(QStringLiteral("是")), QVariant(QStringLiteral("x"))})
        EXPECT_TRUE(isTrue(t)) << t.toString().toStdString();
    for (const QVariant& f : {QVariant(false), QVariant(0), QVariant(QString()), QVariant(QStringLiteral("否")),
                              QVariant(QStringLiteral("false")), QVariant()})
        EXPECT_FALSE(isTrue(f)) << f.toString().toStdString();
}
