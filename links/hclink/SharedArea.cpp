// The small area that every process with the library loaded shares: the
// instance counter and first window of the single-instance guard.
//
// It is a file in /dev/shm mapped by each process. Every process that has
// the library loaded holds a shared lock on it; the process that finds no
// other holder (its exclusive lock succeeds) starts the area afresh. So the
// counter lasts until every process has unloaded the library, also when one
// of them died without unloading.
#include "links/common/Trace.h"
#include "links/hclink/internal.h"

#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

namespace aq::hclink {

namespace {

struct SharedArea {
    uint32_t counter;
    uint32_t reserved;
    uint64_t firstWindow;
};

int g_fd = -1;
SharedArea *g_area = nullptr;
SharedArea g_private{};  // used when the shared file cannot be made
std::mutex g_hookMutex;
RestoreCallback g_restore = nullptr;
void *g_restoreContext = nullptr;

std::string areaPath()
{
    // AQ_HCLINK_SHARED names another file (tests keep their processes apart).
    if (const char *v = std::getenv("AQ_HCLINK_SHARED"); v && *v)
        return v;
    return "/dev/shm/aq-hclink-" + std::to_string(::getuid());
}

SharedArea *area()
{
    return g_area ? g_area : &g_private;
}

} // namespace

void attachSharedArea()
{
    if (g_area)
        return;
    std::string path = areaPath();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        link::tracef(kTrace, "shared area %s: cannot open, using a private one", path.c_str());
        return;
    }
    bool first = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (first) {
        if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, sizeof(SharedArea)) != 0) {
            ::close(fd);
            return;
        }
        ::flock(fd, LOCK_SH);
    } else {
        ::flock(fd, LOCK_SH);
    }
    void *p = ::mmap(nullptr, sizeof(SharedArea), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        ::close(fd);
        return;
    }
    g_fd = fd;
    g_area = static_cast<SharedArea *>(p);
}

void detachSharedArea()
{
    if (g_area)
        ::munmap(g_area, sizeof(SharedArea));
    if (g_fd >= 0)
        ::close(g_fd);  // releases this process's lock
    g_area = nullptr;
    g_fd = -1;
}

void setRestoreHook(RestoreCallback cb, void *context)
{
    std::lock_guard lock(g_hookMutex);
    g_restore = cb;
    g_restoreContext = context;
}

uint32_t dllVersionGuard(void *window, bool withWindow)
{
    SharedArea *a = area();
    if (withWindow) {
        if (a->firstWindow) {
            RestoreCallback cb;
            void *ctx;
            {
                std::lock_guard lock(g_hookMutex);
                cb = g_restore;
                ctx = g_restoreContext;
            }
            link::tracef(kTrace, "restore first window %llx", static_cast<unsigned long long>(a->firstWindow));
            if (cb)
                cb(ctx, a->firstWindow);
        } else {
            a->firstWindow = reinterpret_cast<uintptr_t>(window);
        }
    }
    if (a->counter != 0)
        return 0xFFFFFFFFu;
    ++a->counter;
    return 64;
}

} // namespace aq::hclink
