#pragma once
// Every action of the main window in one table: name, function code (Tag),
// category, menu, caption, hint and what it opens. The main window builds
// its QActions and menus from it; the navigation page and the to-do list
// find actions here by name or by code. Nothing here knows about widgets.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace aq {

enum class ActionKind {
    MdiChild,     ///< rights check, then a child window of the frame
    ShowDlg,      ///< rights check, then the window shown modally and freed
    ShowEditDlg,  ///< rights check, then an edit dialog in a mode with a key condition
    Modal,        ///< rights check, then a dialog preset by the handler, shown modally
    Nothing,      ///< a handler that does nothing
    NoHandler,    ///< no handler at all: shown disabled
    About,
    EditPass,
    ReLogin,
    Exit,
    HelpContents,
    Navigate,
    Cascade,
    TileHorizontal,
    TileVertical,
    CloseActive,
    MinimizeAll,
};

struct ActionDef {
    const char* name;
    int tag;                 ///< function code; 0 needs no right
    const char* category;
    const char* menu;        ///< caption of the top-level menu, or null
    const char* caption;
    const char* hint;        ///< null: none
    const char* shortcut;    ///< key sequence text, or null
    bool rightsCheck;        ///< the handler runs CheckPower with the tag first
    ActionKind kind;
    const char* windowClass; ///< what it opens, or null
    const char* editMode;    ///< ShowEditDlg: "A", "M", "C" or "Q"
    const char* keyWhere;    ///< ShowEditDlg: the key condition
    const char* firstField;  ///< ShowEditDlg: first-field value ("0" or "''")
    const char* preset;      ///< what the opener presets on the window, "name=value;..."
    bool skipWhileBusy;      ///< does nothing at all while the hourglass cursor shows
    bool hiddenAtStart;      ///< hidden until its code is granted
    /// The code the handler's rights check uses when it differs from the
    /// tag: an always-visible action that opens a window guarded elsewhere
    /// by a code still needs that code. -1: the tag.
    int checkCode = -1;
    /// Shown whatever the operator's rights (exit, re-login), and so is the
    /// menu that holds it.
    bool alwaysThere = false;

    int rightsCode() const { return checkCode >= 0 ? checkCode : tag; }

    QString nameText() const { return QString::fromUtf8(name); }
    QString captionText() const { return QString::fromUtf8(caption); }
    QString hintText() const { return hint ? QString::fromUtf8(hint) : QString(); }
    QString windowClassText() const { return windowClass ? QString::fromUtf8(windowClass) : QString(); }
    bool hasHandler() const { return kind != ActionKind::NoHandler; }
};

struct MenuDef {
    int tag;                 ///< 0 for the window menu
    const char* caption;
    QStringList items;       ///< action names in order; "-" is a separator
};

/// The whole action list in its order and the menus built on it.
class ActionTable {
public:
    static const QList<ActionDef>& actions();
    static const QList<MenuDef>& menus();
    /// The banner's image buttons, left to right, then the right-hand one.
    static QStringList bannerActions();

    static const ActionDef* byName(const QString& name);
    /** The function's name as the operator reads it: the caption, or for
     *  the few actions whose caption is only their code name a Chinese name
     *  of what they open. */
    static QString functionName(const ActionDef& action);
    /// The first action in list order whose tag equals the code (null when none).
    static const ActionDef* firstByTag(int code);
};

/// Which menus and actions an operator sees: a coded top-level menu or
/// action is visible exactly when its code is granted; code 0 and the
/// window menu keep their design-time state. Exit and re-login are always
/// there, and with them their menu (showing only what else is granted).
class ActionVisibility {
public:
    explicit ActionVisibility(const QSet<int>& granted) : m_granted(granted) {}
    bool menuVisible(const MenuDef& menu) const
    {
        if (menu.tag == 0 || m_granted.contains(menu.tag))
            return true;
        for (const QString& item : menu.items)
            if (const ActionDef* a = ActionTable::byName(item); a && a->alwaysThere)
                return true;
        return false;
    }
    bool actionVisible(const ActionDef& action) const
    {
        if (action.alwaysThere)
            return true;
        if (action.tag == 0)
            return !action.hiddenAtStart;
        return m_granted.contains(action.tag);
    }
    /// An action without a handler is shown disabled.
    static bool actionEnabled(const ActionDef& action) { return action.hasHandler(); }

private:
    QSet<int> m_granted;
};

} // namespace aq
