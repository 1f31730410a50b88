// Delimited text <-> dBASE III table, through shapelib's DBF API.
// Text files are UTF-8 (a legacy GBK file is taken as it stands); the
// table's character fields are GBK, as the palm PC reads them. Bytes of a
// table that are no GBK character (received tables end fields in the
// middle of one) go to the text as they stand, and come back from it.

#include "links/common/ShapelibHooks.h"
#include "links/pdacomm32/internal.h"
#include "links/pdacomm32/pdacomm32.h"

#include <cstring>
#include <shapefil.h>

namespace pdc {

namespace {

constexpr size_t kMaxFields = 136;
constexpr size_t kMaxRecord = 4000;
constexpr size_t kMaxLine = 3999;

struct Options {
    uint8_t separator = ',';
    uint8_t quote = '"';
    bool trim = true;
    bool wholeRecord = false;
};

// Each call starts from the defaults: an option set by a failed call never
// leaks into the next one.
Options optionsFrom(int quote, int separator, int trim, int whole)
{
    Options o;
    if (separator & 0xFF)
        o.separator = uint8_t(separator & 0xFF);
    if (quote & 0xFF)
        o.quote = uint8_t(quote & 0xFF);
    o.trim = trim != 0;
    o.wholeRecord = whole != 0;
    return o;
}

DBFHandle openTable(const std::string &path, const char *access)
{
    return DBFOpenLL(path.c_str(), access, aq::link::quietShapelibHooks<kTrace>());
}

struct Field {
    std::string name;
    char type;
    int length;
    int decimals;
};

bool isBlank(uint8_t c)
{
    return c == ' ' || c == '\t';
}

std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

bool blankLine(const std::string &line)
{
    for (char c : line)
        if (!isBlank(uint8_t(c)))
            return false;
    return true;
}

// Reads a decimal number at @p pos (after blanks); false when none.
bool number(const std::string &s, size_t &pos, size_t end, unsigned &value)
{
    while (pos < end && isBlank(uint8_t(s[pos])))
        ++pos;
    if (pos >= end || s[pos] < '0' || s[pos] > '9')
        return false;
    value = 0;
    while (pos < end && s[pos] >= '0' && s[pos] <= '9') {
        value = (value * 10 + unsigned(s[pos] - '0')) & 0xFFFF;
        ++pos;
    }
    return true;
}

// Bytes of @p value that fit into @p width without cutting a GBK character.
size_t fitGbk(const std::string &value, size_t width)
{
    size_t n = 0;
    while (n < value.size()) {
        const size_t step = (uint8_t(value[n]) >= 0x81 && n + 1 < value.size()) ? 2 : 1;
        if (n + step > width)
            break;
        n += step;
    }
    return n;
}

// One field line; false when the line is not one.
bool parseField(const std::string &line, Field &f)
{
    size_t pos = 0;
    while (pos < line.size() && isBlank(uint8_t(line[pos])))
        ++pos;
    const size_t colon = line.find(':', pos);
    if (colon == std::string::npos)
        return false;
    size_t nameEnd = pos;
    while (nameEnd < colon && !isBlank(uint8_t(line[nameEnd])) && nameEnd - pos < 39)
        ++nameEnd;
    const std::string word = line.substr(pos, nameEnd - pos);
    std::string name = word.substr(0, fitGbk(word, 10));
    for (char &c : name)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    const size_t comma = line.find(',', colon + 1);
    if (comma == std::string::npos || name.empty())
        return false;
    size_t t = colon + 1;
    while (t < comma && isBlank(uint8_t(line[t])))
        ++t;
    if (t >= comma)
        return false;
    char type = line[t];
    if (type >= 'a' && type <= 'z')
        type = char(type - 'a' + 'A');
    if (type != 'C' && type != 'N' && type != 'D' && type != 'T')
        return false;
    const size_t next = line.find(',', comma + 1);
    size_t p = comma + 1;
    unsigned length = 0;
    if (!number(line, p, next == std::string::npos ? line.size() : next, length))
        return false;
    unsigned decimals = 0;
    if (type == 'D')
        length = 8;
    else if (type == 'T')
        length = 1;
    else
        length &= 0xFF;
    if (type == 'N' && next != std::string::npos) {
        size_t q = next + 1;
        unsigned d = 0;
        if (number(line, q, line.size(), d) && d <= length)
            decimals = d;
    }
    // A field of no length holds nothing and no table takes it.
    if (length == 0)
        return false;
    f = {name, type, int(length), int(decimals)};
    return true;
}

void buildRecord(const std::string &line, const std::vector<Field> &fields, const Options &o, std::vector<uint8_t> &rec)
{
    std::fill(rec.begin(), rec.end(), 0);
    rec[0] = ' ';
    if (o.wholeRecord) {
        size_t out = 1;
        for (char ch : line)
            if (uint8_t(ch) >= 32 && out < rec.size())
                rec[out++] = uint8_t(ch);
        return;
    }
    const char sep = char(o.separator), quote = char(o.quote);
    size_t pos = 0;
    bool ended = false;
    size_t at = 1;
    for (const Field &f : fields) {
        uint8_t *dst = rec.data() + at;
        at += size_t(f.length);
        std::memset(dst, ' ', size_t(f.length));
        if (ended)
            continue;
        std::string value;
        size_t searchFrom = pos;
        if (f.type == 'C') {
            if (pos < line.size() && line[pos] == quote) {
                const size_t close = line.find(quote, pos + 1);
                if (close != std::string::npos) {
                    value = line.substr(pos + 1, close - pos - 1);
                    searchFrom = close;
                } else if (o.quote == ' ') {
                    // The line end closes the last blank-delimited value.
                    value = line.substr(pos + 1);
                    searchFrom = line.size();
                }
            } else if (o.quote == ' ') {
                size_t close = line.find(' ', pos);
                if (close == std::string::npos)
                    close = line.size();
                value = line.substr(pos, close - pos);
                searchFrom = close;
            } else if (o.quote == 0xFF) {
                size_t close = line.find(sep, pos);
                if (close == std::string::npos)
                    close = line.size();
                value = line.substr(pos, close - pos);
                searchFrom = close;
            }
            std::memcpy(dst, value.data(), fitGbk(value, size_t(f.length)));
        } else {
            size_t close = line.find(sep, pos);
            const std::string part = line.substr(pos, close == std::string::npos ? std::string::npos : close - pos);
            size_t b = 0;
            while (b < part.size() && isBlank(uint8_t(part[b])))
                ++b;
            size_t e = b;
            while (e < part.size() && !isBlank(uint8_t(part[e])))
                ++e;
            value = part.substr(b, e - b);
            if (value.size() > size_t(f.length))
                std::memset(dst, '*', size_t(f.length));
            else
                std::memcpy(dst + (size_t(f.length) - value.size()), value.data(), value.size());
        }
        const size_t next = searchFrom <= line.size() ? line.find(sep, searchFrom) : std::string::npos;
        if (next == std::string::npos)
            ended = true;
        else
            pos = next + 1;
    }
}

// The text file as GBK bytes: UTF-8 converted, a valid GBK file as it
// stands; else UTF-8 with the cut GBK characters that dbftxt lets through.
bool textAsGbk(const std::vector<uint8_t> &raw, std::string &gbk)
{
    const std::string in(raw.begin(), raw.end());
    if (utf8ToGbk(in, gbk))
        return true;
    std::string probe;
    if (gbkToUtf8(in, probe)) {
        gbk = in;
        return true;
    }
    return utf8ToGbkPassing(in, gbk);
}

// shapelib leaves the field offsets of the descriptors at 0; the palm PC's
// tools read them, so they are written into the header afterwards.
bool writeOffsets(const std::string &path, const std::vector<Field> &fields)
{
    FILE *f = std::fopen(path.c_str(), "r+b");
    if (!f)
        return false;
    bool ok = true;
    int offset = 1;
    for (size_t i = 0; i < fields.size() && ok; ++i) {
        const uint8_t b[2] = {uint8_t(offset & 0xFF), uint8_t(offset >> 8)};
        ok = std::fseek(f, long(32 + 32 * i + 12), SEEK_SET) == 0 && std::fwrite(b, 1, 2, f) == 2;
        offset += fields[i].length;
    }
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

int textToTable(const std::string &textPath, const std::string &tablePath, const Options &o)
{
    std::vector<uint8_t> raw;
    if (textPath.empty() || !fileExists(textPath) || !readFile(textPath, raw, size_t(1) << 30))
        return 40;
    std::string text;
    if (!textAsGbk(raw, text))
        return 40;
    const std::vector<std::string> lines = splitLines(text);
    std::vector<Field> fields;
    size_t i = 0;
    for (; i < lines.size(); ++i) {
        if (blankLine(lines[i])) {
            ++i;
            break;
        }
        Field f;
        if (parseField(lines[i], f))
            fields.push_back(f);
    }
    size_t recordLength = 1;
    for (const Field &f : fields)
        recordLength += size_t(f.length);
    if (fields.empty() || fields.size() > kMaxFields || recordLength > kMaxRecord)
        return 40;
    for (size_t k = i; k < lines.size(); ++k)
        if (lines[k].size() > kMaxLine)
            return 40;

    SafeFile out(tablePath);
    if (tablePath.empty() || !out.open())
        return 41;
    DBFHandle h = DBFCreateLL(out.tempPath().c_str(), nullptr, aq::link::quietShapelibHooks<kTrace>());
    if (!h)
        return 41;
    DBFSetLastModifiedDate(h, 91, 8, 16);
    for (const Field &f : fields) {
        if (DBFAddNativeFieldType(h, f.name.c_str(), f.type, f.length, f.decimals) < 0) {
            DBFClose(h);
            return 41;
        }
    }
    DBFClose(h);
    // Opened again for the records; a table that cannot be reopened is a failure.
    h = openTable(out.tempPath(), "rb+");
    if (!h)
        return 41;
    std::vector<uint8_t> rec(recordLength);
    int count = 0;
    for (size_t k = i; k < lines.size(); ++k) {
        buildRecord(lines[k], fields, o, rec);
        if (!DBFWriteTuple(h, count, rec.data())) {
            DBFClose(h);
            return 41;
        }
        ++count;
    }
    DBFClose(h);
    if (!writeOffsets(out.tempPath(), fields) || !out.commit())
        return 41;
    return 0;
}

int tableToText(const std::string &tablePath, const std::string &textPath, const Options &o)
{
    if (tablePath.empty() || !fileExists(resolveCase(tablePath)))
        return 41;
    DBFHandle h = openTable(resolveCase(tablePath), "rb");
    if (!h)
        return 41;
    struct Closer {
        DBFHandle h;
        ~Closer() { DBFClose(h); }
    } closer{h};
    SafeFile out(textPath);
    if (textPath.empty() || !out.open())
        return 40;
    const int nFields = DBFGetFieldCount(h);
    if (nFields < 1)
        return 41;
    std::vector<Field> fields;
    std::string head;
    for (int k = 0; k < nFields; ++k) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0, decimals = 0;
        DBFGetFieldInfo(h, k, name, &width, &decimals);
        const char type = DBFGetNativeFieldType(h, k);
        if (width < 1)
            return 41;
        fields.push_back({name, type, width, decimals});
        head += format("%s  : %c, %d", gbkToUtf8Passing(name).c_str(), type, width);
        head += (type == 'N' || type == 'n') ? format(", %d\r\n", decimals) : std::string("\r\n");
    }
    head += "\r\n";
    if (!out.write(head.data(), head.size()))
        return 40;
    const int records = DBFGetRecordCount(h);
    for (int r = 0; r < records; ++r) {
        const char *tuple = DBFReadTuple(h, r);
        if (!tuple)
            return 41;
        std::string line;
        if (o.wholeRecord) {
            // The record as it is stored, zero bytes and all, without its
            // deletion flag.
            line.assign(tuple + 1, size_t(h->nRecordLength - 1));
        } else {
            size_t at = 1;
            for (size_t k = 0; k < fields.size(); ++k) {
                if (k > 0)
                    line += char(o.separator);
                std::string v(tuple + at, size_t(fields[k].length));
                at += size_t(fields[k].length);
                // Each value on its own: a character cut at a field's end must
                // not take the separator or quote after it for its second byte.
                if (fields[k].type == 'C') {
                    if (o.trim) {
                        size_t end = v.find_last_not_of(' ');
                        v = end == std::string::npos ? std::string() : v.substr(0, end + 1);
                    }
                    if (o.quote != 0xFF)
                        line += char(o.quote);
                    line += gbkToUtf8Passing(v);
                    if (o.quote != 0xFF)
                        line += char(o.quote);
                } else if (o.trim) {
                    std::string kept;
                    for (char c : v)
                        if (c != ' ')
                            kept += c;
                    line += gbkToUtf8Passing(kept);
                } else {
                    line += gbkToUtf8Passing(v);
                }
            }
        }
        line += "\r\n";
        if (!out.write(line.data(), line.size()))
            return 40;
    }
    if (!out.commit())
        return 40;
    return 0;
}

// The file arguments of the converters: a text file takes ".txt" when it names no extension, a table
// always ".dbf"; an empty name stays empty.
std::string textFileArg(const char *name)
{
    const std::string s = name ? name : "";
    return s.empty() ? s : lookupFile(defaultExtension(s, ".txt"));
}

std::string tableFileArg(const char *name)
{
    const std::string s = name ? name : "";
    return s.empty() ? s : lookupFile(replaceExtension(s, ".dbf"));
}

} // namespace

} // namespace pdc

using namespace pdc;

PDACOMM32_API int txtdbf(const char *textFile, const char *tableFile, int quote, int separator, int wholeRecord)
{
    return runExport([&] {
        beginExport("txtdbf", 0);
        const Options o = optionsFrom(quote, separator, 1, wholeRecord);
        const std::string textPath = textFileArg(textFile), tablePath = tableFileArg(tableFile);
        if (int r = textToTable(textPath, tablePath, o))
            return errorReport(r);
        return succeed();
    });
}

PDACOMM32_API int dbftxt(const char *tableFile, const char *textFile, int quote, int separator, int trim,
                         int wholeRecord)
{
    return runExport([&] {
        beginExport("dbftxt", 0);
        const Options o = optionsFrom(quote, separator, trim, wholeRecord);
        const std::string textPath = textFileArg(textFile), tablePath = tableFileArg(tableFile);
        if (int r = tableToText(tablePath, textPath, o))
            return errorReport(r);
        return succeed();
    });
}
