// Renders the system log window, its clearing dialog, the data dictionary
// and the company editor against an in-process server on a temporary SQLite
// database, into PNG files for docs/screenshots (scripts/screenshots.sh runs
// it offscreen); not a test.
//   admintools_screenshots <output folder>
// log-window.png, clear-logs.png, data-dictionary.png, company-editor.png,
// month-periods.png, month-close-wizard.png, carry-forward.png

#include "../ScreenshotSession.h"
#include "../ScreenshotSupport.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/admin/SY_ClearLogsDlgFrm.h"
#include "MainFrm/admin/SY_CompanyDlg.h"
#include "MainFrm/admin/SY_DataDictsFrm.h"
#include "MainFrm/admin/SY_IniDataDlgFrm.h"
#include "MainFrm/admin/SY_LogFrm.h"
#include "MainFrm/admin/SY_MonthCheckFrm.h"
#include "MainFrm/admin/SY_MonthCheckWizardFrm.h"
#include "platform/dataset/ClientDataSet.h"

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

using namespace aq;

namespace {

// Prepares log entries and company details, logs in, and photographs seven admin windows in turn,
// setting each up by direct calls to its fields and handlers. Dates are worked out from today, so
// the log and the periods always fall around the current month. The period rows are added only
// just before the two windows that show them, and the current company is switched to 01 for those
// windows and then back to 00. Every window borrows the session's data module and message seam and
// is gone before the session ends.
void seed(test::ServerTestDb& db) {
    // The day is a day of the current month and the hour gets 12 minutes added: day 3, hour 8
    // becomes the 3rd at 08:12. Days 3 to 5 exist in every month.
    const struct {
        int type;
        int day;
        int hour;
        const char* user;
        int fun;
        const char* text;
    } entries[] = {
        {0, 3, 8, "admin", 1007, "登录系统"},
        {0, 3, 9, "admin", 1004, "进入窗口:权限管理"},
        {0, 3, 9, "admin", 1004002, "修改操作员[用户管理] 之 操作员代码:zhang"},
        {2, 4, 10, "zhang", 1005, "修改参数设置:修改抄表日原字段值：[1],改为新值:[5]"},
        {1, 4, 11, "zhang", 1014002, "锁定客户端:PC-CASHIER2(10.0.0.12)"},
        {0, 5, 14, "admin", 1003002, "清除日志"},
        {0, 5, 16, "zhang", 1020, "退出系统"},
    };
    const QDate month = QDate::currentDate();
    for (const auto& e : entries)
        db.query(QStringLiteral(
                     "INSERT INTO SY_Logs (slType, slDate, slUserCode, slFunCode, slSeteName, slWorkIP, "
                     "slDesc) VALUES (:t, :d, :u, :f, 'PC-OFFICE1', '10.0.0.21', :x)"),
                 {{QStringLiteral("t"), e.type},
                  {QStringLiteral("d"),
                   QDateTime(QDate(month.year(), month.month(), 1).addDays(e.day - 1), QTime(e.hour, 12))},
                  {QStringLiteral("u"), QString::fromLatin1(e.user)},
                  {QStringLiteral("f"), e.fun},
                  {QStringLiteral("x"), QString::fromUtf8(e.text)}});
    // The main function puts the same 9 into vars.DBVerType, so the database and the session
    // agree; change both together.
    db.query(QStringLiteral("UPDATE SY_Versions SET VerType = 9 WHERE RecNo = 1"));
    db.query(QStringLiteral("UPDATE SY_Company SET coAddress = '滨江路88号', coTel = '0571-88880000', "
                            "coBank = '工商银行城东支行', coBankAccount = '1202020109000012345', "
                            "coDesc = '城东片区供水与收费' WHERE coCompanyCode = '01'"));
}

} // namespace

int main(int argc, char** argv) {
    test::ScreenshotProgram shots(argc, argv);
    shots.takeFolderOr(QStringLiteral("."));
    test::ScreenshotSession session;
    auto& [db, dir, vars, msg, module] = session;
    if (db.skipped)
        return 1;
    seed(db);
    vars.CurUserName = QStringLiteral("管理员");
    vars.LoginDate = QDate::currentDate();
    vars.ShowSidePanel = true;
    vars.DBVerType = 9;
    // The login comes after the seeding and the session values; if it fails, the program ends
    // before any window is built.
    if (!session.login())
        return 1;
    TMainDM& dm = *module;
    // The result is dropped: the procedure is called for what it does on the server, ahead of the
    // dictionary window that looks up SY_Logs below.
    dm.connection().callProcedure(QStringLiteral("SY_GetTables"), {});
    {
        TSY_LogFrm logs(dm, msg);
        // The window is a local object, so it must not delete itself when closed.
        logs.setAttribute(Qt::WA_DeleteOnClose, false);
        logs.setProperty("Tag", 1003);
        logs.show();
        QApplication::processEvents();
        logs.resize(1000, 460);
        const QDate first(vars.LoginDate.year(), vars.LoginDate.month(), 1);
        logs.deStart->setDate(first);
        // The last day is the first of the next month less one day, which suits any month length:
        // from 1 February 2024 this gives 29 February. The range therefore covers all the seeded
        // entries.
        logs.deEnd->setDate(first.addMonths(1).addDays(-1));
        logs.actFindExecute();
        shots.save(logs, "log-window.png");
    }
    {
        TSY_ClearLogsDlgFrm clear(dm, msg);
        // Fixed values, so these fields look the same whatever the day. The dialog is only shown
        // and never confirmed, so no log is cleared.
        clear.seYear->setValue(2004);
        clear.seMonth->setValue(9);
        clear.edFolder->setText(QStringLiteral("/srv/aquabill/Logs"));
        clear.show();
        shots.save(clear, "clear-logs.png");
    }
    {
        TSY_DataDictsFrm dicts(dm, msg);
        dicts.setAttribute(Qt::WA_DeleteOnClose, false);
        dicts.setProperty("Tag", 1002);
        dicts.show();
        QApplication::processEvents();
        dicts.resize(1000, 480);
        dicts.cdsMaster->locate(QStringLiteral("stTableName"), {QStringLiteral("SY_Logs")});
        // Locating the table moves only the dataset, so the click handler is called to bring the
        // rest of the window to it.
        dicts.dxDBTreeMasterClick();
        shots.save(dicts, "data-dictionary.png");
    }
    {
        TSY_CompanyDlg company(dm, msg);
        company.show();
        QApplication::processEvents();
        company.cdsTree->locate(QStringLiteral("CompanyCode"), {QStringLiteral("01")});
        company.treeClicked();
        shots.save(company, "company-editor.png");
    }
    {
        // Three periods of company 01: closed, current, defined.
        const int period = vars.LoginDate.year() * 100 + vars.LoginDate.month();
        const QDate first(vars.LoginDate.year(), vars.LoginDate.month(), 1);
        // The condition names only the company, so this must run before the two inserts below;
        // afterwards it would give the closed and the coming period the current month's dates as
        // well.
        db.query(QStringLiteral("UPDATE SY_MonthCheck SET BeginDate = :b, EndDate = :e, StartDate = :b, StartUser = 'admin' "
                                "WHERE CompCode = '01'"),
                 {{QStringLiteral("b"), first.startOfDay()}, {QStringLiteral("e"), first.addMonths(1).addDays(-1).startOfDay()}});
        // Stepping by months carries the year: from January 2024 the period before is 2023 and
        // 202312, where taking 1 from 202401 would give 202400.
        const QDate before = first.addMonths(-1), after = first.addMonths(1);
        // The closed period is started and checked, and ends the day before the current one
        // begins, so the periods join without a gap.
        db.query(QStringLiteral("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, BeginDate, EndDate, IsStart, StartDate, "
                                "StartUser, IsCheck, CheckDate, CheckUser, BackDesc) VALUES ('01', :y, :ym, :b, :e, 1, :b, "
                                "'admin', 1, :e, 'admin', '')"),
                 {{QStringLiteral("y"), before.year()}, {QStringLiteral("ym"), before.year() * 100 + before.month()},
                  {QStringLiteral("b"), before.startOfDay()}, {QStringLiteral("e"), first.addDays(-1).startOfDay()}});
        // Neither started nor checked, so its start and check dates and users are left out.
        db.query(QStringLiteral("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, BeginDate, EndDate, IsStart, IsCheck, "
                                "BackDesc) VALUES ('01', :y, :ym, :b, :e, 0, 0, '下月')"),
                 {{QStringLiteral("y"), after.year()}, {QStringLiteral("ym"), after.year() * 100 + after.month()},
                  {QStringLiteral("b"), after.startOfDay()}, {QStringLiteral("e"), after.addMonths(1).addDays(-1).startOfDay()}});
        // One unaudited row for company 01, keyed by the same year and month that the wizard below
        // is given.
        db.query(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, AreaBook, CompCode, Audited) "
                                "VALUES (:ym, 'M1', 'C1', '01-01', '01', 0)"),
                 {{QStringLiteral("ym"), period}});
        // Set before the window is built, so that it opens as a session of company 01, whose
        // periods were just written.
        vars.CurCompCode = QStringLiteral("01");
        TSY_MonthCheckFrm periods(dm, msg);
        periods.setAttribute(Qt::WA_DeleteOnClose, false);
        periods.setProperty("Tag", 1016);
        periods.show();
        QApplication::processEvents();
        periods.resize(1000, 360);
        shots.save(periods, "month-periods.png");

        TSY_MonthCheckWizardFrm wizard(dm, msg);
        // Company, period and end date are handed over before show, as the wizard is opened here
        // directly and not from the periods window.
        wizard.PeriodCompCode = QStringLiteral("01");
        wizard.PeriodYearMonth = QString::number(period);
        wizard.setEndDate(first.addMonths(1).addDays(-1));
        wizard.show();
        QApplication::processEvents();
        // Moves one step on, so the picture shows the page after the opening one.
        wizard.actNextStepExecute();
        shots.save(wizard, "month-close-wizard.png");
        // Back to company 00, so that the carry-forward dialog does not open as a session of the
        // branch.
        vars.CurCompCode = QStringLiteral("00");
    }
    {
        TSY_IniDataDlgFrm carry(dm, msg);
        // Ticked before the dialog is shown, so the picture has a chosen company; the dialog is
        // never confirmed.
        carry.tickCompany(QStringLiteral("01"), true);
        carry.show();
        shots.save(carry, "carry-forward.png");
    }
    return shots.exitCode();
}
