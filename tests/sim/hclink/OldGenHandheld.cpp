/*
 * Plays the handheld's end of a serial link: serve() collects 23-byte command packets and handle()
 * carries them out. Packets, arguments, files and replies all travel as block transfers through
 * receiveTransfer and sendTransfer, which build on readFrame and encodeFrame. Some commands only
 * prepare a later one: a name or folder argument is kept in a member, and the result of a file or
 * folder command waits in m_outcome until it is asked for. m_mutex guards the files, folders and
 * logs that a test may read from its own thread, and it is released before a reply goes out.
 */
#include "tests/sim/hclink/OldGenHandheld.h"

#include "links/common/Crc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace aq::sim {

namespace {

constexpr uint8_t kP = 'P';

// The factor for waits. When the variable is unset, is not a number (atof gives 0) or is negative,
// the factor is 1.
double oldTimeScale()
{
    const char *v = std::getenv("AQ_LINK_TIME_SCALE");
    double f = v ? std::atof(v) : 1.0;
    return f > 0 ? f : 1.0;
}

// Rounds up and gives at least 1 ms, so a small factor does not turn a wait into none: 50 ms at
// 0.01 is 0.5, which becomes 1.
int oldScaled(int ms)
{
    return std::max(1, int(std::ceil(ms * oldTimeScale())));
}

uint32_t be32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

std::vector<uint8_t> beBytes(uint32_t v)
{
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// Text starts at byte 3 of a command packet. The limit of 20 is what remains of the 23 bytes, so
// text that fills the packet needs no terminator.
std::string cText(const std::vector<uint8_t> &packet)
{
    const char *p = reinterpret_cast<const char *>(packet.data() + 3);
    return std::string(p, strnlen(p, 20));
}

// Knows three forms, without regard to case: everything, "*.EXT" and a plain name. "*.TXT" is cut
// to ".TXT" and compared with the end of the name; a star anywhere else is an ordinary character.
bool matches(const std::string &pattern, const std::string &name)
{
    if (pattern == "*.*" || pattern == "*")
        return true;
    if (pattern.size() > 1 && pattern[0] == '*' && pattern[1] == '.') {
        std::string ext = pattern.substr(1);
        return name.size() >= ext.size() && strcasecmp(name.c_str() + name.size() - ext.size(), ext.c_str()) == 0;
    }
    return strcasecmp(pattern.c_str(), name.c_str()) == 0;
}

} // namespace

OldGenHandheld::OldGenHandheld(PtyPair &pty) : m_pty(pty)
{
    systemBlock.assign(156, 0);
    auto put = [&](size_t at, const char *t) { std::memcpy(systemBlock.data() + at, t, std::strlen(t)); };
    put(0, "HT-2000");
    put(16, "2012-05-01");
    put(32, "ID778899");
    put(112, "3");
    put(120, "K9F1208");
    put(136, "2048");
}

int OldGenHandheld::byteWaitMs() const
{
    return oldScaled(2000);
}

// The length and the check refer to the payload before escaping, and the four header bytes go out
// unescaped. A payload of the single byte '#' as block 1 gives '#', 01 00 01 00, 0x40 'B', '$' and
// the check. The CRC goes low byte first.
std::vector<uint8_t> OldGenHandheld::encodeFrame(const uint8_t *payload, size_t length, uint16_t block, bool crc)
{
    std::vector<uint8_t> f;
    const uint8_t head[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(block), uint8_t(block >> 8)};
    // The worst case: every payload byte escaped to two, plus '#', four header bytes, '$' and two
    // check bytes.
    f.reserve(8 + 2 * length);
    f.push_back('#');
    for (uint8_t h : head)
        f.push_back(h);
    for (size_t i = 0; i < length; ++i) {
        uint8_t b = payload[i];
        if (b == 0x40 || b == '#' || b == '$') {
            f.push_back(0x40);
            f.push_back(b == 0x40 ? 'A' : b == '#' ? 'B' : 'C');
        } else {
            f.push_back(b);
        }
    }
    f.push_back('$');
    if (crc) {
        uint16_t c = link::crc16Xmodem(payload, length, link::crc16Xmodem(head, 4));
        f.push_back(uint8_t(c));
        f.push_back(uint8_t(c >> 8));
    } else {
        f.push_back(link::sum8(payload, length, link::sum8(head, 4)));
    }
    return f;
}

// False means that a byte did not arrive. A complete but damaged frame returns true with checkOk
// false, so that the caller can answer it. Bytes ahead of '#' are skipped, and firstByteMs applies
// anew to each of them.
bool OldGenHandheld::readFrame(Frame *frame, bool crc, int firstByteMs, const std::atomic<bool> *stop)
{
    int b;
    do {
        b = m_pty.readByte(firstByteMs, stop);
        if (b < 0)
            return false;
    } while (b != '#');
    // Header bytes are taken as they come, since a length or block number may hold the value of
    // '#', '$' or 0x40.
    uint8_t head[4];
    for (uint8_t &h : head) {
        if ((b = m_pty.readByte(byteWaitMs(), stop)) < 0)
            return false;
        h = uint8_t(b);
    }
    frame->declared = head[0] | head[1] << 8;
    frame->block = head[2] | head[3] << 8;
    frame->payload.clear();
    for (;;) {
        if ((b = m_pty.readByte(byteWaitMs(), stop)) < 0)
            return false;
        if (b == '$')
            break;
        if (b == 0x40) {
            if ((b = m_pty.readByte(byteWaitMs(), stop)) < 0)
                return false;
            // Undoes encodeFrame's escapes; a byte after 0x40 that is none of the three letters is
            // kept as it is.
            b = b == 'A' ? 0x40 : b == 'B' ? '#' : b == 'C' ? '$' : b;
        }
        frame->payload.push_back(uint8_t(b));
    }
    int c1 = m_pty.readByte(byteWaitMs(), stop);
    if (c1 < 0)
        return false;
    uint16_t expect;
    if (crc) {
        int c2 = m_pty.readByte(byteWaitMs(), stop);
        if (c2 < 0)
            return false;
        expect = link::crc16Xmodem(frame->payload.data(), frame->payload.size(), link::crc16Xmodem(head, 4));
        frame->checkOk = expect == (uint16_t(c2) << 8 | uint16_t(c1));
    } else {
        expect = link::sum8(frame->payload.data(), frame->payload.size(), link::sum8(head, 4));
        frame->checkOk = expect == uint16_t(c1);
    }
    // A frame that lost or gained bytes fails here even if its check happens to fit.
    frame->checkOk = frame->checkOk && frame->payload.size() == frame->declared;
    return true;
}

bool OldGenHandheld::answer(uint8_t code)
{
    return m_pty.write(&code, 1);
}

// A negative setting switches the stall off; 0 stalls before the first block of a file.
bool OldGenHandheld::stallNow()
{
    int left = m_faults.stallAfterBlocks.load();
    return left >= 0 && m_blocksMoved >= left;
}

void OldGenHandheld::blockMoved(bool fromPc, uint32_t index)
{
    ++m_blocksMoved;
    // The observer is copied under the lock and called without it, so it may itself use methods
    // that take m_mutex, which is not recursive.
    std::function<void(bool, uint32_t)> observer;
    {
        std::lock_guard lock(m_mutex);
        observer = m_blockObserver;
    }
    if (observer)
        observer(fromPc, index);
}

// Collects frames until block 0xFFFF, the last one. Damaged frames get answer 2 and the loop waits
// for them again; only a missing byte or a stall ends the transfer early. The caller's firstMs
// covers the wait for the first frame, byteWaitMs() the later ones.
bool OldGenHandheld::receiveTransfer(std::vector<uint8_t> *data, bool crc, const std::atomic<bool> *stop, int firstMs,
                                     bool fileBlocks)
{
    data->clear();
    uint32_t expected = 1;
    int wait = firstMs;
    for (;;) {
        Frame f;
        if (!readFrame(&f, crc, wait, stop))
            return false;
        wait = byteWaitMs();
        framesReceived++;
        if (m_faults.silent.load())
            continue;
        if (fileBlocks && stallNow())
            return false;
        // An ignored frame leaves expected as it was, so the same block is still accepted when the
        // PC sends it again. The forced answers below work the same way.
        if (m_faults.ignoreFrames.load() > 0) {
            m_faults.ignoreFrames--;
            continue;
        }
        if (m_faults.answerCount.load() > 0) {
            m_faults.answerCount--;
            answer(uint8_t(m_faults.answerCode.load()));
            continue;
        }
        if (!f.checkOk) {
            answer(2);
            continue;
        }
        // A block out of turn is answered 0 as well but not stored. If block 2 comes again while 3
        // is expected, the PC can go on and the data holds block 2 once. Number 0xFFFF skips this
        // test, as it says nothing about the position.
        answer(0);
        if (f.block != 0xFFFF && f.block != expected) {
            repeatsDropped++;
            continue;
        }
        data->insert(data->end(), f.payload.begin(), f.payload.end());
        if (fileBlocks)
            blockMoved(true, expected);
        if (f.block == 0xFFFF)
            return true;
        ++expected;
    }
}

// Cuts the data into blocks of 256 bytes and numbers the last 0xFFFF: 600 bytes go as block 1,
// block 2 and a last block of 88. 512 bytes make block 1 and a full last block, and empty data is
// a single empty last block.
bool OldGenHandheld::sendTransfer(const std::vector<uint8_t> &data, bool crc, const std::atomic<bool> *stop,
                                  bool fileBlocks)
{
    size_t pos = 0;
    uint16_t n = 1;
    for (;;) {
        const bool last = data.size() - pos <= 256;
        const size_t take = last ? data.size() - pos : 256;
        const uint16_t number = last ? 0xFFFF : n;
        if (fileBlocks && stallNow()) {
            if (m_faults.breakOff.load()) {
                // Block 0 tells the PC that the transfer ends here. The answer is read so that it
                // is not left in the line for the next exchange.
                m_pty.write(encodeFrame(nullptr, 0, 0, crc));
                m_pty.readByte(oldScaled(3000), stop);
            }
            return false;
        }
        int tries = 0;
        for (;;) {
            // Encoded anew for each try, so a spoiled check does not carry over to the repeat.
            std::vector<uint8_t> frame = encodeFrame(data.data() + pos, take, number, crc);
            if (m_faults.corruptCheck.load() > 0) {
                m_faults.corruptCheck--;
                frame.back() ^= 0x5A;
            }
            m_pty.write(frame);
            int a = m_pty.readByte(oldScaled(3000), stop);
            if (a == 0)
                break;
            // Answer 4 gives up at once. Any other answer, or none in time, repeats the frame, up
            // to five sendings in all.
            if (a == 4 || ++tries >= 5 || (stop && stop->load()))
                return false;
        }
        if (m_faults.repeatBlock.load() > 0 && !last) {
            // The answer "got lost": the block goes out once more.
            m_faults.repeatBlock--;
            m_pty.write(encodeFrame(data.data() + pos, take, number, crc));
            if (m_pty.readByte(oldScaled(3000), stop) != 0)
                return false;
        }
        if (fileBlocks)
            blockMoved(false, n);
        if (last)
            return true;
        pos += take;
        ++n;
    }
}

// Builds the 114-byte directory entry: date at 80, time at 88, size at 96 with the high byte
// first, name at 100 behind a backslash, attribute in the last byte. A name longer than 12 bytes
// is cut.
std::vector<uint8_t> OldGenHandheld::record(const std::string &name, uint32_t size, uint8_t attribute)
{
    std::vector<uint8_t> r(114, 0);
    std::memcpy(r.data() + 80, "05-03-09", 8);
    std::memcpy(r.data() + 88, "14:07", 5);
    auto sz = beBytes(size);
    std::copy(sz.begin(), sz.end(), r.begin() + 96);
    // The whole 13-byte field: a name of 12 bytes fills it without a terminator.
    std::string text = "\\" + name;
    std::memcpy(r.data() + 100, text.data(), std::min<size_t>(text.size(), 13));
    r[113] = attribute;
    return r;
}

// Relies on serve() for the packet's size, as arguments are read from fixed places up to byte 10.
// Commands without a case get no reply.
void OldGenHandheld::handle(const std::vector<uint8_t> &packet, const std::atomic<bool> &stop)
{
    const uint8_t cmd = packet[0], sub = packet[1];
    {
        std::lock_guard lock(m_mutex);
        m_commands.push_back(std::to_string(cmd) + "/" + std::to_string(sub));
    }
    std::vector<uint8_t> data;
    // Replies use the one-byte sum; the CRC is for file contents alone.
    auto reply = [&](const std::vector<uint8_t> &bytes) { sendTransfer(bytes, false, &stop); };
    if (cmd == kP) {
        switch (sub) {
        case 1:
            if (receiveTransfer(&data, false, &stop, byteWaitMs())) {
                m_name.assign(data.begin(), data.end());
                // A new name puts the file check back to the sum, so command 77 has to come after
                // the name and before the transfer to turn the CRC on.
                m_fileCrc = false;
            }
            return;
        case 2: {
            // Starts the count for stallNow() again, so stallAfterBlocks applies to each file by
            // itself.
            m_blocksMoved = 0;
            if (receiveTransfer(&data, m_fileCrc, &stop, byteWaitMs(), true)) {
                putFile(m_name, data);
                m_outcome = 0;
            } else {
                m_outcome = 1;
            }
            return;
        }
        case 3: {
            m_blocksMoved = 0;
            bool crc = m_fileCrc;
            {
                std::lock_guard lock(m_mutex);
                // The lock ends with this block because hasFile() and file() take it themselves.
                m_name = fileKey(m_name);
            }
            if (!hasFile(m_name)) {
                m_pty.write(encodeFrame(nullptr, 0, 0, crc));
                m_pty.readByte(oldScaled(3000), &stop);
                return;
            }
            std::vector<uint8_t> bytes = file(m_name);
            // An empty file has no byte to flip and leaves the switch on for the next one. The
            // flip comes before framing, so the frame checks still fit and only the content
            // differs.
            if (!bytes.empty() && m_faults.corruptNextFile.exchange(false))
                bytes[0] ^= 0xFF;
            sendTransfer(bytes, crc, &stop, true);
            return;
        }
        case 4: {
            {
                std::lock_guard lock(m_mutex);
                m_files.erase(fileKey(m_name));
            }
            // The deletion is confirmed only if 'P' 27 was answered since the last deletion;
            // otherwise the PC gets no reply.
            if (m_asked27)
                reply({0});
            m_asked27 = false;
            return;
        }
        case 10:
            reply(std::vector<uint8_t>(currentFolder.begin(), currentFolder.end()));
            return;
        case 11:
            if (receiveTransfer(&data, false, &stop, byteWaitMs()))
                m_folderArg.assign(data.begin(), data.end());
            return;
        case 12:
        case 13:
        case 21: {
            std::lock_guard lock(m_mutex);
            const std::string folder = resolveFolder(m_folderArg);
            auto it = std::find(m_folders.begin(), m_folders.end(), folder);
            if (sub == 13) {
                // "\\DATA" is there from the start and may still be made (once).
                m_outcome = folder.empty() || folder == "\\" || it != m_folders.end() ? 1 : 0;
                if (!m_outcome)
                    m_folders.push_back(folder);
            } else if (sub == 12) {
                const bool inside = std::any_of(m_folders.begin(), m_folders.end(), [&](const std::string &f) {
                    // The added separator keeps neighbours apart: "\\A" counts as holding "\\A\\B"
                    // but not "\\AB".
                    return f.size() > folder.size() && f.compare(0, folder.size() + 1, folder + "\\") == 0;
                });
                m_outcome = it == m_folders.end() || inside ? 1 : 0;
                if (!m_outcome)
                    m_folders.erase(it);
            } else {
                m_outcome = folder.empty() || !folderExists(folder) ? 1 : 0;
                if (!m_outcome)
                    currentFolder = folder;
            }
            return;
        }
        case 14:
        case 15: {
            // 14 builds the list of matches and then, like 15, hands out one entry; 15 just goes
            // on from m_matchPos. A PC therefore sends 14 once and 15 until the end mark comes.
            if (sub == 14) {
                std::lock_guard lock(m_mutex);
                m_matches.clear();
                m_matchPos = 0;
                // A stray name has separators of its own, so it is looked up whole instead of
                // being cut to its last part.
                const bool stray = std::find(m_strays.begin(), m_strays.end(), m_name) != m_strays.end();
                std::string pattern = m_name;
                size_t cut = pattern.find_last_of('\\');
                if (cut != std::string::npos && !stray)
                    pattern = pattern.substr(cut + 1);
                // The folders in the current folder first, then every file.
                std::vector<std::string> folders = m_folders;
                if (std::find(folders.begin(), folders.end(), "\\DATA") == folders.end())
                    folders.push_back("\\DATA");
                for (const std::string &f : folders) {
                    const size_t at = f.find_last_of('\\');
                    // "\\DATA" has its only separator at 0 and so lies in the root; "\\DATA\\SUB"
                    // is cut at 5, which gives "\\DATA".
                    const std::string parent = at == 0 ? "\\" : f.substr(0, at);
                    if (parent == currentFolder && matches(pattern, f.substr(at + 1)))
                        m_matches.emplace_back(f.substr(at + 1), true);
                }
                for (auto &[name, bytes] : m_files) {
                    const bool listedAsIs = std::find(m_strays.begin(), m_strays.end(), name) != m_strays.end();
                    std::string base = listedAsIs ? name : name.substr(name.find_last_of('\\') + 1);
                    if (stray ? name == m_name : matches(pattern, base))
                        m_matches.emplace_back(name, false);
                }
            }
            std::vector<uint8_t> r(114, 0);
            std::string name;
            bool folder = false;
            bool listedAsIs = false;
            uint32_t size = 0;
            {
                std::lock_guard lock(m_mutex);
                if (m_matchPos < m_matches.size()) {
                    name = m_matches[m_matchPos].first;
                    folder = m_matches[m_matchPos++].second;
                    size = folder ? 0 : uint32_t(m_files[name].size());
                    listedAsIs = std::find(m_strays.begin(), m_strays.end(), name) != m_strays.end();
                }
            }
            if (name.empty()) {
                // Two 0xFF bytes at the front mark the end of the listing, also when nothing
                // matched.
                r[0] = r[1] = 0xFF;
            } else {
                r = record(folder || listedAsIs ? name : name.substr(name.find_last_of('\\') + 1), size,
                           folder ? 4 : 1);
            }
            reply(r);
            return;
        }
        case 22:
            reply({m_outcome});
            return;
        case 23:
            reply(beBytes(freeSpace.load()));
            return;
        case 24:
            reply(beBytes(badFigure.load()));
            return;
        case 25: {
            std::string number;
            {
                std::lock_guard lock(m_mutex);
                number = m_machineNumber;
            }
            reply(std::vector<uint8_t>(number.begin(), number.end()));
            return;
        }
        case 26: {
            std::vector<uint8_t> r = beBytes(memoryAddress);
            auto l = beBytes(memoryLength);
            r.insert(r.end(), l.begin(), l.end());
            reply(r);
            return;
        }
        case 27:
            // A negative capability leaves the PC without an answer and m_asked27 unset, so a
            // later deletion stays unconfirmed too.
            if (capability.load() >= 0) {
                m_asked27 = true;
                reply({uint8_t(capability.load())});
            }
            return;
        case 32:
            reply(message());
            return;
        case 40:
            if (flashBlocks.load() > 0 || capability.load() < 128) {
                // The rescue's flash description (byte 1: a flash is there).
                std::vector<uint8_t> d(24, 0);
                d[1] = flashBlocks.load() > 0 ? 1 : 0;
                auto c = beBytes(uint32_t(flashBlocks.load()));
                std::copy(c.begin(), c.end(), d.begin() + 12);
                reply(d);
                return;
            }
            reply({1});  // formatting ...
            reply({0});  // ... done
            return;
        case 41: {
            uint32_t i = be32(packet.data() + 3);
            // Each block is filled with a value of its own, such as 0xA3 for block 3, so the PC's
            // order can be checked. The values repeat after 256 blocks.
            reply(std::vector<uint8_t>(512, uint8_t(0xA0 + i)));
            return;
        }
        default:
            return;
        }
    }
    switch (cmd) {
    case 13:
    case 15:
        return;
    case 25:
        if (receiveTransfer(&data, false, &stop, byteWaitMs())) {
            std::lock_guard lock(m_mutex);
            m_messageIn = data;
        }
        return;
    case 47:
        reply(message());
        return;
    case 49: {
        char text[16];
        // The remainder keeps the number to two digits, so the text is the 9 characters sent
        // below: version 60 gives "HCVER: 60".
        std::snprintf(text, sizeof text, "HCVER: %02u", version.load() % 100);
        reply(std::vector<uint8_t>(text, text + 9));
        return;
    }
    case 53: {
        std::lock_guard lock(m_mutex);
        m_clockSet = cText(packet);
        return;
    }
    case 60: {
        std::vector<uint8_t> t(clock.begin(), clock.end());
        t.resize(20, 0);
        reply(t);
        return;
    }
    case 73: {
        std::lock_guard lock(m_mutex);
        m_shown.push_back(cText(packet));
        return;
    }
    case 74: {
        uint32_t address = be32(packet.data() + 3);
        uint32_t length = be32(packet.data() + 7);
        // This one address returns the system block whatever the length asked for, and it does not
        // count towards failReadAt74After.
        if (address == 0x0040AF00) {
            reply(systemBlock);
            return;
        }
        // With the counter at 2, two reads succeed (2, 1, 0); the third finds 0 and sets
        // failReadAt74, which then stays on for later reads.
        if (failReadAt74After.load() > 0)
            failReadAt74After--;
        else if (failReadAt74After.load() == 0)
            failReadAt74 = true;
        if (failReadAt74.load()) {
            m_pty.write(encodeFrame(nullptr, 0, 0, false));
            m_pty.readByte(oldScaled(3000), &stop);
            return;
        }
        std::vector<uint8_t> bytes(length);
        for (uint32_t i = 0; i < length; ++i)
            bytes[i] = uint8_t((address + i) * 7);
        reply(bytes);
        return;
    }
    case 77:
        // Sets the check for the next file transfer to match the answer, so both ends change
        // together.
        m_fileCrc = crcCapable.load();
        reply({uint8_t(crcCapable.load() ? 'Z' : 'N')});
        return;
    default:
        return;
    }
}

void OldGenHandheld::serve(const std::atomic<bool> &stop)
{
    while (!stop.load()) {
        std::vector<uint8_t> packet;
        idle = true;
        // The short wait brings the loop back to the stop flag; a time-out here is the normal idle
        // case.
        if (!receiveTransfer(&packet, false, &stop, 50))
            continue;
        // A transfer of another size has had its frames answered already and is dropped here,
        // before handle() reads its fixed positions.
        if (packet.size() != 23)
            continue;
        idle = false;
        handle(packet, stop);
    }
}

void OldGenHandheld::setMachineNumber(const std::string &number)
{
    std::lock_guard lock(m_mutex);
    m_machineNumber = number;
}

std::vector<uint8_t> OldGenHandheld::message()
{
    std::lock_guard lock(m_mutex);
    return m_message;
}

void OldGenHandheld::setMessage(const std::vector<uint8_t> &bytes)
{
    std::lock_guard lock(m_mutex);
    m_message = bytes;
}

void OldGenHandheld::putFile(const std::string &name, std::vector<uint8_t> bytes)
{
    std::lock_guard lock(m_mutex);
    m_files[name] = std::move(bytes);
}

// Being in m_strays makes the listing show the whole name; otherwise the entry is a file like
// those from putFile.
void OldGenHandheld::putStrayName(const std::string &name, std::vector<uint8_t> bytes)
{
    std::lock_guard lock(m_mutex);
    m_files[name] = std::move(bytes);
    m_strays.push_back(name);
}

// Takes no lock itself; handle() calls it with m_mutex held. From "\\DATA", "SUB" gives
// "\\DATA\\SUB" and "..\\X" gives "\\X", while ".." at the root gives an empty string, which the
// folder commands refuse.
std::string OldGenHandheld::resolveFolder(const std::string &arg) const
{
    std::string path = arg;
    std::replace(path.begin(), path.end(), '/', '\\');
    // The root already ends in a separator, so none is added there.
    if (path.empty() || path[0] != '\\')
        path = currentFolder + (currentFolder.size() > 1 ? "\\" : "") + path;
    // Split at the separators that are characters of their own (a GBK
    // character's second byte may be a backslash).
    std::vector<std::string> parts;
    std::string part;
    // Runs one step past the end so that the last part is stored as well.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\') {
            if (part == "..") {
                if (parts.empty())
                    return std::string();
                parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            part.clear();
            continue;
        }
        const auto c = static_cast<unsigned char>(path[i]);
        part += path[i];
        if (c >= 0x81 && c <= 0xFE && i + 1 < path.size())
            part += path[++i];
    }
    std::string out;
    for (const std::string &p : parts)
        out += "\\" + p;
    return out.empty() ? "\\" : out;
}

void OldGenHandheld::makeFolder(const std::string &folder)
{
    std::lock_guard lock(m_mutex);
    m_folders.push_back(folder);
}

// The caller holds m_mutex. An exact key wins; otherwise the first key in map order with the same
// last part is taken. An unknown name comes back unchanged, so the caller still has to check that
// the file exists.
std::string OldGenHandheld::fileKey(const std::string &name) const
{
    if (m_files.count(name))
        return name;
    const std::string base = name.substr(name.find_last_of('\\') + 1);
    for (const auto &[key, bytes] : m_files)
        if (key.substr(key.find_last_of('\\') + 1) == base)
            return key;
    return name;
}

bool OldGenHandheld::folderExists(const std::string &folder) const
{
    return folder == "\\" || folder == "\\DATA"
           || std::find(m_folders.begin(), m_folders.end(), folder) != m_folders.end();
}

bool OldGenHandheld::hasFile(const std::string &name)
{
    std::lock_guard lock(m_mutex);
    return m_files.count(name) != 0;
}

// A missing file gives the same empty result as an empty one; hasFile() tells them apart.
std::vector<uint8_t> OldGenHandheld::file(const std::string &name)
{
    std::lock_guard lock(m_mutex);
    auto it = m_files.find(name);
    return it == m_files.end() ? std::vector<uint8_t>() : it->second;
}

std::vector<std::string> OldGenHandheld::shown()
{
    std::lock_guard lock(m_mutex);
    return m_shown;
}

std::string OldGenHandheld::lastClockSet()
{
    std::lock_guard lock(m_mutex);
    return m_clockSet;
}

std::vector<uint8_t> OldGenHandheld::messageReceived()
{
    std::lock_guard lock(m_mutex);
    return m_messageIn;
}

// "\\DATA" appears here only after it was made by command or makeFolder(), although folderExists()
// accepts it from the start.
std::vector<std::string> OldGenHandheld::folders()
{
    std::lock_guard lock(m_mutex);
    return m_folders;
}

std::vector<std::string> OldGenHandheld::commands()
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

// May be called during a transfer: blockMoved() fetches the observer afresh for each block, so the
// change applies from the next one.
void OldGenHandheld::setBlockObserver(std::function<void(bool, uint32_t)> observer)
{
    std::lock_guard lock(m_mutex);
    m_blockObserver = std::move(observer);
}

} // namespace aq::sim
