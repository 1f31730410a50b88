/*
 * Shows folders, and files on request, as a tree that reads the disk lazily. FillTree makes the
 * top-level nodes; from then on the expand and collapse signals do the work, expanding reads a
 * folder's entries afresh and collapsing throws them away again. No node stores its path:
 * GetItemPath rebuilds it from the node texts, so the text of a lower node has to stay the plain
 * file name. SelectPath walks down by expanding one node after another, and isShown reads the
 * m_wanted it sets to decide which hidden folders appear.
 */
#include "handbench/FolderTree.h"

#include <QApplication>
#include <QCollator>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>

#include <algorithm>

namespace hb {

namespace {

// Entries the tree shows: folders and files, hidden ones too (each is
// checked below: only those on the way to the folder the tree was asked to
// open are shown), no special files.
const QDir::Filters kListed = QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden;

void sortNoCase(QStringList& names)
{
    // Stable, so names that differ only in case, such as "Data" and "data", keep the order in
    // which the directory listing gave them.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

// A folder that already ends in '/' gets no second one: "/" and "home" give "/home", "/home" and
// "u" give "/home/u".
QString joinPath(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

} // namespace

CFolderTree::CFolderTree(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    connect(this, &QTreeWidget::itemExpanded, this, &CFolderTree::onExpanded);
    connect(this, &QTreeWidget::itemCollapsed, this, &CFolderTree::onCollapsed);
}

void CFolderTree::addPlaceholder(QTreeWidgetItem* node)
{
    node->addChild(new QTreeWidgetItem(QStringList(QString())));
}

void CFolderTree::removeChildren(QTreeWidgetItem* node)
{
    // takeChildren only detaches the items, which then belong to the caller, so they are deleted
    // here.
    qDeleteAll(node->takeChildren());
}

int CFolderTree::FillTree(const QString& root, bool showFiles)
{
    clear();
    setRootIsDecorated(true);
    m_showFiles = showFiles;
    m_error.clear();
    if (!root.isEmpty()) {
        // Kept with a trailing '/', and set even when the folder then proves not to exist.
        m_root = root.endsWith(u'/') ? root : root + u'/';
        if (!QFileInfo(root).isDir()) {
            m_error = QStringLiteral("Error Getting Logical DriveStrings!");
            return 0;
        }
        QTreeWidgetItem* node = insertNode(nullptr, root, true);
        if (!node)
            return 0;
        fillChildren(node);
        return 1;
    }
    m_root.clear();
    const QFileInfoList drives = QDir::drives();
    if (drives.isEmpty()) {
        m_error = QStringLiteral("Error Getting Logical DriveStrings!");
        return 0;
    }
    for (const QFileInfo& drive : drives) {
        QTreeWidgetItem* node = insertNode(nullptr, drive.absoluteFilePath(), true);
        if (node && hasChildren(drive.absoluteFilePath()))
            addPlaceholder(node);
    }
    return 1;
}

QTreeWidgetItem* CFolderTree::insertNode(QTreeWidgetItem* parent, const QString& path, bool topLevel)
{
    static const QFileIconProvider icons;
    const QFileInfo info(path);
    QString text = path;
    // The size test keeps "/" whole, while "/data/" becomes "/data".
    if (text.size() > 1 && text.endsWith(u'/'))
        text.chop(1);
    if (!topLevel)
        text = info.fileName();
    auto* node = new QTreeWidgetItem(QStringList(text));
    node->setIcon(0, info.isDir() ? icons.icon(QFileIconProvider::Folder) : icons.icon(info));
    if (parent)
        parent->addChild(node);
    else
        addTopLevelItem(node);
    return node;
}

bool CFolderTree::isShown(const QFileInfo& entry) const
{
    if (!entry.isHidden())
        return true;
    // A hidden folder is shown when the folder the tree was asked to open
    // lies in it (data kept under ~/.local/share, a build in ~/.cache ...).
    if (m_wanted.isEmpty() || !entry.isDir())
        return false;
    const QString path = QDir::cleanPath(entry.absoluteFilePath());
    // The added '/' makes the match end at a whole name: with "/home/u/.cache2/x" wanted, the
    // hidden folder "/home/u/.cache" stays out, though its path is a prefix of the wanted one.
    return m_wanted == path || m_wanted.startsWith(path.endsWith(u'/') ? path : path + u'/');
}

// Applies the same filter and the same isShown test as fillChildren, so a node gets an expand
// button just when opening it would show something.
bool CFolderTree::hasChildren(const QString& path) const
{
    const QDir dir(path);
    for (const QFileInfo& e : dir.entryInfoList(kListed, QDir::Unsorted))
        if ((e.isDir() || m_showFiles) && isShown(e))
            return true;
    return false;
}

void CFolderTree::fillChildren(QTreeWidgetItem* node)
{
    const QString path = GetItemPath(node);
    const QDir dir(path);
    QStringList folders;
    QStringList files;
    for (const QFileInfo& e : dir.entryInfoList(kListed, QDir::Unsorted)) {
        if (!isShown(e))
            continue;
        if (e.isDir())
            folders << e.fileName();
        else if (m_showFiles)
            files << e.fileName();
    }
    sortNoCase(folders);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setUpdatesEnabled(false);
    for (const QString& name : folders) {
        const QString child = joinPath(path, name);
        QTreeWidgetItem* item = insertNode(node, child, false);
        if (hasChildren(child))
            addPlaceholder(item);
    }
    if (m_showFiles) {
        sortNoCase(files);
        for (const QString& name : files)
            insertNode(node, joinPath(path, name), false);
    }
    setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
}

void CFolderTree::onExpanded(QTreeWidgetItem* node)
{
    // Read afresh on every opening, so folders made meanwhile show up.
    removeChildren(node);
    fillChildren(node);
}

void CFolderTree::onCollapsed(QTreeWidgetItem* node)
{
    removeChildren(node);
    addPlaceholder(node);
}

// Collects the texts from the node up to its top-level ancestor, then joins them downwards: "/",
// "home", "u" give "/home/u". A null node gives an empty string.
QString CFolderTree::GetItemPath(const QTreeWidgetItem* node) const
{
    QStringList parts;
    for (const QTreeWidgetItem* n = node; n; n = n->parent())
        parts.prepend(n->text(0));
    if (parts.isEmpty())
        return {};
    QString path = parts.takeFirst();
    for (const QString& p : parts)
        path = joinPath(path, p);
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

bool CFolderTree::SelectPath(const QString& path)
{
    // cleanPath drops a trailing '/' and resolves "..", which gives the path the form GetItemPath
    // returns, so the two can be compared as text.
    QString wanted = QDir::cleanPath(path);
    if (wanted.isEmpty() || !QFileInfo(wanted).isDir())
        return false;
    // Remembered before any folder on the way is filled, so that hidden
    // folders on the way are shown (and stay shown when reopened).
    const QString before = m_wanted;
    m_wanted = wanted;
    // The top-level node the path lies under.
    QTreeWidgetItem* node = nullptr;
    QString rest;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = topLevelItem(i);
        const QString base = GetItemPath(top);
        if (wanted == base) {
            node = top;
            rest.clear();
            break;
        }
        // With the base "/" the prefix stays "/", and "/home/u" leaves the rest "home/u"; with the
        // base "/data", "/database" does not match.
        const QString prefix = base.endsWith(u'/') ? base : base + u'/';
        if (wanted.startsWith(prefix)) {
            node = top;
            rest = wanted.mid(prefix.size());
            break;
        }
    }
    if (!node) {
        m_wanted = before;
        return false;
    }
    QList<QTreeWidgetItem*> chain{node};
    const QStringList parts = rest.split(u'/', Qt::SkipEmptyParts);
    bool found = true;
    setUpdatesEnabled(false);
    auto open = [&](QTreeWidgetItem* n) {
        // Expanding an open node would emit no signal and so read nothing. Collapsing deletes the
        // node's children, so the next child is looked up only after this call.
        if (n->isExpanded())
            collapseItem(n);  // and open again below, filled afresh
        expandItem(n);
    };
    open(node);
    for (const QString& part : parts) {
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < node->childCount(); ++i) {
            if (node->child(i)->text(0) == part) {
                next = node->child(i);
                break;
            }
        }
        if (!next) {
            found = false;
            break;
        }
        node = next;
        open(node);
    }
    setUpdatesEnabled(true);
    // A folder missing on the way ends the walk; the nodes opened so far stay open.
    if (!found) {
        m_wanted = before;
        return false;
    }
    // The last folder itself stays as its opening left it; selecting it is what counts.
    setCurrentItem(node);
    scrollToItem(node);
    return true;
}

} // namespace hb
