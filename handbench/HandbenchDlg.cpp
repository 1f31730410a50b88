/*
 * Builds the main window and stands between its controls and m_logic, which makes the decisions.
 * Clicks, keys, menu choices and drops are turned into calls on m_logic; in the other direction
 * m_logic holds this window as its view and reads or changes rows, texts, progress and cursor
 * through the methods in the last part of the file. Controls are found by the controlId property
 * that place() gives them, and the layout rows use the same ids. The controls therefore have to
 * exist before the layout is set up and before m_logic is initialised.
 */
#include "handbench/HandbenchDlg.h"

#include "handbench/DragFileList.h"
#include "handbench/FolderTree.h"
#include "handbench/HcFileCommands.h"
#include "handbench/IconButton.h"
#include "handbench/Icons.h"
#include "handbench/PercentProgress.h"
#include "handbench/Settings.h"
#include "handbench/SplashWindow.h"
#include "handbench/Texts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>

namespace hb {

namespace {

// Colours as the tool stores them (0x00BBGGRR).
constexpr quint32 kDialogBack = 0xE2E2E2;
// Blue sits in the high byte: 0xECB959 is red 0x59, green 0xB9, blue 0xEC, a light blue.
constexpr quint32 kCommandOver = 0xECB959;
constexpr quint32 kOtherOver = 0xEBEBEB;
constexpr quint32 kListBack = 0xEBD0AF;

// These two lists differ only in the colour a button takes under the mouse. Each id in them, as in
// kIcons, needs an entry in the button table of buildControls, because the result of button() is
// used there without a null check.
const int kCommandButtons[] = {ctl::Refresh, ctl::Upload, ctl::Download, ctl::SetClock,
                               ctl::MakeDir, ctl::Delete, ctl::Stop};
const int kOtherButtons[] = {ctl::Tool, ctl::SystemTest, ctl::Help, ctl::Language};

struct ButtonIcon {
    int id;
    int icon;
};
// Tool, Language and Help have no entry, so they are given captions and menus but no icon.
const ButtonIcon kIcons[] = {{ctl::Refresh, 143}, {ctl::Upload, 142}, {ctl::Download, 141}, {ctl::SetClock, 132},
                             {ctl::MakeDir, 144}, {ctl::Delete, 137}, {ctl::Stop, 134},   {ctl::SystemTest, 147}};

// Tags a control with its id, the key button() searches by, and returns it with its own type so
// that creating, placing and storing fit in one statement.
template <typename W>
W* place(W* w, int id, const QRect& r)
{
    w->setProperty("controlId", id);
    w->setGeometry(r);
    return w;
}

// An entry with command 0 is a separator when it has no items of its own, and otherwise a submenu
// filled by recursion. Any other entry becomes an action that carries its command id as data,
// which showContextMenu reads back.
void addItems(QMenu* menu, const QList<MenuItem>& items, bool systoolOn)
{
    for (const MenuItem& item : items) {
        if (item.command == 0 && item.items.isEmpty()) {
            menu->addSeparator();
        } else if (item.command == 0) {
            addItems(menu->addMenu(item.caption), item.items, systoolOn);
        } else {
            QAction* a = menu->addAction(item.caption);
            a->setData(item.command);
            if (item.command == cmd::ToolSystemTest)
                a->setEnabled(systoolOn);
        }
    }
}

// The parent owns the menu, so it lives as long as the window unless the caller deletes it sooner.
QMenu* buildMenu(const MenuDef& def, QWidget* parent, bool systoolOn)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("menu%1").arg(def.id));
    addItems(menu, def.items, systoolOn);
    return menu;
}

} // namespace

CHandbenchDlg::CHandbenchDlg(const HclinkApi& api, MessageSeam& seam, HandbenchSettings& settings, QWidget* parent)
    : QDialog(parent), m_logic(api, seam, settings, this), m_prompts(api, seam, this), m_seam(seam),
      m_dialogSeam(this, api, seam, settings)
{
    setObjectName(QStringLiteral("CHandbenchDlg"));
    setWindowIcon(QIcon(toolIcon(128, 32)));
    setSizeGripEnabled(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, CIconButton::fromColorRef(kDialogBack));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    resize(kTemplateWidth, kTemplateHeight);
    CSplashWindow::ShowSplashScreen(this);
    buildControls();

    m_resizer.SetupLayout(this, std::nullopt, layoutRows());
    m_prompts.install();
    // View and dialogs are handed over before initialise(), and after buildControls(), because the
    // view methods use the control pointers without checking them.
    m_logic.setView(this);
    m_logic.setDialogs(&m_dialogSeam);
    m_logic.initialise();

    // Comes last so that it overrides the template size set above.
    if (QScreen* s = screen()) {
        if (const std::optional<QRect> g = smallScreenGeometry(s->size()))
            setGeometry(*g);
    }
}

// Covers a window destroyed without passing through done(); m_closed keeps m_logic.close() from
// running twice. This body runs while the child controls still exist, since QWidget deletes them
// later. The override cursor belongs to the whole application and would outlast the window, so
// each level still pushed is popped here.
CHandbenchDlg::~CHandbenchDlg()
{
    if (!m_closed) {
        m_closed = true;
        m_logic.close();
    }
    m_prompts.shutdown();
    while (m_waitDepth > 0)
        setWaitCursor(false);
}

// Creates each control at its fixed place in the template-sized window, then connects the signals.
// The event filters go in near the end because findChildren sees only the widgets that exist at
// that moment; a control created after that loop would bypass windowKey.
void CHandbenchDlg::buildControls()
{
    // The x position of the divider: the PC side is laid out to its left, the handheld side to its
    // right.
    const int sep = 520;
    const int right = kTemplateWidth - 6;
    const int bottom = kTemplateHeight - 32;

    // Tool bar.
    struct ButtonPlace {
        int id;
        int x;
        int width;
    };
    const ButtonPlace buttons[] = {{ctl::Refresh, 6, 80},    {ctl::Upload, 88, 90},    {ctl::Download, 180, 90},
                                   {ctl::SetClock, 272, 100}, {ctl::MakeDir, 374, 100}, {ctl::Delete, 476, 76},
                                   {ctl::Stop, 554, 70},      {ctl::SystemTest, 626, 40}, {ctl::Tool, 670, 60},
                                   {ctl::Language, 732, 76},  {ctl::Help, 810, 44}};
    for (const ButtonPlace& b : buttons) {
        auto* button = place(new CIconButton(this), b.id, QRect(b.x, 6, b.width, 44));
        button->setObjectName(QStringLiteral("button%1").arg(b.id));
        m_buttons.append(button);
    }
    for (const ButtonIcon& bi : kIcons)
        button(bi.id)->SetIcons(bi.icon, 0);
    for (int id : kCommandButtons)
        button(id)->SetColor(CIconButton::BackOver, kCommandOver);
    for (int id : kOtherButtons)
        button(id)->SetColor(CIconButton::BackOver, kOtherOver);
    for (CIconButton* b : m_buttons) {
        b->SetColor(CIconButton::BackNormal, kDialogBack);
        b->SetColor(CIconButton::BackFocus, kDialogBack);
    }

    place(new QFrame(this), ctl::UpperLine, QRect(6, 56, right - 6, 2));
    place(new QFrame(this), ctl::LowerLine, QRect(6, 90, right - 6, 2));
    place(new QFrame(this), ctl::Divider, QRect(sep, 96, 2, bottom - 96));
    for (int id : {ctl::UpperLine, ctl::LowerLine, ctl::Divider}) {
        // The cast holds because these three ids were given to QFrame objects just above.
        auto* line = static_cast<QFrame*>(controlById(this, id));
        line->setFrameShape(id == ctl::Divider ? QFrame::VLine : QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
    }

    m_port = place(new QComboBox(this), ctl::Port, QRect(6, 62, 80, 24));
    m_port->setObjectName(QStringLiteral("portList"));
    // Row 0 is USB and rows 1 to 4 are COM1 to COM4, so row and port number are the same;
    // showPortRate relies on that.
    for (int i = 0; i < 5; ++i)
        m_port->addItem(i == 0 ? QStringLiteral("USB") : QStringLiteral("COM%1").arg(i), i);
    m_rate = place(new QComboBox(this), ctl::Rate, QRect(90, 62, 90, 24));
    m_rate->setObjectName(QStringLiteral("rateList"));
    for (quint32 r : kRates)
        m_rate->addItem(QString::number(r));
    // Disabled for the user: the box only displays the value that setAutoRefreshBox receives.
    m_autoRefresh = place(new QCheckBox(this), ctl::AutoRefresh, QRect(190, 64, 18, 20));
    m_autoRefresh->setEnabled(false);
    auto label = [&](int id, const QRect& r) {
        auto* l = place(new QLabel(this), id, r);
        l->setObjectName(QStringLiteral("label%1").arg(id));
        m_labels.append(l);
        return l;
    };
    label(ctl::AutoRefreshLabel, QRect(210, 62, 72, 24));
    label(ctl::ProgressLabel, QRect(290, 62, 70, 24));
    m_progress = place(new CPercentProgress(this), ctl::Progress, QRect(364, 62, right - 364, 24));

    label(ctl::PcCaption, QRect(8, 98, 200, 18));
    label(ctl::HcCaption, QRect(sep + 8, 98, 200, 18));
    label(ctl::PcPathLabel, QRect(6, 120, 44, 22));
    label(ctl::HcPathLabel, QRect(sep + 8, 120, 44, 22));
    m_pcPath = place(new QLineEdit(this), ctl::PcPath, QRect(52, 120, sep - 6 - 52, 22));
    m_hcPath = place(new QLineEdit(this), ctl::HcPath, QRect(sep + 54, 120, right - sep - 54, 22));
    m_hcPath->setText(QStringLiteral("HC:/"));

    QPalette listPal = palette();
    listPal.setColor(QPalette::Base, CIconButton::fromColorRef(kListBack));
    m_tree = place(new CFolderTree(this), ctl::Tree, QRect(6, 148, 170, bottom - 148));
    m_tree->setPalette(listPal);
    m_pcList = place(new CDragFileList(ctl::PcList, this), ctl::PcList, QRect(180, 148, sep - 4 - 180, bottom - 148));
    m_hcList = place(new CDragFileList(ctl::HcList, this), ctl::HcList, QRect(sep + 8, 148, right - sep - 8, bottom - 148));
    m_pcList->setObjectName(QStringLiteral("pcList"));
    m_hcList->setObjectName(QStringLiteral("hcList"));
    // Both lists report a drop through itemInserted, and onDropped tells from the list it is given
    // which way the files go.
    for (CDragFileList* l : {m_pcList, m_hcList}) {
        l->setPalette(listPal);
        l->setMessageSeam(&m_seam);
        l->RegisterDrop();
        connect(l, &CDragFileList::itemInserted, this, [this, l] { onDropped(l); });
    }
    // FileRow::image of a PC row is an index into this list. Entry 0 is made here, and
    // addPcTypeImage appends the others.
    m_pcImages = {QIcon(toolIcon(145, 16))};

    m_status = place(new QLabel(this), ctl::Status, QRect(6, kTemplateHeight - 26, right - 6, 20));
    m_status->setObjectName(QStringLiteral("statusLine"));

    m_tree->FillTree(QString(), false);
    // Connected after the tree is filled, so the filling itself cannot reach m_logic. m_quietTree
    // silences the call while selectTreePathQuietly moves the selection.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (current && !m_quietTree)
            m_logic.treeSelectionChanged(m_tree->GetItemPath(current));
    });

    for (Side side : {Side::Pc, Side::Hc}) {
        CDragFileList* l = list(side);
        // The view must not sort by itself: m_logic addresses rows by their index, so the order
        // has to stay the one setRows was given. A click on a header goes to m_logic instead, and
        // the header reports clicks only while its sections are clickable.
        l->setSortingEnabled(false);
        l->header()->setSectionsClickable(true);
        l->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(l->header(), &QHeaderView::sectionClicked, this,
                [this, side](int column) { m_logic.columnClicked(side, column); });
        connect(l, &QTreeWidget::itemDoubleClicked, this, [this, side, l](QTreeWidgetItem* item) {
            const int row = l->indexOfTopLevelItem(item);
            if (side == Side::Pc)
                m_logic.pcRowDoubleClicked(row);
            else
                m_logic.hcRowDoubleClicked(row);
        });
        // For a scroll area the position arrives in viewport coordinates, so the viewport does the
        // mapping; the list's own mapToGlobal would be off by the height of the header.
        connect(l, &QWidget::customContextMenuRequested, this,
                [this, side, l](const QPoint& at) { showContextMenu(side, l->viewport()->mapToGlobal(at)); });
    }

    connect(button(ctl::Refresh), &QAbstractButton::clicked, &m_logic, &HandbenchLogic::refreshBoth);
    connect(button(ctl::Upload), &QAbstractButton::clicked, &m_logic, &HandbenchLogic::StartUpload);
    connect(button(ctl::Download), &QAbstractButton::clicked, &m_logic, &HandbenchLogic::StartDownload);
    connect(button(ctl::Stop), &QAbstractButton::clicked, &m_logic, &HandbenchLogic::stopAll);
    connect(button(ctl::SetClock), &QAbstractButton::clicked, this, [this] { m_logic.hcCommands().setClock(); });
    connect(button(ctl::MakeDir), &QAbstractButton::clicked, this, [this] { m_logic.hcCommands().makeFolder(); });
    connect(button(ctl::Delete), &QAbstractButton::clicked, this, [this] { m_logic.hcCommands().deleteSelection(); });
    connect(button(ctl::SystemTest), &QAbstractButton::clicked, &m_logic, &HandbenchLogic::openSystemTest);

    // Keys reach the window before any control (Enter in the path edits,
    // Esc anywhere, Ctrl+C, Ctrl+V and Delete in the lists).
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    for (int id : {ctl::Tool, ctl::Language, ctl::Help})
        connect(button(id), &CIconButton::menuCommand, this, &CHandbenchDlg::onCommand);
    // activated fires for a choice made by the user but not for setCurrentIndex, so showPortRate
    // can update both boxes without triggering choosePort or chooseRate.
    connect(m_port, &QComboBox::activated, &m_logic, &HandbenchLogic::choosePort);
    connect(m_rate, &QComboBox::activated, &m_logic, &HandbenchLogic::chooseRate);
}

// Each row names a control and gives its rules in the order left, top, right, bottom, with a kept
// width or height standing in for the right or bottom edge. The divider moves in proportion to the
// window, and the handheld caption, path label and path edit keep their distance from it, so they
// travel along. Controls without a row, such as the tool bar buttons and the port list, get no
// rule here.
QList<LayoutRow> CHandbenchDlg::layoutRows()
{
    const LayoutRule dLeft{KeepDistance, 0, EdgeLeft};
    const LayoutRule dTop{KeepDistance, 0, EdgeTop};
    const LayoutRule dRight{KeepDistance, 0, EdgeRight};
    const LayoutRule pLeft{Proportional, 0, EdgeLeft};
    const LayoutRule pTop{Proportional, 0, EdgeTop};
    const LayoutRule pRight{Proportional, 0, EdgeRight};
    const LayoutRule pBottom{Proportional, 0, EdgeBottom};
    const LayoutRule width{KeepWidth, 0, 0};
    const LayoutRule height{KeepHeight, 0, 0};
    const LayoutRule dividerLeft{KeepDistance, ctl::Divider, EdgeLeft};
    const LayoutRule dividerRight{KeepDistance, ctl::Divider, EdgeRight};
    return {
        {ctl::Progress, {dLeft, dTop, dRight, height}},
        {ctl::UpperLine, {dLeft, dTop, dRight, height}},
        {ctl::LowerLine, {dLeft, dTop, dRight, height}},
        {ctl::Divider, {pLeft, dTop, width, pBottom}},
        {ctl::PcPath, {dLeft, dTop, pRight, height}},
        {ctl::Tree, {dLeft, dTop, pRight, pBottom}},
        {ctl::PcList, {pLeft, dTop, dividerRight, pBottom}},
        {ctl::HcCaption, {dividerLeft, dTop, width, height}},
        {ctl::HcPathLabel, {dividerLeft, dTop, width, height}},
        {ctl::HcPath, {dividerLeft, dTop, pRight, height}},
        {ctl::HcList, {pLeft, dTop, pRight, pBottom}},
        {ctl::Status, {dLeft, pTop, pRight, height}},
    };
}

// Both limits must hold: 1024 x 768 gives an 824 x 568 window at the top left corner, while 1024 x
// 800 and 1280 x 720 give nothing and the size stays as it was.
std::optional<QRect> CHandbenchDlg::smallScreenGeometry(const QSize& screen)
{
    // 786, not 768: the tool has always tested this height.
    if (screen.width() <= 1024 && screen.height() <= 786)
        return QRect(0, 0, screen.width() - 200, screen.height() - 200);
    return std::nullopt;
}

// Gives null for an id that is not a tool bar button.
CIconButton* CHandbenchDlg::button(int controlId) const
{
    for (CIconButton* b : m_buttons)
        if (b->property("controlId").toInt() == controlId)
            return b;
    return nullptr;
}

QString CHandbenchDlg::statusLine() const
{
    return m_status->text();
}

QString CHandbenchDlg::pcPathEdit() const
{
    return m_pcPath->text();
}

QString CHandbenchDlg::hcPathEdit() const
{
    return m_hcPath->text();
}

void CHandbenchDlg::onCommand(int id)
{
    m_logic.runCommand(id);
}

// Rows inserted without the dropped flag are ignored. The flag is cleared before the transfer
// starts, so one drop starts one transfer. Row 0 is taken out and deleted first, since
// takeTopLevelItem passes its ownership to the caller.
void CHandbenchDlg::onDropped(CDragFileList* target)
{
    if (!target->dropped)
        return;
    target->dropped = false;
    delete target->takeTopLevelItem(0);
    // A drop on the handheld list sends the PC selection, and back.
    if (target == m_hcList)
        m_logic.StartDownload();
    else
        m_logic.StartUpload();
}

// Accepting, rejecting and closing a QDialog all end up here, so this is where the session is shut
// down, while the window and its controls are still there for m_logic to use. m_closed makes a
// second call, or the destructor, skip that step.
void CHandbenchDlg::done(int result)
{
    if (!m_closed) {
        m_closed = true;
        m_logic.close();
        m_prompts.shutdown();
    }
    QDialog::done(result);
}

void CHandbenchDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_resizer.ApplyLayout();
}

// Receives keys that no child control used. windowKey goes first because QDialog would answer Esc
// by rejecting the dialog.
void CHandbenchDlg::keyPressEvent(QKeyEvent* event)
{
    if (windowKey(this, event))
        return;
    QDialog::keyPressEvent(event);
}

// Returning true swallows the key, so the control never sees what windowKey has handled. The
// drop-down of a combo box is a window of its own, so window() differs there and Esc can still
// close it.
bool CHandbenchDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Keys of the window's own controls, not of a popup (a list's drop-down) above them.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == this && windowKey(watched, static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

// Returns true when the key has been dealt with; otherwise it continues to the control as usual.
// The path edits react to Enter only while they are the watched object.
bool CHandbenchDlg::windowKey(QObject* watched, QKeyEvent* event)
{
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    // Esc belongs to the handheld side's navigation; it never closes the window.
    if (key == Qt::Key_Escape) {
        m_logic.escapePressed();
        return true;
    }
    if (enter && watched == m_pcPath) {
        m_logic.pcPathEntered(m_pcPath->text());
        return true;
    }
    if (enter && watched == m_hcPath) {
        m_logic.hcPathEntered(m_hcPath->text());
        return true;
    }
    // Either the list or its viewport can be the watched object, so both count as the list.
    const bool inPcList = watched == m_pcList || watched == m_pcList->viewport();
    const bool inHcList = watched == m_hcList || watched == m_hcList->viewport();
    // Only Control is tested: Ctrl+Delete is left to the list, while Shift+Delete counts as a
    // plain Delete.
    if (inPcList && ((control && (key == Qt::Key_C || key == Qt::Key_V)) || (!control && key == Qt::Key_Delete))) {
        m_logic.pcListKey(key, control);
        return true;
    }
    if (inHcList && !control && key == Qt::Key_Delete) {
        m_logic.hcListDeleteKey();
        return true;
    }
    return false;
}

// The menu is built anew in the current language on each call. The caller should delete it after
// use, or it stays a child of the window until that is destroyed.
QMenu* CHandbenchDlg::contextMenu(Side side)
{
    const WindowTexts t = m_english ? WindowTexts::english() : WindowTexts::chinese();
    return buildMenu(side == Side::Pc ? t.pcMenu : t.hcMenu, this, false);
}

// The two hcContextMenu calls bracket the time the handheld menu is open, and the command runs
// only after the second. The id is read before the menu is deleted, because the chosen action is
// destroyed with it. A menu dismissed without a choice gives 0 and runs nothing.
void CHandbenchDlg::showContextMenu(Side side, const QPoint& at)
{
    if (side == Side::Hc)
        m_logic.hcContextMenu(true);
    QMenu* menu = contextMenu(side);
    QAction* chosen = menu->exec(at);
    const int id = chosen ? chosen->data().toInt() : 0;
    delete menu;
    if (side == Side::Hc)
        m_logic.hcContextMenu(false);
    if (id != 0)
        onCommand(id);
}

// ---------------------------------------------------------------- HandbenchView

void CHandbenchDlg::setStatusText(const QString& text)
{
    m_status->setText(text);
}

void CHandbenchDlg::setProgress(int percent)
{
    m_progress->SetPercent(percent);
}

void CHandbenchDlg::setPcPathText(const QString& text)
{
    m_pcPath->setText(text);
}

void CHandbenchDlg::setHcPathText(const QString& text)
{
    m_hcPath->setText(text);
}

int CHandbenchDlg::rowCount(Side side) const
{
    return list(side)->topLevelItemCount();
}

// Reads back what setRows stored: texts in columns 0 to 3, the raw name under UserRole and the
// image number under UserRole + 1. An index outside the list gives a default FileRow.
FileRow CHandbenchDlg::row(Side side, int index) const
{
    FileRow r;
    const QTreeWidgetItem* item = list(side)->topLevelItem(index);
    if (!item)
        return r;
    r.name = item->text(0);
    r.size = item->text(1);
    r.time = item->text(2);
    r.type = item->text(3);
    r.image = item->data(0, Qt::UserRole + 1).toInt();
    r.rawName = item->data(0, Qt::UserRole).toByteArray();
    return r;
}

// Walking the rows from the top gives the indexes in ascending order, whatever order they were
// selected in.
QList<int> CHandbenchDlg::selectedRows(Side side) const
{
    QList<int> out;
    const CDragFileList* l = list(side);
    for (int i = 0; i < l->topLevelItemCount(); ++i)
        if (l->topLevelItem(i)->isSelected())
            out.append(i);
    return out;
}

// Replaces the whole list, so the old selection and current row are lost and row i shows rows[i].
// The raw name bytes travel with each item beside the displayed name, so row() can return them
// unchanged.
void CHandbenchDlg::setRows(Side side, const QList<FileRow>& rows)
{
    CDragFileList* l = list(side);
    l->setUpdatesEnabled(false);
    l->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (const FileRow& r : rows) {
        auto* item = new QTreeWidgetItem(QStringList{r.name, r.size, r.time, r.type});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(0, Qt::UserRole, r.rawName);
        item->setData(0, Qt::UserRole + 1, r.image);
        // On the handheld side image 0 picks icon 145 and any other value 146. On the PC side a
        // number outside m_pcImages leaves the row without an icon, so addPcTypeImage has to come
        // before the rows that use its image.
        if (side == Side::Hc)
            item->setIcon(0, QIcon(toolIcon(r.image == 0 ? 145 : 146, 16)));
        else if (r.image >= 0 && r.image < m_pcImages.size())
            item->setIcon(0, m_pcImages.at(r.image));
        items.append(item);
    }
    l->addTopLevelItems(items);
    l->setUpdatesEnabled(true);
}

// The new image takes the next free index: the first call after construction fills index 1.
void CHandbenchDlg::addPcTypeImage(const QString& path)
{
    static const QFileIconProvider icons;
    m_pcImages.append(icons.icon(QFileInfo(path)));
}

// Override cursors form a stack shared by the application. The counter ignores an "off" without a
// matching "on", which would otherwise pop a cursor set elsewhere, for instance by the tree while
// it fills a folder.
void CHandbenchDlg::setWaitCursor(bool on)
{
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++m_waitDepth;
    } else if (m_waitDepth > 0) {
        QApplication::restoreOverrideCursor();
        --m_waitDepth;
    }
}

// An index out of range, such as -1, leaves that box as it is; the enabled state of the rate box
// is set in any case.
void CHandbenchDlg::showPortRate(int port, int rateItem, bool rateEnabled)
{
    if (port >= 0 && port < m_port->count())
        m_port->setCurrentIndex(port);
    if (rateItem >= 0 && rateItem < m_rate->count())
        m_rate->setCurrentIndex(rateItem);
    m_rate->setEnabled(rateEnabled);
}

// Changes the texts and menus in place, so it can run again at every change of language. The four
// columns match the name, size, time and type that setRows writes.
void CHandbenchDlg::applyLanguage(bool english, bool systoolOn)
{
    m_english = english;
    const WindowTexts t = english ? WindowTexts::english() : WindowTexts::chinese();
    for (CDragFileList* l : {m_pcList, m_hcList}) {
        l->setColumnCount(4);
        l->setHeaderLabels(t.columns);
        for (int c = 0; c < 4; ++c)
            l->header()->resizeSection(c, kColumnWidths[c]);
        l->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    // Only the handheld rows are dropped; the PC rows stay and just get new headings.
    m_hcList->clear();
    // Set as a property because controlById is not tied to QLabel; the name "text" reaches the
    // label's own setter.
    controlById(this, ctl::AutoRefreshLabel)->setProperty("text", t.autoRefresh);
    controlById(this, ctl::ProgressLabel)->setProperty("text", t.progress);
    controlById(this, ctl::PcPathLabel)->setProperty("text", t.pcPathLabel);
    controlById(this, ctl::HcPathLabel)->setProperty("text", t.hcPathLabel);
    controlById(this, ctl::PcCaption)->setProperty("text", t.pcCaption);
    controlById(this, ctl::HcCaption)->setProperty("text", t.hcCaption);
    const struct {
        int id;
        QString caption;
    } captions[] = {{ctl::Refresh, t.refresh}, {ctl::Upload, t.upload},   {ctl::Download, t.download},
                    {ctl::SetClock, t.setClock}, {ctl::MakeDir, t.makeDir}, {ctl::Delete, t.deleteFiles},
                    {ctl::Stop, t.stop},       {ctl::Tool, t.tool},       {ctl::Language, t.language},
                    {ctl::Help, t.help}};
    for (const auto& c : captions)
        button(c.id)->setText(c.caption);
    button(ctl::Tool)->SetMenu(buildMenu(t.toolMenu, this, systoolOn), this);
    button(ctl::Language)->SetMenu(buildMenu(t.languageMenu, this, systoolOn), this);
    button(ctl::Help)->SetMenu(buildMenu(t.helpMenu, this, systoolOn), this);
    button(ctl::SystemTest)->setVisible(systoolOn);
    setWindowTitle(t.title);
}

// Only the value 1 ticks the box; 0, 2 or -1 clear it.
void CHandbenchDlg::setAutoRefreshBox(int value)
{
    m_autoRefresh->setChecked(value == 1);
}

bool CHandbenchDlg::selectTreePath(const QString& folder)
{
    return m_tree->SelectPath(folder);
}

// Moves the tree without telling m_logic. The signal is delivered inside SelectPath, so the flag
// needs to be up only for that call.
bool CHandbenchDlg::selectTreePathQuietly(const QString& folder)
{
    m_quietTree = true;
    const bool found = m_tree->SelectPath(folder);
    m_quietTree = false;
    return found;
}

// The current row is the one with the keyboard focus and need not be selected; -1 means there is
// none.
int CHandbenchDlg::currentRow(Side side) const
{
    const CDragFileList* l = list(side);
    return l->currentItem() ? l->indexOfTopLevelItem(l->currentItem()) : -1;
}

// Replaces the selection and skips indexes that have no row. The current row does not move.
void CHandbenchDlg::selectRows(Side side, const QList<int>& rows)
{
    CDragFileList* l = list(side);
    l->clearSelection();
    for (int r : rows)
        if (QTreeWidgetItem* item = l->topLevelItem(r))
            item->setSelected(true);
}

// An index into kRates, not the rate itself; -1 when nothing is chosen.
int CHandbenchDlg::rateItem() const
{
    return m_rate->currentIndex();
}

} // namespace hb
