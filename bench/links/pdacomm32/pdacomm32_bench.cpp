// Prints ratios: how many times faster than the fastest palm PC line
// (115200 bit/s, 11520 bytes a second) the conversions and the frame coding
// run, and what the CRC check costs against the sum check.

#include "links/pdacomm32/internal.h"
#include "links/pdacomm32/pdacomm32.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

template <typename F>
double seconds(F f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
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

    const double line = 11520.0;   // bytes a second at 115200 bit/s
    const double bytes = double(text.size());
    const double toTable = seconds([&] { txtdbf((dir / "in.txt").c_str(), (dir / "t.dbf").c_str(), 0, 0, 0); });
    const double toText = seconds([&] { dbftxt((dir / "t.dbf").c_str(), (dir / "out.txt").c_str(), 0, 0, 1, 0); });
    std::printf("txtdbf speed / line speed: %.0f\n", bytes / toTable / line);
    std::printf("dbftxt speed / line speed: %.0f\n", bytes / toText / line);

    std::vector<uint8_t> payload(256);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = uint8_t(i);
    const int rounds = 200000;
    size_t keep = 0;
    const double sum = seconds([&] {
        for (int r = 0; r < rounds; ++r)
            keep += pdc::encodeFrame(payload.data(), payload.size(), 1, false).size();
    });
    const double crc = seconds([&] {
        for (int r = 0; r < rounds; ++r)
            keep += pdc::encodeFrame(payload.data(), payload.size(), 1, true).size();
    });
    std::printf("frame coding speed / line speed: %.0f\n", double(rounds) * 256 / sum / line);
    std::printf("frame (CRC) / frame (sum): %.2f\n", crc / sum);
    std::printf("(%zu)\n", keep);
    fs::remove_all(dir);
    return 0;
}
