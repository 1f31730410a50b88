#pragma once
/**
 * @file Crc.h
 * Checks used by the handheld frames.
 */

#include <cstddef>
#include <cstdint>

namespace aq::link {

/**
 * CRC-16/XMODEM: polynomial 0x1021, most significant bit first, no
 * reflection, no final XOR. Pass the previous value as @p crc to continue a
 * running check; start with 0. Check value of "123456789": 0x31C3.
 */
uint16_t crc16Xmodem(const void *data, size_t length, uint16_t crc = 0);

/** One byte of crc16Xmodem(). */
uint16_t crc16XmodemByte(uint16_t crc, uint8_t byte);

/**
 * The bit-feeding CRC-16 of the Beltmoor frames: polynomial 0x1021, initial
 * value as given (normally 0), each byte's bits most significant first
 * shifted into the low end of the register (remember the top bit, shift left
 * by one, put the data bit into bit 0, XOR 0x1021 when the remembered bit was
 * 1); no augmentation, no final XOR. Check value of "123456789": 0xBEEF.
 */
uint16_t crc16ShiftIn(const void *data, size_t length, uint16_t crc = 0);

/** One byte of crc16ShiftIn(). */
uint16_t crc16ShiftInByte(uint16_t crc, uint8_t byte);

/** Sum of the bytes modulo 256, added to @p sum. */
uint8_t sum8(const void *data, size_t length, uint8_t sum = 0);

} // namespace aq::link
