#pragma once
// Printing prepared reports. The program prints through QtReportPrinter
// (QPrinter: CUPS on Linux); a QtReportPrinter given an output file prints
// into that PDF instead of a device, which is what tests and "print to
// file" use. The print dialog and the progress window follow the
// template's ShowPrintDialog and ShowProgress; without a printer to print
// straight to (none installed, or one that will not start) the print dialog
// is offered anyway, where a printer or a PDF file is chosen.

#include "platform/report/PreparedReport.h"

#include <QString>

namespace aq::report {

class ReportUi;

struct PrintOptions {
    bool showPrintDialog = false;
    bool showProgress = false;
    QString jobName;
};

class ReportPrinter {
public:
    virtual ~ReportPrinter() = default;
    /** Prints the pages; false when the operator cancelled or printing
     *  failed (the failure already told through the host). */
    virtual bool print(const PreparedReport& report, const PrintOptions& options, ReportUi& ui) = 0;
};

class QtReportPrinter : public ReportPrinter {
public:
    /** @param[in] outputFile a PDF file to print into; empty: the printer
     *             named by printerName, else the system's default printer */
    explicit QtReportPrinter(QString outputFile = QString()) : m_outputFile(std::move(outputFile)) {}

    QString printerName;
    const QString& outputFile() const { return m_outputFile; }
    /// Jobs sent so far (each successful print() is one).
    int jobs() const { return m_jobs; }

    bool print(const PreparedReport& report, const PrintOptions& options, ReportUi& ui) override;

private:
    QString m_outputFile;
    int m_jobs = 0;
};

} // namespace aq::report
