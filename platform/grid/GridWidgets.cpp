/*
 * Draws the visible parts of the grid and turns mouse and keyboard input on them into calls on the
 * DBGrid they all point to; columns, colours and group state stay in the grid and its model. Rows
 * are painted in layers: the view lets the delegate draw the cells, then GridRowPainter adds group
 * rows, previews and lines on top. A dragged column travels between header, group panel and
 * chooser as a small text holding its origin and index, and the drop target asks the grid to move,
 * group, show or hide it. Rectangles used for painting are reused for hit tests, so both must keep
 * coming from the same helper.
 */
#include "platform/grid/GridWidgets.h"

#include <QApplication>
#include <QComboBox>
#include <QCloseEvent>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QVBoxLayout>
#include <qdrawutil.h>

namespace aq {

namespace {

// Packs the drag as "source:column", for example "header:3". The source must not contain a colon,
// because parseColumnMime splits at the first one. The caller owns the result until it hands it to
// a QDrag.
QMimeData* columnMime(const QString& source, int column)
{
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kColumnMime), (source + u':' + QString::number(column)).toUtf8());
    return mime;
}

/// The source ("header", "panel", "chooser") and column of a dragged column; column -1 when not one.
std::pair<QString, int> parseColumnMime(const QMimeData* mime)
{
    if (!mime || !mime->hasFormat(QString::fromLatin1(kColumnMime)))
        return {QString(), -1};
    // "panel:12" splits at position 5 into the source "panel" and the column 12. If the part after
    // the colon is not a number, ok stays false and the column becomes -1, which the callers treat
    // as no column.
    const QString text = QString::fromUtf8(mime->data(QString::fromLatin1(kColumnMime)));
    const qsizetype colon = text.indexOf(u':');
    bool ok = false;
    const int column = text.mid(colon + 1).toInt(&ok);
    return {text.left(colon), ok ? column : -1};
}

/// A drag is taken when it carries a column, wherever it comes from.
void acceptColumnDrag(QDropEvent* event)
{
    // Used for both drag-enter and drag-move, as Qt delivers a drop only to a widget that has
    // accepted the drag.
    if (parseColumnMime(event->mimeData()).second >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

/// What the table rows and the tree rows share: one whole row selected at a
/// time, no editing in place, no frame, and horizontal scrolling by pixel
/// from the grid's own scroll bar.
void setUpRowView(QAbstractItemView* view)
{
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setFrameShape(QFrame::NoFrame);
    // The view must not show a bar of its own, and scrolling by pixel lets the columns stop at the
    // same offsets as the header instead of jumping by whole columns.
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

} // namespace

// ---------------------------------------------------------------- row painting

int GridRowPainter::firstColumnX() const
{
    // Clamped at 0 so that group indicators and preview text stay in sight when the grid is
    // scrolled sideways: a first column at -120 gives 0, one at 15 gives 15. With no visible
    // column it is 0 as well.
    const QList<int> shown = m_grid->visibleColumns();
    return shown.isEmpty() ? 0 : std::max(0, m_header->sectionViewportPosition(shown.first()));
}

// Walks the header's sections, skips the hidden ones and remembers the rightmost edge, so the
// horizontal line ends with the last column and not at the viewport's border. With verticals false
// only that bottom line is drawn.
void GridRowPainter::gridLines(QPainter* p, const QRect& row, bool verticals) const
{
    p->save();
    p->setPen(m_grid->gridLineColor());
    int right = row.left();
    for (int v = 0; v < m_header->count(); ++v) {
        const int l = m_header->logicalIndex(v);
        if (m_header->isSectionHidden(l))
            continue;
        // The line takes the last pixel inside the section: a section at 100 that is 80 wide gets
        // its line at x = 179.
        const int x = m_header->sectionViewportPosition(l) + m_header->sectionSize(l) - 1;
        right = std::max(right, x);
        if (verticals)
            p->drawLine(x, row.top(), x, row.bottom());
    }
    p->drawLine(row.left(), row.bottom(), right, row.bottom());
    p->restore();
}

void GridRowPainter::preview(QPainter* p, const QRect& row, int indent, int datasetRow) const
{
    const int rowHeight = m_grid->rowHeight();
    // The text starts one cell height below the row's top, so a row 50 high with cells of 20
    // leaves 30 for the preview. Margins are 6 pixels on the left and 4 on the right, and long
    // text wraps and is cut off by the row's height.
    const int x0 = firstColumnX() + indent + 6;
    const QRect text(x0, row.top() + rowHeight, m_view->viewport()->width() - x0 - 4, row.height() - rowHeight);
    p->save();
    p->setPen(QColor(0, 0, 160));
    p->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_grid->model()->previewText(datasetRow));
    p->restore();
}

// Shared by groupRow, which draws the indicator here, and by GridTableView::mousePressEvent, which
// tests clicks against it; a change moves both together. The indent grows by kIndent for each
// group level, and a negative group counts as level 0.
QRect GridRowPainter::indicatorRect(const QRect& row, int group) const
{
    const int level = group >= 0 ? m_grid->model()->groups()[size_t(group)].level : 0;
    return QRect(firstColumnX() + level * kIndent, row.top(), kIndent, row.height());
}

void GridRowPainter::groupRow(QPainter* p, const QRect& rowIn, int g, bool selected) const
{
    const GridModel* model = m_grid->model();
    // The passed rectangle gives only top and height; the row is stretched over the full viewport
    // so the fill also covers the space beyond the last column.
    const QRect row(0, rowIn.top(), m_view->viewport()->width(), rowIn.height());
    p->save();
    p->fillRect(row, selected ? m_view->palette().color(QPalette::Highlight) : m_grid->groupRowColor());
    QStyleOption branch;
    branch.initFrom(m_view);
    branch.rect = indicatorRect(row, g);
    // State_Children makes the style draw an expand indicator at all; State_Open then turns it to
    // the expanded form.
    branch.state = QStyle::State_Item | QStyle::State_Children;
    if (model->isGroupExpanded(g))
        branch.state |= QStyle::State_Open;
    m_view->style()->drawPrimitive(QStyle::PE_IndicatorBranch, &branch, p, m_view);
    QFont f = m_view->font();
    f.setBold(true);
    p->setFont(f);
    p->setPen(selected ? m_view->palette().color(QPalette::HighlightedText) : m_grid->textColor());
    const QRect text(branch.rect.right() + 4, row.top(), row.width() - branch.rect.right() - 8, row.height());
    p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, model->groupRowText(g));
    p->restore();
    // Lines come last because the fill above would cover them. Verticals are off, since the text
    // of a group row runs across the columns.
    if (m_grid->showGrid())
        gridLines(p, row, false);
}

// Draws a sunken cell under each visible column that has a group summary. The cells follow the
// header's section positions, so they stay in line with the data above them.
void GridRowPainter::groupFooter(QPainter* p, const QRect& rowIn, int g, int indent) const
{
    const GridModel* model = m_grid->model();
    const QRect row(0, rowIn.top(), m_view->viewport()->width(), rowIn.height());
    p->save();
    p->fillRect(row, m_grid->groupFooterColor());
    p->setPen(m_grid->textColor());
    const QList<int> shown = m_grid->visibleColumns();
    for (int i = 0; i < shown.size(); ++i) {
        const int l = shown[i];
        if (m_grid->column(l).groupKind == SummaryKind::None)
            continue;
        QRect cell(m_header->sectionViewportPosition(l), row.top() + 1, m_header->sectionSize(l), row.height() - 2);
        // Only the first visible column gives up room for the indent; shifting the others would
        // take them out of line with their headers.
        if (i == 0)
            cell.setLeft(cell.left() + indent);
        // An indent wider than the first column leaves a zero or negative width, and such a cell
        // is skipped before the panel and the text are laid out in it.
        if (cell.width() <= 2)
            continue;
        qDrawShadePanel(p, cell.adjusted(1, 0, -1, 0), m_view->palette(), true, 1);
        const QString text = model->groupSummaryText(g, l);
        // The text is padded by 4 pixels on both sides, and the elision uses the same 8: a cell 80
        // wide elides its text at 72.
        p->drawText(cell.adjusted(4, 0, -4, 0), model->effectiveAlignment(l) | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(text, Qt::ElideRight, cell.width() - 8));
    }
    p->restore();
    if (m_grid->showGrid())
        gridLines(p, row, false);
}

// ---------------------------------------------------------------- table rows

GridTableView::GridTableView(DBGrid* grid) : QTableView(grid), m_grid(grid)
{
    setUpRowView(this);
    // The view's own lines are off because paintEvent draws them through GridRowPainter; with both
    // on, lines would also run through group rows and previews.
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(8);
}

// The base class must paint first: the delegate draws nothing for group rows and group footers,
// and this pass fills them in over the whole row. The second painter is opened on the viewport
// after the base class has finished with its own.
void GridTableView::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    const GridRowPainter rows = painter();
    const GridModel* model = m_grid->model();
    const int count = model->rowCount();
    if (count == 0)
        return;
    // rowAt gives -1 below the last row. For the top of the damaged area that means there is
    // nothing to paint; for the bottom it means painting runs to the last row.
    const int first = rowAt(event->rect().top());
    int last = rowAt(event->rect().bottom());
    if (first < 0)
        return; // below the last row
    if (last < 0)
        last = count - 1;
    QPainter p(viewport());
    const bool preview = m_grid->showPreview() && !model->previewField().isEmpty();
    for (int r = first; r <= last; ++r) {
        const QModelIndex index = model->index(r, 0);
        const QRect row(0, rowViewportPosition(r), viewport()->width(), rowHeight(r));
        switch (model->nodeKind(index)) {
        case GridModel::NodeKind::GroupRow:
            rows.groupRow(&p, row, model->groupOf(index), selectionModel()->isRowSelected(r, QModelIndex()));
            break;
        case GridModel::NodeKind::GroupFooter: {
            const int g = model->groupOf(index);
            // The footer is indented one step further than its group's row: a group of level 1 has
            // its indicator at 1 x kIndent and its footer at 2 x kIndent.
            rows.groupFooter(&p, row, g, (model->groups()[size_t(g)].level + 1) * GridRowPainter::kIndent);
            break;
        }
        case GridModel::NodeKind::DataRow:
            if (preview) {
                rows.preview(&p, row, 0, model->datasetRow(index));
                // Vertical lines are limited to the cell part of the row, otherwise they would cut
                // through the preview text. The second call closes the whole row with a bottom
                // line only.
                if (m_grid->showGrid()) {
                    rows.gridLines(&p, QRect(row.left(), row.top(), row.width(), m_grid->rowHeight()), true);
                    rows.gridLines(&p, row, false);
                }
            } else if (m_grid->showGrid()) {
                rows.gridLines(&p, row, true);
            }
            break;
        default:
            break;
        }
    }
}

// A left press on the indicator toggles the group and goes no further. A press elsewhere on the
// group row takes the normal path and only selects it.
void GridTableView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const GridModel* model = m_grid->model();
    if (event->button() == Qt::LeftButton && model->nodeKind(index) == GridModel::NodeKind::GroupRow) {
        const int g = model->groupOf(index);
        const QRect row(0, rowViewportPosition(index.row()), viewport()->width(), rowHeight(index.row()));
        if (painter().indicatorRect(row, g).contains(event->position().toPoint())) {
            // Made current before toggling, while the index still describes the model as it was at
            // the press.
            setCurrentIndex(index);
            m_grid->model()->setGroupExpanded(g, !model->isGroupExpanded(g));
            event->accept();
            return;
        }
    }
    QTableView::mousePressEvent(event);
}

void GridTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const GridModel* model = m_grid->model();
    if (model->nodeKind(index) == GridModel::NodeKind::GroupRow) {
        const int g = model->groupOf(index);
        // Works on the whole group row, not just the indicator. On the indicator the first press
        // has already toggled the group, so a double-click there opens and closes it again.
        m_grid->model()->setGroupExpanded(g, !model->isGroupExpanded(g));
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void GridTableView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex index = currentIndex();
    GridModel* model = m_grid->model();
    // On a group row the left and right arrows fold and unfold instead of moving between cells,
    // and the plus and minus keys do the same. Other keys fall through to the table's own
    // handling.
    if (model->nodeKind(index) == GridModel::NodeKind::GroupRow) {
        const int g = model->groupOf(index);
        switch (event->key()) {
        case Qt::Key_Right:
        case Qt::Key_Plus:
            model->setGroupExpanded(g, true);
            return;
        case Qt::Key_Left:
        case Qt::Key_Minus:
            model->setGroupExpanded(g, false);
            return;
        default:
            break;
        }
    }
    QTableView::keyPressEvent(event);
}

void GridTableView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // The footer's cells are placed by column position, so it has to be brought up to date when
    // the columns shift sideways; vertical scrolling leaves it alone.
    if (dx != 0)
        m_grid->updateFooter();
}

void GridTableView::contextMenuEvent(QContextMenuEvent* event)
{
    // The signal carries the point in the grid's coordinates, whichever part was clicked, so its
    // receivers need not know the sender. Accepting keeps the event from going on to the parent.
    emit m_grid->contextMenuRequested(viewport()->mapTo(m_grid, event->pos()));
    event->accept();
}

// ---------------------------------------------------------------- tree rows

GridTreeView::GridTreeView(DBGrid* grid) : QTreeView(grid), m_grid(grid)
{
    // Tells the tree that one measured row stands for all, so rows must not be given differing
    // heights while this is on.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setUpRowView(this);
    setIndentation(GridRowPainter::kIndent);
}

// Counts the parents above the index: a top-level row has depth 0, its child 1.
int GridTreeView::depthOf(const QModelIndex& index) const
{
    int depth = 0;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        ++depth;
    return depth;
}

void GridTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // drawRow is const while the painter helper takes a plain view pointer, hence the cast.
    GridRowPainter rows(m_grid, const_cast<GridTreeView*>(this), header());
    const int rowHeight = m_grid->rowHeight();
    if (m_grid->showPreview() && !m_grid->previewField().isEmpty() && option.rect.height() > rowHeight) {
        // The cells are drawn into a copy of the option cut to the cell height, which leaves the
        // lower part of the row free. Only then do the preview and the closing line go below them,
        // with the verticals again kept to the cells.
        QStyleOptionViewItem cells = option;
        cells.rect.setHeight(rowHeight);
        QTreeView::drawRow(painter, cells, index);
        if (m_grid->showGrid())
            rows.gridLines(painter, cells.rect, true);
        // The preview lines up with the row's indented content: at depth 1 with a decorated root
        // it moves in by 2 indentations, without the decoration by 1.
        rows.preview(painter, option.rect, indentation() * (depthOf(index) + (rootIsDecorated() ? 1 : 0)),
                     m_grid->model()->datasetRow(index));
        if (m_grid->showGrid())
            rows.gridLines(painter, option.rect, false);
        return;
    }
    QTreeView::drawRow(painter, option, index);
    if (m_grid->showGrid())
        rows.gridLines(painter, option.rect, true);
}

void GridTreeView::scrollContentsBy(int dx, int dy)
{
    QTreeView::scrollContentsBy(dx, dy);
    if (dx != 0)
        m_grid->updateFooter();
}

void GridTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    emit m_grid->contextMenuRequested(viewport()->mapTo(m_grid, event->pos()));
    event->accept();
}

// ---------------------------------------------------------------- headers

GridHeader::GridHeader(DBGrid* grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid)
{
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setStretchLastSection(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setMinimumSectionSize(8);
    setAcceptDrops(true);
    // sectionClicked carries no keyboard modifiers, so those saved at the press are passed on. The
    // flag holds back the click that mouseMoveEvent provokes when it ends a press artificially.
    connect(this, &QHeaderView::sectionClicked, this, [this](int logical) {
        if (!m_suppressClick)
            m_grid->headerClicked(logical, m_pressModifiers);
    });
}

QSize GridHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    // The caption part is at least the font height plus 8, and the band strip comes on top: a
    // 16-pixel font with bands of 20 asks for no less than 44.
    s.setHeight(std::max(s.height(), fontMetrics().height() + 8) + m_grid->bandHeight());
    return s;
}

void GridHeader::paintSection(QPainter* painter, const QRect& rect, int logical) const
{
    if (!rect.isValid() || logical < 0 || logical >= m_grid->columnCount())
        return;
    const GridColumn& c = m_grid->column(logical);
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    // The caption is drawn below the band strip; paintEvent fills the strip afterwards.
    opt.rect = rect.adjusted(0, m_grid->bandHeight(), 0, 0);
    opt.section = logical;
    opt.text = m_grid->columnCaption(logical);
    opt.textAlignment = c.headerAlignment ? c.headerAlignment : (Qt::AlignLeft | Qt::AlignVCenter);
    opt.state |= QStyle::State_Enabled | QStyle::State_Raised;
    // Ascending maps to SortDown, the pairing QHeaderView itself uses. The group panel follows it
    // too, so a column shows the same arrow in both places.
    if (c.sort == ColumnSort::Ascending)
        opt.sortIndicator = QStyleOptionHeader::SortDown;
    else if (c.sort == ColumnSort::Descending)
        opt.sortIndicator = QStyleOptionHeader::SortUp;
    opt.position = QStyleOptionHeader::Middle;
    opt.palette.setColor(QPalette::Button, m_grid->headerColor());
    opt.palette.setColor(QPalette::Window, m_grid->headerColor());
    painter->save();
    painter->setFont(m_grid->headerFont());
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    painter->restore();
}

void GridHeader::paintEvent(QPaintEvent* event)
{
    // The sections are painted first and leave the top strip empty, then the bands are drawn into
    // it. Without bands the height is 0 and nothing more is needed.
    QHeaderView::paintEvent(event);
    const int bandH = m_grid->bandHeight();
    if (bandH <= 0)
        return;
    QPainter p(viewport());
    p.setFont(m_grid->bandFont());
    const QPoint origin = viewport()->mapTo(m_grid, QPoint(0, 0));
    for (int b = 0; b < m_grid->bandCount(); ++b) {
        QRect r = m_grid->bandRect(b);
        if (r.isEmpty())
            continue;
        // Band rectangles arrive in grid coordinates and are moved into the viewport's: with the
        // viewport at (1, 30) in the grid, a band at (101, 30) is drawn at (100, 0).
        r.translate(-origin);
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = r;
        opt.text = m_grid->band(b).caption;
        opt.textAlignment = m_grid->band(b).alignment;
        opt.state |= QStyle::State_Enabled | QStyle::State_Raised;
        opt.position = QStyleOptionHeader::Middle;
        opt.palette.setColor(QPalette::Button, m_grid->bandColor());
        opt.palette.setColor(QPalette::Window, m_grid->bandColor());
        style()->drawControl(QStyle::CE_Header, &opt, &p, this);
    }
}

void GridHeader::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    m_pressModifiers = event->modifiers();
    m_pressSection = -1;
    // A press on the band strip ends here, so it cannot sort, move or resize the column below it.
    // The state reset just above has already dropped an earlier press.
    if (pos.y() < m_grid->bandHeight()) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        const int l = logicalIndexAt(pos.x());
        if (l >= 0) {
            const int x = sectionViewportPosition(l);
            // Four pixels at either end belong to resizing and do not arm a drag. For a section at
            // 100 that is 80 wide, a press at 103 or 177 counts as edge, while 104 to 176 arms the
            // drag.
            const bool edge = pos.x() - x < 4 || x + sectionSize(l) - pos.x() < 4;
            if (!edge) {
                m_pressSection = l;
                m_pressPos = pos;
            }
        }
    }
    QHeaderView::mousePressEvent(event);
}

void GridHeader::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // Leaving the header by more than 6 pixels up or down turns the press into a drag of the
    // column. Sideways movement stays with QHeaderView, which moves the section.
    if (m_pressSection >= 0 && (event->buttons() & Qt::LeftButton) && (pos.y() < -6 || pos.y() > height() + 6)) {
        const int column = m_pressSection;
        // Cleared before the drag runs, since exec blocks in an event loop of its own and the same
        // press must not start a second drag.
        m_pressSection = -1;
        // Leave the header's own press (or section move) where it started.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(m_pressPos), mapToGlobal(QPointF(m_pressPos)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        // The release at the press point looks like a click to QHeaderView; without the flag,
        // dragging a column out would also trigger headerClicked. The flag is lowered again before
        // the drag starts.
        m_suppressClick = true;
        QHeaderView::mouseReleaseEvent(&release);
        m_suppressClick = false;
        auto* drag = new QDrag(this);
        drag->setMimeData(columnMime(QStringLiteral("header"), column));
        drag->exec(Qt::MoveAction);
        return;
    }
    // Hovering over the bands must not show the resize cursor of the sections below. With the left
    // button down the event passes on, so a move or resize in progress continues when the pointer
    // strays into the strip.
    if (pos.y() < m_grid->bandHeight() && !(event->buttons() & Qt::LeftButton)) {
        unsetCursor();
        return;
    }
    QHeaderView::mouseMoveEvent(event);
}

void GridHeader::mouseReleaseEvent(QMouseEvent* event)
{
    QHeaderView::mouseReleaseEvent(event);
    m_pressSection = -1;
}

void GridHeader::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->position().y() < m_grid->bandHeight()) {
        event->accept();
        return;
    }
    QHeaderView::mouseDoubleClickEvent(event);
}

void GridHeader::dragEnterEvent(QDragEnterEvent* event)
{
    acceptColumnDrag(event);
}

void GridHeader::dragMoveEvent(QDragMoveEvent* event)
{
    acceptColumnDrag(event);
}

void GridHeader::dropEvent(QDropEvent* event)
{
    const auto [source, column] = parseColumnMime(event->mimeData());
    if (column < 0) {
        event->ignore();
        return;
    }
    const int x = event->position().toPoint().x();
    // A point beyond the last section has no visual index; count() then stands for the place after
    // the last column.
    int visual = visualIndexAt(x);
    if (visual < 0)
        visual = count();
    // The origin matters here: the grid is told whether the column was dragged out of the group
    // panel or came from elsewhere.
    m_grid->dropColumnOnHeader(column, visual, source == QLatin1String("panel"));
    event->acceptProposedAction();
}

void GridHeader::contextMenuEvent(QContextMenuEvent* event)
{
    emit m_grid->contextMenuRequested(viewport()->mapTo(m_grid, event->pos()));
    event->accept();
}

// ---------------------------------------------------------------- footer

GridFooterBar::GridFooterBar(DBGrid* grid) : QWidget(grid), m_grid(grid) {}

QSize GridFooterBar::sizeHint() const { return QSize(100, m_grid->footerHeight()); }

void GridFooterBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_grid->groupFooterColor());
    const GridModel* model = m_grid->model();
    p.setPen(m_grid->textColor());
    for (int l : m_grid->visibleColumns()) {
        // footerRect is in grid coordinates, and taking off the bar's own position makes it local.
        // Cells scrolled out on either side are skipped.
        const QRect cell = m_grid->footerRect(l).translated(-pos());
        if (cell.right() < 0 || cell.left() > width())
            continue;
        if (m_grid->column(l).footerKind == SummaryKind::None)
            continue;
        qDrawShadePanel(&p, cell.adjusted(1, 0, -1, 0), palette(), true, 1);
        const QString text = model->footerText(l);
        p.drawText(cell.adjusted(4, 0, -4, 0), model->effectiveAlignment(l) | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(text, Qt::ElideRight, cell.width() - 8));
    }
}

void GridFooterBar::contextMenuEvent(QContextMenuEvent* event)
{
    emit m_grid->contextMenuRequested(mapTo(m_grid, event->pos()));
    event->accept();
}

// ---------------------------------------------------------------- group panel

GridGroupPanel::GridGroupPanel(DBGrid* grid) : QWidget(grid), m_grid(grid) { setAcceptDrops(true); }

// Fits the boxes exactly: they start at 6 and are the font height plus 8 tall, so a 16-pixel font
// gives boxes of 24 in a panel of 36, with 6 free above and below.
QSize GridGroupPanel::sizeHint() const { return QSize(100, fontMetrics().height() + 20); }

// Gives one box per grouped column, in grouping order, so that index i here and in
// groupedColumns() mean the same column. Painting and pressing both rely on that. A caption 50
// wide gives a box of 78 at x = 8, and the next box starts at 92.
QList<QRect> GridGroupPanel::boxes() const
{
    QList<QRect> out;
    const int h = fontMetrics().height() + 8;
    int x = 8;
    for (int col : m_grid->groupedColumns()) {
        const int w = fontMetrics().horizontalAdvance(m_grid->columnCaption(col)) + 28;
        out << QRect(x, 6, w, h);
        x += w + 6;
    }
    return out;
}

void GridGroupPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_grid->groupRowColor().darker(108));
    const QList<int> cols = m_grid->groupedColumns();
    if (cols.isEmpty()) {
        p.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        p.drawText(rect().adjusted(10, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("拖动列标题至此，按该列分组"));
        return;
    }
    const QList<QRect> rects = boxes();
    for (int i = 0; i < cols.size(); ++i) {
        QStyleOptionHeader opt;
        opt.initFrom(this);
        opt.rect = rects[i];
        opt.text = m_grid->columnCaption(cols[i]);
        opt.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        opt.state |= QStyle::State_Enabled | QStyle::State_Raised | QStyle::State_Horizontal;
        opt.orientation = Qt::Horizontal;
        opt.position = QStyleOptionHeader::OnlyOneSection;
        // Only Descending is tested, so a grouped column with no sort set shows the ascending
        // arrow.
        opt.sortIndicator = m_grid->columnSort(cols[i]) == ColumnSort::Descending ? QStyleOptionHeader::SortUp
                                                                                  : QStyleOptionHeader::SortDown;
        opt.palette.setColor(QPalette::Button, m_grid->headerColor());
        p.save();
        p.setFont(m_grid->headerFont());
        style()->drawControl(QStyle::CE_Header, &opt, &p, this);
        p.restore();
    }
}

// A press only notes the box and the point. Whether it becomes a drag or a click is decided by
// mouseMoveEvent or mouseReleaseEvent, whichever ends it first.
void GridGroupPanel::mousePressEvent(QMouseEvent* event)
{
    m_pressBox = -1;
    if (event->button() != Qt::LeftButton)
        return;
    const QList<QRect> rects = boxes();
    for (int i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(event->position().toPoint())) {
            m_pressBox = i;
            m_pressPos = event->position().toPoint();
        }
    }
}

void GridGroupPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressBox < 0 || !(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    const QList<int> cols = m_grid->groupedColumns();
    // Looked up with a default because the grouping may have become shorter since the press.
    // Clearing m_pressBox then keeps the end of the drag from also counting as a click.
    const int column = cols.value(m_pressBox, -1);
    m_pressBox = -1;
    if (column < 0)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(columnMime(QStringLiteral("panel"), column));
    drag->exec(Qt::MoveAction);
}

void GridGroupPanel::mouseReleaseEvent(QMouseEvent* event)
{
    const QList<int> cols = m_grid->groupedColumns();
    // Without a noted press the index is -1, which value() answers with the default -1, so a stray
    // release does nothing.
    const int column = cols.value(m_pressBox, -1);
    m_pressBox = -1;
    if (column < 0 || event->button() != Qt::LeftButton)
        return;
    // A click on a grouped column turns its order round.
    const ColumnSort now = m_grid->columnSort(column);
    // Descending turns to ascending, and both ascending and unsorted turn to descending, which
    // matches the arrow the box was showing.
    m_grid->runGuarded([&] {
        m_grid->sortByColumn(column, now == ColumnSort::Descending ? ColumnSort::Ascending : ColumnSort::Descending,
                             true);
    });
}

void GridGroupPanel::dragEnterEvent(QDragEnterEvent* event)
{
    acceptColumnDrag(event);
}

void GridGroupPanel::dragMoveEvent(QDragMoveEvent* event)
{
    acceptColumnDrag(event);
}

void GridGroupPanel::dropEvent(QDropEvent* event)
{
    const int column = parseColumnMime(event->mimeData()).second;
    if (column < 0) {
        event->ignore();
        return;
    }
    // The origin is ignored: a column from the header or the chooser and one of the panel's own
    // boxes are handled alike, with the horizontal position deciding the place in the grouping.
    m_grid->dropColumnOnGroupPanel(column, m_grid->dropPositionInGroupPanel(event->position().toPoint().x()));
    event->acceptProposedAction();
}

void GridGroupPanel::contextMenuEvent(QContextMenuEvent* event)
{
    emit m_grid->contextMenuRequested(mapTo(m_grid, event->pos()));
    event->accept();
}

// ---------------------------------------------------------------- column chooser

GridColumnChooser::GridColumnChooser(DBGrid* grid) : QWidget(grid, Qt::Tool), m_grid(grid)
{
    setWindowTitle(QStringLiteral("列选择器"));
    setAcceptDrops(true);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(2, 2, 2, 2);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("columnList"));
    // The list refuses drops itself so that they reach the chooser, whose handlers know the column
    // format. The filter goes on the viewport because that is where the list's mouse events
    // arrive.
    m_list->setAcceptDrops(false);
    m_list->viewport()->installEventFilter(this);
    box->addWidget(m_list);
    resize(180, 240);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        m_grid->setColumnVisible(item->data(Qt::UserRole).toInt(), true);
    });
}

void GridColumnChooser::refill()
{
    m_list->clear();
    // Rebuilt from scratch in the order of the grid's columns. The column index is kept in
    // UserRole, where the double-click and the drag read it; it goes stale if the columns are
    // renumbered without another refill.
    for (int col : m_grid->visualOrder()) {
        if (m_grid->column(col).visible)
            continue;
        auto* item = new QListWidgetItem(m_grid->columnCaption(col), m_list);
        item->setData(Qt::UserRole, col);
    }
}

void GridColumnChooser::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    emit m_grid->columnChooserVisibleChanged(false);
}

void GridColumnChooser::dragEnterEvent(QDragEnterEvent* event)
{
    const auto [source, column] = parseColumnMime(event->mimeData());
    // Only header drags are welcome, since a drop here hides the column and the chooser's own
    // entries are hidden already.
    if (column >= 0 && source == QLatin1String("header"))
        event->acceptProposedAction();
    else
        event->ignore();
}

void GridColumnChooser::dropEvent(QDropEvent* event)
{
    const auto [source, column] = parseColumnMime(event->mimeData());
    if (column < 0 || source != QLatin1String("header")) {
        event->ignore();
        return;
    }
    m_grid->setColumnVisible(column, false);
    event->acceptProposedAction();
}

// Starts the drag out of the list. Presses are only noted and passed on, so selecting and
// double-clicking still work; a move is swallowed only once it has run as a drag.
bool GridColumnChooser::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_pressPos = static_cast<QMouseEvent*>(event)->position().toPoint();
        } else if (event->type() == QEvent::MouseMove) {
            auto* me = static_cast<QMouseEvent*>(event);
            if ((me->buttons() & Qt::LeftButton)
                && (me->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
                // The item is taken from the press point, because by the time the drag distance is
                // reached the pointer may be over a neighbour.
                QListWidgetItem* item = m_list->itemAt(m_pressPos);
                if (item) {
                    auto* drag = new QDrag(this);
                    drag->setMimeData(columnMime(QStringLiteral("chooser"), item->data(Qt::UserRole).toInt()));
                    drag->exec(Qt::MoveAction);
                    return true;
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- cells

GridDelegate::GridDelegate(DBGrid* grid) : QStyledItemDelegate(grid), m_grid(grid)
{
    // A closing editor that holds the keyboard hands it back to the grid,
    // so typing goes on into the next cell (a compound editor such as a
    // spin box holds it in a part, which the view does not see).
    connect(this, &QAbstractItemDelegate::closeEditor, this, [this](QWidget* editor) {
        // Not when the operator has gone on to another control.
        const QWidget* focused = QApplication::focusWidget();
        if (!focused || focused == editor || (editor && editor->isAncestorOf(focused)))
            m_grid->view()->setFocus(Qt::OtherFocusReason);
    });
}

// Centres the indicator across the cell but only within its cell height, leaving out the preview.
// A 16-pixel box in a cell at 100 that is 80 wide starts at 132. paint and editorEvent both use
// it, so the drawn box is the one that reacts.
QRect GridDelegate::checkRect(const QStyleOptionViewItem& option) const
{
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget);
    const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget);
    const int rowH = std::min(option.rect.height(), m_grid->rowHeight());
    return QRect(option.rect.left() + (option.rect.width() - w) / 2, option.rect.top() + (rowH - h) / 2, w, h);
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const GridModel* model = m_grid->model();
    // Group rows and group footers are painted over the whole row by the view.
    if (model->nodeKind(index) != GridModel::NodeKind::DataRow)
        return;
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (m_grid->showPreview() && !m_grid->previewField().isEmpty())
        opt.rect.setHeight(std::min(opt.rect.height(), m_grid->rowHeight()));
    const bool selected = opt.state & QStyle::State_Selected;
    GridCellStyle cell;
    cell.datasetRow = model->datasetRow(index);
    cell.column = index.column();
    cell.selected = selected;
    // The callback, when set, receives row, column and selection and may fill in colours; those
    // left invalid change nothing below.
    if (m_grid->customDrawCell())
        m_grid->customDrawCell()(cell);
    // A custom background gives way to the selection colour, otherwise the selected row would have
    // gaps.
    if (cell.background.isValid() && !selected)
        opt.backgroundBrush = cell.background;
    // Text colours rank in this order: the callback's, then the model's, which initStyleOption has
    // already put in place, then the grid's general one.
    if (cell.foreground.isValid())
        opt.palette.setColor(QPalette::Text, cell.foreground);
    else if (!index.data(Qt::ForegroundRole).isValid())
        opt.palette.setColor(QPalette::Text, m_grid->textColor());
    const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    const QVariant check = index.data(Qt::CheckStateRole);
    // A check cell without text is drawn in two steps, as the style would put the indicator at the
    // side: first the cell without it, then the box in the middle. A check cell that has text
    // takes the standard path at the end.
    if (check.isValid() && opt.text.isEmpty()) {
        opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        QStyleOptionViewItem box = opt;
        box.rect = checkRect(opt);
        // The state is rebuilt from the check value, with a partly checked one shown as off. Cells
        // the user cannot toggle get a disabled box.
        box.state &= ~(QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange);
        box.state |= check.toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        if (!(index.flags() & Qt::ItemIsUserCheckable))
            box.state &= ~QStyle::State_Enabled;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, opt.widget);
        return;
    }
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
}

QSize GridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // The base class decides the width only. Height is the cell height, plus the preview's for
    // data rows: 20 and 30 give 50, while group rows stay at 20.
    int h = m_grid->rowHeight();
    if (m_grid->showPreview() && m_grid->model()->nodeKind(index) == GridModel::NodeKind::DataRow
        && !m_grid->previewField().isEmpty())
        h += m_grid->previewHeight();
    s.setHeight(h);
    return s;
}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int col = index.column();
    if (col < 0 || col >= m_grid->columnCount() || m_grid->column(col).choices.isEmpty())
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto* box = new QComboBox(parent);
    // The user sees the shown text, and the stored value rides along as item data, which
    // setEditorData searches and setModelData writes.
    for (const auto& [stored, shown] : m_grid->column(col).choices)
        box->addItem(shown, stored);
    return box;
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* box = qobject_cast<QComboBox*>(editor); box && !m_grid->column(index.column()).choices.isEmpty()) {
        // A value missing from the list gives index -1, so the box opens blank instead of on its
        // first entry, and setModelData then writes nothing unless something is picked.
        box->setCurrentIndex(box->findData(index.data(Qt::EditRole).toString().trimmed()));
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* box = qobject_cast<QComboBox*>(editor); box && !m_grid->column(index.column()).choices.isEmpty()) {
        // Compared with the trimmed value, so closing the editor on an unchanged choice does not
        // count as an edit: "A " in the data and "A" in the list are the same.
        if (box->currentIndex() >= 0 && box->currentData().toString() != index.data(Qt::EditRole).toString().trimmed())
            model->setData(index, box->currentData(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

bool GridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                               const QModelIndex& index)
{
    const QVariant check = index.data(Qt::CheckStateRole);
    // Cells without a check value, and those that are read-only or disabled, get the standard
    // treatment.
    if (!check.isValid() || !(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto toggle = [&] {
        // A partly checked value becomes checked, as only Checked itself is switched off.
        const bool on = check.toInt() == Qt::Checked;
        return model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    };
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        // The value changes on release and only inside the box; a click elsewhere in the cell just
        // selects. Returning true marks the event as handled whether or not the model took the
        // value.
        if (me->button() != Qt::LeftButton || !checkRect(option).contains(me->position().toPoint()))
            return false;
        toggle();
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(event);
        // Claiming the press and the double-click on the box keeps the view from opening an editor
        // there. The change itself waits for the release.
        return me->button() == Qt::LeftButton && checkRect(option).contains(me->position().toPoint());
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Other keys are reported as not handled, so navigation stays with the view.
        if (key != Qt::Key_Space && key != Qt::Key_Select)
            return false;
        toggle();
        return true;
    }
    default:
        return false;
    }
}

} // namespace aq
