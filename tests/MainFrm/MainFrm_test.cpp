// The main window end to end against a scripted server: start-up with the
// server-list fallback, the login call, the online poll, exceptions, the
// actions and the exit.

#include "FakeConnection.h"
#include "MainFrm/AboutFrm.h"
#include "MainFrm/ActionTable.h"
#include "MainFrm/AqApplication.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/MainFrm.h"
#include "MainFrm/NavigateFrm.h"
#include "platform/common/IniFile.h"
#include "platform/common/Secrets.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QTextBrowser>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace aq;
using test::FakeConnection;
using test::RecordedCall;

namespace {

/// The server side of the scripted connections: who is online, what a login answers.
struct FakeServer {
    // The answer to the login call: "0" lets the operator in, while "2" leads to the message about
    // a wrong password.
    QString loginAnswer = QStringLiteral("0");
    // What the online poll returns; false stands for a session that the server has dropped.
    bool online = true;
    // Makes the poll throw ConnectionLost instead of answering, a separate path from a plain
    // false.
    bool pollRaises = false;
    // The codes granted at login. Menus, actions and reports whose code is not in this list are
    // hidden or refused.
    QList<int> rights = {10, 20, 2010, 1010, 1004};
    // Shared by all connections the factory makes, so the record covers a whole test.
    QList<RecordedCall> calls;
    QStringList refusedHosts; ///< connections to these hosts fail
    // Every attempt in order, including refused ones, so tests can follow the fallback.
    QList<ConnectionTarget> targets;

    // The returned lambdas capture this, so the server object must outlive the frame and its
    // connections. The fixture holds it as a member, and the frames are locals of the tests.
    ConnectionFactory factory()
    {
        return [this](const ConnectionTarget& t) -> std::unique_ptr<ProviderConnection> {
            // Recorded before the refusal below, otherwise failed attempts would not show up.
            targets << t;
            // An empty host is refused like a listed one. In-process targets are never refused,
            // since the check applies to sockets only.
            if (t.kind == ConnectionTarget::Socket && (refusedHosts.contains(t.host) || t.host.isEmpty()))
                throw ConnectionLost(QStringLiteral("connection refused"));
            auto c = std::make_unique<FakeConnection>();
            c->log = &calls;
            // loginAnswer is read when the call arrives, not when the connection is made, so a
            // test can change it at any time.
            c->methods.insert(QStringLiteral("UserLoginCheck"), [this](const QVariantList&) { return QVariant(loginAnswer); });
            c->methods.insert(QStringLiteral("AddSysLogs"), [](const QVariantList&) { return QVariant(true); });
            // The return type is spelled out so that the bool is converted to the QVariant the
            // handler has to return.
            c->methods.insert(QStringLiteral("CheckOnlines"), [this](const QVariantList&) -> QVariant {
                if (pollRaises)
                    throw ConnectionLost(QStringLiteral("Error reading from socket"));
                return online;
            });
            // This value reappears in status panel 5 as the finance period.
            c->functions.insert(QStringLiteral("SY_GetCurrMonth"), [](const QVariantList&) { return QVariant(202403); });
            c->functions.insert(QStringLiteral("TM_GetLastChargeID"), [](const QVariantList&) { return QVariant(QString()); });
            // The rights are turned into rows on each call, so a changed list takes effect at the
            // next login.
            c->procedures.insert(QStringLiteral("SY_GetUserFuncList"), [this](const QVariantList&) {
                CallResult r;
                QVariantList v;
                for (int code : rights)
                    v << code;
                r.data = test::column(QStringLiteral("sfFunCode"), FieldType::Integer, v);
                return r;
            });
            c->onOpen = [](const QString& statement, const QVariantMap& params, const RowQuery&) {
                DataPacket p;
                if (statement.startsWith(QStringLiteral("RP_Type"))) {
                    p.fields = {{QStringLiteral("id"), FieldType::Integer}, {QStringLiteral("TypeName"), FieldType::String, 100}};
                    // Only parent 1 has children. Every other parent gets no rows, which ends the
                    // search for subtypes after one level.
                    if (params.value(QStringLiteral("parent")).toInt() == 1)
                        p.rows = {{2, QStringLiteral("营业报表")}, {3, QStringLiteral("无权报表")}};
                    return p;
                }
                if (statement.startsWith(QStringLiteral("RP_Reports"))) {
                    p.fields = {{QStringLiteral("rptName"), FieldType::String, 50}, {QStringLiteral("rptFunCode"), FieldType::Integer}};
                    // The type number comes from the parameter "type" or, if that is absent, from
                    // "id", because the report statements name it differently.
                    const int type = params.value(QStringLiteral("type"), params.value(QStringLiteral("id"))).toInt();
                    // Type 2 mixes a granted report, 2010, with one that is not granted, 9999.
                    // Type 3 holds only an ungranted one, so its whole menu entry should be
                    // missing.
                    if (type == 2)
                        p.rows = {{QStringLiteral("日报"), 2010}, {QStringLiteral("月报"), 9999}};
                    if (type == 3)
                        p.rows = {{QStringLiteral("秘密"), 9999}};
                    // Only this statement gets names and codes; the other report statements get
                    // the code column alone.
                    if (statement == QStringLiteral("RP_Reports.ofType"))
                        return p;
                    DataPacket codes;
                    codes.fields = {{QStringLiteral("rptFunCode"), FieldType::Integer}};
                    // The code is the second value of each report row.
                    for (const Row& r : p.rows)
                        codes.rows << Row{r.value(1)};
                    return codes;
                }
                // The date is sent as text; the login date and the date in the status bar both
                // derive from it.
                if (statement == QStringLiteral("ServerDate"))
                    return test::column(QStringLiteral("CurrDate"), FieldType::String, {QStringLiteral("2024-03-01")});
                // The operator's record. The values of the row must stay in the order of the
                // fields: five texts, then the number, then the flag.
                if (statement.startsWith(QStringLiteral("V_Users"))) {
                    for (const char* f : {"suUserCode", "suUserName", "suComanyCode", "coCompanyName", "suCompanyLists"})
                        p.fields << FieldDef{QString::fromLatin1(f), FieldType::String, 50};
                    p.fields << FieldDef{QStringLiteral("coParentNo"), FieldType::Integer}
                             << FieldDef{QStringLiteral("suChangePSWSelf"), FieldType::Boolean};
                    // The code is "admin" in lower case although the login prompt is filled with "
                    // Admin ", which shows which of the two the program adopts.
                    p.rows << Row{QStringLiteral("admin"), QStringLiteral("管理员"), QStringLiteral("01"),
                                  QStringLiteral("总公司"), QString(), 0, true};
                }
                // Statements not known here get a packet without fields and rows instead of an
                // error.
                return p;
            };
            return c;
        };
    }
    // Picks the log entries out of the call record as a copy; a later call does not change a list
    // already taken.
    QList<RecordedCall> logs() const
    {
        QList<RecordedCall> out;
        for (const auto& c : calls)
            if (c.name == QLatin1String("AddSysLogs"))
                out << c;
        return out;
    }
};

// Fixture for the whole program: a temporary folder acts as the program folder, the settings are
// written to its ini file, dialogs are answered by the message seam and FakeServer plays the
// server. A test adjusts these first and then calls start().
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The slash at the end is needed because paths are built by appending file names directly
        // to AppPath.
        vars.AppPath = dir.path() + u'/';
        vars.ClientVersion = QStringLiteral("01.00.00.00");
        // Puts the key file into the temporary folder, so a test leaves nothing behind outside it.
        setSecretKeyFile(dir.filePath(QStringLiteral("keys/login.key")));
        setting(u"ServerObj", u"serverName", QStringLiteral("main-srv"));
        setting(u"ServerObj", u"serverPort", QStringLiteral("2110"));
        // Fills in and accepts the login prompt; any other dialog is rejected. The blanks around
        // the code are there to show where it gets trimmed.
        msg.setDialogHandler([this](QDialog& d) {
            if (d.objectName() != QLatin1String("LoginPrompt"))
                return int(QDialog::Rejected);
            d.findChild<QLineEdit*>(QStringLiteral("edtUserCode"))->setText(QStringLiteral(" Admin "));
            d.findChild<QLineEdit*>(QStringLiteral("edtPass"))->setText(QStringLiteral("pw"));
            return int(QDialog::Accepted);
        });
    }
    // The key file setting outlives the fixture, so it is reset here rather than left pointing
    // into a deleted folder.
    void TearDown() override { setSecretKeyFile(QString()); }
    // Writes one value to the ini file. Call it before start(), since start-up is what reads these
    // values.
    void setting(QStringView section, QStringView key, const QString& value)
    {
        IniFile(vars.AppPath + QStringLiteral("Aquabill.ini")).writeString(section, key, value);
    }
    // Builds the frame and runs its start-up. The frame is returned even if the start-up failed,
    // so tests look at started before they rely on a login.
    std::unique_ptr<TMainFrm> start()
    {
        auto frame = std::make_unique<TMainFrm>(vars, msg, server.factory());
        // The hook counts the requests to end the program instead of ending the test process. It
        // must be set before FormCreate, which may already ask for the end.
        frame->setTerminateHook([this] { ++terminations; });
        started = frame->FormCreate(nullptr);
        return frame;
    }

    // The members outlive the frames, which are locals of the tests; a frame may therefore still
    // use the folder, the variables and the server while it is destroyed.
    QTemporaryDir dir;
    CommonVar vars;
    ScriptedMessageSeam msg;
    FakeServer server;
    bool started = false;
    int terminations = 0;
};

} // namespace

TEST_F(MainWindow, StartsConnectsAndLogsIn)
{
    auto frame = start();
    ASSERT_TRUE(started);
    EXPECT_TRUE(frame->LoggedIn());
    EXPECT_TRUE(vars.IsConnected);
    // One attempt means that the configured server answered and the fallback list was not touched.
    ASSERT_EQ(server.targets.size(), 1);
    EXPECT_EQ(server.targets[0].host, QStringLiteral("main-srv"));
    EXPECT_EQ(server.targets[0].port, 2110);
    // Taken from the operator's record, not from the prompt, where "Admin" was typed.
    EXPECT_EQ(vars.CurUserCode, QStringLiteral("admin"));
    EXPECT_EQ(vars.CurCompName, QStringLiteral("总公司"));
    EXPECT_EQ(vars.LoginDate, QDate(2024, 3, 1));
    EXPECT_EQ(frame->statusPanel(0), QStringLiteral("服务器/操作员："));
    // Server and operator name are joined by a slash; the name is the display name, not the code.
    EXPECT_EQ(frame->statusPanel(1), QStringLiteral("main-srv/管理员"));
    EXPECT_EQ(frame->statusPanel(3), QStringLiteral("2024年03月01日"));
    EXPECT_EQ(frame->statusPanel(5), QStringLiteral("财务周期:202403"));
    EXPECT_TRUE(frame->Timer2().isActive());
    EXPECT_TRUE(QDir(vars.AppPath + QStringLiteral("Comm/admin")).exists());
    // The login call carried the workstation's identity and the version.
    const auto login = std::find_if(server.calls.begin(), server.calls.end(),
                                    [](const RecordedCall& c) { return c.name == QLatin1String("UserLoginCheck"); });
    ASSERT_NE(login, server.calls.end());
    // The blanks typed around the code are gone, but its capital letter is kept.
    EXPECT_EQ(login->args.value(0).toString(), QStringLiteral("Admin"));
    EXPECT_EQ(login->args.value(5).toString(), QStringLiteral("01.00.00.00"));
    ASSERT_FALSE(server.logs().isEmpty());
    // Start-up itself writes a log entry, and the first one carries the code 1007.
    EXPECT_EQ(server.logs()[0].args.value(2).toString(), QStringLiteral("1007"));
    // Rights: granted menus show, others hide.
    EXPECT_TRUE(frame->topMenu(10)->menuAction()->isVisible());
    // 30 is not among the granted codes, while menu 0 below is visible without any right for it.
    EXPECT_FALSE(frame->topMenu(30)->menuAction()->isVisible());
    EXPECT_TRUE(frame->topMenu(0)->menuAction()->isVisible());
    EXPECT_FALSE(frame->action(QStringLiteral("TM_BatPrint"))->isVisible());
    EXPECT_TRUE(frame->action(QStringLiteral("CM_Files"))->isVisible());
    EXPECT_TRUE(frame->action(QStringLiteral("HelpAbout"))->isVisible());
    EXPECT_FALSE(frame->action(QStringLiteral("RE_DataImport"))->isEnabled());
    // The ini file keeps the code exactly as typed, with its blanks; trimming happens only on the
    // way to the server.
    EXPECT_EQ(IniFile(vars.AppPath + QStringLiteral("Aquabill.ini")).readString(u"Login", u"UserCode"),
              QStringLiteral(" Admin "));
}

TEST_F(MainWindow, ReportMenusShowOnlyGrantedReports)
{
    auto frame = start();
    ASSERT_TRUE(started);
    QMenu* reports = frame->topMenu(99);
    QMenu* daily = nullptr;
    QStringList captions;
    // Collects the captions for the check on the missing type and remembers the submenu of the one
    // that is expected.
    for (QAction* a : reports->actions()) {
        captions << a->text();
        if (a->text() == QStringLiteral("营业报表"))
            daily = a->menu();
    }
    EXPECT_FALSE(captions.contains(QStringLiteral("无权报表"))) << "a type without a granted report gets no item";
    // An assertion, because daily is dereferenced in the next lines.
    ASSERT_NE(daily, nullptr);
    // Type 2 has two reports on the server; the one with the code 9999 is left out.
    ASSERT_EQ(daily->actions().size(), 1);
    QAction* item = daily->actions().first();
    EXPECT_EQ(item->text(), QStringLiteral("日报"));
    EXPECT_EQ(item->statusTip(), QStringLiteral("打开报表:日报"));
    msg.clear();
    item->trigger();
    // The chosen report is handed on through the shared variables, and this happens even though no
    // window opens.
    EXPECT_EQ(vars.CurReportName, QStringLiteral("日报"));
    // The scripted server has no definition of the report: the runner says
    // so and no window opens.
    ASSERT_EQ(msg.shown().size(), 1);
    EXPECT_EQ(msg.shown()[0].text, QStringLiteral("该报表不存在！"));
    EXPECT_TRUE(frame->mdiArea()->subWindowList().size() <= 1);
    // Built anew (a re-login, a change in the report centre): the same items, once.
    const int before = int(reports->actions().size());
    frame->RebuildReportMenus();
    frame->RebuildReportMenus();
    EXPECT_EQ(int(reports->actions().size()), before);
    int dailies = 0;
    // Counts by caption too, because an unchanged total alone would not reveal one item replaced
    // by a duplicate of another.
    for (QAction* a : reports->actions())
        dailies += a->text() == QStringLiteral("营业报表") ? 1 : 0;
    EXPECT_EQ(dailies, 1);
}

TEST(ReadOnlyLook, AReadOnlyBoxTakesTheWindowsColourAndGivesItBack)
{
    // The test owns the returned object, so it goes away when the test ends.
    std::unique_ptr<QObject> look(installReadOnlyLook(*QCoreApplication::instance()));
    QLineEdit box;
    box.show();
    // Remembered before the switch, as the colour depends on the style in use and cannot be
    // written down as a constant.
    const QColor editable = box.palette().color(QPalette::Base);
    box.setReadOnly(true);
    // The colour has to follow the read-only state of a box that is already on screen, not just
    // its state at the start.
    EXPECT_EQ(box.palette().color(QPalette::Base), box.palette().color(QPalette::Window));
    box.setReadOnly(false);
    EXPECT_EQ(box.palette().color(QPalette::Base), editable);
}

TEST_F(MainWindow, FallsBackThroughTheServerList)
{
    server.refusedHosts = {QStringLiteral("main-srv"), QStringLiteral("dead")};
    // Entries are host:port pairs separated by semicolons. The second has no port and is skipped,
    // and the last is never reached because "good" accepts the connection.
    setting(u"ServerObj", u"ServerList", QStringLiteral("dead:1;nocolon;good:7000;later:9;"));
    auto frame = start();
    ASSERT_TRUE(started);
    QStringList tried;
    // Turns the attempts into host:port texts so that the order can be compared at a glance.
    for (const auto& t : server.targets)
        tried << t.host + u':' + QString::number(t.port);
    EXPECT_EQ(tried, (QStringList{QStringLiteral("main-srv:2110"), QStringLiteral("dead:1"), QStringLiteral("good:7000")}));
    // The address that worked replaces the configured one in the shared variables, and the status
    // bar shows it too.
    EXPECT_EQ(vars.AppSrvHost, QStringLiteral("good"));
    EXPECT_EQ(vars.AppSrvPort, 7000);
    EXPECT_EQ(frame->statusPanel(1), QStringLiteral("good/管理员"));
}

TEST_F(MainWindow, ABadStoredPortStartsWithAMessageOnTheDefaultPort)
{
    // Not a number as a whole, although it contains digits.
    setting(u"ServerObj", u"serverPort", QStringLiteral("abc12x34567890"));
    auto frame = start();
    ASSERT_TRUE(started);
    // Exactly one message is expected, and it quotes the stored text. The start then continues
    // with port 211.
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("设置文件中的服务器端口“abc12x34567890”不是 0 到 65535 "
                                                      "之间的数字，本次使用默认端口 211。")});
    ASSERT_EQ(server.targets.size(), 1);
    EXPECT_EQ(server.targets[0].port, 211);
    EXPECT_TRUE(frame->LoggedIn());
}

TEST_F(MainWindow, PortZeroUsesTheInProcessConnection)
{
    // Port 0 selects the connection inside the process, and LocalDatabase names the file it works
    // on.
    setting(u"ServerObj", u"serverPort", QStringLiteral("0"));
    setting(u"ServerObj", u"LocalDatabase", dir.filePath(QStringLiteral("local.db")));
    auto frame = start();
    ASSERT_TRUE(started);
    ASSERT_EQ(server.targets.size(), 1);
    EXPECT_EQ(server.targets[0].kind, ConnectionTarget::InProcess);
    // The host name is still passed along, although nothing is reached over a socket.
    EXPECT_EQ(server.targets[0].host, QStringLiteral("main-srv"));
    EXPECT_EQ(server.targets[0].localDbFile, dir.filePath(QStringLiteral("local.db")));
}

TEST_F(MainWindow, ARefusedOrCancelledLoginEndsTheProgram)
{
    // Every attempt is answered with a wrong password, and the dialog handler of the fixture keeps
    // accepting the prompt, so only the limit on attempts ends the loop.
    server.loginAnswer = QStringLiteral("2");
    auto frame = start();
    EXPECT_FALSE(started);
    EXPECT_EQ(terminations, 1);
    // Three attempts bring three messages, followed by the one about the limit.
    EXPECT_EQ(msg.texts().count(QStringLiteral("密码不正确，请重新输入！")), 3);
    EXPECT_TRUE(msg.sawText(QStringLiteral(" 您尝试登录的次数已经超过许可的次数。请与管理员联系! ")));
    // The online poll must not run for a program that nobody is logged in to.
    EXPECT_FALSE(frame->Timer2().isActive());
}

TEST_F(MainWindow, AnOperatorWithoutRightsIsSentAway)
{
    // Emptied before start(), because the rights are fetched during start-up. The login itself
    // still succeeds.
    server.rights.clear();
    auto frame = start();
    EXPECT_FALSE(started);
    EXPECT_TRUE(msg.sawText(QStringLiteral("此操作员无任何权限,请与管理员联系！")));
    ASSERT_FALSE(server.logs().isEmpty());
    // The departure is logged while the connection is still there.
    EXPECT_EQ(server.logs().last().args.value(5).toString(), QStringLiteral("无任何权限退出系统!"));
}

TEST_F(MainWindow, PollEndsTheProgramWhenTheSessionWasDropped)
{
    auto frame = start();
    ASSERT_TRUE(started);
    // Calls the timer's handler directly, so the test need not wait for the interval.
    frame->Timer2Timer();
    EXPECT_EQ(frame->statusPanel(6), QStringLiteral("在线"));
    EXPECT_EQ(terminations, 0);
    // Read by the scripted handler at the next poll.
    server.online = false;
    frame->Timer2Timer();
    EXPECT_EQ(frame->statusPanel(6), QStringLiteral("离线"));
    ASSERT_FALSE(msg.shown().isEmpty());
    EXPECT_EQ(msg.shown().last().caption, QStringLiteral("系统提示"));
    EXPECT_EQ(msg.shown().last().text, QStringLiteral(" 服务器已经断开您的连接,请重新登录! "));
    // The frame drops its login before the program ends.
    EXPECT_FALSE(frame->LoggedIn());
    EXPECT_EQ(terminations, 1);
    // A poll that went on would show the same box again and ask for the end a second time.
    EXPECT_FALSE(frame->Timer2().isActive());
}

TEST_F(MainWindow, APollThatRaisesAlsoEndsTheProgramButLeavesThePanel)
{
    auto frame = start();
    ASSERT_TRUE(started);
    // One good poll first, so that the panel holds the text whose survival is checked below.
    frame->Timer2Timer();
    server.pollRaises = true;
    frame->Timer2Timer();
    // An exception is no answer, so the panel keeps its last known state; only a real false turns
    // it to offline.
    EXPECT_EQ(frame->statusPanel(6), QStringLiteral("在线"));
    EXPECT_EQ(terminations, 1);
}

TEST_F(MainWindow, ExceptionsBeforeAndAfterLogin)
{
    server.refusedHosts = {QStringLiteral("main-srv")};
    // This frame never runs FormCreate, so it stays in the state before the login.
    TMainFrm frame(vars, msg, server.factory());
    frame.setTerminateHook([this] { ++terminations; });
    // Before the login: translated and shown captioned "系统错误" ...
    frame.handleException(QStringLiteral("'x' is not a valid date"), false);
    EXPECT_EQ(msg.shown().last().caption, QStringLiteral("系统错误"));
    EXPECT_EQ(msg.shown().last().text, QStringLiteral("日期输入错误，请重新输入！"));
    // Some messages are suppressed entirely: the count stays at the one box shown before.
    frame.handleException(QStringLiteral("Access violation at 0x0"), false);
    EXPECT_EQ(msg.shown().size(), 1) << "dropped without a word";
    frame.handleException(QStringLiteral("15 is not a valid value for field 'Qty'. The allowed range is 1 to 10"), false);
    EXPECT_EQ(msg.shown().last().text, QStringLiteral(" 'Qty'输入无效，输入范围是 1 至 10."));
    // The second argument reports a lost connection. It outweighs the text, which can be anything.
    frame.handleException(QStringLiteral("anything"), true);
    EXPECT_EQ(msg.shown().last().text, QStringLiteral("对不起！服务器断开了您的连接!"));
    // Only the lost connection asked for the end of the program; the three errors before it did
    // not.
    EXPECT_EQ(terminations, 1);

    // After the login only a lost connection is shown.
    server.refusedHosts.clear();
    // A second frame on the same variables and server, this time started and logged in.
    auto running = start();
    ASSERT_TRUE(started);
    msg.clear();
    // The same text that brought up a box before the login is silent now.
    running->handleException(QStringLiteral("'x' is not a valid date"), false);
    EXPECT_TRUE(msg.shown().isEmpty());
    // The flag is false, so here the text alone identifies the lost connection.
    running->handleException(QStringLiteral("Error reading from socket"), false);
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("对不起！服务器断开了您的连接!")});
    // Both frames count into the same variable: one request from each.
    EXPECT_EQ(terminations, 2);
}

TEST_F(MainWindow, ActionsCheckRightsAndOpenOneWindowPerClass)
{
    auto frame = start();
    ASSERT_TRUE(started);
    int created = 0;
    // Replaces the window class with a plain widget and counts how often one is made. The frame
    // takes over the returned widget.
    frame->registerChild(QStringLiteral("TCM_MeterFilesMngFrm"), [&](TMainFrm&, int) {
        ++created;
        auto* w = new QWidget;
        w->setWindowTitle(QStringLiteral("用户档案"));
        return w;
    });
    // CM_Files and the tag 2010 lead to the same window, so the second call has to find the first
    // one's window instead of creating another.
    frame->action(QStringLiteral("CM_Files"))->trigger();
    // Minimized on purpose, to see that a repeated call also restores the window.
    frame->mdiArea()->subWindowList().first()->showMinimized();
    frame->ExecActionByTag(2010);
    EXPECT_EQ(created, 1);
    ASSERT_EQ(frame->mdiArea()->subWindowList().size(), 1);
    QWidget* w = frame->mdiArea()->subWindowList().first()->widget();
    // The window carries the code it was opened with in its dynamic property "Tag".
    EXPECT_EQ(w->property("Tag").toInt(), 2010);
    EXPECT_FALSE(frame->mdiArea()->subWindowList().first()->isMinimized());

    msg.clear();
    frame->ExecActionByTag(5021); // TM_BatPrint without its code
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("当前操作员没有此权限,请与管理员联系!")});
    msg.clear();
    frame->ExecActionByTag(1004); // granted, but the window is not there yet
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("“权限管理”功能尚未提供。")}) << "the function, not its class";
    msg.clear();
    frame->ExecActionByTag(3014); // RE_Abnormity does nothing, not even a rights box
    EXPECT_TRUE(msg.shown().isEmpty());
    // Always visible, but the bank wizard it opens still needs the bank code.
    EXPECT_TRUE(frame->action(QStringLiteral("BK_PersonOutDisk"))->isVisible());
    frame->action(QStringLiteral("BK_PersonOutDisk"))->trigger();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("当前操作员没有此权限,请与管理员联系!")});
}

TEST_F(MainWindow, ReloginAsAnotherOperatorClosesWindowsAndLogsTheChange)
{
    auto frame = start();
    ASSERT_TRUE(started);
    frame->registerChild(QStringLiteral("TCM_MeterFilesMngFrm"), [](TMainFrm&, int) { return new QWidget; });
    frame->OpenMDIChild(QStringLiteral("TNavigateFrm"), 0);
    ASSERT_EQ(frame->mdiArea()->subWindowList().size(), 1);
    QMdiSubWindow* navigation = frame->mdiArea()->subWindowList().first();
    EXPECT_TRUE(navigation->isMaximized()) << "the navigation page fills the work area";
    // Closing the page minimizes it; ActNavigate brings the same page back.
    navigation->close();
    // No event loop runs here, so deferred deletions have to be delivered by hand. Without this, a
    // window about to be deleted would still be counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(frame->mdiArea()->subWindowList().size(), 1);
    EXPECT_TRUE(navigation->isMinimized());
    // The subwindow is the same object, restored; a second page would raise the count to two.
    frame->action(QStringLiteral("ActNavigate"))->trigger();
    ASSERT_EQ(frame->mdiArea()->subWindowList().size(), 1);
    EXPECT_FALSE(navigation->isMinimized());
    frame->action(QStringLiteral("CM_Files"))->trigger();
    ASSERT_EQ(frame->mdiArea()->subWindowList().size(), 2);
    // Same operator: nothing closes, nothing is logged.
    const int logsBefore = int(server.logs().size());
    // The login prompt is answered by the fixture as before, so the same operator comes back.
    frame->action(QStringLiteral("SY_ReLogin"))->trigger();
    EXPECT_EQ(frame->mdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(server.logs().size(), logsBefore + 1) << "only the new login's own entry";
    EXPECT_TRUE(frame->Timer2().isActive());
    // Another operator: every window but the navigation page closes.
    frame->setLoginRunner([this](TMainFrm&, bool settingsEnabled) {
        // A re-login does not offer the connection settings.
        EXPECT_FALSE(settingsEnabled);
        vars.CurUserCode = QStringLiteral("op2");
        return true;
    });
    frame->action(QStringLiteral("SY_ReLogin"))->trigger();
    ASSERT_EQ(frame->mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(frame->mdiArea()->subWindowList().first()->widget()->objectName(), QStringLiteral("NavigateFrm"));
    // The change is logged as a single entry that names both operators.
    EXPECT_EQ(server.logs().last().args.value(5).toString(), QStringLiteral("admin退出系统,op2登录成功"));
    EXPECT_TRUE(frame->Timer2().isActive());
    // A cancelled re-login: the poll runs again.
    frame->setLoginRunner([](TMainFrm&, bool) { return false; });
    frame->action(QStringLiteral("SY_ReLogin"))->trigger();
    EXPECT_TRUE(frame->Timer2().isActive());
    // The operator who was logged in before the cancelled attempt stays in place.
    EXPECT_EQ(vars.CurUserCode, QStringLiteral("op2"));
}

TEST_F(MainWindow, ExitAsksLogsTheLogoutAndCleansTheCache)
{
    auto frame = start();
    ASSERT_TRUE(started);
    const QString cache = vars.AppPath + QStringLiteral("Comm/admin/");
    // Plays a cache file left by the work of the operator; its content does not matter.
    QFile f(cache + QStringLiteral("SY_Area.dat"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const int logsBefore = int(server.logs().size());
    // No answer is queued, and the seam's reply then counts as No.
    EXPECT_FALSE(frame->close()) << "No keeps the window";
    EXPECT_EQ(msg.shown().last().caption, QStringLiteral("退出系统"));
    EXPECT_EQ(msg.shown().last().text, QStringLiteral("  真的要退出系统吗？   "));
    // A refused exit leaves no trace in the log.
    EXPECT_EQ(server.logs().size(), logsBefore);
    // Has to be queued before close(), which asks while it runs.
    msg.queueAnswer(MsgAnswer::Yes);
    EXPECT_TRUE(frame->close());
    ASSERT_EQ(server.logs().size(), logsBefore + 1);
    // Copied, not referenced: logs() returns a temporary list that is gone after this statement.
    const RecordedCall logout = server.logs().last();
    EXPECT_EQ(logout.args, (QVariantList{0, QStringLiteral("admin"), QStringLiteral("1020"), vars.CurIP, vars.CurPCName,
                                         QStringLiteral("成功退出系统!")}));
    // The destructor does the rest of the exit: it removes the cache files and clears the
    // connected state, so the checks come after it.
    frame.reset();
    EXPECT_FALSE(QFile::exists(cache + QStringLiteral("SY_Area.dat")));
    EXPECT_TRUE(QDir(cache).exists()) << "the folder itself stays";
    EXPECT_FALSE(vars.IsConnected);
}

TEST_F(MainWindow, UpdateCheckAsksAndStartsTheCheckedSetupProgram)
{
    const QString updates = dir.filePath(QStringLiteral("updates"));
    QDir().mkpath(updates);
    // A harmless script as the setup program; the same bytes serve for the file, its hash and the
    // final comparison.
    const QByteArray setup = "#!/bin/sh\nexit 0\n";
    QFile s(updates + QStringLiteral("/setup.sh"));
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    s.write(setup);
    s.close();
    QFile c(updates + QStringLiteral("/aquabill.upd"));
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    c.write("[update]\nversion=1.0.0.1\nfiles=setup.sh\n[sha256]\nsetup.sh="
            + QCryptographicHash::hash(setup, QCryptographicHash::Sha256).toHex() + "\n");
    c.close();
    setting(u"Update", u"AutoUpdate", QStringLiteral("1"));
    setting(u"Update", u"UpdateType", QStringLiteral("1"));
    // The first address does not exist, so the update can only come from the second.
    setting(u"Update", u"UpdateURL", dir.filePath(QStringLiteral("nowhere")));
    setting(u"Update", u"UpdateURL2", updates);
    // The name of the program to start after the download is taken from update.INF in the program
    // folder.
    IniFile(vars.AppPath + QStringLiteral("update.INF")).writeString(u"application", u"appname", QStringLiteral("setup.sh"));

    // Declined: the program ends before connecting.
    {
        // No answer is queued, so the question counts as declined. The frame lives in its own
        // block and is gone before the second start.
        auto frame = start();
        EXPECT_FALSE(started);
        EXPECT_EQ(msg.shown().last().caption, QStringLiteral("更新提示"));
        EXPECT_EQ(msg.shown().last().text, QStringLiteral("  检查到新版本，现在要更新吗？   "));
        // The question comes before the first connection attempt.
        EXPECT_TRUE(server.targets.isEmpty());
        EXPECT_EQ(terminations, 1);
    }
    // Accepted: the checked file is fetched and the setup program started.
    msg.queueAnswer(MsgAnswer::Yes);
    QStringList startedPrograms;
    auto frame = std::make_unique<TMainFrm>(vars, msg, server.factory());
    frame->setTerminateHook([this] { ++terminations; });
    // Takes the place of really starting the program and records its path. It must be set before
    // FormCreate, which is why start() cannot be used here.
    frame->session().startProgram = [&](const QString& path) {
        startedPrograms << path;
        return true;
    };
    // Start-up reports false although the update worked: this instance has to give way to the
    // setup program.
    EXPECT_FALSE(frame->FormCreate(nullptr));
    EXPECT_EQ(startedPrograms, QStringList{vars.AppPath + QStringLiteral("setup.sh")});
    QFile installed(vars.AppPath + QStringLiteral("setup.sh"));
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    // The installed copy has to match the source byte for byte.
    EXPECT_EQ(installed.readAll(), setup);
}

TEST_F(MainWindow, ATamperedUpdateIsNotInstalledAndStartUpGoesOn)
{
    const QString updates = dir.filePath(QStringLiteral("updates"));
    QDir().mkpath(updates);
    QFile s(updates + QStringLiteral("/setup.sh"));
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    s.write("#!/bin/sh\nrm -rf /\n");
    s.close();
    QFile c(updates + QStringLiteral("/aquabill.upd"));
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    // A SHA-256 hash has 64 hex digits, so "00" cannot match any file and the check is bound to
    // fail.
    c.write("[update]\nversion=2.0\nfiles=setup.sh\n[sha256]\nsetup.sh=00\n");
    c.close();
    setting(u"Update", u"AutoUpdate", QStringLiteral("1"));
    setting(u"Update", u"UpdateType", QStringLiteral("1"));
    setting(u"Update", u"UpdateURL", updates);
    IniFile(vars.AppPath + QStringLiteral("update.INF")).writeString(u"application", u"appname", QStringLiteral("setup.sh"));
    // The operator agrees to the update, so only the failed check stands between the file and the
    // program folder.
    msg.queueAnswer(MsgAnswer::Yes);
    auto frame = start();
    EXPECT_TRUE(started) << "no setup program in the folder: start-up simply goes on";
    // The rejected file must not be left in the program folder.
    EXPECT_FALSE(QFile::exists(vars.AppPath + QStringLiteral("setup.sh")));
    // The operator is told which file was not accepted.
    EXPECT_TRUE(msg.sawText(QStringLiteral("以下文件未通过校验，没有更新: setup.sh")));
}

TEST(NavigatePage, LinksRunTheFirstMatchingAnchorsAction)
{
    // Some anchors carry the name of their action, others are mapped, such as #RE_DataIni to
    // RE_IniDatas. An unknown anchor and an address without one both give an empty name.
    const struct {
        const char* address;
        const char* action;
    } cases[] = {
        {"file:///app/Web/index.htm#RE_DataIni", "RE_IniDatas"},
        {"file:///app/Web/index.htm#RE_DataDown", "RE_DataDown"},
        {"file:///app/Web/index.htm#RE_DataRecord", "RE_Record"},
        {"file:///app/Web/index.htm#RE_DataNotify", "RE_Notify"},
        {"index.htm#TM_Windows", "TM_Windows"},
        {"index.htm#CM_Files", "CM_Files"},
        {"index.htm#RepProjectCount", "RepProjectCount"},
        {"index.htm#nothing", ""},
        {"http://example.invalid/", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(TNavigateFrm::actionForAddress(QString::fromLatin1(c.address)), QString::fromLatin1(c.action));
    }
}

// The page a fresh program folder gets (scripts/run.sh copies it): every
// link runs an action of the list, and every anchor has a link.
TEST(NavigatePage, TheShippedPageLinksEveryAnchorToAnAction)
{
    // AQ_SOURCE_DIR has to point to the source tree. If it is unset, the path starts at the root
    // and the assertion prints the name that was tried.
    QFile page(qEnvironmentVariable("AQ_SOURCE_DIR") + QStringLiteral("/MainFrm/Web/index.htm"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << page.fileName().toStdString();
    const QString html = QString::fromUtf8(page.readAll());
    QStringList linked;
    // Captures the anchor with its # sign. Links to other pages do not match and are not counted.
    static const QRegularExpression href(QStringLiteral("href=\"(#[A-Za-z0-9_]+)\""));
    for (auto it = href.globalMatch(html); it.hasNext();) {
        const QString anchor = it.next().captured(1);
        SCOPED_TRACE(anchor.toStdString());
        // Goes the way of a real click: anchor to action name, then the name to an entry of the
        // action table.
        const QString action = TNavigateFrm::actionForAddress(QStringLiteral("index.htm") + anchor);
        EXPECT_FALSE(action.isEmpty());
        // byName gives null for a name that is not in the table, which would make a dead link.
        EXPECT_NE(ActionTable::byName(action), nullptr);
        // An anchor may be linked only once on the page.
        EXPECT_FALSE(linked.contains(anchor));
        linked << anchor;
    }
    // Change this number together with the page when a link is added or removed; the test further
    // down counts the same links.
    EXPECT_EQ(linked.size(), 124);
}

namespace {

// Grants codes to a running frame without a new login. The data module is loaded first and the
// frame then gets the module's own list, so the rights check and the visible menus agree.
void grant(TMainFrm& frame, const QVariantList& codes)
{
    frame.MainDM()->loadRights(test::column(QStringLiteral("sfFunCode"), FieldType::Integer, codes));
    frame.applyRights(frame.MainDM()->grantedCodes());
}

} // namespace

TEST_F(MainWindow, SmallActionsOfTheFrame)
{
    auto frame = start();
    ASSERT_TRUE(started);
    // The about box goes through the seam with its closing hint (the
    // version text replaces it once the box is really shown).
    QString aboutText;
    // Replaces the handler of the fixture, so the login prompt would no longer be answered from
    // here on. The label is read before the box is shown.
    msg.setDialogHandler([&](QDialog& d) {
        if (auto* label = d.findChild<QLabel*>(QStringLiteral("Label1")))
            aboutText = label->text();
        return int(QDialog::Rejected);
    });
    frame->action(QStringLiteral("HelpAbout"))->trigger();
    EXPECT_EQ(aboutText, QStringLiteral("双击鼠标左键或回车关闭！"));
    // Changing the own password needs the operator's permission.
    vars.CanChangePSW = false;
    msg.clear();
    // Two conditions would refuse this action. The rights check comes first, so its message is the
    // one that appears.
    frame->ExecActionByName(QStringLiteral("SY_EditPass")); // not granted: refused first
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("当前操作员没有此权限,请与管理员联系!")});
    msg.clear();
    // 1006 satisfies the rights check, which brings the operator's own permission into play.
    grant(*frame, {1006, 2010});
    frame->ExecActionByName(QStringLiteral("SY_EditPass"));
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral(" 当前操作员不允许修改密码,请与管理员联系! ")});
    // The cashier settings actions do nothing at all while the hourglass shows.
    msg.clear();
    // The override cursor holds for the whole application, so it has to be restored before the
    // next step.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    frame->ExecActionByName(QStringLiteral("TM_RegBillNo"));
    QApplication::restoreOverrideCursor();
    EXPECT_TRUE(msg.shown().isEmpty());
    // The same call now gets as far as the rights check, so it was the cursor alone that stopped
    // it before.
    frame->ExecActionByName(QStringLiteral("TM_RegBillNo"));
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("当前操作员没有此权限,请与管理员联系!")});
    // The window menu.
    frame->registerChild(QStringLiteral("TCM_MeterFilesMngFrm"), [](TMainFrm&, int) { return new QWidget; });
    frame->ExecActionByName(QStringLiteral("CM_Files"));
    frame->OpenMDIChild(QStringLiteral("TNavigateFrm"), 0);
    frame->action(QStringLiteral("myMinimizeAll"))->trigger();
    for (QMdiSubWindow* sub : frame->mdiArea()->subWindowList())
        EXPECT_TRUE(sub->isMinimized());
    frame->action(QStringLiteral("myCascade"))->trigger();
    frame->mdiArea()->setActiveSubWindow(frame->mdiArea()->subWindowList().first());
    frame->action(QStringLiteral("myClose"))->trigger();
    // Delivers the deferred deletion of the closed window, so that only the navigation page is
    // left to count.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame->mdiArea()->subWindowList().size(), 1);
}

TEST(AboutFrm, ShowingItWorksOutTheClientVersion)
{
    // The version belongs to the whole process, so it is saved here and put back at the end for
    // the other tests.
    const QString before = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1.0.15"));
    CommonVar vars;
    TAboutFrm about(vars);
    about.show();
    EXPECT_EQ(vars.ClientVersion, QStringLiteral("02.01.00.15"));
    EXPECT_EQ(about.Label1->text(), QStringLiteral("当前版本：Build(02.01.00.15) "));
    about.close();
    QCoreApplication::setApplicationVersion(before);
}

TEST_F(MainWindow, TheNavigationPageFollowsItsLinks)
{
    QDir().mkpath(vars.AppPath + QStringLiteral("Web"));
    // The assertion inside leaves only this lambda, not the test. The file is closed when f goes
    // out of scope.
    const auto write = [this](const char* name, const char* html) {
        QFile f(vars.AppPath + QStringLiteral("Web/") + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(html);
    };
    // The pages have to exist before the navigation page is opened, because it loads index.htm
    // from the Web folder by itself.
    write("index.htm", "<html><body><a href=\"page2.htm\">2</a><p><a name=\"TM_Windows\"></a></p></body></html>");
    write("page2.htm", "<html><body><p>page 2</p><a href=\"index.htm#SY_Log\">back</a></body></html>");
    auto frame = start();
    ASSERT_TRUE(started);
    // Opens the page only if start-up has not done so already.
    if (!frame->findChild<TNavigateFrm*>())
        frame->OpenMDIChild(QStringLiteral("TNavigateFrm"), 0);
    auto* page = frame->findChild<TNavigateFrm*>();
    ASSERT_NE(page, nullptr);
    // Reads the name anew at each call, so it follows the page currently shown.
    const auto shown = [page] { return page->WebBrowser1->source().fileName(); };
    ASSERT_EQ(shown(), QStringLiteral("index.htm"));
    // An anchor of the page shown runs its action (refused here) and stays on the page.
    page->beforeNavigate(QUrl(QStringLiteral("#TM_Windows")));
    // The action was refused for lack of rights; the link still must not load anything.
    EXPECT_EQ(shown(), QStringLiteral("index.htm"));
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("当前操作员没有此权限,请与管理员联系!")});
    // A link without an anchor to a second page of the installation shows it, running nothing.
    msg.clear();
    page->beforeNavigate(QUrl(QStringLiteral("page2.htm")));
    EXPECT_EQ(shown(), QStringLiteral("page2.htm"));
    EXPECT_TRUE(page->WebBrowser1->toPlainText().contains(QStringLiteral("page 2")));
    // No message means that no action was tried, as this operator would have been refused.
    EXPECT_TRUE(msg.texts().isEmpty());
    // Back to the first page at an anchor that runs its action.
    page->beforeNavigate(QUrl(QStringLiteral("index.htm#SY_Log")));
    EXPECT_EQ(shown(), QStringLiteral("index.htm"));
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("当前操作员没有此权限,请与管理员联系!")});
}

TEST_F(MainWindow, EveryNavigationLinkAnswersAndNamesItsFunction)
{
    auto frame = start();
    ASSERT_TRUE(started);
    // All positive codes of the action table are granted; otherwise boxes about missing rights
    // would hide what the links really do.
    QVariantList all;
    for (const ActionDef& a : ActionTable::actions())
        if (a.rightsCode() > 0)
            all << a.rightsCode();
    grant(*frame, all);
    // Functions with nothing to open yet say so by name.
    const struct {
        // Each row pairs an anchor with the message expected for a function that has nothing to
        // open.
        const char* anchor;
        const char* text;
    } named[] = {
        {"#RE_DataImport", "“远传导入”功能尚未提供。"}, {"#CH_Derate", "“优惠类型”功能尚未提供。"},
        {"#RepChargeCount", "“费用统计”功能尚未提供。"}, {"#PR_09", "“结算收费”功能尚未提供。"},
        {"#SY_Users", "“新增操作员”功能尚未提供。"},    {"#BK_PersonOutDisk", "“个人代扣作帐”功能尚未提供。"},
        {"#RepTollCount", "“收费统计”功能尚未提供。"},
    };
    for (const auto& c : named) {
        SCOPED_TRACE(c.anchor);
        msg.clear();
        // The same path as a click on the page: anchor, action name, execution.
        frame->ExecActionByName(TNavigateFrm::actionForAddress(QStringLiteral("index.htm") + QLatin1String(c.anchor)));
        EXPECT_EQ(msg.texts(), QStringList{QString::fromUtf8(c.text)});
    }
    // Every link of the page does something the operator sees, and no text
    // names a class or a code.
    QFile page(qEnvironmentVariable("AQ_SOURCE_DIR") + QStringLiteral("/MainFrm/Web/index.htm"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    static const QRegularExpression href(QStringLiteral("href=\"(#[A-Za-z0-9_]+)\""));
    // Matches names such as CM_Files, two capitals with an underscore and a letter, and class
    // names such as TNavigateFrm.
    static const QRegularExpression code(QStringLiteral("[A-Z]{2}_[A-Za-z]|\\bT[A-Z][A-Za-z]+Frm"));
    int links = 0;
    for (auto it = href.globalMatch(QString::fromUtf8(page.readAll())); it.hasNext();) {
        const QString anchor = it.next().captured(1);
        SCOPED_TRACE(anchor.toStdString());
        msg.clear();
        // Closes all windows and, with the messages cleared above, makes sure that whatever is
        // found afterwards was caused by this link.
        frame->closeChildren(QString());
        frame->ExecActionByName(TNavigateFrm::actionForAddress(QStringLiteral("index.htm") + anchor));
        // Either a message or a window will do; a link that does nothing visible fails.
        EXPECT_TRUE(!msg.shown().isEmpty() || !frame->mdiArea()->subWindowList().isEmpty());
        for (const QString& t : msg.texts())
            EXPECT_FALSE(code.match(t).hasMatch()) << t.toStdString();
        ++links;
    }
    // Guards against a pattern or a page that yields no links at all, in which case the loop would
    // pass without checking anything.
    EXPECT_EQ(links, 124);
}

TEST_F(MainWindow, WindowMenuListsTheOpenWindowsAndTilesBothWays)
{
    auto frame = start();
    ASSERT_TRUE(started);
    // A fixed size, large enough for three tiles, so the sizes checked below do not depend on the
    // screen.
    frame->resize(1000, 700);
    frame->show();
    for (const char* title : {"甲窗口", "乙窗口", "丙窗口"}) {
        // The hash only serves to make a different class name for each title, so that three
        // windows open instead of one being reused.
        const QString cls = QStringLiteral("T") + QString::number(qHash(QString::fromUtf8(title)));
        frame->registerChild(cls, [title](TMainFrm&, int) {
            auto* w = new QWidget;
            w->setWindowTitle(QString::fromUtf8(title));
            return w;
        });
        frame->OpenMDIChild(cls, 0);
    }
    QMenu* windows = frame->topMenu(0);
    // The list of windows is filled in when the menu is about to show, so the signal is sent
    // without opening the menu.
    emit windows->aboutToShow();
    QStringList listed;
    QAction* first = nullptr;
    // The entries for windows are the checkable ones; the fixed commands of the menu are not.
    for (QAction* a : windows->actions())
        if (a->isCheckable()) {
            listed << a->text();
            if (!first)
                first = a;
        }
    // The entries are numbered in the order of opening, and the & makes the digit the access key.
    EXPECT_EQ(listed, (QStringList{QStringLiteral("&1 甲窗口"), QStringLiteral("&2 乙窗口"), QStringLiteral("&3 丙窗口")}));
    ASSERT_NE(first, nullptr);
    first->trigger();
    // Choosing an entry brings its window to the front.
    EXPECT_EQ(frame->mdiArea()->activeSubWindow()->widget()->windowTitle(), QStringLiteral("甲窗口"));
    // The rebuild may delete the old entries, so first is not used after this point.
    emit windows->aboutToShow();
    int checked = 0;
    // If the old entries were kept, the one checked earlier would be counted along with the new
    // one.
    for (QAction* a : windows->actions())
        checked += a->isCheckable() && a->isChecked();
    EXPECT_EQ(checked, 1) << "the list is rebuilt, not appended to";

    // The viewport is the space the windows can really use, without the frame of the work area.
    const QRect area = frame->mdiArea()->viewport()->rect();
    frame->action(QStringLiteral("myTileHorizontal"))->trigger();
    for (QMdiSubWindow* sub : frame->mdiArea()->subWindowList()) {
        EXPECT_EQ(sub->x(), 0);
        EXPECT_EQ(sub->width(), area.width());
        // A third of the height may not be a whole number, so one pixel of difference is allowed.
        EXPECT_NEAR(sub->height(), area.height() / 3, 1);
    }
    // The same check with the axes exchanged: full height and a third of the width.
    frame->action(QStringLiteral("myTileVertical"))->trigger();
    for (QMdiSubWindow* sub : frame->mdiArea()->subWindowList()) {
        EXPECT_EQ(sub->y(), 0);
        EXPECT_EQ(sub->height(), area.height());
        EXPECT_NEAR(sub->width(), area.width() / 3, 1);
    }
}

TEST_F(MainWindow, StatusPanelsNeverOverlapAndTheBannerShowsItsPictures)
{
    auto frame = start();
    ASSERT_TRUE(started);
    // Two panels get texts much longer than usual, to force the layout to share out the space.
    frame->setStatusPanel(1, QStringLiteral("一个很长的服务器名称.example.invalid/系统管理员"));
    frame->setStatusPanel(4, QStringLiteral("某某市自来水有限责任公司城东营业所"));
    frame->show();
    // The first width leaves room for all panels, the second does not.
    for (int width : {1400, 700}) {
        SCOPED_TRACE(width);
        frame->resize(width, 600);
        // Resizing only schedules the new layout. The events are processed and the layout is
        // activated so that the geometry read below is up to date.
        QCoreApplication::processEvents();
        frame->statusBar()->layout()->activate();
        QList<QRect> rects;
        // The seven labels are found by their object names, StatusPanel0 to StatusPanel6.
        for (int i = 0; i < 7; ++i)
            rects << frame->findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i))->geometry();
        // right() is the last column inside a rectangle, so a strict comparison with the next left
        // edge rules out even one shared column.
        for (int i = 0; i + 1 < 7; ++i)
            EXPECT_LT(rects[i].right(), rects[i + 1].left()) << i;
        // The last panel must not be pushed out of the status bar.
        EXPECT_LE(rects[6].right(), frame->statusBar()->width());
        if (width == 1400) {
            // Only checked at 1400, since panels may shrink below their design width when space is
            // short.
            EXPECT_EQ(rects[0].width(), 120) << "the design width when there is room";
        }
    }
    // The banner and the work area carry the program's own pictures.
    EXPECT_GT(frame->banner()->findChild<QWidget*>(QStringLiteral("RzBackground1"))->width(), 0);
    EXPECT_FALSE(frame->mdiArea()->background().textureImage().isNull());
    EXPECT_FALSE(frame->windowIcon().isNull());
}

TEST_F(MainWindow, TheUpdateShowsItsProgressAndCancellingTheDownloadWritesNothing)
{
    const QString updates = dir.filePath(QStringLiteral("updates"));
    QDir().mkpath(updates);
    const QByteArray setup(300 * 1024, 'x');
    QFile s(updates + QStringLiteral("/setup.sh"));
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    s.write(setup);
    s.close();
    QFile c(updates + QStringLiteral("/aquabill.upd"));
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    c.write("[update]\nversion=1.0.0.1\nfiles=setup.sh\n[sha256]\nsetup.sh="
            + QCryptographicHash::hash(setup, QCryptographicHash::Sha256).toHex() + "\n");
    c.close();
    setting(u"Update", u"AutoUpdate", QStringLiteral("1"));
    setting(u"Update", u"UpdateType", QStringLiteral("1"));
    setting(u"Update", u"UpdateURL", updates);

    // Overrides the progress callback to watch the update from inside and to cancel it at a chosen
    // moment, which no dialog answer could do while FormCreate is running.
    struct Frame : TMainFrm {
        using TMainFrm::TMainFrm;
        QStringList texts;
        bool cancelDownload = false;
        bool dialogShown = false;
        // Returning false asks the update to stop. The base version is called first, so its dialog
        // and its own answer stay part of the test.
        bool updateProgress(const QString& text, qint64 done, qint64 total) override
        {
            texts << text;
            const bool go = TMainFrm::updateProgress(text, done, total);
            // Looked up after the base call, which creates the dialog, and remembered, because the
            // dialog is gone by the time FormCreate returns.
            dialogShown = dialogShown || findChild<QProgressDialog*>(QStringLiteral("UpdateProgress"));
            // Cancels only during the download and only after some data has arrived, so the test
            // covers a partly fetched file. The check for a new version runs undisturbed.
            return go && !(cancelDownload && text.startsWith(QStringLiteral("正在下载文件...")) && done > 0);
        }
    };
    msg.queueAnswer(MsgAnswer::Yes);
    // Built directly instead of through start(), which would create a plain TMainFrm.
    Frame frame(vars, msg, server.factory());
    frame.setTerminateHook([this] { ++terminations; });
    frame.cancelDownload = true;
    EXPECT_FALSE(frame.FormCreate(nullptr));
    // Checking for a version and downloading report through the same callback with different
    // texts.
    EXPECT_TRUE(frame.texts.contains(QStringLiteral("正在检测新版本... aquabill.upd")));
    EXPECT_TRUE(frame.texts.contains(QStringLiteral("正在下载文件... setup.sh")));
    EXPECT_TRUE(frame.dialogShown);
    EXPECT_FALSE(frame.findChild<QProgressDialog*>(QStringLiteral("UpdateProgress"))) << "gone when done";
    // The partly fetched file must not appear under its final name.
    EXPECT_FALSE(QFile::exists(vars.AppPath + QStringLiteral("setup.sh")));
    // A cancelled update ends the program once, and the check below shows that it never tried to
    // connect.
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(server.targets.isEmpty());
}

TEST(AboutFrm, ADoubleClickOrAKeyClosesIt)
{
    CommonVar vars;
    for (bool key : {false, true}) {
        // A new box for each round, as the one before has been closed.
        TAboutFrm about(vars);
        about.Label1->setVisible(true);
        about.show();
        ASSERT_TRUE(about.isVisible());
        if (key)
            QTest::keyClick(&about, Qt::Key_Return);
        else
            QTest::mouseDClick(about.Image1, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        // Mouse and keyboard share this check, so the message says which of them failed.
        EXPECT_FALSE(about.isVisible()) << (key ? "key" : "double click");
    }
}

TEST(ChineseTexts, QtsOwnButtonsSpeakChinese)
{
    // A default-constructed QLocale is the current default, which makes this the value to restore.
    const QLocale before;
    ASSERT_TRUE(installChineseTexts(*QCoreApplication::instance())) << "qt6-translations-l10n is missing";
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
    // Only the default locale is put back. The buttons below still speak Chinese, since their
    // texts come from the installed translations.
    QLocale::setDefault(before);
    // Created after the translations are installed, because a message box fetches the texts of its
    // standard buttons when it makes them.
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("x"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    // contains() rather than equality, as a button text may carry an access key next to the word.
    EXPECT_TRUE(box.button(QMessageBox::Yes)->text().contains(QStringLiteral("是")));
    EXPECT_TRUE(box.button(QMessageBox::No)->text().contains(QStringLiteral("否")));
    EXPECT_TRUE(box.button(QMessageBox::Ok)->text().contains(QStringLiteral("确定")));
    EXPECT_TRUE(box.button(QMessageBox::Cancel)->text().contains(QStringLiteral("取消")));
    EXPECT_FALSE(ProgramIcon().isNull());
}
