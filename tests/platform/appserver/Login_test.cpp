// Login answers, session binding and the calls around them, through the
// in-process connection (the socket path shares the same service; the
// server tests cover the wire).

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "tests/support/TestDb.h"

#include <QDateTime>
#include <gtest/gtest.h>

using aq::test::TestDb;

namespace {

// The enabled account that most tests log in with. The plain password has to be kept here because
// the table only receives the result of hashPassword.
const QString kClerk = QStringLiteral("clerk");
const QString kClerkPw = QStringLiteral("pw-clerk");

class Login : public ::testing::Test {
protected:
    // Runs before each test on a new fixture, so locks, sessions and log rows of one test cannot
    // reach the next. The failure limit is set before any connect() hands the settings on.
    void SetUp() override {
        settings.maxLoginFailures = 3;
        addOperator(kClerk, kClerkPw, false);
        addOperator(QStringLiteral("off"), QStringLiteral("pw-off"), true);
    }
    // Inserts an operator whose name equals its code. suStates 1 marks it disabled, which a login
    // with the right password answers with 3.
    void addOperator(const QString& code, const QString& password, bool disabled) {
        db.exec(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suComanyCode, suStates, "
                               "suChangePSWSelf, suCompanyLists) VALUES (:c, :c, :p, '00', :s, 1, '')"),
                {{QStringLiteral("c"), code},
                 {QStringLiteral("p"), aq::server::hashPassword(password, true)},
                 {QStringLiteral("s"), disabled ? 1 : 0}});
    }
    // Each call gives a separate connection to the same database. Two connections in one test
    // therefore stand for two clients that see each other's sessions.
    std::unique_ptr<aq::LocalConnection> connect() { return std::make_unique<aq::LocalConnection>(db.location(), settings); }

    TestDb db;
    aq::server::ServerSettings settings;
};

// The arguments of AddSysLogs go by position: user third from an unchanging 0 would break them, so
// keep the order 0, user, function code, address, computer name, text. The function code travels
// as text, while the log queries below compare slFunCode as a number.
QVariantList logArgs(const QString& user, const QString& fun, const QString& text) {
    return {0, user, fun, QStringLiteral("127.0.0.1"), QStringLiteral("TESTPC"), text};
}

} // namespace

TEST_F(Login, AnswersFollowTheirConditions) {
    auto c = connect();
    // The two rows for "off" fix the order of the checks: the password comes before the disabled
    // state, so only someone who knows the password learns that the account is disabled. The one
    // successful login stands last, which keeps the refused ones on a connection without a
    // session.
    const struct {
        const char* name;
        QString code;
        QString password;
        const char* answer;
    } cases[] = {
        {"unknown operator", QStringLiteral("nobody"), QStringLiteral("x"), "1"},
        {"illegal character", QStringLiteral("a'b"), QStringLiteral("x"), "1"},
        {"wrong password", kClerk, QStringLiteral("wrong"), "2"},
        {"disabled but wrong password says only wrong", QStringLiteral("off"), QStringLiteral("wrong"), "2"},
        {"disabled", QStringLiteral("off"), QStringLiteral("pw-off"), "3"},
        {"system has no password", QStringLiteral("system"), QString(), "2"},
        {"blanks and case ignored", QStringLiteral("  CLERK "), kClerkPw, "0"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // The row's index goes into the hardware address and the computer name: row 6 logs in as
        // 02-00-00-00-00-06 on PC6. With one shared workstation the failing rows would reach the
        // limit of 3, and later rows would answer 5 instead of their own code.
        EXPECT_EQ(TestDb::login(*c, t.code, t.password, QStringLiteral("02-00-00-00-00-0") + QString::number(&t - cases),
                                QStringLiteral("PC%1").arg(&t - cases)),
                  QString::fromLatin1(t.answer));
    }
}

TEST_F(Login, OldClientVersionIsRefused) {
    db.exec(QStringLiteral("UPDATE SY_Versions SET MinClientVersion = '1.10' WHERE RecNo = 1"));
    auto c = connect();
    // Versions are compared part by part as numbers: 9 is less than 10, so 1.9.5 is older than
    // 1.10. A comparison as text would rank "1.9.5" higher and let it in. The credentials are
    // right, so only the version can cause the refusal.
    EXPECT_EQ(TestDb::login(*c, kClerk, kClerkPw, QStringLiteral("m"), QStringLiteral("pc"), QStringLiteral("1.9.5")),
              QStringLiteral("4"));
    // The minimum itself is accepted.
    EXPECT_EQ(TestDb::login(*c, kClerk, kClerkPw, QStringLiteral("m"), QStringLiteral("pc"), QStringLiteral("1.10")),
              QStringLiteral("0"));
}

TEST_F(Login, FailuresLockTheWorkstationUntilAnAuthorisedUnlock) {
    auto c = connect();
    // Failures of any code count for the workstation.
    EXPECT_EQ(TestDb::login(*c, QStringLiteral("nobody1"), QStringLiteral("bad")), QStringLiteral("1"));
    EXPECT_EQ(TestDb::login(*c, QStringLiteral("nobody2"), QStringLiteral("bad")), QStringLiteral("1"));
    // The third failure reaches maxLoginFailures and already answers 5, although the operator is
    // as unknown as the two before.
    EXPECT_EQ(TestDb::login(*c, QStringLiteral("nobody3"), QStringLiteral("bad")), QStringLiteral("5"));
    // Locked: even the right password is refused from this workstation.
    EXPECT_EQ(TestDb::login(*c, kClerk, kClerkPw), QStringLiteral("5"));
    // The lock belongs to the workstation, not to the operator. This login also leaves the clerk
    // online on c, which the last check of the test relies on.
    EXPECT_EQ(TestDb::login(*c, kClerk, kClerkPw, QStringLiteral("other-mac"), QStringLiteral("OTHER")),
              QStringLiteral("0"));

    // This connection never gets a session. EnabledUser takes the credentials of the authorising
    // operator in the call itself, appended to the three values that name the workstation.
    auto d = connect();
    const QVariantList site{QStringLiteral("127.0.0.1"), QStringLiteral("02-00-00-00-00-01"), QStringLiteral("TESTPC")};
    // Without a session, without credentials or with an operator lacking the right: refused.
    EXPECT_THROW(d->callMethod(QStringLiteral("EnabledUser"), site), aq::ServerError);
    // The clerk's password is right here, so the refusal comes from the missing right; the next
    // call turns this round, with an operator who has the right but a bad password.
    EXPECT_THROW(d->callMethod(QStringLiteral("EnabledUser"), site + QVariantList{kClerk, kClerkPw}), aq::ServerError);
    EXPECT_THROW(d->callMethod(QStringLiteral("EnabledUser"),
                               site + QVariantList{QString::fromLatin1(TestDb::kAdminCode), QStringLiteral("bad")}),
                 aq::ServerError);
    d->callMethod(QStringLiteral("EnabledUser"),
                  site + QVariantList{QString::fromLatin1(TestDb::kAdminCode), QString::fromLatin1(TestDb::kAdminPassword)});
    // Answer 6 proves that the lock is gone, since a locked workstation answers 5 even to the
    // right password.
    EXPECT_EQ(TestDb::login(*d, kClerk, kClerkPw), QStringLiteral("6")); // the other login is still online
}

TEST_F(Login, AlreadyOnlineOnlyAfterThePasswordAndForceOfflineNeedsIt) {
    auto a = connect();
    auto b = connect();
    ASSERT_EQ(TestDb::login(*a, kClerk, kClerkPw), QStringLiteral("0"));
    // A wrong password answers 2, not 6, so a caller without the password does not learn that the
    // clerk is online.
    EXPECT_EQ(TestDb::login(*b, kClerk, QStringLiteral("bad")), QStringLiteral("2"));
    EXPECT_EQ(TestDb::login(*b, kClerk, kClerkPw), QStringLiteral("6"));

    // Both logins on b were refused, so it has no session; ForceOffline is authorised by the code
    // and password it carries.
    const QVariantList wrong{kClerk, QStringLiteral("bad"), QStringLiteral("127.0.0.1"), QStringLiteral("PC2")};
    EXPECT_THROW(b->callMethod(QStringLiteral("ForceOffline"), wrong), aq::ServerError);
    EXPECT_TRUE(a->callMethod(QStringLiteral("CheckOnlines"), {kClerk}).toBool());

    b->callMethod(QStringLiteral("ForceOffline"), {kClerk, kClerkPw, QStringLiteral("127.0.0.1"), QStringLiteral("PC2")});
    // Exactly one entry: the successful call logs under the operator it put offline, and the
    // refused one before it left no such entry.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Logs WHERE slFunCode = 1020 AND slUserCode = :u"),
                        {{QStringLiteral("u"), kClerk}})
                  .toInt(),
              1);
    EXPECT_FALSE(a->callMethod(QStringLiteral("CheckOnlines"), {kClerk}).toBool());
    // A connection whose session was ended gets ConnectionLost from a data call, while one that
    // never logged in gets a ServerError with code "session". CheckOnlines still answers on it.
    EXPECT_THROW(a->open(QStringLiteral("SY_Versions.type"), {}), aq::ConnectionLost);
    EXPECT_EQ(TestDb::login(*b, kClerk, kClerkPw), QStringLiteral("0"));
}

TEST_F(Login, ARefusedReLoginLeavesTheRunningSessionAsItWas) {
    auto a = connect();
    auto b = connect();
    ASSERT_EQ(TestDb::login(*a, kClerk, kClerkPw), QStringLiteral("0"));
    addOperator(QStringLiteral("second"), QStringLiteral("pw-second"), false);
    // The second operator logs in from a workstation of its own, so b's session shares neither
    // operator nor computer with a's.
    ASSERT_EQ(TestDb::login(*b, QStringLiteral("second"), QStringLiteral("pw-second"), QStringLiteral("02-00-00-00-00-02"),
                            QStringLiteral("PC2")),
              QStringLiteral("0"));
    // On a: a re-login as the operator online on b is refused, a wrong
    // password too; a's own session goes on.
    EXPECT_EQ(TestDb::login(*a, QStringLiteral("second"), QStringLiteral("pw-second")), QStringLiteral("6"));
    EXPECT_EQ(TestDb::login(*a, kClerk, QStringLiteral("bad")), QStringLiteral("2"));
    EXPECT_TRUE(a->callMethod(QStringLiteral("CheckOnlines"), {kClerk}).toBool());
    // CheckOnlines only shows that the operator is listed as online; this call shows that a's
    // connection is still bound to its session as well.
    EXPECT_NO_THROW(a->open(QStringLiteral("SY_Versions.type"), {}));
    // A re-login as the same operator replaces the session.
    EXPECT_EQ(TestDb::login(*a, kClerk, kClerkPw), QStringLiteral("0"));
    // The login above answers 0 and not 6 because the session in the way is a's own. One remaining
    // row shows that the old one was removed and not left beside the new one.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Online WHERE UserCode = :u"), {{QStringLiteral("u"), kClerk}})
                  .toInt(),
              1);
}

// LastSeen is set 5 seconds past the timeout: with a limit of 60 seconds the row would be 65
// seconds old. A row within the limit would make the login answer 6.
TEST_F(Login, StaleSessionDoesNotBlockALogin) {
    // What a crashed process leaves behind: a row nobody refreshes any more.
    db.exec(QStringLiteral("INSERT INTO SY_Online (SessionID, UserCode, LoginTime, LastSeen, ServerName) "
                           "VALUES ('gone', :u, :t, :t, 'elsewhere:211 pid 1')"),
            {{QStringLiteral("u"), kClerk},
             {QStringLiteral("t"), QDateTime::currentDateTime().addSecs(-settings.sessionTimeoutSecs - 5)}});
    auto b = connect();
    EXPECT_EQ(TestDb::login(*b, kClerk, kClerkPw), QStringLiteral("0"));
    // The login does not merely ignore the expired row, it deletes it.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Online WHERE SessionID = 'gone'")).toInt(), 0);
}

TEST_F(Login, EveryCallButLoginIsRefusedWithoutSession) {
    auto c = connect();
    // The lambdas only run in the loop below. Several pass empty or null arguments on purpose: the
    // answer must still be the missing session, not a complaint about the arguments.
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"open", [&] { c->open(QStringLiteral("SY_Versions.type"), {}); }},
        {"execute", [&] { c->execute(QStringLiteral("SY_Reports.saveBody"), {}); }},
        {"apply", [&] { c->applyUpdates(QStringLiteral("SY_Params"), {}, 0); }},
        {"procedure", [&] { c->callProcedure(QStringLiteral("SY_GetUserFuncList"), {kClerk}); }},
        {"function", [&] { c->callFunction(QStringLiteral("SY_GetCurrMonth"), {QStringLiteral("00")}); }},
        {"AddSysLogs", [&] { c->callMethod(QStringLiteral("AddSysLogs"), logArgs(kClerk, QStringLiteral("1"), {})); }},
        {"CheckUser", [&] { c->callMethod(QStringLiteral("CheckUser"), {kClerk, kClerkPw}); }},
        {"GetCustDatas", [&] { c->callMethod(QStringLiteral("GetCustDatas"), {QVariant(), QVariant(), QVariant()}); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        // EXPECT_THROW checks the type only, and the error code matters here too. A call that
        // returns is recorded as a failure, and the loop goes on with the next one.
        try {
            call();
            ADD_FAILURE() << "not refused";
        } catch (const aq::ServerError& e) {
            EXPECT_EQ(e.code(), QStringLiteral("session"));
        }
    }
    // CheckOnlines answers without a session instead of throwing; nobody has logged in, so it says
    // false.
    EXPECT_FALSE(c->callMethod(QStringLiteral("CheckOnlines"), {kClerk}).toBool());
}

TEST_F(Login, LogoutEntryEndsOnlyTheOwnSession) {
    auto c = connect();
    ASSERT_EQ(TestDb::login(*c, kClerk, kClerkPw), QStringLiteral("0"));
    EXPECT_TRUE(c->callMethod(QStringLiteral("CheckOnlines"), {kClerk}).toBool());
    // The entry about a replaced operator only logs.
    c->callMethod(QStringLiteral("AddSysLogs"), logArgs(QStringLiteral("someone"), QStringLiteral("1020"), QStringLiteral("x")));
    EXPECT_TRUE(c->callMethod(QStringLiteral("CheckOnlines"), {kClerk}).toBool());
    // CheckUser reports a match by returning the operator's code and a mismatch by an empty
    // string. It does not throw on a bad password, and the session goes on.
    EXPECT_EQ(c->callMethod(QStringLiteral("CheckUser"), {kClerk, kClerkPw}).toString(), kClerk);
    EXPECT_EQ(c->callMethod(QStringLiteral("CheckUser"), {kClerk, QStringLiteral("bad")}).toString(), QString());
    EXPECT_TRUE(c->callMethod(QStringLiteral("SynchOAUsers"), {}).toBool());

    // There is no separate logout call: the log entry with code 1020 for the own operator is what
    // ends the session.
    c->callMethod(QStringLiteral("AddSysLogs"), logArgs(kClerk, QStringLiteral("1020"), QStringLiteral("成功退出系统!")));
    EXPECT_FALSE(c->callMethod(QStringLiteral("CheckOnlines"), {kClerk}).toBool());
    // Both entries are the session's operator's (whatever name the client
    // gives); the newest is the logout.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT slDesc FROM SY_Logs WHERE slFunCode = 1020 AND slUserCode = :u "
                                       "ORDER BY slLogID DESC LIMIT 1"),
                        {{QStringLiteral("u"), kClerk}})
                  .toString(),
              QStringLiteral("成功退出系统!"));
    EXPECT_THROW(c->open(QStringLiteral("SY_Versions.type"), {}), aq::ConnectionLost);
}

TEST_F(Login, StoredPasswordNeverTravels) {
    auto c = connect();
    ASSERT_EQ(TestDb::loginAdmin(*c), QStringLiteral("0"));
    // No statement a client may run reads it (every one is checked by the
    // catalogue tests); the operator lists come without it.
    for (const char* statement : {"V_Users", "V_Users.enabled", "Cache.SY_Users"}) {
        SCOPED_TRACE(statement);
        const aq::DataPacket p = c->open(QString::fromLatin1(statement), {});
        // Without rows the field check would prove little, so an empty answer stops the test.
        ASSERT_FALSE(p.rows.isEmpty());
        // Names are compared in lower case because PostgreSQL folds unquoted column names, so
        // suPassword may arrive as supassword.
        for (const aq::FieldDef& f : p.fields)
            EXPECT_NE(f.name.toLower(), QStringLiteral("supassword"));
    }
    // Password changes go through the hashing procedure; the new one works.
    c->callProcedure(QStringLiteral("SY_SetUserPassword"), {kClerk, QStringLiteral("new-pw")});
    // A new connection has to pass the full password check, so this succeeds only if the procedure
    // stored the password in the form that login expects.
    auto d = connect();
    EXPECT_EQ(TestDb::login(*d, kClerk, QStringLiteral("new-pw")), QStringLiteral("0"));
}
