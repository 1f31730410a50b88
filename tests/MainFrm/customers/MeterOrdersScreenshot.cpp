// Renders the meter change editor with a typed meter and the batch change
// wizard on its meter page and a transfer order to an existing customer into
// meter-change.png, batch-change.png and meter-transfer.png for
// docs/screenshots (offscreen); not a test.
//   meterorders_screenshot <output folder>

#include "../ScreenshotSession.h"
#include "../ScreenshotSupport.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/MeterOrderDlgFrms.h"
#include "MainFrm/customers/MeterOrderWizards.h"
#include "platform/dataset/ClientDataSet.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

// Fills a session with a small set of master data and three customers, logs in, then opens the
// three windows one after the other, enters data through their own handlers and saves each as a
// picture. The data must be in before the login and the login done before the module is used. Each
// window lives in its own block and is gone before the next one opens. The program returns 2
// without an output folder and 1 when the login fails.
int main(int argc, char** argv) {
    aq::test::ScreenshotProgram shots(argc, argv);
    if (!shots.takeFolder("meterorders_screenshot"))
        return 2;
    using namespace aq;
    test::ScreenshotSession session;
    // The names are bound by reference, so setting vars below changes the session itself, before
    // its login.
    auto& [db, dir, vars, msg, module] = session;
    vars.CurUserName = QStringLiteral("管理员");
    // Fixed day and period, so that the pictures do not change with the day they are taken; the
    // two have to name the same month.
    vars.LoginDate = QDate(2026, 3, 2);
    vars.CurrPeriod = 202603;
    vars.ShowSidePanel = true;
    const char* const seed[] = {
        "INSERT INTO CM_Area (AreaCode, AreaName, AreaDesc, CompCode) VALUES ('03', '胜利片区', '', '00')",
        "INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '001', '胜利路一册', '', 'admin')",
        "INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '002', '解放街二册', '', 'admin')",
        "INSERT INTO CM_Caliber (RecNo, CaliberCode, CaliberName, Diameter, MaxTon, Multiple) VALUES (1, 'DN15', '口径15毫米', 15, 9999, 1)",
        "INSERT INTO CM_Caliber (RecNo, CaliberCode, CaliberName, Diameter, MaxTon, Multiple) VALUES (2, 'DN20', '口径20毫米', 20, 99999, 1)",
        "INSERT INTO CM_Suppliers (RecNo, SupplierCode, SuppliersName, SuppliersDesc) VALUES (1, 'S1', '宁波水表', '')",
        "INSERT INTO CM_Suppliers (RecNo, SupplierCode, SuppliersName, SuppliersDesc) VALUES (2, 'S2', '杭州水表', '')",
        "INSERT INTO RE_Cycle (CycleCode, CycleName, CycleMonth, iMonth, CycleDesc) VALUES ('1', '单月', '', 1, '')",
        "INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) VALUES ('gc', '工程', '1', '工程', '')",
        "INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) VALUES ('admin', 'gc', '管理员', '工程')",
        "INSERT INTO TM_Toll (TollCode, TollKinds, Isused) VALUES ('002', '银行代扣', 1)",
        "INSERT INTO BK_Banks (RecNo, BankCode, BankName) VALUES (1, 'B1', '工商银行')",
    };
    // The dialogs below choose by code: DN20, S2 and B1 have to be among these rows.
    session.seed(seed);
    const char* const customers[][4] = {{"03001007", "陈秀英", "胜利路17号", "2014-05-08"},
                                        {"03001012", "王建国", "胜利路23号", "2013-11-20"},
                                        {"03001019", "清源茶楼", "解放街5号", "2012-07-01"}};
    for (const auto& c : customers) {
        // One map serves both inserts. The meter number is the customer's number plus 01, so
        // 03001007 gets 0300100701, the one typed into the editors below.
        const QVariantMap p{{QStringLiteral("c"), QString::fromLatin1(c[0])},
                            {QStringLiteral("n"), QString::fromUtf8(c[1])},
                            {QStringLiteral("a"), QString::fromUtf8(c[2])},
                            {QStringLiteral("m"), QString::fromLatin1(c[0]) + QStringLiteral("01")},
                            {QStringLiteral("d"), QDateTime::fromString(QString::fromLatin1(c[3]), Qt::ISODate)}};
        db.query(QStringLiteral("INSERT INTO CM_Files (CustID, CustName, FullName, Address, Phone, CompCode, Advance, "
                                "Enabled, DelFlag, AreaBook) VALUES (:c, :n, :n, :a, '0571-8600', '00', 0, 0, 0, '03-001')"),
                 p);
        db.query(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, ProductNo, Supplier, FixDate, FixAddr, "
                                "Cycle, WRKinds, WRRate, PRKinds, PRRate, PNumber, ReadQty, MinusQty) VALUES (:m, :c, "
                                "'DN15', 'NB-20140508', 'S1', :d, :a, '1', 'W01', 100, 'P01', 100, 3, 1286, 0)"),
                 p);
    }
    // Nothing below may run without a login, as the windows are built on the session's module.
    if (!session.login(true))
        return 1;
    TMainDM& dm = *module;

    {
        TCM_MeChangeDlgFrm d(dm, msg);
        d.EditMode = QStringLiteral("A");
        d.FirstFieldValue = 0;
        d.show();
        // Lets the pending show and layout events run before the fields are filled.
        QCoreApplication::processEvents();
        d.DBEdit1->setText(QStringLiteral("0300100701"));
        // setText only fills the box; this call looks the meter up and loads its data. The new
        // values are set afterwards, so that the lookup can't overwrite them.
        d.DBEdit1KeyPress();
        auto* caliber = d.findChild<QComboBox*>(QStringLiteral("NewCaliber"));
        // Chosen by code; were DN20 missing, findData would give -1 and the picture would show an
        // empty box.
        caliber->setCurrentIndex(caliber->findData(QStringLiteral("DN20")));
        auto* supplier = d.findChild<QComboBox*>(QStringLiteral("NewSupplier"));
        supplier->setCurrentIndex(supplier->findData(QStringLiteral("S2")));
        d.findChild<QLineEdit*>(QStringLiteral("NewProductNo"))->setText(QStringLiteral("HZ-20260302"));
        // Against the seeded reading of 1286 the old meter shows a last use of 16.
        d.findChild<QSpinBox*>(QStringLiteral("aThisTon"))->setValue(1302);
        d.findChild<QComboBox*>(QStringLiteral("ChangeReason"))->setCurrentText(QStringLiteral("水表扩容"));
        // A fixed size keeps the picture's dimensions the same from run to run.
        d.resize(720, 860);
        shots.save(d, "meter-change.png");
    }
    {
        // The receiving customer pays by bank: its account data come along.
        db.query(QStringLiteral("UPDATE CM_Files SET PayKind = '002', BankCode = 'B1', BankName = '胜利路支行', "
                                "AccName = '清源茶楼', Accounts = '6222020812345678', AccKinds = 0, Connecter = '李清源', "
                                "tMobile = '13905710019' WHERE CustID = '03001019'"));
        TCM_TransfersDlgFrm d(dm, msg);
        d.EditMode = QStringLiteral("A");
        d.FirstFieldValue = 0;
        d.show();
        QCoreApplication::processEvents();
        d.DBEdit1->setText(QStringLiteral("0300100701"));
        d.DBEdit1KeyPress();
        // The receiver is looked up after the meter, by its own box and handler; this second
        // lookup reads the account data just stored for 03001019.
        d.dxDBEdit9->setText(QStringLiteral("03001019"));
        d.dxDBEdit9KeyPress();
        d.resize(720, 900);
        shots.save(d, "meter-transfer.png");
    }
    {
        TCM_BatChangeDlgFrm w(dm, msg);
        w.ReasonIndex = 0;
        w.show();
        QCoreApplication::processEvents();
        const int sel = w.V_RE_Range->fieldIndex(QStringLiteral("Selected"));
        // Ticks both seeded books; the three meters all belong to customers of 03-001.
        for (int r = 0; r < w.V_RE_Range->recordCount(); ++r)
            w.V_RE_Range->setValueAt(r, sel, true);
        w.NextStep();
        // Now on the meter page, this ticks the meters, so that the picture shows a selection.
        w.SelectAll(true);
        w.resize(900, 560);
        shots.save(w, "batch-change.png");
    }
    return shots.exitCode();
}
