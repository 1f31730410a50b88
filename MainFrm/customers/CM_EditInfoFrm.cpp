/*
 * Describes the basic-data change order as data and leaves the behaviour to the shared order
 * windows. The list and its dialog both take their setup from descriptor(), so a field name
 * changed here reaches both.
 */
#include "MainFrm/customers/CM_EditInfoFrm.h"

#include "MainFrm/customers/CM_EditInfoDlgFrm.h"

namespace aq {

const CustOrderKind& TCM_EditInfoFrm::descriptor() {
    // Built on the first call and kept until the program ends, so references to it stay valid in
    // the windows.
    static const CustOrderKind k = [] {
        CustOrderKind d;
        d.code = 2011;
        d.table = "CM_EditInfo";
        d.statement = "CM.editInfo";
        d.listObject = "CM_EditInfoFrm";
        d.listCaption = "用户档案变更";
        d.dlgObject = "CM_EditInfoDlgFrm";
        d.dlgCaption = "基本资料变更";
        d.dlgTitle = "请输入要变更的用户编号，然后填入要变更的内容...";
        d.auditProc = "spCM_EditInfo";
        d.rootByYearMonth = true;
        d.searchFields[1] = "NewName";
        d.searchFields[2] = "NewAddr";
        d.bands = {{"状态", {{"Audited", "审核"}, {"CustID", "用户编号"}, {"AuditDate", "审核日期"}, {"AuditUser", "审核人"}}},
                   {"新资料", {{"NewName", "新名称"}, {"NewAddr", "新地址"}, {"NewPhone", "新电话"}, {"NewType", "新用户类型"}}},
                   {"旧资料", {{"OldName", "旧名称"}, {"OldAddr", "旧地址"}, {"OldPhone", "旧电话"}, {"OldType", "旧用户类型"}}},
                   {"其它", {{"CreateDate", "创建日期"}, {"CreateUser", "创建人"}, {"EditRate", "费用"}, {"EditDesc", "备注"}}}};
        d.lookupStatement = "CM.editInfo.customer";
        // Each entry names a customer field, then its before and after columns; the customer type
        // is called DerateKind on the customer side.
        d.copies = {{"FullName", "OldName", "NewName"}, {"Address", "OldAddr", "NewAddr"},
                    {"Phone", "OldPhone", "NewPhone"},  {"tMobile", "OldMobile", "NewMobile"},
                    {"Zip", "OldZip", "NewZip"},        {"DerateKind", "OldType", "NewType"}};
        // The lambda runs only when a dialog is wanted, so the dialog's own call to descriptor()
        // does not re-enter this initialisation.
        d.dialog = [](TMainDM& dm, MessageSeam& m, QWidget* p) -> TCM_OrderDlgFrm* {
            return new TCM_EditInfoDlgFrm(dm, m, p);
        };
        return d;
    }();
    return k;
}

TCM_EditInfoFrm::TCM_EditInfoFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCM_OrderListFrm(dm, messages, descriptor(), parent) {}

} // namespace aq
