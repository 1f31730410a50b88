// The hand-invoicing wizard headless against the in-process server on both
// backends: the meter's latest row reopened, corrected, issued and charged
// once (Next after the charge only shows its bills again), the refusals of a
// typed record number, the remark rule stopping before anything is stored,
// the shared reading rule on a rollover, leaving after a reopen, and the
// face amounts. Every case ends with the money invariants.

#include "../ServerTestDb.h"
#include "MainFrm/Common/AppSettings.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/counter/TM_HandInvDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/money/Exact.h"
#include "tests/support/MoneyFixture.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace aq;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

class HandInvDlg : public ::testing::Test {
protected:
    void SetUp() override {
        if (db.skipped)
            GTEST_SKIP() << "no PostgreSQL";
        const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        ym = first.year() * 100 + first.month();
        db.query(u("UPDATE SY_MonthCheck SET BeginDate = :b, EndDate = :e"),
                 {{u("b"), first.startOfDay()}, {u("e"), first.addMonths(1).addDays(-1).startOfDay()}});
        db.query(u("UPDATE SY_Params SET RE_Audit = 0, RE_Except = 0"));
        test::addCustomer(db.testDb(), u("H1"), u("01"));
        test::addCustomer(db.testDb(), u("H2"), u("01"));
        for (const char* cust : {"H1", "H2"})
            db.query(u("INSERT INTO CM_Meters (MeterNo, CustID, CaliberCode, Supplier, FixDate, FixAddr, Cycle, "
                       "WRKinds, WRRate, PRKinds, PRRate, PNumber, ReMove, IsBig, CurrState, ProductNo, Sources, "
                       "LevelCode, MeterName, MaxTon, Multiple) VALUES (:m, :c, 'DN15', 'S1', :d, '', '1', 'W1', 100, "
                       "'', 0, 4, 0, 0, '00', '', '', '', '', 9999, 1)"),
                     {{u("m"), u(cust) + u("-M")}, {u("c"), u(cust)}, {u("d"), QDate(2020, 1, 1).startOfDay()}});
        vars.AppPath = dir.path() + u'/';
        vars.CurUserCode = u("admin");
        vars.CurCompCode = u("01");
        vars.LoginDate = QDate::currentDate();
        dm = std::make_unique<TMainDM>(vars, msg, db.factory());
        ASSERT_EQ(test::startAdminSession(*dm, vars), u("0"));
        dm->SY_Params->close();
    }
    void TearDown() override {
        if (!db.skipped)
            EXPECT_MONEY_INVARIANTS(db.testDb());
    }
    // An issued reading row of the meter "<cust>-M": 2.00 a ton on the water kind.
    int reading(const char* cust, int monthsBack, int lastTon, int thisTon, bool charged = false) {
        const QDate d = QDate::currentDate().addMonths(-monthsBack);
        const int t = thisTon - lastTon;
        db.query(u("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, CompCode, FullName, MaxTon, Multiple, LastDate, "
                   "ThisDate, LastTon, ThisTon, REState, RecordTon, CountTon, WRCode, WRRatio, WRPrice, WRTon, "
                   "WRTotail, SumTotail, Recorded, Novel, Audited, Charged, Banked) VALUES (:ym, :m, :c, '01', :c, "
                   "9999, 1, :ld, :td, :lt, :tt, '00', :q, :q, 'W1', 100, 2, :q, :a, :a, 1, 1, 1, 0, 0)"),
                 {{u("ym"), d.year() * 100 + d.month()},
                  {u("m"), u(cust) + u("-M")},
                  {u("c"), u(cust)},
                  {u("ld"), d.addDays(-30).startOfDay()},
                  {u("td"), QDateTime(d, QTime(12, 0))},
                  {u("lt"), lastTon},
                  {u("tt"), thisTon},
                  {u("q"), t},
                  {u("a"), test::money(QByteArray::number(t * 2).constData())}});
        const int r = db.query(u("SELECT MAX(RecNo) FROM RE_DATA")).value(0).value(0).toInt();
        if (charged) {
            QVariantList remit{vars.CurUserCode, u("x"), u(cust), QString::number(r), QString::number(t * 2), 0,
                               QString::number(t * 2), u("001"), u(""), u("")};
            dm->connection().callProcedure(u("TM_RemitDATA"), remit);
        }
        return r;
    }
    QVariant cell(const QString& sql) { return db.query(sql).value(0).value(0); }
    std::unique_ptr<TTM_HandInvDlgFrm> wizard(const char* meter, int recNo) {
        auto w = std::make_unique<TTM_HandInvDlgFrm>(*dm, msg);
        w->FormCreate();
        w->edMeterNo->setText(u(meter));
        if (recNo > 0)
            w->edRecNo->setText(QString::number(recNo));
        w->billDialog = [this](const QString& id) {
            shownBills << id;
            return billAnswers.isEmpty() ? true : billAnswers.takeFirst();
        };
        return w;
    }

    QTemporaryDir dir;
    test::ServerTestDb db;
    CommonVar vars;
    ScriptedMessageSeam msg;
    std::unique_ptr<TMainDM> dm;
    int ym = 0;
    QStringList shownBills;
    QList<bool> billAnswers;
};

} // namespace

TEST(HandInvFaces, VatMovesTheWaterAmountAndItemsFollowTheirKinds) {
    const QVariantMap row{{u("WRTotail"), u("30")},  {u("WRLFTotail"), u("1.5")}, {u("ForfeitTotail"), u("2")},
                          {u("PRTotail"), u("10")},  {u("PRLFTotail"), u("0.5")}, {u("ARTotail1"), u("4")},
                          {u("ARTotail2"), u("6")},  {u("ARTotail3"), u("8")},    {u("ARTotail4"), u("100")}};
    const QList<bool> on{true, true, true, false};
    const QList<int> kind{0, 1, 2, 0};
    const auto plain = handinv::faceAmounts(row, false, on, kind);
    EXPECT_EQ(Exact(plain.water).toString() + u'/' + Exact(plain.administrative).toString() + u'/' +
                  Exact(plain.publicUtility).toString() + u'/' + Exact(plain.vat).toString(),
              u("37.5/16.5/8/0"));
    const auto vat = handinv::faceAmounts(row, true, on, kind);
    EXPECT_EQ(Exact(vat.water).toString() + u'/' + Exact(vat.vat).toString(), u("7.5/30"));
}

// The meter's latest row, issued: reopened, corrected by 5 tons with a
// remark, issued again and charged once; the bill dialog cancelled keeps the
// wizard on the bill page, and Next then only shows the same charge again.
TEST_F(HandInvDlg, CorrectThenChargeOnce) {
    reading("H1", 1, 100, 120);
    const int latest = reading("H1", 0, 120, 130);
    db.query(u("UPDATE SY_Params SET TM_InvMng = 1, TM_InvWR = 1"));
    dm->SY_Params->close();
    vars.InvPrintWR = true;
    AppSettings(vars).SaveInvNoSet();
    auto w = wizard("H1-M", latest);
    msg.queueAnswer(MsgAnswer::Yes); // 此数据已经审核，是否进行下一步吗？
    w->actNextStep->trigger();
    ASSERT_EQ(w->step(), 1) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(cell(u("SELECT Audited FROM RE_DATA WHERE RecNo = %1").arg(latest)).toInt(), 2);
    EXPECT_EQ(w->reopenedRow(), latest);
    // An added quantity without a remark stops before anything is stored.
    const QVariant version = cell(u("SELECT RowVersion FROM RE_DATA WHERE RecNo = %1").arg(latest));
    w->edAddTon->setText(u("3"));
    w->actNextStep->trigger();
    EXPECT_EQ(msg.texts().last(), u("追补水量不等于0时，必须在备注中输入追补原因!"));
    EXPECT_EQ(w->step(), 1);
    EXPECT_EQ(cell(u("SELECT RowVersion FROM RE_DATA WHERE RecNo = %1").arg(latest)), version);
    w->edAddTon->setText(u("0"));
    w->edThisTon->setText(u("135"));
    w->edDesc->setText(u("表读数录错"));
    w->actNextStep->trigger();
    ASSERT_EQ(w->step(), 2) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(w->reopenedRow(), 0);
    EXPECT_EQ(cell(u("SELECT Audited FROM RE_DATA WHERE RecNo = %1").arg(latest)).toInt(), 1);
    EXPECT_EQ(cell(u("SELECT CountTon FROM RE_DATA WHERE RecNo = %1").arg(latest)).toString().toDouble(), 15.0);
    // Back to the readings and on again: reopened, stored and issued once more.
    w->actPriorStep->trigger();
    ASSERT_EQ(w->step(), 1);
    w->edThisTon->setText(u("136"));
    w->actNextStep->trigger();
    ASSERT_EQ(w->step(), 2) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(cell(u("SELECT CountTon FROM RE_DATA WHERE RecNo = %1").arg(latest)).toString().toDouble(), 16.0);
    EXPECT_EQ(cell(u("SELECT Audited FROM RE_DATA WHERE RecNo = %1").arg(latest)).toInt(), 1);
    const QString due = Exact::fromText(cell(u("SELECT SumTotail FROM RE_DATA WHERE RecNo = %1").arg(latest)).toString()).toString();
    billAnswers = {false};
    w->cbPayKind->setCurrentIndex(2); // 银联卡: no cash
    w->actNextStep->trigger();
    ASSERT_FALSE(w->chargeId().isEmpty()) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(w->step(), 2);
    w->actNextStep->trigger();
    EXPECT_EQ(w->step(), 3);
    EXPECT_EQ(shownBills, QStringList({w->chargeId(), w->chargeId()}));
    EXPECT_EQ(cell(u("SELECT COUNT(*) FROM TM_Details")).toInt(), 1);
    const auto charge = db.query(u("SELECT DealTotail, PaiedTotail, CashTotail, PosTotail, ChargeDate FROM TM_Details"));
    EXPECT_EQ(Exact::fromText(charge[0][0].toString()).toString(), due);
    EXPECT_EQ(Exact::fromText(charge[0][2].toString()).toString(), u("0"));
    EXPECT_EQ(Exact::fromText(charge[0][3].toString()).toString(), due);
    EXPECT_EQ(charge[0][4].toDateTime().date(), vars.LoginDate);
    EXPECT_EQ(w->actNextStep->text(), u("完成"));
    // Its water bill, made once (the second Next made none).
    const auto bills = db.query(u("SELECT BillType, SumTotail FROM TM_BillDetail WHERE ChargeID = '%1'").arg(w->chargeId()));
    ASSERT_EQ(bills.size(), 1) << msg.texts().join(u'|').toStdString() << w->chkWR->isChecked();
    EXPECT_EQ(bills[0][0].toInt(), 0);
    EXPECT_EQ(Exact::fromText(bills[0][1].toString()).toString(), due);
}

// A typed record number: another meter's row, a charged row and an older
// row are refused before anything changes.
TEST_F(HandInvDlg, TypedRecordMustBeTheMetersLatestUnpaidRow) {
    const int older = reading("H1", 1, 100, 120);
    reading("H1", 0, 120, 130);
    const int other = reading("H2", 0, 5, 9);
    const int charged = reading("H2", 1, 1, 5, true);
    struct Case {
        const char* meter;
        int recNo;
        QString text;
    };
    for (const Case& c : {Case{"H1-M", other, u("记录号[%1]不是水表[H1-M]的抄表数据!").arg(other)},
                          Case{"H2-M", charged, u("记录号[%1]的用水数据已经收费,不能冲补!").arg(charged)},
                          Case{"H1-M", older, u("记录号[%1]不是此水表最后一期的用水数据!").arg(older)}}) {
        msg.clear();
        auto w = wizard(c.meter, c.recNo);
        w->actNextStep->trigger();
        EXPECT_EQ(w->step(), 0);
        EXPECT_EQ(msg.texts(), QStringList{c.text});
    }
    EXPECT_EQ(cell(u("SELECT COUNT(*) FROM RE_DATA WHERE Audited <> 1")).toInt(), 0);
}

// 9990 -> 5 under a register of 9999, answered as a rollover: the reading
// rule every reading window uses counts the register's whole range (0..9999),
// 15 tons, as an added quantity in state "12".
TEST_F(HandInvDlg, RolloverFollowsTheSharedReadingRuleAndLeavingIssuesTheRowBack) {
    const int latest = reading("H1", 0, 9900, 9990);
    auto w = wizard("H1-M", latest);
    msg.queueAnswer(MsgAnswer::Yes);
    w->actNextStep->trigger();
    ASSERT_EQ(w->step(), 1);
    w->edLastTon->setText(u("9990"));
    w->edThisTon->setText(u("5"));
    w->edDesc->setText(u("上期行度改正"));
    msg.queueAnswer(MsgAnswer::Yes); // 自动转表
    w->actNextStep->trigger();
    ASSERT_EQ(w->step(), 2) << msg.texts().join(u'|').toStdString();
    const auto r = db.query(u("SELECT REState, AddTon, RecordTon, CountTon FROM RE_DATA WHERE RecNo = %1").arg(latest));
    EXPECT_EQ(r[0][0].toString().trimmed(), u("12"));
    EXPECT_EQ(r[0][1].toInt(), 15);
    EXPECT_EQ(r[0][2].toInt(), 0);
    EXPECT_EQ(r[0][3].toString().toDouble(), 15.0);

    // Another row reopened and left: issued back as it was.
    const int second = reading("H2", 0, 10, 20);
    auto left = wizard("H2-M", second);
    msg.queueAnswer(MsgAnswer::Yes);
    left->actNextStep->trigger();
    ASSERT_EQ(left->step(), 1);
    EXPECT_EQ(cell(u("SELECT Audited FROM RE_DATA WHERE RecNo = %1").arg(second)).toInt(), 2);
    left->actCancel->trigger();
    EXPECT_EQ(cell(u("SELECT Audited FROM RE_DATA WHERE RecNo = %1").arg(second)).toInt(), 1);
    // When the row cannot be issued back, the operator is told which row is open.
    auto open = wizard("H2-M", second);
    msg.queueAnswer(MsgAnswer::Yes);
    open->actNextStep->trigger();
    ASSERT_EQ(open->step(), 1);
    db.query(u("UPDATE RE_DATA SET Novel = 2 WHERE RecNo = %1").arg(second));
    msg.clear();
    open->reject();
    EXPECT_EQ(msg.texts(),
              QStringList{u("记录号[%1](水表H2-M)的用水数据已反审核,尚未重新审核,请在抄表数据中处理!").arg(second)});
    EXPECT_EQ(cell(u("SELECT Audited FROM RE_DATA WHERE RecNo = %1").arg(second)).toInt(), 2);
}
