// The late-fee dialog and the arrears picker end to end against the
// in-process server on both backends: a typed customer wins over ticked
// books; books are run row by row with their log lines; charged, unissued
// and held rows are never passed; a failing row shows the server's text and
// the run goes on; Cancel stops after the current row; re-entrant clicks do
// nothing. The picker joins its ticked rows in list order, refuses an empty
// pick and keeps a quote in the number a value. Money invariants hold after
// every run.

#include "../customers/CustFilesFixture.h"
#include "MainFrm/charges/TCH_WRQueryDlgFrm.h"
#include "MainFrm/charges/TRE_CalcWRLFDlgFrm.h"
#include "platform/grid/DBGrid.h"
#include "platform/money/Exact.h"
#include "tests/support/MoneyFixture.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

using namespace aq;
using test::CustFiles;

namespace {

class LateFeeWindows : public CustFiles {
protected:
    void SetUp() override {
        CustFiles::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Open periods around the business date (the database's today).
        const QDate today = QDate::currentDate();
        const QDate first(today.year(), today.month(), 1);
        const QVariantMap window{{QStringLiteral("b"), first.startOfDay()},
                                 {QStringLiteral("e"), first.addMonths(1).addDays(-1).startOfDay()},
                                 {QStringLiteral("ym"), first.year() * 100 + first.month()}};
        db.query(QStringLiteral("UPDATE SY_MonthCheck SET BeginDate = :b, EndDate = :e, YearMonth = :ym"), window);
        if (count("SELECT COUNT(*) FROM SY_MonthCheck WHERE CompCode = '00'") == 0)
            db.query(QStringLiteral("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, BeginDate, EndDate, IsStart, "
                                    "IsCheck, BackDesc) VALUES ('00', 2026, :ym, :b, :e, 1, 0, '')"),
                     window);
        db.query(QStringLiteral("UPDATE SY_MonthCheck SET BeginDate = :b, EndDate = :e, YearMonth = :ym, IsStart = 1, "
                                "IsCheck = 0"),
                 window);
        run("INSERT INTO CH_LateFees (LFCode, LFName, CalcType, CalcRatio, CalcPrice, IncCalc, MinTotail, MaxTotail, "
            "BeginType, BeginDay, EndType, LFScale) VALUES ('D05', '日千分之五', 0, 0.5, 0, 0, 0, 0, 2, 1, 0, 2)");
        run("UPDATE CH_WRKinds SET WRLFCode = 'D05'");
        addCustomer("C1", "00", "03-001");
        addCustomer("C2", "00", "03-001");
        addCustomer("C3", "01", "01-01");
    }
    void addCustomer(const char* cust, const char* company, const char* book) {
        db.query(QStringLiteral("INSERT INTO CM_Files (CustID, FullName, Address, CompCode, AreaBook, Advance, Enabled, "
                                "DelFlag) VALUES (:c, :n, :a, :co, :b, 0, 1, 0)"),
                 {{QStringLiteral("c"), QString::fromLatin1(cust)},
                  {QStringLiteral("n"), QStringLiteral("用户") + QString::fromLatin1(cust)},
                  {QStringLiteral("a"), QStringLiteral("中山路%1号").arg(QString::fromLatin1(cust))},
                  {QStringLiteral("co"), QString::fromLatin1(company)},
                  {QStringLiteral("b"), QString::fromLatin1(book)}});
    }
    // An issued row read on 2026-03-01 (Audited as given, no reading date with `noDate`).
    int addRow(const char* cust, const char* company, const char* amount, int audited = 1, int yearMonth = 202603,
               bool noDate = false) {
        db.query(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, Audited, Charged, Banked, "
                                "ThisDate, WRCode, WRTotail, SumTotail) VALUES (:ym, :m, :c, :co, :au, 0, 0, :d, 'W1', "
                                ":a, :a)"),
                 {{QStringLiteral("ym"), yearMonth},
                  {QStringLiteral("m"), QString::fromLatin1(cust) + QStringLiteral("-01")},
                  {QStringLiteral("c"), QString::fromLatin1(cust)},
                  {QStringLiteral("co"), QString::fromLatin1(company)},
                  {QStringLiteral("au"), audited},
                  {QStringLiteral("d"), noDate ? QVariant(QMetaType::fromType<QDateTime>()) : QVariant(QDateTime(QDate(2026, 3, 1), QTime()))},
                  {QStringLiteral("a"), test::money(amount)}});
        return scalar(QStringLiteral("SELECT MAX(RecNo) FROM RE_DATA")).toInt();
    }
    QString lateFee(int recNo) {
        return test::exactText(
            scalar(QStringLiteral("SELECT WRLFTotail FROM RE_DATA WHERE RecNo = :r"), {{QStringLiteral("r"), recNo}}));
    }
    bool touched(int recNo) {
        return !scalar(QStringLiteral("SELECT LFDate FROM RE_DATA WHERE RecNo = :r"), {{QStringLiteral("r"), recNo}}).isNull();
    }
    int logs(const QString& like) {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Logs WHERE slDesc LIKE :p"), {{QStringLiteral("p"), like}}).toInt();
    }
    std::unique_ptr<TRE_CalcWRLFDlgFrm> dialog() {
        auto dlg = std::make_unique<TRE_CalcWRLFDlgFrm>(*dm, msg);
        test::showSettled(dlg.get());
        dlg->dtEndDate->setDate(QDate(2026, 3, 11));
        return dlg;
    }
    void expectInvariants() { EXPECT_MONEY_INVARIANTS(db.testDb()); }
};

} // namespace

TEST_F(LateFeeWindows, BooksRunRowByRowAndPassOnlyEligibleRows) {
    const int a = addRow("C1", "00", "100");
    const int b = addRow("C1", "00", "40");
    const int c = addRow("C2", "00", "100");
    const int unissued = addRow("C2", "00", "100", 0);
    const int held = addRow("C1", "00", "100");
    run("INSERT INTO BK_History (CompCode, CustID, Succeed, HoldRef) VALUES ('00', 'C1', '0', 'H1')");
    db.query(QStringLiteral("UPDATE RE_DATA SET Banked = 1, HoldRef = 'H1' WHERE RecNo = :r"), {{QStringLiteral("r"), held}});
    const int charged = addRow("C2", "00", "30");
    dm->connection().callProcedure(QStringLiteral("TM_RemitDATA"),
                                   {QString(), QString(), QStringLiteral("C2"), QString::number(charged),
                                    QStringLiteral("30"), 0, QVariant(), QStringLiteral("001"), QString(), QString()});

    auto dlg = dialog();
    EXPECT_EQ(dlg->dtEndDate->date(), QDate(2026, 3, 11));
    EXPECT_FALSE(dlg->cbCalcType->isVisible());
    EXPECT_EQ(dlg->lblBook->text(), QStringLiteral("准备就绪......"));
    ASSERT_EQ(dlg->cdsAreaBook->recordCount(), 3); // the cache file's books
    // 全选 then 反选 leaves nothing ticked: " 请选择区册!  " and no call.
    dlg->CheckBox1->click();
    dlg->N2->trigger();
    dlg->BitBtn1Click();
    EXPECT_TRUE(msg.sawText(QStringLiteral(" 请选择区册!  ")));
    EXPECT_EQ(logs(QStringLiteral("计算滞纳金%")), 0);

    dlg->tick(QStringLiteral("03-001"), true); // three eligible rows
    dlg->tick(QStringLiteral("01-01"), true);  // none
    QStringList bookTexts;
    dlg->onRow = [&](int, int) { bookTexts << dlg->lblBook->text(); };
    dlg->BitBtn1Click();
    EXPECT_EQ(logs(QStringLiteral("计算滞纳金:记录号:[%],用户编号:[%]")), 3);
    EXPECT_EQ(logs(QStringLiteral("计算滞纳金:记录号:[%1],用户编号:[C1]").arg(a)), 1);
    EXPECT_EQ(logs(QStringLiteral("计算滞纳金:区册号[%]")), 2);
    EXPECT_EQ(logs(QStringLiteral("计算滞纳金:区册号[01-01]")), 1);
    EXPECT_EQ(bookTexts.value(0), QStringLiteral("正在计算:[中区一册]的滞纳金,第[2]册/共[2]册"));
    EXPECT_EQ(lateFee(a), QStringLiteral("5"));
    EXPECT_EQ(lateFee(b), QStringLiteral("2"));
    EXPECT_EQ(lateFee(c), QStringLiteral("5"));
    for (int never : {unissued, held, charged})
        EXPECT_FALSE(touched(never)) << never;
    EXPECT_TRUE(msg.sawText(QStringLiteral("   批量处理数据完成!  ")));
    EXPECT_EQ(dlg->BitBtn1->text(), QStringLiteral("完成"));
    EXPECT_EQ(dlg->ProgressBar1->value(), 100);
    EXPECT_EQ(dlg->lblRow->text(), QStringLiteral("批量处理数据完成。"));
    EXPECT_TRUE(dlg->Finished);
    dlg->BitBtn1Click();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    expectInvariants();
}

TEST_F(LateFeeWindows, ATypedCustomerWinsAndIsToldDoneOnlyAfterSuccess) {
    const int a = addRow("C1", "00", "100");
    const int other = addRow("C2", "00", "100");
    auto dlg = dialog();
    dlg->tickAll(true);
    dlg->edCustID->setText(QStringLiteral(" C1 "));
    dlg->BitBtn1Click();
    EXPECT_TRUE(msg.sawText(QStringLiteral(" 计算滞纳金:用户编号[C1]完成!  ")));
    EXPECT_EQ(logs(QStringLiteral("计算滞纳金:用户编号[C1]")), 1);
    EXPECT_EQ(logs(QStringLiteral("计算滞纳金:记录号%")), 0); // the books were not used
    EXPECT_EQ(logs(QStringLiteral("计算滞纳金:区册号%")), 0);
    EXPECT_EQ(lateFee(a), QStringLiteral("5"));
    EXPECT_FALSE(touched(other));
    EXPECT_NE(dlg->BitBtn1->text(), QStringLiteral("完成"));
    // An unknown number (holding a quote) shows the server's text, no 完成 and no log line.
    msg.clear();
    dlg->edCustID->setText(QStringLiteral("X'9"));
    dlg->BitBtn1Click();
    EXPECT_TRUE(msg.texts().join(u'|').contains(QStringLiteral("未找到编号为：X'9的用户资料"))) << msg.texts().join(u'|').toStdString();
    EXPECT_FALSE(msg.texts().join(u'|').contains(QStringLiteral("完成")));
    EXPECT_EQ(logs(QStringLiteral("计算滞纳金:用户编号[X'9]")), 0);
    expectInvariants();
}

TEST_F(LateFeeWindows, AFailingRowIsShownAndTheRunGoesOnCancelStopsAfterTheRow) {
    const int bad = addRow("C1", "00", "100", 1, 202603, true); // no reading date: refused
    const int good = addRow("C1", "00", "100");
    const int third = addRow("C2", "00", "100");
    {
        auto dlg = dialog();
        dlg->tick(QStringLiteral("03-001"), true);
        dlg->Stop = true; // left over from an earlier run: a new run clears it
        int reentered = 0;
        dlg->onRow = [&](int, int row) {
            if (row == 0) {
                dlg->BitBtn1Click(); // a click while the run goes on does nothing
                ++reentered;
            }
        };
        dlg->BitBtn1Click();
        EXPECT_EQ(reentered, 1);
        EXPECT_TRUE(msg.texts().join(u'|').contains(QStringLiteral("记录[%1]没有抄表日期,不能计算滞纳金!").arg(bad)))
            << msg.texts().join(u'|').toStdString();
        EXPECT_EQ(logs(QStringLiteral("计算滞纳金:记录号:[%1]%").arg(bad)), 0);
        EXPECT_EQ(logs(QStringLiteral("计算滞纳金:记录号:[%]")), 2);
        EXPECT_EQ(lateFee(good), QStringLiteral("5"));
        EXPECT_EQ(lateFee(third), QStringLiteral("5"));
    }
    run("DELETE FROM SY_Logs");
    msg.clear();
    {
        // Cancel while the second row is about to run: OK stops the run there.
        auto dlg = dialog();
        dlg->dtEndDate->setDate(QDate(2026, 3, 21));
        dlg->tick(QStringLiteral("03-001"), true);
        dlg->onRow = [&](int, int row) {
            if (row == 1) {
                msg.queueAnswer(MsgAnswer::Ok);
                dlg->BitBtn2Click();
            }
        };
        dlg->BitBtn1Click();
        EXPECT_TRUE(msg.sawText(QStringLiteral("确定要取消本次操作吗?")));
        EXPECT_EQ(logs(QStringLiteral("计算滞纳金:记录号:[%]")), 0); // the first row (no date) failed, then the stop
        EXPECT_EQ(logs(QStringLiteral("计算滞纳金:区册号[03-001]")), 1);
        EXPECT_EQ(lateFee(good), QStringLiteral("5")); // not run again
        EXPECT_TRUE(msg.sawText(QStringLiteral("   批量处理数据完成!  ")));
        EXPECT_EQ(dlg->BitBtn1->text(), QStringLiteral("完成"));
        // Without a run, 取消 closes.
        dlg->BitBtn2Click();
        EXPECT_EQ(dlg->result(), QDialog::Rejected);
    }
    expectInvariants();
}

TEST_F(LateFeeWindows, ArrearsPickerJoinsTicksInListOrderAndRefusesAnEmptyPick) {
    run("UPDATE SY_Params SET aToll1 = 1, aName1 = '水资源费', wPriceScale = 3");
    dm->SY_Params->close();
    dm->SY_Params->open();
    const int a = addRow("C1", "00", "100", 1, 202601);
    const int b = addRow("C1", "00", "40", 1, 202602);
    const int c = addRow("C1", "00", "10", 1, 202603);
    addRow("C1", "00", "10", 0); // not issued: not listed
    TCH_WRQueryDlgFrm dlg(*dm, msg);
    test::showSettled(&dlg);
    dlg.edCustID->setText(QStringLiteral(" C1 "));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(dlg.edCustID, &enter);
    EXPECT_EQ(dlg.queries(), 1);
    ASSERT_EQ(dlg.cdsDetail->recordCount(), 3);
    EXPECT_EQ(dlg.edFullName->text(), QStringLiteral("用户C1"));
    EXPECT_TRUE(dlg.dxDBGrid1->band(5).visible);
    EXPECT_EQ(dlg.dxDBGrid1->band(5).caption, QStringLiteral("水资源费"));
    EXPECT_FALSE(dlg.dxDBGrid1->band(6).visible);

    // Nothing ticked: refused, the dialog stays.
    dlg.BitBtn1Click();
    EXPECT_TRUE(msg.sawText(QStringLiteral(" 未选择任何欠费记录！  ")));
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    // Ticked c then a: list order wins.
    const int sel = dlg.cdsDetail->fieldIndex(QStringLiteral("Selected"));
    dlg.cdsDetail->setValueAt(2, sel, true);
    dlg.cdsDetail->setValueAt(0, sel, true);
    dlg.BitBtn1Click();
    EXPECT_EQ(dlg.PickedRecNos, QStringLiteral("%1,%2").arg(a).arg(c));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Single pick ignores the ticks and takes the row under the cursor.
    dlg.setResult(0);
    dlg.MultiPick = false;
    dlg.cdsDetail->first();
    dlg.cdsDetail->next();
    dlg.BitBtn1Click();
    EXPECT_EQ(dlg.PickedRecNos, QString::number(b));
    // A number holding a quote is a value: an empty list, and single pick on it is refused.
    msg.clear();
    dlg.setResult(0);
    dlg.edCustID->setText(QStringLiteral("C1' OR '1'='1"));
    EXPECT_TRUE(dlg.Query());
    EXPECT_EQ(dlg.cdsDetail->recordCount(), 0);
    dlg.BitBtn1Click();
    EXPECT_TRUE(msg.sawText(QStringLiteral(" 未选择任何欠费记录！  ")));
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    // A refused query is shown and leaves the list closed.
    msg.clear();
    dlg.edCustID->setText(QStringLiteral("1234567890123456789"));
    EXPECT_FALSE(dlg.Query());
    EXPECT_FALSE(dlg.cdsDetail->isActive());
    EXPECT_TRUE(msg.texts().join(u'|').contains(QStringLiteral("错误原因：用户编号[1234567890123456789]超过18位!")))
        << msg.texts().join(u'|').toStdString();
    expectInvariants();
}

TEST_F(LateFeeWindows, DataModuleLookupsTakeTheRowsCompany) {
    run("UPDATE CH_PRKinds SET PRLFCode1 = 'D05' WHERE CompCode = '00'");
    EXPECT_EQ(dm->GetWRLFCode(QStringLiteral("W1"), QStringLiteral("00")), QStringLiteral("D05"));
    EXPECT_EQ(dm->GetPRLFCode(QStringLiteral("P1"), QStringLiteral("00")), QStringLiteral("D05"));
    EXPECT_EQ(dm->GetPRLFCode(QStringLiteral("P1"), QStringLiteral("01")), QString()); // 01's P1 names none
    EXPECT_EQ(dm->GetLateDays(QStringLiteral("D05"), QStringLiteral("2026-03-01"), QStringLiteral("2026-03-11"),
                              QStringLiteral("00")),
              10);
    EXPECT_EQ(dm->GetLateFees(QStringLiteral("D05"), QStringLiteral("2026-03-01"), QStringLiteral("2026-03-11"),
                              Decimal(100), QStringLiteral("00")),
              Decimal(5));
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
}
