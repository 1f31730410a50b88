// Statements of bill printing and of the custom reports: the bill rows the
// bill dialog prints and shows, the report definitions the runner reads,
// and the catalogue and definitions the report centre and its editors write.
// Numbering and printing a bill and running a report are procedures
// (TM_ReserveBillNo, TM_SetPrinted, RP_RunReport, RP_GetParamList), not
// statements.

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

namespace {

constexpr int kPrintBills = 5003004;  // 打印票据
constexpr int kReportParams = 9901; // 报表参数
constexpr int kReportCenter = 9902; // 报表中心

void billStatements(Catalogue& c) {
    // The bill dialog narrows the rows by charge, bill row and printed state
    // with conditions.
    select(c, "TM_BillDetail", "SELECT * FROM TM_BillDetail")
        .right(kPrintBills)
        .order("RecNo")
        .companyScope("CompCode");
}

void reportStatements(Catalogue& c) {
    // The runner: one definition and its parameters.
    select(c, "RP_Reports.byName", "SELECT * FROM RP_Reports WHERE rptName = :name").params("name");
    select(c, "V_RP_Params.ofReport", "SELECT * FROM V_RP_Params WHERE rptName = :name")
        .params("name")
        .order("rpParamSeq");
    // The parameter catalogue (list and editor).
    select(c, "RP_ParamList", "SELECT * FROM RP_ParamList")
        .right(kReportParams)
        .order("RecNo")
        .writes("RP_ParamList", "RecNo", "", 9901001, 9901002, 9901003);
    // Which reports use catalogue entries (an entry in use is not deleted).
    select(c, "RP_Params.users", "SELECT rpReportName, rpParamsName FROM RP_Params")
        .right(kReportParams)
        .order("rpParamsName");
    // The catalogue's names for the report editor's pick list.
    select(c, "RP_ParamList.names", "SELECT pParamName, pParamTitle, pParamDefault, pParamType FROM RP_ParamList")
        .right(kReportCenter)
        .order("pParamName");
    // The report centre: its type tree and the reports of a type (the list
    // narrows them by rptTypeid with a condition).
    select(c, "RP_Type.tree", "SELECT id, parentid, TypeName, TypeDesc FROM RP_Type").right(kReportCenter).order("id");
    select(c, "RP_Reports.center",
           "SELECT r.RecNo, r.rptName, r.rptTypeid, t.TypeName, r.rptRunProcName, r.rptDesc, r.rptFunCode, "
           "r.rptGraph FROM RP_Reports r LEFT JOIN RP_Type t ON t.id = r.rptTypeid")
        .right(kReportCenter)
        .order("rptName");
    // The report editor: the definition with its parameters, saved together.
    select(c, "RP_Reports.card", "SELECT * FROM RP_Reports")
        .right(kReportCenter)
        .order("RecNo")
        .writes("RP_Reports", "RecNo", "", 9902001, 9902002, 9902003)
        .writes("RP_Params", "rpReportName;rpParamSeq", "", kReportCenter, kReportCenter, kReportCenter);
    select(c, "RP_Params.card", "SELECT * FROM RP_Params WHERE rpReportName = :name")
        .params("name")
        .right(kReportCenter)
        .order("rpParamSeq");
}

} // namespace

void definePrinting(Catalogue& c) {
    billStatements(c);
    reportStatements(c);
}

} // namespace aq::statements
