// Renders the charge history with its detail tabs (charge-history.png), the
// red-letter wizard on its charges page (redletter-wizard.png), the refund
// dialog (refund-dialog.png) and the refund list with the company's extra
// items (refund-list.png) for docs/screenshots; not a test.
//   followups_screenshots <output folder>

#include "../ScreenshotSession.h"
#include "../ScreenshotSupport.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/counter/TM_HistoryFrm.h"
#include "MainFrm/counter/TM_ReFoundFrm.h"
#include "MainFrm/counter/TM_UnpayDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>

namespace {

// The literals hold Chinese text, so they are read as UTF-8 and not as Latin-1.
QString u(const char* s) { return QString::fromUtf8(s); }

} // namespace

// Seeds the tables, logs in, posts two charges and takes one back, then draws four windows. A
// window has its own block and is gone before the next is built, but the data stays: the wizard
// ticks the first charge and needs the second customer's row free to be charged again. It returns
// 2 without a usable output folder and 1 when the login fails.
int main(int argc, char** argv) {
    aq::test::ScreenshotProgram shots(argc, argv);
    if (!shots.takeFolder("followups_screenshots"))
        return 2;
    using namespace aq;
    test::ScreenshotSession session;
    auto& [db, dir, vars, msg, module] = session;
    // Read once, so that the login date, the open month and the date filters below agree even if
    // the run passes midnight.
    const QDate today = QDate::currentDate();
    vars.LoginDate = today;
    db.openMonthOf(today);
    const char* const seed[] = {
        "UPDATE SY_Params SET WSToll = 1, aToll1 = 1, aName1 = '二次供水费', aToll2 = 1, aName2 = '水资源费'",
        "INSERT INTO TM_Toll (TollCode, TollKinds, Isused) VALUES ('001', '营业厅缴费', 1)",
        "INSERT INTO CM_Files (CustID, FullName, Address, Phone, CompCode, AreaBook, Advance, Enabled, DelFlag) VALUES "
        "('03001001', '王建国', '中山路18号3单元', '13800001111', '00', '03-001', 0, 1, 0)",
        "INSERT INTO CM_Files (CustID, FullName, Address, Phone, CompCode, AreaBook, Advance, Enabled, DelFlag) VALUES "
        "('03001002', '李秀英', '中山路20号1单元', '13800002222', '00', '03-001', 0, 1, 0)",
        "INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Cycle, WRKinds, WRRate, "
        "PRKinds, PRRate, PNumber, ReMove, IsBig, CurrState, ProductNo, Sources, LevelCode, MeterName) VALUES "
        "('0300100101', '03001001', 'DN15', 'S1', '2020-01-05', '', '1', '01', 100, '01', 0, 4, 0, 0, '1', '', '', '', '')",
    };
    // The statements are listed with a customer ahead of the meter that refers to it.
    session.seed(seed);
    const struct {
        const char* cust;
        int ym;
        int tons;
    } months[] = {{"03001001", 202601, 15}, {"03001001", 202602, 18}, {"03001002", 202602, 12}};
    for (const auto& m : months) {
        // The four prices add up to 4.05 a ton. For 15 tons that is 42.00 + 14.25 + 3.00 + 1.50 =
        // 60.75; 18 tons give 72.90 and 12 tons give 48.60. The payments further down are chosen
        // against these sums.
        const double wr = m.tons * 2.80, pr = m.tons * 0.95, ar1 = m.tons * 0.20, ar2 = m.tons * 0.10;
        db.query(u("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, Audited, Charged, Banked, LastTon, ThisTon, "
                   "CountTon, WRCode, WRTon, WRPrice, WRTotail, PRCode, PRTon, PRPrice, PRTotail, ARTon1, ARPrice1, "
                   "ARTotail1, ARTon2, ARPrice2, ARTotail2, SumTotail) VALUES "
                   "(:ym, :m, :c, '00', 1, 0, 0, 1200, :n, :t, '01', :t, 2.80, :wr, '01', :t, 0.95, :pr, :t, 0.20, :a1, "
                   ":t, 0.10, :a2, :s)"),
                 {{u("ym"), m.ym},
                  {u("m"), u(m.cust) + u("01")},
                  {u("c"), u(m.cust)},
                  {u("n"), 1200 + m.tons},
                  {u("t"), m.tons},
                  {u("wr"), wr},
                  {u("pr"), pr},
                  {u("a1"), ar1},
                  {u("a2"), ar2},
                  {u("s"), wr + pr + ar1 + ar2}});
    }
    if (!session.login(true))
        return 1;
    TMainDM& dm = *module;
    // Reopened so that the dataset holds the two extra items seeded above, whose names the windows
    // can then show.
    dm.SY_Params->close();
    dm.SY_Params->open();
    // Joins all month rows of the customer as "1;2" without looking at Charged, so a second
    // posting for the same customer names the same rows again.
    auto rowsOf = [&](const char* cust) {
        QStringList r;
        for (const QVariantList& row :
             db.query(u("SELECT RecNo FROM RE_DATA WHERE CustID = :c ORDER BY RecNo"), {{u("c"), u(cust)}}))
            r << row.value(0).toString();
        return r.join(u';');
    };
    // Works in two steps: the posting returns the charge id in the first field of its first row,
    // and TM_SetInvDatas is then called with that id. A result without rows gives an empty id
    // instead of an access out of range.
    auto post = [&](const char* cust, const char* paid, int payKind) {
        const QString id = dm.connection()
                               .callProcedure(u("TM_RemitDATA"), {QString(), QString(), u(cust), rowsOf(cust), u(paid),
                                                                  payKind, QVariant(), u("001"), u("柜台收费"), QString()})
                               .data.rows.value(0)
                               .value(0)
                               .toString();
        dm.connection().callProcedure(u("TM_SetInvDatas"), {id, 0, 0, 0, 0});
        return id;
    };
    // The first customer owes 60.75 + 72.90 = 133.65 and pays 145, which is 11.35 too much.
    const QString a = post("03001001", "145", 0);
    // This customer owes 48.60 and pays 50, with another pay kind than the first, so the two
    // history lines differ.
    const QString b = post("03001002", "50", 1);
    // Taken back with the reason that the wrong customer was charged. The history then has a
    // cancelled charge beside a normal one, and the row can be posted again for the wizard.
    dm.SetUnPay(b, u("收错用户"), u("0"));
    {
        TTM_HistoryFrm w(dm, msg);
        w.resize(1100, 620);
        w.show();
        // Both ends are today, the day on which the charges above were posted.
        w.deFrom->setDate(today);
        w.deTo->setDate(today);
        w.query();
        // The row and the tab are chosen before the details are loaded, so the picture starts from
        // a known place in the list.
        w.cdsDetail->first();
        w.pcDetails->setCurrentIndex(0);
        w.loadDetails();
        shots.save(w, "charge-history.png");
    }
    {
        // Exactly 12 x 4.05, so this payment leaves nothing over. Only the posting matters here,
        // not its id.
        const QString c = post("03001002", "48.60", 0);
        Q_UNUSED(c);
        TTM_UnpayDlgFrm w(dm, msg);
        w.resize(820, 520);
        w.show();
        w.deStart->setDate(today);
        // The start date has to be set before this step, which leads to the page with the charges;
        // only there can one be ticked.
        w.actNextStepExecute();
        w.tick(a, true);
        shots.save(w, "redletter-wizard.png");
    }
    {
        TTM_ReFoundDlgFrm dlg(dm, msg);
        dlg.EditMode = u("A");
        dlg.resize(660, 600);
        dlg.show();
        // Lets the events caused by show() run before the fields are filled.
        QCoreApplication::processEvents();
        dlg.edMeterNo->setText(u("0300100101"));
        // Setting the text does not stand in for the user's Enter, so the search is called
        // directly. The number is that of the one meter seeded above.
        dlg.findMeter();
        dlg.edWRTotail->setText(u("12.50"));
        // The handler for leaving an amount box is run by hand, because setText does not move the
        // focus.
        dlg.amountLeft(dlg.edWRTotail);
        dlg.mmReason->setPlainText(u("二月份水量多计3吨,补开水费发票"));
        shots.save(dlg, "refund-dialog.png");
    }
    {
        // A blue bill of 12.50 water and 0.60 二次供水费 waiting for its audit.
        QVariantList args = {u("0300100101"), u("03001001"), u("王建国"), u("中山路18号3单元"), u("13800001111"),
                             u("00"), u("03-001")};
        // The sixteen amounts are matched by position, so the zeros must stay. The first is the
        // water, the sixth the extra item, and the last the total: 12.5 + 0.6 = 13.1.
        const char* const amounts[] = {"12.5", "0", "0", "0", "0", "0.6", "0", "0", "0", "0",
                                       "0", "0", "0", "0", "0", "13.1"};
        // Inside this loop the name a hides the charge id declared above.
        for (const char* a : amounts)
            args.append(QVariant::fromValue(Decimal::fromString(QString::fromLatin1(a))));
        args.append({u("admin"), today.toString(Qt::ISODate), u("admin"), 0, u("二月份水量多计3吨,补开水费发票"),
                     QString(), QString()});
        // Called before the list window is built, so the bill is already there when the window
        // reads its rows.
        dm.connection().callProcedure(u("spTM_ReFound"), args);
        TTM_ReFoundFrm w(dm, msg);
        w.show();
        w.resize(1100, 460);
        // The scroll bar's maximum depends on the laid-out width, so the resize must take effect
        // before the maximum is read below.
        QCoreApplication::processEvents();
        // The amounts: scrolled to the right end of the list.
        QScrollBar* bar = w.dxDBGrid1->view()->horizontalScrollBar();
        bar->setValue(bar->maximum());
        shots.save(w, "refund-list.png");
    }
    return shots.exitCode();
}
