#include "platform/appserver/schema/Advance40.h"

#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

namespace aq::server {
namespace {
namespace advance40_cpp {

using namespace columns;

ColumnDef m0(const char* n) { return col(n, ColKind::Money, 0, 19, 4, false, "0"); }

// What an application and a cancellation share: the customer, who entered
// it, its audit state (written by the audit procedure alone) and the pay
// kind the customer had before the audit (server only: the unaudit puts it
// back).
QList<ColumnDef> document() {
    return {autoinc("RecNo"),       codeNN("CustID", 18), text("CustName", 100), text("CustAddr", 100),
            text("CustPhone", 50),  codeNN("CompCode"),   m0("Advance"),         text("mcDesc", 200),
            datetime("CreateDate"), text("CreateUser", 50), boolean("Audited"),  datetime("AuditDate"),
            text("AuditUser", 50),  code("OldPayKind")};
}

TableDef requisitions() {
    QList<ColumnDef> c = document();
    c << text("ProtocolNo", 50);
    return table("AD_Requisition", c, k({"RecNo"}));
}

TableDef cancels() {
    QList<ColumnDef> c = document();
    c << m0("Untread");
    return table("AD_Cancel", c, k({"RecNo"}));
}

// The advance customers with their balances.
TableDef advances() {
    TableDef v = table("V_AD_Advance",
                       {code("CustID", 18),   text("CustName", 100), text("Address", 100), text("Phone", 50),
                        text("Connecter", 50), text("tMobile", 11),  money("Advance"),     code("AreaBook", 21),
                        integer("BookPage"),  text("CardNo", 20),    text("FullName", 100), text("EMail", 50),
                        text("Zip", 6),       text("VerifyCode", 50), code("CompanyCode")},
                       k({"CustID"}));
    v.isView = true;
    v.viewSql = QStringLiteral(
        "SELECT CustID, CustName, Address, Phone, Connecter, tMobile, Advance, AreaBook, BookPage, CardNo, FullName, "
        "EMail, Zip, VerifyCode, CompCode AS CompanyCode FROM CM_Files WHERE PayKind = '005'");
    return v;
}

void seedAdvance(MigrationContext& ctx) {
    const char16_t* actions[] = {u"增加", u"修改", u"删除", u"审核", u"反审"};
    for (int top : {5301, 5302})
        for (int a = 0; a < 5; ++a)
            seedAdminFunction(ctx, top * 1000 + a + 1, actions[a], top);
    seedAdminFunction(ctx, 5311001, u"增加预收款", 5311);
    // The arrears list of advance customers names phones and debts: a right
    // of its own instead of none.
    seedAdminFunction(ctx, 5312, u"欠费清单", 53);
}

} // namespace advance40_cpp
} // namespace

Migration advanceMigration() {
    using namespace advance40_cpp;
    return Migration{40, QStringLiteral("advance-payment applications, cancellations, balances and their rights"),
                     {requisitions(), cancels(), advances()}, seedAdvance};
}

} // namespace aq::server
