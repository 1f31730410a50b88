// The handheld round without windows, on both backends: initialising a
// reader's book creates one row per eligible meter and a second run none;
// the tasks come in reading order; the task file's bytes (widths, GBK text
// cut on a whole character, luseqty halves to even, dates, numbers); a
// filled file read back; and the upload: readings and meter states stored
// through the reading rules, the same file twice changes nothing more, and
// a damaged file, an unknown or mismatched meter, an issued row, a bad date
// and another company's row are refused whole with their row named.

#include "MainFrm/reading/HandheldTaskFile.h"
#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "platform/appserver/db/Database.h"
#include "platform/common/Gbk.h"
#include "platform/money/Exact.h"
#include "tests/support/MoneyFixture.h"
#include "tests/support/Refusal.h"
#include "tests/support/Session.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <shapefil.h>

using namespace aq;
using namespace aq::test;

namespace {

// Both operators are stored with this password and log in with it, so li and wang differ in their
// rights and not in how they sign in.
const QString kPassword = QStringLiteral("reader-pw");
QString u(const char* s) {
    return QString::fromUtf8(s);
}
// Periods are whole numbers of year times 100 plus month, so March 2026 is 202603 and dividing by
// 100 gives back 2026.
int thisPeriod() {
    return QDate::currentDate().year() * 100 + QDate::currentDate().month();
}
QString today() {
    return QDate::currentDate().toString(Qt::ISODate);
}

// Each test starts from two companies, two operators, one water kind, one meter state and three
// meters, with li of company 01 logged in as conn. Tests go through conn for what an operator may
// do, and write through db directly for states the procedures would refuse to make.
class HandheldRound : public ::testing::Test {
protected:
    // The rows go in before the login at the end, because the session is opened with the user and
    // password stored here.
    void SetUp() override {
        for (const char* company : {"01", "02"})
            db.exec(QStringLiteral(
                        "INSERT INTO SY_Company (coParentNo, coCompanyCode, coCompanyName, coShortName, "
                        "coDel) VALUES (1, :c, :c, :c, 0)"),
                    {{QStringLiteral("c"), QString::fromLatin1(company)}});
        // Both companies get a started, unchecked month for the current period, so a refusal over
        // company 02's data cannot come from a month that was never opened.
        for (const char* company : {"01", "02"})
            db.exec(QStringLiteral(
                        "INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, IsStart, IsCheck, BackDesc) "
                        "VALUES (:c, :y, :ym, 1, 0, '')"),
                    {{QStringLiteral("c"), QString::fromLatin1(company)},
                     {QStringLiteral("y"), thisPeriod() / 100},
                     {QStringLiteral("ym"), thisPeriod()}});
        // Both users belong to company 01. Only li is put into a group further down, which leaves
        // wang able to log in but without any function rights.
        for (const char* user : {"li", "wang"})
            db.exec(QStringLiteral(
                        "INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, "
                        "suStates, suChangePSWSelf, suCompanyLists) VALUES (:c, :c, :p, '', '01', 0, 1, '')"),
                    {{QStringLiteral("c"), QString::fromLatin1(user)},
                     {QStringLiteral("p"), server::hashPassword(kPassword, true)}});
        db.exec(
            u("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) VALUES "
              "('cb', 'readers', '1', '抄表', '')"));
        // These function codes are all the rights li has, and they come through the group. A
        // procedure that asks for another code needs it added here.
        for (int code : {3010, 3011001, 3011002})
            db.exec(u("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('cb', :f)"),
                    {{u("f"), code}});
        db.exec(u("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) VALUES "
                  "('li', 'cb', 'li', 'readers')"));
        // The two codes of one state differ: the handheld file carries '5' (HTCode), while the
        // meter must end up with '05' (StateCode). The upload test relies on that translation.
        db.exec(u("INSERT INTO RE_States (StateCode, StateName, StateDesc, HTCode, FixFlag) "
                  "VALUES ('05', '表坏', '', '5', 0)"));
        db.exec(
            u("INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('01', 'W1', '居民', 2.5)"));
        // Book 01-01: C2 is read first; C9 is closed, M9 removed.
        addMeter("C1", "M1", 2);
        // C2 is inserted after C1 but has book page 1 against 2, so a list in insertion or meter
        // number order would fail the reading order checks.
        addMeter("C2", "M2", 1);
        // The only meter of company 02, in book 02-01. It serves as the foreign meter that li must
        // not touch.
        addMeter("C8", "M8", 3, "02");
        conn = session(u("li"));
    }
    void TearDown() override { EXPECT_MONEY_INVARIANTS(db); }

    // Adds a customer and one meter. The book number is built from the company, so "01" gives
    // "01-01". The meter's last reading is 100 with a multiple of 1, which is why an upload of 130
    // must later give a quantity of 30.
    void addMeter(const char* cust, const char* meter, int page, const char* company = "01") {
        db.exec(u("INSERT INTO CM_Files (CustID, FullName, Address, Phone, CompCode, AreaBook, BookPage, "
                  "Advance, "
                  "Enabled, DelFlag) VALUES (:c, :n, '东街1号', '5551234', :co, :b, :p, 0, 0, 0)"),
                {{u("c"), QString::fromLatin1(cust)},
                 {u("n"), u("用户") + QString::fromLatin1(cust)},
                 {u("co"), QString::fromLatin1(company)},
                 {u("b"), QString::fromLatin1(company) + u("-01")},
                 {u("p"), page}});
        db.exec(
            u("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Cycle, "
              "WRKinds, "
              "WRRate, PRKinds, PRRate, PNumber, ReMove, IsBig, CurrState, ProductNo, Sources, LevelCode, "
              "MeterName, ReadDate, ReadQty, MaxTon, Multiple) VALUES (:m, :c, 'DN15', 'S1', :d, '', '1', "
              "'W1', "
              "100, '', 0, 4, 0, 1, '00', ' P-7 ', '', '', '', :d, 100, 9999, 1)"),
            {{u("m"), QString::fromLatin1(meter)},
             {u("c"), QString::fromLatin1(cust)},
             {u("d"), QDateTime(QDate(2020, 1, 1), QTime())}});
    }

    std::unique_ptr<LocalConnection> session(const QString& user) {
        return loggedInSession(db, user, kPassword);
    }

    // Runs as li through conn, so the call is subject to li's rights and company. The last
    // argument is the reader, which the first test finds again in Recorder.
    void initialise(const char* meter) {
        conn->callProcedure(u("RE_IniDatas"), {thisPeriod(), today(), QString::fromLatin1(meter), u("li")});
    }
    // Looks up by meter alone, without the period, so it depends on a test having no more than one
    // row per meter.
    int recNo(const char* meter) {
        return db
            .scalar(u("SELECT RecNo FROM RE_DATA WHERE MeterNo = :m"), {{u("m"), QString::fromLatin1(meter)}})
            .toInt();
    }
    // Joins this reading, quantity, recorded flag, state and row version into one text, such as
    // "130 30 1 00 1". The row version is included so that a needless second write shows even when
    // the figures stay the same. A missing row gives an empty text.
    QString figures(int rec) {
        QSqlQuery q = db.exec(
            u("SELECT ThisTon, RecordTon, Recorded, REState, RowVersion FROM RE_DATA WHERE RecNo = :r"),
            {{u("r"), rec}});
        if (!q.next())
            return {};
        QStringList out;
        for (int i = 0; i < 5; ++i) {
            const auto e = Exact::parse(q.value(i).toString().trimmed());
            // Column 3 is the state code and stays text, since as a number "00" would lose a zero.
            // The other columns go through Exact, so the comparison uses one written form of each
            // number.
            out << (e && i != 3 ? e->toString() : q.value(i).toString().trimmed());
        }
        return out.join(u' ');
    }
    QString meterState(const char* meter) {
        return db
            .scalar(u("SELECT CurrState FROM CM_Meters WHERE MeterNo = :m"),
                    {{u("m"), QString::fromLatin1(meter)}})
            .toString()
            .trimmed();
    }
    /// A file row: meter, irecno, flag, states, currqty.
    static handheld::Reading row(const QString& meter, int rec, const char* flag, const char* states,
                                 const char* curr) {
        // The fields are texts as in the file, so a test can also put in a value that is no number
        // or date. The previous reading is fixed at 100 to match addMeter, and dates are written
        // with dots.
        handheld::Reading r;
        r.meterId = meter;
        r.irecNo = QString::number(rec);
        r.flag = QString::fromLatin1(flag);
        r.states = QString::fromLatin1(states);
        r.lastQty = u("100");
        r.currQty = QString::fromLatin1(curr);
        r.thisDate = r.recordedOn = QDate::currentDate().toString(u("yyyy.MM.dd"));
        r.lastDate = u("2020.01.01");
        return r;
    }
    // Sends the rows as one file and returns the first result row: readings stored, readings found
    // already stored, and meter states changed. An empty result gives an empty list, which fails
    // the comparison instead of crashing.
    QVariantList upload(const QList<handheld::Reading>& rows) {
        const CallResult r = conn->callProcedure(u("RE_DatasUpload"), {handheld::uploadText(rows)});
        return r.data.rows.value(0);
    }

    // Declared before conn on purpose: members are destroyed in reverse order, so the connection
    // goes before the database it was opened on.
    TestDb db;
    std::unique_ptr<LocalConnection> conn;
};

TEST_F(HandheldRound, InitialisingABookOnceAndItsTasksInReadingOrder) {
    const QVariantMap params{{u("readDate"), today()}, {u("book"), u("01-01")}, {u("period"), thisPeriod()}};
    DataPacket meters = conn->open(u("Handheld.iniMeters"), params);
    // This must be an ASSERT, because the next line indexes the first row.
    ASSERT_EQ(meters.rows.size(), 2);
    EXPECT_EQ(meters.rows[0][0].toString().trimmed(), u("M2"));
    for (const Row& m : meters.rows)
        initialise(m[0].toString().trimmed().toLatin1().constData());
    EXPECT_EQ(db.scalar(u("SELECT COUNT(*) FROM RE_DATA")).toInt(), 2);
    EXPECT_EQ(db.scalar(u("SELECT Recorder FROM RE_DATA WHERE MeterNo = 'M1'")).toString().trimmed(),
              u("li"));
    // A second run finds nothing left, and a direct call makes no second row.
    EXPECT_TRUE(conn->open(u("Handheld.iniMeters"), params).rows.isEmpty());
    // The list no longer offers M1, so this call goes past it and shows that the procedure itself
    // guards against a second row.
    initialise("M1");
    EXPECT_EQ(db.scalar(u("SELECT COUNT(*) FROM RE_DATA")).toInt(), 2);

    const CallResult tasks = conn->callProcedure(u("RE_DatasDwon"), {thisPeriod(), u("li"), u("01-01")});
    ASSERT_EQ(tasks.data.rows.size(), 2);
    // Finds a column by name without regard to case, so the test does not depend on column order.
    // A missing column gives "?", which fails the comparison with a readable value.
    const auto field = [&](int row, const char* name) {
        for (int i = 0; i < tasks.data.fields.size(); ++i)
            if (tasks.data.fields[i].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return tasks.data.rows[row][i].toString().trimmed();
        return u("?");
    };
    EXPECT_EQ(field(0, "MeterNo") + field(1, "MeterNo"), u("M2M1"));
    EXPECT_EQ(field(0, "WRName"), u("居民"));
    EXPECT_EQ(field(0, "RecordNo"), u("1"));
    EXPECT_EQ(field(0, "RecNo").toInt(), recNo("M2"));

    // Another company's meter, an operator without the rights, a bad period.
    EXPECT_TRUE(refusal([&] { initialise("M8"); }).startsWith(u("auth:")));
    // wang is in the same company as the meter, so this refusal can only come from the missing
    // rights and not from the company check.
    auto wang = session(u("wang"));
    EXPECT_TRUE(refusal([&] {
                    wang->callProcedure(u("RE_IniDatas"), {thisPeriod(), today(), u("M1"), u("li")});
                }).startsWith(u("auth:")));
    // 202613 has the right number of digits but month 13. It is refused as a bad argument,
    // although li has the rights and M1 exists.
    EXPECT_TRUE(refusal([&] {
                    conn->callProcedure(u("RE_IniDatas"), {202613, today(), u("M1"), u("li")});
                }).startsWith(u("args:")));
}

TEST_F(HandheldRound, UploadStoresReadingsAndStatesOnceAndRefusesAWholeBadFile) {
    initialise("M1");
    initialise("M2");
    const int r1 = recNo("M1"), r2 = recNo("M2");
    // M2 read at 130; M1 not read, its meter broken (handheld code 5).
    const QList<handheld::Reading> file{row(u("M2"), r2, "1", "0", "130"), row(u("M1"), r1, "0", "5", "100")};
    // One reading stored (M2), none already there, one meter state changed (M1).
    EXPECT_EQ(upload(file), (QVariantList{1, 0, 1}));
    // 130 less the last reading of 100 gives 30, and the version has gone from 0 to 1.
    EXPECT_EQ(figures(r2), u("130 30 1 00 1"));
    // Flag 0 means not read, so M1's row keeps its figures and version 0. The broken state goes to
    // the meter and not to this row.
    EXPECT_EQ(figures(r1), u("100 0 0 00 0"));
    EXPECT_EQ(meterState("M1"), u("05"));
    // The same file again changes nothing more.
    EXPECT_EQ(upload(file), (QVariantList{0, 1, 0}));
    // The version is still 1, so the repeated row was recognised as already stored and not written
    // again with equal values.
    EXPECT_EQ(figures(r2), u("130 30 1 00 1"));

    // Each bad row refuses the file; the good row before it is not stored.
    struct Case {
        // The expected start of the message covers the kind of refusal, the row number and the
        // meter, so that an operator can find the row in the file.
        const char* what;
        handheld::Reading bad;
        const char* starts;
    };
    // The shape of the date is right but month 13 and day 40 do not exist, so a check of the
    // pattern alone would let it through.
    handheld::Reading badDate = row(u("M1"), r1, "1", "0", "140");
    badDate.thisDate = u("2026.13.40");
    handheld::Reading badNumber = row(u("M1"), r1, "1", "0", "14x");
    // Text that cannot be read as a date or number is refused with "args:", while well-formed
    // values that disagree with the stored data get "proc:". Every bad row comes second in its
    // file, hence row 2 in each message.
    const Case cases[] = {
        {"mismatched meter", row(u("M1"), r2, "1", "0", "150"), "proc:第2行(水表[M1]): 抄表数据"},
        {"unknown task", row(u("M1"), 999999, "1", "0", "150"),
         "proc:第2行(水表[M1]): 抄表数据[999999]不存在"},
        {"malformed date", badDate, "args:第2行(水表[M1]): 抄表日期"},
        {"malformed number", badNumber, "args:第2行(水表[M1]): 本期示值"},
        {"unknown meter state", row(u("MX"), r1, "0", "5", "100"), "proc:第2行(水表[MX]): 水表[MX]不存在"},
    };
    // The good first row would take M2 from 130 to 170. Finding 130 and version 1 afterwards shows
    // that nothing of the file was kept, although the fault came after a valid row.
    for (const Case& c : cases) {
        const QString why = refusal([&] { upload({row(u("M2"), r2, "1", "0", "170"), c.bad}); });
        EXPECT_TRUE(why.startsWith(u(c.starts))) << c.what << ": " << why.toStdString();
        EXPECT_EQ(figures(r2), u("130 30 1 00 1")) << c.what;
    }
    // An issued row and another company's row.
    db.exec(u("UPDATE RE_DATA SET Audited = 1 WHERE RecNo = :r"), {{u("r"), r2}});
    // 180 differs from the stored 130, so the row cannot pass as an unchanged repeat and has to
    // meet the check for issued rows.
    EXPECT_TRUE(refusal([&] { upload({row(u("M2"), r2, "1", "0", "180")}); }).contains(u("已经签发")));
    // The row is inserted directly because li's session may not initialise a meter of company 02.
    // Quantity, recorded flag and version are left to the table's defaults, which the last check
    // reads as 0.
    db.exec(u("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, Audited, Charged, Banked, LastTon, "
              "ThisTon, REState) "
              "VALUES (:ym, 'M8', 'C8', '02', 0, 0, 0, 100, 100, '00')"),
            {{u("ym"), thisPeriod()}});
    EXPECT_TRUE(
        refusal([&] { upload({row(u("M8"), recNo("M8"), "1", "0", "120")}); }).startsWith(u("auth:")));
    EXPECT_EQ(figures(recNo("M8")), u("100 0 0 00 0"));
}

TEST_F(HandheldRound, AFileReadsTheSettingsStatesAndPeriodsItsRowsShareOnce) {
    initialise("M1");
    initialise("M2");
    const int r1 = recNo("M1"), r2 = recNo("M2");
    // The statements naming the shared tables, for a file of one row and of two.
    const auto shared = [&](const QList<handheld::Reading>& file) {
        // Counts one for each shared table a statement names, so a join over two of them counts
        // twice. Only the equality of the two totals matters, not their size.
        int n = 0;
        server::setStatementObserver([&](const QString& sql, const QVariantMap&) {
            for (const char* table : {"SY_Params", "RE_States", "SY_MonthCheck"})
                if (sql.contains(QLatin1String(table), Qt::CaseInsensitive))
                    ++n;
        });
        const QVariantList counts = upload(file);
        // The observer holds a reference to the local n, so it must be removed before the lambda
        // returns.
        server::setStatementObserver({});
        // Checks that every row was really stored, since a file that was skipped could show a low
        // count for the wrong reason.
        EXPECT_EQ(counts.value(0).toInt(), file.size());
        return n;
    };
    const int one = shared({row(u("M2"), r2, "1", "0", "130")});
    // M2 comes with 140 after 130, so it is a new reading and does the full work again instead of
    // being passed over as a repeat.
    const int two = shared({row(u("M1"), r1, "1", "0", "120"), row(u("M2"), r2, "1", "0", "140")});
    // Without this check, an observer that saw no statements would let the comparison pass as 0
    // equals 0.
    EXPECT_GT(one, 0);
    EXPECT_EQ(two, one);
    EXPECT_EQ(figures(r1), u("120 20 1 00 1"));
    // Version 2, because both files stored a reading for M2, while M1 was only in the second.
    EXPECT_EQ(figures(r2), u("140 40 1 00 2"));
}

TEST_F(HandheldRound, UploadedReadingsPassOrWaitForApprovalByTheSettings) {
    // Normal readings pass by themselves; a reading far above its comparison
    // quantity waits for approval, however the file arrives.
    db.exec(u("UPDATE SY_Params SET RE_Audit = 1, RE_Except = 1, RE_Percent = 30 WHERE RecNo = 1"));
    initialise("M1");
    initialise("M2");
    const int r1 = recNo("M1"), r2 = recNo("M2");
    // M1 will be uploaded at 150, a quantity of 50 against this average of 10, far beyond the 30
    // percent set above.
    db.exec(u("UPDATE RE_DATA SET AvgTon = 10 WHERE RecNo = :r"), {{u("r"), r1}});
    EXPECT_EQ(upload({row(u("M2"), r2, "1", "0", "130"), row(u("M1"), r1, "1", "0", "150")}), (QVariantList{2, 0, 0}));
    const auto novel = [&](int rec) {
        return db.scalar(u("SELECT Novel FROM RE_DATA WHERE RecNo = :r"), {{u("r"), rec}}).toInt();
    };
    // Novel is 1 for a reading that passed by itself and 2 for one held back as exceptional.
    EXPECT_EQ(novel(r2), 1);
    EXPECT_EQ(novel(r1), 2);
    // Without automatic approval every uploaded reading waits.
    db.exec(u("UPDATE SY_Params SET RE_Audit = 0 WHERE RecNo = 1"));
    // The reading has to change from 130 to 135 to be stored again. Its approval then falls from 1
    // to 0, though the figure is as normal as before.
    upload({row(u("M2"), r2, "1", "0", "135")});
    EXPECT_EQ(novel(r2), 0);
}

// ---------------------------------------------------------------- task file

class TaskFile : public ::testing::Test {
protected:
    // Each test gets its own folder and a fresh template. The handheld functions return an empty
    // text on success and the reason otherwise, so comparing with QString() prints that reason on
    // failure.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        tmpl = dir.filePath(u("recordda.dbf"));
        ASSERT_EQ(handheld::createTemplate(tmpl), QString());
    }
    static handheld::Task task() {
        // The values are picked for their edges: texts longer than their columns, a quantity
        // ending in a half, prices with fewer decimals than the column, and a product number with
        // blanks around it.
        handheld::Task t;
        t.recNo = 4711;
        t.meterNo = u("M-0001");
        t.custId = u("C0001");
        t.fullName = u("张三丰");
        t.address = u("东街") + QString(60, u'号'); // 124 GBK bytes: cut to 100 on a character
        t.phone = u("5551234");
        t.wrName = u("居民生活用水"); // 12 GBK bytes into 10
        t.caliberCode = u("DN15");
        t.avgTon = Decimal::fromString(u("12.50"));
        t.lastTon = Decimal(1268);
        t.addTon = Decimal(3);
        t.wrPrice = Decimal::fromString(u("2.35"));
        t.prPrice = Decimal::fromString(u("0.8"));
        t.arPrice1 = Decimal::fromString(u("0.1234"));
        t.maxTon = Decimal(9999);
        t.minusLastTon = Decimal(7);
        t.minusThisTon = Decimal(7);
        t.lastDate = QDate(2025, 12, 1);
        t.thisDate = QDate(2026, 1, 5);
        t.isBig = true;
        t.productNo = u("  P-7  ");
        t.recordNo = u("12");
        return t;
    }
    QTemporaryDir dir;
    QString tmpl;
};

TEST_F(TaskFile, RecordBytesColumnByColumn) {
    const QString path = dir.filePath(u("li_202601050830.dbf"));
    handheld::Task second = task();
    second.avgTon = Decimal::fromString(u("13.50"));
    ASSERT_EQ(handheld::writeTaskFile(tmpl, path, {task(), second}), QString());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The header stores both lengths low byte first. The casts to uchar are needed because char
    // may be signed: a header of 993 bytes is 0xE1 then 0x03, and 0xE1 would otherwise count as
    // negative.
    const int headerLength = uchar(bytes[8]) | uchar(bytes[9]) << 8;
    const int recordLength = uchar(bytes[10]) | uchar(bytes[11]) << 8;
    EXPECT_EQ(uchar(bytes[4]), 2);
    // 32 bytes of file header, 30 descriptors of 32 bytes and one closing byte make 993.
    EXPECT_EQ(headerLength, 32 + 30 * 32 + 1);
    // The field descriptors: names, types and widths of the layout.
    int width = 1;
    for (int i = 0; i < 30; ++i) {
        const QByteArray d = bytes.mid(32 + 32 * i, 32);
        const handheld::Column& c = handheld::taskColumns()[size_t(i)];
        // Going through constData stops at the first zero byte, which drops the padding behind the
        // name.
        EXPECT_EQ(QByteArray(d.constData()), QByteArray(c.name)) << i;
        EXPECT_EQ(d[11], c.type) << c.name;
        EXPECT_EQ(uchar(d[16]), c.width) << c.name;
        EXPECT_EQ(uchar(d[17]), c.decimals) << c.name;
        // The sum started at 1 for the deletion mark that stands before the columns of every
        // record.
        width += c.width;
    }
    EXPECT_EQ(recordLength, width);
    const QByteArray rec = bytes.mid(headerLength, recordLength);
    // Texts are padded on the right and numbers on the left. A value longer than its width is not
    // cut here and would shift everything after it.
    const auto l = [](const QByteArray& v, int w) { return v + QByteArray(w - v.size(), ' '); };
    const auto r = [](const QByteArray& v, int w) { return QByteArray(w - v.size(), ' ') + v; };
    // The leading blank is the mark of a record that is not deleted.
    QByteArray expected = " ";
    expected += l("2026.01.05", 10) + l("M-0001", 18) + l("C0001", 10) + l(gbkEncode(u("张三丰")), 50);
    // 2 and 48 characters of two GBK bytes each fill the 100 bytes exactly.
    expected += l(gbkEncode(u("东街") + QString(48, u'号')), 100) + l("5551234", 16);
    // The sixth character of the water kind is dropped whole, as five already take the 10 bytes.
    // The average of 12.50 becomes 12, the even neighbour.
    expected += l(gbkEncode(u("居民生活用")), 10) + l("DN15", 10) + r("0", 4) + r("12", 10) + r("1268", 10);
    expected += r("1268", 10) + r("3", 10) + r("2.3500", 10) + r("0.8000", 10) + r("0.1234", 10) + "0";
    expected += r("0", 10) + r("0", 10) + r("9999", 10) + r("0", 10) + "0" + l("2025.12.01", 10) + r("7", 10);
    expected += r("7", 10) + "1" + l("2026.01.05", 10) + r("4711", 10) + l("P-7", 20) + l("12", 10);
    EXPECT_EQ(rec, expected);
    // 13.50 rounds to 14 (halves to even).
    EXPECT_EQ(bytes.mid(headerLength + recordLength + 1 + 10 + 18 + 10 + 50 + 100 + 16 + 10 + 10 + 4, 10),
              r("14", 10));
    // The end mark must follow the second record directly, so a wrong record length or stray bytes
    // would show here.
    EXPECT_EQ(bytes.at(headerLength + 2 * recordLength), char(0x1A));

    // Read back: the texts as written, deleted records left out.
    DBFHandle h = DBFOpen(path.toLocal8Bit().constData(), "r+b");
    ASSERT_NE(h, nullptr);
    // Records count from 0, so this marks the second one. Closing the file before the read makes
    // sure the mark is on disk.
    DBFMarkRecordDeleted(h, 1, 1);
    DBFClose(h);
    const handheld::ReadResult back = handheld::readTaskFile(path);
    ASSERT_TRUE(back.ok()) << back.error.toStdString();
    ASSERT_EQ(back.rows.size(), 1);
    EXPECT_EQ(back.rows[0].custName, u("张三丰"));
    // A task not yet read comes back with flag 0 and the last reading, 1268, as its current one.
    EXPECT_EQ(back.rows[0].irecNo + u'|' + back.rows[0].currQty + u'|' + back.rows[0].flag, u("4711|1268|0"));
}

// A text the handheld would show as something else (a line break, another
// control character, a character GBK lacks) stops the file with the
// customer and the column named; no file is left behind.
TEST_F(TaskFile, TextsAFieldCannotCarryAreRefused) {
    // The spoil member is a plain function pointer, so the lambdas in the table must not capture
    // anything.
    const struct {
        const char* name;
        void (*spoil)(handheld::Task&);
        const char* column;
        const char* why;
    } cases[] = {
        {"a line break in the name", [](handheld::Task& t) { t.fullName = u("张三\r\n李四"); }, "custname", "回车符"},
        {"a TAB in the address", [](handheld::Task& t) { t.address = u("东街\t1号"); }, "custaddr", "制表符"},
        {"a control character in the phone", [](handheld::Task& t) { t.phone = u("555\x07"); }, "custtel", "控制字符"},
        {"a character GBK lacks", [](handheld::Task& t) { t.fullName = u("张\xF0\x9F\x98\x80"); }, "custname", "GBK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        handheld::Task bad = task();
        // The good task before it has customer C0001, so finding C0009 in the message proves that
        // the faulty row is the one named.
        bad.custId = u("C0009");
        c.spoil(bad);
        const QString path = dir.filePath(u("bad.dbf"));
        const QString error = handheld::writeTaskFile(tmpl, path, {task(), bad});
        EXPECT_TRUE(error.contains(u("用户编号[C0009]"))) << error.toStdString();
        EXPECT_TRUE(error.contains(u(c.column))) << error.toStdString();
        EXPECT_TRUE(error.contains(u(c.why))) << error.toStdString();
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST_F(TaskFile, DamagedOrForeignFilesAreRefusedWithTheirReason) {
    const QString path = dir.filePath(u("t.dbf"));
    ASSERT_EQ(handheld::writeTaskFile(tmpl, path, {task(), task()}), QString());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();
    // The file object is closed when the lambda returns, so the bytes are written out before the
    // caller reads the path.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile o(dir.filePath(name));
        EXPECT_TRUE(o.open(QIODevice::WriteOnly));
        o.write(bytes);
        return dir.filePath(name);
    };
    // A record is longer than 200 bytes, so the cut falls inside the second one while the header
    // still announces two.
    EXPECT_TRUE(handheld::readTaskFile(write(u("cut.dbf"), good.left(good.size() - 200)))
                    .error.contains(u("不完整")));
    EXPECT_TRUE(handheld::readTaskFile(write(u("text.dbf"), QByteArray("meterid,currqty\nM1,5\n")))
                    .error.contains(u("不是DBF")));
    EXPECT_FALSE(handheld::readTaskFile(dir.filePath(u("missing.dbf"))).ok());
    // A dBASE table of another layout.
    const QString other = dir.filePath(u("other.dbf"));
    // This is a well-formed table that even has a meterid column, so only the check for missing
    // columns can turn it away.
    DBFHandle h = DBFCreate(other.toLocal8Bit().constData());
    DBFAddField(h, "meterid", FTString, 18, 0);
    DBFAddField(h, "reading", FTInteger, 10, 0);
    DBFWriteStringAttribute(h, 0, 0, "M1");
    DBFWriteIntegerAttribute(h, 0, 1, 5);
    DBFClose(h);
    EXPECT_TRUE(handheld::readTaskFile(other).error.contains(u("缺少字段")));
    // A missing template.
    EXPECT_FALSE(handheld::writeTaskFile(dir.filePath(u("none.dbf")), path, {task()}).isEmpty());
    // Each slash, colon and backslash becomes one underscore, so the colon and backslash side by
    // side give two.
    EXPECT_EQ(handheld::safeFileName(u("王/五:\\x")), u("王_五__x"));
}

} // namespace
