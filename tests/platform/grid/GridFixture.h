#pragma once
// A small meter-reading list for the grid tests: integer, money, date and
// text columns, a tick field, nulls in each typed column, Chinese texts and
// a text holding a quote and the export separator.

#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

namespace aq::test {

inline FieldDef gridField(const QString& name, FieldType type, int size = 0)
{
    FieldDef f;
    f.name = name;
    f.type = type;
    f.size = size;
    return f;
}

inline QVariant money(const char* text) { return QVariant::fromValue(Decimal::fromString(QString::fromLatin1(text))); }

/// Seven readings in three areas (东区 3, 西区 2, 南区 2) and two kinds.
inline DataPacket readingsPacket()
{
    DataPacket p;
    p.fields = {gridField(QStringLiteral("CustID"), FieldType::String, 10),
                gridField(QStringLiteral("FullName"), FieldType::WideString, 20),
                gridField(QStringLiteral("Area"), FieldType::WideString, 4),
                gridField(QStringLiteral("Kind"), FieldType::String, 2),
                gridField(QStringLiteral("Qty"), FieldType::Integer),
                gridField(QStringLiteral("Amount"), FieldType::Decimal),
                gridField(QStringLiteral("ReadDate"), FieldType::Date)};
    const QVariant null;
    p.rows = {
        {QStringLiteral("0101001"), QStringLiteral("张三"), QStringLiteral("东区"), QStringLiteral("A"), 12,
         money("35.1234"), QDate(2024, 3, 5)},
        {QStringLiteral("0101002"), QStringLiteral("李四"), QStringLiteral("西区"), QStringLiteral("B"), 7,
         money("20.0001"), QDate(2024, 1, 15)},
        {QStringLiteral("0101003"), QStringLiteral("王五"), QStringLiteral("东区"), QStringLiteral("B"), 30,
         money("100.5"), QDate(2024, 2, 1)},
        {QStringLiteral("0101004"), QStringLiteral("赵六"), QStringLiteral("南区"), QStringLiteral("A"), null,
         money("0.0003"), QDate(2024, 4, 20)},
        {QStringLiteral("0101005"), QStringLiteral("钱七"), QStringLiteral("西区"), QStringLiteral("A"), 15,
         money("-5.125"), null},
        {QStringLiteral("0101006"), QStringLiteral("孙八"), QStringLiteral("东区"), QStringLiteral("A"), 3, null,
         QDate(2023, 12, 31)},
        {QStringLiteral("0101007"), QStringLiteral("O'Neil|x"), QStringLiteral("南区"), QStringLiteral("B"), 8,
         money("1234567.8912"), QDate(2024, 2, 29)},
    };
    return p;
}

/// Areas and their books for the tree lists: Code the key, Parent the
/// parent's code (null at the top); 一区 holds 一册 and 二册 (the second
/// stored after 二区), 二区 holds none.
inline DataPacket areaTreePacket()
{
    DataPacket p;
    p.fields = {gridField(QStringLiteral("Code"), FieldType::String, 10),
                gridField(QStringLiteral("Parent"), FieldType::String, 10),
                gridField(QStringLiteral("Name"), FieldType::WideString, 20)};
    p.rows = {{QStringLiteral("01"), QVariant(), QStringLiteral("一区")},
              {QStringLiteral("0101"), QStringLiteral("01"), QStringLiteral("一册")},
              {QStringLiteral("02"), QVariant(), QStringLiteral("二区")},
              {QStringLiteral("0102"), QStringLiteral("01"), QStringLiteral("二册")}};
    return p;
}

/// Opens the readings with the tick field first, labels and display formats.
inline void openReadings(ClientDataSet& ds)
{
    ds.addInternalCalcField(QStringLiteral("Selected"), FieldType::Boolean, QStringLiteral("选择"));
    ds.openFromPacket(readingsPacket());
    ds.setDisplayLabel(QStringLiteral("CustID"), QStringLiteral("用户编号"));
    ds.setDisplayLabel(QStringLiteral("FullName"), QStringLiteral("用户名称"));
    ds.setDisplayLabel(QStringLiteral("Area"), QStringLiteral("区域"));
    ds.setDisplayLabel(QStringLiteral("Kind"), QStringLiteral("类别"));
    ds.setDisplayLabel(QStringLiteral("Qty"), QStringLiteral("水量"));
    ds.setDisplayLabel(QStringLiteral("Amount"), QStringLiteral("金额"));
    ds.setDisplayLabel(QStringLiteral("ReadDate"), QStringLiteral("抄表日期"));
    ds.setDisplayFormat(QStringLiteral("Amount"), QStringLiteral("#,##0.00"));
    ds.setDisplayFormat(QStringLiteral("ReadDate"), QStringLiteral("yyyy-mm-dd"));
}

/// One column per field, the tick column first.
inline void addReadingColumns(DBGrid& grid)
{
    for (const char* f : {"Selected", "CustID", "FullName", "Area", "Kind", "Qty", "Amount", "ReadDate"})
        grid.addColumn(QString::fromLatin1(f));
}

} // namespace aq::test
