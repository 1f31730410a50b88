#include "links/common/Crc.h"

#include <gtest/gtest.h>

#include <string>

using namespace aq::link;

TEST(Crc, CheckValuesOfTheVariants)
{
    const std::string nine = "123456789";
    EXPECT_EQ(crc16Xmodem(nine.data(), nine.size()), 0x31C3);
    EXPECT_EQ(crc16ShiftIn(nine.data(), nine.size()), 0xBEEF);
    // Running a check in two pieces gives the same value as in one.
    uint16_t part = crc16Xmodem(nine.data(), 4);
    EXPECT_EQ(crc16Xmodem(nine.data() + 4, 5, part), 0x31C3);
    // The abort frame's check of the handheld's text frames.
    const std::string abortHead = "#00000000";
    EXPECT_EQ(crc16Xmodem(abortHead.data(), abortHead.size()), 0x6C01);
    // The acknowledgement of the Beltmoor frames: address 0, 'A', sequence 0, length 0.
    const uint8_t ack[] = {0x00, 0x00, 0x41, 0x00, 0x00, 0x00};
    EXPECT_EQ(crc16ShiftIn(ack, sizeof ack), 0x3EFD);
    const uint8_t bytes[] = {0x02, 0x00, 0xFF, 0xFF, 0x41, 0x42};
    EXPECT_EQ(sum8(bytes, sizeof bytes), 0x83);
    EXPECT_EQ(crc16Xmodem(bytes, sizeof bytes), 0x59FB);
}
