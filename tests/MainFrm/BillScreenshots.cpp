// Prints a water invoice through the bill dialog into a PDF, as the cashier
// would print it, and turns the page into docs/screenshots/bill-page.png
// (poppler's pdftoppm). scripts/screenshots.sh runs it offscreen.
//   bills_screenshots <output folder>

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "ServerTestDb.h"
#include "platform/common/AppPaths.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/ReportPrinter.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

using namespace aq;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bills_screenshots <output folder>\n");
        return 2;
    }
    const QString out = args[1];
    test::ServerTestDb db;
    db.query(QStringLiteral("INSERT INTO TM_BillDetail (ChargeID, BillType, CompCode, SumTotail, ATotail9, ChargeDate, "
                            "ChargeUser, ChargeUser2, CustID, CustName, CustAddress, AreaBook, BillDesc, "
                            "WRCode, WRTon, WRPrice, WRTotail, WRCode1, WRTon1, WRPrice1, WRTotail1, "
                            "PRCode, PRTon, PRPrice, PRTotail) VALUES ('20240305001', 0, '01', 156.6, 0, :d, 'admin', "
                            "'zhang', '0101000123', '王小二', '东风路8号3单元201', '01-01', '2024年2月水费', "
                            "'居民一阶', 18, 2.85, 51.3, '居民二阶', 12, 3.95, 47.4, '污水', 30, 1.93, 57.9)"),
             {{QStringLiteral("d"), QDateTime(QDate(2024, 3, 5), QTime(9, 30))}});

    QTemporaryDir dir;
    CommonVar vars;
    vars.AppPath = dir.path() + u'/';
    vars.CurUserCode = QStringLiteral("admin");
    vars.CurUserName = QStringLiteral("系统管理员");
    vars.CurCompCode = QStringLiteral("01");
    vars.LoginDate = QDate(2024, 3, 5);
    ScriptedMessageSeam msg;
    TMainDM dm(vars, msg, db.factory());
    if (test::connectAsAdmin(dm) != QLatin1String("0")) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    vars.IsConnected = true;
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
    QDir().mkpath(out);
    const QString png = QDir(out).filePath(QStringLiteral("bill-page"));
    const int rc = QProcess::execute(QStringLiteral("pdftoppm"),
                                     {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("110"),
                                      QStringLiteral("-singlefile"), pdf, png});
    std::printf("%s %s.png\n", rc == 0 ? "wrote" : "FAILED", qPrintable(png));
    return rc == 0 ? 0 : 1;
}
