// The readers' books and reading order windows against the in-process
// server on both backends: assigning on a company node refused, assign-all
// and remove-all, moves that keep the cursor on the customer, and both
// automatic renumbering rules.

#include "../customers/CustFilesFixture.h"
#include "MainFrm/reading/RE_OrderFrm.h"
#include "MainFrm/reading/RE_RangeFrm.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>

using namespace aq;
using test::CustFiles;

namespace {

// Works the two windows through their own buttons and actions and compares what they show with the
// rows in CM_Books, CM_Files and SY_Logs. In both, a node is first located in cdsMaster and then
// dxDBTreeMasterClick() is called to load what belongs to it. The order window's dialogs are
// answered by the functions put into runMoveDialog and runAutoDialog, so no test waits for input.
class RangeOrder : public CustFiles {
protected:
    // Puts a customer into book 03-001 with its number as its name too. The page is stored as
    // given, so tests can start with gaps and doubles; delFlag 1 means the recycle bin.
    void addCustomer(const char* id, int page, int delFlag = 0) {
        db.query(QStringLiteral("INSERT INTO CM_Files (CustID, AreaBook, BookPage, FullName, CompCode, DelFlag, Enabled) "
                                "VALUES (:c, '03-001', :p, :c, '00', :d, 0)"),
                 {{QStringLiteral("c"), QString::fromLatin1(id)}, {QStringLiteral("p"), page},
                  {QStringLiteral("d"), delFlag}});
    }
    // Reads the book from the database, not from the window. Each entry is the customer number
    // followed by its page, so "C11 C32" is C1 on page 1 and C3 on page 2. Deleted customers are
    // included, and equal pages are sorted by number.
    QString order() {
        QStringList out;
        for (const QVariantList& r : db.query(QStringLiteral(
                 "SELECT CustID, BookPage FROM CM_Files WHERE AreaBook = '03-001' ORDER BY BookPage, CustID")))
            out << r.value(0).toString().trimmed() + QString::number(r.value(1).toInt());
        return out.join(u' ');
    }
    // Counts the log entries whose description is exactly this text.
    int logs(const char* text) {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Logs WHERE slDesc = :t"),
                      {{QStringLiteral("t"), QString::fromUtf8(text)}})
            .toInt();
    }
};

} // namespace

TEST_F(RangeOrder, BooksAreAssignedToAReaderAndRemoved) {
    run("INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) VALUES ('03', '002', '中区二册', '', '')");
    auto* w = show(new TRE_RangeFrm(*dm, msg));
    EXPECT_FALSE(w->GroupBox1->isVisible());
    // A company node has no reader.
    ASSERT_TRUE(w->cdsMaster->locate(QStringLiteral("CompanyCode;CompOrUser"), {QStringLiteral("00"), 0}));
    // locate() only moves the cursor; the click handler loads the lists for the node.
    w->dxDBTreeMasterClick();
    EXPECT_EQ(w->cdsFree->recordCount(), 2);
    w->btnAssign->click();
    EXPECT_TRUE(msg.sawText(QStringLiteral("请选择抄表员。")));
    w->btnAssignAll->click();
    // Assign-all is checked in the table as well, since it must not write anything on a company
    // node either.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Books WHERE AreaCode = '03' AND EmpCode <> ''"), 0);
    // The reader's node: one book, then all.
    ASSERT_TRUE(w->cdsMaster->locate(QStringLiteral("UserCode"), {QStringLiteral("admin")}));
    w->dxDBTreeMasterClick();
    EXPECT_EQ(w->reader(), QStringLiteral("admin"));
    EXPECT_EQ(w->cdsDetail->recordCount(), 0);
    // One book changes sides: the reader's list goes from 0 to 1 and the free list from 2 to 1.
    w->assignOne();
    EXPECT_EQ(w->cdsDetail->recordCount(), 1);
    EXPECT_EQ(w->cdsFree->recordCount(), 1);
    w->assignAll();
    EXPECT_EQ(w->cdsDetail->recordCount(), 2);
    EXPECT_EQ(w->cdsFree->recordCount(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Books WHERE AreaCode = '03' AND EmpCode = 'admin'"), 2);
    // Remove-all asks nothing.
    const int boxes = int(msg.texts().size());
    // The refusal above has already left a text in msg, so the number before and after is compared
    // rather than expecting none.
    w->removeAll();
    EXPECT_EQ(int(msg.texts().size()), boxes);
    EXPECT_EQ(w->cdsDetail->recordCount(), 0);
    EXPECT_EQ(w->cdsFree->recordCount(), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Books WHERE AreaCode = '03' AND EmpCode <> ''"), 0);
    // Another company's reader keeps its book.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Books WHERE AreaCode = '01' AND EmpCode = 'zhang'"), 1);
    delete w;
}

TEST_F(RangeOrder, MovesKeepTheCursorOnTheCustomer) {
    // The pages start as a clean 1 to 4, so every later difference comes from a move.
    addCustomer("C1", 1);
    addCustomer("C2", 2);
    addCustomer("C3", 3);
    addCustomer("C4", 4);
    auto* w = show(new TRE_OrderFrm(*dm, msg));
    ASSERT_TRUE(w->cdsMaster->locate(QStringLiteral("AreaBookCode"), {QStringLiteral("03-001")}));
    w->dxDBTreeMasterClick();
    ASSERT_EQ(w->cdsDetail->recordCount(), 4);
    ASSERT_TRUE(w->cdsDetail->locate(QStringLiteral("CustID"), {QStringLiteral("C3")}));
    // C3 goes from 3 to 2 and pushes C2 to 3; the reloaded list must still stand on C3, not on the
    // row now in third place.
    w->actUp->trigger();
    EXPECT_EQ(order(), QStringLiteral("C11 C32 C23 C44"));
    EXPECT_EQ(w->cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed(), QStringLiteral("C3"));
    EXPECT_EQ(logs("向前移动抄表顺序"), 1);
    // Up on the first goes to the server like any move and changes nothing.
    ASSERT_TRUE(w->cdsDetail->locate(QStringLiteral("CustID"), {QStringLiteral("C1")}));
    w->actUp->trigger();
    EXPECT_EQ(order(), QStringLiteral("C11 C32 C23 C44"));
    // There is no new locate() here: the step relies on the cursor still being on C1 after the
    // move that changed nothing.
    w->actDown->trigger();
    EXPECT_EQ(order(), QStringLiteral("C31 C12 C23 C44"));
    EXPECT_EQ(w->cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed(), QStringLiteral("C1"));
    // Move to: the box starts at the row's place.
    int preset = 0;
    // Stands in for the user: notes the number the box opens with, enters 4 and accepts. It holds
    // a reference to preset, which must therefore outlive the action.
    w->runMoveDialog = [&preset](TRE_OrderDlgFrm& d) {
        preset = d.edtPlace->value();
        d.edtPlace->setValue(4);
        return int(QDialog::Accepted);
    };
    w->actMoveTo->trigger();
    EXPECT_EQ(preset, 2);
    // C1 goes from 2 to 4, so C2 and C4 each move up one place.
    EXPECT_EQ(order(), QStringLiteral("C31 C22 C43 C14"));
    EXPECT_EQ(w->cdsDetail->fieldByName(QStringLiteral("CustID")).asString().trimmed(), QStringLiteral("C1"));
    EXPECT_EQ(logs("移动抄表顺序到指定位置"), 1);
    delete w;
}

TEST_F(RangeOrder, AutomaticRenumberingCountsEveryCustomerOfTheBook) {
    addCustomer("C1", 7);
    // Shares page 3 with C3, which makes the order depend on the customer number as the second
    // sort key.
    addCustomer("C2", 3);
    addCustomer("C3", 3, 1); // in the recycle bin: numbered too
    addCustomer("C4", 9);
    auto* w = show(new TRE_OrderFrm(*dm, msg));
    ASSERT_TRUE(w->cdsMaster->locate(QStringLiteral("AreaBookCode"), {QStringLiteral("03-001")}));
    w->dxDBTreeMasterClick();
    // The window lists three customers because the deleted one is hidden, while the renumbering
    // below counts four.
    EXPECT_EQ(w->cdsDetail->recordCount(), 3);
    // Rule 0 follows the previous order and must run first, while the pages are still 7, 3, 3, 9:
    // C2, C3, C1, C4 become 1 to 4. Rule 1 then sorts by customer number. C4 is last under both,
    // so one status text fits both runs.
    for (int rule : {0, 1}) {
        w->runAutoDialog = [rule](TRE_AutoOrderDlgFrm& d) {
            d.show(); // as exec() would
            d.cbRule->setCurrentIndex(rule);
            // The first confirm() renumbers and leaves the dialog open with its button changed;
            // the second one closes it as accepted.
            d.confirm();
            EXPECT_EQ(d.BitBtn1->text(), QStringLiteral("完成"));
            EXPECT_EQ(d.ProgressBar1->value(), 100);
            EXPECT_EQ(d.lblStatus->text(), QStringLiteral("正在设置用户编号:[C4]的抄表顺序;[4]/[4]"));
            d.confirm();
            EXPECT_EQ(d.result(), int(QDialog::Accepted));
            return d.result();
        };
        w->actAuto->trigger();
        EXPECT_EQ(order(), rule == 0 ? QStringLiteral("C21 C32 C13 C44") : QStringLiteral("C11 C22 C33 C44"));
    }
    // The log text is the same for either rule, so the two runs add up to two entries.
    EXPECT_EQ(logs("自动排序(按用户编号)"), 2);
    delete w;
}
