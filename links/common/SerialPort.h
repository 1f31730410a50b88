#pragma once
/**
 * @file SerialPort.h
 * A serial line over POSIX termios, as the handheld protocols need it.
 *
 * Error model: every call returns a LinkResult; after OsFail the errno and a
 * text are kept in the object (lastErrno(), lastError()). Line controls that
 * the device does not have (a pseudo-terminal has no DTR or RTS) are not
 * errors.
 *
 * Time-outs are in milliseconds and are used as given: protocol code scales
 * its waits with scaledMs() (LinkTime.h) before passing them here.
 *
 * Thread safety: one thread uses a port at a time; only the abort flag that
 * a read watches may be written by another thread.
 *
 * Pseudo-terminals: discarding pending output would also throw away bytes
 * the peer has not read yet, so discardOutput() waits for the output to
 * leave and discards nothing on such a line.
 */

#include "links/common/LinkResult.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace aq::link {

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, Two };

struct SerialSettings {
    uint32_t rate = 9600;        ///< bit/s; only the standard termios rates are accepted
    uint8_t dataBits = 8;        ///< 5 to 8
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    bool dtr = true;             ///< DTR on after opening (when the device has it)
    bool rts = false;            ///< RTS on after opening (when the device has it)
};

/** Timeout value for read(): wait without end (the abort flag still ends the wait). */
inline constexpr int kWaitForever = -1;

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    /**
     * Opens @p devicePath for reading and writing, exclusively, as a raw
     * line with the given settings. A port that was open is closed first.
     * @return Ok; Arg for a rate or framing termios cannot express (the port
     *         stays closed); OsFail when the device cannot be opened or set.
     */
    LinkResult open(const std::string &devicePath, const SerialSettings &settings);

    /** Opens the device that portDevicePath() maps @p portNumber to. */
    LinkResult openPort(int portNumber, const SerialSettings &settings);

    /** Closes the port; nothing happens when it is closed. */
    void close();

    bool isOpen() const { return m_fd >= 0; }
    const std::string &devicePath() const { return m_path; }
    const SerialSettings &settings() const { return m_settings; }

    /** Applies new line settings to the open port. */
    LinkResult configure(const SerialSettings &settings);

    /** Sets DTR or RTS; Ok also when the device has no such line. */
    LinkResult setDtr(bool on);
    LinkResult setRts(bool on);

    /**
     * Writes all @p length bytes within @p timeoutMs (0 = no limit).
     * @return Ok, Timeout (a part may have gone out), OsFail, Arg when not open.
     */
    LinkResult write(const void *data, size_t length, uint32_t timeoutMs);

    /**
     * Reads what is there, up to @p capacity bytes, waiting up to
     * @p timeoutMs for the first byte: 0 takes only what is queued,
     * kWaitForever waits without end. @p abort (may be null) is checked
     * before and during the wait.
     * @param[out] got bytes read; set on every return.
     * @return Ok (got > 0), Timeout (got == 0), Aborted, OsFail, Arg.
     */
    LinkResult read(void *buffer, size_t capacity, size_t *got, int timeoutMs,
                    const std::atomic<bool> *abort = nullptr);

    /** Reads exactly @p length bytes, each within @p perByteMs after the one before. */
    LinkResult readExact(void *buffer, size_t length, int perByteMs,
                         const std::atomic<bool> *abort = nullptr);

    /** Number of received bytes waiting in the driver (0 on error). */
    size_t inputQueued() const;

    /** Discards received bytes that were not read yet. */
    LinkResult discardInput();

    /** Waits until written bytes have left; see the file comment for pseudo-terminals. */
    LinkResult discardOutput();

    int fd() const { return m_fd; }
    int lastErrno() const { return m_errno; }
    const std::string &lastError() const { return m_error; }

private:
    LinkResult fail(const char *what);
    LinkResult setModemLine(int bit, bool on);

    int m_fd = -1;
    std::string m_path;
    SerialSettings m_settings;
    int m_errno = 0;
    std::string m_error;
};

} // namespace aq::link
