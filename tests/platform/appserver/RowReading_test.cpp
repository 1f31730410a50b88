// The server reads the rows of its selects straight through the database's
// client library. Every value must come out exactly as the Qt driver's value
// turned by fromDb: the same type, the same text (null or empty), the same
// date-time with the same offset, for the odd stored forms too.

#include "platform/appserver/db/Database.h"
#include "platform/appserver/db/Dialect.h"
#include "tests/support/TestDb.h"

#include <QDateTime>
#include <QSqlError>
#include <gtest/gtest.h>
#include <limits>

using namespace aq;
using aq::test::TestDb;

namespace {

// One column of the test table. The field type decides how fromDb turns the raw value, and the two
// declared types let the same test run on either backend. The name also serves as the bind name in
// the insert.
struct Column {
    const char* name;
    FieldType type;
    const char* sqlite;   ///< declared type on SQLite
    const char* postgres; ///< declared type on PostgreSQL
};

// The order is binding: every row below lists its twelve values by position, and the hidden column
// of the test is index 1, the memo. A new column needs a value in each row list.
const QList<Column> kColumns = {
    {"c_text", FieldType::String, "VARCHAR(200)", "VARCHAR(200)"},
    {"c_memo", FieldType::Memo, "TEXT", "TEXT"},
    {"c_int", FieldType::Integer, "INTEGER", "INTEGER"},
    {"c_small", FieldType::SmallInt, "SMALLINT", "SMALLINT"},
    {"c_big", FieldType::LargeInt, "BIGINT", "BIGINT"},
    {"c_money", FieldType::Decimal, "NUMERIC(19,4)", "NUMERIC(19,4)"},
    {"c_stamp", FieldType::DateTime, "DATETIME", "TIMESTAMP"},
    {"c_date", FieldType::Date, "DATE", "DATE"},
    {"c_time", FieldType::Time, "TIME", "TIME"},
    {"c_flag", FieldType::Boolean, "BOOLEAN", "BOOLEAN"},
    {"c_float", FieldType::Float, "REAL", "DOUBLE PRECISION"},
    {"c_blob", FieldType::Blob, "BLOB", "BYTEA"},
};

// Values every backend stores in these columns, one row per entry; null
// entries are SQL NULL.
QList<QVariantList> commonRows() {
    // The second row holds null texts and the third empty ones, a difference that must survive
    // reading. The lowest integer is written as a subtraction because 2147483648 does not fit an
    // int. The first blob gives its length, since it begins with a zero byte. 02:30 on 29 March
    // 2026 falls into the hour skipped by the clock change in much of Europe, where a local time
    // needs an adjusted offset.
    return {
        {QStringLiteral("plain"), QStringLiteral("备注 memo"), 7, 3, qlonglong(1) << 40, QStringLiteral("12.3400"),
         QStringLiteral("2026-12-17 10:11:12.345"), QStringLiteral("2026-12-17"), QStringLiteral("10:11:12"), true, 1.25,
         QByteArray("\x00\x01\xff", 3)},
        {QString(), QString(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
         QVariant(), QVariant(), QVariant()},
        {QStringLiteral(""), QStringLiteral(""), -2147483647 - 1, -32768, -(qlonglong(1) << 62),
         QStringLiteral("-99999999999.9999"), QStringLiteral("2000-02-29 00:00:00"), QStringLiteral("1900-01-01"),
         QStringLiteral("23:59:59.999"), false, -0.5, QByteArray("")},
        {QStringLiteral("用户档案 \u00e9\U0001F600"), QStringLiteral("\uFEFFbom first"), 2147483647, 32767,
         qlonglong(0), QStringLiteral("0.0001"), QStringLiteral("2026-03-29 02:30:00"),
         QStringLiteral("2026-12-31"), QStringLiteral("00:00:00"), true, 1e300, QByteArray(1000, 'z')},
        {QStringLiteral(" padded "), QStringLiteral("line\nbreak\ttab"), 0, 0, qlonglong(-1), QStringLiteral("100"),
         QStringLiteral("2026-12-17 23:59:59.999"), QStringLiteral("2026-01-01"), QStringLiteral("12:00:00"), false,
         0.0, QByteArray("text")},
    };
}

// Forms only SQLite keeps: a value of another storage class than its
// column's, texts a driver reads oddly.
QList<QVariantList> sqliteOnlyRows() {
    // SQLite keeps a value that does not fit the declared type, so texts stand in number columns
    // here and numbers in text columns. The rows also hold a lone surrogate, a zero character
    // inside a text, the date 30 February, fractions longer than milliseconds and full-width
    // digits. What counts is not a sensible result but the same one as the driver's.
    return {
        {QString(QStringLiteral("x")) + QChar(0xD800) + QStringLiteral("y"), QStringLiteral("a") + QChar(0) +
             QStringLiteral("b"), QStringLiteral("not a number"), 1.5, QStringLiteral("12"),
         QStringLiteral("abc"), QStringLiteral("2026-02-30 10:00:00"), QStringLiteral("2026-12-17 10:11:12"),
         QStringLiteral("10:11"), QStringLiteral("false"), QStringLiteral("x"), QStringLiteral("text in a blob")},
        {42, 3.5, qlonglong(1) << 40, QStringLiteral("7"), 2.75, 1.5, QStringLiteral("2026-12-17T10:11"),
         QStringLiteral("garbage"), QStringLiteral("x"), 0, 3, 17},
        {QByteArray("\xe4\xb8\xad", 3), QByteArray("\xff\xfe", 2), QStringLiteral(" 5 "), QVariant(),
         QStringLiteral("x"), QStringLiteral("1e5"), QStringLiteral("2026-12-17 10:11:12.3456789"),
         QStringLiteral("中文"), QStringLiteral("10:11:12.5"), QStringLiteral("t"), QStringLiteral("1e3"),
         QStringLiteral("blob")},
        {QStringLiteral("x").repeated(200), QStringLiteral("y").repeated(5000), QVariant(), QVariant(), QVariant(),
         QStringLiteral(" 12.5 "), QStringLiteral("2026-12-17 10:11:12.345").repeated(4), QStringLiteral("2026"),
         QVariant(), QVariant(), QVariant(), QVariant()},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QStringLiteral("１２"),
         QStringLiteral("２０２６-12-17 10:11:12"), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
    };
}

// Forms only PostgreSQL prints: microseconds, infinities, eras.
QList<QVariantList> postgresOnlyRows() {
    // Fills only the text, money, date-time and date columns and leaves the others null. The
    // parameters come in another order than the columns, where money stands before the date-time.
    const auto row = [](const char* stamp, const char* date, const char* money) {
        return QVariantList{QStringLiteral("中"), QVariant(), QVariant(), QVariant(), QVariant(),
                            QString::fromLatin1(money), QString::fromLatin1(stamp), QString::fromLatin1(date),
                            QVariant(), QVariant(), QVariant(), QVariant()};
    };
    // QDateTime holds milliseconds, so .999999 and .0005 show whether both ways of reading shorten
    // microseconds alike. Years before our era and infinities have no ordinary date text and must
    // still come out equal.
    return {row("2026-12-17 10:11:12.999999", "infinity", "12.5"),
            row("2026-12-17 10:11:12.0005", "0044-03-15 BC", "0"),
            row("2026-12-17 10:11:12.5", "2026-12-17", "-0.0001"),
            row("infinity", "-infinity", "99999999999.9999"),
            row("1900-01-01 00:00:00 BC", "9999-12-31", "1")};
}

// Equal as a reader sees them: type, nullness, text, date-time offset.
::testing::AssertionResult same(const QVariant& a, const QVariant& b) {
    // Type and nullness are compared first, because the conversions below would hide a difference:
    // a null variant and an empty one both convert to an empty text.
    if (a.isNull() != b.isNull() || a.typeId() != b.typeId())
        return ::testing::AssertionFailure()
               << "type " << a.typeName() << (a.isNull() ? " (null)" : "") << " vs " << b.typeName()
               << (b.isNull() ? " (null)" : "");
    if (a.typeId() == QMetaType::QString) {
        const QString x = a.toString(), y = b.toString();
        // Qt treats a null QString and an empty one as equal, so nullness needs its own
        // comparison.
        if (x != y || x.isNull() != y.isNull())
            return ::testing::AssertionFailure() << "text " << x.toStdString() << " vs " << y.toStdString();
        return ::testing::AssertionSuccess();
    }
    if (a.typeId() == QMetaType::QDateTime) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        // Two QDateTime values are equal when they name the same moment, even at different
        // offsets. The offset and the time specification are therefore compared as well.
        if (x != y || x.isValid() != y.isValid() || x.offsetFromUtc() != y.offsetFromUtc() ||
            x.timeSpec() != y.timeSpec())
            return ::testing::AssertionFailure() << "date-time " << x.toString(Qt::ISODateWithMs).toStdString()
                                                 << " vs " << y.toString(Qt::ISODateWithMs).toStdString();
        return ::testing::AssertionSuccess();
    }
    // Numbers, amounts, flags, plain dates and times, and bytes are compared as variants, which
    // works here because the types are already known to be equal.
    if (a != b)
        return ::testing::AssertionFailure() << "value " << a.toString().toStdString() << " vs "
                                             << b.toString().toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace

// Stores the rows once and reads them in two ways: through the driver with fromDb, which gives the
// expected values, and through readRows. Both use the same select, so differences can only come
// from the reading.
TEST(RowReading, EveryStoredFormReadsAsTheDriverReadsIt) {
    TestDb db;
    const server::Dialect& dialect = server::Dialect::forBackend(db.config().backend);
    QStringList defs, names, marks;
    QList<FieldDef> fields;
    for (const Column& c : kColumns) {
        defs << QStringLiteral("%1 %2").arg(QLatin1String(c.name), QLatin1String(db.isPostgres() ? c.postgres : c.sqlite));
        names << QLatin1String(c.name);
        // The bind mark uses the column's name, the same key under which the value is put into the
        // map below.
        marks << u':' + QLatin1String(c.name);
        FieldDef f;
        f.name = QLatin1String(c.name);
        f.type = c.type;
        fields << f;
    }
    {
        // The query lives in its own block, so the statement is finished before rows are inserted.
        QSqlQuery create(db.db());
        ASSERT_TRUE(create.exec(QStringLiteral("CREATE TABLE T_Reading (n INTEGER, %1)").arg(defs.join(QStringLiteral(", ")))))
            << create.lastError().text().toStdString();
    }
    QList<QVariantList> rows = commonRows();
    rows += db.isPostgres() ? postgresOnlyRows() : sqliteOnlyRows();
    // The row's index is stored in n, and the select sorts by it, so both readings return the rows
    // in the order of this list.
    for (int r = 0; r < rows.size(); ++r) {
        QVariantMap values{{QStringLiteral("n"), r}};
        for (int i = 0; i < kColumns.size(); ++i) {
            QVariant v = rows[r][i];
            if (db.isPostgres() && v.typeId() == QMetaType::Bool) // bound as 0/1 here
                v = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
            values.insert(names[i], v);
        }
        db.exec(QStringLiteral("INSERT INTO T_Reading (n, %1) VALUES (:n, %2)")
                    .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                values);
    }
    if (!db.isPostgres()) {
        // Bytes that are not UTF-8 (an encoded surrogate, stray bytes) in texts.
        db.exec(QStringLiteral("INSERT INTO T_Reading (n, c_text, c_memo, c_stamp, c_money) VALUES (%1, "
                               "CAST(x'78eda08079' AS TEXT), CAST(x'fffe41c0' AS TEXT), CAST(x'ff' AS TEXT), "
                               "CAST(x'31ff' AS TEXT))")
                    .arg(rows.size()));
        // A placeholder that keeps the list as long as the table. Only its length is used later,
        // as the expected values come from the database.
        rows << QVariantList();
    }
    const QString select = QStringLiteral("SELECT %1 FROM T_Reading ORDER BY n").arg(names.join(QStringLiteral(", ")));
    // Through the driver, as the server read rows before.
    QList<Row> expected;
    {
        QSqlQuery q(db.db());
        // Both queries use the cursor kind the dialect asks for, so they run under the same
        // conditions.
        q.setForwardOnly(dialect.forwardOnlyCursors());
        ASSERT_TRUE(q.exec(select)) << q.lastError().text().toStdString();
        while (q.next()) {
            Row row;
            for (int i = 0; i < fields.size(); ++i)
                row << server::Dialect::fromDb(q.value(i), fields[i].type);
            expected << row;
        }
    }
    // Makes sure that the driver returned every stored row, since the later comparisons take its
    // rows as the standard.
    ASSERT_EQ(expected.size(), rows.size());
    // Straight, in packets of two rows with the rest left current between
    // them, and with a hidden column.
    const QList<int> hidden{1};
    // A fresh query is used, because the one above was stepped to its end by the driver.
    QSqlQuery q(db.db());
    q.setForwardOnly(dialect.forwardOnlyCursors());
    ASSERT_TRUE(q.exec(select));
    QList<Row> read;
    int calls = 0;
    // The first call starts before the first row. When a call reports that rows are left, the next
    // row is already current, and the following call has to be told so through positioned, or a
    // row would be skipped.
    for (bool more = true, positioned = false; more; ++calls) {
        // The result has three meanings: no value when the backend cannot read straight, true when
        // rows are left, false at the end. The callback takes each row out and leaves an empty one
        // behind for the next.
        const std::optional<bool> rest =
            dialect.readRows(q, positioned, fields, hidden, 2, [&](Row& r) { read << std::exchange(r, Row()); });
        ASSERT_TRUE(rest.has_value()) << "the backend reads its rows straight";
        more = positioned = *rest;
    }
    // The number of calls is half the row count, rounded up: eleven rows on SQLite take 6 calls
    // and ten on PostgreSQL take 5. With an even count the last full packet must already report
    // the end, without a further empty call.
    EXPECT_EQ(calls, (rows.size() + 1) / 2);
    // The lengths must agree before the loop below indexes both lists.
    ASSERT_EQ(read.size(), expected.size());
    for (int r = 0; r < read.size(); ++r)
        for (int i = 0; i < fields.size(); ++i) {
            SCOPED_TRACE(QStringLiteral("row %1, %2").arg(r).arg(names[i]).toStdString());
            // The hidden column must come out as a variant without a type and not as its stored
            // value.
            EXPECT_TRUE(same(read[r][i], hidden.contains(i) ? QVariant() : expected[r][i]));
        }
    // The statement runs again from its first row.
    ASSERT_TRUE(q.exec(select));
    QList<Row> again;
    // A packet size of -1 reads all rows in one call. An empty optional does not equal false, so
    // this also requires that the rows were read straight.
    ASSERT_EQ(dialect.readRows(q, false, fields, {}, -1, [&](Row& r) { again << std::exchange(r, Row()); }), false);
    ASSERT_EQ(again.size(), expected.size());
    // Comparing the last row is enough here, as the count is already checked and the values were
    // compared one by one above.
    for (int i = 0; i < fields.size(); ++i)
        EXPECT_TRUE(same(again.last()[i], expected.last()[i])) << names[i].toStdString();
    // Once the driver has stepped a statement of SQLite itself, only the
    // driver knows which rows it read, and it goes on.
    if (!db.isPostgres()) {
        ASSERT_TRUE(q.exec(select));
        ASSERT_TRUE(q.next());
        // One row was taken with next(), so readRows must decline and return no value, even though
        // it is told that a row is current.
        EXPECT_FALSE(dialect.readRows(q, true, fields, {}, -1, [](Row&) {}).has_value());
    }
}

// With no rows the first call must already report the end, so that a caller does not ask for
// another packet.
TEST(RowReading, AnEmptyResultLeavesNothingCurrent) {
    TestDb db;
    const server::Dialect& dialect = server::Dialect::forBackend(db.config().backend);
    QSqlQuery q(db.db());
    q.setForwardOnly(dialect.forwardOnlyCursors());
    // No user has this code, so the select is valid but returns nothing.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT suUserCode FROM SY_Users WHERE suUserCode = 'nobody'")));
    FieldDef f;
    f.name = QStringLiteral("suUserCode");
    int taken = 0;
    EXPECT_EQ(dialect.readRows(q, false, {f}, {}, -1, [&](Row&) { ++taken; }), false);
    // The callback must not run, not even with an empty row.
    EXPECT_EQ(taken, 0);
}

TEST(RowReading, AnAmountBeyondTheRangeOfAmountsIsRefusedNotWrapped) {
    using server::Dialect;
    // The largest whole amount whose units still fit 64 bits. The integer division rounds down, so
    // one more would overflow when multiplied by kOne.
    const qlonglong largest = std::numeric_limits<qint64>::max() / Decimal::kOne;
    // The limit itself is still accepted and comes out exactly.
    EXPECT_EQ(Dialect::fromDb(QVariant(largest), FieldType::Decimal).value<Decimal>(),
              Decimal::fromUnits(largest * Decimal::kOne));
    // Values beyond the range arrive in several stored forms: an integer just past either end, a
    // floating number, and texts with an exponent or twenty digits. The text NaN is no amount at
    // all and is refused in the same way.
    for (const QVariant& stored : {QVariant(largest + 1), QVariant(-largest - 1), QVariant(1e300),
                                   QVariant(QStringLiteral("NaN")), QVariant(QStringLiteral("1e300")),
                                   QVariant(QStringLiteral("99999999999999999999"))}) {
        SCOPED_TRACE(stored.toString().toStdString());
        // The error matters because a multiplication that wrapped around would give a believable
        // but wrong amount.
        EXPECT_THROW(Dialect::fromDb(stored, FieldType::Decimal), server::Error);
    }
}
