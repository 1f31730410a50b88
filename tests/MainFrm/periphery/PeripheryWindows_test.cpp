// The reading periphery windows against the in-process server on both
// backends: the supply statistics by key, a branch without the company key,
// the yearly item's own column, the chart saved as a picture.

#include "../customers/CustFilesFixture.h"
#include "MainFrm/pickers/MeterQueryDlgFrm.h"
#include "MainFrm/reading/RE_MonitorFrm.h"
#include "MainFrm/reading/RE_NotifyFrm.h"
#include "platform/report/ReportPrinter.h"
#include "tests/platform/report/ReportTestUtil.h"
#include "MainFrm/reading/RE_Monitor_DATADlgFrm.h"
#include "MainFrm/reading/RE_Monitor_DATAFrm.h"
#include "MainFrm/MainFrm.h"
#include "MainFrm/reading/RE_RecordPlanFrm.h"
#include "MainFrm/reading/RE_WaterCountFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>

using namespace aq;
using test::CustFiles;

namespace {

class PeripheryWindows : public CustFiles {
protected:
    // Book 03-001 gets 10 and 5 for March and 99 for February, so a missing period filter would
    // turn the sum of 15 into 114. Item 0201 is not marked as yearly and has to stay out of the
    // yearly window's list.
    void seedStatistics() {
        for (const char* sql : {
                 "INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, AreaBook, CompCode, CountTon, CaliberCode) "
                 "VALUES (202603, 'M1', 'C1', '03-001', '00', 10, '15')",
                 "INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, AreaBook, CompCode, CountTon, CaliberCode) "
                 "VALUES (202603, 'M2', 'C2', '03-001', '00', 5, '15')",
                 "INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, AreaBook, CompCode, CountTon, CaliberCode) "
                 "VALUES (202602, 'M1', 'C1', '03-001', '00', 99, '15')",
                 "INSERT INTO RPT_WaterItem (CompCode, ItemID, ItemName, IsYear, GroupID) VALUES ('00', '0105', '供水量', 1, '1')",
                 "INSERT INTO RPT_WaterItem (CompCode, ItemID, ItemName, IsYear, GroupID) VALUES ('00', '0201', '月报', 0, '1')",
                 "INSERT INTO RPT_WaterMonth (CompCode, YearMonth, Item05) VALUES ('00', 202601, 11)",
                 "INSERT INTO RPT_WaterMonth (CompCode, YearMonth, Item05) VALUES ('00', 202602, 12)",
             })
            run(sql);
    }
    // Turns a result into sItem=iCount lines. The count passes through Decimal whatever type the
    // backend delivered, so the same number yields the same text on both.
    static QStringList rows(const ClientDataSet& ds) {
        QStringList out;
        const int item = ds.fieldIndex(QStringLiteral("sItem")), n = ds.fieldIndex(QStringLiteral("iCount"));
        for (int r = 0; r < ds.recordCount(); ++r)
        {
            const QVariant v = ds.valueAt(r, n);
            const QString value = v.typeId() == qMetaTypeId<Decimal>() ? v.value<Decimal>().toString() : v.toString();
            out << ds.valueAt(r, item).toString().trimmed() + u'=' + Decimal::fromString(value).toString();
        }
        return out;
    }
};

TEST_F(PeripheryWindows, SupplyStatisticsByKeyAndPicture) {
    seedStatistics();
    // The period is set before the window is built, which splits it into its two boxes: 202603
    // becomes 2026 and 3.
    vars.CurrPeriod = 202603;
    TRE_WaterCountFrm w(*dm, msg);
    w.show();
    EXPECT_EQ(w.edYear->value(), 2026);
    EXPECT_EQ(w.edMonth->value(), 3);
    ASSERT_EQ(w.Groupings->count(), 10);
    EXPECT_EQ(w.Groupings->item(0)->text(), QStringLiteral("按公司统计"));
    w.Count(1);
    EXPECT_EQ(rows(*w.cdsDetail), QStringList{QStringLiteral("03-001=15")});
    w.Count(9);
    EXPECT_EQ(rows(*w.cdsDetail), (QStringList{QStringLiteral("M1=10"), QStringLiteral("M2=5")}));
    // The picture's format follows the filter chosen.
    QTemporaryDir out;
    const QString bmp = out.filePath(QStringLiteral("chart.bmp")), png = out.filePath(QStringLiteral("chart.png"));
    // The message seam plays the save dialog, so path and filter have to be queued before
    // ActSaveExecute() asks for them. saveChart() below takes the same two values directly.
    msg.queueSaveChoice(bmp, QStringLiteral("位图文件 (*.bmp)"));
    w.ActSaveExecute();
    ASSERT_TRUE(w.saveChart(png, QStringLiteral("PNG 图片 (*.png)")));
    // Declared after the temporary directory, so both files are closed before it is deleted; some
    // systems refuse to delete an open file.
    QFile b(bmp), p(png);
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    ASSERT_TRUE(p.open(QIODevice::ReadOnly));
    // The first bytes tell the real format, which the file name alone would not: a bitmap begins
    // with BM, a PNG with the byte 89 hex and the letters PNG.
    EXPECT_EQ(b.read(2), QByteArray("BM"));
    EXPECT_EQ(p.read(4), QByteArray("\x89PNG"));
}

TEST_F(PeripheryWindows, ABranchHasNoCompanyKey) {
    // CompParentNo 1 makes the session a branch. It loses the grouping by company, so row 0 now
    // carries key 1. The key has to be read from the item's user data, as the row number would be
    // off by one.
    vars.CompParentNo = 1;
    TRE_WaterCountFrm w(*dm, msg);
    ASSERT_EQ(w.Groupings->count(), 9);
    EXPECT_EQ(w.Groupings->item(0)->text(), QStringLiteral("按抄表区册"));
    EXPECT_EQ(w.Groupings->item(0)->data(Qt::UserRole).toInt(), 1);
}

TEST_F(PeripheryWindows, YearlyItemReadsItsOwnColumn) {
    seedStatistics();
    TRE_WaterYearCountFrm w(*dm, msg);
    ASSERT_EQ(w.Groupings->count(), 1); // items of the year only
    EXPECT_EQ(w.Groupings->item(0)->text(), QStringLiteral("供水量"));
    w.edYear->setValue(2026);
    // The item's code travels in the user data and its name in the text; the code 0105 leads to
    // column Item05, whose two seeded months lie in the year set above.
    w.Count(w.Groupings->item(0)->data(Qt::UserRole).toString(), w.Groupings->item(0)->text());
    EXPECT_EQ(rows(*w.cdsDetail), (QStringList{QStringLiteral("202601=11"), QStringLiteral("202602=12")}));
}

} // namespace

namespace {

// Adds two monitored meters to the customer fixture: FM1 of the session's company 00, standing at
// 1000 with a minus counter of 20, and FM2 of company 01 for the refusals. Several window tests
// further down share these rows and depend on their numbers.
class FlowDialog : public CustFiles {
protected:
    void SetUp() override {
        CustFiles::SetUp();
        // The base SetUp() may skip the test or fail, and that does not stop this function by
        // itself. Without the check the inserts could run against a database that is not ready.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The monitor rows are written directly, so the entry tests do not depend on the window
        // that adds them. The price of 1 set at the end is what makes 175 come to 157.5.
        for (const char* sql : {
                 "INSERT INTO RE_Sources (SourceCode, SourceName, SourceDesc, CompCode) VALUES ('01', '一厂', '', '00')",
                 "INSERT INTO CM_Files (CustID, AreaBook, BookPage, FullName, Address, CompCode, DelFlag, Enabled) "
                 "VALUES ('F1', '03-001', 1, '自来水厂', '泵站路1号', '00', 0, 0)",
                 "INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, FixDate, FixAddr, Multiple, ReadQty, MinusQty, "
                 "ReadDate, Cycle, WRKinds, WRRate, PRKinds, PRRate, PNumber, ReMove) VALUES ('FM1', 'F1', '15', "
                 "'2020-01-01', '泵房', 1, 1000, 20, '2026-03-01', '1', 'W1', 100, 'P1', 100, 1, 0)",
                 "INSERT INTO CM_Files (CustID, AreaBook, BookPage, FullName, Address, CompCode, DelFlag, Enabled) "
                 "VALUES ('F2', '03-001', 2, '东区水厂', '东路', '01', 0, 0)",
                 "INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, FixDate, FixAddr, Multiple, ReadQty, MinusQty, "
                 "ReadDate, Cycle, WRKinds, WRRate, PRKinds, PRRate, PNumber, ReMove) VALUES ('FM2', 'F2', '15', "
                 "'2020-01-01', '泵房', 1, 0, 0, '2026-03-01', '1', 'W1', 100, 'P1', 100, 1, 0)",
                 "INSERT INTO RE_Monitor (MeterNo, ReadQty, MinusQty) VALUES ('FM1', 1000, 20)",
                 "INSERT INTO RE_Monitor (MeterNo, ReadQty, MinusQty) VALUES ('FM2', 0, 0)",
                 "UPDATE CH_PRKinds SET PRPrice1 = 1 WHERE CompCode = '00'",
             })
            run(sql);
        writeCache();
    }
};

TEST_F(FlowDialog, EntryComputesRefusesAndSavesWithTheRememberedValues) {
    TRE_Monitor_DATADlgFrm dlg(*dm, msg);
    // The remembered meter has to be set before show(), because opening the dialog looks it up and
    // fills in the last reading.
    dlg.RememberedMeter = QStringLiteral("FM1");
    dlg.show();
    EXPECT_EQ(dlg.edLastTon->text(), QStringLiteral("1000"));
    EXPECT_EQ(dlg.edMinusLastTon->text(), QStringLiteral("20"));
    // Typing is enough to recompute the labels: 1180 - 1000 = 180, less 25 - 20 = 5, gives 175,
    // and 175 x 2.5 = 437.5, the same figures as in the server's rule.
    dlg.edThisTon->setText(QStringLiteral("1180"));
    dlg.edMinusThisTon->setText(QStringLiteral("25"));
    EXPECT_EQ(dlg.lbRecordTon->text(), QStringLiteral("175"));
    EXPECT_EQ(Decimal::fromString(dlg.lbWRTotail->text()), Decimal::fromString(u"437.5"));
    EXPECT_EQ(Decimal::fromString(dlg.lbPRTotail->text()), Decimal::fromString(u"157.5"));
    // Refusals keep the dialog open and store nothing.
    dlg.edThisTime->setText(QStringLiteral("24:00"));
    dlg.actPostExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("抄表时间输入错误，请核对后重新输入!")));
    // The time is put right first, so that the one ground left for a refusal is the added quantity
    // without a note.
    dlg.edThisTime->setText(QStringLiteral("00:00"));
    dlg.edAddTon->setText(QStringLiteral("10"));
    dlg.actPostExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("追补水量不等于0时，必须在备注中输入追补原因!")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_Monitor_DATA"), 0);
    dlg.edMrDesc->setText(QStringLiteral("漏记"));
    EXPECT_EQ(dlg.lbRecordTon->text(), QStringLiteral("185"));
    dlg.deThisDate->setDate(QDate(2026, 3, 5));
    // With the box ticked the dialog stays in use after saving and starts the next reading, which
    // the checks below rely on.
    dlg.CheckBox1->setChecked(true);
    dlg.actPostExecute();
    EXPECT_EQ(scalar(QStringLiteral("SELECT RecordTon FROM RE_Monitor_DATA WHERE ThisTime = '00:00'")).toInt(), 185);
    // Saved and new: the remembered date, source and meter come back.
    EXPECT_EQ(dlg.SaveCount, 2);
    EXPECT_EQ(dlg.deThisDate->date(), QDate(2026, 3, 5));
    EXPECT_EQ(dlg.edMeterNo->text(), QStringLiteral("FM1"));
    EXPECT_EQ(dlg.cbSource->currentText(), QStringLiteral("一厂"));
    // The added 10 must not carry over: it belongs to the reading just saved, and left in the box
    // it would count again with the next one.
    EXPECT_EQ(dlg.edAddTon->text(), QStringLiteral("0"));
    // Another company's meter is refused, even for the head company's operator.
    msg.clear();
    // The messages were cleared first because sawText() looks through what has been shown so far,
    // and an older text must not answer for this check.
    dlg.edMeterNo->setText(QStringLiteral("FM2"));
    EXPECT_FALSE(dlg.MeterEntered());
    EXPECT_TRUE(msg.sawText(QStringLiteral("水表编号为：FM2的用户不是本公司的，您没有权限编辑,请核对后重新输入!")));
    dlg.edMeterNo->setText(QString());
    EXPECT_FALSE(dlg.MeterEntered());
    EXPECT_TRUE(msg.sawText(QStringLiteral("请输入水表编号!")));
}

TEST_F(FlowDialog, AnAuditedReadingIsRefusedByTheServer) {
    // The audited flag is set by SQL, past the dialog. The table holds this one reading, so
    // MAX(RecNo) finds it and the last query needs no condition.
    run("INSERT INTO RE_Monitor_DATA (MeterNo, CompCode, ThisDate, ThisTime, LastTon, ThisTon, Multiple, Audited, Checked) "
        "VALUES ('FM1', '00', '2026-03-02', '08:00', 1000, 1100, 1, 1, 0)");
    const int recNo = scalar(QStringLiteral("SELECT MAX(RecNo) FROM RE_Monitor_DATA")).toInt();
    TRE_Monitor_DATADlgFrm dlg(*dm, msg);
    // Mode M edits the record named by RecNo; both must be set before show(), which loads it. The
    // meter box is then locked, so a reading stays with its meter.
    dlg.EditMode = QStringLiteral("M");
    dlg.RecNo = recNo;
    dlg.show();
    EXPECT_FALSE(dlg.edMeterNo->isEnabled());
    EXPECT_EQ(dlg.edThisTon->text(), QStringLiteral("1100"));
    dlg.edThisTon->setText(QStringLiteral("1150"));
    // The dialog lets the new figure be typed; the refusal comes on saving, and the stored 1100
    // stays.
    dlg.actPostExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("已经审核不能再修改!")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT ThisTon FROM RE_Monitor_DATA")).toInt(), 1100);
}

} // namespace

namespace {

// progressRatio() gives a percentage with two decimals: 50 of 60 is shown as 83.33 and 2 of 3 as
// 66.67. A base of 0 gives 0, even with 5 done, instead of a division by zero. EXPECT_DOUBLE_EQ
// allows a tiny binary error at most, so an unrounded 83.3333 would fail.
TEST(ProgressRatio, RoundsOnceAndZeroBelowABaseOfOne) {
    struct Case {
        int done, base;
        double ratio;
    };
    const Case cases[] = {{50, 60, 83.33}, {0, 0, 0}, {5, 0, 0}, {1, 3, 33.33}, {2, 3, 66.67}, {60, 60, 100}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(progressRatio(c.done, c.base), c.ratio) << c.done << '/' << c.base;
}

class ProgressWindow : public CustFiles {
protected:
    // The states are nested: PM0 to PM4 have a row, PM0 to PM3 are read, PM0 to PM2 passed, PM0
    // and PM1 issued, PM0 charged. PM5 has no row, so it counts as due but not as initialised.
    void seedPlan() {
        // Book 03-001: the fixture's meters plus 6 more; 5 rows, 4 read, 3 passed, 2 issued, 1 charged.
        for (int i = 0; i < 6; ++i) {
            const QString m = QStringLiteral("PM%1").arg(i), c = QStringLiteral("PC%1").arg(i);
            db.query(QStringLiteral("INSERT INTO CM_Files (CustID, AreaBook, BookPage, FullName, CompCode, DelFlag, Enabled) "
                                    "VALUES (:c, '03-001', 1, :c, '00', 0, 0)"),
                     {{QStringLiteral("c"), c}});
            db.query(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, FixDate, Cycle, WRKinds, WRRate, "
                                    "PRKinds, PRRate, PNumber, ReMove) VALUES (:m, :c, '15', '2020-01-01', '1', 'W1', "
                                    "100, 'P1', 100, 1, 0)"),
                     {{QStringLiteral("m"), m}, {QStringLiteral("c"), c}});
            if (i < 5)
                db.query(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, AreaBook, CompCode, Recorded, "
                                        "Novel, Audited, Charged) VALUES (202603, :m, :c, '03-001', '00', :r, :n, :a, :ch)"),
                         {{QStringLiteral("m"), m},
                          {QStringLiteral("c"), c},
                          {QStringLiteral("r"), i < 4 ? 1 : 0},
                          {QStringLiteral("n"), i < 3 ? 1 : 0},
                          {QStringLiteral("a"), i < 2 ? 1 : 0},
                          {QStringLiteral("ch"), i < 1 ? 1 : 0}});
        }
    }
    // The customer fixture has meters of its own in this book, so the number due is counted
    // instead of written down. The conditions have to stay in step with what the server takes for
    // a live meter, or the first ratio will not match.
    int due() { return count("SELECT COUNT(*) FROM CM_Meters M JOIN CM_Files F ON F.CustID = M.CustID WHERE "
                             "F.AreaBook = '03-001' AND F.DelFlag = 0 AND F.Enabled = 0 AND M.ReMove = 0"); }
};

TEST_F(ProgressWindow, BookClickShowsTheStepsAndViewPassesTheTreeRows) {
    seedPlan();
    vars.CurrPeriod = 202603;
    TRE_RecordPlanFrm w(*dm, msg);
    w.show();
    // The click handler works on the current row of the tree's data set, so the book has to be
    // located first. A failed locate ends the test, as the counts would belong to another row.
    ASSERT_TRUE(w.cdsMaster->locate(QStringLiteral("AreaBookCode"), {QStringLiteral("03-001")}));
    w.dxDBTreeMasterClick();
    const int n = due();
    EXPECT_EQ(w.counts[0]->text(), QStringLiteral("5 / %1").arg(n));
    EXPECT_DOUBLE_EQ(w.ratios[0], progressRatio(5, n));
    // From the second step on, the base is what the step before has finished: 4 read of 5 rows is
    // 80 percent, 3 passed of 4 read, 2 issued of 3 passed is 66.67, 1 charged of 2 issued.
    EXPECT_EQ(w.counts[1]->text(), QStringLiteral("4 / 5"));
    EXPECT_DOUBLE_EQ(w.ratios[1], 80);
    EXPECT_EQ(w.counts[2]->text(), QStringLiteral("3 / 4"));
    EXPECT_EQ(w.counts[3]->text(), QStringLiteral("2 / 3"));
    EXPECT_DOUBLE_EQ(w.ratios[3], 66.67);
    EXPECT_EQ(w.counts[4]->text(), QStringLiteral("1 / 2"));
    // chartRows is not numbered like counts: its entry 3 holds the check, which counts has at 2.
    // PM3 is read but unchecked, three passed and none is abnormal.
    EXPECT_EQ(w.chartRows[3], (QList<std::pair<QString, int>>{{QStringLiteral("未审核"), 1},
                                                              {QStringLiteral("通过"), 3},
                                                              {QStringLiteral("异常"), 0}}));
    // An answer without a row keeps the charts.
    const auto before = w.chartRows;
    DataPacket empty;
    empty.fields = {FieldDef{QStringLiteral("应抄表数"), FieldType::Integer}};
    w.cdsDetail->close();
    w.cdsDetail->openFromPacket(empty);
    w.showCounts();
    EXPECT_EQ(w.chartRows, before);
    // 查看 hands over the period, the tree rows and the kind; the list is the step's undone rows.
    int listed = -1;
    // Replaces the modal run of the list dialog. By then the window has handed over period, book
    // and kind, so they can be checked here, and show() loads the rows.
    w.runList = [&](TRE_NotCompletesDlgFrm& dlg) {
        EXPECT_EQ(dlg.ListYearMonth, 202603);
        EXPECT_EQ(dlg.ListAreaBook, QStringLiteral("03-001"));
        EXPECT_EQ(dlg.ListKind, 1);
        EXPECT_EQ(dlg.ListBy, 0);
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("未抄表清单"));
        listed = dlg.cdsDetail->recordCount();
    };
    w.ShowNotCompletes(1);
    // PM4 has a row but is not read; PM5 has no row at all and so does not belong to kind 1. The
    // start value -1 would remain if runList had not been called.
    EXPECT_EQ(listed, 1);
}

} // namespace

namespace {

TEST_F(FlowDialog, MonitoredMetersAddSearchAndRemove) {
    // SetUp() put both meters under monitoring; the table is emptied so that the count after
    // adding proves the window's own work.
    run("DELETE FROM RE_Monitor");
    TRE_MonitorFrm w(*dm, msg);
    w.show();
    // Add: the meters collected in the picker go under monitoring.
    w.runPicker = [](TMeterQueryDlgFrm& picker) {
        // Plays the user: puts one meter into cdsTemp, from which the window takes the chosen
        // ones, and returns Accepted. The hook has to be set before actAddExecute() runs the
        // picker.
        DataPacket p;
        p.fields = {FieldDef{QStringLiteral("MeterNo"), FieldType::String, 18}};
        p.rows = {Row{QStringLiteral("FM1")}};
        picker.cdsTemp->close();
        picker.cdsTemp->openFromPacket(p);
        return int(QDialog::Accepted);
    };
    w.actAddExecute();
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_Monitor WHERE MeterNo = 'FM1'"), 1);
    ASSERT_TRUE(w.cdsMaster->locate(QStringLiteral("AreaBookCode"), {QStringLiteral("03-001")}));
    w.dxDBTreeMasterClick();
    EXPECT_EQ(w.cdsDetail->recordCount(), 1);
    // The fast search binds what is typed; an empty box says so.
    w.dxEdit2->setText(QStringLiteral("自来水' OR '1'='1"));
    // Pasted into the statement, the typed quote would end the text and the OR would match
    // whatever is there. Bound, it is a name no customer has, hence 0 rows.
    w.searchEnter(1);
    EXPECT_EQ(w.cdsDetail->recordCount(), 0);
    w.dxEdit2->setText(QStringLiteral("水厂"));
    // Search 1 goes by name and matches a part of it: 水厂 finds 自来水厂. Search 3 goes by telephone,
    // and its empty box brings a message.
    w.searchEnter(1);
    EXPECT_EQ(w.cdsDetail->recordCount(), 1);
    w.searchEnter(3);
    EXPECT_TRUE(msg.sawText(QStringLiteral("请输入用户电话号码!")));
    // Remove asks first; without 3019002 it is refused.
    grantAllBut({3019002});
    // The right is missing, so the row must survive. After the full grant the queued Ok answers
    // the question, and the meter leaves both the table and the list.
    w.actRemoveExecute();
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_Monitor"), 1);
    grantAllBut({});
    msg.queueAnswer(MsgAnswer::Ok);
    w.actRemoveExecute();
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_Monitor"), 0);
    EXPECT_EQ(w.cdsDetail->recordCount(), 0);
}

} // namespace

namespace {

TEST_F(FlowDialog, NoticesAreListedAndPrinted) {
    run("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, AreaBook, CompCode, FullName, CountTon, WRTotail, SumTotail) "
        "VALUES (202603, 'FM1', 'F1', '03-001', '00', '自来水厂', 12, 30, 30)");
    vars.CurrPeriod = 202603;
    TRE_NotifyFrm w(*dm, msg);
    w.show();
    w.query();
    EXPECT_TRUE(msg.sawText(QStringLiteral("  请选择抄表员或用户编号!  ")));
    // The blanks around the number have to be dropped, or customer F1 would not be found.
    w.edCustID->setText(QStringLiteral(" F1 "));
    w.query();
    ASSERT_EQ(w.cdsDetail->recordCount(), 1);
    EXPECT_EQ(w.cdsDetail->fieldByName(QStringLiteral("表号")).asString().trimmed(), QStringLiteral("FM1"));
    // Printed with the window's template.
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("notice.pdf"));
    // The printer is replaced by one that writes a PDF, and NewReports() creates the window's
    // template. Both have to be in place before actPrint is triggered.
    dm->reportPrinter = std::make_shared<report::QtReportPrinter>(pdf);
    ASSERT_TRUE(NewReports(*dm, QStringLiteral("00"), QStringLiteral("RE_NotifyFrm"), QStringLiteral("缴费通知单"), true,
                           false, false, false));
    w.actPrint->trigger();
    // value(0) gives an empty text when no page came out, so the checks fail cleanly instead of
    // reading past the end. The amount 30 must appear with two decimals.
    const QString text = report::test::pdfPageTexts(pdf).value(0).join(u'\n');
    // (narrow columns may wrap a code; the name and the amount stand whole)
    EXPECT_TRUE(text.contains(QStringLiteral("自来水厂"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("30.00")));
}

} // namespace

namespace {

TEST_F(FlowDialog, DailySummaryListsTheMonthsDailyReadingsInPagedCharts) {
    // 12 daily readings in March, one in April, one at 08:00.
    for (int d = 1; d <= 12; ++d)
        db.query(QStringLiteral("INSERT INTO RE_Monitor_DATA (MeterNo, CompCode, ThisDate, ThisTime, ThisTon, RecordTon, "
                                "Multiple, Audited, Checked) VALUES ('FM1', '00', :d, '00:00', :t, 10, 1, 0, 0)"),
                 {{QStringLiteral("d"), QStringLiteral("2026-03-%1 00:00:00.000").arg(d, 2, 10, QLatin1Char('0'))},
                  {QStringLiteral("t"), 1000 + d * 10}});
    // A daily reading is one taken at 00:00. Of the 14 rows stored, 12 are to be listed: this one
    // lies outside the period 202603, and the next is from 08:00.
    run("INSERT INTO RE_Monitor_DATA (MeterNo, CompCode, ThisDate, ThisTime, ThisTon, Multiple, Audited, Checked) "
        "VALUES ('FM1', '00', '2026-04-01 00:00:00.000', '00:00', 2000, 1, 0, 0)");
    run("INSERT INTO RE_Monitor_DATA (MeterNo, CompCode, ThisDate, ThisTime, ThisTon, Multiple, Audited, Checked) "
        "VALUES ('FM1', '00', '2026-03-05 00:00:00.000', '08:00', 1055, 1, 0, 0)");
    vars.CurrPeriod = 202603;
    TRE_Monitor_DATAFrm w(*dm, msg);
    w.show();
    // Only the session company's monitored meters.
    ASSERT_EQ(w.cdsMaster->recordCount(), 1);
    w.meterClick();
    EXPECT_EQ(w.cdsDetail->recordCount(), 12);
    // Twelve readings at ten a page make two pages, the second with 2. Pages count from 1, and
    // nextPage() on the last page stays there.
    PagedChart& trend = *w.charts[0];
    EXPECT_EQ(trend.pageCount(), 2);
    EXPECT_EQ(trend.shown().size(), 10);
    w.nextPage();
    EXPECT_EQ(trend.page(), 2);
    EXPECT_EQ(trend.shown().size(), 2);
    w.nextPage();
    EXPECT_EQ(trend.page(), 2);
    w.firstPage();
    EXPECT_EQ(trend.page(), 1);
    w.lastPage();
    EXPECT_EQ(trend.page(), 2);
    w.priorPage();
    EXPECT_EQ(trend.page(), 1);
    EXPECT_EQ(w.charts[2]->pageCount(), 1); // 12 a page
}

TEST_F(FlowDialog, RealTimeCorrectionRefusesAuditedBookedAndNotLast) {
    run("INSERT INTO RE_Monitor_DATA (MeterNo, CompCode, ThisDate, ThisTime, ThisTon, Multiple, Audited, Checked) "
        "VALUES ('FM1', '00', '2026-03-05 00:00:00.000', '08:00', 1055, 1, 0, 0)");
    run("INSERT INTO RE_Monitor_DATA (MeterNo, CompCode, ThisDate, ThisTime, ThisTon, Multiple, Audited, Checked) "
        "VALUES ('FM1', '00', '2026-03-06 00:00:00.000', '08:00', 1075, 1, 0, 0)");
    TRE_Monitor_DATA2Frm w(*dm, msg);
    w.show();
    // The window shows the readings of the chosen day, so one of the two rows is listed. The
    // other, a day later, keeps this one from being the last.
    w.deDate->setDate(QDate(2026, 3, 5));
    w.meterClick();
    ASSERT_EQ(w.cdsDetail->recordCount(), 1);
    struct Case {
        const char* set;
        const char *edit, *del;
    };
    const Case cases[] = {
        {"Audited = 1, Checked = 1", "已经审核不能再修改!", "已经审核不能删除!"},
        {"Audited = 0, Checked = 1", "已经入帐不能再修改!", "已经入帐不能删除!"},
        {"Audited = 0, Checked = 0", "不是最后一笔数据，不能修改!", "不是最后一笔数据，不能删除!"},
    };
    bool opened = false;
    w.runDialog = [&](TRE_Monitor_DATADlgFrm&) {
        opened = true;
        return int(QDialog::Rejected);
    };
    for (const Case& c : cases) {
        // 1055 picks out the reading of the 5th. The flags change behind the window's back, so
        // meterClick() has to load the list again.
        run(QStringLiteral("UPDATE RE_Monitor_DATA SET %1 WHERE ThisTon = 1055").arg(QString::fromLatin1(c.set)).toUtf8().constData());
        w.meterClick();
        msg.clear();
        w.actEditExecute();
        w.actDelExecute();
        // The whole list of messages is compared: one for the edit, one for the delete, and no
        // question in between. The first matching ground wins: audited, then booked, then not the
        // last.
        EXPECT_EQ(msg.texts(), (QStringList{QString::fromUtf8(c.edit), QString::fromUtf8(c.del)}));
    }
    EXPECT_FALSE(opened);
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_Monitor_DATA"), 2);
    // The last one opens in mode M and deletes after the question.
    w.deDate->setDate(QDate(2026, 3, 6));
    w.meterClick();
    w.actEditExecute();
    EXPECT_TRUE(opened);
    // This delete succeeds because the reading of the 6th is the latest and carries neither flag;
    // the queued Ok confirms the question.
    msg.queueAnswer(MsgAnswer::Ok);
    w.actDelExecute();
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_Monitor_DATA"), 1);
}

} // namespace

namespace {

TEST_F(FlowDialog, AMonitoredMetersTotalsAreCorrected) {
    TRE_MonitorDlgFrm dlg(*dm, msg);
    dlg.EditMode = QStringLiteral("M");
    // KeyWhere selects the row to edit and has to be set before the dialog is shown. The meter
    // number is the key, so its box is locked.
    dlg.KeyWhere = QStringLiteral("MeterNo = 'FM1'");
    show(&dlg);
    EXPECT_FALSE(dlg.codeEdit->isEnabled());
    // The edit is found by its object name, which equals the column name. ASSERT stops at a
    // missing one, since the pointer is used next.
    auto* qty = dlg.findChild<QLineEdit*>(QStringLiteral("ReadQty"));
    ASSERT_TRUE(qty);
    EXPECT_EQ(qty->text(), QStringLiteral("1000"));
    qty->setText(QStringLiteral("1500"));
    dlg.actPostExecute();
    EXPECT_EQ(dlg.result(), QDialog::Accepted) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT ReadQty FROM RE_Monitor WHERE MeterNo = 'FM1'")).toInt(), 1500);
}

} // namespace

namespace {

// The progress window starts the handheld wizards through the main window's
// actions: their class names are registered there, not known here.
TEST_F(ProgressWindow, WizardsStartThroughTheMainWindowsActions) {
    // The reader zhang (admin's session is the fixture's) holds the two wizard codes.
    db.query(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) SELECT 'rd', sfFunCode FROM SY_Func "
                            "WHERE sfFunCode IN (3011, 3011001, 3011002)"));
    // The main window gets variables, a folder and a message seam of its own, so that zhang's
    // login leaves the fixture's admin session alone.
    CommonVar frameVars;
    QTemporaryDir frameDir;
    frameVars.AppPath = frameDir.path() + u'/';
    frameVars.ClientVersion = QStringLiteral("01.00.00.00");
    ScriptedMessageSeam frameMsg;
    QStringList shown;
    // Answers the dialogs the frame would run: the login is filled in and accepted, another one is
    // noted by its object name and rejected. Without it they would wait for input.
    frameMsg.setDialogHandler([&](QDialog& d) {
        if (d.objectName() == QLatin1String("LoginPrompt")) {
            d.findChild<QLineEdit*>(QStringLiteral("edtUserCode"))->setText(QStringLiteral("zhang"));
            d.findChild<QLineEdit*>(QStringLiteral("edtPass"))->setText(test::kUserPassword);
            return int(QDialog::Accepted);
        }
        shown << d.objectName();
        return int(QDialog::Rejected);
    });
    TMainFrm frame(frameVars, frameMsg, db.factory());
    // The empty hook keeps the frame from ending the test process should it want to terminate the
    // program.
    frame.setTerminateHook([] {});
    // FormCreate() runs the login through the handler above, so the handler has to be set before.
    // What follows needs the session, hence the ASSERT.
    ASSERT_TRUE(frame.FormCreate(nullptr)) << frameMsg.texts().join(u'|').toStdString();
    frame.show();
    // Registers empty dialogs under the two class names. Their object name repeats the class name,
    // which is how the handler records which one was started.
    for (const char* wizard : {"TRe_DwonDlgFrm", "TRe_UpDlgFrm"})
        frame.registerDialog(QString::fromLatin1(wizard), [wizard](TMainFrm&, const ActionDef&) -> QDialog* {
            auto* d = new QDialog;
            d->setObjectName(QString::fromLatin1(wizard));
            return d;
        });
    // Built on the main window's data module, not the fixture's, so that its buttons reach the
    // actions registered there.
    TRE_RecordPlanFrm w(*frame.MainDM(), frameMsg);
    w.actDownExecute();
    w.actUpExecute();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("TRe_DwonDlgFrm"), QStringLiteral("TRe_UpDlgFrm")}))
        << frameMsg.texts().join(u'|').toStdString();
}

} // namespace
