/*
 * Describes the code lists of the system (areas, books, calibers, price kinds, reading states, pay
 * kinds, banks) and the views over them as data for one migration step. lookupTables builds the
 * definitions with the column helpers, view() turning a table definition into a view, and
 * lookupTablesMigration packs them with seedParameterRights, which adds function rights through
 * the migration's context. Nothing is written to a database while the list is built. Several views
 * read SY_ tables that are not defined here and have to exist already.
 */
#include "platform/appserver/schema/Lookups.h"

#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

namespace aq::server {
namespace {
namespace lookups_cpp {

using namespace columns;

// Reuses table() for name, columns and key, then marks the result as a view and attaches its
// SELECT. Columns must be listed by hand to match what the SELECT yields; nothing here compares
// them. The text is decoded as UTF-8 because some views compare with Chinese words.
TableDef view(const char* name, const char* sql, QList<ColumnDef> cols, QStringList primaryKey) {
    TableDef v = table(name, std::move(cols), std::move(primaryKey));
    v.isView = true;
    v.viewSql = QString::fromUtf8(sql);
    return v;
}

// Views are appended after the tables they select from, and that order should be kept. Where RecNo
// is declared with autoinc an insert may leave it out; with integerNN the writer must supply it,
// as seedDemoData does for calibers, suppliers and banks.
QList<TableDef> lookupTables() {
    QList<TableDef> t;
    t << table("CM_Area",
               {autoinc("RecNo"), code("AreaCode", 10), textNN("AreaName", 50), text("AreaDesc", 200),
                code("CompCode")},
               k({"RecNo"}), {k({"CompCode", "AreaCode"})});
    // A book has no company column; its company is found through its area. EmpCode names the
    // reader and is what V_RE_Range joins to SY_Users.
    t << table("CM_Books",
               {autoinc("RecNo"), code("AreaCode", 10), code("BookCode", 10), text("BookName", 50),
                text("BookDesc", 200), code("EmpCode")},
               k({"RecNo"}), {k({"AreaCode", "BookCode"})});
    // Carries two company columns; seedDemoData fills both with the same code.
    t << table("CM_SubArea",
               {autoinc("RecNo"), code("AreaCode", 10), text("AreaName", 50), text("AreaDesc", 200),
                code("CompanyCode"), code("CompCode")},
               k({"RecNo"}));
    t << table("CM_Caliber",
               {integerNN("RecNo"), code("CaliberCode"), text("CaliberName", 50), integer("Diameter", "0"),
                integer("MaxTon", "0"), integer("MinTon", "0"), integer("PegTon", "0"),
                numeric("Multiple", 18, 4), boolean("Monitor"), text("CaliberDesc", 200)},
               k({"RecNo"}), {k({"CaliberCode"})});
    // Keyed by the code itself, without a RecNo, like RE_Novels and TM_Toll.
    t << table("CM_Derate", {codeNN("DerateCode"), text("DerateName")}, k({"DerateCode"}));
    t << table("CM_Suppliers",
               {integerNN("RecNo"), code("SupplierCode"), text("SuppliersName", 50), text("SuppliersDesc", 200)},
               k({"RecNo"}), {k({"SupplierCode"})});
    {
        // Numbered columns are appended in loops, and the order of appending is the order of the
        // definition: 7 columns here, then 4 prices, 3 codes, 3 prices and 3 ratios, 20 in all.
        QList<ColumnDef> c{autoinc("RecNo"), code("CompCode"), code("WRCode"),    textNN("WRName", 100),
                           money("WRPrice"), code("WRLFCode"), text("WRDesc", 50)};
        for (const char* n : {"ARPrice1", "ARPrice2", "ARPrice3", "ARPrice4"})
            c << money(n);
        for (const char* n : {"WRCode1", "WRCode2", "WRCode3"})
            c << code(n);
        for (const char* n : {"WRPrice1", "WRPrice2", "WRPrice3"})
            c << money(n);
        // Ratios are plain numbers with four decimals, unlike the prices, which use the money
        // type.
        for (const char* n : {"WRRatio1", "WRRatio2", "WRRatio3"})
            c << numeric(n, 18, 4);
        t << table("CH_WRKinds", c, k({"RecNo"}), {k({"CompCode", "WRCode"})});
    }
    t << table("CH_PRKinds",
               {autoinc("RecNo"), code("CompCode"), code("PRCode"), textNN("PRName", 100), money("PRPrice1"),
                numeric("PRRatio1", 18, 4), code("PRLFCode1"), text("PRDesc", 50)},
               k({"RecNo"}), {k({"CompCode", "PRCode"})});
    {
        QList<ColumnDef> c{integerNN("RecNo"), code("LevelsCode", 50), text("LevelName", 50)};
        // Quantities hold two decimals, and prices follow as money under the same numbers, 1 to 4.
        for (const char* n : {"Qty1", "Qty2", "Qty3", "Qty4"})
            c << numeric(n, 18, 2);
        for (const char* n : {"Price1", "Price2", "Price3", "Price4"})
            c << money(n);
        // BaseRatio has scale 0 and so holds whole numbers only. CompCode is appended last here,
        // although it leads the key below.
        c << text("LevelsDedc", 50) << integer("LeveType", "0") << integer("BaseType", "0")
          << integer("BaseNumber", "0") << numeric("BaseRatio", 18, 0) << integer("QtyScale", "0")
          << integer("PriceScale", "0") << code("CompCode");
        t << table("CH_WRLevels", c, k({"RecNo"}), {k({"CompCode", "LevelsCode"})});
    }
    t << table("RE_States",
               {autoinc("RecNo"), code("StateCode"), text("StateName", 50), text("StateDesc", 200),
                text("HTCode", 2), integer("FixFlag", "0")},
               k({"RecNo"}), {k({"StateCode"})});
    // CycleMonth is a comma-separated list of month numbers, such as 1,3,5,7,9,11; all twelve take
    // 26 characters, well within the 50.
    t << table("RE_Cycle",
               {autoinc("RecNo"), code("CycleCode", 20), text("CycleName", 50), text("CycleMonth", 50),
                integer("iMonth"), text("CycleDesc", 200)},
               k({"RecNo"}), {k({"CycleCode"})});
    t << table("RE_Novels", {codeNN("NovelCode"), text("NovelName")}, k({"NovelCode"}));
    t << table("RE_Sources",
               {autoinc("RecNo"), code("SourceCode", 20), textNN("SourceName", 50), text("SourceDesc", 100),
                code("CompCode", 20)},
               k({"RecNo"}), {k({"CompCode", "SourceCode"})});
    t << table("PR_Flows",
               {autoinc("RecNo"), text("FlowName", 50), text("FlowDesc", 250), boolean("Enabled", "1")},
               k({"RecNo"}));
    // ParentID refers to another row of the same table, which makes the types a tree; a row
    // inserted without one gets 0.
    t << table("PR_MaterialType",
               {autoinc("RecNo"), integer("ParentID", "0"), text("TypeName", 50), text("TypeDesc", 250)},
               k({"RecNo"}));
    t << table("PR_States", {integerNN("RecNo"), integer("iState"), text("StateName", 50)}, k({"RecNo"}));
    t << table("PR_NodesFrom",
               {integerNN("RecNo"), text("NodesType", 50), boolean("Enabled", "1"), text("NodeFlag", 50)},
               k({"RecNo"}));
    t << table("PR_AuditType",
               {autoinc("RecNo"), text("AuditType", 50), text("AuditDesc", 250), boolean("Enabled", "1")},
               k({"RecNo"}));
    // Isused defaults to 1, so a pay kind added without it counts as in use.
    t << table("TM_Toll", {codeNN("TollCode"), text("TollKinds"), boolean("Isused", "1")}, k({"TollCode"}));
    t << table("BK_Banks",
               {integerNN("RecNo"), code("BankCode", 20), text("BankName", 100), text("BankAdress", 100),
                text("BankContact", 50), text("BankTel", 50), text("BankDesc", 1000),
                boolean("IsDeduct", "1"), boolean("IsConsign"), money("OtherTotal")},
               k({"RecNo"}), {k({"BankCode"})});

    // Operators by the role of their groups.
    const QList<ColumnDef> staff{code("suUserCode"), text("suUserName", 50), code("suComanyCode", 10)};
    // DISTINCT is needed because an operator in two groups of this type would otherwise appear
    // twice, while suUserCode is declared as the key. The type is compared as text and must match
    // sgGroupType exactly, as the demo groups write it.
    t << view("V_Recorder",
              "SELECT DISTINCT u.suUserCode, u.suUserName, u.suComanyCode FROM SY_Users u "
              "JOIN SY_UserGroups ug ON ug.sugUserCode = u.suUserCode "
              "JOIN SY_Groups g ON g.sgGroupCode = ug.sugGroupCode WHERE g.sgGroupType = '抄表'",
              staff, k({"suUserCode"}));
    // Differs from V_Recorder only in the group type; an operator with groups of both types is in
    // both views.
    t << view("V_Toller",
              "SELECT DISTINCT u.suUserCode, u.suUserName, u.suComanyCode FROM SY_Users u "
              "JOIN SY_UserGroups ug ON ug.sugUserCode = u.suUserCode "
              "JOIN SY_Groups g ON g.sgGroupCode = ug.sugGroupCode WHERE g.sgGroupType = '收费'",
              staff, k({"suUserCode"}));
    t << view("V_Worker",
              "SELECT DISTINCT u.suUserCode, u.suUserName, u.suComanyCode FROM SY_Users u "
              "JOIN SY_UserGroups ug ON ug.sugUserCode = u.suUserCode "
              "JOIN SY_Groups g ON g.sgGroupCode = ug.sugGroupCode WHERE g.sgGroupType = '工程'",
              staff, k({"suUserCode"}));
    // A book is named across the system by area code, "-" and book code.
    t << view(
        "V_AreaBooks",
        "SELECT b.RecNo, a.AreaCode || '-' || b.BookCode AS AreaBook, a.AreaCode, b.BookCode, a.AreaName, "
        "b.BookName, a.CompCode AS CompanyCode, c.coCompanyName, b.EmpCode "
        "FROM CM_Books b JOIN CM_Area a ON a.AreaCode = b.AreaCode "
        "LEFT JOIN SY_Company c ON c.coCompanyCode = a.CompCode",
        {integer("RecNo"), text("AreaBook", 21), code("AreaCode", 10), code("BookCode", 10),
         text("AreaName", 50), text("BookName", 50), code("CompanyCode"), text("coCompanyName", 50),
         code("EmpCode")},
        k({"AreaBook"}));
    // The inner join to SY_Users drops a book whose EmpCode matches no operator, though
    // V_AreaBooks still shows it. The company comes from the operator here, not from the area.
    // AreaBook is 21 wide: two codes of up to 10 characters and the dash.
    t << view("V_RE_Range",
              "SELECT b.RecNo, u.suUserCode, u.suUserName, a.AreaCode || '-' || b.BookCode AS AreaBook, "
              "b.BookName, "
              "b.BookDesc, c.coCompanyName, u.suComanyCode "
              "FROM CM_Books b JOIN CM_Area a ON a.AreaCode = b.AreaCode "
              "JOIN SY_Users u ON u.suUserCode = b.EmpCode "
              "LEFT JOIN SY_Company c ON c.coCompanyCode = u.suComanyCode",
              {integer("RecNo"), code("suUserCode"), text("suUserName", 50), text("AreaBook", 21),
               text("BookName", 50), text("BookDesc", 200), text("coCompanyName", 50),
               code("suComanyCode", 10)},
              k({"RecNo"}));
    // Identity documents: a fixed list, the codes stored with customers.
    t << view("V_IDType",
              "SELECT '01' AS TypeCode, '身份证' AS IDType UNION ALL SELECT '02', '户口簿' "
              "UNION ALL SELECT '03', '护照' UNION ALL SELECT '04', '军官证' "
              "UNION ALL SELECT '05', '营业执照' UNION ALL SELECT '06', '组织机构代码证' "
              "UNION ALL SELECT '99', '其它'",
              {code("TypeCode"), text("IDType")}, k({"TypeCode"}));
    return t;
}

// The parameter editor's navigation (1005001) and its eight pages are
// granted like every other function; the administrators' group gets them.
void seedParameterRights(MigrationContext& ctx) {
    const QList<std::pair<int, const char16_t*>> codes = {
        {1005001, u"参数设置导航"}, {1005002, u"编码规则"}, {1005003, u"用户管理"},
        {1005004, u"抄表管理"},     {1005005, u"费用管理"}, {1005006, u"收费管理"},
        {1005007, u"营业厅收费"},   {1005008, u"银行业务"}, {1005009, u"预收款业务"}};
    // The parent 1005 is not added here, so it has to come from elsewhere.
    for (const auto& [c, n] : codes)
        seedAdminFunction(ctx, c, n, 1005);
}

} // namespace lookups_cpp
} // namespace

// The table definitions are built at this call, but seedParameterRights is only handed over as a
// function, to be called later with the migration's context.
Migration lookupTablesMigration() {
    using namespace lookups_cpp;
    return Migration{2, QStringLiteral("lookup tables cached at login and their views"), lookupTables(),
                     seedParameterRights};
}

} // namespace aq::server
