// Other charges at the counter against the in-process server on both
// backends: the customer refusals before any charge is read, the rows listed
// read-only, their collection with a kind-7 bill, and the pick dialog's
// login-month list and its bound search texts, and an edited Charged flag
// that no apply writes.

#include "CounterFixture.h"
#include "../WindowTestSupport.h"
#include "MainFrm/counter/TM_OtherFrm.h"

#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>

using namespace aq;
using namespace aq::test;

namespace {

// Drives the other-charges window and its pick dialog against a real database, checking both what
// the widgets show and what the tables hold afterwards. Tests first seed customers and CH_Other
// rows, then open a window, bring rows into its cdsDetail by customer number or through the
// picker, and in the collecting tests call collect(), which returns one charge ID per customer.
// The amounts shown, TM_Details and the Charged flags are then compared with the seeded figures.
// The fixture's dm, db, vars and msg are shared, so rows must be seeded before a window or dialog
// reads them, and dialog answers registered before the call that opens the dialog.
class OtherFrm : public CounterFixture {
protected:
    // Seeds one uncharged row and returns its RecNo, so a test can later name that exact row. The
    // amount goes through Decimal rather than a double, which keeps values such as 12.5 exact.
    // Passing 0 for audited makes a row that has not been issued.
    int other(const char* cust, const char* company, const char* amount, int audited = 1) {
        // The row must fall in the login month, because the pick dialog lists by that month;
        // today's date stands in when no login date is set. January 2024 becomes 2024 * 100 + 1 =
        // 202401.
        const QDate d = vars.LoginDate.isValid() ? vars.LoginDate : QDate::currentDate();
        db.query(QStringLiteral("INSERT INTO CH_Other (MeterNo, CustID, CustName, CustAddr, YearMonth, TypeCode, TypeName, "
                                "Totail, Audited, Charged, CompCode) VALUES (:m, :c, :c, 'addr', :ym, 'T1', '开户费', :a, "
                                ":au, 0, :co)"),
                 {{QStringLiteral("m"), QString::fromLatin1(cust) + QStringLiteral("-M")},
                  {QStringLiteral("c"), QString::fromLatin1(cust)},
                  {QStringLiteral("ym"), d.year() * 100 + d.month()},
                  {QStringLiteral("a"), QVariant::fromValue(Decimal::fromString(QString::fromLatin1(amount)))},
                  {QStringLiteral("au"), audited},
                  {QStringLiteral("co"), QString::fromLatin1(company)}});
        // The highest RecNo is the new row only because numbers rise and nothing else inserts
        // between the two statements.
        return db.query(QStringLiteral("SELECT MAX(RecNo) FROM CH_Other")).value(0).value(0).toInt();
    }
};

} // namespace

TEST_F(OtherFrm, OtherChargesAreCollectedOnceWithTheirBill) {
    customer(QStringLiteral("C1"));
    customer(QStringLiteral("C2"));
    customer(QStringLiteral("C9"));
    // The customer is created first and then moved to company 99, so the number exists but belongs
    // to another company.
    db.query(QStringLiteral("UPDATE CM_Files SET CompCode = '99' WHERE CustID = 'C9'"));
    other("C1", "00", "12.5");
    other("C1", "00", "7.5");
    other("C1", "00", "3", 0); // not issued: not offered
    other("C9", "99", "3");
    TTM_OtherFrm w(*dm, msg);
    w.setProperty("Tag", 5014);
    showSettled(&w);
    EXPECT_EQ(w.edTotal->text(), QStringLiteral("0.00"));
    w.edCustID->setText(QStringLiteral("  "));
    EXPECT_FALSE(w.customerEntered());
    EXPECT_TRUE(msg.sawText(QStringLiteral("  用户编号不能为空，请输入用户编号！")));
    w.edCustID->setText(QStringLiteral("C9"));
    EXPECT_FALSE(w.customerEntered());
    // Either message counts as a refusal: the lookup may miss the customer altogether or find it
    // and reject its company.
    EXPECT_TRUE(msg.sawText(QStringLiteral("未找到此用户,请核对后重新输入！")) ||
                msg.sawText(QStringLiteral("此用户不是本公司的，您没有权限编辑,请核对后重新输入!")));
    // A refused number must not leave a detail list open, or its rows could be collected.
    EXPECT_FALSE(w.cdsDetail->isActive());
    w.edCustID->setText(QStringLiteral("C2"));
    EXPECT_FALSE(w.customerEntered());
    EXPECT_TRUE(msg.sawText(QStringLiteral("此用户暂无其它费用！请核对后重新输入！")));
    w.edCustID->setText(QStringLiteral("C1"));
    ASSERT_TRUE(w.customerEntered());
    // Three rows were seeded for C1, but the one with audited 0 is left out, so the total is 12.5
    // + 7.5 = 20.00 and the tendered box starts at the same sum.
    EXPECT_EQ(w.cdsDetail->recordCount(), 2);
    EXPECT_EQ(w.edTotal->text(), QStringLiteral("20.00"));
    EXPECT_EQ(w.edTendered->text(), QStringLiteral("20.00"));
    w.edTendered->setText(QStringLiteral("50"));
    // QLineEdit::setText does not raise textEdited, so the test emits it as a keystroke would; the
    // change is then 50 - 20 = 30.00.
    emit w.edTendered->textEdited(w.edTendered->text());
    EXPECT_EQ(w.edChange->text(), QStringLiteral("30.00"));
    const QStringList charges = w.collect();
    ASSERT_EQ(charges.size(), 1);
    // Both rows share a single bill, written as kind:number:printed, so this one is of kind 7 with
    // no number and not yet printed.
    EXPECT_EQ(billsOf(charges.first()), QStringList{QStringLiteral("7:0:0")});
    EXPECT_EQ(count("SELECT COUNT(*) FROM CH_Other WHERE Charged = 1"), 2);
    // The same rows again: refused, nothing more posted.
    EXPECT_TRUE(w.collect().isEmpty());
    // One TM_Details row covers both charges, and the refused second collect() has not added
    // another.
    EXPECT_EQ(count("SELECT COUNT(*) FROM TM_Details"), 1);
}

TEST_F(OtherFrm, ThePickDialogListsTheLoginMonth) {
    customer(QStringLiteral("C1"));
    other("C1", "00", "5");
    const int old = other("C1", "00", "6");
    // Moving the second row to January 2000 leaves just the 5 row in the login month, hence the
    // count of 1 below.
    db.query(QStringLiteral("UPDATE CH_Other SET YearMonth = 200001 WHERE RecNo = :r"), {{QStringLiteral("r"), old}});
    TTM_OTQueryDlgFrm d(*dm, msg);
    showSettled(&d);
    d.openMonth();
    EXPECT_EQ(d.cdsDetail->recordCount(), 1);
    // Bound as a value, this text is simply a name nobody has, so the list is empty. Spliced into
    // the statement, its quote would end the literal and 1=1 would let rows through.
    d.edName->setText(QStringLiteral("C' OR 1=1 --"));
    d.actQueryExecute();
    EXPECT_EQ(d.cdsDetail->recordCount(), 0);
}

TEST_F(OtherFrm, AnEditedChargedFlagIsNotApplied) {
    customer(QStringLiteral("C1"));
    const int row = other("C1", "00", "8", 0);
    ClientDataSet ds;
    ds.setConnection(&dm->connection());
    ds.setStatement(QStringLiteral("CH.other"));
    ds.open();
    ASSERT_TRUE(ds.locate(QStringLiteral("RecNo"), {row}));
    // The refusal may surface as an exception from editing, posting or applying, or as a nonzero
    // result from applyUpdates, so both ways set the same flag.
    bool refused = false;
    try {
        ds.edit();
        ds.fieldByName(QStringLiteral("Charged")).setValue(true);
        ds.post();
        refused = ds.applyUpdates(0) != 0;
    } catch (const std::exception&) {
        refused = true;
    }
    EXPECT_TRUE(refused);
    // The table is asked directly, since the dataset may still hold the edited value in memory.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CH_Other WHERE Charged = 1"), 0);
}

TEST_F(OtherFrm, PickedRowsBringTheirCustomerIntoTheWindow) {
    customer(QStringLiteral("C1"));
    other("C1", "00", "5");
    other("C1", "00", "7");
    TTM_OtherFrm w(*dm, msg);
    w.setProperty("Tag", 5014);
    showSettled(&w);
    // The handler has to be in place before pickRows(), which opens the dialog and continues only
    // once it has been answered.
    answerDialogs(msg, [](QDialog& d) {
        auto* picker = qobject_cast<TTM_OTQueryDlgFrm*>(&d);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->cdsDetail->recordCount(), 2); // the login month, the number box being empty
        picker->ActSelectAll->trigger();
        picker->accept();
    });
    w.pickRows();
    EXPECT_EQ(w.edCustID->text(), QStringLiteral("C1"));
    EXPECT_EQ(w.cdsDetail->recordCount(), 2);
    EXPECT_EQ(w.edTotal->text(), QStringLiteral("12.00"));
}

// The pick dialog adds exactly the rows ticked in it, of whichever
// customers, beside those listed; each customer's rows are then posted as
// that customer's charge. The company's VAT range is shown beside the
// operator's other-bill numbers.
TEST_F(OtherFrm, ThePickedRowsAreTheTickedOnes) {
    customer(QStringLiteral("C1"));
    customer(QStringLiteral("C2"));
    const int a = other("C1", "00", "5");
    const int b = other("C1", "00", "7");
    const int c = other("C1", "00", "9");
    const int d = other("C2", "00", "4");
    // The counts agree with each other: 199 - 120 + 1 = 80 numbers left, and the label is searched
    // for both 120 and 80.
    db.query(QStringLiteral("INSERT INTO TM_VATNO (CompCode, bZZInvNo, eZZInvNo, cZZInvNo, iZZCount) "
                            "VALUES ('00', 100, 199, 120, 80)"));
    TTM_OtherFrm w(*dm, msg);
    w.setProperty("Tag", 5014);
    showSettled(&w);
    EXPECT_TRUE(w.lblVatNo->text().contains(QStringLiteral("120"))) << w.lblVatNo->text().toStdString();
    EXPECT_TRUE(w.lblVatNo->text().contains(QStringLiteral("80"))) << w.lblVatNo->text().toStdString();
    const auto tickRows = [](TTM_OTQueryDlgFrm& picker, const QList<int>& recNos) {
        const int sel = picker.cdsDetail->fieldIndex(QStringLiteral("Selected"));
        const int rec = picker.cdsDetail->fieldIndex(QStringLiteral("RecNo"));
        // Every row is written, not just the wanted ones, so a tick left from before is cleared
        // and the selection is exactly recNos.
        for (int r = 0; r < picker.cdsDetail->recordCount(); ++r)
            picker.cdsDetail->setValueAt(r, sel, recNos.contains(picker.cdsDetail->valueAt(r, rec).toInt()));
    };
    answerDialogs(msg, [&](QDialog& dlg) {
        auto* picker = qobject_cast<TTM_OTQueryDlgFrm*>(&dlg);
        ASSERT_NE(picker, nullptr);
        tickRows(*picker, {a, d});
        picker->accept();
    });
    w.pickRows();
    QList<int> listed;
    for (int r = 0; r < w.cdsDetail->recordCount(); ++r)
        listed << w.cdsDetail->valueAt(r, w.cdsDetail->fieldIndex(QStringLiteral("RecNo"))).toInt();
    // Sorting makes the comparison independent of list order; a was inserted before d, so {a, d}
    // is already ascending.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (QList<int>{a, d}));
    EXPECT_EQ(w.edTotal->text(), QStringLiteral("9.00"));
    // A second pick adds to the list; a row listed already is not listed twice.
    answerDialogs(msg, [&](QDialog& dlg) {
        auto* picker = qobject_cast<TTM_OTQueryDlgFrm*>(&dlg);
        ASSERT_NE(picker, nullptr);
        tickRows(*picker, {a, c});
        picker->accept();
    });
    // An empty number box lets the picker list the whole login month again instead of one
    // customer.
    w.edCustID->clear();
    w.pickRows();
    EXPECT_EQ(w.cdsDetail->recordCount(), 3);
    // Row a was ticked again but counts once: 5 + 4 from the first pick plus 9 for c gives 18.00.
    EXPECT_EQ(w.edTotal->text(), QStringLiteral("18.00"));
    const QStringList charges = w.collect();
    // Three rows give two charges: a and c together for C1 (14), and d for C2 (4).
    EXPECT_EQ(charges.size(), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CH_Other WHERE Charged = 1"), 3);
    // Row b belongs to C1 and was offered in both picks but never ticked, so collecting C1's other
    // rows must leave it uncharged.
    EXPECT_EQ(db.query(QStringLiteral("SELECT Charged FROM CH_Other WHERE RecNo = :r"), {{QStringLiteral("r"), b}})
                  .value(0)
                  .value(0)
                  .toInt(),
              0);
}

// A list of several customers' rows paid by transfer with part in cash: the
// cash typed is what the cashier took in once, spread over the customers'
// charges in list order, never counted again for each of them.
TEST_F(OtherFrm, TheCashPartIsTakenOnceOverSeveralCustomers) {
    customer(QStringLiteral("C1"));
    customer(QStringLiteral("C2"));
    const int a = other("C1", "00", "5");
    const int b = other("C2", "00", "4");
    TTM_OtherFrm w(*dm, msg);
    w.setProperty("Tag", 5014);
    showSettled(&w);
    answerDialogs(msg, [&](QDialog& dlg) {
        auto* picker = qobject_cast<TTM_OTQueryDlgFrm*>(&dlg);
        ASSERT_NE(picker, nullptr);
        const int sel = picker->cdsDetail->fieldIndex(QStringLiteral("Selected"));
        const int rec = picker->cdsDetail->fieldIndex(QStringLiteral("RecNo"));
        for (int r = 0; r < picker->cdsDetail->recordCount(); ++r)
            picker->cdsDetail->setValueAt(r, sel, QList<int>{a, b}.contains(picker->cdsDetail->valueAt(r, rec).toInt()));
        picker->accept();
    });
    w.pickRows();
    ASSERT_EQ(w.cdsDetail->recordCount(), 2);
    w.cbPayKind->setCurrentIndex(1);
    // The list totals 5 + 4 = 9, so 6 in cash leaves 3 for the bank.
    w.edCash->setText(QStringLiteral("6"));
    ASSERT_EQ(w.collect().size(), 2) << msg.texts().join(u'|').toStdString();
    QStringList split;
    for (const QVariantList& r : db.query(QStringLiteral("SELECT CustID, CashTotail, BankTotail FROM TM_Details ORDER BY CustID")))
        split << r.value(0).toString().trimmed() + u'/' + exactText(r.value(1)) + u'/' + exactText(r.value(2));
    // C1 comes first and takes 5 of the 6 in cash; C2 gets the remaining 1 and pays 3 by transfer.
    // Counting the 6 afresh for each customer would give C2/4/0 and more cash than was taken in.
    EXPECT_EQ(split, (QStringList{QStringLiteral("C1/5/0"), QStringLiteral("C2/1/3")}));
}
