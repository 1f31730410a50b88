// Transfer steps: program sets, information records, databases, the
// character list with its glyphs, and the handheld's memory account.

#include "links/pdacomm32/internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace pdc {

namespace {

// Moves a program, its databases and the characters they use to the handheld, and fetches
// databases back, while keeping count of the handheld memory taken. The steps share one Transfer
// object: sendProgram restarts the memory count and readProgramCodes the character list, while
// sendInfo and sendDatabase add to both, so sendCharacters has to come after them.
// loadHandheldFiles supplies the parameters and resident characters that steer paging and
// filtering. Outgoing tables pass through convertHeader and packRecords; receiveDatabase rebuilds
// the dBASE header and uses unpackRecords. Steps return 0 or an internal error code.
constexpr int64_t kPage = 65536;
// Enough for 128 field descriptors (32 + 32 * 128 = 4128 bytes). A table with 129 would need 4160,
// so dbfFieldCount refuses it when given a head of this size.
constexpr size_t kDbfHeadRead = 4150;
// Shared by the raw and the packed form of a block of records, so both buffers together stay
// within it.
constexpr size_t kChunkBytes = 32768;
// Holds 2560 glyphs of 24 bytes or 1920 of 32 bytes, both without a remainder.
constexpr size_t kGlyphBuffer = 61440;

uint16_t u16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

void put16(uint8_t *p, unsigned v)
{
    // Low byte first; bits above 16 are dropped silently, so callers check the range beforehand
    // where it matters.
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t((v >> 8) & 0xFF);
}

int16_t s16(const uint8_t *p)
{
    return int16_t(u16(p));
}

// A transfer command in sum mode, then its data in CRC mode when the
// handheld offered it; sum mode again afterwards, whatever happened.
template <typename Data>
int withCheckSwitch(Link &link, uint8_t command, uint8_t first, const std::vector<uint16_t> &words, Data data)
{
    // The check mode is asked for before the command, but switched on only after the command was
    // accepted, because the command itself still travels in sum mode. Resetting it below on both
    // paths keeps a failed transfer from leaving the next command in CRC mode.
    const bool crc = crcQuery(link);
    int r = sendCommandWords(link, command, first, words);
    if (r == 0) {
        link.crcMode = crc;
        r = data();
    }
    link.crcMode = false;
    return r;
}

bool readHead(const std::string &path, std::vector<uint8_t> &head)
{
    return !path.empty() && fileExists(path) && readFile(path, head, kDbfHeadRead);
}

// The fields of a handheld header: type, packed size, length.
struct FieldShape {
    uint8_t type;
    int packed;
    int length;
};

std::vector<FieldShape> shapes(const HandheldTable &t)
{
    std::vector<FieldShape> out;
    for (int i = 0; i < t.fields; ++i) {
        // Entries are 16 bytes each and start after the 16-byte table header, in the layout
        // convertHeader writes.
        const uint8_t *e = t.header.data() + 16 + 16 * i;
        out.push_back({e[10], e[11], e[12]});
    }
    return out;
}

} // namespace

Transfer &theTransfer()
{
    static Transfer t;
    return t;
}

void resetTransfer()
{
    Transfer &t = theTransfer();
    // The font mode is the one choice that outlives a reset; everything else returns to its
    // initial state.
    const bool font16 = t.font16;
    t = Transfer{};
    t.font16 = font16;
}

int64_t systemMemory()
{
    const Transfer &t = theTransfer();
    if (!t.paramsLoaded)
        return 0;
    // Both amounts are read as signed 16-bit values, so either one may lower the sum.
    return int64_t(s16(t.params + 1)) + s16(t.params + 3);
}

int loadHandheldFiles(Link &link)
{
    Transfer &t = theTransfer();
    t.params[5] = t.params[6] = 0;
    // A filled resident list marks the files as already loaded, so the handheld is not asked again
    // until the Transfer is reset.
    if (!t.resident.empty())
        return 0;
    const std::string no = link.handheldNo;
    const std::string paraPath = installFile("NVPARA." + no);
    // With an open link the file is first refreshed from the handheld, then read back like a
    // stored one. Without a link the copy from an earlier session is used, which lets the memory
    // estimate work with no handheld attached.
    if (link.linkOpen) {
        SafeFile f(paraPath);
        if (!f.open())
            return 32;
        uint8_t rec[7];
        size_t got = 0;
        if (int r = ask(link, 51, 2, rec, sizeof rec, got))
            return transferCode(r);
        // A shorter answer is refused before anything is written, so the stored parameters are not
        // replaced by a partial record.
        if (got != 7)
            return -1;
        if (!f.write(rec, 7) || !f.commit())
            return 32;
    }
    std::vector<uint8_t> rec;
    if (!readFile(paraPath, rec, 7) || rec.size() != 7)
        return 31;
    std::memcpy(t.params, rec.data(), 7);
    t.paramsLoaded = true;

    const std::string romPath = installFile("ROMCODE.B" + no);
    if (link.linkOpen) {
        SafeFile f(romPath);
        if (!f.open())
            return 32;
        std::vector<uint8_t> buf(6000);
        size_t got = 0;
        if (int r = ask(link, 48, 2, buf.data(), buf.size(), got))
            return transferCode(r);
        if (!f.write(buf.data(), got) || !f.commit())
            return 32;
    }
    if (!fileExists(romPath))
        return 4;
    std::vector<uint8_t> codes;
    if (!readFile(romPath, codes, 1 << 20))
        return 5;
    for (size_t i = 0; i + 1 < codes.size(); i += 2) {
        // Codes are stored high byte first, matching how collectCodes builds them; otherwise the
        // lookup in residentSet would miss. A leftover odd byte is ignored.
        const uint16_t c = uint16_t(codes[i] << 8 | codes[i + 1]);
        t.resident.push_back(c);
        t.residentSet[c] = true;
    }
    return 0;
}

void collectCodes(const uint8_t *text, size_t length)
{
    Transfer &t = theTransfer();
    const bool symbolsOnly = t.params[5] & 0x04;
    // Walks the text byte by byte and takes a pair only when both bytes are 0x80 or above. The
    // bytes 41 D6 D0 therefore give one code, 0xD6D0, and a lone high byte at the end is skipped
    // instead of being read past the end.
    for (size_t i = 0; i < length;) {
        if (text[i] < 0x80 || i + 1 >= length || text[i + 1] < 0x80) {
            ++i;
            continue;
        }
        const uint16_t c = uint16_t(text[i] << 8 | text[i + 1]);
        i += 2;
        // With this parameter bit set, codes with a lead byte of 0xB0 or above are left out and
        // only the lower rows are collected.
        if (symbolsOnly && (c >> 8) >= 0xB0)
            continue;
        // Resident characters need no glyph from the PC, but the 16x16 mode sends its own glyphs
        // for them too.
        if (!t.font16 && t.residentSet[c])
            continue;
        if (t.seen[c])
            continue;
        if (t.chars.size() >= kMaxChars) {
            // Collecting goes on without an error here; sendCharacters reports code 8 later. Codes
            // already in the list still pass as duplicates and do not set the flag.
            t.tooManyChars = true;
            continue;
        }
        t.seen[c] = true;
        t.chars.push_back(c);
    }
}

int readProgramCodes(const std::string &program)
{
    Transfer &t = theTransfer();
    const std::string path = resolveCase(replaceExtension(program, ".BIN"));
    // The list starts afresh here, so this has to run before any information record or database
    // adds its characters.
    t.chars.clear();
    t.seen.assign(65536, false);
    t.tooManyChars = false;
    // A missing file is accepted only when the handheld's parameters carry bit 0x08.
    if (!fileExists(path))
        return (t.params[5] & 0x08) ? 0 : 6;
    std::vector<uint8_t> data;
    if (!readFile(path, data, 1 << 24))
        return 7;
    collectCodes(data.data(), data.size() & ~size_t(1));
    return 0;
}

int dbfFieldCount(const uint8_t *dbf, size_t length)
{
    if (length < 32)
        return -1;
    const int headerLength = u16(dbf + 8);
    // Type byte '0' marks a Visual FoxPro table, whose header has 263 extra bytes after the
    // descriptors. The division swallows the one-byte terminator: 97 - 32 = 65 gives 2 fields, and
    // so does 360 - 295 = 65.
    const int fields = dbf[0] == '0' ? (headerLength - 295) / 32 : (headerLength - 32) / 32;
    if (fields < 1 || fields > 255 || size_t(32 + 32 * fields) > length)
        return -1;
    return fields;
}

bool convertHeader(const uint8_t *dbf, size_t length, HandheldTable &out, bool collect)
{
    const int fields = dbfFieldCount(dbf, length);
    if (fields < 0)
        return false;
    out = HandheldTable{};
    out.fields = fields;
    out.headerLength = u16(dbf + 8);
    out.recordLength = u16(dbf + 10);
    out.records = uint32_t(dbf[4] | dbf[5] << 8 | dbf[6] << 16) | uint32_t(dbf[7]) << 24;
    out.header.assign(16 + 16 * size_t(fields), 0);
    uint8_t *h = out.header.data();
    std::memcpy(h, dbf + 1, 3);
    std::memset(h + 3, ' ', 8);
    // The raw length starts at 1 for the deletion flag in front of each record. The packed form
    // has no such flag, so its offsets start at 0.
    int offset = 0, rawLength = 1;
    for (int i = 0; i < fields; ++i) {
        const uint8_t *d = dbf + 32 + 32 * i;
        uint8_t *e = h + 16 + 16 * i;
        std::memcpy(e, d, 10);
        e[10] = d[11];
        const int len = d[16];
        // Numeric fields take half a byte per character, rounded up: a length of 7 packs into 4
        // bytes. Other types keep their length.
        const int packed = d[11] == 'N' ? (len + 1) / 2 : len;
        e[11] = uint8_t(packed);
        e[12] = uint8_t(len);
        e[13] = d[17];
        put16(e + 14, unsigned(offset));
        offset += packed;
        rawLength += len;
        if (collect)
            collectCodes(d, 10);
    }
    // Descriptors that claim more than a record holds describe no table.
    if (rawLength > out.recordLength || out.headerLength < 32 + 32 * fields + 1)
        return false;
    out.packedSize = uint16_t(offset);
    // The handheld header has just 16 bits for the count, while out.records keeps the full number
    // so that sendDatabase can refuse tables that are too long.
    put16(h + 11, out.records & 0xFFFF);
    put16(h + 13, out.packedSize);
    h[15] = uint8_t(fields);
    return true;
}

void packNumeric(const uint8_t *text, int length, uint8_t *packed)
{
    auto nibble = [](uint8_t c) -> uint8_t {
        if (c >= '0' && c <= '9')
            return uint8_t(c - '0');
        switch (c) {
        case '.': return 0xA;
        case '-': return 0xB;
        case '+': return 0xC;
        default: return 0xD;
        }
    };
    int i = 0, o = 0;
    // An odd length is padded in front with the blank nibble 0xD, so " -7" becomes DD B7 and
    // "12.5" becomes 12 A5. Characters other than digits, point and signs also turn into 0xD and
    // come back as blanks.
    if (length % 2) {
        packed[o++] = uint8_t(0xD0 | nibble(text[0]));
        i = 1;
    }
    for (; i + 1 < length; i += 2)
        packed[o++] = uint8_t(nibble(text[i]) << 4 | nibble(text[i + 1]));
}

void unpackNumeric(const uint8_t *packed, int length, uint8_t *text)
{
    auto character = [](uint8_t n) -> uint8_t {
        if (n <= 9)
            return uint8_t('0' + n);
        switch (n) {
        case 0xA: return '.';
        case 0xB: return '-';
        case 0xC: return '+';
        case 0xD: return ' ';
        default: return '*';
        }
    };
    int i = 0, o = 0;
    // The first high nibble of an odd-length field is padding and is skipped; writing it out would
    // shift the text and overrun the field by one character.
    if (length % 2) {
        text[o++] = character(packed[i++] & 0x0F);
    }
    while (o < length) {
        text[o++] = character(packed[i] >> 4);
        text[o++] = character(packed[i] & 0x0F);
        ++i;
    }
}

void packRecords(const HandheldTable &t, const uint8_t *raw, size_t count, uint8_t *packed, bool collect)
{
    const std::vector<FieldShape> fs = shapes(t);
    for (size_t r = 0; r < count; ++r) {
        // Skips the deletion flag. Records are addressed by the table's own record length, so
        // bytes beyond the described fields do not shift the next record.
        const uint8_t *src = raw + r * t.recordLength + 1;
        uint8_t *dst = packed + r * t.packedSize;
        for (const FieldShape &f : fs) {
            if (f.type == 'N') {
                packNumeric(src, f.length, dst);
            } else {
                std::memcpy(dst, src, size_t(f.length));
                if (collect && f.type == 'C')
                    collectCodes(src, size_t(f.length));
            }
            src += f.length;
            dst += f.packed;
        }
    }
}

void unpackRecords(const HandheldTable &t, const uint8_t *packed, size_t count, uint8_t *raw)
{
    const std::vector<FieldShape> fs = shapes(t);
    for (size_t r = 0; r < count; ++r) {
        const uint8_t *src = packed + r * t.packedSize;
        uint8_t *dst = raw + r * t.recordLength;
        *dst++ = ' ';
        for (const FieldShape &f : fs) {
            if (f.type == 'N')
                unpackNumeric(src, f.length, dst);
            else
                std::memcpy(dst, src, size_t(f.length));
            src += f.packed;
            dst += f.length;
        }
    }
}

int checkStructures(const std::string &program, const std::string &dbA, const std::string &dbB)
{
    std::vector<uint8_t> a, b, hea;
    if (!readHead(dbA, a))
        return -6;
    if (!dbB.empty() && !readHead(dbB, b))
        return -8;
    const std::string heaPath = resolveCase(replaceExtension(program, ".HEA"));
    if (!fileExists(heaPath))
        return -12;
    if (!readFile(heaPath, hea, 1 << 20) || hea.empty())
        return -13;
    auto agrees = [&](const std::vector<uint8_t> &table, size_t at) {
        if (table.empty() || at + 2 > hea.size())
            return false;
        // Each section of the .HEA file is a count byte, one more byte and then 16-byte entries.
        // Type, length and decimals must match field by field; names are not compared, and extra
        // fields at the end of the table are accepted.
        const int want = hea[at];
        const int have = dbfFieldCount(table.data(), table.size());
        if (have < want || at + 2 + 16 * size_t(want) > hea.size())
            return false;
        for (int i = 0; i < want; ++i) {
            const uint8_t *e = hea.data() + at + 2 + 16 * i;
            const uint8_t *d = table.data() + 32 + 32 * i;
            if (e[10] != d[11] || e[12] != d[16] || e[13] != d[17])
                return false;
        }
        return true;
    };
    if (!agrees(a, 0))
        return -10;
    const size_t countA = hea[0];
    // Database B's section follows A's entries: with 3 fields in A it starts at 50 and is checked
    // only if the file is longer than 52 bytes. If it is present and no database B was given, the
    // empty table fails the check and yields -11.
    if (hea.size() > 16 * countA + 4 && !agrees(b, 16 * countA + 2))
        return -11;
    return 0;
}

void memInit()
{
    Transfer &t = theTransfer();
    if (t.paramsLoaded) {
        // The 2048 bytes set aside in 16x16 mode match the size of the ASCII glyphs sendCharacters
        // sends last, which it does not charge again.
        t.used = systemMemory() + (t.font16 ? 2048 : 0);
        t.total = int64_t(t.params[0]) * kPage;
    } else {
        t.used = 2500;
        t.total = kPage;
    }
}

int memTake(int64_t n)
{
    Transfer &t = theTransfer();
    // An exact fit is refused, so used stays below total. With 2500 of 65536 taken, 63035 bytes
    // still pass and 63036 give code 30.
    if (t.total - t.used <= n)
        return 30;
    t.used += n;
    return 0;
}

void memRecords(int64_t size, int64_t count)
{
    Transfer &t = theTransfer();
    if (!t.paramsLoaded || size <= 0 || size > kPage - 4) {
        t.used += size * count;
        return;
    }
    if (t.used % kPage == 0)
        t.used += 4;
    while (count > 0) {
        // Records do not straddle pages, and each page starts with 4 reserved bytes. With size
        // 100, 3 records and 65436 used, one record fits, the count jumps to 65540 and the other
        // two end at 65740. The size limit above guarantees that a fresh page holds at least one
        // record. Unlike memTake, nothing here is compared with the total.
        const int64_t fit = (kPage - t.used % kPage) / size;
        if (fit >= count) {
            t.used += count * size;
            return;
        }
        const int64_t page = t.used / kPage;
        count -= fit;
        t.used = (page + 1) * kPage + 4;
    }
}

int64_t fitsInPage(int64_t size)
{
    const Transfer &t = theTransfer();
    // A count exactly on a boundary means the next page has not been opened yet, so 0 makes the
    // caller call newPage first.
    if (t.used % kPage == 0)
        return 0;
    if (size <= 0)
        return INT64_MAX;
    return (kPage - t.used % kPage) / size;
}

int newPage(Link &link)
{
    if (int r = sendCommand(link, 6, 0, 0))
        return transferCode(r);
    const Transfer &t = theTransfer();
    // Charges the unused rest of the current page plus the 4 bytes at the head of the next: 65436
    // used gives 100 + 4 = 104.
    const int64_t rest = t.used % kPage == 0 ? 4 : kPage - t.used % kPage + 4;
    return memTake(rest);
}

int sendProgram(Link &link, const std::string &program)
{
    const std::string path = resolveCase(replaceExtension(program, ".MID"));
    if (!fileExists(path))
        return -2;
    std::vector<uint8_t> image;
    // The read limit is one byte above the largest accepted image, so a file that is too long can
    // be told from one of exactly 65535 bytes.
    if (!readFile(path, image, 65536) || image.empty() || image.size() > 65535)
        return -3;
    if (image.size() < 2 || image[0] != 0xF5 || image[1] != 0x71)
        return 29;
    // Only the copy in memory is changed; the file keeps its F5 71 mark and can be sent again.
    image[0] = 0xF4;
    memInit();
    if (int r = memTake(int64_t(image.size())))
        return r;
    const bool crc = crcQuery(link);
    const int saved = link.answerWait;
    // The longer wait covers both the command and the image. It is put back before returning,
    // whatever the result, so later steps keep their normal wait.
    link.answerWait = 275;
    int r = sendCommand(link, 21, 1, 0);
    if (r == 0) {
        link.crcMode = crc;
        r = sendMessage(link, image.data(), image.size());
    }
    link.crcMode = false;
    link.answerWait = saved;
    return transferCode(r);
}

int sendInfo(Link &link, const uint8_t info[40])
{
    if (int r = memTake(40))
        return r;
    // Characters in the record need glyphs too, so this has to happen before sendCharacters.
    collectCodes(info, 40);
    int r = sendCommand(link, 25, 1, 0);
    if (r == 0)
        r = sendMessage(link, info, 40);
    return transferCode(r);
}

int sendDatabase(Link &link, const std::string &table, char letter)
{
    const bool isA = letter == 'A';
    Transfer &t = theTransfer();
    std::vector<uint8_t> head;
    if (!readHead(table, head))
        return isA ? -6 : -8;
    HandheldTable ht;
    if (!convertHeader(head.data(), head.size(), ht, true))
        return isA ? -10 : -11;
    if (ht.records > 65534)
        return 33;
    const int64_t headerSize = int64_t(ht.header.size());
    // A table that could not fit even into empty memory is turned down here, before any of it is
    // sent.
    if (headerSize + int64_t(ht.packedSize) * ht.records > t.total)
        return 30;
    // The header must lie within one page, so a new page is opened when the rest of the current
    // one is too small.
    if (t.paramsLoaded && fitsInPage(headerSize) == 0)
        if (int r = newPage(link))
            return r;
    if (int r = memTake(headerSize))
        return r;
    int r = withCheckSwitch(link, 22, 1, {uint16_t(isA ? 1 : 2)},
                            [&] { return sendMessage(link, ht.header.data(), ht.header.size()); });
    if (r)
        return transferCode(r);
    if (ht.records == 0)
        return 0;

    // With 100 raw and 60 packed bytes per record this gives 32768 / 160 = 204 records per block.
    const size_t perChunk = kChunkBytes / (size_t(ht.recordLength) + ht.packedSize);
    if (perChunk == 0 || ht.packedSize == 0)
        return 8;
    FILE *f = std::fopen(table.c_str(), "rb");
    if (!f)
        return isA ? -6 : -8;
    std::vector<uint8_t> raw(perChunk * ht.recordLength), packed(perChunk * ht.packedSize);
    uint32_t sent = 0;
    int result = 0;
    auto sendPart = [&](const uint8_t *records, uint32_t count) {
        if (int m = memTake(int64_t(ht.packedSize) * count))
            return m;
        packRecords(ht, records, count, packed.data(), true);
        // Tells the handheld whether this part completes the table. The second word is the running
        // total including this part, which fits 16 bits because of the record limit above.
        const bool last = sent + count == ht.records;
        const int x = withCheckSwitch(link, 23, 1, {uint16_t(last ? 1 : 0), uint16_t(sent + count)}, [&] {
            return sendMessage(link, packed.data(), size_t(count) * ht.packedSize);
        });
        if (x)
            return transferCode(x);
        sent += count;
        return 0;
    };
    if (std::fseek(f, ht.headerLength, SEEK_SET) != 0)
        result = isA ? -10 : -11;
    while (result == 0 && sent < ht.records) {
        const uint32_t n = uint32_t(std::min<size_t>(perChunk, ht.records - sent));
        if (std::fread(raw.data(), ht.recordLength, n, f) != n) {
            // Fewer records than the header promises: not a table we can send.
            result = isA ? -10 : -11;
            break;
        }
        // A block that crosses a page boundary goes out in two parts with newPage between them.
        // One break is enough: packed blocks stay below 32768 bytes, so the remainder always fits
        // a fresh page.
        uint32_t first = n;
        if (t.paramsLoaded) {
            const int64_t fit = fitsInPage(ht.packedSize);
            if (fit < n)
                first = uint32_t(fit);
        }
        if (first > 0)
            result = sendPart(raw.data(), first);
        if (result == 0 && first < n) {
            result = newPage(link);
            if (result == 0)
                result = sendPart(raw.data() + size_t(first) * ht.recordLength, n - first);
        }
    }
    // From fopen on, errors go through result instead of returning directly, so the file is closed
    // on every path.
    std::fclose(f);
    return result;
}

int sendCharacters(Link &link)
{
    Transfer &t = theTransfer();
    if (t.tooManyChars)
        return 8;
    const size_t count = t.chars.size();
    if (t.paramsLoaded && fitsInPage(int64_t(2 * count)) == 0)
        if (int r = newPage(link))
            return r;
    if (int r = memTake(int64_t(2 * count)))
        return r;
    // Sorted before both the list and the glyphs are built, because glyphs are matched to
    // characters by position alone.
    std::sort(t.chars.begin(), t.chars.end());
    std::vector<uint8_t> list;
    for (uint16_t c : t.chars) {
        list.push_back(uint8_t(c >> 8));
        list.push_back(uint8_t(c & 0xFF));
    }
    int r = sendCommandWords(link, 27, 1, {uint16_t(count)});
    if (r == 0)
        r = sendMessage(link, list.data(), list.size());
    if (r)
        return transferCode(r);

    link.crcMode = false;
    const bool fan = t.params[5] & 0x02;
    const size_t glyph = t.font16 ? 32 : 24;
    if (int m = memTake(int64_t(glyph * count)))
        return m;
    std::string fontPath;
    if (fan) {
        const Settings &s = settings();
        fontPath = resolveCase((s.workPath.empty() ? std::string(".") : s.workPath) + "/CCLIB.FAN");
        if (!fileExists(fontPath))
            fontPath = installFile("CCLIB.FAN");
    } else {
        fontPath = installFile(t.font16 ? "CCLIB.H16" : "CCLIB.DOT");
    }
    std::vector<uint8_t> font;
    if (!fileExists(fontPath) || !readFile(fontPath, font, 1 << 24))
        return fan ? 34 : (t.font16 ? 46 : 2);

    const size_t perBatch = kGlyphBuffer / glyph;
    std::vector<uint8_t> batch;
    for (size_t first = 0; first < count; first += perBatch) {
        const size_t n = std::min(perBatch, count - first);
        // Codes that have no glyph in the font keep this filler, so the glyphs after them stay in
        // their places.
        batch.assign(n * glyph, 0x08);
        for (size_t i = 0; i < n; ++i) {
            const uint16_t c = t.chars[first + i];
            const int hi = c >> 8, lo = c & 0xFF;
            if (hi < 0xA1 || lo < 0xA1)
                continue;
            // The font is laid out as 94 rows of 94 characters starting at 0xA1A1. 0xB0A1 is 94 *
            // 15 + 0 = 1410, which in the 24-byte font starts at byte 33840.
            const size_t index = size_t(94 * (hi - 0xA1) + (lo - 0xA1));
            if ((index + 1) * glyph > font.size())
                continue;
            uint8_t *g = batch.data() + i * glyph;
            std::memcpy(g, font.data() + index * glyph, glyph);
            if (t.font16)
                std::reverse(g, g + glyph);
        }
        // A batch has at most 1920 glyphs in 16x16 mode, so the top bit is free to mark that mode.
        // The second word is the list position of the batch's first glyph.
        const uint16_t words0 = uint16_t(n | (t.font16 ? 0x8000 : 0));
        r = sendCommandWords(link, 24, 1, {words0, uint16_t(first)});
        if (r == 0)
            r = sendMessage(link, batch.data(), batch.size());
        if (r)
            return transferCode(r);
    }
    if (!t.font16)
        return 0;
    const std::string ascPath = installFile("ASC16.DOT");
    std::vector<uint8_t> asc;
    if (!fileExists(ascPath) || !readFile(ascPath, asc, 2048))
        return 47;
    // A short file is filled up to 128 glyphs of 16 bytes, so the reversal below stays inside the
    // buffer.
    asc.resize(2048, 0x08);
    for (size_t g = 0; g < 2048; g += 16)
        std::reverse(asc.begin() + long(g), asc.begin() + long(g + 16));
    r = sendCommandWords(link, 24, 1, {0xFF00, uint16_t(count)});
    if (r == 0)
        r = sendMessage(link, asc.data(), asc.size());
    return transferCode(r);
}

int readMachineNumber(Link &link, char out[9])
{
    // Leaves an empty text for the caller if the exchange fails.
    out[0] = 0;
    uint8_t no[8];
    size_t got = 0;
    if (int r = ask(link, 46, 2, no, sizeof no, got))
        return transferCode(r);
    if (got != 8)
        return -1;
    std::memcpy(out, no, 8);
    out[8] = 0;
    return 0;
}

int receiveInfo(Link &link, uint8_t out[40])
{
    size_t got = 0;
    if (int r = ask(link, 47, 2, out, 40, got))
        return transferCode(r);
    return got == 40 ? 0 : -1;
}

int receiveDatabase(Link &link, SafeFile &out, char letter)
{
    const bool isA = letter == 'A';
    if (out.target().empty() || !out.open())
        return isA ? -7 : -9;
    // Has room for 130 field entries (16 + 16 * 130 = 2096 bytes). A larger field count fails the
    // size test below and ends with code 9.
    std::vector<uint8_t> hh(2100);
    size_t got = 0;
    int r = withCheckSwitch(link, 42, 2, {uint16_t(isA ? 1 : 2)},
                            [&] { return receiveMessage(link, hh.data(), hh.size(), got); });
    if (r)
        return transferCode(r);
    if (got < 16)
        return isA ? 27 : 28;
    HandheldTable t;
    t.fields = hh[15];
    if (t.fields == 0 || 16 + 16 * size_t(t.fields) > got)
        return 9;
    t.header.assign(hh.begin(), hh.begin() + 16 + 16 * t.fields);
    t.records = u16(hh.data() + 11);
    t.packedSize = u16(hh.data() + 13);

    std::vector<uint8_t> dbf(32 + 32 * size_t(t.fields) + 1, 0);
    int recordLength = 1, packedSum = 0;
    for (int i = 0; i < t.fields; ++i) {
        const uint8_t *e = hh.data() + 16 + 16 * i;
        uint8_t *d = dbf.data() + 32 + 32 * i;
        std::memcpy(d, e, 10);
        d[10] = 0;
        d[11] = e[10];
        // The field's offset within the record, starting at 1 behind the deletion flag.
        put16(d + 12, unsigned(recordLength));
        d[16] = e[12];
        d[17] = e[13];
        recordLength += e[12];
        packedSum += e[11];
        // A packed size that cannot hold the field would unpack garbage.
        if (e[11] < (e[10] == 'N' ? (e[12] + 1) / 2 : e[12]))
            return 9;
    }
    // The sum has to match the record size the handheld gave, or unpackRecords would step through
    // the data at the wrong distance. Excluding a zero size also protects the division by
    // packedSize below.
    if (packedSum != t.packedSize || (t.records > 0 && t.packedSize == 0) || recordLength > 0xFFFF)
        return 9;
    t.recordLength = uint16_t(recordLength);
    dbf[0] = 3;
    std::memcpy(dbf.data() + 1, hh.data(), 3);
    put16(dbf.data() + 4, t.records);
    // 32 bytes of table header, 32 per field and the 0x0D terminator.
    put16(dbf.data() + 8, unsigned(32 * t.fields + 33));
    put16(dbf.data() + 10, t.recordLength);
    dbf.back() = 0x0D;
    if (!out.write(dbf.data(), dbf.size()))
        return isA ? -7 : -9;

    if (t.records > 0) {
        const size_t perChunk = kChunkBytes / (size_t(t.packedSize) + t.recordLength);
        if (perChunk == 0)
            return 8;
        std::vector<uint8_t> packed, raw(perChunk * t.recordLength);
        uint32_t done = 0;
        while (done < t.records) {
            const size_t want = std::min<size_t>(perChunk, t.records - done);
            const size_t bytes = want * t.packedSize;
            packed.assign(bytes, 0);
            got = 0;
            r = withCheckSwitch(link, 43, 2, {uint16_t(bytes)},
                                [&] { return receiveMessage(link, packed.data(), packed.size(), got); });
            if (r)
                return transferCode(r);
            // The handheld may deliver fewer records than requested; done advances by what arrived
            // and the next round asks for the rest. An answer without one whole record ends the
            // fetch, since the loop would otherwise make no progress.
            const size_t n = got / t.packedSize;
            if (n == 0)
                return 90;
            unpackRecords(t, packed.data(), n, raw.data());
            if (!out.write(raw.data(), n * t.recordLength))
                return isA ? -7 : -9;
            done += uint32_t(n);
        }
    }
    // The dBASE end-of-file mark. The file is not committed here; that remains for the caller, so
    // a failure up to this point leaves the previous table in place.
    const uint8_t eof = 0x1A;
    if (!out.write(&eof, 1))
        return isA ? -7 : -9;
    return 0;
}

} // namespace pdc
