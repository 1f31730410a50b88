// Chinese capital money numerals: one table of amounts and their texts.
#include "platform/report/BigCurrNum.h"

#include <gtest/gtest.h>
#include <limits>

using aq::Decimal;
using aq::report::BigCurrNum;

// Covers where a zero is spoken (1.05 needs one, 0.05 does not), where the closing 整 appears, and
// rounding to two places: 10000.004 loses its tail and 2.995 becomes 3.
TEST(BigCurrNum, WritesTheAmountsOfTheTable)
{
    struct Case {
        Decimal amount;
        const char* text;
    };
    // The last two rows are the limits of the stored 64-bit integer, which counts ten-thousandths.
    // The smallest value has no positive counterpart in int64_t, so its sign cannot simply be
    // flipped.
    const Case cases[] = {
        {Decimal::fromString(u"0.00"), "零元整"},
        {Decimal::fromString(u"0.05"), "伍分"},
        {Decimal::fromString(u"0.50"), "伍角整"},
        {Decimal::fromString(u"0.55"), "伍角伍分"},
        {Decimal::fromString(u"1.05"), "壹元零伍分"},
        {Decimal::fromString(u"10.00"), "壹拾元整"},
        {Decimal::fromString(u"10.50"), "壹拾元伍角整"},
        {Decimal::fromString(u"123.45"), "壹佰贰拾叁元肆角伍分"},
        {Decimal::fromString(u"1010"), "壹仟零壹拾元整"},
        {Decimal::fromString(u"100001"), "壹拾万零壹元整"},
        {Decimal::fromString(u"100000010.10"), "壹亿零壹拾元壹角整"},
        {Decimal::fromString(u"1000000000000"), "壹万亿元整"},
        {Decimal::fromString(u"10000.004"), "壹万元整"},
        {Decimal::fromString(u"2.995"), "叁元整"},
        {Decimal::fromString(u"-10.00"), "负壹拾元整"},
        {Decimal::fromString(u"-0.05"), "负伍分"},
        {Decimal::fromUnits(std::numeric_limits<int64_t>::max()),
         "玖佰贰拾贰万叁仟叁佰柒拾贰亿零叁佰陆拾捌万伍仟肆佰柒拾柒元伍角捌分"},
        {Decimal::fromUnits(std::numeric_limits<int64_t>::min()),
         "负玖佰贰拾贰万叁仟叁佰柒拾贰亿零叁佰陆拾捌万伍仟肆佰柒拾柒元伍角捌分"},
    };
    for (const Case& c : cases) {
        // Names the amount in a failure, since the loop shares one EXPECT_EQ.
        SCOPED_TRACE(c.amount.toString().toStdString());
        EXPECT_EQ(BigCurrNum(c.amount), QString::fromUtf8(c.text));
    }
}
