// Write-temp-then-rename for every PC file the library writes.
#include "links/hclink/PcFile.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace aq::hclink {

PcFile::~PcFile()
{
    discard();
}

bool PcFile::create(const std::string &target)
{
    discard();
    size_t cut = target.find_last_of('/');
    // The folder keeps its slash: "out/a.dbf" splits into "out/" and "a.dbf". Without a slash it
    // stays empty and the temporary file goes to the current directory. Both names must share a
    // folder because rename() cannot cross file systems.
    std::string folder = cut == std::string::npos ? std::string() : target.substr(0, cut + 1);
    std::string base = cut == std::string::npos ? target : target.substr(cut + 1);
    // An empty target, or one that ends in a slash, names no file to replace.
    if (base.empty())
        return false;
    std::string temp = folder + "." + base + ".hcXXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    // mkstemp makes the file private; give it the mode a plain create would.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    m_file = ::fdopen(fd, "wb");
    if (!m_file) {
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    m_target = target;
    m_temp = temp;
    return true;
}

bool PcFile::write(const void *data, size_t length)
{
    // A length of 0 succeeds without looking at data, but still needs an open file.
    return m_file && (length == 0 || std::fwrite(data, 1, length, m_file) == length);
}

bool PcFile::commit()
{
    if (!m_file)
        return false;
    bool ok = std::fflush(m_file) == 0 && ::fsync(::fileno(m_file)) == 0;
    // fclose() stands first in the condition so that the stream is closed even when the flush or
    // sync failed.
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    if (ok && ::rename(m_temp.c_str(), m_target.c_str()) == 0) {
        // With the name cleared, a later discard() finds nothing to unlink.
        m_temp.clear();
        return true;
    }
    discard();
    return false;
}

bool PcFile::writeAll(const std::string &target, const void *data, size_t length)
{
    PcFile file;
    return file.create(target) && file.write(data, length) && file.commit();
}

void PcFile::discard()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
}

} // namespace aq::hclink
