// The dataset keeps fetched rows packed (platform/dataset/RowStore.h): every
// value must come back exactly as the packet held it, type and null-ness
// included, whether the row could be packed or had to stay a plain row.

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/FieldValue.h"
#include "platform/dataset/RowStore.h"

#include <QDateTime>
#include <QTimeZone>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

using namespace aq;

namespace {

FieldDef def(const char* name, FieldType type)
{
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    return f;
}

QVariant dec(qint64 units) { return QVariant::fromValue(Decimal::fromUnits(units)); }

/// Same type, same value, same null-ness of texts and byte arrays, same bits of doubles.
void expectSame(const QVariant& got, const QVariant& want)
{
    ASSERT_EQ(got.isValid(), want.isValid()) << want.toString().left(40).toStdString();
    if (!want.isValid())
        return;
    ASSERT_EQ(got.metaType(), want.metaType()) << want.metaType().name();
    switch (want.metaType().id()) {
    case QMetaType::QString:
        EXPECT_EQ(got.toString().isNull(), want.toString().isNull());
        EXPECT_EQ(got.toString(), want.toString());
        break;
    case QMetaType::QByteArray:
        EXPECT_EQ(got.toByteArray().isNull(), want.toByteArray().isNull());
        EXPECT_EQ(got.toByteArray(), want.toByteArray());
        break;
    case QMetaType::Double: {
        const double a = got.toDouble(), b = want.toDouble();
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << b;
        break;
    }
    case QMetaType::QDateTime:
        EXPECT_EQ(got.toDateTime(), want.toDateTime());
        EXPECT_EQ(got.toDateTime().timeSpec(), want.toDateTime().timeSpec());
        EXPECT_EQ(got.toDateTime().offsetFromUtc(), want.toDateTime().offsetFromUtc());
        break;
    default:
        if (want.metaType() == QMetaType::fromType<Decimal>())
            EXPECT_EQ(got.value<Decimal>(), want.value<Decimal>());
        else
            EXPECT_EQ(got, want);
    }
}

DataPacket everyEdge()
{
    DataPacket p;
    p.fields = {def("I", FieldType::Integer),    def("S", FieldType::SmallInt), def("L", FieldType::LargeInt),
                def("B", FieldType::Boolean),    def("F", FieldType::Float),    def("D", FieldType::Decimal),
                def("Day", FieldType::Date),     def("T", FieldType::Time),     def("DT", FieldType::DateTime),
                def("Str", FieldType::String),   def("W", FieldType::WideString), def("M", FieldType::Memo),
                def("Bl", FieldType::Blob)};
    QString longText;
    for (int i = 0; i < 20000; ++i)
        longText += QStringLiteral("水务 %1 😀 ").arg(i);
    QByteArray blob(300000, '\0');
    for (int i = 0; i < blob.size(); ++i)
        blob[i] = char(i * 7);
    const qint64 i64min = std::numeric_limits<qint64>::min(), i64max = std::numeric_limits<qint64>::max();
    p.rows = {
        // All null.
        Row(13),
        // Empty texts and byte arrays beside null ones inside a valid value; the smallest numbers.
        {std::numeric_limits<int>::min(), -32768, QVariant(i64min), false, -0.0, dec(i64min), QDate(1, 1, 1),
         QTime(0, 0), QDateTime(QDate(1970, 1, 1), QTime(0, 0)), QString(QLatin1String("")), QString(),
         QString(QLatin1String("")), QByteArray("")},
        {0, 0, QVariant(qlonglong(0)), true, 0.0, dec(0), QDate(2024, 2, 29), QTime(12, 0), QVariant(), QVariant(),
         QVariant(), QVariant(), QByteArray()},
        // The largest numbers, long texts in and beyond the BMP, a long byte array with zeros.
        {std::numeric_limits<int>::max(), 32767, QVariant(i64max), true, 1e308, dec(i64max), QDate(9999, 12, 31),
         QTime(23, 59, 59, 999), QDateTime(QDate(2038, 1, 19), QTime(3, 14, 8), Qt::UTC), QStringLiteral("Ab-1"),
         longText, longText + QStringLiteral("\n'\"<&>"), blob},
        // Negative amounts with every place, NaN and infinity.
        {-1, -1, QVariant(qlonglong(-1)), false, std::nan(""), dec(-1), QDate(1899, 12, 30), QTime(0, 0, 0, 1),
         QDateTime(QDate(2024, 3, 31), QTime(2, 30), Qt::OffsetFromUTC, -12600), QStringLiteral("用户 1"), QStringLiteral("é"),
         QStringLiteral("x"), QByteArray("\x01\xff", 2)},
        {-123456789, -2, QVariant(qlonglong(-9007199254740993)), true, -std::numeric_limits<double>::infinity(),
         dec(-123456789012345), QDate(2000, 1, 1), QTime(6, 7, 8),
         QDateTime(QDate(2026, 12, 17), QTime(23, 59, 59, 999), Qt::OffsetFromUTC, 8 * 3600), QStringLiteral("z"), QVariant(),
         QVariant(), QVariant()},
        // Values the packing cannot keep exactly: the row stays a plain row.
        {7, 7, QVariant(qlonglong(7)), true, 7.5, dec(75000), QDate::fromJulianDay(qint64(1) << 40), QTime(7, 0),
         QDateTime(QDate(2024, 1, 1), QTime(8, 0), QTimeZone("Asia/Shanghai")), QString(QChar(0xD800)),
         QStringLiteral("lone surrogate"), QVariant(), QVariant()},
    };
    return p;
}

void expectRows(const ClientDataSet& ds, const DataPacket& p)
{
    ASSERT_EQ(ds.recordCount(), p.rows.size());
    // Row by row (the grid's order) and column by column (a summary's order).
    for (int r = 0; r < ds.recordCount(); ++r) {
        for (int c = 0; c < ds.fieldCount(); ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << " field " << c);
            expectSame(ds.valueAt(r, c), p.rows[r][c]);
            const QString text = ds.displayTextAt(r, c);
            const QString want = fieldvalue::format(ds.fieldInfo(c).def.type, QString(), p.rows[r][c]);
            EXPECT_EQ(text, want);
            EXPECT_EQ(text.isNull(), want.isNull());
        }
    }
    for (int c = 0; c < ds.fieldCount(); ++c) {
        for (int r = 0; r < ds.recordCount(); ++r) {
            SCOPED_TRACE(testing::Message() << "row " << r << " field " << c);
            expectSame(ds.valueAt(r, c), p.rows[r][c]);
        }
    }
}

} // namespace

TEST(DataSetRowStore, EveryValueComesBackAsFetched)
{
    const DataPacket p = everyEdge();
    ClientDataSet ds;
    ds.openFromPacket(p);
    expectRows(ds, p);

    // Old values of an edited row, the delta and the files carry the fetched values unchanged.
    for (int r = 0; r < ds.recordCount(); ++r) {
        ds.setRecNo(r + 1);
        ds.edit();
        ds.fieldByName(QStringLiteral("I")).setValue(r + 1000);
        ds.post();
        for (int c = 0; c < ds.fieldCount(); ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << " field " << c);
            expectSame(ds.field(c).oldValue(), p.rows[r][c]);
            if (c > 0)
                expectSame(ds.field(c).value(), p.rows[r][c]);
        }
    }
    const Delta d = ds.delta();
    ASSERT_EQ(d.rows.size(), p.rows.size());
    for (int r = 0; r < d.rows.size(); ++r) {
        for (int c = 0; c < p.fields.size(); ++c) {
            SCOPED_TRACE(testing::Message() << "delta row " << r << " field " << c);
            expectSame(d.rows[r].oldValues[c], p.rows[r][c]);
        }
    }
    ds.cancelUpdates();
    expectRows(ds, p);
}

TEST(DataSetRowStore, PackedRowsAreSmallerThanTheirValues)
{
    // A bill row: integer, code, name, amount, day, flag. The packed form is
    // the values' own bytes with a bitmap and a length byte per text.
    const QList<FieldType> types = {FieldType::Integer, FieldType::String, FieldType::WideString,
                                    FieldType::Decimal, FieldType::Date,   FieldType::Boolean};
    rowstore::RowCodec codec(types);
    rowstore::Arena arena;
    const Row row = {100000, QStringLiteral("0100000"), QStringLiteral("用户100000 水务路345号"),
                     dec(999999999), QDate(2024, 12, 31), true};
    const char* a = codec.encode(row, arena);
    const char* b = codec.encode(row, arena);
    ASSERT_TRUE(a && b);
    const qsizetype raw = 4 + 7 + QStringLiteral("用户100000 水务路345号").toUtf8().size() + 8 + 4 + 1;
    EXPECT_LE(b - a, raw);
    Row back(types.size());
    codec.decodeAll(a, back);
    for (int i = 0; i < types.size(); ++i)
        expectSame(back[i], row[i]);
    EXPECT_EQ(codec.encode(Row{1, QStringLiteral("x")}, arena), nullptr); // too short a row is refused

    // The server's date-times carry the local offset as a fixed one: packed, 13 bytes.
    rowstore::RowCodec stamped({FieldType::DateTime});
    const char* c = stamped.encode(Row{QDateTime(QDate(2026, 12, 17), QTime(8, 0), Qt::OffsetFromUTC, 28800)}, arena);
    const char* d = stamped.encode(Row{QDateTime(QDate(2026, 12, 17), QTime(8, 0), Qt::OffsetFromUTC, 28800)}, arena);
    ASSERT_TRUE(c && d);
    EXPECT_LE(d - c, 1 + 13);
}

TEST(DataSetRowStore, InternalFieldsSurviveTicksEditsAndReverts)
{
    DataPacket p;
    p.fields = {def("ID", FieldType::Integer), def("Name", FieldType::String)};
    p.rows = {{1, QStringLiteral("甲")}, {2, QStringLiteral("乙")}, {3, QVariant()}};
    ClientDataSet ds;
    ds.addInternalCalcField(QStringLiteral("Selected"), FieldType::Boolean);
    ds.addInternalCalcField(QStringLiteral("Note"), FieldType::String);
    ds.openFromPacket(p);
    const int sel = ds.fieldIndex(QStringLiteral("Selected"));
    const int note = ds.fieldIndex(QStringLiteral("Note"));
    const int name = ds.fieldIndex(QStringLiteral("Name"));

    ds.setValueAt(0, sel, true);   // a tick
    ds.setValueAt(1, sel, false);  // false is not null
    ds.setValueAt(2, note, QStringLiteral("备注"));
    EXPECT_EQ(ds.changeCount(), 0);
    expectSame(ds.valueAt(0, sel), QVariant(true));
    expectSame(ds.valueAt(1, sel), QVariant(false));
    expectSame(ds.valueAt(2, sel), QVariant());
    expectSame(ds.valueAt(2, note), QVariant(QStringLiteral("备注")));

    // A data edit of a ticked row, then its revert: the tick stays, the name returns.
    ds.setValueAt(0, name, QStringLiteral("丙"));
    EXPECT_EQ(ds.changeCount(), 1);
    ds.setRecNo(1);
    expectSame(ds.fieldByName(QStringLiteral("Name")).oldValue(), QVariant(QStringLiteral("甲")));
    ds.revertRecord();
    EXPECT_EQ(ds.changeCount(), 0);
    expectSame(ds.valueAt(0, name), QVariant(QStringLiteral("甲")));
    expectSame(ds.valueAt(0, sel), QVariant(true));

    // Unticking, and the filter and sort read the bits.
    ds.setValueAt(1, sel, true);
    ds.setValueAt(0, sel, QVariant());
    ds.setFilter(QStringLiteral("Selected = 1"));
    ds.setFiltered(true);
    ASSERT_EQ(ds.recordCount(), 1);
    expectSame(ds.valueAt(0, ds.fieldIndex(QStringLiteral("ID"))), QVariant(2));
    ds.setFiltered(false);
    ds.setIndexFieldNames(QStringLiteral("Selected DESC;ID"));
    expectSame(ds.valueAt(0, ds.fieldIndex(QStringLiteral("ID"))), QVariant(2));
}

TEST(DataSetRowStore, SumsReadPackedEditedAndPlainRowsAlike)
{
    // Packed rows, a row being edited, an edited row with values of its own,
    // and a row that stays plain (a lone surrogate in its name): the quick
    // sum and the aggregate give what the values add up to.
    DataPacket p;
    p.fields = {def("Qty", FieldType::Integer), def("Name", FieldType::String), def("Amount", FieldType::Decimal)};
    p.rows = {{10, QStringLiteral("甲"), dec(12345)},
              {20, QString(QChar(0xD800)), dec(-5)},
              {QVariant(), QStringLiteral("丙"), QVariant()},
              {30, QStringLiteral("丁"), dec(100)}};
    ClientDataSet ds;
    ds.openFromPacket(p);
    const int qty = ds.fieldIndex(QStringLiteral("Qty"));
    const int amount = ds.fieldIndex(QStringLiteral("Amount"));
    ds.setValueAt(3, amount, dec(200)); // an own row now
    ds.setRecNo(1);
    ds.edit();
    ds.fieldByName(QStringLiteral("Amount")).setValue(dec(1)); // in the edit buffer
    qint64 sum = 0, count = 0;
    ASSERT_TRUE(ds.sumRange(amount, 0, ds.recordCount() - 1, sum, count));
    EXPECT_EQ(sum, 1 - 5 + 200);
    EXPECT_EQ(count, 3);
    ASSERT_TRUE(ds.sumRange(qty, 1, 3, sum, count));
    EXPECT_EQ(sum, 50);
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(ds.sumRange(ds.fieldIndex(QStringLiteral("Name")), 0, 3, sum, count));
    ds.cancel();
    EXPECT_EQ(ds.aggregate(ClientDataSet::Aggregate::Sum, QStringLiteral("Amount")).value<Decimal>(),
              Decimal::fromUnits(12345 - 5 + 200));
    EXPECT_EQ(ds.aggregate(ClientDataSet::Aggregate::Avg, QStringLiteral("Qty")).value<Decimal>(), Decimal(20));

    // A sum beyond 64 bits is refused here; the aggregate takes the value-by-value path.
    DataPacket big;
    big.fields = {def("N", FieldType::LargeInt)};
    big.rows = {{std::numeric_limits<qlonglong>::max()}, {qlonglong(1)}};
    ClientDataSet wide;
    wide.openFromPacket(big);
    EXPECT_FALSE(wide.sumRange(0, 0, 1, sum, count));
}
