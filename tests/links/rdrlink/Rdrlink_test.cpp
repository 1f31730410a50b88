// librdrlink's exports end to end against the simulated KR48XX handheld.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "links/rdrlink/rdrlink.h"
#include "tests/sim/rdrlink/BeltmoorSim.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int kPort = 0;  // COM1
constexpr unsigned kRate = 57600;

// The generator is seeded by the caller, so a test gets the same bytes on every run and a failed
// comparison can be repeated.
Bytes randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(gen());
  return b;
}

void writeFile(const std::string& path, const Bytes& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A file that cannot be opened reads as empty, so a missing file fails a comparison with real
// content instead of throwing.
Bytes readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Each test gets its own simulator and its own directory. The members are public because the fault
// tables and putBig/getBig work on the fixture from outside, through a reference.
class Rdrlink : public ::testing::Test {
 public:
  void SetUp() override {
    setenv("AQ_LINK_TIME_SCALE", "0.001", 1);
    std::string err;
    ASSERT_TRUE(sim.start(&err)) << err;
    setenv("AQ_LINK_COM1", sim.devicePath().c_str(), 1);
    // Ports count from 0, so port 5 in the tests is COM6. It points at a path that does not exist
    // and gives the "cannot open" cases their port.
    setenv("AQ_LINK_COM6", "/nonexistent/tty", 1);
    const char* base = std::getenv("AQ_TEST_TMP");
    fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
    fs::create_directories(root);
    std::string tmpl = (root / "rdrlinkXXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so it needs the writable
    // buffer, and dir can be taken from it only afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    RdrSetDialogHook(nullptr);
  }

  void TearDown() override {
    // The hook outlives a test inside the library, and its user pointer leads to a log on the
    // test's stack. It is cleared here so that the next test does not write into a dead object.
    RdrSetDialogHook(nullptr);
    sim.stop();
    fs::remove_all(dir);
  }

  std::string path(const std::string& name) const { return dir + "/" + name; }

  // After a fault the line and the library must serve the next request.
  void expectUsable() {
    // Faults that count down or fire once are cleared too, in case a failed case left one armed.
    // abortAtBlock is off at -1, not at 0. The refuse switch is not among the "has fired" checks
    // of the fault loop, so a case that sets it has it cleared here.
    sim.faults.badCheck = 0;
    sim.faults.nakBlocks = 0;
    sim.faults.abortAtBlock = -1;
    sim.faults.shortBlocks = 0;
    sim.faults.refuse = false;
    sim.faults.truncateFileBy = 0;
    sim.faults.holdBlocks = 0;
    sim.faults.repeatHeader = false;
    sim.reconnect();
    // Asking for the serial number opens the port, makes a full exchange and closes it again, so a
    // port left open or a line out of step shows up here.
    EXPECT_EQ(GetHtSN(kPort, kRate), sim.serial);
  }

  // Finds temporary files of a fetch by the mark in their names. It looks at the top level of the
  // test directory, where the tests put their targets.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().find(".rdrtmp.") != std::string::npos) out.push_back(e.path());
    return out;
  }

  aq::sim::BeltmoorSim sim;
  std::string dir;
};

TEST_F(Rdrlink, FilesMoveBothWaysUnchanged) {
  // The sizes cover a single byte, both sides of the 512 boundary and a file of several blocks.
  // Each file is seeded with its index, so two files swapped on the way would be noticed.
  const std::vector<std::size_t> sizes = {1, 512, 513, 3000};
  std::string local, handheld, back;
  std::vector<Bytes> contents;
  // Builds three lists joined with semicolons, where entry i of each belongs to the same file:
  // f0.dbf goes out as TASK00.DBF and comes back as back0.
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    contents.push_back(randomBytes(sizes[i], static_cast<unsigned>(i)));
    const std::string name = "f" + std::to_string(i) + ".dbf";
    writeFile(path(name), contents.back());
    local += (i ? ";" : "") + path(name);
    handheld += (i ? ";" : "") + std::string("TASK0") + std::to_string(i) + ".DBF";
    back += (i ? ";" : "") + path("back" + std::to_string(i));
  }
  // Both transfer calls take the local list first and the handheld list second, whichever way the
  // data goes.
  ASSERT_EQ(ExFPut(local.c_str(), handheld.c_str(), kPort, kRate, 0), 0);
  EXPECT_EQ(sim.speedByte(), 0x11);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::string name = "TASK0" + std::to_string(i) + ".DBF";
    SCOPED_TRACE(name);
    ASSERT_EQ(sim.file(name), contents[i]);
    const auto h = *sim.headerOf(name);
    // The header holds the name as 8 + 3 characters filled with spaces and without the dot:
    // TASK00.DBF becomes "TASK00", two spaces, "DBF".
    EXPECT_EQ(std::string(h.begin(), h.begin() + 11), "TASK0" + std::to_string(i) + "  DBF");
    // The size is stored low byte first: 3000 is 0x0BB8, so byte 16 is 0xB8 and byte 17 is 0x0B.
    EXPECT_EQ(h[16] | (h[17] << 8) | (h[18] << 16) | (h[19] << 24), static_cast<int>(sizes[i]));
    EXPECT_EQ(h[20] | h[21], 0);
  }
  ASSERT_EQ(ExFGet(back.c_str(), handheld.c_str(), kPort, kRate, 0), 0);
  for (std::size_t i = 0; i < sizes.size(); ++i)
    EXPECT_EQ(readFile(path("back" + std::to_string(i))), contents[i]) << i;
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(Rdrlink, EmptyHandheldListSendsEveryLocalFileUnderItsOwnName) {
  writeFile(path("a.dbf"), {1, 2, 3});
  writeFile(path("e.txt"), {});
  const std::string local = path("a.dbf") + ";" + path("e.txt");
  ASSERT_EQ(ExFPut(local.c_str(), "", kPort, kRate, 0), 0);
  EXPECT_EQ(sim.file("a.dbf"), (Bytes{1, 2, 3}));
  // An empty file must still arrive as a file of no bytes, not be skipped.
  EXPECT_EQ(sim.file("e.txt"), Bytes{});
}

// The two words are DOS date and time. 0x5A21 splits into 45, 1 and 1, that is 1980 + 45, January,
// day 1; the top five bits of 0x6000 are 12, the hour.
TEST_F(Rdrlink, FetchedFileTakesTheHandheldsTime) {
  // 0x5A21: 2025-01-01; 0x6000: 12:00:00.
  sim.putFile("T1.DBF", randomBytes(700, 9), 0x6000, 0x5A21);
  ASSERT_EQ(ExFGet(path("t1.dbf").c_str(), "T1.DBF", kPort, kRate, 0), 0);
  struct stat st{};
  ASSERT_EQ(stat(path("t1.dbf").c_str(), &st), 0);
  // The handheld's clock has no time zone, so the file time is compared as local time and the test
  // holds in any zone.
  tm lt{};
  localtime_r(&st.st_mtime, &lt);
  EXPECT_EQ(lt.tm_year + 1900, 2025);
  EXPECT_EQ(lt.tm_mon + 1, 1);
  EXPECT_EQ(lt.tm_mday, 1);
  EXPECT_EQ(lt.tm_hour, 12);
}

// One row of the fault table: arrange arms the simulator or the disk, act makes the call under
// test and returns its code. Rows that leave out check get none, so just the code is compared.
struct FaultCase {
  const char* name;
  std::function<void(Rdrlink&)> arrange;
  std::function<int(Rdrlink&)> act;
  int expected;
  enum { none, handheldCopy, localCopy } check = none;  // what must arrive intact
};

int putBig(Rdrlink& t) {
  const std::string p = t.path("big.dbf");
  return ExFPut(p.c_str(), "BIG.DBF", kPort, kRate, 0);
}

// Fetches into got.dbf, not big.dbf, so the file that putBig sends is not overwritten.
int getBig(Rdrlink& t) {
  const std::string p = t.path("got.dbf");
  return ExFGet(p.c_str(), "BIG.DBF", kPort, kRate, 0);
}

TEST_F(Rdrlink, EveryFaultGivesItsCodeAndLeavesThePortUsable) {
  const Bytes big = randomBytes(3000, 42);
  // The same fault can end differently by request: one damaged acknowledgement makes HTTest return
  // -2, but a fetch has it repeated and succeeds. The last five rows expect 0 and then compare the
  // copy that arrived.
  const FaultCase cases[] = {
      {"silent handheld", [](Rdrlink& t) { t.sim.faults.silent = true; },
       [](Rdrlink&) { return HTTest(kPort, kRate); }, -1},
      {"damaged acknowledgement", [](Rdrlink& t) { t.sim.faults.badCheck = 1; },
       [](Rdrlink&) { return HTTest(kPort, kRate); }, -2},
      {"payload over 600",
       [](Rdrlink&) {},
       [](Rdrlink&) {
         // 601 is one byte over the limit. The result is kept until the port is closed, so the
         // next case finds it free; 100 means the port did not open and cannot be mistaken for a
         // library code.
         Bytes b(601, 1);
         if (OpenCommPort(kPort) != 0) return 100;
         const int r = PutPack(b.data(), 601, 3);
         CloseCommPort();
         return r;
       },
       -3},
      {"clock on a port that cannot open", [](Rdrlink&) {},
       [](Rdrlink&) { return wSetDateTime("20261217", "12:00:00", 5, kRate); }, -5},
      {"handheld cancels a send", [](Rdrlink& t) { t.sim.faults.abortAtBlock = 2; }, putBig, -6},
      {"handheld cancels a fetch", [](Rdrlink& t) { t.sim.faults.abortAtBlock = 2; }, getBig, -6},
      {"fetch ends short of its size", [](Rdrlink& t) { t.sim.faults.truncateFileBy = 100; }, getBig, -9},
      {"request refused", [](Rdrlink& t) { t.sim.faults.refuse = true; },
       [](Rdrlink&) { return GetHtSN(kPort, kRate); }, -11},
      {"no such handheld file", [](Rdrlink&) {},
       [](Rdrlink& t) { return ExFGet(t.path("x").c_str(), "NONE.DBF", kPort, kRate, 0); }, -11},
      {"no such local file", [](Rdrlink&) {},
       [](Rdrlink& t) { return ExFPut(t.path("none").c_str(), "A.DBF", kPort, kRate, 0); }, -11},
      {"name too long for the handheld", [](Rdrlink&) {},
       [](Rdrlink& t) { return ExFPut(t.path("big.dbf").c_str(), "LONGERTHAN8.DBF", kPort, kRate, 0); },
       -11},
      {"port cannot open", [](Rdrlink&) {},
       [](Rdrlink& t) { return ExFPut(t.path("big.dbf").c_str(), "A.DBF", 5, kRate, 0); }, -12},
      {"local read error", [](Rdrlink& t) { fs::create_directory(t.path("adir")); },
       [](Rdrlink& t) { return ExFPut(t.path("adir").c_str(), "A.DBF", kPort, kRate, 0); }, -14},
      {"empty source", [](Rdrlink&) {}, [](Rdrlink&) { return ExFPut("", "A.DBF", kPort, kRate, 0); }, -16},
      {"line dies during a send", [](Rdrlink& t) { t.sim.faults.disconnectAtBlock = 3; }, putBig, -1},
      {"line dies during a fetch", [](Rdrlink& t) { t.sim.faults.disconnectAtBlock = 3; }, getBig, -1},
      // Faults the protocol recovers from.
      {"refused blocks are sent again", [](Rdrlink& t) { t.sim.faults.nakBlocks = 3; }, putBig, 0,
       FaultCase::handheldCopy},
      {"short blocks are asked again", [](Rdrlink& t) { t.sim.faults.shortBlocks = 2; }, getBig, 0,
       FaultCase::localCopy},
      {"held blocks are sent when asked", [](Rdrlink& t) { t.sim.faults.holdBlocks = 2; }, putBig, 0,
       FaultCase::handheldCopy},
      {"a repeated header keeps the block count", [](Rdrlink& t) { t.sim.faults.repeatHeader = true; },
       getBig, 0, FaultCase::localCopy},
      {"a damaged acknowledgement is repeated", [](Rdrlink& t) { t.sim.faults.badCheck = 1; }, getBig, 0,
       FaultCase::localCopy},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path("big.dbf"), big);
    // A copy fetched by an earlier case would satisfy the localCopy check even if this fetch wrote
    // nothing.
    fs::remove(path("got.dbf"));
    // The handheld's copy starts empty. For a send whose arrival is checked it stays empty, so a
    // match with big can come only from this transfer; the other cases get the full file to fetch.
    sim.putFile("BIG.DBF", {});
    if (c.check != FaultCase::handheldCopy) sim.putFile("BIG.DBF", big);
    c.arrange(*this);
    EXPECT_EQ(c.act(*this), c.expected);
    // Each switched-on fault has fired.
    EXPECT_EQ(sim.faults.badCheck + sim.faults.nakBlocks + sim.faults.shortBlocks + sim.faults.holdBlocks +
                  sim.faults.truncateFileBy,
              0);
    // Checked apart from the sum because its "off" value is -1, not 0.
    EXPECT_EQ(sim.faults.abortAtBlock, -1);
    EXPECT_FALSE(sim.faults.repeatHeader);
    if (c.check == FaultCase::handheldCopy) {
      EXPECT_EQ(sim.file("BIG.DBF"), big);
    }
    if (c.check == FaultCase::localCopy) {
      EXPECT_EQ(readFile(path("got.dbf")), big);
    }
    expectUsable();
  }
}

// A fetch that fails part of the way must leave the target as it was, with no temporary file
// beside it. The three faults strike after data has begun to arrive or at the end of the file.
TEST_F(Rdrlink, FailedFetchKeepsTheOldFile) {
  const Bytes old = {'o', 'l', 'd'};
  sim.putFile("BIG.DBF", randomBytes(3000, 7));
  const std::string target = path("readings.dbf");
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int expected;
  } cases[] = {
      {"line dies", [&] { sim.faults.disconnectAtBlock = 2; }, -1},
      {"handheld cancels", [&] { sim.faults.abortAtBlock = 3; }, -6},
      {"file cut short", [&] { sim.faults.truncateFileBy = 10; }, -9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written again for each case, so a target damaged by one case does not fail the next.
    writeFile(target, old);
    c.arrange();
    EXPECT_EQ(ExFGet(target.c_str(), "BIG.DBF", kPort, kRate, 0), c.expected);
    EXPECT_EQ(readFile(target), old);
    EXPECT_TRUE(leftovers().empty());
    expectUsable();
  }
}

TEST_F(Rdrlink, LocalWriteErrorKeepsTheOldFile) {
  sim.putFile("BIG.DBF", randomBytes(3000, 8));
  const std::string target = path("readings.dbf");
  writeFile(target, {'o', 'l', 'd'});
  // Writing past the size limit raises SIGXFSZ, which ends the process by default. Once it is
  // ignored, the write fails with an error that the library can report.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit is lowered, so it can be raised again without privileges. At 1000 bytes
  // the 3000-byte fetch fails partway.
  small.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &small);
  const int r = ExFGet(target.c_str(), "BIG.DBF", kPort, kRate, 0);
  // Restored before the first check, since the limit holds for the whole process, including a log
  // file the test output may go to.
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(r, -15);
  EXPECT_EQ(readFile(target), (Bytes{'o', 'l', 'd'}));
  EXPECT_TRUE(leftovers().empty());
  expectUsable();
}

TEST_F(Rdrlink, FileListHoldsTwelveCharactersPerName) {
  sim.putFile("A.DBF", {1});
  sim.putFile("B.DBF", {2});
  sim.putFile("TASK0001.TXT", {3});
  // Room for 416 names of 12 characters and the closing zero. The fill of x makes a missing
  // terminator visible.
  std::vector<char> list(4993, 'x');
  // The result is the index of the last name, not the count: three files give 2, and thirty files
  // give 29 in the next test.
  ASSERT_EQ(GetHtFile(list.data(), kPort, kRate), 2);
  EXPECT_EQ(std::string(list.data()), "A.DBF       B.DBF       TASK0001.TXT");
}

TEST_F(Rdrlink, BrokenFileListIsAnErrorNotAShortList) {
  for (int i = 0; i < 30; ++i) sim.putFile("F" + std::to_string(i) + ".DBF", {1});  // two blocks
  // The first block has already been delivered when the line dies, so a partial list exists that
  // must not be handed out.
  sim.faults.disconnectAtBlock = 2;
  std::vector<char> list(4993, 'x');
  EXPECT_EQ(GetHtFile(list.data(), kPort, kRate), -1);
  // The caller's buffer is emptied on failure, although names had arrived.
  EXPECT_EQ(list[0], '\0');
  expectUsable();
  EXPECT_EQ(GetHtFile(list.data(), kPort, kRate), 29);
}

TEST_F(Rdrlink, OneShotRequests) {
  EXPECT_EQ(GetHtSN(kPort, kRate), 0x4321);
  char date[9] = "x", time[9] = "x";
  ASSERT_EQ(wGetDateTime(date, time, kPort, kRate), 0);
  EXPECT_STREQ(date, "20261217");
  EXPECT_STREQ(time, "09:30:15");
  char first[9] = "x", second[7] = "x";
  ASSERT_EQ(HTMessage(first, second, kPort, kRate), 0);
  // The text keeps its fixed width of eight characters, so the trailing space belongs to it.
  EXPECT_STREQ(first, "KR4850A ");
  EXPECT_STREQ(second, "HT0001");
  sim.putFile("OLD.DBF", {1});
  EXPECT_EQ(DelHtFile("OLD.DBF", kPort, kRate), 0);
  EXPECT_FALSE(sim.file("OLD.DBF"));
  // The second delete is refused as an unknown file, which shows that the first one removed it. An
  // empty name gets the same code.
  EXPECT_EQ(DelHtFile("OLD.DBF", kPort, kRate), -11);
  EXPECT_EQ(DelHtFile("", kPort, kRate), -11);
  EXPECT_EQ(HTTest(kPort, kRate), 0);
  EXPECT_EQ(KR48XXFM(kPort, kRate), 0);
  EXPECT_EQ(ExitHTSevr(kPort, kRate), 0);
  // A result of 0 alone would not show that the right command was sent, so the simulator's own
  // counts are compared.
  EXPECT_EQ(sim.testCommands(), 1);
  EXPECT_EQ(sim.formatCommands(), 1);
  EXPECT_EQ(sim.exitRequests(), 1);
}

TEST_F(Rdrlink, FailedClockReadEmptiesItsOutputs) {
  sim.faults.refuse = true;
  // The outputs start with text, so the checks below can tell an emptied buffer from an untouched
  // one.
  char date[9] = "x", time[9] = "x", first[9] = "x", second[7] = "x";
  EXPECT_EQ(wGetDateTime(date, time, kPort, kRate), -11);
  EXPECT_EQ(HTMessage(first, second, kPort, kRate), -11);
  EXPECT_STREQ(date, "");
  EXPECT_STREQ(time, "");
  EXPECT_STREQ(first, "");
  EXPECT_STREQ(second, "");
}

TEST_F(Rdrlink, SetClockSendsSevenBytesAndChecksItsTexts) {
  ASSERT_EQ(wSetDateTime("20261217", "12:00:00", kPort, kRate), 0);
  // The order is month, day, year with the low byte first, hour, minute, second: 2026 is 0x07EA
  // and goes out as EA 07.
  EXPECT_EQ(sim.lastClockSet(), (Bytes{12, 17, 0xEA, 0x07, 12, 0, 0}));
  // A text of the wrong length gives -17 even when it is the time, as "1:00:00" shows. -18 is for
  // a time of the right length with wrong separators or values out of range.
  struct Case {
    const char* date;
    const char* time;
    int expected;
  } cases[] = {
      {"20261317", "12:00:00", -17}, {"18991217", "12:00:00", -17}, {"2026121", "12:00:00", -17},
      {"20261217", "1:00:00", -17},  {"2026x217", "12:00:00", -17}, {"20261217", "12-00-00", -18},
      {"20261217", "24:00:00", -18}, {"20261217", "12:60:00", -18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.time);
    EXPECT_EQ(wSetDateTime(c.date, c.time, kPort, kRate), c.expected);
  }
  EXPECT_EQ(sim.requests(11), 1) << "bad texts never reach the port";
}

TEST_F(Rdrlink, ConnectionIsOneAtATime) {
  // The rate comes before the port here, the reverse of the other calls. 2001 is the handle that
  // DisConnect expects.
  EXPECT_EQ(CreateConnect(kRate, kPort, 0, 0, 0), 2001);
  EXPECT_EQ(CreateConnect(kRate, kPort, 0, 0, 0), -1);
  // The open connection holds the port, so a call that opens it for itself fails with -12, the
  // same code as for a port that does not exist.
  EXPECT_EQ(GetHtSN(kPort, kRate), -12) << "the port is taken";
  EXPECT_EQ(SendClientReq(5, " "), 0x4321);
  EXPECT_EQ(DisConnect(2001), 0);
  EXPECT_EQ(CreateConnect(kRate, 5, 0, 0, 0), -12);
  // The failed connect just before must not count as an open connection, or this request would
  // find the port taken.
  EXPECT_EQ(GetHtSN(kPort, kRate), 0x4321);
}

TEST_F(Rdrlink, ListsBeyondTheTablesAreRefusedBeforeThePort) {
  std::string many;
  for (int i = 0; i < 51; ++i) many += (i ? ";" : "") + std::string("F.DBF");
  EXPECT_EQ(ExFPut(many.c_str(), "", kPort, kRate, 0), -11);
  const std::string longName(5000, 'a');
  EXPECT_EQ(ExFGet(longName.c_str(), "A.DBF", kPort, kRate, 0), -11);
  // Neither refused list may have led to a send or fetch request.
  EXPECT_EQ(sim.requests(1) + sim.requests(2), 0);
}

TEST_F(Rdrlink, FirmwareUpdateFailingHalfwayCanBeRetried) {
  // The image is 1969 blocks of 256 bytes starting at offset 16384. The five-byte tag at 16378,
  // four digits and a zero, lies just before it.
  const std::size_t imageAt = 16384, imageSize = 1969 * 256;
  Bytes file = randomBytes(imageAt + imageSize, 5);
  std::memcpy(file.data() + 16378, "4850\0", 5);
  writeFile(path("fw.bin"), file);
  sim.faults.disconnectAtBlock = 1001;  // dies when block 1000 arrives
  EXPECT_EQ(Update(kPort, path("fw.bin").c_str()), -1);
  EXPECT_EQ(sim.firmwareBlocksReceived(), 1000);
  sim.reconnect();
  ASSERT_EQ(Update(kPort, path("fw.bin").c_str()), 0);
  // The retry must deliver the whole image from its first block, not continue after block 1000,
  // and without the 16384 bytes in front.
  EXPECT_EQ(sim.firmware(), Bytes(file.begin() + imageAt, file.end()));
  EXPECT_EQ(sim.speedByte(), 0x11);
}

TEST_F(Rdrlink, FirmwareFileIsCheckedBeforeThePort) {
  Bytes file(16384 + 1969 * 256, 0);
  std::memcpy(file.data() + 16378, "4850X", 5);  // tag without its zero byte
  writeFile(path("bad.bin"), file);
  // This file has a correct tag but only 20000 - 16384 = 3616 bytes of image, so it passes the tag
  // check and fails on its length with -14.
  Bytes shortFile(20000, 0);
  std::memcpy(shortFile.data() + 16378, "4850\0", 5);
  writeFile(path("short.bin"), shortFile);
  EXPECT_EQ(Update(kPort, path("bad.bin").c_str()), -19);
  EXPECT_EQ(Update(kPort, path("short.bin").c_str()), -14);
  EXPECT_EQ(Update(kPort, ""), -16);
  EXPECT_EQ(Update(kPort, path("none.bin").c_str()), -11);
  EXPECT_EQ(sim.speedByte(), -1) << "the port was never woken";
}

TEST(RdrlinkTexts, ErrorTextsAndVersion) {
  // The index is the error code without its minus sign. An index with no text must give an empty
  // string, so the buffer starts with junk to show that it was cleared.
  struct Case {
    int index;
    const char* text;
  } cases[] = {{0, ""},           {1, "通讯超时."},     {2, "链路错误."},   {6, "通讯被取消."},
               {9, "外部文件被截断."}, {11, "非法文件名."}, {12, "打开通讯口错误."}, {16, "请输入源文件名."},
               {17, ""},          {20, "读通讯口状态错误.读通讯口xxxxxxxx."}, {21, ""}, {-1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    char buf[64] = "junk";
    ErrorString(c.index, buf);
    EXPECT_STREQ(buf, c.text);
  }
  char v[8], d[16];
  GetDllInfo(v, d);
  EXPECT_STREQ(v, "V1.5");
  EXPECT_STREQ(d, "2004.11.13");
}

// Records what the hook was told. The starting values cannot come from a good run: kinds start at
// 0, results are 0 or negative, and a cancelAt of 101 lies above the highest percentage.
struct DialogLog {
  std::vector<std::pair<int, std::string>> texts;
  std::vector<int> progress;
  int opened = -1;
  int closed = 1;
  int cancelAt = 101;
};

// The lambdas capture nothing, so they convert to plain function pointers and reach the log
// through the user pointer. The log must live as long as the hook is installed.
RdrDialogHook hookFor(DialogLog* log) {
  RdrDialogHook h{};
  h.user = log;
  h.open = [](void* u, int kind, const char*) { static_cast<DialogLog*>(u)->opened = kind; };
  h.text = [](void* u, int item, const char* t) { static_cast<DialogLog*>(u)->texts.emplace_back(item, t); };
  h.progress = [](void* u, int p) { static_cast<DialogLog*>(u)->progress.push_back(p); };
  // Asks for a cancel once the latest progress value has reached cancelAt. The empty test comes
  // first because back() on an empty vector is undefined.
  h.cancelled = [](void* u) {
    auto* l = static_cast<DialogLog*>(u);
    return int(!l->progress.empty() && l->progress.back() >= l->cancelAt);
  };
  h.close = [](void* u, int r) { static_cast<DialogLog*>(u)->closed = r; };
  return h;
}

TEST_F(Rdrlink, DialogHookShowsProgressAndCanCancel) {
  writeFile(path("big.dbf"), randomBytes(5000, 3));
  DialogLog log;
  const RdrDialogHook h = hookFor(&log);
  RdrSetDialogHook(&h);
  ASSERT_EQ(ExFPut(path("big.dbf").c_str(), "BIG.DBF", kPort, kRate, 0), 0);
  EXPECT_EQ(log.opened, 0);
  EXPECT_EQ(log.closed, 0);
  EXPECT_EQ(log.progress.back(), 0) << "cleared at the end";
  // Progress ends at 0, so 100 has to be looked for among the earlier values.
  EXPECT_NE(std::find(log.progress.begin(), log.progress.end(), 100), log.progress.end());
  const auto has = [&](int item, const std::string& t) {
    return std::find(log.texts.begin(), log.texts.end(), std::make_pair(item, t)) != log.texts.end();
  };
  EXPECT_TRUE(has(1008, "状态: 发送文件                     V1.5  2004.11.13"));
  EXPECT_TRUE(has(1004, "BIG.DBF"));
  EXPECT_TRUE(has(1005, "文件长度    5000B 完成    5000B."));

  DialogLog cancel;
  // The user's cancel at 40 percent or later gives the same -6 as a cancel by the handheld, and
  // the close callback receives the value that the call returns.
  cancel.cancelAt = 40;
  const RdrDialogHook hc = hookFor(&cancel);
  RdrSetDialogHook(&hc);
  EXPECT_EQ(ExFPut(path("big.dbf").c_str(), "OTHER.DBF", kPort, kRate, 0), -6);
  EXPECT_EQ(cancel.closed, -6);
  expectUsable();
}

TEST(RdrlinkLibrary, OnlyTheDocumentedNamesAreVisible) {
  // RTLD_NOW resolves every function symbol at once, so an undefined one fails here. RTLD_LOCAL
  // keeps the library's names out of the global scope, and they are looked up through this handle.
  void* h = dlopen(RDRLINK_SO, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  const char* names[] = {"CreateConnect", "DelHtFile",    "DisConnect",    "ExFGet",       "ExFPut",
                         "ExitHTSevr",    "GetDllInfo",   "GetHtFile",     "GetHtSN",      "KR48XXFM",
                         "HTMessage",     "HTTest",       "Update",        "wGetDateTime", "wSetDateTime",
                         "CloseCommPort", "CloseExFile",  "ErrorString",   "GetPack",      "GetRetry",
                         "OpenCommPort",  "OpenExFile",   "PutPack",       "ReadExFile",   "SendClientReq",
                         "SetComMode",    "WriteExFile",  "RdrSetDialogHook"};
  for (const char* n : names) EXPECT_NE(dlsym(h, n), nullptr) << n;
  // These are mangled C++ names from the namespaces rdr and aq::link. Finding one would mean that
  // internal functions leak out of the library.
  EXPECT_EQ(dlsym(h, "_ZN3rdr7putPackEPKhji"), nullptr);
  EXPECT_EQ(dlsym(h, "_ZN2aq4link12linkTimeScaleEv"), nullptr);
  dlclose(h);
}

}  // namespace
