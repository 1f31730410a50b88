// Renders the tariff windows for docs/screenshots (scripts/screenshots.sh
// runs it offscreen); not a test: the water-use kinds beside the company
// tree (tariff-kinds.png) with a mixed kind's dialog (tariff-kind.png), the
// price levels (tariff-levels.png) and a level's dialog (tariff-level.png)
// and a late-fee type's dialog with its waived days (tariff-latefee.png).
//   tariffs_screenshots <output folder>

#include "../ScreenshotSession.h"
#include "../ScreenshotSupport.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/tariffs/TCH_LateFeesDlgFrm.h"
#include "MainFrm/tariffs/TCH_WRKindsDlgFrm.h"
#include "MainFrm/tariffs/TCH_WRKindsFrm.h"
#include "MainFrm/tariffs/TCH_WRLevelsDlgFrm.h"
#include "MainFrm/tariffs/TCH_WRLevelsFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBTreeList.h"

#include <QAbstractItemView>

// Seeds a session's database with one small tariff set whose rows refer to one another, then opens
// two list windows and three dialogs in turn and saves a picture of each. The windows share the
// session's data module and message seam, so the rows go in before the login and the parameter and
// company datasets are reopened before a window is built. Lists are shown, moved to their first
// row and clicked; dialogs get their mode and key before show. The exit code is 2 without an
// output folder, 1 when the login fails, and otherwise the one the screenshot program reports.
int main(int argc, char** argv) {
    aq::test::ScreenshotProgram shots(argc, argv);
    if (!shots.takeFolder("tariffs_screenshots"))
        return 2;
    using namespace aq;
    test::ScreenshotSession session;
    // The binding is by reference, so setting vars below changes the session's own variables and
    // not a copy.
    auto& [db, dir, vars, msg, module] = session;
    // A fixed date in place of today's keeps anything drawn from the login date the same from run
    // to run.
    vars.LoginDate = QDate(2026, 3, 2);
    vars.DBVerType = 9;
    vars.ShowSidePanel = true;
    // The rows depend on each other. The kinds name late-fee type '01', and the mixed kind '04'
    // holds shares of two others: 60 % of 2.80 is its 1.68 and 40 % of 4.60 is its 1.84. Whoever
    // changes a base price here has to change the share with it.
    const char* const seed[] = {
        "UPDATE SY_Params SET ChangCycle = 1, wPriceScale = 2, aToll1 = 1, aName1 = '水资源费', aPriceScale1 "
        "= 2, "
        "aToll2 = 1, aName2 = '垃圾处理费', aPriceScale2 = 2",
        "INSERT INTO CH_LateFees (LFCode, LFName, CalcType, CalcRatio, CalcPrice, IncCalc, MinTotail, "
        "MaxTotail, "
        "BeginType, BeginDay, EndType, LFScale, LFDesc) VALUES ('01', '居民滞纳金', 0, 0.1, 0, 0, 0, 0, 1, "
        "1, 0, 2, "
        "'次月1日起每天千分之一')",
        "INSERT INTO CH_LateFrees (LFCode, YearMonth, FreeDay) VALUES ('01', 202602, 7)",
        "INSERT INTO CH_LateFrees (LFCode, YearMonth, FreeDay) VALUES ('01', 202610, 5)",
        "INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice, WRLFCode, ARPrice1, ARPrice2, WRDesc) "
        "VALUES "
        "('00', '01', '居民生活用水', 2.80, '01', 0.20, 0.10, '一户一表')",
        "INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice, WRLFCode, ARPrice1, ARPrice2, WRDesc) "
        "VALUES "
        "('00', '02', '行政事业用水', 3.90, '01', 0.20, 0.10, '')",
        "INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice, WRLFCode, ARPrice1, ARPrice2, WRDesc) "
        "VALUES "
        "('00', '03', '工商业用水', 4.60, '01', 0.30, 0.10, '')",
        "INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice, WRLFCode, ARPrice1, ARPrice2, WRCode1, "
        "WRRatio1, "
        "WRPrice1, WRCode2, WRRatio2, WRPrice2, WRDesc) VALUES ('00', '04', '商住混合用水', 3.50, '01', "
        "0.25, 0.10, "
        "'01', 60, 1.68, '03', 40, 1.84, '底商')",
        "INSERT INTO CH_WRLevels (RecNo, LevelsCode, LevelName, Qty1, Price1, Qty2, Price2, LeveType, "
        "BaseType, "
        "BaseNumber, BaseRatio, QtyScale, PriceScale, LevelsDedc, CompCode) VALUES (1, '01', '居民三级阶梯', "
        "180, 1.5, "
        "300, 3, 0, 1, 4, 30, 0, 2, '年用水量', '00')",
        "INSERT INTO CH_WRLevels (RecNo, LevelsCode, LevelName, Qty1, Price1, Qty2, Price2, LeveType, "
        "BaseType, BaseNumber, BaseRatio, QtyScale, PriceScale, LevelsDedc, CompCode) VALUES (2, '02', "
        "'商业两级阶梯', 12.5, 4.35, 25, 6.2, 1, 0, 0, 0, 2, 4, '月用水量', '00')",
    };
    session.seed(seed);
    if (!session.login())
        return 1;
    TMainDM& dm = *module;
    // Closing first makes the open a fresh read, so the toll names and price scales seeded above
    // are in the dataset.
    dm.SY_Params->close();
    dm.SY_Params->open();
    dm.SY_Company->close();
    // The statement decides what open fetches, so it is set while the dataset is closed.
    dm.SY_Company->setStatement(QStringLiteral("SY_Company"));
    dm.SY_Company->open();

    TCH_WRKindsFrm list(dm, msg);
    list.resize(1100, 520);
    list.show();
    QCoreApplication::processEvents();
    // With no rows there is nothing to select, and the window is then saved as it stands.
    if (list.cdsMaster->isActive() && !list.cdsMaster->isEmpty()) {
        list.cdsMaster->first();
        // The click handler is called directly, since nobody clicks offscreen; the cursor is put
        // on the first row beforehand.
        list.dxDBTreeMasterClick();
    }
    shots.save(list, "tariff-kinds.png");

    TCH_WRKindsDlgFrm kind(dm, msg);
    kind.EditMode = QStringLiteral("M");
    // Picks the one seeded kind that is made up of two others, so the dialog has shares to show.
    kind.KeyWhere = QStringLiteral("WRCode = '04'");
    kind.DefaultCompany = QStringLiteral("00");
    kind.show();
    // The size is set after show here, so it replaces whatever size the dialog took while being
    // shown.
    kind.resize(560, 720);
    shots.save(kind, "tariff-kind.png");

    TCH_WRLevelsFrm levels(dm, msg);
    levels.resize(1100, 360);
    levels.show();
    QCoreApplication::processEvents();
    if (levels.cdsMaster->isActive() && !levels.cdsMaster->isEmpty()) {
        levels.cdsMaster->first();
        levels.dxDBTreeMasterClick();
    }
    shots.save(levels, "tariff-levels.png");

    TCH_WRLevelsDlgFrm level(dm, msg);
    level.EditMode = QStringLiteral("M");
    // Levels are keyed by their record number and not by code; number 1 is the residential level
    // with thresholds 180 and 300.
    level.KeyWhere = QStringLiteral("RecNo = 1");
    level.show();
    level.resize(520, 720);
    shots.save(level, "tariff-level.png");

    TCH_LateFeesDlgFrm fee(dm, msg);
    fee.EditMode = QStringLiteral("M");
    // This type has two waiver rows, 7 days in 202602 and 5 in 202610.
    fee.KeyWhere = QStringLiteral("LFCode = '01'");
    fee.show();
    fee.resize(560, 860);
    shots.save(fee, "tariff-latefee.png");
    return shots.exitCode();
}
