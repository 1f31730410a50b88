// Handbench's main window against the simulated handheld of each
// generation: both lists' navigation and sorting, the file commands on both
// sides (deleting a mixed selection, new folders and files, copy and paste,
// open), the clock, Stop, the single upload, the information views, the
// outside programs, and names from the handheld that the PC must not take.
#include "handbench/DialogSeam.h"
#include "handbench/FolderTree.h"
#include "handbench/HcFileCommands.h"
#include "handbench/IconButton.h"
#include "handbench/PcFileCommands.h"
#include "tests/handbench/WindowFixture.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using hb::HandbenchLogic;
using hb::Side;
using hbtest::Gen;
using hbtest::readFile;
using hbtest::waitUntil;
using hbtest::writeFile;

namespace {

// One fixture under three names: the suite name decides which generations a test runs on. Commands
// gets both, the other two one each, through the instantiations at the end. A test whose paths or
// handheld behaviour fit one generation belongs in that generation's suite.
class Commands : public hbtest::Window {};
class NewGenCommands : public hbtest::Window {};
class OldGenCommands : public hbtest::Window {};

// The box for a command refused during a transfer. The first field is false for a box that only
// informs and true for one that asks, as in the deletion question. The comparison is exact, so the
// blank at the end of the text counts.
const hb::ShownBox kBusy{false, QStringLiteral("Warning"), QStringLiteral("正在通讯... "), hb::BoxIcon::Error};

// Hidden entries count too, so a stray dot file is noticed. Tests take this set before and after a
// command and compare the two; being a set, it does not depend on listing order.
QSet<QString> entries(const QString& folder)
{
    const QStringList list = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    return QSet<QString>(list.begin(), list.end());
}

// The library's deletion exports, each call logged before it runs.
namespace recorded {
// HclinkApi holds plain function pointers, so the wrappers cannot carry state of their own and use
// these two variables instead. A test must fill real and clear calls before it opens the window
// with the recording table; otherwise a wrapper has nothing to forward to, or old calls remain in
// the log.
hb::HclinkApi real;
QStringList calls;
// Logs the name and the ask argument, then hands all arguments on and returns the library's own
// result, so the window goes on as it would without the recording.
uint32_t delFile(uint32_t port, uint32_t rate, const char* name, uint32_t ask)
{
    calls << QStringLiteral("DelHcFile %1 %2").arg(QString::fromUtf8(name)).arg(ask);
    return real.DelHcFile(port, rate, name, ask);
}
uint32_t delMif(uint32_t port, uint32_t rate, const char* name, uint32_t ask)
{
    calls << QStringLiteral("DelHcMif %1 %2").arg(QString::fromUtf8(name)).arg(ask);
    return real.DelHcMif(port, rate, name, ask);
}
// This export has no ask argument, so its log line ends with the path.
uint32_t delDir(uint32_t port, uint32_t rate, const char* path)
{
    calls << QStringLiteral("HcDelDir %1").arg(QString::fromUtf8(path));
    return real.HcDelDir(port, rate, path);
}
} // namespace recorded

} // namespace

// ---------------------------------------------------------------- the PC side

TEST_P(NewGenCommands, ThePcListShowsFoldersFirstAndDoubleClicksMoveAndDownload)
{
    for (const char* f : {"sub1", "sub2", "sub3"})
        QDir(hh.pcDir).mkdir(QString::fromLatin1(f));
    // Each file has its own length, f1.txt 100 bytes and f2.txt 200, so the check after the
    // download can tell the two apart.
    for (int i = 1; i <= 5; ++i)
        writeFile(pc(QStringLiteral("f%1.txt").arg(i)), hbtest::pattern(100 * i));
    writeFile(pc(QStringLiteral(".hidden")), "x");
    writeFile(pc(QStringLiteral("sub1/inner.txt")), "inner");
    open();
    const QStringList rows = names(Side::Pc);
    // Ten rows: \".\" and \"..\", three folders and five files. The hidden file is left out, and
    // inner.txt shows only once sub1 is opened.
    ASSERT_EQ(rows.size(), 10) << rows.join(u' ').toStdString();
    // The first five rows are compared as a set: the test asks for folders ahead of files, not for
    // an order among the folders.
    EXPECT_EQ(QSet<QString>(rows.begin(), rows.begin() + 5),
              (QSet<QString>{".", "..", "sub1", "sub2", "sub3"}));
    EXPECT_FALSE(rows.contains(QStringLiteral(".hidden")));

    logic().pcRowDoubleClicked(rowIndex(Side::Pc, QStringLiteral("sub1")));
    EXPECT_EQ(logic().pcFolder(), pc(QStringLiteral("sub1")));
    EXPECT_EQ(dlg->pcPathEdit(), pc(QStringLiteral("sub1")));
    EXPECT_TRUE(names(Side::Pc).contains(QStringLiteral("inner.txt")));
    EXPECT_EQ(dlg->tree()->GetItemPath(dlg->tree()->currentItem()), pc(QStringLiteral("sub1")));
    // The \".\" row keeps the folder, while \"..\" below goes one up, back to where the test
    // began.
    logic().pcRowDoubleClicked(rowIndex(Side::Pc, QStringLiteral(".")));
    EXPECT_EQ(logic().pcFolder(), pc(QStringLiteral("sub1")));
    logic().pcRowDoubleClicked(rowIndex(Side::Pc, QStringLiteral("..")));
    EXPECT_EQ(logic().pcFolder(), hh.pcDir);
    EXPECT_TRUE(logic().timerActive(HandbenchLogic::LinkTimer));

    // A file: the whole selection goes to the handheld.
    select(Side::Pc, {QStringLiteral("f1.txt"), QStringLiteral("f2.txt")});
    logic().pcRowDoubleClicked(rowIndex(Side::Pc, QStringLiteral("f1.txt")));
    // The double click only starts the transfer, so the handheld's files are looked at after the
    // sequence has ended.
    ASSERT_TRUE(sequenceEnded());
    EXPECT_EQ(hh.file("f1.txt"), hbtest::pattern(100));
    EXPECT_EQ(hh.file("f2.txt"), hbtest::pattern(200));
    EXPECT_EQ(seam.texts(), QStringList{QStringLiteral("下载完成 !          ")});
}

// With 60 files in the folder, the folder and the path edit move but the tree's current item stays
// at the starting folder. In a folder with few rows, such as sub1 in the test above, the tree
// follows.
TEST_P(NewGenCommands, ALargeFolderLeavesTheTreeWhereItWasAndThePathEditMoves)
{
    QDir(hh.pcDir).mkdir(QStringLiteral("many"));
    QDir(hh.pcDir).mkdir(QStringLiteral("few"));
    for (int i = 0; i < 60; ++i)
        writeFile(pc(QStringLiteral("many/m%1").arg(i)), "m");
    open();
    logic().pcRowDoubleClicked(rowIndex(Side::Pc, QStringLiteral("many")));
    EXPECT_EQ(logic().pcFolder(), pc(QStringLiteral("many")));
    EXPECT_EQ(dlg->tree()->GetItemPath(dlg->tree()->currentItem()), hh.pcDir) << "60 rows: the tree stays";

    // Enter in the path edit goes to the typed folder (a relative one from the folder shown).
    dlg->pcPathEditor()->setText(QStringLiteral("../few/"));
    QTest::keyClick(dlg->pcPathEditor(), Qt::Key_Return);
    EXPECT_EQ(logic().pcFolder(), pc(QStringLiteral("few")));
    EXPECT_EQ(names(Side::Pc), (QStringList{".", ".."}));
    // Blanks around a typed path and a slash at its end are removed before the folder is opened.
    dlg->pcPathEditor()->setText(QStringLiteral("  ") + hh.pcDir + QStringLiteral("/  "));
    QTest::keyClick(dlg->pcPathEditor(), Qt::Key_Return);
    EXPECT_EQ(logic().pcFolder(), hh.pcDir);
    EXPECT_TRUE(seam.shown().isEmpty()) << seam.texts().join(u'|').toStdString();
}

TEST_P(NewGenCommands, AHeaderClickTogglesTheOrderStartingDescending)
{
    // The sizes 2048, 900 and 10240 tell number order from text order: descending by number gives
    // c.bin, b.dat, a.txt, while as text \"900\" would come first.
    writeFile(pc(QStringLiteral("b.dat")), QByteArray(2048, 'b'));
    writeFile(pc(QStringLiteral("a.txt")), QByteArray(900, 'a'));
    writeFile(pc(QStringLiteral("c.bin")), QByteArray(10240, 'c'));
    open();
    // Keeps the file rows only, so the order can be compared without the \".\" and \"..\" rows,
    // which stay on top in either direction.
    auto files = [this] {
        QStringList out;
        for (const QString& n : names(Side::Pc))
            if (n.contains(u'.') && n != QLatin1String(".") && n != QLatin1String(".."))
                out << n;
        return out;
    };
    dlg->pcList()->header()->sectionClicked(1);
    EXPECT_FALSE(logic().sortAscending(Side::Pc));
    EXPECT_EQ(files(), (QStringList{"c.bin", "b.dat", "a.txt"}));
    EXPECT_EQ(names(Side::Pc).mid(0, 2), (QStringList{".", ".."}));
    dlg->pcList()->header()->sectionClicked(1);
    EXPECT_EQ(files(), (QStringList{"a.txt", "b.dat", "c.bin"}));
    // The order holds when the list is filled again.
    select(Side::Pc, {QStringLiteral("b.dat")});
    logic().RefreshPcList();
    EXPECT_EQ(files(), (QStringList{"a.txt", "b.dat", "c.bin"}));
    EXPECT_EQ(logic().sortColumn(Side::Pc), 1);
}

TEST_P(NewGenCommands, DeletingAMixedPcSelectionStopsAtTheFolder)
{
    writeFile(pc(QStringLiteral("a.txt")), "a");
    QDir(hh.pcDir).mkdir(QStringLiteral("m"));
    writeFile(pc(QStringLiteral("z.txt")), "z");
    open();
    logic().columnClicked(Side::Pc, 0);
    // The first click on a column sorts descending, so it takes a second one to get ascending
    // order.
    logic().columnClicked(Side::Pc, 0);  // by name, ascending: a.txt, m, z.txt
    select(Side::Pc, {QStringLiteral("a.txt"), QStringLiteral("m"), QStringLiteral("z.txt")});
    // The result depends on the row order, since the deletion works down the rows and ends at the
    // first folder. If m stood first, a.txt would survive and the checks below would fail for the
    // wrong reason.
    ASSERT_LT(rowIndex(Side::Pc, QStringLiteral("a.txt")), rowIndex(Side::Pc, QStringLiteral("m")))
        << names(Side::Pc).join(u' ').toStdString();
    ASSERT_LT(rowIndex(Side::Pc, QStringLiteral("a.txt")), rowIndex(Side::Pc, QStringLiteral("m")));
    ASSERT_LT(rowIndex(Side::Pc, QStringLiteral("m")), rowIndex(Side::Pc, QStringLiteral("z.txt")));

    // Cancelled: nothing changes.
    seam.queueAnswer(hb::BoxAnswer::Cancel);
    logic().runCommand(hb::cmd::PcDelete);
    EXPECT_TRUE(QFile::exists(pc(QStringLiteral("a.txt"))));
    ASSERT_EQ(seam.shown().size(), 1);
    EXPECT_EQ(seam.shown().first(), (hb::ShownBox{true, QStringLiteral("Hint"), QStringLiteral("    删除所选文件?  "),
                                                  hb::BoxIcon::Question}));

    seam.clear();
    seam.queueAnswer(hb::BoxAnswer::Ok);
    QTest::keyClick(dlg->pcList(), Qt::Key_Delete);
    EXPECT_FALSE(QFile::exists(pc(QStringLiteral("a.txt"))));
    // m is empty and still stays: within a selection of several rows a folder ends the deletion.
    // Selected alone, an empty folder is removed, as the next test shows.
    EXPECT_TRUE(QFileInfo(pc(QStringLiteral("m"))).isDir());
    EXPECT_TRUE(QFile::exists(pc(QStringLiteral("z.txt")))) << "the rows after the folder are not touched";
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("不能删除文件夹!    "));
    // Two boxes: the question answered with Ok, then the error for the folder.
    ASSERT_EQ(seam.shown().size(), 2);
    EXPECT_EQ(seam.shown().last(),
              (hb::ShownBox{false, QStringLiteral("Err"), QStringLiteral("删除失败!\n注意: 非空文件夹不能被删除!"),
                            hb::BoxIcon::Error}));
    EXPECT_FALSE(names(Side::Pc).contains(QStringLiteral("a.txt"))) << "the list was refreshed";
    // After a failed deletion the window must be ready for the next command and poll the link
    // again.
    EXPECT_TRUE(logic().idle());
    EXPECT_TRUE(logic().timerActive(HandbenchLogic::LinkTimer));
}

TEST_P(NewGenCommands, DeletingOnePcEntry)
{
    QDir(hh.pcDir).mkdir(QStringLiteral("empty"));
    QDir(hh.pcDir).mkdir(QStringLiteral("full"));
    writeFile(pc(QStringLiteral("full/x")), "x");
    writeFile(pc(QStringLiteral("one.txt")), "1");
    open();
    // One selected row is deleted without a question, so boxes counts error boxes only. An empty
    // status means that the command wrote none, which holds for a folder that was removed.
    struct Case {
        const char* row;
        bool gone;
        QString status;
        int boxes;
    } cases[] = {
        {"one.txt", true, QStringLiteral("正在删除文件......"), 0},
        {"empty", true, QString(), 0},
        {"full", false, QStringLiteral("不能删除文件夹!    "), 1},
        {"..", false, QStringLiteral("不能删除文件夹!    "), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        seam.clear();
        // The status line keeps its last text; without clearing it, the message of the case before
        // would be read as this one's.
        dlg->setStatusText(QString());
        select(Side::Pc, {QString::fromLatin1(c.row)});
        logic().runCommand(hb::cmd::PcDeleteEn);
        // For \"..\" the path is the folder that holds the PC folder, so it must still exist
        // afterwards.
        EXPECT_EQ(QFileInfo::exists(pc(QString::fromLatin1(c.row))), !c.gone);
        EXPECT_EQ(dlg->statusLine(), c.status);
        EXPECT_EQ(seam.shown().size(), c.boxes) << seam.texts().join(u'|').toStdString();
    }
    EXPECT_TRUE(QDir(hh.dir).exists()) << "\"..\" is no folder to delete";
}

// Links among the PC entries are what the listing shows: a file that is
// removed, opened and copied (the link itself goes; its target stays).
TEST_P(NewGenCommands, PcEntriesThatAreLinksAreDeletedOpenedAndPasted)
{
    const QString outside = QDir(hh.dir).filePath(QStringLiteral("outside.txt"));
    writeFile(outside, "far away");
    QDir(hh.pcDir).mkdir(QStringLiteral("dest"));
    // Two links to one target: away.txt is opened and copied, gone.txt is deleted, so neither
    // check disturbs the other.
    ASSERT_TRUE(QFile::link(outside, pc(QStringLiteral("away.txt"))));
    ASSERT_TRUE(QFile::link(outside, pc(QStringLiteral("gone.txt"))));
    open();
    ASSERT_TRUE(names(Side::Pc).contains(QStringLiteral("away.txt")));

    select(Side::Pc, {QStringLiteral("away.txt")});
    logic().runCommand(hb::cmd::PcOpen);
    // Only the folder part of the path is resolved; the last part is still the link's own name and
    // not outside.txt.
    EXPECT_EQ(opened, QStringList{QDir(hh.pcDir).canonicalPath() + QStringLiteral("/away.txt")});

    QTest::keyClick(dlg->pcList(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(logic().pcCommands().copyNamesList(), QStringList{QStringLiteral("away.txt")});
    logic().pcRowDoubleClicked(rowIndex(Side::Pc, QStringLiteral("dest")));
    QTest::keyClick(dlg->pcList(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(readFile(pc(QStringLiteral("dest/away.txt"))), "far away");
    // Pasting copies what the link points to, so the new entry is an ordinary file with the
    // target's contents.
    EXPECT_FALSE(QFileInfo(pc(QStringLiteral("dest/away.txt"))).isSymLink());
    logic().pcRowDoubleClicked(rowIndex(Side::Pc, QStringLiteral("..")));

    select(Side::Pc, {QStringLiteral("gone.txt")});
    logic().runCommand(hb::cmd::PcDeleteEn);
    // isSymLink looks at the entry itself and does not follow it, so this checks that the link is
    // gone whatever became of its target.
    EXPECT_FALSE(QFileInfo(pc(QStringLiteral("gone.txt"))).isSymLink());
    EXPECT_FALSE(names(Side::Pc).contains(QStringLiteral("gone.txt")));
    EXPECT_EQ(readFile(outside), "far away") << "the link's target stays";
    EXPECT_TRUE(seam.shown().isEmpty()) << seam.texts().join(u'|').toStdString();
}

TEST_P(NewGenCommands, NewPcFoldersAndFilesTakePlainNamesOnly)
{
    writeFile(pc(QStringLiteral("keep.txt")), "kept");
    open();
    // Taken before any name is tried. A name such as \"../escape\" that got through would add an
    // entry here, which the comparison after the loop would show.
    const QSet<QString> outside = entries(hh.dir);
    // ".txt" goes on a name only when the whole path has no dot; the test
    // folder's own path may have one (a build tree under a dotted folder).
    const char* notes = hh.pcDir.contains(u'.') ? "notes" : "notes.txt";
    // The order of the cases matters: the second \"docs\" is refused because the first one made
    // it. keep.txt is neither made nor refused, as a file that already exists is left as it is
    // without a box.
    struct Case {
        const char* name;
        bool folder;
        const char* made;  ///< the entry made, or null
        bool refused;
    } cases[] = {
        {"docs", true, "docs", false},
        {"docs", true, nullptr, true},
        {"../escape", true, nullptr, true},
        {"notes", false, notes, false},
        {"a.b", false, "a.b", false},
        {"keep.txt", false, nullptr, false},
        {"/etc/x", false, nullptr, true},
        {"..", false, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seam.clear();
        // The name dialog returns the queued text. With nothing queued it counts as cancelled,
        // which the last command of this test relies on.
        dialogs.queue(QString::fromLatin1(c.name));
        logic().runCommand(c.folder ? hb::cmd::PcNewFolder : hb::cmd::PcNewFileEn);
        if (c.made) {
            const QFileInfo made(pc(QString::fromLatin1(c.made)));
            EXPECT_TRUE(c.folder ? made.isDir() : made.isFile());
            EXPECT_TRUE(names(Side::Pc).contains(QString::fromLatin1(c.made)));
        }
        EXPECT_EQ(seam.shown().size(), c.refused ? 1 : 0);
        if (c.refused) {
            EXPECT_EQ(seam.shown().first(),
                      (hb::ShownBox{false, QStringLiteral("Err"), QStringLiteral("Create err"), hb::BoxIcon::Error}));
        }
        EXPECT_TRUE(logic().timerActive(HandbenchLogic::LinkTimer));
    }
    EXPECT_EQ(readFile(pc(QStringLiteral("keep.txt"))), "kept") << "an existing file is left alone";
    // A new file is created empty.
    EXPECT_EQ(QFileInfo(pc(QString::fromLatin1(notes))).size(), 0);
    EXPECT_EQ(entries(hh.dir), outside) << "nothing beside the PC folder";
    // Cancelled: nothing.
    logic().runCommand(hb::cmd::PcNewFile);
    // The dialog did come up for the cancelled command; the command was not skipped.
    EXPECT_EQ(dialogs.kinds().last(), QStringLiteral("pcNewName"));
}

TEST_P(NewGenCommands, CopiedNamesArePastedIntoAnotherFolder)
{
    QDir(hh.pcDir).mkdir(QStringLiteral("src"));
    writeFile(pc(QStringLiteral("src/f1")), "new one");
    writeFile(pc(QStringLiteral("src/f2")), "two");
    QDir(hh.pcDir).mkdir(QStringLiteral("src/d"));
    writeFile(pc(QStringLiteral("f1")), "old one");
    open();
    logic().pcRowDoubleClicked(rowIndex(Side::Pc, QStringLiteral("src")));

    // Folders only: no names.
    select(Side::Pc, {QStringLiteral("d")});
    QTest::keyClick(dlg->pcList(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(logic().pcCommands().copyNamesList().isEmpty());
    EXPECT_EQ(logic().pcCommands().copyFolder(), pc(QStringLiteral("src")));

    select(Side::Pc, {QStringLiteral("f1"), QStringLiteral("d"), QStringLiteral("f2")});
    QTest::keyClick(dlg->pcList(), Qt::Key_C, Qt::ControlModifier);
    QStringList copied = logic().pcCommands().copyNamesList();
    // The names come in row order, which this test does not fix, so they are sorted before the
    // comparison.
    copied.sort();
    EXPECT_EQ(copied, (QStringList{"f1", "f2"}));

    // Copying stores names and a folder, not contents. The files are read when Ctrl+V is pressed,
    // from src, although another folder is shown by then.
    logic().pcRowDoubleClicked(rowIndex(Side::Pc, QStringLiteral("..")));
    QTest::keyClick(dlg->pcList(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(readFile(pc(QStringLiteral("f1"))), "new one") << "an existing file is replaced";
    EXPECT_EQ(readFile(pc(QStringLiteral("f2"))), "two");
    EXPECT_TRUE(names(Side::Pc).contains(QStringLiteral("f2")));
    EXPECT_TRUE(logic().pcCommands().copyNamesList().isEmpty()) << "pasting used the names up";
    EXPECT_EQ(readFile(pc(QStringLiteral("src/f1"))), "new one");
    EXPECT_TRUE(seam.shown().isEmpty()) << seam.texts().join(u'|').toStdString();

    // A file gone from the copy folder stops the paste; its name stays.
    logic().pcRowDoubleClicked(rowIndex(Side::Pc, QStringLiteral("src")));
    select(Side::Pc, {QStringLiteral("f1"), QStringLiteral("f2")});
    QTest::keyClick(dlg->pcList(), Qt::Key_C, Qt::ControlModifier);
    const QStringList pending = logic().pcCommands().copyNamesList();
    ASSERT_EQ(pending.size(), 2);
    // The first pending name is the one removed, so the paste fails before it has copied anything
    // and both names remain. Had the second been removed, the first would have been copied and
    // used up already.
    QFile::remove(pc(QStringLiteral("src/") + pending.first()));
    logic().pcRowDoubleClicked(rowIndex(Side::Pc, QStringLiteral("..")));
    QTest::keyClick(dlg->pcList(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(seam.shown(), (QList<hb::ShownBox>{{false, QStringLiteral("Err"), QStringLiteral("Copy err!"),
                                                   hb::BoxIcon::Error}}));
    EXPECT_EQ(logic().pcCommands().copyNamesList(), pending) << "the names not yet copied stay";
}

TEST_P(NewGenCommands, TheListsContextMenusFollowTheLanguageAndRunTheirCommands)
{
    hh.putFile("A.TXT", hbtest::pattern(10));
    open();
    // This menu is built before the language changes, the handheld's after it, so each shows the
    // texts of the language in force when it was made.
    std::unique_ptr<QMenu> pcMenu(dlg->contextMenu(Side::Pc));
    EXPECT_EQ(pcMenu->objectName(), QStringLiteral("menu168"));
    EXPECT_EQ(pcMenu->actions().first()->text(), QStringLiteral(" 刷   新"));
    dlg->onCommand(hb::cmd::English);
    std::unique_ptr<QMenu> hcMenu(dlg->contextMenu(Side::Hc));
    EXPECT_EQ(hcMenu->objectName(), QStringLiteral("menu181"));
    QAction* makeDir = nullptr;
    // The entry is found by the command number in its data, since its text depends on the
    // language.
    for (QAction* a : hcMenu->actions())
        if (a->data().toInt() == hb::cmd::HcMakeDirEn)
            makeDir = a;
    ASSERT_TRUE(makeDir);
    EXPECT_EQ(makeDir->text(), QStringLiteral("New Dir"));
    dialogs.queue(QStringLiteral("MENUDIR"));
    // Runs the entry by its number. The queued dialog text becomes the folder's name, and the
    // status line answers in English because that language is still chosen.
    dlg->onCommand(makeDir->data().toInt());
    EXPECT_TRUE(hh.hasFolder("MENUDIR"));
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("Make DIR Successed!"));
    // The link poll rests while the handheld list's menu is open and resumes when it closes.
    logic().hcContextMenu(true);
    EXPECT_FALSE(logic().timerActive(HandbenchLogic::LinkTimer));
    logic().hcContextMenu(false);
    EXPECT_TRUE(logic().timerActive(HandbenchLogic::LinkTimer));
}

TEST_P(NewGenCommands, TheHelpMenusAboutOpensTheAboutBox)
{
    open();
    logic().runCommand(hb::cmd::About);
    logic().runCommand(hb::cmd::AboutEn);
    EXPECT_EQ(dialogs.kinds(), (QStringList{"about", "about"}));
}

TEST_P(NewGenCommands, OpenAndOpenWithPassTheWholePathAsOneArgument)
{
    // Blanks, a semicolon and $( ) would split or run in a shell. The name has to arrive whole, as
    // one entry in the list of arguments.
    const QString odd = QStringLiteral("my file; rm -rf ~ $(x).txt");
    writeFile(pc(odd), "x");
    writeFile(pc(QStringLiteral("other.txt")), "y");
    open();
    select(Side::Pc, {odd});
    logic().runCommand(hb::cmd::PcOpen);
    EXPECT_EQ(opened, QStringList{QDir(hh.pcDir).canonicalPath() + u'/' + odd});

    // The queued text stands for the program picked in the dialog.
    dialogs.queue(QStringLiteral("/bin/true"));
    logic().runCommand(hb::cmd::PcOpenWith);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started.first().program, QStringLiteral("/bin/true"));
    EXPECT_EQ(started.first().arguments, QStringList{QDir(hh.pcDir).canonicalPath() + u'/' + odd});

    // Several rows: nothing; a failed open says so.
    opened.clear();
    select(Side::Pc, {odd, QStringLiteral("other.txt")});
    logic().runCommand(hb::cmd::PcOpenEn);
    EXPECT_TRUE(opened.isEmpty());
    // Makes the opening report a failure. The message is Chinese although the command is the
    // English menu's: the language chosen for the tool decides, not the command's number.
    openResult = false;
    select(Side::Pc, {QStringLiteral("other.txt")});
    logic().runCommand(hb::cmd::PcOpenEn);
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("打开文件出错"));
    EXPECT_EQ(seam.shown().last(),
              (hb::ShownBox{false, QStringLiteral("Err"), QStringLiteral("打开文件出错"), hb::BoxIcon::Error}));
}

// ---------------------------------------------------------------- the handheld side

TEST_P(Commands, HandheldFoldersOpenByDoubleClickAndEscGoesBack)
{
    hh.makeFolder("SUB");
    hh.putFile("TOP.TXT", hbtest::pattern(50));
    open();
    logic().refreshBoth();
    // The start folder differs between the generations, so it is asked of the simulated handheld
    // and not written out.
    const QString start = QStringLiteral("HC:") + hh.startFolder();
    EXPECT_EQ(dlg->hcPathEdit(), start);
    EXPECT_EQ(rowNamed(Side::Hc, QStringLiteral("SUB")).type, QStringLiteral("文件夹"));
    logic().hcRowDoubleClicked(rowIndex(Side::Hc, QStringLiteral("SUB")));
    // The newer generation writes a drive, forward slashes and a slash at the end; the older one
    // writes backslashes and none at the end.
    const QString sub = hh.gen() == Gen::New ? QStringLiteral("HC:A:/SUB/") : QStringLiteral("HC:\\DATA\\SUB");
    EXPECT_EQ(dlg->hcPathEdit(), sub);
    EXPECT_TRUE(logic().timerActive(HandbenchLogic::LinkTimer));
    QTest::keyClick(dlg->hcList(), Qt::Key_Escape);
    EXPECT_EQ(dlg->hcPathEdit(), start);
    EXPECT_TRUE(dlg->isVisible()) << "Esc never closes the window";

    // Enter in the handheld path edit.
    dlg->hcPathEditor()->setText(sub);
    QTest::keyClick(dlg->hcPathEditor(), Qt::Key_Return);
    EXPECT_EQ(dlg->hcPathEdit(), sub);
    EXPECT_TRUE(seam.shown().isEmpty()) << seam.texts().join(u'|').toStdString();

    // A file's double click uploads the selection.
    logic().escapePressed();
    select(Side::Hc, {QStringLiteral("TOP.TXT")});
    logic().hcRowDoubleClicked(rowIndex(Side::Hc, QStringLiteral("TOP.TXT")));
    ASSERT_TRUE(sequenceEnded());
    EXPECT_EQ(readFile(pc(QStringLiteral("TOP.TXT"))), hbtest::pattern(50));
}

TEST_P(Commands, AnEmptyHandheldFolderSaysSo)
{
    open();
    logic().RefreshHcList();
    // An empty folder is reported on the status line, not left as a silent blank list.
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("掌上电脑没有文件"));
    EXPECT_EQ(dlg->rowCount(Side::Hc), 0);
}

TEST_P(OldGenCommands, EscAtTheRootAndAFolderThatIsNotThereChangeNothing)
{
    open();
    logic().refreshBoth();
    // The older handheld starts in \\DATA, one level below the root. The first Esc goes up without
    // a box; only the second, already at the root, shows one.
    logic().escapePressed();
    EXPECT_EQ(dlg->hcPathEdit(), QStringLiteral("HC:\\"));
    EXPECT_TRUE(names(Side::Hc).contains(QStringLiteral("DATA")));
    logic().escapePressed();
    EXPECT_EQ(dlg->hcPathEdit(), QStringLiteral("HC:\\"));
    ASSERT_EQ(seam.shown().size(), 1);
    EXPECT_EQ(seam.shown().first(), (hb::ShownBox{false, QStringLiteral("Warning"), QStringLiteral("已经是根目录...     "),
                                                  hb::BoxIcon::Error}));
    seam.clear();
    // A folder that cannot be read leaves the path edit at the last folder that could.
    logic().hcPathEntered(QStringLiteral("HC:\\NOPE"));
    EXPECT_EQ(seam.shown(), (QList<hb::ShownBox>{{false, QString(), QStringLiteral("掌上电脑信息读取失败"),
                                                   hb::BoxIcon::Error}}));
    EXPECT_EQ(dlg->hcPathEdit(), QStringLiteral("HC:\\"));
}

TEST_P(NewGenCommands, ADriveRootOpensAsItsDrive)
{
    hh.makeFolder("SUB");
    open();
    logic().refreshBoth();
    logic().hcRowDoubleClicked(rowIndex(Side::Hc, QStringLiteral("SUB")));
    ASSERT_EQ(dlg->hcPathEdit(), QStringLiteral("HC:A:/SUB/"));
    // Puts a drive entry into the listing of SUB. Its row has the type of a root and no size, and
    // a double click on it goes to A:/ from any depth.
    hh.disk->putListedFolder("$A", 2);
    logic().RefreshHcList();
    EXPECT_EQ(rowNamed(Side::Hc, QStringLiteral("$A")).type, QStringLiteral("根目录"));
    EXPECT_TRUE(rowNamed(Side::Hc, QStringLiteral("$A")).size.isEmpty());
    logic().hcRowDoubleClicked(rowIndex(Side::Hc, QStringLiteral("$A")));
    EXPECT_EQ(dlg->hcPathEdit(), QStringLiteral("HC:A:/"));
    // The path edit alone could be right while the handheld stayed in SUB, so the handheld's own
    // current folder is checked as well.
    EXPECT_EQ(hh.disk->currentFolder(), "A:/");
}

TEST_P(Commands, DeletingAMixedHandheldSelectionTakesTheManifestsLast)
{
    hh.makeFolder("EMPTY");
    hh.putFile("A.TXT", hbtest::pattern(10));
    hh.putFile("B.TXT", hbtest::pattern(20));
    hh.putFile("P.DBF", hbtest::pattern(30));
    // The manifest names P.DBF as its file1. P.DBF is not selected, yet it must be gone at the
    // end, because deleting a manifest takes its listed files along.
    hh.putFile("P.MIF", "[send]\r\nhcpath=\\DATA\r\nfile1=P.DBF\r\n");
    hh.putFile("STAYS.TXT", hbtest::pattern(5));
    // The recorder is set up before open, which is when the window is given its table of library
    // calls. Only the three deletions are replaced; the other entries still lead straight to the
    // library.
    recorded::real = hbtest::hclink();
    recorded::calls.clear();
    hb::HclinkApi recording = recorded::real;
    recording.DelHcFile = &recorded::delFile;
    recording.DelHcMif = &recorded::delMif;
    recording.HcDelDir = &recorded::delDir;
    open(&recording);
    logic().refreshBoth();
    logic().columnClicked(Side::Hc, 0);  // by name, descending: the manifest comes before the files
    select(Side::Hc, {QStringLiteral("P.MIF"), QStringLiteral("A.TXT"), QStringLiteral("B.TXT"), QStringLiteral("EMPTY")});
    // The manifest's row comes before A.TXT, so finding it last in the log shows that it was held
    // back and did not just follow the row order.
    ASSERT_LT(rowIndex(Side::Hc, QStringLiteral("P.MIF")), rowIndex(Side::Hc, QStringLiteral("A.TXT")));
    seam.queueAnswer(hb::BoxAnswer::Ok);
    logic().runCommand(hb::cmd::HcDelete);
    const QString f = hh.gen() == Gen::New ? QStringLiteral("A:/") : QStringLiteral("\\DATA\\");
    // Row order for the folder and the files, then the manifest. Each name carries the folder's
    // full path, and the 1 at the end is the ask argument passed to the library.
    EXPECT_EQ(recorded::calls, (QStringList{QStringLiteral("HcDelDir ") + f + QStringLiteral("EMPTY"),
                                            QStringLiteral("DelHcFile ") + f + QStringLiteral("B.TXT 1"),
                                            QStringLiteral("DelHcFile ") + f + QStringLiteral("A.TXT 1"),
                                            QStringLiteral("DelHcMif ") + f + QStringLiteral("P.MIF 1")}));
    for (const char* n : {"A.TXT", "B.TXT", "P.MIF", "P.DBF"})
        EXPECT_FALSE(hh.hasFile(n)) << n;
    EXPECT_FALSE(hh.hasFolder("EMPTY"));
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("删除成功!         "));
    // The single box is the question at the start: one answer covers the whole selection, and
    // success is told on the status line alone.
    EXPECT_EQ(seam.shown().size(), 1) << seam.texts().join(u'|').toStdString();
    EXPECT_TRUE(logic().idle());
    EXPECT_FALSE(logic().reconnectPending());
    EXPECT_TRUE(logic().timerActive(HandbenchLogic::LinkTimer));
    EXPECT_EQ(names(Side::Hc), QStringList{QStringLiteral("STAYS.TXT")}) << "the list was refreshed";
}

TEST_P(Commands, AHandheldDeletionCancelledOrFailingSaysSo)
{
    hh.makeFolder("FULL");
    hh.makeFolder(hh.gen() == Gen::New ? "FULL/IN" : "FULL\\IN");
    hh.putFile("A.TXT", hbtest::pattern(10));
    hh.putFile("B.TXT", hbtest::pattern(10));
    open();
    logic().refreshBoth();
    select(Side::Hc, {QStringLiteral("A.TXT"), QStringLiteral("B.TXT")});
    // Several rows are confirmed once, by the tool. Cancel must leave each file in place and the
    // poll running.
    seam.queueAnswer(hb::BoxAnswer::Cancel);
    logic().runCommand(hb::cmd::HcDeleteEn);
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("取消操作"));
    EXPECT_TRUE(hh.hasFile("A.TXT"));
    EXPECT_TRUE(logic().timerActive(HandbenchLogic::LinkTimer)) << "the link poll keeps running";

    // One file: the library asks before it deletes.
    seam.clear();
    select(Side::Hc, {QStringLiteral("A.TXT")});
    // This question takes Yes, not Ok as the one for several rows does. The Delete button leads to
    // the same deletion as the menu command.
    seam.queueAnswer(hb::BoxAnswer::Yes);
    dlg->button(hb::ctl::Delete)->click();
    EXPECT_FALSE(hh.hasFile("A.TXT"));
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("删除成功!         "));

    // A folder that is not empty stays.
    seam.clear();
    select(Side::Hc, {QStringLiteral("FULL")});
    // FULL holds the folder IN, so the handheld refuses to remove it. The same text goes to the
    // status line and to the error box.
    QTest::keyClick(dlg->hcList(), Qt::Key_Delete);
    EXPECT_TRUE(hh.hasFolder("FULL"));
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("删除失败!\n注意: 非空文件夹不能被删除!"));
    EXPECT_EQ(seam.shown().last(), (hb::ShownBox{false, QStringLiteral("Err"),
                                                 QStringLiteral("删除失败!\n注意: 非空文件夹不能被删除!"),
                                                 hb::BoxIcon::Error}));
    EXPECT_TRUE(logic().idle());
}

TEST_P(Commands, MakingAHandheldFolder)
{
    hh.putFile("A.TXT", hbtest::pattern(10));
    open();
    logic().refreshBoth();
    dialogs.queue(QStringLiteral("NEWDIR"));
    dlg->button(hb::ctl::MakeDir)->click();
    EXPECT_TRUE(hh.hasFolder("NEWDIR"));
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("创建目录成功!      "));
    EXPECT_EQ(seam.shown(), (QList<hb::ShownBox>{{false, QStringLiteral("Make Dir"), QStringLiteral("创建目录成功!      "),
                                                   hb::BoxIcon::None}}));
    EXPECT_TRUE(names(Side::Hc).contains(QStringLiteral("NEWDIR")));

    seam.clear();
    // The same name a second time. NEWDIR has six characters, within the eight the message speaks
    // of, so the failure comes from the folder being there already.
    dialogs.queue(QStringLiteral("NEWDIR"));
    logic().runCommand(hb::cmd::HcMakeDirEn);
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("创建目录失败!\n请确认输入字符数不超过8"));
    EXPECT_EQ(seam.shown().last().caption, QStringLiteral("Make Dir"));
    EXPECT_EQ(seam.shown().last().icon, hb::BoxIcon::Error);

    seam.clear();
    // No name is queued, so the dialog counts as cancelled: no box, and the link poll goes on.
    logic().runCommand(hb::cmd::HcMakeDir);  // cancelled
    EXPECT_TRUE(seam.shown().isEmpty());
    EXPECT_TRUE(logic().timerActive(HandbenchLogic::LinkTimer));
}

TEST_P(Commands, SettingTheClockShowsThePcTimeOrTheFailure)
{
    open();
    dlg->button(hb::ctl::SetClock)->click();
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("对时成功!           "));
    ASSERT_EQ(seam.shown().size(), 1);
    // The success message is the box's caption here; its text holds the PC's time that was sent,
    // with the date on the first line and the time on the second.
    EXPECT_EQ(seam.shown().first().caption, QStringLiteral("对时成功!           "));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d {7}\\n\\d\\d:\\d\\d:\\d\\d$"))
                    .match(seam.shown().first().text)
                    .hasMatch())
        << seam.shown().first().text.toStdString();
    const QString year = QDate::currentDate().toString(QStringLiteral("yy"));
    // The handheld stores the time after it acknowledged the last block (an
    // idle handheld may not have stored it yet): wait for the stored clock.
    const auto storedYear = [&] {
        // Both branches give the year's last two digits. The newer handheld's clock text has them
        // at positions 2 and 3, as in 2031 giving 31; the older one's text starts with them.
        return hh.gen() == Gen::New ? QString::fromStdString(hh.disk->clock()).mid(2, 2)
                                    : QString::fromStdString(hh.oldGen->lastClockSet()).left(2);
    };
    EXPECT_TRUE(waitUntil([&] { return storedYear() == year; }, 30000)) << storedYear().toStdString();
    // The handheld has to be done with the first setting before it is silenced, so that the
    // failure below belongs to the second one.
    ASSERT_TRUE(hh.waitIdle());

    seam.clear();
    hh.setSilent(true);
    dlg->button(hb::ctl::SetClock)->click();
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("对时失败!           "));
    EXPECT_EQ(seam.shown(), (QList<hb::ShownBox>{{false, QStringLiteral("Err"), QStringLiteral("对时失败!           "),
                                                   hb::BoxIcon::Error}}));
    EXPECT_TRUE(logic().timerActive(HandbenchLogic::LinkTimer));
    hh.setSilent(false);
}

TEST_P(Commands, OneHandheldFileGoesToTheChosenPath)
{
    hh.putFile("ONE.TXT", hbtest::pattern(700, 3));
    hh.makeFolder("DIR");
    QDir(hh.pcDir).mkdir(QStringLiteral("elsewhere"));
    open();
    logic().refreshBoth();
    select(Side::Hc, {QStringLiteral("ONE.TXT")});
    // The path returned by the dialog decides folder and file name, so the upload may end under
    // another name outside the folder shown.
    dialogs.queue(pc(QStringLiteral("elsewhere/copy.txt")));
    logic().runCommand(hb::cmd::HcUpload);
    ASSERT_EQ(dialogs.calls().size(), 1);
    // The dialog is offered the handheld's name and the PC folder shown as its starting point.
    EXPECT_EQ(dialogs.calls().first().request.name, QStringLiteral("ONE.TXT"));
    EXPECT_EQ(dialogs.calls().first().request.folder, hh.pcDir);
    ASSERT_TRUE(sequenceEnded());
    EXPECT_EQ(readFile(pc(QStringLiteral("elsewhere/copy.txt"))), hbtest::pattern(700, 3));
    EXPECT_EQ(seam.texts(), QStringList{QStringLiteral("上传完成 !         ")});
    EXPECT_TRUE(logic().timerActive(HandbenchLogic::LinkTimer));

    // Into the folder shown: the PC list is refreshed.
    seam.clear();
    // ONE.TXT is still selected, so only the target changes. The new row appears without a refresh
    // by the test.
    dialogs.queue(pc(QStringLiteral("here.txt")));
    logic().runCommand(hb::cmd::HcUploadEn);
    ASSERT_TRUE(sequenceEnded());
    EXPECT_TRUE(names(Side::Pc).contains(QStringLiteral("here.txt")));

    // A folder is not uploaded; nothing selected says so.
    seam.clear();
    select(Side::Hc, {QStringLiteral("DIR")});
    logic().runCommand(hb::cmd::HcUpload);
    // Refusing a folder shows a box with the information icon, unlike the other failures, which
    // use the error icon.
    EXPECT_EQ(seam.shown(), (QList<hb::ShownBox>{{false, QStringLiteral("Err"), QStringLiteral("上传失败 !         "),
                                                   hb::BoxIcon::Information}}));
    seam.clear();
    dlg->hcList()->clearSelection();
    logic().runCommand(hb::cmd::HcUpload);
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("没有选择文件传向电脑"));
}

TEST_P(Commands, HandheldNamesThatLeaveTheFolderAreRefused)
{
    // Three ways out of the PC folder: a step up with a backslash, an absolute path, and steps up
    // in the middle. Joined to the PC folder, a/../../b would come out as b beside it.
    const char* hostile[] = {"..\\x", "/etc/passwd", "a/../../b"};
    for (const char* name : hostile)
        hh.putStrayName(name, hbtest::pattern(64, 5));
    hh.putFile("OK.TXT", hbtest::pattern(80, 2));
    open();
    logic().refreshBoth();
    // Taken once the window is open, so files the window itself makes there are not counted as
    // new.
    const QSet<QString> besideBefore = entries(hh.dir);
    // The folder above is shared with other tests running at the same time:
    // look only for what the hostile names would have made there.
    const QString above = QFileInfo(hh.dir).absolutePath();
    const bool bBefore = QFileInfo::exists(above + QStringLiteral("/b"));
    QStringList all{QStringLiteral("OK.TXT")};
    for (const char* name : hostile)
        all << QString::fromLatin1(name);
    select(Side::Hc, all);

    logic().StartUpload();
    ASSERT_TRUE(sequenceEnded());
    // Only the plain name arrives; the skipped ones leave nothing behind, not even a folder named
    // a.
    EXPECT_EQ(entries(hh.pcDir), QSet<QString>{QStringLiteral("OK.TXT")});
    EXPECT_EQ(readFile(pc(QStringLiteral("OK.TXT"))), hbtest::pattern(80, 2));
    EXPECT_EQ(entries(hh.dir), besideBefore);
    EXPECT_EQ(QFileInfo::exists(above + QStringLiteral("/b")), bBefore);
    // One box for each skipped name, which it quotes as the handheld gave it. The others go on, so
    // the sequence still ends with the usual message.
    for (const char* name : hostile)
        EXPECT_EQ(seam.count(QStringLiteral("文件名不能用于电脑, 已跳过: ") + QString::fromLatin1(name)), 1) << name;
    EXPECT_EQ(seam.shown().last().text, QStringLiteral("上传完成 !         "));

    // The single upload does not propose such a name.
    select(Side::Hc, {QStringLiteral("a/../../b")});
    logic().runCommand(hb::cmd::HcUpload);
    ASSERT_FALSE(dialogs.calls().isEmpty());
    EXPECT_TRUE(dialogs.calls().last().request.name.isEmpty());
}

TEST_P(NewGenCommands, StopEndsTheRunningTransfer)
{
    writeFile(pc(QStringLiteral("long.bin")), hbtest::pattern(40000, 3));
    open();
    logic().refreshBoth();
    select(Side::Pc, {QStringLiteral("long.bin")});
    // Set up before the download starts, so that it can catch the transfer. Until release the
    // transfer stands still in the middle, which makes the moment of the Stop click certain and
    // not a matter of timing.
    hbtest::TransferHold hold(*hh.newGen);
    logic().StartDownload();
    ASSERT_TRUE(hold.reached());
    // The status line and the timers change at once, while the worker is still held. The worker
    // itself ends only after the release, with one error box.
    dlg->button(hb::ctl::Stop)->click();
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("停止所有通讯 ..."));
    EXPECT_FALSE(logic().timerActive(HandbenchLogic::LinkTimer));
    EXPECT_FALSE(logic().reconnectPending());
    hold.release();
    ASSERT_TRUE(sequenceEnded());
    EXPECT_EQ(seam.count(QStringLiteral("通信错误!         ")), 1) << "the worker gave the transfer up";
    // The file must not be complete on the handheld; if it were, Stop would have come too late to
    // prove anything.
    EXPECT_NE(hh.file("long.bin"), hbtest::pattern(40000, 3));
    // The transfer was broken off midway, so the link between the PC and the simulated handheld is
    // brought back to a usable state.
    EXPECT_TRUE(hh.restoreLink());
}

TEST_P(NewGenCommands, CommandsThatNeedTheLinkAreRefusedWhileATransferRuns)
{
    writeFile(pc(QStringLiteral("long.bin")), hbtest::pattern(20000, 3));
    hh.putFile("X.MIF", "[send]\r\n");
    open();
    logic().refreshBoth();
    // Both sides have a fitting selection, so a refusal can only come from the running transfer
    // and not from a missing row.
    select(Side::Hc, {QStringLiteral("X.MIF")});
    select(Side::Pc, {QStringLiteral("long.bin")});
    hbtest::TransferHold hold(*hh.newGen);
    logic().StartDownload();
    ASSERT_TRUE(hold.reached());
    // Eight commands, then the clock button and Esc, give 8 + 1 + 1 = 10 busy boxes. The link test
    // after them adds none.
    const int ids[] = {hb::cmd::HcDelete, hb::cmd::HcMakeDir, hb::cmd::ToolRescue, hb::cmd::ToolSysUpdate,
                       hb::cmd::ToolMifInfo, hb::cmd::ToolSysInfo, hb::cmd::PcDelete, hb::cmd::ToolSystemTest};
    for (int id : ids)
        logic().runCommand(id);
    dlg->button(hb::ctl::SetClock)->click();
    logic().escapePressed();
    logic().runCommand(hb::cmd::ToolLinkTest);  // nothing at all, not even a box
    hold.release();
    // Checked before sequenceEnded lets the transfer finish, which would add its own closing box
    // to the list.
    EXPECT_EQ(seam.shown(), QList<hb::ShownBox>(10, kBusy)) << seam.texts().join(u'|').toStdString();
    EXPECT_TRUE(dialogs.calls().isEmpty());
    EXPECT_TRUE(exitCodes.isEmpty());
    EXPECT_TRUE(started.isEmpty());
    ASSERT_TRUE(sequenceEnded());
    // The refused commands did not disturb the transfer: the whole file arrived.
    EXPECT_EQ(hh.file("long.bin"), hbtest::pattern(20000, 3));
}

TEST_P(Commands, SystemInformationAndManifestInformation)
{
    hh.putFile("PLAN.MIF", "[send]\r\nhcpath=\\DATA\r\nfile1=PLAN.DBF\r\n");
    hh.putFile("PLAN.DBF", hbtest::pattern(40));
    open();
    logic().refreshBoth();
    logic().runCommand(hb::cmd::ToolSysInfo);
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("掌上电脑信息读取成功"));
    ASSERT_EQ(dialogs.kinds(), QStringList{QStringLiteral("sysInfo")});
    EXPECT_TRUE(dialogs.calls().first().text.startsWith(QStringLiteral("[DiskSpaceInfo]")))
        << dialogs.calls().first().text.toStdString();
    // The limit is on bytes in UTF-8, where a Chinese character takes three, so the text is
    // converted before it is measured.
    EXPECT_LE(dialogs.calls().first().text.toUtf8().size(), 300);
    EXPECT_TRUE(logic().timerActive(HandbenchLogic::LinkTimer));

    dialogs.clear();
    select(Side::Hc, {QStringLiteral("PLAN.MIF")});
    logic().runCommand(hb::cmd::HcMifInfoEn);
    ASSERT_EQ(dialogs.kinds(), QStringList{QStringLiteral("mifInfo")});
    // The manifest is shown as it is stored, with its line ends unchanged.
    EXPECT_EQ(dialogs.calls().first().text, QStringLiteral("[send]\r\nhcpath=\\DATA\r\nfile1=PLAN.DBF\r\n"));

    // Not a manifest, or several rows: nothing.
    dialogs.clear();
    select(Side::Hc, {QStringLiteral("PLAN.DBF")});
    logic().runCommand(hb::cmd::ToolMifInfo);
    // Exactly one manifest has to be selected; one among two rows is not enough.
    select(Side::Hc, {QStringLiteral("PLAN.DBF"), QStringLiteral("PLAN.MIF")});
    logic().runCommand(hb::cmd::ToolMifInfoEn);
    EXPECT_TRUE(dialogs.calls().isEmpty());
    EXPECT_TRUE(seam.shown().isEmpty()) << seam.texts().join(u'|').toStdString();

    // The handheld does not answer.
    hh.setSilent(true);
    logic().runCommand(hb::cmd::ToolSysInfoEn);
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("掌上电脑信息读取失败"));
    // Captioned with the command, in the tool's language (buttons too).
    EXPECT_EQ(seam.shown(), (QList<hb::ShownBox>{{false, QStringLiteral("系统信息"),
                                                   QStringLiteral("掌上电脑信息读取失败"), hb::BoxIcon::Error}}));
    EXPECT_FALSE(seam.english());
    // The command stays the same and only the language changes. The caption turns from Chinese to
    // \"Sys Info\", so it follows the language chosen and not the number of the command.
    logic().chooseLanguage(true);
    seam.clear();
    logic().runCommand(hb::cmd::ToolSysInfoEn);
    ASSERT_EQ(seam.shown().size(), 1);
    EXPECT_EQ(seam.shown().first().caption, QStringLiteral("Sys Info"));
    EXPECT_TRUE(seam.english());
    logic().chooseLanguage(false);
    hh.setSilent(false);
}

// ---------------------------------------------------------------- outside programs

TEST_P(NewGenCommands, OutsideProgramsStartFromSettingsOrSayWhatIsMissing)
{
    open();
    const QString folder = QFileInfo(hh.iniPath).absolutePath();
    // Writes a small script with the execute permission and returns its full path, which is what
    // started should hold. The window's starts are recorded in that list by the fixture.
    auto executable = [&](const QString& name) {
        writeFile(QDir(folder).filePath(name), "#!/bin/sh\n");
        QFile::setPermissions(QDir(folder).filePath(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return QDir(folder).filePath(name);
    };
    // Without edit_source.ini: the default editor, which this system lacks.
    logic().runCommand(hb::cmd::ToolEdit);
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(seam.shown().last(), (hb::ShownBox{false, QStringLiteral("Err"), QStringLiteral("无法启动程序: notepad"),
                                                 hb::BoxIcon::Error}));
    // The editor and file of edit_source.ini, the file one argument however it is spelt.
    const QString editor = executable(QStringLiteral("my editor"));
    // The blank belongs to the editor's name and the semicolon to the file's name: both values are
    // taken whole. The file stays relative, so the program has to be started in this folder to
    // find it.
    writeFile(QDir(folder).filePath(QStringLiteral("edit_source.ini")),
              "[INFO]\nedit_name=my editor\nfile_name=src/main prog;rm x.c\n");
    logic().runCommand(hb::cmd::PcEditEn);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started.last().program, editor);
    EXPECT_EQ(started.last().arguments, QStringList{QStringLiteral("src/main prog;rm x.c")});
    EXPECT_EQ(started.last().folder, folder);

    // The compiler: missing, then there; then where the settings put it.
    seam.clear();
    logic().runCommand(hb::cmd::HcCompile);
    EXPECT_EQ(seam.texts(), QStringList{QStringLiteral("无法启动程序: Compiler.exe")});
    const QString compiler = executable(QStringLiteral("Compiler.exe"));
    logic().runCommand(hb::cmd::ToolCompileEn);
    EXPECT_EQ(started.last().program, compiler);
    EXPECT_TRUE(started.last().arguments.isEmpty());
    QDir(folder).mkdir(QStringLiteral("tools"));
    const QString other = executable(QStringLiteral("tools/cc"));
    // Appended while the window is open: the next compile command already uses the new path, so
    // the setting is read again for each start. A relative path counts from the settings file's
    // folder.
    QFile settingsFile(hh.iniPath);
    ASSERT_TRUE(settingsFile.open(QIODevice::Append));
    settingsFile.write("compiler=tools/cc\r\n");
    settingsFile.close();
    logic().runCommand(hb::cmd::PcCompile);
    EXPECT_EQ(started.last().program, other);

    // The help file: missing, then opened.
    seam.clear();
    const QString help = QDir(folder).filePath(QStringLiteral("Handbench使用说明.chm"));
    logic().runCommand(hb::cmd::HelpFile);
    // The box gives the full path that was tried, so the user sees where the file belongs.
    EXPECT_EQ(seam.texts(), QStringList{QStringLiteral("找不到帮助文件: ") + help});
    writeFile(help, "chm");
    logic().runCommand(hb::cmd::HelpFileEn);
    // One entry only: the first command, with the file missing, did not try to open anything.
    EXPECT_EQ(opened, QStringList{help});

    // The updater: missing, the tool stays; there, the tool ends without its closing steps.
    seam.clear();
    const QByteArray iniBefore = readFile(hh.iniPath);
    logic().runCommand(hb::cmd::HcSysUpdate);
    EXPECT_EQ(seam.texts(), QStringList{QStringLiteral("无法启动程序: update_server.exe")});
    // The tool may end only after the updater has started; otherwise the user would be left with
    // neither.
    EXPECT_TRUE(exitCodes.isEmpty());
    const QString updater = executable(QStringLiteral("update_server.exe"));
    logic().runCommand(hb::cmd::ToolSysUpdateEn);
    EXPECT_EQ(started.last().program, updater);
    EXPECT_EQ(exitCodes, QList<int>{0});
    // The bytes are compared with those read before the first try, so a rewrite that changed
    // anything would be noticed.
    EXPECT_EQ(readFile(hh.iniPath), iniBefore) << "Path and auto_refresh are not written";
}

TEST(OutsideTools, TheEditorGetsItsFileAsOneArgumentWithoutAShell)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("editor.sh"));
    // The script writes each argument in brackets on a line of its own to ran.txt beside itself.
    // Two arguments would give two lines, so a split at the blank would show.
    writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$(dirname \"$0\")/ran.txt\"\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(dir.filePath(QStringLiteral("edit_source.ini")),
              "[INFO]\nedit_name=editor.sh\nfile_name=a b;touch pwned $(touch pwned2)\n");
    writeFile(dir.filePath(QStringLiteral("hclink.ini")), "[Info]\n");
    hb::HandbenchSettings settings(dir.filePath(QStringLiteral("hclink.ini")));
    hb::OutsideTools tools(settings);
    // An empty result means that the start succeeded; a value would report a failure.
    EXPECT_FALSE(tools.edit().has_value());
    // The editor runs as a process of its own and edit does not wait for it, so the test waits
    // until the script has written something.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(dir.filePath(QStringLiteral("ran.txt"))).size() > 0; }, 10000));
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("ran.txt"))), "[a b;touch pwned $(touch pwned2)]\n");
    // Had a shell read the file name, the touch commands in it would have run and could have left
    // these files.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pwned"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pwned2"))));
}

// Decides which generations each suite runs on; paramName puts the generation into the test's
// name. A test in Commands therefore runs twice, and needs expectations that fit both.
INSTANTIATE_TEST_SUITE_P(BothGenerations, Commands, ::testing::Values(Gen::New, Gen::Old), hbtest::paramName);
INSTANTIATE_TEST_SUITE_P(NewGeneration, NewGenCommands, ::testing::Values(Gen::New), hbtest::paramName);
INSTANTIATE_TEST_SUITE_P(OldGeneration, OldGenCommands, ::testing::Values(Gen::Old), hbtest::paramName);
