#pragma once
// The calls of the magnetic card reader's vendor libraries, as this program
// makes them. The libraries are not ours: the reader's maker supplies them
// for its two device families. A library for Linux must export these C
// symbols with exactly these signatures; every call answers an int code,
// 0 for success (codes: CardReader.h).
//
// Default family (HCE-312 and the like), file libHCE300_Api.so:
//
//     int HCE300_Open(int port);                  // 0 USB, 1..4 the serial ports COM1..COM4
//     int HCE300_Close(void);
//     int HCE300_Reset(int mode);                 // always called with 2
//     int HCE300_Read(int track, char* buffer);   // track 1..3; buffer of 256 bytes,
//                                                 // receives zero-terminated data
//     int HCE300_Write(int track, const char* data); // zero-terminated single-byte text
//
// Family "GHE-714", file libcktool.so (no open or close: each call stands alone):
//
//     int Wcard(const char* port, char track, const char* data, const char* extra);
//         // port "USB" or "COM1".."COM4"; track '1'..'3'; data zero-terminated;
//         // extra an empty zero-terminated text
//     int Rcard(const char* port, char track, char* buffer, void* reserved);
//         // buffer of 256 bytes receives zero-terminated data; reserved is null
//
// The program never relies on a library terminating what it reads: it takes
// at most 256 bytes, up to the first zero byte.

extern "C" {
typedef int (*HCE300_Open_fn)(int port);
typedef int (*HCE300_Close_fn)(void);
typedef int (*HCE300_Reset_fn)(int mode);
typedef int (*HCE300_Read_fn)(int track, char* buffer);
typedef int (*HCE300_Write_fn)(int track, const char* data);
typedef int (*Wcard_fn)(const char* port, char track, const char* data, const char* extra);
typedef int (*Rcard_fn)(const char* port, char track, char* buffer, void* reserved);
}

namespace aq::devices {

/// The size of the buffer a read fills.
inline constexpr int kCardBufferSize = 256;

/// File names of the two libraries (looked for in the program folder, then
/// on the system's library search path).
inline constexpr char kHceLibraryName[] = "libHCE300_Api.so";
inline constexpr char kCkToolLibraryName[] = "libcktool.so";

/// The default family's calls, resolved from its library.
struct HceFunctions {
    HCE300_Open_fn open = nullptr;
    HCE300_Close_fn close = nullptr;
    HCE300_Reset_fn reset = nullptr;
    HCE300_Read_fn read = nullptr;
    HCE300_Write_fn write = nullptr;
};

/// The "GHE-714" family's calls, resolved from its library.
struct CkToolFunctions {
    Wcard_fn wcard = nullptr;
    Rcard_fn rcard = nullptr;
};

} // namespace aq::devices
