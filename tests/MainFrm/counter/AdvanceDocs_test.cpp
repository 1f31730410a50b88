// Applications for and cancellations of advance payment against the
// in-process server on both backends: the entry dialog refuses customers of
// another company or on the wrong pay kind, typed or picked alike; a saved
// application audited puts the customer on "005" and moves no money.

#include "CounterFixture.h"
#include "../WindowTestSupport.h"
#include "MainFrm/counter/AD_AdvancesFrm.h"
#include "MainFrm/counter/AD_RequisitionFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

using namespace aq;
using namespace aq::test;

// Drives the advance payment windows end to end on the fixture's shared db, dm, msg and vars. The
// first test tries three customers in the application dialog and two in the cancel dialog, then
// audits the saved application from the list and reads the customer's row back. The second test
// lists the balances, then takes the arrears dialog through its two refusals to a result. Windows
// work on rows that plain SQL has prepared, so each test writes its data, and the login's cache
// files where lists need them, before it builds the window.
TEST_F(CounterFixture, AdvanceApplicationsCheckTheCustomerAndAuditThePayKind) {
    vars.LoginDate = QDate::currentDate();
    customer(QStringLiteral("C1"), "40");
    customer(QStringLiteral("C5"));
    customer(QStringLiteral("C9"));
    // Without a WHERE clause this reaches just the rows that exist by now, so it has to follow the
    // three customer() calls.
    db.query(QStringLiteral("UPDATE CM_Files SET Enabled = 0"));
    // C5 starts out on "005", which makes it the wrong customer for an application and the right
    // one for a cancellation.
    db.query(QStringLiteral("UPDATE CM_Files SET PayKind = '005' WHERE CustID = 'C5'"));
    db.query(QStringLiteral("UPDATE CM_Files SET CompCode = '99' WHERE CustID = 'C9'"));
    {
        TAD_RequisitionDlgFrm dlg(*dm, msg);
        dlg.EditMode = QStringLiteral("A");
        showSettled(&dlg);
        dlg.CheckBox1->setChecked(false);
        EXPECT_FALSE(dlg.takeCustomer(QStringLiteral("C5")));
        EXPECT_TRUE(msg.sawText(QStringLiteral("用户编号为：C5的用户目前已经是预付款业务,请核对后重新输入!")));
        EXPECT_FALSE(dlg.takeCustomer(QStringLiteral("C9")));
        // The steps below need a loaded customer, so a refusal here ends the test.
        ASSERT_TRUE(dlg.takeCustomer(QStringLiteral("C1")));
        EXPECT_EQ(dlg.edAdvance->text(), QStringLiteral("40.00"));
        // Posting saves an application and leaves the pay kind alone; the cancel dialog below
        // still refuses C1 for that reason.
        dlg.actPostExecute();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    {
        TAD_CancelDlgFrm dlg(*dm, msg);
        dlg.EditMode = QStringLiteral("A");
        showSettled(&dlg);
        EXPECT_FALSE(dlg.takeCustomer(QStringLiteral("C1")));
        EXPECT_TRUE(msg.sawText(QStringLiteral("用户编号为：C1的用户目前不是预付款业务,不能取消!")));
        EXPECT_TRUE(dlg.takeCustomer(QStringLiteral("C5")));
    }
    // Nothing is posted from the cancel dialog, so the highest RecNo is expected to be C1's
    // application. The assertion stops the test before an audit of a record that does not exist.
    const int recNo = count("SELECT MAX(RecNo) FROM AD_Requisition");
    ASSERT_GT(recNo, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM AD_Requisition WHERE Audited = 0 AND CustID = 'C1'"), 1);
    TAD_RequisitionFrm list(*dm, msg);
    list.setProperty("Tag", 5301);
    showSettled(&list);
    EXPECT_TRUE(list.RunAuditProc(recNo, 1));
    EXPECT_EQ(db.query(QStringLiteral("SELECT PayKind FROM CM_Files WHERE CustID = 'C1'")).value(0).value(0).toString().trimmed(),
              QStringLiteral("005"));
    // The amount goes through Decimal with two places, so that 40, 40.0 and 40.0000 from either
    // backend all compare as "40.00".
    EXPECT_EQ(Decimal::fromString(db.query(QStringLiteral("SELECT Advance FROM CM_Files WHERE CustID = 'C1'"))
                                      .value(0).value(0).toString()).toString(2),
              QStringLiteral("40.00"));
}

TEST_F(CounterFixture, AdvanceBalancesAndArrearsLists) {
    customer(QStringLiteral("C1"), "40");
    customer(QStringLiteral("C2"), "5");
    // AreaBook joins area code and book code with a dash, so 'A1-B1' has to match the AreaCode and
    // BookCode inserted next.
    db.query(QStringLiteral("UPDATE CM_Files SET PayKind = '005', AreaBook = 'A1-B1'"));
    db.query(QStringLiteral("INSERT INTO CM_Area (AreaCode, AreaName, CompCode) VALUES ('A1', 'area', '00')"));
    db.query(QStringLiteral("INSERT INTO CM_Books (AreaCode, BookCode, BookName, EmpCode) VALUES ('A1', 'B1', 'book', 'admin')"));
    // Only C2 owes anything: 30 for the current month, given as year * 100 + month, for example
    // 202603 for March 2026.
    monthRow(QStringLiteral("C2"), "30", "0", QDate::currentDate().year() * 100 + QDate::currentDate().month());
    TAD_AdvancesFrm balances(*dm, msg);
    balances.setProperty("Tag", 5310);
    showSettled(&balances);
    EXPECT_EQ(balances.cdsDetail->recordCount(), 2);
    // This book belongs to another reader and must stay out of the book box below.
    db.query(QStringLiteral("INSERT INTO CM_Books (AreaCode, BookCode, BookName, EmpCode) VALUES ('A1', 'B2', 'other', "
                            "'nobody')"));
    // The reader and the book are chosen from the login's lists.
    db.query(QStringLiteral("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                            "VALUES ('cbz', '抄表组', '1', '抄表', '')"));
    db.query(QStringLiteral("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                            "VALUES ('admin', 'cbz', 'admin', '抄表组')"));
    // The files are written from the tables as they stand, so this follows the book and group rows
    // and comes before the dialog that offers them.
    ASSERT_TRUE(writeLoginCaches(*dm, vars));
    TAD_DetailDlgFrm arrears(*dm, msg);
    showSettled(&arrears);
    arrears.actQueryExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("请选择抄表员。")));
    const int admin = arrears.cbReader->findData(QStringLiteral("admin"));
    // findData() gives -1 for a missing entry, and selecting -1 would merely clear the box and
    // hide the cause.
    ASSERT_GE(admin, 0);
    arrears.cbReader->setCurrentIndex(admin);
    arrears.actQueryExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("请选择区册范围。")));
    // Only the reader's books are offered (and the blank entry).
    ASSERT_EQ(arrears.cbBook->count(), 2);
    EXPECT_EQ(arrears.cbBook->itemText(1), QStringLiteral("A1-B1 book"));
    arrears.cbBook->setCurrentIndex(1);
    arrears.actQueryExecute();
    ASSERT_EQ(arrears.cdsDetail->recordCount(), 1);
    EXPECT_EQ(arrears.cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed(), QStringLiteral("C2"));
    // 30 owed less the advance of 5 leaves 25.00; C1 has no charge and is not listed.
    EXPECT_EQ(arrears.cdsDetail->fieldByName(QStringLiteral("DealTotail")).asDecimal().toString(2), QStringLiteral("25.00"));
}
