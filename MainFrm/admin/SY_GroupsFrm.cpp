/*
 * Edits one operator group on three pages: its record, its members and its rights. FormShow opens
 * the record and, for an existing group, loads the lists by group code. The member and rights
 * pages work directly on m_memberships and m_rights, and SaveData collects the record and both
 * lists into a single SY_SaveGroup call. A set of rights can also be kept in a file per group and
 * loaded again as a default.
 */
#include "MainFrm/admin/SY_GroupsFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/admin/AdminRules.h"
#include "MainFrm/admin/Memberships.h"
#include "MainFrm/admin/RightsPages.h"
#include "MainFrm/admin/RightsTree.h"
#include "platform/common/AppPaths.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace aq {

namespace {

constexpr int kGroupEdit = 1004005; // 修改操作组: the code a modification is logged under

} // namespace

// The index follows the order in which the constructor adds the tabs, so moving a tab means moving
// its hint. The default case serves the rights page, and also the -1 a tab widget reports when it
// has no page.
QString TSY_GroupsFrm::pageHint(int index) const {
    switch (index) {
    case 0:
        return QStringLiteral("请输入操作组代码、名称、角色等信息！");
    case 1:
        return QStringLiteral("为操作组分配成员，从备选成员名单中双击加入操作组。");
    default:
        return QStringLiteral("选中功能列表中复选框表示有此权限！");
    }
}

// These texts are themselves the values stored in sgGroupType, so rewording one leaves existing
// groups without a matching entry. "收费" must stay in the list because new groups start with it.
QStringList TSY_GroupsFrm::groupTypes() {
    return {QStringLiteral("管理"), QStringLiteral("收费"), QStringLiteral("抄表"), QStringLiteral("工程"),
            QStringLiteral("领导"), QStringLiteral("业务"), QStringLiteral("审计")};
}

TSY_GroupsFrm::TSY_GroupsFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TMembershipEditDlg(dm, messages, Owner::Group, parent) {
    setObjectName(QStringLiteral("SY_GroupsFrm"));
    setWindowTitle(QStringLiteral("操作员组"));
    setProperty("Tag", kGroupEdit);
    FormCreate();
    Label11->setText(QStringLiteral("增加操作员群组、角色..."));
    setStatement(QStringLiteral("SY_Groups"));
    // The box is hidden and the operator cannot change it, so its state is settled here.
    CheckBox1->setChecked(false);
    CheckBox1->setVisible(false);

    createPageControl();

    // ---- 操作组
    TabSheet1 = newPage("TabSheet1");
    auto* form = new QFormLayout(TabSheet1);
    // Makes a line edit, adds its row and binds it to a field of the group record; the label
    // serves as both row caption and field caption.
    const auto edit = [this, form](const char* name, const QString& label, const char* field) {
        auto* e = new QLineEdit(TabSheet1);
        e->setObjectName(QString::fromLatin1(name));
        form->addRow(label, e);
        bindField(e, QString::fromLatin1(field), label);
        return e;
    };
    edtGroupCode = edit("edtGroupCode", QStringLiteral("操作组代码"), "sgGroupCode");
    edtGroupCode->setMaxLength(10);
    edtGroupName = edit("edtGroupName", QStringLiteral("操作组名称"), "sgGroupName");
    cbGroupType = new QComboBox(TabSheet1);
    cbGroupType->setObjectName(QStringLiteral("cbGroupType"));
    // Makes the binding work with the item data. Each role is added with its own text as data, so
    // the record gets "收费" and not a row number.
    cbGroupType->setProperty(FieldBindings::kStoresItemData, true);
    for (const QString& t : groupTypes())
        cbGroupType->addItem(t, t);
    form->addRow(QStringLiteral("角色"), cbGroupType);
    bindField(cbGroupType, QStringLiteral("sgGroupType"), QStringLiteral("角色"));
    edtDesc = edit("edtDesc", QStringLiteral("说明"), "sgDesc");
    PageControl1->addTab(TabSheet1, QStringLiteral("操作组"));

    // ---- 成员
    TabSheet2 = newPage("TabSheet2");
    auto* membersLayout = new QVBoxLayout(TabSheet2);
    // The page shares m_memberships with SaveData, so members moved here need no copying back
    // before a save.
    membersPage = new MembersPage(*m_memberships, messages,
                                  {QStringLiteral("备选成员"),
                                   QStringLiteral("成员"),
                                   {QStringLiteral("suUserCode"), QStringLiteral("操作员名 ")},
                                   {QStringLiteral("suUserName"), QStringLiteral("全名")},
                                   {QStringLiteral("sugUserCode"), QStringLiteral("操作员名 ")},
                                   {QStringLiteral("sugUserName"), QStringLiteral("全名")}},
                                  TabSheet2);
    membersPage->btnJoin->setToolTip(QStringLiteral("将所选操作员加入到该操作组。"));
    membersPage->btnLeave->setToolTip(QStringLiteral("将所选操作员从该操作组删除。"));
    membersLayout->addWidget(membersPage);
    PageControl1->addTab(TabSheet2, QStringLiteral("成员"));

    // ---- 权限列表
    TabSheet3 = newPage("TabSheet3");
    auto* rightsLayout = new QVBoxLayout(TabSheet3);
    rightsPage = new RightsPage(*m_rights, messages, TabSheet3);
    rightsPage->cbExpand->hide();
    // The cast is not checked at run time: it relies on RightsPage giving buttonRow a QHBoxLayout.
    auto* buttons = static_cast<QHBoxLayout*>(rightsPage->buttonRow->layout());
    btnSaveDefault = new QPushButton(QStringLiteral("保存默认"), rightsPage->buttonRow);
    btnSaveDefault->setObjectName(QStringLiteral("btnSaveDefault"));
    btnLoadDefault = new QPushButton(QStringLiteral("加载默认"), rightsPage->buttonRow);
    btnLoadDefault->setObjectName(QStringLiteral("btnLoadDefault"));
    for (QPushButton* b : {btnSaveDefault, btnLoadDefault}) {
        // In a dialog Enter can press an auto-default button; without this it could save or load
        // the default rights by accident.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    rightsLayout->addWidget(rightsPage);
    PageControl1->addTab(TabSheet3, QStringLiteral("权限列表"));
    pmRights = new QMenu(this);
    pmRights->setObjectName(QStringLiteral("pmRights"));
    actSelectAll = pmRights->addAction(QStringLiteral("全选"));
    actSelectNone = pmRights->addAction(QStringLiteral("全不选"));
    // Both menu commands change m_rights itself and not just the ticks on screen, so the next save
    // includes them.
    connect(actSelectAll, &QAction::triggered, this, [this] { m_rights->setAll(true); });
    connect(actSelectNone, &QAction::triggered, this, [this] { m_rights->setAll(false); });
    // The signal gives a position inside the tree, while popup() expects screen coordinates.
    connect(rightsPage->dxDBTreeList1, &DBGrid::contextMenuRequested, this,
            [this](const QPoint& pos) { pmRights->popup(rightsPage->dxDBTreeList1->mapToGlobal(pos)); });
    resize(620, 520);

    // Connected after the tabs are added: a tab widget already emits currentChanged for its first
    // tab, and the handler would then run on a half-built dialog.
    connect(PageControl1, &QTabWidget::currentChanged, this, &TSY_GroupsFrm::PageControl1Change);
    connect(btnSaveDefault, &QPushButton::clicked, this, &TSY_GroupsFrm::btnSaveDefaultClick);
    connect(btnLoadDefault, &QPushButton::clicked, this, &TSY_GroupsFrm::btnLoadDefaultClick);
    // New membership rows carry the group's name as typed.
    connect(edtGroupName, &QLineEdit::textChanged, this,
            [this](const QString& name) { m_memberships->setOwner(m_memberships->ownerCode(), name); });
    // Fills in a new record as soon as the dataset enters the insert state. The role can still be
    // changed in the combo box; the parent group has no control on this form.
    connect(FDataSet, &ClientDataSet::stateChanged, this, [this](ClientDataSet::State s) {
        if (s != ClientDataSet::State::Insert)
            return;
        FDataSet->fieldByName(QStringLiteral("sgGroupParent")).setValue(admin::rootGroup());
        FDataSet->fieldByName(QStringLiteral("sgGroupType")).setValue(QStringLiteral("收费"));
    });
}

// Empty while the record is not open. Trimmed, so padding in the field does not reach the list
// lookup or the file name.
QString TSY_GroupsFrm::groupCode() const {
    return FDataSet->isActive() ? FDataSet->fieldByName(QStringLiteral("sgGroupCode")).asString().trimmed()
                                : QString();
}

// The path depends on the current group code, so each group has its own defaults.
QString TSY_GroupsFrm::defaultRightsFile() const {
    return AppPaths(m_dm.vars().AppPath).defaultRightsFile(groupCode());
}

// Stops when the record could not be opened. showFirstPage() separates the two cases: for a new
// group the code is open for typing and no lists are loaded here; for an existing one the code is
// locked, since members, rights and the defaults file are found by it.
void TSY_GroupsFrm::FormShow() {
    if (!openRecord({{"sgGroupCode", "操作组代码"},
                     {"sgGroupName", "操作组名称"},
                     {"sgGroupParent", "上级组"},
                     {"sgGroupType", "角色"},
                     {"sgDesc", "说明"}}))
        return;
    if (showFirstPage()) {
        edtGroupCode->setEnabled(true);
        edtGroupCode->setFocus();
        return;
    }
    edtGroupCode->setEnabled(false);
    loadLists(groupCode(), edtGroupName->text(), true);
}

void TSY_GroupsFrm::btnSaveDefaultClick() {
    const QString path = defaultRightsFile();
    try {
        m_rights->saveDefaults(path);
    } catch (const std::exception& e) {
        showReason(e);
        return;
    }
    // The absence of an exception is not enough for the success message; the file must really be
    // there.
    if (QFileInfo::exists(path))
        ShowHint(m_msg, QStringLiteral("  保存默认设置成功！  "));
}

void TSY_GroupsFrm::btnLoadDefaultClick() {
    try {
        // A missing file is an ordinary answer with its own hint, while a file that cannot be read
        // arrives as an exception. Loaded rights go into m_rights and reach the server with the
        // next save.
        if (m_rights->loadDefaults(defaultRightsFile()) == RightsTree::LoadResult::Missing) {
            ShowHint(m_msg, QStringLiteral("  未找到默认权限设置！  "));
            return;
        }
    } catch (const std::exception& e) {
        showReason(e);
        return;
    }
    ShowHint(m_msg, QStringLiteral("  加载默认设置成功！  "));
}

// Members and rights are sent as complete lists, not as changes. Saving lists that were never read
// would replace the group's real ones, so storeForSave() can refuse first with this message.
bool TSY_GroupsFrm::SaveData() {
    if (!storeForSave(QStringLiteral("操作组的成员或权限未能读取,不能保存。")))
        return false;
    return saveThrough(QStringLiteral("SY_SaveGroup"), [this]() -> QVariantList {
        const auto text = [this](const char* f) {
            return FDataSet->fieldByName(QString::fromLatin1(f)).asString();
        };
        // The values carry no names, so their order is the contract with SY_SaveGroup: mode, code,
        // name, role, notes, members, rights. The code is trimmed as in groupCode(); the other
        // texts go as typed.
        return {EditMode,
                text("sgGroupCode").trimmed(),
                text("sgGroupName"),
                text("sgGroupType"),
                text("sgDesc"),
                admin::joinCodes(m_memberships->memberCodes()),
                m_rights->grantsText()};
    });
}

} // namespace aq
