// The find dialog: its rows while the operator edits them, and end to end
// from the list window: rows -> the list reopened with their condition ->
// the rows kept per operator and window for the next find.

#include "BaseWindowsFixture.h"
#include "MainFrm/Common/FindConditions.h"
#include "MainFrm/Common/QueryDlgComFrm.h"
#include "platform/common/AppPaths.h"

#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

using namespace aq;
using namespace aq::test;

namespace {

// ---------------------------------------------------------------- the rows alone

QStringList shape(const FindRowList& list) {
    // Each row becomes "field/op/value/logic", so one comparison covers the whole list. An index
    // of -1 means nothing is chosen: "0/0/a/-1" is the first field, the first operator, the value
    // a and no AND/OR.
    QStringList out;
    for (const FindRow& r : list.rows())
        out << QStringLiteral("%1/%2/%3/%4").arg(r.field).arg(r.op).arg(r.value).arg(r.logic);
    return out;
}

TEST(FindRowList, ButtonsMoveTheRowsAsTheDialogShowsThem) {
    FindRowList rows;
    EXPECT_EQ(shape(rows), QStringList{QStringLiteral("0/0//-1")}) << "a fresh dialog: first field, \" = \"";
    EXPECT_FALSE(rows.canDelete());
    // The only row cannot be removed, and -1 reports that nothing was done.
    EXPECT_EQ(rows.remove(), -1);
    rows.row(0).value = QStringLiteral("a");
    // The argument is the number of fields to choose from. The new row goes to the end, gets the
    // focus, and its index is returned.
    EXPECT_EQ(rows.append(3), 1);
    EXPECT_EQ(rows.focused(), 1);
    rows.row(1).value = QStringLiteral("b");
    rows.setFocused(0);
    // Unlike append, which preselects the first field and operator, insert leaves the new row with
    // nothing chosen at the focused place.
    EXPECT_EQ(rows.insert(3), 0);
    EXPECT_EQ(shape(rows), (QStringList{QStringLiteral("-1/-1//-1"), QStringLiteral("0/0/a/-1"),
                                        QStringLiteral("0/0/b/-1")}))
        << "the focused row is emptied, the others move down";
    // Both rows get an AND/OR so that the removal has something to clear: once row 2 is gone, row
    // 1 is the last and its 1 must return to -1.
    rows.row(1).logic = 1;
    rows.row(2).logic = 0;
    rows.setFocused(2);
    EXPECT_EQ(rows.remove(), 1) << "the last row went: the focus moves to the new last row";
    EXPECT_EQ(shape(rows), (QStringList{QStringLiteral("-1/-1//-1"), QStringLiteral("0/0/a/-1")}))
        << "the last row keeps no AND/OR";
    while (rows.canAdd())
        rows.append(3);
    EXPECT_EQ(rows.count(), FindConditions::kMaxRows);
    // A full list refuses both ways of adding with -1.
    EXPECT_EQ(rows.append(3), -1);
    EXPECT_EQ(rows.insert(3), -1);
    rows.remove();
    EXPECT_TRUE(rows.canAdd());
    // One row was removed, so the new row takes the last index, kMaxRows - 1. With 0 fields there
    // is no first field to preselect.
    EXPECT_EQ(rows.append(0), FindConditions::kMaxRows - 1);
    EXPECT_EQ(rows.row(FindConditions::kMaxRows - 1).field, -1) << "no fields: none chosen";
}

TEST(FindRowList, TheAndOrBoxTakesEveryKey) {
    struct Case {
        const char* name;
        int row;
        QChar key;
        bool backspace;
        int logic;
        bool appended;
    };
    // A letter sets the choice in either case, a to 0 and o to 1. A new row follows only when the
    // key is pressed in the last row, index 1, where even a key without meaning such as x appends
    // and leaves the choice at -1.
    const Case cases[] = {
        {"a in the last row", 1, u'a', false, 0, true},    {"O in the last row", 1, u'O', false, 1, true},
        {"o in another row", 0, u'o', false, 1, false},    {"A in another row", 0, u'A', false, 0, false},
        {"backspace empties", 0, QChar(), true, -1, false}, {"another key appends", 1, u'x', false, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Row 0 starts with a choice, so the backspace case has something to empty.
        FindRowList rows({FindRow{0, 0, QStringLiteral("v"), 0}, FindRow{1, 0, QStringLiteral("w"), -1}});
        EXPECT_EQ(rows.logicKey(c.row, c.key, c.backspace, 2), c.appended);
        EXPECT_EQ(rows.row(c.row).logic, c.logic);
        EXPECT_EQ(rows.count(), c.appended ? 3 : 2);
    }
    // Row 0 is also the last row at first, so choosing there appends. After that it has a
    // successor, and a second choice changes only its AND/OR.
    FindRowList rows;
    EXPECT_TRUE(rows.chooseLogic(0, 1, 2)) << "choosing AND/OR in the last row appends";
    EXPECT_FALSE(rows.chooseLogic(0, 0, 2));
    EXPECT_EQ(rows.count(), 2);
}

TEST(FindConditions, SavedIndexesOutsideTheirListsChooseNothing) {
    const QList<FindRow> raw{{5, 0, QStringLiteral("x"), 0}, {1, 9, QString(), 7}, {-3, -2, QString(), -5},
                             {2, 7, QStringLiteral("y"), 1}};
    // With three fields, index 5 is out of range and 2 is valid; operator 9 is out and 7 stays. A
    // bad index becomes -1 but the row and its value survive: {5, 0, "x", 0} turns into {-1, 0,
    // "x", 0}.
    const QList<FindRow> clean = FindConditions::sanitized(raw, 3);
    EXPECT_EQ(clean, (QList<FindRow>{{-1, 0, QStringLiteral("x"), 0}, {1, -1, QString(), -1}, {-1, -1, QString(), -1},
                                     {2, 7, QStringLiteral("y"), 1}}));
}

// ---------------------------------------------------------------- end to end

class FindDialog : public BaseWindows {
protected:
    void SetUp() override {
        BaseWindows::SetUp();
        // A skip in the base only ends the base's SetUp, so it has to be checked here before the
        // window is built.
        if (IsSkipped())
            return;
        vars.CurCompCode = QStringLiteral("01");
        addArea(QStringLiteral("A1"), QStringLiteral("一区"), QStringLiteral("01"));
        addArea(QStringLiteral("B1"), QStringLiteral("北站"), QStringLiteral("01"));
        w.reset(new TSampleAreaFrm(*dm, msg));
        // The unique_ptr owns the window. With delete-on-close left on, closing would free it a
        // second time.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        show(w.get());
    }
    // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice. It
    // is emitted by hand so that the dialog reacts as it would to the operator.
    static void choose(QComboBox* box, int index) {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    // Looks the field up by its label, so the tests do not depend on the order of the fields. A
    // label that is not found gives -1.
    static int fieldIndex(const TQueryDlgComFrm& d, const QString& label) {
        for (int i = 0; i < d.fields().size(); ++i)
            if (d.fields()[i].label == label)
                return i;
        return -1;
    }
    QString queryFile(const QString& op = QStringLiteral("admin")) {
        return AppPaths(vars.AppPath).queryFile(op, QStringLiteral("CM_AreaFrm"));
    }
    std::unique_ptr<TSampleAreaFrm> w;
};

TEST_F(FindDialog, RowsReopenTheListAndAreKeptForTheNextFind) {
    // The base fixture's two areas and the two added in SetUp.
    ASSERT_EQ(w->cdsDetail->recordCount(), 4);
    onDialogs([](QDialog& dlg) {
        auto& d = static_cast<TQueryDlgComFrm&>(dlg);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("数据查询:片区管理"));
        EXPECT_EQ(d.yuTitle->text(), QStringLiteral("数据查询:"));
        ASSERT_EQ(d.rowBoxes().size(), 1);
        // 区域名称 Like 区, OR, 区域代码 = 02 (a row of another company).
        choose(d.rowBoxes()[0].field, fieldIndex(d, QStringLiteral("区域名称")));
        EXPECT_EQ(d.rowBoxes()[0].op->currentText(), QStringLiteral(" = "));
        choose(d.rowBoxes()[0].op, FindConditions::Like);
        d.rowBoxes()[0].value->setEditText(QStringLiteral("区"));
        // This choice appends the second row, so the boxes are fetched again from rowBoxes()
        // afterwards.
        choose(d.rowBoxes()[0].logic, 1);
        ASSERT_EQ(d.rowBoxes().size(), 2) << "choosing OR in the last row appends one";
        choose(d.rowBoxes()[1].field, fieldIndex(d, QStringLiteral("区域代码")));
        d.rowBoxes()[1].value->setEditText(QStringLiteral("02"));
        d.btnOk->click();
    });
    w->actQuery->trigger();
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
    // The find must read as company 01 AND (name like 区 OR code = 02). B1, named 北站, matches
    // neither half and drops out.
    EXPECT_EQ(values(*w->cdsDetail, "AreaCode"), (QStringList{QStringLiteral("01"), QStringLiteral("A1")}))
        << "the session company stays outside the OR: area 02 of company 02 is not found";
    ASSERT_TRUE(QFile::exists(queryFile()));

    // The next find in this window starts from the same rows.
    QList<FindRow> seen;
    onDialogs([&](QDialog& dlg) {
        // The rows are copied because the dialog is gone by the time they are checked.
        seen = static_cast<TQueryDlgComFrm&>(dlg).rows().rows();
        dlg.reject();
    });
    w->actQuery->trigger();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].op, int(FindConditions::Like));
    EXPECT_EQ(seen[0].value, QStringLiteral("区"));
    EXPECT_EQ(seen[0].logic, 1);
    EXPECT_EQ(seen[1].value, QStringLiteral("02"));
    EXPECT_EQ(values(*w->cdsDetail, "AreaCode").size(), 2) << "Cancel leaves the list as it is";
    // Another operator starts with one row.
    vars.CurUserCode = QStringLiteral("zhang");
    // The handler set above is still in place, so it overwrites seen with this operator's rows and
    // cancels again. A cancelled find writes no file.
    w->actQuery->trigger();
    EXPECT_EQ(seen.size(), 1);
    EXPECT_FALSE(QFile::exists(queryFile(QStringLiteral("zhang"))));
}

TEST_F(FindDialog, ARefusedRowChangesNeitherTheListNorTheFile) {
    // Starts as true, so the test also fails if the dialog never opens.
    bool accepted = true;
    onDialogs([&](QDialog& dlg) {
        auto& d = static_cast<TQueryDlgComFrm&>(dlg);
        choose(d.rowBoxes()[0].field, fieldIndex(d, QStringLiteral("区域名称")));
        d.rowBoxes()[0].value->setEditText(QStringLiteral("一区"));
        d.btnAppend->click();
        // Row 0 is no longer the last row, so this choice adds no third one. The only gap left is
        // the missing value in row 2.
        choose(d.rowBoxes()[0].logic, 0);
        d.btnOk->click(); // row 2 has no value
        accepted = d.result() == QDialog::Accepted;
    });
    w->actQuery->trigger();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("必须输入一个值！")});
    EXPECT_FALSE(accepted);
    EXPECT_EQ(w->cdsDetail->recordCount(), 4);
    EXPECT_TRUE(w->cdsDetail->query().where.isEmpty());
    EXPECT_FALSE(QFile::exists(queryFile()));
}

TEST_F(FindDialog, WhenTheServerRefusesTheFindTheListGetsItsRowsBack) {
    bool accepted = true;
    onDialogs([&](QDialog& dlg) {
        auto& d = static_cast<TQueryDlgComFrm&>(dlg);
        choose(d.rowBoxes()[0].field, fieldIndex(d, QStringLiteral("区域代码")));
        d.rowBoxes()[0].value->setEditText(QStringLiteral("A1"));
        // Set right before the click so that the refusal hits the find itself and not an earlier
        // open.
        failOpens = 1;
        d.btnOk->click();
        accepted = d.result() == QDialog::Accepted;
    });
    w->actQuery->trigger();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("错误原因：injected refusal")});
    EXPECT_FALSE(accepted) << "the dialog stays open";
    // A refused open could leave the dataset closed, so its being active is checked before its
    // rows are counted.
    ASSERT_TRUE(w->cdsDetail->isActive());
    EXPECT_EQ(w->cdsDetail->recordCount(), 4);
    EXPECT_TRUE(w->cdsDetail->query().where.isEmpty());
    EXPECT_FALSE(QFile::exists(queryFile())) << "rows are kept only for a find that ran";
}

TEST_F(FindDialog, TheRowButtonsAndTheAndOrKeys) {
    onDialogs([](QDialog& dlg) {
        auto& d = static_cast<TQueryDlgComFrm&>(dlg);
        EXPECT_TRUE(d.btnDelete->isEnabled());
        // The event carries both the key and its text and goes straight to the box, so the test
        // does not depend on which widget has the focus.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_O, Qt::NoModifier, QStringLiteral("o"));
        QCoreApplication::sendEvent(d.rowBoxes()[0].logic, &key);
        ASSERT_EQ(d.rowBoxes().size(), 2);
        EXPECT_EQ(d.rowBoxes()[0].logic->currentText(), QStringLiteral("  OR "));
        // Runs until the dialog disables the button itself, which must happen at exactly kMaxRows.
        while (d.btnAppend->isEnabled())
            d.btnAppend->click();
        EXPECT_EQ(d.rowBoxes().size(), FindConditions::kMaxRows);
        EXPECT_FALSE(d.btnInsert->isEnabled());
        d.btnDelete->click();
        EXPECT_TRUE(d.btnAppend->isEnabled() && d.btnInsert->isEnabled());
        // LIKE on a number is warned about when the value box is left.
        const int recNo = fieldIndex(d, QStringLiteral("RecNo"));
        ASSERT_GE(recNo, 0);
        choose(d.rowBoxes()[0].field, recNo);
        choose(d.rowBoxes()[0].op, FindConditions::Like);
        // Called directly because leaving the box through a real focus change would depend on the
        // window being active.
        d.ComValuesExit(0);
        d.reject();
    });
    w->actQuery->trigger();
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("该类型不能使用 LIKE ！")});
}

} // namespace
