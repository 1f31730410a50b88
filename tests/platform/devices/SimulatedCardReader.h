#pragma once
// A simulated magnetic card reader and writer, for tests. It speaks both
// vendor families' calls (CardVendorApi.h) on one device: a reader with a
// slot through which the test swipes cards, three tracks per card, and the
// codes a real reader answers:
//
//   - default family: calls before HCE300_Open (or after HCE300_Close)
//     answer -10, a second open -11, an open while the reader is offline
//     -12, a port outside 0..4 -13;
//   - both families: a track outside 1..3, a port text other than "USB",
//     "COM1".."COM4", an extra text that is not empty, or data longer than
//     the track holds answer -13; a read or write with no card swiped -14
//     (the reader waited in vain); reading a blank track -17;
//   - a write scripted to fail answers its code and leaves the card as it was.
//
// Each card swiped is used by one read or write. The simulator records every
// call with its arguments, and every card it wrote. The library
// libaq_simcard.so exports the vendor calls over one simulator per process
// (aq_simcard_device()); header-only, so a test reaches that same object.

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace aq::test {

struct SimCard {
    std::string tracks[3]; ///< empty: nothing on that track

    static SimCard blank() { return {}; }
    static SimCard withTrack(int track, std::string data) {
        SimCard c;
        c.tracks[track - 1] = std::move(data);
        return c;
    }
};

class SimulatedCardReader {
public:
    struct Call {
        std::string name; ///< the vendor call
        std::string args; ///< its arguments, comma-separated, texts as given
    };

    /// Back to a reader that is online, closed, with no card and no script.
    void clear() { *this = SimulatedCardReader(); }

    void setOnline(bool online) { m_online = online; }
    /// The next read or write uses this card.
    void swipe(SimCard card) { m_slot.push_back(std::move(card)); }
    /// The nth write from now (1 = the next) answers `code` and writes nothing.
    void failWrite(int nth, int code) { m_failures[m_writes + nth] = code; }
    /// Reads fill all 256 bytes of the buffer without a terminating zero.
    void setUnterminatedReads(bool on) { m_unterminated = on; }

    bool isOpen() const { return m_open; }
    int openPort() const { return m_port; }
    const std::vector<Call>& calls() const { return m_calls; }
    /// The calls of one name, in order.
    std::vector<Call> calls(const std::string& name) const {
        std::vector<Call> out;
        for (const Call& c : m_calls)
            if (c.name == name)
                out.push_back(c);
        return out;
    }
    /// The cards written, in order.
    const std::vector<SimCard>& written() const { return m_written; }
    size_t cardsLeft() const { return m_slot.size(); }

    // The default family.
    int hceOpen(int port) {
        log("HCE300_Open", std::to_string(port));
        if (port < 0 || port > 4)
            return -13;
        if (m_open)
            return -11;
        if (!m_online)
            return -12;
        m_open = true;
        m_port = port;
        return 0;
    }
    int hceClose() {
        log("HCE300_Close", "");
        if (!m_open)
            return -10;
        m_open = false;
        return 0;
    }
    int hceReset(int mode) {
        log("HCE300_Reset", std::to_string(mode));
        if (!m_open)
            return -10;
        return mode == 2 ? 0 : -13;
    }
    int hceRead(int track, char* buffer) {
        log("HCE300_Read", std::to_string(track));
        if (!m_open)
            return -10;
        return readCard(track, buffer);
    }
    int hceWrite(int track, const char* data) {
        log("HCE300_Write", std::to_string(track) + "," + (data ? data : "(null)"));
        if (!m_open)
            return -10;
        return writeCard(track, data);
    }

    // The "GHE-714" family.
    int wcard(const char* port, char track, const char* data, const char* extra) {
        log("Wcard", text(port) + "," + std::string(1, track) + "," + text(data) + "," + text(extra));
        if (!goodPort(port) || !extra || *extra)
            return -13;
        if (!m_online)
            return -12;
        return writeCard(track - '0', data);
    }
    int rcard(const char* port, char track, char* buffer, void* reserved) {
        log("Rcard", text(port) + "," + std::string(1, track) + "," + (reserved ? "ptr" : "null"));
        if (!goodPort(port) || reserved)
            return -13;
        if (!m_online)
            return -12;
        return readCard(track - '0', buffer);
    }

private:
    static std::string text(const char* p) { return p ? std::string(p) : std::string("(null)"); }
    static bool goodPort(const char* port) {
        if (!port)
            return false;
        const std::string p(port);
        return p == "USB" || p == "COM1" || p == "COM2" || p == "COM3" || p == "COM4";
    }
    static size_t capacity(int track) { return track == 1 ? 79 : track == 2 ? 40 : 107; }

    void log(const char* name, std::string args) { m_calls.push_back({name, std::move(args)}); }

    int readCard(int track, char* buffer) {
        if (track < 1 || track > 3 || !buffer)
            return -13;
        if (m_slot.empty())
            return -14;
        const SimCard card = m_slot.front();
        m_slot.pop_front();
        const std::string& data = card.tracks[track - 1];
        if (data.empty())
            return -17;
        if (m_unterminated) {
            std::memset(buffer, 'X', 256);
            std::memcpy(buffer, data.data(), data.size());
        } else {
            std::memcpy(buffer, data.c_str(), data.size() + 1);
        }
        return 0;
    }
    int writeCard(int track, const char* data) {
        if (track < 1 || track > 3 || !data || !*data || std::strlen(data) > capacity(track))
            return -13;
        if (m_slot.empty())
            return -14;
        SimCard card = m_slot.front();
        m_slot.pop_front();
        ++m_writes;
        const auto failure = m_failures.find(m_writes);
        if (failure != m_failures.end())
            return failure->second;
        card.tracks[track - 1] = data;
        m_written.push_back(card);
        return 0;
    }

    bool m_online = true;
    bool m_open = false;
    int m_port = -1;
    bool m_unterminated = false;
    int m_writes = 0;
    std::map<int, int> m_failures;
    std::deque<SimCard> m_slot;
    std::vector<SimCard> m_written;
    std::vector<Call> m_calls;
};

} // namespace aq::test

namespace aq::test {
/// libaq_simcard.so's own export: the simulator behind its vendor calls.
inline constexpr char kSimCardDeviceSymbol[] = "aq_simcard_device";
using SimCardDeviceFn = SimulatedCardReader* (*)();
} // namespace aq::test
