// The new generation's handheld on the USB bus through libusb-1.0: the first
// device with the ids of section Usb whose interface 0 has a bulk OUT and a
// bulk IN pipe (UsbLookup.h). The driver's device control calls become
// vendor control requests to that interface: the request number is the function part of
// the control code (0x802 for requests, 0x803 for the reset query, low byte
// sent) and the 24 request bytes are the data stage.
#include "links/common/LinkTime.h"
#include "links/hclink/UsbLookup.h"
#include "links/hclink/UsbTransport.h"
#include "links/hclink/internal.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>

namespace aq::hclink {

namespace {

UsbIo mapError(int r)
{
    if (r == LIBUSB_ERROR_NO_DEVICE || r == LIBUSB_ERROR_ACCESS || r == LIBUSB_ERROR_NOT_FOUND)
        return UsbIo::Gone;
    if (r == LIBUSB_ERROR_PIPE || r == LIBUSB_ERROR_IO)
        return UsbIo::Failure;
    return UsbIo::Other;
}

class LibusbDevice final : public UsbDevice {
public:
    LibusbDevice(uint16_t vendor, uint16_t product)
    {
        m_ids.vendor = vendor;
        m_ids.product = product;
    }
    ~LibusbDevice() override
    {
        close();
        if (m_context)
            libusb_exit(m_context);
    }

    bool open() override
    {
        close();
        if (!m_ids.configured())
            return false;
        if (!m_context && libusb_init(&m_context) != 0) {
            m_context = nullptr;
            return false;
        }
        UsbOpened opened;
        if (!openUsbHandheld(m_context, m_ids, firstBulkPipes, &opened))
            return false;
        m_handle = opened.handle;
        m_out = opened.out;
        m_in = opened.in;
        return true;
    }

    void close() override { closeUsbHandheld(m_handle); }

    UsbIo control(uint32_t code, const uint8_t request[kUsbRequestSize]) override
    {
        if (!m_handle)
            return UsbIo::Gone;
        uint8_t data[kUsbRequestSize];
        std::copy(request, request + kUsbRequestSize, data);
        int r = libusb_control_transfer(m_handle,
                                        uint8_t(LIBUSB_ENDPOINT_OUT) | uint8_t(LIBUSB_REQUEST_TYPE_VENDOR) | uint8_t(LIBUSB_RECIPIENT_INTERFACE),
                                        uint8_t((code >> 2) & 0xFF), 0, 0, data, kUsbRequestSize,
                                        link::scaledMs(kUsbControlTimeoutMs));
        if (r == int(kUsbRequestSize))
            return UsbIo::Done;
        return r < 0 ? mapError(r) : UsbIo::Other;
    }

    UsbIo writeBlock(const uint8_t block[kUsbBlockSize]) override
    {
        return bulk(m_out, const_cast<uint8_t *>(block));
    }

    UsbIo readBlock(uint8_t block[kUsbBlockSize]) override { return bulk(m_in, block); }

private:
    UsbIo bulk(uint8_t endpoint, uint8_t *data)
    {
        if (!m_handle)
            return UsbIo::Gone;
        int moved = 0;
        int r = libusb_bulk_transfer(m_handle, endpoint, data, int(kUsbBlockSize), &moved,
                                     link::scaledMs(kUsbBulkTimeoutMs));
        if (r == 0 && moved == int(kUsbBlockSize))
            return UsbIo::Done;
        return r < 0 ? mapError(r) : UsbIo::Other;
    }

    UsbIds m_ids;
    libusb_context *m_context = nullptr;
    libusb_device_handle *m_handle = nullptr;
    uint8_t m_out = 0;
    uint8_t m_in = 0;
};

} // namespace

std::shared_ptr<UsbDevice> makeLibusbDevice(uint16_t vendorId, uint16_t productId)
{
    return std::make_shared<LibusbDevice>(vendorId, productId);
}

} // namespace aq::hclink
