/*
 * Shows a dataset as a grid by joining a GridModel, a table or tree view, a shared header, a
 * footer and a group panel in one frame. Column settings live in the model: setters write them
 * there, and the model's signals bring them back to the header through applyColumnsToHeader, while
 * sizes and moves made in the header are written back by the section handlers. The current row is
 * kept equal in the view and the dataset in both directions. m_syncing and m_syncingCurrent mark
 * changes the grid makes itself, so these round trips end. The geometry methods answer in the
 * grid's own coordinates.
 */
#include "platform/grid/DBGrid.h"

#include "platform/dataset/DataSetError.h"
#include "platform/grid/GridWidgets.h"

#include <QScrollBar>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace aq {

DBGrid::DBGrid(QWidget* parent) : DBGrid(parent, false) {}

// Exactly one of m_table and m_tree is set, and m_view points to the same widget. Code that does
// not care about the kind of view uses m_view, while the rest tests m_tree or m_table for null.
DBGrid::DBGrid(QWidget* parent, bool tree) : QFrame(parent), m_model(new GridModel(this))
{
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    m_groupPanel = new GridGroupPanel(this);
    m_groupPanel->setObjectName(QStringLiteral("groupPanel"));
    m_groupPanel->hide();
    m_header = new GridHeader(this);
    // A table lays out only the rows on screen; a tree view lays out every
    // row, which only a tree list needs.
    if (tree) {
        m_tree = new GridTreeView(this);
        m_tree->setHeader(m_header);
        m_view = m_tree;
    } else {
        m_table = new GridTableView(this);
        m_table->setHorizontalHeader(m_header);
        m_view = m_table;
    }
    m_view->setObjectName(QStringLiteral("rows"));
    m_view->setModel(m_model);
    // The views make their header follow their own sorting switch: the grid sorts by itself.
    m_header->setSectionsClickable(true);
    m_header->setSortIndicatorShown(false);
    m_header->setFirstSectionMovable(true);
    m_header->setHighlightSections(false);
    m_delegate = new GridDelegate(this);
    m_view->setItemDelegate(m_delegate);
    m_footer = new GridFooterBar(this);
    m_footer->setObjectName(QStringLiteral("footer"));
    m_footer->hide();
    m_hscroll = new QScrollBar(Qt::Horizontal, this);
    m_hscroll->hide();

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(m_groupPanel);
    box->addWidget(m_view, 1);
    box->addWidget(m_footer);
    box->addWidget(m_hscroll);

    // The rows' own horizontal scroll bar is replaced by one under the
    // footer, so the footer sits right below the rows.
    QScrollBar* inner = m_view->horizontalScrollBar();
    // The outer bar copies the inner bar's range and steps, and disappears when there is nothing
    // to scroll, that is when max equals min.
    connect(inner, &QScrollBar::rangeChanged, this, [this, inner](int min, int max) {
        m_hscroll->setRange(min, max);
        m_hscroll->setPageStep(inner->pageStep());
        m_hscroll->setSingleStep(inner->singleStep());
        m_hscroll->setVisible(max > min);
    });
    // The bars drive each other without looping, because a scroll bar emits valueChanged only when
    // its value really changes.
    connect(inner, &QScrollBar::valueChanged, m_hscroll, &QScrollBar::setValue);
    connect(m_hscroll, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);

    m_textColor = palette().color(QPalette::Text);
    m_panelColor = palette().color(QPalette::Base);
    m_bandColor = palette().color(QPalette::Button);
    m_headerColor = palette().color(QPalette::Button);
    m_bandFont = font();
    m_headerFont = font();
    m_gridLineColor = QColor(0xc0, 0xc0, 0xc0);

    connect(m_model, &GridModel::rowsRebuilt, this, &DBGrid::afterRowsRebuilt);
    // Group footers are painted among the rows, so new totals need a repaint of the rows as well
    // as of the footer bar.
    connect(m_model, &GridModel::summariesChanged, this, [this] {
        updateFooter();
        if (showGroupFooter())
            m_view->viewport()->update();
    });
    connect(m_model, &GridModel::columnsChanged, this, [this] {
        applyColumnsToHeader();
        emit layoutChanged();
    });
    connect(m_model, &GridModel::sortChanged, this, [this] {
        m_header->viewport()->update();
        m_groupPanel->update();
        emit layoutChanged();
    });
    connect(m_header, &QHeaderView::sectionResized, this, &DBGrid::onSectionResized);
    connect(m_header, &QHeaderView::sectionMoved, this, &DBGrid::onSectionMoved);
    connect(m_header, &QHeaderView::sectionHandleDoubleClicked, this, [this](int logical) { bestFit(logical); });
    // setModel gives the view a new selection model, so this connection has to come after it.
    // Another setModel call on the view would leave it tied to the old one.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { onCurrentIndexChanged(current); });
    // A double click on a node without a dataset row gives a negative number and is not reported.
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        const int row = m_model->datasetRow(index);
        if (row >= 0)
            emit rowDoubleClicked(row);
    });
    applyPalette();
    applyRowHeight();
}

DBGrid::~DBGrid() = default;

// ---------------------------------------------------------------- binding

void DBGrid::setDataSet(ClientDataSet* ds)
{
    // Drops whatever connections lead from the old dataset to this grid. Without this, the old
    // dataset would go on moving the current row of a grid that shows another one.
    if (ClientDataSet* old = m_model->dataSet())
        disconnect(old, nullptr, this, nullptr);
    m_model->setDataSet(ds);
    if (ds) {
        connect(ds, &ClientDataSet::currentChanged, this, &DBGrid::syncCurrentFromDataSet);
    }
    // Called directly so that the header, the footer and the current row match the new dataset at
    // once, and also when ds is null.
    afterRowsRebuilt();
}

void DBGrid::setEditable(bool editable)
{
    m_editable = editable;
    m_model->setEditable(editable);
    m_view->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                           | QAbstractItemView::AnyKeyPressed
                                     : QAbstractItemView::NoEditTriggers);
}

// ---------------------------------------------------------------- columns

int DBGrid::defaultWidth(const QString& fieldName, const QString& caption) const
{
    // Takes the wider of the caption and the expected text. A DateTime field without a size counts
    // 19 characters: at an average of 7 pixels that is 19 * 7 + 10 = 143, which wins over a
    // caption of 60 + 24 = 84.
    const QFontMetrics fm(m_view->font());
    const QFontMetrics hfm(m_headerFont);
    int chars = 10;
    if (ClientDataSet* ds = dataSet()) {
        const int f = ds->fieldIndex(fieldName);
        if (f >= 0) {
            const FieldInfo& info = ds->fieldInfo(f);
            // A declared size comes before the type, and the type is looked at only when the size
            // is zero or less. An unknown field or a missing dataset keeps the 10 characters.
            if (info.def.size > 0)
                chars = info.def.size;
            else if (info.def.type == FieldType::Boolean)
                chars = 2;
            else if (info.def.type == FieldType::Date)
                chars = 10;
            else if (info.def.type == FieldType::DateTime)
                chars = 19;
        }
    }
    // Keeps long text fields from taking over the grid: a size of 200 counts as 30 characters, and
    // a size of 1 as 2.
    chars = std::clamp(chars, 2, 30);
    const QString label = caption.isEmpty() ? m_model->columnCaption(columnByField(fieldName)) : caption;
    const int w = std::max(hfm.horizontalAdvance(label.isEmpty() ? fieldName : label) + 24,
                           fm.averageCharWidth() * chars + 10);
    return std::clamp(w, 30, 300);
}

int DBGrid::addColumn(const QString& fieldName, const QString& caption, int width)
{
    GridColumn c;
    c.name = fieldName;
    c.fieldName = fieldName;
    c.caption = caption;
    // A negative width asks for the computed default. Zero is taken as given.
    c.width = width < 0 ? defaultWidth(fieldName, caption) : width;
    return m_model->addColumn(c);
}

int DBGrid::addColumn(const GridColumn& column)
{
    GridColumn c = column;
    if (c.width < 0)
        c.width = defaultWidth(c.fieldName, c.caption);
    return m_model->addColumn(c);
}

void DBGrid::createColumnsFromFields()
{
    // The old columns go first, along with their settings, so a grid without a dataset ends up
    // with no columns.
    m_model->clearColumns();
    ClientDataSet* ds = dataSet();
    if (!ds)
        return;
    for (int i = 0; i < ds->fieldCount(); ++i) {
        if (ds->fieldInfo(i).visible)
            addColumn(ds->fieldInfo(i).def.name);
    }
}

void DBGrid::removeColumn(int column) { m_model->removeColumn(column); }

void DBGrid::clearColumns() { m_model->clearColumns(); }

void DBGrid::setColumn(int column, const GridColumn& settings) { m_model->setGridColumn(column, settings); }

namespace {
// Changes a copy of the column's settings and hands the whole copy back through setGridColumn, so
// the model takes part in each change. The column setters below rely on this for their range
// check: an index outside the columns is ignored.
template <typename F>
void changeColumn(GridModel* model, int column, F&& change)
{
    if (column < 0 || column >= model->gridColumnCount())
        return;
    GridColumn c = model->gridColumn(column);
    change(c);
    model->setGridColumn(column, c);
}
} // namespace

void DBGrid::setColumnCaption(int column, const QString& caption)
{
    changeColumn(m_model, column, [&](GridColumn& c) { c.caption = caption; });
}

void DBGrid::setColumnVisible(int column, bool visible)
{
    changeColumn(m_model, column, [&](GridColumn& c) { c.visible = visible; });
}

void DBGrid::setColumnWidth(int column, int width)
{
    // Here a negative width does not mean the default, as it does in addColumn; it becomes 8
    // pixels like other values that are too small.
    changeColumn(m_model, column, [&](GridColumn& c) { c.width = std::max(width, 8); });
}

void DBGrid::setColumnFont(int column, const QFont& font, const QColor& color)
{
    changeColumn(m_model, column, [&](GridColumn& c) {
        // bestFit looks at this flag to choose between the column's font and the view's.
        c.hasFont = true;
        c.font = font;
        c.fontColor = color;
    });
}

void DBGrid::setColumnAlignment(int column, Qt::Alignment alignment)
{
    changeColumn(m_model, column, [&](GridColumn& c) { c.alignment = alignment; });
}

void DBGrid::setColumnHeaderAlignment(int column, Qt::Alignment alignment)
{
    changeColumn(m_model, column, [&](GridColumn& c) { c.headerAlignment = alignment; });
}

void DBGrid::setColumnDisplayFormat(int column, const QString& format)
{
    changeColumn(m_model, column, [&](GridColumn& c) { c.displayFormat = format; });
}

void DBGrid::setColumnPictures(int column, const QHash<QString, QIcon>& pictures, const QString& field)
{
    changeColumn(m_model, column, [&](GridColumn& c) {
        c.pictures = pictures;
        c.pictureField = field;
    });
}

void DBGrid::setColumnChoices(int column, const QList<std::pair<QString, QString>>& choices)
{
    changeColumn(m_model, column, [&](GridColumn& c) { c.choices = choices; });
}

void DBGrid::setColumnFooter(int column, SummaryKind kind, const QString& format, const QString& field)
{
    changeColumn(m_model, column, [&](GridColumn& c) {
        c.footerKind = kind;
        c.footerFormat = format;
        c.footerField = field;
    });
}

void DBGrid::setColumnGroupSummary(int column, SummaryKind kind, const QString& format)
{
    changeColumn(m_model, column, [&](GridColumn& c) {
        c.groupKind = kind;
        c.groupFormat = format;
    });
}

void DBGrid::setColumnBand(int column, int band)
{
    changeColumn(m_model, column, [&](GridColumn& c) { c.band = band; });
}

// Lists the columns from left to right, hidden ones included. The header's logical index is the
// grid's column number and stays the same when a column moves; only its visual index changes.
QList<int> DBGrid::visualOrder() const
{
    QList<int> out;
    for (int v = 0; v < m_header->count(); ++v)
        out << m_header->logicalIndex(v);
    return out;
}

QList<int> DBGrid::visibleColumns() const
{
    QList<int> out;
    for (int v = 0; v < m_header->count(); ++v) {
        const int l = m_header->logicalIndex(v);
        if (!m_header->isSectionHidden(l))
            out << l;
    }
    return out;
}

// visualIndex names the gap in front of a position, counted before the move. Taking the column out
// shifts what stands to its right by one: from 1 to the gap before 4 gives position 3, while from
// 3 to the gap before 1 stays 1. The gap on either side of the column itself moves nothing.
void DBGrid::moveColumn(int column, int visualIndex)
{
    const int from = m_header->visualIndex(column);
    if (from < 0)
        return;
    int to = visualIndex > from ? visualIndex - 1 : visualIndex;
    // The gap after the last column is allowed: with 5 columns, moving column 0 to gap 5 gives
    // position 4.
    to = std::clamp(to, 0, m_header->count() - 1);
    if (to != from)
        m_header->moveSection(from, to);
}

void DBGrid::setVisualOrder(const QList<int>& order)
{
    // Unknown columns and repeats are dropped, and columns the list does not name follow in their
    // present order. With columns 0 to 3, the list 2, 9, 2 becomes 2, 0, 1, 3. A saved order
    // therefore still works after columns were added or removed.
    QList<int> wanted;
    for (int c : order) {
        if (c >= 0 && c < m_header->count() && !wanted.contains(c))
            wanted << c;
    }
    for (int c : visualOrder()) {
        if (!wanted.contains(c))
            wanted << c;
    }
    // Filled from the left: positions before v are final, so the wanted section is found at v or
    // to its right and moving it disturbs none of them. The visual index is asked again each time
    // because earlier moves shift it.
    for (int v = 0; v < wanted.size(); ++v) {
        const int from = m_header->visualIndex(wanted[v]);
        if (from != v)
            m_header->moveSection(from, v);
    }
}

// The column must exist, as the index is not checked here. With bands on, a column also needs its
// band to be visible.
bool DBGrid::columnShown(int column) const
{
    const GridColumn& c = m_model->gridColumn(column);
    if (!c.visible)
        return false;
    if (m_showBands && m_model->bandCount() > 0) {
        // A band number outside the list counts as the nearest band: with 3 bands, 7 means band 2
        // and -1 means band 0. The sort in applyColumnsToHeader and bandRect use the same rule,
        // and the three have to agree.
        const int b = std::clamp(c.band, 0, m_model->bandCount() - 1);
        return m_model->band(b).visible;
    }
    return true;
}

void DBGrid::applyColumnsToHeader()
{
    // While the count is above zero, onSectionResized does not write widths back to the model, and
    // onSectionMoved neither changes bands nor emits layoutChanged. Otherwise applying the
    // settings would look like the operator dragging columns.
    ++m_syncing;
    // Stops at the smaller of the two counts, so a header that does not match the model's columns
    // is not asked for a missing section.
    for (int l = 0; l < columnCount() && l < m_header->count(); ++l) {
        const bool hide = !columnShown(l);
        if (m_header->isSectionHidden(l) != hide)
            m_header->setSectionHidden(l, hide);
        // A hidden section reports size 0, so comparing its width would find a difference each
        // time.
        if (!hide && m_header->sectionSize(l) != m_model->gridColumn(l).width)
            m_header->resizeSection(l, m_model->gridColumn(l).width);
    }
    if (m_showBands && m_model->bandCount() > 0) {
        // The columns of one band stand together, bands in their order.
        QList<int> order = visualOrder();
        const int bands = m_model->bandCount();
        // The sort must be stable to keep the operator's order within a band. Columns a, b, c in
        // bands 0, 1, 0 become a, c, b.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return std::clamp(m_model->gridColumn(a).band, 0, bands - 1)
                   < std::clamp(m_model->gridColumn(b).band, 0, bands - 1);
        });
        for (int v = 0; v < order.size(); ++v) {
            const int from = m_header->visualIndex(order[v]);
            if (from != v)
                m_header->moveSection(from, v);
        }
    }
    --m_syncing;
    m_header->viewport()->update();
    m_view->viewport()->update();
    m_groupPanel->update();
    updateFooter();
    // A closed chooser is left alone, since it is filled again when it is shown.
    if (m_chooser && m_chooser->isVisible())
        m_chooser->refill();
}

void DBGrid::onSectionResized(int logical, int, int newSize)
{
    updateFooter();
    // Hiding a section reports size 0. Storing that would lose the width the column needs when it
    // is shown again.
    if (m_syncing || newSize <= 0 || logical >= columnCount())
        return;
    if (m_model->gridColumn(logical).width != newSize)
        setColumnWidth(logical, newSize);
    m_header->viewport()->update();
}

void DBGrid::onSectionMoved(int logical, int, int newVisual)
{
    updateFooter();
    m_view->viewport()->update();
    if (m_syncing)
        return;
    if (m_showBands && m_model->bandCount() > 0) {
        // A column dropped among another band's columns joins that band.
        int neighbour = -1;
        // The nearest visible column on the left decides, and the right side is searched only when
        // there is none. A column dropped on the border between bands 0 and 1 therefore joins band
        // 0. Hidden columns are passed over because the operator cannot see what band they belong
        // to.
        for (int v = newVisual - 1; v >= 0 && neighbour < 0; --v) {
            if (!m_header->isSectionHidden(m_header->logicalIndex(v)))
                neighbour = m_header->logicalIndex(v);
        }
        for (int v = newVisual + 1; v < m_header->count() && neighbour < 0; ++v) {
            if (!m_header->isSectionHidden(m_header->logicalIndex(v)))
                neighbour = m_header->logicalIndex(v);
        }
        if (neighbour >= 0 && m_model->gridColumn(neighbour).band != m_model->gridColumn(logical).band)
            setColumnBand(logical, m_model->gridColumn(neighbour).band);
    }
    m_header->viewport()->update();
    emit layoutChanged();
}

// ---------------------------------------------------------------- bands

int DBGrid::addBand(const QString& caption, Qt::Alignment alignment)
{
    GridBand b;
    b.caption = caption;
    b.alignment = alignment;
    const int i = m_model->addBand(b);
    relayout();
    return i;
}

void DBGrid::setBand(int index, const GridBand& band)
{
    m_model->setBand(index, band);
    relayout();
}

void DBGrid::clearBands()
{
    m_model->clearBands();
    relayout();
}

// ---------------------------------------------------------------- options

void DBGrid::relayout()
{
    applyColumnsToHeader();
    // The header's height follows the bands: the rows move down or up.
    emit m_header->geometriesChanged();
    m_header->viewport()->update();
    m_footer->setFixedHeight(footerHeight());
    m_groupPanel->updateGeometry();
    m_footer->updateGeometry();
}

void DBGrid::setShowGroupPanel(bool on)
{
    m_showGroupPanel = on;
    m_groupPanel->setVisible(on);
    emit layoutChanged();
}

// A hidden header still holds the sections: the footer, the cell rectangles and the hit test go on
// taking column positions and widths from it.
void DBGrid::setShowHeader(bool on)
{
    m_showHeader = on;
    if (m_tree)
        m_tree->setHeaderHidden(!on);
    else
        m_header->setVisible(on);
    emit layoutChanged();
}

void DBGrid::setShowFooter(bool on)
{
    m_showFooter = on;
    m_footer->setFixedHeight(footerHeight());
    m_footer->setVisible(on);
    emit layoutChanged();
}

void DBGrid::setShowGrid(bool on)
{
    m_showGrid = on;
    m_view->viewport()->update();
    emit layoutChanged();
}

void DBGrid::setShowGroupFooter(bool on)
{
    m_model->setShowGroupFooter(on);
    emit layoutChanged();
}

void DBGrid::setShowPreview(bool on)
{
    m_showPreview = on;
    applyRowHeight();
    emit layoutChanged();
}

void DBGrid::applyRowHeight()
{
    // The preview takes space only when it is switched on and a field is named for it, so
    // setPreviewField has to recompute the height too.
    const bool preview = m_showPreview && !m_model->previewField().isEmpty();
    if (m_table) {
        // One height serves all rows. A row height of 20 with 2 preview lines in a font 15 high
        // gives 20 + 2 * 15 + 4 = 54.
        m_table->verticalHeader()->setDefaultSectionSize(m_rowHeight + (preview ? previewHeight() : 0));
    } else {
        // A tree view has no default height to set, so it is made to lay out its items again.
        // Uniform heights let it measure one row and use the result for the others.
        m_tree->setUniformRowHeights(true);
        m_tree->doItemsLayout();
    }
    m_view->viewport()->update();
}

void DBGrid::setShowBands(bool on)
{
    m_showBands = on;
    relayout();
    emit layoutChanged();
}

void DBGrid::setRowHeight(int height)
{
    m_rowHeight = std::max(height, 8);
    // The footer is at least as high as a data row, so it follows the row height.
    m_footer->setFixedHeight(footerHeight());
    applyRowHeight();
}

void DBGrid::setPreviewField(const QString& field)
{
    m_model->setPreviewField(field);
    applyRowHeight();
}

void DBGrid::setPreviewLines(int lines)
{
    m_previewLines = std::max(lines, 1);
    applyRowHeight();
}

void DBGrid::applyPalette()
{
    // Starts from the view's present palette so that roles other than these two, such as the
    // selection colours, are kept.
    QPalette p = m_view->palette();
    p.setColor(QPalette::Base, m_panelColor);
    p.setColor(QPalette::Text, m_textColor);
    m_view->setPalette(p);
    m_view->viewport()->update();
    m_footer->update();
}

void DBGrid::setTextColor(const QColor& color)
{
    m_textColor = color;
    applyPalette();
    emit layoutChanged();
}

void DBGrid::setPanelColor(const QColor& color)
{
    m_panelColor = color;
    applyPalette();
    emit layoutChanged();
}

void DBGrid::setBandColor(const QColor& color)
{
    m_bandColor = color;
    m_header->viewport()->update();
    emit layoutChanged();
}

void DBGrid::setBandFont(const QFont& font)
{
    m_bandFont = font;
    relayout();
    emit layoutChanged();
}

void DBGrid::setHeaderColor(const QColor& color)
{
    m_headerColor = color;
    m_header->viewport()->update();
    m_groupPanel->update();
    emit layoutChanged();
}

void DBGrid::setHeaderFont(const QFont& font)
{
    // The font is kept as well as given to the header, because defaultWidth and bestFit measure
    // captions with the kept one.
    m_headerFont = font;
    m_header->setFont(font);
    relayout();
    emit layoutChanged();
}

void DBGrid::setGridLineColor(const QColor& color)
{
    m_gridLineColor = color;
    m_view->viewport()->update();
    emit layoutChanged();
}

QColor DBGrid::groupRowColor() const { return m_headerColor.lighter(104); }

QColor DBGrid::groupFooterColor() const { return m_headerColor; }

// Zero means there is no band row. headerRect then starts at the top of the header, and hitTest
// finds no bands.
int DBGrid::bandHeight() const
{
    if (!m_showBands || m_model->bandCount() == 0)
        return 0;
    return QFontMetrics(m_bandFont).height() + 8;
}

int DBGrid::previewHeight() const { return m_previewLines * m_view->fontMetrics().height() + 4; }

// With rows of 20 and a font 16 high this is max(20, 22) + 4 = 26. footerRect takes the 4 off
// again, 2 above and 2 below.
int DBGrid::footerHeight() const { return std::max(m_rowHeight, fontMetrics().height() + 6) + 4; }

// Section positions are relative to the viewport; this is what has to be added to turn them into
// the grid's x.
int DBGrid::viewportX() const { return m_view->viewport()->mapTo(this, QPoint(0, 0)).x(); }

void DBGrid::updateFooter()
{
    if (m_footer->isVisible())
        m_footer->update();
}

// ---------------------------------------------------------------- sorting and grouping

void DBGrid::sortByColumn(int column, ColumnSort order, bool keepOthers)
{
    m_model->sortByColumn(column, order, keepOthers);
}

void DBGrid::groupByColumn(int column, int position) { m_model->groupByColumn(column, position); }

void DBGrid::ungroupColumn(int column) { m_model->ungroupColumn(column); }

// For changes started by the mouse or by a selection change: an exception must not pass through
// Qt's event handling, so it becomes errorOccurred. The plain sortByColumn, groupByColumn and
// ungroupColumn do not go through here, and their caller gets the exception.
void DBGrid::runGuarded(const std::function<void()>& change)
{
    try {
        change();
    } catch (const DataSetError& e) {
        emit errorOccurred(e.message());
    } catch (const std::exception& e) {
        emit errorOccurred(QString::fromUtf8(e.what()));
    }
}

void DBGrid::headerClicked(int logical, Qt::KeyboardModifiers modifiers)
{
    if (logical < 0 || logical >= columnCount())
        return;
    const ColumnSort now = m_model->gridColumn(logical).sort;
    // An unsorted or descending column becomes ascending, and an ascending one descending, so
    // clicks do not lead back to unsorted. Shift keeps the sorting of the other columns.
    const ColumnSort next = now == ColumnSort::Ascending ? ColumnSort::Descending : ColumnSort::Ascending;
    runGuarded([&] { m_model->sortByColumn(logical, next, modifiers.testFlag(Qt::ShiftModifier)); });
    // Emitted also when the sort failed, after errorOccurred.
    emit columnClicked(logical);
}

void DBGrid::dropColumnOnGroupPanel(int column, int position)
{
    if (column < 0 || column >= columnCount())
        return;
    // A column that is already grouped passes even if canGroupBy refuses it, so its box can be
    // dragged to another position in the panel.
    if (!canGroupBy(column) && !groupedColumns().contains(column))
        return;
    runGuarded([&] { m_model->groupByColumn(column, position); });
}

void DBGrid::dropColumnOnHeader(int column, int visualIndex, bool fromGroupPanel)
{
    if (column < 0 || column >= columnCount())
        return;
    // A box dragged out of the group panel only ends the grouping; the place where it was dropped
    // is not used.
    if (fromGroupPanel) {
        runGuarded([&] { m_model->ungroupColumn(column); });
        return;
    }
    // A hidden column dropped on the header is shown first and then moved to the drop position.
    if (!m_model->gridColumn(column).visible)
        setColumnVisible(column, true);
    moveColumn(column, visualIndex);
}

// Counts the boxes whose centre lies left of x. With boxes from 10 to 50 and from 60 to 100, x =
// 70 passes the centre 30 but not 80 and gives position 1. An empty panel gives 0.
int DBGrid::dropPositionInGroupPanel(int x) const
{
    int pos = 0;
    for (const QRect& r : m_groupPanel->boxes()) {
        if (r.center().x() < x)
            ++pos;
    }
    return pos;
}

// A tree view keeps the expanded state itself, while for a table the model does, so the two take
// different ways.
void DBGrid::fullExpand()
{
    if (m_tree)
        m_tree->expandAll();
    else
        m_model->setAllGroupsExpanded(true);
}

void DBGrid::fullCollapse()
{
    if (m_tree)
        m_tree->collapseAll();
    else
        m_model->setAllGroupsExpanded(false);
}

// ---------------------------------------------------------------- rows

void DBGrid::afterRowsRebuilt()
{
    applyColumnsToHeader();
    // The rows may have changed places, so the current row is taken from the dataset again. An
    // inactive dataset is not asked.
    if (ClientDataSet* ds = dataSet(); ds && ds->isActive())
        syncCurrentFromDataSet(ds->currentRow());
    updateFooter();
    m_groupPanel->update();
}

void DBGrid::syncCurrentFromDataSet(int row)
{
    // Set while onCurrentIndexChanged is moving the dataset: the view is already on the right row
    // then, and following the signal would start the round again.
    if (m_syncingCurrent)
        return;
    // The cell stays in the column the operator is on (a reading typed row
    // after row stays in the reading's column).
    const QModelIndex current = m_view->currentIndex();
    QModelIndex index = m_model->indexForDatasetRow(row, current.isValid() ? current.column() : 0);
    // Falls back to the first column when the model has no index for the row in the current one.
    // If that fails too, the selection stays as it is.
    if (!index.isValid())
        index = m_model->indexForDatasetRow(row, 0);
    if (!index.isValid())
        return;
    m_syncingCurrent = true;
    m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_syncingCurrent = false;
}

void DBGrid::onCurrentIndexChanged(const QModelIndex& current)
{
    if (m_syncingCurrent)
        return;
    const int row = m_model->datasetRow(current);
    ClientDataSet* ds = dataSet();
    // Moving sideways within a row also arrives here, and the last test keeps it from positioning
    // the dataset again.
    if (row < 0 || !ds || !ds->isActive() || row == ds->currentRow())
        return;
    m_syncingCurrent = true;
    // Record numbers start at 1 and dataset rows at 0, so row 0 is record 1. runGuarded turns a
    // failed move into a signal, which lets the flag be cleared below.
    runGuarded([&] { ds->setRecNo(row + 1); });
    m_syncingCurrent = false;
}

int DBGrid::currentDatasetRow() const { return m_model->datasetRow(m_view->currentIndex()); }

// ---------------------------------------------------------------- chooser and best fit

void DBGrid::setColumnChooserVisible(bool visible)
{
    if (visible) {
        if (!m_chooser)
            m_chooser = new GridColumnChooser(this);
        // Filled before showing because the columns may have changed while it was closed.
        m_chooser->refill();
        m_chooser->show();
        m_chooser->raise();
    } else if (m_chooser) {
        m_chooser->hide();
    }
    emit columnChooserVisibleChanged(visible);
}

bool DBGrid::isColumnChooserVisible() const { return m_chooser && m_chooser->isVisible(); }

void DBGrid::bestFit(int column)
{
    if (column < 0 || column >= columnCount())
        return;
    // Measures the text of each dataset row, including those off screen, so the time grows with
    // the number of rows. A caption 40 wide gives 68 and a longest text of 90 gives 102, so the
    // column becomes 102.
    const GridColumn& c = m_model->gridColumn(column);
    const QFontMetrics fm(c.hasFont ? c.font : m_view->font());
    const QFontMetrics hfm(m_headerFont);
    int width = hfm.horizontalAdvance(columnCaption(column)) + 28;
    const int rows = m_model->datasetRowCount();
    // A Boolean column without a format is measured as a check box, which has the same width in
    // each row.
    if (m_model->columnType(column) == FieldType::Boolean && c.displayFormat.isEmpty()) {
        width = std::max(width, style()->pixelMetric(QStyle::PM_IndicatorWidth) + 10);
    } else {
        for (int r = 0; r < rows; ++r)
            width = std::max(width, fm.horizontalAdvance(m_model->cellText(r, column)) + 12);
    }
    const QList<int> shown = visibleColumns();
    // The first shown column of a tree also holds the indentation, so two levels are added to
    // leave room for the text.
    if (m_tree && !shown.isEmpty() && shown.first() == column)
        width += m_tree->indentation() * 2;
    setColumnWidth(column, width);
}

void DBGrid::bestFitAll()
{
    for (int c : visibleColumns())
        bestFit(c);
}

// ---------------------------------------------------------------- hit testing

QRect DBGrid::bandRect(int band) const
{
    if (bandHeight() == 0 || band < 0 || band >= m_model->bandCount() || !m_model->band(band).visible
        || m_header->isHidden())
        return QRect();
    // The limits start the wrong way round, so a band without visible columns leaves x0 >= x1 and
    // gives an empty rectangle. Two columns 50 wide at 100 and 150 give 100 to 200.
    int x0 = INT_MAX;
    int x1 = INT_MIN;
    for (int l : visibleColumns()) {
        if (std::clamp(m_model->gridColumn(l).band, 0, m_model->bandCount() - 1) != band)
            continue;
        x0 = std::min(x0, m_header->sectionViewportPosition(l));
        x1 = std::max(x1, m_header->sectionViewportPosition(l) + m_header->sectionSize(l));
    }
    if (x0 >= x1)
        return QRect();
    const QPoint origin = m_header->viewport()->mapTo(this, QPoint(0, 0));
    return QRect(origin.x() + x0, origin.y(), x1 - x0, bandHeight());
}

QRect DBGrid::headerRect(int column) const
{
    if (m_header->isHidden() || column < 0 || column >= columnCount() || m_header->isSectionHidden(column))
        return QRect();
    const QPoint origin = m_header->viewport()->mapTo(this, QPoint(0, 0));
    const int bh = bandHeight();
    // The header widget holds the bands above the captions, so the captions' part starts below
    // bandHeight and is that much lower.
    return QRect(origin.x() + m_header->sectionViewportPosition(column), origin.y() + bh,
                 m_header->sectionSize(column), m_header->height() - bh);
}

QRect DBGrid::footerRect(int column) const
{
    if (!m_showFooter || column < 0 || column >= columnCount() || m_header->isSectionHidden(column))
        return QRect();
    // The x comes from the rows' viewport rather than from the footer, which keeps the totals
    // under their columns.
    return QRect(viewportX() + m_header->sectionViewportPosition(column), m_footer->y() + 2,
                 m_header->sectionSize(column), m_footer->height() - 4);
}

QRect DBGrid::groupFooterRect(int group, int column) const
{
    return rowCellRect(m_model->indexForGroupFooter(group, column), column);
}

QRect DBGrid::cellRect(int datasetRow, int column) const
{
    return rowCellRect(m_model->indexForDatasetRow(datasetRow, column), column);
}

QRect DBGrid::rowCellRect(const QModelIndex& index, int column) const
{
    const QRect vr = m_view->visualRect(index);
    if (!index.isValid() || vr.isEmpty())
        return QRect();
    const QPoint origin = m_view->viewport()->mapTo(this, QPoint(0, 0));
    // The row gives the vertical extent and the header the horizontal one. A tree's visualRect
    // leaves out the indentation, so its left edge would not be the column's.
    return QRect(origin.x() + m_header->sectionViewportPosition(column), origin.y() + vr.top(),
                 m_header->sectionSize(column), vr.height());
}

// Tests the areas in turn: group panel, header, footer, then rows. pos is in the grid's
// coordinates and is converted for the widget that is asked. A point outside them returns the hit
// as it was constructed.
GridHit DBGrid::hitTest(const QPoint& pos) const
{
    GridHit hit;
    if (m_groupPanel->isVisible() && m_groupPanel->geometry().contains(pos)) {
        hit.kind = GridHitKind::GroupPanel;
        return hit;
    }
    if (!m_header->isHidden()) {
        const QPoint origin = m_header->viewport()->mapTo(this, QPoint(0, 0));
        const QRect area(origin, m_header->viewport()->size());
        if (area.contains(pos)) {
            const QPoint hp = pos - origin;
            if (hp.y() < bandHeight()) {
                hit.kind = GridHitKind::Band;
                for (int b = 0; b < m_model->bandCount(); ++b) {
                    if (bandRect(b).contains(pos))
                        hit.band = b;
                }
                return hit;
            }
            const int l = m_header->logicalIndexAt(hp.x());
            hit.kind = GridHitKind::Header;
            // A point to the right of the last column is still a header hit, with column -1.
            hit.column = l;
            if (l >= 0) {
                const int x = m_header->sectionViewportPosition(l);
                // Three pixels on each side count as the edge. For a section at 100 that is 80
                // wide, these are 100 to 102 and 177 to 179.
                if (hp.x() - x < 3 || x + m_header->sectionSize(l) - hp.x() <= 3)
                    hit.kind = GridHitKind::HeaderEdge;
            }
            return hit;
        }
    }
    if (m_footer->isVisible() && m_footer->geometry().contains(pos)) {
        hit.kind = GridHitKind::Footer;
        for (int l : visibleColumns()) {
            const QRect r = footerRect(l);
            // Compares x alone, so the margin above and below the footer cells still belongs to
            // the column.
            if (pos.x() >= r.left() && pos.x() <= r.right())
                hit.column = l;
        }
        return hit;
    }
    const QPoint vpOrigin = m_view->viewport()->mapTo(this, QPoint(0, 0));
    const QRect vpArea(vpOrigin, m_view->viewport()->size());
    if (!vpArea.contains(pos))
        return hit;
    const QPoint vp = pos - vpOrigin;
    const QModelIndex index = m_view->indexAt(vp);
    if (!index.isValid())
        return hit;
    // Taken from the x position rather than from the index, so that a hit on a group row also
    // names the column under the pointer.
    hit.column = m_header->logicalIndexAt(vp.x());
    switch (m_model->nodeKind(index)) {
    case GridModel::NodeKind::GroupRow:
        hit.kind = GridHitKind::GroupRow;
        hit.group = m_model->groupOf(index);
        break;
    case GridModel::NodeKind::GroupFooter:
        hit.kind = GridHitKind::GroupFooter;
        hit.group = m_model->groupOf(index);
        break;
    case GridModel::NodeKind::DataRow: {
        hit.kind = GridHitKind::DataRow;
        hit.datasetRow = m_model->datasetRow(index);
        const QRect vr = m_view->visualRect(index);
        // The preview lies below the row's normal height. With a row at 100 and a height of 20, y
        // from 120 on is the preview, and the hit still carries the dataset row.
        if (m_showPreview && !previewField().isEmpty() && vp.y() >= vr.top() + m_rowHeight)
            hit.kind = GridHitKind::Preview;
        break;
    }
    default:
        break;
    }
    return hit;
}

// ---------------------------------------------------------------- widgets

QAbstractItemView* DBGrid::view() const { return m_view; }
QTreeView* DBGrid::treeView() const { return m_tree; }
QHeaderView* DBGrid::header() const { return m_header; }
QWidget* DBGrid::footerWidget() const { return m_footer; }
QWidget* DBGrid::groupPanel() const { return m_groupPanel; }
QWidget* DBGrid::columnChooser() const { return m_chooser; }

} // namespace aq
