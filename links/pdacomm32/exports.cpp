// The exports: their common run, the error report, enrolment, the poll,
// the machine number and the clock.

#include "links/pdacomm32/internal.h"
#include "links/pdacomm32/pdacomm32.h"

#include <chrono>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <optional>
#include <strings.h>

namespace pdc {

namespace {

// Runs transfers, checks, polls and clock sessions with handhelds behind plain C entry points that
// return a number. Every entry point passes its body through runExport, which holds one mutex
// because the link, the transfer and the report line are shared by all of them. A session body
// starts with beginExport, calls helpers that return 0 or an error code, and normally finishes
// through succeed or errorReport, which close the port and leave the line LastErrorMsg copies out.
// cominit, GetDLLVersion and LastErrorMsg skip beginExport, so they work on whatever the previous
// call left.
std::mutex g_exportMutex;
std::string g_reportName;
// Holds the same text as kNoError, so that LastErrorMsg has a sensible answer before the first
// export has run. Change both together.
std::string g_reportLine = "提示：现在没有错误发生！";
int g_flags = 0;

constexpr const char *kNoError = "提示：现在没有错误发生！";

// Only the low four bits of the flags ask for boxes; bit 0x80 selects the font in beginExport.
// Flags 0x80 therefore run without boxes, and 0x81 gives both.
bool wantsBoxes()
{
    return (g_flags & 0x0F) != 0;
}

// A std::string must not be built from a null pointer, so a null argument becomes an empty one,
// which the exports treat as "not given".
std::string text(const char *s)
{
    return s ? std::string(s) : std::string();
}

// A file argument as the library opens it.
std::string fileArg(const char *s)
{
    return lookupFile(text(s));
}

bool isMsgFile(const std::string &name)
{
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".msg") == 0;
}

} // namespace

// The last barrier before the C caller: no exception of the body gets past it. The mutex is not
// recursive, so a body must call the pdc functions and never another export, which would wait for
// itself.
int runExport(const std::function<int()> &body) noexcept
{
    std::lock_guard<std::mutex> lock(g_exportMutex);
    try {
        return body();
    } catch (const std::bad_alloc &) {
        // Building the report needs memory too, so it may throw again; the inner try then falls
        // through to the plain exit below.
        try {
            return errorReport(8);
        } catch (...) {
        }
    } catch (...) {
        try {
            return errorReport(-1);
        } catch (...) {
        }
    }
    // Reached only when the report itself failed. The port is still closed, so that the next
    // export can open it, but the report line may be an older one.
    closePort(theLink());
    return shownCode(-1);
}

namespace {

template <typename F>
int guarded(F body) noexcept
{
    return runExport(body);
}

// Gives every session the same starting values, so that shortened waits or retries of an earlier
// export, such as the poll, do not carry over. The zero in handheldNo[0] makes the number an empty
// string.
void resetLink(Link &link)
{
    closePort(link);
    link.frameRetries = 5;
    link.blockSize = 256;
    link.answerWait = 5;
    link.byteWait = 5;
    link.handheldNo[0] = 0;
}

// Reads the 40-byte information record of @p path; false when missing.
bool readInfo(const std::string &path, uint8_t info[40])
{
    // Clearing the record first means that a file shorter than 40 bytes is padded with zeros
    // instead of leaving stray stack bytes.
    std::memset(info, 0, 40);
    std::vector<uint8_t> data;
    if (path.empty() || !fileExists(path) || !readFile(path, data, 40))
        return false;
    // The copy has no bound of its own: it relies on the limit of 40 passed to readFile.
    std::memcpy(info, data.data(), data.size());
    return true;
}

// ----------------------------------------------- ALLNO.DBF and ONLINENO.DBF

struct SmallField {
    // At most 10 characters, since smallTableHeader gives the name 11 bytes including a closing
    // zero.
    const char *name;
    char type;
    int length;
};

// With the deletion mark a record takes 1 + 8 + 2 + 1 = 12 bytes, the length wRegister uses when
// it starts a new table. Changing a field here means changing the record built there.
const SmallField kAllNo[] = {{"NO", 'N', 8}, {"ID", 'N', 2}, {"STATUS", 'N', 1}};
// With the deletion mark a record takes 1 + 8 + 6 + 12 + 1 = 28 bytes, the fields starting at 1,
// 9, 15 and 27. wOnlineno fills its rows at exactly these offsets.
const SmallField kOnline[] = {{"NO", 'N', 8}, {"SPEED", 'N', 6}, {"DBFNAME", 'C', 12}, {"STATUS", 'N', 1}};

// Builds a dBASE header in memory: 32 fixed bytes, 32 for each field and the end mark. Three
// fields give 32 + 96 + 1 = 129 bytes, which is also the header length stored at bytes 8 and 9.
// Numbers are stored low byte first.
template <size_t N>
std::vector<uint8_t> smallTableHeader(const SmallField (&fields)[N], uint32_t records)
{
    std::vector<uint8_t> h(32 + 32 * N + 1, 0);
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // Starts at 1 for the deletion mark that precedes the fields of every dBASE record.
    int recordLength = 1;
    for (const SmallField &f : fields)
        recordLength += f.length;
    h[0] = 3;
    // tm_year already counts from 1900, so it is stored without conversion, while tm_mon counts
    // from 0 and needs the 1 added.
    h[1] = uint8_t(tm.tm_year);
    h[2] = uint8_t(tm.tm_mon + 1);
    h[3] = uint8_t(tm.tm_mday);
    h[4] = uint8_t(records);
    h[5] = uint8_t(records >> 8);
    h[6] = uint8_t(records >> 16);
    h[7] = uint8_t(records >> 24);
    h[8] = uint8_t((32 * N + 33) & 0xFF);
    h[9] = uint8_t((32 * N + 33) >> 8);
    h[10] = h[12] = uint8_t(recordLength & 0xFF);
    h[11] = h[13] = uint8_t(recordLength >> 8);
    // Field offsets count from the start of the record, so the first field lies at 1, behind the
    // deletion mark.
    int offset = 1;
    for (size_t i = 0; i < N; ++i) {
        uint8_t *d = h.data() + 32 + 32 * i;
        std::strncpy(reinterpret_cast<char *>(d), fields[i].name, 11);
        d[11] = uint8_t(fields[i].type);
        d[12] = uint8_t(offset);
        d[13] = uint8_t(offset >> 8);
        d[16] = uint8_t(fields[i].length);
        offset += fields[i].length;
    }
    // The end mark after the last descriptor; readAllNo rejects a table without it.
    h.back() = 0x0D;
    return h;
}

// An existing ALLNO.DBF: header length, record length and records, checked.
struct AllNoTable {
    std::vector<uint8_t> bytes;
    size_t headerLength = 0;
    size_t recordLength = 0;
    uint32_t records = 0;
    // Set only after all checks have passed. The other members may be filled from a rejected file,
    // so callers must test this one first.
    bool usable = false;
};

// Loads the whole table and checks its header before anyone walks the records. Every failure
// returns early with usable still false; wRegister then starts a new table, while wOnlineno gives
// up.
AllNoTable readAllNo(const std::string &path)
{
    AllNoTable t;
    if (!fileExists(path) || !readFile(path, t.bytes, 1 << 24) || t.bytes.size() < 33)
        return t;
    const uint8_t *b = t.bytes.data();
    t.headerLength = size_t(b[8] | b[9] << 8);
    t.recordLength = size_t(b[10] | b[11] << 8);
    t.records = uint32_t(b[4] | b[5] << 8 | b[6] << 16) | uint32_t(b[7]) << 24;
    const int fields = dbfFieldCount(b, t.bytes.size());
    // A record needs at least 9 bytes, the deletion mark and the 8-digit number, because the
    // callers read 8 bytes from offset 1. The header length check also keeps the subtraction for
    // room from wrapping.
    if (fields < 1 || t.headerLength > t.bytes.size() || t.recordLength < 9)
        return t;
    // The descriptors must be followed by the end mark.
    if (t.bytes[32 + 32 * size_t(fields)] != 0x0D)
        return t;
    // The stored count is not taken on trust but cut to the whole records the file can hold. With
    // a 129-byte header, 12-byte records and a 200-byte file, room is 71 / 12 = 5, so a stored
    // count of 9 becomes 5 and no loop runs past the buffer.
    const size_t room = (t.bytes.size() - t.headerLength) / t.recordLength;
    if (t.records > room)
        t.records = uint32_t(room);
    t.usable = true;
    return t;
}

std::string allNoPath()
{
    return settings().installPath.empty() ? resolveCase("ALLNO.DBF") : installFile("allno.dbf");
}

bool writeTextFile(const std::string &path, const std::string &content)
{
    SafeFile f(path);
    // The commit comes last and only after a complete write, so a failed write is never committed.
    return f.open() && f.write(content.data(), content.size()) && f.commit();
}

// The ROM-version check of the clock exports: true when the ROM is too old.
bool oldRom(Link &link, size_t from, std::string &version)
{
    uint8_t v[9];
    size_t got = 0;
    // A ROM that gives no answer is not counted as old: the version stays empty and the export
    // goes on to its own clock command.
    if (ask(link, 49, 2, v, sizeof v, got) != 0)
        return false;
    version.assign(reinterpret_cast<const char *>(v), got);
    // The parameter from is the place in the answer where the number starts; it differs between
    // the callers.
    return answerNumber(v, got, from) < 1.34;
}

// Packs the 17 characters of "yy-mm-dd hh:mm:ss" into nine words, first character in the low byte.
// A leading "24" becomes 0x3432. The 18th byte stays zero, so the last word holds the final digit
// alone, and a shorter text is padded with zeros.
std::vector<uint16_t> timeWords(const std::string &text17)
{
    char buf[18] = {};
    std::memcpy(buf, text17.data(), std::min<size_t>(17, text17.size()));
    std::vector<uint16_t> words;
    for (int i = 0; i < 18; i += 2)
        words.push_back(uint16_t(uint8_t(buf[i]) | uint8_t(buf[i + 1]) << 8));
    return words;
}

} // namespace

std::string format(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    // The first vsnprintf uses up ap, so the second pass needs its own copy of the arguments.
    va_copy(ap2, ap);
    // This pass writes nothing and only measures, so the result has no fixed length limit.
    const int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string out;
    if (n > 0) {
        // One byte more than the text, for the zero that vsnprintf writes; the second resize takes
        // it off again. A failed or empty format gives an empty string.
        out.resize(size_t(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, ap2);
        out.resize(size_t(n));
    }
    va_end(ap2);
    return out;
}

// Keeps at most 255 bytes of the line, which LastErrorMsg can hand out in full within its own
// limit of 256.
void setReportLine(const std::string &line)
{
    std::string l = line.substr(0, std::min<size_t>(line.size(), 255));
    // Never leave half a UTF-8 character at the end.
    size_t cut = l.size();
    // Steps back over continuation bytes until cut stands just behind the lead byte of the last
    // character.
    while (cut > 0 && (uint8_t(l[cut - 1]) & 0xC0) == 0x80)
        --cut;
    if (cut > 0 && uint8_t(l[cut - 1]) >= 0xC0) {
        const uint8_t lead = uint8_t(l[cut - 1]);
        const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // The lead byte tells how many bytes its character needs. If a three-byte character starts
        // at index 253 of a 255-byte line, only 2 of its bytes are there, so the line is cut to
        // 253; one starting at 252 is whole and stays.
        if (l.size() - (cut - 1) < need)
            l.resize(cut - 1);
    }
    g_reportLine = l;
}

const std::string &reportLine()
{
    return g_reportLine;
}

// Must come before anything that can fail in a session: errorReport takes the export name and the
// wish for boxes from here. It also closes a port left open by an earlier call.
void beginExport(const char *reportName, int flags)
{
    g_reportName = reportName;
    g_flags = flags;
    readSettings();
    resetLink(theLink());
    resetTransfer();
    // Set after resetTransfer, so that the reset cannot undo the choice of font.
    theTransfer().font16 = (flags & 0x80) != 0;
}

// Ends a failed session and returns the number meant for the caller, so bodies write "return
// errorReport(r)". The internal code picks the text and the clean-up, while shownCode turns it
// into the number reported and returned.
int errorReport(int code)
{
    Link &link = theLink();
    const int shown = shownCode(code);
    if (code != 40 && code != 41 && code != 70 && code != 71 && code != 75) {
        // The closing command travels over the port, so it must go out before closePort, and only
        // if a link was really established. wCheck clears linkOpen for this reason.
        if (link.linkOpen && link.port)
            endCommunication(link, 1);
        closePort(link);
    }
    // Closes the port for the codes listed above as well, which skip the closing command.
    closePort(link);
    resetTransfer();
    const char *msg = errorText(code);
    setReportLine(format("函数调用%s,%02d号错误,\"%s\",%s", g_reportName.c_str(), shown, msg, asctimeNow().c_str()));
    if (wantsBoxes())
        showBox(format("\nERROR(%02d): %s\n\n%s\n", shown, msg, stringText(3)), stringText(4), true);
    return shown;
}

int succeed()
{
    closePort(theLink());
    resetTransfer();
    // Replaces the message of an earlier failure, so that LastErrorMsg speaks of the latest
    // session only.
    setReportLine(kNoError);
    return 0;
}

} // namespace pdc

using namespace pdc;

namespace {

// Opening, the handheld number once more, the per-handheld files: the
// start that wSend and wSendp share.
int openForSending(int speed, int port, const std::string &info)
{
    // A wrong extension is refused before the port is touched. An empty name is fine and means
    // that no information record is sent.
    if (!info.empty() && !isMsgFile(info))
        return 75;
    Link &link = theLink();
    if (int r = openLink(link, speed, port))
        return r;
    if (int r = readHandheldNumber(link))
        return r;
    // Comes after the number has been read, since the handheld number selects which files are
    // loaded.
    return loadHandheldFiles(link);
}

// Shared end of wSend and wSendp, called once everything has been sent.
int finishSending(int successCaption)
{
    Link &link = theLink();
    const int saved = link.answerWait;
    // The closing command gets a longer answer wait than the transfer itself; the previous value
    // is put back afterwards.
    link.answerWait = 90;
    endCommunication(link, 0);
    link.answerWait = saved;
    // The byte counts must be shown before succeed, which resets the transfer they are read from.
    const Transfer &t = theTransfer();
    if (wantsBoxes())
        showBox(format("\n%s:%ld Byte,   %s: %ld Byte", stringText(6), long(t.used), stringText(8),
                       long(t.total - t.used)),
                stringText(successCaption));
    return succeed();
}

int sendInfoFile(const std::string &info)
{
    if (info.empty())
        return 0;
    uint8_t rec[40];
    if (!readInfo(info, rec))
        return -4;
    return sendInfo(theLink(), rec);
}

// The start the clock exports share: the link opened with the long answer wait the clock commands
// need, and the ROM asked for its version. A ROM older than 1.34 is refused: the link is ended with
// @p endCode and closed, and the version, followed by @p note, becomes the report line (and a box
// under @p caption when one is given and boxes are wanted). Returns nothing when the export goes
// on; otherwise what it returns.
std::optional<int> openClock(Link &link, int speed, int port, size_t versionAt, int endCode,
                             const char *note = "", const char *caption = nullptr)
{
    // Whatever stopped the link from opening, the clock exports report it as error 10.
    if (openLink(link, speed, port) != 0) {
        closePort(link);
        return errorReport(10);
    }
    link.answerWait = 90;
    std::string version;
    // An empty optional tells the export to go on. The long answer wait stays in force for its
    // clock command and lasts until the next beginExport.
    if (!oldRom(link, versionAt, version))
        return std::nullopt;
    const std::string msg = format("当前ROM版本:%s\n%s", version.c_str(), note);
    endCommunication(link, endCode);
    closePort(link);
    // The caller returns straight after a refusal, without succeed or errorReport, so this line
    // remains for LastErrorMsg.
    setReportLine(msg);
    if (caption && wantsBoxes())
        showBox(msg, caption);
    // Refused: the clock is not set, whether or not a box was shown.
    return 1;
}

} // namespace

// Works out the memory a transfer would take without talking to a handheld: it adds up the
// program, the information record, both tables and the characters, puts the result at the top of a
// log and shows it. The machine number stands in for the one a connected handheld would report.
PDACOMM32_API int wCheck(const char *program, const char *info, const char *dbA, const char *dbB,
                         const char *machineNo, int flags)
{
    return guarded([&] {
        beginExport("Check", flags);
        const std::string prog = fileArg(program), inf = fileArg(info), a = fileArg(dbA), b = fileArg(dbB);
        const std::string no = text(machineNo);
        // The handheld number names files: two digits, as every handheld has.
        if (no.size() < 2 || no[0] < '0' || no[0] > '9' || no[1] < '0' || no[1] > '9')
            return errorReport(43);
        Link &link = theLink();
        link.handheldNo[0] = no[0];
        link.handheldNo[1] = no[1];
        link.handheldNo[2] = 0;
        // No handheld is connected here, so errorReport must not try to send a closing command.
        link.linkOpen = false;
        if (int r = loadHandheldFiles(link))
            return errorReport(r);
        if (int r = readProgramCodes(prog))
            return errorReport(r);
        if (int r = checkStructures(prog, a, b))
            return errorReport(r);
        // Must precede the first memRecords or addition to used, as the figures are built up from
        // this starting point.
        memInit();
        Transfer &t = theTransfer();
        std::vector<uint8_t> mid;
        const std::string midPath = resolveCase(replaceExtension(prog, ".MID"));
        if (!fileExists(midPath) || !readFile(midPath, mid, 1 << 20))
            return errorReport(-2);
        t.used += int64_t(mid.size());
        if (!inf.empty()) {
            uint8_t rec[40];
            if (!readInfo(inf, rec))
                return errorReport(-4);
            t.used += 40;
            collectCodes(rec, 40);
        }
        // Holds an error that should not stop the calculation; it is reported at the end, after
        // the log and the box.
        int pending = 0;
        for (const auto &[path, letter] : {std::pair{a, 'A'}, std::pair{b, 'B'}}) {
            if (path.empty())
                continue;
            std::vector<uint8_t> head;
            readFile(path, head, 4150);
            HandheldTable ht;
            if (!convertHeader(head.data(), head.size(), ht, true))
                return errorReport(letter == 'A' ? -10 : -11);
            memRecords(int64_t(ht.header.size()), 1);
            // Too many records for a transfer, yet the loop goes on so that the user still sees
            // how much memory the data would need.
            if (ht.records > 65534)
                pending = 33;
            // A chunk in raw and packed form together stays within 32768 bytes. Records of 60
            // bytes that pack to 40 give 32768 / 100 = 327 per chunk. A result of 0 means that not
            // even one record fits, and the loop below would never advance.
            const size_t perChunk = 32768 / (size_t(ht.recordLength) + ht.packedSize);
            if (perChunk == 0)
                return errorReport(8);
            FILE *f = std::fopen(path.c_str(), "rb");
            if (!f)
                return errorReport(letter == 'A' ? -6 : -8);
            std::vector<uint8_t> raw(perChunk * ht.recordLength), packed(perChunk * ht.packedSize);
            std::fseek(f, ht.headerLength, SEEK_SET);
            uint32_t done = 0;
            bool shortTable = false;
            while (done < ht.records) {
                // The last chunk is usually smaller, so the number of records left limits it.
                const size_t n = std::min<size_t>(perChunk, ht.records - done);
                // The header promised more records than the file holds. The flag lets the loop end
                // first, so that the file is closed before the error is returned.
                if (std::fread(raw.data(), ht.recordLength, n, f) != n) {
                    shortTable = true;
                    break;
                }
                memRecords(ht.packedSize, int64_t(n));
                // The packed bytes are not kept: each chunk overwrites the one before, since
                // nothing is sent here.
                packRecords(ht, raw.data(), n, packed.data(), true);
                done += uint32_t(n);
            }
            std::fclose(f);
            if (shortTable)
                return errorReport(letter == 'A' ? -10 : -11);
        }
        if (t.tooManyChars)
            return errorReport(8);
        // Counted only now, after the program, the information record and both tables have been
        // gone through.
        const int64_t count = int64_t(t.chars.size());
        memRecords(2 * count, 1);
        // Each character costs 24 bytes in used, or 32 with the larger font, besides its 2 bytes
        // in memRecords. 100 characters add 2400 or 3200.
        t.used += (t.font16 ? 32 : 24) * count;
        t.resident.clear();
        t.residentSet.assign(65536, false);

        // The log gives both figures without the system's share, while the box below shows them
        // with it. The free memory, total less used, is the same either way.
        const int64_t sys = systemMemory();
        const std::string line = format("%s,%ld,%ld,%s", no.c_str(), long(t.used - sys), long(t.total - sys),
                                        asctimeNow().c_str());
        const std::string logPath = lookupFile("takemem.cbq");
        std::vector<uint8_t> old;
        readFile(logPath, old, 1 << 22);
        std::string content = line;
        // The time text may already end in a line break, so one is added only when it is missing.
        if (!content.empty() && content.back() != '\n')
            content += '\n';
        size_t start = 0;
        // The new line goes first and at most 99 old ones follow, so the log never grows beyond
        // 100 lines. An old last line without a line break still counts and gets one.
        for (int kept = 0; kept < 99 && start < old.size(); ++kept) {
            size_t end = start;
            while (end < old.size() && old[end] != '\n')
                ++end;
            content.append(reinterpret_cast<const char *>(old.data()) + start, end - start);
            content += '\n';
            start = end + 1;
        }
        if (!writeTextFile(logPath, content))
            return errorReport(32);
        if (wantsBoxes())
            showBox(format("%s: %ld, %s: %ld ", stringText(6), long(t.used), stringText(8), long(t.total - t.used)),
                    stringText(2));
        if (pending)
            return errorReport(pending);
        return succeed();
    });
}

// Sends program, information record, tables and characters in one session. The machine number
// argument is ignored: the number comes from the handheld itself in openForSending. The first step
// that returns nonzero ends the session through errorReport.
PDACOMM32_API int wSend(const char *dbA, const char *dbB, const char *program, const char *info,
                        const char *machineNo, const char *unused1, int speed, int port, int unused2, int flags)
{
    (void)machineNo;
    (void)unused1;
    (void)unused2;
    return guarded([&] {
        beginExport("wSend", flags);
        const std::string prog = fileArg(program), inf = fileArg(info), a = fileArg(dbA), b = fileArg(dbB);
        Link &link = theLink();
        if (int r = openForSending(speed, port, inf))
            return errorReport(r);
        if (int r = readProgramCodes(prog))
            return errorReport(r);
        // Done before sendProgram, so that tables that do not match the program stop the export
        // before anything of it is sent.
        if (int r = checkStructures(prog, a, b))
            return errorReport(r);
        if (int r = sendProgram(link, prog))
            return errorReport(r);
        if (int r = sendInfoFile(inf))
            return errorReport(r);
        if (int r = sendDatabase(link, a, 'A'))
            return errorReport(r);
        // The second table is optional, whereas the first goes to sendDatabase even with an empty
        // name.
        if (!b.empty())
            if (int r = sendDatabase(link, b, 'B'))
                return errorReport(r);
        if (int r = sendCharacters(link))
            return errorReport(r);
        return finishSending(7);
    });
}

// The same course as wSend without tables, so there is no structure check either. Keep the order
// of the remaining steps in line with wSend.
PDACOMM32_API int wSendp(const char *program, const char *info, const char *machineNo, const char *unused1,
                         int speed, int port, int unused2, int flags)
{
    (void)machineNo;
    (void)unused1;
    (void)unused2;
    return guarded([&] {
        beginExport("Sendp", flags);
        const std::string prog = fileArg(program), inf = fileArg(info);
        Link &link = theLink();
        if (int r = openForSending(speed, port, inf))
            return errorReport(r);
        if (int r = readProgramCodes(prog))
            return errorReport(r);
        if (int r = sendProgram(link, prog))
            return errorReport(r);
        if (int r = sendInfoFile(inf))
            return errorReport(r);
        if (int r = sendCharacters(link))
            return errorReport(r);
        return finishSending(7);
    });
}

PDACOMM32_API int wReceive(const char *dbA, const char *dbB, const char *info, const char *machineNo,
                           const char *unused1, int speed, int port, int unused2, int flags)
{
    (void)machineNo;
    (void)unused1;
    (void)unused2;
    return guarded([&] {
        beginExport("wReceive", flags);
        const std::string inf = fileArg(info), a = fileArg(dbA), b = fileArg(dbB);
        // Tested before the link is opened, as in openForSending, so a wrong name costs no
        // connection.
        if (!inf.empty() && !isMsgFile(inf))
            return errorReport(75);
        Link &link = theLink();
        if (int r = openLink(link, speed, port))
            return errorReport(r);
        if (int r = readHandheldNumber(link))
            return errorReport(r);
        // In order, information, A, B: each file replaces its previous copy
        // as soon as it arrived whole, so a later failure (database B not on
        // the palm PC) keeps what came; the file that failed keeps its
        // previous copy.
        if (!inf.empty()) {
            SafeFile infoFile(inf);
            uint8_t rec[40];
            if (int r = receiveInfo(link, rec))
                return errorReport(r);
            if (!infoFile.open() || !infoFile.write(rec, 40) || !infoFile.commit())
                return errorReport(-5);
        }
        {
            SafeFile fileA(a);
            // The data goes into the SafeFile while it arrives; without the commit below, the
            // existing table is not replaced.
            if (int r = receiveDatabase(link, fileA, 'A'))
                return errorReport(r);
            if (!fileA.commit())
                return errorReport(-7);
        }
        if (!b.empty()) {
            SafeFile fileB(b);
            if (int r = receiveDatabase(link, fileB, 'B'))
                return errorReport(r);
            if (!fileB.commit())
                return errorReport(-9);
        }
        const int saved = link.answerWait;
        link.answerWait = 90;
        endCommunication(link, 0);
        link.answerWait = saved;
        if (wantsBoxes())
            showBox(stringText(7), stringText(2));
        return succeed();
    });
}

PDACOMM32_API int Rece_no(const char *outputFile, int speed, int port, int flags)
{
    return guarded([&] {
        beginExport("Rece_no", flags);
        const std::string out = fileArg(outputFile);
        Link &link = theLink();
        // Any failure to open is reported as error 10, whatever openLink returned.
        if (openLink(link, speed, port) != 0) {
            closePort(link);
            return errorReport(10);
        }
        // Eight digits and a closing zero.
        char no[9] = {};
        // A number that did not come is an error, not an empty success.
        if (int r = readMachineNumber(link, no))
            return errorReport(r);
        if (wantsBoxes())
            showBox(no, stringText(14));
        const std::string line = format("%s\n", no);
        // If the file the caller named cannot be written, the number goes to series_no.dat
        // instead; error 32 is raised only when both fail.
        if (!writeTextFile(out, line) && !writeTextFile(lookupFile("series_no.dat"), line))
            return errorReport(32);
        endCommunication(link, 0);
        return succeed();
    });
}

PDACOMM32_API int cominit(int port, int speedCode)
{
    // The result is passed on unchanged, and here 0 means that the port did not open, unlike in
    // the session exports, where 0 is success. The pdc qualifier keeps the call from meaning this
    // export itself.
    return guarded([&] { return pdc::cominit(theLink(), port, speedCode); });
}

// Reads the machine number, writes it to series_no.dat and adds it to ALLNO.DBF, the list
// wOnlineno later polls. There is no flags argument; the fixed 1 means that errors always show a
// box.
PDACOMM32_API int wRegister(int speed, int port)
{
    return guarded([&] {
        beginExport("wRegister", 1);
        Link &link = theLink();
        // Must follow beginExport and come before openLink, so that it is in force while the link
        // is being opened.
        link.resetPending = true;
        const std::string allno = allNoPath();
        if (openLink(link, speed, port) != 0)
            return errorReport(10);
        const int saved = link.answerWait;
        // A shorter wait for this one question. It is put back before the result is looked at, so
        // the error returns below leave it restored too.
        link.answerWait = 3;
        uint8_t raw[8];
        size_t got = 0;
        int r = ask(link, 46, 2, raw, sizeof raw, got);
        link.answerWait = saved;
        if (r)
            return errorReport(transferCode(r));
        if (got != 8)
            return errorReport(-1);
        // The answer has no closing zero, so the length must be given.
        const std::string no(reinterpret_cast<const char *>(raw), 8);
        sendCommand(link, 12, 0, 0);
        if (!writeTextFile(lookupFile("series_no.dat"), no + "\n"))
            return errorReport(32);
        sendCommand(link, 8, 0, 0);

        AllNoTable table = readAllNo(allno);
        if (!table.usable) {
            // A table we cannot read is kept aside, never silently dropped.
            if (fileExists(allno))
                std::rename(allno.c_str(), (allno + ".bad").c_str());
            table.bytes = smallTableHeader(kAllNo, 0);
            table.headerLength = table.bytes.size();
            table.recordLength = 12;
            table.records = 0;
        }
        // A number already in the list is not added twice: the table stays untouched and the
        // export still succeeds.
        bool present = false;
        for (uint32_t i = 0; i < table.records && !present; ++i)
            present = std::memcmp(table.bytes.data() + table.headerLength + i * table.recordLength + 1,
                                  no.data(), 8) == 0;
        if (!present) {
            // Blanks also make the first byte a blank, which marks a dBASE record as not deleted.
            std::vector<uint8_t> rec(table.recordLength, ' ');
            std::memcpy(rec.data() + 1, no.data(), 8);
            // Number 12345678 gives a blank, "12345678", "12" from its first two digits, and
            // status "0". An existing table with records shorter than 12 bytes gets the number
            // alone, as the other bytes would not fit.
            if (table.recordLength >= 12) {
                rec[9] = uint8_t(no[0]);
                rec[10] = uint8_t(no[1]);
                rec[11] = '0';
            }
            // Cuts off whatever follows the last counted record, such as an end-of-file byte, so
            // that the new record lands exactly at its place.
            table.bytes.resize(table.headerLength + size_t(table.records) * table.recordLength);
            table.bytes.insert(table.bytes.end(), rec.begin(), rec.end());
            ++table.records;
            // The stored count must grow with the data, or the new record would not be seen by
            // readers of the table.
            table.bytes[4] = uint8_t(table.records);
            table.bytes[5] = uint8_t(table.records >> 8);
            table.bytes[6] = uint8_t(table.records >> 16);
            table.bytes[7] = uint8_t(table.records >> 24);
            SafeFile f(allno);
            if (!f.open() || !f.write(table.bytes.data(), table.bytes.size()) || !f.commit())
                return errorReport(32);
        }
        showBox(format("%s  %10s", stringText(1), no.c_str()), stringText(2));
        return succeed();
    });
}

// Greets each machine listed in ALLNO.DBF at one or three speeds and writes two rows, one for each
// database, for every machine that answers. The rows are gathered in memory because the header
// needs their final number.
PDACOMM32_API int wOnlineno(int speed, int port, const char *resultTable, int flags)
{
    return guarded([&] {
        beginExport("wOnlineno", flags);
        const std::string name = text(resultTable).empty() ? std::string("ONLINENO.DBF") : text(resultTable);
        SafeFile out(lookupFile(name));
        // Opened before the poll, so that a result table that cannot be written is noticed before
        // time is spent on the line.
        if (!out.open())
            return errorReport(70);
        const AllNoTable all = readAllNo(allNoPath());
        // Without a list there is nobody to ask. This box appears even when the flags ask for
        // none.
        if (!all.usable) {
            showBox(stringText(12), stringText(4), true);
            return errorReport(71);
        }
        Link &link = theLink();
        const auto started = std::chrono::steady_clock::now();
        std::vector<int> passes;
        // Speed 0 tries all three codes in turn. Otherwise 9600 gives 807, 19200 gives 808 and any
        // other value 809.
        if (speed == 0)
            passes = {809, 808, 807};
        else
            passes = {speed == 9600 ? 807 : speed == 19200 ? 808 : 809};
        // Indexed by the speed number the handheld answers with. No text is longer than the 6
        // bytes of the SPEED field; a longer one would run into DBFNAME.
        static const char *const kSpeedTexts[] = {"  600", "  1200", "  2400", "  4800", "  9600", " 19200", " 38400"};
        std::vector<uint8_t> records;
        uint32_t written = 0;
        long machines = 0;
        // A single try for each machine: most of the poll's time goes into those that do not
        // answer.
        link.frameRetries = 1;
        bool opened = false;
        for (int code : passes) {
            // Zero means that the port did not open at this speed; the next speed is still tried.
            if (pdc::cominit(link, port, code) == 0)
                continue;
            opened = true;
            for (uint32_t i = 0; i < all.records; ++i) {
                const uint8_t *rec = all.bytes.data() + all.headerLength + i * all.recordLength;
                const char *no = reinterpret_cast<const char *>(rec + 1);
                if (!greet(link, no))
                    continue;
                // Set again for each machine and kept short, as a handheld that has answered the
                // greeting should reply at once.
                link.answerWait = 1;
                link.byteWait = 2;
                uint8_t index = 0, states[2] = {};
                size_t got = 0;
                // A machine that fails one of the two questions gets no row and is not counted, so
                // the rows always come in complete pairs.
                if (ask(link, 14, 0, &index, 1, got) != 0 || got != 1)
                    continue;
                if (ask(link, 45, 0, states, 2, got) != 0 || got != 2)
                    continue;
                for (int db = 0; db < 2; ++db) {
                    std::vector<uint8_t> r(28, ' ');
                    std::memcpy(r.data() + 1, no, 8);
                    // An unknown speed number leaves the field blank instead of reading past the
                    // table of texts.
                    if (index < 7)
                        std::memcpy(r.data() + 9, kSpeedTexts[index], std::strlen(kSpeedTexts[index]));
                    std::memcpy(r.data() + 15, db == 0 ? "DBF_A" : "DBF_B", 5);
                    const uint8_t s = states[db];
                    // A state of 3 is stored as the character "3". Larger values do not fit one
                    // digit, so the byte itself is stored.
                    r[27] = s <= 9 ? uint8_t('0' + s) : s;
                    records.insert(records.end(), r.begin(), r.end());
                    ++written;
                }
                sendCommand(link, 8, 0, 0);
                // Counts answers, not different machines: with speed 0, one that answers in two
                // passes counts as 2 and leaves four rows.
                ++machines;
            }
        }
        link.frameRetries = 5;
        // A poll that never had a port has polled nobody: not a success.
        if (!opened)
            return errorReport(10);
        // Taken from the steady clock, so that setting the PC's clock during the poll does not
        // distort the duration.
        const long seconds = long(std::chrono::duration_cast<std::chrono::seconds>(
                                      std::chrono::steady_clock::now() - started).count());
        if (wantsBoxes())
            showBox(format(stringText(11), int(machines), seconds), stringText(2));
        if (link.port)
            sendCommand(link, 8, 0, 0);
        // Built only now that the number of rows is known. An empty poll still gives a valid table
        // with 0 records.
        std::vector<uint8_t> header = smallTableHeader(kOnline, written);
        if (!out.write(header.data(), header.size()) || !out.write(records.data(), records.size()) ||
            !out.commit())
            return errorReport(70);
        return succeed();
    });
}

PDACOMM32_API int GetDLLVersion(int show)
{
    return guarded([&] {
        if (show == 1)
            showBox(format("PD32.DLL VERSION: %hd.%02hd.%hd", short(6), short(1), short(8)), "PDACOMM VERSION");
        // 24600 is 0x6018, the same digits as the 6.01.8 in the box, so both must change together.
        // No session is started, and the report line stays as it was.
        return 24600;
    });
}

// Sends the PC's local time to the handheld. A refusal by openClock is returned as it is, because
// the link is already closed and the report line already set.
PDACOMM32_API int wAutoTime(int speed, int port, int flags)
{
    return guarded([&] {
        beginExport("wAuto", flags);
        Link &link = theLink();
        if (auto refused =
                openClock(link, speed, port, 1, 1, "自动对时功能需要ROM 1.34以上版本支持！", "警告:  不能对时"))
            return *refused;
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        const std::string stamp = format("%02d-%02d-%02d %02d:%02d:%02d", tm.tm_year % 100, tm.tm_mon + 1,
                                         tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        const int r = sendCommandWords(link, 53, 2, timeWords(stamp));
        // Shown for success and failure alike, before the error is reported, so a failure brings
        // up this box and then the one from errorReport.
        if (wantsBoxes())
            showBox(stamp, r == 0 ? "对时成功" : "对时失败");
        if (r)
            return errorReport(transferCode(r));
        endCommunication(link, 0);
        return succeed();
    });
}

// Reads the handheld's clock into yyyymmdd and hh:mm:ss. Both buffers need 9 bytes, 8 characters
// and the closing zero.
PDACOMM32_API int wGetDateTime(char *dateOut, char *timeOut, int speed, int port)
{
    // Emptied before anything can fail, so that after an error the caller finds empty strings and
    // not old contents.
    if (dateOut)
        dateOut[0] = 0;
    if (timeOut)
        timeOut[0] = 0;
    return guarded([&] {
        beginExport("wAuto", 0);
        if (!dateOut || !timeOut)
            return errorReport(1);
        Link &link = theLink();
        if (auto refused = openClock(link, speed, port, 1, 0))
            return *refused;
        uint8_t ans[20] = {};
        size_t got = 0;
        const int r = ask(link, 60, 2, ans, sizeof ans, got);
        // A clock that did not answer is an error, never the PC's time.
        if (r)
            return errorReport(transferCode(r));
        // Tests n characters from a position, and treats bytes that never arrived as wrong,
        // because ans is larger than a short answer.
        auto digits = [&](size_t from, size_t n) {
            for (size_t i = from; i < from + n; ++i)
                if (i >= got || ans[i] < '0' || ans[i] > '9')
                    return false;
            return true;
        };
        // The digits of year, month, day, hour, minute and second start at 0, 5, 8, 11, 14 and 17,
        // with one separator between them, 19 characters in all. Nothing is copied until all of
        // them have been checked.
        if (got < 19 || !digits(0, 4) || !digits(5, 2) || !digits(8, 2) || !digits(11, 2) || !digits(14, 2) ||
            !digits(17, 2))
            return errorReport(-1);
        const char *a = reinterpret_cast<const char *>(ans);
        std::memcpy(dateOut, a, 4);
        std::memcpy(dateOut + 4, a + 5, 2);
        std::memcpy(dateOut + 6, a + 8, 2);
        dateOut[8] = 0;
        // Copies 8 characters at once, so the separators in the time are those the handheld sent.
        std::memcpy(timeOut, a + 11, 8);
        timeOut[8] = 0;
        endCommunication(link, 0);
        return succeed();
    });
}

// Takes the date as yyyymmdd and the time as hh:mm:ss, the same forms wGetDateTime returns, so its
// results can be passed straight back.
PDACOMM32_API int wSetDateTime(const char *date, const char *time, int speed, int port)
{
    return guarded([&] {
        beginExport("wAuto", 0);
        const std::string d = text(date), t = text(time);
        auto allDigits = [](const std::string &s, std::initializer_list<size_t> at) {
            for (size_t i : at)
                if (i >= s.size() || s[i] < '0' || s[i] > '9')
                    return false;
            return true;
        };
        // The sizes are tested before the colons at 2 and 5 are read. Null arguments have become
        // empty strings and fail here too, before the link is opened.
        if (d.size() != 8 || !allDigits(d, {0, 1, 2, 3, 4, 5, 6, 7}) || t.size() != 8 ||
            !allDigits(t, {0, 1, 3, 4, 6, 7}) || t[2] != ':' || t[5] != ':')
            return errorReport(1);
        Link &link = theLink();
        if (auto refused = openClock(link, speed, port, 5, 1))
            return *refused;
        // Drops the first two digits of the year and adds dashes, which gives the 17 characters
        // that timeWords packs, the same form as in wAutoTime.
        const std::string stamp = d.substr(2, 2) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + " " + t;
        const int r = sendCommandWords(link, 53, 2, timeWords(stamp));
        if (r)
            return errorReport(transferCode(r));
        endCommunication(link, 0);
        return succeed();
    });
}

// Copies out the line left by the latest session. It does not call beginExport, which would
// disturb the link, and it returns 0 even for a null buffer or a negative length.
PDACOMM32_API int LastErrorMsg(char *buffer, int length, int unused1, int unused2)
{
    (void)unused1;
    (void)unused2;
    return guarded([&] {
        if (!buffer || length < 0)
            return 0;
        // The length counts text without its closing zero: n + 1 bytes are cleared below, so at
        // most 257 are written.
        const size_t n = size_t(std::min(length, 256));
        const std::string &line = reportLine();
        size_t copy = std::min(n, line.size());
        // Do not hand out half a character.
        if (copy < line.size())
            while (copy > 0 && (uint8_t(line[copy]) & 0xC0) == 0x80)
                --copy;
        std::memset(buffer, 0, n + 1);
        std::memcpy(buffer, line.data(), copy);
        return 0;
    });
}
