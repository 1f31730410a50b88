/*
 * Holds the schema as data and answers questions about it. Each area supplies a Migration with a
 * version, table descriptions and a seed step; migrations() gathers and sorts them, and
 * Catalog::current() folds their tables into one catalog for lookups by name. The tables, views
 * and first rows of version 1 are also built here. The shared lists are function-local statics,
 * made on first use and not changed afterwards, so references and pointers into them stay valid
 * while the program runs normally.
 */
#include "platform/appserver/schema/Schema.h"
#include "platform/appserver/schema/Core3.h"
#include "platform/appserver/schema/Rights4.h"
#include "platform/appserver/schema/Pickers6.h"
#include "platform/appserver/schema/Security7.h"
#include "platform/appserver/schema/AdminTools10.h"
#include "platform/appserver/schema/TextSearch8.h"
#include "platform/appserver/schema/Printing.h"
#include "platform/appserver/schema/Projects14.h"
#include "platform/appserver/schema/Reading16.h"
#include "platform/appserver/schema/ReadingBase20.h"
#include "platform/appserver/schema/MonthEnd29.h"
#include "platform/appserver/schema/BankRuns39.h"
#include "platform/appserver/schema/MasterMeters24.h"
#include "platform/appserver/schema/ReadingPeriphery31.h"
#include "platform/appserver/schema/BillMng38.h"
#include "platform/appserver/schema/Adjust32.h"
#include "platform/appserver/schema/Sanitation33.h"
#include "platform/appserver/schema/Advance40.h"
#include "platform/appserver/schema/HistoryIndexes45.h"
#include "platform/appserver/schema/Security49.h"
#include "platform/appserver/schema/Periods44.h"
#include "platform/appserver/schema/Bank18.h"
#include "platform/appserver/schema/ReadingCharges25.h"
#include "platform/appserver/schema/Stock28.h"
#include "platform/appserver/schema/ProjectsII30.h"
#include "platform/appserver/schema/Lookups.h"
#include "platform/appserver/schema/Money12.h"
#include "platform/appserver/schema/Posting13.h"
#include "platform/appserver/schema/Counter27.h"
#include "platform/appserver/schema/ChargeFollowUps36.h"
#include "platform/appserver/schema/Checkout37.h"
#include "platform/appserver/schema/Consign41.h"
#include "platform/appserver/schema/BankReturns42.h"
#include "platform/appserver/schema/CustFiles11.h"
#include "platform/appserver/schema/CustBatch17.h"
#include "platform/appserver/schema/CustOrders19.h"
#include "platform/appserver/schema/MeterOrders21.h"
#include "platform/appserver/schema/Tariffs15.h"
#include "platform/appserver/schema/CodeCollation48.h"

#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

#include <algorithm>

#include <QDate>
#include <QDateTime>

namespace aq::server {

// Several column kinds share one field type: Code and Text both become String, Money and Numeric
// both become Decimal. The switch has no default branch, so a compiler that checks enum switches
// can point out a new kind that has no case.
FieldType ColumnDef::fieldType() const {
    switch (kind) {
    case ColKind::Code:
    case ColKind::Text:
        return FieldType::String;
    case ColKind::Memo:
        return FieldType::Memo;
    case ColKind::SmallInt:
        return FieldType::SmallInt;
    case ColKind::Int:
        return FieldType::Integer;
    case ColKind::BigInt:
        return FieldType::LargeInt;
    case ColKind::Bool:
        return FieldType::Boolean;
    case ColKind::Money:
    case ColKind::Numeric:
        return FieldType::Decimal;
    case ColKind::Float:
        return FieldType::Float;
    case ColKind::Date:
        return FieldType::Date;
    case ColKind::DateTime:
        return FieldType::DateTime;
    case ColKind::Time:
        return FieldType::Time;
    case ColKind::Blob:
        return FieldType::Blob;
    case ColKind::AutoInc:
        return FieldType::AutoInc;
    }
    // Reached only by a kind that has no case above; it is then treated as a string.
    return FieldType::String;
}

// Names are compared without regard to case and the first match wins. The pointer leads into this
// table's own column list, so it must not be used after the TableDef is gone or its columns have
// been changed.
const ColumnDef* TableDef::column(const QString& n) const {
    for (const ColumnDef& c : columns)
        if (c.name.compare(n, Qt::CaseInsensitive) == 0)
            return &c;
    // An unknown name gives null, which callers have to test for, as view() does below.
    return nullptr;
}

// Combines what the column says about itself with what only its table knows, namely whether it is
// a view and which columns form the key. The column is not checked to belong to this table.
FieldDef TableDef::field(const ColumnDef& c) const {
    FieldDef f;
    f.name = c.name;
    f.type = c.fieldType();
    // Only character columns pass on their length: a text column of 50 gives 50, a Money column
    // gives 0. Precision and scale are not carried over here.
    f.size = (c.kind == ColKind::Code || c.kind == ColKind::Text) ? c.size : 0;
    // Required means that whoever writes a row must supply the value. The database numbers an
    // auto-increment column itself and fills in a default, so a not-null column with default 0 is
    // not required.
    f.required = c.notNull && c.kind != ColKind::AutoInc && c.defaultSql.isEmpty();
    // In a view no column can be edited, whatever its kind; in a table only the auto-increment
    // column is closed to writing.
    f.readOnly = isView || c.kind == ColKind::AutoInc;
    // A key may have several columns, and each of them is marked: in SY_UserGroups both
    // sugUserCode and sugGroupCode become key fields.
    for (const QString& k : primaryKey)
        if (k.compare(c.name, Qt::CaseInsensitive) == 0)
            f.inKey = true;
    return f;
}

// Tables are filed under their lower-case name. A name that comes again replaces the earlier
// definition as a whole and no columns are merged, so a later migration that lists a table again
// has to state all of its columns.
void Catalog::add(const TableDef& t) {
    const QString key = t.name.toLower();
    // This test has to come before the insert, which would make it false every time. It records a
    // name once, at its first appearance, so a redefined table keeps its place and is not returned
    // twice by tables().
    if (!m_tables.contains(key))
        m_order << key;
    m_tables.insert(key, t);
}

// The name is matched in any case. The pointer leads into the catalog's map and is null for an
// unknown table; a later add() on the same catalog may make it invalid.
const TableDef* Catalog::table(const QString& name) const {
    auto it = m_tables.constFind(name.toLower());
    return it == m_tables.cend() ? nullptr : &it.value();
}

QList<const TableDef*> Catalog::tables() const {
    QList<const TableDef*> out;
    // Walks the order list and not the map, so the tables come out as they were first added. add()
    // writes both containers, so each key listed here is found in the map.
    for (const QString& k : m_order)
        out << &m_tables.find(k).value();
    return out;
}

// The one catalog shared by all callers, built on the first call from the complete list of
// migrations.
const Catalog& Catalog::current() {
    static const Catalog catalog = [] {
        Catalog c;
        // Migrations arrive in ascending version, so when two of them describe the same table the
        // newer description stays. Only their table lists count: a column that a seed step adds by
        // ALTER TABLE does not reach the catalog this way.
        for (const Migration& m : migrations())
            for (const TableDef& t : m.tables)
                c.add(t);
        return c;
    }();
    return catalog;
}

// This is the highest version number, not the number of migrations. It relies on migrations()
// being sorted, so that the last entry is the newest.
int currentSchemaVersion() { return migrations().isEmpty() ? 0 : migrations().last().version; }

// The included list is pasted between the braces, so it may hold nothing but FunctionSeed
// initialisers separated by commas. seedVersion1 writes these entries into the database.
const QList<FunctionSeed>& functionSeeds() {
    static const QList<FunctionSeed> seeds = {
#include "platform/appserver/schema/FunctionList.inc"
    };
    return seeds;
}

namespace {
namespace schema_cpp {

using namespace columns;

// Describes the table of program settings, which seedVersion1 fills with a single row. The columns
// are appended step by step, because runs of one kind alternate with single columns and numbered
// series.
TableDef syParams() {
    QList<ColumnDef> c{integer("RecNo")};
    // The lambda appends straight to c, so the order of the calls below is the order of the
    // columns. Each integer gets the default 0, so an insert that names only some of them leaves
    // the others at 0.
    auto ints = [&c](std::initializer_list<const char*> names) {
        for (const char* n : names)
            c << integer(n, "0");
    };
    auto bools = [&c](std::initializer_list<const char*> names) {
        for (const char* n : names)
            c << boolean(n);
    };
    ints({"CompLen", "AreaLen", "BooksLen", "RecSeq", "RecInc", "CustNoFmt"});
    c << text("CustNoMask", 20);
    ints({"MeterIDFmt", "MeterSeqLen", "ChangRule", "PriceRule", "CardRule", "ChangCycle"});
    bools({"RE_Except", "RE_Except1", "RE_Except2", "RE_Except3", "RE_Except5"});
    ints({"RE_Compare", "RE_CompMonth"});
    c << numeric("RE_Percent", 18, 4);
    ints({"RE_Audit", "RE_MinTon", "RE_Date", "wQtyScale", "wPriceScale", "wTotalScale", "wBillType"});
    bools({"pToll"});
    ints({"pQtyScale", "pPriceScale", "pTotalScale", "pBillType"});
    bools({"WSToll"});
    ints({"sQtyScale", "sPriceScale", "sTotalScale", "sBillType"});
    // The text behind qPrintable lives only until the end of this statement, so the name has to be
    // taken over by the column helper within it. The same holds for the numbered columns that
    // follow.
    for (int i = 1; i <= 10; ++i)
        c << boolean(qPrintable(QStringLiteral("aToll%1").arg(i)));
    for (int i = 1; i <= 10; ++i)
        c << text(qPrintable(QStringLiteral("aName%1").arg(i)), 20);
    // Gives fifteen columns, grouped by prefix: aQtyScale1 to aQtyScale5, then the price and the
    // total scales. These series stop at 5, while the toll, name and bill type series run to 10.
    for (const char* p : {"aQtyScale", "aPriceScale", "aTotalScale"})
        for (int i = 1; i <= 5; ++i)
            c << integer(qPrintable(QString::fromLatin1(p) + QString::number(i)), "0");
    for (int i = 1; i <= 10; ++i)
        c << integer(qPrintable(QStringLiteral("aBillType%1").arg(i)), "0");
    bools({"TM_InvMng", "TM_InvWR", "TM_InvPR", "TM_InvWS"});
    ints({"TM_BalancesBillType"});
    bools({"TM_RadVAT"});
    ints({"TM_WCount", "TM_PCount"});
    bools({"LFMax", "TM_ReFoundCanMinus", "TM_HintType", "TM_HintOther", "TM_HintVAT"});
    ints({"TM_ChargeDate", "TM_Day"});
    c << money("TM_MinusAdv");
    ints({"Adv_Oddment"});
    bools({"TM_LFfont", "TM_ReCalcFront"});
    ints({"BK_SumKinds"});
    bools({"TM_LFbank"});
    ints({"BK_LFType", "Adv_Condition"});
    c << money("Adv_ConTotail") << numeric("Adv_ConRatio", 18, 4);
    bools({"TM_LFadv", "TM_Toller"});
    ints({"ChangHint", "cLessQty"});
    bools({"RE_Except4"});
    ints({"RE_Loss"});
    bools({"RE_Minus", "RE_Add", "RE_Derate", "RE_Forfeit", "TM_Oddment"});
    return table("SY_Params", c, {QStringLiteral("RecNo")});
}

// A view's columns take their metadata from the tables they come from.
TableDef view(const char* name, const QString& sql, const QList<std::pair<const TableDef*, QStringList>>& sources,
              QList<ColumnDef> extra = {}, QStringList key = {}) {
    // The definition starts empty and is filled by copying columns from the source tables, so a
    // change to a table column's kind or length also reaches the views built on it.
    TableDef v;
    v.name = QString::fromLatin1(name);
    v.isView = true;
    v.viewSql = sql;
    v.primaryKey = std::move(key);
    // The columns follow the order of the sources and, within each source, the order of the names
    // given.
    for (const auto& [t, cols] : sources) {
        for (const QString& col : cols) {
            if (col == QStringLiteral("*")) {
                for (ColumnDef c : t->columns) {
                    // A view doesn't number rows itself, so the column is passed on as a plain
                    // integer, as slLogID is in V_SY_Logs. The loop works on a copy, which leaves
                    // the source table's own column unchanged.
                    if (c.kind == ColKind::AutoInc)
                        c.kind = ColKind::Int;
                    v.columns << c;
                }
            } else if (const ColumnDef* c = t->column(col)) {
                // A column asked for by name is copied as it stands, its kind included. A name
                // that the source table doesn't have adds no column.
                v.columns << *c;
            }
        }
    }
    // Takes the columns that no source table can describe, such as a constant in the SELECT. They
    // go to the end of the list.
    v.columns << extra;
    return v;
}

// Writes the first rows: head company, groups, functions, the system user, version, settings and
// the first month. These are plain inserts with no test for existing rows, so they rely on the
// tables being empty.
void seedVersion1(MigrationContext& ctx) {
    // The same code goes into the company row, the system user's company and the first month's
    // row; the three belong together only while the codes agree.
    const QString head = QString::fromLatin1(kHeadCompany);
    ctx.exec(QStringLiteral("INSERT INTO SY_Company (coParentNo, coCompanyCode, coCompanyName, coShortName, coDel) "
                            "VALUES (0, :c, :n, :s, 0)"),
             {{QStringLiteral("c"), head}, {QStringLiteral("n"), QStringLiteral("总公司")}, {QStringLiteral("s"), QStringLiteral("总公司")}});
    // One statement with named parameters serves both groups. The root group has no parent, and
    // the administrators are placed below it by naming its code as theirs.
    const QString groupSql = QStringLiteral("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, "
                                            "sgGroupType, sgDesc) VALUES (:c, :n, :p, :t, '')");
    ctx.exec(groupSql, {{QStringLiteral("c"), QString::fromLatin1(kRootGroup)},
                        {QStringLiteral("n"), QStringLiteral("全部操作员")},
                        {QStringLiteral("p"), QString()},
                        {QStringLiteral("t"), QStringLiteral("管理")}});
    ctx.exec(groupSql, {{QStringLiteral("c"), QString::fromLatin1(kAdminGroup)},
                        {QStringLiteral("n"), QStringLiteral("系统管理员")},
                        {QStringLiteral("p"), QString::fromLatin1(kRootGroup)},
                        {QStringLiteral("t"), QStringLiteral("管理")}});
    // Each function gets two rows, one that describes it and one that grants it to the
    // administrators' group. A function added to the list later reaches only databases that are
    // created after that; existing ones need a migration that seeds it.
    for (const FunctionSeed& f : functionSeeds()) {
        const QVariantMap p{{QStringLiteral("c"), f.code},
                            {QStringLiteral("n"), QString::fromUtf16(f.name)},
                            {QStringLiteral("t"), f.top}};
        ctx.exec(QStringLiteral("INSERT INTO SY_Func (sfFunCode, sfFunName, sfTopFunCode, sfIsFunction, sfDesc) "
                                "VALUES (:c, :n, :t, 1, '')"),
                 p);
        ctx.exec(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES (:g, :c)"),
                 {{QStringLiteral("g"), QString::fromLatin1(kAdminGroup)}, {QStringLiteral("c"), f.code}});
    }
    // "system" names the server's own work (the to-do list asks as it); it
    // has no password hash, so nobody can log in as it.
    ctx.exec(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, suStates, "
                            "suChangePSWSelf, suCompanyLists) VALUES (:c, :n, NULL, '', :co, 0, 0, '')"),
             {{QStringLiteral("c"), QString::fromLatin1(kSystemCode)},
              {QStringLiteral("n"), QStringLiteral("系统")},
              {QStringLiteral("co"), head}});
    ctx.exec(QStringLiteral("INSERT INTO SY_Versions (RecNo, VerType, MinClientVersion) VALUES (1, 1, '')"));
    // Settings not named here fall back on their column defaults. The values go by position: the
    // three scale groups w, p and s each receive 0, 2, 2, TM_Day receives 1 and RE_Percent 30.
    ctx.exec(QStringLiteral("INSERT INTO SY_Params (RecNo, CompLen, AreaLen, BooksLen, RecSeq, RecInc, CustNoFmt, "
                            "wQtyScale, wPriceScale, wTotalScale, pQtyScale, pPriceScale, pTotalScale, sQtyScale, "
                            "sPriceScale, sTotalScale, TM_Day, TM_MinusAdv, Adv_ConTotail, Adv_ConRatio, RE_Percent) "
                            "VALUES (1, 2, 2, 3, 3, 1, 1, 0, 2, 2, 0, 2, 2, 0, 2, 2, 1, 0, 0, 0, 30)"));
    // The date is taken once and reused, so the year, month and first day can't disagree if
    // midnight passes during the seeding.
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    // Opens the current month for the head company as started and not yet checked. Year 2024 and
    // month 2 give YearMonth 202402. The end is found by going one month on from the first day and
    // one day back, so it is right for months of any length, here the 29th; it is stored as the
    // start of that day.
    ctx.exec(QStringLiteral("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, BeginDate, EndDate, IsStart, "
                            "StartDate, StartUser, IsCheck, BackDesc) VALUES (:c, :y, :ym, :b, :e, 1, :s, :u, 0, '')"),
             {{QStringLiteral("c"), head},
              {QStringLiteral("y"), today.year()},
              {QStringLiteral("ym"), today.year() * 100 + today.month()},
              {QStringLiteral("b"), first.startOfDay()},
              {QStringLiteral("e"), first.addMonths(1).addDays(-1).startOfDay()},
              {QStringLiteral("s"), QDateTime::currentDateTime()},
              {QStringLiteral("u"), QString::fromLatin1(kSystemCode)}});
}

// Each table is a named static because the views further down take their column metadata from
// these objects by address. view() copies the columns, so the finished views don't depend on those
// addresses.
QList<TableDef> version1Tables() {
    static const TableDef company = table("SY_Company",
        {autoinc("coRecNo"), integer("coParentNo", "1"), codeNN("coCompanyCode", 10), textNN("coCompanyName", 50),
         textNN("coShortName", 20), text("coEnglishName", 50), text("coAddress", 100), text("coTel", 50),
         text("coFax", 50), text("coWWW", 100), text("coEMail", 100), text("coBankAccount", 50), text("coBank", 50),
         text("coBankName", 100), text("coDesc", 800), boolean("coDel")},
        {QStringLiteral("coRecNo")}, {{QStringLiteral("coCompanyCode")}});
    static const TableDef func = table("SY_Func",
        {integer("sfFunCode"), text("sfFunName", 50), integer("sfTopFunCode", "0"), boolean("sfIsFunction", "1"),
         text("sfDesc", 100)},
        {QStringLiteral("sfFunCode")});
    static const TableDef groupFunc = table("SY_GroupFunc", {codeNN("sgfGroupCode", 10), integer("sgfFunCode")},
        {QStringLiteral("sgfGroupCode"), QStringLiteral("sgfFunCode")});
    static const TableDef groups = table("SY_Groups",
        {codeNN("sgGroupCode", 10), text("sgGroupName", 50), code("sgGroupParent", 10), text("sgGroupType", 20),
         text("sgDesc", 100)},
        {QStringLiteral("sgGroupCode")});
    static const TableDef logs = table("SY_Logs",
        {autoinc("slLogID"), integer("slType", "0"), datetime("slDate"), code("slUserCode", 20), integer("slFunCode", "0"),
         text("slSeteName", 50), text("slWorkIP", 50), text("slDesc", 300)},
        {QStringLiteral("slLogID")});
    // Company and month form a further key beside RecNo, as each company opens and closes its
    // months on its own.
    static const TableDef month = table("SY_MonthCheck",
        {autoinc("RecNo"), codeNN("CompCode", 20), integer("Year"), integer("YearMonth"), datetime("BeginDate"),
         datetime("EndDate"), boolean("IsStart"), datetime("StartDate"), code("StartUser", 20), boolean("IsCheck"),
         datetime("CheckDate"), text("CheckUser", 50), text("BackDesc", 250)},
        {QStringLiteral("RecNo")}, {{QStringLiteral("CompCode"), QStringLiteral("YearMonth")}});
    static const TableDef params = syParams();
    static const TableDef reports = table("SY_Reports",
        {autoinc("ID"), text("FrmName", 50), text("RepTitle", 50), text("ReportPath", 255), boolean("IsDefault"),
         boolean("Preview"), code("CompCode", 50), boolean("ShowProgress"), boolean("ShowPrintDialog"),
         boolean("IsSaveDB"), datetime("UpdateTime"), blob("Report")},
        {QStringLiteral("ID")});
    static const TableDef tableColumns = table("SY_TableColumns",
        {autoinc("stcID"), text("stcTableName", 50), smallint("stcColSequence"), text("stcColumnName", 50),
         text("stcColumnDesc", 100), text("stcDesc", 1000), boolean("stcPK"), text("stcType", 20), integer("stcLength"),
         integer("stcPrec"), integer("stcScale"), boolean("stcIsNullable"), text("stcDefault", 100)},
        {QStringLiteral("stcID")});
    static const TableDef tables = table("SY_Tables",
        {autoinc("stID"), integer("stParentID", "0"), text("stTableName", 50), text("stTableDesc", 100),
         text("stDesc", 2000)},
        {QStringLiteral("stID")});
    // User and function together are the key, so a right granted directly to a user is stored once
    // at most. SY_GroupFunc does the same for groups.
    static const TableDef userFunc = table("SY_UserFunc", {codeNN("sufUserCode", 20), integer("sufFunCode")},
        {QStringLiteral("sufUserCode"), QStringLiteral("sufFunCode")});
    static const TableDef userGroups = table("SY_UserGroups",
        {codeNN("sugUserCode", 20), codeNN("sugGroupCode", 10), text("sugUserName", 50),
         text("sugGroupName", 50)},
        {QStringLiteral("sugUserCode"), QStringLiteral("sugGroupCode")});
    static const TableDef users = table("SY_Users",
        {codeNN("suUserCode", 20), text("suUserName", 50), text("suPassword", 255), text("suDesc", 100),
         code("suComanyCode", 10), boolean("suStates"), boolean("suChangePSWSelf", "1"), text("suCompanyLists", 3000)},
        {QStringLiteral("suUserCode")});
    static const TableDef versions = table("SY_Versions",
        {integer("RecNo"), integer("VerType", "1"), text("MinClientVersion", 20)}, {QStringLiteral("RecNo")});
    static const TableDef client = table("SY_Client",
        {autoinc("RecNo"), text("SiteName", 50), text("WorkIP", 50), text("MacNo", 20), boolean("Disable"),
         text("clDesc", 100), datetime("LastLogin")},
        {QStringLiteral("RecNo")});
    static const TableDef online = table("SY_Online",
        {textNN("SessionID", 64), codeNN("UserCode", 20), text("WorkIP", 50), text("MacNo", 20),
         text("SiteName", 50), text("ClientVersion", 20), datetime("LoginTime"), datetime("LastSeen"),
         text("ServerName", 100)},
        {QStringLiteral("SessionID")});
    // The key joins the user code with the site key, so failed logins of one user are counted
    // separately for each site key.
    static const TableDef loginFails = table("SY_LoginFails",
        {codeNN("UserCode", 20), textNN("SiteKey", 200), integer("Fails", "0"), datetime("LastTime")},
        {QStringLiteral("UserCode"), QStringLiteral("SiteKey")});

    // The stored password is not selected; a constant takes its place under the same column name,
    // so readers of the view still find the column. A user in several groups appears once for each
    // group, and a user in none appears once with null group columns, which is why no key is
    // given.
    const TableDef vUsers = view("V_Users",
        QStringLiteral("SELECT u.suUserCode, u.suUserName, '' AS suPassword, u.suStates, u.suDesc, u.suComanyCode, "
                       "u.suChangePSWSelf, u.suCompanyLists, c.coCompanyCode, c.coCompanyName, c.coParentNo, "
                       "g.sgGroupCode, g.sgGroupName, g.sgGroupType "
                       "FROM SY_Users u LEFT JOIN SY_Company c ON c.coCompanyCode = u.suComanyCode "
                       "LEFT JOIN SY_UserGroups ug ON ug.sugUserCode = u.suUserCode "
                       "LEFT JOIN SY_Groups g ON g.sgGroupCode = ug.sugGroupCode"),
        {{&users, {QStringLiteral("suUserCode"), QStringLiteral("suUserName"), QStringLiteral("suPassword"),
                   QStringLiteral("suStates"), QStringLiteral("suDesc"), QStringLiteral("suComanyCode"),
                   QStringLiteral("suChangePSWSelf"), QStringLiteral("suCompanyLists")}},
         {&company, {QStringLiteral("coCompanyCode"), QStringLiteral("coCompanyName"), QStringLiteral("coParentNo")}},
         {&groups, {QStringLiteral("sgGroupCode"), QStringLiteral("sgGroupName"), QStringLiteral("sgGroupType")}}});
    // The star stands for all columns in both places, the SQL and the metadata, so a column added
    // to the definition of SY_Logs appears in the view's description without a change here.
    const TableDef vLogs = view("V_SY_Logs", QStringLiteral("SELECT * FROM SY_Logs"), {{&logs, {QStringLiteral("*")}}},
                                {}, {QStringLiteral("slLogID")});
    // Pairs each described table with its described columns by table name; a table that has no
    // column rows doesn't appear. DataBaseName is a constant in the SELECT with no source column,
    // so it is passed as an extra one and stands last in the metadata though first in the SQL.
    const TableDef vDicts = view("V_DataDicts",
        QStringLiteral("SELECT 'Aquabill' AS DataBaseName, t.stID, t.stTableName, t.stTableDesc, t.stDesc, "
                       "c.stcID, c.stcTableName, c.stcColSequence, c.stcColumnName, c.stcColumnDesc, c.stcDesc, "
                       "c.stcPK, c.stcType, c.stcLength, c.stcPrec, c.stcScale, c.stcIsNullable, c.stcDefault "
                       "FROM SY_Tables t JOIN SY_TableColumns c ON c.stcTableName = t.stTableName"),
        {{&tables, {QStringLiteral("stID"), QStringLiteral("stTableName"), QStringLiteral("stTableDesc"),
                    QStringLiteral("stDesc")}},
         {&tableColumns, {QStringLiteral("*")}}},
        {text("DataBaseName", 128)}, {QStringLiteral("stcID")});
    // The views stand after the tables that they select from.
    return {company, func, groupFunc, groups, logs, month, params, reports, tableColumns, tables, userFunc, userGroups,
            users, versions, client, online, loginFails, vUsers, vLogs, vDicts};
}

} // namespace schema_cpp
} // namespace

// The list is built once, on the first call, and handed out by reference. The catalog and the
// current version both derive from it, so they can't disagree about which migrations exist.
const QList<Migration>& migrations() {
    using namespace schema_cpp;
    // Kept in ascending version order whatever order they are listed in,
    // so areas can add theirs independently; a version taken twice is a
    // programming error caught on the first call.
    static const QList<Migration> list = [] {
        // A new area needs its header included above and its function called here. A migration
        // that is not in this list is unknown to the catalog and to currentSchemaVersion().
        QList<Migration> l = {
            Migration{1, QStringLiteral("administration tables, sessions, portable functions"), version1Tables(),
                      seedVersion1},
            lookupTablesMigration(),
            coreTablesMigration(),
            rightsCommandsMigration(),
            printingMigration(),
            pickersMigration(),
            securityMigration(),
            adminToolsMigration(),
            moneyCoreMigration(),
            postingRightsMigration(),
            custFilesMigration(),
            projectsMigration(),
            tariffsMigration(),
            custOrdersMigration(),
            textSearchMigration(),
            readingMigration(),
            custBatchMigration(),
            readingBaseMigration(),
            bankFilesMigration(),
            monthEndMigration(),
            meterOrdersMigration(),
            masterMetersMigration(),
            readingChargesMigration(),
            counterMigration(),
            stockMigration(),
            projectsIIMigration(),
            readingPeripheryMigration(),
            chargeFollowUpsMigration(),
            checkoutMigration(),
            consignMigration(),
            billMngMigration(),
            adjustMigration(),
            sanitationMigration(),
            bankRunsMigration(),
            advanceMigration(),
            historyIndexesMigration(),
            bankReturnsMigration(),
            heldNumbersMigration(),
            codeCollationMigration(),
            periodsMigration(),
        };
        // The order matters to others: the catalog lets the later entry win, and
        // currentSchemaVersion() reads the last one.
        std::sort(l.begin(), l.end(), [](const Migration& a, const Migration& b) { return a.version < b.version; });
        // Sorting has put equal versions side by side, so comparing each entry with the one before
        // it is enough: 12, 13, 13 is caught at the third entry. qFatal ends the program, so a
        // list with a repeated version is not returned.
        for (qsizetype i = 1; i < l.size(); ++i)
            if (l[i].version == l[i - 1].version)
                qFatal("schema migration %d is listed twice", l[i].version);
        return l;
    }();
    return list;
}

} // namespace aq::server
