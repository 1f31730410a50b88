// File transfers: one PC file to the handheld, one handheld file to the PC,
// the file lists under the transfer dialog, and the firmware update.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "links/common/Gbk.h"
#include "links/rdrlink/internal.h"

namespace rdr {

namespace {

// GetDllInfo() documents buffers of 5 and 11 bytes, which are exactly these two texts with their
// terminators (4 + 1 and 10 + 1). A longer text here would break that promise to callers.
constexpr const char* kVersion = "V1.5";
constexpr const char* kDate = "2004.11.13";
constexpr std::size_t kMaxListEntries = 50;
// Local paths may be long on Linux; the bound only keeps a bad pointer's
// garbage from becoming a path.
constexpr std::size_t kMaxNameBytes = 4095;

// The tag check reads 5 bytes, 16378 to 16382, so it ends just before the image begins at 16384.
constexpr long kFirmwareTagOffset = 16378;
// 1969 blocks of 256 bytes are 504064 bytes of image. With the 64 blocks before it, a firmware
// file needs at least 2033 x 256 = 520448 bytes.
constexpr int kFirmwareBlocks = 1969;
constexpr int kFirmwareBlockBytes = 256;
constexpr int kFirmwareFirstBlock = 64;  // the image starts at 64 x 256 = 16384
// Each of these sends is a putPack() call with two tries of its own, so one block can go out on
// the line up to 16 times.
constexpr int kFirmwareMaxSends = 8;     // sends of one block before giving up

// ---------------------------------------------------------------- dialog seam

RdrDialogHook g_hook{};
// Gates the text, progress, cancel and close callbacks, so nothing but an open dialog receives
// them. The beep is not gated.
bool g_dialogOpen = false;

std::string lengthText(uint64_t size, uint64_t done) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "文件长度 %7ldB 完成 %7ldB.", static_cast<long>(size),
                static_cast<long>(done));
  return buf;
}

// The product is formed in 64 bits, so sizes near 4 GiB do not overflow. 512 of 2000 bytes gives
// 51200 / 2000 = 25. A size of 0 (empty file, or no size announced) stays at 0 instead of dividing
// by zero.
int percentOf(uint64_t done, uint64_t size) {
  return size ? static_cast<int>(std::min<uint64_t>(done * 100 / size, 100)) : 0;
}

// After each block of a file, either way: the count and the bar move on.
// False when the operator has cancelled.
bool blockDone(uint64_t size, uint64_t done) {
  uiText(1005, lengthText(size, done));
  uiProgress(percentOf(done, size));
  return !uiCancelled();
}

void putLe16(uint8_t* p, unsigned v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// Low half first, each half low byte first: 0x12345678 is stored as 78 56 34 12. get32() is the
// inverse.
void put32(uint8_t* p, uint32_t v) {
  putLe16(p, v & 0xFFFF);
  putLe16(p + 2, v >> 16);
}

uint16_t getLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t get32(const uint8_t* p) { return getLe16(p) | (static_cast<uint32_t>(getLe16(p + 2)) << 16); }

std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The result can always be joined with a "/" and a file name: "x" gives ".", "/x" gives "/",
// "/a/x" gives "/a".
std::string dirName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Local DOS time and date of a file time.
void dosTime(time_t t, uint16_t* time, uint16_t* date) {
  // Time packs hour, minute and half seconds into 5, 6 and 5 bits: 13:45:30 is 13 * 2048 + 45 * 32
  // + 15 = 28079. Odd seconds are rounded down. The date packs years since 1980, month and day in
  // 7, 4 and 5 bits; the year is capped at 127 so that it cannot overflow its field.
  tm lt{};
  localtime_r(&t, &lt);
  if (lt.tm_year < 80) {  // before 1980: the earliest DOS date
    *time = 0;
    *date = (1 << 5) | 1;
    return;
  }
  *time = static_cast<uint16_t>(lt.tm_hour * 2048 + lt.tm_min * 32 + lt.tm_sec / 2);
  *date = static_cast<uint16_t>(std::min(lt.tm_year - 80, 127) * 512 + (lt.tm_mon + 1) * 32 + lt.tm_mday);
}

// A DOS date and time read as local time; -1 when they name no day.
time_t fromDos(uint16_t time, uint16_t date) {
  // Unpacks the fields that dosTime() packs. tm counts years from 1900 and months from 0, hence
  // the 80 and the -1.
  tm lt{};
  lt.tm_year = 80 + ((date >> 9) & 0x7F);
  lt.tm_mon = ((date >> 5) & 0x0F) - 1;
  lt.tm_mday = date & 0x1F;
  lt.tm_hour = (time >> 11) & 0x1F;
  lt.tm_min = (time >> 5) & 0x3F;
  lt.tm_sec = (time & 0x1F) * 2;
  // Lets mktime decide whether daylight saving time applied at that moment.
  lt.tm_isdst = -1;
  if (lt.tm_mon < 0 || lt.tm_mon > 11 || lt.tm_mday < 1) return -1;
  return mktime(&lt);
}

// Returns fewer than n bytes only at the end of the file, so a short count is not an error; -1 is
// a read error. Interrupted reads are repeated.
ssize_t readFull(int fd, uint8_t* buf, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd, buf + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

bool writeFull(int fd, const uint8_t* buf, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::write(fd, buf + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<std::size_t>(r);
  }
  return true;
}

// Splits a ';'-separated list; false when it has too many or too long names.
bool splitList(const char* list, std::vector<std::string>* out) {
  out->clear();
  // A null list is treated like an empty one and yields a single empty entry, so the result never
  // has zero entries.
  const std::string s = list ? list : "";
  std::size_t start = 0;
  for (;;) {
    const std::size_t semi = s.find(';', start);
    out->push_back(s.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  // "a;b;" names two files, not three.
  while (out->size() > 1 && out->back().empty()) out->pop_back();
  // Checked after trailing empty entries are dropped, so 50 names followed by semicolons still
  // pass. Empty entries in the middle are kept, because the two lists are matched by position.
  if (out->size() > kMaxListEntries) return false;
  for (const std::string& n : *out)
    if (n.size() > kMaxNameBytes) return false;
  return true;
}

std::string stateLine(const char* what) {
  return std::string("状态: ") + what + "                     " + kVersion + "  " + kDate;
}

int fileListDialog(bool sending, const std::vector<std::string>& local,
                   const std::vector<std::string>& handheld, int portIndex, uint32_t rate) {
  Link& L = link();
  uiOpen(sending ? DialogKind::send : DialogKind::receive, "文件通讯");
  uiText(1008, stateLine(sending ? "发送文件" : "接收文件"));
  int result = openPort(portIndex);
  // Only the rate comes from the caller. Byte size, parity and stop bits are those of the last
  // successful setComMode(), or 8, none and one if there was none.
  if (result == kOk) result = setComMode(rate, L.mode.byteSize, L.mode.parity, L.mode.stopBits);
  if (result == kOk) {
    // Every named file is moved: a local list longer than the handheld list
    // sends the extra files under their own names instead of skipping them.
    const std::size_t count = std::max(local.size(), handheld.size());
    for (std::size_t i = 0; i < count && result == kOk; ++i) {
      // The shorter list is padded with empty names. With local "a;b" and handheld "x", a goes out
      // as x and b under its own name. An empty source name ends the run with -16.
      const std::string loc = i < local.size() ? local[i] : std::string();
      const std::string hh = i < handheld.size() ? handheld[i] : std::string();
      uiText(1003, sending ? loc : hh);
      uiText(1004, sending ? hh : loc);
      result = sending ? sendOneFile(loc, hh) : receiveOneFile(hh, loc);
    }
  }
  closePort();
  uiClose(result);
  return result;
}

}  // namespace

// ---------------------------------------------------------------- dialog seam

void setDialogHook(const RdrDialogHook* hook) { g_hook = hook ? *hook : RdrDialogHook{}; }

void uiOpen(DialogKind kind, const char* caption) {
  // Set before the callback and even without one, so a hook that leaves open null still gets the
  // other calls.
  g_dialogOpen = true;
  if (g_hook.open) g_hook.open(g_hook.user, static_cast<int>(kind), caption);
}

void uiText(int item, const std::string& text) {
  if (g_dialogOpen && g_hook.text) g_hook.text(g_hook.user, item, text.c_str());
}

void uiProgress(int percent) {
  if (g_dialogOpen && g_hook.progress) g_hook.progress(g_hook.user, std::clamp(percent, 0, 100));
}

// Asks the hook anew on each call and remembers nothing. Without an open dialog or a callback the
// answer is no, so headless transfers run to their end.
bool uiCancelled() { return g_dialogOpen && g_hook.cancelled && g_hook.cancelled(g_hook.user) != 0; }

void uiClose(int result) {
  if (g_dialogOpen && g_hook.close) g_hook.close(g_hook.user, result);
  g_dialogOpen = false;
}

void uiBeep() {
  if (g_hook.beep) g_hook.beep(g_hook.user);
}

bool uiActive() { return g_dialogOpen; }

bool toGbk(const std::string& utf8, std::string* gbk) {
  return aq::link::utf8ToGbk(utf8, *gbk) == aq::link::LinkResult::Ok;
}

// ---------------------------------------------------------------- one file each way

int sendOneFile(const std::string& localPath, const std::string& handheldName) {
  if (localPath.empty()) return kNoSource;
  struct stat st{};
  // The header carries the size in 32 bits, so a larger file is refused here rather than announced
  // with a cut size.
  if (::stat(localPath.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_size) > 0xFFFFFFFFull) {
    uiText(1005, "非法文件名.");
    return kBadName;
  }
  const std::string name = handheldName.empty() ? baseName(localPath) : handheldName;
  uiText(1004, name);
  uint8_t header[kHeaderSize];
  std::string gbk;
  if (!toGbk(name, &gbk) || !buildHeaderName(gbk, header)) {
    uiText(1005, "非法文件名.");
    return kBadName;
  }
  // Attributes: archive, plus read-only when the owner may not write.
  header[11] = static_cast<uint8_t>(0x20 | ((st.st_mode & S_IWUSR) ? 0 : 0x01));
  uint16_t t = 0, dt = 0;
  dosTime(st.st_mtime, &t, &dt);
  // Header layout from here on: attributes at 11, time at 12, date at 14, size at 16 (four bytes),
  // then two zero bytes. receiveOneFile() reads the same offsets, shifted by one for the leading
  // 'H'.
  putLe16(header + 12, t);
  putLe16(header + 14, dt);
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  put32(header + 16, static_cast<uint32_t>(size));
  header[20] = header[21] = 0;

  // Opened before the first request, so a file that cannot be read fails without any traffic to
  // the handheld.
  const int fd = ::open(localPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kBadName;
  const uint8_t star = '*';
  // The request carries just "*"; the handheld learns the real name from the header that
  // openExFile() sends next.
  int result = sendClientReq(1, &star, 1);
  if (result == kOk) {
    result = openExFile(1, header, kHeaderSize);
    if (result == kOk) {
      uiText(1005, lengthText(size, 0));
      uint64_t done = 0;
      uint8_t buf[kBlockData];
      // Never sends more than the size announced in the header, even if the file grows meanwhile.
      // 1300 bytes go out as blocks of 512, 512 and 276; an empty file sends no block at all.
      while (done < size) {
        const ssize_t n = readFull(fd, buf, static_cast<std::size_t>(std::min<uint64_t>(kBlockData, size - done)));
        if (n < 0) {
          result = kReadFile;
          break;
        }
        if (n == 0) break;
        const int w = writeExFile(buf, static_cast<int>(n));
        if (w < 0) {
          result = w;
          break;
        }
        done += static_cast<uint64_t>(n);
        if (!blockDone(size, done)) {
          result = kCancelled;
          break;
        }
      }
    }
    // Once the request was accepted the transfer is closed on every path, including a failed open,
    // a read error and a cancel.
    closeExFile(1);
  }
  ::close(fd);
  uiProgress(0);
  return result;
}

int receiveOneFile(const std::string& handheldName, const std::string& localPath) {
  if (handheldName.empty()) return kNoSource;
  std::string gbk;
  if (!toGbk(handheldName, &gbk)) return kBadName;
  int result = sendClientReq(2, reinterpret_cast<const uint8_t*>(gbk.data()), gbk.size());
  if (result != kOk) return result;

  uint8_t hdr[kHeaderPacket] = {};
  const int hn = openExFile(0, hdr, sizeof hdr);
  if (hn < 0) {
    closeExFile(0);
    return hn;
  }
  // Only a full 23-byte packet is trusted for size and time. With any other length the file is
  // still fetched, but the size check and the time stamp are skipped and the bar stays at 0.
  const bool haveHeader = hn == static_cast<int>(kHeaderPacket);
  const uint64_t size = haveHeader ? get32(hdr + 1 + 16) : 0;
  uiText(1005, lengthText(size, 0));

  // The fetched file replaces the local one only when it arrived whole: it
  // is written beside it under a temporary name and renamed at the end.
  static std::atomic<unsigned> counter{0};
  // Same directory as the target, because rename() cannot cross file systems. The process number
  // and the counter keep the names of parallel processes and successive files apart.
  const std::string tmp = dirName(localPath) + "/." + baseName(localPath) + ".rdrtmp." +
                          std::to_string(::getpid()) + "." + std::to_string(counter++);
  // O_EXCL refuses a name that already exists instead of overwriting it. An empty local path is
  // turned into the same failure, so the handheld's transfer is still closed below.
  const int fd = localPath.empty() ? -1
                                   : ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    closeExFile(0);
    return kBadName;
  }
  uint64_t done = 0;
  // One byte more than a block, since readExFile() adds a terminating zero.
  uint8_t buf[kBlockData + 1];
  for (;;) {
    const int n = readExFile(buf);
    // 0 is the regular end of the file and equals kOk; negative values are already result codes,
    // so both are taken over as they are.
    if (n <= 0) {
      result = n;
      break;
    }
    if (!writeFull(fd, buf, static_cast<std::size_t>(n))) {
      result = kWriteFile;
      break;
    }
    done += static_cast<uint64_t>(n);
    if (!blockDone(size, done)) {
      result = kCancelled;
      break;
    }
  }
  closeExFile(0);
  // The handheld announced the size: ending short of it is a cut transfer.
  if (result == kOk && haveHeader && done < size) result = kTruncated;
  if (result == kOk) {
    // Must follow the last write, which would otherwise move the modification time again. Without
    // a usable date the file keeps the time of its arrival.
    const time_t when = haveHeader ? fromDos(getLe16(hdr + 1 + 12), getLe16(hdr + 1 + 14)) : -1;
    if (when != -1) {
      const timespec ts[2] = {{when, 0}, {when, 0}};
      ::futimens(fd, ts);
    }
    // A replaced file keeps its permission bits; a new one has those left by the process's umask.
    struct stat old{};
    if (::stat(localPath.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fsync(fd) != 0) result = kWriteFile;
  }
  // close() can report a late write error, so it is checked before the old file is replaced. The
  // descriptor is closed whatever the result.
  if (::close(fd) != 0 && result == kOk) result = kWriteFile;
  if (result == kOk && ::rename(tmp.c_str(), localPath.c_str()) != 0) result = kWriteFile;
  if (result != kOk) ::unlink(tmp.c_str());
  uiProgress(0);
  return result;
}

// ---------------------------------------------------------------- lists

int runFileList(bool sending, const char* localList, const char* handheldList, int portIndex,
                uint32_t rate, uint16_t station) {
  Link& L = link();
  // Data frames and acknowledgements from another address are then not accepted as this
  // handheld's; 0 accepts any address.
  L.station = station;
  std::vector<std::string> local, handheld;
  if (!splitList(localList, &local) || !splitList(handheldList, &handheld)) return kBadName;
  return fileListDialog(sending, local, handheld, portIndex, rate);
}

// ---------------------------------------------------------------- firmware

namespace {

int firmwareSend(int portIndex, int fd) {
  Link& L = link();
  // Accepts answers from any address.
  L.station = 0;
  int result = openPort(portIndex);
  if (result != kOk) return result;
  result = setComMode(57600, L.mode.byteSize, L.mode.parity, L.mode.stopBits);
  // No closePort() is needed here: setComMode() closes the port itself when it fails.
  if (result != kOk) return result;
  // "update", the block number in two bytes, low byte first, and 256 bytes of image: 264 bytes,
  // well within one frame's 600.
  uint8_t block[6 + 2 + kFirmwareBlockBytes];
  std::memcpy(block, "update", 6);
  uint8_t reply[kMaxPayload];
  for (int b = 0; b < kFirmwareBlocks && result >= 0; ++b) {
    putLe16(block + 6, static_cast<unsigned>(b));
    // Block 0 is read at 64 x 256 = 16384 and the last, 1968, at 2032 x 256 = 520192. pread()
    // leaves the file position alone, so the order of reads does not matter.
    const off_t at = static_cast<off_t>(b + kFirmwareFirstBlock) * kFirmwareBlockBytes;
    if (::pread(fd, block + 8, kFirmwareBlockBytes, at) != kFirmwareBlockBytes) {
      result = kReadFile;
      break;
    }
    // Two confirmations are needed per block: the frame's acknowledgement, which putPack() waits
    // for, and a data frame beginning with "update". If the second is missing or different, the
    // same block is sent again; a putPack() failure ends the update at once.
    for (int sends = 0;; ++sends) {
      if (sends == kFirmwareMaxSends) {
        // The handheld takes the frames but never confirms the block.
        result = kTimeout;
        break;
      }
      result = putPack(block, sizeof block, 2);
      if (result < 0) break;
      pause(100);  // the handheld programs the block before it answers
      const int n = getPack(reply);
      if (n >= 6 && std::memcmp(reply, "update", 6) == 0) {
        // Tops out at 1968 * 100 / 1969 = 99, so the bar does not reach 100 here.
        uiProgress(b * 100 / kFirmwareBlocks);
        break;
      }
    }
    if (result >= 0 && uiCancelled()) result = kCancelled;
  }
  closePort();
  return result > 0 ? kOk : result;
}

}  // namespace

int runUpdate(int portIndex, const char* firmwarePath) {
  if (!firmwarePath || !*firmwarePath) return kNoSource;
  const int fd = ::open(firmwarePath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kBadName;
  char tag[5] = {};
  struct stat st{};
  int result = kOk;
  // The comparison includes the zero byte after "4850", so a longer tag that merely starts with
  // these digits is rejected.
  if (::pread(fd, tag, 5, kFirmwareTagOffset) != 5 || std::memcmp(tag, "4850\0", 5) != 0)
    result = kNoModelTag;
  else if (::fstat(fd, &st) != 0 ||
           st.st_size < static_cast<off_t>(kFirmwareFirstBlock + kFirmwareBlocks) * kFirmwareBlockBytes)
    result = kReadFile;  // the image would run past the end of the file
  // All file checks come before the dialog opens and the port is touched, so a wrong file sends
  // nothing to the handheld and triggers no dialog callback.
  if (result != kOk) {
    ::close(fd);
    return result;
  }
  uiOpen(DialogKind::update, "文件通讯");
  uiText(1001, "");
  uiText(1002, "");
  uiText(1003, "    正 在 升 级...... ");
  uiText(1004, std::string("升级文件: ") + firmwarePath);
  uiText(1008, stateLine("正在升级"));
  uiProgress(0);
  result = firmwareSend(portIndex, fd);
  ::close(fd);
  uiClose(result);
  return result;
}

const char* versionText() { return kVersion; }
const char* dateText() { return kDate; }

}  // namespace rdr
