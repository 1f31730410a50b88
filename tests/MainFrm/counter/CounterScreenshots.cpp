// Renders the cashier settings dialog's numbers page
// (counter-settings-numbers.png) and the print-bills dialog
// (counter-print-bills.png) and the counter window with a queue
// (counter-window.png) for docs/screenshots; not a test.
//   counter_screenshots <output folder>

#include "../ScreenshotSession.h"
#include "../ScreenshotSupport.h"
#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/counter/TM_BusinessDlgFrm.h"
#include "MainFrm/counter/TM_PrintInvDlgFrm.h"
#include "MainFrm/counter/TM_SetUpDlgFrm.h"

#include <QLineEdit>

// Draws three windows from one session, one after the other. Parameters and settings carry over
// from one picture to the next, so moving a section changes what the later ones show. It returns 2
// without a usable output folder and 1 when the login fails.
int main(int argc, char** argv) {
    aq::test::ScreenshotProgram shots(argc, argv);
    if (!shots.takeFolder("counter_screenshots"))
        return 2;
    using namespace aq;
    test::ScreenshotSession session;
    // The names refer to the session's own members and bind by position, so they must follow the
    // order in which the session declares them.
    auto& [db, dir, vars, msg, module] = session;
    // Fixed instead of today, so that a picture showing the login date does not change from one
    // run to the next.
    vars.LoginDate = QDate(2026, 3, 2);
    db.query(QStringLiteral("UPDATE SY_Params SET TM_InvMng = 1"));
    // With 5012 as the current number of 5001 to 5100, 5100 - 5012 + 1 = 89 numbers are left,
    // which is the iZZCount stored here.
    db.query(QStringLiteral("INSERT INTO TM_VATNO (CompCode, bZZInvNo, eZZInvNo, cZZInvNo, iZZCount) "
                            "VALUES ('00', 5001, 5100, 5012, 89)"));
    if (!session.login())
        return 1;
    TMainDM& dm = *module;
    // The operator's ranges as a cashier keeps them.
    vars.WRInvBegin = 1001, vars.WRInvEnd = 1500, vars.WRInvCurr = 1238;
    // Receipts are nearly used up: 20095 to 20100 leaves six numbers. The OT range two lines below
    // is untouched, with its current number still at the start.
    vars.WRBillBegin = 20001, vars.WRBillEnd = 20100, vars.WRBillCurr = 20095;
    vars.PRInvBegin = 3001, vars.PRInvEnd = 3200, vars.PRInvCurr = 3017;
    vars.WSInvBegin = 7001, vars.WSInvEnd = 7300, vars.WSInvCurr = 7102;
    vars.OTInvBegin = 9001, vars.OTInvEnd = 9050, vars.OTInvCurr = 9001;
    vars.CurWRInvCode = QStringLiteral("114191051120");
    vars.CurPRInvCode = QStringLiteral("000000000000");
    vars.InvPrintWR = vars.InvPrintPR = true;
    vars.InvPrintCount = 10, vars.InvPrintTimeOut = 5;
    // Stored before the dialog is built, so that vars and the saved settings hold the same ranges
    // by then.
    AppSettings(vars).SaveInvNoSet();
    TTM_SetUpDlgFrm d(dm, msg, nullptr, 10);
    d.resize(900, 560);
    d.show();
    shots.save(d, "counter-settings-numbers.png");

    db.query(QStringLiteral("UPDATE SY_Params SET TM_InvWR = 1, TM_InvPR = 1, TM_InvWS = 1"));
    // Closing drops the rows already fetched, so the next open reads the three switches just
    // changed.
    dm.SY_Params->close();
    TTM_PrintInvDlgFrm p(dm, msg);
    for (int i = 0; i < 12; ++i)
        p.addCharge({QStringLiteral("%1").arg(2026030200000101LL + i, 16, 10, QLatin1Char('0')), QStringLiteral("王小二"),
                     false, false, i});
    p.resize(640, 420);
    p.show();
    shots.save(p, "counter-print-bills.png");

    // The counter with three customers queued.
    db.query(QStringLiteral("UPDATE SY_Params SET CompLen = 2, Adv_Oddment = 2, TM_MinusAdv = 10, WSToll = 0, "
                            "TM_InvWS = 0, aToll1 = 1, aName1 = '二次供水费', wPriceScale = 2, wTotalScale = 2"));
    // TM_InvWS is back to 0 at this point, after being 1 for the print-bills picture, and the
    // dataset has to forget the old value.
    dm.SY_Params->close();
    // Agrees with the eight-character customer numbers below.
    vars.CustIDLen = 8;
    const char* const people[][3] = {{"00010001", "王小二", "12.5"}, {"00010002", "李四", "0"}, {"00010003", "张三丰", "3"}};
    // Raised while the address is built, so from there on it is 1, 2 and 3 for the three people.
    // The addresses become numbers 8, 16 and 24, and the tons and readings below use the same
    // value.
    int n = 0;
    for (const auto& person : people) {
        const QString c = QString::fromLatin1(person[0]);
        db.query(QStringLiteral("INSERT INTO CM_Files (CustID, FullName, Address, CompCode, Advance, Enabled, DelFlag, "
                                "PayKind) VALUES (:c, :n, :a, '00', :adv, 1, 0, '001')"),
                 {{QStringLiteral("c"), c}, {QStringLiteral("n"), QString::fromUtf8(person[1])},
                  {QStringLiteral("a"), QStringLiteral("东风路%1号").arg(++n * 8)},
                  {QStringLiteral("adv"), QString::fromLatin1(person[2])}});
        db.query(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Cycle, "
                                "WRKinds, WRRate, PRKinds, PRRate, PNumber, ReMove, IsBig, CurrState, ProductNo, "
                                "Sources, LevelCode, MeterName) VALUES (:m, :c, 'DN15', 'S1', :d, '', '1', 'W1', 100, "
                                "'P1', 0, 4, 0, 0, '00', '', '', '', '')"),
                 {{QStringLiteral("m"), c + QStringLiteral("-1")}, {QStringLiteral("c"), c},
                  {QStringLiteral("d"), QDate(2020, 1, 1).startOfDay()}});
        for (int month : {202601, 202602}) {
            // The remainder by 100 is the month. For the first customer in 202601, tons = 8 + 2 +
            // 1 = 11, water = 27.5, PRTotail = 6.6 and extra = 2.2, together 36.3. The reading
            // goes from 1000 + 100 + 20 = 1120 to 1131.
            const int tons = 8 + n * 2 + (month % 100);
            const double water = tons * 2.5, extra = tons * 0.2;
            const int last = 1000 + n * 100 + (month % 100) * 20;
            // The tons are bound once as :t and fill three columns, so these cannot differ. Both
            // dates are month ends: 202602 gives 31 January as LastDate and 28 February as
            // ThisDate, found by stepping back one day from the first of a month.
            db.query(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, Audited, Charged, "
                                    "Banked, LastDate, ThisDate, LastTon, ThisTon, PNumber, WRDays, WRTotail, PRCode, "
                                    "PRTon, PRPrice, PRTotail, ARTon1, ARPrice1, ARTotail1, SumTotail, WRCode, WRTon, "
                                    "WRPrice) VALUES (:ym, :m, :c, '00', 1, 0, 0, :ld, :td, :lt, :tt, 4, 30, :w, 'P1', "
                                    ":t, 0.6, :p, :t, 0.2, :a, :s, 'W1', :t, 2.5)"),
                     {{QStringLiteral("ym"), month}, {QStringLiteral("m"), c + QStringLiteral("-1")},
                      {QStringLiteral("c"), c}, {QStringLiteral("w"), water}, {QStringLiteral("p"), tons * 0.6},
                      {QStringLiteral("a"), extra}, {QStringLiteral("t"), tons},
                      {QStringLiteral("lt"), last}, {QStringLiteral("tt"), last + tons},
                      {QStringLiteral("ld"), QDate(month / 100, month % 100, 1).addDays(-1).startOfDay()},
                      {QStringLiteral("td"), QDate(month / 100, month % 100, 1).addMonths(1).addDays(-1).startOfDay()},
                      {QStringLiteral("s"), water + tons * 0.6 + extra}});
        }
    }
    TTM_BusinessDlgFrm w(dm, msg);
    // The window lives on the stack, so Qt must not delete it when it closes.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.resize(1280, 760);
    w.show();
    for (const auto& person : people) {
        w.DBEdit1->setText(QString::fromLatin1(person[0]));
        // Called directly in place of a key press; the three rounds build up the queue.
        w.lookup();
    }
    w.edTendered->setText(QStringLiteral("200.00"));
    // QLineEdit::setText does not emit textEdited, so the handler for a typed amount is run by
    // hand.
    w.tenderedTyped();
    shots.save(w, "counter-window.png");
    return shots.exitCode();
}
