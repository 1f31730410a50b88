/*
 * Builds the header and footer popup menus of a DBGrid and picks the one that fits the clicked
 * spot. ShowGridMenu hit-tests the point, puts the footer menu into group or plain mode, then
 * calls Popup, which stores grid and column, refreshes check marks and enabled states through
 * UpdateItems and shows the QMenu. The items live as long as the menu and are shared by the grids
 * passed in, so their handlers read m_grid and m_column when triggered, not when built. m_grid is
 * a QPointer and turns null when its grid is destroyed, which is why the handlers test it first.
 */
#include "MainFrm/Common/dxGridMenus.h"

#include "platform/grid/DBGrid.h"
#include "platform/grid/GridSummary.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QTreeView>

namespace aq {

// ---------------------------------------------------------------- base

TdxCustomDBGridPopupMenu::TdxCustomDBGridPopupMenu(QObject* parent) : QObject(parent), m_menu(std::make_unique<QMenu>())
{
}

// Defined here because the header only forward-declares QMenu, and unique_ptr needs the complete
// type to delete it.
TdxCustomDBGridPopupMenu::~TdxCustomDBGridPopupMenu() = default;

// The handler is moved into a lambda with this menu object as its context, so the connection ends
// with the menu object. An empty handler gives an item that does nothing when triggered.
QAction* TdxCustomDBGridPopupMenu::AddItem(const QString& caption, int tag, std::function<void()> handler,
                                           QMenu* submenu)
{
    QMenu* into = submenu ? submenu : m_menu.get();
    QAction* a = into->addAction(caption);
    a->setProperty("Tag", tag);
    if (handler)
        connect(a, &QAction::triggered, this, [h = std::move(handler)] { h(); });
    return a;
}

// Searches depth first and returns the first exact match. The caption has to include its mnemonic
// and dots, as in "列选择器(&S)...".
QAction* TdxCustomDBGridPopupMenu::item(const QString& caption) const
{
    // A std::function rather than auto, because the lambda calls itself by name for each submenu.
    std::function<QAction*(QMenu*)> find = [&](QMenu* m) -> QAction* {
        for (QAction* a : m->actions()) {
            if (a->text() == caption)
                return a;
            if (a->menu()) {
                if (QAction* sub = find(a->menu()))
                    return sub;
            }
        }
        return nullptr;
    };
    return find(m_menu.get());
}

void TdxCustomDBGridPopupMenu::Prepare(DBGrid* grid, int column)
{
    m_grid = grid;
    m_column = column;
    // Comes last, since the heirs' UpdateItems reads the grid and column just stored.
    UpdateItems();
}

void TdxCustomDBGridPopupMenu::Popup(DBGrid* grid, int column, const QPoint& globalPos)
{
    Prepare(grid, column);
    m_menu->popup(globalPos);
}

// ---------------------------------------------------------------- header menu

TdxDBGridHeaderPopupMenu::TdxDBGridHeaderPopupMenu(QObject* parent) : TdxCustomDBGridPopupMenu(parent)
{
    // Called here and not in the base constructor, where BuildItems would still be pure virtual.
    BuildItems();
}

void TdxDBGridHeaderPopupMenu::BuildItems()
{
    m_asc = AddItem(QStringLiteral("升序排列(&A)"), 0, [this] { sortBy(ColumnSort::Ascending); });
    // A click flips a checkable item's own mark; the next UpdateItems sets it again from the
    // grid's real sort order.
    m_asc->setCheckable(true);
    m_desc = AddItem(QStringLiteral("降序排列(&D)"), 1, [this] { sortBy(ColumnSort::Descending); });
    m_desc->setCheckable(true);
    m_menu->addSeparator();
    m_group = AddItem(QStringLiteral("按此列分组(&G)"), 2, [this] {
        if (m_grid)
            m_grid->runGuarded([this] { m_grid->groupByColumn(m_column); });
    });
    m_hide = AddItem(QStringLiteral("隐藏此列(&R)"), 3, [this] {
        if (m_grid)
            m_grid->setColumnVisible(m_column, false);
    });
    m_chooser = AddItem(QStringLiteral("列选择器(&S)..."), 4, [this] {
        // Toggles from the grid's state, not from the item's check mark, so a chooser closed by
        // other means is still handled correctly.
        if (m_grid)
            m_grid->setColumnChooserVisible(!m_grid->isColumnChooserVisible());
    });
    m_chooser->setCheckable(true);
    m_menu->addSeparator();
    m_alignMenu = m_menu->addMenu(QStringLiteral("对齐方式"));
    m_left = AddItem(QStringLiteral("左对齐 (&L)"), 5, [this] { align(Qt::AlignLeft | Qt::AlignVCenter); }, m_alignMenu);
    m_right = AddItem(QStringLiteral("右对齐 (&R)"), 6, [this] { align(Qt::AlignRight | Qt::AlignVCenter); }, m_alignMenu);
    m_center =
        AddItem(QStringLiteral("居  中 (&C)"), 7, [this] { align(Qt::AlignHCenter | Qt::AlignVCenter); }, m_alignMenu);
    // A QActionGroup is exclusive by default, so checking one alignment unchecks the other two.
    auto* alignGroup = new QActionGroup(this);
    for (QAction* a : {m_left, m_right, m_center}) {
        a->setCheckable(true);
        alignGroup->addAction(a);
    }
    m_fit = AddItem(QStringLiteral("自动列宽(&F)"), 8, [this] {
        if (m_grid)
            m_grid->bestFit(m_column);
    });
    m_menu->addSeparator();
    m_fitAll = AddItem(QStringLiteral("全部自动列宽"), 9, [this] {
        if (m_grid)
            m_grid->bestFitAll();
    });
}

void TdxDBGridHeaderPopupMenu::UpdateItems()
{
    // False for a destroyed grid or a column outside 0..columnCount()-1. Each grid query below is
    // made only when this holds; otherwise a neutral value stands in and the items are disabled.
    const bool ok = m_grid && m_column >= 0 && m_column < m_grid->columnCount();
    const ColumnSort sort = ok ? m_grid->columnSort(m_column) : ColumnSort::None;
    m_asc->setChecked(sort == ColumnSort::Ascending);
    m_desc->setChecked(sort == ColumnSort::Descending);
    m_group->setEnabled(ok && m_grid->canGroupBy(m_column));
    m_chooser->setChecked(ok && m_grid->isColumnChooserVisible());
    const Qt::Alignment a = ok ? m_grid->model()->effectiveAlignment(m_column) : Qt::Alignment();
    m_right->setChecked(a & Qt::AlignRight);
    m_center->setChecked(a & Qt::AlignHCenter);
    // Left is the fallback: it is checked for AlignLeft and also when no horizontal flag is set,
    // for example with AlignVCenter alone.
    m_left->setChecked(!(a & (Qt::AlignRight | Qt::AlignHCenter)));
    for (QAction* x : {m_asc, m_desc, m_hide, m_chooser, m_fit, m_fitAll})
        x->setEnabled(ok);
    m_alignMenu->setEnabled(ok);
}

void TdxDBGridHeaderPopupMenu::sortBy(ColumnSort order)
{
    if (!m_grid)
        return;
    // One repaint when the new order is there, not one per step.
    QWidget* rows = m_grid->view();
    rows->setUpdatesEnabled(false);
    m_grid->runGuarded([&] { m_grid->sortByColumn(m_column, order, false); });
    rows->setUpdatesEnabled(true);
}

void TdxDBGridHeaderPopupMenu::align(Qt::Alignment alignment)
{
    if (m_grid)
        m_grid->setColumnAlignment(m_column, alignment);
}

// ---------------------------------------------------------------- footer menu

TdxDBGridFooterPopupMenu::TdxDBGridFooterPopupMenu(QObject* parent) : TdxCustomDBGridPopupMenu(parent)
{
    BuildItems();
}

void TdxDBGridFooterPopupMenu::BuildItems()
{
    m_kinds = new QActionGroup(this);
    m_kinds->setExclusive(true);
    const struct {
        SummaryKind kind;
        bool separatorBefore;
    } items[] = {{SummaryKind::Sum, false}, {SummaryKind::Min, false}, {SummaryKind::Max, false},
                 {SummaryKind::Count, false}, {SummaryKind::Avg, false}, {SummaryKind::None, true}};
    // Tags follow the table order, Sum 0 to None 5. The kind itself travels in the action's data,
    // which UpdateItems reads back, so reordering the table changes only tags and positions.
    int tag = 0;
    for (const auto& i : items) {
        if (i.separatorBefore)
            m_menu->addSeparator();
        QAction* a = AddItem(summaryKindText(i.kind), tag++, [this, k = i.kind] { choose(k); });
        a->setCheckable(true);
        a->setData(int(i.kind));
        m_kinds->addAction(a);
    }
}

// Has to be called before Popup or Prepare, because UpdateItems chooses between the column's group
// kind and footer kind by this mode. Outside group mode the group is forced to -1.
void TdxDBGridFooterPopupMenu::setGroupFooter(bool groupFooter, int group)
{
    m_groupFooter = groupFooter;
    m_group = groupFooter ? group : -1;
}

// None stands both for a column without a summary and for a missing grid or column.
SummaryKind TdxDBGridFooterPopupMenu::currentKind() const
{
    if (!m_grid || m_column < 0 || m_column >= m_grid->columnCount())
        return SummaryKind::None;
    const GridColumn& c = m_grid->column(m_column);
    return m_groupFooter ? c.groupKind : c.footerKind;
}

void TdxDBGridFooterPopupMenu::UpdateItems()
{
    const bool ok = m_grid && m_column >= 0 && m_column < m_grid->columnCount();
    // The String fallback decides nothing, since without a valid column each item starts out
    // disabled.
    const FieldType type = ok ? m_grid->model()->columnType(m_column) : FieldType::String;
    const SummaryKind current = currentKind();
    for (QAction* a : m_kinds->actions()) {
        const auto kind = SummaryKind(a->data().toInt());
        a->setChecked(kind == current);
        // Count and None need only a valid column; Sum and Avg also depend on sumAllowed, Min and
        // Max on minMaxAllowed for the field type.
        bool enabled = ok;
        if (kind == SummaryKind::Sum || kind == SummaryKind::Avg)
            enabled = enabled && gridsummary::sumAllowed(type);
        else if (kind == SummaryKind::Min || kind == SummaryKind::Max)
            enabled = enabled && gridsummary::minMaxAllowed(type);
        a->setEnabled(enabled);
    }
}

// Changes the column's setting, not that of one group: m_group is not passed on, so the kind is
// set for the column's group summary as a whole.
void TdxDBGridFooterPopupMenu::choose(SummaryKind kind)
{
    if (!m_grid || m_column < 0 || m_column >= m_grid->columnCount())
        return;
    const GridColumn& c = m_grid->column(m_column);
    // The kind changes; the format the column had stays.
    if (m_groupFooter)
        m_grid->setColumnGroupSummary(m_column, kind, c.groupFormat);
    else
        m_grid->setColumnFooter(m_column, kind, c.footerFormat, QString());
}

// ---------------------------------------------------------------- manager

TdxDBGridPopupMenuManager::TdxDBGridPopupMenuManager(QObject* parent)
    : QObject(parent), m_header(std::make_unique<TdxDBGridHeaderPopupMenu>()),
      m_footer(std::make_unique<TdxDBGridFooterPopupMenu>())
{
}

TdxDBGridPopupMenuManager::~TdxDBGridPopupMenuManager() = default;

namespace {
TdxDBGridPopupMenuManager* g_manager = nullptr;

void releaseManager()
{
    delete g_manager;
    // Reset so that a later Instance() builds a new manager instead of returning a deleted one.
    g_manager = nullptr;
}
} // namespace

TdxDBGridPopupMenuManager& TdxDBGridPopupMenuManager::Instance()
{
    if (!g_manager) {
        // Created without a parent, so releaseManager is what deletes it.
        g_manager = new TdxDBGridPopupMenuManager;
        // Its menus are widgets: they go while the application is still there.
        qAddPostRoutine(releaseManager);
    }
    return *g_manager;
}

bool TdxDBGridPopupMenuManager::ShowGridMenu(DBGrid* grid) { return ShowGridMenu(grid, QCursor::pos()); }

bool TdxDBGridPopupMenuManager::ShowGridMenu(DBGrid* grid, const QPoint& globalPos)
{
    if (!grid)
        return false;
    // hitTest takes grid coordinates while Popup needs the screen point, hence both forms are
    // used.
    const GridHit hit = grid->hitTest(grid->mapFromGlobal(globalPos));
    switch (hit.kind) {
    case GridHitKind::Header:
    case GridHitKind::HeaderEdge:
        if (hit.column < 0)
            return false;
        m_header->Popup(grid, hit.column, globalPos);
        return true;
    case GridHitKind::GroupFooter:
        if (hit.column < 0)
            return false;
        m_footer->setGroupFooter(true, hit.group);
        m_footer->Popup(grid, hit.column, globalPos);
        return true;
    case GridHitKind::Footer:
        if (hit.column < 0)
            return false;
        // One footer menu serves both footer kinds. Without this reset, a footer click after a
        // group footer click would still edit the group summary.
        m_footer->setGroupFooter(false);
        m_footer->Popup(grid, hit.column, globalPos);
        return true;
    default:
        return false;
    }
}

} // namespace aq
