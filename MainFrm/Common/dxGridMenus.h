#pragma once
// The grid popup menus: a right click on a column header shows the header
// menu (sort, group, hide, column chooser, alignment, best fit), a right
// click on a footer cell or a group footer cell the footer menu (the summary
// kind). One manager serves the whole program and shows the right menu for
// the point of the click; a click anywhere else shows nothing, so the window
// shows its own context menu.
//
// The menus pop up without blocking (QMenu::popup); their items can be read
// and triggered by tests after UpdateItems.

#include "platform/grid/GridTypes.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QMenu;

namespace aq {

class DBGrid;

/// One popup menu and the grid column it was opened for.
class TdxCustomDBGridPopupMenu : public QObject {
    Q_OBJECT
public:
    explicit TdxCustomDBGridPopupMenu(QObject* parent = nullptr);
    ~TdxCustomDBGridPopupMenu() override;

    QMenu* menu() const { return m_menu.get(); }
    DBGrid* grid() const { return m_grid; }
    int column() const { return m_column; }

    /// Creates the items (once, from the constructor of the heir).
    virtual void BuildItems() = 0;
    /// Checks and enables the items for the grid and column before showing.
    virtual void UpdateItems() = 0;
    /// Takes the grid and column, updates the items and pops up at a screen point.
    virtual void Popup(DBGrid* grid, int column, const QPoint& globalPos);
    /// Sets the grid and column and updates the items without showing (tests).
    void Prepare(DBGrid* grid, int column);

    /// Adds an item to the menu, or to a submenu.
    QAction* AddItem(const QString& caption, int tag, std::function<void()> handler, QMenu* submenu = nullptr);
    /// The item of a caption (sub-menus included), null when none.
    QAction* item(const QString& caption) const;

protected:
    std::unique_ptr<QMenu> m_menu;
    QPointer<DBGrid> m_grid;
    int m_column = -1;
};

/// The column header menu.
class TdxDBGridHeaderPopupMenu : public TdxCustomDBGridPopupMenu {
    Q_OBJECT
public:
    explicit TdxDBGridHeaderPopupMenu(QObject* parent = nullptr);
    void BuildItems() override;
    void UpdateItems() override;

private:
    void sortBy(ColumnSort order);
    void align(Qt::Alignment alignment);
    QAction* m_asc = nullptr;
    QAction* m_desc = nullptr;
    QAction* m_group = nullptr;
    QAction* m_hide = nullptr;
    QAction* m_chooser = nullptr;
    QMenu* m_alignMenu = nullptr;
    QAction* m_left = nullptr;
    QAction* m_right = nullptr;
    QAction* m_center = nullptr;
    QAction* m_fit = nullptr;
    QAction* m_fitAll = nullptr;
};

/// The footer menu: the summary kind of a footer cell or of a group footer item.
class TdxDBGridFooterPopupMenu : public TdxCustomDBGridPopupMenu {
    Q_OBJECT
public:
    explicit TdxDBGridFooterPopupMenu(QObject* parent = nullptr);
    void BuildItems() override;
    void UpdateItems() override;
    /// Group mode: opened on a group footer; the group whose footer was clicked.
    void setGroupFooter(bool groupFooter, int group = -1);
    bool isGroupFooter() const { return m_groupFooter; }
    int group() const { return m_group; }

private:
    void choose(SummaryKind kind);
    SummaryKind currentKind() const;
    QActionGroup* m_kinds = nullptr;
    bool m_groupFooter = false;
    int m_group = -1;
};

class TdxDBGridPopupMenuManager : public QObject {
    Q_OBJECT
public:
    explicit TdxDBGridPopupMenuManager(QObject* parent = nullptr);
    ~TdxDBGridPopupMenuManager() override;

    /// The program's manager: created on first use, released when the program ends.
    static TdxDBGridPopupMenuManager& Instance();

    TdxDBGridHeaderPopupMenu* headerMenu() const { return m_header.get(); }
    TdxDBGridFooterPopupMenu* footerMenu() const { return m_footer.get(); }

    /// Shows the menu for a right click at the cursor; true when a menu was shown.
    bool ShowGridMenu(DBGrid* grid);
    /// The same for a point on the screen.
    bool ShowGridMenu(DBGrid* grid, const QPoint& globalPos);

private:
    std::unique_ptr<TdxDBGridHeaderPopupMenu> m_header;
    std::unique_ptr<TdxDBGridFooterPopupMenu> m_footer;
};

} // namespace aq
