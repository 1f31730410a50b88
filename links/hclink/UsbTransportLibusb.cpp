// The handheld on the USB bus through libusb-1.0: the first device with the
// configured vendor and product id whose interface 0 has a bulk OUT and a
// bulk IN pipe. The driver's device control calls become vendor control
// requests to that interface: the request number is the function part of
// the control code (0x802 for requests, 0x803 for the reset query, low byte
// sent) and the 24 request bytes are the data stage.
#include "links/common/LinkTime.h"
#include "links/common/Trace.h"
#include "links/hclink/UsbTransport.h"
#include "links/hclink/internal.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>

namespace aq::hclink {

namespace {

// The driver sets no time-outs; we bound every call so a hung device
// cannot hold a worker for ever.
constexpr uint32_t kBulkTimeoutMs = 10000;
constexpr uint32_t kControlTimeoutMs = 2000;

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
        : m_vendor(vendor), m_product(product)
    {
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
        if (m_vendor == 0 && m_product == 0)
            return false;
        if (!m_context && libusb_init(&m_context) != 0) {
            m_context = nullptr;
            return false;
        }
        libusb_device **list = nullptr;
        ssize_t n = libusb_get_device_list(m_context, &list);
        for (ssize_t i = 0; i < n && !m_handle; ++i) {
            libusb_device_descriptor d{};
            if (libusb_get_device_descriptor(list[i], &d) != 0 || d.idVendor != m_vendor
                || d.idProduct != m_product)
                continue;
            tryOpen(list[i]);
        }
        if (list)
            libusb_free_device_list(list, 1);
        return m_handle != nullptr;
    }

    void close() override
    {
        if (!m_handle)
            return;
        libusb_release_interface(m_handle, 0);
        libusb_close(m_handle);
        m_handle = nullptr;
    }

    UsbIo control(uint32_t code, const uint8_t request[kUsbRequestSize]) override
    {
        if (!m_handle)
            return UsbIo::Gone;
        uint8_t data[kUsbRequestSize];
        std::copy(request, request + kUsbRequestSize, data);
        int r = libusb_control_transfer(m_handle,
                                        uint8_t(LIBUSB_ENDPOINT_OUT) | uint8_t(LIBUSB_REQUEST_TYPE_VENDOR) | uint8_t(LIBUSB_RECIPIENT_INTERFACE),
                                        uint8_t((code >> 2) & 0xFF), 0, 0, data, kUsbRequestSize,
                                        link::scaledMs(kControlTimeoutMs));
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
    void tryOpen(libusb_device *dev)
    {
        libusb_config_descriptor *config = nullptr;
        if (libusb_get_active_config_descriptor(dev, &config) != 0 || !config)
            return;
        uint8_t out = 0, in = 0;
        if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0) {
            const libusb_interface_descriptor &alt = config->interface[0].altsetting[0];
            for (int e = 0; e < alt.bNumEndpoints; ++e) {
                const libusb_endpoint_descriptor &ep = alt.endpoint[e];
                if ((ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK)
                    continue;
                if ((ep.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN)
                    in = in ? in : ep.bEndpointAddress;
                else
                    out = out ? out : ep.bEndpointAddress;
            }
        }
        libusb_free_config_descriptor(config);
        if (!out || !in)
            return;
        libusb_device_handle *h = nullptr;
        if (libusb_open(dev, &h) != 0)
            return;
        libusb_set_auto_detach_kernel_driver(h, 1);
        if (libusb_claim_interface(h, 0) != 0) {
            libusb_close(h);
            return;
        }
        m_handle = h;
        m_out = out;
        m_in = in;
        link::tracef(kTrace, "usb: opened %04X:%04X", m_vendor, m_product);
    }

    UsbIo bulk(uint8_t endpoint, uint8_t *data)
    {
        if (!m_handle)
            return UsbIo::Gone;
        int moved = 0;
        int r = libusb_bulk_transfer(m_handle, endpoint, data, int(kUsbBlockSize), &moved,
                                     link::scaledMs(kBulkTimeoutMs));
        if (r == 0 && moved == int(kUsbBlockSize))
            return UsbIo::Done;
        return r < 0 ? mapError(r) : UsbIo::Other;
    }

    uint16_t m_vendor;
    uint16_t m_product;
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
