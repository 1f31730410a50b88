// Renders the bill office (billmng-list.png), the void request list
// (billmng-void-requests.png), batch printing (billmng-batch-print.png) and
// the bill statistics (billmng-statistics.png)
// for docs/screenshots; not a test.
//   billmng_screenshots <output folder>

#include "../ScreenshotSession.h"
#include "../ScreenshotSupport.h"
#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/counter/TM_BatPrintDlgFrm.h"
#include "MainFrm/counter/TM_BillCancelFrm.h"
#include "MainFrm/counter/TM_BillMngDlgs.h"
#include "MainFrm/counter/TM_BillMngFrm.h"
#include "platform/dataset/ClientDataSet.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

// Inserts bills and void requests straight into their tables and saves a picture of four bill
// windows. The current period and the side panel setting go into vars before login, the bill
// number range after it and before any window is built. The bill rows feed the list, batch
// printing and the statistics; the request rows feed the void request list. Windows that need a
// query get it by an explicit call after show(). The program returns 2 without a usable folder and
// 1 when login fails.
int main(int argc, char** argv) {
    aq::test::ScreenshotProgram shots(argc, argv);
    if (!shots.takeFolder("billmng_screenshots"))
        return 2;
    using namespace aq;
    // Declared ahead of the windows, the session is destroyed after them, so the references they
    // hold stay valid to the end.
    test::ScreenshotSession session;
    auto& [db, dir, vars, msg, module] = session;
    vars.LoginDate = QDate::currentDate();
    // The period is one number, for example 202603 for March 2026.
    vars.CurrPeriod = vars.LoginDate.year() * 100 + vars.LoginDate.month();
    vars.ShowSidePanel = true;
    if (!session.login())
        return 1;
    TMainDM& dm = *module;
    // The range covers the numbers used below: bills from 20001 and void requests from 20090 both
    // lie within 20001 to 20100.
    vars.WRBillBegin = 20001, vars.WRBillEnd = 20100, vars.WRBillCurr = 20031;
    AppSettings(vars).SaveInvNoSet();
    const char* const names[] = {"王小二", "李四", "张三", "赵五", "钱六", "孙七", "周八", "吴九"};
    for (int i = 0; i < 16; ++i) {
        // The first ten bills are printed and numbered 20001 to 20010. The other six have number 0
        // and no print date or user, which keeps these columns consistent with each other.
        const bool isPrinted = i < 10;
        // The rows vary so that the list shows different states: every third bill is of type 0,
        // the first two are checked and the fourth, 20004, is canceled. Amounts rise by 7, so i =
        // 2 gives 44.50. The charge ID needs the LL suffix's 64 bits and is padded to 16 digits.
        // The eight names repeat from the ninth bill on.
        db.query(QStringLiteral("INSERT INTO TM_BillDetail (ChargeID, BillType, BillNo, Printed, PrintDate, PrintUser, "
                                "CompCode, SumTotail, ATotail9, String8, Canceled, Checked, Added, ChargeDate, ChargeUser, "
                                "CustID, CustName, YearMonth) VALUES (:c, :t, :n, :p, :pd, :pu, '00', :a, 0, "
                                "'114191051120', :x, :k, 0, :d, 'admin', :cust, :name, 0)"),
                 {{QStringLiteral("c"), QStringLiteral("%1").arg(2026030200000101LL + i, 16, 10, QLatin1Char('0'))},
                  {QStringLiteral("t"), i % 3 == 0 ? 0 : 1},
                  {QStringLiteral("n"), isPrinted ? 20001 + i : 0},
                  {QStringLiteral("p"), isPrinted ? 1 : 0},
                  {QStringLiteral("pd"), isPrinted ? QVariant(QDateTime::currentDateTime()) : QVariant()},
                  {QStringLiteral("pu"), isPrinted ? QVariant(QStringLiteral("admin")) : QVariant()},
                  {QStringLiteral("a"), QStringLiteral("%1.50").arg(30 + i * 7)},
                  {QStringLiteral("x"), i == 3 ? 1 : 0},
                  {QStringLiteral("k"), i < 2 ? 1 : 0},
                  {QStringLiteral("d"), QDateTime::currentDateTime()},
                  {QStringLiteral("cust"), QStringLiteral("0101%1").arg(i + 1, 4, 10, QLatin1Char('0'))},
                  {QStringLiteral("name"), QString::fromUtf8(names[i % 8])}});
    }
    // Four requests for 20090 to 20093, all still unaudited. The first differs in type and reason;
    // the numbers do not touch the bills inserted above.
    for (int i = 0; i < 4; ++i)
        db.query(QStringLiteral("INSERT INTO TM_BillCancel (BillType, BillNo, BillCode, CancelType, CancelDesc, "
                                "CreateDate, CreateUser, Audited, CompCode) VALUES (1, :n, '114191051120', :t, :r, :d, "
                                "'admin', 0, '00')"),
                 {{QStringLiteral("n"), 20090 + i},
                  {QStringLiteral("t"), i == 0 ? 1 : 0},
                  {QStringLiteral("r"), i == 0 ? QStringLiteral("打印错位") : QStringLiteral("空白票据丢失")},
                  {QStringLiteral("d"), QDate::currentDate().startOfDay()}});

    TTM_BillMngFrm list(dm, msg);
    list.resize(1100, 520);
    list.show();
    list.Lookup();
    shots.save(list, "billmng-list.png");

    TTM_BillCancelFrm requests(dm, msg);
    requests.resize(1000, 480);
    requests.show();
    shots.save(requests, "billmng-void-requests.png");

    TTM_BatPrintDlgFrm batch(dm, msg);
    batch.resize(1000, 520);
    // The state is chosen before Query(), which has to pick it up.
    batch.cbState->setCurrentIndex(1);
    batch.show();
    batch.Query();
    shots.save(batch, "billmng-batch-print.png");

    // The statistics of the receipts 20001-20020, ready to print.
    TTM_BillNoCountDlgFrm count(dm, msg);
    count.resize(640, 560);
    count.show();
    count.cbType->setCurrentIndex(1);
    // The range is twice as long as the run of printed bills: 20001 to 20010 have rows, 20011 to
    // 20020 have none.
    count.edFrom->setText(QStringLiteral("20001"));
    count.edTo->setText(QStringLiteral("20020"));
    // Setting the boxes is not enough; the figures are worked out by this call, so it comes after
    // the type and both ends of the range.
    count.Count();
    shots.save(count, "billmng-statistics.png");
    return shots.exitCode();
}
