#pragma once
// The old generation's operations as the exports call them: port and rate
// are those detection found; results follow the library's export rules.

#include "links/hclink/hclink.h"

#include <cstdint>

namespace aq::hclink::old {

/** Ends a running worker and waits for it, then gives back the USB device (library unload). */
uint32_t stopForDetach();

// Non-detecting raw routines.
uint32_t comInit(uint16_t port, uint32_t rate);
uint32_t comRelease();
uint32_t isComInited();
uint16_t sendByte(uint8_t byte);
uint32_t setExitTime(uint32_t first, uint32_t next);
uint32_t getUpdateCount(uint8_t reset);
// Worker queries.
uint32_t queryStatus();
char *queryCurFile();
uint32_t queryPercent();
uint32_t queryPercentEx();
uint32_t queryStatusEx(ThrdStatus *out);
uint32_t stop(uint32_t mode);
uint32_t queryTime();
uint32_t lastErrCode();
/** The error code with the status 0x8000 when @p failed (a worker export whose detection failed). */
uint32_t setErrCode(uint16_t code, uint32_t failed);

namespace ex {

uint32_t getFileInfo(const char *pattern, HcFileInfo *entry);
uint32_t getNextFileInfo(HcFileInfo *entry);
uint32_t getFileInfoEx(const char *pattern, HcFileInfoEx *entry);
uint32_t getNextFileInfoEx(HcFileInfoEx *entry);
uint32_t getDirInfo(const char *pattern, const char *listFile, uint32_t *count, uint32_t *total, uint32_t namesOnly);
uint32_t sendFile(const char *hcName, const char *pcPath, uint32_t mode, uint32_t overwrite);
uint32_t getFile(const char *hcName, const char *pcPath, uint32_t overwrite);
uint32_t delFile(const char *name, uint32_t ask);
uint32_t setClock(const HcDate *date, const HcTime *time);
/** Writes at most 20 bytes (the clock text and its terminator). */
uint32_t readClock(char *text);
uint32_t sysInfo(const char *textFile, HcSysInfo *record);
uint32_t showInfo(const char *text);
uint32_t makeDir(const char *path);
uint32_t delDir(const char *path);
uint32_t setDir(const char *path);
/** Writes at most 65 bytes. */
uint32_t getCurDir(char *path);
/** Writes 10 bytes. */
uint32_t machineNumber(char *number);
uint32_t sendMessage(const char *messageFile);
uint32_t getMessage(const char *messageFile);
uint32_t getMessageUsb(const char *file);
uint32_t format();
uint32_t reset();
uint32_t threadSend(const char *hcName, const char *pcPath, uint32_t mode, uint32_t overwrite);
uint32_t threadGet(const char *hcName, const char *pcPath, uint32_t overwrite);
uint32_t threadSendManifest(const char *manifest, uint32_t mode, uint32_t overwrite);
uint32_t threadGetManifest(const char *hcManifest, uint32_t overwrite);
uint32_t deleteManifest(const char *hcManifest, uint32_t ask);
uint32_t startRescue(const char *mapFile);
uint32_t linkTest();
uint32_t command(uint8_t command, uint8_t sub);
uint32_t commandUsb(uint32_t command, uint32_t sub, uint32_t data, uint32_t length);
uint32_t receiveData(uint8_t *buffer, uint32_t length, uint32_t *count);
uint32_t sendData(const uint8_t *data, uint32_t length);
uint16_t receiveByte(uint8_t *byte);

} // namespace ex

} // namespace aq::hclink::old
