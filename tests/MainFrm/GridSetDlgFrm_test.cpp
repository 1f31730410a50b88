// The grid settings dialog, the operators' grid layout files and the grid
// menus, on a grid of meter readings (no server needed).

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/GridSetDlgFrm.h"
#include "MainFrm/Common/GridSupport.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/Common/dxGridMenus.h"
#include "platform/common/AppPaths.h"
#include "platform/grid/DBGrid.h"
#include "tests/platform/grid/GridFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace aq;
using namespace aq::test;

namespace {

/// One window's grid as a list window builds it when it is created.
struct Window {
    // Comes before the grid so that it is destroyed after it; the grid holds a pointer to it.
    ClientDataSet ds;
    DBGrid grid;
    // The stored layout goes on last, over columns that already exist and a dataset that is
    // already attached. Without a file name the grid keeps the columns as they were built.
    explicit Window(const QString& gridFile = QString())
    {
        grid.setObjectName(QStringLiteral("dxDBGrid1"));
        openReadings(ds);
        addReadingColumns(grid);
        grid.setDataSet(&ds);
        if (!gridFile.isEmpty())
            LoadGridLayouts(gridFile, QStringLiteral("CM_BooksFrm"), {&grid});
    }
    int col(const char* f) const { return grid.columnByField(QString::fromLatin1(f)); }
};

// GoogleTest makes a new fixture for each test, so layout files and recorded messages do not carry
// over from one test to the next.
class GridSettings : public ::testing::Test {
protected:
    // The app folder itself is not created, so storing a layout has to make the whole path. The
    // trailing slash is needed because names are appended directly to AppPath.
    void SetUp() override { vars.AppPath = dir.path() + QStringLiteral("/app/"); }
    // Works out the path from AppPath at each call, so a test that changes AppPath gets the new
    // place from the next call on.
    QString fileOf(const char* op) const
    {
        return AppPaths(vars.AppPath).gridFile(QString::fromLatin1(op), QStringLiteral("CM_BooksFrm"));
    }
    /// The settings of a grid as the operator would change them: the
    /// handler gets the dialog and answers its result.
    bool settings(Window& w, const char* op, const std::function<int(TGridSetDlgFrm&)>& operatorActs)
    {
        // The handler refers to operatorActs and is meant for this one call; the next settings()
        // installs its own. An unexpected kind of dialog is answered with Rejected, which shows up
        // as a false result.
        msg.setDialogHandler([&](QDialog& d) {
            auto* dlg = qobject_cast<TGridSetDlgFrm*>(&d);
            return dlg ? operatorActs(*dlg) : int(QDialog::Rejected);
        });
        return ShowGridSettings(msg, vars, w.grid, fileOf(op), QStringLiteral("CM_BooksFrm"));
    }
    // Changes the check state on the row itself, so the dialog reacts as it does to a click. It
    // returns void because ASSERT_NE needs that, and a failure there leaves only this helper, not
    // the calling test.
    static void untick(TGridSetDlgFrm& d, int column)
    {
        QTreeWidgetItem* row = d.rowOfColumn(column);
        ASSERT_NE(row, nullptr);
        row->setCheckState(TGridSetDlgFrm::TLCustomizeIsVisible, Qt::Unchecked);
    }

    QTemporaryDir dir;
    CommonVar vars;
    ScriptedMessageSeam msg;
};

} // namespace

// Covers the full round: change, store, reopen. A second Window on the same file plays the part of
// the list window being opened again.
TEST_F(GridSettings, HideAndOkIsKeptForThatOperatorOnly)
{
    Window w;
    // Makes sure the later file check proves that storing built the folder, not that it was there
    // before.
    ASSERT_FALSE(QFileInfo::exists(vars.AppPath + QStringLiteral("Grid")));
    EXPECT_TRUE(settings(w, "op1", [&](TGridSetDlgFrm& d) {
        untick(d, w.col("FullName"));
        EXPECT_TRUE(w.grid.header()->isSectionHidden(w.col("FullName"))) << "applied while the dialog is open";
        return int(QDialog::Accepted);
    }));
    EXPECT_TRUE(msg.texts().isEmpty()) << msg.texts().join(u'|').toStdString();
    // The folder did not exist: storing created it.
    EXPECT_TRUE(QFileInfo(fileOf("op1")).isFile());

    Window again(fileOf("op1"));
    EXPECT_FALSE(again.grid.column(again.col("FullName")).visible);
    EXPECT_TRUE(again.grid.header()->isSectionHidden(again.col("FullName")));
    // No file was stored for op2, so this also shows that a missing layout file leaves the columns
    // as built.
    Window other(fileOf("op2"));
    EXPECT_TRUE(other.grid.column(other.col("FullName")).visible);
}

// Cancel decides about storing, not about the grid: edits made in the dialog have already reached
// it and are not rolled back.
TEST_F(GridSettings, HideAndCancelIsNotKept)
{
    Window w;
    EXPECT_FALSE(settings(w, "op1", [&](TGridSetDlgFrm& d) {
        untick(d, w.col("Amount"));
        return int(QDialog::Rejected);
    }));
    // The grid keeps the change until its window closes; nothing is stored.
    EXPECT_FALSE(w.grid.column(w.col("Amount")).visible);
    EXPECT_FALSE(QFileInfo::exists(fileOf("op1")));
    // Loading from a path where nothing was stored gives the built-in columns, so Amount is back.
    Window again(fileOf("op1"));
    EXPECT_TRUE(again.grid.column(again.col("Amount")).visible);
}

// The result stays true when writing fails, because it tells how the dialog was closed; the
// failure is told by the message alone.
TEST_F(GridSettings, StoringThatFailsIsReported)
{
    Window w;
    // No folder can be created under /proc, so the write fails whatever rights the test runs with.
    // It is set before settings(), which builds the file path from it.
    vars.AppPath = QStringLiteral("/proc/aq-no-such-place/");
    EXPECT_TRUE(settings(w, "op1", [](TGridSetDlgFrm&) { return int(QDialog::Accepted); }));
    // Has to stop the test on a mismatch, since the next lines index into the list.
    ASSERT_EQ(msg.texts().size(), 1);
    EXPECT_TRUE(msg.texts()[0].startsWith(QStringLiteral("错误原因："))) << msg.texts()[0].toStdString();
    EXPECT_EQ(msg.shown().last().icon, MsgIcon::Error);
}

// The dialog is filled by LoadGridColumns and is not run, so what reaches the grid here comes from
// the row edits themselves and not from closing with OK.
TEST_F(GridSettings, RowEditsGoToTheGridAtOnce)
{
    Window w;
    w.grid.setShowFooter(true);
    TGridSetDlgFrm d(vars, msg);
    d.LoadGridColumns(&w.grid);
    ASSERT_EQ(d.TLCustomize->topLevelItemCount(), w.grid.columnCount());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("网格属性设置"));
    QTreeWidgetItem* qty = d.rowOfColumn(w.col("Qty"));
    ASSERT_NE(qty, nullptr);
    EXPECT_EQ(qty->text(TGridSetDlgFrm::TLCustomizeColumn), QStringLiteral("水量"));
    // The pick lists start from the column's present settings: a number column is right-aligned
    // and has no footer yet.
    EXPECT_EQ(d.pickList(qty, TGridSetDlgFrm::TLCustomizeAlign)->currentText(), QStringLiteral("右对齐"));
    EXPECT_EQ(d.pickList(qty, TGridSetDlgFrm::TLCustomizeSum)->currentText(), QStringLiteral("无"));
    // Five kinds of summary and the entry for none.
    EXPECT_EQ(d.pickList(qty, TGridSetDlgFrm::TLCustomizeSum)->count(), 6);

    // Each kind brings its own format: count and average without decimals, the others with two.
    // The average is not the sum over the count shown: 75 / 7 would round to 11, not 13. None
    // comes last, to show that it clears what the kinds before it set.
    const struct {
        const char* text;
        SummaryKind kind;
        const char* footer;
    } sums[] = {{"计数", SummaryKind::Count, "共:7 条"},   {"求和", SummaryKind::Sum, "75.00"},
                {"最小值", SummaryKind::Min, "最小值:3.00"}, {"最大值", SummaryKind::Max, "最大值:30.00"},
                {"平均值", SummaryKind::Avg, "平均:13"},     {"无", SummaryKind::None, ""}};
    for (const auto& s : sums) {
        SCOPED_TRACE(s.text);
        // The text has to match a list entry exactly, because a combo box that cannot be edited
        // ignores setCurrentText with an unknown text.
        d.pickList(qty, TGridSetDlgFrm::TLCustomizeSum)->setCurrentText(QString::fromUtf8(s.text));
        EXPECT_EQ(w.grid.column(w.col("Qty")).footerKind, s.kind);
        EXPECT_EQ(w.grid.footerText(w.col("Qty")), QString::fromUtf8(s.footer));
        // The footer remembers the field it sums up, and choosing none empties that as well.
        EXPECT_EQ(w.grid.column(w.col("Qty")).footerField, s.kind == SummaryKind::None ? QString() : QStringLiteral("Qty"));
    }
    // The two blanks belong to the entry's text. Cell and heading alignment are separate settings,
    // so the heading is set to another side below to tell them apart.
    d.pickList(qty, TGridSetDlgFrm::TLCustomizeAlign)->setCurrentText(QStringLiteral("居  中"));
    EXPECT_EQ(w.grid.column(w.col("Qty")).alignment, Qt::AlignHCenter | Qt::AlignVCenter);
    d.pickList(qty, TGridSetDlgFrm::TLCustomizeHeadAlign)->setCurrentText(QStringLiteral("右对齐"));
    EXPECT_EQ(w.grid.column(w.col("Qty")).headerAlignment, Qt::AlignRight | Qt::AlignVCenter);
    // Editing the title cell changes the caption in the grid; the column is still found by its
    // field name.
    qty->setText(TGridSetDlgFrm::TLCustomizeColumn, QStringLiteral("用水量"));
    EXPECT_EQ(w.grid.columnCaption(w.col("Qty")), QStringLiteral("用水量"));

    // The font button: the font dialog through the seam.
    msg.setDialogHandler([](QDialog& dialog) {
        auto* f = qobject_cast<QFontDialog*>(&dialog);
        if (!f)
            return int(QDialog::Rejected);
        // Sets the font as if it had been picked, before Accepted is returned. Size 15 is what the
        // last check looks for in the column.
        f->setCurrentFont(QFont(QStringLiteral("Noto Sans CJK SC"), 15));
        return int(QDialog::Accepted);
    });
    // The cell holds a widget with the button inside, found by its object name; under another name
    // findChild would return null and the click would crash.
    d.TLCustomize->itemWidget(qty, TGridSetDlgFrm::TLCustomizeFontName)
        ->findChild<QToolButton*>(QStringLiteral("fontButton"))
        ->click();
    // The flag tells that the column has a font of its own, apart from the size checked next.
    EXPECT_TRUE(w.grid.column(w.col("Qty")).hasFont);
    EXPECT_EQ(w.grid.column(w.col("Qty")).font.pointSize(), 15);
}

// Goes through the options page first and then the bands, because the band page is expected to be
// hidden until bands are shown.
TEST_F(GridSettings, OptionsColoursAndTheBandPage)
{
    Window w;
    TGridSetDlgFrm d(vars, msg);
    d.LoadGridColumns(&w.grid);
    // Called by hand, since the dialog is not shown in this test.
    d.FormShow();
    EXPECT_FALSE(d.isBandPageVisible()) << "no bands shown";
    EXPECT_TRUE(d.dxCheckEdit2->isChecked());
    EXPECT_FALSE(d.dxCheckEdit3->isChecked());

    // Pairs each check box with the grid option it should drive. The functions read the grid when
    // called, so they see the state after the click.
    const struct {
        QCheckBox* box;
        std::function<bool()> option;
    } boxes[] = {{d.dxCheckEdit1, [&] { return w.grid.showGroupPanel(); }},
                 {d.dxCheckEdit3, [&] { return w.grid.showFooter(); }},
                 {d.dxCheckEdit5, [&] { return w.grid.showGroupFooter(); }},
                 {d.dxCheckEdit6, [&] { return w.grid.showPreview(); }}};
    // Switches each option on and then off, so a box wired in one direction only, or to another
    // option, fails.
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.box->text().toStdString());
        b.box->setChecked(true);
        EXPECT_TRUE(b.option());
        b.box->setChecked(false);
        EXPECT_FALSE(b.option());
    }
    d.dxCheckEdit4->setChecked(false);
    EXPECT_FALSE(w.grid.showGrid());

    // "分组标题" shows the bands and the band page with one row per band.
    w.grid.addBand(QStringLiteral("用户"));
    w.grid.addBand(QStringLiteral("抄表"));
    // Both bands exist by now, and the tick builds the page from them.
    d.dxCheckEdit7->setChecked(true);
    EXPECT_TRUE(w.grid.showBands());
    EXPECT_TRUE(d.isBandPageVisible());
    ASSERT_EQ(d.dxBandsCust->topLevelItemCount(), 2);
    // Rows follow the band order, so row 1 edits band(1), the second band added.
    QTreeWidgetItem* band = d.dxBandsCust->topLevelItem(1);
    band->setText(TGridSetDlgFrm::dxBandName, QStringLiteral("抄表信息"));
    EXPECT_EQ(w.grid.band(1).caption, QStringLiteral("抄表信息"));
    band->setCheckState(TGridSetDlgFrm::dxBandIsVisible, Qt::Unchecked);
    EXPECT_FALSE(w.grid.band(1).visible);
    d.bandPickList(band)->setCurrentText(QStringLiteral("左对齐"));
    EXPECT_EQ(w.grid.band(1).alignment, Qt::AlignLeft | Qt::AlignVCenter);

    // Double-clicks on the colour boxes: the colour dialog through the seam.
    msg.setDialogHandler([](QDialog& dialog) {
        // The handler stays installed for both double-clicks below, so the two boxes receive the
        // same colour.
        auto* c = qobject_cast<QColorDialog*>(&dialog);
        if (!c)
            return int(QDialog::Rejected);
        // Three different channel values, so a mix-up of red, green and blue would show in
        // #123456.
        c->setCurrentColor(QColor(0x12, 0x34, 0x56));
        return int(QDialog::Accepted);
    });
    // This box sets the heading colour and dxEdit7 below the line colour; the text shows the
    // chosen value as well.
    QTest::mouseDClick(d.dxEdit5, Qt::LeftButton);
    EXPECT_EQ(w.grid.headerColor(), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(d.dxEdit5->text(), QStringLiteral("#123456"));
    QTest::mouseDClick(d.dxEdit7, Qt::LeftButton);
    EXPECT_EQ(w.grid.gridLineColor(), QColor(0x12, 0x34, 0x56));

    // A grid that shows bands opens with the band page.
    TGridSetDlgFrm again(vars, msg);
    // FormShow is not called this time: loading a grid with visible bands is enough to show the
    // page.
    again.LoadGridColumns(&w.grid);
    EXPECT_TRUE(again.isBandPageVisible());
}

// ---------------------------------------------------------------- menus

namespace {

// The manager owns one header menu and one footer menu that are reused for each spot. Prepare ties
// a menu to a grid and column and refreshes its ticks and enabled items, so tests call it again
// after changing the grid.
class GridMenus : public ::testing::Test {
protected:
    // The grid is really shown, because the rectangles used for clicks exist only once it is laid
    // out. A failed wait here keeps the test body from running.
    void SetUp() override
    {
        w.grid.resize(1000, 420);
        w.grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.grid));
    }
    // A failed test can leave a popup open; it is closed here while grid and manager still exist.
    void TearDown() override
    {
        manager.headerMenu()->menu()->hide();
        manager.footerMenu()->menu()->hide();
    }
    // Answers which summary kinds a column allows, in menu order, so the result can be compared
    // with a plain list.
    QStringList enabledKinds(int column)
    {
        TdxDBGridFooterPopupMenu* m = manager.footerMenu();
        // Chooses the summary footer before Prepare, as an earlier use may have left the menu on a
        // group footer.
        m->setGroupFooter(false);
        m->Prepare(&w.grid, column);
        QStringList out;
        for (QAction* a : m->menu()->actions()) {
            if (!a->isSeparator() && a->isEnabled())
                out << a->text();
        }
        return out;
    }
    // Keeps separators as "-", so a test on the texts checks the grouping of the items too.
    static QStringList texts(QMenu* menu)
    {
        QStringList out;
        for (QAction* a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }
    // The rectangles are in grid coordinates, while ShowGridMenu takes a screen position; the
    // centre keeps the point clear of the edges.
    QPoint global(const QRect& r) const { return w.grid.mapToGlobal(r.center()); }

    // Declared before the manager, so the menus go first and the grid they were prepared for is
    // still there.
    Window w;
    TdxDBGridPopupMenuManager manager;
};

} // namespace

// Text and tick columns can only be counted, dates also have a smallest and largest value, and
// numbers allow all kinds.
TEST_F(GridMenus, FooterMenuEnablesKindsByFieldType)
{
    const QStringList all{QStringLiteral("求和"), QStringLiteral("最小值"), QStringLiteral("最大值"),
                          QStringLiteral("计数"), QStringLiteral("平均值"), QStringLiteral("无")};
    EXPECT_EQ(texts(manager.footerMenu()->menu()),
              (QStringList{QStringLiteral("求和"), QStringLiteral("最小值"), QStringLiteral("最大值"),
                           QStringLiteral("计数"), QStringLiteral("平均值"), QStringLiteral("-"), QStringLiteral("无")}));
    EXPECT_EQ(enabledKinds(w.col("FullName")), (QStringList{QStringLiteral("计数"), QStringLiteral("无")}));
    EXPECT_EQ(enabledKinds(w.col("Selected")), (QStringList{QStringLiteral("计数"), QStringLiteral("无")}));
    EXPECT_EQ(enabledKinds(w.col("ReadDate")), (QStringList{QStringLiteral("最小值"), QStringLiteral("最大值"),
                                                            QStringLiteral("计数"), QStringLiteral("无")}));
    EXPECT_EQ(enabledKinds(w.col("Qty")), all);
    EXPECT_EQ(enabledKinds(w.col("Amount")), all);

    // Choosing a kind keeps the format the footer had and recalculates.
    w.grid.setShowFooter(true);
    // A sum with the count's format on purpose: after switching to count the footer reads 共:7 条,
    // which shows that the format was kept.
    w.grid.setColumnFooter(w.col("Qty"), SummaryKind::Sum, QStringLiteral("共:#0 条"));
    TdxDBGridFooterPopupMenu* m = manager.footerMenu();
    m->Prepare(&w.grid, w.col("Qty"));
    EXPECT_TRUE(m->item(QStringLiteral("求和"))->isChecked());
    m->item(QStringLiteral("计数"))->trigger();
    EXPECT_EQ(w.grid.column(w.col("Qty")).footerKind, SummaryKind::Count);
    EXPECT_EQ(w.grid.footerText(w.col("Qty")), QStringLiteral("共:7 条"));
    // The menu is still tied to Qty, so no new Prepare is needed before the next choice.
    m->item(QStringLiteral("无"))->trigger();
    EXPECT_EQ(w.grid.footerText(w.col("Qty")), QString());
}

// One long sequence in which later steps build on earlier ones: the grouping by Area, for
// instance, expects Qty to be grouped already.
TEST_F(GridMenus, HeaderMenuItemsAndWhatTheyDo)
{
    TdxDBGridHeaderPopupMenu* m = manager.headerMenu();
    EXPECT_EQ(texts(m->menu()),
              (QStringList{QStringLiteral("升序排列(&A)"), QStringLiteral("降序排列(&D)"), QStringLiteral("-"),
                           QStringLiteral("按此列分组(&G)"), QStringLiteral("隐藏此列(&R)"),
                           QStringLiteral("列选择器(&S)..."), QStringLiteral("-"), QStringLiteral("对齐方式"),
                           QStringLiteral("自动列宽(&F)"), QStringLiteral("-"), QStringLiteral("全部自动列宽")}));
    QMenu* align = m->item(QStringLiteral("对齐方式"))->menu();
    ASSERT_NE(align, nullptr);
    EXPECT_EQ(texts(align), (QStringList{QStringLiteral("左对齐 (&L)"), QStringLiteral("右对齐 (&R)"),
                                         QStringLiteral("居  中 (&C)")}));

    m->Prepare(&w.grid, w.col("Qty"));
    EXPECT_TRUE(m->item(QStringLiteral("右对齐 (&R)"))->isChecked());
    EXPECT_FALSE(m->item(QStringLiteral("升序排列(&A)"))->isChecked());
    // Gives the descending sort something to replace; without it a single sort entry would prove
    // nothing.
    w.grid.sortByColumn(w.col("CustID"), ColumnSort::Ascending);
    m->item(QStringLiteral("降序排列(&D)"))->trigger();
    ASSERT_EQ(w.ds.sort().size(), 1) << "the other column's sorting is cleared";
    EXPECT_EQ(w.ds.sort()[0].field, QStringLiteral("Qty"));
    // The ticks show the state at the last Prepare, so the menu is prepared again before they are
    // read.
    m->Prepare(&w.grid, w.col("Qty"));
    EXPECT_TRUE(m->item(QStringLiteral("降序排列(&D)"))->isChecked());

    m->item(QStringLiteral("按此列分组(&G)"))->trigger();
    EXPECT_EQ(w.grid.groupedColumns(), QList<int>{w.col("Qty")});
    m->Prepare(&w.grid, w.col("Qty"));
    EXPECT_FALSE(m->item(QStringLiteral("按此列分组(&G)"))->isEnabled()) << "already grouped";
    m->Prepare(&w.grid, w.col("Area"));
    EXPECT_TRUE(m->item(QStringLiteral("按此列分组(&G)"))->isEnabled());
    m->item(QStringLiteral("按此列分组(&G)"))->trigger();
    EXPECT_EQ(w.grid.groupedColumns(), (QList<int>{w.col("Qty"), w.col("Area")})) << "after those already grouped";

    // From here the menu stays on the Kind column, so the items below down to hiding act on it.
    m->Prepare(&w.grid, w.col("Kind"));
    m->item(QStringLiteral("左对齐 (&L)"))->trigger();
    EXPECT_EQ(w.grid.column(w.col("Kind")).alignment, Qt::AlignLeft | Qt::AlignVCenter);
    // The item is a switch: the first trigger opens the chooser and the second closes it.
    m->item(QStringLiteral("列选择器(&S)..."))->trigger();
    EXPECT_TRUE(w.grid.isColumnChooserVisible());
    m->Prepare(&w.grid, w.col("Kind"));
    EXPECT_TRUE(m->item(QStringLiteral("列选择器(&S)..."))->isChecked());
    m->item(QStringLiteral("列选择器(&S)..."))->trigger();
    EXPECT_FALSE(w.grid.isColumnChooserVisible());
    m->item(QStringLiteral("隐藏此列(&R)"))->trigger();
    EXPECT_FALSE(w.grid.column(w.col("Kind")).visible);

    // Starts far too narrow, so that only a real fit to the content gets past 40.
    w.grid.setColumnWidth(w.col("Amount"), 10);
    m->Prepare(&w.grid, w.col("Amount"));
    m->item(QStringLiteral("自动列宽(&F)"))->trigger();
    EXPECT_GT(w.grid.column(w.col("Amount")).width, 40);
}

// ShowGridMenu picks the menu from the screen position and returns at once with the popup open,
// which is why the test can look at it and hide it again.
TEST_F(GridMenus, ManagerShowsTheMenuOfTheSpotClicked)
{
    w.grid.setShowFooter(true);
    w.grid.setShowGroupFooter(true);
    // Gives only the group footer a sum, so the two kinds of footer can be told apart below.
    w.grid.setColumnGroupSummary(w.col("Qty"), SummaryKind::Sum);
    w.grid.groupByColumn(w.col("Area"));
    // Group footers need open groups, and the pending events are handled so that the layout is
    // finished before rectangles are read.
    w.grid.fullExpand();
    QApplication::processEvents();

    EXPECT_TRUE(manager.ShowGridMenu(&w.grid, global(w.grid.headerRect(w.col("Amount")))));
    EXPECT_TRUE(manager.headerMenu()->menu()->isVisible());
    EXPECT_EQ(manager.headerMenu()->column(), w.col("Amount"));
    manager.headerMenu()->menu()->hide();

    EXPECT_TRUE(manager.ShowGridMenu(&w.grid, global(w.grid.footerRect(w.col("Qty")))));
    EXPECT_TRUE(manager.footerMenu()->menu()->isVisible());
    EXPECT_FALSE(manager.footerMenu()->isGroupFooter());
    EXPECT_EQ(manager.footerMenu()->column(), w.col("Qty"));
    manager.footerMenu()->menu()->hide();

    const QRect gf = w.grid.groupFooterRect(0, w.col("Qty"));
    // An empty rectangle would mean that the group footer is not on view, and its centre would
    // then hit some other spot.
    ASSERT_FALSE(gf.isEmpty());
    EXPECT_TRUE(manager.ShowGridMenu(&w.grid, global(gf)));
    EXPECT_TRUE(manager.footerMenu()->isGroupFooter());
    EXPECT_EQ(manager.footerMenu()->group(), 0);
    // Prepared for a group footer, the menu ticks the group's kind; the column's own footer has
    // none.
    EXPECT_TRUE(manager.footerMenu()->item(QStringLiteral("求和"))->isChecked());
    manager.footerMenu()->item(QStringLiteral("最大值"))->trigger();
    EXPECT_EQ(w.grid.column(w.col("Qty")).groupKind, SummaryKind::Max);
    EXPECT_EQ(w.grid.column(w.col("Qty")).footerKind, SummaryKind::None) << "the summary footer is another item";
    manager.footerMenu()->menu()->hide();

    // A data row: no grid menu, the window shows its own.
    const int row = w.grid.model()->groups()[0].first;
    EXPECT_FALSE(manager.ShowGridMenu(&w.grid, global(w.grid.cellRect(row, w.col("CustID")))));
    EXPECT_FALSE(manager.headerMenu()->menu()->isVisible());
    EXPECT_FALSE(manager.footerMenu()->menu()->isVisible());
}
