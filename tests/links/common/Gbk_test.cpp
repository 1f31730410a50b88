/*
 * Checks the conversion between UTF-8 and GBK, and the functions that shorten a text to a byte
 * limit without splitting a character, including the copy into a fixed buffer.
 */
#include "links/common/Gbk.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace aq::link;

TEST(Gbk, RoundTripAndInvalidInput)
{
    const std::string utf8 = "操作成功 ok";
    std::string gbk, back;
    ASSERT_EQ(utf8ToGbk(utf8, gbk), LinkResult::Ok);
    EXPECT_EQ(gbk, std::string("\xB2\xD9\xD7\xF7\xB3\xC9\xB9\xA6 ok"));
    ASSERT_EQ(gbkToUtf8(gbk, back), LinkResult::Ok);
    EXPECT_EQ(back, utf8);
    // A lead byte without its trail byte, and text GBK cannot hold.
    EXPECT_EQ(gbkToUtf8("\xB2", back), LinkResult::Protocol);
    EXPECT_EQ(utf8ToGbk("\xF0\x9F\x98\x80", gbk), LinkResult::Protocol);
}

TEST(Gbk, CutsNeverSplitACharacter)
{
    const std::string gbk = "a\xB2\xD9\xD7\xF7";  // a操作
    EXPECT_EQ(gbkCutLength(gbk, 2), 1u);
    EXPECT_EQ(gbkCutLength(gbk, 3), 3u);
    // Byte 4 is only the lead byte of the second character, so the cut falls back to 3.
    EXPECT_EQ(gbkCutLength(gbk, 4), 3u);
    EXPECT_EQ(gbkCutLength(gbk, 10), 5u);
    const std::string utf8 = "a操作";  // 1 + 3 + 3 bytes
    EXPECT_EQ(utf8CutLength(utf8, 3), 1u);
    EXPECT_EQ(utf8CutLength(utf8, 4), 4u);
    EXPECT_EQ(utf8CutLength(utf8, 6), 4u);

    char buf[6];
    std::memset(buf, 'x', sizeof buf);
    // One of the four bytes goes to the closing NUL; "a" and the next character need four, so only
    // "a" fits.
    EXPECT_EQ(copyTextCut(buf, 4, utf8, TextEncoding::Utf8), 1u);
    EXPECT_STREQ(buf, "a");
    EXPECT_EQ(buf[4], 'x') << "wrote past the given size";
    EXPECT_EQ(copyTextCut(buf, 5, gbk, TextEncoding::Gbk), 3u);
    EXPECT_EQ(std::string(buf), gbk.substr(0, 3));
    EXPECT_EQ(copyTextCut(nullptr, 5, gbk, TextEncoding::Gbk), 0u);
}
