// Renders the splash, the login dialog with its connection settings open and
// the main window after a login into PNG files (scripts/screenshots.sh runs
// it under Xvfb). The windows are the program's own.
//   mainfrm_screenshots <output folder>
//       a fresh test database with the in-process test server;
//   mainfrm_screenshots <output folder> --app-path <folder>
//       the program folder scripts/run.sh prepares: its Aquabill.ini picks
//       the connection (the embedded default: port 0 on its LocalDatabase),
//       the program's own connections are used, and admin logs in with the
//       password in AQ_ADMIN_PASSWORD. Any message box shown on the way
//       fails the run, so this is the program's start-up checked end to end.

#include "MainFrm/AboutFrm.h"
#include "MainFrm/AqApplication.h"
#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/LoginFrm.h"
#include "MainFrm/MainFrm.h"
#include "MainFrm/ServerConnections.h"
#include "MainFrm/admin/SY_ParamsDlgFrm.h"
#include "ServerTestDb.h"
#include "platform/common/AppPaths.h"
#include "platform/common/IniFile.h"
#include "platform/common/Secrets.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <optional>

namespace {

void settle() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

bool save(QWidget& w, const QString& path) {
    settle();
    const bool ok = w.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("aquabill"));
    QApplication::setApplicationVersion(QStringLiteral(AQ_VERSION));
    QApplication::setApplicationDisplayName(QStringLiteral("自来水营业收费系统"));
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
    QApplication::setWindowIcon(aq::ProgramIcon());
    aq::installChineseTexts(app);
    const QStringList args = app.arguments();
    const QString out = args.size() > 1 ? args.at(1) : QStringLiteral(".");
    const int appPathAt = args.indexOf(QStringLiteral("--app-path"));
    const bool programFolder = appPathAt > 0 && appPathAt + 1 < args.size();

    QTemporaryDir dir;
    aq::CommonVar vars;
    aq::ConnectionFactory factory;
    QString password;
    std::optional<aq::test::ServerTestDb> db;
    if (programFolder) {
        vars.AppPath = aq::AppPaths::resolveAppPath(args.at(appPathAt + 1));
        factory = aq::makeServerConnectionFactory();
        password = qEnvironmentVariable("AQ_ADMIN_PASSWORD");
        if (password.isEmpty()) {
            std::printf("set AQ_ADMIN_PASSWORD to the demo administrator's password\n");
            return 2;
        }
    } else {
        aq::setSecretKeyFile(dir.filePath(QStringLiteral("keys/login.key")));
        qputenv("AQ_TEST_DB", "sqlite");
        db.emplace();
        vars.AppPath = dir.path() + u'/';
        aq::IniFile ini(vars.AppPath + aq::AppSettings::fileName());
        ini.writeString(u"ServerObj", u"serverName", QStringLiteral("127.0.0.1"));
        ini.writeString(u"ServerObj", u"serverPort", QStringLiteral("0"));
        QDir().mkpath(vars.AppPath + QStringLiteral("Comm/admin"));
        QDir().mkpath(vars.AppPath + QStringLiteral("Comm/zhang"));
        factory = db->factory();
        password = aq::test::kAdminPassword;
    }

    aq::ScriptedMessageSeam msg;
    aq::TAboutFrm splash(vars);
    splash.show();
    QCoreApplication::processEvents();
    aq::TMainFrm frame(vars, msg, factory);
    frame.setTerminateHook([] {});
    frame.setLoginRunner(aq::runLoginDlg);
    frame.setAfterActionHook([&frame](const aq::ActionDef& def) {
        aq::rewriteCacheAfterAction(frame, QString::fromLatin1(def.preset ? def.preset : ""));
    });
    aq::registerAdminDialogs(frame);
    bool ok = true;
    bool sawLogin = false;
    msg.setDialogHandler([&](QDialog& d) {
        auto* login = qobject_cast<aq::TLoginFrm*>(&d);
        if (!login)
            return int(QDialog::Rejected);
        sawLogin = true;
        // The splash as the login finds it: the connection's last text.
        ok = save(splash, out + QStringLiteral("/splash.png")) && ok;
        login->edtUserCode->setEditText(QStringLiteral("admin"));
        login->edtPass->setText(password);
        login->show();
        login->RzBmpButton1->click(); // the connection settings
        ok = save(*login, out + QStringLiteral("/login.png")) && ok;
        login->ActLogin->trigger();
        return login->result();
    });
    bool started = false;
    try {
        started = frame.FormCreate(&splash);
    } catch (const std::exception& e) {
        std::printf("start-up failed: %s\n", e.what());
    }
    splash.hide();
    if (!started || !frame.LoggedIn()) {
        std::printf("login failed (login dialog %s): %s\n", sawLogin ? "shown" : "never shown",
                    qPrintable(msg.texts().join(u'|')));
        return 1;
    }
    frame.resize(1280, 800);
    frame.show();
    frame.OpenMDIChild(QStringLiteral("TNavigateFrm"), 0);
    ok = save(frame, out + QStringLiteral("/main-window.png")) && ok;
    QStringList panels;
    for (int i = 0; i < 8; ++i)
        panels << frame.statusPanel(i);
    std::printf("main window: %s | %s | company %s, period %d, %d rights\n", qPrintable(frame.windowTitle()),
                qPrintable(panels.join(u'|')), qPrintable(vars.CurCompCode), vars.CurrPeriod,
                int(frame.MainDM()->grantedCodes().size()));
    for (const aq::ShownMessage& m : msg.shown()) {
        if (m.kind == aq::ShownMessage::Dialog)
            continue;
        std::printf("message box on the way: %s: %s\n", qPrintable(m.caption), qPrintable(m.text));
        ok = false;
    }
    if (!programFolder)
        aq::setSecretKeyFile(QString());
    return ok ? 0 : 1;
}
