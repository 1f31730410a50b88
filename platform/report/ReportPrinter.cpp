/*
 * Sends a prepared report to a printer or into a PDF file, page by page. The target comes from the
 * output file, the printer name or the print dialog; all three settle on one QPrinter, and the
 * page range is then read back from it. A painter opened on that printer draws the pages, with
 * progress and cancelling handled between them. After a PDF is closed, its text is repaired using
 * the characters collected while drawing.
 */
#include "platform/report/ReportPrinter.h"

#include "platform/report/PageRenderer.h"
#include "platform/report/PdfText.h"
#include "platform/report/ReportUi.h"

#include <QApplication>
#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QSet>

namespace aq::report {

namespace {

QPageLayout layoutFor(const QSizeF& mm)
{
    // ExactMatch keeps the size as given; a fuzzy match could swap a bill's own paper size for a
    // standard one close to it. Portrait leaves width and height unswapped, so a wide page simply
    // has the larger width.
    return QPageLayout(QPageSize(mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch), QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

} // namespace

bool QtReportPrinter::print(const PreparedReport& report, const PrintOptions& options, ReportUi& ui)
{
    const int pages = report.pageCount();
    if (pages == 0)
        return false;
    QPrinter printer(QPrinter::HighResolution);
    if (!m_outputFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_outputFile);
    } else if (!printerName.isEmpty()) {
        printer.setPrinterName(printerName);
    }
    printer.setDocName(options.jobName);
    printer.setCreator(QStringLiteral("Aquabill"));
    // Puts the origin at the paper's corner instead of the printable area's, so millimetres on the
    // page are millimetres on the paper.
    printer.setFullPage(true);
    printer.setPageLayout(layoutFor(report.pageSize(0)));
    printer.setFromTo(0, 0);

    // Printing straight to a printer needs one: without a printer (or a
    // file to print into) the print dialog is offered instead, where the
    // operator picks a printer or prints to a PDF file.
    const auto noTarget = [&printer] {
        // A device needs a valid, named printer; a PDF needs a file name. It looks at the
        // printer's present state, so it can be asked again after the dialog has changed it.
        return printer.outputFormat() == QPrinter::NativeFormat
                   ? !printer.isValid() || printer.printerName().isEmpty()
                   : printer.outputFileName().isEmpty();
    };
    const auto askDialog = [&]() {
        // The dialog edits this same printer object, so the operator's printer, output file and
        // page range are in place once it is accepted.
        QPrintDialog dialog(&printer);
        dialog.setWindowTitle(QStringLiteral("打印"));
        dialog.setMinMax(1, pages);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
        return ui.execDialog(dialog) == QDialog::Accepted;
    };
    bool asked = false;
    if (options.showPrintDialog || noTarget()) {
        if (!askDialog())
            return false;
        asked = true;
    }
    if (noTarget()) {
        ui.showError(QStringLiteral("没有可用的打印机，请选择打印机或打印到文件。"));
        return false;
    }
    int from = 1;
    int to = pages;
    // A first page of 0 means no range was set. For 12 pages, a range of 3 to 20 becomes 3 to 12.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::clamp(printer.fromPage(), 1, pages);
        to = std::clamp(printer.toPage() > 0 ? printer.toPage() : pages, from, pages);
    }

    std::unique_ptr<QProgressDialog> progress;
    if (options.showProgress) {
        progress = std::make_unique<QProgressDialog>(QStringLiteral("正在打印..."), QStringLiteral("取消"), 0,
                                                     to - from + 1);
        progress->setWindowTitle(QStringLiteral("打印"));
        progress->setWindowModality(Qt::ApplicationModal);
        progress->setMinimumDuration(0);
        progress->setValue(0);
    }

    QPainter painter;
    // A printer that will not start gets the print dialog once, so another
    // printer or a PDF file can be chosen instead.
    while (!painter.begin(&printer)) {
        if (asked) {
            ui.showError(QStringLiteral("无法开始打印，请检查打印机。"));
            return false;
        }
        asked = true;
        if (!askDialog())
            return false;
        if (noTarget()) {
            ui.showError(QStringLiteral("没有可用的打印机，请选择打印机或打印到文件。"));
            return false;
        }
    }
    const PageRenderer renderer(report);
    QSet<char16_t> written;
    for (int i = from - 1; i < to; ++i) {
        if (i > from - 1) {
            // The layout has to be set before newPage(), which starts the next sheet with it. This
            // lets pages of one report differ in size.
            printer.setPageLayout(layoutFor(report.pageSize(i)));
            printer.newPage();
        }
        const PreparedPage page = report.page(i);
        for (const PreparedObject& o : page.objects)
            for (const QChar c : o.text)
                written.insert(c.unicode());
        // Dots per inch over 25.4 gives pixels per millimetre: about 23.6 at 600 dpi.
        renderer.paint(painter, page, printer.resolution() / 25.4);
        if (progress) {
            progress->setLabelText(QStringLiteral("正在打印第 %1 页，共 %2 页").arg(i + 1).arg(to - from + 1));
            // Counts finished pages: for pages 3 to 5, i runs 2, 3, 4 and the value 1, 2, 3,
            // ending at the dialog's maximum.
            progress->setValue(i - from + 2);
            // The loop holds the event loop, so a click on cancel arrives here.
            QApplication::processEvents();
            if (progress->wasCanceled()) {
                printer.abort();
                painter.end();
                return false;
            }
        }
    }
    // Ending the painter completes the PDF; the file must not be read before that.
    painter.end();
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        // A PDF printed to a file gets its text repaired like an export.
        QFile f(printer.outputFileName());
        if (f.open(QIODevice::ReadWrite)) {
            QByteArray bytes = f.readAll();
            if (repairPdfText(bytes, written) > 0) {
                f.seek(0);
                f.write(bytes);
            }
        }
    }
    ++m_jobs;
    return true;
}

} // namespace aq::report
