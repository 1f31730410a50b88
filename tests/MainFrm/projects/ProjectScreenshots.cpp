// Renders the flows window (a flow's nodes), the application dialog (a
// saved application with two attachments) and the application step list
// (a day of the tree, some records submitted) into project-flows.png,
// project-application.png and project-steps.png for docs/screenshots
// (scripts/screenshots.sh runs it offscreen); not a test.
//   projects_screenshots <output folder>

#include "../ScreenshotSupport.h"
#include "MainFrm/projects/PR_01DlgFrm.h"
#include "MainFrm/projects/PR_FlowsFrm.h"
#include "MainFrm/projects/PR_StepFrm.h"
#include "ProjectsFixture.h"

#include <QLineEdit>
#include <QTabBar>

namespace {

// Borrows the test fixture's server, seed data and helpers without registering a test. Since gtest
// does not drive this object, render has to call SetUp itself before it touches the database.
struct Shots : aq::test::Projects {
    // gtest declares TestBody pure virtual, so this empty override is what lets main create a
    // Shots object.
    void TestBody() override {}

    int render(aq::test::ScreenshotProgram& shots) {
        SetUp();
        // SetUp returns early on a skip or a failed assertion and tells its caller nothing. The
        // data module is created late in it, so a null dm shows that it stopped before the windows
        // had anything to work with.
        if (!dm)
            return 1;
        defineNodes(QStringLiteral("admin;li"), false, false, QStringLiteral("admin;zhang"));
        // defineNodes empties PR_Nodes first, so this third node has to be inserted after it.
        run("INSERT INTO PR_Nodes (FlowID, NodeName, NodeType, CompleteState, TaskUserList, TaskingState, "
            "NodeDesc, "
            "BackState, CompleteTaskType, BackTaskType, AuditType, TaskUserLists, ComeinState) "
            "VALUES (1, '勘察', 3, 31, 'li', 30, '现场勘察', 90, 0, 0, 1, '李工', 30)");
        // The nodes are found by form type and lose the states defineNodes gave them: the
        // application's tasking state goes from 12 to 10 and its back state from 13 to 90.
        // TaskUserLists changes from user codes to display names.
        run("UPDATE PR_Nodes SET TaskUserLists = '管理员;李工', ComeinState = 10, TaskingState = 10, "
            "CompleteState = 11, BackState = 90 WHERE NodeType = 1");
        run("UPDATE PR_Nodes SET TaskUserLists = '管理员;张三', ComeinState = 20, TaskingState = 20, "
            "CompleteState = 21, BackState = 90, CompleteTaskType = 1 WHERE NodeType = 2");
        const QDate day = QDate::currentDate();
        const std::pair<const char16_t*, const char16_t*> people[] = {
            {u"陈建华", u"东大街15号"}, {u"刘秀英", u"东大街17号"}, {u"周国平", u"东大街21号"},
            {u"吴丽娟", u"东大街23号"}, {u"郑志强", u"东大街28号"}, {u"孙桂兰", u"东大街31号"}};
        int n = 0;
        qint64 first = 0;
        for (const auto& [name, address] : people) {
            // ++n runs inside the expression, so the counter starts at 1 and is padded to four
            // digits: the first project of 17 December 2026 would be 202612170001.
            const QString number =
                day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("%1").arg(++n, 4, 10, QChar(u'0'));
            const qint64 rec = addProject(number, QStringLiteral("00"), QString::fromUtf16(name), day);
            if (!first)
                first = rec;
            db.query(QStringLiteral(
                         "UPDATE PR_Projects SET CustAddr = :a, FixAddress = :a, Phone = :p, WRCode = 'W1', "
                         "Number = 4, DayTon = 1, MeterCaliber = 'DN15', Connecter = :c WHERE RecNo = :r"),
                     {{QStringLiteral("a"), QString::fromUtf16(address)},
                      {QStringLiteral("p"), QStringLiteral("0571-8800%1").arg(n)},
                      {QStringLiteral("c"), QString::fromUtf16(name)},
                      {QStringLiteral("r"), rec}});
            // n has already been raised, so the first two projects are submitted and the other
            // four are not, which gives the step list both kinds of row.
            if (n <= 2)
                dm->SubmitProject(rec, number, QStringLiteral("PR_01DlgFrm"), 1, vars.CurUserCode,
                                  dm->loginDateText());
        }
        // The project number is selected by record number, and first + 2 is the third project,
        // which relies on the fresh database numbering the inserts one after another. The initial
        // of the id picks name, type and file: SF-01 gives 身份证, 1 and id.jpg.
        for (const char* id : {"SF-01", "TZ-07"})
            db.query(QStringLiteral(
                         "INSERT INTO PR_Appendixs (ProjectNo, AppendixName, AppendixType, AppendixFileName, "
                         "Appendix, AppendixDesc, AppendixID) SELECT ProjectsNo, :n, :t, :f, NULL, :d, :i "
                         "FROM PR_Projects WHERE RecNo = :r"),
                     {{QStringLiteral("n"), QString::fromLatin1(id)[0] == u'S' ? QStringLiteral("身份证")
                                                                               : QStringLiteral("接水图纸")},
                      {QStringLiteral("t"),
                       QString::fromLatin1(id)[0] == u'S' ? QStringLiteral("1") : QStringLiteral("4")},
                      {QStringLiteral("f"), QString::fromLatin1(id)[0] == u'S' ? QStringLiteral("id.jpg")
                                                                               : QStringLiteral("plan.pdf")},
                      {QStringLiteral("d"), QStringLiteral("扫描件")},
                      {QStringLiteral("i"), QString::fromLatin1(id)},
                      {QStringLiteral("r"), first + 2}});
        {
            aq::TPR_FlowsFrm w(*dm, msg);
            w.setProperty("Tag", 6005);
            show(&w);
            w.resize(1100, 480);
            // Calls the click handler directly, as no mouse is involved; pending events are
            // processed before the picture is taken.
            w.dxDBTreeMasterClick();
            QCoreApplication::processEvents();
            shots.save(w, "project-flows.png");
        }
        {
            aq::TPR_01DlgFrm d(*dm, msg);
            d.EditMode = QStringLiteral("M");
            d.KeyWhere = QStringLiteral("RecNo = ") + QString::number(first + 2);
            show(&d);
            QCoreApplication::processEvents();
            shots.save(d, "project-application.png");
        }
        {
            aq::TPR_01Frm w(*dm, msg);
            w.setProperty("Tag", 6011);
            show(&w);
            w.resize(1200, 520);
            QCoreApplication::processEvents();
            shots.save(w, "project-steps.png");
        }
        return shots.exitCode();
    }

    template <class W> W* show(W* w) { return aq::test::showSettled(w); }

};

} // namespace

int main(int argc, char** argv) {
    aq::test::ScreenshotProgram shots(argc, argv);
    // Exit code 2 marks a refused folder argument, apart from the 1 that render returns when setup
    // stopped.
    if (!shots.takeFolder("projects_screenshots"))
        return 2;
    return Shots().render(shots);
}
