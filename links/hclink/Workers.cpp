// The new generation's worker thread and its manifest operations.
//
// One worker at a time (the running flag). The caller polls thrdQueryStatus
// (1 while the worker runs, then 0 or 0x8000) and thrdQueryPercent; the
// worker's own result goes nowhere else.
#include "links/common/LinkTime.h"
#include "links/common/Trace.h"
#include "links/hclink/Manifest.h"
#include "links/hclink/Names.h"
#include "links/hclink/NewGen.h"
#include "links/hclink/internal.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

namespace aq::hclink::newgen {

namespace {

// The fetched copy of a handheld manifest, in the current folder.
constexpr const char *kFetchedMif = "nvmif.tmp";

struct TransferArgs {
    char hcName[256] = {};
    char pcPath[260] = {};
    uint32_t flag = 0;
};

TransferArgs g_args;
std::mutex g_doneLock;
std::condition_variable g_doneSignal;
std::atomic<bool> g_failNextStart{false};
std::atomic<bool> g_stop{false};

// The last worker's thread, joined before the next one starts and at unload
// (so no thread still runs the library's code once it is gone). Never
// destroyed: a joinable thread must not meet a static destructor.
std::thread &workerThread()
{
    static auto *thread = new std::thread;
    return *thread;
}

void copyCut(char *dst, size_t size, const char *src)
{
    std::memset(dst, 0, size);
    if (src)
        std::memcpy(dst, src, strnlen(src, size - 1));
}

uint32_t runJob(WorkerJob job, const TransferArgs &a)
{
    switch (job) {
    case WorkerJob::SendFile: return sendFile(a.hcName, a.pcPath, a.flag);
    case WorkerJob::ReceiveFile: return receiveFile(a.hcName, a.pcPath, a.flag);
    case WorkerJob::SendManifest: return sendManifest(a.pcPath, a.flag);
    case WorkerJob::ReceiveManifest: return receiveManifest(a.hcName, a.flag);
    }
    return 1;
}

void workerBody(WorkerJob job, TransferArgs args)
{
    try {
        runJob(job, args);
    } catch (...) {
        link::tracef(kTrace, "worker: internal error");
        finishFailed(kErrCommand);
    }
    // An operation never leaves the status word at 1; make sure of it, since
    // a poller would otherwise wait for ever.
    if (lib().link.status.load() == kStatusRunning)
        finishFailed(kErrCommand);
    {
        std::lock_guard lock(g_doneLock);
        releaseRunning();
    }
    g_doneSignal.notify_all();
}

std::string withSeparator(std::string path)
{
    if (path.empty() || (path.back() != '/' && path.back() != '\\'))
        path += '/';
    return path;
}

std::string newGenBaseName(const std::string &path)
{
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Removes the fetched manifest copy whichever way the operation ends.
struct FetchedCopy {
    ~FetchedCopy() { std::remove(kFetchedMif); }
};

} // namespace

uint32_t startWorker(WorkerJob job, const char *hcName, const char *pcPath, uint32_t flag)
{
    if (!claimRunning())
        return 3;
    g_stop.store(false);
    // Copied only now: a refused start never touches a running worker's arguments.
    copyCut(g_args.hcName, sizeof g_args.hcName, hcName);
    copyCut(g_args.pcPath, sizeof g_args.pcPath, pcPath);
    g_args.flag = flag;
    try {
        if (g_failNextStart.exchange(false))
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        std::thread &thread = workerThread();
        if (thread.joinable())
            thread.join();  // the previous worker has released the flag: it is at its very end
        thread = std::thread(workerBody, job, g_args);
    } catch (const std::system_error &) {
        releaseRunning();
        finishFailed(kErrThread);
        return 1;
    }
    return 0;
}

bool waitForWorker(uint32_t ms)
{
    std::unique_lock lock(g_doneLock);
    return g_doneSignal.wait_for(lock, std::chrono::milliseconds(ms),
                                 [] { return lib().link.running.load() == 0; });
}

void failNextWorkerStart()
{
    g_failNextStart.store(true);
}

void requestStop()
{
    if (lib().link.running.load())
        g_stop.store(true);
}

bool stopRequested()
{
    return g_stop.load() && lib().link.running.load();
}

void endWorkerForUnload()
{
    std::thread &thread = workerThread();
    if (lib().link.running.load()) {
        // The worker uses the library's state: stop its transfer and give it
        // a bounded time to return before that state goes away.
        requestStop();
        transport().setAbort();
        if (!waitForWorker(link::scaledMs(10000))) {
            link::tracef(kTrace, "unload: the worker did not end in time");
            thread.detach();
            return;
        }
    }
    if (thread.joinable())
        thread.join();
}

uint32_t sendManifest(const char *manifestPath, uint32_t overwrite)
{
    if (!manifestPath || !*manifestPath) {
        finishFailed(kErrArgument);
        return 1;
    }
    const std::string full = mifFullPath(manifestPath);
    Manifest m;
    if (full.empty() || !m.load(full)) {
        finishFailed(kErrOpenFile);
        return 1;
    }
    std::string hcPath = m.value("send", "hcpath", kMifPathField);
    if (hcPath.empty())
        hcPath = "./";

    HcFileInfoEx entry{};
    uint32_t r = firstEntry(hcPath.c_str(), &entry);
    if (r == 1 || r == 3)
        return r;
    if (r == 2) {
        r = makeFolder(hcPath.c_str());
        if (r == 1 || r == 3)
            return r;
    } else if (entry.attribute != 4) {
        finishFailed(kErrFolder);
        return 1;
    }
    hcPath = withSeparator(hcPath);
    const std::string pcFolder = mifSendFolder(full, m.value("send", "pcpath", kMifPcPathField));

    for (const std::string &name : m.files("send")) {
        r = sendFile((hcPath + name).c_str(), (pcFolder + name).c_str(), overwrite);
        if (r == 1 || r == 3)
            return r;
    }
    const std::string msg = m.value("send", "msg", kMifNameField);
    if (!msg.empty()) {
        r = sendMessage((pcFolder + msg).c_str());
        if (r == 1 || r == 3)
            return r;
    }
    const std::string mifName = newGenBaseName(full);
    r = sendFile((hcPath + mifName).c_str(), full.c_str(), overwrite);
    if (r == 1 || r == 3)
        return r;

    if (m.value("send", "autorun", kMifPcPathField).substr(0, 1) != "1")
        return 0;
    // The handheld starts the program: name its folder, then the manifest.
    if (!claimStatus())
        return 3;
    auto failWith = [](uint32_t code) {
        finishFailed(code);
        return 1u;
    };
    uint32_t moved = 0;
    const std::string wirePath = toWire(hcPath);
    const std::string wireName = toWire(mifName);
    if (!linkTest())
        return failWith(kErrNoLink);
    if (!sendCommand(kCmdP, 11, nullptr, 0, nullptr, nullptr))
        return failWith(kErrCommand);
    if (!transport().sendMemory(reinterpret_cast<const uint8_t *>(wirePath.data()), uint32_t(wirePath.size()), &moved,
                                nullptr))
        return failWith(kErrSend);
    if (!linkTest())
        return failWith(kErrNoLink);
    if (!sendCommand(kCmdP, 1, nullptr, 0, nullptr, nullptr))
        return failWith(kErrCommand);
    if (!transport().sendMemory(reinterpret_cast<const uint8_t *>(wireName.data()), uint32_t(wireName.size()),
                                &moved, nullptr))
        return failWith(kErrSend);
    if (!linkTest())
        return failWith(kErrNoLink);
    if (!sendCommand(kCmdP, 33, nullptr, 0, nullptr, nullptr))  // its status byte means nothing
        return failWith(kErrCommand);
    finishOk();
    return 0;
}

uint32_t receiveManifest(const char *hcManifest, uint32_t overwrite)
{
    FetchedCopy cleanup;
    uint32_t r = receiveFile(hcManifest, kFetchedMif, 1);
    if (r == 1 || r == 3)
        return r;
    Manifest m;
    m.load(kFetchedMif);
    const std::string hcFolder = mifFolderOf(hcManifest);
    const std::string pcFolder = mifReceiveFolder(m.value("receive", "pcpath", kMifPcPathField));
    for (const std::string &name : m.files("receive")) {
        r = receiveFile((hcFolder + name).c_str(), (pcFolder + name).c_str(), overwrite);
        if (r == 1 || r == 3)
            return r;
    }
    const std::string msg = m.value("receive", "msg", kMifNameField);
    if (msg.empty())
        return 0;
    return receiveMessage((pcFolder + msg).c_str());
}

uint32_t deleteManifest(const char *hcManifest, uint32_t ask)
{
    FetchedCopy cleanup;
    uint32_t r = receiveFile(hcManifest, kFetchedMif, 1);
    if (r == 1 || r == 3)
        return r;
    r = deleteFile(hcManifest, ask);
    if (r == 1 || r == 3)
        return r;
    Manifest m;
    m.load(kFetchedMif);
    const std::string hcFolder = mifFolderOf(hcManifest);
    for (const std::string &name : m.files("send")) {
        r = deleteFile((hcFolder + name).c_str(), ask);
        if (r == 3)
            return r;
        if (r == 1 && lib().link.error.load() != kErrNoFile)
            return r;  // a file already gone is skipped
    }
    finishOk();
    return 0;
}

} // namespace aq::hclink::newgen
