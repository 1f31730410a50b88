// The old generation's serial link: the COM port, byte input through a small
// receive buffer, the binary frame with its one-byte answer and retries, and
// the data and file block transfers built on frames. With the USB flag set
// every transfer goes to the USB pipes instead.
#include "links/common/Crc.h"
#include "links/common/LinkTime.h"
#include "links/common/Trace.h"
#include "links/hclink/OldInternal.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace aq::hclink::old {

namespace lk = aq::link;

OldState &state()
{
    // The static pointer is set up once, even when threads race for the first call. As the object
    // is never destroyed, code that still runs during process exit can use it.
    static OldState *instance = new OldState;  // lives as long as the process
    return *instance;
}

uint64_t tickMs()
{
    // Taken from the steady clock, so changes to the system time do not disturb it. Only
    // differences between two values are meaningful.
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

uint32_t setError(uint32_t code)
{
    lib().oldError.store(code);
    return code;
}

// A nonzero failed also marks the whole transfer as failed; with 0 only the error code is
// recorded.
uint32_t setErrCode(uint16_t code, uint32_t failed)
{
    setError(code);
    if (failed)
        state().status.store(kStatusFailed);
    return code;
}

// Sleeps in slices of at most 10 ms so that the abort flag ends the pause early.
void pause(uint32_t ms)
{
    lk::Deadline d(lk::scaledMs(ms));
    OldState &s = state();
    while (!d.expired() && !s.abort.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(d.remainingMs(), 10)));
}

// Builds start byte, length and block number (low byte first), escaped payload, end byte and
// check. The header is not escaped because the reader takes its four bytes by count. Length and
// check refer to the payload before escaping. In the worst case each payload byte doubles, so out
// needs 2 * length + 8 bytes with CRC.
size_t encodeFrame(const uint8_t *payload, uint16_t length, uint16_t block, bool crc, uint8_t *out)
{
    const uint8_t head[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(block), uint8_t(block >> 8)};
    size_t n = 0;
    out[n++] = kFrameStart;
    for (uint8_t b : head)
        out[n++] = b;
    for (size_t i = 0; i < length; ++i) {
        uint8_t b = payload[i];
        // The three control bytes travel as the escape byte and a letter, so a raw end byte cannot
        // occur inside the payload and the reader may stop at the first one. A payload of three
        // bytes with one control byte takes four on the line, while the header still says 3.
        if (b == kEscape || b == kFrameStart || b == kFrameEnd) {
            out[n++] = kEscape;
            out[n++] = b == kEscape ? 'A' : b == kFrameStart ? 'B' : 'C';
        } else {
            out[n++] = b;
        }
    }
    out[n++] = kFrameEnd;
    if (crc) {
        // The CRC runs over the header and then the payload, and goes out low byte first.
        // readFrame() relies on the same order.
        uint16_t c = lk::crc16Xmodem(head, 4);
        c = lk::crc16Xmodem(payload, length, c);
        out[n++] = uint8_t(c);
        out[n++] = uint8_t(c >> 8);
    } else {
        out[n++] = lk::sum8(payload, length, lk::sum8(head, 4));
    }
    return n;
}

// Returns 1 for USB, the descriptor of the open port for serial, and 0xFFFFFFFF on failure.
// Callers should compare with that last value only.
uint32_t comInit(uint16_t port, uint32_t rate)
{
    OldState &s = state();
    if (port == 0) {
        // Nothing is opened for USB; a COM port left open would stay so,
        // since closing does nothing while the USB flag is set.
        s.port.close();
        s.usb.store(1);
        return 1;
    }
    s.usb.store(0);
    s.portNumber = port;
    s.rate = rate;
    s.port.close();
    // Bytes still buffered from the previous port would otherwise be read as the start of the next
    // answer.
    s.rxPos = s.rxEnd = 0;
    lk::SerialSettings settings;
    switch (rate) {
    case 115200:
    case 9600:
    case 19200:
    case 57600:
        settings.rate = rate;
        break;
    default:
        // Any rate not listed falls back to 38400, while s.rate keeps the number that was asked
        // for.
        settings.rate = 38400;
    }
    settings.dtr = true;
    settings.rts = false;
    if (s.port.openPort(port, settings) != lk::LinkResult::Ok) {
        lk::tracef(kTrace, "old: COM%u cannot be opened: %s", port, s.port.lastError().c_str());
        return 0xFFFFFFFFu;
    }
    // A freshly opened port starts without bytes left over from an earlier
    // exchange (a line that stayed open on the other side may hold some).
    s.port.discardInput();
    return uint32_t(s.port.fd());
}

uint32_t comRelease()
{
    OldState &s = state();
    // The USB flag stays set, so isComInited() still reports 1 after a release on USB.
    if (s.usb.load())
        return 1;
    s.port.close();
    return 1;
}

uint32_t isComInited()
{
    OldState &s = state();
    return (s.port.isOpen() || s.usb.load()) ? 1 : 0;
}

// Does not wait: it takes a buffered byte or whatever the port has ready. Returns 0 with a byte
// and 1 without one.
uint16_t receiveByte(uint8_t *byte)
{
    OldState &s = state();
    if (s.rxPos < s.rxEnd) {
        *byte = s.rx[s.rxPos++];
        return 0;
    }
    if (!s.port.isOpen())
        return 1;
    size_t got = 0;
    s.port.read(s.rx, sizeof s.rx, &got, 0);
    if (got == 0)
        return 1;
    s.rxPos = 0;
    s.rxEnd = got;
    *byte = s.rx[s.rxPos++];
    return 0;
}

uint16_t sendByte(uint8_t byte)
{
    // Returns 1 for success, the reverse of receiveByte(), where 0 means success.
    return writeBytes(&byte, 1) ? 1 : 0;
}

bool writeBytes(const uint8_t *bytes, size_t n)
{
    OldState &s = state();
    if (!s.port.isOpen())
        return false;
    return s.port.write(bytes, n, lk::scaledMs(2000)) == lk::LinkResult::Ok;
}

void purgePort()
{
    OldState &s = state();
    // The receive buffer has to go as well, since its bytes have already left the driver and
    // discarding there would not reach them.
    s.rxPos = s.rxEnd = 0;
    if (!s.port.isOpen())
        return;
    // On a pseudo-terminal a discard of the output would also drop bytes the
    // peer has not read yet; the port only drains there.
    s.port.discardOutput();
    s.port.discardInput();
}

// The first value bounds the wait for the answer to a sent frame, the second the wait for each
// byte of a received one. Values below 50 select the defaults, so 0 and 0 give 1000 and 3000 ms,
// while 50 is used as given.
uint32_t setExitTime(uint32_t first, uint32_t next)
{
    OldState &s = state();
    s.replyWait.store(first < 50 ? 1000 : first);
    s.byteWait.store(next < 50 ? 3000 : next);
    return 0;
}

uint32_t readByteTimed(uint8_t *byte, uint32_t ms)
{
    OldState &s = state();
    lk::Deadline d(lk::scaledMs(ms));
    for (;;) {
        // An abort looks like a timeout to the caller; sendFrame() and receiveFrame() test the
        // flag themselves to tell the two apart.
        if (s.abort.load())
            return kFrameTimeout;
        if (s.rxPos < s.rxEnd) {
            *byte = s.rx[s.rxPos++];
            return kFrameOk;
        }
        if (!s.port.isOpen())
            return kFrameTimeout;
        // Waiting in the driver rather than spinning; the slice keeps the
        // abort flag and the deadline in view.
        int left = d.remainingMs();
        size_t got = 0;
        s.port.read(s.rx, sizeof s.rx, &got, std::min(left, 20), &s.abort);
        if (got) {
            s.rxPos = 0;
            s.rxEnd = got;
            continue;
        }
        // Tested after the read, so a byte that is already waiting is still delivered when the
        // time has run out.
        if (d.expired())
            return kFrameTimeout;
    }
}

uint32_t writeFrame(const uint8_t *payload, uint16_t length, uint16_t block)
{
    OldState &s = state();
    uint8_t frame[kMaxOldFrame];
    // Any mode other than kCrcSelect uses the one-byte sum. The other side must be in the same
    // mode, or its checks fail.
    size_t n = encodeFrame(payload, length, block, s.crcMode.load() == kCrcSelect, frame);
    if (!writeBytes(frame, n))
        return kFrameTimeout;
    uint8_t answer = 0xFF;
    if (readByteTimed(&answer, s.replyWait.load()) != kFrameOk)
        return kFrameTimeout;
    // A refused frame and a missing answer both come back as a timeout, because sendFrame()
    // repeats the frame in either case.
    return answer == 0 ? kFrameOk : kFrameTimeout;
}

uint32_t readFrame(uint8_t *buffer, uint32_t room, uint32_t *length, uint32_t *block)
{
    OldState &s = state();
    const bool crcMode = s.crcMode.load() == kCrcSelect;
    const uint32_t wait = s.byteWait.load();
    *length = 0;
    bool seenStart = false;
    uint32_t result = kFrameOk;
    uint32_t stored = 0;
    uint8_t b = 0;

    // Common exit that reports the bytes stored so far and answers with the result as one byte,
    // where the sender accepts only 0. Before a start byte was seen nothing is answered, since
    // there is no frame to acknowledge.
    auto finish = [&](uint32_t r) {
        *length = stored;
        if (seenStart) {
            uint8_t answer = uint8_t(r);
            writeBytes(&answer, 1);
        }
        return r;
    };

    // Skips stray bytes ahead of the frame. The wait applies to each byte, so it starts afresh
    // with every one skipped.
    do {
        if (readByteTimed(&b, wait) != kFrameOk)
            return finish(kFrameTimeout);
    } while (b != kFrameStart);
    seenStart = true;

    uint8_t head[4];
    for (uint8_t &h : head) {
        if (readByteTimed(&h, wait) != kFrameOk)
            return finish(kFrameTimeout);
    }
    const uint32_t declared = uint32_t(head[0]) | uint32_t(head[1]) << 8;
    *block = uint32_t(head[2]) | uint32_t(head[3]) << 8;
    uint8_t sum = lk::sum8(head, 4);
    uint16_t crc = lk::crc16Xmodem(head, 4);

    for (;;) {
        if (readByteTimed(&b, wait) != kFrameOk)
            return finish(kFrameTimeout);
        if (b == kFrameEnd)
            break;
        // Tested after the end byte, so a payload that fills the buffer exactly is still accepted.
        if (stored == room) {
            setError(kOldErrTooLong);
            return finish(kFrameTooLong);
        }
        if (b == kEscape) {
            if (readByteTimed(&b, wait) != kFrameOk)
                return finish(kFrameTimeout);
            // Undoes the substitution of encodeFrame(). An unknown letter after the escape byte is
            // kept as it is.
            b = b == 'A' ? kEscape : b == 'B' ? kFrameStart : b == 'C' ? kFrameEnd : b;
        }
        buffer[stored++] = b;
        // Both checks are updated with the decoded byte, matching the sender, which computes them
        // before escaping.
        sum = uint8_t(sum + b);
        crc = lk::crc16XmodemByte(crc, b);
    }

    uint8_t c1 = 0, c2 = 0;
    if (readByteTimed(&c1, wait) != kFrameOk)
        return finish(kFrameTimeout);
    bool good;
    if (crcMode) {
        if (readByteTimed(&c2, wait) != kFrameOk)
            return finish(kFrameTimeout);
        // The low byte of the CRC arrives first. The comparison with the declared length also
        // catches frames that lost or gained bytes.
        good = crc == (uint16_t(c2) << 8 | c1) && stored == declared;
    } else {
        good = c1 == sum && stored == declared;
    }
    if (!good) {
        setError(kOldErrCheck);
        result = kFrameCheck;
    }
    return finish(result);
}

uint32_t sendFrame(const uint8_t *payload, uint16_t length, uint16_t block)
{
    OldState &s = state();
    const uint32_t tries = s.frameTries.load();
    for (uint32_t t = 0; t < tries; ++t) {
        // A stopped transfer writes nothing more: a frame nobody waits for
        // would leave its answer behind for the next exchange.
        if (s.abort.load()) {
            setError(kOldErrStopped);
            return kFrameStopped;
        }
        uint32_t r = writeFrame(payload, length, block);
        // Tested again because writeFrame() reports an abort as a timeout; without this a stopped
        // transfer would go through the purge and pause first.
        if (s.abort.load()) {
            setError(kOldErrStopped);
            return kFrameStopped;
        }
        if (r == kFrameOk)
            return kFrameOk;
        // Drops a late answer to the failed attempt, which would otherwise be taken as the answer
        // to the repeat.
        purgePort();
        pause(100);
    }
    return kFrameTimeout;
}

uint32_t receiveFrame(uint8_t *buffer, uint32_t room, uint32_t *length, uint32_t *block)
{
    OldState &s = state();
    const uint32_t tries = s.frameTries.load();
    for (uint32_t t = 0; t < tries; ++t) {
        uint32_t r = readFrame(buffer, room, length, block);
        if (s.abort.load()) {
            setError(kOldErrStopped);
            return kFrameStopped;
        }
        if (r == kFrameOk)
            return kFrameOk;
        // Not tried again: a repeat of the same frame would be just as long. After other failures
        // the next attempt overwrites the buffer from its start.
        if (r == kFrameTooLong)
            return kFrameTooLong;
    }
    return kFrameTimeout;
}

uint32_t sendData(const uint8_t *data, uint32_t length)
{
    OldState &s = state();
    // Commands and short data use the plain sum. A CRC mode chosen for a file transfer is
    // therefore lost once a command is sent.
    s.crcMode.store(0);
    if (s.usb.load())
        return usbSendData(data, length, 0);
    s.startTick.store(tickMs());
    uint16_t n = 1;
    uint32_t pos = 0;
    // Strictly greater, so data of exactly one block goes out as a single last frame. One byte
    // more gives frame 1 and a last frame with one byte, and length 0 still sends one empty last
    // frame.
    while (length - pos > kOldBlock) {
        s.currentBlock.store(n);
        uint32_t r = sendFrame(data + pos, uint16_t(kOldBlock), n);
        s.updateCount.fetch_add(1);
        if (r != kFrameOk)
            return r;
        pos += kOldBlock;
        ++n;
    }
    s.currentBlock.store(n);
    uint32_t r = sendFrame(data + pos, uint16_t(length - pos), kOldLastBlock);
    s.updateCount.fetch_add(1);
    return r;
}

uint32_t receiveData(uint8_t *buffer, uint32_t room, uint32_t *count)
{
    OldState &s = state();
    s.crcMode.store(0);
    *count = 0;
    if (s.usb.load()) {
        uint8_t more = 0;
        return usbReceiveData(buffer, room, count, &more);
    }
    s.startTick.store(tickMs());
    uint32_t expected = 1;
    for (;;) {
        s.currentBlock.store(expected);
        uint32_t len = 0, block = 0;
        // Each frame is read in behind the accepted data. Since *count moves only for an accepted
        // block, the next frame overwrites a repeat.
        uint32_t r = receiveFrame(buffer + *count, room - *count, &len, &block);
        if (r != kFrameOk)
            return r;
        // Block number 0 is taken as the sender's sign that it ends the transfer.
        if (block == 0)
            return kFrameStopped;
        if (block == kOldLastBlock) {
            *count += len;
            return kFrameOk;
        }
        if (block != expected)
            continue;  // a repeat the sender made because our answer got lost
        *count += len;
        ++expected;
    }
}

uint32_t sendFileBlocks(FILE *file, uint32_t length, bool program)
{
    OldState &s = state();
    if (s.usb.load())
        return usbSendFile(file, length, program);
    // Allows more time per answer while file blocks are sent. The loop is left only by break, so
    // the normal waits are restored below after errors too.
    setExitTime(2000, 3000);
    uint32_t result = kFrameOk;
    uint32_t remaining = length;
    uint16_t n = 1;
    bool first = true;
    do {
        s.currentBlock.store(n);
        // A remainder of one block or less goes out as the last frame. An empty file takes 0 bytes
        // and still sends that frame, so the receiver learns that the file has ended.
        uint32_t take = remaining < kOldBlock + 1 ? remaining : uint32_t(kOldBlock);
        uint16_t number = remaining < kOldBlock + 1 ? kOldLastBlock : n;
        uint8_t block[kOldBlock];
        if (take && std::fread(block, 1, take, file) != take) {
            result = kFrameTimeout;
            break;
        }
        // Changes only the copy in memory; the PC file keeps its first byte.
        if (program && first && take)
            block[0] = 0xF4;  // the handheld marks its program files this way
        first = false;
        result = sendFrame(block, uint16_t(take), number);
        if (result != kFrameOk)
            break;
        remaining -= take;
        if (number == kOldLastBlock)
            break;
        ++n;
    } while (true);
    setExitTime(500, 3000);
    s.crcMode.store(0);
    return result;
}

uint32_t receiveFileBlocks(FILE *file, bool program)
{
    OldState &s = state();
    if (s.usb.load()) {
        // The mode set for the transfer is cleared at once here, while the serial path needs it
        // until the last block has been read.
        s.crcMode.store(0);
        return usbReceiveFile(file, program);
    }
    uint32_t expected = 1;
    uint32_t result;
    for (;;) {
        s.currentBlock.store(expected);
        uint8_t block[kOldBlock];
        uint32_t len = 0, number = 0;
        result = receiveFrame(block, sizeof block, &len, &number);
        if (result != kFrameOk)
            break;
        // The counterpart of the 0xF4 set when sending: the first byte of a program is stored as
        // 0xF5 on the PC.
        if (program && expected == 1 && len)
            block[0] = 0xF5;
        if (number == 0) {
            result = kFrameStopped;
            break;
        }
        // A repeated block was already written, so it is skipped without moving the expected
        // number. The last block carries a fixed number and is exempt from the sequence test.
        if (number != kOldLastBlock && number != expected)
            continue;
        if (len && std::fwrite(block, 1, len, file) != len) {
            result = kFrameTimeout;
            break;
        }
        if (number == kOldLastBlock)
            break;
        ++expected;
    }
    s.crcMode.store(0);
    return result;
}

} // namespace aq::hclink::old
