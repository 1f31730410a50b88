/*
 * Checks conversion between Unicode text and GBK bytes, and the measuring and cutting of text by
 * its GBK byte width. Encoding, width and cutting must agree on the size of each character: one
 * byte for ASCII, two for a Chinese character and one for the question mark that replaces anything
 * GBK lacks.
 */
#include "platform/common/Gbk.h"

#include <gtest/gtest.h>

using namespace aq;
using namespace Qt::StringLiterals;

TEST(Gbk, EncodesAndDecodesChineseText) {
    bool lossless = false;
    EXPECT_EQ(gbkEncode(u"中a", &lossless), QByteArray("\xD6\xD0" "a"));
    EXPECT_TRUE(lossless);
    EXPECT_EQ(gbkDecode(QByteArray("\xBA\xCF\xBC\xC6"), &lossless), u"合计");
    EXPECT_TRUE(lossless);
    EXPECT_EQ(gbkWidth(u"合计ab"), 6);
}

TEST(Gbk, UnconvertibleCharactersBecomeOneQuestionMark) {
    struct Case {
        QString in;
        QByteArray out;
    } cases[] = {
        {u"a😀b"_s, "a?b"},
        {u"₩1"_s, "?1"},
        {u"x"_s + QChar(0xD800) + u"y"_s, "x?y"}, // lone surrogate
        {u"中😀"_s, "\xD6\xD0?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        // The flag starts as true, so finding it false proves that the call set it.
        bool lossless = true;
        EXPECT_EQ(gbkEncode(c.in, &lossless), c.out);
        EXPECT_FALSE(lossless);
        // The emoji is two UTF-16 units but counts as one byte here, matching the single ? that
        // the encoder writes.
        EXPECT_EQ(gbkWidth(c.in), c.out.size());
    }
}

TEST(Gbk, DamagedBytesDecodeToReplacementNotSilence) {
    bool lossless = true;
    // D6 opens a two-byte character whose second byte never comes.
    const QString s = gbkDecode(QByteArray("ab\xD6"), &lossless);
    EXPECT_EQ(s, u"ab\uFFFD");
    EXPECT_FALSE(lossless);
}

TEST(Gbk, CutNeverSplitsACharacter) {
    struct Case {
        QString in;
        int width;
        GbkPad pad;
        QByteArray out;
    } cases[] = {
        {u"中文ab"_s, 3, GbkPad::None, "\xD6\xD0"},
        {u"中文ab"_s, 3, GbkPad::Right, "\xD6\xD0 "},
        {u"中文ab"_s, 3, GbkPad::Left, " \xD6\xD0"},
        {u"中文ab"_s, 4, GbkPad::None, "\xD6\xD0\xCE\xC4"},
        {u"中文ab"_s, 9, GbkPad::Right, "\xD6\xD0\xCE\xC4" "ab   "},
        {u"a中"_s, 2, GbkPad::None, "a"},
        {u"中"_s, 1, GbkPad::Right, " "},
        {u"中"_s, 0, GbkPad::Right, ""},
        {u"abc"_s, -1, GbkPad::Right, ""},
        {u"12"_s, 5, GbkPad::Left, "   12"},
        {u"😀中"_s, 2, GbkPad::None, "?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString() + " width " + std::to_string(c.width));
        // At width 3, 中 takes two bytes and 文 would reach four, so it is left out whole. The spare
        // byte becomes a space only when padding is asked for, and a width of zero or less gives
        // nothing.
        const QByteArray cut = gbkCut(c.in, c.width, c.pad);
        EXPECT_EQ(cut, c.out);
        // Whatever was cut decodes cleanly: no half character at the end.
        bool lossless = false;
        gbkDecode(cut, &lossless);
        EXPECT_TRUE(lossless);
    }
    EXPECT_EQ(gbkCut(u"7", 3, GbkPad::Left, '0'), QByteArray("007"));
    EXPECT_EQ(gbkLeft(u"中文ab", 3), u"中");
    EXPECT_EQ(gbkLeft(u"中文ab", 5), u"中文a");
    // The emoji counts as one byte, so it fits in width 2, and the original character is returned
    // rather than a ?.
    EXPECT_EQ(gbkLeft(u"a😀b", 2), u"a😀");
}
