/*
 * Builds schema step 14 for connection projects: the project table, one record table per later
 * step, node and attachment tables, and the rows and rights they start with. step() wraps each
 * step's own columns between the shared identity() and submission() columns, so the record tables
 * have a common frame. projectSteps() is the central list tying a step's number to its form key,
 * table, date column and function code; seed() derives the command rights from it, and
 * projectStep() searches it. The form keys seed() writes to PR_NodesFrom are generated separately
 * and have to match that list.
 */
#include "platform/appserver/schema/Projects14.h"

#include "platform/appserver/schema/ColumnHelpers.h"
#include "platform/appserver/schema/Migrator.h"

#include <QSqlQuery>

namespace aq::server {
namespace {
namespace projects14_cpp {

using namespace columns;

// What every step record copies of its project, and its submission.
QList<ColumnDef> identity() {
    // project() spells out the same twelve columns with the same widths. Widen a column in both
    // places, or a value that fits the project may not fit the step record it is copied to.
    return {code("ProjectsNo"),    datetime("CreateDate"), code("CreateUser"),    integer("ProjectType"),
            code("CompCode"),      code("CustID", 18),     text("CustName", 100), text("FullName", 100),
            text("CustAddr", 100), text("Phone", 50),      text("Connecter", 50), text("MobileNo", 11)};
}
// Shared by PR_Projects and the tables made by step(), so code handling a submission finds the
// same four columns in each of them.
QList<ColumnDef> submission() {
    // IsCompleted is the node engine's: no client statement writes it.
    return {boolean("IsSubmit"), code("SubmitUser"), datetime("SubmitDate"), boolean("IsCompleted")};
}

// Does not go through step(): it holds the twelve identity columns itself and adds a group of
// columns for each later stage, such as Budgeted, BudgetNo and BudgetDate, beside the separate
// step records.
TableDef project() {
    QList<ColumnDef> c{autoinc("RecNo"),
                       code("ProjectsNo"),
                       datetime("CreateDate"),
                       code("CreateUser"),
                       integer("ProjectType"),
                       code("CompCode"),
                       code("CustID", 18),
                       text("CustName", 100),
                       text("FullName", 100),
                       text("CustAddr", 100),
                       text("Phone", 50),
                       text("Connecter", 50),
                       text("MobileNo", 11),
                       text("Connecter1", 50),
                       text("IDNo", 20),
                       text("IDType", 50),
                       text("CustDesc", 400),
                       text("MeterNo", 20),
                       text("MeterName", 100),
                       text("MeterColor", 50),
                       code("MeterCaliber", 50),
                       text("ProductNo", 50),
                       code("Supplier", 20),
                       text("FixAddress", 100),
                       datetime("FixDate"),
                       boolean("Fixed"),
                       text("FixMen", 100),
                       datetime("BegDate"),
                       datetime("EndDate"),
                       code("WRCode"),
                       integer("Number", "0"),
                       numeric("DayTon", 18, 4),
                       integer("Diameter", "0"),
                       boolean("IsSelfAdd"),
                       boolean("Audited"),
                       datetime("AuditDate"),
                       text("AuditUser", 50),
                       text("AuditNotion", 400),
                       boolean("Examined"),
                       datetime("ExaminedDate"),
                       text("ExaminedUser", 2000),
                       text("ExaminedNotion", 400),
                       boolean("Budgeted"),
                       text("BudgetNo", 50),
                       datetime("BudgetDate"),
                       text("BudgetUser", 50),
                       money("BudgetTotail"),
                       money("MenTotail"),
                       money("MaterialTotail"),
                       money("MngTotail"),
                       money("OtherTotail"),
                       text("BudgeteDesc", 400),
                       boolean("Charged"),
                       text("ChargeID", 50),
                       datetime("ChargeDate"),
                       text("ChargeUser", 50),
                       money("DealTotail"),
                       money("PaidTotail"),
                       boolean("Installed"),
                       text("InstalleNo", 20),
                       text("InstallCompany", 100),
                       text("InstallConnecter", 50),
                       datetime("InstallDate"),
                       text("InstallUser", 2000),
                       text("InstallUserList", 1000),
                       text("InstallNotion", 400),
                       datetime("InstallBeginDate"),
                       datetime("InstallEndDate"),
                       text("CustCheckUser", 50),
                       datetime("CustCheckDate"),
                       text("CustCheckNotion", 400),
                       boolean("Checked"),
                       text("CheckNo", 20),
                       datetime("CheckDate"),
                       text("CheckUser", 2000),
                       text("CheckNotion", 400),
                       boolean("Balanced"),
                       text("BalanceNo", 20),
                       datetime("BalanceDate"),
                       text("BalanceUser", 50),
                       money("BalanceTotail"),
                       text("BalanceDesc", 400),
                       boolean("InFiles"),
                       text("AreaBook", 20),
                       datetime("InFilesDate"),
                       text("InFilesUser", 50),
                       text("PR_Desc", 400),
                       text("BargainNo", 50),
                       integer("CustType", "0"),
                       boolean("IsVAT"),
                       text("VATNo", 50),
                       code("TollType", 50),
                       code("BankCode", 50),
                       text("BankAccount", 50),
                       code("SubArea", 50),
                       integer("pStates", "0")};
    c << submission();
    // ProjectsNo is unique here, unlike in the step tables, where only RecNo is a key and a
    // project may have several records of the same step.
    return table("PR_Projects", c, k({"RecNo"}), {k({"ProjectsNo"})});
}

// Puts a step's own columns between the shared ones. PR_Auditing, for example, gets RecNo, 12
// identity columns, its own 6 and 4 for the submission, 23 in all. The names in own must not
// repeat a shared one, because a table cannot have two columns of the same name.
TableDef step(const char* name, QList<ColumnDef> own) {
    QList<ColumnDef> c{autoinc("RecNo")};
    c << identity() << own << submission();
    return table(name, c, k({"RecNo"}));
}

// PR_NodesFrom and PR_States are not in this list although seed() fills them, so they have to
// exist before this step runs.
QList<TableDef> tables() {
    QList<TableDef> t;
    t << table("PR_Nodes",
               {autoinc("RecNo"), integer("FlowID"), text("NodeName", 50), integer("NodeType"),
                integer("CompleteState"), textNN("TaskUserList", 1000), integer("TaskingState"),
                text("NodeDesc", 250), integer("BackState"), integer("CompleteTaskType", "0"),
                integer("BackTaskType", "0"), integer("AuditType"), textNN("TaskUserLists", 2000),
                integer("ComeinState")},
               k({"RecNo"}));
    t << table("PR_ChargeType",
               {autoinc("RecNo"), codeNN("TypeCode"), text("TypeName", 50), money("DeTotail"),
                text("TypeDesc", 200)},
               k({"RecNo"}), {k({"TypeCode"})});
    // RecNo is a plain integer here and not generated by the database, so whoever inserts a row
    // has to supply the number, as seed() does with 1 to 5.
    t << table("PR_AppendType", {integerNN("RecNo"), text("TypeName", 50)}, k({"RecNo"}));
    t << project();
    // The project's number is called ProjectNo here but ProjectsNo in the project and step tables;
    // a join has to name both spellings.
    t << table("PR_Appendixs",
               {autoinc("RecNo"), code("ProjectNo"), text("AppendixName", 50), text("AppendixType", 50),
                text("AppendixFileName", 50), blob("Appendix"), text("AppendixDesc", 800),
                text("AppendixID", 50)},
               k({"RecNo"}));
    // IsAgree defaults to 1, so a row inserted without it counts as agreed; a refusal has to be
    // written explicitly.
    t << step("PR_Auditing", {code("AuditNo"), integer("AuditType"), text("AuditUser", 50),
                              datetime("AuditDate"), text("AuditContent", 400), boolean("IsAgree", "1")});
    t << step("PR_Prospecting", {code("ProspectNo"),
                                 datetime("ProspectDate"),
                                 integer("CustType", "0"),
                                 text("FixAddress", 100),
                                 code("MeterCaliber", 50),
                                 code("WRCode"),
                                 integer("Number", "0"),
                                 integer("Diameter", "0"),
                                 integer("CustType1", "0"),
                                 code("WRCode1"),
                                 integer("Number1", "0"),
                                 integer("Diameter1", "0"),
                                 numeric("DayTon", 18, 4),
                                 boolean("IsSelfAdd"),
                                 integer("MeterNumber", "0"),
                                 numeric("MaterialSize", 18, 4),
                                 integer("FloorNumber", "0"),
                                 boolean("IsTemp"),
                                 text("ProspectDesc", 400),
                                 text("ProspectUserList", 1000),
                                 text("ProspectUserNameLists", 2000)});
    // BudgetTotail gets a second writer in migration 30, whose triggers recompute it from
    // PR_BudgetCharges and find the row by BudgetNo. Renaming either column breaks those triggers.
    t << step("PR_BudgetMain", {code("BudgetNo"), datetime("BudgetDate"), text("BudgetUser", 50),
                                money("BudgetTotail"), money("MenTotail"), money("MaterialTotail"),
                                money("MngTotail"), money("OtherTotail"), text("BudgeteDesc", 400)});
    // Payments: written only by the charging procedure, never deleted by a
    // client statement.
    t << step(
        "PR_Charging",
        {code("ChargeID"),         datetime("ChargeDate"),  code("ChargeUser"),      integer("PayKind", "0"),
         integer("TollType", "0"), money("MenTotail"),      money("MaterialTotail"), money("MngTotail"),
         money("OtherTotail"),     money("PayedTotail"),    money("DealTotail"),     money("PaiedTotail"),
         boolean("IsVAT"),         money("VATTotail"),      money("BankTotail"),     money("CashTotail"),
         money("POSTotail"),       text("ChargeDesc", 500), code("BillNo"),          code("VATNo")});
    t << step("PR_InstallMain",
              {code("InstalleNo"), text("FixAddress", 100), text("InstallCompany", 100),
               text("InstallConnecter", 50), datetime("InstallBeginDate"), datetime("InstallEndDate"),
               text("InstallUserList", 1000), text("InstallUserNameList", 2000), text("InstallNotion", 400)});
    t << step("PR_CheckMain",
              {code("CheckNo"), datetime("CheckDate"), text("CheckUser", 1000), text("CheckUserName", 2000),
               text("CheckNotion", 400), text("FixAddress", 100), text("InstallCompany", 100),
               text("InstallConnecter", 50), datetime("InstallBeginDate"), datetime("InstallEndDate"),
               text("CustCheckUser", 50), datetime("CustCheckDate"), text("CustCheckNotion", 400)});
    // BalanceNo and BalanceTotail are used by the triggers of migration 30 in the same way as the
    // budget's number and total.
    t << step("PR_BalanceMain", {code("BalanceNo"), datetime("BalanceDate"), text("BalanceUser", 50),
                                 money("BalanceTotail"), text("BalanceDesc", 400)});
    // One row per participant who submitted (kind 1) or returned (kind 2) a
    // step record at its node; the unique key lets each act once.
    t << table("PR_NodeTasks",
               {autoinc("RecNo"), code("FormKey"), integer("StepRecNo"), code("ProjectsNo"),
                integer("NodeID"), code("UserCode"), integer("TaskKind"), datetime("TaskDate")},
               k({"RecNo"}), {k({"FormKey", "StepRecNo", "NodeID", "UserCode", "TaskKind"})});
    // The last project number given out per day.
    t << table("PR_NumberDays", {codeNN("DayKey", 8), integer("LastNo", "0")}, k({"DayKey"}));
    return t;
}

// Fills a table only when it has no rows, so entries already present are neither duplicated nor
// overwritten. It is all or nothing: a table holding one row is left as it is and not topped up.
void seedIfEmpty(MigrationContext& ctx, const QString& table, const QString& insert,
                 const QList<QVariantMap>& rows) {
    // The table name is joined into the SQL because a placeholder cannot stand for an identifier.
    // Callers therefore pass fixed names, not input.
    const QString probe = QStringLiteral("SELECT COUNT(*) FROM ") + table;
    QSqlQuery q(ctx.db());
    // Only a count that was read and is above zero stops the seeding; if the probe itself fails,
    // the inserts are still attempted.
    if (q.exec(probe) && q.next() && q.value(0).toInt() > 0)
        return;
    for (const QVariantMap& r : rows)
        ctx.exec(insert, r);
}

// Fills the three lookup tables first, then registers the commands. The lookup rows carry explicit
// RecNo values, which is why they go through seedIfEmpty(): inserting them into a filled table
// could collide with existing numbers.
void seed(MigrationContext& ctx) {
    // The step forms a node can use; NodeFlag is the step's form key, by
    // which the engine finds the node of a step.
    const char16_t* forms[] = {u"用户申报", u"申报审批", u"勘察设计", u"工程预算",
                               u"工程收费", u"工程派工", u"竣工验收", u"工程结算"};
    QList<QVariantMap> formRows;
    // The array position gives both the record number and the form key: i = 0 becomes 1 and
    // PR_01DlgFrm, i = 7 becomes 8 and PR_08DlgFrm. The names above must therefore stay in step
    // order, and the keys must equal those in projectSteps().
    for (int i = 0; i < 8; ++i)
        formRows << QVariantMap{
            {QStringLiteral("r"), i + 1},
            {QStringLiteral("n"), QString::fromUtf16(forms[i])},
            {QStringLiteral("f"), QStringLiteral("PR_%1DlgFrm").arg(i + 1, 2, 10, QChar(u'0'))}};
    seedIfEmpty(ctx, QStringLiteral("PR_NodesFrom"),
                QStringLiteral(
                    "INSERT INTO PR_NodesFrom (RecNo, NodesType, Enabled, NodeFlag) VALUES (:r, :n, 1, :f)"),
                formRows);
    // From 10 to 81 the tens are the step's number and the last digit tells in progress (0) from
    // done (1): 50 is charging, 51 charged, for step 5. Outside this pattern are 0, not yet
    // applied, and 90, returned.
    const std::pair<int, const char16_t*> states[] = {
        {0, u"未申报"},  {10, u"申报中"}, {11, u"已申报"}, {20, u"审批中"}, {21, u"已审批"}, {30, u"勘察中"},
        {31, u"已勘察"}, {40, u"预算中"}, {41, u"已预算"}, {50, u"收费中"}, {51, u"已收费"}, {60, u"施工中"},
        {61, u"已施工"}, {70, u"验收中"}, {71, u"已验收"}, {80, u"结算中"}, {81, u"已结算"}, {90, u"已退回"}};
    QList<QVariantMap> stateRows;
    // RecNo is a running number unrelated to the state value: state 0 gets 1, state 11 gets 3 and
    // state 90 gets 18.
    int n = 0;
    for (const auto& [value, name] : states)
        stateRows << QVariantMap{{QStringLiteral("r"), ++n},
                                 {QStringLiteral("i"), value},
                                 {QStringLiteral("n"), QString::fromUtf16(name)}};
    seedIfEmpty(ctx, QStringLiteral("PR_States"),
                QStringLiteral("INSERT INTO PR_States (RecNo, iState, StateName) VALUES (:r, :i, :n)"),
                stateRows);
    const char16_t* kinds[] = {u"身份证明", u"产权证明", u"申请表", u"图纸", u"其它"};
    QList<QVariantMap> kindRows;
    for (int i = 0; i < 5; ++i)
        kindRows << QVariantMap{{QStringLiteral("r"), i + 1},
                                {QStringLiteral("n"), QString::fromUtf16(kinds[i])}};
    seedIfEmpty(ctx, QStringLiteral("PR_AppendType"),
                QStringLiteral("INSERT INTO PR_AppendType (RecNo, TypeName) VALUES (:r, :n)"), kindRows);

    // The commands of the project windows. Step 2 has codes of its own and
    // the flow window's commands live below its own function 6005.
    for (const ProjectStep& s : projectSteps()) {
        // A command code is the function code times 1000 plus the command's number, so step 1 with
        // 6011 gets 6011001 to 6011005. The codes stay unique as long as a function has fewer than
        // 1000 commands.
        const int f = s.functionCode;
        // Step 5 records payments, so its first command is labelled as charging instead of adding.
        seedAdminFunction(ctx, f * 1000 + 1, s.number == 5 ? u"收费" : u"新增", f);
        seedAdminFunction(ctx, f * 1000 + 2, u"修改", f);
        seedAdminFunction(ctx, f * 1000 + 3, u"删除", f);
        // Step 5 has no submit or return command: 6015004 and 6015005 are not registered.
        if (s.number != 5) {
            seedAdminFunction(ctx, f * 1000 + 4, u"提交", f);
            // For step 2 the fifth command is labelled as voiding instead of returning, but it
            // keeps the same place in the numbering: 6012005.
            seedAdminFunction(ctx, f * 1000 + 5, s.number == 2 ? u"作废" : u"退回", f);
        }
    }
    // These windows are not project steps and have no entry in projectSteps(), so their codes are
    // written out, by the same rule of function code times 1000 plus a number.
    seedAdminFunction(ctx, 6005001, u"新增节点", 6005);
    seedAdminFunction(ctx, 6005002, u"修改节点", 6005);
    seedAdminFunction(ctx, 6005003, u"删除节点", 6005);
    seedAdminFunction(ctx, 6005004, u"增加流程", 6005);
    seedAdminFunction(ctx, 6005005, u"修改流程", 6005);
    seedAdminFunction(ctx, 6004001, u"新增审批类型", 6004);
    seedAdminFunction(ctx, 6004002, u"修改审批类型", 6004);
    seedAdminFunction(ctx, 6004003, u"删除审批类型", 6004);
    seedAdminFunction(ctx, 6007001, u"新增费用类型", 6007);
    seedAdminFunction(ctx, 6007002, u"修改费用类型", 6007);
    seedAdminFunction(ctx, 6007003, u"删除费用类型", 6007);
    seedAdminFunction(ctx, 6003001, u"查看附件", 6003);
    seedAdminFunction(ctx, 6003002, u"增加附件", 6003);
    seedAdminFunction(ctx, 6003003, u"修改附件", 6003);
    seedAdminFunction(ctx, 6003004, u"删除附件", 6003);
}

} // namespace projects14_cpp
} // namespace

// The list is a function-local static, built on the first call and constant afterwards.
// projectStep() relies on this, as it hands out pointers into it.
const QList<ProjectStep>& projectSteps() {
    // Payments are dated by ChargeDate, the other steps by CreateDate. The table names have to
    // match those in tables(), and a changed function code also changes the command codes that
    // seed() registers.
    static const QList<ProjectStep> steps = {
        {1, "PR_01DlgFrm", "PR_Projects", "CreateDate", 6011},
        {2, "PR_02DlgFrm", "PR_Auditing", "CreateDate", 6012},
        {3, "PR_03DlgFrm", "PR_Prospecting", "CreateDate", 6013},
        {4, "PR_04DlgFrm", "PR_BudgetMain", "CreateDate", 6014},
        {5, "PR_05DlgFrm", "PR_Charging", "ChargeDate", 6015},
        {6, "PR_06DlgFrm", "PR_InstallMain", "CreateDate", 6016},
        {7, "PR_07DlgFrm", "PR_CheckMain", "CreateDate", 6017},
        {8, "PR_08DlgFrm", "PR_BalanceMain", "CreateDate", 6018},
    };
    return steps;
}

// Ignores surrounding blanks as well as case, so " pr_05dlgfrm " finds step 5. An empty or unknown
// key gives nullptr, which the caller has to check.
const ProjectStep* projectStep(const QString& formKey) {
    for (const ProjectStep& s : projectSteps())
        if (formKey.trimmed().compare(QString::fromLatin1(s.formKey), Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

Migration projectsMigration() {
    using namespace projects14_cpp;
    // The number has to stay below 30: the triggers of migration 30 update PR_BudgetMain and
    // PR_BalanceMain, which are created here.
    return Migration{14,
                     QStringLiteral("connection projects: applications, attachments, step records, nodes"),
                     tables(), seed};
}

} // namespace aq::server
