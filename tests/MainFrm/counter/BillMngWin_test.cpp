// The bill office window end to end against the in-process server on both
// backends: the void passes over settled and voided rows and another
// printer's bill, the reissue checks every ticked row before it starts, the
// new number moves the counter only when it was the counter's, blank numbers
// are voided by range (a reversed range refused), the batch renumbering is
// refused whole, the first printing pauses every N bills, and the statistics
// keep to 2000 numbers. Each case ends with the money invariants.

#include "../ServerTestDb.h"
#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/MessageSeam.h"
#include "../WindowTestSupport.h"
#include "MainFrm/counter/TM_BatPrintDlgFrm.h"
#include "MainFrm/counter/TM_BillCancelFrm.h"
#include "MainFrm/counter/TM_BillMngDlgs.h"
#include "MainFrm/counter/TM_BillMngFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/ReportPrinter.h"
#include "tests/platform/report/ReportTestUtil.h"
#include "tests/support/MoneyFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

using namespace aq;

namespace {

// Test texts are UTF-8 literals compared whole, so the blanks inside an expected message count.
// The u'/' and u' ' seen elsewhere are char16_t literals, not calls of this function.
QString u(const char* s) { return QString::fromUtf8(s); }

// GoogleTest builds a new object for each case, so bills, log entries and saved counters do not
// carry over between cases. Rows are put in by SQL with bill(), the window's actions are
// triggered, and the outcome is read back by SQL with state() and logs() rather than from the
// window.
class BillMngWin : public ::testing::Test {
protected:
    void SetUp() override {
        // QTemporaryDir::path() has no trailing separator, so it is added here. The directory goes
        // away with the fixture, and so does whatever is saved under it.
        vars.AppPath = dir.path() + u'/';
        vars.CurUserCode = u("admin");
        vars.CurCompCode = u("00");
        vars.LoginDate = QDate::currentDate();
        dm = std::make_unique<TMainDM>(vars, msg, db.factory());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no case runs without a
        // session. TearDown still runs.
        ASSERT_EQ(test::startAdminSession(*dm, vars), u("0"));
        // The office works without 5001009: other printers' bills are refused.
        DataPacket rights = dm->connection().callProcedure(u("SY_GetUserFuncList"), {vars.CurUserCode}).data;
        // The right is taken out of the client's copy of the list only. The database still grants
        // it, so the refusals seen here come from what loadRights() was given.
        rights.rows.removeIf([](const Row& r) { return r.value(0).toInt() == 5001009; });
        dm->loadRights(rights);
        printed.clear();
        // Stands in for the real printing. Each call leaves "charge/RecNo" in printed, and true
        // tells the caller that the bill came out. The hook writes nothing to the database.
        dm->billPrinter = [this](const QString& charge, const QString& recNo) {
            printed << charge + u'/' + recNo;
            return true;
        };
        w = std::make_unique<TTM_BillMngFrm>(*dm, msg);
        // Records "seconds@bills printed so far" instead of waiting: "5@10" is a wait of 5 seconds
        // asked for when ten bills were out. This pins down both the length and the position of a
        // pause.
        w->pause = [this](int s) { pauses << QStringLiteral("%1@%2").arg(s).arg(printed.size()); };
    }
    // Runs after the body even when an ASSERT ended it early, so a case must leave rows that
    // satisfy the invariants, including those it inserts by SQL.
    void TearDown() override { EXPECT_MONEY_INVARIANTS(db.testDb()); }

    // Inserts one bill that is not voided, settled or reissued, and returns its RecNo. An empty
    // printUser is stored as NULL, and an unprinted bill gets a NULL PrintDate. The charge is "X"
    // plus the number, so all bills made with number 0 share "X0".
    int bill(int number, const char* printUser, bool isPrinted = true, int type = 0, const char* amount = "12.5") {
        db.query(u("INSERT INTO TM_BillDetail (ChargeID, BillType, BillNo, Printed, PrintDate, PrintUser, CompCode, "
                   "SumTotail, ATotail9, String8, Canceled, Checked, Added, ChargeDate, ChargeUser, CustID, CustName, "
                   "YearMonth) VALUES (:c, :t, :n, :p, :pd, :pu, '00', :a, 0, 'A', 0, 0, 0, :d, 'admin', 'C1', '王小二', 0)"),
                 {{u("c"), QStringLiteral("X%1").arg(number)},
                  {u("t"), type},
                  {u("n"), number},
                  {u("p"), isPrinted ? 1 : 0},
                  {u("pd"), isPrinted ? QVariant(QDateTime::currentDateTime()) : QVariant()},
                  {u("pu"), *printUser ? QVariant(u(printUser)) : QVariant()},
                  {u("a"), u(amount)},
                  {u("d"), QDateTime::currentDateTime()}});
        // The highest RecNo is taken as the row just inserted. This holds because nothing else
        // inserts bills between the two statements.
        return db.query(u("SELECT MAX(RecNo) FROM TM_BillDetail")).value(0).value(0).toInt();
    }
    // Gives "number|pPrinted|cCanceled", so 201|p1|c0 is bill 201, printed and not voided. A
    // deleted row gives "gone", which lets one comparison cover both changed and removed bills.
    QString state(int recNo) {
        const auto r = db.query(u("SELECT BillNo, Printed, Canceled FROM TM_BillDetail WHERE RecNo = :r"), {{u("r"), recNo}});
        if (r.isEmpty())
            return u("gone");
        return QStringLiteral("%1|p%2|c%3").arg(r[0][0].toInt()).arg(r[0][1].toInt()).arg(r[0][2].toInt());
    }
    /// Looks up and ticks the rows of these RecNos.
    void tick(const QList<int>& recNos) {
        // Looking up first brings in rows inserted or changed by SQL since the last call. Row
        // positions are only good for the dataset as it stands after this.
        w->Lookup();
        ClientDataSet* d = w->cdsDetail;
        const int sel = d->fieldIndex(u("Selected")), rec = d->fieldIndex(u("RecNo"));
        // Each row is set to true or false, so a call replaces the earlier ticks instead of adding
        // to them. A RecNo that the lookup did not return is passed over silently.
        for (int r = 0; r < d->recordCount(); ++r)
            d->setValueAt(r, sel, recNos.contains(d->valueAt(r, rec).toInt()));
    }
    // Makes one bill the current row, for the actions that work on a single bill and not on the
    // ticks. The ASSERT leaves only this helper when the row is missing; the calling test goes on
    // with the failure recorded.
    void current(int recNo) {
        w->Lookup();
        ASSERT_TRUE(w->cdsDetail->locate(u("RecNo"), {recNo}));
    }
    // Counts all entries of one function code in the database, not those since the last action.
    // Expected values therefore add up over the whole test.
    int logs(int code) {
        return db.query(u("SELECT COUNT(*) FROM SY_Logs WHERE slFunCode = :c"), {{u("c"), code}}).value(0).value(0).toInt();
    }

    // Members are destroyed in reverse order: the window first, then the data module it was given,
    // then the message seam, the variables and the database. Moving w or dm further up would leave
    // them referring to destroyed objects.
    QTemporaryDir dir;
    test::ServerTestDb db;
    CommonVar vars;
    ScriptedMessageSeam msg;
    std::unique_ptr<TMainDM> dm;
    std::unique_ptr<TTM_BillMngFrm> w;
    QStringList printed, pauses;
};

TEST_F(BillMngWin, VoidPassesOverSettledVoidedAndOtherPrintersBills) {
    // Four kinds of bill: the operator's own, an unprinted one with no printer recorded, one
    // printed by "wang", and one that is voided in the next step.
    const int own = bill(101, "admin"), nobody = bill(102, "", false), other = bill(103, "wang");
    const int voided = bill(104, "admin");
    db.query(u("UPDATE TM_BillDetail SET Canceled = 1 WHERE RecNo = :r"), {{u("r"), voided}});
    // Only a voided row ticked: nothing to do.
    tick({voided});
    w->actCancelNo->trigger();
    EXPECT_TRUE(msg.sawText(u("  数据为空，不能进行修改操作。  ")));
    msg.clear();
    tick({own, nobody, other, voided});
    // The answer must be queued before the trigger, because the action asks its question while
    // trigger() is still running.
    msg.queueAnswer(MsgAnswer::Ok);
    w->actCancelNo->trigger();
    EXPECT_TRUE(msg.sawText(u(" 您无权操作他人打印的票据，不能进行此操作！  ")));
    // The message about bill 103 does not end the pass: 101 and 102 become c1 while 103 keeps c0.
    EXPECT_EQ(QStringList({state(own), state(nobody), state(other)}).join(u' '), u("101|p1|c1 102|p0|c1 103|p1|c0"));
    // One entry for each bill really voided, 101 and 102. The refused bill and the already voided
    // one add nothing.
    EXPECT_EQ(logs(5001002), 2);
}

TEST_F(BillMngWin, ReissueChecksEveryTickedRowThenPrintsTheNewBills) {
    const int a = bill(201, "admin"), b = bill(202, "admin"), settled = bill(203, "admin");
    // Settled by SQL, so that this one row fails a check which the two rows before it pass.
    db.query(u("UPDATE TM_BillDetail SET Checked = 1 WHERE RecNo = :r"), {{u("r"), settled}});
    tick({a, b, settled});
    w->ActAdd->trigger();
    // The settled row is the last ticked one: refused before anything is done.
    EXPECT_TRUE(msg.sawText(u(" 此票据已经核销，不能再复打！  ")));
    // Bills 201 and 202 would pass on their own. That both are still c0 shows the checks run over
    // all ticks before the first write.
    EXPECT_EQ(QStringList({state(a), state(b)}).join(u' '), u("201|p1|c0 202|p1|c0"));
    tick({a, b});
    msg.queueAnswer(MsgAnswer::Yes);
    w->ActAdd->trigger();
    EXPECT_EQ(QStringList({state(a), state(b)}).join(u' '), u("201|p1|c1 202|p1|c1"));
    // bill() writes Added as 0, so Added = 1 picks out just the rows made by the reissue.
    const auto fresh = db.query(u("SELECT RecNo FROM TM_BillDetail WHERE Added = 1 ORDER BY RecNo"));
    // Fatal on purpose: the next comparison indexes both rows.
    ASSERT_EQ(fresh.size(), 2);
    // The hook received an empty charge and the new RecNo, hence "/RecNo". Both the order and the
    // use of the new rows instead of the old ones are checked.
    EXPECT_EQ(printed, (QStringList{u("/%1").arg(fresh[0][0].toInt()), u("/%1").arg(fresh[1][0].toInt())}));
    EXPECT_EQ(logs(5001006), 2);
}

TEST_F(BillMngWin, ANewNumberMovesTheCounterOnlyWhenItWasTheCounters) {
    // The counter stands at 50 in a range of 1 to 1000. It is saved before the action runs, and
    // the later LoadInvNoSet() calls read it back into the same vars.
    vars.WRInvBegin = 1;
    vars.WRInvEnd = 1000;
    vars.WRInvCurr = 50;
    AppSettings(vars).SaveInvNoSet();
    const int a = bill(301, "admin");
    // Exists only so that number 302 is taken.
    bill(302, "admin");
    auto renumber = [&](int typed) {
        // The handler stays installed in msg after renumber() has returned. So typed is captured
        // by value, while the objects it reaches by reference live as long as the test.
        msg.setDialogHandler([&, typed](QDialog& d) {
            auto* dlg = qobject_cast<TTM_EditInvNoDlgFrm*>(&d);
            if (!dlg)
                return int(QDialog::Rejected);
            EXPECT_EQ(dlg->seNew->value(), vars.WRInvCurr); // proposed: the counter's number
            dlg->seNew->setValue(typed);
            // The button's handler is called directly. When it refuses the number, nothing accepts
            // the dialog, and result() keeps its initial value, Rejected.
            dlg->BitBtn1Click();
            return d.result();
        });
        // Looks up again on every call, because an earlier renumbering has changed the row since.
        current(a);
        w->ActEditBillNo->trigger();
    };
    renumber(302); // used by another bill: the dialog stays open
    EXPECT_TRUE(msg.sawText(u("票号已经使用，请重新输入！")));
    EXPECT_EQ(state(a), u("301|p1|c0"));
    // 50 is the counter's own number, so using it must move the counter on to 51.
    renumber(50);
    EXPECT_EQ(state(a), u("50|p1|c0"));
    // Reading the settings back shows that 51 was saved and not only set in memory.
    AppSettings(vars).LoadInvNoSet();
    EXPECT_EQ(vars.WRInvCurr, 51);
    // 700 lies within the range of 1 to 1000 but is not the counter's number 51, so the bill takes
    // it and the counter stays.
    renumber(700);
    EXPECT_EQ(state(a), u("700|p1|c0"));
    AppSettings(vars).LoadInvNoSet();
    EXPECT_EQ(vars.WRInvCurr, 51);
    // Two successful changes, to 50 and to 700. The refused 302 leaves no entry.
    EXPECT_EQ(logs(5001004), 2);
}

TEST_F(BillMngWin, BlankNumbersAreVoidedByRangeAndAReversedRangeIsRefused) {
    auto run = [&](const char* from, const char* to) {
        // from and to are captured by value, since the handler remains in msg after run() returns.
        msg.setDialogHandler([&, from, to](QDialog& d) {
            auto* dlg = qobject_cast<TTM_CancelNoDlgFrm*>(&d);
            if (!dlg)
                return int(QDialog::Rejected);
            dlg->cbType->setCurrentIndex(0);
            dlg->edFrom->setText(u(from));
            dlg->edTo->setText(u(to));
            dlg->edCode->setText(u("A"));
            dlg->BitBtn1Click();
            return d.result();
        });
        w->ActAddCancelNo->trigger();
    };
    run("100", "99");
    EXPECT_TRUE(msg.sawText(u(" 结束票号不能小于起始票号！ ")));
    // A letter in the start number is refused as well; the end number is left blank here.
    run("10a", "");
    EXPECT_TRUE(msg.sawText(u(" 票据号码只能是数字！ ")));
    // Occupies a number in the middle of the range 100 to 102 used next.
    bill(101, "admin");
    // Drops the texts of the two refusals, so the check below can only be met by the run that
    // follows.
    msg.clear();
    run("100", "102");
    EXPECT_TRUE(msg.sawText(u(" 批量处理完成！ ")));
    // Only 100 and 102 become blank voided rows, as 101 already has a bill. That bill was inserted
    // as printed, so the Printed = 0 condition leaves it out of the count.
    EXPECT_EQ(db.query(u("SELECT COUNT(*) FROM TM_BillDetail WHERE Canceled = 1 AND Printed = 0")).value(0).value(0).toInt(), 2);
}

TEST_F(BillMngWin, ABatchRenumberIsSentWhole) {
    // Three bills are ticked for the batch. The fourth, 404, is not ticked and is there to hold a
    // number the shift will run into.
    const int a = bill(401, "admin"), b = bill(402, "admin"), c = bill(403, "admin"), other = bill(404, "admin");
    db.query(u("UPDATE TM_BillDetail SET Checked = 1 WHERE RecNo = :r"), {{u("r"), c}});
    // Filled inside the handler, because the dialog can be looked at only while it is open.
    int lines = 0;
    msg.setDialogHandler([&](QDialog& d) {
        auto* dlg = qobject_cast<TTM_EditBillBatDlgFrm*>(&d);
        if (!dlg)
            return int(QDialog::Rejected);
        lines = dlg->lineCount();
        dlg->seOffset->setValue(2); // 401 -> 403 (settled, left out of the batch), 402 -> 404 (taken)
        dlg->shiftAll();
        dlg->BitBtn1Click();
        return d.result();
    });
    tick({a, b, c});
    w->ActEditBat->trigger();
    EXPECT_EQ(lines, 2); // the settled row is not offered
    // Both bills keep their old numbers: a clash in the batch must not leave part of it
    // renumbered.
    EXPECT_EQ(QStringList({state(a), state(b), state(other)}).join(u' '), u("401|p1|c0 402|p1|c0 404|p1|c0"));
    EXPECT_EQ(logs(5001007), 0);
}

TEST_F(BillMngWin, FirstPrintingPausesEveryNBills) {
    QList<int> rows;
    // Unprinted bills have number 0 until they are printed, so these 25 differ only by RecNo.
    for (int i = 0; i < 25; ++i)
        rows << bill(0, "", false, 1, "3");
    const int zero = bill(0, "", false, 1, "0");
    // Takes the place of the pause dialog: n is after how many bills to wait, s the seconds, and
    // the return value whether to go on at all.
    w->askPause = [](int& n, int& s) {
        n = 10;
        s = 5;
        return true;
    };
    // The bill of amount 0 was inserted after the others and is ticked with them, which gives 26
    // ticks but only 25 papers.
    tick(rows + QList<int>{zero});
    w->ActIntPrint->trigger();
    EXPECT_EQ(printed.size(), 25); // the bill without amount is passed over
    // 26 rows in list order; positions 10 and 20 wait.
    EXPECT_EQ(pauses, (QStringList{u("5@10"), u("5@20")}));
    // Declining the pause dialog prints nothing.
    printed.clear();
    // Returning false means the dialog was cancelled. The same 25 rows are ticked again, so an
    // empty list cannot come from a lack of ticks.
    w->askPause = [](int&, int&) { return false; };
    tick(rows);
    w->ActIntPrint->trigger();
    EXPECT_TRUE(printed.isEmpty());
}

TEST_F(BillMngWin, StatisticsKeepTo2000Numbers) {
    bill(5, "admin");
    TTM_BillNoCountDlgFrm d(*dm, msg);
    // No type is chosen yet, and that is refused before the numbers are looked at.
    EXPECT_FALSE(d.Count());
    EXPECT_TRUE(msg.sawText(u(" 请选择票据类型，再统计票据信息!")));
    d.cbType->setCurrentIndex(0);
    d.edFrom->setText(u("1"));
    // The limit applies to the difference of the two ends: 2002 - 1 = 2001 is refused, while 2001
    // - 1 = 2000 below is accepted and covers 2001 numbers.
    d.edTo->setText(u("2002"));
    EXPECT_FALSE(d.Count());
    EXPECT_TRUE(msg.sawText(u("  请确认一次统计的发票数量不要大于2000!")));
    d.edTo->setText(u("2001"));
    ASSERT_TRUE(d.Count());
    // All numbers from 1 to 2001, both ends included.
    EXPECT_EQ(d.edSum->text(), u("2001"));
    EXPECT_EQ(d.edUsed->text(), u("1"));
    // Bill 5 is the only used number, so it splits the range into two runs: 4 blank numbers and
    // 1996 blank numbers, which with the used one make 2001.
    EXPECT_EQ(d.mmBlank->toPlainText(), u("1-4,6-2001"));
    EXPECT_EQ(d.cdsItems->displayTextAt(0, d.cdsItems->fieldIndex(u("SumTotal"))), u("12.50"));
}

// The statistics print through the dialog's print template: its amounts as
// the first dataset, the counts as the second; nothing counted, nothing
// printed.
TEST_F(BillMngWin, StatisticsPrintThroughTheDialogsTemplate) {
    bill(5, "admin");
    const QString pdf = dir.filePath(QStringLiteral("count.pdf"));
    // Sends the report to a PDF in the fixture's directory, so the test can read back what would
    // have been on paper.
    dm->reportPrinter = std::make_shared<report::QtReportPrinter>(pdf);
    // The row is tied to the dialog by its class name in FrmName. Preview, ShowProgress and
    // ShowPrintDialog are 0, as nobody is there to answer a window.
    db.query(u("INSERT INTO SY_Reports (FrmName, RepTitle, ReportPath, IsDefault, Preview, CompCode, ShowProgress, "
               "ShowPrintDialog, IsSaveDB, UpdateTime) VALUES ('TM_BillNoCountDlgFrm', '票据金额统计', '', 1, 0, '', 0, "
               "0, 1, :now)"),
             {{u("now"), QDateTime::currentDateTime()}});
    TTM_BillNoCountDlgFrm d(*dm, msg);
    // Called before anything is counted. The missing file then also proves that the PDF found
    // later comes from the second call.
    d.ActPrintExecute();
    EXPECT_TRUE(msg.sawText(u("  数据为空，不能打印！  ")));
    EXPECT_FALSE(QFile::exists(pdf));
    d.cbType->setCurrentIndex(0);
    d.edFrom->setText(u("1"));
    d.edTo->setText(u("10"));
    ASSERT_TRUE(d.Count());
    // Guards the reads of row 0 further down.
    ASSERT_GT(d.cdsItems->recordCount(), 0);
    d.ActPrintExecute();
    // Fatal, since there is no text to read without the file. The collected messages are printed
    // to show why printing was refused.
    ASSERT_TRUE(QFile::exists(pdf)) << msg.texts().join(u'|').toStdString();
    // value(0) gives an empty text when the PDF has no page, so the checks below fail with a
    // message instead of indexing out of range.
    const QString text = report::test::pdfPageTexts(pdf).value(0).join(u'\n');
    EXPECT_TRUE(text.contains(u("12.50"))) << text.toStdString();
    EXPECT_TRUE(text.contains(d.cdsItems->valueAt(0, d.cdsItems->fieldIndex(u("ItemName"))).toString().trimmed()))
        << text.toStdString();
}

TEST_F(BillMngWin, ReprintAndDeleteFollowTheirRules) {
    QStringList reprinted;
    // Reprinting has its own hook, which gets the RecNo alone. It is separate from billPrinter, so
    // printed is not touched here.
    dm->billReprinter = [&](const QString& recNo) {
        reprinted << recNo;
        return true;
    };
    const int zero = bill(501, "admin", true, 0, "0");
    const int paid = bill(502, "admin");
    const int other = bill(503, "wang");
    // Amount and advance 0: asked, then nothing printed or logged.
    current(zero);
    msg.queueAnswer(MsgAnswer::Yes);
    w->ActRePrint->trigger();
    EXPECT_TRUE(msg.sawText(u("请确认打印机已经装入票号为:[501]的发票,点击\"确认\"按钮开始打印!")));
    EXPECT_TRUE(reprinted.isEmpty());
    current(other);
    // No answer is queued: another printer's bill must be refused before the question is reached.
    w->ActRePrint->trigger();
    EXPECT_TRUE(msg.sawText(u(" 您无权操作他人的票据，不能更改票号！  ")));
    current(paid);
    msg.queueAnswer(MsgAnswer::Yes);
    w->ActRePrint->trigger();
    // The list covers all three attempts, so it also shows that neither the zero bill nor wang's
    // bill was sent to the printer.
    EXPECT_EQ(reprinted, QStringList{QString::number(paid)});
    EXPECT_EQ(logs(5001008), 1);
    // 删除票据 takes the ticked unprinted rows only, after the question.
    const int a = bill(0, "", false), b = bill(0, "", false);
    tick({a, b, paid});
    // Three rows are ticked, but the question must speak of 2, since the printed bill 502 does not
    // count.
    msg.queueAnswer(MsgAnswer::Ok);
    w->actDelBill->trigger();
    EXPECT_TRUE(msg.sawText(u("  确定要删除此2笔票据信息吗？  ")));
    EXPECT_EQ(QStringList({state(a), state(b), state(paid)}).join(u' '), u("gone gone 502|p1|c0"));
    // One entry for each deleted row; the bill left alone adds none.
    EXPECT_EQ(logs(5001003), 2);
}

// ---- batch printing ----

TEST_F(BillMngWin, BatchPrintingQueuesUnprintedRowsStartsAtTheTypedNumberAndPauses) {
    // This window numbers from the WRBill counter, not from the WRInv one that the renumbering
    // test uses. It stands at 1, which is the start number the print dialog has to propose.
    vars.WRBillBegin = 1;
    vars.WRBillEnd = 1000;
    vars.WRBillCurr = 1;
    vars.CurWRInvCode = u("A");
    AppSettings(vars).SaveInvNoSet();
    QList<int> rows;
    for (int i = 0; i < 25; ++i)
        rows << bill(0, "", false, 1, "3");
    bill(600, "admin", true, 1);                  // printed: not queued, its number taken
    const int voided = bill(0, "", false, 1, "3"); // voided: not queued
    db.query(u("UPDATE TM_BillDetail SET Canceled = 1 WHERE RecNo = :r"), {{u("r"), voided}});

    TTM_BatPrintDlgFrm d(*dm, msg);
    EXPECT_FALSE(d.cbCashier->isEnabled()); // without 5001009: the operator's own bills
    d.seCount->setValue(1000);
    ASSERT_TRUE(d.Query());
    // 25 open bills, the printed 600 and the voided one. The query lists them all; the sorting out
    // happens only when the queue is built.
    ASSERT_EQ(d.cdsDetail->recordCount(), 27);
    const int sel = d.cdsDetail->fieldIndex(u("Selected"));
    // Ticks the printed and the voided row too, so that leaving them out is up to the code that
    // builds the queue.
    for (int r = 0; r < d.cdsDetail->recordCount(); ++r)
        d.cdsDetail->setValueAt(r, sel, true);
    int queued = 0;
    msg.setDialogHandler([&](QDialog& dlg) {
        auto* p = qobject_cast<TTM_BatPrintInvDlgFrm*>(&dlg);
        if (!p)
            return int(QDialog::Rejected);
        // Read while the dialog is open; the check waits until Print() has returned.
        queued = int(p->queue().size());
        EXPECT_EQ(p->seStart->value(), 1);
        // 600 belongs to the printed bill above, so the run must refuse it before any paper is
        // used. The handler then goes on with the same dialog.
        p->seStart->setValue(600);
        EXPECT_FALSE(p->run());
        EXPECT_TRUE(msg.sawText(u("票号已经使用，请重新输入！")));
        EXPECT_TRUE(printed.isEmpty());
        // Replaced before the second run, so that the test does not really wait.
        p->pause = [this](int s) { pauses << QStringLiteral("%1@%2").arg(s).arg(printed.size()); };
        p->seStart->setValue(500);
        p->seEvery->setValue(10);
        p->seWait->setValue(5);
        EXPECT_TRUE(p->run());
        return int(QDialog::Accepted);
    });
    d.Print();
    // 27 ticked rows less the printed and the voided one.
    EXPECT_EQ(queued, 25);
    EXPECT_EQ(printed.size(), 25);
    // The wait comes before a bill here, so nine are out at the first pause. The first printing in
    // the office window waits after the tenth and records 5@10.
    EXPECT_EQ(pauses, (QStringList{u("5@9"), u("5@19")})); // before the 10th and the 20th bill
    AppSettings(vars).LoadInvNoSet();
    // The recording billPrinter assigns no numbers, so the saved counter is expected at the typed
    // start 500 and not at 525.
    EXPECT_EQ(vars.WRBillCurr, 500); // the bills number from the typed start
}

TEST_F(BillMngWin, BatchPrintingStopsOnCancelAndRefusesEmptyPicksAndMissingCounters) {
    vars.WRBillBegin = 1;
    vars.WRBillEnd = 1000;
    vars.WRBillCurr = 1;
    AppSettings(vars).SaveInvNoSet();
    for (int i = 0; i < 25; ++i)
        bill(0, "", false, 1, "3");
    TTM_BatPrintDlgFrm d(*dm, msg);
    // Printing without a query must end with the hint and open no print dialog.
    d.Print();
    EXPECT_TRUE(msg.sawText(u("请查询历史记录，并选择要打印的记录！")));
    d.seCount->setValue(1000);
    ASSERT_TRUE(d.Query());
    const int sel = d.cdsDetail->fieldIndex(u("Selected"));
    for (int r = 0; r < d.cdsDetail->recordCount(); ++r)
        d.cdsDetail->setValueAt(r, sel, true);
    msg.setDialogHandler([&](QDialog& dlg) {
        auto* p = qobject_cast<TTM_BatPrintInvDlgFrm*>(&dlg);
        if (!p)
            return int(QDialog::Rejected);
        p->seWait->setValue(1);
        // run() does not return until it is done, so the pause callback is the test's way into the
        // middle of it. The answer is queued first because cancelRequested() asks for
        // confirmation.
        p->pause = [&, p](int) {
            msg.queueAnswer(MsgAnswer::Ok);
            p->cancelRequested(); // confirmed during the run
        };
        p->run();
        return p->result();
    });
    d.Print();
    // seEvery is not set in this test, so the result also depends on the dialog's own starting
    // value putting the first pause before the tenth bill.
    EXPECT_EQ(printed.size(), 9); // the run stopped before the 10th bill
    // Without a counter the remaining count is 0: nothing prints.
    printed.clear();
    // Saved again because the first run worked with the range of 1 to 1000.
    vars.WRBillEnd = 0;
    vars.WRBillCurr = 0;
    AppSettings(vars).SaveInvNoSet();
    // The query fetches the rows afresh, so the ticks are set again before the next Print().
    d.Query();
    for (int r = 0; r < d.cdsDetail->recordCount(); ++r)
        d.cdsDetail->setValueAt(r, sel, true);
    msg.setDialogHandler([&](QDialog& dlg) {
        auto* p = qobject_cast<TTM_BatPrintInvDlgFrm*>(&dlg);
        // p is null for a dialog of another class, and run() is then not called. The message
        // checked afterwards shows that the refusal was really reached.
        EXPECT_FALSE(p && p->run());
        return int(QDialog::Rejected);
    });
    d.Print();
    EXPECT_TRUE(msg.sawText(u(" 票据剩余数量不足！  ")));
    EXPECT_TRUE(printed.isEmpty());
}

// ---- void requests ----

TEST_F(BillMngWin, VoidRequestsAreEnteredAuditedAndUnaudited) {
    // The period is year times 100 plus month, so March 2024 is 202403.
    vars.CurrPeriod = vars.LoginDate.year() * 100 + vars.LoginDate.month();
    const int printedBill = bill(800, "admin");
    const int settled = bill(801, "admin");
    db.query(u("UPDATE TM_BillDetail SET Checked = 1 WHERE RecNo = :r"), {{u("r"), settled}});
    // Fills in one void request as the operator would and tells whether the dialog was accepted.
    // blank means that the number has no bill, so the offer to add it as a blank number is
    // answered with Ok.
    auto enter = [&](const char* number, bool blank) {
        TTM_BillCancelDlgFrm dlg(*dm, msg);
        dlg.EditMode = u("A");
        test::showSettled(&dlg);
        dlg.cbType->setCurrentIndex(0);
        dlg.edCode->setText(u("A"));
        dlg.edBillNo->setText(u(number));
        if (blank)
            msg.queueAnswer(MsgAnswer::Ok);
        // Runs the number check, which takes the queued answer if it has to ask. The reason is
        // entered only afterwards.
        dlg.BillNoKeyPress();
        dlg.edDesc->setText(u("打错"));
        dlg.CheckBox1->setChecked(false);
        // After a refused check the number is not in the dataset, so nothing is posted and the
        // entry counts as failed. The blank case skips this comparison.
        if (dlg.FDataSet->fieldByName(u("BillNo")).asString().trimmed() != u(number) && !blank)
            return false;
        dlg.actPostExecute();
        return dlg.result() == QDialog::Accepted;
    };
    EXPECT_TRUE(enter("900", true));
    EXPECT_TRUE(msg.sawText(u("  不存在此票号，是否增加空白票号作废？  ")));
    EXPECT_FALSE(enter("801", false));
    EXPECT_TRUE(msg.sawText(u("  此票据已经结账，不能作废！ ")));
    EXPECT_TRUE(enter("800", false)) << msg.texts().join(u'|').toStdString();
    // In order of entry: 900 first, then 800. The refused 801 must have left no row.
    const auto requests = db.query(u("SELECT BillNo, CancelType, bRecNo, Audited, CompCode FROM TM_BillCancel ORDER BY RecNo"));
    ASSERT_EQ(requests.size(), 2);
    // CancelType 0 is the request for a blank number, 1 the one for an existing bill, whose RecNo
    // is kept in bRecNo.
    EXPECT_EQ(requests[0][1].toInt(), 0);
    EXPECT_EQ(requests[1][1].toInt(), 1);
    EXPECT_EQ(requests[1][2].toInt(), printedBill);

    std::unique_ptr<TTM_BillCancelFrm> list(test::showSettled(new TTM_BillCancelFrm(*dm, msg)));
    ASSERT_EQ(list->cdsDetail->recordCount(), 2);
    const int sel = list->cdsDetail->fieldIndex(u("Selected"));
    // Used again after the list is reloaded, because the ticks belong to the rows loaded at the
    // time.
    auto tickAll = [&] {
        for (int r = 0; r < list->cdsDetail->recordCount(); ++r)
            list->cdsDetail->setValueAt(r, sel, true);
    };
    tickAll();
    // Auditing carries the requests out: bill 800 becomes voided, and a voided bill row for 900
    // comes into being, as it had none.
    list->actAuditExecute();
    EXPECT_EQ(state(printedBill), u("800|p1|c1"));
    EXPECT_EQ(db.query(u("SELECT COUNT(*) FROM TM_BillDetail WHERE BillNo = 900 AND Canceled = 1")).value(0).value(0).toInt(), 1);
    EXPECT_EQ(db.query(u("SELECT COUNT(*) FROM SY_Logs WHERE slDesc = '审核[发票作废] 票据编号:900'")).value(0).value(0).toInt(), 1);
    // The month node lists the audited requests too.
    ASSERT_TRUE(list->cdsMaster->locate(u("id"), {1}));
    // Moving cdsMaster by code is not a click in the tree, so the handler that reloads the list is
    // called by hand.
    list->dxDBTreeMasterClick();
    ASSERT_EQ(list->cdsDetail->recordCount(), 2);
    tickAll();
    // The way back has to undo both kinds: bill 800 is valid again and the row made for 900 is
    // deleted. The requests themselves stay, with Audited back at 0.
    list->actNAuditExecute();
    EXPECT_EQ(state(printedBill), u("800|p1|c0"));
    EXPECT_EQ(db.query(u("SELECT COUNT(*) FROM TM_BillDetail WHERE BillNo = 900")).value(0).value(0).toInt(), 0);
    EXPECT_EQ(db.query(u("SELECT COUNT(*) FROM TM_BillCancel WHERE Audited = 0")).value(0).value(0).toInt(), 2);
}

} // namespace
