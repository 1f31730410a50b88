// Renders the reading progress window, the flow reading dialog and the
// supply statistics into reading-progress.png, flow-reading.png and
// supply-statistics.png for docs/screenshots (offscreen); not a test.
//   periphery_screenshots <output folder>

#include "../ScreenshotSession.h"
#include "../ScreenshotSupport.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/reading/RE_Monitor_DATADlgFrm.h"
#include "MainFrm/reading/RE_RecordPlanFrm.h"
#include "MainFrm/reading/RE_WaterCountFrm.h"
#include "platform/dataset/ClientDataSet.h"

#include <QLineEdit>
#include <QTabWidget>

// Fills a test database with one reading book and its readings for period 202603, then opens three
// windows on it in turn and saves a picture of each. All of them share the session's data module,
// settings and message seam, so the rows and settings go in before the module is opened and the
// sign-in comes before the first window. Each window lives in its own block and is destroyed
// before the next is built. The program returns 2 without an output folder, 1 if sign-in or the
// login caches fail, and otherwise the code kept by the screenshot helper.
int main(int argc, char** argv) {
    aq::test::ScreenshotProgram shots(argc, argv);
    if (!shots.takeFolder("periphery_screenshots"))
        return 2;
    using namespace aq;
    test::ScreenshotSession session;
    // The names refer to the session's own members, not to copies, so the values set on vars below
    // are the ones the session holds when it opens.
    auto& [db, dir, vars, msg, module] = session;
    vars.LoginDate = QDate(2026, 3, 2);
    // The same period as the YearMonth of the RE_DATA rows below; change both together.
    vars.CurrPeriod = 202603;
    vars.ShowSidePanel = true;
    // Codes tie these rows together: area 03 and book 001 give the AreaBook '03-001' used by the
    // customers, and the meters refer to the caliber, W and P codes inserted here. Meter L0001 has
    // the same readings, 1000 and 20, in CM_Meters and RE_Monitor.
    const char* const seed[] = {
        "INSERT INTO CM_Area (AreaCode, AreaName, AreaDesc, CompCode) VALUES ('03', '城南片区', '', '00')",
        "INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '001', '城南一册', '', 'admin')",
        "INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '002', '城南二册', '', '')",
        "INSERT INTO CM_Caliber (CaliberCode, CaliberName, Diameter) VALUES ('15', 'DN15', 15)",
        "INSERT INTO CM_Caliber (CaliberCode, CaliberName, Diameter) VALUES ('100', 'DN100', 100)",
        "INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('00', 'W1', '居民生活', 2.5)",
        "INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('00', 'W2', '工业', 4.1)",
        "INSERT INTO CH_PRKinds (CompCode, PRCode, PRName, PRPrice1) VALUES ('00', 'P1', '生活污水', 1)",
        "INSERT INTO RE_Sources (SourceCode, SourceName, SourceDesc, CompCode) VALUES ('01', '城南水厂', '', '00')",
        "INSERT INTO CM_Files (CustID, AreaBook, BookPage, FullName, Address, CompCode, DelFlag, Enabled) "
        "VALUES ('03001900', '03-001', 1, '城南化工厂', '工业路8号', '00', 0, 0)",
        "INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, FixDate, FixAddr, Multiple, ReadQty, MinusQty, ReadDate, "
        "Cycle, WRKinds, WRRate, PRKinds, PRRate, PNumber, ReMove) VALUES ('L0001', '03001900', '100', '2020-01-01', "
        "'厂区泵房', 1, 1000, 20, '2026-03-01', '1', 'W2', 100, 'P1', 100, 1, 0)",
        "INSERT INTO RE_Monitor (MeterNo, ReadQty, MinusQty, ReadDate) VALUES ('L0001', 1000, 20, '2026-03-01')",
    };
    session.seed(seed);
    // Book 03-001: 60 meters, 50 rows; of those 42 read, 35 passed, 4 abnormal, 28 issued, 2 returned, 20 billed.
    for (int i = 0; i < 60; ++i) {
        // Zero-padded to four digits: i = 7 gives M0007.
        const QString m = QStringLiteral("M%1").arg(i, 4, 10, QLatin1Char('0'));
        // i = 7 gives 03001007 and the last, i = 59, gives 03001059, so none meets the 03001900
        // seeded above.
        const QString c = QStringLiteral("030010%1").arg(i, 2, 10, QLatin1Char('0'));
        // Pages start at i + 2 because page 1 of this book belongs to 03001900. The customer
        // number also serves as the name.
        db.query(QStringLiteral("INSERT INTO CM_Files (CustID, AreaBook, BookPage, FullName, CompCode, DelFlag, Enabled) "
                                "VALUES (:c, '03-001', :p, :c, '00', 0, 0)"),
                 {{QStringLiteral("c"), c}, {QStringLiteral("p"), i + 2}});
        // Every fifth meter is caliber 100 (12 of 60) and every fourth is kind W2 (15 of 60),
        // which gives the statistics more than one group.
        db.query(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, FixDate, Cycle, WRKinds, WRRate, "
                                "PRKinds, PRRate, PNumber, ReMove) VALUES (:m, :c, :k, '2020-01-01', '1', :w, 100, 'P1', "
                                "100, 1, 0)"),
                 {{QStringLiteral("m"), m},
                  {QStringLiteral("c"), c},
                  {QStringLiteral("k"), i % 5 == 0 ? QStringLiteral("100") : QStringLiteral("15")},
                  {QStringLiteral("w"), i % 4 == 0 ? QStringLiteral("W2") : QStringLiteral("W1")}});
        // The caliber and kind expressions repeat those of the meter, so a reading agrees with its
        // meter; keep them in step. The status limits are nested: a billed row (i < 20) is also
        // issued, passed and read. Read rows get 8 to 30 tons, for example i = 4 gives 8 + 28 % 23
        // = 13, and unread rows get 0.
        if (i < 50)
            db.query(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, AreaBook, CompCode, CaliberCode, "
                                    "WRCode, Recorded, Novel, Audited, Charged, CountTon) VALUES (202603, :m, :c, '03-001', "
                                    "'00', :k, :w, :r, :n, :a, :ch, :t)"),
                     {{QStringLiteral("m"), m},
                      {QStringLiteral("c"), c},
                      {QStringLiteral("k"), i % 5 == 0 ? QStringLiteral("100") : QStringLiteral("15")},
                      {QStringLiteral("w"), i % 4 == 0 ? QStringLiteral("W2") : QStringLiteral("W1")},
                      {QStringLiteral("r"), i < 42 ? 1 : 0},
                      {QStringLiteral("n"), i < 35 ? 1 : i < 39 ? 2 : 0},
                      {QStringLiteral("a"), i < 28 ? 1 : i < 30 ? 2 : 0},
                      {QStringLiteral("ch"), i < 20 ? 1 : 0},
                      {QStringLiteral("t"), i < 42 ? 8 + (i * 7) % 23 : 0}});
    }
    TMainDM& dm = session.open();
    // The caches are written only after the sign-in has returned "0", since || stops at the first
    // failure.
    if (test::startAdminSession(dm, vars) != QStringLiteral("0") || !test::writeLoginCaches(dm, vars))
        return 1;
    // Sizes the window before showing it, so the picture has the given size. For a dialog that is
    // already visible the second show() changes nothing.
    auto save = [&](QWidget& w, const char* name, QSize size) {
        w.resize(size);
        w.show();
        shots.save(w, name);
    };
    {
        TRE_RecordPlanFrm plan(dm, msg);
        // Selects the seeded book, the one that has customers; 03-002 has none.
        test::showOnMaster(plan, QStringLiteral("AreaBookCode"), QStringLiteral("03-001"));
        save(plan, "reading-progress.png", QSize(1100, 640));
    }
    {
        TRE_Monitor_DATADlgFrm dlg(dm, msg);
        // Set before show(), so the dialog already knows the meter when it appears.
        dlg.RememberedMeter = QStringLiteral("L0001");
        dlg.show();
        // Typed in after show(), so filling the form on opening cannot replace them. The values
        // lie above the stored readings: 1180 against 1000 and 25 against 20.
        dlg.edThisTime->setText(QStringLiteral("00:00"));
        dlg.edThisTon->setText(QStringLiteral("1180"));
        dlg.edMinusThisTon->setText(QStringLiteral("25"));
        save(dlg, "flow-reading.png", QSize(640, 520));
    }
    {
        TRE_WaterCountFrm count(dm, msg);
        count.show();
        // The count runs before the save, because the picture shows only what the window holds at
        // that moment.
        count.Count(3);
        save(count, "supply-statistics.png", QSize(1000, 600));
    }
    return shots.exitCode();
}
