// The consignment windows against the in-process server on both backends:
// the bills list (query refusal, status filter), the write-off dialog's
// refusals, write-off as failed and as paid, the reversal. Every case ends
// with the money invariants.

#include "../customers/CustFilesFixture.h"
#include "MainFrm/bank/BK_ConsignBillFrm.h"
#include "MainFrm/bank/BK_ConsignDlgFrm.h"
#include "MainFrm/bank/BankRunParts.h"
#include "MainFrm/bank/BK_RequestFrm.h"
#include "MainFrm/Common/TM_PrintComDlgFrm.h"
#include "MainFrm/pickers/CustQueryDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"
#include "tests/support/MoneyFixture.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QAbstractButton>
#include <QMouseEvent>
#include <QTabWidget>

using namespace aq;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// Each case starts with customers K1, K2 and K3 of company 00, all in book 03-001 and each with
// one charge row and one consignment bill. The counts expected in the cases build on these three
// bills.
class ConsignWindows : public test::CustFiles {
protected:
    void SetUp() override {
        CustFiles::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before the database is touched.
        if (IsSkipped() || HasFatalFailure())
            return;
        const QDate today = QDate::currentDate();
        db.openMonthOf(today);
        for (const auto& [cust, amount] : {std::pair{"K1", "30"}, std::pair{"K2", "20"}, std::pair{"K3", "12.5"}}) {
            test::addCustomer(db.testDb(), u(cust), u("00"));
            db.query(u("UPDATE CM_Files SET Toller = 'admin', PayKind = '006', AreaBook = '03-001', CustName = :n "
                       "WHERE CustID = :c"),
                     {{u("c"), u(cust)}, {u("n"), u("用户") + u(cust)}});
            test::addWaterRow(db.testDb(), u(cust), u("00"), amount);
            // The bill is made last, once the customer has its toller, pay kind, book and charge
            // row.
            dm->connection().callProcedure(u("TM_SetConsignBill"),
                                           {u(cust), u("True"), u("False"), day(), u(""), u("006"), 0, u(""),
                                            u("admin"), u("admin"), u("False"), day()});
        }
    }
    void TearDown() override {
        if (!IsSkipped()) {
            // The check reads the database, so it runs before the base class tears the fixture
            // down.
            EXPECT_MONEY_INVARIANTS(db.testDb());
        }
        CustFiles::TearDown();
    }
    static QString day() { return QDate::currentDate().toString(Qt::ISODate); }
    // Both date boxes are set to today, the date SetUp gives its bills, before the query runs.
    void open(TBK_ConsignBillFrm& w) {
        show(&w);
        w.dxDateEdit1->setDate(QDate::currentDate());
        w.dxDateEdit2->setDate(QDate::currentDate());
        w.actQueryExecute();
    }
    // Codes are trimmed before comparing, as they may come back padded with blanks. The result is
    // -1 when the customer is not in the current list.
    static int rowOf(TBK_ConsignBillFrm& w, const char* cust) {
        for (int r = 0; r < w.cdsDetail->recordCount(); ++r)
            if (w.cdsDetail->valueAt(r, w.cdsDetail->fieldIndex(u("CustID"))).toString().trimmed() == u(cust))
                return r;
        return -1;
    }
    // Passes the row on without checking it, so the customer must be in the list at that moment.
    // The mark is set on the loaded rows; the cases tick again after a query or a write-off.
    static void tick(TBK_ConsignBillFrm& w, const char* cust) {
        w.cdsDetail->setValueAt(rowOf(w, cust), w.cdsDetail->fieldIndex(u("Selected")), true);
    }
    // Reads the stored status from the database rather than from the window. In these cases "0" is
    // a reversed bill, "1" a paid one and "2" a failed one.
    QString state(const char* cust) {
        return scalar(u("SELECT Succeed FROM BK_ConsignBill WHERE CustID = :c"), {{u("c"), u(cust)}}).toString();
    }
};

// The bills list shows the bank's name beside the customer's bank code.
TEST_F(ConsignWindows, ListShowsTheBankName) {
    // Only K1 gets a bank code. K2 is the counterexample: its bill must stay in the list with an
    // empty bank name, which is why the count is still 3.
    db.query(u("UPDATE BK_ConsignBill SET BankCode = 'B1' WHERE CustID = 'K1'"));
    TBK_ConsignBillFrm w(*dm, msg);
    open(w);
    ASSERT_EQ(w.cdsDetail->recordCount(), 3) << msg.texts().join(u'|').toStdString();
    // The index is used to read the caption next, so a missing column has to stop the case here.
    const int column = w.dxDBGrid1->columnByField(u("BankNames"));
    ASSERT_GE(column, 0);
    EXPECT_EQ(w.dxDBGrid1->columnCaption(column), u("银行名称"));
    const int names = w.cdsDetail->fieldIndex(u("BankNames"));
    EXPECT_EQ(w.cdsDetail->valueAt(rowOf(w, "K1"), names).toString(), u("工商银行"));
    EXPECT_TRUE(w.cdsDetail->valueAt(rowOf(w, "K2"), names).toString().isEmpty());
}

// One window carries the bills through all stages, and each part starts from what the previous one
// left. K1 goes to 2 and stays there; K2 goes to 1 and back to 0.
TEST_F(ConsignWindows, QueryWriteOffAndReversal) {
    TBK_ConsignBillFrm w(*dm, msg);
    open(w);
    ASSERT_EQ(w.cdsDetail->recordCount(), 3) << msg.texts().join(u'|').toStdString();
    EXPECT_FALSE(w.actEdit->isVisible());
    EXPECT_FALSE(w.actDel->isVisible());

    // A bank consignment query without a bank keeps the rows; the status
    // choice goes back to 全部.
    w.RadioGroup1->button(3)->click();
    EXPECT_EQ(w.cdsDetail->recordCount(), 0);
    // Index 1 makes the query require a bank, and the next line leaves none chosen. Back at index
    // 0 the same empty bank box is no obstacle and all three bills return.
    w.dxPickEdit1->setCurrentIndex(1);
    w.cmbBank->setCurrentIndex(-1);
    msg.clear();
    w.actQueryExecute();
    EXPECT_TRUE(msg.sawText(u("请选择托收银行！")));
    EXPECT_EQ(w.RadioGroup1->checkedId(), 0);
    w.dxPickEdit1->setCurrentIndex(0);
    w.actQueryExecute();
    ASSERT_EQ(w.cdsDetail->recordCount(), 3);

    // Nothing ticked.
    msg.clear();
    w.ActRemitExecute();
    EXPECT_TRUE(msg.sawText(u("请查询历史记录，并选择要销帐的记录！")));

    // K1 failed: the dialog wants a reason first.
    tick(w, "K1");
    msg.clear();
    // The handler runs inside ActRemitExecute while the dialog is open. It confirms three times:
    // without a reason, without a person, and complete. The result of the last attempt goes back
    // to the window as the dialog's answer.
    msg.setDialogHandler([&](QDialog& d) {
        auto& dlg = static_cast<TBK_RemitDlgFrm&>(d);
        // The dialog's grid holds all three bills, though only K1 is ticked.
        EXPECT_EQ(dlg.dxDBGrid1->dataSet()->recordCount(), 3);
        dlg.RadioGroup1->button(1)->click();
        dlg.BitBtn1Click();
        EXPECT_TRUE(msg.sawText(u("销帐结果为失败时，请输入失败的原因！")));
        dlg.dxMemo1->setPlainText(u("无人在家"));
        // The reason is filled in by now, so this refusal can only concern the empty person box.
        dlg.dxLookupEdit1->setCurrentText(QString());
        dlg.BitBtn1Click();
        EXPECT_TRUE(msg.sawText(u("请选择销账人！")));
        dlg.dxLookupEdit1->setCurrentText(u("admin"));
        dlg.BitBtn1Click();
        return dlg.result();
    });
    w.ActRemitExecute();
    EXPECT_EQ(state("K1"), u("2")) << msg.texts().join(u'|').toStdString();
    // A failed write-off leaves the charge open: K1's row still has Banked = 0.
    EXPECT_EQ(scalar(u("SELECT COUNT(*) FROM RE_DATA WHERE CustID = 'K1' AND Banked = 0")).toInt(), 1);

    // K2 paid, then reversed; K1 (failed) is left alone by both.
    tick(w, "K1");
    tick(w, "K2");
    // Confirms the dialog as it opens, without touching the result choice. K2 reaching 1 shows
    // that paid is the preset; K1 is ticked too but keeps its 2.
    msg.setDialogHandler([](QDialog& d) {
        auto& dlg = static_cast<TBK_RemitDlgFrm&>(d);
        dlg.BitBtn1Click();
        return dlg.result();
    });
    w.ActRemitExecute();
    EXPECT_EQ(state("K1"), u("2"));
    EXPECT_EQ(state("K2"), u("1")) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(scalar(u("SELECT COUNT(*) FROM TM_Details WHERE CustID = 'K2'")).toInt(), 1);
    // Choice 2 leaves only the paid bill of K2. The query is run again before ticking, since
    // tick() can reach only rows in the list.
    w.RadioGroup1->button(2)->click();
    EXPECT_EQ(w.cdsDetail->recordCount(), 1);
    w.actQueryExecute();
    tick(w, "K1");
    tick(w, "K2");
    // The reversal asks for confirmation, so the answer must be queued before it starts.
    msg.queueAnswer(MsgAnswer::Ok);
    w.ActUnRemitExecute();
    EXPECT_EQ(state("K2"), u("0")) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(state("K1"), u("2"));
    // Two bills were ticked, but only one reversal is logged.
    EXPECT_EQ(scalar(u("SELECT COUNT(*) FROM SY_Logs WHERE slFunCode = 5019003")).toInt(), 1);
}

// As in the collection history: a double-click on a bill of the bills page
// opens it in the bill view, and a double-click on the customer box opens
// the customer picker, whose customer is put in the box and queried.
TEST_F(ConsignWindows, BillsPageAndCustomerBoxOpenTheirDialogs) {
    setParams(u("TM_InvWR = 1, TM_WCount = 2, TM_BalancesBillType = 1"));
    const int k2 = scalar(u("SELECT RecNo FROM BK_ConsignBill WHERE CustID = 'K2'")).toInt();
    // The bill is written off through the procedure directly, because this case is about the
    // windows and not the write-off dialog.
    dm->connection().callProcedure(u("TM_SetConsignFlag"), {QString::number(k2), u("admin"), day(), 0, u("0"), u("")});
    ASSERT_EQ(state("K2"), u("1"));
    TBK_ConsignBillFrm w(*dm, msg);
    open(w);
    // The list stands on K2, the only customer written off here, before the bills page is opened.
    ASSERT_TRUE(w.cdsDetail->locate(u("CustID"), {u("K2")}));
    w.RzPageControl1->setCurrentIndex(3);
    ASSERT_GT(w.cdsBills->recordCount(), 0) << msg.texts().join(u'|').toStdString();
    const int bill = w.cdsBills->valueAt(0, w.cdsBills->fieldIndex(u("RecNo"))).toInt();
    QString opened;
    // Records the mode and the bill number, so bill 7 gives "Q:7". If some other dialog opens, the
    // text stays empty and the comparison below fails.
    msg.setDialogHandler([&](QDialog& d) {
        if (auto* view = qobject_cast<TTM_PrintComDlgFrm*>(&d))
            opened = view->property("EditMode").toString() + u':' + QString::number(view->BillRecNo);
        return int(QDialog::Rejected);
    });
    // Emitting the signal directly keeps the check independent of where the row is drawn.
    emit w.dxDBGrid5->rowDoubleClicked(0);
    EXPECT_EQ(opened, u("Q:") + QString::number(bill));

    msg.setDialogHandler([&](QDialog& d) {
        auto* picker = qobject_cast<TCustQueryDlgFrm*>(&d);
        EXPECT_NE(picker, nullptr);
        // ASSERT macros cannot be used in a lambda that returns a value, and EXPECT does not stop,
        // so the null pointer needs its own exit.
        if (!picker)
            return int(QDialog::Rejected);
        EXPECT_EQ(picker->windowTitle(), u("用户查询"));
        // The trailing blanks are deliberate: the box must end up with plain K3.
        picker->PickedCustIDs = {u("K3  ")};
        return int(QDialog::Accepted);
    });
    // The box must really have the focus before the double-click is sent, so the window is
    // activated and pending events run first.
    w.activateWindow();
    w.dxEdit1->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.dxEdit1->hasFocus());
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent delivers at once, so the picker has been answered and the query has run when it
    // returns. The list then drops from three bills to K3's one.
    QCoreApplication::sendEvent(w.dxEdit1, &click);
    EXPECT_EQ(w.dxEdit1->text(), u("K3"));
    ASSERT_EQ(w.cdsDetail->recordCount(), 1) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(w.cdsDetail->valueAt(0, w.cdsDetail->fieldIndex(u("CustID"))).toString().trimmed(), u("K3"));
}

// Of the three new customers only K4 can get a bill: K5 has no toller and K6 has no charge. With
// the three bills from SetUp that makes 4 in the table.
TEST_F(ConsignWindows, WizardMakesBillsForTickedBooks) {
    for (const auto& [cust, toller, amount] : {std::tuple{"K4", "admin", "40"}, {"K5", "", "10"}, {"K6", "admin", ""}}) {
        test::addCustomer(db.testDb(), u(cust), u("00"));
        db.query(u("UPDATE CM_Files SET Toller = :t, PayKind = '006', AreaBook = '03-001' WHERE CustID = :c"),
                 {{u("c"), u(cust)}, {u("t"), u(toller)}});
        // An empty amount text means no charge row at all, which is K6's case.
        if (*amount)
            test::addWaterRow(db.testDb(), u(cust), u("00"), amount);
    }
    db.query(u("UPDATE CM_Books SET EmpCode = 'admin'"));
    writeCache();
    TBK_ConsignDlgFrm w(*dm, msg);
    show(&w);
    // With the three bills of SetUp in place, the wizard offers 4 as the next number.
    EXPECT_EQ(w.dxEdit1->text(), u("4"));
    // Item 1 requires a bank, so with none chosen the wizard stays on step 0. Item 0 goes on
    // without one.
    w.RadioGroup1->setItemIndex(1);
    w.cmbBank->setCurrentIndex(-1);
    w.actNextStepExecute();
    EXPECT_TRUE(msg.sawText(u("请选择银行代码!")));
    EXPECT_EQ(w.step(), 0);
    w.RadioGroup1->setItemIndex(0);
    w.actNextStepExecute();
    ASSERT_EQ(w.step(), 1);
    // The number is checked before the books: "12a" is refused for its letter although no book is
    // ticked either. Only "500" gets as far as the missing books.
    w.dxEdit1->setText(u("12a"));
    w.actNextStepExecute();
    EXPECT_TRUE(msg.sawText(u("请输入托收单号,请输入纯数字!")));
    w.dxEdit1->setText(u("500"));
    w.actNextStepExecute();
    EXPECT_TRUE(msg.sawText(u("   没有选择抄表册范围,请选择抄表册 ")));
    ASSERT_GT(w.cdsBooks->recordCount(), 0);
    const int book = w.cdsBooks->fieldIndex(u("AreaBook"));
    // toggleBook() switches a mark, so each matching row is visited just once. Book 03-001 holds
    // K1 to K6, which puts the unsuitable customers in range as well.
    for (int r = 0; r < w.cdsBooks->recordCount(); ++r)
        if (w.cdsBooks->valueAt(r, book).toString().trimmed() == u("03-001"))
            w.toggleBook(r);
    msg.clear();
    w.actNextStepExecute();
    EXPECT_EQ(w.actNextStep->text(), u("完成")) << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(w.billsMade(), 1) << msg.texts().join(u'|').toStdString();
    // The typed number, not the offered one, ends up on K4's bill.
    EXPECT_EQ(scalar(u("SELECT ConsignNo FROM BK_ConsignBill WHERE CustID = 'K4'")).toString().trimmed(), u("500"));
    EXPECT_EQ(scalar(u("SELECT COUNT(*) FROM BK_ConsignBill")).toInt(), 4);
    EXPECT_EQ(scalar(u("SELECT COUNT(*) FROM SY_Logs WHERE slFunCode = 5019001")).toInt(), 1);
}

// An application entered through the dialog (the customer's checks, the
// holder's fallback, a required field), then audited from the list: the
// customer is on the bank service; unaudit takes it back.
TEST_F(ConsignWindows, RequisitionDialogAndAudit) {
    test::addCustomer(db.testDb(), u("R1"), u("00"));
    test::addCustomer(db.testDb(), u("R2"), u("00"));
    test::addCustomer(db.testDb(), u("R3"), u("01"));
    // Without a WHERE clause this resets every customer, so R2's pay kind must be set after it, or
    // R2 would no longer count as a bank customer. The empty account name is what makes the dialog
    // fall back on the customer's name.
    db.query(u("UPDATE CM_Files SET PayKind = '001', AccName = '', Enabled = 0"));
    db.query(u("UPDATE CM_Files SET PayKind = '002' WHERE CustID = 'R2'"));
    {
        TBK_RequestDlgFrm dlg(requisitionKind(), *dm, msg);
        dlg.EditMode = QStringLiteral("A");
        show(&dlg);
        // R3 belongs to company 01, R2 is already on the bank service, and X'1 does not exist. The
        // quote in X'1 must be taken as part of the number and end in the ordinary not-found
        // message.
        for (const auto& [cust, text] :
             {std::pair{"R3", "用户编号为：R3的用户不是本公司的，您没有权限编辑,请核对后重新输入!"},
              {"R2", "用户编号为：R2的用户目前已经是银行业务,请核对后重新输入!"},
              {"X'1", "未找到编号为：X'1的用户资料，请核对后重新输入!"}}) {
            dlg.DBEdit1->setText(u(cust));
            dlg.DBEdit1KeyPress();
            EXPECT_TRUE(msg.sawText(u(text))) << msg.texts().join(u'|').toStdString();
            // An empty company code shows that nothing of the refused customer was copied into the
            // new record.
            EXPECT_TRUE(dlg.FDataSet->fieldByName(u("CompCode")).asString().isEmpty());
        }
        dlg.DBEdit1->setText(u("R1"));
        dlg.DBEdit1KeyPress();
        EXPECT_EQ(dlg.FDataSet->fieldByName(u("AccName")).asString(), u("用户R1"));
        dlg.CheckBox1->setChecked(false);
        msg.clear();
        // No bank is chosen yet, so this post must be refused and leave the dialog usable; the
        // second one, with bank and account filled in, stores the row.
        dlg.actPostExecute();
        EXPECT_TRUE(msg.sawText(u("BankCode不能为空，请重新输入。"))) << msg.texts().join(u'|').toStdString();
        dlg.cmbBank->setCurrentIndex(dlg.cmbBank->findData(u("B1")));
        dlg.findChild<QLineEdit*>(u("Accounts"))->setText(u("6222001"));
        dlg.actPostExecute();
    }
    ASSERT_EQ(scalar(u("SELECT COUNT(*) FROM BK_Requisition WHERE CustID = 'R1' AND Audited = 0")).toInt(), 1)
        << msg.texts().join(u'|').toStdString();
    TBK_RequisitionFrm list(*dm, msg);
    show(&list);
    ASSERT_EQ(list.cdsDetail->recordCount(), 1);
    // The audit works on ticked rows. It moves R1 from pay kind 001 to 002 and copies the
    // application's bank code to the customer.
    list.cdsDetail->setValueAt(0, list.cdsDetail->fieldIndex(u("Selected")), true);
    list.actAuditExecute();
    EXPECT_EQ(scalar(u("SELECT PayKind FROM CM_Files WHERE CustID = 'R1'")).toString().trimmed(), u("002"))
        << msg.texts().join(u'|').toStdString();
    EXPECT_EQ(scalar(u("SELECT BankCode FROM CM_Files WHERE CustID = 'R1'")).toString().trimmed(), u("B1"));
}

// The application list labels the bank code 开户银行 and hides the branch
// name; the cancellation and account-change lists show both as 银行代码 and
// 银行名称.
TEST_F(ConsignWindows, TheApplicationListNamesTheBankAndHidesTheBranch) {
    // One kind of request list with what its grid must show: the caption over the bank code, and
    // whether the branch name is visible.
    struct Case {
        const BankRequestKind& kind;
        const char* bankCaption;
        bool branchShown;
    };
    const Case cases[] = {{requisitionKind(), "开户银行", false},
                          {cancelKind(), "银行代码", true},
                          {banksEditKind(), "银行代码", true}};
    for (const Case& c : cases) {
        // Adds the table name to each failure message, so it is clear which of the three kinds
        // failed.
        SCOPED_TRACE(c.kind.table);
        TBK_RequestFrm list(c.kind, *dm, msg);
        show(&list);
        const int bank = list.dxDBGrid1->columnByField(u("BankCode"));
        const int branch = list.dxDBGrid1->columnByField(u("BankName"));
        ASSERT_GE(bank, 0);
        ASSERT_GE(branch, 0);
        EXPECT_EQ(list.dxDBGrid1->columnCaption(bank), u(c.bankCaption));
        // The branch column must exist in all three lists, as asserted above; only its visibility
        // differs.
        EXPECT_EQ(list.dxDBGrid1->column(branch).visible, c.branchShown);
    }
}

} // namespace
