#pragma once
// Internals of the old protocol generation: the binary frame and its serial
// link, the USB pipes, the command packets, file operations, table
// conversion, services and workers. Nothing here is exported.

#include "links/common/SerialPort.h"
#include "links/hclink/OldGeneration.h"
#include "links/hclink/hclink.h"
#include "links/hclink/UsbLookup.h"
#include "links/hclink/internal.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace aq::hclink::old {

// ---------------------------------------------------------------- frame layer

/** Results of the frame and transfer routines. */
enum FrameResult : uint32_t {
    kFrameOk = 0,
    kFrameCheck = 2,    // check or length mismatch
    kFrameTimeout = 3,  // time-out, bad answer, write failure, tries used up
    kFrameTooLong = 4,  // payload longer than the room
    kFrameStopped = 5,  // abort flag, or block 0 from the sender
};

inline constexpr uint8_t kFrameStart = '#';
inline constexpr uint8_t kFrameEnd = '$';
inline constexpr uint8_t kEscape = 0x40;
inline constexpr uint8_t kCrcSelect = 'Z';
inline constexpr uint16_t kOldLastBlock = 0xFFFF;
inline constexpr size_t kOldBlock = 256;
inline constexpr size_t kRxBuffer = 600;
inline constexpr size_t kMaxOldFrame = 1 + 4 + 2 * kOldBlock + 1 + 2;

/** Old-generation error codes (texts in the old message table). */
enum OldError : uint32_t {
    kOldErrOk = 0,
    kOldErrStopped = 5,
    kOldErrNoPort = 10,
    kOldErrNoAnswer = 11,
    kOldErrTimeout = 12,
    kOldErrTooLong = 14,
    kOldErrNotSent = 16,
    kOldErrCheck = 17,
    kOldErrNoFile = 21,
    kOldErrCreate = 22,
    kOldErrWrite = 25,
    kOldErrBadFile = 26,
    kOldErrName = 27,
    kOldErrLength = 28,
    kOldErrSpace = 33,
    kOldErrArgument = 40,
    kOldErrBusy = 512,
};

/** Builds a frame; returns its length (at most kMaxOldFrame). */
size_t encodeFrame(const uint8_t *payload, uint16_t length, uint16_t block, bool crc, uint8_t *out);

uint32_t comInit(uint16_t port, uint32_t rate);
uint32_t comRelease();
uint32_t isComInited();
uint16_t receiveByte(uint8_t *byte);
uint16_t sendByte(uint8_t byte);
bool writeBytes(const uint8_t *bytes, size_t n);
void purgePort();
uint32_t setExitTime(uint32_t first, uint32_t next);
/** @p ms is the protocol's wait; it is scaled here. */
uint32_t readByteTimed(uint8_t *byte, uint32_t ms);
uint32_t writeFrame(const uint8_t *payload, uint16_t length, uint16_t block);
uint32_t readFrame(uint8_t *buffer, uint32_t room, uint32_t *length, uint32_t *block);
uint32_t sendFrame(const uint8_t *payload, uint16_t length, uint16_t block);
uint32_t receiveFrame(uint8_t *buffer, uint32_t room, uint32_t *length, uint32_t *block);
uint32_t sendData(const uint8_t *data, uint32_t length);
uint32_t receiveData(uint8_t *buffer, uint32_t room, uint32_t *count);
/** The file stays open; the caller closes it. */
uint32_t sendFileBlocks(FILE *file, uint32_t length, bool program);
uint32_t receiveFileBlocks(FILE *file, bool program);
/** A pause of @p ms (scaled) that ends early on the abort flag. */
void pause(uint32_t ms);

// ---------------------------------------------------------------- USB pipes

/**
 * The two bulk pipes and the device handle of an old-generation handheld on
 * USB. The built-in pipes reach the device through libusb (OldUsbLibusb.cpp);
 * tests install a fake.
 */
class OldUsbPipes {
public:
    virtual ~OldUsbPipes() = default;
    /** Presence check: a device of the handheld's interface is there. */
    virtual bool present() = 0;
    /** Opens the read pipe (handheld to PC) or the write pipe. */
    virtual bool openPipe(bool write) = 0;
    virtual bool openDevice() = 0;
    /** The device description (46 bytes); false when it does not answer. */
    virtual bool describe(uint8_t out[46]) = 0;
    /** Announces a transfer of @p length bytes, direction 0x81 read or 0x80 write. */
    virtual bool announce(uint16_t length, uint8_t direction) = 0;
    virtual bool write(const uint8_t *data, size_t length) = 0;
    virtual bool read(uint8_t *data, size_t length) = 0;
    virtual void resetPipe() = 0;
    /** Closes pipe and device. */
    virtual void close() = 0;
};

/** Installs the pipes (null: the built-in libusb ones). */
void setUsbPipes(OldUsbPipes *pipes);

/**
 * The built-in pipes: the first device with VendorId and ProductId of
 * section UsbOld of hclink.ini (hexadecimal); without them nothing is found.
 */
OldUsbPipes &libusbPipes();
/** Closes the built-in pipes' device and ends their libusb session (unload). */
void releaseLibusbPipes();

/** The description's size: 4096 when bytes 43 and 44 read 0x4000 (big-endian), else 512. */
uint32_t blockSizeOf(const uint8_t description[46]);

/** A control transfer: the 8 setup bytes as they go on the bus, then the data stage. */
inline constexpr size_t kUsbSetup = 8;
inline constexpr size_t kUsbAnnounceData = 6;
inline constexpr size_t kUsbDescription = 46;
/** The description request: the device's configuration descriptor, 46 bytes in. */
void describeSetup(uint8_t setup[kUsbSetup]);
/**
 * The transfer announcement: a vendor request to interface 0 whose data stage
 * is the driver's 6-byte setup (00 00 00, length little-endian, direction).
 */
void announceSetup(uint16_t length, uint8_t direction, uint8_t setup[kUsbSetup], uint8_t data[kUsbAnnounceData]);
/** The read pipe (handheld to PC) and write pipe among interface 0's endpoints. */
bool oldPipes(const UsbEndpointInfo *endpoints, size_t count, uint8_t *in, uint8_t *out);

/** USB results. */
enum UsbResult : uint32_t {
    kUsbOk = 0,
    kUsbNoPipe = 1,
    kUsbNoDevice = 2,
    kUsbRefused = 3,
    kUsbIoFailed = 4,
    kUsbStopped = 5,
    kUsbTooLong = 10,
};

uint32_t usbBlockSize();
uint32_t usbPayloadSize();
uint32_t usbSendCommand(uint8_t command, uint8_t sub, const uint8_t *data, uint16_t length);
uint32_t usbSendData(const uint8_t *data, uint32_t length, uint16_t kind);
uint32_t usbReceiveData(uint8_t *buffer, uint32_t room, uint32_t *count, uint8_t *more);
uint32_t usbSendFile(FILE *file, uint32_t length, bool program);
uint32_t usbReceiveFile(FILE *file, bool program);
uint32_t usbReadStream(uint8_t *buffer, uint32_t length, uint32_t piece, uint32_t *count);
uint32_t getUpdateCount(uint8_t reset);

// ---------------------------------------------------------------- status record

/** ThrdStatus as the old generation fills it (548 bytes, natural layout). */
struct StatusRecord {
    uint16_t error;
    uint16_t status;
    uint32_t percent;
    uint32_t size;
    uint32_t elapsed;
    char currentFile[260];
    char manifestSource[260];
    uint32_t currentBlock;
    uint32_t blockCount;
    uint32_t reserved;
};
static_assert(sizeof(StatusRecord) == 548);

/** Library-wide state of the old generation. */
struct OldState {
    aq::link::SerialPort port;
    std::atomic<uint32_t> usb{0};
    uint16_t portNumber = 0;
    uint32_t rate = 0;
    uint8_t rx[kRxBuffer] = {};
    size_t rxPos = 0;
    size_t rxEnd = 0;
    std::atomic<uint32_t> replyWait{1000};
    std::atomic<uint32_t> byteWait{3000};
    std::atomic<uint32_t> frameTries{5};
    std::atomic<uint8_t> crcMode{0};
    std::atomic<bool> abort{false};
    std::atomic<uint32_t> updateCount{0};
    std::atomic<uint64_t> startTick{0};
    std::atomic<uint32_t> rescuePercent{0};

    // The status record; the fields that other threads read go through the
    // accessors below.
    StatusRecord record{};
    std::atomic<uint32_t> status{0};
    std::atomic<uint32_t> currentBlock{0};
    std::atomic<uint32_t> blockCount{0};
    std::atomic<uint32_t> size{0};

    std::string currentHcName;
    std::string currentTarget;
    std::string lastSendPath;
};

OldState &state();

/** Milliseconds of the monotonic clock. */
uint64_t tickMs();
/** Sets the old generation's error code; returns it. */
uint32_t setError(uint32_t code);
/** The error code with the status 0x8000 when @p failed (the export frame's failed detection). */
uint32_t setErrCode(uint16_t code, uint32_t failed);

// ---------------------------------------------------------------- commands

inline constexpr size_t kOldPacket = 23;
inline constexpr uint8_t kP = 'P';

/** Prompt text of @p key ("msg00" ...) in the current language (UTF-8). */
std::string prompt(const char *key);
/** A notice (OK) with caption msg01. */
void notice(const std::string &text);
/** A question (Yes/No) with caption msg01; true for Yes. */
bool ask(const std::string &text);
/** An error box (OK, stop icon). */
void errorBox(const std::string &caption, const std::string &text);

/** Sends a command packet (serial) or command block (USB) with optional data. */
uint32_t sendCmd(uint8_t command, uint8_t sub, const void *data = nullptr, size_t length = 0);
/** Receives up to @p room bytes of a handheld answer. */
uint32_t receive(uint8_t *buffer, uint32_t room, uint32_t *count);
/** Receives a big-endian u32 answer. */
bool receiveU32(uint32_t *value);
/** Receives a one-byte answer. */
bool receiveByteAnswer(uint8_t *value);
/** Sends bytes as they stand (data after a command). */
uint32_t sendText(const std::string &text);
/** Sends a caller's name, pattern or path after 'P' 1 or 'P' 11, in the handheld's GBK (toWire). */
uint32_t sendName(const std::string &name);
bool openAndTest(uint32_t port, uint32_t rate);
void showOnHandheld(const std::string &utf8Text);

uint32_t getFileInfo(uint32_t port, uint32_t rate, const char *pattern, HcFileInfo *out);
uint32_t getNextFileInfo(uint32_t port, uint32_t rate, HcFileInfo *out);
uint32_t getDirInfo(uint32_t port, uint32_t rate, const char *pattern, const char *listFile, uint32_t *count,
                    uint32_t *total, uint32_t namesOnly);
void makeShortName(std::string &name);
uint32_t sendFileToHc(uint32_t port, uint32_t rate, const char *hcName, const char *pcPath, uint32_t mode,
                      uint32_t overwrite);
uint32_t getHcFile(uint32_t port, uint32_t rate, const char *hcName, const char *pcPath, uint32_t overwrite);
uint32_t delHcFile(uint32_t port, uint32_t rate, const char *name, uint32_t ask);
/** Converts a 22-byte entry into the 41-byte one. */
void toInfoEx(const HcFileInfo &in, HcFileInfoEx *out);
/** Parses a 114-byte handheld file record into @p out (name filled as fillRecordName says). */
void parseFileRecord(const uint8_t *record, HcFileInfo *out);

/** Extension of a path's file name (without the dot), empty when none. */
std::string extensionOf(const std::string &path);
bool extensionIs(const std::string &path, const char *ext);
/** The path with its last character replaced by @p lower (upper case when the replaced one was). */
std::string withLastChar(const std::string &path, char lower);

// ---------------------------------------------------------------- table conversion

enum ConvResult : uint32_t {
    kConvOk = 0,
    kConvFailed = 1,
    kConvNoMemory = 8,
    kConvMissing = 90,
};

/**
 * Converts the dBASE table @p source into the handheld table @p output and,
 * when the table needs one, writes the header image @p image. @p error gets
 * a reason when it fails.
 */
uint32_t dbfToHcTable(const std::string &source, const std::string &output, const std::string &image,
                      std::string *error);
/**
 * Rebuilds the dBASE table @p output from the handheld table @p input, with
 * the header image @p image when that file exists. @p output is written
 * through a temporary file and replaced only on success.
 */
uint32_t hcTableToDbf(const std::string &input, const std::string &output, const std::string &image,
                      std::string *error);

/** Packs the dBASE characters of a numeric field into @p out ((length + 1) / 2 bytes). */
void packNumber(const uint8_t *text, size_t length, uint8_t *out);
void unpackNumber(const uint8_t *packed, size_t length, uint8_t *text);

// ---------------------------------------------------------------- services

/** Bytes of the clock text that GetHcDateTime writes (text and terminator). */
inline constexpr size_t kClockText = 20;

/** The 17-character clock text of command 53 (the PC clock when either pointer is null). */
std::string clockText(const HcDate *date, const HcTime *time);
uint32_t setHcDateTime(uint32_t port, uint32_t rate, const HcDate *date, const HcTime *time);
uint32_t getHcDateTime(uint32_t port, uint32_t rate, char *out);
uint32_t getHcSysInfo(uint32_t port, uint32_t rate, const char *textFile, HcSysInfo *record);
uint32_t hcShowInfo(uint32_t port, uint32_t rate, const char *text);
uint32_t hcMakeDir(uint32_t port, uint32_t rate, const char *path);
uint32_t hcDelDir(uint32_t port, uint32_t rate, const char *path);
uint32_t hcSetDir(uint32_t port, uint32_t rate, const char *path);
uint32_t hcGetCurDir(uint32_t port, uint32_t rate, char *out);
uint32_t sendMsgToHc(uint32_t port, uint32_t rate, const uint8_t *message, uint32_t length);
uint32_t getHcMsg(uint32_t port, uint32_t rate, const char *file);
uint32_t getMessUsb(uint32_t port, uint32_t rate, const char *file);
/** 0 done, 3 the handheld does not allow it, 1 link failure. */
uint32_t formatOrReset(uint32_t port, uint32_t rate, bool format);
/** The per-rate step: 0 answered (number filled, 10 bytes), 1 port not opened, 2 no answer. */
uint32_t getHcNum(uint32_t port, uint32_t rate, char *number);
uint32_t testHcLink(uint32_t port, uint32_t rate);

// ---------------------------------------------------------------- workers

uint32_t thrdSendFile(uint32_t port, uint32_t rate, const char *hcName, const char *pcPath, uint32_t mode,
                      uint32_t overwrite);
uint32_t thrdGetFile(uint32_t port, uint32_t rate, const char *hcName, const char *pcPath, uint32_t overwrite);
// The worker queries (queryStatus ... lastErrCode) are declared in OldGeneration.h.
uint32_t rescue(uint32_t port, uint32_t rate, const char *mapFile);
/** Waits for a finished worker thread (tests, unload). */
void joinWorker();
/**
 * Starts @p body as the worker: refused with 512 while one runs; a thread
 * that cannot start leaves the status failed, never running.
 */
uint32_t startJob(std::function<void()> body);
/** Ends a worker: the abort flag cleared, the status set, the running flag released. */
void endJob(uint32_t status);
/** Tests: the next worker start fails as if the platform had no thread for it. */
void failNextWorkerStart();
void setCurrentFile(const std::string &path);
void setManifestSource(const std::string &path);

// ---------------------------------------------------------------- manifests

/** Drive letters and the leading '\'; false when the path is no handheld path. */
bool normaliseHcPath(std::string &path);
uint32_t hasFlashDrive(uint32_t port, uint32_t rate);
uint32_t makeHcPath(uint32_t port, uint32_t rate, const std::string &path);
/** The check before a send; false after an error box. */
bool checkMif(const std::string &path);
uint32_t thrdSendMif(uint32_t port, uint32_t rate, const char *manifest, uint32_t mode, uint32_t overwrite);
uint32_t thrdGetMif(uint32_t port, uint32_t rate, const char *hcManifest, uint32_t overwrite);
uint32_t delMif(uint32_t port, uint32_t rate, const char *hcManifest, uint32_t ask);
/** The manifest on the handheld whose application is @p program. */
bool findMifOwner(uint32_t port, uint32_t rate, const std::string &program, std::string *owner);

} // namespace aq::hclink::old
