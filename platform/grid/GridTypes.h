#pragma once
// The plain pieces of the grid: what a column, a band and the grid's
// display options hold. The widget (DBGrid) and its model (GridModel) keep
// these; the layout files, the settings dialog and the menus read and write
// them through the grid's setters.

#include <QColor>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>
#include <utility>

namespace aq {

/// The six summary kinds of a footer or group footer cell.
enum class SummaryKind { None, Sum, Min, Max, Count, Avg };

enum class ColumnSort { None, Ascending, Descending };

struct GridColumn {
    QString name;             ///< identifies the column in layout files ("dxDBGrid1Column1"); default: the field name
    QString fieldName;        ///< the dataset field it shows
    QString caption;          ///< header text; empty: the field's display label
    QString displayFormat;    ///< empty: the field's own display format
    int width = 80;
    bool visible = true;
    bool disableGrouping = false;
    bool hasFont = false;     ///< false: the grid's font
    QFont font;
    QColor fontColor;         ///< invalid: the grid's text colour
    Qt::Alignment alignment;  ///< content; empty: by the field's type (numbers right, Booleans centred, else left)
    Qt::Alignment headerAlignment = Qt::AlignLeft | Qt::AlignVCenter; ///< caption
    // The summary footer cell of the column.
    SummaryKind footerKind = SummaryKind::None;
    QString footerField;      ///< empty: the column's own field
    QString footerFormat;     ///< "0.00", "共:#0 条"...; empty: the field's display format
    // The column's item of the group footers.
    SummaryKind groupKind = SummaryKind::None;
    QString groupFormat;
    int band = 0;             ///< index of its band
    ColumnSort sort = ColumnSort::None;
    int sortIndex = -1;       ///< position among the sorted columns (grouped columns excluded)
    int groupIndex = -1;      ///< position in the grouping; -1 not grouped
    // Pictures drawn beside the cell's text: the picture of the value of
    // pictureField (empty: the column's own field), looked up by the value's
    // text; a value without a picture shows its text alone. Exports and
    // printouts keep the text.
    QString pictureField;
    QHash<QString, QIcon> pictures;
    // A list of choices: the stored value (as text, trimmed) and the text
    // shown for it, in the order offered. The cell, its exports and prints
    // show the text (a value not in the list shows as it stands); an
    // editable cell edits by picking from the list and stores the value.
    QList<std::pair<QString, QString>> choices;

    // Resolved against the open dataset (GridModel keeps them current).
    int fieldIndex = -1;
    int sourceColumn = -1;
    int pictureFieldIndex = -1; ///< -1: no pictures
};

struct GridBand {
    QString caption;
    bool visible = true;
    Qt::Alignment alignment = Qt::AlignHCenter | Qt::AlignVCenter;
};

/// What a point of the grid is over (DBGrid::hitTest).
enum class GridHitKind {
    Nowhere,
    GroupPanel,
    Band,
    Header,      ///< a column header
    HeaderEdge,  ///< the sizing edge of a column header
    Footer,      ///< a cell of the summary footer
    GroupFooter, ///< a cell of a group footer row
    GroupRow,
    DataRow,
    Preview,     ///< the preview text below a data row
};

struct GridHit {
    GridHitKind kind = GridHitKind::Nowhere;
    int column = -1;     ///< the grid column under the point, -1 none
    int datasetRow = -1; ///< data rows and previews
    int group = -1;      ///< group rows and group footers: the group's index
    int band = -1;
};

/// Texts of the summary kinds as the settings dialog shows them.
QString summaryKindText(SummaryKind kind);
/// The kind of a dialog text; any other text is None.
SummaryKind summaryKindFromText(const QString& text);
/// The footer format the settings dialog gives a kind ("0.00", "共:#0 条"...).
QString summaryDefaultFormat(SummaryKind kind);
/// Names used in layout files ("sum", "min", ...).
QString summaryKindName(SummaryKind kind);
SummaryKind summaryKindFromName(const QString& name);

/// "左对齐", "右对齐", "居  中" (two blanks) for the horizontal part of an alignment.
QString alignmentText(Qt::Alignment alignment);
/// Left for "左对齐", right for "右对齐", centre for any other text.
Qt::Alignment alignmentFromText(const QString& text);
/// Names used in layout files ("left", "right", "center").
QString alignmentName(Qt::Alignment alignment);
Qt::Alignment alignmentFromName(const QString& name, Qt::Alignment fallback);

} // namespace aq
