#pragma once
// The rules of the print templates, apart from their windows: what a
// template row is, where its body lives (the workstation's template file or
// the database's Report column, by IsSaveDB), loading it with the shipped
// template for a row never designed, saving a design, who may print which
// template, and the report variables every template can read.

#include "MainFrm/Common/DefaultTemplates.h"
#include "platform/report/ReportDocument.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

class QWidget;

namespace aq {

class ClientDataSet;
class TMainDM;

/// One row of SY_Reports as the lookups leave it in cdsPrintCom.
struct TemplateRow {
    int id = 0;
    QString formName;
    QString title;
    QString company; ///< empty: shared by all companies
    bool isDefault = false;
    bool preview = false;
    bool showProgress = false;
    bool showPrintDialog = false;
    bool isSaveDB = false;
    QDateTime updateTime;
    bool valid() const { return id != 0; }
};

class PrintTemplateLogic {
public:
    explicit PrintTemplateLogic(TMainDM& dm) : m_dm(dm) {}

    /// The current row of the data module's cdsPrintCom; invalid without one.
    TemplateRow currentRow() const;
    /// The row's template file Reports/<trimmed title>_<ID>.rmf (empty when the title cannot name one).
    QString templateFile(const TemplateRow& row) const;

    enum class Load { Loaded, Missing, Failed };
    /** Loads the current row's template: from the database when IsSaveDB is
     *  ticked, else from the template file (fetched from the database and
     *  written first when missing). A body never designed gives the shipped
     *  template of the window.
     *  @param[in]  columns  what a generic list print shows (the grid's columns); empty: the visible fields
     *  @param[out] document the template
     *  @param[out] error    the operator's message when not Loaded */
    Load load(const TemplateRow& row, TemplateKind kind, const ClientDataSet* data, report::ReportDocument& document,
              QString& error, const QList<TemplateColumn>& columns = {}) const;
    /** Saves a design where the row keeps it: the Report column with
     *  IsSaveDB ticked (its UpdateTime becomes now), else the template file.
     *  @param[out] error the operator's message on failure */
    bool saveDesign(const TemplateRow& row, const report::ReportDocument& document, QString& error) const;

    /// A template of another company than the session's may not be printed or previewed.
    bool mayUse(const TemplateRow& row) const;
    /// The operator's company is the head company (may move templates between companies).
    bool isHeadCompany() const;

    /// The report variables the print templates read (RMReportGetValue).
    static QStringList variableNames();
    /** Answers a report variable: the session's operator, the template's
     *  title, the session company's particulars, and for a name starting
     *  with "p" the value of the caller window's control of that name.
     *  @return false for other names (they get no value) */
    bool reportValue(const QString& name, QVariant& value, QWidget* callerForm) const;

private:
    TMainDM& m_dm;
};

} // namespace aq
