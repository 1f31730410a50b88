// Renders the batch-charge wizard's rows and bill pages
// (batch-charge-rows.png, batch-charge-bills.png) and the hand-invoicing
// wizard's reading page (hand-invoice-reading.png) for docs/screenshots; not
// a test.
//   batch_screenshots <output folder>

#include "../ScreenshotSession.h"
#include "../ScreenshotSupport.h"
#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/counter/TM_HandInvDlgFrm.h"
#include "MainFrm/counter/TM_TransactDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "tests/support/MoneyFixture.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>

// Prepares readings for five customers of one book and walks two wizards far enough to save
// pictures of their pages. The first half sets parameters, the charging month and the water rows,
// and only then logs in. Next the invoice number ranges are stored, since both wizards deal with
// invoices. The batch wizard is stepped through its rows and bills pages; the hand-invoicing
// wizard then takes a reading of the first customer and is cancelled after its picture. A missing
// folder returns 2 and a failed login 1.
int main(int argc, char** argv) {
    aq::test::ScreenshotProgram shots(argc, argv);
    if (!shots.takeFolder("batch_screenshots"))
        return 2;
    using namespace aq;
    const auto u = [](const char* s) { return QString::fromUtf8(s); };
    test::ScreenshotSession session;
    auto& [db, dir, vars, msg, module] = session;
    vars.CurCompCode = u("01");
    vars.LoginDate = QDate::currentDate();
    const QDate first(vars.LoginDate.year(), vars.LoginDate.month(), 1);
    // The month runs from its first to its last day: one month on and one day back turns 1
    // February 2024 into 29 February 2024.
    db.query(u("UPDATE SY_MonthCheck SET BeginDate = :b, EndDate = :e"),
             {{u("b"), first.startOfDay()}, {u("e"), first.addMonths(1).addDays(-1).startOfDay()}});
    db.query(u("UPDATE SY_Params SET TM_InvMng = 1, TM_InvWR = 1, TM_InvPR = 1"));
    // The table is emptied first so that '001', which the wizard selects below, is the only entry.
    db.query(u("DELETE FROM TM_Toll"));
    db.query(u("INSERT INTO TM_Toll (TollCode, TollKinds, Isused) VALUES ('001', '柜台收费', 1)"));
    const char* names[] = {"王建国", "李秀英", "张伟", "刘洋", "陈静"};
    for (int c = 0; c < 5; ++c) {
        // The number is padded to four digits, so the customers are 01010001 to 01010005.
        const QString cust = QStringLiteral("0101%1").arg(c + 1, 4, 10, QLatin1Char('0'));
        test::addCustomer(db.testDb(), cust, u("01"));
        // Customers with an odd index get a row for last month as well, which makes seven rows: 1
        // + 2 + 1 + 2 + 1.
        for (int m = 0; m < (c % 2 ? 2 : 1); ++m) {
            const QDate d = vars.LoginDate.addMonths(-m);
            // For c = 1 and m = 1 the amount is 20 + 7.5 + 3 = "30.50". The temporary byte array
            // behind constData() lasts until the call ends. The value returned is the RecNo that
            // the update below needs.
            const int r = test::addWaterRow(db.testDb(), cust, u("01"), QByteArray::number(20 + c * 7.5 + m * 3, 'f', 2).constData(),
                                            d.year() * 100 + d.month());
            // The readings have to agree with the consumption: for c = 1 and m = 1 they are 140
            // and 151, and CountTon is 11.
            db.query(u("UPDATE RE_DATA SET AreaBook = '01-01', FullName = :n, LastTon = :l, ThisTon = :t, "
                       "CountTon = :q, ThisDate = :d WHERE RecNo = :r"),
                     {{u("n"), u(names[c])}, {u("l"), 100 + c * 40}, {u("t"), 110 + c * 40 + m}, {u("q"), 10 + m},
                      {u("d"), QDateTime(d, QTime(9, 0))}, {u("r"), r}});
        }
    }
    if (!session.login())
        return 1;
    TMainDM& dm = *module;
    // In each range the current number lies between the first and the last, such as 1238 within
    // 1001 to 1500. The ranges are saved before a wizard is built.
    vars.WRInvBegin = 1001, vars.WRInvEnd = 1500, vars.WRInvCurr = 1238;
    vars.PRInvBegin = 3001, vars.PRInvEnd = 3200, vars.PRInvCurr = 3017;
    vars.WSInvBegin = 7001, vars.WSInvEnd = 7300, vars.WSInvCurr = 7102;
    vars.InvPrintWR = true;
    AppSettings(vars).SaveInvNoSet();
    {
        TTM_TransactDlgFrm w(dm, msg);
        w.resize(1200, 620);
        w.show();
        w.cbToll->setCurrentIndex(w.cbToll->findData(u("001")));
        // Ticks the first book; the next step works on the ticked books.
        w.cdsBooks->setValueAt(0, w.cdsBooks->fieldIndex(u("Selected")), true);
        w.actNextStep->trigger();
        const int sel = w.cdsDetail->fieldIndex(u("Selected"));
        // Leaves the third row unticked, so that the picture shows both states.
        for (int r = 0; r < w.cdsDetail->recordCount(); ++r)
            w.cdsDetail->setValueAt(r, sel, r != 2);
        shots.save(w, "batch-charge-rows.png");
        w.actNextStep->trigger();
        shots.save(w, "batch-charge-bills.png");
    }
    {
        // The hand-invoicing wizard is entered by meter number, so the first customer gets a meter
        // here.
        db.query(u("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Cycle, WRKinds, "
                   "WRRate, PRKinds, PRRate, PNumber, ReMove, IsBig, CurrState, ProductNo, Sources, LevelCode, "
                   "MeterName, MaxTon, Multiple) VALUES ('01010001-M', '01010001', 'DN15', 'S1', :d, '', '1', 'W1', "
                   "100, '', 0, 4, 0, 0, '00', '', '', '', '', 9999, 1)"),
                 {{u("d"), QDate(2020, 1, 1).startOfDay()}});
        // The first customer has a single reading. Its number stays text because it goes into both
        // the statement and the edit box.
        const QString rec = db.query(u("SELECT MAX(RecNo) FROM RE_DATA WHERE CustID = '01010001'")).value(0).value(0).toString();
        db.query(u("UPDATE RE_DATA SET Recorded = 1, Novel = 1, MaxTon = 9999, Multiple = 1 WHERE RecNo = %1").arg(rec));
        TTM_HandInvDlgFrm w(dm, msg);
        w.resize(900, 560);
        w.show();
        w.edMeterNo->setText(u("01010001-M"));
        w.edRecNo->setText(rec);
        // The answer is queued beforehand, because the question comes up while the step is
        // running.
        msg.queueAnswer(MsgAnswer::Yes);
        w.actNextStep->trigger();
        w.edAddTon->setText(u("5"));
        w.edDesc->setText(u("表前漏水，追补水量"));
        shots.save(w, "hand-invoice-reading.png");
        // Leaves the wizard through cancel, so the hand invoice is not completed.
        w.actCancel->trigger();
    }
    return shots.exitCode();
}
