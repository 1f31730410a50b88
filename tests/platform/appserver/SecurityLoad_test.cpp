// Many clients at once: reads never fail because someone writes (no
// "database is locked"), and concurrent writers of the same row lose nothing.

#include "platform/appserver/core/Password.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>
#include <thread>

using namespace aq;
using aq::test::TestDb;

namespace {

// Puts many threads, each with its own connection and its own operator, on one test server and
// checks that none of them sees an error and that no work is missing. The operators are written
// straight into the database before the threads start. Every thread reports into its own slot of a
// vector, which is read only after the joins, and the totals are then compared with what the loops
// must have produced. Reads go through a plain open, writes through a delta that is repeated until
// it is applied.
void addLoadOperator(const TestDb& db, const QString& code) {
    db.exec(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suComanyCode, suStates, "
                           "suChangePSWSelf, suCompanyLists) VALUES (:c, :c, :p, '00', 0, 1, '')"),
            {{QStringLiteral("c"), code}, {QStringLiteral("p"), server::hashPassword(QStringLiteral("pw"), true)}});
}

// Every call of the statement API in this file goes through these two.
int openFunctions(ProviderConnection& c) {
    return int(c.open(QStringLiteral("Test.funcs"), {{QStringLiteral("min"), 0}}).rows.size());
}

// One read-modify-write of SY_Versions.VerType through a delta, as a dataset
// writes: true when it was applied, false when another writer came first.
bool bumpVersionType(ProviderConnection& c) {
    // Reads the row afresh on every call, so a caller who was refused only has to call again to
    // work from the current value.
    const DataPacket p = c.open(QStringLiteral("Test.versionType"), {});
    Delta d;
    d.table = QStringLiteral("SY_Versions");
    d.fields = p.fields;
    DeltaRow r;
    r.state = RowState::Modified;
    // The old values tell the server which state the change is based on. If VerType was read as 7,
    // the delta says 7 to 8; when another writer has already made it 8, the old value no longer
    // fits, nothing is applied and the result is false.
    r.oldValues = p.rows.value(0);
    r.newValues = r.oldValues;
    r.newValues[1] = r.oldValues[1].toInt() + 1;
    // One flag per field, in the order of the fields: only the second, VerType, is written.
    r.changed = {false, true};
    d.rows = {r};
    return c.applyUpdates(QStringLiteral("Test.versionType"), d, 0).applied == 1;
}

} // namespace

TEST(SecurityLoad, FiftyClientsReadWhileOthersWriteWithoutLockErrors) {
    TestDb db;
    constexpr int kClients = 50;
    constexpr int kOpens = 200;
    // Makes 52 operators: load0 to load49 read, load50 and load51 write. Each thread needs its
    // own, since an operator who is already online elsewhere is refused.
    for (int i = 0; i < kClients + 2; ++i)
        addLoadOperator(db, QStringLiteral("load%1").arg(i));
    server::ServerSettings settings;
    // All 52 connections come from the same address, so the limit is raised to 58.
    settings.maxConnectionsPerAddress = kClients + 8;
    settings.heartbeatMs = 100; // the heartbeat writes all the while
    test::TestServer server(db, settings);

    std::atomic<bool> reading{true};
    // One slot per thread and no resizing later, so the threads can write without a lock.
    std::vector<QString> errors(kClients + 2);
    std::atomic<int> reads{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients + 2; ++i) {
        // i is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, i] {
            try {
                auto c = server.connect();
                const QString code = QStringLiteral("load%1").arg(i);
                if (TestDb::login(*c, code, QStringLiteral("pw"), QStringLiteral("MAC%1").arg(i)) != u"0") {
                    errors[i] = QStringLiteral("login refused");
                    return;
                }
                if (i >= kClients) {
                    // Writers: log entries and re-logins while the others read.
                    while (reading) {
                        c->callMethod(QStringLiteral("AddSysLogs"), {0, code, QStringLiteral("1"), QStringLiteral("ip"),
                                                                    QStringLiteral("pc"), QStringLiteral("writing")});
                        TestDb::login(*c, code, QStringLiteral("pw"), QStringLiteral("MAC%1").arg(i));
                    }
                    return;
                }
                for (int n = 0; n < kOpens; ++n) {
                    // An empty result is noted as an error but still counted as a read, so the
                    // total at the end falls short only when a reader stopped early.
                    if (openFunctions(*c) <= 0)
                        errors[i] = QStringLiteral("empty result");
                    ++reads;
                }
            } catch (const std::exception& e) {
                errors[i] = QString::fromUtf8(e.what());
            }
        });
    }
    // The readers are joined first while the writers keep going, so that every read has
    // competition. Only then is the flag cleared; joining the writers before that would wait for
    // ever.
    for (int i = 0; i < kClients; ++i)
        threads[i].join();
    reading = false;
    for (int i = kClients; i < kClients + 2; ++i)
        threads[i].join();
    for (int i = 0; i < kClients + 2; ++i)
        EXPECT_TRUE(errors[i].isEmpty()) << "client " << i << ": " << qPrintable(errors[i]);
    // 50 * 200 = 10000 reads.
    EXPECT_EQ(reads.load(), kClients * kOpens);
}

TEST(SecurityLoad, EightWritersOfTheSameRowLoseNothing) {
    TestDb db;
    constexpr int kWriters = 8;
    constexpr int kBumps = 25;
    for (int i = 0; i < kWriters; ++i)
        addLoadOperator(db, QStringLiteral("writer%1").arg(i));
    // The row's value isn't assumed, so the end is checked against this start plus the number of
    // bumps.
    const int start = db.scalar(QStringLiteral("SELECT VerType FROM SY_Versions WHERE RecNo = 1")).toInt();
    test::TestServer server(db);
    std::vector<QString> errors(kWriters);
    std::vector<std::thread> threads;
    for (int i = 0; i < kWriters; ++i) {
        threads.emplace_back([&, i] {
            try {
                auto c = server.connect();
                if (TestDb::login(*c, QStringLiteral("writer%1").arg(i), QStringLiteral("pw"),
                                  QStringLiteral("MAC%1").arg(i)) != u"0") {
                    errors[i] = QStringLiteral("login refused");
                    return;
                }
                for (int n = 0; n < kBumps; ++n) {
                    // Counted anew for each bump. Being refused is normal with eight writers on
                    // one row; only the 1001st refusal in a row counts as being stuck and ends the
                    // thread with an error.
                    int tries = 0;
                    while (!bumpVersionType(*c))
                        if (++tries > 1000)
                            throw std::runtime_error("never applied");
                }
            } catch (const std::exception& e) {
                errors[i] = QString::fromUtf8(e.what());
            }
        });
    }
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < kWriters; ++i)
        EXPECT_TRUE(errors[i].isEmpty()) << "writer " << i << ": " << qPrintable(errors[i]);
    // 8 * 25 = 200 above the start. A lost update would leave the value lower, and one applied
    // twice would push it higher.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT VerType FROM SY_Versions WHERE RecNo = 1")).toInt(),
              start + kWriters * kBumps);
}
