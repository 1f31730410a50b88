/*
 * Turns a prepared report into PDF bytes, page images, plain text or an Excel workbook, and writes
 * the file forms to disk. PDF and images go page by page through PageRenderer at a scale in dots
 * per millimetre. Text and Excel share pageLines instead, which sorts a page's objects into rows,
 * so both carry only Text and Money objects. File and cancel failures leave as ReportError of kind
 * Output.
 */
#include "platform/report/ReportExport.h"

#include "platform/common/Decimal.h"
#include "platform/report/PageRenderer.h"
#include "platform/report/PdfText.h"
#include "platform/report/ReportError.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryFile>
#include <xlsxwriter.h>

namespace aq::report {

namespace {

// Serves as writer resolution and as paint scale, which must agree for pages to keep their size:
// 600 / 25.4 is about 23.6 dots per millimetre.
constexpr int kPdfDpi = 600;

[[noreturn]] void outputError(const QString& path, const QString& why)
{
    throw ReportError(ReportError::Kind::Output, QStringLiteral("无法写入文件 %1：%2").arg(path, why));
}

// ExactMatch keeps a size near a standard one from being snapped to it. Orientation stays Portrait
// because width and height are taken as given: a landscape page arrives as 297 x 210.
QPageLayout layoutFor(const QSizeF& mm)
{
    const QPageSize size(mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void writeWhole(const QString& path, const QByteArray& bytes)
{
    // QSaveFile collects the bytes in a temporary file and replaces the target only in commit(),
    // so a failed or short write leaves an existing file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        outputError(path, f.errorString());
    if (f.write(bytes) != bytes.size() || !f.commit())
        outputError(path, f.errorString());
}

// Lines of a page: objects whose tops lie within half a millimetre.
struct Cell {
    double x = 0;
    QString text;
    bool bold = false;
    bool hasNumber = false;
    // Fixed-point value for Decimal::fromUnits; it counts only when hasNumber is set.
    qint64 units = 0;
};
using Line = QList<Cell>;

// The key is the top in half millimetres, rounded: tops 10.0 and 10.2 both give 20 and share a
// line, 10.3 gives 21 and starts the next. The map's order yields the lines from top to bottom.
QList<Line> pageLines(const PreparedPage& page)
{
    QMap<long, Line> byTop;
    for (const PreparedObject& o : page.objects) {
        if ((o.kind != ObjectKind::Text && o.kind != ObjectKind::Money) || o.text.isEmpty())
            continue;
        QString text = o.text;
        // A text with line breaks stays one cell on one line.
        text.replace(u'\n', u' ');
        byTop[std::lround(o.rect.top() * 2)].append(
            {o.rect.left(), text, o.style.font.bold, o.hasNumber, o.numberUnits});
    }
    QList<Line> out;
    for (auto it = byTop.begin(); it != byTop.end(); ++it) {
        Line l = it.value();
        // Objects arrive in report order, not by position. The stable sort keeps that order for
        // equal left edges.
        std::stable_sort(l.begin(), l.end(), [](const Cell& a, const Cell& b) { return a.x < b.x; });
        out << l;
    }
    return out;
}

// Counts characters from U+1100 up as two columns, as East Asian text takes in a fixed-width font:
// two Chinese characters followed by "12" make 6.
int textColumns(const QString& s)
{
    int n = 0;
    for (const QChar c : s)
        n += c.unicode() >= 0x1100 ? 2 : 1;
    return n;
}

} // namespace

QByteArray pdfBytes(const PreparedReport& report, const QString& title, const PageProgress& progress)
{
    QByteArray bytes;
    QSet<char16_t> written;
    {
        // The inner scope closes painter, writer and buffer, so bytes holds the finished document
        // before repairPdfText works on it.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(kPdfDpi);
        writer.setCreator(QStringLiteral("Aquabill"));
        writer.setTitle(title);
        const int pages = report.pageCount();
        // The first page starts with painter.begin(), so its size has to be set before that.
        if (pages > 0)
            writer.setPageLayout(layoutFor(report.pageSize(0)));
        QPainter painter;
        if (!painter.begin(&writer))
            throw ReportError(ReportError::Kind::Output, QStringLiteral("无法生成PDF文档。"));
        const PageRenderer renderer(report);
        for (int i = 0; i < pages; ++i) {
            if (i > 0) {
                // A layout applies to pages started after it, hence before newPage().
                writer.setPageLayout(layoutFor(report.pageSize(i)));
                writer.newPage();
            }
            const PreparedPage page = report.page(i);
            // Collects each UTF-16 unit used in the report's texts for repairPdfText.
            for (const PreparedObject& o : page.objects)
                for (const QChar c : o.text)
                    written.insert(c.unicode());
            renderer.paint(painter, page, kPdfDpi / 25.4);
            if (progress && !progress(i + 1)) {
                painter.end();
                throw ReportError(ReportError::Kind::Output, QStringLiteral("已取消。"));
            }
        }
        painter.end();
    }
    repairPdfText(bytes, written);
    return bytes;
}

// The document is complete in memory before the file is opened, so a cancelled export never
// touches the path.
void exportPdf(const PreparedReport& report, const QString& path, const QString& title, const PageProgress& progress)
{
    writeWhole(path, pdfBytes(report, title, progress));
}

QImage renderPage(const PreparedReport& report, int page, double dpi)
{
    const QSizeF mm = report.pageSize(page);
    const double pxPerMm = dpi / 25.4;
    // Rounded up so that no part of the page is cut off: A4 at 96 dpi is 793.7 x 1122.5 and
    // becomes 794 x 1123 pixels.
    QImage img(QSize(int(std::ceil(mm.width() * pxPerMm)), int(std::ceil(mm.height() * pxPerMm))),
               QImage::Format_ARGB32_Premultiplied);
    img.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
    img.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
    img.fill(Qt::white);
    QPainter p(&img);
    PageRenderer(report).paint(p, report.page(page), pxPerMm, true);
    p.end();
    return img;
}

QString reportText(const PreparedReport& report)
{
    constexpr double kMmPerColumn = 1.8;
    QString out;
    for (int i = 0; i < report.pageCount(); ++i) {
        if (i > 0)
            out += u'\f';
        // The leftmost edge of all objects, including those that give no text, becomes column 0.
        double left = 1e9;
        const PreparedPage page = report.page(i);
        for (const PreparedObject& o : page.objects)
            left = std::min(left, o.rect.left());
        for (const Line& line : pageLines(page)) {
            QString l;
            int col = 0;
            for (const Cell& c : line) {
                const int want = int(std::lround((c.x - left) / kMmPerColumn));
                if (col > 0 || want > 0) {
                    // Pads to the wanted column, but puts at least one space after an earlier cell
                    // that ran past it. With left at 10 mm, a cell at 28 mm wants column 10: after
                    // 4 columns of text it gets 6 spaces, after 12 columns just one.
                    const int pad = std::max(want - col, col > 0 ? 1 : 0);
                    l += QString(pad, u' ');
                    col += pad;
                }
                l += c.text;
                col += textColumns(c.text);
            }
            out += l + u'\n';
        }
    }
    return out;
}

void exportText(const PreparedReport& report, const QString& path)
{
    writeWhole(path, reportText(report).toUtf8());
}

// Works in two passes, because the columns must be known from all pages before the first cell can
// be placed.
void exportXlsx(const PreparedReport& report, const QString& path, const QString& sheetName)
{
    // Columns: the distinct left edges (to the millimetre) of all texts.
    QList<QList<Line>> pages;
    QMap<long, int> columns;
    for (int i = 0; i < report.pageCount(); ++i) {
        pages << pageLines(report.page(i));
        for (const Line& l : pages.last())
            for (const Cell& c : l)
                columns.insert(std::lround(c.x), 0);
    }
    int n = 0;
    // The map is sorted by position, so columns are numbered from left to right: edges at 10 and
    // 45 mm become columns 0 and 1.
    for (auto it = columns.begin(); it != columns.end(); ++it)
        it.value() = n++;

    // libxlsxwriter writes the file itself: write beside the target, then rename.
    const QFileInfo target(path);
    // Lies in the target's folder so that the final rename stays on one file system.
    QTemporaryFile tmp(target.absolutePath() + QStringLiteral("/.aqxlsx-XXXXXX"));
    tmp.setAutoRemove(true);
    if (!tmp.open())
        outputError(path, tmp.errorString());
    const QByteArray tmpName = QFile::encodeName(tmp.fileName());
    tmp.close();

    lxw_workbook* wb = workbook_new(tmpName.constData());
    if (!wb)
        outputError(path, QStringLiteral("xlsx"));
    // Excel allows at most 31 characters in a sheet name.
    const QByteArray sheet = (sheetName.isEmpty() ? QStringLiteral("Sheet1") : sheetName.left(31)).toUtf8();
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.constData());
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format* number = workbook_add_format(wb);
    format_set_num_format(number, "#,##0.00");
    lxw_format* boldNumber = workbook_add_format(wb);
    format_set_num_format(boldNumber, "#,##0.00");
    format_set_bold(boldNumber);

    QList<long> lefts = columns.keys();
    for (int c = 0; c < lefts.size(); ++c) {
        // A column reaches to the next left edge, at about 2 mm per character: edges 10 and 45
        // give 17.5. The last one has no neighbour and takes 25 mm.
        const double mm = c + 1 < lefts.size() ? double(lefts[c + 1] - lefts[c]) : 25.0;
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::max(4.0, mm / 2.0), nullptr);
    }
    // Runs on across pages, so they follow each other without a gap.
    lxw_row_t row = 0;
    for (const QList<Line>& page : std::as_const(pages)) {
        for (const Line& l : page) {
            for (const Cell& c : l) {
                const lxw_col_t col = lxw_col_t(columns.value(std::lround(c.x)));
                if (c.hasNumber) {
                    // The cell gets the value itself, shown by the number format; the prepared
                    // text is not used.
                    worksheet_write_number(ws, row, col, Decimal::fromUnits(c.units).toDouble(),
                                           c.bold ? boldNumber : number);
                } else {
                    const QByteArray utf8 = c.text.toUtf8();
                    worksheet_write_string(ws, row, col, utf8.constData(), c.bold ? bold : nullptr);
                }
            }
            ++row;
        }
    }
    // Writes the file and frees the workbook with its sheet and formats, so none of them may be
    // used afterwards.
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR)
        outputError(path, QString::fromUtf8(lxw_strerror(err)));
    // QFile::rename does not replace an existing file. The old one goes only after the workbook
    // has been closed without error.
    QFile::remove(path);
    if (!QFile::rename(tmp.fileName(), path))
        outputError(path, QStringLiteral("rename"));
    // After the rename nothing is left under the temporary name. On the error paths above,
    // auto-remove is still on and clears the file away.
    tmp.setAutoRemove(false);
}

} // namespace aq::report
