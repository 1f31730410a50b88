// Renders the cashier settings dialog's numbers page
// (counter-settings-numbers.png) and the print-bills dialog
// (counter-print-bills.png) for docs/screenshots; not a test.
//   counter_screenshots <output folder>

#include "../ServerTestDb.h"
#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/counter/TM_PrintInvDlgFrm.h"
#include "MainFrm/counter/TM_SetUpDlgFrm.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
    if (argc < 2) {
        std::fprintf(stderr, "usage: counter_screenshots <output folder>\n");
        return 2;
    }
    using namespace aq;
    test::ServerTestDb db;
    QTemporaryDir dir;
    CommonVar vars;
    vars.AppPath = dir.path() + u'/';
    vars.CurUserCode = QStringLiteral("admin");
    vars.CurCompCode = QStringLiteral("00");
    vars.LoginDate = QDate(2026, 3, 2);
    db.query(QStringLiteral("UPDATE SY_Params SET TM_InvMng = 1"));
    db.query(QStringLiteral("INSERT INTO TM_VATNO (CompCode, bZZInvNo, eZZInvNo, cZZInvNo, iZZCount) "
                            "VALUES ('00', 5001, 5100, 5012, 89)"));
    ScriptedMessageSeam msg;
    TMainDM dm(vars, msg, db.factory());
    if (test::startAdminSession(dm, vars) != QStringLiteral("0"))
        return 1;
    // The operator's ranges as a cashier keeps them.
    vars.WRInvBegin = 1001, vars.WRInvEnd = 1500, vars.WRInvCurr = 1238;
    vars.WRBillBegin = 20001, vars.WRBillEnd = 20100, vars.WRBillCurr = 20095;
    vars.PRInvBegin = 3001, vars.PRInvEnd = 3200, vars.PRInvCurr = 3017;
    vars.WSInvBegin = 7001, vars.WSInvEnd = 7300, vars.WSInvCurr = 7102;
    vars.OTInvBegin = 9001, vars.OTInvEnd = 9050, vars.OTInvCurr = 9001;
    vars.CurWRInvCode = QStringLiteral("114191051120");
    vars.CurPRInvCode = QStringLiteral("000000000000");
    vars.InvPrintWR = vars.InvPrintPR = true;
    vars.InvPrintCount = 10, vars.InvPrintTimeOut = 5;
    AppSettings(vars).SaveInvNoSet();
    TTM_SetUpDlgFrm d(dm, msg, nullptr, 10);
    d.resize(900, 560);
    d.show();
    QCoreApplication::processEvents();
    const QString path = QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("counter-settings-numbers.png"));
    bool ok = d.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));

    db.query(QStringLiteral("UPDATE SY_Params SET TM_InvWR = 1, TM_InvPR = 1, TM_InvWS = 1"));
    dm.SY_Params->close();
    TTM_PrintInvDlgFrm p(dm, msg);
    for (int i = 0; i < 12; ++i)
        p.addCharge({QStringLiteral("%1").arg(2026030200000101LL + i, 16, 10, QLatin1Char('0')), QStringLiteral("王小二"),
                     false, false, i});
    p.resize(640, 420);
    p.show();
    QCoreApplication::processEvents();
    const QString path2 = QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("counter-print-bills.png"));
    const bool ok2 = p.grab().save(path2);
    std::printf("%s %s\n", ok2 ? "wrote" : "FAILED", qPrintable(path2));
    return ok && ok2 ? 0 : 1;
}
