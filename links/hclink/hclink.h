#ifndef AQ_HCLINK_H
#define AQ_HCLINK_H
/**
 * @file hclink.h
 * hclink: the link library for Norvale handhelds (serial cable or USB).
 *
 * Overview
 * - Every export is a plain C function; strings are zero-terminated 8-bit
 *   texts, out-buffers belong to the caller and the library allocates
 *   nothing for the caller.
 * - Results of the device operations: 0 success; 1 failure (GetLastErrCode()
 *   says which, GetErrorMsg() gives its text); 2 nothing found where an export
 *   says so; 3 busy (another operation holds the status word or a worker
 *   runs; nothing was done). Exports this build does not carry yet return 1
 *   with error code HCLINK_ERR_NOT_SUPPORTED and leave the handheld alone.
 * - Protocol generations: LinkMode 3 is the new generation, 1 and 2 the old
 *   one; only link detection changes it. Device operations use the port and
 *   rate detection found and ignore the ones the caller passes.
 * - Ports: 0 is USB, 1 to 4 are COM1 to COM4. COM<n> is the device that the
 *   environment variable AQ_LINK_COM<n> names, else key COM<n> of section
 *   Ports of hclink.ini, else /dev/ttyS<n-1>.
 * - Settings: hclink.ini, section INFO (authority, autopak, adapttime,
 *   language) and message overrides in <language>_dllmsg. The file lives in
 *   the folder named by AQ_LINK_PROFILE_DIR, else beside the program. Texts
 *   (settings and messages) are UTF-8.
 * - Handheld names, patterns and paths are UTF-8; the library converts them
 *   to the handheld's GBK where they go on the wire (both generations). Text
 *   that is not UTF-8 goes to the handheld as it stands.
 * - Name fields the library fills (HcFileInfo, HcFileInfoEx, the records and
 *   name fields of GetHcDirInfo's list file, HcGetCurDir's folder) hold the
 *   UTF-8 form when it fits the field, else the handheld's own GBK bytes
 *   (which fit: the handheld's names are no longer than the fields). Either
 *   way, a name passed back unchanged names the same handheld file. To show
 *   a name: UTF-8 when it is valid UTF-8, else GBK. HcFileInfo keeps 12
 *   bytes: a longer new-generation name is cut there (between characters)
 *   and no longer names its file; use the Ex forms for such names.
 * - Time-outs are those of the handheld protocol; AQ_LINK_TIME_SCALE (a
 *   factor) scales every one of them (tests).
 * - Threads: exports may be called from any thread; one device operation
 *   at a time (the status word refuses a second one with 3). thrdStop may be
 *   called at any time from any thread.
 * - Tracing: AQ_LINK_TRACE=hclink (or 1) writes a trace to standard error
 *   or to the file AQ_LINK_TRACE_FILE.
 * - Message boxes and questions go through a hook (hclink_set_message_hook);
 *   without one the library runs headless: boxes are traced, questions are
 *   answered No (AQ_LINK_ANSWER=yes changes that).
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Status word values (thrdQueryStatus). */
#define HCLINK_STATUS_IDLE 0u
#define HCLINK_STATUS_RUNNING 1u
#define HCLINK_STATUS_FAILED 0x8000u

/** Error codes (GetLastErrCode). */
#define HCLINK_ERR_OK 0u
#define HCLINK_ERR_COMMAND 2u
#define HCLINK_ERR_USER_ABORT 5u
#define HCLINK_ERR_NO_LINK 10u
#define HCLINK_ERR_SEND 19u
#define HCLINK_ERR_NO_FILE 21u
#define HCLINK_ERR_OPEN_FILE 22u
#define HCLINK_ERR_NAME 27u
#define HCLINK_ERR_SPACE 33u
#define HCLINK_ERR_RECEIVE 36u
#define HCLINK_ERR_ARGUMENT 40u
#define HCLINK_ERR_FOLDER 41u
#define HCLINK_ERR_MIF 42u
#define HCLINK_ERR_THREAD 43u
/** This build does not carry the operation (yet); nothing was done. */
#define HCLINK_ERR_NOT_SUPPORTED 4096u
/** GetErrorMsg code that stands for the last error code. */
#define HCLINK_LAST_ERROR 65535u
/** Bytes HcGetCurDir writes at most (text, appended '/' and terminator). */
#define HCLINK_CURDIR_SIZE 65
/** Size of the text buffer GetErrorMsg writes (text and terminator). */
#define HCLINK_MSG_SIZE 50

#pragma pack(push, 1)
/** A handheld file entry, short form (22 bytes). */
typedef struct HcFileInfo {
    char name[13];
    uint32_t size;
    uint16_t date; /**< DOS date */
    uint16_t time; /**< DOS time */
    uint8_t attribute;
} HcFileInfo;

/** A handheld file entry, long form (41 bytes). */
typedef struct HcFileInfoEx {
    char name[32];
    uint32_t size;
    uint16_t date;
    uint16_t time;
    uint8_t attribute;
} HcFileInfoEx;

typedef struct HcDate {
    uint16_t year;
    uint8_t month;
    uint8_t day;
} HcDate;

typedef struct HcTime {
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
} HcTime;

/** System information record (129 bytes). */
typedef struct HcSysInfo {
    uint32_t diskTotal;
    uint32_t diskUsed;
    uint32_t diskFree;
    uint32_t reserved1;
    uint8_t bad;
    uint32_t memory;
    uint8_t reserved2[8];
    uint16_t year;
    uint8_t month, day, hour, minute, second;
    uint8_t reserved3;
    char id[9];
    char manufactureDate[11];
    char type[11];
    char flashModel[9];
    uint16_t hardwareVersion;
    char softwareVersion[32];
    uint8_t reserved4[17];
    uint8_t end;
} HcSysInfo;

/** The old generation's status record (548 bytes), copied out by thrdQueryStatusEx. */
typedef struct ThrdStatus {
    uint8_t bytes[548];
} ThrdStatus;
#pragma pack(pop)

/* Ordinal 1 to 55 (49 unused); the ordinal is the comment's number. */
uint16_t Receive_Byte(uint8_t *byte);                                     /* 1 */
uint16_t Send_Byte(uint8_t byte);                                         /* 2 */
uint32_t ComInit(uint16_t port, uint32_t rate);                           /* 3 */
uint32_t ComRelease(void);                                                /* 4 */
uint32_t IsComInited(void);                                               /* 5 */
uint32_t Send_Data(uint8_t *data, uint32_t length);                       /* 6 */
uint32_t Receive_Data(uint8_t *buffer, uint32_t length, uint32_t *count); /* 7 */
uint32_t HcSetExitTime(uint32_t first, uint32_t next);                    /* 8 */
/**
 * Copies the text of @p code (HCLINK_LAST_ERROR: of the last error) in the
 * current language into @p text, which must hold HCLINK_MSG_SIZE bytes.
 * @return 0 copied; 1 no text for that code or @p text null (buffer untouched).
 */
uint32_t GetErrorMsg(uint32_t code, char *text);                          /* 9 */
uint32_t GetHcFileInfo(uint32_t port, uint32_t rate, const char *pattern, HcFileInfo *entry); /* 10 */
uint32_t GetHcNextFileInfo(uint32_t port, uint32_t rate, HcFileInfo *entry);                  /* 11 */
uint32_t GetHcDirInfo(uint32_t port, uint32_t rate, const char *pattern, const char *listFile,
                      uint32_t *count, uint32_t *totalSize, uint32_t namesOnly);              /* 12 */
uint32_t SendFileToHc(uint32_t port, uint32_t rate, const char *hcName, const char *pcPath,
                      uint32_t oldMode, uint32_t overwrite);                                  /* 13 */
uint32_t GetHcFile(uint32_t port, uint32_t rate, const char *hcName, const char *pcPath,
                   uint32_t overwrite);                                                       /* 14 */
uint32_t DelHcFile(uint32_t port, uint32_t rate, const char *name, uint32_t ask);             /* 15 */
uint32_t SetHcDateTime(uint32_t port, uint32_t rate, HcDate *date, HcTime *time);             /* 16 */
uint32_t thrdSendFileToHc(uint32_t port, uint32_t rate, const char *hcName, const char *pcPath,
                          uint32_t oldMode, uint32_t overwrite);                              /* 17 */
uint32_t thrdGetHcFile(uint32_t port, uint32_t rate, const char *hcName, const char *pcPath,
                       uint32_t overwrite);                                                   /* 18 */
/** 1 while a worker runs, else the status word. */
uint32_t thrdQueryStatus(void);                                           /* 19 */
char *thrdQueryCurFile(void);                                             /* 20 */
/** Progress 0 to 99 of the current (or last) block transfer. */
uint32_t thrdQueryPercent(void);                                          /* 21 */
uint32_t thrdQueryPercent_Ex(void);                                       /* 22 */
/** Old generation: copies its status record. New generation: 1, nothing copied (it keeps no record). */
uint32_t thrdQueryStatusEx(ThrdStatus *record);                           /* 23 */
/** Asks the running block transfer to stop; returns 0. */
uint32_t thrdStop(uint32_t mode);                                         /* 24 */
uint32_t thrdQueryTime(void);                                             /* 25 */
uint32_t GetHcSysInfo(uint32_t port, uint32_t rate, const char *textFile, HcSysInfo *record); /* 26 */
uint32_t HcShowInfo(uint32_t port, uint32_t rate, const char *text);      /* 27 */
uint32_t HcMakeDir(uint32_t port, uint32_t rate, const char *path);       /* 28 */
uint32_t HcDelDir(uint32_t port, uint32_t rate, const char *path);        /* 29 */
uint32_t HcSetDir(uint32_t port, uint32_t rate, const char *path);        /* 30 */
/**
 * Reads the handheld's current folder, ending in '/', into @p path.
 * Writes at most HCLINK_CURDIR_SIZE bytes (the smallest buffer its callers
 * pass); a folder whose text does not fit is refused with error 40 and
 * @p path gets an empty text.
 */
uint32_t HcGetCurDir(uint32_t port, uint32_t rate, char *path);           /* 31 */
/** Single-instance guard: 64 the first time across all processes, then 0xFFFFFFFF. */
uint32_t GetDllVer(void);                                                 /* 32 */
uint32_t HcRescue(uint32_t port, uint32_t rate, const char *mapFile);     /* 33 */
uint32_t thrdGetHcNum(uint32_t port, uint32_t rate, char *number);        /* 34 */
uint32_t thrdSendMifToHc(uint32_t port, uint32_t rate, const char *manifest, uint32_t oldMode,
                         uint32_t overwrite);                                                 /* 35 */
uint32_t thrdGetHcMif(uint32_t port, uint32_t rate, const char *hcManifest, uint32_t overwrite); /* 36 */
uint32_t DelHcMif(uint32_t port, uint32_t rate, const char *hcManifest, uint32_t ask);        /* 37 */
uint32_t GetLastErrCode(void);                                            /* 38 */
/** Reloads both message tables from hclink.ini. */
void ConvertLanguage(void);                                               /* 39 */
uint32_t GetDllVer_Ex(void *window);                                      /* 40 */
uint32_t AdPortAndRate(uint32_t *port, uint32_t *rate);                   /* 41 */
uint32_t GetHcDateTime(uint32_t port, uint32_t rate, char *text);         /* 42 */
/** Sends one command packet without data; 0 sent (and its reply checked), 1 failed. */
uint32_t SendCmd(uint8_t command, uint8_t subcommand, uint8_t argument);  /* 43 */
uint32_t SendCmdUsb(uint32_t a, uint32_t b, uint32_t c, uint32_t d);      /* 44 */
uint32_t Get_Update_Count(uint8_t which);                                 /* 45 */
uint32_t FormatHcDisk(uint32_t port, uint32_t rate);                      /* 46 */
uint32_t ResetHc(uint32_t port, uint32_t rate);                           /* 47 */
uint32_t GetMessUsb(uint32_t port, uint32_t rate, const char *file);      /* 48 */
/** Link test on the opened port: 0 linked, 1 no answer, 2 no port opened. */
uint32_t TestHcLink(void);                                                /* 50 */
/**
 * Finds the handheld: its generation, port and rate (written through the
 * pointers that are not null). @return 0 found, 1 not found.
 */
uint32_t AdPortAndRateAndMode(uint32_t *port, uint32_t *rate, uint8_t *generation); /* 51 */
uint32_t GetHcFileInfoEx(uint32_t port, uint32_t rate, const char *pattern, HcFileInfoEx *entry); /* 52 */
uint32_t GetHcNextFileInfoEx(uint32_t port, uint32_t rate, HcFileInfoEx *entry);                  /* 53 */
uint32_t SendMsgToHc(uint32_t port, uint32_t rate, const char *messageFile); /* 54 */
uint32_t GetHcMsg(uint32_t port, uint32_t rate, const char *messageFile);    /* 55 */

/* Additions of this build, outside the ordinal table. */

/**
 * The export of @p ordinal (1 to 55) as a function pointer, for callers that
 * bind by ordinal; null for 49 and numbers outside the table.
 */
void *hclink_proc_by_ordinal(int ordinal);

/** The export name of @p ordinal, or null. */
const char *hclink_name_by_ordinal(int ordinal);

/**
 * Registers the message-box callback (null returns to headless answers).
 * kind: 0 notice, 1 error (OK), 2 question (Yes/No); caption and text are
 * UTF-8. The callback returns 1 (OK), 6 (Yes) or 7 (No).
 */
typedef int (*hclink_message_fn)(void *context, int kind, const char *caption, const char *text);
void hclink_set_message_hook(hclink_message_fn callback, void *context);

/**
 * Registers the callback that brings the first program's window back
 * (GetDllVer_Ex); null removes it.
 */
typedef void (*hclink_restore_fn)(void *context, uint64_t window);
void hclink_set_restore_hook(hclink_restore_fn callback, void *context);

#ifdef __cplusplus
}
#endif

#endif
