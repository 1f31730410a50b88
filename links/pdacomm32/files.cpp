// Files written through a temporary name, file name helpers and GBK.

#include "links/pdacomm32/internal.h"

#include "links/common/Gbk.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pdc {

// Writes files by way of a temporary sibling that is renamed over the target, reads files up to a
// size limit, finds names whatever their case and converts text between UTF-8 and GBK. A SafeFile
// goes through open, then write or writeAt, then commit; without a commit the temporary file is
// removed and the target stays as it was. The Passing converters build on the strict ones and let
// a byte that forms no character through, so text cut inside a GBK character still converts.
SafeFile::SafeFile(std::string target) : m_target(std::move(target)) {}

SafeFile::~SafeFile()
{
    // Does nothing after a commit, which leaves neither a descriptor nor a temporary name behind.
    discard();
}

bool SafeFile::open()
{
    discard();
    // The temporary name keeps the extension, so table libraries that
    // insist on ".dbf" accept it.
    std::string dir = ".", base = m_target;
    if (auto slash = m_target.rfind('/'); slash != std::string::npos) {
        dir = slash == 0 ? "/" : m_target.substr(0, slash);
        base = m_target.substr(slash + 1);
    }
    std::string ext;
    // A leading dot starts no extension, so ".dbf" alone is all base name.
    if (auto dot = base.rfind('.'); dot != std::string::npos && dot > 0)
        ext = base.substr(dot);
    // shapelib rebuilds a table's name with a lower-case ".dbf".
    for (char &c : ext)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    // The target "/data/Goods.DBF" gives "/data/.Goods.DBF.XXXXXX.dbf". Staying in the target's
    // folder keeps both names on one file system, which rename needs.
    std::string pattern = (dir == "/" ? "" : dir) + "/." + base + ".XXXXXX" + ext;
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    // mkstemps fills in the six X in place, so it needs a writable, terminated buffer and the
    // length of the suffix behind them.
    int fd = mkstemps(buf.data(), int(ext.size()));
    if (fd < 0)
        return false;
    // mkstemps creates the file for its owner alone, and the rename would carry that mode over to
    // the target.
    fchmod(fd, 0644);
    m_fd = fd;
    m_temp = buf.data();
    return true;
}

bool SafeFile::write(const void *data, size_t length)
{
    const char *p = static_cast<const char *>(data);
    // A single write may take only part of the data, so the rest is offered again until nothing is
    // left.
    while (length > 0) {
        ssize_t n = ::write(m_fd, p, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        length -= size_t(n);
    }
    return true;
}

bool SafeFile::writeAt(long offset, const void *data, size_t length)
{
    // pwrite leaves the file position alone, so later write calls go on where the last one ended.
    // A short write counts as a failure.
    return pwrite(m_fd, data, length, offset) == ssize_t(length);
}

bool SafeFile::commit()
{
    if (m_fd < 0 && m_temp.empty())
        return false;
    bool ok = true;
    if (m_fd >= 0) {
        // The data must reach the disk before the rename, or a crash could leave the target's name
        // on an incomplete file.
        ok = fsync(m_fd) == 0;
        // close stands first in the condition so that the descriptor is released even when fsync
        // failed.
        ok = ::close(m_fd) == 0 && ok;
        m_fd = -1;
    }
    ok = ok && std::rename(m_temp.c_str(), m_target.c_str()) == 0;
    if (!ok)
        ::unlink(m_temp.c_str());
    m_temp.clear();
    return ok;
}

void SafeFile::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
    m_temp.clear();
}

bool readFile(const std::string &path, std::vector<uint8_t> &out, size_t limit)
{
    out.clear();
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    uint8_t buf[8192];
    while (out.size() < limit) {
        // The loop condition keeps this subtraction from wrapping. With a limit of 10000 the reads
        // ask for 8192 and then 1808 bytes; a longer file is cut there and still gives true.
        size_t want = std::min(sizeof buf, limit - out.size());
        size_t n = std::fread(buf, 1, want, f);
        out.insert(out.end(), buf, buf + n);
        // A short read means end of file or an error; ferror tells them apart below.
        if (n < want)
            break;
    }
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool fileExists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string resolveCase(const std::string &path)
{
    if (path.empty() || fileExists(path))
        return path;
    // The prefix stays empty for a bare name, so a match in the current folder comes back without
    // "./".
    std::string dir = ".", base = path, prefix;
    if (auto slash = path.rfind('/'); slash != std::string::npos) {
        dir = slash == 0 ? "/" : path.substr(0, slash);
        base = path.substr(slash + 1);
        prefix = path.substr(0, slash + 1);
    }
    // Without a match the caller gets its own path back and learns of the missing file when
    // opening it.
    std::string found = path;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            if (strcasecmp(e->d_name, base.c_str()) == 0) {
                found = prefix + e->d_name;
                break;
            }
        }
        closedir(d);
    }
    return found;
}

bool hasFolder(const std::string &name)
{
    // A drive letter counts as a folder, as does either slash.
    return name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
           (name.size() >= 2 && name[1] == ':');
}

namespace {

size_t extensionDot(const std::string &name)
{
    size_t slash = name.find_last_of("/\\");
    size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a folder: "a.b/c" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string::npos;
    return dot;
}


} // namespace

std::string replaceExtension(const std::string &name, const std::string &ext)
{
    size_t dot = extensionDot(name);
    return (dot == std::string::npos ? name : name.substr(0, dot)) + ext;
}

std::string defaultExtension(const std::string &name, const std::string &ext)
{
    return extensionDot(name) == std::string::npos ? name + ext : name;
}

bool utf8ToGbk(const std::string &in, std::string &out)
{
    return aq::link::utf8ToGbk(in, out) == aq::link::LinkResult::Ok;
}

bool gbkToUtf8(const std::string &in, std::string &out)
{
    return aq::link::gbkToUtf8(in, out) == aq::link::LinkResult::Ok;
}

namespace {

// Bytes of the well-formed UTF-8 character at @p i; 0 when none begins there.
size_t utf8CharAt(const std::string &s, size_t i)
{
    // Reading past the end gives 0, which is no continuation byte, so a character cut at the end
    // of the string is refused.
    const auto b = [&](size_t k) { return k < s.size() ? uint8_t(s[k]) : uint8_t(0); };
    const uint8_t c = b(i);
    const auto cont = [&](size_t k) { return (b(k) & 0xC0) == 0x80; };
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        return cont(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        const uint8_t c1 = b(i + 1);
        // Refuses overlong forms after 0xE0 and the surrogates U+D800 to U+DFFF after 0xED.
        if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F))
            return 0;
        return cont(i + 1) && cont(i + 2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const uint8_t c1 = b(i + 1);
        if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F))
            return 0;
        return cont(i + 1) && cont(i + 2) && cont(i + 3) ? 4 : 0;
    }
    return 0;
}

} // namespace

std::string gbkToUtf8Passing(const std::string &in)
{
    std::string out;
    if (gbkToUtf8(in, out))
        return out;
    out.clear();
    size_t i = 0;
    while (i < in.size()) {
        const uint8_t c = uint8_t(in[i]);
        if (c < 0x80) {
            out += char(c);
            ++i;
            continue;
        }
        std::string one;
        // A pair is taken only if it converts; otherwise just the first byte passes and the second
        // is examined afresh. The bytes B0 A1 B0 become E5 95 8A B0, the last one having no
        // partner.
        if (c >= 0x81 && c <= 0xFE && i + 1 < in.size() && gbkToUtf8(in.substr(i, 2), one)) {
            out += one;
            i += 2;
            continue;
        }
        out += char(c);
        ++i;
    }
    return out;
}

bool utf8ToGbkPassing(const std::string &in, std::string &out)
{
    out.clear();
    size_t i = 0;
    while (i < in.size()) {
        size_t end = i;
        // Gathers the longest run of well-formed characters to convert it in one call. E5 95 8A B0
        // gives a run of three bytes, which becomes B0 A1, and the lone B0 is then copied.
        while (end < in.size()) {
            const size_t n = utf8CharAt(in, end);
            if (n == 0)
                break;
            end += n;
        }
        if (end > i) {
            std::string gbk;
            if (!utf8ToGbk(in.substr(i, end - i), gbk))
                return false;
            out += gbk;
            i = end;
            continue;
        }
        const uint8_t c = uint8_t(in[i]);
        if (c < 0x81 || c > 0xFE)
            return false;
        out += char(c);
        ++i;
    }
    return true;
}

} // namespace pdc
