// Renders the customer file editor with a customer and its two meters into
// customer-file.png for docs/screenshots (scripts/screenshots.sh runs it
// offscreen); not a test.
//   custfiles_screenshot <output folder>

#include "../ScreenshotSession.h"
#include "../ScreenshotSupport.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/LookupCache.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/customers/CM_FilesMngDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"


// Fills a session's database with lookup rows, one customer and two meters, logs in, opens the
// customer editor on that customer and saves the shown window as a picture. The rows go in before
// the login, and the data module is used only once the login has succeeded. The codes in the rows
// have to agree with each other, since the customer and meters refer to the area, book, bank,
// calibers and kinds by code. A missing output folder ends the run with 2, a failed login with 1;
// otherwise the screenshot helper decides the exit code.
int main(int argc, char** argv) {
    aq::test::ScreenshotProgram shots(argc, argv);
    if (!shots.takeFolder("custfiles_screenshot"))
        return 2;
    using namespace aq;
    test::ScreenshotSession session;
    // These names refer to the session's own members, so the session has to outlive the editor;
    // declared earlier, it is destroyed after it.
    auto& [db, dir, vars, msg, module] = session;
    vars.LoginDate = QDate(2026, 3, 2);
    // The numbers follow the numbering parameters set here: AreaLen 2, BooksLen 3 and RecSeq 3
    // split 03001007 into area 03, book 001 and sequence 007.
    const char* const seed[] = {
        "INSERT INTO CM_Area (AreaCode, AreaName, AreaDesc, CompCode) VALUES ('03', '城南片区', '', '00')",
        "INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '001', '城南一册', '', '')",
        "INSERT INTO CM_Caliber (RecNo, CaliberCode, CaliberName, Diameter, MaxTon, Multiple) VALUES (1, 'DN15', '口径15毫米', 15, 9999, 1)",
        "INSERT INTO CM_Caliber (RecNo, CaliberCode, CaliberName, Diameter, MaxTon, Multiple) VALUES (2, 'DN25', '口径25毫米', 25, 99999, 1)",
        "INSERT INTO CM_Suppliers (RecNo, SupplierCode, SuppliersName) VALUES (1, 'S01', '宁波水表厂')",
        "INSERT INTO RE_Cycle (CycleCode, CycleName, CycleMonth, iMonth, CycleDesc) VALUES ('1', '单月', '', 1, '')",
        "INSERT INTO RE_States (StateCode, StateName, FixFlag) VALUES ('01', '正常', 0)",
        "INSERT INTO TM_Toll (TollCode, TollKinds, Isused) VALUES ('001', '现金', 1)",
        "INSERT INTO BK_Banks (RecNo, BankCode, BankName) VALUES (1, '01', '工商银行清源支行')",
        "INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('00', 'W01', '居民生活用水', 2.8)",
        "INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('00', 'W03', '工商业用水', 4.2)",
        "INSERT INTO CH_PRKinds (CompCode, PRCode, PRName, PRPrice1, PRRatio1) VALUES ('00', 'P01', '居民污水', 0.95, 100)",
        "INSERT INTO CM_SubArea (AreaCode, AreaName, CompCode) VALUES ('01', '阳光花园', '00')",
        "UPDATE SY_Params SET CustNoFmt = 1, AreaLen = 2, BooksLen = 3, RecSeq = 3, MeterIDFmt = 2, MeterSeqLen = 2, "
        "ChangCycle = 2, pToll = 1, TM_Toller = 1, aToll1 = 1, aName1 = '垃圾费', aToll2 = 1, aName2 = '水资源费'",
        "INSERT INTO CM_Files (CustID, AreaBook, BookPage, CardNo, CustName, FullName, Address, Phone, Connecter, tMobile, "
        "PayKind, BankCode, AccName, Accounts, AccKinds, Advance, CreateDate, SubArea, CompCode, IDType, IDNo, CustDesc) "
        "VALUES ('03001007', '03-001', 7, '03001007', '陈秀英', '陈秀英', '胜利路17号', '0571-86001234', '陈秀英', "
        "'13905710007', '001', '01', '陈秀英', '622200000007', 1, 35.5, '2024-01-08', '01', '00', '身份证', "
        "'330102198001010027', '一楼店面另装一表')",
    };
    session.seed(seed);
    // Columns: meter number, name, caliber, water kind and default flag. Each number is the
    // customer's 03001007 plus a two-digit sequence (MeterSeqLen 2), and only the first meter is
    // the default one.
    const char* const meters[][5] = {{"0300100701", "主表", "DN15", "W01", "1"}, {"0300100702", "店面表", "DN25", "W03", "0"}};
    for (const auto& m : meters)
        db.query(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, ParentNo, CaliberCode, ProductNo, Supplier, MeterName, "
                                "FixDate, FixAddr, Multiple, ReadDate, ReadQty, CurrState, Cycle, WRKinds, WRRate, PRKinds, PRRate, "
                                "WRToll, WRLFToll, PRToll, ARToll1, ARToll2, IsDefault, PNumber, MaxTon) VALUES (:no, '03001007', '0', "
                                ":cal, :prod, 'S01', :name, '2024-01-08', '胜利路17号', 1, '2026-02-12', 1268, '01', '1', :wr, 100, "
                                "'P01', 100, 1, 1, 1, 1, 0, :def, 3, 9999)"),
                 {{QStringLiteral("no"), QString::fromLatin1(m[0])},
                  {QStringLiteral("name"), QString::fromUtf8(m[1])},
                  {QStringLiteral("cal"), QString::fromLatin1(m[2])},
                  {QStringLiteral("prod"), QStringLiteral("QY") + QString::fromLatin1(m[0])},
                  {QStringLiteral("wr"), QString::fromLatin1(m[3])},
                  {QStringLiteral("def"), QString::fromLatin1(m[4]).toInt()}});
    if (!session.login(true))
        return 1;
    TMainDM& dm = *module;

    TCM_FilesMngDlgFrm d(dm, msg);
    // Mode, key condition and area-book are set before show(). The area-book 03-001 has to match
    // the one in the customer's row.
    d.EditMode = QStringLiteral("M");
    d.KeyWhere = QStringLiteral("CustID = '03001007'");
    d.FirstFieldValue = QStringLiteral("03-001");
    d.show();
    d.resize(1000, 1180);
    // Lets the events of showing and resizing run before the window is saved.
    QCoreApplication::processEvents();
    shots.save(d, "customer-file.png");
    return shots.exitCode();
}
