// The manifest key reader and its path rules.
#include "links/hclink/Manifest.h"

#include "links/common/MessageHook.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace aq::hclink {

namespace {

struct Token {
    std::string text;
    bool afterEquals = false;   // a value position
    bool afterNewline = false;  // a line ended since the previous token
};

// Splits on blanks, line ends and '='; ';' starts a comment. "file1 = a.pak ; x" gives "file1" and
// "a.pak", the second with afterEquals set. A name containing a space becomes two tokens.
std::vector<Token> tokenize(const std::string &s)
{
    std::vector<Token> out;
    bool equals = false, newline = false;
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c == ';') {
            // Stops at the newline without consuming it, so the next pass still records the line
            // end.
            while (i < s.size() && s[i] != '\n')
                ++i;
            continue;
        }
        if (c == ' ' || c == '\r' || c == '\n' || c == '=' || c == '\t') {
            equals = equals || c == '=';
            newline = newline || c == '\n' || c == '\r';
            ++i;
            continue;
        }
        size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\r' && s[i] != '\n' && s[i] != '=' && s[i] != ';'
               && s[i] != '\t')
            ++i;
        out.push_back({s.substr(start, i - start), equals, newline});
        equals = newline = false;
    }
    return out;
}

std::string upper(std::string_view s)
{
    std::string u(s);
    for (char &c : u)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

bool readableFile(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

std::string slashes(std::string s)
{
    for (char &c : s)
        if (c == '\\')
            c = '/';
    return s;
}

std::string withSlash(std::string s)
{
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

} // namespace

// The old text is dropped first, so after a failed open every value() is empty.
bool Manifest::load(const std::string &path)
{
    m_text.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    m_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Section and key match in any letter case, and the first match wins even if its value is empty. A
// nonzero field counts one place beyond the text: 13 keeps at most 12 characters; 0 means no
// limit.
std::string Manifest::value(std::string_view section, std::string_view key, size_t field) const
{
    const std::vector<Token> tokens = tokenize(m_text);
    const std::string wantSection = "[" + upper(section) + "]";
    const std::string wantKey = upper(key);
    size_t i = 0;
    while (i < tokens.size() && upper(tokens[i].text) != wantSection)
        ++i;
    // Steps past the section header; if the section was not found, i is already beyond the end and
    // the loop does not run.
    for (++i; i < tokens.size(); ++i) {
        const Token &t = tokens[i];
        if (!t.text.empty() && t.text[0] == '[')
            break;
        // A token after '=' is a value, so in "msg=file1" the word file1 is not taken for a key.
        if (t.afterEquals || upper(t.text) != wantKey)
            continue;
        std::string v;
        // The value must stand on the key's own line. Otherwise "msg=" with nothing behind it
        // would return the next line's key.
        if (i + 1 < tokens.size() && !tokens[i + 1].afterNewline && tokens[i + 1].text[0] != '[')
            v = tokens[i + 1].text;
        if (field && v.size() > field - 1)
            v.resize(field - 1);
        return v;
    }
    return {};
}

// The application comes first, then the numbered files in order. Gaps are skipped: file1 and file3
// without file2 give both.
std::vector<std::string> Manifest::files(std::string_view section) const
{
    std::vector<std::string> out;
    std::string app = value(section, "application", kMifNameField);
    if (!app.empty())
        out.push_back(app);
    for (int n = 1; n <= kMifNumberedFiles; ++n) {
        std::string v = value(section, "file" + std::to_string(n), kMifNameField);
        if (!v.empty())
            out.push_back(v);
    }
    return out;
}

// Keeps the final separator: "a/b.mif" gives "a/", and a bare name gives an empty string.
std::string mifFolderOf(const std::string &path)
{
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Returns an empty string if the current directory cannot be read. One leading "./" is removed;
// ".." parts stay as written.
std::string mifFullPath(const std::string &path)
{
    std::string p = slashes(path);
    if (!p.empty() && p[0] == '/')
        return p;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd))
        return {};
    std::string base = withSlash(cwd);
    if (p.rfind("./", 0) == 0)
        p.erase(0, 2);
    return base + p;
}

// For the manifest /d/app/x.mif, "pak" and "\pak" both give /d/app/pak/, "/pak" gives /pak/ and an
// empty pcpath gives /d/app/. A drive path such as "C:\pak" only has its slashes turned.
std::string mifSendFolder(const std::string &manifestFullPath, const std::string &pcpath)
{
    const std::string own = mifFolderOf(slashes(manifestFullPath));
    if (pcpath.size() >= 2 && pcpath[1] == ':')
        return withSlash(slashes(pcpath));
    if (!pcpath.empty() && pcpath[0] == '/')
        return withSlash(pcpath);
    // Tested on the raw pcpath, because after slashes() a leading backslash would look like an
    // absolute path.
    if (!pcpath.empty() && pcpath[0] == '\\')
        return withSlash(own + slashes(pcpath.substr(1)));
    std::string rest = slashes(pcpath);
    if (rest == "." || rest == "./")
        rest.clear();
    return withSlash(own + rest);
}

// Relative paths start at the current directory, not at the manifest. A leading backslash becomes
// '/', so unlike in mifSendFolder() "\in" means /in/.
std::string mifReceiveFolder(const std::string &pcpath)
{
    std::string p = slashes(pcpath);
    if (p.size() >= 2 && pcpath[1] == ':')
        return withSlash(p);
    if (p.empty() || p == "." || p == "./")
        return withSlash(mifFullPath("."));
    return withSlash(mifFullPath(p));
}

bool mifPlainName(const std::string &name)
{
    return name.find_first_of("/\\") == std::string::npos;
}

// Returns false silently when the manifest itself cannot be used. A bad entry is also shown to the
// user: the bare name if it contains a separator, the full path if the file is not readable.
bool checkManifest(const std::string &path, const std::string &caption)
{
    if (path.empty() || !readableFile(path))
        return false;
    const std::string full = mifFullPath(path);
    if (full.empty() || full.size() > 259)
        return false;
    Manifest m;
    if (!m.load(path))
        return false;
    auto refuse = [&](const std::string &text) {
        link::messageHook().show(link::MessageKind::Error, caption, text);
        return false;
    };
    const std::string folder = mifSendFolder(full, m.value("send", "pcpath", kMifPcPathField));
    std::vector<std::string> names = m.files("send");
    std::string msg = m.value("send", "msg", kMifNameField);
    if (!msg.empty())
        names.push_back(msg);
    for (const std::string &name : names) {
        if (!mifPlainName(name))
            return refuse(name);
        if (!readableFile(folder + name))
            return refuse(folder + name);
    }
    // Only the form of this name is checked; no file has to exist under it.
    std::string back = m.value("receive", "msg", kMifNameField);
    if (!back.empty() && !mifPlainName(back))
        return refuse(back);
    return true;
}

} // namespace aq::hclink
