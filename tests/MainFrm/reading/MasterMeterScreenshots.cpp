// Renders the master-meter window and the apportionment data window (after
// a calculation) into master-meters.png and master-data.png for
// docs/screenshots (scripts/screenshots.sh runs it offscreen); not a test.
//   mastermeter_screenshots <output folder>

#include "../ScreenshotSession.h"
#include "../ScreenshotSupport.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/reading/RE_MasterDataFrm.h"
#include "MainFrm/reading/RE_MasterMngFrm.h"
#include "platform/dataset/ClientDataSet.h"


// Fills a fresh session's database with a small housing estate, logs in, and saves a picture of
// each of two windows. The master meter 03001001 has three household meters under it, and the
// second master meter has none, so the windows show both cases. Data goes in before the login, and
// the parameters are read again after it. The program returns 2 if the output folder cannot be
// taken, 1 if the login fails, and otherwise the code kept by shots.
int main(int argc, char** argv) {
    aq::test::ScreenshotProgram shots(argc, argv);
    if (!shots.takeFolder("mastermeter_screenshots"))
        return 2;
    using namespace aq;
    test::ScreenshotSession session;
    // These names refer to the session's own members and follow their order of declaration, so a
    // change of that order must be repeated here.
    auto& [db, dir, vars, msg, module] = session;
    // A fixed date keeps the pictures the same from run to run. It has to lie in the period 202603
    // used by the reading rows below.
    vars.LoginDate = QDate(2026, 3, 2);
    vars.ShowSidePanel = true;
    db.query(QStringLiteral("UPDATE SY_Params SET wQtyScale = 2, wTotalScale = 2, ChangCycle = 2"));
    // The last column is the parent: "0" for a master meter, otherwise the customer number of the
    // master, not its meter number.
    const char* const people[][4] = {{"03001001", "幸福小区物业", "幸福路1号(总表)", "0"},
                                     {"03001002", "陈秀英", "幸福路1号1幢101", "03001001"},
                                     {"03001003", "王建国", "幸福路1号1幢102", "03001001"},
                                     {"03001004", "李明", "幸福路1号2幢101", "03001001"},
                                     {"03001005", "锦绣花园物业", "锦绣路8号(总表)", "0"}};
    // The households use 72, 95 and 58, together 225, against 260 on the master meter. The gap of
    // 35 gives the apportionment something to share out.
    const int uses[] = {260, 72, 95, 58, 0};
    int i = 0;
    for (const auto& c : people) {
        const QString cust = QString::fromLatin1(c[0]);
        db.query(QStringLiteral("INSERT INTO CM_Files (CustID, AreaBook, BookPage, FullName, Address, Phone, "
                                "CompCode, DelFlag, Enabled) VALUES (:c, '01-001', :p, :n, :a, '0571-8600123', "
                                "'00', 0, 0)"),
                 {{QStringLiteral("c"), cust},
                  {QStringLiteral("p"), i + 1},
                  {QStringLiteral("n"), QString::fromUtf8(c[1])},
                  {QStringLiteral("a"), QString::fromUtf8(c[2])}});
        db.query(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, ParentNo, CaliberCode, Supplier, FixDate, "
                                "FixAddr, Cycle, WRKinds, WRRate, PRKinds, PRRate, PNumber, ReMove, IsBig, CurrState, "
                                "ProductNo, Sources, LevelCode, MeterName) VALUES (:m, :c, :p, 'DN20', 'S1', :d, '', "
                                "'1', 'W1', 100, 'P1', 0, 3, 0, 0, '00', :pn, '', '', :mn)"),
                 {{QStringLiteral("m"), cust + QStringLiteral("01")},
                  {QStringLiteral("c"), cust},
                  {QStringLiteral("p"), QString::fromLatin1(c[3])},
                  {QStringLiteral("d"), QDateTime(QDate(2023, 5, 10 + i), QTime())},
                  {QStringLiteral("pn"), QStringLiteral("SN2023%1").arg(400 + i * 17)},
                  {QStringLiteral("mn"), QString::fromUtf8(i == 0 ? "总表" : "户表")}});
        // The fifth customer gets no reading row. For the others this reading is 1000 plus the
        // use, so the master meter goes from 1000 to 1260.
        if (i < 4)
            db.query(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, FullName, MeterName, "
                                    "Multiple, MaxTon, AvgTon, LastTon, ThisTon, RecordTon, AddTon, DerateTon, "
                                    "ForfeitTon, CountTon, REState, RE_Desc, WRCode, WRRatio, WRPrice, PRCode, "
                                    "PRRatio, PRPrice, Recorded, Audited, Charged, Banked) VALUES (202603, :m, :c, "
                                    "'00', :n, :mn, 1, 99999, 0, 1000, :t, :u, 0, 0, 0, :u, '00', '', 'W1', 100, "
                                    "2.5, 'P1', 100, 0.8, 1, 0, 0, 0)"),
                     {{QStringLiteral("m"), cust + QStringLiteral("01")},
                      {QStringLiteral("c"), cust},
                      {QStringLiteral("n"), QString::fromUtf8(c[1])},
                      {QStringLiteral("mn"), QString::fromUtf8(i == 0 ? "总表" : "户表")},
                      {QStringLiteral("t"), 1000 + uses[i]},
                      {QStringLiteral("u"), uses[i]}});
        ++i;
    }
    // Only customers entered here count as master meters with a calculation rule. The two rows
    // differ in CalcType.
    db.query(QStringLiteral("INSERT INTO CM_MasterMeter (CustID, FullName, Address, Phone, CompanyCode, CalcType, "
                            "ApportionType, PartA, PartB) VALUES ('03001001', '幸福小区物业', '幸福路1号(总表)', "
                            "'0571-8600123', '00', 1, 1, 0, 0)"));
    db.query(QStringLiteral("INSERT INTO CM_MasterMeter (CustID, FullName, Address, Phone, CompanyCode, CalcType, "
                            "ApportionType, PartA, PartB) VALUES ('03001005', '锦绣花园物业', '锦绣路8号(总表)', "
                            "'0571-8600456', '00', 0, 1, 0, 0)"));
    if (!session.login())
        return 1;
    TMainDM& dm = *module;
    // Closing and opening makes the dataset fetch the row again, so the windows work with the
    // scales set at the start.
    dm.SY_Params->close();
    dm.SY_Params->open();
    // Both windows get the same size before they are shown, so the two pictures match.
    auto save = [&](QWidget& w, const char* name) {
        w.resize(1200, 680);
        w.show();
        shots.save(w, name);
    };
    {
        // The block ends this window's life before the data window is built.
        TRE_MasterMngFrm mng(dm, msg);
        test::showOnMaster(mng, QStringLiteral("CustID"), QStringLiteral("03001001"));
        save(mng, "master-meters.png");
    }
    {
        TRE_MasterDataFrm data(dm, msg);
        // The calculation is started only when the master row was found, as it works on the
        // window's current row. The picture is saved in either case.
        if (test::showOnMaster(data, QStringLiteral("CustID"), QStringLiteral("03001001")))
            data.actCalc->trigger();
        save(data, "master-data.png");
    }
    return shots.exitCode();
}
