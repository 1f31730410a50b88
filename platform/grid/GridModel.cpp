/*
 * Presents a ClientDataSet as the rows and columns of a grid in one of three shapes: flat, grouped
 * or tree. A DataSetModel sits between the two: it serves cells, edits and the tree structure, and
 * its signals keep this model in step. Flat rows map one to one; grouped rows come from m_list,
 * which is laid out from the runs of equal values in m_groups; a tree is asked of m_source.
 * Sorting and grouping live in the columns, go to the dataset through applySort(), and come back
 * through syncSortFromDataSet(). After a change of columns, resolveColumns() has to run before
 * anything reads field indexes or group fields.
 */
#include "platform/grid/GridModel.h"

#include "platform/dataset/FieldValue.h"
#include "platform/grid/GridSummary.h"

#include <QFont>
#include <QSet>
#include <algorithm>

namespace aq {

namespace {

// Names of fields and columns are compared without case here, and applySort() looks for repeated
// fields the same way, so "Name" and "NAME" count as one sort key.
bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

Qt::Alignment GridModel::defaultAlignment(FieldType type)
{
    if (fieldvalue::isNumeric(type))
        return Qt::AlignRight | Qt::AlignVCenter;
    if (type == FieldType::Boolean)
        return Qt::AlignHCenter | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

GridModel::GridModel(QObject* parent) : QAbstractItemModel(parent) {}

GridModel::~GridModel() = default;

// Binds the grid to a dataset, or to none when ds is null. The old source model is dropped first,
// then the new one is built with the editable and tree settings kept in this object, so those may
// be set before a dataset exists.
void GridModel::setDataSet(ClientDataSet* ds)
{
    beginResetModel();
    if (m_source) {
        m_source->disconnect(this);
        delete m_source;
        m_source = nullptr;
    }
    // Without this, the later end of a dataset that is no longer shown would run the handler below
    // and empty the grid of its new dataset.
    if (m_ds)
        disconnect(m_ds, &QObject::destroyed, this, nullptr);
    m_ds = ds;
    if (ds) {
        // A dataset freed before its grid leaves the grid empty, not dangling.
        connect(ds, &QObject::destroyed, this, [this] { setDataSet(nullptr); });
        m_source = new DataSetModel(ds, this);
        m_source->setEditable(m_editable);
        if (isTree())
            m_source->setTree(m_treeKey, m_treeParent);
        connectSource();
    }
    // Runs after m_source is in place, because each column's sourceColumn is looked up in it.
    resolveColumns();
    m_rows = m_ds && m_ds->isActive() ? m_ds->recordCount() : 0;
    // Groups hold row numbers of the dataset they were built from, so none may outlive it. With
    // m_groups empty, rebuildList() leaves an empty list until a sort or a reset builds the groups
    // anew.
    m_groups.clear();
    m_topCount = 0;
    rebuildList();
    invalidateSummaries();
    endResetModel();
    // Sorting and grouping set before the dataset was bound apply to it now.
    if (m_ds && (!groupedColumns().isEmpty() || !sortedColumns().isEmpty()))
        applySort();
    else
        syncSortFromDataSet();
    emit rowsRebuilt();
}

// The AboutTo signals and their counterparts work as pairs: the first opens a reset, insert or
// remove on this model and the second closes it. Connecting one without the other would leave such
// an operation open.
void GridModel::connectSource()
{
    connect(m_source, &QAbstractItemModel::modelAboutToBeReset, this, &GridModel::onAboutToReset);
    connect(m_source, &QAbstractItemModel::modelReset, this, &GridModel::onReset);
    connect(m_source, &QAbstractItemModel::rowsAboutToBeInserted, this, &GridModel::onAboutToInsert);
    connect(m_source, &QAbstractItemModel::rowsInserted, this, &GridModel::onInserted);
    connect(m_source, &QAbstractItemModel::rowsAboutToBeRemoved, this, &GridModel::onAboutToRemove);
    connect(m_source, &QAbstractItemModel::rowsRemoved, this, &GridModel::onRemoved);
    connect(m_source, &QAbstractItemModel::dataChanged, this, &GridModel::onDataChanged);
}

void GridModel::setEditable(bool editable)
{
    m_editable = editable;
    if (m_source)
        m_source->setEditable(editable);
    // The cached flags were derived from the source model's flags, which depend on this switch.
    m_flagCache.clear();
}

// Turns the tree on when both field names are given, and off when either is empty. Tree and
// grouping exclude each other, so turning the tree on takes all columns out of the grouping.
void GridModel::setTree(const QString& keyField, const QString& parentField)
{
    beginResetModel();
    // The two names are kept or emptied together: an empty parent field empties the key, and an
    // empty key then empties the parent, so half a tree setting is not stored.
    m_treeKey = parentField.isEmpty() ? QString() : keyField;
    m_treeParent = m_treeKey.isEmpty() ? QString() : parentField;
    if (isTree()) {
        for (GridColumn& c : m_columns)
            c.groupIndex = -1;
        m_groupFields.clear();
        m_groups.clear();
        m_topCount = 0;
        rebuildList();
    }
    if (m_source)
        m_source->setTree(m_treeKey, m_treeParent);
    m_rows = m_ds && m_ds->isActive() ? m_ds->recordCount() : 0;
    invalidateSummaries();
    endResetModel();
    emit rowsRebuilt();
}

// ---------------------------------------------------------------- columns

int GridModel::fieldOf(const QString& name) const
{
    if (!m_ds || name.isEmpty())
        return -1;
    return m_ds->fieldIndex(name);
}

// Works out what is derived from the column settings and the dataset: field indexes, source
// columns, the picture field, and m_groupFields with the field of each group level. All of it goes
// stale when columns, dataset or fields change, so each of those paths calls this again. A name
// that is not found gives -1.
void GridModel::resolveColumns()
{
    m_flagCache.clear();
    for (GridColumn& c : m_columns) {
        c.fieldIndex = fieldOf(c.fieldName);
        c.sourceColumn = m_source ? m_source->columnOfField(c.fieldName) : -1;
        // Pictures are chosen by the value of pictureField, or of the column's own field when none
        // is named. A column without pictures gets -1, which data() takes as no decoration.
        c.pictureFieldIndex =
            c.pictures.isEmpty() ? -1 : fieldOf(c.pictureField.isEmpty() ? c.fieldName : c.pictureField);
    }
    m_groupFields.clear();
    if (isTree())
        return;
    for (int col : groupedColumns()) {
        if (m_columns[size_t(col)].fieldIndex >= 0)
            m_groupFields << m_columns[size_t(col)].fieldIndex;
    }
}

Qt::Alignment GridModel::effectiveAlignment(int column) const
{
    if (column < 0 || column >= gridColumnCount())
        return Qt::AlignLeft | Qt::AlignVCenter;
    // An alignment of zero means none was set, so the choice falls to the kind of content.
    const Qt::Alignment a = m_columns[size_t(column)].alignment;
    if (a)
        return a;
    // A column shown by name reads as text, whatever type its values have.
    if (!m_columns[size_t(column)].choices.isEmpty())
        return Qt::AlignLeft | Qt::AlignVCenter;
    return defaultAlignment(columnType(column));
}

// Appends the column and returns its index. The fields are resolved before endInsertColumns(), so
// a view that reacts to the insertion by reading cells finds the column ready.
int GridModel::addColumn(const GridColumn& column)
{
    GridColumn c = column;
    if (c.name.isEmpty())
        c.name = c.fieldName;
    const int at = int(m_columns.size());
    beginInsertColumns(QModelIndex(), at, at);
    m_columns.push_back(c);
    resolveColumns();
    endInsertColumns();
    invalidateSummaries();
    emit columnsChanged();
    if (c.groupIndex >= 0 || c.sort != ColumnSort::None)
        applySort();
    return at;
}

void GridModel::removeColumn(int column)
{
    if (column < 0 || column >= gridColumnCount())
        return;
    // Noted before the column is erased, since afterwards its settings are gone and only a grouped
    // or sorted column makes a new sort necessary.
    const bool sorting = m_columns[size_t(column)].groupIndex >= 0 || m_columns[size_t(column)].sort != ColumnSort::None;
    beginRemoveColumns(QModelIndex(), column, column);
    m_columns.erase(m_columns.begin() + column);
    endRemoveColumns();
    // Summary caches are keyed by column number, and the columns behind the removed one have just
    // moved down by one.
    invalidateSummaries();
    emit columnsChanged();
    if (sorting) {
        // Renumber what is left, then sort the dataset by it.
        QList<int> g = groupedColumns();
        // Group levels are closed up again: with levels 0, 1 and 2, removing the middle one leaves
        // 0 and 2, which become 0 and 1.
        for (int i = 0; i < g.size(); ++i)
            m_columns[size_t(g[i])].groupIndex = i;
        renumberSorting();
        resolveColumns();
        applySort();
    }
}

void GridModel::clearColumns()
{
    if (m_columns.empty())
        return;
    beginRemoveColumns(QModelIndex(), 0, gridColumnCount() - 1);
    m_columns.clear();
    m_groupFields.clear();
    endRemoveColumns();
    invalidateSummaries();
    emit columnsChanged();
}

// Replaces the settings of one column. What changed is worked out before the assignment, so that
// only a change of sorting, grouping or field sorts the dataset again, and only a change that
// touches totals signals new summaries.
void GridModel::setGridColumn(int column, const GridColumn& s)
{
    if (column < 0 || column >= gridColumnCount())
        return;
    GridColumn& c = m_columns[size_t(column)];
    const bool sortChanged = c.sort != s.sort || c.sortIndex != s.sortIndex || c.groupIndex != s.groupIndex
                             || !sameName(c.fieldName, s.fieldName);
    const bool summaryChanged = c.footerKind != s.footerKind || c.footerField != s.footerField
                                || c.footerFormat != s.footerFormat || c.groupKind != s.groupKind
                                || c.groupFormat != s.groupFormat || c.fieldName != s.fieldName
                                || c.displayFormat != s.displayFormat;
    const int fieldIndex = c.fieldIndex;
    const int sourceColumn = c.sourceColumn;
    c = s;
    if (c.name.isEmpty())
        c.name = c.fieldName;
    c.fieldIndex = fieldIndex;
    c.sourceColumn = sourceColumn;
    resolveColumns();
    emit headerDataChanged(Qt::Horizontal, column, column);
    emit columnsChanged();
    if (summaryChanged) {
        invalidateSummaries();
        emit summariesChanged();
    }
    if (sortChanged)
        applySort();
}

// Replaces the settings of all columns at once, with a single sort at the end instead of one per
// column. The count has to match the present columns; otherwise nothing happens.
void GridModel::setGridColumns(const std::vector<GridColumn>& columns)
{
    if (columns.size() != m_columns.size())
        return;
    bool sortChanged = false;
    for (size_t i = 0; i < columns.size(); ++i) {
        const GridColumn& c = m_columns[i];
        const GridColumn& s = columns[i];
        sortChanged = sortChanged || c.sort != s.sort || c.sortIndex != s.sortIndex || c.groupIndex != s.groupIndex
                      || !sameName(c.fieldName, s.fieldName);
    }
    // Kept for the case that the dataset refuses the new order: the columns then go back to the
    // old settings, and the exception goes on to the caller.
    const std::vector<GridColumn> before = m_columns;
    m_columns = columns;
    for (GridColumn& c : m_columns) {
        if (c.name.isEmpty())
            c.name = c.fieldName;
    }
    resolveColumns();
    emit headerDataChanged(Qt::Horizontal, 0, gridColumnCount() - 1);
    emit columnsChanged();
    invalidateSummaries();
    emit summariesChanged();
    if (sortChanged) {
        try {
            applySort();
        } catch (...) {
            m_columns = before;
            resolveColumns();
            emit columnsChanged();
            throw;
        }
    }
}

// Gives the first match when several columns carry the same name, and -1 when none does.
int GridModel::columnByName(const QString& name) const
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (sameName(m_columns[i].name, name))
            return int(i);
    }
    return -1;
}

int GridModel::columnByField(const QString& fieldName) const
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (sameName(m_columns[i].fieldName, fieldName))
            return int(i);
    }
    return -1;
}

// Takes the first that exists: the column's caption, the label of its field, the bare field name.
// The last keeps a column readable while no dataset is bound or the field is unknown.
QString GridModel::columnCaption(int column) const
{
    if (column < 0 || column >= gridColumnCount())
        return QString();
    const GridColumn& c = m_columns[size_t(column)];
    if (!c.caption.isEmpty())
        return c.caption;
    if (c.fieldIndex >= 0)
        return m_ds->fieldInfo(c.fieldIndex).label();
    return c.fieldName;
}

// Falls back to String when the column, the dataset or the field is missing, so callers need no
// case of their own for an unresolved column.
FieldType GridModel::columnType(int column) const
{
    if (column < 0 || column >= gridColumnCount() || !m_ds)
        return FieldType::String;
    const int f = m_columns[size_t(column)].fieldIndex;
    return f >= 0 ? m_ds->fieldInfo(f).def.type : FieldType::String;
}

// ---------------------------------------------------------------- bands

int GridModel::addBand(const GridBand& band)
{
    m_bands.push_back(band);
    emit columnsChanged();
    return int(m_bands.size()) - 1;
}

void GridModel::setBand(int index, const GridBand& band)
{
    if (index < 0 || index >= bandCount())
        return;
    m_bands[size_t(index)] = band;
    emit columnsChanged();
}

void GridModel::clearBands()
{
    m_bands.clear();
    emit columnsChanged();
}

// ---------------------------------------------------------------- sorting and grouping

QList<int> GridModel::groupedColumns() const
{
    QList<int> cols;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].groupIndex >= 0)
            cols << int(i);
    }
    // The sort is stable, so columns with the same level keep their column order.
    std::stable_sort(cols.begin(), cols.end(), [this](int a, int b) {
        return m_columns[size_t(a)].groupIndex < m_columns[size_t(b)].groupIndex;
    });
    return cols;
}

// Columns that sort the rows inside the groups, by precedence. Grouped columns are left out even
// though they carry a direction, because applySort() puts them in front by itself.
QList<int> GridModel::sortedColumns() const
{
    QList<int> cols;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].groupIndex < 0 && m_columns[i].sort != ColumnSort::None)
            cols << int(i);
    }
    std::stable_sort(cols.begin(), cols.end(), [this](int a, int b) {
        return m_columns[size_t(a)].sortIndex < m_columns[size_t(b)].sortIndex;
    });
    return cols;
}

// Makes the precedence run 0, 1, 2 without gaps, in the order sortedColumns() gives.
void GridModel::renumberSorting()
{
    const QList<int> s = sortedColumns();
    for (int i = 0; i < s.size(); ++i)
        m_columns[size_t(s[i])].sortIndex = i;
}

// Tells whether the column may still be added to the grouping. groupByColumn() itself tests only
// the range and the tree, so the other conditions here hold only where the caller asks first.
bool GridModel::canGroupBy(int column) const
{
    if (!m_groupingEnabled || isTree() || column < 0 || column >= gridColumnCount())
        return false;
    const GridColumn& c = m_columns[size_t(column)];
    if (c.disableGrouping || c.groupIndex >= 0)
        return false;
    const FieldType t = columnType(column);
    return t != FieldType::Blob && t != FieldType::Memo;
}

// Sorts by one column, alone or together with those already sorted. When the dataset refuses, the
// settings are put back and the exception reaches the caller.
void GridModel::sortByColumn(int column, ColumnSort order, bool keepOthers)
{
    if (column < 0 || column >= gridColumnCount())
        return;
    // The snapshot must be taken before the first change, because applySortOrRestore() can put
    // back only what it holds.
    const SortState before = sortState();
    GridColumn& c = m_columns[size_t(column)];
    // A grouped column needs a direction for as long as it is grouped, so None turns into
    // Ascending. The other sorted columns stay as they are.
    if (c.groupIndex >= 0) {
        c.sort = order == ColumnSort::None ? ColumnSort::Ascending : order;
    } else {
        // A column added to the sorting goes last; one already sorted keeps its place.
        const bool keepsPlace = keepOthers && c.sort != ColumnSort::None;
        if (!keepOthers) {
            for (GridColumn& o : m_columns) {
                if (o.groupIndex < 0 && &o != &c) {
                    o.sort = ColumnSort::None;
                    o.sortIndex = -1;
                }
            }
            // Keys without a column of their own belong to the old order too; left here,
            // applySort() would add them behind the new column.
            m_extraSortKeys.clear();
        }
        c.sort = order;
        // A newly sorted column gets a number past all renumbered ones, and renumberSorting() then
        // brings it down. With five columns, two of them sorted as 0 and 1, the new one gets 6 and
        // ends as 2.
        if (order == ColumnSort::None)
            c.sortIndex = -1;
        else if (!keepsPlace)
            c.sortIndex = int(m_columns.size()) + 1;
        renumberSorting();
    }
    applySortOrRestore(before);
}

// Clears the sort settings without touching the dataset or the grouping. syncSortFromDataSet()
// relies on that, since it takes over an order the dataset already has.
void GridModel::dropSorting()
{
    for (GridColumn& c : m_columns) {
        if (c.groupIndex < 0) {
            c.sort = ColumnSort::None;
            c.sortIndex = -1;
        }
    }
    m_extraSortKeys.clear();
}

void GridModel::clearSorting()
{
    dropSorting();
    applySort();
}

// Adds a column to the grouping or moves one that is already in it. A position outside the list
// means the end.
void GridModel::groupByColumn(int column, int position)
{
    if (column < 0 || column >= gridColumnCount() || isTree())
        return;
    QList<int> grouped = groupedColumns();
    // The column is taken out first, so position counts among the others: with A, B, C grouped,
    // moving A to position 2 inserts it into B, C and gives B, C, A.
    if (grouped.contains(column))
        grouped.removeAll(column);
    if (position < 0 || position > grouped.size())
        position = int(grouped.size());
    grouped.insert(position, column);
    const SortState before = sortState();
    for (int i = 0; i < grouped.size(); ++i)
        m_columns[size_t(grouped[i])].groupIndex = i;
    GridColumn& c = m_columns[size_t(column)];
    if (c.sort == ColumnSort::None)
        c.sort = ColumnSort::Ascending;
    // The column gives up its place in the plain sorting, and the renumbering closes the gap it
    // leaves.
    c.sortIndex = -1;
    renumberSorting();
    resolveColumns();
    applySortOrRestore(before);
}

// Takes the column out of the grouping and drops its sort as well, so it does not turn into a
// plain sorted column. The plain sorting needs no renumbering, because a grouped column had no
// place in it.
void GridModel::ungroupColumn(int column)
{
    if (column < 0 || column >= gridColumnCount() || m_columns[size_t(column)].groupIndex < 0)
        return;
    const SortState before = sortState();
    QList<int> grouped = groupedColumns();
    grouped.removeAll(column);
    m_columns[size_t(column)].groupIndex = -1;
    m_columns[size_t(column)].sort = ColumnSort::None;
    m_columns[size_t(column)].sortIndex = -1;
    for (int i = 0; i < grouped.size(); ++i)
        m_columns[size_t(grouped[i])].groupIndex = i;
    resolveColumns();
    applySortOrRestore(before);
}

void GridModel::clearGrouping()
{
    for (GridColumn& c : m_columns) {
        if (c.groupIndex >= 0) {
            c.groupIndex = -1;
            c.sort = ColumnSort::None;
            c.sortIndex = -1;
        }
    }
    resolveColumns();
    applySort();
}

// Applies the changed settings and puts back the snapshot if the dataset throws. The derived
// indexes are resolved again, since they still describe the refused settings, and sortChanged
// tells listeners to show the old order. The exception is passed on.
void GridModel::applySortOrRestore(const SortState& before)
{
    try {
        applySort();
    } catch (...) {
        m_columns = before.columns;
        m_extraSortKeys = before.extraKeys;
        resolveColumns();
        emit sortChanged();
        throw;
    }
}

// Turns the column settings into the dataset's sort keys: group fields first, then sorted columns,
// then the extra keys. This order matters, because rebuildGroups() finds groups as runs of
// neighbouring rows and needs the rows sorted by the group fields before anything else.
void GridModel::applySort()
{
    resolveColumns();
    // Without a dataset the settings just stay in the columns; setDataSet() applies them when one
    // is bound.
    if (!m_ds) {
        emit sortChanged();
        return;
    }
    const bool active = m_ds->isActive();
    QList<ClientDataSet::SortKey> keys;
    QStringList used;
    auto add = [&](const GridColumn& c) {
        // An open dataset knows its fields, so a key it lacks is left out. For a closed one the
        // index proves nothing, and the key is passed on by name.
        if (active && c.fieldIndex < 0)
            return;
        // A field is used once, at its first and strongest place. Two columns on the same field,
        // one grouped and one sorted, yield only the group's key.
        if (used.contains(c.fieldName, Qt::CaseInsensitive))
            return;
        used << c.fieldName;
        keys << ClientDataSet::SortKey{c.fieldName, c.sort == ColumnSort::Descending, true};
    };
    for (int col : groupedColumns())
        add(m_columns[size_t(col)]);
    for (int col : sortedColumns())
        add(m_columns[size_t(col)]);
    for (const ClientDataSet::SortKey& k : m_extraSortKeys) {
        if (!used.contains(k.field, Qt::CaseInsensitive) && (!active || m_ds->fieldIndex(k.field) >= 0)) {
            used << k.field;
            keys << k;
        }
    }
    // While this is set, a reset that arrives during setSort() does not make syncSortFromDataSet()
    // read the grid's own sort back as one made from outside. It has to be cleared on the throwing
    // path too, or later outside sorts would be ignored.
    m_applyingSort = true;
    try {
        m_ds->setSort(keys);
    } catch (...) {
        m_applyingSort = false;
        throw;
    }
    m_applyingSort = false;
    // Only for a closed dataset are the groups rebuilt here, which empties them. For an open one
    // that is left to onReset(), which runs when m_source reports a reset.
    if (!active) {
        beginResetModel();
        rebuildGroups();
        invalidateSummaries();
        endResetModel();
        emit rowsRebuilt();
    }
    emit sortChanged();
}

// Takes over a sort order that was set on the dataset directly. It compares the dataset's keys
// with those the columns would ask for and returns when they agree, so an order that came from the
// grid causes no change or signal.
void GridModel::syncSortFromDataSet()
{
    if (m_applyingSort || !m_ds)
        return;
    const QList<ClientDataSet::SortKey> keys = m_ds->sort();
    const QList<int> grouped = groupedColumns();
    // The dataset's keys must begin with the group fields. If they do, the rest is the plain
    // sorting; grouped by A with keys A, B leaves B. If not, all keys count as the new order and
    // the grouping is put in front again at the end.
    bool prefixOk = keys.size() >= grouped.size();
    for (int i = 0; prefixOk && i < grouped.size(); ++i)
        prefixOk = sameName(keys[i].field, m_columns[size_t(grouped[i])].fieldName);
    const QList<ClientDataSet::SortKey> trailing = prefixOk ? keys.mid(grouped.size()) : keys;

    // What the columns would ask for now.
    QList<ClientDataSet::SortKey> current;
    for (int col : sortedColumns())
        current << ClientDataSet::SortKey{m_columns[size_t(col)].fieldName,
                                          m_columns[size_t(col)].sort == ColumnSort::Descending, true};
    current += m_extraSortKeys;
    bool same = current.size() == trailing.size();
    for (int i = 0; same && i < trailing.size(); ++i)
        same = sameName(current[i].field, trailing[i].field) && current[i].descending == trailing[i].descending;
    if (same && prefixOk)
        return;

    // The dataset was sorted from outside (a window's own index): the
    // columns show that order, behind the grouping.
    dropSorting();
    int n = 0;
    for (const ClientDataSet::SortKey& k : trailing) {
        const int col = columnByField(k.field);
        // A key on a grouped column gives it only the direction. Grouped by A, with the dataset
        // sorted by B and then A, both descending: A becomes descending, B gets sort place 0, and
        // the applySort() below asks for A, B.
        if (col >= 0 && m_columns[size_t(col)].groupIndex >= 0) {
            m_columns[size_t(col)].sort = k.descending ? ColumnSort::Descending : ColumnSort::Ascending;
        } else if (col >= 0 && m_columns[size_t(col)].sort == ColumnSort::None) {
            m_columns[size_t(col)].sort = k.descending ? ColumnSort::Descending : ColumnSort::Ascending;
            m_columns[size_t(col)].sortIndex = n++;
        } else if (col < 0) {
            // A key that no column shows is remembered, so that the next applySort() does not lose
            // it.
            m_extraSortKeys << k;
        }
    }
    emit sortChanged();
    if (!grouped.isEmpty() && !prefixOk)
        applySort();
}

// ---------------------------------------------------------------- groups

QString GridModel::groupPath(int g) const
{
    QString path;
    for (int cur = g; cur >= 0; cur = m_groups[size_t(cur)].parent) {
        const Group& gr = m_groups[size_t(cur)];
        const int f = m_groupFields.value(gr.level, -1);
        if (f < 0)
            continue;
        const FieldType t = m_ds->fieldInfo(f).def.type;
        QString text = fieldvalue::toText(t, m_ds->valueAt(gr.first, f));
        // Lowered so that the group is found again when its first row spells the same text in
        // another case.
        if (fieldvalue::isText(t))
            text = text.toLower();
        path.prepend(QString::number(gr.level) + u':' + text + QChar(0x1f));
    }
    return path;
}

// Builds the groups level by level: first all top groups, then all groups of the next level, and
// so on. The groups of the deepest level therefore stand together at the end, from m_leafBegin on,
// in row order, which groupOfRow() needs for its search. It emits nothing, so callers keep a model
// reset open around it.
void GridModel::rebuildGroups()
{
    // Expanded groups are found again by their values: the paths were taken
    // when they were expanded, since the rows may have moved since.
    const QSet<QString> expanded = m_expandedPaths;

    m_groups.clear();
    m_topCount = 0;
    m_leafBegin = 0;
    m_list.clear();
    m_groupRow.clear();
    m_footerRow.clear();
    // A closed or empty dataset leaves here or just below with m_expandedPaths untouched, so the
    // groups open again when the rows return.
    if (!m_ds || !m_ds->isActive() || m_groupFields.isEmpty() || isTree())
        return;
    const int n = m_ds->recordCount();
    if (n == 0)
        return;
    const int depth = int(m_groupFields.size());

    // Cuts the rows first to last into runs of equal values of the level's field and appends one
    // group per run. Equal values that are not neighbours would give separate groups.
    auto split = [this](int first, int last, int level, int parent) {
        const int f = m_groupFields[level];
        const FieldType type = m_ds->fieldInfo(f).def.type;
        int start = first;
        QVariant prev = m_ds->valueAt(first, f);
        int row = 0;
        auto push = [&](int a, int b) {
            Group g;
            g.level = level;
            g.first = a;
            g.last = b;
            g.parent = parent;
            g.row = row++;
            m_groups.push_back(g);
        };
        for (int r = first + 1; r <= last; ++r) {
            QVariant v = m_ds->valueAt(r, f);
            if (fieldvalue::compare(type, v, prev, true) != 0) {
                push(start, r - 1);
                start = r;
                prev = std::move(v);
            }
        }
        // The last run has no change of value behind it to close it, so it is added after the
        // loop.
        push(start, last);
    };

    // Example with two levels: the first field reads A A A B B and the second x x y x x. Level 0
    // gives group 0 with rows 0-2 and group 1 with rows 3-4. Level 1 gives group 2 with rows 0-1,
    // group 3 with row 2 and group 4 with rows 3-4. m_topCount and m_leafBegin both end as 2.
    split(0, n - 1, 0, -1);
    m_topCount = int(m_groups.size());
    size_t levelBegin = 0;
    size_t levelEnd = m_groups.size();
    for (int level = 1; level < depth; ++level) {
        for (size_t g = levelBegin; g < levelEnd; ++g) {
            const int firstChild = int(m_groups.size());
            // Copied, and m_groups[g] is indexed afresh below, because split() appends to m_groups
            // and may move its storage. A reference held across the call would dangle.
            const int first = m_groups[g].first;
            const int last = m_groups[g].last;
            split(first, last, level, int(g));
            m_groups[g].firstChild = firstChild;
            m_groups[g].childCount = int(m_groups.size()) - firstChild;
        }
        levelBegin = levelEnd;
        levelEnd = m_groups.size();
    }
    m_leafBegin = int(levelBegin);

    if (!expanded.isEmpty()) {
        // Only paths that still name a group are kept, so values that have gone from the data do
        // not pile up.
        QSet<QString> still;
        for (size_t g = 0; g < m_groups.size(); ++g) {
            const QString p = groupPath(int(g));
            if (expanded.contains(p)) {
                m_groups[g].expanded = true;
                still.insert(p);
            }
        }
        m_expandedPaths = still;
    }
    rebuildList();
}

// Appends the rows a group shows, in display order: its own row, then, if expanded, its subgroups
// or data rows, then its footer. A collapsed group shows no footer. An expanded leaf group over
// dataset rows 3 and 4 gives the group row, data ids 4 and 5, and the footer if footers are on.
void GridModel::appendVisible(int g, std::vector<quintptr>& out) const
{
    const Group& gr = m_groups[size_t(g)];
    out.push_back(makeId(TagGroup, g));
    if (!gr.expanded)
        return;
    if (gr.childCount > 0) {
        for (int c = gr.firstChild; c < gr.firstChild + gr.childCount; ++c)
            appendVisible(c, out);
    } else {
        for (int r = gr.first; r <= gr.last; ++r)
            out.push_back(makeId(TagData, r + 1));
    }
    if (m_showGroupFooter)
        out.push_back(makeId(TagFooter, g));
}

// Lays the whole list out again from the groups' expanded flags. The view's rows change without a
// signal from here, so the caller needs an open reset.
void GridModel::rebuildList()
{
    m_list.clear();
    if (isGrouped() && !isTree()) {
        for (int g = 0; g < m_topCount; ++g)
            appendVisible(g, m_list);
    }
    findPositions();
}

// Builds the way back from a group to its row in m_list; -1 marks a group row or footer that is
// not on show. It must run after each change of m_list, since one inserted row moves all those
// behind it.
void GridModel::findPositions()
{
    m_groupRow.assign(m_groups.size(), -1);
    m_footerRow.assign(m_groups.size(), -1);
    for (size_t i = 0; i < m_list.size(); ++i) {
        const quintptr id = m_list[i];
        if (tagOf(id) == TagGroup)
            m_groupRow[size_t(numberOf(id))] = int(i);
        else if (tagOf(id) == TagFooter)
            m_footerRow[size_t(numberOf(id))] = int(i);
    }
}

QVariant GridModel::groupValue(int g) const
{
    if (g < 0 || g >= int(m_groups.size()))
        return QVariant();
    const int f = m_groupFields.value(m_groups[size_t(g)].level, -1);
    return f < 0 ? QVariant() : m_ds->valueAt(m_groups[size_t(g)].first, f);
}

// The caption and the cell text of the group's first row, for example "Country : Norway".
QString GridModel::groupRowText(int g) const
{
    if (g < 0 || g >= int(m_groups.size()))
        return QString();
    const QList<int> grouped = groupedColumns();
    const int level = m_groups[size_t(g)].level;
    if (level >= grouped.size())
        return QString();
    const int col = grouped[level];
    return columnCaption(col) + QStringLiteral(" : ") + cellText(m_groups[size_t(g)].first, col);
}

// Opens or closes one group by inserting or removing just the rows under it, so the view keeps its
// indexes elsewhere, which a reset would drop. Subgroups keep their own state while the group is
// closed.
void GridModel::setGroupExpanded(int g, bool expanded)
{
    if (g < 0 || g >= int(m_groups.size()) || m_groups[size_t(g)].expanded == expanded)
        return;
    const QString p = groupPath(g);
    if (expanded)
        m_expandedPaths.insert(p);
    else
        m_expandedPaths.remove(p);
    // m_groupRow gives -1 for a group inside a collapsed one. Only the flag changes then, as no
    // visible row does.
    const int row = m_groupRow.empty() ? -1 : m_groupRow[size_t(g)];
    if (row < 0) {
        // Not on show (an ancestor is collapsed): it opens as set when that ancestor does.
        m_groups[size_t(g)].expanded = expanded;
        return;
    }
    // The rows under the group: what it shows when expanded, less the group row itself.
    m_groups[size_t(g)].expanded = true;
    std::vector<quintptr> under;
    // The group counts as expanded during this call even when it is being closed, since
    // appendVisible() would otherwise list nothing but the group row.
    appendVisible(g, under);
    under.erase(under.begin());
    m_groups[size_t(g)].expanded = expanded;
    if (under.empty())
        return;
    // With the group at row 2 and three rows under it, first is 3 and last is 5. The same range is
    // used on m_list, whose positions are the view's rows.
    const int first = row + 1;
    const int last = row + int(under.size());
    if (expanded) {
        beginInsertRows(QModelIndex(), first, last);
        m_list.insert(m_list.begin() + first, under.begin(), under.end());
        findPositions();
        endInsertRows();
    } else {
        beginRemoveRows(QModelIndex(), first, last);
        m_list.erase(m_list.begin() + first, m_list.begin() + last + 1);
        findPositions();
        endRemoveRows();
    }
}

bool GridModel::isGroupExpanded(int g) const
{
    return g >= 0 && g < int(m_groups.size()) && m_groups[size_t(g)].expanded;
}

void GridModel::setAllGroupsExpanded(bool expanded)
{
    if (m_groups.empty())
        return;
    beginResetModel();
    m_expandedPaths.clear();
    for (size_t g = 0; g < m_groups.size(); ++g) {
        m_groups[g].expanded = expanded;
        // The paths are stored as well as the flags, because the next rebuildGroups() makes new
        // groups and knows the open ones only by path.
        if (expanded)
            m_expandedPaths.insert(groupPath(int(g)));
    }
    rebuildList();
    endResetModel();
    emit rowsRebuilt();
}

// Finds the innermost group of a dataset row by binary search over the leaf groups, which lie in
// row order. It looks for the first group that starts after the row and steps back one: with leaf
// groups over rows 0-1, 2 and 3-4, row 2 finds the third and steps back to the second. It gives -1
// when there are no groups or none holds the row.
int GridModel::groupOfRow(int r) const
{
    if (m_groups.empty() || r < 0)
        return -1;
    auto begin = m_groups.begin() + m_leafBegin;
    auto it = std::upper_bound(begin, m_groups.end(), r, [](int row, const Group& g) { return row < g.first; });
    if (it == begin)
        return -1;
    --it;
    return r <= it->last ? int(it - m_groups.begin()) : -1;
}

void GridModel::setShowGroupFooter(bool on)
{
    if (m_showGroupFooter == on)
        return;
    // Each expanded group gains or loses a row at once, so this is announced as a reset instead of
    // many single insertions.
    beginResetModel();
    m_showGroupFooter = on;
    rebuildList();
    endResetModel();
    emit rowsRebuilt();
}

QString GridModel::previewText(int datasetRow) const
{
    const int f = fieldOf(m_previewField);
    if (f < 0 || datasetRow < 0 || datasetRow >= datasetRowCount())
        return QString();
    return m_ds->displayTextAt(datasetRow, f);
}

// ---------------------------------------------------------------- summaries

void GridModel::invalidateSummaries()
{
    m_footerCache.clear();
    m_groupCache.clear();
}

// The total over all rows of the dataset, computed on first request and kept until
// invalidateSummaries(). An invalid result is kept too, because the cache is asked for the key and
// not for a valid value.
QVariant GridModel::footerValue(int column) const
{
    if (column < 0 || column >= gridColumnCount() || !m_ds || !m_ds->isActive())
        return QVariant();
    auto it = m_footerCache.constFind(column);
    if (it != m_footerCache.constEnd())
        return *it;
    const GridColumn& c = m_columns[size_t(column)];
    const int f = fieldOf(c.footerField.isEmpty() ? c.fieldName : c.footerField);
    const QVariant v = gridsummary::compute(*m_ds, f, c.footerKind, 0, datasetRowCount() - 1);
    m_footerCache.insert(column, v);
    return v;
}

QString GridModel::footerText(int column) const
{
    if (column < 0 || column >= gridColumnCount() || !m_ds)
        return QString();
    const GridColumn& c = m_columns[size_t(column)];
    const int f = fieldOf(c.footerField.isEmpty() ? c.fieldName : c.footerField);
    if (f < 0)
        return QString();
    const FieldInfo& info = m_ds->fieldInfo(f);
    // The column's own display format fits only its own field. When footerField names another
    // field, that field's format is used instead.
    const QString fieldFormat = f == c.fieldIndex && !c.displayFormat.isEmpty() ? c.displayFormat : info.displayFormat;
    return gridsummary::format(c.footerKind, c.footerFormat, info.def.type, fieldFormat, footerValue(column));
}

QVariant GridModel::groupSummaryValue(int g, int column) const
{
    if (g < 0 || g >= int(m_groups.size()) || column < 0 || column >= gridColumnCount())
        return QVariant();
    // Group and column packed into one key: group 3 and column 5 give 3 * 1048576 + 5 = 3145733.
    // Keys stay distinct as long as the column number is below 1048576.
    const qint64 key = (qint64(g) << 20) | column;
    auto it = m_groupCache.constFind(key);
    if (it != m_groupCache.constEnd())
        return *it;
    const GridColumn& c = m_columns[size_t(column)];
    const Group& gr = m_groups[size_t(g)];
    const QVariant v = gridsummary::compute(*m_ds, c.fieldIndex, c.groupKind, gr.first, gr.last);
    m_groupCache.insert(key, v);
    return v;
}

QString GridModel::groupSummaryText(int g, int column) const
{
    if (column < 0 || column >= gridColumnCount() || !m_ds)
        return QString();
    const GridColumn& c = m_columns[size_t(column)];
    if (c.fieldIndex < 0 || c.groupKind == SummaryKind::None)
        return QString();
    const FieldInfo& info = m_ds->fieldInfo(c.fieldIndex);
    const QString fieldFormat = c.displayFormat.isEmpty() ? info.displayFormat : c.displayFormat;
    return gridsummary::format(c.groupKind, c.groupFormat, info.def.type, fieldFormat, groupSummaryValue(g, column));
}

// ---------------------------------------------------------------- cells

int GridModel::datasetRowCount() const { return m_ds && m_ds->isActive() ? m_ds->recordCount() : 0; }

// The column here is a column of m_source, not of the grid; callers pass a column's sourceColumn,
// or 0 where only the row matters.
QModelIndex GridModel::sourceIndex(int datasetRow, int column) const
{
    if (!m_source)
        return QModelIndex();
    return m_source->indexForRow(datasetRow, column);
}

QVariant GridModel::cellValue(int datasetRow, int column) const
{
    if (column < 0 || column >= gridColumnCount() || datasetRow < 0 || datasetRow >= datasetRowCount())
        return QVariant();
    const int f = m_columns[size_t(column)].fieldIndex;
    return f < 0 ? QVariant() : m_ds->valueAt(datasetRow, f);
}

// Text for a cell by the first rule that fits: the shown name from the choices, the column's own
// format, the dataset's display text.
QString GridModel::cellText(int datasetRow, int column) const
{
    if (column < 0 || column >= gridColumnCount() || datasetRow < 0 || datasetRow >= datasetRowCount())
        return QString();
    const GridColumn& c = m_columns[size_t(column)];
    if (c.fieldIndex < 0)
        return QString();
    const FieldInfo& info = m_ds->fieldInfo(c.fieldIndex);
    if (!c.choices.isEmpty()) {
        // The stored value is trimmed before the comparison, so padding does not hide a choice. A
        // value that no choice lists is shown as it is.
        const QString value = m_ds->valueAt(datasetRow, c.fieldIndex).toString().trimmed();
        for (const auto& [stored, shown] : c.choices)
            if (stored == value)
                return shown;
        return value;
    }
    if (!c.displayFormat.isEmpty())
        return fieldvalue::format(info.def.type, c.displayFormat, m_ds->valueAt(datasetRow, c.fieldIndex));
    return m_ds->displayTextAt(datasetRow, c.fieldIndex);
}

// ---------------------------------------------------------------- mapping

GridModel::NodeKind GridModel::nodeKind(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return NodeKind::None;
    switch (tagOf(index.internalId())) {
    case TagData:
        return NodeKind::DataRow;
    case TagGroup:
        return NodeKind::GroupRow;
    case TagFooter:
        return NodeKind::GroupFooter;
    }
    return NodeKind::None;
}

int GridModel::datasetRow(const QModelIndex& index) const
{
    if (nodeKind(index) != NodeKind::DataRow)
        return -1;
    // Data ids hold the row number plus one, so dataset row 0 has id number 1.
    return numberOf(index.internalId()) - 1;
}

// For a group row or footer this is the group itself, for a data row its innermost group,
// otherwise -1.
int GridModel::groupOf(const QModelIndex& index) const
{
    const NodeKind k = nodeKind(index);
    if (k == NodeKind::GroupRow || k == NodeKind::GroupFooter)
        return numberOf(index.internalId());
    if (k == NodeKind::DataRow && isGrouped())
        return groupOfRow(datasetRow(index));
    return -1;
}

// Finds where a dataset row stands in the view. The result is invalid when the row is not on show,
// as under a collapsed group, so callers must test it.
QModelIndex GridModel::indexForDatasetRow(int r, int column) const
{
    if (r < 0 || r >= datasetRowCount() || column < 0 || column >= gridColumnCount())
        return QModelIndex();
    if (isTree()) {
        // In a tree the row number of an index counts among siblings, and only m_source knows
        // that; the dataset row goes into the id.
        const QModelIndex s = sourceIndex(r, 0);
        if (!s.isValid())
            return QModelIndex();
        return createIndex(s.row(), column, makeId(TagData, r + 1));
    }
    if (isGrouped()) {
        const int g = groupOfRow(r);
        if (g < 0 || !m_groups[size_t(g)].expanded || m_groupRow[size_t(g)] < 0)
            return QModelIndex();
        // The data rows of an open leaf group follow its group row without a gap. With the group
        // at view row 4 covering dataset rows 10-14, dataset row 12 stands at 4 + 1 + 12 - 10 = 7.
        return createIndex(m_groupRow[size_t(g)] + 1 + r - m_groups[size_t(g)].first, column, makeId(TagData, r + 1));
    }
    // m_rows follows the insert and remove signals, while datasetRowCount() reads the dataset
    // directly. Between the two signals they can differ, and a view must not get a row it has not
    // been told of.
    if (r >= m_rows)
        return QModelIndex();
    return createIndex(r, column, makeId(TagData, r + 1));
}

QModelIndex GridModel::indexForGroup(int g, int column) const
{
    if (g < 0 || g >= int(m_groupRow.size()) || column < 0 || column >= gridColumnCount() || m_groupRow[size_t(g)] < 0)
        return QModelIndex();
    return createIndex(m_groupRow[size_t(g)], column, makeId(TagGroup, g));
}

QModelIndex GridModel::indexForGroupFooter(int g, int column) const
{
    if (g < 0 || g >= int(m_footerRow.size()) || column < 0 || column >= gridColumnCount()
        || m_footerRow[size_t(g)] < 0)
        return QModelIndex();
    return createIndex(m_footerRow[size_t(g)], column, makeId(TagFooter, g));
}

QModelIndex GridModel::index(int row, int column, const QModelIndex& parent) const
{
    // During a reset the groups and row counts may not match the dataset, so no index is handed
    // out.
    if (row < 0 || column < 0 || column >= gridColumnCount() || m_inReset)
        return QModelIndex();
    if (isTree()) {
        if (!m_source)
            return QModelIndex();
        const QModelIndex sp = parent.isValid() ? sourceIndex(datasetRow(parent), 0) : QModelIndex();
        // Only column 0 has children, as is usual for Qt item models; rowCount() and hasChildren()
        // keep to the same rule.
        if (parent.isValid() && (parent.column() != 0 || !sp.isValid()))
            return QModelIndex();
        const QModelIndex s = m_source->index(row, 0, sp);
        if (!s.isValid())
            return QModelIndex();
        return createIndex(row, column, makeId(TagData, m_source->datasetRow(s) + 1));
    }
    if (parent.isValid())
        return QModelIndex();
    if (isGrouped()) {
        if (row >= int(m_list.size()))
            return QModelIndex();
        return createIndex(row, column, m_list[size_t(row)]);
    }
    if (row >= m_rows)
        return QModelIndex();
    return createIndex(row, column, makeId(TagData, row + 1));
}

// Only a tree has parents; group rows and the rows under them are all at the top level of this
// model. The parent index is always given in column 0.
QModelIndex GridModel::parent(const QModelIndex& child) const
{
    if (m_inReset || !isTree() || !m_source || nodeKind(child) != NodeKind::DataRow)
        return QModelIndex();
    const QModelIndex sp = m_source->parent(sourceIndex(datasetRow(child), 0));
    if (!sp.isValid())
        return QModelIndex();
    return createIndex(sp.row(), 0, makeId(TagData, m_source->datasetRow(sp) + 1));
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    if (m_inReset)
        return 0;
    if (isTree()) {
        if (!m_source || (parent.isValid() && parent.column() != 0))
            return 0;
        if (!parent.isValid())
            return m_source->rowCount();
        return m_source->rowCount(sourceIndex(datasetRow(parent), 0));
    }
    if (parent.isValid())
        return 0;
    // Grouped, this counts what is on show, with group rows and footers; flat, it counts the
    // dataset rows announced so far.
    return isGrouped() ? int(m_list.size()) : m_rows;
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return isTree() || !parent.isValid() ? gridColumnCount() : 0;
}

bool GridModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return rowCount() > 0;
    return isTree() && parent.column() == 0 && rowCount(parent) > 0;
}

// Answers by kind of row. Data rows take their text from the source or from cellText(), group rows
// give one text in column 0, and footers give the group's summaries.
QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || m_inReset || !m_ds)
        return QVariant();
    const NodeKind kind = nodeKind(index);
    const int col = index.column();
    if (col < 0 || col >= gridColumnCount())
        return QVariant();
    const GridColumn& c = m_columns[size_t(col)];
    if (role == NodeKindRole)
        return int(kind);
    switch (kind) {
    case NodeKind::DataRow: {
        const int r = datasetRow(index);
        if (r < 0 || r >= datasetRowCount())
            return QVariant();
        if (role == DatasetRowRole)
            return r;
        if (c.fieldIndex < 0)
            return QVariant();
        const FieldType type = m_ds->fieldInfo(c.fieldIndex).def.type;
        switch (role) {
        case Qt::DisplayRole:
            if (!c.choices.isEmpty())
                return cellText(r, col);
            // A Boolean without any format shows no text, because its value is given as a check
            // state below. A format on the column or the field brings the text back.
            if (type == FieldType::Boolean && c.displayFormat.isEmpty()
                && m_ds->fieldInfo(c.fieldIndex).displayFormat.isEmpty())
                return QVariant();
            // The source's own text serves while the column has no format; sourceIndex() needs the
            // source's column number here.
            if (c.displayFormat.isEmpty() && c.sourceColumn >= 0)
                return m_source->data(sourceIndex(r, c.sourceColumn), Qt::DisplayRole);
            return cellText(r, col);
        case Qt::EditRole:
            if (c.sourceColumn >= 0)
                return m_source->data(sourceIndex(r, c.sourceColumn), Qt::EditRole);
            return m_ds->valueAt(r, c.fieldIndex);
        case Qt::DecorationRole: {
            if (c.pictureFieldIndex < 0)
                return QVariant();
            const auto it = c.pictures.constFind(m_ds->valueAt(r, c.pictureFieldIndex).toString());
            return it == c.pictures.cend() ? QVariant() : QVariant(*it);
        }
        case Qt::CheckStateRole:
            // A Boolean shown through choices reads as text, so it gets no check box beside it.
            if (type != FieldType::Boolean || !c.choices.isEmpty())
                return QVariant();
            return m_ds->valueAt(r, c.fieldIndex).toBool() ? Qt::Checked : Qt::Unchecked;
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(effectiveAlignment(col));
        case Qt::FontRole:
            return c.hasFont ? QVariant(c.font) : QVariant();
        case Qt::ForegroundRole:
            return c.fontColor.isValid() ? QVariant(c.fontColor) : QVariant();
        case ValueRole:
            return m_ds->valueAt(r, c.fieldIndex);
        default:
            return QVariant();
        }
    }
    case NodeKind::GroupRow: {
        const int g = numberOf(index.internalId());
        if (role == GroupRole)
            return g;
        if (role == Qt::DisplayRole && col == 0)
            return groupRowText(g);
        return QVariant();
    }
    case NodeKind::GroupFooter: {
        const int g = numberOf(index.internalId());
        if (role == GroupRole)
            return g;
        if (role == Qt::DisplayRole)
            return groupSummaryText(g, col);
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(effectiveAlignment(col));
        return QVariant();
    }
    default:
        return QVariant();
    }
}

// Passes the edit to the source model; group rows, footers and columns unknown to the source
// refuse it. Nothing is signalled from here: onDataChanged() announces what m_source reports.
bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (nodeKind(index) != NodeKind::DataRow || !m_source)
        return false;
    const GridColumn& c = m_columns[size_t(index.column())];
    if (c.sourceColumn < 0)
        return false;
    return m_source->setData(sourceIndex(datasetRow(index), c.sourceColumn), value, role);
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    switch (nodeKind(index)) {
    case NodeKind::DataRow: {
        // The tree view asks for every row when it lays the rows out: the
        // flags of a column are worked out once and kept while the
        // dataset's read-only switch stays as it was.
        const size_t col = size_t(index.column());
        // A different size means that columns were added or removed, and the entries would then
        // belong to the wrong columns.
        if (m_flagCache.size() != m_columns.size())
            m_flagCache.assign(m_columns.size(), FlagCache());
        FlagCache& cache = m_flagCache[col];
        const bool dsReadOnly = m_ds && m_ds->isReadOnly();
        if (!cache.valid || cache.dataSetReadOnly != dsReadOnly) {
            const GridColumn& c = m_columns[col];
            Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (c.sourceColumn >= 0 && m_source) {
                // The source's word on children is dropped, because the shape is decided here:
                // outside a tree the flag is set for all rows, in a tree it stays off so that
                // nodes can open.
                fl = m_source->flags(sourceIndex(datasetRow(index), c.sourceColumn));
                fl &= ~Qt::ItemNeverHasChildren;
            }
            if (!isTree())
                fl |= Qt::ItemNeverHasChildren;
            cache = FlagCache{true, dsReadOnly, fl};
        }
        return cache.flags;
    }
    case NodeKind::GroupRow:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    case NodeKind::GroupFooter:
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    default:
        return Qt::NoItemFlags;
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= gridColumnCount())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return columnCaption(section);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_columns[size_t(section)].headerAlignment);
    default:
        return QVariant();
    }
}

// ---------------------------------------------------------------- source signals

void GridModel::onAboutToReset()
{
    if (!m_inReset) {
        m_inReset = true;
        beginResetModel();
    }
}

// Closes the reset. Columns are resolved before the groups are rebuilt, since rebuildGroups()
// reads m_groupFields, and the summaries are dropped after both.
void GridModel::onReset()
{
    m_flagCache.clear();
    resolveColumns();
    m_rows = datasetRowCount();
    rebuildGroups();
    invalidateSummaries();
    // Cleared before endResetModel(), because views ask for rows as soon as that signals, and
    // would still be told there are none.
    m_inReset = false;
    endResetModel();
    emit rowsRebuilt();
    emit summariesChanged();
    // Comes last, with the model whole again, because it may call applySort() and so start another
    // reset.
    syncSortFromDataSet();
}

// Only a flat grid can pass an insertion on with the same row numbers. With groups, one new row
// moves the row ranges of the groups behind it and may start a group of its own, so the whole
// model is reset; a tree is handled the same way.
void GridModel::onAboutToInsert(const QModelIndex& parent, int first, int last)
{
    if (isGrouped() || isTree() || parent.isValid()) {
        onAboutToReset();
        return;
    }
    beginInsertRows(QModelIndex(), first, last);
}

void GridModel::onInserted(const QModelIndex& parent, int first, int last)
{
    // m_inReset tells which way the matching AboutTo handler went, so that the reset or the
    // insertion it opened is the one that gets closed.
    if (m_inReset) {
        onReset();
        return;
    }
    Q_UNUSED(parent);
    // Both ends count: rows 3 to 5 add 3. The count changes between begin and end, as Qt requires.
    m_rows += last - first + 1;
    endInsertRows();
    invalidateSummaries();
    emit summariesChanged();
}

void GridModel::onAboutToRemove(const QModelIndex& parent, int first, int last)
{
    if (isGrouped() || isTree() || parent.isValid()) {
        onAboutToReset();
        return;
    }
    beginRemoveRows(QModelIndex(), first, last);
}

void GridModel::onRemoved(const QModelIndex& parent, int first, int last)
{
    if (m_inReset) {
        onReset();
        return;
    }
    Q_UNUSED(parent);
    m_rows -= last - first + 1;
    endRemoveRows();
    invalidateSummaries();
    emit summariesChanged();
}

// Passes changed cells on by dataset row, since the source's rows and columns are not the grid's.
// The full width of the row is reported, because several grid columns may depend on one field, for
// instance through pictures.
void GridModel::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    if (m_inReset || !m_source)
        return;
    // Dropped before the signals below, so that a footer painted in answer to them is computed
    // anew.
    invalidateSummaries();
    const int a = m_source->datasetRow(topLeft);
    const int b = m_source->datasetRow(bottomRight);
    if (a >= 0 && b >= 0 && gridColumnCount() > 0) {
        // In a tree the two corners may lie in either order by dataset row, so the range runs from
        // the smaller to the larger. Rows that are not on show have no index and are skipped.
        for (int r = std::min(a, b); r <= std::max(a, b); ++r) {
            const QModelIndex first = indexForDatasetRow(r, 0);
            if (first.isValid())
                emit dataChanged(first, indexForDatasetRow(r, gridColumnCount() - 1));
        }
    }
    emit summariesChanged();
}

} // namespace aq
