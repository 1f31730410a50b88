// A list report of 10 000 rows (by default) prepared and exported to PDF,
// each as a ratio to reading the same rows from the dataset (every field of
// every row as text: the floor), with pages per second and the memory the
// deflated prepared pages take. Run by hand: report_bench [rows].

#include "bench/support/BenchSetup.h"
#include "platform/common/Decimal.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportExport.h"

#include <QDate>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <cstdio>

using namespace aq;
using namespace aq::report;

namespace {

// Every value follows from the row index, so runs with the same row count time identical data. A
// row holds only positions, so its values must stand in the order of the field list.
DataPacket packet(int rows)
{
    auto def = [](const char* n, FieldType t, int size = 0) {
        FieldDef f;
        f.name = QString::fromLatin1(n);
        f.type = t;
        f.size = size;
        return f;
    };
    DataPacket p;
    p.fields = {def("CustID", FieldType::String, 10),  def("CustName", FieldType::WideString, 20),
                def("AreaCode", FieldType::String, 4), def("Amount", FieldType::Decimal),
                def("Day", FieldType::Date),           def("Paid", FieldType::Boolean)};
    // Row i = 1234 gives C001235, area 1234 / 500 + 1 = 03, 237 * 1250 + 500 = 296750 amount
    // units, 19 May 2024 (139 days on) and unpaid, since 1234 % 3 is 1. The area never falls as i
    // grows, so the rows of a group lie together; 10 000 rows make 20 areas.
    for (int i = 0; i < rows; ++i)
        p.rows.append(Row{QStringLiteral("C%1").arg(i + 1, 6, 10, QLatin1Char('0')), QStringLiteral("用户%1").arg(i + 1),
                          QStringLiteral("%1").arg(i / 500 + 1, 2, 10, QLatin1Char('0')),
                          QVariant::fromValue(Decimal::fromUnits(qint64(i % 997) * 1250 + 500)),
                          QDate(2024, 1, 1).addDays(i % 365), i % 3 == 0});
    return p;
}

// The cell sits at the top of its band and is 6 high, the height of every band here but the title,
// so x and w alone place it.
ReportObject cell(const QString& name, double x, double w, const QString& text, const QString& format = {})
{
    ReportObject o;
    o.name = name;
    o.rect = QRectF(x, 0, w, 6);
    o.text = text;
    o.format = format;
    o.style.frame = FrameSpec::all();
    return o;
}

Band band(BandKind kind, const QString& name, double height)
{
    Band b;
    b.kind = kind;
    b.name = name;
    b.height = height;
    return b;
}

// Title, column headings, groups by area with subtotals, rows, page totals
// and page numbers, and the report's total.
ReportDocument listTemplate()
{
    ReportDocument d;
    // The widths add up to 155, the width of the title and group cells. The first three take 85,
    // so Amount starts at 85 and is 30 wide, just where the subtotal and total cells sit; a
    // changed width must be carried over to them.
    const struct {
        const char* field;
        const char* label;
        double width;
        const char* format;
    } cols[] = {{"CustID", "户号", 25, ""},          {"CustName", "户名", 45, ""},
                {"AreaCode", "区域", 15, ""},        {"Amount", "金额", 30, "#,##0.00"},
                {"Day", "日期", 25, "yyyy-mm-dd"}, {"Paid", "已缴", 15, "是;否"}};
    Band title = band(BandKind::ReportTitle, QStringLiteral("ReportTitle1"), 12);
    title.objects << cell(QStringLiteral("T"), 0, 155, QStringLiteral("欠费清单"));
    Band header = band(BandKind::PageHeader, QStringLiteral("PageHeader1"), 6);
    Band group = band(BandKind::GroupHeader, QStringLiteral("GroupHeader1"), 6);
    group.condition = QStringLiteral("RMDBDataSet1.AreaCode");
    group.objects << cell(QStringLiteral("G"), 0, 155, QStringLiteral("区域：[RMDBDataSet1.AreaCode]"));
    Band master = band(BandKind::MasterData, QStringLiteral("MasterData1"), 6);
    // The same name is the key under which main gives the dataset to the engine and the prefix in
    // the bracketed expressions, so all of them change together.
    master.dataSet = QStringLiteral("RMDBDataSet1");
    double x = 0;
    int n = 0;
    for (const auto& c : cols) {
        // The heading raises n and the data cell reuses it, so the first column gets H1 and D1 at
        // the same x.
        header.objects << cell(QStringLiteral("H%1").arg(++n), x, c.width, QString::fromUtf8(c.label));
        master.objects << cell(QStringLiteral("D%1").arg(n), x, c.width,
                               QStringLiteral("[RMDBDataSet1.%1]").arg(QLatin1String(c.field)),
                               QString::fromUtf8(c.format));
        x += c.width;
    }
    Band footer = band(BandKind::GroupFooter, QStringLiteral("GroupFooter1"), 6);
    footer.objects << cell(QStringLiteral("F1"), 0, 85, QStringLiteral("小计 [COUNT()] 户"))
                   << cell(QStringLiteral("F2"), 85, 30, QStringLiteral("[SUM(RMDBDataSet1.Amount)]"),
                           QStringLiteral("#,##0.00"));
    Band page = band(BandKind::PageFooter, QStringLiteral("PageFooter1"), 6);
    page.objects << cell(QStringLiteral("P1"), 0, 115,
                         QStringLiteral("本页合计 [FORMATFLOAT('#,##0.00', SUM(RMDBDataSet1.Amount))]"))
                 << cell(QStringLiteral("P2"), 115, 40, QStringLiteral("第[PAGE#]页 共[TOTALPAGES]页"));
    Band summary = band(BandKind::ReportSummary, QStringLiteral("ReportSummary1"), 6);
    summary.objects << cell(QStringLiteral("S1"), 0, 85, QStringLiteral("合计 [COUNT()] 户"))
                    << cell(QStringLiteral("S2"), 85, 30, QStringLiteral("[SUM(RMDBDataSet1.Amount)]"),
                            QStringLiteral("#,##0.00"));
    d.bands << title << header << group << master << footer << page << summary;
    return d;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform when the application object is built, so this has to come first.
    aq::bench::offscreenUnlessChosen();
    QGuiApplication app(argc, argv);
    // Text that is not a number gives 0, and so a packet without rows.
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;

    ClientDataSet data;
    data.openFromPacket(packet(rows));

    // The floor: every field of every row read as text, as the report reads them.
    QElapsedTimer t;
    t.start();
    // The sum is printed below, so the compiler cannot drop the reading as work without a result.
    qint64 chars = 0;
    for (int round = 0; round < 5; ++round)
        for (data.first(); !data.eof(); data.next())
            for (int f = 0; f < data.fieldCount(); ++f)
                chars += data.field(f).displayText().size();
    // Nanoseconds become milliseconds, averaged over the five passes; every ratio below divides by
    // this.
    const double floorMs = t.nsecsElapsed() / 1e6 / 5;

    ReportEngine engine(listTemplate());
    engine.setSources({{QStringLiteral("RMDBDataSet1"), &data}});
    engine.prepare(); // warm the font caches
    t.restart();
    // Only this second run is timed. Its result is kept because the export and the size figures
    // read from it.
    const auto prepared = engine.prepare();
    const double prepareMs = t.nsecsElapsed() / 1e6;
    t.restart();
    const QByteArray pdf = pdfBytes(*prepared, QStringLiteral("bench"));
    const double pdfMs = t.nsecsElapsed() / 1e6;

    const int pages = prepared->pageCount();
    std::printf("rows %d, pages %d (%lld characters read per pass)\n", rows, pages, chars / 5);
    std::printf("read rows (floor)      %9.1f ms\n", floorMs);
    // With a floor of 10 ms, 50 ms of preparing and 300 pages, this prints 5.0 x floor and 6000
    // pages/s.
    std::printf("prepare                %9.1f ms  %6.1f x floor  %7.0f pages/s\n", prepareMs, prepareMs / floorMs,
                pages / (prepareMs / 1000));
    std::printf("export PDF             %9.1f ms  %6.1f x floor  %7.0f pages/s  %.1f MB\n", pdfMs, pdfMs / floorMs,
                pages / (pdfMs / 1000), pdf.size() / 1e6);
    std::printf("prepare + PDF          %9.1f ms  %6.1f x floor  %7.0f pages/s\n", prepareMs + pdfMs,
                (prepareMs + pdfMs) / floorMs, pages / ((prepareMs + pdfMs) / 1000));
    // The max avoids a division by 0 when there are no pages. KB here are 1024 bytes, while the MB
    // of the PDF are 1 000 000.
    std::printf("prepared pages kept    %9.1f KB deflated (%.1f KB a page)\n", prepared->storedBytes() / 1024.0,
                prepared->storedBytes() / 1024.0 / std::max(1, pages));
    return 0;
}
