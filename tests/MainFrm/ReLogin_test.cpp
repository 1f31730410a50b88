// The login dialog inside the running program, against a scripted server
// that keeps one session per connection the way the application server
// does: a check answered "0" replaces the connection's session, any other
// answer leaves it alone, a "1020" entry for the session's own operator ends
// it, and the poll asks whether the operator still has it. A refused or
// failed re-login must leave the running session, its window and its poll
// as they were; Enter logs in from the password box.

#include "FakeConnection.h"
#include "MainFrm/AboutFrm.h"
#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/LoginFrm.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/MainFrm.h"
#include "platform/common/IniFile.h"
#include "platform/common/Secrets.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace aq;
using test::FakeConnection;
using test::RecordedCall;

namespace {

// One scripted server stands behind every connection that factory() makes: the handlers capture
// this object, so its session owner, its password and rights tables and its call log are shared by
// all of them. A test can change onlineElsewhere in mid-run and the next check sees it.
struct SessionServer {
    // "broken" has a password here but no entry in rights, so its login check is answered "0" and
    // the rights query that follows throws. That is how a test gets a login that fails after the
    // session has already been replaced.
    QMap<QString, QString> passwords = {{QStringLiteral("admin"), QStringLiteral("pw")},
                                        {QStringLiteral("op2"), QStringLiteral("pw2")},
                                        {QStringLiteral("broken"), QStringLiteral("pw3")}};
    QMap<QString, QList<int>> rights = {{QStringLiteral("admin"), {10, 20, 1010, 2010, 1004}},
                                        {QStringLiteral("op2"), {30, 1010, 3001}}};
    QStringList onlineElsewhere;  ///< operators with a session on another workstation
    QString owner;                ///< the operator of the connection's session
    QList<RecordedCall> calls;

    // The returned lambdas keep a pointer to this object, so it must stay in place and outlive the
    // frame or data module that uses the factory. The fixture holds it as a member while the tests
    // hold those as locals, which are destroyed first.
    ConnectionFactory factory()
    {
        return [this](const ConnectionTarget&) -> std::unique_ptr<ProviderConnection> {
            auto c = std::make_unique<FakeConnection>();
            c->log = &calls;
            c->methods.insert(QStringLiteral("UserLoginCheck"), [this](const QVariantList& a) -> QVariant {
                // The code is trimmed and lowercased before the lookup, so " ADMIN " finds
                // "admin"; the keys of passwords and the entries of onlineElsewhere therefore have
                // to be lower case.
                const QString code = a.value(0).toString().trimmed().toLower();
                if (!passwords.contains(code))
                    return QStringLiteral("1");
                if (passwords.value(code) != a.value(1).toString())
                    return QStringLiteral("2");
                if (onlineElsewhere.contains(code))
                    return QStringLiteral("6");
                // Reached only after all three refusals have been passed, so "1", "2" and "6"
                // return with the earlier owner untouched. An accepted code overwrites the owner
                // without a logout: after "broken" passes, admin no longer has the session.
                owner = code;
                return QStringLiteral("0");
            });
            // Argument 1 is the operator and argument 2 the entry's code. The owner is compared
            // because an entry can name the previous operator: "1020" for admin arriving when op2
            // already owns the session must not end op2's.
            c->methods.insert(QStringLiteral("AddSysLogs"), [this](const QVariantList& a) -> QVariant {
                if (a.value(2).toString() == QLatin1String("1020")
                    && a.value(1).toString().compare(owner, Qt::CaseInsensitive) == 0)
                    owner.clear();
                return true;
            });
            c->methods.insert(QStringLiteral("CheckOnlines"), [this](const QVariantList& a) -> QVariant {
                // The test for an empty owner comes first, since an empty argument would otherwise
                // equal an ended session's empty owner and be reported as online.
                return !owner.isEmpty() && a.value(0).toString().compare(owner, Qt::CaseInsensitive) == 0;
            });
            c->functions.insert(QStringLiteral("SY_GetCurrMonth"), [](const QVariantList&) { return QVariant(202403); });
            c->procedures.insert(QStringLiteral("SY_GetUserFuncList"), [this](const QVariantList& a) {
                const QString code = a.value(0).toString();
                // An operator without a rights entry gets an exception, not an empty list, so the
                // caller meets a failed call and not a user without rights.
                if (!rights.contains(code))
                    throw ServerError(QStringLiteral("权限表损坏"));
                CallResult r;
                QVariantList v;
                for (int f : rights.value(code))
                    v << f;
                r.data = test::column(QStringLiteral("sfFunCode"), FieldType::Integer, v);
                return r;
            });
            c->procedures.insert(QStringLiteral("SY_AreaTree"), [](const QVariantList&) {
                CallResult r;
                r.data = test::column(QStringLiteral("id"), FieldType::String, {});
                return r;
            });
            c->onOpen = [](const QString& statement, const QVariantMap& params, const RowQuery&) {
                if (statement == QLatin1String("ServerDate"))
                    return test::column(QStringLiteral("CurrDate"), FieldType::String, {QStringLiteral("2024-03-01")});
                // Answers one row for whatever code is asked, with no check against passwords. The
                // seven row values must stay in the order of the fields: five strings, then the
                // integer and the boolean. Operators other than admin get their code as their
                // name.
                if (statement == QLatin1String("V_Users.one")) {
                    const QString code = params.value(QStringLiteral("code")).toString();
                    DataPacket p;
                    for (const char* f : {"suUserCode", "suUserName", "suComanyCode", "coCompanyName", "suCompanyLists"})
                        p.fields << FieldDef{QString::fromLatin1(f), FieldType::String, 50};
                    p.fields << FieldDef{QStringLiteral("coParentNo"), FieldType::Integer}
                             << FieldDef{QStringLiteral("suChangePSWSelf"), FieldType::Boolean};
                    const QString name = code == QLatin1String("admin") ? QStringLiteral("管理员") : code;
                    const QString company = code == QLatin1String("admin") ? QStringLiteral("总公司") : QStringLiteral("城东");
                    p.rows << Row{code, name, QStringLiteral("00"), company, QString(), 0, true};
                    return p;
                }
                // Any other statement yields a result without rows, so unscripted queries succeed
                // and simply find nothing.
                return test::column(QStringLiteral("x"), FieldType::String, {});
            };
            return c;
        };
    }
    // Joins arguments 1, 2 and 5 of each log call, giving texts such as "broken|1020|..." that a
    // test can compare whole. A missing argument becomes an empty part, because value() does not
    // fail on a short list.
    QStringList logTexts() const
    {
        QStringList out;
        for (const auto& c : calls)
            if (c.name == QLatin1String("AddSysLogs"))
                out << c.args.value(1).toString() + u'|' + c.args.value(2).toString() + u'|' + c.args.value(5).toString();
        return out;
    }
    // Matches the call's name and the exact code sent, not the server's answer, so refused checks
    // count as well. Unlike the login check itself, it neither trims nor lowercases.
    int loginChecksFor(const QString& code) const
    {
        int n = 0;
        for (const auto& c : calls)
            if (c.name == QLatin1String("UserLoginCheck") && c.args.value(0).toString() == code)
                ++n;
        return n;
    }
};

// The frame is built by each test, while everything it works on lives here. A test calls start()
// for the first login, then refills script and triggers the re-login action, which is served by
// the same dialog handler.
class ReLogin : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The slash is needed because the settings file name is appended to AppPath directly.
        vars.AppPath = dir.path() + u'/';
        vars.ClientVersion = QStringLiteral("01.00.00.00");
        setSecretKeyFile(dir.filePath(QStringLiteral("keys/login.key")));
        IniFile ini(vars.AppPath + AppSettings::fileName());
        ini.writeString(u"ServerObj", u"serverName", QStringLiteral("main-srv"));
        ini.writeString(u"ServerObj", u"serverPort", QStringLiteral("2110"));
    }
    // The key path set in SetUp lies inside dir, which is removed with the fixture, so it must not
    // stay set for later tests.
    void TearDown() override { setSecretKeyFile(QString()); }

    /// Each shown login dialog takes the next script step: code and password
    /// typed and the login pressed, then the dialog's result; an empty code
    /// cancels the dialog after the typed login was refused.
    struct Step {
        QString code, password;
        bool cancelAfter = false;
    };
    // The runner, the hook and the dialog handler have to be in place before FormCreate, which
    // already shows the first login dialog. The outcome goes into started because the frame itself
    // is the return value.
    std::unique_ptr<TMainFrm> start(QList<Step> steps)
    {
        script = std::move(steps);
        auto frame = std::make_unique<TMainFrm>(vars, msg, server.factory());
        frame->setLoginRunner(runLoginDlg);
        frame->setTerminateHook([this] { ++terminations; });
        msg.setDialogHandler([this](QDialog& d) {
            auto* login = qobject_cast<TLoginFrm*>(&d);
            // Once the script is used up, a login dialog is rejected, so an unexpected extra one
            // ends in a cancel and does not take an element from an empty list.
            if (!login || script.isEmpty())
                return int(QDialog::Rejected);
            const Step s = script.takeFirst();
            ++dialogs;
            login->edtUserCode->setEditText(s.code);
            login->edtPass->setText(s.password);
            login->ActLogin->trigger();
            // Read straight after the trigger, while the dialog still exists. Each dialog
            // overwrites both values, so a test sees those of the last one shown.
            afterLogin = login->Label1->text();
            passwordAfter = login->edtPass->text();
            // Rejects whatever the login led to. Without cancelAfter the dialog's own result
            // counts, which is accepted only if the login closed it that way.
            if (s.cancelAfter)
                return int(QDialog::Rejected);
            return login->result();
        });
        started = frame->FormCreate(nullptr);
        return frame;
    }

    QTemporaryDir dir;
    CommonVar vars;
    ScriptedMessageSeam msg;
    SessionServer server;
    QList<Step> script;
    bool started = false;
    int terminations = 0;
    int dialogs = 0;
    QString afterLogin, passwordAfter;
};

} // namespace

// Admin logs in, then op2 is refused with "6". The values noted before the attempt are compared
// afterwards, both on the client and in the server's owner.
TEST_F(ReLogin, ARefusedReLoginLeavesTheSessionAndItsPollRunning)
{
    auto frame = start({{QStringLiteral("admin"), QStringLiteral("pw")}});
    ASSERT_TRUE(started);
    const QString panel = frame->statusPanel(1);
    const QStringList logsBefore = server.logTexts();

    // op2 is online elsewhere: "6", then the operator cancels.
    server.onlineElsewhere = {QStringLiteral("op2")};
    script = {{QStringLiteral("op2"), QStringLiteral("pw2"), true}};
    // Drops the messages from start-up, so the exact comparison below covers the re-login alone.
    msg.clear();
    frame->action(QStringLiteral("SY_ReLogin"))->trigger();
    // One dialog from start() and one from the re-login: the refusal must not open another.
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("用户已经在线,请用其它帐号登录!")});
    EXPECT_TRUE(afterLogin.isEmpty()) << "the check's progress text goes";
    EXPECT_TRUE(passwordAfter.isEmpty()) << "a refused password is not kept";
    EXPECT_EQ(vars.CurUserCode, QStringLiteral("admin"));
    EXPECT_EQ(server.owner, QStringLiteral("admin"));
    EXPECT_EQ(server.logTexts(), logsBefore) << "nothing is logged for a refused check";
    EXPECT_EQ(frame->statusPanel(1), panel);
    EXPECT_TRUE(frame->Timer2().isActive());
    // Runs the poll directly instead of waiting for the timer. The owner is still admin, so the
    // server confirms the session and the frame must not ask to terminate.
    frame->Timer2Timer();
    EXPECT_EQ(frame->statusPanel(6), QStringLiteral("在线"));
    EXPECT_EQ(terminations, 0);
    EXPECT_TRUE(frame->LoggedIn());
}

// The path traced on the server: the check makes "broken" the owner, the rights query throws, the
// "1020" entry for broken clears the owner, and a new check for admin restores it. Both the logout
// entry and the extra check are asserted, since the client's values alone would not show that the
// server's session is back.
TEST_F(ReLogin, AFailingSessionStartBringsTheRunningSessionBack)
{
    auto frame = start({{QStringLiteral("admin"), QStringLiteral("pw")}});
    ASSERT_TRUE(started);
    const QString panel = frame->statusPanel(1);
    const QString caption = frame->windowTitle();
    const QSet<int> granted = frame->MainDM()->grantedCodes();
    ASSERT_TRUE(frame->topMenu(10)->menuAction()->isVisible());
    // Counted before the attempt, so that the later "+ 1" means exactly one renewed login for
    // admin.
    const int adminChecks = server.loginChecksFor(QStringLiteral("admin"));

    // "broken" passes the check, but its rights cannot be read.
    script = {{QStringLiteral("broken"), QStringLiteral("pw3"), true}};
    msg.clear();
    frame->action(QStringLiteral("SY_ReLogin"))->trigger();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("权限表损坏")}) << "the dialog says why";
    // Only messages of kind Box have their caption checked; other kinds pass through the loop
    // untested.
    for (const ShownMessage& m : msg.shown()) {
        if (m.kind == ShownMessage::Box) {
            EXPECT_EQ(m.caption, QStringLiteral("系统错误"));
        }
    }
    EXPECT_EQ(vars.CurUserCode, QStringLiteral("admin"));
    EXPECT_EQ(vars.CurUserName, QStringLiteral("管理员"));
    EXPECT_EQ(server.owner, QStringLiteral("admin")) << "the running operator is logged in again";
    EXPECT_EQ(server.loginChecksFor(QStringLiteral("admin")), adminChecks + 1);
    const QStringList logs = server.logTexts();
    EXPECT_TRUE(logs.contains(QStringLiteral("broken|1020|系统初始化失败,退出登录!")));
    // The log reaches back to the first login, so start-up must not have written such a text in
    // the joined arguments either.
    for (const QString& l : logs)
        EXPECT_FALSE(l.contains(QStringLiteral("登录成功"))) << l.toStdString();
    EXPECT_EQ(frame->MainDM()->grantedCodes(), granted);
    EXPECT_TRUE(frame->topMenu(10)->menuAction()->isVisible());
    EXPECT_EQ(frame->statusPanel(1), panel);
    EXPECT_EQ(frame->windowTitle(), caption);
    EXPECT_EQ(IniFile(vars.AppPath + AppSettings::fileName()).readString(u"Login", u"UserCode"),
              QStringLiteral("admin"))
        << "the failed login is not remembered";
    EXPECT_TRUE(frame->Timer2().isActive());
    // This poll passes only because admin owns the session again; with the owner left empty,
    // CheckOnlines would answer false.
    frame->Timer2Timer();
    EXPECT_EQ(terminations, 0);

    // A re-login that completes takes effect whole.
    script = {{QStringLiteral("op2"), QStringLiteral("pw2")}};
    frame->action(QStringLiteral("SY_ReLogin"))->trigger();
    EXPECT_EQ(vars.CurUserCode, QStringLiteral("op2"));
    EXPECT_EQ(server.owner, QStringLiteral("op2"));
    EXPECT_TRUE(server.logTexts().contains(QStringLiteral("admin|1020|admin退出系统,op2登录成功")));
    // Without code 10 the system menu holds only what everyone may use.
    EXPECT_TRUE(frame->topMenu(10)->menuAction()->isVisible());
    // Collects the visible entries in menu order without separators. op2 holds 1010 but not 10,
    // and still just the two general entries are expected.
    QStringList shown;
    for (QAction* a : frame->topMenu(10)->actions())
        if (a->isVisible() && !a->isSeparator())
            shown << a->text();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("重新登陆"), QStringLiteral("退出系统(&X)")}));
    EXPECT_TRUE(frame->topMenu(30)->menuAction()->isVisible());
    frame->Timer2Timer();
    EXPECT_EQ(terminations, 0);
}

// Works on the dialog's constructor alone, without a main window: the last argument, true at
// start-up and false for a re-login, decides whether the remembered login is copied into vars.
TEST_F(ReLogin, TheRememberedLoginIsTheSessionsStartValueButNotARunningSessions)
{
    AppSettings(vars).writeLogin(QString(), QStringLiteral("admin"), true, QStringLiteral("pw"));
    IniFile(vars.AppPath + AppSettings::fileName()).writeString(u"Login", u"UserName", QStringLiteral("管理员"));
    auto dm = std::make_unique<TMainDM>(vars, msg, server.factory());
    // Stands in for the main window with calls that do nothing. It is declared outside the two
    // blocks, so it outlives both dialogs.
    struct NullPort : MainWindowPort {
        QString splashText() const override { return {}; }
        void setSplashText(const QString&) override {}
        void setStatusPanel(int, const QString&) override {}
        void setMainCaption(const QString&) override {}
        void applyRights(const QSet<int>&) override {}
        void closeChildren(const QString&) override {}
        bool showLoginDlg(bool) override { return false; }
        void terminate() override {}
    } port;
    {
        TLoginFrm d(vars, *dm, msg, port, true);
        EXPECT_EQ(vars.CurUserCode, QStringLiteral("admin")) << "start-up: the last operator";
        EXPECT_EQ(vars.CurUserName, QStringLiteral("管理员"));
        EXPECT_TRUE(vars.LoginSavePSW);
        EXPECT_EQ(d.edtUserCode->currentText(), QStringLiteral("admin"));
        EXPECT_EQ(d.edtPass->text(), QStringLiteral("pw"));
    }
    // These differ from what the settings file holds (admin, 管理员, main-srv), so a constructor that
    // wrote the stored values into vars would be noticed.
    vars.CurUserCode = QStringLiteral("op2");
    vars.CurUserName = QStringLiteral("二号");
    vars.AppSrvHost = QStringLiteral("fallback");
    {
        TLoginFrm d(vars, *dm, msg, port, false);
        // The box still offers the remembered admin although op2 is running: the stored login
        // fills the fields but not the session.
        EXPECT_EQ(d.edtUserCode->currentText(), QStringLiteral("admin"));
        EXPECT_EQ(vars.CurUserCode, QStringLiteral("op2")) << "re-login: the running session's values stay";
        EXPECT_EQ(vars.CurUserName, QStringLiteral("二号"));
        EXPECT_EQ(vars.AppSrvHost, QStringLiteral("fallback"));
    }
}

// Sets up the frame without start(), because real key presses are needed in place of the scripted
// trigger. The whole sequence, a refused attempt and then a good one, runs within a single dialog.
TEST_F(ReLogin, EnterLogsInFromThePasswordBoxAndTabFollowsTheFields)
{
    auto frame = std::make_unique<TMainFrm>(vars, msg, server.factory());
    frame->setTerminateHook([this] { ++terminations; });
    frame->setLoginRunner(runLoginDlg);
    QString focusAfterCode;
    QString focusAfterTab;
    msg.setDialogHandler([&](QDialog& d) {
        auto* login = qobject_cast<TLoginFrm*>(&d);
        if (!login)
            return int(QDialog::Rejected);
        login->show();
        QApplication::setActiveWindow(login);
        // Focus and key events depend on an active window; until then focusWidget() may be null.
        EXPECT_TRUE(QTest::qWaitForWindowActive(login));
        login->edtUserCode->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        focusAfterTab = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        // The Tab press has moved the focus away, so it is put back before the code is typed.
        login->edtUserCode->setFocus();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("admin"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        focusAfterCode = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("wrong"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The box must be empty and focused after the refusal, because the next keys go straight
        // to the focused widget: with the old text kept, "pw" would become "wrongpw".
        EXPECT_TRUE(login->edtPass->text().isEmpty());
        EXPECT_TRUE(login->Label1->text().isEmpty());
        EXPECT_EQ(QApplication::focusWidget(), login->edtPass);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pw"));
        // Key_Enter is the keypad key and Key_Return the main one, so the two attempts cover both.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
        return login->result();
    });
    ASSERT_TRUE(frame->FormCreate(nullptr));
    EXPECT_EQ(focusAfterCode, QStringLiteral("edtPass"));
    // An exact list: the wrong password gives the one message, and Return in the code box must not
    // raise one of its own.
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("密码不正确，请重新输入！")});
    EXPECT_EQ(vars.CurUserCode, QStringLiteral("admin"));
    EXPECT_EQ(focusAfterTab, QStringLiteral("edtPass"));
}

// The handler only notes the dialog's position and cancels, which is why FormCreate is expected to
// return false here.
TEST_F(ReLogin, TheLoginDialogIsCentredOverTheSplash)
{
    TAboutFrm splash(vars);
    splash.move(230, 170);
    splash.show();
    auto frame = std::make_unique<TMainFrm>(vars, msg, server.factory());
    frame->setTerminateHook([this] { ++terminations; });
    frame->setLoginRunner(runLoginDlg);
    QPoint centre;
    msg.setDialogHandler([&](QDialog& d) {
        centre = d.geometry().center();
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(frame->FormCreate(&splash));
    // QRect::center() rounds to whole pixels, so each axis may be off by one; 1 + 1 gives the
    // allowed distance of 2.
    EXPECT_LE((centre - splash.frameGeometry().center()).manhattanLength(), 2)
        << centre.x() << "," << centre.y();
}
