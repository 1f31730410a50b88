/*
 * Tests how the program's settings travel between Aquabill.ini and the CommonVar fields.
 * AppSettings works on a CommonVar passed to it, so a test sets fields and saves them, or loads
 * and then looks at the fields. Round trips read into a second CommonVar with the same AppPath, so
 * that a value can come only from the file. Some tests write the file's bytes directly or read
 * them back, to check damaged input, encoding and what is stored for a password.
 */
#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/CommonVar.h"
#include "platform/common/IniFile.h"
#include "platform/common/Secrets.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace aq;

namespace {

// Gives each test a new temporary folder and a new CommonVar, so no test sees another's settings
// file, key or values.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() makes gtest skip the test body, so nothing runs against a
        // folder that wasn't created.
        ASSERT_TRUE(dir.isValid());
        // The slash belongs to AppPath: ini() and the expected defaults append names to it
        // directly.
        vars.AppPath = dir.path() + u'/';
        // Password encryption then uses a key inside the temporary folder, not one belonging to
        // the user who runs the tests.
        setSecretKeyFile(dir.filePath(QStringLiteral("keys/login.key")));
    }
    // The key path is set through a free function and so outlives the fixture; without this, later
    // tests would still point into the deleted folder.
    void TearDown() override { setSecretKeyFile(QString()); }
    QString ini() const { return vars.AppPath + QStringLiteral("Aquabill.ini"); }
    // Opening with WriteOnly empties the file first, so the bytes given are its whole content.
    void writeRaw(const QByteArray& bytes)
    {
        QFile f(ini());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // LoadInvNoSet() has to follow readLogin(): the invoice numbers are kept in a section named
    // after CurUserCode, which readLogin() sets.
    void loadAll(AppSettings& s)
    {
        s.readServerObj();
        s.readUpdate();
        s.readLogin();
        s.LoadScreenSet();
        s.LoadHCE300Set();
        s.LoadHTSet();
        s.LoadInvNoSet();
        s.LoadBankParam(QStringLiteral("01"));
    }

    QTemporaryDir dir;
    CommonVar vars;
};

// One row of the defaults table. The key only labels a failure; what is checked is the field that
// the function picks out of CommonVar.
struct DefaultCase {
    const char* key;
    std::function<QString(const CommonVar&)> value;
    QString expected; ///< "@" stands for AppPath
};

// These two turn flags and numbers into text, so that fields of different types fit one table with
// a string column.
QString b(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
QString n(int v) { return QString::number(v); }

} // namespace

TEST_F(SettingsFile, EveryKeyHasItsDefaultWhenTheFileIsMissing)
{
    // Set to something else beforehand, so the empty value expected for Login/UserCode shows that
    // loading replaces the field even without a file.
    vars.CurUserCode = QStringLiteral("op1");
    AppSettings s(vars);
    loadAll(s);
    const DefaultCase cases[] = {
        {"ServerObj/ServerList", [](auto& v) { return v.AppSrvList; }, QString()},
        {"ServerObj/serverName", [](auto& v) { return v.AppSrvHost; }, QStringLiteral("127.0.0.1")},
        {"ServerObj/serverPort", [](auto& v) { return n(v.AppSrvPort); }, QStringLiteral("211")},
        {"ServerObj/LocalDatabase", [](auto& v) { return v.LocalDbFile; }, QStringLiteral("@aquabill.db")},
        {"Update/AutoUpdate", [](auto& v) { return b(v.UpdAutoCheck); }, QStringLiteral("false")},
        {"Update/UpdateType", [](auto& v) { return n(v.UpdKind); }, QStringLiteral("0")},
        {"Update/UpdateURL", [](auto& v) { return v.UpdURL; }, QString()},
        {"Update/UpdateURL2", [](auto& v) { return v.UpdURL2; }, QString()},
        {"Login/UserCode", [](auto& v) { return v.CurUserCode; }, QString()},
        {"Login/UserName", [](auto& v) { return v.CurUserName; }, QString()},
        {"Login/SavePSW", [](auto& v) { return b(v.LoginSavePSW); }, QStringLiteral("false")},
        {"Login/Password", [](auto& v) { return v.CurPassword; }, QString()},
        {"screen/HaveScreen", [](auto& v) { return b(v.ScrHave); }, QStringLiteral("false")},
        {"screen/ScreenType", [](auto& v) { return n(v.ScrType); }, QStringLiteral("0")},
        {"screen/isPos", [](auto& v) { return b(v.ScrIsPos); }, QStringLiteral("true")},
        {"screen/ScreenLines", [](auto& v) { return n(v.ScrLines); }, QStringLiteral("2")},
        {"screen/ScreenCols", [](auto& v) { return n(v.ScrCols); }, QStringLiteral("10")},
        {"screen/Port", [](auto& v) { return v.ScrPort; }, QStringLiteral("COM1")},
        {"screen/BaudRate", [](auto& v) { return n(v.ScrBaudRate); }, QStringLiteral("9600")},
        {"screen/DataBits", [](auto& v) { return n(v.ScrDataBits); }, QStringLiteral("8")},
        {"screen/StopBits", [](auto& v) { return n(v.ScrStopBits); }, QStringLiteral("2")},
        {"screen/Parity", [](auto& v) { return n(v.ScrParity); }, QStringLiteral("0")},
        {"screen/FlowControl", [](auto& v) { return n(v.ScrFlowControl); }, QStringLiteral("1")},
        {"HCE300/HaveHCE300", [](auto& v) { return b(v.CardHave); }, QStringLiteral("false")},
        {"HCE300/HCEPort", [](auto& v) { return n(v.CardPort); }, QStringLiteral("1")},
        {"HCE300/HCEType", [](auto& v) { return v.CardType; }, QStringLiteral("HCE-312")},
        {"HCE300/HCETrack", [](auto& v) { return n(v.CardTrack); }, QStringLiteral("0")},
        {"HCE300/HCEShowDlg", [](auto& v) { return b(v.CardShowDlg); }, QStringLiteral("false")},
        {"HT/mType", [](auto& v) { return n(v.HTType); }, QStringLiteral("1")},
        {"HT/Baud", [](auto& v) { return n(v.HTBaud); }, QStringLiteral("0")},
        {"HT/Port", [](auto& v) { return n(v.HTPort); }, QStringLiteral("1")},
        {"HT/DBPath", [](auto& v) { return v.HTDBPath; }, QStringLiteral("@HT/")},
        {"HT/DownPath", [](auto& v) { return v.HTDownPath; }, QStringLiteral("@HT/Down/")},
        {"HT/UpPath", [](auto& v) { return v.HTUpPath; }, QStringLiteral("@HT/Up/")},
        {"HT/sDBfile", [](auto& v) { return v.HTDBFile; }, QStringLiteral("@HT/RecordDa.dbf")},
        {"HT/upExeFile", [](auto& v) { return v.HTUpExeFile; }, QStringLiteral("@HT/Water.htp")},
        {"HT/upMainDbFile", [](auto& v) { return v.HTUpMainDbFile; }, QStringLiteral("RecordDa.dbf")},
        {"HT/upBackDbfile", [](auto& v) { return v.HTUpBackDbFile; }, QStringLiteral("RecordLa.dbf")},
        {"HT/downDbFile", [](auto& v) { return v.HTDownDbFile; }, QStringLiteral("RecordDa.dbf")},
        {"op/SpecialWindow", [](auto& v) { return b(v.InvSpecialWindow); }, QStringLiteral("false")},
        {"op/WindowType", [](auto& v) { return n(v.InvWindowType); }, QStringLiteral("0")},
        {"op/Billtype", [](auto& v) { return n(v.InvBillType); }, QStringLiteral("0")},
        {"op/ranges", [](auto& v) {
             // One row for fifteen range numbers: with each at 0, the sum is 0.
             return n(v.WRInvBegin + v.WRInvEnd + v.WRInvCurr + v.WRBillBegin + v.WRBillEnd + v.WRBillCurr
                      + v.PRInvBegin + v.PRInvEnd + v.PRInvCurr + v.WSInvBegin + v.WSInvEnd + v.WSInvCurr
                      + v.OTInvBegin + v.OTInvEnd + v.OTInvCurr);
         }, QStringLiteral("0")},
        {"op/counts", [](auto& v) { return n(v.WRInvLeft + v.WRBillLeft + v.PRInvLeft + v.WSInvLeft + v.OTInvLeft); },
         QStringLiteral("0")},
        {"op/printWR", [](auto& v) { return b(v.InvPrintWR); }, QStringLiteral("true")},
        {"op/printPR", [](auto& v) { return b(v.InvPrintPR); }, QStringLiteral("true")},
        {"op/printWS", [](auto& v) { return b(v.InvPrintWS); }, QStringLiteral("true")},
        {"op/WRInvCode", [](auto& v) { return v.CurWRInvCode; }, QStringLiteral("000000000000")},
        {"op/PRInvCode", [](auto& v) { return v.CurPRInvCode; }, QStringLiteral("000000000000")},
        {"op/ConsignBillNo", [](auto& v) { return n(v.CurConsignBillNo); }, QStringLiteral("0")},
        {"op/PrintCount", [](auto& v) { return n(v.InvPrintCount); }, QStringLiteral("10")},
        {"op/PrintTimeOut", [](auto& v) { return n(v.InvPrintTimeOut); }, QStringLiteral("5")},
        {"BankParam_01/EndFlag", [](auto& v) { return v.BankEndFlag; }, QStringLiteral("合计")},
        {"BankParam_01/BeginCol", [](auto& v) { return n(v.BankBeginCol); }, QStringLiteral("1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        QString expected = c.expected;
        // "@HT/Down/" becomes the temporary folder followed by "/HT/Down/". Rows without "@", such
        // as RecordDa.dbf, are bare file names and stay as they are.
        expected.replace(u'@', vars.AppPath);
        EXPECT_EQ(c.value(vars), expected);
    }
    EXPECT_EQ(s.GetLogsDir(), vars.AppPath + QStringLiteral("Logs/"));
    EXPECT_FALSE(QFile::exists(ini())) << "reading never creates the file";
}

// Saves several sections into a file that already has a comment and a foreign section, reads them
// back, then looks at the file itself.
TEST_F(SettingsFile, SectionsRoundTripAndKeepOtherSections)
{
    writeRaw("; kept comment\n[Other]\nKey=Value\n");
    vars.CurUserCode = QStringLiteral("op1");
    AppSettings s(vars);
    // The values differ from the defaults, for example parity 2 against 0 and card port 0 against
    // 1; a key that was not saved would come back as its default and fail.
    vars.ScrHave = true;
    vars.ScrPort = QStringLiteral("/dev/ttyUSB0");
    vars.ScrBaudRate = 19200;
    vars.ScrParity = 2;
    s.SaveScreenSet();
    vars.CardType = QStringLiteral("GHE-714");
    vars.CardPort = 0;
    s.SaveHCE300Set();
    vars.HTDownDbFile = QStringLiteral("任务.dbf");
    vars.HTDownPath = QStringLiteral("/data/down/");
    s.SaveHTSet();
    vars.BankEndFlag = QStringLiteral("总计");
    vars.BankBeginCol = 3;
    s.SaveBankParam(QStringLiteral("02"));
    s.writeUpdate(true, 1, QStringLiteral("/srv/upd"), QString());
    // The port is handed over as text. Zero is a valid stored value and must come back as 0, not
    // as the default 211.
    s.writeServerObj(QStringLiteral("a:1;b:2;"), QStringLiteral("srv"), QStringLiteral("0"));
    s.SetLogsDir(QStringLiteral("/var/log/aq/"));

    // Starts with only the path and user code filled in, so everything checked below was read from
    // the file.
    CommonVar back;
    back.AppPath = vars.AppPath;
    back.CurUserCode = vars.CurUserCode;
    AppSettings r(back);
    r.LoadScreenSet();
    r.LoadHCE300Set();
    r.LoadHTSet();
    r.LoadBankParam(QStringLiteral("02"));
    r.readUpdate();
    r.readServerObj();
    EXPECT_TRUE(back.ScrHave);
    EXPECT_EQ(back.ScrPort, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(back.ScrBaudRate, 19200);
    EXPECT_EQ(back.ScrParity, 2);
    EXPECT_EQ(back.CardType, QStringLiteral("GHE-714"));
    EXPECT_EQ(back.CardPort, 0);
    EXPECT_EQ(back.HTDownDbFile, QStringLiteral("任务.dbf"));
    EXPECT_EQ(back.HTDownPath, QStringLiteral("/data/down/")) << "written as downPath, read as DownPath";
    EXPECT_EQ(back.BankEndFlag, QStringLiteral("总计"));
    EXPECT_EQ(back.BankBeginCol, 3);
    // Bank 03 has no section. Loading it must put the default over the value that bank 02 left in
    // the same field.
    r.LoadBankParam(QStringLiteral("03"));
    EXPECT_EQ(back.BankEndFlag, QStringLiteral("合计")) << "banks are independent";
    EXPECT_TRUE(back.UpdAutoCheck);
    EXPECT_EQ(back.UpdKind, 1);
    EXPECT_EQ(back.AppSrvList, QStringLiteral("a:1;b:2;"));
    EXPECT_EQ(back.AppSrvPort, 0);
    EXPECT_EQ(r.GetLogsDir(), QStringLiteral("/var/log/aq/"));

    // The section that AppSettings knows nothing about must have survived all the saves above.
    IniFile raw(ini());
    EXPECT_EQ(raw.readString(u"Other", u"Key"), QStringLiteral("Value"));
    EXPECT_TRUE(raw.valueExists(u"HT", u"downPath"));
    EXPECT_TRUE(raw.valueExists(u"screen", u"iniScreen"));
    // Read as bytes, because IniFile would hide both the comment line and the encoding.
    QFile f(ini());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("; kept comment\n"));
    EXPECT_TRUE(bytes.contains(QStringLiteral("任务.dbf").toUtf8())) << "UTF-8 on disk";
}

// On save, a count is worked out as end - current + 1, as the current number is still unused: 1100
// - 1051 + 1 = 50 and 9 - 5 + 1 = 5. With the current number past the end, the stored count is the
// one already in the field, here 7.
TEST_F(SettingsFile, InvoiceCountsFollowTheirRangesOnSave)
{
    vars.CurUserCode = QStringLiteral("cashier");
    vars.WRInvBegin = 1001;
    vars.WRInvEnd = 1100;
    vars.WRInvCurr = 1051;
    vars.WRBillBegin = 1;
    vars.WRBillEnd = 10;
    vars.WRBillCurr = 11; // past the range: the count stays as it was
    vars.WRBillLeft = 7;
    vars.ZZInvBegin = 5;
    vars.ZZInvEnd = 9;
    vars.ZZInvCurr = 5;
    AppSettings s(vars);
    s.SaveInvNoSet();
    IniFile raw(ini());
    // No expected value is -1, so a missing key cannot pass for a stored one.
    EXPECT_EQ(raw.readInteger(u"cashier", u"iWRCount", -1), 50);
    EXPECT_EQ(raw.readInteger(u"cashier", u"bWRCount", -1), 7);
    EXPECT_EQ(raw.readInteger(u"cashier", u"iZZCount", -1), 5);
    EXPECT_EQ(raw.readInteger(u"cashier", u"cZZInvNo", -1), 5);

    CommonVar back;
    back.AppPath = vars.AppPath;
    back.CurUserCode = QStringLiteral("CASHIER"); // section names ignore case
    // The save above wrote 5 for this number. If loading took it from the file, the 42 would be
    // lost.
    back.ZZInvCurr = 42;
    // A temporary object is enough, since the loaded values land in the CommonVar it was given.
    AppSettings(back).LoadInvNoSet();
    EXPECT_EQ(back.WRInvCurr, 1051);
    EXPECT_EQ(back.WRInvLeft, 50);
    EXPECT_EQ(back.ZZInvCurr, 42) << "the VAT numbers come from the database, not the file";
}

TEST_F(SettingsFile, RememberedPasswordIsStoredEncryptedOnly)
{
    AppSettings s(vars);
    // The quote at the end of the password checks that such a character survives storing and
    // reading.
    s.writeLogin(QStringLiteral("总公司"), QStringLiteral("admin"), true, QStringLiteral("s3cret'"));
    QFile f(ini());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Searches the raw file, so the plain password would be found under whatever key or section it
    // was written.
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.contains("s3cret"));
    EXPECT_TRUE(bytes.contains("Password=AQ1:"));

    CommonVar back;
    back.AppPath = vars.AppPath;
    AppSettings(back).readLogin();
    EXPECT_EQ(back.CurUserCode, QStringLiteral("admin"));
    EXPECT_TRUE(back.LoginSavePSW);
    EXPECT_EQ(back.CurPassword, QStringLiteral("s3cret'"));

    // Not remembered: the key is written empty.
    s.writeLogin(QString(), QStringLiteral("admin"), false, QStringLiteral("s3cret'"));
    // The fallback "x" tells an empty key from a missing one: a missing key would give "x" and
    // fail.
    EXPECT_EQ(IniFile(ini()).readString(u"Login", u"Password", QStringLiteral("x")), QString());

    // A password from another key (a copied file) reads empty, never garbage.
    s.writeLogin(QString(), QStringLiteral("admin"), true, QStringLiteral("pw"));
    // The file still holds the password encrypted with the first key, while reading now uses
    // another key file. That is the state after copying the settings to a different computer.
    setSecretKeyFile(dir.filePath(QStringLiteral("other/login.key")));
    CommonVar other;
    other.AppPath = vars.AppPath;
    AppSettings(other).readLogin();
    EXPECT_EQ(other.CurPassword, QString());
}

TEST_F(SettingsFile, DamagedFileGivesDefaultsAndUnwritableFileRaises)
{
    // Holds bytes that are not valid UTF-8, a section header without its bracket, a key without a
    // value and two words where numbers belong. Each field falls back by itself: mType becomes 1,
    // while the intact Port=7 in the same section is still read.
    writeRaw("\xff\xfe garbage\n[screen\nBaudRate=fast\nParity\n[HT]\nmType=abc\nPort=7\n");
    AppSettings s(vars);
    loadAll(s);
    EXPECT_EQ(vars.ScrBaudRate, 9600);
    EXPECT_EQ(vars.HTType, 1);
    EXPECT_EQ(vars.HTPort, 7);

    CommonVar ro;
    ro.AppPath = dir.filePath(QStringLiteral("missing/folder/"));
    // The second argument names the settings file directly instead of taking it from AppPath.
    // Folders cannot be created under /proc, even by root, so the save has to fail, and must do so
    // with an exception.
    AppSettings bad(ro, QStringLiteral("/proc/aquabill-cannot-write/Aquabill.ini"));
    EXPECT_THROW(bad.SaveScreenSet(), SettingsError);
}

TEST_F(SettingsFile, ServerTlsKeysNameTheCaFromTheProgramFolder)
{
    const struct {
        const char* name;
        QByteArray file;
        bool enabled;
        QString caFile;
    } cases[] = {
        {"no keys: plain", QByteArray("[ServerObj]\nserverPort=2110\n"), false, QString()},
        {"relative CA file", QByteArray("[ServerObj]\nUseTLS=1\nTlsCaFile=ca.pem\n"), true,
         dir.filePath(QStringLiteral("ca.pem"))},
        {"absolute CA file", QByteArray("[ServerObj]\nUseTLS=1\nTlsCaFile=/etc/aquabill/ca.pem\n"), true,
         QStringLiteral("/etc/aquabill/ca.pem")},
        {"the system's CAs", QByteArray("[ServerObj]\nUseTLS=1\n"), true, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the file for each case, so a TLS key from the case before cannot carry over.
        writeRaw(c.file);
        AppSettings s(vars);
        // A relative CA file is looked up from AppPath, and an absolute one is kept. TLS on with
        // an empty name is a valid result: it means the system's own CAs.
        const AppSettings::ServerTls tls = s.readServerTls();
        EXPECT_EQ(tls.enabled, c.enabled);
        EXPECT_EQ(tls.caFile, c.caFile);
    }
}

// Spaces around the number are accepted, spaces inside are not, and 65535 is the last valid port.
// An empty value counts as not set: it gives the default 211 without an error. Rejected text gives
// 211 too, but with a false result.
TEST_F(SettingsFile, AStoredPortIsANumberFromZeroTo65535)
{
    const struct {
        const char* stored;
        int port;
        bool ok;
    } cases[] = {
        {"2110", 2110, true},  {" 0 ", 0, true},        {"65535", 65535, true}, {"", 211, true},
        {"65536", 211, false}, {"abc12x34567890", 211, false}, {"-1", 211, false}, {"21 1", 211, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Written through IniFile, so that unusable text gets into the file as it stands.
        IniFile(ini()).writeString(u"ServerObj", u"serverPort", QString::fromLatin1(c.stored));
        QString bad;
        EXPECT_EQ(AppSettings(vars).readServerObj(QString(), &bad), c.ok);
        // vars is shared by the cases, so a 211 after 65535 shows that the default replaces the
        // earlier port.
        EXPECT_EQ(vars.AppSrvPort, c.port);
        // The rejected text is handed back as it was stored, for the caller to show; after a good
        // read it stays empty.
        EXPECT_EQ(bad, c.ok ? QString() : QString::fromLatin1(c.stored));
        // For empty text *c.stored is the terminating zero, so no port is expected here, although
        // readServerObj() accepts the same text.
        EXPECT_EQ(AppSettings::toPort(QString::fromLatin1(c.stored)).has_value(), c.ok && *c.stored);
    }
}
