/*
 * Registers a fixed set of named SQL statements in the process-wide Catalogue, so that tests can
 * use them through the same catalogue as the program's own. Each entry starts with select() or
 * command() and chains its parameters, its order and the tables it may write. The work happens
 * once, however often the function is called; the TestDb constructor calls it before opening a
 * database, and the test server's main before serverMain.
 */
#include "tests/support/TestStatements.h"

#include "platform/catalog/StatementCatalog.h"

namespace aq::test {

// Registration sits in the initialiser of a local static, so it runs on the first call only and
// concurrent first callers wait for it. Each TestDb can therefore call this without declaring a
// name twice.
void declareTestStatements() {
    static const bool declared = [] {
        using namespace statements;
        Catalogue& c = Catalogue::instance();
        select(c, "Test.monthCheck", "SELECT * FROM SY_MonthCheck")
            .companyFree("test fixture");
        // The comparison is strict: a function whose code equals :min is left out.
        select(c, "Test.funcs", "SELECT sfFunCode, sfFunName FROM SY_Func WHERE sfFunCode > :min")
            .params("min:int")
            .order("sfFunCode");
        // The select returns RecNo because the write rule uses it as the key. Of the three rights
        // only the middle one is open to operators, as in Test.versionType.
        select(c, "Test.params", "SELECT TM_MinusAdv, RecNo FROM SY_Params")
            .writes("SY_Params", "RecNo", "TM_MinusAdv", kNobody, kAnyOperator, kNobody);
        // Changes the same column as Test.params, but as a direct command on the fixed row 1.
        command(c, "Test.setMinusAdv", "UPDATE SY_Params SET TM_MinusAdv = :v WHERE RecNo = 1").params("v:decimal");
        // One select may write two tables. A semicolon separates the columns of a compound key,
        // here group and function code.
        select(c, "Test.groups", "SELECT * FROM SY_Groups")
            .order("sgGroupCode")
            .writes("SY_Groups", "sgGroupCode", "", kAnyOperator, kAnyOperator, kAnyOperator)
            .writes("SY_GroupFunc", "sgfGroupCode;sgfFunCode", "", kAnyOperator, kAnyOperator, kAnyOperator);
        select(c, "Test.grants", "SELECT sgfGroupCode, sgfFunCode FROM SY_GroupFunc WHERE sgfGroupCode = :g")
            .params("g")
            .order("sgfFunCode")
            .writes("SY_GroupFunc", "sgfGroupCode;sgfFunCode", "", kAnyOperator, kAnyOperator, kAnyOperator);
        // getdate(), date_text() and add_days() are built into neither SQLite nor PostgreSQL, so
        // this runs only where the application translates or supplies them. It answers one row per
        // month period; a BeginDate of 2024-02-01 gives 2024-02-02 in n.
        select(c, "Test.portable",
               "SELECT year(getdate()) AS y, month(getdate()) AS m, date_text(getdate()) AS d, "
               "date_text(add_days(BeginDate, 1)) AS n FROM SY_MonthCheck")
            .companyFree("test fixture");
        // The last argument of writes names CompCode, the column that ties an area to its company.
        select(c, "Test.areas", "SELECT * FROM CM_Area")
            .order("AreaCode")
            .writes("CM_Area", "AreaCode", "", kAnyOperator, kAnyOperator, kAnyOperator, "CompCode")
            .companyFree("test fixture");
        // Same table and write rule as Test.areas, but with listed columns, so a column added to
        // CM_Area leaves this result unchanged.
        select(c, "Test.areaCard", "SELECT AreaCode, AreaName, AreaDesc, CompCode FROM CM_Area")
            .order("AreaCode")
            .writes("CM_Area", "AreaCode", "", kAnyOperator, kAnyOperator, kAnyOperator, "CompCode")
            .companyFree("test fixture");
        // A select that never ends (stop and cancel tests).
        select(c, "Test.endless",
               "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) AS n FROM c");
        select(c, "Test.versionType", "SELECT RecNo, VerType FROM SY_Versions WHERE RecNo = 1")
            .writes("SY_Versions", "RecNo", "VerType", kNobody, kAnyOperator, kNobody);
        select(c, "Test.users", "SELECT suUserCode FROM SY_Users WHERE suUserCode = :code").params("code")
            .companyFree("test fixture");
        // The sample heirs of the base windows.
        select(c, "Test.areaTree",
               "SELECT CAST(AreaCode AS VARCHAR(40)) AS NodeID, CAST('' AS VARCHAR(40)) AS ParentID, "
               "CAST(AreaName AS VARCHAR(60)) AS NodeName, CAST(AreaCode AS VARCHAR(40)) AS NodeArea, "
               "CAST('' AS VARCHAR(40)) AS NodeBook FROM CM_Area "
               "UNION ALL SELECT CAST(AreaCode || '-' || BookCode AS VARCHAR(40)), CAST(AreaCode AS VARCHAR(40)), "
               "CAST(BookName AS VARCHAR(60)), CAST(AreaCode AS VARCHAR(40)), CAST(BookCode AS VARCHAR(40)) "
               "FROM CM_Books")
            .order("NodeID")
            .companyFree("test fixture");
        // A book is keyed by area and book code together, the same pair that Test.areaTree joins
        // into a NodeID such as "A1-B2".
        select(c, "Test.books", "SELECT AreaCode, BookCode, BookName, BookDesc, EmpCode FROM CM_Books")
            .order("AreaCode;BookCode")
            .writes("CM_Books", "AreaCode;BookCode", "", kAnyOperator, kAnyOperator, kAnyOperator);
        select(c, "Test.operators", "SELECT suUserCode, suUserName, suComanyCode FROM SY_Users")
            .order("suUserCode")
            .companyFree("test fixture");
        // A document with two kinds of lines: the group itself, its grants and its members are
        // each writable through this one select.
        select(c, "Test.groupDoc", "SELECT sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc FROM SY_Groups")
            .order("sgGroupCode")
            .writes("SY_Groups", "sgGroupCode", "", kAnyOperator, kAnyOperator, kAnyOperator)
            .writes("SY_GroupFunc", "sgfGroupCode;sgfFunCode", "", kAnyOperator, kAnyOperator, kAnyOperator)
            .writes("SY_UserGroups", "sugUserCode;sugGroupCode", "", kAnyOperator, kAnyOperator, kAnyOperator);
        select(c, "Test.groupGrants", "SELECT sgfGroupCode, sgfFunCode FROM SY_GroupFunc")
            .order("sgfGroupCode;sgfFunCode")
            .writes("SY_GroupFunc", "sgfGroupCode;sgfFunCode", "", kAnyOperator, kAnyOperator, kAnyOperator);
        // Sorted by group first although the key names the user first; both mean the same pair.
        select(c, "Test.groupMembers", "SELECT sugGroupCode, sugUserCode, sugUserName FROM SY_UserGroups")
            .order("sugGroupCode;sugUserCode")
            .writes("SY_UserGroups", "sugUserCode;sugGroupCode", "", kAnyOperator, kAnyOperator, kAnyOperator);
        // The value carries no information; it only gives the static something to hold.
        return true;
    }();
    (void)declared;
}

} // namespace aq::test
