// The old generation's USB blocks against fake pipes that record what the
// library writes and hand out prepared blocks.
#include "links/hclink/OldInternal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

using namespace aq::hclink;

namespace {

// Plays the USB driver for the library: announce() opens a block of a given length, write()
// collects pieces until that length is reached and files the whole block in blocks, and read()
// hands out a prepared block from incoming piece by piece. Both directions go by the last
// announced length, so announce() must come before the first write() or read(). Tests install a
// fake with old::setUsbPipes(), drive the library through its global state, and then compare
// announced, writes and blocks. A fake is a local of its test, so the library's pointer to it must
// not outlive that test.
class FakePipes final : public old::OldUsbPipes {
public:
    explicit FakePipes(bool big) : m_big(big) {}
    bool present() override { return true; }
    bool openPipe(bool write) override
    {
        m_writePipe = write;
        return true;
    }
    bool openDevice() override { return true; }
    bool describe(uint8_t out[46]) override
    {
        // Bytes 43 and 44 decide the block size: 0x40 0x00 leads to 4096-byte blocks, and 0x00
        // 0x00 to the 512-byte blocks that the small cases expect.
        std::memset(out, 0, 46);
        out[43] = m_big ? 0x40 : 0x00;
        out[44] = 0x00;
        return true;
    }
    bool announce(uint16_t length, uint8_t direction) override
    {
        announced.push_back({length, direction});
        // A new announcement drops what an unfinished block had collected, so an entry in blocks
        // never mixes the bytes of two announcements.
        m_current.clear();
        return !refuse;
    }
    bool write(const uint8_t *data, size_t length) override
    {
        writes.push_back(length);
        m_current.insert(m_current.end(), data, data + length);
        // The sizes must be equal. A write that overshoots the announced length files no block,
        // and the block count in the test then fails.
        if (m_current.size() == announced.back().first)
            blocks.push_back(m_current);
        return true;
    }
    bool read(uint8_t *data, size_t length) override
    {
        // Position 0 means that no block is under way, so the next prepared one is taken. With
        // nothing prepared the read fails, as it would on a silent device.
        if (m_readPos == 0) {
            if (incoming.empty())
                return false;
            m_reading = incoming.front();
            incoming.pop_front();
            // queue() stores header and payload alone, but the library may read up to the
            // announced length. A 4-byte payload makes 20 bytes here, filled up with zeros so that
            // the copy below stays inside the vector.
            m_reading.resize(std::max<size_t>(m_reading.size(), announced.back().first));
        }
        std::memcpy(data, m_reading.data() + m_readPos, length);
        m_readPos += length;
        // The end of the announced length closes the block, not the end of the queued bytes; the
        // next read() then takes a new one.
        if (m_readPos >= announced.back().first)
            m_readPos = 0;
        return true;
    }
    void resetPipe() override { ++resets; }
    void close() override {}

    /** A block from the handheld: header and payload. */
    void queue(const std::vector<uint8_t> &payload, uint8_t more)
    {
        // The payload length is little-endian in bytes 4 and 5, so 496 is stored as 0xF0 0x01.
        // Byte 7 tells whether more blocks follow, and the payload starts behind the 16-byte
        // header.
        std::vector<uint8_t> b(16 + payload.size(), 0);
        b[4] = uint8_t(payload.size());
        b[5] = uint8_t(payload.size() >> 8);
        b[7] = more;
        std::memcpy(b.data() + 16, payload.data(), payload.size());
        incoming.push_back(b);
    }

    std::vector<std::pair<uint16_t, uint8_t>> announced;
    std::vector<size_t> writes;
    std::vector<std::vector<uint8_t>> blocks;
    std::deque<std::vector<uint8_t>> incoming;
    // Makes announce() fail; the request is still recorded.
    bool refuse = false;
    int resets = 0;

private:
    bool m_big;
    bool m_writePipe = false;
    std::vector<uint8_t> m_current;
    std::vector<uint8_t> m_reading;
    size_t m_readPos = 0;
};

struct UsbFixture : ::testing::Test {
    // The pipes, the usb flag and the abort flag are global to the library. Clearing them here
    // also covers a test that left early through an ASSERT, whose fake no longer exists.
    void TearDown() override
    {
        old::setUsbPipes(nullptr);
        old::state().usb = 0;
        old::state().abort = false;
    }
    // Returns a rewound temporary file of n bytes that count from 0 to 250 and start over; the
    // caller closes it. The first byte is 0, so any other first byte in a sent block was put there
    // by the library.
    FILE *fileOf(size_t n)
    {
        FILE *f = std::tmpfile();
        for (size_t i = 0; i < n; ++i)
            std::fputc(int(i % 251), f);
        std::rewind(f);
        return f;
    }
};

uint16_t lengthOf(const std::vector<uint8_t> &b)
{
    return uint16_t(b[4] | b[5] << 8);
}

} // namespace

TEST_F(UsbFixture, FileSendShortensTheFirstBlockOnLargeDevices)
{
    struct Case {
        bool big;
        size_t size;
        std::vector<uint16_t> lengths;
        std::vector<uint8_t> more;
    };
    // On a large device the first block carries 16 bytes less than the others: 4064 + 4080 + 1856
    // = 10000. That is why 4080 bytes, which would fit one later block, need two. On a small
    // device each full block carries 512 - 16 = 496 bytes, the first included: 496 + 496 + 8 =
    // 1000.
    const Case cases[] = {
        {true, 10000, {4064, 4080, 1856}, {1, 1, 0}},
        {true, 4080, {4064, 16}, {1, 0}},
        {false, 1000, {496, 496, 8}, {1, 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        FakePipes pipes(c.big);
        old::setUsbPipes(&pipes);
        ASSERT_EQ(old::comInit(0, 115200), 1u);
        FILE *f = fileOf(c.size);
        EXPECT_EQ(old::sendFileBlocks(f, uint32_t(c.size), true), 0u);
        std::fclose(f);
        ASSERT_EQ(pipes.blocks.size(), c.lengths.size());
        for (size_t i = 0; i < c.lengths.size(); ++i) {
            // Blocks go out at full size whatever they carry: the last 8 bytes of the small case
            // still travel in 512.
            EXPECT_EQ(pipes.blocks[i].size(), c.big ? 4096u : 512u);
            EXPECT_EQ(lengthOf(pipes.blocks[i]), c.lengths[i]);
            EXPECT_EQ(pipes.blocks[i][7], c.more[i]);
            EXPECT_EQ(pipes.announced[i].second, 0x80);
        }
        EXPECT_EQ(pipes.blocks[0][16], 0xF4) << "a program file's first byte";
        if (!c.big) {
            EXPECT_EQ(pipes.writes[0], 64u) << "small devices take pieces of 64 bytes";
        }
        // The fake dies at the end of this pass, so the library has to let go of it first.
        old::setUsbPipes(nullptr);
    }
}

TEST_F(UsbFixture, CommandBlockLayout)
{
    FakePipes pipes(true);
    old::setUsbPipes(&pipes);
    const uint8_t text[6] = {'H', 'e', 'l', 'l', 'o', '!'};
    EXPECT_EQ(old::usbSendCommand(73, 0, text, 6), 0u);
    ASSERT_EQ(pipes.blocks.size(), 1u);
    const std::vector<uint8_t> &b = pipes.blocks[0];
    EXPECT_EQ(b.size(), 512u) << "a command block goes out as 512 bytes";
    // The eight values leave the other eight at zero, so the whole 16-byte header is compared.
    // 0x49 is the command number 73, and 0x06 is the length of the text.
    const uint8_t head[16] = {0x01, 0x00, 0x49, 0x00, 0x06, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(b.data(), head, 16), 0);
    EXPECT_EQ(std::memcmp(b.data() + 16, text, 6), 0);
    // The 512 bytes belong to the command block alone. Data blocks on this large device keep 4096
    // - 16 = 4080 bytes of payload.
    EXPECT_EQ(old::usbPayloadSize(), 4080u);
}

TEST_F(UsbFixture, ReceiveDataAndItsFailures)
{
    FakePipes pipes(false);
    old::setUsbPipes(&pipes);
    // No comInit() runs in this test, so the flag is set by hand.
    old::state().usb = 1;
    // The flag 1 on the first block makes receiveData() ask for another, and the 0 on the second
    // ends it: 496 + 4 = 500 bytes, with half of the buffer left over.
    pipes.queue(std::vector<uint8_t>(496, 'a'), 1);
    pipes.queue(std::vector<uint8_t>(4, 'b'), 0);
    std::vector<uint8_t> buffer(1000);
    uint32_t count = 0;
    EXPECT_EQ(old::receiveData(buffer.data(), uint32_t(buffer.size()), &count), 0u);
    EXPECT_EQ(count, 500u);
    EXPECT_EQ(old::usbPayloadSize(), 496u);

    // 20 bytes for a buffer of 10 give an error of their own instead of a silently shortened
    // result.
    pipes.queue(std::vector<uint8_t>(20, 'c'), 0);
    EXPECT_EQ(old::receiveData(buffer.data(), 10, &count), old::kUsbTooLong);

    pipes.refuse = true;
    EXPECT_EQ(old::receiveData(buffer.data(), 10, &count), old::kUsbRefused);
    pipes.refuse = false;

    old::state().abort = true;
    EXPECT_EQ(old::sendData(buffer.data(), 4), old::kUsbStopped);
    // The counter runs over the whole test, so the check asks for at least one reset and not for
    // an exact number.
    EXPECT_GE(pipes.resets, 1);
    old::state().abort = false;

    old::setUsbPipes(nullptr);
    EXPECT_EQ(old::sendData(buffer.data(), 4), old::kUsbNoPipe) << "no device of the handheld's class";
}

TEST_F(UsbFixture, DataTransfersCountFullBlocksAndFileReceiveMarksPrograms)
{
    FakePipes pipes(false);
    old::setUsbPipes(&pipes);
    old::state().usb = 1;
    // Called with 1 before the send, so that the count read below covers this send alone. The 1000
    // bytes make blocks of 496, 496 and 8, of which the first two are counted.
    old::getUpdateCount(1);
    std::vector<uint8_t> data(1000, 'd');
    EXPECT_EQ(old::sendData(data.data(), uint32_t(data.size())), 0u);
    EXPECT_EQ(pipes.blocks.size(), 3u);
    EXPECT_EQ(old::getUpdateCount(0), 2u) << "every block but the last";

    pipes.queue(std::vector<uint8_t>(496, 0x00), 1);
    pipes.queue(std::vector<uint8_t>(100, 0x01), 0);
    FILE *f = std::tmpfile();
    EXPECT_EQ(old::receiveFileBlocks(f, true), 0u);
    // 496 + 100 bytes. The position must be at the end of the file even though its first byte gets
    // marked.
    EXPECT_EQ(std::ftell(f), 596);
    std::rewind(f);
    // The first byte arrived as 0x00 and is stored as 0xF5. The mark on receiving differs from the
    // 0xF4 put in on sending.
    EXPECT_EQ(std::fgetc(f), 0xF5);
    std::fclose(f);
}

// What the libusb pipes put on the bus for the driver's requests.
TEST(OldUsbRequests, SetupBytesOfDescriptionAndAnnouncement)
{
    uint8_t setup[old::kUsbSetup];
    old::describeSetup(setup);
    const uint8_t describe[old::kUsbSetup] = {0x80, 0x06, 0x00, 0x02, 0x00, 0x00, 46, 0x00};
    EXPECT_EQ(std::memcmp(setup, describe, sizeof describe), 0) << "configuration descriptor, 46 bytes";

    struct Case {
        uint16_t length;
        uint8_t direction;
        uint8_t data[old::kUsbAnnounceData];
    };
    // The length sits little-endian in bytes 3 and 4 and the direction in byte 5. 0x1234 becomes
    // 0x34 0x12, which a swapped order would fail.
    const Case cases[] = {
        {512, 0x80, {0x00, 0x00, 0x00, 0x00, 0x02, 0x80}},
        {4096, 0x81, {0x00, 0x00, 0x00, 0x00, 0x10, 0x81}},
        {0x1234, 0x81, {0x00, 0x00, 0x00, 0x34, 0x12, 0x81}},
    };
    const uint8_t vendor[old::kUsbSetup] = {0x41, 0x04, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        uint8_t data[old::kUsbAnnounceData];
        // Filled with a value that no case expects, so a byte that announceSetup() leaves
        // unwritten shows up, the leading zeros included.
        std::memset(data, 0xEE, sizeof data);
        old::announceSetup(c.length, c.direction, setup, data);
        EXPECT_EQ(std::memcmp(setup, vendor, sizeof vendor), 0);
        EXPECT_EQ(std::memcmp(data, c.data, sizeof data), 0);
    }
}

TEST(OldUsbRequests, BlockSizeFromTheDescription)
{
    struct Case {
        uint8_t b43, b44;
        uint32_t size;
    };
    // The pair has to be exactly 0x40 0x00 to give 4096. Both the swapped pair and 0x40 followed
    // by 0x01 stay at 512.
    const Case cases[] = {{0x40, 0x00, 4096}, {0x00, 0x02, 512}, {0x00, 0x40, 512}, {0x40, 0x01, 512}};
    for (const Case &c : cases) {
        uint8_t d[old::kUsbDescription] = {};
        d[43] = c.b43;
        d[44] = c.b44;
        EXPECT_EQ(old::blockSizeOf(d), c.size) << int(c.b43) << " " << int(c.b44);
    }
}

// The old pipes are interface 0's third (read) and fourth (write) endpoints;
// the new generation takes the first bulk pipe of each direction.
TEST(OldUsbRequests, PipesAmongTheEndpoints)
{
    constexpr uint8_t bulk = 0x02, interrupt = 0x03;
    struct Case {
        const char *name;
        std::vector<UsbEndpointInfo> endpoints;
        bool old;
        uint8_t oldIn, oldOut;
        bool fresh;
        uint8_t freshIn, freshOut;
    };
    // The top bit of an endpoint address marks the read direction. The old rule goes by position
    // and also needs bulk type and the right direction, so a swapped third and fourth pipe fail
    // it. The new rule searches: with 0x81 and 0x82 being interrupt pipes it settles on 0x83.
    const Case cases[] = {
        {"four bulk pipes", {{0x81, bulk}, {0x01, bulk}, {0x82, bulk}, {0x02, bulk}}, true, 0x82, 0x02, true, 0x81, 0x01},
        {"two bulk pipes", {{0x81, bulk}, {0x01, bulk}}, false, 0, 0, true, 0x81, 0x01},
        {"third is interrupt", {{0x81, interrupt}, {0x01, bulk}, {0x82, interrupt}, {0x02, bulk}, {0x83, bulk}},
         false, 0, 0, true, 0x83, 0x01},
        {"third and fourth swapped", {{0x81, bulk}, {0x01, bulk}, {0x02, bulk}, {0x82, bulk}}, false, 0, 0, true, 0x81, 0x01},
        {"no endpoints", {}, false, 0, 0, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t in = 9, out = 9;
        EXPECT_EQ(old::oldPipes(c.endpoints.data(), c.endpoints.size(), &in, &out), c.old);
        // The outputs are compared on success alone; the zeros in the failing cases are fillers.
        if (c.old) {
            EXPECT_EQ(in, c.oldIn);
            EXPECT_EQ(out, c.oldOut);
        }
        EXPECT_EQ(firstBulkPipes(c.endpoints.data(), c.endpoints.size(), &in, &out), c.fresh);
        if (c.fresh) {
            EXPECT_EQ(in, c.freshIn);
            EXPECT_EQ(out, c.freshOut);
        }
    }
}
