/*
 * Builds the operator editor, fills it from one operator record and hands the result to
 * SY_SaveUser. Most controls are bound to fields of FDataSet, so storeControls and loadControls
 * carry values between the two; the password boxes are unbound and read directly. FormShow loads
 * the companies, then the record, then either opens the code field for typing or loads the group
 * and right lists. SaveData checks the input and collects record, groups and rights into one
 * argument list. The stateChanged connection made in the constructor has to exist before FormShow
 * opens the record, since it supplies the defaults of a new one.
 */
#include "MainFrm/admin/SY_UserFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/admin/AdminRules.h"
#include "MainFrm/admin/Memberships.h"
#include "MainFrm/admin/PasswordLogic.h"
#include "MainFrm/admin/RightsPages.h"
#include "MainFrm/admin/RightsTree.h"
#include "MainFrm/admin/SY_SelectAreaBookDlgfrm.h"
#include "platform/common/Secrets.h"
#include "platform/dataset/ClientDataSet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace aq {

namespace {

constexpr int kUserEdit = 1004002; // 修改操作员: the code a modification is logged under

} // namespace

// The index follows the order of the addTab calls in the constructor: 0 is 操作员, 1 is 隶属组. 特殊权限 at
// index 2 has no hint and falls to the empty string.
QString TSY_UserFrm::pageHint(int index) const {
    switch (index) {
    case 0:
        return QStringLiteral("请输入操作员代码、姓名、密码、所属公司。");
    case 1:
        return QStringLiteral("从操作组列表中双击操作组，将操作员加入到该组中。");
    default:
        return QString();
    }
}

TSY_UserFrm::TSY_UserFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TMembershipEditDlg(dm, messages, Owner::Operator, parent) {
    setObjectName(QStringLiteral("SY_UserFrm"));
    setWindowTitle(QStringLiteral("用户管理"));
    setProperty("Tag", kUserEdit);
    // Label11 and the page control are used only after this call; keep the order when adding
    // controls.
    FormCreate();
    Label11->setText(QStringLiteral("分配操作员权限..."));
    setStatement(QStringLiteral("SY_Users.admin"));

    createPageControl();

    // ---- 操作员
    TabSheet1 = newPage("TabSheet1");
    auto* form = new QFormLayout(TabSheet1);
    // Creates one labelled line edit on the first page. A null field leaves the edit unbound,
    // which is how the two password boxes stay out of FDataSet.
    const auto edit = [this, form](const char* name, const QString& label, const char* field) {
        auto* e = new QLineEdit(TabSheet1);
        e->setObjectName(QString::fromLatin1(name));
        form->addRow(label, e);
        // The field's display name is the label without its padding: "姓    名" becomes "姓名".
        if (field)
            bindField(e, QString::fromLatin1(field), label.simplified().remove(u' '));
        return e;
    };
    edtUserCode = edit("edtUserCode", QStringLiteral("操作员代码"), "suUserCode");
    edtUserCode->setMaxLength(20);
    edtUserName = edit("edtUserName", QStringLiteral("姓    名"), "suUserName");
    edtPass = edit("edtPass", QStringLiteral("密    码"), nullptr);
    edtPass2 = edit("edtPass2", QStringLiteral("确认密码"), nullptr);
    // Both boxes get the same limit; a shorter one could never match a longer password in the
    // other.
    for (QLineEdit* e : {edtPass, edtPass2}) {
        e->setEchoMode(QLineEdit::Password);
        e->setMaxLength(kMaxPasswordLength);
    }
    cbCompany = new QComboBox(TabSheet1);
    cbCompany->setObjectName(QStringLiteral("cbCompany"));
    // Makes the binding work with the item data, which fillCompanies sets to the company code,
    // instead of the visible short name. It is set before bindField sees the box.
    cbCompany->setProperty(FieldBindings::kStoresItemData, true);
    form->addRow(QStringLiteral("所属公司"), cbCompany);
    bindField(cbCompany, QStringLiteral("suComanyCode"), QStringLiteral("所属公司"));
    edtDesc = edit("edtDesc", QStringLiteral("备    注"), "suDesc");
    auto* flags = new QHBoxLayout;
    auto* disabled = new QCheckBox(QStringLiteral("禁用"), TabSheet1);
    disabled->setObjectName(QStringLiteral("cbStates"));
    auto* changeSelf = new QCheckBox(QStringLiteral("更改密码"), TabSheet1);
    changeSelf->setObjectName(QStringLiteral("cbChangePSWSelf"));
    flags->addWidget(disabled);
    flags->addWidget(changeSelf);
    flags->addStretch(1);
    form->addRow(QString(), flags);
    bindField(disabled, QStringLiteral("suStates"), QStringLiteral("禁用"));
    bindField(changeSelf, QStringLiteral("suChangePSWSelf"), QStringLiteral("更改密码"));
    auto* lists = new QHBoxLayout;
    edtCompanyLists = new QLineEdit(TabSheet1);
    edtCompanyLists->setObjectName(QStringLiteral("edtCompanyLists"));
    // Read-only because the value comes from the company picker: btnCompaniesClick writes it to
    // the dataset and loadControls shows it here.
    edtCompanyLists->setReadOnly(true);
    btnCompanies = new QPushButton(QStringLiteral("数据权限"), TabSheet1);
    btnCompanies->setObjectName(QStringLiteral("btnCompanies"));
    // Keeps Enter in a line edit from pressing this button and opening the picker.
    btnCompanies->setAutoDefault(false);
    lists->addWidget(edtCompanyLists, 1);
    lists->addWidget(btnCompanies);
    form->addRow(QStringLiteral("数据权限"), lists);
    bindField(edtCompanyLists, QStringLiteral("suCompanyLists"), QStringLiteral("数据权限"));
    PageControl1->addTab(TabSheet1, QStringLiteral("操作员"));

    // ---- 隶属组
    TabSheet2 = newPage("TabSheet2");
    auto* groupsLayout = new QVBoxLayout(TabSheet2);
    groupsPage = new MembersPage(*m_memberships, messages,
                                 {QStringLiteral("操作组"),
                                  QStringLiteral("已加入的操作组"),
                                  {QStringLiteral("sgGroupCode"), QStringLiteral("组代码")},
                                  {QStringLiteral("sgGroupName"), QStringLiteral("组名称")},
                                  {QStringLiteral("sugGroupCode"), QStringLiteral("组代码")},
                                  {QStringLiteral("sugGroupName"), QStringLiteral("组名称")}},
                                 TabSheet2);
    groupsLayout->addWidget(groupsPage);
    PageControl1->addTab(TabSheet2, QStringLiteral("隶属组"));

    // ---- 特殊权限
    TabSheet3 = newPage("TabSheet3");
    auto* rightsLayout = new QVBoxLayout(TabSheet3);
    rightsPage = new RightsPage(*m_rights, messages, TabSheet3);
    rightsLayout->addWidget(rightsPage);
    PageControl1->addTab(TabSheet3, QStringLiteral("特殊权限"));
    resize(620, 520);

    connect(PageControl1, &QTabWidget::currentChanged, this, &TSY_UserFrm::PageControl1Change);
    connect(btnCompanies, &QPushButton::clicked, this, &TSY_UserFrm::btnCompaniesClick);
    // Follows typing as it happens; FormShow calls updateOkButton as well, because an edit that
    // starts empty and stays empty sends no textChanged.
    connect(edtUserCode, &QLineEdit::textChanged, this, [this] { updateOkButton(); });
    // Entering Insert state is the moment a new record exists and can take values, so the defaults
    // are set from here and not from FormShow.
    connect(FDataSet, &ClientDataSet::stateChanged, this, [this](ClientDataSet::State s) {
        if (s == ClientDataSet::State::Insert)
            setNewRecordValues();
    });
    // The dialog already sees every event of the application (its keys), the
    // code field's focus changes among them.
}

// A new operator starts not disabled and allowed to change the own password. Both fields get a
// definite value, so the check boxes do not start from null.
void TSY_UserFrm::setNewRecordValues() {
    FDataSet->fieldByName(QStringLiteral("suStates")).setValue(false);
    FDataSet->fieldByName(QStringLiteral("suChangePSWSelf")).setValue(true);
}

// A code of blanks counts as empty, matching the trimmed code that SaveData sends.
void TSY_UserFrm::updateOkButton() {
    BitBtn1->setEnabled(!edtUserCode->text().trimmed().isEmpty());
}

// Refills the company box from the shared dataset SY_Company, refreshing it when already open so
// that companies added meanwhile appear. Items show coShortName and carry the trimmed
// coCompanyCode as data.
void TSY_UserFrm::fillCompanies() {
    ClientDataSet* companies = m_dm.SY_Company;
    try {
        if (companies->isActive())
            companies->refresh();
        else
            companies->open();
    } catch (const ConnectionLost&) {
        // A lost connection goes on to the caller; other errors are shown by the handler below,
        // and the dialog carries on.
        throw;
    } catch (const std::exception& e) {
        showReason(e);
    }
    // Cleared on each call, so showing the dialog again does not double the entries. If the
    // dataset could not be opened the box stays empty, and btnCompaniesClick then asks for a
    // company.
    cbCompany->clear();
    if (!companies->isActive())
        return;
    // The column positions are looked up once, ahead of the loop over the rows.
    const int code = companies->fieldIndex(QStringLiteral("coCompanyCode"));
    const int name = companies->fieldIndex(QStringLiteral("coShortName"));
    for (int r = 0; r < companies->recordCount(); ++r)
        cbCompany->addItem(companies->valueAt(r, name).toString(),
                           companies->valueAt(r, code).toString().trimmed());
}

// The companies come first so that the record's suComanyCode finds its item in cbCompany when the
// controls are loaded. When openRecord fails, nothing further is set up.
void TSY_UserFrm::FormShow() {
    fillCompanies();
    if (!openRecord({{"suUserCode", "操作员代码"},
                     {"suUserName", "姓名"},
                     {"suDesc", "备注"},
                     {"suComanyCode", "所属公司"},
                     {"suStates", "禁用"},
                     {"suChangePSWSelf", "更改密码"},
                     {"suCompanyLists", "数据权限"}}))
        return;
    // Empty for a new operator, whose title stays plain; for code 0012 the title becomes
    // 用户管理'0012'.
    const QString code = FDataSet->fieldByName(QStringLiteral("suUserCode")).asString().trimmed();
    if (!code.isEmpty())
        setWindowTitle(windowTitle() + u'\'' + code + u'\'');
    if (showFirstPage()) {
        edtUserCode->setEnabled(true);
        edtUserCode->setFocus();
    } else {
        // An existing operator keeps its code, and its password is not changed here: the boxes are
        // locked and SaveData sends an empty password for a changed record.
        for (QLineEdit* e : {edtUserCode, edtPass, edtPass2})
            e->setEnabled(false);
        // Groups and rights are read for the existing code only; a new operator has none to load.
        loadLists(code, FDataSet->fieldByName(QStringLiteral("suUserName")).asString(), false);
        rightsPage->loadModules();
        rightsPage->reload();
    }
    updateOkButton();
}

bool TSY_UserFrm::eventFilter(QObject* watched, QEvent* event) {
    // Leaving an empty code for another field of the dialog is refused.
    if (watched == edtUserCode && event->type() == QEvent::FocusOut && mode() == EditModeKind::Add &&
        edtUserCode->isEnabled() && edtUserCode->text().trimmed().isEmpty() && isVisible()) {
        // Only Tab, Backtab and the mouse count as leaving the field. Other reasons, such as
        // switching to another window, pass without a message.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Qt has already moved the focus when FocusOut arrives, so this is the widget being
        // entered. It must lie inside this dialog, and BitBtn2 is exempt so that it can be reached
        // while the code is empty.
        QWidget* next = QApplication::focusWidget();
        if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
             reason == Qt::MouseFocusReason) &&
            next && next != BitBtn2 && isAncestorOf(next)) {
            ShowHint(m_msg, QStringLiteral("操作员名不能为空，请输入！"));
            // Setting the focus back waits for the event loop, because the focus change is still
            // under way here. With edtUserCode as context the call is dropped if the field is
            // destroyed first.
            QTimer::singleShot(0, edtUserCode, [e = edtUserCode] { e->setFocus(); });
        }
    }
    // The FocusOut itself is not swallowed; it goes to the base filter like any other event.
    return TEditComDlg::eventFilter(watched, event);
}

// Lets the operator pick the companies for the data rights. The own company must be chosen first,
// since the picker is given it as OwnCompany. In View mode, or without an open record, nothing
// happens.
void TSY_UserFrm::btnCompaniesClick() {
    if (cbCompany->currentIndex() < 0 || cbCompany->currentData().toString().isEmpty()) {
        ShowHint(m_msg, QStringLiteral(" 请选择所属公司! "));
        cbCompany->setFocus();
        return;
    }
    if (mode() == EditModeKind::View || !FDataSet->isActive())
        return;
    try {
        // Writes the typed values to the dataset before the picker opens. The loadControls at the
        // end reads everything back from there, so unsaved typing would otherwise be overwritten.
        storeControls();
    } catch (const std::exception& e) {
        showReason(e);
        return;
    }
    TSY_SelectAreaBookDlgfrm picker(m_dm, m_msg, this);
    picker.PickedCompanies = FDataSet->fieldByName(QStringLiteral("suCompanyLists")).asString();
    picker.OwnCompany = cbCompany->currentData().toString();
    if (m_msg.execDialog(picker) != QDialog::Accepted)
        return;
    // A field can only be set while the record is being edited or inserted, so a record still in
    // Browse state is switched first.
    if (FDataSet->state() == ClientDataSet::State::Browse)
        FDataSet->edit();
    FDataSet->fieldByName(QStringLiteral("suCompanyLists")).setValue(picker.PickedCompanies);
    loadControls();
}

// Returns true only after SY_SaveUser accepted the data. storeForSave runs first and stops the
// save with the given text when groups or rights were not read; saving then would send incomplete
// lists.
bool TSY_UserFrm::SaveData() {
    if (!storeForSave(QStringLiteral("操作员的隶属组或特殊权限未能读取,不能保存。")))
        return false;
    const bool adding = mode() == EditModeKind::Add;
    const QString password = edtPass->text();
    // Code characters and password are checked for a new operator only; for an existing one these
    // fields are locked.
    if (adding) {
        if (admin::hasIllegalCodeChars(edtUserCode->text())) {
            ShowHint(m_msg, QStringLiteral(" 操作员代码不能含有非法字符，请重新输入操作员代码! "));
            showControl(edtUserCode);
            return false;
        }
        // Compared before the empty check: "abc" against an empty box reports a difference, while
        // two empty boxes match here and are caught by the next check.
        if (password != edtPass2->text()) {
            m_msg.showMessage(QStringLiteral("提示..."), QStringLiteral("密码和确认密码不同。请重新输入！"),
                              MsgIcon::Information);
            return false;
        }
        // The server keeps no operator without a password.
        if (password.isEmpty()) {
            ShowHint(m_msg, passwords::emptyText());
            showControl(edtPass);
            return false;
        }
    }
    // A callable that builds the values when saveThrough asks for them, reading the fields as they
    // are at that moment. It refers to the local password, so it must not outlive this method.
    const auto arguments = [this, adding, &password]() -> QVariantList {
        const auto text = [this](const char* f) {
            return FDataSet->fieldByName(QString::fromLatin1(f)).asString();
        };
        // A null flag is sent as 0, the same as an unchecked box.
        const auto flag = [this](const char* f) {
            const Field field = FDataSet->fieldByName(QString::fromLatin1(f));
            return !field.isNull() && field.asBoolean() ? 1 : 0;
        };
        // The values go by position, so a new one must be placed where SY_SaveUser expects it.
        // Groups travel as joined codes and rights as one text, both complete and not as
        // differences.
        return {EditMode,
                text("suUserCode").trimmed(),
                text("suUserName"),
                text("suDesc"),
                text("suComanyCode"),
                flag("suStates"),
                flag("suChangePSWSelf"),
                text("suCompanyLists"),
                adding ? password : QString(),
                admin::joinCodes(m_memberships->memberCodes()),
                m_rights->grantsText()};
    };
    // A refused save keeps what was typed, so the operator corrects the
    // refused field without typing the password twice again; once saved the
    // typed password is not kept.
    if (!saveThrough(QStringLiteral("SY_SaveUser"), arguments))
        return false;
    edtPass->clear();
    edtPass2->clear();
    return true;
}

} // namespace aq
