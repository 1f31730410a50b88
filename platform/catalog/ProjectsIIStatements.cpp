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

void payments(Catalogue& c) {
    // Read only: payments are written by spPR_Charging alone.
    select(c, "PR.charging", "SELECT * FROM PR_Charging").right(6015).companyScope("CompCode");
}

} // namespace

void defineProjectsII(Catalogue& c) {
    steps(c);
    payments(c);
}

} // namespace aq::statements
