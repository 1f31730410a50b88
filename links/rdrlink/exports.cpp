// The C exports of librdrlink. Each one catches everything: no C++
// exception crosses the library's boundary.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "links/common/Gbk.h"
#include "links/rdrlink/internal.h"

namespace rdr {

namespace {

// The position is the index errorText takes, so the blank entries must stay to keep the last text
// at 20.
const char* const kErrorTexts[] = {
    "",  // 0
    "通讯超时.",  // 1
    "链路错误.",  // 2
    "数据包过长.",  // 3
    "通讯口未打开.",  // 4
    "非法波特率.",  // 5
    "通讯被取消.",  // 6
    "外部文件名不匹配.",  // 7
    "外部文件未打开.",  // 8
    "外部文件被截断.",  // 9
    "外部文件已经被打开.",  // 10
    "非法文件名.",  // 11
    "打开通讯口错误.",  // 12
    "错误.",  // 13
    "读文件错误.",  // 14
    "写文件错误.",  // 15
    "请输入源文件名.",  // 16
    "",  // 17
    "",  // 18
    "",  // 19
    "读通讯口状态错误.读通讯口xxxxxxxx.",  // 20
};

// Runs an export body; anything thrown becomes the given failure result.
template <typename F>
int guarded(int onThrow, F&& body) noexcept {
  // The function is noexcept, so an exception that got past this catch would end the process.
  try {
    return body();
  } catch (...) {
    return onThrow;
  }
}

void clearOut(char* p) {
  if (p) *p = '\0';
}

// Opens the port and wakes the handheld at the rate.
int connectPort(int portIndex, uint32_t rate) {
  // Only the rate comes from the caller; byte size, parity and stop bits are taken from the mode
  // kept in the link. A failed openPort skips setComMode and its error is returned.
  Link& L = link();
  int r = openPort(portIndex);
  if (r == kOk) r = setComMode(rate, L.mode.byteSize, L.mode.parity, L.mode.stopBits);
  return r;
}

// One request on a port of its own: open, wake, ask, close.
int oneRequest(int portIndex, uint32_t rate, int type, const std::string& text) {
  int r = connectPort(portIndex, rate);
  if (r != kOk) return r;
  r = sendClientReq(type, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  closePort();
  return r;
}

// Sends a one-byte payload with a single try and waits for no answer packet, so the result is just
// that of putPack.
int oneFrame(int portIndex, uint32_t rate, uint8_t command) {
  int r = connectPort(portIndex, rate);
  if (r != kOk) return r;
  r = putPack(&command, 1, 1);
  closePort();
  return r;
}

// Request 12 and the first block of its answer: the information block.
int readInfoBlock(int portIndex, uint32_t rate, uint8_t* block, int need) {
  // The station is zeroed before the request because sendClientReq adopts the answering address
  // only while it is 0. openExFile then sends that station in its ready packet, so request and
  // open must keep this order.
  Link& L = link();
  L.station = 0;
  int r = connectPort(portIndex, rate);
  if (r != kOk) return r;
  const uint8_t space = ' ';
  r = sendClientReq(12, &space, 1);
  if (r == kOk) {
    uint8_t hdr[kHeaderPacket];
    const int h = openExFile(0, hdr, sizeof hdr);
    if (h < 0) r = h;
    if (r == kOk) {
      // Only the first block is read. The 0 that readExFile returns for an ended transfer is also
      // below need and becomes kLinkError.
      const int n = readExFile(block);
      // No block, or one too short to hold the fields, is no answer.
      if (n < 0) r = n;
      else if (n < need) r = kLinkError;
    }
    // Runs after a failed open or read too. Its result is dropped so that r keeps the first error.
    closeExFile(0);
  }
  closePort();
  return r;
}

// A handle of -1 means no connection. While one exists a further call returns kTimeout and leaves
// it as it is; success returns the fixed handle 2001 and leaves the port open until disConnect.
int createConnect(uint32_t rate, int portIndex, uint16_t address) {
  Link& L = link();
  if (L.handle != -1) return kTimeout;
  int r = openPort(portIndex);
  if (r != kOk) return r;
  if (setComMode(rate, L.mode.byteSize, L.mode.parity, L.mode.stopBits) != kOk) return kTimeout;
  L.address = address;
  L.handle = 2001;
  return L.handle;
}

// Without a connection this does nothing and still returns kOk, so repeated calls do no harm.
int disConnect() {
  Link& L = link();
  if (L.handle != -1) {
    L.handle = -1;
    L.address = 0;
    closePort();
  }
  return kOk;
}

bool digitsOnly(const char* p, int n) {
  for (int i = 0; i < n; ++i)
    if (p[i] < '0' || p[i] > '9') return false;
  return true;
}

// Expects text that digitsOnly has passed. "2024" builds up as 2, 20, 202, 2024; the callers pass
// at most four digits, which cannot overflow an int.
int number(const char* p, int n) {
  int v = 0;
  for (int i = 0; i < n; ++i) v = v * 10 + (p[i] - '0');
  return v;
}

// Takes the date as eight digits, year first ("20240131"), and the time as "13:05:09". Both are
// checked before the port is opened, so bad text never reaches the handheld.
int setDateTime(const char* date, const char* time, int portIndex, uint32_t rate) {
  Link& L = link();
  L.station = 0;
  if (!date || !time || std::strlen(date) != 8 || std::strlen(time) != 8 || !digitsOnly(date, 8))
    return kBadDate;
  const int year = number(date, 4), month = number(date + 4, 2), day = number(date + 6, 2);
  if (year < 1900 || year > 3000 || month > 12 || day > 31) return kBadDate;
  if (time[2] != ':' || time[5] != ':' || !digitsOnly(time, 2) || !digitsOnly(time + 3, 2) ||
      !digitsOnly(time + 6, 2))
    return kBadTime;
  const int hour = number(time, 2), minute = number(time + 3, 2), second = number(time + 6, 2);
  if (hour > 23 || minute > 59 || second > 59) return kBadTime;
  // Whatever makes createConnect fail, an existing connection included, is reported as kBadRate.
  if (createConnect(rate, portIndex, 0) != 2001) return kBadRate;
  // The year goes low byte first after month and day: 2024 is 0x07E8 and is sent as E8 07. The
  // seven bytes are the length SendClientReq assumes for type 11.
  const uint8_t req[7] = {static_cast<uint8_t>(month), static_cast<uint8_t>(day),
                          static_cast<uint8_t>(year & 0xFF), static_cast<uint8_t>(year >> 8),
                          static_cast<uint8_t>(hour), static_cast<uint8_t>(minute),
                          static_cast<uint8_t>(second)};
  const int r = sendClientReq(11, req, sizeof req);
  disConnect();
  return r;
}

// The name field starts at byte 9 and is 12 long, which fills the record to its 21 bytes.
constexpr std::size_t kRecordBytes = 21;
constexpr std::size_t kMaxListNames = 416;

int fileList(char* list, int portIndex, uint32_t rate) {
  Link& L = link();
  L.station = 0;
  int r = connectPort(portIndex, rate);
  if (r != kOk) return r;
  const uint8_t space = ' ';
  r = sendClientReq(3, &space, 1);
  std::string records;
  if (r == kOk) {
    uint8_t hdr[kHeaderPacket];
    const int h = openExFile(0, hdr, sizeof hdr);
    if (h < 0) r = h;
    uint8_t block[kBlockData + 1];
    while (r == kOk) {
      const int n = readExFile(block);
      // readExFile skips empty blocks itself, so 0 here means the handheld ended the transfer.
      if (n == 0) break;
      // A list that broke off is not the handheld's list: report the failure.
      if (n < 0) r = n;
      else records.append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(n));
    }
    closeExFile(0);
  }
  closePort();
  if (r != kOk) return r;
  // Records may straddle two blocks, so they are split only after all blocks are joined. A total
  // of 45 bytes leaves a remainder of 3 and is refused as kTruncated.
  const std::size_t count = records.size() / kRecordBytes;
  if (records.size() % kRecordBytes != 0 || count > kMaxListNames) return kTruncated;
  std::string names;
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = records.substr(i * kRecordBytes + 9, 12);
    // Each name is cut at its first NUL and padded with spaces to 12, so "A.TXT" gets seven
    // spaces. The list has no separators; a reader finds name i at offset 12 * i.
    const std::size_t nul = name.find('\0');
    if (nul != std::string::npos) name.resize(nul);
    name.resize(12, ' ');
    names += name;
  }
  // The caller's buffer needs 12 bytes for each name and one for the NUL, at most 416 * 12 + 1 =
  // 4993.
  if (list) std::memcpy(list, names.c_str(), names.size() + 1);
  // Returns the index of the last name, not the count: three files give 2 and an empty list gives
  // -1.
  return static_cast<int>(count) - 1;
}

// The first text is bytes 0 to 7 of the block and the second bytes 8 to 13, hence the need for 14.
// With their NULs the buffers must hold 9 and 7 bytes; either may be null.
int infoTexts(char* first, char* second, int portIndex, uint32_t rate) {
  uint8_t block[kBlockData + 1];
  const int r = readInfoBlock(portIndex, rate, block, 14);
  if (r != kOk) return r;
  if (first) {
    std::memcpy(first, block, 8);
    first[8] = '\0';
  }
  if (second) {
    std::memcpy(second, block + 8, 6);
    second[6] = '\0';
  }
  return kOk;
}

int getDateTime(char* date, char* time, int portIndex, uint32_t rate) {
  // One byte more than a block, because readExFile writes a NUL after the data.
  uint8_t block[kBlockData + 1];
  // The last byte used below is block[40], so at least 41 must have arrived.
  const int r = readInfoBlock(portIndex, rate, block, 41);
  if (r != kOk) return r;
  const unsigned year = static_cast<unsigned>(block[36] | (block[37] << 8));
  char full[32];
  // A 16-bit year can run to five digits, so the text is built in a roomier buffer before it is
  // cut for the caller. The remainders by 100 hold the other fields to two digits whatever byte
  // arrives.
  std::snprintf(full, sizeof full, "%u%02u%02u", year, block[34] % 100u, block[35] % 100u);
  if (date) aq::link::copyTextCut(date, 9, full, aq::link::TextEncoding::Utf8);
  if (time) std::snprintf(time, 9, "%02u:%02u:%02u", block[38] % 100u, block[39] % 100u, block[40] % 100u);
  return kOk;
}

}  // namespace

// An index outside the table gives an empty text, never null, so ErrorString can copy the result
// unchecked.
const char* errorText(int index) {
  const int n = static_cast<int>(sizeof kErrorTexts / sizeof kErrorTexts[0]);
  return index >= 0 && index < n ? kErrorTexts[index] : "";
}

}  // namespace rdr

using namespace rdr;

// ---------------------------------------------------------------- exports

void RdrSetDialogHook(const RdrDialogHook* hook) {
  guarded(0, [&] {
    setDialogHook(hook);
    return 0;
  });
}

int OpenCommPort(int index) {
  return guarded(kPortError, [&] { return openPort(index); });
}

int SetComMode(unsigned int rate, unsigned char byteSize, unsigned char parity, unsigned char stopBits) {
  return guarded(kTimeout, [&] { return setComMode(rate, byteSize, parity, stopBits); });
}

int CloseCommPort(void) {
  return guarded(kOk, [&] { return closePort(); });
}

int PutPack(const unsigned char* payload, unsigned int length, int tries) {
  return guarded(kLinkError, [&] { return putPack(payload, length, tries); });
}

int GetPack(unsigned char* payload) {
  return guarded(kLinkError, [&] {
    if (!payload) return kLinkError;
    return getPack(payload);
  });
}

int GetRetry(void) { return rdr::link().retries; }

int SendClientReq(int type, const char* text) {
  return guarded(kLinkError, [&] {
    // Type 11 carries seven binary bytes, and one of them may be zero, such as the hour at
    // midnight. strlen would cut the request there, so the length is fixed and the caller must
    // supply all seven.
    if (type == 11) {
      if (!text) return kBadName;
      return sendClientReq(type, reinterpret_cast<const uint8_t*>(text), 7);
    }
    const std::size_t n = text ? std::strlen(text) : 0;
    return sendClientReq(type, reinterpret_cast<const uint8_t*>(text), n);
  });
}

int OpenExFile(int direction, unsigned char* header) {
  return guarded(kLinkError, [&] {
    if (!header) return kBadName;
    // For direction 1 the header is input of kHeaderSize bytes. For direction 0 it is output, and
    // the buffer must have room for kHeaderPacket bytes.
    return openExFile(direction, header, direction == 1 ? kHeaderSize : kHeaderPacket);
  });
}

int WriteExFile(const unsigned char* data, int length) {
  return guarded(kLinkError, [&] { return writeExFile(data, length); });
}

// The buffer must hold kBlockData + 1 bytes, as a NUL is written after the block.
int ReadExFile(unsigned char* data) {
  return guarded(kLinkError, [&] {
    if (!data) return kLinkError;
    return readExFile(data);
  });
}

int CloseExFile(int direction) {
  return guarded(kOk, [&] { return closeExFile(direction); });
}

int CreateConnect(unsigned int rate, int portIndex, unsigned short address, int, int) {
  return guarded(kTimeout, [&] { return createConnect(rate, portIndex, address); });
}

int DisConnect(int) {
  return guarded(kOk, [&] { return disConnect(); });
}

int ExFPut(const char* localFiles, const char* handheldFiles, int portIndex, unsigned int rate,
           unsigned short station) {
  return guarded(kLinkError, [&] {
    const int r = runFileList(true, localFiles, handheldFiles, portIndex, rate, station);
    return r;
  });
}

int ExFGet(const char* localFiles, const char* handheldFiles, int portIndex, unsigned int rate,
           unsigned short station) {
  return guarded(kLinkError, [&] {
    return runFileList(false, localFiles, handheldFiles, portIndex, rate, station);
  });
}

int DelHtFile(const char* name, int portIndex, unsigned int rate) {
  return guarded(kLinkError, [&] {
    // The name is checked and converted to GBK before the port is touched; one that does not
    // convert returns kBadName.
    if (!name || !*name) return kBadName;
    std::string gbk;
    if (!toGbk(name, &gbk)) return kBadName;
    return oneRequest(portIndex, rate, 4, gbk);
  });
}

int ExitHTSevr(int portIndex, unsigned int rate) {
  // The empty text makes a request whose payload is the type byte alone.
  return guarded(kLinkError, [&] { return oneRequest(portIndex, rate, 14, std::string()); });
}

int GetHtFile(char* list, int portIndex, unsigned int rate) {
  clearOut(list);
  return guarded(kLinkError, [&] { return fileList(list, portIndex, rate); });
}

// On success request 5 returns the address of the answering handheld in place of kOk.
int GetHtSN(int portIndex, unsigned int rate) {
  return guarded(kLinkError, [&] { return oneRequest(portIndex, rate, 5, " "); });
}

int KR48XXFM(int portIndex, unsigned int rate) {
  return guarded(kLinkError, [&] { return oneFrame(portIndex, rate, 0x0F); });
}

int HTTest(int portIndex, unsigned int rate) {
  return guarded(kLinkError, [&] { return oneFrame(portIndex, rate, 0x05); });
}

int HTMessage(char* first, char* second, int portIndex, unsigned int rate) {
  // The outputs are emptied first, so after an early failure the caller reads empty texts instead
  // of old contents.
  clearOut(first);
  clearOut(second);
  return guarded(kLinkError, [&] { return infoTexts(first, second, portIndex, rate); });
}

int wGetDateTime(char* date, char* time, int portIndex, unsigned int rate) {
  clearOut(date);
  clearOut(time);
  return guarded(kLinkError, [&] { return getDateTime(date, time, portIndex, rate); });
}

int wSetDateTime(const char* date, const char* time, int portIndex, unsigned int rate) {
  return guarded(kLinkError, [&] { return setDateTime(date, time, portIndex, rate); });
}

int Update(int portIndex, const char* firmwareFile) {
  return guarded(kLinkError, [&] { return runUpdate(portIndex, firmwareFile); });
}

void GetDllInfo(char* version, char* date) {
  // No sizes are passed, so the caller's buffers must be large enough for the whole texts.
  if (version) std::strcpy(version, versionText());
  if (date) std::strcpy(date, dateText());
}

void ErrorString(int index, char* text) {
  guarded(0, [&] {
    uiBeep();
    uiBeep();
    if (text) std::strcpy(text, errorText(index));
    return 0;
  });
}
