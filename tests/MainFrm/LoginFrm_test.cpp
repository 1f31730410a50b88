// The login dialog end to end against an in-process server on a fresh
// database: the session a good login builds, each refusal, the try limits of
// the dialog and of the server, an operator already online, the company
// chooser, a failing session start, and the operator pick list.

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/LoginFrm.h"
#include "MainFrm/LookupCache.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/MainFrm.h"
#include "MainFrm/MainSession.h"
#include "MainFrm/SY_SelectCompanyDlgfrm.h"
#include "ServerTestDb.h"
#include "platform/common/IniFile.h"
#include "platform/common/Secrets.h"
#include "platform/dataset/ClientDataSet.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace aq;
using test::ServerTestDb;

namespace {

// Takes the place of the main window for tests that need only the dialog. It keeps what it was
// last told, and terminate() sets a flag so that the test process goes on and the test can ask for
// it.
struct RecordingPort : MainWindowPort {
    QString splash;
    QMap<int, QString> panels;
    QString caption;
    QSet<int> rights;
    bool terminated = false;
    QString splashText() const override { return splash; }
    void setSplashText(const QString& t) override { splash = t; }
    void setStatusPanel(int i, const QString& t) override { panels[i] = t; }
    void setMainCaption(const QString& t) override { caption = t; }
    void applyRights(const QSet<int>& g) override { rights = g; }
    void closeChildren(const QString&) override {}
    bool showLoginDlg(bool) override { return false; }
    void terminate() override { terminated = true; }
};

// Packs year and month into one number: May 2024 gives 202405.
int currentPeriod() {
    return QDate::currentDate().year() * 100 + QDate::currentDate().month();
}

// Each test works on its own database, program folder and variables. The dialogs of a test share
// vars, msg and port, so a test that logs in twice has to reset what the first login left there.
class Login : public ::testing::Test {
protected:
    // The settings file is written before a data module or dialog exists, because those read it.
    // Port 0 selects the local database.
    void SetUp() override {
        // Skipping ends SetUp here and leaves out the test body, but TearDown still runs.
        if (db.skipped)
            GTEST_SKIP() << "AQ_TEST_PG is not set";
        ASSERT_TRUE(dir.isValid());
        // Keeps the key inside the temporary folder. The setting outlives the fixture, so TearDown
        // sets it again.
        setSecretKeyFile(dir.filePath(QStringLiteral("keys/login.key")));
        // File names are appended without a separator, so the slash has to be here.
        vars.AppPath = dir.path() + u'/';
        vars.ClientVersion = QStringLiteral("01.00.00.00");
        IniFile ini(vars.AppPath + AppSettings::fileName());
        ini.writeString(u"ServerObj", u"serverName", QStringLiteral("127.0.0.1"));
        ini.writeString(u"ServerObj", u"serverPort", QStringLiteral("0"));
        ini.writeString(u"ServerObj", u"ServerList", QString());
    }
    void TearDown() override { setSecretKeyFile(QString()); }

    // A new data module stands for a newly started program. It shares the fixture's variables,
    // while its connections come from the test database.
    std::unique_ptr<TMainDM> newDm() { return std::make_unique<TMainDM>(vars, msg, db.factory()); }
    // With start the dialog behaves as at program start, otherwise as on a new login from the
    // running program. It keeps a reference to dm, which must live longer than the dialog.
    std::unique_ptr<TLoginFrm> dialog(TMainDM& dm, bool start = true) {
        auto d = std::make_unique<TLoginFrm>(vars, dm, msg, port, start);
        return d;
    }
    // Fills the boxes as typed, with blanks and capitals kept, so tidying the code is left to the
    // login.
    static void type(TLoginFrm& d, const QString& code, const QString& password) {
        d.edtUserCode->setEditText(code);
        d.edtPass->setText(password);
    }
    // Asks the database and not the client: 1 means the server holds the operator as logged in, 0
    // that the session has ended.
    int onlineCount(const QString& user) {
        return db
            .query(QStringLiteral("SELECT COUNT(*) FROM SY_Online WHERE UserCode = :u"),
                   {{QStringLiteral("u"), user}})
            .value(0)
            .value(0)
            .toInt();
    }

    // First member and so destroyed last, after the objects that were set up against it.
    ServerTestDb db;
    QTemporaryDir dir;
    CommonVar vars;
    ScriptedMessageSeam msg;
    RecordingPort port;
};

// The only test that goes through the real main window, so it also covers what the window makes of
// the session: caption, status panels, rights and the period query.
TEST_F(Login, GoodLoginThroughTheMainWindowBuildsTheSession) {
    TMainFrm frame(vars, msg, db.factory());
    // Must be set before FormCreate, which runs the login. The empty terminate hook keeps a failed
    // login from ending the test process.
    frame.setLoginRunner(runLoginDlg);
    frame.setTerminateHook([] {});
    msg.setDialogHandler([](QDialog& d) {
        auto* login = qobject_cast<TLoginFrm*>(&d);
        if (!login)
            return int(QDialog::Rejected);
        // Blanks and a capital on purpose: the session below gets "admin", while the settings file
        // keeps the text as typed.
        type(*login, QStringLiteral(" Admin "), test::kAdminPassword);
        login->ActLogin->trigger();
        EXPECT_EQ(login->Label1->text(), QStringLiteral(" 系统初始化完成......"));
        // Passes on the dialog's own result, so a refused login makes FormCreate fail instead of
        // looking accepted.
        return login->result();
    });
    ASSERT_TRUE(frame.FormCreate());

    EXPECT_EQ(vars.CurUserCode, QStringLiteral("admin"));
    EXPECT_EQ(vars.CurCompCode, QStringLiteral("00"));
    EXPECT_EQ(vars.CurCompName, QStringLiteral("总公司"));
    EXPECT_EQ(vars.CompParentNo, 0);
    EXPECT_EQ(vars.CurrPeriod, currentPeriod());
    EXPECT_EQ(vars.CustIDLen, 8); // rule 1: area 2 + book 3 + order 3
    EXPECT_EQ(vars.LoginDate, QDate::currentDate());
    EXPECT_EQ(frame.statusPanel(1), QStringLiteral("本地数据库/系统管理员")) << "port 0 is the local database";
    EXPECT_EQ(frame.statusPanel(4), QStringLiteral("总公司"));
    EXPECT_EQ(frame.statusPanel(5), QStringLiteral("财务周期:%1").arg(currentPeriod()));
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("总公司自来水营业收费系统 (版本号:01.00.00.00)"));
    EXPECT_TRUE(frame.MainDM()->HaveFuncCode(1005001));
    EXPECT_TRUE(frame.MainDM()->CurrYearMonth->isActive());
    EXPECT_EQ(frame.MainDM()->CurrYearMonth->recordCount(), 1);

    // Every cache file, one per statement, found whatever case a reader spells.
    const QDir cache(vars.AppPath + QStringLiteral("Comm/admin"));
    // Counts the files on disk, so a cache statement added or dropped has to change this number.
    EXPECT_EQ(cache.entryList(QDir::Files).size(), 28)
        << cache.entryList(QDir::Files).join(u' ').toStdString();
    // Reads from the folder of the logged-in operator, Comm/admin here. The names below are
    // spelled in mixed case on purpose.
    LookupCache files(vars.AppPath, vars.CurUserCode);
    ClientDataSet books;
    files.load(books, QStringLiteral("V_AreaBooks00.Dat"));
    EXPECT_EQ(books.recordCount(), 2); // the head company sees every company's books
    ClientDataSet users;
    files.load(users, QStringLiteral("sy_users_00.dat"));
    // The cached operator list must not carry the password column; -1 means that no such field
    // exists.
    EXPECT_EQ(users.fieldIndex(QStringLiteral("suPassword")), -1);
    EXPECT_EQ(users.recordCount(), 3);
    ClientDataSet ranges;
    files.load(ranges, LookupCache::rangeFileName(QStringLiteral("00")));
    EXPECT_EQ(ranges.recordCount(), 0); // nobody of the head company reads books
    // A window that changed the books has the file rewritten; no new login needed.
    db.query(QStringLiteral("INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) "
                            "VALUES ('01', '02', '东二册', '', 'admin')"));
    // The INSERT gave admin a book, so the range file, read as empty just before, has one record
    // once it is rewritten.
    rewriteCacheAfterAction(frame, QStringLiteral("after=RewriteRangeCache"));
    files.load(ranges, LookupCache::rangeFileName(QStringLiteral("00")));
    EXPECT_EQ(ranges.recordCount(), 1);

    // One login leaves exactly one log row; a second would mean that it was recorded twice.
    EXPECT_EQ(db.query(QStringLiteral(
                           "SELECT COUNT(*) FROM SY_Logs WHERE slFunCode = 1007 AND slUserCode = 'admin'"))
                  .value(0)
                  .value(0)
                  .toInt(),
              1);
    // The remembered code is written; no password unless asked to.
    EXPECT_EQ(IniFile(vars.AppPath + AppSettings::fileName()).readString(u"Login", u"UserCode", QString()),
              QStringLiteral(" Admin "));
    EXPECT_EQ(IniFile(vars.AppPath + AppSettings::fileName()).readString(u"Login", u"Password", QString()),
              QString());

    // Clearing removes the files but leaves the folder, so admin is still listed as an operator of
    // this machine.
    files.clear();
    EXPECT_TRUE(cache.entryList(QDir::Files).isEmpty());
    EXPECT_EQ(LookupCache::operators(vars.AppPath), QStringList{QStringLiteral("admin")});
}

// The cases run on one dialog in the order given, so the expected tries add up from case to case.
TEST_F(Login, RefusalsShowTheirTextAndCount) {
    // The password stays NULL until the last part, where this operator is needed.
    db.query(
        QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suComanyCode, suStates) "
                       "VALUES ('off', '停用', NULL, '00', 1)"));
    auto dm = newDm();
    auto d = dialog(*dm);
    struct Case {
        const char* name;
        QString code;
        QString password;
        QString text;
        int tries;
    };
    // A code that is empty or has a quote is refused without counting as a try. An unknown
    // operator makes 1 and a wrong password 2, which stays below the limit of three.
    const Case cases[] = {
        {"empty code", QStringLiteral("  "), QString(),
         QStringLiteral(" 操作员代码不能为空，请重新输入操作员代码! "), 0},
        {"quote in code", QStringLiteral("ad'min"), QString(),
         QStringLiteral(" 操作员代码不能含有非法字符，请重新输入操作员代码! "), 0},
        {"unknown operator", QStringLiteral("nobody"), QStringLiteral("x"),
         QStringLiteral("不存在此操作员,请重新输入！"), 1},
        {"wrong password", QStringLiteral("admin"), QStringLiteral("bad"),
         QStringLiteral("密码不正确，请重新输入！"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the earlier texts, so each case is compared with its own message alone.
        msg.clear();
        type(*d, c.code, c.password);
        d->ActLogin->trigger();
        EXPECT_EQ(msg.texts(), QStringList{c.text});
        EXPECT_EQ(d->TryCount(), c.tries);
        // 0 equals QDialog::Rejected, so the login was not accepted; the enabled button shows that
        // the dialog is ready for another attempt.
        EXPECT_EQ(d->result(), 0);
        EXPECT_TRUE(d->RzBmpButton2->isEnabled());
    }
    // An outdated client.
    db.query(QStringLiteral("UPDATE SY_Versions SET MinClientVersion = '99.0' WHERE RecNo = 1"));
    msg.clear();
    type(*d, QStringLiteral("admin"), test::kAdminPassword);
    d->ActLogin->trigger();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("客户端版本不是最新，访问已被拒绝，请与管理员联系!")});
    // Taken back, or the disabled operator below would be refused for the version instead.
    db.query(QStringLiteral("UPDATE SY_Versions SET MinClientVersion = '' WHERE RecNo = 1"));

    // A disabled operator (checked after the password) on a dialog of its own.
    auto d2 = dialog(*dm);
    // Copying admin's stored value gives this operator the same password. The password check then
    // passes and the disabled state is what remains to refuse the login.
    db.query(
        QStringLiteral("UPDATE SY_Users SET suPassword = (SELECT suPassword FROM SY_Users WHERE suUserCode = "
                       "'admin') WHERE suUserCode = 'off'"));
    msg.clear();
    type(*d2, QStringLiteral("off"), test::kAdminPassword);
    d2->ActLogin->trigger();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("此用户已经被禁止使用，请与管理员联系！")});
}

// Two limits are at work: the dialog counts its own tries and closes, while the server remembers
// failures across dialogs. Their texts differ, which is how the checks tell them apart.
TEST_F(Login, ThreeFailuresCloseTheDialogAndTheServerLocksUntilUnlocked) {
    auto dm = newDm();
    auto d = dialog(*dm);
    for (int i = 0; i < 3; ++i) {
        type(*d, QStringLiteral("zhang"), QStringLiteral("wrong"));
        d->ActLogin->trigger();
    }
    // The third wrong password already gets the server's lock text in place of the plain one.
    EXPECT_EQ(msg.texts(), (QStringList{QStringLiteral("密码不正确，请重新输入！"),
                                        QStringLiteral("密码不正确，请重新输入！"),
                                        refusalText(QStringLiteral("5"))}));
    // The refusal says how long an operator lock lasts and how to get back in.
    EXPECT_TRUE(refusalText(QStringLiteral("5")).startsWith(QStringLiteral("安全验证失败,您的信息已被锁定,请与管理员联系!")));
    EXPECT_TRUE(refusalText(QStringLiteral("5")).contains(QStringLiteral("锁定15分钟")));
    EXPECT_TRUE(refusalText(QStringLiteral("5")).contains(QStringLiteral("--unlock")));
    msg.clear();
    // The right password no longer helps: the dialog has used up its three tries and gives its own
    // text.
    type(*d, QStringLiteral("zhang"), test::kUserPassword);
    d->ActLogin->trigger();
    EXPECT_EQ(msg.texts(),
              QStringList{QStringLiteral(" 您尝试登录的次数已经超过许可的次数。请与管理员联系! ")});
    EXPECT_EQ(d->result(), int(QDialog::Rejected));
    EXPECT_FALSE(vars.IsConnected);

    // A new dialog (a restarted program) does not reset the server's lock.
    auto again = dialog(*dm);
    msg.clear();
    // This dialog starts with a count of 0, so the refusal can only come from what the server has
    // stored.
    type(*again, QStringLiteral("zhang"), test::kUserPassword);
    again->ActLogin->trigger();
    EXPECT_EQ(msg.texts(), QStringList{refusalText(QStringLiteral("5"))});

    // Unlocking needs an operator with client management and the right password.
    int shown = 0;
    // The handler reads this by reference, so changing it between the two attempts changes the
    // answer without installing a new handler.
    QString typed = QStringLiteral("wrong");
    msg.setDialogHandler([&](QDialog& dlg) {
        ++shown;
        // The cast is unchecked: while this handler is installed, the unlock dialog must be the
        // only one to appear.
        static_cast<TSystemPassFrm&>(dlg).Edit1->setText(typed);
        return int(QDialog::Accepted);
    });
    msg.clear();
    // The password box stays empty, because the unlock asks for the password in its own dialog.
    type(*again, QStringLiteral("admin"), QString());
    again->ActCheckIn->trigger();
    typed = test::kAdminPassword;
    again->ActCheckIn->trigger();
    const QString head = QStringLiteral("IP:[") + vars.CurIP + QStringLiteral("]MAC:[") + vars.CurMAC +
                         QStringLiteral("]PC:[") + vars.CurPCName;
    // Both attempts asked for a password, including the one that failed.
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(msg.texts(),
              (QStringList{head + QStringLiteral("]解锁不成功！"), head + QStringLiteral("]解锁成功！")}));
    msg.clear();
    type(*again, QStringLiteral("zhang"), test::kUserPassword);
    // Replaces the handler above, whose cast would be wrong for the company chooser.
    msg.setDialogHandler(
        [](QDialog&) { return int(QDialog::Rejected); }); // the company chooser: keep own company
    again->ActLogin->trigger();
    EXPECT_EQ(again->result(), int(QDialog::Accepted)) << msg.texts().join(u'|').toStdString();
}

// Uses two data modules with separate variables on one database, as two machines would be. The
// first stays logged in while the second tries, is refused, ends the other session and gets in.
TEST_F(Login, SecondLoginOfAnOnlineOperatorNeedsItsPasswordAndForceOffline) {
    auto first = newDm();
    auto d1 = dialog(*first);
    QStringList progress;
    // Progress texts come from both the login command and the session start, so both are pointed
    // at the same list.
    d1->command().progress = [&](const QString& t) { progress << t; };
    d1->session().progress = d1->command().progress;
    type(*d1, QStringLiteral("admin"), test::kAdminPassword);
    d1->ActLogin->trigger();
    ASSERT_EQ(d1->result(), int(QDialog::Accepted)) << msg.texts().join(u'|').toStdString();
    // Each step announces itself: connecting, checking, the session's steps,
    // one text per cache file that has one, done.
    ASSERT_EQ(progress.size(), 2 + 4 + 25 + 1) << progress.join(u'|').toStdString();
    // The first two texts belong to the connection and the next four to the session, so index 6 is
    // the first cache file and index 30 the last, with the closing text at 31.
    EXPECT_EQ(progress.mid(0, 6), (QStringList{QStringLiteral("正在连接本地数据库:aquabill.db"),
                                               QStringLiteral("正在进行安全检查,请稍候......"),
                                               QStringLiteral("操作员：[admin]成功登录系统......"),
                                               QStringLiteral("正在读取用户信息......"),
                                               QStringLiteral("正在读取用户权限列表......"),
                                               QStringLiteral(" 正在加载本地信息, 请稍候......")}));
    EXPECT_EQ(progress.value(6), QStringLiteral(" 正在从服务器读取区册信息, 请稍候......"));
    EXPECT_EQ(progress.value(26), QStringLiteral(" 正在从服务器读取异常类型, 请稍候......"));
    EXPECT_EQ(progress.value(30), QStringLiteral(" 正在从服务器读取小区信息, 请稍候......"));
    EXPECT_EQ(progress.last(), QStringLiteral(" 系统初始化完成......"));

    // Copied after the login, so it carries the first session's values; the connected flag is
    // cleared to make the second client connect for itself.
    CommonVar otherVars = vars;
    otherVars.IsConnected = false;
    TMainDM second(otherVars, msg, db.factory());
    TLoginFrm d2(otherVars, second, msg, port, true);
    msg.clear();
    // A wrong password gets the ordinary refusal, so that the operator is online is told only to
    // someone who knows the password.
    type(d2, QStringLiteral("admin"), QStringLiteral("guess"));
    d2.ActLogin->trigger();
    type(d2, QStringLiteral("admin"), test::kAdminPassword);
    d2.ActLogin->trigger();
    EXPECT_EQ(msg.texts(), (QStringList{QStringLiteral("密码不正确，请重新输入！"),
                                        QStringLiteral("用户已经在线,请用其它帐号登录!")}));
    // The refused login has added no second row.
    EXPECT_EQ(onlineCount(QStringLiteral("admin")), 1);

    // Force offline is the server's decision, on the operator's password.
    const QString head =
        QStringLiteral("USER:[admin]IP:[") + otherVars.CurIP + QStringLiteral("]PC:[") + otherVars.CurPCName;
    msg.clear();
    // Without a password the server refuses and the row stays; with the right one it goes, so the
    // count falls from 1 to 0.
    type(d2, QStringLiteral("admin"), QString());
    d2.ActCheckOut->trigger();
    EXPECT_EQ(onlineCount(QStringLiteral("admin")), 1);
    type(d2, QStringLiteral("admin"), test::kAdminPassword);
    d2.ActCheckOut->trigger();
    EXPECT_EQ(msg.texts(), (QStringList{head + QStringLiteral("]强制用户离线不成功！"),
                                        head + QStringLiteral("]强制用户离线成功！")}));
    EXPECT_EQ(onlineCount(QStringLiteral("admin")), 0);
    // The boxes still hold the code and password from the force-offline step, and the operator is
    // no longer online.
    d2.ActLogin->trigger();
    EXPECT_EQ(d2.result(), int(QDialog::Accepted));
}

// The same operator logs in twice, once choosing company 02 and once cancelling, which keeps the
// operator's own company 01.
TEST_F(Login, CompanyChooserSetsCompanyAndItsPeriod) {
    struct Case {
        const char* name;
        bool choose;
        QString company, companyName;
        int period;
    };
    // Company 02 is expected to be one period behind, so a login that took the period of the
    // operator's own company would fail the first case.
    const Case cases[] = {
        {"chosen", true, QStringLiteral("02"), QStringLiteral("城西"), currentPeriod() - 1},
        {"cancelled", false, QStringLiteral("01"), QStringLiteral("城东分公司"), currentPeriod()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList offered;
        msg.setDialogHandler([&](QDialog& dlg) {
            // A cast to a reference throws on a dialog of another type, so an unexpected dialog
            // cannot pass as the chooser.
            auto& chooser = dynamic_cast<TSY_SelectCompanyDlgfrm&>(dlg);
            chooser.show();
            // Notes the companies offered before one is chosen; both cases must see the same two.
            for (int r = 0; r < chooser.cdsAreaBook->recordCount(); ++r)
                offered << chooser.cdsAreaBook->valueAt(r, 0).toString();
            if (!c.choose)
                return int(QDialog::Rejected);
            // Selects the row and presses the button, so the result comes from the dialog itself.
            EXPECT_TRUE(chooser.selectCompany(QStringLiteral("02")));
            chooser.BitBtn1->click();
            return chooser.result();
        });
        auto dm = newDm();
        auto d = dialog(*dm);
        type(*d, QStringLiteral("zhang"), test::kUserPassword);
        d->ActLogin->trigger();
        ASSERT_EQ(d->result(), int(QDialog::Accepted)) << msg.texts().join(u'|').toStdString();
        EXPECT_EQ(offered, (QStringList{QStringLiteral("01"), QStringLiteral("02")}));
        EXPECT_EQ(vars.CurCompCode, c.company);
        EXPECT_EQ(vars.CurCompName, c.companyName);
        EXPECT_EQ(vars.CurrPeriod, c.period);
        // Both companies stand below the head company, whose login gives 0 here.
        EXPECT_EQ(vars.CompParentNo, 1);
        // Not the head company: only the chosen company's books and readers.
        ClientDataSet books;
        // The company code is part of the file name, so the file looked for depends on the choice.
        LookupCache(vars.AppPath, vars.CurUserCode)
            .load(books, QStringLiteral("V_AreaBooks") + c.company + QStringLiteral(".dat"));
        EXPECT_EQ(books.recordCount(), 1);
        ClientDataSet readers;
        LookupCache(vars.AppPath, vars.CurUserCode)
            .load(readers, QStringLiteral("V_Recorder_") + c.company + QStringLiteral(".Dat"));
        // Company 01 has one reader and company 02 has none, so its file exists but holds no
        // records.
        EXPECT_EQ(readers.recordCount(), c.company == QLatin1String("01") ? 1 : 0);
        // Log the session out for the next case.
        dm->callMethod(QStringLiteral("AddSysLogs"), {0, vars.CurUserCode, QStringLiteral("1020"), vars.CurIP,
                                                      vars.CurPCName, QStringLiteral("x")});
        // The cases share vars; left at true, the next login would take itself for connected.
        vars.IsConnected = false;
        offered.clear();
    }
}

// The password is accepted, but the session cannot start without rights. The program is then told
// to end, and the row in SY_Online must be gone.
TEST_F(Login, OperatorWithoutRightsEndsTheProgramAndItsSession) {
    // Empties the function list of the group from which zhang gets the rights.
    db.query(QStringLiteral("DELETE FROM SY_GroupFunc WHERE sgfGroupCode = 'rd'"));
    msg.setDialogHandler([](QDialog&) { return int(QDialog::Rejected); });
    auto dm = newDm();
    auto d = dialog(*dm);
    type(*d, QStringLiteral("zhang"), test::kUserPassword);
    d->ActLogin->trigger();
    EXPECT_TRUE(msg.sawText(QStringLiteral("此操作员无任何权限,请与管理员联系！")));
    // Only the flag of the recording port is set, so the test can go on to look at the database.
    EXPECT_TRUE(port.terminated);
    EXPECT_NE(d->result(), int(QDialog::Accepted));
    EXPECT_EQ(onlineCount(QStringLiteral("zhang")), 0);
}

TEST_F(Login, FailingSessionStartLogsTheSessionOutAndStaysOpen) {
    // The cache folder cannot be made: a file stands in its place.
    QDir().mkpath(vars.AppPath + QStringLiteral("Comm"));
    QFile blocker(vars.AppPath + QStringLiteral("Comm/admin"));
    // Opening for writing is enough to create the file, and a folder of the same name can then not
    // be made.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto dm = newDm();
    auto d = dialog(*dm);
    QString reported;
    // Catches the error text that the dialog would otherwise report itself.
    d->exceptionHandler = [&](const QString& m, bool) { reported = m; };
    type(*d, QStringLiteral("admin"), test::kAdminPassword);
    d->ActLogin->trigger();
    EXPECT_FALSE(reported.isEmpty());
    EXPECT_EQ(d->result(), 0);
    EXPECT_TRUE(d->RzBmpButton2->isEnabled());
    // The server had already accepted the login when the cache failed. Had the session stayed
    // open, the next attempt would be refused because the operator is online.
    EXPECT_EQ(onlineCount(QStringLiteral("admin")), 0);
}

// Runs the same steps for both kinds of dialog. Settings and removal belong to program start, and
// leaving ends the program only there.
TEST_F(Login, ReLoginOffersNeitherSettingsNorRemovalAndExitOnlyCancels) {
    auto dm = newDm();
    for (bool start : {true, false}) {
        SCOPED_TRACE(start ? "start-up" : "re-login");
        // The port is shared by both rounds, so the flag from the first would hide a missing or
        // wrong call in the second.
        port.terminated = false;
        auto d = dialog(*dm, start);
        // isVisible() is false while the parent is not shown, so the dialog must be on screen
        // before its button is asked.
        d->show();
        EXPECT_EQ(d->RzBmpButton1->isEnabled(), start);
        EXPECT_EQ(d->SpeedButton5->isVisible(), start);
        d->RzBmpButton3->click();
        EXPECT_EQ(d->result(), int(QDialog::Rejected));
        EXPECT_EQ(port.terminated, start);
    }
}

// Needs neither database nor fixture, because the length is computed from the arguments alone.
TEST(SessionStart, CustomerNumberLength) {
    struct Case {
        int rule, verType, length;
    };
    // With parts of 2, 3 and 3 digits, rule 1 adds all three to 8 and rule 2 leaves out the area,
    // giving 6. Rule 3 gives 10 for verType 9 and 8 for verType 1, and rule 0 is tried with
    // verType 9 only.
    const Case cases[] = {{1, 1, 2 + 3 + 3}, {2, 1, 3 + 3}, {3, 9, 10}, {3, 1, 8}, {0, 9, 10}};
    for (const Case& c : cases) {
        // Puts both inputs into one number for the failure text: rule 3 with verType 9 shows as
        // 309.
        SCOPED_TRACE(c.rule * 100 + c.verType);
        EXPECT_EQ(SessionStart::custIdLen(c.rule, 2, 3, 3, c.verType), c.length);
    }
}

// An operator is known on this machine by a folder under Comm. The empty one can be removed, while
// the one with a file in it stays.
TEST_F(Login, RemovingAnOperatorNeedsAnEmptyFolder) {
    QDir().mkpath(vars.AppPath + QStringLiteral("Comm/li"));
    QDir().mkpath(vars.AppPath + QStringLiteral("Comm/wang"));
    QFile f(vars.AppPath + QStringLiteral("Comm/wang/tm_toll.dat"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    auto dm = newDm();
    auto d = dialog(*dm);
    // The list is filled from the folders when the dialog is made, so they have to exist before
    // that.
    ASSERT_EQ(d->edtUserCode->count(), 2);
    for (const QString& op : {QStringLiteral("li"), QStringLiteral("wang")}) {
        // Queues a Yes ahead of each removal, so wang is not kept merely because the question was
        // answered with No.
        msg.queueAnswer(MsgAnswer::Yes);
        d->edtUserCode->setEditText(op);
        d->Action1->trigger();
    }
    // The folder on disk and the list in the dialog must agree after both attempts.
    EXPECT_EQ(LookupCache::operators(vars.AppPath), QStringList{QStringLiteral("wang")});
    EXPECT_EQ(d->edtUserCode->count(), 1);
    EXPECT_EQ(d->edtUserCode->itemText(0), QStringLiteral("wang"));
}

// One button opens the panel and, pressed again, saves and closes it, so the clicks on
// RzBmpButton1 come in pairs unless a save is refused.
TEST_F(Login, SettingsPanelKeepsTheServerListInOrder) {
    auto dm = newDm();
    auto d = dialog(*dm);
    ASSERT_TRUE(d->Panel2->isHidden());
    // The height before opening is the measure for both checks: 147 more while open, the same
    // again after saving.
    const int closed = d->height();
    d->RzBmpButton1->click();
    EXPECT_EQ(d->height(), closed + 147);
    EXPECT_EQ(d->RzBmpButton1->text(), QStringLiteral("<<保存"));
    d->ListBox1->clear();
    // The second "a" repeats an entry, to try the list with the same host and port given twice.
    for (const char* host : {"a", "b", "a"}) {
        d->edtServerName->setText(QString::fromLatin1(host));
        d->edtPort->setText(QStringLiteral("211"));
        d->SpeedButton1->click();
    }
    d->ListBox1->setCurrentRow(1);
    d->SpeedButton2->click();
    d->RzBmpButton1->click();
    EXPECT_EQ(d->height(), closed);
    IniFile ini(vars.AppPath + AppSettings::fileName());
    // Entries are stored as host:port, each followed by a semicolon, in the order of the list.
    EXPECT_EQ(ini.readString(u"ServerObj", u"ServerList", QString()), QStringLiteral("b:211;a:211;"));

    // A port is a number from 0 to 65535: the panel neither adds nor saves
    // anything else and stays open on the port box.
    for (const char* bad : {"x1", "65536", "-1", ""}) {
        SCOPED_TRACE(bad);
        msg.clear();
        // The panel was closed at the end of the round before, so this click opens it.
        d->RzBmpButton1->click();
        ASSERT_TRUE(d->SettingsShown);
        d->edtPort->setText(QString::fromLatin1(bad));
        // Taken after opening, so the comparison shows what the add button alone did.
        const int entries = d->ListBox1->count();
        d->SpeedButton1->click();
        EXPECT_EQ(d->ListBox1->count(), entries);
        d->RzBmpButton1->click();
        EXPECT_TRUE(d->SettingsShown);
        // Two equal texts, one from the refused add and one from the refused save.
        EXPECT_EQ(msg.texts(), QStringList(2, badPortText(QString::fromLatin1(bad))));
        // A valid port lets the panel save and close, which the next round needs as its start.
        d->edtPort->setText(QStringLiteral("211"));
        d->RzBmpButton1->click();
        EXPECT_FALSE(d->SettingsShown);
    }
    // None of the refused ports reached the file.
    EXPECT_EQ(ini.readString(u"ServerObj", u"serverPort", QString()), QStringLiteral("211"));

    // No server answers: a port that is no port is said like a failed
    // connection, the panel opens and no try is counted.
    d->ListBox1->clear();
    d->edtPort->setText(QStringLiteral("x1"));
    // Code and password are right, so the port is the one thing that can stop this login.
    type(*d, QStringLiteral("admin"), test::kAdminPassword);
    msg.clear();
    d->ActLogin->trigger();
    EXPECT_EQ(msg.texts(), QStringList{badPortText(QStringLiteral("x1"))});
    EXPECT_TRUE(d->SettingsShown);
    EXPECT_EQ(d->TryCount(), 0);
}

// The README's server road: the program started on its local database, the
// operator saves another server in the settings panel and logs in: that
// login goes to the server saved, and the status bar names it.
TEST_F(Login, ServerSettingsSavedInTheDialogServeThatLogin) {
    // Serves the same test database over a real socket. It is made before the data module, so it
    // is still running when the connections to it are closed.
    test::TestServer server(db.testDb(), db.settings);
    QList<ConnectionTarget> targets;
    const ConnectionFactory inProcess = db.factory();
    // Notes each target it is asked for, so the length of the list tells how often a connection
    // was made. Local targets use the in-process server and others a real socket. It refers to
    // targets and inProcess, which are declared earlier and outlive dm.
    auto dm = std::make_unique<TMainDM>(vars, msg, [&](const ConnectionTarget& t) -> std::unique_ptr<ProviderConnection> {
        targets << t;
        if (t.kind == ConnectionTarget::InProcess)
            return inProcess(t);
        auto c = std::make_unique<SocketConnection>();
        c->connectTo(t.host, quint16(t.port));
        return c;
    });
    // What the main window's start does on "serverPort=0".
    vars.AppSrvHost = QStringLiteral("127.0.0.1");
    vars.AppSrvPort = 0;
    // Host and port must be set before this and before ConnectBroker, which makes the first
    // connection.
    dm->CB_SY.setConnection(ConnectionBroker::Use::DCOM_SY);
    dm->ConnectBroker();
    vars.IsConnected = true;
    auto d = dialog(*dm);
    // Opening the dialog uses the connection already made and adds none.
    ASSERT_EQ(targets.size(), 1);

    d->RzBmpButton1->click();
    d->edtServerName->setText(QStringLiteral("127.0.0.1"));
    // The host stays the same as before, so the changed port alone must lead to a new connection.
    d->edtPort->setText(QString::number(server.port()));
    d->RzBmpButton1->click(); // "<<保存"
    type(*d, QStringLiteral("admin"), test::kAdminPassword);
    d->ActLogin->trigger();
    EXPECT_EQ(d->result(), int(QDialog::Accepted)) << msg.texts().join(u'|').toStdString();
    // Exactly one more connection: the login went straight to the saved server.
    ASSERT_EQ(targets.size(), 2);
    EXPECT_EQ(targets.last().kind, ConnectionTarget::Socket);
    EXPECT_EQ(targets.last().port, int(server.port()));
    EXPECT_EQ(vars.AppSrvPort, int(server.port()));
    // The server's address now stands where a local login shows 本地数据库.
    EXPECT_EQ(port.panels.value(1), QStringLiteral("127.0.0.1/系统管理员"));
    EXPECT_EQ(IniFile(vars.AppPath + AppSettings::fileName()).readString(u"ServerObj", u"serverPort", QString()),
              QString::number(server.port()));

    // Unchanged boxes keep the connection the dialog opened on.
    auto again = dialog(*dm);
    type(*again, QStringLiteral("admin"), test::kAdminPassword);
    // The box is filled with the saved port, which is why leaving it alone means no change of
    // server.
    EXPECT_EQ(again->edtPort->text(), QString::number(server.port()));
    EXPECT_EQ(again->edtUserCode->currentText(), QStringLiteral("admin")) << "the last operator is chosen";
    // "记住我的密码" is on show and next after the password.
    EXPECT_TRUE(again->cbSavePSW->isVisibleTo(again.get()));
    EXPECT_EQ(again->edtPass->nextInFocusChain(), again->cbSavePSW);
    // Compares just the Tab bit, since a focus policy can include clicking as well.
    EXPECT_EQ(again->cbSavePSW->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
}

// A new operator's lockout (three wrong passwords, a restart, the right one
// refused even after the operator's lock time), then the command on the
// machine of the local database, then a login.
TEST_F(Login, TheUnlockCommandLetsALockedOutOperatorBackIn) {
    {
        // The inner block destroys dialog and data module at its end, which plays the restart. The
        // lock has to survive in the database.
        auto dm = newDm();
        auto d = dialog(*dm);
        for (int i = 0; i < 3; ++i) {
            type(*d, QStringLiteral("zhang"), QStringLiteral("wrong"));
            d->ActLogin->trigger();
        }
    }
    auto dm = newDm();
    auto d = dialog(*dm);
    // 16 minutes ago is past the 15 minutes named in the refusal, yet the login below is still
    // refused, so waiting alone does not let the operator in.
    db.query(QStringLiteral("UPDATE SY_LoginFails SET LastTime = :t"),
             {{QStringLiteral("t"), QDateTime::currentDateTime().addSecs(-16 * 60)}});
    msg.clear();
    type(*d, QStringLiteral("zhang"), test::kUserPassword);
    d->ActLogin->trigger();
    EXPECT_EQ(msg.texts(), QStringList{refusalText(QStringLiteral("5"))});

    // The program folder's settings name the database, as on the machine that holds it.
    QTemporaryDir folder;
    // Written before the command starts, since it runs as a separate process and learns from this
    // file which database to open.
    IniFile(folder.filePath(AppSettings::fileName()))
        .writeString(u"ServerObj", u"LocalDatabase", db.testDb().location());
    QProcess unlock;
    // Runs the real program, so the unlock reaches this test only through the shared database.
    unlock.start(QStringLiteral(AQ_AQUABILL_BIN),
                 {QStringLiteral("--app-path"), folder.path(), QStringLiteral("--unlock"), QStringLiteral("zhang")});
    // waitForFinished returns false after 60 seconds, so a hanging program fails the test instead
    // of blocking it.
    ASSERT_TRUE(unlock.waitForFinished(60000));
    EXPECT_EQ(unlock.exitCode(), 0) << unlock.readAllStandardError().toStdString();
    // The command's output has to name this computer as well, not just end with code 0.
    EXPECT_TRUE(QString::fromUtf8(unlock.readAllStandardOutput()).contains(vars.CurPCName));

    msg.clear();
    msg.setDialogHandler([](QDialog&) { return int(QDialog::Rejected); }); // the company chooser
    // The same dialog goes on: its one refusal leaves tries to spare, so the server's lock was all
    // that stood in the way.
    type(*d, QStringLiteral("zhang"), test::kUserPassword);
    d->ActLogin->trigger();
    EXPECT_EQ(d->result(), int(QDialog::Accepted)) << msg.texts().join(u'|').toStdString();
}

} // namespace
