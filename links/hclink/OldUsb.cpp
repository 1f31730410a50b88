// The old generation's USB link: 16-byte block headers over two bulk pipes,
// in place of the serial frames one for one. The pipes sit behind
// OldUsbPipes: libusb in production (OldUsbLibusb.cpp), a fake in tests.
// Without a handheld a USB transfer fails the way an absent handheld does.
#include "links/common/Trace.h"
#include "links/hclink/OldInternal.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace aq::hclink::old {

namespace {

// Carries commands, data and files over USB in blocks of a 16-byte header and a payload. Commands
// and data open and close the pipes around each block, while a file keeps them open to its end.
// Opening also asks for the device's block size, on which the payload size depends, so sizes must
// be read after openPipes. All paths share one UsbState with its two block buffers, so transfers
// must not run at the same time. usbReadStream alone reads bare bytes without headers.
constexpr size_t kHeader = 16;
constexpr uint8_t kDirRead = 0x81;
constexpr uint8_t kDirWrite = 0x80;

// The block size holds from one opening to the next until a description replaces it. firstBlock is
// 1 when the next file must begin with a shortened block. The send buffer is shared by commands
// and files, and a file block keeps header bytes 2 and 3 from it.
struct UsbState {
    OldUsbPipes *pipes = &libusbPipes();
    uint32_t blockSize = 4096;
    uint32_t firstBlock = 0;
    uint8_t sendBlock[4096] = {};
    uint8_t receiveBlock[4096] = {};
};

UsbState &usb()
{
    // The instance is not destroyed at program exit, so a transfer still running then does not
    // lose its buffers.
    static UsbState *instance = new UsbState;
    return *instance;
}

// On success the pipes stay open and the caller must close them; on failure there is nothing left
// to close.
uint32_t openPipes(bool write)
{
    UsbState &u = usb();
    if (!u.pipes->present() || !u.pipes->openPipe(write))
        return kUsbNoPipe;
    if (!u.pipes->openDevice()) {
        u.pipes->close();
        return kUsbNoDevice;
    }
    uint8_t description[46] = {};
    // A failed description is no error: the last known block size stays in force.
    if (u.pipes->describe(description)) {
        u.blockSize = blockSizeOf(description);
        if (write)
            u.firstBlock = u.blockSize == 4096 ? 1 : 2;
    }
    return kUsbOk;
}

// A 512-byte device takes eight pieces of 64 bytes; a 4096-byte one takes
// the block in one piece.
bool moveBlock(bool write, uint8_t *data, size_t length)
{
    UsbState &u = usb();
    if (u.blockSize == 512) {
        for (size_t pos = 0; pos < length; pos += 64) {
            size_t piece = std::min<size_t>(64, length - pos);
            if (!(write ? u.pipes->write(data + pos, piece) : u.pipes->read(data + pos, piece)))
                return false;
        }
        return true;
    }
    return write ? u.pipes->write(data, length) : u.pipes->read(data, length);
}

// Announces length and direction, then moves the bytes. After a stop or a broken transfer the pipe
// is reset, but closing it is left to the caller. A refused announcement needs no reset, as no
// data has moved.
uint32_t transferBlock(bool write, uint8_t *block, uint32_t length)
{
    UsbState &u = usb();
    if (state().abort.load()) {
        u.pipes->resetPipe();
        return kUsbStopped;
    }
    if (!u.pipes->announce(uint16_t(length), write ? kDirWrite : kDirRead))
        return kUsbRefused;
    if (!moveBlock(write, block, length)) {
        u.pipes->resetPipe();
        return kUsbIoFailed;
    }
    return kUsbOk;
}

// Numbers go low byte first: a length of 300 gives 2C in byte 4 and 01 in byte 5. Bytes 2 and 3
// are left to the caller, since commands put their codes there.
void fillHeader(uint8_t *block, uint16_t kind, uint16_t length, uint8_t more)
{
    block[0] = uint8_t(kind);
    block[1] = uint8_t(kind >> 8);
    block[4] = uint8_t(length);
    block[5] = uint8_t(length >> 8);
    block[6] = 0;
    block[7] = more;
    std::memset(block + 8, 0, 8);
}

// A command block: pipes opened, 512 bytes written, closed.
uint32_t sendShortBlock()
{
    UsbState &u = usb();
    uint32_t r = openPipes(true);
    if (r != kUsbOk)
        return r;
    r = transferBlock(true, u.sendBlock, 512);
    u.pipes->close();
    return r;
}

// Reads 512 bytes whatever the device's block size is; the block stays in the shared receive
// buffer until the next read.
uint32_t readShortBlock()
{
    UsbState &u = usb();
    uint32_t r = openPipes(false);
    if (r != kUsbOk)
        return r;
    r = transferBlock(false, u.receiveBlock, 512);
    u.pipes->close();
    return r;
}

} // namespace

// Only the value 0x4000 in bytes 43 and 44, high byte first, selects 4096; any other value gives
// 512.
uint32_t blockSizeOf(const uint8_t description[46])
{
    return (uint32_t(description[43]) << 8 | description[44]) == 0x4000 ? 4096 : 512;
}

// Null brings back the libusb pipes. The object is not owned and must outlive its use here. The
// size and first-block state return to their defaults, so nothing learned from the former device
// carries over.
void setUsbPipes(OldUsbPipes *pipes)
{
    UsbState &u = usb();
    u.pipes = pipes ? pipes : &libusbPipes();
    u.blockSize = 4096;
    u.firstBlock = 0;
}

uint32_t usbBlockSize()
{
    return usb().blockSize;
}

// 4080 bytes for a 4096-byte device, 496 for a 512-byte one.
uint32_t usbPayloadSize()
{
    return usb().blockSize - kHeader;
}

uint32_t usbSendCommand(uint8_t command, uint8_t sub, const uint8_t *data, uint16_t length)
{
    UsbState &u = usb();
    // A command is one 512-byte block, so data beyond 496 bytes is cut off.
    length = uint16_t(std::min<uint32_t>(length, 512 - kHeader));
    std::memset(u.sendBlock, 0, sizeof u.sendBlock);
    fillHeader(u.sendBlock, 1, length, 0);
    u.sendBlock[2] = command;
    u.sendBlock[3] = sub;
    if (length)
        std::memcpy(u.sendBlock + kHeader, data, length);
    return sendShortBlock();
}

uint32_t usbSendData(const uint8_t *data, uint32_t length, uint16_t kind)
{
    UsbState &u = usb();
    OldState &s = state();
    s.startTick.store(tickMs());
    uint32_t pos = 0;
    // With a payload of 4080, 5000 bytes go as 4080 with the more flag set and then 920 without
    // it. A length of 0 still sends one empty block.
    for (;;) {
        // Opened first: the device's description fixes the payload size.
        uint32_t r = openPipes(true);
        if (r != kUsbOk)
            return r;
        const uint32_t take = std::min(usbPayloadSize(), length - pos);
        const uint8_t more = length - pos > take ? 1 : 0;
        std::memset(u.sendBlock, 0, sizeof u.sendBlock);
        fillHeader(u.sendBlock, kind, uint16_t(take), more);
        if (take)
            std::memcpy(u.sendBlock + kHeader, data + pos, take);
        // A payload that fits 496 bytes goes out as 512 bytes, as the
        // handheld expects; a longer one is written whole, not cut off.
        r = transferBlock(true, u.sendBlock, kHeader + take <= 512 ? 512 : u.blockSize);
        u.pipes->close();
        if (r != kUsbOk)
            return r;
        pos += take;
        if (!more)
            return kUsbOk;
        // Counts the blocks that have a successor, so a transfer of one block adds nothing.
        s.updateCount.fetch_add(1);
    }
}

// Joins 512-byte blocks until one comes without the more flag or the buffer is full. If it stops
// on a full buffer, the flag handed back tells whether the handheld has more to send.
uint32_t usbReceiveData(uint8_t *buffer, uint32_t room, uint32_t *count, uint8_t *more)
{
    UsbState &u = usb();
    state().startTick.store(tickMs());
    *count = 0;
    *more = 0;
    do {
        uint32_t r = readShortBlock();
        if (r != kUsbOk)
            return r;
        uint32_t len = uint32_t(u.receiveBlock[4]) | uint32_t(u.receiveBlock[5]) << 8;
        *more = u.receiveBlock[7];
        // Tested before the copy: a length taken from the header may exceed neither the room left
        // nor the 496 bytes a block can hold.
        if (len > room - *count || len > 512 - kHeader)
            return kUsbTooLong;
        std::memcpy(buffer + *count, u.receiveBlock + kHeader, len);
        *count += len;
        if (*count == room)
            break;
    } while (*more == 1);
    return kUsbOk;
}

uint32_t usbSendFile(FILE *file, uint32_t length, bool program)
{
    UsbState &u = usb();
    OldState &s = state();
    uint32_t r = openPipes(true);
    if (r != kUsbOk)
        return r;
    // The mark is used up here, after openPipes may have set it, so it applies to the first block
    // of this file alone.
    bool shortenFirst = u.firstBlock == 1;
    if (shortenFirst)
        u.firstBlock = 0;
    const uint32_t payload = usbPayloadSize();
    uint32_t remaining = length;
    uint32_t counter = 1;
    bool first = true;
    for (;;) {
        s.currentBlock.store(counter);
        uint32_t take;
        uint8_t more;
        if (remaining > payload) {
            take = payload;
            more = 1;
        } else {
            take = remaining;
            more = 0;
        }
        // Only a full first block is shortened, by 16 bytes. A file of 4080 bytes would fit one
        // block but goes as 4064 and 16, which is why the more flag is worked out again.
        if (first && shortenFirst && take == payload) {
            take = payload - 16;
            more = remaining > take ? 1 : 0;
        }
        u.sendBlock[0] = 0;
        u.sendBlock[1] = 0;
        std::memset(u.sendBlock + kHeader, 0, payload);
        // The length passed in must not exceed what the file still holds, since a short read ends
        // the transfer as failed.
        if (take && std::fread(u.sendBlock + kHeader, 1, take, file) != take) {
            r = kUsbIoFailed;
            break;
        }
        // Changes the byte in the block, not in the file on the PC. Receiving a program likewise
        // sets its first byte, to 0xF5.
        if (program && first && take)
            u.sendBlock[kHeader] = 0xF4;
        first = false;
        // Bytes 2 and 3 keep what the last command block left there.
        u.sendBlock[4] = uint8_t(take);
        u.sendBlock[5] = uint8_t(take >> 8);
        u.sendBlock[6] = 0;
        u.sendBlock[7] = more;
        std::memset(u.sendBlock + 8, 0, 8);
        r = transferBlock(true, u.sendBlock, u.blockSize);
        if (r != kUsbOk || !more)
            break;
        remaining -= take;
        ++counter;
    }
    // Every way out of the loop comes through here, so the pipes are closed after errors too.
    u.pipes->close();
    return r;
}

uint32_t usbReceiveFile(FILE *file, bool program)
{
    UsbState &u = usb();
    OldState &s = state();
    uint32_t r = openPipes(false);
    if (r != kUsbOk)
        return r;
    const uint32_t payload = usbPayloadSize();
    std::vector<uint8_t> buffer(payload);
    uint32_t counter = 1;
    bool firstBuffer = true;
    for (;;) {
        s.currentBlock.store(counter);
        uint32_t filled = 0;
        uint8_t more = 0;
        // Gathers blocks until a payload is full or the more flag is 0, then writes them at once:
        // 2000 and 2080 bytes fill a buffer of 4080. The progress counter therefore counts
        // buffers, not blocks.
        do {
            r = transferBlock(false, u.receiveBlock, u.blockSize);
            if (r != kUsbOk)
                break;
            uint32_t len = uint32_t(u.receiveBlock[4]) | uint32_t(u.receiveBlock[5]) << 8;
            more = u.receiveBlock[7];
            // Checked before the copy, so a length from the header cannot run past the buffer.
            if (len > payload - filled) {
                r = kUsbTooLong;
                break;
            }
            std::memcpy(buffer.data() + filled, u.receiveBlock + kHeader, len);
            filled += len;
        } while (filled < payload && more != 0);
        if (r != kUsbOk)
            break;
        if (program && firstBuffer && filled)
            buffer[0] = 0xF5;
        firstBuffer = false;
        if (filled && std::fwrite(buffer.data(), 1, filled, file) != filled) {
            r = kUsbIoFailed;
            break;
        }
        if (more == 0)
            break;
        ++counter;
    }
    u.pipes->close();
    return r;
}

// Opens, announces, reads and closes for each piece: 250 bytes in pieces of 100 are read as 100,
// 100 and 50. The piece must be above 0, or the loop makes no progress, and within 16 bits for the
// announcement. After a failure the count covers the completed pieces only.
uint32_t usbReadStream(uint8_t *buffer, uint32_t length, uint32_t piece, uint32_t *count)
{
    UsbState &u = usb();
    *count = 0;
    while (*count < length) {
        uint32_t take = std::min(piece, length - *count);
        uint32_t r = openPipes(false);
        if (r != kUsbOk)
            return r;
        if (state().abort.load()) {
            u.pipes->resetPipe();
            u.pipes->close();
            return kUsbStopped;
        }
        if (!u.pipes->announce(uint16_t(take), kDirRead)) {
            u.pipes->close();
            return kUsbRefused;
        }
        bool ok = u.pipes->read(buffer + *count, take);
        if (!ok)
            u.pipes->resetPipe();
        u.pipes->close();
        if (!ok)
            return kUsbIoFailed;
        *count += take;
    }
    return kUsbOk;
}

// A reset value of 1 clears the counter and gives 0; any other value reads it and leaves it
// unchanged.
uint32_t getUpdateCount(uint8_t reset)
{
    OldState &s = state();
    if (reset == 1) {
        s.updateCount.store(0);
        return 0;
    }
    return s.updateCount.load();
}

} // namespace aq::hclink::old
