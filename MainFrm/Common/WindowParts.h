#pragma once
// Small pieces the base windows build alike: the zero-margin main layout,
// the tool bars, the actions with their shortcut and Tag, the standard
// icons, the record navigation, the "确认"/"取消" button panel of the
// dialogs' bottom row, and the side panel a splitter folds away. Each
// window keeps its own members; these only build and wire them.

#include <QKeySequence>
#include <QString>
#include <QStyle>
#include <functional>
#include <initializer_list>
#include <utility>

class QAction;
class QFrame;
class QHBoxLayout;
class QPushButton;
class QSplitter;
class QToolBar;
class QVBoxLayout;
class QWidget;

namespace aq {

class ClientDataSet;
class MessageSeam;

namespace parts {

/// The window's vertical layout without margins or spacing.
QVBoxLayout* makeMainLayout(QWidget* window);

/// A tool bar with text under 20×20 icons.
QToolBar* makeToolBar(QWidget* parent, const char* name);

/** An action of the window: caption, object name, the shortcut (bound to the
 *  window and its children) when one is given, and its "Tag". Added to the
 *  window so the shortcut works; the caller sets hints and the enabled state. */
QAction* makeAction(QWidget* window, const char* name, const QString& caption, const QKeySequence& key = {},
                    int tag = 0);

/// Gives each action the standard icon of the window's style.
void setStandardIcons(QWidget* window, std::initializer_list<std::pair<QAction*, QStyle::StandardPixmap>> icons);

/// Runs each action's handler when it is triggered (for as long as the context lives).
void connectActions(QObject* context, std::initializer_list<std::pair<QAction*, std::function<void()>>> handlers);

/** First, prior, next and last move the dataset `lines` names at the time of
 *  the click; nothing when it is closed, a failure is shown as "错误原因：". */
void connectNavigation(QObject* context, MessageSeam& messages, QAction* first, QAction* prior, QAction* next,
                       QAction* last, std::function<ClientDataSet*()> lines);

/// True the first time it is asked with this flag (FormCreate and FormShow run once).
inline bool firstTime(bool& done) {
    if (done)
        return false;
    done = true;
    return true;
}

/// Panel100: the buttons' frame, with a row layout without margins.
QFrame* makeButtonPanel(QWidget* parent);

/// A bottom row: a styled frame with a stretch and Panel100 on its right.
struct ButtonRow {
    QFrame* row = nullptr;
    QFrame* panel = nullptr; ///< Panel100
};
ButtonRow makeButtonRow(QWidget* parent, const QString& rowName);

/// "确认" (BitBtn1) and "取消" (BitBtn2) in Panel100; Enter does not press them.
struct OkCancel {
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};
OkCancel addOkCancel(QFrame* panel);

/** Folds the side panel (the splitter's first pane) away, giving its width to
 *  the second, or brings it back at `restoreWidth`; folding keeps the width
 *  it had there. False when the splitter has not two panes. */
bool foldSidePanel(QSplitter* splitter, bool folded, int& restoreWidth);
/// Whether the side panel is folded away (has no width).
bool sidePanelFolded(const QSplitter* splitter);

/// The wait cursor while an operation runs, restored however it ends.
struct Hourglass {
    Hourglass();
    ~Hourglass();
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};

} // namespace parts
} // namespace aq
