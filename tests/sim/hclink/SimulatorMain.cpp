// hclink_simulator: a simulated handheld on a pseudo-terminal, to try
// Handbench by hand without a device (docs/handbench.md). Prints the
// terminal's path, serves until Ctrl+C.
//   hclink_simulator [--old]      (the new generation unless --old)

#include "tests/sim/common/PtyPair.h"
#include "tests/sim/hclink/NewGenDisk.h"
#include "tests/sim/hclink/NewGenHandheld.h"
#include "tests/sim/hclink/OldGenHandheld.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::atomic<bool> g_stop{false};

void onSignal(int) { g_stop = true; }

std::vector<uint8_t> text(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

} // namespace

int main(int argc, char** argv)
{
    const bool old = argc > 1 && std::strcmp(argv[1], "--old") == 0;
    aq::sim::PtyPair pty;
    std::string error;
    if (!pty.open(&error)) {
        std::fprintf(stderr, "hclink_simulator: %s\n", error.c_str());
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("simulated %s-generation handheld on %s\n"
                "start Handbench with AQ_LINK_COM1=%s; Ctrl+C ends the simulator\n",
                old ? "old" : "new", pty.slavePath().c_str(), pty.slavePath().c_str());
    std::fflush(stdout);
    // A few files to list, fetch and overwrite.
    const char* plan = "0101001,张三,东风路8号\r\n0101002,李四,东风路9号\r\n";
    if (old) {
        aq::sim::OldGenHandheld handheld(pty);
        handheld.putFile("PLAN.DBF", text(plan));
        handheld.putFile("PLAN.MIF", text("[Info]\r\nRows=2\r\n"));
        handheld.serve(g_stop);
    } else {
        aq::sim::NewGenHandheld handheld(pty);
        aq::sim::NewGenDisk disk(handheld);
        disk.putFile("PLAN.DBF", text(plan));
        disk.putFile("PLAN.MIF", text("[Info]\r\nRows=2\r\n"));
        handheld.serve(g_stop);
    }
    return 0;
}
