// Renders the bank-service request list (bank-requests.png), the consignment
// wizard's range page (consign-wizard.png), and the consignment bills with
// the write-off dialog (consign-bills.png, consign-remit.png) for
// docs/screenshots (scripts/screenshots.sh runs it offscreen); not a test.
//   consign_screenshots <output folder>

#include "../ScreenshotSession.h"
#include "../ScreenshotSupport.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/bank/BK_ConsignBillFrm.h"
#include "MainFrm/bank/BK_ConsignDlgFrm.h"
#include "MainFrm/bank/BK_RequestFrm.h"
#include "platform/common/ProviderConnection.h"
#include "platform/dataset/ClientDataSet.h"

#include <QAction>
#include <QDateEdit>

// Customers, charges and requests are inserted before the login, and two consignment bills are
// made by procedure only after the wizard is done. Each window lives in its own block, so it is
// destroyed before the next one is built. A missing folder ends with 2, a failed login with 1.
int main(int argc, char** argv) {
    aq::test::ScreenshotProgram shots(argc, argv);
    if (!shots.takeFolder("consign_screenshots"))
        return 2;
    using namespace aq;
    auto u = [](const char* s) { return QString::fromUtf8(s); };
    test::ScreenshotSession session;
    auto& [db, dir, vars, msg, module] = session;
    // Today's date feeds the opened month, the request dates and the bill dates, so all of them
    // fall in one month.
    vars.LoginDate = QDate::currentDate();
    vars.ShowSidePanel = true;
    const QDate first(vars.LoginDate.year(), vars.LoginDate.month(), 1);
    db.openMonthOf(first);
    db.query(u("INSERT INTO BK_Banks (RecNo, BankCode, BankName, OtherTotal) VALUES (1, '01', '工商银行清源支行', 0)"));
    // The seeded area 01 becomes the head company's: an area code names one
    // area, as the books (keyed by area and book) require.
    db.query(u("UPDATE CM_Area SET AreaName = '城东', CompCode = '00' WHERE AreaCode = '01'"));
    db.query(u("INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('01', '001', '城东一册', '', 'admin')"));
    db.query(u("INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('01', '002', '城东二册', '', 'admin')"));
    // Customer number, name, amount and area-book. The first three customers are in book 01-001
    // and the last two in 01-002, which match the area and book codes inserted above.
    const char* const people[][4] = {{"0100100001", "王建国", "58.40", "01-001"}, {"0100100002", "李秀英", "36.00", "01-001"},
                                     {"0100100003", "张伟", "112.75", "01-001"},  {"0100100004", "刘芳", "24.30", "01-002"},
                                     {"0100100005", "陈明", "71.20", "01-002"}};
    // The charge month as a number: a first day of 2026-03-01 gives 202603, the same month that
    // was opened above.
    const int ym = first.year() * 100 + first.month();
    for (const auto& p : people) {
        // One :n fills the full name, the short name and the account holder. The address and
        // account derive from the number: 0100100003 gives 清源路03号 and 622202100100100003.
        db.query(u("INSERT INTO CM_Files (CustID, FullName, CustName, Address, CompCode, Advance, Enabled, DelFlag, "
                   "PayKind, Toller, AreaBook, BankCode, BankName, AccName, Accounts, AccKinds) VALUES (:c, :n, :n, :ad, "
                   "'00', 0, 0, 0, '006', 'admin', :b, '01', '工商银行清源支行', :n, :a, 1)"),
                 {{u("c"), u(p[0])}, {u("n"), u(p[1])}, {u("ad"), u("清源路") + u(p[0]).right(2) + u("号")},
                  {u("b"), u(p[3])}, {u("a"), u("62220210") + u(p[0])}});
        // The meter number is the customer number with 01 added, and one amount fills both totals,
        // so the two agree.
        db.query(u("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, Audited, Charged, Banked, WRTotail, "
                   "SumTotail) VALUES (:ym, :m, :c, '00', 1, 0, 0, :a, :a)"),
                 {{u("ym"), ym}, {u("m"), u(p[0]) + u("01")}, {u("c"), u(p[0])}, {u("a"), u(p[2])}});
    }
    // Only customers 0100100001, 0100100002 and 0100100004 get a request. Audited is 0, so the
    // requests are still waiting.
    for (const auto& p : {people[0], people[1], people[3]})
        db.query(u("INSERT INTO BK_Requisition (CustID, CustName, CustAddr, BankCode, BankName, AccName, Accounts, "
                   "AccKinds, CreateDate, CreateUser, Audited, CompCode) VALUES (:c, :n, '清源路', '01', '工商银行清源支行', "
                   ":n, :a, 1, :d, 'admin', 0, '00')"),
                 {{u("c"), u(p[0])}, {u("n"), u(p[1])}, {u("a"), u("62220210") + u(p[0])},
                  {u("d"), vars.LoginDate.startOfDay()}});
    if (!session.login(true))
        return 1;
    TMainDM& dm = *module;
    {
        TBK_RequisitionFrm w(dm, msg);
        w.show();
        QCoreApplication::processEvents();
        w.resize(1180, 600);
        shots.save(w, "bank-requests.png");
    }
    {
        TBK_ConsignDlgFrm w(dm, msg);
        w.resize(900, 600);
        w.show();
        QCoreApplication::processEvents();
        // The first step leads to the range page, where the first book is ticked. The picture is
        // taken before the second step, which would leave that page.
        w.actNextStepExecute();
        w.toggleBook(0);
        shots.save(w, "consign-wizard.png");
        w.actNextStepExecute();
    }
    // These are the two customers of book 01-002. Both bills carry the login date.
    for (const char* cust : {"0100100004", "0100100005"})
        dm.connection().callProcedure(u("TM_SetConsignBill"), {u(cust), u("1"), u("0"), vars.LoginDate.toString(Qt::ISODate),
                                                               u(""), u("006"), 0, u(""), u("admin"), u("admin"), u("0"),
                                                               vars.LoginDate.toString(Qt::ISODate)});
    {
        TBK_ConsignBillFrm w(dm, msg);
        w.show();
        QCoreApplication::processEvents();
        w.resize(1180, 640);
        w.actQueryExecute();
        const int tick = w.cdsDetail->fieldIndex(u("Selected"));
        // Ticks rows 0, 2, 4 and so on, so the picture shows ticked and unticked rows together.
        // The write-off below also needs at least one ticked row.
        for (int r = 0; r < w.cdsDetail->recordCount(); ++r)
            w.cdsDetail->setValueAt(r, tick, r % 2 == 0);
        shots.save(w, "consign-bills.png");
        // The handler stands in for the user and must be set before the write-off opens its
        // dialog. It shows the dialog, saves the picture and answers Rejected, so the dialog
        // counts as cancelled.
        msg.setDialogHandler([&](QDialog& d) {
            d.show();
            shots.save(d, "consign-remit.png");
            return int(QDialog::Rejected);
        });
        w.ActRemitExecute();
    }
    return shots.exitCode();
}
