#include "tests/sim/pdacomm32/PalmSim.h"

#include <algorithm>
#include <cstring>
#include <termios.h>

namespace aq::sim {

namespace {

constexpr int kIdlePollMs = 50;
constexpr int kByteMs = 2000;
constexpr int kAnswerMs = 5000;

// The palm PC's own CRC-16/XMODEM, bit by bit (the library uses its own).
uint16_t crcXmodem(const uint8_t *p, size_t n, uint16_t crc)
{
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint16_t(p[i] << 8);
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

uint32_t baudOf(speed_t s)
{
    switch (s) {
    case B300: return 300;
    case B600: return 600;
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

} // namespace

bool PalmState::sawCommand(uint8_t c) const
{
    return lastCommand(c) != nullptr;
}

const PalmCommand *PalmState::lastCommand(uint8_t c) const
{
    for (auto it = commands.rbegin(); it != commands.rend(); ++it)
        if (it->command == c)
            return &*it;
    return nullptr;
}

PalmSim::PalmSim() = default;

PalmSim::~PalmSim()
{
    stop();
}

bool PalmSim::start()
{
    if (!m_pty.open())
        return false;
    m_thread.start([this](const std::atomic<bool> &stop) { run(stop); });
    return true;
}

void PalmSim::stop()
{
    m_thread.stop();
    m_pty.close();
}

std::vector<uint8_t> PalmSim::handheldHeader(const std::vector<PalmField> &fields, uint16_t records)
{
    std::vector<uint8_t> h(16 + 16 * fields.size(), 0);
    h[0] = 126;
    h[1] = 12;
    h[2] = 17;
    std::memset(h.data() + 3, ' ', 8);
    int offset = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        uint8_t *e = h.data() + 16 + 16 * i;
        std::memcpy(e, fields[i].name.data(), std::min<size_t>(10, fields[i].name.size()));
        e[10] = uint8_t(fields[i].type);
        const int packed = fields[i].type == 'N' ? (fields[i].length + 1) / 2 : fields[i].length;
        e[11] = uint8_t(packed);
        e[12] = uint8_t(fields[i].length);
        e[13] = uint8_t(fields[i].decimals);
        e[14] = uint8_t(offset);
        e[15] = uint8_t(offset >> 8);
        offset += packed;
    }
    h[11] = uint8_t(records);
    h[12] = uint8_t(records >> 8);
    h[13] = uint8_t(offset);
    h[14] = uint8_t(offset >> 8);
    h[15] = uint8_t(fields.size());
    return h;
}

bool PalmSim::speedMatches()
{
    uint32_t want;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        want = m_state.onlyAtBaud;
    }
    if (want == 0)
        return true;
    termios t{};
    if (tcgetattr(m_pty.masterFd(), &t) != 0)
        return false;
    return baudOf(cfgetospeed(&t)) == want;
}

// Returns the answer given (0 to 5), -1 when nothing came, -2 when the
// frame was read but not answered (silence or a foreign speed).
int PalmSim::receiveFrame(std::vector<uint8_t> &payload, uint16_t &block, bool crc,
                          const std::atomic<bool> &stop, bool command)
{
    payload.clear();
    int b;
    if (command) {
        do {
            if (stop)
                return -1;
            b = m_pty.readByte(kIdlePollMs, &stop);
        } while (b != '#');
    } else {
        do {
            b = m_pty.readByte(kByteMs, &stop);
            if (b < 0)
                return -1;
        } while (b != '#');
    }
    uint8_t head[4];
    if (!m_pty.readExact(head, 4, kByteMs, &stop))
        return -1;
    const size_t declared = size_t(head[0] | head[1] << 8);
    block = uint16_t(head[2] | head[3] << 8);
    for (;;) {
        b = m_pty.readByte(kByteMs, &stop);
        if (b < 0)
            return -1;
        if (b == '$')
            break;
        if (b == '@') {
            const int c = m_pty.readByte(kByteMs, &stop);
            if (c < 0)
                return -1;
            b = c == 'A' ? '@' : c == 'B' ? '#' : c == 'C' ? '$' : c;
        }
        payload.push_back(uint8_t(b));
    }
    uint8_t check[2] = {};
    if (!m_pty.readExact(check, crc ? 2 : 1, kByteMs, &stop))
        return -1;
    bool ok;
    if (crc) {
        uint16_t c = crcXmodem(head, 4, 0);
        c = crcXmodem(payload.data(), payload.size(), c);
        ok = check[0] == (c & 0xFF) && check[1] == (c >> 8);
    } else {
        unsigned s = head[0] + head[1] + head[2] + head[3];
        for (uint8_t x : payload)
            s += x;
        ok = check[0] == (s & 0xFF);
    }
    if (!speedMatches())
        return -2;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        ++m_state.framesReceived;
    }
    uint8_t answer = !ok ? 1 : payload.size() != declared ? 2 : 0;
    if (answer == 0 && nakIncoming > 0) {
        --nakIncoming;
        answer = 1;
    }
    if (answer == 0 && command && !payload.empty() && abortOnCommand == payload[0]) {
        abortOnCommand = -1;
        answer = 5;
    }
    if (answer == 0 && command && block == 0xFFFF && payload.size() >= 3) {
        // Recorded before the answer goes out, so a test that looks once
        // the library has returned always finds the last command.
        PalmCommand c;
        c.command = payload[0];
        c.first = payload[1];
        for (size_t i = 0; i < payload[2] && 4 + 2 * i < payload.size(); ++i)
            c.words.push_back(uint16_t(payload[3 + 2 * i] | payload[4 + 2 * i] << 8));
        c.dataInCrc = m_crcNext && (c.command == 21 || c.command == 22 || c.command == 23 || c.command == 42 ||
                                    c.command == 43);
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_state.commands.push_back(c);
    }
    m_pty.write(&answer, 1);
    if (answer == 0 && command && !payload.empty() && silenceAfterCommand == payload[0]) {
        silenceAfterCommand = -1;
        m_mute = true;
    }
    return answer;
}

bool PalmSim::sendFrame(const std::vector<uint8_t> &payload, uint16_t block, bool crc, const std::atomic<bool> &stop)
{
    for (int attempt = 0; attempt < 8 && !stop; ++attempt) {
        std::vector<uint8_t> body = payload;
        size_t declared = payload.size();
        const uint8_t head[4] = {uint8_t(declared), uint8_t(declared >> 8), uint8_t(block), uint8_t(block >> 8)};
        std::vector<uint8_t> out{'#', head[0], head[1], head[2], head[3]};
        if (shortFrame > 0) {
            --shortFrame;
            if (body.empty())
                out[1] = 1;          // claims a byte that never comes
            else
                body.pop_back();
        }
        for (uint8_t x : body) {
            if (x == '@' || x == '#' || x == '$') {
                out.push_back('@');
                out.push_back(x == '@' ? 'A' : x == '#' ? 'B' : 'C');
            } else {
                out.push_back(x);
            }
        }
        out.push_back('$');
        if (crc) {
            uint16_t c = crcXmodem(head, 4, 0);
            c = crcXmodem(payload.data(), payload.size(), c);
            out.push_back(uint8_t(c & 0xFF));
            out.push_back(uint8_t(c >> 8));
        } else {
            unsigned s = head[0] + head[1] + head[2] + head[3];
            for (uint8_t x : payload)
                s += x;
            out.push_back(uint8_t(s & 0xFF));
        }
        if (badCheck > 0) {
            --badCheck;
            out.back() ^= 0x5A;
        }
        m_pty.write(out);
        const int answer = m_pty.readByte(kAnswerMs, &stop);
        if (answer < 0)
            return false;
        if (answer == 0)
            return true;
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        ++m_state.hostRefusals;
    }
    return false;
}

int PalmSim::receiveMessage(std::vector<uint8_t> &out, bool crc, const std::atomic<bool> &stop, bool command)
{
    out.clear();
    uint16_t expected = 1;
    std::vector<uint8_t> p;
    for (int frames = 0; frames < 1024; ++frames) {
        uint16_t block = 0;
        const int r = receiveFrame(p, block, crc, stop, command && out.empty());
        if (r == -1)
            return -1;
        if (r != 0)
            continue;
        if (block == expected || block == 0xFFFF) {
            out.insert(out.end(), p.begin(), p.end());
            ++expected;
            if (block == 0xFFFF)
                return 0;
        }
    }
    return -1;
}

bool PalmSim::sendMessage(const std::vector<uint8_t> &data, bool crc, const std::atomic<bool> &stop)
{
    if (data.empty())
        return sendFrame({}, 0xFFFF, crc, stop);
    uint16_t block = 1;
    for (size_t off = 0; off < data.size(); off += 256, ++block) {
        const size_t n = std::min<size_t>(256, data.size() - off);
        const bool last = off + n == data.size();
        if (!sendFrame(std::vector<uint8_t>(data.begin() + long(off), data.begin() + long(off + n)),
                       last ? 0xFFFF : block, crc, stop))
            return false;
    }
    return true;
}

void PalmSim::run(const std::atomic<bool> &stop)
{
    std::vector<uint8_t> packet;
    while (!stop) {
        if (receiveMessage(packet, false, stop, true) != 0)
            continue;
        if (packet.size() < 3)
            continue;
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        handle(packet, stop);
    }
}

void PalmSim::handle(const std::vector<uint8_t> &packet, const std::atomic<bool> &stop)
{
    PalmState &s = m_state;
    if (s.commands.empty() || s.commands.back().command != packet[0])
        return;
    const PalmCommand c = s.commands.back();
    const bool crc = c.dataInCrc;
    m_crcNext = false;
    if (m_mute) {
        m_mute = false;
        return;
    }
    auto word = [&](size_t i) { return i < c.words.size() ? c.words[i] : 0; };
    auto bytes = [](const std::string &t) { return std::vector<uint8_t>(t.begin(), t.end()); };
    std::vector<uint8_t> in;
    switch (c.command) {
    case 9: {
        std::string no;
        for (uint16_t w : c.words) {
            no += char(w & 0xFF);
            no += char(w >> 8);
        }
        if (no == s.machineNo)
            sendMessage(bytes(s.machineNo), false, stop);
        break;
    }
    case 14: sendMessage({s.speedIndex}, false, stop); break;
    case 21:
        if (receiveMessage(in, crc, stop, false) == 0)
            s.program = in;
        break;
    case 22: {
        const int db = word(0) == 2 ? 1 : 0;
        m_currentDb = db;
        if (receiveMessage(in, crc, stop, false) == 0)
            s.headerReceived[db] = in;
        break;
    }
    case 23:
        if (receiveMessage(in, crc, stop, false) == 0)
            s.recordsReceived[m_currentDb].insert(s.recordsReceived[m_currentDb].end(), in.begin(), in.end());
        break;
    case 24:
        if (receiveMessage(in, false, stop, false) == 0)
            s.glyphs.insert(s.glyphs.end(), in.begin(), in.end());
        break;
    case 25:
        if (receiveMessage(in, false, stop, false) == 0)
            s.infoReceived = in;
        break;
    case 27:
        if (receiveMessage(in, false, stop, false) == 0)
            s.charList = in;
        break;
    case 42: {
        const int db = word(0) == 2 ? 1 : 0;
        m_currentDb = db;
        m_recordPos = 0;
        sendMessage(s.dbHeader[db], crc, stop);
        break;
    }
    case 43: {
        const std::vector<uint8_t> &all = s.dbRecords[m_currentDb];
        const size_t from = std::min(m_recordPos, all.size());
        const size_t n = std::min<size_t>(word(0), all.size() - from);
        m_recordPos = from + n;
        sendMessage(std::vector<uint8_t>(all.begin() + long(from), all.begin() + long(from + n)), crc, stop);
        break;
    }
    case 45: sendMessage({s.states[0], s.states[1]}, false, stop); break;
    case 46: sendMessage(bytes(s.machineNo), false, stop); break;
    case 47: sendMessage(s.info, false, stop); break;
    case 48: sendMessage(s.romCodes, false, stop); break;
    case 49: sendMessage(bytes(s.romVersion), false, stop); break;
    case 51: sendMessage(s.params, false, stop); break;
    case 53: {
        std::string t;
        for (uint16_t w : c.words) {
            t += char(w & 0xFF);
            t += char(w >> 8);
        }
        s.clockSet = t.substr(0, std::min<size_t>(17, t.size()));
        break;
    }
    case 60:
        if (s.clockAnswers)
            sendMessage(bytes(s.clock), false, stop);
        break;
    case 77:
        sendMessage({uint8_t(s.crcCapable ? 'Z' : 'N')}, false, stop);
        m_crcNext = s.crcCapable;
        break;
    default:
        break;
    }
}

} // namespace aq::sim
