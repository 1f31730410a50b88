/**
 * @file rdrlink.h
 * Link library for the Beltmoor KR48XX meter-reading handheld.
 *
 * Overview
 * ========
 * The library moves files, the clock and the file list between the PC and a
 * KR48XX handheld over one serial port. Frames (HtPack) carry up to 600
 * payload bytes with a 16-bit check value and are acknowledged one by one;
 * files travel as ExFile blocks of up to 512 bytes.
 *
 * Error model
 * -----------
 * Every function returns an int: 0 (or a positive value where a function says
 * so) on success, a negative error number on failure. ErrorString() turns the
 * number without its sign into the operator's text. The numbers:
 *  -1 no answer within the time-outs, -2 a wrong or damaged frame,
 *  -3 payload over 600 bytes, -5 the clock request could not connect,
 *  -6 the transfer was cancelled (by the handheld or through the dialog hook),
 *  -9 a file or the file list arrived shorter than the handheld announced,
 *  -11 file not found, not opened, refused or an illegal name,
 *  -12 the port is not open or cannot be opened, -14 local read error,
 *  -15 local write error, -16 empty source name, -17 bad date, -18 bad time,
 *  -19 firmware file without the model tag.
 * Output buffers are always written (emptied on failure). The library
 * allocates nothing for the caller and writes only into the caller's buffers
 * within the sizes documented here. No C++ exception leaves the library.
 *
 * Text encoding: local paths and the texts the library returns to the caller
 * (error and dialog texts) are UTF-8. Handheld file names given by the caller
 * are UTF-8 and are sent to the handheld in GBK; the file list of GetHtFile()
 * and the texts of HTMessage() are the handheld's own bytes.
 *
 * Thread safety
 * -------------
 * None. The library keeps one open port and one transfer state per process;
 * call it from one thread at a time. The dialog hook's callbacks run on the
 * calling thread, inside the call that started the transfer.
 *
 * Time-outs
 * ---------
 * Waits are bounded: 1500 ms for an acknowledgement, 120 ms of silence ends a
 * frame read, 10 s for each request and block step, 1000 ms for the closing
 * answer, and the wake-up of the line takes about 2 s. The environment value
 * AQ_LINK_TIME_SCALE (a factor, default 1) scales the long waits, for tests.
 * COM ports map to device paths through AQ_LINK_COM<n> (n = 1 to 16), default
 * /dev/ttyS<n-1>.
 */
#ifndef AQ_LINKS_RDRLINK_RDRLINK_H
#define AQ_LINKS_RDRLINK_RDRLINK_H

#if defined(RDRLINK_BUILDING)
#define RDRLINK_API __attribute__((visibility("default")))
#else
#define RDRLINK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ dialog hook */

/**
 * Transfer dialog seam. ExFPut(), ExFGet() and Update() run inside a modal
 * progress dialog; without a hook they run headless. Items: 1001 and 1002 the
 * two labels (emptied for an update), 1003 source name, 1004 destination name,
 * 1005 running status line, 1008 state and version line.
 * Every member may be null.
 */
typedef struct RdrDialogHook {
  void *user;
  /** The dialog opens. kind: 0 sending, 1 receiving, 2 firmware update. */
  void (*open)(void *user, int kind, const char *caption);
  /** One of the dialog's texts changes (UTF-8). */
  void (*text)(void *user, int item, const char *text);
  /** Progress 0 to 100. */
  void (*progress)(void *user, int percent);
  /** Polled between blocks; non-zero cancels the transfer (result -6). */
  int (*cancelled)(void *user);
  /** The dialog closes with the transfer's result. */
  void (*close)(void *user, int result);
  /** ErrorString() asks for a beep. */
  void (*beep)(void *user);
} RdrDialogHook;

/**
 * Registers the dialog hook (copied); null restores the headless default.
 * @param[in] hook the callbacks, or null.
 */
RDRLINK_API void RdrSetDialogHook(const RdrDialogHook *hook);

/* ------------------------------------------------------------------ port and frames */

/**
 * Opens COM(index + 1) for this process alone.
 * @return 0, or -12 when a port is already open, the index is outside 0 to 15
 *         or the device cannot be opened. The retry counter is reset.
 */
RDRLINK_API int OpenCommPort(int index);

/**
 * Wakes the handheld and switches the line to the rate (9600, 19200, 38400,
 * 57600 or 115200; others are refused): about 2 s at 9600 with DTR/RTS
 * toggled, one speed byte, then the requested mode.
 * @return 0, or -1 (the port is closed again).
 */
RDRLINK_API int SetComMode(unsigned int rate, unsigned char byteSize, unsigned char parity,
                           unsigned char stopBits);

/** Discards pending input, restores the line settings and closes. @return 0. */
RDRLINK_API int CloseCommPort(void);

/**
 * Sends one data frame and waits for its acknowledgement.
 * @param[in] payload must not be null when length > 0.
 * @return 0 acknowledged, -1 no acknowledgement, -2 a data frame or a bad frame
 *         came instead (a data frame is acknowledged and kept for the next
 *         GetPack()), -3 length over 600, -12 port not open or the frame
 *         could not be written.
 */
RDRLINK_API int PutPack(const unsigned char *payload, unsigned int length, int tries);

/**
 * Receives one new data frame and acknowledges it.
 * @param[out] payload at least 600 bytes, must not be null.
 * @return the payload length, -1 nothing for 120 ms, -2 a bad frame,
 *         -12 port not open.
 */
RDRLINK_API int GetPack(unsigned char *payload);

/** @return failed sends plus rejected frames since the port was opened. */
RDRLINK_API int GetRetry(void);

/* ------------------------------------------------------------------ requests and ExFile */

/**
 * Sends a request to the handheld's server mode and waits for its answer.
 * @param[in] text zero-terminated (type 11: exactly 7 binary bytes).
 * @return 0 accepted (type 5: the serial number), -11 refused, -1/-2 no answer,
 *         -3 text too long.
 */
RDRLINK_API int SendClientReq(int type, const char *text);

/**
 * Opens an ExFile transfer. direction 1: the PC sends the 22-byte header;
 * direction 0: the handheld's 'H' packet (up to 23 bytes) is copied to header.
 * @param[in,out] header 22 bytes to send, or at least 23 bytes to receive.
 * @return 0 (sending) or the 'H' packet's length (receiving), -6 cancelled,
 *         -1 time-out, -11 another direction.
 */
RDRLINK_API int OpenExFile(int direction, unsigned char *header);

/**
 * Sends one block of 1 to 512 bytes.
 * @return the length when accepted, -6 cancelled, -1 time-out, -3 bad length.
 */
RDRLINK_API int WriteExFile(const unsigned char *data, int length);

/**
 * Receives the next block.
 * @param[out] data at least 513 bytes (the data and a terminating zero).
 * @return the data length, 0 at the end of the file, -6 cancelled, -1 time-out.
 */
RDRLINK_API int ReadExFile(unsigned char *data);

/** Ends the transfer ('B'). @return 0. */
RDRLINK_API int CloseExFile(int direction);

/* ------------------------------------------------------------------ file lists and one-shot requests */

/**
 * Connects for a series of requests: opens the port, sets the mode and records
 * the address of the PC's frames.
 * @return 2001, -1 already connected or the mode failed, -12 port not opened.
 */
RDRLINK_API int CreateConnect(unsigned int rate, int portIndex, unsigned short address, int unused1,
                              int unused2);

/** Ends a CreateConnect() connection (the handle is not checked). @return 0. */
RDRLINK_API int DisConnect(int handle);

/**
 * Sends PC files to the handheld under the transfer dialog.
 * @param[in] localFiles  ';'-separated local paths (at most 50, each under 4096 bytes;
 *            longer lists are refused with -11 before the port is opened).
 * @param[in] handheldFiles ';'-separated handheld names; an empty entry uses the
 *            local file's own name.
 * @return 0, or the first failing file's error (the files before it have moved).
 */
RDRLINK_API int ExFPut(const char *localFiles, const char *handheldFiles, int portIndex,
                       unsigned int rate, unsigned short station);

/**
 * Fetches handheld files to the PC under the transfer dialog. A local file is
 * replaced only when its fetch succeeded.
 * @return 0, or the first failing file's error.
 */
RDRLINK_API int ExFGet(const char *localFiles, const char *handheldFiles, int portIndex,
                       unsigned int rate, unsigned short station);

/** Deletes a handheld file. @return 0, -11 empty name or refused, or the error. */
RDRLINK_API int DelHtFile(const char *name, int portIndex, unsigned int rate);

/** Leaves the handheld's server mode. @return 0 or the error. */
RDRLINK_API int ExitHTSevr(int portIndex, unsigned int rate);

/**
 * Lists the handheld's files: 12 characters per name, no separator.
 * @param[out] list at least 4993 bytes (416 names and a terminator); emptied on failure.
 * @return the number of names minus 1 (so -1 also for an empty handheld, as
 *         callers expect), or the error: a list that broke off returns the
 *         read's error, never a shorter list; -9 for a broken record or more
 *         than 416 names.
 */
RDRLINK_API int GetHtFile(char *list, int portIndex, unsigned int rate);

/** @return the handheld's serial number (0 to 65535), or the error. */
RDRLINK_API int GetHtSN(int portIndex, unsigned int rate);

/** Sends the format command (one frame, one try). @return 0 or the error. */
RDRLINK_API int KR48XXFM(int portIndex, unsigned int rate);

/** Sends the test command (one frame, one try). @return 0 or the error. */
RDRLINK_API int HTTest(int portIndex, unsigned int rate);

/**
 * Reads the handheld's two information texts.
 * @param[out] first 9 bytes; @param[out] second 7 bytes; both emptied on failure.
 */
RDRLINK_API int HTMessage(char *first, char *second, int portIndex, unsigned int rate);

/**
 * Reads the handheld's clock.
 * @param[out] date 9 bytes, yyyymmdd; @param[out] time 9 bytes, hh:mm:ss;
 *             both emptied on failure.
 */
RDRLINK_API int wGetDateTime(char *date, char *time, int portIndex, unsigned int rate);

/**
 * Sets the handheld's clock. date: yyyymmdd, time: hh:mm:ss.
 * @return 0, -17 bad date, -18 bad time, -5 no connection, or the request's error.
 */
RDRLINK_API int wSetDateTime(const char *date, const char *time, int portIndex, unsigned int rate);

/**
 * Sends a firmware file (model tag "4850" at offset 16378, image of
 * 1969 x 256 bytes from offset 16384) at 57600 bit/s under the dialog.
 * @return 0, -16 empty name, -11 not found, -19 no model tag, -14 file too
 *         short, or the transfer's error.
 */
RDRLINK_API int Update(int portIndex, const char *firmwareFile);

/**
 * @param[out] version at least 5 bytes; @param[out] date at least 11 bytes.
 */
RDRLINK_API void GetDllInfo(char *version, char *date);

/**
 * Copies the text of an error number (without its sign).
 * @param[out] text at least 64 bytes; an unknown index copies an empty text.
 */
RDRLINK_API void ErrorString(int index, char *text);

#ifdef __cplusplus
}
#endif

#endif
