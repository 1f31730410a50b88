// Prints a water invoice through the bill dialog into a PDF, as the cashier
// would print it, and turns the page into docs/screenshots/bill-page.png
// (poppler's pdftoppm); renders the report centre and the report editor on
// a shipped report (report-centre.png, report-editor.png), and the bill
// templates' manager with its new-template dialog (print-manager.png,
// new-style.png).
// scripts/screenshots.sh runs it offscreen.
//   bills_screenshots <output folder>

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/NewRepDlgfrm.h"
#include "MainFrm/Common/PrintDlgFrm.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/RP_ReportMngDlgFrm.h"
#include "MainFrm/Common/RP_ReportMngFrm.h"
#include "MainFrm/MainDM.h"
#include "ScreenshotSession.h"
#include "ScreenshotSupport.h"
#include "platform/common/AppPaths.h"
#include "platform/common/BillKinds.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/report/ReportPrinter.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <cstdio>

using namespace aq;

namespace {

/// The report centre on the bill reports, and the editor of one of them.
void reportWindows(TMainDM& dm, MessageSeam& msg, test::ScreenshotProgram& shots)
{
    TRP_ReportMngFrm centre(dm, msg);
    centre.setProperty("Tag", 9902);
    centre.setAttribute(Qt::WA_DeleteOnClose, false);
    centre.setWindowState(Qt::WindowNoState);
    // A child window opens maximized; here it takes a size of its own.
    centre.show();
    QApplication::processEvents();
    centre.resize(900, 380);
    centre.cdsMaster->locate(QStringLiteral("TypeName"), {QStringLiteral("营业收费报表")});
    shots.save(centre, "report-centre.png");

    centre.cdsDetail->locate(QStringLiteral("rptName"), {QStringLiteral("票据明细表")});
    TRP_ReportMngDlgFrm editor(dm, msg, &centre);
    editor.EditMode = QStringLiteral("M");
    editor.KeyWhere = QStringLiteral("RecNo = ") + centre.cdsDetail->fieldByName(QStringLiteral("RecNo")).asString();
    editor.show();
    editor.resize(640, 520);
    shots.save(editor, "report-editor.png");
}

/// The bill templates' manager and its dialog for a new template.
void templateWindows(TMainDM& dm, MessageSeam& msg, test::ScreenshotProgram& shots)
{
    TPrintDlgFrm manager(dm, msg, nullptr, nullptr);
    manager.CallerName = bills::templateForm();
    manager.CallerCaption = QStringLiteral("票据信息");
    manager.show();
    manager.resize(720, 420);
    shots.save(manager, "print-manager.png");
    TNewRepDlgfrm style(dm.vars(), manager, &manager);
    style.setWindowTitle(QStringLiteral("新增样式"));
    style.RepName->setText(QStringLiteral("新建票据信息"));
    style.show();
    shots.save(style, "new-style.png");
}

} // namespace

int main(int argc, char** argv)
{
    test::ScreenshotProgram shots(argc, argv);
    if (!shots.takeFolder("bills_screenshots"))
        return 2;
    test::ScreenshotSession session;
    auto& [db, dir, vars, msg, module] = session;
    // A tier customer's month as the server bills it: the base part, a tier
    // band, sewage and the month's late fee, each once.
    db.query(QStringLiteral("INSERT INTO TM_BillDetail (ChargeID, BillType, CompCode, SumTotail, ATotail9, ChargeDate, "
                            "ChargeUser, ChargeUser2, CustID, CustName, CustAddress, AreaBook, BillDesc, "
                            "WRCode, WRTon, WRPrice, WRTotail, WRCode1, WRTon1, WRPrice1, WRTotail1, "
                            "PRCode, PRTon, PRPrice, PRTotail, String0, Totail0, String1, Totail1, String2, Totail2) "
                            "VALUES ('20240305001', 0, '01', 157.8, 0, :d, 'admin', "
                            "'zhang', '0101000123', '王小二', '东风路8号3单元201', '01-01', '2024年2月水费', "
                            "'居民', 18, 2.85, 51.3, '001', 12, 3.95, 47.4, '污水', 30, 1.93, 57.9, '水费', 98.7, "
                            "'污水处理费', 57.9, '滞纳金', 1.2)"),
             {{QStringLiteral("d"), QDateTime(QDate(2024, 3, 5), QTime(9, 30))}});

    vars.CurUserName = QStringLiteral("系统管理员");
    vars.CurCompCode = QStringLiteral("01");
    vars.LoginDate = QDate(2024, 3, 5);
    vars.ShowSidePanel = true;
    if (!session.login()) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    TMainDM& dm = *module;
    // The company on the page, and the names of the operator's cache files.
    dm.SY_Company->open();
    for (const auto& [file, code, name] : {std::tuple{"SY_Users_01.dat", "admin", "系统管理员"},
                                           std::tuple{"V_Recorder_01.dat", "zhang", "张三"}}) {
        ClientDataSet list;
        list.addField(QStringLiteral("suUserCode"), FieldType::String, 20);
        list.addField(QStringLiteral("suUserName"), FieldType::String, 50);
        list.createDataSet();
        list.append();
        list.fieldByName(QStringLiteral("suUserCode")).setValue(QString::fromLatin1(code));
        list.fieldByName(QStringLiteral("suUserName")).setValue(QString::fromUtf8(name));
        list.post();
        const QString path = AppPaths(vars.AppPath).commFile(u"admin", QString::fromLatin1(file));
        QDir().mkpath(QFileInfo(path).absolutePath());
        list.saveToFile(path, ClientDataSet::FileFormat::Binary);
    }
    vars.WRInvBegin = 1001, vars.WRInvCurr = 1024, vars.WRInvEnd = 2000;
    vars.CurWRInvCode = QStringLiteral("133010920301");
    AppSettings(vars).SaveInvNoSet();
    const QString pdf = dir.filePath(QStringLiteral("bill.pdf"));
    dm.reportPrinter = std::make_shared<report::QtReportPrinter>(pdf);
    if (!PrintBills(dm, QStringLiteral("20240305001")) || !msg.shown().isEmpty()) {
        std::fprintf(stderr, "printing failed: %s\n", qPrintable(msg.texts().join(u' ')));
        return 1;
    }
    QDir().mkpath(shots.folder());
    const QString png = shots.path(QStringLiteral("bill-page"));
    const int rc = QProcess::execute(QStringLiteral("pdftoppm"),
                                     {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("110"),
                                      QStringLiteral("-singlefile"), pdf, png});
    shots.report(rc == 0, png + QStringLiteral(".png"));
    reportWindows(dm, msg, shots);
    templateWindows(dm, msg, shots);
    return shots.exitCode();
}
