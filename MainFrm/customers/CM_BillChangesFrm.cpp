/*
 * Describes the bill-kind change order as data and passes it to the shared order list, which does
 * the work. The edit dialog takes the same descriptor, so captions, fields and statements are kept
 * in one place.
 */
#include "MainFrm/customers/CM_BillChangesFrm.h"

#include "MainFrm/customers/CM_BillChangesDlgFrm.h"

namespace aq {

const CustOrderKind& TCM_BillChangesFrm::descriptor() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for the windows that use it.
    static const CustOrderKind k = [] {
        CustOrderKind d;
        d.code = 2013;
        d.table = "CM_BillChanges";
        d.statement = "CM.billChanges";
        d.listObject = "CM_BillChangesFrm";
        d.listCaption = "票据类型变更";
        d.dlgObject = "CM_BillChangesDlgFrm";
        d.dlgCaption = "票据类型变更";
        d.dlgTitle = "请输入要变更的用户编号，然后选择变更后的内容...";
        d.auditProc = "spCM_BillChanges";
        d.treeWithCompany = false;
        d.opensEmpty = true;
        d.bands = {{"状态", {{"Audited", "审核"}, {"CustID", "用户编号"}, {"AuditDate", "审核日期"}, {"AuditUser", "审核人"}}},
                   {"用户资料", {{"CustName", "用户名称"}, {"CustAddr", "用户地址"}, {"CustPhone", "用户电话"}}},
                   {"变更内容", {{"OldBillKind", "变更前"}, {"NewBillKind", "变更后"}}},
                   {"其它", {{"CreateDate", "创建日期"}, {"CreateUser", "创建人"}, {"mcDesc", "备注"}}}};
        d.lookupStatement = "CM.billChanges.customer";
        // The BillKind row names both the old and the new kind, so a new order starts with the two
        // equal.
        d.copies = {{"FullName", "CustName", ""}, {"Address", "CustAddr", ""}, {"Phone", "CustPhone", ""},
                    {"BillKind", "OldBillKind", "NewBillKind"}};
        d.dialog = [](TMainDM& dm, MessageSeam& m, QWidget* p) -> TCM_OrderDlgFrm* {
            return new TCM_BillChangesDlgFrm(dm, m, p);
        };
        return d;
    }();
    return k;
}

// descriptor is static and can therefore be called here, before the base object exists.
TCM_BillChangesFrm::TCM_BillChangesFrm(TMainDM& dm, MessageSeam& messages, QWidget* parent)
    : TCM_OrderListFrm(dm, messages, descriptor(), parent) {}

} // namespace aq
