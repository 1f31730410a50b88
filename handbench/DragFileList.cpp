/*
 * Lets a file list start a drag and take a drop from another such list. The source stores its
 * control id in a static shared by the lists and offers a block that carries only a marker and a
 * count. The target checks that id and the block, then inserts a selected placeholder row and
 * signals it, leaving the transfer itself to the owner. RegisterDrop() has to be called before a
 * list receives drops.
 */
#include "handbench/DragFileList.h"

#include "handbench/MessageSeam.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QtEndian>

namespace hb {

// Shared by all lists; it keeps the last source's id after the drag ends, until another drag
// starts or resetDragSource() is called.
int CDragFileList::s_dragSource = 0;

namespace {

// Two 32-bit little-endian words: the zero marker and the selected count.
constexpr int kHeader = 8;
constexpr int kItemSlot = 296;
constexpr int kItemRecord = 40;
constexpr int kTextCapacity = 255;

} // namespace

const char* CFileDropTarget::format()
{
    return "application/x-handbench-list-items";
}

QByteArray CFileDropTarget::dragBlock(int selectedCount)
{
    // Three selected rows give 8 + 3 * 296 = 896 bytes. The zero fill matters, as only the header
    // and one field of the first slot are written afterwards.
    QByteArray block(kHeader + kItemSlot * qMax(selectedCount, 0), '\0');
    // A zero word marks the block as coming from one of our lists.
    qToLittleEndian<quint32>(0, block.data());
    qToLittleEndian<quint32>(quint32(selectedCount), block.data() + 4);
    if (selectedCount > 0) {
        // One item record (mask 0, item 0, text capacity 255) in the first slot,
        // inserted by a drop as it stands apart from its index.
        char* record = block.data() + kHeader;
        qToLittleEndian<qint32>(kTextCapacity, record + 24);
        static_assert(kItemRecord <= kItemSlot);
    }
    return block;
}

CDragFileList::CDragFileList(int controlId, QWidget* parent) : QTreeWidget(parent), m_controlId(controlId)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // Must come after setDragDropMode, which turns accepting drops on for the DragDrop mode.
    setAcceptDrops(false);
}

bool CDragFileList::RegisterDrop()
{
    setAcceptDrops(true);
    // In a scroll area the drag events arrive at the viewport, so it has to accept drops as well.
    viewport()->setAcceptDrops(true);
    return true;
}

// The caller owns the returned data; startDrag() passes it to the QDrag.
QMimeData* CDragFileList::beginDrag()
{
    s_dragSource = m_controlId;
    // -1 when the list has no current row.
    m_draggedItem = currentIndex().isValid() ? currentIndex().row() : -1;
    m_dragging = true;
    m_selectedCount = int(selectedItems().size());
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(CFileDropTarget::format()), CFileDropTarget::dragBlock(m_selectedCount));
    m_sourceRect = QRect(mapToGlobal(QPoint(0, 0)), size());
    return mime;
}

void CDragFileList::startDrag(Qt::DropActions)
{
    QMimeData* mime = beginDrag();
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // Blocks until the drag is over, so dragging() is true during a drop on the other list. Move
    // is the default action.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    m_dragging = false;
}

bool CDragFileList::acceptable(const QMimeData* mime) const
{
    // Text is let through so that handleDrop() gets the chance to answer it with its message.
    return mime && (mime->hasFormat(QString::fromLatin1(CFileDropTarget::format())) || mime->hasText());
}

void CDragFileList::dragEnterEvent(QDragEnterEvent* event)
{
    if (!acceptable(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(event->modifiers() & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void CDragFileList::dragMoveEvent(QDragMoveEvent* event)
{
    if (!acceptable(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(event->modifiers() & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void CDragFileList::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
}

void CDragFileList::dropEvent(QDropEvent* event)
{
    if (handleDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

bool CDragFileList::handleDrop(const QMimeData* mime)
{
    // Tested ahead of the data, so a drop back on the source counts as handled and changes
    // nothing.
    if (s_dragSource == m_controlId)
        return true;  // a list does not drop on itself
    if (!mime)
        return false;
    const QString ours = QString::fromLatin1(CFileDropTarget::format());
    if (!mime->hasFormat(ours)) {
        // Plain text from another program is not ours to place; files from
        // a file manager (which come as URLs) are ignored.
        if (mime->hasText() && !mime->hasUrls() && m_seam)
            m_seam->showMessage(QString(), QStringLiteral("List -- Source control not defined"), BoxIcon::None);
        return false;
    }
    const QByteArray block = mime->data(ours);
    // The size test comes first because reading the marker needs at least the header to be
    // present.
    if (block.size() < kHeader || qFromLittleEndian<quint32>(block.constData()) != 0) {
        if (m_seam)
            m_seam->showMessage(QString(), QStringLiteral("List -- Source control not defined"), BoxIcon::None);
        return false;
    }
    // Set before itemInserted is emitted, so a directly connected owner already sees the flag.
    dropped = true;
    auto* placeholder = new QTreeWidgetItem(QStringList(QString()));
    insertTopLevelItem(0, placeholder);
    // Leaves the placeholder as the only selected row.
    clearSelection();
    placeholder->setSelected(true);
    emit itemInserted(0);
    return true;
}

} // namespace hb
