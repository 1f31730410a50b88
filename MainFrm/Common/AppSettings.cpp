/*
 * Moves the workstation's settings between the ini file and the CommonVar it was given, one group
 * of keys per section. The Load methods and most read methods fill CommonVar fields and supply a
 * default for an absent key; the Save methods write those fields back, while the write methods
 * take their values as arguments and leave CommonVar alone. Writes go through Writer, which turns
 * a failed one into a SettingsError. A Save method stores whatever the fields hold at that moment,
 * so they must be loaded or filled first, and the operator's section also needs CurUserCode to be
 * set.
 */
#include "MainFrm/Common/AppSettings.h"

#include "MainFrm/Common/CommonVar.h"
#include "platform/common/AppPaths.h"
#include "platform/common/IniFile.h"
#include "platform/common/Secrets.h"

#include <QDir>

namespace aq {

namespace {

// Section names as they stand in existing settings files; after renaming one, its readers would no
// longer find the stored values and would fall back to the defaults.
const QString kServerObj = QStringLiteral("ServerObj");
const QString kUpdate = QStringLiteral("Update");
const QString kLogin = QStringLiteral("Login");
const QString kSysLogs = QStringLiteral("SysLogs");
const QString kScreen = QStringLiteral("screen");
const QString kHCE300 = QStringLiteral("HCE300");
const QString kHT = QStringLiteral("HT");

// Collects the writes of one routine and fails loudly when one of them did
// not reach the disk.
class Writer {
public:
    // Meant to be used as a temporary: the calls chained on it share one IniFile, which is
    // released at the end of the statement.
    explicit Writer(const QString& path) : m_ini(path) {}
    Writer& s(const QString& section, const QString& key, const QString& value)
    {
        check(m_ini.writeString(section, key, value));
        return *this;
    }
    Writer& i(const QString& section, const QString& key, int value)
    {
        check(m_ini.writeInteger(section, key, value));
        return *this;
    }
    Writer& b(const QString& section, const QString& key, bool value)
    {
        check(m_ini.writeBool(section, key, value));
        return *this;
    }

private:
    // Throws at the first failed write, so the keys after it in the chain are not attempted.
    // Callers that must not leave a section half changed have to do their own checks before the
    // chain starts.
    void check(bool ok)
    {
        if (!ok)
            throw SettingsError(m_ini.errorString());
    }
    IniFile m_ini;
};

} // namespace

// The path is fixed here from AppPath, so AppPath must be filled before this object is made;
// changing it later moves the default folders below but not the settings file.
AppSettings::AppSettings(CommonVar& vars) : AppSettings(vars, AppPaths(vars.AppPath).settingsFile()) {}

// Keeps a reference to vars, which must therefore outlive this object.
AppSettings::AppSettings(CommonVar& vars, QString iniPath) : m_vars(vars), m_path(std::move(iniPath)) {}

// Both ends count. For 1001 to 1100 with current 1041 the answer is 1100 - 1041 + 1 = 60, and at
// 1100 it is 1; at 1101 the range no longer holds the current number and kept comes back
// unchanged.
int AppSettings::leftInRange(int first, int last, int current, int kept)
{
    if (first <= current && current <= last)
        return last - current + 1;
    return kept;
}

// ---------------------------------------------------------------- [ServerObj]

std::optional<int> AppSettings::toPort(const QString& text)
{
    const QString t = text.trimmed();
    // Five characters are enough for 65535, and the limit keeps toInt below from overflowing: the
    // largest text that gets through is 99999.
    if (t.isEmpty() || t.size() > 5)
        return std::nullopt;
    // Checked by hand because toInt alone would also take a sign, such as "+211".
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    // Five digits can still be too large: 70000 passes the digit check and is refused here, while
    // 0 is accepted.
    const int port = t.toInt();
    if (port > 65535)
        return std::nullopt;
    return port;
}

// The fields are filled in either case, so a false answer still leaves a usable port in
// AppSrvPort. badPort is touched only on failure; the caller need not clear it for a good port but
// must not read it then.
bool AppSettings::readServerObj(const QString& listDefault, QString* badPort)
{
    IniFile ini(m_path);
    m_vars.AppSrvList = ini.readString(kServerObj, QStringLiteral("ServerList"), listDefault);
    m_vars.AppSrvHost = ini.readString(kServerObj, QStringLiteral("serverName"), QStringLiteral("127.0.0.1"));
    m_vars.LocalDbFile =
        ini.readString(kServerObj, QStringLiteral("LocalDatabase"), m_vars.AppPath + QStringLiteral("aquabill.db"));
    // Read as text, not as a number, so that a bad entry can be told from a missing one and handed
    // back as it was stored.
    const QString stored = ini.readString(kServerObj, QStringLiteral("serverPort"), QString());
    // A missing or blank entry counts as the default and answers true; "abc" gives no port, so
    // AppSrvPort becomes 211, badPort receives "abc" and the answer is false.
    const std::optional<int> port = stored.trimmed().isEmpty() ? std::optional<int>(kDefaultPort) : toPort(stored);
    m_vars.AppSrvPort = port.value_or(kDefaultPort);
    if (!port && badPort)
        *badPort = stored;
    return port.has_value();
}

AppSettings::ServerTls AppSettings::readServerTls()
{
    IniFile ini(m_path);
    ServerTls tls;
    tls.enabled = ini.readInteger(kServerObj, QStringLiteral("UseTLS"), 0) != 0;
    tls.caFile = ini.readString(kServerObj, QStringLiteral("TlsCaFile"), QString()).trimmed();
    // The empty check comes first because Qt calls an empty path relative too, and joining it
    // would turn "use the system's certificates" into the program folder. With AppPath
    // "/opt/app/", "certs/ca.pem" becomes "/opt/app/certs/ca.pem".
    if (!tls.caFile.isEmpty() && QDir::isRelativePath(tls.caFile))
        tls.caFile = QDir(m_vars.AppPath).filePath(tls.caFile);
    return tls;
}

// The port is stored as typed; whether it is a port is judged by readServerObj on the next read.
// The AppSrv fields keep their old values until then.
void AppSettings::writeServerObj(const QString& serverList, const QString& host, const QString& portText)
{
    Writer(m_path)
        .s(kServerObj, QStringLiteral("ServerList"), serverList)
        .s(kServerObj, QStringLiteral("serverName"), host)
        .s(kServerObj, QStringLiteral("serverPort"), portText);
}

// ---------------------------------------------------------------- [Update]

void AppSettings::readUpdate()
{
    IniFile ini(m_path);
    m_vars.UpdAutoCheck = ini.readBool(kUpdate, QStringLiteral("AutoUpdate"), false);
    m_vars.UpdKind = ini.readInteger(kUpdate, QStringLiteral("UpdateType"), 0);
    m_vars.UpdURL = ini.readString(kUpdate, QStringLiteral("UpdateURL"), QString());
    m_vars.UpdURL2 = ini.readString(kUpdate, QStringLiteral("UpdateURL2"), QString());
}

// Does not change the Upd fields; call readUpdate afterwards where the new values are to take
// effect in memory.
void AppSettings::writeUpdate(bool autoUpdate, int updateType, const QString& url, const QString& url2)
{
    Writer(m_path)
        .b(kUpdate, QStringLiteral("AutoUpdate"), autoUpdate)
        .i(kUpdate, QStringLiteral("UpdateType"), updateType)
        .s(kUpdate, QStringLiteral("UpdateURL"), url)
        .s(kUpdate, QStringLiteral("UpdateURL2"), url2);
}

// ---------------------------------------------------------------- [Login]

void AppSettings::readLogin()
{
    IniFile ini(m_path);
    m_vars.CurUserCode = ini.readString(kLogin, QStringLiteral("UserCode"), QString());
    m_vars.CurUserName = ini.readString(kLogin, QStringLiteral("UserName"), QString());
    m_vars.LoginSavePSW = ini.readBool(kLogin, QStringLiteral("SavePSW"), false);
    const QString stored = ini.readString(kLogin, QStringLiteral("Password"), QString());
    // An empty entry means that no password is remembered, so there is nothing to decrypt. The
    // null argument drops the error text: a failure is not reported from here.
    m_vars.CurPassword = stored.isEmpty() ? QString() : UncrypKey(stored, 0, nullptr);
}

void AppSettings::writeLogin(const QString& companyName, const QString& userCode, bool savePsw, const QString& password)
{
    QString stored;
    // When the password is not to be remembered, stored stays empty and the write below replaces
    // an earlier remembered one.
    if (savePsw && !password.isEmpty()) {
        QString error;
        // Encrypted before the Writer opens the file, so a failure leaves the whole section as it
        // was. An empty result is the sign of failure, since the password is known not to be empty
        // here.
        stored = EncrypKey(password, 0, &error);
        if (stored.isEmpty())
            throw SettingsError(error);
    }
    Writer(m_path)
        .s(kLogin, QStringLiteral("CompanyName"), companyName)
        .s(kLogin, QStringLiteral("UserCode"), userCode)
        .b(kLogin, QStringLiteral("SavePSW"), savePsw)
        .s(kLogin, QStringLiteral("Password"), stored);
}

void AppSettings::writeLoginPassword(const QString& password)
{
    IniFile ini(m_path);
    // The file's own SavePSW decides, not LoginSavePSW in memory. When it is off the entry is
    // still written, as an empty text, so no old password stays behind.
    if (!ini.readBool(kLogin, QStringLiteral("SavePSW"), false)) {
        Writer(m_path).s(kLogin, QStringLiteral("Password"), QString());
        return;
    }
    QString error;
    const QString stored = password.isEmpty() ? QString() : EncrypKey(password, 0, &error);
    // An empty new password rightly gives an empty entry; only an empty result for a non-empty
    // password is an error, and it is thrown before the old entry is replaced.
    if (!password.isEmpty() && stored.isEmpty())
        throw SettingsError(error);
    Writer(m_path).s(kLogin, QStringLiteral("Password"), stored);
}

// ---------------------------------------------------------------- [SysLogs]

QString AppSettings::GetLogsDir()
{
    // Asks the file on each call and keeps no copy in CommonVar, so a folder set by SetLogsDir is
    // seen at the next call.
    return IniFile(m_path).readString(kSysLogs, QStringLiteral("LogsDir"), AppPaths(m_vars.AppPath).logsDir());
}

void AppSettings::SetLogsDir(const QString& folder)
{
    Writer(m_path).s(kSysLogs, QStringLiteral("LogsDir"), folder);
}

// ---------------------------------------------------------------- [screen]

void AppSettings::LoadScreenSet()
{
    IniFile ini(m_path);
    m_vars.ScrHave = ini.readBool(kScreen, QStringLiteral("HaveScreen"), false);
    m_vars.ScrType = ini.readInteger(kScreen, QStringLiteral("ScreenType"), 0);
    m_vars.ScrIsPos = ini.readBool(kScreen, QStringLiteral("isPos"), true);
    m_vars.ScrLines = ini.readInteger(kScreen, QStringLiteral("ScreenLines"), 2);
    m_vars.ScrCols = ini.readInteger(kScreen, QStringLiteral("ScreenCols"), 10);
    m_vars.ScrPort = ini.readString(kScreen, QStringLiteral("Port"), QStringLiteral("COM1"));
    m_vars.ScrBaudRate = ini.readInteger(kScreen, QStringLiteral("BaudRate"), 9600);
    m_vars.ScrDataBits = ini.readInteger(kScreen, QStringLiteral("DataBits"), 8);
    m_vars.ScrStopBits = ini.readInteger(kScreen, QStringLiteral("StopBits"), 2);
    m_vars.ScrParity = ini.readInteger(kScreen, QStringLiteral("Parity"), 0);
    m_vars.ScrFlowControl = ini.readInteger(kScreen, QStringLiteral("FlowControl"), 1);
}

// Writes the whole section from the Scr fields, so a caller that changes one setting must have run
// LoadScreenSet before, or the others are overwritten with what the fields happen to hold.
// iniScreen has no field: each save sets it to false, and LoadScreenSet does not read it.
void AppSettings::SaveScreenSet()
{
    Writer(m_path)
        .b(kScreen, QStringLiteral("HaveScreen"), m_vars.ScrHave)
        .i(kScreen, QStringLiteral("ScreenType"), m_vars.ScrType)
        .b(kScreen, QStringLiteral("isPos"), m_vars.ScrIsPos)
        .i(kScreen, QStringLiteral("ScreenLines"), m_vars.ScrLines)
        .i(kScreen, QStringLiteral("ScreenCols"), m_vars.ScrCols)
        .s(kScreen, QStringLiteral("Port"), m_vars.ScrPort)
        .i(kScreen, QStringLiteral("BaudRate"), m_vars.ScrBaudRate)
        .i(kScreen, QStringLiteral("DataBits"), m_vars.ScrDataBits)
        .i(kScreen, QStringLiteral("StopBits"), m_vars.ScrStopBits)
        .i(kScreen, QStringLiteral("Parity"), m_vars.ScrParity)
        .i(kScreen, QStringLiteral("FlowControl"), m_vars.ScrFlowControl)
        .b(kScreen, QStringLiteral("iniScreen"), false);
}

// ---------------------------------------------------------------- [HCE300]

void AppSettings::LoadHCE300Set()
{
    IniFile ini(m_path);
    m_vars.CardHave = ini.readBool(kHCE300, QStringLiteral("HaveHCE300"), false);
    m_vars.CardPort = ini.readInteger(kHCE300, QStringLiteral("HCEPort"), 1);
    m_vars.CardType = ini.readString(kHCE300, QStringLiteral("HCEType"), QStringLiteral("HCE-312"));
    m_vars.CardTrack = ini.readInteger(kHCE300, QStringLiteral("HCETrack"), 0);
    m_vars.CardShowDlg = ini.readBool(kHCE300, QStringLiteral("HCEShowDlg"), false);
}

// Replaces all five entries from the Card fields; they need LoadHCE300Set or the caller's values
// first.
void AppSettings::SaveHCE300Set()
{
    Writer(m_path)
        .b(kHCE300, QStringLiteral("HaveHCE300"), m_vars.CardHave)
        .i(kHCE300, QStringLiteral("HCEPort"), m_vars.CardPort)
        .s(kHCE300, QStringLiteral("HCEType"), m_vars.CardType)
        .i(kHCE300, QStringLiteral("HCETrack"), m_vars.CardTrack)
        .b(kHCE300, QStringLiteral("HCEShowDlg"), m_vars.CardShowDlg);
}

// ---------------------------------------------------------------- [HT]

void AppSettings::LoadHTSet()
{
    IniFile ini(m_path);
    // The defaults are made by plain joining, which relies on htDir() ending in a separator:
    // "/opt/app/HT/" gives "/opt/app/HT/Down/".
    const QString ht = AppPaths(m_vars.AppPath).htDir();
    m_vars.HTType = ini.readInteger(kHT, QStringLiteral("mType"), 1);
    m_vars.HTBaud = ini.readInteger(kHT, QStringLiteral("Baud"), 0);
    m_vars.HTPort = ini.readInteger(kHT, QStringLiteral("Port"), 1);
    m_vars.HTDBPath = ini.readString(kHT, QStringLiteral("DBPath"), ht);
    m_vars.HTDownPath = ini.readString(kHT, QStringLiteral("DownPath"), ht + QStringLiteral("Down/"));
    m_vars.HTUpPath = ini.readString(kHT, QStringLiteral("UpPath"), ht + QStringLiteral("Up/"));
    m_vars.HTDBFile = ini.readString(kHT, QStringLiteral("sDBfile"), ht + QStringLiteral("RecordDa.dbf"));
    m_vars.HTUpExeFile = ini.readString(kHT, QStringLiteral("upExeFile"), ht + QStringLiteral("Water.htp"));
    // Unlike HTDBFile above, these three defaults are bare file names without a folder.
    m_vars.HTUpMainDbFile = ini.readString(kHT, QStringLiteral("upMainDbFile"), QStringLiteral("RecordDa.dbf"));
    m_vars.HTUpBackDbFile = ini.readString(kHT, QStringLiteral("upBackDbfile"), QStringLiteral("RecordLa.dbf"));
    m_vars.HTDownDbFile = ini.readString(kHT, QStringLiteral("downDbFile"), QStringLiteral("RecordDa.dbf"));
}

// Stores the paths in full, including those that came from the defaults. After the first save they
// no longer follow AppPath if the program folder is moved.
void AppSettings::SaveHTSet()
{
    Writer(m_path)
        .i(kHT, QStringLiteral("mType"), m_vars.HTType)
        .i(kHT, QStringLiteral("Baud"), m_vars.HTBaud)
        .i(kHT, QStringLiteral("Port"), m_vars.HTPort)
        .s(kHT, QStringLiteral("DBPath"), m_vars.HTDBPath)
        .s(kHT, QStringLiteral("downPath"), m_vars.HTDownPath)
        .s(kHT, QStringLiteral("upPath"), m_vars.HTUpPath)
        .s(kHT, QStringLiteral("sDBfile"), m_vars.HTDBFile)
        .s(kHT, QStringLiteral("upExeFile"), m_vars.HTUpExeFile)
        .s(kHT, QStringLiteral("upMainDbFile"), m_vars.HTUpMainDbFile)
        .s(kHT, QStringLiteral("upBackDbfile"), m_vars.HTUpBackDbFile)
        .s(kHT, QStringLiteral("downDbFile"), m_vars.HTDownDbFile);
}

// ---------------------------------------------------------------- operator

void AppSettings::LoadInvNoSet()
{
    IniFile ini(m_path);
    // The section is the operator's code, so CurUserCode must be set before this runs; after a
    // change of operator it must run again, or the fields still hold the previous operator's
    // numbers.
    const QString s = m_vars.CurUserCode;
    // Short readers bound to this section; a number without a stated default reads as 0.
    auto i = [&](const char* key, int def = 0) { return ini.readInteger(s, QString::fromLatin1(key), def); };
    auto b = [&](const char* key, bool def) { return ini.readBool(s, QString::fromLatin1(key), def); };
    m_vars.InvSpecialWindow = b("SpecialWindow", false);
    m_vars.InvWindowType = i("WindowType");
    m_vars.InvBillType = i("Billtype");
    m_vars.WRInvBegin = i("bWRInvNo");
    m_vars.WRInvEnd = i("eWRInvNo");
    m_vars.WRInvCurr = i("cWRInvNo");
    m_vars.WRBillBegin = i("bWRBillNo");
    m_vars.WRBillEnd = i("eWRBillNo");
    m_vars.WRBillCurr = i("cWRBillNo");
    m_vars.PRInvBegin = i("bPRInvNo");
    m_vars.PRInvEnd = i("ePRInvNo");
    m_vars.PRInvCurr = i("cPRInvNo");
    m_vars.WSInvBegin = i("bWSInvNo");
    m_vars.WSInvEnd = i("eWSInvNo");
    m_vars.WSInvCurr = i("cWSInvNo");
    m_vars.OTInvBegin = i("bOTInvNo");
    m_vars.OTInvEnd = i("eOTInvNo");
    m_vars.OTInvCurr = i("cOTInvNo");
    // The counts are taken as stored and not worked out from the ranges; that happens in
    // SaveInvNoSet. Mind the prefixes: in bWRInvNo the b marks the first number of a range, but
    // bWRCount is the count of bills and iWRCount that of invoices.
    m_vars.WRInvLeft = i("iWRCount");
    m_vars.WRBillLeft = i("bWRCount");
    m_vars.PRInvLeft = i("iPRCount");
    m_vars.WSInvLeft = i("iWSCount");
    m_vars.OTInvLeft = i("iOTCount");
    m_vars.InvPrintWR = b("printWR", true);
    m_vars.InvPrintPR = b("printPR", true);
    m_vars.InvPrintWS = b("printWS", true);
    // Kept as text, because a number would lose the leading zeros of a code.
    m_vars.CurWRInvCode = ini.readString(s, QStringLiteral("WRInvCode"), defaultWRInvCode());
    m_vars.CurPRInvCode = ini.readString(s, QStringLiteral("PRInvCode"), QStringLiteral("000000000000"));
    m_vars.CurConsignBillNo = i("ConsignBillNo");
    m_vars.InvPrintCount = i("PrintCount", 10);
    m_vars.InvPrintTimeOut = i("PrintTimeOut", 5);
}

void AppSettings::SaveInvNoSet()
{
    CommonVar& v = m_vars;
    // Recounted before anything is written, and put back into the fields, so that memory and file
    // agree. A current number outside its range leaves the earlier count standing.
    v.WRInvLeft = leftInRange(v.WRInvBegin, v.WRInvEnd, v.WRInvCurr, v.WRInvLeft);
    v.WRBillLeft = leftInRange(v.WRBillBegin, v.WRBillEnd, v.WRBillCurr, v.WRBillLeft);
    v.PRInvLeft = leftInRange(v.PRInvBegin, v.PRInvEnd, v.PRInvCurr, v.PRInvLeft);
    v.WSInvLeft = leftInRange(v.WSInvBegin, v.WSInvEnd, v.WSInvCurr, v.WSInvLeft);
    v.ZZInvLeft = leftInRange(v.ZZInvBegin, v.ZZInvEnd, v.ZZInvCurr, v.ZZInvLeft);
    v.OTInvLeft = leftInRange(v.OTInvBegin, v.OTInvEnd, v.OTInvCurr, v.OTInvLeft);
    const QString s = v.CurUserCode;
    auto k = [](const char* key) { return QString::fromLatin1(key); };
    // The key names must match those in LoadInvNoSet letter for letter; a new setting needs a line
    // in both methods.
    Writer(m_path)
        .b(s, k("SpecialWindow"), v.InvSpecialWindow)
        .i(s, k("WindowType"), v.InvWindowType)
        .i(s, k("Billtype"), v.InvBillType)
        .i(s, k("bWRInvNo"), v.WRInvBegin).i(s, k("eWRInvNo"), v.WRInvEnd).i(s, k("cWRInvNo"), v.WRInvCurr)
        .i(s, k("bWRBillNo"), v.WRBillBegin).i(s, k("eWRBillNo"), v.WRBillEnd).i(s, k("cWRBillNo"), v.WRBillCurr)
        .i(s, k("bPRInvNo"), v.PRInvBegin).i(s, k("ePRInvNo"), v.PRInvEnd).i(s, k("cPRInvNo"), v.PRInvCurr)
        .i(s, k("bWSInvNo"), v.WSInvBegin).i(s, k("eWSInvNo"), v.WSInvEnd).i(s, k("cWSInvNo"), v.WSInvCurr)
        .i(s, k("bZZInvNo"), v.ZZInvBegin).i(s, k("eZZInvNo"), v.ZZInvEnd).i(s, k("cZZInvNo"), v.ZZInvCurr)
        .i(s, k("bOTInvNo"), v.OTInvBegin).i(s, k("eOTInvNo"), v.OTInvEnd).i(s, k("cOTInvNo"), v.OTInvCurr)
        .i(s, k("iWRCount"), v.WRInvLeft)
        .i(s, k("bWRCount"), v.WRBillLeft)
        .i(s, k("iPRCount"), v.PRInvLeft)
        .i(s, k("iWSCount"), v.WSInvLeft)
        .i(s, k("iZZCount"), v.ZZInvLeft)
        .i(s, k("iOTCount"), v.OTInvLeft)
        .b(s, k("printWR"), v.InvPrintWR)
        .b(s, k("printPR"), v.InvPrintPR)
        .b(s, k("printWS"), v.InvPrintWS)
        .s(s, k("WRInvCode"), v.CurWRInvCode)
        .s(s, k("PRInvCode"), v.CurPRInvCode)
        .i(s, k("ConsignBillNo"), v.CurConsignBillNo)
        .i(s, k("PrintCount"), v.InvPrintCount)
        .i(s, k("PrintTimeOut"), v.InvPrintTimeOut);
}

// ---------------------------------------------------------------- banks

void AppSettings::LoadBankParam(const QString& bankCode)
{
    IniFile ini(m_path);
    // One section for each bank: code "03" reads "BankParam_03". The fields hold one bank at a
    // time, so loading another replaces them.
    const QString s = QStringLiteral("BankParam_") + bankCode;
    m_vars.BankEndFlag = ini.readString(s, QStringLiteral("EndFlag"), QStringLiteral("合计"));
    // Nothing remembered: the data from the first line on (the return run
    // then starts at the first line its layout reads as an answer).
    m_vars.BankBeginCol = ini.readInteger(s, QStringLiteral("BeginCol"), 1);
}

// Writes the current Bank fields under whichever code is given. Load or fill them for that same
// bank first, otherwise it receives the values of the bank loaded last.
void AppSettings::SaveBankParam(const QString& bankCode)
{
    const QString s = QStringLiteral("BankParam_") + bankCode;
    Writer(m_path).s(s, QStringLiteral("EndFlag"), m_vars.BankEndFlag).i(s, QStringLiteral("BeginCol"), m_vars.BankBeginCol);
}

} // namespace aq
