// Renders the reading entry dialog with a typed reading into reading-entry.png
// for docs/screenshots (scripts/screenshots.sh runs it offscreen); not a test.
//   reading_screenshot <output folder>

#include "../ScreenshotSession.h"
#include "../ScreenshotSupport.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/LookupCache.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/reading/RE_DATADlgFrm.h"
#include "platform/dataset/ClientDataSet.h"

#include <QLineEdit>

// Seeds a session with price kinds and one meter row for March 2026, logs in, opens the reading
// dialog on that row, types a new reading and saves the window as an image. The order matters:
// parameters and rows go in before the login, and the dialog gets its mode and key before it is
// shown. The exit code is 2 when no output folder is accepted, 1 when the login fails, and
// otherwise what the screenshot program reports.
int main(int argc, char** argv) {
    aq::test::ScreenshotProgram shots(argc, argv);
    if (!shots.takeFolder("reading_screenshot"))
        return 2;
    using namespace aq;
    test::ScreenshotSession session;
    auto& [db, dir, vars, msg, module] = session;
    vars.LoginDate = QDate(2026, 3, 2);
    vars.CurrPeriod = 202603;
    vars.DBVerType = 3;
    // The meter row starts with LastTon and ThisTon both at 1268, so no use is recorded until a
    // reading is typed. Its three water shares, 60, 25 and 15, add up to exactly 100.
    const char* const seed[] = {
        "INSERT INTO RE_States (StateCode, StateName, FixFlag) VALUES ('00', '正常', 0)",
        "INSERT INTO RE_States (StateCode, StateName, FixFlag) VALUES ('01', '水表故障', 0)",
        "INSERT INTO RE_Sources (SourceCode, SourceName, SourceDesc, CompCode) VALUES ('01', '第一水厂', '', "
        "'00')",
        "UPDATE SY_Params SET RE_Audit = 1, RE_Except = 1, RE_Percent = 30, ChangCycle = 2, pToll = 1, "
        "wQtyScale = 2, "
        "pQtyScale = 2, wTotalScale = 2, pTotalScale = 2, wPriceScale = 2, pPriceScale = 2",
        "INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('00', 'W01', '居民生活', 2.8)",
        "INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('00', 'W03', '行政事业', 4.2)",
        "INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('00', 'W05', '特种行业', 6.5)",
        "INSERT INTO CH_PRKinds (CompCode, PRCode, PRName, PRPrice1, PRRatio1) VALUES ('00', 'P01', '生活污水', 0.95, "
        "100)",
        "INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, FullName, Address, Phone, Recorder, "
        "Multiple, MaxTon, "
        "AvgTon, LastDate, ThisDate, LastTon, ThisTon, MinusLastTon, MinusThisTon, AddTon, DerateTon, "
        "ForfeitTon, "
        "RecordTon, CountTon, REState, Sources, WRCode, WRRatio, WRPrice, WRCode4, WRRatio4, WRPrice4, "
        "WRCode5, WRRatio5, "
        "WRPrice5, PRCode, PRRatio, PRPrice, Audited, Charged, Banked) VALUES (202603, '0300100701', "
        "'03001007', '00', "
        "'陈秀英', '胜利路17号', '0571-86001234', 'admin', 1, 9999, 36, '2026-02-12', '2026-03-12', 1268, "
        "1268, 0, 0, 0, "
        "0, 0, 0, 0, '00', '01', 'W01', 60, 2.8, 'W03', 25, 4.2, 'W05', 15, 6.5, 'P01', 100, 0.95, 0, 0, 0)",
    };
    session.seed(seed);
    if (!session.login(true))
        return 1;
    TMainDM& dm = *module;

    TRE_DATADlgFrm d(dm, msg);
    d.EditMode = QStringLiteral("M");
    d.KeyWhere = QStringLiteral("MeterNo = '0300100701'");
    d.show();
    d.resize(1180, 720);
    QCoreApplication::processEvents();
    // 1307 against the seeded 1268 is a use of 39 tons. Setting text from code moves no focus, so
    // the handler for leaving the field has to be called by hand.
    d.edThisTon->setText(QStringLiteral("1307"));
    d.fieldLeft(d.edThisTon);
    // Lets pending updates and repaints run before the window is saved.
    QCoreApplication::processEvents();
    shots.save(d, "reading-entry.png");
    return shots.exitCode();
}
