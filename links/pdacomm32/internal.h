#pragma once
/*
 * Internals of libpdacomm32: the link state, the transport seam, the frame
 * and message layer, the transfer steps, the settings and the error report.
 * Nothing here is exported; the library is built with -fvisibility=hidden.
 */

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pdc {

/** The library's name in the trace. */
inline constexpr char kTrace[] = "pdacomm32";

/** The small internal error enum; exports map it to the library's codes. */
enum class Status { Ok, Arg, OsFail, Timeout, Protocol, Unsupported };

/**
 * Byte transport under the frame layer. The real one is a termios serial
 * port; tests use an in-memory one.
 */
class Transport {
public:
    virtual ~Transport() = default;
    /** One byte, waiting at most @p timeoutMs (0: only what has arrived). */
    virtual Status readByte(uint8_t &byte, int timeoutMs) = 0;
    virtual Status write(const uint8_t *data, size_t length) = 0;
    /** Waits until everything written has left (a pty: reached the peer's queue). */
    virtual void drain() = 0;
    virtual void discardInput() = 0;
    /** Drops output still queued; drains first so a pty peer loses nothing it should read. */
    virtual void discardOutput() = 0;
};

/** Opens a serial port by number at @p baud bit/s (raw 8N1, exclusive). */
using PortOpener = std::function<std::unique_ptr<Transport>(int port, int baud)>;

/** The termios opener: port n goes to the device of the port map. */
std::unique_ptr<Transport> openSerialPort(int port, int baud);

/** Device path of port @p port (links/common's port map). */
std::string devicePathForPort(int port);

/** Milliseconds of @p ticks 55 ms ticks, scaled by the link time scale. */
int ticksToMs(int ticks);
/** A plain millisecond wait scaled the same way. */
int scaledMs(int ms);
void sleepMs(int ms);

// ---------------------------------------------------------------- link state

struct Link {
    std::unique_ptr<Transport> port;
    PortOpener opener;             ///< empty: openSerialPort
    uint16_t portNo = 0;
    uint16_t speedCode = 0;
    bool linkOpen = false;
    bool crcMode = false;
    int frameRetries = 5;
    int blockSize = 256;
    int answerWait = 5;            ///< ticks
    int byteWait = 5;              ///< ticks
    char handheldNo[3] = {0, 0, 0};
    bool resetPending = false;
    uint16_t cmdWords[16] = {};
};

/** The library-wide link (one link per loaded library). */
Link &theLink();

/** Closes the port of @p link (the end of every export). */
void closePort(Link &link);

// --------------------------------------------------------------- frame layer

/** CRC-16/XMODEM. */
uint16_t crc16(const uint8_t *data, size_t length, uint16_t crc = 0);

/** The bytes of one frame on the wire (start to check). */
std::vector<uint8_t> encodeFrame(const uint8_t *payload, size_t length, uint16_t block, bool crc);

/** The bytes of one command packet: command, first parameter, count, words. */
std::vector<uint8_t> commandPacket(uint8_t command, uint8_t first, const std::vector<uint16_t> &words);

int cominit(Link &link, int port, int speedCode);
int sendFrame(Link &link, const uint8_t *payload, size_t length, uint16_t block);
int receiveFrame(Link &link, uint8_t *buffer, size_t capacity, size_t &length, uint16_t &block);
int sendFrameRetry(Link &link, const uint8_t *payload, size_t length, uint16_t block);
int receiveFrameRetry(Link &link, uint8_t *buffer, size_t capacity, size_t &length, uint16_t &block);
int sendMessage(Link &link, const uint8_t *data, size_t total);
int receiveMessage(Link &link, uint8_t *buffer, size_t capacity, size_t &total);
/** Sends a command packet with the words stored in link.cmdWords. */
int sendCommand(Link &link, uint8_t command, uint8_t first, uint8_t count);
/** Command with words given here; stores them in link.cmdWords first. */
int sendCommandWords(Link &link, uint8_t command, uint8_t first, const std::vector<uint16_t> &words);
/** Command then an answer message of at most @p capacity bytes. */
int ask(Link &link, uint8_t command, uint8_t first, uint8_t *answer, size_t capacity, size_t &got);
/** 0 and below give 0, 1 gives 20, 2 and more give -1. */
int transferCode(int result);

/** Asks whether the handheld can check with CRC-16 (command 77). */
bool crcQuery(Link &link);

int openLink(Link &link, int speed, int port);
bool greet(Link &link, const char *machineNo8);
int readHandheldNumber(Link &link);
int endCommunication(Link &link, int flag);

/** Maps the caller's speed argument to a speed code; 0 when unsupported. */
int speedCodeFor(int speed);
/** bit/s of a speed code; 0 when unknown. */
int baudForCode(int code);

/** Integer / decimal number read from a not necessarily terminated answer. */
double answerNumber(const uint8_t *answer, size_t got, size_t from);

// -------------------------------------------------------------- files, texts

/** A file written under a temporary name and renamed over the target on commit. */
class SafeFile {
public:
    explicit SafeFile(std::string target);
    ~SafeFile();
    SafeFile(const SafeFile &) = delete;
    SafeFile &operator=(const SafeFile &) = delete;
    bool open();                         ///< creates the temporary file
    bool write(const void *data, size_t length);
    bool writeAt(long offset, const void *data, size_t length);
    bool commit();                       ///< flush, close, rename
    void discard();
    const std::string &target() const { return m_target; }
    const std::string &tempPath() const { return m_temp; }

private:
    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
};

/** Reads a whole file; false when missing or unreadable. */
bool readFile(const std::string &path, std::vector<uint8_t> &out, size_t limit = SIZE_MAX);
bool fileExists(const std::string &path);
/** @p path, or a file of the same folder whose name differs only by case. */
std::string resolveCase(const std::string &path);
/** The name with its extension replaced by @p ext (which starts with '.'). */
std::string replaceExtension(const std::string &name, const std::string &ext);
/** The name with @p ext added when it has none. */
std::string defaultExtension(const std::string &name, const std::string &ext);
bool hasFolder(const std::string &name);

bool utf8ToGbk(const std::string &in, std::string &out);
bool gbkToUtf8(const std::string &in, std::string &out);
/**
 * GBK bytes as UTF-8, never failing: every GBK character is converted, and a
 * byte that begins none (a character cut at a field's end, a stray byte)
 * stays as it stands.
 */
std::string gbkToUtf8Passing(const std::string &in);
/**
 * UTF-8 text as GBK, taking back what gbkToUtf8Passing let through: a byte
 * that begins no UTF-8 character but may begin a GBK one (0x81 to 0xFE)
 * stays as it stands. False for any other stray byte and for a character
 * GBK lacks.
 */
bool utf8ToGbkPassing(const std::string &in, std::string &out);

/** Settings of pdacomm.ini, section SETUP. */
struct Settings {
    std::string installPath;
    std::string workPath;
};
Settings &settings();
void readSettings();
/** Folder of the loaded library (dladdr). */
std::string libraryFolder();
/** A bare name in the work folder, else the install folder; any other unchanged. */
std::string lookupFile(const std::string &name);
/** InstallPath/name, or the name alone when InstallPath is empty. */
std::string installFile(const std::string &name);

const char *stringText(int id);
const char *errorText(int code);
int shownCode(int code);

/** The message seam (links/common's hook): headless unless a host registered one. */
void showBox(const std::string &text, const std::string &caption, bool error = false);

/** Local time as asctime text (ends with a line end). */
std::string asctimeNow();

// ------------------------------------------------------------- export frame

/** Runs one export under the library lock; nothing thrown leaves the C ABI. */
int runExport(const std::function<int()> &body) noexcept;
/** Start of every export but cominit, GetDLLVersion and LastErrorMsg. */
void beginExport(const char *reportName, int flags);
/** The error report: ends the link, writes the report line, shows the box. */
int errorReport(int code);
/** The success end: closes the port and resets the report line. */
int succeed();
/** Replaces the report line (bounded, cut on a character boundary). */
void setReportLine(const std::string &line);
const std::string &reportLine();
/** printf into a std::string. */
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// ------------------------------------------------------------------ transfers

/** State of the transfer steps between the steps of one export. */
struct Transfer {
    uint8_t params[7] = {};
    bool paramsLoaded = false;
    std::vector<uint16_t> resident;      ///< codes held by the handheld itself
    std::vector<uint16_t> chars;         ///< codes to send, in order first met
    bool font16 = false;                 ///< 16x16 glyphs and the ASCII font
    std::vector<bool> seen = std::vector<bool>(65536);      ///< codes in chars
    std::vector<bool> residentSet = std::vector<bool>(65536);
    int64_t used = 0;
    int64_t total = 0;
    bool tooManyChars = false;
};
Transfer &theTransfer();
void resetTransfer();

constexpr size_t kMaxChars = 4000;

int loadHandheldFiles(Link &link);
int readProgramCodes(const std::string &program);
void collectCodes(const uint8_t *text, size_t length);
int checkStructures(const std::string &program, const std::string &dbA, const std::string &dbB);
void memInit();
int memTake(int64_t n);
void memRecords(int64_t size, int64_t count);
int64_t fitsInPage(int64_t size);
/** The two system amounts of the parameter record added. */
int64_t systemMemory();
int newPage(Link &link);
int sendProgram(Link &link, const std::string &program);
int sendInfo(Link &link, const uint8_t info[40]);
int sendDatabase(Link &link, const std::string &table, char letter);
int sendCharacters(Link &link);
int readMachineNumber(Link &link, char out[9]);
int receiveInfo(Link &link, uint8_t out[40]);
/** Receives one database into @p out (committed by the caller). */
int receiveDatabase(Link &link, SafeFile &out, char letter);

/** A dBASE table's header turned into the handheld's header. */
struct HandheldTable {
    std::vector<uint8_t> header;         ///< 16 + 16 per field
    uint32_t records = 0;
    uint16_t headerLength = 0;           ///< of the dBASE table
    uint16_t recordLength = 0;           ///< of the dBASE table
    uint16_t packedSize = 0;
    int fields = 0;
};
/** false when the dBASE header is not a usable table. */
bool convertHeader(const uint8_t *dbf, size_t length, HandheldTable &out, bool collect);
/** Field count of a dBASE header; -1 when the header is not usable. */
int dbfFieldCount(const uint8_t *dbf, size_t length);
void packRecords(const HandheldTable &t, const uint8_t *raw, size_t count, uint8_t *packed, bool collect);
void unpackRecords(const HandheldTable &t, const uint8_t *packed, size_t count, uint8_t *raw);
void packNumeric(const uint8_t *text, int length, uint8_t *packed);
void unpackNumeric(const uint8_t *packed, int length, uint8_t *text);

} // namespace pdc
