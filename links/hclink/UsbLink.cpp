// The new generation's USB block engine: each block is announced by a
// control request ('q' before a write, 'r' before a read) and moved as one
// 4096-byte bulk transfer carrying a block number, a length and up to 4088
// bytes. The device is opened for each transfer and closed after it.
#include "links/common/Trace.h"
#include "links/hclink/UsbLookup.h"
#include "links/hclink/UsbTransport.h"
#include "links/hclink/internal.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace aq::hclink {

namespace {

// Moves a file or a memory buffer to or from the handheld in numbered blocks. run() takes the
// shared device, opens it, and loops while the status stays kEngineOpen, filling or emptying
// m_block around each call to moveBlock(), which sends the announcing request through request()
// before the bulk transfer. The block number, block count, status and abort flag are atomics, so
// the abort flag can be set while a transfer runs. A block numbered kLastBlock ends a transfer in
// either direction.
constexpr uint32_t kUnknownRemaining = 0xFFFFFFFFu;

// Results of a request or block move (the engine's own codes).
constexpr uint32_t kIoDone = 0;
constexpr uint32_t kIoGone = 1;
constexpr uint32_t kIoGeneral = 2;
constexpr uint32_t kIoOther = 3;
constexpr uint32_t kIoAborted = 6;

// Maps the device's outcome to the engine's codes, which add kIoAborted, a result no device call
// reports.
uint32_t ioCode(UsbIo r)
{
    switch (r) {
    case UsbIo::Done: return kIoDone;
    case UsbIo::Gone: return kIoGone;
    case UsbIo::Failure: return kIoGeneral;
    case UsbIo::Other: break;
    }
    return kIoOther;
}

// Writes the low byte first whatever the host's byte order: 4088 (0x0FF8) becomes F8 0F 00 00.
void putU32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint32_t getU32(const uint8_t *p)
{
    // Each byte is widened before shifting; as a plain int, a top byte of 0x80 or more would shift
    // into the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Guards the g_device pointer only, not the calls made on the device.
std::mutex g_deviceLock;
std::shared_ptr<UsbDevice> g_device;

} // namespace

void buildUsbRequest(uint8_t letter, uint8_t out[kUsbRequestSize])
{
    std::memset(out, 0, kUsbRequestSize);
    // Letter 0 leaves all 24 bytes zero, the form usbAttach() sends with the reset code.
    if (letter) {
        out[0] = letter;
        out[1] = 4;
    }
}

void setUsbDevice(std::shared_ptr<UsbDevice> device)
{
    std::lock_guard lock(g_deviceLock);
    // Storing null makes the next usbDevice() call build a libusb device from the settings again.
    g_device = std::move(device);
}

std::shared_ptr<UsbDevice> usbDevice()
{
    std::lock_guard lock(g_deviceLock);
    // Created on first use under the lock, so two callers cannot each build a device.
    if (!g_device) {
        // Linux has no driver class to enumerate: the handheld is known by its ids.
        UsbIds ids = usbIdsFromSettings("Usb");
        g_device = makeLibusbDevice(ids.vendor, ids.product);
    }
    // The caller gets its own reference, so a device replaced by setUsbDevice() lives on until a
    // transfer using it has finished.
    return g_device;
}

void usbAttach()
{
    std::shared_ptr<UsbDevice> device = usbDevice();
    if (!device->open())
        return;
    uint8_t req[kUsbRequestSize];
    buildUsbRequest(0, req);
    // The ready letter goes out only after the reset query went through; its own result is not
    // needed, as the device is closed either way.
    if (device->control(kUsbCodeReset, req) == UsbIo::Done) {
        buildUsbRequest(kUsbReady, req);
        device->control(kUsbCodeRequest, req);
    }
    device->close();
}

uint32_t UsbEngine::request(UsbDevice &device, uint8_t letter, bool checkAbort)
{
    // The stop letter is sent with checkAbort false, since the abort flag is still set then and
    // would hold it back.
    if (checkAbort && m_abort.load())
        return kIoAborted;
    uint8_t req[kUsbRequestSize];
    buildUsbRequest(letter, req);
    return ioCode(device.control(kUsbCodeRequest, req));
}

// Announces and moves one block; kIoDone, kIoGone, kIoAborted or a failure.
uint32_t UsbEngine::moveBlock(UsbDevice &device, bool write, bool checkAbort)
{
    uint32_t r = request(device, write ? kUsbWrite : kUsbRead, checkAbort);
    if (r == kIoAborted) {
        // The pending block is not announced; the handheld gets the stop letter instead, and the
        // result stays kIoAborted however that request fares.
        request(device, kUsbStop, false);
        return kIoAborted;
    }
    if (r != kIoDone)
        return r;
    UsbIo io = write ? device.writeBlock(m_block) : device.readBlock(m_block);
    if (io == UsbIo::Done) {
        ++m_stats.blocksMoved;
        m_stats.wireBytesOut += write ? kUsbBlockSize : 0;
        m_stats.wireBytesIn += write ? 0 : kUsbBlockSize;
        return kIoDone;
    }
    // Only a missing device is kept apart here; run() reports the other failures alike as
    // kEngineLinkFailure.
    return io == UsbIo::Gone ? kIoGone : kIoOther;
}

bool UsbEngine::run(bool sending, Kind kind, uint8_t *memory, FILE *file, uint32_t length, uint32_t *done,
                    const TransferOptions *)
{
    std::shared_ptr<UsbDevice> device = usbDevice();
    uint32_t bytesDone = 0;
    if (!device->open()) {
        m_status.store(kEngineAborted);  // 2: no device
        m_abort.store(false);
        if (done)
            *done = 0;
        link::tracef(kTrace, "usb: no handheld found");
        return false;
    }
    m_abort.store(false);  // a stop asked for before this transfer does not count
    m_blockNo.store(1);
    m_blockCount.store(0);
    m_status.store(kEngineOpen);
    const bool fileKind = kind == Kind::File;
    uint32_t remaining = length;
    if (fileKind && sending) {
        long pos = std::ftell(file);
        std::fseek(file, 0, SEEK_END);
        long end = std::ftell(file);
        std::fseek(file, pos, SEEK_SET);
        uint64_t rest = (pos >= 0 && end >= pos) ? uint64_t(end - pos) : 0;
        // The cap keeps the size within 32 bits and below kUnknownRemaining.
        rest = std::min<uint64_t>(rest, 0xFFFFFFFEu);
        remaining = length ? std::min<uint32_t>(length, uint32_t(rest)) : uint32_t(rest);
    } else if (fileKind && !length) {
        remaining = kUnknownRemaining;
    }
    // Rounds up to whole blocks: 10000 bytes give (10000 + 4087) / 4088 = 3. The 64-bit sum cannot
    // wrap for lengths near the 32-bit limit. Without a length from the caller the count stays 0.
    if (fileKind && length)
        m_blockCount.store(uint32_t((uint64_t(remaining) + kUsbBlockData - 1) / kUsbBlockData));

    while (m_status.load() == kEngineOpen) {
        uint32_t block = m_blockNo.load();
        if (sending) {
            // With 10000 bytes, blocks 1 and 2 carry 4088 each and the last carries 1824. An empty
            // source still sends one block, with length 0, so the receiver sees an end.
            bool last = remaining <= kUsbBlockData;
            uint32_t size = last ? remaining : uint32_t(kUsbBlockData);
            if (last)
                m_blockNo.store(block = kLastBlock);
            std::memset(m_block, 0, 8);
            putU32(m_block, block);
            putU32(m_block + 4, size);
            if (fileKind) {
                // A short read ends the transfer before this block is announced, so the handheld
                // is told to stop.
                if (size && std::fread(m_block + 8, 1, size, file) != size) {
                    request(*device, kUsbStop, false);
                    setStatus(kEngineFileError);
                    break;
                }
            } else if (size) {
                std::memcpy(m_block + 8, memory, size);
                memory += size;
            }
            // Only file transfers look at the abort flag; a memory transfer runs to its end.
            uint32_t r = moveBlock(*device, true, fileKind);
            if (r != kIoDone) {
                setStatus(r == kIoGone ? kEngineAborted : r == kIoAborted ? kEngineUsbAborted : kEngineLinkFailure);
                break;
            }
            if (last)
                setStatus(kEngineOk);
            else
                m_blockNo.store(block + 1);
            // Cannot go below zero, as size is at most remaining.
            remaining -= size;
            bytesDone += size;
        } else {
            // With no length given, a block may be full; otherwise it may hold no more than is
            // still due.
            uint32_t expected = remaining == kUnknownRemaining ? uint32_t(kUsbBlockData)
                                                      : std::min<uint32_t>(remaining, uint32_t(kUsbBlockData));
            uint32_t r = moveBlock(*device, false, fileKind);
            if (r != kIoDone) {
                setStatus(r == kIoGone ? kEngineAborted : r == kIoAborted ? kEngineUsbAborted : kEngineLinkFailure);
                break;
            }
            uint32_t number = getU32(m_block);
            uint32_t size = getU32(m_block + 4);
            // This bound keeps the copy below inside both m_block and the caller's buffer. If 100
            // bytes are due and the block claims 200, the first 100 are still stored and the
            // transfer ends with kEngineTooMuchData.
            if (size > expected) {
                request(*device, kUsbStop, false);
                setStatus(kEngineTooMuchData);
                size = expected;
            } else if (number == kLastBlock) {
                m_blockNo.store(kLastBlock);
                setStatus(kEngineOk);
            } else {
                m_blockNo.store(block + 1);
            }
            if (size) {
                if (!fileKind) {
                    std::memcpy(memory, m_block + 8, size);
                    memory += size;
                } else if (std::fwrite(m_block + 8, 1, size, file) != size) {
                    request(*device, kUsbStop, false);
                    setStatus(kEngineFileError);
                }
            }
            // The unknown marker must stay as it is, or the next block would be measured against a
            // made-up remainder.
            if (remaining != kUnknownRemaining)
                remaining -= size;
            bytesDone += size;
        }
    }
    if (fileKind && !sending)
        std::fflush(file);
    if (done)
        *done = bytesDone;
    // Success is decided by the status alone, so a failed file write overrides the kEngineOk set
    // for the last block.
    bool ok = m_status.load() == kEngineOk;
    link::tracef(kTrace, "usb %s of %u bytes ended with status %u", sending ? "send" : "receive", bytesDone,
                 m_status.load());
    m_blockCount.store(0);
    m_abort.store(false);
    device->close();
    return ok;
}

} // namespace aq::hclink
