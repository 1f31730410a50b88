/*
 * Builds a query window with a side panel of trees beside the inherited list. A splitter holds the
 * panel, whose GroupBar stacks two collapsible groups with one tree each, and the list, which is
 * taken out of the base window's layout and gets a fast-search row on top. Groups signal when they
 * open or close; the bar answers by closing the others where its style asks for it and by sharing
 * out the height again in arrange(). FormShow connects and opens the tree datasets, and an
 * accepted close event closes them.
 */
#include "MainFrm/Common/TreeQueryFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBTreeList.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QShortcut>
#include <QSplitter>
#include <QSplitterHandle>
#include <QToolButton>
#include <QVBoxLayout>

namespace aq {

namespace {

/// The splitter's handle with its hot spot: a click collapses the side panel or restores it.
class HotSpotHandle : public QSplitterHandle {
public:
    // The toggle comes in as a callback, so the handle needs to know nothing of the window. With
    // the handle as context, the connection ends when the handle is destroyed.
    HotSpotHandle(Qt::Orientation o, QSplitter* parent, std::function<void()> toggle) : QSplitterHandle(o, parent) {
        m_button = new QToolButton(this);
        m_button->setObjectName(QStringLiteral("HotSpot"));
        m_button->setAutoRaise(true);
        m_button->setArrowType(Qt::LeftArrow);
        // A click on the hot spot must not take the focus from the grid or tree the user is
        // working in.
        m_button->setFocusPolicy(Qt::NoFocus);
        m_button->setFixedSize(8, 48);
        connect(m_button, &QToolButton::clicked, this, std::move(toggle));
    }
    QToolButton* button() const { return m_button; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QSplitterHandle::resizeEvent(event);
        // Centred in the handle: at 8 by 408 pixels the 8 by 48 button goes to x = 0 and y = (408
        // - 48) / 2 = 180.
        m_button->move((width() - m_button->width()) / 2, (height() - m_button->height()) / 2);
    }

private:
    QToolButton* m_button;
};

// Supplies the handle with the hot spot. Qt calls createHandle when a widget is inserted, not in
// the base constructor, so m_toggle is already set by then; each handle gets its own copy of it.
class SidePanelSplitter : public QSplitter {
public:
    SidePanelSplitter(QWidget* parent, std::function<void()> toggle)
        : QSplitter(Qt::Horizontal, parent), m_toggle(std::move(toggle)) {}

protected:
    QSplitterHandle* createHandle() override { return new HotSpotHandle(orientation(), this, m_toggle); }

private:
    std::function<void()> m_toggle;
};

} // namespace

// ---------------------------------------------------------------- group bar

GroupBarGroup::GroupBarGroup(const QString& caption, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_caption = new QToolButton(this);
    m_caption->setText(caption);
    m_caption->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_caption->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_caption->setFocusPolicy(Qt::NoFocus);
    m_caption->setStyleSheet(QStringLiteral(
        "QToolButton { font-weight: bold; text-align: left; padding-left: 6px; border: none; "
        "background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #dbe6f4, stop:1 palette(window)); }"));
    layout->addWidget(m_caption);
    m_content = new QWidget(this);
    // This layout is not kept in a member: whoever fills the group reaches it through
    // content()->layout().
    auto* inner = new QVBoxLayout(m_content);
    inner->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content, 1);
    setCaptionHeight(30);
    connect(m_caption, &QToolButton::clicked, this, [this] { setOpen(!m_open); });
}

void GroupBarGroup::setCaption(const QString& caption) {
    m_caption->setText(caption);
}

QString GroupBarGroup::caption() const {
    return m_caption->text();
}

void GroupBarGroup::setCaptionHeight(int height) {
    m_caption->setFixedHeight(height);
}

int GroupBarGroup::captionHeight() const {
    return m_caption->height();
}

// Setting the state it already has emits nothing. The bar relies on this when it closes all other
// groups: those already closed stay silent, and the signals do not go round in circles.
void GroupBarGroup::setOpen(bool open) {
    if (open == m_open)
        return;
    // The state changes before the signal goes out, because the slots read isOpen() while they
    // rearrange the bar.
    m_open = open;
    m_content->setVisible(open);
    if (open)
        emit opened();
    else
        emit closed();
}

GroupBar::GroupBar(QWidget* parent) : QWidget(parent) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);
    // The trailing stretch stays last in the layout and takes the height that no group claims,
    // which keeps the captions at the top.
    m_layout->addStretch(1);
}

GroupBarGroup* GroupBar::addGroup(const QString& caption) {
    auto* g = new GroupBarGroup(caption, this);
    // The position is the number of groups so far, just before the trailing stretch: with two
    // groups the third goes to index 2 and the stretch moves to 3. arrange() depends on layout
    // index and group index being the same.
    m_layout->insertWidget(int(m_groups.size()), g);
    m_groups << g;
    // Closing the others emits their closed signals, so the bar may be arranged several times; the
    // last call sees the final state.
    connect(g, &GroupBarGroup::opened, this, [this, g] {
        // In the Outlook style one group is open at a time.
        if (m_style == Style::OutLook)
            for (GroupBarGroup* other : std::as_const(m_groups))
                if (other != g)
                    other->setOpen(false);
        arrange();
    });
    connect(g, &GroupBarGroup::closed, this, [this] { arrange(); });
    arrange();
    return g;
}

// A change to the Outlook style keeps the first open group that is not hidden and closes the open
// ones after it. With both groups open, the first stays. Hidden groups are left as they are and do
// not count.
void GroupBar::setStyle(Style style) {
    m_style = style;
    if (style == Style::OutLook) {
        bool seen = false;
        for (GroupBarGroup* g : std::as_const(m_groups)) {
            if (!g->isHidden() && g->isOpen()) {
                if (seen)
                    g->setOpen(false);
                seen = true;
            }
        }
    }
    arrange();
}

void GroupBar::setGroupBorderSize(int size) {
    m_layout->setSpacing(size);
}

void GroupBar::arrange() {
    // Open groups take the room (category view and Outlook: shared equally;
    // task list: each its own open height); closed groups their caption.
    bool anyOpen = false;
    for (int i = 0; i < m_groups.size(); ++i) {
        GroupBarGroup* g = m_groups[i];
        // isHidden() tests only the group's own flag. isVisible() would be false for every group
        // until the window is on screen, and arranging before that would treat them all as closed.
        const bool takes = !g->isHidden() && g->isOpen();
        anyOpen |= takes;
        if (m_style == Style::TaskList) {
            m_layout->setStretch(i, 0);
            // In the task list an open group is capped at caption plus open height: 30 + 411 = 441
            // pixels for the first group of this window, 30 + 160 = 190 for the second.
            g->setMaximumHeight(takes ? g->captionHeight() + g->openHeight() : QWIDGETSIZE_MAX);
        } else {
            // Equal stretch factors divide the room evenly. The cap is lifted again, or a limit
            // from the task list would survive the change of style.
            m_layout->setStretch(i, takes ? 1 : 0);
            g->setMaximumHeight(QWIDGETSIZE_MAX);
        }
        // With the fixed policy a closed group stays at its size hint, which is its caption, since
        // hidden content takes no room.
        g->setSizePolicy(QSizePolicy::Preferred, takes ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    }
    // The stretch behind the groups is switched off only when open groups are to fill the bar.
    // With all groups closed, or in the task list, it takes the spare height.
    m_layout->setStretch(int(m_groups.size()), anyOpen && m_style != Style::TaskList ? 0 : 1);
}

// ---------------------------------------------------------------- the window

TTreeQueryFrm::TTreeQueryFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent) : TQueryFrm(dm, messages, parent) {
    setObjectName(QStringLiteral("TreeQueryFrm"));
    // Both tree datasets start without a statement; FormShow opens one only when a statement has
    // been set by then.
    cdsMaster = new ClientDataSet(this);
    cdsMaster->setObjectName(QStringLiteral("cdsMaster"));
    cdsMaster2 = new ClientDataSet(this);
    cdsMaster2->setObjectName(QStringLiteral("cdsMaster2"));

    // The inherited settings it changes.
    dxDBGrid1->setColumnVisible(tickColumn(), true);
    ActSelectAll->setVisible(true);
    ActNoAll->setVisible(true);
    actFilter->setProperty("aqBound", true);
    actFilter->setEnabled(true);
    actAudit->setEnabled(true);
    actNAudit->setEnabled(true);
    connect(actAudit, &QAction::triggered, this, [this] { actAuditExecute(); });
    connect(actNAudit, &QAction::triggered, this, [this] { actNAuditExecute(); });
    // Home, Up, Down and End move through the list while its grid has the focus.
    const std::pair<QAction*, Qt::Key> keys[] = {
        {First, Qt::Key_Home}, {Prior, Qt::Key_Up}, {Next, Qt::Key_Down}, {Last, Qt::Key_End}};
    for (const auto& [action, key] : keys) {
        auto* shortcut = new QShortcut(QKeySequence(key), dxDBGrid1);
        // Limits the keys to the grid and its children. With the default window-wide context, Home
        // and End would no longer move the cursor in the search fields.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QAction* a = action;
        connect(shortcut, &QShortcut::activated, a, &QAction::trigger);
    }

    // ---- actions of the side panel
    ShowTree = makeAction("ShowTree", QStringLiteral("显示"), QString());
    ShowTree->setEnabled(false);
    ActReList = makeAction("ActReList", QStringLiteral("刷新(&L)"), QString());
    ActExpand = makeAction("ActExpand", QStringLiteral("全部展开(&E)"), QString());
    ActCollapse = makeAction("ActCollapse", QStringLiteral("全部合并(&C)"), QString());
    ActFast = makeAction("ActFast", QStringLiteral("ActFast"), QString());
    ActFast->setEnabled(false);
    ActCategoryView = makeAction("ActCategoryView", QStringLiteral("目录风格"), QString());
    ActOutLook = makeAction("ActOutLook", QStringLiteral("OutLook风格"), QString());
    ActTaskList = makeAction("ActTaskList", QStringLiteral("任务列表"), QString());
    connect(ActReList, &QAction::triggered, this, [this] { ActReListExecute(); });
    connect(ActExpand, &QAction::triggered, this, [this] { ActExpandExecute(); });
    connect(ActCollapse, &QAction::triggered, this, [this] { ActCollapseExecute(); });
    connect(ActCategoryView, &QAction::triggered, this, [this] { ActCategoryViewExecute(); });
    connect(ActOutLook, &QAction::triggered, this, [this] { ActOutLookExecute(); });
    connect(ActTaskList, &QAction::triggered, this, [this] { ActTaskListExecute(); });

    // ---- the side panel beside the list
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // This takes the list out of the layout but leaves its parent unchanged, so it is moved to the
    // splitter separately further down. The cast above is unchecked and needs the base window to
    // use a vertical layout.
    layout->removeWidget(Panel1);
    // The state is read at the moment of the click, so the same callback folds and unfolds the
    // panel.
    Splitter = new SidePanelSplitter(this, [this] { setSidePanelCollapsed(!sidePanelCollapsed()); });
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setHandleWidth(8);
    Splitter->setChildrenCollapsible(true);
    Panel4 = new QWidget(Splitter);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto* side = new QVBoxLayout(Panel4);
    side->setContentsMargins(0, 0, 0, 0);
    RzGroupBar1 = new GroupBar(Panel4);
    RzGroupBar1->setObjectName(QStringLiteral("RzGroupBar1"));
    side->addWidget(RzGroupBar1);
    RzGroup1 = RzGroupBar1->addGroup(QString());
    RzGroup1->setObjectName(QStringLiteral("RzGroup1"));
    RzGroup1->setOpenHeight(411);
    RzGroup2 = RzGroupBar1->addGroup(QString());
    RzGroup2->setObjectName(QStringLiteral("RzGroup2"));
    RzGroup2->setOpenHeight(160);
    // Closed and hidden before the window's own slots are connected, so only the bar reacts here.
    // FormShow passes the group over as long as it stays hidden.
    RzGroup2->setOpen(false);
    RzGroup2->hide();
    dxDBTreeMaster = new DBTreeList(RzGroup1->content());
    dxDBTreeMaster->setObjectName(QStringLiteral("dxDBTreeMaster"));
    dxDBTreeMaster->setDataSet(cdsMaster);
    dxDBTreeMaster->setShowHeader(false);
    RzGroup1->content()->layout()->addWidget(dxDBTreeMaster);
    dxDBTreeList1 = new DBTreeList(RzGroup2->content());
    dxDBTreeList1->setObjectName(QStringLiteral("dxDBTreeList1"));
    dxDBTreeList1->setDataSet(cdsMaster2);
    dxDBTreeList1->setShowHeader(false);
    RzGroup2->content()->layout()->addWidget(dxDBTreeList1);
    // Qt runs slots in the order they were connected. The bar connected its own in addGroup, so it
    // has already closed other groups and arranged itself when these run.
    connect(RzGroup1, &GroupBarGroup::opened, this, [this] { RzGroup1Open(); });
    connect(RzGroup1, &GroupBarGroup::closed, this, [this] { RzGroup1Close(); });
    connect(RzGroup2, &GroupBarGroup::opened, this, [this] { RzGroup2Open(); });

    pmLeft = new QMenu(this);
    pmLeft->setObjectName(QStringLiteral("pmLeft"));
    pmLeft->addActions({ActReList, ActExpand, ActCollapse});
    pmStyle = new QMenu(this);
    pmStyle->setObjectName(QStringLiteral("pmStyle"));
    pmStyle->addActions({ActCategoryView, ActOutLook, ActTaskList});
    connect(dxDBTreeMaster, &DBGrid::contextMenuRequested, this,
            [this](const QPoint& pos) { pmLeft->popup(dxDBTreeMaster->mapToGlobal(pos)); });
    // Without this policy the caption button would not emit customContextMenuRequested, and the
    // style menu would never open.
    RzGroup1->captionButton()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RzGroup1->captionButton(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmStyle->popup(RzGroup1->captionButton()->mapToGlobal(pos)); });

    // The order counts: the panel becomes widget 0 and the list widget 1. The stretch factors, the
    // sizes and handle(1) in setSidePanelCollapsed all rely on it.
    Splitter->addWidget(Panel4);
    Panel1->setParent(Splitter);
    Splitter->addWidget(Panel1);
    // With factors 0 and 1 the list takes the extra width when the window grows, while the panel
    // keeps its own.
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({m_restoreWidth, 700});
    layout->addWidget(Splitter, 1);

    // ---- the fast-search row above the list
    GroupBox1 = new QGroupBox(QStringLiteral("快速查找："), Panel1);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* fast = new QHBoxLayout(GroupBox1);
    fast->setContentsMargins(6, 2, 6, 2);
    // Creates a label with its edit field and stores both in the members passed by reference. All
    // edits get stretch 1 and so share the row's width equally.
    const auto field = [&](QLabel*& label, QLineEdit*& edit, const char* labelName, const char* editName,
                           const QString& caption) {
        label = new QLabel(caption, GroupBox1);
        label->setObjectName(QString::fromLatin1(labelName));
        edit = new QLineEdit(GroupBox1);
        edit->setObjectName(QString::fromLatin1(editName));
        label->setBuddy(edit);
        fast->addWidget(label);
        fast->addWidget(edit, 1);
    };
    field(Label1, dxEdit1, "Label1", "dxEdit1", QStringLiteral("信息内容"));
    field(Label2, dxEdit2, "Label2", "dxEdit2", QStringLiteral("功能代码"));
    field(Label3, dxEdit3, "Label3", "dxEdit3", QStringLiteral("操作员"));
    RzRadioGroup1 = new QGroupBox(GroupBox1);
    RzRadioGroup1->setObjectName(QStringLiteral("RzRadioGroup1"));
    auto* radios = new QHBoxLayout(RzRadioGroup1);
    rbFind = new QRadioButton(QStringLiteral("查找"), RzRadioGroup1);
    rbLocate = new QRadioButton(QStringLiteral("定位"), RzRadioGroup1);
    // Radio buttons with the same parent exclude each other, so one choice is set from the start
    // even though the group is hidden.
    rbFind->setChecked(true);
    radios->addWidget(rbFind);
    radios->addWidget(rbLocate);
    RzRadioGroup1->hide();
    fast->addWidget(RzRadioGroup1);
    // Index 0 puts the search row above everything Panel1 already holds. The cast needs that panel
    // to have a vertical layout.
    static_cast<QVBoxLayout*>(Panel1->layout())->insertWidget(0, GroupBox1);
}

// The hot spot and the start-up setting both come through here. When foldSidePanel returns false,
// the arrow is left alone.
void TTreeQueryFrm::setSidePanelCollapsed(bool collapsed) {
    if (!parts::foldSidePanel(Splitter, collapsed, m_restoreWidth))
        return;
    // Handle 1 lies between panel and list; Qt keeps handle 0, at the left edge, hidden. The arrow
    // shows where the panel will move next: right when it is folded, left when it is open.
    if (auto* handle = dynamic_cast<HotSpotHandle*>(Splitter->handle(1)))
        handle->button()->setArrowType(collapsed ? Qt::RightArrow : Qt::LeftArrow);
}

bool TTreeQueryFrm::sidePanelCollapsed() const {
    return parts::sidePanelFolded(Splitter);
}

void TTreeQueryFrm::FormCreate() {
    TQueryFrm::FormCreate();
    if (!m_dm.vars().ShowSidePanel)
        setSidePanelCollapsed(true);
}

void TTreeQueryFrm::FormShow() {
    // Applied again at showing, before the base class runs. Only a setting that is off has an
    // effect: a panel that is already folded is not opened when ShowSidePanel is on.
    if (!m_dm.vars().ShowSidePanel)
        setSidePanelCollapsed(true);
    TQueryFrm::FormShow();
    // A hidden group is skipped altogether. Otherwise the dataset gets the program's connection if
    // it has none, and is opened only when it has a connection and a statement and is not open
    // yet, so a dataset opened earlier keeps its rows.
    const auto openTree = [this](GroupBarGroup* group, ClientDataSet* ds, DBTreeList* tree) {
        if (group->isHidden())
            return;
        if (!ds->connection() && m_dm.CB_SY.connected())
            ds->setConnection(&m_dm.connection());
        if (ds->connection() && !ds->statement().isEmpty() && !ds->isActive())
            ds->open();
        if (!tree->isHidden())
            tree->fullExpand();
    };
    openTree(RzGroup1, cdsMaster, dxDBTreeMaster);
    openTree(RzGroup2, cdsMaster2, dxDBTreeList1);
    // Showing or hiding a group emits neither opened nor closed, so the bar has to be told to
    // share out the height again.
    RzGroupBar1->arrange();
}

// The base class decides whether the window may close. After a refusal it stays in use, so the
// tree datasets must remain open.
void TTreeQueryFrm::closeEvent(QCloseEvent* event) {
    TQueryFrm::closeEvent(event);
    if (!event->isAccepted())
        return;
    cdsMaster->close();
    cdsMaster2->close();
}

void TTreeQueryFrm::resizeEvent(QResizeEvent* event) {
    TQueryFrm::resizeEvent(event);
    // A resize can arrive before the constructor has created the bar.
    if (RzGroupBar1)
        RzGroupBar1->arrange();
}

void TTreeQueryFrm::cdsDetailAfterScroll() {
    // Unlike the plain list, only the grid's hint follows the row.
    if (DBGrid* grid = FormSupport::focusedGrid(*this))
        grid->setToolTip(m_logic->gridHint());
}

void TTreeQueryFrm::ActReListExecute() {
    try {
        if (cdsMaster->isActive())
            cdsMaster->refresh();
        else
            cdsMaster->open();
        dxDBTreeMaster->fullExpand();
    } catch (const ConnectionLost&) {
        // Handled ahead of the general case, so a lost connection goes on to the caller and does
        // not end as a mere hint here.
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

// Climbs from the focused widget to the window, so the focus in a child of a tree counts as the
// tree's. The first tree met decides; if it is not visible, the result is null, as it is when the
// focus is elsewhere.
DBTreeList* TTreeQueryFrm::focusedTree() const {
    for (QWidget* w = focusWidget(); w && w != this; w = w->parentWidget())
        if (auto* tree = qobject_cast<DBTreeList*>(w))
            return tree->isVisible() ? tree : nullptr;
    return nullptr;
}

// With the focus outside the trees, for example in the list or a search field, nothing happens.
// Collapsing follows the same rule.
void TTreeQueryFrm::ActExpandExecute() {
    if (DBTreeList* tree = focusedTree())
        tree->fullExpand();
}

void TTreeQueryFrm::ActCollapseExecute() {
    if (DBTreeList* tree = focusedTree())
        tree->fullCollapse();
}

void TTreeQueryFrm::ActCategoryViewExecute() {
    RzGroupBar1->setStyle(GroupBar::Style::CategoryView);
    // The groups now sit edge to edge. The layout applies the new spacing by itself, so no further
    // arrange() is needed.
    RzGroupBar1->setGroupBorderSize(0);
}

void TTreeQueryFrm::ActOutLookExecute() {
    RzGroupBar1->setStyle(GroupBar::Style::OutLook);
}

void TTreeQueryFrm::ActTaskListExecute() {
    RzGroupBar1->setStyle(GroupBar::Style::TaskList);
}

void TTreeQueryFrm::RzGroup1Open() {
    RzGroupBar1->arrange();
}

void TTreeQueryFrm::RzGroup2Open() {
    RzGroupBar1->arrange();
}

// Acts only in the category view, with the second group shown but closed: opening it emits opened,
// and the bar gives it the height. In the other styles, closing the first group leaves the second
// as it was.
void TTreeQueryFrm::RzGroup1Close() {
    // The second group takes the room the first one gave up.
    if (RzGroupBar1->style() == GroupBar::Style::CategoryView && !RzGroup2->isHidden() && !RzGroup2->isOpen())
        RzGroup2->setOpen(true);
    RzGroupBar1->arrange();
}

} // namespace aq
