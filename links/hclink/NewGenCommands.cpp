// The new generation's operations: each is a short conversation of command
// packets, data transfers and 3-byte replies on the opened port (serial or
// USB, whichever transport() names).
#include "links/common/Gbk.h"
#include "links/common/MessageHook.h"
#include "links/common/Trace.h"
#include "links/hclink/NewGen.h"
#include "links/hclink/Names.h"
#include "links/hclink/PcFile.h"
#include "links/hclink/internal.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace aq::hclink::newgen {

namespace {

// Records the error and returns the 1 that the operation hands to its caller. Helpers that return
// a result code have already come through here, so their callers pass a nonzero result on instead
// of calling fail() again, which would replace the first error code.
uint32_t fail(uint32_t code)
{
    // A line failure while the caller stops the worker is the stop's doing.
    if (stopRequested() && (code == kErrCommand || code == kErrSend || code == kErrReceive))
        code = kErrUserAbort;
    finishFailed(code);
    return 1;
}

uint32_t done()
{
    finishOk();
    return 0;
}

// Returns a copy made under tableLock, so the text stays valid if the table is loaded again
// afterwards.
std::string prompt(const char *key)
{
    Library &l = lib();
    std::lock_guard lock(l.tableLock);
    return l.newTable.prompt(key);
}

// Both texts are fetched before the question is shown, so tableLock is not held while the user
// makes up their mind.
bool ask(const std::string &text)
{
    return link::messageHook().ask(prompt("msg01"), text);
}

// A command; for those with a reply the status byte must say done.
bool command(uint8_t cmd, uint8_t sub, const void *data = nullptr, size_t length = 0)
{
    uint8_t status = 0;
    if (!sendCommand(cmd, sub, data, length, nullptr, &status))
        return false;
    return !commandHasReply(cmd, sub) || status == 0;
}

bool sendBytes(const void *data, size_t length)
{
    uint32_t moved = 0;
    // A transfer that reports success but moved fewer bytes counts as a failure; receiveExact()
    // applies the same rule to replies of fixed length.
    return transport().sendMemory(static_cast<const uint8_t *>(data), uint32_t(length), &moved, nullptr)
        && moved == length;
}

bool receiveExact(void *buffer, size_t length)
{
    uint32_t moved = 0;
    return transport().receiveMemory(static_cast<uint8_t *>(buffer), uint32_t(length), &moved, nullptr)
        && moved == length;
}

// The engine ended because thrdStop asked it to (not because the line failed).
bool stoppedByUser()
{
    BlockTransport &t = transport();
    // The two transports report an abort with different status values, so the port decides which
    // one to compare with: port 0 is USB.
    return lib().link.port.load() == 0 ? t.lastStatus() == kEngineUsbAborted : t.lastStatus() == kEngineAborted;
}

// Lowest byte first, whatever the byte order of the PC: 0x100 becomes 00 01 00 00. getU32() is the
// inverse.
void putU32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint32_t getU32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A byte that is not a digit counts as 0 but still takes its decimal place: " 7" gives 7, while "7
// " gives 70. Malformed clock text therefore yields a number rather than an error.
unsigned digits(const uint8_t *p, int n)
{
    unsigned v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + unsigned(p[i] >= '0' && p[i] <= '9' ? p[i] - '0' : 0);
    return v;
}

// Text of a fixed field: up to @p n bytes, ending early at a zero.
std::string field(const uint8_t *p, size_t n)
{
    size_t len = 0;
    while (len < n && p[len])
        ++len;
    return std::string(reinterpret_cast<const char *>(p), len);
}

// Accepts both separators. A path that ends in one gives an empty name, which receiveFile()
// refuses when it is used as the target.
std::string baseName(const std::string &path)
{
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A command, then @p length bytes of data behind it: 0 sent, else the failure.
uint32_t sendAfterCommand(uint8_t cmd, uint8_t sub, const void *data, size_t length)
{
    if (!command(cmd, sub))
        return fail(kErrCommand);
    if (!sendBytes(data, length))
        return fail(kErrSend);
    return 0;
}

// The status word claimed and the handheld answering: 0 to go on, else what
// the operation returns (3 while another operation runs).
uint32_t startOperation()
{
    // Busy is returned without fail(), because the status word belongs to the operation that is
    // running and must not be overwritten from here.
    if (!claimStatus())
        return 3;
    if (!linkTest())
        return fail(kErrNoLink);
    return 0;
}

// The listing's first ('P' 14) or next ('P' 15) entry: 0 read, 2 no more.
uint32_t readEntry(uint8_t sub, HcFileInfoEx *entry)
{
    if (!command(kCmdP, sub))
        return fail(kErrCommand);
    uint8_t raw[kEntrySize];
    if (!receiveExact(raw, sizeof raw))
        return fail(kErrReceive);
    // The status word is released after each entry, at the end flag too. nextEntry() and the later
    // steps of sendFile(), receiveFile() and deleteFile() therefore have to claim it again.
    finishOk();
    return decodeEntry(raw, entry) ? 0 : 2;
}

// The handheld file @p name: 0 found (its entry in @p entry), else what the
// operation returns (a missing file is a failure).
uint32_t findFile(const char *name, HcFileInfoEx *entry)
{
    const uint32_t r = firstEntry(name, entry);
    // Only the 2 is turned into an error here; 1 and 3 come from firstEntry() as final results and
    // pass through unchanged.
    return r == 2 ? fail(kErrNoFile) : r;
}

// The path travels first, with 'P' 11, and the command that follows acts on it without naming it
// again. The two must stay in this order.
uint32_t folderCommand(uint8_t sub, const char *path)
{
    if (!claimStatus())
        return 3;
    const std::string wire = path ? toWire(path) : std::string();
    // The limit applies to the GBK form, not to the caller's UTF-8: 100 Chinese characters take
    // 300 bytes in UTF-8 but 200 on the wire, and are accepted.
    if (!path || wire.size() > 256)
        return fail(kErrArgument);
    if (!linkTest())
        return fail(kErrNoLink);
    if (uint32_t r = sendAfterCommand(kCmdP, 11, wire.data(), wire.size()))
        return r;
    // Sub-command 21, used by setFolder(), carries the authority setting as one extra byte; 12 and
    // 13 are sent without data.
    if (sub == 21) {
        uint8_t authority = lib().authority.load() ? 1 : 0;
        if (!command(kCmdP, 21, &authority, 1))
            return fail(kErrCommand);
    } else if (!command(kCmdP, sub)) {
        return fail(kErrCommand);
    }
    return done();
}

} // namespace

bool busy()
{
    Library &l = lib();
    // Both tests are needed: a worker's operations release the status word between their steps,
    // and the running flag covers those gaps.
    return l.link.running.load() != 0 || l.link.status.load() == kStatusRunning;
}

// Layout as read here: byte 0 the end flag, 1 to 31 the name, 33 to 36 the size with its lowest
// byte first, 37 the attribute, 38 to 47 the date and 48 to 55 the time, both as text. Separators
// in the date and time are skipped unchecked.
bool decodeEntry(const uint8_t raw[kEntrySize], HcFileInfoEx *entry)
{
    if (raw[0] >= 255)
        return false;
    fillRecordName(entry->name, sizeof entry->name, field(raw + 1, 31));
    entry->size = getU32(raw + 33);
    entry->attribute = raw[37];
    const uint8_t *d = raw + 38;  // yyyy?mm?dd
    const uint8_t *t = raw + 48;  // hh?mm?ss
    unsigned year = digits(d, 4);
    // Packed as a DOS date: year since 1980 in the top seven bits, then four bits of month and
    // five of day. 2024/05/17 gives 44*512 + 5*32 + 17 = 22705. A year before 1980 is stored as
    // 1980.
    entry->date = uint16_t(((year >= 1980 ? year - 1980 : 0) << 9) + (digits(d + 5, 2) << 5) + digits(d + 8, 2));
    // A DOS time counts seconds in twos, so an odd second is lost: 13:45:31 gives 13*2048 + 45*32
    // + 15 = 28079.
    entry->time = uint16_t((digits(t, 2) << 11) + (digits(t + 3, 2) << 5) + digits(t + 6, 2) / 2);
    return true;
}

void shortEntry(const HcFileInfoEx &in, HcFileInfo *out)
{
    // From the handheld's bytes again: the short field may have to carry
    // them where the long one carried UTF-8.
    fillRecordName(out->name, sizeof out->name, toWire(recordName(in.name, sizeof in.name)));
    out->size = in.size;
    out->date = in.date;
    out->time = in.time;
    out->attribute = in.attribute;
}

// Sends the pattern with 'P' 1 and reads the first match with 'P' 14. This is also how the file
// operations name their file: the 'P' 2, 3 and 4 commands that send, receive and delete carry no
// name, so they depend on this search having come just before.
uint32_t firstEntry(const char *pattern, HcFileInfoEx *entry)
{
    if (!pattern || !*pattern || !entry)
        return fail(kErrArgument);
    const std::string wire = toWire(pattern);
    if (wire.size() >= 256)
        return fail(kErrName);
    if (uint32_t r = startOperation())
        return r;
    if (uint32_t r = sendAfterCommand(kCmdP, 1, wire.data(), wire.size()))
        return r;
    return readEntry(14, entry);
}

// Continues the search that firstEntry() began; no pattern is sent and the link is not tested
// again.
uint32_t nextEntry(HcFileInfoEx *entry)
{
    if (!claimStatus())
        return 3;
    if (!entry)
        return fail(kErrArgument);
    return readEntry(15, entry);
}

uint32_t listToFile(const char *pattern, const char *listFile, uint32_t *count, uint32_t *total, uint32_t namesOnly)
{
    // Both results are cleared before anything can fail and filled in after the commit, so a
    // failed listing leaves them at 0.
    if (count)
        *count = 0;
    if (total)
        *total = 0;
    if (!listFile || !*listFile)
        return fail(kErrArgument);
    PcFile out;
    if (!out.create(listFile))
        return fail(kErrOpenFile);
    uint32_t n = 0, sum = 0;
    HcFileInfoEx e{};
    uint32_t r = firstEntry(pattern, &e);
    while (r == 0) {
        ++n;
        sum += e.size;
        bool written;
        if (namesOnly) {
            // The whole name field is written, zero padding included, so the list consists of
            // records of equal length without separators.
            written = out.write(e.name, sizeof e.name);
        } else {
            // The full form is the entry as it lies in memory followed by ten zero bytes; a change
            // to HcFileInfoEx changes the file format.
            uint8_t record[sizeof e + 10] = {};
            std::memcpy(record, &e, sizeof e);
            written = out.write(record, sizeof record);
        }
        if (!written)
            return fail(kErrOpenFile);
        r = nextEntry(&e);
    }
    // The value 2 is the normal end of the listing. A pattern without any match therefore produces
    // an empty list file and the result 0, not 2.
    if (r != 2)
        return r;
    if (!out.commit())
        return fail(kErrOpenFile);
    if (count)
        *count = n;
    if (total)
        *total = sum;
    return 0;
}

uint32_t currentFolder(char *out, size_t size)
{
    if (!claimStatus())
        return 3;
    if (!out || size < 2)
        return fail(kErrArgument);
    if (!linkTest())
        return fail(kErrNoLink);
    if (!command(kCmdP, 10))
        return fail(kErrCommand);
    uint8_t text[256] = {};
    uint32_t moved = 0;
    // The length of the answer is not known beforehand, so anything from 1 to 255 bytes is
    // accepted, unlike the exact-length replies elsewhere.
    if (!transport().receiveMemory(text, 255, &moved, nullptr) || moved == 0)
        return fail(kErrReceive);
    // An empty text becomes "/", and "/abc" becomes "/abc/"; a path that already ends in '/' is
    // kept.
    std::string folder = field(text, moved);
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    // Never past the caller's buffer: a folder that does not fit is refused
    // rather than cut (a cut path would name another folder). It is filled
    // like a record's name, so that it can be given back to HcSetDir.
    if (folder.size() + 1 > size) {
        out[0] = 0;
        return fail(kErrArgument);
    }
    // The size test above measured the GBK bytes, so they fit here whole even when the longer
    // UTF-8 form does not.
    fillRecordName(out, size, folder);
    return done();
}

uint32_t setFolder(const char *path)
{
    return folderCommand(21, path);
}

uint32_t deleteFolder(const char *path)
{
    return folderCommand(12, path);
}

uint32_t makeFolder(const char *path)
{
    return folderCommand(13, path);
}

uint32_t sendFile(const char *hcName, const char *pcPath, uint32_t overwrite)
{
    if (!pcPath || !*pcPath)
        return fail(kErrArgument);
    struct stat st {};
    // fopen alone is not enough, since on POSIX systems it can open a folder for reading; the type
    // has to be checked first.
    if (::stat(pcPath, &st) != 0 || !S_ISREG(st.st_mode))
        return fail(kErrOpenFile);
    FILE *file = std::fopen(pcPath, "rb");
    if (!file)
        return fail(kErrOpenFile);
    // Closes the PC file on each of the many returns below.
    struct Closer {
        FILE *f;
        ~Closer() { std::fclose(f); }
    } closer{file};
    std::string name = (hcName && *hcName) ? std::string(hcName) : baseName(pcPath);

    HcFileInfoEx existing{};
    uint32_t r = firstEntry(name.c_str(), &existing);
    // Besides 0, the result 2 goes on: it means the name is still free on the handheld.
    if (r == 1 || r == 3)
        return r;
    uint32_t existingSize = 0;
    if (r == 0) {
        if (existing.attribute != 1)
            return fail(kErrOpenFile);  // a folder of that name
        // An overwrite of 0 keeps the existing file and still reports success, 1 replaces it
        // silently, and 2 or more asks. The question comes before the status word is claimed
        // again, so a refusal can return at once.
        if (overwrite == 0)
            return 0;
        if (overwrite >= 2 && !ask(callerText(name) + prompt("msg00")))
            return 0;
        existingSize = existing.size;
    }
    if (!claimStatus())
        return 3;
    std::fseek(file, 0, SEEK_END);
    long end = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    // The length travels in 32 bits, so a larger file is refused before any transfer command goes
    // out.
    if (end < 0 || uint64_t(end) > 0xFFFFFFFEu)
        return fail(kErrOpenFile);
    uint32_t length = uint32_t(end);
    uint8_t word[4];
    putU32(word, length);
    if (!command(kCmdP, 5, word, 4))
        return fail(kErrCommand);
    if (!command(kCmdP, 23))
        return fail(kErrCommand);
    uint8_t space[4];
    if (!receiveExact(space, 4))
        return fail(kErrReceive);
    // The file to be replaced counts as free space: with 1000 bytes free and an old file of 500, a
    // new one of 1500 passes and one of 1501 does not. The 64-bit sum keeps a large free figure
    // from wrapping to a small one.
    if (uint64_t(getU32(space)) + existingSize < length) {
        std::string gbk;
        link::utf8ToGbk(prompt("msg018"), gbk);
        gbk.resize(link::gbkCutLength(gbk, 20));
        // The handheld shows the message too. Its result is ignored because the operation fails
        // with kErrSpace either way.
        sendCommand(73, 0, gbk.data(), gbk.size(), nullptr, nullptr);
        return fail(kErrSpace);
    }
    if (stopRequested())
        return fail(kErrUserAbort);  // nothing opened on the handheld yet
    putU32(word, lib().autopak.load() ? 0x100u : 0u);
    if (!command(kCmdP, 2, word, 4))
        return fail(kErrCommand);
    uint32_t moved = 0;
    if (!transport().sendFile(file, length, &moved, nullptr))
        return fail(stoppedByUser() ? kErrUserAbort : kErrSend);
    if (!command(kCmdEndSend, 0))
        return fail(kErrCommand);
    return done();
}

uint32_t receiveFile(const char *hcName, const char *pcPath, uint32_t overwrite)
{
    HcFileInfoEx entry{};
    if (uint32_t r = findFile(hcName, &entry))
        return r;
    // A PC file named after the handheld file gets its UTF-8 name.
    std::string target = (pcPath && *pcPath) ? std::string(pcPath) : baseName(callerText(hcName));
    if (target.empty() || target.size() >= 260 || target.back() == '/')
        return fail(kErrArgument);
    struct stat st {};
    // A target that does not exist yet needs no question. For an existing one, overwrite has the
    // same three meanings as in sendFile().
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            link::messageHook().show(link::MessageKind::Error, prompt("msg01"), prompt("msg027"));
            return fail(kErrOpenFile);
        }
        if (overwrite == 0)
            return 0;
        if (overwrite >= 2 && !ask(target + prompt("msg00")))
            return 0;
    }
    if (!claimStatus())
        return 3;
    if (stopRequested())
        return fail(kErrUserAbort);
    // The transfer lands in a file beside the target; the target is replaced
    // only once every byte arrived, so a failed or stopped receive keeps the
    // previous good copy.
    PcFile out;
    if (!out.create(target))
        return fail(kErrOpenFile);
    uint8_t word[4];
    putU32(word, entry.size);
    if (!command(kCmdP, 5, word, 4) || !command(kCmdP, 3))
        return fail(kErrCommand);
    uint32_t moved = 0;
    // The expected length is the size from the search; a shorter transfer fails here, before
    // commit() can replace the target.
    if (!transport().receiveFile(out.stream(), entry.size, &moved, nullptr) || moved != entry.size)
        return fail(stoppedByUser() ? kErrUserAbort : kErrReceive);
    if (!out.commit())
        return fail(kErrOpenFile);
    return done();
}

uint32_t deleteFile(const char *name, uint32_t askFirst)
{
    HcFileInfoEx entry{};
    if (uint32_t r = findFile(name, &entry))
        return r;
    if (!claimStatus())
        return 3;
    // Here the status word is already claimed when the question appears, so a refusal must end
    // through done() to release it. It counts as success.
    if (askFirst >= 2 && !ask(prompt("msg014") + callerText(name) + "??"))
        return done();
    if (!command(kCmdP, 4))
        return fail(kErrCommand);
    return done();
}

uint32_t readClock(char *out)
{
    if (!claimStatus())
        return 3;
    if (!out)
        return fail(kErrArgument);
    if (!linkTest())
        return fail(kErrNoLink);
    if (!command(60, 0))
        return fail(kErrCommand);
    uint32_t moved = 0;
    // Up to 20 bytes go straight into the caller's buffer, which must have room for them.
    if (!transport().receiveMemory(reinterpret_cast<uint8_t *>(out), 20, &moved, nullptr))
        return fail(kErrReceive);
    return done();
}

std::string clockText(const std::tm &t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

uint32_t setClock(const HcDate *date, const HcTime *time)
{
    // 19 characters and the terminator. All 20 bytes are sent, so the handheld receives the
    // closing zero as well.
    char text[20] = {};
    if (date && time) {
        // The remainders keep each number within its width, so the text always fits; they do not
        // check the range, and a month of 13 is sent as 13. If either pointer is null, the PC's
        // local time is used instead.
        std::snprintf(text, sizeof text, "%04u/%02u/%02u %02u:%02u:%02u", unsigned(date->year % 10000),
                      unsigned(date->month % 100), unsigned(date->day % 100), unsigned(time->hour % 100),
                      unsigned(time->minute % 100), unsigned(time->second % 100));
    } else {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::snprintf(text, sizeof text, "%s", clockText(local).c_str());
    }
    if (uint32_t r = startOperation())
        return r;
    if (uint32_t r = sendAfterCommand(53, 0, text, sizeof text))
        return r;
    return done();
}

uint32_t systemInfo(const char *textFile, HcSysInfo *record)
{
    if (uint32_t r = startOperation())
        return r;
    uint8_t block[152];
    uint8_t bad[4], freeSpace[4];
    uint8_t clock[20];
    // Four queries in a fixed order, each answer read in full before the next command goes out.
    // Any failure in the chain, of a command or of an answer, is reported as kErrCommand.
    if (!command(74, 0) || !receiveExact(block, sizeof block) || !command(kCmdP, 24) || !receiveExact(bad, 4)
        || !command(kCmdP, 23) || !receiveExact(freeSpace, 4) || !command(60, 0) || !receiveExact(clock, 20))
        return fail(kErrCommand);
    const std::string flash = field(block + 120, 8);
    // The flash size arrives as text in megabytes and may have a fraction: "1.5" gives 1572864
    // bytes.
    const uint32_t total = uint32_t(std::strtod(flash.c_str(), nullptr) * 1048576.0);
    const uint32_t freeBytes = getU32(freeSpace);
    const uint32_t badFigure = getU32(bad);
    const uint32_t used = total - freeBytes - badFigure;
    // The figure is reduced to one byte in steps of 10000: 35000 gives 3, and from 2560000 on the
    // count starts again at 0.
    const uint8_t badByte = uint8_t((badFigure / 10000) % 256);
    const uint32_t memory = uint32_t(std::strtoul(field(block + 136, 16).c_str(), nullptr, 10) * 1024u);
    const std::string software = field(block + 80, 32);
    const std::string hardware = field(block + 112, 8);
    const std::string clockTextRead = field(clock, 20);

    // The file name selects the output: when one is given, the text file is written and record is
    // left untouched.
    if (!textFile || !*textFile) {
        if (!record)
            return fail(kErrArgument);
        // Clearing the record first also terminates its texts, since copy() below writes at most
        // size - 1 bytes and no zero of its own.
        std::memset(record, 0, sizeof *record);
        record->diskTotal = total;
        record->diskUsed = used;
        record->diskFree = freeBytes;
        record->bad = badByte;
        record->memory = memory;
        record->year = uint16_t(digits(clock, 4));
        record->month = uint8_t(digits(clock + 5, 2));
        record->day = uint8_t(digits(clock + 8, 2));
        record->hour = uint8_t(digits(clock + 11, 2));
        record->minute = uint8_t(digits(clock + 14, 2));
        record->second = uint8_t(digits(clock + 17, 2));
        auto copy = [](char *dst, size_t size, const std::string &s) {
            std::memcpy(dst, s.data(), std::min(s.size(), size - 1));
        };
        copy(record->id, sizeof record->id, field(block + 32, 8));
        copy(record->manufactureDate, sizeof record->manufactureDate, field(block + 16, 10));
        copy(record->type, sizeof record->type, field(block, 10));
        copy(record->flashModel, sizeof record->flashModel, flash);
        record->hardwareVersion = uint16_t(std::strtoul(hardware.c_str(), nullptr, 10));
        copy(record->softwareVersion, sizeof record->softwareVersion, software);
        return done();
    }
    std::string text;
    auto line = [&](const std::string &s) { text += s + "\r\n"; };
    line("[DiskSpaceInfo]");
    line("Total=" + std::to_string(total / 1024));
    line("Used=" + std::to_string(used));
    line("Free=" + std::to_string(freeBytes));
    line("Bad=" + std::to_string(badByte));
    line("");
    line("[Memory]");
    line("Total=" + std::to_string(memory));
    line("");
    line("[Time]");
    line("Date=" + clockTextRead.substr(0, 10));
    // Time begins at position 11 of "yyyy/mm/dd hh:mm:ss". The length test matters because
    // substr() throws when the start lies beyond the end of a short text.
    line("Time=" + (clockTextRead.size() > 11 ? clockTextRead.substr(11, 8) : std::string()));
    line("");
    line("[System]");
    line("ID=" + field(block + 32, 8));
    line("ManufactureDate=" + field(block + 16, 10));
    line("Type=" + field(block, 10));
    line("FlashModel=" + flash);
    line("HardwareVersion=" + hardware);
    line("SoftwareVersion=" + software);
    if (!PcFile::writeAll(textFile, text.data(), text.size()))
        return fail(kErrOpenFile);
    return done();
}

uint32_t showText(const char *text)
{
    if (!text)
        return fail(kErrArgument);
    if (uint32_t r = startOperation())
        return r;
    std::string wire = toWire(text);
    // The 20-byte limit counts GBK bytes, so at most ten Chinese characters are shown; the rest is
    // dropped without an error.
    wire.resize(link::gbkCutLength(wire, 20));
    if (!sendCommand(73, 0, wire.data(), wire.size(), nullptr, nullptr))
        return fail(kErrSend);
    return done();
}

uint32_t sendMessage(const char *messageFile)
{
    if (!messageFile || !*messageFile)
        return fail(kErrArgument);
    // The message on the wire has a fixed 48 bytes: a shorter file is padded with zeros, a longer
    // one is cut. The file is read before the link is used.
    uint8_t message[48] = {};
    {
        struct stat st {};
        FILE *f = (::stat(messageFile, &st) == 0 && S_ISREG(st.st_mode)) ? std::fopen(messageFile, "rb") : nullptr;
        if (!f)
            return fail(kErrOpenFile);
        size_t got = std::fread(message, 1, sizeof message, f);
        (void)got;
        std::fclose(f);
    }
    if (uint32_t r = startOperation())
        return r;
    if (uint32_t r = sendAfterCommand(kCmdP, 34, message, sizeof message))
        return r;
    return done();
}

uint32_t receiveMessage(const char *messageFile)
{
    if (!messageFile || !*messageFile)
        return fail(kErrArgument);
    if (uint32_t r = startOperation())
        return r;
    if (!command(kCmdP, 35))
        return fail(kErrCommand);
    uint8_t message[48];
    if (!receiveExact(message, sizeof message))
        return fail(kErrReceive);
    // All 48 bytes are stored, any padding zeros included, and nothing is written unless the whole
    // message arrived.
    if (!PcFile::writeAll(messageFile, message, sizeof message))
        return fail(kErrOpenFile);
    return done();
}

uint32_t machineNumber(char *out)
{
    if (!claimStatus())
        return 3;
    if (!out)
        return fail(kErrArgument);
    if (!command(kCmdP, 25))
        return fail(kErrCommand);
    uint8_t number[8];
    if (!receiveExact(number, sizeof number))
        return fail(kErrReceive);
    // The caller's buffer needs nine bytes. The number goes through a local array first, so a
    // failed receive leaves the buffer as it was.
    std::memcpy(out, number, 8);
    out[8] = 0;
    return done();
}

} // namespace aq::hclink::newgen
