// The library as its callers see it: loaded with dlopen, bound by name and
// by ordinal, against a simulated handheld on a pseudo-terminal.
#include "links/hclink/hclink.h"
#include "tests/sim/common/PtyPair.h"
#include "tests/sim/hclink/NewGenHandheld.h"
#include "tests/sim/hclink/OldGenHandheld.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <cctype>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using aq::sim::NewGenHandheld;
using aq::sim::PtyPair;
using aq::sim::SimThread;

namespace {

// One expected pair. The ordinal must lead to the same address that dlsym gives for the name, and
// the library must report the same name back for the ordinal.
struct OrdinalName {
    int ordinal;
    const char *name;
};

// The export table as the handheld tools bind it.
const OrdinalName kOrdinals[] = {
    {1, "Receive_Byte"}, {2, "Send_Byte"}, {3, "ComInit"}, {4, "ComRelease"}, {5, "IsComInited"},
    {6, "Send_Data"}, {7, "Receive_Data"}, {8, "HcSetExitTime"}, {9, "GetErrorMsg"}, {10, "GetHcFileInfo"},
    {11, "GetHcNextFileInfo"}, {12, "GetHcDirInfo"}, {13, "SendFileToHc"}, {14, "GetHcFile"},
    {15, "DelHcFile"}, {16, "SetHcDateTime"}, {17, "thrdSendFileToHc"}, {18, "thrdGetHcFile"},
    {19, "thrdQueryStatus"}, {20, "thrdQueryCurFile"}, {21, "thrdQueryPercent"}, {22, "thrdQueryPercent_Ex"},
    {23, "thrdQueryStatusEx"}, {24, "thrdStop"}, {25, "thrdQueryTime"}, {26, "GetHcSysInfo"},
    {27, "HcShowInfo"}, {28, "HcMakeDir"}, {29, "HcDelDir"}, {30, "HcSetDir"}, {31, "HcGetCurDir"},
    {32, "GetDllVer"}, {33, "HcRescue"}, {34, "thrdGetHcNum"}, {35, "thrdSendMifToHc"}, {36, "thrdGetHcMif"},
    {37, "DelHcMif"}, {38, "GetLastErrCode"}, {39, "ConvertLanguage"}, {40, "GetDllVer_Ex"},
    {41, "AdPortAndRate"}, {42, "GetHcDateTime"}, {43, "SendCmd"}, {44, "SendCmdUsb"},
    {45, "Get_Update_Count"}, {46, "FormatHcDisk"}, {47, "ResetHc"}, {48, "GetMessUsb"}, {50, "TestHcLink"},
    {51, "AdPortAndRateAndMode"}, {52, "GetHcFileInfoEx"}, {53, "GetHcNextFileInfoEx"}, {54, "SendMsgToHc"},
    {55, "GetHcMsg"},
};

// Link-test frames of the new generation on a wire: '#' and eight hex
// digits (the old generation's probe writes binary frames beside them).
long newGenFrames(const std::vector<uint8_t> &wire, size_t n)
{
    // Counts every start mark followed by eight hex digits. The old generation's binary frames may
    // hold a stray '#', so the mark alone is not enough.
    long frames = 0;
    // A match needs nine bytes, i to i + 8. Written as i + 8 < n the test also holds for fewer
    // than nine bytes, where n - 8 would wrap round; with n = 9 only i = 0 is tried.
    for (size_t i = 0; i + 8 < n; ++i) {
        if (wire[i] != '#')
            continue;
        bool hex = true;
        for (size_t k = 1; k <= 8; ++k)
            hex = hex && std::isxdigit(wire[i + k]);
        frames += hex;
    }
    return frames;
}

// The process id keeps test processes that run side by side apart. Within one process each call
// gives the same path, and a folder that already exists is no error.
std::string testDir()
{
    const char *base = std::getenv("AQ_TEST_TMP");
    auto p = std::filesystem::path(base ? base : "/tmp") / ("hclink-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p.string();
}

// Loads a fresh copy of the library for each test: the settings are read at load.
class Hclink : public ::testing::Test {
protected:
    // Prepares the environment only. Each test then writes its ini file and maps its ports, and
    // calls load() last, because the library reads its settings when it is loaded.
    void SetUp() override
    {
        dir = testDir();
        ::setenv("AQ_LINK_PROFILE_DIR", dir.c_str(), 1);
        ::setenv("AQ_HCLINK_SHARED", (dir + "/shared").c_str(), 1);
        // Every port starts on a path that cannot be opened, so a scan meets only the devices that
        // the test itself maps.
        for (int i = 1; i <= 4; ++i)
            setPort(i, "/nonexistent/tty");
        ::unsetenv("AQ_LINK_TIME_SCALE");
    }
    void TearDown() override
    {
        // The simulator thread goes first, since it still uses the handheld and the terminal. The
        // folder goes after the library is unloaded.
        sim.stop();
        unload();
        std::filesystem::remove_all(dir);
        for (int i = 1; i <= 4; ++i)
            ::unsetenv(("AQ_LINK_COM" + std::to_string(i)).c_str());
    }
    // The temporary stream closes at the end of the statement, so the text is in the file before a
    // following load() or ConvertLanguage reads it.
    void writeIni(const std::string &text) { std::ofstream(dir + "/hclink.ini", std::ios::binary) << text; }
    static void setPort(int n, const std::string &path)
    {
        ::setenv(("AQ_LINK_COM" + std::to_string(n)).c_str(), path.c_str(), 1);
    }
    void load()
    {
        // Without this, dlopen would only raise the count on the copy already loaded and return
        // the same handle, and the load-time settings would not be read again.
        unload();
        handle = ::dlopen(HCLINK_SO_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << ::dlerror();
    }
    // May be called repeatedly, as the handle is cleared. Function pointers taken from fn() before
    // this call must not be used after it.
    void unload()
    {
        if (handle)
            ::dlclose(handle);
        handle = nullptr;
    }
    // Callers pass decltype(&Name) as F, which takes only the signature from hclink.h. The call
    // itself goes to the address dlsym finds in the loaded copy. A missing name is recorded as a
    // test failure, but the null pointer is still returned.
    template <typename F>
    F fn(const char *name)
    {
        void *p = ::dlsym(handle, name);
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<F>(p);
    }
    std::string errorText(uint32_t code, uint32_t *result = nullptr)
    {
        // Eight spare bytes follow the message buffer. All are filled with 'x', so a write past
        // the end shows up as a changed byte at index HCLINK_MSG_SIZE.
        char text[HCLINK_MSG_SIZE + 8];
        std::memset(text, 'x', sizeof text);
        uint32_t r = fn<decltype(&GetErrorMsg)>("GetErrorMsg")(code, text);
        if (result)
            *result = r;
        EXPECT_EQ(text[HCLINK_MSG_SIZE], 'x') << "wrote past the 50-byte buffer";
        // The buffer is read as text only when the call returned 0. Otherwise it may hold nothing
        // but the fill, which has no terminator.
        return r == 0 ? std::string(text) : std::string("<none>");
    }
    // A new-generation handheld serving commands on COM<port>.
    void startHandheld(int port)
    {
        std::string err;
        ASSERT_TRUE(pty.open(&err)) << err;
        // The terminal's path is known only once it is open, so the port is mapped here. The tests
        // call this before load().
        setPort(port, pty.slavePath());
        sim.start([this](const std::atomic<bool> &stop) { hh.serve(stop); });
    }

    std::string dir;
    void *handle = nullptr;
    // Order matters for this member and the two after it: the handheld is built on the terminal,
    // and members are destroyed in reverse, so the thread object goes first and the terminal last.
    PtyPair pty;
    NewGenHandheld hh{pty};
    SimThread sim;
};

} // namespace

TEST_F(Hclink, OrdinalsAreTheFixedTable)
{
    load();
    auto byOrdinal = fn<void *(*)(int)>("hclink_proc_by_ordinal");
    auto nameOf = fn<const char *(*)(int)>("hclink_name_by_ordinal");
    for (const OrdinalName &e : kOrdinals) {
        SCOPED_TRACE(e.name);
        // Looked up directly and not through fn(), so that a missing export ends the test before
        // the comparisons.
        void *byName = ::dlsym(handle, e.name);
        ASSERT_NE(byName, nullptr);
        EXPECT_EQ(byOrdinal(e.ordinal), byName);
        EXPECT_STREQ(nameOf(e.ordinal), e.name);
    }
    // 0 and -1 lie below the table, 49 is the gap between 48 and 50, and 56 is one past the last
    // ordinal.
    for (int unused : {0, 49, 56, -1})
        EXPECT_EQ(byOrdinal(unused), nullptr) << unused;
}

// The cases fix how a text is chosen. Section, key and language names match in either case. Once a
// language has its own message section, that section supplies the text: with only Msg0=Fine given,
// code 0 reads "Fine", while code 19 falls back to the Chinese text and not to the built-in
// English one.
TEST_F(Hclink, MessageLanguageAndOverrides)
{
    struct Case {
        const char *name;
        const char *ini;
        const char *lang;  // locale environment when the ini names no language
        uint32_t code;
        // For the override that is cut, the ini gives 19 characters of 3 bytes each in UTF-8, 57
        // bytes in all. 49 bytes have room for 16 whole characters (48 bytes); a 17th would end at
        // byte 51, so it is dropped whole.
        const char *expected;
    } cases[] = {
        {"chinese by setting", "[Info]\nlanguage=Chinese\n", "C", 10, "不能建立通讯进程"},
        {"ENGLISH selects english", "[INFO]\nLANGUAGE=ENGLISH\n", "zh_CN.UTF-8", 19, "Sending fail"},
        {"english section with only Msg0", "[INFO]\nlanguage=english\n[english_dllmsg]\nMsg0=Fine\n", "C", 19,
         "发送失败"},
        {"its Msg0 is used", "[INFO]\nlanguage=english\n[english_dllmsg]\nMsg0=Fine\n", "C", 0, "Fine"},
        {"german is english with its own section", "[INFO]\nlanguage=german\n[german_dllmsg]\nMsg0=Gut\nMsg36=Empfang\n",
         "C", 36, "Empfang"},
        {"override cut to 49 bytes on a character", "[INFO]\nlanguage=chinese\n[chinese_dllmsg]\nMsg2=一二三四五六七八九十一二三四五六七八九\n",
         "C", 2, "一二三四五六七八九十一二三四五六"},
        {"locale zh_CN gives chinese", "", "zh_CN.UTF-8", 0, "操作成功"},
        {"other locales give english", "", "de_DE.UTF-8", 0, "Operation succeed"},
        {"no text for code 7", "", "C", 7, "<none>"},
        {"not supported has a text", "", "C", HCLINK_ERR_NOT_SUPPORTED, "Call modul error"},
    };
    // Each case needs its own load to pick up the new ini file and locale. LC_ALL and LC_MESSAGES
    // are cleared because either would take precedence over LANG.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeIni(c.ini);
        ::setenv("LANG", c.lang, 1);
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        load();
        EXPECT_EQ(errorText(c.code), c.expected);
    }
    // ConvertLanguage follows a changed file without reloading the library.
    writeIni("[INFO]\nlanguage=english\n");
    load();
    EXPECT_EQ(errorText(0), "Operation succeed");
    writeIni("[INFO]\nlanguage=chinese\n");
    fn<void (*)()>("ConvertLanguage")();
    EXPECT_EQ(errorText(0), "操作成功");
    uint32_t r = 0;
    EXPECT_EQ(errorText(7, &r), "<none>");
    EXPECT_EQ(r, 1u);
    // Code 0 has a text, so the 1 returned here comes from the null buffer alone.
    EXPECT_EQ(fn<decltype(&GetErrorMsg)>("GetErrorMsg")(0, nullptr), 1u);
    ::unsetenv("LANG");
}

TEST_F(Hclink, DetectionFindsTheHandheldAndKeepsItsPortOpen)
{
    writeIni("[INFO]\nadapttime=1000\n");
    // The handheld sits on COM2 while COM1 cannot be opened, so the scan has to get past a dead
    // port to find it.
    startHandheld(2);
    load();
    uint32_t port = 0, rate = 0;
    uint8_t generation = 0;
    ASSERT_EQ(fn<decltype(&AdPortAndRateAndMode)>("AdPortAndRateAndMode")(&port, &rate, &generation), 0u);
    EXPECT_EQ(port, 2u);
    EXPECT_EQ(rate, 115200u);
    // 3 stands for the new generation in this output.
    EXPECT_EQ(generation, 3);
    EXPECT_EQ(fn<decltype(&IsComInited)>("IsComInited")(), 1u);
    EXPECT_EQ(fn<decltype(&TestHcLink)>("TestHcLink")(), 0u);
    // The found pair is tried first next time; null outputs are allowed.
    EXPECT_EQ(fn<decltype(&AdPortAndRate)>("AdPortAndRate")(nullptr, &rate), 0u);
    // The handheld counts a link test after acknowledging it: wait for its
    // thread to count it (however long a loaded machine makes the moment).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Three calls above reached the handheld: the first detection, TestHcLink and the second
    // detection. The wait ends as soon as three link tests are counted, so the long bound costs
    // time only on failure.
    while (hh.stats().linkTests.load() < 3u && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(hh.stats().linkTests.load(), 3u);
    fn<decltype(&ComRelease)>("ComRelease")();
    // With the port released, the answer is 2, distinct from the 0 of a working link.
    EXPECT_EQ(fn<decltype(&TestHcLink)>("TestHcLink")(), 2u);

    // When the handheld falls silent, the pair found last is tried first and
    // is not tried again in the scan: 1 + the 3 other rates of COM2.
    sim.stop();
    // Bytes left over from the earlier exchanges are thrown away, so that only frames of the
    // coming detection are counted.
    pty.drainInput();
    ::setenv("AQ_LINK_TIME_SCALE", "0.05", 1);
    EXPECT_EQ(fn<decltype(&AdPortAndRateAndMode)>("AdPortAndRateAndMode")(&port, &rate, &generation), 1u);
    std::vector<uint8_t> wire(4096);
    // No simulator thread is reading now, so what the library wrote is still waiting in the
    // terminal.
    size_t n = pty.readSome(wire.data(), wire.size(), 100);
    EXPECT_EQ(newGenFrames(wire, n), 4);
}

// ComInit and ComRelease return 1 for success and 0 for failure, the reverse of the detection
// calls, where 0 is success.
TEST_F(Hclink, ComInitOpensOnlyTheAcceptedRates)
{
    std::string err;
    ASSERT_TRUE(pty.open(&err)) << err;
    setPort(2, pty.slavePath());
    load();
    auto comInit = fn<decltype(&ComInit)>("ComInit");
    auto isInited = fn<decltype(&IsComInited)>("IsComInited");
    // COM2 has a working device here, so the refusal is due to the rate alone, and the port must
    // stay closed.
    EXPECT_EQ(comInit(2, 19200), 0u);
    EXPECT_EQ(isInited(), 0u);
    EXPECT_EQ(comInit(4, 9600), 0u);  // no such device
    EXPECT_EQ(comInit(2, 9600), 1u);
    EXPECT_EQ(comInit(2, 9600), 1u);  // already open: at once
    EXPECT_EQ(isInited(), 1u);
    EXPECT_EQ(fn<decltype(&ComRelease)>("ComRelease")(), 1u);
    EXPECT_EQ(isInited(), 0u);
    EXPECT_EQ(comInit(0, 115200), 1u);  // USB: only the choice is recorded
}

TEST_F(Hclink, PortsSectionMapsAPortToADevice)
{
    std::string err;
    ASSERT_TRUE(pty.open(&err)) << err;
    // SetUp gave COM3 a path in the environment. That variable is removed next, so the ini file is
    // the only place that names a device for COM3.
    writeIni("[INFO]\nadapttime=1000\n[Ports]\nCOM3=" + pty.slavePath() + "\n");
    ::unsetenv("AQ_LINK_COM3");
    // Started by hand because startHandheld() would map the port through the environment, which
    // this test must avoid.
    sim.start([this](const std::atomic<bool> &stop) { hh.serve(stop); });
    load();
    uint32_t port = 0;
    ASSERT_EQ(fn<decltype(&AdPortAndRate)>("AdPortAndRate")(&port, nullptr), 0u);
    EXPECT_EQ(port, 3u);
}

TEST_F(Hclink, SilentPortsMeanNoHandheld)
{
    ::setenv("AQ_LINK_TIME_SCALE", "0.2", 1);
    // Nobody reads this terminal during the detection, so every byte the library writes stays
    // there to be counted afterwards.
    PtyPair silent;  // a device that never answers
    ASSERT_TRUE(silent.open());
    setPort(1, silent.slavePath());
    // COM1 and COM3 share one terminal, so a single read collects the frames of both ports. COM2
    // and COM4 still cannot be opened and add none.
    setPort(3, silent.slavePath());
    load();
    uint32_t port = 77, rate = 77;
    uint8_t generation = 77;
    EXPECT_EQ(fn<decltype(&AdPortAndRateAndMode)>("AdPortAndRateAndMode")(&port, &rate, &generation), 1u);
    EXPECT_EQ(port, 77u);  // outputs untouched on failure
    EXPECT_EQ(fn<decltype(&IsComInited)>("IsComInited")(), 0u);
    // A failed call of AdPortAndRateAndMode leaves the status idle, whereas the device operations
    // end as failed when their own detection finds nothing.
    EXPECT_EQ(fn<decltype(&thrdQueryStatus)>("thrdQueryStatus")(), HCLINK_STATUS_IDLE);
    // Every rate of a port that opens was tried: four link-test frames on each.
    std::vector<uint8_t> wire(4096);
    size_t n = silent.readSome(wire.data(), wire.size(), 100);
    size_t frames = size_t(newGenFrames(wire, n));
    // Two ports that open, times four rates, makes 8.
    EXPECT_EQ(frames, 8u);
}

TEST_F(Hclink, CommandsAndBlockSendThroughTheExports)
{
    writeIni("[INFO]\nadapttime=1000\n");
    startHandheld(1);
    load();
    ASSERT_EQ(fn<decltype(&AdPortAndRateAndMode)>("AdPortAndRateAndMode")(nullptr, nullptr, nullptr), 0u);
    auto sendCmd = fn<decltype(&SendCmd)>("SendCmd");
    auto lastError = fn<decltype(&GetLastErrCode)>("GetLastErrCode");
    EXPECT_EQ(sendCmd('P', 4, 0), 0u);  // a command with a 3-byte reply
    hh.faults().badEcho = true;
    // The command now fails because the handheld's echo is wrong, and the error code tells this
    // apart from a missing link.
    EXPECT_EQ(sendCmd('P', 4, 0), 1u);
    EXPECT_EQ(lastError(), HCLINK_ERR_COMMAND);
    hh.faults().badEcho = false;

    // A block send the handheld does not take gives error 19; the next one works.
    sim.stop();
    // '$' is one of the bytes that hex frames escape, and 700 bytes are more than the 256 that one
    // block can hold.
    std::vector<uint8_t> data(700, '$');
    auto sendData = fn<decltype(&Send_Data)>("Send_Data");
    ::setenv("AQ_LINK_TIME_SCALE", "0.2", 1);
    // The fault is changed while the simulator thread is stopped, then the thread is started
    // again.
    hh.faults().silent = true;
    sim.start([&](const std::atomic<bool> &stop) { hh.serve(stop); });
    EXPECT_EQ(sendData(data.data(), uint32_t(data.size())), 1u);
    EXPECT_EQ(lastError(), HCLINK_ERR_SEND);
    EXPECT_EQ(errorText(HCLINK_LAST_ERROR), "Sending fail");
    sim.stop();
    hh.faults().silent = false;
    std::vector<uint8_t> got;
    bool ok = false;
    // This time the thread runs a single transfer in place of the command loop, and hands the
    // received bytes and the outcome back through the two locals.
    sim.start([&](const std::atomic<bool> &stop) { ok = hh.receiveTransfer(&got, &stop); });
    EXPECT_EQ(sendData(data.data(), uint32_t(data.size())), 0u);
    // The thread must have ended before ok and got are read, since it writes both.
    sim.stop();
    EXPECT_TRUE(ok);
    EXPECT_EQ(got, data);
}

// Two groups are checked. The device operations run their own detection and fail with the no-link
// error, as no port can be opened. The raw byte and buffer functions just return their failure
// value.
TEST_F(Hclink, ExportsNotCarriedYetSayNotSupported)
{
    writeIni("[INFO]\nlanguage=english\n");
    load();
    auto lastError = fn<decltype(&GetLastErrCode)>("GetLastErrCode");
    auto status = fn<decltype(&thrdQueryStatus)>("thrdQueryStatus");
    HcFileInfoEx entry{};
    // Both start at 5 so that the zeros expected after the loop can only have been written by
    // GetHcDirInfo on its failure path.
    uint32_t count = 5, total = 5;
    struct Call {
        const char *name;
        std::function<uint32_t()> call;
    } detecting[] = {
        {"thrdSendFileToHc", [&] { return fn<decltype(&thrdSendFileToHc)>("thrdSendFileToHc")(1, 9600, "", "/x", 1, 1); }},
        {"thrdGetHcFile", [&] { return fn<decltype(&thrdGetHcFile)>("thrdGetHcFile")(1, 9600, "a", "/x", 1); }},
        {"GetHcFileInfoEx", [&] { return fn<decltype(&GetHcFileInfoEx)>("GetHcFileInfoEx")(1, 9600, "*.*", &entry); }},
        {"GetHcDirInfo", [&] { return fn<decltype(&GetHcDirInfo)>("GetHcDirInfo")(1, 9600, "*", "/x", &count, &total, 0); }},
        {"HcRescue", [&] { return fn<decltype(&HcRescue)>("HcRescue")(1, 9600, "map"); }},
        {"FormatHcDisk", [&] { return fn<decltype(&FormatHcDisk)>("FormatHcDisk")(1, 9600); }},
        {"ResetHc", [&] { return fn<decltype(&ResetHc)>("ResetHc")(1, 9600); }},
    };
    // Without a handheld the device operations find no link.
    ::setenv("AQ_LINK_TIME_SCALE", "0.05", 1);
    for (const Call &c : detecting) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), 1u);
        EXPECT_EQ(lastError(), HCLINK_ERR_NO_LINK);
        EXPECT_EQ(status(), HCLINK_STATUS_FAILED);
    }
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(total, 0u);
    // The raw byte and buffer functions of the other generation never claim success.
    uint8_t byte = 0x5A;
    EXPECT_EQ(fn<decltype(&Receive_Byte)>("Receive_Byte")(&byte), 1u);
    EXPECT_EQ(byte, 0x5A);
    // Failure is 0 for Send_Byte but 1 for Receive_Byte and Receive_Data.
    EXPECT_EQ(fn<decltype(&Send_Byte)>("Send_Byte")(1), 0u);
    uint32_t got = 9;
    EXPECT_EQ(fn<decltype(&Receive_Data)>("Receive_Data")(&byte, 1, &got), 1u);
    EXPECT_EQ(got, 0u);
}

TEST_F(Hclink, SingleInstanceGuardAcrossProcesses)
{
    load();
    auto getDllVer = fn<decltype(&GetDllVer)>("GetDllVer");
    auto getDllVerEx = fn<decltype(&GetDllVer_Ex)>("GetDllVer_Ex");
    // Takes the value the restore hook is given. It is a local, so it has to outlive the calls
    // below that may run the hook.
    struct Restored {
        uint64_t window = 0;
    } restored;
    fn<decltype(&hclink_set_restore_hook)>("hclink_set_restore_hook")(
        [](void *ctx, uint64_t w) { static_cast<Restored *>(ctx)->window = w; }, &restored);
    int first = 0;
    // The first caller gets 64 and becomes the holder, with the address it passed kept as its
    // window value. Later calls get 0xFFFFFFFF, even from the same process.
    EXPECT_EQ(getDllVerEx(&first), 64u);
    EXPECT_EQ(getDllVer(), 0xFFFFFFFFu);
    int second = 0;
    EXPECT_EQ(getDllVerEx(&second), 0xFFFFFFFFu);
    // The hook is handed the window of the holder, &first, and not that of the refused caller,
    // &second.
    EXPECT_EQ(restored.window, reinterpret_cast<uint64_t>(&first));

    // Another process that loads the library while this one has it.
    pid_t child = ::fork();
    if (child == 0) {
        // The child reports only through its exit status. It leaves by _exit, so the fixture's
        // clean-up does not run there and remove the folder the parent still uses.
        void *h = ::dlopen(HCLINK_SO_PATH, RTLD_NOW | RTLD_LOCAL);
        auto f = h ? reinterpret_cast<uint32_t (*)()>(::dlsym(h, "GetDllVer")) : nullptr;
        ::_exit(f && f() == 0xFFFFFFFFu ? 0 : 1);
    }
    int st = 0;
    ::waitpid(child, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);

    // Once every process has unloaded it, the guard starts afresh.
    unload();
    load();
    EXPECT_EQ(fn<decltype(&GetDllVer)>("GetDllVer")(), 64u);
}

// A caller that never calls AdPortAndRateAndMode: the library last spoke to a
// new-generation handheld, then an old one takes its place on the same port.
// Each export's own detection finds the old one and the operation runs there.
TEST_F(Hclink, ExportsFollowTheGenerationTheirDetectionFinds)
{
    writeIni("[INFO]\nadapttime=1000\nlanguage=english\n");
    ::setenv("AQ_LINK_TIME_SCALE", "0.2", 1);
    startHandheld(1);
    load();
    uint8_t generation = 0;
    ASSERT_EQ(fn<decltype(&AdPortAndRateAndMode)>("AdPortAndRateAndMode")(nullptr, nullptr, &generation), 0u);
    ASSERT_EQ(generation, 3);

    // The new handheld's thread must end before the terminal is drained and passed on, or two
    // simulators would read the same line.
    sim.stop();
    pty.drainInput();
    aq::sim::OldGenHandheld old(pty);
    const std::vector<uint8_t> bytes = {'o', 'l', 'd', '-', 'g', 'e', 'n', '\n'};
    old.putFile("NOTE.TXT", bytes);
    sim.start([&](const std::atomic<bool> &stop) { old.serve(stop); });
    struct StopFirst {  // the simulator thread ends before its handheld
        SimThread &sim;
        // Locals are destroyed in reverse order, so this runs before the old handheld is
        // destroyed, also when an ASSERT leaves the test early.
        ~StopFirst() { sim.stop(); }
    } stopFirst{sim};

    uint32_t count = 0, total = 0;
    const std::string list = dir + "/list.txt";
    ASSERT_EQ(fn<decltype(&GetHcDirInfo)>("GetHcDirInfo")(1, 9600, "*.*", list.c_str(), &count, &total, 0), 0u)
        << fn<decltype(&GetLastErrCode)>("GetLastErrCode")();
    EXPECT_EQ(count, 1u);
    // The total counts bytes, 8 for the single file.
    EXPECT_EQ(total, bytes.size());
    const std::string back = dir + "/note.txt";
    ASSERT_EQ(fn<decltype(&GetHcFile)>("GetHcFile")(1, 9600, "NOTE.TXT", back.c_str(), 1), 0u)
        << fn<decltype(&GetLastErrCode)>("GetLastErrCode")();
    std::ifstream in(back, std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), bytes);
}
