#pragma once
/**
 * @file NewGenUsbPipe.h
 * The USB side of a simulated new-generation handheld, in process.
 *
 * The PC side (a test's fake USB device) makes control requests and moves
 * whole 4096-byte blocks; the handheld side reads the blocks the PC wrote
 * and hands over the blocks the PC reads. A block the handheld writes waits
 * until the PC has read it (or a stop request 'x' throws it away), so no
 * stale block survives an aborted transfer. Every wait is bounded.
 */

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace aq::sim {

class NewGenUsbPipe {
public:
    static constexpr size_t kBlock = 4096;

    enum class Io { Done, Gone, Failure, Other };

    /** Switches for faults. */
    struct Faults {
        std::atomic<bool> unplugged{false};     ///< no device: open fails, every call is Gone
        std::atomic<int> unplugAfterBlocks{-1}; ///< the device goes away after N more blocks
        std::atomic<int> failRequests{0};       ///< the next N control requests report a general failure
        std::atomic<bool> deaf{false};          ///< the handheld takes no block: writes time out
    };

    Faults &faults() { return m_faults; }

    // PC side.
    bool present() const { return !m_faults.unplugged.load(); }
    /** A control request (its letter, 0 for the reset query). */
    Io control(uint32_t code, uint8_t letter);
    /** Writes a block and waits up to @p waitMs until the handheld took it and waits again. */
    Io pcWrite(const uint8_t *block, int waitMs);
    /** Waits up to @p waitMs for the handheld's next block. */
    Io pcRead(uint8_t *block, int waitMs);

    // Handheld side.
    /** The PC's next block; false on time-out, stop, or a stop request from the PC (stopped() tells). */
    bool hhRead(std::vector<uint8_t> *block, int waitMs, const std::atomic<bool> *stop);
    /** Hands a block to the PC and waits until it was read; false on time-out, stop, or a PC stop request. */
    bool hhWrite(const std::vector<uint8_t> &block, int waitMs, const std::atomic<bool> *stop);
    /** Whether the PC sent the stop request since the last clearStopped(). */
    bool stopped() const { return m_stopped.load(); }
    void clearStopped() { m_stopped.store(false); }

    /** Letters of the control requests so far (tests read the conversation). */
    std::vector<uint8_t> requests() const;
    void clearRequests();

private:
    bool countBlock();

    Faults m_faults;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<uint8_t>> m_toHandheld;
    std::deque<std::vector<uint8_t>> m_toPc;
    uint64_t m_pcReads = 0;
    std::atomic<bool> m_stopped{false};
    bool m_hhWaiting = false;  // the handheld waits in hhRead or hhWrite
    std::vector<uint8_t> m_requests;
};

} // namespace aq::sim
