// Handbench's main window, offscreen, against the simulated handheld of
// each generation on a pseudo-terminal: the link poll shows the handheld's
// files, downloads and uploads run their sequences, drops start them, a
// link lost in the middle of a transfer ends the sequence with the tool's
// message and leaves the tool usable, the language switches, closing
// writes the settings.
#include "handbench/DragFileList.h"
#include "handbench/HandbenchDlg.h"
#include "handbench/IconButton.h"
#include "handbench/MessageSeam.h"
#include "handbench/PercentProgress.h"
#include "handbench/Settings.h"
#include "tests/handbench/HandheldFixture.h"
#include "tests/handbench/WindowFixture.h"

#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>

using hb::CHandbenchDlg;
using hb::HandbenchLogic;
using hb::Side;
using hbtest::Gen;
using hbtest::waitUntil;

namespace {

using hbtest::paramName;
using hbtest::readFile;
using hbtest::Window;
using hbtest::writeFile;

// Deriving from Window gives the poll test a suite of its own, instantiated below with both
// generations, so its settings text does not reach the other Window tests.
class AutoRefreshWindow : public Window {
protected:
    void SetUp() override
    {
        ini = QStringLiteral("auto_refresh=0101\r\n");
        Window::SetUp();
    }
};

} // namespace

TEST_P(AutoRefreshWindow, TheLinkPollFindsTheHandheldAndShowsItsFiles)
{
    hh.putFile("READ.TXT", hbtest::pattern(100));
    hh.putFile("DATA.BIN", hbtest::pattern(3000));
    open();
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("等待连接..."));
    EXPECT_EQ(logic().autoRefresh(), 1);
    EXPECT_TRUE(logic().timerActive(HandbenchLogic::LinkTimer));
    EXPECT_EQ(dlg->portList()->currentText(), QStringLiteral("USB"));
    // The rate list follows the port shown: disabled while the list says USB, enabled further down
    // once detection has moved it to COM1.
    EXPECT_FALSE(dlg->rateList()->isEnabled());

    // The poll is called directly, so the test does not wait for the timer and the result can be
    // read on the next line.
    logic().PollLink();  // what timer 8 runs every 4 seconds
    EXPECT_EQ(logic().linkResult(), 0);
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("已连接到掌上电脑, 序列号为:") + QString::fromStdString(hh.machineNumber()));
    EXPECT_FALSE(logic().reconnectPending());
    EXPECT_TRUE(dlg->hcPathEdit().startsWith(QStringLiteral("HC:")));
    const QStringList hcNames = names(Side::Hc);
    EXPECT_TRUE(hcNames.contains(QStringLiteral("READ.TXT"))) << hcNames.join(u' ').toStdString();
    EXPECT_TRUE(hcNames.contains(QStringLiteral("DATA.BIN")));
    const hb::FileRow read = rowNamed(Side::Hc, QStringLiteral("READ.TXT"));
    EXPECT_EQ(read.size, QStringLiteral("100 Bytes"));
    EXPECT_EQ(read.type, QStringLiteral("普通文件"));
    // Sizes from 1024 bytes up are cut to whole KB, not rounded: 3000 / 1024 is 2.93 and shows as
    // 2 KB, while the 100 bytes above stay in bytes.
    EXPECT_EQ(rowNamed(Side::Hc, QStringLiteral("DATA.BIN")).size, QStringLiteral("2 KB"));
    // Detection found the handheld on COM1: the lists show it.
    EXPECT_EQ(dlg->portList()->currentText(), QStringLiteral("COM1"));
    EXPECT_TRUE(dlg->rateList()->isEnabled());
    EXPECT_TRUE(seam.shown().isEmpty()) << seam.texts().join(u'|').toStdString();

    // The handheld goes away: the poll says so once and empties the list.
    hh.sim.stop();
    hh.pty.drainInput();
    logic().PollLink();
    // Losing the handheld shows in four places that have to agree: a nonzero link result, the
    // waiting text, an empty handheld list and reconnectPending, which was false after the
    // successful poll.
    EXPECT_NE(logic().linkResult(), 0);
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("等待通讯..."));
    EXPECT_EQ(dlg->rowCount(Side::Hc), 0);
    EXPECT_TRUE(logic().reconnectPending());
}

TEST_P(Window, DownloadSendsTheSelectedFilesAndSkipsTheFolder)
{
    writeFile(pc(QStringLiteral("a.txt")), hbtest::pattern(1000, 3));
    writeFile(pc(QStringLiteral("b.dat")), hbtest::pattern(3000, 5));
    writeFile(pc(QStringLiteral("c.bin")), hbtest::pattern(10, 9));
    QDir(hh.pcDir).mkdir(QStringLiteral("sub"));
    open();
    // The tree's selection filled the PC list: folders first.
    const QStringList pcNames = names(Side::Pc);
    // Three folder entries and three files make six. The assertion also guards the iterator range
    // below, which reads the first three names and needs them to exist.
    ASSERT_GE(pcNames.size(), 6) << pcNames.join(u' ').toStdString();
    // Folders come first (in the file system's order), then the files.
    EXPECT_EQ(QSet<QString>(pcNames.begin(), pcNames.begin() + 3),
              (QSet<QString>{QStringLiteral("."), QStringLiteral(".."), QStringLiteral("sub")}))
        << pcNames.join(u' ').toStdString();
    EXPECT_EQ(rowNamed(Side::Pc, QStringLiteral("sub")).type, QStringLiteral("文件夹"));
    EXPECT_EQ(rowNamed(Side::Pc, QStringLiteral("b.dat")).size, QStringLiteral("2 KB"));
    EXPECT_EQ(rowNamed(Side::Pc, QStringLiteral("a.txt")).size, QStringLiteral("1000 Bytes"));

    // The folder stands in the middle of the selection on purpose: b.dat and c.bin still have to
    // arrive, so meeting a folder must skip that item and not end the sequence.
    select(Side::Pc, {QStringLiteral("a.txt"), QStringLiteral("sub"), QStringLiteral("b.dat"), QStringLiteral("c.bin")});
    logic().StartDownload();
    // StartDownload returns while the sequence is still under way. The running text has to be
    // checked here, before sequenceEnded lets the sequence finish and the completion text replaces
    // it.
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("正在向掌上电脑下载文件 "));
    ASSERT_TRUE(sequenceEnded());
    EXPECT_EQ(hh.file("a.txt"), hbtest::pattern(1000, 3));
    EXPECT_EQ(hh.file("b.dat"), hbtest::pattern(3000, 5));
    EXPECT_EQ(hh.file("c.bin"), hbtest::pattern(10, 9));
    EXPECT_EQ(seam.count(QStringLiteral("不能传输文件夹!    ")), 1);
    EXPECT_EQ(seam.count(QStringLiteral("下载完成 !          ")), 1);
    // Exactly two boxes for four selected items: one refusal for the folder and one completion for
    // the whole sequence, not one per file.
    EXPECT_EQ(seam.shown().size(), 2) << seam.texts().join(u'|').toStdString();
    EXPECT_EQ(seam.shown().last().caption, QStringLiteral("Success"));
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("下载完成 !          "));
    const QStringList hcNames = names(Side::Hc);
    for (const char* n : {"a.txt", "b.dat", "c.bin"})
        EXPECT_TRUE(hcNames.contains(QString::fromLatin1(n))) << n << ": the handheld list was refreshed";
    EXPECT_TRUE(logic().timerActive(HandbenchLogic::LinkTimer));
    EXPECT_EQ(dlg->progress()->position(), 0);
}

TEST_P(Window, UploadFetchesTheSelectedFiles)
{
    hh.putFile("X.TXT", hbtest::pattern(700, 11));
    hh.putFile("Y.BIN", hbtest::pattern(2000, 13));
    hh.putFile("Z.BIN", hbtest::pattern(5, 1));
    open();
    // The handheld list needs its rows before select can pick files in it, so the refresh comes
    // between open and the selection.
    logic().refreshBoth();
    select(Side::Hc, {QStringLiteral("X.TXT"), QStringLiteral("Y.BIN")});
    logic().StartUpload();
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("正在向电脑上传文件 "));
    ASSERT_TRUE(sequenceEnded());
    EXPECT_EQ(readFile(pc(QStringLiteral("X.TXT"))), hbtest::pattern(700, 11));
    EXPECT_EQ(readFile(pc(QStringLiteral("Y.BIN"))), hbtest::pattern(2000, 13));
    // Z.BIN was listed but not selected, so finding it on the PC would mean that the upload took
    // the whole list.
    EXPECT_FALSE(QFile::exists(pc(QStringLiteral("Z.BIN"))));
    // Comparing the full list of texts checks two things at once: the completion box appeared
    // once, and no error or question came with it.
    EXPECT_EQ(seam.texts(), QStringList{QStringLiteral("上传完成 !         ")});
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("上传完成 !         "));
    const QStringList pcNames = names(Side::Pc);
    EXPECT_TRUE(pcNames.contains(QStringLiteral("X.TXT")) && pcNames.contains(QStringLiteral("Y.BIN")))
        << "the PC list was refreshed";
    EXPECT_TRUE(logic().timerActive(HandbenchLogic::LinkTimer));
}

TEST_P(Window, DropsOnEitherListTransferTheOtherListsSelection)
{
    writeFile(pc(QStringLiteral("drop.txt")), hbtest::pattern(600, 2));
    hh.putFile("BACK.TXT", hbtest::pattern(400, 4));
    open();
    logic().refreshBoth();
    // Taken before the drop, to show afterwards that the row standing in for the dragged item, the
    // one with an empty name, was removed again.
    const int hcRows = dlg->rowCount(Side::Hc);

    // PC list to handheld list: a download.
    select(Side::Pc, {QStringLiteral("drop.txt")});
    // The caller owns the data that beginDrag returns. The unique_ptr keeps it alive through
    // handleDrop, which gets a plain pointer.
    std::unique_ptr<QMimeData> toHc(dlg->pcList()->beginDrag());
    EXPECT_TRUE(dlg->hcList()->handleDrop(toHc.get()));
    EXPECT_FALSE(dlg->hcList()->dropped) << "the window took the drop";
    EXPECT_FALSE(names(Side::Hc).contains(QString())) << "the placeholder is gone";
    // This has to be compared before sequenceEnded: a finished download refreshes the handheld
    // list, and drop.txt would then add a row of its own.
    EXPECT_EQ(dlg->rowCount(Side::Hc), hcRows);
    ASSERT_TRUE(sequenceEnded());
    EXPECT_EQ(hh.file("drop.txt"), hbtest::pattern(600, 2));

    // Handheld list to PC list: an upload.
    seam.clear();
    select(Side::Hc, {QStringLiteral("BACK.TXT")});
    std::unique_ptr<QMimeData> toPc(dlg->hcList()->beginDrag());
    EXPECT_TRUE(dlg->pcList()->handleDrop(toPc.get()));
    ASSERT_TRUE(sequenceEnded());
    EXPECT_EQ(readFile(pc(QStringLiteral("BACK.TXT"))), hbtest::pattern(400, 4));
    EXPECT_EQ(seam.texts(), QStringList{QStringLiteral("上传完成 !         ")});

    // A list does not drop on itself.
    seam.clear();
    std::unique_ptr<QMimeData> self(dlg->pcList()->beginDrag());
    const int pcRows = dlg->rowCount(Side::Pc);
    // handleDrop returns true for the list's own data as well, so the return value does not tell
    // whether a transfer began. The unchanged row count, the idle logic and the absence of boxes
    // do.
    EXPECT_TRUE(dlg->pcList()->handleDrop(self.get()));
    EXPECT_EQ(dlg->rowCount(Side::Pc), pcRows);
    EXPECT_TRUE(logic().idle());
    EXPECT_TRUE(seam.shown().isEmpty());
}

TEST_P(Window, LinkLostInADownloadEndsTheSequenceAndLeavesTheToolUsable)
{
    QStringList files;
    // The number in the name is also the pattern's seed, so f3.bin holds pattern(2048, 3). The
    // five contents differ, and a file stored under another's name would be noticed.
    for (int i = 1; i <= 5; ++i) {
        files << QStringLiteral("f%1.bin").arg(i);
        writeFile(pc(files.last()), hbtest::pattern(2048, i));
    }
    open();
    logic().refreshBoth();
    select(Side::Pc, files);
    // The loss is arranged before the start, so that it strikes within the running sequence, at
    // its second file.
    hh.loseLinkInDownload(2);
    logic().StartDownload();
    ASSERT_TRUE(sequenceEnded());
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("下载失败 !          "));
    // Stops the test here if no box came up, because last() on an empty list is not allowed.
    ASSERT_FALSE(seam.shown().isEmpty());
    EXPECT_EQ(seam.shown().last(), (hb::ShownBox{false, QStringLiteral("Err"), QStringLiteral("通信错误!         "),
                                                 hb::BoxIcon::Error}));
    EXPECT_EQ(seam.count(QStringLiteral("下载完成 !          ")), 0);
    // The items go in list order (the file system's): the first arrived, the
    // second broke off, the rest were not tried.
    QStringList order;
    for (const QString& n : names(Side::Pc))
        if (files.contains(n))
            order << n;
    // order now holds the five names as the list shows them, which need not be f1 to f5. The
    // checks below index by this order and not by the order in which the files were written.
    ASSERT_EQ(order.size(), 5);
    // The seed is read back from the name: for f3.bin, mid(1, 1) is "3", and the content must be
    // pattern(2048, 3).
    EXPECT_EQ(hh.file(order.at(0).toStdString()), hbtest::pattern(2048, order.at(0).mid(1, 1).toInt()));
    // Starts at index 2, the first item that was not tried. Index 1 is the one that broke off, and
    // the test makes no claim about what the handheld keeps of it.
    for (int i = 2; i < 5; ++i)
        EXPECT_FALSE(hh.hasFile(order.at(i).toStdString())) << order.at(i).toStdString();
    EXPECT_TRUE(logic().idle());
    EXPECT_TRUE(logic().ready());
    EXPECT_TRUE(logic().timerActive(HandbenchLogic::LinkTimer));
    EXPECT_EQ(dlg->progress()->position(), 0);

    // The link is back: the same tool sends the next file.
    ASSERT_TRUE(hh.restoreLink());
    seam.clear();
    // This item was just shown to be absent from the handheld, so its arrival can only come from
    // the second run.
    select(Side::Pc, {order.at(2)});
    logic().StartDownload();
    ASSERT_TRUE(sequenceEnded());
    EXPECT_EQ(hh.file(order.at(2).toStdString()), hbtest::pattern(2048, order.at(2).mid(1, 1).toInt()));
    EXPECT_EQ(seam.texts(), QStringList{QStringLiteral("下载完成 !          ")});
}

TEST_P(Window, LinkLostInAnUploadEndsTheSequenceAndTheNextUploadCompletes)
{
    hh.putFile("BIG.BIN", hbtest::pattern(3000, 3));
    hh.putFile("NEXT.TXT", hbtest::pattern(300, 5));
    open();
    logic().refreshBoth();
    select(Side::Hc, {QStringLiteral("BIG.BIN")});
    hh.loseLinkInUpload();
    logic().StartUpload();
    ASSERT_TRUE(sequenceEnded());
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("上传失败 !         "));
    ASSERT_FALSE(seam.shown().isEmpty());
    EXPECT_EQ(seam.shown().last(), (hb::ShownBox{false, QStringLiteral("Err"), QStringLiteral("通信错误!         "),
                                                 hb::BoxIcon::Error}));
    // A transfer that breaks off must leave nothing under the target name, or the operator could
    // take a partial file for a complete one.
    EXPECT_FALSE(QFile::exists(pc(QStringLiteral("BIG.BIN")))) << "no half file on the PC";
    EXPECT_TRUE(logic().idle());
    EXPECT_TRUE(logic().timerActive(HandbenchLogic::LinkTimer));

    // The failed status the library keeps does not hold the next upload up.
    ASSERT_TRUE(hh.restoreLink());
    seam.clear();
    select(Side::Hc, {QStringLiteral("NEXT.TXT")});
    logic().StartUpload();
    ASSERT_TRUE(sequenceEnded(60000)) << "the upload waited for a worker that does not run";
    EXPECT_EQ(readFile(pc(QStringLiteral("NEXT.TXT"))), hbtest::pattern(300, 5));
    EXPECT_EQ(seam.texts(), QStringList{QStringLiteral("上传完成 !         ")});
}

// GoogleTest expands instantiations when it registers the tests at start-up, so Window tests
// written further down in this file run for both generations too.
INSTANTIATE_TEST_SUITE_P(BothGenerations, Window, ::testing::Values(Gen::New, Gen::Old), paramName);
INSTANTIATE_TEST_SUITE_P(BothGenerations, AutoRefreshWindow, ::testing::Values(Gen::New, Gen::Old), paramName);

// A separate suite name lets these tests be instantiated for the new generation alone. Those that
// build a TransferHold dereference hh.newGen and so depend on that generation.
class NewGenWindow : public Window {};

// A library that keeps its status word at "failed" after an operation
// failed (no call resets it) until the next worker starts.
namespace stuck {
// The replacements below are free functions with no object to hold state, so the real function
// table and the flag live at namespace scope. The table must be filled before the first call
// through the replacements.
hb::HclinkApi real;
// False means that no worker has started since the flag was last cleared. The test clears it ahead
// of each case.
bool started = false;
uint32_t status()
{
    const uint32_t s = real.thrdQueryStatus();
    // The condition groups as (!started && s == IDLE). Only an idle status before the first start
    // turns into failed; a running status, or whatever the library reports after a start, passes
    // through unchanged.
    return !started && s == HCLINK_STATUS_IDLE ? HCLINK_STATUS_FAILED : s;
}
uint32_t get(uint32_t port, uint32_t rate, const char* name, const char* pcPath, uint32_t overwrite)
{
    // Set before the real call, so that a status query made once the worker exists already gets
    // the library's own answer.
    started = true;
    return real.thrdGetHcFile(port, rate, name, pcPath, overwrite);
}
uint32_t send(uint32_t port, uint32_t rate, const char* name, const char* pcPath, uint32_t mode, uint32_t overwrite)
{
    started = true;
    return real.thrdSendFileToHc(port, rate, name, pcPath, mode, overwrite);
}
} // namespace stuck

// The mended hang: with a failed status left over, an upload used to wait
// for it tick after tick, for ever, and a download ended at once with a
// false "download failed". Only a running worker holds a transfer up.
TEST_P(NewGenWindow, AFailedStatusLeftOverDoesNotHoldUpTheNextTransfer)
{
    hh.putFile("GOOD.TXT", hbtest::pattern(200, 7));
    writeFile(pc(QStringLiteral("out.txt")), hbtest::pattern(300, 9));
    stuck::real = hbtest::hclink();
    // A copy of the real table with three entries replaced; the remaining calls go straight to the
    // library.
    hb::HclinkApi stuckApi = stuck::real;
    stuckApi.thrdQueryStatus = &stuck::status;
    stuckApi.thrdGetHcFile = &stuck::get;
    stuckApi.thrdSendFileToHc = &stuck::send;
    open(&stuckApi);
    logic().refreshBoth();

    // Both directions run through the same checks. start and arrived are callables because they
    // must run inside the loop: the arrived file does not exist yet when the table is built.
    struct Case {
        const char* name;
        Side side;
        QString item;
        std::function<void()> start;
        std::function<QByteArray()> arrived;
        QByteArray expected;
        QString done;
    } cases[] = {
        {"upload", Side::Hc, QStringLiteral("GOOD.TXT"), [&] { logic().StartUpload(); },
         [&] { return readFile(pc(QStringLiteral("GOOD.TXT"))); }, hbtest::pattern(200, 7),
         QStringLiteral("上传完成 !         ")},
        {"download", Side::Pc, QStringLiteral("out.txt"), [&] { logic().StartDownload(); },
         [&] { return hh.file("out.txt"); }, hbtest::pattern(300, 9), QStringLiteral("下载完成 !          ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The upload case leaves the flag true. Without this reset the download case would begin
        // with an idle status and prove nothing about a leftover failure.
        stuck::started = false;
        seam.clear();
        // Confirms the starting condition: the table in use reports failed although no worker has
        // run in this case.
        ASSERT_EQ(api.thrdQueryStatus(), HCLINK_STATUS_FAILED);
        select(c.side, {c.item});
        c.start();
        ASSERT_TRUE(sequenceEnded(60000)) << "the sequence waited for a worker that does not run";
        EXPECT_EQ(c.arrived(), c.expected);
        // The completion text must be the sole box, which rules out a failure message shown before
        // or after a transfer that did arrive.
        EXPECT_EQ(seam.texts(), QStringList{c.done});
    }
    // Destroys the window while stuckApi, a local of this test, still exists, instead of leaving
    // that to the fixture after the test body has returned.
    dlg.reset();
}

// The library asks before it replaces a file; its worker's question reaches
// the operator through the window's seam, and the answer decides.
TEST_P(Window, TheLibrarysOverwriteQuestionIsAnsweredThroughTheSeam)
{
    // The same download runs twice. With No the handheld keeps its 100 bytes; with Yes it ends
    // with the PC's 300 bytes.
    struct Case {
        hb::BoxAnswer answer;
        QByteArray after;
    } cases[] = {{hb::BoxAnswer::No, hbtest::pattern(100, 1)}, {hb::BoxAnswer::Yes, hbtest::pattern(300, 2)}};
    writeFile(pc(QStringLiteral("same.txt")), hbtest::pattern(300, 2));
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer == hb::BoxAnswer::Yes ? "yes" : "no");
        // Puts the old content back in every round, so the result depends on that round's answer
        // and not on what the previous round left.
        hh.putFile("same.txt", hbtest::pattern(100, 1));
        logic().refreshBoth();
        seam.clear();
        // The answer is queued before the start, because the question comes up while the sequence
        // runs and the test has no chance to reply by then.
        seam.queueAnswer(c.answer);
        select(Side::Pc, {QStringLiteral("same.txt")});
        logic().StartDownload();
        ASSERT_TRUE(sequenceEnded());
        ASSERT_FALSE(seam.shown().isEmpty());
        EXPECT_TRUE(seam.shown().first().question) << seam.texts().join(u'|').toStdString();
        EXPECT_EQ(hh.file("same.txt"), c.after);
        ASSERT_TRUE(hh.restoreLink());
    }
}

TEST_P(NewGenWindow, CommandsWhileATransferRunsAreRefused)
{
    writeFile(pc(QStringLiteral("long.bin")), hbtest::pattern(20000, 3));
    open();
    logic().refreshBoth();
    select(Side::Pc, {QStringLiteral("long.bin")});
    // The hold is set up before the start so that it catches this transfer. Between reached() and
    // release() the transfer is certainly unfinished, whatever the speed of the machine.
    hbtest::TransferHold hold(*hh.newGen);
    logic().StartDownload();
    ASSERT_TRUE(hold.reached());
    EXPECT_FALSE(logic().idle());
    // Three different commands, three refusals: each must show the busy box and return without
    // touching the running download.
    logic().StartUpload();
    logic().StartDownload();
    logic().refreshBoth();
    hold.release();
    const hb::ShownBox busy{false, QStringLiteral("Warning"), QStringLiteral("正在通讯... "), hb::BoxIcon::Error};
    // Compared before sequenceEnded runs, since the completion box would otherwise join the list.
    EXPECT_EQ(seam.shown(), (QList<hb::ShownBox>{busy, busy, busy}));
    ASSERT_TRUE(sequenceEnded());
    // The refused commands must not have disturbed the first transfer, so the full 20000 bytes are
    // compared.
    EXPECT_EQ(hh.file("long.bin"), hbtest::pattern(20000, 3));
}

TEST_P(NewGenWindow, NothingSelectedIsSaidInTheStatusLineAndABox)
{
    open();
    dlg->pcList()->clearSelection();
    logic().StartDownload();
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("没有选择文件传向掌上电脑"));
    logic().StartUpload();
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("没有选择文件传向电脑"));
    // The status line keeps only the latest text, so both messages are checked in the boxes, in
    // the order of the commands.
    EXPECT_EQ(seam.shown(),
              (QList<hb::ShownBox>{{false, QStringLiteral("Error"), QStringLiteral("没有选择文件传向掌上电脑"), hb::BoxIcon::Error},
                                   {false, QStringLiteral("Error"), QStringLiteral("没有选择文件传向电脑"), hb::BoxIcon::Error}}));
    EXPECT_TRUE(logic().idle());
}

TEST_P(NewGenWindow, TheLanguageCommandsSwitchTheWindowAndTheLibrary)
{
    QDir(hh.pcDir).mkdir(QStringLiteral("sub"));
    hh.putFile("A.TXT", hbtest::pattern(10));
    open();
    EXPECT_EQ(dlg->button(hb::ctl::Download)->text(), QStringLiteral("下载到HC"));
    EXPECT_FALSE(dlg->button(hb::ctl::SystemTest)->isVisible()) << "systool is not 1";
    // The last entry of the tool menu is the system test, as the settings test at the end shows by
    // its command number. It follows the same setting as the button.
    EXPECT_FALSE(dlg->button(hb::ctl::Tool)->GetMenu()->actions().last()->isEnabled());
    // One command has to reach several places: the logic, the stored setting, the captions and
    // column headers, the type column of both lists, and the library's own messages.
    dlg->onCommand(hb::cmd::English);
    EXPECT_TRUE(logic().english());
    EXPECT_EQ(settings->language(), QStringLiteral("english"));
    EXPECT_EQ(dlg->button(hb::ctl::Download)->text(), QStringLiteral("PC->HC"));
    EXPECT_EQ(dlg->pcList()->headerItem()->text(2), QStringLiteral("Modified Time"));
    EXPECT_EQ(rowNamed(Side::Pc, QStringLiteral("sub")).type, QStringLiteral("File Folder")) << "the PC list was refreshed";
    EXPECT_EQ(rowNamed(Side::Hc, QStringLiteral("A.TXT")).type, QStringLiteral("File")) << "the handheld list too";
    char text[HCLINK_MSG_SIZE] = {};
    // Code 0 is the success message, which differs between the languages, so it shows which one
    // the library is using. The return value 0 means that the text was delivered.
    ASSERT_EQ(hbtest::hclink().GetErrorMsg(0, text), 0u);
    EXPECT_STREQ(text, "Operation succeed") << "the library's messages follow";
    EXPECT_EQ(dlg->button(hb::ctl::Language)->GetMenu()->actions().first()->text(), QStringLiteral("Chinese"));

    dlg->onCommand(hb::cmd::ChineseEn);
    EXPECT_FALSE(logic().english());
    EXPECT_EQ(settings->language(), QStringLiteral("chinese"));
    EXPECT_EQ(rowNamed(Side::Pc, QStringLiteral("sub")).type, QStringLiteral("文件夹"));
    ASSERT_EQ(hbtest::hclink().GetErrorMsg(0, text), 0u);
    EXPECT_STREQ(text, "操作成功");
    EXPECT_TRUE(seam.shown().isEmpty()) << seam.texts().join(u'|').toStdString();
}

TEST_P(NewGenWindow, ClosingStopsTheTimersAndWritesTheFolderAndAutoRefresh)
{
    open();
    EXPECT_EQ(logic().pcFolder(), hh.pcDir);
    dlg->done(0);
    for (auto id : {HandbenchLogic::LinkTimer, HandbenchLogic::DownloadStepTimer, HandbenchLogic::UploadStepTimer})
        EXPECT_FALSE(logic().timerActive(id));
    const QByteArray written = readFile(hh.iniPath);
    // The folder is written with a slash added: pcFolder() returns it without one, and the line in
    // the file ends in one. encodeName gives the bytes in the encoding used for file names.
    EXPECT_TRUE(written.contains(QFile::encodeName(QStringLiteral("Path=") + hh.pcDir + u'/'))) << written.toStdString();
    EXPECT_TRUE(written.contains("auto_refresh=0000")) << written.toStdString();
}

TEST_P(NewGenWindow, ClosingDuringATransferStopsTheWorkerAndStillWritesTheSettings)
{
    writeFile(pc(QStringLiteral("long.bin")), hbtest::pattern(40000, 3));
    open();
    logic().refreshBoth();
    select(Side::Pc, {QStringLiteral("long.bin")});
    // The handheld holds the transfer at its second block until the window has closed.
    hbtest::TransferHold hold(*hh.newGen);
    logic().StartDownload();
    ASSERT_TRUE(hold.reached());
    // The hold is released only after done has returned, so closing must not wait for the transfer
    // to complete; if it did, the test would stall here.
    dlg->done(0);
    hold.release();
    for (auto id : {HandbenchLogic::DownloadPollTimer, HandbenchLogic::DownloadStepTimer, HandbenchLogic::LinkTimer})
        EXPECT_FALSE(logic().timerActive(id));
    const QByteArray written = readFile(hh.iniPath);
    EXPECT_TRUE(written.contains(QFile::encodeName(QStringLiteral("Path=") + hh.pcDir + u'/'))) << written.toStdString();
    EXPECT_TRUE(written.contains("auto_refresh="));
    hb::HclinkApi& library = hbtest::hclink();
    // The window's timers are stopped by now, so the library is asked directly. The worker has to
    // be finished before the handheld's file is examined.
    EXPECT_TRUE(waitUntil([&] { return library.thrdQueryStatus() != HCLINK_STATUS_RUNNING; }, 60000))
        << "the worker gave the transfer up";
    EXPECT_NE(hh.file("long.bin"), hbtest::pattern(40000, 3));
    EXPECT_TRUE(hh.restoreLink());
}

TEST_P(NewGenWindow, DoublingTheWidthMovesTheDividerAndThePcListFollows)
{
    open();
    // Brings the window to its template size first, so that the positions recorded below are the
    // baseline for the doubled width.
    dlg->resize(CHandbenchDlg::kTemplateWidth, CHandbenchDlg::kTemplateHeight);
    QCoreApplication::processEvents();
    QWidget* divider = hb::controlById(dlg.get(), hb::ctl::Divider);
    const QRect d0 = divider->geometry();
    const QRect list0 = dlg->pcList()->geometry();
    const int progressHeight = dlg->progress()->height();
    dlg->resize(2 * CHandbenchDlg::kTemplateWidth, CHandbenchDlg::kTemplateHeight);
    QCoreApplication::processEvents();
    const QRect d1 = divider->geometry();
    EXPECT_EQ(d1.x(), 2 * d0.x());
    EXPECT_EQ(d1.width(), d0.width());
    const QRect list1 = dlg->pcList()->geometry();
    // The PC list must keep its distance from the divider's right edge, so it grows by as much as
    // the divider moves.
    EXPECT_EQ(d1.right() - list1.right(), d0.right() - list0.right());
    EXPECT_EQ(dlg->progress()->height(), progressHeight);
    // right() is the last column inside a rectangle. In a window of width W the last column is W -
    // 1, so W - 7 leaves six columns free beside the bar.
    EXPECT_EQ(dlg->progress()->geometry().right(), 2 * CHandbenchDlg::kTemplateWidth - 7);
    for (int id : {hb::ctl::Tree, hb::ctl::PcList, hb::ctl::HcList, hb::ctl::Status, hb::ctl::HcPath})
        EXPECT_FALSE(dlg->resizer().overlapped(id)) << id;
}

// The calculation is a static function of the screen size alone, so a plain TEST does without a
// window or a handheld.
TEST(MainWindow, ASmallDisplayPutsTheWindowInTheCornerSmaller)
{
    struct Case {
        QSize screen;
        std::optional<QRect> expected;
    } cases[] = {
        {{1024, 768}, QRect(0, 0, 824, 568)},
        {{1024, 786}, QRect(0, 0, 824, 586)},
        {{1024, 787}, std::nullopt},
        {{1280, 1024}, std::nullopt},
        {{800, 600}, QRect(0, 0, 600, 400)},
    };
    for (const Case& c : cases) {
        // Packs both dimensions into one readable number for the failure message: 1024 x 768 is
        // traced as 10240768.
        SCOPED_TRACE(c.screen.width() * 10000 + c.screen.height());
        EXPECT_EQ(CHandbenchDlg::smallScreenGeometry(c.screen), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(NewGeneration, NewGenWindow, ::testing::Values(Gen::New), paramName);

class SettingsWindow : public Window {
protected:
    void SetUp() override
    {
        // The capital E is deliberate test data: the program stores the value as "english", and
        // this spelling must not match it.
        ini = QStringLiteral("language=English\r\nsystool=1\r\n");
        Window::SetUp();
    }
};

TEST_P(SettingsWindow, OnlyTheExactLanguageNameSelectsEnglish)
{
    open();
    // The comparison is case-sensitive, and a value that does not match leaves the window in
    // Chinese, as the caption below confirms.
    EXPECT_FALSE(logic().english());
    EXPECT_EQ(dlg->button(hb::ctl::Refresh)->text(), QStringLiteral("刷新"));
    EXPECT_TRUE(dlg->button(hb::ctl::SystemTest)->isVisible()) << "systool=1 shows the system test";
    const QList<QAction*> tool = dlg->button(hb::ctl::Tool)->GetMenu()->actions();
    ASSERT_FALSE(tool.isEmpty());
    EXPECT_TRUE(tool.last()->isEnabled());
    EXPECT_EQ(tool.last()->data().toInt(), hb::cmd::ToolSystemTest);
}

INSTANTIATE_TEST_SUITE_P(NewGeneration, SettingsWindow, ::testing::Values(Gen::New), paramName);
