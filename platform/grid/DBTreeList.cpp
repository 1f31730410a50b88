/*
 * Hands the key and parent field names to the grid's model to form the tree, and finds a parent
 * row by going through model indexes and back.
 */
#include "platform/grid/DBTreeList.h"

#include <QTreeView>

namespace aq {

DBTreeList::DBTreeList(QWidget* parent) : DBGrid(parent, true)
{
    setGroupingEnabled(false);
    treeView()->setRootIsDecorated(true);
}

void DBTreeList::setTreeFields(const QString& keyField, const QString& parentField)
{
    m_key = keyField;
    m_parent = parentField;
    model()->setTree(keyField, parentField);
}

int DBTreeList::parentRow(int datasetRow) const
{
    const QModelIndex index = model()->indexForDatasetRow(datasetRow, 0);
    return model()->datasetRow(model()->parent(index));
}

} // namespace aq
