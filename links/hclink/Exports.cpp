// The C exports of hclink: argument checks, the generation dispatch and the
// mapping of internal results to the library's codes. No exception leaves
// an export.
#include "links/hclink/hclink.h"

#include "links/common/Export.h"
#include "links/common/Gbk.h"
#include "links/common/MessageHook.h"
#include "links/common/Trace.h"
#include "links/hclink/internal.h"

#include <cstring>

using namespace aq::hclink;
namespace lk = aq::link;

namespace {

bool newGeneration()
{
    return lib().linkMode.load() >= 3;
}

// An operation this build does not carry yet: nothing is done, and the
// caller hears a failure with its own code rather than a false success.
uint32_t notSupported(const char *name)
{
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

} // namespace

AQ_LINK_EXPORT uint16_t Receive_Byte(uint8_t *)
{
    // Raw byte input belongs to the old generation; the new one reads no
    // byte and says so (1: none available) instead of claiming one arrived.
    return 1;
}

AQ_LINK_EXPORT uint16_t Send_Byte(uint8_t)
{
    return 0;  // not written
}

AQ_LINK_EXPORT uint32_t ComInit(uint16_t port, uint32_t rate)
{
    return guarded<uint32_t>(0, [&]() -> uint32_t {
        if (!newGeneration())
            return 0xFFFFFFFFu;
        return openLink(port, rate) ? 1 : 0;
    });
}

AQ_LINK_EXPORT uint32_t ComRelease(void)
{
    return guarded<uint32_t>(1, [] {
        closeLink();
        return 1u;
    });
}

AQ_LINK_EXPORT uint32_t IsComInited(void)
{
    return lib().link.opened.load() ? 1 : 0;
}

AQ_LINK_EXPORT uint32_t Send_Data(uint8_t *data, uint32_t length)
{
    return guarded<uint32_t>(1, [&]() -> uint32_t {
        if (!newGeneration())
            return notSupported("Send_Data");
        if ((!data && length) || !lib().link.opened.load()) {
            lib().link.error.store(kErrArgument);
            return 1;
        }
        uint32_t done = 0;
        if (transport().sendMemory(data, length, &done, nullptr) && done == length)
            return 0;
        lib().link.error.store(kErrSend);
        return 1;
    });
}

AQ_LINK_EXPORT uint32_t Receive_Data(uint8_t *, uint32_t, uint32_t *count)
{
    if (count)
        *count = 0;
    return 1;  // the new generation receives nothing here; never a false success
}

AQ_LINK_EXPORT uint32_t HcSetExitTime(uint32_t, uint32_t)
{
    return 0;
}

AQ_LINK_EXPORT uint32_t GetErrorMsg(uint32_t code, char *text)
{
    return guarded<uint32_t>(1, [&]() -> uint32_t {
        Library &l = lib();
        bool fresh = newGeneration();
        if (code == HCLINK_LAST_ERROR)
            code = fresh ? l.link.error.load() : l.oldError.load();
        std::string message;
        bool found;
        {
            std::lock_guard lock(l.tableLock);
            found = (fresh ? l.newTable : l.oldTable).errorText(code, &message);
        }
        if (!found || !text)
            return fresh ? 1 : 0;
        lk::copyTextCut(text, HCLINK_MSG_SIZE, message, lk::TextEncoding::Utf8);
        return 0;
    });
}

AQ_LINK_EXPORT uint32_t GetHcFileInfo(uint32_t, uint32_t, const char *, HcFileInfo *)
{
    return guarded<uint32_t>(1, [] { return notSupported("GetHcFileInfo"); });
}

AQ_LINK_EXPORT uint32_t GetHcNextFileInfo(uint32_t, uint32_t, HcFileInfo *)
{
    return guarded<uint32_t>(1, [] { return notSupported("GetHcNextFileInfo"); });
}

AQ_LINK_EXPORT uint32_t GetHcDirInfo(uint32_t, uint32_t, const char *, const char *, uint32_t *count,
                                     uint32_t *totalSize, uint32_t)
{
    if (count)
        *count = 0;
    if (totalSize)
        *totalSize = 0;
    return guarded<uint32_t>(1, [] { return notSupported("GetHcDirInfo"); });
}

AQ_LINK_EXPORT uint32_t SendFileToHc(uint32_t, uint32_t, const char *, const char *, uint32_t, uint32_t)
{
    return guarded<uint32_t>(1, [] { return notSupported("SendFileToHc"); });
}

AQ_LINK_EXPORT uint32_t GetHcFile(uint32_t, uint32_t, const char *, const char *, uint32_t)
{
    return guarded<uint32_t>(1, [] { return notSupported("GetHcFile"); });
}

AQ_LINK_EXPORT uint32_t DelHcFile(uint32_t, uint32_t, const char *, uint32_t)
{
    return guarded<uint32_t>(1, [] { return notSupported("DelHcFile"); });
}

AQ_LINK_EXPORT uint32_t SetHcDateTime(uint32_t, uint32_t, HcDate *, HcTime *)
{
    return guarded<uint32_t>(1, [] { return notSupported("SetHcDateTime"); });
}

AQ_LINK_EXPORT uint32_t thrdSendFileToHc(uint32_t, uint32_t, const char *, const char *, uint32_t, uint32_t)
{
    return guarded<uint32_t>(1, [] { return notSupported("thrdSendFileToHc"); });
}

AQ_LINK_EXPORT uint32_t thrdGetHcFile(uint32_t, uint32_t, const char *, const char *, uint32_t)
{
    return guarded<uint32_t>(1, [] { return notSupported("thrdGetHcFile"); });
}

AQ_LINK_EXPORT uint32_t thrdQueryStatus(void)
{
    Library &l = lib();
    return l.link.running.load() ? kStatusRunning : l.link.status.load();
}

AQ_LINK_EXPORT char *thrdQueryCurFile(void)
{
    return nullptr;
}

AQ_LINK_EXPORT uint32_t thrdQueryPercent(void)
{
    Library &l = lib();
    uint32_t p = transport().percent();
    l.link.percent.store(p);
    return p;
}

AQ_LINK_EXPORT uint32_t thrdQueryPercent_Ex(void)
{
    return 0;
}

AQ_LINK_EXPORT uint32_t thrdQueryStatusEx(ThrdStatus *)
{
    return 0;
}

AQ_LINK_EXPORT uint32_t thrdStop(uint32_t)
{
    transport().setAbort();
    return 0;
}

AQ_LINK_EXPORT uint32_t thrdQueryTime(void)
{
    return 0;
}

AQ_LINK_EXPORT uint32_t GetHcSysInfo(uint32_t, uint32_t, const char *, HcSysInfo *)
{
    return guarded<uint32_t>(1, [] { return notSupported("GetHcSysInfo"); });
}

AQ_LINK_EXPORT uint32_t HcShowInfo(uint32_t, uint32_t, const char *)
{
    return guarded<uint32_t>(1, [] { return notSupported("HcShowInfo"); });
}

AQ_LINK_EXPORT uint32_t HcMakeDir(uint32_t, uint32_t, const char *)
{
    return guarded<uint32_t>(1, [] { return notSupported("HcMakeDir"); });
}

AQ_LINK_EXPORT uint32_t HcDelDir(uint32_t, uint32_t, const char *)
{
    return guarded<uint32_t>(1, [] { return notSupported("HcDelDir"); });
}

AQ_LINK_EXPORT uint32_t HcSetDir(uint32_t, uint32_t, const char *)
{
    return guarded<uint32_t>(1, [] { return notSupported("HcSetDir"); });
}

AQ_LINK_EXPORT uint32_t HcGetCurDir(uint32_t, uint32_t, char *)
{
    return guarded<uint32_t>(1, [] { return notSupported("HcGetCurDir"); });
}

AQ_LINK_EXPORT uint32_t GetDllVer(void)
{
    return guarded<uint32_t>(0xFFFFFFFFu, [] { return dllVersionGuard(nullptr, false); });
}

AQ_LINK_EXPORT uint32_t HcRescue(uint32_t, uint32_t, const char *)
{
    // Data rescue is an old-generation service: no false "started".
    return guarded<uint32_t>(1, [] { return notSupported("HcRescue"); });
}

AQ_LINK_EXPORT uint32_t thrdGetHcNum(uint32_t, uint32_t, char *)
{
    return guarded<uint32_t>(1, [] { return notSupported("thrdGetHcNum"); });
}

AQ_LINK_EXPORT uint32_t thrdSendMifToHc(uint32_t, uint32_t, const char *, uint32_t, uint32_t)
{
    return guarded<uint32_t>(1, [] { return notSupported("thrdSendMifToHc"); });
}

AQ_LINK_EXPORT uint32_t thrdGetHcMif(uint32_t, uint32_t, const char *, uint32_t)
{
    return guarded<uint32_t>(1, [] { return notSupported("thrdGetHcMif"); });
}

AQ_LINK_EXPORT uint32_t DelHcMif(uint32_t, uint32_t, const char *, uint32_t)
{
    return guarded<uint32_t>(1, [] { return notSupported("DelHcMif"); });
}

AQ_LINK_EXPORT uint32_t GetLastErrCode(void)
{
    return newGeneration() ? lib().link.error.load() : lib().oldError.load();
}

AQ_LINK_EXPORT void ConvertLanguage(void)
{
    guarded<int>(0, [] {
        loadMessages();
        return 0;
    });
}

AQ_LINK_EXPORT uint32_t GetDllVer_Ex(void *window)
{
    return guarded<uint32_t>(0xFFFFFFFFu, [&] { return dllVersionGuard(window, true); });
}

AQ_LINK_EXPORT uint32_t AdPortAndRate(uint32_t *port, uint32_t *rate)
{
    return guarded<uint32_t>(1, [&]() -> uint32_t { return detect(port, rate, nullptr) ? 0 : 1; });
}

AQ_LINK_EXPORT uint32_t GetHcDateTime(uint32_t, uint32_t, char *)
{
    return guarded<uint32_t>(1, [] { return notSupported("GetHcDateTime"); });
}

AQ_LINK_EXPORT uint32_t SendCmd(uint8_t command, uint8_t subcommand, uint8_t)
{
    return guarded<uint32_t>(1, [&]() -> uint32_t {
        if (!newGeneration())
            return notSupported("SendCmd");
        if (!lib().link.opened.load())
            return 1;
        if (sendCommand(command, subcommand, nullptr, 0, nullptr, nullptr))
            return 0;
        lib().link.error.store(kErrCommand);
        return 1;
    });
}

AQ_LINK_EXPORT uint32_t SendCmdUsb(uint32_t, uint32_t, uint32_t, uint32_t)
{
    return guarded<uint32_t>(1, [] { return notSupported("SendCmdUsb"); });
}

AQ_LINK_EXPORT uint32_t Get_Update_Count(uint8_t)
{
    return 0;
}

AQ_LINK_EXPORT uint32_t FormatHcDisk(uint32_t, uint32_t)
{
    return guarded<uint32_t>(1, [] { return notSupported("FormatHcDisk"); });
}

AQ_LINK_EXPORT uint32_t ResetHc(uint32_t, uint32_t)
{
    return guarded<uint32_t>(1, [] { return notSupported("ResetHc"); });
}

AQ_LINK_EXPORT uint32_t GetMessUsb(uint32_t, uint32_t, const char *)
{
    return guarded<uint32_t>(1, [] { return notSupported("GetMessUsb"); });
}

AQ_LINK_EXPORT uint32_t TestHcLink(void)
{
    return guarded<uint32_t>(1, []() -> uint32_t {
        if (!lib().link.opened.load())
            return 2;
        return linkTest() ? 0 : 1;
    });
}

AQ_LINK_EXPORT uint32_t AdPortAndRateAndMode(uint32_t *port, uint32_t *rate, uint8_t *generation)
{
    return guarded<uint32_t>(1, [&]() -> uint32_t { return detect(port, rate, generation) ? 0 : 1; });
}

AQ_LINK_EXPORT uint32_t GetHcFileInfoEx(uint32_t, uint32_t, const char *, HcFileInfoEx *)
{
    return guarded<uint32_t>(1, [] { return notSupported("GetHcFileInfoEx"); });
}

AQ_LINK_EXPORT uint32_t GetHcNextFileInfoEx(uint32_t, uint32_t, HcFileInfoEx *)
{
    return guarded<uint32_t>(1, [] { return notSupported("GetHcNextFileInfoEx"); });
}

AQ_LINK_EXPORT uint32_t SendMsgToHc(uint32_t, uint32_t, const char *)
{
    return guarded<uint32_t>(1, [] { return notSupported("SendMsgToHc"); });
}

AQ_LINK_EXPORT uint32_t GetHcMsg(uint32_t, uint32_t, const char *)
{
    return guarded<uint32_t>(1, [] { return notSupported("GetHcMsg"); });
}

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
static_assert(sizeof(HcFileInfoEx) == 41);
static_assert(sizeof(HcSysInfo) == 129);
static_assert(sizeof(ThrdStatus) == 548);
static_assert(sizeof(HcDate) == 4);
static_assert(sizeof(HcTime) == 3);
