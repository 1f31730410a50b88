/*
 * Drives a Qt item model over a ClientDataSet while QAbstractItemModelTester watches its signals
 * and structure. One packet of six rows is shown as a flat table and as a tree built from the Code
 * and Parent fields, and exercise runs the same series of dataset changes on both. That series
 * ends by reopening the packet, so each test can check a known row count afterwards. The last test
 * lets rows arrive in packets through a FakeConnection.
 */
#include "platform/dataset/DataSetModel.h"
#include "tests/platform/dataset/FakeConnection.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

using namespace aq;
using namespace aq::test;

namespace {

// Parent names the Code of another row: 0101 and 0102 lie under 01, and 010201 under 0102. X names
// itself, and a tree must show it as a root instead of losing it or looping.
DataPacket books()
{
    DataPacket p;
    p.fields = {fd("Code", FieldType::String, 10, true, true), fd("Parent", FieldType::String, 10),
                fd("Name", FieldType::WideString, 20, true), fd("Amount", FieldType::Decimal),
                fd("Day", FieldType::Date)};
    p.rows = {{QStringLiteral("01"), QVariant(), QStringLiteral("一区"), dec("1234567.891"), QDate(2024, 5, 6)},
              {QStringLiteral("0101"), QStringLiteral("01"), QStringLiteral("一册"), dec("-2"), QVariant()},
              {QStringLiteral("02"), QVariant(), QStringLiteral("二区"), QVariant(), QDate(2024, 1, 2)},
              {QStringLiteral("0102"), QStringLiteral("01"), QStringLiteral("二册"), dec("0.5"), QVariant()},
              {QStringLiteral("010201"), QStringLiteral("0102"), QStringLiteral("三级"), dec("3"), QVariant()},
              {QStringLiteral("X"), QStringLiteral("X"), QStringLiteral("自环"), QVariant(), QVariant()}};
    return p;
}

void setUp(ClientDataSet& ds)
{
    // Added before opening, so it takes column 0, where the table test looks for the checkbox.
    ds.addInternalCalcField(QStringLiteral("Selected"), FieldType::Boolean, QStringLiteral("选择"));
    ds.openFromPacket(books());
    ds.setDisplayFormat(QStringLiteral("Amount"), QStringLiteral("#,##0.00"));
    ds.setDisplayFormat(QStringLiteral("Day"), QStringLiteral("yyyy-mm-dd"));
    ds.setDisplayLabel(QStringLiteral("Name"), QStringLiteral("名称"));
    ds.setFieldVisible(QStringLiteral("Parent"), false);
}

/// Drives every kind of dataset change with the tester watching.
void exercise(ClientDataSet& ds, DataSetModel& model)
{
    const int sel = model.columnOfField(QStringLiteral("Selected"));
    ASSERT_GE(sel, 0);
    // Row 2 is counted in the dataset, which in a tree is not the position under the parent. The
    // tick must also work in the tree test, which does not call setEditable.
    EXPECT_TRUE(model.setData(model.indexForRow(2, sel), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model.data(model.indexForRow(2, sel), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    ds.append();
    ds.fieldByName(QStringLiteral("Code")).setValue(QStringLiteral("03"));
    ds.fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("三区"));
    ds.post();
    // A row that comes and goes without being posted.
    ds.insert();
    ds.cancel();
    ds.setRecNo(2);
    ds.remove();
    ds.setIndexFieldNames(QStringLiteral("Code DESC"));
    // With 0101 removed, this leaves 01, 0102, 010201 and the ticked 02.
    ds.setFilter(QStringLiteral("Selected=1 or Code like '01%'"));
    ds.setFiltered(true);
    ds.setFiltered(false);
    ds.disableControls();
    // The filter is off and the sort is on Code, so setting Selected neither hides nor moves a row
    // during the walk.
    for (ds.first(); !ds.eof(); ds.next()) {
        ds.edit();
        ds.fieldByName(QStringLiteral("Selected")).setValue(true);
        ds.post();
    }
    ds.enableControls();
    ds.cancelUpdates();
    ds.close();
    // Back to the original six rows, which are three roots in the tree.
    ds.openFromPacket(books());
    ds.setFieldVisible(QStringLiteral("Parent"), false);
}

} // namespace

TEST(DataSetModel, TableUnderTheModelTester)
{
    ClientDataSet ds;
    setUp(ds);
    DataSetModel model(&ds);
    // In Fatal mode the first broken model rule aborts the run. Declared after the model, the
    // tester is destroyed before it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.rowCount(), 6);
    // One calculated field and five from the packet, less the hidden one.
    ASSERT_EQ(model.columnCount(), 5); // Parent hidden
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("选择"));
    EXPECT_EQ(model.headerData(model.columnOfField(QStringLiteral("Name")), Qt::Horizontal).toString(), QStringLiteral("名称"));
    const int amount = model.columnOfField(QStringLiteral("Amount"));
    EXPECT_EQ(model.data(model.index(0, amount)).toString(), QStringLiteral("1,234,567.89"));
    EXPECT_EQ(model.data(model.index(1, amount)).toString(), QStringLiteral("-2.00"));
    // The edit role gives the full value, not the text cut to two decimals; otherwise opening and
    // closing an editor could lose digits.
    EXPECT_EQ(model.data(model.index(0, amount), Qt::EditRole).toString(), QStringLiteral("1234567.891"));
    EXPECT_EQ(model.data(model.index(0, model.columnOfField(QStringLiteral("Day")))).toString(), QStringLiteral("2024-05-06"));
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(model.index(0, amount)) & Qt::ItemIsEditable);

    model.setEditable(true);
    const int name = model.columnOfField(QStringLiteral("Name"));
    EXPECT_TRUE(model.setData(model.index(1, name), QStringLiteral("改名")));
    // setData posts at once, so the change is in the log without a separate post().
    EXPECT_EQ(ds.changeCount(), 1);
    EXPECT_FALSE(model.setData(model.index(1, name), QString())); // required
    EXPECT_EQ(model.lastError(), QStringLiteral("名称不能为空，请重新输入。"));
    // A refused value must not leave the dataset in the middle of an edit.
    EXPECT_EQ(ds.state(), ClientDataSet::State::Browse);
    EXPECT_FALSE(model.setData(model.index(1, amount), QStringLiteral("abc")));
    EXPECT_EQ(model.data(model.index(1, name)).toString(), QStringLiteral("改名"));

    exercise(ds, model);
    EXPECT_EQ(model.rowCount(), 6);
}

TEST(DataSetModel, TreeByParentKeyUnderTheModelTester)
{
    ClientDataSet ds;
    setUp(ds);
    DataSetModel model(&ds);
    model.setTree(QStringLiteral("Code"), QStringLiteral("Parent"));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.rowCount(), 3); // 01, 02 and the row that names itself as parent
    const QModelIndex area = model.index(0, 0);
    EXPECT_EQ(model.rowCount(area), 2);
    const QModelIndex book = model.index(1, 0, area);
    // The second child of 01 is 0102, the fourth row of the packet, so dataset row 3 counted from
    // 0.
    EXPECT_EQ(model.datasetRow(book), 3);
    EXPECT_EQ(model.rowCount(book), 1);
    EXPECT_EQ(model.parent(model.index(0, 0, book)), book);
    EXPECT_EQ(model.datasetRow(model.parent(book)), 0);
    exercise(ds, model);
    EXPECT_EQ(model.rowCount(), 3);
}

TEST(DataSetModel, PacketsArriveAsInsertedRows)
{
    FakeConnection conn;
    conn.packet.fields = {fd("N", FieldType::Integer)};
    for (int i = 0; i < 2500; ++i)
        conn.packet.rows.append(Row{i});
    ClientDataSet ds;
    ds.setConnection(&conn);
    ds.setStatement(QStringLiteral("dCom"));
    ds.setPacketRecords(1000);
    ds.setFetchOnDemand(false);
    ds.open();
    DataSetModel model(&ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QList<int> counts{model.rowCount()};
    // 2500 rows in packets of 1000 give 1000 on open, then 1000 and 500, after which the call
    // returns false. The model is built after open, so the tester sees the last two packets
    // arrive.
    while (ds.getNextPacket())
        counts << model.rowCount();
    // The extra parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ(counts, (QList<int>{1000, 2000, 2500}));
}
