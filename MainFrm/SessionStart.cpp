/*
 * Takes an operator from the login form to a running session. LoginCommand checks the input,
 * connects, asks the server to check the login and then hands over to SessionStart, which fills
 * the shared CommonVar, loads the rights and writes the local cache files. Both work on the same
 * CommonVar and TMainDM, so the order of the steps matters: the company chosen early decides what
 * the later queries read. The state is saved before the start and put back when it throws.
 */
#include "MainFrm/SessionStart.h"

#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/PublicVar.h"
#include "MainFrm/LookupCache.h"
#include "MainFrm/MainDM.h"
#include "MainFrm/MainSession.h"
#include "platform/dataset/ClientDataSet.h"

namespace aq {

namespace {

const QString kLogoutFailedStart = QStringLiteral("系统初始化失败,退出登录!");

/// The rows of an open dataset as a packet.
DataPacket packetOf(const ClientDataSet& ds) {
    // Copies only the fields stored as data. `data` keeps their original indexes, because skipping
    // a field shifts the columns: if field 1 is skipped, fields 0 and 2 become columns 0 and 1.
    DataPacket p;
    QList<int> data;
    for (int i = 0; i < ds.fieldCount(); ++i) {
        if (ds.fieldInfo(i).kind != FieldKind::Data)
            continue;
        p.fields << ds.fieldInfo(i).def;
        data << i;
    }
    for (int r = 0; r < ds.recordCount(); ++r) {
        Row row;
        for (int i : data)
            row << ds.valueAt(r, i);
        p.rows << row;
    }
    return p;
}

} // namespace

// ---------------------------------------------------------------- session start

SessionStart::SessionStart(CommonVar& vars, TMainDM& dm, MessageSeam& messages, MainWindowPort& port)
    : m_vars(vars), m_dm(dm), m_msg(messages), m_port(port) {}

// The progress callback is optional; without one the text is dropped.
void SessionStart::say(const QString& text) {
    if (progress)
        progress(text);
}

// The length of a customer number is the sum of its parts. With area 2, books 3 and sequence 4,
// format 1 gives 9 and format 2 gives 7. Any other format ignores the parts and gives 10 for
// database type 9, else 8.
int SessionStart::custIdLen(int custNoFmt, int areaLen, int booksLen, int recSeq, int dbVerType) {
    switch (custNoFmt) {
    case 1:
        return areaLen + booksLen + recSeq;
    case 2:
        return booksLen + recSeq;
    default:
        return dbVerType == 9 ? 10 : 8;
    }
}

QString SessionStart::mainCaption(const QString& companyName, const QString& clientVersion) {
    return companyName + QStringLiteral("自来水营业收费系统 (版本号:") + clientVersion + u')';
}

// Keeps the variables and the rights as copies, but of the three datasets only statement,
// parameters and whether they were open. Their rows are queried again in restore().
SessionStart::Saved SessionStart::save() const {
    Saved s;
    s.vars = m_vars;
    // Before the first login there may be no rights open; the field then stays unset, and
    // restore() loads an empty packet for it.
    if (m_dm.SY_Func->isActive())
        s.rights = packetOf(*m_dm.SY_Func);
    auto state = [](const ClientDataSet* ds) {
        return Saved::DataSetState{ds->statement(), ds->params(), ds->isActive()};
    };
    s.company = state(m_dm.SY_Company);
    s.params = state(m_dm.SY_Params);
    s.period = state(m_dm.CurrYearMonth);
    return s;
}

// Works in two stages: with `reopen` false only the variables come back, without touching the
// server. With true the rights, the status bar and the datasets follow, which needs a session the
// server accepts.
void SessionStart::restore(const Saved& saved, bool reopen) {
    m_vars = saved.vars;
    if (!reopen)
        return;
    m_dm.loadRights(saved.rights.value_or(DataPacket{}));
    m_port.applyRights(m_dm.grantedCodes());
    showStatus();
    auto back = [](ClientDataSet* ds, const Saved::DataSetState& st) {
        // Closed first, so that the old statement and parameters go into effect together; a
        // dataset that was closed at save time stays closed.
        ds->close();
        ds->setStatement(st.statement);
        ds->setParams(st.params);
        if (st.active)
            ds->open();
    };
    back(m_dm.SY_Company, saved.company);
    back(m_dm.SY_Params, saved.params);
    back(m_dm.CurrYearMonth, saved.period);
}

// Runs the start in a fixed order. It expects that the server has already accepted the login.
// Exceptions from the steps are passed on to the caller, which undoes the changes; having no
// rights is reported as a result instead.
SessionStart::Result SessionStart::run(const QString& typedCode, const QString& password, bool savePassword) {
    // 1: who logs in.
    m_vars.CurUserCode = typedCode.trimmed().toLower();
    m_vars.CurPassword = password;
    m_vars.LoginSavePSW = savePassword;
    // The previous session's company goes into [Login] (step 2), written
    // once the session has started so that a failed start changes nothing.
    const QString previousCompany = m_vars.CurCompName;
    // 3-5
    say(QStringLiteral("操作员：[") + m_vars.CurUserCode + QStringLiteral("]成功登录系统......"));
    CallAddSysLogs(&m_dm, 0, m_vars.CurUserCode, QStringLiteral("1007"), m_vars.CurIP, m_vars.CurPCName,
                   QStringLiteral("成功登录系统"));
    // The date comes from the server and not from this computer's clock. Text in another form than
    // 2024-01-31 gives an invalid QDate.
    m_vars.LoginDate = QDate::fromString(m_dm.GetServerDate(), QStringLiteral("yyyy-MM-dd"));
    LookupCache(m_vars.AppPath, m_vars.CurUserCode).ensureFolder();
    // 6-7
    say(QStringLiteral("正在读取用户信息......"));
    // Must precede the steps below: the company, its parent number and the month it settles are
    // used by the caches, the status bar and the period.
    readOperator();
    // 8-10
    say(QStringLiteral("正在读取用户权限列表......"));
    loadRights();
    // Without a single right the program is asked to end here, before the window's rights or the
    // caches are touched. The caller sees NoRights and does not restore the earlier state.
    if (m_dm.grantedCodes().isEmpty()) {
        const QString text = QStringLiteral("此操作员无任何权限,请与管理员联系！");
        say(text);
        ShowHint(m_msg, text);
        CallAddSysLogs(&m_dm, 0, m_vars.CurUserCode, QStringLiteral("1020"), m_vars.CurIP, m_vars.CurPCName,
                       QStringLiteral("无任何权限退出系统!"));
        m_port.terminate();
        return Result::NoRights;
    }
    m_port.applyRights(m_dm.grantedCodes());
    // 11-15
    say(QStringLiteral(" 正在加载本地信息, 请稍候......"));
    writeCompanyCache();
    showStatus();
    readParams();
    writeLookupCache();
    openPeriod();
    // 2: the settings remember the code (and the password only in its
    // encrypted form, only when asked to).
    try {
        AppSettings(m_vars).writeLogin(previousCompany, typedCode, savePassword, password);
    } catch (const SettingsError& e) {
        // Settings that cannot be written cost only a message, as the session is already running
        // by now.
        ShowHint(m_msg, e.message());
    }
    return Result::Started;
}

void SessionStart::readOperator() {
    // The operator's row, without any password column: the hash stays on the server.
    ClientDataSet* users = m_dm.SY_Users;
    users->close();
    // SY_Users is borrowed for one query. Its usual statement is kept here and put back below,
    // with the parameters cleared, so that later users of the dataset find it as before.
    const QString enabledUsers = users->statement();
    users->setStatement(QStringLiteral("V_Users.one"));
    users->setParams({{QStringLiteral("code"), m_vars.CurUserCode}});
    users->open();
    if (!users->isEmpty()) {
        takeOperatorRow(*users, m_vars);
        m_vars.CompanyLists = users->fieldByName(QStringLiteral("suCompanyLists")).asString().trimmed();
    }
    users->close();
    users->setStatement(enabledUsers);
    users->setParams({});
    // The month of the operator's own company; it is read again below if another company is
    // chosen.
    m_vars.CurrPeriod = m_dm.GetCurrMonth(m_vars.CurCompCode);

    // Without further companies, or without a chooser set, the operator works in the own company.
    if (m_vars.CompanyLists.isEmpty() || !chooseCompany)
        return;
    QString code;
    QString name;
    // The own code goes in front: "01" with the list "02;03" offers "01;02;03". Cancelling or an
    // empty code keeps the own company.
    if (chooseCompany(m_vars.CurCompCode + u';' + m_vars.CompanyLists, &code, &name) && !code.isEmpty()) {
        m_vars.CurCompCode = code;
        m_vars.CurCompName = name;
        // The session works in the chosen company, so in its month too.
        m_vars.CurrPeriod = m_dm.GetCurrMonth(code);
    }
}

// Asks the server for the rights, saves them to the operator's file and then loads the data module
// from that file, so the rights in use are the ones on disk.
void SessionStart::loadRights() {
    LookupCache cache(m_vars.AppPath, m_vars.CurUserCode);
    const QString file = LookupCache::rightsFileName(m_vars.CurUserCode);
    const CallResult r =
        m_dm.connection().callProcedure(QStringLiteral("SY_GetUserFuncList"), {m_vars.CurUserCode});
    ClientDataSet rights;
    rights.openFromPacket(r.data);
    cache.save(rights, file);
    // A second dataset, so that what is loaded comes from the file and not from the rows still in
    // memory.
    ClientDataSet stored;
    cache.load(stored, file);
    m_dm.loadRights(packetOf(stored));
}

void SessionStart::writeCompanyCache() {
    ClientDataSet* company = m_dm.SY_Company;
    company->close();
    // A company without a parent gets the full company list; any other gets just its own row.
    if (m_vars.CompParentNo == 0) {
        company->setStatement(QStringLiteral("SY_Company"));
        company->setParams({});
    } else {
        company->setStatement(QStringLiteral("SY_Company.one"));
        company->setParams({{QStringLiteral("company"), m_vars.CurCompCode}});
    }
    company->open();
    company->fetchAll();
    LookupCache(m_vars.AppPath, m_vars.CurUserCode).save(*company, LookupCache::companyFileName());
}

// Reads nothing but the shared variables, so it must run after they are set: after readOperator()
// in a start, after the assignment in restore().
void SessionStart::showStatus() {
    m_port.setStatusPanel(1, serverPanelText(m_vars));
    m_port.setStatusPanel(3, m_vars.LoginDate.toString(QStringLiteral("yyyy'年'MM'月'dd'日'")));
    m_port.setStatusPanel(4, m_vars.CurCompName);
    m_port.setStatusPanel(5, QStringLiteral("财务周期:") + QString::number(m_vars.CurrPeriod));
    m_port.setMainCaption(mainCaption(m_vars.CurCompName, m_vars.ClientVersion));
}

void SessionStart::readParams() {
    ClientDataSet* params = m_dm.SY_Params;
    params->close();
    params->open();
    // Fetched before the length is worked out, since custIdLen() falls back on it.
    m_vars.DBVerType = m_dm.GetVerType();
    // With no parameter row each value is 0, so the format matches neither case and the length
    // becomes 8 or 10.
    auto value = [params](const char* name) {
        return params->isEmpty() ? 0 : TMainDM::toInt(params->fieldByName(QString::fromLatin1(name)).value());
    };
    m_vars.CustIDLen =
        custIdLen(value("CustNoFmt"), value("AreaLen"), value("BooksLen"), value("RecSeq"), m_vars.DBVerType);
}

void SessionStart::writeLookupCache() {
    const LookupCache cache(m_vars.AppPath, m_vars.CurUserCode);
    // The same test as for the company file: parent number 0 means the head company, and the
    // statements are chosen accordingly.
    const bool head = m_vars.CompParentNo == 0;
    for (const CacheStatement& s :
         LookupCache::loginStatements(m_vars.CurCompCode, m_vars.CurUserCode, head)) {
        if (!s.progress.isEmpty())
            say(s.progress);
        // CommAreaTree serves as the working dataset for each statement in turn, so it does not
        // keep its earlier contents.
        cache.write(m_dm, *m_dm.CommAreaTree, s);
    }
}

// Needs the company and the period that readOperator() settled.
void SessionStart::openPeriod() {
    ClientDataSet* month = m_dm.CurrYearMonth;
    month->close();
    month->setStatement(QStringLiteral("SY_MonthCheck.current"));
    month->setParams(
        {{QStringLiteral("company"), m_vars.CurCompCode}, {QStringLiteral("period"), m_vars.CurrPeriod}});
    month->open();
}

// ---------------------------------------------------------------- login command

LoginCommand::LoginCommand(CommonVar& vars, TMainDM& dm, MessageSeam& messages)
    : m_vars(vars), m_dm(dm), m_msg(messages) {}

QString LoginCommand::answerText(const QString& answer) {
    return refusalText(answer);
}

// Makes one attempt at one address. Each failure ends in a message and false, which lets connect()
// go on to the next server.
bool LoginCommand::connectTo(const QString& host, const QString& portText) {
    try {
        // An unreadable port is thrown as a ServerError, so it is shown through the same path as a
        // refused connection.
        const std::optional<int> port = AppSettings::toPort(portText);
        if (!port)
            throw ServerError(badPortText(portText));
        // The target is filled in for both kinds of connection; connect() has already selected
        // which of them is used.
        m_dm.CB_SY.CNN_SY.host = host;
        m_dm.CB_SY.CNN_SY.port = *port;
        m_dm.CB_SY.DCOM_SY.computerName = host;
        m_dm.CB_SY.DCOM_SY.localDbFile = m_vars.LocalDbFile;
        if (progress)
            progress(QStringLiteral("正在连接") + targetText(host, portText, m_vars.LocalDbFile));
        m_dm.ConnectBroker();
        // Set only once ConnectBroker has returned, so a failed attempt does not change the server
        // named in the status bar.
        m_vars.IsConnected = true;
        // What the status bar names is the connection in use.
        m_vars.AppSrvHost = host;
        m_vars.AppSrvPort = *port;
        m_connectedBoxes = boxesKey(host, portText);
        return true;
    } catch (const ServerError& e) {
        ShowPlain(m_msg, e.message());
    } catch (const ConnectionLost& e) {
        ShowPlain(m_msg, e.message());
    } catch (const std::exception& e) {
        ShowPlain(m_msg, QString::fromUtf8(e.what()));
    }
    return false;
}

// Reduces the two boxes to one text for comparing addresses: "srv" and "211" give "srv:211", while
// port 0 gives "0" for any host. A port that cannot be read stays as typed, so it still differs
// from other entries.
QString LoginCommand::boxesKey(const QString& host, const QString& port) {
    const std::optional<int> p = AppSettings::toPort(port);
    // Any host reaches the local database.
    if (p == 0)
        return QStringLiteral("0");
    return host.trimmed() + u':' + (p ? QString::number(*p) : port.trimmed());
}

// Sets the key that connect() compares with; a login with these same boxes then keeps the open
// connection.
void LoginCommand::setConnectedBoxes(const QString& host, const QString& port) {
    m_connectedBoxes = boxesKey(host, port);
}

bool LoginCommand::connect(const LoginInput& in) {
    // At a re-login the running session keeps its server; at start-up the
    // settings the operator has just changed take effect at once.
    if (m_vars.IsConnected && (reLogin || boxesKey(in.serverBox, in.portBox) == m_connectedBoxes))
        return true;
    // From here on the old connection is given up, even if none of the attempts below succeeds.
    m_vars.IsConnected = false;
    if (m_dm.CB_SY.connected())
        m_dm.DisconnectBroker();
    // Port 0 selects the local database. An unreadable port compares unequal to 0 and so selects
    // the socket, where connectTo() reports it.
    m_dm.CB_SY.setConnection(AppSettings::toPort(in.portBox) == 0 ? ConnectionBroker::Use::DCOM_SY
                                                                  : ConnectionBroker::Use::CNN_SY);
    if (connectTo(in.serverBox, in.portBox))
        return true;
    // The listed servers are tried in order, and the first that answers wins. An entry is split at
    // its first colon; without one the port is empty, and AppSettings::toPort decides what that
    // means.
    for (const QString& entry : in.serverList) {
        const qsizetype colon = entry.indexOf(u':');
        const QString host = colon < 0 ? entry : entry.left(colon);
        const QString port = colon < 0 ? QString() : entry.mid(colon + 1);
        if (showServer)
            showServer(host, port);
        if (connectTo(host, port))
            return true;
    }
    return false;
}

// Goes through the checks from cheapest to dearest: the typed code, the number of tries, the
// connection, then the server's answer. Nothing of a running session's variables is replaced until
// the server has said "0".
LoginCommand::Outcome LoginCommand::execute(const LoginInput& in, SessionStart& session) {
    focusCode = false;
    checkRefused = false;
    const QString code = in.code.trimmed();
    if (code.isEmpty()) {
        ShowHint(m_msg, QStringLiteral(" 操作员代码不能为空，请重新输入操作员代码! "));
        focusCode = true;
        return Outcome::Stay;
    }
    // Looks at the code as typed, before trimming. The focus flag tells the form to return to the
    // code box.
    for (QChar c : {u'\'', u'=', u'>', u'<'}) {
        if (in.code.contains(c)) {
            ShowHint(m_msg, QStringLiteral(" 操作员代码不能含有非法字符，请重新输入操作员代码! "));
            focusCode = true;
            return Outcome::Stay;
        }
    }
    // Only a refused or failed check on the server raises the count; an empty code or a failed
    // connection does not. Tested before connecting, so a further try does not reach the server.
    if (TryCount >= kMaxTries) {
        ShowHint(m_msg, QStringLiteral(" 您尝试登录的次数已经超过许可的次数。请与管理员联系! "));
        m_vars.IsConnected = false;
        return Outcome::Cancelled;
    }
    if (!connect(in)) {
        if (toggleSettings)
            toggleSettings();
        return Outcome::Stay;
    }
    if (progress)
        progress(QStringLiteral("正在进行安全检查,请稍候......"));
    QString answer;
    try {
        answer = TMainDM::toText(
            m_dm.callMethod(QStringLiteral("UserLoginCheck"), {code, in.password, m_vars.CurIP, m_vars.CurMAC,
                                                               m_vars.CurPCName, m_vars.ClientVersion}));
    } catch (const std::exception&) {
        // A check that throws counts as a try just like a refusal.
        ++TryCount;
        checkRefused = true;
        return Outcome::Stay;
    }
    if (answer != QLatin1String("0")) {
        // An operator already online ("6") is ended with force offline
        // (Ctrl+F12), which needs the operator's password. A refused check
        // touches nothing of a running session.
        const QString text = answerText(answer);
        if (!text.isEmpty())
            ShowHint(m_msg, text);
        ++TryCount;
        checkRefused = true;
        return Outcome::Stay;
    }
    // Taken after the server's consent and before run() writes its first variable; later it would
    // already hold the new operator.
    const SessionStart::Saved before = session.save();
    try {
        if (session.run(in.code, in.password, in.savePassword) == SessionStart::Result::NoRights)
            return Outcome::Terminated;
    } catch (...) {
        // The server opened a session for "0"; it must not stay behind.
        CallAddSysLogs(&m_dm, 0, m_vars.CurUserCode, QStringLiteral("1020"), m_vars.CurIP, m_vars.CurPCName,
                       kLogoutFailedStart);
        // Follows the log entry above, which must still name the new operator. Only the variables
        // go back here, as the server holds no session for the earlier operator at this point.
        session.restore(before, false);
        if (reLogin)
            resume(before, session);
        // The caller still learns of the failure, even when the earlier session was resumed.
        throw;
    }
    if (progress)
        progress(QStringLiteral(" 系统初始化完成......"));
    return Outcome::Accepted;
}

bool LoginCommand::resume(const SessionStart::Saved& saved, SessionStart& session) {
    // The server replaced the running session with the new one at "0", so
    // the running operator logs in again; when that fails, the poll finds
    // the session gone and ends the program as for any dropped session.
    try {
        // Operator and password come from the saved state, while the computer's data are the
        // current ones.
        const QString answer = TMainDM::toText(m_dm.callMethod(
            QStringLiteral("UserLoginCheck"), {saved.vars.CurUserCode, saved.vars.CurPassword, m_vars.CurIP,
                                               m_vars.CurMAC, m_vars.CurPCName, m_vars.ClientVersion}));
        if (answer != QLatin1String("0"))
            return false;
        // Reopening runs queries, so it waits until the server has accepted the earlier operator
        // again.
        session.restore(saved, true);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Returns a line of text in both cases and does not throw for a standard exception; the caller
// learns the outcome only from the wording. The bracket left open in `head` is closed by the
// ending chosen below.
QString LoginCommand::forceOffline(const QString& code, const QString& password) {
    const QString c = code.trimmed();
    const QString head = QStringLiteral("USER:[") + c + QStringLiteral("]IP:[") + m_vars.CurIP +
                         QStringLiteral("]PC:[") + m_vars.CurPCName;
    try {
        m_dm.callMethod(QStringLiteral("ForceOffline"), {c, password, m_vars.CurIP, m_vars.CurPCName});
        return head + QStringLiteral("]强制用户离线成功！");
    } catch (const std::exception&) {
        return head + QStringLiteral("]强制用户离线不成功！");
    }
}

// Reports like forceOffline(), but sends the computer's data first and the operator's code and
// password last. The code is trimmed, the password goes as typed.
QString LoginCommand::unlock(const QString& code, const QString& password) {
    const QString head = QStringLiteral("IP:[") + m_vars.CurIP + QStringLiteral("]MAC:[") + m_vars.CurMAC +
                         QStringLiteral("]PC:[") + m_vars.CurPCName;
    try {
        m_dm.callMethod(QStringLiteral("EnabledUser"),
                        {m_vars.CurIP, m_vars.CurMAC, m_vars.CurPCName, code.trimmed(), password});
        return head + QStringLiteral("]解锁成功！");
    } catch (const std::exception&) {
        return head + QStringLiteral("]解锁不成功！");
    }
}

} // namespace aq
