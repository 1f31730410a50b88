// One Handbench per user: a second start of the program hands over to the
// first and ends at once; the first keeps running as it was.
#include "handbench/SingleInstance.h"
#include "tests/handbench/HandheldFixture.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using hbtest::waitUntil;

namespace {

// The program's surroundings: its own runtime folder, settings folder and
// home, and no handheld on any port.
QProcessEnvironment programEnvironment(const QString& root)
{
    // Starts from the real environment, so that the program still finds its libraries, and
    // replaces only what could reach the user's session.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Must be the same folder that runtimeFolder() makes, or the program would look for the lock
    // in a different place from the test.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
    env.insert(QStringLiteral("AQ_LINK_PROFILE_DIR"), root);
    env.insert(QStringLiteral("HOME"), root);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The port variables point to a path that does not exist, so a device plugged into the test
    // machine is not opened.
    for (int i = 1; i <= 4; ++i)
        env.insert(QStringLiteral("AQ_LINK_COM%1").arg(i), QStringLiteral("/nonexistent/tty"));
    return env;
}

QString runtimeFolder(const QTemporaryDir& dir)
{
    const QString run = dir.filePath(QStringLiteral("run"));
    QDir().mkpath(run);
    // A runtime folder must be open to its owner alone. Qt warns on standard error about other
    // permissions, which would upset the check that the second start is silent.
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return run;
}

} // namespace

TEST(SingleInstance, OnlyTheFirstHoldsTheLock)
{
    QTemporaryDir dir;
    hb::SingleInstance first(dir.path());
    ASSERT_TRUE(first.acquire());
    EXPECT_TRUE(QFile::exists(first.lockPath()));
    EXPECT_TRUE(QFile::exists(first.socketPath()));
    // Uses the same folder while first is still alive and holding the lock; both objects live in
    // one process.
    hb::SingleInstance second(dir.path());
    EXPECT_FALSE(second.acquire());
}

TEST(SingleInstance, ASecondStartOfTheProgramHandsOverToTheFirstInstance)
{
    QTemporaryDir dir;
    const QString run = runtimeFolder(dir);
    // The test itself plays the first instance, so it can count the hand-overs.
    hb::SingleInstance first(run);
    ASSERT_TRUE(first.acquire());
    QProcess second;
    second.setProcessEnvironment(programEnvironment(dir.path()));
    second.start(QStringLiteral(HANDBENCH_EXE), {});
    // Waits by polling and not with waitForFinished(), since this same thread holds the first
    // instance and has to answer the program it is waiting for.
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 30000))
        << "a second start opened a window";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.handOvers(), 1);
    EXPECT_TRUE(second.readAllStandardError().isEmpty()) << "silently";
}

TEST(SingleInstance, TwoStartsOfTheProgramLeaveTheFirstRunning)
{
    QTemporaryDir dir;
    const QString run = runtimeFolder(dir);
    // Never acquires the lock; it only tells where the program's socket will appear.
    hb::SingleInstance probe(run);
    QProcess first;
    first.setProcessEnvironment(programEnvironment(dir.path()));
    first.start(QStringLiteral(HANDBENCH_EXE), {});
    ASSERT_TRUE(first.waitForStarted());
    // The socket shows that the first program has taken its place. Without this wait the second
    // could get there before it.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(probe.socketPath()); }, 30000));

    QProcess second;
    second.setProcessEnvironment(programEnvironment(dir.path()));
    second.start(QStringLiteral(HANDBENCH_EXE), {});
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running) << "the first copy keeps running";
    QByteArray said;
    EXPECT_TRUE(waitUntil(
        [&] {
            // Output arrives in pieces and reading removes it from the buffer, so the pieces are
            // collected until the words are complete.
            said += first.readAllStandardError();
            return said.contains("handed over");
        },
        10000))
        << said.toStdString();
    // The program would run on by itself. Waiting for its end makes sure that it is gone before
    // its folder is deleted.
    first.kill();
    first.waitForFinished();
}
