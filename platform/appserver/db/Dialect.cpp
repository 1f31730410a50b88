/*
 * Holds what the SQLite and PostgreSQL dialects have in common: quoting, converting values in both
 * directions and describing result columns. toDb() prepares a value for binding and for literal().
 * On the way back, the moving fromDb() passes on values that already have the right type, the
 * copying one converts the rest, and fromDbText() parses what came as text. Result columns are
 * first guessed from their declared type, then resolveFields() replaces the guess with the
 * catalog's definition where the column's table is known.
 */
#include "platform/appserver/db/Dialect.h"

#include "platform/appserver/ServerError.h"
#include "platform/appserver/protocol/Codec.h"
#include "platform/catalog/StatementCatalog.h"
#include "platform/common/LocalTime.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <limits>
#include <stdexcept>

namespace aq::server {

const Dialect& sqliteDialect();
const Dialect& postgresDialect();

const Dialect& Dialect::forBackend(DbConfig::Backend backend) {
    return backend == DbConfig::Backend::Postgres ? postgresDialect() : sqliteDialect();
}

QString Dialect::quoteIdent(const QString& ident) {
    QString q = ident;
    // An inner quote is doubled, so a"b becomes "a""b".
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

QString Dialect::commonColumnSql(const ColumnDef& c) {
    switch (c.kind) {
    case ColKind::Text:
        return QStringLiteral("VARCHAR(%1)").arg(c.size);
    case ColKind::Memo:
        return QStringLiteral("TEXT");
    case ColKind::SmallInt:
        return QStringLiteral("SMALLINT");
    case ColKind::Int:
        return QStringLiteral("INTEGER");
    case ColKind::BigInt:
        return QStringLiteral("BIGINT");
    case ColKind::Money:
        return QStringLiteral("NUMERIC(19,4)");
    case ColKind::Numeric:
        return QStringLiteral("NUMERIC(%1,%2)").arg(c.precision).arg(c.scale);
    case ColKind::Float:
        return QStringLiteral("DOUBLE PRECISION");
    case ColKind::Date:
        return QStringLiteral("DATE");
    default:
        // A kind without a case above is stored as TEXT.
        break;
    }
    return QStringLiteral("TEXT");
}

void Dialect::ensurePlannerEstimates(QSqlDatabase&, const PlannerEstimate&) const {}

bool Dialect::reportReadable(const QString& table, const QString& column) {
    // A table the catalog does not know is refused. An empty column asks about the table alone,
    // and the ownership checks use the catalog's spelling of the name, not the caller's.
    const TableDef* t = Catalog::current().table(table);
    if (!t || statements::isServerOwnedTable(t->name))
        return false;
    return column.isEmpty() || !statements::isServerOwned(t->name, column);
}

QString Dialect::literal(QSqlDatabase&, const QVariant& value) const {
    const QVariant v = toDb(value);
    // Tested on the original type: toDb() has turned the amount into a text, which would otherwise
    // be quoted below. Dates, also texts by now, do get quotes, and a bool has become 1 or 0.
    if (value.metaType() == QMetaType::fromType<aq::Decimal>())
        return v.toString(); // digits, a sign and a point: a number, not a text
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return v.toString();
    default:
        break;
    }
    QString t = v.toString();
    t.replace(u'\'', QStringLiteral("''"));
    return u'\'' + t + u'\'';
}

QVariant Dialect::toDb(const QVariant& value) const {
    if (!value.isValid() || value.isNull())
        return value;
    if (value.metaType() == QMetaType::fromType<aq::Decimal>()) {
        const aq::Decimal d = value.value<aq::Decimal>();
        if (!storesExactly(d))
            throw Error(err::kArgs, QStringLiteral("金额 %1 超出数据库能精确保存的范围").arg(d.toString()));
        return d.toString(aq::Decimal::kScale);
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        // Written without a zone, as wall-clock time, which is how fromDb() reads it back.
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    default:
        return value;
    }
}

namespace {
namespace dialect_cpp {

// An amount beyond what Decimal keeps (or NaN) is refused, never wrapped.
Error amountOutOfRange(const QString& stored) {
    return Error(err::kDb, QStringLiteral("数据库中的金额 %1 超出范围").arg(stored.left(40)));
}

QVariant amountFromDouble(double v, const QString& stored) {
    // An overflow is turned into the server's own Error, so callers need to catch only that.
    try {
        return QVariant::fromValue(aq::Decimal::fromDouble(v));
    } catch (const std::overflow_error&) {
        throw amountOutOfRange(stored);
    }
}

} // namespace dialect_cpp
} // namespace

QVariant Dialect::fromDb(QVariant&& raw, FieldType type) {
    if (!raw.isValid() || raw.isNull())
        return QVariant();
    // A value of the fitting type is moved out unchanged, which spares a copy per cell; whatever
    // does not match falls through to the converting overload at the end.
    const int id = raw.typeId();
    switch (type) {
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::Memo:
        if (id == QMetaType::QString)
            return std::move(raw);
        break;
    case FieldType::SmallInt:
    case FieldType::Integer:
        if (id == QMetaType::Int)
            return std::move(raw);
        if (id == QMetaType::LongLong) { // SQLite's integers
            // Read in place, without a QVariant conversion, and narrowed only if it fits an int.
            const qlonglong v = *static_cast<const qlonglong*>(raw.constData());
            if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
                return int(v);
        }
        break;
    case FieldType::LargeInt:
    case FieldType::AutoInc:
        if (id == QMetaType::LongLong)
            return std::move(raw);
        break;
    case FieldType::Float:
        if (id == QMetaType::Double)
            return std::move(raw);
        break;
    default:
        break;
    }
    return fromDb(std::as_const(raw), type);
}

QVariant Dialect::fromDbText(QStringView text, FieldType type) {
    using namespace dialect_cpp;
    switch (type) {
    case FieldType::Decimal: {
        const QStringView t = text.trimmed();
        // The exact parse comes first, so only text it refuses, such as 1e+15, takes the way
        // through a double. Text that is no number at all gives an empty value.
        if (const auto d = aq::Decimal::parse(t))
            return QVariant::fromValue(*d);
        // SQLite prints large REAL values in exponent form.
        bool ok = false;
        const double v = t.toDouble(&ok);
        return ok ? amountFromDouble(v, t.toString()) : QVariant();
    }
    case FieldType::Date:
        // Ten characters are the length of yyyy-MM-dd; a time behind the date is cut off.
        return QDate::fromString(text.left(10), Qt::ISODate);
    case FieldType::DateTime:
        return protocol::parseIsoDateTime(text);
    default:
        // The types that the copying fromDb() sends here as text, Decimal, Date and DateTime, all
        // have a case above, so the two functions cannot call each other without end.
        return fromDb(QVariant(text.toString()), type);
    }
}

QVariant Dialect::fromDb(const QVariant& raw, FieldType type) {
    using namespace dialect_cpp;
    if (!raw.isValid() || raw.isNull())
        return QVariant();
    switch (type) {
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::Memo:
        return raw.toString();
    case FieldType::SmallInt:
    case FieldType::Integer:
        return raw.toInt();
    case FieldType::LargeInt:
    case FieldType::AutoInc:
        return raw.toLongLong();
    case FieldType::Boolean:
        if (raw.typeId() == QMetaType::QString) {
            // Blanks and case do not count, so " F " is false. Text other than the four listed
            // forms is true, even "no".
            const QString s = raw.toString().trimmed().toLower();
            return !(s.isEmpty() || s == QStringLiteral("0") || s == QStringLiteral("false") || s == QStringLiteral("f"));
        }
        return raw.toLongLong() != 0;
    case FieldType::Float:
        return raw.toDouble();
    case FieldType::Decimal:
        // SQLite may store a whole amount in a NUMERIC column as an integer, so 12.00 can arrive
        // as 12 and is scaled up to units here.
        if (raw.typeId() == QMetaType::LongLong || raw.typeId() == QMetaType::Int) {
            const qlonglong whole = raw.toLongLong();
            // Dividing the limits tests the range before the multiplication below could overflow.
            if (whole > std::numeric_limits<qint64>::max() / aq::Decimal::kOne ||
                whole < std::numeric_limits<qint64>::min() / aq::Decimal::kOne)
                throw amountOutOfRange(raw.toString());
            return QVariant::fromValue(aq::Decimal::fromUnits(whole * aq::Decimal::kOne));
        }
        if (raw.typeId() == QMetaType::Double) // only if a driver ignored the precision policy
            return amountFromDouble(raw.toDouble(), raw.toString());
        return fromDbText(raw.toString(), type);
    case FieldType::Date:
        if (raw.typeId() == QMetaType::QDate)
            return raw;
        if (raw.typeId() == QMetaType::QDateTime)
            return raw.toDateTime().date();
        return fromDbText(raw.toString(), type);
    case FieldType::DateTime:
        if (raw.typeId() == QMetaType::QDateTime) {
            // Wall-clock time as stored, whatever zone the driver attached.
            const QDateTime dt = raw.toDateTime();
            return localDateTime(dt.date(), dt.time());
        }
        if (raw.typeId() == QMetaType::QDate)
            return localDateTime(raw.toDate(), QTime(0, 0));
        return fromDbText(raw.toString(), type);
    case FieldType::Time:
        if (raw.typeId() == QMetaType::QTime)
            return raw;
        {
            const QString t = raw.toString().trimmed();
            // First with milliseconds, 12 characters, then without, 8. From 07:08:09.010123 the
            // first try reads 07:08:09.010; 07:08:09 needs the second.
            QTime v = QTime::fromString(t.left(12), QStringLiteral("HH:mm:ss.zzz"));
            if (!v.isValid())
                v = QTime::fromString(t.left(8), QStringLiteral("HH:mm:ss"));
            return v;
        }
    case FieldType::Blob:
        return raw.toByteArray();
    }
    return raw;
}

} // namespace aq::server

namespace aq::server {

FieldDef Dialect::fieldFromDeclType(const QString& name, const QString& declType) {
    FieldDef f;
    f.name = name;
    const QString t = declType.toUpper();
    auto sizeIn = [&t]() {
        // For VARCHAR(40) the text between the brackets gives 40, for (10,2) the part before the
        // comma gives 10. Without a bracket the size is 0.
        const qsizetype open = t.indexOf(u'(');
        if (open < 0)
            return 0;
        return t.mid(open + 1, t.indexOf(u')', open) - open - 1).section(u',', 0, 0).trimmed().toInt();
    };
    // The first match wins, so longer names stand before those they contain: SMALLINT and BIGINT
    // before INT, DATETIME and TIMESTAMP before DATE and TIME. A type that matches nothing, such
    // as an empty one, becomes String.
    if (t.contains(QStringLiteral("NUMERIC")) || t.contains(QStringLiteral("DECIMAL")) || t.contains(QStringLiteral("MONEY")))
        f.type = FieldType::Decimal;
    else if (t.contains(QStringLiteral("BOOL")))
        f.type = FieldType::Boolean;
    else if (t.contains(QStringLiteral("SMALLINT")))
        f.type = FieldType::SmallInt;
    else if (t.contains(QStringLiteral("BIGINT")))
        f.type = FieldType::LargeInt;
    else if (t.contains(QStringLiteral("INT")))
        f.type = FieldType::Integer;
    else if (t.contains(QStringLiteral("TIMESTAMP")) || t.contains(QStringLiteral("DATETIME")))
        f.type = FieldType::DateTime;
    else if (t.contains(QStringLiteral("DATE")))
        f.type = FieldType::Date;
    else if (t.contains(QStringLiteral("TIME")))
        f.type = FieldType::Time;
    else if (t.contains(QStringLiteral("CHAR")) || t.contains(QStringLiteral("CITEXT"))) {
        // CITEXT is caught here because it also contains TEXT, which would make it a Memo.
        f.type = FieldType::String;
        f.size = sizeIn();
    } else if (t.contains(QStringLiteral("TEXT")) || t.contains(QStringLiteral("CLOB")))
        f.type = FieldType::Memo;
    else if (t.contains(QStringLiteral("REAL")) || t.contains(QStringLiteral("FLOA")) || t.contains(QStringLiteral("DOUB")))
        f.type = FieldType::Float;
    else if (t.contains(QStringLiteral("BLOB")) || t.contains(QStringLiteral("BYTEA")))
        f.type = FieldType::Blob;
    else
        f.type = FieldType::String;
    return f;
}

QList<FieldDef> Dialect::resolveFields(const QList<ColumnOrigin>& origins, const Catalog& catalog) {
    QString base;
    // The first column from a table in the catalog names the base table, the only one whose
    // columns can stay editable.
    for (const ColumnOrigin& o : origins) {
        if (!o.table.isEmpty() && catalog.table(o.table)) {
            base = o.table;
            break;
        }
    }
    QList<FieldDef> out;
    for (const ColumnOrigin& o : origins) {
        // An expression or a column of an unknown table keeps this guess and stays read-only.
        FieldDef f = o.guess;
        f.name = o.name;
        f.readOnly = true;
        const TableDef* t = o.table.isEmpty() ? nullptr : catalog.table(o.table);
        const QString column = o.column.isEmpty() ? o.name : o.column;
        if (const ColumnDef* c = t ? t->column(column) : nullptr) {
            f = t->field(*c);
            // An alias is kept as written; a name that differs only in case takes the catalog's
            // spelling.
            f.name = o.name.compare(c->name, Qt::CaseInsensitive) == 0 ? c->name : o.name;
            const bool sameTable = o.table.compare(base, Qt::CaseInsensitive) == 0;
            const bool sameName = o.name.compare(c->name, Qt::CaseInsensitive) == 0;
            // In SELECT o.id, c.name, o.total AS t with base table o, c.name is from another table
            // and t is renamed, so both lose editing, key and required marks. A view's columns are
            // read-only too but keep their key mark.
            if (!sameTable || !sameName || t->isView) {
                f.readOnly = true;
                f.inKey = t->isView ? f.inKey : false;
                f.required = false;
            }
        }
        out.append(f);
    }
    return out;
}

} // namespace aq::server
