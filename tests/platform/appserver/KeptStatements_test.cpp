// The statements a connection keeps prepared for procedures, on both
// backends: a text run again reuses its statement (no new prepare), a text
// run again while its first query is still being read gets a statement of
// its own, both answer their own values, the least recently used go when
// too many wait, and a statement stays good after its transaction failed.

#include "platform/appserver/db/Database.h"
#include "tests/support/MoneyFixture.h"

#include <gtest/gtest.h>

using namespace aq;
using namespace aq::test;

namespace {

QString kt(const char* t) { return QString::fromUtf8(t); }

class Kept : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* c : {"K1", "K2", "K3"})
            addCustomer(db, kt(c), kt("00"));
        conn = db.db();
    }
    QStringList custIds(QSqlQuery& q) {
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    QSqlQuery run(server::KeptStatements& kept, const QString& sql, const QVariantMap& params) {
        return kept.run(conn, dialectOf(db), sql, params, server::Dialect::ClientAccess::None,
                        dialectOf(db).forwardOnlyCursors());
    }

    TestDb db;
    QSqlDatabase conn;
    const QString byPrefix = kt("SELECT CustID FROM CM_Files WHERE CustID >= :a ORDER BY CustID");
};

} // namespace

TEST_F(Kept, ATextRunAgainReusesItsStatement) {
    server::KeptStatements kept;
    for (const char* from : {"K1", "K2", "K3", "K2"}) {
        QSqlQuery q = run(kept, byPrefix, {{kt("a"), kt(from)}});
        EXPECT_EQ(custIds(q).value(0), kt(from));
    }
    EXPECT_EQ(kept.prepares(), 1);
    EXPECT_EQ(kept.size(), 1);
    // Writes and their counts too.
    const QString rename = kt("UPDATE CM_Files SET FullName = :n WHERE CustID = :c");
    for (const char* c : {"K1", "K2", "K9"})
        EXPECT_EQ(run(kept, rename, {{kt("n"), kt("x")}, {kt("c"), kt(c)}}).numRowsAffected(), c[1] == '9' ? 0 : 1);
    EXPECT_EQ(kept.prepares(), 2);
}

TEST_F(Kept, ATextRunWhileItsQueryIsReadGetsAStatementOfItsOwn) {
    server::KeptStatements kept;
    {
        QSqlQuery outer = run(kept, byPrefix, {{kt("a"), kt("K1")}});
        ASSERT_TRUE(outer.next());
        EXPECT_EQ(outer.value(0).toString(), kt("K1"));
        // A nested look-up with the same text, as a tree's walk does.
        QSqlQuery inner = run(kept, byPrefix, {{kt("a"), kt("K3")}});
        EXPECT_EQ(custIds(inner), QStringList{kt("K3")});
        EXPECT_EQ(custIds(outer), (QStringList{kt("K2"), kt("K3")})) << "the outer query read on undisturbed";
    }
    EXPECT_EQ(kept.prepares(), 2);
    EXPECT_EQ(kept.size(), 2) << "both statements wait for the next runs";
    QSqlQuery again = run(kept, byPrefix, {{kt("a"), kt("K2")}});
    EXPECT_EQ(custIds(again), (QStringList{kt("K2"), kt("K3")}));
    EXPECT_EQ(kept.prepares(), 2);
}

TEST_F(Kept, TheLeastRecentlyUsedGoWhenTooManyWait) {
    server::KeptStatements kept(3);
    for (int i = 0; i < 5; ++i)
        run(kept, kt("SELECT CustID FROM CM_Files WHERE CustID = :c AND %1 = %1").arg(i), {{kt("c"), kt("K1")}});
    EXPECT_EQ(kept.size(), 3);
    run(kept, kt("SELECT CustID FROM CM_Files WHERE CustID = :c AND %1 = %1").arg(4), {{kt("c"), kt("K1")}});
    EXPECT_EQ(kept.prepares(), 5) << "the latest text was still kept";
    run(kept, kt("SELECT CustID FROM CM_Files WHERE CustID = :c AND %1 = %1").arg(0), {{kt("c"), kt("K1")}});
    EXPECT_EQ(kept.prepares(), 6) << "the oldest text had gone";
    kept.clear();
    EXPECT_EQ(kept.size(), 0);
}

TEST_F(Kept, AStatementStaysGoodAfterItsTransactionFailed) {
    server::KeptStatements kept;
    const QString insert = kt("INSERT INTO CM_Files (CustID, FullName, CompCode) VALUES (:c, 'n', '00')");
    const server::Dialect& dialect = dialectOf(db);
    {
        server::DbTransaction tx(conn, dialect);
        EXPECT_THROW(run(kept, insert, {{kt("c"), kt("K1")}}), server::DbKeyViolation);
    } // rolled back
    {
        server::DbTransaction tx(conn, dialect);
        run(kept, insert, {{kt("c"), kt("K4")}});
        tx.commit();
    }
    EXPECT_EQ(kept.prepares(), 1);
    EXPECT_EQ(db.scalar(kt("SELECT COUNT(*) FROM CM_Files WHERE CustID = 'K4'")).toInt(), 1);
}
