/*
 * Carries 4096-byte blocks between a PC side and a simulated handheld side, with one queue for
 * each direction. One mutex guards the queues, and m_changed wakes a side that waits on the other.
 * pcWrite ends once the handheld has emptied its queue and waits again in hhRead or hhWrite;
 * hhWrite ends once pcRead has raised m_pcReads far enough. The request 'x' drops the blocks
 * queued for the PC and sets m_stopped, which fails the handheld's waits until clearStopped().
 */
#include "tests/sim/hclink/NewGenUsbPipe.h"

#include <chrono>
#include <cstring>

namespace aq::sim {

namespace {

constexpr int kSliceMs = 20;  // how often a waiting side looks at its stop flag

} // namespace

// The caller holds m_mutex. With unplugAfterBlocks at 2, two blocks pass (2, 1, 0) and the third
// finds 0 and unplugs. The counter then returns to -1, so plugging in again starts without a
// limit.
bool NewGenUsbPipe::countBlock()
{
    int n = m_faults.unplugAfterBlocks.load();
    if (n < 0)
        return true;
    if (n == 0) {
        m_faults.unplugged = true;
        m_faults.unplugAfterBlocks = -1;
        m_changed.notify_all();
        return false;
    }
    m_faults.unplugAfterBlocks = n - 1;
    return true;
}

NewGenUsbPipe::Io NewGenUsbPipe::control(uint32_t, uint8_t letter)
{
    std::lock_guard lock(m_mutex);
    if (m_faults.unplugged)
        return Io::Gone;
    // Recorded before the failure switch is looked at, so a refused request still shows in
    // requests(); a refused 'x' stops nothing.
    m_requests.push_back(letter);
    if (m_faults.failRequests > 0) {
        m_faults.failRequests--;
        return Io::Failure;
    }
    if (letter == 'x') {
        m_toPc.clear();
        m_stopped = true;
        m_changed.notify_all();
    }
    return Io::Done;
}

NewGenUsbPipe::Io NewGenUsbPipe::pcWrite(const uint8_t *block, int waitMs)
{
    std::unique_lock lock(m_mutex);
    if (m_faults.unplugged || !countBlock())
        return Io::Gone;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    if (m_faults.deaf) {
        m_changed.wait_until(lock, until, [this] { return !m_faults.deaf.load(); });
        return Io::Other;
    }
    m_toHandheld.emplace_back(block, block + kBlock);
    m_changed.notify_all();
    // Like a bulk write, done once the device took the block (and has dealt
    // with it: it waits for the next block or for the PC to read).
    while (!(m_toHandheld.empty() && m_hhWaiting)) {
        if (m_changed.wait_until(lock, until) == std::cv_status::timeout) {
            // Time is up, but an empty queue means the block was taken, so it counts as written.
            // Otherwise it is withdrawn, so that no later hhRead gets it.
            if (m_toHandheld.empty())
                return Io::Done;
            m_toHandheld.clear();
            return Io::Other;
        }
    }
    return Io::Done;
}

NewGenUsbPipe::Io NewGenUsbPipe::pcRead(uint8_t *block, int waitMs)
{
    std::unique_lock lock(m_mutex);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (m_toPc.empty() && !m_faults.unplugged) {
        if (m_changed.wait_until(lock, until) == std::cv_status::timeout && m_toPc.empty())
            return Io::Other;
    }
    // Counted only once a block is there, so a read that times out uses up none of
    // unplugAfterBlocks.
    if (m_faults.unplugged || !countBlock())
        return Io::Gone;
    std::memcpy(block, m_toPc.front().data(), kBlock);
    m_toPc.pop_front();
    ++m_pcReads;
    m_changed.notify_all();
    return Io::Done;
}

bool NewGenUsbPipe::hhRead(std::vector<uint8_t> *block, int waitMs, const std::atomic<bool> *stop)
{
    std::unique_lock lock(m_mutex);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (m_toHandheld.empty()) {
        if (m_stopped || (stop && stop->load()) || std::chrono::steady_clock::now() >= until) {
            m_hhWaiting = false;
            return false;
        }
        m_hhWaiting = true;
        m_changed.notify_all();
        // Setting the stop flag does not signal m_changed, hence the short slices.
        m_changed.wait_for(lock, std::chrono::milliseconds(kSliceMs));
    }
    m_hhWaiting = false;
    *block = std::move(m_toHandheld.front());
    m_toHandheld.pop_front();
    m_changed.notify_all();
    return true;
}

bool NewGenUsbPipe::hhWrite(const std::vector<uint8_t> &block, int waitMs, const std::atomic<bool> *stop)
{
    std::unique_lock lock(m_mutex);
    // With 5 reads done and 1 block queued, this block is read when the count reaches 7. An empty
    // queue would prove nothing, since 'x' empties it too.
    const uint64_t target = m_pcReads + m_toPc.size() + 1;
    m_toPc.push_back(block);
    // pcRead copies kBlock bytes, so a short block is filled up with zeros.
    m_toPc.back().resize(kBlock);
    m_hhWaiting = true;
    m_changed.notify_all();
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (m_pcReads < target) {
        if (m_stopped || m_faults.unplugged || (stop && stop->load())
            || std::chrono::steady_clock::now() >= until) {
            m_toPc.clear();
            m_hhWaiting = false;
            return false;
        }
        m_changed.wait_for(lock, std::chrono::milliseconds(kSliceMs));
    }
    m_hhWaiting = false;
    return true;
}

std::vector<uint8_t> NewGenUsbPipe::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void NewGenUsbPipe::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

} // namespace aq::sim
