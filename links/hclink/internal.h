#pragma once
// Internals of hclink shared by its source files. Nothing here is exported.

#include "links/common/SerialPort.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace aq::hclink {

inline constexpr char kTrace[] = "hclink";

// ---------------------------------------------------------------- frames

inline constexpr size_t kBlockSize = 256;
inline constexpr uint32_t kLastBlock = 0xFFFFFFFFu;
inline constexpr size_t kMaxFrame = 1 + 8 + 2 * kBlockSize + 1 + 4;  // 526
inline constexpr uint8_t kAckOk = 0x00;
inline constexpr uint8_t kAckResend = 0x0F;

/** The text frame: '#', 8 digits of the block number, escaped payload, '$', 4 check digits. */
size_t encodeHexFrame(uint32_t block, const uint8_t *payload, size_t length, uint8_t *out /* kMaxFrame */);

/** Value of a hexadecimal digit as the handheld reads it ('0'-'9', else c - 0x37). */
inline uint32_t hexDigitValue(uint8_t c)
{
    return (c >= '0' && c <= '9') ? uint32_t(c - '0') : uint32_t(uint8_t(c - 0x37));
}

/** Byte-by-byte reader of text frames; the caller owns the time-outs. */
class HexFrameParser {
public:
    enum class State { WaitStart, Digits, Payload, Check, Complete, Ignore };
    enum class Result { Frame, CheckError, Incomplete };

    void reset();
    void feed(uint8_t byte);
    State state() const { return m_state; }
    /** What the bytes so far amount to (called when the bytes stop). */
    Result result() const;
    uint32_t block() const;
    const uint8_t *payload() const { return m_data + 8; }
    size_t payloadLength() const { return m_stored > 8 ? m_stored - 8 : 0; }

private:
    State m_state = State::WaitStart;
    uint8_t m_data[8 + kBlockSize] = {};
    size_t m_stored = 0;
    uint8_t m_check[4] = {};
    size_t m_checkCount = 0;
    bool m_escape = false;
    uint16_t m_crc = 0;
};

// ---------------------------------------------------------------- transports

struct TransferOptions {
    uint32_t replyTimeoutMs = 1000;
    uint32_t tries = 3;
};

/** Engine status values. */
enum EngineStatus : uint32_t {
    kEngineOk = 0,
    kEngineLinkFailure = 1,
    kEngineAborted = 2,      // serial: aborted by the caller; USB: device gone
    kEngineTooMuchData = 3,
    kEngineFileError = 4,
    kEngineBrokeOff = 5,
    kEngineUsbAborted = 6,
    kEngineOpen = 7,
};

/** Counters for benchmarks and tests. */
struct EngineStats {
    uint64_t framesWritten = 0;  // including repeats and abort frames
    uint64_t framesRead = 0;     // complete frames, good or bad
    uint64_t blocksMoved = 0;
    uint64_t wireBytesOut = 0;
    uint64_t wireBytesIn = 0;
};

/** The four transfer primitives, percent and abort, shared by serial and USB. Results: true success. */
class BlockTransport {
public:
    virtual ~BlockTransport() = default;
    virtual bool sendMemory(const uint8_t *data, uint32_t length, uint32_t *done, const TransferOptions *opt) = 0;
    virtual bool receiveMemory(uint8_t *buffer, uint32_t length, uint32_t *done, const TransferOptions *opt) = 0;
    /** From the file's position; @p length 0 = to the end of the file. */
    virtual bool sendFile(FILE *file, uint32_t length, uint32_t *done, const TransferOptions *opt) = 0;
    /** @p length 0 = unknown. */
    virtual bool receiveFile(FILE *file, uint32_t length, uint32_t *done, const TransferOptions *opt) = 0;
    virtual void setAbort() = 0;
    virtual uint32_t percent() const = 0;
    /** Status of the last run (EngineStatus). */
    virtual uint32_t lastStatus() const = 0;
};

/**
 * What the serial and USB engines share: the entry points' argument checks
 * (each then runs the engine's own transfer), the stop flag, the run's status
 * and the block progress behind percent().
 */
class BlockEngine : public BlockTransport {
public:
    bool sendMemory(const uint8_t *data, uint32_t length, uint32_t *done, const TransferOptions *opt) final;
    bool receiveMemory(uint8_t *buffer, uint32_t length, uint32_t *done, const TransferOptions *opt) final;
    bool sendFile(FILE *file, uint32_t length, uint32_t *done, const TransferOptions *opt) final;
    bool receiveFile(FILE *file, uint32_t length, uint32_t *done, const TransferOptions *opt) final;
    void setAbort() final { m_abort.store(true); }
    uint32_t percent() const final;
    uint32_t lastStatus() const final { return m_status.load(); }

    const EngineStats &stats() const { return m_stats; }
    void resetStats() { m_stats = {}; }

protected:
    enum class Kind { Memory, File };
    /** One transfer; the arguments are checked. */
    virtual bool run(bool sending, Kind kind, uint8_t *memory, FILE *file, uint32_t length, uint32_t *done,
                     const TransferOptions *opt) = 0;
    /** Ends the open run with @p s (the first end counts). */
    void setStatus(uint32_t s);

    std::atomic<bool> m_abort{false};
    std::atomic<uint32_t> m_blockNo{0};
    std::atomic<uint32_t> m_blockCount{0};
    std::atomic<uint32_t> m_status{kEngineOk};
    EngineStats m_stats;
};

/** The serial block engine over one COM port. */
class SerialEngine final : public BlockEngine {
public:
    /** Opens COM<port> (1 to 4) at one of 9600, 38400, 57600, 115200. */
    bool open(uint16_t port, uint32_t rate);
    /** Opens a device path directly (tests, benchmarks). */
    bool openPath(const std::string &path, uint32_t rate);
    void close();
    bool isOpen() const { return m_port.isOpen(); }

private:
    enum class Wait { Ok, Timeout, Aborted };
    enum class Frame { Ok, CheckError, Timeout, Incomplete, Aborted };
    enum class Block { Ok, Failed, Aborted, BrokeOff };

    Wait getByte(uint8_t *byte, uint32_t timeoutMs, bool abortable);
    bool writeAll(const uint8_t *data, size_t length);
    Frame readFrame(uint32_t firstByteTimeoutMs);
    Block sendBlock(uint32_t block, const uint8_t *data, size_t length, bool fromFile);
    Block receiveBlock();
    bool run(bool sending, Kind kind, uint8_t *memory, FILE *file, uint32_t length, uint32_t *done,
             const TransferOptions *opt) override;

    aq::link::SerialPort m_port;
    uint8_t m_in[1024] = {};
    size_t m_inPos = 0;
    size_t m_inFill = 0;
    uint8_t m_frame[kMaxFrame] = {};
    HexFrameParser m_parser;
    TransferOptions m_opt;
};

class UsbDevice;

/** The USB block engine: 4096-byte blocks over the device of usbDevice() (UsbTransport.h). */
class UsbEngine final : public BlockEngine {
private:
    /** The transfer options do not apply to USB. */
    bool run(bool sending, Kind kind, uint8_t *memory, FILE *file, uint32_t length, uint32_t *done,
             const TransferOptions *opt) override;
    uint32_t request(UsbDevice &device, uint8_t letter, bool checkAbort);
    uint32_t moveBlock(UsbDevice &device, bool write, bool checkAbort);

    uint8_t m_block[4096] = {};
};

// ---------------------------------------------------------------- messages

enum class Language { Chinese, English };

/** Error texts by code and prompt texts by key ("msg00" ...), each at most 49 bytes. */
class MessageTable {
public:
    /** Loads the new (or old) generation's table as the settings say. */
    void load(bool oldGeneration, Language language, const std::string &languageText,
              const class IniLookup &ini);
    /** Text of an error code; false when the code has no slot. */
    bool errorText(uint32_t code, std::string *text) const;
    std::string prompt(const std::string &key) const;

private:
    std::map<uint32_t, std::string> m_errors;
    std::map<std::string, std::string> m_prompts;
};

/** Reads hclink.ini values (a thin view, so tests can feed text). */
class IniLookup {
public:
    virtual ~IniLookup() = default;
    /** The value, or empty when absent. */
    virtual std::string get(const std::string &section, const std::string &key) const = 0;
};

/** Language choice: `language` of INFO, else the locale environment. */
void chooseLanguage(const IniLookup &ini, Language *language, std::string *text);

// ---------------------------------------------------------------- library state

inline constexpr uint32_t kStatusIdle = 0;
inline constexpr uint32_t kStatusRunning = 1;
inline constexpr uint32_t kStatusFailed = 0x8000;

enum ErrorCode : uint32_t {
    kErrOk = 0,
    kErrCommand = 2,
    kErrUserAbort = 5,
    kErrNoLink = 10,
    kErrSend = 19,
    kErrNoFile = 21,
    kErrOpenFile = 22,
    kErrName = 27,
    kErrSpace = 33,
    kErrReceive = 36,
    kErrArgument = 40,
    kErrFolder = 41,
    kErrMif = 42,
    kErrThread = 43,
    kErrNotSupported = 4096,
};

struct LinkState {
    std::atomic<uint32_t> opened{0};
    std::atomic<uint16_t> port{0};
    std::atomic<uint32_t> rate{0};
    std::atomic<uint32_t> running{0};
    std::atomic<uint32_t> status{kStatusIdle};
    std::atomic<uint32_t> error{kErrOk};
    std::atomic<uint32_t> percent{0};
};

struct Library {
    std::atomic<uint8_t> linkMode{3};
    std::atomic<uint32_t> linkPort{0};
    std::atomic<uint32_t> linkRate{115200};
    std::atomic<uint32_t> authority{0};
    std::atomic<uint32_t> autopak{0};
    std::atomic<uint32_t> adaptTime{50};

    LinkState link;
    std::mutex runningLock;
    std::mutex statusLock;

    std::mutex tableLock;
    MessageTable newTable;
    MessageTable oldTable;

    SerialEngine serial;
    UsbEngine usb;

    // The old generation's own last error code.
    std::atomic<uint32_t> oldError{kErrOk};
};

Library &lib();

/** Process attach and detach (called by the shared library's constructor and destructor). */
void attach();
void detach();

/** Path of hclink.ini. */
std::string settingsPath();
/** Reads authority, autopak and adapttime. */
void loadSettings();
/** Loads both message tables (load and ConvertLanguage). */
void loadMessages();

/** Claims the worker's running flag; false when a worker already runs. */
bool claimRunning();
void releaseRunning();

/** Claims the status word; false when it was already 1 (busy). */
bool claimStatus();
void finishOk();
void finishFailed(uint32_t code);

/** Opening and closing of the new generation's port (ComInit, detection). */
bool openLink(uint16_t port, uint32_t rate);
void closeLink();
/** The engine of the opened port. */
BlockTransport &transport();

// ---------------------------------------------------------------- commands

inline constexpr size_t kCmdPacketSize = 24;
inline constexpr uint8_t kCmdLinkTest = 15;
inline constexpr uint8_t kCmdEndSend = 16;
inline constexpr uint8_t kCmdP = 'P';

/** Builds a command packet (data cut to 20 bytes). */
void buildCmdPacket(uint8_t command, uint8_t sub, const void *data, size_t length, uint8_t out[kCmdPacketSize]);
/** Whether the handheld answers this command with a 3-byte reply. */
bool commandHasReply(uint8_t command, uint8_t sub);
/**
 * Sends a command packet on the opened port and, for commands with a reply,
 * receives and checks it. @p replyStatus (may be null) gets the status byte.
 */
bool sendCommand(uint8_t command, uint8_t sub, const void *data, size_t length, const TransferOptions *opt,
                 uint8_t *replyStatus);
/** Command 15 with adapttime and one try. */
bool linkTest();

// ---------------------------------------------------------------- detection

/** Link detection; false when no handheld answered. */
bool detect(uint32_t *port, uint32_t *rate, uint8_t *generation);
/** Detection for a detecting export: on failure records error 10 for the current generation. */
bool detectForExport();

// ---------------------------------------------------------------- old generation

namespace old {
/** Probe of the old generation: this build finds no old-generation handheld. */
bool probe();
} // namespace old

// ---------------------------------------------------------------- cross-process area

/** The instance counter of GetDllVer (shared between processes). */
uint32_t dllVersionGuard(void *window, bool withWindow);
void attachSharedArea();
void detachSharedArea();

using RestoreCallback = void (*)(void *context, uint64_t window);
void setRestoreHook(RestoreCallback cb, void *context);

} // namespace aq::hclink
