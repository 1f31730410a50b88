// Renders the readers' books window and the reading order window into
// reading-range.png and reading-order.png for docs/screenshots
// (scripts/screenshots.sh runs it offscreen); not a test.
//   readbase_screenshots <output folder>

#include "../ScreenshotSession.h"
#include "../ScreenshotSupport.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/reading/RE_OrderFrm.h"
#include "MainFrm/reading/RE_RangeFrm.h"
#include "platform/dataset/ClientDataSet.h"


// Seeds a session with an area, four books, a reader and six customers, logs in, and saves one
// picture of each window standing on a chosen master row. The data goes in before the login, and
// the windows are created after it on the session's data module. The exit code is 2 if the output
// folder is not accepted, 1 if the login fails, and otherwise the one kept by shots.
int main(int argc, char** argv) {
    aq::test::ScreenshotProgram shots(argc, argv);
    if (!shots.takeFolder("readbase_screenshots"))
        return 2;
    using namespace aq;
    test::ScreenshotSession session;
    // The names are bound by reference, so the settings below change the session itself.
    auto& [db, dir, vars, msg, module] = session;
    // A fixed date keeps whatever is drawn from it the same on every run.
    vars.LoginDate = QDate(2026, 3, 2);
    vars.ShowSidePanel = true;
    // Two books belong to li and two have no reader, so there are both assigned and free books to
    // show.
    const char* const seed[] = {
        "INSERT INTO CM_Area (AreaCode, AreaName, AreaDesc, CompCode) VALUES ('03', '城南片区', '', '00')",
        "INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '001', '城南一册', '胜利路', 'li')",
        "INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '002', '城南二册', '解放路', 'li')",
        "INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '003', '城南三册', '人民路', '')",
        "INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '004', '城南四册', '建设路', '')",
        "INSERT INTO SY_Users (suUserCode, suUserName, suDesc, suComanyCode, suStates, suChangePSWSelf, suCompanyLists) "
        "VALUES ('li', '李秀兰', '', '00', 0, 1, '')",
    };
    session.seed(seed);
    const char* const people[][3] = {{"03001001", "陈秀英", "胜利路1号"},  {"03001002", "王建国", "胜利路3号"},
                                     {"03001003", "李明", "胜利路5号"},    {"03001004", "张丽华", "胜利路7号"},
                                     {"03001005", "刘德明", "胜利路9号"},  {"03001006", "赵静", "胜利路11号"}};
    // Counts up once per customer inside the bound values, giving pages 1 to 6.
    int page = 1;
    for (const auto& c : people)
        db.query(QStringLiteral("INSERT INTO CM_Files (CustID, AreaBook, BookPage, FullName, Address, Phone, CompCode, "
                                "DelFlag, Enabled, CreateDate) VALUES (:c, '03-001', :p, :n, :a, '0571-8600123', '00', 0, 0, "
                                "'2024-01-08')"),
                 {{QStringLiteral("c"), QString::fromLatin1(c[0])},
                  {QStringLiteral("p"), page++},
                  {QStringLiteral("n"), QString::fromUtf8(c[1])},
                  {QStringLiteral("a"), QString::fromUtf8(c[2])}});
    if (!session.login())
        return 1;
    TMainDM& dm = *module;
    // Sets the size before showing, so both pictures measure 1100 by 620.
    auto save = [&](QWidget& w, const char* name) {
        w.resize(1100, 620);
        w.show();
        shots.save(w, name);
    };
    {
        // The block ends this window's life before the next one is created.
        TRE_RangeFrm range(dm, msg);
        test::showOnMaster(range, QStringLiteral("UserCode"), QStringLiteral("li"));
        save(range, "reading-range.png");
    }
    {
        TRE_OrderFrm order(dm, msg);
        test::showOnMaster(order, QStringLiteral("AreaBookCode"), QStringLiteral("03-001"));
        save(order, "reading-order.png");
    }
    return shots.exitCode();
}
