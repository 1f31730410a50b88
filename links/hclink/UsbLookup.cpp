// Finding and opening a handheld on the USB bus through libusb-1.0.
#include "links/hclink/UsbLookup.h"

#include "links/common/IniFile.h"
#include "links/common/Trace.h"
#include "links/hclink/internal.h"

#include <libusb-1.0/libusb.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace aq::hclink {

namespace {

// Finds a handheld by the ids in the settings and opens it for the USB devices of this library.
// openUsbHandheld() walks the bus, and tryOpen() reads a matching device's endpoints, lets the
// caller's function choose the pipes, then opens the device and claims interface 0. The handle
// passes to the caller, who gives it back through closeUsbHandheld().
uint16_t hexId(const std::string &text)
{
    char *end = nullptr;
    unsigned long v = std::strtoul(text.c_str(), &end, 16);
    // Text without hex digits and values above 0xFFFF both give 0, the "not set" id, rather than a
    // truncated number that could match another device.
    return (end == text.c_str() || v > 0xFFFF) ? 0 : uint16_t(v);
}

bool isBulk(const UsbEndpointInfo &e)
{
    return (e.attributes & LIBUSB_TRANSFER_TYPE_MASK) == LIBUSB_TRANSFER_TYPE_BULK;
}

bool isIn(const UsbEndpointInfo &e)
{
    return (e.address & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
}

// The endpoints of interface 0 (first alternate setting); false when the
// configuration cannot be read or has no interface.
bool interfaceEndpoints(libusb_device *device, std::vector<UsbEndpointInfo> *endpoints)
{
    libusb_config_descriptor *config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != 0 || !config)
        return false;
    bool ok = config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0;
    if (ok) {
        const libusb_interface_descriptor &alt = config->interface[0].altsetting[0];
        for (int e = 0; e < alt.bNumEndpoints; ++e)
            endpoints->push_back({alt.endpoint[e].bEndpointAddress, alt.endpoint[e].bmAttributes});
    }
    // The endpoints were copied out as values, so the descriptor can be freed on both outcomes.
    libusb_free_config_descriptor(config);
    return ok;
}

bool tryOpen(libusb_device *device, UsbPipeChoice choose, UsbOpened *opened)
{
    std::vector<UsbEndpointInfo> endpoints;
    uint8_t in = 0, out = 0;
    // Pipes are checked from the descriptors first, so a device without them is never opened.
    if (!interfaceEndpoints(device, &endpoints) || !choose(endpoints.data(), endpoints.size(), &in, &out))
        return false;
    libusb_device_handle *h = nullptr;
    if (libusb_open(device, &h) != 0)
        return false;
    // Must come before the claim, which is when libusb detaches a kernel driver; the claim's
    // result then decides.
    libusb_set_auto_detach_kernel_driver(h, 1);
    if (libusb_claim_interface(h, 0) != 0) {
        libusb_close(h);
        return false;
    }
    // Filled in only after the claim, so a non-null handle means the interface is held.
    opened->handle = h;
    opened->in = in;
    opened->out = out;
    return true;
}

} // namespace

UsbIds usbIdsFromSettings(const char *section)
{
    UsbIds ids;
    ids.vendor = hexId(link::iniReadString(settingsPath(), section, "VendorId", ""));
    ids.product = hexId(link::iniReadString(settingsPath(), section, "ProductId", ""));
    return ids;
}

bool firstBulkPipes(const UsbEndpointInfo *endpoints, size_t count, uint8_t *in, uint8_t *out)
{
    *in = 0;
    *out = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!isBulk(endpoints[i]))
            continue;
        uint8_t &slot = isIn(endpoints[i]) ? *in : *out;
        // The first match wins, with 0 meaning "none yet": endpoints 0x81, 0x02, 0x83 give in 0x81
        // and out 0x02.
        if (!slot)
            slot = endpoints[i].address;
    }
    return *in && *out;
}

bool openUsbHandheld(libusb_context *context, UsbIds ids, UsbPipeChoice choose, UsbOpened *opened)
{
    *opened = UsbOpened{};
    if (!ids.configured() || !context)
        return false;
    libusb_device **list = nullptr;
    ssize_t n = libusb_get_device_list(context, &list);
    // A negative count, libusb's error result, skips the loop. A matching device that fails to
    // open leaves the handle null, so the search goes on.
    for (ssize_t i = 0; i < n && !opened->handle; ++i) {
        libusb_device_descriptor d{};
        if (libusb_get_device_descriptor(list[i], &d) != 0 || d.idVendor != ids.vendor || d.idProduct != ids.product)
            continue;
        tryOpen(list[i], choose, opened);
    }
    // Drops the list's device references; an open handle keeps its own, so the chosen device stays
    // valid.
    if (list)
        libusb_free_device_list(list, 1);
    if (opened->handle)
        link::tracef(kTrace, "usb: opened %04X:%04X", ids.vendor, ids.product);
    return opened->handle != nullptr;
}

void closeUsbHandheld(libusb_device_handle *&handle)
{
    if (!handle)
        return;
    libusb_release_interface(handle, 0);
    libusb_close(handle);
    // Clears the caller's own variable through the reference, so closing twice does nothing.
    handle = nullptr;
}

} // namespace aq::hclink
