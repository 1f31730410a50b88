// The serial transport: the shared termios port of the link libraries.
#include <termios.h>

#include "links/common/SerialPort.h"
#include "links/rdrlink/internal.h"

namespace rdr {

namespace {

aq::link::SerialSettings settingsOf(const LineMode& m) {
  aq::link::SerialSettings s;
  s.rate = m.rate;
  s.dataBits = m.byteSize;
  s.parity = m.parity == 1 ? aq::link::Parity::Odd
           : m.parity == 2 ? aq::link::Parity::Even
           : m.parity == 3 ? aq::link::Parity::Mark
           : m.parity == 4 ? aq::link::Parity::Space
                           : aq::link::Parity::None;
  s.stopBits = m.stopBits == 0 ? aq::link::StopBits::One : aq::link::StopBits::Two;
  return s;
}

class SerialTransport final : public Transport {
 public:
  Err open(const std::string& path) {
    aq::link::SerialSettings s;
    // Wake-up state of the line: DTR off, RTS on, until the mode is set.
    s.dtr = false;
    s.rts = true;
    return m_port.open(path, s);
  }

  Err read(uint8_t* buf, std::size_t cap, int timeoutMs, std::size_t* got) override {
    return m_port.read(buf, cap, got, timeoutMs);
  }

  Err write(const uint8_t* buf, std::size_t len, std::size_t* written) override {
    *written = 0;
    // A bounded write: a line that takes nothing for this long is dead. Not a
    // protocol wait, so not scaled: a frame needs about 1 ms a byte at 9600.
    const uint32_t limit = 2000 + static_cast<uint32_t>(len) * 2;
    const Err r = m_port.write(buf, len, limit);
    if (r != Err::Ok) return r;
    *written = len;
    return drain();
  }

  Err drain() override { return m_port.discardOutput(); }
  Err discardInput() override { return m_port.discardInput(); }

  Err setMode(const LineMode& mode) override {
    aq::link::SerialSettings s = settingsOf(mode);
    s.dtr = m_port.settings().dtr;
    s.rts = m_port.settings().rts;
    return m_port.configure(s);
  }

  Err setLines(bool dtr, bool rts) override {
    const Err r = m_port.setDtr(dtr);
    return r != Err::Ok ? r : m_port.setRts(rts);
  }

  Err saveSettings() override {
    if (::tcgetattr(m_port.fd(), &m_saved) != 0) return Err::OsFail;
    m_haveSaved = true;
    return Err::Ok;
  }

  void restoreSettings() override {
    if (m_haveSaved) ::tcsetattr(m_port.fd(), TCSANOW, &m_saved);
  }

 private:
  aq::link::SerialPort m_port;
  termios m_saved{};
  bool m_haveSaved = false;
};

}  // namespace

std::unique_ptr<Transport> openSerial(const std::string& path, Err* err) {
  auto t = std::make_unique<SerialTransport>();
  *err = t->open(path);
  if (*err != Err::Ok) return nullptr;
  return t;
}

}  // namespace rdr
