/*
 * Converts loosely typed QVariants to the storage type of a dataset field, compares them, and
 * renders them as plain or formatted text. Values enter through coerce(), which returns a null,
 * returns the storage type or throws; normalize() hands it fetched values that arrived as another
 * type. compare(), toText() and format() then work on values in storage form, with decimals
 * converted again where needed. The parsing helpers report failure as nullopt or an invalid date,
 * and coerce() turns that into an error carrying the field's label.
 */
#include "platform/dataset/FieldValue.h"

#include "platform/dataset/DataSetError.h"

#include <QLocale>
#include <QMetaType>

namespace aq::fieldvalue {

namespace {

// Decimal is a custom metatype whose id is assigned at run time, so it cannot be a case label next
// to the QMetaType constants. That is why decimals are tested separately from the switches below.
const int kDecimalTypeId = qMetaTypeId<aq::Decimal>();

bool isDecimalVariant(const QVariant& v) { return v.metaType().id() == kDecimalTypeId; }

[[noreturn]] void invalid(const QString& text, const QString& what, const QString& label)
{
    // The wording follows the messages the shared translation table knows.
    throw DataSetError(DataSetError::Kind::InvalidValue,
                       QStringLiteral("'%1' is not a valid %2 for field '%3'").arg(text, what, label), label);
}

// Text of a value for error messages. Decimal needs its own branch because QVariant has no
// built-in text conversion for a custom type.
QString variantText(const QVariant& v)
{
    if (isDecimalVariant(v))
        return v.value<Decimal>().toString();
    return v.toString();
}

// Gives the value as a 64-bit whole number, or nullopt when that would lose something. Native
// integers pass directly, doubles and decimals must have no fraction, and whatever is left is
// parsed from its text.
std::optional<qlonglong> toWhole(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return v.toLongLong();
    case QMetaType::ULongLong:
        // An unsigned value above the signed maximum would turn negative in toLongLong(), so it is
        // refused first.
        if (v.toULongLong() > quint64(std::numeric_limits<qlonglong>::max()))
            return std::nullopt;
        return v.toLongLong();
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // The first test catches NaN, which differs from itself. The range tests must come before
        // the cast, because casting a double outside the 64-bit range is undefined; 9.2e18 lies
        // just inside that range. The last test refuses fractions: 3.5 casts to 3, which differs
        // from 3.5.
        if (d != d || d < -9.2e18 || d > 9.2e18 || qlonglong(d) != d)
            return std::nullopt;
        return qlonglong(d);
    }
    default:
        break;
    }
    if (isDecimalVariant(v)) {
        const Decimal d = v.value<Decimal>();
        // units() counts in steps of 1/kOne, so a remainder means there are decimal places that a
        // whole number cannot hold.
        if (d.units() % Decimal::kOne != 0)
            return std::nullopt;
        return d.toInt64();
    }
    bool ok = false;
    // Text must be a plain integer apart from blanks around it: " 42 " gives 42, while "42.0" is
    // refused even though the double 42.0 is accepted above.
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

// Gives the value as a Decimal, or nullopt when it cannot be one. Types without a case of their
// own, such as ULongLong, take the route through their text at the end.
std::optional<Decimal> toDecimalValue(const QVariant& v)
{
    if (isDecimalVariant(v))
        return v.value<Decimal>();
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return Decimal(int64_t(v.toLongLong()));
    case QMetaType::Bool:
        return Decimal(v.toBool() ? 1 : 0);
    case QMetaType::Double:
    case QMetaType::Float:
        // fromDouble() may throw; the exception becomes nullopt so that callers have one kind of
        // failure to handle.
        try {
            return Decimal::fromDouble(v.toDouble());
        } catch (const std::exception&) {
            return std::nullopt;
        }
    default:
        break;
    }
    return Decimal::parse(v.toString().trimmed());
}

QDate parseDate(const QString& s)
{
    // The patterns are tried in order and the first valid date wins. The unpadded ones take input
    // such as "2024-3-5", which the padded ones do not.
    static const char* const kFormats[] = {"yyyy-MM-dd", "yyyy-M-d", "yyyy/MM/dd", "yyyy/M/d", "yyyyMMdd", "yyyy.M.d"};
    for (const char* f : kFormats) {
        const QDate d = QDate::fromString(s, QLatin1String(f));
        if (d.isValid())
            return d;
    }
    return QDate();
}

QTime parseTime(const QString& s)
{
    static const char* const kFormats[] = {"hh:mm:ss", "h:mm:ss", "hh:mm", "h:mm", "hh:mm:ss.zzz", "hh:mm:sszzz"};
    for (const char* f : kFormats) {
        const QTime t = QTime::fromString(s, QLatin1String(f));
        if (t.isValid())
            return t;
    }
    return QTime();
}

// Tries the ISO form first, then a date and a time split at the first blank, then a date alone,
// which becomes midnight. "2024/3/5 9:05" is no ISO text, so it is split into 2024-03-05 and
// 09:05:00.
QDateTime parseDateTime(const QString& text)
{
    const QString s = text.trimmed();
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (dt.isValid())
        return dt;
    const qsizetype sep = s.indexOf(QLatin1Char(' '));
    if (sep > 0) {
        const QDate d = parseDate(s.left(sep));
        const QTime t = parseTime(s.mid(sep + 1).trimmed());
        if (d.isValid() && t.isValid())
            return QDateTime(d, t);
        // Once there is a blank, both halves must be valid. A bad time makes the whole text
        // invalid instead of being dropped and leaving only the date.
        return QDateTime();
    }
    const QDate d = parseDate(s);
    return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
}

int cmp3(auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); }

} // namespace

bool isText(FieldType t) { return t == FieldType::String || t == FieldType::WideString || t == FieldType::Memo; }
bool isInteger(FieldType t)
{
    return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::LargeInt || t == FieldType::AutoInc;
}
bool isNumeric(FieldType t) { return isInteger(t) || t == FieldType::Float || t == FieldType::Decimal; }

// Each case returns exactly the C++ type that normalize() expects for that field type, so the two
// switches must be changed together. A required field is not enforced here: null passes for every
// type.
QVariant coerce(FieldType type, int size, const QVariant& value, const QString& label)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    const bool isString = value.metaType().id() == QMetaType::QString;
    // Blank input clears a number, date, time or Boolean. Text fields and blobs are left out, so
    // for them an empty text stays a value distinct from null.
    if (!isText(type) && type != FieldType::Blob && isString && value.toString().trimmed().isEmpty())
        return QVariant();
    switch (type) {
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::Memo: {
        QString s;
        switch (value.metaType().id()) {
        case QMetaType::QDate: s = value.toDate().toString(QStringLiteral("yyyy-MM-dd")); break;
        case QMetaType::QDateTime: s = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); break;
        case QMetaType::Bool: s = value.toBool() ? QStringLiteral("True") : QStringLiteral("False"); break;
        case QMetaType::QByteArray: s = QString::fromUtf8(value.toByteArray()); break;
        default: s = variantText(value);
        }
        // A size of 0 means no limit, which is what normalize() passes, so the length of fetched
        // text is not checked. Memo has no limit whatever its size. The length counts UTF-16
        // units, as QString does.
        if (type != FieldType::Memo && size > 0 && s.size() > size)
            throw DataSetError(DataSetError::Kind::InvalidValue,
                               QStringLiteral("'%1' is longer than the %2 characters of field '%3'")
                                   .arg(s.left(40)).arg(size).arg(label),
                               label);
        return s;
    }
    case FieldType::SmallInt:
    case FieldType::Integer: {
        const auto n = toWhole(value);
        if (!n)
            invalid(variantText(value), QStringLiteral("integer value"), label);
        // The range is checked on the 64-bit value before it is narrowed to int. 40000 fits an
        // Integer field but is refused for SmallInt, whose upper bound is 32767; both types are
        // stored as int.
        const qlonglong lo = type == FieldType::SmallInt ? -32768 : std::numeric_limits<int>::min();
        const qlonglong hi = type == FieldType::SmallInt ? 32767 : std::numeric_limits<int>::max();
        if (*n < lo || *n > hi)
            throw DataSetError(DataSetError::Kind::InvalidValue,
                               QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                                   .arg(*n).arg(label).arg(lo).arg(hi),
                               label);
        return int(*n);
    }
    case FieldType::LargeInt:
    case FieldType::AutoInc: {
        const auto n = toWhole(value);
        if (!n)
            invalid(variantText(value), QStringLiteral("integer value"), label);
        return qlonglong(*n);
    }
    case FieldType::Boolean: {
        if (value.metaType().id() == QMetaType::Bool)
            return value.toBool();
        // Text must be true, T or 1, or false, F or 0, with the letters in either case. Other
        // words such as "yes" throw rather than count as false.
        if (isString) {
            const QString s = value.toString().trimmed();
            if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1")
                || s.compare(QLatin1String("T"), Qt::CaseInsensitive) == 0)
                return true;
            if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || s == QLatin1String("0")
                || s.compare(QLatin1String("F"), Qt::CaseInsensitive) == 0)
                return false;
            invalid(s, QStringLiteral("boolean value"), label);
        }
        // Numbers must be whole, and non-zero means true: 2 gives true, 0 gives false and 0.5
        // throws.
        const auto n = toWhole(value);
        if (!n)
            invalid(variantText(value), QStringLiteral("boolean value"), label);
        return *n != 0;
    }
    case FieldType::Float: {
        if (isDecimalVariant(value))
            return value.value<Decimal>().toDouble();
        bool ok = false;
        // Text is parsed here rather than by QVariant so that blanks around the number are
        // allowed.
        const double d = isString ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
        if (!ok)
            invalid(variantText(value), QStringLiteral("floating point value"), label);
        return d;
    }
    case FieldType::Decimal: {
        const auto d = toDecimalValue(value);
        if (!d)
            invalid(variantText(value), QStringLiteral("floating point value"), label);
        return QVariant::fromValue(*d);
    }
    case FieldType::Date: {
        QDate d;
        if (value.metaType().id() == QMetaType::QDate)
            d = value.toDate();
        else if (value.metaType().id() == QMetaType::QDateTime)
            d = value.toDateTime().date();
        else
            d = parseDateTime(value.toString()).date();
        if (!d.isValid())
            invalid(variantText(value), QStringLiteral("date"), label);
        return d;
    }
    case FieldType::Time: {
        QTime t;
        if (value.metaType().id() == QMetaType::QTime)
            t = value.toTime();
        else if (value.metaType().id() == QMetaType::QDateTime)
            t = value.toDateTime().time();
        else
            t = parseTime(value.toString().trimmed());
        if (!t.isValid())
            invalid(variantText(value), QStringLiteral("time"), label);
        return t;
    }
    case FieldType::DateTime: {
        QDateTime dt;
        if (value.metaType().id() == QMetaType::QDateTime)
            dt = value.toDateTime();
        else if (value.metaType().id() == QMetaType::QDate)
            dt = QDateTime(value.toDate(), QTime(0, 0));
        else
            dt = parseDateTime(value.toString());
        if (!dt.isValid())
            invalid(variantText(value), QStringLiteral("timestamp"), label);
        return dt;
    }
    case FieldType::Blob:
        // Text is stored as its UTF-8 bytes, which is the encoding toText() uses to read a blob
        // back.
        if (isString)
            return value.toString().toUtf8();
        return value.toByteArray();
    }
    return value;
}

void normalize(FieldType type, QVariant& value, const QString& label)
{
    if (value.isNull())
        return;
    int expected = 0;
    switch (type) {
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::Memo: expected = QMetaType::QString; break;
    case FieldType::SmallInt:
    case FieldType::Integer: expected = QMetaType::Int; break;
    case FieldType::LargeInt:
    case FieldType::AutoInc: expected = QMetaType::LongLong; break;
    case FieldType::Boolean: expected = QMetaType::Bool; break;
    case FieldType::Float: expected = QMetaType::Double; break;
    case FieldType::Decimal: expected = kDecimalTypeId; break;
    case FieldType::Date: expected = QMetaType::QDate; break;
    case FieldType::Time: expected = QMetaType::QTime; break;
    case FieldType::DateTime: expected = QMetaType::QDateTime; break;
    case FieldType::Blob: expected = QMetaType::QByteArray; break;
    }
    // Matching types skip the conversion, so the usual cost per value is one comparison of ids. A
    // decimal that arrived as the text "12.50" goes through coerce() and is replaced by a Decimal.
    if (value.metaType().id() != expected)
        value = coerce(type, 0, value, label);
}

bool equal(const QVariant& a, const QVariant& b)
{
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn;
    // If either side is a Decimal, both are compared as decimals, so Decimal 5 equals the integer
    // 5. A side that cannot be converted makes the values unequal.
    if (isDecimalVariant(a) || isDecimalVariant(b)) {
        const auto x = toDecimalValue(a);
        const auto y = toDecimalValue(b);
        return x && y && *x == *y;
    }
    return a == b;
}

int compare(FieldType type, const QVariant& a, const QVariant& b, bool caseInsensitive)
{
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    // Nulls are settled before the switch: two nulls are equal and a single null sorts first, so
    // the cases below can convert without testing for it.
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    switch (type) {
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::Memo: {
        // Compares by character code, not by the rules of a language, and the result is reduced to
        // -1, 0 or 1 because QString::compare() promises only a sign.
        const int c = a.toString().compare(b.toString(), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::AutoInc:
        return cmp3(a.toLongLong(), b.toLongLong());
    case FieldType::Boolean:
        return cmp3(int(a.toBool()), int(b.toBool()));
    case FieldType::Float:
        return cmp3(a.toDouble(), b.toDouble());
    case FieldType::Decimal: {
        const auto x = toDecimalValue(a);
        const auto y = toDecimalValue(b);
        // A value that cannot be read as a decimal takes part as zero, so a sort has a result for
        // it instead of an error.
        return cmp3(x.value_or(Decimal()), y.value_or(Decimal()));
    }
    case FieldType::Date:
        return cmp3(a.toDate(), b.toDate());
    case FieldType::Time:
        return cmp3(a.toTime(), b.toTime());
    case FieldType::DateTime:
        return cmp3(a.toDateTime(), b.toDateTime());
    case FieldType::Blob: {
        const int c = a.toByteArray().compare(b.toByteArray());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    }
    return 0;
}

QString toText(FieldType type, const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (type) {
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Float:
        // Writes the fewest digits that read back as the same double, so 0.1 shows as "0.1" and
        // not with its binary tail.
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case FieldType::Decimal:
        return isDecimalVariant(v) ? v.value<Decimal>().toString() : v.toString();
    case FieldType::Date:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case FieldType::Time:
        return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case FieldType::DateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case FieldType::Blob:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

// Splits the format into leading text, number pattern and trailing text, then builds the number to
// fit. With "#,##0.00" and 1234.5 there are two forced decimals, one forced integer digit and
// grouping: the digits "1234.50" become whole "1234" and fraction "50", and the result is
// "1,234.50".
QString formatNumber(const QString& fmt, const Decimal& value)
{
    qsizetype start = -1;
    for (qsizetype i = 0; i < fmt.size(); ++i) {
        if (fmt[i] == QLatin1Char('#') || fmt[i] == QLatin1Char('0')) {
            start = i;
            break;
        }
    }
    // Without a digit placeholder the whole format is a prefix: "$" with 12.5 gives "$12.5".
    if (start < 0)
        return fmt + value.toString();
    qsizetype end = start;
    while (end < fmt.size()
           && (fmt[end] == QLatin1Char('#') || fmt[end] == QLatin1Char('0') || fmt[end] == QLatin1Char(',')
               || fmt[end] == QLatin1Char('.')))
        ++end;
    const QString pattern = fmt.mid(start, end - start);
    const qsizetype dot = pattern.indexOf(QLatin1Char('.'));
    const QString intPart = dot < 0 ? pattern : pattern.left(dot);
    const QString fracPart = dot < 0 ? QString() : pattern.mid(dot + 1);
    // After the point, 0 is a forced place and # an optional one. "0.0#" rounds to two places but
    // keeps at least one, so 2.5 shows as "2.5" and 2.25 as "2.25".
    const int maxDecimals = int(fracPart.count(QLatin1Char('0')) + fracPart.count(QLatin1Char('#')));
    const int minDecimals = int(fracPart.count(QLatin1Char('0')));
    const int minInt = int(intPart.count(QLatin1Char('0')));
    const bool grouping = intPart.contains(QLatin1Char(','));

    // Decimal holds at most kScale places, so rounding stops there and any further places the
    // format asks for are filled with zeros. The sign is taken off here and put back at the end.
    const Decimal rounded = value.rounded(std::min(maxDecimals, Decimal::kScale));
    QString digits = rounded.abs().toString(std::min(maxDecimals, Decimal::kScale));
    if (maxDecimals > Decimal::kScale)
        digits += QString(maxDecimals - Decimal::kScale, QLatin1Char('0'));
    QString whole = digits;
    QString frac;
    const qsizetype d = digits.indexOf(QLatin1Char('.'));
    if (d >= 0) {
        whole = digits.left(d);
        frac = digits.mid(d + 1);
    }
    while (frac.size() > minDecimals && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    // Without a 0 before the point a zero whole part disappears: "#.00" shows 0.5 as ".50".
    if (whole == QLatin1String("0") && minInt == 0)
        whole.clear();
    while (whole.size() < minInt)
        whole.prepend(QLatin1Char('0'));
    if (grouping) {
        // Works from the right so that earlier insertions do not shift later positions: 1234567
        // becomes 1234,567 and then 1,234,567. Padding is done first, so padded zeros are grouped
        // too: "0,000" shows 7 as "0,007".
        for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
            whole.insert(i, QLatin1Char(','));
    }
    QString number = whole;
    if (!frac.isEmpty())
        number += QLatin1Char('.') + frac;
    // A format of optional places only, such as "#.##", would otherwise show zero as nothing.
    if (number.isEmpty())
        number = QStringLiteral("0");
    QString before = fmt.left(start);
    // Tests the rounded value, so -0.001 under "0.00" shows "0.00" without a minus.
    if (rounded.isNegative()) {
        // A negative amount in figures carries its sign before the currency
        // sign, as banks write it (-¥12.50), not between sign and digits.
        qsizetype at = before.size();
        // Steps back over currency signs right before the digits, while other leading text stays
        // ahead of the minus: "Total $0.00" with -5 gives "Total -$5.00".
        while (at > 0 && (before[at - 1] == QChar(0x00A5) || before[at - 1] == QChar(0xFFE5) ||
                          before[at - 1] == QLatin1Char('$')))
            --at;
        before.insert(at, QLatin1Char('-'));
    }
    return before + number + fmt.mid(end);
}

namespace {

// Delphi-style date format tokens (yyyy mm dd hh nn ss zzz) to Qt's.
QString qtDateFormat(const QString& fmt)
{
    QString out;
    // Remembers that an hour came before, because m stands for minutes after an hour and for
    // months elsewhere: "yyyy-mm-dd hh:mm" becomes "yyyy-MM-dd hh:mm".
    bool lastWasHour = false;
    for (qsizetype i = 0; i < fmt.size();) {
        const QChar c = fmt[i];
        const QChar lc = c.toLower();
        qsizetype n = 1;
        while (i + n < fmt.size() && fmt[i + n].toLower() == lc)
            ++n;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Quoted text is copied as a Qt literal, with inner single quotes doubled as Qt
            // requires. Without a closing quote the rest of the format is literal.
            const qsizetype close = fmt.indexOf(c, i + 1);
            const QString lit = fmt.mid(i + 1, close < 0 ? -1 : close - i - 1);
            out += QLatin1Char('\'') + QString(lit).replace(QLatin1String("'"), QLatin1String("''")) + QLatin1Char('\'');
            i = close < 0 ? fmt.size() : close + 1;
            continue;
        }
        if (lc == QLatin1Char('y')) {
            out += n >= 3 ? QStringLiteral("yyyy") : QStringLiteral("yy");
        } else if (lc == QLatin1Char('m')) {
            out += lastWasHour ? (n >= 2 ? QStringLiteral("mm") : QStringLiteral("m"))
                               : QString(std::min<qsizetype>(n, 4), QLatin1Char('M'));
        } else if (lc == QLatin1Char('d')) {
            out += QString(std::min<qsizetype>(n, 4), QLatin1Char('d'));
        } else if (lc == QLatin1Char('h')) {
            out += n >= 2 ? QStringLiteral("hh") : QStringLiteral("h");
        } else if (lc == QLatin1Char('n')) {
            out += n >= 2 ? QStringLiteral("mm") : QStringLiteral("m");
        } else if (lc == QLatin1Char('s')) {
            out += n >= 2 ? QStringLiteral("ss") : QStringLiteral("s");
        } else if (lc == QLatin1Char('z')) {
            out += QStringLiteral("zzz");
        } else if (c.isLetter()) {
            // Letters that are no token here are quoted, since Qt would read some of them, such as
            // the a of am/pm, as its own.
            out += QLatin1Char('\'') + fmt.mid(i, n) + QLatin1Char('\'');
        } else {
            out += fmt.mid(i, n);
        }
        // Colons, blanks, other punctuation and m itself keep the hour in effect; another letter
        // ends it. After "hh:nn:ss" an mm is therefore a month again.
        if (lc == QLatin1Char('h'))
            lastWasHour = true;
        else if (lc != QLatin1Char(':') && !c.isSpace() && lc != QLatin1Char('m'))
            lastWasHour = lastWasHour && !c.isLetter();
        if (lc == QLatin1Char('d') || lc == QLatin1Char('y'))
            lastWasHour = false;
        i += n;
    }
    return out;
}

} // namespace

QString format(FieldType type, const QString& fmt, const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    if (fmt.isEmpty())
        return toText(type, v);
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::AutoInc:
    case FieldType::Float:
    case FieldType::Decimal: {
        const auto d = toDecimalValue(v);
        // A number outside the range of Decimal, such as a very large Float, falls back to its
        // plain text.
        return d ? formatNumber(fmt, *d) : toText(type, v);
    }
    case FieldType::Date:
        return v.toDate().toString(qtDateFormat(fmt));
    case FieldType::Time:
        return v.toTime().toString(qtDateFormat(fmt));
    case FieldType::DateTime:
        return v.toDateTime().toString(qtDateFormat(fmt));
    case FieldType::Boolean: {
        // "Yes;No": the texts for true and false.
        const qsizetype semi = fmt.indexOf(QLatin1Char(';'));
        if (semi < 0)
            return toText(type, v);
        return v.toBool() ? fmt.left(semi) : fmt.mid(semi + 1);
    }
    default:
        return toText(type, v);
    }
}

} // namespace aq::fieldvalue
