/*
 * Covers the small shared helpers: money rounding, zero padding, list splitting and joining, menu
 * caption clean-up and the identity of the workstation. Most cases run a table of inputs through
 * one function, with SCOPED_TRACE naming the row that fails. The network case passes made-up
 * interface lists, so its main results don't depend on the machine, and then checks the real
 * machine only for well-formed answers.
 */
#include "platform/common/Common.h"

#include <gtest/gtest.h>

using namespace aq;
using namespace Qt::StringLiterals;

TEST(Common, BoolToStrGivesProcedureLiterals) {
    EXPECT_EQ(BoolToStr(true), u"1");
    EXPECT_EQ(BoolToStr(false), u"0");
}

// Places below zero act as zero, so 7.5 at -1 gives 8. Places beyond the digits present change
// nothing, so 1.2345 at 9 stays as it is.
TEST(Common, RoundPlusRoundsMoneyHalvesAwayFromZero) {
    struct Case {
        const char* in;
        int places;
        const char* out;
    } cases[] = {
        {"2.345", 2, "2.35"}, {"-2.345", 2, "-2.35"}, {"2.3449", 2, "2.34"}, {"0.5", 0, "1"},
        {"-0.5", 0, "-1"},    {"1.2345", 4, "1.2345"}, {"1.2345", 9, "1.2345"}, {"7.5", -1, "8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(RoundPlus(Decimal::fromString(QString::fromLatin1(c.in)), c.places).toString(), QString::fromLatin1(c.out));
    }
}

// The double written 1.005 is really a little below it, so rounding the binary value would give
// 1.00. The expected 1.01 needs rounding on the decimal digits as typed.
TEST(Common, RoundPlusOnDoubleRoundsTheTypedDecimal) {
    struct Case {
        double in;
        int places;
        double out;
    } cases[] = {
        {1.005, 2, 1.01}, {-1.005, 2, -1.01}, {2.675, 2, 2.68}, {0.125, 2, 0.13}, {9.995, 2, 10.0},
        {-0.4, 0, -0.0},  {123.456, 0, 123},  {1e-300, 2, 0.0}, {5.0, 3, 5.0},    {0.1 + 0.2, 1, 0.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // The match is exact, with no tolerance, but 0.0 and -0.0 compare equal, so the -0.4 row
        // passes with either zero.
        EXPECT_EQ(RoundPlus(c.in, c.places), c.out);
    }
    // Doubles of this size are 2 apart and have no fraction left to round, so the value must come
    // back untouched.
    EXPECT_EQ(RoundPlus(1e16 + 2, 2), 1e16 + 2);
}

TEST(Common, GetFormatStrPadsWithZerosAndNeverCuts) {
    EXPECT_EQ(GetFormatStr(u"7", 2), u"07");
    EXPECT_EQ(GetFormatStr(u"", 3), u"000");
    EXPECT_EQ(GetFormatStr(u"123", 3), u"123");
    EXPECT_EQ(GetFormatStr(u"12345", 3), u"12345");
}

TEST(Common, SetFloatFormatShowsThatManyDecimals) {
    EXPECT_EQ(SetFloatFormat(0), u"0");
    EXPECT_EQ(SetFloatFormat(2), u"0.00");
    EXPECT_EQ(SetFloatFormat(4), u"0.0000");
    EXPECT_EQ(SetFloatFormat(-3), u"0");
}

// The separator ends a piece rather than standing between two: "a;b;" gives two pieces, ";" gives
// one empty piece and empty text gives none. An empty separator leaves the text whole.
TEST(Common, SetStringToStringsAndStrListToStringRoundTrip) {
    struct Case {
        const char16_t* text;
        const char16_t* sep;
        QStringList pieces;
    } cases[] = {
        {u"a;b;c", u";", {u"a"_s, u"b"_s, u"c"_s}},
        {u"a;b;", u";", {u"a"_s, u"b"_s}},
        {u"a;;b", u";", {u"a"_s, u""_s, u"b"_s}},
        {u";", u";", {u""_s}},
        {u"", u";", {}},
        {u"127.0.0.1:211;10.0.0.2:211;", u";", {u"127.0.0.1:211"_s, u"10.0.0.2:211"_s}},
        {u"x||y||", u"||", {u"x"_s, u"y"_s}},
        {u"abc", u"", {u"abc"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        // The list starts with an old entry to show that the call replaces its contents instead of
        // adding to them.
        QStringList list{u"old"_s};
        SetStringToStrings(QStringView(c.text), QStringView(c.sep), list);
        EXPECT_EQ(list, c.pieces);
    }
    EXPECT_EQ(StrListToString({u"a"_s, u"b"_s}, u";"), u"a;b;");
    EXPECT_EQ(StrListToString({}, u";"), u"");
    const QString servers = u"127.0.0.1:211;10.0.0.2:211;"_s;
    // The text comes back unchanged because it already ends in a separator; "a;b" would come back
    // as "a;b;".
    EXPECT_EQ(StrListToString(SetStringToStrings(servers, u";"), u";"), servers);
}

// A doubled & stands for a literal one and a single & is dropped. Read from the left, "a&&&b"
// yields one & from the pair and loses the third, giving "a&b".
TEST(Common, ClearHotKeyRemovesOnlyTheMarker) {
    struct Case {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"保存(&S)", u"保存(S)"}, {u"&File", u"File"}, {u"R&&D", u"R&D"}, {u"a&&&b", u"a&b"},
        {u"end&", u"end"},         {u"plain", u"plain"}, {u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.in).toStdString());
        EXPECT_EQ(ClearHotKey(QStringView(c.in)), QStringView(c.out));
    }
}

TEST(Common, WorkstationIdentityComesFromTheFirstUsableIPv4Interface) {
    NetInterfaceInfo lo{u"lo"_s, true, true, true, u"00:00:00:00:00:00"_s, {QHostAddress(u"127.0.0.1"_s)}};
    NetInterfaceInfo down{u"eth9"_s, false, false, false, u"aa:aa:aa:aa:aa:aa"_s, {QHostAddress(u"10.9.9.9"_s)}};
    // This one has only an IPv6 address and no MAC, so it must be passed over. The next lists IPv6
    // first, so the search has to look beyond an interface's first address.
    NetInterfaceInfo v6{u"wg0"_s, true, true, false, QString(), {QHostAddress(u"fe80::1"_s)}};
    NetInterfaceInfo eth{u"eth0"_s, true, true, false, u"52:54:00:ab:cd:ef"_s,
                         {QHostAddress(u"fe80::2"_s), QHostAddress(u"192.168.1.20"_s)}};
    EXPECT_EQ(HostToIP(QList{lo, down, v6, eth}), u"192.168.1.20");
    // The MAC comes from the same interface as the address and is put in upper case.
    EXPECT_EQ(GetMACAddress(QList{lo, down, v6, eth}), u"52:54:00:AB:CD:EF");
    // No network: the loopback address, and the MAC of any real interface.
    EXPECT_EQ(HostToIP(QList{lo, down}), u"127.0.0.1");
    EXPECT_EQ(GetMACAddress(QList{lo, down}), u"AA:AA:AA:AA:AA:AA");
    // The loopback's own MAC of zeros is not an answer, so the result is empty.
    EXPECT_EQ(GetMACAddress(QList{lo}), u"");
    // The real machine: whatever it has, the answers are well-formed.
    QHostAddress self;
    EXPECT_TRUE(self.setAddress(HostToIP()));
    EXPECT_EQ(HostToIP(u"10.1.2.3"), u"10.1.2.3");
    EXPECT_FALSE(SetComputerName().isEmpty());
}
