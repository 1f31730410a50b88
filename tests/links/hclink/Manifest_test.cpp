// The manifest key reader and its folder rules.
#include "links/hclink/Manifest.h"

#include <gtest/gtest.h>

using aq::hclink::Manifest;

TEST(Manifest, KeyReaderCases)
{
    struct Case {
        const char *name;
        const char *text;
        const char *section;
        const char *key;
        // Size of the caller's field with its terminator: a field of 5 cuts "abcdefghij" to
        // "abcd".
        size_t field;
        const char *value;
    } cases[] = {
        {"plain", "[send]\r\nfile2=b.dbf\r\n", "send", "file2", 32, "b.dbf"},
        {"comment after a space", "[send]\nfile2=b.dbf ;more text\n", "send", "file2", 32, "b.dbf"},
        {"comment right after", "[send]\nfile2=b.dbf;x\n", "send", "file2", 32, "b.dbf"},
        {"spaces around =", "[send]\nfile2 =  b.dbf\n", "send", "file2", 32, "b.dbf"},
        {"names without case", "[SEND]\nFILE2=B.dbf\n", "send", "File2", 32, "B.dbf"},
        {"commented key", "[send]\n;file2=a.dbf\nfile2=b.dbf\n", "send", "file2", 32, "b.dbf"},
        {"other section", "[receive]\nfile2=r.dbf\n[send]\nfile2=s.dbf\n", "send", "file2", 32, "s.dbf"},
        {"section ends first", "[send]\nfile1=a\n[receive]\nfile2=b\n", "send", "file2", 32, ""},
        {"absent section", "[receive]\nfile2=b\n", "send", "file2", 32, ""},
        {"empty value does not take the next key", "[send]\nfile1=\nfile2=b.dbf\n", "send", "file1", 32, ""},
        {"a value equal to a key is not that key", "[send]\nfile1=file2\nfile2=b.dbf\n", "send", "file2", 32,
         "b.dbf"},
        {"file1 is not file10", "[send]\nfile10=x\nfile1=y\n", "send", "file1", 32, "y"},
        {"cut to the field", "[send]\nfile1=abcdefghij\n", "send", "file1", 5, "abcd"},
        {"value as written", "[send]\npcpath=C:\\Prog\\Data\n", "send", "pcpath", 260, "C:\\Prog\\Data"},
    };
    // Each case gets a new Manifest, so no text carries over. An absent key, an absent section and
    // an empty value all read as an empty string.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Manifest m;
        m.setText(c.text);
        EXPECT_EQ(m.value(c.section, c.key, c.field), c.value);
    }
}

// The application entry comes first wherever it stands in the text, then the numbered files in
// rising order. Here file2 is empty and is skipped without ending the list, so file3 and file31
// still follow.
TEST(Manifest, FilesInOrderWithoutTheEmptyOnes)
{
    Manifest m;
    m.setText("[send]\nfile3=c\napplication=app\nfile31=z\nfile2=\n");
    EXPECT_EQ(m.files("send"), (std::vector<std::string>{"app", "c", "z"}));
    m.setText("[send]\nfile3=c\n");
    EXPECT_EQ(m.files("send"), std::vector<std::string>{"c"});
}

// A relative path is placed under the manifest's own folder, and so is one with a leading
// backslash: "\data" gives /prog/data/. A leading '/' or a drive letter makes the path stand by
// itself. Backslashes become '/', and the result ends in exactly one.
TEST(Manifest, SendFolderRules)
{
    struct Case {
        const char *pcpath;
        const char *folder;
    } cases[] = {
        {"data", "/prog/data/"},
        {"\\data", "/prog/data/"},
        {"", "/prog/"},
        {".\\", "/prog/"},
        {"/srv/data", "/srv/data/"},
        {"D:\\data", "D:/data/"},
        {"sub\\deeper\\", "/prog/sub/deeper/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pcpath);
        EXPECT_EQ(aq::hclink::mifSendFolder("/prog/task.mif", c.pcpath), c.folder);
    }
    EXPECT_EQ(aq::hclink::mifFolderOf("A:/PROG/task.mif"), "A:/PROG/");
    // A bare file name has no folder part, so the result is empty and not "/".
    EXPECT_EQ(aq::hclink::mifFolderOf("task.mif"), "");
    EXPECT_EQ(aq::hclink::mifReceiveFolder("/srv/back"), "/srv/back/");
}
