/*
 * Builds a list window around the client dataset cdsDetail and the grid showing it, and turns
 * operator actions into calls on m_logic and m_support. Construction only wires the parts; the
 * first show event runs FormCreate, then FormShow, which opens the dataset. Record actions go to
 * m_logic, which reaches back through ListWindowPort, where showDialog runs the heir's
 * LoadEditDlg. Find, print and export work on the grid that activeGrid picks. Dataset signals lead
 * back to SetActionsEnabled, so the actions follow the current row. Closing passes FormCloseQuery
 * unless setDialogBehaviour has made the window a list dialog.
 */
#include "MainFrm/Common/QueryFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/EditComDlg.h"
#include "MainFrm/Common/GridSupport.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/MDComFrm.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/QueryDlgComFrm.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/Common/dxGridMenus.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace aq {

// Nothing is opened or loaded here. The heir's constructor has not run yet, so its name, statement
// and columns are still unset, and a virtual call would reach this class's version; such work
// waits for FormCreate and FormShow.
TQueryFrm::TQueryFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_msg(messages), m_support(dm, messages, *this) {
    setObjectName(QStringLiteral("QueryFrm"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Qt deletes the window once its close is accepted, so a list window has to live on the heap.
    // setDialogBehaviour switches this off for dialogs whose owner frees them.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowState(Qt::WindowMaximized);
    resize(900, 560);

    cdsDetail = new ClientDataSet(this);
    cdsDetail->setObjectName(QStringLiteral("cdsDetail"));
    // The tick lives in the client dataset under the field name "Selected"; the tick column added
    // to the grid further down binds to it by that name.
    cdsDetail->addInternalCalcField(QStringLiteral("Selected"), FieldType::Boolean, QStringLiteral("选择"));
    cdsDetail->setPacketRecords(1000);
    // With fetch on demand off, scrolling does not pull further packets by itself. Paging on is
    // the operator's step, through actNextPage.
    cdsDetail->setFetchOnDemand(false);
    cdsDetail->setFilterCaseInsensitive(true);
    // Without a session the dataset stays unconnected for now; FormShow tries again before it
    // opens the data.
    if (dm.CB_SY.connected())
        cdsDetail->setConnection(&dm.connection());
    // m_logic holds on to the dataset and to this window as its port, so the dataset must be
    // created first. On destruction the members go before the child objects, which means cdsDetail
    // outlives m_logic.
    m_logic = std::make_unique<ListWindowLogic>(dm, messages, *cdsDetail, *this);

    auto* layout = parts::makeMainLayout(this);

    // ---- actions
    actNew = makeAction("actNew", QStringLiteral("增加"), QStringLiteral("增加"), QKeySequence(Qt::CTRL | Qt::Key_Insert));
    actDel = makeAction("actDel", QStringLiteral("删除"), QStringLiteral("删除"), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    actEdit = makeAction("actEdit", QStringLiteral("修改"), QStringLiteral("修改"), QKeySequence(Qt::CTRL | Qt::Key_M));
    actSave = makeAction("actSave", QStringLiteral("保存"), QStringLiteral("保存修改"), QKeySequence(Qt::CTRL | Qt::Key_S));
    actCancel = makeAction("actCancel", QStringLiteral("取消"), QStringLiteral("取消修改"));
    actQuery = makeAction("actQuery", QStringLiteral("查询"), QStringLiteral("查询数据"), QKeySequence(Qt::CTRL | Qt::Key_Y));
    actCopy = makeAction("actCopy", QStringLiteral("复制"), QStringLiteral("复制一条记录"));
    actPrint = makeAction("actPrint", QStringLiteral("打印"), QStringLiteral("打印"), QKeySequence(Qt::CTRL | Qt::Key_P));
    actAudit = makeAction("actAudit", QStringLiteral("审核"), QStringLiteral("审核"), QKeySequence(Qt::CTRL | Qt::Key_I));
    actNAudit = makeAction("actNAudit", QStringLiteral("反审"), QStringLiteral("反审"), QKeySequence(Qt::CTRL | Qt::Key_N));
    // The last argument is the Tag that the right check reads. It is fixed here for export,
    // filter, grid settings and print templates, while the Tags of add, modify, delete and the two
    // audit actions come from setActionTags.
    actExport = makeAction("actExport", QStringLiteral("导出"), QStringLiteral("导出数据"), QKeySequence(Qt::CTRL | Qt::Key_O), 1012);
    actQuit = makeAction("actQuit", QStringLiteral("返回"), QStringLiteral("返回主窗体"), QKeySequence(Qt::Key_Escape));
    First = makeAction("First", QStringLiteral("首项"), QStringLiteral("移动到第一条记录"));
    Prior = makeAction("Prior", QStringLiteral("前项"), QStringLiteral("移动到上一条记录"));
    Next = makeAction("Next", QStringLiteral("后项"), QStringLiteral("移动到下一条记录"));
    Last = makeAction("Last", QStringLiteral("未项"), QStringLiteral("移动到最后一条记录"));
    actRefresh = makeAction("actRefresh", QStringLiteral("刷新"), QStringLiteral("刷新数据"), QKeySequence(Qt::CTRL | Qt::Key_R));
    actFilter = makeAction("actFilter", QStringLiteral("过滤"), QStringLiteral("数据过滤"), QKeySequence(Qt::CTRL | Qt::Key_F), 1013);
    actSetGrid = makeAction("actSetGrid", QStringLiteral("设置网格"), QStringLiteral("设置网格风格"),
                            QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_G), 1009);
    actPrintManage = makeAction("actPrintManage", QStringLiteral("打印管理"), QStringLiteral("设置打印格式"),
                                QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P), 1008);
    actNextPage = makeAction("actNextPage", QStringLiteral("下一页"), QString(), QKeySequence(Qt::Key_F7));
    actHelp = makeAction("actHelp", QStringLiteral("帮助"), QStringLiteral("帮助.."), QKeySequence(Qt::Key_F1));
    ActSelectAll = makeAction("ActSelectAll", QStringLiteral("全选"), QString());
    ActNoAll = makeAction("ActNoAll", QStringLiteral("反选"), QString());
    PriorPage = makeAction("PriorPage", QStringLiteral("上一页"), QString());

    // The visibility of actSave is more than looks: FormCloseQuery asks about unsaved changes only
    // while it is visible. An heir that lets rows be edited in the grid must show it, or the
    // window closes without the question.
    for (QAction* hidden : {actSave, actCancel, actCopy, actAudit, actNAudit, actFilter, ActSelectAll, ActNoAll})
        hidden->setVisible(false);
    // Actions without a handler in this class stay disabled until an heir binds one.
    for (QAction* idle : {actAudit, actNAudit, actFilter, PriorPage})
        idle->setEnabled(false);

    parts::setStandardIcons(this, {{First, QStyle::SP_MediaSkipBackward},   {Prior, QStyle::SP_MediaSeekBackward},
                                   {Next, QStyle::SP_MediaSeekForward},     {Last, QStyle::SP_MediaSkipForward},
                                   {actRefresh, QStyle::SP_BrowserReload},  {actQuery, QStyle::SP_FileDialogContentsView},
                                   {actExport, QStyle::SP_DialogSaveButton},
                                   {actPrint, QStyle::SP_FileDialogDetailedView},
                                   {actHelp, QStyle::SP_DialogHelpButton},  {actQuit, QStyle::SP_DialogCloseButton},
                                   {actNew, QStyle::SP_FileIcon},           {actEdit, QStyle::SP_FileDialogInfoView},
                                   {actDel, QStyle::SP_TrashIcon},          {actCopy, QStyle::SP_FileLinkIcon}});

    // The lambdas call virtual methods on this, so an heir's override runs without connecting
    // anything again. The print template action passes true to have its right checked; other
    // callers of that method pass false.
    parts::connectActions(this, {{actNew, [this] { actNewExecute(); }},
                                 {actDel, [this] { actDelExecute(); }},
                                 {actEdit, [this] { actEditExecute(); }},
                                 {actSave, [this] { actSaveExecute(); }},
                                 {actCancel, [this] { actCancelExecute(); }},
                                 {actQuery, [this] { actQueryExecute(); }},
                                 {actCopy, [this] { actCopyExecute(); }},
                                 {actPrint, [this] { actPrintExecute(); }},
                                 {actExport, [this] { actExportExecute(); }},
                                 {actQuit, [this] { actQuitExecute(); }},
                                 {actRefresh, [this] { actRefreshExecute(); }},
                                 {actSetGrid, [this] { actSetGridExecute(); }},
                                 {actPrintManage, [this] { actPrintManageExecute(true); }},
                                 {actNextPage, [this] { actNextPageExecute(); }},
                                 {actHelp, [this] { actHelpExecute(); }},
                                 {ActSelectAll, [this] { ActSelectAllExecute(); }},
                                 {ActNoAll, [this] { ActNoAllExecute(); }}});
    // The standard dataset navigation.
    parts::connectNavigation(this, m_msg, First, Prior, Next, Last, [this] { return cdsDetail; });

    // ---- the top row
    Panel20 = new QFrame(this);
    Panel20->setObjectName(QStringLiteral("Panel20"));
    Panel20->setFrameShape(QFrame::StyledPanel);
    auto* top = new QHBoxLayout(Panel20);
    top->setContentsMargins(2, 2, 2, 2);
    ToolBar1 = new QWidget(Panel20);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    auto* bars = new QHBoxLayout(ToolBar1);
    bars->setContentsMargins(0, 0, 0, 0);
    ToolBar2 = parts::makeToolBar(ToolBar1, "ToolBar2");
    ToolBar2->addActions({First, Prior, Next, Last, actRefresh});
    // ToolBar5 and ToolBar4 stay empty in this class. actNew, actEdit and actDel are put neither
    // on a bar nor in PopupMenu1 here, so an heir has to place the ones it wants to offer.
    ToolBar5 = parts::makeToolBar(ToolBar1, "ToolBar5");
    ToolBar3 = parts::makeToolBar(ToolBar1, "ToolBar3");
    ToolBar3->addAction(actQuery);
    ToolBar3->addAction(actExport);
    pmPrint = new QMenu(this);
    pmPrint->setObjectName(QStringLiteral("pmPrint"));
    btnPrint = new QToolButton(ToolBar3);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    // The button face runs actPrint and so follows its enabled state; the arrow beside it opens
    // pmPrint, which CreateReportMenu fills later.
    btnPrint->setDefaultAction(actPrint);
    btnPrint->setMenu(pmPrint);
    btnPrint->setPopupMode(QToolButton::MenuButtonPopup);
    btnPrint->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar3->addWidget(btnPrint);
    ToolBar3->addAction(actHelp);
    ToolBar4 = parts::makeToolBar(ToolBar1, "ToolBar4");
    bars->addWidget(ToolBar2);
    bars->addWidget(ToolBar5);
    bars->addWidget(ToolBar3);
    bars->addWidget(ToolBar4);
    top->addWidget(ToolBar1);
    top->addStretch(1);
    Panel99 = new QFrame(Panel20);
    Panel99->setObjectName(QStringLiteral("Panel99"));
    Panel99->hide();
    top->addWidget(Panel99);
    ToolBar6 = parts::makeToolBar(Panel20, "ToolBar6");
    ToolBar6->addAction(actQuit);
    top->addWidget(ToolBar6);
    layout->addWidget(Panel20);

    // ---- the grid
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* client = new QVBoxLayout(Panel1);
    client->setContentsMargins(0, 0, 0, 0);
    dxDBGrid1 = new DBGrid(Panel1);
    dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
    dxDBGrid1->setDataSet(cdsDetail);
    dxDBGrid1->setShowFooter(true);
    dxDBGrid1->setRowHeight(20);
    GridColumn tick;
    // tickColumn looks the column up by exactly this name. Renaming it in one place only would
    // compile, but tickColumnVisible would then report no tick column.
    tick.name = QStringLiteral("dxDBGrid1Column1");
    tick.fieldName = QStringLiteral("Selected");
    tick.caption = QStringLiteral("选择");
    tick.width = 40;
    // Hidden until an heir shows it. m_logic can learn of the change through tickColumnVisible.
    tick.visible = false;
    tick.disableGrouping = true;
    dxDBGrid1->addColumn(tick);
    dxDBGrid1->setCustomDrawCell([this](GridCellStyle& s) { dxDBGrid1CustomDrawCell(s); });
    connect(dxDBGrid1, &DBGrid::rowDoubleClicked, this, [this] { dxDBGrid1DblClick(); });
    connect(dxDBGrid1, &DBGrid::contextMenuRequested, this,
            [this](const QPoint& pos) { dxDBGrid1MouseUp(dxDBGrid1, pos); });
    connect(dxDBGrid1, &DBGrid::errorOccurred, this,
            [this](const QString& text) { ShowHintError(m_msg, QStringLiteral("错误原因：") + text); });
    client->addWidget(dxDBGrid1);
    layout->addWidget(Panel1, 1);

    // ---- the grid's context menu
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // These are the same action objects the tool bars use, so disabling or hiding one takes effect
    // in both places.
    PopupMenu1->addActions({ActSelectAll, ActNoAll});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({First, Prior, Next, Last, actNextPage, actRefresh});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({actQuery, actFilter, actPrint, actExport});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({actPrintManage, actSetGrid});

    connect(cdsDetail, &ClientDataSet::currentChanged, this, [this] { cdsDetailAfterScroll(); });
    // The signal also comes for changes between two active states, such as starting an edit.
    // Comparing with m_wasActive lets only the step from inactive to active call
    // cdsDetailAfterOpen; closing resets the flag, so a reopened dataset calls it again.
    connect(cdsDetail, &ClientDataSet::stateChanged, this, [this](ClientDataSet::State s) {
        const bool active = s != ClientDataSet::State::Inactive;
        const bool opened = active && !m_wasActive;
        m_wasActive = active;
        if (opened)
            cdsDetailAfterOpen();
    });
}

// The title and the Tag can still be read here because the QDialog part and m_support are
// destroyed only after this body. A close that FormCloseQuery refuses does not get this far.
TQueryFrm::~TQueryFrm() {
    // FormDestroy: a list window logs its leaving; a list dialog does not.
    if (!m_listDialog)
        m_support.logExit(windowTitle(), Tag());
}

// The hint goes into the status tip, which the record actions later hand to m_logic together with
// the Tag. An empty hint leaves the status tip empty, but the tool tip falls back to the caption,
// as for actNextPage.
QAction* TQueryFrm::makeAction(const char* name, const QString& caption, const QString& hint,
                               const QKeySequence& key, int tag) {
    QAction* a = parts::makeAction(this, name, caption, key, tag);
    a->setStatusTip(hint);
    a->setToolTip(hint.isEmpty() ? caption : hint);
    return a;
}

// With code 2001 the actions get 2001001 for add, 2001002 for modify, 2001003 for delete, 2001004
// for audit and 2001005 for unaudit. The product must fit an int, so a code may not exceed
// 2147483. actCopy gets no Tag here.
void TQueryFrm::setActionTags(int code) {
    actNew->setProperty("Tag", code * 1000 + 1);
    actEdit->setProperty("Tag", code * 1000 + 2);
    actDel->setProperty("Tag", code * 1000 + 3);
    actAudit->setProperty("Tag", code * 1000 + 4);
    actNAudit->setProperty("Tag", code * 1000 + 5);
}

// Call this from the heir's constructor, before the window is shown. The flag changes three things
// at once: the destructor logs no leaving, closeEvent skips the closing question, and reject ends
// the dialog in the usual QDialog way.
void TQueryFrm::setDialogBehaviour() {
    m_listDialog = true;
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowState(Qt::WindowNoState);
}

int TQueryFrm::tickColumn() const {
    return dxDBGrid1->columnByName(QStringLiteral("dxDBGrid1Column1"));
}

QString TQueryFrm::keyField() const {
    return dxDBGrid1->keyField();
}

// The index is tested before it is used, so a grid without the tick column counts as one whose
// ticks are hidden.
bool TQueryFrm::tickColumnVisible() const {
    const int c = tickColumn();
    return c >= 0 && dxDBGrid1->column(c).visible;
}

// The main grid is tried as well, because activeGrid may return null or a grid over another
// dataset. Null means that no grid considered here shows the data.
const DBGrid* TQueryFrm::gridOf(const ClientDataSet* data) const {
    // A list prints with the columns of the grid it is shown in.
    if (DBGrid* g = activeGrid(); g && g->dataSet() == data)
        return g;
    return dxDBGrid1 && dxDBGrid1->dataSet() == data ? dxDBGrid1 : nullptr;
}

// Null is a deliberate third answer, given when the focus is on some other control inside the
// window. Export and grid settings then do nothing, while find and print fall back to cdsDetail.
// Tool buttons must not take the focus, or a click on one would produce this null.
DBGrid* TQueryFrm::activeGrid() const {
    if (DBGrid* g = FormSupport::focusedGrid(*this))
        return g;
    QWidget* w = focusWidget();
    if (!w || w == this || !isAncestorOf(w))
        return dxDBGrid1;
    return nullptr;
}

// ---------------------------------------------------------------- creation, showing, closing

void TQueryFrm::FormCreate() {
    // The heir has named the window by now: its print drop-down and layout file.
    CreateReportMenu();
    // Tool buttons leave the focus where it is, so the actions find the grid the operator was in.
    for (QToolButton* b : Panel20->findChildren<QToolButton*>())
        b->setFocusPolicy(Qt::NoFocus);
    CommonVar& v = m_dm.vars();
    // The layout file has to be known before the layouts are loaded, and the heir's columns must
    // already be on the grid for a stored layout to apply to them.
    GridFile = m_support.gridFile();
    LoadWindowGridLayouts(GridFile, *this);
    // An heir that set "MD" beforehand keeps it. An empty mode becomes "M", since LoadEditDlg
    // shows no dialog for a mode it does not know.
    DlgMode = DlgMode.isEmpty() ? QStringLiteral("M") : DlgMode;
    v.EditSavedCount = -1;
}

// Opens the dataset only when it has a connection and a statement and is not active yet, so an
// heir may open it earlier or leave the statement empty to start without rows. The focus goes to
// the grid last, which makes it the one activeGrid finds.
void TQueryFrm::FormShow() {
    if (!cdsDetail->connection() && m_dm.CB_SY.connected())
        cdsDetail->setConnection(&m_dm.connection());
    if (cdsDetail->connection() && !cdsDetail->statement().isEmpty() && !cdsDetail->isActive())
        cdsDetail->open();
    m_support.logEnter(windowTitle());
    dxDBGrid1->view()->setFocus();
}

// Qt sends show events again, for instance after the window was minimised, so two flags keep the
// set-up to one run. FormCreate comes first: the layout and DlgMode are in place before FormShow
// fetches rows.
void TQueryFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (parts::firstTime(m_created))
        FormCreate();
    if (parts::firstTime(m_shownOnce))
        FormShow();
}

// Cancel keeps the window open, and No drops the changes and lets it close. Yes saves and then
// asks m_logic again, so the window closes only if nothing is left pending.
bool TQueryFrm::FormCloseQuery() {
    if (!actSave->isVisible() || !m_logic->hasPendingChanges())
        return true;
    const MsgAnswer a = m_msg.ask(kHintCaption(), QStringLiteral("数据集已经修改，是否保存？"),
                                  MsgButtons::YesNoCancel, MsgIcon::Information);
    if (a == MsgAnswer::Cancel)
        return false;
    if (a == MsgAnswer::Yes) {
        actSaveExecute();
        // What the server refused stays with the operator instead of being thrown away.
        return !m_logic->hasPendingChanges();
    }
    actCancelExecute();
    return true;
}

// QDialog::closeEvent calls reject(), and for a list window reject() leads through actQuitExecute
// back to close(). The event is therefore accepted or ignored here without the base class; only a
// list dialog goes the QDialog way.
void TQueryFrm::closeEvent(QCloseEvent* event) {
    if (m_listDialog) {
        QDialog::closeEvent(event);
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // A list window closes (and is freed) as a window, not as a dialog that is cancelled.
    event->accept();
}

// Inside an MDI area the dialog sits in a sub-window frame, and it is the frame that has to go.
// Closing the frame closes the dialog in turn, so closeEvent and its question still run.
void TQueryFrm::closeWindow() {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

// For a list window the QDialog default would merely hide it, passing by the closing question.
// Going through actQuitExecute makes every such request a real close.
void TQueryFrm::reject() {
    if (m_listDialog)
        QDialog::reject();
    else
        actQuitExecute();
}

// Handling Enter here also keeps QDialog from pressing a default button. Shift+Enter moves
// backwards. A key that the focused control uses up itself does not arrive here.
void TQueryFrm::keyPressEvent(QKeyEvent* event) {
    // Enter moves on as Tab does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextPrevChild(!(event->modifiers() & Qt::ShiftModifier));
        return;
    }
    QDialog::keyPressEvent(event);
}

void TQueryFrm::actQuitExecute() {
    closeWindow();
}

// ---------------------------------------------------------------- dialogs

void TQueryFrm::LoadEditDlg(const QString& Mode, const QString& dlgMode, const QString& KeyWhere) {
    // Reset first, so that when no dialog is shown the callers read no saves and Rejected instead
    // of the previous dialog's results.
    m_lastSaves = 0;
    m_lastResult = QDialog::Rejected;
    if (dlgMode == QLatin1String("M")) {
        // Ownership leaves the public member before the dialog runs. The dialog is then freed on
        // every way out, an exception included, and EditDlg never points at a deleted object. A
        // null pointer means the heir created none, and nothing is shown.
        std::unique_ptr<TEditComDlg> dlg(EditDlg);
        EditDlg = nullptr;
        if (!dlg)
            return;
        dlg->EditMode = Mode;
        dlg->KeyWhere = KeyWhere;
        m_lastResult = m_msg.execDialog(*dlg);
        // The dialog's counter stands one above the number reported: a SaveCount of 3 gives 2
        // saves, and 1 gives none.
        m_lastSaves = dlg->SaveCount - 1;
    } else if (dlgMode == QLatin1String("MD")) {
        // Same ownership rule as for EditDlg. An heir must fill the member that matches DlgMode,
        // because the other one is not looked at.
        std::unique_ptr<TMDComFrm> dlg(MDComFrm);
        MDComFrm = nullptr;
        if (!dlg)
            return;
        dlg->EditMode = Mode;
        dlg->KeyWhere = KeyWhere;
        m_lastResult = m_msg.execDialog(*dlg);
        m_dm.vars().EditSavedCount = dlg->SaveCount;
        m_lastSaves = dlg->SaveCount - 1;
    }
    m_dm.vars().EditSavedCount = -1;
}

// m_logic's way back into the window. The virtual call lands in the heir's LoadEditDlg, which
// creates the dialog and then calls the base, and the saves counted there are returned.
int TQueryFrm::showDialog(const QString& mode, const QString& keyWhere) {
    LoadEditDlg(mode, DlgMode, keyWhere);
    return m_lastSaves;
}

// Tag and status tip are read at the moment of the click, so values an heir sets after
// construction count. The same holds for copy, modify and delete below.
void TQueryFrm::actNewExecute() {
    m_logic->add(FormSupport::tagOf(actNew), actNew->statusTip());
}

void TQueryFrm::actCopyExecute() {
    m_logic->copy(FormSupport::tagOf(actCopy), actCopy->statusTip());
}

void TQueryFrm::actEditExecute() {
    m_logic->modify(FormSupport::tagOf(actEdit), actEdit->statusTip());
}

void TQueryFrm::actDelExecute() {
    m_logic->remove(FormSupport::tagOf(actDel), actDel->statusTip());
}

void TQueryFrm::dxDBGrid1DblClick() {
    try {
        // ConnectionLost is caught first and passed on to the caller, because a lost session is
        // not a matter for this window alone. Other standard exceptions end here as a hint.
        m_logic->view();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

// ---------------------------------------------------------------- find, export, print

void TQueryFrm::actQueryExecute() {
    try {
        DBGrid* grid = activeGrid();
        // A window with several grids searches the one the operator was in; without a grid in
        // focus the find goes to cdsDetail.
        ClientDataSet* searched = grid && grid->dataSet() ? grid->dataSet() : cdsDetail;
        // The object name is the key under which the find rows are kept, so renaming a window
        // loses its stored conditions. The dialog lives on the stack and works on the dataset
        // directly, so nothing has to be read back after it closes.
        TQueryDlgComFrm dlg(m_dm, m_msg, searched, objectName(), this);
        dlg.setWindowTitle(QStringLiteral("数据查询:") + windowTitle());
        dlg.yuTitle->setText(QStringLiteral("数据查询:"));
        m_msg.execDialog(dlg);
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception&) {
        // A find that cannot even start leaves the list as it is.
    }
}

void TQueryFrm::actExportExecute() {
    if (!m_support.checkAction(actExport))
        return;
    // Only the grid in use is exported. Null ends the method without a message, while a closed or
    // empty dataset gets one.
    DBGrid* grid = activeGrid();
    if (!grid)
        return;
    const ClientDataSet* ds = grid->dataSet();
    if (!ds || !ds->isActive() || ds->isEmpty()) {
        ShowHint(m_msg, QStringLiteral("  数据为空，不能进行此操作,请在要导出的记录前打勾。 "));
        return;
    }
    m_support.exportGrid(grid, windowTitle());
}

void TQueryFrm::actPrintExecute() {
    if (!m_support.checkAction(actPrint))
        return;
    DBGrid* grid = activeGrid();
    ClientDataSet* source = grid && grid->dataSet() ? grid->dataSet() : cdsDetail;
    // Takes the tick filter off on every way out, whether by return or by exception. It is
    // declared before filterTicked runs, so the list is also restored when that call reports
    // nothing to print.
    struct FilterOff {
        ListWindowLogic& logic;
        ~FilterOff() { logic.filterOff(); }
    } filterOff{*m_logic};
    // A closed dataset skips the tick test, and printing goes on with the chosen source. The
    // filter works on cdsDetail even when the source is the dataset of another grid.
    if (cdsDetail->isActive() && !m_logic->filterTicked()) {
        ShowHint(m_msg, QStringLiteral("  数据为空，不能打印,请在要打印的记录前打勾  "));
        return;
    }
    const PrintSources sources{source, false, nullptr, nullptr, TemplateKind::List, gridOf(source)};
    if (m_support.printDefault(sources) == FormSupport::PrintResult::Printed)
        return;
    // Reached when the default print did not end in Printed. The right is checked here, hence the
    // false, which stops actPrintManageExecute from checking it a second time. The tick filter is
    // still on while the manager is open.
    if (m_support.checkPower(1008))
        actPrintManageExecute(false);
}

// Runs from FormCreate, once the heir has set the object name, and again after the template
// manager returns true, so the drop-down keeps up with the templates.
void TQueryFrm::CreateReportMenu() {
    m_support.CreateReportMenu(pmPrint, QStringLiteral("All"), [this](QAction* item) { MenuClick(item); });
}

QAction* TQueryFrm::AddMenuItems(const QString& caption, bool checked) {
    return FormSupport::AddMenuItems(pmPrint, caption, checked, [this](QAction* item) { MenuClick(item); });
}

void TQueryFrm::MenuClick(QAction* item) {
    const QString title = FormSupport::menuItemTitle(item);
    // The settings entry shares the menu with the templates and is told apart by its title alone.
    // It triggers the action instead of calling the method, so the right is checked.
    if (title == FormSupport::printSettingsCaption()) {
        actPrintManage->trigger();
        return;
    }
    // The lookup has to stay ahead of printFound, which is given the sources but no title. A title
    // without a stored template ends here silently.
    if (FindReport(m_dm, objectName(), title).rows.isEmpty())
        return;
    struct FilterOff {
        ListWindowLogic& logic;
        ~FilterOff() { logic.filterOff(); }
    } filterOff{*m_logic};
    if (cdsDetail->isActive() && !m_logic->filterTicked()) {
        ShowHint(m_msg, QStringLiteral("  数据为空，不能打印！  "));
        return;
    }
    DBGrid* grid = activeGrid();
    ClientDataSet* source = grid && grid->dataSet() ? grid->dataSet() : cdsDetail;
    m_support.printFound(PrintSources{source, false, nullptr, nullptr, TemplateKind::List, gridOf(source)});
}

void TQueryFrm::actPrintManageExecute(bool byAction) {
    if (byAction && !m_support.checkAction(actPrintManage))
        return;
    // Works on cdsDetail whatever grid has the focus, unlike the print actions, which follow the
    // active grid.
    if (m_support.openPrintManager(
            PrintSources{cdsDetail, false, nullptr, nullptr, TemplateKind::List, gridOf(cdsDetail)}))
        CreateReportMenu();
}

void TQueryFrm::actSetGridExecute() {
    if (!m_support.checkAction(actSetGrid))
        return;
    if (DBGrid* grid = activeGrid())
        m_support.showGridSettings(*grid);
}

// ---------------------------------------------------------------- refresh, paging, changes, ticks

void TQueryFrm::actRefreshExecute() {
    try {
        m_logic->refresh();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

void TQueryFrm::actNextPageExecute() {
    try {
        m_logic->nextPage();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

void TQueryFrm::actSaveExecute() {
    m_logic->save();
}

void TQueryFrm::actCancelExecute() {
    m_logic->cancelChanges();
}

// Both helper objects last until the method ends, so the wait cursor and the notice cover the
// whole pass and also go away if tickAll throws.
void TQueryFrm::ActSelectAllExecute() {
    parts::Hourglass cursor;
    PleaseWait wait(this, QStringLiteral(" 正在处理数据, 请稍等..."));
    m_logic->tickAll(false);
}

void TQueryFrm::ActNoAllExecute() {
    parts::Hourglass cursor;
    PleaseWait wait(this, QStringLiteral(" 正在处理数据, 请稍等..."));
    // The argument chooses between the two passes: true inverts the ticks, false sets them.
    // Despite the method's name, rows without a tick gain one here.
    m_logic->tickAll(true);
}

// ---------------------------------------------------------------- state, painting, menus

void TQueryFrm::SetActionsEnabled(bool Value) {
    // m_logic decides the states and this method only applies them. Actions missing from the list,
    // such as find, paging and audit, keep the state they had.
    const ListWindowLogic::ActionStates s = m_logic->actionStates(Value);
    actNew->setEnabled(s.add);
    actCopy->setEnabled(s.copy);
    actEdit->setEnabled(s.edit);
    actDel->setEnabled(s.del);
    // The filter action needs both the state and the property "aqBound". A property that was never
    // set reads as false, so the action stays off until a handler is bound and the property set.
    actFilter->setEnabled(s.filter && actFilter->property("aqBound").toBool());
    actExport->setEnabled(s.exp);
    actSave->setEnabled(s.save);
    actCancel->setEnabled(s.cancel);
    actPrint->setEnabled(s.print);
    actRefresh->setEnabled(s.refresh);
}

void TQueryFrm::cdsDetailAfterScroll() {
    // Runs on each change of the current row, so what an heir adds in its override should be
    // quick.
    SetActionsEnabled(true);
    if (DBGrid* grid = FormSupport::focusedGrid(*this))
        grid->setToolTip(m_logic->gridHint());
}

void TQueryFrm::dxDBGrid1CustomDrawCell(GridCellStyle& style) {
    // Selected cells keep the grid's own colours; painting over them would hide the selection.
    if (style.selected)
        return;
    // Rows count from the dataset position: 0, 2 and 4 are green, 1 and 3 take the palette's base
    // colour.
    style.background = style.datasetRow % 2 == 0 ? QColor(193, 255, 193) : palette().color(QPalette::Base);
}

void TQueryFrm::dxDBGrid1MouseUp(DBGrid* grid, const QPoint& pos) {
    // The position comes in grid coordinates, but both menus need screen coordinates. PopupMenu1
    // opens only when the menu manager returns false, so one click never shows two menus.
    const QPoint global = grid->mapToGlobal(pos);
    if (!TdxDBGridPopupMenuManager::Instance().ShowGridMenu(grid, global))
        PopupMenu1->popup(global);
}

} // namespace aq
