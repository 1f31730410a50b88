#pragma once
/**
 * @file NewGenHandheld.h
 * A simulated new-generation Norvale handheld on a pseudo-terminal.
 *
 * It speaks the text frames (block number, escaped payload, CRC check),
 * answers every frame with one byte (0x00 accepted, 0x0F send again),
 * repeats its own frames when the PC asks or stays silent, and moves whole
 * block transfers in both directions. Faults can be switched on to test the
 * PC side's error paths.
 *
 * Layers, so later commands and the old generation can be added:
 *  - frames: encodeFrame(), readFrame();
 *  - transfers: receiveTransfer(), sendTransfer();
 *  - commands: serve() reads 24-byte command packets and calls the handler
 *    registered for (command, subcommand) with onCommand(); the link test
 *    (command 15) needs no handler, and commands that expect a 3-byte reply
 *    get their echo and the status set by setReplyStatus() unless a handler
 *    answers them itself.
 *
 * Waits are real milliseconds multiplied by AQ_LINK_TIME_SCALE, like the
 * library's, so both sides keep their relation when a test scales time.
 */

#include "tests/sim/common/PtyPair.h"
#include "tests/sim/hclink/NewGenUsbPipe.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace aq::sim {

class NewGenHandheld {
public:
    /** Switches for faults; each counter is used up one frame at a time. */
    struct Faults {
        std::atomic<int> corruptCheck{0};     ///< our next N frames carry a wrong check
        std::atomic<int> rejectFrames{0};     ///< the PC's next N frames are answered 0x0F
        std::atomic<int> ignoreFrames{0};     ///< the PC's next N frames get no answer
        std::atomic<bool> silent{false};      ///< answer nothing at all
        std::atomic<int> abortAfterBlocks{-1};///< sending: after N blocks send the abort frame instead
        std::atomic<int> truncateFrames{0};   ///< our next N frames stop half way
        std::atomic<int> repeatPreviousBlock{0}; ///< sending: N times send the previous block again before the next
        std::atomic<bool> badEcho{false};     ///< command replies echo a wrong subcommand
    };

    struct Stats {
        std::atomic<uint64_t> framesReceived{0};
        std::atomic<uint64_t> badFramesReceived{0};
        std::atomic<uint64_t> framesSent{0};
        std::atomic<uint64_t> resends{0};
        std::atomic<uint64_t> commands{0};
        std::atomic<uint64_t> linkTests{0};
    };

    struct Frame {
        uint32_t block = 0;
        std::vector<uint8_t> payload;
        bool checkOk = false;
    };

    struct Command {
        uint8_t command = 0;
        uint8_t sub = 0;
        std::vector<uint8_t> data;  ///< the packet's data bytes (its length field)
    };

    using Handler = std::function<void(NewGenHandheld &, const Command &, const std::atomic<bool> *stop)>;

    explicit NewGenHandheld(PtyPair &pty);
    /** The same handheld on the USB side: transfers are 4096-byte blocks on @p usb. */
    explicit NewGenHandheld(NewGenUsbPipe &usb);

    Faults &faults() { return m_faults; }
    Stats &stats() { return m_stats; }
    PtyPair &pty() { return *m_pty; }
    bool onUsb() const { return m_usb != nullptr; }

    /** The frame bytes for a block (exactly as the handheld writes them). */
    static std::vector<uint8_t> encodeFrame(uint32_t block, const uint8_t *payload, size_t length);
    static std::vector<uint8_t> abortFrame();

    /** Reads one frame; false on time-out or stop. Bytes before a '#' are dropped. */
    bool readFrame(Frame *frame, int firstByteMs, const std::atomic<bool> *stop);

    /**
     * Receives one block transfer from the PC, answering each frame.
     * @return true when the last block arrived; false on time-out, stop, or
     *         the PC's abort frame (aborted() tells).
     */
    bool receiveTransfer(std::vector<uint8_t> *data, const std::atomic<bool> *stop, int firstFrameMs = 5000);

    /** Sends one block transfer to the PC; false when the PC stopped answering. */
    bool sendTransfer(const std::vector<uint8_t> &data, const std::atomic<bool> *stop);

    /** Whether the last receiveTransfer() ended with the PC's abort frame. */
    bool aborted() const { return m_aborted; }

    /** Registers the handler of one command. */
    void onCommand(uint8_t command, uint8_t sub, Handler handler);

    /** Status byte of the 3-byte reply of a command (0 = done). */
    void setReplyStatus(uint8_t command, uint8_t sub, uint8_t status);

    /** Sends the 3-byte reply of a command as a transfer. */
    bool sendReply(const Command &cmd, uint8_t status, const std::atomic<bool> *stop);

    /** Status byte set for a command (0 when none was set). */
    uint8_t replyStatus(uint8_t command, uint8_t sub);

    /**
     * Called after every block moved in a transfer (from the simulator's
     * thread): the direction (true: the PC sent it) and its 1-based index.
     */
    void setBlockObserver(std::function<void(bool fromPc, uint32_t index)> observer)
    {
        std::lock_guard lock(m_mutex);
        m_blockObserver = std::move(observer);
    }

    /** Sending: a transfer of more than N blocks breaks off after its first N (once). */
    std::atomic<int> stallAfterBlocks{-1};

    /** Called with every good frame from the PC before it is answered (from the simulator's thread). */
    void setFrameObserver(std::function<void(const Frame &)> observer) { m_observer = std::move(observer); }

    /** Whether serve() waits for the next command packet (not inside a command). */
    bool idle() const { return m_idle.load(); }

    /** Serves command packets until @p stop. */
    void serve(const std::atomic<bool> &stop);

    /** Waits of the simulator (scaled). */
    int replyWaitMs() const;
    int byteWaitMs() const;

private:
    bool writeFrameWithFaults(const std::vector<uint8_t> &frame);
    bool usbReceive(std::vector<uint8_t> *data, const std::atomic<bool> *stop, int firstFrameMs);
    bool usbSend(const std::vector<uint8_t> &data, const std::atomic<bool> *stop);
    void blockMoved(bool fromPc, uint32_t index);
    bool stallNow(uint32_t blocksSent);

    PtyPair *m_pty = nullptr;
    NewGenUsbPipe *m_usb = nullptr;
    std::function<void(bool, uint32_t)> m_blockObserver;
    Faults m_faults;
    Stats m_stats;
    bool m_aborted = false;
    std::atomic<bool> m_idle{false};
    std::mutex m_mutex;
    std::map<uint16_t, Handler> m_handlers;
    std::map<uint16_t, uint8_t> m_replyStatus;
    std::function<void(const Frame &)> m_observer;
};

/** Whether a command of the new generation expects a 3-byte reply. */
bool newGenCommandHasReply(uint8_t command, uint8_t sub);

} // namespace aq::sim
