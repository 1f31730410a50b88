// Renders the water-use kind change list beside its date tree and one order
// in its editor into change-orders.png and change-order-editor.png for
// docs/screenshots (scripts/screenshots.sh runs it offscreen); not a test.
//   custorders_screenshot <output folder>

#include "../ScreenshotSession.h"
#include "../ScreenshotSupport.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/LookupCache.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CM_KindChangesDlgFrm.h"
#include "MainFrm/customers/CM_KindChangesFrm.h"
#include "platform/dataset/ClientDataSet.h"


// Writes three customers, each with one meter and one unaudited kind change order, logs in, and
// saves two pictures: the order list, then the editor on one order. The rows go in before the
// login, and both windows share the data module that the login provides. The list is destroyed
// before the editor is created. A missing output folder ends the run with 2, a failed login with
// 1; otherwise the screenshot helper decides the exit code.
int main(int argc, char** argv) {
    aq::test::ScreenshotProgram shots(argc, argv);
    if (!shots.takeFolder("custorders_screenshot"))
        return 2;
    using namespace aq;
    test::ScreenshotSession session;
    auto& [db, dir, vars, msg, module] = session;
    vars.LoginDate = QDate(2026, 3, 2);
    // Year and month of the login date as one number: 2026 * 100 + 3 = 202603.
    vars.CurrPeriod = 202603;
    vars.ShowSidePanel = true;
    const char* const seed[] = {
        "INSERT INTO CM_Caliber (RecNo, CaliberCode, CaliberName, Diameter, MaxTon, Multiple) VALUES (1, 'DN15', '口径15毫米', 15, 9999, 1)",
        "INSERT INTO RE_Cycle (CycleCode, CycleName, CycleMonth, iMonth, CycleDesc) VALUES ('1', '单月', '', 1, '')",
        "INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('00', 'W01', '居民生活用水', 2.8)",
        "INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('00', 'W03', '工商业用水', 4.2)",
        "INSERT INTO CH_PRKinds (CompCode, PRCode, PRName, PRPrice1, PRRatio1) VALUES ('00', 'P01', '居民污水', 0.95, 100)",
        "UPDATE SY_Params SET ChangCycle = 2, pToll = 1, aToll1 = 1, aName1 = '垃圾费'",
    };
    session.seed(seed);
    // Columns: customer number, name, address and time of the order. Two orders fall on 2 March
    // and one on 5 March, so they cover two days of one month.
    const char* const customers[][4] = {{"03001007", "陈秀英", "胜利路17号", "2026-03-02 09:10:00"},
                                        {"03001012", "王建国", "胜利路23号", "2026-03-02 10:30:00"},
                                        {"03001019", "清源茶楼", "解放街5号", "2026-03-05 14:00:00"}};
    for (const auto& c : customers) {
        // One set of values serves all three inserts, which ties the rows together: customer
        // 03001007 gets meter 0300100701, and its order names both. The meter insert uses only the
        // two numbers.
        const QVariantMap p{{QStringLiteral("c"), QString::fromLatin1(c[0])},
                            {QStringLiteral("n"), QString::fromUtf8(c[1])},
                            {QStringLiteral("a"), QString::fromUtf8(c[2])},
                            {QStringLiteral("m"), QString::fromLatin1(c[0]) + QStringLiteral("01")},
                            {QStringLiteral("d"), QDateTime::fromString(QString::fromLatin1(c[3]), Qt::ISODate)}};
        db.query(QStringLiteral("INSERT INTO CM_Files (CustID, CustName, FullName, Address, Phone, CompCode, Advance, "
                                "Enabled, DelFlag) VALUES (:c, :n, :n, :a, '0571-8600', '00', 0, 0, 0)"),
                 p);
        db.query(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, FixDate, Cycle, WRKinds, WRRate, "
                                "PRKinds, PRRate, PNumber, WRToll, PRToll) VALUES (:m, :c, 'DN15', '2024-01-08', '1', "
                                "'W01', 100, 'P01', 100, 3, 1, 1)"),
                 p);
        // The order splits the water share: W01 drops from 100 to 60 and W03 takes the other 40,
        // so the sum stays 100. Sewage kind, cycle and persons are the same before and after.
        db.query(QStringLiteral("INSERT INTO CM_KindChanges (MeterNo, CustID, CustName, CustAddr, CustPhone, WROldKind, "
                                "WRNewKind, WROldRate, WRNewRate, WRNewKind1, WRNewRate1, PROldKind, PRNewKind, PROldRate, "
                                "PRNewRate, OldCycle, NewCycle, OldPNumber, NewPNumber, CreateDate, CreateUser, Audited, "
                                "CompCode, mcDesc) VALUES (:m, :c, :n, :a, '0571-8600', 'W01', 'W01', 100, 60, 'W03', 40, "
                                "'P01', 'P01', 100, 100, '1', '1', 3, 3, :d, 'admin', 0, '00', '一楼改为店面')"),
                 p);
    }
    if (!session.login(true))
        return 1;
    // Taken only after the login has succeeded.
    TMainDM& dm = *module;

    {
        TCM_KindChangesFrm list(dm, msg);
        list.show();
        QCoreApplication::processEvents();
        list.resize(1200, 560);
        shots.save(list, "change-orders.png");
    }
    {
        TCM_KindChangesDlgFrm d(dm, msg);
        d.EditMode = QStringLiteral("M");
        // The inserts give no RecNo, so the database numbers the orders; 1 is meant to be the
        // first one inserted, that of customer 03001007.
        d.KeyWhere = QStringLiteral("RecNo = 1");
        d.FirstFieldValue = 0;
        d.show();
        QCoreApplication::processEvents();
        d.resize(760, 900);
        shots.save(d, "change-order-editor.png");
    }
    return shots.exitCode();
}
