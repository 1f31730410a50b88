#ifndef AQ_PDACOMM32_H
#define AQ_PDACOMM32_H
/**
 * @file pdacomm32.h
 * libpdacomm32: the link library of the older Norvale palm PC.
 *
 * Overview
 * --------
 * Every export is a plain C function. Text arguments are zero-terminated
 * 8-bit strings (file names as the file system spells them); a null text is
 * taken as empty. The library allocates nothing for the caller and writes
 * only into buffers the caller supplies, never beyond the sizes documented.
 *
 * Error model: each export returns an integer. 0 means done. Any other value
 * is a shown error code; LastErrorMsg() gives the report line of the last
 * export ("函数调用<name>,<code>号错误,\"<text>\",<time>"), or
 * "提示：现在没有错误发生！" after a success. The report line and the message
 * texts are UTF-8. The handheld's own data (DBF character fields, the
 * character lists sent to it) stay GBK.
 *
 * Message boxes: the library is headless. A flags argument whose low four
 * bits are nonzero asks for boxes; they go to the host's message hook when
 * one is registered and are otherwise dropped (the report line keeps the text).
 *
 * Thread safety: one export runs at a time (a library-wide lock serialises
 * callers); each export blocks its caller until the exchange is over.
 *
 * Time-outs: waits are counted in 55 ms ticks (2 while the link opens, 18
 * once a handheld answered, 275 while a program goes over, 90 around the
 * closing and clock commands), each frame tried up to five times. Every wait
 * is multiplied by the factor in the environment variable AQ_LINK_TIME_SCALE.
 *
 * Ports: port n (1 to 4) is the device named by the environment variable
 * AQ_LINK_COM<n>, else /dev/ttyS<n-1>. The port is opened exclusively, set
 * raw 8N1 and closed again before each export returns.
 *
 * Settings: pdacomm.ini beside the library, section [SETUP]: InstallPath
 * (default: the library's folder) for the per-handheld files, fonts and
 * ALLNO.DBF; WorkPath (default empty) for bare file names.
 *
 * Files the library writes are written under a temporary name and renamed
 * over the old file only when the export succeeds; a failed fetch keeps the
 * previous file.
 */

#if defined(__GNUC__)
#define PDACOMM32_API __attribute__((visibility("default")))
#else
#define PDACOMM32_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Checks a program set against its databases and estimates the handheld
 * memory it takes, without a handheld.
 * @param[in] program program file (its .MID, .BIN and .HEA are used)
 * @param[in] info information file (.msg) or empty
 * @param[in] dbA database A; @param[in] dbB database B or empty
 * @param[in] machineNo the handheld's machine number (at least 2 characters)
 * @param[in] flags low 4 bits: message boxes; 0x80: 16x16 font mode
 * @return 0, or a shown error code (43 without a machine number)
 */
PDACOMM32_API int wCheck(const char *program, const char *info, const char *dbA, const char *dbB,
                         const char *machineNo, int flags);

/** Sends a program set with databases A (and B) and the glyphs it needs. @return 0 or a shown code. */
PDACOMM32_API int wSend(const char *dbA, const char *dbB, const char *program, const char *info,
                        const char *machineNo, const char *unused1, int speed, int port, int unused2,
                        int flags);

/** Sends a program without databases. @return 0 or a shown code. */
PDACOMM32_API int wSendp(const char *program, const char *info, const char *machineNo, const char *unused1,
                         int speed, int port, int unused2, int flags);

/**
 * Fetches the information record and databases A (and B), in that order.
 * Each file is replaced as soon as it arrived whole; the one whose fetch
 * failed, and those after it, keep their previous copies.
 * @return 0 or a shown code
 */
PDACOMM32_API int wReceive(const char *dbA, const char *dbB, const char *info, const char *machineNo,
                           const char *unused1, int speed, int port, int unused2, int flags);

/** Reads the handheld's machine number into @p outputFile (a line). @return 0 or a shown code. */
PDACOMM32_API int Rece_no(const char *outputFile, int speed, int port, int flags);

/**
 * Opens port @p port with speed code @p speedCode (802 to 811).
 * @return a nonzero handle token, 0 when the port cannot be opened
 */
PDACOMM32_API int cominit(int port, int speedCode);

/** Enrols the connected handheld into ALLNO.DBF. @return 0 or a shown code. */
PDACOMM32_API int wRegister(int speed, int port);

/** Polls every enrolled handheld and writes @p resultTable (ONLINENO.DBF). @return 0 or a shown code. */
PDACOMM32_API int wOnlineno(int speed, int port, const char *resultTable, int flags);

/**
 * Text file to dBASE III table.
 * @param[in] textFile UTF-8 text: field lines, an empty line, record lines
 * @param[in] tableFile the table (extension replaced by .dbf)
 * @param quote quote character (0: '"', 0xFF: none); @param separator (0: ',')
 * @param wholeRecord nonzero: each line is the record as it stands
 * @return 0, 40 (text file missing or malformed), 41 (table not writable)
 */
PDACOMM32_API int txtdbf(const char *textFile, const char *tableFile, int quote, int separator, int wholeRecord);

/**
 * dBASE III table to text file (UTF-8; bytes of the table that are no GBK
 * character are written as they stand). Whole-record mode writes each record
 * raw: its stored bytes without the deletion flag, then CR LF.
 * @return 0, 40 (text file not writable), 41 (table missing or malformed)
 */
PDACOMM32_API int dbftxt(const char *tableFile, const char *textFile, int quote, int separator, int trim,
                         int wholeRecord);

/** @return 24600 always; @p show = 1 shows the version box. */
PDACOMM32_API int GetDLLVersion(int show);

/** Sets the handheld's clock to the PC's. @return 0 set, 1 not set (old ROM), or a shown code. */
PDACOMM32_API int wAutoTime(int speed, int port, int flags);

/**
 * Reads the handheld's clock.
 * @param[out] dateOut "YYYYMMDD", at least 9 bytes, must not be null
 * @param[out] timeOut "HH:MM:SS", at least 9 bytes, must not be null
 * Both are set to empty texts on every failure.
 * @return 0, 1 (old ROM: no clock to read), or a shown code (no answer: 51)
 */
PDACOMM32_API int wGetDateTime(char *dateOut, char *timeOut, int speed, int port);

/**
 * Sets the handheld's clock.
 * @param[in] date "YYYYMMDD"; @param[in] time "HH:MM:SS" (else code 1)
 * @return 0 set, 1 not set (old ROM), or a shown code
 */
PDACOMM32_API int wSetDateTime(const char *date, const char *time, int speed, int port);

/**
 * Copies the first @p length bytes (at most 256) of the report line into
 * @p buffer and ends them with a NUL at @p buffer[length]; the buffer must
 * hold length + 1 bytes. @return 0
 */
PDACOMM32_API int LastErrorMsg(char *buffer, int length, int unused1, int unused2);

#ifdef __cplusplus
}
#endif

#endif
