/*
 * Describes the tables and views for monitored meters and the yearly and monthly supply
 * statistics, and adds the indexes and rights that go with them. One function builds the table
 * descriptions as plain data, another runs the SQL and seeds the rights, and the migration ties
 * both to version 31. The seed step indexes a table from the list, so the tables have to exist
 * before it runs.
 */
#include "platform/appserver/schema/ReadingPeriphery31.h"

#include "platform/appserver/db/Database.h"
#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

namespace aq::server {
namespace {
namespace reading_periphery31_cpp {

using namespace columns;

// Builds an ordinary table description first and then marks it as a view with its SELECT. The
// columns are stated by hand and not derived from the SQL, so a change to the select list has to
// be repeated in the column list, in the same order.
TableDef view(const char* name, const QString& sql, QList<ColumnDef> cols, QStringList key) {
    TableDef v = table(name, std::move(cols), std::move(key));
    v.isView = true;
    v.viewSql = sql;
    return v;
}

// Both views join the meter and its customer file with inner joins, so a monitored meter without
// either row does not appear. V_Monitor takes the rest by left joins and shows nulls where a
// supplier, caliber, state or price kind is absent. The price kinds are matched on the customer's
// company as well as the code; on the code alone, a code used by two companies would return the
// meter twice and break the view's key on MeterNo.
QList<TableDef> peripheryTables() {
    QList<TableDef> t;
    // A meter under monitoring and its current totals.
    t << table("RE_Monitor",
               {codeNN("MeterNo", 18), code("CurrState"), datetime("ReadDate"), integer("ReadQty", "0"),
                integer("MinusQty", "0")},
               k({"MeterNo"}));
    // Flow readings, taken several times a day; "00:00" rows are the daily ones.
    // The multiplier keeps the meter's decimals.
    t << table("RE_Monitor_DATA",
               {autoinc("RecNo"),          codeNN("MeterNo", 18),      code("CustID", 18),
                text("FullName", 100),     text("Address", 100),       text("Phone", 50),
                text("FixAddr", 100),      code("CaliberCode"),        code("CompCode"),
                code("Recorder"),          datetime("ThisDate"),       text("ThisTime", 50),
                datetime("LastDate"),      integer("LastTon", "0"),    integer("ThisTon", "0"),
                integer("MinusLastTon", "0"), integer("MinusThisTon", "0"), numeric("Multiple", 18, 4),
                integer("AddTon", "0"),    integer("RecordTon", "0"),  code("SourceCode"),
                code("WRCode", 50),        code("PRCode", 50),         money("WRPrice"),
                money("PRPrice"),          col("WRTotail", ColKind::Money, 0, 19, 4, false, "0"),
                col("PRTotail", ColKind::Money, 0, 19, 4, false, "0"), text("MrDesc", 100),
                code("REState"),           text("VerifyCode", 50),     boolean("Recorded", "1"),
                boolean("Audited"),        boolean("Checked"),         numeric("AvgTon", 18, 4),
                numeric("CountTon", 18, 4), numeric("sTon", 18, 4),    numeric("fTon", 18, 4),
                text("MeterName", 50),     datetime("UpdateDate"),     code("UpdateUser")},
               k({"RecNo"}));
    // Yearly statistic items and the monthly values they name (Item01..Item20).
    t << table("RPT_WaterItem",
               {autoinc("RecNo"), code("CompCode"), code("ItemID", 10), text("ItemName", 100), text("Source", 100),
                boolean("IsYear"), integer("Scale1", "0"), text("aDesc", 200), code("GroupID")},
               k({"RecNo"}), {k({"CompCode", "ItemID"})});
    {
        // The fixed columns come first and the loop below appends the twenty value columns, so the
        // list can't be given as one initialiser like the other tables.
        QList<ColumnDef> c{autoinc("RecNo"), code("CompCode"), integer("YearMonth", "0")};
        for (int i = 1; i <= 20; ++i) {
            // The helper is called with a throwaway name just to get the type, 18 digits with 2
            // decimals; the next line replaces the name. The number is padded to two places, so 3
            // gives Item03 and 20 gives Item20.
            ColumnDef v = numeric("x", 18, 2);
            v.name = QStringLiteral("Item%1").arg(i, 2, 10, QLatin1Char('0'));
            c << v;
        }
        // Rows are numbered by RecNo, while company and month together form a further key: one row
        // holds all twenty values of a company's month.
        t << table("RPT_WaterMonth", c, k({"RecNo"}), {k({"CompCode", "YearMonth"})});
    }
    // Monitored meters with their customer, place and kinds.
    t << view("V_Monitor",
              QStringLiteral(
                  "SELECT R.MeterNo, F.CustID, F.FullName, F.AreaBook, F.Phone, F.tMobile, F.Connecter, "
                  "C.coCompanyName, M.FixDate, M.FixAddr, R.ReadDate, R.ReadQty, R.MinusQty, M.ProductNo, "
                  "S.SuppliersName, K.CaliberName, K.Diameter, F.Enabled, M.ReMove, M.Multiple, T.StateName, "
                  "W.WRName, W.WRPrice, F.DelFlag, F.CompCode AS CompanyCode, B.AreaCode, F.Address, "
                  "M.CaliberCode, M.WRKinds, M.PRKinds, P.PRPrice1 "
                  "FROM RE_Monitor R JOIN CM_Meters M ON M.MeterNo = R.MeterNo "
                  "JOIN CM_Files F ON F.CustID = M.CustID "
                  "LEFT JOIN SY_Company C ON C.coCompanyCode = F.CompCode "
                  "LEFT JOIN CM_Suppliers S ON S.SupplierCode = M.Supplier "
                  "LEFT JOIN CM_Caliber K ON K.CaliberCode = M.CaliberCode "
                  "LEFT JOIN RE_States T ON T.StateCode = M.CurrState "
                  "LEFT JOIN CH_WRKinds W ON W.WRCode = M.WRKinds AND W.CompCode = F.CompCode "
                  "LEFT JOIN CH_PRKinds P ON P.PRCode = M.PRKinds AND P.CompCode = F.CompCode "
                  "LEFT JOIN V_AreaBooks B ON B.AreaBook = F.AreaBook"),
              {code("MeterNo", 18),      code("CustID", 18),      text("FullName", 100), text("AreaBook", 21),
               text("Phone", 50),        text("tMobile", 11),     text("Connecter", 50), text("coCompanyName", 50),
               datetime("FixDate"),      text("FixAddr", 100),    datetime("ReadDate"),  integer("ReadQty"),
               integer("MinusQty"),      text("ProductNo", 50),   text("SuppliersName", 50),
               text("CaliberName", 50),  integer("Diameter"),    boolean("Enabled"),    boolean("ReMove"),
               numeric("Multiple", 18, 4), text("StateName", 50), text("WRName", 100),   money("WRPrice"),
               boolean("DelFlag"),       code("CompanyCode"),     code("AreaCode", 10),  text("Address", 100),
               code("CaliberCode"),      code("WRKinds"),         code("PRKinds"),       money("PRPrice1")},
              k({"MeterNo"}));
    // The meter trees of the flow windows.
    t << view("V_Mon",
              QStringLiteral("SELECT R.MeterNo, M.FixAddr, M.CustID, F.CompCode AS CompanyCode FROM RE_Monitor R "
                             "JOIN CM_Meters M ON M.MeterNo = R.MeterNo JOIN CM_Files F ON F.CustID = M.CustID"),
              {code("MeterNo", 18), text("FixAddr", 100), code("CustID", 18), code("CompanyCode")},
              k({"MeterNo"}));
    // The views come last in the list, after RE_Monitor, which both of them select from.
    return t;
}

void seedPeriphery(MigrationContext& ctx) {
    // Meter first, then date, so that the readings of one meter over a span of days lie next to
    // each other in the index.
    runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_RE_Monitor_DATA_Meter ON RE_Monitor_DATA (MeterNo, ThisDate)"));
    // RE_DATA is not among the tables of this migration, so it must already exist. Here the month
    // leads, which serves a search over a whole period, with or without the company.
    runSql(ctx.db(), QStringLiteral("CREATE INDEX IX_RE_DATA_PeriodCompany ON RE_DATA (YearMonth, CompCode)"));
    // Adding and removing monitored meters are operations of the monitored-meter window.
    seedAdminFunction(ctx, 3019001, u"增加监控水表", 3019);
    seedAdminFunction(ctx, 3019002, u"删除监控水表", 3019);
}

} // namespace reading_periphery31_cpp
} // namespace

// The rights belong to window 3019 and are seeded together with the tables, so a database at
// version 31 has both or neither to look for.
Migration readingPeripheryMigration() {
    using namespace reading_periphery31_cpp;
    return Migration{31, QStringLiteral("flow meters, supply statistics, rights of monitored meters"), peripheryTables(),
                     seedPeriphery};
}

} // namespace aq::server
