// Threaded transfers of a 2 MB file through the library's worker, against
// the simulated handheld over a pseudo-terminal and over the in-process USB
// pipe, polled the way the meter-reading program polls (every 10 ms).
// Prints, per wire and direction: wall time per MB, the worker's overhead
// against the same blocking operation (ratio), the polls per MB, and whether
// the percent the poller saw only grew and stayed below 100.
#include "links/common/LinkTime.h"
#include "links/hclink/NewGen.h"
#include "links/hclink/hclink.h"
#include "links/hclink/internal.h"
#include "tests/links/hclink/FakeUsbDevice.h"
#include "tests/sim/common/PtyPair.h"
#include "tests/sim/hclink/NewGenDisk.h"
#include "tests/sim/hclink/NewGenHandheld.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace aq::hclink;
using namespace aq::sim;

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double wallSeconds = 0;
    size_t polls = 0;
    bool monotonic = true;
    uint32_t maxPercent = 0;
    bool ok = false;
};

Run threaded(bool sending, const std::string &hcName, const std::string &pcPath)
{
    Run r;
    auto t0 = Clock::now();
    uint32_t started = sending ? thrdSendFileToHc(0, 0, hcName.c_str(), pcPath.c_str(), 0, 1)
                               : thrdGetHcFile(0, 0, hcName.c_str(), pcPath.c_str(), 1);
    if (started != 0)
        return r;
    uint32_t last = 0;
    for (;;) {
        uint32_t status = thrdQueryStatus();
        uint32_t p = thrdQueryPercent();
        ++r.polls;
        // Command packets between the data reset the percent; only the data transfer counts.
        if (p < last && p != 0)
            r.monotonic = false;
        last = p ? p : last;
        r.maxPercent = std::max(r.maxPercent, p);
        if (status != HCLINK_STATUS_RUNNING) {
            r.ok = status == HCLINK_STATUS_IDLE;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the caller's poll period
    }
    r.wallSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return r;
}

double blocking(bool sending, const std::string &hcName, const std::string &pcPath)
{
    auto t0 = Clock::now();
    uint32_t res = sending ? SendFileToHc(0, 0, hcName.c_str(), pcPath.c_str(), 0, 1)
                           : GetHcFile(0, 0, hcName.c_str(), pcPath.c_str(), 1);
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    return res == 0 ? s : -1;
}

int benchWire(const char *wire, NewGenHandheld &hh, const std::string &dir, const std::vector<uint8_t> &data)
{
    NewGenDisk disk(hh);
    SimThread sim;
    sim.start([&](const std::atomic<bool> &stop) { hh.serve(stop); });
    const std::string src = dir + "/src.bin", dst = dir + "/dst.bin";
    std::ofstream(src, std::ios::binary).write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
    const double mb = double(data.size()) / (1024.0 * 1024.0);
    int failures = 0;
    for (bool sending : {true, false}) {
        double direct = blocking(sending, "A:/BENCH.BIN", sending ? src : dst);
        Run t = threaded(sending, "A:/BENCH.BIN", sending ? src : dst);
        bool same = sending ? disk.file("A:/BENCH.BIN") == data
                            : std::filesystem::file_size(dst) == data.size();
        if (direct < 0 || !t.ok || !same) {
            std::fprintf(stderr, "%s %s failed\n", wire, sending ? "send" : "receive");
            ++failures;
            continue;
        }
        std::printf("%-6s %-24s worker %.0f ms/MB, blocking %.0f ms/MB, worker/blocking %.3f, polls/MB %.1f, "
                    "percent grew only: %s, max %u\n",
                    wire, sending ? "PC -> handheld (thread)" : "handheld -> PC (thread)", t.wallSeconds * 1000 / mb,
                    direct * 1000 / mb, t.wallSeconds / direct, double(t.polls) / mb, t.monotonic ? "yes" : "no",
                    t.maxPercent);
    }
    sim.stop();
    closeLink();
    return failures;
}

} // namespace

int main()
{
    std::vector<uint8_t> data(2 * 1024 * 1024);
    std::mt19937 rng(7);
    for (auto &b : data)
        b = uint8_t(rng());
    const std::string dir = "/tmp/hclink-worker-bench-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    ::setenv("AQ_LINK_PROFILE_DIR", dir.c_str(), 1);
    std::ofstream(dir + "/hclink.ini") << "[INFO]\nadapttime=1000\n";
    for (int i = 2; i <= 4; ++i)
        ::setenv(("AQ_LINK_COM" + std::to_string(i)).c_str(), "/nonexistent/tty", 1);
    int failures = 0;

    {
        PtyPair pty;
        std::string err;
        if (!pty.open(&err)) {
            std::fprintf(stderr, "pty: %s\n", err.c_str());
            return 1;
        }
        ::setenv("AQ_LINK_COM1", pty.slavePath().c_str(), 1);
        NewGenUsbPipe unplugged;
        unplugged.faults().unplugged = true;
        setUsbDevice(std::make_shared<FakeUsbDevice>(unplugged));
        loadSettings();
        lib().linkPort = 1;
        lib().linkRate = 115200;
        NewGenHandheld hh(pty);
        failures += benchWire("serial", hh, dir, data);
    }
    {
        NewGenUsbPipe pipe;
        setUsbDevice(std::make_shared<FakeUsbDevice>(pipe));
        ::setenv("AQ_LINK_COM1", "/nonexistent/tty", 1);
        loadSettings();
        lib().linkPort = 0;
        NewGenHandheld hh(pipe);
        failures += benchWire("usb", hh, dir, data);
    }
    setUsbDevice(nullptr);
    std::filesystem::remove_all(dir);
    std::printf("worker/blocking near 1.000 means the thread and the 10 ms polls cost nothing against the link\n");
    return failures ? 1 : 0;
}
