#pragma once
/**
 * @file OldGenHandheld.h
 * A simulated old-generation Norvale handheld on a pseudo-terminal.
 *
 * It speaks the binary frames ('#', length, block number, escaped payload,
 * '$', sum or CRC-16 check) with their one-byte answers, serves the 23-byte
 * command packets from serve(), and keeps a small disk of named files, a
 * clock, folders, a message and a memory image. Faults can be switched on
 * to test the PC side's error paths. Waits are real milliseconds multiplied
 * by AQ_LINK_TIME_SCALE, like the library's.
 */

#include "tests/sim/common/PtyPair.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace aq::sim {

class OldGenHandheld {
public:
    struct Frame {
        uint32_t block = 0;
        uint32_t declared = 0;
        std::vector<uint8_t> payload;
        bool checkOk = false;
    };

    struct Faults {
        std::atomic<int> answerCode{0};     ///< the PC's next answerCount frames get this answer
        std::atomic<int> answerCount{0};
        std::atomic<int> ignoreFrames{0};   ///< the PC's next N frames get no answer
        std::atomic<int> corruptCheck{0};   ///< our next N frames carry a wrong check
        std::atomic<int> repeatBlock{0};    ///< sending: N times repeat a block after its answer
        std::atomic<int> stallAfterBlocks{-1};///< file transfers: go silent after N blocks
        std::atomic<bool> breakOff{false};  ///< ... or end the transfer there with block 0
        std::atomic<bool> silent{false};    ///< answer nothing at all
        std::atomic<bool> corruptNextFile{false};///< the next file sent to the PC has its first byte flipped
    };

    explicit OldGenHandheld(PtyPair &pty);

    Faults &faults() { return m_faults; }

    /** The frame bytes as the handheld writes them. */
    static std::vector<uint8_t> encodeFrame(const uint8_t *payload, size_t length, uint16_t block, bool crc);

    bool readFrame(Frame *frame, bool crc, int firstByteMs, const std::atomic<bool> *stop);
    /** Receives a block transfer from the PC, answering each frame. */
    bool receiveTransfer(std::vector<uint8_t> *data, bool crc, const std::atomic<bool> *stop, int firstMs,
                         bool fileBlocks = false);
    /** Sends a block transfer to the PC; false when it stopped answering. */
    bool sendTransfer(const std::vector<uint8_t> &data, bool crc, const std::atomic<bool> *stop,
                      bool fileBlocks = false);

    /** Serves command packets until @p stop. */
    void serve(const std::atomic<bool> &stop);

    // ---- the handheld's state (guarded by the mutex; use the helpers)
    void putFile(const std::string &name, std::vector<uint8_t> bytes);
    /**
     * A file whose listing shows @p name as it stands, separators and all
     * (a handheld that lists names no PC folder should take).
     */
    void putStrayName(const std::string &name, std::vector<uint8_t> bytes);
    /** A folder (a path from the root, "\\DATA\\SUB"), as if the PC had made it. */
    void makeFolder(const std::string &folder);
    bool hasFile(const std::string &name);
    std::vector<uint8_t> file(const std::string &name);
    std::vector<std::string> shown();
    std::string lastClockSet();
    std::vector<uint8_t> messageReceived();
    std::vector<std::string> folders();
    /** Commands received, as "cmd/sub". */
    std::vector<std::string> commands();

    std::atomic<uint32_t> version{60};
    std::atomic<bool> crcCapable{true};   ///< answers 'Z' to command 77 (else 'N')
    std::atomic<uint32_t> freeSpace{1000000};
    std::atomic<uint32_t> badFigure{0};
    std::atomic<int> capability{200};      ///< -1: no answer to 'P' 27
    void setMachineNumber(const std::string &number);
    void setMessage(const std::vector<uint8_t> &bytes);
    std::string clock = "2013-07-04 09:05:00";
    /**
     * The current folder. Folder commands take a path from the root ("\\X"),
     * ".." (the parent; refused at the root) or a name in the current folder;
     * the root and "\\DATA" exist from the start ("\\DATA" may still be made
     * once), others once made. Listings show the
     * folders in the current folder and every file (files have no folder).
     */
    std::string currentFolder = "\\DATA";
    std::atomic<uint32_t> memoryAddress{0x00100000};
    std::atomic<uint32_t> memoryLength{10000};
    std::atomic<int> flashBlocks{0};       ///< rescue: flash blocks after the memory image
    std::atomic<bool> failReadAt74{false};///< command 74 is answered with block 0 (rescue failure)
    std::atomic<int> failReadAt74After{-1};///< ... after this many good memory reads (-1: never)
    std::vector<uint8_t> systemBlock;      ///< answer to command 74 at 0x0040AF00

    /** Called (from the simulator's thread) after every file block moved. */
    void setBlockObserver(std::function<void(bool fromPc, uint32_t index)> observer);

    /** The number of data frames the simulator received from the PC. */
    std::atomic<uint64_t> framesReceived{0};
    std::atomic<uint64_t> repeatsDropped{0};
    /** True while serve() waits for the next command packet. */
    std::atomic<bool> idle{false};

private:
    bool answer(uint8_t code);
    void handle(const std::vector<uint8_t> &packet, const std::atomic<bool> &stop);
    std::vector<uint8_t> record(const std::string &name, uint32_t size, uint8_t attribute);
    bool stallNow();
    /** A file block went across: counted, and the observer (outside the lock) told. */
    void blockMoved(bool fromPc, uint32_t index);
    int byteWaitMs() const;
    /** A copy of the message block the handheld answers with. */
    std::vector<uint8_t> message();

    PtyPair &m_pty;
    Faults m_faults;
    std::mutex m_mutex;
    std::map<std::string, std::vector<uint8_t>> m_files;
    std::vector<std::string> m_folders;
    std::vector<std::string> m_strays;
    /** @p arg as a folder from the root; empty when it leads above the root. */
    std::string resolveFolder(const std::string &arg) const;
    bool folderExists(const std::string &folder) const;
    /** The key of the file @p name names: as it stands, else the file of that base name (files have no folder). */
    std::string fileKey(const std::string &name) const;
    std::vector<std::string> m_shown;
    std::vector<std::string> m_commands;
    std::string m_clockSet;
    std::vector<uint8_t> m_messageIn;
    std::string m_machineNumber = "HC000042";
    std::vector<uint8_t> m_message = std::vector<uint8_t>(48, 'm');
    std::function<void(bool, uint32_t)> m_blockObserver;
    std::string m_name;
    std::string m_folderArg;
    std::vector<std::pair<std::string, bool>> m_matches;  ///< name, folder
    size_t m_matchPos = 0;
    bool m_fileCrc = false;
    uint8_t m_outcome = 0;
    bool m_asked27 = false;
    int m_blocksMoved = 0;
};

} // namespace aq::sim
