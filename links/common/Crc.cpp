/*
 * Folds bytes one at a time into a running check value: two CRC-16 variants and a byte sum. One
 * CRC uses a table built at compile time, the other shifts data bits through the register. No
 * state is kept between calls, so data may be split by passing the last result back in.
 */
#include "links/common/Crc.h"

#include <array>

namespace aq::link {

namespace {
constexpr std::array<uint16_t, 256> makeXmodemTable()
{
    std::array<uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        uint16_t c = uint16_t(i << 8);
        // For i = 1 the bit reaches the top after seven shifts, and the eighth gives entry 0x1021.
        for (int b = 0; b < 8; ++b)
            c = (c & 0x8000) ? uint16_t((c << 1) ^ 0x1021) : uint16_t(c << 1);
        t[i] = c;
    }
    return t;
}
constexpr auto kXmodemTable = makeXmodemTable();
} // namespace

uint16_t crc16XmodemByte(uint16_t crc, uint8_t byte)
{
    return uint16_t((crc << 8) ^ kXmodemTable[((crc >> 8) ^ byte) & 0xFF]);
}

uint16_t crc16Xmodem(const void *data, size_t length, uint16_t crc)
{
    const auto *p = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < length; ++i)
        crc = crc16XmodemByte(crc, p[i]);
    return crc;
}

uint16_t crc16ShiftInByte(uint16_t crc, uint8_t byte)
{
    for (int b = 7; b >= 0; --b) {
        // The top bit is read before the shift drops it. Starting from 0, bytes 0x12 and 0x34 just
        // fill the register to 0x1234.
        bool top = crc & 0x8000;
        crc = uint16_t((crc << 1) | ((byte >> b) & 1));
        if (top)
            crc ^= 0x1021;
    }
    return crc;
}

uint16_t crc16ShiftIn(const void *data, size_t length, uint16_t crc)
{
    const auto *p = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < length; ++i)
        crc = crc16ShiftInByte(crc, p[i]);
    return crc;
}

uint8_t sum8(const void *data, size_t length, uint8_t sum)
{
    const auto *p = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < length; ++i)
        sum = uint8_t(sum + p[i]);
    return sum;
}

} // namespace aq::link
