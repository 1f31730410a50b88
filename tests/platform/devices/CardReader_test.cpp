// The card reader layer: the arguments each family gets from the settings,
// finding and loading the vendor library, and the calls against the
// simulated reader loaded as a vendor library (codes, blank cards, failing
// writes, data a library does not terminate).

#include "platform/devices/CardReader.h"
#include "tests/platform/devices/SimCardLibrary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace aq::devices;
using aq::test::SimCard;
using aq::test::SimCardLibrary;

namespace {

// The track setting counts from 0 and the libraries count from 1, so setting 1 becomes track 2.
// The first family takes that number as an int, the second as a digit character, hence '2' from
// ckToolTrack. Both must agree for each setting, fallbacks included: 9 gives 3 and '3' for
// reading, 2 and '2' for writing.
TEST(CardArguments, TrackAndPortFollowTheSettings) {
    struct Case {
        int track;
        int read;
        int write;
    };
    // Out-of-range values read track 3 and write track 2.
    const Case cases[] = {{0, 1, 1}, {1, 2, 2}, {2, 3, 3}, {3, 3, 2}, {-1, 3, 2}, {9, 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        EXPECT_EQ(hceTrack(c.track, CardDirection::Read), c.read);
        EXPECT_EQ(hceTrack(c.track, CardDirection::Write), c.write);
        EXPECT_EQ(ckToolTrack(c.track, CardDirection::Read), char('0' + c.read));
        EXPECT_EQ(ckToolTrack(c.track, CardDirection::Write), char('0' + c.write));
    }
    // Port 0 is the USB text and 1 to 4 are the serial ports. Anything else gives an empty text,
    // which the simulator refuses as a bad argument instead of falling back to some other port.
    const std::pair<int, const char*> ports[] = {{0, "USB"},  {1, "COM1"}, {2, "COM2"}, {3, "COM3"},
                                                 {4, "COM4"}, {5, ""},     {-1, ""}};
    for (const auto& [port, text] : ports)
        EXPECT_EQ(ckToolPort(port), QByteArray(text)) << port;
}

// The type is matched exactly, case included: "ghe-714" and an empty setting both end in the
// default family.
TEST(CardArguments, OnlyGhe714SelectsTheSecondFamily) {
    const std::pair<const char*, CardFamily> cases[] = {{"GHE-714", CardFamily::CkTool},
                                                        {"HCE-312", CardFamily::Hce300},
                                                        {"HCE-323", CardFamily::Hce300},
                                                        {"", CardFamily::Hce300},
                                                        {"ghe-714", CardFamily::Hce300}};
    for (const auto& [type, family] : cases)
        EXPECT_EQ((CardSettings{QString::fromLatin1(type), 1, 0}.family()), family) << type;
}

// A file present in the given folder yields its full path, with or without a trailing slash on the
// folder. Only the second family's file is copied here, so the default family gets a bare file
// name, which leaves the search to the system's loader. An empty folder text does the same.
TEST(CardLibraryPath, TheProgramFolderFirstThenTheSystem) {
    QTemporaryDir dir;
    ASSERT_TRUE(QFile(SimCardLibrary::path()).copy(dir.filePath(QStringLiteral("libcktool.so"))));
    EXPECT_EQ(cardLibraryPath(CardFamily::CkTool, dir.path()), dir.filePath(QStringLiteral("libcktool.so")));
    EXPECT_EQ(cardLibraryPath(CardFamily::CkTool, dir.path() + u'/'),
              dir.filePath(QStringLiteral("libcktool.so")));
    EXPECT_EQ(cardLibraryPath(CardFamily::Hce300, dir.path()), QStringLiteral("libHCE300_Api.so"));
    EXPECT_EQ(cardLibraryPath(CardFamily::Hce300, QString()), QStringLiteral("libHCE300_Api.so"));
}

TEST(CardLibraryLoad, AMissingOrForeignLibraryIsAClearError) {
    struct Case {
        const char* name;
        QString path;
        const char* type;
        const char* expected;
    };
    // libz.so.1 stands for a library that loads but exports none of the vendor calls, so the error
    // names the function that was not found. The absent cases stop at the opening bracket because
    // the text after it may differ between systems.
    const Case cases[] = {
        {"absent", QStringLiteral("/nonexistent/libHCE300_Api.so"), "HCE-312",
         "无法加载读卡器程序库 /nonexistent/libHCE300_Api.so（"},
        {"absent by name", QStringLiteral("libHCE300_Api.so"), "HCE-312",
         "无法加载读卡器程序库 libHCE300_Api.so（"},
        {"not a card library", QStringLiteral("libz.so.1"), "HCE-312",
         "读卡器程序库 libz.so.1 缺少函数 HCE300_Open"},
        {"not a GHE-714 library", QStringLiteral("libz.so.1"), "GHE-714",
         "读卡器程序库 libz.so.1 缺少函数 Wcard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_EQ(loadCardReader(CardSettings{QString::fromLatin1(c.type), 1, 0}, c.path, &error), nullptr);
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.expected))) << error.toStdString();
        EXPECT_TRUE(error.endsWith(QStringLiteral("请安装读卡器厂商提供的程序库。"))) << error.toStdString();
    }
}

// Each test gets a newly cleared simulator. The readers under test load the same file, so their
// calls land on the device that `sim` hands out, and the test can swipe cards and inspect calls
// from outside.
class CardReaderSim : public ::testing::Test {
protected:
    // device() dereferences a pointer that is null when loading failed; a fatal failure here keeps
    // the test body from running.
    void SetUp() override { ASSERT_TRUE(sim.loaded()); }
    std::unique_ptr<CardReader> load(const char* type, int port, int track) {
        QString error;
        auto r = loadCardReader(CardSettings{QString::fromLatin1(type), port, track}, SimCardLibrary::path(),
                                &error);
        EXPECT_NE(r, nullptr) << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        return r;
    }
    // Arguments of the latest call of that name. A call never made gives "(none)", so the
    // comparison fails with a readable text instead of taking back() of an empty list.
    std::string lastArgs(const char* call) {
        const auto c = sim.device().calls(call);
        return c.empty() ? std::string("(none)") : c.back().args;
    }

    SimCardLibrary sim;
};

TEST_F(CardReaderSim, DefaultFamilyWritesAndReadsBackOnTheSetTrack) {
    auto r = load("HCE-312", 2, 1);
    EXPECT_TRUE(r->holdsDevice());
    EXPECT_EQ(r->open(), card::kOk);
    EXPECT_EQ(sim.device().openPort(), 2);

    // Each read or write uses up one swiped card, so a card must be in the slot before each of
    // them. The card just written is swiped again below to read it back.
    sim.device().swipe(SimCard::blank());
    EXPECT_EQ(r->write("0101001"), card::kOk);
    EXPECT_EQ(lastArgs("HCE300_Write"), "2,0101001");
    ASSERT_EQ(sim.device().written().size(), 1u);
    EXPECT_EQ(sim.device().written()[0].tracks[1], "0101001");

    sim.device().swipe(sim.device().written()[0]);
    // The old content must be replaced, not appended to.
    QByteArray data("stale");
    EXPECT_EQ(r->read(&data), card::kOk);
    EXPECT_EQ(data, QByteArray("0101001"));
    EXPECT_EQ(lastArgs("HCE300_Read"), "2");

    EXPECT_EQ(r->reset(), card::kOk);
    // This 2 is the mode argument, the only mode the simulator accepts; it merely coincides with
    // the track number above.
    EXPECT_EQ(lastArgs("HCE300_Reset"), "2");
    EXPECT_EQ(r->close(), card::kOk);
    EXPECT_FALSE(sim.device().isOpen());
}

// This family has no open call: open() and close() succeed without reaching the library, and port
// and track travel with each read and write.
TEST_F(CardReaderSim, Ghe714NamesPortAndTrackAndOpensNothing) {
    auto r = load("GHE-714", 0, 1);
    EXPECT_FALSE(r->holdsDevice());
    EXPECT_FALSE(r->canReset());
    EXPECT_EQ(r->open(), card::kOk);
    EXPECT_EQ(r->reset(), card::kFailed);

    sim.device().swipe(SimCard::blank());
    EXPECT_EQ(r->write("0101002"), card::kOk);
    // The trailing comma is the empty extra text; the simulator refuses a null or non-empty one.
    EXPECT_EQ(lastArgs("Wcard"), "USB,2,0101002,");

    sim.device().swipe(sim.device().written()[0]);
    QByteArray data;
    EXPECT_EQ(r->read(&data), card::kOk);
    EXPECT_EQ(data, QByteArray("0101002"));
    EXPECT_EQ(lastArgs("Rcard"), "USB,2,null");
    EXPECT_EQ(r->close(), card::kOk);

    for (const char* call : {"HCE300_Open", "HCE300_Close", "HCE300_Reset", "HCE300_Read", "HCE300_Write"})
        EXPECT_TRUE(sim.device().calls(call).empty()) << call;
}

TEST_F(CardReaderSim, DeviceErrorsReachTheCallerUnchanged) {
    using Sim = aq::test::SimulatedCardReader;
    struct Case {
        const char* name;
        const char* type;
        int port;
        std::function<void(Sim&, CardReader&)> prepare;
        std::function<int(CardReader&)> call;
        int code;
    };
    auto write = [](CardReader& r) { return r.write("0101001"); };
    auto read = [](CardReader& r) {
        QByteArray data("stale");
        const int code = r.read(&data);
        // 999 matches no expected code, so a failed read that leaves "stale" in place fails its
        // case.
        return data.isEmpty() || code == card::kOk ? code : 999; // data is emptied on every error
    };
    auto open = [](CardReader& r) { return r.open(); };
    auto none = [](Sim&, CardReader&) {};
    auto opened = [](Sim&, CardReader& r) { r.open(); };
    const Case cases[] = {
        {"read before open", "HCE-312", 1, none, read, card::kNotOpen},
        {"write before open", "HCE-312", 1, none, write, card::kNotOpen},
        {"open twice", "HCE-312", 1, opened, open, card::kAlreadyOpen},
        {"reader offline", "HCE-312", 1, [](Sim& s, CardReader&) { s.setOnline(false); }, open,
         card::kOffline},
        {"port out of range", "HCE-312", 7, none, open, card::kBadArgument},
        {"no card swiped", "HCE-312", 1, opened, write, card::kTimeout},
        {"blank card read", "HCE-312", 1,
         [](Sim& s, CardReader& r) {
             r.open();
             s.swipe(SimCard::blank());
         },
         read, card::kEmptyBuffer},
        {"write fails", "HCE-312", 1,
         [](Sim& s, CardReader& r) {
             r.open();
             s.swipe(SimCard::blank());
             // Counted from the writes made so far, so 1 means the very next write.
             s.failWrite(1, card::kFailed);
         },
         write, card::kFailed},
        {"empty data", "HCE-312", 1, opened, [](CardReader& r) { return r.write(QByteArray()); },
         card::kBadArgument},
        {"data with a zero byte", "HCE-312", 1, opened,
         [](CardReader& r) {
             // The literal is split because "\002" would be read as a single octal escape. The
             // five bytes are 0, 1, zero, 0, 2. Passed on as a C string they would shrink to "01"
             // and, with no card swiped, answer kTimeout instead of kBadArgument.
             return r.write(QByteArray("01\0"
                                       "02",
                                       5));
         },
         card::kBadArgument},
        {"GHE-714 unknown port", "GHE-714", 7, [](Sim& s, CardReader&) { s.swipe(SimCard::blank()); }, write,
         card::kBadArgument},
        {"GHE-714 blank card", "GHE-714", 1, [](Sim& s, CardReader&) { s.swipe(SimCard::blank()); }, read,
         card::kEmptyBuffer},
        {"GHE-714 no card", "GHE-714", 1, none, read, card::kTimeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one device, so an open port, an unused card or an offline state from the
        // previous case would change the next answer.
        sim.device().clear();
        auto r = load(c.type, c.port, 0);
        ASSERT_NE(r, nullptr);
        c.prepare(sim.device(), *r);
        EXPECT_EQ(c.call(*r), c.code);
        EXPECT_TRUE(sim.device().written().empty());
    }
    // Empty data and a zero byte never reach the library.
    sim.device().clear();
    auto r = load("HCE-312", 1, 0);
    r->open();
    r->write(QByteArray());
    // The simulator also answers a bad argument to empty data, so the code alone cannot show who
    // refused it; the call log can.
    EXPECT_TRUE(sim.device().calls("HCE300_Write").empty());
}

TEST_F(CardReaderSim, AReadTakesAtMostTheBufferWhateverTheLibraryLeaves) {
    auto r = load("HCE-312", 1, 0);
    r->open();
    // The simulator now fills the buffer with X and copies the seven characters over its start,
    // with no zero after them. The read must therefore stop at the buffer's size, and the X filler
    // comes through as data.
    sim.device().setUnterminatedReads(true);
    sim.device().swipe(SimCard::withTrack(1, "0101001"));
    QByteArray data;
    EXPECT_EQ(r->read(&data), card::kOk);
    EXPECT_EQ(data.size(), kCardBufferSize);
    EXPECT_TRUE(data.startsWith("0101001XXX"));
}

} // namespace
