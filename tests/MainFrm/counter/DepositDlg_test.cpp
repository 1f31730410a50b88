// The deposit dialog against the in-process server on both backends: a
// deposit shown and posted by the posting's own rules, the reason required,
// a refused posting that keeps the dialog open and posts nothing, and the
// write-off of the last advance deposit in mode "AA".

#include "CounterFixture.h"
#include "../WindowTestSupport.h"
#include "MainFrm/counter/TM_HistoryDlgFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using namespace aq;
using namespace aq::test;

namespace {

// Adds reads straight from the tables, so that the tests compare what was stored and not only what
// the dialog displays.
class DepositDlg : public CounterFixture {
protected:
    // The value passes through Decimal to text with two places, so 150 and 150.0000 both compare
    // as "150.00", whichever way a backend returns the number.
    QString advanceOf(const char* cust) {
        const QVariant v = db.query(QStringLiteral("SELECT Advance FROM CM_Files WHERE CustID = :c"),
                                    {{QStringLiteral("c"), QString::fromLatin1(cust)}})
                               .value(0)
                               .value(0);
        return Decimal::fromString(v.toString()).toString(2);
    }
    // Counts the whole table without a filter, so 0 means that the test has posted nothing for
    // anyone.
    int charges() { return count("SELECT COUNT(*) FROM TM_Details"); }
};

} // namespace

// One dialog goes through a refused customer, a loaded one, the preview, a posting without a
// reason and at last a good one. The earlier refusals must therefore leave it usable.
TEST_F(DepositDlg, ADepositIsShownPostedAndLogged) {
    customer(QStringLiteral("C1"), "100");
    customer(QStringLiteral("C9"));
    // The session works for company 00, so moving C9 to 99 makes it a customer the dialog must
    // refuse.
    db.query(QStringLiteral("UPDATE CM_Files SET CompCode = '99' WHERE CustID = 'C9'"));
    TTM_HistoryDlgFrm dlg(*dm, msg);
    dlg.EditMode = QStringLiteral("A");
    showSettled(&dlg);
    dlg.CheckBox1->setChecked(false);
    EXPECT_FALSE(dlg.loadCustomer(QStringLiteral("C9")));
    // Either refusal passes, unknown customer or customer of another company. The test fixes that
    // C9 is not loaded, not which check catches it.
    EXPECT_TRUE(msg.sawText(QStringLiteral("未找到编号为：C9的用户资料，请核对后重新输入!")) ||
                msg.sawText(QStringLiteral("用户编号为：C9的用户不是本公司的，您没有权限编辑,请核对后重新输入!")));
    ASSERT_TRUE(dlg.loadCustomer(QStringLiteral("C1")));
    EXPECT_EQ(Decimal::fromString(dlg.edLast->text()).toString(2), QStringLiteral("100.00"));
    dlg.edPaied->setText(QStringLiteral("50"));
    dlg.recalc();
    // Payment, write-off and new balance: 100 on account plus 50 paid makes 150.00.
    EXPECT_EQ(dlg.edThisAdv->text() + u'/' + dlg.edThisMinus->text() + u'/' + dlg.edBalance->text(),
              QStringLiteral("50.00/0.00/150.00"));
    // The reason is required.
    dlg.actPostExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("原因不能为空,请输入预收原因!")));
    // The message alone would not show that nothing was stored.
    EXPECT_EQ(charges(), 0);
    dlg.edDesc->setText(QStringLiteral("预交水费"));
    dlg.actPostExecute();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.LastChargeID.size(), 16);
    EXPECT_EQ(advanceOf("C1"), QStringLiteral("150.00"));
    // The test never sets TollType, so 001 is what the dialog posts by itself. Trimming keeps
    // padding out of the comparison, such as PostgreSQL adds to CHAR columns.
    EXPECT_EQ(db.query(QStringLiteral("SELECT TollType FROM TM_Details")).value(0).value(0).toString().trimmed(),
              QStringLiteral("001"));
    EXPECT_GE(count("SELECT COUNT(*) FROM SY_Logs WHERE slDesc LIKE '%预存款%'"), 1);
}

TEST_F(DepositDlg, ARefusedPostingKeepsTheDialogOpen) {
    customer(QStringLiteral("C1"), "100");
    TTM_HistoryDlgFrm dlg(*dm, msg);
    dlg.EditMode = QStringLiteral("A");
    showSettled(&dlg);
    dlg.CheckBox1->setChecked(false);
    ASSERT_TRUE(dlg.loadCustomer(QStringLiteral("C1")));
    // Zero is the amount to be refused. The reason is filled in so that the check for an empty
    // reason cannot be what stops the posting.
    dlg.edPaied->setText(QStringLiteral("0"));
    dlg.edDesc->setText(QStringLiteral("零"));
    dlg.actPostExecute();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.LastChargeID.isEmpty());
    EXPECT_EQ(charges(), 0);
    EXPECT_EQ(advanceOf("C1"), QStringLiteral("100.00"));
}

// The first half deposits 50 and raises the advance from 30 to 80. The second half posts -50
// through the other dialog and must both restore 30 and name the deposit's charge.
TEST_F(DepositDlg, TheLastAdvanceDepositIsWrittenOff) {
    customer(QStringLiteral("C2"), "30");
    {
        TTM_HistoryDlgFrm dep(*dm, msg);
        // The row appended for the write-off below carries the same code.
        dep.TollType = QStringLiteral("005");
        dep.EditMode = QStringLiteral("A");
        showSettled(&dep);
        dep.CheckBox1->setChecked(false);
        ASSERT_TRUE(dep.loadCustomer(QStringLiteral("C2")));
        dep.edPaied->setText(QStringLiteral("50"));
        dep.edDesc->setText(QStringLiteral("预存"));
        dep.actPostExecute();
        ASSERT_EQ(dep.result(), QDialog::Accepted);
    }
    EXPECT_EQ(advanceOf("C2"), QStringLiteral("80.00"));
    // The deposit is the only charge in the table so far, so the query needs no condition.
    const QString deposit = db.query(QStringLiteral("SELECT ChargeID FROM TM_Details")).value(0).value(0).toString();
    TAD_HistoryDlgFrm dlg(*dm, msg);
    dlg.EditMode = QStringLiteral("AA");
    showSettled(&dlg);
    // The test fills the dialog's row itself. The dataset must be writable before append, and
    // append must come before the fields are set, because they belong to the new row.
    dlg.FDataSet->setReadOnly(false);
    dlg.FDataSet->append();
    const auto set = [&](const char* f, const QVariant& v) { dlg.FDataSet->fieldByName(QString::fromLatin1(f)).setValue(v); };
    set("CustID", QStringLiteral("C2"));
    set("TollType", QStringLiteral("005"));
    set("PayKind", 0);
    set("LastTotail", QVariant::fromValue(Decimal::fromString(u"80")));
    set("DealTotail", QVariant::fromValue(Decimal()));
    set("PaiedTotail", QVariant::fromValue(Decimal::fromString(u"-50")));
    // Both calls follow the field writes, since the figures checked next come from them.
    dlg.loadControls();
    dlg.recalc();
    // 80 on account with -50 paid leaves 30.00; the write-off box shows the 50.00 without its
    // sign.
    EXPECT_EQ(dlg.edThisMinus->text() + u'/' + dlg.edBalance->text(), QStringLiteral("50.00/30.00"));
    dlg.edDesc->setText(QStringLiteral("退预存"));
    dlg.actPostExecute();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(advanceOf("C2"), QStringLiteral("30.00"));
    // The new charge must point back to the deposit it cancels. Both sides are trimmed so that
    // padding does not matter.
    EXPECT_EQ(db.query(QStringLiteral("SELECT RefChargeID FROM TM_Details WHERE ChargeID = :c"),
                       {{QStringLiteral("c"), dlg.LastChargeID}})
                  .value(0)
                  .value(0)
                  .toString()
                  .trimmed(),
              deposit.trimmed());
}

// Enter in the customer box looks the customer up (the dialog's Enter moves
// on and the box still does its own) and a refused number keeps the focus.
TEST_F(DepositDlg, EnterInTheCustomerBoxLooksTheCustomerUp) {
    customer(QStringLiteral("C1"), "100");
    TTM_HistoryDlgFrm dlg(*dm, msg);
    dlg.EditMode = QStringLiteral("A");
    showSettled(&dlg);
    dlg.activateWindow();
    struct Case {
        const char* typed;
        bool found;
    };
    // The unknown number goes first, while the name box is still empty. After C1, an empty name
    // would also depend on the refusal clearing the box.
    for (const Case& c : {Case{"C7", false}, Case{"C1", true}}) {
        SCOPED_TRACE(c.typed);
        dlg.edCustID->clear();
        dlg.edCustID->setFocus();
        // Window activation arrives through the event loop, so waiting events are handled before
        // the keys are sent.
        QCoreApplication::processEvents();
        QTest::keyClicks(dlg.edCustID, QString::fromLatin1(c.typed));
        QTest::keyClick(dlg.edCustID, Qt::Key_Return);
        EXPECT_EQ(dlg.edCustName->text().isEmpty(), !c.found) << msg.texts().join(u'|').toStdString();
        // C7 must keep the focus in the box, and C1 must let it move on.
        EXPECT_EQ(dlg.focusWidget() == dlg.edCustID, !c.found);
    }
    EXPECT_EQ(Decimal::fromString(dlg.edLast->text()).toString(2), QStringLiteral("100.00"));
    // Enter can press a QDialog's default button, so this makes sure that the dialog was not
    // closed by it.
    EXPECT_TRUE(dlg.isVisible());
}
