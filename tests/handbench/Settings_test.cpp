// Handbench's settings in hclink.ini: the folder, the language, systool and
// the one-byte auto_refresh structure, read and written beside whatever else
// the file holds.
#include "handbench/Settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using hb::HandbenchSettings;

namespace {

// Written without text mode, so line ends reach the disk as given. The file is closed when f goes
// out of scope, before the caller opens the path.
QString writeIni(const QTemporaryDir& dir, const QByteArray& text)
{
    const QString path = dir.filePath(QStringLiteral("hclink.ini"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

} // namespace

TEST(Settings, ReadsTheInfoSectionAsTheLibraryDoes)
{
    // auto_refresh holds one data byte and a checksum byte: 0101 is the value 1 with checksum 1,
    // 0102 fails the checksum and 01 lacks it; both count as 0. systool is passed on as a number,
    // so 2 stays 2.
    struct Case {
        const char* name;
        QByteArray ini;
        QString folder;
        bool english;
        int systool;
        int autoRefresh;
    } cases[] = {
        {"empty file", "", QStringLiteral("/fallback"), false, 0, 0},
        {"upper-case section, trailing separator", "[INFO]\nPath=/data/pc/\nlanguage=english\nsystool=1\nauto_refresh=0101\n",
         QStringLiteral("/data/pc"), true, 1, 1},
        {"language in another case is Chinese", "[Info]\nlanguage=English\n", QStringLiteral("/fallback"), false, 0, 0},
        {"the root stays the root", "[Info]\nPath=/\n", QStringLiteral("/"), false, 0, 0},
        {"a wrong checksum is no value", "[Info]\nauto_refresh=0102\n", QStringLiteral("/fallback"), false, 0, 0},
        {"a wrong length is no value", "[Info]\nauto_refresh=01\n", QStringLiteral("/fallback"), false, 0, 0},
        {"systool 2 is not 1", "[Info]\nsystool=2\nauto_refresh=0000\n", QStringLiteral("/fallback"), false, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        HandbenchSettings s(writeIni(dir, c.ini));
        // The fallback is used when Path is missing. A trailing separator is dropped, except for
        // "/" itself, which would otherwise become empty.
        EXPECT_EQ(s.pcFolder(QStringLiteral("/fallback")), c.folder);
        EXPECT_EQ(s.english(), c.english);
        EXPECT_EQ(s.systool(), c.systool);
        EXPECT_EQ(s.autoRefresh(), c.autoRefresh);
    }
}

TEST(Settings, WritesKeepTheLibrarysKeys)
{
    QTemporaryDir dir;
    // Carriage returns, an upper-case section name, a foreign key and a second section: all of
    // these have to survive the writes.
    const QString path = writeIni(dir, "[INFO]\r\nadapttime=500\r\nlanguage=chinese\r\n[Ports]\r\nCOM1=/dev/ttyUSB0\r\n");
    HandbenchSettings s(path);
    ASSERT_TRUE(s.writeLanguage(true));
    ASSERT_TRUE(s.writeOnClose(QStringLiteral("/home/reader/tasks"), 1));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // A key that exists is replaced where it stands; new ones are added at the end of their
    // section, ahead of [Ports], and take over the file's line ends.
    EXPECT_EQ(text, QByteArray("[INFO]\r\nadapttime=500\r\nlanguage=english\r\nPath=/home/reader/tasks/\r\n"
                               "auto_refresh=0101\r\n[Ports]\r\nCOM1=/dev/ttyUSB0\r\n"));
    // The path is stored with a trailing separator, and reading takes it off again.
    EXPECT_EQ(s.pcFolder({}), QStringLiteral("/home/reader/tasks"));
    EXPECT_TRUE(s.english());
    EXPECT_EQ(s.autoRefresh(), 1);
}

TEST(Settings, ProfileStructures)
{
    EXPECT_EQ(HandbenchSettings::structText(QByteArray(1, '\x01')), QStringLiteral("0101"));
    // The checksum is the low byte of the sum: FF + 02 = 101 in hex, which leaves 01.
    EXPECT_EQ(HandbenchSettings::structText(QByteArray("\xFF\x02", 2)), QStringLiteral("FF0201"));
    // The size counts data bytes without the checksum: 2 here for six digits.
    EXPECT_EQ(HandbenchSettings::parseStruct(QStringLiteral("FF0201"), 2), QByteArray("\xFF\x02", 2));
    EXPECT_EQ(HandbenchSettings::parseStruct(QStringLiteral("ff0201"), 2), QByteArray("\xFF\x02", 2));
    // G is not a hex digit, so the text gives no value, not a zero.
    EXPECT_FALSE(HandbenchSettings::parseStruct(QStringLiteral("0G01"), 1));
}
