// Internal interfaces of librdrlink: transport seam, frame layer, ExFile
// layer, transfer loops and the process-wide link state. Nothing here is
// exported from the shared library (hidden visibility); the unit tests link
// the same objects statically and call these directly.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "links/common/LinkResult.h"
#include "links/rdrlink/rdrlink.h"

namespace rdr {

// The transport answers with the link libraries' one small result enum; the
// protocol functions answer with the library's result codes below, which are
// what the handheld protocol itself defines as outcomes.
using Err = aq::link::LinkResult;

// Result codes of the exports: 0 or positive on success, negative on failure.
inline constexpr int kOk = 0;
inline constexpr int kTimeout = -1;      // no answer within the time-outs
inline constexpr int kLinkError = -2;    // a wrong or damaged frame instead of the expected one
inline constexpr int kTooLong = -3;      // payload over 600 bytes
inline constexpr int kBadRate = -5;      // the clock request could not connect
inline constexpr int kCancelled = -6;    // the handheld (or the operator) cancelled the transfer
inline constexpr int kTruncated = -9;    // a file or list arrived shorter than announced
inline constexpr int kBadName = -11;     // file not found or not opened, request refused, bad name
inline constexpr int kPortError = -12;   // the port is not open or cannot be opened
inline constexpr int kReadFile = -14;    // local read error
inline constexpr int kWriteFile = -15;   // local write error
inline constexpr int kNoSource = -16;    // empty source name
inline constexpr int kBadDate = -17;
inline constexpr int kBadTime = -18;
inline constexpr int kNoModelTag = -19;  // firmware file without the model tag

constexpr std::size_t kMaxPayload = 600;
constexpr std::size_t kBlockData = 512;
constexpr std::size_t kHeaderSize = 22;
constexpr std::size_t kHeaderPacket = 23;  // 'H' + header

// ---------------------------------------------------------------- time

using Clock = std::chrono::steady_clock;

/** A protocol window (time-out) in ms, scaled; never below the frame gap. */
int windowMs(int ms);
/** A pause the protocol asks for (line settling, flash programming), scaled. */
void pause(int ms);

class Deadline {
 public:
  explicit Deadline(int ms) { restart(ms); }
  void restart(int ms) { m_end = Clock::now() + std::chrono::milliseconds(ms); }
  bool expired() const { return Clock::now() > m_end; }
  int remainingMs() const;

 private:
  Clock::time_point m_end;
};

// ---------------------------------------------------------------- transport

struct LineMode {
  uint32_t rate = 9600;
  uint8_t byteSize = 8;
  uint8_t parity = 0;    // 0 none, 1 odd, 2 even
  uint8_t stopBits = 0;  // 0 one, 1 one and a half, 2 two
};

/** Byte pipe to the handheld. Writes return once the bytes have left. */
class Transport {
 public:
  virtual ~Transport() = default;
  /** Waits up to timeoutMs for at least one byte, then takes what is queued. */
  virtual Err read(uint8_t* buf, std::size_t cap, int timeoutMs, std::size_t* got) = 0;
  /** Writes all bytes and waits until they have gone out. */
  virtual Err write(const uint8_t* buf, std::size_t len, std::size_t* written) = 0;
  /** Waits until everything written has gone out. */
  virtual Err drain() = 0;
  /** Throws away bytes received but not yet read. */
  virtual Err discardInput() = 0;
  virtual Err setMode(const LineMode& mode) = 0;
  /** Modem control lines; unsupported on lines without them (a pty). */
  virtual Err setLines(bool dtr, bool rts) = 0;
  /** Saves the line settings to be restored on close. */
  virtual Err saveSettings() = 0;
  virtual void restoreSettings() = 0;
};

/** Device path of COM(index + 1); empty when the index has no name. */
std::string portPath(int index);
std::unique_ptr<Transport> openSerial(const std::string& path, Err* err);

// ---------------------------------------------------------------- frames

/** CRC-16, polynomial 0x1021, initial 0, bits shifted in at the low end. */
uint16_t crcByte(uint16_t crc, uint8_t byte);
uint16_t crc16(const uint8_t* data, std::size_t len, uint16_t crc = 0);

extern const uint8_t kAckPack[10];

/** A data ('D') or acknowledgement ('A') frame as the PC sends it. */
std::vector<uint8_t> buildFrame(uint16_t address, uint8_t type, uint8_t seq,
                                const uint8_t* payload, std::size_t len);

/** Byte-at-a-time frame reader (states 1 to 11). */
struct Reader {
  int state = 1;
  bool ready = false;
  uint16_t address = 0;
  uint8_t type = ' ';
  uint8_t seq = 0;
  uint16_t length = 0;
  uint16_t got = 0;
  uint8_t payload[kMaxPayload + 1] = {};
  uint16_t rxCrc = 0;
  uint16_t crc = 0;

  /** Feeds one byte; true when a frame became ready. */
  bool feed(uint8_t b);
  bool crcOk() const { return rxCrc == crc; }
  void reset() { state = 1; ready = false; }
};

// ---------------------------------------------------------------- link state

/** Everything the library keeps per process (one port, one transfer). */
struct Link {
  std::unique_ptr<Transport> port;
  int portIndex = 0;
  LineMode mode;
  uint16_t address = 0;
  uint16_t station = 0;
  uint8_t seq = 1;
  uint8_t lastSeq = 0;
  int retries = 0;
  Reader reader;
  std::vector<uint8_t> rx;  // bytes read from the port, not yet fed
  std::size_t rxPos = 0;
  // Data frames that arrived while an acknowledgement was awaited; they were
  // acknowledged, so they are delivered by the next getPack.
  struct Kept {
    uint16_t address;
    std::vector<uint8_t> payload;
  };
  std::deque<Kept> pending;
  uint16_t lastAddress = 0;  // address field of the last data frame delivered
  // ExFile transfer state
  uint16_t block = 1;
  bool exOpen = false;
  bool sent = false;
  // Connection handle of CreateConnect
  int handle = -1;
  // Wire statistics (for the benchmark)
  uint64_t bytesOut = 0, bytesIn = 0, framesOut = 0, framesIn = 0;
};

Link& link();

int openPort(int index);
int openPortOn(std::unique_ptr<Transport> transport, int index);
int setComMode(uint32_t rate, uint8_t byteSize, uint8_t parity, uint8_t stopBits);
int closePort();
int putPack(const uint8_t* payload, uint32_t length, int tries);
/** Receives one new data frame; out must hold 600 bytes. */
int getPack(uint8_t* out);
/** Speed byte of the wake-up sequence (0 for a rate without one). */
uint8_t speedByte(uint32_t rate);

// ---------------------------------------------------------------- requests, ExFile

int sendClientReq(int type, const uint8_t* text, std::size_t len);
int openExFile(int direction, uint8_t* header, std::size_t headerCap);
int writeExFile(const uint8_t* data, int length);
/** Next block; out must hold 513 bytes. */
int readExFile(uint8_t* out);
int closeExFile(int direction);

/** The 22-byte header for a handheld name (GBK bytes); false when the name does not fit 8.3. */
bool buildHeaderName(const std::string& gbkName, uint8_t header[kHeaderSize]);

// ---------------------------------------------------------------- dialog seam

enum class DialogKind { send = 0, receive = 1, update = 2 };
void setDialogHook(const RdrDialogHook* hook);
void uiOpen(DialogKind kind, const char* caption);
void uiText(int item, const std::string& text);
void uiProgress(int percent);
bool uiCancelled();
void uiClose(int result);
void uiBeep();
bool uiActive();

// ---------------------------------------------------------------- transfers

/** Converts UTF-8 to GBK; false when the text is not valid UTF-8 or has no GBK form. */
bool toGbk(const std::string& utf8, std::string* gbk);

int sendOneFile(const std::string& localPath, const std::string& handheldName);
int receiveOneFile(const std::string& handheldName, const std::string& localPath);
int runFileList(bool sending, const char* localList, const char* handheldList,
                int portIndex, uint32_t rate, uint16_t station);
int runUpdate(int portIndex, const char* firmwarePath);

// ---------------------------------------------------------------- texts

/** Operator text of an error number without its sign (UTF-8); "" when unknown. */
const char* errorText(int index);
const char* versionText();
const char* dateText();

}  // namespace rdr
