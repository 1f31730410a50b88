// The replies that carry rows (open, fetch) are most of the traffic, so they
// are written and read here by hand, byte by byte, instead of through a tree
// of CBOR values per cell. The bytes are ordinary CBOR of the same shape as
// the general form (encodeReply of encodePacket): the general decoder reads
// them, and decodePacketReply reads the general form.

#include "platform/appserver/protocol/Codec.h"

#include "platform/common/LocalTime.h"

#include <QFloat16>
#include <QStringEncoder>
#include <QtEndian>
#include <cstring>
#include <memory>
#include <limits>

namespace aq::protocol {

namespace {
namespace packet_reply_cpp {

// Being noreturn, it can end a function or a switch branch that would otherwise have to return a
// value.
[[noreturn]] void fail(const QString& what) { throw CodecError(what); }

// ---------------------------------------------------------------- writing

// Appends to a byte array through a raw pointer: QByteArray::append per
// item costs more than the item. done() gives the array its final size.
class Out {
public:
    // Writing starts behind whatever the array already holds. From here until done() the array
    // must not be resized by other code, because m_data and m_cap would no longer match it.
    explicit Out(QByteArray& bytes) : m_bytes(bytes), m_size(bytes.size()), m_cap(bytes.size()), m_data(bytes.data()) {}
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;
    void done() { m_bytes.resize(m_size); }

    // Reserves n bytes and counts them as written, so the caller must fill them all. The pointer
    // holds until the next call, which may move the array.
    char* room(qsizetype n) {
        if (m_cap - m_size < n)
            grow(n);
        char* p = m_data + m_size;
        m_size += n;
        return p;
    }
    void put(const char* s, qsizetype n) {
        if (n > 0)
            std::memcpy(room(n), s, size_t(n));
    }
    // Writes a CBOR head: the major type in the top three bits, then the value in the shortest
    // form that holds it. For major type 0, 23 is the single byte 17, 24 becomes 18 18, and 300
    // becomes 19 01 2C (hex).
    void head(quint8 major, quint64 value) {
        const char m = char(major << 5);
        if (value < 24) {
            *room(1) = char(m | char(value));
        } else if (value <= 0xff) {
            char* b = room(2);
            b[0] = char(m | 24);
            b[1] = char(value);
        } else if (value <= 0xffff) {
            char* b = room(3);
            b[0] = char(m | 25);
            qToBigEndian<quint16>(quint16(value), b + 1);
        } else if (value <= 0xffffffffu) {
            char* b = room(5);
            b[0] = char(m | 26);
            qToBigEndian<quint32>(quint32(value), b + 1);
        } else {
            char* b = room(9);
            b[0] = char(m | 27);
            qToBigEndian<quint64>(value, b + 1);
        }
    }
    // CBOR stores a negative number v as -1 - v under major type 1, so -4 is written as 3 in the
    // byte 0x23. The subtraction cannot overflow: the smallest qint64 turns into the largest.
    void integer(qint64 v) {
        if (v >= 0)
            head(0, quint64(v));
        else
            head(1, quint64(-1 - v));
    }
    void text(QStringView s) {
        const qsizetype n = s.size();
        const char16_t* u = s.utf16();
        // Plain ASCII (one byte a character) is copied as it is checked;
        // anything else takes the encoder.
        const qsizetype mark = m_size;
        // This head assumes one byte per character. If a unit of 0x80 or above turns up, m_size
        // goes back to the mark and the text is written again over the first attempt: a lone
        // U+00E9 ends up as 62 C3 A9.
        head(3, quint64(n));
        char* d = room(n);
        char16_t any = 0;
        for (qsizetype j = 0; j < n; ++j) {
            any |= u[j];
            d[j] = char(u[j]);
        }
        if (any < 0x80)
            return;
        m_size = mark;
        // Other text: encoded into a buffer kept for the next one.
        thread_local QByteArray scratch;
        // A UTF-16 unit takes at most three bytes in UTF-8; a surrogate pair takes four for its
        // two units. The length of the encoded text is known only after encoding, which is why the
        // text cannot go straight behind its head.
        if (scratch.size() < n * 3)
            scratch.resize(n * 3);
        char* start = scratch.data();
        const qsizetype len = QStringEncoder(QStringEncoder::Utf8).appendToBuffer(start, s) - start;
        head(3, quint64(len));
        put(start, len);
    }
    void ascii(const char* s, qsizetype n) {
        head(3, quint64(n));
        put(s, n);
    }
    void key(const char* s) { ascii(s, qsizetype(std::strlen(s))); }
    void bytes(const QByteArray& b) {
        head(2, quint64(b.size()));
        put(b.constData(), b.size());
    }
    void null() { *room(1) = char(0xf6); }
    void boolean(bool v) { *room(1) = char(v ? 0xf5 : 0xf4); }
    void real(double v) {
        char* b = room(9);
        b[0] = char(0xfb);
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        qToBigEndian<quint64>(bits, b + 1);
    }

private:
    // Takes the largest of twice the old size, the need plus 4096, and the capacity the array
    // already has. An empty array asked for 9 bytes gets 4105, or its full reserved capacity if
    // that is more. The data pointer is fetched again because resize() may move the block.
    void grow(qsizetype n) {
        const qsizetype cap = qMax(qMax(m_cap * 2, m_size + n + 4096), m_bytes.capacity());
        m_bytes.resize(cap);
        m_data = m_bytes.data();
        m_cap = cap;
    }

    QByteArray& m_bytes;
    // m_size counts the bytes written, while m_cap is the current length of the array. The bytes
    // between them are unwritten filler until done() cuts them off.
    qsizetype m_size;
    qsizetype m_cap;
    char* m_data;
};

// "yyyy-MM-dd", "HH:mm:ss.zzz" without going through QString formatting.
char* putDigits(char* p, int value, int width) {
    // Fills from the right, so missing digits become zeros: 7 with width 3 gives "007". Digits
    // beyond the width are dropped, so the caller must pass a value that fits.
    for (int i = width - 1; i >= 0; --i) {
        p[i] = char('0' + value % 10);
        value /= 10;
    }
    return p + width;
}

// Null when the date has no four-digit year (those go the general way).
// One calendar conversion: year(), month() and day() would make one each.
char* putDate(char* p, QDate d) {
    if (!d.isValid())
        return nullptr;
    int year = 0, month = 0, day = 0;
    d.getDate(&year, &month, &day);
    if (year < 1 || year > 9999)
        return nullptr;
    p = putDigits(p, year, 4);
    *p++ = '-';
    p = putDigits(p, month, 2);
    *p++ = '-';
    return putDigits(p, day, 2);
}

char* putTime(char* p, QTime t) {
    p = putDigits(p, t.hour(), 2);
    *p++ = ':';
    p = putDigits(p, t.minute(), 2);
    *p++ = ':';
    p = putDigits(p, t.second(), 2);
    *p++ = '.';
    return putDigits(p, t.msec(), 3);
}

void writeValue(Out& out, const QVariant& v) {
    const QMetaType type = v.metaType();
    // Tested ahead of the type, so a null variant of any type becomes a plain CBOR null; readValue
    // turns that into an invalid QVariant whatever the field's type.
    if (!type.isValid() || v.isNull()) {
        out.null();
        return;
    }
    // The value read in place: the toX() conversions cost more than the
    // writing for the common types.
    const void* data = v.constData();
    // A custom type gets its id at run time, so it cannot be a case label below and is compared
    // first. With scale 4, the value 12.5 has 125000 units and is written as C4 82 23 1A 00 01 E8
    // 48.
    if (type == QMetaType::fromType<aq::Decimal>()) {
        out.head(6, kTagDecimalFraction);
        out.head(4, 2);
        out.integer(-aq::Decimal::kScale);
        out.integer(static_cast<const aq::Decimal*>(data)->units());
        return;
    }
    // The longest text put here is a date-time of 23 characters: 10 for the date, the 'T', and 12
    // for the time. No terminator is written, so lengths come from the end pointer.
    char buf[32];
    switch (type.id()) {
    case QMetaType::Bool:
        out.boolean(*static_cast<const bool*>(data));
        return;
    case QMetaType::Int:
        out.integer(*static_cast<const int*>(data));
        return;
    case QMetaType::LongLong:
        out.integer(*static_cast<const qlonglong*>(data));
        return;
    case QMetaType::Double:
        out.real(*static_cast<const double*>(data));
        return;
    case QMetaType::QString:
        out.text(*static_cast<const QString*>(v.constData()));
        return;
    case QMetaType::QByteArray:
        out.bytes(*static_cast<const QByteArray*>(v.constData()));
        return;
    case QMetaType::QDate: {
        const char* end = putDate(buf, *static_cast<const QDate*>(v.constData()));
        // The date is formatted before its tag is written, so a refused date leaves no tag without
        // content. The break leads to the fail() after the switch.
        if (!end)
            break;
        out.head(6, kTagFullDate);
        out.ascii(buf, end - buf);
        return;
    }
    case QMetaType::QDateTime: {
        const QDateTime& dt = *static_cast<const QDateTime*>(v.constData());
        char* p = putDate(buf, dt.date());
        if (!p)
            break;
        *p++ = 'T';
        p = putTime(p, dt.time());
        out.head(6, kTagLocalDateTime);
        out.ascii(buf, p - buf);
        return;
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        if (!t.isValid())
            break;
        out.head(6, kTagLocalTime);
        out.ascii(buf, putTime(buf, t) - buf);
        return;
    }
    default:
        break;
    }
    fail(QStringLiteral("value of type %1 cannot travel in a row").arg(QLatin1String(v.metaType().name())));
}

// ---------------------------------------------------------------- reading

class In {
public:
    // Keeps pointers into the payload instead of a copy, so the payload must outlive this reader
    // and the views that raw() returns.
    explicit In(const QByteArray& bytes)
        : m_p(reinterpret_cast<const uchar*>(bytes.constData())), m_end(m_p + bytes.size()) {}

    bool atEnd() const { return m_p >= m_end; }
    quint8 peekMajor() const {
        need(1);
        return *m_p >> 5;
    }
    quint8 peekByte() const {
        need(1);
        return *m_p;
    }
    /// Reads a head of the given major type; its value (length, number, tag).
    quint64 head(quint8 major, const char* what) {
        need(1);
        const quint8 b = *m_p;
        if ((b >> 5) != major)
            fail(QStringLiteral("malformed reply: %1").arg(QLatin1String(what)));
        return argument();
    }
    // Consumes a head whatever its major type, so callers look at the type first. The low five
    // bits hold the value itself below 24, or say how many bytes follow: 19 01 2C gives 300. Codes
    // 28 to 31 are refused, and with them items of indefinite length.
    quint64 argument() {
        need(1);
        const quint8 info = *m_p++ & 0x1f;
        if (info < 24)
            return info;
        switch (info) {
        case 24:
            need(1);
            return *m_p++;
        case 25: {
            need(2);
            const quint16 v = qFromBigEndian<quint16>(m_p);
            m_p += 2;
            return v;
        }
        case 26: {
            need(4);
            const quint32 v = qFromBigEndian<quint32>(m_p);
            m_p += 4;
            return v;
        }
        case 27: {
            need(8);
            const quint64 v = qFromBigEndian<quint64>(m_p);
            m_p += 8;
            return v;
        }
        default:
            fail(QStringLiteral("malformed reply: indefinite or reserved length"));
        }
    }
    qint64 integer(const char* what) {
        need(1);
        const quint8 major = *m_p >> 5;
        if (major > 1)
            fail(QStringLiteral("malformed reply: %1").arg(QLatin1String(what)));
        const quint64 v = argument();
        // The bound serves both signs: with v at most the qint64 maximum, -1 - v still fits, the
        // lowest result being the qint64 minimum.
        if (v > quint64(std::numeric_limits<qint64>::max()))
            fail(QStringLiteral("integer out of range"));
        return major == 0 ? qint64(v) : -1 - qint64(v);
    }
    // Returns a view into the payload. The length is checked before it is cast to qsizetype, so a
    // huge declared length throws instead of turning negative.
    QByteArrayView raw(quint64 n) {
        need(n);
        QByteArrayView v(reinterpret_cast<const char*>(m_p), qsizetype(n));
        m_p += n;
        return v;
    }
    QString text(const char* what) {
        const quint64 n = head(3, what);
        return QString::fromUtf8(raw(n));
    }
    // Doubles may also arrive as float or half precision when that loses nothing; 1.5, for
    // example, can come as F9 3E 00. The bits go through memcpy because they cannot be read
    // through a pointer of another type.
    double real() {
        need(1);
        const quint8 b = *m_p++;
        if (b == 0xfb) {
            need(8);
            const quint64 bits = qFromBigEndian<quint64>(m_p);
            m_p += 8;
            double d;
            std::memcpy(&d, &bits, 8);
            return d;
        }
        if (b == 0xfa) {
            need(4);
            const quint32 bits = qFromBigEndian<quint32>(m_p);
            m_p += 4;
            float f;
            std::memcpy(&f, &bits, 4);
            return f;
        }
        if (b == 0xf9) {
            need(2);
            const quint16 h = qFromBigEndian<quint16>(m_p);
            m_p += 2;
            qfloat16 half;
            std::memcpy(static_cast<void*>(&half), &h, 2); // half precision, as QCborValue may write it
            return double(half);
        }
        fail(QStringLiteral("malformed reply: float"));
    }
    /// Skips one item (definite lengths only, as our writers produce).
    void skip(int depth = 0) {
        // Arrays, maps and tags each go one level deeper, so this bounds the recursion, and with
        // it the stack, however the input is nested.
        if (depth > 64)
            fail(QStringLiteral("reply nested too deep"));
        const quint8 major = peekMajor();
        if (major == 7) {
            // Major type 7 is handled apart because the bytes behind its head are the value, not a
            // length. A double (FB) skips its first byte and 8 more; true, false and null have
            // nothing behind them.
            const quint8 info = *m_p & 0x1f;
            ++m_p;
            const int extra = info == 24 ? 1 : info == 25 ? 2 : info == 26 ? 4 : info == 27 ? 8 : 0;
            need(quint64(extra));
            m_p += extra;
            return;
        }
        const quint64 n = argument();
        switch (major) {
        case 2:
        case 3:
            raw(n);
            return;
        case 4:
            // The declared count reserves nothing: if the elements are not there, peekMajor()
            // throws as soon as the bytes run out.
            for (quint64 i = 0; i < n; ++i)
                skip(depth + 1);
            return;
        case 5:
            for (quint64 i = 0; i < n * 2; ++i)
                skip(depth + 1);
            return;
        case 6:
            skip(depth + 1);
            return;
        // Integers, major types 0 and 1, were consumed completely by argument().
        default:
            return;
        }
    }

private:
    // Compares n with the bytes left rather than m_p + n with the end, since a declared length
    // near 2^64 would overflow the pointer.
    void need(quint64 n) const {
        if (quint64(m_end - m_p) < n)
            fail(QStringLiteral("truncated reply"));
    }

    const uchar* m_p;
    const uchar* m_end;
};

// Reads decimal digits without allocating: "07" gives 7. The result is -1, which digits cannot
// produce, when a character is not a digit or the text ends too early.
int digitsAt(QByteArrayView t, qsizetype from, qsizetype count) {
    int v = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        if (i >= t.size() || t[i] < '0' || t[i] > '9')
            return -1;
        v = v * 10 + (t[i] - '0');
    }
    return v;
}

QDate dateOf(QByteArrayView t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-')
        fail(QStringLiteral("malformed date"));
    const QDate d(digitsAt(t, 0, 4), digitsAt(t, 5, 2), digitsAt(t, 8, 2));
    if (!d.isValid())
        fail(QStringLiteral("malformed date"));
    return d;
}

QTime timeOf(QByteArrayView t) {
    // "HH:mm:ss.zzz" or "HH:mm:ss"
    if ((t.size() != 12 && t.size() != 8) || t[2] != ':' || t[5] != ':' || (t.size() == 12 && t[8] != '.'))
        fail(QStringLiteral("malformed time"));
    // A -1 from digitsAt makes the QTime invalid, so the one test below covers bad digits as well
    // as values out of range, such as minute 60.
    const QTime v(digitsAt(t, 0, 2), digitsAt(t, 3, 2), digitsAt(t, 6, 2), t.size() == 12 ? digitsAt(t, 9, 3) : 0);
    if (!v.isValid())
        fail(QStringLiteral("malformed time"));
    return v;
}

// "yyyy-MM-ddTHH:mm:ss.zzz" (our writer's form) straight from the bytes;
// other forms the general parser reads.
QDateTime dateTimeOf(QByteArrayView t) {
    if (t.size() == 23 && t[4] == '-' && t[7] == '-' && (t[10] == 'T' || t[10] == ' ') && t[13] == ':' &&
        t[16] == ':' && t[19] == '.') {
        const QDate d(digitsAt(t, 0, 4), digitsAt(t, 5, 2), digitsAt(t, 8, 2));
        const QTime tm(digitsAt(t, 11, 2), digitsAt(t, 14, 2), digitsAt(t, 17, 2), digitsAt(t, 20, 3));
        // A text of the right shape with an impossible part, such as month 13, does not fail here
        // but falls through to the general parser, which has the last word.
        if (d.isValid() && tm.isValid())
            return localDateTime(d, tm);
    }
    const QDateTime dt = parseIsoDateTime(QString::fromLatin1(t));
    if (!dt.isValid())
        fail(QStringLiteral("malformed date-time"));
    return dt;
}

QVariant readTagged(In& in, quint64 tag, FieldType type) {
    if (tag == kTagDecimalFraction) {
        if (in.head(4, "decimal") != 2)
            fail(QStringLiteral("malformed decimal"));
        const qint64 exp = in.integer("decimal exponent");
        qint64 mant = in.integer("decimal mantissa");
        if (exp > 0 || exp < -aq::Decimal::kScale)
            fail(QStringLiteral("decimal exponent %1 not supported").arg(exp));
        // Brings the mantissa to the fixed scale, a factor of ten per step. With scale 4, [-2,
        // 1250] runs from 1250 over 12500 to 125000 units, which is 12.5. The range is tested
        // before multiplying because signed overflow is undefined.
        for (qint64 e = exp; e > -aq::Decimal::kScale; --e) {
            if (mant > std::numeric_limits<qint64>::max() / 10 || mant < std::numeric_limits<qint64>::min() / 10)
                fail(QStringLiteral("decimal out of range"));
            mant *= 10;
        }
        if (type != FieldType::Decimal)
            fail(QStringLiteral("decimal value in a field of another type"));
        return QVariant::fromValue(aq::Decimal::fromUnits(mant));
    }
    // The other tags must hold a text, and the tag has to match the declared field type; a date in
    // a DateTime field is refused, not converted.
    const QByteArrayView t = in.raw(in.head(3, "tagged text"));
    if (tag == kTagFullDate && type == FieldType::Date)
        return dateOf(t);
    if (tag == kTagLocalDateTime && type == FieldType::DateTime)
        return dateTimeOf(t);
    if (tag == kTagLocalTime && type == FieldType::Time)
        return timeOf(t);
    fail(QStringLiteral("tag %1 in a field of type %2").arg(tag).arg(int(type)));
}

// The field's declared type picks the C++ type of the result, and the encoded item must suit it or
// CodecError is thrown. Null is the exception: it is accepted for all field types, and the field's
// required flag is not consulted.
QVariant readValue(In& in, FieldType type) {
    const quint8 b = in.peekByte();
    const quint8 major = b >> 5;
    switch (major) {
    case 0:
    case 1: {
        const qint64 i = in.integer("integer");
        switch (type) {
        case FieldType::SmallInt:
        case FieldType::Integer:
            // Tested before narrowing to int. SmallInt is held to the range of int, not to 16
            // bits.
            if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
                fail(QStringLiteral("integer value expected"));
            return int(i);
        case FieldType::LargeInt:
        case FieldType::AutoInc:
            return qlonglong(i);
        case FieldType::Float:
            // An integer is accepted in a Float field: 5 comes back as 5.0.
            return double(i);
        default:
            fail(QStringLiteral("integer in a field of type %1").arg(int(type)));
        }
    }
    case 2:
        if (type != FieldType::Blob)
            fail(QStringLiteral("binary value expected"));
        return in.raw(in.argument()).toByteArray();
    case 3:
        if (type != FieldType::String && type != FieldType::WideString && type != FieldType::Memo)
            fail(QStringLiteral("text value expected"));
        return in.text("text");
    case 6: {
        const quint64 tag = in.argument();
        return readTagged(in, tag, type);
    }
    case 7:
        // F6 is null and F7 is undefined; both become an invalid QVariant. raw(1) drops the byte
        // that was only peeked at.
        if (b == 0xf6 || b == 0xf7) {
            in.raw(1);
            return QVariant();
        }
        if (b == 0xf4 || b == 0xf5) {
            in.raw(1);
            if (type != FieldType::Boolean)
                fail(QStringLiteral("Boolean value expected"));
            return b == 0xf5;
        }
        if (type != FieldType::Float)
            fail(QStringLiteral("float value expected"));
        return in.real();
    default:
        fail(QStringLiteral("unexpected item in a row"));
    }
}

QList<FieldDef> readFields(In& in) {
    const quint64 n = in.head(4, "fields");
    QList<FieldDef> out;
    // The count comes from the payload and is not yet backed by data, so it reserves room for 4096
    // fields at most. Longer lists still load, growing as they are read.
    out.reserve(qsizetype(qMin<quint64>(n, 4096)));
    for (quint64 i = 0; i < n; ++i) {
        if (in.head(4, "field") != 4)
            fail(QStringLiteral("malformed field"));
        FieldDef f;
        f.name = in.text("field name");
        const qint64 t = in.integer("field type");
        // Makes the cast below valid as long as the enumerators from String to AutoInc have no
        // gaps. A field type numbered after AutoInc would be refused until this bound is moved.
        if (t < qint64(FieldType::String) || t > qint64(FieldType::AutoInc))
            fail(QStringLiteral("unknown field type %1").arg(t));
        f.type = FieldType(t);
        f.size = int(in.integer("field size"));
        const qint64 flags = in.integer("field flags");
        f.required = flags & 1;
        f.readOnly = flags & 2;
        f.inKey = flags & 4;
        out.append(f);
    }
    return out;
}

} // namespace packet_reply_cpp
} // namespace

// The order of the members matters: out takes a reference to bytes and reads its size and pointer
// when constructed. That reference also ties the pair together, so the struct is held by pointer
// and replaced whole.
struct PacketReplyWriter::Rows {
    QByteArray bytes;
    packet_reply_cpp::Out out{bytes};
};

PacketReplyWriter::PacketReplyWriter() : m_rows(std::make_unique<Rows>()) {}
PacketReplyWriter::~PacketReplyWriter() = default;

void PacketReplyWriter::row(const Row& row) {
    using namespace packet_reply_cpp;
    Out& out = m_rows->out;
    // Rows are stored as finished CBOR arrays one after another, without the head of the array
    // around them, since the number of rows is known only in finish(). The width is not compared
    // with the fields here; decodePacketReply refuses a row that differs.
    out.head(4, quint64(row.size()));
    for (const QVariant& v : row)
        writeValue(out, v);
    ++m_count;
}

QByteArray PacketReplyWriter::finish(qint64 id, const DataPacket& packet) {
    using namespace packet_reply_cpp;
    for (const Row& r : packet.rows)
        row(r);
    // Cuts the spare bytes off the array; without this, rows.size() below would count filler and
    // copy it into the reply.
    m_rows->out.done();
    const QByteArray& rows = m_rows->bytes;
    QByteArray bytes;
    // An estimate for the part before the rows, 24 bytes a field. Longer field names merely make
    // the array grow.
    bytes.reserve(64 + packet.fields.size() * 24 + rows.size());
    Out out(bytes);
    out.head(5, 2);
    out.key("id");
    out.integer(id);
    out.key("result");
    out.head(5, 3);
    out.key("f");
    out.head(4, quint64(packet.fields.size()));
    for (const FieldDef& f : packet.fields) {
        out.head(4, 4);
        out.text(f.name);
        out.integer(int(f.type));
        out.integer(f.size);
        // readFields takes these bits apart again: a required key field that can be written gives
        // 1 + 4 = 5.
        out.integer((f.required ? 1 : 0) | (f.readOnly ? 2 : 0) | (f.inKey ? 4 : 0));
    }
    out.key("c");
    out.integer(packet.cursor);
    out.key("r");
    // The head gives the number of rows and their stored bytes follow unchanged, which together
    // make one complete CBOR array.
    out.head(4, quint64(m_count));
    out.put(rows.constData(), rows.size());
    out.done();
    // A fresh object rather than a cleared array, because Out keeps its own size and pointer. The
    // reference rows points into the old object and must not be used after this line.
    m_rows = std::make_unique<Rows>();
    m_count = 0;
    return bytes;
}

QByteArray encodePacketReply(qint64 id, const DataPacket& packet) {
    PacketReplyWriter writer;
    // A guess that spares most regrowth: ~12 bytes a cell.
    writer.reserveRows(packet.rows.size() * packet.fields.size() * 12);
    return writer.finish(id, packet);
}

void PacketReplyWriter::reserveRows(qsizetype bytes) {
    // Replacing m_rows would lose rows already written, so a call after the first row does
    // nothing.
    if (m_count == 0 && bytes > 0) {
        m_rows = std::make_unique<Rows>();
        // out was built before this reserve and its pointer is out of date, but its capacity is
        // still 0. The first write therefore goes through grow(), which fetches the new pointer
        // and takes up the reserved capacity.
        m_rows->bytes.reserve(bytes);
        m_rows->bytes.resize(0);
    }
}

DataPacket decodePacketReply(const QByteArray& payload, Reply& reply) {
    return decodePacketReply(payload, reply, nullptr);
}

// Walks the top-level map once and accepts its keys in any order, skipping unknown ones. The
// packet is the return value and reply.result stays unset; for a reply that holds just an error
// the packet is empty.
DataPacket decodePacketReply(const QByteArray& payload, Reply& reply, const std::function<void(qint64)>& cursorRead) {
    using namespace packet_reply_cpp;
    In in(payload);
    reply = Reply();
    DataPacket p;
    bool sawResult = false;
    bool sawFields = false;
    const quint64 keys = in.head(5, "map");
    for (quint64 k = 0; k < keys; ++k) {
        const QString key = in.text("key");
        if (key == u"id") {
            reply.id = in.integer("id");
        } else if (key == u"error") {
            // The presence of the key marks the failure, even when its map holds neither a code
            // nor a message.
            reply.failed = true;
            const quint64 n = in.head(5, "error");
            for (quint64 i = 0; i < n; ++i) {
                const QString name = in.text("error key");
                if (name == u"code")
                    reply.errorCode = in.text("error code");
                else if (name == u"message")
                    reply.errorMessage = in.text("error message");
                else
                    in.skip();
            }
        } else if (key == u"result") {
            sawResult = true;
            const quint64 n = in.head(5, "packet");
            for (quint64 i = 0; i < n; ++i) {
                const QString name = in.text("packet key");
                if (name == u"f") {
                    p.fields = readFields(in);
                    sawFields = true;
                } else if (name == u"c") {
                    p.cursor = in.integer("cursor");
                    // Called before the rows are decoded when the cursor precedes them, so a
                    // malformed row can still throw after the callback has run. Whatever the
                    // callback started must cope with that.
                    if (cursorRead)
                        cursorRead(p.cursor);
                } else if (name == u"r") {
                    // Fields come first in both writers; rows need them.
                    if (!sawFields)
                        fail(QStringLiteral("rows before their fields"));
                    const quint64 rows = in.head(4, "rows");
                    // The declared count reserves room for at most 1048576 rows; further rows are
                    // still read and make the list grow.
                    p.rows.reserve(qsizetype(qMin<quint64>(rows, 1u << 20)));
                    const qsizetype width = p.fields.size();
                    for (quint64 r = 0; r < rows; ++r) {
                        const quint64 cells = in.head(4, "row");
                        // An exact match is needed because the values carry no field names: the
                        // position of a value selects the field type it is decoded with.
                        if (cells != quint64(width))
                            fail(QStringLiteral("row has %1 values for %2 fields").arg(cells).arg(width));
                        Row row;
                        row.reserve(width);
                        for (qsizetype c = 0; c < width; ++c)
                            row.append(readValue(in, p.fields[c].type));
                        p.rows.append(std::move(row));
                    }
                } else {
                    in.skip();
                }
            }
        } else {
            in.skip();
        }
    }
    // An error reply needs no result, but a map with neither key is refused instead of passing for
    // an empty packet.
    if (!reply.failed && !sawResult)
        fail(QStringLiteral("malformed reply: no result"));
    return p;
}

} // namespace aq::protocol
