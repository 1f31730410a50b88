/*
 * Runs a dialog that edits one master record together with its lines. The constructor builds the
 * widgets and two datasets; on the first show the rights are applied, the master is opened in the
 * dialog's mode, the lines follow, and the bound controls are filled. From then on the controls
 * hold what was typed until storeControls() copies it into the master, so that has to happen
 * before anything reads the master, such as adding a line or saving. Saving checks master and
 * lines before anything is sent, and SaveCount tells how many saves went through.
 */
#include "MainFrm/Common/MDComFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/GridSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/WindowParts.h"
#include "MainFrm/MainDM.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace aq {

namespace {

bool isNumberField(FieldType t) {
    switch (t) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Float:
    case FieldType::Decimal:
    case FieldType::AutoInc:
    case FieldType::LargeInt:
        return true;
    default:
        return false;
    }
}

} // namespace

TMDComFrm::TMDComFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_msg(messages), m_support(dm, messages, *this) {
    // Reports are looked up by this name, so an heir that sets another one gets its own reports.
    setObjectName(QStringLiteral("MDComFrm"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    FDataSet = new ClientDataSet(this);
    FDataSet->setObjectName(QStringLiteral("FDataSet"));
    cdsDetail = new ClientDataSet(this);
    cdsDetail->setObjectName(QStringLiteral("cdsDetail"));
    m_bindings = std::make_unique<FieldBindings>(*FDataSet);
    m_logic = std::make_unique<MasterDetailLogic>(dm, messages, *FDataSet, *cdsDetail);

    auto* layout = parts::makeMainLayout(this);
    const FormSupport::TitleBand band =
        FormSupport::makeTitleBand(this, QStringLiteral("Panel11"), QStringLiteral("LabTitle"), dm.vars());
    Panel11 = band.panel;
    LabTitle = band.title;
    LabTitle->setAlignment(Qt::AlignCenter);
    Label11 = band.description;
    Image1 = band.image;
    layout->addWidget(Panel11);

    // ---- actions
    actNew = makeAction("actNew", QStringLiteral("增加"), QKeySequence(Qt::CTRL | Qt::Key_Insert));
    actEdit = makeAction("actEdit", QStringLiteral("修改"), QKeySequence(Qt::CTRL | Qt::Key_M));
    actDel = makeAction("actDel", QStringLiteral("删除"), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    actSave = makeAction("actSave", QStringLiteral("保存"), QKeySequence(Qt::CTRL | Qt::Key_S));
    actCancel = makeAction("actCancel", QStringLiteral("取消"), QKeySequence(Qt::Key_Escape));
    actQuery = makeAction("actQuery", QStringLiteral("查询"), QKeySequence(Qt::CTRL | Qt::Key_Y));
    actCopy = makeAction("actCopy", QStringLiteral("复制"), QKeySequence(Qt::CTRL | Qt::Key_C));
    actPrint = makeAction("actPrint", QStringLiteral("打印"), QKeySequence(Qt::CTRL | Qt::Key_P));
    actAduit = makeAction("actAduit", QStringLiteral("审核"), QKeySequence(Qt::CTRL | Qt::Key_I));
    actNAduit = makeAction("actNAduit", QStringLiteral("反审"), QKeySequence(Qt::CTRL | Qt::Key_N));
    actPost = makeAction("actPost", QStringLiteral("导出"), QKeySequence(Qt::CTRL | Qt::Key_O),
                         QStringLiteral("导出数据"));
    actQuit = makeAction("actQuit", QStringLiteral("返回"));
    actQuit->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::Key_Escape)});
    First = makeAction("First", QStringLiteral("首项"), QKeySequence(Qt::CTRL | Qt::Key_F9));
    Prior = makeAction("Prior", QStringLiteral("前项"), QKeySequence(Qt::CTRL | Qt::Key_F10));
    Next = makeAction("Next", QStringLiteral("后项"), QKeySequence(Qt::CTRL | Qt::Key_F11));
    Last = makeAction("Last", QStringLiteral("未项"), QKeySequence(Qt::CTRL | Qt::Key_F12));
    actRefresh = makeAction("actRefresh", QStringLiteral("刷新"), QKeySequence(Qt::CTRL | Qt::Key_R));
    actSetGrid = makeAction("actSetGrid", QStringLiteral("自定义风格..."));
    actPrintManage = makeAction("actPrintManage", QStringLiteral("打印管理"));
    ActHelp = makeAction("ActHelp", QStringLiteral("帮助"));
    // Qt ignores the shortcuts of hidden actions, so while actCancel is hidden Escape belongs to
    // actQuit. FormShow() can show one of these again if it carries a tag and the user has the
    // right.
    for (QAction* hidden : {actSave, actCancel, actCopy, actAduit, actNAduit})
        hidden->setVisible(false);
    parts::setStandardIcons(this, {{First, QStyle::SP_MediaSkipBackward},   {Prior, QStyle::SP_MediaSeekBackward},
                                   {Next, QStyle::SP_MediaSeekForward},     {Last, QStyle::SP_MediaSkipForward},
                                   {actNew, QStyle::SP_FileIcon},           {actEdit, QStyle::SP_FileDialogInfoView},
                                   {actDel, QStyle::SP_TrashIcon},          {actPost, QStyle::SP_DialogSaveButton},
                                   {actPrint, QStyle::SP_FileDialogDetailedView},
                                   {ActHelp, QStyle::SP_DialogHelpButton}});

    parts::connectActions(this, {{actNew, [this] { actNewExecute(); }},
                                 {actEdit, [this] { actEditExecute(); }},
                                 {actDel, [this] { actDelExecute(); }},
                                 {actPrint, [this] { actPrintExecute(); }},
                                 {actAduit, [this] { actAduitExecute(); }},
                                 {actNAduit, [this] { actNAduitExecute(); }},
                                 {actPost, [this] { actPostExecute(); }},
                                 {actQuit, [this] { actQuitExecute(); }},
                                 {actRefresh, [this] { actRefreshExecute(); }},
                                 {actSetGrid, [this] { actSetGridExecute(); }},
                                 {actPrintManage, [this] { actPrintManageExecute(); }},
                                 {ActHelp, [this] { ActHelpExecute(); }}});
    // The lines of the current tab move (the two-tab heir has two).
    parts::connectNavigation(this, m_msg, First, Prior, Next, Last, [this] { return currentDetail(); });

    // ---- tool bars
    Panel20 = new QFrame(this);
    Panel20->setObjectName(QStringLiteral("Panel20"));
    Panel20->setFrameShape(QFrame::StyledPanel);
    auto* bars = new QHBoxLayout(Panel20);
    bars->setContentsMargins(2, 2, 2, 2);
    ToolBar2 = parts::makeToolBar(Panel20, "ToolBar2");
    ToolBar2->addActions({First, Prior, Next, Last});
    ToolBar5 = parts::makeToolBar(Panel20, "ToolBar5");
    ToolBar3 = parts::makeToolBar(Panel20, "ToolBar3");
    ToolBar3->addActions({actNew, actEdit, actDel});
    ToolBar4 = parts::makeToolBar(Panel20, "ToolBar4");
    ToolBar4->addAction(actPost);
    pmPrint = new QMenu(this);
    pmPrint->setObjectName(QStringLiteral("pmPrint"));
    btnPrint = new QToolButton(ToolBar4);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnPrint->setDefaultAction(actPrint);
    btnPrint->setMenu(pmPrint);
    // A click on the button prints; only its arrow opens pmPrint, which CreateReportMenu() fills.
    btnPrint->setPopupMode(QToolButton::MenuButtonPopup);
    btnPrint->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar4->addWidget(btnPrint);
    ToolBar4->addAction(ActHelp);
    for (QToolBar* b : {ToolBar2, ToolBar5, ToolBar3, ToolBar4})
        bars->addWidget(b);
    bars->addStretch(1);
    layout->addWidget(Panel20);

    // The panel stays empty here. An editor takes part in loading, checking and storing once
    // bindField() has bound it.
    pnlMaster = new QWidget(this);
    pnlMaster->setObjectName(QStringLiteral("pnlMaster"));
    layout->addWidget(pnlMaster);

    // ---- the lines
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* lines = new QVBoxLayout(Panel1);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    pnlRecordCount = new QLabel(Panel1);
    pnlRecordCount->setObjectName(QStringLiteral("pnlRecordCount"));
    pnlRecordCount->setProperty("Tag", 99);
    pnlRecordCount->setAutoFillBackground(true);
    pnlRecordCount->setStyleSheet(QStringLiteral("background: white;"));
    pnlRecordCount->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lines->addWidget(pnlRecordCount);
    dxDBGrid1 = new DBGrid(Panel1);
    dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
    dxDBGrid1->setDataSet(cdsDetail);
    dxDBGrid1->setEditable(true);
    connect(dxDBGrid1, &DBGrid::contextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(dxDBGrid1->mapToGlobal(pos)); });
    connect(dxDBGrid1, &DBGrid::errorOccurred, this,
            [this](const QString& text) { ShowHintError(m_msg, QStringLiteral("错误原因：") + text); });
    lines->addWidget(dxDBGrid1, 1);
    layout->addWidget(Panel1, 1);

    // ---- the bottom row
    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameShape(QFrame::StyledPanel);
    auto* bottom = new QHBoxLayout(Panel2);
    CheckBox1 = new QCheckBox(QStringLiteral("保存并新增"), Panel2);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // Ticked from the start whatever the mode, which is why BitBtn1Click() also asks whether the
    // box is visible.
    CheckBox1->setChecked(true);
    bottom->addWidget(CheckBox1);
    bottom->addStretch(1);
    Panel100 = parts::makeButtonPanel(Panel2);
    const parts::OkCancel okCancel = parts::addOkCancel(Panel100);
    BitBtn1 = okCancel.ok;
    BitBtn2 = okCancel.cancel;
    bottom->addWidget(Panel100);
    layout->addWidget(Panel2);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(actRefresh);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(actQuery);
    QAction* filter = PopupMenu1->addAction(QStringLiteral("过滤"));
    filter->setObjectName(QStringLiteral("N_Filter"));
    filter->setStatusTip(QStringLiteral("数据过滤"));
    filter->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    PopupMenu1->addActions({actPrint, actPost});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({actPrintManage, actSetGrid});
    resize(760, 520);
}

// The datasets are children of the dialog and go in the base destructor, after the members
// m_bindings and m_logic that were built on them.
TMDComFrm::~TMDComFrm() = default;

QAction* TMDComFrm::makeAction(const char* name, const QString& caption, const QKeySequence& key,
                               const QString& hint) {
    QAction* a = parts::makeAction(this, name, caption, key);
    a->setStatusTip(hint.isEmpty() ? caption : hint);
    return a;
}

void TMDComFrm::setStatement(const QString& name) {
    // The dataset and the logic must agree on the statement, and FormShow() opens the master
    // through the logic, so the name has to be set before the dialog is shown.
    FDataSet->setStatement(name);
    m_logic->setStatement(name);
}

void TMDComFrm::bindField(QWidget* control, const QString& fieldName, const QString& label) {
    m_bindings->bind(control, fieldName, label);
}

void TMDComFrm::loadControls() {
    // The flag is true in the modes that don't write. FormShow() names the same three writing
    // modes, so a further one has to be added in both places.
    m_bindings->load(mode() != EditModeKind::Add && mode() != EditModeKind::Modify && mode() != EditModeKind::Copy);
}

bool TMDComFrm::storeControls() {
    if (!m_logic->masterEditing())
        return false;
    return m_bindings->store();
}

// Field names are compared without regard to case. The result is null for a field that was never
// bound or that has no control.
QWidget* TMDComFrm::editorOf(const QString& field) const {
    for (const FieldBindings::Binding& b : m_bindings->bindings())
        if (b.control && b.field.compare(field, Qt::CaseInsensitive) == 0)
            return b.control;
    return nullptr;
}

// ---------------------------------------------------------------- creation and showing

void TMDComFrm::FormCreate() {
    CreateReportMenu();
    GridFile = m_support.gridFile();
    LoadWindowGridLayouts(GridFile, *this);
}

void TMDComFrm::FormShow() {
    if (m_baseCaption.isEmpty())
        m_baseCaption = windowTitle();
    // An action without a tag keeps its visibility; one with a tag is shown or hidden by the
    // user's right to it.
    for (QAction* a : actions()) {
        const int tag = FormSupport::tagOf(a);
        if (tag != 0)
            a->setVisible(m_dm.HaveFuncCode(tag));
    }
    LabTitle->setText(m_baseCaption);
    if (m_dm.CB_SY.connected()) {
        FDataSet->setConnection(&m_dm.connection());
        cdsDetail->setConnection(&m_dm.connection());
    }
    const EditModeKind m = mode();
    bool opened = false;
    try {
        opened = m_logic->openMaster(m, KeyWhere, FirstFieldValue);
    } catch (const ConnectionLost&) {
        // Stands before the general catch so that a lost connection reaches the caller instead of
        // ending as a message here.
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
    if (!opened) {
        // This runs inside showEvent(), where closing at once would hide a dialog that is still
        // being shown. The queued call waits until control is back in the event loop.
        QMetaObject::invokeMethod(this, [this] { reject(); }, Qt::QueuedConnection);
        return;
    }
    const bool writable = m == EditModeKind::Add || m == EditModeKind::Modify || m == EditModeKind::Copy;
    cdsDetail->setReadOnly(!writable);
    FDataSetAfterOpen();
    if (writable)
        setWindowTitle(EditDialogLogic::captionPrefix(m) + m_baseCaption);
    if (m != EditModeKind::Add)
        CheckBox1->setVisible(false);
    loadControls();
}

void TMDComFrm::FDataSetAfterOpen() {
    // Opens the lines only if nothing has opened them yet, so it may be called repeatedly. A
    // dialog without a lines statement or a connection keeps them closed and raises no error.
    if (!cdsDetail->isActive() && !cdsDetail->statement().isEmpty() && cdsDetail->connection())
        cdsDetail->open();
}

void TMDComFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Both run once, on the first show rather than in the constructor. By then an heir's
    // constructor has added its own controls, and virtual calls reach the heir's versions. Hiding
    // the dialog and showing it again repeats neither.
    if (parts::firstTime(m_created))
        FormCreate();
    if (parts::firstTime(m_shown))
        FormShow();
}

void TMDComFrm::keyPressEvent(QKeyEvent* event) {
    // QDialog would press its default button on Enter. Here Enter moves to the next control and
    // Shift+Enter to the previous one, so finishing a field doesn't save the document.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextPrevChild(!(event->modifiers() & Qt::ShiftModifier));
        return;
    }
    QDialog::keyPressEvent(event);
}

void TMDComFrm::SetDetailActions() {
    // Lines can change only while the master is being edited. On a document without lines that
    // leaves actNew enabled, while actEdit and actDel wait for the first line.
    const bool editing = m_logic->masterEditing();
    const bool rows = cdsDetail->isActive() && !cdsDetail->isEmpty();
    actNew->setEnabled(editing);
    actEdit->setEnabled(editing && rows);
    actDel->setEnabled(editing && rows);
    cdsDetail->setReadOnly(!editing);
}

// ---------------------------------------------------------------- saving

bool TMDComFrm::CheckMasterInput() {
    // An untouched record isn't checked. A new one always counts as pending, since its required
    // fields may be empty although nothing was typed.
    const bool pending = m_logic->masterEditing() && (FDataSet->isModified() || m_bindings->differs() ||
                                                      FDataSet->state() == ClientDataSet::State::Insert);
    if (!pending)
        return true;
    for (const FieldBindings::Binding& b : m_bindings->bindings()) {
        QWidget* w = b.control;
        const int fi = FDataSet->fieldIndex(b.field);
        if (!w || fi < 0)
            continue;
        const FieldInfo& f = FDataSet->fieldInfo(fi);
        // Only required data fields count; an AutoInc value is not typed by the user, so its being
        // empty is no mistake.
        if (f.kind != FieldKind::Data || !f.def.required || f.def.type == FieldType::AutoInc)
            continue;
        bool missing = false;
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            if (e->text().trimmed().isEmpty()) {
                missing = true;
                // A number field gets 0, yet the check still fails this time: the user sees the 0
                // and can correct it. If it's left alone, the next press of BitBtn1 stores it and
                // this field passes.
                if (isNumberField(f.def.type))
                    e->setText(QStringLiteral("0"));
                else
                    e->setFocus();
            }
        } else if (auto* s = qobject_cast<QSpinBox*>(w)) {
            if (s->cleanText().isEmpty()) {
                missing = true;
                s->setFocus();
                s->selectAll();
            }
        } else if (auto* d = qobject_cast<QDateEdit*>(w)) {
            if (d->text().isEmpty()) {
                missing = true;
                d->setFocus();
                // Like the 0 above, today's date is an offer: this attempt fails, the next takes
                // the date unless it was changed.
                d->setDate(QDate::currentDate());
            }
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            // An editable box is judged by its text, since typed text needs no matching entry; a
            // fixed list has nothing chosen while its index is -1.
            if (c->isEditable() ? c->currentText().isEmpty() : c->currentIndex() < 0) {
                missing = true;
                c->setFocus();
                if (!c->isEditable() && c->count() > 0)
                    c->setCurrentIndex(0);
            }
        } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
            if (m->toPlainText().isEmpty()) {
                missing = true;
                m->setFocus();
            }
        }
        if (missing) {
            ShowHint(m_msg, m_bindings->labelOf(b) + QStringLiteral("不能为空，请重新输入。"));
            return false;
        }
    }
    return true;
}

bool TMDComFrm::CheckDetailInput() {
    QStringList fields;
    QStringList captions;
    // The two lists run in parallel, one caption per field. Hidden columns are left out, so a line
    // isn't refused for a value the user can't see.
    for (int c : dxDBGrid1->visibleColumns()) {
        fields << dxDBGrid1->column(c).fieldName;
        captions << dxDBGrid1->columnCaption(c);
    }
    return m_logic->checkLines(*cdsDetail, fields, captions);
}

bool TMDComFrm::SaveMasterDetail() {
    // The order matters: the master is checked first, a failure there skips the lines, and save()
    // is reached only when both pass.
    if (!CheckMasterInput() || !CheckDetailInput())
        return false;
    return m_logic->save();
}

void TMDComFrm::BitBtn1Click() {
    try {
        // The typed values go into the master first, because the save reads the record and not the
        // controls. A value that can't be stored ends the attempt before any check.
        storeControls();
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
        return;
    }
    // In the other modes the box is hidden but still ticked, so without the visibility test a
    // modify would stay open after saving.
    if (CheckBox1->isVisible() && CheckBox1->isChecked()) {
        if (!SaveMasterDetail())
            return;
        // Counted before the next document is prepared, because the save stands even if that
        // fails. Two documents saved this way and a third with the box unticked add 3.
        ++SaveCount;
        try {
            m_logic->reopenForNext();
            FDataSetAfterOpen();
        } catch (const std::exception& e) {
            ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
        }
        // Runs after a failure too, so the controls show what the master now holds and not the
        // document just saved.
        loadControls();
        return;
    }
    if (!SaveMasterDetail())
        return;
    ++SaveCount;
    accept();
}

// ---------------------------------------------------------------- lines

void TMDComFrm::actNewExecute() {
    if (!m_logic->masterEditing())
        return;
    try {
        // The document's key, as typed, is what new lines take from the master.
        storeControls();
        if (m_logic->addLine(*currentDetail()))
            dxDBGrid1->setFocus();
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

void TMDComFrm::actEditExecute() {
    if (!m_logic->masterEditing())
        return;
    try {
        m_logic->editLine(*currentDetail());
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

void TMDComFrm::actDelExecute() {
    if (!m_logic->masterEditing())
        return;
    ClientDataSet* lines = currentDetail();
    if (!lines->isActive() || lines->isEmpty()) {
        ShowHint(m_msg, QStringLiteral(" 数据为空，不能进行删除操作。 "));
        return;
    }
    if (m_msg.ask(kHintCaption(), QStringLiteral(" 确定要删除此记录吗？ "), MsgButtons::OkCancel,
                  MsgIcon::Information) != MsgAnswer::Ok)
        return;
    try {
        lines->setReadOnly(false);
        // The line goes from the dataset only; nothing is applied here, and the server learns of
        // it with the document's save.
        lines->remove();
    } catch (const std::exception&) {
        ShowHint(m_msg, QStringLiteral(" 此记录已经被其它数据引用，不能删除 "));
    }
}

void TMDComFrm::actRefreshExecute() {
    try {
        cdsDetail->close();
        cdsDetail->open();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

void TMDComFrm::actQuitExecute() {
    reject();
}

bool TMDComFrm::actAduitExecute() {
    // Only passes on the answer of the rights check; here neither this nor actNAduitExecute()
    // touches a dataset.
    return m_support.checkAction(actAduit);
}

bool TMDComFrm::actNAduitExecute() {
    return m_support.checkAction(actNAduit);
}

// ---------------------------------------------------------------- export, print, grid

void TMDComFrm::actPostExecute() {
    if (!m_support.checkAction(actPost))
        return;
    m_support.exportGrid(dxDBGrid1, windowTitle());
}

PrintSources TMDComFrm::printSources() const {
    // The print button, the report menu and the print manager all take their datasets from here,
    // so they work on the same data.
    return PrintSources{FDataSet, true, cdsDetail, nullptr, TemplateKind::Record};
}

void TMDComFrm::actPrintExecute() {
    if (!cdsDetail->isActive() || cdsDetail->isEmpty()) {
        m_msg.ask(kHintCaption(), QStringLiteral("数据为空，不能打印！"), MsgButtons::YesOnly, MsgIcon::Information);
        return;
    }
    if (FindReports(m_dm, QStringLiteral("All"), objectName(), true).rows.isEmpty()) {
        actPrintManageExecute();
        return;
    }
    // printFound() isn't told which report to use, so the lookup above has to come right before
    // it. If the report can't be loaded, the manager opens only with the right checked here.
    if (m_support.printFound(printSources()) == FormSupport::PrintResult::NotLoaded && m_support.checkPower(1008))
        actPrintManageExecute();
}

void TMDComFrm::CreateReportMenu() {
    m_support.CreateReportMenu(pmPrint, reportCompanySelector(), [this](QAction* item) { MenuClick(item); });
}

QAction* TMDComFrm::AddMenuItems(const QString& caption, bool checked) {
    return FormSupport::AddMenuItems(pmPrint, caption, checked, [this](QAction* item) { MenuClick(item); });
}

void TMDComFrm::MenuClick(QAction* item) {
    const QString title = FormSupport::menuItemTitle(item);
    if (title == FormSupport::printSettingsCaption()) {
        actPrintManageExecute();
        return;
    }
    // A report that has gone since the menu was built is passed over without a message. The same
    // lookup picks the report that printFound() prints below.
    if (FindReport(m_dm, objectName(), title).rows.isEmpty())
        return;
    if (!cdsDetail->isActive() || cdsDetail->isEmpty()) {
        m_msg.ask(kHintCaption(), QStringLiteral("数据为空，不能打印！"), MsgButtons::YesOnly, MsgIcon::Information);
        return;
    }
    m_support.printFound(printSources());
}

void TMDComFrm::actPrintManageExecute() {
    m_support.openPrintManager(printSources());
    // Reports may have been added or removed in the manager, so the menu is built again.
    CreateReportMenu();
}

void TMDComFrm::actSetGridExecute() {
    m_support.showGridSettings(*dxDBGrid1);
}

} // namespace aq
