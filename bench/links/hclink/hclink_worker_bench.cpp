// Threaded transfers of a 2 MB file through the library's worker, against
// the simulated handheld over a pseudo-terminal and over the in-process USB
// pipe, polled the way the meter-reading program polls (every 10 ms).
// Prints, per wire and direction: wall time per MB, the worker's overhead
// against the same blocking operation (ratio), the polls per MB, and whether
// the percent the poller saw only grew and stayed below 100. Several
// samples of each, the two sides in turn (each starting first in every other
// round); times are medians with the 25th-75th percentile spread.
#include "links/common/LinkTime.h"
#include "links/hclink/NewGen.h"
#include "links/hclink/hclink.h"
#include "links/hclink/internal.h"
#include "tests/links/hclink/FakeUsbDevice.h"
#include "tests/sim/common/PtyPair.h"
#include "tests/sim/hclink/NewGenDisk.h"
#include "tests/sim/hclink/NewGenHandheld.h"
#include "bench/support/BenchRounds.h"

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

// The defaults describe a transfer that never started: ok stays false until the final status
// proves otherwise, so an early return from threaded() already counts as a failure.
struct Run {
    double wallSeconds = 0;
    size_t polls = 0;
    bool monotonic = true;
    uint32_t maxPercent = 0;
    bool ok = false;
};

// Starts the transfer on the library's worker and polls from this thread until the status leaves
// HCLINK_STATUS_RUNNING. Timing begins before the start call, so the cost of launching the worker
// is part of wallSeconds. A nonzero start result returns the default Run at once.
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
        // Status is read before percent, so the last pass still records a percent after the worker
        // has finished. Even a transfer that ends at once counts one poll.
        uint32_t status = thrdQueryStatus();
        uint32_t p = thrdQueryPercent();
        ++r.polls;
        // Command packets between the data reset the percent; only the data transfer counts.
        if (p < last && p != 0)
            r.monotonic = false;
        // A zero never replaces the last value seen, so a reset can't hide a later drop: 40, 0, 45
        // passes, while 40, 0, 30 compares 30 with 40 and clears monotonic.
        last = p ? p : last;
        r.maxPercent = std::max(r.maxPercent, p);
        if (status != HCLINK_STATUS_RUNNING) {
            r.ok = status == HCLINK_STATUS_IDLE;
            break;
        }
        // The end is noticed only at the next poll, so wall time can overshoot by about one sleep;
        // 10 ms on the 2 MB file adds at most some 5 ms/MB to the worker's figure.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the caller's poll period
    }
    r.wallSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return r;
}

// Runs the same transfer on the calling thread, with the same names and flags as threaded(), so
// the ratio isolates the worker and the polling. Returns seconds, or -1 on an error result, which
// benchWire tests as a negative time.
double blocking(bool sending, const std::string &hcName, const std::string &pcPath)
{
    auto t0 = Clock::now();
    uint32_t res = sending ? SendFileToHc(0, 0, hcName.c_str(), pcPath.c_str(), 0, 1)
                           : GetHcFile(0, 0, hcName.c_str(), pcPath.c_str(), 1);
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    return res == 0 ? s : -1;
}

// Measures both directions over one wire and returns how many of them failed. The handheld is
// served on its own thread because the library calls block this one while they wait for its
// answers.
int benchWire(const char *wire, NewGenHandheld &hh, const std::string &dir, const std::vector<uint8_t> &data)
{
    NewGenDisk disk(hh);
    SimThread sim;
    sim.start([&](const std::atomic<bool> &stop) { hh.serve(stop); });
    const std::string src = dir + "/src.bin", dst = dir + "/dst.bin";
    std::ofstream(src, std::ios::binary).write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
    const double mb = double(data.size()) / (1024.0 * 1024.0);
    int failures = 0;
    constexpr int kSamples = 5;
    // Sending must come first: it puts A:/BENCH.BIN on the simulated disk, and the receive pass
    // fetches that file.
    for (bool sending : {true, false}) {
        std::vector<double> blockingMs, workerMs;
        Run t;
        bool failed = false;
        for (int sample = 0; sample < kSamples && !failed; ++sample) {
            for (int k = 0; k < 2; ++k) {
                // Even rounds run blocking first, odd rounds the worker: sample 0 gives blocking
                // then worker, sample 1 worker then blocking. A failure still lets the round
                // finish its pair, then stops further rounds.
                if ((sample + k) % 2 == 0) {
                    const double direct = blocking(sending, "A:/BENCH.BIN", sending ? src : dst);
                    failed |= direct < 0;
                    blockingMs.push_back(direct * 1000 / mb);
                } else {
                    const Run run = threaded(sending, "A:/BENCH.BIN", sending ? src : dst);
                    failed |= !run.ok;
                    workerMs.push_back(run.wallSeconds * 1000 / mb);
                    t.polls += run.polls;
                    t.monotonic = t.monotonic && run.monotonic;
                    t.maxPercent = std::max(t.maxPercent, run.maxPercent);
                }
            }
        }
        // Checked once after all rounds, so it sees the result of the last transfer. Sending
        // compares the whole content, receiving the file's length.
        bool same = sending ? disk.file("A:/BENCH.BIN") == data
                            : std::filesystem::file_size(dst) == data.size();
        if (failed || !same) {
            std::fprintf(stderr, "%s %s failed\n", wire, sending ? "send" : "receive");
            ++failures;
            continue;
        }
        const aq::bench::Stats w = aq::bench::stats(workerMs), b = aq::bench::stats(blockingMs);
        // t.polls is a sum over the rounds, hence the division by kSamples as well as by size:
        // 1000 polls in 5 samples of 2 MB print as 100 per MB.
        std::printf("%-6s %-24s worker %.0f ms/MB [%.0f-%.0f], blocking %.0f ms/MB [%.0f-%.0f], worker/blocking %.3f, "
                    "polls/MB %.1f, percent grew only: %s, max %u (%d samples each)\n",
                    wire, sending ? "PC -> handheld (thread)" : "handheld -> PC (thread)", w.median, w.low, w.high,
                    b.median, b.low, b.high, w.median / b.median, double(t.polls) / kSamples / mb,
                    t.monotonic ? "yes" : "no", t.maxPercent, kSamples);
    }
    // The serving lambda holds hh by reference and the caller destroys hh soon after this returns,
    // so the thread has to end here.
    sim.stop();
    closeLink();
    return failures;
}

} // namespace

int main()
{
    std::vector<uint8_t> data(2 * 1024 * 1024);
    // The fixed seed gives the same bytes in every run, so results can be compared between runs.
    std::mt19937 rng(7);
    for (auto &b : data)
        b = uint8_t(rng());
    const std::string dir = "/tmp/hclink-worker-bench-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    ::setenv("AQ_LINK_PROFILE_DIR", dir.c_str(), 1);
    // Has to exist before the loadSettings() calls below, since the profile directory was just
    // pointed here.
    std::ofstream(dir + "/hclink.ini") << "[INFO]\nadapttime=1000\n";
    // The unused ports lead nowhere, so the benchmark can't open a real serial device of the
    // machine. COM1 is set separately for each wire.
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
        // The serial run gets a USB device that reports itself unplugged, which leaves the
        // pseudo-terminal as the one working route to the handheld.
        NewGenUsbPipe unplugged;
        unplugged.faults().unplugged = true;
        setUsbDevice(std::make_shared<FakeUsbDevice>(unplugged));
        loadSettings();
        // Port and rate are assigned after loadSettings() so that loading can't replace them.
        lib().linkPort = 1;
        lib().linkRate = 115200;
        NewGenHandheld hh(pty);
        failures += benchWire("serial", hh, dir, data);
    }
    {
        // The mirror of the serial run: the USB pipe works, and COM1 no longer names the
        // pseudo-terminal, which went away with the block above.
        NewGenUsbPipe pipe;
        setUsbDevice(std::make_shared<FakeUsbDevice>(pipe));
        ::setenv("AQ_LINK_COM1", "/nonexistent/tty", 1);
        loadSettings();
        lib().linkPort = 0;
        NewGenHandheld hh(pipe);
        failures += benchWire("usb", hh, dir, data);
    }
    // The library still holds the device built on the pipe of the block that just ended, so it is
    // released before exit.
    setUsbDevice(nullptr);
    std::filesystem::remove_all(dir);
    std::printf("worker/blocking near 1.000 means the thread and the 10 ms polls cost nothing against the link\n");
    return failures ? 1 : 0;
}
