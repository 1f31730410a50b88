#pragma once
/**
 * @file BeltmoorSim.h
 * A simulated Beltmoor KR48XX handheld in server mode on a pseudo-terminal.
 *
 * It speaks the HtPack frames (its own check-value code, not the library's),
 * the requests, the ExFile blocks both ways and the firmware blocks, keeps a
 * small file store, a clock, two information texts and a firmware image, and
 * has fault switches that the tests turn on between calls.
 *
 * Waits here are real milliseconds; the library's waits are scaled.
 */

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/sim/common/PtyPair.h"

namespace aq::sim {

/** Fault switches; each counter is consumed as the fault fires. */
struct BeltmoorFaults {
  std::atomic<int> badCheck{0};            ///< next N frames sent carry a wrong check value
  std::atomic<bool> silent{false};         ///< the handheld answers nothing (switched off)
  std::atomic<int> nakBlocks{0};           ///< next N good data blocks received are answered 'N'
  std::atomic<int> abortAtBlock{-1};       ///< cancel ('C') at this block number (1 = first) of a file
  std::atomic<int> shortBlocks{0};         ///< next N blocks sent are cut short of their length field
  std::atomic<int> disconnectAtBlock{-1};  ///< the line goes dead at this file block (or firmware block + 1)
  std::atomic<bool> refuse{false};         ///< every request is refused ('r')
  std::atomic<int> truncateFileBy{0};      ///< files sent end this many bytes short of their header size
  std::atomic<int> holdBlocks{0};          ///< next N blocks received are held ('P') and asked again ('R')
  std::atomic<bool> repeatHeader{false};   ///< the next file sent repeats its header once
};

class BeltmoorSim {
 public:
  BeltmoorSim();
  ~BeltmoorSim();

  /** Opens the pty and starts the handheld's thread. */
  bool start(std::string* error = nullptr);
  void stop();
  const std::string& devicePath() const { return m_pty.slavePath(); }

  /** Brings a "disconnected" handheld back (clears silent and the disconnect switch). */
  void reconnect();

  BeltmoorFaults faults;
  uint16_t address = 0;     ///< address field of the handheld's frames
  uint16_t serial = 0x4321; ///< answered to the serial-number request

  // File store, names as the handheld shows them ("TASK01.DBF").
  void putFile(const std::string& name, const std::vector<uint8_t>& data, uint16_t dosTime = 0x6000,
               uint16_t dosDate = 0x5A21);
  std::optional<std::vector<uint8_t>> file(const std::string& name) const;
  std::vector<std::string> fileNames() const;
  /** The 22-byte header the PC sent with a stored file. */
  std::optional<std::array<uint8_t, 22>> headerOf(const std::string& name) const;

  // Clock and information texts.
  void setInfo(const std::string& first8, const std::string& second6, uint16_t year, uint8_t month,
               uint8_t day, uint8_t hour, uint8_t minute, uint8_t second);
  std::optional<std::vector<uint8_t>> lastClockSet() const;

  // Firmware image (1969 x 256 bytes) and what arrived of it.
  std::vector<uint8_t> firmware() const;
  int firmwareBlocksReceived() const;

  int speedByte() const { return m_speedByte.load(); }
  int testCommands() const { return m_tests.load(); }
  int formatCommands() const { return m_formats.load(); }
  int exitRequests() const { return m_exits.load(); }
  /** Data frames received with a check value the handheld refused. */
  int badFramesSeen() const { return m_badFrames.load(); }
  /** Requests received, by type. */
  int requests(int type) const;

  uint64_t wireBytesFromPc() const { return m_pty.bytesRead(); }
  uint64_t wireBytesToPc() const { return m_pty.bytesWritten(); }

 private:
  struct Frame {
    uint16_t address = 0;
    uint8_t type = 0;
    uint8_t seq = 0;
    std::vector<uint8_t> payload;
    bool crcOk = false;
  };

  void run(const std::atomic<bool>& stop);
  bool readFrame(Frame* f, int timeoutMs);
  void writeFrame(uint8_t type, uint8_t seq, const std::vector<uint8_t>& payload, uint16_t addr);
  void sendAck();
  bool sendData(const std::vector<uint8_t>& payload, std::optional<uint16_t> addr = std::nullopt);
  bool sendLetter(uint8_t c) { return sendData({c}); }
  std::optional<std::vector<uint8_t>> recvData(int timeoutMs);
  /** The next packet of a transfer; none when it stalls or a new request arrives. */
  std::optional<std::vector<uint8_t>> recvStep();
  bool handleIncoming(const Frame& f);  // true when it was a new data frame (queued)

  void serveRequest(const std::vector<uint8_t>& p);
  void receiveFile();
  void sendFile(const std::vector<uint8_t>& header22, const std::vector<uint8_t>& data);
  /** The abort or disconnect fault set for block @p blk, if any; true when the transfer ends there. */
  bool stopsAtBlock(int blk);
  void firmwareBlock(const std::vector<uint8_t>& p);
  bool dead() const { return faults.silent.load(); }

  PtyPair m_pty;
  SimThread m_thread;
  const std::atomic<bool>* m_stop = nullptr;
  std::deque<std::vector<uint8_t>> m_queue;
  uint8_t m_seq = 1;
  int m_lastSeq = -1;
  int m_state = 0;  // byte parser
  Frame m_building;
  std::size_t m_need = 0;
  std::vector<uint8_t> m_raw;

  mutable std::mutex m_mutex;
  std::map<std::string, std::vector<uint8_t>> m_files;
  std::map<std::string, std::array<uint8_t, 22>> m_headers;
  std::vector<uint8_t> m_info;
  std::optional<std::vector<uint8_t>> m_clock;
  std::vector<uint8_t> m_firmware;
  std::vector<bool> m_firmwareGot;
  std::map<int, int> m_requests;
  std::atomic<int> m_speedByte{-1};
  std::atomic<int> m_tests{0}, m_formats{0}, m_exits{0}, m_badFrames{0};
};

/** The check value of the handheld's own frames (independent of the library). */
uint16_t beltmoorCheck(const uint8_t* data, std::size_t len, uint16_t crc = 0);

}  // namespace aq::sim
