// Port set-up, wake-up sequence and the two frame primitives (send one frame
// and wait for its acknowledgement, receive one frame and acknowledge it).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "links/common/LinkTime.h"
#include "links/common/PortMap.h"
#include "links/common/Trace.h"
#include "links/rdrlink/internal.h"

namespace rdr {

namespace {

constexpr int kAckWindowMs = 1500;
constexpr int kByteGapMs = 120;   // silence that ends a frame read; not scaled
constexpr int kMinWindowMs = 300; // scaled windows never drop below this
constexpr int kMaxRestarts = 16;  // bad frames that may restart one ack window

// Feeds bytes to the reader until a frame is ready or the deadline passes.
// With gapMs > 0 the deadline restarts whenever bytes arrive.
bool nextFrame(Link& L, Deadline& d, int gapMs) {
  uint8_t buf[1024];
  while (!L.reader.ready) {
    if (L.rxPos < L.rx.size()) {
      L.reader.feed(L.rx[L.rxPos++]);
      continue;
    }
    const int rem = d.remainingMs();
    if (rem <= 0 && d.expired()) return false;
    std::size_t got = 0;
    if (L.port->read(buf, sizeof buf, std::max(rem, 0), &got) == Err::OsFail) {
      // A device that went away answers at once; do not let the callers'
      // windows spin on it.
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(std::max(rem, 1), 50)));
      return false;
    }
    if (got) {
      if (aq::link::traceOn("rdrlink")) aq::link::traceBytes("rdrlink", "in", buf, got);
      L.bytesIn += got;
      L.rx.assign(buf, buf + got);
      L.rxPos = 0;
      if (gapMs > 0) d.restart(gapMs);
    }
  }
  return true;
}

bool writeAll(Link& L, const uint8_t* p, std::size_t n) {
  std::size_t written = 0;
  if (aq::link::traceOn("rdrlink")) aq::link::traceBytes("rdrlink", "out", p, n);
  const Err e = L.port->write(p, n, &written);
  L.bytesOut += written;
  return e == Err::Ok && written == n;
}

// Acknowledges a data frame; up to three attempts.
int sendAck(Link& L) {
  for (int i = 0; i < 3; ++i) {
    // Our writes wait until the line has taken every byte, so the output
    // queue is already empty here: no discard of pending output is needed,
    // and on a pty such a discard would destroy bytes the peer has not read.
    L.port->drain();
    if (writeAll(L, kAckPack, sizeof kAckPack)) return kOk;
  }
  return kLinkError;
}

bool fromStation(const Link& L) { return L.station == 0 || L.reader.address == L.station; }

// A correct data frame: acknowledge it, drop a repeat, keep new payload.
// Returns the payload length kept (0 for a repeat or an empty frame).
int acceptData(Link& L, std::vector<uint8_t>* keep) {
  sendAck(L);
  const Reader& R = L.reader;
  if (R.seq == L.lastSeq) return 0;
  L.lastSeq = R.seq;
  ++L.framesIn;
  if (keep) keep->assign(R.payload, R.payload + R.length);
  return R.length;
}

}  // namespace

// ---------------------------------------------------------------- time

int windowMs(int ms) {
  // Tests shrink the windows; a reply still needs the time of a frame or two.
  const int v = static_cast<int>(aq::link::scaledMs(static_cast<uint32_t>(ms)));
  return aq::link::linkTimeScale() < 1.0 ? std::max(v, std::min(ms, kMinWindowMs)) : v;
}

void pause(int ms) {
  const long v = std::lround(ms * aq::link::linkTimeScale());
  if (v > 0) std::this_thread::sleep_for(std::chrono::milliseconds(v));
}

int Deadline::remainingMs() const {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_end - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) + 1 : 0;
}

// ---------------------------------------------------------------- state

Link& link() {
  static Link instance;
  return instance;
}

std::string portPath(int index) {
  if (index < 0 || index > 15) return {};
  return aq::link::portDevicePath(index + 1);
}

uint8_t speedByte(uint32_t rate) {
  switch (rate) {
    case 9600: return 0x16;
    case 19200: return 0x13;
    case 38400: return 0x12;
    case 57600: return 0x11;
    case 115200: return 0x10;
    default: return 0;
  }
}

int openPortOn(std::unique_ptr<Transport> transport, int index) {
  Link& L = link();
  L.retries = 0;
  if (L.port || !transport) {
    if (!L.port) L.portIndex = 0;
    return kPortError;
  }
  L.port = std::move(transport);
  L.portIndex = index;
  L.reader.reset();
  L.rx.clear();
  L.rxPos = 0;
  L.pending.clear();
  // A handheld restarted since the last session begins its numbering anew;
  // its first frame must not be taken for a repeat of an old one.
  L.lastSeq = 0;
  return kOk;
}

int openPort(int index) {
  Link& L = link();
  L.retries = 0;
  const std::string path = portPath(index);
  if (L.port || path.empty()) {
    if (!L.port) L.portIndex = 0;
    return kPortError;
  }
  Err e = Err::Ok;
  auto t = openSerial(path, &e);
  if (!t) {
    L.portIndex = 0;
    return kPortError;
  }
  return openPortOn(std::move(t), index);
}

int closePort() {
  Link& L = link();
  if (L.port) {
    L.port->drain();
    L.port->discardInput();
    L.port->restoreSettings();
    L.port.reset();
  }
  L.portIndex = 0;
  L.reader.reset();
  L.rx.clear();
  L.rxPos = 0;
  L.pending.clear();
  L.exOpen = false;
  return kOk;
}

int setComMode(uint32_t rate, uint8_t byteSize, uint8_t parity, uint8_t stopBits) {
  Link& L = link();
  if (!L.port) return kTimeout;
  const auto fail = [&] {
    closePort();
    return kTimeout;
  };
  const uint8_t speed = speedByte(rate);
  if (speed == 0) return fail();  // the handheld knows no other speeds
  if (L.port->saveSettings() != Err::Ok) return fail();
  LineMode wake;
  if (L.port->setMode(wake) != Err::Ok) return fail();
  // A line without modem controls (a pty) simply skips the toggling.
  if (L.port->setLines(false, true) == Err::OsFail) return fail();
  pause(1000);
  if (L.port->setLines(true, false) == Err::OsFail) return fail();
  pause(1000);
  if (!writeAll(L, &speed, 1)) return fail();
  pause(50);
  LineMode m{rate, byteSize, parity, stopBits};
  if (L.port->setMode(m) != Err::Ok) return fail();
  if (L.port->setLines(true, true) == Err::OsFail) return fail();
  L.port->discardInput();
  L.mode = m;
  return kOk;
}

int putPack(const uint8_t* payload, uint32_t length, int tries) {
  if (length > kMaxPayload) return kTooLong;
  Link& L = link();
  if (!L.port) return kPortError;
  if (length && !payload) return kTooLong;
  const uint8_t seq = L.seq;
  L.seq = static_cast<uint8_t>(seq == 255 ? 1 : seq + 1);
  const std::vector<uint8_t> frame = buildFrame(L.address, 'D', seq, payload, length);
  ++L.framesOut;
  int result = kTimeout;
  for (int t = 0; t < std::max(tries, 1); ++t) {
    L.port->drain();  // see sendAck: the queue is empty, nothing to discard
    if (!writeAll(L, frame.data(), frame.size())) {
      // Nothing (or not all) went out: a failure, never a success.
      result = kPortError;
      ++L.retries;
      continue;
    }
    result = kTimeout;
    Deadline d(windowMs(kAckWindowMs));
    int restarts = 0;
    while (nextFrame(L, d, 0)) {
      L.reader.ready = false;
      const Reader& R = L.reader;
      if (R.type == 'A' && R.crcOk() && fromStation(L)) return kOk;
      if (R.type == 'D' && R.crcOk()) {
        // The handheld spoke first. It is acknowledged, and its payload is
        // kept for the next receive so that it is not lost.
        std::vector<uint8_t> keep;
        if (!fromStation(L))
          sendAck(L);
        else if (acceptData(L, &keep) > 0)
          L.pending.push_back({R.address, std::move(keep)});
        result = kLinkError;
        break;
      }
      result = kLinkError;
      if (++restarts > kMaxRestarts) break;
      d.restart(windowMs(kAckWindowMs));
    }
    ++L.retries;
  }
  return result;
}

int getPack(uint8_t* out) {
  if (out) std::memset(out, ' ', 4);
  Link& L = link();
  if (!L.port) return kPortError;
  if (!L.pending.empty()) {
    const Link::Kept k = std::move(L.pending.front());
    L.pending.pop_front();
    std::copy(k.payload.begin(), k.payload.end(), out);
    L.lastAddress = k.address;
    return static_cast<int>(k.payload.size());
  }
  Deadline gap(kByteGapMs);
  for (;;) {
    if (!nextFrame(L, gap, kByteGapMs)) {
      L.reader.reset();
      return kTimeout;
    }
    L.reader.ready = false;
    const Reader& R = L.reader;
    if (R.type != 'D' || !R.crcOk() || !fromStation(L)) {
      if (R.type == 'A' && R.crcOk() && fromStation(L)) continue;  // a late acknowledgement
      ++L.retries;
      return kLinkError;
    }
    std::vector<uint8_t> keep;
    const int n = acceptData(L, &keep);
    if (n > 0) {
      std::copy(keep.begin(), keep.end(), out);
      L.lastAddress = R.address;
      return n;
    }
  }
}

}  // namespace rdr
