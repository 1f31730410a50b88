// The serial transport (links/common's termios port) and the scaled waits.

#include "links/pdacomm32/internal.h"

#include "links/common/LinkTime.h"
#include "links/common/PortMap.h"
#include "links/common/SerialPort.h"
#include "links/common/Trace.h"

#include <chrono>
#include <termios.h>
#include <thread>

namespace pdc {

namespace {

// Hands out bytes singly while reading the port in chunks of up to 4096. The bytes from m_pos up
// to m_len have been read but not yet handed out.
class SerialTransport final : public Transport {
public:
    Status open(int port, int baud)
    {
        aq::link::SerialSettings s;
        s.rate = uint32_t(baud);
        return m_port.openPort(port, s) == aq::link::LinkResult::Ok ? Status::Ok : Status::OsFail;
    }

    // Leftover bytes come first, so timeoutMs matters only once the buffer is empty. A refill
    // returns m_buf[0] at once and therefore leaves m_pos at 1.
    Status readByte(uint8_t &byte, int timeoutMs) override
    {
        if (m_pos < m_len) {
            byte = m_buf[m_pos++];
            return Status::Ok;
        }
        size_t got = 0;
        const aq::link::LinkResult r = m_port.read(m_buf, sizeof m_buf, &got, timeoutMs);
        if (r == aq::link::LinkResult::Timeout)
            return Status::Timeout;
        // An Ok read of zero bytes counts as a failure, since there would be no m_buf[0] to
        // return.
        if (r != aq::link::LinkResult::Ok || got == 0)
            return Status::OsFail;
        aq::link::traceBytes(kTrace, "in", m_buf, got);
        m_len = got;
        m_pos = 1;
        byte = m_buf[0];
        return Status::Ok;
    }

    Status write(const uint8_t *data, size_t length) override
    {
        aq::link::traceBytes(kTrace, "out", data, length);
        // A peer that never reads must not hold the caller for ever.
        const aq::link::LinkResult r = m_port.write(data, length, aq::link::scaledMs(5000));
        return r == aq::link::LinkResult::Ok ? Status::Ok : Status::OsFail;
    }

    void drain() override
    {
        if (m_port.isOpen())
            tcdrain(m_port.fd());
    }

    void discardInput() override
    {
        // Both stores have to go: bytes left in m_buf would otherwise be served by the next
        // readByte as if they were new.
        m_pos = m_len = 0;
        m_port.discardInput();
    }

    // Waits for the output to leave and throws nothing away, so a pty
    // peer never loses an answer it has not read yet.
    void discardOutput() override { m_port.discardOutput(); }

private:
    aq::link::SerialPort m_port;
    uint8_t m_buf[4096];
    size_t m_pos = 0;
    size_t m_len = 0;
};

} // namespace

// Zero and negative waits give 0. The cap of 3600000 is applied before the cast, so a large scaled
// value cannot turn negative as an int.
int scaledMs(int ms)
{
    if (ms <= 0)
        return 0;
    const uint32_t v = aq::link::scaledMs(uint32_t(ms));
    return v > 3600000u ? 3600000 : int(v);
}

// Counts 55 ms to a tick, so 18 ticks are 990 ms before scaling.
int ticksToMs(int ticks)
{
    return scaledMs(ticks * 55);
}

void sleepMs(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string devicePathForPort(int port)
{
    return aq::link::portDevicePath(port);
}

// The caller owns the result; a port that does not open gives null.
std::unique_ptr<Transport> openSerialPort(int port, int baud)
{
    auto t = std::make_unique<SerialTransport>();
    if (t->open(port, baud) != Status::Ok)
        return nullptr;
    return t;
}

} // namespace pdc
