// Frames, messages, command packets and the packing and memory rules of
// libpdacomm32, byte for byte, over an in-memory transport.

#include "links/common/LinkTime.h"
#include "links/pdacomm32/internal.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

using namespace pdc;

namespace {

using Bytes = std::vector<uint8_t>;

// A transport whose peer is a script: bytes queued for us to read, and
// everything we write kept. An optional responder answers writes.
class MemoryTransport : public Transport {
public:
    std::deque<uint8_t> input;
    Bytes output;
    std::function<void(MemoryTransport &, const uint8_t *, size_t)> onWrite;

    // Never waits: an empty queue is reported as a timeout at once, whatever limit the caller
    // passes.
    Status readByte(uint8_t &b, int) override
    {
        if (input.empty())
            return Status::Timeout;
        b = input.front();
        input.pop_front();
        return Status::Ok;
    }
    Status write(const uint8_t *d, size_t n) override
    {
        // Recorded before the responder runs. Whatever the responder queues is then ready for the
        // next readByte, as if the peer had answered immediately.
        output.insert(output.end(), d, d + n);
        if (onWrite)
            onWrite(*this, d, n);
        return Status::Ok;
    }
    void drain() override {}
    // Throws away scripted bytes too, so an answer queued before a call is lost if that call
    // clears its input first.
    void discardInput() override { input.clear(); }
    void discardOutput() override {}
    void queue(const Bytes &b) { input.insert(input.end(), b.begin(), b.end()); }
};

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The time scale and the transfer state are shared by the whole process, so both are set
        // anew for each test, and TearDown puts the scale back to 0.
        aq::link::setLinkTimeScale(0.01);
        auto t = std::make_unique<MemoryTransport>();
        // Taken before the move. From the next line on link owns the transport, and mem is valid
        // only as long as link.port is not replaced.
        mem = t.get();
        link.port = std::move(t);
        resetTransfer();
    }
    void TearDown() override { aq::link::setLinkTimeScale(0); }

    Link link;
    MemoryTransport *mem = nullptr;
};

// Splits the written bytes into frames (sum mode) and returns their block numbers.
std::vector<std::pair<uint16_t, size_t>> framesOf(const Bytes &wire)
{
    std::vector<std::pair<uint16_t, size_t>> frames;
    // Bytes between frames, such as one-byte answers, are skipped. Inside a frame the header is
    // read by position, because a length or block byte may itself equal '#' or '$'. The wire must
    // end with a complete frame.
    for (size_t i = 0; i < wire.size();) {
        if (wire[i] != '#') {
            ++i;
            continue;
        }
        const size_t len = wire[i + 1] | wire[i + 2] << 8;
        const uint16_t block = uint16_t(wire[i + 3] | wire[i + 4] << 8);
        size_t j = i + 5, got = 0;
        while (wire[j] != '$') {
            // An escape pair counts as one byte, since the length field counts the payload before
            // escaping.
            j += wire[j] == '@' ? 2 : 1;
            ++got;
        }
        EXPECT_EQ(got, len);
        frames.push_back({block, len});
        // Steps over '$' and the single sum byte. A CRC frame has two check bytes, which is why
        // this works for sum mode only.
        i = j + 2;
    }
    return frames;
}

} // namespace

TEST(Pdacomm32Frame, EscapesPayloadOnlyAndChecksBeforeEscaping)
{
    // 35 bytes of '#': the length byte 0x23 is '#' itself and goes out raw.
    const Bytes payload(35, '#');
    // Block 0x2423 puts '#' and '$' into the header as well. A receiver therefore has to count the
    // four header bytes and cannot search them for markers.
    const Bytes f = encodeFrame(payload.data(), payload.size(), 0x2423, false);
    ASSERT_EQ(f.size(), 1 + 4 + 70 + 1 + 1u);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 5), (Bytes{'#', 0x23, 0x00, 0x23, 0x24}));
    for (size_t i = 0; i < 35; ++i) {
        // '@' starts an escape pair, and the second byte is 'A' for '@', 'B' for '#' and 'C' for
        // '$'.
        EXPECT_EQ(f[5 + 2 * i], '@');
        EXPECT_EQ(f[6 + 2 * i], 'B');
    }
    EXPECT_EQ(f[75], '$');
    // The sum covers the header and the unescaped payload, without the markers, modulo 256: 35 + 0
    // + 35 + 36 + 35 * 35 = 1331, and 1331 - 5 * 256 = 51 = 0x33.
    EXPECT_EQ(f[76], uint8_t(0x23 + 0x00 + 0x23 + 0x24 + 35 * 0x23));
}

TEST(Pdacomm32Frame, EncodesEachKindByteForByte)
{
    struct Case {
        const char *name;
        Bytes payload;
        uint16_t block;
        bool crc;
        Bytes wire;
    };
    // Length 3 and block 0xFFFF, the mark of a last frame, both low byte first. The CRC runs over
    // these four bytes and then over the unescaped payload, the second call continuing from the
    // result of the first.
    const uint8_t head[4] = {3, 0, 0xFF, 0xFF};
    const uint8_t body[3] = {'@', 'x', '$'};
    uint16_t crc = crc16(head, 4);
    crc = crc16(body, 3, crc);
    // The sum keeps only its low byte: the empty frame gives 0xFF + 0xFF = 0x1FE, sent as 0xFE,
    // and the attention command 3 + 0xFF + 0xFF + 3 = 0x204, sent as 0x04.
    const Case cases[] = {
        {"empty last frame", {}, 0xFFFF, false, {'#', 0, 0, 0xFF, 0xFF, '$', 0xFE}},
        {"escapes in sum mode", {'@', 'x', '$'}, 0xFFFF, false,
         {'#', 3, 0, 0xFF, 0xFF, '@', 'A', 'x', '@', 'C', '$', uint8_t(3 + 0xFF + 0xFF + '@' + 'x' + '$')}},
        {"CRC low byte first", {'@', 'x', '$'}, 0xFFFF, true,
         {'#', 3, 0, 0xFF, 0xFF, '@', 'A', 'x', '@', 'C', '$', uint8_t(crc & 0xFF), uint8_t(crc >> 8)}},
        {"attention command", {3, 0, 0}, 0xFFFF, false, {'#', 3, 0, 0xFF, 0xFF, 3, 0, 0, '$', 0x04}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodeFrame(c.payload.data(), c.payload.size(), c.block, c.crc), c.wire);
    }
    // The customary CRC check string; 0x31C3 belongs to polynomial 0x1021 with start value 0. It
    // pins the algorithm itself, which the case above cannot do because it takes its expected
    // bytes from crc16 too.
    const char *check = "123456789";
    EXPECT_EQ(crc16(reinterpret_cast<const uint8_t *>(check), 9), 0x31C3);
}

TEST(Pdacomm32Frame, CommandPacketsByteForByte)
{
    struct Case {
        const char *name;
        uint8_t command, first;
        std::vector<uint16_t> words;
        Bytes packet;
    };
    // A packet is the command, the first parameter, the number of words, and then the words low
    // byte first. For {1, 300} that is 2, then 1 0, then 0x2C 0x01, as 300 = 0x012C.
    const Case cases[] = {
        {"attention", 3, 0, {}, {3, 0, 0}},
        {"end of communication", 4, 0, {1}, {4, 0, 1, 1, 0}},
        {"machine number", 9, 0, {0x3231, 0x3433, 0x3635, 0x3837}, {9, 0, 4, '1', '2', '3', '4', '5', '6', '7', '8'}},
        {"database header B", 22, 1, {2}, {22, 1, 1, 2, 0}},
        {"last chunk", 23, 1, {1, 300}, {23, 1, 2, 1, 0, 0x2C, 0x01}},
        {"16x16 glyphs", 24, 1, {0x8000 | 5, 0}, {24, 1, 2, 5, 0x80, 0, 0}},
        {"ASCII font", 24, 1, {0xFF00, 7}, {24, 1, 2, 0x00, 0xFF, 7, 0}},
        {"records wanted", 43, 2, {4096}, {43, 2, 1, 0x00, 0x10}},
        {"clock query", 60, 2, {}, {60, 2, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(commandPacket(c.command, c.first, c.words), c.packet);
    }
}

TEST_F(LinkTest, AnswersDecideRetries)
{
    struct Case {
        const char *name;
        Bytes answers;
        int result;
        size_t attempts;
    };
    // Answer 0 accepts the frame and 1 asks for it again, up to five attempts in all, after which
    // the result is 3. Answers 4 and 5 end the sending at once with results 2 and 1. Silence uses
    // up attempts just as a check error does.
    const Case cases[] = {
        {"accepted", {0}, 0, 1},
        {"check error retried", {1, 1, 0}, 0, 3},
        {"check error five times", {1, 1, 1, 1, 1, 0}, 3, 5},
        {"overflow ends at once", {4}, 2, 1},
        {"break-off", {5}, 1, 1},
        {"no answer five times", {}, 3, 5},
    };
    const uint8_t p[2] = {1, 2};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case with five check errors leaves its sixth answer unread, and the next case would
        // take it for its own.
        mem->input.clear();
        mem->output.clear();
        mem->queue(c.answers);
        EXPECT_EQ(sendFrameRetry(link, p, 2, 1), c.result);
        EXPECT_EQ(framesOf(mem->output).size(), c.attempts);
    }
}

TEST_F(LinkTest, MessagesAreCutIntoNumberedFrames)
{
    // The sender writes the opening '#' by itself and the rest of the frame afterwards. Only the
    // second write is answered; otherwise each frame would get two answers and the spare one would
    // be taken for the next frame.
    mem->onWrite = [](MemoryTransport &t, const uint8_t *d, size_t n) {
        if (n > 1 || d[0] != '#')
            t.input.push_back(0);
    };
    const Bytes data(512, 'a');
    // 512 is exactly two frames of 256. The second must carry the last-frame mark 0xFFFF itself,
    // with no empty frame sent after it.
    ASSERT_EQ(sendMessage(link, data.data(), data.size()), 0);
    const auto frames = framesOf(mem->output);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], (std::pair<uint16_t, size_t>{1, 256}));
    EXPECT_EQ(frames[1], (std::pair<uint16_t, size_t>{0xFFFF, 256}));

    mem->output.clear();
    // An empty message still needs one frame, as only a frame with block 0xFFFF tells the peer
    // that the message is over.
    ASSERT_EQ(sendMessage(link, nullptr, 0), 0);
    EXPECT_EQ(mem->output, (Bytes{'#', 0, 0, 0xFF, 0xFF, '$', 0xFE}));
}

TEST_F(LinkTest, ReceivedRepeatIsAnsweredAndNotStoredTwice)
{
    const Bytes a(256, 'a'), b(10, 'b');
    for (const Bytes &f : {encodeFrame(a.data(), a.size(), 1, false), encodeFrame(a.data(), a.size(), 1, false),
                           encodeFrame(b.data(), b.size(), 0xFFFF, false)})
        mem->queue(f);
    uint8_t buf[600];
    size_t total = 0;
    ASSERT_EQ(receiveMessage(link, buf, sizeof buf, total), 0);
    EXPECT_EQ(total, 266u);
    // The repeat is accepted with 0 like the others, so that a sender who missed the first answer
    // can go on. Its bytes are not added: 256 + 10 = 266.
    EXPECT_EQ(mem->output, (Bytes{0, 0, 0}));
    EXPECT_EQ(buf[255], 'a');
    EXPECT_EQ(buf[256], 'b');
}

TEST_F(LinkTest, ReceiveAnswersEachFault)
{
    const Bytes p{'x', '#', 'y'};
    Bytes badCheck = encodeFrame(p.data(), p.size(), 0xFFFF, false);
    badCheck.back() ^= 1;
    Bytes shortFrame = encodeFrame(p.data(), p.size(), 0xFFFF, false);
    shortFrame[1] = 4;                                  // claims 4 bytes, carries 3
    shortFrame.back() = uint8_t(shortFrame.back() + 1); // check still right for what came
    // Empty like the frame of an empty message, but with block 0 instead of 0xFFFF, which the
    // receiver takes as a refusal.
    const Bytes refusal = encodeFrame(nullptr, 0, 0, false);
    struct Case {
        const char *name;
        Bytes wire;
        size_t capacity;
        int result;
        Bytes answers;
    };
    // The answers are 1 for a wrong check, 2 for a wrong length, 3 when no frame arrives and 4 for
    // too little room. After a bad frame the queue is empty, so the other four of the five
    // attempts each answer 3. Overflow and refusal end the call at once.
    const Case cases[] = {
        {"check error", badCheck, 16, 3, {1, 3, 3, 3, 3}},
        {"length error", shortFrame, 16, 3, {2, 3, 3, 3, 3}},
        {"overflow", encodeFrame(p.data(), p.size(), 0xFFFF, false), 2, 2, {4}},
        {"refusal frame", refusal, 16, 1, {0}},
        {"dollar before start", {'$', 0x00}, 16, 3, {3, 3, 3, 3, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mem->input.clear();
        mem->output.clear();
        mem->queue(c.wire);
        uint8_t buf[16];
        size_t total = 0;
        EXPECT_EQ(receiveMessage(link, buf, c.capacity, total), c.result);
        EXPECT_EQ(mem->output, c.answers);
    }
}

TEST_F(LinkTest, OldRomNeverGetsTheCrcQuery)
{
    // Every frame we send is accepted; the palm PC's answers are queued when asked.
    auto respond = [](const std::string &version) {
        // The version is captured by value because the returned function lives on in onWrite after
        // respond has ended.
        return [version](MemoryTransport &t, const uint8_t *d, size_t n) {
            if (n == 1 && d[0] == '#')
                return;
            if (n == 1)
                return;            // our own answer byte
            // The acceptance goes in before any reply frame, since the sender reads the answer to
            // its own frame first.
            t.input.push_back(0);
            // This write lacks the '#', so the payload begins at index 4, after length and block.
            // Command 49 asks for the version.
            if (n > 4 && d[4] == 49) {
                const Bytes v(version.begin(), version.end());
                const Bytes f = encodeFrame(v.data(), v.size(), 0xFFFF, false);
                t.input.insert(t.input.end(), f.begin(), f.end());
            }
            if (n > 4 && d[4] == 77) {
                const Bytes z{'Z'};
                const Bytes f = encodeFrame(z.data(), 1, 0xFFFF, false);
                t.input.insert(t.input.end(), f.begin(), f.end());
            }
        };
    };
    mem->onWrite = respond("V1.40 059");
    EXPECT_FALSE(crcQuery(link));
    bool sent77 = false;
    // Here the '#' is part of the output, so the command byte is at i + 5. Looking for 77 itself
    // matters, as a false result could also come from a query that was sent and not understood.
    for (size_t i = 0; i + 5 < mem->output.size(); ++i)
        sent77 |= mem->output[i] == '#' && mem->output[i + 5] == 77;
    EXPECT_FALSE(sent77);

    mem->output.clear();
    mem->onWrite = respond("V1.40 160");
    EXPECT_TRUE(crcQuery(link));
}

TEST(Pdacomm32Link, OpeningFallsBackThroughTheSpeeds)
{
    aq::link::setLinkTimeScale(0.01);
    struct Case {
        const char *name;
        int speed;
        std::vector<int> bauds;
    };
    // The speed asked for comes first, then 38400, 115200 and 9600 without the one already tried.
    // 115 counts as 115200 in this, but 3840 and 0 open at 38400 and still do not remove it from
    // the list.
    const Case cases[] = {
        {"38400 is not tried twice", 38400, {38400, 115200, 9600}},
        {"3840 asks 38400 and skips nothing", 3840, {38400, 38400, 115200, 9600}},
        {"0 asks 38400 and skips nothing", 0, {38400, 38400, 115200, 9600}},
        {"115 is 115200", 115, {115200, 38400, 9600}},
        {"19200 first", 19200, {19200, 38400, 115200, 9600}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> tried;
        Link link;
        // Ports that open but where nobody answers.
        link.opener = [&](int, int baud) {
            // Each port opens but never answers, so openLink has to go through all its speeds
            // before it gives up with 10.
            tried.push_back(baud);
            return std::make_unique<MemoryTransport>();
        };
        EXPECT_EQ(openLink(link, c.speed, 2), 10);
        EXPECT_EQ(tried, c.bauds);
    }
    Link closed;
    // A port that cannot be opened at all ends in the same code 10.
    closed.opener = [](int, int) { return std::unique_ptr<Transport>(); };
    EXPECT_EQ(openLink(closed, 9600, 1), 10);
    aq::link::setLinkTimeScale(0);
}

TEST(Pdacomm32Link, SpeedArguments)
{
    EXPECT_EQ(speedCodeFor(3840), 809);
    EXPECT_EQ(baudForCode(809), 38400);
    EXPECT_EQ(speedCodeFor(115), 810);
    EXPECT_EQ(baudForCode(810), 115200);
    // Codes do not rise with the speed: 811 is slower than 810.
    EXPECT_EQ(baudForCode(811), 57600);
    EXPECT_EQ(baudForCode(802), 300);
    EXPECT_EQ(speedCodeFor(14400), 0);
    Link link;
    // An unsupported speed and a bad third argument have codes of their own, apart from the 10 for
    // a link that fails.
    EXPECT_EQ(openLink(link, 14400, 1), 11);
    EXPECT_EQ(openLink(link, 9600, 5), -14);
    // Translates the 0, 1 and 3 returned by the send and receive functions into the codes of a
    // transfer: a break-off becomes 20, used-up attempts become -1.
    EXPECT_EQ(transferCode(0), 0);
    EXPECT_EQ(transferCode(1), 20);
    EXPECT_EQ(transferCode(3), -1);
}

TEST(Pdacomm32Pack, NumericNibbles)
{
    uint8_t packed[3];
    packNumeric(reinterpret_cast<const uint8_t *>("-12.5"), 5, packed);
    // One character takes one nibble: B is '-', A is '.', and D is a blank. Five characters need
    // three bytes, so a D is put in front to fill the first one: D B, 1 2, A 5.
    EXPECT_EQ(Bytes(packed, packed + 3), (Bytes{0xDB, 0x12, 0xA5}));
    uint8_t text[6] = {};
    unpackNumeric(packed, 5, text);
    EXPECT_STREQ(reinterpret_cast<char *>(text), "-12.5");
    const uint8_t odd[2] = {0xDD, 0xEF};
    // With an odd length the first nibble is filler and is skipped. The D left gives a blank, and
    // E and F, which stand for no character, give '*'.
    unpackNumeric(odd, 3, text);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(text), 3), " **");
}

TEST(Pdacomm32Memory, PagesAndLimits)
{
    resetTransfer();
    // The reference is used again after the second resetTransfer below, so a reset has to clear
    // this same object and not replace it.
    Transfer &t = theTransfer();
    t.paramsLoaded = true;
    t.params[0] = 2;
    t.params[1] = 4;   // system use 4 bytes: 65532 free in the first page
    memInit();
    EXPECT_EQ(fitsInPage(300), 218);
    memRecords(300, 219);
    // 218 records take 65400 of the 65532 bytes and leave 132, too few for another 300. The last
    // record is not split but starts on the next page, so a full page counts as used, plus 4 and
    // 300.
    EXPECT_EQ(t.used, 65536 + 4 + 300);

    resetTransfer();
    t.paramsLoaded = true;
    t.params[0] = 1;
    // Each pair of bytes is a word, low byte first. Together the two words use 60000 of the single
    // page's 65536 bytes and leave 5536.
    t.params[1] = uint8_t(30000 & 0xFF);
    t.params[2] = uint8_t(30000 >> 8);
    t.params[3] = uint8_t(30000 & 0xFF);
    t.params[4] = uint8_t(30000 >> 8);
    memInit();
    // 6000 is more than the 5536 left and gives 30. The refused call must take nothing, or the
    // 5000 after it would not fit.
    EXPECT_EQ(memTake(6000), 30);
    EXPECT_EQ(memTake(5000), 0);
}

TEST(Pdacomm32Codes, CollectsOnlyWhatTheHandheldLacks)
{
    resetTransfer();
    Transfer &t = theTransfer();
    t.residentSet[0xB0A1] = true;
    const Bytes text{'a', 0xB0, 0xA1, 0xC4, 0xE3, 0xA1, 0xA3, 0xC4, 0xE3, 0x80, 'b'};
    collectCodes(text.data(), text.size());
    // 0xB0A1 is left out as resident, the second 0xC4E3 as a repeat, and 'a', 'b' and the lone
    // 0x80 because they form no two-byte code. The order is that of first appearance.
    EXPECT_EQ(t.chars, (std::vector<uint16_t>{0xC4E3, 0xA1A3}));

    resetTransfer();
    // With this bit set 0xC4E3 is no longer collected, nor is 0xB0A1, although the reset has
    // emptied residentSet. 0xA1A3 still is.
    t.params[5] = 0x04;
    collectCodes(text.data(), text.size());
    EXPECT_EQ(t.chars, std::vector<uint16_t>{0xA1A3});
}
