// Statements of the main program's core: the session start, the lookup
// caches written at login, the shared datasets of the data module, print
// templates, report menus, system parameters and the data module's
// one-statement wrappers.

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

namespace {

// Function codes of the windows whose data these statements change.
constexpr int kParams = 1005;      // 参数设置
constexpr int kPrintManage = 1008; // 打印管理
// The last three digits number an action within a window: 2009 * 1000 + 1 gives 2009001, the first
// action of window 2009, whose own code is the right of CM_Files.enquiry. The four-digit codes
// around it stand for a whole window.
constexpr int kWriteCard = 2009001; // 写卡 (customer picker, customer enquiry)
constexpr int kReadingRange = 3002; // 抄表任务分配
constexpr int kMasterMeters = 3005; // 总分表管理

// The two reads that serve the login are companyFree, because no company has been chosen yet that
// could narrow them. Both leave out the group columns (sgGroupCode, sgGroupName, sgGroupType), so
// DISTINCT folds view rows that differ only in the group into one row per operator. Adding a group
// column here would bring an operator with two groups back twice.
void sessionStatements(Catalogue& c) {
    // The operator's own row and the enabled operators, never a password.
    select(c, "V_Users.one",
           "SELECT DISTINCT suUserCode, suUserName, suStates, suDesc, suComanyCode, coCompanyName, coParentNo, "
           "suChangePSWSelf, suCompanyLists FROM V_Users WHERE suUserCode = :code")
        .params("code")
        .companyFree("an operator's own row, read at login to choose the session's company");
    select(c, "V_Users.enabled",
           "SELECT DISTINCT suUserCode, suUserName, suStates, suDesc, suComanyCode, coCompanyName, coParentNo, "
           "suChangePSWSelf, suCompanyLists FROM V_Users WHERE suStates = 0")
        .order("suUserCode")
        .companyFree("the login dialog's operator list, before a company is chosen");
    // Here the group columns are selected and there is no DISTINCT, so an operator can come back
    // in several rows, one for each group the view joins to him. A caller that counts operators
    // has to count suUserCode, not rows.
    select(c, "V_Users",
           "SELECT suUserCode, suUserName, suStates, suDesc, suComanyCode, suChangePSWSelf, suCompanyLists, "
           "coCompanyCode, coCompanyName, coParentNo, sgGroupCode, sgGroupName, sgGroupType FROM V_Users")
        .order("suComanyCode;suUserCode")
        .companyScope("suComanyCode");
    select(c, "SY_Company", "SELECT * FROM SY_Company").order("coCompanyCode");
    select(c, "SY_Company.one", "SELECT * FROM SY_Company WHERE coCompanyCode = :company").params("company:company");
    // The companies an operator may choose; the chooser narrows them to the
    // operator's list with a condition.
    select(c, "SY_Company.choices",
           "SELECT coCompanyCode, coShortName AS coCompanyName FROM SY_Company WHERE COALESCE(coDel, 0) <> 1")
        .order("coCompanyCode");
    select(c, "SY_MonthCheck.current",
           "SELECT * FROM SY_MonthCheck WHERE CompCode = :company AND YearMonth = :period")
        .params("company:company period:int");
    // The condition is false for every row, so the result carries the columns of SY_MonthCheck and
    // no data. It works even for a period that SY_MonthCheck.current does not find.
    select(c, "SY_MonthCheck.design", "SELECT * FROM SY_MonthCheck WHERE 1 = 0")
        .companyFree("no rows: the period's fields only");
    select(c, "SY_Versions.type", "SELECT VerType FROM SY_Versions WHERE RecNo = 1");
    // The date is the database server's clock, not the workstation's. SY_Versions only supplies
    // the single row that getdate() is read on: without the RecNo condition the date would repeat
    // for each version row, and if row 1 is missing the result is empty rather than a date.
    select(c, "ServerDate", "SELECT getdate() AS CurrDate FROM SY_Versions WHERE RecNo = 1");
}

// The prefix "Cache." keeps these names apart from the statements that read the same table
// elsewhere, such as V_AreaBooks and BK_Banks, which have their own columns, order and rights.
// Changing one of a pair leaves the other as it is.
void cacheStatements(Catalogue& c) {
    // One statement per cache file; a company filter that applies only to
    // branch companies travels as a condition.
    select(c, "Cache.V_Recorder", "SELECT * FROM V_Recorder WHERE suComanyCode = :company").params("company:company");
    select(c, "Cache.V_Toller", "SELECT * FROM V_Toller WHERE suComanyCode = :company").params("company:company");
    // Enabled = 1 keeps a row here and in the other PR_ caches that test it. CM_Files uses the
    // flag the other way round, where open customers have Enabled = 0, so the test must not be
    // copied between the two.
    select(c, "Cache.PR_Flows", "SELECT * FROM PR_Flows WHERE Enabled = 1");
    select(c, "Cache.PR_MaterialType", "SELECT * FROM PR_MaterialType");
    select(c, "Cache.PR_States", "SELECT * FROM PR_States").order("iState");
    select(c, "Cache.PR_NodesFrom", "SELECT * FROM PR_NodesFrom WHERE Enabled = 1");
    select(c, "Cache.PR_AuditType", "SELECT * FROM PR_AuditType WHERE Enabled = 1");
    select(c, "Cache.V_Worker", "SELECT * FROM V_Worker WHERE suComanyCode = :company").params("company:company");
    select(c, "Cache.RE_States", "SELECT StateCode, StateName FROM RE_States").order("StateCode");
    select(c, "Cache.V_RE_Range", "SELECT * FROM V_RE_Range WHERE suComanyCode = :company").params("company:company");
    // The columns are named instead of using *, so the rest of SY_Users stays out of the cache
    // file. There is no test on the operator's state either: a row recorded by someone since
    // disabled can still show a name.
    select(c, "Cache.SY_Users", "SELECT suUserCode, suUserName, suComanyCode FROM SY_Users")
        .companyFree("operator names for showing who recorded a row, whatever its company");
    // The meter files manager joins this table on WRCode and CompCode together. As this cache
    // holds the rows of all companies, a code alone need not identify one row; the same goes for
    // PRCode in the next cache.
    select(c, "Cache.CH_WRKinds", "SELECT * FROM CH_WRKinds")
        .companyFree("the published water-use kinds, named in every company's rows");
    select(c, "Cache.CH_PRKinds", "SELECT * FROM CH_PRKinds")
        .companyFree("the published sewage kinds, named in every company's rows");
    select(c, "Cache.CM_Caliber", "SELECT * FROM CM_Caliber").order("Diameter");
    select(c, "Cache.CM_Derate", "SELECT DerateCode, DerateName FROM CM_Derate");
    select(c, "Cache.RE_Cycle", "SELECT * FROM RE_Cycle");
    select(c, "Cache.CM_Suppliers", "SELECT * FROM CM_Suppliers").order("SupplierCode");
    // Payment kinds no longer in use are left out, so a customer who still has one finds no name
    // in this cache. CM_Files.enquiry joins TM_Toll without this test and does show it.
    select(c, "Cache.TM_Toll", "SELECT * FROM TM_Toll WHERE Isused = 1");
    select(c, "Cache.BK_Banks", "SELECT * FROM BK_Banks");
    select(c, "Cache.RE_Novels", "SELECT * FROM RE_Novels");
    select(c, "Cache.RE_Sources", "SELECT * FROM RE_Sources WHERE CompCode = :company").params("company:company");
    select(c, "Cache.CH_WRLevels", "SELECT * FROM CH_WRLevels WHERE CompCode = :company").params("company:company");
    select(c, "Cache.V_IDType", "SELECT * FROM V_IDType").order("TypeCode");
    select(c, "Cache.CM_SubArea", "SELECT * FROM CM_SubArea")
        .order("AreaCode")
        .companyFree("sub-area names, a lookup for showing rows");
    select(c, "Cache.V_AreaBooks", "SELECT AreaBook, BookName, CompanyCode, coCompanyName, EmpCode FROM V_AreaBooks")
        .order("AreaBook")
        .companyFree("book names, a lookup for showing rows");
}

void dataModuleStatements(Catalogue& c) {
    // Any operator may read the parameters, but of the three write rights only the middle one is a
    // right that can be held; kNobody closes the first and the third.
    select(c, "SY_Params", "SELECT * FROM SY_Params")
        .right(kAnyOperator)
        .writes("SY_Params", "RecNo", "", kNobody, kParams, kNobody);
    select(c, "RP_Type.children", "SELECT id, parentid, TypeName FROM RP_Type WHERE parentid <> 0").order("id");
    // Lists one level of the type tree, the direct children of the given type. Type 1 is left out
    // even when its parentid matches.
    select(c, "RP_Type.under", "SELECT id, TypeName FROM RP_Type WHERE parentid = :parent AND id <> 1")
        .params("parent:int")
        .order("id");
    // Finds direct subtypes only; a caller that needs the whole branch has to run it again for
    // each id it gets back. The result is empty at a leaf.
    select(c, "RP_Type.subtypes", "SELECT id FROM RP_Type WHERE parentid = :id").params("id:int");
    // The report runner names its report's type.
    select(c, "RP_Type.name", "SELECT TypeName FROM RP_Type WHERE id = :id").params("id:int");
    select(c, "RP_Reports.ofType", "SELECT rptName, rptFunCode FROM RP_Reports WHERE rptTypeid = :type")
        .params("type:int")
        .order("rptName");
    // Parameters are tied to their report by its name, not by an id, so a report renamed in
    // RP_Reports alone would no longer find them.
    select(c, "RP_Params.ofReport", "SELECT * FROM RP_Params WHERE rpReportName = :name").params("name");
    select(c, "V_AreaBooks", "SELECT * FROM V_AreaBooks")
        .order("AreaBook")
        .companyFree("book names, a lookup for showing rows");
    select(c, "CH_WRLevels", "SELECT * FROM CH_WRLevels")
        .order("LevelsCode")
        .companyFree("the published tiered prices");
    select(c, "CH_LateFees", "SELECT * FROM CH_LateFees");
    // A parameter is written as name, colon, type: comp is the placeholder in the SQL and company
    // its type. Renaming the placeholder means changing both strings.
    select(c, "TM_VATNO.ofCompany", "SELECT bZZInvNo, eZZInvNo, cZZInvNo, iZZCount FROM TM_VATNO WHERE CompCode = :comp")
        .params("comp:company");
}

// The list of a window's templates leaves out the Report column, so the layouts themselves are
// fetched one at a time by ID. Both reads return UpdateTime and the save sets it together with the
// body, which lets a caller tell whether a body it already holds is older than the listed one.
void templateStatements(Catalogue& c) {
    // Templates of a window; the finders narrow them by company, title and
    // default flag with conditions.
    select(c, "SY_Reports.ofForm",
           "SELECT ID, FrmName, RepTitle, ReportPath, IsDefault, Preview, CompCode, ShowProgress, ShowPrintDialog, "
           "IsSaveDB, UpdateTime FROM SY_Reports WHERE FrmName = :form")
        .params("form")
        .order("ID")
        .companyFree("print layouts: a window finds the session company's or the shared one");
    select(c, "SY_Reports.body", "SELECT ID, Report, UpdateTime FROM SY_Reports WHERE ID = :id")
        .params("id:int")
        .companyFree("a print layout, no company's data");
    // A template's body is its company's to change; a shared one (no
    // company) the head company's, whose sessions the scope never narrows.
    command(c, "SY_Reports.saveBody", "UPDATE SY_Reports SET Report = :report, UpdateTime = :now WHERE ID = :id")
        .params("report:blob now:datetime id:int")
        .right(kPrintManage)
        .companyScope("COALESCE(SY_Reports.CompCode, '')");
}

// Linking works only on a meter whose ParentNo is '0'. Linked to master A, the meter has ParentNo
// A, so a second link to master B matches no row and changes nothing; CM_Meters.unlinkSub has to
// run first. No error marks this, only the count of changed rows.
void wrapperStatements(Catalogue& c) {
    // A sub meter names its master customer in ParentNo; both belong to one
    // company, which the session works in, and a master's own meter is not
    // its sub meter.
    command(c, "CM_Meters.linkSub",
            "UPDATE CM_Meters SET ParentNo = :master, IsLoss = :isLoss WHERE MeterNo = :meter AND ParentNo = '0' "
            "AND CustID <> :master AND EXISTS (SELECT 1 FROM CM_Files MF WHERE MF.CustID = :master AND "
            "MF.CompCode = (SELECT SF.CompCode FROM CM_Files SF WHERE SF.CustID = CM_Meters.CustID))")
        .params("master isLoss:int meter")
        .right(kMasterMeters)
        .companyScope("(SELECT F.CompCode FROM CM_Files F WHERE F.CustID = CM_Meters.CustID)");
    // Puts back exactly the '0' that CM_Meters.linkSub tests for; NULL or an empty string would
    // leave the meter impossible to link again. The company is reached through the meter's
    // customer.
    command(c, "CM_Meters.unlinkSub", "UPDATE CM_Meters SET ParentNo = '0', IsLoss = 0 WHERE MeterNo = :meter")
        .params("meter")
        .right(kMasterMeters)
        .companyScope("(SELECT F.CompCode FROM CM_Files F WHERE F.CustID = CM_Meters.CustID)");
    // Uses the same filter as RP_Reports.ofType but returns only the codes, unordered and without
    // DISTINCT, so reports sharing a function code repeat it.
    select(c, "RP_Reports.funCodesOfType", "SELECT rptFunCode FROM RP_Reports WHERE rptTypeid = :id").params("id:int");
    // A number carried forward into history stays used.
    select(c, "TM_BillDetail.state",
           "SELECT Printed, Canceled, CompCode FROM V_TM_BillDetailAll WHERE BillNo = :billNo AND BillType = :billType")
        .rights({5001, 5003004, 5010})
        .params("billNo billType:int")
        .companyScope("CompCode");
    // Applies the same unpaid test as RE_Data.unpaidOfBank, for one customer: a row not yet
    // audited is not listed. The company checked here is the row's own, while the bank's list goes
    // by the customer's.
    select(c, "RE_Data.unpaidOfCustomer",
           "SELECT RecNo, CompCode FROM RE_Data WHERE Charged = 0 AND Audited = 1 AND CustID = :cust")
        .rights({5210})
        .params("cust")
        .companyScope("CompCode")
        .order("RecNo");
    // What counts as unpaid is spelled out here, in the water statement above and in both
    // unpaidOfBank statements, so a change to the test has to be made in all four.
    select(c, "CH_WSTotail.unpaidOfCustomer",
           "SELECT RecNo, CompCode FROM CH_WSTotail WHERE Charged = 0 AND Audited = 1 AND CustID = :cust")
        .rights({5210})
        .params("cust")
        .companyScope("CompCode")
        .order("RecNo");
    // The card number is the customer number itself, which is why one parameter serves both
    // places. Repeating the command changes nothing further.
    command(c, "CM_Files.setCard", "UPDATE CM_Files SET CardNo = :cust WHERE CustID = :cust")
        .params("cust")
        .right(kWriteCard)
        .companyScope("CompCode");
    select(c, "CM_Files.card", "SELECT CardNo, CompCode FROM CM_Files WHERE CustID = :cust")
        .rights({2009001})
        .params("cust")
        .companyScope("CompCode");
    select(c, "CM_Files.count", "SELECT COUNT(*) AS Cnt FROM CM_Files")
        .companyFree("a count of every customer, for sizing, no customer's data");
    // The book is addressed by its joined code: area 01 and book 005 match '01-005'. The company
    // comes from the book's area, since the scope looks it up in CM_Area.
    command(c, "CM_Books.setRecorder",
            "UPDATE CM_Books SET EmpCode = :reader WHERE AreaCode || '-' || BookCode = :areaBook")
        .params("reader areaBook")
        .right(kReadingRange)
        .companyScope("(SELECT A.CompCode FROM CM_Area A WHERE A.AreaCode = CM_Books.AreaCode)");
}

} // namespace

void defineCore(Catalogue& c) {
    sessionStatements(c);
    cacheStatements(c);
    dataModuleStatements(c);
    templateStatements(c);
    wrapperStatements(c);
}

} // namespace aq::statements
