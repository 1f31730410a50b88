/*
 * Turns port numbers into device paths by asking an override map, then the environment, then the
 * ttyS default. loadPortDevicePaths() feeds the same map from an ini section through
 * setPortDevicePath(), which takes the mutex for each entry.
 */
#include "links/common/PortMap.h"

#include "links/common/IniFile.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <strings.h>

namespace aq::link {

namespace {
std::mutex g_mutex;
// Built at first use; callers hold g_mutex for as long as they use the map or an iterator into it.
std::map<int, std::string> &overrides()
{
    static std::map<int, std::string> m;
    return m;
}
} // namespace

std::string portDevicePath(int portNumber)
{
    if (portNumber <= 0)
        return {};
    {
        std::lock_guard lock(g_mutex);
        auto it = overrides().find(portNumber);
        if (it != overrides().end())
            return it->second;
    }
    std::string env = "AQ_LINK_COM" + std::to_string(portNumber);
    // An empty variable counts as absent, so port 3 then gives /dev/ttyS2.
    if (const char *v = std::getenv(env.c_str()); v && *v)
        return v;
    return "/dev/ttyS" + std::to_string(portNumber - 1);
}

void setPortDevicePath(int portNumber, const std::string &path)
{
    std::lock_guard lock(g_mutex);
    if (path.empty())
        overrides().erase(portNumber);
    else
        overrides()[portNumber] = path;
}

void clearPortDevicePaths()
{
    std::lock_guard lock(g_mutex);
    overrides().clear();
}

int loadPortDevicePaths(const IniFile &ini, const std::string &section)
{
    int n = 0;
    for (const std::string &key : ini.keys(section)) {
        if (key.size() < 4 || strncasecmp(key.c_str(), "COM", 3) != 0)
            continue;
        char *end = nullptr;
        long port = std::strtol(key.c_str() + 3, &end, 10);
        // The whole rest of the key must be a number from 1 to 255: COM12 gives 12, while COM1x
        // stops at the x and is skipped.
        if (*end != '\0' || port <= 0 || port > 255)
            continue;
        std::string path = ini.getString(section, key);
        if (path.empty())
            continue;
        setPortDevicePath(int(port), path);
        ++n;
    }
    return n;
}

} // namespace aq::link
