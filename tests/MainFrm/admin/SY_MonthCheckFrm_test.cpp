// The month periods against an in-process server: a new period's defaults,
// editing and deleting pass over started periods, starting makes the period
// current and is logged, the closing wizard lists what is pending and offers
// the close only when nothing is, a close the server refuses is reported as a
// failure with the period left open, and a reopen is logged.

#include "AdminFixture.h"
#include "MainFrm/admin/SY_MonthCheckDlgFrm.h"
#include "MainFrm/admin/SY_MonthCheckFrm.h"
#include "MainFrm/admin/SY_MonthCheckWizardFrm.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace aq;
using test::AdminWindows;

namespace {

// A period is written as year * 100 + month, so March 2026 is 202603. Such numbers sort by date,
// but adding 1 to a December gives no valid period, so the tests step through QDate instead.
int thisPeriod() { return QDate::currentDate().year() * 100 + QDate::currentDate().month(); }

// Fixture for the month periods of company 01, with the current month as the current period.
// Periods and readings are written directly to the database, and flag() reads the stored result
// back past the window's list.
class MonthPeriods : public AdminWindows {
protected:
    void SetUp() override {
        AdminWindows::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked here
        // before the fixture's state is used.
        if (IsSkipped())
            return;
        vars.CurCompCode = QStringLiteral("01");
        vars.CurrPeriod = thisPeriod();
    }
    void TearDown() override {
        delete w;
        AdminWindows::TearDown();
    }
    // Created on first use, so periods inserted before the first call are there when the list
    // opens. TearDown deletes it, which is why it must not delete itself on close.
    TSY_MonthCheckFrm& window() {
        if (!w) {
            w = new TSY_MonthCheckFrm(*dm, msg);
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            w->setProperty("Tag", 1016);
            w->show();
            QCoreApplication::processEvents();
        }
        return *w;
    }
    // Makes the period the current row, on which the window's actions then work. The answer also
    // tells whether the period is in the list, and the deletion test uses it that way.
    bool goTo(int period) {
        ClientDataSet& ds = *window().cdsDetail;
        return ds.locate(QStringLiteral("YearMonth"), {period});
    }
    // Returns void because ASSERT_ needs that. A period missing from the list ends only this
    // helper, with its number in the message.
    void tick(int period) {
        ASSERT_TRUE(goTo(period)) << period;
        ClientDataSet& ds = *window().cdsDetail;
        ds.setValueAt(ds.currentRow(), ds.fieldIndex(QStringLiteral("Selected")), true);
    }
    // A column name cannot be bound, so it is put into the statement text; the period is bound. A
    // missing row reads as 0, just like a flag that is not set, so an expected 0 alone does not
    // prove that the row exists.
    int flag(int period, const char* column) {
        return db
            .query(QStringLiteral("SELECT %1 FROM SY_MonthCheck WHERE CompCode = '01' AND YearMonth = :ym")
                       .arg(QString::fromLatin1(column)),
                   {{QStringLiteral("ym"), period}})
            .value(0)
            .value(0)
            .toInt();
    }
    // Neither started nor closed, and without begin and end dates. The year comes from the number
    // itself: 202603 / 100 is 2026.
    void addPeriod(int period) {
        db.query(QStringLiteral("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, IsStart, IsCheck, BackDesc) "
                                "VALUES ('01', :y, :ym, 0, 0, '')"),
                 {{QStringLiteral("y"), period / 100}, {QStringLiteral("ym"), period}});
    }
    // One reading of the current period with Audited 0, which the closing check counts as not
    // issued. Tests lift the obstacle by setting Audited to 1.
    void unissuedReading() {
        db.query(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, AreaBook, CompCode, Audited) "
                                "VALUES (:ym, 'M1', 'C1', '01-01', '01', 0)"),
                 {{QStringLiteral("ym"), thisPeriod()}});
    }

    TSY_MonthCheckFrm* w = nullptr;
};

TEST_F(MonthPeriods, ANewPeriodStartsOnTheBusinessDateAndOnlyDefinedPeriodsChange) {
    // Set before the dialog opens, because the dialog takes its defaults from it: year 2026,
    // period 202603, and an end one month later less a day, so 15 March leads to 14 April.
    vars.LoginDate = QDate(2026, 3, 15);
    auto d = open<TSY_MonthCheckDlgFrm>(QStringLiteral("A"));
    EXPECT_EQ(d->edYear->text(), QStringLiteral("2026"));
    EXPECT_EQ(d->edYearMonth->text(), QStringLiteral("202603"));
    EXPECT_EQ(d->deBegin->date(), QDate(2026, 3, 15));
    EXPECT_EQ(d->deEnd->date(), QDate(2026, 4, 14));
    EXPECT_TRUE(d->edYearMonth->isEnabled());
    d->actPostExecute();
    EXPECT_EQ(flag(202603, "IsStart"), 0);
    // The flag would also read 0 if nothing had been saved, so the row itself is counted.
    EXPECT_EQ(db.query(QStringLiteral("SELECT COUNT(*) FROM SY_MonthCheck WHERE YearMonth = 202603 AND CompCode = '01'"))
                  .value(0)
                  .value(0)
                  .toInt(),
              1);
    d.reset();

    // The started current period and the new one ticked: only the new one goes.
    TSY_MonthCheckFrm& f = window();
    tick(thisPeriod());
    tick(202603);
    // One confirmation covers both ticked rows. The started period is passed over and stays in the
    // list.
    msg.queueAnswer(MsgAnswer::Ok);
    f.actDelExecute();
    EXPECT_TRUE(goTo(thisPeriod()));
    EXPECT_FALSE(goTo(202603));
    // The server refuses changing a started period whatever the client sends.
    ASSERT_TRUE(goTo(thisPeriod()));
    // Edits the dataset directly and so goes round the window's own check, leaving the decision to
    // the server.
    f.cdsDetail->edit();
    f.cdsDetail->fieldByName(QStringLiteral("BackDesc")).setValue(QStringLiteral("x"));
    f.cdsDetail->post();
    try {
        // Whether the refusal arrives as an exception is left open. What counts is the stored
        // text, which is read back below and must still be empty.
        f.cdsDetail->applyUpdates(0);
    } catch (const std::exception&) {
    }
    EXPECT_EQ(db.query(QStringLiteral("SELECT BackDesc FROM SY_MonthCheck WHERE CompCode = '01' AND YearMonth = :ym"),
                       {{QStringLiteral("ym"), thisPeriod()}})
                  .value(0)
                  .value(0)
                  .toString(),
              QString());
}

TEST_F(MonthPeriods, StartingMakesThePeriodCurrentOnce) {
    const QDate nextMonth = QDate::currentDate().addMonths(1);
    const int next = nextMonth.year() * 100 + nextMonth.month();
    addPeriod(next);
    TSY_MonthCheckFrm& f = window();
    ASSERT_TRUE(goTo(thisPeriod()));
    // No answer is queued: a period that is already started is turned down before any question is
    // asked.
    f.actStartExecute();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral(" 已经启用，不能再启用 ")});
    msg.clear();
    ASSERT_TRUE(goTo(next));
    // Read while the cursor is still on the period, since the expected log text contains this
    // number.
    const QString recNo = f.cdsDetail->fieldByName(QStringLiteral("RecNo")).value().toString();
    msg.queueAnswer(MsgAnswer::Ok);
    f.actStartExecute();
    EXPECT_EQ(flag(next, "IsStart"), 1);
    // Starting changes the client's current period as well as the stored flag, so the session goes
    // on in the new period without a new login.
    EXPECT_EQ(vars.CurrPeriod, next);
    EXPECT_EQ(logs(1016004), QStringList{QStringLiteral("启用月结周期:记录号:[%1],年月:[%2]").arg(recNo).arg(next)});
    EXPECT_EQ(msg.texts().last(), QStringLiteral(" 启用月结周期成功 "));
}

TEST_F(MonthPeriods, TheWizardClosesOnlyACleanPeriodAndReportsARefusedClose) {
    unissuedReading();
    TSY_MonthCheckFrm& f = window();
    ASSERT_TRUE(goTo(thisPeriod()));
    // The expectations on the wizard sit inside the callback. Without this flag the test would
    // pass them by if the wizard never opened.
    bool wizardRan = false;
    // Takes the place of the wizard's normal display, so the test can press its steps one by one.
    // The returned result is what the window then acts on.
    f.showWizard = [&](TSY_MonthCheckWizardFrm& wz) {
        wizardRan = true;
        wz.show();
        QCoreApplication::processEvents();
        // One unissued reading: its book is named, one problem, no second step.
        wz.actNextStepExecute();
        // One unissued reading makes one problem. The wizard stays on its first step with Next
        // disabled until a check passes.
        EXPECT_EQ(wz.problems(), 1) << wz.Memo1->toPlainText().toStdString();
        EXPECT_EQ(wz.step(), 0);
        EXPECT_FALSE(wz.actNextStep->isEnabled());
        EXPECT_TRUE(wz.Memo1->toPlainText().contains(QStringLiteral("检查发现区册:[东一册]存在:[1]笔抄表数据未签发!")));
        EXPECT_TRUE(wz.Memo1->toPlainText().contains(QStringLiteral("用户档案变更表单数据审核完成!")));
        EXPECT_EQ(msg.texts().last(), QStringLiteral("   数据检查过程中发现，存在[1]项未完成任务，不能月结！"));

        // Issued: the check passes; a reading typed meanwhile makes the server refuse the close.
        db.query(QStringLiteral("UPDATE RE_DATA SET Audited = 1"));
        // Called directly although the action is disabled. The check runs again, finds nothing
        // pending and moves on to the second step.
        wz.actNextStepExecute();
        EXPECT_EQ(wz.step(), 1);
        EXPECT_EQ(wz.actNextStep->text(), QStringLiteral("开始"));
        unissuedReading();
        // The new reading came in after the check had passed, so only the server can notice it at
        // the close. The period stays open, and the wizard reports the failure instead of showing
        // 完成.
        wz.actNextStepExecute();
        EXPECT_EQ(flag(thisPeriod(), "IsCheck"), 0);
        EXPECT_NE(wz.actNextStep->text(), QStringLiteral("完成"));
        EXPECT_TRUE(wz.Memo2->toPlainText().contains(QStringLiteral("月结处理失败")));

        db.query(QStringLiteral("UPDATE RE_DATA SET Audited = 1"));
        // With the obstacle gone, the same step can be repeated without starting the wizard again,
        // and the close goes through.
        wz.actNextStepExecute();
        EXPECT_EQ(flag(thisPeriod(), "IsCheck"), 1);
        EXPECT_EQ(wz.actNextStep->text(), QStringLiteral("完成"));
        EXPECT_EQ(wz.rpHeader->text(), QStringLiteral("月结处理完成"));
        // After 完成 the step only finishes the wizard, and its result goes back to the window.
        wz.actNextStepExecute();
        return wz.result();
    };
    f.actCheckExecute();
    EXPECT_TRUE(wizardRan);
    ASSERT_TRUE(goTo(thisPeriod()));
    EXPECT_TRUE(TMainDM::toBool(f.cdsDetail->fieldByName(QStringLiteral("IsCheck")).value())) << "list refreshed";

    msg.clear();
    // The period is closed now, so the window refuses before it opens the wizard again.
    f.actCheckExecute();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral(" 已经做月结，不能再月结 ")});
    msg.clear();
    msg.queueAnswer(MsgAnswer::Ok);
    // Reopening clears the flag, leaves the period current and logs one entry under 1016006.
    f.actNCheckExecute();
    EXPECT_EQ(flag(thisPeriod(), "IsCheck"), 0);
    EXPECT_EQ(vars.CurrPeriod, thisPeriod());
    EXPECT_EQ(logs(1016006).size(), 1);
    EXPECT_EQ(msg.texts().last(), QStringLiteral(" 反月结成功 "));
}

TEST_F(MonthPeriods, PeriodWindowsNeverShareADayAndACloseEndsInItsOwnPeriod) {
    // For March 2026 these are 1 March, 31 March and 1 April. Working from the first of the month
    // avoids trouble with months of different length.
    const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    const QDate last = first.addMonths(1).addDays(-1);
    const QDate next = first.addMonths(1);
    const int nextPeriod = next.year() * 100 + next.month();
    // Gives the current period a window covering its whole month, against which the overlaps below
    // are measured.
    db.query(QStringLiteral("UPDATE SY_MonthCheck SET BeginDate = :b, EndDate = :e WHERE CompCode = '01' AND YearMonth = :ym"),
             {{QStringLiteral("b"), first.startOfDay()}, {QStringLiteral("e"), last.startOfDay()}, {QStringLiteral("ym"), thisPeriod()}});
    const auto periods = [&](int period) {
        return db.query(QStringLiteral("SELECT COUNT(*) FROM SY_MonthCheck WHERE CompCode = '01' AND YearMonth = :ym"),
                        {{QStringLiteral("ym"), period}})
            .value(0)
            .value(0)
            .toInt();
    };
    // Next month defined over this month's last days: refused, nothing saved.
    {
        auto d = open<TSY_MonthCheckDlgFrm>(QStringLiteral("A"));
        d->edYear->setText(QString::number(next.year()));
        d->edYearMonth->setText(QString::number(nextPeriod));
        // Two days before the last one: for March the new period would start on the 29th and share
        // the 29th to the 31st with the current one.
        d->deBegin->setDate(last.addDays(-2));
        d->deEnd->setDate(next.addMonths(1).addDays(-1));
        d->actPostExecute();
        EXPECT_TRUE(msg.texts().join(u'|').contains(QStringLiteral("财务周期的日期范围与本公司的其他财务周期重叠!")))
            << msg.texts().join(u'|').toStdString();
        EXPECT_EQ(periods(nextPeriod), 0);
    }
    // From the day after this month's last one it is saved.
    {
        auto d = open<TSY_MonthCheckDlgFrm>(QStringLiteral("A"));
        d->edYear->setText(QString::number(next.year()));
        d->edYearMonth->setText(QString::number(nextPeriod));
        // Starts the day after the current period ends. Adjoining periods are allowed; only a
        // shared day is refused.
        d->deBegin->setDate(next);
        d->deEnd->setDate(next.addMonths(1).addDays(-1));
        d->actPostExecute();
        EXPECT_EQ(periods(nextPeriod), 1) << msg.texts().join(u'|').toStdString();
    }
    // Edited onto this month's days, the defined period is refused too.
    TSY_MonthCheckFrm& f = window();
    ASSERT_TRUE(goTo(nextPeriod));
    f.cdsDetail->edit();
    // Moves the start back by one day onto the current period's last day, the smallest possible
    // overlap, and again past the dialog.
    f.cdsDetail->fieldByName(QStringLiteral("BeginDate")).setValue(last.startOfDay());
    f.cdsDetail->post();
    try {
        f.cdsDetail->applyUpdates(0);
    } catch (const std::exception&) {
    }
    EXPECT_EQ(db.query(QStringLiteral("SELECT date_text(BeginDate) FROM SY_MonthCheck WHERE CompCode = '01' AND YearMonth = :ym"),
                       {{QStringLiteral("ym"), nextPeriod}})
                  .value(0)
                  .value(0)
                  .toString(),
              next.toString(Qt::ISODate));

    // The close's end date lies in its own period: next month's first day is refused.
    f.cdsDetail->cancelUpdates();
    ASSERT_TRUE(goTo(thisPeriod()));
    // Counts across both wizard runs, because the callback refers to this variable and serves both
    // calls of actCheckExecute below.
    int attempt = 0;
    f.showWizard = [&](TSY_MonthCheckWizardFrm& wz) {
        wz.show();
        QCoreApplication::processEvents();
        wz.actNextStepExecute();
        EXPECT_EQ(wz.step(), 1) << wz.Memo1->toPlainText().toStdString();
        // The first run tries the first day of the next month, the second the last day of this
        // one. Only the end date differs, so it alone explains why the first close is refused and
        // the second succeeds.
        wz.setEndDate(attempt++ == 0 ? next : last);
        wz.actNextStepExecute();
        // The finishing press is made only after a successful close. After a refusal another press
        // would try the close again.
        if (wz.actNextStep->text() == QStringLiteral("完成"))
            wz.actNextStepExecute();
        return wz.result();
    };
    f.actCheckExecute();
    EXPECT_EQ(flag(thisPeriod(), "IsCheck"), 0);
    f.actCheckExecute();
    EXPECT_EQ(flag(thisPeriod(), "IsCheck"), 1);
}

TEST_F(MonthPeriods, AnOlderPeriodDoesNotStartOnceALaterOneIs) {
    const QDate next = QDate::currentDate().addMonths(1);
    const QDate previous = QDate::currentDate().addMonths(-1);
    addPeriod(next.year() * 100 + next.month());
    addPeriod(previous.year() * 100 + previous.month());
    TSY_MonthCheckFrm& f = window();
    ASSERT_TRUE(goTo(next.year() * 100 + next.month()));
    msg.queueAnswer(MsgAnswer::Ok);
    f.actStartExecute();
    // An ASSERT, because the rest of the test makes sense only once the later period is the
    // current one.
    ASSERT_EQ(vars.CurrPeriod, next.year() * 100 + next.month());
    msg.clear();
    ASSERT_TRUE(goTo(previous.year() * 100 + previous.month()));
    // Confirmed in advance, so if the window asks, the answer is yes and the period stays
    // unstarted because of its age, not because of a cancelled question.
    msg.queueAnswer(MsgAnswer::Ok);
    f.actStartExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("财务周期[%1]早于当前财务周期[%2],不能启用!")
                                .arg(previous.year() * 100 + previous.month())
                                .arg(next.year() * 100 + next.month())))
        << msg.texts().join(u'|').toStdString();
    // Neither the stored flag nor the client's current period may move after the refusal.
    EXPECT_EQ(flag(previous.year() * 100 + previous.month(), "IsStart"), 0);
    EXPECT_EQ(vars.CurrPeriod, next.year() * 100 + next.month());
}

} // namespace
