// The operator's lookup cache against an in-process server: which rows each
// file holds for the head company and for a branch, the order readers rely
// on, a rewrite after a change, separate folders per operator, and the
// errors a reader gets.

#include "MainFrm/Common/CommonVar.h"
#include "MainFrm/Common/MessageSeam.h"
#include "MainFrm/ConnectionBroker.h"
#include "MainFrm/LookupCache.h"
#include "MainFrm/MainDM.h"
#include "ServerTestDb.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace aq;
using test::ServerTestDb;

namespace {

// Runs each test against a seeded server database: a TMainDM logs in, the cache writes its files
// below a temporary directory, and the tests read those files back. Members are destroyed in
// reverse order, so dm, declared last, goes first while the db, vars and msg it was built from
// still exist.
class LookupCacheDb : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP leaves SetUp at once and the test body does not run, so no test meets the
        // null dm.
        if (db.skipped)
            GTEST_SKIP() << "AQ_TEST_PG is not set";
        ASSERT_TRUE(dir.isValid());
        // The closing slash is part of AppPath: paths are built by plain joining, as in AppPath +
        // "Comm" further down.
        vars.AppPath = dir.path() + u'/';
        vars.CurUserCode = QStringLiteral("admin");
        seed();
        dm = std::make_unique<TMainDM>(vars, msg, db.factory());
        ASSERT_EQ(test::connectAsAdmin(*dm), QStringLiteral("0"));
        vars.IsConnected = true;
    }

    // Rows of three companies: "00" the head, "01" and "02" branches (the
    // server fixture adds one book and one area per branch).
    void seed() {
        // Four kinds in all, two of them for "01". The head company's file must therefore hold 4
        // rows and the file of "01" 2.
        const char* kinds[][2] = {{"00", "001"}, {"01", "001"}, {"01", "002"}, {"02", "001"}};
        for (const auto& k : kinds)
            db.query(
                QStringLiteral("INSERT INTO CH_WRKinds (CompCode, WRCode, WRName) VALUES (:c, :k, '居民')"),
                {{QStringLiteral("c"), QString::fromLatin1(k[0])},
                 {QStringLiteral("k"), QString::fromLatin1(k[1])}});
        // Area code "001" occurs under both branches, so the code alone does not tell the rows
        // apart. The head company expects all 3 rows, branch "02" its 2.
        const char* subAreas[][2] = {{"01", "001"}, {"02", "002"}, {"02", "001"}};
        for (const auto& s : subAreas)
            db.query(
                QStringLiteral("INSERT INTO CM_SubArea (AreaCode, AreaName, AreaDesc, CompanyCode, CompCode) "
                               "VALUES (:a, '小区', '', :c, :c)"),
                {{QStringLiteral("c"), QString::fromLatin1(s[0])},
                 {QStringLiteral("a"), QString::fromLatin1(s[1])}});
        // Inserted as 50, 15, 20 with RecNo 1, 2, 3 and codes C0, C1, C2. Neither record number
        // nor code gives rising diameters, so reading back 15, 20, 50 proves a sort on Diameter.
        const int diameters[] = {50, 15, 20};
        for (int i = 0; i < 3; ++i)
            db.query(QStringLiteral("INSERT INTO CM_Caliber (RecNo, CaliberCode, CaliberName, Diameter) "
                                    "VALUES (:r, :c, 'DN', :d)"),
                     {{QStringLiteral("r"), i + 1},
                      {QStringLiteral("c"), QStringLiteral("C%1").arg(i)},
                      {QStringLiteral("d"), diameters[i]}});
        for (const char* d : {"01", "02"})
            db.query(QStringLiteral("INSERT INTO CM_Derate (DerateCode, DerateName) VALUES (:d, '优惠')"),
                     {{QStringLiteral("d"), QString::fromLatin1(d)}});
    }

    // Writes the files of one login, all through the shared CommAreaTree as scratch dataset. It
    // returns void because ASSERT_TRUE needs that; a failed assertion leaves only this helper, and
    // the calling test goes on.
    void writeAll(const QString& company, bool head) {
        const LookupCache cache(vars.AppPath, vars.CurUserCode);
        ASSERT_TRUE(cache.ensureFolder());
        for (const CacheStatement& s : LookupCache::loginStatements(company, vars.CurUserCode, head))
            cache.write(*dm, *dm->CommAreaTree, s);
        EXPECT_FALSE(dm->CommAreaTree->isActive());
    }
    // Reads through a fresh dataset each time, from the file and not from the server. A missing
    // file throws, so a result of 0 means that the file exists and is empty.
    int rowsOf(const QString& file) {
        ClientDataSet d;
        LookupCache(vars.AppPath, vars.CurUserCode).load(d, file);
        return d.recordCount();
    }
    int count(const QString& sql) { return db.query(sql).value(0).value(0).toInt(); }

    ServerTestDb db;
    QTemporaryDir dir;
    CommonVar vars;
    ScriptedMessageSeam msg;
    std::unique_ptr<TMainDM> dm;
};

TEST_F(LookupCacheDb, HeadCompanyFilesHoldEveryCompanyABranchOnlyItsOwn) {
    // The server fixture brings operators of its own, so the expected numbers are asked from the
    // server instead of being written down here.
    const int allUsers = count(QStringLiteral("SELECT COUNT(*) FROM SY_Users"));
    const int users01 = count(QStringLiteral("SELECT COUNT(*) FROM SY_Users WHERE suComanyCode = '01'"));
    struct Case {
        const char* file;
        int rows;
    };
    // The company code in each name lets the files of all three companies lie in one folder. The
    // fixture's one book per branch gives 1 + 1 = 2 for the head company and 1 for "01".
    const Case cases[] = {
        // operators, kinds, sub-areas and books: every company for the head company
        {"SY_Users_00.Dat", allUsers},
        {"CH_WRKinds_00.Dat", 4},
        {"CM_SubArea_00.Dat", 3},
        {"V_AreaBooks00.Dat", 2},
        {"SY_Users_01.Dat", users01},
        {"CH_WRKinds_01.Dat", 2},
        {"CM_SubArea_02.Dat", 2},
        {"V_AreaBooks01.Dat", 1},
        // readers are always the company's own; customer types never filtered
        {"V_Recorder_00.Dat", 0},
        {"V_Recorder_01.Dat", 1},
        {"CM_type_02.Dat", 2},
    };
    // All three companies are written before any file is read, so one company overwriting
    // another's file would show as a wrong count. The QLatin1String comparison compares the text;
    // comparing the bare pointers would compare addresses.
    for (const char* company : {"00", "01", "02"})
        writeAll(QString::fromLatin1(company), QLatin1String(company) == QLatin1String("00"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(rowsOf(QString::fromLatin1(c.file)), c.rows);
    }
}

TEST_F(LookupCacheDb, FilesKeepTheOrderReadersRelyOnAndRewritesShowNewRows) {
    writeAll(QStringLiteral("01"), false);
    ClientDataSet calibers;
    LookupCache(vars.AppPath, vars.CurUserCode).load(calibers, QStringLiteral("cm_caliber.dat"));
    QList<int> diameters;
    for (calibers.first(); !calibers.eof(); calibers.next())
        diameters << TMainDM::toInt(calibers.fieldByName(QStringLiteral("Diameter")).value());
    EXPECT_EQ(diameters, (QList<int>{15, 20, 50}));

    // A book added in the book window reaches the area tree file without a new login.
    const QString areaBook = LookupCache::areaBookFileName(QStringLiteral("01"));
    // Only the difference is checked later, so the test does not depend on how many rows the tree
    // file starts with.
    const int before = rowsOf(areaBook);
    db.query(QStringLiteral("INSERT INTO CM_Books (AreaCode, BookCode, BookName, BookDesc, EmpCode) "
                            "VALUES ('01', '02', '东二册', '', '')"));
    // rewrite() gets no company argument, only the session variables, so the session is made one
    // of branch "01" first.
    vars.CurCompCode = QStringLiteral("01");
    vars.CompParentNo = 1;
    LookupCache::rewrite(*dm, vars, 3);
    EXPECT_EQ(rowsOf(areaBook), before + 1);
    EXPECT_FALSE(dm->CommAreaTree->isActive());
}

TEST_F(LookupCacheDb, AFileThatCannotBeWrittenFailsAndLeavesTheScratchDatasetClosed) {
    // "Comm" taken by a plain file: no operator folder can be made under it.
    QFile blocker(vars.AppPath + QStringLiteral("Comm"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const LookupCache cache(vars.AppPath, vars.CurUserCode);
    // ensureFolder() is left out on purpose: write() itself has to throw. The second round uses
    // the same scratch dataset again, so the first failure must not have left it open.
    for (int row : {3, 17}) {
        SCOPED_TRACE(row);
        EXPECT_THROW(cache.write(*dm, *dm->CommAreaTree,
                                 LookupCache::statement(row, QStringLiteral("01"), vars.CurUserCode, false)),
                     DataSetError);
        EXPECT_FALSE(dm->CommAreaTree->isActive());
    }
}

// One string field and one row with its single value, enough to save a file without a server.
DataPacket onePacket() {
    DataPacket p;
    p.fields = {FieldDef{QStringLiteral("Code"), FieldType::String, 10}};
    p.rows = {Row{QStringLiteral("01")}};
    return p;
}

// A plain TEST without the fixture, so it also runs where no test database is set up.
TEST(LookupCacheFiles, EachOperatorKeepsItsOwnFolderAndExitClearsOnlyItsOwnFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString app = dir.path() + u'/';
    const LookupCache admin(app, QStringLiteral("admin"));
    const LookupCache wang(app, QStringLiteral("wang"));
    ClientDataSet data;
    data.openFromPacket(onePacket());
    // Both operators save under the same file name; only the folder keeps the two apart.
    for (const LookupCache* c : {&admin, &wang}) {
        ASSERT_TRUE(c->ensureFolder());
        c->save(data, QStringLiteral("AreaBook_01.Dat"));
    }
    // Readers spell the same file ".Dat" or ".dat".
    ClientDataSet read;
    wang.load(read, QStringLiteral("areabook_01.DAT"));
    EXPECT_EQ(read.recordCount(), 1);

    admin.clear();
    EXPECT_TRUE(QDir(admin.folder()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(QDir(wang.folder()).entryList(QDir::Files).size(), 1);
    // The cleared folder itself stays, so "admin" is still listed although it holds no files.
    EXPECT_EQ(LookupCache::operators(app), (QStringList{QStringLiteral("admin"), QStringLiteral("wang")}));

    // A missing file is the dataset's file error.
    try {
        admin.load(read, QStringLiteral("AreaBook_01.Dat"));
        // Reached only when load() returns normally. EXPECT_THROW would check the type alone,
        // while the catch block can also check the kind.
        ADD_FAILURE() << "a missing cache file loaded";
    } catch (const DataSetError& e) {
        EXPECT_EQ(e.kind(), DataSetError::Kind::File);
    }
    // Only an empty folder leaves the pick list.
    EXPECT_FALSE(LookupCache::removeOperator(app, QStringLiteral("wang")));
    // The blanks around the name are ignored. This folder was emptied by clear() above, whereas
    // "wang" still holds its file and is refused.
    EXPECT_TRUE(LookupCache::removeOperator(app, QStringLiteral(" admin ")));
    EXPECT_EQ(LookupCache::operators(app), QStringList{QStringLiteral("wang")});
}

} // namespace
