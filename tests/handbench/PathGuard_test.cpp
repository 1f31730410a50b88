// Names from the handheld and from the operator land only as entries of
// the folder they are meant for: separators of either system, "..", "."
// and absolute names are refused, and an existing entry that resolves
// elsewhere (a link) is refused as well.
#include "handbench/PathGuard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(PathGuard, OnlyPlainNamesAreEntries)
{
    // Dots are refused only when they are the whole name, so "..data" and "a..b" pass. The
    // backslash counts as a separator even where the system allows it in a file name, and an
    // embedded null is refused because a C string would end there.
    struct Case {
        QString name;
        bool plain;
    } cases[] = {
        {QStringLiteral("READ0301.DBF"), true},
        {QStringLiteral("抄表 数据.txt"), true},
        {QStringLiteral("..data"), true},
        {QStringLiteral("a..b"), true},
        {QString(), false},
        {QStringLiteral("."), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("..\\x"), false},
        {QStringLiteral("/etc/passwd"), false},
        {QStringLiteral("a/../../b"), false},
        {QStringLiteral("sub/file"), false},
        {QStringLiteral("C:\\x"), false},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(hb::isPlainName(c.name), c.plain);
    }
}

TEST(PathGuard, AnEntryMustResolveInsideTheFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("chosen"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Opened for writing and closed again just so that the file exists as a link target beside the
    // folder.
    QFile outside(dir.filePath(QStringLiteral("outside.txt")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    // The link itself is an entry of the folder under a plain name, so only resolving it shows
    // that it leads out.
    ASSERT_TRUE(QFile::link(outside.fileName(), QDir(folder).filePath(QStringLiteral("away"))));
    QFile inside(QDir(folder).filePath(QStringLiteral("here.txt")));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();
    ASSERT_TRUE(QFile::link(inside.fileName(), QDir(folder).filePath(QStringLiteral("near"))));
    // The target does not exist, so the link cannot be resolved. It must not be taken for a name
    // that is still free, since writing through it would create a file outside.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nothing")), QDir(folder).filePath(QStringLiteral("dangling"))));
    // Expected paths start from the canonical folder, as the temporary folder may itself be
    // reached through a link.
    const QString canonical = QDir(folder).canonicalPath();

    struct Case {
        const char* name;
        QString folder;
        // No value means refused. An accepted link gives its own path: "near" stays "/near" and
        // does not become "/here.txt". A name that does not exist yet is accepted, but a folder
        // that does not exist is not, and ".." in the folder argument is resolved.
        std::optional<QString> path;
    } cases[] = {
        {"new", folder, canonical + QStringLiteral("/new")},
        {"here.txt", folder, canonical + QStringLiteral("/here.txt")},
        {"near", folder, canonical + QStringLiteral("/near")},
        {"away", folder, std::nullopt},
        {"dangling", folder, std::nullopt},
        {"..\\x", folder, std::nullopt},
        {"/etc/passwd", folder, std::nullopt},
        {"a/../../b", folder, std::nullopt},
        {"new", dir.filePath(QStringLiteral("missing")), std::nullopt},
        {"x", folder + QStringLiteral("/../chosen/"), canonical + QStringLiteral("/x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hb::pathInFolder(c.folder, QString::fromUtf8(c.name)), c.path);
    }
}
