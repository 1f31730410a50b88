#pragma once
// The library's USB device for tests and benchmarks: the blocks and control
// requests go to a simulated handheld's in-process pipe.
#include "links/common/LinkTime.h"
#include "links/hclink/UsbTransport.h"
#include "tests/sim/hclink/NewGenUsbPipe.h"

namespace aq::sim {

/** The library's USB device, carried by the simulator's pipe. */
class FakeUsbDevice final : public aq::hclink::UsbDevice {
public:
    explicit FakeUsbDevice(NewGenUsbPipe &pipe) : m_pipe(pipe) {}
    bool open() override { return m_pipe.present(); }
    void close() override {}
    aq::hclink::UsbIo control(uint32_t code, const uint8_t request[aq::hclink::kUsbRequestSize]) override
    {
        return map(m_pipe.control(code, request[0]));
    }
    aq::hclink::UsbIo writeBlock(const uint8_t block[aq::hclink::kUsbBlockSize]) override
    {
        return map(m_pipe.pcWrite(block, int(aq::link::scaledMs(2000))));
    }
    aq::hclink::UsbIo readBlock(uint8_t block[aq::hclink::kUsbBlockSize]) override
    {
        return map(m_pipe.pcRead(block, int(aq::link::scaledMs(2000))));
    }

private:
    static aq::hclink::UsbIo map(NewGenUsbPipe::Io io)
    {
        switch (io) {
        case NewGenUsbPipe::Io::Done: return aq::hclink::UsbIo::Done;
        case NewGenUsbPipe::Io::Gone: return aq::hclink::UsbIo::Gone;
        case NewGenUsbPipe::Io::Failure: return aq::hclink::UsbIo::Failure;
        case NewGenUsbPipe::Io::Other: break;
        }
        return aq::hclink::UsbIo::Other;
    }
    NewGenUsbPipe &m_pipe;
};

} // namespace aq::sim
