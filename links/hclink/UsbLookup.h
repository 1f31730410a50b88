#pragma once
// Finding a handheld on the USB bus, shared by both generations' libusb
// devices. Linux has no driver class to enumerate, so a handheld is the
// first device with the vendor and product id of its section in hclink.ini
// whose interface 0 has the bulk pipes its generation uses. This header
// keeps libusb out of its callers: the choice of pipes is a plain function
// over the interface's endpoints, testable without a bus.

#include <cstddef>
#include <cstdint>

struct libusb_context;
struct libusb_device_handle;

namespace aq::hclink {

// The vendor driver sets no time-outs; we bound every call (times
// AQ_LINK_TIME_SCALE) so a hung device cannot hold a caller or worker for ever.
inline constexpr uint32_t kUsbBulkTimeoutMs = 10000;
inline constexpr uint32_t kUsbControlTimeoutMs = 2000;

struct UsbIds {
    uint16_t vendor = 0;
    uint16_t product = 0;
    /** Without both ids no handheld is ever found. */
    bool configured() const { return vendor != 0 || product != 0; }
};

/** VendorId and ProductId (hexadecimal) of @p section of hclink.ini; 0 when absent or not a number. */
UsbIds usbIdsFromSettings(const char *section);

/** One endpoint of interface 0: bEndpointAddress and bmAttributes. */
struct UsbEndpointInfo {
    uint8_t address = 0;
    uint8_t attributes = 0;
};

/** Chooses the IN and OUT endpoint addresses among @p count endpoints; false when they are not there. */
using UsbPipeChoice = bool (*)(const UsbEndpointInfo *endpoints, size_t count, uint8_t *in, uint8_t *out);

/** The first bulk IN and the first bulk OUT endpoint. */
bool firstBulkPipes(const UsbEndpointInfo *endpoints, size_t count, uint8_t *in, uint8_t *out);

/** An opened handheld: interface 0 claimed (the kernel's driver detached), and its two pipes. */
struct UsbOpened {
    libusb_device_handle *handle = nullptr;
    uint8_t in = 0;
    uint8_t out = 0;
};

/**
 * Opens the first device with @p ids whose interface 0 offers the pipes that
 * @p choose picks and that opens and lets us claim the interface. False (and
 * nothing open) when none does, at once when @p ids are not configured.
 */
bool openUsbHandheld(libusb_context *context, UsbIds ids, UsbPipeChoice choose, UsbOpened *opened);

/** Releases interface 0 and closes the handle; null is allowed. */
void closeUsbHandheld(libusb_device_handle *&handle);

} // namespace aq::hclink
