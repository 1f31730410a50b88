#pragma once
// DBTreeList: the grid over a tree of rows (the areas and books of the side
// panels, the group tree of the operator picker, the settings dialog's
// lists): rows whose parent field equals another row's key field are its
// children. Everything else is DBGrid's; grouping is off.

#include "platform/grid/DBGrid.h"

namespace aq {

class DBTreeList : public DBGrid {
    Q_OBJECT
public:
    explicit DBTreeList(QWidget* parent = nullptr);

    /// The key and parent fields that make the tree.
    void setTreeFields(const QString& keyField, const QString& parentField);
    const QString& keyFieldName() const { return m_key; }
    const QString& parentFieldName() const { return m_parent; }
    /// The dataset row of a row's parent, -1 at the top.
    int parentRow(int datasetRow) const;
    QTreeView* treeView() const { return DBGrid::treeView(); }

private:
    QString m_key;
    QString m_parent;
};

} // namespace aq
