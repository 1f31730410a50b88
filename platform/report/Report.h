#pragma once
// A report: the template document, the datasets and report variables it is
// bound to, and the print options a template row carries. The print
// template window (TPrintDlgFrm) holds one as its RMReport; windows bind
// their datasets as RMDBDataSet1 and RMDBDataSet2 and answer variables
// through onGetValue (RMReportGetValue).

#include "platform/report/ReportDocument.h"
#include "platform/report/ReportEngine.h"

#include <QStringList>
#include <memory>

namespace aq::report {

class PreparedReport;

class Report {
public:
    ReportDocument document;
    QList<DataSource> sources;
    /// Report variables by name; false when the caller has no value.
    ValueProvider onGetValue;
    /// The names onGetValue answers, offered by the designer's variable list.
    QStringList variableNames;
    bool showProgress = false;
    bool showPrintDialog = false;
    /// The report's name: print job, PDF title, default export file name.
    QString title;

    /** @throw ReportError (Format) */
    void loadFromBytes(const QByteArray& bytes) { document = ReportDocument::fromBytes(bytes); }
    QByteArray saveToBytes() const { return document.toBytes(); }
    /** @throw ReportError (Format) for the body, (Output) when the file cannot be read. */
    void loadFromFile(const QString& path);
    /** Writes through a temporary file. @throw ReportError (Output) */
    void saveToFile(const QString& path) const;

    /// The source of that name (RMDBDataSet1...), null when there is none.
    DataSource* source(const QString& name);

    /** Prepares the pages. @throw ReportError */
    std::shared_ptr<PreparedReport> prepare(const std::function<bool(int)>& progress = {}) const;
};

} // namespace aq::report
