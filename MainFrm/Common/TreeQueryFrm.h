#pragma once
// TTreeQueryFrm: the list window with a side panel on the left holding up to
// two trees (areas and books, groups, companies and operators...) whose
// selection drives the list: the heir connects a tree's current row to its
// own condition for cdsDetail. The list ticks rows (the tick column is
// shown, with "全选" and "反选"), the navigation keys Home, Up, Down and End
// move through the list, and a fast-search row sits above the grid for the
// heirs that use it. Everything else is TQueryFrm's.
//
// The side panel is a group bar of two groups: RzGroup1 with dxDBTreeMaster
// on cdsMaster (shown, open) and RzGroup2 with dxDBTreeList1 on cdsMaster2
// (hidden until an heir shows it). The bar has three styles (目录风格,
// OutLook风格, 任务列表); the panel collapses by its hot spot and starts
// collapsed when the session says so (ShowSidePanel).

#include "MainFrm/Common/QueryFrm.h"

#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSplitter;
class QToolButton;
class QVBoxLayout;

namespace aq {

class DBTreeList;

/// One group of a GroupBar: a caption that opens and closes it, and its content.
class GroupBarGroup : public QWidget {
    Q_OBJECT
public:
    GroupBarGroup(const QString& caption, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    void setCaption(const QString& caption);
    QString caption() const;
    QToolButton* captionButton() const { return m_caption; }
    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    void setCaptionHeight(int height);
    int captionHeight() const;
    /// The height the group wants while it is open (the bar shares its room by it).
    void setOpenHeight(int height) { m_openHeight = height; }
    int openHeight() const { return m_openHeight; }

signals:
    void opened();
    void closed();

private:
    QToolButton* m_caption;
    QWidget* m_content;
    bool m_open = true;
    int m_openHeight = 160;
};

/// The side panel's group bar: groups stacked, each opened or closed.
class GroupBar : public QWidget {
    Q_OBJECT
public:
    enum class Style {
        CategoryView, ///< groups open and close on their own and share the bar's height
        OutLook,      ///< one group open at a time, filling the bar
        TaskList,     ///< groups open and close on their own, each at its own height
    };
    explicit GroupBar(QWidget* parent = nullptr);

    GroupBarGroup* addGroup(const QString& caption);
    const QList<GroupBarGroup*>& groups() const { return m_groups; }
    void setStyle(Style style);
    Style style() const { return m_style; }
    void setGroupBorderSize(int size);
    /// Shares the height among the visible open groups by the style.
    void arrange();

private:
    QVBoxLayout* m_layout;
    QList<GroupBarGroup*> m_groups;
    Style m_style = Style::CategoryView;
};

class TTreeQueryFrm : public TQueryFrm {
    Q_OBJECT
public:
    TTreeQueryFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent = nullptr);

    QSplitter* Splitter = nullptr;       ///< Panel4 | Panel1
    QWidget* Panel4 = nullptr;           ///< the side panel
    GroupBar* RzGroupBar1 = nullptr;
    GroupBarGroup* RzGroup1 = nullptr;
    GroupBarGroup* RzGroup2 = nullptr;
    DBTreeList* dxDBTreeMaster = nullptr; ///< on cdsMaster
    DBTreeList* dxDBTreeList1 = nullptr;  ///< on cdsMaster2
    ClientDataSet* cdsMaster = nullptr;
    ClientDataSet* cdsMaster2 = nullptr;
    QGroupBox* GroupBox1 = nullptr;      ///< "快速查找："
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* dxEdit1 = nullptr;
    QLineEdit* dxEdit2 = nullptr;
    QLineEdit* dxEdit3 = nullptr;
    QGroupBox* RzRadioGroup1 = nullptr;  ///< "查找" / "定位", hidden
    QRadioButton* rbFind = nullptr;
    QRadioButton* rbLocate = nullptr;
    QMenu* pmLeft = nullptr;
    QMenu* pmStyle = nullptr;

    QAction* ShowTree = nullptr;
    QAction* ActReList = nullptr;
    QAction* ActExpand = nullptr;
    QAction* ActCollapse = nullptr;
    QAction* ActFast = nullptr;
    QAction* ActCategoryView = nullptr;
    QAction* ActOutLook = nullptr;
    QAction* ActTaskList = nullptr;

    /// The side panel collapsed to the hot spot, or restored.
    void setSidePanelCollapsed(bool collapsed);
    bool sidePanelCollapsed() const;

    void FormCreate() override;
    void FormShow() override;
    void cdsDetailAfterScroll() override;
    virtual void ActReListExecute();
    virtual void ActExpandExecute();
    virtual void ActCollapseExecute();
    virtual void ActCategoryViewExecute();
    virtual void ActOutLookExecute();
    virtual void ActTaskListExecute();
    virtual void RzGroup1Open();
    virtual void RzGroup1Close();
    virtual void RzGroup2Open();
    virtual void actAuditExecute() {}
    virtual void actNAuditExecute() {}

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// The tree that has the focus, shown; null when none.
    DBTreeList* focusedTree() const;
    int m_restoreWidth = 200;
};

} // namespace aq
