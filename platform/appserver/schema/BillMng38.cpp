#include "platform/appserver/schema/BillMng38.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

namespace aq::server {
namespace {
namespace bill_mng38_cpp {

using namespace columns;

QList<TableDef> billMngTables() {
    // A void request of one bill number: a printed bill (CancelType 1, bRecNo
    // names its row) or a number never issued (0). The audit carries the void
    // out; the server alone sets Audited and the void's operator and date.
    return {table("TM_BillCancel",
                  {autoinc("RecNo"), integer("BillType", "0"), integerNN("BillNo"), code("BillCode"),
                   integer("CancelType", "0"), code("CancelUser"), datetime("CancelDate"), text("CancelDesc", 400),
                   datetime("CreateDate"), code("CreateUser"), boolean("Audited"), datetime("AuditDate"),
                   code("AuditUser", 50), code("CompCode"), code("ChargeID"), code("ChargeUser"),
                   datetime("ChargeDate"), integer("bRecNo")},
                  k({"RecNo"}))};
}

void seedBillMng(MigrationContext& ctx) {
    const QList<std::pair<int, const char16_t*>> codes = {
        {5001001, u"统计票据"},     {5001002, u"作废票号"},     {5001003, u"删除票据"},
        {5001004, u"更改票号"},     {5001005, u"初次打印"},     {5001006, u"作废补打"},
        {5001007, u"调整票号"},     {5001008, u"票号复打"},     {5001009, u"操作他人打印的票据"},
        {5001010, u"调整发票代码"}, {5001011, u"增加作废号码"}};
    for (const auto& [c, n] : codes)
        seedAdminFunction(ctx, c, n, 5001);
    const QList<std::pair<int, const char16_t*>> requests = {
        {5020001, u"增加票据作废"}, {5020002, u"修改票据作废"}, {5020003, u"删除票据作废"},
        {5020004, u"审核票据作废"}, {5020005, u"反审票据作废"}};
    for (const auto& [c, n] : requests)
        seedAdminFunction(ctx, c, n, 5020);
    runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_TM_BillCancel_Date ON TM_BillCancel (CompCode, CreateDate)"));
    // Other bills are one kind, 7; rows written as 99 before join it.
    ctx.exec(QStringLiteral("UPDATE TM_BillDetail SET BillType = 7 WHERE BillType = 99"));
}

} // namespace bill_mng38_cpp
} // namespace

Migration billMngMigration() {
    using namespace bill_mng38_cpp;
    return Migration{38, QStringLiteral("bill void requests, bill office rights"), billMngTables(), seedBillMng};
}

} // namespace aq::server
