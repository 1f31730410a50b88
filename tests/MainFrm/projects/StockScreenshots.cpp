// Renders the materials catalogue (a type's materials), the stock on hand
// of a warehouse and a stock-in bill with its lines into
// stock-materials.png, stock-quantity.png and stock-in-bill.png for
// docs/screenshots (scripts/screenshots.sh runs it offscreen); not a test.
//   stock_screenshots <output folder>

#include "../ScreenshotSupport.h"
#include "MainFrm/projects/CK_BillDlgFrm.h"
#include "MainFrm/projects/RP_MaterialsFrm.h"
#include "StockFixture.h"


namespace {

// Uses the test fixture as a plain object: render calls SetUp by hand and the test runner is not
// involved. The empty TestBody is needed because testing::Test declares it pure virtual, and
// without it Shots could not be created.
struct Shots : aq::test::Stock {
    void TestBody() override {}

    int render(aq::test::ScreenshotProgram& shots) {
        SetUp();
        if (!dm)
            return 1;
        // In order: number, name, specification, unit, sales price, purchase price. The
        // specification is a plain char string that may hold Chinese text (M7), so it is decoded
        // as UTF-8 below, while numbers and prices are read as Latin-1.
        const std::tuple<const char*, const char16_t*, const char*, const char16_t*, const char*, const char*> more[] = {
            {"M3", u"PE管", "DN25", u"米", "15", "10"},     {"M4", u"镀锌管", "DN20", u"米", "22", "16"},
            {"M5", u"球阀", "DN15", u"只", "35", "24"},     {"M6", u"止回阀", "DN20", u"只", "48", "33"},
            {"M7", u"水表箱", "单表位", u"个", "120", "85"}, {"M8", u"管卡", "DN20", u"个", "1.5", "0.8"}};
        // Type 2 is the type the fixture's M1 and M2 belong to, so all eight materials appear
        // together in the first picture.
        for (const auto& [no, name, spec, unit, sale, buy] : more)
            db.query(QStringLiteral("INSERT INTO PR_Materials (MaterialNo, MaterialName, MaterialType, "
                                    "MaterialSpecification, MaterialUnit, MaterialPrice, MenPrice, Supplier) "
                                    "VALUES (:n, :m, 2, :s, :u, :p, :b, '宏达管业')"),
                     {{QStringLiteral("n"), QString::fromLatin1(no)},
                      {QStringLiteral("m"), QString::fromUtf16(name)},
                      {QStringLiteral("s"), QString::fromUtf8(spec)},
                      {QStringLiteral("u"), QString::fromUtf16(unit)},
                      {QStringLiteral("p"), QString::fromLatin1(sale)},
                      {QStringLiteral("b"), QString::fromLatin1(buy)}});
        addBill("In", QStringLiteral("RK0001"), QStringLiteral("W1"),
                {{"M1", "120", nullptr, "8"}, {"M2", "40", nullptr, "100"}, {"M3", "80", nullptr, "10"},
                 {"M5", "25", nullptr, "24"}, {"M7", "12", nullptr, "85"}});
        addBill("Out", QStringLiteral("CK0001"), QStringLiteral("W1"), {{"M1", "35"}, {"M2", "6"}});
        aq::test::OperatorSession li(db, QStringLiteral("li"));
        // The stock-in bill has to be audited first, or the stock-out bill would find nothing to
        // issue. Afterwards W1 holds 120 - 35 = 85 of M1 and 40 - 6 = 34 of M2.
        li.call(QStringLiteral("spCK_InBillAudit"), {QStringLiteral("RK0001"), QString(), QString(), 1});
        li.call(QStringLiteral("spCK_OutBillAudit"), {QStringLiteral("CK0001"), QString(), QString(), 1});
        // Stays unaudited: its lines are absent from the stock picture, and it is the bill the
        // dialog opens below.
        addBill("In", QStringLiteral("RK0002"), QStringLiteral("W1"),
                {{"M4", "60", nullptr, "16"}, {"M6", "10", nullptr, "33"}, {"M8", "500", nullptr, "0.8"}});
        // addBill stores an empty name and no specification or unit, so the grid would show
        // blanks. They are copied from the catalogue by material number.
        db.query(QStringLiteral("UPDATE CK_InBillDetails SET MaterialName = (SELECT MaterialName FROM PR_Materials P "
                                "WHERE P.MaterialNo = CK_InBillDetails.MaterialNo), MaterialSpecification = (SELECT "
                                "MaterialSpecification FROM PR_Materials P WHERE P.MaterialNo = "
                                "CK_InBillDetails.MaterialNo), MaterialUnit = (SELECT MaterialUnit FROM PR_Materials P "
                                "WHERE P.MaterialNo = CK_InBillDetails.MaterialNo) WHERE InBillNo = 'RK0002'"));
        db.query(QStringLiteral("UPDATE CK_InBillMaster SET InBillType = '001', InBillDesc = '三月采购' "
                                "WHERE InBillNo = 'RK0002'"));
        {
            aq::TRP_MaterialsFrm w(*dm, msg);
            w.setProperty("Tag", 8002);
            aq::test::showSettled(&w);
            w.resize(1150, 460);
            // The click handler is called directly in place of a mouse click, so the wanted tree
            // row must be made current beforehand. RecNo 2 is the type holding the materials.
            w.cdsMaster->locate(QStringLiteral("RecNo"), {2});
            w.dxDBTreeMasterClick();
            QCoreApplication::processEvents();
            shots.save(w, "stock-materials.png");
        }
        {
            aq::TPR_CKQuantityFrm w(*dm, msg);
            w.setProperty("Tag", 8003);
            aq::test::showSettled(&w);
            w.resize(1100, 420);
            w.cdsMaster->locate(QStringLiteral("CKCode"), {QStringLiteral("W1")});
            w.dxDBTreeMasterClick();
            QCoreApplication::processEvents();
            shots.save(w, "stock-quantity.png");
        }
        {
            aq::TCK_InBillDlgFrm d(*dm, msg);
            // "M" opens the existing bill that KeyWhere selects, where "A" would start a new one.
            // Both are set before the dialog is shown.
            d.EditMode = QStringLiteral("M");
            d.KeyWhere = QStringLiteral("InBillNo = 'RK0002'");
            aq::test::showSettled(&d);
            d.resize(980, 560);
            QCoreApplication::processEvents();
            shots.save(d, "stock-in-bill.png");
        }
        return shots.exitCode();
    }

};

} // namespace

// Exits with 2 when takeFolder turns the arguments down, with 1 when SetUp left no data module,
// otherwise with the code the shots report.
int main(int argc, char** argv) {
    aq::test::ScreenshotProgram shots(argc, argv);
    if (!shots.takeFolder("stock_screenshots"))
        return 2;
    return Shots().render(shots);
}
