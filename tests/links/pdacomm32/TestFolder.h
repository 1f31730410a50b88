#pragma once
// What the pdacomm32 tests share: a folder of their own for each test,
// whole files as bytes, and the library's last error text.

#include "links/pdacomm32/pdacomm32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pdctest {

using Bytes = std::vector<uint8_t>;

/**
 * Makes a new folder named @p prefix and a unique tail under AQ_TEST_TMP (else
 * the system's temporary folder) and sets @p dir to it; a fatal failure when
 * it cannot be made.
 */
inline void makeTestFolder(const std::string &prefix, std::filesystem::path *dir)
{
    const char *base = std::getenv("AQ_TEST_TMP");
    std::filesystem::path root = base ? std::filesystem::path(base) : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(root);
    std::string pattern = (root / (prefix + "-XXXXXX")).string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    *dir = pattern;
}

inline Bytes readBytes(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline std::string lastError()
{
    char buf[257] = {};
    LastErrorMsg(buf, 256, 0, 0);
    return buf;
}

} // namespace pdctest
