// The old generation's services besides file transfer: clock, system
// information, texts, folders, messages, format and reset, the machine
// number with the per-rate link step, and detection's probe.
#include "links/common/LinkTime.h"
#include "links/common/Trace.h"
#include "links/hclink/Names.h"
#include "links/hclink/OldInternal.h"
#include "links/hclink/PcFile.h"

#include <cstring>
#include <ctime>
#include <string>

namespace aq::hclink::old {

namespace lk = aq::link;

namespace {

// Runs the short exchanges with the handheld. Most open the port with openAndTest, send numbered
// commands, read the answer and close the port again, often through a Release object. The link
// step, getHcNum, opens the port without that test and cuts waits and tries down for quick
// probing, then puts them back; probe builds on it to find port and rate and stores them in the
// shared Library. Folder commands share one body that works on a port already open, so a caller
// can do other steps first under the same opening.
constexpr uint32_t kFormatBoundMs = 120000;

// Closes the port on whichever return ends the scope. It is created only after the port has
// opened, so a failed opening is not followed by a release from here.
struct Release {
    ~Release() { comRelease(); }
};

// High byte first: 00 01 00 00 gives 65536. The casts come before the shifts so that a top byte of
// 128 or more does not run into the sign of an int.
uint32_t serviceBeU32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Stops at the first character that is no digit, so "07" gives 7 and a blank field gives 0. The
// zero behind a short clock text ends the number in the same way.
int num(const char *text, size_t at, size_t digits)
{
    int v = 0;
    for (size_t i = 0; i < digits; ++i) {
        char c = text[at + i];
        if (c < '0' || c > '9')
            break;
        v = v * 10 + (c - '0');
    }
    return v;
}

// A field that fills its room has no terminator, so the length is bounded by the room.
std::string cText(const uint8_t *p, size_t room)
{
    return std::string(reinterpret_cast<const char *>(p), strnlen(reinterpret_cast<const char *>(p), room));
}

// Cuts the text to slot - 1 bytes and fills the rest with zeros, so the field always ends in a
// terminator. The slot must be at least 1.
void putText(char *dst, size_t slot, const std::string &text)
{
    std::memset(dst, 0, slot);
    std::memcpy(dst, text.data(), std::min(text.size(), slot - 1));
}

// The capability byte ('P' 27), read with a short byte wait.
bool capability(uint8_t *value)
{
    // The result of the send is not needed: if the command did not get through, the missing answer
    // shows below.
    sendCmd(kP, 27);
    setExitTime(500, 100);
    bool came = receiveByteAnswer(value);
    // The usual waits return before the result does, whether or not an answer came.
    setExitTime(500, 3000);
    return came;
}

// 'P' 11 with the path, the folder command, then its outcome ('P' 22) on an
// open port; no outcome counts as a failure.
uint32_t folderBody(const char *path, uint8_t sub, const char *done, const char *failed)
{
    // The steps form one chain, so the first that fails skips the others. The answer starts at 1
    // and is set back to 1 on failure, so 0 can come only from the handheld.
    uint8_t answer = 1;
    bool ok = sendCmd(kP, 11) == 0 && sendName(path ? path : "") == 0 && sendCmd(kP, sub) == 0
        && sendCmd(kP, 22) == 0 && receiveByteAnswer(&answer);
    if (!ok)
        answer = 1;
    // Without a text for success nothing is shown; callers pass both texts or neither.
    if (done)
        showOnHandheld(prompt(answer == 0 ? done : failed));
    return answer;
}

uint32_t folderCommand(uint32_t port, uint32_t rate, const char *path, uint8_t sub, const char *done,
                       const char *failed)
{
    if (!openAndTest(port, rate))
        return 1;
    Release release;
    return folderBody(path, sub, done, failed);
}

} // namespace

// Date and time must both be given, or the PC's local time is used. The year is cut to two digits:
// 5 March 2024, 14:07:09 gives "24-03-05 14:07:09".
std::string clockText(const HcDate *date, const HcTime *time)
{
    int y, mo, d, h, mi, s;
    if (!date || !time) {
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        y = tm.tm_year + 1900;
        mo = tm.tm_mon + 1;
        d = tm.tm_mday;
        h = tm.tm_hour;
        mi = tm.tm_min;
        s = tm.tm_sec;
    } else {
        y = date->year;
        mo = date->month;
        d = date->day;
        h = time->hour;
        mi = time->minute;
        s = time->second;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%02d %02d:%02d:%02d", y % 100, mo % 100, d % 100, h % 100,
                  mi % 100, s % 100);
    return text;
}

// A result of 0 means that the port opened and the command was handed over; the outcome of the
// command itself is not reported.
uint32_t setHcDateTime(uint32_t port, uint32_t rate, const HcDate *date, const HcTime *time)
{
    const std::string text = clockText(date, time);
    if (!openAndTest(port, rate))
        return 1;
    Release release;
    // Serial: the text and its terminator in the data area; USB: the text alone.
    sendCmd(53, 0, text.c_str(), state().usb.load() ? text.size() : text.size() + 1);
    return 0;
}

uint32_t getHcDateTime(uint32_t port, uint32_t rate, char *out)
{
    if (!openAndTest(port, rate))
        return 1;
    Release release;
    uint8_t text[30] = {};
    uint32_t count = 0;
    if (sendCmd(60, 0) != 0 || receive(text, sizeof text, &count) != 0)
        return 1;
    // The caller's buffer holds the 20-byte clock text: never more.
    if (out) {
        // The local buffer starts as zeros, so a short answer is still a terminated text for the
        // caller.
        std::memcpy(out, text, kClockText - 1);
        out[kClockText - 1] = '\0';
    }
    return 0;
}

// Four exchanges run under one opening of the port: the device block, two counters and the clock.
// Any that fails ends the call with 1 before an output is touched.
uint32_t getHcSysInfo(uint32_t port, uint32_t rate, const char *textFile, HcSysInfo *record)
{
    if (!openAndTest(port, rate))
        return 1;
    uint8_t block[156] = {};
    uint8_t u[4] = {};
    uint8_t clock[21] = {};
    uint32_t count = 0, bad = 0, freeSpace = 0;
    {
        // The inner scope closes the port before the slower work of building and writing the text
        // file.
        Release release;
        const uint8_t where[8] = {0x00, 0x40, 0xAF, 0x00, 0x00, 0x00, 0x00, 0x9C};
        if (sendCmd(74, 0, where, sizeof where) != 0 || receive(block, sizeof block, &count) != 0)
            return 1;
        if (sendCmd(kP, 24) != 0 || receive(u, 4, &count) != 0 || count < 4)
            return 1;
        bad = serviceBeU32(u);
        if (sendCmd(kP, 23) != 0 || receive(u, 4, &count) != 0 || count < 4)
            return 1;
        freeSpace = serviceBeU32(u);
        // At most 20 bytes go into a zeroed buffer of 21, so the last zero stays as terminator.
        if (sendCmd(60, 0) != 0 || receive(clock, 20, &count) != 0)
            return 1;
    }
    // The total is a fixed 64 MB, not an answer from the handheld, and the used space is what
    // remains of it. With 60000000 bytes free and 20000 bad, used comes to 7088864.
    const uint32_t total = 67108864;
    const uint32_t used = total - freeSpace - bad;
    // The block is cut at fixed offsets into text fields, each of which may fill its room without
    // a terminator.
    const std::string type = cText(block, 16), made = cText(block + 16, 16), id = cText(block + 32, 48);
    const std::string hardware = cText(block + 112, 8), flash = cText(block + 120, 16);
    // The field is a decimal text that is multiplied by 1024: "2048" gives 2097152.
    const uint32_t memory = uint32_t(std::strtoul(cText(block + 136, 20).c_str(), nullptr, 10)) * 1024;
    const char *c = reinterpret_cast<const char *>(clock);

    // A file name takes precedence: the text is written and the record, even if given, stays
    // untouched.
    if (textFile && *textFile) {
        std::string t;
        auto line = [&](const std::string &l) { t += l + "\r\n"; };
        line("[DiskSpaceInfo]");
        line("Total=" + std::to_string(total / 1024));
        line("Used=" + std::to_string(used));
        line("Free=" + std::to_string(freeSpace));
        // Division binds tighter than the mask, so the quotient is cut to its low byte: 30000
        // gives 3. The record's one-byte field gets the same value.
        line("Bad=" + std::to_string(bad / 10000 & 0xFF));
        line("");
        line("[Memory]");
        line("Total=" + std::to_string(memory));
        line("");
        line("[Time]");
        // The date is taken from characters 0 to 9 and the time from 11 to 18; the character
        // between them is skipped. The record fields below read the same positions.
        line("Date=" + std::string(c, strnlen(c, 10)));
        line("Time=" + std::string(c + 11, strnlen(c + 11, 8)));
        line("");
        line("[System]");
        line("ID=" + id);
        line("ManufactureDate=" + made);
        line("Type=" + type);
        line("FlashModel=" + flash);
        line("HardwareVersion=" + hardware);
        if (!PcFile::writeAll(textFile, t.data(), t.size())) {
            setError(kOldErrCreate);
            return 1;
        }
        return 0;
    }
    if (!record) {
        setError(kOldErrArgument);
        return 1;
    }
    std::memset(record, 0, sizeof *record);
    record->diskTotal = total;
    record->diskUsed = used;
    record->diskFree = freeSpace;
    record->bad = uint8_t(bad / 10000);
    record->memory = memory;
    record->year = uint16_t(num(c, 0, 4));
    record->month = uint8_t(num(c, 5, 2));
    record->day = uint8_t(num(c, 8, 2));
    record->hour = uint8_t(num(c, 11, 2));
    record->minute = uint8_t(num(c, 14, 2));
    record->second = uint8_t(num(c, 17, 2));
    putText(record->id, sizeof record->id, id);
    putText(record->manufactureDate, sizeof record->manufactureDate, made);
    putText(record->type, sizeof record->type, type);
    putText(record->flashModel, sizeof record->flashModel, flash);
    record->hardwareVersion = uint16_t(std::strtoul(hardware.c_str(), nullptr, 10));
    return 0;
}

uint32_t hcShowInfo(uint32_t port, uint32_t rate, const char *text)
{
    std::string t = text ? text : "";
    if (!openAndTest(port, rate))
        return 1;
    Release release;
    // A text of up to 13 bytes is sent whole, but a longer one is cut to 8, not to 13.
    if (t.size() > 13)
        t.resize(8);
    // The caller's text is the handheld's own bytes (GBK): sent as it is.
    uint8_t area[20] = {};
    std::memcpy(area, t.data(), std::min<size_t>(t.size(), 19));
    // USB carries the length with the command, so just the text goes out; the serial side sends
    // the whole zero-filled area of 20 bytes.
    if (state().usb.load())
        usbSendCommand(73, 0, area, uint16_t(t.size()));
    else
        sendCmd(73, 0, area, sizeof area);
    return 0;
}

// Checks the free space and creates one folder under the same opening of the port. The card's root
// "\$E$" is refused before the port is touched.
uint32_t hcMakeDir(uint32_t port, uint32_t rate, const char *path)
{
    if (path && strcasecmp(path, "\\$E$") == 0)
        return 1;
    if (!openAndTest(port, rate))
        return 1;
    uint32_t freeSpace = 0;
    if (sendCmd(kP, 23) != 0 || !receiveU32(&freeSpace)) {
        comRelease();
        return 1;
    }
    if (freeSpace < 4064) {
        // The handheld's message needs the open port and so comes before the release. The box on
        // the PC comes after it, so that a box left standing does not hold the port.
        setError(kOldErrSpace);
        showOnHandheld(prompt("msg07"));
        comRelease();
        errorBox(prompt("msg06"), prompt("msg05"));
        return 1;
    }
    uint32_t r = folderBody(path, 13, "msg019", "msg020");
    comRelease();
    return r;
}

uint32_t hcDelDir(uint32_t port, uint32_t rate, const char *path)
{
    return folderCommand(port, rate, path, 12, "msg021", "msg022");
}

// Passes no texts, so changing the folder shows nothing on the handheld.
uint32_t hcSetDir(uint32_t port, uint32_t rate, const char *path)
{
    return folderCommand(port, rate, path, 21, nullptr, nullptr);
}

uint32_t hcGetCurDir(uint32_t port, uint32_t rate, char *out)
{
    if (!openAndTest(port, rate))
        return 1;
    Release release;
    uint8_t text[66] = {};
    uint32_t count = 0;
    uint32_t r = sendCmd(kP, 10);
    // When the command fails, the count stays 0 and the caller's buffer is filled from an empty
    // text.
    if (r == 0)
        r = receive(text, 64, &count);  // the caller's buffer holds 65 bytes
    // Filled like a record's name, so that it can be given back to HcSetDir.
    if (out)
        fillRecordName(out, HCLINK_CURDIR_SIZE, std::string_view(reinterpret_cast<const char *>(text), count));
    return r;
}

// Over USB the message travels inside the command block; on a serial port the command goes first
// and the data follows as a second step. Command 13 closes the exchange on both.
uint32_t sendMsgToHc(uint32_t port, uint32_t rate, const uint8_t *message, uint32_t length)
{
    if (!openAndTest(port, rate)) {
        showOnHandheld(prompt("msg010"));
        return 1;
    }
    Release release;
    if (state().usb.load()) {
        usbSendCommand(25, 0, message, uint16_t(length));
    } else if (sendCmd(25, 0) != 0 || sendData(message, length) != 0) {
        setError(kOldErrNotSent);
        showOnHandheld(prompt("msg010"));
        return 1;
    }
    sendCmd(13, 0);
    showOnHandheld(prompt("msg011"));
    return 0;
}

// The USB form of getHcMsg. It writes the bytes exactly as received, without changing line feeds,
// and writes no file when the exchange fails.
uint32_t getMessUsb(uint32_t port, uint32_t rate, const char *file)
{
    if (comInit(uint16_t(port), rate) == 0xFFFFFFFFu) {
        setError(kOldErrNoPort);
        return 1;
    }
    Release release;
    uint8_t text[100] = {};
    uint32_t count = 0;
    uint32_t r = sendCmd(kP, 32);
    if (r == 0)
        r = receive(text, sizeof text, &count);
    if (r == 0 && !PcFile::writeAll(file ? file : "", text, count)) {
        setError(kOldErrCreate);
        return 1;
    }
    return r;
}

uint32_t getHcMsg(uint32_t port, uint32_t rate, const char *file)
{
    if (port == 0)
        return getMessUsb(port, rate, file);
    if (!openAndTest(port, rate)) {
        showOnHandheld(prompt("msg010"));
        return 1;
    }
    Release release;
    uint8_t text[48] = {};
    uint32_t count = 0;
    if (sendCmd(47, 0) == 0)
        receive(text, sizeof text, &count);
    // Written in text mode: a line feed becomes CR LF.
    std::string t;
    // A message of "A", line feed, "B" is three bytes on the handheld and four in the file.
    for (uint32_t i = 0; i < count; ++i) {
        if (text[i] == 0x0A)
            t += '\r';
        t += char(text[i]);
    }
    if (!PcFile::writeAll(file ? file : "", t.data(), t.size())) {
        setError(kOldErrCreate);
        return 1;
    }
    showOnHandheld(prompt("msg011"));
    return 0;
}

uint32_t formatOrReset(uint32_t port, uint32_t rate, bool format)
{
    if (!openAndTest(port, rate))
        return 1;
    Release release;
    uint8_t cap = 0;
    // A capability byte below 128, or none at all, gives 3 and no format command is sent.
    if (!capability(&cap) || cap < 128)
        return 3;
    if (!format)
        return 0;
    sendCmd(kP, 40);
    // The handheld answers until the format is done; the wait has a bound.
    lk::Deadline bound(lk::scaledMs(kFormatBoundMs));
    OldState &s = state();
    while (!bound.expired() && !s.abort.load()) {
        // Set afresh in each round, so that a round without an answer cannot pass for the 0 that
        // means done. A stop request leaves the loop as well and ends in the same error as the
        // time limit.
        uint8_t answer = 0xFF;
        if (receiveByteAnswer(&answer) && answer == 0)
            return 0;
        pause(100);
    }
    setError(kOldErrTimeout);
    return 1;
}

// Gives 0 with the number, 1 when the port does not open and 2 when it opens but nothing answers.
// probe relies on the difference between 1 and 2. The caller's buffer needs 10 bytes: up to 9
// characters and the terminator.
uint32_t getHcNum(uint32_t port, uint32_t rate, char *number)
{
    OldState &s = state();
    s.frameTries.store(2);
    if (comInit(uint16_t(port), rate) == 0xFFFFFFFFu) {
        s.frameTries.store(5);
        return 1;
    }
    // The two slow serial rates get 100 for an answer, the rest 50. USB gets 50 whatever rate is
    // passed.
    const uint32_t w = (port != 0 && (rate == 9600 || rate == 19200)) ? 100 : 50;
    setExitTime(w, w);
    // A wait below 50 would be taken as "default"; the step sets them directly.
    s.replyWait.store(w);
    s.byteWait.store(w);
    // The port closed and the usual waits and tries back, whatever the answer.
    auto restore = [&s] {
        comRelease();
        setExitTime(500, 3000);
        s.frameTries.store(5);
    };
    if (sendCmd(15, 0) != 0 || sendCmd(kP, 25) != 0) {
        lk::tracef(kTrace, "old: no answer on port %u at %u", port, rate);
        restore();
        return 2;
    }
    uint8_t text[10] = {};
    uint32_t count = 0;
    receive(text, 9, &count);
    // The room given to receive was 9, so the index stays inside the 10 bytes. With no number
    // received the text is empty, yet the link still counts as found.
    text[count] = 0;
    if (number)
        std::memcpy(number, text, count + 1);
    restore();
    return 0;
}

namespace {

constexpr uint32_t kProbeRates[] = {38400, 115200, 57600, 19200, 9600};

} // namespace

// Tries the stored port and rate first, then USB, then serial ports 1 to 4 at the listed rates.
// The first answer wins and is stored; if none comes, the stored link stays as it was.
bool probe()
{
    Library &l = lib();
    const uint32_t curPort = l.linkPort.load();
    const uint32_t curRate = l.linkRate.load();
    char number[10] = {};
    auto found = [&](uint32_t port, uint32_t rate) {
        l.linkPort.store(port);
        l.linkRate.store(rate);
        // The number is captured by reference, so this reads what the successful getHcNum left
        // there: mode 2 with a number, 1 without.
        l.linkMode.store(number[0] != 0 ? 2 : 1);
        lk::tracef(kTrace, "old generation found on port %u at %u", port, rate);
        return true;
    };
    if (getHcNum(curPort, curRate, number) == 0)
        return found(curPort, curRate);
    if (curPort != 0 && getHcNum(0, 115200, number) == 0)
        return found(0, curRate);
    for (uint32_t port = 1; port <= 4; ++port) {
        for (uint32_t rate : kProbeRates) {
            if (port == curPort && rate == curRate)
                continue;
            uint32_t r = getHcNum(port, rate, number);
            // A port that does not open will not open at another rate either, so its remaining
            // rates are skipped. Result 2 goes on to the next rate.
            if (r == 1)
                break;
            if (r == 0)
                return found(port, rate);
        }
    }
    return false;
}

uint32_t testHcLink(uint32_t port, uint32_t rate)
{
    char scratch[10] = {};
    return getHcNum(port, rate, scratch);
}

} // namespace aq::hclink::old
