/*
 * Edits company records, with a tree of companies beside the form in the group version. The tree
 * (cdsTree) only chooses: treeClicked moves FDataSet to the company with the same code and reloads
 * the controls. Changes to an existing company are saved through the dataset, while a new one is a
 * local row whose values go to SY_AddCompany and which is then dropped and read back. Whatever
 * would leave pending changes behind goes through settlePending or dropPending first. After a save
 * the companies, the tree and the lookup caches are loaded again.
 */
#include "MainFrm/admin/SY_CompanyDlg.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/LookupCache.h"
#include "MainFrm/MainDM.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBTreeList.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace aq {

namespace {

constexpr int kCompanies = 1001;
constexpr int kAddCompany = 1001001;
constexpr int kEditCompany = 1001002;
// The DBVerType value that turns on the tree and the adding of companies.
constexpr int kGroupVersion = 9;

// The order is that of the SY_AddCompany arguments, and saveCompany takes the first one as the
// company code. A field added or moved here changes the call.
const char* const kFields[] = {
    "coCompanyCode", "coCompanyName", "coShortName",   "coEnglishName", "coAddress",  "coTel", "coFax",
    "coWWW",         "coEMail",       "coBankAccount", "coBank",        "coBankName", "coDesc"};

} // namespace

TSY_CompanyDlg::TSY_CompanyDlg(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TEditComDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("SY_CompanyDlg"));
    setWindowTitle(QStringLiteral("公司资料"));
    setProperty("Tag", kCompanies);
    setStatement(QStringLiteral("SY_Company.edit"));
    EditMode = QStringLiteral("M");

    auto* columns = new QHBoxLayout(content);
    pnlTree = new QWidget(content);
    auto* left = new QVBoxLayout(pnlTree);
    left->setContentsMargins(0, 0, 0, 0);
    ToolBar1 = new QToolBar(pnlTree);
    left->addWidget(ToolBar1);
    cdsTree = new ClientDataSet(this);
    cdsTree->setObjectName(QStringLiteral("cdsTree"));
    dxDBTreeList1 = new DBTreeList(pnlTree);
    dxDBTreeList1->setDataSet(cdsTree);
    dxDBTreeList1->addColumn(QStringLiteral("AreaOrBookName"), QStringLiteral("公司"), 180);
    // The rows come as a flat list; each one hangs under the row whose KeyID equals its ParentID.
    dxDBTreeList1->setTreeFields(QStringLiteral("KeyID"), QStringLiteral("ParentID"));
    left->addWidget(dxDBTreeList1, 1);
    pnlTree->setMinimumWidth(200);
    columns->addWidget(pnlTree);

    auto* form = new QFormLayout;
    columns->addLayout(form, 1);
    // Makes one captioned edit and binds it to its field. Edits whose pointer is not kept are
    // still loaded and stored through that binding.
    auto line = [this, form](const QString& caption, const char* field) {
        auto* e = new QLineEdit(content);
        form->addRow(caption, e);
        bindField(e, QString::fromLatin1(field), caption);
        return e;
    };
    edCode = line(QStringLiteral("公司代码"), "coCompanyCode");
    edName = line(QStringLiteral("公司全称"), "coCompanyName");
    edShortName = line(QStringLiteral("公司简称"), "coShortName");
    line(QStringLiteral("英文全称"), "coEnglishName");
    line(QStringLiteral("公司地址"), "coAddress");
    line(QStringLiteral("公司电话"), "coTel");
    line(QStringLiteral("公司传真"), "coFax");
    // The site and the mail address open with one click; only web and
    // mail links are handed to the desktop, never another kind of address.
    auto link = [this](QLineEdit* edit, bool mail) {
        QAction* open =
            edit->addAction(style()->standardIcon(QStyle::SP_ArrowRight), QLineEdit::TrailingPosition);
        open->setToolTip(QStringLiteral("打开"));
        connect(open, &QAction::triggered, this, [edit, mail] {
            const QString text = edit->text().trimmed();
            if (text.isEmpty())
                return;
            // For mail the scheme is fixed by the prefix. For the site fromUserInput completes
            // what was typed, so a bare host name becomes an http address, while a local path gets
            // another scheme and is not opened.
            const QUrl url = mail ? QUrl(QStringLiteral("mailto:") + text) : QUrl::fromUserInput(text);
            if (mail || url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
                QDesktopServices::openUrl(url);
        });
    };
    link(line(QStringLiteral("公司网址"), "coWWW"), false);
    link(line(QStringLiteral("公司邮箱"), "coEMail"), true);
    line(QStringLiteral("银行帐号"), "coBankAccount");
    line(QStringLiteral("开户银行"), "coBank");
    line(QStringLiteral("帐户名称"), "coBankName");
    edDesc = line(QStringLiteral("备注信息"), "coDesc");
    // The code identifies the company when rows are located, so it can be typed only while a
    // company is being added.
    edCode->setEnabled(false);

    actAddCompany = new QAction(QStringLiteral("增加"), this);
    actAddCompany->setObjectName(QStringLiteral("actAddCompany"));
    actAddCompany->setToolTip(QStringLiteral("增加子公司"));
    actAddCompany->setProperty("Tag", kAddCompany);
    actEditCompany = new QAction(QStringLiteral("修改子公司"), this);
    actEditCompany->setObjectName(QStringLiteral("actEditCompany"));
    actEditCompany->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    // The shortcut then works while the focus is in this dialog or its children, which requires
    // the action to be added to the dialog itself, as is done below.
    actEditCompany->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    actEditCompany->setProperty("Tag", kEditCompany);
    actTreeRefresh = new QAction(QStringLiteral("刷新"), this);
    addAction(actEditCompany);
    connect(actAddCompany, &QAction::triggered, this, [this] { addCompany(); });
    connect(actEditCompany, &QAction::triggered, this, [this] { editCompany(); });
    connect(actTreeRefresh, &QAction::triggered, this, [this] { refreshClicked(); });
    // The navigation moves the tree; its company follows.
    const std::pair<QAction*, void (ClientDataSet::*)()> moves[] = {{actFirst, &ClientDataSet::first},
                                                                    {actPrior, &ClientDataSet::prior},
                                                                    {actNext, &ClientDataSet::next},
                                                                    {actLast, &ClientDataSet::last}};
    for (const auto& [action, step] : moves) {
        // Handlers already connected from these actions to this dialog are removed, or one click
        // would run them as well as the tree step.
        QObject::disconnect(action, &QAction::triggered, this, nullptr);
        // The member pointer is copied into the lambda because the lambda outlives the loop.
        connect(action, &QAction::triggered, this, [this, step = step] {
            if (cdsTree->isActive())
                (cdsTree->*step)();
            treeClicked();
        });
    }
    ToolBar1->addActions({actFirst, actPrior, actNext, actLast, actTreeRefresh, actAddCompany});
    pmTree = new QMenu(this);
    pmTree->addActions({actFirst, actPrior, actNext, actLast, actTreeRefresh});
    pmTree->addSeparator();
    auto* insertItem = pmTree->addAction(QStringLiteral("增加子公司"));
    insertItem->setShortcut(QKeySequence(Qt::Key_Insert));
    connect(insertItem, &QAction::triggered, this, [this] { addCompany(); });
    pmTree->addAction(actEditCompany);
    dxDBTreeList1->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in viewport coordinates, so it is mapped through the viewport and not
    // through the view.
    connect(dxDBTreeList1->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmTree->popup(dxDBTreeList1->view()->viewport()->mapToGlobal(at)); });
    connect(dxDBTreeList1->view(), &QAbstractItemView::clicked, this, [this] { treeClicked(); });
    actDel->setEnabled(false);

    // As with the navigation, earlier connections go first, so that closing always passes through
    // okClicked or cancelClicked.
    QObject::disconnect(BitBtn1, &QPushButton::clicked, this, nullptr);
    QObject::disconnect(BitBtn2, &QPushButton::clicked, this, nullptr);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { cancelClicked(); });

    if (!groupVersion()) {
        pnlTree->hide();
        actAddCompany->setVisible(false);
        resize(480, 600);
    } else {
        resize(760, 600);
    }
}

bool TSY_CompanyDlg::groupVersion() const {
    return m_dm.vars().DBVerType == kGroupVersion;
}

// A new company counts as being added in two states: while its row is still in insert state, and
// after the row was posted locally but not yet applied. Testing the state alone would miss the
// second.
bool TSY_CompanyDlg::adding() const {
    return FDataSet->state() == ClientDataSet::State::Insert ||
           (FDataSet->isActive() && !FDataSet->isEmpty() && FDataSet->rowState() == RowState::Inserted);
}

// Runs its work once. A later show returns at once and so keeps the loaded companies and any
// pending changes.
void TSY_CompanyDlg::FormShow() {
    // The base opening by a key does not run: the editor holds the companies
    // the operator may see.
    if (m_shown)
        return;
    m_shown = true;
    FormCreate();
    yuTitle->setText(
        QStringLiteral("   注册公司的基本信息,支持集团--子公司模式,每个子公司可独立设置基本资料,用户档案,"
                       "价格等,总公司可设置全部子公司的所有权限."));
    CheckBox1->setVisible(false);
    const CommonVar& v = m_dm.vars();
    // This default stays when the parameters cannot be read or hold no row; only a lost connection
    // stops the opening.
    int compLen = 10;
    try {
        if (!m_dm.SY_Params->isActive())
            m_dm.SY_Params->open();
        if (!m_dm.SY_Params->isEmpty())
            compLen = TMainDM::toInt(m_dm.SY_Params->fieldByName(QStringLiteral("CompLen")).value());
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception&) {
        // the field's own width then limits the code
    }
    // A length from 1 to 10 is used as it is, and anything else becomes 10: 4 gives 4, while 0 and
    // 12 both give 10.
    edCode->setMaxLength(compLen > 0 && compLen <= 10 ? compLen : 10);
    // A parent number of 0 marks the head company. Only its operators can add companies, and
    // openCompanies gives them the list without a condition.
    const bool head = v.CompParentNo == 0;
    actAddCompany->setEnabled(head && groupVersion() && m_dm.HaveFuncCode(kAddCompany));
    // Must come before openCompanies, which opens this dataset.
    FDataSet->setConnection(&m_dm.connection());
    loadTree();
    openCompanies(v.CurCompCode);
}

// Fetches the tree anew and expands it. The old rows are closed only after the call has succeeded,
// so a failed call leaves the tree as it was. Without the group version there is nothing to load.
void TSY_CompanyDlg::loadTree() {
    if (!groupVersion())
        return;
    const CommonVar& v = m_dm.vars();
    try {
        const CallResult r =
            m_dm.connection().callProcedure(QStringLiteral("SY_AreaTree"), {v.CurCompCode, v.CurUserCode, 0});
        cdsTree->close();
        cdsTree->openFromPacket(r.data);
        cdsTree->setReadOnly(true);
        dxDBTreeList1->fullExpand();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

// Reopens the companies, moves to the given code if there is one, and returns the form to changing
// mode with the code locked. The mode and the controls are reset even when opening fails.
void TSY_CompanyDlg::openCompanies(const QString& current) {
    const CommonVar& v = m_dm.vars();
    try {
        // Closed first, so that the new condition takes effect with the open below.
        FDataSet->close();
        // A branch operator edits the session's company only (the server
        // keeps every other operator to the session's companies too).
        FDataSet->setWhere(v.CompParentNo == 0
                               ? Condition()
                               : Condition::eq(QStringLiteral("coCompanyCode"), v.CurCompCode));
        FDataSet->open();
        if (!current.isEmpty())
            FDataSet->locate(QStringLiteral("coCompanyCode"), {current}, ClientDataSet::CaseInsensitive);
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
    EditMode = QStringLiteral("M");
    edCode->setEnabled(false);
    loadControls();
}

// Brings the form to the tree's current company. It does nothing while a company is being added,
// so the new row is not left by a click in the tree.
void TSY_CompanyDlg::treeClicked() {
    if (!cdsTree->isActive() || cdsTree->isEmpty() || !FDataSet->isActive() || adding())
        return;
    const QString code = cdsTree->fieldByName(QStringLiteral("CompanyCode")).asString().trimmed();
    try {
        // What was typed is put into the row before leaving it, and stays there as a pending
        // change until it is saved or dropped. If that fails, the form remains on its company.
        storeControls();
        FDataSet->checkBrowseMode();
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
        return;
    }
    FDataSet->locate(QStringLiteral("coCompanyCode"), {code}, ClientDataSet::CaseInsensitive);
    loadControls();
}

// Throws away every change without asking and returns the form to changing mode.
void TSY_CompanyDlg::dropPending() {
    if (!FDataSet->isActive())
        return;
    // The row being edited is cancelled first; cancelUpdates then takes back the changes already
    // posted to the dataset.
    if (FDataSet->state() != ClientDataSet::State::Browse)
        FDataSet->cancel();
    FDataSet->cancelUpdates();
    EditMode = QStringLiteral("M");
    edCode->setEnabled(false);
    CheckBox1->setVisible(false);
    loadControls();
}

// Tells the caller whether it may go on. True means that nothing was pending, or that the changes
// were saved or dropped; false means the user chose Cancel or the save failed, and the caller must
// stop.
bool TSY_CompanyDlg::settlePending() {
    // Changes can sit in three places: in the controls, in the dataset's change log, or in a new
    // row that nobody has typed into yet.
    if (!hasUnpostedChanges() && FDataSet->changeCount() == 0 && !adding())
        return true;
    const MsgAnswer a = m_msg.ask(kHintCaption(), QStringLiteral("数据集已经修改，是否保存？"),
                                  MsgButtons::YesNoCancel, MsgIcon::Information);
    if (a == MsgAnswer::Cancel)
        return false;
    if (a == MsgAnswer::Yes)
        return saveCompany();
    dropPending();
    return true;
}

// Starts a new company as a local row; nothing reaches the server before saveCompany. The
// conditions are checked again here because the menu item calls this method without going through
// the action's enabled state.
void TSY_CompanyDlg::addCompany() {
    if (!CheckPower(m_dm, kAddCompany))
        return;
    if (m_dm.vars().CompParentNo != 0 || !groupVersion() || !FDataSet->isActive() || adding())
        return;
    // Changes to the current company are settled first, so that the new row is the only pending
    // one.
    if (!settlePending())
        return;
    try {
        FDataSet->append();
        FDataSet->fieldByName(QStringLiteral("coParentNo")).setValue(1);
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
        return;
    }
    // "A" stands for adding and "M" for changing; openCompanies and dropPending set it back.
    EditMode = QStringLiteral("A");
    loadControls();
    edCode->setEnabled(true);
    edCode->setFocus();
    // The tick is read by saveCompany, which then starts the next company straight after this one.
    CheckBox1->setVisible(true);
    CheckBox1->setChecked(true);
}

void TSY_CompanyDlg::editCompany() {
    if (!CheckPower(m_dm, kEditCompany))
        return;
    // Only a row at rest is put into edit state; an edit or add in progress goes on undisturbed.
    if (FDataSet->isActive() && !FDataSet->isEmpty() && FDataSet->state() == ClientDataSet::State::Browse)
        FDataSet->edit();
    edName->setFocus();
}

// Saves in one of two ways: a changed company through SaveData, a new one through SY_AddCompany.
// Returns false if the company was not saved, which settlePending passes on to keep the dialog
// open.
bool TSY_CompanyDlg::saveCompany() {
    if (!FDataSet->isActive())
        return false;
    if (!adding()) {
        // Nothing to save counts as success, but SaveCount stays as it is and nothing is reloaded.
        if (!hasUnpostedChanges() && FDataSet->changeCount() == 0)
            return true;
        // Read before saving, because openCompanies reopens the dataset and needs the code to find
        // the company again.
        const QString code = FDataSet->fieldByName(QStringLiteral("coCompanyCode")).asString().trimmed();
        if (!SaveData())
            return false;
        ++SaveCount;
        openCompanies(code);
        loadTree();
        rewriteCaches();
        return true;
    }
    if (!checkStorable())
        return false;
    try {
        // The arguments below are read from the dataset, so the typed values must be in the row by
        // then.
        storeControls();
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
        return false;
    }
    if (!CheckRequired())
        return false;
    QVariantList args;
    for (const char* f : kFields)
        args << FDataSet->fieldByName(QString::fromLatin1(f)).asString().trimmed();
    const QString code = args.value(0).toString();
    try {
        m_dm.connection().callProcedure(QStringLiteral("SY_AddCompany"), args);
    } catch (const ConnectionLost&) {
        // After any failure of the call the new row is still there, so the values can be corrected
        // and sent again.
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
        return false;
    }
    ++SaveCount;
    // Logged once the company exists, never for an add that was dropped.
    AddLog(m_dm, QString::number(kAddCompany), QStringLiteral("增加子公司:") + code);
    const bool another = CheckBox1->isChecked();
    // The server now holds the company, so the local row is dropped; if it stayed, adding() would
    // remain true and the company would still look unsaved. openCompanies then reads the stored
    // record.
    FDataSet->cancel();
    FDataSet->cancelUpdates();
    CheckBox1->setVisible(false);
    openCompanies(code);
    loadTree();
    rewriteCaches();
    // Nothing is pending at this point, so addCompany does not ask before it appends the next row.
    if (another)
        addCompany();
    return true;
}

// Brings the lookup files and the shared SY_Company dataset up to date after a save. A failure
// here is shown, but the save stands and saveCompany still returns true.
void TSY_CompanyDlg::rewriteCaches() {
    CommonVar& v = m_dm.vars();
    try {
        LookupCache::rewrite(m_dm, v, 3);
        ClientDataSet* company = m_dm.SY_Company;
        company->close();
        company->setConnection(&m_dm.connection());
        // The head company gets the full list, any other only its own record, so the statement and
        // its parameters must change together.
        if (v.CompParentNo == 0) {
            company->setStatement(QStringLiteral("SY_Company"));
            company->setParams({});
        } else {
            company->setStatement(QStringLiteral("SY_Company.one"));
            company->setParams({{QStringLiteral("company"), v.CurCompCode}});
        }
        company->open();
        // All rows are fetched first, so that the file written next holds the complete list.
        company->fetchAll();
        LookupCache(v.AppPath, v.CurUserCode).save(*company, LookupCache::companyFileName());
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

void TSY_CompanyDlg::actPostExecute() {
    saveCompany();
}

void TSY_CompanyDlg::refreshClicked() {
    if (!settlePending())
        return;
    // Read after settling, as a save may have moved to another company. Without a current row the
    // code is empty and openCompanies does not search.
    const QString code = FDataSet->isActive() && !FDataSet->isEmpty()
                             ? FDataSet->fieldByName(QStringLiteral("coCompanyCode")).asString().trimmed()
                             : QString();
    loadTree();
    openCompanies(code);
}

void TSY_CompanyDlg::okClicked() {
    if (!settlePending())
        return;
    finish(QDialog::Accepted);
}

// Unlike OK, this drops the changes without a question.
void TSY_CompanyDlg::cancelClicked() {
    dropPending();
    finish(QDialog::Rejected);
}

bool TSY_CompanyDlg::FormKeyDown(QKeyEvent* event) {
    // The keypad flag is masked out so that only real modifiers count: Ctrl+S saves, while
    // Ctrl+Shift+S goes to the base.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Escape) {
        dropPending(); // the cancel action: the changes go, the dialog stays
        return true;
    }
    if (event->key() == Qt::Key_S && mods == Qt::ControlModifier) {
        saveCompany();
        return true;
    }
    return TEditComDlg::FormKeyDown(event);
}

} // namespace aq
