/*
 * Builds the pieces that several base windows share and hands them back as plain pointers, so the
 * calling window keeps them in its own members. Widgets and actions are created with a Qt parent,
 * which owns and deletes them. The connect helpers copy the handlers into the connections and tie
 * them to a context object. The splitter helpers hold no state: the width to come back to lives
 * with the caller.
 */
#include "MainFrm/Common/WindowParts.h"

#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/PublicVar.h"
#include "platform/dataset/ClientDataSet.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace aq::parts {

QVBoxLayout* makeMainLayout(QWidget* window) {
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

QToolBar* makeToolBar(QWidget* parent, const char* name) {
    auto* bar = new QToolBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(20, 20));
    return bar;
}

QAction* makeAction(QWidget* window, const char* name, const QString& caption, const QKeySequence& key, int tag) {
    auto* a = new QAction(caption, window);
    a->setObjectName(QString::fromLatin1(name));
    // An action without a key keeps Qt's default shortcut context. One with a key reacts while the
    // focus is in the window or its children.
    if (!key.isEmpty()) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    a->setProperty("Tag", tag);
    window->addAction(a);
    return a;
}

void setStandardIcons(QWidget* window, std::initializer_list<std::pair<QAction*, QStyle::StandardPixmap>> icons) {
    for (const auto& [action, icon] : icons)
        action->setIcon(window->style()->standardIcon(icon));
}

// The list ends with the call, so each connection holds its own copy of the handler. The wrapping
// lambda also drops the checked flag that triggered passes.
void connectActions(QObject* context, std::initializer_list<std::pair<QAction*, std::function<void()>>> handlers) {
    for (const auto& [action, handler] : handlers)
        QObject::connect(action, &QAction::triggered, context, [handler = handler] { handler(); });
}

void connectNavigation(QObject* context, MessageSeam& messages, QAction* first, QAction* prior, QAction* next,
                       QAction* last, std::function<ClientDataSet*()> lines) {
    const std::pair<QAction*, void (ClientDataSet::*)()> navigation[] = {
        {first, &ClientDataSet::first}, {prior, &ClientDataSet::prior},
        {next, &ClientDataSet::next},   {last, &ClientDataSet::last}};
    for (const auto& [action, op] : navigation) {
        // The member pointer is copied because the table is local. The message seam is held by
        // reference and must outlive the context.
        QObject::connect(action, &QAction::triggered, context, [&messages, lines, op = op] {
            // Asked again on each click, so the window may switch datasets; the function must not
            // return null, as the result is used at once.
            ClientDataSet* ds = lines();
            if (!ds->isActive())
                return;
            try {
                (ds->*op)();
            } catch (const std::exception& e) {
                ShowHintError(messages, QStringLiteral("错误原因：") + exceptionText(e));
            }
        });
    }
}

QFrame* makeButtonPanel(QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("Panel100"));
    auto* buttons = new QHBoxLayout(panel);
    buttons->setContentsMargins(0, 0, 0, 0);
    return panel;
}

ButtonRow makeButtonRow(QWidget* parent, const QString& rowName) {
    ButtonRow r;
    r.row = new QFrame(parent);
    r.row->setObjectName(rowName);
    r.row->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(r.row);
    layout->addStretch(1);
    r.panel = makeButtonPanel(r.row);
    layout->addWidget(r.panel);
    return r;
}

// The panel must already have a layout, as one from makeButtonPanel has.
OkCancel addOkCancel(QFrame* panel) {
    OkCancel b;
    b.ok = new QPushButton(QStringLiteral("确认"), panel);
    b.ok->setObjectName(QStringLiteral("BitBtn1"));
    b.ok->setAutoDefault(false);
    b.cancel = new QPushButton(QStringLiteral("取消"), panel);
    b.cancel->setObjectName(QStringLiteral("BitBtn2"));
    b.cancel->setAutoDefault(false);
    panel->layout()->addWidget(b.ok);
    panel->layout()->addWidget(b.cancel);
    return b;
}

// With sizes 200 and 600, folding stores 200 and sets 0 and 800; unfolding sets 200 and 600 again.
bool foldSidePanel(QSplitter* splitter, bool folded, int& restoreWidth) {
    QList<int> sizes = splitter->sizes();
    if (sizes.size() < 2)
        return false;
    if (folded) {
        // Folding a panel that is already folded must not overwrite the kept width with 0.
        if (sizes[0] > 0)
            restoreWidth = sizes[0];
        sizes[1] += sizes[0];
        sizes[0] = 0;
    } else {
        sizes[0] = restoreWidth;
        // A second pane narrower than the restored width ends at 0 instead of going negative.
        sizes[1] = qMax(0, sizes[1] - restoreWidth);
    }
    splitter->setSizes(sizes);
    return true;
}

bool sidePanelFolded(const QSplitter* splitter) {
    const QList<int> sizes = splitter->sizes();
    return !sizes.isEmpty() && sizes[0] == 0;
}

// Qt stacks override cursors, so nested instances each take back just their own.
Hourglass::Hourglass() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

Hourglass::~Hourglass() {
    QApplication::restoreOverrideCursor();
}

} // namespace aq::parts
