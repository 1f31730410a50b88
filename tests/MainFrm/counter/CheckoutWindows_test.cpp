// The checkout windows headless against the in-process server on both
// backends: the checkout wizard end to end (listed, confirmed, closed once;
// a failure stays on its page), the history with audit, unaudit and the
// undo wizard that runs once, the summary sheet recording nothing, and the
// VAT list numbering ticked rows from a start number, and a lost connection
// passed on. Each ends with the money invariants.

#include "../ServerTestDb.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/counter/CheckoutFrms.h"
#include "MainFrm/counter/CounterDetailFrms.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "tests/support/MoneyFixture.h"

#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <functional>

using namespace aq;

namespace {

// Runs each test against its own server database, with an admin session, the current month opened
// and three customers who have no advance. Tests put rows in directly through db, collect and
// check out through dm's connection, and drive the windows by calling their action methods.
// Questions and modal dialogs go to msg, where a test queues answers or installs a handler
// beforehand, so nothing waits for a user. Results are then read back from the tables, not just
// from the windows, and TearDown checks the money invariants after every test, including one that
// stopped early.
class CheckoutWindows : public ::testing::Test {
protected:
    void SetUp() override {
        vars.AppPath = dir.path() + u'/';
        vars.CurUserCode = QStringLiteral("admin");
        vars.CurCompCode = QStringLiteral("00");
        dm = std::make_unique<TMainDM>(vars, msg, db.factory());
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without a
        // session.
        ASSERT_EQ(test::startAdminSession(*dm, vars), QStringLiteral("0"));
        // Has to be the month that collect() writes its rows for, which is also taken from the
        // current date.
        db.openMonthOf(QDate::currentDate());
        for (const char* c : {"K1", "K2", "K3"})
            addCustomer(QString::fromLatin1(c));
    }
    void TearDown() override { EXPECT_TRUE(test::moneyInvariantsHold(db.testDb())); }

    void addCustomer(const QString& cust) {
        db.query(QStringLiteral("INSERT INTO CM_Files (CustID, FullName, CompCode, Advance, Enabled, DelFlag) "
                                "VALUES (:c, :c, '00', 0, 1, 0)"),
                 {{QStringLiteral("c"), cust}});
    }
    // A water row of the customer collected by admin; the charge id.
    QString collect(const QString& cust, const char* amount) {
        // YearMonth is year * 100 + month, so March 2024 gives 202403. The meter number comes from
        // the customer alone, so a second call for the same customer would repeat both month and
        // meter; the tests here collect once per customer.
        db.query(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, Audited, Charged, Banked, "
                                "WRTotail, SumTotail) VALUES (:ym, :m, :c, '00', 1, 0, 0, :a, :a)"),
                 {{QStringLiteral("ym"), QDate::currentDate().year() * 100 + QDate::currentDate().month()},
                  {QStringLiteral("m"), cust + QStringLiteral("-M")},
                  {QStringLiteral("c"), cust},
                  {QStringLiteral("a"), QString::fromLatin1(amount)}});
        const QString row = db.query(QStringLiteral("SELECT MAX(RecNo) FROM RE_DATA")).value(0).value(0).toString();
        // Pays exactly the row's total, so the charge covers the whole row. The new charge id is
        // the first cell of the first result row.
        return dm->connection()
            .callProcedure(QStringLiteral("TM_RemitDATA"),
                           {QString(), QString(), cust, row, QString::fromLatin1(amount), 0, QVariant(),
                            QStringLiteral("001"), QStringLiteral("t"), QString()})
            .data.rows.value(0)
            .value(0)
            .toString();
    }
    // Returns the first cell as a number, so it also serves for reading a single value such as
    // MAX(RecNo). An empty result or a NULL reads as 0.
    int count(const char* sql) { return db.query(QString::fromLatin1(sql)).value(0).value(0).toInt(); }
    // Drives a checkout wizard through its pages to the confirmation.
    static void toLastPage(TTM_DataMoveDlgFrm& w) {
        // Yesterday to tomorrow puts a charge collected a moment ago well inside the range,
        // whatever the time of day.
        w.dxDateEdit1->setDate(QDate::currentDate().addDays(-1));
        w.dxDateEdit2->setDate(QDate::currentDate().addDays(1));
        // Three steps lead from page 0 to page 3 and no further; the fourth press is the one that
        // asks and checks out. A step that is refused leaves the wizard on an earlier page, which
        // is why callers assert step() == 3 afterwards.
        for (int i = 0; i < 3; ++i)
            w.actNextStepExecute();
    }

    QTemporaryDir dir;
    test::ServerTestDb db;
    CommonVar vars;
    ScriptedMessageSeam msg;
    // Declared last so that it is destroyed first, while the database, variables and message seam
    // it was built from still exist.
    std::unique_ptr<TMainDM> dm;
};

} // namespace

TEST_F(CheckoutWindows, TheWizardChecksOutOnceAndAFailureStaysOnItsPage) {
    collect(QStringLiteral("K1"), "30");
    collect(QStringLiteral("K2"), "12.5");
    TTM_DataMoveDlgFrm w(*dm, msg);
    w.show();
    toLastPage(w);
    ASSERT_EQ(w.step(), 3);
    EXPECT_EQ(w.cdsDetail->recordCount(), 2);
    EXPECT_EQ(w.BitBtn2->text(), QStringLiteral("开始"));
    // Cancelling the question changes nothing.
    msg.queueAnswer(MsgAnswer::Cancel);
    w.actNextStepExecute();
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Balances"), 0);
    msg.queueAnswer(MsgAnswer::Ok);
    w.actNextStepExecute();
    EXPECT_TRUE(w.finished());
    EXPECT_EQ(w.rpHeader->text(), QStringLiteral("收费结账完成"));
    EXPECT_EQ(w.BitBtn2->text(), QStringLiteral("完成"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Balances"), 1);
    // Both charges, K1 and K2, are marked as belonging to a checkout, while TM_Balances gains one
    // record for the two together.
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Details WHERE InvCreated = 1"), 2);
    // Back does nothing now; the next press only closes.
    w.actPriorStepExecute();
    EXPECT_EQ(w.step(), 3);
    // On a finished wizard the same action accepts the dialog instead of running the checkout
    // again, so the count below stays at 1.
    w.actNextStepExecute();
    EXPECT_EQ(w.result(), int(QDialog::Accepted));
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Balances"), 1);

    // A second wizard lists a new charge, then another checkout closes it
    // first: the failure is shown and the wizard stays where it was.
    collect(QStringLiteral("K3"), "8");
    TTM_DataMoveDlgFrm again(*dm, msg);
    again.show();
    // The wizard must have its list before the direct call below; listing afterwards would find
    // nothing and stop on page 0, and the late failure would not be reached.
    toLastPage(again);
    ASSERT_EQ(again.step(), 3);
    // Empty charge ids set no limits, so this closes what is still open between today and
    // tomorrow, which is K3's charge.
    dm->connection().callProcedure(QStringLiteral("TM_GetBalances"),
                                   {QString(), QDate::currentDate().toString(Qt::ISODate),
                                    QDate::currentDate().addDays(1).toString(Qt::ISODate), QStringLiteral("00"), QString(),
                                    QString(), QString(), 1});
    // Clearing first makes sure the refusal looked for below comes from this step and not from an
    // earlier one.
    msg.clear();
    msg.queueAnswer(MsgAnswer::Ok);
    again.actNextStepExecute();
    EXPECT_FALSE(again.finished());
    EXPECT_EQ(again.step(), 3);
    EXPECT_EQ(again.BitBtn2->text(), QStringLiteral("开始"));
    EXPECT_TRUE(msg.texts().join(u'|').contains(QStringLiteral("未找到相关缴费记录"))) << msg.texts().join(u'|').toStdString();
    // One record from the first wizard and one from the direct call; the failed attempt added
    // none.
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Balances"), 2);

    // Nothing left: the first page says so and stays.
    TTM_DataMoveDlgFrm empty(*dm, msg);
    empty.show();
    msg.clear();
    // A single step is enough here, since the lookup already happens on leaving the first page.
    empty.actNextStepExecute();
    EXPECT_EQ(empty.step(), 0);
    EXPECT_TRUE(msg.sawText(QStringLiteral("未找到相关缴费记录，请检查输入查询条件!")));
}

TEST_F(CheckoutWindows, HistoryAuditsUnauditsAndUndoesOnce) {
    collect(QStringLiteral("K1"), "30");
    dm->connection().callProcedure(QStringLiteral("TM_GetBalances"),
                                   {QString(), QDate::currentDate().toString(Qt::ISODate),
                                    QDate::currentDate().addDays(1).toString(Qt::ISODate), QStringLiteral("00"), QString(),
                                    QString(), QString(), 1});
    TTM_CheckFrm list(*dm, msg);
    list.show();
    // Lets the events posted by show() run before the list's contents are checked.
    QCoreApplication::processEvents();
    ASSERT_TRUE(list.cdsDetail->isActive());
    ASSERT_EQ(list.cdsDetail->recordCount(), 1);
    // Undo is offered only while the record is unaudited: it is enabled here, disabled after the
    // audit and enabled again after the unaudit.
    EXPECT_TRUE(list.ActRestore->isEnabled());
    // Looked up once and used again after the reloads below, so it relies on the list keeping its
    // column order.
    const int sel = list.cdsDetail->fieldIndex(QStringLiteral("Selected"));
    // Nothing ticked.
    msg.clear();
    list.actAuditExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("数据集为空，不能进行此操作。")));
    // Audit the ticked record: logged, and it offers only unaudit.
    list.listUnaudited();
    list.cdsDetail->setValueAt(0, sel, true);
    list.actAuditExecute();
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Balances WHERE Audited = 1"), 1);
    // The trailing % leaves the rest of the log text open; only the action and the cashier are
    // fixed.
    EXPECT_EQ(db.query(QStringLiteral("SELECT COUNT(*) FROM SY_Logs WHERE slDesc LIKE :p"),
                       {{QStringLiteral("p"), QStringLiteral("结帐后财务审核[结账历史] 收费员:admin%")}})
                  .value(0)
                  .value(0)
                  .toInt(),
              1);
    // The list now shows the month (an audited record is not unaudited).
    list.reload(QDate::currentDate().year(), QDate::currentDate().month(), 0);
    ASSERT_EQ(list.cdsDetail->recordCount(), 1);
    EXPECT_FALSE(list.ActRestore->isEnabled());
    EXPECT_TRUE(list.actNAudit->isVisible());
    // The list has been read again since the audit, so the record needs a new tick before it can
    // be unaudited.
    list.cdsDetail->setValueAt(0, sel, true);
    list.actNAuditExecute();
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Balances WHERE Audited = 1"), 0);
    list.reload(QDate::currentDate().year(), QDate::currentDate().month(), 0);
    ASSERT_TRUE(list.ActRestore->isEnabled());

    // The undo wizard runs once: back and next afterwards change nothing.
    int runs = 0;
    // Stands in for the user while ActRestoreExecute() has the undo wizard open. Any other dialog
    // is rejected without counting, so the check on runs also fails if the wrong one appears.
    msg.setDialogHandler([&](QDialog& d) {
        auto* w = qobject_cast<TTM_DataRestoreDlgFrm*>(&d);
        if (!w)
            return int(QDialog::Rejected);
        w->show();
        EXPECT_EQ(w->edBeginID->text(), QString());
        // Unlike the checkout wizard, which needs a fourth press, this one has done its work after
        // the third step.
        for (int i = 0; i < 3; ++i)
            w->actNextStepExecute();
        EXPECT_TRUE(w->finished());
        w->actPriorStepExecute();
        EXPECT_EQ(w->step(), 3);
        ++runs;
        // This press only closes the wizard; its result is then handed back as the dialog's own.
        w->actNextStepExecute();
        return w->result();
    });
    list.ActRestoreExecute();
    EXPECT_EQ(runs, 1);
    // Printing wants ticked records.
    list.reload(0, 0, 0);
    msg.clear();
    list.actPrintExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("未选择要打印的记录，请选择要打印的记录！")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Balances"), 0);
    // Undoing the checkout also releases its charge, which can then be checked out again.
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Details WHERE InvCreated = 1"), 0);
}

// A lost connection is not a refusal: the history's reads pass it on to the
// main window (which ends the program) instead of showing it as an error.
TEST_F(CheckoutWindows, HistoryPassesALostConnectionOn) {
    TTM_CheckFrm list(*dm, msg);
    list.show();
    // Whatever show() posted has to run while the session still exists, otherwise the loss could
    // surface here instead of in the reads below.
    QCoreApplication::processEvents();
    // Removing the online entry makes the server treat the session as gone, so the next call
    // through dm raises ConnectionLost.
    db.query(QStringLiteral("DELETE FROM SY_Online"));
    // The reads are kept as functions so that each runs inside its own EXPECT_THROW; one that
    // fails to throw does not keep the others from being tried.
    const std::pair<const char*, std::function<void()>> reads[] = {
        {"date tree", [&] { list.ActListExecute(); }},
        {"records", [&] { list.listUnaudited(); }},
        {"records of a month", [&] { list.reload(QDate::currentDate().year(), QDate::currentDate().month(), 0); }}};
    for (const auto& [what, read] : reads) {
        // Adds the name of the read to a failure message, since the three share the same
        // assertions.
        SCOPED_TRACE(what);
        msg.clear();
        EXPECT_THROW(read(), ConnectionLost);
        EXPECT_TRUE(msg.shown().isEmpty());
    }
}

TEST_F(CheckoutWindows, SummarySheetRecordsNothing) {
    collect(QStringLiteral("K1"), "30");
    collect(QStringLiteral("K2"), "12.5");
    // A deposit taken and paid out again: in and out of the advance.
    for (const char* paid : {"20", "-20"})
        dm->connection().callProcedure(QStringLiteral("TM_RemitDATA"),
                                       {QString(), QString(), QStringLiteral("K1"), QString(),
                                        QVariant::fromValue(Decimal::fromString(QString::fromLatin1(paid))), 0,
                                        QVariant(), QStringLiteral("005"), QStringLiteral("t"), QString()});
    TTM_CheckDlgFrm sheet(*dm, msg);
    // Mode A sums up a cashier's collections over a date range; mode Q, used further down, shows
    // the checkout record named by ViewRecNo.
    sheet.EditMode = QStringLiteral("A");
    sheet.SumUser = QStringLiteral("admin");
    sheet.SumBeginDate = QDate::currentDate().addDays(-30).toString(Qt::ISODate);
    sheet.SumEndDate = QDate::currentDate().toString(Qt::ISODate);
    ASSERT_TRUE(sheet.loadSummary());
    EXPECT_TRUE(sheet.Sheet->toPlainText().contains(QStringLiteral("42.50"))) << sheet.Sheet->toPlainText().toStdString();
    // The two deposits cancel out but must still appear as 20.00 in and 20.00 out, while the total
    // stays at 30 + 12.5 = 42.50. The HTML is searched rather than the plain text so that each
    // amount is tied to its own label.
    for (const char* line : {"本期预存</td><td align=right>20.00", "预存支出(含退款)</td><td align=right>20.00",
                             "总计金额</td><td align=right>42.50"})
        EXPECT_TRUE(sheet.sheetHtml().contains(QString::fromUtf8(line))) << line;
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Balances"), 0);
    // A record's sheet shows what the checkout recorded.
    dm->connection().callProcedure(QStringLiteral("TM_GetBalances"),
                                   {QString(), QDate::currentDate().toString(Qt::ISODate),
                                    QDate::currentDate().addDays(1).toString(Qt::ISODate), QStringLiteral("00"), QString(),
                                    QString(), QString(), 1});
    TTM_CheckDlgFrm view(*dm, msg);
    view.EditMode = QStringLiteral("Q");
    // Only one checkout exists at this point, so the highest RecNo is the one just made.
    view.ViewRecNo = count("SELECT MAX(RecNo) FROM TM_Balances");
    ASSERT_TRUE(view.loadSummary());
    EXPECT_TRUE(view.Sheet->toPlainText().contains(QStringLiteral("42.50")));
}

TEST_F(CheckoutWindows, VatListNumbersTickedRowsFromAStartNumber) {
    // None of the range is used yet: the next number is 5001 and 5100 - 5001 + 1 = 100 remain.
    db.query(QStringLiteral("INSERT INTO TM_VATNO (CompCode, bZZInvNo, eZZInvNo, cZZInvNo, iZZCount) "
                            "VALUES ('00', 5001, 5100, 5001, 100)"));
    for (const char* c : {"K1", "K2", "K3"}) {
        const QString id = collect(QString::fromLatin1(c), "10");
        // Number 0 with Printed 0 is the state of a bill still waiting for its number; collect()
        // creates no bill row, so the test adds one per charge.
        db.query(QStringLiteral("INSERT INTO TM_BillDetail (ChargeID, BillType, CompCode, SumTotail, BillNo, Printed, "
                                "Canceled, Checked, ChargeUser, ChargeDate, CustID) VALUES (:id, 2, '00', 10, 0, 0, 0, 0, "
                                "'admin', :d, :c)"),
                 {{QStringLiteral("id"), id}, {QStringLiteral("d"), QDateTime::currentDateTime()},
                  {QStringLiteral("c"), QString::fromLatin1(c)}});
    }
    TTM_VATInvDetailDlgFrm list(*dm, msg);
    list.preset(QDate::currentDate().addDays(-1), QDate::currentDate(), QStringLiteral("admin"));
    list.show();
    ASSERT_TRUE(list.Query());
    ASSERT_EQ(list.cdsDetail->recordCount(), 3);
    msg.clear();
    list.ActEditNoExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("请选择要补票号的记录")));
    const int sel = list.cdsDetail->fieldIndex(QStringLiteral("Selected"));
    for (int r = 0; r < 3; ++r)
        list.cdsDetail->setValueAt(r, sel, true);
    msg.setDialogHandler([&](QDialog& d) {
        auto* n = qobject_cast<TTM_VATEditInvNoDlgFrm*>(&d);
        if (!n)
            return int(QDialog::Rejected);
        // The dialog proposes the next free number of the company's range.
        EXPECT_EQ(n->edInvNo->text(), QStringLiteral("5001"));
        n->edInvNo->setText(QStringLiteral("0"));
        n->BitBtn1Click(); // refused: a number of 0
        // A dialog that has not been closed still has result 0, so this shows that the refused
        // number left it open for another try.
        EXPECT_EQ(n->result(), 0);
        n->edInvNo->setText(QStringLiteral("5001"));
        n->BitBtn1Click();
        return n->result();
    });
    list.ActEditNoExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("  新票号不能为\"0\",请输入正确认的发票号码！！")));
    EXPECT_EQ(list.recorded(), 3);
    const QVariantList numbers = db.query(QStringLiteral("SELECT MIN(BillNo), MAX(BillNo), COUNT(DISTINCT BillNo) "
                                                         "FROM TM_BillDetail WHERE BillType = 2 AND Printed = 1"))
                                     .value(0);
    // Three different whole numbers with 5001 as the lowest and 5003 as the highest can only be
    // consecutive, without gap or repeat.
    EXPECT_EQ(numbers.value(0).toInt(), 5001);
    EXPECT_EQ(numbers.value(1).toInt(), 5003);
    EXPECT_EQ(numbers.value(2).toInt(), 3);
    // The counter moves past the numbers given out: 5001 + 3 = 5004.
    EXPECT_EQ(count("SELECT cZZInvNo FROM TM_VATNO WHERE CompCode = '00'"), 5004);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SY_Logs WHERE slFunCode = 5017"), 3);
}

TEST_F(CheckoutWindows, TierDetailShowsTheMonthRow) {
    // The dialog is filled from this map alone, without a query. The key wrprice2 differs in case
    // from the field WRPrice2 on purpose of the check below: names are matched regardless of case.
    const QVariantMap row{{QStringLiteral("PNumber"), 4},
                          {QStringLiteral("WRTon1"), 10},
                          {QStringLiteral("wrprice2"), QVariant::fromValue(Decimal::fromString(QStringLiteral("3.45")))},
                          {QStringLiteral("WRTotail1"), QVariant::fromValue(Decimal::fromString(QStringLiteral("28.5")))},
                          {QStringLiteral("SumTotail"), QVariant::fromValue(Decimal::fromString(QStringLiteral("62")))}};
    TTM_WRLevelsDlgFrm d(row);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("阶梯水费明细"));
    EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("PNumber"))->text(), QStringLiteral("4"));
    // Prices are shown with four decimals, amounts with two, and the head count as a plain number.
    EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("WRPrice2"))->text(), QStringLiteral("3.4500"));
    EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("WRTotail1"))->text(), QStringLiteral("28.50"));
    EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("SumTotail"))->text(), QStringLiteral("62.00"));
    // A column absent from the row leaves its field empty rather than showing a zero.
    EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("PRTon3"))->text(), QString());
}

TEST_F(CheckoutWindows, DetailListsListTheCashiersCollections) {
    collect(QStringLiteral("K1"), "30");
    TTM_WRDetailDlgFrm water(*dm, msg);
    water.preset(QDate::currentDate(), QDate::currentDate().addDays(1), QStringLiteral("admin"));
    water.show();
    ASSERT_TRUE(water.Query());
    ASSERT_EQ(water.cdsDetail->recordCount(), 1);
    const int columns = water.dxDBGrid1->columnCount();
    ASSERT_TRUE(water.Query()); // a second query adds no columns
    EXPECT_EQ(water.dxDBGrid1->columnCount(), columns);
    EXPECT_EQ(water.cdsDetail->fieldByName(QStringLiteral("WRTotail")).value().value<Decimal>().toString(2),
              QStringLiteral("30.00"));
    // Trimmed so that padding of the code by a database column does not matter.
    EXPECT_EQ(water.cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed(), QStringLiteral("K1"));
    TTM_WRInvDetailDlgFrm bills(*dm, msg);
    bills.preset(QDate::currentDate(), QDate::currentDate().addDays(1), QStringLiteral("admin"));
    ASSERT_TRUE(bills.Query());
    // The charge above has no bill row, so the list is empty, yet the query succeeds and its
    // columns are still defined.
    EXPECT_EQ(bills.cdsDetail->recordCount(), 0);
    EXPECT_GE(bills.cdsDetail->fieldIndex(QStringLiteral("收费流水号")), 0);
}

TEST_F(CheckoutWindows, TheCountersMenuOpensTheViewsWithTheirPresets) {
    vars.LoginDate = QDate::currentDate();
    QStringList opened;
    msg.setDialogHandler([&](QDialog& d) {
        // The cast to the common base class lets one branch check every detail list: yesterday to
        // today, the current cashier, and a query already run once by the time the dialog is
        // handed over.
        if (auto* l = qobject_cast<TTM_DetailListDlgFrm*>(&d)) {
            EXPECT_EQ(l->dxDateEdit1->date(), QDate::currentDate().addDays(-1));
            EXPECT_EQ(l->dxDateEdit2->date(), QDate::currentDate());
            EXPECT_EQ(l->cashier(), QStringLiteral("admin"));
            EXPECT_EQ(l->queries(), 1);
        } else if (auto* s = qobject_cast<TTM_CheckDlgFrm*>(&d)) {
            EXPECT_EQ(s->SumBeginDate, QDate::currentDate().addDays(-30).toString(Qt::ISODate));
            EXPECT_EQ(s->SumUser, QStringLiteral("admin"));
        }
        // Recorded for dialogs of any type, so the comparison below also catches an unexpected
        // window or a wrong order.
        opened << d.objectName();
        return int(QDialog::Rejected);
    });
    // True means that the entry was recognised and its view opened, not that the dialog was
    // accepted, since the handler rejects each one.
    for (const char* entry : {"查看结账汇总表", "水费收费明细", "环卫收费明细", "水费发票明细", "行政票据明细", "增值税票明细"})
        EXPECT_TRUE(openCounterView(*dm, msg, nullptr, QString::fromUtf8(entry))) << entry;
    EXPECT_EQ(opened, (QStringList{QStringLiteral("TM_CheckDlgFrm"), QStringLiteral("TM_WRDetailDlgFrm"),
                                   QStringLiteral("TM_WSDetailDlgFrm"), QStringLiteral("TM_WRInvDetailDlgFrm"),
                                   QStringLiteral("TM_PRInvDetailDlgFrm"), QStringLiteral("TM_VATInvDetailDlgFrm")}));
    // An entry that belongs to none of these views returns false, which lets the caller tell it
    // apart.
    EXPECT_FALSE(openCounterView(*dm, msg, nullptr, QStringLiteral("票据号码统计")));
}
