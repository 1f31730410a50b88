/*
 * Runs the serial port against a pseudo-terminal whose other end the test reads and writes, so no
 * hardware is needed. The fixture maps port 3 to that terminal and opens it by number, as a caller
 * would. The last two tests need no port: they check the scaling of wait times and the answers
 * given to messages with and without a callback.
 */
#include "links/common/LinkTime.h"
#include "links/common/MessageHook.h"
#include "links/common/PortMap.h"
#include "links/common/SerialPort.h"
#include "tests/sim/common/PtyPair.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

using namespace aq::link;
using aq::sim::PtyPair;

class SerialPortOnPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string err;
        ASSERT_TRUE(pty.open(&err)) << err;
        // Has to come before openPort, which finds the device through this table.
        setPortDevicePath(3, pty.slavePath());
        SerialSettings s;
        s.rate = 115200;
        ASSERT_EQ(port.openPort(3, s), LinkResult::Ok) << port.lastError();
    }
    void TearDown() override { clearPortDevicePaths(); }

    // Declared before the port, so the port is destroyed first, while its other end still exists.
    PtyPair pty;
    SerialPort port;
};

TEST_F(SerialPortOnPty, MovesBinaryBytesBothWaysUntranslated)
{
    // Bytes a cooked line would change: CR, LF, ^C, ^S, ^Q, DEL, 0xFF, NUL.
    const uint8_t bytes[] = {0x0D, 0x0A, 0x03, 0x13, 0x11, 0x7F, 0xFF, 0x00, '#', '@'};
    ASSERT_EQ(port.write(bytes, sizeof bytes, 1000), LinkResult::Ok);
    uint8_t got[sizeof bytes];
    ASSERT_TRUE(pty.readExact(got, sizeof got, 1000));
    EXPECT_EQ(0, std::memcmp(got, bytes, sizeof bytes));

    ASSERT_TRUE(pty.write(bytes, sizeof bytes));
    uint8_t back[sizeof bytes];
    ASSERT_EQ(port.readExact(back, sizeof back, 1000), LinkResult::Ok);
    EXPECT_EQ(0, std::memcmp(back, bytes, sizeof bytes));
}

TEST_F(SerialPortOnPty, TimeOutAndAbortEndAWait)
{
    uint8_t b;
    // Starts at 7 so that the zero below shows that a timed-out read sets the count too.
    size_t got = 7;
    EXPECT_EQ(port.read(&b, 1, &got, 0), LinkResult::Timeout);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(port.read(&b, 1, &got, 20), LinkResult::Timeout);
    std::atomic<bool> abort{false};
    std::thread t([&] { abort = true; });
    // With an endless wait only the flag can end the read. The thread may set it before or during
    // the call; both must give Aborted.
    EXPECT_EQ(port.read(&b, 1, &got, kWaitForever, &abort), LinkResult::Aborted);
    t.join();
    // The port is still usable afterwards.
    pty.write(std::string("x"));
    EXPECT_EQ(port.read(&b, 1, &got, 1000), LinkResult::Ok);
    EXPECT_EQ(b, 'x');
}

TEST_F(SerialPortOnPty, DiscardingOutputKeepsWhatThePeerHasNotReadYet)
{
    const uint8_t ack = 0;
    ASSERT_EQ(port.write(&ack, 1, 1000), LinkResult::Ok);
    ASSERT_EQ(port.discardOutput(), LinkResult::Ok);
    EXPECT_EQ(pty.readByte(1000), 0);
    // Discarding input drops what arrived and was not read.
    pty.write(std::string("stale"));
    // The bytes arrive some time after the write; discarding before all five are queued could
    // leave the rest for the read below.
    while (port.inputQueued() < 5)
        std::this_thread::yield();
    ASSERT_EQ(port.discardInput(), LinkResult::Ok);
    uint8_t b;
    size_t got;
    EXPECT_EQ(port.read(&b, 1, &got, 0), LinkResult::Timeout);
}

TEST_F(SerialPortOnPty, SettingsAndReopen)
{
    SerialSettings s;
    s.rate = 12345;
    // A rate that is not one of the standard ones is refused as a bad argument.
    EXPECT_EQ(port.configure(s), LinkResult::Arg);
    s.rate = 9600;
    s.dataBits = 7;
    s.parity = Parity::Even;
    s.stopBits = StopBits::Two;
    s.rts = true;  // a pty has no modem lines: not an error
    EXPECT_EQ(port.configure(s), LinkResult::Ok);
    port.close();
    // Exclusive use ends with close: the same port opens again.
    s = SerialSettings{};
    EXPECT_EQ(port.openPort(3, s), LinkResult::Ok) << port.lastError();
    SerialPort other;
    EXPECT_EQ(other.open("/nonexistent/tty", s), LinkResult::OsFail);
    EXPECT_FALSE(other.lastError().empty());
}

TEST(LinkTime, ScaleAppliesToEveryWait)
{
    ::setenv("AQ_LINK_TIME_SCALE", "0.1", 1);
    EXPECT_EQ(scaledMs(1000), 100u);
    // 3 * 0.1 would round down to 0 and turn a short wait into none, so it is raised to 1. A wait
    // of 0 stays 0, and the largest value passes through unscaled.
    EXPECT_EQ(scaledMs(3), 1u);
    EXPECT_EQ(scaledMs(0), 0u);
    EXPECT_EQ(scaledMs(0xFFFFFFFFu), 0xFFFFFFFFu);
    ::setenv("AQ_LINK_TIME_SCALE", "junk", 1);
    // A factor that is not a number counts as 1. The new text takes effect at once, so the
    // variable is not read just once per process.
    EXPECT_EQ(scaledMs(1000), 1000u);
    setLinkTimeScale(2);
    EXPECT_EQ(scaledMs(1000), 2000u);
    setLinkTimeScale(0);
    ::unsetenv("AQ_LINK_TIME_SCALE");
}

TEST(MessageHook, HeadlessAnswersNoUntilACallbackIsRegistered)
{
    MessageHook hook;
    ::unsetenv("AQ_LINK_ANSWER");
    EXPECT_FALSE(hook.ask("提示", "a.dbf已经存在，覆盖??"));
    EXPECT_EQ(hook.show(MessageKind::Error, "提示", "x"), kAnswerOk);
    hook.setHeadlessAnswer(kAnswerYes);
    EXPECT_TRUE(hook.ask("c", "t"));

    struct Seen {
        int kind = -1;
        std::string caption, text;
    } seen;
    // The lambda captures nothing, so it can be passed as a plain function; its state travels
    // through the context pointer. The strings copy the texts, so they can be checked after the
    // call.
    hook.setCallback([](void *ctx, int kind, const char *caption, const char *text) {
        auto *s = static_cast<Seen *>(ctx);
        s->kind = kind;
        s->caption = caption;
        s->text = text;
        return kAnswerNo;
    }, &seen);
    // The headless answer is still Yes, so the No shows that a registered callback takes
    // precedence.
    EXPECT_FALSE(hook.ask("提示", "确认删除文件a.dbf??"));
    EXPECT_EQ(seen.kind, int(MessageKind::Question));
    EXPECT_EQ(seen.text, "确认删除文件a.dbf??");
}
