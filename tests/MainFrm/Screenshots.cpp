// Renders the login dialog and the main window after a login into PNG
// files (scripts/screenshots.sh runs it under Xvfb). The windows are the
// program's own, on a fresh demo database with the in-process server.
//   mainfrm_screenshots <output folder>

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/LoginFrm.h"
#include "MainFrm/MainFrm.h"
#include "MainFrm/admin/SY_ParamsDlgFrm.h"
#include "ServerTestDb.h"
#include "platform/common/IniFile.h"
#include "platform/common/Secrets.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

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
    QApplication::setApplicationDisplayName(QStringLiteral("自来水营业收费系统"));
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QTemporaryDir dir;
    aq::setSecretKeyFile(dir.filePath(QStringLiteral("keys/login.key")));
    qputenv("AQ_TEST_DB", "sqlite");
    aq::test::ServerTestDb db;

    aq::CommonVar vars;
    vars.AppPath = dir.path() + u'/';
    vars.ClientVersion = QStringLiteral("01.00.00.00");
    aq::IniFile ini(vars.AppPath + aq::AppSettings::fileName());
    ini.writeString(u"ServerObj", u"serverName", QStringLiteral("127.0.0.1"));
    ini.writeString(u"ServerObj", u"serverPort", QStringLiteral("0"));
    QDir().mkpath(vars.AppPath + QStringLiteral("Comm/admin"));
    QDir().mkpath(vars.AppPath + QStringLiteral("Comm/zhang"));

    aq::ScriptedMessageSeam msg;
    aq::TMainFrm frame(vars, msg, db.factory());
    frame.setTerminateHook([] {});
    frame.setLoginRunner(aq::runLoginDlg);
    aq::registerAdminDialogs(frame);
    bool ok = true;
    msg.setDialogHandler([&](QDialog& d) {
        auto* login = qobject_cast<aq::TLoginFrm*>(&d);
        if (!login)
            return int(QDialog::Rejected);
        login->edtUserCode->setEditText(QStringLiteral("admin"));
        login->edtPass->setText(aq::test::kAdminPassword);
        login->show();
        ok = save(*login, out + QStringLiteral("/login.png")) && ok;
        login->ActLogin->trigger();
        return login->result();
    });
    if (!frame.FormCreate()) {
        std::printf("login failed: %s\n", qPrintable(msg.texts().join(u'|')));
        return 1;
    }
    frame.resize(1280, 800);
    frame.show();
    frame.OpenMDIChild(QStringLiteral("TNavigateFrm"), 0);
    ok = save(frame, out + QStringLiteral("/main-window.png")) && ok;
    aq::setSecretKeyFile(QString());
    return ok ? 0 : 1;
}
