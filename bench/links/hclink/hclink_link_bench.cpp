// Moves a 1 MB file through the simulated handheld in both directions and
// prints what the link costs: payload against bytes on the wire, frames per
// block, and the library's CPU time per MB (the calling thread only; the
// simulator runs in its own thread).
#include "links/hclink/internal.h"
#include "tests/sim/common/PtyPair.h"
#include "tests/sim/hclink/NewGenHandheld.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <sys/resource.h>
#include <vector>

using namespace aq::hclink;
using aq::sim::NewGenHandheld;
using aq::sim::PtyPair;
using aq::sim::SimThread;

namespace {

// Sends random data through a pseudo-terminal to a simulated handheld and then receives the same
// data back, measuring each direction by itself. The engine works on the calling thread while the
// simulator answers from its own, which is why CPU time is read per thread. For each direction the
// simulator is started first, then the counters are reset and the clocks read, and the simulator
// is stopped before the result is checked and reported.
double threadCpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    // User and system time together: 1 s 250000 us of user time and 0 s 500000 us of system time
    // give 1 + 0.75 = 1.75 seconds.
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The caller passes the frame count because it depends on the direction: frames written when
// sending, frames read when receiving.
void report(const char *what, size_t payload, const EngineStats &s, double cpu, double wall, uint64_t frames)
{
    const double mb = double(payload) / (1024.0 * 1024.0);
    // Both directions count, so the replies to the data lower the payload/wire figure too.
    const uint64_t wire = s.wireBytesOut + s.wireBytesIn;
    // Times are scaled to one MB of payload: 0.012 s of CPU for 1 MB prints as 12.0 ms/MB. With no
    // blocks moved, the frames figure is 0 instead of a division by zero.
    std::printf("%-22s payload %zu B, wire %llu B, payload/wire %.4f, frames/block %.3f, "
                "library CPU %.1f ms/MB, wall %.0f ms/MB\n",
                what, payload, static_cast<unsigned long long>(wire), double(payload) / double(wire),
                s.blocksMoved ? double(frames) / double(s.blocksMoved) : 0.0, cpu * 1000.0 / mb, wall * 1000.0 / mb);
}

} // namespace

int main()
{
    constexpr size_t kSize = 1024 * 1024;
    std::vector<uint8_t> data(kSize);
    // The fixed seed gives the same bytes in every run, so runs can be compared.
    std::mt19937 rng(42);
    for (auto &b : data)
        b = uint8_t(rng());

    PtyPair pty;
    std::string err;
    if (!pty.open(&err)) {
        std::fprintf(stderr, "pty: %s\n", err.c_str());
        return 1;
    }
    SerialEngine engine;
    if (!engine.openPath(pty.slavePath(), 115200)) {
        std::fprintf(stderr, "cannot open %s\n", pty.slavePath().c_str());
        return 1;
    }
    NewGenHandheld hh(pty);
    SimThread sim;

    // PC to handheld, from a file.
    FILE *src = std::tmpfile();
    std::fwrite(data.data(), 1, data.size(), src);
    // Writing left the position at the end of the file, and C requires a reposition before a
    // stream just written is read.
    std::rewind(src);
    std::vector<uint8_t> got;
    sim.start([&](const std::atomic<bool> &stop) { hh.receiveTransfer(&got, &stop); });
    engine.resetStats();
    double cpu0 = threadCpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    uint32_t done = 0;
    bool ok = engine.sendFile(src, 0, &done, nullptr);
    // Both clocks are read before the simulator is stopped, so its shutdown is not measured.
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double cpu = threadCpuSeconds() - cpu0;
    sim.stop();
    // The simulator's thread fills got, so it is compared only after the stop above.
    if (!ok || got != data) {
        std::fprintf(stderr, "send failed\n");
        return 1;
    }
    report("PC -> handheld (file)", kSize, engine.stats(), cpu, wall, engine.stats().framesWritten);

    // Handheld to PC, into a file.
    FILE *dst = std::tmpfile();
    sim.start([&](const std::atomic<bool> &stop) { hh.sendTransfer(data, &stop); });
    // Without this reset the second report would add the sending counters to the receiving ones.
    engine.resetStats();
    cpu0 = threadCpuSeconds();
    t0 = std::chrono::steady_clock::now();
    ok = engine.receiveFile(dst, uint32_t(kSize), &done, nullptr);
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu = threadCpuSeconds() - cpu0;
    sim.stop();
    if (!ok || done != kSize) {
        std::fprintf(stderr, "receive failed\n");
        return 1;
    }
    report("handheld -> PC (file)", kSize, engine.stats(), cpu, wall, engine.stats().framesRead);
    std::printf("one round trip per block means frames/block 1.000; a pseudo-terminal has no line speed, "
                "so wall time is the protocol's own cost, not a cable's\n");
    // Temporary files from tmpfile are removed when they are closed.
    std::fclose(src);
    std::fclose(dst);
    return 0;
}
