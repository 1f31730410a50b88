// The old generation's worker threads (file send and receive, data rescue),
// its status record and the exports that poll it.
#include "links/common/LinkTime.h"
#include "links/common/Trace.h"
#include "links/hclink/Names.h"
#include "links/hclink/OldInternal.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace aq::hclink::old {

namespace lk = aq::link;
namespace fs = std::filesystem;

namespace {

// Both rooms include the terminating zero, so fill() accepts at most 64 characters for the
// handheld name and 199 for a path.
constexpr size_t kHcNameRoom = 65;
constexpr size_t kPathRoom = 200;
constexpr uint32_t kErrThreadStart = 2;  // "operation error": the worker could not be started

/** The worker argument block. */
struct TransferArgs {
    uint32_t port = 0;
    uint32_t rate = 0;
    char hcName[kHcNameRoom] = {};
    char sendPath[kPathRoom] = {};
    char receivePath[kPathRoom] = {};
    uint32_t mode = 0;
    uint32_t overwrite = 0;
};

struct Workers {
    std::mutex lock;  // guards the thread object and the status record's texts
    std::thread thread;
};

Workers &workers()
{
    // Because the object is never destroyed, no std::thread destructor runs at exit; on a thread
    // not yet joined it would end the process.
    static Workers *instance = new Workers;
    return *instance;
}

void endWorker(uint32_t status)
{
    endJob(status);
}

// Cuts after the last slash or backslash, so both path styles work: "a\b/c.dbf" gives "c.dbf", and
// a path ending in a separator gives an empty string.
std::string oldFileNamePart(const std::string &path)
{
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Runs on the worker thread with its own copy of the arguments. The file is opened first only to
// prove that it exists and to measure it; sendFileToHc then gets the path, not this handle. A
// "dbf" table may have an image file beside it, which follows once the table has gone through.
void sendWorker(TransferArgs a)
{
    OldState &s = state();
    std::string hcName = a.hcName;
    const std::string pcPath = a.sendPath;
    if (hcName.empty())
        hcName = oldFileNamePart(pcPath);
    const bool table = extensionIs(pcPath, "dbf");
    FILE *f = std::fopen(pcPath.c_str(), "rb");
    if (!f) {
        notice(pcPath + " " + prompt("msg026"));
        setError(kOldErrNoFile);
        return endWorker(kStatusFailed);
    }
    std::fseek(f, 0, SEEK_END);
    s.size.store(uint32_t(std::ftell(f)));
    std::fclose(f);
    setCurrentFile(pcPath);
    if (sendFileToHc(a.port, a.rate, hcName.c_str(), pcPath.c_str(), a.mode, a.overwrite) != 0)
        return endWorker(kStatusFailed);
    if (table) {
        const std::string image = withLastChar(pcPath, 'i');
        // The error_code overloads report through ec instead of throwing; an exception that left
        // the thread's body would end the process.
        std::error_code ec;
        if (fs::exists(image, ec)) {
            s.size.store(uint32_t(fs::file_size(image, ec)));
            setCurrentFile(image);
            sendFileToHc(a.port, a.rate, withLastChar(hcName, 'i').c_str(), image.c_str(), a.mode, a.overwrite);
            fs::remove(image, ec);
        }
    }
    setError(kOldErrOk);
    endWorker(kStatusIdle);
}

// Asks the handheld for the file's size before fetching, since the percentage shown to pollers is
// worked out from the block count stored here.
void receiveWorker(TransferArgs a)
{
    OldState &s = state();
    std::string hcName = a.hcName;
    std::string pcPath = a.receivePath;
    const bool table = extensionIs(hcName, "dbf");
    HcFileInfo info{};
    if (getFileInfo(a.port, a.rate, hcName.c_str(), &info) != 0) {
        setError(kOldErrNoFile);
        comRelease();
        return endWorker(kStatusFailed);
    }
    // Port 0 means USB, whose blocks carry a different payload from the serial ones.
    const uint32_t blockBytes = a.port == 0 ? usbPayloadSize() : uint32_t(kOldBlock);
    s.size.store(info.size);
    // The division drops a partial last block. With 100-byte blocks, 250 bytes count as 2, so
    // while block 3 is current queryPercent() gives (3 - 1) * 100 / 2 = 100. A file smaller than
    // one block would count as 0, hence the minimum of 1.
    s.blockCount.store(std::max<uint32_t>(1, info.size / blockBytes));
    if (table) {
        // The header image travels beside the table and is fetched first.
        std::string target = pcPath.empty() ? oldFileNamePart(callerText(hcName)) : pcPath;
        getHcFile(a.port, a.rate, withLastChar(hcName, 'i').c_str(), withLastChar(target, 'i').c_str(), 1);
    }
    if (getHcFile(a.port, a.rate, hcName.c_str(), pcPath.c_str(), a.overwrite) == 1)
        return endWorker(kStatusFailed);
    setError(kOldErrOk);
    endWorker(kStatusIdle);
}

// The lambda captures the argument block by value, so the caller's local copy may go out of scope
// while the worker runs.
uint32_t start(void (*body)(TransferArgs), const TransferArgs &args)
{
    return startJob([body, args] { body(args); });
}

// Null strings count as empty. The copies leave out the terminator because the arrays in
// TransferArgs start zeroed and the length check keeps at least one zero at the end; a must
// therefore be freshly constructed. On an over-long string the error is set and neither text is
// copied.
bool fill(TransferArgs &a, uint32_t port, uint32_t rate, const char *hcName, const char *path, bool send)
{
    a.port = port;
    a.rate = rate;
    const size_t hcLength = hcName ? std::strlen(hcName) : 0;
    const size_t pathLength = path ? std::strlen(path) : 0;
    if (hcLength >= kHcNameRoom || pathLength >= kPathRoom) {
        setError(kOldErrName);
        return false;
    }
    if (hcLength)
        std::memcpy(a.hcName, hcName, hcLength);
    if (pathLength)
        std::memcpy(send ? a.sendPath : a.receivePath, path, pathLength);
    return true;
}

// ------------------------------------------------------------ rescue

void appendTrailer(FILE *f, uint32_t address, uint32_t length, const char *number)
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[48];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d%02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    uint8_t trailer[32] = {};
    // The date and the time take eight characters each with nothing between them, which fills
    // bytes 0 to 15 exactly; the terminator in text is not copied.
    std::memcpy(trailer, text, 16);
    // These two numbers go in low byte first, unlike the requests built with putBe(): 0x00012345
    // is stored as 45 23 01 00.
    for (int i = 0; i < 4; ++i) {
        trailer[16 + i] = uint8_t(address >> (8 * i));
        trailer[20 + i] = uint8_t(length >> (8 * i));
    }
    std::memcpy(trailer + 24, number, 8);
    std::fwrite(trailer, 1, sizeof trailer, f);
}

void showPercent(bool usb, uint32_t percent)
{
    char t[16];
    std::snprintf(t, sizeof t, " %u%%", percent);
    showOnHandheld(usb ? std::string(t) : prompt("msg025") + t);
}

// Writes the high byte first, the order in which rescue requests carry addresses and counts;
// workerBeU32() is its inverse for the answers.
void putBe(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint32_t workerBeU32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// A rescue file: written beside its name and moved into place when the
// rescue ends, also after a failure (the part received is worth keeping).
struct RescueFile {
    std::string path;
    // The process id keeps two processes rescuing to the same name from writing into one temporary
    // file. Staying in the target's directory lets finish() use a plain rename.
    std::string temp;
    FILE *f = nullptr;
    bool open(const std::string &p)
    {
        path = p;
        temp = p + ".aqpart" + std::to_string(::getpid());
        f = std::fopen(temp.c_str(), "w+b");
        return f != nullptr;
    }
    // May be called repeatedly: the first call clears f and later ones return at once, so the
    // destructor does nothing after an explicit finish().
    void finish()
    {
        if (!f)
            return;
        std::fclose(f);
        f = nullptr;
        std::error_code ec;
        fs::rename(temp, path, ec);
    }
    ~RescueFile() { finish(); }
};

// Releases the port and moves the file into place before the status changes, because a poller that
// sees the job ended may release the port itself through queryStatusEx(). The running claim is
// left to the caller, which must call releaseRunning() next.
void rescueFailed(RescueFile &file)
{
    showOnHandheld(prompt("msg023") + "       ");
    comRelease();
    file.finish();
    state().status.store(kStatusFailed);
}

// Command 26 answers with eight bytes, the address and then the length, both high byte first. The
// buffer starts zeroed, so if nothing is written to it the length is 0 and readImage() asks for no
// pieces.
void rescueRange(uint32_t *address, uint32_t *length)
{
    uint8_t range[8] = {};
    uint32_t count = 0;
    sendCmd(kP, 26);
    pause(30);
    receive(range, sizeof range, &count);
    *address = workerBeU32(range);
    *length = workerBeU32(range + 4);
}

// Reads the memory image into the map file and, where the handheld's answers allow it, flash
// blocks into a second file named with a trailing "2". It does not go through endJob(), so each
// way out must store a final status and call releaseRunning(); until both are done startJob()
// answers busy.
void rescueWorker(TransferArgs a)
{
    OldState &s = state();
    const bool usb = a.port == 0;
    if (!openAndTest(a.port, a.rate)) {
        s.status.store(kStatusFailed);
        return releaseRunning();
    }
    uint32_t address = 0, length = 0;
    rescueRange(&address, &length);
    RescueFile map;
    if (!map.open(a.sendPath)) {
        setError(kOldErrCreate);
        comRelease();
        s.status.store(kStatusFailed);
        return releaseRunning();
    }
    std::vector<uint8_t> chunk(4096);
    uint8_t cap = 0;
    // The memory image in pieces (command 74 for each) into the map file; false
    // when a piece does not come (the map is given up). USB asks for exactly the
    // piece, serial always for a whole chunk.
    auto readImage = [&](uint32_t piece) {
        // Rounds up so that a short last piece counts. A length of 1000 in 496-byte pieces gives 3
        // blocks of 496, 496 and 8 bytes, and the percentage goes 0, 33, 66.
        const uint32_t blocks = (length + piece - 1) / piece;
        sendCmd(15, 0);
        uint32_t done = 0;
        for (uint32_t left = length; left;) {
            uint32_t take = std::min(piece, left);
            s.rescuePercent.store(blocks ? uint32_t(uint64_t(done) * 100 / blocks) : 0);
            showPercent(usb, s.rescuePercent.load());
            uint8_t data[8];
            putBe(data, address);
            putBe(data + 4, take);
            sendCmd(74, 0, data, 8);
            uint32_t got = 0;
            if (receive(chunk.data(), usb ? take : piece, &got) != 0) {
                rescueFailed(map);
                return false;
            }
            std::fwrite(chunk.data(), 1, got, map.f);
            // This advances the worker's own variable, captured by reference. After a complete
            // read address lies just past the image, which matters to the trailer written
            // afterwards.
            address += take;
            left -= take;
            ++done;
        }
        return true;
    };
    if (usb) {
        sendCmd(kP, 27);
        bool came = receiveByteAnswer(&cap);
        // From 109 up, USB takes the block-by-block route and no memory image is read, so the map
        // file is put in place empty. A lower value, or no answer, falls through to the memory
        // rescue.
        if (came && cap >= 109) {
            sendCmd(15, 0);
            uint8_t description[24] = {};
            uint32_t count = 0;
            sendCmd(kP, 40);
            receive(description, sizeof description, &count);
            if (description[1] == 0) {
                map.finish();
                showOnHandheld(prompt("msg024"));
                comRelease();
                s.status.store(kStatusIdle);
                return releaseRunning();
            }
            RescueFile second;
            second.open(std::string(a.sendPath) + "2");
            // Each USB request brings at most 2048 bytes of data, half of a serial chunk, so the
            // count is doubled. A field of 3 gives 6 requests here, for the same 12288 bytes that
            // the serial loop gets from 3.
            const uint32_t k = 2 * workerBeU32(description + 12);
            for (uint32_t j = 0; j < k; ++j) {
                s.rescuePercent.store(uint32_t(uint64_t(j) * 100 / k));
                showPercent(true, s.rescuePercent.load());
                uint8_t data[8];
                // The position advances by 4 for each request: 0, 4, 8 and so on. The four bytes
                // after it go out as 01 00 00 00.
                putBe(data, 4 * j);
                data[4] = 1;
                data[5] = data[6] = data[7] = 0;
                usbSendCommand(kP, 41, data, 8);
                // Room for 16 leading bytes, which are not saved, plus 2048 bytes of data.
                uint8_t block[2064];
                uint32_t got = 0;
                if (usbReadStream(block, sizeof block, sizeof block, &got) != kUsbOk) {
                    second.finish();
                    rescueFailed(map);
                    return releaseRunning();
                }
                std::fwrite(block + 16, 1, got - 16, second.f);
            }
            second.finish();
            map.finish();
            showOnHandheld(prompt("msg024"));
            comRelease();
            s.status.store(kStatusIdle);
            return releaseRunning();
        }
        // Memory rescue over USB: 496-byte pieces.
        if (!readImage(496))
            return releaseRunning();
        showOnHandheld(prompt("msg024"));
        // One byte larger than the most that is received, and zeroed, so the text stays
        // terminated; appendTrailer() stores its first eight characters.
        char number[10] = {};
        uint32_t count = 0;
        sendCmd(kP, 25);
        receive(reinterpret_cast<uint8_t *>(number), 9, &count);
        // readImage() has moved address to the end of the image, so the length is taken off again
        // to record where it began.
        appendTrailer(map.f, address - length, length, number);
        map.finish();
        showOnHandheld(prompt("msg024"));
        comRelease();
        s.status.store(kStatusIdle);
        return releaseRunning();
    }

    // Serial: the memory image in 4096-byte chunks, then the flash blocks.
    const uint32_t start = address;
    if (!readImage(4096))
        return releaseRunning();
    showOnHandheld(prompt("msg024") + "       ");
    char number[10] = {};
    uint32_t count = 0;
    sendCmd(kP, 25);
    receive(reinterpret_cast<uint8_t *>(number), 9, &count);
    appendTrailer(map.f, start, length, number);
    // The map is complete and in place from here on, so a failure among the flash blocks affects
    // the second file only.
    map.finish();

    sendCmd(kP, 27);
    // Without an answer, or below 62, the memory image alone makes a successful rescue and the job
    // ends idle.
    if (!receiveByteAnswer(&cap) || cap < 62) {
        comRelease();
        s.status.store(kStatusIdle);
        return releaseRunning();
    }
    uint8_t description[24] = {};
    sendCmd(kP, 40);
    receive(description, sizeof description, &count);
    if (description[1] == 0) {
        comRelease();
        s.status.store(kStatusIdle);
        return releaseRunning();
    }
    const uint32_t c = workerBeU32(description + 12);
    RescueFile second;
    second.open(std::string(a.sendPath) + "2");
    for (uint32_t i = 0; i < c; ++i) {
        s.rescuePercent.store(uint32_t(uint64_t(i) * 100 / c));
        showPercent(false, s.rescuePercent.load());
        uint8_t data[8];
        putBe(data, i);
        putBe(data + 4, 1);
        sendCmd(kP, 41, data, 8);
        uint32_t got = 0;
        if (receive(chunk.data(), 4096, &got) != 0) {
            rescueFailed(second);
            return releaseRunning();
        }
        std::fwrite(chunk.data(), 1, got, second.f);
    }
    showOnHandheld(prompt("msg024") + "       ");
    second.finish();
    comRelease();
    s.status.store(kStatusIdle);
    releaseRunning();
}

} // namespace

void setCurrentFile(const std::string &path)
{
    OldState &s = state();
    std::lock_guard guard(workers().lock);
    // Clearing the whole field first removes the tail of a longer earlier path, and copying at
    // most size minus one bytes keeps the last byte zero. An over-long path is cut short.
    std::memset(s.record.currentFile, 0, sizeof s.record.currentFile);
    std::memcpy(s.record.currentFile, path.data(), std::min(path.size(), sizeof s.record.currentFile - 1));
}

void setManifestSource(const std::string &path)
{
    OldState &s = state();
    // The same lock covers the copy in queryStatusEx(), so a poller cannot pick up a half-written
    // path.
    std::lock_guard guard(workers().lock);
    std::memset(s.record.manifestSource, 0, sizeof s.record.manifestSource);
    std::memcpy(s.record.manifestSource, path.data(),
                std::min(path.size(), sizeof s.record.manifestSource - 1));
}

// Dropping the abort flag keeps a stop meant for this job from reaching the next one. The status
// is final before the running claim is given up.
void endJob(uint32_t status)
{
    OldState &s = state();
    s.abort.store(false);
    s.status.store(status);
    releaseRunning();
}

namespace {
std::atomic<bool> g_failNextStart{false};
} // namespace

void failNextWorkerStart()
{
    g_failNextStart.store(true);
}

// Returns 0 once the thread exists, which says nothing about the job's outcome; pollers learn that
// from the status. A refusal returns 1 before anything of the current job is touched.
uint32_t startJob(std::function<void()> body)
{
    OldState &s = state();
    Workers &w = workers();
    if (s.status.load() == kStatusRunning || !claimRunning()) {
        setError(kOldErrBusy);
        return 1;
    }
    // Assigning to a std::thread that is still joinable ends the process, so the old one must be
    // joined first. This has to happen before w.lock is taken below, as joinWorker() locks the
    // same mutex.
    joinWorker();  // the last worker has ended (its status is no longer 1)
    // Placeholders that make the percentage 0, (1 - 1) * 100 / 65535, until the body stores real
    // counts.
    s.blockCount.store(65535);
    s.currentBlock.store(1);
    // Set before the thread starts; set afterwards, it could overwrite the final status of a
    // worker that had already ended.
    s.status.store(kStatusRunning);
    try {
        // The exchange makes the request one-shot, and the throw takes the same path as a real
        // thread failure.
        if (g_failNextStart.exchange(false))
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        std::lock_guard guard(w.lock);
        w.thread = std::thread(std::move(body));
    } catch (...) {
        // Never leave the pollers waiting on a worker that does not exist.
        setError(kErrThreadStart);
        s.status.store(kStatusFailed);
        releaseRunning();
        return 1;
    }
    return 0;
}

uint32_t thrdSendFile(uint32_t port, uint32_t rate, const char *hcName, const char *pcPath, uint32_t mode,
                      uint32_t overwrite)
{
    TransferArgs a;
    if (!fill(a, port, rate, hcName, pcPath, true))
        return 1;
    a.mode = mode;
    a.overwrite = overwrite;
    return start(sendWorker, a);
}

uint32_t thrdGetFile(uint32_t port, uint32_t rate, const char *hcName, const char *pcPath, uint32_t overwrite)
{
    TransferArgs a;
    if (!fill(a, port, rate, hcName, pcPath, false))
        return 1;
    a.overwrite = overwrite;
    return start(receiveWorker, a);
}

uint32_t rescue(uint32_t port, uint32_t rate, const char *mapFile)
{
    OldState &s = state();
    s.abort.store(false);
    TransferArgs a;
    if (!mapFile || !*mapFile || !fill(a, port, rate, nullptr, mapFile, true)) {
        // Tells a missing or empty name from one too long for fill().
        setError(mapFile && *mapFile ? kOldErrName : kOldErrArgument);
        return 1;
    }
    s.rescuePercent.store(0);
    return start(rescueWorker, a);
}

uint32_t queryStatus()
{
    return state().status.load();
}

// Returns the record's own buffer, not a copy: the text changes when the worker moves to another
// file, and the caller must not free it.
char *queryCurFile()
{
    return state().record.currentFile;
}

uint32_t queryPercent()
{
    OldState &s = state();
    uint32_t blocks = s.blockCount.load();
    if (blocks == 0) {
        blocks = 1;
        s.blockCount.store(1);
    }
    uint32_t current = s.currentBlock.load();
    // Counts finished blocks, so current block 3 of 8 gives 25. The product is 64 bits wide
    // because 100 times a large block count would not fit in 32.
    uint32_t p = current == 0 ? 0 : uint32_t(uint64_t(current - 1) * 100 / blocks);
    s.record.percent = p;
    return p;
}

uint32_t queryPercentEx()
{
    return state().rescuePercent.load();
}

uint32_t queryTime()
{
    OldState &s = state();
    uint32_t elapsed = uint32_t(tickMs() - s.startTick.load());
    s.record.elapsed = elapsed;
    return elapsed;
}

// Combines the record's texts, copied under the lock, with live values from the atomics. Asking
// also has an effect: once a job has ended, its status is handed out and then reset to idle, so
// the caller must act on this answer. That happens even when out is null.
uint32_t queryStatusEx(ThrdStatus *out)
{
    OldState &s = state();
    const uint32_t status = s.status.load();
    const uint32_t blocks = s.blockCount.load();
    const uint32_t current = s.currentBlock.load();
    StatusRecord copy;
    {
        std::lock_guard guard(workers().lock);
        copy = s.record;
    }
    copy.error = uint16_t(lib().oldError.load());
    copy.status = uint16_t(status);
    copy.percent = blocks == 0 || current == 0 ? 0 : uint32_t(uint64_t(current - 1) * 100 / blocks);
    copy.size = s.size.load();
    copy.elapsed = uint32_t(tickMs() - s.startTick.load());
    copy.currentBlock = current;
    copy.blockCount = blocks;
    copy.reserved = 0;
    s.record.percent = copy.percent;
    s.record.elapsed = copy.elapsed;
    if (out)
        std::memcpy(out, &copy, sizeof copy);
    // While a worker runs its status and its port are left alone: resetting
    // them here would cut the transfer off under it.
    if (status != kStatusRunning) {
        s.status.store(kStatusIdle);
        if (isComInited())
            comRelease();
    }
    return status;
}

// Mode 0 withdraws a stop. Mode 1 raises the flag for a scaled 500 ms, blocking the caller
// meanwhile, and then lowers it. Other values leave it raised until something else clears it, such
// as endJob() or lastErrCode().
uint32_t stop(uint32_t mode)
{
    OldState &s = state();
    if (mode == 0) {
        s.abort.store(false);
    } else {
        s.abort.store(true);
        if (mode == 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(lk::scaledMs(500)));
            s.abort.store(false);
        }
    }
    return s.status.load();
}

uint32_t lastErrCode()
{
    state().abort.store(false);
    return lib().oldError.load();
}

void joinWorker()
{
    Workers &w = workers();
    std::thread finished;
    {
        std::lock_guard guard(w.lock);
        // The thread is moved out under the lock but joined outside it, because a worker still in
        // setCurrentFile() needs that lock to finish. A second call finds an empty thread and
        // returns. The worker must not call this itself.
        finished = std::move(w.thread);
    }
    if (finished.joinable())
        finished.join();
}

} // namespace aq::hclink::old
