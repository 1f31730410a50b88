// Requests to the handheld's server mode and the ExFile block protocol.
#include <algorithm>
#include <cstring>

#include "links/rdrlink/internal.h"

namespace rdr {

namespace {

constexpr int kWindowMs = 10000;
constexpr int kCloseWaitMs = 1000;
// Bounds on how long a chattering or stalling handheld can hold a step.
constexpr int kMaxResends = 32;
constexpr int kMaxHolds = 30;

// The next data packet within the window; an error when it runs out.
int nextPacket(Deadline& d, uint8_t* buf) {
  while (!d.expired()) {
    const int n = getPack(buf);
    if (n > 0) return n;
    if (n == kPortError) return n;
  }
  return kTimeout;
}

int sendLetter(uint8_t letter, int tries) { return putPack(&letter, 1, tries); }

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void put16(uint8_t* p, unsigned v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// Sends a packet again and again while the window lasts.
int sendWithin(Deadline& d, const uint8_t* p, uint32_t n, int tries) {
  int r;
  do {
    r = putPack(p, n, tries);
  } while (r != kOk && r != kPortError && r != kTooLong && !d.expired());
  return r;
}

}  // namespace

int sendClientReq(int type, const uint8_t* text, std::size_t len) {
  Link& L = link();
  uiText(1005, "发送请求.");
  if (type == 3) L.station = 0;
  if (len + 1 > kMaxPayload) return kTooLong;
  uint8_t payload[kMaxPayload];
  payload[0] = static_cast<uint8_t>(type);
  if (len) std::memcpy(payload + 1, text, len);

  Deadline d(windowMs(kWindowMs));
  int result = sendWithin(d, payload, static_cast<uint32_t>(len + 1), 3);
  if (result == kOk) {
    result = kTimeout;
    uint8_t buf[kMaxPayload];
    for (;;) {
      const int n = nextPacket(d, buf);
      if (n < 0) {
        result = n;
        break;
      }
      if (buf[0] == 'a') {
        if (type == 5) return L.lastAddress;
        if (L.station == 0) L.station = L.lastAddress;
        result = kOk;
        break;
      }
      if (buf[0] == 'r') {
        result = kBadName;
        break;
      }
    }
  }
  if (type != 1) pause(500);
  return result;
}

int openExFile(int direction, uint8_t* header, std::size_t headerCap) {
  Link& L = link();
  if (direction != 0 && direction != 1) return kBadName;
  uiText(1005, "打开文件.");
  L.block = 1;
  L.sent = false;
  L.exOpen = false;
  uint8_t buf[kMaxPayload];
  Deadline d(windowMs(kWindowMs));

  if (direction == 1) {
    uint8_t h[kHeaderPacket];
    h[0] = 'H';
    std::memcpy(h + 1, header, kHeaderSize);
    for (;;) {  // the handheld says when it is ready
      const int n = nextPacket(d, buf);
      if (n < 0) return n;
      if (buf[0] == 'R') break;
      if (buf[0] == 'C') return kCancelled;
    }
    for (int resends = 0; resends < kMaxResends; ++resends) {
      if (putPack(h, sizeof h, 3) == kOk) d.restart(windowMs(kWindowMs));
      const int n = nextPacket(d, buf);
      if (n < 0) return n;
      if (buf[0] == 'A') {
        L.exOpen = true;
        return kOk;
      }
      if (buf[0] == 'C' || buf[0] == 'N' || buf[0] == 'B') return kCancelled;
    }
    return kLinkError;
  }

  uint8_t ready[5] = {'R', 0, 0, 0, 0};
  put16(ready + 1, L.station);
  put16(ready + 3, L.address);
  int r = sendWithin(d, ready, sizeof ready, 3);
  if (r != kOk) return r == kPortError ? r : kTimeout;
  for (int resends = 0; resends < kMaxResends;) {
    const int n = nextPacket(d, buf);
    if (n < 0) return n;
    switch (buf[0]) {
      case 'H': {
        sendLetter('A', 3);
        // The caller's buffer holds one header packet; a longer packet is
        // cut to it (its length is still returned).
        if (header) std::memcpy(header, buf, std::min<std::size_t>(n, headerCap));
        putPack(ready, sizeof ready, 3);
        L.exOpen = true;
        return n;
      }
      case 'C':
        // A cancel is final; waiting out the window would only hide it.
        return kCancelled;
      case 'N':
      case 'B':
        break;  // left over from an earlier transfer
      default:
        putPack(ready, sizeof ready, 3);
        ++resends;
        break;
    }
  }
  return kLinkError;
}

int writeExFile(const uint8_t* data, int length) {
  Link& L = link();
  if (!data || length < 1 || length > static_cast<int>(kBlockData)) return kTooLong;
  uint8_t pkt[5 + kBlockData];
  pkt[0] = 'D';
  put16(pkt + 1, static_cast<unsigned>(length));
  put16(pkt + 3, L.block);
  std::memcpy(pkt + 5, data, static_cast<std::size_t>(length));
  const uint32_t n = static_cast<uint32_t>(5 + length);
  ++L.block;
  const auto send = [&] { L.sent = putPack(pkt, n, 5) == kOk; };
  if (L.sent) send();

  uint8_t buf[kMaxPayload];
  Deadline d(windowMs(kWindowMs));
  int holds = 0, resends = 0;
  for (;;) {
    const int got = nextPacket(d, buf);
    if (got < 0) return got;
    switch (buf[0]) {
      case 'A':
        if (L.sent) return length;
        send();
        break;
      case 'P':
      case 'W':
        L.sent = false;
        if (++holds > kMaxHolds) return kTimeout;
        d.restart(windowMs(kWindowMs));
        break;
      case 'C':
      case 'B':
        sendLetter('B', 3);
        return kCancelled;
      default:  // 'R' asks for the block, 'N' refused it
        if (++resends > kMaxResends) return kLinkError;
        send();
        break;
    }
  }
}

int readExFile(uint8_t* out) {
  Link& L = link();
  uint8_t buf[kMaxPayload];
  Deadline d(windowMs(kWindowMs));
  for (;;) {
    const int n = nextPacket(d, buf);
    if (n < 0) {
      L.exOpen = false;
      return n;
    }
    switch (buf[0]) {
      case 'H':
        sendLetter('A', 3);  // the header again: our answer was lost
        break;
      case 'D': {
        const uint16_t len = n >= 5 ? get16(buf + 1) : 0;
        // A block whose length field overstates what came (a short block)
        // is refused like a wrong block, so the handheld sends it again.
        if (n >= 5 && get16(buf + 3) == L.block && len <= kBlockData &&
            len <= static_cast<uint16_t>(n - 5)) {
          ++L.block;
          std::memcpy(out, buf + 5, len);
          out[len] = 0;
          sendLetter('A', 3);
          if (len > 0) return len;
          break;  // an empty block is not the end of the file
        }
        sendLetter('N', 3);
        break;
      }
      case 'B':
        L.exOpen = false;
        return 0;
      case 'C':
        L.exOpen = false;
        return kCancelled;
      default:
        sendLetter('N', 3);
        break;
    }
  }
}

int closeExFile(int direction) {
  Link& L = link();
  sendLetter('B', 3);
  if (direction == 1) {
    uint8_t buf[kMaxPayload];
    Deadline d(windowMs(kCloseWaitMs));
    for (;;) {
      const int n = nextPacket(d, buf);
      if (n < 0 || buf[0] == 'B' || buf[0] == 'C') break;
    }
  }
  L.exOpen = false;
  return kOk;
}

bool buildHeaderName(const std::string& name, uint8_t header[kHeaderSize]) {
  std::memset(header, ' ', 11);
  const std::size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  // The handheld keeps 8 + 3 characters; a longer name would be cut and could
  // overwrite another file there, so it is refused instead.
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  std::memcpy(header, base.data(), base.size());
  std::memcpy(header + 8, ext.data(), ext.size());
  return true;
}

}  // namespace rdr
