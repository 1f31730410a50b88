/*
 * Presents a client dataset to Qt views, either as a flat table or as a tree built from a key
 * field and a parent field. Cell values are read from the dataset on demand; the model itself
 * keeps the list of visible fields, a row count and, for a tree, vectors indexed by dataset row.
 * The dataset announces changes in before and after pairs, which become the matching begin and end
 * calls, and the cached state is updated between the two. Edits go to the dataset, and views learn
 * of the result through its signals.
 */
#include "platform/dataset/DataSetModel.h"

#include "platform/dataset/FieldValue.h"

#include <QHash>

namespace aq {

DataSetModel::DataSetModel(ClientDataSet* ds, QObject* parent) : QAbstractItemModel(parent), m_ds(ds)
{
    connect(ds, &ClientDataSet::aboutToReset, this, &DataSetModel::onAboutToReset);
    connect(ds, &ClientDataSet::resetDone, this, &DataSetModel::onReset);
    connect(ds, &ClientDataSet::aboutToInsertRows, this, &DataSetModel::onAboutToInsert);
    connect(ds, &ClientDataSet::rowsInserted, this, &DataSetModel::onInserted);
    connect(ds, &ClientDataSet::aboutToRemoveRows, this, &DataSetModel::onAboutToRemove);
    connect(ds, &ClientDataSet::rowsRemoved, this, &DataSetModel::onRemoved);
    connect(ds, &ClientDataSet::rowChanged, this, &DataSetModel::onRowChanged);
    rebuild();
}

// Tree mode needs both names, because isTree() tests only the key field. An empty parent field
// therefore clears the key as well and gives a table.
void DataSetModel::setTree(const QString& keyField, const QString& parentField)
{
    beginResetModel();
    m_keyField = keyField;
    m_parentField = parentField.isEmpty() ? QString() : parentField;
    if (m_parentField.isEmpty())
        m_keyField.clear();
    rebuild();
    endResetModel();
}

void DataSetModel::setEditable(bool editable) { m_editable = editable; }

void DataSetModel::refreshColumns()
{
    beginResetModel();
    rebuild();
    endResetModel();
}

int DataSetModel::columnOfField(const QString& name) const
{
    if (!m_ds)
        return -1;
    // The list holds only visible field indices from 0 up, so a hidden field or a negative index
    // gives -1.
    return int(m_columns.indexOf(m_ds->fieldIndex(name)));
}

void DataSetModel::rebuild()
{
    m_columns.clear();
    m_rows = 0;
    if (!m_ds)
        return;
    for (int i = 0; i < m_ds->fieldCount(); ++i) {
        if (m_ds->fieldInfo(i).visible)
            m_columns << i;
    }
    // An inactive dataset still shows its columns, but no rows.
    m_rows = m_ds->isActive() ? m_ds->recordCount() : 0;
    rebuildTree();
}

// Works from m_rows, so the callers set that first. Siblings keep their dataset order.
void DataSetModel::rebuildTree()
{
    m_parentOf.clear();
    m_rowInParent.clear();
    m_children.clear();
    m_parentKey.clear();
    if (!isTree() || !m_ds)
        return;
    const int keyField = m_ds->fieldIndex(m_keyField);
    const int parentField = m_ds->fieldIndex(m_parentField);
    const int n = m_rows;
    m_parentOf.assign(size_t(n), -1);
    m_rowInParent.assign(size_t(n), 0);
    // Slot 0 holds the top-level rows and slot r + 1 the children of row r, so a parent of -1
    // needs no special case.
    m_children.assign(size_t(n) + 1, {});
    m_parentKey.assign(size_t(n), QVariant());
    // Without both fields no links can be made, so every row is listed at top level.
    if (keyField < 0 || parentField < 0) {
        for (int r = 0; r < n; ++r) {
            m_rowInParent[size_t(r)] = r;
            m_children[0].push_back(r);
        }
        return;
    }
    // Keys are matched as text, so the two fields need not share a type. Null keys are left out,
    // and of rows with the same key the last one gets the children.
    QHash<QString, int> byKey;
    for (int r = 0; r < n; ++r) {
        const QVariant k = m_ds->valueAt(r, keyField);
        if (!k.isNull())
            byKey.insert(fieldvalue::toText(m_ds->fieldInfo(keyField).def.type, k), r);
    }
    for (int r = 0; r < n; ++r) {
        const QVariant pk = m_ds->valueAt(r, parentField);
        m_parentKey[size_t(r)] = pk;
        if (pk.isNull())
            continue;
        const int p = byKey.value(fieldvalue::toText(m_ds->fieldInfo(parentField).def.type, pk), -1);
        // A row naming itself becomes top level, as does one whose parent key matches no row.
        m_parentOf[size_t(r)] = p == r ? -1 : p;
    }
    // A parent chain that runs in a circle would make rows unreachable: cut it.
    std::vector<int> stamp(size_t(n), -1);
    // Each walk stamps the rows it visits with its starting row. Meeting its own stamp again means
    // a circle, while an older stamp means that chain was already checked. With parents 0 to 1, 1
    // to 2 and 2 to 0, the walk from 0 returns to 0 and makes it top level, leaving 2 under 0 and
    // 1 under 2.
    for (int r = 0; r < n; ++r) {
        int cur = r;
        while (cur >= 0 && stamp[size_t(cur)] == -1) {
            stamp[size_t(cur)] = r;
            cur = m_parentOf[size_t(cur)];
        }
        if (cur >= 0 && stamp[size_t(cur)] == r)
            m_parentOf[size_t(cur)] = -1;
    }
    for (int r = 0; r < n; ++r) {
        auto& list = m_children[size_t(m_parentOf[size_t(r)] + 1)];
        m_rowInParent[size_t(r)] = int(list.size());
        list.push_back(r);
    }
}

int DataSetModel::datasetRow(const QModelIndex& index) const
{
    if (!index.isValid())
        return -1;
    // Tree indexes carry the dataset row plus 1 as internal id, since their row() is only the
    // position among siblings.
    return isTree() ? int(index.internalId()) - 1 : index.row();
}

QModelIndex DataSetModel::indexForRow(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns.size())
        return QModelIndex();
    if (!isTree())
        return createIndex(row, column);
    return createIndex(m_rowInParent[size_t(row)], column, quintptr(row + 1));
}

QModelIndex DataSetModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= m_columns.size())
        return QModelIndex();
    if (!isTree()) {
        if (parent.isValid() || row >= m_rows)
            return QModelIndex();
        return createIndex(row, column);
    }
    const int p = parent.isValid() ? datasetRow(parent) : -1;
    // Also catches empty vectors, when there is no dataset.
    if (p + 1 >= int(m_children.size()))
        return QModelIndex();
    const auto& list = m_children[size_t(p + 1)];
    if (row >= int(list.size()))
        return QModelIndex();
    return createIndex(row, column, quintptr(list[size_t(row)] + 1));
}

QModelIndex DataSetModel::parent(const QModelIndex& child) const
{
    if (!isTree() || !child.isValid())
        return QModelIndex();
    const int r = datasetRow(child);
    if (r < 0 || r >= int(m_parentOf.size()))
        return QModelIndex();
    const int p = m_parentOf[size_t(r)];
    if (p < 0)
        return QModelIndex();
    // Parents are given in column 0, the only column for which rowCount() reports children.
    return createIndex(m_rowInParent[size_t(p)], 0, quintptr(p + 1));
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    if (!isTree())
        return parent.isValid() ? 0 : m_rows;
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const int p = parent.isValid() ? datasetRow(parent) : -1;
    if (p + 1 >= int(m_children.size()))
        return 0;
    return int(m_children[size_t(p + 1)].size());
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    if (!isTree() && parent.isValid())
        return 0;
    return int(m_columns.size());
}

bool DataSetModel::isEditableField(int field) const
{
    if (!m_ds || m_ds->isReadOnly())
        return false;
    const FieldInfo& f = m_ds->fieldInfo(field);
    if (!f.isStored() || f.readOnly)
        return false;
    // The tick field can be changed even when the model is not editable, but not in a read-only
    // dataset or when the field itself is read-only or not stored.
    if (f.def.type == FieldType::Boolean && f.def.name.compare(QLatin1String("Selected"), Qt::CaseInsensitive) == 0)
        return true;
    return m_editable;
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    // During a reset the cached rows and columns may no longer match the dataset, so nothing is
    // read.
    if (!m_ds || !index.isValid() || m_inReset)
        return QVariant();
    const int row = datasetRow(index);
    const int field = fieldOfColumn(index.column());
    if (row < 0 || row >= m_rows || row >= m_ds->recordCount() || field < 0)
        return QVariant();
    const FieldInfo& f = m_ds->fieldInfo(field);
    switch (role) {
    case Qt::DisplayRole:
        // The check box alone shows the value unless a display format supplies text.
        if (f.def.type == FieldType::Boolean && f.displayFormat.isEmpty())
            return QVariant();
        return m_ds->displayTextAt(row, field);
    case Qt::EditRole: {
        const QVariant v = m_ds->valueAt(row, field);
        if (f.def.type == FieldType::Decimal && !v.isNull())
            return v.value<Decimal>().toString();
        return v;
    }
    case ValueRole:
        return m_ds->valueAt(row, field);
    case Qt::CheckStateRole:
        if (f.def.type != FieldType::Boolean)
            return QVariant();
        return m_ds->valueAt(row, field).toBool() ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        if (fieldvalue::isNumeric(f.def.type))
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return QVariant();
    default:
        return QVariant();
    }
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!m_ds || !index.isValid())
        return false;
    const int row = datasetRow(index);
    const int field = fieldOfColumn(index.column());
    if (row < 0 || row >= m_rows || field < 0 || !isEditableField(field))
        return false;
    const FieldInfo& f = m_ds->fieldInfo(field);
    QVariant v = value;
    if (role == Qt::CheckStateRole) {
        if (f.def.type != FieldType::Boolean)
            return false;
        // The state may arrive as the enum or as its number. Checked is 2, so a partial state of 1
        // is stored as false.
        v = value.value<Qt::CheckState>() == Qt::Checked || value.toInt() == Qt::Checked;
    } else if (role != Qt::EditRole) {
        return false;
    }
    // Only dataset errors become a refused edit with a text for lastError(); other exceptions pass
    // on to the caller.
    try {
        m_ds->setValueAt(row, field, v);
    } catch (const DataSetError& e) {
        m_lastError = e.message();
        return false;
    }
    m_lastError.clear();
    return true;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || !m_ds)
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!isTree())
        fl |= Qt::ItemNeverHasChildren;
    const int field = fieldOfColumn(index.column());
    if (field >= 0 && isEditableField(field)) {
        if (m_ds->fieldInfo(field).def.type == FieldType::Boolean)
            fl |= Qt::ItemIsUserCheckable;
        else
            fl |= Qt::ItemIsEditable;
    }
    return fl;
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !m_ds)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    const int field = fieldOfColumn(section);
    return field < 0 ? QVariant() : QVariant(m_ds->fieldInfo(field).label());
}

void DataSetModel::onAboutToReset()
{
    // Set first, because beginResetModel() emits a signal whose receivers may ask for data.
    m_inReset = true;
    beginResetModel();
}

void DataSetModel::onReset()
{
    rebuild();
    // Cleared before endResetModel(), or views reading at that moment would get empty values.
    m_inReset = false;
    endResetModel();
}

void DataSetModel::onAboutToInsert(int first, int last)
{
    // An insertion shifts the row numbers held in the internal ids and may change parents, so a
    // tree is reset as a whole.
    if (isTree())
        beginResetModel();
    else
        beginInsertRows(QModelIndex(), first, last);
}

void DataSetModel::onInserted(int first, int last)
{
    if (isTree()) {
        m_rows = m_ds->recordCount();
        rebuildTree();
        endResetModel();
        return;
    }
    // Both bounds are inclusive: first 3 and last 5 add three rows.
    m_rows += last - first + 1;
    endInsertRows();
}

void DataSetModel::onAboutToRemove(int first, int last)
{
    // Removal renumbers the later rows too, so a tree is reset here as well.
    if (isTree())
        beginResetModel();
    else
        beginRemoveRows(QModelIndex(), first, last);
}

void DataSetModel::onRemoved(int first, int last)
{
    if (isTree()) {
        m_rows = m_ds->recordCount();
        rebuildTree();
        endResetModel();
        return;
    }
    m_rows -= last - first + 1;
    endRemoveRows();
}

void DataSetModel::onRowChanged(int row)
{
    if (row < 0 || row >= m_rows || m_columns.isEmpty())
        return;
    if (isTree()) {
        const int parentField = m_ds->fieldIndex(m_parentField);
        const int keyField = m_ds->fieldIndex(m_keyField);
        Q_UNUSED(keyField);
        // Compared with the parent key noted at the last rebuild; a difference means the row moves
        // to another branch, which is handled as a reset.
        if (parentField >= 0 && !fieldvalue::equal(m_ds->valueAt(row, parentField), m_parentKey[size_t(row)])) {
            beginResetModel();
            rebuildTree();
            endResetModel();
            return;
        }
    }
    // The signal names only the row, so all its columns are reported as changed.
    emit dataChanged(indexForRow(row, 0), indexForRow(row, int(m_columns.size()) - 1));
}

} // namespace aq
