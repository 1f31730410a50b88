// The USB block engine against a recording device: block numbering, the
// requests around each block, stop, and a device that says too much.
#include "links/hclink/UsbTransport.h"
#include "links/hclink/internal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>

using namespace aq::hclink;

namespace {

// Takes the place of the USB device under UsbEngine. Each control request adds a letter to
// requests, written blocks are copied to written, and reads are served from toRead, so a test can
// compare the order of requests with the blocks that moved. The engine gets the device through
// setUsbDevice(), and tests change its members while a transfer runs to bring about a stop or a
// loss.
class RecordingDevice final : public UsbDevice {
public:
    bool present = true;
    // Number of blocks, written or read, that still pass before the device vanishes; -1 means that
    // it stays.
    int goneAfterBlocks = -1;
    std::string requests;  // letters, '0' for the reset query
    std::vector<std::vector<uint8_t>> written;
    std::deque<std::vector<uint8_t>> toRead;
    std::function<void()> afterWrite;

    bool open() override { return present; }
    void close() override {}
    UsbIo control(uint32_t, const uint8_t request[kUsbRequestSize]) override
    {
        if (!present)
            return UsbIo::Gone;
        requests += request[0] ? char(request[0]) : '0';
        return UsbIo::Done;
    }
    UsbIo writeBlock(const uint8_t block[kUsbBlockSize]) override
    {
        if (!alive())
            return UsbIo::Gone;
        written.emplace_back(block, block + kUsbBlockSize);
        // Runs after the block has been recorded, so a hook that looks at written.size() counts
        // the current block too.
        if (afterWrite)
            afterWrite();
        return UsbIo::Done;
    }
    UsbIo readBlock(uint8_t block[kUsbBlockSize]) override
    {
        if (!alive())
            return UsbIo::Gone;
        // Running out of prepared blocks is a plain error, kept apart from a device that is gone.
        if (toRead.empty())
            return UsbIo::Other;
        std::memcpy(block, toRead.front().data(), kUsbBlockSize);
        toRead.pop_front();
        return UsbIo::Done;
    }
    // Prepares a block with its number at 0, its length at 4 and the fill byte behind them. The
    // length is stored unchecked, so a test can announce more than the receiver expects.
    void queue(uint32_t number, uint32_t length, uint8_t fill)
    {
        std::vector<uint8_t> b(kUsbBlockSize, fill);
        std::memcpy(b.data(), &number, 4);
        std::memcpy(b.data() + 4, &length, 4);
        toRead.push_back(b);
    }

private:
    bool alive()
    {
        // Control requests are not counted here, but once present is false they fail as well.
        if (goneAfterBlocks == 0)
            present = false;
        else if (goneAfterBlocks > 0)
            --goneAfterBlocks;
        return present;
    }
};

uint32_t u32(const std::vector<uint8_t> &b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

class UsbEngineTest : public ::testing::Test {
protected:
    void SetUp() override { setUsbDevice(device); }
    void TearDown() override { setUsbDevice(nullptr); }
    std::shared_ptr<RecordingDevice> device = std::make_shared<RecordingDevice>();
    UsbEngine engine;
};

} // namespace

TEST_F(UsbEngineTest, BlocksAreNumberedAndTheLastIsMarked)
{
    struct Case {
        size_t length;
        // Blocks count up from 1, and the last carries 0xFFFFFFFF instead of its number. A full
        // 4088 bytes are marked as last at once, with no empty block after them, while an empty
        // send still needs one block to carry the mark.
        std::vector<std::pair<uint32_t, uint32_t>> blocks;  // number, length
    } cases[] = {
        {0, {{0xFFFFFFFFu, 0}}},
        {4088, {{0xFFFFFFFFu, 4088}}},
        {4089, {{1, 4088}, {0xFFFFFFFFu, 1}}},
        {3 * 4088 + 5, {{1, 4088}, {2, 4088}, {3, 4088}, {0xFFFFFFFFu, 5}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        device->written.clear();
        device->requests.clear();
        std::vector<uint8_t> data(c.length);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 31);
        uint32_t done = 0;
        ASSERT_TRUE(engine.sendMemory(data.data(), uint32_t(data.size()), &done, nullptr));
        EXPECT_EQ(done, c.length);
        ASSERT_EQ(device->written.size(), c.blocks.size());
        // One q request goes with each block, and a complete send adds no closing request.
        EXPECT_EQ(device->requests, std::string(c.blocks.size(), 'q'));
        size_t offset = 0;
        for (size_t i = 0; i < c.blocks.size(); ++i) {
            EXPECT_EQ(u32(device->written[i], 0), c.blocks[i].first);
            EXPECT_EQ(u32(device->written[i], 4), c.blocks[i].second);
            EXPECT_EQ(std::memcmp(device->written[i].data() + 8, data.data() + offset, c.blocks[i].second), 0);
            offset += c.blocks[i].second;
        }
    }
}

TEST_F(UsbEngineTest, StopEndsAFileSendWithTheStopRequestButNotAMemorySend)
{
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> data(5 * 4088, 0x42);
    std::fwrite(data.data(), 1, data.size(), f);
    std::rewind(f);
    // The stop arrives once the second block is out. The engine must notice it before asking for
    // the third, which gives two q and then the x that ends the transfer.
    device->afterWrite = [this] {
        if (device->written.size() == 2)
            engine.setAbort();
    };
    uint32_t done = 0;
    EXPECT_FALSE(engine.sendFile(f, uint32_t(data.size()), &done, nullptr));
    EXPECT_EQ(engine.lastStatus(), uint32_t(kEngineUsbAborted));
    EXPECT_EQ(device->written.size(), 2u);
    EXPECT_EQ(device->requests, "qqx");
    std::fclose(f);

    device->written.clear();
    device->requests.clear();
    // The hook is still installed and sets the abort flag again after the second block. A memory
    // send carries on regardless and delivers all five.
    EXPECT_TRUE(engine.sendMemory(data.data(), uint32_t(data.size()), &done, nullptr));
    EXPECT_EQ(device->written.size(), 5u);
}

TEST_F(UsbEngineTest, ReceiveKeepsTheExpectedBytesOfAnOversizedBlockAndFails)
{
    device->queue(1, 4088, 0x11);
    // 4088 + 50 bytes are expected, but the last block announces 100. The first 50 of them are
    // stored, the rest must not run past the buffer, and the call fails although the buffer is
    // full.
    device->queue(0xFFFFFFFFu, 100, 0x22);
    std::vector<uint8_t> buffer(4088 + 50, 0);
    uint32_t done = 0;
    EXPECT_FALSE(engine.receiveMemory(buffer.data(), uint32_t(buffer.size()), &done, nullptr));
    EXPECT_EQ(engine.lastStatus(), uint32_t(kEngineTooMuchData));
    EXPECT_EQ(done, buffer.size());
    EXPECT_EQ(buffer.back(), 0x22);
    EXPECT_EQ(device->requests, "rrx");
}

TEST_F(UsbEngineTest, FileReceiveCountsProgressAndAMissingOrLostDeviceIsStatusTwo)
{
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // Nine full blocks and a last one of 8 bytes: 9 * 4088 + 8 = 36800, which both the counter and
    // the file position must show.
    for (int i = 1; i <= 9; ++i)
        device->queue(uint32_t(i), 4088, uint8_t(i));
    device->queue(0xFFFFFFFFu, 8, 10);
    uint32_t done = 0;
    ASSERT_TRUE(engine.receiveFile(f, 9 * 4088 + 8, &done, nullptr));
    EXPECT_EQ(done, 9u * 4088 + 8);
    EXPECT_EQ(std::ftell(f), long(done));
    std::fclose(f);

    device->present = false;
    // Without data there is still one block to send, so the missing device is noticed even for a
    // length of 0.
    EXPECT_FALSE(engine.sendMemory(nullptr, 0, &done, nullptr));
    EXPECT_EQ(engine.lastStatus(), uint32_t(kEngineAborted));
    device->present = true;
    // The first block passes and the second finds the device gone. The counter stays at the 4088
    // bytes that were really written.
    device->goneAfterBlocks = 1;
    std::vector<uint8_t> data(3 * 4088);
    EXPECT_FALSE(engine.sendMemory(data.data(), uint32_t(data.size()), &done, nullptr));
    EXPECT_EQ(engine.lastStatus(), uint32_t(kEngineAborted));
    EXPECT_EQ(done, 4088u);
}

TEST_F(UsbEngineTest, LoadResetsTheDevice)
{
    usbAttach();
    // The reset query, recorded as 0, has to come before the y request.
    EXPECT_EQ(device->requests, "0y");
}
