#pragma once
// The print templates the program ships. A template row that was never
// designed (a new row of the template manager has no body) prints with the
// shipped template of its window, and the designer starts from it:
//
//  - a template registered for the window's form name and the row's title
//    (bill templates of the cashier windows, say), else
//  - the generic template of the window's kind: the list print of a list
//    window (the grid's shown columns with its captions in its order, else
//    the visible fields; page and report totals of the amount columns, page
//    numbers) or the record print of an edit dialog (label and value of
//    every visible field of the current record). A tick box prints "是" or
//    "否"; the tick column never prints.
//
// Windows that ship their own templates add them to the table in
// DefaultTemplates.cpp (shippedTemplates) with the template file under
// MainFrm/Common/templates/, listed in templates.qrc.

#include "platform/report/ReportDocument.h"

#include <QList>
#include <QString>

namespace aq {

class ClientDataSet;
class DBGrid;

/// A column of a generic list print: the field and the caption over it.
struct TemplateColumn {
    QString field;
    QString caption;
};

/// The columns a grid shows, in its order, with its captions.
QList<TemplateColumn> templateColumnsOf(const DBGrid& grid);

enum class TemplateKind {
    List,   ///< a list window prints its rows
    Record, ///< an edit dialog prints its record
};

struct ShippedTemplate {
    QString formName; ///< the window's component name (SY_Reports.FrmName)
    QString title;    ///< the template row's title; empty: any title
    QString resource; ///< the template file, a Qt resource path
};

/// The templates windows ship, looked up by form name and title.
const QList<ShippedTemplate>& shippedTemplates();

/** The shipped template of a window's template row (see above).
 *  @param[in] data the window's first dataset (its fields lay out the
 *             generic templates); may be null */
report::ReportDocument DefaultTemplate(const QString& formName, const QString& title, TemplateKind kind,
                                       const ClientDataSet* data, const QList<TemplateColumn>& columns = {});

/// The generic list print of the given columns (none given: the dataset's visible fields).
report::ReportDocument ListTemplate(const ClientDataSet* data, const QList<TemplateColumn>& columns = {});
/// The generic record print of a dataset's visible fields.
report::ReportDocument RecordTemplate(const ClientDataSet* data);

} // namespace aq
