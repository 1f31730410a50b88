// The meter files manager and its batch dialogs end to end on both
// backends: the tree's nodes, the delete walk stopping at a customer with
// unpaid charges, the book delete, restore, emptying the recycle bin
// stopped after k customers, the move of a customer ticked on two meters,
// the batch edit's refusals and questions, the cashier assignment, and
// what each run logs.

#include "CustBatchFixture.h"
#include "MainFrm/customers/CM_BatEditFilesDlgFrm.h"
#include "MainFrm/customers/CM_ClearFilesDlgFrm.h"
#include "MainFrm/customers/CM_EditFiles_TollerDlgFrm.h"
#include "MainFrm/customers/CM_FilesMngDlgFrm.h"
#include "MainFrm/customers/CM_MeterFilesMngFrm.h"
#include "MainFrm/customers/CM_MoveFilesDlgFrm.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/pickers/CustDlgFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace aq;
using test::CustBatch;

namespace {

// Each test gets its own window, built on the base fixture's dm and msg. Tests call the window's
// handlers directly. A handler that asks a question takes its answer from msg, so the answer is
// queued before the call; dialogs are driven from callbacks that are likewise set beforehand.
class Manager : public CustBatch {
protected:
    void SetUp() override {
        CustBatch::SetUp();
        // If the base set-up skips or fails fatally, w stays null. TearDown still runs then, and
        // resetting a null unique_ptr does nothing.
        if (IsSkipped() || HasFatalFailure())
            return;
        writeCache();
        w = std::make_unique<TCM_MeterFilesMngFrm>(*dm, msg);
        // The unique_ptr owns the window. If Qt also deleted it on close, the reset in TearDown
        // would free it a second time.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        show(w.get());
    }
    void TearDown() override {
        // The window was constructed on *dm and msg, so it must go before the base fixture takes
        // its own state down.
        w.reset();
        CustBatch::TearDown();
    }
    // Ticks the listed rows whose meter number is in the list. The row counter advances with the
    // cursor because setValueAt addresses a row by index. Numbers match whole, so "M1" does not
    // tick "M1b". A number that is not listed is passed over silently, earlier ticks stay, and the
    // cursor ends past the last row.
    void tick(const QStringList& meters) {
        const int sel = w->cdsDetail->fieldIndex(QStringLiteral("Selected"));
        int row = 0;
        for (w->cdsDetail->first(); !w->cdsDetail->eof(); w->cdsDetail->next(), ++row)
            if (meters.contains(w->cdsDetail->fieldByName(QStringLiteral("MeterNo")).asString().trimmed()))
                w->cdsDetail->setValueAt(row, sel, true);
    }
    // Returns the meter numbers in list order. A closed dataset and an open one without rows both
    // give an empty list. The walk leaves the cursor at the end, so a test that needs a current
    // row must locate it afterwards.
    QStringList listed() {
        QStringList out;
        if (!w->cdsDetail->isActive())
            return out;
        for (w->cdsDetail->first(); !w->cdsDetail->eof(); w->cdsDetail->next())
            out << w->cdsDetail->fieldByName(QStringLiteral("MeterNo")).asString().trimmed();
        return out;
    }
    // Counts all log rows with the code, so a second run in the same test adds to the first: the
    // clearing test expects 2 and then 4.
    int logs(int code) {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Logs WHERE slFunCode = :c"), {{QStringLiteral("c"), code}})
            .toInt();
    }
    std::unique_ptr<TCM_MeterFilesMngFrm> w;
};

} // namespace

TEST_F(Manager, TreeNodesListTheirMetersAndTheDeleteWalkStopsAtUnpaidCharges) {
    // This reading belongs to C3 and is the one record that the refusal counts. C1 and C2 come
    // before it in the walk, C4 after it.
    storeReading(QStringLiteral("M3"), 202601, 1, 0);
    // A removed meter leaves its book's node and appears under node kind 5 of the area instead,
    // which the lists below check for M5.
    db.query(QStringLiteral("UPDATE CM_Meters SET ReMove = 1 WHERE MeterNo = 'M5'"));
    ASSERT_TRUE(w->selectNode(1, QStringLiteral("03")));
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_TRUE(w->ActDelAll->isEnabled());
    ASSERT_TRUE(w->selectNode(2, QStringLiteral("03-001")));
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("M3"), QStringLiteral("M4")}));
    ASSERT_TRUE(w->selectNode(5, QStringLiteral("03")));
    EXPECT_EQ(listed(), QStringList{QStringLiteral("M5")});

    // Back to the book, because the previous selection left the removed meters in the list and
    // ticks go only to rows that are listed.
    w->selectNode(2, QStringLiteral("03-001"));
    tick({QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("M3"), QStringLiteral("M4")});
    msg.queueAnswer(MsgAnswer::Ok);
    // The please-wait panel names the customer the walk is on.
    QString panelAtRefusal;
    // The hook runs while a box is shown, the only moment the panel's caption can be read during
    // the walk. There may be no panel at that point, hence the null check. Each box overwrites the
    // text, so the last one shown with a panel counts.
    msg.setBoxHook([&](const ShownMessage&) {
        if (TJDFrm* panel = PleaseWait::current())
            panelAtRefusal = panel->Caption->text();
    });
    w->actDelExecute();
    // The hook captures a local by reference, while msg belongs to the fixture and outlives this
    // test body.
    msg.setBoxHook({});
    EXPECT_TRUE(msg.sawText(QStringLiteral(" 此用户存在1笔历史数据,不允许删除此用户。 ")));
    EXPECT_EQ(panelAtRefusal, QStringLiteral(" 正在删除用户:[C3]"));
    // The walk ends at C3 instead of skipping it: C1 and C2 are in the bin with one log row each,
    // and C4 stays listed although it was ticked too.
    EXPECT_EQ(inBin(), (QStringList{QStringLiteral("C1"), QStringLiteral("C2")}));
    EXPECT_EQ(logs(2010003), 2);
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("M3"), QStringLiteral("M4")}));

    // The recycle bin node: restore the ticked C1, then the whole area.
    ASSERT_TRUE(w->selectNode(3, QStringLiteral("03")));
    EXPECT_FALSE(w->ActDelAll->isEnabled());
    EXPECT_TRUE(w->ActClear->isEnabled());
    tick({QStringLiteral("M1")});
    msg.queueAnswer(MsgAnswer::Ok);
    w->ActUndoExecute();
    EXPECT_EQ(inBin(), QStringList{QStringLiteral("C2")});
    msg.queueAnswer(MsgAnswer::Ok);
    w->ActUndoAllExecute();
    EXPECT_TRUE(inBin().isEmpty());
    // The first restore brings back C1 and the second finds only C2 left, which makes two rows in
    // all.
    EXPECT_EQ(logs(2010026), 2);

    // An area to the recycle bin runs (its list is empty) and stops at C3.
    ASSERT_TRUE(w->selectNode(1, QStringLiteral("03")));
    msg.queueAnswer(MsgAnswer::Ok);
    w->ActDelAllExecute();
    EXPECT_EQ(inBin(), (QStringList{QStringLiteral("C1"), QStringLiteral("C2")}));
    // The two that moved are logged; the refusal names C3.
    EXPECT_EQ(logs(2010024), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT slDesc FROM SY_Logs WHERE slFunCode = 2010024")).toString(),
              QStringLiteral("删除到回收站区册代码:03,移入回收站2户,用户[C3]存在欠费未移入"));
    EXPECT_MONEY_INVARIANTS(db.testDb());
}

TEST_F(Manager, EmptyingTheRecycleBinStoppedAfterTwoCustomersKeepsTheRest) {
    db.query(QStringLiteral("UPDATE CM_Files SET DelFlag = 1 WHERE CompCode = '00'"));
    storeReading(QStringLiteral("M5"), 202601, 1, 0); // C5 has unpaid charges
    ASSERT_TRUE(w->selectNode(3, QStringLiteral("03")));
    // Shows that the callback really reached the second customer and pressed cancel.
    bool stopped = false;
    onDialogs([&](QDialog& d) {
        auto* clear = qobject_cast<TCM_ClearFilesDlgFrm*>(&d);
        ASSERT_TRUE(clear);
        EXPECT_EQ(clear->ClearArea, QStringLiteral("03"));
        // Called during the clearing with the number done so far, so cancel is pressed while
        // btnOKClick is still running. Its answer is queued here, at the moment it is needed,
        // separately from the one that starts the run.
        clear->afterItem = [&](int done) {
            if (done == 2) {
                msg.queueAnswer(MsgAnswer::Ok); // 确定要取消本次操作吗?
                clear->btnCancelClick();
                stopped = true;
            }
        };
        msg.queueAnswer(MsgAnswer::Ok); // 此操作不可逆转
        clear->btnOKClick();
    });
    w->ActClearExecute();
    EXPECT_TRUE(stopped);
    // C1 and C2 were already cleared when cancel was confirmed and are not brought back; the other
    // three are untouched.
    EXPECT_EQ(inBin(), (QStringList{QStringLiteral("C3"), QStringLiteral("C4"), QStringLiteral("C5")}));
    EXPECT_EQ(logs(2010025), 2);
    EXPECT_TRUE(msg.sawText(QStringLiteral(" 本次操作完成 ")));

    // Run to the end: C5's unpaid charges refuse it, the others go; only
    // the customers cleared are logged.
    msg.clear();
    onDialogs([&](QDialog& d) {
        auto* clear = qobject_cast<TCM_ClearFilesDlgFrm*>(&d);
        msg.queueAnswer(MsgAnswer::Ok);
        // The first click runs the clearing and turns the button into 完成; the second click, on the
        // same button, finishes the dialog.
        clear->btnOKClick();
        EXPECT_EQ(clear->btnOK->text(), QStringLiteral("完成"));
        clear->btnOKClick();
    });
    w->ActClearExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("用户[C5]存在1笔未缴费用,不能清除!")));
    EXPECT_EQ(inBin(), QStringList{QStringLiteral("C5")});
    // Two rows from the stopped run plus C3 and C4 from this one. The refused C5 adds none.
    EXPECT_EQ(logs(2010025), 4);
    EXPECT_MONEY_INVARIANTS(db.testDb());
}

TEST_F(Manager, ACustomerTickedOnTwoMetersMovesOnce) {
    // Gives C1 a second meter, so the three ticks below stand for two customers.
    storeMeter(QStringLiteral("M1b"), QStringLiteral("C1"));
    setParams(QStringLiteral("CustNoFmt = 3"));
    ASSERT_TRUE(w->selectNode(2, QStringLiteral("03-001")));
    tick({QStringLiteral("M1"), QStringLiteral("M1b"), QStringLiteral("M2")});
    onDialogs([&](QDialog& d) {
        auto* move = qobject_cast<TCM_MoveFilesDlgFrm*>(&d);
        ASSERT_TRUE(move);
        // M1 and M1b both lead to C1, so the dialog receives C1 and C2 once each.
        EXPECT_EQ(move->Customers.size(), 2);
        ASSERT_TRUE(move->chooseBook(QStringLiteral("03-002")));
        msg.queueAnswer(MsgAnswer::Ok);
        move->btnOKClick();
        move->btnOKClick();
    });
    w->ActBatMoveExecute();
    EXPECT_TRUE(msg.sawText(QStringLiteral("确定要将用户移动到中区二册本次操作吗?")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Files WHERE AreaBook = '03-002'"), 2);
    EXPECT_EQ(logs(2010027), 2);
    // Two rows match; ordering by slLogID makes the scalar read the earlier one, which is C1's.
    EXPECT_EQ(scalar(QStringLiteral("SELECT slDesc FROM SY_Logs WHERE slFunCode = 2010027 ORDER BY slLogID")).toString(),
              QStringLiteral("移动用户档案[C1]:从原区册:[03-001]到新区册:[03-002]"));
    // The book is stored on the customer in CM_Files, so M1 and M1b both leave the list with C1,
    // and M2 with C2.
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("M3"), QStringLiteral("M4"), QStringLiteral("M5")}));
}

TEST_F(Manager, BatchEditRefusesAndAsksBeforeChangingTheTickedBooks) {
    // Nothing ticked; then kind 0 without a cycle.
    onDialogs([&](QDialog& d) {
        auto* e = qobject_cast<TCM_BatEditFilesDlgFrm*>(&d);
        ASSERT_TRUE(e);
        // Both refusals leave the dialog open: the first click has no book ticked, the second has
        // a book but no cycle. That is why it is closed with reject at the end.
        e->btnOKClick();
        e->tick(QStringLiteral("03-001"));
        e->btnOKClick();
        e->reject();
    });
    w->ActBatEditExecute(0);
    EXPECT_TRUE(msg.sawText(QStringLiteral("数据集为空，请在要修改的记录前打勾！")));
    EXPECT_TRUE(msg.sawText(QStringLiteral("抄表周期不能为空！")));

    // Kind 3 with both cashiers empty: both questions, then '' and '' per book.
    msg.clear();
    onDialogs([&](QDialog& d) {
        auto* e = qobject_cast<TCM_BatEditFilesDlgFrm*>(&d);
        ASSERT_TRUE(e);
        e->tick(QStringLiteral("03-001"));
        // Two of the answers go to the questions about the empty old and new cashier. The caliber
        // edit further down, which has neither question, needs just one.
        for (int i = 0; i < 3; ++i)
            msg.queueAnswer(MsgAnswer::Ok);
        e->btnOKClick();
        e->btnOKClick();
    });
    w->ActBatEditExecute(3);
    EXPECT_TRUE(msg.sawText(QStringLiteral("注意：原收费员为空，表示全部改为新收费员,是否确认?")));
    EXPECT_TRUE(msg.sawText(QStringLiteral("注意：新收费员为空，表示符合条件的记录，清空收费员,是否确认?")));
    // An empty old cashier matches every customer of the ticked book, and an empty new one clears
    // the field, so 'li' survives only outside 03-001.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Files WHERE Toller = 'li'"), 1); // B1 only
    EXPECT_EQ(scalar(QStringLiteral("SELECT slDesc FROM SY_Logs WHERE slFunCode = 2010033")).toString(),
              QStringLiteral("批量修改区册:[03-001]的[收费员]由[]，改为新值[]"));

    // A caliber for the book: the meters take its maximum reading and multiplier.
    onDialogs([&](QDialog& d) {
        auto* e = qobject_cast<TCM_BatEditFilesDlgFrm*>(&d);
        e->tick(QStringLiteral("03-001"));
        // The entry is found by the code stored as its item data, not by the text shown. An
        // unknown code would give index -1 and select nothing.
        e->dxLookupEdit2->setCurrentIndex(e->dxLookupEdit2->findData(QStringLiteral("DN50")));
        msg.queueAnswer(MsgAnswer::Ok);
        e->btnOKClick();
        e->btnOKClick();
    });
    w->ActBatEditExecute(1);
    // Five is the whole book, M1 to M5, though only the caliber was chosen in the dialog. The log
    // has one row for the book, not one per meter.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Meters WHERE CaliberCode = 'DN50' AND MaxTon = 99999 AND Multiple = 10"), 5);
    EXPECT_EQ(logs(2010031), 1);
}

TEST_F(Manager, AssigningACashierChangesTheTickedCustomersOnce) {
    storeMeter(QStringLiteral("M1b"), QStringLiteral("C1"));
    // Blanks the cashier everywhere first, so that the count of 'li' at the end comes from this
    // run alone.
    db.query(QStringLiteral("UPDATE CM_Files SET Toller = ''"));
    ASSERT_TRUE(w->selectNode(2, QStringLiteral("03-001")));
    tick({QStringLiteral("M1"), QStringLiteral("M1b"), QStringLiteral("M3")});
    onDialogs([&](QDialog& d) {
        auto* t = qobject_cast<TCM_EditFiles_TollerDlgFrm*>(&d);
        ASSERT_TRUE(t);
        t->dxLookupEdit1->setCurrentIndex(t->dxLookupEdit1->findData(QStringLiteral("li")));
        t->accept();
    });
    msg.queueAnswer(MsgAnswer::Ok);
    w->ActTollerExecute();
    // Three ticked meters, but M1 and M1b share C1: the customers changed are C1 and C3, with one
    // log row each.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CM_Files WHERE Toller = 'li'"), 2);
    EXPECT_EQ(logs(2010032), 2);
}

TEST_F(Manager, SearchesKeepToTheSessionCompanyAndTheLengthRule) {
    // Sets the limit that the search checks: "C" has one character and is refused, "C2" has
    // exactly two and passes.
    vars.CustIDLen = 2;
    db.query(QStringLiteral("UPDATE CM_Meters SET ReMove = 1 WHERE MeterNo = 'M2'"));
    // A number shorter than the customer number's length is refused.
    w->dxEdit1->setText(QStringLiteral("C"));
    w->searchBoxEnter(1);
    EXPECT_TRUE(msg.sawText(QStringLiteral("用户编号长度不能小于2位，请重新输入!")));
    w->dxEdit1->setText(QStringLiteral("C2"));
    w->searchBoxEnter(1);
    // M2 is marked removed above, yet the search by customer number still lists it.
    EXPECT_EQ(listed(), QStringList{QStringLiteral("M2")});
    w->dxEdit1->clear();
    w->searchBoxEnter(2);
    EXPECT_TRUE(msg.sawText(QStringLiteral("请输入用户名称!")));
    // The advanced query finds removed meters too, never another company's.
    onDialogs([&](QDialog& d) {
        auto* form = qobject_cast<TCustDlgFrm*>(&d);
        ASSERT_TRUE(form);
        // The box switches the condition on and the edit with the same index supplies its text.
        form->CheckBox[4]->setChecked(true);
        form->Edit[4]->setText(QStringLiteral("中山"));
        d.accept();
    });
    w->actQueryExecute();
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("M3"), QStringLiteral("M4"),
                                     QStringLiteral("M5")}));
}

TEST_F(Manager, FeeColumnsFollowTheSystemParameters) {
    setParams(QStringLiteral("ChangCycle = 2, pToll = 0, aToll1 = 1, aName1 = '水资源费', aToll2 = 0, wPriceScale = 3"));
    // The window from SetUp was built before these parameters were set, so a new one is needed to
    // see them. It lives on the stack, and deleting it on close would be an error.
    TCM_MeterFilesMngFrm m(*dm, msg);
    m.setAttribute(Qt::WA_DeleteOnClose, false);
    show(&m);
    DBGrid& g = *m.dxDBGrid1;
    auto col = [&](const char* field) { return g.column(g.columnByField(QString::fromLatin1(field))); };
    // Finds a band by its caption and returns a copy, so each call reads the current state.
    // Without a match it returns a default GridBand.
    auto band = [&](const char* caption) {
        for (int b = 0; b < g.bandCount(); ++b)
            if (g.band(b).caption == QString::fromUtf8(caption))
                return g.band(b);
        return GridBand{};
    };
    EXPECT_TRUE(col("WRPrice2").visible) << "second and third kinds with ChangCycle 2";
    // pToll = 0 hides the column and its whole band. The 附加费 band stays because aToll1 is on,
    // although aToll2 hides the second column in it.
    EXPECT_FALSE(col("PRPrice1").visible);
    EXPECT_FALSE(band("污水费").visible);
    EXPECT_TRUE(band("附加费").visible);
    EXPECT_TRUE(col("ARPrice1").visible);
    EXPECT_EQ(col("ARPrice1").caption, QStringLiteral("水资源费"));
    EXPECT_FALSE(col("ARPrice2").visible);
    // wPriceScale = 3 gives three decimals.
    EXPECT_EQ(col("WRPrice").displayFormat, QStringLiteral("0.000"));
    EXPECT_FALSE(col("BankName").visible);
    EXPECT_EQ(g.column(m.tickColumn()).band, 0);

    // The opposite settings in another new window: the second price kind disappears and the pToll
    // column comes back.
    setParams(QStringLiteral("ChangCycle = 1, pToll = 1, aToll1 = 0"));
    TCM_MeterFilesMngFrm other(*dm, msg);
    other.setAttribute(Qt::WA_DeleteOnClose, false);
    show(&other);
    DBGrid& h = *other.dxDBGrid1;
    EXPECT_FALSE(h.column(h.columnByField(QStringLiteral("WRPrice2"))).visible);
    EXPECT_TRUE(h.column(h.columnByField(QStringLiteral("PRPrice1"))).visible);
}

TEST_F(Manager, ModifyOpensOneEditorPerTickedOpenCustomerAndViewOpensReadOnly) {
    db.query(QStringLiteral("UPDATE CM_Meters SET ReMove = 1 WHERE MeterNo = 'M4'"));
    ASSERT_TRUE(w->selectNode(2, QStringLiteral("03-001")));
    QStringList opened;
    // The handler notes the mode and key of each editor and answers for the user. The entry is
    // added before the size is tested, so the first editor returns Accepted (size 1) and the
    // second Rejected (size 2).
    msg.setDialogHandler([&](QDialog& d) {
        opened << d.property("EditMode").toString() + u':' + d.property("KeyWhere").toString();
        return int(opened.size() < 2 ? QDialog::Accepted : QDialog::Rejected);
    });
    // Nothing ticked: the notice, no editor.
    w->actEditExecute();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(msg.sawText(QStringLiteral("数据集为空，请在要修改的用户记录前打勾！")));
    // C1, C2, C3 and the removed meter of C4 ticked: C4 is passed over, and a
    // cancelled editor ends the run.
    tick({QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("M3"), QStringLiteral("M4")});
    w->actEditExecute();
    // The editors open in list order, and the rejection at C2 means C3 is never opened.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("M:CustID = 'C1'"), QStringLiteral("M:CustID = 'C2'")}));

    opened.clear();
    // A double click works on the current row, not on the ticks, and ticking left the cursor past
    // the end.
    ASSERT_TRUE(w->cdsDetail->locate(QStringLiteral("MeterNo"), {QStringLiteral("M3")}));
    w->dxDBGrid1DblClick();
    EXPECT_EQ(opened, QStringList{QStringLiteral("Q:CustID = 'C3'")});
}

TEST_F(Manager, CopyOpensTheCustomerOfTheCurrentMeter) {
    ASSERT_TRUE(w->selectNode(2, QStringLiteral("03-001")));
    ASSERT_TRUE(w->cdsDetail->locate(QStringLiteral("MeterNo"), {QStringLiteral("M2")}));
    QString mode, key, loaded;
    onDialogs([&](QDialog& d) {
        mode = d.property("EditMode").toString();
        key = d.property("KeyWhere").toString();
        // Read while the dialog is open. If the form or its data is not there, loaded stays empty
        // and the name check below fails instead of the test crashing.
        if (auto* e = qobject_cast<TCM_FilesMngDlgFrm*>(&d); e && e->FDataSet->isActive() && !e->FDataSet->isEmpty())
            loaded = e->FDataSet->fieldByName(QStringLiteral("FullName")).asString().trimmed();
        d.reject();
    });
    w->actCopyExecute();
    EXPECT_EQ(mode, QStringLiteral("C"));
    EXPECT_EQ(key, QStringLiteral("CustID = 'C2'"));
    EXPECT_EQ(loaded, QStringLiteral("用户C2"));
    // Cancelling the copy is not a failure, so this notice must not appear.
    EXPECT_FALSE(msg.sawText(QStringLiteral("  复制操作失败，请检查原因！  ")));
}
