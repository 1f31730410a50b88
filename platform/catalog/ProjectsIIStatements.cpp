// Statements of the project step records (approval, survey, construction,
// acceptance), the budgets and settlements with their lines, and the
// project archive's pages. A step record is written only while it is not
// submitted; its submission columns belong to the node engine, payments to
// spPR_Charging.

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

namespace {

constexpr const char* kSubmitted = "这笔记录已经提交,不能再修改!";

struct StepRecord {
    const char* name;
    const char* sql;
    const char* table;
    int code;
    const char* columns;
};

const char* const kIdentity =
    "ProjectsNo;CreateDate;CreateUser;ProjectType;CompCode;CustID;CustName;FullName;CustAddr;Phone;Connecter;MobileNo";

void steps(Catalogue& c) {
    const StepRecord records[] = {
        {"PR.auditing", "SELECT * FROM PR_Auditing", "PR_Auditing", 6012,
         "AuditNo;AuditType;AuditUser;AuditDate;AuditContent;IsAgree"},
        {"PR.prospecting", "SELECT * FROM PR_Prospecting", "PR_Prospecting", 6013,
         "ProspectNo;ProspectDate;CustType;FixAddress;MeterCaliber;WRCode;Number;Diameter;CustType1;WRCode1;Number1;"
         "Diameter1;DayTon;IsSelfAdd;MeterNumber;MaterialSize;FloorNumber;IsTemp;ProspectDesc;ProspectUserList;"
         "ProspectUserNameLists"},
        {"PR.install", "SELECT * FROM PR_InstallMain", "PR_InstallMain", 6016,
         "InstalleNo;FixAddress;InstallCompany;InstallConnecter;InstallBeginDate;InstallEndDate;InstallUserList;"
         "InstallUserNameList;InstallNotion"},
        {"PR.check", "SELECT * FROM PR_CheckMain", "PR_CheckMain", 6017,
         "CheckNo;CheckDate;CheckUser;CheckUserName;CheckNotion;FixAddress;InstallCompany;InstallConnecter;"
         "InstallBeginDate;InstallEndDate;CustCheckUser;CustCheckDate;CustCheckNotion"},
    };
    for (const StepRecord& r : records) {
        const QByteArray columns = QByteArray(kIdentity) + ';' + r.columns;
        select(c, r.name, r.sql)
            .right(r.code)
            .companyScope("CompCode")
            .writes(r.table, "RecNo", columns.constData(), r.code * 1000 + 1, r.code * 1000 + 2, kNobody,
                    "CompCode")
            .insertValue("IsSubmit", "0")
            .insertValue("IsCompleted", "0")
            .lockedWhile("IsSubmit", kSubmitted);
    }
}

// A budget (step 4) or settlement (step 8): the master with its cost
// items and materials in one apply; the total is the database's sum of the
// cost items.
struct Priced {
    const char* master;
    const char* charges;
    const char* details;
    const char* masterSql;
    const char* masterTable;
    const char* chargesSql;
    const char* chargesTable;
    const char* detailsSql;
    const char* detailsTable;
    const char* key;
    const char* own;
    int code;
};

void priced(Catalogue& c) {
    const Priced kinds[] = {
        {"PR.budget", "PR.budgetCharges", "PR.budgetDetails", "SELECT * FROM PR_BudgetMain", "PR_BudgetMain",
         "SELECT * FROM PR_BudgetCharges", "PR_BudgetCharges", "SELECT * FROM PR_BudgetDetails", "PR_BudgetDetails",
         "BudgetNo", "BudgetNo;BudgetDate;BudgetUser;BudgeteDesc", 6014},
        {"PR.balance", "PR.balanceCharges", "PR.balanceDetails", "SELECT * FROM PR_BalanceMain", "PR_BalanceMain",
         "SELECT * FROM PR_BalanceCharges", "PR_BalanceCharges", "SELECT * FROM PR_BalanceDetails",
         "PR_BalanceDetails", "BalanceNo", "BalanceNo;BalanceDate;BalanceUser;BalanceDesc", 6018},
    };
    for (const Priced& k : kinds) {
        const QByteArray masterColumns = QByteArray(kIdentity) + ';' + k.own;
        const QByteArray chargeColumns = QByteArray(k.key) + ";ProjectsNo;CompCode;TypeNo;TypeName;SumTotail;TypeDesc";
        const QByteArray detailColumns =
            QByteArray(k.key) +
            ";ProjectsNo;CompCode;MaterialNo;MaterialName;MaterialType;MaterialSpecification;MaterialUnit;"
            "MaterialPrice;MenPrice;Quantity;MaterialTotail;MenTotail;CreateDate;CreateUser;VATRatio;VATTotail;"
            "SumTotail;MaterialDesc";
        const int add = k.code * 1000 + 1, change = k.code * 1000 + 2;
        select(c, k.master, k.masterSql)
            .right(k.code)
            .companyScope("CompCode")
            .writes(k.masterTable, "RecNo", masterColumns.constData(), add, change, kNobody, "CompCode")
            .insertValue("IsSubmit", "0")
            .insertValue("IsCompleted", "0")
            .lockedWhile("IsSubmit", kSubmitted)
            .writes(k.chargesTable, "RecNo", chargeColumns.constData(), k.code, k.code, k.code, "CompCode")
            .ownedThrough(k.key, k.masterTable, k.key, "CompCode")
            .writes(k.detailsTable, "RecNo", detailColumns.constData(), k.code, k.code, k.code, "CompCode")
            .ownedThrough(k.key, k.masterTable, k.key, "CompCode");
        select(c, k.charges, k.chargesSql).right(k.code).companyScope("CompCode").order("TypeNo");
        select(c, k.details, k.detailsSql).right(k.code).companyScope("CompCode").order("MaterialNo");
    }
    // The cost items a budget or settlement picks from.
    select(c, "PR.chargeTypeList", "SELECT RecNo, TypeCode, TypeName, DeTotail, TypeDesc FROM PR_ChargeType")
        .right(kAnyOperator)
        .order("TypeCode");
}

// The archive: the projects and the pages every operator of the archive
// sees (the step pages use the steps' own statements and rights).
void archive(Catalogue& c) {
    select(c, "PR.archive", "SELECT * FROM PR_Projects").right(6002).companyScope("CompCode").order("CreateDate");
    select(c, "PR.archiveBudgetDetails", "SELECT * FROM PR_BudgetDetails")
        .right(6002)
        .companyScope("CompCode")
        .order("MaterialNo");
}

void payments(Catalogue& c) {
    // Read only: payments are written by spPR_Charging alone.
    select(c, "PR.charging", "SELECT * FROM PR_Charging").right(6015).companyScope("CompCode");
}

} // namespace

void defineProjectsII(Catalogue& c) {
    steps(c);
    priced(c);
    archive(c);
    payments(c);
}

} // namespace aq::statements
