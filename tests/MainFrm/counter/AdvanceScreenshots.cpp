// Renders the deposit dialog (advance-deposit.png), the advance history
// (advance-history.png), the advance arrears list of a reader's book
// (advance-arrears.png) and other charges at the counter (counter-other.png)
// for docs/screenshots; not a test.
//   advance_screenshots <output folder>

#include "../ScreenshotSession.h"
#include "../ScreenshotSupport.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/counter/AD_AdvancesFrm.h"
#include "MainFrm/counter/AD_HistoryFrm.h"
#include "MainFrm/counter/TM_HistoryDlgFrm.h"
#include "MainFrm/counter/TM_OtherFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "tests/support/MoneyFixture.h"

#include <QComboBox>
#include <QLineEdit>

// Fills a fresh session with three advance customers and their charges, then opens four windows in
// turn and saves a picture of each. Deposits go through the same server procedure as in daily
// work, while groups, books and other charges are inserted directly. All rows that the reader and
// cashier lists depend on are written before the cache files, and those before the first window.
// Each window lives in its own block and is gone before the next one opens. The program returns 2
// without a usable folder, 1 when login or cache files fail, and otherwise the result of the
// picture saving.
int main(int argc, char** argv) {
    aq::test::ScreenshotProgram shots(argc, argv);
    if (!shots.takeFolder("advance_screenshots"))
        return 2;
    using namespace aq;
    test::ScreenshotSession session;
    // The names are references bound to the session's members by position, so their order has to
    // follow the order of declaration there.
    auto& [db, dir, vars, msg, module] = session;
    if (!session.login())
        return 1;
    // module is dereferenced only once login() has succeeded.
    TMainDM& dm = *module;
    const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    db.openMonthOf(first);
    const char* names[] = {"王小二", "李四", "张三丰"};
    for (int i = 0; i < 3; ++i) {
        // The loop makes 01001 to 01003, living at numbers 12 to 14; later steps rely on these
        // IDs.
        const QString cust = QStringLiteral("0100%1").arg(i + 1);
        test::addCustomer(db.testDb(), cust, QStringLiteral("00"), "100");
        db.query(QStringLiteral("UPDATE CM_Files SET FullName = :n, Address = :a, PayKind = '005' WHERE CustID = :c"),
                 {{QStringLiteral("n"), QString::fromUtf8(names[i])},
                  {QStringLiteral("a"), QStringLiteral("东风路%1号").arg(i + 12)},
                  {QStringLiteral("c"), cust}});
        // Two deposits of 50 and 120.50 for each customer, six in all.
        for (const char* paid : {"50", "120.5"})
            dm.procedureValue(QStringLiteral("TM_RemitDATA"),
                              {vars.CurUserCode, QString(), cust, QString(),
                               QVariant::fromValue(Decimal::fromString(QString::fromLatin1(paid))), 0, QVariant(),
                               QStringLiteral("005"), QStringLiteral("预交水费"), QString()});
    }
    // A negative amount takes back the second deposit of 01003, so the history has a reversal to
    // show as a seventh charge.
    dm.procedureValue(QStringLiteral("TM_RemitDATA"),
                      {vars.CurUserCode, QString(), QStringLiteral("01003"), QString(),
                       QVariant::fromValue(Decimal::fromString(u"-120.5")), 0, QVariant(), QStringLiteral("005"),
                       QStringLiteral("误收退回"), QString()});
    // The admin collects and reads the book 01-001 of the three customers;
    // the lists come from the login's cache files.
    for (const char* q : {"INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                          "VALUES ('sfz', '收费组', '1', '收费', '')",
                          "INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                          "VALUES ('cbz', '抄表组', '1', '抄表', '')",
                          "INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                          "VALUES ('admin', 'sfz', 'admin', '收费组')",
                          "INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                          "VALUES ('admin', 'cbz', 'admin', '抄表组')",
                          "INSERT INTO CM_Area (AreaCode, AreaName, CompCode) VALUES ('01', '东风片区', '00')",
                          "INSERT INTO CM_Books (AreaCode, BookCode, BookName, EmpCode) VALUES ('01', '001', "
                          "'东风路一册', 'admin')",
                          "UPDATE CM_Files SET AreaBook = '01-001'"})
        db.query(QString::fromUtf8(q));
    // Year and month as one number, for example 2026 * 100 + 3 = 202603.
    const int ym = first.year() * 100 + first.month();
    // Only 01002 and 01003 are charged for water; 01001 owes nothing for the month.
    test::addWaterRow(db.testDb(), QStringLiteral("01002"), QStringLiteral("00"), "368.4", ym);
    test::addWaterRow(db.testDb(), QStringLiteral("01003"), QStringLiteral("00"), "196.3", ym);
    // The reader, book and cashier boxes are filled from these files, so they are written after
    // the last group and book row.
    if (!test::writeLoginCaches(dm, vars))
        return 1;
    {
        TTM_HistoryDlgFrm d(dm, msg);
        d.EditMode = QStringLiteral("A");
        d.resize(460, 480);
        d.show();
        // Lets the events queued by show() run before the fields are filled.
        QCoreApplication::processEvents();
        d.loadCustomer(QStringLiteral("01001"));
        d.edPaied->setText(QStringLiteral("200"));
        // setText() does not count as typing, so the figures that depend on the 200 are
        // recalculated by hand.
        d.recalc();
        d.edDesc->setText(QStringLiteral("预交下半年水费"));
        // The dialog is not posted, so the 200 does not turn up in the history pictured next.
        shots.save(d, "advance-deposit.png");
    }
    {
        TAD_HistoryFrm w(dm, msg);
        w.setProperty("Tag", 5311);
        w.resize(1100, 420);
        w.show();
        QCoreApplication::processEvents();
        // Choosing a cashier runs the query by itself; no separate call is needed.
        w.cbCashier->setCurrentIndex(w.cbCashier->findData(QStringLiteral("admin")));
        shots.save(w, "advance-history.png");
    }
    {
        TAD_DetailDlgFrm w(dm, msg);
        w.resize(900, 420);
        w.show();
        QCoreApplication::processEvents();
        w.cbReader->setCurrentIndex(w.cbReader->findData(QStringLiteral("admin")));
        // The reader comes first, because the book box offers only the chosen reader's books.
        // Unlike the history, this list waits for an explicit query.
        w.cbBook->setCurrentIndex(w.cbBook->findData(QStringLiteral("01-001")));
        w.actQueryExecute();
        shots.save(w, "advance-arrears.png");
    }
    {
        const QDate d = QDate::currentDate();
        const char* types[][2] = {{"水表维修费", "85"}, {"开户费", "200"}, {"水质检测费", "35.5"}};
        // The three charges are inserted as audited but not yet charged, for a total of 85 + 200 +
        // 35.5 = 320.50.
        for (const auto& t : types)
            db.query(QStringLiteral("INSERT INTO CH_Other (MeterNo, CustID, CustName, CustAddr, CustPhone, YearMonth, "
                                    "TypeCode, TypeName, Totail, Audited, Charged, CompCode, CreateDate) VALUES "
                                    "('01001-01', '01001', '王小二', '东风路12号', '13800000000', :ym, 'T', :t, :a, 1, 0, "
                                    "'00', :d)"),
                     {{QStringLiteral("ym"), d.year() * 100 + d.month()},
                      {QStringLiteral("t"), QString::fromUtf8(t[0])},
                      {QStringLiteral("a"), QVariant::fromValue(Decimal::fromString(QString::fromUtf8(t[1])))},
                      {QStringLiteral("d"), d.startOfDay()}});
        TTM_OtherFrm w(dm, msg);
        w.setProperty("Tag", 5014);
        w.resize(1100, 460);
        w.show();
        QCoreApplication::processEvents();
        w.edCustID->setText(QStringLiteral("01001"));
        // Setting the text does not finish the entry as a user would, so the step that follows the
        // entry is called directly.
        w.customerEntered();
        w.edTendered->setText(QStringLiteral("350"));
        // setText() does not emit textEdited, so the signal is sent by hand to make the window
        // react to the money tendered. With 350 against 320.50 there is 29.50 to give back.
        emit w.edTendered->textEdited(w.edTendered->text());
        shots.save(w, "counter-other.png");
    }
    return shots.exitCode();
}
