#pragma once
// A Qt item model over a client dataset for the grids: one column per
// visible field, one row per visible dataset row (or a tree by a parent-key
// field). Boolean fields are check boxes; the tick field "Selected" is always
// checkable, other fields are editable when the model is set editable.
// Display formats are applied; edits go through the dataset as edit/post.

#include "platform/dataset/ClientDataSet.h"

#include <QAbstractItemModel>
#include <QPointer>

namespace aq {

class DataSetModel : public QAbstractItemModel {
    Q_OBJECT
public:
    /// Role giving the field's raw value (Decimal as aq::Decimal).
    static constexpr int ValueRole = Qt::UserRole + 1;

    explicit DataSetModel(ClientDataSet* dataSet, QObject* parent = nullptr);

    ClientDataSet* dataSet() const { return m_ds; }
    /// Tree by key: rows whose `parentField` equals another row's `keyField`
    /// are its children; rows without such a parent are top-level. Empty names: a table.
    void setTree(const QString& keyField, const QString& parentField);
    /// Lets the operator edit the stored, not read-only fields in place.
    void setEditable(bool editable);
    /// Rebuilds the columns after field visibility or labels changed.
    void refreshColumns();

    int fieldOfColumn(int column) const { return m_columns.value(column, -1); }
    int columnOfField(const QString& name) const;
    /// The dataset row (0-based, recNo - 1) an index stands for; -1 for the root.
    int datasetRow(const QModelIndex& index) const;
    QModelIndex indexForRow(int datasetRow, int column = 0) const;
    /// The text of the last refused edit (a required field, a bad value).
    const QString& lastError() const { return m_lastError; }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    bool isTree() const { return !m_keyField.isEmpty(); }
    bool isEditableField(int field) const;
    void rebuild();
    void rebuildTree();
    void onAboutToReset();
    void onReset();
    void onAboutToInsert(int first, int last);
    void onInserted(int first, int last);
    void onAboutToRemove(int first, int last);
    void onRemoved(int first, int last);
    void onRowChanged(int row);

    QPointer<ClientDataSet> m_ds;
    QList<int> m_columns;
    int m_rows = 0;
    bool m_editable = false;
    bool m_inReset = false;
    QString m_lastError;
    QString m_keyField;
    QString m_parentField;
    // Tree: per dataset row its parent row (-1 top level) and its position among its siblings.
    std::vector<int> m_parentOf;
    std::vector<int> m_rowInParent;
    std::vector<std::vector<int>> m_children; // index 0: top level; row r at r + 1
    std::vector<QVariant> m_parentKey;
};

} // namespace aq
