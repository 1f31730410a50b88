// dBASE tables to the old handheld's own table format and back. Numeric
// fields travel packed as 4-bit codes; a header image (".dbi") carries what
// the handheld format cannot describe (date types, null flags, the 0x30
// header area). Character fields are GBK bytes and pass through unchanged.
#include "links/common/ShapelibHooks.h"
#include "links/hclink/OldInternal.h"
#include "links/hclink/PcFile.h"

#include <shapefil.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

namespace aq::hclink::old {

namespace fs = std::filesystem;

namespace {

// For a version 3 table this allows 128 fields, since 32 + 32 * 128 + 1 is 4129. With the extra
// area of version 0x30 it allows 120.
constexpr size_t kMaxDbfHeader = 4150;
// At 16 bytes for the table and 16 for each field, this allows 130 fields.
constexpr size_t kMaxHcHeader = 2100;
constexpr uint32_t kMaxSendRecords = 65534;
constexpr uint8_t kVersion3 = 0x03;
constexpr uint8_t kVersion30 = 0x30;
// These bytes follow the field terminator in a version 0x30 header and are part of its header
// length.
constexpr size_t kArea30 = 263;

struct FileCloser {
    void operator()(FILE *f) const
    {
        if (f)
            std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

uint16_t le16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put16(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Turns a character of a numeric field into its 4-bit code. Anything but digits, point and signs
// becomes 13, which charOf() turns into a blank.
uint8_t codeOf(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return uint8_t(c - '0');
    switch (c) {
    case '.':
        return 10;
    case '-':
        return 11;
    case '+':
        return 12;
    default:
        return 13;
    }
}

// The reverse of codeOf(). Codes 14 and 15 are never made there, and show as '*' if a received
// table holds them.
uint8_t charOf(uint8_t code)
{
    static const char kChars[] = "0123456789.-+ **";
    return uint8_t(kChars[code & 0x0F]);
}

bool isNumeric(uint8_t type)
{
    return type == 'N' || type == 'F' || type == 'B';
}

// One field in both forms: length counts the characters in the dBASE record, width the bytes in
// the handheld record. A numeric field of length 7 has width 4. The offset counts from the start
// of the handheld record.
struct HcField {
    uint8_t name[10];
    uint8_t type;
    uint8_t width;
    uint8_t length;
    uint8_t decimals;
    uint16_t offset;
};

// An error reads as size 0, which the callers' length checks then turn down as a file that is too
// short.
uint64_t fileSize(const std::string &path)
{
    std::error_code ec;
    auto n = fs::file_size(path, ec);
    return ec ? 0 : uint64_t(n);
}

// The result is always false; the converters drop it with a comma operator and return their own
// code, so message and code stay in one statement.
bool fail(std::string *error, const std::string &why)
{
    if (error)
        *error = why;
    return false;
}

// The record buffer of the conversions: 61440 bytes, less when that much
// memory cannot be had.
std::vector<uint8_t> workingBuffer()
{
    // An empty result makes the callers' records per block 0, which they report as missing memory.
    for (size_t size = 61440; size >= 2048; size -= 2048) {
        try {
            return std::vector<uint8_t>(size);
        } catch (const std::bad_alloc &) {
        }
    }
    return {};
}

} // namespace

// Packs two characters into a byte, high half first, and fills (length + 1) / 2 bytes. An odd
// length starts with a filler code 13 in the high half: "-12.5" becomes DB 12 A5.
void packNumber(const uint8_t *text, size_t length, uint8_t *out)
{
    size_t i = 0, o = 0;
    if (length % 2) {
        out[o++] = uint8_t(0xD0 | codeOf(text[0]));
        i = 1;
    }
    for (; i < length; i += 2)
        out[o++] = uint8_t(codeOf(text[i]) << 4 | codeOf(text[i + 1]));
}

// The length counts characters of text, not packed bytes. When it is odd, the high half of the
// first byte is filler and is skipped, so DB 12 A5 with length 5 gives "-12.5" again.
void unpackNumber(const uint8_t *packed, size_t length, uint8_t *text)
{
    size_t i = 0, p = 0;
    if (length % 2) {
        text[i++] = charOf(packed[p++] & 0x0F);
    }
    for (; i < length; i += 2, ++p) {
        text[i] = charOf(packed[p] >> 4);
        text[i + 1] = charOf(packed[p] & 0x0F);
    }
}

// Checks the whole dBASE header before writing anything, then writes the image if one is needed,
// the handheld header, and the records block by block.
uint32_t dbfToHcTable(const std::string &source, const std::string &output, const std::string &image,
                      std::string *error)
{
    File in(std::fopen(source.c_str(), "rb"));
    if (!in)
        return fail(error, "the table cannot be opened"), kConvFailed;
    uint8_t header[kMaxDbfHeader] = {};
    size_t got = std::fread(header, 1, sizeof header, in.get());
    // 33 bytes are the fixed 32-byte part and the terminator, without a single field.
    if (got < 33)
        return fail(error, "not a dBASE table (header too short)"), kConvFailed;
    const uint8_t version = header[0];
    const uint32_t records = le32(header + 4);
    const size_t headerLength = le16(header + 8);
    const size_t recordLength = le16(header + 10);
    const size_t area = version == kVersion30 ? kArea30 : 0;
    if (headerLength > kMaxDbfHeader)
        return fail(error, "the table has more fields than the handheld takes"), kConvFailed;
    // The header must have been read completely, since the field loops below index it by the
    // length it states.
    if (headerLength < 33 + area || headerLength > got || recordLength < 1)
        return fail(error, "not a dBASE table (header length)"), kConvFailed;

    // shapelib must accept the file as a dBASE table, or it is not one.
    if (DBFHandle h = DBFOpenLL(source.c_str(), "rb", aq::link::quietShapelibHooks<kTrace>())) {
        int count = DBFGetRecordCount(h);
        DBFClose(h);
        if (count < 0 || uint32_t(count) != records)
            return fail(error, "the record count does not match the table"), kConvFailed;
    } else {
        return fail(error, "not a dBASE table"), kConvFailed;
    }

    // A version 3 header of 129 bytes gives (129 - 32) / 32 = 3 fields; the terminator falls away
    // in the division. Version 0x30 with 3 fields has 392 bytes and gives 3 as well.
    size_t fieldCount = (headerLength - 32 - area) / 32;
    // The descriptors end at the terminator; a table written with fewer
    // fields than its header length suggests stops there.
    for (size_t i = 0; i < fieldCount; ++i) {
        if (header[32 + 32 * i] == 0x0D) {
            fieldCount = i;
            break;
        }
    }
    if (fieldCount == 0)
        return fail(error, "the table has no fields"), kConvFailed;

    // Starts at 1 for the deletion byte that opens each record: fields of 8, 10 and 5 make a
    // record of 24.
    size_t lengths = 1;
    for (size_t i = 0; i < fieldCount; ++i)
        lengths += header[32 + 32 * i + 16];
    if (lengths != recordLength)
        return fail(error, "the field lengths do not match the record length"), kConvFailed;
    // A longer file is accepted, because a dBASE table may end with an extra 0x1A byte.
    if (fileSize(source) < headerLength + uint64_t(records) * recordLength)
        return fail(error, "the table is cut short (records missing)"), kConvFailed;
    // The handheld header holds the record count in 16 bits.
    if (records > kMaxSendRecords)
        return fail(error, "more than 65534 records"), kConvFailed;

    // The header image: the first date or flagged field decides.
    size_t skip = 0;
    bool needImage = false;
    if (version == kVersion3 || version == kVersion30) {
        for (size_t i = 0; i < fieldCount; ++i) {
            const uint8_t *d = header + 32 + 32 * i;
            // A date needs the image because it travels as a character field. The search ends
            // here, so flags on later fields are not looked at and no field is left out.
            if (d[11] == 'D') {
                needImage = true;
                break;
            }
            // A field with one of these flags makes the conversion leave out the table's last
            // field. The image is still written with that field's descriptor, from which
            // hcTableToDbf() learns its length.
            if (d[18] & 0x03) {
                needImage = true;
                skip = header[32 + 32 * (fieldCount - 1) + 16];
                --fieldCount;
                break;
            }
        }
    }
    std::error_code ec;
    if (needImage) {
        // Cuts off the terminator, and for version 0x30 also the 263 bytes after it. The image
        // thus ends with the last descriptor: 128 bytes for 3 fields.
        size_t imageLength = headerLength - (version == kVersion30 ? 264 : 1);
        if (!PcFile::writeAll(image, header, imageLength))
            return fail(error, "the header image cannot be written"), kConvFailed;
    } else {
        // An image left from an earlier layout of this table would travel
        // with it and rebuild the wrong header.
        fs::remove(image, ec);
    }
    // Checked again because the only field may just have been left out.
    if (fieldCount == 0)
        return fail(error, "the table has no fields"), kConvFailed;

    std::vector<HcField> fields(fieldCount);
    uint32_t offset = 0;
    for (size_t i = 0; i < fieldCount; ++i) {
        const uint8_t *d = header + 32 + 32 * i;
        HcField &f = fields[i];
        std::memset(f.name, 0, sizeof f.name);
        // Copies the name up to its first zero byte, so leftovers behind a short name do not
        // travel.
        std::memcpy(f.name, d, strnlen(reinterpret_cast<const char *>(d), 10));
        // The handheld table knows just these two types here. The original letter comes back only
        // through the image.
        f.type = isNumeric(d[11]) ? 'N' : 'C';
        f.length = d[16];
        f.decimals = d[17];
        f.width = f.type == 'N' ? uint8_t((f.length + 1) / 2) : f.length;
        // Offsets start at 0, unlike in dBASE, because the handheld record has no deletion byte.
        f.offset = uint16_t(offset);
        offset += f.width;
    }
    const uint32_t hcRecord = offset;

    // One 16-byte entry for the table and one for each field. hcTableToDbf() reads the same
    // positions, so the two must change together.
    std::vector<uint8_t> hcHeader(16 * (fieldCount + 1), 0);
    // These three bytes are the date of the last update in a dBASE header.
    std::memcpy(hcHeader.data(), header + 1, 3);
    std::memset(hcHeader.data() + 3, ' ', 8);
    put16(hcHeader.data() + 11, records & 0xFFFF);
    put16(hcHeader.data() + 13, hcRecord);
    hcHeader[15] = uint8_t(fieldCount);
    for (size_t i = 0; i < fieldCount; ++i) {
        uint8_t *d = hcHeader.data() + 16 * (i + 1);
        std::memcpy(d, fields[i].name, 10);
        d[10] = fields[i].type;
        d[11] = fields[i].width;
        d[12] = fields[i].length;
        d[13] = fields[i].decimals;
        put16(d + 14, fields[i].offset);
    }

    File out(std::fopen(output.c_str(), "w+b"));
    if (!out)
        return fail(error, "the handheld table cannot be created"), kConvFailed;
    if (std::fwrite(hcHeader.data(), 1, hcHeader.size(), out.get()) != hcHeader.size())
        return fail(error, "the handheld table cannot be written"), kConvFailed;

    std::vector<uint8_t> buffer = workingBuffer();
    // Each record needs room in both forms: with 100 dBASE bytes and 60 handheld bytes, 61440 /
    // 160 gives 384 records a block.
    const size_t perBlock = buffer.size() / (recordLength + std::max<uint32_t>(hcRecord, 1));
    if (perBlock == 0)
        return fail(error, "no working memory for a record"), kConvFailed;
    uint8_t *dbfPart = buffer.data();
    uint8_t *hcPart = buffer.data() + perBlock * recordLength;

    uint32_t done = 0;
    while (done < records) {
        size_t n = std::min<size_t>(perBlock, records - done);
        if (std::fseek(in.get(), long(headerLength + size_t(done) * recordLength), SEEK_SET) != 0
            || std::fread(dbfPart, recordLength, n, in.get()) != n)
            return fail(error, "the table cannot be read"), kConvFailed;
        for (size_t r = 0; r < n; ++r) {
            // The deletion mark is not carried over, so a deleted record travels like the others
            // and comes back as a live one.
            const uint8_t *src = dbfPart + r * recordLength + 1;  // after the deletion byte
            uint8_t *dst = hcPart + r * hcRecord;
            for (const HcField &f : fields) {
                if (f.type == 'N')
                    packNumber(src, f.length, dst + f.offset);
                else
                    std::memcpy(dst + f.offset, src, f.length);
                // Moves on by the dBASE length, while the target position comes from the field's
                // own offset.
                src += f.length;
            }
        }
        if (hcRecord && std::fwrite(hcPart, hcRecord, n, out.get()) != n)
            return fail(error, "the handheld table cannot be written"), kConvFailed;
        done += uint32_t(n);
    }
    (void)skip;  // the left-out field is the last one: nothing follows it in a record
    // FileCloser ignores the result of fclose(), so a full disk has to show up here.
    if (std::fflush(out.get()) != 0)
        return fail(error, "the handheld table cannot be written"), kConvFailed;
    return kConvOk;
}

// Builds a plain version 3 header from the handheld table, lays the image over it if there is one,
// and converts the records into a temporary file. The output is replaced only when that file is
// complete.
uint32_t hcTableToDbf(const std::string &input, const std::string &output, const std::string &image,
                      std::string *error)
{
    File in(std::fopen(input.c_str(), "rb"));
    if (!in)
        return fail(error, "the received table cannot be opened"), kConvFailed;
    const uint64_t size = fileSize(input);
    uint8_t head[16] = {};
    if (std::fread(head, 1, 16, in.get()) != 16)
        return fail(error, "the received table has no header"), kConvMissing;
    const size_t fieldCount = head[15];
    const size_t hcHeaderLength = 16 * (fieldCount + 1);
    const uint32_t hcRecord = le16(head + 13);
    if (fieldCount == 0 || hcHeaderLength > kMaxHcHeader || hcHeaderLength > size)
        return fail(error, "the received table's header is damaged"), kConvMissing;
    if (hcRecord == 0)
        return fail(error, "the received table has a record length of 0"), kConvNoMemory;

    std::vector<HcField> fields(fieldCount);
    uint32_t widths = 0;
    size_t dbfRecord = 1;
    for (size_t i = 0; i < fieldCount; ++i) {
        uint8_t d[16];
        if (std::fread(d, 1, 16, in.get()) != 16)
            return fail(error, "the received table's header is damaged"), kConvMissing;
        HcField &f = fields[i];
        std::memcpy(f.name, d, 10);
        f.type = d[10];
        f.width = d[11];
        f.length = d[12];
        f.decimals = d[13];
        f.offset = le16(d + 14);
        const uint8_t expected = f.type == 'N' ? uint8_t((f.length + 1) / 2) : f.length;
        // Width and offset are worked out again and must agree. The record loop reads by them, so
        // this check and the sum below keep it inside hcRecord bytes.
        if (f.width != expected || f.offset != widths)
            return fail(error, "the received table's field list is damaged"), kConvMissing;
        widths += f.width;
        dbfRecord += f.length;
    }
    if (widths != hcRecord)
        return fail(error, "the received table's record length does not match its fields"), kConvMissing;

    uint32_t records = le16(head + 11);
    const uint64_t data = size - hcHeaderLength;
    // The file size outweighs the stated count. With 20-byte records and 410 bytes of data, a
    // count of 25 becomes 20 and the last 10 bytes are ignored.
    if (uint64_t(records) * hcRecord != data)
        records = uint32_t(data / hcRecord) & 0xFFFF;

    // The dBASE header as the handheld table describes it.
    std::vector<uint8_t> header(kMaxDbfHeader + 300, 0);
    // The fixed part, one descriptor for each field and the terminator: 129 bytes for 3 fields.
    // The most fields accepted, 130, need 4193 and fit the buffer.
    size_t headerLength = 32 * fieldCount + 33;
    header[0] = kVersion3;
    std::memcpy(header.data() + 1, head, 3);
    put16(header.data() + 4, records);
    put16(header.data() + 8, uint32_t(headerLength));
    put16(header.data() + 10, uint32_t(dbfRecord));
    // dBASE positions start at 1, behind the deletion byte.
    uint32_t at = 1;
    for (size_t i = 0; i < fieldCount; ++i) {
        uint8_t *d = header.data() + 32 + 32 * i;
        std::memcpy(d, fields[i].name, 10);
        d[11] = fields[i].type;
        put16(d + 12, at);
        d[16] = fields[i].length;
        d[17] = fields[i].decimals;
        at += fields[i].length;
    }
    header[32 + 32 * fieldCount] = 0x0D;

    // The header image restores types, flags, the version and a field that
    // was left out on sending (its bytes come back as zeros).
    size_t pad = 0;
    size_t outRecord = dbfRecord;
    std::error_code ec;
    if (fs::exists(image, ec)) {
        std::vector<uint8_t> img(kMaxDbfHeader, 0);
        File fi(std::fopen(image.c_str(), "rb"));
        size_t n = fi ? std::fread(img.data(), 1, img.size(), fi.get()) : 0;
        const uint8_t v = img[0];
        // An image that cannot be read, is too short or has another version is passed over and the
        // plain header stays. One that is usable but does not fit the table is an error.
        if (n >= 12 && (v == kVersion3 || v == kVersion30)) {
            const size_t imgHeader = le16(img.data() + 8);
            const size_t imgRecord = le16(img.data() + 10);
            // The header length the image should state when no field was left out; 296 is 32 + 1 +
            // 263.
            const size_t base = v == kVersion30 ? 32 * fieldCount + 296 : headerLength;
            if (imgHeader < base || imgHeader > kMaxDbfHeader || n < 32 + 32 * fieldCount)
                return fail(error, "the header image does not match the table"), kConvMissing;
            header[0] = v;
            // Bytes before 8 are not taken from the image, as they hold the date and record count.
            // The check above guarantees that at least the fixed part and the known descriptors
            // are there.
            const size_t copy = std::min(n, imgHeader) - 8;
            std::memcpy(header.data() + 8, img.data() + 8, copy);
            size_t terminatorAt = 32 + 32 * fieldCount;
            // Room for one more descriptor means that a field was left out on sending. With 3
            // handheld fields in version 3 the base is 129, and a stated length of 161 shows the
            // fourth.
            if (imgHeader >= base + 32) {
                if (n < 32 + 32 * (fieldCount + 1))
                    return fail(error, "the header image is cut short"), kConvMissing;
                pad = img[32 + 32 * fieldCount + 16];
                terminatorAt += 32;
            }
            // Catches an image from another layout: its record must be exactly the handheld
            // fields, the deletion byte and the left-out field.
            if (imgRecord != dbfRecord + pad)
                return fail(error, "the header image does not match the table"), kConvMissing;
            // The image was saved without its terminator, so that is set again. Whatever follows,
            // including the version 0x30 area, goes out as zeros.
            std::memset(header.data() + terminatorAt, 0, header.size() - terminatorAt);
            header[terminatorAt] = 0x0D;
            // The written length must match the one copied from the image into bytes 8 and 9, or
            // readers would look for the first record in the wrong place.
            headerLength = imgHeader;
            outRecord = imgRecord;
            // The handheld's date and record count stand.
            std::memcpy(header.data() + 1, head, 3);
            put16(header.data() + 4, records);
            put16(header.data() + 6, 0);
        }
    }

    // The file lies beside the output so that the rename stays within one file system, and the
    // process number keeps two processes apart.
    const std::string temp = output + ".aqtmp" + std::to_string(::getpid());
    File out(std::fopen(temp.c_str(), "wb"));
    if (!out)
        return fail(error, "the table cannot be created"), kConvFailed;
    // Closes the file before removing it, and passes the code through so that a caller can return
    // it directly.
    auto abandon = [&](uint32_t code, const char *why) {
        out.reset();
        std::remove(temp.c_str());
        fail(error, why);
        return code;
    };
    if (std::fwrite(header.data(), 1, headerLength, out.get()) != headerLength)
        return abandon(kConvFailed, "the table cannot be written");

    std::vector<uint8_t> buffer = workingBuffer();
    const size_t perBlock = buffer.size() / (outRecord + hcRecord);
    if (perBlock == 0)
        return abandon(kConvNoMemory, "no working memory for a record");
    uint8_t *hcPart = buffer.data();
    uint8_t *dbfPart = buffer.data() + perBlock * hcRecord;
    if (std::fseek(in.get(), long(hcHeaderLength), SEEK_SET) != 0)
        return abandon(kConvMissing, "the received table cannot be read");
    uint32_t done = 0;
    while (done < records) {
        size_t want = std::min<size_t>(perBlock, records - done);
        size_t n = std::fread(hcPart, hcRecord, want, in.get());
        // A short read is fine, since the loop goes on with what came; only a read without one
        // whole record ends the conversion.
        if (n == 0)
            return abandon(kConvMissing, "records are missing from the received table");
        for (size_t r = 0; r < n; ++r) {
            const uint8_t *src = hcPart + r * hcRecord;
            uint8_t *dst = dbfPart + r * outRecord;
            *dst++ = ' ';
            for (const HcField &f : fields) {
                if (f.type == 'N')
                    unpackNumber(src + f.offset, f.length, dst);
                else
                    std::memcpy(dst, src + f.offset, f.length);
                dst += f.length;
            }
            // dst now stands behind the last known field, where the left-out field gets its zeros.
            // Without one, pad is 0 and nothing is written.
            std::memset(dst, 0, pad);
        }
        if (std::fwrite(dbfPart, outRecord, n, out.get()) != n)
            return abandon(kConvFailed, "the table cannot be written");
        done += uint32_t(n);
    }
    // 0x1A is the customary end mark of a dBASE file.
    const uint8_t end = 0x1A;
    // release() takes the file away from its owner so that it is not closed twice. The result of
    // fclose() matters because buffered bytes may fail to reach the disk only then.
    if (std::fwrite(&end, 1, 1, out.get()) != 1 || std::fclose(out.release()) != 0) {
        std::remove(temp.c_str());
        return fail(error, "the table cannot be written"), kConvFailed;
    }
    fs::rename(temp, output, ec);
    if (ec) {
        std::remove(temp.c_str());
        return fail(error, "the table cannot be replaced"), kConvFailed;
    }
    return kConvOk;
}

} // namespace aq::hclink::old
