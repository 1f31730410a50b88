/*
 * Drives DBGrid and DBTreeList as live widgets and checks geometry, sorting, grouping, column
 * dragging, saved layouts and lifetime. The fixture opens the sample readings in a ClientDataSet,
 * binds it to a shown grid and lets pending events run before a test asks for rectangles. A test
 * then acts on one side, by a mouse click, a synthetic drop or a setter, and reads the effect on
 * the other, in the dataset's sort keys, the header's sections or hitTest. The last two tests
 * build their own objects, because they need another destruction order or another control.
 */
#include "platform/grid/DBGrid.h"
#include "platform/grid/DBTreeList.h"
#include "platform/grid/GridLayout.h"
#include "platform/grid/GridWidgets.h"
#include "tests/platform/grid/GridFixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace aq;
using namespace aq::test;

namespace {

class DBGridTest : public ::testing::Test {
protected:
    // The rectangles and hit tests used below need a laid-out window, so the grid is sized, shown
    // and waited for here. A fatal failure in SetUp makes googletest skip the test body, so no
    // test measures a grid that never appeared.
    void SetUp() override
    {
        openReadings(ds);
        addReadingColumns(grid);
        grid.setDataSet(&ds);
        grid.resize(900, 420);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        settle();
    }
    // Handling one event can post others, for instance a layout pass that resizes children, so the
    // queue is run three times. Call it after a change that moves things and before reading
    // rectangles.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    // Gives the column's own index, which is not its place on screen: moving a column changes
    // visualOrder(), while this index goes on naming the same column.
    int col(const char* name) const { return grid.columnByField(QString::fromLatin1(name)); }

    // Members are destroyed in reverse order, so the grid goes first, while its dataset still
    // exists. DBGridLifetime covers the opposite order.
    ClientDataSet ds;
    DBGrid grid;
};

} // namespace

TEST_F(DBGridTest, HitTestingFindsHeaderFooterGroupFooterAndRows)
{
    grid.setShowFooter(true);
    grid.setColumnFooter(col("Amount"), SummaryKind::Sum, QStringLiteral("0.00"));
    grid.setShowGroupFooter(true);
    grid.setColumnGroupSummary(col("Qty"), SummaryKind::Sum, QStringLiteral("0"));
    // Grouping comes after both summaries are set, and the groups are expanded so that the data
    // rows and the group footer have rectangles to aim at.
    grid.groupByColumn(col("Area"));
    grid.fullExpand();
    settle();

    const GridHit header = grid.hitTest(grid.headerRect(col("Qty")).center());
    EXPECT_EQ(header.kind, GridHitKind::Header);
    EXPECT_EQ(header.column, col("Qty"));
    const QRect qtyHeader = grid.headerRect(col("Qty"));
    // The point lies one pixel inside the right border, where the resize zone must win over the
    // plain header hit found at the centre.
    const GridHit edge = grid.hitTest(QPoint(qtyHeader.right() - 1, qtyHeader.center().y()));
    EXPECT_EQ(edge.kind, GridHitKind::HeaderEdge);

    const GridHit footer = grid.hitTest(grid.footerRect(col("Amount")).center());
    EXPECT_EQ(footer.kind, GridHitKind::Footer);
    EXPECT_EQ(footer.column, col("Amount"));
    // The sum runs over the stored four-decimal values and skips the null: 35.1234 + 20.0001 +
    // 100.5 + 0.0003 - 5.125 + 1234567.8912 = 1234718.39. The column's own "0.00" footer format
    // applies, hence no thousands separators as in the cells.
    EXPECT_EQ(grid.footerText(col("Amount")), QStringLiteral("1234718.39"));

    const QRect gf = grid.groupFooterRect(0, col("Qty"));
    ASSERT_FALSE(gf.isEmpty());
    const GridHit groupFooter = grid.hitTest(gf.center());
    EXPECT_EQ(groupFooter.kind, GridHitKind::GroupFooter);
    EXPECT_EQ(groupFooter.column, col("Qty"));
    EXPECT_EQ(groupFooter.group, 0);

    // A group's first member is given as a dataset row, so it can go straight to cellRect and must
    // come back unchanged as datasetRow.
    const int row = grid.model()->groups()[0].first;
    const QRect cell = grid.cellRect(row, col("CustID"));
    ASSERT_FALSE(cell.isEmpty());
    const GridHit data = grid.hitTest(cell.center());
    EXPECT_EQ(data.kind, GridHitKind::DataRow);
    EXPECT_EQ(data.datasetRow, row);
    EXPECT_EQ(data.column, col("CustID"));

    const QRect groupRow = grid.view()->visualRect(grid.model()->indexForGroup(0));
    // visualRect answers in the coordinates of the view's viewport, while hitTest expects those of
    // the grid, so the point is mapped first.
    const GridHit g = grid.hitTest(grid.view()->viewport()->mapTo(&grid, groupRow.center()));
    EXPECT_EQ(g.kind, GridHitKind::GroupRow);
    EXPECT_EQ(g.group, 0);
}

TEST_F(DBGridTest, HeaderClickSortsTheDataSet)
{
    const QRect r = grid.headerRect(col("Qty"));
    // headerRect is in grid coordinates, but the click is delivered to the header's viewport, so
    // the point has to be mapped the other way.
    const QPoint inHeader = grid.header()->viewport()->mapFrom(&grid, r.center());
    QTest::mouseClick(grid.header()->viewport(), Qt::LeftButton, Qt::NoModifier, inHeader);
    ASSERT_EQ(ds.sort().size(), 1);
    EXPECT_EQ(ds.sort()[0].field, QStringLiteral("Qty"));
    EXPECT_FALSE(ds.sort()[0].descending);
    // The same header again: a plain click on the column that is already the sort key reverses it
    // and adds no second key.
    QTest::mouseClick(grid.header()->viewport(), Qt::LeftButton, Qt::NoModifier, inHeader);
    EXPECT_TRUE(ds.sort()[0].descending);
    EXPECT_EQ(grid.columnSort(col("Qty")), ColumnSort::Descending);
    // Shift adds a second key.
    const QPoint idHeader = grid.header()->viewport()->mapFrom(&grid, grid.headerRect(col("CustID")).center());
    QTest::mouseClick(grid.header()->viewport(), Qt::LeftButton, Qt::ShiftModifier, idHeader);
    ASSERT_EQ(ds.sort().size(), 2);
    EXPECT_EQ(ds.sort()[1].field, QStringLiteral("CustID"));
    // The rows follow: the first one shown has the largest quantity.
    EXPECT_EQ(grid.model()->index(0, col("Qty")).data().toString(), QStringLiteral("30"));
}

namespace {

/// Drops a dragged column ("header", "panel" or "chooser" and its index) on a widget at a point.
void dropColumn(QWidget* target, const QPoint& at, const char* source, int column)
{
    // The payload is the source, a colon and the column index, so "header" with column 3 travels
    // as "header:3". sendEvent returns only after the event is handled, so mime data on the stack
    // lives long enough for both events.
    QMimeData mime;
    mime.setData(QString::fromLatin1(kColumnMime), QByteArray(source) + ':' + QByteArray::number(column));
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A widget has to accept the enter event before a drop makes sense. A failure here leaves only
    // this helper; the calling test runs on.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

} // namespace

TEST_F(DBGridTest, DraggingColumnsGroupsUngroupsHidesAndShows)
{
    grid.setShowGroupPanel(true);
    settle();
    QWidget* panel = grid.groupPanel();
    // The panel is still empty, so the place of the drop does not matter yet. For the next drop it
    // does: x = 2 lies before the middle of the Area box, which makes Kind the outer group.
    dropColumn(panel, QPoint(20, 10), "header", col("Area"));
    EXPECT_EQ(grid.groupedColumns(), QList<int>{col("Area")});
    dropColumn(panel, QPoint(2, 10), "header", col("Kind"));
    EXPECT_EQ(grid.groupedColumns(), (QList<int>{col("Kind"), col("Area")})) << "dropped before the first box";
    // Back onto the headers: no longer grouped.
    dropColumn(grid.header()->viewport(), QPoint(30, 10), "panel", col("Kind"));
    EXPECT_EQ(grid.groupedColumns(), QList<int>{col("Area")});
    // Onto the chooser: hidden; from the chooser onto the headers: shown where dropped.
    grid.setColumnChooserVisible(true);
    dropColumn(grid.columnChooser(), QPoint(10, 10), "header", col("Amount"));
    EXPECT_FALSE(grid.column(col("Amount")).visible);
    const QPoint beforeId = grid.header()->viewport()->mapFrom(&grid, grid.headerRect(col("CustID")).center());
    dropColumn(grid.header()->viewport(), beforeId, "chooser", col("Amount"));
    EXPECT_TRUE(grid.column(col("Amount")).visible);
    // Dropping on the centre of the CustID header puts Amount directly before it, so its place
    // plus one must be that of CustID.
    EXPECT_EQ(grid.visualOrder().indexOf(col("Amount")) + 1, grid.visualOrder().indexOf(col("CustID")));
}

TEST_F(DBGridTest, CurrentRowFollowsTheDataSetBothWays)
{
    // Record numbers start at 1 and grid rows at 0: record 4 is row 3, and row 5 further down is
    // record 6.
    ds.setRecNo(4);
    EXPECT_EQ(grid.currentDatasetRow(), 3);
    grid.view()->setCurrentIndex(grid.model()->indexForDatasetRow(5, 0));
    EXPECT_EQ(ds.recNo(), 6);
}

TEST_F(DBGridTest, ColumnChooserListsHiddenColumnsAndShowsThemAgain)
{
    grid.setColumnVisible(col("FullName"), false);
    EXPECT_TRUE(grid.header()->isSectionHidden(col("FullName")));
    grid.setColumnChooserVisible(true);
    ASSERT_TRUE(grid.isColumnChooserVisible());
    auto* list = grid.columnChooser()->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 1);
    // No caption was given to the column, so the chooser shows the dataset's display label.
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("用户名称"));
    // The signal is emitted directly in place of a real double click, so the test does not depend
    // on where the item is painted.
    emit list->itemDoubleClicked(list->item(0));
    EXPECT_FALSE(grid.header()->isSectionHidden(col("FullName")));
    EXPECT_EQ(list->count(), 0);
    grid.setColumnChooserVisible(false);
    EXPECT_FALSE(grid.isColumnChooserVisible());
}

TEST_F(DBGridTest, BestFitCoversTheWidestText)
{
    grid.setColumnWidth(col("Amount"), 20);
    grid.bestFit(col("Amount"));
    const QFontMetrics fm(grid.view()->font());
    // The widest cell is 1234567.8912 as displayed with "#,##0.00", so the fit must measure the
    // formatted text and not the stored value. The bound is only a lower one, as cells may add
    // margins.
    EXPECT_GE(grid.column(col("Amount")).width, fm.horizontalAdvance(QStringLiteral("1,234,567.89")));
    EXPECT_EQ(grid.header()->sectionSize(col("Amount")), grid.column(col("Amount")).width);
    grid.setColumnWidth(col("CustID"), 10);
    grid.bestFitAll();
    EXPECT_GE(grid.column(col("CustID")).width, fm.horizontalAdvance(QStringLiteral("0101001")));
}

TEST_F(DBGridTest, BandsStandAboveTheirColumns)
{
    const int before = grid.header()->height();
    grid.addBand(QStringLiteral("用户"));
    grid.addBand(QStringLiteral("抄表"));
    // Band 1 is the second one added. These three columns stand side by side, so its rectangle
    // must run from the left edge of Qty to the right edge of ReadDate.
    for (const char* f : {"Qty", "Amount", "ReadDate"})
        grid.setColumnBand(col(f), 1);
    grid.setShowBands(true);
    settle();
    EXPECT_GT(grid.header()->height(), before);
    const QRect reading = grid.bandRect(1);
    ASSERT_FALSE(reading.isEmpty());
    EXPECT_EQ(reading.left(), grid.headerRect(col("Qty")).left());
    EXPECT_EQ(reading.right(), grid.headerRect(col("ReadDate")).right());
    const GridHit hit = grid.hitTest(reading.center());
    EXPECT_EQ(hit.kind, GridHitKind::Band);
    EXPECT_EQ(hit.band, 1);
    // Hiding a band hides its columns.
    GridBand b = grid.band(1);
    b.visible = false;
    grid.setBand(1, b);
    EXPECT_TRUE(grid.header()->isSectionHidden(col("Amount")));
    EXPECT_FALSE(grid.header()->isSectionHidden(col("CustID")));
}

TEST_F(DBGridTest, PreviewRowUnderEachDataRow)
{
    grid.setPreviewField(QStringLiteral("FullName"));
    grid.setShowPreview(true);
    settle();
    const QRect cell = grid.cellRect(0, col("CustID"));
    ASSERT_FALSE(cell.isEmpty());
    // The cell's rectangle spans the data line and the preview below it. That is why a point near
    // its top hits the data row and one near its bottom the preview.
    EXPECT_GT(cell.height(), grid.rowHeight());
    EXPECT_EQ(grid.hitTest(QPoint(cell.center().x(), cell.top() + 3)).kind, GridHitKind::DataRow);
    EXPECT_EQ(grid.hitTest(QPoint(cell.center().x(), cell.bottom() - 2)).kind, GridHitKind::Preview);
    EXPECT_EQ(grid.model()->previewText(0), QStringLiteral("张三"));
}

// A layout written by one version of a window and read by the next, which
// dropped a column and added two: the known columns take their settings and
// order, the unknown name is skipped, the new columns keep their design.
TEST_F(DBGridTest, LayoutSurvivesColumnsAddedAndRemoved)
{
    QTemporaryDir dir;
    IniFile file(dir.filePath(QStringLiteral("layout.ini")));
    grid.setColumnCaption(col("CustID"), QStringLiteral("编号"));
    grid.setColumnWidth(col("CustID"), 111);
    grid.setColumnVisible(col("Kind"), false);
    grid.setColumnFooter(col("Amount"), SummaryKind::Sum, QStringLiteral("0.00"));
    grid.setColumnAlignment(col("FullName"), Qt::AlignRight | Qt::AlignVCenter);
    grid.setColumnFont(col("Qty"), QFont(QStringLiteral("Noto Sans CJK SC"), 14), QColor(Qt::red));
    // The saved order becomes Selected, Amount, CustID, FullName, Area, Kind, Qty, ReadDate.
    grid.moveColumn(col("Amount"), 1);
    grid.setShowFooter(true);
    grid.setShowGrid(false);
    grid.setHeaderColor(QColor(10, 20, 30));
    grid.groupByColumn(col("Area"));
    grid.sortByColumn(col("Qty"), ColumnSort::Descending);
    ASSERT_TRUE(gridlayout::save(grid, file, QStringLiteral("TestFrm.dxDBGrid1")));

    ClientDataSet ds2;
    openReadings(ds2);
    DBGrid next;
    for (const char* f : {"Selected", "CustID", "ReadDate", "Area", "Kind", "Qty", "Amount"})
        next.addColumn(QString::fromLatin1(f)); // FullName dropped, ReadDate moved up
    next.addColumn(QStringLiteral("FullName2"), QStringLiteral("新列"), 70); // a field the dataset does not have
    next.setDataSet(&ds2);
    const auto c = [&](const char* f) { return next.columnByField(QString::fromLatin1(f)); };
    // The section name differs from the saved one only in case, so the lookup must ignore case.
    // The dataset is attached beforehand, because restoring also sets its sort keys.
    ASSERT_TRUE(gridlayout::restore(next, file, QStringLiteral("testfrm.DXDBGRID1")));

    EXPECT_EQ(next.columnCaption(c("CustID")), QStringLiteral("编号"));
    EXPECT_EQ(next.column(c("CustID")).width, 111);
    EXPECT_EQ(next.header()->sectionSize(c("CustID")), 111);
    EXPECT_FALSE(next.column(c("Kind")).visible);
    EXPECT_EQ(next.column(c("Amount")).footerKind, SummaryKind::Sum);
    EXPECT_EQ(next.footerText(c("Amount")), QStringLiteral("1234718.39"));
    EXPECT_TRUE(next.column(c("Qty")).hasFont);
    EXPECT_EQ(next.column(c("Qty")).font.pointSize(), 14);
    EXPECT_EQ(next.column(c("Qty")).fontColor, QColor(Qt::red));
    EXPECT_TRUE(next.showFooter());
    EXPECT_FALSE(next.showGrid());
    EXPECT_EQ(next.headerColor(), QColor(10, 20, 30));
    EXPECT_EQ(next.groupedColumns(), QList<int>{c("Area")});
    EXPECT_EQ(next.columnSort(c("Qty")), ColumnSort::Descending);
    // The grouping column always leads the sort, since the rows of a group must be adjacent; the
    // user's own key Qty comes second.
    EXPECT_EQ(ds2.sort()[0].field, QStringLiteral("Area"));
    EXPECT_EQ(ds2.sort()[1].field, QStringLiteral("Qty"));
    // Order: the file's order for the columns it knows (Amount second,
    // ReadDate last although the new version put it third), the new column
    // at its design place.
    const QList<int> order = next.visualOrder();
    EXPECT_EQ(order.indexOf(c("Amount")), 1);
    EXPECT_EQ(order.indexOf(c("CustID")), 2);
    // With FullName gone, the saved order leaves Selected, Amount, CustID, Area, Kind, Qty,
    // ReadDate, which puts ReadDate at 6. FullName2 was designed last and follows at 7.
    EXPECT_EQ(order.indexOf(c("ReadDate")), 6);
    EXPECT_EQ(order.indexOf(c("FullName2")), 7);
    EXPECT_EQ(next.column(c("FullName2")).width, 70);

    // A section that is not there changes nothing.
    EXPECT_FALSE(gridlayout::restore(next, file, QStringLiteral("OtherFrm.dxDBGrid1")));
    EXPECT_FALSE(gridlayout::restore(next, IniFile(dir.filePath(QStringLiteral("missing.ini"))),
                                     QStringLiteral("TestFrm.dxDBGrid1")));
}

TEST(DBGridLifetime, DataSetFreedBeforeTheGridLeavesItEmpty)
{
    // Declared outside the inner block so that it outlives the dataset. Events are processed
    // inside the block, so the grid has already worked with live rows, groups and a footer when
    // the dataset is destroyed.
    DBGrid grid;
    {
        ClientDataSet ds;
        openReadings(ds);
        addReadingColumns(grid);
        grid.setDataSet(&ds);
        grid.setShowFooter(true);
        grid.setColumnFooter(grid.columnByField(QStringLiteral("Qty")), SummaryKind::Sum);
        grid.groupByColumn(grid.columnByField(QStringLiteral("Area")));
        grid.resize(600, 300);
        grid.show();
        QApplication::processEvents();
    }
    EXPECT_EQ(grid.dataSet(), nullptr);
    EXPECT_EQ(grid.model()->rowCount(), 0);
    EXPECT_EQ(grid.footerText(grid.columnByField(QStringLiteral("Qty"))), QString());
    // Painting the whole widget has no expectation of its own: it must simply get through without
    // touching the destroyed dataset.
    grid.grab();
}

TEST(DBTreeListTest, TreeOfAreasAndBooks)
{
    ClientDataSet ds;
    ds.openFromPacket(areaTreePacket());
    DBTreeList tree;
    tree.addColumn(QStringLiteral("Name"));
    tree.setTreeFields(QStringLiteral("Code"), QStringLiteral("Parent"));
    tree.setDataSet(&ds);
    tree.fullExpand();
    EXPECT_FALSE(tree.canGroupBy(0));
    // Row 1 has Parent "01", which is the Code of row 0. Row 0 has a null Parent and so is a root,
    // reported as -1.
    EXPECT_EQ(tree.parentRow(1), 0);
    EXPECT_EQ(tree.parentRow(0), -1);
    EXPECT_TRUE(tree.treeView()->isExpanded(tree.model()->indexForDatasetRow(0)));
}
