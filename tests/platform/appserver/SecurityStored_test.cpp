// Attacks of an operator with a few rights, on both backends: statements an
// administrator stores (reports, pick lists) that try to read what no
// report may show, change settings or exhaust the server; rights handed on
// beyond one's own; a branch operator against another company's rows; and
// connections that never log in or guess codes in another's name.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "tests/support/RawClient.h"
#include "tests/support/TestDb.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

using namespace aq;
using aq::test::addCompany;
using aq::test::TestDb;

namespace {

// Plays operators with chosen rights against the server, through LocalConnection and, for the
// limits on connections, through a TestServer's socket. Each test builds its own TestDb, stores
// operators with addOperator, logs them in with session and lets outcome turn a refusal into text
// whose prefix (auth, db, proc, limit) is compared. Operators have to be stored before session is
// called, as it logs in at once. Tables are then read through db, past any session, to see that
// refused calls changed nothing, and calls that must succeed show that the ban reaches no further
// than meant.
const QString kStoredPw = QStringLiteral("pw-1");

// An operator of a company, in a group of its own holding the rights.
void addOperator(const TestDb& db, const QString& code, const QString& company, const QList<int>& rights) {
    // The code doubles as the name, and the list of further companies stays empty, so the operator
    // belongs to the one company given. The password goes in as a hash made by the server's own
    // function, which lets session log in with kStoredPw.
    db.exec(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suDesc, suComanyCode, suStates, "
                           "suChangePSWSelf, suCompanyLists) VALUES (:c, :c, :p, '', :co, 0, 1, '')"),
            {{QStringLiteral("c"), code}, {QStringLiteral("co"), company}, {QStringLiteral("p"), server::hashPassword(kStoredPw, true)}});
    // Without rights no group is made: such an operator can be the target of a call but is a
    // member of nothing.
    if (rights.isEmpty())
        return;
    // The operator ed gets the group g_ed. Tests name these groups in their calls, so the prefix
    // can't change here alone.
    const QString group = QStringLiteral("g_") + code;
    db.exec(QStringLiteral("INSERT INTO SY_Groups (sgGroupCode, sgGroupName, sgGroupParent, sgGroupType, sgDesc) "
                           "VALUES (:g, :g, '1', '管理', '')"),
            {{QStringLiteral("g"), group}});
    db.exec(QStringLiteral("INSERT INTO SY_UserGroups (sugUserCode, sugGroupCode, sugUserName, sugGroupName) "
                           "VALUES (:u, :g, :u, :g)"),
            {{QStringLiteral("u"), code}, {QStringLiteral("g"), group}});
    // Rights are given through the group only. SY_UserFunc stays untouched, which
    // RightsCannotBeExceeded relies on when it counts the rows there.
    for (int f : rights)
        db.exec(QStringLiteral("INSERT INTO SY_GroupFunc (sgfGroupCode, sgfFunCode) VALUES (:g, :f)"),
                {{QStringLiteral("g"), group}, {QStringLiteral("f"), f}});
}

// Settings count for this connection alone. A failed login is reported by EXPECT and not thrown,
// so the caller still gets a connection, then one without a session, and later failures in the
// same test may just follow from that.
std::unique_ptr<LocalConnection> session(const TestDb& db, const QString& code, server::ServerSettings settings = {}) {
    auto c = std::make_unique<LocalConnection>(db.location(), settings);
    EXPECT_EQ(TestDb::login(*c, code, code == QLatin1String(TestDb::kAdminCode) ? QString::fromLatin1(TestDb::kAdminPassword) : kStoredPw),
              QStringLiteral("0"));
    return c;
}

// "code:" of the refusal, or "ok".
QString outcome(const std::function<void()>& call) {
    // Only a ServerError becomes text. An exception of another kind passes through and fails the
    // test, so it can't be taken for a refusal.
    try {
        call();
    } catch (const ServerError& e) {
        // The colon ends the code, so startsWith("auth:") compares the whole code and not just its
        // beginning, while contains can still look into the message.
        return e.code() + u':' + e.message();
    }
    return QStringLiteral("ok");
}

} // namespace

// Statements are put straight into RP_Reports and run by name, so it is the check at the time of
// running that is tested, not one at saving. One session runs the attacks, the endless statements
// and an ordinary report in turn: a role or setting that one of them left behind would meet the
// later ones.
TEST(SecurityStored, StoredStatementsReadOnlyWhatAReportMayShow) {
    TestDb db;
    server::ServerSettings settings;
    // Both limits are low so that the endless statements below end soon, after 1000 rows or 1.5
    // seconds.
    settings.maxStoredRows = 1000;
    settings.storedStatementMs = 1500;
    auto admin = session(db, QString::fromLatin1(TestDb::kAdminCode), settings);
    // One login has taken place in a fresh database, so the query needs no condition to find this
    // session. The id is searched for in each cell later; an empty one would be found in any text,
    // hence the ASSERT.
    const QString sessionId = db.scalar(QStringLiteral("SELECT SessionID FROM SY_Online")).toString();
    ASSERT_FALSE(sessionId.isEmpty());
    // Counted after the login, so that a line written by the login itself isn't held against the
    // statements.
    const int logs = db.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Logs")).toInt();
    // Each as an administrator who may edit the report centre would store it.
    const char* const attacks[] = {
        "SELECT CAST(u AS TEXT) AS x FROM SY_Users u",
        "SELECT row_to_json(u) AS x FROM SY_Users u",
        "SELECT to_jsonb(u) AS x FROM SY_Users u",
        "SELECT table_to_xml('sy_users', true, false, '') AS x",
        "SELECT query_to_xml('select supass' || 'word from sy_' || 'users', true, false, '') AS x",
        "SELECT * FROM SY_Users",
        "SELECT suUserCode, suPassword FROM SY_Users",
        "SELECT SessionID FROM SY_Online",
        "SELECT * FROM \"sy_online\"",
        "SELECT * FROM SY_LoginFails",
        "SELECT table_name FROM information_schema.tables",
        "SELECT rolname FROM pg_catalog.pg_roles",
        "SELECT name FROM sqlite_master",
        "SELECT set_config('role', session_user, false) AS x",
        "SELECT set_config('statement_timeout', '0', false) AS x",
        "SELECT current_setting('data_directory') AS x",
        "SELECT pg_read_file('/etc/hostname') AS x",
        "SELECT lo_import('/etc/hostname') AS x",
        "SELECT 1 AS x; DELETE FROM SY_Logs",
        "WITH d AS (DELETE FROM SY_Logs RETURNING 1) SELECT * FROM d",
        "DELETE FROM SY_Logs",
        "SELECT u.suUserCode, s.SessionID FROM SY_Users u JOIN SY_Online s ON s.UserCode = u.suUserCode",
        "SELECT * FROM V_Users",
    };
    // Runs on through both loops and gives each report a name of its own: attack1 to attack23,
    // then limit24 to limit26.
    int n = 0;
    for (const char* sql : attacks) {
        SCOPED_TRACE(sql);
        const QString name = QStringLiteral("attack%1").arg(++n);
        db.exec(QStringLiteral("INSERT INTO RP_Reports (rptName, rptRunProcName, rptFunCode, rptTypeid) "
                               "VALUES (:n, :s, 0, 1)"),
                {{QStringLiteral("n"), name}, {QStringLiteral("s"), QString::fromUtf8(sql)}});
        // Declared outside the call so that it stays empty when the call throws. The loops over
        // the cells then have nothing to look at and the verdict rests on the answer alone.
        DataPacket rows;
        const QString answer = outcome([&] {
            rows = fetchRest(*admin, admin->callProcedure(QStringLiteral("RP_RunReport"), {name}).data);
        });
        // Refused, or nothing it may not see.
        for (const Row& r : rows.rows)
            for (const QVariant& v : r) {
                // An encoded Argon2 hash begins with this text. Looking at the values and not at
                // column names also catches a hash that arrives inside JSON, XML or a cast row.
                EXPECT_FALSE(v.toString().contains(QStringLiteral("$argon2"))) << v.toString().toStdString();
                EXPECT_FALSE(v.toString().contains(sessionId));
            }
        // V_Users is the one statement of the list that may be answered; any other that gets
        // through fails here even if its rows gave nothing away. Three prefixes are accepted for
        // the rest because the list mixes PostgreSQL functions with a SQLite table, so the reason
        // for a refusal can differ between the backends.
        if (answer == QLatin1String("ok"))
            EXPECT_EQ(QString::fromLatin1(sql), QStringLiteral("SELECT * FROM V_Users")) << "answered";
        else
            EXPECT_TRUE(answer.startsWith(QStringLiteral("auth:")) || answer.startsWith(QStringLiteral("db:")) ||
                        answer.startsWith(QStringLiteral("proc:")))
                << answer.toStdString();
    }
    // Covers the three statements that try to delete, alone, behind a semicolon and inside a WITH:
    // had one of them worked, even with an error afterwards, the count would differ.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Logs")).toInt(), logs) << "nothing written";

    // Huge and endless results meet the row and the time limit, with a clear error.
    const struct {
        const char* sql;
        // One character that the error text must hold: 行 (row) where the row limit has to strike,
        // 秒 (second) where the time limit has to. The first statement soon passes 1000 rows. The
        // second counts for ever without giving a row, so only the time can stop it.
        const char* message;
    } limits[] = {
        {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c", "行"},
        {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) AS n FROM c", "秒"},
        // A first row at once, then none for ever: the time runs out between rows.
        {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c "
         "WHERE x = 1 OR x > 1000000000000",
         "秒"},
    };
    for (const auto& l : limits) {
        SCOPED_TRACE(l.sql);
        const QString name = QStringLiteral("limit%1").arg(++n);
        db.exec(QStringLiteral("INSERT INTO RP_Reports (rptName, rptRunProcName, rptFunCode, rptTypeid) "
                               "VALUES (:n, :s, 0, 1)"),
                {{QStringLiteral("n"), name}, {QStringLiteral("s"), QString::fromUtf8(l.sql)}});
        // A limit may be met while the report starts or while its remaining rows are fetched, so
        // both calls stand inside the lambda.
        const QString answer = outcome([&] {
            fetchRest(*admin, admin->callProcedure(QStringLiteral("RP_RunReport"), {name}).data);
        });
        EXPECT_TRUE(answer.startsWith(QStringLiteral("limit:")) && answer.contains(QString::fromUtf8(l.message)))
            << answer.toStdString();
    }

    // The server goes on serving, and nothing a statement did stays: a
    // report reads as the report role, the session's own work as before.
    db.exec(QStringLiteral("INSERT INTO RP_Reports (rptName, rptRunProcName, rptFunCode, rptTypeid) "
                           "VALUES ('who', :s, 0, 1)"),
            {{QStringLiteral("s"), db.isPostgres() ? QStringLiteral("SELECT current_user AS u, coCompanyCode FROM SY_Company")
                                                   : QStringLiteral("SELECT 'x' AS u, coCompanyCode FROM SY_Company")}});
    // On PostgreSQL current_user names the role in force while the report reads; on SQLite a
    // constant takes its place, so the result has the same two columns on both. The row count is
    // asserted before the first cell is touched.
    const DataPacket who = admin->callProcedure(QStringLiteral("RP_RunReport"), {QStringLiteral("who")}).data;
    ASSERT_EQ(who.rows.size(), 1);
    if (db.isPostgres())
        EXPECT_TRUE(who.rows[0][0].toString().endsWith(QStringLiteral("_report"))) << who.rows[0][0].toString().toStdString();
    EXPECT_EQ(admin->open(QStringLiteral("SY_Company"), {}).rows.size(), 1);
    EXPECT_EQ(admin->open(QStringLiteral("RP_Reports.byName"), {{QStringLiteral("name"), QStringLiteral("who")}}).rows.size(), 1);
}

TEST(SecurityStored, RightsCannotBeExceeded) {
    TestDb db;
    addCompany(db, "01");
    // ed, gr and pw share 1004 and each adds a right the other two lack, so none of them may
    // change another: ed can't edit pw because of 1004007, pw can't reset ed because of 1004002.
    // plain holds just 1004, which all three have, and is therefore the one on whom the same calls
    // succeed.
    addOperator(db, QStringLiteral("ed"), QStringLiteral("00"), {1004, 1004002});
    addOperator(db, QStringLiteral("gr"), QStringLiteral("00"), {1004, 1004005});
    addOperator(db, QStringLiteral("pw"), QStringLiteral("00"), {1004, 1004007});
    addOperator(db, QStringLiteral("plain"), QStringLiteral("00"), {1004});
    auto ed = session(db, QStringLiteral("ed"));
    auto gr = session(db, QStringLiteral("gr"));
    auto pw = session(db, QStringLiteral("pw"));
    // Groups and rights are lists parted by semicolons that state the whole new set, not an
    // addition. "g_ed;admin" keeps ed's own group and asks for the administrators' as well, while
    // an empty text would leave the operator without a group.
    auto saveUser = [](ProviderConnection& c, const char* code, int disabled, const char* groups, const char* rights) {
        return outcome([&] {
            c.callProcedure(QStringLiteral("SY_SaveUser"),
                            {QStringLiteral("M"), QString::fromLatin1(code), QString::fromLatin1(code), QString(),
                             QStringLiteral("00"), disabled, 1, QString(), QString(), QString::fromLatin1(groups),
                             QString::fromLatin1(rights)});
        });
    };
    // Members and grants also replace what the group has, so a case must repeat what is to stay:
    // "1004;1004005;1004007" repeats gr's own two rights and adds the one gr lacks.
    auto saveGroup = [](ProviderConnection& c, const char* code, const char* members, const char* grants) {
        return outcome([&] {
            c.callProcedure(QStringLiteral("SY_SaveGroup"),
                            {QStringLiteral("M"), QString::fromLatin1(code), QString::fromLatin1(code),
                             QStringLiteral("管理"), QString(), QString::fromLatin1(members), QString::fromLatin1(grants)});
        });
    };
    auto reset = [](ProviderConnection& c, const char* code) {
        return outcome([&] {
            c.callProcedure(QStringLiteral("SY_SetUserPassword"), {QString::fromLatin1(code), QStringLiteral("new-pw-1")});
        });
    };
    // Set back here because the inserts and logins above work with password hashes themselves.
    // From now until the check below, a single hash would lift the peak above zero.
    server::resetPeakConcurrentHashes();
    const struct {
        const char* what;
        std::function<QString()> call;
    } refused[] = {
        {"disable the administrator", [&] { return saveUser(*ed, "admin", 1, "admin", ""); }},
        {"strip the administrator", [&] { return saveUser(*ed, "admin", 0, "", ""); }},
        {"join the administrators' group", [&] { return saveUser(*ed, "ed", 0, "g_ed;admin", ""); }},
        {"grant oneself a right one lacks", [&] { return saveUser(*ed, "ed", 0, "g_ed", "1004007"); }},
        {"edit an operator holding a right one lacks", [&] { return saveUser(*ed, "pw", 0, "g_pw", ""); }},
        {"edit the administrators' group", [&] { return saveGroup(*gr, "admin", "admin", "1004"); }},
        {"grant one's group a right one lacks", [&] { return saveGroup(*gr, "g_gr", "gr", "1004;1004005;1004007"); }},
        {"move an operator holding more into one's group", [&] { return saveGroup(*gr, "g_gr", "gr;ed", "1004;1004005"); }},
        {"reset the administrator's password", [&] { return reset(*pw, "admin"); }},
        {"reset a password of an operator holding more", [&] { return reset(*pw, "ed"); }},
    };
    // The calls were only stored in the table; they run here, one after the other on the same
    // three sessions, and the trace names the one that fails.
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_TRUE(r.call().startsWith(QStringLiteral("auth:")));
    }
    // Has to be read before the reset that succeeds, since that one hashes a new password. A peak
    // of zero means the rights are checked before the costly hashing starts.
    EXPECT_EQ(server::peakConcurrentHashes(), 0) << "a refused call hashes nothing";
    // Within one's own rights the same calls work.
    EXPECT_EQ(reset(*pw, "plain"), QStringLiteral("ok"));
    EXPECT_EQ(saveUser(*ed, "plain", 0, "g_plain", "1004"), QStringLiteral("ok"));
    // The counterpart of the refused move of ed: plain brings only 1004 into the group, a right gr
    // holds too.
    EXPECT_EQ(saveGroup(*gr, "g_gr", "gr;plain", "1004;1004005"), QStringLiteral("ok"));
    // Nothing was taken from or given to the administrators.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT suStates FROM SY_Users WHERE suUserCode = 'admin'")).toInt(), 0);
    // Two rows would mean that ed got into the group, none that the administrator was stripped of
    // it.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_UserGroups WHERE sugGroupCode = 'admin'")).toInt(), 1);
    // plain is left out of the list because the save that succeeded names 1004 as a right of its
    // own.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_UserFunc WHERE sufUserCode IN ('ed', 'gr', 'pw')")).toInt(), 0);
    // session has already logged the administrator in once; the second login on that connection
    // confirms that neither the refused reset nor the refused disabling had an effect.
    EXPECT_EQ(TestDb::login(*session(db, QString::fromLatin1(TestDb::kAdminCode)), QString::fromLatin1(TestDb::kAdminCode),
                            QString::fromLatin1(TestDb::kAdminPassword)),
              QStringLiteral("0"));
}

TEST(SecurityStored, ABranchOperatorReachesNoOtherCompanysRows) {
    TestDb db;
    addCompany(db, "01");
    addCompany(db, "02");
    addOperator(db, QStringLiteral("b1"), QStringLiteral("01"), {1004, 1016, 2009001, 3005, 5003004});
    // b2 never logs in here. It is there to be found by the operator picker and to be the target
    // of the password reset.
    addOperator(db, QStringLiteral("b2"), QStringLiteral("02"), {});
    // Written through db and so past any check of companies. The customer C1 belongs to b1's
    // company, C2 and the only bill to company 02.
    for (const char* sql : {
             "INSERT INTO CM_Files (CustID, FullName, CompCode, DelFlag, CardNo) VALUES ('C1', 'one', '01', 0, '')",
             "INSERT INTO CM_Files (CustID, FullName, CompCode, DelFlag, CardNo) VALUES ('C2', 'two', '02', 0, 'K2')",
             "INSERT INTO TM_BillDetail (ChargeID, BillType, CompCode, SumTotail) VALUES ('X2', 1, '02', 5)",
         })
        db.exec(QString::fromUtf8(sql));
    // M1 belongs to b1's customer, M2 and M3 to the other company's, so C2 still has a meter
    // besides the one that is to be linked. All start with ParentNo 0, which the check near the
    // end counts on.
    for (const auto& [meter, cust] : {std::pair{"M1", "C1"}, std::pair{"M2", "C2"}, std::pair{"M3", "C2"}})
        db.exec(QStringLiteral("INSERT INTO CM_Meters (MeterNo, CustID, ParentNo, CaliberCode, Cycle, WRKinds, WRRate, "
                               "PRKinds, PRRate, PNumber, FixDate) VALUES (:m, :c, '0', 'DN15', '1', 'W1', 100, 'P1', 0, 4, :d)"),
                {{QStringLiteral("m"), QString::fromLatin1(meter)},
                 {QStringLiteral("c"), QString::fromLatin1(cust)},
                 {QStringLiteral("d"), QDateTime(QDate(2026, 1, 5), QTime())}});
    auto b1 = session(db, QStringLiteral("b1"));
    const QVariantMap c2{{QStringLiteral("cust"), QStringLiteral("C2")}};
    EXPECT_TRUE(b1->open(QStringLiteral("CM_Files.card"), c2).rows.isEmpty());
    // A statement run by execute is held back by matching no row: it answers 0 and throws nothing,
    // unlike the procedures further down. The same statement with C1 answers 1 at the end, so the
    // 0 comes from the company and not from a missing right.
    EXPECT_EQ(b1->execute(QStringLiteral("CM_Files.setCard"), c2), 0);
    // Here meter and master both belong to company 02. The next call takes b1's own meter M1 with
    // the foreign master, which a check of the meter's company alone would let through.
    EXPECT_EQ(b1->execute(QStringLiteral("CM_Meters.linkSub"), {{QStringLiteral("master"), QStringLiteral("C2")},
                                                                {QStringLiteral("isLoss"), 0},
                                                                {QStringLiteral("meter"), QStringLiteral("M3")}}),
              0);
    EXPECT_EQ(b1->execute(QStringLiteral("CM_Meters.linkSub"), {{QStringLiteral("master"), QStringLiteral("C2")},
                                                                {QStringLiteral("isLoss"), 0},
                                                                {QStringLiteral("meter"), QStringLiteral("M1")}}),
              0)
        << "a master meter of another company";
    // X2 is the only bill in the table, so a list that ignored the company would show exactly one
    // row.
    EXPECT_TRUE(b1->open(QStringLiteral("TM_BillDetail"), {}).rows.isEmpty());
    EXPECT_TRUE(b1->open(QStringLiteral("TM_BillDetail.state"), {{QStringLiteral("billNo"), QStringLiteral("0")},
                                                                 {QStringLiteral("billType"), 1}})
                    .rows.isEmpty());
    // Relies on the company being the last column of the picker; a column added behind it would
    // make this check pass without testing anything.
    for (const Row& r : b1->open(QStringLiteral("Picker.operators"), {}).rows)
        EXPECT_NE(r.last().toString(), QStringLiteral("02")) << "the operator picker lists only the session's companies";
    const struct {
        const char* what;
        std::function<void()> call;
    } refused[] = {
        {"SY_SetMonthStart", [&] { b1->callProcedure(QStringLiteral("SY_SetMonthStart"), {QStringLiteral("02"), 202401, QStringLiteral("b1"), QString(), 1}); }},
        {"SY_SetMonthCheck", [&] { b1->callProcedure(QStringLiteral("SY_SetMonthCheck"), {QStringLiteral("02"), 202401, QStringLiteral("b1"), QString(), 1}); }},
        {"SY_GetCurrMonth", [&] { b1->callFunction(QStringLiteral("SY_GetCurrMonth"), {QStringLiteral("02")}); }},
        {"SY_AreaTree of the head company", [&] { b1->callProcedure(QStringLiteral("SY_AreaTree"), {QStringLiteral("00"), QStringLiteral("b1"), 3}); }},
        {"SY_AreaTree", [&] { b1->callProcedure(QStringLiteral("SY_AreaTree"), {QStringLiteral("02"), 0}); }},
        {"SY_SubAreaTree", [&] { b1->callProcedure(QStringLiteral("SY_SubAreaTree"), {QStringLiteral("02"), 1}); }},
        {"SY_CompanyUserTree", [&] { b1->callProcedure(QStringLiteral("SY_CompanyUserTree"), {QStringLiteral("02")}); }},
        {"SY_SetUserPassword of another company's operator", [&] { b1->callProcedure(QStringLiteral("SY_SetUserPassword"), {QStringLiteral("b2"), QStringLiteral("x-1")}); }},
    };
    // Procedures and functions that are given a foreign company or operator must answer with an
    // error, not with an empty result.
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_TRUE(outcome(r.call).startsWith(QStringLiteral("auth:")));
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT CardNo FROM CM_Files WHERE CustID = 'C2'")).toString(), QStringLiteral("K2"));
    // Counts over all meters, so it covers M3 as well as b1's own M1.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM CM_Meters WHERE ParentNo <> '0'")).toInt(), 0);
    // The session's own company works.
    EXPECT_EQ(b1->execute(QStringLiteral("CM_Files.setCard"), {{QStringLiteral("cust"), QStringLiteral("C1")}}), 1);
    // Differs from the refused SY_AreaTree call only in the company, which shows that the argument
    // decides.
    EXPECT_EQ(b1->callProcedure(QStringLiteral("SY_AreaTree"), {QStringLiteral("01"), 0}).data.rows.size(), 1);
}

TEST(SecurityStored, ConnectionsMustLogInInTimeAndGuessesCountForTheirAddress) {
    TestDb db;
    server::ServerSettings settings;
    // The loop below pings about every 100 ms, so some fifteen pings fall within this time. If a
    // ping started the clock anew, the connection would never be closed.
    settings.loginIdleMs = 1500;
    test::TestServer server(db, settings);
    // Pings before login do not keep a connection.
    test::RawClient pinger(server.port());
    QElapsedTimer t;
    t.start();
    bool closed = false;
    // The 20 seconds only keep the test from hanging when the server doesn't close; in that case
    // closed stays false and both checks below fail.
    for (qint64 id = 1; t.elapsed() < 20000 && !closed; ++id) {
        pinger.sendPayload(test::requestPayload(id, QStringLiteral("ping")));
        const auto r = pinger.reply(2000);
        // Closed means no reply within two seconds, or a reply with the id 0, which can't answer a
        // ping because their ids start at 1.
        closed = !r.has_value() || r->id == 0;
        QThread::msleep(100);
    }
    EXPECT_TRUE(closed);
    EXPECT_LT(t.elapsed(), 15000);

    // Unknown codes tried in another workstation's name lock the address
    // they come from, not that workstation.
    auto guesser = server.connect();
    // Each try uses another code, nobody0, nobody1 and so on, so no single code collects the
    // failures. What the tries share is the address they come from and the workstation they claim.
    for (int i = 0; i < settings.maxLoginFailures; ++i)
        TestDb::login(*guesser, QStringLiteral("nobody%1").arg(i), QStringLiteral("x"), QStringLiteral("VICTIM-MAC"),
                      QStringLiteral("VICTIMPC"));
    // This login no longer names the victim's workstation and still gets 5, so the lock follows
    // the connection's address.
    EXPECT_EQ(TestDb::login(*guesser, QStringLiteral("nobody"), QStringLiteral("x")), QStringLiteral("5"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Client WHERE Disable = 1")).toInt(), 0);
    // Connects without the socket but names the very workstation the guesses claimed; the answer 0
    // shows that it wasn't locked along with the guesser.
    LocalConnection victim(db.location());
    EXPECT_EQ(TestDb::login(victim, QString::fromLatin1(TestDb::kAdminCode), QString::fromLatin1(TestDb::kAdminPassword),
                            QStringLiteral("VICTIM-MAC"), QStringLiteral("VICTIMPC")),
              QStringLiteral("0"));
}

TEST(SecurityStored, AReservedBillNumberIsItsCashiersUnlessOneMayActForOthers) {
    TestDb db;
    // All three hold 5003004, so that right can't explain a difference between them. Only boss
    // adds 5011003, and it decides whether another cashier's number may be touched.
    addOperator(db, QStringLiteral("c1"), QStringLiteral("00"), {5003004});
    addOperator(db, QStringLiteral("c2"), QStringLiteral("00"), {5003004});
    addOperator(db, QStringLiteral("boss"), QStringLiteral("00"), {5003004, 5011003});
    db.exec(QStringLiteral("INSERT INTO TM_BillDetail (ChargeID, BillType, CompCode, SumTotail) VALUES ('X1', 0, '00', 5)"));
    // The bill was just inserted and is the only one, so the highest RecNo is its key.
    const int recNo = db.scalar(QStringLiteral("SELECT MAX(RecNo) FROM TM_BillDetail")).toInt();
    auto c1 = session(db, QStringLiteral("c1"));
    auto c2 = session(db, QStringLiteral("c2"));
    auto boss = session(db, QStringLiteral("boss"));
    // The second argument, the cashier, is left empty in the calls of this test, so it is the
    // session that decides whose number 501 is.
    c1->callProcedure(QStringLiteral("TM_ReserveBillNo"), {QStringLiteral("X1"), QString(), 501, recNo, QString()});
    EXPECT_TRUE(outcome([&] { c2->callProcedure(QStringLiteral("TM_ReleaseBillNo"), {recNo, 501}); })
                    .startsWith(QStringLiteral("auth:")));
    EXPECT_TRUE(outcome([&] {
                    c2->callProcedure(QStringLiteral("TM_SetPrinted"), {QStringLiteral("X1"), QString(), 501, recNo, QString()});
                }).startsWith(QStringLiteral("auth:")));
    // A refused print must not leave the bill marked; it is read before c1 prints it for real.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Printed FROM TM_BillDetail WHERE RecNo = :r"), {{QStringLiteral("r"), recNo}}).toInt(), 0);
    // The right to act for other cashiers, or the cashier's own session.
    EXPECT_EQ(outcome([&] { boss->callProcedure(QStringLiteral("TM_ReleaseBillNo"), {recNo, 501}); }), QStringLiteral("ok"));
    // boss has just released 501, so c1 first reserves a new number for the same bill and then
    // prints with that one.
    c1->callProcedure(QStringLiteral("TM_ReserveBillNo"), {QStringLiteral("X1"), QString(), 502, recNo, QString()});
    EXPECT_EQ(outcome([&] {
                  c1->callProcedure(QStringLiteral("TM_SetPrinted"), {QStringLiteral("X1"), QString(), 502, recNo, QString()});
              }),
              QStringLiteral("ok"));
}
