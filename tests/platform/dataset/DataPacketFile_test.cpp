/*
 * Saves datasets to files and byte arrays in an XML and a binary form, and checks that loading
 * gives back the same rows, field definitions and change log. The tests share one packet covering
 * many field types, which openWithChanges turns into a dataset with an edited, a deleted and an
 * appended row; expectSameContent then compares two datasets. The damage tests feed altered bytes
 * to a dataset that already holds data and require a refused load to leave it as it was. The last
 * test loads into datasets whose fields were defined beforehand.
 */
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataPacketFile.h"
#include "tests/platform/dataset/FakeConnection.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace aq;
using namespace aq::test;

namespace {

// Row values follow the order of the field list, so Code is index 0, Name 1 and Money 7. The tests
// read delta values by these numbers, and a field added in the middle would shift them.
DataPacket everyType()
{
    DataPacket p;
    p.fields = {fd("Code", FieldType::String, 20, true, true), fd("Name", FieldType::WideString, 30),
                fd("Small", FieldType::SmallInt), fd("Int", FieldType::Integer), fd("Large", FieldType::LargeInt),
                fd("Flag", FieldType::Boolean), fd("Ratio", FieldType::Float), fd("Money", FieldType::Decimal),
                fd("Day", FieldType::Date), fd("Clock", FieldType::Time), fd("Stamp", FieldType::DateTime),
                fd("Data", FieldType::Blob), fd("Note", FieldType::Memo), fd("RecNo", FieldType::AutoInc)};
    p.fields[1].readOnly = true;
    // The length is given because the first byte is zero: without it the constructor would stop
    // there and yield an empty array. The rest includes XML markup characters.
    const QByteArray bytes("\x00\x01\xFF<&>\"", 7);
    // Row 1 has the smallest 16-bit and the largest 32-bit integer, and a 64-bit value one above
    // 2^53 that a double cannot hold. Row 2 has a tiny negative float, midnight and an empty byte
    // array. Row 3 is null in all but Code and RecNo.
    p.rows = {
        {QStringLiteral("0101001"), QStringLiteral("王小明 & <Co> \"甲\"\n'乙'"), -32768, 2147483647, Q_INT64_C(9007199254740993),
         true, 0.1, dec("12345678.9012"), QDate(2004, 9, 30), QTime(23, 59, 58, 123),
         QDateTime(QDate(2024, 2, 29), QTime(8, 5, 9, 7)), bytes, QStringLiteral("多行\n备注\t\"x\""), qlonglong(1)},
        {QStringLiteral("0101002"), QStringLiteral("水费"), 32767, -1, qlonglong(0), false, -1e-300, dec("-0.0001"),
         QDate(1900, 1, 1), QTime(0, 0), QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)), QByteArray(), QString(), qlonglong(2)},
        {QStringLiteral("0101003"), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
         QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), qlonglong(3)},
        {QStringLiteral("0101004"), QStringLiteral("删"), 1, 1, qlonglong(1), true, 1.0, dec("1"), QDate(2020, 1, 1),
         QTime(1, 2, 3), QDateTime(QDate(2020, 1, 1), QTime(1, 2, 3)), QByteArray("x"), QStringLiteral("n"), qlonglong(4)},
    };
    return p;
}

/// A dataset with every row state: unchanged, modified (one value set to null), deleted, inserted.
void openWithChanges(ClientDataSet& ds)
{
    ds.openFromPacket(everyType());
    // Record numbers start at 1, so this is the row with Code 0101002, whose old Money is -0.0001.
    ds.setRecNo(2);
    ds.edit();
    ds.fieldByName(QStringLiteral("Money")).setValue(QStringLiteral("99999999.9999"));
    ds.fieldByName(QStringLiteral("Name")).setValue(QVariant());
    ds.post();
    // Row 3 stays untouched and row 4 goes. With the append below, the dataset has four records
    // again while its log holds three changes.
    ds.setRecNo(4);
    ds.remove();
    ds.append();
    ds.fieldByName(QStringLiteral("Code")).setValue(QStringLiteral("新户"));
    ds.fieldByName(QStringLiteral("Money")).setValue(QStringLiteral("0.5"));
    ds.post();
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper, so the
// calling test still runs on.
void expectSameContent(ClientDataSet& a, ClientDataSet& b)
{
    ASSERT_EQ(a.fieldCount(), b.fieldCount());
    for (int i = 0; i < a.fieldCount(); ++i) {
        EXPECT_EQ(a.fieldInfo(i).def, b.fieldInfo(i).def) << i;
    }
    ASSERT_EQ(a.recordCount(), b.recordCount());
    for (int r = 0; r < a.recordCount(); ++r) {
        for (int f = 0; f < a.fieldCount(); ++f) {
            SCOPED_TRACE(a.fieldInfo(f).def.name.toStdString() + " row " + std::to_string(r));
            const QVariant x = a.valueAt(r, f);
            const QVariant y = b.valueAt(r, f);
            EXPECT_EQ(x.isNull(), y.isNull());
            // Display text covers each type, but formatting can hide differences, so floats, blobs
            // and date-times are compared by value as well.
            EXPECT_EQ(a.displayTextAt(r, f), b.displayTextAt(r, f));
            if (a.fieldInfo(f).def.type == FieldType::Float) {
                // Exact, with no tolerance: 0.1 must come back as the very same double.
                EXPECT_EQ(x.toDouble(), y.toDouble());
            } else if (a.fieldInfo(f).def.type == FieldType::Blob) {
                EXPECT_EQ(x.toByteArray(), y.toByteArray());
            } else if (a.fieldInfo(f).def.type == FieldType::DateTime) {
                EXPECT_EQ(x.toDateTime(), y.toDateTime());
            }
        }
    }
    // The visible rows do not show a deleted row or the values before an edit; the delta does.
    const Delta da = a.delta();
    const Delta db = b.delta();
    ASSERT_EQ(da.rows.size(), db.rows.size());
    for (qsizetype i = 0; i < da.rows.size(); ++i) {
        EXPECT_EQ(da.rows[i].state, db.rows[i].state);
        EXPECT_EQ(da.rows[i].changed, db.rows[i].changed);
        EXPECT_EQ(da.rows[i].oldValues.size(), db.rows[i].oldValues.size());
        // Old values are compared here for null only; the round-trip test checks the old Money
        // value itself.
        for (qsizetype k = 0; k < da.rows[i].oldValues.size(); ++k)
            EXPECT_EQ(da.rows[i].oldValues[k].isNull(), db.rows[i].oldValues[k].isNull());
    }
}

} // namespace

TEST(DataPacketFile, RoundTripsEveryTypeAndTheChangeLog)
{
    for (const auto format : {ClientDataSet::FileFormat::Xml, ClientDataSet::FileFormat::Binary}) {
        SCOPED_TRACE(format == ClientDataSet::FileFormat::Xml ? "xml" : "binary");
        ClientDataSet a;
        openWithChanges(a);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("SY_Logs.log"));
        a.saveToFile(path, format);
        // The save may not leave a temporary or backup file beside the result. The directory is
        // new in each pass, so nothing else can be in it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("SY_Logs.log")});

        ClientDataSet b;
        // No format is passed, and the file name is the same in both passes, so the loader has to
        // tell XML from binary by the content.
        b.loadFromFile(path);
        expectSameContent(a, b);
        EXPECT_EQ(b.changeCount(), 3);
        // The helper compares two live datasets, and a value already wrong in both would pass.
        // From here on the loaded data is held against the literals of everyType and
        // openWithChanges.
        b.setRecNo(1);
        EXPECT_EQ(b.fieldByName(QStringLiteral("Money")).asDecimal(), Decimal::fromString(u"12345678.9012"));
        EXPECT_EQ(b.fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("王小明 & <Co> \"甲\"\n'乙'"));
        // A detour through double would turn this number into 9007199254740992.
        EXPECT_EQ(b.fieldByName(QStringLiteral("Large")).asLargeInt(), Q_INT64_C(9007199254740993));
        b.setRecNo(2);
        EXPECT_TRUE(b.fieldByName(QStringLiteral("Name")).isNull()); // changed to null stays null
        EXPECT_EQ(b.fieldByName(QStringLiteral("Data")).asBytes(), QByteArray());
        // Empty and null bytes are different values, and the file has to keep them apart.
        EXPECT_FALSE(b.fieldByName(QStringLiteral("Data")).isNull());
        const Delta d = b.delta();
        ASSERT_EQ(d.rows.size(), 3);
        // Index 7 is Money. The delta rows come as edited, deleted, appended, so row 0 holds
        // -0.0001 as the old and 99999999.9999 as the new value.
        EXPECT_EQ(d.rows[0].oldValues[7].value<Decimal>(), Decimal::fromString(u"-0.0001"));
        EXPECT_EQ(d.rows[0].newValues[7].value<Decimal>(), Decimal::fromString(u"99999999.9999"));
        EXPECT_EQ(d.rows[1].state, RowState::Deleted);
        EXPECT_EQ(d.rows[2].newValues[0].toString(), QStringLiteral("新户"));
    }
}

// Pins the XML text itself, which a round trip cannot do: writer and reader could change together
// and still agree, while files saved earlier would no longer load.
TEST(DataPacketFile, XmlIsTheClientDatasetPacketInUtf8)
{
    ClientDataSet ds;
    openWithChanges(ds);
    const QByteArray xml = ds.saveToBytes(ClientDataSet::FileFormat::Xml);
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"));
    // Some parts show derived values. WIDTH 60 is the 30 characters of Name at two bytes each,
    // PRIMARY_KEY 1 points to Code, the first field, and Stamp ends in 09007 because the
    // milliseconds follow the seconds without a separator.
    for (const char* part : {"<FIELD attrname=\"Code\" fieldtype=\"string\" WIDTH=\"20\" required=\"true\"/>",
                             "fieldtype=\"string.uni\" WIDTH=\"60\" readonly=\"true\"",
                             "<FIELD attrname=\"RecNo\" fieldtype=\"i4\" SUBTYPE=\"Autoinc\"/>",
                             "fieldtype=\"fixed\" DECIMALS=\"4\"", "<PARAMS PRIMARY_KEY=\"1\"/>",
                             "Money=\"12345678.9012\"", "Day=\"20040930\"", "Stamp=\"20240229T08:05:09007\"",
                             "RowState=\"1\"", "RowState=\"8\"", "RowState=\"2\"", "RowState=\"4\"",
                             "Flag=\"TRUE\"", "</ROWDATA></DATAPACKET>"}) {
        EXPECT_TRUE(xml.contains(part)) << part;
    }
    EXPECT_TRUE(xml.contains(QStringLiteral("新户").toUtf8()));
}

TEST(DataPacketFile, DamagedOrForeignFilesAreRefusedAndTheDatasetKept)
{
    ClientDataSet source;
    openWithChanges(source);
    const QByteArray xml = source.saveToBytes(ClientDataSet::FileFormat::Xml);
    const QByteArray bin = source.saveToBytes(ClientDataSet::FileFormat::Binary);

    QList<std::pair<std::string, QByteArray>> bad;
    // The cuts range from an empty file to one that lacks only its last byte.
    for (qsizetype n : {qsizetype(0), qsizetype(1), qsizetype(4), qsizetype(15), qsizetype(16), bin.size() / 2, bin.size() - 1})
        bad.append({"binary cut at " + std::to_string(n), bin.left(n)});
    // XOR with a non-zero mask always changes the byte, so each sample differs from the good file.
    // A flip inside a plain value must be refused too, unlike in XML, where it may pass.
    for (qsizetype pos = 0; pos < bin.size(); pos += 13) {
        QByteArray b = bin;
        b[pos] = char(b[pos] ^ 0x5A);
        bad.append({"binary byte flipped at " + std::to_string(pos), b});
    }
    bad.append({"binary with trailing data", bin + "x"});
    // Gives about 17 cuts. The step is an integer division, so a text under 17 bytes would make it
    // 0 and the loop endless; this packet is far longer.
    for (qsizetype n = 10; n < xml.size(); n += xml.size() / 17)
        bad.append({"xml cut at " + std::to_string(n), xml.left(n)});
    bad.append({"xml cut before the end", xml.left(xml.size() - 1)});
    // Works on a copy, so the damage of one case does not reach the next. Without a match, replace
    // returns the text unchanged, which would load and be reported as accepted; the search texts
    // must therefore follow the writer's output.
    auto edited = [&xml](const char* from, const char* to) { return QByteArray(xml).replace(from, to); };
    bad.append({"bad decimal", edited("Money=\"12345678.9012\"", "Money=\"12.3.4\"")});
    // Month 13 has the right number of digits, so only a check of the date itself finds it.
    bad.append({"bad date", edited("Day=\"20040930\"", "Day=\"20041330\"")});
    bad.append({"unknown type", edited("fieldtype=\"fixed\"", "fieldtype=\"money\"")});
    bad.append({"unknown row field", edited("<ROW RowState=\"4\"", "<ROW RowState=\"4\" Ghost=\"1\"")});
    bad.append({"unknown row state", edited("RowState=\"4\"", "RowState=\"64\"")});
    bad.append({"modified without new values", edited("RowState=\"8\"", "RowState=\"0\"")});
    // One below the 16-bit minimum.
    bad.append({"small int out of range", edited("Small=\"-32768\"", "Small=\"-32769\"")});
    bad.append({"foreign xml", QByteArray("<?xml version=\"1.0\"?><html><body/></html>")});
    bad.append({"text file", QByteArray("hello, world\n")});
    bad.append({"png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)});

    ClientDataSet target;
    openWithChanges(target);
    // Row 3 is neither the first nor the last, so a load that moved the position to either end
    // would be noticed.
    target.setRecNo(3);
    // The binary form carries the change log as well as the rows, so comparing bytes shows damage
    // to either. One target serves all the cases, and each must find it unaltered.
    const QByteArray before = target.saveToBytes(ClientDataSet::FileFormat::Binary);
    for (const auto& [name, bytes] : bad) {
        SCOPED_TRACE(name);
        try {
            target.loadFromBytes(bytes);
            ADD_FAILURE() << "accepted";
        } catch (const DataSetError& e) {
            EXPECT_EQ(e.kind(), DataSetError::Kind::File);
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Not a readable dataset file"))) << e.message().toStdString();
        }
        EXPECT_EQ(target.saveToBytes(ClientDataSet::FileFormat::Binary), before);
        EXPECT_EQ(target.recNo(), 3);
        EXPECT_EQ(target.state(), ClientDataSet::State::Browse);
    }
    // The directory does not exist, so the failure comes from the file system and not from the
    // content; it must still arrive as a DataSetError.
    EXPECT_THROW(target.loadFromFile(QStringLiteral("/nonexistent/x.log")), DataSetError);
    EXPECT_THROW(target.saveToFile(QStringLiteral("/nonexistent/dir/x.log"), ClientDataSet::FileFormat::Xml), DataSetError);
}

TEST(DataPacketFile, FlippedXmlBytesNeverHalfLoad)
{
    ClientDataSet source;
    openWithChanges(source);
    const QByteArray xml = source.saveToBytes(ClientDataSet::FileFormat::Xml);
    ClientDataSet target;
    // The target starts without changes while the XML carries three, so a partly loaded packet
    // would show.
    target.openFromPacket(everyType());
    // The step of 3 makes pos alternate between even and odd, so both masks get used: 0x20
    // switches the case of an ASCII letter, and 0x01 turns the digit 0 into 1.
    for (qsizetype pos = 0; pos < xml.size(); pos += 3) {
        QByteArray b = xml;
        b[pos] = char(b[pos] ^ (pos % 2 ? 0x01 : 0x20));
        // Taken anew in each pass, because an accepted flip replaces the content of the target.
        const QByteArray before = target.saveToBytes(ClientDataSet::FileFormat::Binary);
        try {
            target.loadFromBytes(b);
            // Accepted: a flip that still reads as a valid packet (a changed letter in a value).
            EXPECT_EQ(target.fieldCount(), source.fieldCount());
        } catch (const DataSetError& e) {
            EXPECT_EQ(e.kind(), DataSetError::Kind::File) << pos;
            EXPECT_EQ(target.saveToBytes(ClientDataSet::FileFormat::Binary), before) << pos;
        }
    }
}

TEST(DataPacketFile, LoadingKeepsTheWindowsFieldDefinitions)
{
    ClientDataSet logs;
    logs.openFromPacket(everyType());
    const QByteArray xml = logs.saveToBytes(ClientDataSet::FileFormat::Xml);

    // The log window's list: its tick field and labels survive loading a backup.
    ClientDataSet list;
    // The file knows nothing of this field. It is added first and must stay at index 0, ahead of
    // the fields that the file fills.
    list.addInternalCalcField(QStringLiteral("Selected"), FieldType::Boolean, QStringLiteral("选择"));
    FieldInfo code;
    code.def.name = QStringLiteral("Code");
    code.displayLabel = QStringLiteral("编号");
    list.addField(code);
    list.loadFromBytes(xml);
    EXPECT_EQ(list.fieldInfo(0).def.name, QStringLiteral("Selected"));
    EXPECT_EQ(list.fieldInfo(1).label(), QStringLiteral("编号"));
    EXPECT_EQ(list.recordCount(), 4);
    // The packet was saved without edits, so loading must not count its rows as changes.
    EXPECT_EQ(list.changeCount(), 0);

    // A persistent field the file lacks: refused, nothing loaded.
    ClientDataSet other;
    FieldInfo ghost;
    ghost.def.name = QStringLiteral("Ghost");
    other.addField(ghost);
    EXPECT_THROW(other.loadFromBytes(xml), DataSetError);
    EXPECT_FALSE(other.isActive());
}
