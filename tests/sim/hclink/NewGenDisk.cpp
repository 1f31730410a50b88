/*
 * Simulates the file store and a few device values of a handheld, answering commands that arrive
 * through NewGenHandheld. install() registers a handler per command. Names and paths are sent in
 * commands of their own and remembered, and a later command acts on the last one received. Tests
 * prepare and inspect the same state from another thread, so m_mutex guards it. The helpers that
 * resolve and match paths take no lock and expect the caller to hold it.
 */
#include "tests/sim/hclink/NewGenDisk.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fnmatch.h>
#include <thread>

namespace aq::sim {

namespace {

using Command = NewGenHandheld::Command;

// Lowest byte first: 10 27 (hex) gives 10000. Missing bytes count as zero and those after the
// fourth are ignored.
uint32_t u32(const std::vector<uint8_t> &d)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && i < d.size(); ++i)
        v |= uint32_t(d[i]) << (8 * i);
    return v;
}

// The reverse of u32(): 10000 becomes 10 27 00 00 (hex).
std::vector<uint8_t> bytesOf(uint32_t v)
{
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

std::string text(const std::vector<uint8_t> &d)
{
    return std::string(d.begin(), d.end());
}

// Keeps the closing slash: "A:/dir/a.txt" gives "A:/dir/". The comparisons below rely on that
// form.
std::string parentOf(const std::string &abs)
{
    size_t cut = abs.find_last_of('/');
    return cut == std::string::npos ? std::string() : abs.substr(0, cut + 1);
}

// A path that ends in a slash has an empty leaf, so the root gives "".
std::string leafOf(const std::string &abs)
{
    size_t cut = abs.find_last_of('/');
    return cut == std::string::npos ? abs : abs.substr(cut + 1);
}

} // namespace

NewGenDisk::NewGenDisk(NewGenHandheld &hh)
    : m_hh(hh)
{
    m_system.assign(152, 0);
    // Copies the characters without a terminator; the zeros already in the block end each text.
    // Offset plus length must stay within the 152 bytes.
    auto put = [this](size_t at, const std::string &s) { std::memcpy(m_system.data() + at, s.data(), s.size()); };
    put(0, "NV-8000A  ");
    put(16, "2008-11-20");
    put(32, "NV123456");
    put(80, "V3.21");
    put(112, "12");
    put(120, "64M-NAND");
    put(136, "16384");
    // Last, so the values are in place before a command can ask for them. The handlers keep a
    // pointer to this object, which must exist as long as they can be called.
    install();
}

// Turns a name as sent into the key used in m_entries. In folder "A:/dir/" the name "..\b\.\c.txt"
// becomes "A:/dir/../b/./c.txt" and then "A:/b/c.txt". The result has no closing slash, except for
// the root "A:/". m_cwd must end in a slash, as it is put straight before the name.
std::string NewGenDisk::absolute(const std::string &path) const
{
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    while (p.rfind("./", 0) == 0)
        p.erase(0, 2);
    if (p == ".")
        p.clear();
    std::string abs = (p.size() >= 2 && p[1] == ':') ? p : m_cwd + p;
    // "A:" becomes "A:/", and "A:dir" becomes "A:/dir", so the path begins at index 3 in either
    // case.
    if (abs.size() == 2)
        abs += '/';
    else if (abs[2] != '/')
        abs.insert(2, "/");
    // ".." takes the folder before it away (not the drive); "." stays where it is.
    std::vector<std::string> parts;
    std::string part;
    // Runs one step past the end, so that the last part is closed without needing a slash behind
    // it.
    for (size_t i = 3; i <= abs.size(); ++i) {
        if (i == abs.size() || abs[i] == '/') {
            if (part == "..") {
                if (!parts.empty())
                    parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += abs[i];
        }
    }
    std::string out = abs.substr(0, 3);
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? "/" : "") + parts[i];
    return out;
}

// Tries the readings in order: a stray file by exact name, the current folder, the root, an exact
// entry, and last a mask within one folder. The pointers lead to the stored entries, not to
// copies, and m_listing keeps them between commands, so they hold only as long as the entries do.
std::vector<const NewGenDisk::Entry *> NewGenDisk::match(const std::string &pattern) const
{
    // Static because its address is handed out; entryBytes() recognises the root by the name "A:".
    static const Entry root{"A:", {}, true, 0, {}};
    std::vector<const Entry *> out;
    if (const Entry *e = stray(pattern)) {
        out.push_back(e);
        return out;
    }
    std::string p = pattern;
    std::replace(p.begin(), p.end(), '\\', '/');
    std::string abs = absolute(pattern);
    if (p == "." || p == "./") {
        static Entry here;
        // Filled again on each call, as the current folder changes: in "A:/dir/" the name is
        // "dir".
        here = {leafOf(absolute(".")), {}, true, 0, {}};
        out.push_back(&here);
        return out;
    }
    // Three characters are a drive and its slash, which means the root.
    if (abs.size() == 3 && abs[1] == ':') {
        out.push_back(&root);
        return out;
    }
    if (auto it = m_entries.find(abs); it != m_entries.end()) {
        out.push_back(&it->second);
        return out;
    }
    const std::string folder = parentOf(abs);
    // To fnmatch() the mask "*.*" demands a dot and would leave out a name such as README, so it
    // is widened to "*".
    const std::string mask = leafOf(abs) == "*.*" ? std::string("*") : leafOf(abs);
    for (const auto &[key, e] : m_entries) {
        // Comparing the parent keeps the mask to direct children; what lies in subfolders is not
        // listed.
        if (parentOf(key) == folder && ::fnmatch(mask.c_str(), leafOf(key).c_str(), 0) == 0)
            out.push_back(&e);
    }
    for (const auto &[key, e] : m_strays) {
        if (e.listedIn == folder && ::fnmatch(mask.c_str(), e.name.c_str(), 0) == 0)
            out.push_back(&e);
    }
    return out;
}

// Builds the 56-byte listing record: a marker at 0, the name from 1, the size at 33 to 36, the
// attribute at 37, then date and time. A null entry sets the marker to 255, which tells the reader
// that there is nothing more. Names are cut to 31 characters, so a zero follows.
std::vector<uint8_t> NewGenDisk::entryBytes(const Entry *e) const
{
    std::vector<uint8_t> b(56, 0);
    if (!e) {
        b[0] = 255;
        return b;
    }
    std::memcpy(b.data() + 1, e->name.data(), std::min<size_t>(e->name.size(), 31));
    auto size = bytesOf(uint32_t(e->data.size()));
    std::copy(size.begin(), size.end(), b.begin() + 33);
    // An attribute set on the entry wins; otherwise the root gets 2, another folder 4 and a file
    // 1.
    b[37] = e->attribute ? e->attribute : e->folder ? (e->name == "A:" ? 2 : 4) : 1;
    std::memcpy(b.data() + 38, "2009-03-04", 10);
    std::memcpy(b.data() + 48, "05:06:07", 8);
    return b;
}

void NewGenDisk::record(const Command &c)
{
    std::lock_guard lock(m_mutex);
    // For example, command 'P' (80) with sub 14 is logged as "80.14".
    m_log.push_back(std::to_string(c.command) + "." + std::to_string(c.sub));
}

void NewGenDisk::install()
{
    using H = NewGenHandheld;
    using Stop = const std::atomic<bool> *;
    // Wraps each body so that the command is logged before it runs, even if its transfer then
    // fails.
    auto on = [this](uint8_t c, uint8_t s, std::function<void(H &, const Command &, Stop)> body) {
        m_hh.onCommand(c, s, [this, body](H &hh, const Command &cmd, Stop stop) {
            record(cmd);
            body(hh, cmd, stop);
        });
    };
    const uint8_t P = 'P';
    // Remembers the file name or mask that subs 14, 2, 3 and 4 work on. A transfer that breaks off
    // leaves the previous one in place.
    on(P, 1, [this](H &hh, const Command &, Stop stop) {
        std::vector<uint8_t> d;
        if (hh.receiveTransfer(&d, stop)) {
            std::lock_guard lock(m_mutex);
            m_lastName = text(d);
        }
    });
    // The folder path for subs 12, 13 and 21, kept apart from the file name.
    on(P, 11, [this](H &hh, const Command &, Stop stop) {
        std::vector<uint8_t> d;
        if (hh.receiveTransfer(&d, stop)) {
            std::lock_guard lock(m_mutex);
            m_lastPath = text(d);
        }
    });
    // Starts a listing and sends its first record. The record is built under the lock and sent
    // after it is released, so that a slow transfer does not hold up the tests' calls.
    on(P, 14, [this](H &hh, const Command &, Stop stop) {
        std::vector<uint8_t> b;
        {
            std::lock_guard lock(m_mutex);
            m_listing = match(m_lastName);
            m_listPos = 0;
            b = entryBytes(m_listing.empty() ? nullptr : m_listing[m_listPos++]);
        }
        hh.sendTransfer(b, stop);
    });
    on(P, 15, [this](H &hh, const Command &, Stop stop) {
        std::vector<uint8_t> b;
        {
            std::lock_guard lock(m_mutex);
            // Past the last entry this sends the 255 record, again for each further request.
            b = entryBytes(m_listPos < m_listing.size() ? m_listing[m_listPos++] : nullptr);
        }
        hh.sendTransfer(b, stop);
    });
    on(P, 5, [this](H &hh, const Command &cmd, Stop stop) {
        {
            std::lock_guard lock(m_mutex);
            m_announced = u32(cmd.data);
        }
        hh.sendReply(cmd, hh.replyStatus(cmd.command, cmd.sub), stop);
    });
    on(P, 2, [this](H &hh, const Command &cmd, Stop stop) {
        uint8_t status = hh.replyStatus(cmd.command, cmd.sub);
        hh.sendReply(cmd, status, stop);
        // A status other than 0, as set up by the test, refuses the file before any data is
        // exchanged.
        if (status)
            return;
        std::vector<uint8_t> d;
        if (!hh.receiveTransfer(&d, stop))
            return;  // broken off or stopped: the handheld keeps what it had
        // Filed only once the whole transfer is in; an entry of the same name is replaced.
        std::lock_guard lock(m_mutex);
        std::string abs = absolute(m_lastName);
        m_entries[abs] = Entry{leafOf(abs), std::move(d), false, 0, {}};
    });
    on(16, 0, [](H &hh, const Command &cmd, Stop stop) { hh.sendReply(cmd, hh.replyStatus(16, 0), stop); });
    on(P, 3, [this](H &hh, const Command &cmd, Stop stop) {
        uint8_t status = hh.replyStatus(cmd.command, cmd.sub);
        std::vector<uint8_t> d;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_entries.find(absolute(m_lastName));
            // A stray file is looked for first, since its name is kept as listed and not as a
            // resolved path.
            if (const Entry *e = stray(m_lastName))
                d = e->data;
            else if (it == m_entries.end() || it->second.folder)
                status = status ? status : 1;
            else
                d = it->second.data;
        }
        // The exchange stands last, so a failed or empty fetch leaves the request for a corrupted
        // one standing. d is a copy, so the stored file keeps its bytes.
        if (status == 0 && !d.empty() && corruptNextFetch.exchange(false))
            d[0] ^= 0xFF;
        // The status always goes first; the data follows only when it is 0.
        hh.sendReply(cmd, status, stop);
        if (status == 0)
            hh.sendTransfer(d, stop);
    });
    on(P, 4, [this](H &hh, const Command &cmd, Stop stop) {
        uint8_t status = hh.replyStatus(cmd.command, cmd.sub);
        if (status == 0) {
            std::lock_guard lock(m_mutex);
            auto it = m_entries.find(absolute(m_lastName));
            // This deletes files only; a folder or an unknown name answers 1.
            if (it == m_entries.end() || it->second.folder)
                status = 1;
            else
                m_entries.erase(it);
        }
        hh.sendReply(cmd, status, stop);
    });
    on(P, 10, [this](H &hh, const Command &, Stop stop) {
        std::string t;
        {
            std::lock_guard lock(m_mutex);
            // A text set by the test replaces the real folder. Otherwise the closing slash is
            // dropped, "A:/dir/" to "A:/dir", but the root stays "A:/".
            t = m_cwdText.empty() ? (m_cwd.size() > 3 ? m_cwd.substr(0, m_cwd.size() - 1) : m_cwd) : m_cwdText;
        }
        hh.sendTransfer(std::vector<uint8_t>(t.begin(), t.end()), stop);
    });
    on(P, 12, [this](H &hh, const Command &cmd, Stop stop) {
        uint8_t status = hh.replyStatus(cmd.command, cmd.sub);
        if (status == 0) {
            std::lock_guard lock(m_mutex);
            std::string abs = absolute(m_lastPath);
            auto it = m_entries.find(abs);
            // A folder counts as empty when no key has it as its direct parent; parentOf() keeps
            // the slash, hence the one added here.
            bool empty = std::none_of(m_entries.begin(), m_entries.end(),
                                      [&](const auto &kv) { return parentOf(kv.first) == abs + "/"; });
            if (it == m_entries.end() || !it->second.folder || !empty)
                status = 1;
            else
                m_entries.erase(it);
        }
        hh.sendReply(cmd, status, stop);
    });
    on(P, 13, [this](H &hh, const Command &cmd, Stop stop) {
        uint8_t status = hh.replyStatus(cmd.command, cmd.sub);
        if (status == 0) {
            std::lock_guard lock(m_mutex);
            std::string abs = absolute(m_lastPath);
            // A file of that name stands in the way just as a folder does.
            if (m_entries.count(abs))
                status = 1;
            else
                m_entries[abs] = Entry{leafOf(abs), {}, true, 0, {}};
        }
        hh.sendReply(cmd, status, stop);
    });
    // Changes the current folder without sending a reply; an unknown path leaves it as it was. The
    // slash added here is what absolute() needs, and the root already has one.
    on(P, 21, [this](H &, const Command &, Stop) {
        std::lock_guard lock(m_mutex);
        std::string abs = absolute(m_lastPath);
        auto it = m_entries.find(abs);
        if (abs.size() == 3 || (it != m_entries.end() && it->second.folder))
            m_cwd = abs.size() == 3 ? abs : abs + "/";
    });
    // Registers a command that sends one value. The value is fetched under the lock, so the
    // functions passed in must not take it themselves.
    auto sendValue = [this, on](uint8_t sub, std::function<std::vector<uint8_t>()> value) {
        on('P', sub, [this, value](H &hh, const Command &, Stop stop) {
            std::vector<uint8_t> v;
            {
                std::lock_guard lock(m_mutex);
                v = value();
            }
            hh.sendTransfer(v, stop);
        });
    };
    sendValue(23, [this] { return bytesOf(m_free); });
    sendValue(24, [this] { return bytesOf(m_bad); });
    sendValue(25, [this] { return std::vector<uint8_t>(m_number.begin(), m_number.end()); });
    sendValue(35, [this] { return m_msgForPc; });
    on(P, 33, [](H &hh, const Command &cmd, Stop stop) { hh.sendReply(cmd, 0, stop); });
    on(P, 34, [this](H &hh, const Command &, Stop stop) {
        std::vector<uint8_t> d;
        if (hh.receiveTransfer(&d, stop)) {
            std::lock_guard lock(m_mutex);
            m_msgFromPc = d;
        }
    });
    on(53, 0, [this](H &hh, const Command &, Stop stop) {
        std::vector<uint8_t> d;
        if (hh.receiveTransfer(&d, stop)) {
            std::lock_guard lock(m_mutex);
            // Cuts the text at its first zero byte, or takes all of it when there is none.
            m_clock = std::string(reinterpret_cast<const char *>(d.data()), strnlen(reinterpret_cast<const char *>(d.data()), d.size()));
        }
    });
    on(60, 0, [this](H &hh, const Command &, Stop stop) {
        std::vector<uint8_t> d(20, 0);
        {
            std::lock_guard lock(m_mutex);
            // At most 19 of the 20 bytes are filled, so a zero always ends the text; "2009-03-04
            // 05:06:07" just fits.
            std::memcpy(d.data(), m_clock.data(), std::min<size_t>(m_clock.size(), 19));
        }
        hh.sendTransfer(d, stop);
    });
    on(73, 0, [this](H &, const Command &cmd, Stop) {
        std::lock_guard lock(m_mutex);
        // The text comes in the command's own data, so there is no transfer to receive.
        m_shown.push_back(text(cmd.data));
    });
    on(74, 0, [this](H &hh, const Command &, Stop stop) {
        std::vector<uint8_t> d;
        {
            std::lock_guard lock(m_mutex);
            d = m_system;
        }
        hh.sendTransfer(d, stop);
    });
}

// Replaces what was stored under the path. Folders above it are not created; listings go by the
// path alone.
void NewGenDisk::putFile(const std::string &path, std::vector<uint8_t> data)
{
    std::lock_guard lock(m_mutex);
    std::string abs = absolute(path);
    m_entries[abs] = Entry{leafOf(abs), std::move(data), false, 0, {}};
}

void NewGenDisk::makeFolder(const std::string &path)
{
    std::lock_guard lock(m_mutex);
    std::string abs = absolute(path);
    m_entries[abs] = Entry{leafOf(abs), {}, true, 0, {}};
}

// Stores a file under its name exactly as given, without resolving it, so that odd names can be
// listed and fetched. It appears in the folder that is current at this call.
void NewGenDisk::putStrayName(const std::string &name, std::vector<uint8_t> data)
{
    std::lock_guard lock(m_mutex);
    m_strays[name] = Entry{name, std::move(data), false, 1, m_cwd};
}

void NewGenDisk::putListedFolder(const std::string &name, uint8_t attribute)
{
    std::lock_guard lock(m_mutex);
    // The key includes the current folder, so the same name can be shown in several folders. An
    // attribute of 0 falls back to the usual one in entryBytes().
    m_strays[m_cwd + name] = Entry{name, {}, true, attribute, m_cwd};
}

// A null result sends the caller on to the ordinary lookup by path.
const NewGenDisk::Entry *NewGenDisk::stray(const std::string &name) const
{
    // Stray files are found by the name exactly as listed; listed folders
    // are only shown (going into one goes by its path).
    auto it = m_strays.find(name);
    return it == m_strays.end() || it->second.folder ? nullptr : &it->second;
}

void NewGenDisk::settle() const
{
    // A command's last block is acknowledged before the handheld files what
    // came with it: a look from outside waits until the command is done.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Gives up after three seconds without saying so. Call it before taking m_mutex: the handler
    // being waited for may need that lock to finish.
    while (!m_hh.idle() && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool NewGenDisk::hasFile(const std::string &path) const
{
    settle();
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(absolute(path));
    return it != m_entries.end() && !it->second.folder;
}

bool NewGenDisk::hasFolder(const std::string &path) const
{
    settle();
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(absolute(path));
    return it != m_entries.end() && it->second.folder;
}

// A missing path gives the same empty result as an empty file; hasFile() tells them apart.
std::vector<uint8_t> NewGenDisk::file(const std::string &path) const
{
    settle();
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(absolute(path));
    return it == m_entries.end() ? std::vector<uint8_t>{} : it->second.data;
}

std::string NewGenDisk::currentFolder() const
{
    settle();
    std::lock_guard lock(m_mutex);
    return m_cwd;
}

// An empty text brings back the real current folder.
void NewGenDisk::setCurrentFolderText(const std::string &t)
{
    std::lock_guard lock(m_mutex);
    m_cwdText = t;
}

void NewGenDisk::setFreeSpace(uint32_t bytes)
{
    std::lock_guard lock(m_mutex);
    m_free = bytes;
}

void NewGenDisk::setBadSpace(uint32_t figure)
{
    std::lock_guard lock(m_mutex);
    m_bad = figure;
}

void NewGenDisk::setClock(const std::string &t)
{
    std::lock_guard lock(m_mutex);
    m_clock = t;
}

std::string NewGenDisk::clock() const
{
    settle();
    std::lock_guard lock(m_mutex);
    return m_clock;
}

void NewGenDisk::setMachineNumber(const std::string &eight)
{
    std::lock_guard lock(m_mutex);
    m_number = eight;
}

void NewGenDisk::setSystemBlock(const std::vector<uint8_t> &block)
{
    std::lock_guard lock(m_mutex);
    m_system = block;
    // Shorter blocks are filled up with zeros and longer ones cut, so the reply keeps its 152
    // bytes.
    m_system.resize(152);
}

void NewGenDisk::setMessageForPc(const std::vector<uint8_t> &m)
{
    std::lock_guard lock(m_mutex);
    m_msgForPc = m;
}

std::vector<uint8_t> NewGenDisk::messageFromPc() const
{
    std::lock_guard lock(m_mutex);
    return m_msgFromPc;
}

std::vector<std::string> NewGenDisk::shownTexts() const
{
    std::lock_guard lock(m_mutex);
    return m_shown;
}

// Returns a copy, so the caller can go through it while handlers add further commands.
std::vector<std::string> NewGenDisk::log() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

void NewGenDisk::clearLog()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

} // namespace aq::sim
