// The provider layer as a client sees it, once in-process (port 0) and once
// through a real server on loopback: typed packets, fetch cursors, applying
// deltas with their all-or-nothing rules, procedures and functions.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "platform/appserver/db/Database.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestStatements.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace aq;
using aq::test::TestDb;

namespace {

// Runs one set of tests against the provider layer through an abstract connection, so that
// in-process and networked clients must behave alike. The fixture builds the connection its
// parameter asks for and logs it in. A test then works through that connection and compares the
// answers with values it works out itself or reads by SQL straight from the database. Reads name a
// declared statement and come back as packets, and writes go out as deltas whose rows hold old
// values, new values and change flags. One plain test leaves the connection out and drives the
// cache of prepared statements directly.
enum class Kind { Local, Socket };

class Providers : public ::testing::TestWithParam<Kind> {
protected:
    // The test statements are declared before any connection exists, because the tests open and
    // execute them by name.
    void SetUp() override {
        test::declareTestStatements();
        if (GetParam() == Kind::Socket) {
            server = std::make_unique<test::TestServer>(db);
            conn = server->connect();
        } else {
            conn = std::make_unique<LocalConnection>(db.location());
        }
        // A fatal failure in SetUp makes googletest skip the test body, so no test goes on without
        // a logged-in session.
        ASSERT_EQ(TestDb::loginAdmin(*conn), QStringLiteral("0"));
    }

    // Reads the first value of any query as a number, not just a COUNT. A null or non-numeric
    // value becomes 0, so an expected 0 does not by itself prove that a row was found.
    int count(const QString& sql) { return db.scalar(sql).toInt(); }

    // Sets only name, type and key flag; the other members keep their defaults. The names are read
    // as Latin-1, so they must stay plain ASCII or Latin-1 literals.
    static FieldDef field(const char* name, FieldType type, bool key = false) {
        FieldDef f;
        f.name = QString::fromLatin1(name);
        f.type = type;
        f.inKey = key;
        return f;
    }
    // The order must match the values built by group(), since a row is matched to its fields by
    // position. The test on checked names also relies on the parent being at index 2.
    static QList<FieldDef> groupFields() {
        return {field("sgGroupCode", FieldType::String, true), field("sgGroupName", FieldType::String),
                field("sgGroupParent", FieldType::String)};
    }
    // An inserted row has no old values and needs no change flags, so both lists stay empty.
    static DeltaRow insert(const Row& values) { return DeltaRow{RowState::Inserted, {}, values, {}}; }
    // The name is decoded as UTF-8 because some tests pass Chinese text. The parent is the same
    // for every group, so tests differ only in code and name.
    static Row group(const char* code, const char* name) {
        return {QString::fromLatin1(code), QString::fromUtf8(name), QStringLiteral("1")};
    }

    // Members are destroyed in reverse order: first the connection, then the server it may talk
    // to, then the database both use. Keep this order when adding members.
    TestDb db;
    std::unique_ptr<test::TestServer> server;
    std::unique_ptr<ProviderConnection> conn;
};

// The provider to apply through. The table to be written is named separately in each delta, and
// the server checks that name too.
const QString kGroups = QStringLiteral("Test.groups");

} // namespace

TEST_P(Providers, EmptyResultStillCarriesTypedFields) {
    // The condition lets no row through, so the types checked below cannot have been guessed from
    // row values.
    const DataPacket p = conn->open(QStringLiteral("Test.monthCheck"), {}, -1, RowQuery{Condition::none(), {}});
    EXPECT_TRUE(p.rows.isEmpty());
    EXPECT_FALSE(p.more());
    QHash<QString, FieldDef> byName;
    for (const FieldDef& f : p.fields)
        byName.insert(f.name, f);
    // Two fields of the same name would fall together in the hash, so 13 entries also means 13
    // different names.
    ASSERT_EQ(byName.size(), 13);
    EXPECT_EQ(byName[QStringLiteral("RecNo")].type, FieldType::AutoInc);
    EXPECT_TRUE(byName[QStringLiteral("RecNo")].inKey);
    EXPECT_EQ(byName[QStringLiteral("CompCode")].type, FieldType::String);
    EXPECT_EQ(byName[QStringLiteral("CompCode")].size, 20);
    EXPECT_TRUE(byName[QStringLiteral("CompCode")].required);
    EXPECT_EQ(byName[QStringLiteral("YearMonth")].type, FieldType::Integer);
    EXPECT_EQ(byName[QStringLiteral("BeginDate")].type, FieldType::DateTime);
    EXPECT_EQ(byName[QStringLiteral("IsStart")].type, FieldType::Boolean);
    EXPECT_EQ(byName[QStringLiteral("CheckUser")].size, 50);
}

TEST_P(Providers, RowsComeInPacketsThroughACursor) {
    const int total = count(QStringLiteral("SELECT COUNT(*) FROM SY_Func"));
    // The test needs more than 50 functions in the table; otherwise the first packet would already
    // be the last and no cursor would stay open.
    DataPacket p = conn->open(QStringLiteral("Test.funcs"), {{QStringLiteral("min"), 0}}, 50);
    ASSERT_EQ(p.rows.size(), 50);
    ASSERT_TRUE(p.more());
    int seen = int(p.rows.size());
    // The first column grows strictly from packet to packet. Together with the final count this
    // shows that no row is repeated and none is left out between fetches.
    int last = p.rows.last()[0].toInt();
    // Writes on the same connection, committed and rolled back, leave the
    // open cursor intact.
    conn->execute(QStringLiteral("Test.setMinusAdv"), {{QStringLiteral("v"), QVariant::fromValue(Decimal(3))}});
    // The code "admin" is already taken, so this apply fails and, with no errors allowed, is
    // rolled back while the cursor is still open.
    Delta failing{QStringLiteral("SY_Groups"), groupFields(), {insert(group("admin", "dup"))}, {}};
    EXPECT_FALSE(conn->applyUpdates(kGroups, failing, 0).ok());
    while (p.more()) {
        p = conn->fetchMore(p.cursor, 50);
        // Stops at an empty packet, which would make first() and last() below invalid and could
        // keep the loop going for ever.
        ASSERT_FALSE(p.rows.isEmpty());
        EXPECT_GT(p.rows.first()[0].toInt(), last);
        last = p.rows.last()[0].toInt();
        seen += int(p.rows.size());
    }
    EXPECT_EQ(seen, total);
    // A closed cursor is gone.
    const DataPacket q = conn->open(QStringLiteral("Test.funcs"), {{QStringLiteral("min"), 0}}, 10);
    conn->closeCursor(q.cursor);
    EXPECT_THROW(conn->fetchMore(q.cursor, 10), ServerError);
}

TEST_P(Providers, AnOpenCursorNeverStandsInTheWayOfTheSessionsWrites) {
    // Another session writes while this one has rows waiting in a cursor;
    // this session's own write must still go through.
    db.exec(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suComanyCode, suStates, "
                           "suChangePSWSelf, suCompanyLists) VALUES ('other', 'other', :p, '00', 0, 1, '')"),
            {{QStringLiteral("p"), server::hashPassword(QStringLiteral("pw"), true)}});
    // This second session is in-process for both kinds of connection; only the session under test
    // changes with the parameter.
    LocalConnection other(db.location());
    ASSERT_EQ(TestDb::login(other, QStringLiteral("other"), QStringLiteral("pw"), QStringLiteral("02-00-00-00-00-09"),
                            QStringLiteral("PC9")),
              QStringLiteral("0"));
    DataPacket p = conn->open(QStringLiteral("Test.funcs"), {{QStringLiteral("min"), 0}}, 10);
    ASSERT_TRUE(p.more());
    auto setAdv = [](ProviderConnection& c, int v) {
        c.execute(QStringLiteral("Test.setMinusAdv"), {{QStringLiteral("v"), QVariant::fromValue(Decimal(v))}});
    };
    // The order matters: the other session commits after this one has started reading. In SQLite's
    // write-ahead mode a read transaction older than another connection's commit cannot turn into
    // a writing one, so a cursor that kept its read transaction open would make the next write
    // fail.
    setAdv(other, 1);
    EXPECT_NO_THROW(setAdv(*conn, 2));
    int seen = int(p.rows.size());
    while (p.more()) {
        p = conn->fetchMore(p.cursor, 10);
        seen += int(p.rows.size());
    }
    EXPECT_EQ(seen, count(QStringLiteral("SELECT COUNT(*) FROM SY_Func")));
    // The session's own write came last, so its 2 must have replaced the other session's 1.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT TM_MinusAdv FROM SY_Params")).toDouble(), 2.0);
}

TEST_P(Providers, ASelectRunAgainSeesTheDataOfNowAndChecksTheSessionAgain) {
    // The server keeps the statements it prepared; what they answer is read anew on every run.
    const int code = db.scalar(QStringLiteral("SELECT MAX(sfFunCode) FROM SY_Func")).toInt();
    // Only the compared value changes between calls, not the shape of the query, so repeated calls
    // can meet the same kept statement. "(none)" tells a missing row from a row with an empty
    // name.
    const auto name = [&](int f) {
        const DataPacket p = conn->open(QStringLiteral("Test.funcs"), {{QStringLiteral("min"), 0}}, -1,
                                        RowQuery{Condition::eq(QStringLiteral("sfFunCode"), f), {}});
        return p.rows.isEmpty() ? QStringLiteral("(none)") : p.rows.first()[1].toString();
    };
    const QString before = name(code);
    db.exec(QStringLiteral("UPDATE SY_Func SET sfFunName = 'renamed' WHERE sfFunCode = :c"), {{QStringLiteral("c"), code}});
    EXPECT_EQ(name(code), QStringLiteral("renamed"));
    EXPECT_EQ(name(code + 1), QStringLiteral("(none)")) << "the same statement with another value";
    db.exec(QStringLiteral("UPDATE SY_Func SET sfFunName = :n WHERE sfFunCode = :c"),
            {{QStringLiteral("n"), before}, {QStringLiteral("c"), code}});
    EXPECT_EQ(name(code), before);
    // A session ended elsewhere is refused at its next call, kept statements or not.
    db.exec(QStringLiteral("DELETE FROM SY_Online"));
    // The login row is gone, so the call must fail before it answers. The kind of exception is
    // left open here.
    EXPECT_ANY_THROW(name(code));
}

// Works on the cache itself: run() hands out a statement, the test reads its result, and keep()
// gives it back for the next round.
TEST(PreparedStatements, AKeptStatementAnswersForItsValuesAndIsPlannedForThemOnEveryRun) {
    TestDb db;
    const server::Dialect& dialect = server::Dialect::forBackend(db.config().backend);
    server::PreparedStatements kept;
    const QString sql = QStringLiteral("SELECT suUserCode FROM SY_Users WHERE suUserCode = :c");
    // Even rounds ask for "nobody" and odd ones for "admin": round 0 must find no row, round 1 one
    // row, and so on. A result or value left over from the round before would show at once. Twelve
    // rounds also go well past the five after which PostgreSQL may change its plan.
    for (int i = 0; i < 12; ++i) {
        const QString code = i % 2 ? QStringLiteral("admin") : QStringLiteral("nobody");
        server::PreparedStatements::Statement s =
            kept.run(db.db(), dialect, sql, {{QStringLiteral("c"), code}}, server::Dialect::ClientAccess::None);
        EXPECT_EQ(s.query.next(), i % 2 == 1) << "run " << i;
        // The statement is moved back into the cache, so s must not be used after this. The size
        // of 1 checked below shows that all rounds shared one entry.
        kept.keep(std::move(s));
    }
    EXPECT_EQ(kept.size(), 1);
    // PostgreSQL would keep a generic plan after five runs of one prepared statement.
    if (db.isPostgres())
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COALESCE(SUM(generic_plans), 0) FROM pg_prepared_statements "
                                           "WHERE statement LIKE '%FROM SY_Users WHERE suUserCode = $1'"))
                      .toInt(),
                  0);
    kept.clear();
}

TEST_P(Providers, MoneyIsExactThroughWireAndDatabase) {
    // The first value has 15 significant digits, the most that a double is sure to carry
    // unchanged; the others cover the smallest negative step, a fraction with no exact binary
    // form, and signs.
    const char* values[] = {"99999999999.9999", "-0.0001", "12345.6789", "0.1", "-7654321.5"};
    for (const char* v : values) {
        SCOPED_TRACE(v);
        const Decimal d = Decimal::fromString(QString::fromLatin1(v));
        conn->execute(QStringLiteral("Test.setMinusAdv"), {{QStringLiteral("v"), QVariant::fromValue(d)}});
        const DataPacket p = conn->open(QStringLiteral("Test.params"), {});
        ASSERT_EQ(p.fields[0].type, FieldType::Decimal);
        ASSERT_EQ(p.rows.size(), 1);
        EXPECT_EQ(p.rows[0][0].value<Decimal>(), d);
        // And through an apply, with the old value checked exactly.
        const Decimal next = d + Decimal::fromUnits(1);
        Delta delta{QStringLiteral("SY_Params"), p.fields, {}, {}};
        // The second field is made the key for this delta, so the row is found by it. Its new
        // value 1 is flagged as unchanged below, and only the amount is written.
        delta.fields[1].inKey = true;
        // The old values are the row exactly as it was read. If the amount had lost a digit on the
        // way, the comparison with the stored one would fail and the row would be reported as an
        // error.
        delta.rows.append(DeltaRow{RowState::Modified, p.rows[0], {QVariant::fromValue(next), 1}, {true, false}});
        const ApplyResult r = conn->applyUpdates(QStringLiteral("Test.params"), delta, 0);
        // The streamed text is evaluated only when the assertion fails, so first() is not called
        // on an empty error list.
        ASSERT_TRUE(r.ok()) << r.errors.first().message.toStdString();
        const DataPacket after = conn->open(QStringLiteral("Test.params"), {});
        EXPECT_EQ(after.rows[0][0].value<Decimal>(), next);
    }
}

TEST_P(Providers, AmountsTheDatabaseWouldRoundAreRefused) {
    // 19 significant digits: NUMERIC(19,4) on PostgreSQL holds it; SQLite
    // would keep it as a float, so the server refuses it there.
    const Decimal big = Decimal::fromString(u"123456789012345.6789");
    // One write serves both branches, so the two backends are judged on the very same call.
    auto write = [&] {
        conn->execute(QStringLiteral("Test.setMinusAdv"), {{QStringLiteral("v"), QVariant::fromValue(big)}});
    };
    if (db.isPostgres()) {
        write();
        const DataPacket p = conn->open(QStringLiteral("Test.params"), {});
        EXPECT_EQ(p.rows[0][0].value<Decimal>(), big);
    } else {
        EXPECT_THROW(write(), ServerError);
    }
}

TEST_P(Providers, ApplyInsertsUpdatesAndDeletesByKey) {
    // The first code carries two trailing blanks on purpose; the query further down and the later
    // delta look for it without them.
    Delta d{QStringLiteral("SY_Groups"), groupFields(), {insert(group("g1  ", "甲")), insert(group("g2", "乙"))}, {}};
    ApplyResult r = conn->applyUpdates(kGroups, d, 0);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.applied, 2);
    // Codes are stored without trailing blanks and compare case-insensitively.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Groups WHERE sgGroupCode = 'G1'")), 1);

    Delta m{QStringLiteral("SY_Groups"), groupFields(), {}, {}};
    // Only the name is flagged as changed; the code is there to find the row, and the old name to
    // notice a change made meanwhile.
    m.rows.append(DeltaRow{RowState::Modified, group("g1", "甲"), group("g1", "甲组"), {false, true, false}});
    m.rows.append(DeltaRow{RowState::Deleted, group("g2", "乙"), {}, {}});
    r = conn->applyUpdates(kGroups, m, 0);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT sgGroupName FROM SY_Groups WHERE sgGroupCode = 'g1'")).toString(),
              QStringLiteral("甲组"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Groups WHERE sgGroupCode = 'g2'")), 0);

    // Changed meanwhile by someone else: the old value no longer matches.
    r = conn->applyUpdates(kGroups, m, -1);
    ASSERT_EQ(r.errors.size(), 2);
    EXPECT_EQ(r.errors[0].row, 0);
    EXPECT_EQ(r.errors[0].table, QStringLiteral("SY_Groups"));
}

TEST_P(Providers, MaxErrorsDecidesBetweenPartialAndNothing) {
    const int before = count(QStringLiteral("SELECT COUNT(*) FROM SY_Groups"));
    // Row 1 collides with the seeded group "admin".
    Delta d{QStringLiteral("SY_Groups"), groupFields(),
            {insert(group("a1", "x")), insert(group("ADMIN", "dup")), insert(group("a3", "y"))}, {}};

    // One error is more than the 0 allowed, so the valid rows are taken back as well and applied
    // is 0.
    ApplyResult r = conn->applyUpdates(kGroups, d, 0);
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_EQ(r.errors[0].row, 1);
    EXPECT_TRUE(r.errors[0].message.contains(QStringLiteral("Key violation"))) << r.errors[0].message.toStdString();
    EXPECT_EQ(r.applied, 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Groups")), before);

    // The same delta with one error allowed: a1 and a3 stay, which gives 2 applied. If the first
    // attempt had left a1 behind, it would collide here and there would be two errors.
    r = conn->applyUpdates(kGroups, d, 1);
    EXPECT_EQ(r.errors.size(), 1);
    EXPECT_EQ(r.applied, 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Groups")), before + 2);
}

TEST_P(Providers, DetailsAreWrittenWholeAndNeverWithoutTheirMaster) {
    const QList<FieldDef> rights{field("sgfGroupCode", FieldType::String, true), field("sgfFunCode", FieldType::Integer, true)};
    auto right = [](const char* g, int code) { return DeltaRow{RowState::Inserted, {}, {QString::fromLatin1(g), code}, {}}; };
    auto countRights = [&] { return count(QStringLiteral("SELECT COUNT(*) FROM SY_GroupFunc WHERE sgfGroupCode LIKE 'd%'")); };

    // A detail row fails: the whole detail delta is left out.
    Delta d{QStringLiteral("SY_Groups"), groupFields(), {insert(group("d1", "x"))}, {}};
    // The same right twice: the first row is valid alone, the second breaks the key made of both
    // fields.
    d.details.append(Delta{QStringLiteral("SY_GroupFunc"), rights, {right("d1", 1001), right("d1", 1001)}, {}});
    ApplyResult r = conn->applyUpdates(kGroups, d, 0);
    EXPECT_EQ(r.errors.size(), 1);
    EXPECT_EQ(r.errors[0].table, QStringLiteral("SY_GroupFunc"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Groups WHERE sgGroupCode = 'd1'")), 0);
    // Without an error limit the master row d1 is kept, but its details are dropped together,
    // including the valid first one. The next step needs this d1 to be there.
    r = conn->applyUpdates(kGroups, d, -1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Groups WHERE sgGroupCode = 'd1'")), 1);
    EXPECT_EQ(countRights(), 0);

    // The master row fails: no detail row is written, each is reported.
    Delta m{QStringLiteral("SY_Groups"), groupFields(), {insert(group("d1", "again"))}, {}};
    m.details.append(Delta{QStringLiteral("SY_GroupFunc"), rights, {right("d1", 1002), right("d1", 1003)}, {}});
    r = conn->applyUpdates(kGroups, m, -1);
    // One error for the master, which already exists, and one for each of its two details: 1 + 2 =
    // 3.
    EXPECT_EQ(r.errors.size(), 3);
    EXPECT_EQ(countRights(), 0);

    Delta ok{QStringLiteral("SY_Groups"), groupFields(), {insert(group("d2", "y"))}, {}};
    ok.details.append(Delta{QStringLiteral("SY_GroupFunc"), rights, {right("d2", 1002), right("d2", 1003)}, {}});
    r = conn->applyUpdates(kGroups, ok, 0);
    EXPECT_TRUE(r.ok());
    // Applied counts master and detail rows together: 1 + 2 = 3.
    EXPECT_EQ(r.applied, 3);
    EXPECT_EQ(countRights(), 2);
}

TEST_P(Providers, AFailureAtAnyRowLeavesNothingBehind) {
    // Walk the failing row through the master rows and the detail rows; with
    // maxErrors 0 the database must look as before every time.
    const QList<FieldDef> rights{field("sgfGroupCode", FieldType::String, true), field("sgfFunCode", FieldType::Integer, true)};
    // Row counts are enough here, because the deltas below only insert: anything left behind would
    // raise one of the two numbers.
    auto snapshot = [&] {
        return QStringLiteral("%1/%2").arg(count(QStringLiteral("SELECT COUNT(*) FROM SY_Groups")))
            .arg(count(QStringLiteral("SELECT COUNT(*) FROM SY_GroupFunc")));
    };
    const QString before = snapshot();
    const int masters = 3, details = 3;
    // Numbers 0 to 2 pick a master row, 3 to 5 a detail row. For failing = 4 all masters are valid
    // and the detail with i = 1 gets the null key, since 3 + 1 = 4.
    for (int failing = 0; failing < masters + details; ++failing) {
        SCOPED_TRACE(failing);
        Delta d{QStringLiteral("SY_Groups"), groupFields(), {}, {}};
        Delta lines{QStringLiteral("SY_GroupFunc"), rights, {}, {}};
        for (int i = 0; i < masters; ++i) {
            Row r = group(qPrintable(QStringLiteral("w%1").arg(i)), "w");
            if (i == failing)
                r[0] = QVariant(); // a null key: the database refuses the row
            d.rows.append(insert(r));
        }
        for (int i = 0; i < details; ++i) {
            // All details belong to the first master, w0, and differ only in the function code, so
            // without the null key they would not collide.
            Row r{QStringLiteral("w0"), 1001 + i};
            if (masters + i == failing)
                r[0] = QVariant();
            lines.rows.append(DeltaRow{RowState::Inserted, {}, r, {}});
        }
        d.details.append(lines);
        const ApplyResult result = conn->applyUpdates(kGroups, d, 0);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.applied, 0);
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_P(Providers, NamesInADeltaAreCheckedNeverPasted) {
    const int users = count(QStringLiteral("SELECT COUNT(*) FROM SY_Users"));
    // A bad table name makes the whole call throw, while an unknown field, further down, comes
    // back as an error of its row.
    Delta bad{QStringLiteral("SY_Groups; DELETE FROM SY_Users"), groupFields(), {insert(group("x", "x"))}, {}};
    EXPECT_THROW(conn->applyUpdates(kGroups, bad, 0), ServerError);
    // A well-formed name is not enough either: the server refuses this one for the same provider.
    Delta view{QStringLiteral("V_Users"), groupFields(), {insert(group("x", "x"))}, {}};
    EXPECT_THROW(conn->applyUpdates(kGroups, view, 0), ServerError);
    // A row with a value for a field the table does not have is refused
    // (never written, never pasted), not reported as saved.
    Delta field{QStringLiteral("SY_Groups"), groupFields(), {insert(group("f1", "x"))}, {}};
    // Pasted into an INSERT, this text would close the column list and start a second statement.
    // The last two counts show that neither part was run.
    field.fields[2].name = QStringLiteral("sgGroupParent) VALUES ('a','b','c'); DELETE FROM SY_Users; --");
    const ApplyResult refused = conn->applyUpdates(kGroups, field, 0);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.applied, 0);
    ASSERT_EQ(refused.errors.size(), 1);
    EXPECT_TRUE(refused.errors[0].message.contains(QStringLiteral("没有字段"))) << refused.errors[0].message.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Groups WHERE sgGroupCode = 'f1'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Users")), users);
}

TEST_P(Providers, ProceduresAndFunctionsByName) {
    const CallResult rights = conn->callProcedure(QStringLiteral("SY_GetUserFuncList"), {QStringLiteral("admin")});
    // Every right but the simulated bank answer (5211001), which no group holds until granted.
    EXPECT_EQ(rights.data.rows.size(), count(QStringLiteral("SELECT COUNT(*) FROM SY_Func WHERE sfFunCode <> 5211001")));
    EXPECT_EQ(rights.data.fields[0].name, QStringLiteral("sfFunCode"));

    const QDate today = QDate::currentDate();
    // The function is also found with the "Dbo." prefix. The period is year * 100 + month, so
    // March 2024 would be 202403.
    EXPECT_EQ(conn->callFunction(QStringLiteral("Dbo.SY_GetCurrMonth"), {QStringLiteral("00")}).toInt(),
              today.year() * 100 + today.month());

    try {
        // Spelled with a capital on purpose: the protection of this group must not depend on case.
        conn->callProcedure(QStringLiteral("SY_DelGroup"), {QStringLiteral("Admin")});
        // Reached only if the call did not throw. An exception of another type is not caught here
        // and fails the test as well.
        ADD_FAILURE() << "the administrators' group was deleted";
    } catch (const ServerError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("proc"));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SY_Groups WHERE sgGroupCode = 'admin'")), 1);
    // A missing argument and an unknown name must both be refused with an error, not answered with
    // an empty result.
    EXPECT_THROW(conn->callProcedure(QStringLiteral("SY_GetUserFuncList"), {}), ServerError);
    EXPECT_THROW(conn->callProcedure(QStringLiteral("NoSuchProc"), {}), ServerError);

    // Month periods: close the current one, reopen it.
    const int period = today.year() * 100 + today.month();
    const QVariantList close{QStringLiteral("00"), period, QStringLiteral("admin"), QString(), QString(), 1};
    conn->callProcedure(QStringLiteral("SY_SetMonthCheck"), close);
    // Here count() reads the value of the flag itself: 1 for closed, and 0 after the reopening
    // below.
    EXPECT_EQ(count(QStringLiteral("SELECT IsCheck FROM SY_MonthCheck WHERE CompCode = '00'")), 1);
    // Closing a period that is already closed is an error, not a silent repeat.
    EXPECT_THROW(conn->callProcedure(QStringLiteral("SY_SetMonthCheck"), close), ServerError);
    conn->callProcedure(QStringLiteral("SY_SetMonthCheck"), {QStringLiteral("00"), period, QStringLiteral("admin"), QString(), 0});
    EXPECT_EQ(count(QStringLiteral("SELECT IsCheck FROM SY_MonthCheck WHERE CompCode = '00'")), 0);
}

TEST_P(Providers, PortableSqlFunctionsAgreeOnBothBackends) {
    const DataPacket p = conn->open(QStringLiteral("Test.portable"), {});
    ASSERT_EQ(p.rows.size(), 1);
    // The expected values are worked out from the local date, not by the database, so each backend
    // is held to the same answers.
    const QDate today = QDate::currentDate();
    EXPECT_EQ(p.rows[0][0].toInt(), today.year());
    EXPECT_EQ(p.rows[0][1].toInt(), today.month());
    EXPECT_EQ(p.rows[0][2].toString(), today.toString(Qt::ISODate));
    // The fourth column must be the second day of the current month, as ISO text: for any day in
    // March 2024 that is 2024-03-02.
    EXPECT_EQ(p.rows[0][3].toString(), QDate(today.year(), today.month(), 2).toString(Qt::ISODate));
}

TEST_P(Providers, GetCustDatasRunsItsStatements) {
    QVariantList out;
    auto statement = [](const char* name, const QVariantMap& params) {
        return QVariantMap{{QStringLiteral("statement"), QString::fromLatin1(name)}, {QStringLiteral("params"), params}};
    };
    QVariant n = conn->callMethod(QStringLiteral("GetCustDatas"),
                                  {statement("Test.users", {{QStringLiteral("code"), QStringLiteral("admin")}}),
                                   statement("Test.funcs", {{QStringLiteral("min"), 0}}), QVariant()},
                                  &out);
    // The number counts the statements that found rows, not those that ran: both do here, while
    // the single one in the second call finds none and gives 0.
    EXPECT_EQ(n.toInt(), 2);
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[0].value<DataPacket>().rows.size(), 1);
    EXPECT_EQ(out[1].value<DataPacket>().rows.size(), count(QStringLiteral("SELECT COUNT(*) FROM SY_Func")));
    // An empty request keeps its place: its output is null, so the answers stay at the positions
    // of their requests.
    EXPECT_TRUE(out[2].isNull());
    n = conn->callMethod(QStringLiteral("GetCustDatas"),
                         {statement("Test.users", {{QStringLiteral("code"), QStringLiteral("nobody")}}), QVariant(),
                          QVariant()},
                         &out);
    EXPECT_EQ(n.toInt(), 0);
    // SQL text is not a statement.
    EXPECT_THROW(conn->callMethod(QStringLiteral("GetCustDatas"),
                                  {QStringLiteral("SELECT suUserCode FROM SY_Users"), QVariant(), QVariant()}, &out),
                 ServerError);
}

// The generator supplies the last part of each test name, which must be unique and hold only
// letters, digits or underscores. Any kind other than Local is called "Socket", so a third kind
// needs a name of its own here.
INSTANTIATE_TEST_SUITE_P(Connections, Providers, ::testing::Values(Kind::Local, Kind::Socket),
                         [](const auto& param) { return param.param == Kind::Local ? "InProcess" : "Socket"; });
