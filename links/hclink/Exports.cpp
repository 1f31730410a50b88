// The C exports of hclink: argument checks, the generation dispatch and the
// mapping of internal results to the library's codes. No exception leaves
// an export.
#include "links/hclink/hclink.h"

#include "links/common/Export.h"
#include "links/common/Gbk.h"
#include "links/common/MessageHook.h"
#include "links/common/Trace.h"
#include "links/hclink/Manifest.h"
#include "links/hclink/NewGen.h"
#include "links/hclink/OldGeneration.h"
#include "links/hclink/internal.h"

#include <cstring>

using namespace aq::hclink;
namespace lk = aq::link;

namespace {

// Read afresh at each use, because detection can change the mode between two calls or even within
// one.
bool newGeneration()
{
    return lib().linkMode.load() >= 3;
}

// An operation this build does not carry yet: nothing is done, and the
// caller hears a failure with its own code rather than a false success.
uint32_t notSupported(const char *name)
{
    // Each generation keeps its own error code, so the failure is stored where GetErrorMsg() will
    // look for it: through finishFailed() for the new one, in oldError for the old one.
    lk::tracef(kTrace, "%s: not supported in this build", name);
    if (newGeneration()) {
        if (lib().link.running.load() || lib().link.status.load() == kStatusRunning)
            return 3;  // busy: nothing done, error code unchanged
        finishFailed(kErrNotSupported);
    } else {
        lib().oldError.store(kErrNotSupported);
    }
    return 1;
}

// Runs the body and turns any exception into onError. Callers name R themselves because the
// failure value differs: 1 for most exports, 0 for ComInit(), 0xFFFFFFFF for the version calls.
template <typename R, typename F>
R guarded(R onError, F body) noexcept
{
    try {
        return body();
    } catch (...) {
        lk::tracef(kTrace, "internal error caught at an export");
        return onError;
    }
}

// One device export at a time: a second caller (another thread) is answered
// busy at once instead of running detection on the same port concurrently.
std::mutex g_deviceCallLock;

// A detecting device export: a busy library answers 3 before detection can
// close the port under the running operation; then detection, then the
// operation of the generation that this detection found (never the one the
// library spoke to last), so every export carries both. While an old worker
// runs nothing else may touch the port: a second worker start is refused
// with 512, any other device export answers busy. A worker export whose
// detection fails also marks the old status record failed.
template <typename F, typename G>
uint32_t deviceCall(const char *, F newOperation, G oldOperation, bool worker = false) noexcept
{
    return guarded<uint32_t>(1, [&]() -> uint32_t {
        // Held until the chosen operation returns, so detection and the operation form one unit
        // that no other deviceCall() can enter.
        std::unique_lock<std::mutex> call(g_deviceCallLock, std::try_to_lock);
        if (!call.owns_lock())
            return 3;
        // Both busy checks must come before detectForExport(), which may close the port that a
        // running transfer uses.
        if (old::queryStatus() == kStatusRunning) {
            if (!worker)
                return 3;
            // A refused worker start returns 1 and leaves 512 as the reason, while other exports
            // return 3 and leave the error code alone.
            old::setErrCode(512, 0);
            return 1;
        }
        if (newgen::busy())
            return 3;
        if (!detectForExport()) {
            // The old status record is only marked when the library is in the old mode after the
            // failed detection.
            if (worker && !newGeneration())
                old::setErrCode(kErrNoLink, 1);
            return 1;
        }
        // The mode is tested after detection, not before, since the device found may belong to the
        // other generation than the last one.
        if (!newGeneration())
            return oldOperation();
        return newOperation();
    });
}

} // namespace

AQ_LINK_EXPORT uint16_t Receive_Byte(uint8_t *byte)
{
    if (!newGeneration())
        return guarded<uint16_t>(1, [&] { return old::ex::receiveByte(byte); });
    // Raw byte input belongs to the old generation; the new one reads no
    // byte and says so (1: none available) instead of claiming one arrived.
    return 1;
}

// Here 0 means failure, both for the new generation and after an exception, unlike most exports,
// where 0 is success.
AQ_LINK_EXPORT uint16_t Send_Byte(uint8_t byte)
{
    if (!newGeneration())
        return guarded<uint16_t>(0, [&] { return old::sendByte(byte); });
    return 0;  // not written
}

// The new generation returns 1 for an open link and 0 for a failure, so callers must not test this
// result as they test the transfer exports.
AQ_LINK_EXPORT uint32_t ComInit(uint16_t port, uint32_t rate)
{
    return guarded<uint32_t>(0, [&]() -> uint32_t {
        if (!newGeneration())
            return old::comInit(port, rate);
        return openLink(port, rate) ? 1 : 0;
    });
}

// For the new generation the answer is 1 whether or not a link was open before.
AQ_LINK_EXPORT uint32_t ComRelease(void)
{
    return guarded<uint32_t>(1, [] {
        if (!newGeneration())
            return old::comRelease();
        closeLink();
        return 1u;
    });
}

AQ_LINK_EXPORT uint32_t IsComInited(void)
{
    if (!newGeneration())
        return old::isComInited();
    return lib().link.opened.load() ? 1 : 0;
}

// A null pointer is accepted only with length 0. A bad argument or a closed link stores
// kErrArgument, a transfer that fails stores kErrSend, so GetErrorMsg() can tell them apart
// although both return 1.
AQ_LINK_EXPORT uint32_t Send_Data(uint8_t *data, uint32_t length)
{
    return guarded<uint32_t>(1, [&]() -> uint32_t {
        if (!newGeneration())
            return old::ex::sendData(data, length);
        if ((!data && length) || !lib().link.opened.load()) {
            lib().link.error.store(kErrArgument);
            return 1;
        }
        uint32_t done = 0;
        // Both tests are needed: success counts only when the transport also reports every byte as
        // done.
        if (transport().sendMemory(data, length, &done, nullptr) && done == length)
            return 0;
        lib().link.error.store(kErrSend);
        return 1;
    });
}

AQ_LINK_EXPORT uint32_t Receive_Data(uint8_t *buffer, uint32_t length, uint32_t *count)
{
    if (!newGeneration())
        return guarded<uint32_t>(1, [&] { return old::ex::receiveData(buffer, length, count); });
    // Cleared so that a caller that ignores the result does not use an old count.
    if (count)
        *count = 0;
    return 1;  // the new generation receives nothing here; never a false success
}

// The new generation ignores both times and still answers 0.
AQ_LINK_EXPORT uint32_t HcSetExitTime(uint32_t first, uint32_t next)
{
    if (!newGeneration())
        return old::setExitTime(first, next);
    return 0;
}

// Looks a code up in the message table of the current generation and copies its text out. If the
// code is unknown or text is null, nothing is written: the new generation then returns 1, the old
// one 0, the same value as for success.
AQ_LINK_EXPORT uint32_t GetErrorMsg(uint32_t code, char *text)
{
    return guarded<uint32_t>(1, [&]() -> uint32_t {
        Library &l = lib();
        bool fresh = newGeneration();
        // This special code asks for the text of the last stored error instead of a given one.
        if (code == HCLINK_LAST_ERROR)
            code = fresh ? l.link.error.load() : l.oldError.load();
        std::string message;
        bool found;
        {
            // The text is copied into message under the lock, so the conversion below runs without
            // holding up other users of the tables.
            std::lock_guard lock(l.tableLock);
            found = (fresh ? l.newTable : l.oldTable).errorText(code, &message);
        }
        if (!found || !text)
            return fresh ? 1 : 0;
        // The caller's buffer must have room for HCLINK_MSG_SIZE bytes; longer texts are cut.
        lk::copyTextCut(text, HCLINK_MSG_SIZE, message, lk::TextEncoding::Utf8);
        return 0;
    });
}

// The new generation works with the long record, so the entry is read into a local one and
// shortened for the caller only on success. A null entry is passed on as null, which leaves the
// decision to firstEntry().
AQ_LINK_EXPORT uint32_t GetHcFileInfo(uint32_t, uint32_t, const char *pattern, HcFileInfo *entry)
{
    return deviceCall("GetHcFileInfo", [&]() -> uint32_t {
        HcFileInfoEx e{};
        uint32_t r = newgen::firstEntry(pattern, entry ? &e : nullptr);
        if (r == 0)
            newgen::shortEntry(e, entry);
        return r;
    }, [&] { return old::ex::getFileInfo(pattern, entry); });
}

// Continues a search and therefore does not go through deviceCall(): no new detection runs between
// two entries. The mode is the one left by the call that began the search.
AQ_LINK_EXPORT uint32_t GetHcNextFileInfo(uint32_t, uint32_t, HcFileInfo *entry)
{
    return guarded<uint32_t>(1, [&]() -> uint32_t {
        if (!newGeneration())
            return old::ex::getNextFileInfo(entry);
        HcFileInfoEx e{};
        uint32_t r = newgen::nextEntry(entry ? &e : nullptr);
        if (r == 0)
            newgen::shortEntry(e, entry);
        return r;
    });
}

AQ_LINK_EXPORT uint32_t GetHcDirInfo(uint32_t, uint32_t, const char *pattern, const char *listFile, uint32_t *count,
                                     uint32_t *totalSize, uint32_t namesOnly)
{
    // Both totals are cleared before deviceCall(), so they read 0 even when the library is busy or
    // no device is found.
    if (count)
        *count = 0;
    if (totalSize)
        *totalSize = 0;
    return deviceCall("GetHcDirInfo",
                      [&] { return newgen::listToFile(pattern, listFile, count, totalSize, namesOnly); },
                      [&] { return old::ex::getDirInfo(pattern, listFile, count, totalSize, namesOnly); });
}

// The mode argument reaches only the old generation; the new one decides by overwrite alone.
AQ_LINK_EXPORT uint32_t SendFileToHc(uint32_t, uint32_t, const char *hcName, const char *pcPath, uint32_t mode, uint32_t overwrite)
{
    return deviceCall("SendFileToHc", [&] { return newgen::sendFile(hcName, pcPath, overwrite); },
                      [&] { return old::ex::sendFile(hcName, pcPath, mode, overwrite); });
}

// Runs the whole transfer inside the call, while thrdGetHcFile() hands the same arguments to a
// worker.
AQ_LINK_EXPORT uint32_t GetHcFile(uint32_t, uint32_t, const char *hcName, const char *pcPath, uint32_t overwrite)
{
    return deviceCall("GetHcFile", [&] { return newgen::receiveFile(hcName, pcPath, overwrite); },
                      [&] { return old::ex::getFile(hcName, pcPath, overwrite); });
}

// The ask value is handed on unchanged, so each generation decides for itself whether to put a
// question to the user.
AQ_LINK_EXPORT uint32_t DelHcFile(uint32_t, uint32_t, const char *name, uint32_t ask)
{
    return deviceCall("DelHcFile", [&] { return newgen::deleteFile(name, ask); },
                      [&] { return old::ex::delFile(name, ask); });
}

AQ_LINK_EXPORT uint32_t SetHcDateTime(uint32_t, uint32_t, HcDate *date, HcTime *time)
{
    return deviceCall("SetHcDateTime", [&] { return newgen::setClock(date, time); },
                      [&] { return old::ex::setClock(date, time); });
}

// The last argument marks a worker start: if an old worker is running, this call returns 1 with
// code 512, where SendFileToHc() would return 3. A failed detection in old mode is also written to
// the status record, so a caller that only polls the status sees it.
AQ_LINK_EXPORT uint32_t thrdSendFileToHc(uint32_t, uint32_t, const char *hcName, const char *pcPath, uint32_t mode, uint32_t overwrite)
{
    return deviceCall("thrdSendFileToHc", [&] { return newgen::startWorker(newgen::WorkerJob::SendFile, hcName, pcPath, overwrite); },
                      [&] { return old::ex::threadSend(hcName, pcPath, mode, overwrite); }, true);
}

// Marked as a worker start like thrdSendFileToHc(), with the same refusals.
AQ_LINK_EXPORT uint32_t thrdGetHcFile(uint32_t, uint32_t, const char *hcName, const char *pcPath, uint32_t overwrite)
{
    return deviceCall("thrdGetHcFile", [&] { return newgen::startWorker(newgen::WorkerJob::ReceiveFile, hcName, pcPath, overwrite); },
                      [&] { return old::ex::threadGet(hcName, pcPath, overwrite); }, true);
}

AQ_LINK_EXPORT uint32_t thrdQueryStatus(void)
{
    if (!newGeneration())
        return old::queryStatus();
    Library &l = lib();
    // The running flag comes first: while it is set, the stored status may still be that of an
    // earlier run.
    return l.link.running.load() ? kStatusRunning : l.link.status.load();
}

// The new generation has no current file name to offer, so callers must be ready for null.
AQ_LINK_EXPORT char *thrdQueryCurFile(void)
{
    if (!newGeneration())
        return old::queryCurFile();
    return nullptr;
}

AQ_LINK_EXPORT uint32_t thrdQueryPercent(void)
{
    if (!newGeneration())
        return old::queryPercent();
    Library &l = lib();
    uint32_t p = transport().percent();
    // The value is also kept in the link record, so it stays there after the transport moves on to
    // another transfer.
    l.link.percent.store(p);
    return p;
}

// Only the old generation has this second percentage; the new one answers 0 at any time, so 0 does
// not mean that nothing has moved.
AQ_LINK_EXPORT uint32_t thrdQueryPercent_Ex(void)
{
    if (!newGeneration())
        return old::queryPercentEx();
    return 0;
}

AQ_LINK_EXPORT uint32_t thrdQueryStatusEx(ThrdStatus *record)
{
    if (!newGeneration())
        return guarded<uint32_t>(0, [&] { return old::queryStatusEx(record); });
    // The status record belongs to the old generation; the new one has none
    // to copy and says so rather than claim a copy it did not make.
    return 1;
}

// For the new generation mode is ignored and 0 is returned without a check that the work has
// ended; thrdQueryStatus() tells when it has.
AQ_LINK_EXPORT uint32_t thrdStop(uint32_t mode)
{
    if (!newGeneration())
        return old::stop(mode);
    // The request is set before the transfer is aborted, so that code which resumes after the
    // abort can already see it.
    newgen::requestStop();
    transport().setAbort();
    return 0;
}

AQ_LINK_EXPORT uint32_t thrdQueryTime(void)
{
    if (!newGeneration())
        return old::queryTime();
    return 0;
}

// Both outputs, the text file and the record, are handed to either generation as given.
AQ_LINK_EXPORT uint32_t GetHcSysInfo(uint32_t, uint32_t, const char *textFile, HcSysInfo *record)
{
    return deviceCall("GetHcSysInfo", [&] { return newgen::systemInfo(textFile, record); },
                      [&] { return old::ex::sysInfo(textFile, record); });
}

AQ_LINK_EXPORT uint32_t HcShowInfo(uint32_t, uint32_t, const char *text)
{
    return deviceCall("HcShowInfo", [&] { return newgen::showText(text); },
                      [&] { return old::ex::showInfo(text); });
}

AQ_LINK_EXPORT uint32_t HcMakeDir(uint32_t, uint32_t, const char *path)
{
    return deviceCall("HcMakeDir", [&] { return newgen::makeFolder(path); },
                      [&] { return old::ex::makeDir(path); });
}

AQ_LINK_EXPORT uint32_t HcDelDir(uint32_t, uint32_t, const char *path)
{
    return deviceCall("HcDelDir", [&] { return newgen::deleteFolder(path); },
                      [&] { return old::ex::delDir(path); });
}

AQ_LINK_EXPORT uint32_t HcSetDir(uint32_t, uint32_t, const char *path)
{
    return deviceCall("HcSetDir", [&] { return newgen::setFolder(path); },
                      [&] { return old::ex::setDir(path); });
}

// On the new generation the caller's buffer must hold newgen::kCurDirSize bytes; the old one is
// given no size at all.
AQ_LINK_EXPORT uint32_t HcGetCurDir(uint32_t, uint32_t, char *path)
{
    return deviceCall("HcGetCurDir", [&] { return newgen::currentFolder(path, newgen::kCurDirSize); },
                      [&] { return old::ex::getCurDir(path); });
}

// 0xFFFFFFFF is the answer after an exception, so it must not be read as a version.
AQ_LINK_EXPORT uint32_t GetDllVer(void)
{
    return guarded<uint32_t>(0xFFFFFFFFu, [] { return dllVersionGuard(nullptr, false); });
}

// Detection runs first, so a new-generation device gets the refusal even if the library was in old
// mode before.
AQ_LINK_EXPORT uint32_t HcRescue(uint32_t, uint32_t, const char *mapFile)
{
    // Data rescue is an old-generation service: no false "started".
    return deviceCall("HcRescue", [] { return notSupported("HcRescue"); },
                      [&] { return old::ex::startRescue(mapFile); }, true);
}

// In spite of its prefix this is not marked as a worker start: a running old worker makes it
// return 3 and sets no error code.
AQ_LINK_EXPORT uint32_t thrdGetHcNum(uint32_t, uint32_t, char *number)
{
    return deviceCall("thrdGetHcNum", [&] { return newgen::machineNumber(number); },
                      [&] { return old::ex::machineNumber(number); });
}

// Only the new generation checks the manifest here, before its worker starts, so a bad one fails
// within the call and not later in the status.
AQ_LINK_EXPORT uint32_t thrdSendMifToHc(uint32_t, uint32_t, const char *manifest, uint32_t mode, uint32_t overwrite)
{
    return deviceCall("thrdSendMifToHc", [&]() -> uint32_t {
        std::string caption;
        {
            // The caption is copied under the lock, which is released before checkManifest() and
            // the worker start.
            std::lock_guard lock(lib().tableLock);
            caption = lib().newTable.prompt("msg09");
        }
        // A null manifest is checked as an empty path, because a string cannot be built from null.
        if (!checkManifest(manifest ? manifest : "", caption)) {
            finishFailed(kErrMif);
            return 1;
        }
        return newgen::startWorker(newgen::WorkerJob::SendManifest, nullptr, manifest, overwrite);
    }, [&] { return old::ex::threadSendManifest(manifest, mode, overwrite); }, true);
}

// The manifest name belongs to the handheld side, so it takes the place of the handheld name and
// the local path stays null.
AQ_LINK_EXPORT uint32_t thrdGetHcMif(uint32_t, uint32_t, const char *hcManifest, uint32_t overwrite)
{
    return deviceCall("thrdGetHcMif", [&] { return newgen::startWorker(newgen::WorkerJob::ReceiveManifest, hcManifest, nullptr, overwrite); },
                      [&] { return old::ex::threadGetManifest(hcManifest, overwrite); }, true);
}

// Runs within the call and is not a worker start, so a running transfer of either generation makes
// it return 3.
AQ_LINK_EXPORT uint32_t DelHcMif(uint32_t, uint32_t, const char *hcManifest, uint32_t ask)
{
    return deviceCall("DelHcMif", [&] { return newgen::deleteManifest(hcManifest, ask); },
                      [&] { return old::ex::deleteManifest(hcManifest, ask); });
}

AQ_LINK_EXPORT uint32_t GetLastErrCode(void)
{
    if (!newGeneration())
        return old::lastErrCode();
    return newGeneration() ? lib().link.error.load() : lib().oldError.load();
}

// Reads the message tables in again. guarded() needs a result type, hence the dummy 0; an
// exception is only traced, as the export returns nothing.
AQ_LINK_EXPORT void ConvertLanguage(void)
{
    guarded<int>(0, [] {
        loadMessages();
        return 0;
    });
}

// Differs from GetDllVer() in handing on the window and a true flag.
AQ_LINK_EXPORT uint32_t GetDllVer_Ex(void *window)
{
    return guarded<uint32_t>(0xFFFFFFFFu, [&] { return dllVersionGuard(window, true); });
}

// Turns detect()'s true into 0. It does not report the generation, for which
// AdPortAndRateAndMode() exists.
AQ_LINK_EXPORT uint32_t AdPortAndRate(uint32_t *port, uint32_t *rate)
{
    return guarded<uint32_t>(1, [&]() -> uint32_t { return detect(port, rate, nullptr) ? 0 : 1; });
}

AQ_LINK_EXPORT uint32_t GetHcDateTime(uint32_t, uint32_t, char *text)
{
    return deviceCall("GetHcDateTime", [&] { return newgen::readClock(text); },
                      [&] { return old::ex::readClock(text); });
}

// Sends a command without data; the third argument is ignored. On the new generation 0 means that
// the packet went out and, for commands with a reply, that the reply echoed it. The reply's status
// byte is dropped.
AQ_LINK_EXPORT uint32_t SendCmd(uint8_t command, uint8_t subcommand, uint8_t)
{
    return guarded<uint32_t>(1, [&]() -> uint32_t {
        if (!newGeneration())
            return old::ex::command(command, subcommand);
        // A closed link returns 1 without storing an error, so the last error still belongs to an
        // earlier call.
        if (!lib().link.opened.load())
            return 1;
        if (sendCommand(command, subcommand, nullptr, 0, nullptr, nullptr))
            return 0;
        lib().link.error.store(kErrCommand);
        return 1;
    });
}

// Does not detect a device first: the current mode alone picks the branch. For the new generation
// the result is 3 while a transfer runs, else 1.
AQ_LINK_EXPORT uint32_t SendCmdUsb(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    if (!newGeneration())
        return guarded<uint32_t>(1, [&] { return old::ex::commandUsb(a, b, c, d); });
    return guarded<uint32_t>(1, [] { return notSupported("SendCmdUsb"); });
}

// The counter exists for the old generation only; 0 from the new one says nothing about updates.
AQ_LINK_EXPORT uint32_t Get_Update_Count(uint8_t which)
{
    if (!newGeneration())
        return old::getUpdateCount(which);
    return 0;
}

// The generation is known only after detection, so the device is contacted even when the answer is
// that formatting is not supported.
AQ_LINK_EXPORT uint32_t FormatHcDisk(uint32_t, uint32_t)
{
    return deviceCall("FormatHcDisk", [] { return notSupported("FormatHcDisk"); }, [] { return old::ex::format(); });
}

// Like FormatHcDisk(), the reset is carried out for the old generation alone.
AQ_LINK_EXPORT uint32_t ResetHc(uint32_t, uint32_t)
{
    return deviceCall("ResetHc", [] { return notSupported("ResetHc"); }, [] { return old::ex::reset(); });
}

AQ_LINK_EXPORT uint32_t GetMessUsb(uint32_t, uint32_t, const char *file)
{
    return deviceCall("GetMessUsb", [] { return notSupported("GetMessUsb"); }, [&] { return old::ex::getMessageUsb(file); });
}

// Three answers on the new generation: 0 when the test command got through, 1 when it failed, 2
// when no link is open. Callers that test only for 1 would miss the closed link.
AQ_LINK_EXPORT uint32_t TestHcLink(void)
{
    return guarded<uint32_t>(1, []() -> uint32_t {
        if (!newGeneration())
            return old::ex::linkTest();
        if (!lib().link.opened.load())
            return 2;
        return linkTest() ? 0 : 1;
    });
}

// As AdPortAndRate(), but also reports the generation through the third pointer.
AQ_LINK_EXPORT uint32_t AdPortAndRateAndMode(uint32_t *port, uint32_t *rate, uint8_t *generation)
{
    return guarded<uint32_t>(1, [&]() -> uint32_t { return detect(port, rate, generation) ? 0 : 1; });
}

// Uses the caller's long record directly, without the shortening step of GetHcFileInfo().
AQ_LINK_EXPORT uint32_t GetHcFileInfoEx(uint32_t, uint32_t, const char *pattern, HcFileInfoEx *entry)
{
    return deviceCall("GetHcFileInfoEx", [&] { return newgen::firstEntry(pattern, entry); },
                      [&] { return old::ex::getFileInfoEx(pattern, entry); });
}

// Goes on with the search without detecting again, as GetHcNextFileInfo() does; both advance
// through the same nextEntry(), so mixing them continues one search.
AQ_LINK_EXPORT uint32_t GetHcNextFileInfoEx(uint32_t, uint32_t, HcFileInfoEx *entry)
{
    return guarded<uint32_t>(1, [&]() -> uint32_t {
        if (!newGeneration())
            return old::ex::getNextFileInfoEx(entry);
        return newgen::nextEntry(entry);
    });
}

// Takes the name of a file that holds the message, not the message text.
AQ_LINK_EXPORT uint32_t SendMsgToHc(uint32_t, uint32_t, const char *messageFile)
{
    return deviceCall("SendMsgToHc", [&] { return newgen::sendMessage(messageFile); },
                      [&] { return old::ex::sendMessage(messageFile); });
}

AQ_LINK_EXPORT uint32_t GetHcMsg(uint32_t, uint32_t, const char *messageFile)
{
    return deviceCall("GetHcMsg", [&] { return newgen::receiveMessage(messageFile); },
                      [&] { return old::ex::getMessage(messageFile); });
}

// The callback runs on the thread that shows the box. A box already being shown may still use the
// former callback and context after a change, so the context must outlive such a call.
AQ_LINK_EXPORT void hclink_set_message_hook(hclink_message_fn callback, void *context)
{
    lk::messageHook().setCallback(callback, context);
}

AQ_LINK_EXPORT void hclink_set_restore_hook(hclink_restore_fn callback, void *context)
{
    setRestoreHook(callback, context);
}

// The records' sizes are part of the interface.
static_assert(sizeof(HcFileInfo) == 22);
// An odd size such as 41 is possible only if the record has no alignment above one byte, so a
// change in packing stops the build here and does not shift fields for callers.
static_assert(sizeof(HcFileInfoEx) == 41);
static_assert(sizeof(HcSysInfo) == 129);
static_assert(sizeof(ThrdStatus) == 548);
static_assert(sizeof(HcDate) == 4);
static_assert(sizeof(HcTime) == 3);
