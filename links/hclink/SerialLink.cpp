// The new generation's serial transport: the COM port, byte input with
// time-outs, and the block engine that moves buffers and files as frames.
#include "links/common/LinkTime.h"
#include "links/common/PortMap.h"
#include "links/common/Trace.h"
#include "links/hclink/internal.h"

#include <algorithm>
#include <cstring>

namespace aq::hclink {

namespace {

// Used in two ways: as a time-out it tells getByte() not to wait, and as a remaining length in
// run() it means that the sender decides where the file ends.
constexpr uint32_t kUnknown = 0xFFFFFFFFu;
constexpr uint32_t kByteTimeoutMs = 500;  // between the bytes of a frame
// sendBlock() puts this in place of a file block once a stop has been asked for.
constexpr uint8_t kAbortFrame[] = {'#', '0', '0', '0', '0', '0', '0', '0', '0', '$', '1', '0', 'C', '6'};

bool acceptedRate(uint32_t rate)
{
    return rate == 9600 || rate == 38400 || rate == 57600 || rate == 115200;
}

} // namespace

bool SerialEngine::open(uint16_t port, uint32_t rate)
{
    // A port number outside 1 to 4 also closes a port that was open before, just as a refused rate
    // does in openPath().
    if (port < 1 || port > 4) {
        close();
        return false;
    }
    return openPath(link::portDevicePath(port), rate);
}

bool SerialEngine::openPath(const std::string &path, uint32_t rate)
{
    close();
    if (!acceptedRate(rate))
        return false;
    link::SerialSettings s;
    s.rate = rate;
    s.dtr = true;
    s.rts = false;
    if (m_port.open(path, s) != link::LinkResult::Ok) {
        link::tracef(kTrace, "open %s at %u failed: %s", path.c_str(), rate, m_port.lastError().c_str());
        return false;
    }
    m_inPos = m_inFill = 0;
    link::tracef(kTrace, "opened %s at %u", path.c_str(), rate);
    return true;
}

void SerialEngine::close()
{
    m_port.close();
    m_inPos = m_inFill = 0;
}

// Hands out bytes from m_in and refills it with a single port read when it runs empty. A timeoutMs
// of 0 waits without limit. With abortable set, a pending stop wins even over bytes that are
// already buffered.
SerialEngine::Wait SerialEngine::getByte(uint8_t *byte, uint32_t timeoutMs, bool abortable)
{
    const std::atomic<bool> *abort = abortable ? &m_abort : nullptr;
    if (abort && abort->load())
        return Wait::Aborted;
    if (m_inPos < m_inFill) {
        *byte = m_in[m_inPos++];
        return Wait::Ok;
    }
    // Both positions go back to 0 before the read, so a failed read leaves an empty buffer and not
    // old bytes.
    m_inPos = m_inFill = 0;
    int wait;
    if (timeoutMs == 0)
        wait = link::kWaitForever;
    else if (timeoutMs == kUnknown)
        wait = 0;  // only what is already there
    else
        wait = int(std::min<uint32_t>(link::scaledMs(timeoutMs), 0x7FFFFFFF));
    size_t got = 0;
    link::LinkResult r = m_port.read(m_in, sizeof m_in, &got, wait, abort);
    if (r == link::LinkResult::Aborted)
        return Wait::Aborted;
    // A port error other than a stop is reported as a time-out too, so callers handle both through
    // their retry counts.
    if (r != link::LinkResult::Ok || got == 0)
        return Wait::Timeout;
    m_stats.wireBytesIn += got;
    m_inFill = got;
    *byte = m_in[m_inPos++];
    return Wait::Ok;
}

bool SerialEngine::writeAll(const uint8_t *data, size_t length)
{
    // Allows 2 ms for each byte plus one second, before scaling: 500 bytes get 2000 ms.
    uint32_t timeout = link::scaledMs(uint32_t(2 * length + 1000));
    if (m_port.write(data, length, timeout) != link::LinkResult::Ok)
        return false;
    m_stats.wireBytesOut += length;
    return true;
}

// Feeds bytes to the parser until a wait runs out, then judges what came in. The caller's time-out
// covers only the first byte; later ones get kByteTimeoutMs, so a frame that breaks off is noticed
// soon.
SerialEngine::Frame SerialEngine::readFrame(uint32_t firstByteTimeoutMs)
{
    m_parser.reset();
    uint32_t timeout = firstByteTimeoutMs;
    bool any = false;
    for (;;) {
        uint8_t b;
        Wait w = getByte(&b, timeout, true);
        if (w == Wait::Aborted)
            return Frame::Aborted;
        if (w == Wait::Timeout)
            break;
        any = true;
        m_parser.feed(b);
        // A complete frame takes a further byte only when one is already there.
        timeout = m_parser.state() == HexFrameParser::State::Complete ? kUnknown : kByteTimeoutMs;
    }
    // Silence is told apart from a frame that started and stopped, which ends as Incomplete.
    if (!any)
        return Frame::Timeout;
    switch (m_parser.result()) {
    case HexFrameParser::Result::Frame:
        ++m_stats.framesRead;
        return Frame::Ok;
    case HexFrameParser::Result::CheckError:
        ++m_stats.framesRead;
        return Frame::CheckError;
    case HexFrameParser::Result::Incomplete:
        break;
    }
    return Frame::Incomplete;
}

// Sends one block and waits for its acknowledgement before returning. The frame is encoded once
// into m_frame, so each further attempt repeats the same bytes. A failed write, a missing reply
// and a wrong reply each use up one of m_opt.tries.
SerialEngine::Block SerialEngine::sendBlock(uint32_t block, const uint8_t *data, size_t length, bool fromFile)
{
    size_t frameLength = encodeHexFrame(block, data, length, m_frame);
    for (uint32_t attempt = 0; attempt < m_opt.tries; ++attempt) {
        // Drop stale input; let our own output leave first (on a pseudo-terminal
        // discarding it would also destroy what the handheld has not read).
        m_port.discardOutput();
        m_port.discardInput();
        m_inPos = m_inFill = 0;
        // The stop is looked at afresh on each attempt, so it can replace a block that is being
        // repeated. Memory transfers pass fromFile as false and send their blocks on regardless.
        bool abortFrame = fromFile && m_abort.load();
        const uint8_t *out = abortFrame ? kAbortFrame : m_frame;
        size_t outLength = abortFrame ? sizeof kAbortFrame : frameLength;
        ++m_stats.framesWritten;
        link::traceBytes(kTrace, abortFrame ? "send abort frame" : "send frame", out, outLength);
        if (!writeAll(out, outLength))
            continue;
        uint8_t reply;
        // This wait cannot be aborted: the abort frame needs its acknowledgement as well, and
        // m_abort is already set by then.
        if (getByte(&reply, m_opt.replyTimeoutMs, false) != Wait::Ok) {
            link::tracef(kTrace, "no reply to block %08X", block);
            continue;
        }
        if (reply != kAckOk) {
            link::tracef(kTrace, "block %08X: reply %02X, sending again", block, reply);
            continue;
        }
        // An acknowledged abort frame is not a delivered block, so run() must not count it as
        // moved.
        return abortFrame ? Block::Aborted : Block::Ok;
    }
    return Block::Failed;
}

SerialEngine::Block SerialEngine::receiveBlock()
{
    // run() sets this number before each call; the first block of a transfer is 1.
    const uint32_t expected = m_blockNo.load();
    // The three attempts are shared by damaged frames, missing frames and repeated old blocks.
    for (int attempt = 0; attempt < 3;) {
        Frame f = readFrame(m_opt.replyTimeoutMs);
        if (f == Frame::Aborted)
            return Block::Aborted;
        if (f == Frame::CheckError) {
            link::tracef(kTrace, "frame check error, asking again");
            writeAll(&kAckResend, 1);
            ++attempt;
            continue;
        }
        // Silence or half a frame gets no answer. A sender that works like sendBlock() repeats the
        // block when its own wait for a reply ends.
        if (f != Frame::Ok) {
            ++attempt;
            continue;
        }
        uint32_t k = m_parser.block();
        // The last block carries kLastBlock in place of its count, so it is accepted whatever
        // number is expected.
        if (k == expected || k == kLastBlock) {
            writeAll(&kAckOk, 1);
            // run() reads this number back to see whether the block was the last one.
            m_blockNo.store(k);
            return Block::Ok;
        }
        // Counting starts at 1, so block 0 never carries data; it means the other side gave up.
        if (k == 0)
            return Block::BrokeOff;
        // A number ahead of the expected one means a block in between was lost. It is not
        // acknowledged, and the transfer ends.
        if (k > expected)
            return Block::Failed;
        // An older block again: our acknowledgement was lost; confirm it once more.
        writeAll(&kAckOk, 1);
        ++attempt;
    }
    return Block::Failed;
}

// Moves one buffer or file, block by block, for as long as m_status stays kEngineOpen; whatever
// ends the transfer sets another status. The FILE stays the caller's and is not closed here.
// Memory must have room for length bytes when receiving.
bool SerialEngine::run(bool sending, Kind kind, uint8_t *memory, FILE *file, uint32_t length, uint32_t *done,
                       const TransferOptions *opt)
{
    m_opt = opt ? *opt : TransferOptions{};
    // With 0 tries sendBlock() would fail without sending anything.
    if (m_opt.tries == 0)
        m_opt.tries = 1;
    m_abort.store(false);  // a stop asked for before this transfer does not count
    m_blockNo.store(1);
    m_blockCount.store(0);
    m_status.store(kEngineOpen);
    uint32_t bytesDone = 0;
    uint32_t remaining = length;

    if (!m_port.isOpen()) {
        setStatus(kEngineLinkFailure);
    } else if (kind == Kind::File && sending) {
        long pos = std::ftell(file);
        std::fseek(file, 0, SEEK_END);
        long end = std::ftell(file);
        std::fseek(file, pos, SEEK_SET);
        uint64_t rest = (pos >= 0 && end >= pos) ? uint64_t(end - pos) : 0;
        // The cap lies one below kUnknown, so a real size can never be read as an unknown one.
        if (rest > 0xFFFFFFFEu)
            rest = 0xFFFFFFFEu;
        // A length of 0 sends from the current position to the end of the file; otherwise the
        // smaller of length and rest counts.
        remaining = length ? std::min<uint32_t>(length, uint32_t(rest)) : uint32_t(rest);
        // Rounded up, so one byte beyond a full block counts as a second block. Without a given
        // length the count stays 0.
        if (length)
            m_blockCount.store((remaining + kBlockSize - 1) / kBlockSize);
    } else if (kind == Kind::File) {
        remaining = length ? length : kUnknown;
        if (length)
            m_blockCount.store((length + kBlockSize - 1) / kBlockSize);
    }

    uint8_t fileBlock[kBlockSize];
    while (m_status.load() == kEngineOpen) {
        uint32_t block = m_blockNo.load();
        size_t size;
        const uint8_t *data = nullptr;
        if (sending) {
            // The comparison includes equality: data that fills its blocks exactly ends with a
            // full last block and no empty one follows. With nothing to send, one empty block
            // still goes out to mark the end.
            bool last = remaining <= kBlockSize;
            size = last ? remaining : kBlockSize;
            if (last)
                m_blockNo.store(block = kLastBlock);
            if (kind == Kind::File) {
                if (size && std::fread(fileBlock, 1, size, file) != size) {
                    setStatus(kEngineFileError);
                    break;
                }
                data = fileBlock;
            } else {
                data = memory;
            }
            Block r = sendBlock(block, data, size, kind == Kind::File);
            if (r != Block::Ok) {
                // m_abort is checked as well because a stop can also end in Failed, for example
                // when the abort frame is never acknowledged.
                setStatus(r == Block::Aborted || m_abort.load() ? kEngineAborted : kEngineLinkFailure);
                break;
            }
            ++m_stats.blocksMoved;
            if (kind == Kind::Memory)
                memory += size;
            if (last)
                setStatus(kEngineOk);
            else
                m_blockNo.store(block + 1);
            remaining -= uint32_t(size);
            bytesDone += uint32_t(size);
        } else {
            // The room left for this block, at most kBlockSize; the payload is measured against it
            // before it is copied.
            size = remaining == kUnknown ? kBlockSize : std::min<size_t>(remaining, kBlockSize);
            Block r = receiveBlock();
            if (r != Block::Ok) {
                setStatus(r == Block::BrokeOff ? kEngineBrokeOff
                          : (r == Block::Aborted || m_abort.load()) ? kEngineAborted
                                                                    : kEngineLinkFailure);
                break;
            }
            ++m_stats.blocksMoved;
            size_t p = m_parser.payloadLength();
            // More data than was asked for: the part that fits is still stored below, but the
            // transfer ends with its own status. This limit keeps memcpy() inside the caller's
            // buffer.
            if (p > size) {
                p = size;
                setStatus(kEngineTooMuchData);
            } else if (m_blockNo.load() == kLastBlock) {
                setStatus(kEngineOk);
            } else {
                m_blockNo.store(m_blockNo.load() + 1);
            }
            // The status may already be final here, yet the payload of the last block has still to
            // be stored. A failed file write then replaces that status.
            if (p) {
                if (kind == Kind::Memory) {
                    std::memcpy(memory, m_parser.payload(), p);
                    memory += p;
                } else if (std::fwrite(m_parser.payload(), 1, p, file) != p) {
                    setStatus(kEngineFileError);
                }
            }
            if (remaining != kUnknown)
                remaining -= uint32_t(p);
            bytesDone += uint32_t(p);
        }
    }
    if (kind == Kind::File && !sending)
        std::fflush(file);
    // The count is handed out after a failure too, so the caller can tell how much was moved.
    if (done)
        *done = bytesDone;
    bool ok = m_status.load() == kEngineOk;
    link::tracef(kTrace, "%s of %u bytes ended with status %u", sending ? "send" : "receive", bytesDone,
                 m_status.load());
    m_blockCount.store(0);
    m_abort.store(false);
    return ok;
}

} // namespace aq::hclink
