// The link layer: frames with their one-byte answers, numbered multi-frame
// messages, command packets, the check-mode query and the link opening.

#include "links/pdacomm32/internal.h"

#include "links/common/Crc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pdc {

namespace {

// Carries messages over a serial port in escaped, checked frames that are each answered with one
// byte. openLink tries speeds through cominit until a command gets through, then reads the
// handheld's number. Commands and data take the same path out: sendMessage cuts the bytes into
// numbered frames, and sendFrameRetry repeats a frame until it is accepted, finally refused or out
// of attempts. receiveMessage does the reverse and joins frames up to the one marked last. The
// Link holds the port, check mode, waits and retry count, so changing one of them affects the
// frames that follow.
constexpr uint8_t kStart = '#';
constexpr uint8_t kEnd = '$';
constexpr uint8_t kEscape = '@';
// Marks the final frame of a message in place of its number; the others count up from 1.
constexpr uint16_t kLastBlock = 0xFFFF;
// Bounds on what a misbehaving peer can make us read.
constexpr size_t kMaxSkipBeforeStart = 4096;
// The length field has 16 bits and an escaped byte takes two on the wire, so no valid payload is
// longer than this.
constexpr size_t kMaxRawPayload = 2 * 65535 + 2;
// Repeated frames count too, so a peer that keeps sending the same one cannot hold the loop
// forever.
constexpr int kMaxFramesPerMessage = 1024;

// Waits for one answer byte: the byte wait at least, the answer wait when longer.
int answerWaitMs(const Link &link)
{
    return ticksToMs(std::max(link.answerWait, link.byteWait));
}

int sendPacket(Link &link, const std::vector<uint8_t> &packet)
{
    return sendMessage(link, packet.data(), packet.size());
}

} // namespace

Link &theLink()
{
    static Link link;
    return link;
}

void closePort(Link &link)
{
    link.port.reset();
    link.linkOpen = false;
    // A new connection starts with the sum check again, until a caller acts on the result of
    // crcQuery.
    link.crcMode = false;
}

uint16_t crc16(const uint8_t *data, size_t length, uint16_t crc)
{
    return aq::link::crc16Xmodem(data, length, crc);
}

// The length and the check cover the header and the unescaped payload, without the markers. The
// payload "A#" as block 1 with the sum check becomes 23 02 00 01 00 41 40 42 24 67: '#' travels as
// "@B", and 02 + 01 + 41 + 23 gives 67, all in hex.
std::vector<uint8_t> encodeFrame(const uint8_t *payload, size_t length, uint16_t block, bool crc)
{
    std::vector<uint8_t> out;
    // Start, four header bytes, end and two check bytes make 8; each payload byte takes two at
    // worst.
    out.reserve(8 + 2 * length);
    const uint8_t head[4] = {uint8_t(length & 0xFF), uint8_t((length >> 8) & 0xFF),
                             uint8_t(block & 0xFF), uint8_t(block >> 8)};
    out.push_back(kStart);
    // The header goes out unescaped, so the receiver must read it by count and not look for
    // markers in it.
    out.insert(out.end(), head, head + 4);
    for (size_t i = 0; i < length; ++i) {
        uint8_t b = payload[i];
        if (b == '@' || b == '#' || b == '$') {
            out.push_back(kEscape);
            out.push_back(b == '@' ? 'A' : b == '#' ? 'B' : 'C');
        } else {
            out.push_back(b);
        }
    }
    out.push_back(kEnd);
    if (crc) {
        uint16_t c = crc16(head, 4);
        c = crc16(payload, length, c);
        out.push_back(uint8_t(c & 0xFF));
        out.push_back(uint8_t(c >> 8));
    } else {
        unsigned s = 0;
        for (uint8_t b : head)
            s += b;
        for (size_t i = 0; i < length; ++i)
            s += payload[i];
        out.push_back(uint8_t(s & 0xFF));
    }
    return out;
}

std::vector<uint8_t> commandPacket(uint8_t command, uint8_t first, const std::vector<uint16_t> &words)
{
    // The count is a single byte. sendCommand stays within it by sending at most the 16 words of
    // cmdWords.
    std::vector<uint8_t> p{command, first, uint8_t(words.size())};
    for (uint16_t w : words) {
        p.push_back(uint8_t(w & 0xFF));
        p.push_back(uint8_t(w >> 8));
    }
    return p;
}

int speedCodeFor(int speed)
{
    switch (speed) {
    case 0: case 3840: case 38400: return 809;
    case 115: return 810;
    case 57600: return 811;
    case 9600: return 807;
    case 19200: return 808;
    case 300: return 802;
    case 600: return 803;
    case 1200: return 804;
    case 2400: return 805;
    case 4800: return 806;
    default: return 0;
    }
}

int baudForCode(int code)
{
    if (code >= 802 && code <= 809)
        return 300 << (code - 802);
    if (code == 810)
        return 115200;
    if (code == 811)
        return 57600;
    return 0;
}

int cominit(Link &link, int port, int speedCode)
{
    // Comes first because a port is opened exclusively; reopening the same one would otherwise
    // meet our own handle.
    closePort(link);
    const int baud = baudForCode(speedCode);
    std::unique_ptr<Transport> t;
    // An unknown speed code or a port out of range leaves t empty and so ends like a failed
    // opening.
    if (baud != 0 && port >= 0 && port <= 0xFFFF)
        t = link.opener ? link.opener(port, baud) : openSerialPort(port, baud);
    if (!t) {
        showBox(stringText(10), stringText(4), true);
        return 0;
    }
    link.port = std::move(t);
    link.portNo = uint16_t(port);
    link.speedCode = uint16_t(speedCode);
    // A nonzero token in place of the low half of a handle.
    return 0x100 | (port & 0xFF);
}

int sendFrame(Link &link, const uint8_t *payload, size_t length, uint16_t block)
{
    if (!link.port)
        return 20;
    const std::vector<uint8_t> bytes = encodeFrame(payload, length, block, link.crcMode);
    // The start byte goes alone so that a dead port shows up as 20, which ends the retries. A
    // failure in the rest of the frame gives 21 and is tried again.
    if (link.port->write(bytes.data(), 1) != Status::Ok)
        return 20;
    int answer = 21;
    if (link.port->write(bytes.data() + 1, bytes.size() - 1) == Status::Ok) {
        // The wait for the answer must begin after the frame has left, or a long frame at a low
        // speed would use it up.
        link.port->drain();
        uint8_t a = 0;
        if (link.port->readByte(a, answerWaitMs(link)) == Status::Ok)
            answer = a;
    }
    if (answer != 0) {
        // Let a peer that is still talking finish before the next attempt.
        // termios reports no line error state here, so there is nothing to purge.
        sleepMs(scaledMs(100));
    }
    return answer;
}

// The result is also the byte sent to the peer: 0 accepted, 1 wrong check, 2 wrong length, 3 no
// complete frame, 4 buffer too small. Without a port 3 is returned and nothing is sent. The
// buffer, length and block are meaningful only with 0.
int receiveFrame(Link &link, uint8_t *buffer, size_t capacity, size_t &length, uint16_t &block)
{
    length = 0;
    block = 0;
    if (!link.port)
        return 3;
    Transport &t = *link.port;
    const int wait = ticksToMs(link.byteWait);
    auto answer = [&](uint8_t a) {
        t.write(&a, 1);
        t.drain();
        return int(a);
    };
    uint8_t b = 0;
    for (size_t skipped = 0;; ++skipped) {
        if (t.readByte(b, wait) != Status::Ok || skipped > kMaxSkipBeforeStart)
            return answer(3);
        if (b == kStart)
            break;
        // An end marker before any start means the frame's beginning was lost. One byte of its
        // check is taken off the line, and the refusal makes the sender repeat the frame.
        if (b == kEnd) {
            t.readByte(b, wait);
            return answer(3);
        }
    }
    uint8_t head[4];
    for (uint8_t &h : head)
        if (t.readByte(h, wait) != Status::Ok)
            return answer(3);
    const size_t declared = size_t(head[0]) | size_t(head[1]) << 8;
    block = uint16_t(head[2] | head[3] << 8);
    unsigned sum = head[0] + head[1] + head[2] + head[3];
    uint16_t crc = crc16(head, 4);
    size_t stored = 0;
    bool overflow = false;
    for (size_t raw = 0;; ++raw) {
        if (t.readByte(b, wait) != Status::Ok || raw > kMaxRawPayload)
            return answer(3);
        if (b == kEnd)
            break;
        if (b == kEscape) {
            uint8_t c = 0;
            if (t.readByte(c, wait) != Status::Ok)
                return answer(3);
            // Undoes encodeFrame's substitution; any other byte after the escape stands for
            // itself.
            b = c == 'A' ? '@' : c == 'B' ? '#' : c == 'C' ? '$' : c;
        }
        // Bytes beyond the capacity are still read up to the end marker, so that the line is left
        // at the end of this frame. They enter neither sum nor CRC.
        if (stored < capacity) {
            buffer[stored++] = b;
            sum += b;
            crc = crc16(&b, 1, crc);
        } else {
            overflow = true;
        }
    }
    bool checkOk;
    // Both sides must use the same mode: the CRC is two bytes, low byte first, the sum only one.
    if (link.crcMode) {
        uint8_t lo = 0, hi = 0;
        if (t.readByte(lo, wait) != Status::Ok || t.readByte(hi, wait) != Status::Ok)
            return answer(3);
        checkOk = uint16_t(lo | hi << 8) == crc;
    } else {
        uint8_t s = 0;
        if (t.readByte(s, wait) != Status::Ok)
            return answer(3);
        checkOk = s == uint8_t(sum & 0xFF);
    }
    length = stored;
    // Tested before the check, which cannot match once bytes were left out of it. The sender has
    // to learn that the frame is too big, not that it was damaged.
    if (overflow)
        return answer(4);
    if (!checkOk)
        return answer(1);
    if (stored != declared)
        return answer(2);
    return answer(0);
}

int sendFrameRetry(Link &link, const uint8_t *payload, size_t length, uint16_t block)
{
    // At least one attempt is made, even with a retry count of 0 or less.
    const int attempts = std::max(1, link.frameRetries);
    for (int i = 0; i < attempts; ++i) {
        switch (sendFrame(link, payload, length, block)) {
        // Answers 4 and 5 from the peer and a failed start byte (20) are final. Other answers,
        // such as a wrong check or none in time (21), lead to another attempt.
        case 0: return 0;
        case 5: return 1;
        case 4: return 2;
        case 20: return 3;
        default: break;
        }
    }
    return 3;
}

int receiveFrameRetry(Link &link, uint8_t *buffer, size_t capacity, size_t &length, uint16_t &block)
{
    const int attempts = std::max(1, link.frameRetries);
    for (int i = 0; i < attempts; ++i) {
        switch (receiveFrame(link, buffer, capacity, length, block)) {
        case 0: return 0;
        // The same frame would overflow the same buffer again, so this is not retried. Other
        // failures have already been answered with a nonzero byte, which asks for the frame once
        // more.
        case 4: return 2;
        default: break;
        }
    }
    return 3;
}

int sendMessage(Link &link, const uint8_t *data, size_t total)
{
    if (total > 65535)
        return 3;
    // An empty message still takes one frame, since the receiver waits for one marked last.
    if (total == 0)
        return sendFrameRetry(link, data, 0, kLastBlock);
    const size_t bs = size_t(std::max(1, link.blockSize));
    uint16_t block = 1;
    // With a block size of 256, 600 bytes go as block 1 with 256, block 2 with 256 and block
    // 0xFFFF with 88.
    for (size_t off = 0; off < total; off += bs, ++block) {
        const size_t n = std::min(bs, total - off);
        const bool last = off + n == total;
        if (int r = sendFrameRetry(link, data + off, n, last ? kLastBlock : block))
            return r;
    }
    return 0;
}

int receiveMessage(Link &link, uint8_t *buffer, size_t capacity, size_t &total)
{
    total = 0;
    uint8_t dummy = 0;
    // A null buffer accepts only an empty message; the first payload byte already counts as
    // overflow.
    if (!buffer) {
        buffer = &dummy;
        capacity = 0;
    }
    uint16_t expected = 1;
    size_t pos = 0;
    for (int frames = 0; frames < kMaxFramesPerMessage; ++frames) {
        size_t n = 0;
        uint16_t block = 0;
        // The frame is stored behind the data taken so far, but pos moves only when it is
        // accepted, so a repeated frame is overwritten by the next one.
        if (int r = receiveFrameRetry(link, buffer + pos, capacity - pos, n, block)) {
            total = pos;
            return r;
        }
        // An empty frame numbered 0 ends the message early with 1, which transferCode turns into
        // 20.
        if (block == 0 && n == 0) {
            total = pos;
            return 1;
        }
        if (block == expected || block == kLastBlock) {
            pos += n;
            ++expected;
            if (block == kLastBlock) {
                total = pos;
                return 0;
            }
        }
        // Any other number repeats a frame already taken (its answer was
        // lost); it has been answered and is dropped.
    }
    total = pos;
    return 3;
}

double answerNumber(const uint8_t *answer, size_t got, size_t from)
{
    // The buffer starts zeroed and takes at most 31 characters, so strtod finds a terminator. When
    // from is not below got, the result is 0.
    char text[32] = {};
    size_t n = 0;
    for (size_t i = from; i < got && n < sizeof text - 1; ++i)
        text[n++] = char(answer[i]);
    return std::strtod(text, nullptr);
}

int sendCommand(Link &link, uint8_t command, uint8_t first, uint8_t count)
{
    if (command == 77) {
        // Only a ROM of version 60 or later knows the CRC query.
        if (sendPacket(link, commandPacket(49, 0, {})) != 0)
            return -1;
        uint8_t version[9];
        size_t got = 0;
        if (receiveMessage(link, version, sizeof version, got) != 0)
            return -1;
        // The number is read from the last two of the nine bytes: "59" refuses the query and "60"
        // lets it pass. An answer of another length is not judged.
        if (got == 9 && answerNumber(version, got, 7) < 60)
            return -1;
    }
    // Keeps the copy below inside cmdWords, which holds 16 words.
    count = std::min<uint8_t>(count, uint8_t(std::size(link.cmdWords)));
    std::vector<uint16_t> words(link.cmdWords, link.cmdWords + count);
    return sendPacket(link, commandPacket(command, first, words));
}

int sendCommandWords(Link &link, uint8_t command, uint8_t first, const std::vector<uint16_t> &words)
{
    // Words beyond the sixteenth are dropped. Those stored stay in the link, and a later
    // sendCommand with a count sends them again.
    const size_t n = std::min(words.size(), std::size(link.cmdWords));
    std::copy_n(words.begin(), n, link.cmdWords);
    return sendCommand(link, command, first, uint8_t(n));
}

int ask(Link &link, uint8_t command, uint8_t first, uint8_t *answer, size_t capacity, size_t &got)
{
    got = 0;
    if (int r = sendCommand(link, command, first, 0))
        return r;
    return receiveMessage(link, answer, capacity, got);
}

int transferCode(int result)
{
    // Only a clean answer is a success; an unexpected code is a failure.
    if (result == 0)
        return 0;
    if (result == 1)
        return 20;
    // Reached by 2 and 3 from the message layer and by negative results such as the -1 of
    // sendCommand.
    return -1;
}

bool crcQuery(Link &link)
{
    // The query has to travel with the sum check, because it is not yet known whether the handheld
    // can do the other. Setting crcMode after a true result is left to the caller.
    link.crcMode = false;
    if (sendCommand(link, 77, 0, 0) != 0)
        return false;
    uint8_t a = 0;
    size_t got = 0;
    return receiveMessage(link, &a, 1, got) == 0 && got == 1 && a == 'Z';
}

int readHandheldNumber(Link &link)
{
    if (sendCommand(link, 3, 0, 0) != 0)
        return 10;
    link.linkOpen = true;
    uint8_t no[8];
    size_t got = 0;
    // The answer must be exactly 8 bytes and begin with two digits, and only these are kept:
    // "12345678" gives "12". On failure the earlier number stays.
    if (ask(link, 46, 2, no, sizeof no, got) != 0 || got != 8)
        return 10;
    if (no[0] < '0' || no[0] > '9' || no[1] < '0' || no[1] > '9')
        return 10;
    link.handheldNo[0] = char(no[0]);
    link.handheldNo[1] = char(no[1]);
    link.handheldNo[2] = 0;
    return 0;
}

int openLink(Link &link, int speed, int port)
{
    // Short waits let a wrong speed fail quickly; they are raised once a speed has worked.
    link.answerWait = 2;
    link.byteWait = 2;
    const int code = speedCodeFor(speed);
    if (code == 0) {
        showBox(stringText(10), stringText(4), true);
        return 11;
    }
    if (port < 1 || port > 4) {
        showBox(stringText(10), stringText(4), true);
        return -14;
    }
    std::vector<int> attempts{code};
    // Leaves out the fallback that already stands first. A speed of 9600 is tried as 807, 809,
    // 810, and 19200 as 808, 809, 810, 807.
    const int skip = speed == 38400 ? 809 : speed == 115 ? 810 : speed == 9600 ? 807 : 0;
    for (int c : {809, 810, 807})
        if (c != skip)
            attempts.push_back(c);
    for (int c : attempts) {
        // A port that cannot be opened ends the search; only an unanswered command moves on to the
        // next speed.
        if (cominit(link, port, c) == 0)
            return 10;
        link.linkOpen = true;
        if (link.resetPending) {
            sendCommand(link, 15, 0, 0);
            link.resetPending = false;
        }
        // The result is ignored, as the answer to command 3 decides whether this speed works.
        sendCommand(link, 15, 0, 0);
        if (sendCommand(link, 3, 0, 0) == 0) {
            // Must be set before readHandheldNumber, whose commands run under these longer waits.
            // If that call fails, the remaining speeds are not tried.
            link.answerWait = 18;
            link.byteWait = 5;
            return readHandheldNumber(link);
        }
    }
    return 10;
}

bool greet(Link &link, const char *machineNo8)
{
    link.answerWait = 5;
    link.byteWait = 5;
    sendCommand(link, 8, 0, 0);
    if (link.port)
        link.port->discardOutput();
    std::vector<uint16_t> words;
    for (int i = 0; i < 8; i += 2)
        words.push_back(uint16_t(uint8_t(machineNo8[i]) | uint8_t(machineNo8[i + 1]) << 8));
    if (sendCommandWords(link, 9, 0, words) != 0)
        return false;
    uint8_t no[8];
    size_t got = 0;
    // The greeting succeeds only if the handheld sends back the same 8 bytes.
    if (receiveMessage(link, no, sizeof no, got) != 0 || got != 8 || std::memcmp(no, machineNo8, 8) != 0)
        return false;
    // Only a successful greeting shortens the waits; after a failure they stay at 5 ticks.
    link.answerWait = 2;
    link.byteWait = 2;
    return true;
}

int endCommunication(Link &link, int flag)
{
    // Sends the flag's low 16 bits as the one word of the command, so -1 goes out as 0xFFFF. The
    // port stays open until closePort.
    return sendCommandWords(link, 4, 0, {uint16_t(flag)});
}

} // namespace pdc
