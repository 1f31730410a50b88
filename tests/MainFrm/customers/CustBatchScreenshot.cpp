// Renders the meter files manager on a book and a meter's reading history
// as a chart into meter-files.png and meter-history.png for
// docs/screenshots (scripts/screenshots.sh runs it offscreen); not a test.
//   custbatch_screenshot <output folder>

#include "../ScreenshotSession.h"
#include "../ScreenshotSupport.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/LookupCache.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CM_HistoryDlgFrm.h"
#include "MainFrm/customers/CM_MeterFilesMngFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QChart>
#include <QChartView>
#include <QTabWidget>

// The order of steps matters: the database is seeded first, then the session logs in, and only
// then are the two windows built. Each window lives in its own scope, so the first is destroyed
// before the second exists. The program returns 2 when takeFolder fails, 1 when the login fails,
// and otherwise the code gathered in shots.
int main(int argc, char** argv) {
    aq::test::ScreenshotProgram shots(argc, argv);
    if (!shots.takeFolder("custbatch_screenshot"))
        return 2;
    using namespace aq;
    test::ScreenshotSession session;
    // The names refer to the session's own members, so setting vars here changes what the login
    // and the windows see.
    auto& [db, dir, vars, msg, module] = session;
    vars.LoginDate = QDate(2026, 3, 2);
    vars.ShowSidePanel = true;
    // The customers, meters and readings inserted further down refer to these rows by code: book
    // 03-001, caliber DN15, supplier S01, cycle 1, state 01, and the kinds W01 and P01. Changing a
    // code here means changing it there as well.
    const char* const seed[] = {
        "INSERT INTO CM_Area (AreaCode, AreaName, AreaDesc, CompCode) VALUES ('03', '城南片区', '', '00')",
        "INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '001', '城南一册', '', '')",
        "INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '002', '城南二册', '', '')",
        "INSERT INTO CM_Caliber (RecNo, CaliberCode, CaliberName, Diameter, MaxTon, Multiple) VALUES (1, 'DN15', '口径15毫米', 15, 9999, 1)",
        "INSERT INTO CM_Suppliers (RecNo, SupplierCode, SuppliersName) VALUES (1, 'S01', '宁波水表厂')",
        "INSERT INTO RE_Cycle (CycleCode, CycleName, CycleMonth, iMonth, CycleDesc) VALUES ('1', '单月', '', 1, '')",
        "INSERT INTO RE_States (StateCode, StateName, FixFlag) VALUES ('01', '正常', 0)",
        "INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('00', 'W01', '居民生活用水', 2.8)",
        "INSERT INTO CH_PRKinds (CompCode, PRCode, PRName, PRPrice1, PRRatio1) VALUES ('00', 'P01', '居民污水', 0.95, 100)",
        "UPDATE SY_Params SET CustNoFmt = 3, AreaLen = 2, pToll = 1",
    };
    session.seed(seed);
    const char* const names[] = {"陈秀英", "王建国", "李淑芬", "张伟", "刘洋", "赵敏", "孙丽"};
    for (int i = 0; i < 7; ++i) {
        // The index gives 03001001 up to 03001007. The prefix leaves room for one digit, so a
        // tenth customer would get a number of nine characters.
        const QString cust = QStringLiteral("0300100%1").arg(i + 1);
        db.query(QStringLiteral("INSERT INTO CM_Files (CustID, AreaBook, BookPage, CustName, FullName, Address, Phone, PayKind, "
                                "CreateDate, CompCode, Enabled, DelFlag, Advance) VALUES (:c, '03-001', :p, :n, :n, :a, "
                                "'0571-8600123', '001', '2024-01-08', '00', 0, 0, 0)"),
                 {{QStringLiteral("c"), cust},
                  {QStringLiteral("p"), i + 1},
                  {QStringLiteral("n"), QString::fromUtf8(names[i])},
                  {QStringLiteral("a"), QStringLiteral("胜利路%1号").arg(11 + i * 2)}});
        // The meter number is the customer number plus 01, so the first customer gets 0300100101,
        // the meter used for the readings and the chart.
        db.query(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Multiple, "
                                "CurrState, Cycle, WRKinds, WRRate, PRKinds, PRRate, IsDefault, PNumber, MaxTon, ReMove) VALUES "
                                "(:m, :c, 'DN15', 'S01', '2024-01-08', '胜利路', 1, '01', '1', 'W01', 100, 'P01', 100, 1, 3, "
                                "9999, 0)"),
                 {{QStringLiteral("m"), cust + QStringLiteral("01")}, {QStringLiteral("c"), cust}});
    }
    const int tons[] = {14, 12, 15, 18, 21, 26, 31, 29, 22, 17, 15, 16, 13, 14};
    for (int i = 0; i < 14; ++i) {
        // Steps over the end of the year: i = 11 gives 202512, i = 12 gives 202601 and i = 13
        // gives 202602. Plain counting would reach 202513, whose month 13 is no valid QDate.
        const int ym = i < 12 ? 202501 + i : 202601 + i - 12;
        // The quantity is bound once and fills both CountTon and ThisTon. With LastTon at 0 the
        // difference of the two readings equals the quantity counted.
        db.query(QStringLiteral("INSERT INTO RE_DATA (MeterNo, CustID, CompCode, AreaBook, YearMonth, Audited, Charged, "
                                "SettleKind, CountTon, ThisTon, LastTon, ThisDate, WRCode, FullName, Address) VALUES "
                                "('0300100101', '03001001', '00', '03-001', :ym, 1, 1, 1, :t, :t, 0, :d, 'W01', '陈秀英', "
                                "'胜利路11号')"),
                 {{QStringLiteral("ym"), ym},
                  {QStringLiteral("t"), tons[i]},
                  {QStringLiteral("d"), QDate(ym / 100, ym % 100, 12)}});
    }
    if (!session.login(true))
        return 1;
    TMainDM& dm = *module;

    {
        TCM_MeterFilesMngFrm w(dm, msg);
        // The window is on the stack, so Qt must not delete it when it closes.
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        w.resize(1200, 520);
        QCoreApplication::processEvents();
        w.selectNode(2, QStringLiteral("03-001"));
        const int sel = w.cdsDetail->fieldIndex(QStringLiteral("Selected"));
        // Rows count from zero: the second and the third row are ticked.
        for (int r : {1, 2})
            w.cdsDetail->setValueAt(r, sel, true);
        shots.save(w, "meter-files.png");
    }
    {
        TCM_HistoryDlgFrm h(dm, msg);
        // The meter and the years are set before show. The range 2025 to 2026 takes in the
        // fourteen readings, 202501 to 202602.
        h.HistMeterNo = QStringLiteral("0300100101");
        h.FirstYear = 2025;
        h.LastYear = 2026;
        h.show();
        h.resize(1000, 620);
        QCoreApplication::processEvents();
        // Drawn at once: the charts animate their series on screen.
        for (QChartView* v : {h.lineView, h.barView})
            v->chart()->setAnimationOptions(QChart::NoAnimation);
        // Query fetches the rows before the view is switched to the chart. Both come after the
        // animation is turned off, because the picture is taken straight afterwards.
        h.Query();
        h.ActViewExecute();
        shots.save(h, "meter-history.png");
    }
    return shots.exitCode();
}
