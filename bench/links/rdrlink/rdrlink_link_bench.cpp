// rdrlink_link_bench: one 1 MB file to the simulated handheld and back.
// Prints payload bytes per wire byte, frames and round trips per block, and
// the CPU time the library spent on the calling thread per MB.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "links/rdrlink/internal.h"
#include "links/rdrlink/rdrlink.h"
#include "tests/sim/rdrlink/BeltmoorSim.h"

namespace {

double threadCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Run {
  int result;
  double cpu, wall;
  uint64_t wire, pcFrames, handheldFrames;
};

template <typename F>
Run measure(aq::sim::BeltmoorSim& sim, F&& call) {
  rdr::Link& L = rdr::link();
  const uint64_t wire0 = sim.wireBytesFromPc() + sim.wireBytesToPc();
  const uint64_t frames0 = L.framesOut, in0 = L.framesIn;
  const double cpu0 = threadCpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  const int r = call();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return {r, threadCpuSeconds() - cpu0, wall, sim.wireBytesFromPc() + sim.wireBytesToPc() - wire0,
          L.framesOut - frames0, L.framesIn - in0};
}

void report(const char* what, const Run& r, std::size_t payload) {
  const double blocks = double((payload + 511) / 512);
  const double mb = double(payload) / (1024.0 * 1024.0);
  std::printf("%-22s result %d\n", what, r.result);
  std::printf("  payload / wire bytes      %.3f  (%zu / %llu)\n", double(payload) / double(r.wire), payload,
              static_cast<unsigned long long>(r.wire));
  // A round trip is one data frame and its acknowledgement, either way; the
  // figure includes the request, header and end-of-file exchanges.
  std::printf("  round trips per block     %.3f  (PC %.3f, handheld %.3f)\n",
              double(r.pcFrames + r.handheldFrames) / blocks, double(r.pcFrames) / blocks,
              double(r.handheldFrames) / blocks);
  std::printf("  library CPU per MB        %.1f ms (wall %.2f s incl. wake-up)\n", 1000.0 * r.cpu / mb, r.wall);
}

}  // namespace

int main() {
  // The wake-up and request pauses are protocol time, not library work.
  setenv("AQ_LINK_TIME_SCALE", "0.001", 1);
  aq::sim::BeltmoorSim sim;
  std::string err;
  if (!sim.start(&err)) {
    std::fprintf(stderr, "pty: %s\n", err.c_str());
    return 1;
  }
  setenv("AQ_LINK_COM1", sim.devicePath().c_str(), 1);
  const std::size_t size = 1024 * 1024;
  std::vector<uint8_t> data(size);
  std::mt19937 gen(1);
  for (auto& b : data) b = static_cast<uint8_t>(gen());
  const auto dir = std::filesystem::temp_directory_path() / ("rdrlink_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string src = (dir / "big.dbf").string(), back = (dir / "back.dbf").string();
  std::ofstream(src, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(size));

  const Run put = measure(sim, [&] { return ExFPut(src.c_str(), "BIG.DBF", 0, 115200, 0); });
  report("ExFPut 1 MB", put, size);
  const Run get = measure(sim, [&] { return ExFGet(back.c_str(), "BIG.DBF", 0, 115200, 0); });
  report("ExFGet 1 MB", get, size);
  std::ifstream in(back, std::ios::binary);
  const std::vector<uint8_t> got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::printf("content identical          %s\n", got == data ? "yes" : "NO");
  std::filesystem::remove_all(dir);
  sim.stop();
  return put.result == 0 && get.result == 0 && got == data ? 0 : 1;
}
