// The new generation's operations through their exports, against the
// simulated handheld over the serial line and over USB.
#include "links/common/Gbk.h"
#include "tests/links/hclink/NewGenFixture.h"

#include <cstring>
#include <functional>

using namespace hctest;

namespace {

// Packs a date the DOS way: years since 1980 from bit 9 up, the month from bit 5, the day in the
// low five bits. 2009-03-04 gives 29 * 512 + 3 * 32 + 4 = 14948. Years before 1980 do not fit this
// form.
uint16_t dosDate(int y, int m, int d)
{
    return uint16_t((y - 1980) * 512 + m * 32 + d);
}

// The seconds are stored halved, so an odd second is lost: 05:06:07 gives 5 * 2048 + 6 * 32 + 3 =
// 10435, the same value as 05:06:06.
uint16_t dosTime(int h, int m, int s)
{
    return uint16_t(h * 2048 + m * 32 + s / 2);
}

// The handheld's own bytes of a UTF-8 text.
std::string gbk(const std::string &utf8)
{
    std::string out;
    // An ASSERT cannot stand in a function that returns a value. A failed conversion is therefore
    // only recorded, and the caller goes on with whatever out holds.
    EXPECT_EQ(aq::link::utf8ToGbk(utf8, out), aq::link::LinkResult::Ok);
    return out;
}

} // namespace

TEST_P(NewGenTest, ListingFirstNextAndToAFile)
{
    disk->makeFolder("A:/DATA");
    disk->putFile("A:/DATA/A.DBF", pattern(10));
    disk->putFile("A:/DATA/B.DBF", pattern(20));
    disk->putFile("A:/DATA/C_LONGER_NAME.DBF", pattern(30));
    disk->putFile("A:/DATA/X.TXT", pattern(5));

    HcFileInfoEx e{};
    // The first call carries the pattern and the following ones carry none, so the place in the
    // listing is kept between calls. The long and the short record move the same place forward:
    // two long reads give A and B, and the short read after them gives C.
    ASSERT_EQ(GetHcFileInfoEx(9, 9, "A:/DATA/*.DBF", &e), 0u);
    EXPECT_STREQ(e.name, "A.DBF");
    EXPECT_EQ(e.size, 10u);
    EXPECT_EQ(e.attribute, 1);
    EXPECT_EQ(e.date, dosDate(2009, 3, 4));
    EXPECT_EQ(e.time, dosTime(5, 6, 7));
    ASSERT_EQ(GetHcNextFileInfoEx(9, 9, &e), 0u);
    EXPECT_STREQ(e.name, "B.DBF");
    HcFileInfo s{};
    ASSERT_EQ(GetHcNextFileInfo(9, 9, &s), 0u);
    EXPECT_STREQ(s.name, "C_LONGER_NAM");  // the short record keeps 12 characters
    // The end: result 2 and the record as it was.
    HcFileInfoEx before = e;
    EXPECT_EQ(GetHcNextFileInfoEx(9, 9, &e), 2u);
    EXPECT_EQ(std::memcmp(&before, &e, sizeof e), 0);
    // Running out of matches is not a failure: the status goes back to idle, whereas a call that
    // returns 1 leaves it at failed.
    EXPECT_EQ(thrdQueryStatus(), HCLINK_STATUS_IDLE);

    uint32_t count = 0, total = 0;
    // The last argument picks the form of the list file. With 0 each match takes 51 bytes, so
    // three matches make 153; with 1 only the names are written, 32 bytes each, which makes 96.
    // The total adds up the matching files alone, 10 + 20 + 30, and leaves X.TXT out.
    ASSERT_EQ(GetHcDirInfo(9, 9, "A:/DATA/*.DBF", path("list").c_str(), &count, &total, 0), 0u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(total, 60u);
    EXPECT_EQ(readAll(path("list")).size(), 153u);
    ASSERT_EQ(GetHcDirInfo(9, 9, "A:/DATA/*.DBF", path("names").c_str(), &count, &total, 1), 0u);
    auto names = readAll(path("names"));
    ASSERT_EQ(names.size(), 96u);
    // The second name starts at byte 32 and is compared as a C string, so each fixed field must
    // also hold the zero that ends its name.
    EXPECT_STREQ(reinterpret_cast<const char *>(names.data() + 32), "B.DBF");
}

TEST_P(NewGenTest, FoldersAndTheCurrentFolder)
{
    // The eight bytes beyond the size callers are promised act as a guard zone. They are filled
    // with Z so that a write past the end shows up in the loop at the bottom.
    char cur[HCLINK_CURDIR_SIZE + 8];
    std::memset(cur, 'Z', sizeof cur);
    ASSERT_EQ(HcGetCurDir(9, 9, cur), 0u);
    EXPECT_STREQ(cur, "A:/");  // the root comes back unchanged
    ASSERT_EQ(HcMakeDir(9, 9, "A:/DATA"), 0u);
    EXPECT_TRUE(disk->hasFolder("A:/DATA"));
    ASSERT_EQ(HcSetDir(9, 9, "A:/DATA"), 0u);
    ASSERT_EQ(HcGetCurDir(9, 9, cur), 0u);
    EXPECT_STREQ(cur, "A:/DATA/");  // a slash appended
    EXPECT_EQ(disk->currentFolder(), "A:/DATA/");
    ASSERT_EQ(HcSetDir(9, 9, "A:/"), 0u);
    ASSERT_EQ(HcDelDir(9, 9, "A:/DATA"), 0u);
    EXPECT_FALSE(disk->hasFolder("A:/DATA"));

    // A folder longer than the caller's 65 bytes is refused, never written past them.
    disk->setCurrentFolderText("A:/" + std::string(70, 'D'));
    std::memset(cur, 'Z', sizeof cur);
    EXPECT_EQ(HcGetCurDir(9, 9, cur), 1u);
    EXPECT_EQ(GetLastErrCode(), HCLINK_ERR_ARGUMENT);
    // The refused call still leaves a valid empty string, so a caller who ignores the result does
    // not read the old buffer contents as a path.
    EXPECT_EQ(cur[0], 0);
    for (size_t i = HCLINK_CURDIR_SIZE; i < sizeof cur; ++i)
        EXPECT_EQ(cur[i], 'Z');
}

TEST_P(NewGenTest, FilesBothWaysAndDeleted)
{
    // (Commands without a reply are checked on the handheld after the next
    // operation: the handheld deals with them after it acknowledged them.)
    // Sizes around the block sizes of both wires, and the empty file.
    for (size_t n : {size_t(0), size_t(1), size_t(256), size_t(4088), size_t(4089), size_t(20000)}) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> data = pattern(n, unsigned(n % 13 + 3));
        writeAll(path("task.dbf"), data);
        // An empty handheld name takes the PC file's own name.
        ASSERT_EQ(SendFileToHc(9, 9, "", path("task.dbf").c_str(), 0, 1), 0u);
        EXPECT_EQ(disk->file("A:/task.dbf"), data);
        ASSERT_EQ(GetHcFile(9, 9, "A:/task.dbf", path("back.dbf").c_str(), 1), 0u);
        EXPECT_EQ(readAll(path("back.dbf")), data);
        // For size 0 the expected data is an empty vector, so comparing contents may not tell an
        // empty file from a missing one. Existence is checked on its own.
        EXPECT_TRUE(std::filesystem::exists(path("back.dbf")));
    }
    ASSERT_EQ(DelHcFile(9, 9, "A:/task.dbf", 1), 0u);
    EXPECT_FALSE(disk->hasFile("A:/task.dbf"));
    // Nothing temporary stays beside the PC files.
    for (const auto &f : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(f.path().filename().string().find(".hc"), std::string::npos) << f.path();
}

TEST_P(NewGenTest, ClockSystemMessagesTextAndNumber)
{
    HcDate d{2011, 2, 3};
    HcTime t{4, 5, 6};
    ASSERT_EQ(SetHcDateTime(9, 9, &d, &t), 0u);
    char clock[21] = {};
    ASSERT_EQ(GetHcDateTime(9, 9, clock), 0u);
    EXPECT_STREQ(clock, "2011/02/03 04:05:06");
    // Null for both date and time is accepted and sets a different time. The new value cannot be
    // known beforehand, so the checks below look only at the length of 19 and at the text having
    // changed.
    ASSERT_EQ(SetHcDateTime(9, 9, nullptr, nullptr), 0u);
    std::memset(clock, 0, sizeof clock);
    ASSERT_EQ(GetHcDateTime(9, 9, clock), 0u);
    EXPECT_EQ(std::strlen(clock), 19u);
    EXPECT_NE(std::string(clock), "2011/02/03 04:05:06");
    // Puts the fixed time back, because the system information read below repeats the handheld's
    // clock and is compared with 2011/02/03 04:05:06.
    disk->setClock("2011/02/03 04:05:06");

    HcSysInfo info{};
    disk->setFreeSpace(1000000);
    disk->setBadSpace(30000);
    // An empty path with a record fills only the record; the second call below, with a path and a
    // null record, writes only the text file. Giving neither is an argument error, which the table
    // of error cases covers.
    ASSERT_EQ(GetHcSysInfo(9, 9, "", &info), 0u);
    EXPECT_EQ(info.diskTotal, 64u * 1048576u);
    EXPECT_EQ(info.diskFree, 1000000u);
    // Used space is not read as such but is what remains: 67108864 - 1000000 - 30000 = 66078864,
    // so bad space counts as neither free nor used. The text file below must show the same number.
    EXPECT_EQ(info.diskUsed, 64u * 1048576u - 1000000u - 30000u);
    EXPECT_EQ(info.bad, 3);
    EXPECT_EQ(info.memory, 16384u * 1024u);
    EXPECT_EQ(info.year, 2011);
    EXPECT_EQ(info.second, 6);
    EXPECT_STREQ(info.id, "NV123456");
    EXPECT_STREQ(info.flashModel, "64M-NAND");
    EXPECT_EQ(info.hardwareVersion, 12);
    EXPECT_STREQ(info.softwareVersion, "V3.21");
    ASSERT_EQ(GetHcSysInfo(9, 9, path("sys.ini").c_str(), nullptr), 0u);
    auto text = readAll(path("sys.ini"));
    std::string s(text.begin(), text.end());
    // The section is matched as one piece, which fixes the order of the keys, the CR LF line ends
    // and the blank line after it. Total is in kilobytes here (65536 for 64 MB) while Used and
    // Free are in bytes.
    EXPECT_NE(s.find("[DiskSpaceInfo]\r\nTotal=65536\r\nUsed=66078864\r\nFree=1000000\r\nBad=3\r\n\r\n"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("[Time]\r\nDate=2011/02/03\r\nTime=04:05:06\r\n"), std::string::npos) << s;
    EXPECT_NE(s.find("FlashModel=64M-NAND\r\nHardwareVersion=12\r\nSoftwareVersion=V3.21\r\n"), std::string::npos);

    std::vector<uint8_t> msg(30, 'q');
    writeAll(path("out.msg"), msg);
    ASSERT_EQ(SendMsgToHc(9, 9, path("out.msg").c_str()), 0u);
    // Fetching the handheld's message before looking at messageFromPc also gives the handheld time
    // to deal with the one just sent. Checking straight after SendMsgToHc could come too early.
    ASSERT_EQ(GetHcMsg(9, 9, path("in.msg").c_str()), 0u);
    EXPECT_EQ(readAll(path("in.msg")), std::vector<uint8_t>(48, 'm'));
    msg.resize(48, 0);  // padded with zeros to 48
    EXPECT_EQ(disk->messageFromPc(), msg);

    ASSERT_EQ(HcShowInfo(9, 9, "a text longer than twenty bytes"), 0u);
    // Eight characters and the closing zero. The Z fill makes the string comparison fail if the
    // library leaves the zero out.
    char number[9];
    std::memset(number, 'Z', sizeof number);
    ASSERT_EQ(thrdGetHcNum(9, 9, number), 0u);
    EXPECT_STREQ(number, "NV123456");
    ASSERT_FALSE(disk->shownTexts().empty());
    EXPECT_EQ(disk->shownTexts().back(), "a text longer than t");
}

TEST_P(NewGenTest, NamesAndTextsAreGbkOnTheHandheld)
{
    // Both spellings are written as raw bytes, so this test depends neither on the encoding of the
    // source nor on the converter that the gbk helper uses. Each of the two characters takes three
    // bytes in UTF-8 and two in GBK. The local gbk below hides the helper of that name.
    const std::string name = "A:/\xE6\x8A\x84\xE8\xA1\xA8.dbf";  // 抄表.dbf in UTF-8
    const std::string gbk = "A:/\xB3\xAD\xB1\xED.dbf";
    writeAll(path("m.dbf"), pattern(40));
    ASSERT_EQ(SendFileToHc(9, 9, name.c_str(), path("m.dbf").c_str(), 0, 1), 0u);
    EXPECT_TRUE(disk->hasFile(gbk));
    HcFileInfoEx e{};
    ASSERT_EQ(GetHcFileInfoEx(9, 9, "A:/*.dbf", &e), 0u);
    EXPECT_EQ(std::string(e.name), name.substr(3));
    ASSERT_EQ(HcShowInfo(9, 9, "\xE4\xBD\x99\xE9\xA2\x9D"), 0u);  // 余额
    // Fetches the file by its UTF-8 name and doubles as the operation after HcShowInfo, so that
    // the shown text has arrived when the next line looks at it.
    ASSERT_EQ(GetHcFile(9, 9, name.c_str(), path("back.dbf").c_str(), 1), 0u);
    EXPECT_EQ(disk->shownTexts().back(), "\xD3\xE0\xB6\xEE");
}

TEST_P(NewGenTest, ListedChineseNamesFetchTheirFileBack)
{
    // 水表数据.DBF is 12 bytes in GBK (the short field's room) and 16 in
    // UTF-8; the long name is 26 bytes in GBK (fits 31) and 37 in UTF-8.
    struct Case {
        const char *name;
        // A listed name is given in UTF-8 if that fits its field, otherwise in GBK, and is cut
        // only if GBK does not fit either. For the short field of 12 the first name needs 10 bytes
        // in UTF-8 and stays UTF-8; the second needs 16 and falls back to 12 bytes of GBK; the
        // third needs 26 even in GBK and is cut.
        bool shortIsUtf8, shortIsWhole, longIsUtf8;
    };
    const Case cases[] = {
        {"水表.DBF", true, true, true},
        {"水表数据.DBF", false, true, true},
        {"二零二四年水表抄表数据.DBF", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> data = pattern(300 + std::strlen(c.name));
        writeAll(path("pc.dbf"), data);
        const std::string hcPath = std::string("A:/") + c.name;
        ASSERT_EQ(SendFileToHc(9, 9, hcPath.c_str(), path("pc.dbf").c_str(), 0, 1), 0u) << GetLastErrCode();
        EXPECT_TRUE(disk->hasFile("A:/" + gbk(c.name)));

        HcFileInfo s{};
        ASSERT_EQ(GetHcFileInfo(9, 9, hcPath.c_str(), &s), 0u);
        HcFileInfoEx e{};
        ASSERT_EQ(GetHcFileInfoEx(9, 9, hcPath.c_str(), &e), 0u);
        EXPECT_EQ(std::string(e.name), c.longIsUtf8 ? std::string(c.name) : gbk(c.name));
        // For the third name the first 12 GBK bytes are exactly six characters of two bytes, so
        // the expected cut leaves no half character behind.
        const std::string shortName = s.name;
        if (c.shortIsWhole)
            EXPECT_EQ(shortName, c.shortIsUtf8 ? std::string(c.name) : gbk(c.name));
        else
            EXPECT_EQ(shortName, gbk(c.name).substr(0, 12)) << "the short record is cut between characters";

        // Every name the library lists fetches the file back.
        std::vector<std::string> listed = {std::string("A:/") + e.name};
        // A cut name no longer names the file, so the short one is tried only when it is whole.
        if (c.shortIsWhole)
            listed.push_back(std::string("A:/") + s.name);
        // The names go back exactly as they were listed, some in UTF-8 and some in GBK, so
        // GetHcFile has to take both. For the second file the long name is UTF-8 and the short one
        // GBK, and both must reach the same file.
        for (const std::string &name : listed) {
            // Both names bring the same data, so a back.dbf left from the first one would hide a
            // second fetch that wrote nothing.
            std::filesystem::remove(path("back.dbf"));
            ASSERT_EQ(GetHcFile(9, 9, name.c_str(), path("back.dbf").c_str(), 1), 0u) << GetLastErrCode();
            EXPECT_EQ(readAll(path("back.dbf")), data);
        }
        uint32_t count = 0, total = 0;
        ASSERT_EQ(GetHcDirInfo(9, 9, hcPath.c_str(), path("names").c_str(), &count, &total, 1), 0u);
        ASSERT_EQ(count, 1u);
        // The vector returned by readAll is a temporary, but it lives until the comparison is
        // done, so the pointer into it stays valid here. Do not keep that pointer in a variable.
        EXPECT_STREQ(reinterpret_cast<const char *>(readAll(path("names")).data()), e.name);

        // Without a PC path the file lands under its UTF-8 name.
        ASSERT_EQ(GetHcFile(9, 9, (std::string("A:/") + e.name).c_str(), "", 1), 0u) << GetLastErrCode();
        // For the third name e.name holds GBK bytes, yet the PC file must be found under the UTF-8
        // name, so the library converts the name before it creates the file.
        EXPECT_EQ(readAll(path(c.name)), data);
        ASSERT_EQ(DelHcFile(9, 9, (std::string("A:/") + e.name).c_str(), 0), 0u);
        EXPECT_FALSE(disk->hasFile("A:/" + gbk(c.name)));
    }

    // A Chinese folder: made in GBK, the current folder back in UTF-8, given back as it came.
    ASSERT_EQ(HcMakeDir(9, 9, "A:/抄表"), 0u);
    EXPECT_TRUE(disk->hasFolder("A:/" + gbk("抄表")));
    ASSERT_EQ(HcSetDir(9, 9, "A:/抄表"), 0u);
    char cur[HCLINK_CURDIR_SIZE];
    ASSERT_EQ(HcGetCurDir(9, 9, cur), 0u);
    EXPECT_STREQ(cur, "A:/抄表/");
    ASSERT_EQ(HcSetDir(9, 9, "A:/"), 0u);
    ASSERT_EQ(HcSetDir(9, 9, cur), 0u);
    // Changing folder has no answer: a question behind it waits until the
    // handheld has taken it.
    char again[HCLINK_CURDIR_SIZE];
    ASSERT_EQ(HcGetCurDir(9, 9, again), 0u);
    EXPECT_STREQ(again, "A:/抄表/");
    EXPECT_EQ(disk->currentFolder(), "A:/" + gbk("抄表") + "/");
}

TEST_P(NewGenTest, OverwriteAndAskKeepOrReplace)
{
    disk->putFile("A:/T.DBF", pattern(50));
    writeAll(path("t.dbf"), pattern(70, 3));
    // Overwrite 0 keeps the handheld's file and reports success.
    ASSERT_EQ(SendFileToHc(9, 9, "A:/T.DBF", path("t.dbf").c_str(), 0, 0), 0u);
    EXPECT_EQ(disk->file("A:/T.DBF"), pattern(50));
    // 2 asks; the headless answer is No: success, nothing moved.
    ASSERT_EQ(SendFileToHc(9, 9, "A:/T.DBF", path("t.dbf").c_str(), 0, 2), 0u);
    EXPECT_EQ(disk->file("A:/T.DBF"), pattern(50));
    // The same rule holds towards the PC: with 0 the fetch reports success and leaves the existing
    // t.dbf with its 70 bytes, although the handheld's file has 50.
    ASSERT_EQ(GetHcFile(9, 9, "A:/T.DBF", path("t.dbf").c_str(), 0), 0u);
    EXPECT_EQ(readAll(path("t.dbf")), pattern(70, 3));
    ASSERT_EQ(DelHcFile(9, 9, "A:/T.DBF", 2), 0u);
    EXPECT_TRUE(disk->hasFile("A:/T.DBF"));
    // From here on a question is answered with Yes, so the same two calls with 2 now replace the
    // file and then delete it.
    aq::link::messageHook().setHeadlessAnswer(aq::link::kAnswerYes);
    ASSERT_EQ(SendFileToHc(9, 9, "A:/T.DBF", path("t.dbf").c_str(), 0, 2), 0u);
    EXPECT_EQ(disk->file("A:/T.DBF"), pattern(70, 3));
    ASSERT_EQ(DelHcFile(9, 9, "A:/T.DBF", 2), 0u);
    EXPECT_FALSE(disk->hasFile("A:/T.DBF"));
}

// One row of the error table. An empty arrange means no preparation. The error field is compared
// only when result is 1; for other results the last error code must stay what it was before the
// call.
struct ErrorCase {
    const char *name;
    std::function<void(NewGenLink &)> arrange;
    std::function<uint32_t(NewGenLink &)> call;
    uint32_t result;
    uint32_t error;
};

TEST_P(NewGenTest, ErrorCodesOfTheOperations)
{
    // Builds a preparation step that makes the handheld refuse one command. The two numbers are
    // captured by value because the returned function outlives this call. As the case names show,
    // under P the sub number 2 is the open, 3 the fetch, 4 the delete and 5 the length; 16 with 0
    // is the end of a send.
    auto refuse = [](uint8_t cmd, uint8_t sub) {
        return [cmd, sub](NewGenLink &k) { k.hh->setReplyStatus(cmd, sub, 1); };
    };
    auto withFile = [](NewGenLink &k) {
        k.disk->putFile("A:/F.DBF", pattern(100));
        writeAll(k.path("f.dbf"), pattern(300));
    };
    const ErrorCase cases[] = {
        {"empty pattern", nullptr, [](NewGenLink &) { HcFileInfoEx e; return GetHcFileInfoEx(0, 0, "", &e); }, 1, 40},
        {"pattern too long", nullptr,
         [](NewGenLink &) {
             HcFileInfoEx e;
             return GetHcFileInfoEx(0, 0, std::string(256, 'a').c_str(), &e);
         },
         1, 27},
        {"nothing matches", nullptr, [](NewGenLink &) { HcFileInfoEx e; return GetHcFileInfoEx(0, 0, "A:/*.Q", &e); }, 2, 0},
        {"send: no PC path", nullptr, [](NewGenLink &) { return SendFileToHc(0, 0, "A:/X", "", 0, 1); }, 1, 40},
        {"send: PC file missing", nullptr,
         [](NewGenLink &k) { return SendFileToHc(0, 0, "A:/X", k.path("none").c_str(), 0, 1); }, 1, 22},
        {"send: handheld folder of that name",
         [](NewGenLink &k) {
             k.disk->makeFolder("A:/F.DBF");
             writeAll(k.path("f.dbf"), pattern(3));
         },
         [](NewGenLink &k) { return SendFileToHc(0, 0, "A:/F.DBF", k.path("f.dbf").c_str(), 0, 1); }, 1, 22},
        {"send: too little space",
         [](NewGenLink &k) {
             k.disk->setFreeSpace(100);
             writeAll(k.path("big"), pattern(5000));
         },
         [](NewGenLink &k) { return SendFileToHc(0, 0, "A:/BIG", k.path("big").c_str(), 0, 1); }, 1, 33},
        {"send: open refused", [&](NewGenLink &k) { withFile(k); refuse('P', 2)(k); },
         [](NewGenLink &k) { return SendFileToHc(0, 0, "A:/NEW", k.path("f.dbf").c_str(), 0, 1); }, 1, 2},
        {"send: length refused", [&](NewGenLink &k) { withFile(k); refuse('P', 5)(k); },
         [](NewGenLink &k) { return SendFileToHc(0, 0, "A:/NEW", k.path("f.dbf").c_str(), 0, 1); }, 1, 2},
        {"send: end refused", [&](NewGenLink &k) { withFile(k); refuse(16, 0)(k); },
         [](NewGenLink &k) { return SendFileToHc(0, 0, "A:/NEW", k.path("f.dbf").c_str(), 0, 1); }, 1, 2},
        {"receive: no such handheld file", nullptr,
         [](NewGenLink &k) { return GetHcFile(0, 0, "A:/NONE", k.path("x").c_str(), 1); }, 1, 21},
        {"receive: PC target is a folder", withFile,
         [](NewGenLink &k) { return GetHcFile(0, 0, "A:/F.DBF", k.dir.c_str(), 1); }, 1, 22},
        {"receive: fetch refused", [&](NewGenLink &k) { withFile(k); refuse('P', 3)(k); },
         [](NewGenLink &k) { return GetHcFile(0, 0, "A:/F.DBF", k.path("f.dbf").c_str(), 1); }, 1, 2},
        {"receive: PC folder missing", withFile,
         [](NewGenLink &k) { return GetHcFile(0, 0, "A:/F.DBF", k.path("no/dir/f").c_str(), 1); }, 1, 22},
        {"delete: no such file", nullptr, [](NewGenLink &) { return DelHcFile(0, 0, "A:/NONE", 1); }, 1, 21},
        {"delete: refused", [&](NewGenLink &k) { withFile(k); refuse('P', 4)(k); },
         [](NewGenLink &) { return DelHcFile(0, 0, "A:/F.DBF", 1); }, 1, 2},
        {"delete folder: refused", nullptr, [](NewGenLink &) { return HcDelDir(0, 0, "A:/NOPE"); }, 1, 2},
        {"make folder: path too long", nullptr,
         [](NewGenLink &) { return HcMakeDir(0, 0, std::string(257, 'd').c_str()); }, 1, 40},
        {"make folder: bad echo", [](NewGenLink &k) { k.hh->faults().badEcho = true; },
         [](NewGenLink &) { return HcMakeDir(0, 0, "A:/D"); }, 1, 2},
        {"clock: no buffer", nullptr, [](NewGenLink &) { return GetHcDateTime(0, 0, nullptr); }, 1, 40},
        {"message: no path", nullptr, [](NewGenLink &) { return GetHcMsg(0, 0, ""); }, 1, 40},
        {"message: PC file missing", nullptr,
         [](NewGenLink &k) { return SendMsgToHc(0, 0, k.path("none").c_str()); }, 1, 22},
        {"show: no text", nullptr, [](NewGenLink &) { return HcShowInfo(0, 0, nullptr); }, 1, 40},
        {"number: no buffer", nullptr, [](NewGenLink &) { return thrdGetHcNum(0, 0, nullptr); }, 1, 40},
        {"list: no list file", nullptr,
         [](NewGenLink &) {
             uint32_t c = 7, t = 7;
             return GetHcDirInfo(0, 0, "*", "", &c, &t, 0);
         },
         1, 40},
        {"system: no record", nullptr, [](NewGenLink &) { return GetHcSysInfo(0, 0, "", nullptr); }, 1, 40},
        {"handheld silent",
         [](NewGenLink &k) {
             // The handheld and the pipe are both silenced, because the same table runs over the
             // serial line and over USB.
             k.hh->faults().silent = true;
             k.pipe.faults().deaf = true;
         },
         [](NewGenLink &) { return HcMakeDir(0, 0, "A:/D"); }, 1, 10},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Faults, refusals and free space outlast a case, so each pass first sets them back. Files
        // and folders made by earlier cases are not removed, which matters when a new case reuses
        // a name such as A:/F.DBF.
        hh->faults().badEcho = false;
        hh->faults().silent = false;
        pipe.faults().deaf = false;
        // This list must name each command that the table refuses. A new refuse with another pair
        // has to be added here, or its refusal carries over into the cases after it.
        for (auto [cmd, sub] : {std::pair<int, int>{'P', 2}, {'P', 3}, {'P', 4}, {'P', 5}, {16, 0}})
            hh->setReplyStatus(uint8_t(cmd), uint8_t(sub), 0);
        disk->setFreeSpace(8u << 20);
        if (c.arrange)
            c.arrange(*this);
        uint32_t before = GetLastErrCode();
        EXPECT_EQ(c.call(*this), c.result);
        // A result of 2 must not touch the last error code: "nothing matches" runs right after
        // "pattern too long", so the code is still 27 when it returns.
        EXPECT_EQ(GetLastErrCode(), c.result == 1 ? c.error : before);
        EXPECT_EQ(thrdQueryStatus(), c.result == 1 ? HCLINK_STATUS_FAILED : HCLINK_STATUS_IDLE);
    }
    // The short-space case told the handheld.
    ASSERT_FALSE(disk->shownTexts().empty());
    // The text must still be the last one shown, so a case added after the short-space one must
    // not put a text on the handheld.
    EXPECT_EQ(disk->shownTexts().back(), "No memory");
}

TEST_P(NewGenTest, AFailedReceiveKeepsThePreviousPcFile)
{
    disk->putFile("A:/R.DBF", pattern(9000));
    writeAll(path("r.dbf"), pattern(123, 5));
    // The handheld stops answering after one block, long before the 9000 bytes are through. That
    // the old 123 bytes survive means incoming data must not go straight into the target file.
    hh->stallAfterBlocks = 1;
    EXPECT_EQ(GetHcFile(9, 9, "A:/R.DBF", path("r.dbf").c_str(), 1), 1u);
    EXPECT_EQ(GetLastErrCode(), HCLINK_ERR_RECEIVE);
    EXPECT_EQ(readAll(path("r.dbf")), pattern(123, 5));
}

TEST_P(NewGenTest, OperationsRefuseWhileAnotherRuns)
{
    // Takes the status as a running operation would, without starting one. Both the plain and the
    // thrd call must then return 3 and leave the error code and the running status alone, since
    // those belong to the operation that holds the claim.
    ASSERT_TRUE(aq::hclink::claimStatus());
    uint32_t before = GetLastErrCode();
    char cur[HCLINK_CURDIR_SIZE];
    EXPECT_EQ(HcGetCurDir(9, 9, cur), 3u);
    EXPECT_EQ(thrdSendFileToHc(9, 9, "A:/X", "/etc/hostname", 0, 1), 3u);
    EXPECT_EQ(GetLastErrCode(), before);
    EXPECT_EQ(thrdQueryStatus(), HCLINK_STATUS_RUNNING);
    // Gives the claim back. Without it later operations would go on being refused with 3.
    aq::hclink::finishOk();
}

INSTANTIATE_TEST_SUITE_P(Wires, NewGenTest, ::testing::Values(Wire::Serial, Wire::Usb), wireName);

TEST(NewGenClock, PcClockTextKeepsItsFourDigitYear)
{
    for (int year : {1999, 2009, 2079, 2080}) {
        SCOPED_TRACE(year);
        std::tm t{};
        // A tm counts years from 1900 and months from 0, so 2080 is stored as 180 and January as
        // 0; the text must still show 2080/01.
        t.tm_year = year - 1900;
        t.tm_mon = 0;
        t.tm_mday = 2;
        t.tm_hour = 3;
        t.tm_min = 4;
        t.tm_sec = 5;
        EXPECT_EQ(aq::hclink::newgen::clockText(t), std::to_string(year) + "/01/02 03:04:05");
    }
}

TEST(NewGenEntry, DecodesTheFiftySixBytes)
{
    uint8_t raw[56] = {};
    // An entry is one state byte, 32 bytes of name, four of size, one of attribute, ten of date
    // and eight of time, 56 in all. The name field is filled to its last byte without a closing
    // zero, so the decoder must stop at 31 characters by itself.
    std::memcpy(raw + 1, "0123456789012345678901234567890123", 32);  // longer than 31: cut
    // The size is stored low byte first: 0x10 + 0x27 * 256 = 16 + 9984 = 10000.
    raw[33] = 0x10;
    raw[34] = 0x27;
    raw[37] = 4;
    std::memcpy(raw + 38, "2024.12.31", 10);
    std::memcpy(raw + 48, "23-59-59", 8);
    HcFileInfoEx e{};
    ASSERT_TRUE(aq::hclink::newgen::decodeEntry(raw, &e));
    EXPECT_EQ(std::string(e.name), "0123456789012345678901234567890");
    EXPECT_EQ(e.size, 10000u);
    EXPECT_EQ(e.attribute, 4);
    EXPECT_EQ(e.date, uint16_t((2024 - 1980) * 512 + 12 * 32 + 31));
    EXPECT_EQ(e.time, uint16_t(23 * 2048 + 59 * 32 + 29));
    // A first byte of 255 marks an entry that holds no file: decoding returns false and must leave
    // the caller's record untouched.
    raw[0] = 255;
    HcFileInfoEx kept = e;
    EXPECT_FALSE(aq::hclink::newgen::decodeEntry(raw, &e));
    EXPECT_EQ(std::memcmp(&kept, &e, sizeof e), 0);
}
