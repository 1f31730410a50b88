// The node engine (spPR_Submit, spPR_Back, spPR_Deleteing) as a table of
// cases run by the participants' own sessions, and two participants
// completing an "all" node at once.

#include "ProjectsFixture.h"

#include <barrier>
#include <map>
#include <thread>

namespace aq::test {
namespace {

// Runs the server procedures that move a project from node to node and checks what they return and
// what they leave in the tables. A test defines the nodes, adds a project and often a later step's
// record, then calls procedures through an OperatorSession, whose call gives an empty string on
// success or the refusal's code. The codes seen here are auth for who may act, proc for what the
// project's progress forbids, and args for arguments that do not fit. Order matters throughout: an
// approval can be submitted only after its application has completed. Races are tested with one
// session per thread and a barrier that releases both together.
struct Act {
    const char* user;
    const char* op; // "submit", "back", "delete"
    const char* form;
    const char* expect; // "" ran, else the refusal's code
};

// One row of the table, filled by position, so a field added or moved here means changing each
// row. The applicants are user codes separated by semicolons, as the node stores them.
struct EngineCase {
    const char* name;
    const char* applicants;
    // When true, the application waits for all its applicants: with zhang;li, zhang alone leaves
    // state 12 and li then brings it to 20. When false, the first submission completes it.
    bool allComplete;
    // The same choice for returning: when true, li's return alone leaves the project at 20, and
    // only zhang's return as well brings it to 13.
    bool allBack;
    // Acts run in order on the same records, each starting from what the last one left. A refusal
    // does not end the case, so later acts and the final state also show that it changed nothing.
    QList<Act> acts;
    // The application record afterwards, and the project's state.
    bool submitted;
    // While an "all" node waits, both flags stay false although a submission is already recorded;
    // only the state 12 shows it.
    bool completed;
    // Stays 0 if no submission went through. A completed application shows 20 rather than its own
    // 11, because the project enters the approval at once.
    int state;
};

class NodeEngine : public Projects {};

TEST_F(NodeEngine, CasesOfCompletionReturnRefusalAndStates) {
    // States of the nodes: the application enters 10, works 12, completes
    // 11, returns 13; the approval enters 20 and completes 21.
    const QList<EngineCase> cases = {
        {"any of two completes", "zhang;li", false, false, {{"zhang", "submit", "1", ""}}, true, true, 20},
        {"all of two: one waits", "zhang;li", true, false, {{"zhang", "submit", "1", ""}}, false, false, 12},
        {"all of two: the same one twice",
         "zhang;li",
         true,
         false,
         {{"zhang", "submit", "1", ""}, {"zhang", "submit", "1", "proc"}},
         false,
         false,
         12},
        {"all of two complete",
         "zhang;li",
         true,
         false,
         {{"zhang", "submit", "1", ""}, {"li", "submit", "1", ""}},
         true,
         true,
         20},
        {"a waiting submission is taken back",
         "zhang;li",
         true,
         false,
         {{"zhang", "submit", "1", ""}, {"zhang", "back", "1", ""}, {"li", "submit", "1", ""}},
         false,
         false,
         12},
        {"any returns",
         "zhang;li",
         false,
         false,
         {{"zhang", "submit", "1", ""}, {"li", "back", "1", ""}},
         false,
         false,
         13},
        {"all must return: one waits",
         "zhang;li",
         false,
         true,
         {{"zhang", "submit", "1", ""}, {"li", "back", "1", ""}},
         true,
         true,
         20},
        {"all return",
         "zhang;li",
         false,
         true,
         {{"zhang", "submit", "1", ""}, {"li", "back", "1", ""}, {"zhang", "back", "1", ""}},
         false,
         false,
         13},
        {"not submitted cannot return",
         "zhang;li",
         false,
         false,
         {{"zhang", "back", "1", "proc"}},
         false,
         false,
         0},
        {"a non-participant is refused",
         "zhang;li",
         false,
         false,
         {{"admin", "submit", "1", "auth"}, {"zhang", "submit", "1", ""}, {"admin", "back", "1", "auth"}},
         true,
         true,
         20},
        {"another company's participant is refused",
         "zhang;liu",
         false,
         false,
         {{"liu", "submit", "1", "auth"}},
         false,
         false,
         0},
        {"a submitted record is not deleted",
         "zhang;li",
         false,
         false,
         {{"zhang", "submit", "1", ""}, {"zhang", "delete", "1", "proc"}},
         true,
         true,
         20},
        {"a waiting submission blocks deletion",
         "zhang;li",
         true,
         false,
         {{"zhang", "submit", "1", ""}, {"li", "delete", "1", "proc"}},
         false,
         false,
         12},
        {"the approval cannot start before the application",
         "zhang;li",
         false,
         false,
         {{"zhang", "submit", "2", "proc"}},
         false,
         false,
         0},
        {"the last node completes with its own state",
         "zhang;li",
         false,
         false,
         {{"zhang", "submit", "1", ""}, {"zhang", "submit", "2", ""}},
         true,
         true,
         21},
        {"a later submission blocks the return",
         "zhang;li",
         false,
         false,
         {{"zhang", "submit", "1", ""}, {"zhang", "submit", "2", ""}, {"li", "back", "1", "proc"}},
         true,
         true,
         21},
        {"payments have no submission",
         "zhang;li",
         false,
         false,
         {{"zhang", "submit", "5", "proc"}},
         false,
         false,
         0},
    };
    // The sessions are opened once and reused by all cases. Looking up a user missing from this
    // map would insert a null pointer, so an act may name only these three or admin.
    std::map<QString, std::unique_ptr<OperatorSession>> sessions;
    for (const char* u : {"zhang", "li", "liu"})
        sessions[QString::fromLatin1(u)] = std::make_unique<OperatorSession>(db, QString::fromLatin1(u));
    // The administrator (head company, no participant) on the data module's session.
    QString adminMessage;
    // Turns the thrown ServerError into a code, so that admin's result compares like that of
    // OperatorSession::call: empty when the procedure ran. The message is kept aside for the
    // failure text.
    const auto asAdmin = [&](const QString& name, const QVariantList& args) {
        try {
            dm->connection().callProcedure(name, args);
            return QString();
        } catch (const ServerError& e) {
            adminMessage = e.message();
            return e.code();
        }
    };
    int n = 0;
    for (const EngineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The nodes are defined anew for each case, since the participants and the two "all"
        // settings differ from row to row.
        defineNodes(QString::fromLatin1(c.applicants), c.allComplete, c.allBack);
        // A new number for each case, P1, P2 and so on, keeps its project apart from those the
        // earlier cases leave in the tables.
        const QString number = QStringLiteral("P%1").arg(++n);
        const qint64 app = addProject(number, QStringLiteral("01"), QStringLiteral("客户"));
        // The approval's record exists from the start, so submitting it too early is refused
        // because of the flow's order and not because the record is missing.
        const qint64 approval = addStepRecord(QStringLiteral("PR_Auditing"), number, QStringLiteral("01"));
        for (const Act& a : c.acts) {
            const QString op = QString::fromLatin1(a.op);
            const int form = QString::fromLatin1(a.form).toInt();
            // Any form other than 1 acts on the approval's record. Form 5 does so too, and its
            // case expects a refusal from the payment form's key alone.
            const qint64 rec = form == 1 ? app : approval;
            // The form's digit goes into the key, so 2 gives PR_02DlgFrm. The byte array is a
            // named variable because engineArgs is handed a pointer into it.
            const QByteArray key = QStringLiteral("PR_0%1DlgFrm").arg(form).toLatin1();
            const QString user = QString::fromLatin1(a.user);
            const QString proc = op == QLatin1String("delete")   ? QStringLiteral("spPR_Deleteing")
                                 : op == QLatin1String("submit") ? QStringLiteral("spPR_Submit")
                                                                 : QStringLiteral("spPR_Back");
            // Deletion takes its three arguments directly, while submit and back share the longer
            // list that engineArgs builds.
            const QVariantList args = op == QLatin1String("delete")
                                          ? QVariantList{rec, number, QString::fromLatin1(key)}
                                          : engineArgs(rec, number, key.constData());
            const bool admin = user == QLatin1String("admin");
            const QString got = admin ? asAdmin(proc, args) : sessions[user]->call(proc, args);
            // A null QString equals an empty one, so a call that succeeded matches the "" in the
            // table.
            EXPECT_EQ(got, QString::fromLatin1(a.expect))
                << a.user << " " << a.op << " " << a.form << ": "
                << (admin ? adminMessage : sessions[user]->lastMessage()).toStdString();
        }
        // Always the project's own record, even when the last act was on the approval: completing
        // the approval shows here as state 21. In the case where zhang's waiting submission is
        // taken back, li's leaves 12; had zhang's still counted, the result would be 20.
        const Status st = status(QStringLiteral("PR_Projects"), app, number);
        EXPECT_EQ(st.submitted, c.submitted);
        EXPECT_EQ(st.completed, c.completed);
        EXPECT_EQ(st.state, c.state);
    }
}

TEST_F(NodeEngine, AFinishedStepWritesItsSummaryIntoTheProject) {
    // The fourth argument lets zhang act on the approval too, so one session can carry the project
    // through both steps.
    defineNodes(QStringLiteral("zhang"), false, false, QStringLiteral("zhang"));
    const qint64 app = addProject(QStringLiteral("S1"), QStringLiteral("01"), QStringLiteral("客户"));
    const qint64 approval =
        addStepRecord(QStringLiteral("PR_Auditing"), QStringLiteral("S1"), QStringLiteral("01"));
    // No WHERE is needed because this test adds a single approval. It must be filled in before the
    // submission, which copies these values to the project.
    run("UPDATE PR_Auditing SET AuditUser = '王审', AuditContent = '同意接水'");
    OperatorSession zhang(db, QStringLiteral("zhang"));
    // The application has to complete first, or the approval's submission below would be refused
    // with proc.
    ASSERT_EQ(zhang.call(QStringLiteral("spPR_Submit"), engineArgs(app, QStringLiteral("S1"), "PR_01DlgFrm")),
              QString());
    ASSERT_EQ(
        zhang.call(QStringLiteral("spPR_Submit"), engineArgs(approval, QStringLiteral("S1"), "PR_02DlgFrm")),
        QString());
    // The approval's AuditUser keeps its name in the project, while its AuditContent arrives there
    // as AuditNotion.
    const auto row =
        db.query(QStringLiteral("SELECT Audited, AuditUser, AuditNotion FROM PR_Projects WHERE RecNo = :r"),
                 {{QStringLiteral("r"), app}});
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0][0].toInt(), 1);
    EXPECT_EQ(row[0][1].toString(), QStringLiteral("王审"));
    EXPECT_EQ(row[0][2].toString(), QStringLiteral("同意接水"));
    // Returning the approval must undo the mark it made, so Audited goes from 1 back to 0.
    ASSERT_EQ(
        zhang.call(QStringLiteral("spPR_Back"), engineArgs(approval, QStringLiteral("S1"), "PR_02DlgFrm")),
        QString());
    EXPECT_EQ(scalar(QStringLiteral("SELECT Audited FROM PR_Projects WHERE RecNo = :r"),
                     {{QStringLiteral("r"), app}})
                  .toInt(),
              0);
}

// An approval recorded as "不同意" stops the project at the approval: its
// submission is refused and the project stays where it is; the same
// approval changed to "同意" passes on.
TEST_F(NodeEngine, ARefusedApprovalStopsTheFlow) {
    defineNodes(QStringLiteral("zhang"), false, false, QStringLiteral("zhang"));
    const qint64 app = addProject(QStringLiteral("N1"), QStringLiteral("01"), QStringLiteral("客户"));
    const qint64 approval =
        addStepRecord(QStringLiteral("PR_Auditing"), QStringLiteral("N1"), QStringLiteral("01"));
    // The refusal is recorded before anything is submitted. The application still goes through, so
    // IsAgree counts only when the approval itself is submitted.
    run("UPDATE PR_Auditing SET IsAgree = 0, AuditContent = '管网不具备条件'");
    OperatorSession zhang(db, QStringLiteral("zhang"));
    ASSERT_EQ(zhang.call(QStringLiteral("spPR_Submit"), engineArgs(app, QStringLiteral("N1"), "PR_01DlgFrm")),
              QString());
    EXPECT_EQ(zhang.call(QStringLiteral("spPR_Submit"), engineArgs(approval, QStringLiteral("N1"), "PR_02DlgFrm")),
              QStringLiteral("proc"));
    EXPECT_EQ(zhang.lastMessage(), QStringLiteral("审批结果为“不同意”,工程不能提交到下一环节!"));
    // Read from the approval's own record this time, to show that the refused call left it neither
    // submitted nor completed.
    Status st = status(QStringLiteral("PR_Auditing"), approval, QStringLiteral("N1"));
    EXPECT_FALSE(st.submitted);
    EXPECT_FALSE(st.completed);
    EXPECT_EQ(st.state, 20); // still waiting at the approval
    // No task row may remain from the refused submission, since a leftover could be taken for a
    // participant who has already acted.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PR_NodeTasks WHERE StepRecNo = :r AND FormKey = 'PR_02DlgFrm'"),
                     {{QStringLiteral("r"), approval}})
                  .toInt(),
              0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Audited FROM PR_Projects WHERE RecNo = :r"), {{QStringLiteral("r"), app}})
                  .toInt(),
              0);

    // Only the answer changes. The same record and session now succeed, which shows the earlier
    // refusal left nothing behind that blocks a second try.
    run("UPDATE PR_Auditing SET IsAgree = 1");
    EXPECT_EQ(zhang.call(QStringLiteral("spPR_Submit"), engineArgs(approval, QStringLiteral("N1"), "PR_02DlgFrm")),
              QString());
    st = status(QStringLiteral("PR_Auditing"), approval, QStringLiteral("N1"));
    EXPECT_TRUE(st.completed);
    EXPECT_EQ(st.state, 21);
}

TEST_F(NodeEngine, DeletingAnApplicationDeletesItsProjectRecordsAndAttachments) {
    defineNodes(QStringLiteral("zhang"), false, false);
    const qint64 app = addProject(QStringLiteral("D1"), QStringLiteral("01"), QStringLiteral("客户"));
    addStepRecord(QStringLiteral("PR_Auditing"), QStringLiteral("D1"), QStringLiteral("01"));
    // Attachments point to their project by number in a column called ProjectNo, while the step
    // tables use ProjectsNo; the counts below follow the same difference.
    run("INSERT INTO PR_Appendixs (ProjectNo, AppendixName, AppendixType, AppendixFileName, AppendixID) "
        "VALUES ('D1', 'a', '1', 'a.pdf', 'A1')");
    // The second project has a payment and must survive the whole test. It also supplies a valid
    // number that does not belong to the first record.
    const qint64 other = addProject(QStringLiteral("D2"), QStringLiteral("01"), QStringLiteral("客户"));
    addStepRecord(QStringLiteral("PR_Charging"), QStringLiteral("D2"), QStringLiteral("01"));
    OperatorSession zhang(db, QStringLiteral("zhang"));
    OperatorSession liu(db, QStringLiteral("liu"));
    // Another company's operator, and a project with a payment, are refused.
    EXPECT_EQ(liu.call(QStringLiteral("spPR_Deleteing"),
                       {app, QStringLiteral("D1"), QStringLiteral("PR_01DlgFrm")}),
              QStringLiteral("auth"));
    // Zhang may act for this company, so the refusal comes from the payment row recorded under D2.
    EXPECT_EQ(zhang.call(QStringLiteral("spPR_Deleteing"),
                         {other, QStringLiteral("D2"), QStringLiteral("PR_01DlgFrm")}),
              QStringLiteral("proc"));
    // Record and number must belong together: D1's record with D2's number is refused as bad
    // arguments, although both exist.
    EXPECT_EQ(zhang.call(QStringLiteral("spPR_Deleteing"),
                         {app, QStringLiteral("D2"), QStringLiteral("PR_01DlgFrm")}),
              QStringLiteral("args"));
    // A payment is never deleted through the engine.
    EXPECT_EQ(zhang.call(QStringLiteral("spPR_Deleteing"),
                         {scalar(QStringLiteral("SELECT MAX(RecNo) FROM PR_Charging")), QStringLiteral("D2"),
                          QStringLiteral("PR_05DlgFrm")}),
              QStringLiteral("proc"));
    // The permitted deletion comes last, because the refusals above need D1 to be still there.
    ASSERT_EQ(zhang.call(QStringLiteral("spPR_Deleteing"),
                         {app, QStringLiteral("D1"), QStringLiteral("PR_01DlgFrm")}),
              QString());
    for (const char* sql : {"SELECT COUNT(*) FROM PR_Projects WHERE ProjectsNo = 'D1'",
                            "SELECT COUNT(*) FROM PR_Auditing WHERE ProjectsNo = 'D1'",
                            "SELECT COUNT(*) FROM PR_Appendixs WHERE ProjectNo = 'D1'"})
        EXPECT_EQ(scalar(QString::fromLatin1(sql)).toInt(), 0) << sql;
    // The payment of D2 is still present, so neither the refused calls nor the deletion of D1
    // reached it.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PR_Charging")).toInt(), 1);
}

TEST_F(NodeEngine, TwoParticipantsSubmittingAnAllNodeAtOnceCompleteItOnce) {
    // With "all" set, each submission must take the other into account. If both saw only their
    // own, each would leave the node waiting and the project would stay at 12.
    defineNodes(QStringLiteral("zhang;li"), true, false);
    // A race may not show itself in a single try, so it is repeated, with more rounds on
    // PostgreSQL than elsewhere.
    const int rounds = qEnvironmentVariable("AQ_TEST_DB") == QLatin1String("postgres") ? 8 : 3;
    QList<qint64> apps;
    for (int round = 0; round < rounds; ++round)
        apps << addProject(QStringLiteral("C%1").arg(round), QStringLiteral("01"), QStringLiteral("客户"));
    // Both threads must arrive before either goes on, and the barrier resets itself, so one object
    // lines them up again for each round.
    std::barrier sync(2);
    // One list per thread, so no lock is needed; the lists are read only after both threads have
    // been joined.
    QStringList results[2];
    const auto participant = [&](int i, const QString& user) {
        // Each thread has its own session, made and used there.
        OperatorSession s(db, user);
        for (int round = 0; round < rounds; ++round) {
            // Waiting directly before the call brings the two submissions of the same project as
            // close together as possible.
            sync.arrive_and_wait();
            results[i] << s.call(QStringLiteral("spPR_Submit"),
                                 engineArgs(apps[round], QStringLiteral("C%1").arg(round), "PR_01DlgFrm"));
        }
    };
    std::thread a(participant, 0, QStringLiteral("zhang"));
    std::thread b(participant, 1, QStringLiteral("li"));
    // The threads use the barrier, the lists and the lambda's captures by reference, so they must
    // end before this function does.
    a.join();
    b.join();
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const QString number = QStringLiteral("C%1").arg(round);
        // Neither participant may be turned away because of the other: both calls have to succeed,
        // whichever is handled first.
        EXPECT_EQ(results[0].value(round), QString());
        EXPECT_EQ(results[1].value(round), QString());
        const Status st = status(QStringLiteral("PR_Projects"), apps[round], number);
        EXPECT_TRUE(st.completed);
        EXPECT_TRUE(st.submitted);
        EXPECT_EQ(st.state, 20);
        // Exactly two rows, one for each participant: fewer would mean a lost submission, more a
        // submission recorded twice.
        EXPECT_EQ(
            scalar(QStringLiteral("SELECT COUNT(*) FROM PR_NodeTasks WHERE ProjectsNo = :p AND TaskKind = 1"),
                   {{QStringLiteral("p"), number}})
                .toInt(),
            2);
    }
}

TEST_F(NodeEngine, ListsAndDateTreesAreTheSessionsCompanies) {
    addProject(QStringLiteral("L1"), QStringLiteral("01"), QStringLiteral("客户"));
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    OperatorSession liu(db, QStringLiteral("liu"));
    OperatorSession zhang(db, QStringLiteral("zhang"));
    // The arguments go by position. The first is the company and the two days are both today, so
    // the range covers just the current day.
    const QVariantList list{
        QStringLiteral("01"),          day, day, QString(), QString(), QStringLiteral("x"),
        QStringLiteral("PR_01DlgFrm"), 0};
    // The same list is refused for liu and runs for zhang, so the session's company decides and
    // not the arguments.
    EXPECT_EQ(liu.call(QStringLiteral("PR_ProjectsQuery"), list), QStringLiteral("auth"));
    EXPECT_EQ(zhang.call(QStringLiteral("PR_ProjectsQuery"), list), QString());
    const QVariantList tree{QStringLiteral("PR_Projects"), QDate::currentDate().year(),
                            QDate::currentDate().month(), QStringLiteral("01")};
    EXPECT_EQ(liu.call(QStringLiteral("SY_GetComDateTree"), tree), QStringLiteral("auth"));
    EXPECT_EQ(zhang.call(QStringLiteral("SY_GetComDateTree"), tree), QString());
    // The tree takes the table's name as an argument, so a second table is tried to show that
    // project steps are accepted as well as projects.
    EXPECT_EQ(zhang.call(QStringLiteral("SY_GetComDateTree"),
                         {QStringLiteral("PR_Auditing"), QDate::currentDate().year(),
                          QDate::currentDate().month(), QStringLiteral("01")}),
              QString());
}

TEST_F(NodeEngine, ASubmittedApplicationIsNotChanged) {
    defineNodes(QStringLiteral("zhang"), false, false);
    const qint64 app = addProject(QStringLiteral("E1"), QStringLiteral("01"), QStringLiteral("客户"));
    OperatorSession zhang(db, QStringLiteral("zhang"));
    OperatorSession liu(db, QStringLiteral("liu"));
    // Fields are passed as a map from column to value, so a save names only the columns it
    // changes.
    const QVariantMap name{{QStringLiteral("CustName"), QStringLiteral("新名")}};
    EXPECT_EQ(liu.call(QStringLiteral("PR_SaveProject"), {app, name}), QStringLiteral("auth"));
    // Even a user who may edit this record cannot set IsSubmit by saving; that flag changes
    // through spPR_Submit.
    EXPECT_EQ(
        zhang.call(QStringLiteral("PR_SaveProject"), {app, QVariantMap{{QStringLiteral("IsSubmit"), 1}}}),
        QStringLiteral("auth"));
    EXPECT_EQ(zhang.call(QStringLiteral("PR_SaveProject"),
                         {app, QVariantMap{{QStringLiteral("CompCode"), QStringLiteral("00")}}}),
              QStringLiteral("auth"));
    // The same map that was refused for liu is accepted here, before submission. It also sets the
    // name that the last read expects to find unchanged.
    EXPECT_EQ(zhang.call(QStringLiteral("PR_SaveProject"), {app, name}), QString());
    ASSERT_EQ(zhang.call(QStringLiteral("spPR_Submit"), engineArgs(app, QStringLiteral("E1"), "PR_01DlgFrm")),
              QString());
    EXPECT_EQ(zhang.call(QStringLiteral("PR_SaveProject"),
                         {app, QVariantMap{{QStringLiteral("CustName"), QStringLiteral("又改")}}}),
              QStringLiteral("proc"));
    // Still the name from the accepted save, so the refused one wrote nothing.
    EXPECT_EQ(scalar(QStringLiteral("SELECT CustName FROM PR_Projects WHERE RecNo = :r"),
                     {{QStringLiteral("r"), app}})
                  .toString(),
              QStringLiteral("新名"));
    // A new application needs its number and a company of the session.
    EXPECT_EQ(liu.call(QStringLiteral("PR_SaveProject"),
                       {0, QVariantMap{{QStringLiteral("ProjectsNo"), QStringLiteral("E2")},
                                       {QStringLiteral("CompCode"), QStringLiteral("01")}}}),
              QStringLiteral("auth"));
    // Record number 0 asks for a new application. The company is liu's own here, so what is
    // refused is the absence of ProjectsNo.
    EXPECT_EQ(liu.call(QStringLiteral("PR_SaveProject"),
                       {0, QVariantMap{{QStringLiteral("CompCode"), QStringLiteral("02")}}}),
              QStringLiteral("args"));
    // E2 can be used now because the earlier attempt under company 01 was refused and created
    // nothing. DayTon is passed as text and accepted.
    EXPECT_EQ(liu.call(QStringLiteral("PR_SaveProject"),
                       {0, QVariantMap{{QStringLiteral("ProjectsNo"), QStringLiteral("E2")},
                                       {QStringLiteral("CompCode"), QStringLiteral("02")},
                                       {QStringLiteral("DayTon"), QStringLiteral("1.5")}}}),
              QString());
}

TEST_F(NodeEngine, ProjectNumbersRunOnPerDay) {
    {
        // Two sessions starting a day at once get two numbers.
        std::barrier sync(2);
        // One slot per thread, written before the joins and read after them.
        QString got[2];
        const auto take = [&](int i, const QString& user) {
            OperatorSession s(db, user);
            // The session is opened before the barrier, so the time spent connecting does not pull
            // the two requests apart.
            sync.arrive_and_wait();
            // An exception leaving a thread's function would end the whole program. Its message
            // goes into the slot instead and then shows up in the failed comparison.
            try {
                got[i] = s.connection()
                             .callFunction(QStringLiteral("PR_GetRequistedNo"),
                                           {user, QStringLiteral("2031-01-02")})
                             .toString();
            } catch (const ServerError& e) {
                got[i] = e.message();
            }
        };
        std::thread t1(take, 0, QStringLiteral("li"));
        std::thread t2(take, 1, QStringLiteral("liu"));
        t1.join();
        t2.join();
        // Either thread may come first, so the results are sorted before they are compared. The
        // number is the day followed by four digits: 2031-01-02 gives 203101020001 and then
        // 203101020002.
        QStringList both{got[0], got[1]};
        both.sort();
        EXPECT_EQ(both, (QStringList{QStringLiteral("203101020001"), QStringLiteral("203101020002")}));
    }
    OperatorSession zhang(db, QStringLiteral("zhang"));
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // Uses the connection directly because the returned value is needed, and OperatorSession::call
    // gives only a refusal code.
    const auto next = [&] {
        return zhang.connection()
            .callFunction(QStringLiteral("PR_GetRequistedNo"), {QStringLiteral("zhang"), day})
            .toString();
    };
    const QString prefix = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    // Today starts at 0001 although two numbers were just taken for the day in 2031, since each
    // day has its own count.
    EXPECT_EQ(next(), prefix + QStringLiteral("0001"));
    EXPECT_EQ(next(), prefix + QStringLiteral("0002"));
    // A day that cannot be read as a date must raise an error and not yield a number with a
    // meaningless prefix.
    EXPECT_THROW(zhang.connection().callFunction(QStringLiteral("PR_GetRequistedNo"),
                                                 {QStringLiteral("zhang"), QStringLiteral("bad")}),
                 ServerError);
}

} // namespace
} // namespace aq::test
