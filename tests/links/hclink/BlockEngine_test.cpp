/*
 * Drives the PC's block transfer engine against a simulated handheld over a pseudo-terminal. The
 * engine's calls block, so each test first starts the handheld's side in a thread, then runs the
 * engine, and reads the handheld's results only after that thread has been finished or stopped.
 * Covered are whole transfers from memory and files, progress, retries and their limit, too little
 * room, and aborts. After a fault or an abort, a further transfer shows that the same open port
 * still works.
 */
#include "links/hclink/internal.h"
#include "tests/sim/common/PtyPair.h"
#include "tests/sim/hclink/NewGenHandheld.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <thread>

using namespace aq::hclink;
using aq::sim::NewGenHandheld;
using aq::sim::PtyPair;
using aq::sim::SimThread;

namespace {

std::vector<uint8_t> pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    // 7 * 256 is a multiple of 256, so without i / 256 every block would hold the same bytes and a
    // repeated or swapped block would go unseen. With it, byte 0 is 0 and byte 256 is 1.
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 7 + i / 256);  // every byte value, the escaped ones included
    return v;
}

// Holds the engine on one end of the pseudo-terminal and the handheld on the other. The handheld's
// thread writes got, received and sentOk, so a test may read them only once that thread has ended.
class BlockEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string err;
        ASSERT_TRUE(pty.open(&err)) << err;
        ASSERT_TRUE(engine.openPath(pty.slavePath(), 115200));
    }
    void TearDown() override
    {
        // The thread works on members of this fixture, so it has to end before the port closes and
        // they are destroyed.
        sim.stop();
        engine.close();
    }

    // The handheld receives one transfer in its thread.
    void handheldReceives()
    {
        sim.start([this](const std::atomic<bool> &stop) { received = hh.receiveTransfer(&got, &stop); });
    }
    void handheldSends(std::vector<uint8_t> data)
    {
        // The data is captured by value, because the thread goes on using it after this function
        // has returned.
        sim.start([this, data](const std::atomic<bool> &stop) { sentOk = hh.sendTransfer(data, &stop); });
    }
    // Makes one complete transfer to the handheld and compares its bytes; the fault tests use it
    // to show that nothing of the failed transfer is left over.
    bool sendBack(const std::vector<uint8_t> &data)
    {
        uint32_t done = 0;
        handheldReceives();
        bool ok = engine.sendMemory(data.data(), uint32_t(data.size()), &done, nullptr);
        sim.finish(10000);
        return ok && received && got == data;
    }

    PtyPair pty;
    SerialEngine engine;
    // Keeps using the pseudo-terminal it is given, so pty has to be declared above it.
    NewGenHandheld hh{pty};
    SimThread sim;
    std::vector<uint8_t> got;
    bool received = false;
    bool sentOk = false;
};

// A size with the number of frames it must take. Blocks hold up to 256 bytes: 257 needs two, and
// 2000 needs eight, seven full ones (1792) and one of 208. An empty transfer still takes one
// frame.
struct SizeCase {
    size_t size;
    uint64_t frames;
};

class BlockSizes : public BlockEngineTest, public ::testing::WithParamInterface<SizeCase> {};

} // namespace

TEST_P(BlockSizes, WholeTransferBothWays)
{
    const SizeCase c = GetParam();
    const std::vector<uint8_t> data = pattern(c.size);

    // Starts at 99 so that the empty transfer shows the engine setting the count to 0.
    uint32_t done = 99;
    handheldReceives();
    ASSERT_TRUE(engine.sendMemory(data.data(), uint32_t(data.size()), &done, nullptr));
    sim.finish(10000); // the handheld may still be answering the last block
    EXPECT_TRUE(received);
    EXPECT_EQ(got, data);
    EXPECT_EQ(done, c.size);
    EXPECT_EQ(hh.stats().framesReceived.load(), c.frames);

    // Ten marked bytes of spare room: the transfer must end at the real size, and the mark after
    // it must survive.
    std::vector<uint8_t> back(c.size + 10, 0xEE);
    handheldSends(data);
    ASSERT_TRUE(engine.receiveMemory(back.data(), uint32_t(back.size()), &done, nullptr));
    sim.finish(10000); // the handheld may still be reading the last acknowledgement
    EXPECT_TRUE(sentOk);
    EXPECT_EQ(done, c.size);
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + long(c.size)), data);
    EXPECT_EQ(back[c.size], 0xEE) << "wrote past the received bytes";
}

INSTANTIATE_TEST_SUITE_P(Sizes, BlockSizes,
                         ::testing::Values(SizeCase{0, 1}, SizeCase{1, 1}, SizeCase{256, 1}, SizeCase{257, 2},
                                           SizeCase{512, 2}, SizeCase{2000, 8}),
                         [](const auto &p) { return "Bytes" + std::to_string(p.param.size); });

TEST_F(BlockEngineTest, FilesBothWaysWithProgress)
{
    const std::vector<uint8_t> data = pattern(2560);  // 10 blocks
    FILE *src = std::tmpfile();
    std::fwrite(data.data(), 1, data.size(), src);
    std::rewind(src);

    std::mutex m;
    std::vector<uint32_t> seen;
    // The percentage is taken as each frame arrives, before its answer, so the block under way is
    // not counted yet: the first of ten reads 0 and the last 90.
    hh.setFrameObserver([&](const NewGenHandheld::Frame &) {
        std::lock_guard lock(m);
        seen.push_back(engine.percent());
    });
    uint32_t done = 0;
    handheldReceives();
    ASSERT_TRUE(engine.sendFile(src, uint32_t(data.size()), &done, nullptr));
    sim.stop();
    EXPECT_EQ(got, data);
    EXPECT_EQ(seen, (std::vector<uint32_t>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
    EXPECT_EQ(engine.percent(), 0u) << "the finished transfer no longer counts";
    // The observer refers to locals of this test and must not add to seen during the way back.
    hh.setFrameObserver(nullptr);

    FILE *dst = std::tmpfile();
    handheldSends(data);
    ASSERT_TRUE(engine.receiveFile(dst, uint32_t(data.size()), &done, nullptr));
    sim.stop();
    EXPECT_EQ(done, data.size());
    // One byte more than expected, so a file that came out too long would show in the count fread
    // returns.
    std::vector<uint8_t> back(data.size() + 1);
    // The stream still stands at the end of what was written, and C requires a repositioning
    // between writing and reading.
    std::rewind(dst);
    EXPECT_EQ(std::fread(back.data(), 1, back.size(), dst), data.size());
    back.pop_back();
    EXPECT_EQ(back, data);
    std::fclose(src);
    std::fclose(dst);
}

TEST_F(BlockEngineTest, SendFaultsAreRetriedOrReportedAndThePortStaysUsable)
{
    ::setenv("AQ_LINK_TIME_SCALE", "0.2", 1);  // the PC's own waits only
    struct Case {
        const char *name;
        // Counts of frames the handheld answers with an error or does not answer at all. Two
        // errors in a row are made good by repeating; the third ends the transfer.
        int reject, ignore;
        bool silent;
        bool ok;
    } cases[] = {
        {"check error twice", 2, 0, false, true},
        {"check error three times", 3, 0, false, false},
        {"answer lost once", 0, 1, false, true},
        {"silent handheld", 0, 0, true, false},
    };
    const std::vector<uint8_t> data = pattern(600);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hh.faults().rejectFrames = c.reject;
        hh.faults().ignoreFrames = c.ignore;
        hh.faults().silent = c.silent;
        uint32_t done = 0;
        handheldReceives();
        bool ok = engine.sendMemory(data.data(), uint32_t(data.size()), &done, nullptr);
        // Stopped rather than waited for: after a failed send the handheld may still be waiting
        // for a frame that will not come.
        sim.stop();
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(engine.lastStatus(), c.ok ? kEngineOk : kEngineLinkFailure);
        if (c.ok) {
            EXPECT_EQ(got, data);
        }
        // The counts may not be used up and silent stays on, so all three are cleared before the
        // port is tried again.
        hh.faults().rejectFrames = 0;
        hh.faults().ignoreFrames = 0;
        hh.faults().silent = false;
        EXPECT_TRUE(sendBack(pattern(300))) << "port not usable after the fault";
    }
    ::unsetenv("AQ_LINK_TIME_SCALE");
}

TEST_F(BlockEngineTest, ReceiveFaultsAreRetriedOrReportedAndThePortStaysUsable)
{
    struct Case {
        const char *name;
        // For abortAfter, -1 means no break-off; the other three are counts, with 0 for none.
        int corrupt, truncate, abortAfter, repeat;
        bool ok;
        uint32_t status;
    } cases[] = {
        {"bad check twice", 2, 0, -1, 0, true, kEngineOk},
        {"bad check three times", 3, 0, -1, 0, false, kEngineLinkFailure},
        {"short frame", 0, 1, -1, 0, true, kEngineOk},
        {"handheld breaks off", 0, 0, 1, 0, false, kEngineBrokeOff},
        {"old block repeated twice", 0, 0, -1, 2, true, kEngineOk},
        {"old block repeated three times", 0, 0, -1, 3, false, kEngineLinkFailure},
    };
    const std::vector<uint8_t> data = pattern(700);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hh.faults().corruptCheck = c.corrupt;
        hh.faults().truncateFrames = c.truncate;
        hh.faults().abortAfterBlocks = c.abortAfter;
        hh.faults().repeatPreviousBlock = c.repeat;
        std::vector<uint8_t> back(data.size());
        uint32_t done = 0;
        // The previous block can only be repeated after the first one.
        handheldSends(data);
        bool ok = engine.receiveMemory(back.data(), uint32_t(back.size()), &done, nullptr);
        sim.stop();
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(engine.lastStatus(), c.status);
        if (c.ok) {
            EXPECT_EQ(back, data);
        }
        hh.faults().corruptCheck = 0;
        hh.faults().truncateFrames = 0;
        hh.faults().abortAfterBlocks = -1;
        hh.faults().repeatPreviousBlock = 0;
        // Drops answers of the engine that the stopped handheld did not read, or the next
        // receiving handheld would take them for the start of a transfer.
        pty.drainInput();
        EXPECT_TRUE(sendBack(pattern(300))) << "port not usable after the fault";
    }
}

TEST_F(BlockEngineTest, MoreDataThanRoomKeepsTheRoomAndFails)
{
    // Room for three bytes is offered; the fourth is a guard that must keep its 0x55.
    uint8_t back[4] = {0, 0, 0, 0x55};
    uint32_t done = 0;
    handheldSends({1, 2, 3, 4});
    EXPECT_FALSE(engine.receiveMemory(back, 3, &done, nullptr));
    sim.stop();
    EXPECT_EQ(engine.lastStatus(), kEngineTooMuchData);
    EXPECT_EQ(done, 3u);
    EXPECT_EQ(back[2], 3);
    EXPECT_EQ(back[3], 0x55);
}

TEST_F(BlockEngineTest, AbortStopsFileSendWithTheAbortFrameAndAReceiveAtOnce)
{
    const std::vector<uint8_t> data = pattern(256 * 6);
    FILE *src = std::tmpfile();
    std::fwrite(data.data(), 1, data.size(), src);
    std::rewind(src);
    // The handheld asks the PC to stop while the third block arrives.
    hh.setFrameObserver([&](const NewGenHandheld::Frame &f) {
        // The flag is set while block 3 is in flight. That block is still completed, so done is 3
        // * 256 = 768 of the 1536 bytes.
        if (f.block == 3)
            engine.setAbort();
    });
    uint32_t done = 0;
    handheldReceives();
    EXPECT_FALSE(engine.sendFile(src, 0, &done, nullptr));
    sim.stop();
    hh.setFrameObserver(nullptr);
    EXPECT_EQ(engine.lastStatus(), kEngineAborted);
    EXPECT_TRUE(hh.aborted()) << "the abort frame did not go out";
    EXPECT_EQ(done, 3u * 256);
    std::fclose(src);

    // A receive waiting for a silent handheld ends as soon as the flag is set.
    std::thread stopper([&] {
        // The status still reads kEngineAborted from the send until the receive begins. Waiting
        // for kEngineOpen makes sure the flag is raised during the receive and not before it.
        while (engine.lastStatus() != kEngineOpen)
            std::this_thread::yield();
        engine.setAbort();
    });
    uint8_t buf[16];
    EXPECT_FALSE(engine.receiveMemory(buf, sizeof buf, &done, nullptr));
    stopper.join();
    EXPECT_EQ(engine.lastStatus(), kEngineAborted);
    // The abort must not carry over: the next transfer has to run through without any reset by the
    // caller.
    EXPECT_TRUE(sendBack(pattern(10)));
}
