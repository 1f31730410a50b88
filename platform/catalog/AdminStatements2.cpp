// Statements of the administration tools: the system log window and its
// clearing, the workstation list, the data dictionary and the company
// editor. What changes rights or state (clearing the log, locking,
// unlocking and deleting workstations, adding a company) is a procedure;
// the editors here write only the columns they declare.
//
// Company scope: SY_Logs and SY_Client have no company column. The log is
// the whole system's record of who did what, and a workstation serves every
// company that logs in on it; both are read and changed only with the
// administration rights (1003, 1014), so they are company-free by design.
// The dictionary describes the schema, not any company's data. SY_Company
// is read through its own code: an operator who does not work in every
// company reads and writes only the companies of the session.

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

namespace {

constexpr int kCompanies = 1001;      // 公司资料
constexpr int kEditCompany = 1001002; // 修改子公司
constexpr int kDictionary = 1002;     // 数据字典
constexpr int kEditDictionary = 1002003;
constexpr int kLogs = 1003; // 日志管理
constexpr int kDeleteLogs = 1003001;
constexpr int kClearLogs = 1003002;
constexpr int kClients = 1014; // 客户端管理

void logStatements(Catalogue& c) {
    // The log window's find: a date range (from the start day's midnight to
    // the midnight after the end day); the texts come as bound conditions.
    select(
        c, "SY_Logs.find",
        "SELECT slLogID, slType, slDate, slUserCode, slFunCode, slSeteName, slWorkIP, slDesc FROM V_SY_Logs "
        "WHERE slDate >= :dateFrom AND slDate < :dateTo")
        .params("dateFrom:datetime dateTo:datetime")
        .right(kLogs)
        .order("slLogID DESC")
        .writes("SY_Logs", "slLogID", "", kNobody, kNobody, kDeleteLogs);
    // The rows one clearing backs up: a month, or every row (SY_ClearLogs
    // then removes exactly these).
    select(c, "SY_Logs.month",
           "SELECT slLogID, slType, slDate, slUserCode, slFunCode, slSeteName, slWorkIP, slDesc FROM SY_Logs "
           "WHERE slDate >= :dateFrom AND slDate < :dateTo")
        .params("dateFrom:datetime dateTo:datetime")
        .right(kClearLogs)
        .order("slLogID");
    select(c, "SY_Logs.all",
           "SELECT slLogID, slType, slDate, slUserCode, slFunCode, slSeteName, slWorkIP, slDesc FROM SY_Logs")
        .right(kClearLogs)
        .order("slLogID");
}

void clientStatements(Catalogue& c) {
    select(c, "SY_Client", "SELECT RecNo, SiteName, WorkIP, MacNo, Disable, clDesc, LastLogin FROM SY_Client")
        .right(kClients)
        .order("RecNo");
}

void dictionaryStatements(Catalogue& c) {
    select(c, "SY_Tables.tree", "SELECT stID, stParentID, stTableName, stTableDesc, stDesc FROM SY_Tables")
        .right(kDictionary)
        .order("stID");
    select(c, "V_DataDicts", "SELECT * FROM V_DataDicts")
        .right(kDictionary)
        .order("stTableName;stcColSequence");
    // The editors write the descriptions only: the structure columns are
    // the schema's and the synchronisation rewrites them.
    select(c, "SY_Tables.edit", "SELECT stID, stParentID, stTableName, stTableDesc, stDesc FROM SY_Tables")
        .right(kDictionary)
        .order("stID")
        .writes("SY_Tables", "stID", "stTableDesc;stDesc", kNobody, kEditDictionary, kNobody);
    select(
        c, "SY_TableColumns.edit",
        "SELECT stcID, stcTableName, stcColSequence, stcColumnName, stcColumnDesc, stcDesc, stcPK, stcType, "
        "stcLength, stcPrec, stcScale, stcIsNullable, stcDefault FROM SY_TableColumns")
        .right(kDictionary)
        .order("stcTableName;stcColSequence")
        .writes("SY_TableColumns", "stcID", "stcColumnDesc;stcDesc", kNobody, kEditDictionary, kNobody);
}

void companyStatements(Catalogue& c) {
    // The company editor: never the parent flag, the code or the deleted
    // flag (a new branch comes from SY_AddCompany). The code is part of the
    // key, so a row is only written where its stored code is the one the
    // session was allowed to name.
    select(c, "SY_Company.edit",
           "SELECT coRecNo, coParentNo, coCompanyCode, coCompanyName, coShortName, coEnglishName, coAddress, "
           "coTel, coFax, coWWW, coEMail, coBankAccount, coBank, coBankName, coDesc FROM SY_Company")
        .right(kCompanies)
        .order("coCompanyCode")
        .companyScope("coCompanyCode")
        .writes("SY_Company", "coRecNo;coCompanyCode",
                "coCompanyName;coShortName;coEnglishName;coAddress;coTel;coFax;coWWW;coEMail;coBankAccount;"
                "coBank;"
                "coBankName;coDesc",
                kNobody, kEditCompany, kNobody, "coCompanyCode");
}

} // namespace

void defineAdmin2(Catalogue& c) {
    logStatements(c);
    clientStatements(c);
    dictionaryStatements(c);
    companyStatements(c);
}

} // namespace aq::statements
