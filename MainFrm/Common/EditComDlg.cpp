/*
 * Runs the life of one edited record: opening on first show, moving values between controls and
 * FDataSet, saving, printing and closing. Values pass from the controls through FieldBindings into
 * FDataSet, and EditDialogLogic opens, checks and saves that dataset. An heir sets its name,
 * statement, bindings and mode before the first show, because FormShow uses them once. Every way
 * out ends in finish, and the flags m_closeDecided and m_finished keep the closing question and
 * the result from coming twice.
 */
#include "MainFrm/Common/EditComDlg.h"

#include "MainFrm/Common/GridSupport.h"
#include "platform/grid/DBGrid.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PrintDlgFrm.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "platform/common/AppPaths.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetError.h"
#include "platform/dataset/FieldValue.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>

namespace aq {

namespace {

// Adding the action to the owner makes its shortcut work and lets FormShow find it through
// actions(). The Tag is the right the action needs; FormShow leaves actions with Tag 0 alone.
QAction* makeAction(QWidget* owner, const char* name, const QString& caption, const QKeySequence& key = {},
                    int tag = 0) {
    auto* a = new QAction(caption, owner);
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    a->setProperty("Tag", tag);
    owner->addAction(a);
    return a;
}

bool isDataEditing(const ClientDataSet& ds) {
    return ds.state() == ClientDataSet::State::Edit || ds.state() == ClientDataSet::State::Insert;
}

} // namespace

TEditComDlg::TEditComDlg(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TDlgComFrm(dm.vars(), parent), m_dm(dm), m_msg(messages) {
    setObjectName(QStringLiteral("EditComDlg"));
    FDataSet = new ClientDataSet(this);
    FDataSet->setObjectName(QStringLiteral("FDataSet"));
    m_bindings = std::make_unique<FieldBindings>(*FDataSet);
    cdsMaster = new ClientDataSet(this);
    cdsMaster->setObjectName(QStringLiteral("cdsMaster"));
    m_logic = std::make_unique<EditDialogLogic>(dm, messages, *FDataSet);
    // Messages name a field by the label bound beside its control, which only the bindings know,
    // so the logic asks back through this hook.
    m_logic->labelFor = [this](const QString& field) { return m_bindings->labelFor(field); };

    CheckBox1 = new QCheckBox(QStringLiteral("保存并新增"), Panel1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    static_cast<QHBoxLayout*>(Panel1->layout())->insertWidget(0, CheckBox1);

    actCancel = makeAction(this, "actCancel", QStringLiteral("取消"));
    actRefresh = makeAction(this, "actRefresh", QStringLiteral("刷新"), QKeySequence(Qt::Key_F5));
    actFirst = makeAction(this, "actFirst", QStringLiteral("首项"));
    actPrior = makeAction(this, "actPrior", QStringLiteral("前项"));
    actNext = makeAction(this, "actNext", QStringLiteral("后项"));
    actLast = makeAction(this, "actLast", QStringLiteral("未项"));
    actNew = makeAction(this, "actNew", QStringLiteral("增加"));
    actDel = makeAction(this, "actDel", QStringLiteral("删除"));
    actEdit = makeAction(this, "actEdit", QStringLiteral("修改"));
    // The standard dataset actions, on the dialog's dataset.
    const std::pair<QAction*, void (ClientDataSet::*)()> standard[] = {
        {actFirst, &ClientDataSet::first}, {actPrior, &ClientDataSet::prior},
        {actNext, &ClientDataSet::next},   {actLast, &ClientDataSet::last},
        {actNew, &ClientDataSet::insert},  {actDel, &ClientDataSet::remove},
        {actEdit, &ClientDataSet::edit}};
    for (const auto& [action, op] : standard) {
        // The member pointer is copied into the lambda, because the table it comes from is gone
        // when the constructor returns.
        connect(action, &QAction::triggered, this, [this, op = op] {
            if (!FDataSet->isActive())
                return;
            try {
                (FDataSet->*op)();
            } catch (const std::exception& e) {
                ShowHintError(m_msg, QStringLiteral("错误原因：") + QString::fromUtf8(e.what()));
            }
            // Also runs after a refused operation, so the controls show the record the dataset
            // really stands on.
            loadControls();
        });
    }
    actPost = makeAction(this, "actPost", QStringLiteral("确认"), QKeySequence(Qt::CTRL | Qt::Key_S));
    ActPrint = makeAction(this, "ActPrint", QStringLiteral("ActPrint"), QKeySequence(Qt::CTRL | Qt::Key_P));
    actPrintManage = makeAction(this, "actPrintManage", QStringLiteral("actPrintManage"),
                                QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P), 1008);
    connect(actPost, &QAction::triggered, this, &TEditComDlg::actPostExecute);
    connect(actCancel, &QAction::triggered, this, &TEditComDlg::actCancelExecute);
    connect(ActPrint, &QAction::triggered, this, &TEditComDlg::ActPrintExecute);
    connect(actPrintManage, &QAction::triggered, this, &TEditComDlg::actPrintManageExecute);
    connect(actRefresh, &QAction::triggered, this, [this] {
        // A record in Edit or Insert state is not read again, which keeps its pending changes in
        // the dataset.
        if (FDataSet->isActive() && !isDataEditing(*FDataSet))
            FDataSet->refresh();
        loadControls();
    });

    // "确认" only runs actPost (its own modal result is cleared).
    QObject::disconnect(BitBtn1, &QPushButton::clicked, this, nullptr);
    connect(BitBtn1, &QPushButton::clicked, this, &TEditComDlg::actPostExecute);
    // The base constructor tied this button to reject. Left connected, it would run beside
    // actCancelExecute, and an operator who chose to stay would be asked a second time.
    QObject::disconnect(BitBtn2, &QPushButton::clicked, this, nullptr);
    connect(BitBtn2, &QPushButton::clicked, this, &TEditComDlg::actCancelExecute);

    CommonVar& v = dm.vars();
    // Provisional: objectName() is still the one set above, and FormShow works the path out again
    // under the heir's name.
    GridFile = AppPaths(v.AppPath).gridFile(v.CurUserCode, objectName());
    FirstFieldValue = QStringLiteral("0");
    // This counter is shared through CommonVar and starts again with each edit dialog created;
    // SaveCount belongs to this dialog alone.
    v.EditSavedCount = 1;
}

// The bindings and the logic are destroyed here, before the base destructor deletes the child
// FDataSet they were built on.
TEditComDlg::~TEditComDlg() = default;

// The dataset and the logic each need the name, so heirs should set it here and not on FDataSet
// directly.
void TEditComDlg::setStatement(const QString& name) {
    FDataSet->setStatement(name);
    m_logic->setStatement(name);
}

void TEditComDlg::bindField(QWidget* control, const QString& fieldName, const QString& label) {
    m_bindings->bind(control, fieldName, label);
    // A wheel turned over a box the operator is not working in scrolls past
    // it instead of changing its value.
    if (qobject_cast<QAbstractSpinBox*>(control) || qobject_cast<QComboBox*>(control)) {
        // StrongFocus leaves out focus by wheel. Otherwise turning the wheel would focus the box
        // first, and the hasFocus test in eventFilter would let the change through.
        control->setFocusPolicy(Qt::StrongFocus);
        control->installEventFilter(this);
    }
}

bool TEditComDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        auto* w = qobject_cast<QWidget*>(watched);
        // Only this dialog's own bound boxes (the dialog also sees every
        // event of the application for its keys).
        if (w && !w->hasFocus() && isAncestorOf(w) && w->property("dataField").isValid() &&
            (qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w))) {
            // Returning true keeps the event from the box, while ignoring it lets Qt offer it to
            // the parent, so the scroll area moves instead.
            event->ignore();
            return true;
        }
    }
    return TDlgComFrm::eventFilter(watched, event);
}

void TEditComDlg::showControl(QWidget* control) {
    ScrollBox1->ensureWidgetVisible(control);
    control->setFocus();
}

// A closed dataset and View mode pass at once, since storeControls writes nothing in either case.
bool TEditComDlg::checkStorable() {
    if (!FDataSet->isActive() || mode() == EditModeKind::View)
        return true;
    QString text;
    const FieldBindings::Binding* b = m_bindings->firstUnstorable(&text);
    if (!b)
        return true;
    ShowHint(m_msg, text);
    showControl(b->control);
    return false;
}


void TEditComDlg::loadControls() { m_bindings->load(mode() == EditModeKind::View); }


// May throw when a field refuses a value, so callers catch it. False means that nothing changed or
// that storing does not apply.
bool TEditComDlg::storeControls() {
    if (!FDataSet->isActive() || mode() == EditModeKind::View)
        return false;
    return m_bindings->store();
}

// Changes can sit in two places: already in the record, for example after a save stopped by
// CheckRequired, or still only in the controls. Both are looked at, without storing anything.
bool TEditComDlg::hasUnpostedChanges() {
    if (!FDataSet->isActive() || mode() == EditModeKind::View)
        return false;
    if (isDataEditing(*FDataSet) && FDataSet->isModified())
        return true;
    return m_bindings->differs();
}

void TEditComDlg::showEvent(QShowEvent* event) {
    TDlgComFrm::showEvent(event);
    // A dialog hidden and shown again keeps its record.
    if (!m_opened)
        FormShow();
}

void TEditComDlg::FormShow() {
    m_opened = true;
    // The caption without the mode prefix is kept for printing. An heir may set it earlier, and
    // then it stays.
    if (m_baseCaption.isEmpty())
        m_baseCaption = windowTitle();
    // Comes before the prefix is added below, so the title band shows the plain caption and only
    // the window title gets the prefix.
    FormCreate();
    // The heir has named the dialog by now: its grid layout file, read into
    // its grids (dxDBGrid1, dxDBGrid2, ...) wherever it placed them.
    GridFile = AppPaths(m_dm.vars().AppPath).gridFile(m_dm.vars().CurUserCode, objectName());
    LoadWindowGridLayouts(GridFile, *this);
    for (QAction* a : actions()) {
        const int tag = a->property("Tag").toInt();
        if (tag != 0)
            a->setEnabled(m_dm.HaveFuncCode(tag));
    }
    FDataSet->setConnection(&m_dm.connection());
    cdsMaster->setConnection(&m_dm.connection());
    const EditModeKind m = mode();
    // When the record cannot be opened, the dialog closes without a question. The closing is
    // queued because this runs inside the show event, before exec() has started the event loop
    // that finish must end.
    if (!m_logic->openRecord(m, KeyWhere, FirstFieldValue)) {
        m_closeDecided = true;
        QMetaObject::invokeMethod(
            this, [this] { finish(QDialog::Rejected); }, Qt::QueuedConnection);
        return;
    }
    // Hidden in the other modes; its checked state does no harm there, as only the Add branch of
    // actPostExecute reads it.
    if (m != EditModeKind::Add && m != EditModeKind::Other)
        CheckBox1->setVisible(false);
    if (m == EditModeKind::Add || m == EditModeKind::Modify || m == EditModeKind::Copy)
        setWindowTitle(EditDialogLogic::captionPrefix(m) + m_baseCaption);
    loadControls();
}

bool TEditComDlg::CheckRequired() {
    return m_logic->checkRequired();
}

// The order matters: the controls are checked first, then stored, and only then are required
// fields checked, because the logic works on FDataSet and would otherwise see the old values. Any
// false leaves the values in place and sends nothing.
bool TEditComDlg::SaveData() {
    // Values the fields cannot hold are refused before anything is sent.
    if (!checkStorable())
        return false;
    try {
        storeControls();
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + QString::fromUtf8(e.what()));
        return false;
    }
    if (!CheckRequired())
        return false;
    return m_logic->saveData(mode(), windowTitle(), property("Tag").toInt());
}

// The counters rise only after a successful save. SaveCount starts at 1, so adding two records in
// a row leaves 3, and a dialog closed without saving leaves 1. View mode accepts without saving or
// counting.
void TEditComDlg::actPostExecute() {
    CommonVar& v = m_dm.vars();
    switch (mode()) {
    case EditModeKind::View:
        finish(QDialog::Accepted);
        return;
    case EditModeKind::Add:
        if (!SaveData())
            return;
        ++v.EditSavedCount;
        ++SaveCount;
        if (CheckBox1->isChecked()) {
            // The dialog stays open on the next record, and the controls must be loaded again or
            // they would still show the one just saved.
            m_logic->reopenForNext();
            loadControls();
        } else {
            finish(QDialog::Accepted);
        }
        return;
    default:
        if (!SaveData())
            return;
        ++v.EditSavedCount;
        ++SaveCount;
        finish(QDialog::Accepted);
    }
}

void TEditComDlg::actCancelExecute() {
    // Goes through done and not finish, so that unposted changes are asked about.
    done(QDialog::Rejected);
}

bool TEditComDlg::FormCloseQuery() {
    if (!hasUnpostedChanges())
        return true;
    const MsgAnswer a = m_msg.ask(kHintCaption(), QStringLiteral("数据集已经修改，是否保存？"),
                                  MsgButtons::YesNoCancel, MsgIcon::Information);
    if (a == MsgAnswer::Cancel)
        return false;
    // Set before saving, so that closing from within actPostExecute does not ask again.
    m_closeDecided = true;
    if (a == MsgAnswer::Yes) {
        // A save that closes the dialog has already called finish with Accepted, and the caller's
        // later finish(Rejected) then does nothing. In Add mode with CheckBox1 checked the save
        // does not close it, so the result is Rejected and only SaveCount tells of the save.
        actPostExecute();
    } else if (FDataSet->isActive() && isDataEditing(*FDataSet)) {
        // Drops what had reached the record; values only in the controls go with the dialog.
        FDataSet->cancel();
    }
    return true;
}

void TEditComDlg::finish(int result) {
    if (m_finished)
        return;
    m_finished = true;
    m_closeDecided = true;
    // Calls the base directly, since this class's own done would return at once now that
    // m_finished is set.
    TDlgComFrm::done(result);
}

// Accept, reject and Esc all arrive here. Only a result other than Accepted is questioned, and not
// when the decision has already been made.
void TEditComDlg::done(int result) {
    if (m_finished)
        return;
    if (!m_closeDecided && result != QDialog::Accepted && !FormCloseQuery())
        return;
    finish(result);
}

void TEditComDlg::closeEvent(QCloseEvent* event) {
    if (!m_closeDecided && !FormCloseQuery()) {
        event->ignore();
        return;
    }
    // QDialog's close handler calls reject, which comes back to done; the flag stops it from
    // putting the question a second time.
    m_closeDecided = true;
    TDlgComFrm::closeEvent(event);
}

void TEditComDlg::ActPrintExecute() {
    if (!CheckPower(m_dm, ActPrint->property("Tag").toInt()))
        return;
    if (!FDataSet->isActive() || FDataSet->isEmpty()) {
        ShowHint(m_msg, QStringLiteral("  数据为空，不能打印！  "));
        return;
    }
    // The record as the operator sees it: values typed into the controls
    // reach the record before it prints (they would on leaving the control).
    try {
        // This changes the record in memory only. Nothing is posted, so closing afterwards still
        // asks about the changes; in View mode nothing is stored.
        storeControls();
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + QString::fromUtf8(e.what()));
        return;
    }
    const DataPacket found = FindReports(m_dm, QStringLiteral("All"), objectName(), true);
    if (!found.rows.isEmpty()) {
        TPrintDlgFrm host(m_dm, m_msg, this, this);
        host.CallerCaption = m_baseCaption.isEmpty() ? windowTitle() : m_baseCaption;
        host.DefaultKind = TemplateKind::Record;
        host.setDataSet1(FDataSet, true);
        host.setDataSet2(cdsMaster);
        if (host.LoadReport()) {
            host.PrintOrPreview();
            return;
        }
    }
    // Reached when no report row was found or LoadReport returned false.
    if (CheckPower(m_dm, 1008))
        actPrintManageExecute();
}

void TEditComDlg::actPrintManageExecute() {
    // The right is checked here only when the action itself was triggered; ActPrintExecute calls
    // this directly after checking 1008, so the check does not run twice.
    if (sender() == actPrintManage && !CheckPower(m_dm, actPrintManage->property("Tag").toInt()))
        return;
    TPrintDlgFrm manager(m_dm, m_msg, this, this);
    manager.CallerCaption = m_baseCaption.isEmpty() ? windowTitle() : m_baseCaption;
    manager.DefaultKind = TemplateKind::Record;
    manager.setDataSet1(FDataSet, true);
    manager.setDataSet2(cdsMaster);
    m_msg.execDialog(manager);
}

} // namespace aq
