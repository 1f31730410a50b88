// The library frame: state, settings, message loading, the status word and
// its locks, opening and closing the new generation's port, detection.
#include "links/common/IniFile.h"
#include "links/common/PortMap.h"
#include "links/common/Trace.h"
#include "links/hclink/NewGen.h"
#include "links/hclink/OldGeneration.h"
#include "links/hclink/UsbTransport.h"
#include "links/hclink/internal.h"

#include <cstdlib>

namespace aq::hclink {

namespace {

// Lets the settings file serve as an IniLookup. The file is read once, in the constructor, so
// later edits need a new object.
class FileIni final : public IniLookup {
public:
    explicit FileIni(const std::string &path) { m_file.load(path); }
    std::string get(const std::string &section, const std::string &key) const override
    {
        return m_file.getString(section, key);
    }
    const link::IniFile &file() const { return m_file; }

private:
    link::IniFile m_file;
};

constexpr uint32_t kProbeRates[] = {115200, 57600, 38400, 9600};

} // namespace

Library &lib()
{
    // Made on first use (the load hook's first call) and freed by detach(),
    // so a library that is loaded and unloaded again does not leak it.
    static Library *instance = new Library;
    return *instance;
}

std::string settingsPath()
{
    return link::profilePath("hclink.ini");
}

void loadSettings()
{
    FileIni ini(settingsPath());
    Library &l = lib();
    // Set only when the value is exactly "1"; "01", "yes" or an absent key gives 0.
    auto flag = [&](const char *key) {
        std::string v = ini.get("INFO", key);
        return v.substr(0, 19) == "1" ? 1u : 0u;
    };
    l.authority = flag("authority");
    l.autopak = flag("autopak");
    // A decimal number; 0, absent or not a number gives 50.
    std::string t = ini.get("INFO", "adapttime");
    long v = std::strtol(t.c_str(), nullptr, 10);
    // Trailing text is ignored, so "12ms" gives 12, while "-5" gives 50.
    l.adaptTime = (v > 0 && v <= 0x7FFFFFFF) ? uint32_t(v) : 50u;

    // Section Ports maps COM1..COM4 to devices (COM1=/dev/ttyUSB0); the
    // environment variable AQ_LINK_COM<n> still wins for one session.
    link::clearPortDevicePaths();
    for (int port = 1; port <= 4; ++port) {
        std::string env = "AQ_LINK_COM" + std::to_string(port);
        // An empty variable counts as unset, and the Ports entry then applies.
        if (const char *e = std::getenv(env.c_str()); e && *e)
            continue;
        std::string path = ini.get("Ports", "COM" + std::to_string(port));
        if (!path.empty())
            link::setPortDevicePath(port, path);
    }
}

void loadMessages()
{
    FileIni ini(settingsPath());
    Language language;
    std::string text;
    chooseLanguage(ini, &language, &text);
    Library &l = lib();
    // The language is chosen before the lock is taken. Both tables are then replaced under one
    // lock, so a reader holding tableLock never sees them in different languages.
    std::lock_guard lock(l.tableLock);
    l.newTable.load(false, language, text, ini);
    l.oldTable.load(true, language, text, ini);
}

void attach()
{
    loadMessages();
    loadSettings();
    attachSharedArea();
    usbAttach();
}

// The worker and the old generation are stopped first, because the last step frees the object that
// lib() hands out.
void detach()
{
    newgen::endWorkerForUnload();
    old::stopForDetach();
    Library &l = lib();
    l.serial.close();
    l.link.opened = 0;
    detachSharedArea();
    delete &l;  // nothing runs after the unload hook
}

// The lock makes test and set one step, so of two simultaneous callers only one gets true. The
// winner must call releaseRunning() when done.
bool claimRunning()
{
    Library &l = lib();
    std::lock_guard lock(l.runningLock);
    if (l.link.running.load())
        return false;
    l.link.running.store(1);
    return true;
}

void releaseRunning()
{
    lib().link.running.store(0);
}

// Succeeds from idle and from failed alike; a failed status need not be cleared first. The claim
// ends with finishOk() or finishFailed().
bool claimStatus()
{
    Library &l = lib();
    std::lock_guard lock(l.statusLock);
    if (l.link.status.load() == kStatusRunning)
        return false;
    l.link.status.store(kStatusRunning);
    return true;
}

void finishOk()
{
    lib().link.status.store(kStatusIdle);
}

void finishFailed(uint32_t code)
{
    Library &l = lib();
    // The code is stored before the status, so whoever sees kStatusFailed already finds the
    // matching error.
    l.link.error.store(code);
    l.link.status.store(kStatusFailed);
    link::tracef(kTrace, "failed with error %u", code);
}

// Port 0 means USB, which needs no serial open; other ports go through l.serial. On false no link
// is left open, because any earlier one has been closed by then.
bool openLink(uint16_t port, uint32_t rate)
{
    Library &l = lib();
    // An open link is reused only if it matches. Port 2 at 9600 is closed and reopened when 115200
    // is asked for, but on port 0 the rate is not compared.
    if (l.link.opened.load() && l.link.port.load() == port && (port == 0 || l.link.rate.load() == rate))
        return true;
    if (l.link.opened.load())
        closeLink();
    if (port != 0 && !l.serial.open(port, rate))
        return false;
    l.link.port.store(port);
    l.link.rate.store(rate);
    // Set last, so a nonzero opened means port and rate already describe this link.
    l.link.opened.store(1);
    return true;
}

// Also sets the status back to idle, which wipes a failed status; the error code stays.
void closeLink()
{
    Library &l = lib();
    l.link.opened.store(0);
    l.serial.close();
    l.link.status.store(kStatusIdle);
}

// Goes by the port openLink() stored last and does not check that the link is open.
BlockTransport &transport()
{
    Library &l = lib();
    if (l.link.port.load() == 0)
        return l.usb;
    return l.serial;
}

namespace {

// CannotOpen is kept apart from Failed so that probing can give up on a port instead of trying its
// other rates.
enum class Test { Passed, Failed, CannotOpen };

// Closes the link whatever the answer, even one that was already open and got reused.
Test testPortRate(uint16_t port, uint32_t rate)
{
    if (!openLink(port, rate))
        return Test::CannotOpen;
    bool answered = linkTest();
    closeLink();
    link::tracef(kTrace, "link test on port %u at %u: %s", port, rate, answered ? "answered" : "silent");
    return answered ? Test::Passed : Test::Failed;
}

// Tries the current settings, then USB, then ports 1 to 4 at each probe rate. Port, rate and mode
// are stored only on success, so a fruitless search leaves them as they were.
bool probeNew()
{
    Library &l = lib();
    const uint32_t curPort = l.linkPort.load();
    const uint32_t curRate = l.linkRate.load();
    if (testPortRate(uint16_t(curPort), curRate) == Test::Passed) {
        l.linkMode.store(3);
        return true;
    }
    // With current port 0 the first test already covered USB.
    if (curPort != 0 && testPortRate(0, curRate) == Test::Passed) {
        l.linkPort.store(0);
        l.linkMode.store(3);
        return true;
    }
    for (uint16_t port = 1; port <= 4; ++port) {
        for (uint32_t rate : kProbeRates) {
            if (port == curPort && rate == curRate)
                continue;  // tested first already
            Test t = testPortRate(port, rate);
            if (t == Test::CannotOpen)
                break;
            if (t == Test::Passed) {
                l.linkPort.store(port);
                l.linkRate.store(rate);
                l.linkMode.store(3);
                return true;
            }
        }
    }
    return false;
}

} // namespace

// The generation in linkMode is tried first, 3 and above being the new one, and the other only if
// that stays silent. Each of the three out pointers may be null.
bool detect(uint32_t *port, uint32_t *rate, uint8_t *generation)
{
    Library &l = lib();
    bool newFound;
    if (l.linkMode.load() >= 3) {
        newFound = probeNew();
        if (!newFound && !old::probe())
            return false;
    } else {
        if (old::probe()) {
            newFound = false;
        } else {
            newFound = probeNew();
            if (!newFound)
                return false;
        }
    }
    // Probing closed the link after its test, so it is opened again here and left open for the
    // caller.
    if (newFound && !openLink(uint16_t(l.linkPort.load()), l.linkRate.load()))
        return false;
    if (port)
        *port = l.linkPort.load();
    if (rate)
        *rate = l.linkRate.load();
    if (generation)
        *generation = l.linkMode.load();
    return true;
}

bool detectForExport()
{
    if (detect(nullptr, nullptr, nullptr))
        return true;
    Library &l = lib();
    // The mode decides where the error is reported: in the link status for the new generation, in
    // oldError for the old.
    if (l.linkMode.load() >= 3)
        finishFailed(kErrNoLink);
    else
        l.oldError.store(kErrNoLink);
    return false;
}

} // namespace aq::hclink
