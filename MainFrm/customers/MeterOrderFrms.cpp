/*
 * Describes the five meter orders as data: each descriptor() fills one CustOrderKind with its
 * table, statement, audit procedure, list columns, lookup and field copies, and the list window's
 * constructor hands it to the common TCM_OrderListFrm. The kinds start from meterOrder() and then
 * override or add what differs. Picking a meter or customer runs through the lookup statement,
 * whose fields the copies carry into the order, and the dialog factory supplies the matching
 * editor. Only the change list has code of its own, an action that runs the batch change wizard
 * and then refreshes the list.
 */
#include "MainFrm/customers/MeterOrderFrms.h"

#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/MeterOrderDlgFrms.h"
#include "MainFrm/customers/MeterOrderWizards.h"
#include "platform/dataset/ClientDataSet.h"

#include <QAction>
#include <QToolBar>
#include <memory>

namespace aq {

namespace {

// Wraps an editor class in a factory, so a descriptor can name its editor without creating one. D
// must derive from TCM_OrderDlgFrm and take exactly these three arguments. The dialog comes back
// as a raw pointer, so its lifetime rests on the parent passed in or on the caller.
template <class D> std::function<TCM_OrderDlgFrm*(TMainDM&, MessageSeam&, QWidget*)> dialogOf() {
    return [](TMainDM& dm, MessageSeam& m, QWidget* p) -> TCM_OrderDlgFrm* { return new D(dm, m, p); };
}

using Band = CustOrderKind::Band;
using Copy = CustOrderKind::Copy;

// What every meter order's descriptor shares: its names, one caption for
// list and editor, a list by year and month keyed on the meter.
CustOrderKind meterOrder(int code, const char* table, const char* statement, const char* listObject,
                         const char* dlgObject, const char* caption, const char* dlgTitle, const char* auditProc) {
    CustOrderKind d;
    d.code = code;
    d.table = table;
    d.statement = statement;
    d.listObject = listObject;
    d.listCaption = caption;
    d.dlgObject = dlgObject;
    d.dlgCaption = caption;
    d.dlgTitle = dlgTitle;
    d.auditProc = auditProc;
    // The default for these kinds; the closing order, which is keyed on the customer, switches it
    // off again after this call.
    d.meterKeyed = true;
    d.rootByYearMonth = true;
    return d;
}

// The customer's columns of a meter's order, and its fields as the lookup
// of the meter copies them in.
Band customerBand(QList<CustOrderKind::Column> more = {}) {
    // Extra columns go behind the four common ones: re-installation passes FixDate and gets a band
    // of five, removal and change pass nothing and get four.
    return {"用户资料",
            QList<CustOrderKind::Column>{{"CustID", "用户编号"}, {"CustName", "用户名称"}, {"CustAddr", "用户地址"},
                                         {"CustPhone", "用户电话"}} +
                more};
}
// Each entry gives the lookup's field, the order field it fills and an optional second order
// field, empty when there is none. CustID has to stay first, because the closing order drops the
// first entry by position.
const QList<Copy> kCustomerCopies{
    {"CustID", "CustID", ""}, {"FullName", "CustName", ""}, {"Address", "CustAddr", ""}, {"Phone", "CustPhone", ""}};
// The meter in place as the old meter, and as the new one's proposal.
const QList<Copy> kMeterCopies{{"CaliberCode", "CaliberCode", "NewCaliber"},
                               {"ProductNo", "ProductNo", "NewProductNo"},
                               {"Supplier", "Supplier", "NewSupplier"},
                               {"FixAddr", "Location", "NewLocation"}};

} // namespace

const CustOrderKind& TCM_MeCancelFrm::descriptor() {
    // Built on the first call and kept for the whole run, so each later call returns the same
    // object. It reads the copy lists above, which are set up at program start; calling it from
    // another file's static initialiser could find them still empty.
    static const CustOrderKind k = [] {
        CustOrderKind d = meterOrder(2014, "CM_MeCancel", "CM.meCancel", "CM_MeCancelFrm", "CM_MeCancelDlgFrm", "销户管理",
                                     "请输入要销户的用户编号，然后生成折表任务单...", "spCM_MeCancel");
        // This order closes a whole customer account and carries no single meter number, so its
        // first band shows CustID where the other kinds show MeterNo.
        d.meterKeyed = false;
        d.bands = {{"状态", {{"Audited", "审核"}, {"CustID", "用户编号"}, {"AuditDate", "审核日期"}, {"AuditUser", "审核人"}}},
                   {"用户资料", {{"CustName", "用户名称"}, {"CustAddr", "用户地址"}, {"CustPhone", "用户电话"}}},
                   {"其它", {{"CreateDate", "创建日期"}, {"CreateUser", "创建人"}, {"mcDesc", "备注"}, {"CompCode", "公司代码"}}}};
        d.lookupStatement = "CM.meCancel.customer";
        // Skips the CustID entry, as the customer number is what the user types here. Name,
        // address and phone remain to be copied.
        d.copies = kCustomerCopies.mid(1);
        // Meters still in place stop the run at that customer.
        d.stopsRun = "个水表未拆";
        d.dialog = dialogOf<TCM_MeCancelDlgFrm>();
        return d;
    }();
    return k;
}

const CustOrderKind& TCM_MeReMoveFrm::descriptor() {
    static const CustOrderKind k = [] {
        CustOrderKind d = meterOrder(2015, "CM_MeReMove", "CM.meReMove", "CM_MeReMoveFrm", "CM_MeReMoveDlgFrm", "用户拆表",
                                     "请输入要拆除的水表编号...", "spCM_MeReMove");
        d.bands = {{"状态", {{"Audited", "审核"}, {"MeterNo", "水表编号"}, {"AuditDate", "审核日期"}, {"AuditUser", "审核人"},
                             {"CaliberCode", "水表型号"}, {"ProductNo", "表身编号"}, {"Supplier", "水表厂商"}, {"Location", "安装地址"}}},
                   customerBand(),
                   {"拆表信息", {{"RemoveDate", "拆表日期"}, {"RemoveUser", "拆表人员"}, {"RemoveReason", "拆表原因"}, {"RemovTotail", "拆表费用"}}},
                   {"拆表行度", {{"aLastTon", "上期行度"}, {"aThisTon", "本期行度"}, {"aAddTon", "追补水量"}}},
                   {"其它", {{"CreateDate", "创建日期"}, {"CreateUser", "创建人"}, {"CompCode", "公司代码"}, {"rmDesc", "备注"}}}};
        d.lookupStatement = "CM.meter.inPlace";
        // The removed meter is not replaced: its fields are copied once.
        d.copies = kCustomerCopies;
        // Rebuilds each meter entry with an empty second target: FixAddr, which goes to Location
        // and NewLocation on a change order, goes to Location alone here. A field added to
        // kMeterCopies therefore reaches removal orders too, without its new-meter half.
        for (const Copy& c : kMeterCopies)
            d.copies.append({c.from, c.oldField, ""});
        // The meter's reading fills both the last and the present reading. A meter standing at 120
        // starts with 120 in aLastTon and aThisTon, a difference of 0 until the present reading is
        // edited. The reverse register is handled the same way.
        d.copies += {{"ReadQty", "aLastTon", "aThisTon"}, {"MinusQty", "aMinusLastTon", "aMinusThisTon"}};
        d.dialog = dialogOf<TCM_MeReMoveDlgFrm>();
        return d;
    }();
    return k;
}

const CustOrderKind& TCM_MeReSetupFrm::descriptor() {
    static const CustOrderKind k = [] {
        CustOrderKind d = meterOrder(2016, "CM_MeReSetup", "CM.meReSetup", "CM_MeReSetupFrm", "CM_MeReSetupDlgFrm", "水表复装",
                                     "请输入要复装的水表编号...", "spCM_MeReSetup");
        // The new and old meter bands use the same captions over different fields: 水表型号 is
        // NewCaliber in the first and CaliberCode in the second.
        d.bands = {{"状态", {{"Audited", "审核"}, {"MeterNo", "水表编号"}, {"AuditDate", "审核日期"}, {"AuditUser", "审核人"}}},
                   customerBand({{"FixDate", "上次安装日期"}}),
                   {"新表信息", {{"IsNew", "安装新表"}, {"NewCaliber", "水表型号"}, {"NewProductNo", "表身编号"}, {"NewSupplier", "水表厂商"},
                                 {"NewLocation", "安装地址"}, {"IniTon", "初始行度"}}},
                   {"安装信息", {{"SetupTotail", "安装费用"}, {"SetupDate", "安装日期"}, {"SetupUser", "安装人员"}}},
                   {"旧表信息", {{"CaliberCode", "水表型号"}, {"ProductNo", "表身编号"}, {"Supplier", "水表厂商"}, {"Location", "安装地址"}}},
                   {"其它", {{"CreateDate", "创建日期"}, {"CreateUser", "创建人"}, {"CompCode", "公司代码"}, {"mcDesc", "备注"}}}};
        // Only a meter already taken out can be re-installed, so this lookup differs from the
        // in-place one that removal, change and transfer share. The not-found text below speaks of
        // a meter not yet removed and has to match it.
        d.lookupStatement = "CM.meter.removed";
        d.notFoundText = "的用户资料或水表未拆，请核对后重新输入!";
        d.pickerReMove = 1;
        // One rule on both paths: the reverse readings come from the meter,
        // and FixDate is the meter's own (the previous installation).
        d.copies = kCustomerCopies + kMeterCopies +
                   QList<Copy>{{"ReadQty", "bIniTon", "IniTon"}, {"MinusQty", "bIniTon2", "IniTon2"}, {"FixDate", "FixDate", ""}};
        // Arrears stop the run here and for transfers, as meters still in place do for closing.
        // Removal and change orders set no such text.
        d.stopsRun = "期欠费，不能复装";
        d.dialog = dialogOf<TCM_MeReSetupDlgFrm>();
        return d;
    }();
    return k;
}

const CustOrderKind& TCM_MeChangeFrm::descriptor() {
    static const CustOrderKind k = [] {
        CustOrderKind d = meterOrder(2017, "CM_MeChange", "CM.meChange", "CM_MeChangeFrm", "CM_MeChangeDlgFrm", "水表更换",
                                     "请输入要更换的水表编号，然后输入新水表的资料...", "spCM_MeChange");
        d.bands = {{"状态", {{"Audited", "审核"}, {"MeterNo", "水表编号"}, {"ChangeReason", "更换原因"}, {"AuditDate", "审核日期"},
                             {"AuditUser", "审核人"}}},
                   customerBand(),
                   {"新表信息", {{"NewCaliber", "水表型号"}, {"NewProductNo", "表身编号"}, {"NewSupplier", "水表厂商"},
                                 {"NewLocation", "安装地址"}, {"IniTon", "初始行度"}}},
                   {"换表行度", {{"aLastTon", "上期行度"}, {"aThisTon", "本期行度"}, {"aAddTon", "追补水量"}}},
                   {"旧表信息", {{"CaliberCode", "水表型号"}, {"ProductNo", "表身编号"}, {"Supplier", "水表厂商"}}},
                   {"其它", {{"CreateDate", "创建日期"}, {"CreateUser", "创建人"}, {"ChangeDate", "更换日期"}, {"ChangeUser", "更换人"},
                             {"CompCode", "公司代码"}, {"ChangeTotail", "换表费用"}}}};
        d.lookupStatement = "CM.meter.inPlace";
        // FixAddr fills Location and NewLocation, so the new meter is proposed at the old one's
        // place. Unlike re-installation, ReadQty goes to the old meter's readings and not to
        // IniTon, since a replacement does not continue the old count.
        d.copies = kCustomerCopies + kMeterCopies +
                   QList<Copy>{{"ReadQty", "aLastTon", "aThisTon"},
                               {"MinusQty", "aMinusLastTon", "aMinusThisTon"},
                               {"FixDate", "FixDate", ""}};
        d.dialog = dialogOf<TCM_MeChangeDlgFrm>();
        return d;
    }();
    return k;
}

const CustOrderKind& TCM_TransfersFrm::descriptor() {
    static const CustOrderKind k = [] {
        CustOrderKind d = meterOrder(2018, "CM_Transfers", "CM.transfers", "CM_TransfersFrm", "CM_TransfersDlgFrm", "水表过户",
                                     "请输入要过户的水表编号，然后输入新用户的资料...", "spCM_Transfers");
        // Puts the meter number in the first search field; the other search fields keep their
        // defaults.
        d.searchFields[0] = "MeterNo";
        d.bands = {{"状态", {{"Audited", "审核"}, {"MeterNo", "水表编号"}, {"AuditDate", "审核日期"}, {"AuditUser", "审核人"}}},
                   {"旧用户资料", {{"CustID", "用户编号"}, {"CustName", "用户名称"}, {"CustAddr", "安装地址"}, {"CustPhone", "用户电话"}}},
                   {"新用户资料", {{"NewCustID", "新用户编号"}, {"NewCustName", "新用户名称"}, {"NewCustAddr", "新用户地址"},
                                   {"NewCustPhone", "新用户电话"}}},
                   {"其它", {{"TransfersTotail", "金额"}, {"CreateDate", "创建日期"}, {"CreateUser", "创建人"}, {"mcDesc", "备注"}}}};
        d.lookupStatement = "CM.meter.inPlace";
        // Does not use kCustomerCopies because CustAddr takes the meter's installation address
        // (FixAddr) here, not the customer's own Address, in line with the band's caption 安装地址. No
        // entry has a second target, so the lookup leaves the new customer's fields alone.
        d.copies = {{"CustID", "CustID", ""}, {"FullName", "CustName", ""}, {"FixAddr", "CustAddr", ""},
                    {"Phone", "CustPhone", ""}, {"AreaBook", "AreaBook", ""}, {"Cycle", "Cycle", ""}};
        d.stopsRun = "期欠费，不能过户";
        // Words the audit's log entry from the given row, not from the current record. Meter 1001
        // passing from customer 20, 甲, to 乙 gives 审核水表过户,表号：[1001]由用户:[20]甲过户给:[乙]. The two
        // numbers are trimmed, the names are taken as stored.
        d.auditLogText = [](ClientDataSet& rows, int row) {
            const auto v = [&](const char* n) {
                return rows.valueAt(row, rows.fieldIndex(QString::fromLatin1(n))).toString();
            };
            return QStringLiteral("审核水表过户,表号：[") + v("MeterNo").trimmed() + QStringLiteral("]由用户:[") +
                   v("CustID").trimmed() + u']' + v("CustName") + QStringLiteral("过户给:[") + v("NewCustName") + u']';
        };
        d.dialog = dialogOf<TCM_TransfersDlgFrm>();
        return d;
    }();
    return k;
}

// descriptor() is static, so it can be called here before the window itself is constructed.
TCM_MeCancelFrm::TCM_MeCancelFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCM_OrderListFrm(dm, messages, descriptor(), parent) {}
TCM_MeReMoveFrm::TCM_MeReMoveFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCM_OrderListFrm(dm, messages, descriptor(), parent) {}
TCM_MeReSetupFrm::TCM_MeReSetupFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCM_OrderListFrm(dm, messages, descriptor(), parent) {}
TCM_TransfersFrm::TCM_TransfersFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCM_OrderListFrm(dm, messages, descriptor(), parent) {}

TCM_MeChangeFrm::TCM_MeChangeFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCM_OrderListFrm(dm, messages, descriptor(), parent) {
    ActBatChange = new QAction(QStringLiteral("批量换表"), this);
    ActBatChange->setObjectName(QStringLiteral("ActBatChange"));
    // The same number as the right checked in ActBatChangeExecute; the two have to change
    // together.
    ActBatChange->setProperty("Tag", 2017001);
    connect(ActBatChange, &QAction::triggered, this, [this] { ActBatChangeExecute(); });
    ToolBar4->addAction(ActBatChange);
}

// Runs the batch wizard modally and brings the list up to date afterwards. Without the right it
// returns before a wizard is created.
void TCM_MeChangeFrm::ActBatChangeExecute() {
    // Raising change orders in bulk needs the right to raise them.
    if (!CheckPower(m_dm, 2017001))
        return;
    // The wizard has this window as parent, yet the unique_ptr deletes it on leaving the method.
    // Qt then takes it off the parent's child list, so it is not deleted twice.
    auto wizard = std::make_unique<TCM_BatChangeDlgFrm>(m_dm, m_msg, this);
    wizard->ReasonIndex = 0;
    // The result is not looked at: the list is refreshed even when the wizard was cancelled.
    m_msg.execDialog(*wizard);
    try {
        // A list that has not been opened has nothing to refresh. A server error during the
        // refresh is shown as a hint and goes no further; one thrown by the wizard is outside this
        // try.
        if (cdsDetail->isActive())
            cdsDetail->refresh();
    } catch (const ServerError& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
    }
}

} // namespace aq
