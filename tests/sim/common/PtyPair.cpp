/*
 * Connects a simulator to the program it talks to through a pseudo-terminal, and runs the
 * simulator's body in a thread. open() prepares both ends; reads then go through one buffer that
 * readSome() fills and the other read methods use through it. Waits are cut into short slices so
 * that a stop flag set by SimThread is noticed soon.
 */
#include "tests/sim/common/PtyPair.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace aq::sim {

namespace {

bool makeRaw(int fd)
{
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    ::cfmakeraw(&tio);
    // With both at 0, a read on the slave side returns at once with whatever is there.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

constexpr int kStopSliceMs = 10;

} // namespace

PtyPair::~PtyPair()
{
    close();
}

bool PtyPair::open(std::string *error)
{
    close();
    auto failed = [&](const char *what) {
        if (error)
            *error = std::string(what) + ": " + std::strerror(errno);
        // Comes after the message is built, because closing may change errno.
        close();
        return false;
    };
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0)
        return failed("posix_openpt");
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return failed("grantpt/unlockpt");
    char name[128];
    if (::ptsname_r(m_master, name, sizeof name) != 0)
        return failed("ptsname");
    m_slavePath = name;
    // The slave can be opened only after grantpt and unlockpt have succeeded on the master.
    m_slaveKeep = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slaveKeep < 0)
        return failed("open slave");
    if (!makeRaw(m_slaveKeep))
        return failed("raw mode");
    // Non-blocking, so that waiting happens in poll(), where it can be limited and broken off.
    int flags = ::fcntl(m_master, F_GETFL);
    ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK);
    m_bytesRead = m_bytesWritten = 0;
    return true;
}

void PtyPair::close()
{
    // Drops bytes not handed out yet; the path and the byte counters stay until the next open().
    m_bufPos = m_bufFill = 0;
    if (m_slaveKeep >= 0)
        ::close(m_slaveKeep);
    if (m_master >= 0)
        ::close(m_master);
    m_slaveKeep = m_master = -1;
}

size_t PtyPair::readSome(uint8_t *buffer, size_t capacity, int timeoutMs, const std::atomic<bool> *stop)
{
    if (m_master < 0 || capacity == 0)
        return 0;
    // Buffered bytes go out first, without a wait. The result may be shorter than capacity even if
    // more is waiting in the terminal.
    if (m_bufPos < m_bufFill) {
        size_t n = std::min(capacity, m_bufFill - m_bufPos);
        std::memcpy(buffer, m_buf + m_bufPos, n);
        m_bufPos += n;
        return n;
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        ssize_t n = ::read(m_master, m_buf, sizeof m_buf);
        if (n > 0) {
            m_bytesRead += uint64_t(n);
            m_bufPos = 0;
            m_bufFill = size_t(n);
            size_t k = std::min(capacity, m_bufFill);
            std::memcpy(buffer, m_buf, k);
            m_bufPos = k;
            return k;
        }
        // These errors count as "nothing there yet"; on Linux a master read gives EIO while no
        // slave is open.
        if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO)
            return 0;
        if (stop && stop->load())
            return 0;
        // Checked after the read, so a time-out of 0 still collects what has already arrived;
        // drainInput() depends on that.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return 0;
        pollfd pfd{m_master, POLLIN, 0};
        // With 25 ms left the waits are about 10, 10 and 5 ms, with the stop flag checked between
        // them.
        int wait = int(left < kStopSliceMs ? left : kStopSliceMs);
        int pr = ::poll(&pfd, 1, wait);
        // EIO / POLLHUP: no slave open other than ours... keep polling politely.
        if (pr > 0 && !(pfd.revents & POLLIN))
            ::poll(nullptr, 0, wait);
    }
}

int PtyPair::readByte(int timeoutMs, const std::atomic<bool> *stop)
{
    uint8_t b;
    return readSome(&b, 1, timeoutMs, stop) == 1 ? b : -1;
}

// The time limit starts afresh with each piece that arrives. On failure the bytes read so far are
// in the buffer and gone from the terminal.
bool PtyPair::readExact(uint8_t *buffer, size_t length, int perByteMs, const std::atomic<bool> *stop)
{
    size_t done = 0;
    while (done < length) {
        size_t n = readSome(buffer + done, length - done, perByteMs, stop);
        if (n == 0)
            return false;
        done += n;
    }
    return true;
}

// Goes on after partial writes until all is out. There is no time limit or stop flag, so the other
// side has to keep reading.
bool PtyPair::write(const void *data, size_t length)
{
    const auto *p = static_cast<const uint8_t *>(data);
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::write(m_master, p + done, length - done);
        if (n > 0) {
            done += size_t(n);
            m_bytesWritten += uint64_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd pfd{m_master, POLLOUT, 0};
        ::poll(&pfd, 1, 50);
    }
    return true;
}

void PtyPair::drainInput()
{
    uint8_t buf[512];
    while (readSome(buf, sizeof buf, 0) > 0) {
    }
}

SimThread::~SimThread()
{
    stop();
}

void SimThread::start(std::function<void(const std::atomic<bool> &)> body)
{
    // A running body is joined first: assigning to a std::thread that is still joinable ends the
    // program. It also lets the flags be reset without an old body seeing it.
    stop();
    m_stop = false;
    m_done = false;
    m_thread = std::thread([this, body = std::move(body)] {
        body(m_stop);
        m_done = true;
    });
}

void SimThread::finish(int timeoutMs)
{
    // Waits in steps of 5 ms, so a limit of 12 gives up to three steps, about 15 ms.
    for (int waited = 0; !m_done && waited < timeoutMs; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop();
}

void SimThread::stop()
{
    m_stop = true;
    // Blocks until the body returns, so the body must watch the flag, and must not call this
    // itself.
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace aq::sim
