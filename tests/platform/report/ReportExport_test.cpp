// Exports: PDF with the CJK font embedded and its text extractable as
// written, plain text, Excel workbooks, page images with bar codes.
#include "ReportTestUtil.h"
#include "platform/report/Barcode.h"
#include "platform/report/PdfText.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportExport.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace aq;
using namespace aq::report;
using namespace aq::report::test;

namespace {

// Sends small prepared reports through the exporters and inspects the results from outside:
// pdftotext and pdffonts for PDF, unzip for workbooks, and pixels for page images. Plain text and
// the repair of PDF character maps are compared directly in memory. Tests that need no data use
// this one-page report, whose title band takes one text and optional further objects; the others
// let the engine run over a dataset from fillArrears. Files go to temporary directories that
// vanish with the test.
std::shared_ptr<PreparedReport> onePage(const QString& text, QList<ReportObject> more = {})
{
    ReportDocument d;
    QList<ReportObject> objects{textObject(QStringLiteral("T"), QRectF(0, 0, 180, 10), text)};
    objects << more;
    // Further objects must lie within the 40 mm of this band; the bar code used below ends at 35
    // mm.
    d.bands << band(BandKind::ReportTitle, QStringLiteral("ReportTitle1"), 40, objects);
    return ReportEngine(d).prepare();
}

} // namespace

TEST(PdfExport, EmbedsTheCjkFontAndKeepsIdeographsAsWritten)
{
    // 户 水 角 页 二 一 share their glyphs with radicals of lower code points.
    const QString text = QStringLiteral("水费户号 第二页 一角 共计 Page 2");
    QTemporaryDir tmp;
    const QString pdf = tmp.filePath(QStringLiteral("a.pdf"));
    exportPdf(*onePage(text), pdf);
    // Compares code points, not looks: a radical in place of its ideograph would look the same on
    // the page and still fail here.
    EXPECT_EQ(pdfPageTexts(pdf), QList<QStringList>{{text}});
    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {pdf});
    fonts.waitForFinished(30000);
    const QString list = QString::fromUtf8(fonts.readAllStandardOutput());
    EXPECT_TRUE(list.contains(QStringLiteral("NotoSansCJKsc"))) << list.toStdString();
    // pdffonts prints two heading lines before the first font, and these are skipped.
    for (const QString& line : list.split(u'\n').mid(2)) {
        if (!line.trimmed().isEmpty()) {
            EXPECT_TRUE(line.contains(QStringLiteral(" yes "))) << "not embedded: " << line.toStdString();
        }
    }
}

TEST(PdfExport, RepairRewritesOnlyDestinationCodes)
{
    // The four replacements are 2F54 and 0009 in the array, 2F06 in the last range, and 2EDA in
    // the bfchar entry. 0000 and 0041 stay as they are.
    QByteArray cmap("2 beginbfrange\n<0000> <0000> <0000>\n<0001> <0003> [<2F54> <0009> <0041>]\n"
                    "<0004> <0004> <2F06>\nendbfrange\n1 beginbfchar\n<2F54> <2EDA>\nendbfchar\n");
    const QByteArray before = cmap;
    EXPECT_EQ(repairPdfText(cmap), 4);
    // Four hex digits give way to four others. An equal length matters because a PDF finds its
    // objects by byte offsets.
    EXPECT_EQ(cmap.size(), before.size());
    EXPECT_TRUE(cmap.contains("[<6C34> <0020> <0041>]"));
    EXPECT_TRUE(cmap.contains("<0004> <0004> <4E8C>"));
    EXPECT_TRUE(cmap.contains("<2F54> <9875>")); // the glyph code stays, the text becomes 页
}

TEST(TextExport, PlacesTextsByPositionAndSeparatesPages)
{
    ReportDocument d;
    // Without margins two rows of 20 mm fill a page, so the third row opens page 2.
    d.page.height = 40;
    d.page.margins = QMarginsF(0, 0, 0, 0);
    d.bands << band(BandKind::MasterData, QStringLiteral("MasterData1"), 20,
                    {textObject(QStringLiteral("A"), QRectF(0, 0, 30, 6), QStringLiteral("[CustID]")),
                     textObject(QStringLiteral("B"), QRectF(36, 0, 30, 6), QStringLiteral("[CustName]"))});
    ClientDataSet data;
    fillArrears(data, 3);
    ReportEngine e(d);
    e.setSources({{QStringLiteral("RMDBDataSet1"), &data}});
    const auto r = e.prepare();
    ASSERT_EQ(r->pageCount(), 2);
    // Blanks pad the first text so that the second starts in the same column on each line. A form
    // feed stands between pages, with none after the last.
    EXPECT_EQ(reportText(*r), QStringLiteral("C00001              用户1\n"
                                             "C00002              用户2\n\f"
                                             "C00003              用户3\n"));
}

TEST(XlsxExport, WritesAWorkbookWithNumbers)
{
    ClientDataSet data;
    fillArrears(data, 5);
    // All five rows fall into area 01, as fillArrears puts ten in an area, so the workbook has the
    // one group heading looked for below.
    ReportDocument d = ReportDocument::fromBytes(readFile(sourceDir() + QStringLiteral("/cases/list.rmf")));
    ReportEngine e(d);
    e.setSources({{QStringLiteral("RMDBDataSet1"), &data}});
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("list.xlsx"));
    exportXlsx(*e.prepare(), path, QStringLiteral("清单"));
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/worksheets/sheet1.xml")});
    unzip.waitForFinished(30000);
    const QString sheet = QString::fromUtf8(unzip.readAllStandardOutput());
    EXPECT_TRUE(sheet.contains(QStringLiteral("<v>6.25</v>"))) << sheet.left(2000).toStdString(); // 5 x 1.25 as a number
    // The same process object can be started again because the first run has been waited for and
    // its output read. Texts are looked up in a part of their own, as the workbook keeps them
    // apart from the cells.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/sharedStrings.xml")});
    unzip.waitForFinished(30000);
    const QString strings = QString::fromUtf8(unzip.readAllStandardOutput());
    for (const char* s : {"客户欠费清单", "户名", "用户3", "区域：01"})
        EXPECT_TRUE(strings.contains(QString::fromUtf8(s))) << s;
    // Hidden files are listed too, so a working file left behind by the export would be found.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("list.xlsx")});
}

TEST(Barcodes, EncodeAndPaintOrSayWhyNot)
{
    const BarcodeSymbol code = encodeBarcode(20, QStringLiteral("C00001"), true);
    EXPECT_TRUE(code.error.isEmpty());
    EXPECT_GT(code.bars.size(), 10);
    ASSERT_EQ(code.texts.size(), 1);
    EXPECT_EQ(code.texts.first().text, QStringLiteral("C00001"));
    // Ideographs are accepted by this type, while type 13 in the next line refuses letters and
    // reports it through error instead of throwing.
    EXPECT_FALSE(encodeBarcode(58, QStringLiteral("水费 C00001"), false).bars.isEmpty());
    EXPECT_FALSE(encodeBarcode(13, QStringLiteral("ABC"), true).error.isEmpty());
    EXPECT_EQ(barcodeName(20), QStringLiteral("CODE128"));

    ReportObject bar;
    bar.kind = ObjectKind::Barcode;
    bar.name = QStringLiteral("B");
    // The offset of 15 mm keeps the code clear of the text, which takes the top 10 mm of the band.
    bar.rect = QRectF(0, 15, 60, 20);
    bar.text = QStringLiteral("C00001");
    const QImage img = renderPage(*onePage(QStringLiteral("条码"), {bar}), 0, 100);
    // Dark bars in the code's area, white paper elsewhere.
    int dark = 0;
    // Samples one row of pixels at 100 dots per inch, 236 of them for the 60 mm of the code. The
    // positions count on page margins of 10 mm: 10 + 15 + 10 puts the row at 35 mm, halfway down
    // the bars.
    for (int x = 0; x < int(60 / 25.4 * 100); ++x)
        if (qGray(img.pixel(int(10 / 25.4 * 100) + x, int(35 / 25.4 * 100))) < 100)
            ++dark;
    EXPECT_GT(dark, 20);
    EXPECT_EQ(img.pixel(img.width() - 2, img.height() - 2), qRgb(255, 255, 255));
}
