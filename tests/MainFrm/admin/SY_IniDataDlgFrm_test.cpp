// The carry-forward against an in-process server: the password comes first,
// then a ticked company; only the ticked kinds move, only finished rows of a
// closed period are offered, each move is logged after it succeeded, a row
// refused on its way is logged as refused while the others move, a
// cancelled run moves nothing more, and the money still adds up.

#include "AdminFixture.h"
#include "MainFrm/admin/SY_IniDataDlgFrm.h"
#include "platform/grid/DBGrid.h"
#include "tests/support/MoneyFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

using namespace aq;
using test::AdminWindows;

namespace {

// Year and month as one number, so March 2024 gives 202403. The readings and the closing of the
// period both use it and have to agree.
int thisPeriod() { return QDate::currentDate().year() * 100 + QDate::currentDate().month(); }

// SetUp() builds one finished chain for customer C1: two readings, the charge that collected them,
// its checkout and its bill, and then closes the period. The tests run the dialog over it and
// count the rows left in the live tables and those in the history tables. TearDown() checks the
// money after each run, whatever the run moved, refused or left alone.
class CarryForward : public AdminWindows {
protected:
    void SetUp() override {
        AdminWindows::SetUp();
        // A skip in the base SetUp() returns only from that function, so it is asked for here
        // before the database is touched.
        if (IsSkipped())
            return;
        const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        // The period runs from the first to the last day of the current month: for February 2024,
        // adding a month to the 1st and taking off a day gives the 29th.
        db.query(QStringLiteral("UPDATE SY_MonthCheck SET BeginDate = :b, EndDate = :e WHERE CompCode = '01'"),
                 {{QStringLiteral("b"), first.startOfDay()}, {QStringLiteral("e"), first.addMonths(1).addDays(-1).startOfDay()}});
        db.query(QStringLiteral("INSERT INTO CM_Files (CustID, FullName, CompCode, AreaBook, Advance, Enabled, DelFlag) "
                                "VALUES ('C1', '用户一', '01', '01-01', 0, 1, 0)"));
        // Two readings of C1 collected by one charge, checked out with its bill.
        for (int i = 0; i < 2; ++i)
            db.query(QStringLiteral("INSERT INTO RE_DATA (YearMonth, MeterNo, CustID, AreaBook, CompCode, Audited, Charged, "
                                    "Banked, WRTotail, SumTotail) VALUES (:ym, 'M1', 'C1', '01-01', '01', 1, 0, 0, 5, 5)"),
                     {{QStringLiteral("ym"), thisPeriod()}});
        // The numbers are read back from the database and passed as one argument, so readings 4
        // and 5 become "4;5".
        const QStringList rows = column(QStringLiteral("SELECT RecNo FROM RE_DATA ORDER BY RecNo"));
        // The amount of 10 is the sum of the two readings of 5. The first value of the result is
        // kept, because the bill below refers to the charge by it.
        charge = dm->connection()
                     .callProcedure(QStringLiteral("TM_RemitDATA"),
                                    {QStringLiteral("admin"), QString(), QStringLiteral("C1"), rows.join(u';'),
                                     QStringLiteral("10"), 0, QVariant(), QStringLiteral("001"), QStringLiteral("t"),
                                     QString()})
                     .data.rows.value(0)
                     .value(0)
                     .toString();
        // The checkout's record with the figures the checkout computes (I9).
        db.query(QStringLiteral("INSERT INTO TM_Balances (RecNo, CompCode, SumCheckCount, CashTotail, SumTotail, "
                                "SumCheckTotail, WRTotail1, WRSumTotail) VALUES (1, '01', 1, 10, 10, 10, 10, 10)"));
        // No condition is needed, as the table holds only the charge made above. CheckRecNo 1 ties
        // it to the balance just inserted.
        db.query(QStringLiteral("UPDATE TM_Details SET InvCreated = 1, CheckRecNo = 1"));
        db.query(QStringLiteral("INSERT INTO TM_BillDetail (BillNo, BillType, ChargeID, CompCode, AreaBook, CustID, Checked, "
                                "Canceled, SumTotail) VALUES (7, 0, :id, '01', '01-01', 'C1', 1, 0, 10)"),
                 {{QStringLiteral("id"), charge}});
        // The period is closed last, when the rows it covers are in place.
        dm->connection().callProcedure(QStringLiteral("SY_SetMonthCheck"),
                                       {QStringLiteral("01"), thisPeriod(), QStringLiteral("admin"), QString(),
                                        QDate::currentDate().toString(Qt::ISODate), 1});
    }
    void TearDown() override {
        // A skipped test has no rows to check. The check comes before the base TearDown() because
        // it still needs the database.
        if (!IsSkipped()) {
            EXPECT_TRUE(test::moneyInvariantsHold(db.testDb()));
        }
        AdminWindows::TearDown();
    }
    std::unique_ptr<TSY_IniDataDlgFrm> dialog() {
        auto d = std::make_unique<TSY_IniDataDlgFrm>(*dm, msg);
        d->show();
        QCoreApplication::processEvents();
        return d;
    }
    int count(const char* sql) { return db.query(QString::fromLatin1(sql)).value(0).value(0).toInt(); }

    QString charge;
};

TEST_F(CarryForward, ThePasswordComesFirstThenACompany) {
    auto d = dialog();
    d->edPassword->setText(QStringLiteral("wrong"));
    d->okClicked();
    // Only the password is complained about, although no company is ticked either, so the password
    // check ends the run by itself.
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("操作员密码不正确！")});
    msg.clear();
    d->edPassword->setText(test::kAdminPassword);
    d->okClicked();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("请选择要操作的公司名称！")});
    EXPECT_FALSE(d->finished());
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA"), 2);
}

TEST_F(CarryForward, OnlyTheTickedKindsMoveAndEachMoveIsLogged) {
    auto d = dialog();
    d->edPassword->setText(test::kAdminPassword);
    d->tickCompany(QStringLiteral("01"), true);
    // Of the kinds, only the bills in cbBills stay ticked.
    for (QCheckBox* b : {d->cbWater, d->cbCharges, d->cbBank, d->cbSanitation})
        b->setChecked(false);
    d->okClicked();
    EXPECT_TRUE(d->finished());
    EXPECT_EQ(d->BitBtn1->text(), QStringLiteral("完成"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_BillDetail_His"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA"), 2) << "readings not ticked";
    // The log text names the row by its record number, which is read from the history table the
    // bill was moved to.
    const QString bill = column(QStringLiteral("SELECT RecNo FROM TM_BillDetail_His")).value(0);
    EXPECT_EQ(logs(1011), QStringList{QStringLiteral("转存票据信息,记录号:[%1],用户编号:[C1]").arg(bill)});

    // The rest, in a second run.
    auto again = dialog();
    again->edPassword->setText(test::kAdminPassword);
    again->tickAll(true);
    again->okClicked();
    // Two readings and one charge. The bill went in the first run, and a new dialog counts from
    // zero.
    EXPECT_EQ(again->Moved, 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA_BAK"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Details"), 0);
    // One entry from the first run and three from this one.
    EXPECT_EQ(logs(1011).size(), 4);
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
}

TEST_F(CarryForward, ARowRefusedOnItsWayIsLoggedAsRefusedAndTheOthersMove) {
    auto d = dialog();
    d->edPassword->setText(test::kAdminPassword);
    d->tickCompany(QStringLiteral("01"), true);
    // Only the readings in cbWater stay ticked, so nothing but the two rows of RE_DATA is tried.
    for (QCheckBox* b : {d->cbCharges, d->cbBills, d->cbBank, d->cbSanitation})
        b->setChecked(false);
    // Sorted by number, so recs[0] is the reading that moves and recs[1] the one held back.
    const QStringList recs = column(QStringLiteral("SELECT RecNo FROM RE_DATA ORDER BY RecNo"));
    ASSERT_EQ(recs.size(), 2);
    // Once both readings are listed, the bank takes the second before it moves.
    bool held = false;
    // The dialog calls pump while it works, and the test steps in when the label shows the first
    // row. held limits the update to one call and proves afterwards that it took place.
    d->pump = [&] {
        if (!held && d->lblRow->text().contains(QStringLiteral("第[1]笔"))) {
            held = true;
            db.query(QStringLiteral("UPDATE RE_DATA SET Banked = 1 WHERE RecNo = :r"), {{QStringLiteral("r"), recs[1]}});
        }
    };
    d->okClicked();
    ASSERT_TRUE(held);
    EXPECT_TRUE(d->finished());
    // Only rows that really moved are counted; the refused one is not, yet the run still ends as
    // finished.
    EXPECT_EQ(d->Moved, 1);
    EXPECT_EQ(column(QStringLiteral("SELECT RecNo FROM RE_DATA_BAK")), QStringList{recs[0]});
    EXPECT_EQ(column(QStringLiteral("SELECT RecNo FROM RE_DATA")), QStringList{recs[1]});
    const QString moved = QStringLiteral("转存用水数据,记录号:[%1],用户编号:[C1]");
    EXPECT_EQ(logs(1011), (QStringList{moved.arg(recs[0]), QStringLiteral("结转失败:") + moved.arg(recs[1])}));
    // In log order, 0 belongs to the reading that moved and 1 to the refused one.
    EXPECT_EQ(column(QStringLiteral("SELECT slType FROM SY_Logs WHERE slFunCode = 1011 ORDER BY slLogID")),
              (QStringList{QStringLiteral("0"), QStringLiteral("1")}))
        << "the refusal is logged as an error";
    EXPECT_TRUE(msg.sawText(QStringLiteral("此数据正被银行或托收占用，不能转存！"))) << msg.texts().join(u'|').toStdString();
    // The hold is lifted again before TearDown() checks the money.
    db.query(QStringLiteral("UPDATE RE_DATA SET Banked = 0"));
}

TEST_F(CarryForward, ACancelledRunLeavesTheRestUntouched) {
    auto d = dialog();
    d->edPassword->setText(test::kAdminPassword);
    d->tickCompany(QStringLiteral("01"), true);
    // The operator cancels as the first reading is about to move.
    bool asked = false;
    d->pump = [&] {
        // pump acts only once the run is under way, and asked keeps it from cancelling a second
        // time.
        if (!asked && d->running()) {
            asked = true;
            // The answer is queued before the call, so that the question put by cancelClicked()
            // finds it waiting.
            msg.queueAnswer(MsgAnswer::Ok);
            d->cancelClicked();
        }
    };
    d->okClicked();
    EXPECT_TRUE(asked);
    // A cancelled run also ends in the finished state, so Moved and the row counts below are what
    // tell it from a complete one.
    EXPECT_TRUE(d->finished());
    EXPECT_EQ(d->Moved, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM RE_DATA"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Details"), 1);
    EXPECT_TRUE(logs(1011).isEmpty());
}

} // namespace
