// Renders the checkout windows for docs/screenshots; not a test:
// checkout-history.png, checkout-wizard.png, checkout-summary.png,
// vat-invoice-list.png.
//   checkout_screenshots <output folder>

#include "../ScreenshotSession.h"
#include "../ScreenshotSupport.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/counter/CheckoutFrms.h"
#include "MainFrm/counter/CounterDetailFrms.h"
#include "platform/common/ProviderConnection.h"

#include <QDateEdit>

// Fills a session's database with six customers, each with one collected water charge and one bill
// row, checks out the first three charges, then shows four windows over that data and saves a
// picture of each. The order matters: the login comes before the module is used, and the charges
// exist before the checkout that splits them into closed and open ones. The program exits with 2
// when no output folder is taken, with 1 when the login fails, and otherwise with the code kept by
// the screenshot helper.
int main(int argc, char** argv) {
    aq::test::ScreenshotProgram shots(argc, argv);
    if (!shots.takeFolder("checkout_screenshots"))
        return 2;
    using namespace aq;
    test::ScreenshotSession session;
    // These names are references into session, so what is assigned to vars below lands in the
    // session itself.
    auto& [db, dir, vars, msg, module] = session;
    vars.LoginDate = QDate::currentDate();
    if (!session.login())
        return 1;
    TMainDM& dm = *module;
    vars.LoginDate = QDate::currentDate();
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    db.openMonthOf(first);
    // Must agree with the bills made below: 5001 to 5003 are used there, so the next number is
    // 5004 and 5100 - 5004 + 1 = 97 remain.
    db.query(QStringLiteral("INSERT INTO TM_VATNO (CompCode, bZZInvNo, eZZInvNo, cZZInvNo, iZZCount) "
                            "VALUES ('00', 5001, 5100, 5004, 97)"));
    const char* const names[] = {"城东机械厂", "李明", "王芳", "顺达物流", "张伟", "清河小学"};
    const char* const amounts[] = {"368.40", "42.50", "37.80", "1260.00", "25.20", "512.75"};
    QStringList charges;
    // The bound must match the length of both arrays above; the customer codes run from 01001 to
    // 01006.
    for (int i = 0; i < 6; ++i) {
        const QString cust = QStringLiteral("0100%1").arg(i + 1);
        db.query(QStringLiteral("INSERT INTO CM_Files (CustID, FullName, Address, CompCode, Advance, Enabled, DelFlag) "
                                "VALUES (:c, :n, :a, '00', 0, 1, 0)"),
                 {{QStringLiteral("c"), cust}, {QStringLiteral("n"), QString::fromUtf8(names[i])},
                  {QStringLiteral("a"), QStringLiteral("城东路%1号").arg(10 + i)}});
        db.query(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, FullName, CompCode, Audited, Charged, "
                                "Banked, WRTotail, SumTotail) VALUES (:ym, :m, :c, :n, '00', 1, 0, 0, :a, :a)"),
                 {{QStringLiteral("ym"), first.year() * 100 + first.month()}, {QStringLiteral("m"), cust + QStringLiteral("-1")},
                  {QStringLiteral("c"), cust}, {QStringLiteral("n"), QString::fromUtf8(names[i])},
                  {QStringLiteral("a"), QString::fromLatin1(amounts[i])}});
        // The row just inserted has the highest RecNo, as nothing else inserts between the two
        // statements.
        const QString row = db.query(QStringLiteral("SELECT MAX(RecNo) FROM RE_DATA")).value(0).value(0).toString();
        const QString id = dm.connection()
                               .callProcedure(QStringLiteral("TM_RemitDATA"),
                                              {QString(), QString(), cust, row, QString::fromLatin1(amounts[i]), 0,
                                               QVariant(), QStringLiteral("001"), QString(), QString()})
                               .data.rows.value(0).value(0).toString();
        charges << id;
        // Bills 0 to 2 are printed with numbers 5001 to 5003; the other three keep number 0 and
        // Printed 0, so the data holds both kinds.
        db.query(QStringLiteral("INSERT INTO TM_BillDetail (ChargeID, BillType, CompCode, SumTotail, BillNo, Printed, "
                                "PrintDate, Canceled, Checked, ChargeUser, ChargeDate, CustID, CustName, CustAddress) "
                                "VALUES (:id, 2, '00', :a, :n, :p, :d, 0, 0, 'admin', :d, :c, :cn, :ca)"),
                 {{QStringLiteral("id"), id}, {QStringLiteral("a"), QString::fromLatin1(amounts[i])},
                  {QStringLiteral("n"), i < 3 ? 5001 + i : 0}, {QStringLiteral("p"), i < 3 ? 1 : 0},
                  {QStringLiteral("d"), QDateTime::currentDateTime()}, {QStringLiteral("c"), cust},
                  {QStringLiteral("cn"), QString::fromUtf8(names[i])}, {QStringLiteral("ca"), QStringLiteral("城东路%1号").arg(10 + i)}});
    }
    // The first three charges are checked out.
    const QString day = today.toString(Qt::ISODate);
    // The first and third charge ids are passed as the ends of the range, which leaves charges 3
    // to 5 open for the wizard below.
    dm.connection().callProcedure(QStringLiteral("TM_GetBalances"),
                                  {QString(), day, today.addDays(1).toString(Qt::ISODate), QStringLiteral("00"), charges[0],
                                   charges[2], QString(), 1});
    {
        TTM_CheckFrm list(dm, msg);
        list.show();
        list.setSidePanelCollapsed(false);
        list.setFixedSize(1100, 520);
        shots.save(list, "checkout-history.png");
    }
    {
        TTM_DataMoveDlgFrm wizard(dm, msg);
        wizard.show();
        wizard.dxDateEdit1->setDate(today.addDays(-1));
        // The first step looks up the open charges and would stay on its page if it found none, so
        // this picture depends on the three charges left open above.
        wizard.actNextStepExecute();
        shots.save(wizard, "checkout-wizard.png");
    }
    {
        TTM_CheckDlgFrm sheet(dm, msg);
        sheet.SumUser = QStringLiteral("admin");
        sheet.SumBeginDate = today.addDays(-30).toString(Qt::ISODate);
        sheet.SumEndDate = today.toString(Qt::ISODate);
        sheet.show();
        shots.save(sheet, "checkout-summary.png");
    }
    {
        TTM_VATInvDetailDlgFrm vat(dm, msg);
        vat.preset(today.addDays(-1), today, QStringLiteral("admin"));
        vat.show();
        vat.Query();
        shots.save(vat, "vat-invoice-list.png");
    }
    return shots.exitCode();
}
