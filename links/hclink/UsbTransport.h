#pragma once
// The seam between the new generation's USB block engine and the device.
//
// The handheld's USB side is a vendor device with one bulk OUT and one bulk
// IN pipe; before every block the PC sends a 24-byte control request that
// says what comes next ('q' write, 'r' read, 'x' stop). Production reaches it
// through libusb (UsbTransportLibusb.cpp); tests install a fake that carries
// the same blocks to the simulated handheld in the same process.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace aq::hclink {

inline constexpr size_t kUsbBlockSize = 4096;
inline constexpr size_t kUsbBlockData = 4088;
inline constexpr size_t kUsbRequestSize = 24;
inline constexpr uint32_t kUsbCodeRequest = 0x80002008u;
inline constexpr uint32_t kUsbCodeReset = 0x8000200Cu;
inline constexpr uint8_t kUsbReady = 'y';
inline constexpr uint8_t kUsbWrite = 'q';
inline constexpr uint8_t kUsbRead = 'r';
inline constexpr uint8_t kUsbStop = 'x';

/** Outcome of one device call. */
enum class UsbIo {
    Done,     ///< the whole request or block went through
    Gone,     ///< the device is not connected (or access was denied)
    Failure,  ///< the device reported a general failure
    Other,    ///< anything else (time-out, short transfer)
};

/** One handheld on the USB bus. Calls come from one thread at a time. */
class UsbDevice {
public:
    virtual ~UsbDevice() = default;
    /** Finds and opens the handheld (closing any previous handle first); false when none opens. */
    virtual bool open() = 0;
    virtual void close() = 0;
    /** A control request: @p code is one of kUsbCode*, @p request its 24 bytes. */
    virtual UsbIo control(uint32_t code, const uint8_t request[kUsbRequestSize]) = 0;
    /** Writes one whole block of kUsbBlockSize bytes. */
    virtual UsbIo writeBlock(const uint8_t block[kUsbBlockSize]) = 0;
    /** Reads one whole block of kUsbBlockSize bytes. */
    virtual UsbIo readBlock(uint8_t block[kUsbBlockSize]) = 0;
};

/**
 * The device the USB engine uses. Null (the default) selects the libusb
 * device named by section Usb of hclink.ini (VendorId, ProductId, hexadecimal);
 * without those keys no USB handheld is ever found.
 */
void setUsbDevice(std::shared_ptr<UsbDevice> device);
std::shared_ptr<UsbDevice> usbDevice();

/** The libusb device for a vendor and product id (0 and 0: finds nothing). */
std::shared_ptr<UsbDevice> makeLibusbDevice(uint16_t vendorId, uint16_t productId);

/** Builds a control request: the letter (0 for none), 4, then zeros. */
void buildUsbRequest(uint8_t letter, uint8_t out[kUsbRequestSize]);

/** Load-time reset: opens the device, sends the reset query and, when it succeeds, 'y'. */
void usbAttach();

} // namespace aq::hclink
