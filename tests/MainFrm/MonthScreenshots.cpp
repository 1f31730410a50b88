// Renders the windows of docs/month.md that belong to the demo company's
// month (scripts/screenshots.sh runs it offscreen): the program as a
// cashier of the demo company sees it, the administrator's system menu with
// the carry-forward, and the month's reports of the report centre with the
// collection report's print preview. The database is a fresh demo company
// on a temporary SQLite file; its month is made through the server's
// procedures, as the windows make it. Not a test.
//   month_screenshots <output folder>
// month-cashier.png, month-system-menu.png, month-collection-report.png,
// month-collection-preview.png, month-arrears-report.png

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/RP_CustReportsFrm.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/MainFrm.h"
#include "MainFrm/ServerConnections.h"
#include "MainFrm/admin/SY_ParamsDlgFrm.h"
#include "ScreenshotSupport.h"
#include "ServerTestDb.h"
#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/schema/DemoData.h"
#include "platform/common/IniFile.h"
#include "platform/common/Secrets.h"
#include "platform/grid/DBGrid.h"
#include "platform/report/ReportPreview.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

using namespace aq;

namespace {

// makeMonth gives this password to the staff accounts; the cashier connections and the login
// prompt in main then use it, so all three places must agree.
const QString kStaffPassword = QStringLiteral("Demo-Staff-1");

// Runs twenty rounds of the event loop with 10 ms pauses, about 200 ms in all, so that layout,
// paint and short timers finish before a window is grabbed.
void settle()
{
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

// A few days of the demo company's month: issued water fees of two books,
// collected by the three cashiers at the counter, the rest left unpaid.
bool makeMonth(const test::TestDb& db)
{
    // The hash is computed once and written to the whole staff; admin and system keep the
    // passwords they were seeded with, which is why main answers the prompt differently for admin.
    db.exec(QStringLiteral("UPDATE SY_Users SET suPassword = :p WHERE suUserCode <> 'admin' AND suUserCode <> 'system'"),
            {{QStringLiteral("p"), server::hashPassword(kStaffPassword, true)}});
    const QDate today = QDate::currentDate();
    // The period is stored as one number, year * 100 + month: March 2024 becomes 202403.
    const int period = today.year() * 100 + today.month();
    // One amount for each customer. The limit of ten in the read loop below keeps the index n
    // inside this array, so both must change together.
    const char* const amounts[] = {"58.80", "42.00", "112.00", "35.70", "64.40", "29.40", "140.50", "47.60", "33.60", "81.20"};
    QList<int> rows;
    int n = 0;
    QSqlQuery customers = db.exec(QStringLiteral("SELECT F.CustID, F.FullName, F.AreaBook, F.Address, F.Phone, M.MeterNo "
                                                 "FROM CM_Files F JOIN CM_Meters M ON M.CustID = F.CustID AND M.IsDefault = 1 "
                                                 "WHERE F.AreaBook IN ('01-001', '02-001') ORDER BY F.CustID"));
    // The customers are copied out first, so that no select is still being read while the inserts
    // run. The list also serves the payments, where found[i] and rows[i] belong together.
    QList<QVariantList> found;
    while (customers.next() && found.size() < 10)
        found << QVariantList{customers.value(0), customers.value(1), customers.value(2), customers.value(3),
                              customers.value(4), customers.value(5)};
    for (const QVariantList& c : found) {
        // n moves on here, before the readings are worked out, so it counts from 1 below. The
        // third customer gets 112.00, a consumption of 3 * 7 = 21 and a reading of 100 + 21 = 121.
        const Decimal amount = Decimal::fromString(QString::fromLatin1(amounts[n++]));
        db.exec(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, AreaBook, CompCode, FullName, Address, "
                               "Phone, Recorder, LastTon, ThisTon, RecordTon, CountTon, Recorded, Audited, Charged, Banked, "
                               "WRTotail, SumTotail) VALUES (:ym, :m, :c, :b, '00', :n, :a, :p, 'cb01', 100, :t, :q, :q, 1, "
                               "1, 0, 0, :s, :s)"),
                {{QStringLiteral("ym"), period},
                 {QStringLiteral("m"), c[5]},
                 {QStringLiteral("c"), c[0]},
                 {QStringLiteral("b"), c[2]},
                 {QStringLiteral("n"), c[1]},
                 {QStringLiteral("a"), c[3]},
                 {QStringLiteral("p"), c[4]},
                 {QStringLiteral("t"), 100 + n * 7},
                 {QStringLiteral("q"), n * 7},
                 {QStringLiteral("s"), QVariant::fromValue(amount)}});
        // Nothing else writes to the table meanwhile, so the highest RecNo is the row just
        // inserted.
        rows << db.scalar(QStringLiteral("SELECT MAX(RecNo) FROM RE_DATA")).toInt();
    }
    // Seven of them paid at the counter, by three cashiers.
    const char* const cashiers[] = {"sf01", "sf02", "sf03"};
    // The cashiers take turns: sf01 collects rows 0, 3 and 6, sf02 rows 1 and 4, sf03 rows 2 and
    // 5. With ten customers the last three (47.60, 33.60 and 81.20) stay open for the arrears
    // report. Fewer rows end the loop early.
    for (int i = 0; i < 7 && i < rows.size(); ++i) {
        LocalConnection c(db.location());
        // Each payment has its own connection, login and station address, the last ending in 10 to
        // 16. A login result other than "0" gives up the whole month, and main then ends with 1.
        if (test::TestDb::login(c, QString::fromLatin1(cashiers[i % 3]), kStaffPassword,
                                QStringLiteral("02-00-00-00-00-1%1").arg(i)) != QLatin1String("0"))
            return false;
        // The amount paid is read back from the row, so the payment matches what the database
        // holds and not the literal above.
        const QString paid = db.scalar(QStringLiteral("SELECT SumTotail FROM RE_DATA WHERE RecNo = :r"),
                                       {{QStringLiteral("r"), rows[i]}})
                                 .toString();
        const QString cust = found[i][0].toString().trimmed();
        c.callProcedure(QStringLiteral("TM_RemitDATA"),
                        {QString::fromLatin1(cashiers[i % 3]), QDate::currentDate().toString(Qt::ISODate), cust,
                         QString::number(rows[i]), paid, 0, QVariant(), QStringLiteral("001"), QString(), QString()});
        // Logged off, as the cashier leaves the counter.
        c.callMethod(QStringLiteral("AddSysLogs"),
                     {0, QString::fromLatin1(cashiers[i % 3]), QStringLiteral("1020"), QString(), QString(),
                      QStringLiteral("退出系统")},
                     nullptr);
    }
    return true;
}

} // namespace

// Sets up the database, then the settings file, then the message seam, and only then the main
// window, as each step relies on those before it. One frame serves both accounts: sf01 logs in
// first, and a second login turns it into the administrator's window for the remaining pictures.
int main(int argc, char** argv)
{
    aq::test::ScreenshotProgram shots(argc, argv);
    shots.takeFolderOr(QStringLiteral("."));
    // Set before db is constructed below, so that the choice of SQLite is already in place. The
    // key file likewise goes into the temporary folder, which is removed at the end.
    qputenv("AQ_TEST_DB", "sqlite");
    QTemporaryDir dir;
    setSecretKeyFile(dir.filePath(QStringLiteral("keys/login.key")));
    test::TestDb db;
    // The order of the two calls matters: makeMonth reads customers and logs in cashiers that the
    // seeding creates. If seeding fails, it is not run.
    if (!server::seedDemoData(db.db(), server::Dialect::forBackend(db.config().backend)) || !makeMonth(db)) {
        std::printf("FAILED to make the demo month\n");
        return 1;
    }
    CommonVar vars;
    // The closing slash is needed because the settings file's name is appended to the path
    // directly.
    vars.AppPath = dir.path() + u'/';
    vars.ClientVersion = QStringLiteral("01.00.00.00");
    IniFile ini(vars.AppPath + AppSettings::fileName());
    ini.writeString(u"ServerObj", u"serverName", QStringLiteral("127.0.0.1"));
    ini.writeString(u"ServerObj", u"serverPort", QStringLiteral("0"));
    // Points the program at the very database filled above. The settings must be written before
    // FormCreate logs in.
    ini.writeString(u"ServerObj", u"LocalDatabase", db.location());
    ScriptedMessageSeam msg;
    QString user = QStringLiteral("sf01");
    // The handler holds user by reference, so changing that variable later decides who the next
    // login prompt is filled in for. Dialogs other than the prompt are rejected.
    msg.setDialogHandler([&](QDialog& d) {
        if (d.objectName() != QLatin1String("LoginPrompt"))
            return int(QDialog::Rejected);
        d.findChild<QLineEdit*>(QStringLiteral("edtUserCode"))->setText(user);
        d.findChild<QLineEdit*>(QStringLiteral("edtPass"))
            ->setText(user == QLatin1String("admin") ? QString::fromLatin1(test::TestDb::kAdminPassword) : kStaffPassword);
        return int(QDialog::Accepted);
    });
    TMainFrm frame(vars, msg, makeServerConnectionFactory());
    frame.setTerminateHook([] {});
    registerAdminDialogs(frame);
    if (!frame.FormCreate(nullptr)) {
        // The seam collects messages instead of showing them, so they are printed here to tell why
        // the login failed.
        std::printf("FAILED to log in: %s\n", qPrintable(msg.texts().join(u'|')));
        return 1;
    }
    frame.resize(1100, 640);
    frame.show();
    settle();
    {
        // The window with the cashier's counter menu open under its title.
        QPixmap shot = frame.grab();
        // An open menu is a window of its own and does not appear in frame.grab(). It is therefore
        // grabbed separately and painted into the picture of the frame.
        QMenu* counter = frame.topMenu(50);
        QMenuBar* bar = frame.menuBar();
        counter->popup(frame.mapToGlobal(QPoint(0, 0)));
        settle();
        const QPixmap menu = counter->grab();
        counter->hide();
        QPainter paint(&shot);
        // The title's rectangle is in menu bar coordinates; mapping its lower left corner to the
        // frame puts the menu where it would drop down. Where it popped up on the screen does not
        // matter.
        paint.drawPixmap(bar->mapTo(&frame, bar->actionGeometry(counter->menuAction()).bottomLeft()), menu);
        // The painter must let go of the pixmap before it is saved.
        paint.end();
        const QString path = shots.path(QStringLiteral("month-cashier.png"));
        shots.report(shot.save(path), path);
    }

    user = QStringLiteral("admin");
    // Logs in again through the same prompt handler, which now finds admin in user and enters the
    // administrator's password.
    frame.action(QStringLiteral("SY_ReLogin"))->trigger();
    if (QMenu* system = frame.topMenu(10)) {
        system->popup(frame.mapToGlobal(QPoint(0, 24)));
        settle();
        shots.save(*system, "month-system-menu.png");
        system->hide();
    }

    // The month's reports of the report centre, for the whole month.
    const QDate today = QDate::currentDate();
    // The range runs from the first of the month to today: on 15 March it is 1 to 15 March.
    const QDate first(today.year(), today.month(), 1);
    for (const auto& [name, file] : {std::pair{"收费明细表", "month-collection-report.png"},
                                     std::pair{"欠费明细表", "month-arrears-report.png"}}) {
        // The report is chosen through this shared variable, so it is set before the window is
        // constructed.
        vars.CurReportName = QString::fromUtf8(name);
        TRP_CustReportsFrm w(*frame.MainDM(), msg);
        w.resize(1100, 520);
        w.show();
        settle();
        for (QDateEdit* d : w.findChildren<QDateEdit*>())
            d->setDate(d->objectName().compare(QLatin1String("BeginDate"), Qt::CaseInsensitive) == 0 ? first : today);
        // Runs after the dates are set, and the columns are fitted only once the rows are there to
        // measure.
        w.btnExecClick();
        w.dxDBGrid1->bestFitAll();
        settle();
        shots.save(w, file);
        if (QLatin1String(file) == QLatin1String("month-collection-report.png")) {
            // Replaces the login handler. The preview is shown and saved inside the handler, while
            // the dialog is sure to exist; the rejection then lets actPrintExecute return.
            msg.setDialogHandler([&](QDialog& d) {
                if (auto* preview = qobject_cast<report::ReportPreviewDialog*>(&d)) {
                    preview->resize(900, 700);
                    preview->show();
                    settle();
                    shots.save(*preview, "month-collection-preview.png");
                }
                return int(QDialog::Rejected);
            });
            w.actPrintExecute();
        }
    }
    return shots.exitCode();
}
