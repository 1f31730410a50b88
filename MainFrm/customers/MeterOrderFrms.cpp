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

template <class D> std::function<TCM_OrderDlgFrm*(TMainDM&, MessageSeam&, QWidget*)> dialogOf() {
    return [](TMainDM& dm, MessageSeam& m, QWidget* p) -> TCM_OrderDlgFrm* { return new D(dm, m, p); };
}

} // namespace

const CustOrderKind& TCM_MeCancelFrm::descriptor() {
    static const CustOrderKind k = [] {
        CustOrderKind d;
        d.code = 2014;
        d.table = "CM_MeCancel";
        d.statement = "CM.meCancel";
        d.listObject = "CM_MeCancelFrm";
        d.listCaption = "销户管理";
        d.dlgObject = "CM_MeCancelDlgFrm";
        d.dlgCaption = "销户管理";
        d.dlgTitle = "请输入要销户的用户编号，然后生成折表任务单...";
        d.auditProc = "spCM_MeCancel";
        d.rootByYearMonth = true;
        d.bands = {{"状态", {{"Audited", "审核"}, {"CustID", "用户编号"}, {"AuditDate", "审核日期"}, {"AuditUser", "审核人"}}},
                   {"用户资料", {{"CustName", "用户名称"}, {"CustAddr", "用户地址"}, {"CustPhone", "用户电话"}}},
                   {"其它", {{"CreateDate", "创建日期"}, {"CreateUser", "创建人"}, {"mcDesc", "备注"}, {"CompCode", "公司代码"}}}};
        d.lookupStatement = "CM.meCancel.customer";
        d.copies = {{"FullName", "CustName", ""}, {"Address", "CustAddr", ""}, {"Phone", "CustPhone", ""}};
        // Meters still in place stop the run at that customer.
        d.stopsRun = "个水表未拆";
        d.dialog = dialogOf<TCM_MeCancelDlgFrm>();
        return d;
    }();
    return k;
}

const CustOrderKind& TCM_MeReMoveFrm::descriptor() {
    static const CustOrderKind k = [] {
        CustOrderKind d;
        d.code = 2015;
        d.table = "CM_MeReMove";
        d.statement = "CM.meReMove";
        d.listObject = "CM_MeReMoveFrm";
        d.listCaption = "用户拆表";
        d.dlgObject = "CM_MeReMoveDlgFrm";
        d.dlgCaption = "用户拆表";
        d.dlgTitle = "请输入要拆除的水表编号...";
        d.auditProc = "spCM_MeReMove";
        d.meterKeyed = true;
        d.rootByYearMonth = true;
        d.bands = {{"状态", {{"Audited", "审核"}, {"MeterNo", "水表编号"}, {"AuditDate", "审核日期"}, {"AuditUser", "审核人"},
                             {"CaliberCode", "水表型号"}, {"ProductNo", "表身编号"}, {"Supplier", "水表厂商"}, {"Location", "安装地址"}}},
                   {"用户资料", {{"CustID", "用户编号"}, {"CustName", "用户名称"}, {"CustAddr", "用户地址"}, {"CustPhone", "用户电话"}}},
                   {"拆表信息", {{"RemoveDate", "拆表日期"}, {"RemoveUser", "拆表人员"}, {"RemoveReason", "拆表原因"}, {"RemovTotail", "拆表费用"}}},
                   {"拆表行度", {{"aLastTon", "上期行度"}, {"aThisTon", "本期行度"}, {"aAddTon", "追补水量"}}},
                   {"其它", {{"CreateDate", "创建日期"}, {"CreateUser", "创建人"}, {"CompCode", "公司代码"}, {"rmDesc", "备注"}}}};
        d.lookupStatement = "CM.meter.inPlace";
        d.copies = {{"CustID", "CustID", ""},          {"FullName", "CustName", ""},   {"Address", "CustAddr", ""},
                    {"Phone", "CustPhone", ""},        {"CaliberCode", "CaliberCode", ""}, {"ProductNo", "ProductNo", ""},
                    {"Supplier", "Supplier", ""},      {"FixAddr", "Location", ""},    {"ReadQty", "aLastTon", "aThisTon"},
                    {"MinusQty", "aMinusLastTon", "aMinusThisTon"}};
        d.dialog = dialogOf<TCM_MeReMoveDlgFrm>();
        return d;
    }();
    return k;
}

const CustOrderKind& TCM_MeReSetupFrm::descriptor() {
    static const CustOrderKind k = [] {
        CustOrderKind d;
        d.code = 2016;
        d.table = "CM_MeReSetup";
        d.statement = "CM.meReSetup";
        d.listObject = "CM_MeReSetupFrm";
        d.listCaption = "水表复装";
        d.dlgObject = "CM_MeReSetupDlgFrm";
        d.dlgCaption = "水表复装";
        d.dlgTitle = "请输入要复装的水表编号...";
        d.auditProc = "spCM_MeReSetup";
        d.meterKeyed = true;
        d.rootByYearMonth = true;
        d.bands = {{"状态", {{"Audited", "审核"}, {"MeterNo", "水表编号"}, {"AuditDate", "审核日期"}, {"AuditUser", "审核人"}}},
                   {"用户资料", {{"CustID", "用户编号"}, {"CustName", "用户名称"}, {"CustAddr", "用户地址"}, {"CustPhone", "用户电话"},
                                 {"FixDate", "上次安装日期"}}},
                   {"新表信息", {{"IsNew", "安装新表"}, {"NewCaliber", "水表型号"}, {"NewProductNo", "表身编号"}, {"NewSupplier", "水表厂商"},
                                 {"NewLocation", "安装地址"}, {"IniTon", "初始行度"}}},
                   {"安装信息", {{"SetupTotail", "安装费用"}, {"SetupDate", "安装日期"}, {"SetupUser", "安装人员"}}},
                   {"旧表信息", {{"CaliberCode", "水表型号"}, {"ProductNo", "表身编号"}, {"Supplier", "水表厂商"}, {"Location", "安装地址"}}},
                   {"其它", {{"CreateDate", "创建日期"}, {"CreateUser", "创建人"}, {"CompCode", "公司代码"}, {"mcDesc", "备注"}}}};
        d.lookupStatement = "CM.meter.removed";
        d.notFoundText = "的用户资料或水表未拆，请核对后重新输入!";
        d.pickerReMove = 1;
        // One rule on both paths: the reverse readings come from the meter,
        // and FixDate is the meter's own (the previous installation).
        d.copies = {{"CustID", "CustID", ""},
                    {"FullName", "CustName", ""},
                    {"Address", "CustAddr", ""},
                    {"Phone", "CustPhone", ""},
                    {"CaliberCode", "CaliberCode", "NewCaliber"},
                    {"ProductNo", "ProductNo", "NewProductNo"},
                    {"Supplier", "Supplier", "NewSupplier"},
                    {"FixAddr", "Location", "NewLocation"},
                    {"ReadQty", "bIniTon", "IniTon"},
                    {"MinusQty", "bIniTon2", "IniTon2"},
                    {"FixDate", "FixDate", ""}};
        d.stopsRun = "期欠费，不能复装";
        d.dialog = dialogOf<TCM_MeReSetupDlgFrm>();
        return d;
    }();
    return k;
}

const CustOrderKind& TCM_MeChangeFrm::descriptor() {
    static const CustOrderKind k = [] {
        CustOrderKind d;
        d.code = 2017;
        d.table = "CM_MeChange";
        d.statement = "CM.meChange";
        d.listObject = "CM_MeChangeFrm";
        d.listCaption = "水表更换";
        d.dlgObject = "CM_MeChangeDlgFrm";
        d.dlgCaption = "水表更换";
        d.dlgTitle = "请输入要更换的水表编号，然后输入新水表的资料...";
        d.auditProc = "spCM_MeChange";
        d.meterKeyed = true;
        d.rootByYearMonth = true;
        d.bands = {{"状态", {{"Audited", "审核"}, {"MeterNo", "水表编号"}, {"ChangeReason", "更换原因"}, {"AuditDate", "审核日期"},
                             {"AuditUser", "审核人"}}},
                   {"用户资料", {{"CustID", "用户编号"}, {"CustName", "用户名称"}, {"CustAddr", "用户地址"}, {"CustPhone", "用户电话"}}},
                   {"新表信息", {{"NewCaliber", "水表型号"}, {"NewProductNo", "表身编号"}, {"NewSupplier", "水表厂商"},
                                 {"NewLocation", "安装地址"}, {"IniTon", "初始行度"}}},
                   {"换表行度", {{"aLastTon", "上期行度"}, {"aThisTon", "本期行度"}, {"aAddTon", "追补水量"}}},
                   {"旧表信息", {{"CaliberCode", "水表型号"}, {"ProductNo", "表身编号"}, {"Supplier", "水表厂商"}}},
                   {"其它", {{"CreateDate", "创建日期"}, {"CreateUser", "创建人"}, {"ChangeDate", "更换日期"}, {"ChangeUser", "更换人"},
                             {"CompCode", "公司代码"}, {"ChangeTotail", "换表费用"}}}};
        d.lookupStatement = "CM.meter.inPlace";
        d.copies = {{"CustID", "CustID", ""},
                    {"FullName", "CustName", ""},
                    {"Address", "CustAddr", ""},
                    {"Phone", "CustPhone", ""},
                    {"CaliberCode", "CaliberCode", "NewCaliber"},
                    {"ProductNo", "ProductNo", "NewProductNo"},
                    {"Supplier", "Supplier", "NewSupplier"},
                    {"FixAddr", "Location", "NewLocation"},
                    {"ReadQty", "aLastTon", "aThisTon"},
                    {"MinusQty", "aMinusLastTon", "aMinusThisTon"},
                    {"FixDate", "FixDate", ""}};
        d.dialog = dialogOf<TCM_MeChangeDlgFrm>();
        return d;
    }();
    return k;
}

const CustOrderKind& TCM_TransfersFrm::descriptor() {
    static const CustOrderKind k = [] {
        CustOrderKind d;
        d.code = 2018;
        d.table = "CM_Transfers";
        d.statement = "CM.transfers";
        d.listObject = "CM_TransfersFrm";
        d.listCaption = "水表过户";
        d.dlgObject = "CM_TransfersDlgFrm";
        d.dlgCaption = "水表过户";
        d.dlgTitle = "请输入要过户的水表编号，然后输入新用户的资料...";
        d.auditProc = "spCM_Transfers";
        d.meterKeyed = true;
        d.rootByYearMonth = true;
        d.searchFields[0] = "MeterNo";
        d.bands = {{"状态", {{"Audited", "审核"}, {"MeterNo", "水表编号"}, {"AuditDate", "审核日期"}, {"AuditUser", "审核人"}}},
                   {"旧用户资料", {{"CustID", "用户编号"}, {"CustName", "用户名称"}, {"CustAddr", "安装地址"}, {"CustPhone", "用户电话"}}},
                   {"新用户资料", {{"NewCustID", "新用户编号"}, {"NewCustName", "新用户名称"}, {"NewCustAddr", "新用户地址"},
                                   {"NewCustPhone", "新用户电话"}}},
                   {"其它", {{"TransfersTotail", "金额"}, {"CreateDate", "创建日期"}, {"CreateUser", "创建人"}, {"mcDesc", "备注"}}}};
        d.lookupStatement = "CM.meter.inPlace";
        d.copies = {{"CustID", "CustID", ""}, {"FullName", "CustName", ""}, {"FixAddr", "CustAddr", ""},
                    {"Phone", "CustPhone", ""}, {"AreaBook", "AreaBook", ""}, {"Cycle", "Cycle", ""}};
        d.stopsRun = "期欠费，不能过户";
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
    ActBatChange->setProperty("Tag", 2017001);
    connect(ActBatChange, &QAction::triggered, this, [this] { ActBatChangeExecute(); });
    ToolBar4->addAction(ActBatChange);
}

void TCM_MeChangeFrm::ActBatChangeExecute() {
    // Raising change orders in bulk needs the right to raise them.
    if (!CheckPower(m_dm, 2017001))
        return;
    auto wizard = std::make_unique<TCM_BatChangeDlgFrm>(m_dm, m_msg, this);
    wizard->ReasonIndex = 0;
    m_msg.execDialog(*wizard);
    try {
        if (cdsDetail->isActive())
            cdsDetail->refresh();
    } catch (const ServerError& e) {
        ShowHintError(m_msg, QStringLiteral("错误原因：") + e.message());
    }
}

} // namespace aq
