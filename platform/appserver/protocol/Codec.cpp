/*
 * Converts the application's values, data packets, deltas, row queries and call results to CBOR
 * and back, and wraps them in request and reply messages. Each structure has an encoder and a
 * decoder that must agree on short map keys and array positions, so a change to one side needs the
 * same change on the other. Incoming bytes may first pass scanCbor, which enforces limits without
 * building values; parseMap then builds the CBOR tree, and the decoders turn parts of it into C++
 * types. Field definitions steer row decoding, so they are decoded before the rows. Decoders
 * report malformed input by throwing through fail, while exceeded scan limits throw
 * CodecLimitError. No state is kept between calls, apart from the process-wide TZ setting.
 */
#include "platform/appserver/protocol/Codec.h"

#include "platform/common/LocalTime.h"

#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>
#include <QVarLengthArray>
#include <limits>

namespace aq::protocol {
namespace {
namespace codec_cpp {

// Wall-clock text with milliseconds and no zone or offset, so the receiver interprets it in its
// own local time. decodeValue reads it back through parseIsoDateTime rather than with this format.
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
// Used for both writing and parsing times, so a change here alters what decodeValue accepts as
// well as what encodeValue sends.
const QString kTimeFormat = QStringLiteral("HH:mm:ss.zzz");

[[noreturn]] void fail(const QString& what) { throw CodecError(what); }

// Tests the type before converting because toInteger would quietly turn a missing or wrong item
// into a default number. A map key that is absent arrives as Undefined and so fails here.
qint64 toInt(const QCborValue& v, const char* what) {
    if (!v.isInteger())
        fail(QStringLiteral("%1: integer expected").arg(QLatin1String(what)));
    return v.toInteger();
}

// Unlike toInt and toArray, this tolerates Null and Undefined and returns a null string, so an
// absent text member decodes as empty text instead of an error.
QString toText(const QCborValue& v, const char* what) {
    if (v.isNull() || v.isUndefined())
        return QString();
    if (!v.isString())
        fail(QStringLiteral("%1: text expected").arg(QLatin1String(what)));
    return v.toString();
}

QCborArray toArray(const QCborValue& v, const char* what) {
    if (!v.isArray())
        fail(QStringLiteral("%1: array expected").arg(QLatin1String(what)));
    return v.toArray();
}

// Reads count ASCII digits starting at from, or returns -1 at the first other character. The
// caller must have checked that the range lies inside the text. With count 0 the result is 0, and
// the short ranges used here cannot overflow an int.
int digits(QStringView t, qsizetype from, qsizetype count) {
    int v = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

} // namespace codec_cpp
} // namespace

// Accepts a date alone, or a date and time separated by a space or T, with optional seconds and
// fraction: 2024-05-06, 2024-05-06 07:08 and 2024-05-06T07:08:09.5 all parse. Failure is reported
// as an invalid QDateTime, not an exception, so callers must test isValid.
QDateTime parseIsoDateTime(QStringView t) {
    using namespace codec_cpp;
    t = t.trimmed();
    // The length test comes first because the separators are then read by index.
    if (t.size() < 10 || t[4] != u'-' || t[7] != u'-')
        return QDateTime();
    const QDate date(digits(t, 0, 4), digits(t, 5, 2), digits(t, 8, 2));
    if (!date.isValid())
        return QDateTime();
    // A bare date means local midnight.
    if (t.size() == 10)
        return localDateTime(date, QTime(0, 0));
    if (t.size() < 16 || (t[10] != u' ' && t[10] != u'T') || t[13] != u':')
        return QDateTime();
    const int h = digits(t, 11, 2), m = digits(t, 14, 2);
    // Seconds and milliseconds stay zero when the text stops at the minutes.
    int s = 0, ms = 0;
    if (t.size() >= 19) {
        if (t[16] != u':')
            return QDateTime();
        s = digits(t, 17, 2);
        // The length must exceed 20 so that at least one character follows the point before the
        // scan below reads it.
        if (t.size() > 20 && t[19] == u'.') {
            qsizetype n = 0;
            while (20 + n < t.size() && t[20 + n].isDigit())
                ++n;
            // At most three digits count and the rest are cut off, not rounded. Shorter fractions
            // are scaled to milliseconds: .5 gives 5 * 100 = 500, .25 gives 25 * 10 = 250, and
            // .123987 gives 123.
            const int frac = digits(t, 20, qMin<qsizetype>(n, 3));
            ms = n >= 3 ? frac : (n == 2 ? frac * 10 : frac * 100);
        }
    }
    // A part that digits refused is -1 here, which makes the QTime invalid, so the parts need no
    // separate checks.
    const QTime time(h, m, s, ms);
    if (!time.isValid())
        return QDateTime();
    return localDateTime(date, time);
}

void cacheLocalTimeZone() {
    // The static initialiser runs its body once per process, even with concurrent callers. Because
    // it changes the process environment, the first call belongs before other threads start
    // reading it.
    static const bool once = [] {
        // A TZ value that is already set wins. Otherwise TZ names the system zone file explicitly,
        // because glibc with TZ unset checks that file again on local time conversions.
        if (qEnvironmentVariableIsEmpty("TZ") && QFile::exists(QStringLiteral("/etc/localtime")))
            qputenv("TZ", ":/etc/localtime");
        return true;
    }();
    Q_UNUSED(once);
}

// Picks the CBOR form from the variant's runtime type. Types that plain CBOR items cannot tell
// apart from text or numbers travel under a tag, which decodeValue uses to restore them. Lists,
// maps and packets recurse through their own encoders, and a type not handled here throws.
QCborValue encodeValue(const QVariant& value) {
    using namespace codec_cpp;
    // A null loses its type on the wire and comes back as an invalid QVariant.
    if (!value.isValid() || value.isNull())
        return QCborValue(QCborValue::Null);
    const QMetaType type = value.metaType();
    // Custom types get their meta-type ids at run time, so they cannot be case labels and are
    // compared before the switch.
    if (type == QMetaType::fromType<aq::DataPacket>())
        return QCborValue(QCborTag(kTagDataPacket), encodePacket(value.value<aq::DataPacket>()));
    if (type == QMetaType::fromType<aq::Decimal>()) {
        const auto d = value.value<aq::Decimal>();
        // Written as an exponent and mantissa pair. The units are already scaled by kScale decimal
        // places, so the exponent is constant and no rounding happens.
        return QCborValue(QCborTag(kTagDecimalFraction), QCborArray{-aq::Decimal::kScale, qint64(d.units())});
    }
    switch (type.id()) {
    case QMetaType::Bool:
        return QCborValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return QCborValue(value.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        // CBOR integers are held as signed 64-bit values in Qt, so anything above
        // 9223372036854775807 would turn negative if it were cast without this test.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            fail(QStringLiteral("unsigned value out of range"));
        return QCborValue(qint64(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return QCborValue(value.toDouble());
    case QMetaType::QString:
        return QCborValue(value.toString());
    case QMetaType::QByteArray:
        return QCborValue(value.toByteArray());
    case QMetaType::QDate:
        return QCborValue(QCborTag(kTagFullDate), value.toDate().toString(Qt::ISODate));
    case QMetaType::QDateTime:
        return QCborValue(QCborTag(kTagLocalDateTime), value.toDateTime().toString(kDateTimeFormat));
    case QMetaType::QTime:
        return QCborValue(QCborTag(kTagLocalTime), value.toTime().toString(kTimeFormat));
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        // A string list becomes an ordinary array and therefore decodes as a QVariantList, not as
        // a QStringList.
        return encodeList(value.toList());
    case QMetaType::QVariantMap:
        return encodeMap(value.toMap());
    default:
        fail(QStringLiteral("value of type %1 cannot travel").arg(QLatin1String(type.name())));
    }
}

// Rebuilds a QVariant from the item alone, without knowing the expected type. Where a field
// definition is at hand, decodeValueAs calls this and then checks or adjusts the result.
QVariant decodeValue(const QCborValue& v) {
    using namespace codec_cpp;
    switch (v.type()) {
    case QCborValue::Null:
    case QCborValue::Undefined:
        return QVariant();
    case QCborValue::False:
        return false;
    case QCborValue::True:
        return true;
    case QCborValue::Integer: {
        const qint64 i = v.toInteger();
        // The sender's integer width is not on the wire, so the result depends on the value: 5
        // returns as int even if it was sent as a 64-bit integer, while 3000000000 returns as
        // qlonglong.
        if (i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max())
            return int(i);
        return qlonglong(i);
    }
    case QCborValue::Double:
        return v.toDouble();
    case QCborValue::String:
        return v.toString();
    case QCborValue::ByteArray:
        return v.toByteArray();
    case QCborValue::Array:
        return decodeList(v);
    case QCborValue::Map:
        return decodeMap(v);
    case QCborValue::Tag: {
        const quint64 tag = quint64(v.tag());
        const QCborValue inner = v.taggedValue();
        if (tag == kTagDecimalFraction) {
            const QCborArray a = toArray(inner, "decimal");
            if (a.size() != 2 || !a[0].isInteger() || !a[1].isInteger())
                fail(QStringLiteral("malformed decimal"));
            qint64 exp = a[0].toInteger();
            qint64 mant = a[1].toInteger();
            // Only our own scale and coarser are exact; anything else is refused.
            if (exp > 0 || exp < -aq::Decimal::kScale)
                fail(QStringLiteral("decimal exponent %1 not supported").arg(exp));
            // Rescales a coarser value to kScale places, one factor of ten per missing place. An
            // exponent two above -kScale runs the loop twice, so mantissa 1234 becomes 123400
            // units. The exponent check above also bounds the number of rounds.
            for (qint64 e = exp; e > -aq::Decimal::kScale; --e) {
                // Checked before multiplying because signed overflow is undefined. The limits
                // divided by ten are the outermost mantissas that can still take another factor of
                // ten.
                if (mant > std::numeric_limits<qint64>::max() / 10 || mant < std::numeric_limits<qint64>::min() / 10)
                    fail(QStringLiteral("decimal out of range"));
                mant *= 10;
            }
            return QVariant::fromValue(aq::Decimal::fromUnits(mant));
        }
        if (tag == kTagDataPacket)
            return QVariant::fromValue(decodePacket(inner));
        if (tag == kTagFullDate) {
            // toText turns a null into an empty string, which does not parse, so a tagged null
            // ends as a malformed date instead of a null value.
            const QDate d = QDate::fromString(toText(inner, "date"), Qt::ISODate);
            if (!d.isValid())
                fail(QStringLiteral("malformed date"));
            return d;
        }
        if (tag == kTagLocalDateTime) {
            const QDateTime dt = parseIsoDateTime(toText(inner, "date-time"));
            if (!dt.isValid())
                fail(QStringLiteral("malformed date-time"));
            return dt;
        }
        if (tag == kTagLocalTime) {
            const QTime t = QTime::fromString(toText(inner, "time"), kTimeFormat);
            if (!t.isValid())
                fail(QStringLiteral("malformed time"));
            return t;
        }
        fail(QStringLiteral("unknown tag %1").arg(tag));
    }
    default:
        // Tags that Qt converts into its own extended types while parsing, such as its URL and
        // UUID types, no longer have type Tag and end up here.
        fail(QStringLiteral("unsupported CBOR item"));
    }
}

// Checks a decoded value against the column type and evens out the integer widths that decodeValue
// picks by size. Null passes for each type; whether a field is required is not considered here.
QVariant decodeValueAs(const QCborValue& cbor, FieldType type) {
    using namespace codec_cpp;
    QVariant v = decodeValue(cbor);
    if (v.isNull())
        return v;
    switch (type) {
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::Memo:
        if (v.typeId() != QMetaType::QString)
            fail(QStringLiteral("text value expected"));
        return v;
    case FieldType::SmallInt:
    case FieldType::Integer:
        // decodeValue yields int whenever the value fits, so a LongLong here means that it is too
        // large: 3000000000 is refused.
        if (v.typeId() != QMetaType::Int)
            fail(QStringLiteral("integer value expected"));
        return v;
    case FieldType::LargeInt:
    case FieldType::AutoInc:
        if (v.typeId() != QMetaType::Int && v.typeId() != QMetaType::LongLong)
            fail(QStringLiteral("integer value expected"));
        // Widened even when the value is small, so that a column does not mix int and qlonglong
        // from row to row.
        return QVariant(v.toLongLong());
    case FieldType::Boolean:
        if (v.typeId() != QMetaType::Bool)
            fail(QStringLiteral("Boolean value expected"));
        return v;
    case FieldType::Float:
        // A whole number may arrive as a CBOR integer; it is accepted and converted so that the
        // column holds doubles throughout.
        if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
            return v.toDouble();
        if (v.typeId() != QMetaType::Double)
            fail(QStringLiteral("float value expected"));
        return v;
    case FieldType::Decimal:
        if (v.metaType() != QMetaType::fromType<aq::Decimal>())
            fail(QStringLiteral("decimal value expected"));
        return v;
    case FieldType::Date:
        if (v.typeId() != QMetaType::QDate)
            fail(QStringLiteral("date value expected"));
        return v;
    case FieldType::Time:
        if (v.typeId() != QMetaType::QTime)
            fail(QStringLiteral("time value expected"));
        return v;
    case FieldType::DateTime:
        if (v.typeId() != QMetaType::QDateTime)
            fail(QStringLiteral("date-time value expected"));
        return v;
    case FieldType::Blob:
        if (v.typeId() != QMetaType::QByteArray)
            fail(QStringLiteral("binary value expected"));
        return v;
    }
    // Reached when type holds a value outside the cases above, which return or throw.
    fail(QStringLiteral("unknown field type"));
}

QCborArray encodeList(const QVariantList& values) {
    QCborArray a;
    for (const QVariant& v : values)
        a.append(encodeValue(v));
    return a;
}

QVariantList decodeList(const QCborValue& value) {
    using namespace codec_cpp;
    QVariantList out;
    // A missing list counts as empty, while any other non-array item is an error raised by
    // toArray.
    if (value.isNull() || value.isUndefined())
        return out;
    for (const QCborValue& v : toArray(value, "list"))
        out.append(decodeValue(v));
    return out;
}

QCborMap encodeMap(const QVariantMap& values) {
    QCborMap m;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m.insert(it.key(), encodeValue(it.value()));
    return m;
}

QVariantMap decodeMap(const QCborValue& value) {
    using namespace codec_cpp;
    QVariantMap out;
    if (value.isNull() || value.isUndefined())
        return out;
    if (!value.isMap())
        fail(QStringLiteral("map expected"));
    const QCborMap m = value.toMap();
    for (auto it = m.cbegin(); it != m.cend(); ++it) {
        // CBOR permits keys of other types, but QVariantMap is keyed by text.
        if (!it.key().isString())
            fail(QStringLiteral("map keys must be texts"));
        out.insert(it.key().toString(), decodeValue(it.value()));
    }
    return out;
}

QCborValue encodeFields(const QList<FieldDef>& fields) {
    QCborArray a;
    for (const FieldDef& f : fields) {
        // Packs three booleans into bits: a required key field that is writable gives 1 + 4 = 5.
        // decodeFields tests the same bits, so their values are part of the wire format.
        const int flags = (f.required ? 1 : 0) | (f.readOnly ? 2 : 0) | (f.inKey ? 4 : 0);
        a.append(QCborArray{f.name, int(f.type), f.size, flags});
    }
    return a;
}

QList<FieldDef> decodeFields(const QCborValue& value) {
    using namespace codec_cpp;
    QList<FieldDef> out;
    for (const QCborValue& v : toArray(value, "fields")) {
        const QCborArray a = toArray(v, "field");
        if (a.size() != 4)
            fail(QStringLiteral("malformed field"));
        FieldDef f;
        f.name = toText(a[0], "field name");
        const qint64 t = toInt(a[1], "field type");
        // The range test relies on String and AutoInc being the first and last enumerators. A type
        // added outside that span would be refused, and reordering the enumeration changes the
        // meaning of the numbers sent.
        if (t < qint64(FieldType::String) || t > qint64(FieldType::AutoInc))
            fail(QStringLiteral("unknown field type %1").arg(t));
        f.type = FieldType(t);
        f.size = int(toInt(a[2], "field size"));
        const qint64 flags = toInt(a[3], "field flags");
        f.required = flags & 1;
        f.readOnly = flags & 2;
        f.inKey = flags & 4;
        out.append(f);
    }
    return out;
}

namespace {
namespace codec_cpp {

QCborArray encodeRow(const Row& row) {
    QCborArray a;
    for (const QVariant& v : row)
        a.append(encodeValue(v));
    return a;
}

// Values carry no names and are matched to fields by position. The count must therefore agree
// exactly, which also keeps the index into fields within range.
Row decodeRow(const QCborValue& value, const QList<FieldDef>& fields) {
    const QCborArray a = toArray(value, "row");
    if (a.size() != fields.size())
        fail(QStringLiteral("row has %1 values for %2 fields").arg(a.size()).arg(fields.size()));
    Row row;
    row.reserve(a.size());
    for (qsizetype i = 0; i < a.size(); ++i)
        row.append(decodeValueAs(a[i], fields[i].type));
    return row;
}

} // namespace codec_cpp
} // namespace

QCborValue encodePacket(const DataPacket& packet) {
    using namespace codec_cpp;
    QCborArray rows;
    for (const Row& r : packet.rows)
        rows.append(encodeRow(r));
    QCborMap m;
    // The cursor before the rows: a reader can ask for the next packet
    // before it decodes this one.
    m.insert(QStringLiteral("f"), encodeFields(packet.fields));
    // The cursor has its own key beside the rows. decodePacket requires it to be an integer, so
    // leaving it out makes the packet undecodable.
    m.insert(QStringLiteral("c"), packet.cursor);
    m.insert(QStringLiteral("r"), rows);
    return m;
}

DataPacket decodePacket(const QCborValue& value) {
    using namespace codec_cpp;
    if (!value.isMap())
        fail(QStringLiteral("data packet expected"));
    const QCborMap m = value.toMap();
    DataPacket p;
    // Must come before the rows: decodeRow needs the field types to check each value and the field
    // count to check each row.
    p.fields = decodeFields(m.value(QStringLiteral("f")));
    for (const QCborValue& r : toArray(m.value(QStringLiteral("r")), "rows"))
        p.rows.append(decodeRow(r, p.fields));
    p.cursor = toInt(m.value(QStringLiteral("c")), "cursor");
    return p;
}

QCborValue encodeDelta(const Delta& delta) {
    using namespace codec_cpp;
    QCborArray rows;
    for (const DeltaRow& r : delta.rows) {
        QCborArray changed;
        for (bool c : r.changed)
            changed.append(c);
        // The four positions are state, old values, new values and changed flags. A side with no
        // values is written as an empty array, which keeps the positions fixed.
        rows.append(QCborArray{int(r.state), encodeRow(r.oldValues), encodeRow(r.newValues), changed});
    }
    QCborArray details;
    // Detail deltas nest recursively, each with its own table name and field list.
    for (const Delta& d : delta.details)
        details.append(encodeDelta(d));
    QCborMap m;
    m.insert(QStringLiteral("t"), delta.table);
    m.insert(QStringLiteral("f"), encodeFields(delta.fields));
    m.insert(QStringLiteral("r"), rows);
    m.insert(QStringLiteral("d"), details);
    return m;
}

Delta decodeDelta(const QCborValue& value) {
    using namespace codec_cpp;
    if (!value.isMap())
        fail(QStringLiteral("delta expected"));
    const QCborMap m = value.toMap();
    Delta d;
    d.table = toText(m.value(QStringLiteral("t")), "delta table");
    d.fields = decodeFields(m.value(QStringLiteral("f")));
    for (const QCborValue& rv : toArray(m.value(QStringLiteral("r")), "delta rows")) {
        const QCborArray a = toArray(rv, "delta row");
        if (a.size() != 4)
            fail(QStringLiteral("malformed delta row"));
        DeltaRow r;
        const qint64 state = toInt(a[0], "row state");
        // Keeps the cast to RowState below within the values 0 to 3.
        if (state < 0 || state > 3)
            fail(QStringLiteral("unknown row state %1").arg(state));
        r.state = RowState(state);
        // An empty array means that this side of the row is absent. Without the test, decodeRow
        // would reject it for having 0 values against the delta's fields. The new values below
        // follow the same rule.
        if (!toArray(a[1], "old values").isEmpty())
            r.oldValues = decodeRow(a[1], d.fields);
        if (!toArray(a[2], "new values").isEmpty())
            r.newValues = decodeRow(a[2], d.fields);
        for (const QCborValue& c : toArray(a[3], "changed"))
            r.changed.append(c.toBool());
        d.rows.append(r);
    }
    for (const QCborValue& dv : toArray(m.value(QStringLiteral("d")), "details"))
        d.details.append(decodeDelta(dv));
    return d;
}

QCborValue encodeApplyResult(const ApplyResult& result) {
    QCborArray errors;
    // Errors go out as table, row and message by position; decodeApplyResult insists on exactly
    // these three.
    for (const ReconcileError& e : result.errors)
        errors.append(QCborArray{e.table, e.row, e.message});
    QCborMap m;
    m.insert(QStringLiteral("n"), result.applied);
    m.insert(QStringLiteral("e"), errors);
    return m;
}

ApplyResult decodeApplyResult(const QCborValue& value) {
    using namespace codec_cpp;
    if (!value.isMap())
        fail(QStringLiteral("apply result expected"));
    const QCborMap m = value.toMap();
    ApplyResult r;
    r.applied = int(toInt(m.value(QStringLiteral("n")), "applied"));
    for (const QCborValue& ev : toArray(m.value(QStringLiteral("e")), "errors")) {
        const QCborArray a = toArray(ev, "error");
        if (a.size() != 3)
            fail(QStringLiteral("malformed reconcile error"));
        r.errors.append(ReconcileError{toText(a[0], "table"), int(toInt(a[1], "row")), toText(a[2], "message")});
    }
    return r;
}

namespace {
namespace codec_cpp {

// The root condition has depth 0, so 33 levels in total are accepted. The limit bounds the
// recursion in decodeCondition and with it the stack that one message can use.
constexpr int kMaxConditionDepth = 32;

// Writes the operator unconditionally and leaves out an empty field, value list or child list.
// decodeCondition keeps the defaults for absent keys, so leaf and group conditions share one
// format.
QCborValue encodeCondition(const Condition& c) {
    QCborMap m;
    m.insert(QStringLiteral("o"), int(c.op));
    if (!c.field.isEmpty())
        m.insert(QStringLiteral("f"), c.field);
    if (!c.values.isEmpty())
        m.insert(QStringLiteral("v"), encodeList(c.values));
    if (!c.children.isEmpty()) {
        QCborArray children;
        for (const Condition& child : c.children)
            children.append(encodeCondition(child));
        m.insert(QStringLiteral("c"), children);
    }
    return m;
}

Condition decodeCondition(const QCborValue& value, int depth) {
    if (depth > kMaxConditionDepth)
        fail(QStringLiteral("condition nested too deep"));
    if (!value.isMap())
        fail(QStringLiteral("condition expected"));
    const QCborMap m = value.toMap();
    Condition c;
    const qint64 op = toInt(m.value(QStringLiteral("o")), "condition operator");
    if (op < 0 || op > 255)
        fail(QStringLiteral("unknown condition operator %1").arg(op));
    c.op = CondOp(op);
    const QCborValue f = m.value(QStringLiteral("f"));
    if (!f.isUndefined())
        c.field = toText(f, "condition field");
    const QCborValue v = m.value(QStringLiteral("v"));
    if (!v.isUndefined())
        c.values = decodeList(v);
    const QCborValue children = m.value(QStringLiteral("c"));
    if (!children.isUndefined())
        for (const QCborValue& child : toArray(children, "condition children"))
            c.children.append(decodeCondition(child, depth + 1));
    return c;
}

} // namespace codec_cpp
} // namespace

// Keys have meaning only within their own map: o is the ordering here but the operator inside a
// condition. A query without filter or order is sent as Null, which decodeRowQuery turns back into
// a default query.
QCborValue encodeRowQuery(const RowQuery& query) {
    using namespace codec_cpp;
    if (query.isEmpty())
        return QCborValue(QCborValue::Null);
    QCborMap m;
    if (!query.where.isEmpty())
        m.insert(QStringLiteral("w"), encodeCondition(query.where));
    if (!query.order.isEmpty()) {
        QCborArray order;
        for (const OrderBy& o : query.order)
            order.append(QCborArray{o.field, o.descending});
        m.insert(QStringLiteral("o"), order);
    }
    return m;
}

RowQuery decodeRowQuery(const QCborValue& value) {
    using namespace codec_cpp;
    RowQuery q;
    if (value.isNull() || value.isUndefined())
        return q;
    if (!value.isMap())
        fail(QStringLiteral("row query expected"));
    const QCborMap m = value.toMap();
    const QCborValue w = m.value(QStringLiteral("w"));
    if (!w.isUndefined())
        q.where = decodeCondition(w, 0);
    const QCborValue o = m.value(QStringLiteral("o"));
    if (!o.isUndefined()) {
        for (const QCborValue& item : toArray(o, "order")) {
            const QCborArray a = toArray(item, "order field");
            if (a.size() != 2)
                fail(QStringLiteral("malformed order field"));
            q.order.append(OrderBy{toText(a[0], "order field"), a[1].toBool()});
        }
    }
    return q;
}

QCborValue encodeCallResult(const CallResult& result) {
    QCborMap m;
    // The packet goes in without its tag because its key already tells the reader what it is. The
    // tag is needed where a packet travels as a general value through encodeValue.
    m.insert(QStringLiteral("d"), encodePacket(result.data));
    m.insert(QStringLiteral("v"), encodeValue(result.returnValue));
    m.insert(QStringLiteral("o"), encodeList(result.outputs));
    return m;
}

CallResult decodeCallResult(const QCborValue& value) {
    using namespace codec_cpp;
    if (!value.isMap())
        fail(QStringLiteral("call result expected"));
    const QCborMap m = value.toMap();
    CallResult r;
    // The packet is mandatory, whereas a missing return value decodes to an invalid QVariant and
    // missing outputs to an empty list.
    r.data = decodePacket(m.value(QStringLiteral("d")));
    r.returnValue = decodeValue(m.value(QStringLiteral("v")));
    r.outputs = decodeList(m.value(QStringLiteral("o")));
    return r;
}

namespace {
namespace codec_cpp {

// Common entry for requests and replies. It builds the whole CBOR tree in memory, which is why the
// limited decodeRequest scans the bytes first.
QCborMap parseMap(const QByteArray& payload) {
    QCborParserError error;
    const QCborValue v = QCborValue::fromCbor(payload, &error);
    if (error.error != QCborError::NoError)
        fail(QStringLiteral("invalid CBOR: %1").arg(error.errorString()));
    if (!v.isMap())
        fail(QStringLiteral("message must be a map"));
    return v.toMap();
}

} // namespace codec_cpp
} // namespace

QByteArray encodeRequest(const Request& request) {
    QCborMap m;
    m.insert(QStringLiteral("id"), request.id);
    m.insert(QStringLiteral("op"), request.op);
    m.insert(QStringLiteral("args"), request.args);
    return QCborValue(m).toCbor();
}

namespace {
namespace codec_cpp {

// One open container while scanning: definite ones count down the items
// still expected, indefinite ones count up until their break.
struct ScanFrame {
    qint64 left = 0;      ///< definite: items still expected; indefinite: items seen
    bool indefinite = false;
    bool isMap = false;
    int chunkMajor = -1;  ///< indefinite string: the major type its chunks must have
};



} // namespace codec_cpp
} // namespace

// Walks the encoded bytes once, checking structure and limits without building values. An explicit
// stack of open containers replaces recursion, so nesting in the message does not consume the call
// stack. Each outer round reads one item header or break; the inner loop then credits completed
// items to their containers. It returns when the top-level item ends exactly at the last byte, and
// throws otherwise.
CborScan scanCbor(const QByteArray& payload, const DecodeLimits& limits) {
    using namespace codec_cpp;
    const auto* p = reinterpret_cast<const uchar*>(payload.constData());
    const auto* const end = p + payload.size();
    QVarLengthArray<ScanFrame, 16> stack;
    CborScan scan;
    // The request's "id": an integer member of a top-level map.
    bool topIsMap = false;
    qint64 topIndex = 0;
    bool afterIdKey = false;

    for (;;) {
        if (p == end)
            fail(QStringLiteral("invalid CBOR: truncated"));
        const uchar initial = *p++;
        // The top three bits of the first byte give the major type and the low five the length
        // information: 0x19 is major 0 with info 25.
        const int major = initial >> 5;
        const int info = initial & 0x1f;
        // What the completed item was, for the "id" member.
        bool idKey = false;
        bool isInt = false;
        qint64 intValue = 0;

        if (initial == 0xff) {
            // A break may close only an indefinite container. A definite one, or a tag still
            // waiting for its content, makes it an error.
            if (stack.isEmpty() || !stack.back().indefinite)
                fail(QStringLiteral("invalid CBOR: unexpected break"));
            // Indefinite maps count keys and values separately, so an odd count means that the
            // last key has no value.
            if (stack.back().isMap && stack.back().left % 2 != 0)
                fail(QStringLiteral("invalid CBOR: map without a value for its last key"));
            stack.pop_back();
        } else {
            // Counted before the item is examined, so an oversized message stops at the first item
            // over the limit. The exception carries the request id found so far, which depends on
            // the id preceding that point.
            if (++scan.items > limits.maxItems)
                throw CodecLimitError(QStringLiteral("message holds more than %1 items").arg(limits.maxItems),
                                      scan.requestId);
            quint64 value = 0;
            const bool indefinite = info == 31;
            if (info < 24) {
                value = quint64(info);
            } else if (info <= 27) {
                // Info 24 to 27 means 1, 2, 4 or 8 following bytes, most significant first. For
                // 0x19 0x01 0xF4, info 25 gives two bytes and the value 500.
                const int bytes = 1 << (info - 24);
                if (end - p < bytes)
                    fail(QStringLiteral("invalid CBOR: truncated"));
                for (int i = 0; i < bytes; ++i)
                    value = (value << 8) | *p++;
            } else if (!indefinite || major < 2 || major > 5) {
                fail(QStringLiteral("invalid CBOR: reserved additional information %1").arg(info));
            }
            // Chunks of an indefinite string must be definite strings of the same kind, so text
            // inside a byte string or a nested indefinite string is refused.
            if (!stack.isEmpty() && stack.back().chunkMajor >= 0 && (major != stack.back().chunkMajor || indefinite))
                fail(QStringLiteral("invalid CBOR: bad chunk in an indefinite string"));
            const quint64 remaining = quint64(end - p);
            bool opened = false;
            switch (major) {
            case 0:
            case 1:
                isInt = value <= quint64(std::numeric_limits<qint64>::max());
                // CBOR stores a negative n as -1 - n, so a stored 499 means -500. A value too
                // large for qint64 leaves isInt false, and intValue is then ignored.
                intValue = major == 0 ? qint64(value) : -1 - qint64(value);
                break;
            case 2:
            case 3:
                if (indefinite) {
                    stack.append(ScanFrame{0, true, false, major});
                    opened = true;
                } else {
                    // This check must come before the key comparison and the skip: it guarantees
                    // that p[0] and p[1] exist for a length of 2 and that p does not pass the end.
                    if (value > remaining)
                        fail(QStringLiteral("invalid CBOR: string longer than the message"));
                    idKey = major == 3 && value == 2 && p[0] == 'i' && p[1] == 'd';
                    p += value;
                }
                break;
            case 4:
            case 5: {
                if (scan.items == 1)
                    topIsMap = major == 5;
                // Every item takes at least one byte: a longer count is a lie
                // that must not make anyone reserve memory for it.
                if (!indefinite && (value > remaining || (major == 5 && value * 2 > remaining)))
                    fail(QStringLiteral("invalid CBOR: container longer than the message"));
                const qint64 count = major == 5 ? qint64(value) * 2 : qint64(value);
                // An empty definite container is complete at once. Pushing a frame for it would
                // make the next item in the message count as its content.
                if (indefinite || count > 0) {
                    stack.append(ScanFrame{indefinite ? 0 : count, indefinite, major == 5, -1});
                    opened = true;
                }
                break;
            }
            case 6:
                // A tag is treated as a container for exactly one item, so it also adds a level to
                // the depth.
                stack.append(ScanFrame{1, false, false, -1});
                opened = true;
                break;
            default:
                break; // simple values and floats: their bytes were read above
            }
            // Only a new maximum needs testing. Tags and indefinite strings count as levels, while
            // empty definite containers do not because they are never pushed.
            if (stack.size() > scan.depth) {
                scan.depth = int(stack.size());
                if (scan.depth > limits.maxDepth)
                    throw CodecLimitError(QStringLiteral("message nests deeper than %1").arg(limits.maxDepth),
                                          scan.requestId);
            }
            // An opened container is not complete until its contents are, so it must not be
            // credited to its parent yet.
            if (opened)
                continue;
        }
        // An item is complete: count it in its container, closing each
        // definite container it completes (which is then a complete item too).
        for (;;) {
            if (stack.isEmpty()) {
                if (p != end)
                    fail(QStringLiteral("invalid CBOR: bytes after the message"));
                return scan;
            }
            // With one frame open, the finished item is a direct member of the top-level map. Even
            // positions are keys and odd ones values, so in {"id": 7} position 0 sets afterIdKey
            // and position 1 stores 7.
            if (stack.size() == 1 && topIsMap) {
                if (topIndex % 2 == 0)
                    afterIdKey = idKey;
                else if (afterIdKey && isInt)
                    scan.requestId = intValue;
                ++topIndex;
            }
            ScanFrame& f = stack.back();
            // Indefinite containers end at their break, so the count only rises here, for the
            // parity test on maps.
            if (f.indefinite) {
                ++f.left;
                break;
            }
            if (--f.left > 0)
                break;
            stack.pop_back();
            // The item now completed is the container just closed, not the last item inside it.
            // Without the reset, a tagged integer or an array ending in one could pass for the
            // request id.
            idKey = false;
            isInt = false;
        }
    }
}

Request decodeRequest(const QByteArray& payload, const DecodeLimits& limits) {
    // Called for its exceptions alone; the result is not needed. It has to run before the parse,
    // which would otherwise allocate the tree before any limit applied.
    scanCbor(payload, limits);
    return decodeRequest(payload);
}

Request decodeRequest(const QByteArray& payload) {
    using namespace codec_cpp;
    const QCborMap m = parseMap(payload);
    Request r;
    r.id = toInt(m.value(QStringLiteral("id")), "id");
    r.op = toText(m.value(QStringLiteral("op")), "op");
    const QCborValue args = m.value(QStringLiteral("args"));
    // Absent arguments leave an empty array, but a present non-array, including Null, is an error.
    // The elements stay as CBOR values for later decoding.
    if (!args.isUndefined())
        r.args = toArray(args, "args");
    return r;
}

QByteArray encodeReply(const Reply& reply) {
    QCborMap m;
    m.insert(QStringLiteral("id"), reply.id);
    // A reply holds either an error map or a result, never both, and decodeReply tells them apart
    // by the error key.
    if (reply.failed) {
        QCborMap e;
        e.insert(QStringLiteral("code"), reply.errorCode);
        e.insert(QStringLiteral("message"), reply.errorMessage);
        m.insert(QStringLiteral("error"), e);
    } else {
        m.insert(QStringLiteral("result"), reply.result);
    }
    return QCborValue(m).toCbor();
}

Reply decodeReply(const QByteArray& payload) {
    using namespace codec_cpp;
    const QCborMap m = parseMap(payload);
    Reply r;
    r.id = toInt(m.value(QStringLiteral("id")), "id");
    const QCborValue e = m.value(QStringLiteral("error"));
    // Failure is recognised by error being a map. Otherwise the result is taken as it stands, and
    // a missing one remains an Undefined CBOR value.
    if (e.isMap()) {
        r.failed = true;
        r.errorCode = toText(e.toMap().value(QStringLiteral("code")), "error code");
        r.errorMessage = toText(e.toMap().value(QStringLiteral("message")), "error message");
    } else {
        r.result = m.value(QStringLiteral("result"));
    }
    return r;
}

} // namespace aq::protocol
