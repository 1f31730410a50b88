// Renders the customer enquiry (one customer's basic-data changes under the
// list, and its unpaid charges) and the to-do list into customer-enquiry.png,
// customer-arrears.png and todo-list.png for docs/screenshots
// (scripts/screenshots.sh runs it offscreen); not a test.
//   custtasks_screenshot <output folder>

#include "../ScreenshotSession.h"
#include "../ScreenshotSupport.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CM_FilesMngFrm.h"
#include "MainFrm/customers/CustTaskWindows.h"
#include "MainFrm/customers/SY_AuditDetailFrm.h"
#include "platform/dataset/ClientDataSet.h"

#include <QLineEdit>
#include <QTabWidget>

// Seeds an in-process session, opens the enquiry and the to-do window on it and saves three
// pictures. The rows go in before the login, and the windows open after it. Each window lives in
// its own block, so the enquiry is closed before the to-do list is built. The exit code is 2 when
// the folder is not accepted, 1 when the login fails, and otherwise what the saving of the
// pictures reports.
int main(int argc, char** argv) {
    aq::test::ScreenshotProgram shots(argc, argv);
    if (!shots.takeFolder("custtasks_screenshot"))
        return 2;
    using namespace aq;
    test::ScreenshotSession session;
    // The names are references into session, so setting vars here changes what the later login and
    // the windows see.
    auto& [db, dir, vars, msg, module] = session;
    // A fixed day, the same as in the customers' creation times, keeps the pictures from depending
    // on when the program runs.
    vars.LoginDate = QDate(2026, 3, 2);
    vars.ShowSidePanel = true;
    db.query(QStringLiteral("INSERT INTO CM_Area (AreaCode, AreaName, AreaDesc, CompCode) VALUES ('03', '中区', '', '00')"));
    db.query(QStringLiteral("INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) "
                            "VALUES ('03', '001', '中区一册', '', 'li')"));
    db.query(QStringLiteral("INSERT INTO TM_Toll (TollCode, TollKinds, Isused) VALUES ('001', '现金', 1)"));
    // Each row holds number, name, address, phone and creation time, in the order the binding map
    // below reads them.
    const char* const customers[][5] = {{"03001007", "陈秀英", "胜利路17号", "0571-86001007", "2026-03-02 09:10:00"},
                                        {"03001012", "王建国", "胜利路23号", "0571-86001012", "2026-03-02 10:30:00"},
                                        {"03001019", "清源茶楼", "解放街5号", "0571-86001019", "2026-03-02 14:00:00"}};
    for (const auto& c : customers) {
        // Both INSERT statements share this map, and each uses all five names. A repeated name
        // such as :n fills two columns with one value.
        const QVariantMap p{{QStringLiteral("c"), QString::fromLatin1(c[0])},
                            {QStringLiteral("n"), QString::fromUtf8(c[1])},
                            {QStringLiteral("a"), QString::fromUtf8(c[2])},
                            {QStringLiteral("p"), QString::fromLatin1(c[3])},
                            {QStringLiteral("d"), QDateTime::fromString(QString::fromLatin1(c[4]), Qt::ISODate)}};
        db.query(QStringLiteral("INSERT INTO CM_Files (CustID, AreaBook, BookPage, CustName, FullName, Address, Phone, "
                                "PayKind, BillKind, CompCode, Advance, Enabled, DelFlag, CreateDate) "
                                "VALUES (:c, '03-001', 1, :n, :n, :a, :p, '001', 0, '00', 0, 0, 0, :d)"),
                 p);
        // Name and address are the same before and after; only the phone changes. The orders are
        // left unaudited, so they also supply the to-do list.
        db.query(QStringLiteral("INSERT INTO CM_EditInfo (CustID, OldName, NewName, OldAddr, NewAddr, OldPhone, NewPhone, "
                                "CreateDate, CreateUser, Audited, CompCode, YearMonth, EditDesc) "
                                "VALUES (:c, :n, :n, :a, :a, '0571-8600', :p, :d, 'admin', 0, '00', 0, '电话变更')"),
                 p);
    }
    // Two unpaid months of the first customer, one with its sanitation fee.
    db.query(QStringLiteral("UPDATE SY_Params SET WSToll = 1, aToll1 = 1, aName1 = '水资源费', wPriceScale = 2, "
                            "wTotalScale = 2, pPriceScale = 2, pTotalScale = 2, aPriceScale1 = 2, aTotalScale1 = 2, "
                            "sTotalScale = 2"));
    // Month, last reading, this reading, use, water amount and total. For 202601: 1200 - 1186 =
    // 14, 14 x 2.5 = 35, plus 14 x 0.2 = 2.8 makes 37.8.
    const char* const months[][6] = {{"202601", "1186", "1200", "14", "35", "37.8"},
                                     {"202602", "1200", "1219", "19", "47.5", "51.3"}};
    // The previous reading date is the day before the month begins, so 202601 gives 2025-12-31.
    // The extra charge is computed from the use, while water amount and total come from the table
    // above and must agree with it.
    for (const auto& m : months)
        db.query(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, AreaBook, FullName, LastTon, "
                                "ThisTon, CountTon, LastDate, ThisDate, WRCode, WRTon, WRPrice, WRTotail, PRCode, PRTon, "
                                "PRPrice, PRTotail, ARTon1, ARPrice1, ARTotail1, SumTotail, Recorded, Novel, Audited, "
                                "Charged, Banked) VALUES (:ym, '0300100701', '03001007', '00', '03-001', '陈秀英', :l, "
                                ":t, :c, :ld, :td, '01', :c, 2.5, :w, '', 0, 0, 0, :c, 0.2, :a, :s, 1, 1, 1, 0, 0)"),
                 {{QStringLiteral("ym"), QString::fromLatin1(m[0]).toInt()},
                  {QStringLiteral("l"), QString::fromLatin1(m[1]).toInt()},
                  {QStringLiteral("t"), QString::fromLatin1(m[2]).toInt()},
                  {QStringLiteral("c"), QString::fromLatin1(m[3]).toInt()},
                  {QStringLiteral("w"), QString::fromLatin1(m[4])},
                  {QStringLiteral("a"), QString::number(QString::fromLatin1(m[3]).toInt() * 0.2, 'f', 2)},
                  {QStringLiteral("s"), QString::fromLatin1(m[5])},
                  {QStringLiteral("ld"), QDate::fromString(QString::fromLatin1(m[0]) + QStringLiteral("01"), QStringLiteral("yyyyMMdd")).addDays(-1)},
                  {QStringLiteral("td"), QDate::fromString(QString::fromLatin1(m[0]) + QStringLiteral("28"), QStringLiteral("yyyyMMdd"))}});
    // Covers the second month only: 19 x 0.5 = 9.5. It is kept apart from the 51.3 of the water
    // bill.
    db.query(QStringLiteral("INSERT INTO CH_WSTotail (CustID, MeterNo, YearMonth, CustName, CompCode, AreaBook, WSTon1, "
                            "WSPrice1, WSTotail1, WSPrice2, WSTotail2, WSTotail, Audited, Charged) VALUES ('03001007', "
                            "'0300100701', 202602, '陈秀英', '00', '03-001', 19, 0.5, 9.5, 0, 0, 9.5, 1, 0)"));
    if (!session.login(true))
        return 1;
    TMainDM& dm = *module;

    {
        TCM_FilesMngFrm w(dm, msg);
        w.show();
        // Lets the window finish showing itself before it gets the size of the picture.
        QCoreApplication::processEvents();
        w.resize(1280, 700);
        w.selectNode(2, QStringLiteral("03-001"));
        // The page is chosen before the click, because the click loads the page that is in front.
        w.RzPageControl1->setCurrentIndex(1);
        w.cdsDetail->first();
        w.dxDBGrid1Click();
        QCoreApplication::processEvents();
        shots.save(w, "customer-enquiry.png");
        // Must be set before the first page is loaded, which would otherwise show its notice
        // instead of the unpaid rows.
        TCM_FilesMngFrm::setUnpaidLoader(loadEnquiryUnpaid);
        w.RzPageControl1->setCurrentIndex(0);
        w.dxDBGrid1Click();
        QCoreApplication::processEvents();
        shots.save(w, "customer-arrears.png");
    }
    {
        TSY_AuditDetailFrm w(dm, msg);
        // The timer's re-read could otherwise run while events are processed and change the list
        // during the picture.
        w.Timer1->stop();
        w.show();
        QCoreApplication::processEvents();
        w.resize(1000, 360);
        QCoreApplication::processEvents();
        shots.save(w, "todo-list.png");
    }
    return shots.exitCode();
}
