// The aquabill program: the splash, the main window with its start-up, the
// navigation page and the message loop.

#include "MainFrm/AboutFrm.h"
#include "MainFrm/AqApplication.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/MainFrm.h"
#include "MainFrm/LoginFrm.h"
#include "MainFrm/admin/SY_ParamsDlgFrm.h"
#include "MainFrm/bank/BankWindows.h"
#include "MainFrm/charges/LateFeeWindows.h"
#include "MainFrm/charges/AdjustWindows.h"
#include "MainFrm/counter/CounterWindows.h"
#include "MainFrm/customers/CustFileWindows.h"
#include "MainFrm/reading/ReadingWindows.h"
#include "MainFrm/customers/CustBatchWindows.h"
#include "MainFrm/customers/CustOrderWindows.h"
#include "MainFrm/customers/MeterOrderWindows.h"
#include "MainFrm/customers/CustTaskWindows.h"
#include "MainFrm/projects/ProjectsWindows.h"
#include "MainFrm/tariffs/TariffWindows.h"
#include "MainFrm/reading/ReadBaseWindows.h"
#include "MainFrm/reading/HandheldWindows.h"
#include "MainFrm/reading/PeripheryWindows.h"
#include "MainFrm/ServerConnections.h"
#include "MainFrm/Common/AppSettings.h"
#include "platform/appserver/core/LockRecovery.h"
#include "platform/common/AppPaths.h"
#include "platform/common/Common.h"

#include <QCommandLineParser>

namespace {

// aquabill --unlock OPERATOR [--app-path F]: lifts the login locks on the
// program folder's local database, for the person at this machine. No
// display is needed.
int unlockMain(int argc, char** argv)
{
    // A core application is enough for the parser. main() has not built its own application object
    // yet, and Qt allows one at a time.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("aquabill"));
    QCommandLineParser cli;
    cli.addHelpOption();
    const QCommandLineOption appPath(QStringLiteral("app-path"),
                                     QStringLiteral("Folder of the settings file and the operator files."),
                                     QStringLiteral("folder"));
    const QCommandLineOption unlock(QStringLiteral("unlock"),
                                    QStringLiteral("Lift the login lock of this operator and of its workstations "
                                                   "on the local database, log it, exit."),
                                    QStringLiteral("operator"));
    cli.addOptions({appPath, unlock});
    // process() ends the program itself on --help or on a command line it cannot parse, so nothing
    // below runs in those cases.
    cli.process(app);
    aq::CommonVar vars;
    vars.AppPath = aq::AppPaths::resolveAppPath(cli.value(appPath));
    // AppPath has to be set before this line, since the settings object works on vars. LocalDbFile
    // is taken from the same vars afterwards.
    aq::AppSettings(vars).readServerObj(QString());
    // This computer is one of the operator's workstations, locked or not.
    const QString here = aq::server::loginSiteKey(aq::GetMACAddress(), aq::SetComputerName());
    // The result travels through main() as the exit code of the process.
    return aq::server::runUnlockCommand(vars.LocalDbFile, cli.value(unlock), {here}, QStringLiteral("aquabill"));
}

} // namespace

int main(int argc, char** argv)
{
    // Looked for by hand before an application object exists, because the answer decides which
    // kind to build. Both spellings of the parser are matched, "--unlock NAME" and
    // "--unlock=NAME", at any position. The whole argument list then goes on to unlockMain() for
    // the real parsing.
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--unlock" || a.startsWith("--unlock="))
            return unlockMain(argc, argv);
    }
    aq::AqApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("aquabill"));
    QApplication::setApplicationVersion(QStringLiteral(AQ_VERSION));
    QApplication::setApplicationDisplayName(QStringLiteral("自来水营业收费系统"));
    QApplication::setWindowIcon(aq::ProgramIcon());
    aq::installChineseTexts(app);

    QCommandLineParser cli;
    cli.addHelpOption();
    cli.addVersionOption();
    const QCommandLineOption appPath(QStringLiteral("app-path"),
                                     QStringLiteral("Folder of the settings file and the operator files."),
                                     QStringLiteral("folder"));
    // Declared here for the --help text: an argument that sets it has already sent the program to
    // unlockMain().
    const QCommandLineOption unlock(QStringLiteral("unlock"),
                                    QStringLiteral("Lift the login lock of this operator on the local database "
                                                   "(see README), exit."),
                                    QStringLiteral("operator"));
    cli.addOptions({appPath, unlock});
    cli.process(app);

    // vars, messages and splash are declared before the frame that is given them. Locals are
    // destroyed in reverse order, so the frame goes first; keep this order when adding objects the
    // frame uses.
    aq::CommonVar vars;
    vars.AppPath = aq::AppPaths::resolveAppPath(cli.value(appPath));

    aq::QtMessageSeam messages;
    aq::TAboutFrm splash(vars);
    splash.show();
    // The message loop starts only with app.exec(), so pending events are run once by hand to let
    // the splash paint while start-up goes on.
    QCoreApplication::processEvents();

    aq::TMainFrm frame(vars, messages, aq::makeServerConnectionFactory(&vars));
    frame.setLoginRunner(aq::runLoginDlg);
    // An action without a preset carries a null pointer here, which is replaced by an empty text
    // before the conversion.
    frame.setAfterActionHook([&frame](const aq::ActionDef& def) {
        aq::rewriteCacheAfterAction(frame, QString::fromLatin1(def.preset ? def.preset : ""));
    });
    // All registrations come before FormCreate(), so start-up and the navigation page opened at
    // the end find them done.
    aq::registerAdminDialogs(frame);
    aq::registerCustFileWindows(frame);
    aq::registerReadingWindows(frame);
    aq::registerCustBatchWindows(frame);
    aq::registerCustOrderWindows(frame);
    aq::registerMeterOrderWindows(frame);
    aq::registerCustTaskWindows(frame);
    aq::registerProjectWindows(frame);
    aq::registerTariffWindows(frame);
    aq::registerReadBaseWindows(frame);
    aq::registerHandheldWindows(frame);
    aq::registerPeripheryWindows(frame);
    aq::registerBankWindows(frame);
    aq::registerLateFeeWindows(frame);
    aq::registerAdjustWindows(frame);
    aq::registerCounterWindows(frame);
    // The frame's constructor needs messages, so messages can be given the frame only now that
    // both exist.
    messages.setParent(&frame);
    // Installed before FormCreate(), so that the frame is already the receiver when start-up
    // fails.
    app.setExceptionHandler([&frame](const QString& message, bool lost) { frame.handleException(message, lost); });
    bool running = false;
    try {
        running = frame.FormCreate(&splash);
    } catch (const std::exception& e) {
        app.deliver(e);
        // A start-up step that throws does not by itself end the program: after the error is
        // delivered, the run goes on if an operator is logged in and the frame has not been
        // terminated. A failure before login leaves LoggedIn() false, and the program ends below.
        running = !frame.terminated() && frame.LoggedIn();
    }
    splash.hide();
    // A start that leads to no run is a normal end with exit code 0, not an error code.
    if (!running || frame.terminated())
        return 0;
    frame.showMaximized();
    frame.OpenMDIChild(QStringLiteral("TNavigateFrm"), 0);
    return app.exec();
}
