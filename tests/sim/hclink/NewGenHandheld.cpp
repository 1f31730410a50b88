/*
 * Plays the handheld's end of a PC link over a serial pseudo-terminal or a USB block pipe, with
 * faults that tests can switch on. serve() is the main loop: it collects a transfer, takes a
 * 24-byte command packet from it, then runs the registered handler or sends a default reply. Both
 * directions go through receiveTransfer() and sendTransfer(), which hand over to the USB versions
 * when a pipe is set and otherwise work in checked, acknowledged text frames. Handlers, reply
 * statuses and the block observer share one mutex, which is released before a handler or observer
 * is called.
 */
#include "tests/sim/hclink/NewGenHandheld.h"

#include "links/common/Crc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace aq::sim {

namespace {

// Block number that marks the final block of a transfer, on serial and USB alike; the other blocks
// count up from 1.
constexpr uint32_t kLast = 0xFFFFFFFFu;
// Largest payload of one serial frame, counted before escaping, so the bytes on the wire can be
// more.
constexpr size_t kBlock = 256;
const char kDigits[] = "0123456789ABCDEF";

// Anything but a finite positive number counts as 1.0; text without a leading number makes strtod
// return 0 and ends there too.
double timeScale()
{
    const char *v = std::getenv("AQ_LINK_TIME_SCALE");
    if (!v || !*v)
        return 1.0;
    double f = std::strtod(v, nullptr);
    return (std::isfinite(f) && f > 0) ? f : 1.0;
}

// Rounds up so that a short wait never shrinks to 0: 750 ms at scale 0.001 gives 0.75 and becomes
// 1 ms.
int scaled(int ms)
{
    return std::max(1, int(std::ceil(ms * timeScale())));
}

int digitValue(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Packs both bytes into one map key: command 0x50 with subcommand 0x0A gives 0x500A.
uint16_t key(uint8_t command, uint8_t sub)
{
    return uint16_t(command << 8 | sub);
}

} // namespace

bool newGenCommandHasReply(uint8_t command, uint8_t sub)
{
    if (command == 16)
        return true;
    if (command != 'P')
        return false;
    return sub == 2 || sub == 3 || sub == 4 || sub == 5 || sub == 12 || sub == 13 || sub == 33;
}

NewGenHandheld::NewGenHandheld(PtyPair &pty)
    : m_pty(&pty)
{
}

// Leaves m_pty null, so the calls that work on single frames, such as readFrame(), must not be
// used on a handheld built this way.
NewGenHandheld::NewGenHandheld(NewGenUsbPipe &usb)
    : m_usb(&usb)
{
}

uint8_t NewGenHandheld::replyStatus(uint8_t command, uint8_t sub)
{
    std::lock_guard lock(m_mutex);
    auto it = m_replyStatus.find(key(command, sub));
    return it == m_replyStatus.end() ? 0 : it->second;
}

void NewGenHandheld::blockMoved(bool fromPc, uint32_t index)
{
    std::function<void(bool, uint32_t)> observer;
    {
        std::lock_guard lock(m_mutex);
        // Copied under the lock and called outside it: the mutex is not recursive, so an observer
        // that calls setBlockObserver() or onCommand() would otherwise deadlock.
        observer = m_blockObserver;
    }
    if (observer)
        observer(fromPc, index);
}

bool NewGenHandheld::stallNow(uint32_t blocksSent)
{
    int n = stallAfterBlocks.load();
    if (n < 0 || blocksSent != uint32_t(n))
        return false;
    // Disarms itself, so only one transfer breaks off and the next one runs through.
    stallAfterBlocks = -1;
    return true;
}

// USB: a block is number (u32), length (u32) and up to 4088 bytes.
bool NewGenHandheld::usbReceive(std::vector<uint8_t> *data, const std::atomic<bool> *stop, int firstFrameMs)
{
    m_aborted = false;
    data->clear();
    m_usb->clearStopped();
    int wait = firstFrameMs;
    for (uint32_t index = 1;; ++index) {
        std::vector<uint8_t> block;
        if (!m_usb->hhRead(&block, wait, stop)) {
            m_aborted = m_usb->stopped();
            return false;
        }
        // The caller's wait covers only the first block; once a transfer is running, the gap
        // between blocks has its own limit.
        wait = byteWaitMs() * 3;
        m_stats.framesReceived++;
        // The block is dropped before its number is looked at, so even a final block does not end
        // the loop; a failed read does.
        if (m_faults.silent)
            continue;
        uint32_t number = uint32_t(block[0]) | uint32_t(block[1]) << 8 | uint32_t(block[2]) << 16
                          | uint32_t(block[3]) << 24;
        uint32_t length = uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16
                          | uint32_t(block[7]) << 24;
        // 4088 is the 4096-byte block less its 8 header bytes; the cap keeps a too large length
        // field from reaching past the block.
        length = std::min<uint32_t>(length, 4088);
        data->insert(data->end(), block.begin() + 8, block.begin() + 8 + length);
        blockMoved(true, index);
        if (number == kLast)
            return true;
    }
}

bool NewGenHandheld::usbSend(const std::vector<uint8_t> &data, const std::atomic<bool> *stop)
{
    m_usb->clearStopped();
    size_t offset = 0;
    for (uint32_t index = 1;; ++index) {
        if (stallNow(index - 1))
            return false;
        size_t rest = data.size() - offset;
        // Empty data still sends one block, marked last with length 0. 5000 bytes go as block 1
        // with 4088 bytes and a last block with 912.
        bool last = rest <= 4088;
        uint32_t n = uint32_t(last ? rest : 4088);
        uint32_t number = last ? kLast : index;
        std::vector<uint8_t> block(4096, 0);
        for (int i = 0; i < 4; ++i) {
            block[size_t(i)] = uint8_t(number >> (8 * i));
            block[size_t(4 + i)] = uint8_t(n >> (8 * i));
        }
        std::copy(data.begin() + long(offset), data.begin() + long(offset + n), block.begin() + 8);
        if (m_faults.truncateFrames > 0) {  // on USB: a block that claims more than the PC expects
            m_faults.truncateFrames--;
            uint32_t more = 4088;
            for (int i = 0; i < 4; ++i)
                block[size_t(4 + i)] = uint8_t(more >> (8 * i));
        }
        m_stats.framesSent++;
        if (!m_usb->hhWrite(block, byteWaitMs() * 3, stop))
            return false;
        blockMoved(false, index);
        offset += n;
        if (last)
            return true;
    }
}

// The PC waits 500 ms between the bytes of a frame and 1000 ms for an
// answer: we repeat an unanswered frame after 750 ms, when the PC has
// given up the broken one and still waits for the next.
int NewGenHandheld::replyWaitMs() const
{
    return scaled(750);
}

int NewGenHandheld::byteWaitMs() const
{
    return scaled(2000);
}

std::vector<uint8_t> NewGenHandheld::encodeFrame(uint32_t block, const uint8_t *payload, size_t length)
{
    std::vector<uint8_t> f;
    f.push_back('#');
    // Lowest digit first: block 0x1A is written as "A1000000".
    for (int i = 0; i < 8; ++i)
        f.push_back(uint8_t(kDigits[(block >> (4 * i)) & 0xF]));
    for (size_t i = 0; i < length; ++i) {
        uint8_t b = payload[i];
        if (b == '@') {
            f.push_back('@');
            f.push_back('A');
        } else if (b == '#') {
            f.push_back('@');
            f.push_back('B');
        } else if (b == '$') {
            f.push_back('@');
            f.push_back('C');
        } else {
            f.push_back(b);
        }
    }
    // The check covers the '#', the block digits and the payload as escaped, but not the '$' that
    // follows. readFrame() must sum the same bytes.
    uint16_t crc = link::crc16Xmodem(f.data(), f.size());
    f.push_back('$');
    for (int i = 0; i < 4; ++i)
        f.push_back(uint8_t(kDigits[(crc >> (4 * i)) & 0xF]));
    return f;
}

// Block number 0 means abort; data blocks start at 1, so the two cannot be confused.
std::vector<uint8_t> NewGenHandheld::abortFrame()
{
    return encodeFrame(0, nullptr, 0);
}

bool NewGenHandheld::readFrame(Frame *frame, int firstByteMs, const std::atomic<bool> *stop)
{
    int b;
    do {
        b = m_pty->readByte(firstByteMs, stop);
        if (b < 0)
            return false;
    } while (b != '#');
// A raw '#' can only be the start of a frame, since payloads carry it escaped. A frame cut off
// half way is therefore given up as soon as the next one begins, and its collected bytes are
// discarded.
restart:
    std::vector<uint8_t> wire{'#'};
    uint32_t block = 0;
    frame->payload.clear();
    for (int i = 0; i < 8; ++i) {
        b = m_pty->readByte(byteWaitMs(), stop);
        if (b < 0)
            return false;
        if (b == '#')
            goto restart;
        wire.push_back(uint8_t(b));
        int v = digitValue(uint8_t(b));
        // A character that is no digit counts as 0 here but stays in the wire bytes, which leaves
        // the verdict to the check.
        block |= uint32_t(v < 0 ? 0 : v) << (4 * i);
    }
    bool escape = false;
    for (;;) {
        b = m_pty->readByte(byteWaitMs(), stop);
        if (b < 0)
            return false;
        if (b == '#')
            goto restart;
        if (b == '$')
            break;
        // Kept in escaped form for the check, while the payload gets the decoded byte.
        wire.push_back(uint8_t(b));
        if (escape) {
            frame->payload.push_back(b == 'A' ? '@' : b == 'B' ? '#' : b == 'C' ? '$' : uint8_t(b));
            escape = false;
        } else if (b == '@') {
            escape = true;
        } else {
            frame->payload.push_back(uint8_t(b));
        }
    }
    uint32_t check = 0;
    bool digitsOk = true;
    for (int i = 0; i < 4; ++i) {
        b = m_pty->readByte(byteWaitMs(), stop);
        if (b < 0)
            return false;
        int v = digitValue(uint8_t(b));
        digitsOk = digitsOk && v >= 0;
        check |= uint32_t(v < 0 ? 0 : v) << (4 * i);
    }
    frame->block = block;
    frame->checkOk = digitsOk && check == link::crc16Xmodem(wire.data(), wire.size())
                     && frame->payload.size() <= kBlock;
    // True means a whole frame was read, not a good one; the caller has to look at checkOk.
    return true;
}

bool NewGenHandheld::receiveTransfer(std::vector<uint8_t> *data, const std::atomic<bool> *stop, int firstFrameMs)
{
    if (m_usb)
        return usbReceive(data, stop, firstFrameMs);
    m_aborted = false;
    data->clear();
    uint32_t expected = 1;
    int wait = firstFrameMs;
    for (;;) {
        Frame f;
        if (!readFrame(&f, wait, stop))
            return false;
        wait = byteWaitMs() * 3;
        m_stats.framesReceived++;
        if (m_faults.silent)
            continue;
        // Frames with a bad check are refused before the fault counters are touched, so
        // ignoreFrames and rejectFrames are used up by good frames only.
        if (!f.checkOk) {
            m_stats.badFramesReceived++;
            m_pty->write("\x0F", 1);
            continue;
        }
        if (m_observer)
            m_observer(f);
        if (m_faults.ignoreFrames > 0) {
            m_faults.ignoreFrames--;
            continue;
        }
        if (m_faults.rejectFrames > 0) {
            m_faults.rejectFrames--;
            m_pty->write("\x0F", 1);
            continue;
        }
        const uint8_t ok = 0;
        // The abort is still acknowledged before the transfer ends as failed.
        if (f.block == 0) {
            m_pty->write(&ok, 1);
            m_aborted = true;
            return false;
        }
        // The last block carries no running number, so it is accepted whatever block was expected.
        if (f.block == expected || f.block == kLast) {
            data->insert(data->end(), f.payload.begin(), f.payload.end());
            m_pty->write(&ok, 1);
            blockMoved(true, f.block == kLast ? expected : f.block);
            if (f.block == kLast)
                return true;
            ++expected;
            continue;
        }
        // Example: with block 3 expected, a repeated block 2 is answered 0 and its data is not
        // added a second time.
        if (f.block < expected) {  // our answer was lost: confirm again, keep nothing
            m_pty->write(&ok, 1);
            continue;
        }
        // A block ahead of the expected one means a gap; the transfer ends without an answer.
        return false;
    }
}

bool NewGenHandheld::writeFrameWithFaults(const std::vector<uint8_t> &frame)
{
    // Faults change a copy, so a resend starts again from the intact frame.
    std::vector<uint8_t> out = frame;
    if (m_faults.corruptCheck > 0) {
        m_faults.corruptCheck--;
        uint8_t &digit = out.back();
        // The new digit always differs from the old one: '0' becomes '1', anything else becomes
        // '0'.
        digit = digit == '0' ? '1' : '0';
    }
    if (m_faults.truncateFrames > 0) {
        m_faults.truncateFrames--;
        out.resize(out.size() / 2);
    }
    m_stats.framesSent++;
    return m_pty->write(out);
}

bool NewGenHandheld::sendTransfer(const std::vector<uint8_t> &data, const std::atomic<bool> *stop)
{
    if (m_usb)
        return usbSend(data, stop);
    size_t offset = 0;
    uint32_t block = 1;
    int sentBlocks = 0;
    std::vector<uint8_t> previous;
    for (;;) {
        // Checked before each block, so 0 aborts in place of the first one. A transfer that ends
        // within N blocks leaves the switch armed for a later one.
        if (m_faults.abortAfterBlocks >= 0 && sentBlocks >= m_faults.abortAfterBlocks) {
            m_faults.abortAfterBlocks = -1;
            m_stats.framesSent++;
            m_pty->write(abortFrame());
            return false;
        }
        // Needs a block already sent, so nothing is repeated before the first. Any answer to the
        // repeat will do, but silence ends the transfer.
        while (!previous.empty() && m_faults.repeatPreviousBlock > 0) {
            m_faults.repeatPreviousBlock--;
            m_stats.framesSent++;
            m_pty->write(previous);
            if (m_pty->readByte(replyWaitMs(), stop) < 0)
                return false;
        }
        size_t rest = data.size() - offset;
        // 600 bytes go as 256, 256 and a last 88; exactly 256 go as a single last block, with no
        // empty one behind it.
        bool last = rest <= kBlock;
        size_t n = last ? rest : kBlock;
        std::vector<uint8_t> frame = encodeFrame(last ? kLast : block, data.data() + offset, n);
        int tries = 0;
        for (;;) {
            // Without this test, a stop during the wait for an answer would look like silence and
            // cause another send.
            if (stop && stop->load())
                return false;
            if (tries++ > 0)
                m_stats.resends++;
            if (tries > 10)
                return false;
            writeFrameWithFaults(frame);
            int reply = m_pty->readByte(replyWaitMs(), stop);
            // Only 0 moves on; 0x0F, any other byte and a time-out all lead to a resend, up to ten
            // sends of the same frame.
            if (reply == 0)
                break;
        }
        previous = frame;
        ++sentBlocks;
        blockMoved(false, uint32_t(sentBlocks));
        if (!last && stallNow(uint32_t(sentBlocks)))
            return false;  // the rest never comes
        offset += n;
        if (last)
            return true;
        ++block;
    }
}

void NewGenHandheld::onCommand(uint8_t command, uint8_t sub, Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handlers[key(command, sub)] = std::move(handler);
}

void NewGenHandheld::setReplyStatus(uint8_t command, uint8_t sub, uint8_t status)
{
    std::lock_guard lock(m_mutex);
    m_replyStatus[key(command, sub)] = status;
}

bool NewGenHandheld::sendReply(const Command &cmd, uint8_t status, const std::atomic<bool> *stop)
{
    std::vector<uint8_t> reply{cmd.command, uint8_t(m_faults.badEcho ? cmd.sub + 1 : cmd.sub), status};
    return sendTransfer(reply, stop);
}

void NewGenHandheld::serve(const std::atomic<bool> &stop)
{
    while (!stop.load()) {
        std::vector<uint8_t> packet;
        m_idle = true;
        // The short wait brings the loop back to the stop flag quickly when the PC is quiet.
        bool got = receiveTransfer(&packet, &stop, 50);
        m_idle = false;
        if (!got || packet.size() != 24)
            continue;
        Command cmd;
        cmd.command = packet[0];
        cmd.sub = packet[1];
        // The length field is low byte first and capped at 20, the room left in a 24-byte packet
        // after its 4 header bytes.
        size_t n = std::min<size_t>(size_t(packet[2] | packet[3] << 8), 20);
        cmd.data.assign(packet.begin() + 4, packet.begin() + 4 + long(n));
        m_stats.commands++;
        // Acknowledging the transfer is all the answer a link test gets. It is taken out before
        // the lookup, so a handler registered for command 15 is never called.
        if (cmd.command == 15) {
            m_stats.linkTests++;
            continue;
        }
        Handler h;
        uint8_t status = 0;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_handlers.find(key(cmd.command, cmd.sub));
            if (it != m_handlers.end())
                h = it->second;
            auto st = m_replyStatus.find(key(cmd.command, cmd.sub));
            if (st != m_replyStatus.end())
                status = st->second;
        }
        // A handler replaces the default reply completely: it must send its own, and a status set
        // by setReplyStatus() counts only if it asks for it. Commands with neither a handler nor
        // an expected reply pass silently.
        if (h)
            h(*this, cmd, &stop);
        else if (newGenCommandHasReply(cmd.command, cmd.sub))
            sendReply(cmd, status, &stop);
    }
}

} // namespace aq::sim
