/*
 * Builds the three bank-service request tables from one shared column list and seeds the rights
 * that go with them. request() supplies the common columns, banksEdit() extends them with the new
 * account data, and consignMigration() hands tables and seed to step 41.
 */
#include "platform/appserver/schema/Consign41.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

namespace aq::server {
namespace {
namespace consign41_cpp {

using namespace columns;

// The columns of every bank-service request: the customer, the account,
// who entered it and its audit state; the b… columns keep the customer's
// pay kind and account as the audit found them (server only), which the
// unaudit puts back.
QList<ColumnDef> request(bool withProtocol) {
    QList<ColumnDef> c{autoinc("RecNo"),        codeNN("CustID", 18),   text("CustName", 100),
                       text("CustAddr", 100),   text("CustPhone", 50),  code("BankCode", 20),
                       text("BankName", 100),   text("AccName", 100),   text("Accounts", 20),
                       integer("AccKinds", "0"), datetime("CreateDate"), text("CreateUser", 20),
                       boolean("Audited"),      datetime("AuditDate"),  text("AuditUser", 20),
                       text("mcDesc", 200),     codeNN("CompCode", 50)};
    // BK_Cancel is built without these two, yet its b… columns still include bProtocolNo and
    // bChargeBankCode, so the kept state has the same shape in all three tables.
    if (withProtocol)
        c << text("ProtocolNo", 50) << code("ChargeBankCode", 20);
    c << code("bPayKind") << code("bBankCode", 20) << text("bBankName", 100) << text("bAccName", 100)
      << text("bAccounts", 20) << integer("bAccKinds", "0") << text("bProtocolNo", 50) << code("bChargeBankCode", 20);
    return c;
}

TableDef banksEdit() {
    QList<ColumnDef> c = request(true);
    // Seven of the eight b… columns have a New… counterpart here; bPayKind has none.
    c << code("NewBankCode", 20) << text("NewBankName", 100) << text("NewAccName", 100) << text("NewAccounts", 20)
      << integer("NewAccKinds", "0") << text("NewProtocolNo", 50) << code("NewChargeBankCode", 20);
    return table("BK_BanksEdit", c, k({"RecNo"}));
}

void seed(MigrationContext& ctx) {
    columns::seedAdminFunction(ctx, 5019001, u"托收", 5019);
    columns::seedAdminFunction(ctx, 5019002, u"销账", 5019);
    columns::seedAdminFunction(ctx, 5019003, u"反销帐", 5019);
    const char16_t* actions[] = {u"增加", u"修改", u"删除", u"审核", u"反审"};
    // Codes are the menu number times 1000 plus the action's position from 1: 5202 with the first
    // action gives 5202001, 5207 with the last gives 5207005. New actions go at the end, or
    // existing codes would change meaning, and the loop bound must follow the array's length.
    for (int top : {5202, 5203, 5207})
        for (int a = 0; a < 5; ++a)
            columns::seedAdminFunction(ctx, top * 1000 + a + 1, actions[a], top);
    // BK_ConsignBill is not one of this step's tables, so it has to exist beforehand.
    runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_BK_ConsignBill_Cust ON BK_ConsignBill (CustID, RecNo)"));
}

} // namespace consign41_cpp
} // namespace

Migration consignMigration() {
    using namespace consign41_cpp;
    return Migration{41, QStringLiteral("bank-service requests; consignment collection rights and bill index"),
                     {table("BK_Requisition", request(true), k({"RecNo"})), table("BK_Cancel", request(false), k({"RecNo"})),
                      banksEdit()},
                     seed};
}

} // namespace aq::server
