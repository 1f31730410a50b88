// The old generation's binary frame and serial link, byte for byte against
// the master side of a pseudo-terminal and against the simulated handheld.
#include "links/common/LinkTime.h"
#include "links/hclink/OldInternal.h"
#include "tests/sim/common/PtyPair.h"
#include "tests/sim/hclink/OldGenHandheld.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace aq::hclink;
using aq::sim::OldGenHandheld;
using aq::sim::PtyPair;
using aq::sim::SimThread;

namespace {

std::vector<uint8_t> bytes(std::initializer_list<int> v)
{
    std::vector<uint8_t> out;
    for (int b : v)
        out.push_back(uint8_t(b));
    return out;
}

// Encodes into a buffer of the largest frame size and returns only the bytes written. The payload
// length is narrowed to 16 bits, and the caller must keep it within what one frame may carry; the
// tests here use 256 at most.
std::vector<uint8_t> frameOf(const std::vector<uint8_t> &payload, uint16_t block, bool crc)
{
    uint8_t out[old::kMaxOldFrame];
    size_t n = old::encodeFrame(payload.data(), uint16_t(payload.size()), block, crc, out);
    return std::vector<uint8_t>(out, out + n);
}

class OldFrameTest : public ::testing::Test {
protected:
    // The order matters: the pseudo-terminal has to be open before its slave path can be put into
    // AQ_LINK_COM1, and comInit(1) then opens that path as if it were a real port.
    void SetUp() override
    {
        ::setenv("AQ_LINK_TIME_SCALE", "0.25", 1);
        aq::link::setLinkTimeScale(0.25);
        std::string err;
        ASSERT_TRUE(pty.open(&err)) << err;
        ::setenv("AQ_LINK_COM1", pty.slavePath().c_str(), 1);
        ASSERT_NE(old::comInit(1, 115200), 0xFFFFFFFFu);
        // The link state is shared by the whole process, so what an earlier test left in the stop
        // flag, check mode, tries and waits is set back here.
        old::OldState &s = old::state();
        s.abort = false;
        s.crcMode = 0;
        s.frameTries = 5;
        old::setExitTime(1000, 3000);
        old::setError(0);
    }
    void TearDown() override
    {
        // The simulated handheld is stopped first, as its thread may still be using the line that
        // comRelease closes.
        sim.stop();
        old::comRelease();
        old::state().abort = false;
    }

    // What the library answered to a frame: -1 for nothing.
    int answerByte(int ms = 300) { return pty.readByte(ms); }

    PtyPair pty;
    // Declared after pty and therefore destroyed before it, so the thread object is gone before
    // the terminal it works on.
    SimThread sim;
};

} // namespace

TEST(OldFrameEncoding, ExamplesByteForByteInBothCheckModes)
{
    // A frame is 0x23, the length and the block number with the low byte first, the payload, 0x24
    // and the check. The sum covers length, block and payload but not the two marks: 0x02 + 0xFF +
    // 0xFF + 0x41 + 0x42 = 0x283, of which 0x83 is sent. In CRC mode two check bytes follow
    // instead of one.
    EXPECT_EQ(frameOf(bytes({0x41, 0x42}), 0xFFFF, false), bytes({0x23, 0x02, 0x00, 0xFF, 0xFF, 0x41, 0x42, 0x24, 0x83}));
    EXPECT_EQ(frameOf(bytes({0x41, 0x42}), 0xFFFF, true),
              bytes({0x23, 0x02, 0x00, 0xFF, 0xFF, 0x41, 0x42, 0x24, 0xFB, 0x59}));
    // The three frame bytes are escaped; the length and the check are of the bytes as they are.
    std::vector<uint8_t> f = frameOf(bytes({0x23, 0x24, 0x40}), 1, false);
    // An escaped byte becomes 0x40 and a second byte: 0x23 turns into 40 42, 0x24 into 40 43 and
    // 0x40 into 40 41. The payload takes six bytes on the wire, yet the length field stays 3.
    EXPECT_EQ(f, bytes({0x23, 0x03, 0x00, 0x01, 0x00, 0x40, 0x42, 0x40, 0x43, 0x40, 0x41, 0x24,
                        (0x03 + 0x01 + 0x23 + 0x24 + 0x40) & 0xFF}));
}

TEST_F(OldFrameTest, ReadFrameAnswersEveryCode)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> wire;
        uint8_t crcMode;
        uint32_t room;
        uint32_t result;
        int answer;  // -1: no answer
        uint32_t error;
    };
    std::vector<uint8_t> badCheck = frameOf(bytes({1, 2, 3}), 1, false);
    badCheck.back() ^= 0xFF;
    std::vector<uint8_t> shortPayload = frameOf(bytes({1, 2, 3, 4}), 1, false);
    shortPayload[1] = 5;  // the length field says 5, four bytes follow
    // Seven bytes are the start mark, length, block number and the first two payload bytes, so the
    // reader is left waiting in the middle of the payload.
    std::vector<uint8_t> cut = frameOf(bytes({1, 2, 3, 4}), 1, false);
    cut.resize(7);
    std::vector<uint8_t> badCrc = frameOf(bytes({9, 8}), 2, true);
    badCrc[badCrc.size() - 2] ^= 1;
    // The answer on the wire has the same number as the result: 0 good, 2 bad check, 3 time-out, 4
    // too long. Only complete silence gets no answer, since no frame was begun. A crcMode of 'Z'
    // selects the CRC and 0 the sum.
    const Case cases[] = {
        {"good sum frame", frameOf(bytes({7, 0x40, 0x23}), 3, false), 0, 256, 0, 0, 0},
        {"good CRC frame", frameOf(bytes({7, 0x24}), 0xFFFF, true), 'Z', 256, 0, 0, 0},
        {"sum mismatch", badCheck, 0, 256, 2, 2, 17},
        {"CRC mismatch", badCrc, 'Z', 256, 2, 2, 17},
        {"length field 5, four bytes", shortPayload, 0, 256, 2, 2, 17},
        {"11 bytes for 10 of room", frameOf(std::vector<uint8_t>(11, 'x'), 1, false), 0, 10, 4, 4, 14},
        {"frame stops half way", cut, 0, 256, 3, 3, 0},
        {"silence", {}, 0, 256, 3, -1, 0},
    };
    old::setExitTime(1000, 100);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        old::setError(0);
        old::state().crcMode = c.crcMode;
        if (!c.wire.empty())
            pty.write(c.wire);
        std::vector<uint8_t> buffer(c.room);
        uint32_t length = 0, block = 0;
        EXPECT_EQ(old::readFrame(buffer.data(), c.room, &length, &block), c.result);
        EXPECT_EQ(answerByte(c.answer < 0 ? 100 : 1000), c.answer);
        EXPECT_EQ(lib().oldError.load(), c.error);
        // A refused frame can leave bytes behind in either direction. Without this clearing the
        // next case would read them as its own frame or answer.
        old::purgePort();
        pty.drainInput();
    }
}

TEST_F(OldFrameTest, TooLongFrameIsNotRetried)
{
    pty.write(frameOf(std::vector<uint8_t>(11, 'x'), 1, false));
    uint8_t buffer[10];
    uint32_t length = 0, block = 0;
    EXPECT_EQ(old::receiveFrame(buffer, sizeof buffer, &length, &block), old::kFrameTooLong);
    EXPECT_EQ(answerByte(), 4);
    EXPECT_EQ(answerByte(100), -1) << "a retry would have waited and answered again";
}

TEST_F(OldFrameTest, RepeatedBlockIsAnsweredAndDropped)
{
    std::vector<uint8_t> one(256, 'a'), last = bytes({'z', 'z'});
    pty.write(frameOf(one, 1, false));
    pty.write(frameOf(one, 1, false));  // the sender missed our answer
    pty.write(frameOf(last, 0xFFFF, false));
    uint8_t buffer[1024];
    uint32_t count = 0;
    // The block number tells a repeat from new data. Both frames numbered 1 are answered with 0 so
    // that the sender moves on, but only one is stored: 256 + 2 = 258 bytes. Block 0xFFFF marks
    // the last frame and ends the transfer.
    EXPECT_EQ(old::receiveData(buffer, sizeof buffer, &count), 0u);
    EXPECT_EQ(count, 258u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(answerByte(), 0) << "frame " << i;
}

TEST_F(OldFrameTest, SenderBlockZeroStopsTheTransfer)
{
    pty.write(frameOf({}, 0, false));
    uint8_t buffer[16];
    uint32_t count = 0;
    EXPECT_EQ(old::receiveData(buffer, sizeof buffer, &count), old::kFrameStopped);
}

TEST_F(OldFrameTest, SendFrameRetriesOnEveryBadAnswerAndGivesUp)
{
    OldGenHandheld hh(pty);
    struct Case {
        const char *name;
        int code;
        int count;
        uint32_t result;
    };
    // SetUp allows five tries. Two bad answers leave the third try to succeed, while five use them
    // all up, and the call then reports 3 although the answers were 2.
    const Case cases[] = {
        {"check mismatch answered twice", 2, 2, 0},
        {"time-out answered once", 3, 1, 0},
        {"too long answered once", 4, 1, 0},
        {"bad answers outlast the tries", 2, 5, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hh.faults().answerCode = c.code;
        hh.faults().answerCount = c.count;
        std::vector<uint8_t> got;
        bool received = false;
        // The handheld must be listening before sendFrame is called, because that call blocks
        // until it has an answer. The thread writes to got and received, so they are read only
        // after it has ended.
        sim.start([&](const std::atomic<bool> &stop) { received = hh.receiveTransfer(&got, false, &stop, 3000); });
        const uint8_t payload[3] = {1, 2, 3};
        EXPECT_EQ(old::sendFrame(payload, 3, 0xFFFF), c.result);
        // A delivered frame: the handheld may still be returning from its receive.
        if (c.result == 0)
            sim.finish(10000);
        else
            sim.stop();
        if (c.result == 0) {
            EXPECT_TRUE(received);
            EXPECT_EQ(got, bytes({1, 2, 3}));
        }
        hh.faults().answerCount = 0;
        old::purgePort();
        pty.drainInput();
    }
}

TEST_F(OldFrameTest, SilentHandheldTimesOutWithoutAnswer)
{
    old::setExitTime(1000, 100);
    uint8_t buffer[16];
    uint32_t length = 0, block = 0;
    EXPECT_EQ(old::readFrame(buffer, sizeof buffer, &length, &block), old::kFrameTimeout);
    EXPECT_EQ(answerByte(100), -1);
    old::state().frameTries = 2;
    const uint8_t payload[1] = {5};
    EXPECT_EQ(old::sendFrame(payload, 1, 1), old::kFrameTimeout);
    EXPECT_EQ(lib().oldError.load(), 0u) << "a time-out alone sets no error code";
}

TEST_F(OldFrameTest, DataTransferInBlocksOf256AndStopFlag)
{
    OldGenHandheld hh(pty);
    std::vector<uint8_t> data(600);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 13);
    std::vector<uint8_t> got;
    // 600 bytes go out as 256, 256 and 88, hence the three frames counted on both sides below.
    sim.start([&](const std::atomic<bool> &stop) { hh.receiveTransfer(&got, false, &stop, 3000); });
    const uint32_t before = old::getUpdateCount(0);
    EXPECT_EQ(old::sendData(data.data(), uint32_t(data.size())), 0u);
    sim.stop();
    EXPECT_EQ(got, data);
    EXPECT_EQ(hh.framesReceived.load(), 3u);
    EXPECT_EQ(old::getUpdateCount(0) - before, 3u);
    // An argument of 1 sets the counter back to zero, which the plain reading after it confirms.
    EXPECT_EQ(old::getUpdateCount(1), 0u);
    EXPECT_EQ(old::getUpdateCount(0), 0u);

    // The stop flag ends a transfer after the current frame with 5.
    hh.setBlockObserver(nullptr);
    sim.start([&](const std::atomic<bool> &stop) {
        OldGenHandheld::Frame f;
        if (hh.readFrame(&f, false, 3000, &stop)) {
            // The flag is raised before the good answer is written, so it is already set when
            // sendData gets that answer. Two more blocks would have followed, and the call must
            // stop instead of sending them.
            old::state().abort = true;  // thrdStop while the frame is on its way
            uint8_t ok = 0;
            pty.write(&ok, 1);
        }
    });
    EXPECT_EQ(old::sendData(data.data(), uint32_t(data.size())), old::kFrameStopped);
    EXPECT_EQ(lib().oldError.load(), 5u);
    sim.stop();
}

TEST_F(OldFrameTest, FileBlocksSplitAndMarkProgramFiles)
{
    OldGenHandheld hh(pty);
    struct Case {
        size_t size;
        bool program;
        bool crc;
        size_t frames;
    };
    const Case cases[] = {{0, false, false, 1}, {256, false, true, 1}, {257, false, false, 2}, {1000, true, true, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        // The first byte stays 0x00 because the loop below starts at 1. That makes the mark of a
        // program file visible: 0xF4 when sent and 0xF5 when received. An empty file has no first
        // byte to mark.
        std::vector<uint8_t> data(c.size, 0x00);
        for (size_t i = 1; i < c.size; ++i)
            data[i] = uint8_t(i);
        std::string path = ::testing::TempDir() + "oldframe.bin";
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!data.empty())
            std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
        f = std::fopen(path.c_str(), "rb");
        std::vector<uint8_t> got;
        const uint64_t before = hh.framesReceived.load();
        sim.start([&](const std::atomic<bool> &stop) { hh.receiveTransfer(&got, c.crc, &stop, 3000, true); });
        old::state().crcMode = c.crc ? 'Z' : 'N';
        EXPECT_EQ(old::sendFileBlocks(f, uint32_t(c.size), c.program), 0u);
        std::fclose(f);
        sim.stop();
        EXPECT_EQ(old::state().crcMode.load(), 0) << "file blocks end in the sum check";
        EXPECT_EQ(hh.framesReceived.load() - before, c.frames);
        std::vector<uint8_t> expected = data;
        if (c.program && !expected.empty())
            expected[0] = 0xF4;
        EXPECT_EQ(got, expected);

        // And back: the received program file is stored with 0xF5 first.
        FILE *out = std::tmpfile();
        sim.start([&](const std::atomic<bool> &stop) { hh.sendTransfer(data, c.crc, &stop, true); });
        // The check mode has to be chosen again, because sending the blocks has just put it back
        // to the sum.
        old::state().crcMode = c.crc ? 'Z' : 0;
        EXPECT_EQ(old::receiveFileBlocks(out, c.program), 0u);
        sim.stop();
        std::rewind(out);
        // Eight spare bytes let a file that came back too long show up as a difference in size
        // instead of being cut to fit.
        std::vector<uint8_t> back(c.size + 8);
        back.resize(std::fread(back.data(), 1, back.size(), out));
        std::fclose(out);
        expected = data;
        if (c.program && !expected.empty())
            expected[0] = 0xF5;
        EXPECT_EQ(back, expected);
    }
}

TEST_F(OldFrameTest, OpeningAndWaits)
{
    // For a serial port the result is the descriptor of the open port, and 0xFFFFFFFF means
    // failure. A request for 4800 is opened at 38400.
    EXPECT_EQ(old::comInit(1, 4800), uint32_t(old::state().port.fd()));
    EXPECT_EQ(old::state().port.settings().rate, 38400u);
    EXPECT_EQ(old::isComInited(), 1u);
    // Port 0 chooses USB: the call returns 1 and the serial port that was open gets closed.
    EXPECT_EQ(old::comInit(0, 115200), 1u);
    EXPECT_FALSE(old::state().port.isOpen());
    EXPECT_EQ(old::isComInited(), 1u) << "the USB flag counts as an open link";
    EXPECT_EQ(old::comRelease(), 1u);
    ::setenv("AQ_LINK_COM3", "/nonexistent/tty", 1);
    EXPECT_EQ(old::comInit(3, 9600), 0xFFFFFFFFu) << "a port that does not exist";
    old::setExitTime(10, 10);
    // Waits as short as 10 are not taken over: the link ends up with 1000 and 3000, the values
    // SetUp asks for.
    EXPECT_EQ(old::state().replyWait.load(), 1000u);
    EXPECT_EQ(old::state().byteWait.load(), 3000u);
}
