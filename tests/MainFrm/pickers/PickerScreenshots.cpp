// Renders the customer picker (a book's customers, two of them ticked) and
// the customer-and-meter picker (a quick search by name) into
// customer-picker.png and meter-picker.png for docs/screenshots
// (scripts/screenshots.sh runs it offscreen); not a test.
//   picker_screenshots <output folder>

#include "../ScreenshotSupport.h"
#include "MainFrm/pickers/CustQueryDlgFrm.h"
#include "MainFrm/pickers/MeterQueryDlg1Frm.h"
#include "PickerFixture.h"

#include <QLineEdit>

namespace {

// The program uses the picker fixture outside the test runner: main takes the output folder, then
// run calls SetUp itself, seeds more customers with a meter each, and photographs two dialogs one
// after the other. Both dialogs read the same seeded rows through dm, so the inserts come before
// the first dialog opens. Each dialog lives in its own block and is gone before the next one is
// built. Events are processed before each save so that pending layout and painting reach the
// picture.
struct Shots : aq::test::Pickers {
    // GoogleTest leaves TestBody pure virtual; the empty body only makes the struct constructible
    // in main.
    void TestBody() override {}

    int run(aq::test::ScreenshotProgram& shots) {
        SetUp();
        // Both dialogs dereference dm, so a SetUp that left it empty ends the run with exit code
        // 1.
        if (!dm)
            return 1;
        const std::pair<const char16_t*, const char16_t*> more[] = {
            {u"陈建华", u"东大街15号"}, {u"刘秀英", u"东大街17号"}, {u"周国平", u"东大街21号"},
            {u"吴丽娟", u"东大街23号"}, {u"郑志强", u"东大街28号"}, {u"孙桂兰", u"东大街31号"}};
        int n = 10;
        for (const auto& [name, address] : more) {
            // The ids run from 0301010 to 0301015. The counter has already moved on when the other
            // values use it: the first row has id 0301010, but phone ending 077 (11 * 7), date 11
            // June and product number SN20231441 (11 * 131).
            const QString id = QStringLiteral("03010%1").arg(n++);
            db.query(QStringLiteral("INSERT INTO CM_Files (CustID, FullName, Address, Phone, CompCode, AreaBook, "
                                    "DelFlag, Enabled, CardNo) VALUES (:i, :n, :a, :p, '00', '03-01', 0, 0, '')"),
                     {{QStringLiteral("i"), id},
                      {QStringLiteral("n"), QString::fromUtf16(name)},
                      {QStringLiteral("a"), QString::fromUtf16(address)},
                      {QStringLiteral("p"), QStringLiteral("0571-88%1").arg(n * 7, 3, 10, QLatin1Char('0'))}});
            db.query(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, "
                                    "Cycle, WRKinds, WRRate, PRKinds, PRRate, PNumber, ProductNo, MeterName, ReadQty) "
                                    "VALUES (:m, :i, 'DN15', 'S1', :d, :a, '1', 'W1', 100, 'P1', 0, 4, :pn, '户表', 128)"),
                     {{QStringLiteral("m"), QStringLiteral("M") + id},
                      {QStringLiteral("i"), id},
                      {QStringLiteral("d"), QDateTime(QDate(2023, 6, n), QTime(0, 0))},
                      {QStringLiteral("a"), QString::fromUtf16(address)},
                      {QStringLiteral("pn"), QStringLiteral("SN2023%1").arg(n * 131)}});
        }
        {
            aq::TCustQueryDlgFrm d(*dm, msg);
            show(&d);
            d.resize(1100, 560);
            QCoreApplication::processEvents();
            moveTo(*d.cdsMaster, "AreaBookCode", QStringLiteral("03-01"));
            // The handler is called directly, after the move that made book 03-01 the current row
            // of the tree.
            d.dxDBTreeMasterClick();
            tick(*d.cdsDetail, "CustID", {QStringLiteral("0301012"), QStringLiteral("0301014")});
            moveTo(*d.cdsDetail, "CustID", QStringLiteral("0301012"));
            QCoreApplication::processEvents();
            shots.save(d, "customer-picker.png");
        }
        {
            aq::TMeterQueryDlg1Frm d(*dm, msg);
            show(&d);
            d.resize(1100, 560);
            QCoreApplication::processEvents();
            // All six addresses seeded above begin with this street.
            d.dxEdit3->setText(QStringLiteral("东大街"));
            d.ActFast->trigger();
            QCoreApplication::processEvents();
            shots.save(d, "meter-picker.png");
        }
        return shots.exitCode();
    }
};

} // namespace

int main(int argc, char** argv) {
    aq::test::ScreenshotProgram shots(argc, argv);
    // Exit code 2 stands for a folder that could not be taken, apart from run's 1 for a missing
    // dm.
    if (!shots.takeFolder("picker_screenshots"))
        return 2;
    return Shots().run(shots);
}
