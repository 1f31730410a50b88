// The step lists offscreen: the tabs and the date tree against the query
// button, submit and delete over ticked rows (own company only, one log
// line per success), the empty-selection texts, and the return conditions
// of step 4 against step 1.

#include "MainFrm/projects/PR_StepFrm.h"
#include "ProjectsFixture.h"
#include "../WindowTestSupport.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QLineEdit>
#include <QTabBar>

namespace aq::test {
namespace {

// Drives the step windows through their handlers and actions and checks both what the lists show
// and what the database holds afterwards. A test seeds projects and flow nodes, opens a window
// through open(), then ticks rows in the window's own dataset just before it triggers an action.
// The scripted message seam gives the answers to questions and records the texts, so an answer
// must be queued before the trigger that asks for it. Results are read back through SQL counts,
// log lines and numbers(). The last test goes through the real main window instead, with its own
// settings and message seam.
class StepLists : public Projects {
protected:
    // The Tag is set before the window is shown, so whatever runs on showing already finds it. The
    // caller owns the window, and as a local of the test it is destroyed before the fixture.
    template <class W> std::unique_ptr<W> open(int tag) {
        auto w = std::make_unique<W>(*dm, msg);
        w->setProperty("Tag", tag);
        showSettled(w.get());
        return w;
    }
    // Reads the rows by index, so the dataset's current record stays where it is. The result is
    // sorted, so tests compare which projects are listed and not the order of the list, and
    // trimmed, so padding in a stored number makes no difference.
    static QStringList numbers(ClientDataSet& ds) {
        QStringList out;
        const int f = ds.fieldIndex(QStringLiteral("ProjectsNo"));
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.valueAt(r, f).toString().trimmed();
        out.sort();
        return out;
    }
    // Sets Selected on the client rows, as ticking the check boxes would. Numbers that are not
    // listed are passed over silently, so a test checks the list first where that matters. A
    // refresh loads new rows, so rows are ticked again before the next action.
    static void tick(ClientDataSet& ds, const QStringList& which) {
        const int f = ds.fieldIndex(QStringLiteral("ProjectsNo"));
        const int sel = ds.fieldIndex(QStringLiteral("Selected"));
        for (int r = 0; r < ds.recordCount(); ++r)
            if (which.contains(ds.valueAt(r, f).toString().trimmed()))
                ds.setValueAt(r, sel, true);
    }
    // Changes the loaded row only and applies nothing to the server. A test can so make the client
    // see a value that the stored row does not have.
    static void setValue(ClientDataSet& ds, const QString& number, const char* field, const QVariant& v) {
        const int f = ds.fieldIndex(QStringLiteral("ProjectsNo"));
        for (int r = 0; r < ds.recordCount(); ++r)
            if (ds.valueAt(r, f).toString().trimmed() == number)
                ds.setValueAt(r, ds.fieldIndex(QString::fromLatin1(field)), v);
    }
    int tasks(const QString& number) {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM PR_NodeTasks WHERE ProjectsNo = :p"),
                      {{QStringLiteral("p"), number}})
            .toInt();
    }
};

// QueryMode remembers which query ran last, 0 for a day of the tree and 1 for the query button.
// Changing the tab repeats that kind of query with the other completion state.
TEST_F(StepLists, TabsAndTreeFollowTheLastKindOfQuery) {
    defineNodes(QStringLiteral("admin"), false, false);
    // Today is read once, so both dates fall in the same month even if the clock passes midnight.
    // The 10th and the 12th exist in every month, which gives the tree one month row and two day
    // rows.
    const QDate today = QDate::currentDate();
    const QDate d10(today.year(), today.month(), 10), d12(today.year(), today.month(), 12);
    vars.LoginDate = d10;
    addProject(QStringLiteral("A"), QStringLiteral("00"), QStringLiteral("甲"), d10);
    addProject(QStringLiteral("B"), QStringLiteral("00"), QStringLiteral("乙"), d12);
    addProject(QStringLiteral("C"), QStringLiteral("00"), QStringLiteral("丙"), d12);
    // X shares its day with B and C but belongs to company 01. It must stay out of every list
    // below, which shows that the company condition holds for the tree's query as well.
    addProject(QStringLiteral("X"), QStringLiteral("01"), QStringLiteral("外"), d12);
    // C now belongs on the second tab, B stays on the first, both on the 12th. One day can thus
    // show a different record on each tab.
    run("UPDATE PR_Projects SET IsSubmit = 1, IsCompleted = 1 WHERE ProjectsNo = 'C'");
    auto w = open<TPR_01Frm>(6011);
    // Opened on the business date, tab 0.
    EXPECT_EQ(numbers(*w->cdsDetail), QStringList{QStringLiteral("A")});
    ASSERT_EQ(w->cdsMaster->recordCount(), 3); // the month and two days
    // A day of the tree, then the other tab: the day's records.
    ASSERT_TRUE(w->cdsMaster->locate(QStringLiteral("_date"), {d12.toString(QStringLiteral("yyyy-MM-dd"))}));
    // The handler works from the current record of cdsMaster, so the locate has to come first.
    w->dxDBTreeMasterClick();
    EXPECT_EQ(w->QueryMode, 0);
    EXPECT_EQ(numbers(*w->cdsDetail), QStringList{QStringLiteral("B")});
    w->RzTabControl1->setCurrentIndex(1);
    EXPECT_EQ(numbers(*w->cdsDetail), QStringList{QStringLiteral("C")});
    // The query button, then the other tab: the date boxes.
    w->actQueryExecute();
    // The date boxes still hold the 10th, and the only completed project is C on the 12th. Tab 1
    // is therefore empty, and going back to tab 0 finds A again. Had the tab change used the
    // tree's day, it would have shown B.
    EXPECT_EQ(w->QueryMode, 1);
    EXPECT_TRUE(numbers(*w->cdsDetail).isEmpty());
    w->RzTabControl1->setCurrentIndex(0);
    EXPECT_EQ(numbers(*w->cdsDetail), QStringList{QStringLiteral("A")});
    // The month row does nothing.
    ASSERT_TRUE(w->cdsMaster->locate(QStringLiteral("parentID"), {0}));
    w->dxDBTreeMasterClick();
    // Had the month been taken for a day, the mode would have gone back to 0 and the list would
    // have changed.
    EXPECT_EQ(w->QueryMode, 1);
    EXPECT_EQ(numbers(*w->cdsDetail), QStringList{QStringLiteral("A")});
    // An empty search box asks for a value.
    w->searchKeyPressed(2);
    EXPECT_TRUE(msg.sawText(QStringLiteral("请输入要查找的用户名称!")));
}

TEST_F(StepLists, SubmitAndDeleteWorkOnTickedOwnRowsWithOneLogLinePerSuccess) {
    // With admin as the sole participant one submission completes the step, which the completed
    // checks below rely on.
    defineNodes(QStringLiteral("admin"), false, false);
    for (const char* n : {"A", "B", "C", "D"})
        addProject(QString::fromLatin1(n), QStringLiteral("00"), QString::fromLatin1(n));
    auto w = open<TPR_01Frm>(6011);
    ClientDataSet& ds = *w->cdsDetail;
    ASSERT_EQ(numbers(ds).size(), 4);

    // Nothing ticked.
    w->actAudit->trigger();
    EXPECT_TRUE(msg.sawText(QStringLiteral("  数据为空，请选择要提交的记录!  ")));
    // The actions must not leave a filter behind, not even when they stop early. A filter left on
    // would hide the unticked rows from the user and from the checks that follow.
    EXPECT_FALSE(ds.isFiltered());
    w->actDel->trigger();
    EXPECT_TRUE(msg.sawText(QStringLiteral("  数据为空，不能进行删除操作。 ")));
    EXPECT_FALSE(ds.isFiltered());

    // A, B and C ticked; C shows another company: the engine runs for A and B.
    tick(ds, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    // Only the client's copy of C moves to company 01; the stored row remains in 00. That is why C
    // is skipped by the submit and yet is listed again after the refresh.
    setValue(ds, QStringLiteral("C"), "CompCode", QStringLiteral("01"));
    w->actAudit->trigger();
    // The ids 1, 2 and 3 follow the order in which the loop above added the projects, so that
    // order must be kept.
    EXPECT_TRUE(status(QStringLiteral("PR_Projects"), 1, QStringLiteral("A")).completed);
    EXPECT_TRUE(status(QStringLiteral("PR_Projects"), 2, QStringLiteral("B")).completed);
    EXPECT_FALSE(status(QStringLiteral("PR_Projects"), 3, QStringLiteral("C")).completed);
    // Three rows were ticked but two submissions succeeded, so C leaves no line in the log.
    EXPECT_EQ(logLines(QStringLiteral("提交申报材料：记录号")), 2);
    EXPECT_EQ(numbers(ds), (QStringList{QStringLiteral("C"), QStringLiteral("D")})); // refreshed, tab 0
    EXPECT_FALSE(ds.isFiltered());

    // Delete asks first and works on the ticked rows only.
    tick(ds, {QStringLiteral("D")});
    msg.queueAnswer(MsgAnswer::Cancel);
    w->actDel->trigger();
    EXPECT_EQ(numbers(ds), (QStringList{QStringLiteral("C"), QStringLiteral("D")}));
    // Ticked once more, so the second attempt does not depend on whether the cancelled one kept
    // the ticks.
    tick(ds, {QStringLiteral("D")});
    msg.queueAnswer(MsgAnswer::Ok);
    w->actDel->trigger();
    EXPECT_EQ(numbers(ds), QStringList{QStringLiteral("C")});
    // One line for two attempts: the cancelled delete logs nothing. Of the four projects A, B and
    // C remain.
    EXPECT_EQ(logLines(QStringLiteral("删除工程数据：记录号:[")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PR_Projects")).toInt(), 3);

    // A submitted row is not deleted: the client skips it, the server would refuse it.
    w->RzTabControl1->setCurrentIndex(1);
    tick(ds, {QStringLiteral("A")});
    // The answer is Ok, so a row that survives has not been kept by a cancelled question.
    msg.queueAnswer(MsgAnswer::Ok);
    w->actDel->trigger();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PR_Projects")).toInt(), 3);
}

TEST_F(StepLists, StepFourReturnsAWaitingSubmissionThatStepOneCannot) {
    // Flow 1: the application needs both participants; flow 2 starts at the budget.
    defineNodes(QStringLiteral("admin;li"), true, false);
    // The new flow's id is not read back. The node below names FlowID 2 as a literal, so this
    // relies on the fixture having made exactly one flow before it.
    run("INSERT INTO PR_Flows (FlowName, FlowDesc, Enabled) VALUES ('预算流程', '', 1)");
    run("INSERT INTO PR_Nodes (FlowID, NodeName, NodeType, CompleteState, TaskUserList, TaskingState, "
        "NodeDesc, "
        "BackState, CompleteTaskType, BackTaskType, AuditType, TaskUserLists, ComeinState) "
        "VALUES (2, '预算', 4, 41, 'admin;li', 40, '', 90, 1, 0, 1, 'admin;li', 40)");
    const qint64 app = addProject(QStringLiteral("P1"), QStringLiteral("00"), QStringLiteral("甲"));
    addProject(QStringLiteral("P4"), QStringLiteral("00"), QStringLiteral("乙"));
    // The project and, further down, its budget row both get type 2, the same number as the flow
    // passed to SubmitProject for the budget.
    run("UPDATE PR_Projects SET ProjectType = 2 WHERE ProjectsNo = 'P4'");
    const qint64 budget =
        addStepRecord(QStringLiteral("PR_BudgetMain"), QStringLiteral("P4"), QStringLiteral("00"));
    run("UPDATE PR_BudgetMain SET ProjectType = 2");
    const QString day = dm->loginDateText();
    ASSERT_TRUE(dm->SubmitProject(app, QStringLiteral("P1"), QStringLiteral("PR_01DlgFrm"), 1,
                                  vars.CurUserCode, day));
    ASSERT_TRUE(dm->SubmitProject(budget, QStringLiteral("P4"), QStringLiteral("PR_04DlgFrm"), 2,
                                  vars.CurUserCode, day));
    // Two participants are needed and one has submitted, so each record still has one task row.
    // Both records are now in the same waiting state, and the different results below come from
    // the step alone.
    ASSERT_EQ(tasks(QStringLiteral("P1")), 1);
    ASSERT_EQ(tasks(QStringLiteral("P4")), 1);

    auto budgets = open<TPR_04Frm>(6014);
    ASSERT_EQ(numbers(*budgets->cdsDetail), QStringList{QStringLiteral("P4")});
    // fieldByName reads the current record, which is P4 because the list was just checked to hold
    // nothing else. Submitted but not completed is the waiting state that step 4 accepts for a
    // return.
    EXPECT_TRUE(budgets->cdsDetail->fieldByName(QStringLiteral("IsSubmit")).value().toBool());
    EXPECT_FALSE(budgets->cdsDetail->fieldByName(QStringLiteral("IsCompleted")).value().toBool());
    tick(*budgets->cdsDetail, {QStringLiteral("P4")});
    budgets->actNAudit->trigger();
    EXPECT_EQ(tasks(QStringLiteral("P4")), 0);
    EXPECT_EQ(logLines(QStringLiteral("退回材料预算单：记录号")), 1);

    auto applications = open<TPR_01Frm>(6011);
    tick(*applications->cdsDetail, {QStringLiteral("P1")});
    applications->actNAudit->trigger();
    // The same action by the same user on a record in the same state is turned down here: the task
    // stays and no line is logged.
    EXPECT_EQ(tasks(QStringLiteral("P1")), 1);
    EXPECT_EQ(logLines(QStringLiteral("退回申报材料：记录号")), 0);
}

TEST_F(StepLists, TheStepsCarryTheirOwnCodesAndPaymentsAreNotDeleted) {
    for (int step = 1; step <= 8; ++step) {
        const ProjectStepDef& d = ProjectStepDef::of(step);
        // Step 1 has 6011 and step 8 has 6018. The tags given to open() in these tests follow the
        // same rule.
        EXPECT_EQ(d.functionCode, 6010 + step);
    }
    auto approvals = open<TPR_02Frm>(6012);
    // An action's tag is the window's code times 1000 plus the action's own number: 6012 gives
    // 6012003 for delete, 6012004 for submit and 6012005 for return.
    EXPECT_EQ(approvals->actAudit->property("Tag").toInt(), 6012004);
    EXPECT_EQ(approvals->actNAudit->property("Tag").toInt(), 6012005);
    EXPECT_EQ(approvals->actDel->property("Tag").toInt(), 6012003);
    EXPECT_EQ(approvals->actNAudit->text(), QStringLiteral("作废"));
    EXPECT_EQ(approvals->RzTabControl1->tabText(0), QStringLiteral("未提交"));

    addProject(QStringLiteral("M1"), QStringLiteral("00"), QStringLiteral("甲"));
    addStepRecord(QStringLiteral("PR_Charging"), QStringLiteral("M1"), QStringLiteral("00"));
    run("UPDATE PR_Charging SET ChargeDate = CreateDate, PaiedTotail = 100");
    auto payments = open<TPR_05Frm>(6015);
    // The payments window has no tabs and the pointer is null, so code shared by the steps must
    // check it before use.
    EXPECT_EQ(payments->RzTabControl1, nullptr);
    EXPECT_FALSE(payments->actDel->isVisible());
    ASSERT_EQ(numbers(*payments->cdsDetail), QStringList{QStringLiteral("M1")});
    tick(*payments->cdsDetail, {QStringLiteral("M1")});
    // Ok is queued in case the action asks, so the row cannot owe its survival to a missing or
    // negative answer. The action is triggered from code because it is hidden.
    msg.queueAnswer(MsgAnswer::Ok);
    payments->actDel->trigger();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PR_Charging")).toInt(), 1);
}

} // namespace
} // namespace aq::test

#include "MainFrm/MainFrm.h"
#include "MainFrm/projects/ProjectsWindows.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace aq::test {
namespace {

TEST_F(StepLists, TheMainWindowOpensTheProjectWindowsThroughTheirActions) {
    // The directory, the settings and the message seam are declared before the frame, so they are
    // destroyed after it and stay valid for as long as it lives.
    QTemporaryDir frameDir;
    CommonVar frameVars;
    frameVars.AppPath = frameDir.path() + u'/';
    frameVars.ClientVersion = QStringLiteral("01.00.00.00");
    ScriptedMessageSeam frameMsg;
    // The login answers must be in place before FormCreate, which is where the prompt comes up.
    answerLoginPrompt(frameMsg, QStringLiteral("zhang"), kProjectPassword);
    TMainFrm frame(frameVars, frameMsg, db.factory());
    // An empty hook, so a request to terminate does nothing in the test process.
    frame.setTerminateHook([] {});
    ASSERT_TRUE(frame.FormCreate(nullptr)) << frameMsg.texts().join(u'|').toStdString();
    frame.show();
    QCoreApplication::processEvents();
    // The actions open project windows only once these are registered with the frame, so this
    // precedes ExecActionByName.
    registerProjectWindows(frame);
    // Drops the texts of the start-up, so a failure below prints only what opening the window
    // reported.
    frameMsg.clear();
    frame.ExecActionByName(QStringLiteral("PR_02"));
    ASSERT_EQ(frame.mdiArea()->subWindowList().size(), 1) << frameMsg.texts().join(u'|').toStdString();
    auto* list = dynamic_cast<TPR_StepFrm*>(frame.mdiArea()->subWindowList().first()->widget());
    // The cast gives null if the action opened some other kind of window, and the test stops
    // before it uses the pointer.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Tag(), 6012);
    EXPECT_EQ(list->FormKey, QStringLiteral("PR_02DlgFrm"));
    EXPECT_EQ(list->windowTitle(), QStringLiteral("申报审批"));
    // zhang's group holds no flow rights.
    frameMsg.clear();
    frame.ExecActionByName(QStringLiteral("PR_Flows"));
    EXPECT_EQ(frameMsg.texts(), QStringList{QStringLiteral("当前操作员没有此权限,请与管理员联系!")});
    // The refused action opened nothing: the one window is still the list from before.
    EXPECT_EQ(frame.mdiArea()->subWindowList().size(), 1);
}

} // namespace
} // namespace aq::test
