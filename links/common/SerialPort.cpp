/*
 * Drives a serial line through a non-blocking descriptor, with poll() doing the waiting. open()
 * checks the settings, takes the device exclusively, lets configure() make the line raw and set
 * the modem lines, and drops old input. read() and write() then try the transfer first and wait
 * only when the driver has nothing to give or no room. System call failures go through fail(),
 * which keeps errno and a text for the caller. A descriptor of -1 means closed, and the calls that
 * need the device test for it first.
 */
#include "links/common/SerialPort.h"

#include "links/common/LinkTime.h"
#include "links/common/PortMap.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace aq::link {

namespace {

struct RateEntry {
    uint32_t rate;
    speed_t code;
};

constexpr RateEntry kRates[] = {
    {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200},
    {300, B300}, {600, B600}, {1200, B1200}, {1800, B1800}, {2400, B2400},
    {4800, B4800}, {9600, B9600}, {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800},
    {500000, B500000}, {576000, B576000}, {921600, B921600}, {1000000, B1000000},
    {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
};

// Only exact matches count: 9600 gives B9600, while 9601 is refused and leaves *code untouched.
bool speedCode(uint32_t rate, speed_t *code)
{
    for (const RateEntry &e : kRates) {
        if (e.rate == rate) {
            *code = e.code;
            return true;
        }
    }
    return false;
}

// Errors by which a device says it has no such line control: a
// pseudo-terminal has no modem lines, a USB adapter may lack some.
bool isMissingLineControl(int err)
{
    return err == ENOTTY || err == EINVAL || err == ENOTSUP || err == EOPNOTSUPP
        || err == ENOSYS || err == 515 /* ENOIOCTLCMD leaking from some drivers */;
}

// Slice of the polled wait while an abort flag is watched, in milliseconds.
constexpr int kAbortSliceMs = 5;

bool aborted(const std::atomic<bool> *abort)
{
    // Relaxed order is enough because the flag alone is watched and no other data is published
    // through it.
    return abort && abort->load(std::memory_order_relaxed);
}

} // namespace

SerialPort::~SerialPort()
{
    close();
}

LinkResult SerialPort::fail(const char *what)
{
    // Saved first, because building the text below may change errno.
    m_errno = errno;
    m_error = std::string(what) + " " + m_path + ": " + std::strerror(m_errno);
    return LinkResult::OsFail;
}

LinkResult SerialPort::openPort(int portNumber, const SerialSettings &settings)
{
    if (portNumber <= 0) {
        m_error = "no such port";
        return LinkResult::Arg;
    }
    return open(portDevicePath(portNumber), settings);
}

LinkResult SerialPort::open(const std::string &devicePath, const SerialSettings &settings)
{
    // Comes before the checks, so even refused settings leave a previously open port closed.
    close();
    speed_t code;
    // Checked before the device is touched; configure() repeats the test because it can also be
    // called directly on an open port.
    if (!speedCode(settings.rate, &code) || settings.dataBits < 5 || settings.dataBits > 8) {
        m_error = "unsupported line settings";
        return LinkResult::Arg;
    }
    m_path = devicePath;
    // O_NONBLOCK keeps the open from waiting for a carrier and makes later reads and writes return
    // at once, which their poll loops rely on. O_NOCTTY stops the line from becoming the
    // controlling terminal of the process.
    m_fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return fail("open");
    // Not shared: a second opener (other than root) is refused while we hold it.
    ::ioctl(m_fd, TIOCEXCL);
    LinkResult r = configure(settings);
    if (r != LinkResult::Ok) {
        std::string keep = m_error;
        int keepErrno = m_errno;
        close();
        m_error = keep;
        m_errno = keepErrno;
        return r;
    }
    // Bytes that came in before the new settings took effect may be garbled, so reading starts
    // from an empty queue.
    discardInput();
    return LinkResult::Ok;
}

void SerialPort::close()
{
    if (m_fd < 0)
        return;
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    // Makes a second close() or the destructor do nothing, instead of closing a number that the
    // system may have given to another file.
    m_fd = -1;
}

LinkResult SerialPort::configure(const SerialSettings &settings)
{
    if (m_fd < 0)
        return LinkResult::Arg;
    speed_t code;
    if (!speedCode(settings.rate, &code) || settings.dataBits < 5 || settings.dataBits > 8) {
        m_error = "unsupported line settings";
        return LinkResult::Arg;
    }
    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0)
        return fail("tcgetattr");
    // A line starts cooked (a pseudo-terminal always does): make it raw,
    // binary, no flow control, reads that return at once.
    ::cfmakeraw(&tio);
    // XON/XOFF handling would swallow or act on binary bytes 0x11 and 0x13, and ISTRIP would cut
    // the eighth bit.
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | PARMRK | ISTRIP | IGNBRK | BRKINT);
    // With INPCK off, input parity is not checked, so the parity setting governs what is sent;
    // IGNPAR makes the driver drop bytes with framing errors.
    tio.c_iflag |= IGNPAR;
    // The framing bits must be cleared before the switches below add theirs: cfmakeraw() leaves
    // CS8 set, and adding CS7 to it would not give seven bits.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CMSPAR);
    // CLOCAL ignores the carrier line, so a cable without it still works; CREAD enables the
    // receiver.
    tio.c_cflag |= CLOCAL | CREAD;
    switch (settings.dataBits) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    default: tio.c_cflag |= CS8; break;
    }
    switch (settings.parity) {
    case Parity::None: break;
    case Parity::Odd: tio.c_cflag |= PARENB | PARODD; break;
    case Parity::Even: tio.c_cflag |= PARENB; break;
    // CMSPAR makes the parity bit constant: with PARODD it is always 1 (mark), without PARODD
    // always 0 (space).
    case Parity::Mark: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case Parity::Space: tio.c_cflag |= PARENB | CMSPAR; break;
    }
    if (settings.stopBits == StopBits::Two)
        tio.c_cflag |= CSTOPB;
    // VMIN and VTIME of 0 let a read return 0 at once when nothing is queued, so read() alone
    // decides how long to wait.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, code);
    ::cfsetospeed(&tio, code);
    if (::tcsetattr(m_fd, TCSANOW, &tio) != 0)
        return fail("tcsetattr");
    // Stored only after the driver took the settings, so a failure above leaves settings() at the
    // former values.
    m_settings = settings;
    LinkResult r = setDtr(settings.dtr);
    if (r == LinkResult::Ok)
        r = setRts(settings.rts);
    return r;
}

LinkResult SerialPort::setModemLine(int bit, bool on)
{
    if (m_fd < 0)
        return LinkResult::Arg;
    // TIOCMBIS and TIOCMBIC change just the given bit, so setting DTR leaves RTS as it is.
    if (::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &bit) == 0)
        return LinkResult::Ok;
    if (isMissingLineControl(errno))
        return LinkResult::Ok;
    return fail("modem line");
}

LinkResult SerialPort::setDtr(bool on)
{
    // The wanted state is kept even when the device has no such line or the call fails.
    m_settings.dtr = on;
    return setModemLine(TIOCM_DTR, on);
}

LinkResult SerialPort::setRts(bool on)
{
    m_settings.rts = on;
    return setModemLine(TIOCM_RTS, on);
}

LinkResult SerialPort::write(const void *data, size_t length, uint32_t timeoutMs)
{
    if (m_fd < 0 || (!data && length))
        return LinkResult::Arg;
    const auto *p = static_cast<const uint8_t *>(data);
    // One deadline covers the whole buffer; partial progress does not restart it.
    Deadline deadline(timeoutMs);
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::write(m_fd, p + done, length - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EAGAIN means the output queue is full, which leads to the wait below.
        if (n < 0 && errno != EAGAIN)
            return fail("write");
        // Without a limit, -1 makes poll() wait until there is room. Otherwise only the time left
        // is used, so interrupted waits do not add up.
        int wait = timeoutMs ? deadline.remainingMs() : -1;
        if (timeoutMs && wait == 0) {
            m_error = "write time-out";
            return LinkResult::Timeout;
        }
        pollfd pfd{m_fd, POLLOUT, 0};
        if (::poll(&pfd, 1, wait) < 0 && errno != EINTR)
            return fail("poll");
    }
    return LinkResult::Ok;
}

LinkResult SerialPort::read(void *buffer, size_t capacity, size_t *got, int timeoutMs,
                            const std::atomic<bool> *abort)
{
    // Cleared before the argument check, so a refused call does not leave an old count behind.
    if (got)
        *got = 0;
    if (m_fd < 0 || !buffer || !got)
        return LinkResult::Arg;
    if (capacity == 0)
        return LinkResult::Ok;
    Deadline deadline(timeoutMs > 0 ? uint32_t(timeoutMs) : 0);
    for (;;) {
        // Tested before each read, so an abort leaves queued bytes in the driver.
        if (aborted(abort))
            return LinkResult::Aborted;
        // Reading comes before any time check, so queued bytes are delivered even with a time-out
        // of 0.
        ssize_t n = ::read(m_fd, buffer, capacity);
        if (n > 0) {
            *got = size_t(n);
            return LinkResult::Ok;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return fail("read");
        // n == 0 on a raw line with VMIN 0 means nothing queued.
        int wait;
        if (timeoutMs == 0)
            return LinkResult::Timeout;
        if (timeoutMs < 0) {
            // With an abort flag the wait is cut into slices: a 1000 ms time-out polls for at most
            // 5 ms at a time, so a flag set by another thread is soon seen. Without a flag one
            // poll can cover the whole wait.
            wait = abort ? kAbortSliceMs : -1;
        } else {
            wait = deadline.remainingMs();
            if (wait == 0)
                return LinkResult::Timeout;
            if (abort && wait > kAbortSliceMs)
                wait = kAbortSliceMs;
        }
        pollfd pfd{m_fd, POLLIN, 0};
        int pr = ::poll(&pfd, 1, wait);
        if (pr < 0 && errno != EINTR)
            return fail("poll");
        if (pr > 0 && (pfd.revents & (POLLERR | POLLNVAL))) {
            // poll() reports this state in revents and not in errno, so fail() needs a value set
            // here.
            errno = EIO;
            return fail("read");
        }
        // POLLHUP without data: the other end is gone for now (a pty
        // master/slave closed); keep waiting until the time-out so that
        // a peer that reopens is still heard, but do not spin.
        if (pr > 0 && !(pfd.revents & POLLIN)) {
            // poll() without descriptors serves as a short sleep, never longer than the time left.
            int rest = timeoutMs < 0 ? kAbortSliceMs : std::min(deadline.remainingMs(), kAbortSliceMs);
            if (rest > 0)
                ::poll(nullptr, 0, rest);
        }
    }
}

// Repeats read() until the buffer is full, and perByteMs starts anew for each piece. For 10 bytes
// arriving as 4 and 6, two waits are made. On failure the bytes already stored stay in the buffer,
// but their number is not reported.
LinkResult SerialPort::readExact(void *buffer, size_t length, int perByteMs,
                                 const std::atomic<bool> *abort)
{
    auto *p = static_cast<uint8_t *>(buffer);
    size_t done = 0;
    while (done < length) {
        size_t got = 0;
        LinkResult r = read(p + done, length - done, &got, perByteMs, abort);
        if (r != LinkResult::Ok)
            return r;
        done += got;
    }
    return LinkResult::Ok;
}

size_t SerialPort::inputQueued() const
{
    int n = 0;
    if (m_fd < 0 || ::ioctl(m_fd, FIONREAD, &n) != 0 || n < 0)
        return 0;
    return size_t(n);
}

LinkResult SerialPort::discardInput()
{
    if (m_fd < 0)
        return LinkResult::Arg;
    // Empties the receive queue only; output still waiting is not touched.
    if (::tcflush(m_fd, TCIFLUSH) != 0)
        return fail("tcflush");
    return LinkResult::Ok;
}

LinkResult SerialPort::discardOutput()
{
    if (m_fd < 0)
        return LinkResult::Arg;
    // Wait until everything written has left the driver; what is left to
    // discard after that is nothing on a real line, and on a pseudo-terminal
    // TCOFLUSH would destroy bytes the peer has not read yet, so we stop here.
    if (::tcdrain(m_fd) != 0 && errno != EINTR && !isMissingLineControl(errno))
        return fail("tcdrain");
    return LinkResult::Ok;
}

} // namespace aq::link
