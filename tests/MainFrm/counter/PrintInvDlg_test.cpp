// The print-bills dialog against the in-process server on both backends:
// bills made and printed with the counters' numbers and the pauses, the
// number-state and bills-left refusals (nothing made, nothing printed), a
// print that fails half-way, Cancel during a run, the typed-number checks,
// and the empty dialog that only confirms the pacing.

#include "CounterFixture.h"
#include "MainFrm/counter/TM_PrintInvDlgFrm.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

using namespace aq;
using namespace aq::test;

namespace {

class PrintInvDlg : public CounterFixture {
protected:
    // Three charges of 30 water + 6 sewage each.
    QStringList postThree() {
        QStringList charges;
        for (const char* c : {"P1", "P2", "P3"}) {
            customer(QString::fromLatin1(c));
            charges << post(QString::fromLatin1(c), {monthRow(QString::fromLatin1(c), "30", "6", 202401)}, "36");
        }
        return charges;
    }
    std::unique_ptr<TTM_PrintInvDlgFrm> dialog(const QStringList& charges) {
        auto d = std::make_unique<TTM_PrintInvDlgFrm>(*dm, msg);
        for (const QString& c : charges)
            d->addCharge({c, QStringLiteral("用户") + c.right(2), false, false, 0});
        d->pause = [this](int s) { pauses << s; };
        return d;
    }
    static void leave(QWidget* w) {
        QFocusEvent e(QEvent::FocusOut);
        QCoreApplication::sendEvent(w, &e);
    }
    QList<int> pauses;
};

} // namespace

TEST_F(PrintInvDlg, MakesAndPrintsTheBillsWithTheCountersNumbersAndPauses) {
    const QStringList charges = postThree();
    counters(1001, 3001, 4001);
    auto d = dialog(charges);
    d->sePrintCount->setValue(2);
    d->seTimeOut->setValue(5);
    d->show();
    EXPECT_EQ(d->lbNotice->text(), QStringLiteral("您选择了3条记录，可能至少需要3张票据，请确认剩余发票是否够用！"));
    EXPECT_EQ(d->edWRCurr->text(), QStringLiteral("1001"));
    ASSERT_TRUE(d->run()) << msg.texts().join(u'|').toStdString();
    // Water and administrative bills, numbered in order; public utility off.
    EXPECT_EQ(billsOf(charges[0]), (QStringList{QStringLiteral("0:1001:1"), QStringLiteral("4:3001:1")}));
    EXPECT_EQ(billsOf(charges[2]), (QStringList{QStringLiteral("0:1003:1"), QStringLiteral("4:3003:1")}));
    EXPECT_EQ(printer->papers, 6);
    EXPECT_EQ(pauses, QList<int>{5}); // after the second charge, not after the last
    EXPECT_EQ(vars.WRInvCurr, 1004);
    EXPECT_EQ(d->edWRCurr->text(), QStringLiteral("1004"));
    EXPECT_EQ(vars.InvPrintCount, 2); // the pacing is kept in the operator's section
    AppSettings(vars).LoadInvNoSet();
    EXPECT_EQ(vars.InvPrintTimeOut, 5);
    // A second run makes nothing again and prints nothing.
    ASSERT_TRUE(d->run());
    EXPECT_EQ(printer->papers, 6);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_BillDetail"), 6);
}

TEST_F(PrintInvDlg, ANumberInUseOrTooFewBillsRefusesBeforeAnythingIsMade) {
    const QStringList charges = postThree();
    counters(1001, 3001, 4001);
    // 1002 printed on a bill of another charge of the same kind and code.
    db.query(QStringLiteral("INSERT INTO TM_BillDetail (ChargeID, BillType, BillNo, Printed, PrintDate, CompCode, "
                            "String8, SumTotail, ATotail9, Canceled, Checked) VALUES ('X', 0, 1002, 1, :d, '00', "
                            "'WR-CODE', 0, 0, 0, 0)"),
             {{QStringLiteral("d"), QDateTime::currentDateTime()}});
    struct Case {
        int typed;
        const char* refusal;
    };
    const Case cases[] = {{1002, "水费票号已经使用，请重新输入！"}, {5000, "当前水费发票号码不正确,请输入有效的号码!"}};
    for (const Case& c : cases) {
        msg.clear();
        auto d = dialog(charges);
        d->edWRCurr->setText(QString::number(c.typed));
        EXPECT_FALSE(d->run());
        EXPECT_EQ(msg.texts(), QStringList{QString::fromUtf8(c.refusal)});
    }
    // The same number under another invoice code is free.
    db.query(QStringLiteral("UPDATE TM_BillDetail SET String8 = 'OLD' WHERE ChargeID = 'X'"));
    // Too few administrative bills: 2 left for 3 charges.
    vars.PRInvEnd = 3002, vars.PRInvLeft = 2;
    AppSettings(vars).SaveInvNoSet();
    msg.clear();
    auto d = dialog(charges);
    EXPECT_FALSE(d->run());
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral(" 行政事业票据剩余数量不足！  ")});
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_BillDetail WHERE ChargeID <> 'X'"), 0);
    EXPECT_EQ(printer->papers, 0);
    // Administrative bills off: the water bills alone are enough.
    d->cbPrintPR->setChecked(false);
    EXPECT_TRUE(d->run());
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_BillDetail WHERE Printed = 1 AND BillType = 0 AND ChargeID <> 'X'"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_BillDetail WHERE BillType = 4"), 0);
}

TEST_F(PrintInvDlg, APrintFailingHalfWayStopsTheRunAndUsesNoNumber) {
    const QStringList charges = postThree();
    counters(1001, 3001, 4001);
    vars.InvPrintPR = false;
    AppSettings(vars).SaveInvNoSet();
    printer->failOn = {1}; // the second charge's paper
    auto d = dialog(charges);
    EXPECT_TRUE(d->run());
    EXPECT_EQ(billsOf(charges[0]), QStringList{QStringLiteral("0:1001:1")});
    EXPECT_EQ(billsOf(charges[1]), QStringList{QStringLiteral("0:0:0")}); // its number given back
    EXPECT_EQ(billsOf(charges[2]), QStringList()); // the run stopped before it
    EXPECT_TRUE(msg.sawText(QStringLiteral("用户[用户") + charges[1].right(2) +
                            QStringLiteral("]的票据未能全部打印,打印已停止,请检查票号设置和打印机后重新打印!")));
    EXPECT_EQ(vars.WRInvCurr, 1002);
    // Printed again: the number not used goes on the bill that failed.
    printer->failOn.clear();
    ASSERT_TRUE(d->run());
    EXPECT_EQ(billsOf(charges[1]), QStringList{QStringLiteral("0:1002:1")});
    EXPECT_EQ(billsOf(charges[2]), QStringList{QStringLiteral("0:1003:1")});
}

TEST_F(PrintInvDlg, CancelStopsBeforeTheNextCharge) {
    const QStringList charges = postThree();
    counters(1001, 3001, 4001);
    auto d = dialog(charges);
    d->sePrintCount->setValue(1);
    d->seTimeOut->setValue(3);
    msg.queueAnswer(MsgAnswer::Ok);
    d->pause = [&](int) { d->cancelRequested(); };
    EXPECT_TRUE(d->run());
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("确定要取消本次操作吗?")});
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_BillDetail WHERE Printed = 1"), 2); // the first charge only
    EXPECT_EQ(billsOf(charges[1]), QStringList());
    // Outside a run, Cancel answered with Cancel keeps the dialog.
    msg.queueAnswer(MsgAnswer::Cancel);
    d->show();
    d->cancelRequested();
    EXPECT_TRUE(d->isVisible());
}

TEST_F(PrintInvDlg, TypedNumbersAreCheckedAndTheEmptyDialogConfirmsThePacing) {
    counters(1001, 3001, 4001);
    auto d = dialog({});
    d->edPRCurr->setText(QStringLiteral("2000"));
    leave(d->edPRCurr);
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("当前行政事业发票号码不正确,请输入起止号码中间的号码!")});
    EXPECT_EQ(vars.PRInvCurr, 3001);
    d->edPRCurr->setText(QStringLiteral("3050"));
    leave(d->edPRCurr);
    EXPECT_EQ(vars.PRInvCurr, 3050);
    EXPECT_EQ(d->edPRLeft->text(), QStringLiteral("51"));
    AppSettings(vars).LoadInvNoSet();
    EXPECT_EQ(vars.PRInvCurr, 3050);

    msg.setDialogHandler([](QDialog& dlg) {
        auto& p = dynamic_cast<TTM_PrintInvDlgFrm&>(dlg);
        p.sePrintCount->setValue(20);
        p.seTimeOut->setValue(3);
        return p.run() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    int count = 0, timeOut = 0;
    EXPECT_EQ(OpenPrintInvDlg(*dm, msg, nullptr, {}, &count, &timeOut), int(QDialog::Accepted));
    EXPECT_EQ(count, 20);
    EXPECT_EQ(timeOut, 3);
    EXPECT_EQ(printer->calls, 0);
}

// The demo set-up: bill-number management off and no counters registered.
// The dialog asks for no numbers and no counts left, and the system numbers
// the bills (each kind from 1); the counters stay.
TEST_F(PrintInvDlg, WithoutNumberManagementTheSystemNumbersTheBills) {
    const QStringList charges = postThree();
    db.query(QStringLiteral("UPDATE SY_Params SET TM_InvMng = 0"));
    dm->SY_Params->close();
    vars.InvBillType = 0;
    vars.InvPrintWR = vars.InvPrintPR = true;
    vars.InvPrintWS = false;
    AppSettings(vars).SaveInvNoSet();
    auto d = dialog(charges);
    d->show();
    EXPECT_FALSE(d->edWRCurr->isEnabled());
    ASSERT_TRUE(d->run()) << msg.texts().join(u'|').toStdString();
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
    for (int i = 0; i < charges.size(); ++i)
        EXPECT_EQ(billsOf(charges[i]), (QStringList{QStringLiteral("0:%1:1").arg(i + 1), QStringLiteral("4:%1:1").arg(i + 1)}))
            << charges[i].toStdString();
    EXPECT_EQ(printer->papers, 6);
    EXPECT_EQ(vars.WRInvCurr, 0);
    EXPECT_EQ(vars.PRInvCurr, 0);
}
