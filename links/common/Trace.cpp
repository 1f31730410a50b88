/*
 * Writes trace lines for the libraries that the environment selects. tracef() and traceBytes() ask
 * traceOn() first, build one whole line and pass it to emit(), whose mutex keeps lines from
 * several threads apart. The variables are read for every line, so a change takes effect without a
 * restart.
 */
#include "links/common/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace aq::link {

namespace {
std::mutex g_traceMutex;

void emit(const std::string &line)
{
    std::lock_guard lock(g_traceMutex);
    const char *file = std::getenv("AQ_LINK_TRACE_FILE");
    if (file && *file) {
        if (FILE *f = std::fopen(file, "a")) {
            std::fputs(line.c_str(), f);
            std::fclose(f);
            return;
        }
    }
    // Also reached when the trace file cannot be opened, so the line is not lost.
    std::fputs(line.c_str(), stderr);
}
} // namespace

bool traceOn(const char *lib)
{
    const char *v = std::getenv("AQ_LINK_TRACE");
    if (!v || !*v || std::strcmp(v, "0") == 0)
        return false;
    if (std::strcmp(v, "1") == 0 || std::strcmp(v, "all") == 0)
        return true;
    // Commas around both list and name force whole-name matches: "link" is not found in
    // ",hclink,rdrlink,". Spaces in the list are not skipped.
    std::string list = std::string(",") + v + ",";
    return list.find(std::string(",") + lib + ",") != std::string::npos;
}

void tracef(const char *lib, const char *format, ...)
{
    if (!traceOn(lib))
        return;
    // Longer texts are cut to 1023 characters.
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    emit(std::string(lib) + ": " + buf + "\n");
}

void traceBytes(const char *lib, const char *what, const void *data, size_t length)
{
    if (!traceOn(lib))
        return;
    std::string line = std::string(lib) + ": " + what + " (" + std::to_string(length) + ")";
    const auto *p = static_cast<const unsigned char *>(data);
    // Holds a space, two digits and the final zero.
    char hex[4];
    for (size_t i = 0; i < length && i < 64; ++i) {
        std::snprintf(hex, sizeof hex, " %02X", p[i]);
        line += hex;
    }
    if (length > 64)
        line += " ...";
    emit(line + "\n");
}

} // namespace aq::link
