/*
 * Converts a StoredPacket to bytes and back in two forms: an XML data packet, and a binary form
 * with a 16-byte header before a checksummed QDataStream payload. read() chooses the reader by the
 * leading four bytes. Both forms put the field definitions before the rows, and both readers
 * depend on that order, because a value is decoded by its field's type. A modified row is stored
 * as two sets of values, the original first. The readers fill a local packet and leave through
 * fail() on input they reject, so the caller never receives a half-read packet.
 */
#include "platform/dataset/DataPacketFile.h"

#include "platform/dataset/DataSetError.h"
#include "platform/dataset/FieldValue.h"
#include "platform/common/PlainText.h"

#include <QBuffer>
#include <array>
#include <QDataStream>
#include <QDateTime>
#include <QLocale>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace aq::packetfile {

namespace {

// Has no terminating zero, so its users pass the length 4 themselves.
constexpr char kMagic[4] = {'A', 'Q', 'D', 'S'};
// readBinary refuses 0 and anything above this number. A changed payload layout needs a higher
// one, or existing files would be decoded by the wrong rules.
constexpr quint16 kBinaryVersion = 1;
// 4 bytes of magic, 2 of version, 2 of flags, 4 of payload length and 4 of checksum; it must
// follow what writeBinary puts before the payload.
constexpr int kHeaderSize = 16;

// Being noreturn, it lets callers go on without a return after a failed check, as readXml does
// when it dereferences the optional field type.
[[noreturn]] void fail(const QString& why)
{
    throw DataSetError(DataSetError::Kind::File, QStringLiteral("Not a readable dataset file: %1").arg(why));
}

// --- XML ---------------------------------------------------------------------

struct XmlType {
    const char* fieldtype;
    // Null when the fieldtype alone identifies the type; writeXml then leaves the SUBTYPE
    // attribute out.
    const char* subtype;
};

// Each pair must lead back to the same type through fieldTypeOf. Integer and AutoInc share i4, and
// Blob and Memo share bin.hex, so there the subtype carries the difference.
XmlType xmlType(FieldType t)
{
    switch (t) {
    case FieldType::String: return {"string", nullptr};
    case FieldType::WideString: return {"string.uni", nullptr};
    case FieldType::SmallInt: return {"i2", nullptr};
    case FieldType::Integer: return {"i4", nullptr};
    case FieldType::LargeInt: return {"i8", nullptr};
    case FieldType::Boolean: return {"boolean", nullptr};
    case FieldType::Float: return {"r8", nullptr};
    case FieldType::Decimal: return {"fixed", nullptr};
    case FieldType::Date: return {"date", nullptr};
    case FieldType::Time: return {"time", nullptr};
    case FieldType::DateTime: return {"dateTime", nullptr};
    case FieldType::Blob: return {"bin.hex", "Binary"};
    case FieldType::Memo: return {"bin.hex", "Text"};
    case FieldType::AutoInc: return {"i4", "Autoinc"};
    }
    return {"string", nullptr};
}

std::optional<FieldType> fieldTypeOf(QStringView fieldtype, QStringView subtype)
{
    // Must come before the table lookup: i4 with the subtype Autoinc would otherwise be found
    // there as a plain Integer.
    if (subtype.compare(QLatin1String("Autoinc"), Qt::CaseInsensitive) == 0)
        return FieldType::AutoInc;
    if (fieldtype == QLatin1String("bin.hex"))
        return subtype.compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0 ? FieldType::Memo : FieldType::Blob;
    // Accepts more names than xmlType writes. Unsigned types go to a signed type that holds their
    // whole range: ui2 reaches 65535, too much for a SmallInt, so it becomes Integer, and ui4
    // becomes LargeInt.
    static const std::pair<const char*, FieldType> kTypes[] = {
        {"string", FieldType::String}, {"string.uni", FieldType::WideString}, {"i1", FieldType::SmallInt},
        {"ui1", FieldType::SmallInt}, {"i2", FieldType::SmallInt}, {"ui2", FieldType::Integer},
        {"i4", FieldType::Integer}, {"ui4", FieldType::LargeInt}, {"i8", FieldType::LargeInt},
        {"boolean", FieldType::Boolean}, {"r8", FieldType::Float}, {"r4", FieldType::Float},
        {"fixed", FieldType::Decimal}, {"fixedFMT", FieldType::Decimal}, {"date", FieldType::Date},
        {"time", FieldType::Time}, {"dateTime", FieldType::DateTime}, {"SQLdateTime", FieldType::DateTime}};
    for (const auto& [name, type] : kTypes) {
        if (fieldtype == QLatin1String(name))
            return type;
    }
    return std::nullopt;
}

// Expects a value that is not null; writeRow filters nulls out first. The formats here and those
// in parseXmlValue must change together.
QString xmlValue(FieldType t, const QVariant& v)
{
    switch (t) {
    case FieldType::Boolean: return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    // Writes the fewest digits that still read back as the same double, so 0.1 stays 0.1 and
    // nothing is lost to rounding.
    case FieldType::Float: return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case FieldType::Decimal: return v.value<Decimal>().toString();
    case FieldType::Date: return v.toDate().toString(QStringLiteral("yyyyMMdd"));
    // The milliseconds follow the seconds without a separator: 14:05:09.250 becomes 14:05:09250.
    case FieldType::Time: return v.toTime().toString(QStringLiteral("hh:mm:sszzz"));
    // Neither zone nor offset is written, and QDateTime::fromString takes such text as local time,
    // so what is kept is the clock reading.
    case FieldType::DateTime: return v.toDateTime().toString(QStringLiteral("yyyyMMddThh:mm:sszzz"));
    case FieldType::Blob: return QString::fromLatin1(v.toByteArray().toBase64());
    // Going through UTF-8 and base64 lets the text hold control characters that XML forbids, which
    // is why fileFields turns unfit text fields into memos.
    case FieldType::Memo: return QString::fromLatin1(v.toString().toUtf8().toBase64());
    default: return fieldvalue::toText(t, v);
    }
}

// The result counts only while `ok` is true. Nulls do not come here, since they have no attribute;
// an empty attribute is an empty string for a text field but an error for an integer.
QVariant parseXmlValue(FieldType t, const QString& s, bool* ok)
{
    *ok = true;
    switch (t) {
    case FieldType::String:
    case FieldType::WideString:
        return s;
    case FieldType::SmallInt:
    case FieldType::Integer: {
        const int n = s.toInt(ok);
        // toInt checks only the 32-bit range, so 32768 parses and has to be refused here for a
        // SmallInt. After a failed parse n is 0, which leaves `ok` false.
        if (t == FieldType::SmallInt && (n < -32768 || n > 32767))
            *ok = false;
        return n;
    }
    case FieldType::LargeInt:
    // AutoInc is read with 64 bits like LargeInt, although xmlType declares it as i4.
    case FieldType::AutoInc:
        return s.toLongLong(ok);
    case FieldType::Boolean:
        if (s.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
            return false;
        *ok = false;
        return QVariant();
    case FieldType::Float:
        return s.toDouble(ok);
    case FieldType::Decimal: {
        const auto d = Decimal::parse(s);
        *ok = d.has_value();
        return d ? QVariant::fromValue(*d) : QVariant();
    }
    case FieldType::Date: {
        const QDate d = QDate::fromString(s, QStringLiteral("yyyyMMdd"));
        *ok = d.isValid();
        return d;
    }
    case FieldType::Time: {
        QTime tm = QTime::fromString(s, QStringLiteral("hh:mm:sszzz"));
        // The first format demands three digits of milliseconds, so a time without them, such as
        // 14:05:09, gets a second try.
        if (!tm.isValid())
            tm = QTime::fromString(s, QStringLiteral("hh:mm:ss"));
        *ok = tm.isValid();
        return tm;
    }
    case FieldType::DateTime: {
        QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyyMMddThh:mm:sszzz"));
        if (!dt.isValid())
            dt = QDateTime::fromString(s, QStringLiteral("yyyyMMddThh:mm:ss"));
        *ok = dt.isValid();
        return dt;
    }
    case FieldType::Blob:
    case FieldType::Memo: {
        // Without the abort option Qt skips characters that are not base64 and returns the rest,
        // so a damaged value would pass as a shorter one.
        const auto r = QByteArray::fromBase64Encoding(s.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        *ok = bool(r);
        if (!*ok)
            return QVariant();
        return t == FieldType::Blob ? QVariant(*r) : QVariant(QString::fromUtf8(*r));
    }
    }
    *ok = false;
    return QVariant();
}

/// The fields as the file declares them: a text field holding a value XML
/// cannot carry is written as a text memo (its values base64-encoded), so
/// that no character is lost on the way to the file and back.
QList<FieldDef> fileFields(const StoredPacket& p)
{
    QList<FieldDef> fields = p.fields;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (fields[i].type != FieldType::String && fields[i].type != FieldType::WideString)
            continue;
        // True when a row's value can stay plain text. A null or a value past the end of the row
        // gets no attribute, so it cannot be a problem; a negative result of xmlUnfitAt counts as
        // fit.
        const auto holds = [i](const Row& values) {
            return i >= values.size() || values[i].isNull() || xmlUnfitAt(values[i].toString()) < 0;
        };
        for (const StoredRow& r : p.rows) {
            // The original values are checked too, because a modified row writes both sets under
            // the same field declaration.
            if (!holds(r.values) || !holds(r.original)) {
                // The type is declared once per field, so a single unfit value switches the whole
                // column. Read back, the field is a Memo and, having no WIDTH, has lost its size.
                fields[i].type = FieldType::Memo;
                break;
            }
        }
    }
    return fields;
}

void writeRow(QXmlStreamWriter& w, const QList<FieldDef>& fields, const Row& values, int rowState)
{
    w.writeEmptyElement(QStringLiteral("ROW"));
    // An unchanged row carries no RowState, and readXml starts from 0 when the attribute is
    // absent.
    if (rowState != 0)
        w.writeAttribute(QStringLiteral("RowState"), QString::number(rowState));
    for (qsizetype i = 0; i < fields.size() && i < values.size(); ++i) {
        const QVariant& v = values[i];
        // Leaving the attribute out is how the XML form says null. Writing it anyway would turn a
        // null integer or Boolean into a real value on reading.
        if (!v.isValid() || v.isNull())
            continue;
        w.writeAttribute(fields[i].name, xmlValue(fields[i].type, v));
    }
}

} // namespace

QByteArray writeXml(const StoredPacket& packet)
{
    StoredPacket p = packet;
    // The packet is copied because the field types may differ in the file; the caller's packet
    // keeps its own.
    p.fields = fileFields(packet);
    QByteArray out("<?xml version=\"1.0\" standalone=\"yes\"?>");
    QBuffer buf(&out);
    // Append starts the writer behind the XML declaration already in `out`; otherwise writing
    // would begin at position 0, over that text.
    buf.open(QIODevice::WriteOnly | QIODevice::Append);
    QXmlStreamWriter w(&buf);
    w.writeStartElement(QStringLiteral("DATAPACKET"));
    w.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
    w.writeStartElement(QStringLiteral("METADATA"));
    w.writeStartElement(QStringLiteral("FIELDS"));
    QStringList keys;
    for (qsizetype i = 0; i < p.fields.size(); ++i) {
        const FieldDef& f = p.fields[i];
        const XmlType t = xmlType(f.type);
        w.writeEmptyElement(QStringLiteral("FIELD"));
        w.writeAttribute(QStringLiteral("attrname"), f.name);
        w.writeAttribute(QStringLiteral("fieldtype"), QLatin1String(t.fieldtype));
        if (f.type == FieldType::Decimal) {
            // Four decimals match the unit of 0.0001 in which a Decimal counts.
            w.writeAttribute(QStringLiteral("DECIMALS"), QStringLiteral("4"));
            w.writeAttribute(QStringLiteral("WIDTH"), QStringLiteral("19"));
        } else if (f.type == FieldType::String && f.size > 0) {
            w.writeAttribute(QStringLiteral("WIDTH"), QString::number(f.size));
        } else if (f.type == FieldType::WideString && f.size > 0) {
            // Wide text doubles its size here and readXml halves it again: size 20 is written as
            // WIDTH 40 and comes back as 20.
            w.writeAttribute(QStringLiteral("WIDTH"), QString::number(f.size * 2));
        }
        if (f.required)
            w.writeAttribute(QStringLiteral("required"), QStringLiteral("true"));
        if (f.readOnly)
            w.writeAttribute(QStringLiteral("readonly"), QStringLiteral("true"));
        if (t.subtype)
            w.writeAttribute(QStringLiteral("SUBTYPE"), QLatin1String(t.subtype));
        // Key fields are listed by 1-based position, so a key made of the first and third field
        // gives "1 3".
        if (f.inKey)
            keys << QString::number(i + 1);
    }
    w.writeEndElement(); // FIELDS
    // Has to follow FIELDS, because readXml sets the key flags on fields it has already read.
    w.writeEmptyElement(QStringLiteral("PARAMS"));
    if (!keys.isEmpty())
        w.writeAttribute(QStringLiteral("PRIMARY_KEY"), keys.join(QLatin1Char(' ')));
    w.writeEndElement(); // METADATA
    w.writeStartElement(QStringLiteral("ROWDATA"));
    for (const StoredRow& r : p.rows) {
        // The state numbers are the ones readXml decodes. A deleted row writes only its `values`;
        // its `original` is not stored.
        switch (r.state) {
        case RowState::Unchanged: writeRow(w, p.fields, r.values, 0); break;
        case RowState::Inserted: writeRow(w, p.fields, r.values, 4); break;
        case RowState::Deleted: writeRow(w, p.fields, r.values, 2); break;
        case RowState::Modified:
            // These two rows must stay adjacent and in this order: after a row with state 1,
            // readXml accepts nothing but state 8.
            writeRow(w, p.fields, r.original, 1);
            writeRow(w, p.fields, r.values, 8);
            break;
        }
    }
    w.writeEndElement(); // ROWDATA
    w.writeEndElement(); // DATAPACKET
    buf.close();
    return out;
}

// Walks the document one nesting level per loop. Unknown sections are skipped, but an unknown
// element inside FIELDS or ROWDATA, or an unknown attribute of a row, fails the read.
StoredPacket readXml(const QByteArray& bytes)
{
    StoredPacket p;
    QXmlStreamReader r(bytes);
    // Moves to the next child element; false at the parent's end tag, at the end of the document
    // or on a parse error. The caller must consume a child up to its end tag before the next call,
    // or that tag would be taken for the parent's.
    auto nextElement = [&r]() -> bool {
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement())
                return true;
            if (r.isEndElement())
                return false;
        }
        return false;
    };
    if (!nextElement() || r.name() != QLatin1String("DATAPACKET"))
        fail(r.hasError() ? r.errorString() : QStringLiteral("no DATAPACKET element"));
    bool sawFields = false;
    bool sawRows = false;
    // True between the two halves of a modified row, while `original` holds the first half.
    bool pendingOriginal = false;
    StoredRow original;
    int rowNo = 0;
    while (nextElement()) {
        if (r.name() == QLatin1String("METADATA")) {
            while (nextElement()) {
                if (r.name() == QLatin1String("FIELDS")) {
                    sawFields = true;
                    while (nextElement()) {
                        if (r.name() != QLatin1String("FIELD"))
                            fail(QStringLiteral("unexpected element %1 in FIELDS").arg(r.name()));
                        const auto a = r.attributes();
                        FieldDef f;
                        f.name = a.value(QLatin1String("attrname")).toString();
                        const auto type = fieldTypeOf(a.value(QLatin1String("fieldtype")), a.value(QLatin1String("SUBTYPE")));
                        if (f.name.isEmpty() || !type)
                            fail(QStringLiteral("field %1 has no name or an unknown type").arg(p.fields.size() + 1));
                        // Names differing only in case count as the same field, in line with the
                        // dataset's own case-insensitive lookup.
                        for (const FieldDef& other : std::as_const(p.fields)) {
                            if (other.name.compare(f.name, Qt::CaseInsensitive) == 0)
                                fail(QStringLiteral("field %1 appears twice").arg(f.name));
                        }
                        f.type = *type;
                        // A missing or unreadable WIDTH gives 0. For types other than text it is
                        // ignored.
                        const int width = a.value(QLatin1String("WIDTH")).toInt();
                        if (f.type == FieldType::String)
                            f.size = width;
                        else if (f.type == FieldType::WideString)
                            f.size = width / 2;
                        f.required = a.value(QLatin1String("required")) == QLatin1String("true");
                        f.readOnly = a.value(QLatin1String("readonly")) == QLatin1String("true");
                        p.fields.append(f);
                        r.skipCurrentElement();
                    }
                } else if (r.name() == QLatin1String("PARAMS")) {
                    const QString keys = r.attributes().value(QLatin1String("PRIMARY_KEY")).toString();
                    for (const QString& k : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                        // Text that is no number gives 0, so it is dropped by the same range test
                        // as a position beyond the last field.
                        const int n = k.toInt();
                        if (n >= 1 && n <= p.fields.size())
                            p.fields[n - 1].inKey = true;
                    }
                    r.skipCurrentElement();
                } else {
                    r.skipCurrentElement();
                }
            }
        } else if (r.name() == QLatin1String("ROWDATA")) {
            if (!sawFields)
                fail(QStringLiteral("rows before the field definitions"));
            sawRows = true;
            while (nextElement()) {
                if (r.name() != QLatin1String("ROW"))
                    fail(QStringLiteral("unexpected element %1 in ROWDATA").arg(r.name()));
                // Counts ROW elements, so a modified row advances it by two and the messages point
                // at the element in the file.
                ++rowNo;
                StoredRow row;
                // Starts with a null for each field, so a field without an attribute stays null.
                row.values = Row(p.fields.size());
                int rowState = 0;
                for (const QXmlStreamAttribute& attr : r.attributes()) {
                    const QStringView name = attr.name();
                    // Tested before the field names, so this attribute is taken as the row's state
                    // and not as a value.
                    if (name == QLatin1String("RowState")) {
                        bool ok = false;
                        rowState = attr.value().toInt(&ok);
                        if (!ok)
                            fail(QStringLiteral("row %1 has a bad RowState").arg(rowNo));
                        continue;
                    }
                    qsizetype idx = -1;
                    for (qsizetype i = 0; i < p.fields.size(); ++i) {
                        // Unlike the duplicate check, this compares case exactly, so a row must
                        // spell the name as its FIELD element does.
                        if (p.fields[i].name == name) {
                            idx = i;
                            break;
                        }
                    }
                    if (idx < 0)
                        fail(QStringLiteral("row %1 names an unknown field %2").arg(rowNo).arg(name));
                    bool ok = false;
                    QVariant v = parseXmlValue(p.fields[idx].type, attr.value().toString(), &ok);
                    if (!ok)
                        fail(QStringLiteral("row %1, field %2: bad value").arg(rowNo).arg(name));
                    row.values[idx] = std::move(v);
                }
                // Must run before the switch, whose `continue` for state 1 goes straight to the
                // next nextElement call.
                r.skipCurrentElement();
                if (pendingOriginal && rowState != 8)
                    fail(QStringLiteral("row %1: the changed values of a modified row are missing").arg(rowNo));
                switch (rowState) {
                case 0: row.state = RowState::Unchanged; break;
                // Besides the numbers writeXml uses, 12 is taken as inserted and 3 as deleted;
                // neither has an original row before it.
                case 4: case 12: row.state = RowState::Inserted; break;
                case 2: case 3: row.state = RowState::Deleted; break;
                case 1:
                    // Only the first half of a modified row: it is put aside, and `continue` keeps
                    // it from being appended as a row of its own.
                    original = std::move(row);
                    pendingOriginal = true;
                    continue;
                case 8:
                    if (!pendingOriginal)
                        fail(QStringLiteral("row %1: changed values without the original row").arg(rowNo));
                    row.state = RowState::Modified;
                    row.original = std::move(original.values);
                    pendingOriginal = false;
                    break;
                default:
                    fail(QStringLiteral("row %1 has an unknown RowState %2").arg(rowNo).arg(rowState));
                }
                p.rows.append(std::move(row));
            }
        } else {
            r.skipCurrentElement();
        }
    }
    if (pendingOriginal)
        fail(QStringLiteral("the file ends inside a modified row"));
    // The document must be complete: a truncated file fails here.
    while (!r.atEnd())
        r.readNext();
    // nextElement answers false for a parse error just as for an end tag, so the loops above end
    // quietly and the error surfaces here.
    if (r.hasError())
        fail(QStringLiteral("%1 (line %2)").arg(r.errorString()).arg(r.lineNumber()));
    // The flags record the elements, not their content, so an empty ROWDATA is a valid dataset
    // without rows.
    if (!sawFields || !sawRows)
        fail(QStringLiteral("METADATA or ROWDATA missing"));
    return p;
}

// --- Binary -------------------------------------------------------------------

namespace {

// Writes a presence byte, then the value unless it is null: a null integer takes 1 byte, any other
// 5. readValue must read the same widths in the same order, since the stream holds no type marks.
void writeValue(QDataStream& s, FieldType t, const QVariant& v)
{
    const bool null = !v.isValid() || v.isNull();
    s << quint8(null ? 0 : 1);
    if (null)
        return;
    switch (t) {
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::Memo: s << v.toString(); break;
    case FieldType::SmallInt:
    case FieldType::Integer: s << qint32(v.toInt()); break;
    case FieldType::LargeInt:
    case FieldType::AutoInc: s << qint64(v.toLongLong()); break;
    case FieldType::Boolean: s << quint8(v.toBool() ? 1 : 0); break;
    case FieldType::Float: s << v.toDouble(); break;
    // Stored as whole units, so no rounding takes place: 1.5 is written as 15000.
    case FieldType::Decimal: s << qint64(v.value<Decimal>().units()); break;
    case FieldType::Date: s << qint64(v.toDate().toJulianDay()); break;
    case FieldType::Time: s << qint32(v.toTime().msecsSinceStartOfDay()); break;
    case FieldType::DateTime: {
        const QDateTime dt = v.toDateTime();
        // Date and clock time only, 8 and 4 bytes; no zone is stored, and readValue builds a local
        // time from them.
        s << qint64(dt.date().toJulianDay()) << qint32(dt.time().msecsSinceStartOfDay());
        break;
    }
    case FieldType::Blob: s << v.toByteArray(); break;
    }
}

// Reports damage through the stream's status instead of throwing; readBinary checks that status
// after each row, before it keeps the row.
QVariant readValue(QDataStream& s, FieldType t)
{
    quint8 present = 0;
    s >> present;
    if (present == 0)
        return QVariant();
    if (present != 1)
        s.setStatus(QDataStream::ReadCorruptData);
    switch (t) {
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::Memo: { QString v; s >> v; return v; }
    case FieldType::SmallInt:
    case FieldType::Integer: { qint32 v = 0; s >> v; return int(v); }
    case FieldType::LargeInt:
    case FieldType::AutoInc: { qint64 v = 0; s >> v; return qlonglong(v); }
    case FieldType::Boolean: { quint8 v = 0; s >> v; return v != 0; }
    case FieldType::Float: { double v = 0; s >> v; return v; }
    case FieldType::Decimal: { qint64 v = 0; s >> v; return QVariant::fromValue(Decimal::fromUnits(v)); }
    case FieldType::Date: {
        qint64 jd = 0;
        s >> jd;
        const QDate d = QDate::fromJulianDay(jd);
        if (!d.isValid())
            s.setStatus(QDataStream::ReadCorruptData);
        return d;
    }
    case FieldType::Time: {
        qint32 ms = 0;
        s >> ms;
        // A day has 24 * 60 * 60 * 1000 = 86400000 milliseconds, so 86399999 is the last valid
        // value.
        if (ms < 0 || ms >= 86400000)
            s.setStatus(QDataStream::ReadCorruptData);
        return QTime::fromMSecsSinceStartOfDay(ms);
    }
    case FieldType::DateTime: {
        qint64 jd = 0;
        qint32 ms = 0;
        s >> jd >> ms;
        const QDate d = QDate::fromJulianDay(jd);
        if (!d.isValid() || ms < 0 || ms >= 86400000)
            s.setStatus(QDataStream::ReadCorruptData);
        return QDateTime(d, QTime::fromMSecsSinceStartOfDay(ms));
    }
    case FieldType::Blob: { QByteArray v; s >> v; return v; }
    }
    return QVariant();
}

void writeRowValues(QDataStream& s, const QList<FieldDef>& fields, const Row& values)
{
    // A row shorter than the field list is filled up with nulls, because readRowValues reads
    // exactly one value per field.
    for (qsizetype i = 0; i < fields.size(); ++i)
        writeValue(s, fields[i].type, i < values.size() ? values[i] : QVariant());
}

Row readRowValues(QDataStream& s, const QList<FieldDef>& fields)
{
    Row row;
    row.reserve(fields.size());
    for (const FieldDef& f : fields)
        row.append(readValue(s, f.type));
    return row;
}

} // namespace

// The common reflected CRC-32, taken a byte at a time through a table. Empty data gives 0, as the
// initial and final inversions cancel out.
quint32 crc32(const QByteArray& data)
{
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            // Shifts the index out bit by bit. For 128, seven shifts leave 1, and the eighth
            // replaces it with the polynomial, so t[128] is 0xEDB88320.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char ch : data)
        c = table[(c ^ quint8(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

QByteArray writeBinary(const StoredPacket& p)
{
    // Built before the header, which needs its length and checksum.
    QByteArray payload;
    {
        QDataStream s(&payload, QIODevice::WriteOnly);
        // Fixes how QDataStream encodes strings and other Qt types, whatever Qt the program runs
        // on; readBinary must set the same version.
        s.setVersion(QDataStream::Qt_6_4);
        s << quint32(p.fields.size());
        for (const FieldDef& f : p.fields) {
            // One bit per flag: a required key field that is not read-only gives 1 + 4 = 5.
            const quint8 flags = (f.required ? 1 : 0) | (f.readOnly ? 2 : 0) | (f.inKey ? 4 : 0);
            // The enum's numeric value goes into the file, as RowState's does below, so
            // renumbering either enum would change the meaning of existing files.
            s << f.name << quint8(f.type) << qint32(f.size) << flags;
        }
        s << quint32(p.rows.size());
        for (const StoredRow& r : p.rows) {
            s << quint8(r.state);
            if (r.state == RowState::Modified)
                writeRowValues(s, p.fields, r.original);
            writeRowValues(s, p.fields, r.values);
        }
    }
    QByteArray out;
    QDataStream h(&out, QIODevice::WriteOnly);
    h.writeRawData(kMagic, 4);
    h << kBinaryVersion << quint16(0) << quint32(payload.size()) << crc32(payload);
    // Appended raw, since streaming the array through `h` would put a length in front of it and
    // shift the payload away from kHeaderSize.
    out.append(payload);
    return out;
}

StoredPacket readBinary(const QByteArray& bytes)
{
    // The size test makes sure that the header reads below cannot run past the end.
    if (bytes.size() < kHeaderSize || !bytes.startsWith(QByteArray(kMagic, 4)))
        fail(QStringLiteral("no dataset header"));
    QDataStream h(bytes);
    h.skipRawData(4);
    quint16 version = 0, flags = 0;
    quint32 length = 0, crc = 0;
    h >> version >> flags >> length >> crc;
    if (version == 0 || version > kBinaryVersion)
        fail(QStringLiteral("format version %1 is not supported").arg(version));
    // The length must match exactly: a file of 116 bytes has to declare 100. The checksum is then
    // taken over the whole remainder.
    if (qint64(length) != bytes.size() - kHeaderSize)
        fail(QStringLiteral("the file is truncated or has trailing data"));
    const QByteArray payload = bytes.mid(kHeaderSize);
    if (crc32(payload) != crc)
        fail(QStringLiteral("checksum mismatch"));

    StoredPacket p;
    QDataStream s(payload);
    s.setVersion(QDataStream::Qt_6_4);
    quint32 fieldCount = 0;
    s >> fieldCount;
    // Bounds the loop before it starts, as the count comes straight from the file.
    if (fieldCount > 4096)
        fail(QStringLiteral("implausible field count"));
    for (quint32 i = 0; i < fieldCount; ++i) {
        FieldDef f;
        quint8 type = 0, fl = 0;
        qint32 size = 0;
        s >> f.name >> type >> size >> fl;
        // The range test comes before the cast to FieldType and relies on String being the lowest
        // and AutoInc the highest enumerator.
        if (type < quint8(FieldType::String) || type > quint8(FieldType::AutoInc) || f.name.isEmpty())
            fail(QStringLiteral("field %1 is damaged").arg(i + 1));
        f.type = FieldType(type);
        f.size = size;
        f.required = fl & 1;
        f.readOnly = fl & 2;
        f.inKey = fl & 4;
        p.fields.append(f);
    }
    quint32 rowCount = 0;
    s >> rowCount;
    // A row takes at least its state byte, so there cannot be more rows than payload bytes;
    // checking this first keeps reserve() from a huge allocation. The status also covers the field
    // definitions read above.
    if (s.status() != QDataStream::Ok || rowCount > quint32(payload.size()))
        fail(QStringLiteral("the header of the rows is damaged"));
    p.rows.reserve(rowCount);
    for (quint32 i = 0; i < rowCount; ++i) {
        StoredRow r;
        quint8 state = 0;
        s >> state;
        if (state > quint8(RowState::Deleted))
            fail(QStringLiteral("row %1 has an unknown state").arg(i + 1));
        r.state = RowState(state);
        // The original values are present only for this state and come first, as writeBinary puts
        // them.
        if (r.state == RowState::Modified)
            r.original = readRowValues(s, p.fields);
        r.values = readRowValues(s, p.fields);
        if (s.status() != QDataStream::Ok)
            fail(QStringLiteral("row %1 is damaged").arg(i + 1));
        p.rows.append(std::move(r));
    }
    // Bytes left over mean that the counts and the content disagree, even though the checksum
    // matched.
    if (!s.atEnd())
        fail(QStringLiteral("unexpected data after the rows"));
    return p;
}

StoredPacket read(const QByteArray& bytes)
{
    // Data with the binary magic is never tried as XML, so a damaged binary file is reported as
    // such.
    if (bytes.startsWith(QByteArray(kMagic, 4)))
        return readBinary(bytes);
    if (bytes.isEmpty())
        fail(QStringLiteral("the file is empty"));
    return readXml(bytes);
}

} // namespace aq::packetfile
