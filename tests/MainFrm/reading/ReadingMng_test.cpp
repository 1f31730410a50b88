// The reading management windows end to end, headless, against the
// in-process server on both databases: the data management list's single
// actions refuse in order with their texts and change rows only through the
// server, the walks skip what their tests exclude (estimate only unread
// rows, move only charged rows), the batch dialog issues a book and clears
// its unread rows (never a meter change's row), and the approval dialog
// lists by reader and whole kind code, filters by the band and approves the
// ticked rows. Money invariants hold after each test.

#include "../customers/CustFilesFixture.h"
#include "MainFrm/reading/RE_AbnormityDlgFrm.h"
#include "MainFrm/reading/RE_AutoCheckDlgFrm.h"
#include "MainFrm/reading/RE_DATAMngFrm.h"
#include "MainFrm/reading/RE_NotifyFrm.h"
#include "MainFrm/reading/RE_PrintRecordDlgFrm.h"
#include "MainFrm/reading/RE_RecordFrm.h"
#include "MainFrm/reading/ReadingMngLogic.h"
#include "platform/appserver/db/Database.h"
#include "platform/appserver/procedures/Registry.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/GridModel.h"
#include "platform/money/Exact.h"
#include "platform/money/VerifyCode.h"
#include "tests/support/MoneyFixture.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QSpinBox>
#include <QTest>

namespace aq::test {
namespace {

// The literals hold Chinese text, so they must be decoded as UTF-8; a Latin-1 conversion would
// garble them.
QString u(const char* s) {
    return QString::fromUtf8(s);
}
// The period is a number made of year and month: March 2026 gives 2026 * 100 + 3 = 202603. Rows,
// month record and session all take it from here, so they agree whatever day the tests run.
int thisPeriod() {
    return QDate::currentDate().year() * 100 + QDate::currentDate().month();
}

// Adds to the customer fixture an open current month, a reader with one book and a customer C1,
// then offers helpers that put reading rows straight into the database. Tests add their rows
// first, then show a window and query it, and check the outcome in the tables rather than in the
// window alone.
class ReadingMng : public CustFiles {
protected:
    void SetUp() override {
        CustFiles::SetUp();
        // A skip raised in the base SetUp only returns from that function, so it has to be tested
        // again here before the database is touched.
        if (IsSkipped())
            return;
        // RE_Percent 20 sets the band used throughout: with an average of 20, a quantity above 20
        // * 120 / 100 = 24 is too large and one below 20 * 20 / 100 = 4 is too small.
        setParams(u("RE_Audit = 1, RE_Except = 1, RE_Except1 = 1, RE_Except3 = 1, RE_Percent = 20, ChangCycle = 2, "
                    "pToll = 1, wQtyScale = 2, pQtyScale = 2, wTotalScale = 2, pTotalScale = 2"));
        // Existing month records of the company are removed first, so the current month, started
        // and not yet closed, is the only one left.
        db.query(u("DELETE FROM SY_MonthCheck WHERE CompCode = '00'"));
        db.query(u("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, IsStart, IsCheck, BackDesc) VALUES ('00', :y, "
                   ":ym, 1, 0, '')"),
                 {{u("y"), thisPeriod() / 100}, {u("ym"), thisPeriod()}});
        vars.CurrPeriod = thisPeriod();
        // admin reads book 03-001.
        run("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) VALUES ('cb', "
            "'抄表员', '1', '抄表', '')");
        run("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) VALUES ('admin', "
            "'cb', 'admin', '抄表员')");
        run("UPDATE CM_Books SET EmpCode = 'admin' WHERE AreaCode = '03' AND BookCode = '001'");
        // Every row of addRow belongs to this customer. DelFlag 0 matters: a customer in the
        // recycle bin has the issue of his rows refused.
        run("INSERT INTO CM_Files (CustID, FullName, CompCode, AreaBook, Advance, Enabled, DelFlag) VALUES ('C1', "
            "'王五', '00', '03-001', 0, 1, 0)");
        // Written last, so that the cache includes the rows inserted above. Tests that add states,
        // sources, users or books of their own write it again.
        writeCache();
    }
    void TearDown() override {
        // A skipped test never finished its SetUp, so there is nothing to check for it.
        if (!IsSkipped())
            EXPECT_MONEY_INVARIANTS(db.testDb());
    }

    // Points the shared month dataset at company 00 and the current period. It is closed first
    // because its statement and parameters are replaced, and the entry grid tests call this before
    // they create the window.
    void openPeriod() {
        dm->CurrYearMonth->close();
        dm->CurrYearMonth->setStatement(u("SY_MonthCheck.current"));
        dm->CurrYearMonth->setParams({{u("company"), u("00")}, {u("period"), thisPeriod()}});
        dm->CurrYearMonth->open();
    }
    // Inserts one reading and returns its RecNo. Both registers stand at 1200 whatever count says,
    // so a test that needs the quantity to agree with the readings must change LastTon afterwards.
    // Dates and verify code are not set here either; readyForEntry supplies them.
    int addRow(const char* meter, int recorded, int novel, int audited = 0, const char* track = "",
               const char* count = "30", const char* avg = "20") {
        db.query(u("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, AreaBook, FullName, Recorder, Multiple, "
                   "MaxTon, AvgTon, LastTon, ThisTon, RecordTon, CountTon, DerateTon, MinusLastTon, MinusThisTon, REState, WRCode, WRRatio, WRPrice, "
                   "PRCode, PRRatio, PRPrice, Recorded, Novel, Audited, Charged, Banked, IsChange, TrackNo, "
                   "WRTotail, SumTotail) VALUES (:ym, :m, 'C1', '00', '03-001', '王五', 'admin', 1, 9999, :a, "
                   "1200, 1200, :rc, :c, 0, 0, 0, '00', 'W1', 100, 2.5, 'P1', 100, 0.8, :rd, :n, :au, 0, 0, 0, :t, 0, 0)"),
                 {{u("ym"), thisPeriod()},
                  {u("m"), QString::fromLatin1(meter)},
                  {u("a"), aq::test::money(avg)},
                  {u("c"), aq::test::money(count)},
                  {u("rc"), QString::fromLatin1(count).toInt()},
                  {u("rd"), recorded},
                  {u("n"), novel},
                  {u("au"), audited},
                  {u("t"), QString::fromLatin1(track)}});
        // The highest number belongs to the row just inserted, because the tests add rows one
        // after another.
        return scalar(u("SELECT MAX(RecNo) FROM RE_DATA")).toInt();
    }
    // Reads one column as text for comparison. The column name cannot be a bound parameter and is
    // put into the statement, so it must be a literal from the test. Numbers are passed through
    // Exact and other text is trimmed, which lets expectations be written as plain strings without
    // regard to how the database pads or scales a value.
    QString col(int recNo, const char* column) {
        const QVariant v = scalar(QStringLiteral("SELECT %1 FROM RE_DATA WHERE RecNo = :r").arg(QLatin1String(column)),
                                  {{u("r"), recNo}});
        const auto e = Exact::parse(v.toString().trimmed());
        return e ? e->toString() : v.toString().trimmed();
    }
    // Counts all log rows with this code, not just those since the last call, so an action that
    // runs twice in a test adds up.
    int logs(int code) {
        return scalar(u("SELECT COUNT(*) FROM SY_Logs WHERE slFunCode = :c"), {{u("c"), code}}).toInt();
    }
    // Rows for the entry grid: of a meter on file, dated, with their verify
    // codes as stored.
    void readyForEntry() {
        // Only meters not yet on file are added, so the helper can run again after a test has
        // inserted further rows.
        for (const QVariantList& m :
             db.query(u("SELECT DISTINCT MeterNo FROM RE_DATA WHERE MeterNo NOT IN (SELECT MeterNo FROM CM_Meters)")))
            db.query(u("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Cycle, "
                       "WRKinds, WRRate, PRKinds, PRRate, PNumber, ReMove, IsBig, CurrState, ProductNo, Sources, "
                       "LevelCode, MeterName) VALUES (:m, 'C1', 'DN15', 'S1', :d, '', '1', 'W1', 100, 'P1', 100, 4, "
                       "0, 0, '00', '', '', '', '')"),
                     {{u("m"), m.value(0)}, {u("d"), QDateTime(QDate(2020, 1, 1), QTime())}});
        db.query(u("UPDATE RE_DATA SET LastDate = :l, ThisDate = :t"),
                 {{u("l"), QDateTime(QDate::currentDate().addMonths(-1), QTime())},
                  {u("t"), QDateTime(QDate::currentDate(), QTime())}});
        // The code is computed from the stored LastTon, ThisTon and CountTon, so this must follow
        // any direct change to them. Changing LastTon from 1200 to 1170 afterwards would leave
        // codes that no longer fit. CountTon must hold a number, since the parsed value is used
        // without a test.
        for (const QVariantList& r : db.query(u("SELECT RecNo, LastTon, ThisTon, CountTon FROM RE_DATA")))
            db.query(u("UPDATE RE_DATA SET VerifyCode = :v WHERE RecNo = :r"),
                     {{u("r"), r.value(0)},
                      {u("v"), reading::verifyCode(r.value(1).toLongLong(), r.value(2).toLongLong(),
                                                   Exact::parse(r.value(3).toString().trimmed())->toDecimal())}});
    }
    // The single-row actions and the edits work on the dataset's current row, so tests call this
    // and assert it before each of them.
    static bool goTo(ClientDataSet& ds, qint64 recNo) {
        return ds.locate(QStringLiteral("RecNo"), {recNo});
    }
    // Sets the Selected mark by row position, without moving the current row. It only adds marks
    // and ignores numbers that are not in the list, so marks from an earlier call stay until the
    // list itself drops them.
    static void tick(ClientDataSet& ds, std::initializer_list<qint64> recNos) {
        const int rec = ds.fieldIndex(QStringLiteral("RecNo"));
        const int sel = ds.fieldIndex(QStringLiteral("Selected"));
        for (int r = 0; r < ds.recordCount(); ++r)
            for (qint64 n : recNos)
                if (ds.valueAt(r, rec).toLongLong() == n)
                    ds.setValueAt(r, sel, true);
    }
};

} // namespace

TEST(ReadingMngLogic, LegendFiltersColoursAndEstimate) {
    const Decimal twenty = Decimal(20);
    // The two limits are not symmetrical: the upper one adds the percentage to 100, giving 120,
    // while the lower one takes the percentage itself as the share of the average.
    EXPECT_EQ(readmng::legendFilter(readmng::Legend::Above, twenty), u("Novel =2 and CountTon >AvgTon * (120)/100"));
    // The trailing zero of 12.50 must not reach the filter text.
    EXPECT_EQ(readmng::legendFilter(readmng::Legend::Below, Decimal::fromString(u("12.50"))),
              u("Novel =2 and CountTon <AvgTon * 12.5/100"));
    EXPECT_EQ(readmng::legendFilter(readmng::Legend::State, twenty), u("REState<>'00'"));
    EXPECT_EQ(readmng::legendFilter(readmng::Legend::Normal, twenty), u("Novel <>2"));
    // 100 against 30 %: above 130, below 30, magenta between; AvgTon 0 never.
    const Decimal avg = Decimal(100), p = Decimal(30);
    EXPECT_EQ(readmng::rowColour(true, 2, Decimal(131), avg, p, false), readmng::kAbove);
    EXPECT_EQ(readmng::rowColour(true, 2, Decimal(29), avg, p, false), readmng::kBelow);
    // The limits are exclusive: exactly 130 still counts as inside the band.
    EXPECT_EQ(readmng::rowColour(true, 2, Decimal(130), avg, p, false), readmng::kInside);
    EXPECT_FALSE(readmng::rowColour(true, 2, Decimal(500), Decimal(0), p, false).isValid());
    // An abnormal state wins over the quantity, since 500 alone would be coloured as above.
    EXPECT_EQ(readmng::rowColour(true, 2, Decimal(500), avg, p, true), readmng::kState);
    // With the first argument false the row gets no colour at all, not even for its state.
    EXPECT_FALSE(readmng::rowColour(false, 2, Decimal(500), avg, p, true).isValid());
    // A half is rounded to the even number: 1200 + 34.5 = 1234.5 becomes 1234, while 1200 + 35.5 =
    // 1235.5 becomes 1236.
    EXPECT_EQ(readmng::estimatedReading(1200, Decimal::fromString(u("34.5"))), 1234);
    EXPECT_EQ(readmng::estimatedReading(1200, Decimal::fromString(u("35.5"))), 1236);
}

// Works through the actions on two rows of one customer. Audited goes from 0 to 1 when a row is
// issued and to 2 when it is returned, and each successful action leaves one log row under its own
// code.
TEST_F(ReadingMng, DataManagementSingleActionsRefuseInOrder) {
    const int unread = addRow("M1", 0, 0);
    const int passed = addRow("M2", 1, 1);
    auto* w = show(new TRE_DATAMngFrm(*dm, msg));
    // The search box needs a number.
    w->edSearch->clear();
    w->searchEntered();
    EXPECT_TRUE(msg.sawText(u("请输入用户编号或水表编号!")));
    // C1 is the customer number both rows share, so a single search lists them together.
    w->edSearch->setText(u("C1"));
    w->searchEntered();
    ASSERT_EQ(w->cdsDetail->recordCount(), 2);
    EXPECT_EQ(w->queryKind(), 2);

    ASSERT_TRUE(goTo(*w->cdsDetail, unread));
    // Both refusals leave the row as it is: issuing fails because Recorded is 0, returning because
    // Audited is 0.
    w->issueOne();
    EXPECT_TRUE(msg.sawText(u("此数据还未抄表，不能签发入帐！")));
    w->returnOne();
    EXPECT_TRUE(msg.sawText(u("此数据未审核，不能反审！")));
    ASSERT_TRUE(goTo(*w->cdsDetail, passed));
    // Novel 1 marks the row as passed, which is enough to block deletion even before it is issued.
    w->deleteOne();
    EXPECT_TRUE(msg.sawText(u("此数据已经通过审核，不能删除！")));
    // Issued and logged, then returned.
    w->issueOne();
    EXPECT_EQ(col(passed, "Audited"), u("1"));
    EXPECT_EQ(logs(3023006), 1);
    // The row is looked up again because the list may have moved its current row after the issue.
    ASSERT_TRUE(goTo(*w->cdsDetail, passed));
    w->returnOne();
    EXPECT_EQ(col(passed, "Audited"), u("2"));
    EXPECT_EQ(logs(3023010), 1);
    // The unread row is deleted after the question.
    ASSERT_TRUE(goTo(*w->cdsDetail, unread));
    // The answer has to be queued before the call, since the question is asked inside it.
    msg.queueAnswer(MsgAnswer::Ok);
    w->deleteOne();
    EXPECT_EQ(scalar(u("SELECT COUNT(*) FROM RE_DATA WHERE RecNo = :r"), {{u("r"), unread}}).toInt(), 0);
    EXPECT_EQ(logs(3023003), 1);
    // The filters.
    EXPECT_EQ(TRE_DATAMngFrm::filterText(0, 2), u("Recorded =1"));
    EXPECT_EQ(TRE_DATAMngFrm::filterText(0, 0), QString());
    EXPECT_EQ(TRE_DATAMngFrm::filterText(2, 2), u("Audited =2"));
    EXPECT_EQ(TRE_DATAMngFrm::filterText(3, 1), u("Charged =0"));
    // The returned row has Audited 2 and stays visible; the other row is already deleted.
    w->applyFilter(2, 2);
    EXPECT_EQ(w->cdsDetail->recordCount(), 1);
    w->close();
}

// Each walk is given more ticked rows than it may change, so the test shows that the walk itself
// sorts them out and does not depend on the operator's choice.
TEST_F(ReadingMng, DataManagementWalksSkipWhatTheyExclude) {
    // The average of 34.5 is what the estimate adds to the last reading: 1200 + 34.5 rounds to
    // 1234.
    const int unread = addRow("M1", 0, 0, 0, "", "0", "34.5");
    const int read = addRow("M2", 1, 1);
    const int issued = addRow("M3", 1, 1, 1);
    auto* w = show(new TRE_DATAMngFrm(*dm, msg));
    w->query(0, u("00"), u("03-001"));
    ASSERT_EQ(w->cdsDetail->recordCount(), 3);
    // 自动估算: only the unread row; the read one keeps its reading.
    tick(*w->cdsDetail, {unread, read, issued});
    w->estimateAll();
    EXPECT_EQ(col(unread, "ThisTon") + u' ' + col(unread, "Recorded"), u("1234 1"));
    EXPECT_EQ(col(read, "ThisTon"), u("1200"));
    EXPECT_EQ(col(issued, "ThisTon"), u("1200"));
    // 转存数据 with nothing charged: nothing moves.
    tick(*w->cdsDetail, {read, issued});
    w->moveAll();
    EXPECT_EQ(scalar(u("SELECT COUNT(*) FROM RE_DATA_BAK")).toInt(), 0);
    // 全部通过 of issued rows only: nothing runs, nothing logged.
    tick(*w->cdsDetail, {issued});
    w->approveAll();
    EXPECT_EQ(logs(3023004), 0);
    // 签发所有 issues the passed, unissued row.
    tick(*w->cdsDetail, {read, issued});
    // Only one log row may appear: the row already issued is passed over, not issued a second
    // time.
    w->issueAll();
    EXPECT_EQ(col(read, "Audited"), u("1"));
    EXPECT_EQ(logs(3023006), 1);
    // Nothing ticked.
    w->returnAll();
    EXPECT_TRUE(msg.sawText(u("抄表数据为空，不能退回操作。")));
    w->close();
}

// The four rows cover the cases the batch must tell apart: passed, abnormal, unread, and unread
// but belonging to a meter change. Only the first may be issued and only the third may be cleared.
TEST_F(ReadingMng, BatchIssueClearsUnreadRowsButNotMeterChanges) {
    const int passed = addRow("M1", 1, 1);
    const int pending = addRow("M2", 1, 2);
    const int unread = addRow("M3", 0, 0);
    const int change = addRow("M4", 0, 0);
    // Apart from its meter number this row equals the unread one; IsChange alone must protect it.
    run("UPDATE RE_DATA SET IsChange = 1 WHERE MeterNo = 'M4'");
    TRE_AutoCheckDlgFrm d(*dm, msg);
    d.setBatchMode(2);
    EXPECT_EQ(d.windowTitle(), u("签发数据"));
    EXPECT_TRUE(d.cbClear->isChecked());
    show(&d);
    // No book ticked.
    d.confirm();
    EXPECT_TRUE(msg.sawText(u(" 请选择区册!  ")));
    d.tickAll(true);
    // The clearing question answered Cancel: nothing runs.
    msg.queueAnswer(MsgAnswer::Cancel);
    d.confirm();
    // Cancel stops the whole run, not just the clearing: the passed row is still not issued.
    EXPECT_EQ(col(passed, "Audited"), u("0"));
    // The books are still ticked from before, so the second attempt needs only a different answer.
    msg.queueAnswer(MsgAnswer::Ok);
    d.confirm();
    EXPECT_EQ(col(passed, "Audited"), u("1"));
    // The abnormal row has been read, so it is neither issued nor cleared.
    EXPECT_EQ(col(pending, "Audited"), u("0"));
    // One of the two unread rows is left, and the next check shows that it is the meter change's
    // row.
    EXPECT_EQ(scalar(u("SELECT COUNT(*) FROM RE_DATA WHERE RecNo IN (:a, :b)"), {{u("a"), unread}, {u("b"), change}})
                  .toInt(),
              1);
    EXPECT_EQ(col(change, "IsChange"), u("1"));
    // Issuing writes one log row for the one row issued; clearing writes a single one that names
    // the book.
    EXPECT_EQ(scalar(u("SELECT COUNT(*) FROM SY_Logs WHERE slFunCode = 3017 AND slDesc LIKE '签发用水数据%'")).toInt(), 1);
    EXPECT_EQ(scalar(u("SELECT COUNT(*) FROM SY_Logs WHERE slFunCode = 3017 AND slDesc = '清除:[中区一册]的未抄表数据'"))
                  .toInt(),
              1);
    EXPECT_TRUE(d.finished());
    EXPECT_EQ(d.BitBtn1->text(), u("完成"));

    // Mode 6: books without master meters apportion nothing and refuse nothing.
    TRE_AutoCheckDlgFrm m(*dm, msg);
    m.setBatchMode(6);
    show(&m);
    m.tickAll(true);
    // The message recorder is shared with the first dialog, so its texts are dropped before this
    // run is judged.
    msg.clear();
    m.confirm();
    EXPECT_FALSE(msg.sawText(u("总表分摊尚未提供")));
}

// Counts the statements the server runs that name a table, while it lives.
class TableStatements {
public:
    // The observer holds a pointer to this object, which is why the destructor has to take it away
    // again. The slot is shared, so two counters must not live at once: the test below closes the
    // first one's block before it creates the second.
    explicit TableStatements(const char* table) : m_table(QString::fromLatin1(table)) {
        server::setStatementObserver([this](const QString& sql, const QVariantMap&) {
            if (sql.contains(m_table, Qt::CaseInsensitive))
                ++m_count;
        });
    }
    ~TableStatements() { server::setStatementObserver({}); }
    int count() const { return m_count; }

private:
    // Matched as a part of the statement text regardless of case, so a longer table name
    // containing it would be counted too.
    QString m_table;
    int m_count = 0;
};

// Shows that several checked rows travel in one call by counting the look-ups of the rights table:
// a single row gives the measure, and three rows must cost the same. One of the three is refused
// on the way, which must not stop the row after it.
TEST_F(ReadingMng, TheCheckWalkGoesAsOnePageARowRefusedPartwayIsShownAndTheOthersAreChecked) {
    // Novel 0 means not yet checked, so any other value afterwards proves that the check ran.
    const int single = addRow("M0", 1, 0);
    const int first = addRow("M1", 1, 0);
    const int middle = addRow("M2", 1, 0);
    const int last = addRow("M3", 1, 0);
    auto* w = show(new TRE_DATAMngFrm(*dm, msg));
    w->query(0, u("00"), u("03-001"));
    ASSERT_EQ(w->cdsDetail->recordCount(), 4);
    // One row checked alone: the rights look-ups one call makes.
    int alone = 0;
    {
        TableStatements rights("SY_UserFunc");
        tick(*w->cdsDetail, {single});
        w->checkAll();
        // Read inside the block, because the counter is destroyed at its end.
        alone = rights.count();
    }
    ASSERT_NE(col(single, "Novel"), u("0"));
    // Without this the later comparison could hold as 0 equals 0 and prove nothing.
    ASSERT_GT(alone, 0);
    // Another operator takes the middle row's reading back after the list
    // was read: the server refuses that row alone.
    run("UPDATE RE_DATA SET Recorded = 0 WHERE MeterNo = 'M2'");
    msg.clear();
    TableStatements rights("SY_UserFunc");
    tick(*w->cdsDetail, {first, middle, last});
    w->checkAll();
    EXPECT_EQ(rights.count(), alone) << "three rows in one call ask for the rights once";
    EXPECT_NE(col(first, "Novel"), u("0"));
    EXPECT_EQ(col(middle, "Novel"), u("0"));
    EXPECT_NE(col(last, "Novel"), u("0"));
    // The count is compared with exactly 1, so a refusal repeated for the neighbouring rows would
    // fail here.
    EXPECT_EQ(msg.texts().count(u("此数据还未抄表，不能审核！")), 1) << msg.texts().join(u'|').toStdString();
    // One row from the first walk and two from the second; the refused row leaves no log.
    EXPECT_EQ(logs(3023004), 3);
    // The total alone could hide one meter logged twice and another not at all, so each is looked
    // for by its own number.
    for (const char* meter : {"M0", "M1", "M3"})
        EXPECT_EQ(scalar(u("SELECT COUNT(*) FROM SY_Logs WHERE slFunCode = 3023004 AND slDesc LIKE :d"),
                         {{u("d"), u("自动检查数据：记录号%,水表号：") + u(meter)}})
                      .toInt(),
                  1)
            << meter;
    w->close();
}

// The refused row lies between two good ones, so a run that stopped at the first refusal would
// leave the last row unissued.
TEST_F(ReadingMng, TheBatchIssueOfABookGoesInPagesARowRefusedPartwayIsShownAndTheOthersAreIssued) {
    // The last value, DelFlag 1, is what sets this customer apart from C1.
    run("INSERT INTO CM_Files (CustID, FullName, CompCode, AreaBook, Advance, Enabled, DelFlag) VALUES ('C2', "
        "'赵六', '00', '03-001', 0, 1, 1)");
    const int first = addRow("M1", 1, 1);
    const int middle = addRow("M2", 1, 1);
    const int last = addRow("M3", 1, 1);
    // The middle row's customer is in the recycle bin: never issued.
    run("UPDATE RE_DATA SET CustID = 'C2' WHERE MeterNo = 'M2'");
    TRE_AutoCheckDlgFrm d(*dm, msg);
    d.setBatchMode(2);
    // With clearing switched off no question is asked, so no answer is queued.
    d.cbClear->setChecked(false);
    show(&d);
    d.tickAll(true);
    d.confirm();
    EXPECT_TRUE(d.finished());
    EXPECT_EQ(col(first, "Audited"), u("1"));
    EXPECT_EQ(col(middle, "Audited"), u("0"));
    EXPECT_EQ(col(last, "Audited"), u("1"));
    EXPECT_EQ(msg.texts().count(u("用户[C2]已删除到回收站，不能签发入帐！")), 1) << msg.texts().join(u'|').toStdString();
    // Issuing is logged for each row, hence two here for one book.
    EXPECT_EQ(scalar(u("SELECT COUNT(*) FROM SY_Logs WHERE slFunCode = 3017 AND slDesc LIKE '签发用水数据%'")).toInt(), 2);
    EXPECT_EQ(scalar(u("SELECT COUNT(*) FROM SY_Logs WHERE slFunCode = 3017 AND slDesc LIKE '%水表号：M2'")).toInt(), 0);
}

TEST_F(ReadingMng, AbnormalApprovalByReaderKindAndBand) {
    // The quantities are chosen around the average of 20 to give one row above the band, one below
    // and one inside. The track lists kind codes between commas, and that is how a whole code can
    // be told from a part of one.
    const int big = addRow("M1", 1, 2, 0, ",01,", "30", "20");  // 30 > 24
    const int small = addRow("M2", 1, 2, 0, ",02,", "3", "20"); // 3 < 4
    const int wrapped = addRow("M3", 1, 2, 0, ",0103,", "20", "20");
    // Already passed, so it must not appear in the list, where three rows are expected.
    const int passed = addRow("M4", 1, 1);
    auto* d = show(new TRE_AbnormityDlgFrm(*dm, msg));
    d->query();
    EXPECT_TRUE(msg.sawText(u("请选择抄表员。")));
    d->cbReader->setCurrentIndex(d->cbReader->findData(u("admin")));
    d->query();
    ASSERT_EQ(d->cdsDetail->recordCount(), 3);
    // ChaTon's footer: 10 - 17 + 0.
    const QVariant footer = d->dxDBGrid1->footerValue(d->dxDBGrid1->columnByField(u("ChaTon")));
    // The type is checked as well as the value: the sum has to be exact, not a floating-point
    // number that happens to equal -7.
    ASSERT_EQ(footer.metaType(), QMetaType::fromType<Decimal>());
    EXPECT_EQ(footer.value<Decimal>(), Decimal(-7));
    // The band with RE_Percent 20.
    d->legend(readmng::Legend::Above);
    ASSERT_EQ(d->cdsDetail->recordCount(), 1);
    EXPECT_EQ(d->cdsDetail->fieldByName(u("RecNo")).asInteger(), big);
    // The second legend replaces the first. If the filters were combined, no row could be above
    // and below at once and the list would be empty.
    d->legend(readmng::Legend::Below);
    ASSERT_EQ(d->cdsDetail->recordCount(), 1);
    EXPECT_EQ(d->cdsDetail->fieldByName(u("RecNo")).asInteger(), small);
    // The kind "01" never matches "0103".
    d->cbKind->setCurrentIndex(d->cbKind->findData(u("01")));
    // The query also drops the legend's filter: the row found here is above the band, so the
    // earlier filter would have hidden it.
    d->query();
    ASSERT_EQ(d->cdsDetail->recordCount(), 1);
    EXPECT_EQ(d->cdsDetail->fieldByName(u("RecNo")).asInteger(), big);
    // Approving the ticked rows.
    d->cbKind->setCurrentIndex(0);
    d->query();
    tick(*d->cdsDetail, {big, wrapped});
    d->approve();
    // Read in the order big, wrapped, small, passed: the two ticked rows turn to 1, the unticked
    // one keeps 2 and the passed one was 1 from the start.
    EXPECT_EQ(col(big, "Novel") + col(wrapped, "Novel") + col(small, "Novel") + col(passed, "Novel"), u("1121"));
    EXPECT_EQ(scalar(u("SELECT COUNT(*) FROM SY_Logs WHERE slFunCode = 3014 AND slDesc LIKE '异常审核通过%'")).toInt(), 2);
    // Approved rows leave the list; only the unticked one remains.
    EXPECT_EQ(d->cdsDetail->recordCount(), 1);
    d->close();
}

// Follows one row from entry to save: posting a row sends it to the server at once, while the save
// afterwards checks the verify codes and logs what has changed since the query. The state update
// and the calculation are tried on the same window at the end.
TEST_F(ReadingMng, EntryGridStoresEachEditedRowAndSaveChecksWhatWasStored) {
    openPeriod();
    // Only M1 is put on file, because it is the meter whose reading is entered and whose state is
    // updated later.
    run("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Cycle, WRKinds, WRRate, "
        "PRKinds, PRRate, PNumber, ReMove, IsBig, CurrState, ProductNo, Sources, LevelCode, MeterName) VALUES ('M1', "
        "'C1', 'DN15', 'S1', '2020-01-01', '', '1', 'W1', 100, 'P1', 100, 4, 0, 0, '00', '', '', '', '')");
    const int first = addRow("M1", 0, 0);
    const int second = addRow("M2", 0, 0);
    addRow("M3", 1, 1); // passed: not listed
    // One code fits all three rows because addRow gives each the same readings and the default
    // quantity of 30.
    db.query(u("UPDATE RE_DATA SET LastDate = :l, ThisDate = :t, VerifyCode = :v"),
             {{u("l"), QDateTime(QDate::currentDate().addMonths(-1), QTime())},
              {u("t"), QDateTime(QDate::currentDate(), QTime())},
              {u("v"), reading::verifyCode(1200, 1200, Decimal(30))}});
    auto* w = show(new TRE_RecordFrm(*dm, msg));
    w->query();
    EXPECT_TRUE(msg.sawText(u("请选择抄表员或输入用户编号查询!")));
    w->cbReader->setCurrentIndex(w->cbReader->findData(u("admin")));
    w->query();
    ASSERT_EQ(w->cdsDetail->recordCount(), 2);

    // A reading above the register's largest value is refused; nothing stored.
    ASSERT_TRUE(goTo(*w->cdsDetail, first));
    w->cdsDetail->edit();
    // MaxTon is 9999 in these rows, so 10000 is the smallest reading that must be refused.
    w->cdsDetail->fieldByName(u("ThisTon")).setValue(10000);
    w->cdsDetail->post();
    EXPECT_TRUE(msg.sawText(u("录入的本期行度不能超过最大示值:9999,请检查!")));
    // Read from the table, not from the grid, to show that the refused value never got there.
    EXPECT_EQ(col(first, "ThisTon"), u("1200"));
    // 1234 against 20: above the band; OK stores it abnormal and logs it.
    ASSERT_TRUE(goTo(*w->cdsDetail, first));
    msg.queueAnswer(MsgAnswer::Ok);
    w->cdsDetail->edit();
    w->cdsDetail->fieldByName(u("ThisTon")).setValue(1234);
    w->cdsDetail->post();
    // 1234 - 1200 = 34 is above the limit of 24, so Novel becomes 2. The 14 in the message is the
    // excess over the average: 34 - 20.
    EXPECT_EQ(col(first, "ThisTon") + u' ' + col(first, "CountTon") + u' ' + col(first, "Novel"), u("1234 34 2"));
    EXPECT_TRUE(col(first, "NovelMsg").startsWith(u("抄表水量偏大:14")));
    EXPECT_EQ(scalar(u("SELECT slDesc FROM SY_Logs WHERE slFunCode = 3013002")).toString(),
              u("手工抄表成功，水表号：[M1]更改本期行度，由：[1200]改为：[1234]"));
    // The row shows what the server stored, its verify code included: the
    // save's check passes and logs the change since the query.
    w->actSaveExecute();
    EXPECT_TRUE(msg.sawText(u("保存成功!")));
    EXPECT_EQ(scalar(u("SELECT slDesc FROM SY_Logs WHERE slFunCode = 3012 AND slDesc LIKE '记录号%'")).toString(),
              QStringLiteral("记录号%1,水表号：[M1] 更改本期行度，由：[1200]改为：[1234]").arg(first));
    // A row whose stored verify code is wrong stops the save.
    db.query(u("UPDATE RE_DATA SET VerifyCode = 'x' WHERE RecNo = :r"), {{u("r"), second}});
    w->query();
    w->actSaveExecute();
    EXPECT_TRUE(msg.sawText(u("第2行校验码不正确，请检查!")));

    // 更新状态 and 计算.
    w->updateStates();
    EXPECT_TRUE(msg.sawText(u("请选择要更新状态的水表！")));
    // The state is changed in the reading only. The query brings it into the window, and the
    // update then copies it to the meter's file, where it was 00.
    run("UPDATE RE_DATA SET REState = '01' WHERE MeterNo = 'M1'");
    w->query();
    tick(*w->cdsDetail, {first});
    w->updateStates();
    EXPECT_EQ(scalar(u("SELECT CurrState FROM CM_Meters WHERE MeterNo = 'M1'")).toString().trimmed(), u("01"));
    // 计算 opens the apportionment of the ticked books.
    QString opened;
    // The handler stands in for the operator: it notes which dialog was opened and rejects it, so
    // nothing is calculated.
    msg.setDialogHandler([&](QDialog& dlg) {
        opened = QString::fromLatin1(dlg.metaObject()->className());
        return int(QDialog::Rejected);
    });
    w->calculate();
    EXPECT_EQ(opened, u("aq::TRE_MasterCalcDlgFrm"));
    w->close();
}


// A note or a water source may be typed into a row that has already been read. The row must be
// stored although its reading did not change, and the reading and quantity must stay as they were.
TEST_F(ReadingMng, EntryGridStoresANoteOrSourceTypedWithoutAReadingChange) {
    openPeriod();
    run("INSERT INTO RE_Sources (SourceCode, SourceName, SourceDesc, CompCode) VALUES ('S1', '一水厂', '', '00')");
    // Read rows: 1170 to 1200, 30 used as the reference expects.
    struct Case {
        const char* field;
        const char* typed;
        int read;
        const char* figures; ///< ThisTon and CountTon stored
    };
    // The rows are inserted while this array is built, so the updates that follow already find
    // them.
    Case cases[] = {{"RE_Desc", "表箱被压", addRow("M1", 1, 0, 0, "", "30", "30"), "1200 30"},
                    {"Sources", "S1", addRow("M2", 1, 0, 0, "", "30", "30"), "1200 30"}};
    // Makes the readings agree with the quantity, 1200 - 1170 = 30. It has to come before
    // readyForEntry, which computes the verify codes from these figures.
    run("UPDATE RE_DATA SET LastTon = 1170");
    readyForEntry();
    auto* w = show(new TRE_RecordFrm(*dm, msg));
    w->cbReader->setCurrentIndex(w->cbReader->findData(u("admin")));
    // The abnormality reason is the server's finding: shown, never typed
    // (the store would put the server's own in its place).
    w->query();
    EXPECT_TRUE(w->cdsDetail->fieldInfo(w->cdsDetail->fieldIndex(u("NovelMsg"))).readOnly);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const int read = c.read;
        // Each case starts from a fresh query, so the save compares with what is stored and not
        // with the edit of the case before.
        w->query();
        ASSERT_TRUE(goTo(*w->cdsDetail, read));
        w->cdsDetail->edit();
        w->cdsDetail->fieldByName(u(c.field)).setValue(u(c.typed));
        w->cdsDetail->post();
        EXPECT_TRUE(col(read, c.field).startsWith(u(c.typed))) << col(read, c.field).toStdString();
        EXPECT_EQ(col(read, "ThisTon") + u' ' + col(read, "CountTon"), u(c.figures));
        // A success message left from the previous case would otherwise satisfy the check below.
        msg.clear();
        w->actSaveExecute();
        EXPECT_TRUE(msg.sawText(u("保存成功!")));
    }

    // A row the grid refuses keeps what was typed, and the save says so
    // instead of reporting success.
    const int read = addRow("M4", 1, 0, 0, "", "30", "30");
    // Applies to all rows, the new one included, so the verify codes are computed anew straight
    // after.
    run("UPDATE RE_DATA SET LastTon = 1170");
    readyForEntry();
    w->query();
    ASSERT_TRUE(goTo(*w->cdsDetail, read));
    w->cdsDetail->edit();
    // An empty state gets the row refused. The note typed with it is valid in itself, so it shows
    // whether anything of a refused row is stored.
    w->cdsDetail->fieldByName(u("REState")).setValue(QString());
    w->cdsDetail->fieldByName(u("RE_Desc")).setValue(u("未存"));
    w->cdsDetail->post();
    EXPECT_TRUE(msg.sawText(u("状态不能为空，请重新输入。")));
    msg.clear();
    w->actSaveExecute();
    EXPECT_FALSE(msg.sawText(u("保存成功!")));
    bool named = false;
    // Both parts must stand in the same message: that something was not saved, and which meter it
    // was.
    for (const QString& t : msg.texts())
        named = named || (t.contains(u("没有保存")) && t.contains(u("M4")));
    EXPECT_TRUE(named) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(col(read, "RE_Desc"), QString());
    w->close();
}

// A month without consumption is a valid reading. Recorded, not the quantity, must tell it from a
// row nobody has read, or the clearing would delete it.
TEST_F(ReadingMng, EntryGridStoresAZeroReadingAndTheIssueRunKeepsIt) {
    openPeriod();
    // Two unread rows whose register did not move: one is read as it stands.
    const int zero = addRow("M1", 0, 0, 0, "", "0", "0");
    const int unread = addRow("M2", 0, 0, 0, "", "0", "0");
    readyForEntry();
    auto* w = show(new TRE_RecordFrm(*dm, msg));
    w->cbReader->setCurrentIndex(w->cbReader->findData(u("admin")));
    w->query();
    ASSERT_TRUE(goTo(*w->cdsDetail, zero));
    w->cdsDetail->edit();
    // The value equals the one already in the row, so the store cannot depend on the field having
    // changed.
    w->cdsDetail->fieldByName(u("ThisTon")).setValue(1200);
    w->cdsDetail->post();
    EXPECT_EQ(col(zero, "Recorded") + u' ' + col(zero, "ThisTon") + u' ' + col(zero, "CountTon"), u("1 1200 0"));
    w->close();

    // The issue run's clearing, ticked by default, removes only the unread row.
    TRE_AutoCheckDlgFrm d(*dm, msg);
    d.setBatchMode(2);
    show(&d);
    d.tickAll(true);
    // Answers the clearing question, which is asked because the box was left ticked.
    msg.queueAnswer(MsgAnswer::Ok);
    d.confirm();
    EXPECT_EQ(scalar(u("SELECT COUNT(*) FROM RE_DATA WHERE RecNo = :r"), {{u("r"), zero}}).toInt(), 1);
    EXPECT_EQ(scalar(u("SELECT COUNT(*) FROM RE_DATA WHERE RecNo = :r"), {{u("r"), unread}}).toInt(), 0);
}

// Sends real key strokes through the window, since the behaviour lies in how focus, the open cell
// editor and the window share the keys. Calling the dataset directly would pass by all of that.
TEST_F(ReadingMng, EntryGridCellsEditOnTypingAndEscLeavesTheCellNotTheWindow) {
    openPeriod();
    const int first = addRow("M1", 0, 0, 0, "", "0", "0");
    const int second = addRow("M2", 0, 0, 0, "", "0", "0");
    readyForEntry();
    auto* w = show(new TRE_RecordFrm(*dm, msg));
    w->activateWindow();
    w->cbReader->setCurrentIndex(w->cbReader->findData(u("admin")));
    w->query();
    QCoreApplication::processEvents();
    QAbstractItemView* view = w->dxDBGrid1->view();
    // Finds the cell by record number and lets the grid's model translate the dataset row into a
    // view index. An unknown number gives an invalid index.
    const auto readingCell = [&](int recNo) {
        for (int r = 0; r < w->cdsDetail->recordCount(); ++r)
            if (w->cdsDetail->valueAt(r, w->cdsDetail->fieldIndex(u("RecNo"))).toInt() == recNo)
                return w->dxDBGrid1->model()->indexForDatasetRow(r, w->dxDBGrid1->columnByField(u("ThisTon")));
        return QModelIndex();
    };
    // Works for digits only: '4' - '0' added to Key_0 gives Key_4. The keys go to the window and
    // not to the view, so they reach whichever widget has the focus, as on a keyboard.
    const auto type = [&](const char* keys) {
        for (const char* k = keys; *k; ++k)
            QTest::keyClick(w->windowHandle(), Qt::Key(Qt::Key_0 + (*k - '0')), Qt::NoModifier);
    };
    // The query leaves the grid on the first reading: digits typed open it.
    ASSERT_EQ(view->currentIndex(), readingCell(first));
    type("1234");
    // The view returns a widget for the cell only while an editor is open. The full 1234 in it
    // shows that the first digit, which opened the cell, was not lost.
    auto* editor = qobject_cast<QSpinBox*>(view->indexWidget(readingCell(first)));
    ASSERT_NE(editor, nullptr) << "typing did not open the cell";
    EXPECT_EQ(editor->text(), u("1234"));
    // Enter stores the row and the grid goes on with the next reading.
    QTest::keyClick(w->windowHandle(), Qt::Key_Return, Qt::NoModifier);
    // Lets queued events run, so that closing the editor and moving on are finished before the
    // checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(col(first, "ThisTon") + u' ' + col(first, "Recorded"), u("1234 1"));
    EXPECT_EQ(view->currentIndex(), readingCell(second));
    // The focus must be back on the grid, or the digits typed next would go nowhere.
    EXPECT_EQ(w->focusWidget(), view);
    type("1210");
    ASSERT_NE(view->indexWidget(readingCell(second)), nullptr) << "typing after Enter did not open the next cell";
    // Esc leaves the cell as it was and the window open.
    QTest::keyClick(w->windowHandle(), Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(view->indexWidget(readingCell(second)), nullptr);
    // The typed 1210 is dropped, and the row still counts as unread.
    EXPECT_EQ(col(second, "ThisTon") + u' ' + col(second, "Recorded"), u("1200 0"));
    EXPECT_EQ(w->focusWidget(), view);
    // Esc with no cell open closes it.
    QTest::keyClick(w->windowHandle(), Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->isVisible());
}


// Cells show names while the dataset keeps codes, and the test checks both directions: reading a
// code as its name, and picking a name that stores its code.
TEST_F(ReadingMng, EntryGridShowsFlagsAsWordsAndStatesAndSourcesByTheirNames) {
    openPeriod();
    run("INSERT INTO RE_Sources (SourceCode, SourceName, SourceDesc, CompCode) VALUES ('S1', '一水厂', '', '00')");
    run("INSERT INTO RE_States (StateCode, StateName, StateDesc, HTCode, FixFlag) VALUES ('05', '表坏', '', '', 0)");
    // Needed after the two inserts, so that the new names are in the cache before the window is
    // created.
    writeCache();
    const int row = addRow("M1", 1, 2);
    run("UPDATE RE_DATA SET Sources = 'S1'");
    readyForEntry();
    auto* w = show(new TRE_RecordFrm(*dm, msg));
    w->cbReader->setCurrentIndex(w->cbReader->findData(u("admin")));
    w->query();
    ASSERT_TRUE(goTo(*w->cdsDetail, row));
    DBGrid* g = w->dxDBGrid1;
    // Asks the model for the displayed text, not the field's value. Row 0 is enough, as the list
    // holds a single row.
    const auto shown = [&](const char* field) {
        return g->model()->indexForDatasetRow(0, g->columnByField(u(field))).data(Qt::DisplayRole).toString();
    };
    EXPECT_EQ(shown("Recorded"), u("已抄"));
    EXPECT_EQ(shown("Novel"), u("异常"));
    EXPECT_EQ(shown("Sources"), u("一水厂"));
    EXPECT_EQ(g->columnByField(u("StateName")), -1) << "the state is shown once, by its name";
    // The state is picked from its list: the row gets its code.
    const QModelIndex state = g->model()->indexForDatasetRow(0, g->columnByField(u("REState")));
    QStyleOptionViewItem option;
    // The delegate is called directly, so the editor can be examined without opening the cell in
    // the view. The view does not know this editor, which is why the test deletes it itself.
    QWidget* editor = g->view()->itemDelegateForIndex(state)->createEditor(g->view()->viewport(), option, state);
    auto* box = qobject_cast<QComboBox*>(editor);
    ASSERT_NE(box, nullptr);
    box->setCurrentIndex(box->findText(u("表坏")));
    // This step writes the choice into the dataset; choosing an entry in the box does not do so
    // alone.
    g->view()->itemDelegateForIndex(state)->setModelData(box, g->model(), state);
    delete editor;
    EXPECT_EQ(w->cdsDetail->fieldByName(u("REState")).asString().trimmed(), u("05"));
    EXPECT_EQ(shown("REState"), u("表坏"));
    // Drops the pending edit so that closing the window does not meet a half-edited row.
    w->cdsDetail->cancel();
    w->close();
}

// The number of decimals comes from the parameters, which are therefore set before the window is
// created: with wPriceScale 3 the price 2.5 reads 2.500, and with wTotalScale 2 a zero amount
// reads 0.00.
TEST_F(ReadingMng, DataManagementPaneShowsPricesAndAmountsAtTheirScales) {
    setParams(u("wPriceScale = 3, wTotalScale = 2"));
    const int row = addRow("M1", 1, 1);
    auto* w = show(new TRE_DATAMngFrm(*dm, msg));
    w->edSearch->setText(u("C1"));
    w->searchEntered();
    ASSERT_TRUE(goTo(*w->cdsDetail, row));
    // The boxes are found by object name, the prefix followed by the field name, so renaming
    // either breaks the look-up.
    const auto pane = [&](const char* f) { return w->findChild<QLineEdit*>(u("pane_") + u(f))->text(); };
    EXPECT_EQ(pane("WRPrice"), u("2.500"));
    EXPECT_EQ(pane("WRTotail"), u("0.00"));
    EXPECT_EQ(pane("SumTotail"), u("0.00"));
    EXPECT_EQ(pane("CountTon"), u("30")) << "quantities as they stand";
    w->close();
}

// Every list of a reader's rows offers, in its book box, the books of the
// reader chosen last, whether or not the book box was entered since.
TEST_F(ReadingMng, BookBoxFollowsTheReaderChosen) {
    // A second reader with a book of his own in the same area; without him a box that always
    // listed every book could not be told from a correct one.
    run("INSERT INTO SY_Users (suUserCode, suUserName, suDesc, suComanyCode, suStates, suChangePSWSelf, "
        "suCompanyLists) VALUES ('li', '李四', '', '00', 0, 1, '')");
    run("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) VALUES ('li', 'cb', '李四', "
        "'抄表员')");
    run("INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '002', '中区二册', '', 'li')");
    writeCache();
    // The windows are held as functions that create them, so each is built in its own turn of the
    // loop and is closed before the next one appears.
    const std::pair<const char*, std::function<TReaderRowsFrm*()>> windows[] = {
        {"手工抄表", [&] { return new TRE_RecordFrm(*dm, msg); }},
        {"异常审核", [&] { return new TRE_AbnormityDlgFrm(*dm, msg); }},
        {"抄表清单打印", [&] { return new TRE_PrintRecordDlgFrm(*dm, msg); }},
        {"缴费通知单", [&] { return new TRE_NotifyFrm(*dm, msg); }}};
    for (const auto& [name, make] : windows) {
        SCOPED_TRACE(name);
        TReaderRowsFrm* w = show(make());
        // The first reader is chosen again at the end, which shows that the box is refilled on
        // each change and not merely added to.
        for (const auto& [reader, own, other] : {std::tuple{"admin", "03-001", "03-002"}, {"li", "03-002", "03-001"},
                                                 {"admin", "03-001", "03-002"}}) {
            w->cbReader->setCurrentIndex(w->cbReader->findData(u(reader)));
            EXPECT_GE(w->cbBook->findData(u(own)), 0) << reader;
            // A missing entry gives -1. Checking the other reader's book as well rules out a box
            // that lists everything.
            EXPECT_LT(w->cbBook->findData(u(other)), 0) << reader;
        }
        w->close();
    }
}

// The entry grid colours a row of an abnormal state by its code, as its
// legend filters it: the normal state keeps the grid's colour whatever the
// states list calls it.
TEST_F(ReadingMng, EntryGridColoursAbnormalStatesByTheirCode) {
    // The normal code 00 gets an unusual name on purpose: colouring by the name would mark this
    // row as abnormal.
    run("INSERT INTO RE_States (StateCode, StateName, StateDesc, HTCode, FixFlag) VALUES ('00', '在用', '', '', 0)");
    run("INSERT INTO RE_States (StateCode, StateName, StateDesc, HTCode, FixFlag) VALUES ('05', '表坏', '', '', 0)");
    writeCache();
    const int normal = addRow("M1", 0, 0);
    const int broken = addRow("M2", 0, 0);
    run("UPDATE RE_DATA SET REState = '05' WHERE MeterNo = 'M2'");
    readyForEntry();
    auto* w = show(new TRE_RecordFrm(*dm, msg));
    w->cbReader->setCurrentIndex(w->cbReader->findData(u("admin")));
    w->query();
    for (const auto& [recNo, abnormal] : {std::pair{normal, false}, {broken, true}}) {
        SCOPED_TRACE(recNo);
        ASSERT_TRUE(goTo(*w->cdsDetail, recNo));
        GridCellStyle style;
        // The dataset counts its current row from 1, the grid's cell style from 0.
        style.datasetRow = w->cdsDetail->recNo() - 1;
        // The customer's name is used and not the state, since the colour applies beyond the
        // state's own cell.
        style.column = w->dxDBGrid1->columnByField(u("FullName"));
        // The drawing hook is fetched and called directly; it fills in the style, so the colour
        // can be checked without painting.
        w->dxDBGrid1->customDrawCell()(style);
        // Checks both ways: the broken meter's row must have the state colour and the normal one
        // must not.
        EXPECT_EQ(style.background == readmng::kState, abnormal);
    }
    w->close();
}

} // namespace aq::test
