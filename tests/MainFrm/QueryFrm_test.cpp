// The list window, its rules without widgets, the tree list, the list
// dialog and the please-wait panel, against the in-process server: an area
// list with its record dialog as an heir would write it.

#include "BaseWindowsFixture.h"
#include "WindowTestSupport.h"
#include "MainFrm/Common/GridSupport.h"
#include "MainFrm/Common/JDFrm.h"
#include "MainFrm/Common/ListWindowLogic.h"
#include "MainFrm/MainFrm.h"
#include "platform/common/AppPaths.h"
#include "tests/platform/report/ReportTestUtil.h"

#include <QCheckBox>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>

using namespace aq;
using namespace aq::test;

namespace {

// ---------------------------------------------------------------- the rules alone

class FakeListPort : public ListWindowPort {
public:
    QString caption() const override { return QStringLiteral("片区管理"); }
    bool tickColumnVisible() const override { return ticks; }
    // Records the call as "mode|key" in place of a dialog and returns whatever number the test has
    // put into saves.
    int showDialog(const QString& mode, const QString& key) override {
        shown << mode + u'|' + key;
        return saves;
    }
    // Counts the calls and ignores whether the actions were to be enabled or disabled.
    void setActionsEnabled(bool) override { ++enabled; }
    bool ticks = true;
    int saves = 0;
    int enabled = 0;
    QStringList shown;
};

// Collects the tick of each row in row order, so a whole list can be compared at once.
QList<bool> tickValues(const ClientDataSet& ds) {
    QList<bool> out;
    const int f = ds.fieldIndex(QStringLiteral("Selected"));
    for (int r = 0; r < ds.recordCount(); ++r)
        out << ds.valueAt(r, f).toBool();
    return out;
}

// Writes the flags straight into the dataset instead of using the window's actions, so a test can
// reset the ticks without testing those actions again.
void untickAll(ClientDataSet& ds) {
    const int f = ds.fieldIndex(QStringLiteral("Selected"));
    for (int r = 0; r < ds.recordCount(); ++r)
        ds.setValueAt(r, f, false);
}

FieldDef def(const char* name, FieldType type) {
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    return f;
}

TEST(ListWindowLogic, KeyConditionQuotesTextAndLeavesIntegersBare) {
    CommonVar vars;
    ScriptedMessageSeam msg;
    // The connection factory is left empty, since the rules are tested on packets made here and
    // the test makes no connection.
    TMainDM dm(vars, msg, {});
    struct Case {
        const char* name;
        FieldType type;
        QVariant value;
        QString key;
    };
    // Text is quoted and an inner quote doubled, so O'Neil becomes 'O''Neil' and cannot end the
    // literal early. Integers stay bare; 9000000000 does not fit into 32 bits and must not be cut
    // on its way into the key.
    const Case cases[] = {
        {"text", FieldType::String, QStringLiteral("0101001"), QStringLiteral("K = '0101001'")},
        {"quote doubled", FieldType::String, QStringLiteral("O'Neil"), QStringLiteral("K = 'O''Neil'")},
        {"integer", FieldType::Integer, 17, QStringLiteral("K = 17")},
        {"auto-increment", FieldType::AutoInc, qlonglong(5), QStringLiteral("K = 5")},
        {"large integer", FieldType::LargeInt, qlonglong(9000000000), QStringLiteral("K = 9000000000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientDataSet ds;
        ds.addInternalCalcField(QStringLiteral("Selected"), FieldType::Boolean, QStringLiteral("选择"));
        DataPacket p;
        p.fields = {def("K", c.type), def("Name", FieldType::String)};
        p.rows = {Row{c.value, QStringLiteral("x")}};
        ds.openFromPacket(p);
        FakeListPort port;
        ListWindowLogic logic(dm, msg, ds, port);
        // Without a key field the key is empty, so code that builds a condition from it must
        // expect that.
        EXPECT_TRUE(logic.keyWhere().isEmpty()) << "no key field, no key";
        logic.setKeyField(QStringLiteral("K"));
        EXPECT_EQ(logic.keyWhere(), c.key);
        ds.setDisplayLabel(QStringLiteral("K"), QStringLiteral("代码"));
        // The row's identity is meant for people: it uses the display label and the plain value,
        // without quotes or doubling.
        EXPECT_EQ(logic.rowIdentity(), QStringLiteral("代码:") + c.value.toString());
    }
}

TEST(ListWindowLogic, ActionStatesAndTheGridHintFollowTheDataset) {
    CommonVar vars;
    ScriptedMessageSeam msg;
    TMainDM dm(vars, msg, {});
    ClientDataSet ds;
    DataPacket p;
    p.fields = {def("K", FieldType::String)};
    ds.openFromPacket(p);
    FakeListPort port;
    ListWindowLogic logic(dm, msg, ds, port);
    // The dataset is open but has no rows: only adding, saving and cancelling are possible, since
    // the other actions need a record to work on.
    auto s = logic.actionStates(true);
    EXPECT_TRUE(s.add);
    EXPECT_FALSE(s.edit || s.del || s.copy || s.exp || s.print || s.refresh) << "an empty list";
    EXPECT_TRUE(s.save && s.cancel);
    p.rows = {Row{QStringLiteral("a")}, Row{QStringLiteral("b")}, Row{QStringLiteral("c")}};
    ds.openFromPacket(p);
    // Record numbers start at 1, so this is the middle row, the one the hint reports as 当前第2条.
    ds.setRecNo(2);
    s = logic.actionStates(true);
    EXPECT_TRUE(s.edit && s.del && s.copy && s.exp && s.print && s.refresh);
    // False takes away adding, modifying and deleting even though there are rows.
    s = logic.actionStates(false);
    EXPECT_FALSE(s.add || s.edit || s.del);
    EXPECT_TRUE(s.print) << "printing follows the rows only";
    // A read-only dataset has nothing to save, whatever the argument says.
    ds.setReadOnly(true);
    EXPECT_FALSE(logic.actionStates(true).save);
    EXPECT_EQ(logic.gridHint(), QStringLiteral("片区管理:共3条记录,当前第2条"));
}

TEST(ListWindowLogic, TickAllAndInvertAreNoChangesToSend) {
    CommonVar vars;
    ScriptedMessageSeam msg;
    TMainDM dm(vars, msg, {});
    ClientDataSet ds;
    // The calculated field is added before the packet is opened and becomes field 0, the column
    // the test writes to below.
    ds.addInternalCalcField(QStringLiteral("Selected"), FieldType::Boolean);
    DataPacket p;
    p.fields = {def("K", FieldType::String)};
    for (const char* k : {"a", "b", "c", "d"})
        p.rows << Row{QString::fromLatin1(k)};
    ds.openFromPacket(p);
    FakeListPort port;
    ListWindowLogic logic(dm, msg, ds, port);
    ds.setValueAt(1, 0, true);
    // Despite the name, true inverts each tick and false sets them all: a list with only row 1
    // ticked becomes one with only row 1 unticked.
    logic.tickAll(true);
    EXPECT_EQ(tickValues(ds), (QList<bool>{true, false, true, true}));
    logic.tickAll(false);
    EXPECT_EQ(tickValues(ds), (QList<bool>{true, true, true, true}));
    // Inverting a fully ticked list clears it.
    logic.tickAll(true);
    EXPECT_EQ(tickValues(ds), (QList<bool>{false, false, false, false}));
    // Ticks live in a calculated field and must not enter the change log, or the list would ask to
    // save when it closes.
    EXPECT_EQ(ds.changeCount(), 0);
    EXPECT_FALSE(logic.hasPendingChanges());
}

// ---------------------------------------------------------------- the list window

class ListWindow : public BaseWindows {
protected:
    void SetUp() override {
        BaseWindows::SetUp();
        // When the base has skipped the test, the set-up stops here before adding areas.
        if (IsSkipped())
            return;
        // Areas of the head company besides the fixture's two.
        addArea(QStringLiteral("A1"), QStringLiteral("一区"));
        addArea(QStringLiteral("A2"), QStringLiteral("二区"));
        addArea(QStringLiteral("A3"), QStringLiteral("三区"));
    }
    /// The list as the main window opens it: the function code in its Tag.
    TSampleAreaFrm* open() {
        // The window frees itself when closed. A test therefore either closes it and watches it
        // through a QPointer, or owns it in a unique_ptr and does not close it.
        auto* w = new TSampleAreaFrm(*dm, msg);
        w->setProperty("Tag", 2001);
        return show(w);
    }
    // The tick column is made visible first, because with the column hidden the window ignores
    // ticks and works from the current row. Codes that are not in the list are passed over.
    void tick(TQueryFrm& w, const QStringList& codes) {
        w.dxDBGrid1->setColumnVisible(w.tickColumn(), true);
        ClientDataSet& ds = *w.cdsDetail;
        const int sel = ds.fieldIndex(QStringLiteral("Selected"));
        const int code = ds.fieldIndex(QStringLiteral("AreaCode"));
        for (int r = 0; r < ds.recordCount(); ++r)
            if (codes.contains(ds.valueAt(r, code).toString()))
                ds.setValueAt(r, sel, true);
    }
    // Makes the row with this code the current one, on which copying and viewing act. The result
    // is false when there is no such row.
    bool locate(TQueryFrm& w, const QString& code) {
        return w.cdsDetail->locate(QStringLiteral("AreaCode"), {code});
    }
};

TEST_F(ListWindow, LogsEnteringAndLeavingAndPagesByThousand) {
    // Adds 2495 areas to the five already there, 2500 in all, so the last page is only partly
    // filled.
    db.query(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2495) "
                            "INSERT INTO CM_Area (AreaCode, AreaName, AreaDesc, CompCode) "
                            "SELECT 'P' || i, 'N' || i, '', '00' FROM n"));
    QPointer<TSampleAreaFrm> w = open();
    EXPECT_EQ(logs(2001), QStringList{QStringLiteral("进入窗口:片区管理")});
    ClientDataSet& ds = *w->cdsDetail;
    EXPECT_EQ(ds.recordCount(), 1000);
    // The second page fills up to 2000 and the third brings the last 500. A further request finds
    // nothing more and leaves the count at 2500.
    const int pages[] = {2000, 2500, 2500};
    for (int expected : pages) {
        w->actNextPage->trigger();
        EXPECT_EQ(ds.recordCount(), expected);
    }
    w->actRefresh->trigger();
    EXPECT_EQ(ds.recordCount(), 1000) << "refreshing starts again with the first packet";
    w->close();
    // Closing only schedules the deletion. No event loop runs in the test, so the pending
    // deletions are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull()) << "closing frees the window";
    EXPECT_EQ(logs(2001), (QStringList{QStringLiteral("进入窗口:片区管理"), QStringLiteral("退出窗口:片区管理")}));
}

TEST_F(ListWindow, EveryCodedActionChecksItsRightFirst) {
    std::unique_ptr<TSampleAreaFrm> w(open());
    locate(*w, QStringLiteral("A1"));
    tick(*w, {QStringLiteral("A1")});
    struct Case {
        const char* name;
        QAction* action;
        int code;
    };
    // Adding and copying share one right, since both create a record. The last three codes are not
    // built on the window's own 2001.
    const Case cases[] = {
        {"add", w->actNew, 2001001},       {"modify", w->actEdit, 2001002},  {"delete", w->actDel, 2001003},
        {"copy", w->actCopy, 2001001},     {"export", w->actExport, 1012},   {"grid settings", w->actSetGrid, 1009},
        {"print management", w->actPrintManage, 1008},
    };
    onDialogs([](QDialog& d) { d.reject(); });
    // Only the granted round of the delete case reaches a question, so a single queued answer is
    // enough.
    msg.queueAnswer(MsgAnswer::Cancel); // the delete confirmation, once granted
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Holding the right to the window alone must not be enough for any of its actions.
        grant({2001});
        msg.clear();
        // Triggering a disabled QAction does nothing, so it is enabled here to make sure the click
        // gets as far as the rights check.
        c.action->setEnabled(true);
        c.action->trigger();
        EXPECT_EQ(msg.texts(), QStringList{kNoRight});
        // The refusal has to come before any dialog is built.
        EXPECT_TRUE(dialogs().isEmpty());
        grant({2001, c.code});
        msg.clear();
        c.action->setEnabled(true);
        c.action->trigger();
        EXPECT_FALSE(msg.sawText(kNoRight));
        EXPECT_FALSE(msg.shown().isEmpty()) << "granted, the action goes on to its dialog or question";
    }
    // Find, refresh, next page and the ticks need no right.
    grant({});
    // With every right withdrawn, a check in one of these actions would show up as a message.
    msg.clear();
    for (QAction* a : {w->actRefresh, w->actNextPage, w->ActSelectAll, w->ActNoAll})
        a->trigger();
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
}

TEST_F(ListWindow, AddAndCopyAreLoggedOnlyWhenTheirDialogSaved) {
    std::unique_ptr<TSampleAreaFrm> w(open());
    const QString addLog = QStringLiteral("增加[片区管理] ");
    // A cancelled add: the list is refreshed, nothing is logged.
    onDialogs([](QDialog& d) { d.reject(); });
    w->actNew->trigger();
    EXPECT_EQ(dialogs(), QStringList{QStringLiteral("CM_AreaDlgFrm")});
    EXPECT_FALSE(logs(2001001).contains(addLog));
    // A saved add: the new row is in the list and the entry is written.
    onDialogs([](QDialog& d) {
        auto& dlg = static_cast<TSampleAreaDlg&>(d);
        dlg.CheckBox1->setChecked(false);
        dlg.edit("AreaCode")->setText(QStringLiteral("A9"));
        dlg.edit("AreaName")->setText(QStringLiteral("九区"));
        dlg.edit("CompCode")->setText(QStringLiteral("00"));
        // The dialog's own button does the saving, so the entry below depends on a row that was
        // really stored.
        dlg.BitBtn1->click();
    });
    w->actNew->trigger();
    EXPECT_TRUE(values(*w->cdsDetail, "AreaCode").contains(QStringLiteral("A9")));
    EXPECT_EQ(logs(2001001), QStringList{addLog});
    // Copy of A1: cancelled, then saved under a new code.
    ASSERT_TRUE(locate(*w, QStringLiteral("A1")));
    QString key;
    // The key is recorded to show that copying passes on the row to copy from, here the current
    // one.
    onDialogs([&](QDialog& d) {
        key = d.property("KeyWhere").toString();
        d.reject();
    });
    w->actCopy->trigger();
    EXPECT_EQ(key, QStringLiteral("AreaCode = 'A1'"));
    EXPECT_EQ(logs(2001001), QStringList{addLog});
    // Copying works on the current row, so A1 is located again rather than trusting the position
    // left after the cancelled dialog.
    ASSERT_TRUE(locate(*w, QStringLiteral("A1")));
    onDialogs([](QDialog& d) {
        auto& dlg = static_cast<TSampleAreaDlg&>(d);
        // The dialog opens filled with the source row's values. Only the code, which has to be
        // unique, is changed before saving.
        EXPECT_EQ(dlg.edit("AreaName")->text(), QStringLiteral("一区"));
        dlg.edit("AreaCode")->setText(QStringLiteral("A8"));
        dlg.BitBtn1->click();
    });
    w->actCopy->trigger();
    EXPECT_EQ(logs(2001001), (QStringList{addLog, QStringLiteral("复制一条记录[片区管理] ")}));
    // areaCodes() reads the server's table, so this proves the copy was stored and is not merely
    // shown.
    EXPECT_TRUE(areaCodes().contains(QStringLiteral("A8")));
}

TEST_F(ListWindow, ModifyWalksTheTickedRowsAndLogsTheSavedDialogs) {
    std::unique_ptr<TSampleAreaFrm> w(open());
    tick(*w, {QStringLiteral("A1"), QStringLiteral("A3")});
    // Also serves as a counter: the first dialog is saved, each later one is cancelled.
    QStringList keys;
    onDialogs([&](QDialog& d) {
        auto& dlg = static_cast<TSampleAreaDlg&>(d);
        keys << dlg.KeyWhere;
        if (keys.size() == 1) {
            dlg.edit("AreaName")->setText(QStringLiteral("一区新"));
            dlg.BitBtn1->click();
        } else {
            d.reject(); // the second one is cancelled
        }
    });
    w->actEdit->trigger();
    // One dialog per ticked row, in list order; A2 lies between them and is passed over.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("AreaCode = 'A1'"), QStringLiteral("AreaCode = 'A3'")}));
    EXPECT_EQ(logs(2001002), QStringList{QStringLiteral("修改[片区管理] 之 区域代码:A1")})
        << "the cancelled dialog is not logged as a modification";
    // A filter left on after the walk would hide the rows that were not ticked.
    EXPECT_FALSE(w->cdsDetail->isFiltered());
    EXPECT_TRUE(values(*w->cdsDetail, "AreaName").contains(QStringLiteral("一区新"))) << "refreshed at the end";

    // No tick: nothing to modify.
    untickAll(*w->cdsDetail);
    msg.clear();
    keys.clear();
    w->actEdit->trigger();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("  数据为空，不能进行修改操作,请在要修改的记录前打勾。  ")});
    EXPECT_TRUE(keys.isEmpty());

    // Without the tick column the walk starts at the current row and goes to the end.
    w->dxDBGrid1->setColumnVisible(w->tickColumn(), false);
    // With A2 as the current row the walk covers A2 and A3; A1 lies before it and is not visited.
    ASSERT_TRUE(locate(*w, QStringLiteral("A2")));
    onDialogs([&](QDialog& d) {
        keys << d.property("KeyWhere").toString();
        d.reject();
    });
    w->actEdit->trigger();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("AreaCode = 'A2'"), QStringLiteral("AreaCode = 'A3'")}));
}

TEST_F(ListWindow, DeleteRemovesWhatTheServerTookAndShowsTheRefusedRowsAgain) {
    std::unique_ptr<TSampleAreaFrm> w(open());
    // All three rows are ticked, so the delete runs over them as one batch in which a single row
    // can fail.
    tick(*w, {QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3")});
    // The operator answers Cancel: nothing happens.
    msg.queueAnswer(MsgAnswer::Cancel);
    w->actDel->trigger();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("  确定要删除此记录吗？  ")});
    // The fixture's two areas and the three added here are still on the server.
    EXPECT_EQ(areaCodes().size(), 5);
    // Someone else deletes A2 meanwhile: the server refuses that row only.
    db.query(QStringLiteral("DELETE FROM CM_Area WHERE AreaCode = 'A2'"));
    msg.clear();
    msg.queueAnswer(MsgAnswer::Ok);
    w->actDel->trigger();
    // A1 and A3 were deleted by the window and A2 by the statement above, so the refusal of one
    // row did not stop the rows after it.
    EXPECT_EQ(areaCodes(), (QStringList{QStringLiteral("01"), QStringLiteral("02")}));
    // Only the deletions that went through are logged, one entry per row.
    EXPECT_EQ(logs(2001003),
              (QStringList{QStringLiteral("删除[片区管理] 之 区域代码:A1"), QStringLiteral("删除[片区管理] 之 区域代码:A3")}));
    // The confirmation comes first, then a single error that names the refused row.
    ASSERT_EQ(msg.texts().size(), 2);
    EXPECT_TRUE(msg.texts()[1].startsWith(QStringLiteral("  操作失败，错误信息： 区域代码:A2 ")))
        << msg.texts()[1].toStdString();
    EXPECT_EQ(values(*w->cdsDetail, "AreaCode"),
              (QStringList{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("A2")}))
        << "the refused row is shown again, the filter is off";
    EXPECT_EQ(w->cdsDetail->changeCount(), 0) << "nothing is left to be sent again";
}

TEST_F(ListWindow, TickAllAndInvertShowThePleaseWaitPanel) {
    std::unique_ptr<TSampleAreaFrm> w(open());
    w->ActSelectAll->trigger();
    EXPECT_EQ(tickValues(*w->cdsDetail), QList<bool>(5, true));
    // Row 0 loses its tick first, so that inverting gives a pattern which neither ticking nor
    // clearing all rows could produce.
    w->cdsDetail->setValueAt(0, 0, false);
    w->ActNoAll->trigger();
    EXPECT_EQ(tickValues(*w->cdsDetail), (QList<bool>{true, false, false, false, false}));
    EXPECT_EQ(PleaseWait::current(), nullptr) << "the panel is gone when the work is done";
    {
        // The panel lives as long as this object, and the end of the block takes it down.
        PleaseWait wait(w.get(), QStringLiteral(" 正在查询数据, 请稍等..."));
        ASSERT_NE(PleaseWait::current(), nullptr);
        EXPECT_EQ(PleaseWait::current()->Caption->text(), QStringLiteral(" 正在查询数据, 请稍等..."));
        // The progress bar stays hidden until the first percentage is set, so work of unknown
        // length shows only the text.
        EXPECT_FALSE(PleaseWait::current()->ProgressBar1->isVisible());
        wait.setPercent(40);
        EXPECT_TRUE(PleaseWait::current()->ProgressBar1->isVisible());
        EXPECT_EQ(PleaseWait::current()->ProgressBar1->value(), 40);
        EXPECT_EQ(PleaseWait::current()->size(), QSize(375, 99));
    }
    EXPECT_EQ(PleaseWait::current(), nullptr);
    EXPECT_EQ(TJDFrm::defaultText(), QStringLiteral("正在处理数据，请稍候......"));
}

TEST_F(ListWindow, AWindowShowsItsPanelAgainAndAnOperationInsideAnotherANewOne) {
    std::unique_ptr<TSampleAreaFrm> w(open());
    QWidget* window = w->window();
    QPointer<TJDFrm> first;
    {
        PleaseWait outer(w.get(), QStringLiteral("outer"));
        outer.setPercent(50);
        // Kept beyond the outer block to check later whether the window uses the same panel again.
        first = outer.panel();
        {
            // The outer panel is in use, so the inner operation gets one of its own. Given no
            // text, it shows the default one.
            PleaseWait inner(w.get());
            EXPECT_NE(inner.panel(), first.data());
            // current() is the innermost panel and falls back to the outer one when the inner
            // operation ends.
            EXPECT_EQ(PleaseWait::current(), inner.panel());
            EXPECT_EQ(inner.panel()->Caption->text(), TJDFrm::defaultText());
            EXPECT_TRUE(first->isVisible());
        }
        EXPECT_EQ(PleaseWait::current(), first.data());
        // Only direct children are counted, which is where a window's panels belong. A second one
        // would mean that nested operations pile up panels.
        EXPECT_EQ(window->findChildren<TJDFrm*>(Qt::FindDirectChildrenOnly).size(), 1) << "the inner panel is gone";
    }
    ASSERT_TRUE(first) << "the window keeps its panel";
    // The panel is hidden rather than deleted once the outer operation ends.
    EXPECT_TRUE(first->isHidden());
    PleaseWait again(w.get());
    // The kept panel must come back in its starting state: default text, and a hidden bar at 0
    // instead of the outer operation's 50.
    EXPECT_EQ(again.panel(), first.data());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->Caption->text(), TJDFrm::defaultText()) << "the last caption is not shown again";
    EXPECT_FALSE(first->ProgressBar1->isVisible());
    EXPECT_EQ(first->ProgressBar1->value(), 0);
}

TEST_F(ListWindow, PrintsTheTickedRowsWithTheDefaultTemplateOrOpensTheManager) {
    std::unique_ptr<TSampleAreaFrm> w(open());
    EXPECT_TRUE(w->pmPrint->actions().isEmpty()) << "no templates, no drop-down";
    tick(*w, {QStringLiteral("A1"), QStringLiteral("A3")});
    // The print manager would wait for the operator, so each dialog is dismissed at once.
    onDialogs([](QDialog& d) { d.reject(); });
    grant({2001, 1008});
    w->actPrint->trigger();
    EXPECT_EQ(dialogs(), QStringList{QStringLiteral("PrintDlgFrm")}) << "no template: the manager";
    // The list is back to all its rows although the print ended in the manager.
    EXPECT_FALSE(w->cdsDetail->isFiltered());
    grant({2001});
    msg.clear();
    w->actPrint->trigger();
    EXPECT_EQ(msg.texts(), QStringList{kNoRight}) << "without 1008 the manager stays shut";

    // A shared default template, never designed: the shipped list print of the ticked rows.
    grant({2001, 1008});
    ASSERT_TRUE(NewReports(*dm, QString(), QStringLiteral("CM_AreaFrm"), QStringLiteral("片区清单"), true, false,
                           false, false));
    // The window built its menu before the template existed, so the menu has to be built again to
    // offer it.
    w->CreateReportMenu();
    // The separator is written as "-", so the order of the whole menu can be compared in one step.
    QStringList items;
    for (QAction* a : w->pmPrint->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, (QStringList{QStringLiteral("片区清单"), QStringLiteral("-"), QStringLiteral("打印设置")}));
    // The check mark shows which template the print button uses.
    EXPECT_TRUE(w->pmPrint->actions().first()->isChecked());
    w->actPrint->trigger();
    ASSERT_EQ(printer->jobs(), 1);
    // The text is read back from the printed PDF's first page, so the checks see what reaches the
    // paper.
    const QString text = report::test::pdfPageTexts(printed).value(0).join(u'\n');
    EXPECT_TRUE(text.contains(QStringLiteral("一区")) && text.contains(QStringLiteral("三区")));
    EXPECT_FALSE(text.contains(QStringLiteral("二区"))) << "only the ticked rows print";
    // Printing narrows the list to the ticked rows only for its own duration; all five are back
    // afterwards.
    EXPECT_EQ(w->cdsDetail->recordCount(), 5);
    // The grid's columns: its captions, not the fields' names; no column it does not show.
    EXPECT_TRUE(text.contains(QStringLiteral("区域名称"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("RecNo"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("选择"))) << "the tick column never prints";
    // One column is hidden, one renamed and one moved to the front. The second print must follow
    // all three changes, so the layout is read at each print and not once per window.
    const int desc = w->dxDBGrid1->columnByField(QStringLiteral("AreaDesc"));
    w->dxDBGrid1->setColumnVisible(desc, false);
    w->dxDBGrid1->setColumnCaption(w->dxDBGrid1->columnByField(QStringLiteral("AreaName")), QStringLiteral("片区名"));
    w->dxDBGrid1->moveColumn(w->dxDBGrid1->columnByField(QStringLiteral("CompCode")), 0);
    w->actPrint->trigger();
    ASSERT_EQ(printer->jobs(), 2);
    const QStringList lines = report::test::pdfPageTexts(printed).value(0);
    const QString again = lines.join(u'\n');
    EXPECT_TRUE(again.contains(QStringLiteral("片区名"))) << again.toStdString();
    EXPECT_FALSE(again.contains(QStringLiteral("说明"))) << again.toStdString();
    // The header is compared as one line, because only the full line shows the order of the
    // captions.
    EXPECT_TRUE(lines.contains(QStringLiteral("公司 区域代码 片区名"))) << "in the grid's order: " << again.toStdString();
    w->dxDBGrid1->setColumnVisible(desc, true);

    // The drop-down prints with the chosen template; "打印设置" opens the manager.
    w->pmPrint->actions().first()->trigger();
    EXPECT_EQ(printer->jobs(), 3);
    msg.clear();
    w->pmPrint->actions().last()->trigger();
    EXPECT_EQ(dialogs(), QStringList{QStringLiteral("PrintDlgFrm")});
    // Nothing ticked: nothing prints.
    untickAll(*w->cdsDetail);
    msg.clear();
    w->actPrint->trigger();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("  数据为空，不能打印,请在要打印的记录前打勾  ")});
    // Still three: the request without ticked rows did not reach the printer.
    EXPECT_EQ(printer->jobs(), 3);
}

TEST_F(ListWindow, ExportsAndStoresTheGridSettingsOfTheOperator) {
    std::unique_ptr<TSampleAreaFrm> w(open());
    // The suffix makes it a text export, whose columns are separated by "|".
    const QString file = dir.filePath(QStringLiteral("areas.txt"));
    msg.queueFileName(file);
    w->actExport->trigger();
    ASSERT_TRUE(QFile::exists(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QStringLiteral("A1|一区")));

    onDialogs([](QDialog& d) { d.accept(); });
    // The column is hidden before the settings dialog is accepted, since accepting is what stores
    // the layout.
    w->dxDBGrid1->setColumnVisible(w->dxDBGrid1->columnByField(QStringLiteral("AreaDesc")), false);
    w->actSetGrid->trigger();
    EXPECT_EQ(dialogs(), QStringList{QStringLiteral("GridSetDlgFrm")});
    // The layout file belongs to one operator and one window, so neither another operator nor
    // another list is affected.
    const QString layout = AppPaths(vars.AppPath).gridFile(vars.CurUserCode, QStringLiteral("CM_AreaFrm"));
    ASSERT_TRUE(QFile::exists(layout));
    // A second window is opened while the first still exists, so the hidden column can only come
    // from the stored file.
    std::unique_ptr<TSampleAreaFrm> again(open());
    EXPECT_FALSE(again->dxDBGrid1->column(again->dxDBGrid1->columnByField(QStringLiteral("AreaDesc"))).visible)
        << "the next window reads the stored layout";
}

TEST_F(ListWindow, ADoubleClickViewsTheRowAndLogsNothing) {
    std::unique_ptr<TSampleAreaFrm> w(open());
    ASSERT_TRUE(locate(*w, QStringLiteral("A2")));
    QString mode, key;
    onDialogs([&](QDialog& d) {
        mode = d.property("EditMode").toString();
        key = d.property("KeyWhere").toString();
        // Accepted on purpose: even then viewing must write no entry, unlike a saved modification.
        d.accept();
    });
    w->dxDBGrid1DblClick();
    // Q opens the record for viewing, and the key is built from the current row just as for
    // copying.
    EXPECT_EQ(mode, QStringLiteral("Q"));
    EXPECT_EQ(key, QStringLiteral("AreaCode = 'A2'"));
    EXPECT_EQ(logs(2001), QStringList{QStringLiteral("进入窗口:片区管理")});
}

TEST_F(ListWindow, ClosingAsksAboutTheListsOwnChangesAndKeepsWhatTheServerRefused) {
    QPointer<TSampleAreaFrm> w = open();
    w->actSave->setVisible(true);
    w->actSave->setEnabled(true);
    ClientDataSet& ds = *w->cdsDetail;
    // A change the server refuses: A1 renamed to the code A2 already has.
    ASSERT_TRUE(locate(*w, QStringLiteral("A1")));
    // Posting puts the change into the dataset's own log. The server sees it only when the list is
    // saved.
    ds.edit();
    ds.fieldByName(QStringLiteral("AreaCode")).setValue(QStringLiteral("A2"));
    ds.post();
    // Yes starts a save, which the server refuses; the close must then be called off.
    msg.queueAnswer(MsgAnswer::Yes);
    w->close();
    // Asserted first, because the next lines use the window and the reference to its dataset.
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible()) << "a save that failed keeps the window and the change";
    ASSERT_GE(msg.texts().size(), 2);
    EXPECT_EQ(msg.texts()[0], QStringLiteral("数据集已经修改，是否保存？"));
    EXPECT_TRUE(msg.texts()[1].startsWith(QStringLiteral("  操作失败，错误信息： ")));
    // The refused change is still waiting, so the operator can correct it and try again.
    EXPECT_EQ(ds.changeCount(), 1);
    // Cancel keeps it open; No drops the change and closes.
    msg.clear();
    msg.queueAnswer(MsgAnswer::Cancel);
    w->close();
    EXPECT_TRUE(w->isVisible());
    msg.queueAnswer(MsgAnswer::No);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    // The server still has the old codes: neither the refused save nor the dropped change left a
    // trace.
    EXPECT_EQ(areaCodes(), (QStringList{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("A1"),
                                        QStringLiteral("A2"), QStringLiteral("A3")}));
}

// ---------------------------------------------------------------- the tree list

TEST_F(ListWindow, TheTreeListFillsItsTreesAndTheTreeNarrowsTheList) {
    // Set before the window is built, so that the window already finds it when it is shown.
    vars.ShowSidePanel = false;
    QPointer<TSampleBooksFrm> w = new TSampleBooksFrm(*dm, msg);
    w->setProperty("Tag", 2002);
    show(w.data());
    EXPECT_TRUE(w->sidePanelCollapsed()) << "the session asked for no side panel";
    w->setSidePanelCollapsed(false);
    EXPECT_FALSE(w->sidePanelCollapsed()) << "the hot spot restores it";
    EXPECT_TRUE(w->tickColumnVisible());
    EXPECT_TRUE(w->ActSelectAll->isVisible() && w->ActNoAll->isVisible());
    w->actAudit->setVisible(true);
    EXPECT_TRUE(w->actAudit->isEnabled()) << "an heir that shows it finds it enabled";

    // The tree: five areas (two of the fixture, three here) and the fixture's two books.
    ASSERT_TRUE(w->cdsMaster->isActive());
    EXPECT_EQ(w->cdsMaster->recordCount(), 7);
    EXPECT_EQ(values(*w->cdsDetail, "BookName"), QStringList{QStringLiteral("东一册")})
        << "the first tree row narrows the list";
    // Moving to another tree row must reload the list without further action. The two areas hold
    // different books, so a list that was not narrowed again would still show 东一册.
    ASSERT_TRUE(w->cdsMaster->locate(QStringLiteral("NodeID"), {QStringLiteral("02")}));
    EXPECT_EQ(values(*w->cdsDetail, "BookName"), QStringList{QStringLiteral("西一册")});
    QTreeView* tree = w->dxDBTreeMaster->treeView();
    // Record numbers start at 1 and the model's dataset rows at 0, hence the subtraction.
    const QModelIndex area = w->dxDBTreeMaster->model()->indexForDatasetRow(w->cdsMaster->recNo() - 1, 0);
    ASSERT_TRUE(area.isValid());
    EXPECT_TRUE(tree->isExpanded(area)) << "fully expanded at show";

    // Collapse and expand act on the focused tree only.
    w->dxDBGrid1->view()->setFocus();
    // The grid has the focus, so this must leave the tree as it is.
    w->ActCollapse->trigger();
    EXPECT_TRUE(tree->isExpanded(area));
    tree->setFocus();
    // Checked only if the tree really took the focus; where it does not, this part is passed over
    // instead of failing.
    if (w->focusWidget() == tree) {
        w->ActCollapse->trigger();
        EXPECT_FALSE(tree->isExpanded(area));
        w->ActExpand->trigger();
        EXPECT_TRUE(tree->isExpanded(area));
    }

    // Closing closes the trees' datasets and frees the window.
    w->close();
    // The window must still exist here, since the next two lines read its datasets.
    ASSERT_FALSE(w.isNull()) << "freed later, by the event loop";
    EXPECT_FALSE(w->cdsMaster->isActive());
    EXPECT_FALSE(w->cdsMaster2->isActive());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(logs(2002), (QStringList{QStringLiteral("进入窗口:抄表册管理"), QStringLiteral("退出窗口:抄表册管理")}));
}

TEST_F(ListWindow, TheSecondTreeSharesTheSidePanel) {
    std::unique_ptr<TSampleBooksFrm> w(new TSampleBooksFrm(*dm, msg));
    // Owned by the unique_ptr, so closing must not free it too.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    // The second group is shown and opened before the window appears, so its dataset is expected
    // to be active from the start.
    w->RzGroup2->show();
    w->RzGroup2->setOpen(true);
    // A fixed size gives both groups enough height for the comparison below to mean something.
    w->resize(900, 640);
    show(w.get());
    ASSERT_TRUE(w->cdsMaster2->isActive());
    EXPECT_EQ(w->cdsMaster2->recordCount(), 3) << "system, admin and zhang";
    const int h1 = w->RzGroup1->height();
    const int h2 = w->RzGroup2->height();
    EXPECT_GT(h1, 100);
    // A few pixels of difference are allowed, because an odd height cannot be split evenly.
    EXPECT_NEAR(h1, h2, 8) << "both groups share the bar's height in the category style";
    // The Outlook style keeps one group open.
    w->ActOutLook->trigger();
    // Two different states mean that exactly one group is open, whichever it is.
    EXPECT_NE(w->RzGroup1->isOpen(), w->RzGroup2->isOpen());
    w->ActCategoryView->trigger();
    // Starts from the first group open and the second closed, so that closing the first would
    // leave the panel without an open group.
    w->RzGroup1->setOpen(true);
    w->RzGroup2->setOpen(false);
    w->RzGroup1->setOpen(false);
    EXPECT_TRUE(w->RzGroup2->isOpen()) << "closing the first group opens the closed second one";
}

// ---------------------------------------------------------------- the list dialog

TEST_F(ListWindow, AListDialogLogsEnteringOnlyAndIsFreedByItsCaller) {
    QPointer<TSampleOperatorsDlg> d = new TSampleOperatorsDlg(*dm, msg);
    show(d.data());
    EXPECT_EQ(logs(1004), QStringList{QStringLiteral("进入窗口:操作员选择")});
    EXPECT_EQ(d->yuTitle->text(), QStringLiteral("操作员选择"));
    EXPECT_EQ(values(*d->cdsDetail, "suUserCode"),
              (QStringList{QStringLiteral("admin"), QStringLiteral("system"), QStringLiteral("zhang")}));
    d->dxDBGrid1DblClick();
    EXPECT_TRUE(dialogs().isEmpty()) << "a double click opens nothing";
    d->BitBtn2->click();
    // Delivers pending deletions, which proves that none was scheduled for the dialog.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(d.isNull()) << "closing does not free it";
    EXPECT_EQ(d->result(), int(QDialog::Rejected));
    // Unlike the list window, the dialog is left to its caller, who can still read the result
    // after it has closed.
    delete d.data();
    EXPECT_EQ(logs(1004), QStringList{QStringLiteral("进入窗口:操作员选择")}) << "no entry for leaving";
    EXPECT_TRUE(msg.texts().isEmpty());
}

} // namespace

// ---------------------------------------------------------------- opened by the main window

namespace {

TEST_F(ListWindow, TheMainWindowOpensTheListThroughItsActionWithTheRightsCheck) {
    // A second session: the main window logs in as zhang, whose group lacks 2001.
    QTemporaryDir frameDir;
    CommonVar frameVars;
    // The frame gets its own folder and session variables but shares the fixture's database, so
    // its log entries can be checked there.
    frameVars.AppPath = frameDir.path() + u'/';
    frameVars.ClientVersion = QStringLiteral("01.00.00.00");
    ScriptedMessageSeam frameMsg;
    // The login is answered in advance because FormCreate asks for it before it returns.
    answerLoginPrompt(frameMsg, QStringLiteral("zhang"), kUserPassword);
    TMainFrm frame(frameVars, frameMsg, db.factory());
    frame.setTerminateHook([] {});
    ASSERT_TRUE(frame.FormCreate(nullptr)) << frameMsg.texts().join(u'|').toStdString();
    frame.show();
    QCoreApplication::processEvents();
    // The action named CM_Area leads to this factory, registered as TCM_AreaFrm. The frame passes
    // in the function code, which the window keeps as its Tag for its log entries and rights.
    frame.registerChild(QStringLiteral("TCM_AreaFrm"), [](TMainFrm& f, int tag) -> QWidget* {
        auto* w = new TSampleAreaFrm(*f.MainDM(), f.messages());
        w->setProperty("Tag", tag);
        return w;
    });
    frameMsg.clear();
    frame.ExecActionByName(QStringLiteral("CM_Area"));
    EXPECT_EQ(frameMsg.texts(), QStringList{kNoRight});
    // The refusal comes before the factory runs, so no empty child window is left behind.
    EXPECT_TRUE(frame.mdiArea()->subWindowList().isEmpty());

    // Starts from the codes already granted and adds 2001, so that loading the new set does not
    // take away what the login gave.
    QSet<int> granted = frame.MainDM()->grantedCodes();
    granted.insert(2001);
    DataPacket rights;
    FieldDef f;
    f.name = QStringLiteral("sfFunCode");
    f.type = FieldType::Integer;
    rights.fields = {f};
    for (int c : std::as_const(granted))
        rights.rows << Row{c};
    frame.MainDM()->loadRights(rights);
    frameMsg.clear();
    frame.ExecActionByName(QStringLiteral("CM_Area"));
    ASSERT_EQ(frame.mdiArea()->subWindowList().size(), 1);
    auto* list = qobject_cast<TQueryFrm*>(frame.mdiArea()->subWindowList().first()->widget());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Tag(), 2001);
    EXPECT_EQ(list->cdsDetail->recordCount(), 5);
    // Opening by code finds the window that was opened by name, so both ways must lead to the same
    // window.
    frame.ExecActionByTag(2001);
    EXPECT_EQ(frame.mdiArea()->subWindowList().size(), 1) << "the open window comes to the front";
    // Both sessions write to one log table, so the entries are picked by user as well as by
    // function code.
    const auto zhangLogs = [this] {
        return column(QStringLiteral("SELECT slDesc FROM SY_Logs WHERE slFunCode = 2001 AND slUserCode = 'zhang' "
                                     "ORDER BY slLogID"));
    };
    EXPECT_EQ(zhangLogs(), QStringList{QStringLiteral("进入窗口:片区管理")});
    list->actQuit->trigger();
    // The child window leaves the MDI area only once its pending deletion is delivered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.mdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(zhangLogs(), (QStringList{QStringLiteral("进入窗口:片区管理"), QStringLiteral("退出窗口:片区管理")}));
}

} // namespace
