// The old generation's USB pipes through libusb-1.0. The vendor driver's
// three requests become what it does on the bus: the description is the
// device's configuration descriptor (46 bytes for one interface with four
// endpoints, so bytes 43 and 44 are the fourth endpoint's packet size); the
// transfer announcement is a vendor request to interface 0 carrying the
// driver's 6-byte setup, numbered like the new generation's requests (low
// byte of the control code's function part: 0x04 for 0x80002010); the pipe
// reset clears the pipe's halt. The pipes are the interface's third and
// fourth endpoints, the driver's PIPE02 (read) and PIPE03 (write).
//
// On Linux one handle stands for the device and both pipes: the presence
// check finds the device anew, opens it and claims interface 0; opening a
// pipe chooses which endpoint a reset applies to; close releases it all.
#include "links/common/LinkTime.h"
#include "links/common/Trace.h"
#include "links/hclink/OldInternal.h"

#include <libusb-1.0/libusb.h>

#include <cstring>

namespace aq::hclink::old {

namespace {

constexpr uint8_t kAnnounceRequest = uint8_t((0x80002010u >> 2) & 0xFF);
constexpr size_t kReadPipe = 2;
constexpr size_t kWritePipe = 3;

bool isBulk(const UsbEndpointInfo &e, bool in)
{
    return (e.attributes & LIBUSB_TRANSFER_TYPE_MASK) == LIBUSB_TRANSFER_TYPE_BULK
        && ((e.address & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN) == in;
}

class LibusbOldPipes final : public OldUsbPipes {
public:
    bool present() override
    {
        close();
        const UsbIds ids = usbIdsFromSettings("UsbOld");
        if (!ids.configured())
            return false;
        if (!m_context && libusb_init(&m_context) != 0) {
            m_context = nullptr;
            return false;
        }
        UsbOpened opened;
        if (!openUsbHandheld(m_context, ids, oldPipes, &opened))
            return false;
        m_handle = opened.handle;
        m_in = opened.in;
        m_out = opened.out;
        return true;
    }

    bool openPipe(bool write) override
    {
        m_pipe = write ? m_out : m_in;
        return m_handle != nullptr;
    }

    bool openDevice() override { return m_handle != nullptr; }

    bool describe(uint8_t out[46]) override
    {
        uint8_t setup[kUsbSetup];
        describeSetup(setup);
        return control(setup, out) == int(kUsbDescription);
    }

    bool announce(uint16_t length, uint8_t direction) override
    {
        uint8_t setup[kUsbSetup];
        uint8_t data[kUsbAnnounceData];
        announceSetup(length, direction, setup, data);
        return control(setup, data) == int(kUsbAnnounceData);
    }

    bool write(const uint8_t *data, size_t length) override
    {
        return bulk(m_out, const_cast<uint8_t *>(data), length);
    }

    bool read(uint8_t *data, size_t length) override { return bulk(m_in, data, length); }

    void resetPipe() override
    {
        // Bounded by the kernel's own control time-out (libusb takes none here).
        if (m_handle && m_pipe)
            libusb_clear_halt(m_handle, m_pipe);
    }

    void close() override
    {
        closeUsbHandheld(m_handle);
        m_in = m_out = m_pipe = 0;
    }

    void release()
    {
        close();
        if (m_context)
            libusb_exit(m_context);
        m_context = nullptr;
    }

private:
    // A control transfer described by its setup bytes exactly as they go on the bus.
    int control(const uint8_t setup[kUsbSetup], uint8_t *data)
    {
        if (!m_handle)
            return LIBUSB_ERROR_NO_DEVICE;
        const uint16_t value = uint16_t(setup[2] | setup[3] << 8);
        const uint16_t index = uint16_t(setup[4] | setup[5] << 8);
        const uint16_t length = uint16_t(setup[6] | setup[7] << 8);
        int r = libusb_control_transfer(m_handle, setup[0], setup[1], value, index, data, length,
                                        link::scaledMs(kUsbControlTimeoutMs));
        if (r < 0)
            link::tracef(kTrace, "old usb: request %02X %02X failed: %s", setup[0], setup[1], libusb_error_name(r));
        return r;
    }

    bool bulk(uint8_t endpoint, uint8_t *data, size_t length)
    {
        if (!m_handle || !endpoint)
            return false;
        int moved = 0;
        int r = libusb_bulk_transfer(m_handle, endpoint, data, int(length), &moved,
                                     link::scaledMs(kUsbBulkTimeoutMs));
        if (r != 0)
            link::tracef(kTrace, "old usb: pipe %02X failed: %s", endpoint, libusb_error_name(r));
        return r == 0 && size_t(moved) == length;
    }

    libusb_context *m_context = nullptr;
    libusb_device_handle *m_handle = nullptr;
    uint8_t m_in = 0;
    uint8_t m_out = 0;
    uint8_t m_pipe = 0;
};

LibusbOldPipes &pipes()
{
    // Never destroyed: a worker may still hold it while the library unloads;
    // releaseLibusbPipes() gives back the device and the libusb session.
    static LibusbOldPipes *instance = new LibusbOldPipes;
    return *instance;
}

} // namespace

OldUsbPipes &libusbPipes()
{
    return pipes();
}

void releaseLibusbPipes()
{
    pipes().release();
}

void describeSetup(uint8_t setup[kUsbSetup])
{
    const uint8_t bytes[kUsbSetup] = {
        uint8_t(LIBUSB_ENDPOINT_IN) | uint8_t(LIBUSB_REQUEST_TYPE_STANDARD) | uint8_t(LIBUSB_RECIPIENT_DEVICE),
        LIBUSB_REQUEST_GET_DESCRIPTOR,
        0, LIBUSB_DT_CONFIG,  // configuration 0
        0, 0,
        uint8_t(kUsbDescription), 0,
    };
    std::memcpy(setup, bytes, kUsbSetup);
}

void announceSetup(uint16_t length, uint8_t direction, uint8_t setup[kUsbSetup], uint8_t data[kUsbAnnounceData])
{
    const uint8_t bytes[kUsbSetup] = {
        uint8_t(LIBUSB_ENDPOINT_OUT) | uint8_t(LIBUSB_REQUEST_TYPE_VENDOR) | uint8_t(LIBUSB_RECIPIENT_INTERFACE),
        kAnnounceRequest,
        0, 0,
        0, 0,  // interface 0
        uint8_t(kUsbAnnounceData), 0,
    };
    std::memcpy(setup, bytes, kUsbSetup);
    data[0] = 0;
    data[1] = 0;
    data[2] = 0;
    data[3] = uint8_t(length);
    data[4] = uint8_t(length >> 8);
    data[5] = direction;
}

bool oldPipes(const UsbEndpointInfo *endpoints, size_t count, uint8_t *in, uint8_t *out)
{
    *in = 0;
    *out = 0;
    if (count <= kWritePipe || !isBulk(endpoints[kReadPipe], true) || !isBulk(endpoints[kWritePipe], false))
        return false;
    *in = endpoints[kReadPipe].address;
    *out = endpoints[kWritePipe].address;
    return true;
}

} // namespace aq::hclink::old
