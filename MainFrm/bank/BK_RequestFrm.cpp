/*
 * Provides the list form and the edit dialog for three kinds of bank request: application,
 * cancellation and change of account. A BankRequestKind holds what differs between them, and both
 * classes branch on its table name and flags. The list opens TBK_RequestDlgFrm, whose controls are
 * bound to fields of FDataSet. On a new request, entering a customer number looks the customer up,
 * checks company and payment kind, and fills the record, which is then loaded back into the
 * controls. CheckRequired() tests the dataset, not the controls, so typed values must have been
 * stored before it runs.
 */
#include "MainFrm/bank/BK_RequestFrm.h"

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/FieldBindings.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/bank/BankRunParts.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace aq {

namespace {

// The PayKind that marks a customer as paying through the bank. It is compared as text, so the
// leading zeros count.
constexpr auto kBankService = "002";

} // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// Each required entry is "field:label", split at the colon by CheckRequired().
const BankRequestKind& requisitionKind() {
    static const BankRequestKind k{"BK_Requisition", "BK.requisition", "spBK_Requisition", 5202, "银行业务申请",
                                   "银行业务申请", "请输入要申请的用户编号，然后填入银行资料...", false, false, 18,
                                   {QStringLiteral("CustID:用户编号"), QStringLiteral("CompCode:公司代码"),
                                    QStringLiteral("BankCode:BankCode"), QStringLiteral("AccName:AccName"),
                                    QStringLiteral("Accounts:Accounts")}};
    return k;
}
// The customer must already be on bank service here. The bank fields are read-only in this dialog,
// so the required ones can only be filled by the customer lookup.
const BankRequestKind& cancelKind() {
    static const BankRequestKind k{"BK_Cancel", "BK.cancel", "spBK_Cancel", 5203, "银行业务取消", "银行业务取消",
                                   "请输入要取消的用户编号...", true, false, 18,
                                   {QStringLiteral("CustID:用户编号"), QStringLiteral("CompCode:公司代码"),
                                    QStringLiteral("BankCode:BankCode"), QStringLiteral("AccName:AccName"),
                                    QStringLiteral("Accounts:Accounts")}};
    return k;
}
// The required Accounts is the present account that the lookup copies in, not NewAccounts. The
// customer box takes 10 characters here, against 18 in the other two kinds.
const BankRequestKind& banksEditKind() {
    static const BankRequestKind k{"BK_BanksEdit", "BK.banksEdit", "spBK_BanksEdit", 5207, "银行资料变更",
                                   "银行资料变更", "请输入要变更的用户编号，然后填入要变更的内容...", true, true, 10,
                                   {QStringLiteral("CustID:用户编号"), QStringLiteral("CompCode:公司代码"),
                                    QStringLiteral("Accounts:银行账号")}};
    return k;
}

// ---------------------------------------------------------------- list

TBK_RequestFrm::TBK_RequestFrm(const BankRequestKind& kind, TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCH_AdjustFrm(dm, messages, parent), m_kind(kind) {
    // Cuts the three characters "BK_" off the table name: BK_Requisition gives RequisitionFrm. A
    // table name without such a prefix would lose real letters.
    setObjectName(QString::fromLatin1(kind.table).mid(3) + QStringLiteral("Frm"));
    setWindowTitle(QString::fromUtf8(kind.listCaption));
    setFamily(QString::fromLatin1(kind.table), QString::fromLatin1(kind.statement), QString::fromLatin1(kind.auditProc),
              kind.code);
    FirstBoxKind = FirstBox::CustLike;
    QList<std::pair<const char*, const char*>> columns{
        {"Audited", "审核"},      {"AuditDate", "审核日期"}, {"AuditUser", "审核人"},   {"RecNo", "编号"},
        {"CustID", "用户编号"},   {"CustName", "用户名称"},  {"CustAddr", "用户地址"},  {"CustPhone", "用户电话"},
        {"BankCode", "银行代码"}, {"BankName", "银行名称"},  {"AccName", "帐户名称"},   {"Accounts", "帐户"},
        {"AccKinds", "帐户类型"}};
    // Only a change of account shows the new values, and only an application shows protocol and
    // settlement bank. With the 13 columns above and the 4 below, a cancellation lists 17 columns,
    // an application 19 and a change of account 23.
    if (kind.accountChange)
        columns << std::pair{"NewBankCode", "新银行代码"} << std::pair{"NewBankName", "新银行名称"}
                << std::pair{"NewAccName", "新帐户名称"} << std::pair{"NewAccounts", "新银行帐户"}
                << std::pair{"NewAccKinds", "新帐户类型"} << std::pair{"NewProtocolNo", "新协议号"};
    else if (QByteArray(kind.table) == "BK_Requisition")
        columns << std::pair{"ProtocolNo", "协议号"} << std::pair{"ChargeBankCode", "结算银行"};
    columns << std::pair{"CreateDate", "创建日期"} << std::pair{"CreateUser", "创建人"} << std::pair{"mcDesc", "备注"}
            << std::pair{"CompCode", "公司代码"};
    // The columns must be added before the block below, which finds two of them by field name.
    for (const auto& [f, t] : columns)
        dxDBGrid1->addColumn(QString::fromLatin1(f), QString::fromUtf8(t), 90);
    // The application list names the bank 开户银行 and keeps the branch
    // name (分理处) out of sight.
    if (QByteArray(kind.table) == "BK_Requisition") {
        dxDBGrid1->setColumnCaption(dxDBGrid1->columnByField(QStringLiteral("BankCode")), QStringLiteral("开户银行"));
        dxDBGrid1->setColumnVisible(dxDBGrid1->columnByField(QStringLiteral("BankName")), false);
    }
}

// Sets EditDlg to the dialog for this kind before the base class goes on with the loading. The
// dialog gets the form as its parent.
void TBK_RequestFrm::LoadEditDlg(const QString& Mode, const QString& DlgMode, const QString& KeyWhere) {
    EditDlg = new TBK_RequestDlgFrm(m_kind, m_dm, m_msg, this);
    TCH_AdjustFrm::LoadEditDlg(Mode, DlgMode, KeyWhere);
}

// ---------------------------------------------------------------- dialog

TBK_RequestDlgFrm::TBK_RequestDlgFrm(const BankRequestKind& kind, TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCH_AdjustDlgFrm(dm, messages, parent), m_kind(kind) {
    setObjectName(QString::fromLatin1(kind.table).mid(3) + QStringLiteral("DlgFrm"));
    setWindowTitle(QString::fromUtf8(kind.dialogCaption));
    setProperty("Tag", kind.code);
    setStatement(QString::fromLatin1(kind.statement));
    Label11->setText(QString::fromUtf8(kind.prompt));
    auto* form = new QFormLayout(content);
    // Makes one edit named after its field, adds it to the form and binds it. A disabled edit
    // still shows its field, which is how the customer data appear without being editable.
    const auto line = [&](const QString& label, const char* field, bool enabled) {
        auto* e = new QLineEdit(content);
        e->setObjectName(QString::fromLatin1(field));
        e->setEnabled(enabled);
        form->addRow(label, e);
        bindField(e, QString::fromLatin1(field), label);
        return e;
    };
    // The items and the item-data property are set before the binding is made, so a stored bank
    // code can be matched to its entry.
    const auto bankBox = [&](const char* field, const QString& label) {
        auto* box = bankrun::makeBankBox(content, QString::fromLatin1(field));
        bankrun::fillBanks(dm, *box);
        box->setProperty(FieldBindings::kStoresItemData, true); // the bank code, not the position
        form->addRow(label, box);
        bindField(box, QString::fromLatin1(field), label);
        return box;
    };
    // Without the item-data property the position is stored: 0 is 对公(单位), 1 is 对私(个人). Reordering
    // the items would change the meaning of saved records.
    const auto kindBox = [&](const char* field, const QString& label, bool enabled) {
        auto* box = new QComboBox(content);
        box->setObjectName(QString::fromLatin1(field));
        box->addItems({QStringLiteral("对公(单位)"), QStringLiteral("对私(个人)")});
        box->setEnabled(enabled);
        form->addRow(label, box);
        bindField(box, QString::fromLatin1(field), label);
    };
    DBEdit1 = line(QStringLiteral("用户编号"), "CustID", true);
    DBEdit1->setMaxLength(kind.custWidth);
    // Two ways lead to the customer lookup: a double click, caught by the event filter, and the
    // Return key, connected below.
    DBEdit1->installEventFilter(this);
    connect(DBEdit1, &QLineEdit::returnPressed, this, [this] { DBEdit1KeyPress(); });
    line(QStringLiteral("用户名称"), "CustName", false);
    line(QStringLiteral("用户地址"), "CustAddr", false);
    line(QStringLiteral("用户电话"), "CustPhone", false);
    // An application enters the bank data itself; the other kinds only display what the customer
    // already has.
    const bool application = QByteArray(kind.table) == "BK_Requisition";
    if (application) {
        cmbBank = bankBox("BankCode", QStringLiteral("开户银行"));
        line(QStringLiteral("分理处"), "BankName", true);
        line(QStringLiteral("帐户"), "Accounts", true);
        line(QStringLiteral("帐户名称"), "AccName", true);
        kindBox("AccKinds", QStringLiteral("帐户类型"), true);
        line(QStringLiteral("协议号"), "ProtocolNo", false);
        line(QStringLiteral("结算银行"), "ChargeBankCode", false);
    } else {
        line(QStringLiteral("银行代码"), "BankCode", false);
        line(QStringLiteral("分理处"), "BankName", false);
        line(QStringLiteral("银行账号"), "Accounts", false);
        line(QStringLiteral("帐户名称"), "AccName", false);
        kindBox("AccKinds", QStringLiteral("帐户类型"), false);
    }
    // The present protocol and settlement bank stay read-only, and the editable New fields follow.
    // cmbBank refers to the new bank here, while for an application it refers to BankCode; a
    // cancellation makes no bank box.
    if (kind.accountChange) {
        line(QStringLiteral("协议号"), "ProtocolNo", false);
        line(QStringLiteral("结算银行"), "ChargeBankCode", false);
        cmbBank = bankBox("NewBankCode", QStringLiteral("新银行"));
        line(QStringLiteral("新分理处"), "NewBankName", true);
        line(QStringLiteral("新银行帐户"), "NewAccounts", true);
        line(QStringLiteral("新帐户名称"), "NewAccName", true);
        kindBox("NewAccKinds", QStringLiteral("新帐户类型"), true);
        line(QStringLiteral("新协议号"), "NewProtocolNo", true);
        line(QStringLiteral("新结算行"), "NewChargeBankCode", true);
    }
    line(QStringLiteral("创建日期"), "CreateDate", false);
    line(QStringLiteral("创建人"), "CreateUser", false);
    line(QStringLiteral("备注"), "mcDesc", true);
    // The change of account needs the extra height for the nine rows added above.
    resize(460, kind.accountChange ? 640 : 520);
}

// The base class runs first, and nothing more happens without an open dataset. For a new record
// the defaults go into the dataset and have to be loaded into the controls afterwards.
void TBK_RequestDlgFrm::FormShow() {
    TCH_AdjustDlgFrm::FormShow();
    if (!FDataSet || !FDataSet->isActive())
        return;
    if (isNew()) {
        setNewDefaults();
        loadControls();
    }
    // The customer number can be typed only while adding; otherwise the box is locked, so an
    // existing request keeps its customer. isVisible() is true only once the parents are shown
    // too, so this test would fail in the constructor.
    const bool adding = CheckBox1 && CheckBox1->isVisible() && mode() == EditModeKind::Add;
    DBEdit1->setEnabled(adding);
    if (adding)
        DBEdit1->setFocus();
}

// Stops at the first empty field and names it by its label: for "CustID:用户编号" it reads CustID and
// reports 用户编号. A value of spaces alone counts as empty. The base class check runs only when all
// of these are filled.
bool TBK_RequestDlgFrm::CheckRequired() {
    for (const QString& pair : m_kind.required) {
        const QString field = pair.section(u':', 0, 0);
        if (FDataSet->fieldByName(field).value().toString().trimmed().isEmpty()) {
            ShowHint(m_msg, pair.section(u':', 1) + QStringLiteral("不能为空，请重新输入。"));
            return false;
        }
    }
    return TCH_AdjustDlgFrm::CheckRequired();
}

bool TBK_RequestDlgFrm::eventFilter(QObject* watched, QEvent* event) {
    // The double click is consumed while editing, so the edit doesn't also select the word under
    // the mouse; in other states it goes on to the base class.
    if (watched == DBEdit1 && event->type() == QEvent::MouseButtonDblClick && editing()) {
        DBEdit1DblClick();
        return true;
    }
    return TCH_AdjustDlgFrm::eventFilter(watched, event);
}

// An empty result means no customer was chosen and leaves the box as it was. A chosen number takes
// the same path as one typed and confirmed with Return.
void TBK_RequestDlgFrm::DBEdit1DblClick() {
    const QString cust = pickCustomer();
    if (cust.isEmpty())
        return;
    DBEdit1->setText(cust);
    DBEdit1KeyPress();
}

// Looks up the typed customer and fills the new record. Every refusal returns before
// storeControls(), so a rejected number changes nothing in the dataset.
void TBK_RequestDlgFrm::DBEdit1KeyPress() {
    const QString cust = DBEdit1->text().trimmed();
    if (cust.isEmpty()) {
        // The box asks for the customer number (it asked for a meter number).
        ShowHint(m_msg, QStringLiteral("请输入用户编号!"));
        DBEdit1->setFocus();
        return;
    }
    // On an existing record Return does nothing, so the saved bank data aren't overwritten with
    // the customer's present ones.
    if (!isNew())
        return;
    ClientDataSet row;
    try {
        row.setConnection(&m_dm.connection());
        row.setStatement(QStringLiteral("BK.requestCustomer"));
        row.setParams({{QStringLiteral("cust"), cust}});
        row.open();
    } catch (const ConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        ShowPlain(m_msg, exceptionText(e));
        return;
    }
    const auto get = [&](const char* f) { return row.fieldByName(QString::fromLatin1(f)).value(); };
    if (row.recordCount() == 0) {
        ShowHint(m_msg, QStringLiteral("未找到编号为：") + cust + QStringLiteral("的用户资料，请核对后重新输入!"));
        DBEdit1->setFocus();
        return;
    }
    // Both sides are trimmed, so padding blanks don't make a customer of the own company look
    // foreign.
    if (get("CompanyCode").toString().trimmed() != m_dm.vars().CurCompCode.trimmed()) {
        ShowHint(m_msg, QStringLiteral("用户编号为：") + cust +
                            QStringLiteral("的用户不是本公司的，您没有权限编辑,请核对后重新输入!"));
        DBEdit1->setFocus();
        return;
    }
    // The two checks below are opposites. A customer with PayKind "002" is refused for an
    // application but accepted for a cancellation or a change of account; with another PayKind it
    // is the other way round.
    const bool onBank = get("PayKind").toString().trimmed() == QLatin1String(kBankService);
    if (!m_kind.wantsBankService && onBank) {
        ShowHint(m_msg, QStringLiteral("用户编号为：") + cust + QStringLiteral("的用户目前已经是银行业务,请核对后重新输入!"));
        DBEdit1->setFocus();
        return;
    }
    if (m_kind.wantsBankService && !onBank) {
        ShowHint(m_msg, QStringLiteral("用户编号为：") + cust + QStringLiteral("的用户目前不是银行业务,请核对后重新输入!"));
        DBEdit1->setFocus();
        return;
    }
    // Saves what is already typed, such as the remark, into the dataset first; otherwise
    // loadControls() at the end would replace it with the older field values.
    storeControls();
    const auto set = [&](const char* field, const QVariant& v) { FDataSet->fieldByName(QString::fromLatin1(field)).setValue(v); };
    set("CustID", get("CustID").toString().trimmed());
    set("CustName", get("FullName"));
    set("CustAddr", get("Address"));
    set("CustPhone", get("Phone"));
    set("BankCode", get("BankCode"));
    set("BankName", get("BankName"));
    // A blank account holder is replaced by the customer's full name for an application or a
    // cancellation. A change of account keeps it blank, so the old data appear as they are
    // recorded.
    const QString holder = get("AccName").toString().trimmed();
    set("AccName", holder.isEmpty() && !m_kind.accountChange ? get("FullName") : get("AccName"));
    set("Accounts", get("Accounts"));
    set("AccKinds", get("AccKinds").toInt());
    set("CompCode", get("CompanyCode"));
    // The new values start as copies of the present ones, so the user edits only what changes:
    // with a new account number at the same bank, NewBankCode already equals BankCode.
    if (m_kind.accountChange) {
        set("ProtocolNo", get("ProtocolNo"));
        set("ChargeBankCode", get("ChargeBankCode"));
        set("NewBankCode", get("BankCode"));
        set("NewBankName", get("BankName"));
        set("NewAccName", get("AccName"));
        set("NewAccounts", get("Accounts"));
        set("NewAccKinds", get("AccKinds").toInt());
        set("NewProtocolNo", get("ProtocolNo"));
        set("NewChargeBankCode", get("ChargeBankCode"));
    }
    // The values above were written to the dataset only; this brings them into the bound controls.
    loadControls();
    DBEdit1->setFocus();
}

} // namespace aq
