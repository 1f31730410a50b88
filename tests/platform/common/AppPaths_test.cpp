/*
 * Checks how operator, form and template names become file paths below one program folder. The
 * first two cases build AppPaths on a fixed root and compare the strings it returns, first for
 * ordinary names and then for names full of separators, dots and control characters. The last two
 * work in a QTemporaryDir: one makes operator folders and lists them again, the other checks which
 * program folder is chosen. That last case depends on AQ_APP_PATH, which belongs to the whole
 * process, so it clears the variable before its first check and again when done with it.
 */
#include "platform/common/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace aq;
using namespace Qt::StringLiterals;

TEST(AppPaths, EachFamilyResolvesToOneFileWhateverTheCase) {
    AppPaths p(u"/opt/aq"_s);
    EXPECT_EQ(p.appPath(), u"/opt/aq/");
    EXPECT_EQ(p.settingsFile(), u"/opt/aq/Aquabill.ini");
    EXPECT_EQ(p.commFile(u"admin", u"CM_Area.Dat"), u"/opt/aq/Comm/admin/cm_area.dat");
    EXPECT_EQ(p.commFile(u"admin", u"cm_area.dat"), p.commFile(u"admin", u"CM_AREA.DAT"));
    EXPECT_EQ(p.gridFile(u"admin", u"TCM_BooksFrm"), u"/opt/aq/Grid/admintcm_booksfrm.ini");
    // Operator and form are joined with no separator and both are folded to lower case, so either
    // spelling opens the same file on a case-sensitive file system.
    EXPECT_EQ(p.gridFile(u"Admin", u"TCM_BOOKSFRM"), p.gridFile(u"admin", u"TCM_BooksFrm"));
    EXPECT_EQ(p.defaultRightsFile(u"G1"), u"/opt/aq/Grid/g1_defaultfun.xml");
    EXPECT_EQ(p.queryFile(u"admin", u"TCM_FilesFrm"), u"/opt/aq/Query/admintcm_filesfrm.ini");
    EXPECT_EQ(p.reportFile(u" 水费发票 ", u"12"), u"/opt/aq/Reports/水费发票_12.rmf");
    // Template titles keep their case.
    EXPECT_EQ(p.reportFile(u"Bill A4", u"7"), u"/opt/aq/Reports/Bill A4_7.rmf");
    EXPECT_EQ(p.logsDir(), u"/opt/aq/Logs/");
    EXPECT_EQ(p.tempDir(), u"/opt/aq/Temp/");
    EXPECT_EQ(p.webDir(), u"/opt/aq/Web/");
    EXPECT_EQ(p.htDir(), u"/opt/aq/HT/");
}

TEST(AppPaths, HostileNamesNeverLeaveTheirFolder) {
    AppPaths p(u"/opt/aq/"_s);
    const QString hostile[] = {
        u"../../etc"_s, u".."_s, u"."_s, u"a/b"_s, u"..\\..\\x"_s, u"a"_s + QChar(0) + u"b"_s, u"tab\there"_s,
        u"new\nline"_s, u"100%"_s, u"/abs"_s, u"..."_s,
    };
    for (const QString& name : hostile) {
        SCOPED_TRACE(name.toStdString());
        const QString c = AppPaths::pathComponent(name);
        ASSERT_FALSE(c.isEmpty());
        EXPECT_FALSE(c.contains(u'/'));
        EXPECT_FALSE(c.contains(u'\\'));
        EXPECT_NE(c, u".");
        EXPECT_NE(c, u"..");
        for (QChar ch : c)
            EXPECT_GE(ch.unicode(), 0x20);
        // The encoding must be reversible: since the trimmed name comes back, two different names
        // can't end up sharing one component.
        EXPECT_EQ(AppPaths::componentToName(c), name.trimmed());

        const QString dir = p.commOperatorDir(name);
        // cleanPath drops a trailing slash, so an x is added first. A component left as ".." would
        // be collapsed and the two strings would differ.
        EXPECT_EQ(QDir::cleanPath(dir + u"x"_s), dir + u"x"_s);
        EXPECT_TRUE(dir.startsWith(u"/opt/aq/Comm/"));
        // The five slashes are those of /opt/aq/Comm/name/, so the name forms exactly one level.
        EXPECT_EQ(dir.count(u'/'), 5);
        for (const QString& file : {p.commFile(u"op", name), p.gridFile(u"op", name), p.queryFile(name, u"W"),
                                    p.reportFile(name, u"1"), p.tempFile(name)}) {
            EXPECT_EQ(QDir::cleanPath(file), file);
            // The root /opt/aq/ has three slashes. A Comm file adds two, for Comm and the
            // operator, and the other kinds add one for their folder.
            EXPECT_EQ(file.count(u'/'), p.appPath().count(u'/') + (file.contains(u"/Comm/") ? 2 : 1));
        }
    }
    // A blank name gives an empty path, not the parent folder, so callers have to test for empty
    // before using the result.
    for (const QString& empty : {u""_s, u"   "_s}) {
        EXPECT_EQ(AppPaths::pathComponent(empty), u"");
        EXPECT_EQ(p.commOperatorDir(empty), u"");
        EXPECT_EQ(p.commFile(u"op", empty), u"");
        EXPECT_EQ(p.gridFile(empty, u"Form"), u"");
        EXPECT_EQ(p.reportFile(empty, u"1"), u"");
    }
}

TEST(AppPaths, OperatorFoldersGiveBackTheCodes) {
    QTemporaryDir tmp;
    AppPaths p(tmp.path());
    for (const QString& op : {u"admin"_s, u"a/b"_s, u".."_s, u"收费员1"_s})
        ASSERT_TRUE(QDir().mkpath(p.commOperatorDir(op)));
    // The folders hold encoded names, yet the list returns the codes themselves, and not in the
    // order they were made.
    EXPECT_EQ(p.commOperators(), (QStringList{u".."_s, u"a/b"_s, u"admin"_s, u"收费员1"_s}));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{u"Comm"_s});
}

TEST(AppPaths, ProgramFolderChoice) {
    QTemporaryDir tmp;
    const QString own = tmp.filePath(u"bin"_s);
    ASSERT_TRUE(QDir().mkpath(own));
    ::unsetenv("AQ_APP_PATH");
    EXPECT_EQ(AppPaths::resolveAppPath({}, own), own + u'/');
    // A folder passed in wins over AQ_APP_PATH, and that wins over the program's own folder. The
    // chosen folder is created if it doesn't exist yet.
    EXPECT_EQ(AppPaths::resolveAppPath(tmp.filePath(u"opt"_s), own), tmp.filePath(u"opt/"_s));
    EXPECT_TRUE(QFileInfo(tmp.filePath(u"opt"_s)).isDir());
    ::setenv("AQ_APP_PATH", QFile::encodeName(tmp.filePath(u"env"_s)).constData(), 1);
    EXPECT_EQ(AppPaths::resolveAppPath({}, own), tmp.filePath(u"env/"_s));
    EXPECT_EQ(AppPaths::resolveAppPath(tmp.filePath(u"opt"_s), own), tmp.filePath(u"opt/"_s));
    ::unsetenv("AQ_APP_PATH");
    // Root ignores permission bits, so the read-only folder can only be tried as another user.
    if (::geteuid() != 0) {
        ::chmod(QFile::encodeName(own).constData(), 0500);
        const QString chosen = AppPaths::resolveAppPath({}, own);
        ::chmod(QFile::encodeName(own).constData(), 0700);
        EXPECT_NE(chosen, own + u'/');
        EXPECT_TRUE(QFileInfo(chosen).isDir());
    }
}
