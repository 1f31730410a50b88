#include "tests/sim/rdrlink/BeltmoorSim.h"

#include <chrono>
#include <cstring>

namespace aq::sim {

namespace {

constexpr int kAckWaitMs = 150;
constexpr int kStepWaitMs = 3000;
constexpr int kFirmwareBlocks = 1969;
constexpr int kFirmwareBlockBytes = 256;

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void add16(std::vector<uint8_t>& v, unsigned x) {
  v.push_back(static_cast<uint8_t>(x & 0xFF));
  v.push_back(static_cast<uint8_t>((x >> 8) & 0xFF));
}

std::string trimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

std::array<uint8_t, 22> headerFor(const std::string& name, std::size_t size, uint16_t t, uint16_t d) {
  std::array<uint8_t, 22> h{};
  std::memset(h.data(), ' ', 11);
  const std::size_t dot = name.find('.');
  const std::string base = name.substr(0, dot).substr(0, 8);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1).substr(0, 3);
  std::memcpy(h.data(), base.data(), base.size());
  std::memcpy(h.data() + 8, ext.data(), ext.size());
  h[11] = 0x20;
  h[12] = static_cast<uint8_t>(t & 0xFF);
  h[13] = static_cast<uint8_t>(t >> 8);
  h[14] = static_cast<uint8_t>(d & 0xFF);
  h[15] = static_cast<uint8_t>(d >> 8);
  for (int i = 0; i < 4; ++i) h[16 + i] = static_cast<uint8_t>((size >> (8 * i)) & 0xFF);
  return h;
}

using Ms = std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

}  // namespace

uint16_t beltmoorCheck(const uint8_t* data, std::size_t len, uint16_t crc) {
  for (std::size_t i = 0; i < len; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      const uint16_t carry = crc & 0x8000;
      crc = static_cast<uint16_t>((crc << 1) | ((data[i] >> bit) & 1));
      if (carry) crc ^= 0x1021;
    }
  }
  return crc;
}

BeltmoorSim::BeltmoorSim()
    : m_firmware(static_cast<std::size_t>(kFirmwareBlocks) * kFirmwareBlockBytes, 0xFF),
      m_firmwareGot(kFirmwareBlocks, false) {
  setInfo("KR4850A ", "HT0001", 2026, 12, 17, 9, 30, 15);
}

BeltmoorSim::~BeltmoorSim() { stop(); }

bool BeltmoorSim::start(std::string* error) {
  if (!m_pty.open(error)) return false;
  m_thread.start([this](const std::atomic<bool>& stop) { run(stop); });
  return true;
}

void BeltmoorSim::stop() {
  m_thread.stop();
  m_pty.close();
}

void BeltmoorSim::reconnect() {
  faults.disconnectAtBlock = -1;
  faults.silent = false;
}

// ---------------------------------------------------------------- store

void BeltmoorSim::putFile(const std::string& name, const std::vector<uint8_t>& data, uint16_t dosTime,
                          uint16_t dosDate) {
  std::lock_guard<std::mutex> g(m_mutex);
  m_files[name] = data;
  m_headers[name] = headerFor(name, data.size(), dosTime, dosDate);
}

std::optional<std::vector<uint8_t>> BeltmoorSim::file(const std::string& name) const {
  std::lock_guard<std::mutex> g(m_mutex);
  const auto it = m_files.find(name);
  if (it == m_files.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> BeltmoorSim::fileNames() const {
  std::lock_guard<std::mutex> g(m_mutex);
  std::vector<std::string> out;
  for (const auto& kv : m_files) out.push_back(kv.first);
  return out;
}

std::optional<std::array<uint8_t, 22>> BeltmoorSim::headerOf(const std::string& name) const {
  std::lock_guard<std::mutex> g(m_mutex);
  const auto it = m_headers.find(name);
  if (it == m_headers.end()) return std::nullopt;
  return it->second;
}

void BeltmoorSim::setInfo(const std::string& first8, const std::string& second6, uint16_t year,
                          uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second) {
  std::lock_guard<std::mutex> g(m_mutex);
  m_info.assign(64, 0);
  std::memcpy(m_info.data(), first8.data(), std::min<std::size_t>(8, first8.size()));
  std::memcpy(m_info.data() + 8, second6.data(), std::min<std::size_t>(6, second6.size()));
  m_info[34] = month;
  m_info[35] = day;
  m_info[36] = static_cast<uint8_t>(year & 0xFF);
  m_info[37] = static_cast<uint8_t>(year >> 8);
  m_info[38] = hour;
  m_info[39] = minute;
  m_info[40] = second;
}

std::optional<std::vector<uint8_t>> BeltmoorSim::lastClockSet() const {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_clock;
}

std::vector<uint8_t> BeltmoorSim::firmware() const {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_firmware;
}

int BeltmoorSim::firmwareBlocksReceived() const {
  std::lock_guard<std::mutex> g(m_mutex);
  int n = 0;
  for (bool b : m_firmwareGot) n += b;
  return n;
}

int BeltmoorSim::requests(int type) const {
  std::lock_guard<std::mutex> g(m_mutex);
  const auto it = m_requests.find(type);
  return it == m_requests.end() ? 0 : it->second;
}

// ---------------------------------------------------------------- frames

bool BeltmoorSim::readFrame(Frame* f, int timeoutMs) {
  const auto end = SteadyClock::now() + Ms(timeoutMs);
  uint8_t buf[1024];
  std::size_t pos = 0;
  for (;;) {
    while (pos < m_raw.size()) {
      const uint8_t b = m_raw[pos++];
      Frame& w = m_building;
      switch (m_state) {
        case 0:
          if (b == 0x01) m_state = 1;
          else if (b >= 0x10 && b <= 0x16) m_speedByte = b;
          break;
        case 1:
          if (b == 0x01) {
            m_state = 2;
            w = Frame{};
          } else {
            m_state = 0;
          }
          break;
        case 2: w.address = b; m_state = 3; break;
        case 3: w.address = static_cast<uint16_t>(w.address | (b << 8)); m_state = 4; break;
        case 4:
          w.type = b;
          m_state = (b == 'D' || b == 'A') ? 5 : 0;
          break;
        case 5: w.seq = b; m_state = 6; break;
        case 6: m_need = b; m_state = 7; break;
        case 7:
          m_need |= static_cast<std::size_t>(b) << 8;
          m_state = m_need > 600 ? 0 : (m_need == 0 ? 9 : 8);
          break;
        case 8:
          w.payload.push_back(b);
          if (w.payload.size() == m_need) m_state = 9;
          break;
        case 9: m_need = b; m_state = 10; break;
        case 10: {
          const uint16_t rx = static_cast<uint16_t>(m_need | (b << 8));
          // The PC's check runs over the address high byte first.
          const uint8_t head[6] = {static_cast<uint8_t>(w.address >> 8), static_cast<uint8_t>(w.address),
                                   w.type, w.seq, static_cast<uint8_t>(w.payload.size()),
                                   static_cast<uint8_t>(w.payload.size() >> 8)};
          uint16_t crc = beltmoorCheck(head, 6);
          crc = beltmoorCheck(w.payload.data(), w.payload.size(), crc);
          w.crcOk = crc == rx;
          m_state = 0;
          *f = w;
          m_raw.erase(m_raw.begin(), m_raw.begin() + static_cast<std::ptrdiff_t>(pos));
          return true;
        }
      }
    }
    m_raw.clear();
    pos = 0;
    if (m_stop && m_stop->load()) return false;
    const auto left = std::chrono::duration_cast<Ms>(end - SteadyClock::now()).count();
    if (left <= 0) return false;
    const std::size_t n = m_pty.readSome(buf, sizeof buf, static_cast<int>(std::min<long long>(left, 50)), m_stop);
    m_raw.assign(buf, buf + n);
  }
}

void BeltmoorSim::writeFrame(uint8_t type, uint8_t seq, const std::vector<uint8_t>& payload, uint16_t addr) {
  std::vector<uint8_t> f = {0x01, 0x01, static_cast<uint8_t>(addr), static_cast<uint8_t>(addr >> 8), type, seq};
  add16(f, static_cast<unsigned>(payload.size()));
  f.insert(f.end(), payload.begin(), payload.end());
  uint16_t crc = beltmoorCheck(f.data() + 2, f.size() - 2);  // arrival order
  if (faults.badCheck > 0) {
    --faults.badCheck;
    crc ^= 0x5A5A;
  }
  add16(f, crc);
  m_pty.write(f);
}

void BeltmoorSim::sendAck() { writeFrame('A', 0, {}, address); }

bool BeltmoorSim::handleIncoming(const Frame& f) {
  if (!f.crcOk) {
    ++m_badFrames;
    return false;
  }
  if (f.type != 'D') return false;
  sendAck();
  if (f.seq == m_lastSeq) return false;
  m_lastSeq = f.seq;
  if (f.payload.empty()) return false;
  m_queue.push_back(f.payload);
  return true;
}

bool BeltmoorSim::sendData(const std::vector<uint8_t>& payload, std::optional<uint16_t> addr) {
  if (dead()) return false;
  const uint8_t seq = m_seq;
  m_seq = static_cast<uint8_t>(m_seq == 255 ? 1 : m_seq + 1);
  for (int tries = 0; tries < 3; ++tries) {
    writeFrame('D', seq, payload, addr.value_or(address));
    const auto end = SteadyClock::now() + Ms(kAckWaitMs);
    Frame f;
    while (SteadyClock::now() < end) {
      if (!readFrame(&f, kAckWaitMs)) break;
      if (dead()) return false;
      if (f.type == 'A' && f.crcOk) return true;
      handleIncoming(f);  // the PC spoke first; it will still acknowledge us
    }
    if (m_stop && m_stop->load()) return false;
  }
  return false;
}

std::optional<std::vector<uint8_t>> BeltmoorSim::recvStep() {
  auto p = recvData(kStepWaitMs);
  if (p && (*p)[0] < 'A') {
    // A new request: the PC has given the transfer up. Serve it next.
    m_queue.push_front(*p);
    return std::nullopt;
  }
  return p;
}

std::optional<std::vector<uint8_t>> BeltmoorSim::recvData(int timeoutMs) {
  const auto end = SteadyClock::now() + Ms(timeoutMs);
  for (;;) {
    if (!m_queue.empty() && !dead()) {
      std::vector<uint8_t> p = std::move(m_queue.front());
      m_queue.pop_front();
      return p;
    }
    const auto left = std::chrono::duration_cast<Ms>(end - SteadyClock::now()).count();
    if (left <= 0 || (m_stop && m_stop->load())) return std::nullopt;
    Frame f;
    if (!readFrame(&f, static_cast<int>(left))) continue;
    if (dead()) {
      m_queue.clear();
      continue;  // a dead line hears nothing
    }
    handleIncoming(f);
  }
}

// ---------------------------------------------------------------- server mode

void BeltmoorSim::run(const std::atomic<bool>& stop) {
  m_stop = &stop;
  while (!stop.load()) {
    const auto p = recvData(50);
    if (p) serveRequest(*p);
  }
}

void BeltmoorSim::serveRequest(const std::vector<uint8_t>& p) {
  if (p.size() == 6 + 2 + kFirmwareBlockBytes && std::memcmp(p.data(), "update", 6) == 0) {
    firmwareBlock(p);
    return;
  }
  if (p.size() == 1 && p[0] == 0x05) {
    ++m_tests;
    return;
  }
  if (p.size() == 1 && p[0] == 0x0F) {
    ++m_formats;
    std::lock_guard<std::mutex> g(m_mutex);
    m_files.clear();
    m_headers.clear();
    return;
  }
  const int type = p[0];
  if (type >= 'A') return;  // an ExFile packet left over from a transfer
  const std::string text(p.begin() + 1, p.end());
  {
    std::lock_guard<std::mutex> g(m_mutex);
    ++m_requests[type];
  }
  if (faults.refuse) {
    sendLetter('r');
    return;
  }
  switch (type) {
    case 1:
      if (sendLetter('a')) receiveFile();
      break;
    case 2: {
      const auto data = file(text);
      const auto header = headerOf(text);
      if (!data || !header) {
        sendLetter('r');
        break;
      }
      if (sendLetter('a')) sendFile(std::vector<uint8_t>(header->begin(), header->end()), *data);
      break;
    }
    case 3: {
      std::vector<uint8_t> records;
      for (const std::string& name : fileNames()) {
        const auto data = file(name);
        std::vector<uint8_t> rec(21, ' ');
        const std::size_t size = data ? data->size() : 0;
        for (int i = 0; i < 4; ++i) rec[static_cast<std::size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
        rec[4] = 0x20;
        std::memcpy(rec.data() + 9, name.data(), std::min<std::size_t>(12, name.size()));
        records.insert(records.end(), rec.begin(), rec.end());
      }
      const auto h = headerFor("FILELIST", records.size(), 0, 0);
      if (sendLetter('a')) sendFile(std::vector<uint8_t>(h.begin(), h.end()), records);
      break;
    }
    case 4: {
      bool erased;
      {
        std::lock_guard<std::mutex> g(m_mutex);
        erased = m_files.erase(text) > 0;
        m_headers.erase(text);
      }
      sendLetter(erased ? 'a' : 'r');
      break;
    }
    case 5:
      sendData({'a'}, serial);
      break;
    case 11:
      if (text.size() != 7) {
        sendLetter('r');
        break;
      }
      {
        std::lock_guard<std::mutex> g(m_mutex);
        m_clock = std::vector<uint8_t>(text.begin(), text.end());
      }
      sendLetter('a');
      break;
    case 12: {
      std::vector<uint8_t> info;
      {
        std::lock_guard<std::mutex> g(m_mutex);
        info = m_info;
      }
      const auto h = headerFor("INFO", info.size(), 0, 0);
      if (sendLetter('a')) sendFile(std::vector<uint8_t>(h.begin(), h.end()), info);
      break;
    }
    case 14:
      ++m_exits;
      sendLetter('a');
      break;
    default:
      sendLetter('r');
      break;
  }
}

void BeltmoorSim::receiveFile() {
  if (!sendLetter('R')) return;
  std::array<uint8_t, 22> header{};
  for (;;) {
    const auto p = recvStep();
    if (!p) return;
    if ((*p)[0] == 'H' && p->size() == 23) {
      std::memcpy(header.data(), p->data() + 1, 22);
      break;
    }
  }
  if (!sendLetter('A') || !sendLetter('R')) return;
  std::vector<uint8_t> data;
  int expected = 1;
  for (;;) {
    const auto p = recvStep();
    if (!p) return;
    const std::vector<uint8_t>& q = *p;
    if (q[0] == 'C') {
      return;
    } else if (q[0] == 'H') {
      sendLetter('A');
    } else if (q[0] == 'B') {
      std::string base(header.begin(), header.begin() + 8), ext(header.begin() + 8, header.begin() + 11);
      base = trimRight(base);
      ext = trimRight(ext);
      const std::string name = ext.empty() ? base : base + "." + ext;
      {
        std::lock_guard<std::mutex> g(m_mutex);
        m_files[name] = data;
        m_headers[name] = header;
      }
      sendLetter('B');
      return;
    } else if (q[0] == 'D' && q.size() >= 5) {
      const int len = get16(q.data() + 1), blk = get16(q.data() + 3);
      if (stopsAtBlock(blk)) return;
      if (blk == expected && static_cast<std::size_t>(len) + 5 == q.size()) {
        if (faults.holdBlocks > 0) {
          --faults.holdBlocks;
          sendLetter('P');  // busy: the PC holds the block...
          sendLetter('R');  // ...until asked again
          continue;
        }
        if (faults.nakBlocks > 0) {
          --faults.nakBlocks;
          sendLetter('N');
          continue;
        }
        data.insert(data.end(), q.begin() + 5, q.end());
        ++expected;
        sendLetter('A');
      } else if (blk == expected - 1) {
        sendLetter('A');  // our answer to it was lost
      } else {
        sendLetter('N');
      }
    }
  }
}

bool BeltmoorSim::stopsAtBlock(int blk) {
  if (faults.abortAtBlock == blk) {
    faults.abortAtBlock = -1;
    sendLetter('C');
    return true;
  }
  if (faults.disconnectAtBlock == blk) {
    faults.silent = true;
    return true;
  }
  return false;
}

void BeltmoorSim::sendFile(const std::vector<uint8_t>& header22, const std::vector<uint8_t>& data) {
  for (;;) {  // the PC says it is ready
    const auto p = recvStep();
    if (!p) return;
    if ((*p)[0] == 'R') break;
  }
  std::vector<uint8_t> h = {'H'};
  h.insert(h.end(), header22.begin(), header22.end());
  if (!sendData(h)) return;
  bool accepted = false;
  for (;;) {
    const auto p = recvStep();
    if (!p) return;
    if ((*p)[0] == 'A') accepted = true;
    if ((*p)[0] == 'R' && accepted) break;
  }
  if (faults.repeatHeader.exchange(false)) {
    if (!sendData(h)) return;
    for (;;) {
      const auto p = recvStep();
      if (!p) return;
      if ((*p)[0] == 'A') break;
    }
  }
  std::size_t total = data.size();
  const int cut = faults.truncateFileBy.exchange(0);
  total = cut > 0 && static_cast<std::size_t>(cut) < total ? total - static_cast<std::size_t>(cut) : total;
  int blk = 1;
  for (std::size_t off = 0; off < total; off += 512, ++blk) {
    if (stopsAtBlock(blk)) return;
    const std::size_t n = std::min<std::size_t>(512, total - off);
    std::vector<uint8_t> pkt = {'D'};
    add16(pkt, static_cast<unsigned>(n));
    add16(pkt, static_cast<unsigned>(blk));
    pkt.insert(pkt.end(), data.begin() + static_cast<std::ptrdiff_t>(off),
               data.begin() + static_cast<std::ptrdiff_t>(off + n));
    bool done = false;
    for (int attempt = 0; attempt < 50 && !done; ++attempt) {
      std::vector<uint8_t> out = pkt;
      if (faults.shortBlocks > 0) {
        --faults.shortBlocks;
        out.resize(5 + n / 2);  // the length field still says n
      }
      if (!sendData(out)) return;
      const auto r = recvStep();
      if (!r || (*r)[0] == 'B' || (*r)[0] == 'C') return;  // the PC ended the transfer
      done = (*r)[0] == 'A';
    }
    if (!done) return;
  }
  sendLetter('B');
}

void BeltmoorSim::firmwareBlock(const std::vector<uint8_t>& p) {
  const int b = get16(p.data() + 6);
  if (faults.disconnectAtBlock == b + 1) {
    faults.silent = true;
    return;
  }
  if (b < kFirmwareBlocks) {
    std::lock_guard<std::mutex> g(m_mutex);
    std::memcpy(m_firmware.data() + static_cast<std::size_t>(b) * kFirmwareBlockBytes, p.data() + 8,
                kFirmwareBlockBytes);
    m_firmwareGot[static_cast<std::size_t>(b)] = true;
  }
  std::vector<uint8_t> echo(p.begin(), p.begin() + 8);
  sendData(echo);
}

}  // namespace aq::sim
