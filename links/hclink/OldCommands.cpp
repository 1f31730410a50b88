// The old generation's command packets, its prompt texts and the file
// operations: listing, send, receive and delete.
#include "links/common/Gbk.h"
#include "links/common/IniFile.h"
#include "links/common/LinkTime.h"
#include "links/common/MessageHook.h"
#include "links/common/Trace.h"
#include "links/hclink/Names.h"
#include "links/hclink/OldInternal.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace aq::hclink::old {

namespace lk = aq::link;
namespace fs = std::filesystem;

namespace {

// One message in both languages. The key is also the entry name looked up in the settings file, so
// renaming a key here cuts off any override stored under the old name.
struct Prompt {
    const char *key;
    const char *chinese;
    const char *english;
};

constexpr Prompt kPrompts[] = {
    {"msg00", "已经存在，覆盖??", " existed,overwrite??"},
    {"msg01", "提示", "Attention"},
    {"msg02", "文件属于", "File belong to"},
    {"msg03", ", 确认删除??", ",delete really??"},
    {"msg04", "文件已经存在，覆盖??", "Existed overwrite??"},
    {"msg05", "HC用户空间不足", "Out of memory of HC"},
    {"msg06", "错误", "Error"},
    {"msg07", "空间不足", "On memory"},
    {"msg08", ".DBF 文件格式错误", ".DBF file format error"},
    {"msg09", "MIF格式错误", "MIF file format error"},
    {"msg010", "接收失败", "Fail"},
    {"msg011", "接收完成", "Finished"},
    {"msg012", "发送失败", "Fail"},
    {"msg013", "发送完成", "Finished"},
    {"msg014", "确认删除文件", "Delete file"},
    {"msg015", "删除失败", "Del Fail"},
    {"msg016", "确认删除文件", "Delete File"},
    {"msg017", "删除完成", "Del Finish"},
    {"msg018", "空间不足", "No memory"},
    {"msg019", "创建成功", "Success"},
    {"msg020", "创建失败", "Fail"},
    {"msg021", "删除成功", "Del success"},
    {"msg022", "删除失败", "Del fail"},
    {"msg023", "失败", "Fail"},
    {"msg024", "完成", "Finished"},
    {"msg025", "已发送", "Sending"},
    {"msg026", "不存在", "not exist"},
};

// Lets chooseLanguage() and prompt() read a loaded settings file through the IniLookup interface.
// It keeps a reference, so the IniFile must outlive the view.
class IniView final : public IniLookup {
public:
    explicit IniView(const lk::IniFile &f) : m_file(f) {}
    std::string get(const std::string &section, const std::string &key) const override
    {
        return m_file.getString(section, key);
    }

private:
    const lk::IniFile &m_file;
};

// Exclusive bound: a file of 33276463 bytes may go out, one of 33276464 is refused.
constexpr uint32_t kMaxSendLength = 33276464;
// Counted in the handheld's bytes after toWire(), not in UTF-8 bytes. A name of 64 bytes passes,
// 65 is refused.
constexpr size_t kMaxHcName = 64;
// Added to the wait derived from the file size in deleteAndWait().
constexpr uint32_t kDeleteConfirmBoundMs = 30000;

// Accepts both separators because PC paths and handheld names pass through here. "a/b\c.txt" gives
// "c.txt", and a path that ends in a separator gives an empty name.
std::string fileNamePart(const std::string &path)
{
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Keeps the trailing '\' so that folder plus file name gives the full name again: "\a\b.txt"
// yields "\a\". Without a '\' the folder is empty.
std::string folderPart(const std::string &name)
{
    size_t cut = name.find_last_of('\\');
    return cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
}

// Most significant byte first: 00 01 02 03 gives 66051. The casts come before the shifts so that a
// high first byte does not shift into the sign bit of an int.
uint32_t beU32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// A working file beside @p target, unique to this process.
std::string tempBeside(const std::string &target)
{
    // Staying in the target's folder keeps both names on one file system, which the later rename
    // needs. "a.txt" in process 123 becomes "a.txt.aqpart123".
    return target + ".aqpart" + std::to_string(::getpid());
}

int twoDigits(const uint8_t *p)
{
    // Anything but a digit counts as 0, so a blank-padded " 7" still reads as 7.
    auto d = [](uint8_t c) { return (c >= '0' && c <= '9') ? c - '0' : 0; };
    return d(p[0]) * 10 + d(p[1]);
}

// Version from command 49: the decimal number from the 8th byte of its text.
uint32_t handheldVersion()
{
    // Each failure ends in version 0, which crcAnswer() treats as too old to be asked.
    if (sendCmd(49, 0) != 0)
        return 0;
    // One byte more than is received, so the text stays zero-terminated for strtoul. The number
    // starts at offset 7 and has at most two digits: eight received bytes leave one digit, nine
    // leave two.
    uint8_t text[10] = {};
    uint32_t count = 0;
    if (receive(text, 9, &count) != 0 || count < 8)
        return 0;
    return uint32_t(std::strtoul(reinterpret_cast<const char *>(text + 7), nullptr, 10));
}

// The answer to command 77 when the handheld is new enough to know it.
uint8_t crcAnswer()
{
    // Below version 60 command 77 is not sent at all. The result 0 stands for no answer as well,
    // and the callers then leave the check mode alone.
    if (handheldVersion() < 60)
        return 0;
    uint8_t answer = 0;
    if (sendCmd(77, 0) != 0 || !receiveByteAnswer(&answer))
        return 0;
    return answer;
}

// Deletes @p name on the handheld (the port is open) and waits for the
// handheld to finish. The confirmation wait has a bound and ends on the
// abort flag, so a silent handheld cannot hang the caller.
bool deleteAndWait(const std::string &name, uint32_t existingSize)
{
    // The division comes first and drops the remainder: 40640 bytes give 10 * 13 + 200 = 330 ms,
    // and anything under 4064 bytes gives 200 ms.
    const uint32_t waitMs = existingSize / 4064 * 13 + 200;
    sendCmd(kP, 27);
    // A handheld that does not confirm deletions stays silent here, so the wait per byte is cut to
    // 100 ms for this one answer. The usual 3000 ms must be back before the delete commands go
    // out.
    setExitTime(500, 100);
    uint8_t capability = 0;
    // What counts is whether a one-byte answer arrives, not its value. It decides between the
    // fixed wait and the confirmation loop below.
    bool confirms = receiveByteAnswer(&capability);
    setExitTime(500, 3000);
    // Subcommand 1 followed by the name selects the file, then subcommand 4 deletes it. The order
    // matters because subcommand 4 carries no name itself.
    if (sendCmd(kP, 1) != 0 || sendName(name) != 0 || sendCmd(kP, 4) != 0)
        return false;
    // Without a confirmation the estimated time is waited out and success is assumed.
    if (!confirms) {
        pause(waitMs);
        return true;
    }
    // With the 330 ms of the example above the bound is 30330 ms before scaling.
    lk::Deadline bound(lk::scaledMs(waitMs + kDeleteConfirmBoundMs));
    OldState &s = state();
    while (!bound.expired() && !s.abort.load()) {
        uint8_t answer = 0xFF;
        // Only a 0 ends the wait. Another value or no answer leads to another round after a short
        // pause.
        if (receiveByteAnswer(&answer) && answer == 0)
            return true;
        pause(100);
    }
    // Reached on an expired bound and on the abort flag alike, so both report a timeout.
    setError(kOldErrTimeout);
    return false;
}

bool pathExists(const std::string &path)
{
    // The error_code form does not throw. A path that cannot be examined counts as absent.
    std::error_code ec;
    return fs::exists(path, ec);
}

// Puts the finished working file in the target's place: 0, or 1 with the
// working file removed and the create error set.
uint32_t moveIntoPlace(const std::string &temp, const std::string &target)
{
    std::error_code ec;
    // The rename replaces an existing target in one step, so a reader sees either the old file or
    // the complete new one.
    fs::rename(temp, target, ec);
    if (ec) {
        std::remove(temp.c_str());
        setError(kOldErrCreate);
        return 1;
    }
    return 0;
}

} // namespace

// ---------------------------------------------------------------- texts

std::string prompt(const char *key)
{
    // The settings are read again on each call, so a changed text or language shows with the next
    // prompt.
    lk::IniFile file;
    file.load(settingsPath());
    IniView ini(file);
    Language language;
    std::string text;
    chooseLanguage(ini, &language, &text);
    // Overrides live in a section named after the chosen language text with "_dllmsg" appended. An
    // empty value counts as not set and falls through to the built-in table.
    std::string over = ini.get(text + "_dllmsg", key);
    // The limit of 49 bytes applies to overrides. Built-in texts are returned whole.
    if (!over.empty())
        return over.substr(0, lk::utf8CutLength(over, 49));
    for (const Prompt &p : kPrompts) {
        // Chinese is the fallback for any language value other than English.
        if (std::strcmp(p.key, key) == 0)
            return language == Language::English ? p.english : p.chinese;
    }
    return {};
}

void notice(const std::string &text)
{
    lk::messageHook().show(lk::MessageKind::Notice, prompt("msg01"), text);
}

// The callers take false as a refusal and leave the files as they are.
bool ask(const std::string &text)
{
    return lk::messageHook().ask(prompt("msg01"), text);
}

void errorBox(const std::string &caption, const std::string &text)
{
    lk::messageHook().show(lk::MessageKind::Error, caption, text);
}

// ---------------------------------------------------------------- packets

uint32_t sendCmd(uint8_t command, uint8_t sub, const void *data, size_t length)
{
    OldState &s = state();
    // Longer data is cut to 20 bytes without an error, so anything that may be longer, such as a
    // name, has to follow as data of its own through sendName().
    length = std::min<size_t>(length, 20);
    if (s.usb.load())
        return usbSendCommand(command, sub, static_cast<const uint8_t *>(data), uint16_t(length));
    // The unnamed rest of the packet is zero-filled, and the packet goes out at its full fixed
    // length however little data it carries. Data starts at offset 3, after command, subcommand
    // and a zero byte.
    uint8_t packet[kOldPacket] = {command, sub, 0};
    if (length)
        std::memcpy(packet + 3, data, length);
    // On the serial link sendData() switches the check mode back to the plain sum. A CRC mode must
    // therefore be set after the last command that precedes a file transfer.
    return sendData(packet, kOldPacket);
}

uint32_t receive(uint8_t *buffer, uint32_t room, uint32_t *count)
{
    return receiveData(buffer, room, count);
}

bool receiveU32(uint32_t *value)
{
    uint8_t b[4] = {};
    uint32_t count = 0;
    // A short answer counts as a failure, and *value then keeps what the caller had in it.
    if (receive(b, 4, &count) != 0 || count < 4)
        return false;
    *value = beU32(b);
    return true;
}

// True only for exactly one byte received without error. On false *value may already have been
// overwritten by a frame that failed its check, so look at the result first.
bool receiveByteAnswer(uint8_t *value)
{
    uint32_t count = 0;
    return receive(value, 1, &count) == 0 && count == 1;
}

uint32_t sendText(const std::string &text)
{
    return sendData(reinterpret_cast<const uint8_t *>(text.data()), uint32_t(text.size()));
}

// Names travel in the handheld's own encoding, hence the conversion before the bytes are sent.
uint32_t sendName(const std::string &name)
{
    return sendText(toWire(name));
}

// On true the port stays open and the caller owes a comRelease(). On false it has been released
// and the error is set.
bool openAndTest(uint32_t port, uint32_t rate)
{
    if (comInit(uint16_t(port), rate) == 0xFFFFFFFFu) {
        setError(kOldErrNoPort);
        return false;
    }
    // The probe matters most for port 0, where comInit() reports success without contacting
    // anything.
    if (sendCmd(15, 0) != 0) {
        setError(kOldErrNoAnswer);
        comRelease();
        return false;
    }
    return true;
}

void showOnHandheld(const std::string &utf8Text)
{
    // Callers may report a failure even when the port never opened; the text is then dropped.
    if (!isComInited())
        return;
    // If the text cannot be converted, its UTF-8 bytes are sent as they are rather than nothing.
    std::string gbk;
    if (lk::utf8ToGbk(utf8Text, gbk) != lk::LinkResult::Ok)
        gbk = utf8Text;
    if (state().usb.load()) {
        // Limiting the size to 496 before the cast keeps a very long text from wrapping around in
        // 16 bits.
        usbSendCommand(73, 0, reinterpret_cast<const uint8_t *>(gbk.data()),
                       uint16_t(std::min<size_t>(gbk.size(), 496)));
        return;
    }
    // The packet's data area holds 19 bytes and the terminator.
    uint8_t area[20] = {};
    std::memcpy(area, gbk.data(), lk::gbkCutLength(gbk, 19));
    sendCmd(73, 0, area, sizeof area);
}

// ---------------------------------------------------------------- names

std::string extensionOf(const std::string &path)
{
    // The folder is removed first so that a dot in it is not taken for an extension: "a.b/c" has
    // none. A name ending in a dot gives an empty extension as well.
    std::string name = fileNamePart(path);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

bool extensionIs(const std::string &path, const char *ext)
{
    return strcasecmp(extensionOf(path).c_str(), ext) == 0;
}

// Derives the companion names of a table by swapping the last letter while keeping its case: with
// 'c', "T.DBF" becomes "T.DBC" and "t.dbf" becomes "t.dbc". A character without case, such as '$',
// goes in unchanged.
std::string withLastChar(const std::string &path, char lower)
{
    if (path.empty())
        return path;
    std::string out = path;
    char &last = out.back();
    last = std::isupper(static_cast<unsigned char>(last)) ? char(std::toupper(lower)) : lower;
    return out;
}

void makeShortName(std::string &name)
{
    // The folder is split off and put back untouched; only the last component is shortened.
    std::string folder = folderPart(name);
    std::string file = name.substr(folder.size());
    size_t dot = file.find_last_of('.');
    std::string base = dot == std::string::npos ? file : file.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : file.substr(dot + 1);
    // The handheld counts its 8.3 names in its own bytes, and a cut never
    // splits a character.
    if (toWire(base).size() >= 9)
        base = cutForWire(base, 6) + "~1";
    ext = cutForWire(ext, 3);
    // The dot is put back whenever there was one, even before an empty extension, so "abc." stays
    // "abc.".
    name = folder + base + (dot == std::string::npos ? std::string() : "." + ext);
}

// ---------------------------------------------------------------- entries

void parseFileRecord(const uint8_t *record, HcFileInfo *out)
{
    const char *text = reinterpret_cast<const char *>(record + 100);
    // The name field takes bytes 100 to 112 and may fill them without a terminator. The bound of
    // 13 keeps the read from running into the attribute at byte 113.
    const std::string_view full(text, strnlen(text, 13));
    // The first '\' that is a character of its own, not the second byte of a GBK one.
    size_t start = 0;
    for (size_t i = 0; i < full.size(); ++i) {
        const auto c = static_cast<unsigned char>(full[i]);
        if (c == '\\') {
            start = i + 1;
            break;
        }
        if (c >= 0x81 && c <= 0xFE)
            ++i;
    }
    // Without a separator start is still 0 and the whole text is the name. Otherwise the part
    // after the first '\' is taken: "A:\X.TXT" gives "X.TXT".
    fillRecordName(out->name, sizeof out->name, full.substr(start));
    out->size = beU32(record + 96);
    uint8_t attribute = record[113];
    // Callers see attribute 7 as 2, while the date test below still looks at the value from the
    // record.
    out->attribute = attribute == 7 ? 2 : attribute;
    if (attribute != 2 && attribute != 4 && attribute != 7) {
        int year = twoDigits(record + 80);
        // Two-digit years below 81 belong to the 2000s: "05" becomes 105, which is 25 years after
        // 1980, while "99" stays 99 and gives 19.
        if (year < 81)
            year += 100;
        // Packed as in DOS: years since 1980 times 512, month times 32, plus the day. 9 March 2005
        // gives 25 * 512 + 3 * 32 + 9 = 12905. The digit pairs lie three bytes apart, with one
        // separator byte between them.
        out->date = uint16_t((year - 80) * 512 + twoDigits(record + 83) * 32 + twoDigits(record + 86));
        // Hours times 2048 plus minutes times 32, with the seconds left at 0: 14:30 gives 28672 +
        // 960 = 29632.
        out->time = uint16_t(twoDigits(record + 88) * 2048 + twoDigits(record + 91) * 32);
    }
}

void toInfoEx(const HcFileInfo &in, HcFileInfoEx *out)
{
    // From the handheld's bytes again: the long field takes the UTF-8 form
    // where the short one had to carry the handheld's bytes.
    fillRecordName(out->name, sizeof out->name, toWire(recordName(in.name, sizeof in.name)));
    out->size = in.size;
    out->date = in.date;
    out->time = in.time;
    out->attribute = in.attribute;
}

namespace {

// Shared body of the first and the next query; a null pattern means "next". Returns 0 with *out
// filled, 1 when the link failed, and 2 when there is no entry. The port is opened and released
// within each call, so the handheld itself has to keep the place in the listing between calls.
uint32_t entry(uint32_t port, uint32_t rate, const char *pattern, HcFileInfo *out)
{
    const bool first = pattern != nullptr;
    if (!openAndTest(port, rate))
        return 1;
    // From here r carries the first failure past the remaining steps to the single error exit
    // below.
    uint32_t r = first ? sendCmd(kP, 1) : 0;
    if (r == 0 && first)
        r = sendName(pattern);
    if (r == 0)
        r = sendCmd(kP, first ? 14 : 15);
    uint8_t record[114] = {};
    uint32_t count = 0;
    if (r == 0) {
        pause(30);
        r = receive(record, sizeof record, &count);
    }
    if (r != 0) {
        setError(kOldErrNotSent);
        comRelease();
        return 1;
    }
    // Two 0xFF bytes at the start mean that there is no entry. For a first query that is an error;
    // for a next query it is the normal end of the listing, so the error is set to OK.
    if (record[0] == 0xFF && record[1] == 0xFF) {
        setError(first ? kOldErrNoFile : kOldErrOk);
        comRelease();
        return 2;
    }
    parseFileRecord(record, out);
    comRelease();
    return 0;
}

} // namespace

uint32_t getFileInfo(uint32_t port, uint32_t rate, const char *pattern, HcFileInfo *out)
{
    // An empty pattern or a bare folder is answered with "nothing found" without touching the port
    // or the stored error. The null test also matters because entry() would take a null pattern as
    // "next".
    if (!pattern || !*pattern || pattern[std::strlen(pattern) - 1] == '\\')
        return 2;
    return entry(port, rate, pattern, out);
}

uint32_t getNextFileInfo(uint32_t port, uint32_t rate, HcFileInfo *out)
{
    return entry(port, rate, nullptr, out);
}

// Writes the handheld's listing to listFile and returns the number of entries and the sum of their
// sizes. Returns 0 or 1. A pattern that matches nothing still succeeds and leaves an empty list
// file.
uint32_t getDirInfo(uint32_t port, uint32_t rate, const char *pattern, const char *listFile, uint32_t *count,
                    uint32_t *total, uint32_t namesOnly)
{
    *count = 0;
    *total = 0;
    if (!listFile || !*listFile) {
        setError(kOldErrCreate);
        return 1;
    }
    const std::string target = listFile;
    const std::string temp = tempBeside(target);
    FILE *f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        setError(kOldErrCreate);
        return 1;
    }
    HcFileInfo info{};
    uint32_t r = getFileInfo(port, rate, pattern, &info);
    bool ok = true;
    // Ends on 2, the end of the listing, or on 1, a link failure; the two are told apart after the
    // loop.
    while (r == 0) {
        *count += 1;
        *total += info.size;
        // The list has fixed-size rows without separators: 13 name bytes each, or the entry
        // structure zero-padded to 32 bytes. HcFileInfo must stay within 32 bytes for the copy
        // below.
        if (namesOnly) {
            ok = ok && std::fwrite(info.name, 1, 13, f) == 13;
        } else {
            uint8_t row[32] = {};
            std::memcpy(row, &info, sizeof info);
            // After a failed write nothing more is written, but the loop goes on, so the count and
            // the total still cover the whole listing.
            ok = ok && std::fwrite(row, 1, sizeof row, f) == sizeof row;
        }
        r = getNextFileInfo(port, rate, &info);
    }
    // The close stands first so that it runs even when ok is already false. Buffered data may fail
    // to reach the disk only at this point.
    ok = std::fclose(f) == 0 && ok;
    if (r == 1 || !ok) {
        std::remove(temp.c_str());
        // A link failure keeps the error that the query set; a write failure replaces it.
        if (!ok)
            setError(kOldErrCreate);
        return 1;
    }
    return moveIntoPlace(temp, target);
}

// ---------------------------------------------------------------- send

uint32_t sendFileToHc(uint32_t port, uint32_t rate, const char *hcNameArg, const char *pcPathArg, uint32_t,
                      uint32_t overwrite)
{
    OldState &s = state();
    const std::string pcPath = pcPathArg ? pcPathArg : "";
    s.lastSendPath = pcPath;
    const bool table = extensionIs(pcPath, "dbf");
    const bool program = extensionIs(pcPath, "mid");

    std::string hcName = hcNameArg ? hcNameArg : "";
    // The limit applies to the name the caller passed. A name taken from the PC path below is
    // brought to 8.3 form by makeShortName() instead.
    if (toWire(hcName).size() > kMaxHcName) {
        setError(kOldErrName);
        return 1;
    }
    if (hcName.empty())
        hcName = fileNamePart(pcPath);
    if (hcName.empty()) {
        setError(kOldErrNoFile);
        return 1;
    }

    // A table goes out in the handheld's own format, from a working file
    // that is removed on every way out.
    std::string sendPath = pcPath;
    // An empty path means nothing to remove, so a file that is sent as it stands is left alone.
    struct Cleanup {
        std::string path;
        ~Cleanup()
        {
            if (!path.empty())
                std::remove(path.c_str());
        }
    } cleanup;
    if (table) {
        if (!pathExists(pcPath)) {
            setError(kOldErrNoFile);
            return 1;
        }
        sendPath = withLastChar(pcPath, 'c');
        // Set before the conversion starts, so a partly written result is removed as well.
        cleanup.path = sendPath;
        std::string why;
        if (dbfToHcTable(pcPath, sendPath, withLastChar(pcPath, 'i'), &why) != kConvOk) {
            lk::tracef(kTrace, "old: table %s not sent: %s", pcPath.c_str(), why.c_str());
            setError(kOldErrBadFile);
            errorBox(prompt("msg06"), fileNamePart(pcPath) + prompt("msg08"));
            return 1;
        }
        // The handheld gets the table under its own extension, not that of the working file: a PC
        // file "T.DBF" is read from "T.DBC" but sent as "T.DBF".
        hcName = withLastChar(hcName, 'f');
    }
    makeShortName(hcName);

    FILE *file = std::fopen(sendPath.c_str(), "rb");
    if (!file) {
        setError(kOldErrNoFile);
        return 1;
    }
    // Declared after cleanup and therefore destroyed before it: the file is closed first and then
    // removed.
    struct Closer {
        FILE *f;
        ~Closer() { std::fclose(f); }
    } closer{file};
    std::fseek(file, 0, SEEK_END);
    long end = std::ftell(file);
    // A negative position means that ftell failed; it has to be caught before the cast to an
    // unsigned type.
    if (end < 0 || uint64_t(end) >= kMaxSendLength) {
        setError(kOldErrLength);
        return 1;
    }
    const uint32_t length = uint32_t(end);
    // Port 0 is tested too because the USB flag is set by comInit(), which may not have run yet
    // for this port.
    const uint32_t blockBytes = s.usb.load() || port == 0 ? usbPayloadSize() : uint32_t(kOldBlock);
    s.size.store(length);
    // Figures for a progress display. The count is rounded down but never below 1, so a file
    // shorter than one block still counts as a block.
    s.blockCount.store(std::max<uint32_t>(1, length / blockBytes));
    s.currentBlock.store(1);

    HcFileInfo existing{};
    uint32_t found = getFileInfo(port, rate, hcName.c_str(), &existing);
    // Result 1 is a link failure whose error is already set. Result 2 means the name is free, and
    // the sending goes on.
    if (found == 1)
        return 1;
    const bool exists = found == 0;
    // An entry with attribute 4 is not replaced, whatever the overwrite argument says.
    if (exists && existing.attribute == 4) {
        setError(kOldErrName);
        return 1;
    }
    if (exists) {
        // With 0 an existing file is kept and the call still returns 0. Values 2 and 3 ask first,
        // and any other value replaces without a question.
        if (overwrite == 0)
            return 0;
        if ((overwrite == 2 || overwrite == 3) && !ask(callerText(hcName) + prompt("msg00")))
            return 0;
    }

    // getFileInfo() released the port again, so the transfer opens it anew.
    if (!openAndTest(port, rate)) {
        showOnHandheld(prompt("msg010"));
        return 1;
    }
    struct Release {
        ~Release() { comRelease(); }
    } release;

    uint32_t freeSpace = 0;
    if (sendCmd(kP, 23) != 0 || !receiveU32(&freeSpace)) {
        setError(kOldErrNotSent);
        showOnHandheld(prompt("msg010"));
        return 1;
    }
    // 16256 bytes of the free space are held back. With 20000 free, 3744 are usable; replacing a
    // file of 1000 bytes makes that 4744, since its space is freed first. Below the reserve the
    // first part is 0 instead of wrapping around.
    uint64_t usable = (freeSpace < 16257 ? 0 : uint64_t(freeSpace) - 16256) + (exists ? existing.size : 0);
    if (usable < length) {
        setError(kOldErrSpace);
        s.abort.store(false);
        showOnHandheld(prompt("msg018"));
        return 1;
    }
    // The space check has to come before this, because from here on the old file is gone from the
    // handheld.
    if (exists && !deleteAndWait(hcName, existing.size)) {
        showOnHandheld(prompt("msg010"));
        return 1;
    }
    // The name is selected again because the deletion sent its own selection in between.
    if (sendCmd(kP, 1) != 0 || sendName(hcName) != 0) {
        setError(kOldErrNotSent);
        showOnHandheld(prompt("msg010"));
        return 1;
    }
    // Has to be asked before subcommand 2: these are commands of their own and must not fall
    // between the start of the transfer and its blocks.
    uint8_t crc = crcAnswer();
    if (sendCmd(kP, 2) != 0) {
        setError(kOldErrNoPort);
        showOnHandheld(prompt("msg010"));
        return 1;
    }
    std::rewind(file);
    // Stored only after subcommand 2, since a command sent over the serial link resets the mode to
    // 0.
    if (crc)
        s.crcMode.store(crc);
    if (sendFileBlocks(file, length, program) != 0) {
        setError(kOldErrNoPort);
        s.crcMode.store(0);
        return 1;
    }
    // Starts as a failure value. Only an explicit 0 after the last block counts as a file stored
    // on the handheld.
    uint8_t outcome = 0xFF;
    if (sendCmd(kP, 22) != 0 || !receiveByteAnswer(&outcome) || outcome != 0) {
        setError(kOldErrWrite);
        showOnHandheld(prompt("msg010"));
        return 1;
    }
    showOnHandheld(prompt("msg011"));
    return 0;
}

// ---------------------------------------------------------------- receive

uint32_t getHcFile(uint32_t port, uint32_t rate, const char *hcNameArg, const char *pcPathArg, uint32_t overwrite)
{
    OldState &s = state();
    const std::string hcName = hcNameArg ? hcNameArg : "";
    if (hcName.empty()) {
        setError(kOldErrNoFile);
        return 1;
    }
    // A PC file named after the handheld file gets its UTF-8 name.
    std::string target = pcPathArg && *pcPathArg ? std::string(pcPathArg) : fileNamePart(callerText(hcName));
    s.currentHcName = hcName;
    s.currentTarget = target;

    if (pathExists(target)) {
        // With 0 an existing PC file is kept and the call still returns 0, 1 replaces it silently,
        // and any value from 2 up asks.
        if (overwrite == 0)
            return 0;
        if (overwrite >= 2 && !ask(target + prompt("msg00")))
            return 0;
    }
    const bool table = extensionIs(hcName, "dbf");
    const bool program = extensionIs(hcName, "mid");

    if (!openAndTest(port, rate)) {
        showOnHandheld(prompt("msg012"));
        return 1;
    }
    // The open above was only a probe. The port is given back because getFileInfo() opens and
    // releases it itself.
    comRelease();

    HcFileInfo info{};
    if (getFileInfo(port, rate, hcName.c_str(), &info) == 2) {
        setError(kOldErrNoFile);
        return 1;
    }

    if (comInit(uint16_t(port), rate) == 0xFFFFFFFFu) {
        setError(kOldErrNoPort);
        return 1;
    }
    struct Release {
        ~Release() { comRelease(); }
    } release;
    if (sendCmd(kP, 1) != 0 || sendName(hcName) != 0) {
        setError(kOldErrNotSent);
        showOnHandheld(prompt("msg012"));
        return 1;
    }

    // The blocks land in a working file; the PC file is replaced only once
    // everything arrived (and, for a table, was rebuilt).
    const std::string temp = tempBeside(target);
    FILE *file = std::fopen(temp.c_str(), "wb");
    if (!file) {
        setError(kOldErrCreate);
        showOnHandheld(prompt("msg012"));
        return 1;
    }
    // Same order as when sending: ask first, then send subcommand 3, and store the mode last
    // because the commands reset it.
    uint8_t crc = crcAnswer();
    uint32_t r = sendCmd(kP, 3);
    if (r == 0) {
        if (crc)
            s.crcMode.store(crc);
        r = receiveFileBlocks(file, program);
    }
    // Also covers the case where subcommand 3 failed and no block was read.
    s.crcMode.store(0);
    // The result of the close counts, because buffered data may fail to reach the disk only here.
    bool written = std::fclose(file) == 0;
    if (r != 0 || !written) {
        std::remove(temp.c_str());
        setError(written ? kOldErrNotSent : kOldErrCreate);
        showOnHandheld(prompt("msg012"));
        return 1;
    }
    // Tells the handheld's user that the transfer is over; rebuilding a table or the final rename
    // still follows on the PC.
    showOnHandheld(prompt("msg013"));

    std::error_code ec;
    if (table) {
        const std::string image = withLastChar(target, 'i');
        std::string why;
        uint32_t c = hcTableToDbf(temp, target, image, &why);
        if (c != kConvOk) {
            // Keep what came from the handheld beside the untouched PC file.
            const std::string kept = withLastChar(target, '$');
            // For a target "T.dbf" the kept file is "T.db$".
            fs::rename(temp, kept, ec);
            lk::tracef(kTrace, "old: table %s not rebuilt (%s); received data kept as %s", target.c_str(),
                       why.c_str(), kept.c_str());
            setError(kOldErrBadFile);
            errorBox(prompt("msg06"), prompt("msg08"));
            return 1;
        }
        // The rebuild wrote the target itself, so the raw data and the image file are no longer
        // needed.
        std::remove(temp.c_str());
        std::remove(image.c_str());
        return 0;
    }
    return moveIntoPlace(temp, target);
}

// ---------------------------------------------------------------- delete

uint32_t delHcFile(uint32_t port, uint32_t rate, const char *nameArg, uint32_t askFirst)
{
    const std::string given = nameArg ? nameArg : "";
    // A program that a manifest on the handheld names is deleted only
    // after the question.
    std::string owner;
    // The tests run from left to right: the handheld is searched only for the "axe" extension, and
    // the question comes only when an owner was found. A refusal returns 0.
    if (extensionIs(given, "axe") && findMifOwner(port, rate, given, &owner)
        && !ask(prompt("msg02") + owner + prompt("msg03")))
        return 0;
    HcFileInfo info{};
    if (getFileInfo(port, rate, given.c_str(), &info) != 0)
        return 1;
    if (comInit(uint16_t(port), rate) == 0xFFFFFFFFu) {
        setError(kOldErrNoPort);
        return 1;
    }
    // The folder comes from the caller and the file name from the handheld's record, so the
    // question and the deletion use the name as the handheld stores it.
    const std::string name = folderPart(callerText(given)) + callerText(recordName(info.name, sizeof info.name));
    bool confirmed = true;
    // Only the value 2 asks; any other value deletes without a question.
    if (askFirst == 2 && !ask(prompt("msg014") + name + "'??"))
        confirmed = false;
    bool done = true;
    if (confirmed)
        done = deleteAndWait(name, info.size);
    showOnHandheld(prompt("msg017"));
    comRelease();
    if (!done)
        return 1;
    // A table has two files, and deleting one takes the other along: "T.dbf" leads to "T.dbi" and
    // the reverse. This happens only after the first deletion succeeded.
    if (confirmed && (extensionIs(name, "dbi") || extensionIs(name, "dbf"))) {
        const std::string partner = withLastChar(name, extensionIs(name, "dbi") ? 'f' : 'i');
        HcFileInfo other{};
        // getFileInfo() leaves the port released, while deleteAndWait() needs it open. A missing
        // partner is no failure, and the result stays 0.
        if (getFileInfo(port, rate, partner.c_str(), &other) == 0 && comInit(uint16_t(port), rate) != 0xFFFFFFFFu) {
            deleteAndWait(partner, other.size);
            comRelease();
        }
    }
    return 0;
}

} // namespace aq::hclink::old
