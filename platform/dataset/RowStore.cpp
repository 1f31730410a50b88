/*
 * Packs a row of QVariant values into one compact run of bytes and turns such bytes back into
 * QVariants. RowCodec::encode builds the row in a reused scratch buffer, then copies it into an
 * Arena, which hands out memory from growing blocks. A packed row is a bitmap (a null bit per
 * column, then a value bit per boolean column) followed by the non-null values in column order. No
 * column offsets are stored, so reading a column means stepping over those before it. The widths
 * that encode writes, skip steps over and read consumes must therefore agree.
 */
#include "platform/dataset/RowStore.h"

#include <QDateTime>
#include <cstring>
#include <limits>

namespace aq::rowstore {

// --- Arena ----------------------------------------------------------------------

char* Arena::allocate(size_t n)
{
    if (n > kBlock / 4) {
        // A long text gets a block of its own; the current block stays open for short rows.
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(n));
        m_capacity += n;
        return m_blocks.back().get();
    }
    // The unused tail of the old block is given up here. Rows handed out earlier keep their
    // addresses, because m_blocks owns the blocks through pointers and its growth moves the
    // pointers, not the bytes.
    if (n > m_left) {
        // Blocks grow from 1 KiB, so a dataset of a few rows stays small.
        m_blockSize = m_blockSize == 0 ? kFirstBlock : std::min(kBlock, m_blockSize * 2);
        // A request may be larger than the first small blocks while still below the limit for a
        // block of its own, so the block is made at least n long.
        const size_t size = std::max(m_blockSize, n);
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
        m_next = m_blocks.back().get();
        m_left = size;
        m_capacity += size;
    }
    char* p = m_next;
    m_next += n;
    m_left -= n;
    return p;
}

// --- Codec ----------------------------------------------------------------------

namespace {

const int kDecimalTypeId = qMetaTypeId<aq::Decimal>();

// Interleaves the signs so that small negative numbers also get short varints: 0, -1, 1, -2 become
// 0, 1, 2, 3. For -3 the shift gives -6, and the xor with all ones gives 5; unzigzag(5) is 2 ^ -1,
// which is -3 again.
inline quint64 zigzag(qint64 v) { return (quint64(v) << 1) ^ quint64(v >> 63); }
inline qint64 unzigzag(quint64 v) { return qint64(v >> 1) ^ -qint64(v & 1); }

// Reads seven bits per byte, lowest group first, until a byte without the high bit. The bytes AC
// 02 give 0x2C + (2 << 7) = 300. The pointer must stand on the first byte of a varint and is left
// just behind its last one.
inline quint64 readVarint(const char*& p)
{
    quint64 v = 0;
    int shift = 0;
    for (;;) {
        const uchar b = uchar(*p++);
        v |= quint64(b & 0x7F) << shift;
        if (!(b & 0x80))
            return v;
        shift += 7;
    }
}

inline void skipVarint(const char*& p)
{
    // The increment sits in the condition, so the closing byte is consumed too, although the body
    // does not run for it.
    while (uchar(*p++) & 0x80) {
    }
}

// Values follow each other without padding, so p may be unaligned; memcpy copes with that where a
// cast and dereference would not. The bytes are in the machine's own order, as Writer::raw left
// them.
template <typename T> inline T readRaw(const char*& p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}

/// Bytes of the UTF-8 form of `s`; -1 when it holds a lone surrogate (which UTF-8 cannot carry).
qsizetype utf8Length(const QString& s)
{
    const char16_t* u = reinterpret_cast<const char16_t*>(s.utf16());
    const qsizetype n = s.size();
    qsizetype len = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i];
        if (c < 0x80)
            len += 1;
        else if (c < 0x800)
            len += 2;
        else if (c >= 0xD800 && c < 0xDC00) {
            // The bounds test has to come first, since it guards the look at the next unit.
            if (i + 1 >= n || u[i + 1] < 0xDC00 || u[i + 1] >= 0xE000)
                return -1;
            // A surrogate pair is one four-byte character, so its second half is stepped over
            // here; otherwise the next turn would take it for a lone surrogate.
            len += 4;
            ++i;
        } else if (c >= 0xDC00 && c < 0xE000)
            return -1;
        else
            len += 3;
    }
    return len;
}

// Writes without a terminator and returns the end of the output. The text must have passed
// utf8Length first: that call sizes the buffer and rules out the lone surrogates this loop does
// not check for.
char* writeUtf8(char* out, const QString& s)
{
    const char16_t* u = reinterpret_cast<const char16_t*>(s.utf16());
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char32_t c = u[i];
        if (c < 0x80) {
            *out++ = char(c);
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c < 0xDC00) {
            // Joins a pair and moves i onto its second half. D83D DE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600.
            const char32_t cp = 0x10000 + ((c - 0xD800) << 10) + (char32_t(u[++i]) - 0xDC00);
            *out++ = char(0xF0 | (cp >> 18));
            *out++ = char(0x80 | ((cp >> 12) & 0x3F));
            *out++ = char(0x80 | ((cp >> 6) & 0x3F));
            *out++ = char(0x80 | (cp & 0x3F));
        } else {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

/// The text of UTF-8 that writeUtf8 wrote (so known to be well-formed), without
/// the checks and the trimming of a general decoder.
QString readUtf8(const char* p, qsizetype len)
{
    const uchar* q = reinterpret_cast<const uchar*>(p);
    const uchar* end = q + len;
    qsizetype units = 0;
    // Counts the UTF-16 units of the result: continuation bytes add nothing, and a four-byte lead
    // adds two for its surrogate pair. Anything beyond ASCII takes more bytes than units, so equal
    // counts below prove plain ASCII.
    for (const uchar* c = q; c < end; ++c) {
        if ((*c & 0xC0) != 0x80)
            units += *c >= 0xF0 ? 2 : 1;
    }
    if (units == len)
        return QString::fromLatin1(p, len); // ASCII
    QString s(units, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(s.data());
    while (q < end) {
        const uchar b = *q;
        if (b < 0x80) {
            *out++ = b;
            q += 1;
        } else if (b < 0xE0) {
            *out++ = char16_t(((b & 0x1F) << 6) | (q[1] & 0x3F));
            q += 2;
        } else if (b < 0xF0) {
            *out++ = char16_t(((b & 0x0F) << 12) | ((q[1] & 0x3F) << 6) | (q[2] & 0x3F));
            q += 3;
        } else {
            const char32_t cp = (char32_t(b & 0x07) << 18) | (char32_t(q[1] & 0x3F) << 12)
                                | (char32_t(q[2] & 0x3F) << 6) | char32_t(q[3] & 0x3F);
            *out++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            *out++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            q += 4;
        }
    }
    return s;
}

/// Appends to a growing scratch buffer.
struct Writer {
    std::vector<char>& buf;
    size_t pos;
    // Makes room for n bytes at pos but does not advance pos; the caller does that after writing.
    // A later reserve may move the buffer, so the returned pointer must be used before then.
    char* reserve(size_t n)
    {
        if (buf.size() < pos + n)
            buf.resize(std::max(buf.size() * 2, pos + n));
        return buf.data() + pos;
    }
    void varint(quint64 v)
    {
        // Ten bytes hold the longest varint: 64 bits in groups of seven.
        char* p = reserve(10);
        char* s = p;
        while (v >= 0x80) {
            *p++ = char(uchar(v) | 0x80);
            v >>= 7;
        }
        *p++ = char(v);
        pos += size_t(p - s);
    }
    template <typename T> void raw(T v)
    {
        std::memcpy(reserve(sizeof v), &v, sizeof v);
        pos += sizeof v;
    }
    void bytes(const char* data, size_t n)
    {
        if (n)
            std::memcpy(reserve(n), data, n);
        pos += n;
    }
};

} // namespace

// Fixes for each column its storage kind and the exact metatype that encode will accept. Boolean
// values get bitmap positions after the null bits: with 10 columns of which 2 are booleans, the
// null bits are 0 to 9, the booleans 10 and 11, and the bitmap takes (10 + 2 + 7) / 8 = 2 bytes.
RowCodec::RowCodec(const QList<FieldType>& types)
{
    int bools = 0;
    for (FieldType t : types) {
        Slot s{Kind::Int, QMetaType::Int, -1};
        switch (t) {
        case FieldType::SmallInt:
        case FieldType::Integer: s = {Kind::Int, QMetaType::Int, -1}; break;
        case FieldType::LargeInt:
        case FieldType::AutoInc: s = {Kind::Int, QMetaType::LongLong, -1}; break;
        case FieldType::Boolean: s = {Kind::Bool, QMetaType::Bool, int(types.size()) + bools++}; break;
        case FieldType::Float: s = {Kind::Double, QMetaType::Double, -1}; break;
        case FieldType::Decimal: s = {Kind::Decimal, kDecimalTypeId, -1}; break;
        case FieldType::Date: s = {Kind::Date, QMetaType::QDate, -1}; break;
        case FieldType::Time: s = {Kind::Time, QMetaType::QTime, -1}; break;
        case FieldType::DateTime: s = {Kind::DateTime, QMetaType::QDateTime, -1}; break;
        case FieldType::String:
        case FieldType::WideString:
        case FieldType::Memo: s = {Kind::Text, QMetaType::QString, -1}; break;
        case FieldType::Blob: s = {Kind::Bytes, QMetaType::QByteArray, -1}; break;
        }
        m_slots.push_back(s);
    }
    m_bitmapBytes = (int(types.size()) + bools + 7) / 8;
}

// Returns nullptr when the row cannot be restored exactly from this format, for example for a
// short row, another value type or a lone surrogate. The arena is touched only after the last such
// test, so a refused row uses none of its memory. Fields beyond the codec's columns are not
// stored. The scratch buffer belongs to the codec, so two encodes on one codec must not overlap.
const char* RowCodec::encode(const Row& row, Arena& arena) const
{
    const int n = size();
    if (row.size() < n)
        return nullptr;
    Writer w{m_scratch, size_t(m_bitmapBytes)};
    // Grows the scratch buffer to cover the bitmap, which lies before pos, so that the memset
    // stays within it.
    w.reserve(0);
    std::memset(m_scratch.data(), 0, size_t(m_bitmapBytes));
    // Indexes m_scratch afresh at each call, because writing a value may have reallocated the
    // buffer.
    auto setBit = [this](int bit) { m_scratch[size_t(bit >> 3)] |= char(1 << (bit & 7)); };
    for (int i = 0; i < n; ++i) {
        const QVariant& v = row[i];
        const Slot& s = m_slots[size_t(i)];
        if (!v.isValid()) {
            setBit(i);
            continue;
        }
        // An invalid variant was handled above as null. A variant that has a type but no value is
        // refused, because decode would give it back without its type.
        if (v.metaType().id() != s.metaType || v.isNull())
            return nullptr;
        const void* d = v.constData();
        switch (s.kind) {
        case Kind::Int:
            w.varint(zigzag(s.metaType == QMetaType::Int ? qint64(*static_cast<const int*>(d))
                                                         : qint64(*static_cast<const qlonglong*>(d))));
            break;
        case Kind::Bool:
            // The value lives wholly in the bitmap; false leaves its bit clear and no bytes are
            // added.
            if (*static_cast<const bool*>(d))
                setBit(s.boolBit);
            break;
        case Kind::Double: w.raw(*static_cast<const double*>(d)); break;
        case Kind::Decimal: w.varint(zigzag(static_cast<const Decimal*>(d)->units())); break;
        case Kind::Date: {
            const QDate& date = *static_cast<const QDate*>(d);
            const qint64 jd = date.toJulianDay();
            // The day number is stored in four bytes, so dates outside that range are refused
            // along with invalid ones.
            if (!date.isValid() || jd < std::numeric_limits<qint32>::min() || jd > std::numeric_limits<qint32>::max())
                return nullptr;
            w.raw(qint32(jd));
            break;
        }
        case Kind::Time: {
            const QTime& t = *static_cast<const QTime*>(d);
            if (!t.isValid())
                return nullptr;
            w.raw(qint32(t.msecsSinceStartOfDay()));
            break;
        }
        case Kind::DateTime: {
            const QDateTime& dt = *static_cast<const QDateTime*>(d);
            // The zone byte: 0 local, 1 UTC, 2 a fixed offset (the server's
            // local date-times) followed by its seconds.
            const Qt::TimeSpec zone = dt.timeSpec();
            // A date-time in a named time zone is refused, since the zone byte has no form that
            // would keep the zone.
            if (!dt.isValid() || (zone != Qt::LocalTime && zone != Qt::UTC && zone != Qt::OffsetFromUTC))
                return nullptr;
            w.raw(quint8(zone == Qt::UTC ? 1 : zone == Qt::OffsetFromUTC ? 2 : 0));
            w.raw(qint64(dt.toMSecsSinceEpoch()));
            if (zone == Qt::OffsetFromUTC)
                w.raw(qint32(dt.offsetFromUtc()));
            break;
        }
        case Kind::Text: {
            const QString& t = *static_cast<const QString*>(d);
            // The low bit of the header marks a null string, which differs from a null column and
            // from a text of length zero. Null is 1, length zero is 0, and three bytes of text
            // give 3 << 1 = 6.
            if (t.isNull()) {
                w.varint(1);
                break;
            }
            const qsizetype len = utf8Length(t);
            if (len < 0)
                return nullptr;
            w.varint(quint64(len) << 1);
            char* out = w.reserve(size_t(len));
            w.pos += size_t(writeUtf8(out, t) - out);
            break;
        }
        case Kind::Bytes: {
            const QByteArray& b = *static_cast<const QByteArray*>(d);
            if (b.isNull()) {
                w.varint(1);
                break;
            }
            w.varint(quint64(b.size()) << 1);
            w.bytes(b.constData(), size_t(b.size()));
            break;
        }
        }
    }
    // Copies just the w.pos bytes in use; the scratch buffer itself may be longer.
    char* p = arena.allocate(w.pos);
    std::memcpy(p, m_scratch.data(), w.pos);
    return p;
}

// Finds where a column's value starts by walking over the earlier ones, so the cost grows with the
// column number. Null columns have no bytes and are passed over. For a null column the result
// points at whatever comes next, so callers test isNull first.
const char* RowCodec::at(const char* packed, int slot) const
{
    const char* p = packed + m_bitmapBytes;
    for (int i = 0; i < slot; ++i) {
        if (!isNull(packed, i))
            p = skip(p, i);
    }
    return p;
}

// Must be given a non-null column, and must match the bytes encode writes for its kind.
const char* RowCodec::skip(const char* p, int slot) const
{
    switch (m_slots[size_t(slot)].kind) {
    case Kind::Int:
    case Kind::Decimal: skipVarint(p); break;
    case Kind::Bool: break;
    case Kind::Double: p += 8; break;
    case Kind::Date:
    case Kind::Time: p += 4; break;
    // The zone byte and eight bytes of milliseconds make 9; a fixed offset adds four more.
    case Kind::DateTime: p += *p == 2 ? 13 : 9; break;
    case Kind::Text:
    case Kind::Bytes: {
        const quint64 h = readVarint(p);
        // A null text needs no case of its own: its header 1 shifts down to a length of 0.
        p += h >> 1;
        break;
    }
    }
    return p;
}

// Reads the value at p and moves p to the next stored one, which is what lets decodeAll run in a
// single pass. The column must not be null. A boolean comes from the bitmap and leaves p where it
// is.
QVariant RowCodec::read(const char*& p, const char* packed, int slot) const
{
    const Slot& s = m_slots[size_t(slot)];
    switch (s.kind) {
    case Kind::Int: {
        const qint64 v = unzigzag(readVarint(p));
        return s.metaType == QMetaType::Int ? QVariant(int(v)) : QVariant(qlonglong(v));
    }
    case Kind::Bool: return QVariant(bit(packed, s.boolBit));
    case Kind::Double: return QVariant(readRaw<double>(p));
    case Kind::Decimal: return QVariant::fromValue(Decimal::fromUnits(unzigzag(readVarint(p))));
    case Kind::Date: return QVariant(QDate::fromJulianDay(readRaw<qint32>(p)));
    case Kind::Time: return QVariant(QTime::fromMSecsSinceStartOfDay(readRaw<qint32>(p)));
    case Kind::DateTime: {
        // Zone and milliseconds are read in separate statements because each read moves p, and the
        // order must be that of encode.
        const quint8 zone = readRaw<quint8>(p);
        const qint64 ms = readRaw<qint64>(p);
        if (zone == 2)
            return QVariant(QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, readRaw<qint32>(p)));
        return QVariant(QDateTime::fromMSecsSinceEpoch(ms, zone == 1 ? Qt::UTC : Qt::LocalTime));
    }
    case Kind::Text: {
        const quint64 h = readVarint(p);
        if (h & 1)
            return QVariant(QString());
        const qsizetype len = qsizetype(h >> 1);
        QString t = len == 0 ? QString(QLatin1StringView("")) : readUtf8(p, len);
        p += len;
        return QVariant(std::move(t));
    }
    case Kind::Bytes: {
        const quint64 h = readVarint(p);
        if (h & 1)
            return QVariant(QByteArray());
        const qsizetype len = qsizetype(h >> 1);
        // Copies the bytes, so the result does not depend on the arena's memory.
        QByteArray b(p, len);
        p += len;
        return QVariant(std::move(b));
    }
    }
    return QVariant();
}

// Walks from the start of the row at each call; decodeAll is cheaper when the whole row is wanted.
QVariant RowCodec::decode(const char* packed, int slot) const
{
    if (isNull(packed, slot))
        return QVariant();
    const char* p = at(packed, slot);
    return read(p, packed, slot);
}

// Gives the text without the detour through a QVariant. The column must be of a text type, which
// is not checked here. A null column and a stored null string both come back as a null QString.
QString RowCodec::decodeText(const char* packed, int slot) const
{
    if (isNull(packed, slot))
        return QString();
    const char* p = at(packed, slot);
    const quint64 h = readVarint(p);
    if (h & 1)
        return QString();
    const qsizetype len = qsizetype(h >> 1);
    return len == 0 ? QString(QLatin1StringView("")) : readUtf8(p, len);
}

// Gives the stored integer as it is; for a decimal column that is the number from
// Decimal::units(), not the scaled value. On false, out is left unchanged.
bool RowCodec::decodeUnits(const char* packed, int slot, qint64& out) const
{
    const Kind kind = m_slots[size_t(slot)].kind;
    if ((kind != Kind::Int && kind != Kind::Decimal) || isNull(packed, slot))
        return false;
    const char* p = at(packed, slot);
    out = unzigzag(readVarint(p));
    return true;
}

// The row passed in must already have at least size() elements, since they are assigned by index.
// Columns must be taken in order, as p moves on only when a value is read.
void RowCodec::decodeAll(const char* packed, Row& out) const
{
    const char* p = packed + m_bitmapBytes;
    for (int i = 0; i < size(); ++i)
        out[i] = isNull(packed, i) ? QVariant() : read(p, packed, i);
}

} // namespace aq::rowstore
