// Threaded transfers and manifests of the new generation, polled the way
// their callers poll them, over the serial line and over USB.
#include "links/hclink/Manifest.h"
#include "tests/links/hclink/NewGenFixture.h"

#include <cstring>
#include <future>

using namespace hctest;

namespace {

// Collects the texts of the message boxes that the library would show. The library gets record()
// as a plain function, so the object travels along as the context pointer and must stay alive
// until the hook is removed. The answer OK comes back at once, with no user to wait for.
struct Boxes {
    std::vector<std::string> texts;
    static int record(void *context, int, const char *, const char *text)
    {
        static_cast<Boxes *>(context)->texts.push_back(text);
        return aq::link::kAnswerOk;
    }
};

} // namespace

TEST_P(NewGenTest, ThreadedSendAndReceivePolledToTheEnd)
{
    const auto data = pattern(30000);
    writeAll(path("up.dbf"), data);
    ASSERT_EQ(thrdSendFileToHc(9, 9, "A:/UP.DBF", path("up.dbf").c_str(), 0, 1), 0u);
    std::vector<uint32_t> percents;
    EXPECT_EQ(pollToEnd(&percents), HCLINK_STATUS_IDLE);
    EXPECT_EQ(disk->file("A:/UP.DBF"), data);
    // While a worker runs it reports at most 99 percent; the end is told by the status, not by
    // 100.
    for (uint32_t p : percents)
        EXPECT_LE(p, 99u);

    // Reads back the file just sent, so both directions are compared with the same data.
    ASSERT_EQ(thrdGetHcFile(9, 9, "A:/UP.DBF", path("down.dbf").c_str(), 1), 0u);
    EXPECT_EQ(pollToEnd(), HCLINK_STATUS_IDLE);
    EXPECT_EQ(readAll(path("down.dbf")), data);
}

TEST_P(NewGenTest, ThreadedTransfersStoppedHalfway)
{
    disk->putFile("A:/BIG.DBF", pattern(60000));
    // A different, shorter file already lies at the target, so a partial download written over it
    // would show.
    writeAll(path("big.dbf"), pattern(100, 9));
    // The caller presses Stop while the third data block moves.
    hh->setBlockObserver([](bool, uint32_t index) {
        if (index == 3)
            thrdStop(0);
    });
    ASSERT_EQ(thrdGetHcFile(9, 9, "A:/BIG.DBF", path("big.dbf").c_str(), 1), 0u);
    EXPECT_EQ(pollToEnd(), HCLINK_STATUS_FAILED);
    EXPECT_EQ(GetLastErrCode(), HCLINK_ERR_USER_ABORT);
    // What arrived before the stop must not touch the target.
    EXPECT_EQ(readAll(path("big.dbf")), pattern(100, 9));  // the old PC file is intact
    ASSERT_TRUE(handheldListens());

    writeAll(path("up.dbf"), pattern(60000, 5));
    ASSERT_EQ(thrdSendFileToHc(9, 9, "A:/UP.DBF", path("up.dbf").c_str(), 0, 1), 0u);
    EXPECT_EQ(pollToEnd(), HCLINK_STATUS_FAILED);
    EXPECT_EQ(GetLastErrCode(), HCLINK_ERR_USER_ABORT);
    // A stopped upload leaves no half-written file on the handheld.
    EXPECT_FALSE(disk->hasFile("A:/UP.DBF"));
    // Removed before the repeat below, which would otherwise be stopped at its third block too.
    hh->setBlockObserver(nullptr);
    ASSERT_TRUE(handheldListens());
    // The link works again afterwards.
    ASSERT_EQ(thrdSendFileToHc(9, 9, "A:/UP.DBF", path("up.dbf").c_str(), 0, 1), 0u);
    EXPECT_EQ(pollToEnd(), HCLINK_STATUS_IDLE);
    EXPECT_EQ(disk->file("A:/UP.DBF"), pattern(60000, 5));
}

TEST_P(NewGenTest, AStopBetweenTheCommandsOfAWorkerIsNotLost)
{
    writeAll(path("up.dbf"), pattern(3000));
    // The caller presses Stop while the length is announced, before any data moves.
    auto once = std::make_shared<std::atomic<bool>>(true);
    hh->onCommand('P', 5, [once](NewGenHandheld &h, const NewGenHandheld::Command &cmd, const std::atomic<bool> *stop) {
        if (once->exchange(false))
            thrdStop(0);
        // The reply reports success, so the failure that follows can come from the stop alone.
        h.sendReply(cmd, 0, stop);
    });
    disk->clearLog();
    ASSERT_EQ(thrdSendFileToHc(9, 9, "A:/UP.DBF", path("up.dbf").c_str(), 0, 1), 0u);
    EXPECT_EQ(pollToEnd(), HCLINK_STATUS_FAILED);
    EXPECT_EQ(GetLastErrCode(), HCLINK_ERR_USER_ABORT);
    EXPECT_FALSE(disk->hasFile("A:/UP.DBF"));
    // P is 80 in ASCII, and the log names a command by that number and its subcommand.
    for (const std::string &c : disk->log())
        EXPECT_NE(c, "80.2") << "the handheld never opened the file";
    // A stop asked for before a worker starts does not stop the next one.
    ASSERT_TRUE(handheldListens());
    // No worker is running here. Starting one has to discard this earlier stop, or the next
    // transfer would fail for no visible reason.
    thrdStop(0);
    disk->putFile("A:/D.DBF", pattern(5000));
    ASSERT_EQ(thrdGetHcFile(9, 9, "A:/D.DBF", path("d.dbf").c_str(), 1), 0u);
    EXPECT_EQ(pollToEnd(), HCLINK_STATUS_IDLE) << GetLastErrCode();
    EXPECT_EQ(readAll(path("d.dbf")), pattern(5000));
}

TEST_P(NewGenTest, ThreadedReceiveFailingHalfwayKeepsTheOldPcFile)
{
    disk->putFile("A:/BIG.DBF", pattern(60000));
    writeAll(path("big.dbf"), pattern(100, 9));
    // The handheld falls silent after two blocks. Unlike a stop by the caller this ends in the
    // receive error, and again the old PC file must survive.
    hh->stallAfterBlocks = 2;
    ASSERT_EQ(thrdGetHcFile(9, 9, "A:/BIG.DBF", path("big.dbf").c_str(), 1), 0u);
    EXPECT_EQ(pollToEnd(), HCLINK_STATUS_FAILED);
    EXPECT_EQ(GetLastErrCode(), HCLINK_ERR_RECEIVE);
    char text[HCLINK_MSG_SIZE] = {};
    // Asks for the text of the last error instead of naming a code.
    EXPECT_EQ(GetErrorMsg(HCLINK_LAST_ERROR, text), 0u);
    EXPECT_STREQ(text, "Receiving fail");
    EXPECT_EQ(readAll(path("big.dbf")), pattern(100, 9));
}

TEST_P(NewGenTest, ASecondCallWhileAWorkerRunsIsRefused)
{
    writeAll(path("a.dbf"), pattern(20000, 3));
    writeAll(path("b.dbf"), pattern(10, 4));
    std::promise<void> reached, release;
    // A shared future can be copied along with the observer, which a plain future would not allow.
    auto released = release.get_future().share();
    hh->setBlockObserver([&, released](bool fromPc, uint32_t index) {
        // Holds the transfer at the second block from the PC, so the calls below surely meet a
        // running worker. The wait is limited, so a test that fails before the release does not
        // hang for good.
        if (fromPc && index == 2) {
            reached.set_value();
            released.wait_for(std::chrono::seconds(30));
        }
    });
    ASSERT_EQ(thrdSendFileToHc(9, 9, "A:/A.DBF", path("a.dbf").c_str(), 0, 1), 0u);
    ASSERT_EQ(reached.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    uint32_t before = GetLastErrCode();
    EXPECT_EQ(thrdQueryStatus(), HCLINK_STATUS_RUNNING);
    // 3 means busy. The direct call DelHcFile() is refused as well, because it would talk over the
    // same link.
    EXPECT_EQ(thrdSendFileToHc(9, 9, "A:/B.DBF", path("b.dbf").c_str(), 0, 1), 3u);
    EXPECT_EQ(thrdGetHcFile(9, 9, "A:/A.DBF", path("c.dbf").c_str(), 1), 3u);
    EXPECT_EQ(DelHcFile(9, 9, "A:/A.DBF", 1), 3u);
    // The refusals leave the last error alone; it belongs to the running transfer.
    EXPECT_EQ(GetLastErrCode(), before);
    release.set_value();
    EXPECT_EQ(pollToEnd(), HCLINK_STATUS_IDLE);
    hh->setBlockObserver(nullptr);
    // The running worker kept its own arguments.
    EXPECT_EQ(disk->file("A:/A.DBF"), pattern(20000, 3));
    EXPECT_FALSE(disk->hasFile("A:/B.DBF"));
}

TEST_P(NewGenTest, AWorkerThatCannotStartReportsFailure)
{
    writeAll(path("a.dbf"), pattern(10));
    // Affects one start: the same call goes through further down.
    aq::hclink::newgen::failNextWorkerStart();
    EXPECT_EQ(thrdSendFileToHc(9, 9, "A:/A.DBF", path("a.dbf").c_str(), 0, 1), 1u);
    EXPECT_EQ(GetLastErrCode(), HCLINK_ERR_THREAD);
    EXPECT_EQ(thrdQueryStatus(), HCLINK_STATUS_FAILED);  // never left at 1
    ASSERT_EQ(thrdSendFileToHc(9, 9, "A:/A.DBF", path("a.dbf").c_str(), 0, 1), 0u);
    EXPECT_EQ(pollToEnd(), HCLINK_STATUS_IDLE);
}

TEST_P(NewGenTest, ManifestRoundTrip)
{
    std::filesystem::create_directories(path("prog/data"));
    std::filesystem::create_directories(path("back"));
    writeAll(path("prog/data/app.bin"), pattern(9000, 11));
    writeAll(path("prog/data/b.dbf"), pattern(5000, 13));
    writeAll(path("prog/data/note.msg"), pattern(48, 17));
    // The manifest mixes upper and lower case, blanks around the equals sign, a comment after a
    // value and a gap in the file numbers, and all of it must be accepted. The pcpath \data is
    // taken relative to the manifest's folder, so it means prog/data here.
    const std::string mif = "; the meter-reading program\r\n"
                            "[Send]\r\n"
                            "HcPath=A:/PROG\r\n"
                            "pcpath = \\data\r\n"
                            "application=app.bin\r\n"
                            "file3=b.dbf ; only the third slot is used\r\n"
                            "msg=note.msg\r\n"
                            "autorun=1\r\n"
                            "[receive]\r\n"
                            "pcpath=" + path("back") + "\r\n"
                            "application=app.bin\r\n"
                            "file1=b.dbf\r\n"
                            "msg=back.msg\r\n";
    writeAll(path("prog/task.mif"), std::vector<uint8_t>(mif.begin(), mif.end()));

    disk->clearLog();
    ASSERT_EQ(thrdSendMifToHc(9, 9, path("prog/task.mif").c_str(), 0, 1), 0u);
    ASSERT_EQ(pollToEnd(), HCLINK_STATUS_IDLE) << GetLastErrCode();
    EXPECT_TRUE(disk->hasFolder("A:/PROG"));
    EXPECT_EQ(disk->file("A:/PROG/app.bin"), pattern(9000, 11));
    EXPECT_EQ(disk->file("A:/PROG/b.dbf"), pattern(5000, 13));
    // The manifest itself goes along, which the later receive and delete rely on: they are given
    // its name on the handheld.
    EXPECT_EQ(disk->file("A:/PROG/task.mif").size(), mif.size());
    EXPECT_EQ(disk->messageFromPc(), pattern(48, 17));
    // autorun: the folder, the manifest's name, then the start, after the manifest itself.
    auto log = disk->log();
    // Guards the step back by three entries below.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
              (std::vector<std::string>{"80.11", "80.1", "80.33"}));

    // The manifest is fetched from the handheld first, and its receive section then names what to
    // fetch and where to put it. The back folder was created above.
    ASSERT_EQ(thrdGetHcMif(9, 9, "A:/PROG/task.mif", 1), 0u);
    ASSERT_EQ(pollToEnd(), HCLINK_STATUS_IDLE) << GetLastErrCode();
    EXPECT_EQ(readAll(path("back/app.bin")), pattern(9000, 11));
    EXPECT_EQ(readAll(path("back/b.dbf")), pattern(5000, 13));
    EXPECT_EQ(readAll(path("back/back.msg")), std::vector<uint8_t>(48, 'm'));
    EXPECT_FALSE(std::filesystem::exists(path("nvmif.tmp")));

    // A file already gone from the handheld is skipped; the rest goes.
    ASSERT_EQ(DelHcFile(9, 9, "A:/PROG/b.dbf", 1), 0u);
    EXPECT_EQ(DelHcMif(9, 9, "A:/PROG/task.mif", 1), 0u);
    EXPECT_FALSE(disk->hasFile("A:/PROG/task.mif"));
    EXPECT_FALSE(disk->hasFile("A:/PROG/app.bin"));
    EXPECT_FALSE(std::filesystem::exists(path("nvmif.tmp")));
}

TEST_P(NewGenTest, ManifestSendStopsAtAHandheldFileWhereItsFolderShouldBe)
{
    std::filesystem::create_directories(path("prog"));
    writeAll(path("prog/a.bin"), pattern(10));
    // Plain line feeds end the lines here, where the round trip uses carriage returns as well.
    const std::string mif = "[send]\nhcpath=A:/PROG\napplication=a.bin\n";
    writeAll(path("prog/t.mif"), std::vector<uint8_t>(mif.begin(), mif.end()));
    disk->putFile("A:/PROG", pattern(3));
    // The start succeeds because the manifest itself is sound. The clash with the file A:/PROG
    // shows up in the worker, so the error is seen by polling.
    ASSERT_EQ(thrdSendMifToHc(9, 9, path("prog/t.mif").c_str(), 0, 1), 0u);
    EXPECT_EQ(pollToEnd(), HCLINK_STATUS_FAILED);
    EXPECT_EQ(GetLastErrCode(), HCLINK_ERR_FOLDER);
}

TEST_P(NewGenTest, ABadManifestIsRefusedBeforeAnyTransfer)
{
    std::filesystem::create_directories(path("prog"));
    writeAll(path("prog/a.bin"), pattern(10));
    Boxes boxes;
    hclink_set_message_hook(&Boxes::record, &boxes);
    struct Case {
        const char *text;
        std::string box;
    } cases[] = {
        {"[send]\nfile1=sub\\a.dbf\n", "sub\\a.dbf"},
        {"[send]\napplication=missing.bin\n", path("prog/missing.bin")},
        {"[send]\napplication=a.bin\n[receive]\nmsg=x/y.msg\n", "x/y.msg"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        boxes.texts.clear();
        std::string t = c.text;
        writeAll(path("prog/bad.mif"), std::vector<uint8_t>(t.begin(), t.end()));
        disk->clearLog();
        // The refusal comes from the call itself and not from polling, with one box naming the
        // faulty entry and not a single command to the handheld.
        EXPECT_EQ(thrdSendMifToHc(9, 9, path("prog/bad.mif").c_str(), 0, 1), 1u);
        EXPECT_EQ(GetLastErrCode(), HCLINK_ERR_MIF);
        EXPECT_EQ(boxes.texts, std::vector<std::string>{c.box});
        EXPECT_EQ(disk->log(), std::vector<std::string>{});
    }
    EXPECT_EQ(thrdSendMifToHc(9, 9, path("prog/none.mif").c_str(), 0, 1), 1u);
    EXPECT_EQ(GetLastErrCode(), HCLINK_ERR_MIF);
    // The hook points to a local object, so it has to go before the test returns.
    hclink_set_message_hook(nullptr, nullptr);
}

TEST_P(NewGenTest, StatusRecordIsNotFakedForTheNewGeneration)
{
    ThrdStatus record;
    // Filled beforehand so that the check can tell an untouched record from one that was zeroed or
    // filled in. The call must report 1 and leave the first byte as it was.
    std::memset(&record, 0x5A, sizeof record);
    EXPECT_EQ(thrdQueryStatusEx(&record), 1u);
    EXPECT_EQ(record.bytes[0], 0x5A);
}
