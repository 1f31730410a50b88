// Handbench's diagnostics, the handheld folder chooser and the data rescue
// against the simulated handhelds: the link test's bytes on the wire, the
// factory test reporting the faults the simulator injects, the speed and
// repeated tests, the chooser's navigation, and a rescue that keeps what
// arrived when the handheld breaks off.
#include "handbench/ComTestDlg.h"
#include "handbench/FactoryTestDlg.h"
#include "handbench/HcFolderDlg.h"
#include "handbench/PercentProgress.h"
#include "handbench/RepeatTestDlg.h"
#include "handbench/SpeedTestDlg.h"
#include "handbench/SysTestDlg.h"
#include "tests/handbench/WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

using hb::HandbenchLogic;
using hb::Side;
using hbtest::Gen;
using hbtest::readFile;
using hbtest::waitUntil;
using hbtest::writeFile;

namespace {

// Runs the diagnostic dialogs, the folder chooser and the data rescue against a simulated handheld
// and checks both ends: what the windows say and what the handheld received or still holds. The
// window fixture supplies the shared pieces: hh is the simulator, dialogs hands out queued answers
// in place of file choosers, and seam records the message boxes. A test queues its answers before
// it gives the command, waits for the work to end and then compares texts, files and boxes.
// Several tests also check that the link poll runs again afterwards. Injected faults are lifted
// before a test goes on to use the link.
class Diagnostics : public hbtest::Window {};
// Holds the tests that expect the new generation's paths and refusals; it is a class of its own so
// that it can be instantiated with that generation alone.
class NewGenDiagnostics : public hbtest::Window {};
// The counterpart for the old generation, whose paths use backslashes and whose memory can be
// rescued.
class OldGenDiagnostics : public hbtest::Window {};

// Keeps the browser's own order, so comparing the result also checks the sorting.
QStringList rowNames(const hb::HcFolderBrowser& b)
{
    QStringList out;
    for (const hb::HcFolderBrowser::Row& r : b.rows())
        out << r.name;
    return out;
}

} // namespace

// ---------------------------------------------------------------- link test

TEST_P(Diagnostics, TheLinkTestSendsAHundredBytesAndShowsWhatComesBack)
{
    open();
    logic().refreshBoth();  // detection: the handheld is on COM1
    // Fatal on failure, because the port found here is the one the dialog is opened on.
    ASSERT_EQ(logic().port(), 1u);
    // The link test speaks raw bytes: nothing else may answer on the line.
    hh.sim.stop();
    // Bytes still waiting on the line would otherwise be counted among the test's own hundred.
    hh.pty.drainInput();
    bool ran = false;
    // The hook runs in place of the dialog while the command is still being carried out. The flag
    // proves that it was reached; without it the checks inside could be skipped and the test would
    // still pass.
    dialogs.setLinkTestHook([&](quint32 port, quint32 rate) {
        ran = true;
        // The poll has to be silent while the test owns the port, or its bytes would mix with the
        // test's.
        EXPECT_FALSE(logic().timerActive(HandbenchLogic::LinkTimer));
        hb::CComTestDlg test(hbtest::hclink(), quint16(port), rate, true);
        EXPECT_EQ(test.windowTitle(), QStringLiteral("通讯链路测试"));
        test.show();
        EXPECT_TRUE(test.test().polling());
        // The field takes the byte's decimal value, not a character: "10" sends bytes of value 10,
        // and Enter starts the sending.
        test.valueField()->setText(QStringLiteral("10"));
        QTest::keyClick(test.valueField(), Qt::Key_Return);
        // Twice the expected size, so that surplus bytes would show up in the count.
        uint8_t wire[200] = {};
        const size_t got = hh.pty.readSome(wire, sizeof wire, 500);
        size_t total = got;
        // The bytes may arrive in several pieces. Reading goes on until the buffer is full or 200
        // ms pass with nothing new.
        while (total < sizeof wire) {
            const size_t more = hh.pty.readSome(wire + total, sizeof wire - total, 200);
            if (more == 0)
                break;
            total += more;
        }
        test.hexBox()->setChecked(true);
        // Byte 10 is sent while the hex box is on and appears as [a]; 'A' follows with the box off
        // and appears as itself. The text already received stays as it was, so the whole reads
        // [a]A.
        const uint8_t back[] = {10, 'A'};
        hh.pty.write(back, 1);
        if (hh.gen() == Gen::Old) {
            EXPECT_EQ(total, 100u) << "exactly one hundred bytes";
            EXPECT_EQ(std::count(wire, wire + total, uint8_t(10)), 100);
            EXPECT_TRUE(waitUntil([&] { return test.test().received() == QStringLiteral("[a]"); }, 5000))
                << test.test().received().toStdString();
            test.hexBox()->setChecked(false);
            hh.pty.write(back + 1, 1);
            EXPECT_TRUE(waitUntil([&] { return test.test().received() == QStringLiteral("[a]A"); }, 5000));
            EXPECT_EQ(test.receivedBox()->toPlainText(), QStringLiteral("[a]A"));
        } else {
            // The new generation moves no raw bytes: nothing goes, nothing comes.
            EXPECT_EQ(total, 0u);
            // The condition cannot become true, so this is a plain wait of 300 ms that keeps
            // events running and gives a stray byte time to appear.
            waitUntil([] { return false; }, 300);
            EXPECT_TRUE(test.test().received().isEmpty());
        }
        test.cancelButton()->click();
        // Cancelling must stop the polling at once, since the port goes back to the link poll
        // after the hook.
        EXPECT_FALSE(test.test().polling());
    });
    dlg->onCommand(hb::cmd::ToolLinkTest);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(logic().timerActive(HandbenchLogic::LinkTimer)) << "the link poll is back";
}

// ---------------------------------------------------------------- factory test

TEST_P(Diagnostics, TheFactoryTestReportsTheHandheldsFaults)
{
    open();
    bool ran = false;
    // A fatal assertion inside the hook leaves the hook alone; the checks after the command still
    // run.
    dialogs.setSystemTestHook([&] {
        ran = true;
        hb::CSysTestDlg sys(hbtest::hclink(), seam, dialogs, settings->folder());
        EXPECT_EQ(sys.windowTitle(), QStringLiteral("系统功能测试"));
        ASSERT_EQ(sys.tabs()->count(), 3);
        EXPECT_EQ(sys.tabs()->tabText(0), QStringLiteral("  工厂测试  "));
        EXPECT_EQ(sys.tabs()->tabText(2), QStringLiteral("通讯暴力测试"));
        // Building the dialog is enough to create its two test files in the settings folder, 1 MiB
        // and 10 KiB; nothing has been started yet.
        EXPECT_EQ(QFileInfo(QDir(settings->folder()).filePath(QStringLiteral("tst1M"))).size(), 1048576);
        EXPECT_EQ(QFileInfo(QDir(settings->folder()).filePath(QStringLiteral("tst10K"))).size(), 10240);
        hb::FactoryTest& test = sys.factoryPage()->test();
        // The fault is injected right before the start; line is the expected last line of the
        // report and box the single message shown.
        struct Case {
            const char* name;
            std::function<void()> fault;
            QString line;
            hb::ShownBox box;
        } cases[] = {
            {"sound", [] {}, QStringLiteral("收发正确!"),
             {false, QStringLiteral("Congratulations"), QStringLiteral("测试正常!               "),
              hb::BoxIcon::Information}},
            {"a byte flipped on the way back", [&] { hh.corruptNextFetch(); }, QStringLiteral("收发错误"),
             {false, QString(), QStringLiteral("收发文件不一致!测试失败"), hb::BoxIcon::Error}},
            {"the link lost in the send", [&] { hh.loseLinkInDownload(1); }, QStringLiteral("通讯失败!"),
             {false, QString(), QStringLiteral("通讯失败!"), hb::BoxIcon::Error}},
            {"no handheld", [&] { hh.setSilent(true); }, QStringLiteral("连接掌机出错!"),
             {false, QStringLiteral("error"), QStringLiteral("连接掌机出错!"), hb::BoxIcon::Error}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Boxes of the case before would otherwise be compared with this one's.
            seam.clear();
            c.fault();
            sys.factoryPage()->startButton()->click();
            ASSERT_TRUE(waitUntil([&] { return !test.running(); }, 120000));
            const QString report = test.report();
            // The outcome is set off by 45 spaces and must be the very end of the report, so
            // nothing may be added after a failure.
            EXPECT_TRUE(report.endsWith(QString(45, u' ') + c.line + QStringLiteral("\r\n"))) << report.toStdString();
            EXPECT_EQ(seam.shown(), QList<hb::ShownBox>{c.box}) << seam.texts().join(u'|').toStdString();
            // The text box hands its lines back with a plain line feed, while the report keeps
            // carriage return and line feed.
            EXPECT_EQ(sys.factoryPage()->reportBox()->toPlainText(), QString(report).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
            // A run without a fault passes through all the steps, so the rest of the report can be
            // checked here alone.
            if (c.line == QStringLiteral("收发正确!")) {
                EXPECT_TRUE(report.startsWith(QStringLiteral("1. 正在检测连接......\r\n    检测到电缆口, 波特率")));
                EXPECT_TRUE(report.contains(QString(45, u' ') + QString::fromStdString(hh.machineNumber())));
                EXPECT_TRUE(report.contains(QStringLiteral("下传成功!\r\n    大小 10240字节\r\n    速率 ")));
                EXPECT_TRUE(report.contains(QStringLiteral("上传成功!\r\n    大小 10240字节!\r\n    速率 ")));
                EXPECT_TRUE(report.contains(QStringLiteral("4. 正在比较文件......")));
                EXPECT_EQ(test.testFile(), QStringLiteral("tst10K"));
            }
            EXPECT_FALSE(test.timerActive(0) || test.timerActive(1));
            // Both faults are lifted whichever one was set, so the next case starts with a
            // handheld that answers.
            ASSERT_TRUE(hh.restoreLink());
            hh.setSilent(false);
        }
    });
    logic().runCommand(hb::cmd::ToolSystemTest);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(logic().timerActive(HandbenchLogic::LinkTimer));
}

// ---------------------------------------------------------------- speed and repeated tests

TEST_P(Diagnostics, TheSpeedTestMovesOneFileEachWayAndRefusesAManifest)
{
    hh.putFile("SPEED.BIN", hbtest::pattern(6000, 3));
    hh.putFile("PLAN.MIF", "[send]\r\n");
    writeFile(pc(QStringLiteral("up.bin")), hbtest::pattern(5000, 7));
    open();
    // The old generation's start folder comes without its closing backslash, so it is added before
    // a file name is appended.
    const QString folder = hh.startFolder() + (hh.gen() == Gen::Old ? QStringLiteral("\\") : QString());
    hb::CSpeedTestDlg page(hbtest::hclink(), seam, dialogs);
    hb::SpeedTest& test = page.test();
    EXPECT_EQ(test.source(), QStringLiteral("源文件路径"));
    EXPECT_EQ(test.result(), QStringLiteral("等待传速测试..."));

    // Handheld to PC.
    dialogs.queue(folder + QStringLiteral("PLAN.MIF"));
    // Takes the path queued just before; the fake dialogs answer in the order of queueing, so each
    // queue call belongs to the choice that follows it.
    test.chooseSource();
    test.start();
    EXPECT_EQ(seam.texts(), QStringList{QStringLiteral("请勿选择mif文件!")});
    // The refusal leaves the test idle, so another source can be chosen on the same page.
    EXPECT_FALSE(test.polling());
    seam.clear();
    dialogs.queue(folder + QStringLiteral("SPEED.BIN"));
    test.chooseSource();
    dialogs.queue(pc(QStringLiteral("speed.bin")));
    test.chooseTarget();
    // In this direction the source is picked on the handheld, twice because of the refused
    // manifest, and the target on the PC.
    EXPECT_EQ(dialogs.kinds(), (QStringList{"hcPath", "hcPath", "saveFile"}));
    test.start();
    ASSERT_TRUE(waitUntil([&] { return !test.polling(); }, 60000));
    EXPECT_EQ(readFile(pc(QStringLiteral("speed.bin"))), hbtest::pattern(6000, 3));
    EXPECT_EQ(seam.texts(), QStringList{QStringLiteral("传输完成!")});
    EXPECT_TRUE(test.result().endsWith(QStringLiteral("  KBytes/second"))) << test.result().toStdString();
    EXPECT_EQ(page.resultBox()->text(), test.result());

    // PC to handheld.
    seam.clear();
    page.modeList()->setCurrentIndex(1);
    // The direction is given to the test itself as well as to the list, so the outcome does not
    // hang on the list's signal.
    test.chooseMode(1);
    dialogs.queue(pc(QStringLiteral("up.bin")));
    // No target is chosen for this direction; the file arrives under its own name.
    test.chooseSource();
    test.start();
    ASSERT_TRUE(waitUntil([&] { return !test.polling(); }, 60000));
    EXPECT_EQ(hh.file("up.bin"), hbtest::pattern(5000, 7));
    EXPECT_EQ(seam.texts(), QStringList{QStringLiteral("传输完成!")});
}

TEST_P(Diagnostics, TheRepeatedTestLoopsUntilCancelledAndEndsOnAFailedSend)
{
    writeFile(pc(QStringLiteral("report.txt")), hbtest::pattern(3000, 9));
    open();
    hb::CRepeatTestDlg page(hbtest::hclink(), seam, dialogs);
    hb::RepeatTest& test = page.test();
    EXPECT_EQ(test.file(), QStringLiteral("请选择..."));
    EXPECT_EQ(test.status(), QStringLiteral("等待测试..."));
    dialogs.queue(pc(QStringLiteral("report.txt")));
    test.chooseFile();
    // An empty answer for the handheld folder does not stop the test: the file is still found
    // there as report.txt.
    dialogs.queue(QString());
    test.chooseHcFolder();
    EXPECT_EQ(dialogs.kinds(), (QStringList{"openFile", "hcPath"}));
    test.start();
    // Two completed sends show that the test goes round again by itself.
    ASSERT_TRUE(waitUntil([&] { return test.sent() >= 2; }, 120000));
    // Cancelling is a request: the test may still be busy, so its end is awaited before the status
    // is read. The request is cleared by then, which lets the same object start again.
    test.cancel();
    ASSERT_TRUE(waitUntil([&] { return !test.running(); }, 120000));
    EXPECT_EQ(test.status(), QStringLiteral("等待..."));
    EXPECT_FALSE(test.cancelRequested());
    // The copy fetched back gets a name of its own, report1.txt, so the original is not
    // overwritten by what the handheld returns.
    EXPECT_EQ(readFile(pc(QStringLiteral("report1.txt"))), hbtest::pattern(3000, 9));
    EXPECT_EQ(hh.file("report.txt"), hbtest::pattern(3000, 9));
    EXPECT_TRUE(seam.shown().isEmpty()) << seam.texts().join(u'|').toStdString();

    // A send that fails ends the test.
    ASSERT_TRUE(hh.waitIdle());
    // Set when the handheld is idle, so that the loss hits the next send and not the tail of the
    // cancelled round.
    hh.loseLinkInDownload(1);
    test.start();
    ASSERT_TRUE(waitUntil([&] { return !test.running(); }, 120000));
    EXPECT_EQ(seam.texts(), QStringList{QStringLiteral("下载失败!")});
    // The counter had reached at least 2 before, so zero shows that a start resets it and that the
    // failed send is not counted.
    EXPECT_EQ(test.sent(), 0);
    EXPECT_TRUE(test.status().isEmpty());
    EXPECT_TRUE(hh.restoreLink());
}

// ---------------------------------------------------------------- folder chooser

TEST_P(NewGenDiagnostics, TheFolderChooserMovesAndGivesTheFolderAndTheWholeName)
{
    hh.makeFolder("SUB");
    hh.putFile("TOP.TXT", hbtest::pattern(10));
    const std::string longName = "A_LONG_HANDHELD_FILE_NAME_31.TXT";  // 32: cut to the record's 31
    // The simulator gets the name already cut to 31 characters, so it ends in .TX and the chooser
    // must show exactly that.
    hh.disk->putFile("A:/SUB/" + longName.substr(0, 31), hbtest::bytesOf(hbtest::pattern(5)));
    open();
    hb::CHcFolderDlg chooser(hbtest::hclink());
    EXPECT_EQ(chooser.windowTitle(), QStringLiteral("打开"));
    hb::HcFolderBrowser& b = chooser.browser();
    EXPECT_EQ(rowNames(b), (QStringList{"SUB", "TOP.TXT"}));
    EXPECT_EQ(chooser.list()->topLevelItemCount(), 2);
    // Opens by row number: SUB is sorted before the file and is therefore row 0. The browser then
    // reads the new folder.
    b.open(0);
    EXPECT_EQ(b.folder(), QStringLiteral("A:/SUB/"));
    // The handheld itself has changed folder, not just the path shown in the window.
    EXPECT_EQ(hh.disk->currentFolder(), "A:/SUB/");
    ASSERT_EQ(rowNames(b), QStringList{QString::fromStdString(longName.substr(0, 31))});
    EXPECT_EQ(b.result(0), QStringLiteral("A:/SUB/") + QString::fromStdString(longName.substr(0, 31)))
        << "the whole name, not twelve characters of it";

    // "." stays, ".." goes up; a drive root is a folder.
    hh.disk->putListedFolder(".", 4);
    hh.disk->putListedFolder("..", 4);
    // The two entries were added behind the browser's back, so the folder has to be read again to
    // list them.
    b.fill();
    ASSERT_EQ(rowNames(b).mid(0, 2), (QStringList{".", ".."}));
    b.open(0);
    EXPECT_EQ(b.folder(), QStringLiteral("A:/SUB/"));
    b.open(1);
    EXPECT_EQ(b.folder(), QStringLiteral("A:/"));
    hh.disk->putListedFolder("$A", 2);
    b.fill();
    // The position is looked up because the order among folders and drives is not what is tested
    // here; a missing entry gives -1 and stops the test.
    const int root = int(rowNames(b).indexOf(QStringLiteral("$A")));
    ASSERT_GE(root, 0);
    EXPECT_TRUE(b.rows().at(root).folder);
    EXPECT_LT(root, rowNames(b).indexOf(QStringLiteral("TOP.TXT"))) << "folders and drives before files";

    // The Delete key removes the selected entry.
    hb::CHcFolderDlg again(hbtest::hclink());
    QTreeWidget* list = again.list();
    const QList<QTreeWidgetItem*> top = list->findItems(QStringLiteral("TOP.TXT"), Qt::MatchExactly);
    ASSERT_EQ(top.size(), 1);
    // The key acts on the current entry, so it has to be set before the key is pressed.
    list->setCurrentItem(top.first());
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_FALSE(hh.hasFile("TOP.TXT"));
    // The entry must leave the list as well as the handheld, without the dialog being opened
    // again.
    EXPECT_TRUE(list->findItems(QStringLiteral("TOP.TXT"), Qt::MatchExactly).isEmpty());
}

TEST_P(OldGenDiagnostics, TheFolderChooserOnAnOldHandheld)
{
    hh.makeFolder("SUB");
    hh.putFile("TOP.TXT", hbtest::pattern(10));
    open();
    hb::CHcFolderDlg chooser(hbtest::hclink());
    hb::HcFolderBrowser& b = chooser.browser();
    EXPECT_EQ(b.folder(), QStringLiteral("\\DATA\\"));
    EXPECT_EQ(rowNames(b), (QStringList{"SUB", "TOP.TXT"}));
    chooser.list()->setCurrentItem(chooser.list()->topLevelItem(0));
    // The signal is emitted by hand in place of a real double click; the row is made current
    // first, as a click would do.
    emit chooser.list()->itemDoubleClicked(chooser.list()->topLevelItem(0), 0);
    EXPECT_EQ(b.folder(), QStringLiteral("\\DATA\\SUB\\"));
    // Opening the folder filled the list anew, so the item has to be fetched again and the earlier
    // pointer may not be reused.
    chooser.list()->setCurrentItem(chooser.list()->topLevelItem(0));
    chooser.accept();
    // Folder and name are simply joined: the folder already ends in a backslash.
    EXPECT_EQ(chooser.result(), QStringLiteral("\\DATA\\SUB\\TOP.TXT"));
}

// ---------------------------------------------------------------- data rescue

TEST_P(OldGenDiagnostics, ARescueWritesTheMapFileAndSaysSo)
{
    open();
    // Queued before the command, because the command asks for the file name before it reads
    // anything.
    dialogs.queue(pc(QStringLiteral("rescue.map")));
    logic().runCommand(hb::cmd::ToolRescueEn);
    ASSERT_EQ(dialogs.calls().size(), 1);
    const hb::FileRequest asked = dialogs.calls().first().request;
    EXPECT_EQ(asked.title, QStringLiteral("抢救掌上数据!"));
    // The proposed name contains the machine number, the same HC000042 that closes the finished
    // file. It is compared letter for letter, spelling included.
    EXPECT_EQ(asked.name, QStringLiteral("ResuceHC000042.map"));
    EXPECT_EQ(asked.folder, hh.pcDir);
    EXPECT_EQ(asked.filter, QStringLiteral("Map File(*.map)"));
    EXPECT_EQ(asked.suffix, QStringLiteral("map"));
    // The command returns while the rescue is still going on, so the result can be read only after
    // the sequence has ended.
    EXPECT_FALSE(logic().idle());
    ASSERT_TRUE(sequenceEnded());
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("掌上电脑数据抢救成功!"));
    EXPECT_EQ(seam.shown(), (QList<hb::ShownBox>{{false, QStringLiteral("Success"), QStringLiteral("掌上电脑数据抢救成功!"),
                                                   hb::BoxIcon::Information}}));
    const QByteArray map = readFile(pc(QStringLiteral("rescue.map")));
    ASSERT_EQ(map.size(), 10032);
    EXPECT_TRUE(map.endsWith("HC000042"));
    // The progress bar goes back to the start when the work is done.
    EXPECT_EQ(dlg->progress()->position(), 0);
    EXPECT_TRUE(logic().ready());
    EXPECT_TRUE(logic().timerActive(HandbenchLogic::LinkTimer));
}

TEST_P(OldGenDiagnostics, ARescueBrokenOffKeepsWhatArrived)
{
    hh.oldGen->failReadAt74After = 2;  // two of the three pieces come
    open();
    dialogs.queue(pc(QStringLiteral("broken.map")));
    logic().runCommand(hb::cmd::ToolRescue);
    ASSERT_TRUE(sequenceEnded());
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("通信错误! 数据抢救失败!"));
    EXPECT_EQ(seam.shown(), (QList<hb::ShownBox>{{false, QStringLiteral("Err"), QStringLiteral("通信错误! 数据抢救失败!"),
                                                   hb::BoxIcon::Error}}));
    const QByteArray map = readFile(pc(QStringLiteral("broken.map")));
    // A complete file has 10032 bytes; the two pieces make 8192, which stay on disk although the
    // rescue is reported as failed.
    ASSERT_EQ(map.size(), 2 * 4096) << "the pieces that arrived";
    // The simulated memory holds the low eight bits of address x 7, so a wrong offset shows up and
    // not just a wrong length. Steps of 997 sample nine places, 0 to 7976, with some in each
    // piece.
    for (int i = 0; i < map.size(); i += 997)
        EXPECT_EQ(quint8(map.at(i)), quint8((hh.oldGen->memoryAddress.load() + quint32(i)) * 7)) << i;
    EXPECT_TRUE(logic().idle());
    EXPECT_TRUE(logic().timerActive(HandbenchLogic::LinkTimer));
}

TEST_P(OldGenDiagnostics, ARescueAfterABrokenTransferRecoversTheHandheld)
{
    // Two files are selected, so the loss of the link stops a transfer that still has work to do.
    for (int i = 1; i <= 2; ++i)
        writeFile(pc(QStringLiteral("f%1.bin").arg(i)), hbtest::pattern(2048, i));
    open();
    logic().refreshBoth();
    select(Side::Pc, {QStringLiteral("f1.bin"), QStringLiteral("f2.bin")});
    hh.loseLinkInDownload(1);
    logic().StartDownload();
    ASSERT_TRUE(sequenceEnded());
    // Makes sure that the transfer really failed; otherwise the rescue below would prove nothing
    // about recovery.
    ASSERT_EQ(dlg->statusLine(), QStringLiteral("下载失败 !          "));
    ASSERT_TRUE(hh.restoreLink());
    seam.clear();
    dialogs.queue(pc(QStringLiteral("after.map")));
    logic().runCommand(hb::cmd::ToolRescue);
    ASSERT_TRUE(sequenceEnded());
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("掌上电脑数据抢救成功!"));
    // The full length shows that nothing left over from the broken transfer got into the rescue.
    EXPECT_EQ(readFile(pc(QStringLiteral("after.map"))).size(), 10032);
}

TEST_P(OldGenDiagnostics, ARescueCancelledOrWithoutTheMachineNumber)
{
    open();
    // No answer was queued, which the fake dialogs treat as a cancelled choice.
    logic().runCommand(hb::cmd::ToolRescue);  // the file dialog is cancelled
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("取消操作"));
    EXPECT_TRUE(logic().idle());
    EXPECT_FALSE(logic().reconnectPending());
    EXPECT_TRUE(logic().timerActive(HandbenchLogic::LinkTimer));
    // The log comes from the simulator, so this checks what went over the line and not just what
    // the window says.
    for (const std::string& c : hh.oldGen->commands())
        EXPECT_NE(c, "80/26") << "the handheld was left alone";
    EXPECT_TRUE(seam.shown().isEmpty());

    // A handheld that does not answer gives no machine number, and the rescue needs that before it
    // can propose a file name.
    hh.setSilent(true);
    logic().runCommand(hb::cmd::ToolRescue);
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("无法获得机器号!抢救数据失败!"));
    EXPECT_EQ(seam.shown(), (QList<hb::ShownBox>{{false, QStringLiteral("err"),
                                                   QStringLiteral("无法获得机器号!抢救数据失败!"), hb::BoxIcon::Error}}));
    // The one call is the cancelled choice from the first half; the second command did not add
    // another.
    EXPECT_EQ(dialogs.calls().size(), 1) << "no file dialog without a number";
    EXPECT_TRUE(logic().idle());
    hh.setSilent(false);
}

TEST_P(NewGenDiagnostics, ANewHandheldHasNoRescue)
{
    open();
    // An answer is ready, so a missing file afterwards means that the rescue stopped by itself and
    // not for want of a name.
    dialogs.queue(pc(QStringLiteral("new.map")));
    logic().runCommand(hb::cmd::ToolRescue);
    EXPECT_EQ(dlg->statusLine(), QStringLiteral("通信错误! 数据抢救失败!"));
    EXPECT_FALSE(QFile::exists(pc(QStringLiteral("new.map"))));
    EXPECT_TRUE(logic().idle());
    // The failure is settled inside the command, with no wait in between, so the rescue timer must
    // not be left running.
    EXPECT_FALSE(logic().timerActive(HandbenchLogic::RescueTimer));
    EXPECT_TRUE(logic().timerActive(HandbenchLogic::LinkTimer));
}

// Runs each test of the fixture once per generation; paramName puts the generation into the test's
// name, so a failure tells which one it was.
INSTANTIATE_TEST_SUITE_P(BothGenerations, Diagnostics, ::testing::Values(Gen::New, Gen::Old), hbtest::paramName);
INSTANTIATE_TEST_SUITE_P(NewGeneration, NewGenDiagnostics, ::testing::Values(Gen::New), hbtest::paramName);
INSTANTIATE_TEST_SUITE_P(OldGeneration, OldGenDiagnostics, ::testing::Values(Gen::Old), hbtest::paramName);
