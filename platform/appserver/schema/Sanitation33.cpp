/*
 * Sets up waivers of sanitation fees: the table that keeps a fee row's values before and after a
 * waiver, a view of each meter's sanitation standard, the indexes and the rights. The table list
 * and the seed step are separate functions joined in the migration. The seed step indexes both
 * CH_WSDerates, which is created here, and CH_WSTotail, which is not and so must come from an
 * earlier migration.
 */
#include "platform/appserver/schema/Sanitation33.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

namespace aq::server {
namespace {
namespace sanitation33_cpp {

using namespace columns;

// Amounts have 19 digits with 4 decimals and default to 0. The waiver table uses these three
// helpers for its paired b and a columns, so that both sides of a pair keep the same type.
ColumnDef m0(const char* n) { return col(n, ColKind::Money, 0, 19, 4, true, "0"); }
ColumnDef q2(const char* n) { return col(n, ColKind::Numeric, 0, 18, 2, true, "0"); }
// The first price has 5 decimals, as WSPrice1 has in the view below; with 4, a price such as
// 0.12345 would lose its last digit when copied into a waiver. The second price needs only 4 and
// uses m0.
ColumnDef p5(const char* n) { return col(n, ColKind::Numeric, 0, 19, 5, true, "0"); }

QList<TableDef> sanitationTables() {
    QList<TableDef> t;
    // A waiver of one sanitation row: the row's values before and after, in
    // effect while audited (spCH_WSDerates).
    t << table("CH_WSDerates",
               {autoinc("RecNo"),       integerNN("WSRecNo"),    codeNN("MeterNo", 18), codeNN("CustID", 18),
                text("CustName", 100), text("CustAddr", 100),  text("CustPhone", 50), integer("YearMonth", "0"),
                q2("bWSTon1"),          p5("bWSPrice1"),         m0("bWSTotail1"),      q2("bWSTon2"),
                m0("bWSPrice2"),        m0("bWSTotail2"),        m0("bWSTotail"),       q2("aWSTon1"),
                p5("aWSPrice1"),        m0("aWSTotail1"),        q2("aWSTon2"),         m0("aWSPrice2"),
                m0("aWSTotail2"),       m0("aWSTotail"),         datetime("CreateDate"), code("CreateUser"),
                boolean("Audited"),     datetime("AuditDate"),   code("AuditUser"),     text("WSDesc", 200),
                code("NoteNo"),         code("CompCode", 50)},
               k({"RecNo"}));
    // The meters' sanitation standards with their customer and water kind
    // (the kind of the customer's own company: codes are unique per company).
    TableDef v = table("V_WSCust",
                       {code("CustID", 18),   code("AreaBook", 21),    text("CustName", 100),
                        text("Address", 100), text("Phone", 50),       code("MeterNo", 18),
                        boolean("IsDefault"), integer("PNumber"),      boolean("WSToll"),
                        numeric("WSPrice1", 19, 5), numeric("WSPrice2", 18, 4), text("WRName", 100),
                        money("WRPrice"),     datetime("CreateDate"),  boolean("Enabled"),
                        boolean("DelFlag"),   boolean("ReMove"),       code("SubArea", 20),
                        text("FullName", 100), code("WRKinds"),        code("CompCode")},
                       k({"MeterNo"}));
    // table() gives a plain table; the flag and the SQL turn it into a view, and TableDef::field
    // then reports its columns as read-only.
    v.isView = true;
    // A customer without meters has no row here, while a meter without a matching water kind
    // stays, with null name and price. The company condition on the last join keeps a code that
    // two companies use from returning one meter twice, which the key on MeterNo relies on.
    v.viewSql = QStringLiteral(
        "SELECT F.CustID, F.AreaBook, F.CustName, F.Address, F.Phone, M.MeterNo, M.IsDefault, M.PNumber, M.WSToll, "
        "M.WSPrice1, M.WSPrice2, W.WRName, W.WRPrice, F.CreateDate, F.Enabled, F.DelFlag, M.ReMove, F.SubArea, "
        "F.FullName, M.WRKinds, F.CompCode "
        "FROM CM_Files F INNER JOIN CM_Meters M ON F.CustID = M.CustID "
        "LEFT OUTER JOIN CH_WRKinds W ON M.WRKinds = W.WRCode AND W.CompCode = F.CompCode");
    t << v;
    return t;
}

void seedSanitation(MigrationContext& ctx) {
    // Both indexes on the monthly rows end in the month, so one book or one sub-area can be read
    // for a single month without going through its other months.
    runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_CH_WSTotail_Book ON CH_WSTotail (AreaBook, YearMonth)"));
    runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_CH_WSTotail_SubArea ON CH_WSTotail (SubArea, YearMonth)"));
    // Finds the waivers of one fee row through WSRecNo; the table's own key, RecNo, numbers the
    // waivers and is no help there.
    runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_CH_WSDerates_Row ON CH_WSDerates (WSRecNo)"));
    // The standards grid's edit right.
    seedAdminFunction(ctx, 4018003, u"修改环卫费标准", 4018);
    // The monthly rows: initialise, batch audit / unaudit, clear and delete,
    // and the management window's own audit and unaudit (not the other
    // charges' 4016004/4016005).
    seedAdminFunction(ctx, 4019001, u"环卫费初始化", 4019);
    seedAdminFunction(ctx, 4019002, u"环卫费批量审核", 4019);
    seedAdminFunction(ctx, 4019003, u"环卫费批量反审", 4019);
    seedAdminFunction(ctx, 4019004, u"清除环卫费", 4019);
    seedAdminFunction(ctx, 4019005, u"环卫费审核", 4019);
    seedAdminFunction(ctx, 4019006, u"环卫费反审", 4019);
    // The held-back list has its own window code, 4020, apart from the monthly rows under 4019 and
    // the waivers under 4021.
    seedAdminFunction(ctx, 4020001, u"增加暂不收清单", 4020);
    seedAdminFunction(ctx, 4020002, u"恢复收取环卫费", 4020);
    seedAdminFunction(ctx, 4021001, u"新增环卫费减免", 4021);
    seedAdminFunction(ctx, 4021002, u"修改环卫费减免", 4021);
    seedAdminFunction(ctx, 4021003, u"删除环卫费减免", 4021);
    seedAdminFunction(ctx, 4021004, u"审核环卫费减免", 4021);
    seedAdminFunction(ctx, 4021005, u"反审环卫费减免", 4021);
    // Changing the quantity and changing the price after a waiver are two codes of their own,
    // apart from 4021002 for editing a waiver, so they can be granted separately.
    seedAdminFunction(ctx, 4021006, u"修改减免后水量", 4021);
    seedAdminFunction(ctx, 4021007, u"修改减免后单价", 4021);
}

} // namespace sanitation33_cpp
} // namespace

Migration sanitationMigration() {
    using namespace sanitation33_cpp;
    return Migration{33, QStringLiteral("sanitation waivers, standards view, rights of the sanitation windows"),
                     sanitationTables(), seedSanitation};
}

} // namespace aq::server
