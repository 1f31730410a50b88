#pragma once
// CFolderTree: the PC side's folder tree. It shows the file system's roots
// (or one given root folder) and fills a folder's children only when the
// folder is opened, folders in name order without regard to case, and can
// open itself down to a path. A node that may have children but has not
// been filled carries one empty placeholder child, so it shows its expand
// button. Hidden entries are not shown, except the hidden folders on the
// way to the folder it was last asked to open (SelectPath): it opens any
// folder it is given. Paths use '/'; names compare exactly (the file system
// tells "Data" from "data").

#include <QTreeWidget>

namespace hb {

class CFolderTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit CFolderTree(QWidget* parent = nullptr);

    /// Rebuilds the tree: under @p root, or from the file system's roots
    /// when it is empty; @p showFiles lists files beside folders. Gives 1, or
    /// 0 when no root can be listed (errorText() says why).
    int FillTree(const QString& root = {}, bool showFiles = false);
    /// Opens the tree down to @p path and selects it; false (and the
    /// selection left as it was) when the folder does not exist or lies
    /// outside the tree.
    bool SelectPath(const QString& path);
    /// The full path of a node, without a trailing '/' (the root stays "/").
    QString GetItemPath(const QTreeWidgetItem* node) const;
    QString errorText() const { return m_error; }
    QString rootPath() const { return m_root; }

private:
    QTreeWidgetItem* insertNode(QTreeWidgetItem* parent, const QString& path, bool topLevel);
    bool hasChildren(const QString& path) const;
    /// Whether the tree shows an entry of a folder it fills.
    bool isShown(const class QFileInfo& entry) const;
    void fillChildren(QTreeWidgetItem* node);
    void onExpanded(QTreeWidgetItem* node);
    void onCollapsed(QTreeWidgetItem* node);
    static void addPlaceholder(QTreeWidgetItem* node);
    static void removeChildren(QTreeWidgetItem* node);

    QString m_error;
    QString m_root;
    bool m_showFiles = false;
    QString m_wanted; ///< the folder SelectPath last opened (or is opening)
};

} // namespace hb
