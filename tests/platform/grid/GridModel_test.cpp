/*
 * Exercises the grid's item model on top of a live dataset: flat rows, one and two levels of
 * grouping, group and grid footers, filtering, a tree built from key and parent fields, and
 * pictures chosen by value. Grouping and sorting act through the dataset's own sort order, so a
 * group is a run of neighbouring dataset rows from its first to its last. Changes posted to the
 * dataset come back as new rows, groups and footer texts. Group numbers are positions, so the
 * tests find a group by its value and look it up again after a change that may add, drop or move
 * groups.
 */
#include "platform/grid/GridModel.h"
#include "tests/platform/grid/GridFixture.h"

#include <QAbstractItemModelTester>
#include <QIcon>
#include <QPixmap>
#include <gtest/gtest.h>

using namespace aq;
using namespace aq::test;

namespace {

// Starts each test with the seven readings and eight columns already connected. The model uses the
// dataset through a pointer, so both live here side by side for the length of a test.
class GridModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        openReadings(ds);
        for (const char* f : {"Selected", "CustID", "FullName", "Area", "Kind", "Qty", "Amount", "ReadDate"}) {
            GridColumn c;
            c.fieldName = QString::fromLatin1(f);
            model.addColumn(c);
        }
        model.setDataSet(&ds);
    }
    // Tests address columns by field name, so the order of the list in SetUp can change without
    // touching them.
    int col(const char* name) const { return model.columnByField(QString::fromLatin1(name)); }
    /// The top-level group whose value is `value`.
    int group(const QString& value) const
    {
        // Top-level groups take the first numbers in the model's group list, so stopping at
        // topLevelGroupCount keeps a nested group with the same text from matching. Without a
        // match the result is -1.
        for (int g = 0; g < model.topLevelGroupCount(); ++g) {
            if (model.groupValue(g).toString() == value)
                return g;
        }
        return -1;
    }
    void setGroupSummary(const char* field, SummaryKind kind, const char* format)
    {
        // Columns are handed out as copies: change the copy, then set it back, or the model never
        // sees the change. The format is read as UTF-8 because it can hold Chinese text, while
        // field names are plain Latin-1.
        GridColumn c = model.gridColumn(col(field));
        c.groupKind = kind;
        c.groupFormat = QString::fromUtf8(format);
        model.setGridColumn(col(field), c);
    }

    // Declared before the model so that it is destroyed after it; the model holds its address
    // until then.
    ClientDataSet ds;
    GridModel model;
};

} // namespace

TEST_F(GridModelTest, FlatRowsReadThroughTheDataSetModel)
{
    // The tester listens to the model's signals and checks its indexes on each change; in Fatal
    // mode a broken rule aborts the run at that point instead of being logged.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 7);
    EXPECT_EQ(model.columnCount(), 8);
    EXPECT_EQ(model.headerData(col("Amount"), Qt::Horizontal).toString(), QStringLiteral("金额"));
    // The text comes out in the field's display format, with grouping commas and two places,
    // although the column sets no format of its own.
    EXPECT_EQ(model.index(6, col("Amount")).data().toString(), QStringLiteral("1,234,567.89"));
    EXPECT_EQ(model.index(0, col("Amount")).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(model.index(0, col("Selected")).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_TRUE(model.index(0, col("Selected")).flags() & Qt::ItemIsUserCheckable);
    // A tick goes through the dataset model into the dataset, and is not a change to send.
    ASSERT_TRUE(model.setData(model.index(2, col("Selected")), Qt::Checked, Qt::CheckStateRole));
    // Ungrouped and unsorted, view row 2 is also dataset row 2, so the tick can be read back by
    // the same number.
    EXPECT_TRUE(ds.valueAt(2, ds.fieldIndex(QStringLiteral("Selected"))).toBool());
    EXPECT_EQ(ds.changeCount(), 0);
    // Rows appended and deleted reach the model row by row.
    ds.append();
    ds.fieldByName(QStringLiteral("CustID")).setValue(QStringLiteral("0101008"));
    ds.fieldByName(QStringLiteral("Qty")).setValue(5);
    ds.post();
    EXPECT_EQ(model.rowCount(), 8);
    EXPECT_EQ(model.footerValue(col("Qty")), QVariant()); // no footer kind set
    // Record numbers count from 1 while model rows count from 0, so 8 is the row just appended, at
    // model row 7.
    ds.setRecNo(8);
    ds.remove();
    EXPECT_EQ(model.rowCount(), 7);
}

TEST_F(GridModelTest, GroupsWithGroupFooters)
{
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Group summaries are set per column and the footer row is switched on for the whole model;
    // both are in place before the grouping is made.
    model.setShowGroupFooter(true);
    setGroupSummary("Qty", SummaryKind::Sum, "0");
    setGroupSummary("Amount", SummaryKind::Sum, "0.0000");
    setGroupSummary("CustID", SummaryKind::Count, "共:#0 条");
    model.groupByColumn(col("Area"));

    ASSERT_EQ(model.topLevelGroupCount(), 3);
    // A collapsed group hides its footer as well as its rows, so only the three group rows count.
    EXPECT_EQ(model.rowCount(), 3) << "groups start collapsed";
    model.setAllGroupsExpanded(true);
    EXPECT_EQ(model.rowCount(), 3 + 7 + 3) << "each group row, its rows and its footer";
    // The amounts keep four places, finer than the two the field displays. Together they make
    // 1234718.3900, the sum over the ungrouped rows.
    const struct {
        QString area;
        int rows;
        const char* qty;
        const char* amount;
        const char* count;
    } expected[] = {
        {QStringLiteral("东区"), 3, "45", "135.6234", "共:3 条"},
        {QStringLiteral("西区"), 2, "22", "14.8751", "共:2 条"},
        {QStringLiteral("南区"), 2, "8", "1234567.8915", "共:2 条"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.area.toStdString());
        const int g = group(e.area);
        ASSERT_GE(g, 0);
        const QModelIndex gi = model.indexForGroup(g);
        ASSERT_TRUE(gi.isValid());
        EXPECT_EQ(model.nodeKind(gi), GridModel::NodeKind::GroupRow);
        // The caption joins the column's header text and the group's value.
        EXPECT_EQ(gi.data().toString(), QStringLiteral("区域 : ") + e.area);
        for (int r = 0; r < e.rows; ++r) {
            // An expanded group is laid out as its own row, its data rows, then its footer. With
            // three rows and the group row at 0, the data rows are 1 to 3 and the footer is row 4.
            const QModelIndex ri = model.index(gi.row() + 1 + r, 0);
            EXPECT_EQ(model.nodeKind(ri), GridModel::NodeKind::DataRow);
            // View rows also count group rows and footers, so they must be translated before they
            // are used on the dataset. The lookup back from the dataset row must land on the same
            // index, column 0 included.
            const int row = model.datasetRow(ri);
            EXPECT_EQ(ds.valueAt(row, ds.fieldIndex(QStringLiteral("Area"))).toString(), e.area);
            EXPECT_EQ(model.groupOf(ri), g);
            EXPECT_EQ(model.indexForDatasetRow(row), ri);
        }
        const QModelIndex footer = model.index(gi.row() + 1 + e.rows, col("Qty"));
        EXPECT_EQ(model.nodeKind(footer), GridModel::NodeKind::GroupFooter);
        EXPECT_EQ(footer, model.indexForGroupFooter(g, col("Qty")));
        EXPECT_EQ(footer.data().toString(), QString::fromUtf8(e.qty));
        EXPECT_EQ(footer.siblingAtColumn(col("Amount")).data().toString(), QString::fromUtf8(e.amount));
        EXPECT_EQ(footer.siblingAtColumn(col("CustID")).data().toString(), QString::fromUtf8(e.count));
        // A column without a summary kind leaves its footer cell empty.
        EXPECT_EQ(footer.siblingAtColumn(col("FullName")).data().toString(), QString());
    }
    // The dataset walks the rows in the order the grid shows them.
    const int area = ds.fieldIndex(QStringLiteral("Area"));
    QStringList walk;
    for (int r = 0; r < ds.recordCount(); ++r)
        walk << ds.valueAt(r, area).toString();
    QStringList shown;
    for (int r = 0; r < model.rowCount(); ++r) {
        if (model.nodeKind(model.index(r, 0)) == GridModel::NodeKind::DataRow)
            shown << model.index(r, col("Area")).data().toString();
    }
    EXPECT_EQ(walk, shown);

    // Collapsing a group takes its rows and footer away, expanding brings them back.
    const int west = group(QStringLiteral("西区"));
    model.setGroupExpanded(west, false);
    // The group row stays; two data rows and one footer go, leaving 10.
    EXPECT_EQ(model.rowCount(), 3 + 7 + 3 - 3);
    EXPECT_FALSE(model.indexForGroupFooter(west).isValid());
    // A row inside a collapsed group still exists in the dataset but has no place in the view, so
    // its index is invalid.
    EXPECT_FALSE(model.indexForDatasetRow(model.groups()[size_t(west)].first).isValid());
    model.setGroupExpanded(west, true);
    EXPECT_EQ(model.rowCount(), 13);

    // A change to a row's amount changes its group's footer.
    const int g = group(QStringLiteral("西区"));
    const int first = model.groups()[size_t(g)].first;
    // The group's first is a dataset row counted from 0, hence the 1 added for the record number.
    ds.setRecNo(first + 1);
    ds.edit();
    ds.fieldByName(QStringLiteral("Amount")).setValue(QVariant::fromValue(Decimal::fromString(u"20.0002")));
    ds.post();
    // The other row of this group holds -5.1250, so the sum goes from 14.8751 to 20.0002 - 5.1250
    // = 14.8752. The change is one unit in the fourth place, which a footer kept at two places
    // would hide. The group is searched for again because posting may have rebuilt the list.
    EXPECT_EQ(model.groupSummaryText(group(QStringLiteral("西区")), col("Amount")), QStringLiteral("14.8752"));
}

TEST_F(GridModelTest, TwoLevelsAndSortingInsideGroups)
{
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.groupByColumn(col("Area"));
    model.groupByColumn(col("Kind"));
    // The list runs from the outermost level inwards, in the order the columns were grouped.
    EXPECT_EQ(model.groupedColumns(), (QList<int>{col("Area"), col("Kind")}));
    const int east = group(QStringLiteral("东区"));
    const GridModel::Group& eg = model.groups()[size_t(east)];
    // Children here are subgroups, not data rows: three rows make two children.
    ASSERT_EQ(eg.childCount, 2); // A (2 rows), B (1 row)
    // This opens one level only. The subgroups appear as collapsed group rows, the first directly
    // below its parent.
    model.setGroupExpanded(east, true);
    const QModelIndex a = model.index(model.indexForGroup(east).row() + 1, 0);
    EXPECT_EQ(model.nodeKind(a), GridModel::NodeKind::GroupRow);
    EXPECT_EQ(a.data().toString(), QStringLiteral("类别 : A"));
    const int subA = model.groupOf(a);
    // Levels count from 0, and nested groups share one list and one numbering with the top-level
    // ones.
    EXPECT_EQ(model.groups()[size_t(subA)].level, 1);
    // Both ends of the range belong to the group, so the row count needs the 1.
    EXPECT_EQ(model.groups()[size_t(subA)].last - model.groups()[size_t(subA)].first + 1, 2);
    EXPECT_FALSE(model.isGroupExpanded(subA));

    // Sorting by quantity keeps the groups and orders the rows inside them.
    model.sortByColumn(col("Qty"), ColumnSort::Descending);
    // The group columns must lead the sort, otherwise rows of one group would no longer be
    // neighbours; the column the user sorts by comes last.
    ASSERT_EQ(ds.sort().size(), 3);
    EXPECT_EQ(ds.sort()[0].field, QStringLiteral("Area"));
    EXPECT_EQ(ds.sort()[1].field, QStringLiteral("Kind"));
    EXPECT_EQ(ds.sort()[2].field, QStringLiteral("Qty"));
    EXPECT_TRUE(ds.sort()[2].descending);
    model.setAllGroupsExpanded(true);
    const QModelIndex a2 = model.index(model.indexForGroup(group(QStringLiteral("东区"))).row() + 1, 0);
    EXPECT_EQ(a2.data().toString(), QStringLiteral("类别 : A"));
    // Kind A holds 12 and 3. Descending as numbers puts 12 first, where a comparison as text would
    // put "3" first. The 30 in the same area belongs to kind B and does not show up here.
    EXPECT_EQ(model.index(a2.row() + 1, col("Qty")).data().toString(), QStringLiteral("12"));
    EXPECT_EQ(model.index(a2.row() + 2, col("Qty")).data().toString(), QStringLiteral("3"));

    // A window that sorts the dataset itself keeps the grouping in front.
    ds.setIndexFieldNames(QStringLiteral("CustID DESC"));
    EXPECT_EQ(ds.sort()[0].field, QStringLiteral("Area"));
    EXPECT_EQ(ds.sort()[2].field, QStringLiteral("CustID"));
    // The sort marks on the columns follow the dataset even when the sort was not set through the
    // model: the new column gets its mark and the old one loses it.
    EXPECT_EQ(model.gridColumn(col("CustID")).sort, ColumnSort::Descending);
    EXPECT_EQ(model.gridColumn(col("Qty")).sort, ColumnSort::None);

    model.ungroupColumn(col("Kind"));
    model.ungroupColumn(col("Area"));
    EXPECT_FALSE(model.isGrouped());
    EXPECT_EQ(model.rowCount(), 7);
    // Ungrouping removes only the group columns from the sort; the order chosen for CustID stays.
    ASSERT_EQ(ds.sort().size(), 1);
    EXPECT_EQ(ds.sort()[0].field, QStringLiteral("CustID"));
}

TEST_F(GridModelTest, ExpandedGroupsStayExpandedAcrossChanges)
{
    model.groupByColumn(col("Area"));
    // Expansion has to be remembered by group value, not by number, because the new area below may
    // shift the numbers.
    model.setGroupExpanded(group(QStringLiteral("西区")), true);
    ds.append();
    ds.fieldByName(QStringLiteral("CustID")).setValue(QStringLiteral("0101009"));
    // An area that no other row has, so posting creates a fourth group, which starts collapsed
    // like the rest.
    ds.fieldByName(QStringLiteral("Area")).setValue(QStringLiteral("北区"));
    ds.post();
    EXPECT_EQ(model.topLevelGroupCount(), 4);
    for (int g = 0; g < model.topLevelGroupCount(); ++g)
        EXPECT_EQ(model.isGroupExpanded(g), model.groupValue(g).toString() == QStringLiteral("西区"));
    EXPECT_EQ(model.rowCount(), 4 + 2) << "four groups and the rows of the one expanded";
}

TEST_F(GridModelTest, FilterAndTicksUnderGrouping)
{
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    GridColumn qty = model.gridColumn(col("Qty"));
    // footerKind drives the footer of the whole grid and is separate from the groupKind used for
    // group footers.
    qty.footerKind = SummaryKind::Sum;
    model.setGridColumn(col("Qty"), qty);
    model.groupByColumn(col("Area"));
    EXPECT_EQ(model.footerText(col("Qty")), QStringLiteral("75"));
    ds.setFilter(QStringLiteral("Qty > 10"));
    ds.setFiltered(true);
    // The filter drops 3, 7, 8 and the empty quantity, so 75 - 18 = 57 remains. The footer covers
    // the filtered rows even while the groups are collapsed.
    EXPECT_EQ(model.footerText(col("Qty")), QStringLiteral("57"));
    // One area has no quantity above 10 left and its group disappears with its rows.
    EXPECT_EQ(model.topLevelGroupCount(), 2);
    model.setGroupExpanded(0, true);
    // The tick goes through a grouped index, which the model must map to the right dataset row.
    // The same index is read afterwards, so ticking must not have moved the row.
    const QModelIndex first = model.index(model.indexForGroup(0).row() + 1, col("Selected"));
    ASSERT_TRUE(model.setData(first, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(first.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    ds.setFiltered(false);
    EXPECT_EQ(model.topLevelGroupCount(), 3);
    ds.close();
    EXPECT_EQ(model.rowCount(), 0);
    // With the dataset closed the footer is empty text, not a zero.
    EXPECT_EQ(model.footerText(col("Qty")), QString());
}

TEST(GridModelTree, TreeListFollowsKeyAndParent)
{
    ClientDataSet ds;
    ds.openFromPacket(areaTreePacket());
    GridModel model;
    GridColumn c;
    c.fieldName = QStringLiteral("Name");
    model.addColumn(c);
    // Rows are nested by matching a row's Parent to another row's Code, so neither field needs to
    // be a column of the grid.
    model.setTree(QStringLiteral("Code"), QStringLiteral("Parent"));
    model.setDataSet(&ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.rowCount(), 2);
    const QModelIndex first = model.index(0, 0);
    EXPECT_EQ(first.data().toString(), QStringLiteral("一区"));
    ASSERT_EQ(model.rowCount(first), 2);
    EXPECT_EQ(model.index(1, 0, first).data().toString(), QStringLiteral("二册"));
    // Going down to a child and back up must give the very same parent index, which item views
    // rely on.
    EXPECT_EQ(model.parent(model.index(1, 0, first)), first);
    // Tree and grouping exclude each other.
    EXPECT_FALSE(model.canGroupBy(0));
    ds.append();
    ds.fieldByName(QStringLiteral("Code")).setValue(QStringLiteral("0201"));
    ds.fieldByName(QStringLiteral("Parent")).setValue(QStringLiteral("02"));
    ds.fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("三册"));
    ds.post();
    // The new row's Parent is 02, the second top-level row, so it is placed under that row rather
    // than at the end of the top level.
    EXPECT_EQ(model.rowCount(model.index(1, 0)), 1);
}

TEST_F(GridModelTest, ColumnPicturesFollowTheValue)
{
    // One flat colour per icon lets a single middle pixel tell which picture was drawn.
    const auto solid = [](Qt::GlobalColor color) {
        QPixmap px(16, 16);
        px.fill(color);
        return QIcon(px);
    };
    const QIcon a = solid(Qt::red);
    // Kind's own value picks the picture; only "A" has one.
    GridColumn kind = model.gridColumn(col("Kind"));
    kind.pictures = {{QStringLiteral("A"), a}};
    model.setGridColumn(col("Kind"), kind);
    // FullName shows the picture of another field's value (Qty, an integer).
    GridColumn name = model.gridColumn(col("FullName"));
    // The map is keyed by text, so the integer 12 must be found under "12".
    name.pictures = {{QStringLiteral("12"), solid(Qt::blue)}, {QStringLiteral("30"), solid(Qt::green)}};
    name.pictureField = QStringLiteral("Qty");
    model.setGridColumn(col("FullName"), name);

    const auto picture = [&](int row, const char* field) {
        return model.index(row, col(field)).data(Qt::DecorationRole);
    };
    ASSERT_EQ(picture(0, "Kind").typeId(), QMetaType::QIcon);
    // Copies of a QIcon share its cache key, so equal keys mean the model handed back this icon
    // and not one drawn anew.
    EXPECT_EQ(picture(0, "Kind").value<QIcon>().cacheKey(), a.cacheKey());
    EXPECT_FALSE(picture(1, "Kind").isValid()); // "B": no picture
    EXPECT_EQ(picture(0, "FullName").value<QIcon>().pixmap(16).toImage().pixel(8, 8), QColor(Qt::blue).rgb());
    EXPECT_EQ(picture(2, "FullName").value<QIcon>().pixmap(16).toImage().pixel(8, 8), QColor(Qt::green).rgb());
    EXPECT_FALSE(picture(1, "FullName").isValid()); // 7: unmapped
    EXPECT_FALSE(picture(3, "FullName").isValid()); // null
    EXPECT_FALSE(picture(0, "Area").isValid());     // a column without pictures
    // The text stays what it was: exports and printouts read it.
    EXPECT_EQ(model.index(0, col("Kind")).data().toString(), QStringLiteral("A"));
    EXPECT_EQ(model.index(0, col("FullName")).data().toString(), QStringLiteral("张三"));

    // Grouped, the data rows keep their pictures; the group rows have none.
    model.groupByColumn(col("Area"));
    model.setAllGroupsExpanded(true);
    const QModelIndex groupRow = model.indexForGroup(group(QStringLiteral("东区")));
    ASSERT_TRUE(groupRow.isValid());
    EXPECT_FALSE(model.index(groupRow.row(), col("Kind")).data(Qt::DecorationRole).isValid());
    int withPicture = 0;
    // The area has three data rows directly below its group row, since there is no second level.
    for (int r = 1; r <= 3; ++r)
        withPicture += model.index(groupRow.row() + r, col("Kind")).data(Qt::DecorationRole).isValid() ? 1 : 0;
    EXPECT_EQ(withPicture, 2); // 张三 and 孙八 are "A", 王五 "B"
    // An empty map takes the pictures away.
    kind = model.gridColumn(col("Kind"));
    kind.pictures.clear();
    model.setGridColumn(col("Kind"), kind);
    EXPECT_FALSE(model.index(groupRow.row() + 1, col("Kind")).data(Qt::DecorationRole).isValid());
}
