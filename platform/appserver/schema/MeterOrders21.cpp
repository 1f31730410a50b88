/*
 * Defines the tables for closing an account, removing, changing, re-installing and transferring a
 * meter, and for dunning notices, then adds the rights and indexes that go with them. Each table
 * function builds a column list; the five order tables append the shared audit columns, and four
 * of them also keep earlier values so that an audit can be undone. meterOrdersMigration passes the
 * definitions and seedMeterOrders on as one step. The runner creates the tables first and calls
 * the seed afterwards in the same transaction, so the indexes find their tables and a failure
 * undoes both.
 */
#include "platform/appserver/schema/MeterOrders21.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

namespace aq::server {
namespace {
namespace meter_orders21_cpp {

using namespace columns;

// Works on its own copy of the column, so a helper's result can be given a name put together at
// run time. The name passed to the helper is a placeholder: named(money("x"), "WRPrice1") yields a
// column WRPrice1, and no column x reaches the table.
ColumnDef named(ColumnDef c, const QString& name) {
    c.name = name;
    return c;
}

// The columns every order has. Audited, AuditDate, AuditUser and YearMonth
// are written by the audit procedures only.
QList<ColumnDef> common() {
    // A column added here would appear in all five order tables, but only in databases that have
    // not yet run version 21, because the runner skips steps already recorded. Existing databases
    // need a later migration for it.
    return {datetime("CreateDate"), code("CreateUser", 50), boolean("Audited"), datetime("AuditDate"),
            code("AuditUser", 50),  integer("YearMonth", "0")};
}

// What the meter file held when the order was audited, so that the unaudit
// gives it back (and can see whether a later change would be lost).
QList<ColumnDef> meterSnapshot() {
    // Used by removal, change and re-installation. A transfer keeps only OldIsDefault of these, in
    // its own column list.
    return {numeric("OldReadQty", 18, 4), numeric("OldMinusQty", 18, 4), datetime("OldReadDate"),
            datetime("OldFixDate"), boolean("OldIsDefault")};
}

// The reading row the audit wrote the old meter's final reading into, and
// what that row held before (ReadRecNo 0: none written; bCreated: the audit
// created the row).
QList<ColumnDef> readingSnapshot() {
    // Only removal and change orders carry these columns. ReadRecNo has the default 0 as its
    // "none" mark, while the saved readings are declared without one, so a reading that was never
    // saved stays distinct from a saved reading of 0.
    return {integer("ReadRecNo", "0"), boolean("bCreated"),     datetime("bThisDate"),   integer("bThisTon"),
            integer("bMinusThisTon"),  integer("bAddTon"),      code("bREState"),        integer("bRecorded"),
            boolean("bIsChange")};
}

TableDef meCancel() {
    // The order names a customer and no meter, which is why it has neither a meter nor a reading
    // snapshot.
    QList<ColumnDef> c{autoinc("RecNo"),       codeNN("CustID", 18),  text("CustName", 100),
                       text("CustAddr", 100),  text("CustPhone", 50), text("mcDesc", 200)};
    c << common() << codeNN("CompCode", 50);
    return table("CM_MeCancel", c, k({"RecNo"}));
}

TableDef meReMove() {
    // Customer numbers as wide as in the customer file.
    QList<ColumnDef> c{autoinc("RecNo"),         codeNN("CustID", 18),       codeNN("MeterNo", 18),
                       text("CustName", 100),    text("CustAddr", 100),      text("CustPhone", 50),
                       code("CaliberCode"),      text("ProductNo", 50),      code("Supplier"),
                       text("Location", 100),    integer("aLastTon", "0"),   integer("aThisTon", "0"),
                       integer("aAddTon", "0"),  datetime("RemoveDate"),     code("RemoveUser"),
                       text("RemoveReason", 50), money("RemovTotail"),       text("rmDesc", 200),
                       integer("aMinusLastTon", "0"), integer("aMinusThisTon", "0"),
                       // The customer of the closing order this removal was raised with.
                       code("CancelCust", 18)};
    // Besides the shared snapshot, the removal keeps the earlier removal remark, since its own
    // reason and description are separate columns and could not restore it.
    c << common() << code("CompCode", 50) << meterSnapshot() << text("OldReMoveDesc", 200) << readingSnapshot();
    return table("CM_MeReMove", c, k({"RecNo"}));
}

// Old and new meter stand side by side in one row: CaliberCode, ProductNo, Supplier and Location
// have their counterparts in NewCaliber, NewProductNo, NewSupplier and NewLocation. The order
// therefore stays readable after the meter file has moved on to the new values.
TableDef meChange() {
    QList<ColumnDef> c{autoinc("RecNo"),          codeNN("MeterNo", 18),      codeNN("CustID", 18),
                       text("ProductNo", 50),     text("CustName", 100),      text("CustAddr", 100),
                       text("CustPhone", 50),     code("CaliberCode"),        datetime("FixDate"),
                       code("Supplier"),          text("Location", 100),      code("NewCaliber"),
                       text("NewProductNo", 50),  code("NewSupplier"),        text("NewLocation", 100),
                       integer("aLastTon", "0"),  integer("aThisTon", "0"),   integer("aAddTon", "0"),
                       integer("IniTon", "0"),    datetime("ChangeDate"),     code("ChangeUser"),
                       text("ChangeReason", 50),  text("mcDesc", 200),        money("ChangeTotail"),
                       integer("aMinusLastTon", "0"), integer("aMinusThisTon", "0"), integer("IniTon2", "0")};
    c << common() << codeNN("CompCode", 50) << meterSnapshot() << readingSnapshot();
    return table("CM_MeChange", c, k({"RecNo"}));
}

TableDef meReSetup() {
    QList<ColumnDef> c{autoinc("RecNo"),         codeNN("MeterNo", 18),     codeNN("CustID", 18),
                       text("CustName", 100),    text("CustAddr", 100),     text("CustPhone", 50),
                       code("CaliberCode"),      text("ProductNo", 50),     code("Supplier"),
                       text("Location", 100),    datetime("FixDate"),       code("NewCaliber"),
                       text("NewProductNo", 50), code("NewSupplier"),       text("NewLocation", 100),
                       integer("bIniTon", "0"),  integer("IniTon"),         text("mcDesc", 200),
                       boolean("IsNew", "1"),    money("SetupTotail"),      datetime("SetupDate"),
                       code("SetupUser"),        integer("bIniTon2", "0"),  integer("IniTon2", "0")};
    // A re-installation follows a removal, so the earlier removal date and remark are kept as
    // well. There is no reading snapshot here, unlike in the removal and change orders.
    c << common() << codeNN("CompCode", 50) << meterSnapshot() << datetime("OldReMoveDate")
      << text("OldReMoveDesc", 200);
    return table("CM_MeReSetup", c, k({"RecNo"}));
}

TableDef transfers() {
    QList<ColumnDef> c{autoinc("RecNo"),         codeNN("MeterNo", 18),     codeNN("CustID", 18),
                       text("CustName", 100),    text("CustAddr", 100),     text("CustPhone", 50),
                       integer("TransType", "0"), code("NewCustID", 18),    text("NewCustName", 100),
                       text("NewFullName", 100), text("NewCustAddr", 100),  text("NewCustPhone", 50),
                       text("Connecter", 50),    text("tMobile", 11),       text("EMail", 50),
                       boolean("IsVAT"),         code("PayKind"),           code("BankCode"),
                       text("BankName", 100),    text("AccName", 100),      text("Accounts", 50),
                       integer("AccKinds", "0"), code("SubArea", 10),       code("AreaBook", 21),
                       code("Cycle"),            money("TransfersTotail"),  text("mcDesc", 200)};
    // The full meter snapshot is not used here. What has to be given back is the default mark,
    // which can move between meters of the old customer, so the row also names the other meter
    // involved.
    c << common() << codeNN("CompCode", 50)
      // The meter's default mark before the audit and the meter that took
      // over the old customer's default mark (empty: none).
      << boolean("OldIsDefault") << boolean("NewIsDefault") << code("OldDefaultMeter", 18);
    return table("CM_Transfers", c, k({"RecNo"}));
}

// A notice copies the customer, the readings and the amounts into its own row, so later changes to
// those records do not alter it. It has no audit columns, because it is not an order.
TableDef notifyDetails() {
    QList<ColumnDef> c{autoinc("RecNo"),        integer("YearMonth", "0"), datetime("NotifyDate"),
                       code("NotifyUesr"),      code("AreaBook", 21),      code("MeterNo", 18),
                       code("CustID", 18),      integer("iYearMonth", "0"), text("FullName", 100),
                       text("Address", 100),    text("Phone", 50),         text("MeterName", 100),
                       code("Recorder"),        code("CaliberCode"),       integer("LastTon", "0"),
                       integer("ThisTon", "0"), integer("MinusLastTon", "0"), integer("MinusThisTon", "0"),
                       datetime("LastDate"),    datetime("ThisDate"),      integer("AddTon", "0"),
                       numeric("CountTon", 19, 4), numeric("DerateTon", 19, 4)};
    // Four passes add twelve columns. The pass for suffix "2", for example, adds WRCode2, WRTon2
    // and WRPrice2.
    for (const char* suffix : {"", "1", "2", "3"}) {
        c << named(code("x", 50), QStringLiteral("WRCode") + QString::fromLatin1(suffix))
          << named(numeric("x", 19, 4), QStringLiteral("WRTon") + QString::fromLatin1(suffix))
          << named(money("x"), QStringLiteral("WRPrice") + QString::fromLatin1(suffix));
    }
    c << money("WRTotail") << money("WRDealTotail") << money("WRLFTotail") << code("PRCode", 50)
      << numeric("PRRatio", 19, 4) << numeric("PRTon", 19, 4) << money("PRPrice") << money("PRTotail")
      << money("PRDealTotail") << money("PRLFTotail") << money("WSTotail") << money("ARTotail1")
      << money("ARTotail2") << money("ForfeitTotail") << money("SumTotail") << text("NotifyDesc", 4000)
      // The reading row the notice names, and its company.
      << integer("DataRecNo", "0") << code("CompCode", 50);
    return table("CM_NotifyDetails", c, k({"RecNo"}));
}

// Gives each kind of order its five rights and adds the indexes. It has to run after the tables
// are created, because the index statements name them.
void seedMeterOrders(MigrationContext& ctx) {
    const QList<std::pair<int, const char16_t*>> kinds = {
        {2014, u"销户"}, {2015, u"拆表"}, {2016, u"复装"}, {2017, u"换表"}, {2018, u"过户"}};
    // The position in this array fixes the right's number: 审核 is fourth, so it ends in 4 for each
    // kind of order. Inserting an action in the middle would shift the numbers after it; a new one
    // belongs at the end, with the loop bound raised to match.
    const char16_t* actions[] = {u"增加", u"修改", u"删除", u"审核", u"反审"};
    for (const auto& [kind, name] : kinds)
        for (int a = 0; a < 5; ++a) {
            const QString caption = QString::fromUtf16(actions[a]) + QString::fromUtf16(name);
            // The id is the kind followed by a three-digit action number: kind 2017 with a = 3
            // gives 2017 * 1000 + 4 = 2017004, captioned 审核换表 and placed under 2017. The caption
            // is a named variable because utf16() points into its buffer, which has to live until
            // the call returns.
            seedAdminFunction(ctx, kind * 1000 + a + 1, reinterpret_cast<const char16_t*>(caption.utf16()), kind);
        }
    seedAdminFunction(ctx, 2021, u"欠费催缴单", 20);
    // A meter has at most one unaudited removal and one unaudited change
    // order: a second one would be worked twice.
    runSql(ctx.db(), QStringLiteral("CREATE UNIQUE INDEX UX_CM_MeReMove_Open ON CM_MeReMove (MeterNo) WHERE Audited = 0"));
    // Only rows with Audited = 0 are in the index. Auditing an order takes it out, so a further
    // change order for the meter can be entered; unauditing puts it back and fails if another open
    // one exists by then.
    runSql(ctx.db(), QStringLiteral("CREATE UNIQUE INDEX UX_CM_MeChange_Open ON CM_MeChange (MeterNo) WHERE Audited = 0"));
    runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_CM_MeReMove_Cust ON CM_MeReMove (CustID)"));
    runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_CM_NotifyDetails_Meter ON CM_NotifyDetails (MeterNo, NotifyDate)"));
}

} // namespace meter_orders21_cpp
} // namespace

Migration meterOrdersMigration() {
    using namespace meter_orders21_cpp;
    return Migration{21, QStringLiteral("account closing, transfer, meter change, removal and re-installation orders"),
                     {meCancel(), meReMove(), meChange(), meReSetup(), transfers(), notifyDetails()},
                     seedMeterOrders};
}

} // namespace aq::server
