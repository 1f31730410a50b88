// The exports that talk to the palm PC, against the simulated palm PC on a
// pseudo-terminal: sending program sets and databases, fetching databases,
// enrolment, the poll, the machine number, the clock, and the faults.

#include "links/common/LinkTime.h"
#include "links/common/MessageHook.h"
#include "links/pdacomm32/internal.h"
#include "links/pdacomm32/pdacomm32.h"
#include "tests/links/pdacomm32/TestFolder.h"
#include "tests/sim/pdacomm32/PalmSim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;
using aq::sim::PalmSim;
using pdctest::Bytes;
using pdctest::lastError;
using pdctest::readBytes;

namespace {

// What lastError() returns after a call that succeeded; the first test compares it whole, not by a
// part of the text.
const std::string kNoError = "提示：现在没有错误发生！";

// Message boxes raised by the library, each kept as "caption|text" in the order shown. It is
// global because captureBox is registered with a null context pointer and so cannot reach the
// fixture; SetUp empties it.
std::vector<std::string> g_boxes;

// Stands in for the user: records the box and answers OK at once, so a call that shows a box
// returns without anyone pressing a button.
int captureBox(void *, int, const char *caption, const char *text)
{
    g_boxes.push_back(std::string(caption) + "|" + text);
    return aq::link::kAnswerOk;
}

// Resolves the link /proc/self/exe, so the result is the folder of the binary itself, whatever the
// current directory is. This works on Linux only.
fs::path exeFolder()
{
    return fs::read_symlink("/proc/self/exe").parent_path();
}

// Gives each test its own install and work folders, a pdacomm.ini that points to them, and a
// simulated palm PC reached as port 1. Tests prepare files and the simulator's state, call one
// export, then read back the state, the files and lastError().
class PalmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in the helper leaves only the helper; this wrapper stops SetUp too, so
        // nothing below runs with an empty dir.
        ASSERT_NO_FATAL_FAILURE(pdctest::makeTestFolder("pdacomm32-palm", &dir));
        install = dir / "install";
        work = dir / "work";
        fs::create_directories(install);
        fs::create_directories(work);
        // The library reads pdacomm.ini beside itself: this test program.
        std::ofstream(exeFolder() / "pdacomm.ini")
            << "[SETUP]\r\nInstallPath=" << install.string() << "\\\r\nWorkPath=" << work.string() << "\r\n";
        // The simulator must be running before its device path is asked for in the next line,
        // which maps port 1 to it.
        ASSERT_TRUE(sim.start());
        setenv("AQ_LINK_COM1", sim.devicePath().c_str(), 1);
        // Tests that wait for a palm PC which does not answer lower this scale to 1 themselves;
        // TearDown puts it back to 0.
        aq::link::setLinkTimeScale(3);
        g_boxes.clear();
        aq::link::messageHook().setCallback(captureBox, nullptr);
    }
    void TearDown() override
    {
        aq::link::messageHook().setCallback(nullptr, nullptr);
        sim.stop();
        aq::link::setLinkTimeScale(0);
        // The ini lies beside the test binary, outside dir, so remove_all below would not take it.
        fs::remove(exeFolder() / "pdacomm.ini");
        fs::remove_all(dir);
    }

    // Replaces a file that exists already. The stream is a temporary that closes at the end of the
    // statement, so the library sees the whole file when it is called next.
    static void writeBytes(const fs::path &p, const Bytes &b)
    {
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), long(b.size()));
    }
    static void writeText(const fs::path &p, const std::string &t) { std::ofstream(p, std::ios::binary) << t; }

    // A program set "prog" with database A of two fields (NAME C 10, AMT N 5),
    // @p records records, and an information file.
    void makeProgramSet(int records, bool twoStructures = false)
    {
        // The two bytes F5 71 open a valid image; with the 1000 pattern bytes the file has 1002,
        // the size that later tests expect to arrive.
        Bytes mid{0xF5, 0x71};
        for (int i = 0; i < 1000; ++i)
            mid.push_back(uint8_t(i * 7));
        writeBytes(work / "prog.MID", mid);
        // 你好世界 and some ASCII.
        writeBytes(work / "prog.BIN", {0xC4, 0xE3, 0xBA, 0xC3, 'a', 'b', 0xCA, 0xC0, 0xBD, 0xE7});
        // The .HEA begins with the number of fields, low byte first, followed by one 16-byte entry
        // for each: type at 10, length at 12, decimals at 13. The field name is left as zeros.
        Bytes hea{2, 0};
        auto field = [&](char type, int len, int dec) {
            Bytes e(16, 0);
            e[10] = uint8_t(type);
            e[12] = uint8_t(len);
            e[13] = uint8_t(dec);
            hea.insert(hea.end(), e.begin(), e.end());
        };
        field('C', 10, 0);
        field('N', 5, 0);
        // A second structure, with its own count of one field, describes a database B. Calls that
        // name no database B must then fail.
        if (twoStructures) {
            hea.push_back(1);
            hea.push_back(0);
            field('C', 4, 0);
        }
        writeBytes(work / "prog.HEA", hea);
        // Text form that txtdbf reads: one line for each field, a blank line, then the rows. Names
        // repeat every 10 rows and amounts every 1000, so the amounts fit the five places of AMT
        // for whatever number of records.
        std::string text = "NAME: C, 10\nAMT: N, 5\n\n";
        for (int i = 0; i < records; ++i)
            text += "\"张三" + std::to_string(i % 10) + "\"," + std::to_string(i % 1000) + "\n";
        writeText(work / "a.txt", text);
        ASSERT_EQ(txtdbf((work / "a.txt").c_str(), (work / "a.dbf").c_str(), 0, 0, 0), 0);
        // An information record is 40 bytes, padded with blanks. Its three characters occur in
        // neither the program nor the rows, so tests can count what they add.
        Bytes info(40, ' ');
        std::memcpy(info.data(), "\xC7\xEB\xB3\xAD\xB1\xED", 6);   // 请抄表
        writeBytes(work / "info.msg", info);
    }

    // CCLIB.DOT with glyph bytes that tell their index.
    void makeFont()
    {
        // One glyph of 24 bytes for each cell of the 94 by 94 table. Byte k of glyph g is g + k
        // cut to 8 bits: glyph 2 starts 2, 3, 4. A glyph taken from a neighbouring place therefore
        // compares unequal.
        Bytes font(94 * 94 * 24);
        for (size_t i = 0; i < font.size(); ++i)
            font[i] = uint8_t(i / 24 + i % 24);
        writeBytes(install / "CCLIB.DOT", font);
    }

public:
    // These members must stay public: RefusedBeforeAnythingIsSent reaches them through a PalmTest
    // reference from inside a derived class, where C++ refuses access to protected members.
    PalmSim sim;
    // dir is the root that TearDown deletes. Fonts and the saved palm PC data lie in install;
    // names given without a folder are looked up in work.
    fs::path dir, install, work;
};

} // namespace

TEST_F(PalmTest, SendsProgramSetDatabaseAndGlyphs)
{
    makeProgramSet(600);
    makeFont();
    // The first byte is the number of pages, then come two 16-bit values, low byte first: 30000 +
    // 28000 = 58000 bytes taken. The 600 records need 600 * 13 = 7800 bytes more.
    sim.with([](aq::sim::PalmState &s) {
        // Two pages; the system takes 58000 bytes, so the records cross a page.
        s.params = {2, uint8_t(30000 & 0xFF), uint8_t(30000 >> 8), uint8_t(28000 & 0xFF), uint8_t(28000 >> 8), 0, 0};
        s.romCodes = {0xC4, 0xE3};   // 你 is resident
    });
    ASSERT_EQ(wSend("a.dbf", "", "prog", "info.msg", "12345678", "", 9600, 1, 0, 0), 0) << lastError();
    EXPECT_EQ(lastError(), kNoError);

    sim.with([&](aq::sim::PalmState &s) {
        const Bytes mid = readBytes(work / "prog.MID");
        ASSERT_EQ(s.program.size(), mid.size());
        // The image starts with F5 on disk but arrives with F4; from the second byte on it must be
        // unchanged.
        EXPECT_EQ(s.program[0], 0xF4);
        EXPECT_TRUE(std::equal(mid.begin() + 1, mid.end(), s.program.begin() + 1));
        ASSERT_NE(s.lastCommand(21), nullptr);
        // With this ROM the check covers the data of commands 21 and 23, but not that of 27.
        // OldRomStaysInSumMode shows the other case for command 21.
        EXPECT_TRUE(s.lastCommand(21)->dataInCrc);
        EXPECT_TRUE(s.lastCommand(23)->dataInCrc);
        EXPECT_FALSE(s.lastCommand(27)->dataInCrc);
        EXPECT_TRUE(s.sawCommand(6)) << "the records must start a new page";
        EXPECT_EQ(s.infoReceived, readBytes(work / "info.msg"));

        // Header: 16 bytes and 16 per field; records packed, numbers in nibbles.
        const Bytes &h = s.headerReceived[0];
        ASSERT_EQ(h.size(), 48u);
        // The record count is stored low byte first: 600 is 0x0258, so h[11] is 0x58 and h[12] is
        // 0x02.
        EXPECT_EQ(h[11] | h[12] << 8, 600);
        // A packed record is 13 bytes: 10 for NAME and 3 for AMT, whose five places go two to a
        // byte, rounded up.
        EXPECT_EQ(h[13] | h[14] << 8, 13);
        EXPECT_EQ(h[15], 2);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(h.data()) + 32, 3), "AMT");
        EXPECT_EQ(h[32 + 10], 'N');
        // The entry for AMT gives its packed width, 3, not the 5 places of the .dbf; the 10 at
        // offset 14 matches the ten NAME bytes that stand before it in the record.
        EXPECT_EQ(h[32 + 11], 3);
        EXPECT_EQ(h[32 + 14], 10);
        ASSERT_EQ(s.recordsReceived[0].size(), 600u * 13);
        const Bytes first(s.recordsReceived[0].begin(), s.recordsReceived[0].begin() + 13);
        // Name in its two-byte codes, the digit 0, five blanks, then the amount 0 in six nibbles:
        // D where there is no digit, and the 0 last.
        EXPECT_EQ(first, (Bytes{0xD5, 0xC5, 0xC8, 0xFD, '0', ' ', ' ', ' ', ' ', ' ', 0xDD, 0xDD, 0xD0}));
        std::vector<uint16_t> lastWords = s.lastCommand(23)->words;
        // The closing records command must still name all 600 records, although they were split
        // over two pages.
        EXPECT_EQ(lastWords, (std::vector<uint16_t>{1, 600}));

        // Characters: program, information and data, without the resident one, sorted.
        const std::vector<uint16_t> want{0xB1ED, 0xB3AD, 0xBAC3, 0xBDE7, 0xC7EB, 0xC8FD, 0xCAC0, 0xD5C5};
        // Two bytes for each code, high byte first. Of the eight, three come from prog.BIN, three
        // from info.msg and two from the names in the rows.
        ASSERT_EQ(s.charList.size(), want.size() * 2);
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(s.charList[2 * i] << 8 | s.charList[2 * i + 1], want[i]) << i;
        ASSERT_EQ(s.glyphs.size(), want.size() * 24);
        const Bytes font = readBytes(install / "CCLIB.DOT");
        for (size_t i = 0; i < want.size(); ++i) {
            // Rows and columns of the table both start at A1. For BAC3: 94 * (0xBA - 0xA1) + (0xC3
            // - 0xA1) = 94 * 25 + 34 = 2384, so its glyph starts at byte 2384 * 24 = 57216 of the
            // font.
            const size_t index = 94 * ((want[i] >> 8) - 0xA1) + ((want[i] & 0xFF) - 0xA1);
            EXPECT_TRUE(std::equal(s.glyphs.begin() + long(24 * i), s.glyphs.begin() + long(24 * i + 24),
                                   font.begin() + long(24 * index)))
                << i;
        }
        // Command 4 ends the session and carries the outcome: 0 here, and 1 in the tests where a
        // transfer fails.
        EXPECT_EQ(s.lastCommand(4)->words, (std::vector<uint16_t>{0}));
    });
    // What the palm PC reported is kept on the PC in these two files. wCheck later makes its
    // estimate from them without a connection, as CheckEstimatesWithoutHandheld shows.
    EXPECT_EQ(readBytes(install / "NVPARA.12"), sim.with([](aq::sim::PalmState &s) { return s.params; }));
    EXPECT_EQ(readBytes(install / "ROMCODE.B12"), (Bytes{0xC4, 0xE3}));
}

TEST_F(PalmTest, OldRomStaysInSumMode)
{
    makeProgramSet(1);
    makeFont();
    // For this version the library must not send command 77, and the data of command 21 stays out
    // of the check. The program still has to arrive whole, all 1002 bytes.
    sim.with([](aq::sim::PalmState &s) { s.romVersion = "V1.40 059"; });
    ASSERT_EQ(wSendp("prog", "", "12345678", "", 38400, 1, 0, 0), 0) << lastError();
    sim.with([](aq::sim::PalmState &s) {
        EXPECT_FALSE(s.sawCommand(77));
        EXPECT_FALSE(s.lastCommand(21)->dataInCrc);
        EXPECT_EQ(s.program.size(), 1002u);
    });
}

TEST_F(PalmTest, FaultsOnTheLine)
{
    // One fault for each row. The first three numbers say how often the simulator makes the fault;
    // abortOn is the command it breaks off at, or -1 for none. A null text marks a row in which
    // the transfer must recover.
    struct Case {
        const char *name;
        int badCheck, shortFrame, nak, abortOn;
        int result;
        const char *text;
    };
    const Case cases[] = {
        {"palm PC's checks wrong twice", 2, 0, 0, -1, 0, nullptr},
        {"palm PC's frames short twice", 0, 2, 0, -1, 0, nullptr},
        {"our frames refused twice", 0, 0, 2, -1, 0, nullptr},
        {"palm PC breaks off the program", 0, 0, 0, 21, 20, "中断通讯!"},
    };
    makeProgramSet(1);
    makeFont();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All four settings are written in every round, so a fault from the row before cannot
        // carry over.
        sim.badCheck = c.badCheck;
        sim.shortFrame = c.shortFrame;
        sim.nakIncoming = c.nak;
        sim.abortOnCommand = c.abortOn;
        // Without this the size check below could pass on the program received in the previous
        // round, and the refusals would add up over the rows.
        sim.with([](aq::sim::PalmState &s) {
            s.program.clear();
            s.hostRefusals = 0;
        });
        EXPECT_EQ(wSendp("prog", "", "12345678", "", 9600, 1, 0, 0), c.result);
        if (c.text) {
            EXPECT_NE(lastError().find(c.text), std::string::npos) << lastError();
            // Even after the palm PC breaks off, the session is closed with command 4, now with
            // outcome 1.
            sim.with([](aq::sim::PalmState &s) { EXPECT_EQ(s.lastCommand(4)->words, std::vector<uint16_t>{1}); });
        } else {
            sim.with([](aq::sim::PalmState &s) { EXPECT_EQ(s.program.size(), 1002u); });
        }
        // Only in these two rows does the PC have something to refuse. In the third row it is the
        // palm PC that refuses, so hostRefusals says nothing there.
        if (c.badCheck || c.shortFrame)
            sim.with([](aq::sim::PalmState &s) { EXPECT_GE(s.hostRefusals, 2); });
    }
}

TEST_F(PalmTest, InformationFileMustBeMsg)
{
    makeProgramSet(1);
    // data.txt does not exist, so 75 shows that the suffix is judged before the file is looked
    // for. No frame may have reached the palm PC by then.
    EXPECT_EQ(wSend("a.dbf", "", "prog", "data.txt", "12345678", "", 9600, 1, 0, 0), 75);
    EXPECT_NE(lastError().find("信息文件后缀必须为'.msg'"), std::string::npos);
    sim.with([](aq::sim::PalmState &s) { EXPECT_EQ(s.framesReceived, 0); });
}

TEST_F(PalmTest, CheckEstimatesWithoutHandheld)
{
    makeProgramSet(3);
    // Saved data as a transfer would have left it, in the layout of the simulator's params: one
    // page, of which the system takes 100 bytes.
    writeBytes(install / "NVPARA.12", {1, 100, 0, 0, 0, 0, 0});
    writeBytes(install / "ROMCODE.B12", {0xC4, 0xE3});
    // The two calls differ in the information file and in the last argument. One box in all is
    // expected from the pair, checked below.
    ASSERT_EQ(wCheck("prog", "info.msg", "a.dbf", "", "12345678", 0), 0) << lastError();
    ASSERT_EQ(wCheck("prog", "", "a.dbf", "", "12345678", 1), 0) << lastError();
    // The log keeps the newest estimate on top: l1 belongs to the second call, without info.msg,
    // and l2 to the first. Reading a third line must fail.
    std::ifstream log(work / "takemem.cbq");
    std::string l1, l2, l3;
    std::getline(log, l1);
    std::getline(log, l2);
    EXPECT_FALSE(std::getline(log, l3));
    EXPECT_EQ(l1.rfind("12345678,", 0), 0u) << l1;
    EXPECT_EQ(l2.rfind("12345678,", 0), 0u) << l2;
    // The newer estimate lacks the information record: 40 bytes and its
    // three characters (list entry and glyph each).
    const long newer = std::stol(l1.substr(9)), older = std::stol(l2.substr(9));
    EXPECT_EQ(older - newer, 40 + 3 * 2 + 3 * 24);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].rfind("系统信息|掌上电脑已用内存: ", 0), 0u) << g_boxes[0];
    sim.with([](aq::sim::PalmState &s) { EXPECT_EQ(s.framesReceived, 0); });

    // Two structures in the .HEA and no database B: B's error under A's number.
    makeProgramSet(3, true);
    EXPECT_EQ(wCheck("prog", "", "a.dbf", "", "12345678", 0), 60);
    EXPECT_NE(lastError().find("函数调用Check,60号错误,\"@程序和数据库$中的库结构不符！\""), std::string::npos)
        << lastError();
    // An empty machine number is refused with its own code, although the mismatch of structures
    // still exists.
    EXPECT_EQ(wCheck("prog", "", "a.dbf", "", "", 0), 43);
}

TEST_F(PalmTest, ReceivesDatabasesAndKeepsOldFilesOnFailure)
{
    // 2500 records: three chunks of at most 1129.
    const int n = 2500;
    // The records as the palm PC stores them: 10 bytes of text and 3 packed ones. Even records
    // hold -3.25 and odd ones 12.50, so a sign, a point and a change between neighbours are all
    // covered.
    Bytes records;
    for (int i = 0; i < n; ++i) {
        Bytes r = {0xC0, 0xEE, 0xCB, 0xC4, ' ', ' ', ' ', ' ', ' ', ' '};   // 李四
        uint8_t packed[3];
        const std::string amount = i % 2 ? "12.50" : "-3.25";
        // Five characters go into three bytes. The library's own packing is used, so the test
        // shows that receiving undoes it, not what the nibbles are.
        pdc::packNumeric(reinterpret_cast<const uint8_t *>(amount.data()), 5, packed);
        r.insert(r.end(), packed, packed + 3);
        records.insert(records.end(), r.begin(), r.end());
    }
    sim.with([&](aq::sim::PalmState &s) {
        s.dbHeader[0] = PalmSim::handheldHeader({{"NAME", 'C', 10, 0}, {"AMT", 'N', 5, 2}}, n);
        s.dbRecords[0] = records;
    });
    writeText(work / "a.dbf", "previous table");
    ASSERT_EQ(wReceive("a.dbf", "", "got.msg", "12345678", "", 9600, 1, 0, 0), 0) << lastError();
    const Bytes d = readBytes(work / "a.dbf");
    // A header of 32 + 2 * 32 + 1 = 97 bytes, records of 1 + 10 + 5 = 16 with the deletion flag,
    // and one end mark: 40098 bytes for 2500 records.
    ASSERT_EQ(d.size(), 97u + 16 * n + 1);
    // The dBASE header: version, year less 1900 (126 for 2026), month, day, the record count in
    // four bytes (2500 is 0x09C4, so C4 09 00 00), then the header size 97 and the record size 16.
    EXPECT_EQ(Bytes(d.begin(), d.begin() + 12), (Bytes{3, 126, 12, 17, uint8_t(n & 0xFF), uint8_t(n >> 8), 0, 0, 97, 0, 16, 0}));
    // The length 4 is given on both sides so that the zero byte after the name is compared too.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(d.data()) + 64, 4), std::string("AMT\0", 4));
    EXPECT_EQ(d[64 + 11], 'N');
    // Offset of AMT in the .dbf record: the deletion flag and ten bytes of NAME come before it.
    EXPECT_EQ(d[64 + 12], 11);
    EXPECT_EQ(d[96], 0x0D);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(d.data()) + 97, 16), "\x20\xC0\xEE\xCB\xC4      -3.25");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(d.data()) + 97 + 16, 16), "\x20\xC0\xEE\xCB\xC4      12.50");
    EXPECT_EQ(d.back(), 0x1A);
    EXPECT_EQ(readBytes(work / "got.msg"), Bytes(40, 'i'));
    sim.with([](aq::sim::PalmState &s) {
        EXPECT_TRUE(s.lastCommand(43)->dataInCrc);
        EXPECT_EQ(s.lastCommand(4)->words, std::vector<uint16_t>{0});
    });

    // The palm PC goes quiet in the middle of A's records: A keeps its old
    // file; the information record, which came whole before, is replaced.
    aq::link::setLinkTimeScale(1);
    const Bytes previous = {'p', 'r', 'e', 'v', 'i', 'o', 'u', 's', ' ', 't', 'a', 'b', 'l', 'e'};
    writeText(work / "a.dbf", "previous table");
    writeText(work / "got.msg", "previous info");
    // 43 is the command that fetches records, so the line dies after the header and the
    // information record have come. The last call of this test relies on the simulator answering
    // again.
    sim.silenceAfterCommand = 43;
    EXPECT_EQ(wReceive("a.dbf", "", "got.msg", "12345678", "", 9600, 1, 0, 0), 51);
    EXPECT_NE(lastError().find("传输错误!"), std::string::npos);
    EXPECT_EQ(readBytes(work / "a.dbf"), previous);
    EXPECT_EQ(readBytes(work / "got.msg"), Bytes(40, 'i'));

    // Database B is not on the palm PC: reported under A's number; A, which
    // came whole, is replaced, and B's previous file stays.
    writeText(work / "b.dbf", "previous B");
    // A is fetched whole before B is asked for, so one call both replaces a.dbf and returns an
    // error. Callers cannot take a failure to mean that no file changed.
    EXPECT_EQ(wReceive("a.dbf", "b.dbf", "", "12345678", "", 9600, 1, 0, 0), 27);
    EXPECT_NE(lastError().find("数据库B不在掌上电脑!"), std::string::npos);
    EXPECT_EQ(readBytes(work / "a.dbf"), d);
    EXPECT_EQ(readBytes(work / "b.dbf"), (Bytes{'p', 'r', 'e', 'v', 'i', 'o', 'u', 's', ' ', 'B'}));
    // A name that begins with a dot is taken as a temporary file; neither of the two failed calls
    // may leave one behind.
    for (const auto &e : fs::directory_iterator(work))
        EXPECT_NE(e.path().filename().string().front(), '.') << "temporary file left: " << e.path();
}

TEST_F(PalmTest, EnrolmentAndPoll)
{
    // The same machine enrols twice, then another one. Three boxes are shown, but the table must
    // end with two records, as a known number is not added again.
    ASSERT_EQ(wRegister(9600, 1), 0) << lastError();
    ASSERT_EQ(wRegister(9600, 1), 0) << lastError();
    sim.with([](aq::sim::PalmState &s) {
        EXPECT_TRUE(s.sawCommand(12));
        s.machineNo = "87654321";
    });
    ASSERT_EQ(wRegister(9600, 1), 0) << lastError();
    EXPECT_EQ(g_boxes.size(), 3u);
    EXPECT_NE(g_boxes[0].find("登记完毕,\n机器号:    12345678"), std::string::npos) << g_boxes[0];

    // Accepts either spelling of the name, because the file system tells upper from lower case.
    const Bytes all = readBytes(install / "allno.dbf").empty() ? readBytes(install / "ALLNO.DBF")
                                                                 : readBytes(install / "allno.dbf");
    // Three fields make a header of 32 + 3 * 32 + 1 = 129 bytes. A record has 12: the deletion
    // flag, the 8-digit number, its first two digits again and a 0.
    ASSERT_EQ(all.size(), 129u + 2 * 12);
    EXPECT_EQ(all[4], 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(all.data()) + 129, 12), " 12345678120");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(all.data()) + 141, 12), " 87654321870");
    std::ifstream series(work / "series_no.dat");
    std::string line;
    std::getline(series, line);
    EXPECT_EQ(line, "87654321");

    // Poll at three speeds; only 12345678 answers, and only at 19200.
    aq::link::setLinkTimeScale(1);
    g_boxes.clear();
    sim.with([](aq::sim::PalmState &s) {
        s.machineNo = "12345678";
        // Speed 0 in the call below makes the poll try several speeds; the simulator stays silent
        // at all but this one, and for the other enrolled number at every speed.
        s.onlyAtBaud = 19200;
    });
    ASSERT_EQ(wOnlineno(0, 1, "", 1), 0) << lastError();
    const Bytes on = readBytes(work / "ONLINENO.DBF");
    // Four fields give 32 + 4 * 32 + 1 = 161 bytes of header. One machine fills two records of 28
    // bytes, one for each database, while the box counts it once.
    ASSERT_EQ(on.size(), 161u + 2 * 28);
    EXPECT_EQ(on[4], 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(on.data()) + 161, 28), " 12345678 38400DBF_A       1");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(on.data()) + 189, 28), " 12345678 38400DBF_B       2");
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_NE(g_boxes[0].find("机器数: 1台OrlixQ1"), std::string::npos) << g_boxes[0];
}

TEST_F(PalmTest, PollWithoutEnrolmentIsRefused)
{
    // The install folder is new for this test, so no enrolment table from another test can be
    // found.
    EXPECT_EQ(wOnlineno(9600, 1, "", 0), 71);
    EXPECT_NE(lastError().find("未找到Allno.dbf文件!"), std::string::npos);
}

TEST_F(PalmTest, MachineNumberToFile)
{
    ASSERT_EQ(Rece_no("no.txt", 9600, 1, 0), 0) << lastError();
    std::ifstream in(work / "no.txt");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "12345678");
    // 14400 is not a speed the library accepts; the call must fail with 10.
    EXPECT_EQ(Rece_no("no.txt", 14400, 1, 0), 10);
}

TEST_F(PalmTest, Clock)
{
    ASSERT_EQ(wSetDateTime("20261217", "10:20:30", 9600, 1), 0) << lastError();
    sim.with([](aq::sim::PalmState &s) { EXPECT_EQ(s.clockSet, "26-12-17 10:20:30"); });
    ASSERT_EQ(wAutoTime(9600, 1, 0), 0) << lastError();
    sim.with([](aq::sim::PalmState &s) {
        // The time sent is the PC's own and cannot be foreseen, so only its shape is checked: 8
        // characters of date, a blank, 8 of time.
        ASSERT_EQ(s.clockSet.size(), 17u);
        EXPECT_EQ(s.clockSet[2], '-');
        EXPECT_EQ(s.clockSet[8], ' ');
    });
    // Eight characters and the closing zero for each; the buffers are used again below to see that
    // failing calls empty them.
    char date[9], time[9];
    ASSERT_EQ(wGetDateTime(date, time, 9600, 1), 0) << lastError();
    EXPECT_STREQ(date, "20261217");
    EXPECT_STREQ(time, "10:20:30");

    // Bad arguments open no port.
    const int frames = sim.with([](aq::sim::PalmState &s) { return s.framesReceived; });
    // A date of seven digits, then a time with the wrong separators: both are refused before the
    // port is used, so the frame count stands still.
    EXPECT_EQ(wSetDateTime("2026121", "10:20:30", 9600, 1), 1);
    EXPECT_EQ(wSetDateTime("20261217", "10-20-30", 9600, 1), 1);
    EXPECT_EQ(sim.with([](aq::sim::PalmState &s) { return s.framesReceived; }), frames);

    // An old ROM has no clock service: nothing set, nothing read.
    sim.with([](aq::sim::PalmState &s) {
        s.romVersion = "V1.20 1.2";
        s.clockSet.clear();
    });
    EXPECT_EQ(wAutoTime(9600, 1, 0), 1);
    EXPECT_EQ(wSetDateTime("20261217", "10:20:30", 9600, 1), 1);
    EXPECT_EQ(wGetDateTime(date, time, 9600, 1), 1);
    // The buffer still held the date from the successful call, so an empty string proves that the
    // failing call cleared it.
    EXPECT_STREQ(date, "");
    sim.with([](aq::sim::PalmState &s) { EXPECT_EQ(s.clockSet, ""); });

    // A clock that does not answer is an error, not the PC's time.
    aq::link::setLinkTimeScale(1);
    sim.with([](aq::sim::PalmState &s) {
        s.romVersion = "V1.40 160";
        s.clockAnswers = false;
    });
    EXPECT_EQ(wGetDateTime(date, time, 9600, 1), 51);
    EXPECT_STREQ(date, "");
    EXPECT_STREQ(time, "");
}

TEST_F(PalmTest, BareNamesUseTheWorkFolder)
{
    writeText(work / "names.txt", "A: C, 4\n\n\"abcd\"\n");
    // The old file has its name in capitals and the call says "up". The existing file must be
    // found whatever its case and be replaced, with no second file beside it.
    writeText(work / "UP.DBF", "old");
    ASSERT_EQ(txtdbf("names", "up", 0, 0, 0), 0) << lastError();
    // Header of 32 + 32 + 1 = 65 bytes, one record of 5 with its deletion flag, and the end mark:
    // 71.
    EXPECT_EQ(readBytes(work / "UP.DBF").size(), 65u + 5 + 1);
    EXPECT_FALSE(fs::exists(work / "up.dbf"));
    ASSERT_EQ(dbftxt("UP", "names2", 0, 0, 1, 0), 0) << lastError();
    const Bytes text = readBytes(work / "names2.txt");
    // The suffix .txt was added to the bare name. The field name is padded to three characters,
    // and lines end in CR LF although the source had LF only.
    EXPECT_EQ(std::string(text.begin(), text.end()), "A  : C, 4\r\n\r\n\"abcd\"\r\n");
}

TEST_F(PalmTest, SixteenDotFontsSendReversedGlyphsAndTheAsciiFont)
{
    makeProgramSet(1);
    // Chinese glyphs of 32 bytes, and 2048 bytes for the ASCII font, which is 128 glyphs of 16.
    Bytes h16(94 * 94 * 32), asc(2048);
    for (size_t i = 0; i < h16.size(); ++i)
        h16[i] = uint8_t(i / 32 + i % 32);
    for (size_t i = 0; i < asc.size(); ++i)
        asc[i] = uint8_t(i);
    writeBytes(install / "CCLIB.H16", h16);
    writeBytes(install / "ASC16.DOT", asc);
    sim.with([](aq::sim::PalmState &s) { s.romCodes = {0xC4, 0xE3}; });
    // 0x80 in the last argument selects the 16-dot fonts; the same call with 0 at the end of this
    // test asks for cclib.dot instead.
    ASSERT_EQ(wSendp("prog", "", "12345678", "", 9600, 1, 0, 0x80), 0) << lastError();
    sim.with([&](aq::sim::PalmState &s) {
        // The resident list does not apply: 你 is sent as well.
        const std::vector<uint16_t> want{0xBAC3, 0xBDE7, 0xC4E3, 0xCAC0};
        ASSERT_EQ(s.charList.size(), 8u);
        // Four Chinese glyphs come first, 4 * 32 = 128 bytes, then the whole ASCII font.
        ASSERT_EQ(s.glyphs.size(), 4u * 32 + 2048);
        for (size_t i = 0; i < want.size(); ++i) {
            const size_t index = 94 * ((want[i] >> 8) - 0xA1) + ((want[i] & 0xFF) - 0xA1);
            Bytes glyph(h16.begin() + long(32 * index), h16.begin() + long(32 * index + 32));
            // The 32 bytes of a glyph go out last byte first, each byte itself unchanged.
            std::reverse(glyph.begin(), glyph.end());
            EXPECT_EQ(Bytes(s.glyphs.begin() + long(32 * i), s.glyphs.begin() + long(32 * i + 32)), glyph) << i;
        }
        EXPECT_EQ(s.glyphs[4 * 32], 15);          // first ASCII glyph, reversed
        EXPECT_EQ(s.glyphs[4 * 32 + 15], 0);
        // Collects command 24 in the order received: one for the Chinese glyphs and one for the
        // ASCII font, told apart by their words.
        std::vector<std::vector<uint16_t>> fonts;
        for (const auto &c : s.commands)
            if (c.command == 24)
                fonts.push_back(c.words);
        ASSERT_EQ(fonts.size(), 2u);
        EXPECT_EQ(fonts[0], (std::vector<uint16_t>{0x8004, 0}));
        EXPECT_EQ(fonts[1], (std::vector<uint16_t>{0xFF00, 4}));
    });
    // The files go one at a time, as each has its own code: 47 with only the ASCII font gone, 46
    // once CCLIB.H16 is missing too. This test never makes CCLIB.DOT, hence 2 for the call without
    // 0x80.
    fs::remove(install / "ASC16.DOT");
    EXPECT_EQ(wSendp("prog", "", "12345678", "", 9600, 1, 0, 0x80), 47);
    fs::remove(install / "CCLIB.H16");
    EXPECT_EQ(wSendp("prog", "", "12345678", "", 9600, 1, 0, 0x80), 46);
    EXPECT_EQ(wSendp("prog", "", "12345678", "", 9600, 1, 0, 0), 2);
    EXPECT_NE(lastError().find("cclib.dot 不存在!"), std::string::npos);
}

TEST_F(PalmTest, RefusedBeforeAnythingIsSent)
{
    // prepare spoils a good program set or the simulator's state in one way; withDatabase selects
    // wSend in place of wSendp, for faults that lie in the table.
    struct Case {
        const char *name;
        std::function<void(PalmTest &)> prepare;
        bool withDatabase;
        int code;
        const char *text;
    };
    // Has the valid opening bytes F5 71, so that it is refused for its size alone and not as an
    // invalid image.
    const Bytes big = [] {
        Bytes b(6000, 0x11);
        b[0] = 0xF5;
        b[1] = 0x71;
        return b;
    }();
    const Case cases[] = {
        {"not a program image", [](PalmTest &t) { writeBytes(t.work / "prog.MID", {0xF5, 0x70, 1, 2}); }, false, 29,
         "无效的程序文件@.mid !!"},
        {"empty program image", [](PalmTest &t) { writeBytes(t.work / "prog.MID", {}); }, false, 53, "@.mid 读写错误!"},
        {"missing program image", [](PalmTest &t) { fs::remove(t.work / "prog.MID"); }, false, 52, "@.mid 不存在!"},
        {"memory full",
         [&](PalmTest &t) {
             writeBytes(t.work / "prog.MID", big);
             // One page, with 0x7530 = 30000 given twice: 60000 bytes are taken, and the 6000 of
             // the image no longer fit.
             t.sim.with([](aq::sim::PalmState &s) { s.params = {1, 0x30, 0x75, 0x30, 0x75, 0, 0}; });
         },
         false, 30, "掌上电脑内存满!"},
        {"too many records",
         [](PalmTest &t) {
             Bytes d = readBytes(t.work / "a.dbf");
             // Bytes 4 to 7 of a .dbf header hold the record count. Only this number changes; the
             // file still has one record, so the refusal must come from the header.
             const uint32_t n = 70000;
             std::memcpy(d.data() + 4, &n, 4);
             writeBytes(t.work / "a.dbf", d);
         },
         true, 33, "数据库记录超过65535个!"},
    };
    makeFont();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew in each round, since the row before has damaged or deleted a file. The
        // simulator's state is reset as well, which empties its log of commands; prepare has to
        // run after both, or its changes would be lost.
        makeProgramSet(1);
        sim.with([](aq::sim::PalmState &s) { s = aq::sim::PalmState{}; });
        c.prepare(*this);
        const int r = c.withDatabase ? wSend("a.dbf", "", "prog", "", "12345678", "", 9600, 1, 0, 0)
                                     : wSendp("prog", "", "12345678", "", 9600, 1, 0, 0);
        EXPECT_EQ(r, c.code);
        EXPECT_NE(lastError().find(c.text), std::string::npos) << lastError();
        sim.with([&](aq::sim::PalmState &s) {
            // The palm PC was already connected when the fault was found, so it is told of the
            // failure instead of being left waiting.
            EXPECT_EQ(s.lastCommand(4)->words, std::vector<uint16_t>{1});
            // In the row with a database the program itself is good, so command 21 is left open
            // there. Records, command 23, may not be sent in any row.
            if (!c.withDatabase) {
                EXPECT_FALSE(s.sawCommand(21));
            }
            EXPECT_FALSE(s.sawCommand(23));
        });
    }
}
