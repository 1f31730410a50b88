// The charge history, the red-letter wizard and the refund dialog end to end,
// headless, against the in-process server on both backends: the history
// changes a pay kind and returns a charge (refreshing its list), the wizard
// reverses the ticked charges once and then only closes, the refund dialog
// checks its amounts and keeps a refused record open. Money invariants hold
// after every case.

#include "../customers/CustFilesFixture.h"
#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/counter/TM_HistoryFrm.h"
#include "MainFrm/counter/TM_ReFoundFrm.h"
#include "MainFrm/counter/TM_UnpayDlgFrm.h"
#include "platform/grid/DBGrid.h"
#include "platform/money/Exact.h"
#include "tests/support/MoneyFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

using namespace aq;
using test::CustFiles;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

class FollowUpWindows : public CustFiles {
protected:
    void SetUp() override {
        CustFiles::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const QDate today = QDate::currentDate();
        const QDate first(today.year(), today.month(), 1);
        const QVariantMap window{{u("b"), first.startOfDay()},
                                 {u("e"), first.addMonths(1).addDays(-1).startOfDay()},
                                 {u("ym"), first.year() * 100 + first.month()}};
        if (count("SELECT COUNT(*) FROM SY_MonthCheck WHERE CompCode = '00'") == 0)
            db.query(u("INSERT INTO SY_MonthCheck (CompCode, Year, YearMonth, BeginDate, EndDate, IsStart, IsCheck, "
                       "BackDesc) VALUES ('00', 2026, :ym, :b, :e, 1, 0, '')"),
                     window);
        db.query(u("UPDATE SY_MonthCheck SET BeginDate = :b, EndDate = :e, YearMonth = :ym, IsStart = 1, IsCheck = 0"),
                 window);
        for (const char* c : {"C1", "C2"}) {
            db.query(u("INSERT INTO CM_Files (CustID, FullName, Address, CompCode, AreaBook, Advance, Enabled, DelFlag) "
                       "VALUES (:c, :n, '中山路1号', '00', '03-001', 0, 1, 0)"),
                     {{u("c"), u(c)}, {u("n"), u("用户") + u(c)}});
            db.query(u("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Cycle, WRKinds, "
                       "WRRate, PRKinds, PRRate, PNumber, ReMove, IsBig, CurrState, ProductNo, Sources, LevelCode, "
                       "MeterName) VALUES (:m, :c, 'DN15', 'S1', :d, '', '1', 'W1', 100, 'P1', 0, 4, 0, 0, '1', '', "
                       "'', '', '')"),
                     {{u("m"), u(c) + u("01")}, {u("c"), u(c)}, {u("d"), QDateTime(QDate(2026, 1, 5), QTime())}});
        }
        today_ = today;
    }
    void TearDown() override {
        if (!IsSkipped()) {
            EXPECT_MONEY_INVARIANTS(db.testDb());
        }
    }
    int addRow(const char* cust, const char* amount) {
        db.query(u("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, Audited, Charged, Banked, WRTotail, "
                   "SumTotail) VALUES (202603, :m, :c, '00', 1, 0, 0, :a, :a)"),
                 {{u("m"), u(cust) + u("01")}, {u("c"), u(cust)}, {u("a"), test::money(amount)}});
        return scalar(u("SELECT MAX(RecNo) FROM RE_DATA")).toInt();
    }
    QString collect(const char* cust, int row, const char* paid, int payKind = 0) {
        return dm->connection()
            .callProcedure(u("TM_RemitDATA"), {QString(), QString(), u(cust), QString::number(row), u(paid), payKind,
                                               QVariant(), u("001"), QString(), QString()})
            .data.rows.value(0)
            .value(0)
            .toString();
    }
    QString charge(const QString& id, const char* column) {
        const QVariant v = scalar(u("SELECT %1 FROM TM_Details WHERE ChargeID = :id").arg(u(column)), {{u("id"), id}});
        if (v.metaType() == QMetaType::fromType<Decimal>())
            return Exact(v.value<Decimal>()).toString();
        const auto e = Exact::parse(v.toString());
        return e ? e->toString() : v.toString();
    }
    int logs(const QString& like) {
        return scalar(u("SELECT COUNT(*) FROM SY_Logs WHERE slDesc LIKE :p"), {{u("p"), like}}).toInt();
    }
    std::unique_ptr<TTM_HistoryFrm> history() {
        auto w = std::make_unique<TTM_HistoryFrm>(*dm, msg);
        show(w.get());
        w->deFrom->setDate(today_);
        w->deTo->setDate(today_);
        return w;
    }
    QDate today_;
};

} // namespace

TEST_F(FollowUpWindows, HistoryChangesThePayKindAndReturnsACharge) {
    const int row = addRow("C1", "30");
    const QString id = collect("C1", row, "30", 1); // 转帐凭证
    auto w = history();
    EXPECT_TRUE(w->cbCollector->isEnabled()); // admin holds 5011003
    w->query();
    ASSERT_EQ(w->cdsDetail->recordCount(), 1);
    EXPECT_EQ(w->cdsDetail->fieldByName(u("PayKindName")).asString(), u("转帐凭证"));
    // The detail tabs follow the current charge.
    EXPECT_EQ(w->cdsWater->recordCount(), 1);
    w->pcDetails->setCurrentIndex(2);
    EXPECT_TRUE(w->cdsBills->isActive());

    // 转帐凭证 -> 现金: the cash part becomes the paid amount; the log names the old kind.
    onDialogs([](QDialog& d) {
        auto& dlg = static_cast<TTM_PayTypeDlgFrm&>(d);
        dlg.cbPayKind->setCurrentIndex(0);
        emit dlg.cbPayKind->activated(0);
        EXPECT_EQ(dlg.edCash->text(), u("30.00"));
        dlg.accept();
    });
    w->actEditExecute();
    EXPECT_EQ(charge(id, "PayKind"), u("0"));
    EXPECT_EQ(charge(id, "CashTotail"), u("30"));
    EXPECT_EQ(logs(u("修改付款方式,流水号:[%1]原付款方式：[转账凭证]，新付款方式：[现金]%").arg(id)), 1);

    // Return: an empty reason keeps the confirmation open; then the return
    // runs, is logged and the list shows the new states.
    msg.clear();
    onDialogs([](QDialog& d) {
        auto& dlg = static_cast<TTM_ConfirmDlgFrm&>(d);
        dlg.accept();
        EXPECT_EQ(dlg.result(), int(QDialog::Rejected));
        dlg.mmReason->setPlainText(u("收错'用户'"));
        dlg.accept();
    });
    w->ActReturnExecute();
    EXPECT_TRUE(msg.sawText(u(" 请输入转为未缴的原因！  ")));
    EXPECT_EQ(charge(id, "BillKind"), u("1"));
    EXPECT_EQ(logs(u("转为未交费状态,流水号:[%1]金额：[30.00]").arg(id)), 1);
    EXPECT_EQ(w->cdsDetail->recordCount(), 2);
    EXPECT_EQ(scalar(u("SELECT sDesc FROM TM_Details WHERE RefChargeID = :id"), {{u("id"), id}}).toString(),
              u("收错'用户'"));
    // A second return is refused before any dialog.
    msg.clear();
    ASSERT_TRUE(w->cdsDetail->locate(u("ChargeID"), {id}));
    w->ActReturnExecute();
    EXPECT_TRUE(msg.sawText(u(" 非正常收费记录不能转为未缴！  ")));
    // Printing needs a ticked charge.
    msg.clear();
    w->ActPrintBillExecute();
    EXPECT_TRUE(msg.sawText(u("请查询历史记录，并选择要打印的记录！")));
    // The ticked charges with a number go to the print-bills dialog.
    QList<std::tuple<QString, QString, bool>> sent;
    w->printBills = [&](const QList<std::tuple<QString, QString, bool>>& c) { sent = c; };
    w->ActSelectAllExecute();
    w->ActPrintBillExecute();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(std::get<0>(sent[0]), id);
    EXPECT_EQ(std::get<1>(sent[0]), u("用户C1"));
}

// Without 5011003 the collector box shows the operator, only the operator's
// charges are listed, and another collector's charge is refused before any
// dialog.
TEST_F(FollowUpWindows, HistoryWithoutTheOtherCollectorsRight) {
    const QString own = collect("C1", addRow("C1", "30"), "30");
    const QString other = collect("C2", addRow("C2", "20"), "20");
    db.query(u("UPDATE TM_Details SET ChargeUser = 'li' WHERE ChargeID = :id"), {{u("id"), other}});
    grantAllBut({5011003});
    auto w = history();
    EXPECT_FALSE(w->cbCollector->isEnabled());
    EXPECT_EQ(w->cbCollector->currentText(), u("admin"));
    w->query();
    ASSERT_EQ(w->cdsDetail->recordCount(), 1);
    EXPECT_EQ(w->cdsDetail->fieldByName(u("ChargeID")).asString().trimmed(), own);
    // A charge of li's in the list (an older list): refused before any dialog.
    int dialogs = 0;
    onDialogs([&](QDialog&) { ++dialogs; });
    w->cdsDetail->edit();
    w->cdsDetail->fieldByName(u("ChargeUser")).setValue(u("LI"));
    w->cdsDetail->post();
    msg.clear();
    w->actEditExecute();
    EXPECT_TRUE(msg.sawText(u("收费员与当前操作员不同,不能操作!")));
    w->ActReturnExecute();
    EXPECT_TRUE(msg.sawText(u(" 收费员与操作员不是同一人，且您无权限管理他人收费记录，不能进行此功能！  ")));
    EXPECT_EQ(dialogs, 0);
}

TEST_F(FollowUpWindows, WizardReversesTheTickedChargesOnce) {
    const QString a = collect("C1", addRow("C1", "30"), "30");
    const QString b = collect("C2", addRow("C2", "20"), "25");
    TTM_UnpayDlgFrm w(*dm, msg);
    QList<int> pauses;
    QStringList printed;
    w.pause = [&](int s) { pauses << s; };
    w.printBills = [&](const QString& id) { printed << id; };
    show(&w);
    w.deStart->setDate(today_);
    w.deEnd->setDate(today_.addDays(1));
    w.actNextStepExecute();
    ASSERT_EQ(w.step(), 1);
    EXPECT_EQ(w.cdsDetails->recordCount(), 2);
    // Nothing ticked: back to the criteria.
    w.actNextStepExecute();
    EXPECT_EQ(w.step(), 0);
    EXPECT_TRUE(msg.sawText(u("未找到相关缴费记录，请检查输入查询条件!")));
    w.actNextStepExecute();
    w.tickAll();
    w.actNextStepExecute();
    ASSERT_EQ(w.step(), 2);
    w.mmReason->setPlainText(u("it's wrong"));
    w.actNextStepExecute();
    ASSERT_EQ(w.step(), 3);
    // A water number typed outside the operator's range is refused and shown
    // as stored; one inside it becomes the current number.
    setParams(u("TM_InvMng = 1"));
    vars.InvBillType = 0;
    vars.WRInvBegin = 1;
    vars.WRInvEnd = 100;
    vars.WRInvCurr = 5;
    w.GetInvNo();
    w.edWRCurr->setText(u("200"));
    w.SetInvNo();
    EXPECT_TRUE(msg.sawText(u("当前水费发票号码不正确,请输入有效的号码!")));
    EXPECT_EQ(w.edWRCurr->text(), u("5"));
    w.edWRCurr->setText(u("20"));
    w.SetInvNo();
    EXPECT_EQ(vars.WRInvCurr, 20);
    w.sePrintCount->setValue(1);
    w.seTimeOut->setValue(2);
    w.actNextStepExecute();
    ASSERT_EQ(w.Reversed.size(), 2);
    EXPECT_EQ(printed, w.Reversed);
    EXPECT_EQ(pauses, (QList<int>{2, 2}));
    EXPECT_EQ(charge(a, "BillKind"), u("3"));
    EXPECT_EQ(charge(b, "BillKind"), u("3"));
    EXPECT_EQ(charge(w.Reversed[1], "PaiedTotail"), u("-25"));
    EXPECT_EQ(logs(u("红字冲销,流水号:[%1]金额：[30.00]").arg(a)), 1);
    EXPECT_EQ(scalar(u("SELECT sDesc FROM TM_Details WHERE ChargeID = :id"), {{u("id"), w.Reversed[0]}}).toString(),
              u("it's wrong"));
    // Done: Back does nothing and Next closes.
    EXPECT_EQ(w.actNextStep->text(), u("完成"));
    w.actPriorStepExecute();
    EXPECT_EQ(w.step(), 3);
    w.actNextStepExecute();
    EXPECT_EQ(w.result(), int(QDialog::Accepted));
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Details WHERE BillKind = 4"), 2);
}

// Without 立即打印 nothing prints but every charge is reversed and logged; a
// charge reversed meanwhile is refused by the server, gets no log, and the
// run goes on.
TEST_F(FollowUpWindows, WizardWithoutPrintingAndARefusedRow) {
    const QString a = collect("C1", addRow("C1", "30"), "30");
    const QString b = collect("C2", addRow("C2", "20"), "20");
    TTM_UnpayDlgFrm w(*dm, msg);
    QStringList printed;
    w.printBills = [&](const QString& id) { printed << id; };
    show(&w);
    w.deStart->setDate(today_);
    w.deEnd->setDate(today_.addDays(1));
    w.actNextStepExecute();
    w.tickAll();
    w.actNextStepExecute();
    w.actNextStepExecute();
    w.chkPrintNow->setChecked(false);
    // Another window reverses the first charge before the run.
    ASSERT_FALSE(dm->SetUnPay(a, u("x"), u("1")).isEmpty());
    msg.clear();
    w.actNextStepExecute();
    EXPECT_TRUE(printed.isEmpty());
    ASSERT_EQ(w.Reversed.size(), 1) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(scalar(u("SELECT RefChargeID FROM TM_Details WHERE ChargeID = :id"), {{u("id"), w.Reversed[0]}}).toString(), b);
    EXPECT_TRUE(msg.sawText(u("收费记录[%1]不是正常收费,不能红字冲销").arg(a)));
    EXPECT_EQ(logs(u("红字冲销,流水号:[%1]%").arg(a)), 0);
    EXPECT_EQ(logs(u("红字冲销,流水号:[%1]%").arg(b)), 1);
}

TEST_F(FollowUpWindows, RefundDialogChecksAmountsAndKeepsARefusedRecord) {
    collect("C1", addRow("C1", "30"), "30");
    TTM_ReFoundDlgFrm dlg(*dm, msg);
    QStringList printed;
    dlg.printBills = [&](const QString& id) { printed << id; };
    dlg.EditMode = u("A");
    show(&dlg);
    // The meter's customer, typed.
    dlg.edMeterNo->setText(u("C101"));
    dlg.findMeter();
    EXPECT_EQ(dlg.edCustID->text(), u("C1"));
    dlg.mmReason->setPlainText(u("多收"));
    // A negative amount without the switch is refused when its box is left.
    dlg.edWRTotail->setText(u("-20"));
    EXPECT_FALSE(dlg.amountLeft(dlg.edWRTotail));
    EXPECT_TRUE(msg.sawText(u("系统不允许在退款处理中输入负数，请核对后重新输入!")));
    setParams(u("TM_ReFoundCanMinus = 1"));
    // 10 and -10 add up to 0.
    msg.clear();
    dlg.edWRTotail->setText(u("10"));
    dlg.edPRTotail->setText(u("-10"));
    dlg.actPostExecute();
    EXPECT_TRUE(msg.sawText(u("退款金额不能等于0!")));
    // More back than was paid: the server refuses and the record stays.
    vars.WRInvCurr = 1;
    vars.WRInvLeft = 100;
    vars.PRInvCurr = 1;
    vars.PRInvLeft = 100;
    AppSettings(vars).SaveInvNoSet();
    msg.clear();
    dlg.edWRTotail->setText(u("-40"));
    dlg.edPRTotail->setText(u("0"));
    msg.queueAnswer(MsgAnswer::Yes);
    dlg.actPostExecute();
    EXPECT_TRUE(dlg.Refunded.isEmpty());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.edWRTotail->text(), u("-40"));
    // 20 back is within what was paid; with 保存并新增 the next record starts
    // with this one's pay kind.
    dlg.CheckBox1->setChecked(true);
    dlg.cbPayKind->setCurrentIndex(1);
    dlg.edWRTotail->setText(u("-20"));
    msg.queueAnswer(MsgAnswer::Yes);
    dlg.actPostExecute();
    ASSERT_EQ(dlg.Refunded.size(), 1) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(printed, dlg.Refunded);
    EXPECT_EQ(charge(dlg.Refunded[0], "BillKind"), u("6"));
    EXPECT_EQ(charge(dlg.Refunded[0], "BankTotail"), u("-20"));
    EXPECT_EQ(logs(u("退款处理成功,流水号:[%1],退款金额：[-20.00]").arg(dlg.Refunded[0])), 1);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.edMeterNo->text().isEmpty());
    EXPECT_EQ(dlg.cbPayKind->currentIndex(), 1);
}

TEST_F(FollowUpWindows, RefundListShowsTheCompanysOpenRecords) {
    const QString id = dm->connection()
                           .callProcedure(u("spTM_ReFound"),
                                          {u("C201"), u("C2"), u("n"), u("a"), u("p"), u("00"), u("03-001"), u("5"),
                                           u("0"), u("0"), u("0"), u("0"), u("0"), u("0"), u("0"), u("0"), u("0"), u("0"),
                                           u("0"), u("0"), u("0"), u("0"), u("5"), u("admin"), u("2026-03-02"),
                                           u("admin"), 0, u("补开"), u("W"), u("P")})
                           .data.rows.value(0)
                           .value(0)
                           .toString();
    ASSERT_EQ(id.size(), 16);
    TTM_ReFoundFrm w(*dm, msg);
    show(&w);
    EXPECT_EQ(w.cdsDetail->recordCount(), 1);
    EXPECT_EQ(w.cdsDetail->fieldByName(u("ChargeID")).asString().trimmed(), id);
    EXPECT_TRUE(w.cdsMaster->isActive());
}

namespace {

// The water tab of the charge history shows the extra items the company
// uses under their names; Enter in a grid moves on as Tab does.
TEST_F(FollowUpWindows, HistoryWaterTabShowsTheItemsAndEnterMovesOn) {
    setParams(u("aToll1 = 1, aName1 = '二次供水', aToll2 = 0, aToll3 = 1, aName3 = '', wPriceScale = 3"));
    const int row = addRow("C1", "30");
    db.query(u("UPDATE RE_DATA SET ARTotail1 = 2.5, SumTotail = 32.5 WHERE RecNo = :r"), {{u("r"), row}});
    collect("C1", row, "32.5");
    auto w = history();
    w->query();
    ASSERT_EQ(w->cdsDetail->recordCount(), 1);
    ASSERT_TRUE(w->cdsWater->isActive());
    EXPECT_EQ(w->cdsWater->recordCount(), 1);
    DBGrid& g = *w->grdWater;
    const auto bandOf = [&](const char* field) { return g.band(g.column(g.columnByField(u(field))).band); };
    EXPECT_EQ(bandOf("ARTotail1").caption, u("二次供水"));
    EXPECT_TRUE(bandOf("ARTotail1").visible);
    EXPECT_FALSE(bandOf("ARTotail2").visible);
    EXPECT_TRUE(bandOf("ARTotail3").visible);
    EXPECT_EQ(bandOf("ARTotail3").caption, u("附加费3"));
    EXPECT_EQ(g.column(g.columnByField(u("WRPrice"))).displayFormat, u("0.000"));
    for (const char* field : {"LastTon", "ThisTon", "CountTon", "WRTotail", "WRLFTotail", "PRTotail", "SumTotail"})
        EXPECT_GE(g.columnByField(u(field)), 0) << field;
    // Enter in the list moves on.
    w->activateWindow();
    w->dxDBGrid1->view()->setFocus();
    QCoreApplication::processEvents();
    QWidget* before = QApplication::focusWidget();
    ASSERT_EQ(before, w->dxDBGrid1->view());
    QTest::keyClick(before, Qt::Key_Return);
    EXPECT_NE(QApplication::focusWidget(), before);
}

// The refund list shows the extra items 1-10 by aTollN under their names,
// and the sanitation column with WSToll only.
TEST_F(FollowUpWindows, RefundListShowsTheItemsTheCompanyUses) {
    setParams(u("aToll1 = 1, aName1 = '二次供水', aToll2 = 0, aToll10 = 1, aName10 = '税额', WSToll = 0"));
    TTM_ReFoundFrm w(*dm, msg);
    show(&w);
    DBGrid& g = *w.dxDBGrid1;
    struct Case {
        const char* field;
        bool shown;
        const char* caption;
    };
    const Case cases[] = {{"ARTotail1", true, "二次供水"},
                          {"ARTotail2", false, "附加费2"},
                          {"ARTotail5", false, "附加费5"},
                          {"ARTotail10", true, "税额"},
                          {"WSTotail", false, "垃圾处理费"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const int col = g.columnByField(u(c.field));
        ASSERT_GE(col, 0);
        EXPECT_EQ(g.column(col).visible, c.shown);
        EXPECT_EQ(g.columnCaption(col), u(c.caption));
    }
}

// Enter in the refund dialog's meter box looks the meter up and moves on.
TEST_F(FollowUpWindows, EnterInTheRefundsMeterBoxLooksTheMeterUp) {
    TTM_ReFoundDlgFrm dlg(*dm, msg);
    dlg.EditMode = u("A");
    show(&dlg);
    dlg.activateWindow();
    dlg.edMeterNo->setFocus();
    QCoreApplication::processEvents();
    QTest::keyClicks(dlg.edMeterNo, u("C101"));
    QTest::keyClick(dlg.edMeterNo, Qt::Key_Return);
    EXPECT_EQ(dlg.edCustID->text(), u("C1")) << msg.texts().join(u'|').toStdString();
    EXPECT_NE(dlg.focusWidget(), dlg.edMeterNo);
    EXPECT_TRUE(dlg.isVisible());
}

} // namespace
