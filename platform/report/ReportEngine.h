#pragma once
// Prepares a template with its data into pages.
//
//   ReportEngine engine(document);
//   engine.setSources({{"RMDBDataSet1", &list}, {"RMDBDataSet2", &detail}});
//   engine.setValueProvider([](const QString& name, QVariant& v) { ... });
//   std::shared_ptr<PreparedReport> pages = engine.prepare();
//
// Pagination: bands go down the page; one that does not fit starts a new
// page (page footer at the bottom of the old one, page header at the top of
// the new one). Stretching texts grow their band. Keeping together: a group
// header never stays alone at the bottom of a page (it goes over with its
// first row); a group header with keepTogether moves the whole group to a
// new page when it does not fit on this one but fits on an empty one; a
// master data band with keepTogether does the same with its detail rows.
// Aggregates in a page footer count the rows on that page (page totals),
// in a group footer the rows of the group, elsewhere the rows so far.
//
// The datasets' cursors are where they were when prepare() returns; a
// source limited to its current record is never moved.

#include "platform/report/PreparedReport.h"
#include "platform/report/ReportDocument.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace aq {
class ClientDataSet;
}

namespace aq::report {

/// A dataset as a template sees it: RMDBDataSet1, RMDBDataSet2.
struct DataSource {
    QString name;
    ClientDataSet* dataSet = nullptr;
    bool currentRecordOnly = false; ///< the range begins and ends at the current record
};

/// Answers a report variable by name; false when it has no value for it.
using ValueProvider = std::function<bool(const QString& name, QVariant& value)>;

/// The names every template knows besides fields and report variables.
QStringList systemVariables();

class ReportEngine {
public:
    explicit ReportEngine(const ReportDocument& document);
    ~ReportEngine();

    void setSources(const QList<DataSource>& sources);
    void setValueProvider(ValueProvider provider);
    /// Called after each finished page with the page count so far; false cancels.
    void setProgress(std::function<bool(int pages)> progress);

    /** @throw ReportError (Expression) for a faulty expression, naming the
     *  object; (Output) when the progress callback cancelled. */
    std::shared_ptr<PreparedReport> prepare();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace aq::report
