#pragma once
// DBGrid: the data-aware grid every window of the main program shows its
// datasets in. It is bound to one client dataset and reads it through the
// dataset's item model (never copying rows); its columns are bound to fields
// with captions, widths, fonts, alignments and display formats. It offers
// the tick column on the field "Selected", the summary footer and group
// footers (six summary kinds, exact on decimals), grouping by the group
// panel or from code, band headers above the column headers, a preview row
// under each data row, the column chooser, best fit, sorting by header click
// (the dataset is sorted, so the grid shows the dataset's order), grid lines
// and colours, and hit testing for right-click menus.
//
// Layout: [group panel] [band headers + column headers] [rows] [summary
// footer] [horizontal scroll bar]. DBTreeList (DBTreeList.h) is the same grid
// over a tree of rows by key and parent field.
//
// Threads: the GUI thread only. Operations that sort the dataset post a
// pending edit first; a refused post throws aq::DataSetError out of the
// programmatic calls (sortByColumn, groupByColumn...), while a header click
// or a drop reports it through the errorOccurred signal.

#include "platform/grid/GridModel.h"
#include "platform/grid/GridTypes.h"

#include <QFrame>
#include <functional>

class QAbstractItemView;
class QScrollBar;
class QTableView;
class QTreeView;
class QHeaderView;
class QStyleOptionViewItem;

namespace aq {

class GridTableView;
class GridTreeView;
class GridRowPainter;
class GridHeader;
class GridFooterBar;
class GridGroupPanel;
class GridColumnChooser;
class GridDelegate;

/// What a custom-draw handler may change for one data cell before it is painted.
struct GridCellStyle {
    int datasetRow = -1;
    int column = -1;
    bool selected = false;
    QColor background;    ///< invalid: the grid's colour
    QColor foreground;    ///< invalid: the column's or the grid's text colour
};

class DBGrid : public QFrame {
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    // --- Binding ---------------------------------------------------------------
    /// Binds the dataset (not owned; it must outlive the binding or be unbound).
    void setDataSet(ClientDataSet* dataSet);
    ClientDataSet* dataSet() const { return m_model->dataSet(); }
    GridModel* model() const { return m_model; }
    DataSetModel* dataSetModel() const { return m_model->sourceModel(); }
    /// The field that identifies a record (a window's key condition reads it).
    void setKeyField(const QString& field) { m_keyField = field; }
    const QString& keyField() const { return m_keyField; }
    /// Lets the operator edit stored fields in place (ticks are always possible).
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }

    // --- Columns ---------------------------------------------------------------
    /// Adds a column on a field; width -1 fits the caption and the field's size.
    int addColumn(const QString& fieldName, const QString& caption = QString(), int width = -1);
    /// Adds a column with every setting given.
    int addColumn(const GridColumn& column);
    /// One column per visible field of the open dataset (a result whose fields
    /// are known only at run time); the old columns go.
    void createColumnsFromFields();
    void removeColumn(int column);
    void clearColumns();
    int columnCount() const { return m_model->gridColumnCount(); }
    const GridColumn& column(int column) const { return m_model->gridColumn(column); }
    /// Replaces every setting of a column (what the settings dialog and layout files do).
    void setColumn(int column, const GridColumn& settings);
    int columnByName(const QString& name) const { return m_model->columnByName(name); }
    int columnByField(const QString& field) const { return m_model->columnByField(field); }
    QString columnCaption(int column) const { return m_model->columnCaption(column); }

    void setColumnCaption(int column, const QString& caption);
    void setColumnVisible(int column, bool visible);
    void setColumnWidth(int column, int width);
    void setColumnFont(int column, const QFont& font, const QColor& color = QColor());
    void setColumnAlignment(int column, Qt::Alignment alignment);
    void setColumnHeaderAlignment(int column, Qt::Alignment alignment);
    void setColumnDisplayFormat(int column, const QString& format);
    /// The summary footer cell: kind, field (empty: the column's) and format.
    void setColumnFooter(int column, SummaryKind kind, const QString& format = QString(),
                         const QString& field = QString());
    /// The column's item in the group footers.
    void setColumnGroupSummary(int column, SummaryKind kind, const QString& format = QString());
    void setColumnBand(int column, int band);
    /// Pictures beside the column's text, by the text of a field's value
    /// (empty field: the column's own); an empty map removes them.
    void setColumnPictures(int column, const QHash<QString, QIcon>& pictures, const QString& field = QString());
    /// The column's choices (GridColumn::choices): stored value and shown text.
    void setColumnChoices(int column, const QList<std::pair<QString, QString>>& choices);

    /// Columns in the order the operator sees them (hidden ones included).
    QList<int> visualOrder() const;
    /// Shown columns in the order the operator sees them.
    QList<int> visibleColumns() const;
    /// Moves a column before the column now at visualIndex (count(): to the end).
    void moveColumn(int column, int visualIndex);
    /// Puts the columns in this visual order; columns not named keep their
    /// relative order after the named ones.
    void setVisualOrder(const QList<int>& order);
    /// Replaces every column's settings at once (one entry per column).
    void setColumns(const std::vector<GridColumn>& columns) { m_model->setGridColumns(columns); }

    // --- Bands -----------------------------------------------------------------
    int addBand(const QString& caption, Qt::Alignment alignment = Qt::AlignHCenter | Qt::AlignVCenter);
    int bandCount() const { return m_model->bandCount(); }
    const GridBand& band(int index) const { return m_model->band(index); }
    void setBand(int index, const GridBand& band);
    void clearBands();

    // --- Display options -------------------------------------------------------
    void setShowGroupPanel(bool on);
    bool showGroupPanel() const { return m_showGroupPanel; }
    void setShowHeader(bool on);
    bool showHeader() const { return m_showHeader; }
    void setShowFooter(bool on);
    bool showFooter() const { return m_showFooter; }
    void setShowGrid(bool on);
    bool showGrid() const { return m_showGrid; }
    void setShowGroupFooter(bool on);
    bool showGroupFooter() const { return m_model->showGroupFooter(); }
    void setShowPreview(bool on);
    bool showPreview() const { return m_showPreview; }
    void setShowBands(bool on);
    bool showBands() const { return m_showBands; }
    void setGroupingEnabled(bool on) { m_model->setGroupingEnabled(on); }
    bool groupingEnabled() const { return m_model->groupingEnabled(); }

    void setRowHeight(int height);
    int rowHeight() const { return m_rowHeight; }
    void setPreviewField(const QString& field);
    const QString& previewField() const { return m_model->previewField(); }
    void setPreviewLines(int lines);
    int previewLines() const { return m_previewLines; }

    void setTextColor(const QColor& color);
    QColor textColor() const { return m_textColor; }
    void setPanelColor(const QColor& color);
    QColor panelColor() const { return m_panelColor; }
    void setBandColor(const QColor& color);
    QColor bandColor() const { return m_bandColor; }
    void setBandFont(const QFont& font);
    QFont bandFont() const { return m_bandFont; }
    void setHeaderColor(const QColor& color);
    QColor headerColor() const { return m_headerColor; }
    void setHeaderFont(const QFont& font);
    QFont headerFont() const { return m_headerFont; }
    void setGridLineColor(const QColor& color);
    QColor gridLineColor() const { return m_gridLineColor; }

    /// Changes the look of single data cells (the lists' striping).
    void setCustomDrawCell(std::function<void(GridCellStyle&)> handler) { m_customDraw = std::move(handler); }
    const std::function<void(GridCellStyle&)>& customDrawCell() const { return m_customDraw; }

    // --- Sorting and grouping --------------------------------------------------
    /// As a header click: sorts by the column alone (or added to the sorting with keepOthers).
    void sortByColumn(int column, ColumnSort order, bool keepOthers = false);
    void clearSorting() { m_model->clearSorting(); }
    ColumnSort columnSort(int column) const { return m_model->gridColumn(column).sort; }
    void groupByColumn(int column, int position = -1);
    void ungroupColumn(int column);
    void clearGrouping() { m_model->clearGrouping(); }
    QList<int> groupedColumns() const { return m_model->groupedColumns(); }
    bool canGroupBy(int column) const { return m_model->canGroupBy(column); }
    void fullExpand();
    void fullCollapse();

    // --- Summaries -------------------------------------------------------------
    QString footerText(int column) const { return m_model->footerText(column); }
    QVariant footerValue(int column) const { return m_model->footerValue(column); }

    // --- Column chooser and best fit -------------------------------------------
    void setColumnChooserVisible(bool visible);
    bool isColumnChooserVisible() const;
    /// Fits a column's width to its caption and the texts of all its rows.
    void bestFit(int column);
    void bestFitAll();

    // --- Hit testing -----------------------------------------------------------
    /// What a point (in this widget's coordinates) is over.
    GridHit hitTest(const QPoint& pos) const;
    /// Where a column's header / footer cell is, in this widget's coordinates
    /// (empty when hidden or not shown).
    QRect headerRect(int column) const;
    QRect footerRect(int column) const;
    QRect bandRect(int band) const;
    /// The rectangle of a group footer cell (the group's footer row must be on screen).
    QRect groupFooterRect(int group, int column) const;
    /// The rectangle of a data cell (the row must be on screen).
    QRect cellRect(int datasetRow, int column) const;

    // --- Widgets ---------------------------------------------------------------
    /// The rows: a table (flat and grouped grids) or a tree (tree lists).
    QAbstractItemView* view() const;
    QHeaderView* header() const;
    QWidget* footerWidget() const;
    QWidget* groupPanel() const;
    QWidget* columnChooser() const;

    /// The dataset row of the focused row, -1 on a group row or without rows.
    int currentDatasetRow() const;

    /// Runs a change the operator asked for (a header click, a menu item):
    /// a dataset refusal is reported through errorOccurred instead of thrown.
    void runGuarded(const std::function<void()>& change);

signals:
    /// A column header was clicked (after the sort it caused).
    void columnClicked(int column);
    /// A data row was double-clicked.
    void rowDoubleClicked(int datasetRow);
    /// The right button asked for a context menu at a point of this widget.
    void contextMenuRequested(const QPoint& pos);
    /// Something the operator changed from the grid's own controls failed (a
    /// sort that could not post a pending edit, say).
    void errorOccurred(const QString& message);
    /// Column, band or display settings changed (the settings dialog refreshes).
    void layoutChanged();
    void columnChooserVisibleChanged(bool visible);

protected:
    /// A tree list (DBTreeList) shows its rows in a tree view.
    DBGrid(QWidget* parent, bool tree);
    QTreeView* treeView() const;
    friend class GridTableView;
    friend class GridTreeView;
    friend class GridRowPainter;
    friend class GridHeader;
    friend class GridFooterBar;
    friend class GridGroupPanel;
    friend class GridColumnChooser;
    friend class GridDelegate;

    /// The grid's colours for rows that are not data rows.
    QColor groupRowColor() const;
    QColor groupFooterColor() const;
    int bandHeight() const;
    int previewHeight() const;
    int footerHeight() const;
    /// Horizontal position of the rows' viewport in this widget.
    int viewportX() const;
    /// Column hidden by the operator or by its band.
    bool columnShown(int column) const;
    void headerClicked(int logical, Qt::KeyboardModifiers modifiers);
    void dropColumnOnGroupPanel(int column, int position);
    void dropColumnOnHeader(int column, int visualIndex, bool fromGroupPanel);
    int dropPositionInGroupPanel(int x) const;

private:
    void applyColumnsToHeader();
    void applyPalette();
    void afterRowsRebuilt();
    void syncCurrentFromDataSet(int row);
    void onCurrentIndexChanged(const QModelIndex& current);
    void onSectionResized(int logical, int oldSize, int newSize);
    void onSectionMoved(int logical, int oldVisual, int newVisual);
    void relayout();
    void updateFooter();
    int defaultWidth(const QString& fieldName, const QString& caption) const;
    void applyRowHeight();
    int indentOf(int column) const;
    /// The rectangle of @p column in the row of @p index; empty when the row is not on screen.
    QRect rowCellRect(const QModelIndex& index, int column) const;

    GridModel* m_model;
    QAbstractItemView* m_view;
    GridTableView* m_table = nullptr;
    GridTreeView* m_tree = nullptr;
    GridHeader* m_header;
    GridFooterBar* m_footer;
    GridGroupPanel* m_groupPanel;
    GridColumnChooser* m_chooser = nullptr;
    GridDelegate* m_delegate;
    QScrollBar* m_hscroll;

    QString m_keyField;
    bool m_editable = false;
    bool m_showGroupPanel = false;
    bool m_showHeader = true;
    bool m_showFooter = false;
    bool m_showGrid = true;
    bool m_showPreview = false;
    bool m_showBands = false;
    int m_rowHeight = 20;
    int m_previewLines = 1;
    QColor m_textColor;
    QColor m_panelColor;
    QColor m_bandColor;
    QFont m_bandFont;
    QColor m_headerColor;
    QFont m_headerFont;
    QColor m_gridLineColor;
    std::function<void(GridCellStyle&)> m_customDraw;

    int m_syncing = 0;       // header changes made by the grid itself
    bool m_syncingCurrent = false;
};

} // namespace aq
