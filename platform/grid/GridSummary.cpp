/*
 * Computes one summary over an inclusive range of dataset rows, then turns the result into display
 * text. compute() reads the field through the dataset and answers an invalid QVariant when it has
 * no value to give; format() makes an empty string of that, so the two chain without a check in
 * between. Totals run in 64-bit integers or in Decimal, depending on the field's type. format()
 * then picks its numeric path by the type of the value it receives, not by the field's type.
 * Nothing is kept between calls.
 */
#include "platform/grid/GridSummary.h"

#include "platform/dataset/FieldValue.h"

#include <stdexcept>

namespace aq::gridsummary {

namespace {

bool isIntegerType(FieldType t)
{
    return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::LargeInt
           || t == FieldType::AutoInc;
}

Decimal toDecimal(FieldType type, const QVariant& v)
{
    if (type == FieldType::Decimal)
        return v.value<Decimal>();
    if (type == FieldType::Float)
        return Decimal::fromDouble(v.toDouble());
    return Decimal(int64_t(v.toLongLong()));
}

// Looks at the type the variant holds because a summary's type can differ from its field's: the
// average of an Integer field arrives as a Decimal, its sum as a 64-bit integer.
bool numericValue(const QVariant& v)
{
    const int id = v.metaType().id();
    return id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::UInt || id == QMetaType::ULongLong
           || id == QMetaType::Double || v.metaType() == QMetaType::fromType<Decimal>();
}

Decimal numericToDecimal(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>();
    if (v.metaType().id() == QMetaType::Double)
        return Decimal::fromDouble(v.toDouble());
    return Decimal(int64_t(v.toLongLong()));
}

// The span of the number pattern in a display format: the first run of
// '#', '0', ',' and '.' that starts with '#' or '0'.
std::pair<qsizetype, qsizetype> patternSpan(const QString& fmt)
{
    qsizetype start = -1;
    for (qsizetype i = 0; i < fmt.size(); ++i) {
        if (fmt[i] == QLatin1Char('#') || fmt[i] == QLatin1Char('0')) {
            start = i;
            break;
        }
    }
    // Without a pattern the span is empty and sits at the end, so format() appends the value after
    // the whole text.
    if (start < 0)
        return {fmt.size(), fmt.size()};
    qsizetype end = start;
    while (end < fmt.size()
           && (fmt[end] == QLatin1Char('#') || fmt[end] == QLatin1Char('0') || fmt[end] == QLatin1Char(',')
               || fmt[end] == QLatin1Char('.')))
        ++end;
    // "Max: #,##0.00 kg" gives {5, 13}: the run starts at the first '#' and stops at the space
    // before "kg".
    return {start, end};
}

} // namespace

QVariant compute(const ClientDataSet& ds, int field, SummaryKind kind, int first, int last)
{
    if (kind == SummaryKind::None || field < 0 || field >= ds.fieldCount() || !ds.isActive())
        return QVariant();
    // Rows outside the dataset are cut off here. A range left with last < first is legal: Count
    // and Sum give 0, the other kinds an invalid value.
    first = std::max(first, 0);
    last = std::min(last, ds.recordCount() - 1);
    // Counts rows, not values, so nulls are included: rows 3..7 give 5.
    if (kind == SummaryKind::Count)
        return QVariant(qlonglong(last >= first ? last - first + 1 : 0));
    const FieldType type = ds.fieldInfo(field).def.type;
    try {
        switch (kind) {
        case SummaryKind::Sum:
        case SummaryKind::Avg: {
            if (!isIntegerType(type) && type != FieldType::Float && type != FieldType::Decimal)
                return QVariant();
            qlonglong count = 0;
            qint64 units = 0;
            // units means two things: the plain total for integer fields, the Decimal's raw units
            // for Decimal fields, hence the two conversions below.
            if ((isIntegerType(type) || type == FieldType::Decimal) && ds.sumRange(field, first, last, units, count)) {
                // Read straight from the stored rows; a sum beyond 64 bits takes the slow path below.
                if (kind == SummaryKind::Sum)
                    return type == FieldType::Decimal ? QVariant::fromValue(Decimal::fromUnits(units))
                                                      : QVariant(qlonglong(units));
                if (count == 0)
                    return QVariant();
                const Decimal total = type == FieldType::Decimal ? Decimal::fromUnits(units) : Decimal(int64_t(units));
                return QVariant::fromValue(total / Decimal(int64_t(count)));
            }
            // The failed sumRange() call had count by reference, so the slow path must start again
            // from zero.
            count = 0;
            if (isIntegerType(type)) {
                qlonglong sum = 0;
                for (int r = first; r <= last; ++r) {
                    const QVariant v = ds.valueAt(r, field);
                    if (v.isNull())
                        continue;
                    // One running total beyond 64 bits ends the summary with no value, for Sum and
                    // Avg alike.
                    if (__builtin_add_overflow(sum, v.toLongLong(), &sum))
                        return QVariant();
                    ++count;
                }
                if (kind == SummaryKind::Sum)
                    return QVariant(sum);
                if (count == 0)
                    return QVariant();
                // Divides as Decimal to keep the fraction: 1 and 2 average to 1.5. Nulls are in
                // neither sum nor count.
                return QVariant::fromValue(Decimal(int64_t(sum)) / Decimal(int64_t(count)));
            }
            Decimal sum;
            for (int r = first; r <= last; ++r) {
                const QVariant v = ds.valueAt(r, field);
                if (v.isNull())
                    continue;
                sum += toDecimal(type, v);
                ++count;
            }
            if (kind == SummaryKind::Sum)
                return QVariant::fromValue(sum);
            if (count == 0)
                return QVariant();
            return QVariant::fromValue(sum / Decimal(int64_t(count)));
        }
        case SummaryKind::Min:
        case SummaryKind::Max: {
            QVariant best;
            for (int r = first; r <= last; ++r) {
                const QVariant v = ds.valueAt(r, field);
                if (v.isNull())
                    continue;
                // The first non-null value seeds the comparison; if all are null, best stays
                // invalid.
                if (best.isNull()) {
                    best = v;
                    continue;
                }
                const int c = fieldvalue::compare(type, v, best, true);
                // Strict comparisons keep the earliest row's value among equals.
                if ((kind == SummaryKind::Min && c < 0) || (kind == SummaryKind::Max && c > 0))
                    best = v;
            }
            return best;
        }
        default:
            return QVariant();
        }
    } catch (const std::exception&) {
        // Beyond the money type's range: no value rather than a wrong one.
        return QVariant();
    }
}

QString format(SummaryKind kind, const QString& summaryFormat, FieldType type, const QString& fieldFormat,
               const QVariant& value)
{
    if (kind == SummaryKind::None || !value.isValid() || value.isNull())
        return QString();
    if (kind == SummaryKind::Count) {
        const QString fmt = summaryFormat.isEmpty() ? QStringLiteral("0") : summaryFormat;
        return fieldvalue::formatNumber(fmt, Decimal(int64_t(value.toLongLong())));
    }
    if (numericValue(value)) {
        // The summary's own format wins over the field's; with neither, the Decimal's plain text
        // is shown.
        const QString fmt = summaryFormat.isEmpty() ? fieldFormat : summaryFormat;
        const Decimal d = numericToDecimal(value);
        if (fmt.isEmpty())
            return d.toString();
        return fieldvalue::formatNumber(fmt, d);
    }
    const QString text = fieldvalue::format(type, fieldFormat, value);
    if (summaryFormat.isEmpty())
        return text;
    // Values such as dates can't fill a number pattern, so their text replaces it: "Last: 0!"
    // becomes "Last: ", the formatted date, then "!".
    const auto [start, end] = patternSpan(summaryFormat);
    return summaryFormat.left(start) + text + summaryFormat.mid(end);
}

bool sumAllowed(FieldType t)
{
    return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::Float || t == FieldType::Decimal
           || t == FieldType::AutoInc;
}

// Builds on sumAllowed(), so a type added there is allowed here too. compute() does not consult
// either function.
bool minMaxAllowed(FieldType t)
{
    return sumAllowed(t) || t == FieldType::Date || t == FieldType::Time || t == FieldType::DateTime;
}

} // namespace aq::gridsummary
