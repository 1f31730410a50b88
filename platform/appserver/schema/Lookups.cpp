#include "platform/appserver/schema/Lookups.h"

#include "platform/appserver/schema/Migrator.h"

namespace aq::server {
namespace {

// Texts without a stated width are 20 characters wide.
constexpr int kDefaultText = 20;

ColumnDef col(const char* n, ColKind kind, int size = 0, int precision = 0, int scale = 0,
              bool notNull = false, const char* def = nullptr) {
    return {QString::fromLatin1(n),
            kind,
            size,
            precision,
            scale,
            notNull,
            def ? QString::fromLatin1(def) : QString()};
}
ColumnDef code(const char* n, int size = kDefaultText) {
    return col(n, ColKind::Code, size);
}
ColumnDef codeNN(const char* n, int size = kDefaultText) {
    return col(n, ColKind::Code, size, 0, 0, true);
}
ColumnDef text(const char* n, int size = kDefaultText) {
    return col(n, ColKind::Text, size);
}
ColumnDef textNN(const char* n, int size) {
    return col(n, ColKind::Text, size, 0, 0, true);
}
ColumnDef integer(const char* n, const char* def = nullptr) {
    return col(n, ColKind::Int, 0, 0, 0, false, def);
}
ColumnDef key(const char* n) {
    return col(n, ColKind::Int, 0, 0, 0, true);
}
ColumnDef autoinc(const char* n) {
    return col(n, ColKind::AutoInc, 0, 0, 0, true);
}
ColumnDef boolean(const char* n, const char* def = "0") {
    return col(n, ColKind::Bool, 0, 0, 0, false, def);
}
ColumnDef money(const char* n) {
    return col(n, ColKind::Money, 0, 19, 4);
}
ColumnDef numeric(const char* n, int p, int s) {
    return col(n, ColKind::Numeric, 0, p, s);
}

TableDef table(const char* name, QList<ColumnDef> cols, QStringList primaryKey,
               QList<QStringList> uniques = {}) {
    TableDef t;
    t.name = QString::fromLatin1(name);
    t.columns = std::move(cols);
    t.primaryKey = std::move(primaryKey);
    t.uniques = std::move(uniques);
    return t;
}

TableDef view(const char* name, const char* sql, QList<ColumnDef> cols, QStringList primaryKey) {
    TableDef v = table(name, std::move(cols), std::move(primaryKey));
    v.isView = true;
    v.viewSql = QString::fromUtf8(sql);
    return v;
}

QStringList k(std::initializer_list<const char*> names) {
    QStringList out;
    for (const char* n : names)
        out << QString::fromLatin1(n);
    return out;
}

QList<TableDef> lookupTables() {
    QList<TableDef> t;
    t << table("CM_Area",
               {autoinc("RecNo"), code("AreaCode", 10), textNN("AreaName", 50), text("AreaDesc", 200),
                code("CompCode")},
               k({"RecNo"}), {k({"CompCode", "AreaCode"})});
    t << table("CM_Books",
               {autoinc("RecNo"), code("AreaCode", 10), code("BookCode", 10), text("BookName", 50),
                text("BookDesc", 200), code("EmpCode")},
               k({"RecNo"}), {k({"AreaCode", "BookCode"})});
    t << table("CM_SubArea",
               {autoinc("RecNo"), code("AreaCode", 10), text("AreaName", 50), text("AreaDesc", 200),
                code("CompanyCode"), code("CompCode")},
               k({"RecNo"}));
    t << table("CM_Caliber",
               {key("RecNo"), code("CaliberCode"), text("CaliberName", 50), integer("Diameter", "0"),
                integer("MaxTon", "0"), integer("MinTon", "0"), integer("PegTon", "0"),
                numeric("Multiple", 18, 4), boolean("Monitor"), text("CaliberDesc", 200)},
               k({"RecNo"}), {k({"CaliberCode"})});
    t << table("CM_Derate", {codeNN("DerateCode"), text("DerateName")}, k({"DerateCode"}));
    t << table("CM_Suppliers",
               {key("RecNo"), code("SupplierCode"), text("SuppliersName", 50), text("SuppliersDesc", 200)},
               k({"RecNo"}), {k({"SupplierCode"})});
    {
        QList<ColumnDef> c{autoinc("RecNo"), code("CompCode"), code("WRCode"),    textNN("WRName", 100),
                           money("WRPrice"), code("WRLFCode"), text("WRDesc", 50)};
        for (const char* n : {"ARPrice1", "ARPrice2", "ARPrice3", "ARPrice4"})
            c << money(n);
        for (const char* n : {"WRCode1", "WRCode2", "WRCode3"})
            c << code(n);
        for (const char* n : {"WRPrice1", "WRPrice2", "WRPrice3"})
            c << money(n);
        for (const char* n : {"WRRatio1", "WRRatio2", "WRRatio3"})
            c << numeric(n, 18, 4);
        t << table("CH_WRKinds", c, k({"RecNo"}), {k({"CompCode", "WRCode"})});
    }
    t << table("CH_PRKinds",
               {autoinc("RecNo"), code("CompCode"), code("PRCode"), textNN("PRName", 100), money("PRPrice1"),
                numeric("PRRatio1", 18, 4), code("PRLFCode1"), text("PRDesc", 50)},
               k({"RecNo"}), {k({"CompCode", "PRCode"})});
    {
        QList<ColumnDef> c{key("RecNo"), code("LevelsCode", 50), text("LevelName", 50)};
        for (const char* n : {"Qty1", "Qty2", "Qty3", "Qty4"})
            c << numeric(n, 18, 2);
        for (const char* n : {"Price1", "Price2", "Price3", "Price4"})
            c << money(n);
        c << text("LevelsDedc", 50) << integer("LeveType", "0") << integer("BaseType", "0")
          << integer("BaseNumber", "0") << numeric("BaseRatio", 18, 0) << integer("QtyScale", "0")
          << integer("PriceScale", "0") << code("CompCode");
        t << table("CH_WRLevels", c, k({"RecNo"}), {k({"CompCode", "LevelsCode"})});
    }
    t << table("RE_States",
               {autoinc("RecNo"), code("StateCode"), text("StateName", 50), text("StateDesc", 200),
                text("HTCode", 2), integer("FixFlag", "0")},
               k({"RecNo"}), {k({"StateCode"})});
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
    t << table("PR_MaterialType",
               {autoinc("RecNo"), integer("ParentID", "0"), text("TypeName", 50), text("TypeDesc", 250)},
               k({"RecNo"}));
    t << table("PR_States", {key("RecNo"), integer("iState"), text("StateName", 50)}, k({"RecNo"}));
    t << table("PR_NodesFrom",
               {key("RecNo"), text("NodesType", 50), boolean("Enabled", "1"), text("NodeFlag", 50)},
               k({"RecNo"}));
    t << table("PR_AuditType",
               {autoinc("RecNo"), text("AuditType", 50), text("AuditDesc", 250), boolean("Enabled", "1")},
               k({"RecNo"}));
    t << table("TM_Toll", {codeNN("TollCode"), text("TollKinds"), boolean("Isused", "1")}, k({"TollCode"}));
    t << table("BK_Banks",
               {key("RecNo"), code("BankCode", 20), text("BankName", 100), text("BankAdress", 100),
                text("BankContact", 50), text("BankTel", 50), text("BankDesc", 1000),
                boolean("IsDeduct", "1"), boolean("IsConsign"), money("OtherTotal")},
               k({"RecNo"}), {k({"BankCode"})});

    // Operators by the role of their groups.
    const QList<ColumnDef> staff{code("suUserCode"), text("suUserName", 50), code("suComanyCode", 10)};
    t << view("V_Recorder",
              "SELECT DISTINCT u.suUserCode, u.suUserName, u.suComanyCode FROM SY_Users u "
              "JOIN SY_UserGroups ug ON ug.sugUserCode = u.suUserCode "
              "JOIN SY_Groups g ON g.sgGroupCode = ug.sugGroupCode WHERE g.sgGroupType = '抄表'",
              staff, k({"suUserCode"}));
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
    for (const auto& [c, n] : codes) {
        const QVariantMap p{{QStringLiteral("c"), c},
                            {QStringLiteral("n"), QString::fromUtf16(n)},
                            {QStringLiteral("g"), QString::fromLatin1(kAdminGroup)}};
        ctx.exec(QStringLiteral(
                     "INSERT INTO SY_Func (sfFunCode, sfFunName, sfTopFunCode, sfIsFunction, sfDesc) "
                     "SELECT CAST(:c AS INTEGER), CAST(:n AS VARCHAR(50)), 1005, 1, '' WHERE NOT EXISTS "
                     "(SELECT 1 FROM SY_Func WHERE sfFunCode = :c)"),
                 p);
        ctx.exec(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) "
                                "SELECT CAST(:g AS VARCHAR(10)), CAST(:c AS INTEGER) WHERE NOT EXISTS "
                                "(SELECT 1 FROM SY_GroupFunc WHERE sgfGroupCode = :g AND sgfFunCode = :c)"),
                 p);
    }
}

} // namespace

Migration lookupTablesMigration() {
    return Migration{2, QStringLiteral("lookup tables cached at login and their views"), lookupTables(),
                     seedParameterRights};
}

} // namespace aq::server
