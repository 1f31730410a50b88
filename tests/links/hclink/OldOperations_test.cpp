// The old generation's operations through the exports, against the
// simulated old-generation handheld: files, tables, services, detection,
// workers with their status record, and the data rescue.
#include "links/common/Gbk.h"
#include "links/common/LinkTime.h"
#include "links/common/MessageHook.h"
#include "links/hclink/OldInternal.h"
#include "links/hclink/hclink.h"
#include "tests/links/hclink/TestFiles.h"
#include "tests/sim/common/PtyPair.h"
#include "tests/sim/hclink/OldGenHandheld.h"

#include <shapefil.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace aq::hclink;
using hctest::readAll;
using hctest::writeAll;
using aq::sim::OldGenHandheld;
using aq::sim::PtyPair;
using aq::sim::SimThread;
namespace fs = std::filesystem;
namespace lk = aq::link;

namespace {

// Byte i is i * 31 + seed modulo 256, so seed 1 gives 1, 32, 63 and so on. Since 31 is odd, a run
// repeats only after 256 bytes. Two seeds that differ modulo 256 disagree at every position, which
// lets a test tell which of two files it finds.
std::vector<uint8_t> pattern(size_t n, int seed = 1)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 31 + seed);
    return v;
}

// The handheld's own bytes of a UTF-8 text.
std::string gbk(const std::string &utf8)
{
    // A failed conversion is recorded as a test failure but does not stop the test; the caller
    // then goes on with whatever the conversion left in the string.
    std::string out;
    EXPECT_EQ(lk::utf8ToGbk(utf8, out), lk::LinkResult::Ok);
    return out;
}

// Commands that nothing follows are answered before the handheld acts on
// them: wait until it has (the bound only keeps a broken test from hanging;
// a loaded machine may take long).
template <typename F>
bool eventually(F done)
{
    lk::Deadline bound(60000);
    while (!done() && !bound.expired())
        std::this_thread::yield();
    // The condition is asked once more after the loop, so one that came true just as the bound ran
    // out still counts. It is called many times and must not change anything itself.
    return done();
}

// Gives each test its own pseudo-terminal, a simulated handheld served on a second thread and a
// private folder. The exports work on process-wide state (library settings, worker state,
// environment), so SetUp puts that state into a known form and TearDown ends whatever still uses
// it.
class OldOps : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("AQ_LINK_TIME_SCALE", "1", 1);
        lk::setLinkTimeScale(1);
        // The process id keeps test processes that run at the same time out of each other's
        // folder. The closing slash matters: the tests append file names directly to it.
        dir = ::testing::TempDir() + "oldops-" + std::to_string(::getpid()) + "/";
        fs::create_directories(dir);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before any export can read it.
        std::ofstream(dir + "hclink.ini") << "[INFO]\nlanguage=english\n";
        ::setenv("AQ_LINK_PROFILE_DIR", dir.c_str(), 1);
        std::string err;
        // A failed assertion here skips the rest of SetUp and the test body, but TearDown still
        // runs. It therefore must not touch hh, which is still null in that case.
        ASSERT_TRUE(pty.open(&err)) << err;
        ::setenv("AQ_LINK_COM1", pty.slavePath().c_str(), 1);
        // The other COM ports lead to a path that cannot be opened, so only COM1 can reach the
        // simulated handheld.
        for (const char *v : {"AQ_LINK_COM2", "AQ_LINK_COM3", "AQ_LINK_COM4"})
            ::setenv(v, "/nonexistent/tty", 1);
        Library &l = lib();
        // Port 1 at 115200 is the pair the library starts from. The detection tests overwrite it
        // with one that does not answer.
        l.linkMode = 1;
        l.linkPort = 1;
        l.linkRate = 115200;
        old::OldState &s = old::state();
        // Status, abort flag and error code outlive a test, so what an earlier one left behind is
        // wiped before the first export is called.
        s.status = 0;
        s.abort = false;
        old::setError(0);
        // Questions are answered with No and without a dialog. The tests that pass mode 2 for "ask
        // first" count on this answer.
        lk::messageHook().setHeadlessAnswer(lk::kAnswerNo);
        // The handheld must exist before its thread starts, because the thread's function uses hh
        // at once.
        hh = std::make_unique<OldGenHandheld>(pty);
        sim.start([this](const std::atomic<bool> &stop) { hh->serve(stop); });
    }
    void TearDown() override
    {
        // The order matters: the raised flag makes a running worker give up, the join waits for
        // it, and only then is the flag cleared so that it cannot break the next operation. The
        // simulated handheld stops after that, since a worker could still be talking to it.
        old::state().abort = true;
        old::joinWorker();
        old::state().abort = false;
        sim.stop();
        old::comRelease();
        old::state().status = 0;
        lib().linkMode = 3;
        // Removed last, when no worker can write into the folder any more.
        fs::remove_all(dir);
    }

    // Counts exact matches in the log of this test's handheld, with entries such as "77/0". The
    // log keeps growing through a test, so a test that repeats an operation compares the count
    // before and after.
    size_t sentCount(const std::string &command)
    {
        size_t n = 0;
        for (const std::string &c : hh->commands())
            n += c == command;
        return n;
    }
    bool sent(const std::string &command) { return sentCount(command) != 0; }
    std::string lastShown()
    {
        // One copy of the list serves both the empty check and the last element, so a text
        // arriving in between cannot upset them. An empty string means nothing has been shown yet.
        std::vector<std::string> v = hh->shown();
        return v.empty() ? std::string() : v.back();
    }

    // Polls a worker to its end (bounded), recording the percentages seen.
    uint32_t pollToEnd(std::vector<uint32_t> *percents = nullptr)
    {
        lk::Deadline bound(30000);
        while (thrdQueryStatus() == HCLINK_STATUS_RUNNING && !bound.expired()) {
            // These are samples: a worker that ends quickly may leave the list empty, so tests can
            // check the range of the values but not how many there are.
            if (percents)
                percents->push_back(thrdQueryPercent());
            std::this_thread::yield();
        }
        // The join comes before the final status is read, so the worker's closing steps, such as
        // removing working files, are done when the test looks at the results.
        old::joinWorker();
        return thrdQueryStatus();
    }

    std::string dir;
    // Members are destroyed in reverse order, so the handheld goes before the pseudo-terminal it
    // was built on. Its thread must have ended by then, which TearDown sees to.
    PtyPair pty;
    SimThread sim;
    std::unique_ptr<OldGenHandheld> hh;
};

} // namespace

TEST(OldNames, EntriesAndShortNames)
{
    // The record holds the date as text at 80, the time at 88, the size ending with its lowest
    // byte at 99, a 13-byte name at 100 and the kind of entry at 113.
    std::vector<uint8_t> r(114, 0);
    std::memcpy(r.data() + 80, "05-03-09", 8);
    std::memcpy(r.data() + 88, "14:07", 5);
    r[99] = 200;
    std::memcpy(r.data() + 100, "\\DATA\\X.DBF", 11);
    r[113] = 1;
    HcFileInfo info{};
    old::parseFileRecord(r.data(), &info);
    // The leading backslash is dropped while the inner one stays.
    EXPECT_STREQ(info.name, "DATA\\X.DBF");
    EXPECT_EQ(+info.size, 200u);
    // The packed DOS date: years since 1980 times 512, plus month times 32, plus day. For
    // 2005-03-09 that is 25 * 512 + 3 * 32 + 9 = 12905.
    EXPECT_EQ(+info.date, 12905);
    // The packed DOS time: hour times 2048 plus minute times 32, with no seconds in the record.
    // For 14:07 that is 28672 + 224 = 28896.
    EXPECT_EQ(+info.time, 28896);
    // The two zero bytes bring the copy to 11 bytes, enough to overwrite the whole previous name.
    std::memcpy(r.data() + 100, "PLAIN.TXT\0\0", 11);
    r[113] = 7;
    // A value no record supplies, so the check below can tell "left alone" from "written again".
    info.date = 77;
    old::parseFileRecord(r.data(), &info);
    EXPECT_STREQ(info.name, "PLAIN.TXT");
    EXPECT_EQ(+info.attribute, 2);
    EXPECT_EQ(+info.date, 77) << "a drive keeps the caller's date";

    // A GBK character whose second byte is '\\' is no separator.
    const std::string odd = gbk("乗") + ".TXT";
    // The new name has only 6 bytes; without the clearing, the end of the previous one would
    // follow it.
    std::memset(r.data() + 100, 0, 13);
    std::memcpy(r.data() + 100, odd.data(), odd.size());
    r[113] = 1;
    old::parseFileRecord(r.data(), &info);
    EXPECT_STREQ(info.name, "乗.TXT");

    // Short names count the handheld's bytes and never split a character.
    const std::pair<const char *, const char *> names[] = {
        {"LONGFILENAME.DATA", "LONGFI~1.DAT"}, {"\\PRG\\ABCDEFGH.TXT", "\\PRG\\ABCDEFGH.TXT"}, {"NOEXT", "NOEXT"},
        {"水表数据.TXT", "水表数据.TXT"}, {"水表数据资料.TXT", "水表数~1.TXT"}, {"A水表数据.TXT", "A水表~1.TXT"},
        {"ABC.数据", "ABC.数"}};
    // A stem of more than 8 bytes is cut to at most 6 and gets "~1"; an extension is cut to at
    // most 3. "A水表数据" has 9 bytes in GBK, and a cut at 6 would halve the third Chinese character,
    // so 5 bytes stay: "A水表~1". In "数据" the third byte is half a character, so only "数" remains.
    for (auto [in, out] : names) {
        std::string n = in;
        old::makeShortName(n);
        EXPECT_EQ(n, out);
    }
    // The new letter takes the case of the one it replaces: F becomes C although a small c is
    // passed.
    EXPECT_EQ(old::withLastChar("/x/PLAN.DBF", 'c'), "/x/PLAN.DBC");
    EXPECT_EQ(old::withLastChar("/x/plan.dbf", 'i'), "/x/plan.dbi");
}

// The record reaches callers as raw bytes through thrdQueryStatusEx, so the offsets are part of
// the interface: a field that moves breaks every caller that reads by position. Each of the two
// path fields takes 260 bytes, for example 276 - 16.
TEST(OldStatusRecord, LayoutFieldByField)
{
    EXPECT_EQ(sizeof(old::StatusRecord), 548u);
    EXPECT_EQ(offsetof(old::StatusRecord, error), 0u);
    EXPECT_EQ(offsetof(old::StatusRecord, status), 2u);
    EXPECT_EQ(offsetof(old::StatusRecord, percent), 4u);
    EXPECT_EQ(offsetof(old::StatusRecord, size), 8u);
    EXPECT_EQ(offsetof(old::StatusRecord, elapsed), 12u);
    EXPECT_EQ(offsetof(old::StatusRecord, currentFile), 16u);
    EXPECT_EQ(offsetof(old::StatusRecord, manifestSource), 276u);
    EXPECT_EQ(offsetof(old::StatusRecord, currentBlock), 536u);
    EXPECT_EQ(offsetof(old::StatusRecord, blockCount), 540u);
    EXPECT_EQ(offsetof(old::StatusRecord, reserved), 544u);
}

TEST_F(OldOps, ListingFirstNextAndToFile)
{
    hh->putFile("A.TXT", pattern(10));
    hh->putFile("B.DAT", pattern(300));
    HcFileInfo info{};
    ASSERT_EQ(GetHcFileInfo(0, 0, "*.*", &info), 0u);
    EXPECT_STREQ(info.name, "A.TXT");
    EXPECT_EQ(+info.size, 10u);
    EXPECT_EQ(+info.date, 12905);
    // Continues the listing that the preceding GetHcFileInfo began, so the two calls belong
    // together in this order.
    ASSERT_EQ(GetHcNextFileInfo(0, 0, &info), 0u);
    EXPECT_STREQ(info.name, "B.DAT");
    // Result 2 has two meanings told apart by the error code: 0 says the listing has ended, 21
    // that the first search matched nothing.
    EXPECT_EQ(GetHcNextFileInfo(0, 0, &info), 2u);
    EXPECT_EQ(GetLastErrCode(), 0u);
    EXPECT_EQ(GetHcFileInfo(0, 0, "NONE.TXT", &info), 2u);
    EXPECT_EQ(GetLastErrCode(), 21u);
    EXPECT_EQ(GetHcFileInfo(0, 0, "\\DATA\\", &info), 2u) << "a folder pattern asks nothing";
    HcFileInfoEx ex{};
    ASSERT_EQ(GetHcFileInfoEx(0, 0, "*.DAT", &ex), 0u);
    EXPECT_STREQ(ex.name, "B.DAT");
    EXPECT_EQ(+ex.size, 300u);

    // Both start at 9 so that a call that fails to write them is noticed.
    uint32_t count = 9, total = 9;
    ASSERT_EQ(GetHcDirInfo(0, 0, "*.*", (dir + "list.bin").c_str(), &count, &total, 0), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(total, 310u);
    std::vector<uint8_t> list = readAll(dir + "list.bin");
    // Two entries of 32 bytes each, so the second name begins at 32. With a last argument of 1 the
    // list holds just the 13-byte names, 26 bytes for two.
    ASSERT_EQ(list.size(), 64u);
    EXPECT_STREQ(reinterpret_cast<const char *>(list.data() + 32), "B.DAT");
    ASSERT_EQ(GetHcDirInfo(0, 0, "*.*", (dir + "names.bin").c_str(), &count, &total, 1), 0u);
    EXPECT_EQ(readAll(dir + "names.bin").size(), 26u);
}

TEST_F(OldOps, ChineseNamesGoInGbkAndComeBackByTheListedName)
{
    const std::vector<uint8_t> data = pattern(700, 3);
    writeAll(dir + "pc.txt", data);
    struct Case {
        const char *name;
        bool shortFieldIsUtf8;  // else the 13-byte field carries the handheld's bytes
    };
    // The short field has 13 bytes including the terminator. "水表.TXT" needs 10 bytes in UTF-8 and
    // fits. "水表数据.TXT" needs 16 in UTF-8 but 12 in GBK, which with the terminator fills the field
    // exactly.
    const Case cases[] = {{"水表.TXT", true}, {"水表数据.TXT", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SendFileToHc(0, 0, c.name, (dir + "pc.txt").c_str(), 0, 1), 0u) << GetLastErrCode();
        EXPECT_TRUE(hh->hasFile(gbk(c.name))) << "the name goes to the handheld in GBK";

        HcFileInfo info{};
        ASSERT_EQ(GetHcFileInfo(0, 0, c.name, &info), 0u);
        // The caller cannot see which encoding the short field carries; what counts is that the
        // same bytes are accepted as a name again below.
        EXPECT_EQ(std::string(info.name), c.shortFieldIsUtf8 ? std::string(c.name) : gbk(c.name));
        HcFileInfoEx ex{};
        ASSERT_EQ(GetHcFileInfoEx(0, 0, c.name, &ex), 0u);
        EXPECT_STREQ(ex.name, c.name) << "the long field has room for the UTF-8 form";

        // Both listed names fetch the file back.
        fs::remove(dir + "back.txt");
        ASSERT_EQ(GetHcFile(0, 0, info.name, (dir + "back.txt").c_str(), 1), 0u) << GetLastErrCode();
        EXPECT_EQ(readAll(dir + "back.txt"), data);
        // Removed again so that the copy from the first fetch cannot pass for the result of the
        // second.
        fs::remove(dir + "back.txt");
        ASSERT_EQ(GetHcFile(0, 0, ex.name, (dir + "back.txt").c_str(), 1), 0u) << GetLastErrCode();
        EXPECT_EQ(readAll(dir + "back.txt"), data);
    }

    // The list file's name fields work the same way.
    uint32_t count = 0, total = 0;
    ASSERT_EQ(GetHcDirInfo(0, 0, "*.TXT", (dir + "names.bin").c_str(), &count, &total, 1), 0u);
    ASSERT_EQ(count, 2u);
    const std::vector<uint8_t> names = readAll(dir + "names.bin");
    ASSERT_EQ(names.size(), 26u);
    for (size_t at : {size_t(0), size_t(13)}) {
        // The length is bounded by the field width, so a name without a terminator would not run
        // into the next field.
        const std::string listed(reinterpret_cast<const char *>(names.data() + at), strnlen(reinterpret_cast<const char *>(names.data() + at), 13));
        fs::remove(dir + "back.txt");
        ASSERT_EQ(GetHcFile(0, 0, listed.c_str(), (dir + "back.txt").c_str(), 1), 0u) << GetLastErrCode();
        EXPECT_EQ(readAll(dir + "back.txt"), data);
    }

    // Without a PC path the file lands under its UTF-8 name.
    const fs::path here = fs::current_path();
    // With an empty PC path the file goes to the current folder, so that folder is moved into the
    // test's own for the moment.
    fs::current_path(dir);
    HcFileInfo info{};
    ASSERT_EQ(GetHcFileInfo(0, 0, "水表数据.TXT", &info), 0u);
    // Checked with EXPECT and not ASSERT, so that a failed fetch still reaches the next line and
    // the current folder is restored.
    EXPECT_EQ(GetHcFile(0, 0, info.name, "", 1), 0u) << GetLastErrCode();
    fs::current_path(here);
    EXPECT_EQ(readAll(dir + "水表数据.TXT"), data);

    // The name passed is the one from the short field, still in GBK bytes, so deleting accepts the
    // listed form just as fetching does.
    ASSERT_EQ(DelHcFile(0, 0, info.name, 0), 0u) << GetLastErrCode();
    EXPECT_FALSE(hh->hasFile(gbk("水表数据.TXT")));

    // Folders: the path in GBK, the current folder back as UTF-8.
    ASSERT_EQ(HcMakeDir(0, 0, "\\抄表"), 0u);
    EXPECT_EQ(hh->folders(), std::vector<std::string>{gbk("\\抄表")});
    ASSERT_EQ(HcSetDir(0, 0, "\\抄表"), 0u);
    char folder[65];
    // The filler shows a missing terminator: the comparison would then run on into the '#'
    // characters.
    std::memset(folder, '#', sizeof folder);
    ASSERT_EQ(HcGetCurDir(0, 0, folder), 0u);
    EXPECT_STREQ(folder, "\\抄表");
}

TEST_F(OldOps, SendAndReceiveFilesInBothCheckModes)
{
    // One round trip: the version the handheld reports, whether it can do CRC, and the length of
    // the file.
    struct Case {
        uint32_t version;
        bool crc;
        size_t size;
    };
    // The sizes cover a file of several blocks, an odd length just over 256 and an empty file,
    // which must also arrive and come back.
    const Case cases[] = {{60, true, 1000}, {60, false, 257}, {59, true, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        hh->version = c.version;
        hh->crcCapable = c.crc;
        const std::vector<uint8_t> data = pattern(c.size, int(c.version));
        // The log also holds the earlier cases, so only a rise during this send counts. For
        // version 59 the count must stay where it is.
        const size_t asked77 = sentCount("77/0");
        writeAll(dir + "note.txt", data);
        ASSERT_EQ(SendFileToHc(0, 0, "NOTE.TXT", (dir + "note.txt").c_str(), 0, 1), 0u) << GetLastErrCode();
        EXPECT_EQ(hh->file("NOTE.TXT"), data);
        EXPECT_EQ(sentCount("77/0") > asked77, c.version >= 60) << "only handhelds of version 60 know command 77";
        ASSERT_EQ(GetHcFile(0, 0, "NOTE.TXT", (dir + "back.txt").c_str(), 1), 0u) << GetLastErrCode();
        EXPECT_EQ(readAll(dir + "back.txt"), data);
        // A transfer must leave the check mode at 0, or the next one would begin with the mode
        // agreed for this one.
        EXPECT_EQ(old::state().crcMode.load(), 0);
    }
    // A program file travels with its first byte marked.
    writeAll(dir + "app.mid", {0x00, 1, 2});
    // An empty handheld name means the PC file's own name is used. On the way the first byte,
    // 0x00, becomes 0xF4 and the others stay as they are.
    ASSERT_EQ(SendFileToHc(0, 0, "", (dir + "app.mid").c_str(), 0, 1), 0u);
    EXPECT_EQ(hh->file("app.mid"), (std::vector<uint8_t>{0xF4, 1, 2}));
    EXPECT_TRUE(eventually([&] { return lastShown() == "Finished"; }));
}

TEST_F(OldOps, SendRefusals)
{
    writeAll(dir + "big.bin", pattern(4000));
    // The 4000-byte file is refused with 20000 bytes free, so the send wants a good deal more room
    // than the file itself takes.
    hh->freeSpace = 20000;
    EXPECT_EQ(SendFileToHc(0, 0, "BIG.BIN", (dir + "big.bin").c_str(), 0, 1), 1u);
    EXPECT_EQ(GetLastErrCode(), 33u);
    // The refusal comes before the transfer command, so nothing is left half written on the
    // handheld.
    EXPECT_FALSE(sent("80/2"));

    hh->freeSpace = 1000000;
    // Five bytes from another seed: neither length nor contents can be confused with the PC file.
    hh->putFile("BIG.BIN", pattern(5, 9));
    // The last argument decides about an existing file: 0 keeps it, 1 replaces it, 2 asks. Keeping
    // it also returns 0, so a result of 0 alone does not prove that the file was sent.
    EXPECT_EQ(SendFileToHc(0, 0, "BIG.BIN", (dir + "big.bin").c_str(), 0, 0), 0u) << "kept without a transfer";
    EXPECT_EQ(hh->file("BIG.BIN"), pattern(5, 9));
    EXPECT_EQ(SendFileToHc(0, 0, "BIG.BIN", (dir + "big.bin").c_str(), 0, 2), 0u) << "asked, answered No";
    EXPECT_EQ(hh->file("BIG.BIN"), pattern(5, 9));
    EXPECT_FALSE(sent("80/2"));
    EXPECT_EQ(SendFileToHc(0, 0, "BIG.BIN", (dir + "big.bin").c_str(), 0, 1), 0u) << "replaced";
    EXPECT_EQ(hh->file("BIG.BIN"), pattern(4000));

    // A name of 65 bytes is refused with code 27; a PC file that does not exist gives 21, the same
    // code as a file missing on the handheld.
    EXPECT_EQ(SendFileToHc(0, 0, std::string(65, 'n').c_str(), (dir + "big.bin").c_str(), 0, 1), 1u);
    EXPECT_EQ(GetLastErrCode(), 27u);
    EXPECT_EQ(SendFileToHc(0, 0, "X.BIN", (dir + "missing.bin").c_str(), 0, 1), 1u);
    EXPECT_EQ(GetLastErrCode(), 21u);
}

TEST_F(OldOps, TablesTravelConvertedAndComeBackRebuilt)
{
    const std::string table = dir + "plan.dbf";
    DBFHandle h = DBFCreate(table.c_str());
    DBFAddNativeFieldType(h, "NAME", 'C', 10, 0);
    DBFAddNativeFieldType(h, "READ", 'N', 8, 2);
    DBFAddNativeFieldType(h, "DAY", 'D', 8, 0);
    for (int i = 0; i < 20; ++i) {
        DBFWriteStringAttribute(h, i, 0, ("M" + std::to_string(i)).c_str());
        // Multiples of 1.25 are exact with two decimals, so no rounding can spoil the byte
        // comparison after the round trip.
        DBFWriteDoubleAttribute(h, i, 1, i * 1.25);
        DBFWriteStringAttribute(h, i, 2, "20240131");
    }
    // The table must be closed before it is read or sent, as shapelib may still hold the last
    // record and the header in memory.
    DBFClose(h);
    const std::vector<uint8_t> original = readAll(table);
    ASSERT_EQ(SendFileToHc(0, 0, "", table.c_str(), 0, 1), 0u) << GetLastErrCode();
    const std::vector<uint8_t> onHandheld = hh->file("plan.dbf");
    ASSERT_GT(onHandheld.size(), 16u);
    EXPECT_EQ(onHandheld[15], 3) << "the handheld holds its own table format";
    EXPECT_FALSE(fs::exists(dir + "plan.dbc")) << "the working file is gone";
    EXPECT_TRUE(fs::exists(dir + "plan.dbi")) << "a direct send leaves the header image";
    // The direct send leaves the image on the PC, so the test puts it on the handheld itself. A
    // threaded send transfers it and then removes it from the PC.
    hh->putFile("plan.dbi", readAll(dir + "plan.dbi"));

    // Threaded receive: the image first, then the table rebuilt with it.
    ASSERT_EQ(thrdGetHcFile(0, 0, "plan.dbf", (dir + "back.dbf").c_str(), 1), 0u);
    EXPECT_EQ(pollToEnd(), 0u);
    // The rebuilt table must match byte for byte, not merely hold the same values.
    EXPECT_EQ(readAll(dir + "back.dbf"), original);
    EXPECT_FALSE(fs::exists(dir + "back.dbi"));

    // A table the PC cannot rebuild keeps the old PC file and the received data.
    writeAll(dir + "keep.dbf", {'o', 'l', 'd'});
    std::vector<uint8_t> damaged = onHandheld;
    // Only this byte is changed, so the transfer itself succeeds and the failure, code 26, comes
    // from rebuilding the table.
    damaged[16 + 11] = 99;
    hh->putFile("bad.dbf", damaged);
    EXPECT_EQ(GetHcFile(0, 0, "bad.dbf", (dir + "keep.dbf").c_str(), 1), 1u);
    EXPECT_EQ(GetLastErrCode(), 26u);
    EXPECT_EQ(readAll(dir + "keep.dbf"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    // The received data stays under the PC name with its last character replaced by '$', still in
    // the handheld's format.
    EXPECT_EQ(readAll(dir + "keep.db$"), damaged);
}

TEST_F(OldOps, FailedReceiveKeepsThePreviousFile)
{
    hh->putFile("DATA.BIN", pattern(3000));
    writeAll(dir + "data.bin", {'p', 'r', 'e', 'v'});
    // The break comes after two blocks, when part of the data has already arrived; the value -1
    // further down switches the fault off.
    hh->faults().stallAfterBlocks = 2;
    hh->faults().breakOff = true;  // the handheld ends the transfer half way
    EXPECT_EQ(GetHcFile(0, 0, "DATA.BIN", (dir + "data.bin").c_str(), 1), 1u);
    EXPECT_EQ(GetLastErrCode(), 16u);
    EXPECT_EQ(readAll(dir + "data.bin"), (std::vector<uint8_t>{'p', 'r', 'e', 'v'}));
    size_t files = 0;
    for (auto &e : fs::directory_iterator(dir))
        files += e.path().filename().string().rfind("data.bin", 0) == 0;
    // The loop counts names that begin with "data.bin", so the file itself makes one, and a
    // working file named by adding to it would make two.
    EXPECT_EQ(files, 1u) << "no working file left behind";
    hh->faults().stallAfterBlocks = -1;
    EXPECT_EQ(GetHcFile(0, 0, "MISSING.BIN", (dir + "m.bin").c_str(), 1), 1u);
    EXPECT_EQ(GetLastErrCode(), 21u);
}

TEST_F(OldOps, DeleteWithPartnerAndQuestion)
{
    hh->putFile("PLAN.DBF", pattern(10));
    hh->putFile("PLAN.DBI", pattern(10));
    hh->putFile("KEEP.TXT", pattern(10));
    // As with sending, a question answered No gives 0 and changes nothing.
    EXPECT_EQ(DelHcFile(0, 0, "KEEP.TXT", 2), 0u) << "asked, answered No";
    EXPECT_TRUE(hh->hasFile("KEEP.TXT"));
    EXPECT_EQ(DelHcFile(0, 0, "PLAN.DBF", 0), 0u);
    EXPECT_FALSE(hh->hasFile("PLAN.DBF"));
    EXPECT_FALSE(hh->hasFile("PLAN.DBI")) << "the header image goes with its table";
    // A file that is not there is an error here, unlike one kept after a question.
    EXPECT_EQ(DelHcFile(0, 0, "NONE.TXT", 0), 1u);

    // Without the capability byte the delete waits its time instead.
    hh->capability = -1;
    EXPECT_EQ(DelHcFile(0, 0, "KEEP.TXT", 0), 0u);
    EXPECT_TRUE(eventually([&] { return !hh->hasFile("KEEP.TXT"); }));
}

TEST_F(OldOps, ClockInformationAndTexts)
{
    HcDate date{2013, 7, 4};
    HcTime time{9, 5, 0};
    ASSERT_EQ(SetHcDateTime(0, 0, &date, &time), 0u);
    EXPECT_TRUE(eventually([&] { return hh->lastClockSet() == "13-07-04 09:05:00"; })) << hh->lastClockSet();
    // Null pointers stand for a time the call chooses. The test cannot know it, so it checks that
    // the clock text changed and still has the 17 characters of "yy-mm-dd hh:mm:ss".
    ASSERT_EQ(SetHcDateTime(0, 0, nullptr, nullptr), 0u);
    EXPECT_TRUE(eventually([&] { return hh->lastClockSet() != "13-07-04 09:05:00"; }));
    EXPECT_EQ(hh->lastClockSet().size(), 17u);

    char clock[24];
    std::memset(clock, '#', sizeof clock);
    // The simulated handheld reports a fixed clock, not the time just set, which is why the old
    // date comes back here.
    ASSERT_EQ(GetHcDateTime(0, 0, clock), 0u);
    EXPECT_STREQ(clock, "2013-07-04 09:05:00");
    EXPECT_EQ(clock[20], '#') << "nothing past the 20-byte clock text";

    hh->freeSpace = 1000000;
    hh->badFigure = 50000;
    ASSERT_EQ(GetHcSysInfo(0, 0, (dir + "info.txt").c_str(), nullptr), 0u);
    std::vector<uint8_t> raw = readAll(dir + "info.txt");
    std::string text(raw.begin(), raw.end());
    // Total is in units of 1024 bytes, but Used and Free are in bytes: 65536 * 1024 - 1000000 -
    // 50000 = 66058864. The bad figure of 50000 is taken off in full but printed as 5.
    EXPECT_NE(text.find("[DiskSpaceInfo]\r\nTotal=65536\r\nUsed=66058864\r\nFree=1000000\r\nBad=5\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Date=2013-07-04\r\nTime=09:05:00\r\n"), std::string::npos);
    EXPECT_NE(text.find("ID=ID778899\r\nManufactureDate=2012-05-01\r\nType=HT-2000\r\nFlashModel=K9F1208\r\n"
                        "HardwareVersion=3\r\n"),
              std::string::npos);
    HcSysInfo info{};
    ASSERT_EQ(GetHcSysInfo(0, 0, "", &info), 0u);
    // The structure gives the total in bytes, where the text file above has 65536.
    EXPECT_EQ(+info.diskTotal, 67108864u);
    EXPECT_EQ(+info.diskFree, 1000000u);
    EXPECT_EQ(+info.bad, 5);
    EXPECT_EQ(+info.memory, 2048u * 1024);
    EXPECT_EQ(+info.year, 2013);
    EXPECT_EQ(+info.minute, 5);
    EXPECT_STREQ(info.type, "HT-2000");
    EXPECT_EQ(+info.hardwareVersion, 3);

    // A text of 14 characters is cut to its first 8, while one of 13 is shown whole.
    ASSERT_EQ(HcShowInfo(0, 0, "ABCDEFGHIJKLMN"), 0u);
    EXPECT_TRUE(eventually([&] { return lastShown() == "ABCDEFGH"; })) << lastShown();
    ASSERT_EQ(HcShowInfo(0, 0, "ABCDEFGHIJKLM"), 0u);
    EXPECT_TRUE(eventually([&] { return lastShown() == "ABCDEFGHIJKLM"; })) << lastShown();

    writeAll(dir + "msg.txt", {'h', 'i'});
    ASSERT_EQ(SendMsgToHc(0, 0, (dir + "msg.txt").c_str()), 0u);
    // The two bytes of the message file arrive padded with zeros to 48.
    std::vector<uint8_t> expected(48, 0);
    expected[0] = 'h';
    expected[1] = 'i';
    EXPECT_EQ(hh->messageReceived(), expected);
    hh->setMessage({'a', '\n', 'b'});
    ASSERT_EQ(GetHcMsg(0, 0, (dir + "in.txt").c_str()), 0u);
    // A line feed from the handheld is written to the PC file as carriage return and line feed.
    EXPECT_EQ(readAll(dir + "in.txt"), (std::vector<uint8_t>{'a', '\r', '\n', 'b'}));
}

TEST_F(OldOps, FoldersFormatResetAndNumber)
{
    // A bare drive name is not accepted as a new folder.
    EXPECT_EQ(HcMakeDir(0, 0, "\\$e$"), 1u);
    EXPECT_EQ(HcMakeDir(0, 0, "\\WORK"), 0u);
    EXPECT_EQ(hh->folders(), std::vector<std::string>{"\\WORK"});
    EXPECT_TRUE(eventually([&] { return lastShown() == "Success"; })) << lastShown();
    EXPECT_EQ(HcMakeDir(0, 0, "\\WORK"), 1u) << "the handheld's answer is the result";
    EXPECT_EQ(HcSetDir(0, 0, "\\WORK"), 0u);
    char folder[65];
    std::memset(folder, '#', sizeof folder);
    EXPECT_EQ(HcGetCurDir(0, 0, folder), 0u);
    EXPECT_STREQ(folder, "\\WORK");
    EXPECT_EQ(HcDelDir(0, 0, "\\WORK"), 0u);
    EXPECT_EQ(HcDelDir(0, 0, "\\WORK"), 1u);
    // Too little space is reported on both sides: code 33 on the PC and a text on the handheld's
    // screen.
    hh->freeSpace = 4000;
    EXPECT_EQ(HcMakeDir(0, 0, "\\MORE"), 1u);
    EXPECT_EQ(GetLastErrCode(), 33u);
    EXPECT_TRUE(eventually([&] { return lastShown() == "On memory"; })) << lastShown();

    EXPECT_EQ(FormatHcDisk(0, 0), 0u);
    EXPECT_EQ(ResetHc(0, 0), 0u);
    // Formatting and resetting depend on the capability the handheld reports. They succeed with
    // the value it starts with; a format at 100 and a reset with none reported both return 3.
    hh->capability = 100;
    EXPECT_EQ(FormatHcDisk(0, 0), 3u);
    hh->capability = -1;
    EXPECT_EQ(ResetHc(0, 0), 3u);

    char number[10];
    ASSERT_EQ(thrdGetHcNum(0, 0, number), 0u);
    EXPECT_STREQ(number, "HC000042");
    EXPECT_EQ(TestHcLink(), 0u);
}

TEST_F(OldOps, DetectionFindsTheOldGeneration)
{
    Library &l = lib();
    l.linkPort = 2;  // the current pair does not answer; COM1 does
    l.linkRate = 57600;
    // All three results start at 9, a value detection does not give in this test, so an output
    // left unwritten would show.
    uint32_t port = 9, rate = 9;
    uint8_t generation = 9;
    ASSERT_EQ(AdPortAndRateAndMode(&port, &rate, &generation), 0u);
    EXPECT_EQ(port, 1u);
    EXPECT_EQ(rate, 38400u);
    EXPECT_EQ(generation, 2) << "a machine number was reported";

    // The number is a single zero byte and not an empty text. It counts as no machine number, and
    // the generation falls from 2 to 1.
    hh->setMachineNumber(std::string(1, '\0'));
    l.linkMode = 3;
    ASSERT_EQ(AdPortAndRateAndMode(&port, &rate, &generation), 0u);
    EXPECT_EQ(generation, 1);
}

// The built-in USB pipes: without ids, or with ids no device carries, the
// USB probe finds nothing at once and detection goes on to the COM ports.
TEST_F(OldOps, UsbWithoutAHandheldLeavesDetectionToTheComPorts)
{
    const char *settings[] = {
        "[INFO]\nlanguage=english\n",
        "[INFO]\nlanguage=english\n[UsbOld]\nVendorId=FFFE\nProductId=FFFD\n",
    };
    // Null puts the built-in pipes in place, which the next checks are about.
    old::setUsbPipes(nullptr);
    for (const char *ini : settings) {
        SCOPED_TRACE(ini);
        std::ofstream(dir + "hclink.ini", std::ios::trunc) << ini;
        EXPECT_FALSE(old::libusbPipes().present());
        char number[10] = {};
        // Port 0 stands for USB. The call is made directly so that its own result can be seen
        // before detection hides it by going on to COM1.
        EXPECT_EQ(old::getHcNum(0, 115200, number), 2u) << "no handheld on USB";
        Library &l = lib();
        l.linkPort = 0;  // USB was the pair found last
        uint32_t port = 9;
        uint8_t generation = 9;
        // The rate is not wanted here; a null pointer for it is accepted.
        ASSERT_EQ(AdPortAndRateAndMode(&port, nullptr, &generation), 0u);
        EXPECT_EQ(port, 1u);
        EXPECT_EQ(generation, 2);
    }
    old::releaseLibusbPipes();
}

TEST_F(OldOps, ThreadedSendPolledToTheEnd)
{
    writeAll(dir + "job.bin", pattern(1000));
    std::vector<uint32_t> percents;
    ASSERT_EQ(thrdSendFileToHc(0, 0, "JOB.BIN", (dir + "job.bin").c_str(), 0, 1), 0u);
    EXPECT_EQ(pollToEnd(&percents), 0u);
    EXPECT_EQ(hh->file("JOB.BIN"), pattern(1000));
    EXPECT_EQ(GetLastErrCode(), 0u);
    // The name of the current file can still be read after the worker has ended.
    EXPECT_STREQ(thrdQueryCurFile(), (dir + "job.bin").c_str());
    for (uint32_t p : percents)
        EXPECT_LE(p, 100u);

    // The record is read the way a caller without the structure would: size at 8, file name at 16,
    // block count at 540. Copying with memcpy avoids any demand on alignment.
    ThrdStatus record;
    EXPECT_EQ(thrdQueryStatusEx(&record), 0u);
    uint32_t size = 0;
    std::memcpy(&size, record.bytes + 8, 4);
    EXPECT_EQ(size, 1000u);
    EXPECT_STREQ(reinterpret_cast<const char *>(record.bytes + 16), (dir + "job.bin").c_str());
    uint32_t blocks = 0;
    std::memcpy(&blocks, record.bytes + 540, 4);
    EXPECT_EQ(blocks, 3u);

    // A table goes with its header image, which is removed on the PC.
    const std::string table = dir + "task.dbf";
    DBFHandle h = DBFCreate(table.c_str());
    DBFAddNativeFieldType(h, "DAY", 'D', 8, 0);
    DBFWriteStringAttribute(h, 0, 0, "20240101");
    DBFClose(h);
    ASSERT_EQ(thrdSendFileToHc(0, 0, "", table.c_str(), 0, 1), 0u);
    EXPECT_EQ(pollToEnd(), 0u);
    EXPECT_TRUE(hh->hasFile("task.dbf"));
    EXPECT_TRUE(hh->hasFile("task.dbi"));
    EXPECT_FALSE(fs::exists(dir + "task.dbi"));
}

TEST_F(OldOps, WorkerStopModesAndFailures)
{
    writeAll(dir + "long.bin", pattern(4000));
    for (uint32_t mode : {1u, 2u}) {
        SCOPED_TRACE(mode);
        std::atomic<bool> stopped{false};
        // The stop is tied to a block number and not to a delay, so it always falls in the middle
        // of the transfer. The flag is atomic because the observer is called while the handheld is
        // being served on its own thread.
        hh->setBlockObserver([&](bool, uint32_t index) {
            if (index == 2) {
                thrdStop(mode);  // mode 1 holds the flag for its pulse, then clears it
                stopped = true;
            }
        });
        ASSERT_EQ(thrdSendFileToHc(0, 0, "LONG.BIN", (dir + "long.bin").c_str(), 0, 1), 0u);
        EXPECT_EQ(pollToEnd(), HCLINK_STATUS_FAILED);
        // The handheld gives the broken transfer up after its own wait.
        lk::Deadline bound(60000);
        // Both conditions are needed before the next round: the observer refers to local variables
        // of this loop, and the handheld must be ready to take a new transfer.
        while (!(stopped.load() && hh->idle.load()) && !bound.expired())
            std::this_thread::yield();
        EXPECT_EQ(GetLastErrCode(), 10u) << "the send records its own code over the frame layer's 5";
        EXPECT_FALSE(old::state().abort.load()) << "the worker's end clears the flag";
        hh->setBlockObserver(nullptr);
    }

    // A second start while one runs is refused with 512.
    std::atomic<bool> release{false};
    // Holds the handheld at block 1 until released, so the first worker is certain to be running
    // when the second start is tried. The bound keeps a failed test from hanging.
    hh->setBlockObserver([&](bool, uint32_t index) {
        lk::Deadline bound(60000);
        while (index == 1 && !release.load() && !bound.expired())
            std::this_thread::yield();
    });
    ASSERT_EQ(thrdSendFileToHc(0, 0, "LONG.BIN", (dir + "long.bin").c_str(), 0, 1), 0u);
    // Five frames received show that the transfer is under way. The status check ends the wait if
    // the worker fails early.
    while (thrdQueryStatus() == 1 && hh->framesReceived.load() < 5)
        std::this_thread::yield();
    EXPECT_EQ(thrdGetHcFile(0, 0, "LONG.BIN", (dir + "x.bin").c_str(), 1), 1u);
    EXPECT_EQ(GetLastErrCode(), 512u);
    EXPECT_EQ(HcShowInfo(0, 0, "busy"), 3u) << "nothing else touches the port meanwhile";
    release = true;
    // The refused calls must not have disturbed the first worker, which now finishes normally.
    EXPECT_EQ(pollToEnd(), 0u);
    hh->setBlockObserver(nullptr);

    // A receive that fails half way: status failed, the old PC file intact.
    writeAll(dir + "x.bin", {'o', 'l', 'd'});
    hh->faults().stallAfterBlocks = 3;
    hh->faults().breakOff = true;
    ASSERT_EQ(thrdGetHcFile(0, 0, "LONG.BIN", (dir + "x.bin").c_str(), 1), 0u);
    EXPECT_EQ(pollToEnd(), HCLINK_STATUS_FAILED);
    EXPECT_EQ(readAll(dir + "x.bin"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    hh->faults().stallAfterBlocks = -1;
    ThrdStatus record;
    EXPECT_EQ(thrdQueryStatusEx(&record), HCLINK_STATUS_FAILED);
    // The error code is the first two bytes of the record, low byte first: 16, the same code as
    // when a direct receive is broken off.
    EXPECT_EQ(record.bytes[0] | record.bytes[1] << 8, 16);
    // The failed status can therefore be fetched only once through the record; a caller has to
    // keep the returned value.
    EXPECT_EQ(thrdQueryStatus(), 0u) << "the copy resets the status";

    // Starts that cannot run leave no "running" behind.
    EXPECT_EQ(thrdGetHcFile(0, 0, std::string(70, 'n').c_str(), "", 1), 1u);
    EXPECT_EQ(GetLastErrCode(), 27u);
    EXPECT_NE(thrdQueryStatus(), HCLINK_STATUS_RUNNING);
    ASSERT_EQ(thrdGetHcFile(0, 0, "NONE.BIN", (dir + "n.bin").c_str(), 1), 0u);
    EXPECT_EQ(pollToEnd(), HCLINK_STATUS_FAILED);
    EXPECT_EQ(GetLastErrCode(), 21u);

    // Affects one start only, as the second send below shows.
    old::failNextWorkerStart();
    writeAll(dir + "s.bin", pattern(10));
    EXPECT_EQ(thrdSendFileToHc(0, 0, "S.BIN", (dir + "s.bin").c_str(), 0, 1), 1u);
    EXPECT_EQ(thrdQueryStatus(), HCLINK_STATUS_FAILED) << "a worker that never started is not running";
    ASSERT_EQ(thrdSendFileToHc(0, 0, "S.BIN", (dir + "s.bin").c_str(), 0, 1), 0u) << "the next start runs";
    EXPECT_EQ(pollToEnd(), 0u);

    // Mode 2 with no worker: the link test fails until the flag is cleared.
    thrdStop(2);
    EXPECT_EQ(HcShowInfo(0, 0, "x"), 1u);
    EXPECT_EQ(GetLastErrCode(), 10u) << "detection cannot pass while the flag stands";
    EXPECT_EQ(HcShowInfo(0, 0, "x"), 0u) << "GetLastErrCode cleared the flag";
}

TEST_F(OldOps, SerialRescueWritesMapAndFlashFiles)
{
    hh->memoryLength = 10000;
    hh->flashBlocks = 2;
    hh->capability = 70;
    const std::string map = dir + "rescue.map";
    ASSERT_EQ(HcRescue(0, 0, map.c_str()), 0u);
    EXPECT_EQ(pollToEnd(), 0u);
    std::vector<uint8_t> image = readAll(map);
    // The 10000 bytes of memory are followed by 32 more: the address is at 10016, the length at
    // 10020 and the 8-character machine number at 10024.
    ASSERT_EQ(image.size(), 10032u);
    // The simulated memory is computed from the address, so the first byte shows that reading
    // began at the right place.
    EXPECT_EQ(image[0], uint8_t(hh->memoryAddress.load() * 7));
    uint32_t address = 0, length = 0;
    std::memcpy(&address, image.data() + 10016, 4);
    std::memcpy(&length, image.data() + 10020, 4);
    EXPECT_EQ(address, hh->memoryAddress.load());
    EXPECT_EQ(length, 10000u);
    EXPECT_EQ(std::string(image.begin() + 10024, image.end()), "HC000042");
    // The flash contents go to a second file named by adding "2" to the map's name: two blocks of
    // 512 bytes.
    EXPECT_EQ(readAll(map + "2").size(), 1024u);
    EXPECT_EQ(thrdQueryPercent_Ex(), 50u);

    hh->failReadAt74 = true;
    ASSERT_EQ(HcRescue(0, 0, (dir + "fail.map").c_str()), 0u);
    EXPECT_EQ(pollToEnd(), HCLINK_STATUS_FAILED);
    // Unlike a failed file receive, which removes its working file, a failed rescue keeps what it
    // could read.
    EXPECT_TRUE(fs::exists(dir + "fail.map")) << "the part received stays";
}

TEST(OldManifestPaths, NormaliseAndCheck)
{
    // Drive e becomes the "\$E$" prefix, drive D is simply dropped, and a path without a leading
    // backslash gets one.
    const std::pair<const char *, const char *> paths[] = {
        {"e:\\data", "\\$E$\\data"}, {"D:\\x", "\\x"}, {"abc", "\\abc"}, {"\\ok", "\\ok"}};
    for (auto [in, out] : paths) {
        std::string p = in;
        EXPECT_TRUE(old::normaliseHcPath(p)) << in;
        EXPECT_EQ(p, out);
    }
    std::string bad = "x:\\y";
    EXPECT_FALSE(old::normaliseHcPath(bad));
    // With its backslash this path has 53 characters, which is too long.
    std::string longPath = "\\" + std::string(52, 'a');
    EXPECT_FALSE(old::normaliseHcPath(longPath));

    const std::string dir = ::testing::TempDir();
    // The flag is the expected result and also tells whether a message box must appear.
    struct Case {
        const char *text;
        bool good;
    };
    // The refused ones hold "..", a folder name of 11 characters, an empty folder name between two
    // backslashes, or a folder that starts with a dot. The word NULL is accepted as a value.
    const Case cases[] = {
        {"[send]\nhcpath=\\DATA\nfile1=PLAN.DBF\n", true},
        {"[send]\napplication=..\\x.axe\n", false},
        {"[send]\nfile2=a..b\n", false},
        {"[send]\nhcpath=\\LONGFOLDER9\\X\n", false},
        {"[send]\nhcpath=\\A\\\\B\n", false},
        {"[send]\nhcpath=\\DATA\\.X\n", false},
        {"[send]\nhcpath=NULL\nfile1=NULL\n", true},
    };
    int boxes = 0;
    // The hook takes a plain function pointer, so the lambda captures nothing and reaches the
    // counter through the context argument.
    lk::messageHook().setCallback(
        [](void *ctx, int kind, const char *caption, const char *) {
            EXPECT_EQ(kind, 1);
            EXPECT_STREQ(caption, "MIF file format error");
            ++*static_cast<int *>(ctx);
            return lk::kAnswerOk;
        },
        &boxes);
    ::setenv("LANG", "en_US.UTF-8", 1);
    ::setenv("AQ_LINK_PROFILE_DIR", dir.c_str(), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(dir + "check.mif") << c.text;
        EXPECT_EQ(old::checkMif(dir + "check.mif"), c.good);
    }
    // Taken out before the test ends, since the hook lives on and the counter is a local variable.
    lk::messageHook().setCallback(nullptr, nullptr);
    // One box for each of the five refused manifests and none for the two good ones.
    EXPECT_EQ(boxes, 5);
}

TEST_F(OldOps, ManifestSendReceiveAndDelete)
{
    const std::string table = dir + "plan.dbf";
    DBFHandle h = DBFCreate(table.c_str());
    DBFAddNativeFieldType(h, "DAY", 'D', 8, 0);
    DBFAddNativeFieldType(h, "READ", 'N', 6, 1);
    DBFWriteStringAttribute(h, 0, 0, "20240101");
    DBFWriteDoubleAttribute(h, 0, 1, 12.5);
    DBFClose(h);
    const std::vector<uint8_t> original = readAll(table);
    writeAll(dir + "app.axe", pattern(700));
    // The files come back into a folder of their own, so the originals are not overwritten and
    // cannot be mistaken for received copies.
    fs::create_directories(dir + "recv");
    const std::string manifest = dir + "plan.mif";
    std::ofstream(manifest) << "[send]\nhcpath=\\DATA\napplication=app.axe\nfile1=plan.dbf\n"
                            << "[receive]\npcpath=" << dir << "recv\napplication=app.axe\nfile1=plan.dbf\n";
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);  // the fetched manifest is a working file of the current folder

    ASSERT_EQ(thrdSendMifToHc(0, 0, manifest.c_str(), 0, 1), 0u);
    EXPECT_EQ(pollToEnd(), 0u) << GetLastErrCode();
    // The send creates the folder named by hcpath itself; the test never calls HcMakeDir.
    EXPECT_EQ(hh->folders(), std::vector<std::string>{"\\DATA"});
    EXPECT_EQ(hh->file("\\DATA\\app.axe"), pattern(700));
    EXPECT_TRUE(hh->hasFile("\\DATA\\plan.dbf"));
    // The manifest names only the table; its header image travels along, and so does the manifest
    // itself.
    EXPECT_TRUE(hh->hasFile("\\DATA\\plan.dbi"));
    EXPECT_TRUE(hh->hasFile("\\DATA\\plan.mif"));
    EXPECT_FALSE(fs::exists(dir + "plan.dbi"));

    ASSERT_EQ(thrdGetHcMif(0, 0, "\\DATA\\plan.mif", 1), 0u);
    EXPECT_EQ(pollToEnd(), 0u) << GetLastErrCode();
    EXPECT_EQ(readAll(dir + "recv/plan.dbf"), original);
    EXPECT_EQ(readAll(dir + "recv/app.axe"), pattern(700));
    EXPECT_FALSE(fs::exists(dir + "nvmif.tmp"));

    // The program belongs to the manifest: deleting it asks first (No here).
    EXPECT_EQ(DelHcFile(0, 0, "\\DATA\\app.axe", 0), 0u);
    EXPECT_TRUE(hh->hasFile("\\DATA\\app.axe"));

    // Deleting the manifest removes what it lists as well, including the header image that it does
    // not name.
    EXPECT_EQ(DelHcMif(0, 0, "\\DATA\\plan.mif", 0), 0u);
    EXPECT_FALSE(hh->hasFile("\\DATA\\plan.mif"));
    EXPECT_FALSE(hh->hasFile("\\DATA\\app.axe"));
    EXPECT_FALSE(hh->hasFile("\\DATA\\plan.dbf"));
    EXPECT_FALSE(hh->hasFile("\\DATA\\plan.dbi"));
    fs::current_path(cwd);

    std::ofstream(dir + "bad.mif") << "[send]\napplication=..\\x.axe\n";
    // The check runs before a worker is started, so the result comes from the call itself: 2,
    // where other refused starts give 1.
    EXPECT_EQ(thrdSendMifToHc(0, 0, (dir + "bad.mif").c_str(), 0, 1), 2u) << "the check failed";
}
