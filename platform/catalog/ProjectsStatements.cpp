// Statements of the connection projects: the flows with their nodes, the
// approval and charge types, the application (the project row) and its
// attachments. The step lists and the node engine are server procedures
// (PR_ProjectsQuery, PR_FrmListQuery, spPR_Submit, spPR_Back,
// spPR_Deleteing); no statement writes a step's submission or state.

#include "platform/catalog/StatementCatalog.h"

namespace aq::statements {

namespace {

void flows(Catalogue& c) {
    // The flow tree lists the enabled flows; the flow dialog edits any.
    select(c, "PR.flowTree",
           "SELECT RecNo, FlowName, FlowDesc, Enabled, 0 AS ParentID FROM PR_Flows WHERE Enabled = 1")
        .right(6005)
        .order("RecNo");
    select(c, "PR.flows", "SELECT * FROM PR_Flows")
        .right(6005)
        .writes("PR_Flows", "RecNo", "FlowName;FlowDesc;Enabled", 6005004, 6005005, kNobody);
    // The participants' codes and names are written together by the node dialog.
    select(c, "PR.nodes", "SELECT * FROM PR_Nodes")
        .right(6005)
        .order("RecNo")
        .writes("PR_Nodes", "RecNo", "", 6005001, 6005002, 6005003);
    select(c, "PR.states", "SELECT iState, StateName FROM PR_States").right(kAnyOperator).order("iState");
    select(c, "PR.nodeForms", "SELECT RecNo, NodesType, NodeFlag FROM PR_NodesFrom WHERE Enabled = 1")
        .right(kAnyOperator)
        .order("RecNo");
}

void projectCodeTables(Catalogue& c) {
    select(c, "PR.auditTypes", "SELECT * FROM PR_AuditType")
        .right(6004)
        .order("RecNo")
        .writes("PR_AuditType", "RecNo", "AuditType;AuditDesc;Enabled", 6004001, 6004002, 6004003);
    select(c, "PR.chargeTypes", "SELECT * FROM PR_ChargeType")
        .right(6007)
        .order("TypeCode")
        .writes("PR_ChargeType", "RecNo", "TypeCode;TypeName;DeTotail;TypeDesc", 6007001, 6007002, 6007003);
}

void applications(Catalogue& c) {
    // The application dialog reads here and saves through PR_SaveProject,
    // which refuses a submitted application; the summaries of the later
    // steps, the submission and the state are the engine's, and a project is
    // deleted only through spPR_Deleteing.
    select(c, "PR.project", "SELECT * FROM PR_Projects").right(6011).companyScope("CompCode");
    // Attachments belong to a project of the session's company.
    select(c, "PR.appendTypes", "SELECT RecNo, TypeName FROM PR_AppendType")
        .right(kAnyOperator)
        .order("RecNo");
    select(c, "PR.appendixList",
           "SELECT A.RecNo, A.ProjectNo, A.AppendixName, A.AppendixType, A.AppendixFileName, A.AppendixDesc, "
           "A.AppendixID, T.TypeName, P.CompCode FROM PR_Appendixs A "
           "JOIN PR_Projects P ON P.ProjectsNo = A.ProjectNo "
           "LEFT JOIN PR_AppendType T ON CAST(T.RecNo AS VARCHAR(50)) = A.AppendixType")
        .rights({6002, 6011, 6012, 6013, 6016, 6017})
        .order("RecNo")
        .companyScope("CompCode");
    // The attachment dialog reads here and saves through PR_SaveAppendix,
    // which checks the project's company.
    select(c, "PR.appendix",
           "SELECT A.*, P.CompCode FROM PR_Appendixs A JOIN PR_Projects P ON P.ProjectsNo = A.ProjectNo")
        .rights({6002, 6011, 6012, 6013, 6016, 6017})
        .companyScope("CompCode");
    command(c, "PR.deleteAppendix",
            "DELETE FROM PR_Appendixs WHERE RecNo = :r AND ProjectNo IN (SELECT ProjectsNo FROM PR_Projects "
            "WHERE "
            "CompCode = :company)")
        .params("r:int company:company")
        .right(6003004);
}

} // namespace

void defineProjects(Catalogue& c) {
    flows(c);
    projectCodeTables(c);
    applications(c);
}

} // namespace aq::statements
