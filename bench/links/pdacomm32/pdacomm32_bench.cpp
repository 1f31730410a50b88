// The palm PC link's conversions and frame coding, each against a floor in
// alternating rounds (medians of seven, the floor first in every other
// round):
// - txtdbf (a task file's text to its table) and dbftxt (back): against
//   reading the same input file and writing the same output bytes as they
//   make, with plain file calls;
// - frame coding (escapes and check byte of a 256-byte block): against
//   copying the block into a new buffer of the frame's size;
// - the CRC check against the sum check (the same frame coding otherwise).
// Then, as context only (not a floor): how many times the bytes a second of
// each exceed what the fastest palm PC line carries (115 200 bit/s, 11 520
// bytes a second), i.e. whether the coding could ever hold up the line.

#include "bench/support/BenchRounds.h"
#include "links/pdacomm32/internal.h"
#include "links/pdacomm32/pdacomm32.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 7;

std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Pair {
    double real = 0, floor = 0; ///< medians, seconds
};

// Alternating rounds of the real work and its floor; the medians.
Pair rounds(const std::function<void()>& real, const std::function<void()>& floor)
{
    const auto ms = aq::bench::alternate(kRounds, {{"real", real}, {"floor", floor}});
    return {aq::bench::stats(ms[0]).median / 1e3, aq::bench::stats(ms[1]).median / 1e3};
}

} // namespace

int main()
{
    std::string pattern = (fs::temp_directory_path() / "pdacomm32-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    const fs::path dir = pattern;
    const int records = 50000;
    std::string text = "NAME: C, 20\nCITY: C, 12\nAMOUNT: N, 10, 2\n\n";
    for (int i = 0; i < records; ++i)
        text += "\"用户" + std::to_string(i) + "\",\"北京\"," + std::to_string(i % 9999) + ".25\n";
    std::ofstream(dir / "in.txt", std::ios::binary) << text;

    // The bytes each conversion makes, for its floor to write.
    txtdbf((dir / "in.txt").c_str(), (dir / "t.dbf").c_str(), 0, 0, 0);
    dbftxt((dir / "t.dbf").c_str(), (dir / "out.txt").c_str(), 0, 0, 1, 0);
    const std::string table = readAll(dir / "t.dbf"), back = readAll(dir / "out.txt");
    auto copyFloor = [&](const fs::path& from, const std::string& made, const fs::path& to) {
        return [from, to, m = &made] {
            const std::string in = readAll(from);
            std::ofstream(to, std::ios::binary).write(m->data(), std::streamsize(m->size()));
            if (in.empty())
                std::printf("?\n");
        };
    };
    const Pair toTable = rounds([&] { txtdbf((dir / "in.txt").c_str(), (dir / "t.dbf").c_str(), 0, 0, 0); },
                                copyFloor(dir / "in.txt", table, dir / "floor.dbf"));
    const Pair toText = rounds([&] { dbftxt((dir / "t.dbf").c_str(), (dir / "out.txt").c_str(), 0, 0, 1, 0); },
                               copyFloor(dir / "t.dbf", back, dir / "floor.txt"));

    std::vector<uint8_t> payload(256);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = uint8_t(i);
    const int frames = 200000;
    size_t keep = 0;
    const size_t frameSize = pdc::encodeFrame(payload.data(), payload.size(), 1, false).size();
    auto coding = [&](bool crc) {
        return [&, crc] {
            for (int r = 0; r < frames; ++r)
                keep += pdc::encodeFrame(payload.data(), payload.size(), 1, crc).size();
        };
    };
    const Pair sum = rounds(coding(false), [&] {
        for (int r = 0; r < frames; ++r) {
            std::vector<uint8_t> out(frameSize);
            std::memcpy(out.data() + 5, payload.data(), payload.size());
            keep += out.size() + out[100];
        }
    });
    const Pair crc = rounds(coding(true), coding(false));

    const double line = 11520.0; // bytes a second at 115200 bit/s
    std::printf("medians of %d rounds, each beside its floor\n", kRounds);
    std::printf("txtdbf (%zu bytes of text):   %7.1f ms, floor (read + write the bytes) %6.1f ms, ratio %5.2f\n",
                text.size(), toTable.real * 1e3, toTable.floor * 1e3, toTable.real / toTable.floor);
    std::printf("dbftxt (%zu bytes of table):  %7.1f ms, floor (read + write the bytes) %6.1f ms, ratio %5.2f\n",
                table.size(), toText.real * 1e3, toText.floor * 1e3, toText.real / toText.floor);
    std::printf("frame coding (%d x 256 bytes): %6.1f ms, floor (copy into a frame)      %6.1f ms, ratio %5.2f\n",
                frames, sum.real * 1e3, sum.floor * 1e3, sum.real / sum.floor);
    std::printf("frame with CRC / frame with sum check: %.2f\n", crc.real / crc.floor);
    std::printf("context, not a floor: bytes a second against the 115 200 bit/s line: txtdbf x%.0f, dbftxt x%.0f, "
                "frame coding x%.0f\n",
                double(text.size()) / toTable.real / line, double(text.size()) / toText.real / line,
                double(frames) * 256 / sum.real / line);
    std::printf("(%zu)\n", keep);
    fs::remove_all(dir);
    return 0;
}
