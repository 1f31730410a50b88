/*
 * Checks the decimal type used for exact amounts: parsing, printing, rounding, arithmetic and
 * conversion from double. Values carry four decimal places in a 64-bit count of units, which sets
 * the largest value at 922337203685477.5807. Results that need more places are rounded with halves
 * going away from zero, and a result out of range is an error rather than a wrapped number.
 */
#include "platform/common/Decimal.h"

#include <gtest/gtest.h>

using aq::Decimal;

// Extra digits are rounded while parsing, so -3.14155 becomes -3.1416. Printing drops trailing
// zeros, and spaces around the number are accepted.
TEST(Decimal, ParsesAndPrintsExactly) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"0", "0"},          {"12", "12"},         {"-12.5", "-12.5"},   {"+0.0001", "0.0001"},
        {"3.14159", "3.1416"}, {"-3.14155", "-3.1416"}, {"2.00004", "2"}, {" 7.10 ", "7.1"},
        {".5", "0.5"},       {"922337203685477.5807", "922337203685477.5807"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        auto d = Decimal::parse(QString::fromLatin1(c.in));
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->toString(), QString::fromLatin1(c.out));
    }
}

TEST(Decimal, RefusesMalformedText) {
    // The last text is one unit above the largest value and must be refused, not wrapped to a
    // negative.
    for (const char* in : {"", "-", ".", "1e2", "1.2.3", "abc", "12a", "1 000", "922337203685477.5808"}) {
        SCOPED_TRACE(in);
        EXPECT_FALSE(Decimal::parse(QString::fromLatin1(in)).has_value());
    }
    // fromString throws on text for which parse returns an empty optional.
    EXPECT_THROW(Decimal::fromString(u"x"), std::invalid_argument);
}

TEST(Decimal, RoundsHalvesAwayFromZero) {
    struct Case {
        const char* in;
        int places;
        const char* out;
    } cases[] = {
        {"2.5", 0, "3"},     {"-2.5", 0, "-3"},   {"2.4999", 0, "2"}, {"1.005", 2, "1.01"},
        {"-1.005", 2, "-1.01"}, {"1.0049", 2, "1"}, {"0.0005", 3, "0.001"}, {"12.3456", 4, "12.3456"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Decimal::fromString(QString::fromLatin1(c.in)).rounded(c.places).toString(),
                  QString::fromLatin1(c.out));
    }
    EXPECT_EQ(Decimal::fromString(u"1.005").toString(2), QStringLiteral("1.01"));
    // Given a number of places, toString pads with zeros; without one it would print just "3".
    EXPECT_EQ(Decimal(3).toString(2), QStringLiteral("3.00"));
}

TEST(Decimal, ArithmeticIsExact) {
    // The classic binary-double trap: 0.1 + 0.2 must be 0.3 exactly.
    EXPECT_EQ(Decimal::fromString(u"0.1") + Decimal::fromString(u"0.2"), Decimal::fromString(u"0.3"));
    // Price times quantity, rounded to four places.
    EXPECT_EQ((Decimal::fromString(u"2.35") * Decimal::fromString(u"17")).toString(), QStringLiteral("39.95"));
    // The exact product is 0.61725, and the half in the fifth place goes up to 0.6173.
    EXPECT_EQ((Decimal::fromString(u"1.2345") * Decimal::fromString(u"0.5")).toString(), QStringLiteral("0.6173"));
    EXPECT_EQ((Decimal(10) / Decimal(3)).toString(), QStringLiteral("3.3333"));
    EXPECT_EQ((Decimal(-20) / Decimal(3)).toString(), QStringLiteral("-6.6667"));
    EXPECT_THROW(Decimal(1) / Decimal(), std::domain_error);
    EXPECT_THROW(Decimal::fromUnits(INT64_MAX) + Decimal::fromUnits(1), std::overflow_error);
    EXPECT_LT(Decimal(-1), Decimal());
    EXPECT_EQ(Decimal::fromDouble(0.1 + 0.2), Decimal::fromString(u"0.3"));
    // The fifth decimal is 4, so rounding to four places leaves exactly 1.
    EXPECT_EQ(Decimal::fromDouble(1.00004999), Decimal(1));
}
