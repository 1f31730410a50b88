/*
 * Keeps a settings file as a list of raw lines and parses them anew on each lookup, so an edit
 * touches only the lines it concerns. Lookups go through findSection() and then findKey(), which
 * scans from the header to the next one; reading, setting and removing a key all share this path.
 * The free functions wrap load, one access and, for writing, save. Line endings are stripped on
 * parsing and put back by text(), which save() writes out.
 */
#include "links/common/IniFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace aq::link {

namespace {

std::string_view trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    // A carriage return counts as blank at the end only.
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return s.substr(b, e - b);
}

bool equalNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// "[name]" → name (trimmed); false for any other line.
bool sectionName(std::string_view line, std::string_view *name)
{
    std::string_view t = trim(line);
    if (t.size() < 2 || t.front() != '[')
        return false;
    // The first ']' ends the name and the rest of the line is ignored, so "[ a ] x" names section
    // "a".
    size_t close = t.find(']');
    if (close == std::string_view::npos)
        return false;
    *name = trim(t.substr(1, close - 1));
    return true;
}

// "key = value" → key, value (both trimmed); false for comments and lines without '='.
bool keyValue(std::string_view line, std::string_view *key, std::string_view *value)
{
    std::string_view t = trim(line);
    // A line starting with '[' is never a key, even when it contains '='.
    if (t.empty() || t.front() == ';' || t.front() == '[')
        return false;
    // Splitting at the first '=' lets values contain more of them: "a=b=c" gives key "a" and value
    // "b=c".
    size_t eq = t.find('=');
    if (eq == std::string_view::npos)
        return false;
    *key = trim(t.substr(0, eq));
    *value = trim(t.substr(eq + 1));
    // A line such as "=x" has no key and does not count.
    return !key->empty();
}

std::string unquote(std::string_view v)
{
    // The length check keeps a lone quote character as it is. Only one matching outer pair goes;
    // quotes further in stay.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

} // namespace

IniFile IniFile::fromText(std::string_view text)
{
    IniFile f;
    // One ending is kept for the whole file: a single CRLF anywhere selects CRLF for all lines
    // that text() writes.
    f.m_eol = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    // Remembers whether the last line was terminated, so that "a\nb" is written back without a
    // newline at its end. An empty file counts as terminated.
    f.m_finalEol = text.empty() || text.back() == '\n';
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        f.m_lines.push_back({std::string(line)});
        if (nl == std::string_view::npos)
            break;
        pos = nl + 1;
    }
    return f;
}

bool IniFile::load(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // A failed load also drops whatever this object held before.
    if (!in) {
        *this = IniFile();
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    *this = fromText(ss.str());
    return true;
}

std::string IniFile::text() const
{
    std::string out;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        out += m_lines[i].raw;
        if (i + 1 < m_lines.size() || m_finalEol)
            out += m_eol;
    }
    return out;
}

LinkResult IniFile::save(const std::string &path) const
{
    // mkstemp fills in the X's in place, so tmpl then holds the real name. The same folder keeps
    // the rename within one file system.
    std::string tmpl = path + ".XXXXXX";
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return LinkResult::OsFail;
    // mkstemp creates the file for its owner only, so the mode of the file being replaced is
    // copied, or 0644 used for a new one.
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0)
        ::fchmod(fd, st.st_mode & 07777);
    else
        ::fchmod(fd, 0644);
    std::string data = text();
    size_t done = 0;
    while (done < data.size()) {
        // write may take only part of the data; done carries the position into the next round.
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            ::unlink(tmpl.c_str());
            return LinkResult::OsFail;
        }
        done += size_t(n);
    }
    // The data must be on disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(tmpl.c_str());
        return LinkResult::OsFail;
    }
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        ::unlink(tmpl.c_str());
        return LinkResult::OsFail;
    }
    return LinkResult::Ok;
}

// The first match wins, so keys under a later header of the same name are not found.
int IniFile::findSection(std::string_view section) const
{
    std::string_view name;
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (sectionName(m_lines[i].raw, &name) && equalNoCase(name, trim(section)))
            return int(i);
    return -1;
}

// Expects a valid header index from findSection(), not -1. The search ends at the next header,
// whatever its name.
int IniFile::findKey(int sectionLine, std::string_view key) const
{
    std::string_view name, k, v;
    for (size_t i = size_t(sectionLine) + 1; i < m_lines.size(); ++i) {
        if (sectionName(m_lines[i].raw, &name))
            break;
        if (keyValue(m_lines[i].raw, &k, &v) && equalNoCase(k, trim(key)))
            return int(i);
    }
    return -1;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const
{
    int s = findSection(section);
    if (s < 0)
        return std::nullopt;
    int k = findKey(s, key);
    if (k < 0)
        return std::nullopt;
    std::string_view kk, v;
    keyValue(m_lines[size_t(k)].raw, &kk, &v);
    // v views the stored line; unquote() returns a copy that outlives later edits.
    return unquote(v);
}

std::string IniFile::getString(std::string_view section, std::string_view key, std::string_view def) const
{
    auto v = value(section, key);
    return v ? *v : std::string(def);
}

long IniFile::getInt(std::string_view section, std::string_view key, long def) const
{
    auto v = value(section, key);
    if (!v)
        return def;
    // strtol sets errno only on failure, so an old ERANGE must be cleared first. Out-of-range
    // numbers come back as the nearest limit; "12abc" gives 12.
    errno = 0;
    long n = std::strtol(v->c_str(), nullptr, 10);
    if (errno == ERANGE)
        return n < 0 ? LONG_MIN : LONG_MAX;
    return n;
}

void IniFile::setString(std::string_view section, std::string_view key, std::string_view value)
{
    // The value is written as given, without added quotes. Reading trims it and removes an outer
    // quote pair, so blanks at its ends survive only if the caller quotes it.
    std::string line = std::string(trim(key)) + "=" + std::string(value);
    int s = findSection(section);
    if (s < 0) {
        // A blank line between sections, as profile writers have always done.
        if (!m_lines.empty() && !trim(m_lines.back().raw).empty())
            m_lines.push_back({std::string()});
        m_lines.push_back({"[" + std::string(trim(section)) + "]"});
        m_lines.push_back({line});
        m_finalEol = true;
        return;
    }
    int k = findKey(s, key);
    if (k >= 0) {
        // Keep the key as it is written in the file.
        std::string_view kk, v;
        keyValue(m_lines[size_t(k)].raw, &kk, &v);
        // The right side is built in full before raw is replaced, which matters because kk views
        // raw.
        m_lines[size_t(k)].raw = std::string(kk) + "=" + std::string(value);
        return;
    }
    // After the section's last non-blank line.
    size_t insertAt = size_t(s) + 1;
    std::string_view name;
    // For "[a]", "x=1", a blank line and "[b]", insertAt goes from 1 to 2, so the new key lands
    // before the blank line. Comment lines count as non-blank.
    for (size_t i = size_t(s) + 1; i < m_lines.size(); ++i) {
        if (sectionName(m_lines[i].raw, &name))
            break;
        if (!trim(m_lines[i].raw).empty())
            insertAt = i + 1;
    }
    m_lines.insert(m_lines.begin() + long(insertAt), {line});
    if (insertAt == m_lines.size())
        m_finalEol = true;
}

void IniFile::removeKey(std::string_view section, std::string_view key)
{
    int s = findSection(section);
    if (s < 0)
        return;
    int k = findKey(s, key);
    // Only the key's line goes; the header stays even if its section is now empty.
    if (k >= 0)
        m_lines.erase(m_lines.begin() + k);
}

std::vector<std::string> IniFile::sections() const
{
    std::vector<std::string> out;
    std::string_view name;
    // A section name that occurs twice is listed twice.
    for (const Line &l : m_lines)
        if (sectionName(l.raw, &name))
            out.emplace_back(name);
    return out;
}

std::vector<std::string> IniFile::keys(std::string_view section) const
{
    std::vector<std::string> out;
    int s = findSection(section);
    if (s < 0)
        return out;
    std::string_view name, k, v;
    for (size_t i = size_t(s) + 1; i < m_lines.size(); ++i) {
        if (sectionName(m_lines[i].raw, &name))
            break;
        if (keyValue(m_lines[i].raw, &k, &v))
            out.emplace_back(k);
    }
    return out;
}

std::string iniReadString(const std::string &path, std::string_view section,
                          std::string_view key, std::string_view def)
{
    IniFile f;
    // The result can be ignored: a failed load leaves the file empty, and the lookup then gives
    // the default.
    f.load(path);
    return f.getString(section, key, def);
}

LinkResult iniWriteString(const std::string &path, std::string_view section,
                          std::string_view key, std::string_view value)
{
    IniFile f;
    // A missing file loads as empty, so the save creates it.
    f.load(path);
    f.setString(section, key, value);
    return f.save(path);
}

std::string programFolder()
{
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    // readlink adds no terminating zero, so the length must come from n.
    std::string p(buf, size_t(n));
    size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For a program directly in the root, cutting at the slash would leave an empty path.
    if (slash == 0)
        return "/";
    return p.substr(0, slash);
}

std::string profilePath(const std::string &fileName)
{
    if (fileName.find('/') != std::string::npos)
        return fileName;
    const char *dir = std::getenv("AQ_LINK_PROFILE_DIR");
    // A variable that is set but empty counts as unset.
    std::string folder = (dir && *dir) ? std::string(dir) : programFolder();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + fileName;
}

} // namespace aq::link
