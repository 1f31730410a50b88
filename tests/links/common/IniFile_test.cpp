/*
 * Checks how ini text is read and rewritten, how port numbers become device paths, and how profile
 * names become full paths. The write test works on a real file in a folder of its own and removes
 * it at the end. The port and profile tests change environment variables and the port table, which
 * the whole process shares, so they clear them again for the tests that follow.
 */
#include "links/common/IniFile.h"
#include "links/common/PortMap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace aq::link;

namespace {
// The process id keeps test processes running side by side apart. Calls within one process get the
// same folder, so a test that uses it has to remove it.
std::string tempDir()
{
    const char *base = std::getenv("AQ_TEST_TMP");
    std::filesystem::path p = std::filesystem::path(base ? base : "/tmp") / ("inifile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p.string();
}
std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
} // namespace

TEST(IniFile, ReadsWithProfileSemantics)
{
    IniFile f = IniFile::fromText("; comment\r\n[Info]\r\nLanguage = English \r\nempty=\r\nquoted=\"a b\"\r\n"
                                  "adapttime=120ms\r\nbad=abc\r\nlanguage=second\r\n[Other]\r\nx=1\r\n[INFO]\r\nz=9\r\n");
    struct Case {
        const char *section, *key, *expected;
    } cases[] = {
        {"INFO", "LANGUAGE", "English"},  // case-insensitive, trimmed, first key wins
        {"info", "empty", ""},
        {"Info", "quoted", "a b"},
        {"Info", "x", "dflt"},            // key of another section
        {"Info", "z", "dflt"},            // the first matching section wins
        {"nosuch", "x", "dflt"},
        {"other", "X", "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(f.getString(c.section, c.key, "dflt"), c.expected);
    }
    // Digits are read up to the first other character, so "120ms" gives 120 and "abc" gives 0. The
    // default of 50 is used only when the key is missing.
    EXPECT_EQ(f.getInt("info", "adapttime", 50), 120);
    EXPECT_EQ(f.getInt("info", "bad", 50), 0);
    EXPECT_EQ(f.getInt("info", "missing", 50), 50);
    // The list keeps the file's order and spelling, with the repeated key included; z of the
    // second [INFO] section is not merged in.
    EXPECT_EQ(f.keys("info"), (std::vector<std::string>{"Language", "empty", "quoted", "adapttime", "bad", "language"}));
}

TEST(IniFile, WritingKeepsTheRestAndIsAtomic)
{
    std::string dir = tempDir();
    std::string path = dir + "/hclink.ini";
    const std::string original = "; keep me\r\n[Info]\r\nLanguage=chinese\r\n\r\n[chinese_dllmsg]\r\nMsg0=ok\r\n";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // first write reads it.
    std::ofstream(path, std::ios::binary) << original;

    // Names match without regard to case, but the file's own spelling stays and only the value
    // changes.
    ASSERT_EQ(iniWriteString(path, "INFO", "language", "english"), LinkResult::Ok);
    // A new key goes behind the section's last entry, ahead of the blank line that parts it from
    // the next section.
    ASSERT_EQ(iniWriteString(path, "info", "authority", "1"), LinkResult::Ok);
    ASSERT_EQ(iniWriteString(path, "New", "k", "v"), LinkResult::Ok);
    EXPECT_EQ(readAll(path), "; keep me\r\n[Info]\r\nLanguage=english\r\nauthority=1\r\n\r\n"
                             "[chinese_dllmsg]\r\nMsg0=ok\r\n\r\n[New]\r\nk=v\r\n");
    EXPECT_EQ(iniReadString(path, "info", "AUTHORITY"), "1");
    EXPECT_EQ(iniReadString(dir + "/missing.ini", "info", "x", "d"), "d");
    // Nothing but the file itself is left in the folder.
    int files = 0;
    for (auto &e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
    std::filesystem::remove_all(dir);
}

TEST(PortMap, SettingThenEnvironmentThenDefault)
{
    clearPortDevicePaths();
    ::unsetenv("AQ_LINK_COM2");
    // Ports count from 1 and the ttyS devices from 0; port 0 therefore has no path.
    EXPECT_EQ(portDevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(portDevicePath(4), "/dev/ttyS3");
    EXPECT_EQ(portDevicePath(0), "");
    ::setenv("AQ_LINK_COM2", "/dev/pts/77", 1);
    EXPECT_EQ(portDevicePath(2), "/dev/pts/77");
    IniFile ini = IniFile::fromText("[Ports]\ncom2=/dev/ttyUSB0\nCOMX=/x\ncom3=\n");
    // Only com2 counts: COMX has no port number and com3 has no value, so port 3 keeps its default
    // below.
    EXPECT_EQ(loadPortDevicePaths(ini, "ports"), 1);
    // The environment variable is still set here, so this shows the setting winning over it.
    EXPECT_EQ(portDevicePath(2), "/dev/ttyUSB0");
    EXPECT_EQ(portDevicePath(3), "/dev/ttyS2");
    clearPortDevicePaths();
    ::unsetenv("AQ_LINK_COM2");
}

TEST(ProfilePath, BareNamesGoToTheProfileFolder)
{
    ::setenv("AQ_LINK_PROFILE_DIR", "/some/dir", 1);
    EXPECT_EQ(profilePath("hclink.ini"), "/some/dir/hclink.ini");
    EXPECT_EQ(profilePath("/abs/pdacomm.ini"), "/abs/pdacomm.ini");
    ::unsetenv("AQ_LINK_PROFILE_DIR");
    EXPECT_EQ(profilePath("hclink.ini"), programFolder() + "/hclink.ini");
}
