/*
 * Runs the life of a client session without touching a widget. formCreate reads the settings,
 * offers an update, builds the data module, connects and shows the login dialog, which calls back
 * into login; a successful login leads on to startSession. The methods share the session variables
 * in m_vars, the data module in m_dm and two private flags: m_timer lets the online poll work, and
 * m_terminated tells callers that a nested call has already ended the program. Most server calls
 * go through m_dm, so createDataModule has to run before connecting, and user-visible effects go
 * through the window port and the message seam.
 */
#include "MainFrm/MainSession.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/LookupCache.h"
#include "MainFrm/AqApplication.h"
#include "MainFrm/MainDM.h"
#include "platform/appserver/ServerSettings.h"
#include "platform/common/Common.h"
#include "platform/dataset/ClientDataSet.h"

#include <QFileInfo>
#include <QProcess>

namespace aq {

namespace {

const QString kDropped = QStringLiteral(" 服务器已经断开您的连接,请重新登录! ");
const QString kLost = QStringLiteral("对不起！服务器断开了您的连接!");

// Plain case-sensitive substring search. The needles are decoded as UTF-8 because some of them
// hold Chinese text.
bool containsAny(const QString& text, std::initializer_list<const char*> needles)
{
    for (const char* n : needles)
        if (text.contains(QString::fromUtf8(n)))
            return true;
    return false;
}

// Recognises a lost connection by its wording, for errors that arrive without the connectionLost
// flag.
bool socketMessage(const QString& m) { return containsAny(m, {"Error reading from socket", "PRC 服务器不可用"}); }

bool defaultStartProgram(const QString& path)
{
    // A file with the execute bit is started directly, anything else is handed to the shell as a
    // script. Both run detached, so they outlive this program, and in the file's own folder, so
    // relative paths inside them resolve there.
    if (QFileInfo(path).isExecutable())
        return QProcess::startDetached(path, {}, QFileInfo(path).absolutePath());
    return QProcess::startDetached(QStringLiteral("/bin/sh"), {path}, QFileInfo(path).absolutePath());
}

} // namespace

QString refusalText(const QString& answer)
{
    // Built once, on the first call. The lock time is taken from a default-constructed
    // ServerSettings and turned from seconds into minutes, so 900 would read as 15.
    static const QMap<QString, QString> texts = {
        {QStringLiteral("1"), QStringLiteral("不存在此操作员,请重新输入！")},
        {QStringLiteral("2"), QStringLiteral("密码不正确，请重新输入！")},
        {QStringLiteral("3"), QStringLiteral("此用户已经被禁止使用，请与管理员联系！")},
        {QStringLiteral("4"), QStringLiteral("客户端版本不是最新，访问已被拒绝，请与管理员联系!")},
        // An operator lock ends by itself; a workstation lock only when it is
        // lifted, which the text says how.
        {QStringLiteral("5"),
         QStringLiteral("安全验证失败,您的信息已被锁定,请与管理员联系!\n"
                        "连续输错密码的操作员锁定%1分钟;工作站的锁定需由管理员解除"
                        "(Ctrl+F11;或在数据库所在的计算机上运行 aquabill-server --db ... --unlock 操作员代码,"
                        "本地数据库运行 aquabill --unlock 操作员代码)。")
             .arg(server::ServerSettings{}.loginLockSecs / 60)},
        {QStringLiteral("6"), QStringLiteral("用户已经在线,请用其它帐号登录!")},
    };
    // An unknown answer gives an empty string, which login takes as "show nothing" while still
    // refusing.
    return texts.value(answer);
}

QString targetText(const QString& host, const QString& port, const QString& localDbFile)
{
    // Port 0 names the database file without its folder. Otherwise host and port follow each other
    // with no separator: host srv and port 211 read 服务器:srv端口:211.
    if (AppSettings::toPort(port) == 0)
        return QStringLiteral("本地数据库:") + QFileInfo(localDbFile).fileName();
    return QStringLiteral("服务器:") + host + QStringLiteral("端口:") + port;
}

QString serverPanelText(const CommonVar& vars)
{
    return (vars.AppSrvPort == 0 ? QStringLiteral("本地数据库") : vars.AppSrvHost) + u'/' + vars.CurUserName;
}

QString badPortText(const QString& port)
{
    return QStringLiteral("端口“") + port + QStringLiteral("”无效：端口必须是 0 到 65535 之间的数字。");
}

void takeOperatorRow(ClientDataSet& users, CommonVar& vars)
{
    // The dataset must be open and on the operator's row; startSession checks isEmpty before
    // calling. CurUserCode is overwritten with the spelling stored in the table, replacing the
    // lower-case form used for the query.
    vars.CurUserCode = users.fieldByName(QStringLiteral("suUserCode")).asString();
    vars.CurUserName = users.fieldByName(QStringLiteral("suUserName")).asString();
    vars.CurCompCode = users.fieldByName(QStringLiteral("suComanyCode")).asString();
    vars.CurCompName = users.fieldByName(QStringLiteral("coCompanyName")).asString();
    vars.CompParentNo = TMainDM::toInt(users.fieldByName(QStringLiteral("coParentNo")).value());
    vars.CanChangePSW = TMainDM::toBool(users.fieldByName(QStringLiteral("suChangePSWSelf")).value());
}

// m_dm stays null until createDataModule, which is why login, Timer2Timer and FormCloseQuery test
// it before use. startProgram and makeSource only get defaults here and can be replaced before
// formCreate.
MainSession::MainSession(CommonVar& vars, MessageSeam& messages, MainWindowPort& port, ConnectionFactory factory)
    : startProgram(defaultStartProgram), makeSource(makeUpdateSource), m_vars(vars), m_msg(messages), m_port(port),
      m_factory(std::move(factory))
{
}

// Defaulted here and not in the header, because the unique_ptr needs the complete TMainDM type to
// delete it and the header only declares the class.
MainSession::~MainSession() = default;

void MainSession::terminate()
{
    // The flag is set before the window is told, so code waiting on a nested call, such as
    // formCreate or reLogin behind the login dialog, can see that the session is over. Clearing
    // m_timer makes later polls return at once.
    m_terminated = true;
    m_timer = false;
    m_port.terminate();
}

QList<ServerEntry> MainSession::parseServerList(const QString& list)
{
    QList<ServerEntry> out;
    for (const QString& item : SetStringToStrings(list, u";")) {
        ServerEntry e;
        // The split is at the first colon and only the port part is trimmed. "srv:211" gives host
        // srv, port 211, valid; "211" gives an empty host, port 211, not valid; "srv:abc" gives
        // port 0, not valid, since toInt yields 0 on failure. Invalid entries stay in the list and
        // are skipped by connectServer.
        const int colon = item.indexOf(u':');
        e.host = colon < 0 ? QString() : item.left(colon);
        bool ok = false;
        e.port = (colon < 0 ? item : item.mid(colon + 1)).trimmed().toInt(&ok);
        e.valid = ok && colon >= 0;
        out << e;
    }
    return out;
}

// ---------------------------------------------------------------- start-up

bool MainSession::formCreate()
{
    m_vars.ShowSidePanel = true;
    readSettings();
    // When runUpdateCheck answers false it has already called terminate, so start-up just leaves.
    if (m_vars.UpdAutoCheck && !m_vars.UpdURL.isEmpty() && !runUpdateCheck())
        return false;
    // Must come before the next steps, since chooseConnection and connectServer use m_dm without
    // testing it.
    createDataModule();
    m_vars.IsConnected = false;
    m_port.setSplashText(QStringLiteral("正在连接应用服务器......"));
    chooseConnection();
    // No result is needed here: if every target fails, IsConnected stays false and login tries
    // again when the operator submits the dialog.
    connectServer();
    // Both conditions count, because a login that finds no rights calls terminate while the dialog
    // is still running.
    if (m_port.showLoginDlg(true) && !m_terminated) {
        LoggedIn = true;
        m_port.setSplashText(QStringLiteral("正在加载报表目录......"));
        m_timer = true;
        return true;
    }
    LoggedIn = false;
    // Avoids telling the window twice when the login itself already ended the program.
    if (!m_terminated)
        terminate();
    return false;
}

void MainSession::readSettings()
{
    AppSettings settings(m_vars);
    settings.readUpdate();
    QString badPort;
    // An unusable port does not stop the start-up; the operator is only told. The arg call binds
    // to the last literal alone, so a percent sign inside the bad port text is not taken as a
    // placeholder.
    if (!settings.readServerObj(QString(), &badPort))
        ShowHint(m_msg, QStringLiteral("设置文件中的服务器端口“") + badPort
                            + QStringLiteral("”不是 0 到 65535 之间的数字，本次使用默认端口 %1。")
                                  .arg(AppSettings::kDefaultPort));
}

bool MainSession::runUpdateCheck()
{
    m_port.setSplashText(m_port.splashText() + QStringLiteral("正在检测新版本，请稍候..."));
    // Every transfer shows its progress and can be cancelled: cancelling
    // the check goes on with the start-up, cancelling the download ends the
    // program like declining the update (nothing is written either way).
    QString stage = QStringLiteral("正在检测新版本...");
    // stage is captured by reference, so changing it before the download also changes the text
    // shown by a source that was opened during the check.
    const UpdateProgress progress = [this, &stage](const QString& file, qint64 done, qint64 total) {
        return m_port.updateProgress(stage + u' ' + file, done, total);
    };
    // Wraps makeSource so that whichever location Updater::connect opens reports its progress. The
    // factory may return null, and that is passed on as it is.
    auto make = [this, &progress](int kind, QString location) {
        auto source = makeSource(kind, std::move(location));
        if (source)
            source->setProgress(progress);
        return source;
    };
    // Takes the progress display down on every way out of the function, including an exception.
    // The explicit calls further down come in addition, so updateProgressDone has to cope with
    // being called more than once.
    struct Done {
        MainWindowPort& port;
        ~Done() { port.updateProgressDone(); }
    } done{m_port};
    auto source = Updater::connect(m_vars.UpdKind, m_vars.UpdURL, m_vars.UpdURL2, make);
    // An unreachable update location must not keep the operator out; start-up simply goes on, as
    // it does when there is nothing newer.
    if (!source)
        return true;
    const auto offer = Updater::newerOffer(*source, m_vars.ClientVersion);
    if (!offer)
        return true;
    // The display has to go before the question, or it would stay up while the operator decides.
    m_port.updateProgressDone();
    if (m_msg.ask(QStringLiteral("更新提示"), QStringLiteral("  检查到新版本，现在要更新吗？   "), MsgButtons::YesNo)
        != MsgAnswer::Yes) {
        terminate();
        return false;
    }
    stage = QStringLiteral("正在下载文件...");
    QStringList refused;
    const bool installed = Updater::install(*source, *offer, m_vars.AppPath, &refused);
    m_port.updateProgressDone();
    // Tested before the install result, so that a cancelled download ends the program and is not
    // reported as files that failed verification.
    if (source->cancelled()) {
        terminate();
        return false;
    }
    if (!installed)
        ShowHint(m_msg, QStringLiteral("以下文件未通过校验，没有更新: ") + refused.join(QStringLiteral(", ")));
    const QString setup = Updater::setupProgramName(m_vars.AppPath);
    // Only a setup program that is really on disk is started. The program then ends so that the
    // setup can take over; otherwise start-up continues with the files as they are.
    if (!setup.isEmpty() && QFileInfo::exists(m_vars.AppPath + setup)) {
        startProgram(m_vars.AppPath + setup);
        terminate();
        return false;
    }
    return true;
}

void MainSession::createDataModule()
{
    m_dm = std::make_unique<TMainDM>(m_vars, m_msg, m_factory);
}

void MainSession::chooseConnection()
{
    // Port 0 selects DCOM_SY, the local database; any other port selects CNN_SY.
    m_dm->CB_SY.setConnection(m_vars.AppSrvPort != 0 ? ConnectionBroker::Use::CNN_SY : ConnectionBroker::Use::DCOM_SY);
}

void MainSession::applyTarget(const QString& host, int port)
{
    // Fills the settings of both connection kinds, so ConnectBroker finds its target whichever one
    // chooseConnection picked.
    m_dm->CB_SY.CNN_SY.host = host;
    m_dm->CB_SY.CNN_SY.port = port;
    m_dm->CB_SY.DCOM_SY.computerName = host;
    m_dm->CB_SY.DCOM_SY.localDbFile = m_vars.LocalDbFile;
}

bool MainSession::tryConnect(QString* error)
{
    // Turns a failed connection into false, with the reason copied out only if the caller asked
    // for it. IsConnected is set on success and is not cleared on failure.
    try {
        m_dm->ConnectBroker();
        m_vars.IsConnected = true;
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = exceptionMessage(e);
    }
    return false;
}

void MainSession::connectServer()
{
    const QString target = targetText(m_vars.AppSrvHost, QString::number(m_vars.AppSrvPort), m_vars.LocalDbFile);
    applyTarget(m_vars.AppSrvHost, m_vars.AppSrvPort);
    m_port.setSplashText(QStringLiteral("正在连接") + target);
    if (tryConnect()) {
        m_port.setSplashText(QStringLiteral("连接") + target + QStringLiteral("成功!"));
        return;
    }
    m_port.setSplashText(QStringLiteral("连接") + target + QStringLiteral("失败!"));
    // The list is a fallback, tried in order until one entry connects.
    for (const ServerEntry& e : parseServerList(m_vars.AppSrvList)) {
        if (!e.valid)
            continue;
        // The variables are changed before the attempt, so they name the server in use on success.
        // If all fail they keep the last valid entry: with "b:211;x;c:212", x is skipped and login
        // later retries c on 212.
        m_vars.AppSrvHost = e.host;
        m_vars.AppSrvPort = e.port;
        applyTarget(e.host, e.port);
        const QString t = targetText(e.host, QString::number(e.port), m_vars.LocalDbFile);
        m_port.setSplashText(QStringLiteral("正在连接") + t);
        m_port.setSplashText(QStringLiteral("连接") + t + QStringLiteral("请稍候......!"));
        if (tryConnect()) {
            m_port.setSplashText(QStringLiteral("连接") + t + QStringLiteral("成功!"));
            return;
        }
    }
}

// ---------------------------------------------------------------- login

LoginOutcome MainSession::login(const QString& code, const QString& password, QString* message)
{
    if (!m_dm)
        return LoginOutcome::Failed;
    // Makes up for a start-up that could not connect, using whatever target m_vars holds now. Here
    // the operator sees the error text, unlike in connectServer, which only writes to the splash.
    if (!m_vars.IsConnected) {
        applyTarget(m_vars.AppSrvHost, m_vars.AppSrvPort);
        QString error;
        if (!tryConnect(&error)) {
            ShowPlain(m_msg, error);
            return LoginOutcome::Failed;
        }
    }
    QString answer;
    try {
        // The code is trimmed but the password goes out exactly as typed. The reply is handled as
        // text: "0" accepts, anything else is looked up by refusalText.
        answer = TMainDM::toText(m_dm->callMethod(
            QStringLiteral("UserLoginCheck"),
            {code.trimmed(), password, m_vars.CurIP, m_vars.CurMAC, m_vars.CurPCName, m_vars.ClientVersion}));
    } catch (const std::exception&) {
        return LoginOutcome::Failed;
    }
    if (answer != QLatin1String("0")) {
        const QString text = refusalText(answer);
        if (!text.isEmpty())
            ShowHint(m_msg, text);
        if (message)
            *message = text;
        return LoginOutcome::Refused;
    }
    // NoRights means that startSession has already called terminate; the dialog must not offer
    // another try.
    return startSession(code, password) ? LoginOutcome::Accepted : LoginOutcome::NoRights;
}

bool MainSession::startSession(const QString& code, const QString& password)
{
    // " Admin " becomes "admin". This form is the key for the log entry, the cache folder and the
    // query on SY_Users below.
    m_vars.CurUserCode = code.trimmed().toLower();
    m_vars.CurPassword = password;
    // Failing to remember the login in the settings file is reported but does not undo the login.
    try {
        AppSettings(m_vars).writeLogin(m_vars.CurCompName, code, m_vars.LoginSavePSW, password);
    } catch (const SettingsError& e) {
        ShowHint(m_msg, e.message());
    }
    CallAddSysLogs(m_dm.get(), 0, m_vars.CurUserCode, QStringLiteral("1007"), m_vars.CurIP, m_vars.CurPCName,
                   QStringLiteral("成功登录系统"));
    // The date comes from the server, so a wrong clock on the workstation does not matter. Text in
    // another format would give an invalid QDate.
    m_vars.LoginDate = QDate::fromString(m_dm->GetServerDate(), QStringLiteral("yyyy-MM-dd"));
    LookupCache(m_vars.AppPath, m_vars.CurUserCode).ensureFolder();

    ClientDataSet* users = m_dm->SY_Users;
    // SY_Users belongs to the data module and may still be open with another condition, so it is
    // closed before the filter is set.
    users->close();
    users->setWhere(Condition::eq(QStringLiteral("suUserCode"), m_vars.CurUserCode));
    users->open();
    if (!users->isEmpty()) {
        takeOperatorRow(*users, m_vars);
        m_vars.CompanyLists = users->fieldByName(QStringLiteral("suCompanyLists")).asString();
    }
    users->close();
    // Removes the one-operator filter, so that the next opening of this dataset is not limited to
    // that row.
    users->setWhere({});
    // Has to follow takeOperatorRow, which supplies the company code the accounting month is asked
    // for.
    m_vars.CurrPeriod = m_dm->GetCurrMonth(m_vars.CurCompCode);

    const CallResult rights = m_dm->connection().callProcedure(QStringLiteral("SY_GetUserFuncList"), {m_vars.CurUserCode});
    m_dm->loadRights(rights.data);
    // A valid password is not enough: an operator with no granted code is logged out again and the
    // program ends before any menu is set up.
    if (m_dm->grantedCodes().isEmpty()) {
        ShowHint(m_msg, QStringLiteral("此操作员无任何权限,请与管理员联系！"));
        CallAddSysLogs(m_dm.get(), 0, m_vars.CurUserCode, QStringLiteral("1020"), m_vars.CurIP, m_vars.CurPCName,
                       QStringLiteral("无任何权限退出系统!"));
        terminate();
        return false;
    }
    // The window is updated last, once the date, company and month are known. This also runs on a
    // re-login, so the display follows the new operator.
    m_port.applyRights(m_dm->grantedCodes());
    m_port.setStatusPanel(1, serverPanelText(m_vars));
    m_port.setStatusPanel(3, m_vars.LoginDate.toString(QStringLiteral("yyyy'年'MM'月'dd'日'")));
    m_port.setStatusPanel(4, m_vars.CurCompName);
    m_port.setStatusPanel(5, QStringLiteral("财务周期:") + QString::number(m_vars.CurrPeriod));
    m_port.setMainCaption(m_vars.CurCompName + QStringLiteral("自来水营业收费系统 (版本号:") + m_vars.ClientVersion
                          + u')');
    return true;
}

// ---------------------------------------------------------------- running

bool MainSession::Timer2Timer()
{
    // A stopped poll answers true, because false is reserved for a session that this call ended.
    if (!m_dm || !m_timer)
        return true;
    bool online = false;
    bool raised = false;
    // Offline and unreachable both end the session, but the exception is remembered because the
    // panel treats them differently.
    try {
        online = TMainDM::toBool(m_dm->callMethod(QStringLiteral("CheckOnlines"), {m_vars.CurUserCode}));
    } catch (...) {
        raised = true;
    }
    if (online) {
        m_port.setStatusPanel(6, QStringLiteral("在线"));
        return true;
    }
    // Stopped before the hint opens, so a timer tick that arrives while it is showing does not
    // start a second poll.
    m_timer = false;
    // 离线 is shown only when the server actually answered; after an exception the panel keeps its
    // last text.
    if (!raised)
        m_port.setStatusPanel(6, QStringLiteral("离线"));
    ShowHint(m_msg, kDropped);
    // Cleared so that FormCloseQuery does not try to write a log-off record over the dropped
    // connection.
    LoggedIn = false;
    terminate();
    return false;
}

void MainSession::reLogin()
{
    // The poll rests while the dialog is open, since CurUserCode may change under it. It is
    // resumed at the end, also after a cancelled dialog.
    m_timer = false;
    const QString before = m_vars.CurUserCode;
    m_port.showLoginDlg(false);
    if (m_terminated)
        return;
    // The dialog's result is not used; a changed operator code is what counts. If the same
    // operator logs in again, the open windows stay as they are.
    if (m_vars.CurUserCode != before) {
        m_port.closeChildren(QStringLiteral("NavigateFrm"));
        if (m_dm && m_dm->cdsPrintCom->isActive())
            m_dm->cdsPrintCom->close();
        // The exit is recorded under the former operator's code, which is why it was saved before
        // the dialog.
        CallAddSysLogs(m_dm.get(), 0, before, QStringLiteral("1020"), m_vars.CurIP, m_vars.CurPCName,
                       before + QStringLiteral("退出系统,") + m_vars.CurUserCode + QStringLiteral("登录成功"));
    }
    m_timer = true;
}

void MainSession::handleException(const QString& message, bool connectionLost)
{
    if (LoggedIn)
        AppException(message, connectionLost);
    else
        ApplicationEvents1Exception(message, connectionLost);
}

void MainSession::ApplicationEvents1Exception(const QString& message, bool connectionLost)
{
    // Only the logged copy has its single quotes turned into double ones; the tests and the
    // translation below use the original wording.
    QString logged = message;
    logged.replace(u'\'', u'"');
    CallAddSysLogs(m_dm.get(), 1, m_vars.CurUserCode, QStringLiteral("0"), m_vars.CurIP, m_vars.CurPCName,
                   QStringLiteral("错误信息:") + logged);
    QString text = TMainDM::TranslateDbMessage(message, 1, 9);
    // An unchanged text means that no translation applied, and only then are the special cases
    // looked at. The messages filtered here have already been logged above.
    if (text == message) {
        if (containsAny(message, {"Invalid data packet", "Access violation", "Privileged instruction",
                                  "Exception EAccessViolation in module"}))
            return;
        if (connectionLost || socketMessage(message)) {
            ShowHint(m_msg, kLost);
            terminate();
            return;
        }
        if (message.contains(QLatin1String("is not a valid value")))
            text = TMainDM::TranslateDbMessage(message, 10, 10);
    }
    ShowSysError(m_msg, text);
}

void MainSession::AppException(const QString& message, bool connectionLost)
{
    // This filter comes before the connection test, so a message of these kinds is dropped even
    // when connectionLost is set.
    if (containsAny(message, {"Invalid data packet", "Access violation at address", "Exception EAccessViolation in module"}))
        return;
    if (connectionLost || socketMessage(message)) {
        ShowHint(m_msg, kLost);
        terminate();
    }
}

bool MainSession::FormCloseQuery()
{
    if (m_msg.ask(QStringLiteral("退出系统"), QStringLiteral("  真的要退出系统吗？   "), MsgButtons::YesNo)
        != MsgAnswer::Yes)
        return false;
    // Remembered for FormDestroy, which clears the operator's cache only after a confirmed exit.
    ExitConfirmed = true;
    m_port.closeChildren(QString());
    if (LoggedIn && m_dm) {
        // The throwing variant of the log call is used so that a connection that has gone is
        // noticed here. The window may close either way.
        try {
            CallAddSysLogsOrThrow(*m_dm, 0, m_vars.CurUserCode, QStringLiteral("1020"), m_vars.CurIP, m_vars.CurPCName,
                                  QStringLiteral("成功退出系统!"));
        } catch (const std::exception&) {
            ShowHint(m_msg, kDropped);
            terminate();
        }
    }
    return true;
}

void MainSession::FormDestroy()
{
    // A session ended by a dropped connection without this confirmation keeps its cache files. The
    // code test matters because the cache is addressed by operator, and without a login there is
    // none.
    if (ExitConfirmed && !m_vars.CurUserCode.isEmpty())
        LookupCache(m_vars.AppPath, m_vars.CurUserCode).clear();
    m_vars.IsConnected = false;
    m_timer = false;
}

} // namespace aq
