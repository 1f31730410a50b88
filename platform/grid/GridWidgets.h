#pragma once
// The widgets DBGrid is made of. Internal to the grid library: windows use
// DBGrid's interface.

#include "platform/grid/DBGrid.h"

#include <QHeaderView>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeView>

namespace aq {

/// Mime type of a column dragged between header, group panel and chooser: "<source>:<column>".
inline const char* kColumnMime = "application/x-aq-grid-column";

/// Painting shared by the two row views: grid lines and the preview text
/// of data rows, group rows across the whole width, group footer rows with
/// their summaries under the columns.
class GridRowPainter {
public:
    GridRowPainter(DBGrid* grid, QAbstractItemView* view, QHeaderView* header)
        : m_grid(grid), m_view(view), m_header(header)
    {
    }
    /// Left edge of the first shown column in the viewport, not left of 0.
    int firstColumnX() const;
    void gridLines(QPainter* p, const QRect& row, bool verticals) const;
    void preview(QPainter* p, const QRect& row, int indent, int datasetRow) const;
    void groupRow(QPainter* p, const QRect& row, int group, bool selected) const;
    void groupFooter(QPainter* p, const QRect& row, int group, int indent) const;
    /// Where the expand indicator of a group row is.
    QRect indicatorRect(const QRect& row, int group) const;
    static constexpr int kIndent = 16;

private:
    DBGrid* m_grid;
    QAbstractItemView* m_view;
    QHeaderView* m_header;
};

/// The rows of a flat or grouped grid: a table whose group rows and group
/// footer rows are painted over the whole width after the cells; a click on
/// a group's indicator, a double click on it, or Left/Right/+/- open and
/// close the group.
class GridTableView : public QTableView {
    Q_OBJECT
public:
    GridTableView(DBGrid* grid);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    GridRowPainter painter() { return GridRowPainter(m_grid, this, horizontalHeader()); }
    DBGrid* m_grid;
};

/// The rows of a tree list.
class GridTreeView : public QTreeView {
    Q_OBJECT
public:
    GridTreeView(DBGrid* grid);

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void scrollContentsBy(int dx, int dy) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int depthOf(const QModelIndex& index) const;
    DBGrid* m_grid;
};

/// Column headers, with the band captions above them when bands are shown.
class GridHeader : public QHeaderView {
    Q_OBJECT
public:
    GridHeader(DBGrid* grid);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    friend class DBGrid;
    DBGrid* m_grid;
    int m_pressSection = -1;
    QPoint m_pressPos;
    Qt::KeyboardModifiers m_pressModifiers;
    bool m_suppressClick = false;
};

/// The summary footer under the rows.
class GridFooterBar : public QWidget {
    Q_OBJECT
public:
    GridFooterBar(DBGrid* grid);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    DBGrid* m_grid;
};

/// The panel above the headers where columns are dropped to group by them.
class GridGroupPanel : public QWidget {
    Q_OBJECT
public:
    GridGroupPanel(DBGrid* grid);
    QSize sizeHint() const override;
    /// The boxes of the grouped columns, in grouping order.
    QList<QRect> boxes() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    DBGrid* m_grid;
    int m_pressBox = -1;
    QPoint m_pressPos;
};

/// The column chooser: the hidden columns, shown again by a double click or
/// by dragging them onto the headers; a header dragged here is hidden.
class GridColumnChooser : public QWidget {
    Q_OBJECT
public:
    GridColumnChooser(DBGrid* grid);
    void refill();
    QListWidget* list() const { return m_list; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DBGrid* m_grid;
    QListWidget* m_list;
    QPoint m_pressPos;
};

/// Cells: the grid's colours and the custom-draw handler, centred check
/// boxes for Boolean columns, the grid's row height; a column with choices
/// edits through a drop-down list. A closing editor hands the keyboard back
/// to the grid, so typing goes on into the next cell.
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    GridDelegate(DBGrid* grid);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    QRect checkRect(const QStyleOptionViewItem& option) const;
    DBGrid* m_grid;
};

} // namespace aq
