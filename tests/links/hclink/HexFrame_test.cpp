/*
 * Checks the new generation's serial frame and its command packet at byte level, without a device.
 * Known payloads are encoded and compared with the exact wire text, then the same text is fed byte
 * by byte to the parser and must give the block and payload back. A frame is '#', eight block
 * digits, the escaped payload, '$' and four check digits. Further cases feed damaged, cut or noisy
 * text to the parser, whose result always reflects the last byte it was fed.
 */
#include "links/hclink/internal.h"

#include <gtest/gtest.h>

#include <string>

using namespace aq::hclink;

namespace {

// The buffer holds kMaxFrame bytes, so a payload must not exceed one block of 256.
std::string encode(uint32_t block, const std::string &payload)
{
    uint8_t out[kMaxFrame];
    size_t n = encodeHexFrame(block, reinterpret_cast<const uint8_t *>(payload.data()), payload.size(), out);
    return std::string(reinterpret_cast<char *>(out), n);
}

// Returns the parser as it stands after the last byte, so a case can look at a cut or spoilt frame
// as well as a whole one.
HexFrameParser parse(const std::string &wire)
{
    HexFrameParser p;
    p.reset();
    for (char c : wire)
        p.feed(uint8_t(c));
    return p;
}

struct FrameCase {
    const char *name;
    uint32_t block;
    std::string payload;
    std::string wire;
};

// '@', '#' and '$' travel as "@A", "@B" and "@C", so the payload "#$@" becomes "@B@C@A". Block
// digits run from the lowest: block 1 is written 10000000.
const FrameCase kFrames[] = {
    {"AbortFrame", 0, "", "#00000000$10C6"},
    {"EmptyLastBlock", 0xFFFFFFFF, "", "#FFFFFFFF$612D"},
    {"AtIsEscapedAndChecked", 1, "A@B", "#10000000A@AB$B517"},
    {"AllThreeEscapes", 0xFFFFFFFF, "#$@", "#FFFFFFFF@B@C@A$896A"},
    {"DigitsLeastSignificantFirst", 0x12345678, "x", "#87654321x$DF01"},
    {"LinkTestPacket", 0xFFFFFFFF, std::string("\x0F\0\0\0", 4) + std::string(20, '\0'),
     "#FFFFFFFF\x0F" + std::string(23, '\0') + "$FBE4"},
};

class HexFrameCases : public ::testing::TestWithParam<FrameCase> {};

} // namespace

TEST_P(HexFrameCases, EncodesAndDecodesByteForByte)
{
    const FrameCase &c = GetParam();
    EXPECT_EQ(encode(c.block, c.payload), c.wire);
    HexFrameParser p = parse(c.wire);
    ASSERT_EQ(p.result(), HexFrameParser::Result::Frame);
    EXPECT_EQ(p.block(), c.block);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(p.payload()), p.payloadLength()), c.payload);
}

INSTANTIATE_TEST_SUITE_P(Frames, HexFrameCases, ::testing::ValuesIn(kFrames),
                         [](const auto &p) { return std::string(p.param.name); });

// Damage inside a complete frame gives CheckError. A cut frame, a byte after the frame or a 257th
// payload byte gives Incomplete, and a second '#' drops what came before it.
TEST(HexFrame, ReaderRejectsWhatItMust)
{
    struct Case {
        const char *name;
        std::string wire;
        HexFrameParser::Result expected;
    } cases[] = {
        {"lowercase check digits", "#FFFFFFFF$612d", HexFrameParser::Result::CheckError},
        {"wrong check", "#FFFFFFFF$612E", HexFrameParser::Result::CheckError},
        {"damaged payload", "#10000000A@AC$B517", HexFrameParser::Result::CheckError},
        {"cut half way", "#10000000A@", HexFrameParser::Result::Incomplete},
        {"noise before the frame is dropped", "xy#FFFFFFFF$612D", HexFrameParser::Result::Frame},
        {"noise after the frame", "#FFFFFFFF$612Dz", HexFrameParser::Result::Incomplete},
        {"a new start begins afresh", "#1234#FFFFFFFF$612D", HexFrameParser::Result::Frame},
        {"more than a block", "#10000000" + std::string(257, 'a') + "$0000", HexFrameParser::Result::Incomplete},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse(c.wire).result(), c.expected);
    }
    // A full 256-byte block of escaped bytes fits the 526-byte frame buffer.
    std::string full(256, '@');
    std::string wire = encode(2, full);
    // The worst case: 1 + 8 + 2 * 256 + 1 + 4 = 526.
    EXPECT_EQ(wire.size(), kMaxFrame);
    HexFrameParser p = parse(wire);
    ASSERT_EQ(p.result(), HexFrameParser::Result::Frame);
    EXPECT_EQ(p.payloadLength(), 256u);
}

TEST(CmdPacket, LayoutAndReplies)
{
    uint8_t packet[kCmdPacketSize];
    const std::string data(25, 'n');
    buildCmdPacket('P', 2, data.data(), data.size(), packet);
    EXPECT_EQ(packet[0], 'P');
    EXPECT_EQ(packet[1], 2);
    EXPECT_EQ(packet[2], 20);  // longer data is cut to 20
    EXPECT_EQ(packet[3], 0);
    // Data starts at index 4, so 23 holds the last of the 20 bytes kept.
    EXPECT_EQ(packet[23], 'n');
    EXPECT_TRUE(commandHasReply(16, 0));
    EXPECT_TRUE(commandHasReply('P', 33));
    EXPECT_FALSE(commandHasReply('P', 1));
    EXPECT_FALSE(commandHasReply(15, 0));
}
