#pragma once
// The new generation's operations (command packets over the opened port) and
// its worker. The exports run detection first and then call these; each one
// claims the status word itself and leaves it at 0 or at 0x8000 with the
// error code of the failing step. Results: 0 success, 1 failure, 2 nothing
// found (entries), 3 busy.

#include "links/hclink/hclink.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace aq::hclink::newgen {

/** Size of the file entry the handheld answers to 'P' 14 and 'P' 15. */
inline constexpr size_t kEntrySize = 56;
/** Bytes HcGetCurDir writes at most (63 characters, the appended '/', the terminator). */
inline constexpr size_t kCurDirSize = 65;

/** Whether an operation or a worker runs now (a device export answers 3 then). */
bool busy();

/** Decodes a 56-byte entry (name filled as fillRecordName says); false for the end flag (record untouched). */
bool decodeEntry(const uint8_t raw[kEntrySize], HcFileInfoEx *entry);
/** The long entry cut down to the short record of ordinal 10. */
void shortEntry(const HcFileInfoEx &in, HcFileInfo *out);

uint32_t firstEntry(const char *pattern, HcFileInfoEx *entry);
uint32_t nextEntry(HcFileInfoEx *entry);
uint32_t listToFile(const char *pattern, const char *listFile, uint32_t *count, uint32_t *total, uint32_t namesOnly);
/**
 * Names, paths and texts are UTF-8 here and GBK on the wire; file contents
 * and messages are bytes. Writes at most @p size bytes (terminator included).
 */
uint32_t currentFolder(char *out, size_t size);
uint32_t setFolder(const char *path);
uint32_t deleteFolder(const char *path);
uint32_t makeFolder(const char *path);
uint32_t sendFile(const char *hcName, const char *pcPath, uint32_t overwrite);
uint32_t receiveFile(const char *hcName, const char *pcPath, uint32_t overwrite);
uint32_t deleteFile(const char *name, uint32_t ask);
uint32_t readClock(char *out);
uint32_t setClock(const HcDate *date, const HcTime *time);
/** The 19-character clock text of a local time (the PC clock's own four-digit year). */
std::string clockText(const std::tm &local);
uint32_t systemInfo(const char *textFile, HcSysInfo *record);
uint32_t showText(const char *text);
uint32_t sendMessage(const char *messageFile);
uint32_t receiveMessage(const char *messageFile);
uint32_t machineNumber(char *out);

// Manifests (Workers.cpp).
uint32_t sendManifest(const char *manifestPath, uint32_t overwrite);
uint32_t receiveManifest(const char *hcManifest, uint32_t overwrite);
uint32_t deleteManifest(const char *hcManifest, uint32_t ask);

// The worker (Workers.cpp).
enum class WorkerJob { SendFile, ReceiveFile, SendManifest, ReceiveManifest };
/** Claims the running flag and starts the job: 0 started, 1 failed (error 43), 3 busy. */
uint32_t startWorker(WorkerJob job, const char *hcName, const char *pcPath, uint32_t flag);
/** Waits (bounded, in real milliseconds) until no worker runs; false on time-out. */
bool waitForWorker(uint32_t ms);
/** Tests: make the next worker start fail as if the platform had no thread for it. */
void failNextWorkerStart();
/**
 * thrdStop: asks the running worker to stop. The engine's own abort flag
 * covers the block transfer under way; this one also stops a worker that is
 * between its transfers (before a file's data, between a manifest's files).
 */
void requestStop();
/** Whether the running worker was asked to stop. */
bool stopRequested();
/** At unload: stops a running worker's transfer and waits (bounded) for it to end. */
void endWorkerForUnload();

} // namespace aq::hclink::newgen
