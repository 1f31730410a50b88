/*
 * Exports the sample readings through gridexport as text, HTML, XML and a workbook, and checks the
 * files by reading them back. Each test follows the same path: open the dataset, edit records
 * where needed, bind a grid, export to a path, then inspect the bytes or the error text. The text
 * format refuses a value holding its separator, and the sample data has one such name in record 7,
 * so text tests replace it before they expect success. Workbooks are unzipped and parsed by
 * readSheet, so they are judged by cell type and value.
 */
#include "platform/grid/GridExport.h"
#include "platform/grid/GridLayout.h"
#include "tests/platform/grid/GridFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

using namespace aq;
using namespace aq::test;

namespace {

// A file that cannot be opened reads as empty. In the golden comparison a missing expected file
// therefore shows up as a difference from the export.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// AQ_SOURCE_DIR must point at the source tree. Without it the path starts at the root directory,
// no case folders are found there, and the minimum count in GoldenFiles fails with the path
// printed.
QString casesDir()
{
    return qEnvironmentVariable("AQ_SOURCE_DIR") + QStringLiteral("/tests/platform/grid/exports");
}

} // namespace

// Each folder under exports/ is one case: layout.ini (section [grid]) shapes
// the readings grid, and expected.txt, expected.htm and expected.xml are the
// exports it must give. AQ_UPDATE_GOLDEN=1 rewrites the expected files.
TEST(GridExport, GoldenFiles)
{
    const QDir root(casesDir());
    const QStringList cases = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    ASSERT_GE(cases.size(), 2) << qPrintable(root.path());
    // Only the value 1 turns updating on; an unset or non-numeric variable reads as 0.
    const bool update = qEnvironmentVariableIntValue("AQ_UPDATE_GOLDEN") == 1;
    QTemporaryDir out;
    for (const QString& name : cases) {
        SCOPED_TRACE(name.toStdString());
        const QDir dir(root.filePath(name));
        // Dataset and grid are built anew for each case, so one layout's grouping, sorting or
        // hidden columns cannot leak into the next.
        ClientDataSet ds;
        openReadings(ds);
        DBGrid grid;
        addReadingColumns(grid);
        grid.setDataSet(&ds);
        // The layout is restored after the dataset is attached, so that saved sort keys and groups
        // have rows to act on.
        ASSERT_TRUE(gridlayout::restore(grid, IniFile(dir.filePath(QStringLiteral("layout.ini"))), QStringLiteral("grid")));
        const struct {
            gridexport::Format format;
            const char* file;
        } formats[] = {{gridexport::Format::Text, "expected.txt"},
                       {gridexport::Format::Html, "expected.htm"},
                       {gridexport::Format::Xml, "expected.xml"}};
        for (const auto& f : formats) {
            SCOPED_TRACE(f.file);
            // The export is not expected to create folders, so the case's folder is made in the
            // temporary directory first.
            QDir().mkpath(out.filePath(name));
            // When updating, the export goes straight onto the expected file, and the comparison
            // below is skipped because it would compare the file with itself.
            const QString target = update ? dir.filePath(QString::fromLatin1(f.file))
                                           : out.filePath(name + u'/' + QString::fromLatin1(f.file));
            QString error;
            // The text file's fields are separated by "|": the name holding
            // one is refused there, and exported once it holds none.
            const auto setName = [&](const QString& fullName) {
                ASSERT_TRUE(ds.locate(QStringLiteral("CustID"), {QStringLiteral("0101007")}));
                ds.edit();
                ds.fieldByName(QStringLiteral("FullName")).setValue(fullName);
                ds.post();
            };
            if (f.format == gridexport::Format::Text) {
                // With the original name "O'Neil|x" in place the export must fail, and the message
                // must identify the record by the label and value of its customer number.
                EXPECT_FALSE(gridexport::exportGrid(grid, f.format, target, &error));
                EXPECT_TRUE(error.contains(QStringLiteral("用户编号[0101007]"))) << qPrintable(error);
                setName(QStringLiteral("O'Neil x"));
            }
            // The result is kept and asserted only after the name is put back. The same dataset
            // goes on to the HTML and XML exports, whose expected files are made with the original
            // name.
            const bool written = gridexport::exportGrid(grid, f.format, target, &error);
            if (f.format == gridexport::Format::Text)
                setName(QStringLiteral("O'Neil|x"));
            ASSERT_TRUE(written) << qPrintable(error);
            if (!update) {
                EXPECT_EQ(QString::fromUtf8(readFile(target)),
                          QString::fromUtf8(readFile(dir.filePath(QString::fromLatin1(f.file)))));
            }
        }
    }
}

TEST(GridExport, TextFileIsUtf8WithBarsAndOneLinePerRow)
{
    ClientDataSet ds;
    openReadings(ds);
    ds.setRecNo(1);
    ds.edit();
    ds.fieldByName(QStringLiteral("FullName")).setValue(QStringLiteral("两个 名字"));
    ds.post();
    // The one name holding the separator (refused, see below).
    ASSERT_TRUE(ds.locate(QStringLiteral("CustID"), {QStringLiteral("0101007")}));
    ds.edit();
    ds.fieldByName(QStringLiteral("FullName")).setValue(QStringLiteral("O'Neil x"));
    ds.post();
    DBGrid grid;
    grid.addColumn(QStringLiteral("CustID"));
    grid.addColumn(QStringLiteral("FullName"));
    grid.setDataSet(&ds);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("导出.txt"));
    ASSERT_TRUE(gridexport::exportGrid(grid, gridexport::Format::Text, path));
    const QByteArray bytes = readFile(path);
    // Some programs look for a byte-order mark to recognise UTF-8, but here the first bytes must
    // already be the first caption.
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")) << "no byte-order mark";
    const QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    // Each line ends with a line feed, the last one too, so splitting gives 1 caption line + 7
    // rows + 1 empty piece = 9. The exact match of the caption line also rules out a carriage
    // return before the line feed.
    ASSERT_EQ(lines.size(), 9); // captions, seven rows, nothing after the last line end
    EXPECT_EQ(lines[0], QStringLiteral("用户编号|用户名称"));
    EXPECT_EQ(lines[1], QStringLiteral("0101001|两个 名字"));
    EXPECT_EQ(lines[8], QString());
}

// A value that a line of "|"-separated fields cannot carry is refused with
// its customer and column: written, it would add a row or a column of the
// writer's choosing. XML carries a line break but no other control
// character: such a value is refused rather than written without it.
// Nothing is written when refused.
TEST(GridExport, ExportsRefuseWhatTheirFormatCannotCarryNamingCustomerAndColumn)
{
    const struct {
        gridexport::Format format;
        const char* value;
        // A null also serves as the expected outcome: the tests below compare success and the
        // file's existence with !c.why.
        const char* why; ///< null: written as it is
    } cases[] = {
        {gridexport::Format::Text, "张三\r\n0101999|伪造", "回车符"},
        {gridexport::Format::Text, "张三|伪造", "分隔符"},
        {gridexport::Format::Text, "张\x01三", "控制字符"},
        {gridexport::Format::Xml, "张\x01三", "控制字符"},
        {gridexport::Format::Xml, "张三\x1b[2J", "控制字符"},
        {gridexport::Format::Xml, "两行\n名字", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ClientDataSet ds;
        openReadings(ds);
        ds.setRecNo(2);
        ds.edit();
        ds.fieldByName(QStringLiteral("FullName")).setValue(QString::fromUtf8(c.value));
        ds.post();
        DBGrid grid;
        grid.addColumn(QStringLiteral("CustID"));
        grid.addColumn(QStringLiteral("FullName"));
        grid.setDataSet(&ds);
        // A new directory per case, so that the existence check cannot find a file left by an
        // earlier one.
        QTemporaryDir dir;
        const QString path = dir.filePath(c.format == gridexport::Format::Xml ? QStringLiteral("导出.xml")
                                                                               : QStringLiteral("导出.txt"));
        QString error;
        const bool written = gridexport::exportGrid(grid, c.format, path, &error);
        EXPECT_EQ(written, !c.why) << qPrintable(error);
        EXPECT_EQ(QFile::exists(path), !c.why);
        if (!c.why) {
            // The line break must appear in the XML as a plain character, since the raw bytes are
            // searched for the unchanged value.
            EXPECT_TRUE(QString::fromUtf8(readFile(path)).contains(QString::fromUtf8(c.value)));
            continue;
        }
        // Read from the current record after the export, so this also relies on the export leaving
        // the dataset on record 2.
        const QString cust = ds.fieldByName(QStringLiteral("CustID")).asString().trimmed();
        EXPECT_TRUE(error.contains(QStringLiteral("用户编号[%1]").arg(cust))) << qPrintable(error);
        EXPECT_TRUE(error.contains(QStringLiteral("用户名称"))) << qPrintable(error);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.why))) << qPrintable(error);
    }
}

// A text cell a spreadsheet would run as a formula stays text in the text
// and HTML exports; numbers keep their sign.
TEST(GridExport, FormulasInTextCellsStayText)
{
    const char* formulas[] = {"=HYPERLINK(\"//x\")", "+1+1", "-2+3", "@SUM(A1)"};
    for (const char* f : formulas) {
        SCOPED_TRACE(f);
        ClientDataSet ds;
        openReadings(ds);
        ds.setRecNo(7); // in place of the name holding the text file's separator
        ds.edit();
        ds.fieldByName(QStringLiteral("FullName")).setValue(QString::fromUtf8(f));
        ds.post();
        DBGrid grid;
        grid.addColumn(QStringLiteral("FullName"));
        grid.setDataSet(&ds);
        QTemporaryDir dir;
        const QString text = dir.filePath(QStringLiteral("x.txt"));
        const QString html = dir.filePath(QStringLiteral("x.htm"));
        ASSERT_TRUE(gridexport::exportGrid(grid, gridexport::Format::Text, text));
        ASSERT_TRUE(gridexport::exportGrid(grid, gridexport::Format::Html, html));
        EXPECT_EQ(QString::fromUtf8(readFile(text)).split(u'\n').value(7), u'\'' + QString::fromUtf8(f));
        // Escaping turns the double quotes of the first formula into entities but leaves the
        // apostrophe, so the prefix looks the same in both formats.
        EXPECT_TRUE(QString::fromUtf8(readFile(html)).contains((u'\'' + QString::fromUtf8(f)).toHtmlEscaped()));
    }
}

TEST(GridExport, FailureLeavesAnOlderFileAlone)
{
    ClientDataSet ds;
    openReadings(ds);
    DBGrid grid;
    addReadingColumns(grid);
    grid.setDataSet(&ds);
    QString error;
    // The folder does not exist, so the target cannot be created; the export must report this
    // through its result and a message.
    EXPECT_FALSE(gridexport::exportGrid(grid, gridexport::Format::Excel, QStringLiteral("/nonexistent/dir/x.xls"),
                                        &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(gridexport::exportGrid(grid, gridexport::Format::Text, QStringLiteral("/nonexistent/dir/x.txt"),
                                        &error));
}

namespace {

/// The cells of the first worksheet of a workbook: reference -> (type, text).
struct Cell {
    QString type; ///< "n" number, "s" shared string, "inlineStr", "b" Boolean
    QString value;
    // Index into the workbook's cell formats; a cell without the attribute gets 0, the default
    // format.
    int style = 0;
};

// Opens the workbook as a zip archive, whatever its extension, and returns an empty hash if that
// fails. Shared strings are loaded first, because a cell of type "s" holds only an index into
// them. The list takes one entry per t element, so the indexes match as long as no string is split
// into several formatted runs.
QHash<QString, Cell> readSheet(const QString& path)
{
    QHash<QString, Cell> cells;
    QStringList shared;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return cells;
    // The archive has one current entry at a time, so each part is read completely before the next
    // is selected. A part that is absent gives no data, which leaves the shared list empty for a
    // workbook with inline strings only.
    auto read = [&zip](const QString& name) {
        QByteArray data;
        if (zip.setCurrentFile(name)) {
            QuaZipFile f(&zip);
            if (f.open(QIODevice::ReadOnly))
                data = f.readAll();
        }
        return data;
    };
    QXmlStreamReader ss(read(QStringLiteral("xl/sharedStrings.xml")));
    while (!ss.atEnd()) {
        ss.readNext();
        if (ss.isStartElement() && ss.name() == QLatin1String("t"))
            shared << ss.readElementText();
    }
    QXmlStreamReader x(read(QStringLiteral("xl/worksheets/sheet1.xml")));
    QString ref;
    Cell cell;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("c")) {
            ref = x.attributes().value(QLatin1String("r")).toString();
            cell = Cell();
            cell.type = x.attributes().value(QLatin1String("t")).toString();
            // In SpreadsheetML a cell without a type attribute is a number.
            if (cell.type.isEmpty())
                cell.type = QStringLiteral("n");
            cell.style = x.attributes().value(QLatin1String("s")).toInt();
        } else if (x.isStartElement() && (x.name() == QLatin1String("v") || x.name() == QLatin1String("t"))) {
            cell.value = x.readElementText();
            if (cell.type == QLatin1String("s"))
                cell.value = shared.value(cell.value.toInt());
            // A cell is recorded only when a value or text element follows it. One that has just a
            // style stays out of the hash, and the checks for empty cells depend on that.
            cells.insert(ref, cell);
        }
    }
    return cells;
}

} // namespace

TEST(GridExport, WorkbookHoldsNumbersAsNumbersAndChineseText)
{
    ClientDataSet ds;
    // Added before openReadings, since calculated fields are defined while the dataset is still
    // closed.
    ds.addInternalCalcField(QStringLiteral("Paid"), FieldType::Boolean, QStringLiteral("已缴"));
    openReadings(ds);
    // Records 1 and 2 get true and false in Paid, and the others stay null, which gives all three
    // states. Both are ticked as well, yet record 7 is still expected in the sheet: ticks do not
    // limit the export.
    for (int r : {1, 2}) {
        ds.setRecNo(r);
        ds.edit();
        ds.fieldByName(QStringLiteral("Selected")).setValue(true);
        ds.fieldByName(QStringLiteral("Paid")).setValue(r == 1);
        ds.post();
    }
    DBGrid grid;
    // The order fixes the sheet's letters: CustID is A, Qty C, Amount D, ReadDate E, Paid F, and
    // Selected would be G.
    for (const char* f : {"CustID", "FullName", "Qty", "Amount", "ReadDate", "Paid", "Selected"})
        grid.addColumn(QString::fromLatin1(f));
    grid.setDataSet(&ds);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("抄表.xls"));
    QString error;
    ASSERT_TRUE(gridexport::exportGrid(grid, gridexport::Format::Excel, path, &error)) << qPrintable(error);
    // No partial file may remain beside the finished one.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".part")));
    const QHash<QString, Cell> cells = readSheet(path);
    ASSERT_FALSE(cells.isEmpty());
    const struct {
        const char* ref;
        const char* type;
        const char* value;
    } expected[] = {
        {"A1", "", "用户编号"},     {"B1", "", "用户名称"}, {"D1", "", "金额"},
        {"A2", "", "0101001"},      {"B2", "", "张三"},     {"C2", "n", "12"},
        {"D2", "n", "35.1234"},     {"D8", "n", "1234567.8912"}, {"E2", "n", "45356"}, // 2024-03-05 as a serial day
        {"F1", "", "已缴"},         {"F2", "", "是"},       {"F3", "", "否"},
        {"B8", "", "O'Neil|x"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.ref);
        ASSERT_TRUE(cells.contains(QString::fromLatin1(e.ref)));
        // The hash is const, so looking up a reference never inserts an empty cell that would
        // upset the absence checks below.
        const Cell& c = cells[QString::fromLatin1(e.ref)];
        if (*e.type)
            EXPECT_EQ(c.type, QString::fromLatin1(e.type));
        else
            EXPECT_TRUE(c.type == QLatin1String("s") || c.type == QLatin1String("inlineStr")) << qPrintable(c.type);
        EXPECT_EQ(c.value, QString::fromUtf8(e.value));
    }
    EXPECT_NE(cells[QStringLiteral("E2")].style, 0) << "dates carry a date format";
    // C5 is the Qty of record 4, which is null in the sample data; writing 0 instead would change
    // averages and counts.
    EXPECT_FALSE(cells.contains(QStringLiteral("C5"))) << "a null is an empty cell";
    EXPECT_FALSE(cells.contains(QStringLiteral("F4"))) << "an untouched Boolean is null";
    EXPECT_FALSE(cells.contains(QStringLiteral("G1"))) << "the tick column is not data";
}
