// The server's rules of the meter reading periphery on both backends: the
// flow quantity rule and the stored flow readings (refusals also by a direct
// call), monitored meters and their rights, the reading progress counts, the
// supply statistics' company and yearly column, the payment notices.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "platform/money/Flow.h"
#include "tests/support/MoneyFixture.h"
#include "tests/support/Refusal.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

using namespace aq;
using aq::test::refusal;
using aq::test::TestDb;

namespace {

const QString kClerkPassword = QStringLiteral("li-pw");

// Finds a field by name, ignoring case. A missing name records a non-fatal failure and returns -1;
// callers pass that to value(), which gives an empty variant for an index out of range, so the
// test reports the name instead of crashing.
int column(const DataPacket& d, const char* name) {
    for (int i = 0; i < d.fields.size(); ++i)
        if (d.fields[i].name.compare(QString::fromUtf8(name), Qt::CaseInsensitive) == 0)
            return i;
    ADD_FAILURE() << "no column " << name;
    return -1;
}

// Gives a cell as text whatever type the backend delivered. A missing row reads as an empty string
// and shows up as a failed comparison.
QString cell(const DataPacket& d, int row, const char* name) {
    const QVariant v = d.rows.value(row).value(column(d, name));
    if (v.canConvert<Decimal>() && v.typeId() == qMetaTypeId<Decimal>())
        return v.value<Decimal>().toString();
    return v.toString().trimmed();
}

// Runs the rule on plain numbers, without a database. First row: 1180 - 1000 = 180, less 25 - 20 =
// 5 on the minus counter, gives 175, and 175 x 2.5 = 437.5. The second amount comes to nine tenths
// of the quantity at a price of 1: 157.5 for 175, 166.5 for 185.
TEST(FlowRule, QuantitiesAmountsAndVerifyCode) {
    struct Case {
        qint64 last, now, minusLast, minusNow;
        const char* multiple;
        qint64 add;
        qint64 recordTon;
        const char *wr, *pr;
    };
    // The second row differs from the first by the added 10 alone: 185 x 2.5 = 462.5, so the
    // addition is priced too. The third prices the rounded 263, giving 657.5, where 262.5 would
    // give 656.25.
    const Case cases[] = {
        {1000, 1180, 20, 25, "1", 0, 175, "437.5", "157.5"},
        {1000, 1180, 20, 25, "1", 10, 185, "462.5", "166.5"},
        // The multiplier keeps its decimals: 175 x 1.5 = 262.5 rounds once, to 263.
        {1000, 1180, 20, 25, "1.5", 0, 263, "657.5", "236.7"},
        {500, 500, 0, 0, "1", 0, 0, "0", "0"},
    };
    for (const Case& c : cases) {
        flow::Reading r;
        r.lastTon = c.last;
        r.thisTon = c.now;
        r.minusLastTon = c.minusLast;
        r.minusThisTon = c.minusNow;
        r.multiple = Decimal::fromString(QString::fromLatin1(c.multiple));
        r.addTon = c.add;
        r.wrPrice = Decimal::fromString(u"2.5");
        r.prPrice = Decimal::fromString(u"1");
        const flow::Result out = flow::compute(r);
        EXPECT_EQ(out.recordTon, c.recordTon) << c.multiple << ' ' << c.add;
        EXPECT_EQ(out.wrTotail, Decimal::fromString(QString::fromLatin1(c.wr))) << c.recordTon;
        EXPECT_EQ(out.prTotail, Decimal::fromString(QString::fromLatin1(c.pr))) << c.recordTon;
    }
    // Multiplier and prices stay at their defaults here. The expected code is made from the
    // quantity 175, so the default multiplier has to leave the quantity unchanged.
    flow::Reading r;
    r.lastTon = 1000;
    r.thisTon = 1180;
    r.minusLastTon = 20;
    r.minusThisTon = 25;
    // Last reading, this reading, quantity and W are joined without separators. The verify code is
    // the MD5 of this text in lower-case hex, so a change of order or format gives the same
    // reading another code.
    EXPECT_EQ(flow::verifyText(1000, 1180, 175), QStringLiteral("10001180175W"));
    EXPECT_EQ(flow::compute(r).verifyCode,
              QString::fromLatin1(QCryptographicHash::hash("10001180175W", QCryptographicHash::Md5).toHex()));
}

TEST(FlowRule, ReadingTimes) {
    // The hour may have one digit and is padded, but minutes need two: 9:05 becomes 09:05, while
    // 12:5 is rejected. 24:00 and 12:60 lie just past the upper bounds. An empty result marks an
    // invalid time.
    const std::pair<const char*, const char*> cases[] = {
        {"00:00", "00:00"}, {"23:59", "23:59"}, {"9:05", "09:05"}, {" 9:05", "09:05"}, {"24:00", ""},
        {"12:60", ""},      {"12:5", ""},       {"ab:cd", ""},     {"", ""},           {"-1:30", ""}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(flow::normalTime(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

// Sets up two companies so that a missing company filter becomes visible: head company 00 with
// area 03 and meter M1, branch 01 with area 01 and meter M2. Tests call the procedures through
// admin, or through clerk() for an operator of the branch.
class Periphery : public ::testing::Test {
protected:
    void SetUp() override {
        // Water kind W1 has a different price in the two companies, 2.5 and 3, so a price taken
        // from the wrong one shows: 175 would cost 525 instead of 437.5. Admin reads book 03-001,
        // li reads 01-01, and 03-002 has no reader. Group rd is not given 3019001, which the
        // rights test depends on.
        for (const char* sql : {
                 "INSERT INTO SY_Company (coParentNo, coCompanyCode, coCompanyName, coShortName, coDel) "
                 "VALUES (1, '01', '城东分公司', '城东', 0)",
                 "INSERT INTO CM_Area (AreaCode, AreaName, AreaDesc, CompCode) VALUES ('03', '中区', '', '00')",
                 "INSERT INTO CM_Area (AreaCode, AreaName, AreaDesc, CompCode) VALUES ('01', '东区', '', '01')",
                 "INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '001', '中一册', '', 'admin')",
                 "INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '002', '中二册', '', '')",
                 "INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('01', '01', '东一册', '', 'li')",
                 "INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('00', 'W1', '居民', 2.5)",
                 "INSERT INTO CH_PRKinds (CompCode, PRCode, PRName, PRPrice1) VALUES ('00', 'P1', '污水', 1)",
                 "INSERT INTO CH_WRKinds (CompCode, WRCode, WRName, WRPrice) VALUES ('01', 'W1', '居民', 3)",
                 "INSERT INTO RE_Sources (SourceCode, SourceName, SourceDesc, CompCode) VALUES ('01', '一厂', '', '00')",
                 "INSERT INTO RE_Sources (SourceCode, SourceName, SourceDesc, CompCode) VALUES ('01', '东厂', '', '01')",
                 "INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                 "VALUES ('rd', '抄表组', '1', '抄表', '')",
                 "INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                 "VALUES ('li', 'rd', '李四', '抄表组')",
                 "INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('rd', 3019)",
                 "INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('rd', 3019002)",
                 "INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('rd', 3017001)",
                 "INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES ('rd', 3021)",
             })
            db.exec(QString::fromUtf8(sql));
        db.exec(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, "
                               "suStates, suChangePSWSelf, suCompanyLists) VALUES ('li', '李四', :p, '', '01', 0, 1, '')"),
                {{QStringLiteral("p"), server::hashPassword(kClerkPassword, true)}});
        addMeter(QStringLiteral("M1"), QStringLiteral("C1"), QStringLiteral("03-001"), QStringLiteral("00"));
        addMeter(QStringLiteral("M2"), QStringLiteral("C2"), QStringLiteral("01-01"), QStringLiteral("01"));
        admin = std::make_unique<LocalConnection>(db.location());
        ASSERT_EQ(TestDb::loginAdmin(*admin), QStringLiteral("0"));
    }

    // Adds a customer and a meter that start at a reading of 1000 and a minus counter of 20;
    // reading() builds on these numbers. With DelFlag, Enabled and ReMove at 0 the meter counts as
    // due in the progress test.
    void addMeter(const QString& meter, const QString& cust, const QString& book, const QString& company,
                  const char* multiple = "1") {
        db.exec(QStringLiteral("INSERT INTO CM_Files (CustID, AreaBook, BookPage, FullName, Address, CompCode, DelFlag, "
                               "Enabled) VALUES (:c, :b, 1, :c, '中山路1号', :co, 0, 0)"),
                {{QStringLiteral("c"), cust}, {QStringLiteral("b"), book}, {QStringLiteral("co"), company}});
        db.exec(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, FixDate, FixAddr, Multiple, ReadQty, "
                               "MinusQty, ReadDate, Cycle, WRKinds, WRRate, PRKinds, PRRate, PNumber, ReMove) VALUES "
                               "(:m, :c, '15', '2020-01-01', '泵房', :mul, 1000, 20, '2026-03-01', '01', 'W1', 100, "
                               "'P1', 100, 1, 0)"),
                {{QStringLiteral("m"), meter}, {QStringLiteral("c"), cust}, {QStringLiteral("mul"), QString::fromLatin1(multiple)}});
    }

    // Opens a second session on the same database, next to admin's. The login check is an EXPECT
    // because ASSERT needs a function that returns void.
    std::unique_ptr<LocalConnection> clerk() {
        auto c = std::make_unique<LocalConnection>(db.location());
        EXPECT_EQ(TestDb::login(*c, QStringLiteral("li"), kClerkPassword), QStringLiteral("0"));
        return c;
    }

    // Builds the arguments of RE_MonitorDataSave by position, so the order must match the
    // procedure. recNo 0 stores a new reading, another number changes that record. The minus
    // counter is fixed at 20 and 25, which takes 5 off the quantity.
    QVariantList reading(const char* meter, const char* date, const char* time, qint64 last, qint64 now, qint64 add = 0,
                         const char* note = "", int recNo = 0) {
        return {recNo, QString::fromLatin1(meter), QString::fromLatin1(date), QString::fromLatin1(time), last, now, 20, 25,
                add, QStringLiteral("W1"), QStringLiteral("P1"), QStringLiteral("01"), QString::fromUtf8(note)};
    }

    // Returns the record number the procedure reports. Calls expected to fail are wrapped in
    // refusal(), which turns the refusal into text: proc: for a broken rule, auth: for a lacking
    // right or a foreign company, and empty when the call went through.
    int save(const QVariantList& args) {
        return admin->callProcedure(QStringLiteral("RE_MonitorDataSave"), args).returnValue.toInt();
    }

    // Must stay declared before admin: members are destroyed in reverse order, so the connection
    // closes before the database it uses goes away.
    TestDb db;
    std::unique_ptr<LocalConnection> admin;
};

TEST_F(Periphery, FlowReadingsAreStoredThroughTheRule) {
    // The second argument 1 puts the meter under monitoring, 0 takes it off. The monitor row
    // starts with the meter's total of 1000. Without this row the save below would be refused.
    admin->callProcedure(QStringLiteral("spRE_Monitor"), {QStringLiteral("M1"), QStringLiteral("1")});
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT ReadQty FROM RE_Monitor WHERE MeterNo = 'M1'")).toInt(), 1000);
    // A supplementary quantity needs a note; times are checked.
    EXPECT_EQ(refusal([&] { save(reading("M1", "2026-03-02", "08:00", 1000, 1180, 10)); }),
              QStringLiteral("proc:追补水量不等于0时，必须在备注中输入追补原因!"));
    for (const char* t : {"24:00", "12:60"})
        EXPECT_EQ(refusal([&] { save(reading("M1", "2026-03-02", t, 1000, 1180)); }),
                  QStringLiteral("proc:抄表时间输入错误，请核对后重新输入!"))
            << t;
    const int daily = save(reading("M1", "2026-03-02", "00:00", 1000, 1180));
    ASSERT_GT(daily, 0);
    QSqlQuery q = db.exec(QStringLiteral("SELECT RecordTon, WRTotail, PRTotail, ThisTime, VerifyCode, CompCode, Recorder "
                                         "FROM RE_Monitor_DATA WHERE RecNo = :r"),
                          {{QStringLiteral("r"), daily}});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 175);
    EXPECT_EQ(Decimal::fromString(q.value(1).toString()), Decimal::fromString(u"437.5"));
    EXPECT_EQ(Decimal::fromString(q.value(2).toString()), Decimal::fromString(u"157.5"));
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("00:00"));
    EXPECT_EQ(q.value(4).toString(),
              QString::fromLatin1(QCryptographicHash::hash("10001180175W", QCryptographicHash::Md5).toHex()));
    // Neither the company nor the recorder is among the arguments of reading(), so the server has
    // filled in both.
    EXPECT_EQ(q.value(5).toString().trimmed(), QStringLiteral("00"));
    EXPECT_EQ(q.value(6).toString().trimmed(), QStringLiteral("admin"));
    q.finish(); // an open select keeps the test connection's snapshot
    // The monitored meter's totals follow the latest reading.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT ReadQty FROM RE_Monitor WHERE MeterNo = 'M1'")).toInt(), 1180);
    // 1360 - 1180 = 180, less 5 for the minus counter, plus 10 added gives 185; the note makes the
    // addition acceptable.
    const int withNote = save(reading("M1", "2026-03-02", "9:30", 1180, 1360, 10, "漏记"));
    EXPECT_EQ(withNote, daily + 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT RecordTon FROM RE_Monitor_DATA WHERE RecNo = :r"),
                        {{QStringLiteral("r"), withNote}})
                  .toInt(),
              185);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT ThisTime FROM RE_Monitor_DATA WHERE RecNo = :r"),
                        {{QStringLiteral("r"), withNote}})
                  .toString(),
              QStringLiteral("09:30"));
    EXPECT_MONEY_INVARIANTS(db);
}

TEST_F(Periphery, StoredFlowReadingsRefuseChangesInOrder) {
    admin->callProcedure(QStringLiteral("spRE_Monitor"), {QStringLiteral("M1"), QStringLiteral("1")});
    // Two readings on successive days, so the first one is not the latest of its meter, whatever
    // flags it gets below.
    const int first = save(reading("M1", "2026-03-02", "08:00", 1000, 1100));
    const int last = save(reading("M1", "2026-03-03", "08:00", 1100, 1200));
    auto fn = [&](const char* date) {
        return admin->callFunction(QStringLiteral("RE_IsLastDates"), {QStringLiteral("M1"), QString::fromLatin1(date)})
            .toBool();
    };
    EXPECT_FALSE(fn("2026-03-02"));
    EXPECT_TRUE(fn("2026-03-03"));
    // Passing a record number makes the save a change. It asks for 1150 instead of the stored
    // 1100, so a change let through by mistake would show in ThisTon after the loop.
    auto change = [&](int recNo) { save(reading("M1", "2026-03-02", "08:00", 1000, 1150, 0, "", recNo)); };
    auto remove = [&](int recNo) { admin->callProcedure(QStringLiteral("RE_MonitorDataDelete"), {recNo}); };
    struct Case {
        const char* set;
        const char *change, *remove;
    };
    // Audited first, then booked, then not the last one.
    const Case cases[] = {
        {"Audited = 1, Checked = 1", "已经审核不能再修改!", "已经审核不能删除!"},
        {"Audited = 0, Checked = 1", "已经入帐不能再修改!", "已经入帐不能删除!"},
        {"Audited = 0, Checked = 0", "不是最后一笔数据，不能修改!", "不是最后一笔数据，不能删除!"},
    };
    // Several grounds apply at once, which is what proves their order: the first row is audited,
    // booked and not the last, yet reports the audit; the second is booked and not the last, yet
    // reports the booking.
    for (const Case& c : cases) {
        db.exec(QStringLiteral("UPDATE RE_Monitor_DATA SET %1 WHERE RecNo = :r").arg(QString::fromLatin1(c.set)),
                {{QStringLiteral("r"), first}});
        EXPECT_EQ(refusal([&] { change(first); }), QStringLiteral("proc:") + QString::fromUtf8(c.change));
        EXPECT_EQ(refusal([&] { remove(first); }), QStringLiteral("proc:") + QString::fromUtf8(c.remove));
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT ThisTon FROM RE_Monitor_DATA WHERE RecNo = :r"), {{QStringLiteral("r"), first}})
                  .toInt(),
              1100);
    // The last one changes and goes.
    EXPECT_EQ(refusal([&] { save(reading("M1", "2026-03-03", "08:00", 1100, 1250, 0, "", last)); }), QString());
    // The change recomputes the quantity: 1250 - 1100 = 150, less 5, gives 145.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT RecordTon FROM RE_Monitor_DATA WHERE RecNo = :r"), {{QStringLiteral("r"), last}})
                  .toInt(),
              145);
    EXPECT_EQ(refusal([&] { remove(last); }), QString());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM RE_Monitor_DATA")).toInt(), 1);
}

TEST_F(Periphery, MonitoredMetersNeedTheirRightsAndCompany) {
    // Another company's meter is refused for a reading, even for the head company's operator.
    admin->callProcedure(QStringLiteral("spRE_Monitor"), {QStringLiteral("M2"), QStringLiteral("1")});
    // Admin could put M2 under monitoring, so this refusal comes from the company check of the
    // save and not from a missing monitor row.
    EXPECT_EQ(refusal([&] { save(reading("M2", "2026-03-02", "08:00", 1000, 1100)); }),
              QStringLiteral("proc:水表编号为：M2的用户不是本公司的，您没有权限编辑,请核对后重新输入!"));
    // Not monitored.
    EXPECT_TRUE(refusal([&] { save(reading("M1", "2026-03-02", "08:00", 1000, 1100)); }).startsWith(u"proc:未找到"));
    auto li = clerk();
    // The clerk holds 3019002 and the issue code 3017001, not 3019001.
    EXPECT_TRUE(refusal([&] { li->callProcedure(QStringLiteral("spRE_Monitor"), {QStringLiteral("M2"), QStringLiteral("1")}); })
                    .startsWith(u"auth:"));
    // li holds 3019002, the code for taking a meter off, but M1 belongs to company 00. The right
    // alone is not enough; the meter's company has to match too.
    EXPECT_TRUE(refusal([&] { li->callProcedure(QStringLiteral("spRE_Monitor"), {QStringLiteral("M1"), QStringLiteral("0")}); })
                    .startsWith(u"auth:"));
    EXPECT_EQ(refusal([&] { li->callProcedure(QStringLiteral("spRE_Monitor"), {QStringLiteral("M2"), QStringLiteral("0")}); }),
              QString());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM RE_Monitor")).toInt(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Func WHERE sfFunCode IN (3019001, 3019002)")).toInt(), 2);
}

// The flags are spread over nested index ranges, so a charged row is also issued, passed and read.
// The open counts of a step can then be checked against the step before it.
TEST_F(Periphery, ProgressCountsFollowTheRowFlags) {
    // Book 03-002: 60 live meters due, 50 rows initialised.
    for (int i = 0; i < 60; ++i)
        addMeter(QStringLiteral("P%1").arg(i), QStringLiteral("PC%1").arg(i), QStringLiteral("03-002"),
                 QStringLiteral("00"));
    for (int i = 0; i < 50; ++i) {
        // 40 read; of those 30 passed, 5 abnormal, 5 unchecked; 20 issued, 4 returned; 12 charged.
        const int recorded = i < 40, novel = i < 30 ? 1 : i < 35 ? 2 : 0;
        // Audited is 1 for issued, indexes 0 to 19, and 2 for returned, 20 to 23. Both lie inside
        // the 30 passed rows, and the 12 charged ones inside the 20 issued.
        const int audited = i < 20 ? 1 : i < 24 ? 2 : 0, charged = i < 12;
        db.exec(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, AreaBook, CompCode, Recorded, Novel, "
                               "Audited, Charged) VALUES (202603, :m, :c, '03-002', '00', :r, :n, :a, :ch)"),
                {{QStringLiteral("m"), QStringLiteral("P%1").arg(i)},
                 {QStringLiteral("c"), QStringLiteral("PC%1").arg(i)},
                 {QStringLiteral("r"), recorded},
                 {QStringLiteral("n"), novel},
                 {QStringLiteral("a"), audited},
                 {QStringLiteral("ch"), charged}});
    }
    // The level says what the code stands for: 2 a book, 1 an area, 0 a company. An empty reader
    // sets no limit.
    auto plan = [&](const char* code, const char* reader, int level) {
        return admin
            ->callProcedure(QStringLiteral("RE_RecordPlan"),
                            {QStringLiteral("00"), 202603, QString::fromLatin1(code), QString::fromLatin1(reader), level})
            .data;
    };
    const DataPacket d = plan("03-002", "", 2);
    ASSERT_EQ(d.rows.size(), 1);
    QStringList got;
    for (const FieldDef& f : d.fields)
        got << f.name + u'=' + d.rows[0].value(column(d, f.name.toUtf8().constData())).toString();
    // The open counts follow from the step before: 60 - 50 = 10 without a row, 50 - 40 = 10
    // unread, 40 - 30 - 5 = 5 unchecked, 30 - 20 - 4 = 6 not issued, 20 - 12 = 8 not charged.
    EXPECT_EQ(got.join(u' '), QString::fromUtf8("应抄表数=60 初始化数=50 未初始化表数=10 已抄表数=40 未抄表数=10 通过表数=30 "
                                                 "异常表数=5 未审表数=5 已签表数=20 退签表数=4 未签表数=6 已收表数=12 "
                                                 "未收表数=8"));
    // The area and the company hold the same rows and M1 (one meter due, no row).
    EXPECT_EQ(cell(plan("03", "", 1), 0, "应抄表数"), QStringLiteral("61"));
    EXPECT_EQ(cell(plan("00", "", 0), 0, "初始化数"), QStringLiteral("50"));
    // A book without meters: every count 0. The reader admin walks 03-001.
    const DataPacket empty = plan("03-001", "admin", 2);
    EXPECT_EQ(cell(empty, 0, "应抄表数"), QStringLiteral("1"));
    EXPECT_EQ(cell(empty, 0, "初始化数"), QStringLiteral("0"));
    // The undone lists agree with the counts.
    auto undone = [&](int kind) {
        return admin
            ->callProcedure(QStringLiteral("RE_NotCompletes"),
                            {202603, QString(), QStringLiteral("03-002"), kind, 0, 2})
            .data.rows.size();
    };
    // Kinds 0 to 4 follow the steps. Kind 2 joins 5 abnormal and 5 unchecked rows, kind 3 joins 4
    // returned and 6 not issued, which makes 10 both times.
    EXPECT_EQ(undone(0), 10);
    EXPECT_EQ(undone(1), 10);
    EXPECT_EQ(undone(2), 10);
    EXPECT_EQ(undone(3), 10);
    EXPECT_EQ(undone(4), 8);
    // Another company's book is refused.
    auto li = clerk();
    // li names the own company 01 but a book of company 00. The server has to look at the book's
    // company as well as at the argument, or a branch could read the head company's counts.
    EXPECT_TRUE(refusal([&] {
                    li->callProcedure(QStringLiteral("RE_RecordPlan"),
                                      {QStringLiteral("01"), 202603, QStringLiteral("03-002"), QString(), 2});
                }).startsWith(u"auth:"));
}

TEST_F(Periphery, StatisticsCompanyAndYearlyColumn) {
    // The statistics answer their menu's right (查询与统计).
    db.exec(QStringLiteral("INSERT INTO SY_UserFunc (sufUserCode, sufFunCode) VALUES ('admin', 99)"));
    db.exec(QStringLiteral("INSERT INTO SY_UserFunc (sufUserCode, sufFunCode) VALUES ('li', 99)"));
    // Rows that must stay out carry telling values: Item06 holds 99, so reading the wrong column
    // would show, and the rows for 202512 and for company 00 hold 13 and 14, so a missing year or
    // company limit would show too.
    for (const char* sql : {
             "INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, AreaBook, CompCode, CountTon) VALUES (202603, 'M1', 'C1', '03-001', '00', 10)",
             "INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, AreaBook, CompCode, CountTon) VALUES (202603, 'M2', 'C2', '01-01', '01', 7)",
             "INSERT INTO RPT_WaterItem (CompCode, ItemID, ItemName, IsYear, GroupID) VALUES ('01', '0105', '供水量', 1, '1')",
             "INSERT INTO RPT_WaterItem (CompCode, ItemID, ItemName, IsYear, GroupID) VALUES ('01', '01AB', '错误', 1, '1')",
             "INSERT INTO RPT_WaterMonth (CompCode, YearMonth, Item05, Item06) VALUES ('01', 202601, 11, 99)",
             "INSERT INTO RPT_WaterMonth (CompCode, YearMonth, Item05, Item06) VALUES ('01', 202602, 12, 99)",
             "INSERT INTO RPT_WaterMonth (CompCode, YearMonth, Item05, Item06) VALUES ('01', 202512, 13, 99)",
             "INSERT INTO RPT_WaterMonth (CompCode, YearMonth, Item05, Item06) VALUES ('00', 202601, 14, 99)",
         })
        db.exec(QString::fromUtf8(sql));
    // Writes the rows as sItem=iCount. The number goes through Decimal and toInt64(), so decimals
    // such as 10.00 do not disturb the comparison.
    auto items = [](const DataPacket& d) {
        QStringList out;
        for (int i = 0; i < d.rows.size(); ++i)
            out << cell(d, i, "sItem") + u'=' + QString::number(Decimal::fromString(cell(d, i, "iCount")).toInt64());
        return out.join(u' ');
    };
    // The key picks the grouping: 0 by company, 1 by book, 9 by meter. The connection is a
    // parameter so that the same call runs as admin and as li.
    auto count = [&](ProviderConnection& c, const char* company, int key) {
        return items(c.callProcedure(QStringLiteral("RE_WaterCount"), {QString::fromLatin1(company), 202603, key}).data);
    };
    // The head company's empty company is every company; a branch gets its own.
    {
        QStringList all = count(*admin, "", 0).split(u' ');
        all.sort();
        QStringList want = {QString::fromUtf8("城东分公司=7"), QString::fromUtf8("总公司=10")};
        want.sort();
        EXPECT_EQ(all, want);
    }
    auto li = clerk();
    // The same empty company means something else for li: the server puts in the session's branch,
    // which leaves the 7 of M2.
    EXPECT_EQ(count(*li, "", 1), QStringLiteral("01-01=7"));
    EXPECT_EQ(count(*li, "01", 9), QStringLiteral("M2=7"));
    EXPECT_TRUE(refusal([&] { count(*li, "00", 1); }).startsWith(u"auth:"));
    // Item 0105 reads Item05 of the session's company and year only.
    EXPECT_EQ(items(li->callProcedure(QStringLiteral("RE_WaterYearCount"), {QStringLiteral("0105"), 2026}).data),
              QStringLiteral("202601=11 202602=12"));
    // The column comes from the end of the item code, 05 in 0105. 01AB is listed as a yearly item,
    // yet AB leads to no column, so the call is refused with the code in the message.
    EXPECT_EQ(refusal([&] { li->callProcedure(QStringLiteral("RE_WaterYearCount"), {QStringLiteral("01AB"), 2026}); }),
              QString::fromUtf8("proc:统计项目[01AB]没有对应的数据列!"));
}

TEST_F(Periphery, NoticesNeedAReaderOrCustomer) {
    // M1 owes 25 for March and 10 for February. Asked for 202603, the server reports the earlier
    // month as arrears of 10 and a total of 25 + 10 = 35.
    db.exec(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, AreaBook, CompCode, CountTon, WRTotail, "
                           "SumTotail) VALUES (202603, 'M1', 'C1', '03-001', '00', 10, 25, 25)"));
    db.exec(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, AreaBook, CompCode, CountTon, WRTotail, "
                           "SumTotail) VALUES (202602, 'M1', 'C1', '03-001', '00', 4, 10, 10)"));
    auto notices = [&](const char* reader, const char* cust, const char* zeros) {
        return admin
            ->callProcedure(QStringLiteral("RE_SetNotifyDetail"),
                            {QStringLiteral("00"), 202603, QString::fromLatin1(reader), QString(), QString::fromLatin1(cust),
                             QString::fromLatin1(zeros)})
            .data;
    };
    EXPECT_EQ(refusal([&] { notices("", "", "False"); }), QString::fromUtf8("proc:  请选择抄表员或用户编号!  "));
    const DataPacket byCust = notices("", "C1", "False");
    ASSERT_EQ(byCust.rows.size(), 1);
    EXPECT_EQ(Decimal::fromString(cell(byCust, 0, "积欠水费")), Decimal(10));
    EXPECT_EQ(Decimal::fromString(cell(byCust, 0, "欠费合计")), Decimal(35));
    // A reader is matched through the book: admin reads 03-001, where M1 is, and li reads 01-01,
    // which has no rows here. A reader without rows gets an empty list, not a refusal.
    EXPECT_EQ(notices("admin", "", "True").rows.size(), 1);
    EXPECT_EQ(notices("li", "", "True").rows.size(), 0);
    EXPECT_MONEY_INVARIANTS(db);
}

} // namespace
