// Command packets of the new generation: what the link layer needs of them
// (the link test and the raw command export).
#include "links/common/Trace.h"
#include "links/hclink/internal.h"

#include <cstring>

namespace aq::hclink {

// Lays out command, subcommand, a two-byte length with the low byte first, then the data; unused
// bytes stay zero. Five data bytes give out[2] = 5 and out[3] = 0.
void buildCmdPacket(uint8_t command, uint8_t sub, const void *data, size_t length, uint8_t out[kCmdPacketSize])
{
    std::memset(out, 0, kCmdPacketSize);
    if (!data)
        length = 0;
    // Cut before the length field is written, so the field matches the bytes really copied.
    if (length > 20)
        length = 20;
    out[0] = command;
    out[1] = sub;
    out[2] = uint8_t(length & 0xFF);
    out[3] = uint8_t(length >> 8);
    if (length)
        std::memcpy(out + 4, data, length);
}

bool commandHasReply(uint8_t command, uint8_t sub)
{
    if (command == kCmdEndSend)
        return true;
    if (command != kCmdP)
        return false;
    switch (sub) {
    case 2: case 3: case 4: case 5: case 12: case 13: case 33:
        return true;
    default:
        return false;
    }
}

bool sendCommand(uint8_t command, uint8_t sub, const void *data, size_t length, const TransferOptions *opt,
                 uint8_t *replyStatus)
{
    uint8_t packet[kCmdPacketSize];
    buildCmdPacket(command, sub, data, length, packet);
    BlockTransport &t = transport();
    uint32_t done = 0;
    // opt governs the sending only; the reply below is awaited with default options.
    if (!t.sendMemory(packet, kCmdPacketSize, &done, opt) || done != kCmdPacketSize)
        return false;
    if (!commandHasReply(command, sub))
        return true;
    uint8_t reply[3] = {};
    done = 0;
    if (!t.receiveMemory(reply, 3, &done, nullptr) || done != 3)
        return false;
    // A reply repeats command and subcommand before its status byte, so a late answer to a
    // different command is rejected.
    if (reply[0] != command || reply[1] != sub) {
        link::tracef(kTrace, "reply %02X %02X does not echo command %02X %02X", reply[0], reply[1], command, sub);
        return false;
    }
    // The status is passed on without being judged: true means that a matching reply came,
    // whatever its status says.
    if (replyStatus)
        *replyStatus = reply[2];
    return true;
}

bool linkTest()
{
    TransferOptions opt;
    // One try with the adaptTime wait replaces the defaults, so a silent line is not tried again.
    opt.replyTimeoutMs = lib().adaptTime.load();
    opt.tries = 1;
    return sendCommand(kCmdLinkTest, 0, nullptr, 0, &opt, nullptr);
}

} // namespace aq::hclink
