/*
 * Checks an INI reader and writer by comparing the file byte for byte after each change. Reads
 * find sections and keys without regard to case and fall back to a default; writes change only the
 * lines concerned and keep comments, order, line endings and unreadable bytes. Names and values
 * that would break the line structure are refused before the file is touched. Several objects may
 * work on one path at once, in one thread or two, so each must see what the others wrote and must
 * not undo it.
 */
#include "platform/common/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace aq;
using namespace Qt::StringLiterals;

// Each test gets a new fixture and so an empty folder of its own; the file is absent until put or
// an IniFile writes it. dir has to be declared before path, whose initial value is built from it.
class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(u"Aquabill.ini"_s);

    // A failed ASSERT in here leaves only this helper, and the calling test runs on.
    void put(const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A missing file and an empty one both give an empty array, so tests that care about existence
    // ask QFile::exists.
    QByteArray get() const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(IniFileTest, MissingFileReadsEveryDefaultAndIsNotCreated) {
    IniFile ini(path);
    EXPECT_EQ(ini.readString(u"ServerObj", u"serverName", u"127.0.0.1"_s), u"127.0.0.1");
    EXPECT_EQ(ini.readInteger(u"ServerObj", u"serverPort", 211), 211);
    EXPECT_TRUE(ini.readBool(u"screen", u"isPos", true));
    EXPECT_EQ(ini.readFloat(u"x", u"y", 2.5), 2.5);
    EXPECT_TRUE(ini.sections().isEmpty());
    EXPECT_FALSE(ini.sectionExists(u"Login"));
    // Removing what isn't there counts as success and must not create the file.
    EXPECT_TRUE(ini.eraseSection(u"Login"));
    EXPECT_TRUE(ini.deleteKey(u"Login", u"Password"));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(ini.errorString().isEmpty());
}

TEST_F(IniFileTest, NamesCompareWithoutCase) {
    put("[HT]\ndownPath=/ht/down/\n[BankParam_01]\nEndFlag=合计\n");
    IniFile ini(path);
    EXPECT_EQ(ini.readString(u"ht", u"DownPath"), u"/ht/down/");
    EXPECT_EQ(ini.readString(u"bankparam_01", u"ENDFLAG"), u"合计");
    EXPECT_TRUE(ini.valueExists(u"Ht", u"DOWNPATH"));
    ASSERT_TRUE(ini.writeString(u"ht", u"DOWNPATH", u"/new/"_s));
    // One key, spelt as before; no second section.
    EXPECT_EQ(get(), QByteArray("[HT]\ndownPath=/new/\n[BankParam_01]\nEndFlag=合计\n"));
    // Sections are listed in file order with the file's own spelling, not the one used in the
    // calls.
    EXPECT_EQ(ini.sections(), (QStringList{u"HT"_s, u"BankParam_01"_s}));
}

TEST_F(IniFileTest, TypedReadsFallBackToTheDefaultOnUnreadableText) {
    put("[s]\nn=42\nneg= -7 \nhex=0x1F\nbad=12abc\nhuge=99999999999\nempty=\n"
        "t=true\nf=FALSE\none=1\nzero=0\ntwo=2\nword=yes\nd=3.25\n");
    IniFile ini(path);
    struct IntCase {
        const char16_t* key;
        int want;
    } ints[] = {{u"n", 42}, {u"neg", -7}, {u"hex", 31}, {u"bad", -1}, {u"huge", -1}, {u"empty", -1}, {u"none", -1}};
    // The whole text has to be a number that fits an int: "12abc" and 99999999999 both give the
    // default of -1, while hexadecimal and surrounding spaces are accepted.
    for (const auto& c : ints) {
        SCOPED_TRACE(QString::fromUtf16(c.key).toStdString());
        EXPECT_EQ(ini.readInteger(u"s", QStringView(c.key), -1), c.want);
    }
    // Each readable row has a default opposite to the expected value, so the default can't pass
    // for a real read. Any non-zero number is true, and "yes" is not understood, so it returns
    // whichever default was given.
    struct BoolCase {
        const char16_t* key;
        bool def;
        bool want;
    } bools[] = {{u"t", false, true}, {u"f", true, false}, {u"one", false, true}, {u"zero", true, false},
                 {u"two", false, true}, {u"word", true, true}, {u"word", false, false}, {u"none", true, true}};
    for (const auto& c : bools) {
        SCOPED_TRACE(QString::fromUtf16(c.key).toStdString());
        EXPECT_EQ(ini.readBool(u"s", QStringView(c.key), c.def), c.want);
    }
    EXPECT_EQ(ini.readFloat(u"s", u"d", 0), 3.25);
    EXPECT_EQ(ini.readFloat(u"s", u"bad", 1.5), 1.5);
    EXPECT_EQ(ini.readString(u"s", u"empty", u"def"_s), u""); // present but empty is not missing
}

TEST_F(IniFileTest, WritingKeepsOtherSectionsCommentsAndOrder) {
    const QByteArray before = "; workstation settings\r\n[ServerObj]\r\nserverName = 10.0.0.1 \r\n"
                              "; port of the server\r\nserverPort=211\r\n\r\n[Login]\r\nUserCode=admin\r\n"
                              "garbage line\r\n[HT]\r\nmType=1\r\n";
    put(before);
    IniFile ini(path);
    ASSERT_TRUE(ini.writeInteger(u"serverobj", u"serverPort", 300));
    // A new key goes right after the section's last key, here ahead of the garbage line, and takes
    // the file's CRLF ending. A missing section is added at the end of the file.
    ASSERT_TRUE(ini.writeBool(u"Login", u"SavePSW", true));
    ASSERT_TRUE(ini.writeString(u"screen", u"Port", u"/dev/ttyS0"_s));
    EXPECT_EQ(get(), QByteArray("; workstation settings\r\n[ServerObj]\r\nserverName = 10.0.0.1 \r\n"
                                "; port of the server\r\nserverPort=300\r\n\r\n[Login]\r\nUserCode=admin\r\n"
                                "SavePSW=1\r\ngarbage line\r\n[HT]\r\nmType=1\r\n[screen]\r\nPort=/dev/ttyS0\r\n"));
    EXPECT_EQ(ini.readString(u"ServerObj", u"serverName"), u"10.0.0.1");

    // Undoing the three writes must restore the original bytes exactly, including the spaces
    // around the serverName value.
    ASSERT_TRUE(ini.deleteKey(u"login", u"savepsw"));
    ASSERT_TRUE(ini.writeInteger(u"serverobj", u"serverPort", 211));
    ASSERT_TRUE(ini.eraseSection(u"SCREEN"));
    EXPECT_EQ(get(), before);
}

TEST_F(IniFileTest, WriteSectionReplacesOneSectionWhole) {
    put("[A]\nx=1\n[Grid.g1]\nold=1\n; gone with the section\n[B]\ny=2\n[grid.G1]\ndup=1\n");
    IniFile ini(path);
    // The new section takes the place of the first match. The later [grid.G1] is the same name in
    // another case, so it goes too; left in place, it would keep the old dup key alive. A value
    // with outer spaces is written in quotes so that they survive reading.
    ASSERT_TRUE(ini.writeSection(u"Grid.g1", {{u"k1"_s, u"v1"_s}, {u"k2"_s, u"  padded "_s}}));
    EXPECT_EQ(get(), QByteArray("[A]\nx=1\n[Grid.g1]\nk1=v1\nk2=\"  padded \"\n[B]\ny=2\n"));
    EXPECT_EQ(ini.readString(u"grid.g1", u"k2"), u"  padded ");
    ASSERT_TRUE(ini.writeSection(u"New", {}));
    EXPECT_TRUE(get().endsWith("[New]\n"));
    // A bad key or value anywhere refuses the whole section.
    const QByteArray before = get();
    // The first pair is valid, so the unchanged file shows that all pairs are checked before
    // anything is written.
    EXPECT_FALSE(ini.writeSection(u"A", {{u"ok"_s, u"1"_s}, {u"bad=key"_s, u"2"_s}}));
    EXPECT_FALSE(ini.writeSection(u"A", {{u"ok"_s, u"line\nbreak"_s}}));
    EXPECT_EQ(get(), before);
}

TEST_F(IniFileTest, ValuesReadBackExactlyAsWritten) {
    IniFile ini(path);
    // Reading trims spaces and strips the quotes added on writing, so values that already have
    // outer spaces or quotes of their own are the ones most easily altered. The marks ; # = and [
    // must count as plain text inside a value.
    for (const QString& v : {u"  padded  "_s, u"\"quoted\""_s, u"'single'"_s, u"a=b;c#d"_s, u"合计"_s, u""_s, u"[x]"_s}) {
        SCOPED_TRACE(v.toStdString());
        ASSERT_TRUE(ini.writeString(u"s", u"k", v));
        // A second object does the reading, so the value has to come from the file and not from
        // the writer's memory.
        EXPECT_EQ(IniFile(path).readString(u"s", u"k"), v);
    }
    EXPECT_EQ(ini.keys(u"S"), QStringList{u"k"_s});
}

TEST_F(IniFileTest, RefusesNamesAndValuesThatWouldForgeLines) {
    put("[Login]\nUserCode=admin\n");
    IniFile ini(path);
    // A line break in a value would start a new line that later reads as a section or key of its
    // own. An = in a key would move the point where the line is split, and a ] in a section name
    // would end the header early. Blank names and a NUL character are refused as well.
    struct Case {
        QString section, key, value;
    } cases[] = {
        {u"Login"_s, u"UserCode"_s, u"x\n[Update]\nUpdateURL=http://evil"_s},
        {u"Login"_s, u"UserCode"_s, u"x\ry"_s},
        {u"Login"_s, u"a=b"_s, u"v"_s},
        {u"Login"_s, u"[Update]"_s, u"v"_s},
        {u"Log]in"_s, u"k"_s, u"v"_s},
        {u""_s, u"k"_s, u"v"_s},
        {u"Login"_s, u" "_s, u"v"_s},
        {u"Login"_s, u"k"_s, u"a"_s + QChar(0) + u"b"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.section + u'|' + c.key + u'|' + c.value).toStdString());
        EXPECT_FALSE(ini.writeString(c.section, c.key, c.value));
        EXPECT_FALSE(ini.errorString().isEmpty());
    }
    EXPECT_EQ(get(), QByteArray("[Login]\nUserCode=admin\n"));
}

TEST_F(IniFileTest, DamagedFileStillReadsAndKeepsItsBytes) {
    const QByteArray bom = "\xEF\xBB\xBF";
    const QByteArray legacy = "Name=\xBA\xCF\xBC\xC6"; // GBK bytes, not UTF-8
    // The sample mixes a byte order mark, bytes that aren't UTF-8, a header with no closing
    // bracket, a line without =, a line without a key and a last line with no line break.
    put(bom + "[A]\n" + legacy + "\n[broken\nx\n=novalue\nk=v\n[B]\nk=2");
    IniFile ini(path);
    // "[broken" opens no section, so k still belongs to A.
    EXPECT_EQ(ini.readString(u"A", u"k"), u"v");
    EXPECT_EQ(ini.readInteger(u"B", u"k", 0), 2);
    EXPECT_TRUE(ini.valueExists(u"A", u"Name"));
    ASSERT_TRUE(ini.writeString(u"B", u"k", u"3"_s));
    // Only B's line may differ, apart from the line break the write adds at the end. Decoding and
    // re-encoding the whole file would have damaged the GBK bytes.
    EXPECT_EQ(get(), bom + "[A]\n" + legacy + "\n[broken\nx\n=novalue\nk=v\n[B]\nk=3\n");
}

TEST_F(IniFileTest, TwoObjectsSeeEachOthersWrites) {
    IniFile a(path), b(path);
    EXPECT_EQ(b.readInteger(u"s", u"n", 0), 0);
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(a.writeInteger(u"s", u"n", i));
        // b has already read the file, so it must notice the change rather than answer from what
        // it loaded before. Its own write must then start from the current contents, or it would
        // put back the old n.
        EXPECT_EQ(b.readInteger(u"s", u"n", 0), i);
        ASSERT_TRUE(b.writeInteger(u"s", u"m", i));
        EXPECT_EQ(a.readInteger(u"s", u"m", 0), i);
    }
    // A change made outside (another process, an editor) is seen too.
    put("[s]\nn=99\n");
    EXPECT_EQ(a.readInteger(u"s", u"n", 0), 99);
    // put replaced the whole file, so m must vanish and not live on in an object's memory.
    EXPECT_FALSE(a.valueExists(u"s", u"m"));
}

TEST_F(IniFileTest, ConcurrentWritersLoseNoKey) {
    constexpr int kWrites = 40;
    // Each thread has its own IniFile, so nothing in memory guards the file. Reading, changing and
    // writing it back must be one step under a lock shared through the path; otherwise one thread
    // would overwrite a key the other had just added.
    auto writer = [this](int id) {
        IniFile ini(path);
        for (int i = 0; i < kWrites; ++i)
            EXPECT_TRUE(ini.writeInteger(u"s", QStringLiteral("w%1_%2").arg(id).arg(i), i));
    };
    std::thread a(writer, 0), b(writer, 1);
    a.join();
    b.join();
    IniFile ini(path);
    // Two writers with 40 different keys each must leave all 80.
    EXPECT_EQ(ini.keys(u"s").size(), 2 * kWrites);
    EXPECT_EQ(ini.readInteger(u"s", u"w1_39", -1), 39);
    // No lock file may stay behind once both writers have finished.
    EXPECT_FALSE(QFile::exists(path + u".lock"_s));
}

TEST_F(IniFileTest, WriteFailureIsReportedAndLeavesTheFile) {
    // A missing parent folder isn't created; the write just fails.
    EXPECT_FALSE(IniFile(dir.filePath(u"no/such/dir/x.ini"_s)).writeInteger(u"s", u"n", 1));
    IniFile onFolder(dir.path());
    EXPECT_FALSE(onFolder.writeInteger(u"s", u"n", 1));
    EXPECT_FALSE(onFolder.errorString().isEmpty());
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    put("[s]\nn=1\n");
    // Mode 0500 still allows listing and reading, but no entry can be created in the folder. The
    // file's own permissions are unchanged, so the failure comes from the folder alone.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0500), 0);
    IniFile ini(path);
    EXPECT_FALSE(ini.writeInteger(u"s", u"n", 2));
    EXPECT_FALSE(ini.errorString().isEmpty());
    ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
    EXPECT_EQ(get(), QByteArray("[s]\nn=1\n"));
}
