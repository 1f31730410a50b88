#pragma once
/**
 * @file PtyPair.h
 * A pseudo-terminal pair for simulated handhelds.
 *
 * The library under test opens slavePath() like a serial device; the
 * simulator reads and writes the master side, usually from a SimThread.
 * The pair keeps a slave descriptor of its own open, so the library may
 * close and reopen the port without the master seeing a hang-up, and sets
 * the line raw at once (a pseudo-terminal starts cooked and would echo).
 *
 * Waits here are real milliseconds (not scaled): a simulator waits for the
 * library with generous limits and checks its stop flag in between.
 */

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace aq::sim {

class PtyPair {
public:
    PtyPair() = default;
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    /** Opens the pair; on failure returns false and @p error (may be null) says why. */
    bool open(std::string *error = nullptr);
    void close();
    bool isOpen() const { return m_master >= 0; }

    /** Path of the slave side, e.g. "/dev/pts/5" (what the library opens). */
    const std::string &slavePath() const { return m_slavePath; }
    int masterFd() const { return m_master; }

    /** One byte within @p timeoutMs; -1 on time-out or error. @p stop (may be null) ends the wait early. */
    int readByte(int timeoutMs, const std::atomic<bool> *stop = nullptr);

    /** Up to @p capacity bytes, waiting up to @p timeoutMs for the first; returns the count (0 on time-out). */
    size_t readSome(uint8_t *buffer, size_t capacity, int timeoutMs, const std::atomic<bool> *stop = nullptr);

    /** Exactly @p length bytes, each within @p perByteMs; false when they did not all come. */
    bool readExact(uint8_t *buffer, size_t length, int perByteMs, const std::atomic<bool> *stop = nullptr);

    /** Writes all bytes; false on error. */
    bool write(const void *data, size_t length);
    bool write(const std::vector<uint8_t> &data) { return write(data.data(), data.size()); }
    bool write(const std::string &data) { return write(data.data(), data.size()); }

    /** Reads and drops whatever the library has written so far. */
    void drainInput();

    /** Bytes the master has read and written since open (the wire, as the simulator saw it). */
    uint64_t bytesRead() const { return m_bytesRead; }
    uint64_t bytesWritten() const { return m_bytesWritten; }

private:
    int m_master = -1;
    int m_slaveKeep = -1;
    std::string m_slavePath;
    uint64_t m_bytesRead = 0;
    uint64_t m_bytesWritten = 0;
    // Bytes read from the master and not handed out yet (one read per burst, not per byte).
    uint8_t m_buf[4096] = {};
    size_t m_bufPos = 0;
    size_t m_bufFill = 0;
};

/**
 * A simulator body running in its own thread until it returns or stop()
 * is called; the body receives the stop flag and should check it at least
 * every few tens of milliseconds (the PtyPair waits take it).
 */
class SimThread {
public:
    SimThread() = default;
    ~SimThread();
    SimThread(const SimThread &) = delete;
    SimThread &operator=(const SimThread &) = delete;

    void start(std::function<void(const std::atomic<bool> &stop)> body);
    /** Asks the body to stop and waits for it. */
    void stop();
    /** Waits until the body has returned by itself (at most @p timeoutMs), then stops it. */
    void finish(int timeoutMs);
    bool running() const { return m_thread.joinable(); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

} // namespace aq::sim
