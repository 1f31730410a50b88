#include "platform/grid/GridModel.h"
#include "tests/platform/grid/GridFixture.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

using namespace aq;
using namespace aq::test;

namespace {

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
    int col(const char* name) const { return model.columnByField(QString::fromLatin1(name)); }
    /// The top-level group whose value is `value`.
    int group(const QString& value) const
    {
        for (int g = 0; g < model.topLevelGroupCount(); ++g) {
            if (model.groupValue(g).toString() == value)
                return g;
        }
        return -1;
    }
    void setGroupSummary(const char* field, SummaryKind kind, const char* format)
    {
        GridColumn c = model.gridColumn(col(field));
        c.groupKind = kind;
        c.groupFormat = QString::fromUtf8(format);
        model.setGridColumn(col(field), c);
    }

    ClientDataSet ds;
    GridModel model;
};

} // namespace

TEST_F(GridModelTest, FlatRowsReadThroughTheDataSetModel)
{
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 7);
    EXPECT_EQ(model.columnCount(), 8);
    EXPECT_EQ(model.headerData(col("Amount"), Qt::Horizontal).toString(), QStringLiteral("金额"));
    EXPECT_EQ(model.index(6, col("Amount")).data().toString(), QStringLiteral("1,234,567.89"));
    EXPECT_EQ(model.index(0, col("Amount")).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(model.index(0, col("Selected")).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_TRUE(model.index(0, col("Selected")).flags() & Qt::ItemIsUserCheckable);
    // A tick goes through the dataset model into the dataset, and is not a change to send.
    ASSERT_TRUE(model.setData(model.index(2, col("Selected")), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(ds.valueAt(2, ds.fieldIndex(QStringLiteral("Selected"))).toBool());
    EXPECT_EQ(ds.changeCount(), 0);
    // Rows appended and deleted reach the model row by row.
    ds.append();
    ds.fieldByName(QStringLiteral("CustID")).setValue(QStringLiteral("0101008"));
    ds.fieldByName(QStringLiteral("Qty")).setValue(5);
    ds.post();
    EXPECT_EQ(model.rowCount(), 8);
    EXPECT_EQ(model.footerValue(col("Qty")), QVariant()); // no footer kind set
    ds.setRecNo(8);
    ds.remove();
    EXPECT_EQ(model.rowCount(), 7);
}

TEST_F(GridModelTest, GroupsWithGroupFooters)
{
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setShowGroupFooter(true);
    setGroupSummary("Qty", SummaryKind::Sum, "0");
    setGroupSummary("Amount", SummaryKind::Sum, "0.0000");
    setGroupSummary("CustID", SummaryKind::Count, "共:#0 条");
    model.groupByColumn(col("Area"));

    ASSERT_EQ(model.topLevelGroupCount(), 3);
    EXPECT_EQ(model.rowCount(), 3);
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
        EXPECT_EQ(model.nodeKind(gi), GridModel::NodeKind::GroupRow);
        EXPECT_EQ(gi.data().toString(), QStringLiteral("区域 : ") + e.area);
        ASSERT_EQ(model.rowCount(gi), e.rows + 1) << "the rows, then the group footer";
        for (int r = 0; r < e.rows; ++r) {
            const QModelIndex ri = model.index(r, 0, gi);
            EXPECT_EQ(model.nodeKind(ri), GridModel::NodeKind::DataRow);
            const int row = model.datasetRow(ri);
            EXPECT_EQ(ds.valueAt(row, ds.fieldIndex(QStringLiteral("Area"))).toString(), e.area);
            EXPECT_EQ(model.parent(ri), gi);
            EXPECT_EQ(model.indexForDatasetRow(row), ri);
        }
        const QModelIndex footer = model.index(e.rows, col("Qty"), gi);
        EXPECT_EQ(model.nodeKind(footer), GridModel::NodeKind::GroupFooter);
        EXPECT_EQ(footer.data().toString(), QString::fromUtf8(e.qty));
        EXPECT_EQ(model.index(e.rows, col("Amount"), gi).data().toString(), QString::fromUtf8(e.amount));
        EXPECT_EQ(model.index(e.rows, col("CustID"), gi).data().toString(), QString::fromUtf8(e.count));
        EXPECT_EQ(model.index(e.rows, col("FullName"), gi).data().toString(), QString());
    }
    // The dataset walks the rows in the order the grid shows them.
    const int area = ds.fieldIndex(QStringLiteral("Area"));
    QStringList walk;
    for (int r = 0; r < ds.recordCount(); ++r)
        walk << ds.valueAt(r, area).toString();
    QStringList shown;
    for (int g = 0; g < model.topLevelGroupCount(); ++g)
        for (int r = 0; r < model.rowCount(model.indexForGroup(g)) - 1; ++r)
            shown << model.index(r, 0, model.indexForGroup(g)).siblingAtColumn(col("Area")).data().toString();
    EXPECT_EQ(walk, shown);

    // A change to a row's amount changes its group's footer.
    const int g = group(QStringLiteral("西区"));
    const int first = model.groups()[size_t(g)].first;
    ds.setRecNo(first + 1);
    ds.edit();
    ds.fieldByName(QStringLiteral("Amount")).setValue(QVariant::fromValue(Decimal::fromString(u"20.0002")));
    ds.post();
    EXPECT_EQ(model.groupSummaryText(group(QStringLiteral("西区")), col("Amount")), QStringLiteral("14.8752"));
}

TEST_F(GridModelTest, TwoLevelsAndSortingInsideGroups)
{
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.groupByColumn(col("Area"));
    model.groupByColumn(col("Kind"));
    EXPECT_EQ(model.groupedColumns(), (QList<int>{col("Area"), col("Kind")}));
    const int east = group(QStringLiteral("东区"));
    const GridModel::Group& eg = model.groups()[size_t(east)];
    ASSERT_EQ(eg.childCount, 2); // A (2 rows), B (1 row)
    const QModelIndex a = model.index(0, 0, model.indexForGroup(east));
    EXPECT_EQ(model.nodeKind(a), GridModel::NodeKind::GroupRow);
    EXPECT_EQ(a.data().toString(), QStringLiteral("类别 : A"));
    EXPECT_EQ(model.rowCount(a), 2);

    // Sorting by quantity keeps the groups and orders the rows inside them.
    model.sortByColumn(col("Qty"), ColumnSort::Descending);
    ASSERT_EQ(ds.sort().size(), 3);
    EXPECT_EQ(ds.sort()[0].field, QStringLiteral("Area"));
    EXPECT_EQ(ds.sort()[1].field, QStringLiteral("Kind"));
    EXPECT_EQ(ds.sort()[2].field, QStringLiteral("Qty"));
    EXPECT_TRUE(ds.sort()[2].descending);
    const QModelIndex a2 = model.index(0, 0, model.indexForGroup(group(QStringLiteral("东区"))));
    EXPECT_EQ(model.index(0, col("Qty"), a2).data().toString(), QStringLiteral("12"));
    EXPECT_EQ(model.index(1, col("Qty"), a2).data().toString(), QStringLiteral("3"));

    // A window that sorts the dataset itself keeps the grouping in front.
    ds.setIndexFieldNames(QStringLiteral("CustID DESC"));
    EXPECT_EQ(ds.sort()[0].field, QStringLiteral("Area"));
    EXPECT_EQ(ds.sort()[2].field, QStringLiteral("CustID"));
    EXPECT_EQ(model.gridColumn(col("CustID")).sort, ColumnSort::Descending);
    EXPECT_EQ(model.gridColumn(col("Qty")).sort, ColumnSort::None);

    model.ungroupColumn(col("Kind"));
    model.ungroupColumn(col("Area"));
    EXPECT_FALSE(model.isGrouped());
    EXPECT_EQ(model.rowCount(), 7);
    ASSERT_EQ(ds.sort().size(), 1);
    EXPECT_EQ(ds.sort()[0].field, QStringLiteral("CustID"));
}

TEST_F(GridModelTest, ExpandedGroupsStayExpandedAcrossChanges)
{
    model.groupByColumn(col("Area"));
    model.setGroupExpanded(group(QStringLiteral("西区")), true);
    ds.append();
    ds.fieldByName(QStringLiteral("CustID")).setValue(QStringLiteral("0101009"));
    ds.fieldByName(QStringLiteral("Area")).setValue(QStringLiteral("北区"));
    ds.post();
    EXPECT_EQ(model.topLevelGroupCount(), 4);
    for (int g = 0; g < model.topLevelGroupCount(); ++g)
        EXPECT_EQ(model.groups()[size_t(g)].expanded, model.groupValue(g).toString() == QStringLiteral("西区"));
    EXPECT_EQ(model.expandedGroupIndexes().size(), 1);
}

TEST_F(GridModelTest, FilterAndTicksUnderGrouping)
{
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    GridColumn qty = model.gridColumn(col("Qty"));
    qty.footerKind = SummaryKind::Sum;
    model.setGridColumn(col("Qty"), qty);
    model.groupByColumn(col("Area"));
    EXPECT_EQ(model.footerText(col("Qty")), QStringLiteral("75"));
    ds.setFilter(QStringLiteral("Qty > 10"));
    ds.setFiltered(true);
    EXPECT_EQ(model.footerText(col("Qty")), QStringLiteral("57"));
    EXPECT_EQ(model.topLevelGroupCount(), 2);
    const QModelIndex first = model.index(0, col("Selected"), model.indexForGroup(0));
    ASSERT_TRUE(model.setData(first, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(first.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    ds.setFiltered(false);
    EXPECT_EQ(model.topLevelGroupCount(), 3);
    ds.close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.footerText(col("Qty")), QString());
}

TEST(GridModelTree, TreeListFollowsKeyAndParent)
{
    ClientDataSet ds;
    DataPacket p;
    p.fields = {gridField(QStringLiteral("Code"), FieldType::String, 10),
                gridField(QStringLiteral("Parent"), FieldType::String, 10),
                gridField(QStringLiteral("Name"), FieldType::WideString, 20)};
    p.rows = {{QStringLiteral("01"), QVariant(), QStringLiteral("一区")},
              {QStringLiteral("0101"), QStringLiteral("01"), QStringLiteral("一册")},
              {QStringLiteral("02"), QVariant(), QStringLiteral("二区")},
              {QStringLiteral("0102"), QStringLiteral("01"), QStringLiteral("二册")}};
    ds.openFromPacket(p);
    GridModel model;
    GridColumn c;
    c.fieldName = QStringLiteral("Name");
    model.addColumn(c);
    model.setTree(QStringLiteral("Code"), QStringLiteral("Parent"));
    model.setDataSet(&ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.rowCount(), 2);
    const QModelIndex first = model.index(0, 0);
    EXPECT_EQ(first.data().toString(), QStringLiteral("一区"));
    ASSERT_EQ(model.rowCount(first), 2);
    EXPECT_EQ(model.index(1, 0, first).data().toString(), QStringLiteral("二册"));
    EXPECT_EQ(model.parent(model.index(1, 0, first)), first);
    EXPECT_FALSE(model.canGroupBy(0));
    ds.append();
    ds.fieldByName(QStringLiteral("Code")).setValue(QStringLiteral("0201"));
    ds.fieldByName(QStringLiteral("Parent")).setValue(QStringLiteral("02"));
    ds.fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("三册"));
    ds.post();
    EXPECT_EQ(model.rowCount(model.index(1, 0)), 1);
}
