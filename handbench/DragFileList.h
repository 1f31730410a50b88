#pragma once
// CDragFileList: a file list (report view, four columns) with drag and drop
// between the two lists of the main window. A drag carries no file names:
// it offers a small block (a zero word that marks one of our lists, the
// selected count, one empty item record per selected row) under the tool's
// own format. A drop plants one empty placeholder row at the top of the
// target list, sets `dropped` and announces the insertion; the owner clears
// the flag, removes the placeholder and transfers the source list's
// selection. A list never drops on itself. Text from another program is
// answered with "List -- Source control not defined"; anything else (files
// from a file manager) is ignored.

#include <QTreeWidget>

class QMimeData;

namespace hb {

class MessageSeam;

/// The drop side of a list (the drop target the list registers).
class CFileDropTarget {
public:
    /// The MIME type under which our lists offer their drag block.
    static const char* format();
    /// The drag block: 8 bytes + 296 per selected row, zero-filled.
    static QByteArray dragBlock(int selectedCount);
};

class CDragFileList : public QTreeWidget {
    Q_OBJECT
public:
    explicit CDragFileList(int controlId, QWidget* parent = nullptr);

    int controlId() const { return m_controlId; }
    void setMessageSeam(MessageSeam* seam) { m_seam = seam; }

    /// Accepts drops from now on; gives true (it cannot fail here).
    bool RegisterDrop();

    /// Set by a drop on this list; the owner clears it.
    bool dropped = false;
    bool dragging() const { return m_dragging; }
    int draggedItem() const { return m_draggedItem; }
    int selectedCountAtDrag() const { return m_selectedCount; }

    /// The first half of a drag: remembers this list as the source and
    /// builds the data offered (the drag itself runs in startDrag).
    QMimeData* beginDrag();
    /// What a drop on this list does with @p data; true when it was handled
    /// (also when it did nothing because the list is the drag's source).
    bool handleDrop(const QMimeData* mime);

    /// The control id of the list where the last drag started (0: none yet).
    static int dragSource() { return s_dragSource; }
    static void resetDragSource() { s_dragSource = 0; }

signals:
    /// A drop inserted the placeholder row @p index.
    void itemInserted(int index);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool acceptable(const QMimeData* mime) const;

    int m_controlId;
    MessageSeam* m_seam = nullptr;
    bool m_dragging = false;
    int m_draggedItem = -1;
    int m_selectedCount = 0;
    QRect m_sourceRect;
    static int s_dragSource;
};

} // namespace hb
