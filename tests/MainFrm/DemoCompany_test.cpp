// The demo company a new utility starts from, end to end on both backends
// through the program as a client of an application server: each group's
// operator logs in, finds its work in the menus, may change its own
// password and hand the workstation over; the administrator finds the
// carry-forward in the system menu; a field worker raises a meter change
// that a supervisor audits.

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/RP_CustReportsFrm.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/MainFrm.h"
#include "MainFrm/ServerConnections.h"
#include "MainFrm/admin/SY_ParamsDlgFrm.h"
#include "MainFrm/customers/MeterOrderDlgFrms.h"
#include "MainFrm/customers/MeterOrderFrms.h"
#include "ServerTestDb.h"
#include "platform/appserver/db/Dialect.h"
#include "platform/appserver/schema/DemoData.h"
#include "platform/common/IniFile.h"
#include "platform/common/Secrets.h"
#include "platform/grid/DBGrid.h"
#include "tests/support/MoneyFixture.h"
#include "tests/support/Session.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace aq;

namespace {

// Shared by the staff accounts; SetUp() stores its hash for everyone but admin and system, and
// loginAs() types it.
const QString kStaffPassword = QStringLiteral("Demo-Staff-1");

// Gives a test the demo database with staff who can log in, a directory of its own for the
// program's files, and a message seam that answers dialogs in place of an operator.
class DemoCompany : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A PostgreSQL run without its connection setting is skipped, not failed. The macro
        // returns from SetUp(), so db is still null when TearDown() runs, which therefore must not
        // use it.
        if (qEnvironmentVariable("AQ_TEST_DB") == QLatin1String("postgres") && qEnvironmentVariableIsEmpty("AQ_TEST_PG"))
            GTEST_SKIP() << "AQ_TEST_PG is not set";
        db = std::make_unique<test::TestDb>();
        // The seed is written in the dialect of the backend in use, so the same demo data reaches
        // SQLite and PostgreSQL.
        ASSERT_TRUE(server::seedDemoData(db->db(), server::Dialect::forBackend(db->config().backend)));
        // What the administrator does first in 权限管理: passwords for the staff.
        db->exec(QStringLiteral("UPDATE SY_Users SET suPassword = :p WHERE suUserCode <> 'admin' AND suUserCode <> 'system'"),
                 {{QStringLiteral("p"), server::hashPassword(kStaffPassword, true)}});
        // Ends in a slash because file names are appended to it directly, as with Aquabill.ini
        // below.
        vars.AppPath = dir.path() + u'/';
        vars.ClientVersion = QStringLiteral("01.00.00.00");
        // The key file goes into the temporary directory, so a test neither reads nor changes one
        // that belongs to the machine.
        setSecretKeyFile(dir.filePath(QStringLiteral("keys/login.key")));
    }
    // The key file path is set by a free function and would outlive the fixture, pointing into a
    // directory that is about to be deleted.
    void TearDown() override { setSecretKeyFile(QString()); }

    /// The operator the next login prompt is answered with.
    void loginAs(const QString& user)
    {
        // The handler stays in place until the next call replaces it, so loginAs() has to come
        // before the step that brings up the prompt. The user is captured by value because the
        // handler runs long after this function has returned.
        msg.setDialogHandler([this, user](QDialog& d) {
            shownDialogs << d.objectName();
            // Dialogs other than the login are noted and turned down, so a test can open one just
            // to see that it comes up, without it changing anything.
            if (d.objectName() != QLatin1String("LoginPrompt"))
                return int(QDialog::Rejected);
            d.findChild<QLineEdit*>(QStringLiteral("edtUserCode"))->setText(user);
            // The administrator keeps the password the test database gave it, since SetUp() left
            // that account out.
            d.findChild<QLineEdit*>(QStringLiteral("edtPass"))
                ->setText(user == QLatin1String("admin") ? QString::fromLatin1(test::TestDb::kAdminPassword)
                                                         : kStaffPassword);
            return int(QDialog::Accepted);
        });
    }

    /// The captions of the visible entries of a top-level menu; empty when
    /// the menu itself is hidden.
    static QStringList shown(TMainFrm& frame, int menu)
    {
        QStringList out;
        QMenu* m = frame.topMenu(menu);
        // A menu that does not exist counts as a hidden one, so callers may ask for any number.
        if (!m || !m->menuAction()->isVisible())
            return out;
        // Separators and entries that open a submenu are left out, and submenus are not searched.
        // A menu that shows nothing else thus comes out empty, as if it were hidden.
        for (QAction* a : m->actions())
            if (a->isVisible() && !a->isSeparator() && !a->menu())
                out << a->text();
        return out;
    }

    std::unique_ptr<test::TestDb> db;
    QTemporaryDir dir;
    CommonVar vars;
    ScriptedMessageSeam msg;
    // Object names in the order the dialogs came up, the login prompt included; clear it before
    // the step whose dialogs are to be compared.
    QStringList shownDialogs;
};

TEST_F(DemoCompany, EachGroupFindsItsWorkCanChangeItsPasswordAndHandOver)
{
    test::TestServer server(*db);
    // The program learns where its server is from this file, so it has to be written before
    // FormCreate() logs in.
    IniFile ini(vars.AppPath + QStringLiteral("Aquabill.ini"));
    ini.writeString(u"ServerObj", u"serverName", QStringLiteral("127.0.0.1"));
    ini.writeString(u"ServerObj", u"serverPort", QString::number(server.port()));
    // The first login takes place inside FormCreate(), hence the answer is prepared before the
    // frame is made.
    loginAs(QStringLiteral("sf01"));
    auto frame = std::make_unique<TMainFrm>(vars, msg, makeServerConnectionFactory());
    registerAdminDialogs(*frame);
    // Replaces the ending of the program, which would take the test process with it.
    frame->setTerminateHook([] {});
    ASSERT_TRUE(frame->FormCreate(nullptr)) << msg.texts().join(u'|').toStdString();

    // Captions are compared as text() returns them, so the mark of the shortcut key in 退出系统(&X)
    // belongs to the string.
    const QString editPass = QStringLiteral("更改密码"), reLogin = QStringLiteral("重新登陆"),
                  exit = QStringLiteral("退出系统(&X)");
    struct Case {
        const char* user;
        QStringList system;       // the system menu as the operator sees it
        QList<int> menus;         // top-level menus shown
        QStringList reached;      // some of its work, by caption, anywhere in the menus
        QStringList notReached;   // what belongs to others
    };
    // The system menu is compared in full and in order, the other work by a sample. notReached
    // guards the border between groups: the cashier must not see 红字冲销, the reader not 签发入帐, and
    // the supervisor not 权限管理.
    const Case cases[] = {
        {"sf01", {editPass, reLogin, exit}, {10, 20, 50, 53, 99, 0},
         {QStringLiteral("营业收费"), QStringLiteral("结帐处理"), QStringLiteral("收费历史查询"), QStringLiteral("预存款"),
          QStringLiteral("用户综合查询")},
         {QStringLiteral("红字冲销"), QStringLiteral("手工抄表"), QStringLiteral("权限管理")}},
        {"cb01", {editPass, reLogin, exit}, {10, 20, 30, 0},
         {QStringLiteral("手工抄表"), QStringLiteral("抄表机数据下载"), QStringLiteral("抄表机数据上传"),
          QStringLiteral("数据检查")},
         {QStringLiteral("签发入帐"), QStringLiteral("营业收费")}},
        {"gc01", {editPass, reLogin, exit}, {10, 20, 0},
         {QStringLiteral("更换水表"), QStringLiteral("拆表管理"), QStringLiteral("水表复装"), QStringLiteral("销户管理")},
         {QStringLiteral("营业收费"), QStringLiteral("手工抄表")}},
        {"zg01", {QStringLiteral("待办事宜"), QStringLiteral("月结管理"), editPass, reLogin, exit},
         {10, 20, 30, 40, 50, 52, 53, 99, 0},
         {QStringLiteral("红字冲销"), QStringLiteral("异常审核"), QStringLiteral("签发入帐"), QStringLiteral("代扣作帐"),
          QStringLiteral("更换水表")},
         {QStringLiteral("权限管理"), QStringLiteral("数据结转")}},
    };
    // The first operator is already logged in by FormCreate(); the others follow through the
    // re-login.
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        if (!first) {
            // Handing over: the next operator logs in on the same window.
            loginAs(QString::fromLatin1(c.user));
            // The frame is kept, so the menus must be redrawn for the new operator's rights;
            // entries left over from the one before would show up in the checks below.
            frame->action(QStringLiteral("SY_ReLogin"))->trigger();
        }
        first = false;
        // Stops here if the login failed, as the menus would still be those of another operator.
        ASSERT_EQ(vars.CurUserCode, QString::fromLatin1(c.user)) << msg.texts().join(u'|').toStdString();
        EXPECT_EQ(shown(*frame, 10), c.system);
        QStringList all;
        // Menus 60 and 80 appear in none of the four rows, so they are checked to be hidden from
        // each of these operators.
        for (int menu : {10, 20, 30, 40, 50, 52, 53, 60, 80, 99, 0}) {
            const QStringList items = shown(*frame, menu);
            EXPECT_EQ(!items.isEmpty(), c.menus.contains(menu)) << "menu " << menu;
            all += items;
        }
        for (const QString& s : c.reached)
            EXPECT_TRUE(all.contains(s)) << s.toStdString();
        for (const QString& s : c.notReached)
            EXPECT_FALSE(all.contains(s)) << s.toStdString();
        // Its own password: the dialog opens for it.
        shownDialogs.clear();
        // The list was cleared first because the login prompt is in it too. The handler turns the
        // dialog down, so the password stays as it is.
        frame->action(QStringLiteral("SY_EditPass"))->trigger();
        EXPECT_EQ(shownDialogs, QStringList{QStringLiteral("UpdatePassDlg")}) << msg.texts().join(u'|').toStdString();
    }

    // The administrator runs the carry-forward from the system menu.
    loginAs(QStringLiteral("admin"));
    frame->action(QStringLiteral("SY_ReLogin"))->trigger();
    ASSERT_EQ(vars.CurUserCode, QStringLiteral("admin"));
    const QStringList system = shown(*frame, 10);
    // 数据结转 has to follow 月结管理 directly.
    EXPECT_EQ(system.indexOf(QStringLiteral("数据结转")), system.indexOf(QStringLiteral("月结管理")) + 1);
    shownDialogs.clear();
    // Found by its caption, the way the administrator would, so the test also covers the link from
    // the menu entry to its dialog.
    for (QAction* a : frame->topMenu(10)->actions())
        if (a->text() == QStringLiteral("数据结转"))
            a->trigger();
    EXPECT_EQ(shownDialogs, QStringList{QStringLiteral("SY_IniDataDlgFrm")}) << msg.texts().join(u'|').toStdString();
}

// An operator's own session of the program's data module, on the test's
// database, with the caches its login writes.
class StaffSession {
public:
    // Goes through the steps of a login in their order: operator and company, data module,
    // connection, login check, rights, parameters, caches. A refused login does not stop it, so a
    // test has to look at answer before relying on the session.
    StaffSession(const test::TestDb& db, CommonVar& vars, MessageSeam& msg, const QString& user)
        : m_config(db.config()), m_registry(server::Registry::standard())
    {
        // vars belongs to the test and is overwritten here, so it describes the operator of the
        // session made last. Two sessions on the same vars should not be used side by side.
        vars.CurUserCode = user;
        vars.CurCompCode = QStringLiteral("00");
        vars.CompParentNo = 0;
        vars.LoginDate = QDate::currentDate();
        // The target is ignored: whatever the data module wants to reach, it gets a connection to
        // the test's database made from this object's settings and registry.
        dm = std::make_unique<TMainDM>(vars, msg, [this](const ConnectionTarget&) -> std::unique_ptr<ProviderConnection> {
            return std::make_unique<test::TestServerConnection>(m_config, m_settings, m_registry);
        });
        dm->CB_SY.setConnection(ConnectionBroker::Use::DCOM_SY);
        dm->ConnectBroker();
        answer = dm->callMethod(QStringLiteral("UserLoginCheck"), {user, kStaffPassword, QString(), QString(), QString(),
                                                                   QString()})
                     .toString();
        vars.IsConnected = true;
        // Loads the operator's rights into the data module, where HaveFuncCode() looks them up.
        dm->loadRights(dm->connection().callProcedure(QStringLiteral("SY_GetUserFuncList"), {user}).data);
        // Closed and opened again so that the parameters are read anew through this operator's
        // connection.
        dm->SY_Params->close();
        dm->SY_Params->open();
        cachesWritten = test::writeLoginCaches(*dm, vars);
    }
    std::unique_ptr<TMainDM> dm;
    // What the login check returned; "0" means accepted.
    QString answer;
    // False until the constructor has reached its last step; the forms are opened after it has
    // been checked.
    bool cachesWritten = false;

private:
    server::DbConfig m_config;
    server::ServerSettings m_settings;
    server::Registry m_registry;
};

TEST_F(DemoCompany, AFieldWorkersMeterChangeIsAuditedByTheSupervisor)
{
    const QString meter = QStringLiteral("0100100101");
    {
        // The block ends the worker's session before the supervisor's begins, as both write the
        // operator into the same vars.
        StaffSession worker(*db, vars, msg, QStringLiteral("gc01"));
        ASSERT_EQ(worker.answer, QStringLiteral("0"));
        ASSERT_TRUE(worker.cachesWritten);
        TCM_MeChangeDlgFrm dlg(*worker.dm, msg);
        dlg.EditMode = QStringLiteral("A");
        dlg.show();
        QCoreApplication::processEvents();
        dlg.DBEdit1->setText(meter);
        // Stands for the key press that finishes the input; it makes the dialog look up the meter
        // and fill in its customer.
        dlg.DBEdit1KeyPress();
        // The meter 0100100101 belongs to customer 01001001. trimmed() drops any padding the
        // stored value may have.
        ASSERT_EQ(dlg.FDataSet->fieldByName(QStringLiteral("CustID")).asString().trimmed(), QStringLiteral("01001001"))
            << msg.texts().join(u'|').toStdString();
        // The field workers of the company are the ones to choose from.
        auto* who = dlg.findChild<QComboBox*>(QStringLiteral("ChangeUser"));
        ASSERT_NE(who, nullptr);
        const int at = who->findData(QStringLiteral("gc01"));
        // findData() gives -1 when the code is not in the list, and choosing -1 would clear the
        // box without a word.
        ASSERT_GE(at, 0) << "the field worker is in the list";
        who->setCurrentIndex(at);
        dlg.findChild<QLineEdit*>(QStringLiteral("NewProductNo"))->setText(QStringLiteral("QY-NEW-1"));
        dlg.findChild<QComboBox*>(QStringLiteral("ChangeReason"))->setCurrentText(QStringLiteral("故障检修"));
        dlg.CheckBox1->setChecked(false);
        dlg.actPostExecute();
        ASSERT_EQ(dlg.result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
    }
    // The change is on record but still waits: Audited is 0, and it carries the worker who was
    // chosen in the dialog.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT ChangeUser FROM CM_MeChange WHERE MeterNo = :m AND Audited = 0"),
                         {{QStringLiteral("m"), meter}})
                  .toString()
                  .trimmed(),
              QStringLiteral("gc01"));
    // The worker may not audit it; the supervisor does, from the list.
    {
        StaffSession supervisor(*db, vars, msg, QStringLiteral("zg01"));
        ASSERT_EQ(supervisor.answer, QStringLiteral("0"));
        EXPECT_TRUE(supervisor.dm->HaveFuncCode(2017004));
        auto list = std::make_unique<TCM_MeChangeFrm>(*supervisor.dm, msg);
        list->show();
        QCoreApplication::processEvents();
        list->cdsDetail->refresh();
        const int sel = list->cdsDetail->fieldIndex(QStringLiteral("Selected"));
        // Ticks the rows through the Selected column, which is what the audit goes by.
        for (int r = 0; r < list->cdsDetail->recordCount(); ++r)
            list->cdsDetail->setValueAt(r, sel, true);
        // A single row means the audit covers this change and nothing else.
        ASSERT_EQ(list->cdsDetail->recordCount(), 1);
        list->actAuditExecute();
    }
    // The new number is now on the meter itself, not just in the order the worker filled in.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT ProductNo FROM CM_Meters WHERE MeterNo = :m"), {{QStringLiteral("m"), meter}})
                  .toString()
                  .trimmed(),
              QStringLiteral("QY-NEW-1"))
        << msg.texts().join(u'|').toStdString();
    // Auditor and worker are kept apart: ChangeUser was gc01, AuditUser is zg01.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT AuditUser FROM CM_MeChange WHERE MeterNo = :m"), {{QStringLiteral("m"), meter}})
                  .toString()
                  .trimmed(),
              QStringLiteral("zg01"));
    // Neither raising nor auditing a meter change may upset the accounts.
    EXPECT_MONEY_INVARIANTS(*db);
}

// The month's reports of the report centre: what the cashiers collected
// and what is still owed, run by the supervisor through the report runner.
TEST_F(DemoCompany, TheMonthsReportsShowWhatWasCollectedAndWhatIsOwed)
{
    // The two arrays go together by position, and rows below follows the same order, so one index
    // names a customer, the amount and the bill.
    const QString customers[] = {QStringLiteral("01001001"), QStringLiteral("01001002"), QStringLiteral("01001003")};
    const char* const amounts[] = {"58.80", "42.00", "112.00"};
    QList<int> rows;
    for (int i = 0; i < 3; ++i)
        rows << test::addWaterRow(*db, customers[i], QStringLiteral("00"), amounts[i]);
    // Two of the three bills are paid, one by each cashier, and the third is left owing: 112.00
    // for customer 01001003. That gives both reports something to show.
    for (int i = 0; i < 2; ++i) {
        // Each cashier has a workstation address of its own, ending in 02 for sf01 and 03 for
        // sf02.
        auto cashier = test::loggedInSession(*db, i == 0 ? QStringLiteral("sf01") : QStringLiteral("sf02"), kStaffPassword,
                                             QStringLiteral("02-00-00-00-00-0%1").arg(i + 2));
        // Pays the bill in full: the amount handed over is the same string the bill was made with.
        cashier->callProcedure(QStringLiteral("TM_RemitDATA"),
                               {QString(), QString(), customers[i], QString::number(rows[i]), QString::fromLatin1(amounts[i]),
                                0, QVariant(), QStringLiteral("001"), QString(), QString()});
    }
    StaffSession supervisor(*db, vars, msg, QStringLiteral("zg01"));
    ASSERT_EQ(supervisor.answer, QStringLiteral("0"));
    // Looks the column up by its caption, so the order of the columns does not matter. A caption
    // that is missing gives an empty text, which then differs from the expected total.
    auto footer = [](const DBGrid& grid, const char* caption) {
        for (int c = 0; c < grid.columnCount(); ++c)
            if (grid.columnCaption(c) == QString::fromUtf8(caption))
                return grid.footerText(c);
        return QString();
    };
    // The totals follow from the amounts above: 58.80 + 42.00 = 100.80 was collected in two rows,
    // and 112.00 is owed in one.
    struct Case {
        const char* report;
        int rows;
        const char* column;
        const char* total;
    } const cases[] = {{"收费明细表", 2, "实收金额", "100.80"}, {"欠费明细表", 1, "欠费金额", "112.00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        vars.CurReportName = QString::fromUtf8(c.report);
        TRP_CustReportsFrm w(*supervisor.dm, msg);
        ASSERT_TRUE(w.reportFound());
        w.show();
        QCoreApplication::processEvents();
        // Runs with the inputs as the form opened them, so their defaults must already take in
        // today's payments.
        w.btnExecClick();
        ASSERT_TRUE(w.cdsDetail->isActive()) << msg.texts().join(u'|').toStdString();
        EXPECT_EQ(w.cdsDetail->recordCount(), c.rows);
        EXPECT_EQ(footer(*w.dxDBGrid1, c.column), QString::fromLatin1(c.total));
        // Each amount reads as the total does.
        for (int col = 0; col < w.dxDBGrid1->columnCount(); ++col)
            if (w.dxDBGrid1->columnCaption(col) == QString::fromUtf8(c.column))
                EXPECT_EQ(w.dxDBGrid1->model()->index(0, col).data().toString(),
                          QString::fromLatin1(amounts[c.rows == 2 ? 0 : 2]));
    }
    EXPECT_MONEY_INVARIANTS(*db);
}

// The reading check the reader runs before the supervisor issues (数据检查):
// in the demo company a rollover and a meter fault wait for 异常审核, a
// normal reading passes.
TEST_F(DemoCompany, ARolloverAndAMeterFaultWaitForReview)
{
    auto reader = test::loggedInSession(*db, QStringLiteral("cb01"), kStaffPassword);
    const QDate today = QDate::currentDate();
    // The period is year and month in one number: March 2024 gives 2024 * 100 + 3 = 202403.
    const int period = today.year() * 100 + today.month();
    // change applies to the cases without a rollover, where it is added to the last reading; in
    // the rollover case it is ignored. novel is the result the check must return and store.
    struct Case {
        const char* what;
        const char* meter;
        const char* state;
        int change;      // this reading against the last
        bool rollover;   // the register went past its largest value
        int novel;       // 2: waits for review
    } const cases[] = {
        {"rollover", "0100100101", "12", 0, true, 2},
        {"meter fault", "0100100201", "01", -20, false, 2},
        {"normal", "0100100301", "00", 12, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString meter = QString::fromLatin1(c.meter);
        // Prepares the meter's row for this period; the query below reads it back, so this call
        // has to come first.
        reader->callProcedure(QStringLiteral("RE_IniDatas"),
                              {period, today.toString(Qt::ISODate), meter, QStringLiteral("cb01")});
        // The readings are taken from the row instead of being written into the test, so the cases
        // hold whatever values the demo data has.
        QSqlQuery q = db->exec(QStringLiteral("SELECT RecNo, LastTon, MaxTon FROM RE_DATA WHERE MeterNo = :m AND YearMonth = :p"),
                               {{QStringLiteral("m"), meter}, {QStringLiteral("p"), period}});
        ASSERT_TRUE(q.next());
        const int recNo = q.value(0).toInt();
        const qint64 last = q.value(1).toLongLong(), max = q.value(2).toLongLong();
        q.finish(); // the test's own reads see what the server writes next
        // A rollover restarts near zero, so the new reading is 5 and lies below the last. The
        // fault is 20 below the last without a rollover to explain it, and the normal reading is
        // 12 above.
        const qint64 now = c.rollover ? 5 : last + c.change;
        // What ran through a register that went past its end: the rest up to the largest value
        // plus the new reading. With a last reading of 9990 and a largest value of 9999 that is
        // 9999 - 9990 + 5 = 14.
        const qint64 added = c.rollover ? max - last + now : 0;
        // Stores the reading first; the check that follows is given just the record number and the
        // reader, and judges what is in the row.
        reader->callProcedure(QStringLiteral("RE_DatasUpdate"),
                              {recNo, today.addMonths(-1).toString(Qt::ISODate), today.toString(Qt::ISODate),
                               QString::number(last), QString::number(now), QStringLiteral("0"), QStringLiteral("0"),
                               QString::number(added), QStringLiteral("0"), QStringLiteral("0"), QString(),
                               QString::fromLatin1(c.state), QString(), 0, QString(), QStringLiteral("cb01")});
        // The result is compared twice, as the answer to the caller and as the value stored in the
        // row, since later steps see the row alone.
        EXPECT_EQ(reader->callProcedure(QStringLiteral("RE_DatasCheck"), {recNo, QStringLiteral("cb01")}).returnValue.toInt(),
                  c.novel);
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT Novel FROM RE_DATA WHERE RecNo = :r"), {{QStringLiteral("r"), recNo}}).toInt(),
                  c.novel);
    }
    // Readings that wait for review, like those that pass, must leave the accounts in order.
    EXPECT_MONEY_INVARIANTS(*db);
}

} // namespace
