/*
 * Runs the dialog that adds, copies, changes or shows one customer with its meters. The
 * constructor builds both datasets, the actions and the bound editors; FormShow then loads the
 * lookups, applies parameters and rights and opens the rows for the mode. Values live in two
 * places, the editors and the current rows, so the handlers store the editors before they move,
 * post or reload a row. CM_Meters hangs on FDataSet as a detail by CustID, and actPostExecute
 * sends customer and meters to the server through one applyUpdates on the customer. The meter
 * actions change local rows until then, except actDefaultExecute, which writes at once.
 */
#include "MainFrm/customers/CM_FilesMngDlgFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/EditDialogLogic.h"
#include "MainFrm/Common/FieldBindings.h"
#include "MainFrm/Common/FormSupport.h"
#include "MainFrm/Common/KeyCondition.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CustWindowParts.h"
#include "platform/common/Decimal.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace aq {

namespace {

// Keeps the callback behind ActLookupExecute in a function-local static, so one picker is shared
// by the dialogs of the process and is built on first use. Returning a reference lets
// setProjectPicker assign into it. The initial callback answers nullopt, which makes the lookup
// end without touching a field.
TCM_FilesMngDlgFrm::ProjectPicker& projectPicker() {
    static TCM_FilesMngDlgFrm::ProjectPicker picker = [](TCM_FilesMngDlgFrm&) -> std::optional<QVariantMap> {
        return std::nullopt; // no project to offer yet
    };
    return picker;
}

// Tests isActive before the state, so a dataset that is not open counts as not being edited.
// Insert counts as editing too: a customer just appended passes the same checks as a stored one
// opened with edit().
bool editing(const ClientDataSet& ds) {
    return ds.isActive() && (ds.state() == ClientDataSet::State::Edit || ds.state() == ClientDataSet::State::Insert);
}

// A line edit becomes read-only rather than disabled, so its text can still be selected and
// copied; combos, dates and check boxes have no such common state and are disabled. Passing false
// unlocks the widget, so callers can hand over a condition directly. A null widget is passed over.
void lock(QWidget* w, bool locked) {
    if (!w)
        return;
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setReadOnly(locked);
    else
        w->setEnabled(!locked);
}

QString trimmedText(const QVariant& v) { return v.toString().trimmed(); }

// Counts a null share as zero, so that CheckRequired can add up four rates when a meter fills just
// one of them.
Decimal decimalOf(const Field& f) { return f.isNull() ? Decimal() : f.asDecimal(); }

// Pairs of field name and caption that labelFields puts on the customer dataset. CheckRequired and
// the change log in SaveData print these labels, so a changed caption here also changes those
// messages.
const char* const kCustLabels[][2] = {
    {"CustID", "用户编号"},   {"AreaBook", "所属区册"}, {"BookPage", "抄表顺序"},   {"CustName", "用户名称"},
    {"FullName", "开票名称"}, {"Address", "用户地址"},  {"Phone", "电话号码"},      {"Connecter", "联 系 人"},
    {"tMobile", "手机号码"},  {"EMail", "增值税号"},    {"PayKind", "缴费方式"},    {"BankCode", "开户银行"},
    {"AccName", "帐户名称"},  {"Accounts", "银行帐号"}, {"AccKinds", "帐户类型"},   {"Advance", "预付余额"},
    {"CreateDate", "建档日期"}, {"SubArea", "所属小区"}, {"CustDesc", "用户备注"},  {"CompCode", "公司代码"},
    {"ProtocolNo", "银行协议号"}, {"ChargeBankCode", "结算银行"}, {"Toller", "收费员"}, {"IDNo", "证件号码"},
    {"IDType", "证件类型"}};

const char* const kMeterLabels[][2] = {
    {"MeterNo", "表号"},        {"CustID", "用户编号"},   {"ParentNo", "父表号"},     {"CaliberCode", "型号"},
    {"ProductNo", "表身号"},    {"Supplier", "厂商"},     {"MeterName", "表名"},      {"FixDate", "安装日期"},
    {"FixAddr", "安装地址"},    {"ReadDate", "最后抄表日期"}, {"ReadQty", "最后读数"}, {"CountKind", "计量类型"},
    {"Cycle", "抄表周期"},      {"WRKinds", "单价性质"},  {"WRRate", "用水比率"},     {"PRKinds", "污水性质"},
    {"PRRate", "污水比率"},     {"IsDefault", "默认水表"}, {"PNumber", "用水人数"}};

// labelFields turns these into required flags on FDataSet, and CheckRequired reads the flags, not
// this list. Toller is left out because whether it is required depends on a parameter and on the
// payment kind.
const char* const kCustRequired[] = {"CustID", "AreaBook", "FullName"};
// Compared by name in CheckRequired and never set as flags on CM_Meters: labelFields clears the
// meters' required flags so that a half-filled meter can be posted while the user moves between
// rows.
const char* const kMeterRequired[] = {"MeterNo", "CustID",  "CaliberCode", "FixDate", "Cycle",
                                      "WRKinds", "WRRate",  "PRKinds",     "PRRate",  "PNumber"};

} // namespace

// Replaces the picker for dialogs that are already open as well, since ActLookupExecute fetches it
// afresh at each call.
void TCM_FilesMngDlgFrm::setProjectPicker(ProjectPicker picker) { projectPicker() = std::move(picker); }

// The order in here matters: CM_Meters must exist before the bindings made on it, and the bindings
// and actions before buildLayout, which binds the meter editors and puts the actions on the tool
// bar. No data is opened yet; that waits for FormShow.
TCM_FilesMngDlgFrm::TCM_FilesMngDlgFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TEditComDlg(dm, messages, parent) {
    setObjectName(QStringLiteral("CM_FilesMngDlgFrm"));
    setWindowTitle(QStringLiteral("用户档案"));
    setProperty("Tag", 2010001);
    setStatement(QStringLiteral("CM_Files.edit"));
    Label11->setText(QStringLiteral("用水用户基本档案管理..."));

    CM_Meters = new ClientDataSet(this);
    CM_Meters->setObjectName(QStringLiteral("CM_Meters"));
    CM_Meters->setStatement(QStringLiteral("CM_Meters.ofCustomer"));
    CM_Meters->setUpdateTable(QStringLiteral("CM_Meters"));
    // Links the meters to the customer by CustID. Because of this link SaveData and SaveDetail
    // call applyUpdates on FDataSet alone, and followCustomerNumber has to change the number on
    // both sides.
    FDataSet->addDetail(CM_Meters, QStringLiteral("CustID"), QStringLiteral("CustID"));
    m_meterBindings = std::make_unique<FieldBindings>(*CM_Meters);
    // The lookup datasets get no statement here, as loadLookups fills them from cache files. Until
    // then, and when a cache yields nothing, they are inactive, which firstValue and the caliber
    // handler check for.
    for (ClientDataSet** ds : {&CM_Caliber, &CM_Type, &RE_Cycle, &RE_States, &CM_Suppliers, &TM_Toll, &TM_Banks,
                               &CH_WRLevels, &RE_Sources, &V_Toller, &CH_WRKinds, &CH_PRKinds, &CM_SubArea, &V_IDType})
        *ds = new ClientDataSet(this);

    // The meter actions work on the meters, not on the customer.
    for (QAction* a : {actNew, actDel, actEdit, actFirst, actPrior, actNext, actLast, actRefresh})
        QObject::disconnect(a, &QAction::triggered, this, nullptr);
    actNew->setText(QStringLiteral("增加水表"));
    // The Tag is a function code: FormShow hides the action when the session does not have it, and
    // actDelExecute reads its own Tag again for the power check. Changing a Tag therefore moves
    // the action to another right.
    actNew->setProperty("Tag", 2010020);
    actDel->setText(QStringLiteral("删除水表"));
    actDel->setProperty("Tag", 2010022);
    actEdit->setText(QStringLiteral("修改水表"));
    actEdit->setProperty("Tag", 2010021);
    actDefault = new QAction(QStringLiteral("默认水表"), this);
    actDefault->setObjectName(QStringLiteral("actDefault"));
    actDefault->setToolTip(QStringLiteral("设为默认水表"));
    actDefault->setProperty("Tag", 2010023);
    // FormShow walks actions() to apply the rights, so the action has to be added to the dialog
    // and not just to the tool bar; otherwise its Tag would not be looked at.
    addAction(actDefault);
    // Carries no Tag, so the rights loop in FormShow leaves it visible. What it does depends on
    // the picker and on the customer being edited.
    ActLookup = new QAction(QStringLiteral("..."), this);
    ActLookup->setObjectName(QStringLiteral("ActLookup"));
    addAction(ActLookup);
    DataSetPost1 = new QAction(QStringLiteral("保存"), this);
    DataSetCancel1 = new QAction(QStringLiteral("取消"), this);
    const std::pair<QAction*, const char*> hints[] = {{actFirst, "第一个水表"},
                                                      {actPrior, "前一个水表"},
                                                      {actNext, "下一个水表"},
                                                      {actLast, "最后一个水表"},
                                                      {actRefresh, "刷新水表"}};
    for (const auto& [a, hint] : hints)
        a->setToolTip(QString::fromUtf8(hint));
    connect(actNew, &QAction::triggered, this, &TCM_FilesMngDlgFrm::actNewExecute);
    connect(actEdit, &QAction::triggered, this, &TCM_FilesMngDlgFrm::actEditExecute);
    connect(actDel, &QAction::triggered, this, &TCM_FilesMngDlgFrm::actDelExecute);
    connect(actDefault, &QAction::triggered, this, &TCM_FilesMngDlgFrm::actDefaultExecute);
    connect(ActLookup, &QAction::triggered, this, &TCM_FilesMngDlgFrm::ActLookupExecute);
    // Pairs each move action with a ClientDataSet member function, so one lambda serves the four
    // of them. The capture "op = op" makes a plain copy of the structured binding, which a simple
    // capture could not do before C++20.
    const std::pair<QAction*, void (ClientDataSet::*)()> moves[] = {{actFirst, &ClientDataSet::first},
                                                                    {actPrior, &ClientDataSet::prior},
                                                                    {actNext, &ClientDataSet::next},
                                                                    {actLast, &ClientDataSet::last}};
    for (const auto& [a, op] : moves)
        connect(a, &QAction::triggered, this, [this, op = op] {
            if (!CM_Meters->isActive())
                return;
            // Typed values must go into the current row before the move: currentChanged fires
            // loadMeterControls, which fills the editors from the new row and would wipe out what
            // was typed.
            storeMeterControls();
            (CM_Meters->*op)();
        });
    // Does nothing while a meter row is changed or open for editing, because reading the rows
    // again would put unsaved entries at stake. The user has to save or cancel them first.
    connect(actRefresh, &QAction::triggered, this, [this] {
        if (CM_Meters->isActive() && CM_Meters->changeCount() == 0 && !editing(*CM_Meters))
            CM_Meters->refresh();
    });
    // Posts the meter into the local dataset; nothing goes to the server until OK runs
    // applyUpdates. A post that throws is shown as a message and does not leave the slot.
    connect(DataSetPost1, &QAction::triggered, this, [this] {
        if (!editing(*CM_Meters))
            return;
        try {
            storeMeterControls();
            CM_Meters->post();
        } catch (const std::exception& e) {
            ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
        }
    });
    // The reload stands outside the condition: even when no row is being edited, the editors may
    // hold text that was never stored, and they are set back to the row's values.
    connect(DataSetCancel1, &QAction::triggered, this, [this] {
        if (editing(*CM_Meters))
            CM_Meters->cancel();
        loadMeterControls();
    });
    // Keeps the editors on the current meter however the row changes, be it by the tool bar, a
    // click in the grid or code. Anything typed and not yet stored is lost at this point, hence
    // the store calls before each deliberate move.
    connect(CM_Meters, &ClientDataSet::currentChanged, this, [this] { loadMeterControls(); });
    buildLayout();
}

// Defined in this file because destroying the FieldBindings object held by m_meterBindings needs
// its complete type.
TCM_FilesMngDlgFrm::~TCM_FilesMngDlgFrm() = default;

// ------------------------------------------------------------------ layout

QLineEdit* TCM_FilesMngDlgFrm::custEdit(QWidget* parent, const char* field, const QString& label) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(field));
    bindField(e, QString::fromLatin1(field), label);
    // The list beside the binding is what custEditor searches, so an editor that is bound but not
    // appended could not be found by its field name.
    m_custEditors.append({e, QString::fromLatin1(field)});
    return e;
}

QComboBox* TCM_FilesMngDlgFrm::custCodes(QWidget* parent, const char* field, const QString& label) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(field));
    // Marks the combo as one whose value is the item data, that is the code, and not the text
    // shown. Fixed combos such as AccKinds are built by hand without this mark because their items
    // carry no data.
    c->setProperty(FieldBindings::kStoresItemData, true);
    bindField(c, QString::fromLatin1(field), label);
    m_custEditors.append({c, QString::fromLatin1(field)});
    return c;
}

QLineEdit* TCM_FilesMngDlgFrm::meterEdit(QWidget* parent, const char* field, const QString& label) {
    auto* e = new QLineEdit(parent);
    // The M_ prefix keeps the object names of the meter editors apart from those of the customer
    // editors, which use the bare field name. Look-ups by field go through meterEditor and take
    // the name without the prefix.
    e->setObjectName(QStringLiteral("M_") + QString::fromLatin1(field));
    m_meterBindings->bind(e, QString::fromLatin1(field), label);
    m_meterEditors.append({e, QString::fromLatin1(field)});
    return e;
}

QComboBox* TCM_FilesMngDlgFrm::meterCodes(QWidget* parent, const char* field, const QString& label) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QStringLiteral("M_") + QString::fromLatin1(field));
    c->setProperty(FieldBindings::kStoresItemData, true);
    m_meterBindings->bind(c, QString::fromLatin1(field), label);
    m_meterEditors.append({c, QString::fromLatin1(field)});
    return c;
}

// Searches without regard to case and answers null for an unknown field. Many callers use the
// result without a check, FormShow among them, so an editor taken out of buildLayout must also be
// taken out of the places that ask for it.
QWidget* TCM_FilesMngDlgFrm::custEditor(const QString& field) const {
    for (const auto& [w, f] : m_custEditors)
        if (f.compare(field, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

QWidget* TCM_FilesMngDlgFrm::meterEditor(const QString& field) const {
    for (const auto& [w, f] : m_meterEditors)
        if (f.compare(field, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

// Mirrors what lock() does to each sort of widget. For a line edit a disabled state counts as
// well, and isEnabled() is also false when a parent is disabled, as with the editors in GroupBox3
// once applyFieldRights has switched that group off. The editor must not be null.
bool TCM_FilesMngDlgFrm::isLocked(const QWidget* editor) {
    if (auto* e = qobject_cast<const QLineEdit*>(editor))
        return e->isReadOnly() || !e->isEnabled();
    return !editor->isEnabled();
}

// Called once, at the end of the constructor. It creates and binds the editors in tab and grid
// order but fills no values; the combos stay empty until fillLookupEditors. The handlers connected
// at its end look their editors up by field name, so they must come after the editors are made.
void TCM_FilesMngDlgFrm::buildLayout() {
    auto* page = new QVBoxLayout(content);
    // The customer.
    GroupBox1 = new QGroupBox(QStringLiteral("用户档案："), content);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* cg = new QGridLayout(GroupBox1);
    int cell = 0;
    // Lays out three label and editor pairs per row, counting in the shared variable cell. With
    // cell 4 the row is 1, the label goes to column 2 and the editor to column 3. A span of 2
    // makes the editor 3 columns wide, covering the label column of the pair it swallows, and
    // advances cell by 2.
    auto place = [&cell](QGridLayout* g, QWidget* parent, const QString& label, QWidget* w, int span = 1) {
        const int row = cell / 3, col = (cell % 3) * 2;
        auto* l = new QLabel(label, parent);
        // The label's name is built from the editor's, for example "lblToller", and FormShow finds
        // that label by this name to hide it together with its editor.
        l->setObjectName(QStringLiteral("lbl") + w->objectName());
        g->addWidget(l, row, col);
        g->addWidget(w, row, col + 1, 1, span * 2 - 1);
        cell += span;
        return l;
    };
    // Number and lookup button share one grid cell through this small container. Locking the
    // number in FormShow addresses the line edit alone, so the button is not affected.
    auto* custNo = new QWidget(GroupBox1);
    auto* custNoRow = new QHBoxLayout(custNo);
    custNoRow->setContentsMargins(0, 0, 0, 0);
    QLineEdit* id = custEdit(custNo, "CustID", QStringLiteral("用户编号"));
    custNoRow->addWidget(id, 1);
    auto* lookup = new QToolButton(custNo);
    lookup->setDefaultAction(ActLookup);
    lookup->setText(QStringLiteral("..."));
    lookup->setToolButtonStyle(Qt::ToolButtonTextOnly);
    custNoRow->addWidget(lookup);
    place(cg, GroupBox1, QStringLiteral("用户编号"), custNo);
    QLineEdit* book = custEdit(GroupBox1, "AreaBook", QStringLiteral("所属区册"));
    // Not typed here: newCustomer fills the book from DefaultBook, and the customer number and
    // reading order are derived from it.
    book->setReadOnly(true);
    place(cg, GroupBox1, QStringLiteral("所属区册"), book);
    place(cg, GroupBox1, QStringLiteral("抄表顺序"), custEdit(GroupBox1, "BookPage", QStringLiteral("抄表顺序")));
    place(cg, GroupBox1, QStringLiteral("用户名称"), custEdit(GroupBox1, "CustName", QStringLiteral("用户名称")));
    place(cg, GroupBox1, QStringLiteral("开票名称"), custEdit(GroupBox1, "FullName", QStringLiteral("开票名称")));
    place(cg, GroupBox1, QStringLiteral("用户地址"), custEdit(GroupBox1, "Address", QStringLiteral("用户地址")));
    place(cg, GroupBox1, QStringLiteral("电话号码"), custEdit(GroupBox1, "Phone", QStringLiteral("电话号码")));
    place(cg, GroupBox1, QStringLiteral("联 系 人"), custEdit(GroupBox1, "Connecter", QStringLiteral("联 系 人")));
    place(cg, GroupBox1, QStringLiteral("手机号码"), custEdit(GroupBox1, "tMobile", QStringLiteral("手机号码")));
    place(cg, GroupBox1, QStringLiteral("缴费方式"), custCodes(GroupBox1, "PayKind", QStringLiteral("缴费方式")));
    place(cg, GroupBox1, QStringLiteral("开户银行"), custCodes(GroupBox1, "BankCode", QStringLiteral("开户银行")));
    place(cg, GroupBox1, QStringLiteral("结算银行"), custCodes(GroupBox1, "ChargeBankCode", QStringLiteral("结算银行")));
    place(cg, GroupBox1, QStringLiteral("帐户名称"), custEdit(GroupBox1, "AccName", QStringLiteral("帐户名称")));
    place(cg, GroupBox1, QStringLiteral("银行帐号"), custEdit(GroupBox1, "Accounts", QStringLiteral("银行帐号")));
    // Built by hand since its two choices are fixed and not read from a lookup. It still has to be
    // appended to m_custEditors so that custEditor can find it.
    auto* kinds = new QComboBox(GroupBox1);
    kinds->setObjectName(QStringLiteral("AccKinds"));
    kinds->addItems({QStringLiteral("0:单位"), QStringLiteral("1:个人")});
    bindField(kinds, QStringLiteral("AccKinds"), QStringLiteral("帐户类型"));
    m_custEditors.append({kinds, QStringLiteral("AccKinds")});
    place(cg, GroupBox1, QStringLiteral("帐户类型"), kinds);
    place(cg, GroupBox1, QStringLiteral("银行协议号"), custEdit(GroupBox1, "ProtocolNo", QStringLiteral("银行协议号")));
    place(cg, GroupBox1, QStringLiteral("增值税号"), custEdit(GroupBox1, "EMail", QStringLiteral("增值税号")));
    QLineEdit* advance = custEdit(GroupBox1, "Advance", QStringLiteral("预付余额"));
    advance->setReadOnly(true); // moves only through the cashier's postings
    place(cg, GroupBox1, QStringLiteral("预付余额"), advance);
    auto* created = new QDateEdit(GroupBox1);
    created->setObjectName(QStringLiteral("CreateDate"));
    created->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    bindField(created, QStringLiteral("CreateDate"), QStringLiteral("建档日期"));
    m_custEditors.append({created, QStringLiteral("CreateDate")});
    place(cg, GroupBox1, QStringLiteral("建档日期"), created);
    place(cg, GroupBox1, QStringLiteral("所属小区"), custCodes(GroupBox1, "SubArea", QStringLiteral("所属小区")));
    QComboBox* toller = custCodes(GroupBox1, "Toller", QStringLiteral("收费员"));
    place(cg, GroupBox1, QStringLiteral("收费人员"), toller);
    place(cg, GroupBox1, QStringLiteral("证件类型"), custCodes(GroupBox1, "IDType", QStringLiteral("证件类型")));
    place(cg, GroupBox1, QStringLiteral("证件号码"), custEdit(GroupBox1, "IDNo", QStringLiteral("证件号码")));
    auto* vat = new QCheckBox(QStringLiteral("开增值税票据"), GroupBox1);
    vat->setObjectName(QStringLiteral("IsVAT"));
    bindField(vat, QStringLiteral("IsVAT"));
    m_custEditors.append({vat, QStringLiteral("IsVAT")});
    // Starts a fresh row for the check box, which is placed without a label. Cell is 23 at this
    // point, so the row is 23 / 3 + 1 = 8, the first one not yet used.
    cg->addWidget(vat, cell / 3 + 1, 0, 1, 2);
    // Puts the counter behind the check box in the same row: (7 + 1) * 3 + 1 = 25, which is row 8,
    // pair 1. The remark that follows has span 2, so it takes the rest of that row. Adding an
    // editor above shifts these numbers by itself.
    cell = (cell / 3 + 1) * 3 + 1;
    place(cg, GroupBox1, QStringLiteral("用户备注"), custEdit(GroupBox1, "CustDesc", QStringLiteral("用户备注")), 2);
    page->addWidget(GroupBox1);

    // The meters: their list, the tool bar and the current meter.
    GroupBox2 = new QGroupBox(QStringLiteral("水表资料："), content);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* mv = new QVBoxLayout(GroupBox2);
    auto* bar = new QToolBar(GroupBox2);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->addActions({actNew, actEdit, actDel, actDefault});
    bar->addSeparator();
    bar->addActions({actFirst, actPrior, actNext, actLast});
    bar->addSeparator();
    bar->addActions({DataSetPost1, DataSetCancel1});
    mv->addWidget(bar);
    gridMeters = new DBGrid(GroupBox2);
    gridMeters->setObjectName(QStringLiteral("gridMeters"));
    gridMeters->setDataSet(CM_Meters);
    gridMeters->addColumn(QStringLiteral("MeterNo"), QStringLiteral("表号"), 120);
    gridMeters->addColumn(QStringLiteral("CaliberCode"), QStringLiteral("型号"), 70);
    gridMeters->addColumn(QStringLiteral("FixAddr"), QStringLiteral("安装地址"), 200);
    gridMeters->addColumn(QStringLiteral("IsDefault"), QStringLiteral("默认水表"), 60);
    gridMeters->setMaximumHeight(110);
    mv->addWidget(gridMeters);
    auto* mg = new QGridLayout;
    mv->addLayout(mg);
    // The meters have a grid of their own, so the counter shared with the customer grid starts
    // again at zero.
    cell = 0;
    QLineEdit* meterNo = meterEdit(GroupBox2, "MeterNo", QStringLiteral("表号"));
    // Read-only from the start; loadMeterControls and newMeter decide again for each row whether
    // the number may be typed.
    meterNo->setReadOnly(true);
    place(mg, GroupBox2, QStringLiteral("表号"), meterNo);
    place(mg, GroupBox2, QStringLiteral("型号"), meterCodes(GroupBox2, "CaliberCode", QStringLiteral("型号")));
    QLineEdit* maxTon = meterEdit(GroupBox2, "MaxTon", QStringLiteral("最大示值"));
    // The value follows the chosen model: the handler on CaliberCode copies it from CM_Caliber
    // into the row and reloads the editor.
    maxTon->setReadOnly(true);
    place(mg, GroupBox2, QStringLiteral("最大示值"), maxTon);
    place(mg, GroupBox2, QStringLiteral("表身号"), meterEdit(GroupBox2, "ProductNo", QStringLiteral("表身号")));
    place(mg, GroupBox2, QStringLiteral("厂商"), meterCodes(GroupBox2, "Supplier", QStringLiteral("厂商")));
    place(mg, GroupBox2, QStringLiteral("表名"), meterEdit(GroupBox2, "MeterName", QStringLiteral("表名")));
    auto* fixDate = new QDateEdit(GroupBox2);
    fixDate->setObjectName(QStringLiteral("M_FixDate"));
    fixDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_meterBindings->bind(fixDate, QStringLiteral("FixDate"), QStringLiteral("安装日期"));
    m_meterEditors.append({fixDate, QStringLiteral("FixDate")});
    place(mg, GroupBox2, QStringLiteral("安装日期"), fixDate);
    place(mg, GroupBox2, QStringLiteral("安装地址"), meterEdit(GroupBox2, "FixAddr", QStringLiteral("安装地址")));
    place(mg, GroupBox2, QStringLiteral("抄表周期"), meterCodes(GroupBox2, "Cycle", QStringLiteral("抄表周期")));
    auto* readDate = new QDateEdit(GroupBox2);
    readDate->setObjectName(QStringLiteral("M_ReadDate"));
    readDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_meterBindings->bind(readDate, QStringLiteral("ReadDate"), QStringLiteral("最后抄表日期"));
    m_meterEditors.append({readDate, QStringLiteral("ReadDate")});
    place(mg, GroupBox2, QStringLiteral("最后抄表日期"), readDate);
    place(mg, GroupBox2, QStringLiteral("最后读数"), meterEdit(GroupBox2, "ReadQty", QStringLiteral("最后读数")));
    place(mg, GroupBox2, QStringLiteral("反向读数"), meterEdit(GroupBox2, "MinusQty", QStringLiteral("反向读数")));
    place(mg, GroupBox2, QStringLiteral("用水人数"), meterEdit(GroupBox2, "PNumber", QStringLiteral("用水人数")));
    place(mg, GroupBox2, QStringLiteral("阶梯水价"), meterCodes(GroupBox2, "LevelCode", QStringLiteral("阶梯水价")));
    place(mg, GroupBox2, QStringLiteral("供水来源"), meterCodes(GroupBox2, "Sources", QStringLiteral("供水来源")));
    auto* big = new QCheckBox(QStringLiteral("用水大户"), GroupBox2);
    big->setObjectName(QStringLiteral("M_IsBig"));
    m_meterBindings->bind(big, QStringLiteral("IsBig"));
    m_meterEditors.append({big, QStringLiteral("IsBig")});
    mg->addWidget(big, cell / 3 + 1, 0, 1, 2);

    // The kinds and their shares.
    GroupBox4 = new QGroupBox(QStringLiteral("用水性质:"), GroupBox2);
    GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
    auto* kg = new QGridLayout(GroupBox4);
    // Three parallel rows of kind and share for water and sewage. The index i links the five
    // arrays, and the first row uses field names without a number, so row i = 1 is WRKinds1,
    // WRRate1, PRKinds1 and PRRate1. Labels are passed for the first row alone; the other rows
    // bind with an empty label.
    const char* rows[] = {"类型一：", "类型二：", "类型三："};
    const char* wr[] = {"WRKinds", "WRKinds1", "WRKinds2"};
    const char* wrr[] = {"WRRate", "WRRate1", "WRRate2"};
    const char* pr[] = {"PRKinds", "PRKinds1", "PRKinds2"};
    const char* prr[] = {"PRRate", "PRRate1", "PRRate2"};
    for (int i = 0; i < 3; ++i) {
        kg->addWidget(new QLabel(QString::fromUtf8(rows[i]), GroupBox4), i, 0);
        kg->addWidget(meterCodes(GroupBox4, wr[i], i == 0 ? QStringLiteral("单价性质") : QString()), i, 1);
        QLineEdit* w = meterEdit(GroupBox4, wrr[i], i == 0 ? QStringLiteral("用水比率") : QString());
        kg->addWidget(w, i, 2);
        kg->addWidget(meterCodes(GroupBox4, pr[i], i == 0 ? QStringLiteral("污水性质") : QString()), i, 3);
        QLineEdit* p = meterEdit(GroupBox4, prr[i], i == 0 ? QStringLiteral("污水比率") : QString());
        kg->addWidget(p, i, 4);
        // Leaving a share splits the rest among the next kinds.
        connect(w, &QLineEdit::editingFinished, this, [this, i] { shareAssist(i); });
        // The sewage shares use 10 + i so that shareAssist can tell them from the water shares 0
        // to 2. Leaving the third share sends 2 or 12, for which it does nothing, as no later
        // share is left to fill.
        connect(p, &QLineEdit::editingFinished, this, [this, i] { shareAssist(10 + i); });
    }
    // The fourth kinds exist but lie outside what the group shows.
    for (const char* f : {"WRKinds3", "PRKinds3"}) {
        // Created through meterCodes like the visible ones, so they are bound and take part in
        // loading, storing and filling by name. Being hidden, they pass on what the row already
        // holds.
        QComboBox* hidden = meterCodes(GroupBox4, f, QString());
        hidden->hide();
    }
    mv->addWidget(GroupBox4);

    // The extra charges.
    GroupBox3 = new QGroupBox(QStringLiteral("扩展属性："), GroupBox2);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    auto* xg = new QGridLayout(GroupBox3);
    for (int i = 0; i < 4; ++i) {
        // The numbered caption is a fallback; FormShow replaces it when the parameters give the
        // charge a name.
        m_arTolls[i] = new QCheckBox(QStringLiteral("附加费%1").arg(i + 1), GroupBox3);
        m_arTolls[i]->setObjectName(QStringLiteral("M_ARToll%1").arg(i + 1));
        m_meterBindings->bind(m_arTolls[i], QStringLiteral("ARToll%1").arg(i + 1));
        m_meterEditors.append({m_arTolls[i], QStringLiteral("ARToll%1").arg(i + 1)});
        xg->addWidget(m_arTolls[i], 0, i);
    }
    auto* wrLf = new QCheckBox(QStringLiteral("水费滞纳金"), GroupBox3);
    wrLf->setObjectName(QStringLiteral("M_WRLFToll"));
    m_meterBindings->bind(wrLf, QStringLiteral("WRLFToll"));
    m_meterEditors.append({wrLf, QStringLiteral("WRLFToll")});
    xg->addWidget(wrLf, 1, 0);
    auto* prLf = new QCheckBox(QStringLiteral("污水滞纳金"), GroupBox3);
    prLf->setObjectName(QStringLiteral("M_PRLFToll"));
    m_meterBindings->bind(prLf, QStringLiteral("PRLFToll"));
    m_meterEditors.append({prLf, QStringLiteral("PRLFToll")});
    xg->addWidget(prLf, 1, 1);
    // Charges 5 to 10 sit in an array that starts at zero, hence i - 1. They fill two rows of
    // three pairs below the check boxes: charge 5 goes to row 2, column 0, and charge 9 to row 2 +
    // 4 / 3 = 3, column (4 % 3) * 2 = 2 with its editor in column 3.
    for (int i = 5; i <= 10; ++i) {
        m_arLabels[i - 1] = new QLabel(QStringLiteral("附加费%1").arg(i), GroupBox3);
        // Kept in a variable because meterEdit takes a char pointer, which is valid just as long
        // as the byte array behind it.
        const QByteArray f = QStringLiteral("ARPrice%1").arg(i).toLatin1();
        xg->addWidget(m_arLabels[i - 1], 2 + (i - 5) / 3, ((i - 5) % 3) * 2);
        xg->addWidget(meterEdit(GroupBox3, f.constData(), QString()), 2 + (i - 5) / 3, ((i - 5) % 3) * 2 + 1);
    }
    mv->addWidget(GroupBox3);
    page->addWidget(GroupBox2);

    // Entry assists.
    auto* name = qobject_cast<QLineEdit*>(custEditor(QStringLiteral("CustName")));
    // textEdited fires for the user's typing but not for setText, so loading a customer does not
    // overwrite a stored FullName with CustName. While typing, the invoice name follows letter by
    // letter.
    connect(name, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (customerEditing())
            if (auto* full = qobject_cast<QLineEdit*>(custEditor(QStringLiteral("FullName"))))
                full->setText(text);
    });
    // These two editors are watched for focus; eventFilter fills them with a proposal when they
    // are entered empty.
    custEditor(QStringLiteral("FullName"))->installEventFilter(this);
    meterEditor(QStringLiteral("FixAddr"))->installEventFilter(this);
    auto* caliber = qobject_cast<QComboBox*>(meterEditor(QStringLiteral("CaliberCode")));
    // activated fires when the user picks an item, not when code changes the combo, so loading a
    // row leaves its stored MaxTon and Multiple alone. A code that CM_Caliber does not hold
    // changes nothing.
    connect(caliber, &QComboBox::activated, this, [this, caliber] {
        if (!meterEditing() || !CM_Caliber->isActive())
            return;
        const QString code = caliber->currentData().toString();
        if (!CM_Caliber->locate(QStringLiteral("CaliberCode"), {code}))
            return;
        // Stores the editors first, as the reload two steps later reads the row back and would
        // otherwise drop the new model and other typed values. MaxTon and Multiple are written
        // after the store, so the old MaxTon text cannot overwrite them.
        storeMeterControls();
        CM_Meters->fieldByName(QStringLiteral("MaxTon")).setValue(CM_Caliber->fieldByName(QStringLiteral("MaxTon")).value());
        CM_Meters->fieldByName(QStringLiteral("Multiple")).setValue(CM_Caliber->fieldByName(QStringLiteral("Multiple")).value());
        loadMeterControls();
    });
    auto* payKind = qobject_cast<QComboBox*>(custEditor(QStringLiteral("PayKind")));
    // Makes the toll collector required for code 006 as soon as the user picks it. actPostExecute
    // sets the flag again from the combo, which covers a payment kind that came in without a pick.
    connect(payKind, &QComboBox::activated, this, [this, payKind] {
        if (FDataSet->isActive())
            FDataSet->setFieldRequired(QStringLiteral("Toller"), payKind->currentData().toString() == u"006");
    });
    // A customer number typed by hand takes its meters along.
    connect(id, &QLineEdit::editingFinished, this, [this, id] {
        // editingFinished also fires when nothing was changed, so the typed number is compared
        // with m_lastCustNo, the number the meters were last aligned to. A read-only number never
        // starts the renaming.
        if (!customerEditing() || id->isReadOnly())
            return;
        const QString typed = id->text().trimmed();
        if (typed != m_lastCustNo)
            followCustomerNumber(m_lastCustNo, typed);
    });
    resize(900, 760);
}

// ------------------------------------------------------------------ opening

QVariant TCM_FilesMngDlgFrm::firstValue(const ClientDataSet* ds, const char* field) const {
    // Reads the dataset's current row and falls back to row 0 when there is none, so it gives the
    // first row just as long as nobody has moved the dataset. companyOfBook relies on this:
    // FormShow places V_AreaBooks on the default book beforehand. A dataset that is null, closed
    // or empty, or a missing field, gives an invalid QVariant.
    if (!ds || !ds->isActive() || ds->isEmpty())
        return QVariant();
    const int f = ds->fieldIndex(QString::fromLatin1(field));
    if (f < 0)
        return QVariant();
    const int row = ds->currentRow() >= 0 ? ds->currentRow() : 0;
    return ds->valueAt(row, f);
}

QString TCM_FilesMngDlgFrm::companyOfBook() const {
    // Takes the company from the book the shared V_AreaBooks stands on, and the session's company
    // when that is blank or no book is loaded. The result moves with the book's position, so
    // callers locate the book first.
    ClientDataSet* books = m_dm.V_AreaBooks;
    const QString company = trimmedText(firstValue(books, "CompanyCode"));
    return company.isEmpty() ? m_dm.vars().CurCompCode.trimmed() : company;
}

void TCM_FilesMngDlgFrm::loadLookups() {
    // Files whose name goes through cacheName are kept per company of the session, the others are
    // common. The dialog works on with a lookup that did not load: its dataset stays inactive and
    // its defaults come out blank.
    const QString company = m_dm.vars().CurCompCode.trimmed();
    using custfiles::cacheName;
    const std::pair<ClientDataSet*, QString> files[] = {
        {CM_Caliber, QStringLiteral("CM_Caliber.Dat")},     {CM_Type, cacheName("CM_type_", company)},
        {RE_Cycle, cacheName("RE_Cycle_", company)},         {RE_States, QStringLiteral("RE_States.Dat")},
        {CM_Suppliers, QStringLiteral("CM_Suppliers.Dat")}, {TM_Toll, QStringLiteral("TM_Toll.Dat")},
        {TM_Banks, QStringLiteral("BK_Banks.Dat")},         {CH_WRLevels, cacheName("CH_WRLevels_", company)},
        {RE_Sources, cacheName("RE_Sources_", company)},     {V_Toller, cacheName("V_Toller_", company)},
        {CH_WRKinds, cacheName("CH_WRKinds_", company)},     {CH_PRKinds, cacheName("CH_PRKinds_", company)},
        {CM_SubArea, cacheName("CM_SubArea_", company)},     {V_IDType, QStringLiteral("V_IDType.Dat")}};
    for (const auto& [ds, file] : files) {
        custfiles::loadCacheFile(m_dm, *ds, file);
        // Sets the position to the first row, which firstValue later takes as the default for new
        // customers and meters.
        if (ds->isActive())
            ds->first();
    }
}

void TCM_FilesMngDlgFrm::fillLookupEditors() {
    using custfiles::fillCodes;
    // Each call names the code field, which becomes the stored item data, and then the display
    // fields, several of them joined by a semicolon. FormShow sets the company filter on the water
    // and sewage kinds before it calls this, so the two steps should keep their order.
    auto combo = [](QWidget* w) { return qobject_cast<QComboBox*>(w); };
    fillCodes(combo(custEditor(QStringLiteral("PayKind"))), *TM_Toll, QStringLiteral("TollCode"), QStringLiteral("TollKinds"));
    for (const char* f : {"BankCode", "ChargeBankCode"})
        fillCodes(combo(custEditor(QString::fromLatin1(f))), *TM_Banks, QStringLiteral("BankCode"), QStringLiteral("BankName"));
    fillCodes(combo(custEditor(QStringLiteral("Toller"))), *V_Toller, QStringLiteral("suUserCode"), QStringLiteral("suUserName"));
    fillCodes(combo(custEditor(QStringLiteral("IDType"))), *V_IDType, QStringLiteral("IDType"), QStringLiteral("IDType"));
    fillCodes(combo(custEditor(QStringLiteral("SubArea"))), *CM_SubArea, QStringLiteral("AreaCode"), QStringLiteral("AreaCode;AreaName"));
    fillCodes(combo(meterEditor(QStringLiteral("CaliberCode"))), *CM_Caliber, QStringLiteral("CaliberCode"),
              QStringLiteral("CaliberCode;MaxTon"));
    fillCodes(combo(meterEditor(QStringLiteral("Supplier"))), *CM_Suppliers, QStringLiteral("SupplierCode"),
              QStringLiteral("SuppliersName"));
    fillCodes(combo(meterEditor(QStringLiteral("Cycle"))), *RE_Cycle, QStringLiteral("CycleCode"), QStringLiteral("CycleName"));
    fillCodes(combo(meterEditor(QStringLiteral("LevelCode"))), *CH_WRLevels, QStringLiteral("LevelsCode"),
              QStringLiteral("LevelName"));
    fillCodes(combo(meterEditor(QStringLiteral("Sources"))), *RE_Sources, QStringLiteral("SourceCode"),
              QStringLiteral("SourceName"));
    for (const char* f : {"WRKinds", "WRKinds1", "WRKinds2", "WRKinds3"})
        fillCodes(combo(meterEditor(QString::fromLatin1(f))), *CH_WRKinds, QStringLiteral("WRCode"),
                  QStringLiteral("WRName;WRPrice"));
    for (const char* f : {"PRKinds", "PRKinds1", "PRKinds2", "PRKinds3"})
        fillCodes(combo(meterEditor(QString::fromLatin1(f))), *CH_PRKinds, QStringLiteral("PRCode"),
                  QStringLiteral("PRName;PRPrice1"));
}

void TCM_FilesMngDlgFrm::labelFields() {
    // Runs after both datasets are open, since it asks them for their fields. A caption whose
    // field is not in the result is skipped, while the required customer fields are set without
    // that check.
    for (const auto& l : kCustLabels)
        if (FDataSet->fieldIndex(QString::fromLatin1(l[0])) >= 0)
            FDataSet->setDisplayLabel(QString::fromLatin1(l[0]), QString::fromUtf8(l[1]));
    for (const auto& l : kMeterLabels)
        if (CM_Meters->fieldIndex(QString::fromLatin1(l[0])) >= 0)
            CM_Meters->setDisplayLabel(QString::fromLatin1(l[0]), QString::fromUtf8(l[1]));
    for (const char* f : kCustRequired)
        FDataSet->setFieldRequired(QString::fromLatin1(f), true);
    // The meters' required fields are checked at OK, every new or changed
    // meter with its own box; posting a meter row does not stop on them.
    for (int i = 0; i < CM_Meters->fieldCount(); ++i)
        CM_Meters->setFieldRequired(CM_Meters->fieldInfo(i).def.name, false);
    // A starting value taken from the parameter. Picking a payment kind, and later actPostExecute,
    // set this flag anew according to the payment code.
    FDataSet->setFieldRequired(QStringLiteral("Toller"), custfiles::param(m_dm, "TM_Toller") != 0);
}

// Prepares and opens everything once. The order counts: the books and lookups supply the defaults,
// the parameters set which editors are enabled, the key picks the customer, and just then are the
// rows opened and the editors loaded. Two paths close the dialog as rejected: a key that cannot be
// parsed and a key that finds no customer.
void TCM_FilesMngDlgFrm::FormShow() {
    // A dialog can receive a show event more than once; a second run would close and reopen the
    // datasets and throw away what was entered.
    if (m_shown)
        return;
    m_shown = true;
    if (m_baseCaption.isEmpty())
        m_baseCaption = windowTitle();
    FormCreate();
    CommonVar& v = m_dm.vars();
    FDataSet->setConnection(&m_dm.connection());
    CM_Meters->setConnection(&m_dm.connection());

    // Creation: the books of the session, the lookups, the parameters' switches.
    ClientDataSet* books = m_dm.V_AreaBooks;
    try {
        // The books belong to the main data module and are shared with it, so they are opened here
        // just when nobody has done so. With CompParentNo 0 they are opened for all companies,
        // otherwise for the session's company alone.
        if (!books->isActive()) {
            books->close();
            books->setConnection(&m_dm.connection());
            books->setStatement(QStringLiteral("V_AreaBooks"));
            books->setWhere(v.CompParentNo != 0 ? Condition::eq(QStringLiteral("CompanyCode"), v.CurCompCode.trimmed())
                                                : Condition());
            books->open();
        }
    } catch (const ConnectionLost&) {
        // A lost connection goes on to the caller instead of being shown as an ordinary error. Its
        // handler has to stand before the one for std::exception because the first matching
        // handler is taken. The same pair recurs in the other server calls here.
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
    loadLookups();
    auto* custNo = qobject_cast<QLineEdit*>(custEditor(QStringLiteral("CustID")));
    const QString mask = custfiles::paramText(m_dm, "CustNoMask").trimmed();
    if (!mask.isEmpty())
        custNo->setInputMask(mask);
    for (int i = 5; i <= 10; ++i) {
        // The temporary byte array behind constData() lives until the end of the full expression,
        // that is until paramText has returned, so the pointer is valid during the call but must
        // not be kept.
        const QString name = custfiles::paramText(m_dm, QStringLiteral("aName%1").arg(i).toLatin1().constData());
        const bool on = custfiles::param(m_dm, QStringLiteral("aToll%1").arg(i).toLatin1().constData()) != 0;
        if (!name.isEmpty())
            m_arLabels[i - 1]->setText(name);
        m_arLabels[i - 1]->setEnabled(on);
        meterEditor(QStringLiteral("ARPrice%1").arg(i))->setEnabled(on);
    }
    // The second and third kinds are open when ChangCycle is 2; shareAssist asks the same
    // parameter before it splits a first share, so both places have to agree.
    const bool shares = custfiles::param(m_dm, "ChangCycle") == 2;
    for (const char* f : {"WRKinds1", "WRRate1", "PRKinds1", "PRRate1", "WRKinds2", "WRRate2", "PRKinds2", "PRRate2"})
        meterEditor(QString::fromLatin1(f))->setEnabled(shares);
    // The sewage switch decides the sewage editors, whatever the shares said.
    const bool sewage = custfiles::param(m_dm, "pToll") != 0;
    // Runs after the loop over the shares on purpose and overrides it for the sewage fields. With
    // ChangCycle 1 and pToll 1, PRKinds1 is disabled above and enabled again here, while WRKinds1
    // stays disabled.
    for (const char* f : {"PRKinds", "PRRate", "PRLFToll", "PRKinds1", "PRRate1", "PRKinds2", "PRRate2"})
        meterEditor(QString::fromLatin1(f))->setEnabled(sewage);
    const bool tollers = custfiles::param(m_dm, "TM_Toller") != 0;
    // Hidden rather than disabled when the parameter is off, and the label is found by the name
    // that buildLayout gave it, so no caption is left without an editor.
    custEditor(QStringLiteral("Toller"))->setVisible(tollers);
    if (auto* label = findChild<QLabel*>(QStringLiteral("lblToller")))
        label->setVisible(tollers);
    meterEditor(QStringLiteral("MinusQty"))->setEnabled(v.DBVerType >= 3);

    // Opening.
    for (int i = 1; i <= 4; ++i) {
        const QString name = custfiles::paramText(m_dm, QStringLiteral("aName%1").arg(i).toLatin1().constData());
        m_arTolls[i - 1]->setEnabled(custfiles::param(m_dm, QStringLiteral("aToll%1").arg(i).toLatin1().constData()) != 0);
        if (!name.isEmpty())
            m_arTolls[i - 1]->setText(name);
        m_arTolls[i - 1]->setToolTip(QStringLiteral("是否收取") + name);
    }
    // Actions with no Tag read as 0 and stay visible. The others are shown or hidden by the
    // session's function codes; being visible does not replace the checks inside the action
    // handlers.
    for (QAction* a : actions()) {
        const int tag = a->property("Tag").toInt();
        if (tag != 0)
            a->setVisible(m_dm.HaveFuncCode(tag));
    }
    Condition key = Condition::none();
    // The caller's key arrives as text and is turned into a Condition before it is used. Text that
    // does not parse ends the dialog as rejected instead of opening it on some other customer.
    if (!KeyWhere.isEmpty()) {
        const auto parsed = KeyCondition::parse(KeyWhere);
        if (!parsed) {
            finish(QDialog::Rejected);
            return;
        }
        key = parsed->condition();
    }
    const QString first = FirstFieldValue.toString();
    // The value 0 means that no book is asked for. For any other value the books are placed on it,
    // or on the first book when it is not found, and DefaultBook takes the book actually reached.
    // This also sets the position companyOfBook reads.
    if (first != u"0" && books->isActive() && !books->isEmpty()) {
        if (!books->locate(QStringLiteral("AreaBook"), {first.trimmed()}))
            books->first();
        DefaultBook = books->fieldByName(QStringLiteral("AreaBook")).asString().trimmed();
    }
    if (v.CompParentNo == 0) {
        // The filter is a text expression, so a quote in the company code is doubled: A'B becomes
        // 'A''B' inside it. Without that the expression would end at the quote.
        const QString company = companyOfBook().replace(u'\'', QStringLiteral("''"));
        // With CompParentNo 0 the books of several companies may be listed, so the kinds are
        // narrowed to the company of the chosen book. Going to the first row afterwards makes
        // newMeter's default kind one that passes the filter.
        for (ClientDataSet* kinds : {CH_WRKinds, CH_PRKinds}) {
            if (!kinds->isActive())
                continue;
            kinds->setFilter(QStringLiteral("CompCode='") + company + u'\'');
            kinds->setFiltered(true);
            kinds->first();
        }
    }
    fillLookupEditors();

    const EditModeKind m = mode();
    try {
        // Both datasets are closed first, and the customer is opened before the meters because its
        // CustID is what the meters are selected by.
        FDataSet->close();
        CM_Meters->close();
        FDataSet->setWhere(m == EditModeKind::Add ? Condition::none() : key);
        FDataSet->open();
        // A customer that no longer exists cannot be modified, copied or shown, so the dialog
        // closes as rejected. For Add an empty result is expected, as its row is appended below.
        if (m != EditModeKind::Add && FDataSet->isEmpty()) {
            finish(QDialog::Rejected);
            return;
        }
        const QString cust = m == EditModeKind::Add ? QString()
                                                    : FDataSet->fieldByName(QStringLiteral("CustID")).asString().trimmed();
        // A copy starts without stored meters just like a new customer; it gets one fresh meter
        // from newMeter, and the meters of the original stay with the original.
        CM_Meters->setWhere(m == EditModeKind::Add || m == EditModeKind::Copy
                                ? Condition::none()
                                : Condition::eq(QStringLiteral("CustID"), cust));
        CM_Meters->open();
        labelFields();
        switch (m) {
        case EditModeKind::Add:
            FDataSet->setReadOnly(false);
            CM_Meters->setReadOnly(false);
            // The append must come before newCustomer, which writes into the current row, and
            // newCustomer before newMeter, which reads the new CustID for the meter's number.
            FDataSet->append();
            newCustomer();
            newMeter();
            // When the number is generated, CustNoFmt other than 0, it is both read-only and
            // disabled. The end of FormShow looks at isEnabled to choose between the number and
            // the name for the first focus.
            lock(custNo, custfiles::param(m_dm, "CustNoFmt") != 0);
            custNo->setEnabled(custfiles::param(m_dm, "CustNoFmt") == 0);
            setWindowTitle(QStringLiteral("新增--") + m_baseCaption);
            break;
        case EditModeKind::Modify:
            FDataSet->setReadOnly(false);
            // The stored meters stay read-only until actEditExecute or actNewExecute makes them
            // writable. Until then storeMeterControls does nothing, so opening and saving a
            // customer does not mark its meters as changed.
            CM_Meters->setReadOnly(true);
            lock(custNo, true);
            lock(custEditor(QStringLiteral("AreaBook")), true);
            applyFieldRights(true);
            lock(meterEditor(QStringLiteral("MeterNo")), true);
            FDataSet->edit();
            setWindowTitle(QStringLiteral("修改--") + m_baseCaption);
            break;
        case EditModeKind::Copy: {
            // The values are taken out before append(), which moves to a new row and leaves the
            // original behind.
            QVariantList values;
            for (int i = 0; i < FDataSet->fieldCount(); ++i)
                values << FDataSet->field(i).value();
            FDataSet->setReadOnly(false);
            CM_Meters->setReadOnly(false);
            FDataSet->append();
            const QString book = trimmedText(values.value(FDataSet->fieldIndex(QStringLiteral("AreaBook"))));
            // The copy goes into the original's book, so the number and reading order that
            // newCustomer draws belong to that book.
            if (!book.isEmpty())
                DefaultBook = book;
            newCustomer();
            // The copy keeps the copied values, but never the advance balance,
            // the closed or deleted state or the creation date.
            const QStringList fresh{QStringLiteral("CustID"),     QStringLiteral("BookPage"), QStringLiteral("CardNo"),
                                    QStringLiteral("Advance"),    QStringLiteral("Enabled"),  QStringLiteral("DelFlag"),
                                    QStringLiteral("CreateDate"), QStringLiteral("UpdateTime"),
                                    QStringLiteral("UpdateUser")};
            // newCustomer has already filled the row; this loop lays the original's values over it
            // except for the names in "fresh", which keep what the new row got. Fields that are
            // not plain data, such as calculated ones, are skipped. A new field that must not be
            // inherited has to be added to that list.
            for (int i = 0; i < FDataSet->fieldCount(); ++i) {
                const FieldInfo& f = FDataSet->fieldInfo(i);
                if (f.kind != FieldKind::Data || fresh.contains(f.def.name, Qt::CaseInsensitive))
                    continue;
                FDataSet->field(i).setValue(values[i]);
            }
            newMeter();
            setWindowTitle(QStringLiteral("复制--") + m_baseCaption);
            break;
        }
        default:
            FDataSet->first();
            FDataSet->setReadOnly(true);
            CM_Meters->setReadOnly(true);
            break;
        }
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
    // The box for going on with another customer is read in the Add branch of actPostExecute
    // alone, so the other modes hide it.
    if (m != EditModeKind::Add)
        CheckBox1->setVisible(false);
    // The starting point for later comparisons: a typed number is measured against this one to
    // find out whether the meters have to follow.
    m_lastCustNo = FDataSet->isActive() && !FDataSet->isEmpty()
                       ? FDataSet->fieldByName(QStringLiteral("CustID")).asString().trimmed()
                       : QString();
    loadControls();
    CM_Meters->first();
    loadMeterControls();
    if (m == EditModeKind::Add && custNo->isEnabled())
        custNo->setFocus();
    else
        custEditor(QStringLiteral("CustName"))->setFocus();
}

// Sets the editors by the user's powers; a held power unlocks and a missing one locks. FormShow
// calls it with true for Modify, actEditExecute with false, which leaves the customer fields and
// PNumber, LevelCode and Cycle as they were set at opening.
void TCM_FilesMngDlgFrm::applyFieldRights(bool customerToo) {
    auto denied = [this](int code) { return !HavePower(m_dm, code); };
    if (customerToo) {
        lock(custEditor(QStringLiteral("Advance")), true); // never typed; 2010005 cannot open it
        lock(custEditor(QStringLiteral("CustName")), denied(2010006));
        lock(custEditor(QStringLiteral("PayKind")), denied(2010013));
    }
    // One power can cover several editors: without 2010007 the first kinds and shares of water and
    // sewage are locked together, and the whole group of extra charges is disabled below.
    const std::pair<int, QStringList> meterRights[] = {
        {2010007, {QStringLiteral("WRKinds"), QStringLiteral("PRKinds"), QStringLiteral("WRRate"), QStringLiteral("PRRate")}},
        {2010008, {QStringLiteral("ReadQty"), QStringLiteral("MinusQty")}},
        {2010009, {QStringLiteral("ReadDate")}},
        {2010011, {QStringLiteral("ProductNo")}},
        {2010012, {QStringLiteral("MaxTon")}}};
    for (const auto& [code, fields] : meterRights)
        for (const QString& f : fields)
            lock(meterEditor(f), denied(code));
    GroupBox3->setEnabled(!denied(2010007));
    if (customerToo) {
        lock(meterEditor(QStringLiteral("PNumber")), denied(2010028));
        lock(meterEditor(QStringLiteral("LevelCode")), denied(2010029));
        lock(meterEditor(QStringLiteral("Cycle")), denied(2010030));
    }
    // The largest reading comes from the caliber; it is never typed.
    lock(meterEditor(QStringLiteral("MaxTon")), true);
}

// ------------------------------------------------------------------ defaults

void TCM_FilesMngDlgFrm::newCustomer() {
    // Fills the customer row that the caller has just appended; the editors are not touched, so
    // the caller loads them afterwards. Without a book the number stays empty and the reading
    // order is 1.
    const CommonVar& v = m_dm.vars();
    auto set = [this](const char* f, const QVariant& value) {
        FDataSet->fieldByName(QString::fromLatin1(f)).setValue(value);
    };
    set("AreaBook", DefaultBook);
    QString id;
    int page = 1;
    if (!DefaultBook.isEmpty()) {
        try {
            // Number and reading order come from two calls. When the second one throws, the number
            // already drawn is kept and the order stays at 1; the message is shown and the rest of
            // the defaults are still set.
            id = GetCustID(m_dm, DefaultBook);
            page = GetBookPage(m_dm, DefaultBook);
        } catch (const ConnectionLost&) {
            throw;
        } catch (const std::exception& e) {
            ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
        }
    }
    set("CustID", id);
    set("BookPage", page);
    set("CardNo", id);
    set("CustName", QString());
    set("PayKind", trimmedText(firstValue(TM_Toll, "TollCode")));
    set("BillKind", 0);
    const QString company = companyOfBook();
    // A sub-area of the customer's company: its code alone (the company is the customer's).
    QString subArea;
    if (CM_SubArea->isActive()) {
        const int code = CM_SubArea->fieldIndex(QStringLiteral("AreaCode"));
        const int comp = CM_SubArea->fieldIndex(QStringLiteral("CompCode"));
        // Takes the first nonblank sub-area whose company matches, and stops there. A file without
        // a CompCode column gives comp < 0, and then the first nonblank code counts for any
        // company.
        for (int r = 0; r < CM_SubArea->recordCount() && subArea.isEmpty(); ++r)
            if (comp < 0 || trimmedText(CM_SubArea->valueAt(r, comp)) == company)
                subArea = trimmedText(CM_SubArea->valueAt(r, code));
    }
    set("SubArea", subArea);
    set("CreateDate", QDateTime(v.LoginDate, QTime(0, 0)));
    set("UpdateTime", QDateTime::currentDateTime());
    set("UpdateUser", v.CurUserCode);
    set("IsVAT", false);
    set("CompCode", company);
    set("Toller", trimmedText(firstValue(V_Toller, "suUserCode")));
    // Aligns the reference number with the new one, so the first editing of the number field does
    // not count it as a change.
    m_lastCustNo = id;
}

// Appends a meter to the current customer and fills its defaults. The customer row must already
// hold its CustID, and CM_Meters must be writable, which actNewExecute sees to beforehand.
void TCM_FilesMngDlgFrm::newMeter() {
    const CommonVar& v = m_dm.vars();
    // Read before the append, when the count is still that of the existing meters: the customer's
    // first meter becomes the default one, later ones do not.
    const bool first = CM_Meters->recordCount() == 0;
    const QString cust = FDataSet->fieldByName(QStringLiteral("CustID")).asString().trimmed();
    const int count = CM_Meters->recordCount();
    // Uses the larger of the count and the highest number in the rows, because numbers can have
    // gaps. With customer 1001, two-digit sequences and meters 100101 and 100103, the count is 2
    // but the highest is 3, so 3 is passed on and 100103 is not taken for free.
    const QString number = newMeterNo(cust, std::max(count, highestLocalSeq(cust)));
    CM_Meters->last();
    CM_Meters->append();
    // Skips fields the result does not have, so one list of defaults serves table layouts with and
    // without the optional columns.
    auto set = [this](const QString& f, const QVariant& value) {
        if (CM_Meters->fieldIndex(f) >= 0)
            CM_Meters->fieldByName(f).setValue(value);
    };
    const QDateTime login(v.LoginDate, QTime(0, 0));
    set(QStringLiteral("IsDefault"), first);
    set(QStringLiteral("ParentNo"), QStringLiteral("0"));
    set(QStringLiteral("CaliberCode"), trimmedText(firstValue(CM_Caliber, "CaliberCode")));
    set(QStringLiteral("MaxTon"), firstValue(CM_Caliber, "MaxTon").toInt());
    set(QStringLiteral("Supplier"), trimmedText(firstValue(CM_Suppliers, "SupplierCode")));
    set(QStringLiteral("FixDate"), login);
    set(QStringLiteral("ReadDate"), login);
    set(QStringLiteral("ReadQty"), QVariant::fromValue(Decimal()));
    set(QStringLiteral("MinusQty"), QVariant::fromValue(Decimal()));
    set(QStringLiteral("CountKind"), 0);
    set(QStringLiteral("Multiple"), QVariant::fromValue(Decimal(1)));
    set(QStringLiteral("WRRate"), QVariant::fromValue(Decimal(100)));
    for (const char* f : {"WRRate1", "WRRate2", "WRRate3", "PRRate1", "PRRate2", "PRRate3"})
        set(QString::fromLatin1(f), QVariant::fromValue(Decimal()));
    set(QStringLiteral("WRKinds"), trimmedText(firstValue(CH_WRKinds, "WRCode")));
    for (const char* f : {"WRKinds1", "WRKinds2", "WRKinds3", "PRKinds1", "PRKinds2", "PRKinds3"})
        set(QString::fromLatin1(f), QString());
    set(QStringLiteral("PRKinds"), trimmedText(firstValue(CH_PRKinds, "PRCode")));
    // The share of sewage starts at the ratio of the default sewage kind, and at zero when no kind
    // is loaded or the ratio is null.
    const QVariant ratio = firstValue(CH_PRKinds, "PRRatio1");
    set(QStringLiteral("PRRate"), ratio.isNull() ? QVariant::fromValue(Decimal()) : ratio);
    set(QStringLiteral("CurrState"), trimmedText(firstValue(RE_States, "StateCode")));
    set(QStringLiteral("Cycle"), trimmedText(firstValue(RE_Cycle, "CycleCode")));
    set(QStringLiteral("IsLoss"), false);
    set(QStringLiteral("PNumber"), 4);
    set(QStringLiteral("WRToll"), true);
    set(QStringLiteral("WRLFToll"), true);
    set(QStringLiteral("PRToll"), custfiles::param(m_dm, "pToll") != 0);
    set(QStringLiteral("PRLFToll"), false);
    set(QStringLiteral("IsBig"), false);
    for (int i = 5; i <= 10; ++i)
        set(QStringLiteral("ARPrice%1").arg(i), QVariant::fromValue(Decimal()));
    const bool ws = custfiles::param(m_dm, "WSToll") != 0;
    set(QStringLiteral("WSToll"), ws);
    set(QStringLiteral("WSRate"), QVariant::fromValue(Decimal(ws ? 100 : 0)));
    for (int i = 1; i <= 4; ++i)
        set(QStringLiteral("ARToll%1").arg(i), custfiles::param(m_dm, QStringLiteral("aToll%1").arg(i).toLatin1().constData()) != 0);
    set(QStringLiteral("CustID"), cust);
    set(QStringLiteral("MeterNo"), number);
    // Numbers typed by hand: a new meter's number may be typed.
    lock(meterEditor(QStringLiteral("MeterNo")), custfiles::param(m_dm, "MeterIDFmt") != 0);
    // The values were written to the row, so the editors have to be filled from it; this also sets
    // the lock on the meter number for the new row.
    loadMeterControls();
}

// Counts just the numbers that are the customer number plus exactly MeterSeqLen digits. For
// customer 1001 and length 2, 100103 counts as 3, 1001003 is passed over for its length and 1001AB
// because it is no number. Without a sequence length, or with none matching, the answer is 0.
int TCM_FilesMngDlgFrm::highestLocalSeq(const QString& cust) const {
    const int len = custfiles::param(m_dm, "MeterSeqLen");
    if (len <= 0 || !CM_Meters->isActive())
        return 0;
    int best = 0;
    const int f = CM_Meters->fieldIndex(QStringLiteral("MeterNo"));
    for (int r = 0; r < CM_Meters->recordCount(); ++r) {
        const QString no = CM_Meters->valueAt(r, f).toString().trimmed();
        if (!no.startsWith(cust) || no.size() != cust.size() + len)
            continue;
        bool ok = false;
        const int n = no.mid(cust.size()).toInt(&ok);
        if (ok)
            best = std::max(best, n);
    }
    return best;
}

// Builds a meter number from the customer's and the highest sequence known. An empty text means no
// number could be made, because the customer has none yet or a call failed. MeterNo is a required
// field, so CheckRequired stops such a meter at OK unless a number is entered.
QString TCM_FilesMngDlgFrm::newMeterNo(const QString& cust, int count) {
    const int fmt = custfiles::param(m_dm, "MeterIDFmt");
    const int len = custfiles::param(m_dm, "MeterSeqLen");
    if (cust.isEmpty())
        return QString();
    // One meter per customer: its number is the customer's.
    if (fmt == 1)
        return cust;
    int n = count;
    // A stored customer: above every meter it has on the server too.
    if (fmt != 3 && len > 0 && mode() == EditModeKind::Modify) {
        try {
            // The server may know meters that are not among the local rows, so the larger value
            // counts: 2 here and 5 there gives 5. Failing to ask ends in an empty number, as going
            // on with the local count might give a number already in use.
            n = std::max(n, m_dm.functionValue(QStringLiteral("CM_GetMeterSeq"), {cust}).toInt());
        } catch (const ConnectionLost&) {
            throw;
        } catch (const std::exception& e) {
            ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
            return QString();
        }
    }
    try {
        // Format 3 keeps its own kind of numbering; the remaining formats are made the same way,
        // as kind 2. Format 1 has returned above.
        return GetNewMeterNo(m_dm, fmt == 3 ? 3 : 2, cust, n, len);
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
        return QString();
    }
}

// Renames the customer in both datasets and in the meter numbers built on the old number. It
// writes the editors into the rows first and reloads them at the end, so entries made before the
// change are kept.
void TCM_FilesMngDlgFrm::followCustomerNumber(const QString& before, const QString& after) {
    const QString oldNo = before, newNo = after; // the arguments may be m_lastCustNo itself
    m_lastCustNo = newNo;
    if (!FDataSet->isActive())
        return;
    // The current meter's entries are stored and its row is posted before rows are addressed by
    // index, so no open edit is left behind.
    storeMeterControls();
    CM_Meters->checkBrowseMode();
    // The meters follow the master's number through the link: rename the
    // new ones before the link changes.
    const int fno = CM_Meters->fieldIndex(QStringLiteral("MeterNo"));
    // Collected before anything is written, so the scan reads unchanged rows. With 1001 becoming
    // 2002, meter 100103 becomes 200203, while a number that does not start with 1001 is kept. An
    // empty old number would be a prefix of every text, so it renames nothing.
    QList<std::pair<int, QString>> renames;
    for (int r = 0; r < CM_Meters->recordCount(); ++r) {
        const QString no = CM_Meters->valueAt(r, fno).toString().trimmed();
        if (!oldNo.isEmpty() && no.startsWith(oldNo))
            renames.append({r, newNo + no.mid(oldNo.size())});
    }
    // Holds back the notifications while the rows are rewritten; otherwise the grid and the
    // editors could react to each single change.
    CM_Meters->disableControls();
    const int fcust = CM_Meters->fieldIndex(QStringLiteral("CustID"));
    for (const auto& [r, no] : renames)
        CM_Meters->setValueAt(r, fno, no);
    // Goes from the last row to the first: CustID is the link field, and should a changed row drop
    // out of the linked view, the indexes still to come remain right.
    for (int r = CM_Meters->recordCount() - 1; r >= 0; --r)
        CM_Meters->setValueAt(r, fcust, newNo);
    CM_Meters->enableControls();
    // Stores the customer's editors before CustID and CardNo are set, so that an old number still
    // in the editor does not replace the new one, and before loadControls refills them.
    storeControls();
    FDataSet->fieldByName(QStringLiteral("CustID")).setValue(newNo);
    FDataSet->fieldByName(QStringLiteral("CardNo")).setValue(newNo);
    loadControls();
    CM_Meters->first();
    loadMeterControls();
}

// ------------------------------------------------------------------ state

bool TCM_FilesMngDlgFrm::customerEditing() const { return editing(*FDataSet); }
bool TCM_FilesMngDlgFrm::meterEditing() const { return editing(*CM_Meters); }

void TCM_FilesMngDlgFrm::setMetersWritable(bool writable) { CM_Meters->setReadOnly(!writable); }

// Fills the editors from the current row without asking whether they hold unsaved text; callers
// that want to keep it call storeMeterControls first. It also decides the lock on the number anew,
// since that depends on whether the row is new.
void TCM_FilesMngDlgFrm::loadMeterControls() {
    if (!CM_Meters->isActive())
        return;
    m_meterBindings->load(false);
    // Only a new meter's number may be typed, and only by the hand rule.
    lock(meterEditor(QStringLiteral("MeterNo")),
         custfiles::param(m_dm, "MeterIDFmt") != 0 || CM_Meters->isEmpty() || CM_Meters->rowState() != RowState::Inserted);
}

// Does nothing when the meters are closed, read-only or empty, so callers can use it in any mode
// without checking first. In Modify this keeps untouched meters unchanged until one of the meter
// actions makes them writable.
void TCM_FilesMngDlgFrm::storeMeterControls() {
    if (!CM_Meters->isActive() || CM_Meters->isReadOnly() || CM_Meters->isEmpty())
        return;
    m_meterBindings->store();
}

// Proposes values when an empty editor receives the focus: the invoice name from the customer
// name, the place of installation from the customer's address. The second needs both rows in
// editing. The event is passed on to the base class in either case, so the editor gets its focus
// as usual.
bool TCM_FilesMngDlgFrm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == custEditor(QStringLiteral("FullName"))) {
            auto* full = static_cast<QLineEdit*>(watched);
            if (full->text().isEmpty())
                full->setText(qobject_cast<QLineEdit*>(custEditor(QStringLiteral("CustName")))->text());
        } else if (watched == meterEditor(QStringLiteral("FixAddr"))) {
            auto* addr = static_cast<QLineEdit*>(watched);
            if (customerEditing() && meterEditing() && addr->text().isEmpty())
                addr->setText(qobject_cast<QLineEdit*>(custEditor(QStringLiteral("Address")))->text());
        }
    }
    return TEditComDlg::eventFilter(watched, event);
}

// Fills the next share when one is left, working on the texts in the editors because the row does
// not have them yet. Each branch that fills a share moves the focus there, so leaving that one
// triggers the next step. Codes 0 and 1 are water shares, 10 and 11 sewage shares.
void TCM_FilesMngDlgFrm::shareAssist(int which) {
    if (!customerEditing())
        return;
    auto edit = [this](const char* f) { return qobject_cast<QLineEdit*>(meterEditor(QString::fromLatin1(f))); };
    auto combo = [this](const char* f) { return qobject_cast<QComboBox*>(meterEditor(QString::fromLatin1(f))); };
    auto value = [&](const char* f) { return Decimal::fromString(edit(f)->text().trimmed()); };
    auto kind = [&](const char* f) { return combo(f)->currentData().toString().trimmed(); };
    const bool twoCycles = custfiles::param(m_dm, "ChangCycle") == 2;
    // Sewage shares are split up to this ratio instead of 100. It is taken from the row CH_PRKinds
    // stands on, not from the kind chosen in the combo.
    const Decimal ratio = Decimal::fromString(trimmedText(firstValue(CH_PRKinds, "PRRatio1")));
    switch (which) {
    case 0: // the first water share
        if (!twoCycles)
            return;
        // With a second kind but no third, a first share of 70 sets the third to 0 and the second
        // to 100 - 70 - 0 = 30. The third is cleared first so that a leftover value does not enter
        // the subtraction. Without a second kind its share becomes 0.
        if (!kind("WRKinds1").isEmpty()) {
            if (kind("WRKinds2").isEmpty())
                edit("WRRate2")->setText(QStringLiteral("0"));
            edit("WRRate1")->setText((Decimal(100) - value("WRRate") - value("WRRate2")).toString());
            edit("WRRate1")->setFocus();
        } else {
            edit("WRRate1")->setText(QStringLiteral("0"));
        }
        return;
    case 1:
        // The third share takes what the first two leave: 70 and 20 give 10. Without a third kind
        // nothing is changed.
        if (!kind("WRKinds2").isEmpty()) {
            edit("WRRate2")->setText((Decimal(100) - value("WRRate") - value("WRRate1")).toString());
            edit("WRRate2")->setFocus();
        }
        return;
    case 10: // the first sewage share
        if (twoCycles && !kind("PRKinds1").isEmpty()) {
            // With a ratio of 90 and a first share of 60, the second share becomes 30; when it is
            // left in turn, case 11 gives the third what remains.
            edit("PRRate1")->setText((ratio - value("PRRate")).toString());
            edit("PRRate1")->setFocus();
        }
        return;
    case 11:
        if (!kind("PRKinds2").isEmpty()) {
            edit("PRRate2")->setText((ratio - value("PRRate") - value("PRRate1")).toString());
            edit("PRRate2")->setFocus();
        }
        return;
    default:
        return;
    }
}

// ------------------------------------------------------------------ meter actions

void TCM_FilesMngDlgFrm::actNewExecute() {
    // In format 1 a meter's number is the customer's own, as newMeterNo shows, so a second meter
    // would get the same number.
    if (custfiles::param(m_dm, "MeterIDFmt") == 1) {
        ShowHint(m_msg, QStringLiteral("系统不允许一户多表,请与管理员联系！"));
        return;
    }
    if (!customerEditing())
        return;
    try {
        // The meter shown so far is stored and posted first; then the dataset is made writable,
        // which newMeter needs for its append.
        storeMeterControls();
        CM_Meters->checkBrowseMode();
        setMetersWritable(true);
        lock(meterEditor(QStringLiteral("ProductNo")), false);
        // On a meter added here these fields keep the defaults set by newMeter, whatever powers
        // the user has. ProductNo is opened instead, since a new meter has to be given one.
        for (const char* f : {"WRKinds", "PRKinds", "WRRate", "PRRate", "ReadQty", "MinusQty", "MaxTon"})
            lock(meterEditor(QString::fromLatin1(f)), true);
        GroupBox3->setEnabled(true);
        newMeter();
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
    }
}

// Opens the current meter for changes, provided the customer is being edited. Making the dataset
// writable has to come before edit(), because FormShow left it read-only for Modify. The rights
// are applied after that, and the meter number stays locked.
void TCM_FilesMngDlgFrm::actEditExecute() {
    if (!customerEditing() || !CM_Meters->isActive() || CM_Meters->isEmpty())
        return;
    setMetersWritable(true);
    if (!meterEditing())
        CM_Meters->edit();
    lock(meterEditor(QStringLiteral("MeterNo")), true);
    applyFieldRights(false);
}

// The checks run from cheap to costly: power, data, customer state, default mark, then the
// question to the server and last the user's confirmation. Each one that fails ends the action
// before any row is touched.
void TCM_FilesMngDlgFrm::actDelExecute() {
    if (!CheckPower(m_dm, actDel->property("Tag").toInt()))
        return;
    if (!CM_Meters->isActive() || CM_Meters->isEmpty()) {
        ShowHint(m_msg, QStringLiteral(" 数据为空，不能进行删除操作。 "));
        return;
    }
    if (!customerEditing())
        return;
    // Keeps a customer from being left without a default meter; another meter has to be made the
    // default first.
    if (CM_Meters->fieldByName(QStringLiteral("IsDefault")).asBoolean()) {
        ShowHint(m_msg, QStringLiteral(" 不允许删除默认水表。 "));
        return;
    }
    const QString meter = CM_Meters->fieldByName(QStringLiteral("MeterNo")).asString().trimmed();
    int unpaid = 0;
    // A meter added in this session is unknown to the server and cannot have charges there, so the
    // query is skipped and unpaid stays 0.
    if (CM_Meters->rowState() != RowState::Inserted) {
        // A lookup that fails refuses the delete: the charges may be there.
        try {
            unpaid = m_dm.functionValue(QStringLiteral("GetMeterDATACount"), {meter}).toInt();
        } catch (const ConnectionLost&) {
            throw;
        } catch (const std::exception& e) {
            ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
            return;
        }
    }
    if (unpaid > 0) {
        ShowHint(m_msg, QStringLiteral(" 此水表存在") + QString::number(unpaid) +
                            QStringLiteral("笔欠费未缴,不允许删除此水表。 "));
        return;
    }
    if (m_msg.ask(kHintCaption(), QStringLiteral(" 确定要删除此记录吗？ "), MsgButtons::OkCancel,
                  MsgIcon::Information) != MsgAnswer::Ok)
        return;
    if (meterEditing())
        CM_Meters->cancel();
    if (!CM_Meters->isEmpty()) {
        setMetersWritable(true);
        CM_Meters->remove();
    }
    loadMeterControls();
}

// Writes the default mark to the server straight away, unlike the other meter actions. It
// therefore runs only with no pending change in customer or meters and not for a customer still
// being inserted, because the refresh that follows rereads both.
void TCM_FilesMngDlgFrm::actDefaultExecute() {
    if (!CM_Meters->isActive() || CM_Meters->isEmpty() || FDataSet->changeCount() >= 1 || hasUnpostedChanges() ||
        CM_Meters->changeCount() >= 1 || (customerEditing() && FDataSet->state() == ClientDataSet::State::Insert))
        return;
    if (CM_Meters->fieldByName(QStringLiteral("IsDefault")).asBoolean())
        return;
    const QString cust = FDataSet->fieldByName(QStringLiteral("CustID")).asString().trimmed();
    const QString meter = CM_Meters->fieldByName(QStringLiteral("MeterNo")).asString().trimmed();
    if (!SetDefaultMeter(m_dm, cust, meter))
        return;
    // The customer's edit state is left for the refresh and taken up again afterwards, so the user
    // can go on editing. Nothing is lost by the cancel, as the check above let no changes through.
    const bool wasEditing = customerEditing();
    if (wasEditing)
        FDataSet->cancel();
    FDataSet->refresh();
    CM_Meters->refresh();
    // The refresh may change the position, so the meter the user was on is looked up again by its
    // number.
    CM_Meters->locate(QStringLiteral("MeterNo"), {meter});
    if (wasEditing)
        FDataSet->edit();
    loadControls();
    loadMeterControls();
}

// Copies a picked project into the customer and, when there is one, into the current meter. The
// editors are stored first and loaded again after the fields are set, so entries the project does
// not cover survive.
void TCM_FilesMngDlgFrm::ActLookupExecute() {
    if (!customerEditing())
        return;
    const std::optional<QVariantMap> project = projectPicker()(*this);
    if (!project)
        return;
    // The picker's keys are not the field names throughout: CustAddr goes to Address, MobileNo to
    // tMobile and TollType to PayKind, for example. A key missing from the map yields an invalid
    // QVariant, which is then what the field is given.
    const QVariantMap& p = *project;
    storeMeterControls();
    storeControls();
    auto set = [this](const char* f, const QVariant& v) { FDataSet->fieldByName(QString::fromLatin1(f)).setValue(v); };
    set("CustName", p.value(QStringLiteral("CustName")));
    set("Address", p.value(QStringLiteral("CustAddr")));
    set("Phone", p.value(QStringLiteral("Phone")));
    set("Connecter", p.value(QStringLiteral("Connecter")));
    set("tMobile", p.value(QStringLiteral("MobileNo")));
    const QString full = trimmedText(p.value(QStringLiteral("FullName")));
    // One name serves as invoice name and account name; a blank FullName falls back to the
    // customer's name.
    const QVariant name = full.isEmpty() ? p.value(QStringLiteral("CustName")) : QVariant(full);
    set("FullName", name);
    set("AccName", name);
    set("PayKind", p.value(QStringLiteral("TollType")));
    set("BankCode", p.value(QStringLiteral("BankCode")));
    set("ChargeBankCode", p.value(QStringLiteral("BankCode")));
    set("Accounts", p.value(QStringLiteral("BankAccount")));
    set("AccKinds", p.value(QStringLiteral("CustType")));
    set("SubArea", p.value(QStringLiteral("SubArea")));
    loadControls();
    if (CM_Meters->isActive() && !CM_Meters->isEmpty()) {
        storeMeterControls();
        setMetersWritable(true);
        if (!meterEditing())
            CM_Meters->edit();
        CM_Meters->fieldByName(QStringLiteral("CaliberCode")).setValue(p.value(QStringLiteral("MeterCaliber")));
        CM_Meters->fieldByName(QStringLiteral("WRKinds")).setValue(p.value(QStringLiteral("WRCode")));
        CM_Meters->fieldByName(QStringLiteral("FixAddr")).setValue(p.value(QStringLiteral("FixAddress")));
        CM_Meters->fieldByName(QStringLiteral("PNumber")).setValue(p.value(QStringLiteral("Number")));
        loadMeterControls();
    }
}

// ------------------------------------------------------------------ saving

bool TCM_FilesMngDlgFrm::CheckRequired() {
    // A missing customer field is reported but does not end the check; the meters are still gone
    // through, and the result stays false.
    bool ok = true;
    // The customer: the first required field that is empty.
    for (int i = 0; i < FDataSet->fieldCount(); ++i) {
        const FieldInfo& f = FDataSet->fieldInfo(i);
        if (f.kind != FieldKind::Data || !f.def.required || f.def.type == FieldType::AutoInc)
            continue;
        const Field field = FDataSet->field(i);
        // For dates, times and booleans a null test is enough. Other types are also looked at as
        // text, so a value of nothing but spaces counts as empty.
        const bool textual = f.def.type != FieldType::Date && f.def.type != FieldType::DateTime &&
                             f.def.type != FieldType::Time && f.def.type != FieldType::Boolean;
        if (field.isNull() || (textual && field.asString().trimmed().isEmpty())) {
            ShowHint(m_msg, f.label() + QStringLiteral("不能为空，请重新输入。"));
            ok = false;
            break;
        }
    }
    // Every new or changed meter, posted or not.
    if (!CM_Meters->isActive() || CM_Meters->isEmpty())
        return ok;
    // The walk below moves through the rows, so the current meter must be stored and posted first;
    // otherwise its latest entries would not be checked.
    storeMeterControls();
    CM_Meters->checkBrowseMode();
    const QString caption = kHintCaption();
    auto sum = [this](std::initializer_list<const char*> fields) {
        Decimal s;
        for (const char* f : fields)
            s = s + decimalOf(CM_Meters->fieldByName(QString::fromLatin1(f)));
        return s;
    };
    auto code = [this](const char* f) { return CM_Meters->fieldByName(QString::fromLatin1(f)).asString().trimmed(); };
    CM_Meters->first();
    while (!CM_Meters->eof()) {
        // Unchanged stored meters are passed over, so old data that would not meet these rules
        // does not block saving the customer.
        const RowState state = CM_Meters->rowState();
        if (state == RowState::Inserted || state == RowState::Modified) {
            const Decimal water = sum({"WRRate", "WRRate1", "WRRate2", "WRRate3"});
            const Decimal sewage = sum({"PRRate", "PRRate1", "PRRate2", "PRRate3"});
            // A sum above 100 is refused, any other sum that is not exactly 100 needs the user's
            // consent: 60 + 50 is refused, 70 + 20 asks. Returning at once leaves the dataset on
            // the meter in question, so its values are in the editors.
            if (water > Decimal(100)) {
                ShowHint(m_msg, QStringLiteral("水费比率不能大于100%！"));
                return false;
            }
            if (sewage > Decimal(100)) {
                ShowHint(m_msg, QStringLiteral("污水处理费比率不能大于100%！"));
                return false;
            }
            const QString confirm = QStringLiteral("\n确认请点[是(Y)]，返回修改请点[否(N)]");
            if (water != Decimal(100) &&
                m_msg.ask(caption, QStringLiteral("注意：几种水费比率相加不等式于100%，是否确认！") + confirm,
                          MsgButtons::YesNo, MsgIcon::Information) != MsgAnswer::Yes)
                return false;
            if (sewage != Decimal(100) &&
                m_msg.ask(caption, QStringLiteral("注意：几种污水费比率相加不等式于100%，是否确认！") + confirm,
                          MsgButtons::YesNo, MsgIcon::Information) != MsgAnswer::Yes)
                return false;
            // Kinds have to be filled from the front. Each line names a later kind, the one that
            // must precede it and the message, so 1 needs the first and 2 needs 1.
            const std::tuple<const char*, const char*, const char*> order[] = {
                {"WRKinds1", "WRKinds", "存在第二种用水类型时，第一种类型不能为空！"},
                {"WRKinds2", "WRKinds1", "存在第三种用水类型时，第二种类型不能为空！"},
                {"PRKinds1", "PRKinds", "存在第二种污水类型时，第一种类型不能为空！"},
                {"PRKinds2", "PRKinds1", "存在第三种污水类型时，第二种类型不能为空！"}};
            for (const auto& [later, earlier, text] : order)
                if (!code(later).isEmpty() && code(earlier).isEmpty()) {
                    ShowHint(m_msg, QString::fromUtf8(text));
                    return false;
                }
            for (int i = 0; i < CM_Meters->fieldCount(); ++i) {
                const FieldInfo& f = CM_Meters->fieldInfo(i);
                bool required = false;
                // The names are compared without regard to case, since the meters' own required
                // flags have been cleared and cannot be used here.
                for (const char* r : kMeterRequired)
                    required |= f.def.name.compare(QString::fromLatin1(r), Qt::CaseInsensitive) == 0;
                if (f.kind != FieldKind::Data || !required)
                    continue;
                const Field field = CM_Meters->field(i);
                const bool textual = f.def.type != FieldType::Date && f.def.type != FieldType::DateTime &&
                                     f.def.type != FieldType::Boolean;
                if (field.isNull() || (textual && field.asString().trimmed().isEmpty())) {
                    ShowHint(m_msg, f.label() + QStringLiteral("不能为空，请重新输入。"));
                    // Ends the search in this meter after its first empty field but goes on to the
                    // next meter, so one pass can report several meters with one message each.
                    ok = false;
                    break;
                }
            }
        }
        CM_Meters->next();
    }
    return ok;
}

// Stores, checks and sends customer and meters, and answers true when the server took them. On a
// refusal it shows the reason and puts the customer back into editing, so the user can correct the
// entry and press OK again.
bool TCM_FilesMngDlgFrm::SaveData() {
    if (!checkStorable())
        return false;
    try {
        // The meter first: a change of the customer reloads the meter's editors.
        storeMeterControls();
        storeControls();
        // The meters carry the customer's number, whatever was typed last.
        const QString typed = FDataSet->fieldByName(QStringLiteral("CustID")).asString().trimmed();
        // Catches a number that the editor's own handler has not passed on yet, so the meters are
        // renamed before they are checked and sent.
        if (mode() == EditModeKind::Add && typed != m_lastCustNo)
            followCustomerNumber(m_lastCustNo, typed);
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
        return false;
    }
    if (!CheckRequired())
        return false;
    const EditModeKind m = mode();
    try {
        if (customerEditing())
            FDataSet->post();
        CM_Meters->checkBrowseMode();
        // The log text is put together before applyUpdates, while the delta still holds old and
        // new values side by side. An added customer has no modified row, so its text stays empty.
        QString change;
        const Delta d = FDataSet->delta();
        for (const DeltaRow& row : d.rows) {
            if (row.state != RowState::Modified)
                continue;
            // The index is held against the field list and both value lists, so a row with fewer
            // values ends the loop early instead of being read past its end.
            for (int i = 0; i < d.fields.size() && i < row.newValues.size() && i < row.oldValues.size(); ++i) {
                const FieldType t = d.fields[i].type;
                if (t == FieldType::Memo || t == FieldType::Blob)
                    continue;
                const QString before = EditDialogLogic::valueText(row.oldValues[i]);
                const QString after = EditDialogLogic::valueText(row.newValues[i]);
                if (before == after)
                    continue;
                const int fi = FDataSet->fieldIndex(d.fields[i].name);
                const QString label = fi >= 0 ? FDataSet->fieldInfo(fi).label() : d.fields[i].name;
                change += QStringLiteral("修改字段[") + label + QStringLiteral("]原字段值：[") + before +
                          QStringLiteral("],改为新值:[") + after + u']';
            }
        }
        // Shows the server's reason for each refused row and skips it, so the row stays among the
        // pending changes. Both datasets get the handler because a refusal can concern the
        // customer or a meter.
        const auto reconcile = [this](const ClientDataSet::ReconcileInfo& info, Row&) {
            ShowHintError(m_msg, QStringLiteral("错误原因：") + EditDialogLogic::reconcileText(info.message));
            return ClientDataSet::ReconcileAction::Skip;
        };
        FDataSet->setReconcileHandler(reconcile);
        CM_Meters->setReconcileHandler(reconcile);
        // Customer and meters in one apply: the first refusal writes nothing.
        if (FDataSet->applyUpdates(0) != 0) {
            // The post above ended the edit state, and without it customerEditing() would be false
            // and the next OK in Modify would close the dialog without saving.
            if (!FDataSet->isEmpty() && !FDataSet->isReadOnly())
                FDataSet->edit();
            return false;
        }
        const QString cust = FDataSet->fieldByName(QStringLiteral("CustID")).asString().trimmed();
        if (m == EditModeKind::Modify)
            AddLog(m_dm, QStringLiteral("2010001"), QStringLiteral("修改用户：[") + cust + u']' + change);
        else if (m == EditModeKind::Add)
            AddLog(m_dm, QStringLiteral("2010001"),
                   QStringLiteral("新增用户：[") + cust + QStringLiteral("]名称:[") +
                       FDataSet->fieldByName(QStringLiteral("CustName")).asString() + u']');
        FDataSet->last();
        return true;
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
        // Tries to return to editing after the error has been shown. A failure in doing so is
        // swallowed on purpose, as the user already has the message that matters.
        try {
            if (FDataSet->isActive() && !FDataSet->isEmpty() && !FDataSet->isReadOnly() && !customerEditing())
                FDataSet->edit();
        } catch (const std::exception&) {
        }
    }
    return false;
}

// The counterpart of SaveData for View mode, where just the meters may have changed, and then only
// after setMetersWritable. With no changes it answers true without a server call; otherwise it
// applies through FDataSet, the master the meters hang on.
bool TCM_FilesMngDlgFrm::SaveDetail() {
    try {
        storeMeterControls();
        CM_Meters->checkBrowseMode();
        CM_Meters->setReconcileHandler([this](const ClientDataSet::ReconcileInfo& info, Row&) {
            ShowHintError(m_msg, QStringLiteral("错误原因：") + EditDialogLogic::reconcileText(info.message));
            return ClientDataSet::ReconcileAction::Skip;
        });
        return CM_Meters->changeCount() == 0 || FDataSet->applyUpdates(0) == 0;
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + exceptionText(e));
        return false;
    }
}

void TCM_FilesMngDlgFrm::actPostExecute() {
    CommonVar& v = m_dm.vars();
    if (FDataSet->isActive() && !FDataSet->isEmpty()) {
        // Sets the requirement from the code now in the combo, replacing what labelFields or an
        // earlier pick left. It has to happen before SaveData, whose CheckRequired reads the flag.
        auto* pay = qobject_cast<QComboBox*>(custEditor(QStringLiteral("PayKind")));
        FDataSet->setFieldRequired(QStringLiteral("Toller"), pay->currentData().toString().trimmed() == u"006");
    }
    switch (mode()) {
    case EditModeKind::View:
        if (SaveDetail())
            finish(QDialog::Accepted);
        return;
    case EditModeKind::Add:
        if (!SaveData())
            return;
        // Counted after a successful save alone, once in the session's variables and once in this
        // dialog.
        ++v.EditSavedCount;
        ++SaveCount;
        if (CheckBox1->isChecked()) {
            // Stays open for the next customer: a new row with a newly drawn number in the same
            // DefaultBook and a first meter of its own. The customer comes before the meter, which
            // takes its number from it.
            FDataSet->append();
            newCustomer();
            newMeter();
            loadControls();
            custEditor(QStringLiteral("CustName"))->setFocus();
        } else {
            finish(QDialog::Accepted);
        }
        return;
    // Serves Modify and Copy. A customer that is not being edited leaves nothing to save, so the
    // dialog just closes as accepted.
    default:
        if (!customerEditing()) {
            finish(QDialog::Accepted);
            return;
        }
        storeMeterControls();
        storeControls();
        // Time and user are set after the editors are stored and before SaveData, so they go to
        // the server in the same write as the changes they document.
        FDataSet->fieldByName(QStringLiteral("UpdateTime")).setValue(QDateTime::currentDateTime());
        FDataSet->fieldByName(QStringLiteral("UpdateUser")).setValue(v.CurUserCode);
        if (!SaveData())
            return;
        ++v.EditSavedCount;
        ++SaveCount;
        finish(QDialog::Accepted);
    }
}

} // namespace aq
