// Preparing templates: the list cases of cases/ rendered to PDF and read
// back with pdftotext (text and page count), page and group totals that add
// up, keeping together, stretching, master/detail, report variables, the
// page count, saved-and-reloaded templates, and the datasets' cursors.
#include "ReportTestUtil.h"
#include "platform/dataset/FieldValue.h"
#include "platform/report/Report.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportExport.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace aq;
using namespace aq::report;
using namespace aq::report::test;

namespace {

// Builds reports from list.rmf or from bands put together in code, feeds them in-memory datasets,
// and checks the prepared pages. Some tests look at the prepared objects and page texts directly;
// others go through a PDF, whose lines are parsed again and summed independently of the engine.
// Sources are matched to a template by name and handed over as addresses, so a dataset has to
// outlive the preparing that reads it. Printed amounts carry thousands separators, which are
// stripped here so that totals compare as decimals: "1,234.50" becomes 1234.50.
Decimal amountOf(const QString& text)
{
    return Decimal::fromString(QString(text).remove(u','));
}

// Several tests depend on the layout of this template, not just on its being loadable: 250 rows
// must fill 7 pages, and its fourth band must be MasterData1 with D0 as its first object. A change
// to list.rmf therefore has to be carried into those expectations and into the expected.txt files
// of the cases using it.
ReportDocument listTemplate()
{
    return ReportDocument::fromBytes(readFile(sourceDir() + QStringLiteral("/cases/list.rmf")));
}

// Renders a prepared report to PDF and reads its pages back.
QList<QStringList> renderedPages(const PreparedReport& r, const QTemporaryDir& dir)
{
    // The file name is fixed, so a second call with the same directory replaces the first PDF. The
    // text is read before returning, and the caller may then drop the directory.
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    exportPdf(r, pdf, QStringLiteral("test"));
    return pdfPageTexts(pdf);
}

} // namespace

// Each directory of cases/ holds data.xml (a dataset file), expected.txt
// (pdftotext's lines per page) and optionally template.rmf (else list.rmf).
// AQ_UPDATE_GOLDEN=1 rewrites expected.txt.
TEST(ReportCases, RenderTheExpectedPages)
{
    QDir cases(sourceDir() + QStringLiteral("/cases"));
    const QStringList dirs = cases.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // A wrong source directory gives an empty list, and the loop below would then pass without
    // testing anything. The minimum turns that into a failure.
    ASSERT_GE(dirs.size(), 3);
    for (const QString& name : dirs) {
        SCOPED_TRACE(name.toStdString());
        QDir dir(cases.filePath(name));
        // A case with its own template.rmf uses it; the others share list.rmf one level up, in
        // cases/ itself.
        const QString own = dir.filePath(QStringLiteral("template.rmf"));
        Report report;
        report.loadFromFile(QFile::exists(own) ? own : cases.filePath(QStringLiteral("list.rmf")));
        ClientDataSet data;
        data.loadFromFile(dir.filePath(QStringLiteral("data.xml")));
        // The key has to be the data source name written in the template's expressions, here
        // RMDBDataSet1.
        report.sources = {{QStringLiteral("RMDBDataSet1"), &data}};
        const auto prepared = report.prepare();
        QTemporaryDir tmp;
        const QString text = pagesAsText(renderedPages(*prepared, tmp));
        const QString expectedPath = dir.filePath(QStringLiteral("expected.txt"));
        // Unset or non-numeric values read as 0 and leave the expected file alone. When rewriting,
        // f goes out of scope at the end of this block and is closed, so the comparison below
        // reads the complete new contents.
        if (qEnvironmentVariableIntValue("AQ_UPDATE_GOLDEN")) {
            QFile f(expectedPath);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text.toUtf8());
        }
        // A missing expected.txt reads as empty and so fails here as a mismatch, because the text
        // of a report with at least one page starts with a page heading.
        EXPECT_EQ(text, QString::fromUtf8(readFile(expectedPath)));
    }
}

// Recomputes page sums, group sums and the grand total from the printed rows, then compares them
// with what the report printed. No rows must still give one page with a footer and a total of
// zero.
TEST(ReportEngine, ListsOfNoneOneAndManyRowsPaginateWithTotals)
{
    struct Case {
        int rows;
        int pages;
    };
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{250, 7}}) {
        SCOPED_TRACE(c.rows);
        ClientDataSet data;
        // With 30 rows to an area, 250 rows make nine groups: eight full ones and a last one of 10
        // rows. Groups therefore run across page breaks, while a single row makes one group.
        fillArrears(data, c.rows, 30);
        Report report;
        report.document = listTemplate();
        report.sources = {{QStringLiteral("RMDBDataSet1"), &data}};
        const auto prepared = report.prepare();
        QTemporaryDir tmp;
        const QList<QStringList> pages = renderedPages(*prepared, tmp);
        ASSERT_EQ(pages.size(), c.pages);
        EXPECT_EQ(prepared->pageCount(), c.pages);

        // Every page: its rows add up to its page total; it says "第n页 共m页".
        static const QRegularExpression row(QStringLiteral("^(C\\d{5}) (\\S+) (\\d{2}) ([\\d,.]+)$"));
        static const QRegularExpression footer(QStringLiteral("^本页合计：([\\d,.]+) 第(\\d+)页 共(\\d+)页$"));
        static const QRegularExpression subtotal(QStringLiteral("^小计：(\\d+) 户 ([\\d,.]+)$"));
        static const QRegularExpression total(QStringLiteral("^总计：共 (\\d+) 户 ([\\d,.]+)$"));
        Decimal all;
        int rowCount = 0;
        QMap<QString, Decimal> groupSums;
        QList<Decimal> subtotals;
        int footers = 0;
        for (int p = 0; p < pages.size(); ++p) {
            SCOPED_TRACE(p + 1);
            // Starts again at zero on each page, whereas all, groupSums and rowCount run through
            // the whole report.
            Decimal pageSum;
            for (const QString& line : pages[p]) {
                if (const auto m = row.match(line); m.hasMatch()) {
                    const Decimal a = amountOf(m.captured(4));
                    pageSum += a;
                    all += a;
                    groupSums[m.captured(3)] += a;
                    ++rowCount;
                } else if (const auto f = footer.match(line); f.hasMatch()) {
                    ++footers;
                    // Relies on the footer being read after the rows of its page, when pageSum is
                    // complete.
                    EXPECT_EQ(amountOf(f.captured(1)), pageSum);
                    EXPECT_EQ(f.captured(2).toInt(), p + 1);
                    EXPECT_EQ(f.captured(3).toInt(), c.pages);
                } else if (const auto g = subtotal.match(line); g.hasMatch()) {
                    subtotals << amountOf(g.captured(2));
                } else if (const auto t = total.match(line); t.hasMatch()) {
                    // The grand total may appear on the last page only. By then all holds the rows
                    // of every page, so it can be compared at once.
                    EXPECT_EQ(p + 1, c.pages);
                    EXPECT_EQ(t.captured(1).toInt(), c.rows);
                    EXPECT_EQ(amountOf(t.captured(2)), all);
                }
            }
        }
        EXPECT_EQ(footers, c.pages);
        EXPECT_EQ(rowCount, c.rows);
        // QMap returns its values in key order. Area codes are zero-padded and rise with the row
        // number, so that order is also the order in which the subtotals are printed. With no rows
        // both lists must be empty.
        EXPECT_EQ(subtotals, groupSums.values());
        // The checks in the loop run only for lines that match, so a missing total would go
        // unnoticed there. This one demands the exact line, with the amount formatted by
        // fieldvalue::formatNumber.
        EXPECT_TRUE(pages.last().contains(QStringLiteral("总计：共 %1 户 %2").arg(c.rows).arg(fieldvalue::formatNumber(QStringLiteral("#,##0.00"), all))));
        EXPECT_EQ(pages.first().first(), QStringLiteral("客户欠费清单"));
    }
}

// Compares at three levels: the document after the round trip, each prepared page, and the size of
// the PDF.
TEST(ReportEngine, ASavedAndReloadedTemplateGivesTheSamePages)
{
    ClientDataSet data;
    fillArrears(data, 120, 25);
    QTemporaryDir tmp;
    Report first;
    first.document = listTemplate();
    first.sources = {{QStringLiteral("RMDBDataSet1"), &data}};
    const QString file = tmp.filePath(QStringLiteral("list_1.rmf"));
    first.saveToFile(file);
    Report second;
    second.loadFromFile(file);
    // Both reports read the same dataset, one after the other, so a difference in the pages can
    // only come from the template or from a cursor left displaced by the first run.
    second.sources = first.sources;
    EXPECT_EQ(second.document, first.document);
    const auto a = first.prepare();
    const auto b = second.prepare();
    // Has to stop the test on a mismatch, since the loop below uses the page count of a to index b
    // as well.
    ASSERT_EQ(a->pageCount(), b->pageCount());
    for (int i = 0; i < a->pageCount(); ++i)
        EXPECT_EQ(a->page(i), b->page(i)) << "page " << i + 1;
    EXPECT_EQ(pdfBytes(*a).size(), pdfBytes(*b).size());
}

TEST(ReportEngine, KeepsAGroupTogetherAndNeverLeavesAHeaderAlone)
{
    // Page body 100 mm; rows 10 mm; a group of 4 rows plus header and
    // footer takes 60 mm.
    ReportDocument d;
    // The margins are given as left, top, right, bottom: 120 mm less 10 at the top and 10 at the
    // bottom leaves the body of 100 mm.
    d.page = PageSetup{100, 120, false, QMarginsF(0, 10, 0, 10)};
    Band header = band(BandKind::GroupHeader, QStringLiteral("GroupHeader1"), 10,
                       {textObject(QStringLiteral("G"), QRectF(0, 0, 80, 10), QStringLiteral("组[RMDBDataSet1.AreaCode]"))});
    // A new group starts when this expression changes its value. With 8 rows and 4 to an area,
    // that happens once, at C00005.
    header.condition = QStringLiteral("RMDBDataSet1.AreaCode");
    Band master = band(BandKind::MasterData, QStringLiteral("MasterData1"), 10,
                       {textObject(QStringLiteral("D"), QRectF(0, 0, 80, 10), QStringLiteral("[RMDBDataSet1.CustID]"))});
    Band footer = band(BandKind::GroupFooter, QStringLiteral("GroupFooter1"), 10,
                       {textObject(QStringLiteral("F"), QRectF(0, 0, 80, 10), QStringLiteral("计[COUNT()]"))});
    d.bands << header << master << footer;
    ClientDataSet data;
    fillArrears(data, 8, 4);

    // Gives the first page, counted from 1, that has exactly this text, or 0 if none has. Both
    // groups print 计4, so searching for it finds the footer of the first group.
    auto pageOf = [](const PreparedReport& r, const QString& text) {
        for (int p = 0; p < r.pageCount(); ++p)
            if (r.pageTexts(p).contains(text))
                return p + 1;
        return 0;
    };
    struct Case {
        const char* name;
        bool keepTogether;
        int secondHeaderPage;
        int lastRowOfSecondGroupPage;
    };
    // Without keeping together the second group starts on page 1 (at 60 mm)
    // and runs on to page 2; with it, the whole group moves to page 2.
    for (const Case& c : {Case{"plain", false, 1, 2}, Case{"keep together", true, 2, 2}}) {
        SCOPED_TRACE(c.name);
        // The engine is made anew in each round, after the flag is set, so that it works from the
        // changed document.
        d.bands[0].keepTogether = c.keepTogether;
        ReportEngine e(d);
        e.setSources({{QStringLiteral("RMDBDataSet1"), &data}});
        const auto r = e.prepare();
        EXPECT_EQ(pageOf(*r, QStringLiteral("组02")), c.secondHeaderPage);
        EXPECT_EQ(pageOf(*r, QStringLiteral("C00008")), c.lastRowOfSecondGroupPage);
        EXPECT_EQ(pageOf(*r, QStringLiteral("计4")), 1);
    }

    // A header that would be the last band of a page goes over with its row.
    d.bands[0].keepTogether = false;
    d.page.height = 90; // body 70 mm: group 1 takes 60, the next header fits, its row does not
    ReportEngine e(d);
    e.setSources({{QStringLiteral("RMDBDataSet1"), &data}});
    const auto r = e.prepare();
    // The header would end exactly at 70 mm, so it fits by itself. Only the rule that it needs a
    // row beside it sends it to page 2.
    EXPECT_EQ(pageOf(*r, QStringLiteral("组02")), 2);
    EXPECT_EQ(pageOf(*r, QStringLiteral("C00005")), 2);
}

// The cells of a row have to end level: when one text wraps, its neighbour grows to the same
// height and the next row starts below both.
TEST(ReportEngine, StretchingTextsGrowTheirRowAndKeepCellsEven)
{
    ReportDocument d;
    ReportObject name = textObject(QStringLiteral("N"), QRectF(0, 0, 20, 6), QStringLiteral("[RMDBDataSet1.CustName]"));
    name.stretch = true;
    ReportObject id = textObject(QStringLiteral("I"), QRectF(20, 0, 30, 6), QStringLiteral("[RMDBDataSet1.CustID]"));
    id.stretch = true;
    d.bands << band(BandKind::MasterData, QStringLiteral("MasterData1"), 6, {name, id});
    ClientDataSet data;
    fillArrears(data, 2);
    data.first();
    data.edit();
    // Sixteen ideographs cannot fit on one line in a cell 20 mm wide, so this text has to wrap.
    // The second row keeps its short name.
    data.fieldByName(QStringLiteral("CustName")).setValue(QStringLiteral("非常非常非常长的用户名称需要换行"));
    data.post();
    ReportEngine e(d);
    e.setSources({{QStringLiteral("RMDBDataSet1"), &data}});
    // The prepared report is a temporary that is gone after this statement, so the page is kept by
    // value.
    const PreparedPage p = e.prepare()->page(0);
    // Two rows of two objects in printing order: 0 and 1 belong to the first row, 2 and 3 to the
    // second. The indexes below depend on it.
    ASSERT_EQ(p.objects.size(), 4);
    const PreparedObject& longName = p.objects[0];
    EXPECT_GT(longName.text.count(u'\n'), 0);
    EXPECT_GT(longName.rect.height(), 6.0);
    EXPECT_DOUBLE_EQ(p.objects[1].rect.height(), longName.rect.height());
    EXPECT_DOUBLE_EQ(p.objects[2].rect.top(), longName.rect.bottom());
}

TEST(ReportEngine, DetailRowsFollowTheirMasterRow)
{
    ClientDataSet master;
    fillArrears(master, 3);
    ClientDataSet detail;
    detail.addField(QStringLiteral("CustID"), FieldType::String, 10);
    detail.addField(QStringLiteral("Item"), FieldType::String, 10);
    detail.createDataSet();
    // C00002 has no entry, which covers a master row with an empty detail between two rows that
    // have some.
    for (const auto& [cust, item] : {std::pair{"C00001", "a"}, {"C00001", "b"}, {"C00003", "c"}}) {
        detail.append();
        detail.fieldByName(QStringLiteral("CustID")).setValue(QString::fromLatin1(cust));
        detail.fieldByName(QStringLiteral("Item")).setValue(QString::fromLatin1(item));
        detail.post();
    }
    master.addDetail(&detail, QStringLiteral("CustID"), QStringLiteral("CustID"));
    ReportDocument d;
    d.bands << band(BandKind::MasterData, QStringLiteral("MasterData1"), 5,
                    {textObject(QStringLiteral("M"), QRectF(0, 0, 50, 5), QStringLiteral("[CustID]"))});
    Band det = band(BandKind::DetailData, QStringLiteral("DetailData1"), 5,
                    {textObject(QStringLiteral("D"), QRectF(10, 0, 50, 5), QStringLiteral("-[Item] [LINE#]"))});
    d.bands << det;
    // The second argument names the band whose rows are counted. The expected 3 spans all master
    // rows, while the line numbers of the detail start at 1 again under C00003.
    d.bands << band(BandKind::ReportSummary, QStringLiteral("ReportSummary1"), 5,
                    {textObject(QStringLiteral("S"), QRectF(0, 0, 50, 5), QStringLiteral("[COUNT(Item, DetailData1)]项"))});
    ReportEngine e(d);
    e.setSources({{QStringLiteral("RMDBDataSet1"), &master}, {QStringLiteral("RMDBDataSet2"), &detail}});
    EXPECT_EQ(e.prepare()->pageTexts(0),
              QStringList({"C00001", "-a 1", "-b 2", "C00002", "C00003", "-c 1", "3项"}));
}

TEST(ReportEngine, VariablesFieldsAndThePageCount)
{
    ReportDocument d;
    // Margins take 20 of the 60 mm and the page header 6, which leaves 34 mm: three rows of 10 on
    // the first page and two on the second.
    d.page.height = 60;
    d.page.margins = QMarginsF(10, 10, 10, 10);
    d.bands << band(BandKind::PageHeader, QStringLiteral("PageHeader1"), 6,
                    {textObject(QStringLiteral("H"), QRectF(0, 0, 150, 6),
                                QStringLiteral("[报表标题]/[操作员]/[pEdit1]/[Edit1]/第[PAGE#]页共[TOTALPAGES]页"))});
    d.bands << band(BandKind::MasterData, QStringLiteral("MasterData1"), 10,
                    {textObject(QStringLiteral("D"), QRectF(0, 0, 60, 10), QStringLiteral("[LINE#].[Amount]")),
                     textObject(QStringLiteral("M"), QRectF(60, 0, 60, 10), QStringLiteral("[BIGCURRNUM(Amount)]"))});
    ClientDataSet data;
    fillArrears(data, 5);
    data.setDisplayFormat(QStringLiteral("Amount"), QStringLiteral("0.00"));
    ReportEngine e(d);
    e.setSources({{QStringLiteral("RMDBDataSet1"), &data}});
    // Returning true means the name is known, even when its value is empty; false means the
    // provider does not know it. Edit1 starts with no p and gets false, and the header is expected
    // to print nothing for it, as the two adjacent slashes show.
    e.setValueProvider([](const QString& name, QVariant& v) {
        if (name == QStringLiteral("报表标题"))
            v = QStringLiteral("清单");
        else if (name == QStringLiteral("操作员"))
            v = QStringLiteral("张三");
        else if (name.startsWith(u'p'))
            v = name == QLatin1String("pEdit1") ? QStringLiteral("东区") : QString();
        else
            return false;
        return true;
    });
    const auto r = e.prepare();
    ASSERT_EQ(r->pageCount(), 2); // body 34 mm: three rows a page
    // Page 1 already has to state the total of 2, which is known only once the last row has been
    // placed.
    EXPECT_EQ(r->pageTexts(0).first(), QStringLiteral("清单/张三/东区//第1页共2页"));
    EXPECT_EQ(r->pageTexts(1).first(), QStringLiteral("清单/张三/东区//第2页共2页"));
    EXPECT_EQ(r->pageTexts(0).mid(1, 2), QStringList({"1.1.25", "壹元贰角伍分"}));
    // LINE# runs on over the page break: the fourth row prints 4, a dot and its amount 5.00. The
    // amount follows the display format set on the field.
    EXPECT_EQ(r->pageTexts(1).mid(1, 2), QStringList({"4.5.00", "伍元整"}));
}

TEST(ReportEngine, LeavesCursorsWhereTheyWereAndReportsFaultyExpressions)
{
    ClientDataSet data;
    fillArrears(data, 10);
    // Neither the first nor the last row, so a cursor left at either end by preparing would be
    // noticed.
    data.setRecNo(4);
    Report report;
    report.document = listTemplate();
    report.sources = {{QStringLiteral("RMDBDataSet1"), &data}};
    report.prepare();
    EXPECT_EQ(data.recNo(), 4);

    // Limited to the current record: that record alone, nothing moved.
    report.sources.first().currentRecordOnly = true;
    const auto one = report.prepare();
    EXPECT_TRUE(one->pageTexts(0).contains(QStringLiteral("C00004")));
    EXPECT_FALSE(one->pageTexts(0).contains(QStringLiteral("C00005")));
    EXPECT_EQ(data.recNo(), 4);

    // Replaces the text of D0 in MasterData1 by an expression whose plus sign lacks its right
    // operand.
    report.document.bands[3].objects[0].text = QStringLiteral("[RMDBDataSet1.CustID +]");
    // A plain EXPECT_THROW could not look at the message, which has to name the band, the object
    // and the expression. Only its beginning is compared, so the detail after it may vary.
    try {
        report.prepare();
        ADD_FAILURE() << "prepared";
    } catch (const ReportError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("栏 MasterData1 的对象 D0：表达式 [RMDBDataSet1.CustID +] 有错误")))
            << e.message().toStdString();
    }
    // The cursor has to be back in place after a failed run as well, not just after a completed
    // one.
    EXPECT_EQ(data.recNo(), 4);
}

TEST(ReportEngine, PagesAreKeptDeflated)
{
    ClientDataSet data;
    fillArrears(data, 400, 50);
    Report report;
    report.document = listTemplate();
    report.sources = {{QStringLiteral("RMDBDataSet1"), &data}};
    const auto r = report.prepare();
    qint64 raw = 0;
    for (int i = 0; i < r->pageCount(); ++i)
        raw += r->page(i).objects.size() * 200;
    EXPECT_LT(r->storedBytes(), raw / 3);
    // The length is passed because the block begins with zero bytes, at which a plain C string
    // would end. In the next line it is 6, as each of the two ideographs takes three bytes in
    // UTF-8.
    EXPECT_THROW(inflateBlock(QByteArray("\x00\x00\x01\x00garbage", 11)), ReportError);
    EXPECT_EQ(inflateBlock(deflateBlock(QByteArray("页面", 6))), QByteArray("页面", 6));
}

// Puts one object of each tested kind into a single row, side by side without overlap. The
// prepared objects come in the order of the band, so index 0 is the rich text and 5 the bar code.
TEST(ReportEngine, PreparesEveryKindOfObject)
{
    ClientDataSet data;
    data.addField(QStringLiteral("Name"), FieldType::WideString, 20);
    data.addField(QStringLiteral("SumTotail"), FieldType::Decimal);
    data.addField(QStringLiteral("Paid"), FieldType::Boolean);
    data.addField(QStringLiteral("Photo"), FieldType::Blob);
    data.createDataSet();
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    data.append();
    // The angle brackets show the difference between kinds: rich text must escape them, since its
    // text is HTML, while the bar code must keep the value as it is.
    data.fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("<王五>"));
    data.fieldByName(QStringLiteral("SumTotail")).setValue(QVariant::fromValue(Decimal::fromString(u"123.45")));
    data.fieldByName(QStringLiteral("Paid")).setValue(true);
    data.fieldByName(QStringLiteral("Photo")).setValue(png);
    data.post();

    auto object = [](ObjectKind kind, const QString& name, double x, const QString& text) {
        ReportObject o;
        o.kind = kind;
        o.name = name;
        o.rect = QRectF(x, 0, 20, 8);
        o.text = text;
        return o;
    };
    ReportObject rich = object(ObjectKind::RichText, QStringLiteral("Rich"), 0, QStringLiteral("<b>户名</b>[Name]"));
    rich.stretch = true;
    rich.rect.setWidth(12);
    // Money and check box texts are bare expressions without square brackets, unlike the texts in
    // which fields are embedded. Money comes out as an ordinary text object with the amount in
    // words.
    ReportObject money = object(ObjectKind::Money, QStringLiteral("Money"), 20, QStringLiteral("RMDBDataSet1.SumTotail"));
    money.rect.setWidth(60);
    ReportObject pic = object(ObjectKind::Picture, QStringLiteral("Pic"), 100, QStringLiteral("[Photo]"));
    ReportDocument d;
    // The check box is ticked because both parts hold: Paid is true and 123.45 is above 100.
    d.bands << band(BandKind::MasterData, QStringLiteral("MasterData1"), 8,
                    {rich, money, object(ObjectKind::CheckBox, QStringLiteral("Check"), 80, QStringLiteral("Paid and SumTotail > 100")),
                     pic, object(ObjectKind::Diagonal, QStringLiteral("Diag"), 120, QString()),
                     object(ObjectKind::Barcode, QStringLiteral("Bar"), 140, QStringLiteral("NO.[Name]"))});
    ReportEngine e(d);
    e.setSources({{QStringLiteral("RMDBDataSet1"), &data}});
    const auto r = e.prepare();
    const PreparedPage p = r->page(0);
    ASSERT_EQ(p.objects.size(), 6);
    EXPECT_EQ(p.objects[0].text, QStringLiteral("<b>户名</b>&lt;王五&gt;")); // values escaped in HTML
    EXPECT_GT(p.objects[0].rect.height(), 8.0);                            // stretched to its wrapped text
    EXPECT_EQ(p.objects[1].kind, ObjectKind::Text);
    EXPECT_EQ(p.objects[1].text, QStringLiteral("壹佰贰拾叁元肆角伍分"));
    EXPECT_TRUE(p.objects[2].checked);
    // The object holds an index into the pictures of the report, and it is used as such in the
    // next line, so a negative one must stop the test here.
    ASSERT_GE(p.objects[3].picture, 0);
    // PNG is lossless, so the red of the source image must come back exactly.
    EXPECT_EQ(r->picture(p.objects[3].picture).pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(p.objects[4].kind, ObjectKind::Diagonal);
    EXPECT_EQ(p.objects[5].text, QStringLiteral("NO.<王五>"));
    // Every kind paints without complaint.
    EXPECT_FALSE(renderPage(*r, 0, 72).isNull());
}
