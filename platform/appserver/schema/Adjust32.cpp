/*
 * Describes migration 32 as data and seeds its rights. Small builders return TableDef values: the
 * three document tables start from family() and append their own columns, the fee types stand
 * alone, and the bad-debt list is a view over one of those documents and RE_DATA.
 * adjustMigration() packs the definitions together with seedAdjust, the one part that works
 * through a MigrationContext.
 */
#include "platform/appserver/schema/Adjust32.h"

#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

namespace aq::server {
namespace {
namespace adjust32_cpp {

using namespace columns;

// A money column of 19 digits with 4 decimals and the SQL default 0, so an insert that leaves the
// column out stores 0 and sums over it need no NULL handling.
ColumnDef m0(const char* n) { return col(n, ColKind::Money, 0, 19, 4, false, "0"); }

// The columns every adjustment document has: who it concerns, who entered
// it and its audit state (the audit procedure alone writes the last three).
QList<ColumnDef> family() {
    // RecNo numbers the document itself, while RecNos points to the water-fee row:
    // badRecordsView() joins it to RE_DATA.RecNo. The list is returned by value, so each caller
    // appends to its own copy.
    return {autoinc("RecNo"),        codeNN("CustID", 18), text("CustName", 100), text("CustAddr", 100),
            text("CustPhone", 50),   codeNN("CompCode"),    integer("RecNos"),     datetime("CreateDate"),
            text("CreateUser", 50),  boolean("Audited"),    datetime("AuditDate"), text("AuditUser", 50)};
}

TableDef forfeit() {
    QList<ColumnDef> c = family();
    // The b and a columns form three pairs (ForfeitTotail, DerateTotail, ForfeitTon). A value
    // added to one side needs its partner on the other, or the unaudit could not compare and
    // restore it.
    c << code("MeterNo", 18) << integer("YearMonth", "0") << integer("ForfeitType", "1") << integer("ForfeitTon", "0")
      << m0("ForfeitTotail") << text("DerateDesc", 200)
      // The water-fee row's values before the audit and what the audit wrote
      // (server only): an unaudit puts back the former while the row still
      // holds the latter.
      << m0("bForfeitTotail") << m0("bDerateTotail") << integer("bForfeitTon", "0") << m0("aForfeitTotail")
      << m0("aDerateTotail") << integer("aForfeitTon", "0");
    return table("CH_Forfeit", c, k({"RecNo"}));
}

TableDef badRecord() {
    QList<ColumnDef> c = family();
    // No amounts are kept here; badRecordsView() reads them from the water-fee row through RecNos.
    c << text("BadDesc", 400) << integer("ExecType", "1");
    return table("CH_BadRecord", c, k({"RecNo"}));
}

TableDef lfDerates() {
    QList<ColumnDef> c = family();
    // Four before/after pairs here: two late-fee amounts, the end date and the days. The dates are
    // declared without a default, unlike the amounts and day counts, so a row can hold 0 days
    // beside a NULL date.
    c << code("MeterNo", 18) << integer("YearMonth", "0") << datetime("ThisDate") << code("WRCode", 50)
      << code("PRCode", 50) << m0("WRTotail") << m0("PRTotail") << m0("bWRLFTotail") << m0("bPRLFTotail")
      << datetime("bLFEndDate") << integer("bLFDays", "0") << m0("aWRLFTotail") << m0("aPRLFTotail")
      << datetime("aLFEndDate") << integer("aLFDays", "0") << text("DerateDesc", 200)
      // The period a month close stamped the audited waiver with (0: open).
      << integer("iYearMonth", "0");
    return table("CH_LFDerates", c, k({"RecNo"}));
}

TableDef feeTypes() {
    return table("CH_Type",
                 {autoinc("RecNo"), codeNN("TypeCode"), text("TypeName", 50), m0("DeTotail"), text("TypeDesc", 200),
                  boolean("IsSystem")},
                 k({"RecNo"}), {k({"TypeCode"})});
}

// Each bad-debt record with its water-fee row (the row's own CustID and
// CompCode stay the record's).
TableDef badRecordsView() {
    // These 30 columns repeat the names and order of the SELECT below; a column added to one list
    // must be added at the same place in the other.
    TableDef v = table("V_BadRecords",
                       {integer("RecNo"),        code("CustID", 18),      text("CustName", 100),
                        text("CustAddr", 100),   text("CustPhone", 50),   code("CompCode"),
                        integer("RecNos"),       datetime("CreateDate"),  text("CreateUser", 50),
                        boolean("Audited"),      datetime("AuditDate"),   text("AuditUser", 50),
                        text("BadDesc", 400),    integer("ExecType"),     integer("YearMonth"),
                        integer("LastTon"),      integer("ThisTon"),      datetime("LastDate"),
                        datetime("ThisDate"),    integer("AddTon"),       numeric("CountTon", 18, 4),
                        numeric("WRPrice", 18, 4), m0("WRTotail"),        m0("WRLFTotail"),
                        numeric("PRPrice", 18, 4), m0("PRTotail"),        m0("PRLFTotail"),
                        numeric("ARPrice1", 18, 4), m0("ARTotail1"),      m0("SumTotail")},
                       k({"RecNo"}));
    v.isView = true;
    // The LEFT JOIN keeps a bad-debt record whose RecNos matches no RE_DATA row. Its columns from
    // YearMonth to SumTotail are then NULL, since the m0 default does not apply to a joined
    // result.
    v.viewSql = QStringLiteral(
        "SELECT B.RecNo, B.CustID, B.CustName, B.CustAddr, B.CustPhone, B.CompCode, B.RecNos, B.CreateDate, "
        "B.CreateUser, B.Audited, B.AuditDate, B.AuditUser, B.BadDesc, B.ExecType, R.YearMonth, R.LastTon, "
        "R.ThisTon, R.LastDate, R.ThisDate, R.AddTon, R.CountTon, R.WRPrice, R.WRTotail, R.WRLFTotail, R.PRPrice, "
        "R.PRTotail, R.PRLFTotail, R.ARPrice1, R.ARTotail1, R.SumTotail "
        "FROM CH_BadRecord B LEFT JOIN RE_DATA R ON R.RecNo = B.RecNos");
    return v;
}

void seedAdjust(MigrationContext& ctx) {
    // The position in this array fixes the code: top * 1000 + index + 1, so 4011 gets 4011001 for
    // the first action and 4011005 for the last. Reordering the entries would attach the names to
    // other codes.
    const char16_t* actions[] = {u"增加", u"修改", u"删除", u"审核", u"反审"};
    for (int top : {4011, 4012, 4016, 4017})
        for (int a = 0; a < 5; ++a)
            seedAdminFunction(ctx, top * 1000 + a + 1, actions[a], top);
    // The fee types have no audit, so 4015 takes the first three actions only, 4015001 to 4015003.
    // Those three must stay at the front of the array.
    for (int a = 0; a < 3; ++a)
        seedAdminFunction(ctx, 4015 * 1000 + a + 1, actions[a], 4015);
}

} // namespace adjust32_cpp
} // namespace

// The view stands after badRecord(), whose table it selects from. RE_DATA is not in the list and
// has to exist before this migration runs.
Migration adjustMigration() {
    using namespace adjust32_cpp;
    return Migration{32, QStringLiteral("adjustment documents, other-fee types, the bad-debt view and their rights"),
                     {forfeit(), badRecord(), lfDerates(), feeTypes(), badRecordsView()}, seedAdjust};
}

} // namespace aq::server
