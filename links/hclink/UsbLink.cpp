// The new generation's USB transport. The handheld's USB device is reached
// through libusb in a later step; until then no device is ever found, so
// every primitive fails the way an absent device does (status 2) and link
// detection moves on to the COM ports.
#include "links/hclink/internal.h"

namespace aq::hclink {

bool UsbEngine::noDevice(uint32_t *done)
{
    if (done)
        *done = 0;
    m_status.store(kEngineAborted);  // 2: device gone or not found
    m_abort.store(false);
    return false;
}

bool UsbEngine::sendMemory(const uint8_t *, uint32_t, uint32_t *done, const TransferOptions *)
{
    return noDevice(done);
}

bool UsbEngine::receiveMemory(uint8_t *, uint32_t, uint32_t *done, const TransferOptions *)
{
    return noDevice(done);
}

bool UsbEngine::sendFile(FILE *, uint32_t, uint32_t *done, const TransferOptions *)
{
    return noDevice(done);
}

bool UsbEngine::receiveFile(FILE *, uint32_t, uint32_t *done, const TransferOptions *)
{
    return noDevice(done);
}

} // namespace aq::hclink
