// HtPack frames: check value, the PC's frame builder and the byte reader.
#include "links/common/Crc.h"
#include "links/rdrlink/internal.h"

namespace rdr {

// Acknowledgement frame: address 0, type 'A', sequence 0, length 0.
const uint8_t kAckPack[10] = {0x01, 0x01, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00, 0xFD, 0x3E};

uint16_t crcByte(uint16_t crc, uint8_t byte) { return aq::link::crc16ShiftInByte(crc, byte); }

uint16_t crc16(const uint8_t* data, std::size_t len, uint16_t crc) {
  return aq::link::crc16ShiftIn(data, len, crc);
}

// Lays out two 0x01 marks, address, type, sequence, length, payload and check value, with two-byte
// values low byte first. That is 10 bytes around the payload.
std::vector<uint8_t> buildFrame(uint16_t address, uint8_t type, uint8_t seq,
                                const uint8_t* payload, std::size_t len) {
  std::vector<uint8_t> f;
  f.reserve(10 + len);
  const auto lo = [](unsigned v) { return static_cast<uint8_t>(v & 0xFF); };
  const auto hi = [](unsigned v) { return static_cast<uint8_t>((v >> 8) & 0xFF); };
  f.push_back(0x01);
  f.push_back(0x01);
  f.push_back(lo(address));
  f.push_back(hi(address));
  f.push_back(type);
  f.push_back(seq);
  f.push_back(lo(static_cast<unsigned>(len)));
  f.push_back(hi(static_cast<unsigned>(len)));
  if (len) f.insert(f.end(), payload, payload + len);
  // The handheld checks the PC's frames with the address high byte first; the
  // frames it sends are checked in arrival order. Both agree for address 0.
  uint16_t crc = 0;
  crc = crcByte(crc, hi(address));
  crc = crcByte(crc, lo(address));
  // Starts at offset 4 with the type; the 4 counts type, sequence and the two length bytes. The
  // 0x01 marks stay out of the check value.
  crc = crc16(f.data() + 4, 4 + len, crc);
  f.push_back(lo(crc));
  f.push_back(hi(crc));
  return f;
}

// Takes one byte and returns true when it completes a frame. That does not mean the frame is
// intact: crc and rxCrc are left for the caller to compare.
bool Reader::feed(uint8_t b) {
  switch (state) {
    case 1:
      if (b == 0x01) {
        // Blanks the start of the payload so that an empty frame does not show the letter of the
        // one before.
        for (int i = 0; i < 4; ++i) payload[i] = ' ';
        type = ' ';
        state = 2;
      }
      return false;
    case 2:
      if (b == 0x01) {
        crc = 0;
        state = 3;
      } else {
        state = 1;
      }
      return false;
    default:
      break;
  }
  // Tests the state before this byte moves it on, so address to payload are counted in arrival
  // order and the two check bytes, states 10 and 11, are not.
  if (state <= 9) crc = crcByte(crc, b);
  switch (state) {
    case 3:
      address = b;
      state = 4;
      break;
    case 4:
      address = static_cast<uint16_t>(address | (b << 8));
      state = 5;
      break;
    case 5:
      if (b == 'D' || b == 'A') {
        type = b;
        state = 6;
      } else {
        // An unknown type drops the frame, and the search for the marks starts again with the next
        // byte.
        state = 1;
      }
      break;
    case 6:
      seq = b;
      state = 7;
      break;
    case 7:
      length = b;
      state = 8;
      break;
    case 8:
      length = static_cast<uint16_t>(length | (b << 8));
      got = 0;
      // An oversized length is dropped before any payload is stored. Length 0 must skip state 9,
      // which would otherwise take the first check byte as payload.
      if (length > kMaxPayload)
        state = 1;
      else
        state = length == 0 ? 10 : 9;
      break;
    case 9:
      if (got < sizeof payload) payload[got] = b;
      if (++got >= length) state = 10;
      break;
    case 10:
      rxCrc = b;
      state = 11;
      break;
    case 11:
      rxCrc = static_cast<uint16_t>(rxCrc | (b << 8));
      // Back to the start state, so the next byte can open a new frame.
      state = 1;
      ready = true;
      return true;
    default:
      state = 1;
      break;
  }
  return false;
}

}  // namespace rdr
