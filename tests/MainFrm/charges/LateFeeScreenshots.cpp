// Renders the late-fee dialog in the middle of a run (latefee-run.png) and
// the arrears picker with a customer's unpaid rows (arrears-picker.png) for
// docs/screenshots; not a test.
//   charges_screenshots <output folder>

#include "../ScreenshotSession.h"
#include "../ScreenshotSupport.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/charges/TCH_WRQueryDlgFrm.h"
#include "MainFrm/charges/TRE_CalcWRLFDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QAbstractItemView>
#include <QScrollBar>
#include <QDateEdit>
#include <QLineEdit>

// Builds a small billing database with one customer, three unpaid months and a late-fee tariff,
// logs in, and then drives two dialogs through their own handlers to picture them. The rows are
// seeded before the login and the settings dataset is reopened after it, so both dialogs work on
// the seeded data. The first picture is taken from inside the running calculation, through its row
// hook, and the second after a query and two ticks. The program returns 2 without an output
// folder, 1 when the login fails, and otherwise the exit code kept by the screenshot helper.
int main(int argc, char** argv) {
    aq::test::ScreenshotProgram shots(argc, argv);
    if (!shots.takeFolder("charges_screenshots"))
        return 2;
    using namespace aq;
    test::ScreenshotSession session;
    // These names are bound to the session's own members, so setting a field of vars changes the
    // session itself. The module is dereferenced only once the login has succeeded.
    auto& [db, dir, vars, msg, module] = session;
    vars.LoginDate = QDate(2026, 3, 20);
    // The month opened here follows the real current date, not the fixed LoginDate above.
    db.openMonthOf(QDate::currentDate());
    // The codes have to agree across the statements: AreaBook '03-001' joins area 03 and book 001,
    // and both the water and the sewage kind name late fee '01'.
    const char* const seed[] = {
        "UPDATE SY_Params SET wPriceScale = 2, wTotalScale = 2, pPriceScale = 2, pTotalScale = 2, aToll1 = 1, "
        "aName1 = '水资源费', aPriceScale1 = 2, aTotalScale1 = 2",
        "INSERT INTO CM_Area (AreaCode, AreaName, AreaDesc, CompCode) VALUES ('03', '中区', '', '00')",
        "INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '001', '中区一册', '', '')",
        "INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '002', '中区二册', '', '')",
        "INSERT INTO CH_LateFees (LFCode, LFName, CalcType, CalcRatio, CalcPrice, IncCalc, MinTotail, MaxTotail, "
        "BeginType, BeginDay, EndType, LFScale) VALUES ('01', '居民滞纳金', 0, 0.1, 0, 0, 0, 0, 1, 1, 0, 2)",
        "INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice, WRLFCode) VALUES ('00', '01', '居民生活用水', 2.80, '01')",
        "INSERT INTO CH_PRKinds (CompCode, PRCode, PRName, PRPrice1, PRRatio1, PRLFCode1) VALUES ('00', '01', '生活污水', "
        "0.95, 100, '01')",
        "INSERT INTO CM_Files (CustID, FullName, Address, Phone, CompCode, AreaBook, Advance, Enabled, DelFlag) VALUES "
        "('03001001', '王建国', '中山路18号3单元', '13800001111', '00', '03-001', 0, 1, 0)",
    };
    session.seed(seed);
    const struct {
        int ym;
        int last, now;
        const char* date;
    } months[] = {{202512, 1200, 1218, "2025-12-05"}, {202601, 1218, 1233, "2026-01-05"}, {202602, 1233, 1251, "2026-02-05"}};
    // Each month starts at the reading where the one before it ended. December gives 1218 - 1200 =
    // 18 tons, so 50.40 + 17.10 + 3.60 = 71.10 in total.
    for (const auto& m : months) {
        const int tons = m.now - m.last;
        const double wr = tons * 2.80, pr = tons * 0.95, ar = tons * 0.20;
        // Audited 1 with Charged and Banked 0 makes an issued, unpaid row. The three unit prices
        // stand here as literals as well as in the sums above, so change them together.
        db.query(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, Audited, Charged, Banked, LastTon, "
                                "ThisTon, ThisDate, CountTon, WRCode, WRTon, WRPrice, WRTotail, PRCode, PRTon, PRPrice, "
                                "PRTotail, ARTon1, ARPrice1, ARTotail1, SumTotail) VALUES (:ym, '0300100101', '03001001', "
                                "'00', 1, 0, 0, :l, :n, :d, :t, '01', :t, 2.80, :wr, '01', :t, 0.95, :pr, :t, 0.20, :ar, :s)"),
                 {{QStringLiteral("ym"), m.ym},
                  {QStringLiteral("l"), m.last},
                  {QStringLiteral("n"), m.now},
                  {QStringLiteral("d"), QDateTime(QDate::fromString(QString::fromLatin1(m.date), Qt::ISODate), QTime())},
                  {QStringLiteral("t"), tons},
                  {QStringLiteral("wr"), wr},
                  {QStringLiteral("pr"), pr},
                  {QStringLiteral("ar"), ar},
                  {QStringLiteral("s"), wr + pr + ar}});
    }
    if (!session.login(true))
        return 1;
    TMainDM& dm = *module;
    // Closing and opening again makes the dataset fetch the settings afresh, with the seeded
    // scales and the name of the extra charge.
    dm.SY_Params->close();
    dm.SY_Params->open();

    {
        TRE_CalcWRLFDlgFrm dlg(dm, msg);
        dlg.resize(520, 620);
        dlg.show();
        dlg.tick(QStringLiteral("03-001"), true);
        dlg.tick(QStringLiteral("03-002"), true);
        bool shot = false;
        // Rows count from 0, so the picture is taken at the second of the three rows, with the run
        // visibly under way. The flag keeps it to one picture if another book also reaches row 1.
        dlg.onRow = [&](int, int row) {
            if (row == 1 && !shot) {
                shot = true;
                shots.save(dlg, "latefee-run.png");
            }
        };
        dlg.BitBtn1Click();
        // A run that never reaches a second row saves nothing, so the expected path is reported as
        // failed.
        if (!shot)
            shots.report(false, shots.path(QStringLiteral("latefee-run.png")));
    }
    {
        TCH_WRQueryDlgFrm picker(dm, msg);
        picker.show();
        picker.resize(1100, 460);
        QCoreApplication::processEvents();
        picker.edCustID->setText(QStringLiteral("03001001"));
        picker.Query();
        // The ticks can only be set once Query has filled the list. Rows 0 and 2 of the three are
        // ticked, so the picture shows both ticked and unticked rows.
        picker.cdsDetail->setValueAt(0, picker.cdsDetail->fieldIndex(QStringLiteral("Selected")), true);
        picker.cdsDetail->setValueAt(2, picker.cdsDetail->fieldIndex(QStringLiteral("Selected")), true);
        // Scrolled to the money: the water and sewage bands.
        if (auto* view = picker.dxDBGrid1->findChild<QAbstractItemView*>())
            view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum() * 45 / 100);
        shots.save(picker, "arrears-picker.png");
    }
    return shots.exitCode();
}
