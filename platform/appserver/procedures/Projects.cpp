// The connection projects on the server: project numbers, the step lists
// (read only) and the node engine that passes a step record on to the next
// node of its project's flow (spPR_Submit), takes it back (spPR_Back) or
// deletes it (spPR_Deleteing). Each engine call is one transaction that
// first locks the step record, so two participants acting on one record at
// once are served one after the other. Rules: docs/projects.md.

#include "platform/appserver/procedures/ProcHelpers.h"
#include "platform/appserver/procedures/ProjectsII.h"
#include "platform/appserver/procedures/Registry.h"
#include "platform/appserver/schema/Projects14.h"
#include "platform/appserver/schema/Schema.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <algorithm>
#include <optional>

namespace aq::server {
namespace {
namespace projects_cpp {

using namespace proc;

// The last digits of the engine's right codes: the step's function code times 1000, plus one of
// these. A function code of 6011 would give 6011004 for submitting, 6011005 for taking back and
// 6011003 for deleting.
constexpr int kSubmit = 4;
constexpr int kBack = 5;
constexpr int kDelete = 3;
// The TaskKind values in PR_NodeTasks. Several SQL texts below spell them as the literals 1 and 2,
// so a change here has to be made there too.
constexpr int kTaskSubmit = 1;
constexpr int kTaskBack = 2;

// A database value as trimmed text, with NULL as an empty string, so that codes read from padded
// columns compare and bind without their blanks.
QString text(const QVariant& v) {
    return v.isNull() ? QString() : v.toString().trimmed();
}

// The table name is spliced into SQL text, where a name cannot be a bound parameter. It comes from
// the step list, not from a caller's argument.
QString tableOf(const ProjectStep& s) {
    return QString::fromLatin1(s.table);
}
QString keyOf(const ProjectStep& s) {
    return QString::fromLatin1(s.formKey);
}

// The step a form key names, or an argument error. The result refers to the step list's own
// element, so callers can keep the reference and compare steps by address.
const ProjectStep& stepOf(const QString& formKey) {
    const ProjectStep* s = projectStep(formKey);
    if (!s)
        throw Error(err::kArgs, QStringLiteral("没有表单 %1 的工程环节").arg(formKey.trimmed()));
    return *s;
}

// The fast search of step 1 names its form "PR_01Dlg": a known key's beginning
// names that step.
const ProjectStep& stepOfSearch(const QString& formKey) {
    // Five characters are the least that tells the steps apart here: "PR_01" is already a
    // beginning of "PR_01DlgFrm". Shorter text would match the first step in the list whatever was
    // meant, so it goes on to stepOf and has to be a key that projectStep knows.
    const QString k = formKey.trimmed();
    for (const ProjectStep& s : projectSteps())
        if (k.size() >= 5 && QString::fromLatin1(s.formKey).startsWith(k, Qt::CaseInsensitive))
            return s;
    return stepOf(k);
}

// Reads the first ten characters as a date, so "2024-03-05 10:30:00" is taken as 2024-03-05. Empty
// text or an impossible day such as 2024-02-30 is refused and does not reach a query as an invalid
// date.
QDate dateArg(const QVariantList& args, int index) {
    const QString t = argText(args, index).trimmed().left(10);
    const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        throw Error(err::kArgs, QStringLiteral("日期 %1 无效").arg(t));
    return d;
}

// A 64-bit argument, for record numbers. Text that is empty, not a number or out of range is
// refused; the message counts arguments from 1, so index 0 is reported as argument 1.
qint64 argLong(const QVariantList& args, int index) {
    bool ok = false;
    const qint64 v = argText(args, index).trimmed().toLongLong(&ok);
    if (!ok)
        throw Error(err::kArgs, QStringLiteral("argument %1 is not an integer").arg(index + 1));
    return v;
}

// ---------------------------------------------------------------- numbers

// yyyyMMdd and the day's running number, four digits at least.
QVariant requestedNo(ProcContext& ctx, const QVariantList& args) {
    // Taking a number needs the same right as adding an application in saveProject, since the
    // number is drawn for a new one.
    ctx.requireRight(6011001);
    const QDate day = dateArg(args, 1);
    const QString key = day.toString(QStringLiteral("yyyyMMdd"));
    // One statement takes the day's next number, also when two sessions
    // start the day at once (the second waits for the first's row).
    ctx.exec(QStringLiteral("INSERT INTO PR_NumberDays (DayKey, LastNo) VALUES (:k, 1) "
                            "ON CONFLICT (DayKey) DO UPDATE SET LastNo = PR_NumberDays.LastNo + 1"),
             p({{"k", key}}));
    // Reads back the row the upsert has just written. It is this call's own number as long as the
    // upsert still holds the row, so the two statements belong in one transaction.
    const int n =
        ctx.scalar(QStringLiteral("SELECT LastNo FROM PR_NumberDays WHERE DayKey = :k"), p({{"k", key}}))
            .toInt();
    // The width is a minimum: the 7th number of 2024-03-05 is 202403050007, and the 12345th is
    // 2024030512345 with all its digits.
    return key + QStringLiteral("%1").arg(n, 4, 10, QChar(u'0'));
}

// ---------------------------------------------------------------- lists

QString escapeLike(const QString& s) {
    // Puts a backslash before the LIKE wildcards and before the backslash itself, so typed text is
    // searched literally: "A_1" becomes "A\_1" and no longer matches "AB1". The callers add their
    // own % after escaping; added before, it would be escaped as well.
    QString out;
    for (const QChar c : s) {
        if (c == u'\\' || c == u'%' || c == u'_')
            out += u'\\';
        out += c;
    }
    return out;
}

// The list of a step: the records of the company dated within the days, with
// the project's columns the record does not copy. IsSubmit is set for a
// record submitted, or submitted by this operator at a node that waits for
// the others; IsCompleted when the record's node is complete. Tab 0 lists
// the records not complete, 1 the complete ones, anything else all.
CallResult stepList(ProcContext& ctx, const ProjectStep& step, const QVariantList& args,
                    std::optional<int> tab) {
    // The company and the right are checked before the dates are read and before a query is built,
    // so a refused call touches no project data.
    const QString company = argText(args, 0).trimmed();
    ctx.requireCompany(company);
    ctx.requireRight(step.functionCode);
    const QDate from = dateArg(args, 1);
    const QDate to = dateArg(args, 2);
    const QString custId = argText(args, 3).trimmed();
    const QString custName = argText(args, 4).trimmed();

    // The select list is built from the catalog's table definitions, so a column added to a step's
    // table or to PR_Projects appears in the list without a change here.
    const Catalog& cat = Catalog::current();
    const TableDef* own = cat.table(tableOf(step));
    const TableDef* project = cat.table(QStringLiteral("PR_Projects"));
    // IsSubmit and IsCompleted are held back because they are appended at the end, the first as an
    // expression. Left in, they would appear twice in the result.
    QStringList cols;
    for (const ColumnDef& c : own->columns)
        if (c.name != QLatin1String("IsSubmit") && c.name != QLatin1String("IsCompleted"))
            cols << QStringLiteral("S.") + c.name;
    // Step 1's records are the rows of PR_Projects itself, so there is nothing to join. For the
    // other steps a project column is added when the step's table has none of that name; where
    // both have it, the record's own value is shown.
    const bool joined = step.number != 1;
    if (joined)
        for (const ColumnDef& c : project->columns)
            if (!own->column(c.name))
                cols << QStringLiteral("P.") + c.name;
    // The step record's own flag is not set while a node waits for its other participants. The
    // EXISTS part therefore looks for a waiting submission of this operator, so two participants
    // can see a different IsSubmit for the same record.
    cols << QStringLiteral(
                "CASE WHEN S.IsSubmit = 1 OR EXISTS (SELECT 1 FROM PR_NodeTasks T WHERE T.FormKey = :fk "
                "AND T.StepRecNo = S.RecNo AND T.TaskKind = 1 AND T.UserCode = :u) THEN 1 ELSE 0 END "
                "AS IsSubmit")
         << QStringLiteral("S.IsCompleted AS IsCompleted");
    const QString dateCol = QStringLiteral("S.") + QString::fromLatin1(step.dateColumn);
    // Names come from the fixed step list and the catalog, never from the call.
    QString sql = QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                  tableOf(step) + QStringLiteral(" S ");
    // A left join keeps a step record in the list even if its project row is not found; the
    // project's columns are then NULL.
    if (joined)
        sql += QStringLiteral("LEFT JOIN PR_Projects P ON P.ProjectsNo = S.ProjectsNo ");
    sql += QStringLiteral("WHERE S.CompCode = :c AND ") + dateCol + QStringLiteral(" >= :b AND ") + dateCol +
           QStringLiteral(" < :e");
    // The end is exclusive and lies one day after the last day asked for. For 2024-03-01 to
    // 2024-03-31 the test is >= March 1 00:00 and < April 1 00:00, which takes in records stamped
    // late on the 31st. A range whose start is after its end finds nothing.
    QVariantMap params = p({{"fk", keyOf(step)},
                            {"u", ctx.operatorCode()},
                            {"c", company},
                            {"b", from.startOfDay()},
                            {"e", to.addDays(1).startOfDay()}});
    // The customer number is matched from its beginning and the name further down anywhere in the
    // text. Empty filters add no condition, so they do not shut out records whose column is NULL.
    if (!custId.isEmpty()) {
        sql += QStringLiteral(" AND ") +
               ctx.dialect().likeSql(QStringLiteral("S.CustID"), QStringLiteral(":id"), true);
        params.insert(QStringLiteral("id"), escapeLike(custId) + u'%');
    }
    if (!custName.isEmpty()) {
        sql += QStringLiteral(" AND ") +
               ctx.dialect().likeSql(QStringLiteral("S.CustName"), QStringLiteral(":n"), true);
        params.insert(QStringLiteral("n"), u'%' + escapeLike(custName) + u'%');
    }
    // The tab number is itself the IsCompleted value looked for, 0 or 1. A missing tab, as from
    // projectsSearch, or another number such as 2 leaves the condition out.
    if (tab && (*tab == 0 || *tab == 1)) {
        sql += QStringLiteral(" AND S.IsCompleted = :t");
        params.insert(QStringLiteral("t"), *tab);
    }
    // The record number gives a fixed order, so repeated calls list the same records in the same
    // sequence.
    sql += QStringLiteral(" ORDER BY S.RecNo");
    DataPacket d = ctx.select(sql, params);
    // The computed flags are Booleans, named as the client reads them.
    for (int i = 0; i < d.fields.size(); ++i) {
        // Backends may change the case of a column name; PostgreSQL folds unquoted names to lower
        // case. The match therefore ignores case, and the field gets back the exact spelling.
        FieldDef& f = d.fields[i];
        for (const char* flag : {"IsSubmit", "IsCompleted"})
            if (f.name.compare(QLatin1String(flag), Qt::CaseInsensitive) == 0) {
                f.name = QString::fromLatin1(flag);
                f.type = FieldType::Boolean;
                f.readOnly = true;
                // The cell values have to change together with the field type, or a Boolean column
                // would carry integers. NULL counts as false.
                for (Row& r : d.rows)
                    r[i] = r[i].isNull() ? QVariant(false) : QVariant(r[i].toInt() != 0);
            }
    }
    CallResult r;
    r.data = std::move(d);
    return r;
}

// Two shapes: step 1's list names its own form; any other form is a
// dialog's project picker.
CallResult projectsQuery(ProcContext& ctx, const QVariantList& args) {
    // An unknown or empty form name gives a null step here and is not an error: it leads to the
    // picker, as do the known forms of the other steps.
    const ProjectStep* s = projectStep(argText(args, 6));
    if (s && s->number == 1)
        return stepList(ctx, *s, args, argInt(args, 7));
    return projectPickList(ctx, args);
}
CallResult projectsSearch(ProcContext& ctx, const QVariantList& args) {
    // No tab is passed, so the search finds complete and incomplete records alike.
    return stepList(ctx, stepOfSearch(argText(args, 6)), args, std::nullopt);
}
CallResult frmListQuery(ProcContext& ctx, const QVariantList& args) {
    // Unlike projectsQuery, this needs a known form key: stepOf refuses an unknown one and there
    // is no picker to fall back on.
    return stepList(ctx, stepOf(argText(args, 6)), args, argInt(args, 7));
}

// ---------------------------------------------------------------- engine

struct StepRecord {
    // Filled by lockRecord from the database and not from the call, apart from the record number.
    // The flags are as they stood after the lock was taken, so the engine can decide on them until
    // its transaction ends.
    qint64 recNo = 0;
    QString projectsNo;
    QString company;
    bool submitted = false;
    bool completed = false;
};

// One node of a flow, as nodeFrom reads it. The four states are project state numbers that
// setProjectState writes on completing, on a partial submission, on taking back, and on the
// arrival from the node before. The two ByAll flags decide whether one participant is enough or
// all of them must act.
struct Node {
    qint64 recNo = 0;
    QString name;
    QStringList participants; // codes, each once, in list order
    int completeState = 0;
    int taskingState = 0;
    int backState = 0;
    int comeinState = 0;
    bool completeByAll = false;
    bool backByAll = false;
    const ProjectStep* step = nullptr;
};

// Locks the record (a write that changes nothing holds its row until the
// transaction ends) and reads it.
StepRecord lockRecord(ProcContext& ctx, const ProjectStep& step, qint64 recNo, const QString& projectsNo) {
    const QString t = tableOf(step);
    // The write has to come before the read. If the flags were read first, two participants could
    // both see an unsubmitted record and both go on; this way the second waits here and then reads
    // what the first one left.
    ctx.exec(QStringLiteral("UPDATE ") + t + QStringLiteral(" SET IsSubmit = IsSubmit WHERE RecNo = :r"),
             p({{"r", recNo}}));
    const QList<QVariantList> found =
        rows(ctx,
             QStringLiteral("SELECT RecNo, ProjectsNo, CompCode, IsSubmit, IsCompleted FROM ") + t +
                 QStringLiteral(" WHERE RecNo = :r"),
             p({{"r", recNo}}));
    // The update above does not fail when no row matches, so a missing record shows up here. This
    // also covers a record that was deleted while this call waited for the lock.
    if (found.isEmpty())
        throw Error(err::kProc, QStringLiteral("记录[%1]不存在或已被删除!").arg(recNo));
    StepRecord r;
    r.recNo = recNo;
    r.projectsNo = text(found[0][1]);
    r.company = text(found[0][2]);
    r.submitted = found[0][3].toInt() != 0;
    r.completed = found[0][4].toInt() != 0;
    // The project number in the call must be the one stored with the record. The callers then work
    // with the stored number, so a wrong pair cannot change one project on the strength of another
    // project's record.
    if (!sameCode(r.projectsNo, projectsNo))
        throw Error(err::kArgs,
                    QStringLiteral("记录[%1]不属于工程[%2]").arg(recNo).arg(projectsNo.trimmed()));
    // The company is the record's own, since the engine calls do not name one. A throw here comes
    // before the callers have changed anything.
    ctx.requireCompany(r.company);
    return r;
}

// Builds a node from the first row and ignores the rest, so the ORDER BY of the calling query
// decides which node is taken. No row gives nullopt, which stepNode turns into an error and
// neighbour hands on as the end of the flow.
std::optional<Node> nodeFrom(const QList<QVariantList>& found) {
    if (found.isEmpty())
        return std::nullopt;
    const QVariantList& f = found[0];
    Node n;
    n.recNo = f[0].toLongLong();
    n.name = text(f[1]);
    // Codes are compared in lower case and the first spelling is kept: "A01; a01;;B2" gives A01
    // and B2. Empty pieces are dropped, as nobody could ever act for them and a node that needs
    // all its participants would never complete.
    QSet<QString> seen;
    for (const QString& part : text(f[2]).split(u';', Qt::SkipEmptyParts)) {
        const QString code = part.trimmed();
        if (!code.isEmpty() && !seen.contains(code.toLower())) {
            seen.insert(code.toLower());
            n.participants << code;
        }
    }
    n.completeState = f[3].toInt();
    n.taskingState = f[4].toInt();
    n.backState = f[5].toInt();
    n.comeinState = f[6].toInt();
    // The value 1 asks for all participants. Anything else, NULL included, reads as not 1 and lets
    // the first participant settle the node.
    n.completeByAll = f[7].toInt() == 1;
    n.backByAll = f[8].toInt() == 1;
    // Stays null when the node has no type row or its flag names no step. submit tests for that
    // before it looks at the prior node's step, and compares the step by address with its own.
    n.step = projectStep(text(f[9]));
    return n;
}

// nodeFrom reads these columns by position, so a column added or moved here must be matched by its
// indexes there. The text ends before WHERE; stepNode and neighbour append their own condition and
// order.
const QString kNodeColumns = QStringLiteral("SELECT N.RecNo, N.NodeName, N.TaskUserList, N.CompleteState, "
                                            "N.TaskingState, N.BackState, N.ComeinState, "
                                            "N.CompleteTaskType, N.BackTaskType, F.NodeFlag FROM PR_Nodes N "
                                            "LEFT JOIN PR_NodesFrom F ON F.RecNo = N.NodeType ");

// The project's flow, checked against the one the client names.
int projectFlow(ProcContext& ctx, const QString& projectsNo, int flowArg) {
    // The flow decides which nodes, participants and states apply, so it is taken from the
    // project. The client's value is compared with it, which refuses a call from a window still
    // showing an older project type.
    const QList<QVariantList> found =
        rows(ctx, QStringLiteral("SELECT ProjectType FROM PR_Projects WHERE ProjectsNo = :p"),
             p({{"p", projectsNo}}));
    if (found.isEmpty())
        throw Error(err::kProc, QStringLiteral("工程[%1]不存在!").arg(projectsNo));
    const int flow = found[0][0].toInt();
    if (flow != flowArg)
        throw Error(err::kArgs, QStringLiteral("工程[%1]的申报类型不是%2").arg(projectsNo).arg(flowArg));
    return flow;
}

// Finds the node of the flow whose type carries this step's form key. If a flow has several, the
// one with the lowest RecNo is used. A flow without such a node cannot process the step, and the
// call is refused.
Node stepNode(ProcContext& ctx, int flow, const ProjectStep& step) {
    std::optional<Node> n = nodeFrom(
        rows(ctx, kNodeColumns + QStringLiteral("WHERE N.FlowID = :f AND F.NodeFlag = :k ORDER BY N.RecNo"),
             p({{"f", flow}, {"k", keyOf(step)}})));
    if (!n)
        throw Error(err::kProc, QStringLiteral("申报类型[%1]的流程中没有此环节的节点!").arg(flow));
    return *n;
}

// Nodes follow one another by RecNo within their flow, and gaps do not matter: with nodes 11, 14
// and 20, the neighbours of 14 are 11 and 20. The first node has no prior and the last no next,
// which gives nullopt.
std::optional<Node> neighbour(ProcContext& ctx, int flow, const Node& node, bool next) {
    return nodeFrom(
        rows(ctx,
             kNodeColumns + (next ? QStringLiteral("WHERE N.FlowID = :f AND N.RecNo > :n ORDER BY N.RecNo")
                                  : QStringLiteral("WHERE N.FlowID = :f AND N.RecNo < :n "
                                                   "ORDER BY N.RecNo DESC")),
             p({{"f", flow}, {"n", node.recNo}})));
}

// Comes on top of the function right: the operator must also be in the node's own list. A node
// with an empty list refuses everybody. `what` is the action's word for the message.
void requireParticipant(ProcContext& ctx, const Node& node, const QString& what) {
    for (const QString& u : node.participants)
        if (sameCode(u, ctx.operatorCode()))
            return;
    throw Error(err::kAuth, QStringLiteral("您不是节点[%1]的参与者,不能%2!").arg(node.name, what));
}

// Reads the operators who have recorded a submission or a return for this record at this node. The
// form key belongs to the condition because record numbers of different step tables can be equal.
QStringList taskUsers(ProcContext& ctx, const ProjectStep& step, qint64 recNo, const Node& node, int kind) {
    QStringList out;
    for (const QVariantList& r :
         rows(ctx,
              QStringLiteral("SELECT UserCode FROM PR_NodeTasks WHERE FormKey = :k AND StepRecNo = :r "
                             "AND NodeID = :n AND TaskKind = :t"),
              p({{"k", keyOf(step)}, {"r", recNo}, {"n", node.recNo}, {"t", kind}})))
        out << text(r[0]);
    return out;
}

// Compares through sameCode, so blanks around a code or a different case do not make one operator
// look like two.
bool hasTask(const QStringList& users, const QString& code) {
    for (const QString& u : users)
        if (sameCode(u, code))
            return true;
    return false;
}

// Participants of the node among the users: the node's list counts, not who
// once was in it.
int participantsAmong(const Node& node, const QStringList& users) {
    // Walks the node's list and not the task rows, so the count cannot exceed the number of
    // participants. With A and B in the list and tasks of A and C, the result is 1, and a node
    // that needs both still waits for B.
    int n = 0;
    for (const QString& u : node.participants)
        if (hasTask(users, u))
            ++n;
    return n;
}

// Records that the session's operator has submitted or returned the record at this node. The
// insert does not look for an earlier task of the same kind; submit and back check that with
// hasTask while they hold the record's lock.
void addTask(ProcContext& ctx, const ProjectStep& step, const StepRecord& rec, const Node& node, int kind,
             const QDateTime& when) {
    ctx.exec(QStringLiteral(
                 "INSERT INTO PR_NodeTasks (FormKey, StepRecNo, ProjectsNo, NodeID, UserCode, TaskKind, "
                 "TaskDate) VALUES (:k, :r, :p, :n, :u, :t, :d)"),
             p({{"k", keyOf(step)},
                {"r", rec.recNo},
                {"p", rec.projectsNo},
                {"n", node.recNo},
                {"u", ctx.operatorCode()},
                {"t", kind},
                {"d", when}}));
}

// The state number comes from the node's settings, so what a project shows after an action is
// decided by the flow's data and not in this code.
void setProjectState(ProcContext& ctx, const QString& projectsNo, int state) {
    ctx.exec(QStringLiteral("UPDATE PR_Projects SET pStates = :s WHERE ProjectsNo = :p"),
             p({{"s", state}, {"p", projectsNo}}));
}

// What a finished step writes into its project: a flag and columns copied
// from the step record (project column, record column).
struct Summary {
    // A column of PR_Projects that writeSummary sets to 1 when the step completes and to 0 when it
    // is taken back.
    const char* flag;
    // In each pair the project's column comes first and the step record's column second; swapped,
    // the generated SQL would read and write the wrong names.
    QList<std::pair<const char*, const char*>> columns;
};

// Maps a step to what it leaves in the project. The names go into SQL as they stand, so both sides
// must exist in their tables. Several pairs differ on the two sides, for example ExaminedDate is
// filled from ProspectDate.
std::optional<Summary> summaryOf(const ProjectStep& step) {
    switch (step.number) {
    case 2:
        return Summary{
            "Audited",
            {{"AuditDate", "AuditDate"}, {"AuditUser", "AuditUser"}, {"AuditNotion", "AuditContent"}}};
    case 3:
        return Summary{"Examined",
                       {{"ExaminedDate", "ProspectDate"},
                        {"ExaminedUser", "ProspectUserNameLists"},
                        {"ExaminedNotion", "ProspectDesc"}}};
    case 4:
        return Summary{"Budgeted",
                       {{"BudgetNo", "BudgetNo"},
                        {"BudgetDate", "BudgetDate"},
                        {"BudgetUser", "BudgetUser"},
                        {"BudgetTotail", "BudgetTotail"},
                        {"MenTotail", "MenTotail"},
                        {"MaterialTotail", "MaterialTotail"},
                        {"MngTotail", "MngTotail"},
                        {"OtherTotail", "OtherTotail"},
                        {"BudgeteDesc", "BudgeteDesc"}}};
    case 6:
        // The record's InstallEndDate is copied twice, into the project's InstallEndDate and into
        // its InstallDate.
        return Summary{"Installed",
                       {{"InstalleNo", "InstalleNo"},
                        {"InstallCompany", "InstallCompany"},
                        {"InstallConnecter", "InstallConnecter"},
                        {"InstallUser", "InstallUserNameList"},
                        {"InstallUserList", "InstallUserList"},
                        {"InstallNotion", "InstallNotion"},
                        {"InstallBeginDate", "InstallBeginDate"},
                        {"InstallEndDate", "InstallEndDate"},
                        {"InstallDate", "InstallEndDate"}}};
    case 7:
        return Summary{"Checked",
                       {{"CheckNo", "CheckNo"},
                        {"CheckDate", "CheckDate"},
                        {"CheckUser", "CheckUserName"},
                        {"CheckNotion", "CheckNotion"},
                        {"CustCheckUser", "CustCheckUser"},
                        {"CustCheckDate", "CustCheckDate"},
                        {"CustCheckNotion", "CustCheckNotion"}}};
    case 8:
        return Summary{"Balanced",
                       {{"BalanceNo", "BalanceNo"},
                        {"BalanceDate", "BalanceDate"},
                        {"BalanceUser", "BalanceUser"},
                        {"BalanceTotail", "BalanceTotail"},
                        {"BalanceDesc", "BalanceDesc"}}};
    default:
        return std::nullopt; // step 1 is the project itself; step 5 is charging's
    }
}

// Called by submit with done = true after the record is marked complete, and by back with false.
// Steps without a summary change nothing here.
void writeSummary(ProcContext& ctx, const ProjectStep& step, const StepRecord& rec, bool done) {
    const std::optional<Summary> s = summaryOf(step);
    if (!s)
        return;
    // Taking a step back resets the flag alone. The copied columns keep their old values until the
    // next completion overwrites them, so the flag tells whether they count.
    QString sql = QStringLiteral("UPDATE PR_Projects SET ") + QString::fromLatin1(s->flag) +
                  (done ? QStringLiteral(" = 1") : QStringLiteral(" = 0"));
    // Each column is fetched by its own subselect on the step record. Step 2 gives SET Audited =
    // 1, AuditDate = (SELECT AuditDate FROM the step's table WHERE RecNo = :r), and so on, all in
    // one statement.
    if (done)
        for (const auto& [to, from] : s->columns)
            sql += QStringLiteral(", %1 = (SELECT %2 FROM %3 WHERE RecNo = :r)")
                       .arg(QString::fromLatin1(to), QString::fromLatin1(from), tableOf(step));
    sql += QStringLiteral(" WHERE ProjectsNo = :p");
    QVariantMap params = p({{"p", rec.projectsNo}});
    // The :r placeholder is in the SQL only when columns are copied, so it is bound only then; the
    // bound names have to fit the statement.
    if (done)
        params.insert(QStringLiteral("r"), rec.recNo);
    ctx.exec(sql, params);
}

bool stepHasRecord(ProcContext& ctx, const ProjectStep& step, const QString& projectsNo,
                   const QString& condition) {
    // The condition is joined to the SQL as it stands, so pass fixed text here as the callers do,
    // never a value from a call. An OR needs its own brackets, because AND binds tighter and the
    // project number would otherwise not limit the second half.
    return ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + tableOf(step) +
                          QStringLiteral(" WHERE ProjectsNo = :p AND ") + condition,
                      p({{"p", projectsNo}}))
               .toInt() > 0;
}

// Resolves the form key for the three engine calls and turns away step 5, whose records follow the
// payments. This happens before rights and locks; the command only chooses the message.
const ProjectStep& engineStep(const QVariantList& args, int index, int command) {
    const ProjectStep& step = stepOf(argText(args, index));
    if (step.number == 5)
        throw Error(err::kProc, command == kDelete
                                    ? QStringLiteral("收费记录不能直接删除,请通过收费冲正处理!")
                                    : QStringLiteral("工程收费没有提交和退回操作!"));
    return step;
}

// spPR_Submit(RecNo, ProjectsNo, FormKey, ProjectType, operator, date). The
// session's operator acts; the operator argument is not used.
CallResult submit(ProcContext& ctx, const QVariantList& args) {
    // The order of the checks matters: form, right and date are settled without a lock, then the
    // record is locked, and the flow, the participant and the flags are judged on data that can no
    // longer change under this call.
    const ProjectStep& step = engineStep(args, 2, kSubmit);
    ctx.requireRight(step.functionCode * 1000 + kSubmit);
    const QDate day = dateArg(args, 5);
    const StepRecord rec = lockRecord(ctx, step, argLong(args, 0), argText(args, 1).trimmed());
    const int flow = projectFlow(ctx, rec.projectsNo, argInt(args, 3));
    const Node node = stepNode(ctx, flow, step);
    requireParticipant(ctx, node, QStringLiteral("提交"));
    // These flags are set once the whole node is complete. A submission that still waits for
    // others leaves them at 0 and is caught by the task lookup that follows.
    if (rec.submitted || rec.completed)
        throw Error(err::kProc, QStringLiteral("此记录已经提交,不能再提交!"));
    if (hasTask(taskUsers(ctx, step, rec.recNo, node, kTaskSubmit), ctx.operatorCode()))
        throw Error(err::kProc, QStringLiteral("您已经提交过此记录,请等待其他参与者提交!"));
    // An approval that says "不同意" stops the project here: it is not
    // passed on to the next step.
    if (step.number == 2) {
        // Read while the record is locked. NULL means no decision is stored and does not stop the
        // submission; a stored 0, "false" or empty text does, as flagOn reads these as off.
        const QVariant agree =
            ctx.scalar(QStringLiteral("SELECT IsAgree FROM PR_Auditing WHERE RecNo = :r"), p({{"r", rec.recNo}}));
        if (!agree.isNull() && !proc::flagOn(agree))
            throw Error(err::kProc, QStringLiteral("审批结果为“不同意”,工程不能提交到下一环节!"));
    }
    // The node before this one must be complete (charging completes by its payments).
    if (const std::optional<Node> prior = neighbour(ctx, flow, node, false);
        prior && prior->step && prior->step->number != 5 && prior->step != &step &&
        !stepHasRecord(ctx, *prior->step, rec.projectsNo, QStringLiteral("IsCompleted = 1")))
        throw Error(err::kProc, QStringLiteral("上一环节[%1]尚未完成,不能提交!").arg(prior->name));

    // The day is the one the client sent, the time of day is the server's. The same stamp goes
    // into the task and into SubmitDate.
    const QDateTime when(day, QTime::currentTime());
    addTask(ctx, step, rec, node, kTaskSubmit, when);
    // A new round of submissions forgets the returns of the last one.
    ctx.exec(QStringLiteral("DELETE FROM PR_NodeTasks WHERE FormKey = :k AND StepRecNo = :r AND NodeID = :n "
                            "AND TaskKind = 2"),
             p({{"k", keyOf(step)}, {"r", rec.recNo}, {"n", node.recNo}}));
    // Counted after addTask, so this operator's own submission is included. With participants A
    // and B, A's call counts 1 and B's call counts 2.
    const int done = participantsAmong(node, taskUsers(ctx, step, rec.recNo, node, kTaskSubmit));
    // With completeByAll and 1 of 2 submitted, the project goes to the node's tasking state and
    // the record stays open. Without completeByAll the first submission goes straight on to
    // completion.
    if (node.completeByAll && done < node.participants.size()) {
        setProjectState(ctx, rec.projectsNo, node.taskingState);
        return proc::done();
    }
    // The IsCompleted = 0 condition makes the change of state its own check: a record that is
    // already complete matches no row and the call ends in an error, so the summary and the
    // project state are not written a second time.
    QSqlQuery q =
        ctx.exec(QStringLiteral("UPDATE ") + tableOf(step) +
                     QStringLiteral(" SET IsSubmit = 1, IsCompleted = 1, SubmitUser = :u, SubmitDate = :d "
                                    "WHERE RecNo = :r AND IsCompleted = 0"),
                 p({{"u", ctx.operatorCode()}, {"d", when}, {"r", rec.recNo}}));
    if (q.numRowsAffected() != 1)
        throw Error(err::kProc, QStringLiteral("此记录已经被其他操作员提交!"));
    // Must follow the update, because the subselects of the summary read the step record as it now
    // stands.
    writeSummary(ctx, step, rec, true);
    const std::optional<Node> next = neighbour(ctx, flow, node, true);
    // The next node's arrival state wins if it has one. With 30 there and a completeState of 20
    // here the project becomes 30; with 0 there, or at the last node, it becomes 20.
    setProjectState(ctx, rec.projectsNo,
                    next && next->comeinState != 0 ? next->comeinState : node.completeState);
    return proc::done();
}

// spPR_Back(RecNo, ProjectsNo, FormKey, ProjectType, operator, date).
CallResult back(ProcContext& ctx, const QVariantList& args) {
    // Runs through the same checks in the same order as submit, with its own right, then splits:
    // an incomplete record loses one waiting submission, a complete one is reopened for the whole
    // node.
    const ProjectStep& step = engineStep(args, 2, kBack);
    ctx.requireRight(step.functionCode * 1000 + kBack);
    const QDate day = dateArg(args, 5);
    const StepRecord rec = lockRecord(ctx, step, argLong(args, 0), argText(args, 1).trimmed());
    const int flow = projectFlow(ctx, rec.projectsNo, argInt(args, 3));
    const Node node = stepNode(ctx, flow, step);
    requireParticipant(ctx, node, QStringLiteral("退回"));
    if (!rec.completed) {
        // Not complete: a participant takes back the own submission that
        // waits for the others.
        if (!hasTask(taskUsers(ctx, step, rec.recNo, node, kTaskSubmit), ctx.operatorCode()))
            throw Error(err::kProc, QStringLiteral("此记录尚未提交,不能退回!"));
        // Removes only this operator's submission; those of other participants stay and still
        // count towards completion. The record's flags need no reset, as they were never set in
        // this state.
        ctx.exec(
            QStringLiteral("DELETE FROM PR_NodeTasks WHERE FormKey = :k AND StepRecNo = :r AND NodeID = :n "
                           "AND TaskKind = 1 AND UserCode = :u"),
            p({{"k", keyOf(step)}, {"r", rec.recNo}, {"n", node.recNo}, {"u", ctx.operatorCode()}}));
        return proc::done();
    }
    // A step can be reopened only while no later one has been submitted, since those were worked
    // out on its result. Step 5 is left out of this test, so a payment record alone does not block
    // a return.
    for (const ProjectStep& later : projectSteps())
        if (later.number > step.number && later.number != 5 &&
            stepHasRecord(ctx, later, rec.projectsNo, QStringLiteral("(IsSubmit = 1 OR IsCompleted = 1)")))
            throw Error(err::kProc, QStringLiteral("此工程的后续环节已经提交,不能退回!"));
    // With backByAll a return can wait for the others while the record remains complete, so a
    // second return by the same operator has to be recognised by its task.
    if (hasTask(taskUsers(ctx, step, rec.recNo, node, kTaskBack), ctx.operatorCode()))
        throw Error(err::kProc, QStringLiteral("您已经退回过此记录,请等待其他参与者退回!"));
    // Stored before counting, so the count below includes this return, as with the submissions in
    // submit.
    addTask(ctx, step, rec, node, kTaskBack, QDateTime(day, QTime::currentTime()));
    const int done = participantsAmong(node, taskUsers(ctx, step, rec.recNo, node, kTaskBack));
    // Until the last participant has returned it, the record stays complete and the project keeps
    // its state. Only the return tasks show that something is under way.
    if (node.backByAll && done < node.participants.size())
        return proc::done();
    // Undoes what submit wrote, including who submitted and when. The IsCompleted = 1 condition
    // matches no row if the record is no longer complete, and the row count turns that into an
    // error.
    QSqlQuery q = ctx.exec(QStringLiteral("UPDATE ") + tableOf(step) +
                               QStringLiteral(" SET IsSubmit = 0, IsCompleted = 0, SubmitUser = NULL, "
                                              "SubmitDate = NULL WHERE RecNo = :r AND IsCompleted = 1"),
                           p({{"r", rec.recNo}}));
    if (q.numRowsAffected() != 1)
        throw Error(err::kProc, QStringLiteral("此记录已经被其他操作员退回!"));
    // Clears submissions and returns of this node alike. If the old submissions stayed, hasTask in
    // submit would refuse the same operators when they submit the corrected record.
    ctx.exec(QStringLiteral("DELETE FROM PR_NodeTasks WHERE FormKey = :k AND StepRecNo = :r AND NodeID = :n"),
             p({{"k", keyOf(step)}, {"r", rec.recNo}, {"n", node.recNo}}));
    writeSummary(ctx, step, rec, false);
    setProjectState(ctx, rec.projectsNo, node.backState);
    return proc::done();
}

// spPR_Deleteing(RecNo, ProjectsNo, FormKey): a record nobody submitted.
// Deleting an application deletes its project with every step record and
// attachment; a project with payments is not deleted.
CallResult deleting(ProcContext& ctx, const QVariantList& args) {
    // Takes neither a flow nor a participant check: the function's delete right and the session's
    // access to the record's company decide.
    const ProjectStep& step = engineStep(args, 2, kDelete);
    ctx.requireRight(step.functionCode * 1000 + kDelete);
    const StepRecord rec = lockRecord(ctx, step, argLong(args, 0), argText(args, 1).trimmed());
    // One participant's waiting submission does not set IsSubmit on the record, so the flags alone
    // would let it be deleted while others are still expected to act. The tasks are therefore
    // looked up as well.
    const bool anyTask =
        ctx.scalar(
               QStringLiteral("SELECT COUNT(*) FROM PR_NodeTasks WHERE FormKey = :k AND StepRecNo = :r AND "
                              "TaskKind = 1"),
               p({{"k", keyOf(step)}, {"r", rec.recNo}}))
            .toInt() > 0;
    if (rec.submitted || rec.completed || anyTask)
        throw Error(err::kProc, QStringLiteral("此记录已经提交,不能删除!"));
    // Deleting a later step's record leaves the project and its other steps alone. What tasks are
    // still there go first, so no rows are left behind that point at a missing record.
    if (step.number != 1) {
        ctx.exec(QStringLiteral("DELETE FROM PR_NodeTasks WHERE FormKey = :k AND StepRecNo = :r"),
                 p({{"k", keyOf(step)}, {"r", rec.recNo}}));
        ctx.exec(QStringLiteral("DELETE FROM ") + tableOf(step) + QStringLiteral(" WHERE RecNo = :r"),
                 p({{"r", rec.recNo}}));
        return proc::done();
    }
    // All later steps are examined before the first delete, so a refusal comes while the project
    // is still whole.
    for (const ProjectStep& later : projectSteps()) {
        if (later.number == 1)
            continue;
        // For charging any row at all blocks the deletion, hence the condition 1 = 1. For the
        // other steps a draft does not block: it must be submitted or complete, and drafts are
        // deleted with the project.
        if (later.number == 5 ? stepHasRecord(ctx, later, rec.projectsNo, QStringLiteral("1 = 1"))
                              : stepHasRecord(ctx, later, rec.projectsNo,
                                              QStringLiteral("(IsSubmit = 1 OR IsCompleted = 1)")))
            throw Error(err::kProc, later.number == 5 ? QStringLiteral("此工程已经收费,不能删除!")
                                                      : QStringLiteral("此工程的后续环节已经提交,不能删除!"));
    }
    const QVariantMap project = p({{"p", rec.projectsNo}});
    // Step 1 is skipped because its table is PR_Projects, whose row goes last. Step 5 is skipped
    // because the loop above has just found it empty for this project.
    for (const ProjectStep& later : projectSteps())
        if (later.number != 1 && later.number != 5)
            ctx.exec(QStringLiteral("DELETE FROM ") + tableOf(later) +
                         QStringLiteral(" WHERE ProjectsNo = :p"),
                     project);
    // Selected by project and not by form key, so the tasks of all its steps go in one statement.
    ctx.exec(QStringLiteral("DELETE FROM PR_NodeTasks WHERE ProjectsNo = :p"), project);
    // The attachments name their project in a column called ProjectNo, without the s that the step
    // tables have.
    ctx.exec(QStringLiteral("DELETE FROM PR_Appendixs WHERE ProjectNo = :p"), project);
    ctx.exec(QStringLiteral("DELETE FROM PR_Projects WHERE RecNo = :r"), p({{"r", rec.recNo}}));
    return proc::done();
}

// ---------------------------------------------------------------- applications

// The columns the application dialog edits.
const QStringList& applicationColumns() {
    // This list limits what PR_SaveProject can write. IsSubmit, IsCompleted, pStates and the
    // summary flags are not in it, because they belong to the engine; adding them would let a save
    // bypass submit and back.
    static const QStringList columns = {
        QStringLiteral("ProjectsNo"),   QStringLiteral("CreateDate"),  QStringLiteral("CreateUser"),
        QStringLiteral("ProjectType"),  QStringLiteral("CompCode"),    QStringLiteral("CustName"),
        QStringLiteral("FullName"),     QStringLiteral("CustAddr"),    QStringLiteral("Phone"),
        QStringLiteral("Connecter"),    QStringLiteral("MobileNo"),    QStringLiteral("CustDesc"),
        QStringLiteral("MeterCaliber"), QStringLiteral("FixAddress"),  QStringLiteral("WRCode"),
        QStringLiteral("Number"),       QStringLiteral("DayTon"),      QStringLiteral("CustType"),
        QStringLiteral("IsVAT"),        QStringLiteral("VATNo"),       QStringLiteral("TollType"),
        QStringLiteral("BankCode"),     QStringLiteral("BankAccount"), QStringLiteral("SubArea")};
    return columns;
}

// PR_SaveProject(RecNo, values): RecNo 0 adds an application (6011001),
// another changes that one (6011002) unless it is submitted or waits for
// participants. Values name only the dialog's columns; the companies, old
// and new, must be the session's. Answers the RecNo.
CallResult saveProject(ProcContext& ctx, const QVariantList& args) {
    const qint64 recNo = argLong(args, 0);
    // Record number 0 means a new application and needs the right to add; another number needs the
    // right to change.
    ctx.requireRight(recNo == 0 ? 6011001 : 6011002);
    const QVariantMap given = args.value(1).toMap();
    const TableDef* table = Catalog::current().table(QStringLiteral("PR_Projects"));
    QStringList names;
    QVariantMap params;
    // Builds two parallel series: names in the list's own spelling, and values under the keys v1,
    // v2 and so on. Only names from the fixed list reach the SQL text, the values are bound, and
    // one unknown key refuses the whole call before anything is written.
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
        const auto known =
            std::find_if(applicationColumns().cbegin(), applicationColumns().cend(),
                         [&](const QString& c) { return c.compare(it.key(), Qt::CaseInsensitive) == 0; });
        if (known == applicationColumns().cend())
            throw Error(err::kAuth, QStringLiteral("字段 PR_Projects.%1 不允许修改").arg(it.key().left(40)));
        QVariant v = it.value();
        // Codes are stored without surrounding blanks. Free text such as a description is bound as
        // it came, and so are values that are not strings.
        const ColumnDef* c = table->column(*known);
        if (c && c->kind == ColKind::Code && v.typeId() == QMetaType::QString)
            v = v.toString().trimmed();
        names << *known;
        // The name has just been appended, so names.size() is its position counted from 1: the
        // second column accepted is bound as v2. The INSERT marks, the SET list and the lambda
        // below rely on this numbering.
        params.insert(u'v' + QString::number(names.size()), v);
    }
    // Looks up a submitted value by column name. The index in names counts from 0 and the keys
    // from 1, hence i + 1. A column that was not sent gives an invalid QVariant, which reads as
    // empty text.
    const auto value = [&](const char* column) {
        const int i = names.indexOf(QString::fromLatin1(column));
        return i < 0 ? QVariant() : params.value(u'v' + QString::number(i + 1));
    };
    // Checks the new company, for adding and changing alike. The old company of an existing
    // application is checked in lockRecord.
    if (names.contains(QStringLiteral("CompCode")))
        ctx.requireCompany(value("CompCode").toString().trimmed());
    if (recNo == 0) {
        const QString number = value("ProjectsNo").toString().trimmed();
        // Both are needed further on: the number finds the new record below and links the step
        // records to the project, and without a company the check above would not have run.
        if (number.isEmpty() || value("CompCode").toString().trimmed().isEmpty())
            throw Error(err::kArgs, QStringLiteral("申报编号和公司不能为空"));
        // The placeholders :v1 to :vn follow the order of names, so each column gets its own
        // value.
        QStringList marks;
        for (int i = 1; i <= names.size(); ++i)
            marks << QStringLiteral(":v%1").arg(i);
        ctx.exec(QStringLiteral("INSERT INTO PR_Projects (") + names.join(QStringLiteral(", ")) +
                     QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + u')',
                 params);
        CallResult r;
        // The new record is found again by its project number, which does not depend on how a
        // backend reports generated keys.
        r.returnValue = ctx.scalar(QStringLiteral("SELECT RecNo FROM PR_Projects WHERE ProjectsNo = :p"),
                                   p({{"p", number}}));
        return r;
    }
    // The number comes from the same record, so lockRecord's comparison agrees by itself. What the
    // call is needed for is the lock, the test that the record exists, and the check of its
    // present company.
    const StepRecord rec = lockRecord(
        ctx, *projectStep(QStringLiteral("PR_01DlgFrm")), recNo,
        ctx.scalar(QStringLiteral("SELECT ProjectsNo FROM PR_Projects WHERE RecNo = :r"), p({{"r", recNo}}))
            .toString());
    // Like the engine's delete, this looks for a submission that still waits for other
    // participants and has not yet set the record's flags. An application may not change while it
    // is being approved.
    const bool waiting =
        ctx.scalar(QStringLiteral("SELECT COUNT(*) FROM PR_NodeTasks WHERE FormKey = 'PR_01DlgFrm' "
                                  "AND StepRecNo = :r AND TaskKind = 1"),
                   p({{"r", recNo}}))
            .toInt() > 0;
    if (rec.submitted || rec.completed || waiting)
        throw Error(err::kProc, QStringLiteral("这笔记录已经提交审批,不能再修改!"));
    // The dialog may send the number back unchanged, and blanks or case make no difference.
    // Another number is refused, because step records, tasks and attachments refer to the project
    // by it.
    if (names.contains(QStringLiteral("ProjectsNo")) &&
        !sameCode(value("ProjectsNo").toString(), rec.projectsNo))
        throw Error(err::kArgs, QStringLiteral("申报编号不能修改"));
    // An empty SET list would not be valid SQL. A call without values still goes through the
    // checks above, then ends with the return value 0 and not the RecNo.
    if (names.isEmpty())
        return proc::done();
    QStringList sets;
    // names counts from 0 and the bound keys from 1, so names[0] is set from :v1.
    for (int i = 1; i <= names.size(); ++i)
        sets << names[i - 1] + QStringLiteral(" = :v%1").arg(i);
    params.insert(QStringLiteral("r"), recNo);
    ctx.exec(QStringLiteral("UPDATE PR_Projects SET ") + sets.join(QStringLiteral(", ")) +
                 QStringLiteral(" WHERE RecNo = :r"),
             params);
    CallResult r;
    r.returnValue = recNo;
    return r;
}

// ---------------------------------------------------------------- attachments

QString projectCompany(ProcContext& ctx, const QString& projectsNo) {
    // The company an attachment belongs to is that of its project, as this code reads it from
    // PR_Projects and not from the attachment. A project that is not saved yet is an error, so an
    // attachment needs its application stored first.
    const QList<QVariantList> found =
        rows(ctx, QStringLiteral("SELECT CompCode FROM PR_Projects WHERE ProjectsNo = :p"),
             p({{"p", projectsNo}}));
    if (found.isEmpty())
        throw Error(err::kProc, QStringLiteral("工程[%1]不存在,请先保存申报资料!").arg(projectsNo));
    return text(found[0][0]);
}

// PR_SaveAppendix(RecNo, ProjectNo, AppendixName, AppendixType,
// AppendixFileName, Appendix, AppendixDesc, AppendixID): RecNo 0 adds an
// attachment (6003002), another changes that one (6003003). The project
// must exist and be of a company the session works in, the one the
// attachment had too; type and number are required. Answers the RecNo.
CallResult saveAppendix(ProcContext& ctx, const QVariantList& args) {
    const qint64 recNo = argLong(args, 0);
    // Adding and changing have separate rights, chosen by whether the record number is 0, as in
    // saveProject.
    ctx.requireRight(recNo == 0 ? 6003002 : 6003003);
    const QString projectNo = argText(args, 1).trimmed();
    const QString type = argText(args, 3).trimmed();
    const QString id = argText(args, 7).trimmed();
    if (projectNo.isEmpty() || type.isEmpty() || id.isEmpty())
        throw Error(err::kArgs, QStringLiteral("附件的工程编号、附件类型和附件编号不能为空"));
    ctx.requireCompany(projectCompany(ctx, projectNo));
    // A missing file is bound as a NULL of byte array type and not as an untyped one, so the
    // parameter keeps its binary type. Since the UPDATE below sets the Appendix column too,
    // changing an attachment without sending its bytes clears the stored ones.
    const QVariant bytes = args.value(5).isNull() ? QVariant(QMetaType(QMetaType::QByteArray))
                                                  : QVariant(args.value(5).toByteArray());
    QVariantMap values = p({{"pn", projectNo},
                            {"n", argText(args, 2).trimmed()},
                            {"t", type},
                            {"f", argText(args, 4).trimmed()},
                            {"b", bytes},
                            {"d", argText(args, 6)},
                            {"i", id}});
    qint64 saved = recNo;
    if (recNo == 0) {
        ctx.exec(QStringLiteral(
                     "INSERT INTO PR_Appendixs (ProjectNo, AppendixName, AppendixType, AppendixFileName, "
                     "Appendix, AppendixDesc, AppendixID) VALUES (:pn, :n, :t, :f, :b, :d, :i)"),
                 values);
        saved = ctx.scalar(QStringLiteral("SELECT MAX(RecNo) FROM PR_Appendixs WHERE ProjectNo = :pn"),
                           p({{"pn", projectNo}}))
                    .toLongLong();
    } else {
        // The attachment's present project is read before the update, because the call may name a
        // different one.
        const QList<QVariantList> old = rows(
            ctx, QStringLiteral("SELECT ProjectNo FROM PR_Appendixs WHERE RecNo = :r"), p({{"r", recNo}}));
        if (old.isEmpty())
            throw Error(err::kProc, QStringLiteral("附件[%1]不存在或已被删除!").arg(recNo));
        // Moving an attachment to another project needs access to both companies: the target's was
        // checked above, the present owner's is checked here.
        ctx.requireCompany(projectCompany(ctx, text(old[0][0])));
        // Only the UPDATE has an :r placeholder, so the number is added to the values in this
        // branch and not for the INSERT.
        values.insert(QStringLiteral("r"), recNo);
        ctx.exec(
            QStringLiteral("UPDATE PR_Appendixs SET ProjectNo = :pn, AppendixName = :n, AppendixType = :t, "
                           "AppendixFileName = :f, Appendix = :b, AppendixDesc = :d, AppendixID = :i "
                           "WHERE RecNo = :r"),
            values);
    }
    CallResult r;
    r.returnValue = saved;
    return r;
}

} // namespace projects_cpp
} // namespace

// The number beside each name is the argument count, and it is part of the choice:
// PR_ProjectsQuery with 8 arguments goes to projectsQuery, which reads a tab at index 7, and with
// 7 arguments to projectsSearch, which has none. The bodies read their arguments by index, so a
// changed count must be followed there.
void registerProjects(Registry& r) {
    using namespace projects_cpp;
    r.addProcedure(QStringLiteral("PR_SaveAppendix"), 8, saveAppendix);
    r.addProcedure(QStringLiteral("PR_SaveProject"), 2, saveProject);
    r.addFunction(QStringLiteral("PR_GetRequistedNo"), 2, requestedNo);
    // The three lists are registered as read procedures, apart from the saves and the engine
    // calls, so a body registered this way should not start to write.
    r.addReadProcedure(QStringLiteral("PR_ProjectsQuery"), 8, projectsQuery);
    r.addReadProcedure(QStringLiteral("PR_ProjectsQuery"), 7, projectsSearch);
    r.addReadProcedure(QStringLiteral("PR_FrmListQuery"), 8, frmListQuery);
    r.addProcedure(QStringLiteral("spPR_Submit"), 6, submit);
    r.addProcedure(QStringLiteral("spPR_Back"), 6, back);
    r.addProcedure(QStringLiteral("spPR_Deleteing"), 3, deleting);
}

} // namespace aq::server
