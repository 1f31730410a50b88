#pragma once
// Exports of a prepared report: PDF (fonts embedded, text searchable), page
// images, plain text and Excel workbooks. Files are written whole or not at
// all (a temporary file renamed at the end).

#include "platform/report/PreparedReport.h"

#include <QImage>
#include <QString>
#include <functional>

namespace aq::report {

/// Called after each page written with the count so far; false cancels.
using PageProgress = std::function<bool(int pages)>;

/** The report as a PDF document: every page at its size, the fonts
 *  embedded, the text extractable as written (see PdfText.h).
 *  @throw ReportError (Output) when cancelled. */
QByteArray pdfBytes(const PreparedReport& report, const QString& title = QString(),
                    const PageProgress& progress = {});
/** @throw ReportError (Output) when the file cannot be written or the export was cancelled. */
void exportPdf(const PreparedReport& report, const QString& path, const QString& title = QString(),
               const PageProgress& progress = {});

/// One page as an image at a resolution (dots per inch), on white paper.
QImage renderPage(const PreparedReport& report, int page, double dpi);

/** The report as plain text: each page's texts in lines from top to bottom,
 *  placed by their horizontal position; pages separated by a form feed. */
QString reportText(const PreparedReport& report);
/** Writes reportText as UTF-8. @throw ReportError (Output) */
void exportText(const PreparedReport& report, const QString& path);

/** The report as an Excel workbook (xlsx): one sheet, the texts of all
 *  pages in rows and columns by their positions, numbers as numbers.
 *  @throw ReportError (Output) */
void exportXlsx(const PreparedReport& report, const QString& path, const QString& sheetName = QString());

} // namespace aq::report
