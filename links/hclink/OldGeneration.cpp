// The old protocol generation as the exports reach it: each call takes the
// port and rate that detection found, checks its caller's pointers and runs
// the operation.
#include "links/common/Trace.h"
#include "links/hclink/OldInternal.h"
#include "links/hclink/OldGeneration.h"

#include <cstring>

namespace aq::hclink::old::ex {

namespace {

// Loads the value anew on each call, so an operation works with what detection stored last and
// nothing is cached here. The same holds for the rate.
uint32_t port()
{
    return lib().linkPort.load();
}

uint32_t rate()
{
    return lib().linkRate.load();
}

// Leaves 40 as the old generation's error code but returns 1: setError hands back the code itself,
// and that value is dropped here so that the caller sees a plain failure.
uint32_t argumentError()
{
    setError(kOldErrArgument);
    return 1;
}

} // namespace

// The old:: qualifier matters: unqualified lookup would stop at this two-argument function in ex
// and never reach the four-argument operation. The pattern is passed on unchecked.
uint32_t getFileInfo(const char *pattern, HcFileInfo *entry)
{
    if (!entry)
        return argumentError();
    return old::getFileInfo(port(), rate(), pattern, entry);
}

uint32_t getNextFileInfo(HcFileInfo *entry)
{
    if (!entry)
        return argumentError();
    return old::getNextFileInfo(port(), rate(), entry);
}

uint32_t getFileInfoEx(const char *pattern, HcFileInfoEx *entry)
{
    if (!entry)
        return argumentError();
    // The operations know only the short entry, so it is read into a local one and converted. On
    // failure the conversion is skipped and the caller's entry keeps its former contents.
    HcFileInfo info{};
    uint32_t r = old::getFileInfo(port(), rate(), pattern, &info);
    if (r == 0)
        toInfoEx(info, entry);
    return r;
}

uint32_t getNextFileInfoEx(HcFileInfoEx *entry)
{
    if (!entry)
        return argumentError();
    HcFileInfo info{};
    uint32_t r = old::getNextFileInfo(port(), rate(), &info);
    if (r == 0)
        toInfoEx(info, entry);
    return r;
}

uint32_t getDirInfo(const char *pattern, const char *listFile, uint32_t *count, uint32_t *total, uint32_t namesOnly)
{
    // The operation gets two valid pointers even when the caller passes null for either. Both
    // values are copied out whatever the result, so a call that fails before counting reports
    // zeros.
    uint32_t c = 0, t = 0;
    uint32_t r = old::getDirInfo(port(), rate(), pattern, listFile, &c, &t, namesOnly);
    if (count)
        *count = c;
    if (total)
        *total = t;
    return r;
}

uint32_t sendFile(const char *hcName, const char *pcPath, uint32_t mode, uint32_t overwrite)
{
    return sendFileToHc(port(), rate(), hcName, pcPath, mode, overwrite);
}

uint32_t getFile(const char *hcName, const char *pcPath, uint32_t overwrite)
{
    return getHcFile(port(), rate(), hcName, pcPath, overwrite);
}

uint32_t delFile(const char *name, uint32_t ask)
{
    return delHcFile(port(), rate(), name, ask);
}

uint32_t setClock(const HcDate *date, const HcTime *time)
{
    return setHcDateTime(port(), rate(), date, time);
}

uint32_t readClock(char *text)
{
    return getHcDateTime(port(), rate(), text);
}

uint32_t sysInfo(const char *textFile, HcSysInfo *record)
{
    return getHcSysInfo(port(), rate(), textFile, record);
}

uint32_t showInfo(const char *text)
{
    return hcShowInfo(port(), rate(), text);
}

uint32_t makeDir(const char *path)
{
    return hcMakeDir(port(), rate(), path);
}

uint32_t delDir(const char *path)
{
    return hcDelDir(port(), rate(), path);
}

uint32_t setDir(const char *path)
{
    return hcSetDir(port(), rate(), path);
}

uint32_t getCurDir(char *path)
{
    if (!path)
        return argumentError();
    return hcGetCurDir(port(), rate(), path);
}

uint32_t machineNumber(char *number)
{
    // The query runs even when number is null. The copy does not depend on the result: if no
    // number was filled in, the caller's buffer is overwritten with ten zero bytes.
    char scratch[10] = {};
    uint32_t r = getHcNum(port(), rate(), scratch);
    // The caller's buffer holds the number and its terminator (10 bytes).
    if (number)
        std::memcpy(number, scratch, sizeof scratch);
    return r;
}

uint32_t sendMessage(const char *messageFile)
{
    // The first 48 bytes of the file, zero-padded.
    uint8_t message[48] = {};
    // A null name and a file that cannot be opened end alike, with code 21 and result 1, before
    // the link is touched.
    FILE *f = messageFile ? std::fopen(messageFile, "rb") : nullptr;
    if (!f) {
        setError(kOldErrNoFile);
        return 1;
    }
    // The count is not needed because 48 bytes are sent in every case: a 10-byte file goes out as
    // its 10 bytes and 38 zeros.
    size_t n = std::fread(message, 1, sizeof message, f);
    (void)n;
    std::fclose(f);
    return sendMsgToHc(port(), rate(), message, sizeof message);
}

uint32_t getMessage(const char *messageFile)
{
    return getHcMsg(port(), rate(), messageFile);
}

uint32_t getMessageUsb(const char *file)
{
    return getMessUsb(port(), rate(), file);
}

uint32_t format()
{
    return formatOrReset(port(), rate(), true);
}

uint32_t reset()
{
    return formatOrReset(port(), rate(), false);
}

uint32_t threadSend(const char *hcName, const char *pcPath, uint32_t mode, uint32_t overwrite)
{
    return thrdSendFile(port(), rate(), hcName, pcPath, mode, overwrite);
}

uint32_t threadGet(const char *hcName, const char *pcPath, uint32_t overwrite)
{
    return thrdGetFile(port(), rate(), hcName, pcPath, overwrite);
}

uint32_t threadSendManifest(const char *manifest, uint32_t mode, uint32_t overwrite)
{
    return thrdSendMif(port(), rate(), manifest, mode, overwrite);
}

uint32_t threadGetManifest(const char *hcManifest, uint32_t overwrite)
{
    return thrdGetMif(port(), rate(), hcManifest, overwrite);
}

uint32_t deleteManifest(const char *hcManifest, uint32_t ask)
{
    return delMif(port(), rate(), hcManifest, ask);
}

uint32_t startRescue(const char *mapFile)
{
    return rescue(port(), rate(), mapFile);
}

uint32_t linkTest()
{
    return testHcLink(port(), rate());
}

// Takes no port or rate, and leaves sendCmd's data and length at their defaults, so the command
// goes out without data.
uint32_t command(uint8_t command, uint8_t sub)
{
    return sendCmd(command, sub);
}

uint32_t commandUsb(uint32_t command, uint32_t sub, uint32_t data, uint32_t length)
{
    // A data pointer does not fit a 32-bit argument on this platform: only
    // command blocks without data can be sent through this export.
    if (data != 0 || length != 0)
        return argumentError();
    // The casts keep only the low 8 bits, so a command of 0x153 is sent as 0x53.
    return usbSendCommand(uint8_t(command), uint8_t(sub), nullptr, 0);
}

uint32_t receiveData(uint8_t *buffer, uint32_t length, uint32_t *count)
{
    uint32_t got = 0;
    // A null buffer is accepted with length 0. A refusal returns before count is written; after
    // this check count is set even when the transfer fails.
    if (!buffer && length)
        return argumentError();
    uint32_t r = old::receiveData(buffer, length, &got);
    if (count)
        *count = got;
    return r;
}

uint32_t sendData(const uint8_t *data, uint32_t length)
{
    if (!data && length)
        return argumentError();
    return old::sendData(data, length);
}

uint16_t receiveByte(uint8_t *byte)
{
    // Returns 1 without setting an error code, unlike the other pointer checks here.
    if (!byte)
        return 1;
    return old::receiveByte(byte);
}

} // namespace aq::hclink::old::ex

namespace aq::hclink::old {

uint32_t stopForDetach()
{
    OldState &s = state();
    // The flag must be up before the join, since waits such as pause end early on it; otherwise
    // unloading could last as long as the worker's whole job.
    s.abort.store(true);
    joinWorker();
    // Lowered only once the worker has ended, so it cannot miss the request, and later operations
    // do not start out aborted.
    s.abort.store(false);
    // Comes after the join because a running worker may still be using the USB pipes.
    releaseLibusbPipes();
    return 0;
}

} // namespace aq::hclink::old
