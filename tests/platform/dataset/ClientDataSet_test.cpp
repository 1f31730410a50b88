/*
 * Drives a client dataset without a server: a fake connection hands out the rows of its packet,
 * records what reaches it, and can be told to refuse rows or fail a call. The fixture tests start
 * on the same four open rows and move and edit them through the cursor. A post or remove puts a
 * change into the log, delta() packs the log, and applyUpdates() sends it and passes refusals to a
 * reconcile handler. The other tests build their own packets or fields for partial fetching,
 * master and details, value conversion and datasets without a connection.
 */
#include "platform/dataset/ClientDataSet.h"
#include "tests/platform/dataset/FakeConnection.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace aq;
using namespace aq::test;

namespace {

// Four rows picked for their edge cases: the names tie exactly (2 and 4) or apart from case (1 and
// 3), one Amount is null, and two amounts use four decimals, one of them beside eight whole
// digits. Name is required and holds 10 characters; ID is the key.
DataPacket customers()
{
    DataPacket p;
    p.fields = {fd("ID", FieldType::Integer, 0, true, true), fd("Name", FieldType::String, 10, true),
                fd("Amount", FieldType::Decimal), fd("Memo", FieldType::Memo)};
    p.rows = {{1, QStringLiteral("b"), dec("10.5"), QStringLiteral("m1")},
              {2, QStringLiteral("a"), dec("0.0001"), QVariant()},
              {3, QStringLiteral("B"), QVariant(), QStringLiteral("m3")},
              {4, QStringLiteral("a"), dec("12345678.9012"), QVariant()}};
    return p;
}

class DataSetTest : public ::testing::Test {
protected:
    // The dataset is configured before open, because the field layout is settled there: fields
    // declared here come first and the rest of the packet's fields follow. Selected has no packet
    // column and stays on the client; Name gives just a label and takes its type and size from the
    // packet.
    void SetUp() override
    {
        conn.packet = customers();
        ds.setConnection(&conn);
        ds.setStatement(QStringLiteral("CM_Test.ofCompany"));
        ds.setUpdateTable(QStringLiteral("CM_Test"));
        ds.setParam(QStringLiteral("comp"), QStringLiteral("01"));
        ds.addInternalCalcField(QStringLiteral("Selected"), FieldType::Boolean, QStringLiteral("选择"));
        ds.addField([] {
            FieldInfo f;
            f.def.name = QStringLiteral("Name");
            f.displayLabel = QStringLiteral("名称");
            return f;
        }());
        ds.open();
    }
    Field f(const char* name) { return ds.fieldByName(QString::fromLatin1(name)); }
    // Lists the visible rows in their current order through valueAt, so the cursor does not have
    // to move. Rows count from 0 here, while recNo counts from 1.
    QList<int> ids()
    {
        QList<int> out;
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.valueAt(r, ds.fieldIndex(QStringLiteral("ID"))).toInt();
        return out;
    }

    // Declared before ds so that it is destroyed after it, as the dataset is given a pointer to
    // this connection.
    FakeConnection conn;
    ClientDataSet ds;
};

} // namespace

TEST_F(DataSetTest, OpensItsStatementWithParamsAndPersistentFieldsFirst)
{
    EXPECT_EQ(conn.lastStatement, QStringLiteral("CM_Test.ofCompany"));
    EXPECT_EQ(conn.lastParams.value(QStringLiteral("comp")).toString(), QStringLiteral("01"));
    ASSERT_EQ(ds.fieldCount(), 5);
    EXPECT_EQ(ds.fieldInfo(0).def.name, QStringLiteral("Selected"));
    EXPECT_EQ(ds.fieldInfo(1).def.name, QStringLiteral("Name"));
    EXPECT_EQ(ds.fieldInfo(1).label(), QStringLiteral("名称"));
    EXPECT_EQ(ds.fieldInfo(1).def.size, 10); // type and size come from the packet
    EXPECT_EQ(ds.recordCount(), 4);
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_TRUE(ds.bof());
    EXPECT_EQ(f("Amount").asDecimal(), Decimal::fromString(u"10.5"));
    EXPECT_EQ(f("amount").asString(), QStringLiteral("10.5"));
    EXPECT_TRUE(f("Selected").isNull());
    EXPECT_FALSE(f("Selected").asBoolean());
    EXPECT_THROW(ds.fieldByName(QStringLiteral("Nope")), DataSetError);
}

TEST_F(DataSetTest, CursorWalksAndReportsEofBof)
{
    QList<int> seen;
    for (ds.first(); !ds.eof(); ds.next())
        seen << f("ID").asInteger();
    EXPECT_EQ(seen, (QList<int>{1, 2, 3, 4}));
    // Running past the end sets eof but leaves the cursor on row 4, so prior() goes to row 3 and
    // not back to row 4.
    EXPECT_EQ(ds.recNo(), 4);
    ds.prior();
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_FALSE(ds.eof());
    ds.first();
    ds.prior();
    EXPECT_TRUE(ds.bof());
    ds.setRecNo(3);
    const auto bm = ds.bookmark();
    ds.last();
    EXPECT_TRUE(ds.eof());
    EXPECT_TRUE(ds.gotoBookmark(bm));
    EXPECT_EQ(f("ID").asInteger(), 3);
    // The bookmark stands for the row with ID 3, not for position 3: once that row is removed it
    // is invalid, even though ID 4 has moved up into the place.
    ds.remove();
    EXPECT_FALSE(ds.bookmarkValid(bm));
    EXPECT_FALSE(ds.gotoBookmark(bm));
}

TEST_F(DataSetTest, DeletingToTheEndStopsAtEof)
{
    // The list windows' delete: the ticked rows are filtered, then deleted from the current row to eof.
    ds.disableControls();
    for (int recNo : {2, 4}) {
        ds.setRecNo(recNo);
        ds.edit();
        f("Selected").setValue(true);
        ds.post();
    }
    ds.enableControls();
    ds.setFilter(QStringLiteral("Selected =1"));
    // The ticking left the cursor on ID 4, and first() is not called here. Filtering must
    // therefore go to the first match, ID 2, or one deletion would reach eof and leave ID 2
    // behind.
    ds.setFiltered(true);
    int deleted = 0;
    while (!ds.eof()) {
        // remove() already lands on the next visible row, or sets eof when none is left; a next()
        // here would skip a row.
        ds.remove();
        ++deleted;
    }
    EXPECT_EQ(deleted, 2);
    ds.setFiltered(false);
    EXPECT_EQ(ids(), (QList<int>{1, 3}));

    // A row that leaves the filter on post: the last one sets eof as well.
    ds.setFilter(QStringLiteral("Name <> 'gone'"));
    ds.setFiltered(true);
    ds.first();
    int walked = 0;
    // The bound keeps a cursor that fails to reach eof from hanging the test. IDs 1 and 3 are left
    // by now, so two posts should empty the view.
    while (!ds.eof() && walked < 10) {
        ds.edit();
        f("Name").setValue(QStringLiteral("gone"));
        ds.post();
        ++walked;
    }
    EXPECT_EQ(walked, 2);
    EXPECT_TRUE(ds.isEmpty());
}

TEST_F(DataSetTest, EditPostCancelStateMachine)
{
    QSignalSpy states(&ds, &ClientDataSet::stateChanged);
    EXPECT_THROW(f("Name").setValue(QStringLiteral("x")), DataSetError); // browse state

    ds.edit();
    EXPECT_EQ(ds.state(), ClientDataSet::State::Edit);
    f("Name").setValue(QStringLiteral("zz"));
    EXPECT_EQ(f("Name").asString(), QStringLiteral("zz"));
    ds.cancel();
    EXPECT_EQ(f("Name").asString(), QStringLiteral("b"));
    EXPECT_EQ(ds.changeCount(), 0);

    ds.edit();
    f("Name").setValue(QStringLiteral("zz"));
    EXPECT_EQ(f("Name").oldValue().toString(), QStringLiteral("b"));
    ds.post();
    EXPECT_EQ(ds.rowState(), RowState::Modified);
    ds.edit(); // a second edit still compares with the fetched value
    f("Name").setValue(QStringLiteral("yy"));
    EXPECT_EQ(f("Name").oldValue().toString(), QStringLiteral("b"));
    ds.post();
    EXPECT_EQ(ds.changeCount(), 1);
    // Editing back to the fetched value leaves nothing to apply.
    ds.edit();
    f("Name").setValue(QStringLiteral("b"));
    ds.post();
    EXPECT_EQ(ds.rowState(), RowState::Unchanged);
    EXPECT_EQ(ds.changeCount(), 0);
    // Ticking a row is not a change of the data.
    ds.edit();
    f("Selected").setValue(true);
    ds.post();
    EXPECT_TRUE(f("Selected").asBoolean());
    EXPECT_EQ(ds.changeCount(), 0);

    // Cancel of an insert: the row disappears, the cursor returns.
    ds.setRecNo(2);
    // insert() opens the new row at the cursor's place, here 2, and pushes ID 2 down to 3;
    // cancelling brings it back to 2.
    ds.insert();
    EXPECT_EQ(ds.state(), ClientDataSet::State::Insert);
    EXPECT_EQ(ds.recordCount(), 5);
    EXPECT_EQ(ds.recNo(), 2);
    ds.cancel();
    EXPECT_EQ(ds.recordCount(), 4);
    EXPECT_EQ(f("ID").asInteger(), 2);

    // Post with a required field empty names the field's label and keeps the insert.
    ds.append();
    f("ID").setValue(9);
    try {
        ds.post();
        ADD_FAILURE() << "posted without Name";
    } catch (const DataSetError& e) {
        EXPECT_EQ(e.kind(), DataSetError::Kind::RequiredField);
        EXPECT_EQ(e.message(), QStringLiteral("名称不能为空，请重新输入。"));
        EXPECT_EQ(e.field(), QStringLiteral("Name"));
    }
    EXPECT_EQ(ds.state(), ClientDataSet::State::Insert);
    f("Name").setValue(QString()); // empty text counts as missing
    EXPECT_THROW(ds.post(), DataSetError);
    f("Name").setValue(QStringLiteral("new"));
    ds.post();
    EXPECT_EQ(ds.rowState(), RowState::Inserted);
    EXPECT_EQ(ds.recordCount(), 5);
    EXPECT_EQ(ds.recNo(), 5);

    // Moving on posts the edit; an untouched new row is dropped.
    ds.first();
    ds.edit();
    f("Amount").setValue(QStringLiteral("1.25"));
    ds.next();
    EXPECT_EQ(ds.state(), ClientDataSet::State::Browse);
    ds.first();
    EXPECT_EQ(f("Amount").asDecimal(), Decimal::fromString(u"1.25"));
    // Nothing is typed into this row, so first() discards it instead of failing on the empty
    // required Name, and the count stays at 5.
    ds.append();
    ds.first();
    EXPECT_EQ(ds.recordCount(), 5);
    EXPECT_GT(states.count(), 0);
}

TEST_F(DataSetTest, BadValuesAndReadOnlyAreRefused)
{
    ds.edit();
    const struct {
        const char* field;
        QVariant value;
        const char* message;
    } cases[] = {
        {"ID", QStringLiteral("abc"), "'abc' is not a valid integer value"},
        {"Amount", QStringLiteral("1,5"), "is not a valid floating point value"},
        {"Name", QStringLiteral("12345678901"), "longer than the 10 characters"},
    };
    // setValue itself refuses, before any post, and the dataset stays in edit state, so one edit()
    // serves the three cases. The last text has 11 characters for a field of 10.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        try {
            f(c.field).setValue(c.value);
            ADD_FAILURE() << "accepted";
        } catch (const DataSetError& e) {
            EXPECT_EQ(e.kind(), DataSetError::Kind::InvalidValue);
            EXPECT_TRUE(e.message().contains(QLatin1String(c.message))) << e.message().toStdString();
        }
    }
    ds.cancel();
    // Two levels of protection: a read-only field still lets the row be edited and refuses just
    // its own value, while a read-only dataset refuses edit() and remove() outright.
    ds.setFieldReadOnly(QStringLiteral("Amount"), true);
    ds.edit();
    EXPECT_THROW(f("Amount").setValue(1), DataSetError);
    ds.cancel();
    ds.setReadOnly(true);
    EXPECT_THROW(ds.edit(), DataSetError);
    EXPECT_THROW(ds.remove(), DataSetError);
    ds.setReadOnly(false);
    ds.setFilter(QStringLiteral("ID > 100"));
    ds.setFiltered(true);
    try {
        ds.remove();
        ADD_FAILURE();
    } catch (const DataSetError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot perform this operation on an empty dataset"));
    }
}

// Takes one row through each of five paths: updated, deleted, updated then deleted, inserted, and
// inserted then deleted. The last leaves no trace, so five touched rows give a delta of four.
TEST_F(DataSetTest, DeltaCarriesInsertsUpdatesAndDeletes)
{
    ds.setRecNo(2);
    ds.edit();
    f("Amount").setValue(QStringLiteral("0.0002"));
    f("Selected").setValue(true);
    ds.post();
    ds.setRecNo(3);
    ds.remove(); // ID 3
    ds.setRecNo(3); // ID 4: modified, then deleted: the delete carries the fetched values
    ds.edit();
    f("Name").setValue(QStringLiteral("changed"));
    ds.post();
    ds.remove();
    ds.append();
    f("ID").setValue(5);
    f("Name").setValue(QStringLiteral("五"));
    ds.post();
    ds.append(); // inserted then deleted: never reaches the server
    f("ID").setValue(6);
    f("Name").setValue(QStringLiteral("six"));
    ds.post();
    ds.remove();

    const Delta d = ds.delta();
    EXPECT_EQ(d.table, QStringLiteral("CM_Test"));
    ASSERT_EQ(d.fields.size(), 4); // the tick field stays on the client
    EXPECT_EQ(d.fields[0].name, QStringLiteral("ID"));
    EXPECT_TRUE(d.fields[0].inKey);
    ASSERT_EQ(d.rows.size(), 4);
    EXPECT_EQ(d.rows[0].state, RowState::Modified);
    // Delta values follow the packet's column order, not the dataset's: index 2 is Amount,
    // although Selected and Name come first in ds. The changed flags below use the same order.
    EXPECT_EQ(d.rows[0].oldValues[2].value<Decimal>(), Decimal::fromString(u"0.0001"));
    EXPECT_EQ(d.rows[0].newValues[2].value<Decimal>(), Decimal::fromString(u"0.0002"));
    EXPECT_EQ(d.rows[0].changed, (QList<bool>{false, false, true, false}));
    EXPECT_EQ(d.rows[1].state, RowState::Deleted);
    EXPECT_EQ(d.rows[1].oldValues[0].toInt(), 3);
    EXPECT_EQ(d.rows[2].state, RowState::Deleted);
    EXPECT_EQ(d.rows[2].oldValues[1].toString(), QStringLiteral("a"));
    EXPECT_EQ(d.rows[3].state, RowState::Inserted);
    EXPECT_EQ(d.rows[3].newValues[1].toString(), QStringLiteral("五"));
    EXPECT_EQ(ds.changeCount(), 4);

    // Undoing also reaches rows that are no longer visible: the deleted IDs 3 and 4 return to
    // their places, the inserted 5 goes, and ID 4 has lost its rename.
    ds.cancelUpdates();
    EXPECT_EQ(ds.changeCount(), 0);
    EXPECT_EQ(ids(), (QList<int>{1, 2, 3, 4}));
    ds.setRecNo(4);
    EXPECT_EQ(f("Name").asString(), QStringLiteral("a"));
}

namespace {
// Leaves one update (ID 1), one delete (ID 3) and one insert (ID 7) in the log. Expects the four
// fetched rows unsorted and unfiltered, as record 3 is taken to be ID 3.
void makeThreeChanges(ClientDataSet& ds)
{
    ds.first();
    ds.edit();
    ds.fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("one"));
    ds.post();
    ds.setRecNo(3);
    ds.remove(); // ID 3
    ds.append();
    ds.fieldByName(QStringLiteral("ID")).setValue(7);
    ds.fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("seven"));
    ds.post();
}
} // namespace

TEST_F(DataSetTest, ApplyFollowsMaxErrorsAndKeepsRefusedRows)
{
    // An empty string accepts the row and other text is the refusal message. Here just the delete
    // of ID 3 is refused.
    conn.refuse = [](const Delta& d, int row) {
        return d.rows[row].state == RowState::Deleted ? QStringLiteral("Key violation on CM_Test") : QString();
    };
    struct Case {
        int maxErrors;
        int changesLeft; // after the apply
        int deltasWritten;
    };
    // Each case makes three changes of which one is refused. With 0 allowed errors nothing is
    // written and 3 changes remain. With 1 the refusal is within the limit, and -1 sets no limit,
    // so one delta is written and 1 change remains.
    for (const Case c : {Case{0, 3, 0}, Case{-1, 1, 1}, Case{1, 1, 1}}) {
        SCOPED_TRACE(c.maxErrors);
        // Reopening drops what the previous case left in the log, such as the 3 changes of the
        // first one, and fetches the four rows again.
        ds.close();
        ds.open();
        conn.applied.clear();
        makeThreeChanges(ds);
        QList<ClientDataSet::ReconcileInfo> seen;
        ds.setReconcileHandler([&](const ClientDataSet::ReconcileInfo& info, Row&) {
            seen << info;
            return ClientDataSet::ReconcileAction::Skip;
        });
        EXPECT_EQ(ds.applyUpdates(c.maxErrors), 1);
        EXPECT_EQ(ds.changeCount(), c.changesLeft);
        EXPECT_EQ(conn.applied.size(), c.deltasWritten);
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen[0].state, RowState::Deleted);
        EXPECT_EQ(seen[0].oldValues[0].toInt(), 3);
        EXPECT_EQ(seen[0].message, QStringLiteral("Key violation on CM_Test"));
        if (c.maxErrors != 0) {
            // Only the refused delete is left; applying again sends just that row.
            EXPECT_EQ(ds.delta().rows.size(), 1);
            ds.mergeChangeLog();
        }
    }
}

TEST_F(DataSetTest, ReconcileHandlerCanCancelCorrectOrAbort)
{
    // Refuses the update, the delete and the insert alike, so the handler's answer decides what
    // becomes of each row.
    conn.refuse = [](const Delta& d, int row) {
        return d.rows[row].state == RowState::Unchanged ? QString() : QStringLiteral("refused");
    };
    makeThreeChanges(ds);
    int asked = 0;
    ds.setReconcileHandler([&](const ClientDataSet::ReconcileInfo& info, Row& values) {
        ++asked;
        if (info.state == RowState::Modified)
            return ClientDataSet::ReconcileAction::Cancel;
        if (info.state == RowState::Deleted)
            return ClientDataSet::ReconcileAction::Abort;
        values[1] = QStringLiteral("corrected");
        return ClientDataSet::ReconcileAction::Correct;
    });
    // The three refusals are counted even though the handler stops at the second, so the return
    // value is not the number of times it was asked.
    EXPECT_EQ(ds.applyUpdates(-1), 3);
    EXPECT_EQ(asked, 2); // aborted at the delete: the insert is not asked about
    ds.first();
    EXPECT_EQ(f("Name").asString(), QStringLiteral("b")); // cancelled back to fetched
    EXPECT_EQ(ds.changeCount(), 2);

    ds.setReconcileHandler([&](const ClientDataSet::ReconcileInfo& info, Row& values) {
        if (info.state == RowState::Inserted) {
            values[1] = QStringLiteral("corrected");
            return ClientDataSet::ReconcileAction::Correct;
        }
        return ClientDataSet::ReconcileAction::Skip;
    });
    ds.applyUpdates(-1);
    ASSERT_TRUE(ds.locate(QStringLiteral("ID"), {7}));
    EXPECT_EQ(f("Name").asString(), QStringLiteral("corrected"));
    EXPECT_EQ(ds.rowState(), RowState::Inserted);
}

TEST_F(DataSetTest, ServerErrorsPassThroughAndLeaveTheLog)
{
    makeThreeChanges(ds);
    // The loss hits the apply itself. The client cannot take a row as written then, so the
    // exception passes through and the three changes stay for another try.
    conn.loseOnApply = ConnectionLost(QStringLiteral("socket closed"));
    EXPECT_THROW(ds.applyUpdates(0), ConnectionLost);
    EXPECT_EQ(ds.changeCount(), 3);

    ClientDataSet other;
    other.setConnection(&conn);
    other.setStatement(QStringLiteral("dCom"));
    conn.failOpen = ServerError(QStringLiteral("Invalid column name 'bad'."), QStringLiteral("db"));
    try {
        other.open();
        ADD_FAILURE();
    } catch (const ServerError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid column name 'bad'."));
        EXPECT_EQ(e.code(), QStringLiteral("db"));
    }
    EXPECT_FALSE(other.isActive());
}

TEST_F(DataSetTest, RefreshKeepsTheRowAndRefusesPendingChanges)
{
    ds.setRecNo(3);
    // The new row in front pushes ID 3 from record 3 to record 4. Being on it after the refresh
    // means the row was found again by what it holds and not by its number.
    conn.packet.rows.prepend({0, QStringLiteral("zero"), QVariant(), QVariant()});
    ds.refresh();
    EXPECT_EQ(ds.recordCount(), 5);
    EXPECT_EQ(f("ID").asInteger(), 3);
    ds.edit();
    f("Name").setValue(QStringLiteral("x"));
    ds.post();
    // A refresh replaces the rows with the server's, which would lose the posted but unapplied
    // rename, so it is refused.
    EXPECT_THROW(ds.refresh(), DataSetError);
}

TEST_F(DataSetTest, SortIsStableAndLocateFindsRows)
{
    // Expected IDs per sort. In "Name DESC" the two "a" rows stay 2, 4: descending turns the
    // comparison round, not the order of ties. Null counts as the smallest value, so ID 3 comes
    // last when Amount is descending. An empty index brings back the fetch order.
    const struct {
        const char* index;
        QList<int> order;
    } sorts[] = {
        {"Name", {3, 2, 4, 1}},          // case-sensitive: "B" before "a" before "b"
        {"Name nocase", {2, 4, 1, 3}},   // equal keys keep fetch order
        {"Name DESC", {1, 2, 4, 3}},
        {"Amount", {3, 2, 1, 4}},        // null first
        {"Amount DESC;ID", {4, 1, 2, 3}},
        {"", {1, 2, 3, 4}},
    };
    for (const auto& s : sorts) {
        SCOPED_TRACE(s.index);
        ds.setIndexFieldNames(QString::fromLatin1(s.index));
        EXPECT_EQ(ids(), s.order);
    }
    EXPECT_THROW(ds.setIndexFieldNames(QStringLiteral("Nope")), DataSetError);

    // A posted row moves to its sorted place and the cursor follows it.
    ds.setIndexFieldNames(QStringLiteral("ID DESC"));
    ds.last();
    ds.edit();
    f("ID").setValue(10);
    ds.post();
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_EQ(f("ID").asInteger(), 10);
    ds.edit();
    f("ID").setValue(3); // ties with ID 3: placed after it
    ds.post();
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_EQ(ids(), (QList<int>{4, 3, 3, 2}));
    ds.edit();
    // The value 10 matters later: the locate table expects the row fetched as ID 1 under this
    // number.
    f("ID").setValue(10);
    ds.post();
    EXPECT_EQ(ids(), (QList<int>{10, 4, 3, 2}));
    ds.setIndexFieldNames(QString());

    // Expected IDs per search. "Name;Amount" passes over ID 2, which has the same name, and
    // accepts the amount as text. A null value finds the null Amount of ID 3. PartialKey matches
    // the start of the text, so "m" finds m1 in the row now numbered 10. A value that cannot be an
    // integer, such as x, is simply not found.
    const struct {
        const char* fields;
        QVariantList values;
        ClientDataSet::LocateOptions options;
        int id; // 0: not found
    } locates[] = {
        {"Name", {QStringLiteral("a")}, {}, 2},
        {"Name", {QStringLiteral("A")}, {}, 0},
        {"Name", {QStringLiteral("A")}, ClientDataSet::CaseInsensitive, 2},
        {"Name;Amount", {QStringLiteral("a"), QStringLiteral("12345678.9012")}, {}, 4},
        {"Amount", {QVariant()}, {}, 3},
        {"Name", {QStringLiteral("B")}, ClientDataSet::PartialKey, 3},
        {"Memo", {QStringLiteral("m")}, ClientDataSet::PartialKey, 10},
        {"ID", {QStringLiteral("x")}, {}, 0},
    };
    for (const auto& l : locates) {
        SCOPED_TRACE(l.fields);
        // Starting on ID 2 shows two things: the search runs from the top, as it can find the row
        // above the cursor, and a miss leaves the cursor where it was.
        ds.setRecNo(2);
        const int before = f("ID").asInteger();
        const bool found = ds.locate(QString::fromLatin1(l.fields), l.values, l.options);
        EXPECT_EQ(found, l.id != 0);
        EXPECT_EQ(f("ID").asInteger(), l.id != 0 ? l.id : before);
    }
    EXPECT_EQ(ds.lookup(QStringLiteral("ID"), {4}, QStringLiteral("Amount")).value<Decimal>(),
              Decimal::fromString(u"12345678.9012"));
}

TEST_F(DataSetTest, AggregatesAreExactOnDecimals)
{
    using A = ClientDataSet::Aggregate;
    const QString amount = QStringLiteral("Amount");
    // 10.5 + 0.0001 + 12345678.9012 = 12345689.4013; the null is left out. The average divides by
    // the 3 values present, not by the 4 rows, and is rounded to four decimals.
    EXPECT_EQ(ds.aggregate(A::Sum, amount).value<Decimal>(), Decimal::fromString(u"12345689.4013"));
    EXPECT_EQ(ds.aggregate(A::Count, amount).toInt(), 3);
    EXPECT_EQ(ds.aggregate(A::Avg, amount).value<Decimal>(), Decimal::fromString(u"4115229.8004"));
    EXPECT_EQ(ds.aggregate(A::Min, amount).value<Decimal>(), Decimal::fromString(u"0.0001"));
    EXPECT_EQ(ds.aggregate(A::Max, QStringLiteral("Name")).toString(), QStringLiteral("b"));
    EXPECT_EQ(ds.aggregate(A::Sum, QStringLiteral("ID")).toLongLong(), 10);
    EXPECT_THROW(ds.aggregate(A::Sum, QStringLiteral("Name")), DataSetError);
    ds.setFilter(QStringLiteral("Name = 'a'"));
    ds.setFiltered(true);
    EXPECT_EQ(ds.aggregate(A::Sum, amount).value<Decimal>(), Decimal::fromString(u"12345678.9013"));
}

TEST_F(DataSetTest, CalculatedAndLookupFields)
{
    ClientDataSet kinds;
    DataPacket k;
    k.fields = {fd("KindID", FieldType::Integer), fd("KindName", FieldType::String, 20)};
    k.rows = {{1, QStringLiteral("居民")}, {2, QStringLiteral("非居民")}};
    kinds.openFromPacket(k);

    ClientDataSet lines;
    // The function gets the whole record and multiplies in Decimal, so 3 * 1.15 gives exactly
    // 3.45; a double cannot hold 1.15 exactly.
    lines.addCalculatedField(QStringLiteral("Total"), FieldType::Decimal, [](const RecordRef& r) {
        return QVariant::fromValue(r.value(QStringLiteral("Qty")).value<Decimal>()
                                   * r.value(QStringLiteral("Price")).value<Decimal>());
    });
    lines.addLookupField(QStringLiteral("KindName"), FieldType::String, QStringLiteral("Kind"), &kinds,
                         QStringLiteral("KindID"), QStringLiteral("KindName"), QStringLiteral("性质"));
    DataPacket p;
    p.fields = {fd("Qty", FieldType::Decimal), fd("Price", FieldType::Decimal), fd("Kind", FieldType::Integer)};
    // The totals are 3.45, 10.5 and 1. Kind 9 has no match, so its name is null. The filter below
    // keeps row 2 for its total and row 3 for the missing name.
    p.rows = {{dec("3"), dec("1.15"), 1}, {dec("2.5"), dec("4.2"), 2}, {dec("1"), dec("1"), 9}};
    lines.openFromPacket(p);
    EXPECT_EQ(lines.fieldByName(QStringLiteral("Total")).asDecimal(), Decimal::fromString(u"3.45"));
    EXPECT_EQ(lines.fieldByName(QStringLiteral("KindName")).asString(), QStringLiteral("居民"));
    lines.setFilter(QStringLiteral("Total > 5 or KindName is null"));
    lines.setFiltered(true);
    EXPECT_EQ(lines.recordCount(), 2);
    lines.edit();
    EXPECT_THROW(lines.fieldByName(QStringLiteral("Total")).setValue(1), DataSetError);
}

TEST(DataSetPackets, FetchInPacketsOnRequestOrOnDemand)
{
    FakeConnection conn;
    conn.packet.fields = {fd("N", FieldType::Integer)};
    for (int i = 0; i < 25; ++i)
        conn.packet.rows.append(Row{i});
    ClientDataSet ds;
    ds.setConnection(&conn);
    ds.setStatement(QStringLiteral("dCom"));
    ds.setPacketRecords(10);
    ds.setFetchOnDemand(false);
    ds.open();
    EXPECT_EQ(ds.recordCount(), 10);
    EXPECT_TRUE(ds.hasMorePackets());
    ds.last();
    EXPECT_EQ(ds.recordCount(), 10); // the list windows fetch only on request
    // 25 rows in packets of 10 arrive as 10, 10 and 5. The call returns true for the short third
    // packet, as it brought rows, and false once there is nothing more.
    EXPECT_TRUE(ds.getNextPacket());
    EXPECT_EQ(ds.recordCount(), 20);
    EXPECT_TRUE(ds.getNextPacket());
    EXPECT_EQ(ds.recordCount(), 25);
    EXPECT_FALSE(ds.getNextPacket());

    ClientDataSet od;
    od.setConnection(&conn);
    od.setStatement(QStringLiteral("dCom"));
    od.setPacketRecords(10);
    // Fetching on demand is left at its default here, so next() at the end of the loaded rows gets
    // the following packet, and eof comes after row 25 instead of row 10.
    od.open();
    int walked = 0;
    for (od.first(); !od.eof(); od.next())
        ++walked;
    EXPECT_EQ(walked, 25);
    od.close();

    ClientDataSet closing;
    closing.setConnection(&conn);
    closing.setStatement(QStringLiteral("dCom"));
    closing.setPacketRecords(10);
    closing.open();
    // 10 of 25 rows are loaded, so a cursor is still open for the rest and close() must release
    // it. The count is compared with its earlier value because the datasets above use the same
    // connection.
    const int before = conn.closedCursors;
    closing.close();
    EXPECT_EQ(conn.closedCursors, before + 1);
}

TEST_F(DataSetTest, DisabledControlsSendOneResetAtTheEnd)
{
    QSignalSpy resets(&ds, &ClientDataSet::resetDone);
    QSignalSpy changes(&ds, &ClientDataSet::rowChanged);
    QSignalSpy moves(&ds, &ClientDataSet::currentChanged);
    // The calls nest: the first enableControls() takes back one of the two and stays silent, and
    // the second sends a single reset in place of the row signals.
    ds.disableControls();
    ds.disableControls();
    for (ds.first(); !ds.eof(); ds.next()) {
        ds.edit();
        ds.fieldByName(QStringLiteral("Selected")).setValue(true);
        ds.post();
    }
    ds.enableControls();
    EXPECT_EQ(resets.count() + changes.count() + moves.count(), 0);
    ds.enableControls();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(changes.count(), 0);
    ds.setFilter(QStringLiteral("Selected=1"));
    ds.setFiltered(true);
    EXPECT_EQ(ds.recordCount(), 4);
}

TEST(DataSetMasterDetail, DetailsFollowTheMasterAndApplyWithItAllOrNothing)
{
    FakeConnection conn;
    ClientDataSet orders;
    ClientDataSet lines;
    DataPacket o;
    o.fields = {fd("OrderNo", FieldType::String, 10, true, true), fd("Total", FieldType::Decimal)};
    o.rows = {{QStringLiteral("A1"), dec("5")}, {QStringLiteral("A2"), dec("7")}};
    DataPacket l;
    l.fields = {fd("OrderNo", FieldType::String, 10, true, true), fd("LineNo", FieldType::Integer, 0, true, true),
                fd("Qty", FieldType::Decimal)};
    l.rows = {{QStringLiteral("A1"), 1, dec("1")}, {QStringLiteral("A2"), 1, dec("2")}, {QStringLiteral("A1"), 2, dec("3")}};
    orders.setConnection(&conn);
    orders.setStatement(QStringLiteral("dPR_Bills"));
    orders.setUpdateTable(QStringLiteral("CK_Bills"));
    // lines gets an update table but no connection of its own; its changes travel inside the delta
    // of orders.
    lines.setUpdateTable(QStringLiteral("CK_BillDetail"));
    orders.openFromPacket(o);
    lines.openFromPacket(l);
    // Linking limits lines at once to those of the current order: A1 has 2 of the 3. Moving to A2
    // leaves 1, and an appended line gets its OrderNo from the master.
    orders.addDetail(&lines, QStringLiteral("OrderNo"), QStringLiteral("OrderNo"));
    EXPECT_EQ(lines.recordCount(), 2);
    orders.next();
    EXPECT_EQ(lines.recordCount(), 1);
    lines.append();
    EXPECT_EQ(lines.fieldByName(QStringLiteral("OrderNo")).asString(), QStringLiteral("A2"));
    lines.fieldByName(QStringLiteral("LineNo")).setValue(2);
    lines.post();
    orders.edit();
    orders.fieldByName(QStringLiteral("Total")).setValue(QStringLiteral("9"));
    orders.post();
    orders.first();
    orders.remove(); // A1 with its two lines
    EXPECT_EQ(lines.recordCount(), 2); // now A2's lines
    EXPECT_EQ(orders.changeCount(), 5); // A2 modified, A1 deleted, one line inserted, two deleted

    const Delta d = orders.delta();
    EXPECT_EQ(d.table, QStringLiteral("CK_Bills"));
    ASSERT_EQ(d.details.size(), 1);
    EXPECT_EQ(d.details[0].table, QStringLiteral("CK_BillDetail"));
    EXPECT_EQ(d.details[0].rows.size(), 3);

    // One refused line with maxErrors 0: nothing is written, master and lines keep their changes.
    conn.refuse = [](const Delta& x, int row) {
        return x.table == QStringLiteral("CK_BillDetail") && x.rows[row].state == RowState::Inserted
                   ? QStringLiteral("CHECK constraint failed")
                   : QString();
    };
    EXPECT_EQ(orders.applyUpdates(0), 1);
    EXPECT_TRUE(conn.applied.isEmpty());
    EXPECT_EQ(orders.changeCount(), 5);
    EXPECT_EQ(lines.changeCount(), 3);

    conn.refuse = nullptr;
    EXPECT_EQ(orders.applyUpdates(0), 0);
    ASSERT_EQ(conn.applied.size(), 1);
    EXPECT_EQ(conn.applied[0].details.size(), 1);
    EXPECT_EQ(orders.changeCount(), 0);
    EXPECT_EQ(lines.changeCount(), 0);
}

TEST(DataSetPackets, StrayValueTypesAreNormalisedAndBadRowsRefused)
{
    FakeConnection conn;
    conn.packet.fields = {fd("N", FieldType::Integer), fd("Money", FieldType::Decimal), fd("Day", FieldType::Date)};
    // Text and a double arrive where the fields declare other types. They are converted on
    // loading, so later code can rely on the declared type: "7" becomes an int, and 1.25 adds up
    // exactly as a Decimal.
    conn.packet.rows = {{QStringLiteral("7"), QStringLiteral("12345678.9012"), QStringLiteral("2024-02-29")},
                        {8, 1.25, QDate(2024, 3, 1)}};
    ClientDataSet ds;
    ds.setConnection(&conn);
    ds.setStatement(QStringLiteral("dCom"));
    ds.open();
    EXPECT_EQ(ds.valueAt(0, 0).metaType().id(), QMetaType::Int);
    EXPECT_EQ(ds.valueAt(0, 1).value<Decimal>(), Decimal::fromString(u"12345678.9012"));
    EXPECT_EQ(ds.valueAt(1, 1).value<Decimal>(), Decimal::fromString(u"1.25"));
    EXPECT_EQ(ds.valueAt(0, 2).toDate(), QDate(2024, 2, 29));
    EXPECT_EQ(ds.aggregate(ClientDataSet::Aggregate::Sum, QStringLiteral("Money")).value<Decimal>(),
              Decimal::fromString(u"12345680.1512"));

    conn.packet.rows.append({9, QStringLiteral("not money"), QVariant()});
    // With packets of 3 this fourth row stays unfetched, so the server cursor is still open when
    // the third row fails to convert, and open() has to close it before the error leaves.
    conn.packet.rows.append({10, dec("1"), QVariant()});
    ClientDataSet bad;
    bad.setConnection(&conn);
    bad.setStatement(QStringLiteral("dCom"));
    bad.setPacketRecords(3);
    const int closed = conn.closedCursors;
    EXPECT_THROW(bad.open(), DataSetError);
    EXPECT_FALSE(bad.isActive());
    EXPECT_EQ(conn.closedCursors, closed + 1); // the server cursor is not left behind

    // A lookup whose dataset is gone shows nothing instead of reading freed memory.
    auto kinds = std::make_unique<ClientDataSet>();
    DataPacket k;
    k.fields = {fd("K", FieldType::Integer), fd("Name", FieldType::String, 10)};
    k.rows = {{7, QStringLiteral("seven")}};
    kinds->openFromPacket(k);
    ClientDataSet withLookup;
    withLookup.addLookupField(QStringLiteral("KindName"), FieldType::String, QStringLiteral("N"), kinds.get(),
                              QStringLiteral("K"), QStringLiteral("Name"));
    DataPacket p;
    p.fields = {fd("N", FieldType::Integer)};
    p.rows = {{7}};
    withLookup.openFromPacket(p);
    EXPECT_EQ(withLookup.fieldByName(QStringLiteral("KindName")).asString(), QStringLiteral("seven"));
    kinds.reset();
    EXPECT_TRUE(withLookup.fieldByName(QStringLiteral("KindName")).isNull());
}

TEST(DataSetCreate, AnEmptyDatasetFromItsFieldDefinitions)
{
    // The late-fee waiver days: a dataset its window fills itself.
    ClientDataSet ds;
    // Fields have to be declared before createDataSet(), as neither a connection nor a packet
    // supplies them. The last argument makes YearMonth required.
    ds.addField(QStringLiteral("LFCode"), FieldType::String, 10);
    ds.addField(QStringLiteral("YearMonth"), FieldType::Integer, 0, QStringLiteral("年月"), true);
    ds.addField(QStringLiteral("FreeDay"), FieldType::Integer, 0, QStringLiteral("减免天数"));
    ds.createDataSet();
    EXPECT_TRUE(ds.isEmpty());
    ds.append();
    ds.fieldByName(QStringLiteral("LFCode")).setValue(QStringLiteral("01"));
    // The refused post keeps the row open with LFCode filled in, so setting YearMonth is enough
    // for the second post.
    EXPECT_THROW(ds.post(), DataSetError);
    ds.fieldByName(QStringLiteral("YearMonth")).setValue(202409);
    ds.post();
    EXPECT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.fieldInfo(1).label(), QStringLiteral("年月"));
}
