#pragma once
/**
 * @file PalmSim.h
 * A simulated palm PC on a pseudo-terminal: it speaks the palm PC's frames
 * (sum and CRC-16 checks, one-byte answers, numbered messages) and its
 * command packets, keeps what it was sent and answers from its own state.
 *
 * Fault switches (set them before the exchange they should hit):
 *  - badCheck: the next N frames the palm PC sends carry a wrong check;
 *  - shortFrame: the next N frames it sends miss their last payload byte;
 *  - nakIncoming: the next N frames it receives are answered 1 (check error);
 *  - abortOnCommand: the frame of that command is answered 5 (break-off);
 *  - silenceAfterCommand: that command is taken and its answer never sent
 *    (for commands the palm PC answers: 14, 42, 43, 45 to 51, 60).
 */

#include "tests/sim/common/PtyPair.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace aq::sim {

struct PalmCommand {
    uint8_t command = 0;
    uint8_t first = 0;
    std::vector<uint16_t> words;
    bool dataInCrc = false;   ///< the data that followed came with CRC-16 checks
};

struct PalmState {
    // What the palm PC holds and answers with.
    std::string machineNo = "12345678";
    std::string romVersion = "V1.40 160";   ///< 9 bytes: clock version at [1], CRC version at [7]
    bool crcCapable = true;
    std::vector<uint8_t> params{2, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00};
    std::vector<uint8_t> romCodes;           ///< resident character list (2 bytes a code)
    std::vector<uint8_t> info = std::vector<uint8_t>(40, 'i');
    std::vector<uint8_t> dbHeader[2];        ///< handheld headers of A and B (empty: not there)
    std::vector<uint8_t> dbRecords[2];       ///< packed records of A and B
    uint8_t speedIndex = 6;
    uint8_t states[2] = {'1', '2'};
    std::string clock = "2026-12-17 10:20:30";
    bool clockAnswers = true;
    uint32_t onlyAtBaud = 0;                 ///< 0: answers at any speed

    // What it was sent.
    std::vector<PalmCommand> commands;
    std::vector<uint8_t> program;
    std::vector<uint8_t> infoReceived;
    std::vector<uint8_t> headerReceived[2];
    std::vector<uint8_t> recordsReceived[2];
    std::vector<uint8_t> charList;
    std::vector<uint8_t> glyphs;
    std::string clockSet;
    int hostRefusals = 0;                    ///< nonzero answers the PC gave to our frames
    int framesReceived = 0;

    bool sawCommand(uint8_t c) const;
    const PalmCommand *lastCommand(uint8_t c) const;
};

class PalmSim {
public:
    PalmSim();
    ~PalmSim();

    /** Opens the pty and starts the palm PC's thread; false when the pty cannot be had. */
    bool start();
    void stop();
    const std::string &devicePath() const { return m_pty.slavePath(); }

    /** Runs @p fn on the state under the simulator's lock. */
    template <typename F>
    auto with(F fn)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return fn(m_state);
    }

    std::atomic<int> badCheck{0};
    std::atomic<int> shortFrame{0};
    std::atomic<int> nakIncoming{0};
    std::atomic<int> abortOnCommand{-1};
    std::atomic<int> silenceAfterCommand{-1};

    /** Builds a handheld header (16 + 16 per field) for the palm PC's own databases. */
    struct PalmField {
        std::string name;
        char type;
        int length;
        int decimals;
    };
    static std::vector<uint8_t> handheldHeader(const std::vector<PalmField> &fields, uint16_t records);

private:
    void run(const std::atomic<bool> &stop);
    int receiveFrame(std::vector<uint8_t> &payload, uint16_t &block, bool crc, const std::atomic<bool> &stop, bool idle);
    bool sendFrame(const std::vector<uint8_t> &payload, uint16_t block, bool crc, const std::atomic<bool> &stop);
    int receiveMessage(std::vector<uint8_t> &out, bool crc, const std::atomic<bool> &stop, bool idle);
    bool sendMessage(const std::vector<uint8_t> &data, bool crc, const std::atomic<bool> &stop);
    bool speedMatches();
    void handle(const std::vector<uint8_t> &packet, const std::atomic<bool> &stop);

    PtyPair m_pty;
    SimThread m_thread;
    std::recursive_mutex m_mutex;
    PalmState m_state;
    bool m_mute = false;
    bool m_crcNext = false;
    int m_currentDb = 0;
    size_t m_recordPos = 0;
};

} // namespace aq::sim
