// Guessing passwords: tries are counted per operator whatever workstation the
// client claims, a locked operator is refused everywhere until unlocked or
// the lock time passes, the three other methods that check a password count
// and lock the same way, and a storm of guesses neither blocks nor starves
// the others' logins.

#include "platform/appserver/client/LocalConnection.h"
#include "platform/appserver/core/Password.h"
#include "tests/support/TestDb.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <QDateTime>
#include <QSet>
#include <gtest/gtest.h>
#include <thread>

using namespace aq;
using aq::test::TestDb;

namespace {

const QString kPw = QStringLiteral("right-pw");

QString mac(int i) { return QStringLiteral("02-00-00-00-%1").arg(i, 5, 10, QLatin1Char('0')); }

class SecurityLogin : public ::testing::Test {
protected:
    void SetUp() override {
        settings.maxLoginFailures = 3;
        for (const char* code : {"clerk", "keeper"})
            addOperator(QString::fromLatin1(code));
        // keeper may unlock workstations (EnabledUser with credentials).
        db.exec(QStringLiteral("INSERT INTO SY_UserFunc (sufUserCode, sufFunCode) VALUES ('keeper', 1014)"));
    }
    void addOperator(const QString& code) {
        db.exec(QStringLiteral("INSERT INTO SY_Users (suUserCode, suUserName, suPassword, suComanyCode, suStates, "
                               "suChangePSWSelf, suCompanyLists) VALUES (:c, :c, :p, '00', 0, 1, '')"),
                {{QStringLiteral("c"), code}, {QStringLiteral("p"), server::hashPassword(kPw, true)}});
    }
    std::unique_ptr<LocalConnection> connect() { return std::make_unique<LocalConnection>(db.location(), settings); }
    QString login(ProviderConnection& c, const QString& code, const QString& pw, int workstation) {
        return TestDb::login(c, code, pw, mac(workstation), QStringLiteral("PC%1").arg(workstation));
    }

    TestDb db;
    server::ServerSettings settings;
};

} // namespace

TEST_F(SecurityLogin, ALockedOperatorIsRefusedOnEveryWorkstation) {
    auto c = connect();
    // A new workstation for every guess, as an attacker would claim.
    EXPECT_EQ(login(*c, QStringLiteral("clerk"), QStringLiteral("guess1"), 1), QStringLiteral("2"));
    EXPECT_EQ(login(*c, QStringLiteral("clerk"), QStringLiteral("guess2"), 2), QStringLiteral("2"));
    EXPECT_EQ(login(*c, QStringLiteral("clerk"), QStringLiteral("guess3"), 3), QStringLiteral("5"));
    EXPECT_EQ(login(*c, QStringLiteral("clerk"), kPw, 4), QStringLiteral("5"));
    EXPECT_EQ(login(*c, QStringLiteral("CLERK "), kPw, 5), QStringLiteral("5"));
    // Other operators are not touched.
    EXPECT_EQ(login(*c, QStringLiteral("keeper"), kPw, 6), QStringLiteral("0"));

    // The lock ends when its time has passed...
    db.exec(QStringLiteral("UPDATE SY_LoginFails SET LastTime = :t WHERE UserCode = 'clerk'"),
            {{QStringLiteral("t"), QDateTime::currentDateTime().addSecs(-settings.loginLockSecs - 1)}});
    auto d = connect();
    EXPECT_EQ(login(*d, QStringLiteral("clerk"), kPw, 7), QStringLiteral("0"));
    d.reset();

    // ...or when an administrator sets a new password.
    auto e = connect();
    for (int i = 0; i < settings.maxLoginFailures; ++i)
        login(*e, QStringLiteral("clerk"), QStringLiteral("again"), 10 + i);
    EXPECT_EQ(login(*e, QStringLiteral("clerk"), kPw, 20), QStringLiteral("5"));
    auto admin = connect();
    ASSERT_EQ(TestDb::loginAdmin(*admin), QStringLiteral("0"));
    admin->callProcedure(QStringLiteral("SY_SetUserPassword"), {QStringLiteral("clerk"), QStringLiteral("new-pw")});
    EXPECT_EQ(login(*e, QStringLiteral("clerk"), QStringLiteral("new-pw"), 21), QStringLiteral("0"));
    e.reset();

    // ...or when an operator with client management unlocks a workstation
    // where the operator failed.
    auto f = connect();
    for (int i = 0; i < settings.maxLoginFailures; ++i)
        login(*f, QStringLiteral("clerk"), QStringLiteral("again"), 40 + i);
    EXPECT_EQ(login(*f, QStringLiteral("clerk"), QStringLiteral("new-pw"), 50), QStringLiteral("5"));
    f->callMethod(QStringLiteral("EnabledUser"),
                  {QStringLiteral("127.0.0.1"), mac(41), QStringLiteral("PC41"), QStringLiteral("keeper"), kPw});
    EXPECT_EQ(login(*f, QStringLiteral("clerk"), QStringLiteral("new-pw"), 50), QStringLiteral("0"));
}

// A new operator's lockout with the shipped limits: three wrong passwords,
// a restart, two more. The operator's lock ends after its time, the
// workstation's does not, and the locked operator cannot unlock it; the
// command on the database's machine lets it back in and is logged.
TEST_F(SecurityLogin, TheUnlockCommandOnTheDatabaseMachineEndsALockout) {
    settings = server::ServerSettings{};
    ASSERT_EQ(settings.maxLoginFailures, 5);
    const QString here = QStringLiteral("PC1");
    {
        auto first = connect();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(login(*first, QStringLiteral("keeper"), QStringLiteral("typo"), 1), QStringLiteral("2"));
    }
    auto second = connect(); // the program started again
    EXPECT_EQ(login(*second, QStringLiteral("keeper"), QStringLiteral("typo"), 1), QStringLiteral("2"));
    EXPECT_EQ(login(*second, QStringLiteral("keeper"), QStringLiteral("typo"), 1), QStringLiteral("5"));
    EXPECT_EQ(login(*second, QStringLiteral("keeper"), kPw, 1), QStringLiteral("5"));
    EXPECT_THROW(second->callMethod(QStringLiteral("EnabledUser"),
                                    {QStringLiteral("127.0.0.1"), mac(1), here, QStringLiteral("keeper"), kPw}),
                 ServerError);
    // Sixteen minutes later the operator's lock is over, the workstation's is not.
    db.exec(QStringLiteral("UPDATE SY_LoginFails SET LastTime = :t"),
            {{QStringLiteral("t"), QDateTime::currentDateTime().addSecs(-16 * 60)}});
    EXPECT_EQ(login(*second, QStringLiteral("keeper"), kPw, 1), QStringLiteral("5"));
    // Another workstation that never failed is not touched by the command.
    db.exec(QStringLiteral("INSERT INTO SY_Client (SiteName, WorkIP, MacNo, Disable, clDesc) "
                           "VALUES ('LOCKEDBYHAND', '', '02-00-00-00-99999', 1, '')"));

    const auto unlock = [this](const QString& code) {
        QProcess p;
        p.start(QStringLiteral(AQ_SERVER_BIN), {QStringLiteral("--db"), db.location(), QStringLiteral("--unlock"), code});
        EXPECT_TRUE(p.waitForFinished(60000));
        return std::pair{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
    };
    const auto [refused, why] = unlock(QStringLiteral("nobody"));
    EXPECT_EQ(refused, 1);
    EXPECT_TRUE(why.contains(QStringLiteral("nobody"))) << why.toStdString();
    {
        // A wrong path is said, and no database is made there.
        QTemporaryDir empty;
        QProcess p;
        p.start(QStringLiteral(AQ_SERVER_BIN), {QStringLiteral("--db"), QStringLiteral("sqlite:") + empty.filePath(QStringLiteral("x.db")),
                                                QStringLiteral("--unlock"), QStringLiteral("keeper")});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_FALSE(QFile::exists(empty.filePath(QStringLiteral("x.db"))));
    }
    const auto [rc, out] = unlock(QStringLiteral("KEEPER"));
    EXPECT_EQ(rc, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(mac(1) + u'|' + here)) << out.toStdString();

    EXPECT_EQ(login(*second, QStringLiteral("keeper"), kPw, 1), QStringLiteral("0"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Disable FROM SY_Client WHERE SiteName = 'LOCKEDBYHAND'")).toInt(), 1);
    const QString logged = db.scalar(QStringLiteral("SELECT slDesc FROM SY_Logs WHERE slUserCode = 'keeper' "
                                                    "AND slFunCode = 1014"))
                               .toString();
    EXPECT_TRUE(logged.contains(QStringLiteral("--unlock"))) << logged.toStdString();
    EXPECT_TRUE(logged.contains(mac(1))) << logged.toStdString();
}

TEST_F(SecurityLogin, TheMethodsThatCheckPasswordsCountAndLockAlike) {
    const struct {
        const char* name;
        std::function<bool(ProviderConnection&, const QString& pw)> check; ///< true: the password was taken
    } methods[] = {
        {"ForceOffline",
         [](ProviderConnection& c, const QString& pw) {
             try {
                 c.callMethod(QStringLiteral("ForceOffline"),
                              {QStringLiteral("keeper"), pw, QStringLiteral("127.0.0.1"), QStringLiteral("PC9")});
                 return true;
             } catch (const ServerError&) {
                 return false;
             }
         }},
        {"EnabledUser",
         [](ProviderConnection& c, const QString& pw) {
             try {
                 c.callMethod(QStringLiteral("EnabledUser"), {QStringLiteral("127.0.0.1"), mac(1), QStringLiteral("PC1"),
                                                              QStringLiteral("keeper"), pw});
                 return true;
             } catch (const ServerError&) {
                 return false;
             }
         }},
        {"CheckUser",
         [](ProviderConnection& c, const QString& pw) {
             return !c.callMethod(QStringLiteral("CheckUser"), {QStringLiteral("keeper"), pw}).toString().isEmpty();
         }},
    };
    for (const auto& m : methods) {
        SCOPED_TRACE(m.name);
        db.exec(QStringLiteral("DELETE FROM SY_LoginFails"));
        db.exec(QStringLiteral("UPDATE SY_Client SET Disable = 0"));
        auto c = connect();
        // The workstation EnabledUser names, and a session for CheckUser.
        ASSERT_EQ(login(*c, QStringLiteral("clerk"), kPw, 1), QStringLiteral("0"));
        EXPECT_TRUE(m.check(*c, kPw));
        for (int i = 0; i < settings.maxLoginFailures; ++i)
            EXPECT_FALSE(m.check(*c, QStringLiteral("guess%1").arg(i)));
        // Locked: the right password is refused by the method and by a login.
        EXPECT_FALSE(m.check(*c, kPw));
        auto other = connect();
        EXPECT_EQ(login(*other, QStringLiteral("keeper"), kPw, 30), QStringLiteral("5"));
    }
}

TEST_F(SecurityLogin, AGuessingStormNeitherBlocksNorStarvesOtherLogins) {
    settings.maxLoginFailures = 1000; // the storm keeps hashing instead of hitting the lock
    settings.maxConcurrentHashes = 2;
    settings.maxConnectionsPerAddress = 64;
    test::TestServer server(db, settings);
    server::resetPeakConcurrentHashes();
    constexpr int kGuessers = 20;
    constexpr int kGuesses = 15;
    std::atomic<bool> done{false};
    std::atomic<int> guesses{0};
    std::vector<QString> errors(kGuessers + 1);
    std::vector<std::thread> storm;
    for (int g = 0; g < kGuessers; ++g) {
        storm.emplace_back([&, g] {
            try {
                auto c = server.connect();
                for (int i = 0; i < kGuesses && !done; ++i) {
                    const QString answer = TestDb::login(*c, g % 2 ? QStringLiteral("clerk") : QStringLiteral("nobody"),
                                                         QStringLiteral("guess"), mac(1000 + g * 100 + i),
                                                         QStringLiteral("G%1-%2").arg(g).arg(i));
                    if (answer != u"1" && answer != u"2")
                        errors[g] = QStringLiteral("guess answered ") + answer;
                    ++guesses;
                }
            } catch (const std::exception& e) {
                errors[g] = QString::fromUtf8(e.what());
            }
        });
    }
    int logins = 0;
    try {
        while (guesses < kGuessers * kGuesses / 2) {
            auto c = server.connect();
            EXPECT_EQ(login(*c, QStringLiteral("keeper"), kPw, 2), QStringLiteral("0"));
            c->callMethod(QStringLiteral("AddSysLogs"), {0, QStringLiteral("keeper"), QStringLiteral("1020"),
                                                        QStringLiteral("127.0.0.1"), QStringLiteral("PC2"),
                                                        QStringLiteral("logout")});
            ++logins;
        }
    } catch (const std::exception& e) {
        errors[kGuessers] = QString::fromUtf8(e.what());
    }
    done = true;
    for (auto& t : storm)
        t.join();
    for (const QString& e : errors)
        EXPECT_TRUE(e.isEmpty()) << qPrintable(e);
    EXPECT_GT(logins, 0);
    EXPECT_LE(server::peakConcurrentHashes(), 2);
}

TEST_F(SecurityLogin, HashesRunOutsideTransactionsSoWritersAreNotHeld) {
    // A hash held up by the gate must not hold a database lock meanwhile: a
    // write through another connection completes while a login waits.
    server::setMaxConcurrentHashes(1);
    std::atomic<bool> stop{false};
    std::thread hog([&] {
        while (!stop)
            server::verifyPassword(QStringLiteral("x"), server::hashPassword(QStringLiteral("x"), true));
    });
    auto b = connect();
    ASSERT_EQ(login(*b, QStringLiteral("keeper"), kPw, 2), QStringLiteral("0"));
    std::thread guessing([&] {
        auto a = connect(); // used on the thread that made it
        login(*a, QStringLiteral("clerk"), QStringLiteral("guess"), 1);
    });
    for (int i = 0; i < 20; ++i)
        b->callMethod(QStringLiteral("AddSysLogs"), {0, QStringLiteral("keeper"), QStringLiteral("1"),
                                                    QStringLiteral("127.0.0.1"), QStringLiteral("PC2"),
                                                    QStringLiteral("still writing")});
    stop = true;
    guessing.join();
    hog.join();
    server::setMaxConcurrentHashes(settings.maxConcurrentHashes);
    EXPECT_GE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SY_Logs WHERE slDesc = 'still writing'")).toInt(), 20);
}

// Five unknown codes lock the address they come from, for unknown codes
// only: the operators who work there still log in with their passwords, and
// a known code's wrong password still counts against that operator alone.
TEST_F(SecurityLogin, AnAddressLockedByUnknownCodesStillLetsItsOperatorsIn) {
    settings.maxLoginFailures = 5;
    test::TestServer server(db, settings);
    auto guesser = server.connect();
    for (int i = 0; i < settings.maxLoginFailures; ++i)
        EXPECT_EQ(login(*guesser, QStringLiteral("ghost%1").arg(i), QStringLiteral("x"), 100 + i),
                  i + 1 < settings.maxLoginFailures ? QStringLiteral("1") : QStringLiteral("5"));
    EXPECT_EQ(login(*guesser, QStringLiteral("ghost9"), QStringLiteral("x"), 200), QStringLiteral("5"));
    auto colleague = server.connect();
    EXPECT_EQ(login(*colleague, QStringLiteral("keeper"), QStringLiteral("wrong"), 201), QStringLiteral("2"));
    EXPECT_EQ(login(*colleague, QStringLiteral("clerk"), kPw, 202), QStringLiteral("0"));
    EXPECT_EQ(login(*guesser, QStringLiteral("keeper"), kPw, 203), QStringLiteral("0"));
    EXPECT_EQ(login(*guesser, QStringLiteral("ghost10"), QStringLiteral("x"), 204), QStringLiteral("5"));
}
