// The dataset against the real in-process server on SQLite and PostgreSQL
// (AQ_TEST_DB): deltas applied with the maxErrors rule, master and details
// written all or nothing.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestStatements.h"

#include <gtest/gtest.h>

using namespace aq;

namespace {

void openGrants(ClientDataSet& ds, ProviderConnection* conn, const QString& group)
{
    ds.close();
    ds.setConnection(conn);
    ds.setStatement(QStringLiteral("Test.grants"));
    ds.setParam(QStringLiteral("g"), group);
    ds.open();
}

void addGrant(ClientDataSet& ds, int code)
{
    ds.append();
    ds.fieldByName(QStringLiteral("sgfFunCode")).setValue(code);
    if (ds.fieldByName(QStringLiteral("sgfGroupCode")).isNull())
        ds.fieldByName(QStringLiteral("sgfGroupCode")).setValue(QStringLiteral("G1"));
    ds.post();
}

class DataSetDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::declareTestStatements();
        conn = std::make_unique<LocalConnection>(db.location());
        ASSERT_EQ(test::TestDb::loginAdmin(*conn), QStringLiteral("0"));
    }
    /// The grants of a group as the database holds them.
    QList<int> stored(const QString& group) const
    {
        QSqlQuery q = db.exec(QStringLiteral("SELECT sgfFunCode FROM SY_GroupFunc WHERE sgfGroupCode = :g ORDER BY sgfFunCode"),
                              {{QStringLiteral("g"), group}});
        QList<int> out;
        while (q.next())
            out << q.value(0).toInt();
        return out;
    }
    test::TestDb db;
    std::unique_ptr<ProviderConnection> conn;
};

} // namespace

TEST_F(DataSetDb, DeltaIsAppliedAndOneRefusedRowReportedByMaxErrors)
{
    ClientDataSet ds;
    openGrants(ds, conn.get(), QStringLiteral("G1"));
    for (int code : {1001, 1002, 1003})
        addGrant(ds, code);
    ASSERT_EQ(ds.applyUpdates(0), 0);
    EXPECT_EQ(ds.changeCount(), 0);
    EXPECT_EQ(stored(QStringLiteral("G1")), (QList<int>{1001, 1002, 1003}));

    // An update, a delete, a good insert and an insert that repeats a key.
    ASSERT_TRUE(ds.locate(QStringLiteral("sgfFunCode"), {1001}));
    ds.edit();
    ds.fieldByName(QStringLiteral("sgfFunCode")).setValue(1011);
    ds.post();
    ASSERT_TRUE(ds.locate(QStringLiteral("sgfFunCode"), {1002}));
    ds.remove();
    addGrant(ds, 1004);
    addGrant(ds, 1003);
    ASSERT_EQ(ds.changeCount(), 4);

    QStringList messages;
    ds.setReconcileHandler([&](const ClientDataSet::ReconcileInfo& info, Row&) {
        messages << info.message;
        EXPECT_EQ(info.state, RowState::Inserted);
        return ClientDataSet::ReconcileAction::Skip;
    });
    // maxErrors 0: one refusal rolls everything back.
    EXPECT_EQ(ds.applyUpdates(0), 1);
    EXPECT_EQ(ds.changeCount(), 4);
    EXPECT_EQ(stored(QStringLiteral("G1")), (QList<int>{1001, 1002, 1003}));
    // maxErrors 1: the three good rows are written; the refused one stays pending.
    EXPECT_EQ(ds.applyUpdates(1), 1);
    EXPECT_EQ(ds.changeCount(), 1);
    EXPECT_EQ(stored(QStringLiteral("G1")), (QList<int>{1003, 1004, 1011}));
    ASSERT_EQ(messages.size(), 2);
    EXPECT_FALSE(messages[0].isEmpty());

    // The operator corrects the refused row; applying again writes only it.
    ds.setReconcileHandler(nullptr);
    ASSERT_TRUE(ds.locate(QStringLiteral("sgfFunCode"), {1003}));
    ds.last();
    ASSERT_EQ(ds.rowState(), RowState::Inserted);
    ds.edit();
    ds.fieldByName(QStringLiteral("sgfFunCode")).setValue(1005);
    ds.post();
    EXPECT_EQ(ds.applyUpdates(0), 0);
    EXPECT_EQ(stored(QStringLiteral("G1")), (QList<int>{1003, 1004, 1005, 1011}));
}

TEST_F(DataSetDb, MasterAndDetailsAreWrittenAllOrNothing)
{
    ClientDataSet groups;
    ClientDataSet grants;
    groups.setConnection(conn.get());
    groups.setStatement(QStringLiteral("Test.groups"));
    groups.setWhere(Condition::eq(QStringLiteral("sgGroupCode"), QStringLiteral("G2")));
    groups.open();
    openGrants(grants, conn.get(), QStringLiteral("G2"));
    groups.addDetail(&grants, QStringLiteral("sgGroupCode"), QStringLiteral("sgfGroupCode"));

    groups.append();
    groups.fieldByName(QStringLiteral("sgGroupCode")).setValue(QStringLiteral("G2"));
    groups.fieldByName(QStringLiteral("sgGroupName")).setValue(QStringLiteral("收费组"));
    groups.fieldByName(QStringLiteral("sgGroupParent")).setValue(QStringLiteral("1"));
    groups.fieldByName(QStringLiteral("sgGroupType")).setValue(QStringLiteral("收费"));
    groups.post();
    addGrant(grants, 2001);
    addGrant(grants, 2001); // the same key twice: the server refuses the second
    EXPECT_EQ(grants.fieldByName(QStringLiteral("sgfGroupCode")).asString(), QStringLiteral("G2"));
    ASSERT_EQ(groups.changeCount(), 3);

    EXPECT_GE(groups.applyUpdates(0), 1);
    EXPECT_EQ(groups.changeCount(), 3);
    const QString countG2 = QStringLiteral("SELECT COUNT(*) FROM SY_Groups WHERE sgGroupCode = 'G2'");
    EXPECT_EQ(db.scalar(countG2).toInt(), 0); // the master row was not kept without its lines
    EXPECT_TRUE(stored(QStringLiteral("G2")).isEmpty());

    grants.last();
    grants.edit();
    grants.fieldByName(QStringLiteral("sgfFunCode")).setValue(2002);
    grants.post();
    EXPECT_EQ(groups.applyUpdates(0), 0);
    EXPECT_EQ(groups.changeCount(), 0);
    EXPECT_EQ(db.scalar(countG2).toInt(), 1);
    EXPECT_EQ(stored(QStringLiteral("G2")), (QList<int>{2001, 2002}));
}

