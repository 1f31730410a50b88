#pragma once
// The magnetic card reader and writer: one object per use of the device,
// over the vendor library of its family (CardVendorApi.h). It turns the
// program's card settings ([HCE300]: type, port, track) into the arguments
// each family expects and answers the library's codes unchanged.
//
// Error model: every device call answers an int code, 0 for success; the
// known codes are below, a library may answer others. A library that cannot
// be loaded, or lacks one of its calls, is reported by loadCardReader with a
// text for the operator; no reader exists then.
//
// Threads: the calls block until the device answers (a write waits for the
// card to be swiped, up to the library's own time-out). Use a reader from
// one thread.

#include "platform/devices/CardVendorApi.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace aq::devices {

/// Result codes of the card calls (both families).
namespace card {
inline constexpr int kOk = 0;
inline constexpr int kFailed = -1;       ///< the operation failed
inline constexpr int kNotOpen = -10;     ///< the device is not open
inline constexpr int kAlreadyOpen = -11; ///< the device is open already
inline constexpr int kOffline = -12;     ///< the reader does not answer
inline constexpr int kBadArgument = -13; ///< a wrong argument (port, track, data)
inline constexpr int kTimeout = -14;     ///< no card swiped in time
inline constexpr int kTimeoutLong = -15; ///< the same, the device's other time-out
inline constexpr int kCancelled = -16;   ///< ESC pressed on the reader
inline constexpr int kEmptyBuffer = -17; ///< nothing read: a blank card or track
inline constexpr int kBusy = -100;       ///< the device is busy
} // namespace card

enum class CardFamily {
    Hce300, ///< the default family: libHCE300_Api.so, opened and closed around its use
    CkTool, ///< "GHE-714": libcktool.so, each call stands alone
};

/// The [HCE300] settings a reader works with.
struct CardSettings {
    QString type;  ///< HCEType; "GHE-714" selects the second family
    int port = 1;  ///< HCEPort: 0 USB, 1..4 COM1..COM4
    int track = 0; ///< HCETrack: 0 track 1, 1 track 2, 2 track 3

    CardFamily family() const;
};

/// The type name that selects the "GHE-714" family.
QString ckToolCardType();

enum class CardDirection { Read, Write };

/// The default family's track number for HCETrack: 0 → 1, 1 → 2, 2 → 3;
/// any other value reads track 3 and writes track 2.
int hceTrack(int track, CardDirection direction);
/// The "GHE-714" family's track character: '1', '2' or '3', mapped as hceTrack.
char ckToolTrack(int track, CardDirection direction);
/// The "GHE-714" family's port text: "USB" for 0, "COM1".."COM4" for 1..4,
/// empty for anything else.
QByteArray ckToolPort(int port);

class CardReader {
public:
    ~CardReader();
    CardReader(const CardReader&) = delete;
    CardReader& operator=(const CardReader&) = delete;

    const CardSettings& settings() const { return m_settings; }
    CardFamily family() const { return m_settings.family(); }
    /// True for the family whose device is opened before use and closed after.
    bool holdsDevice() const { return family() == CardFamily::Hce300; }
    /// True for the family that can reset its device.
    bool canReset() const { return family() == CardFamily::Hce300; }

    /// HCE300_Open(port). The "GHE-714" family opens nothing: kOk, no call.
    int open();
    /// HCE300_Close(). The "GHE-714" family: kOk, no call.
    int close();
    /// HCE300_Reset(2). The "GHE-714" family has no reset: kFailed, no call.
    int reset();
    /**
     * Reads the configured track.
     * @param[out] data the card's data (at most 256 bytes, up to the first
     *             zero byte); empty on every error. Must not be null.
     * @return the library's code.
     */
    int read(QByteArray* data);
    /**
     * Writes the configured track.
     * @param[in] data the text to write; it must not be empty nor hold a zero
     *            byte (kBadArgument, no call).
     * @return the library's code.
     */
    int write(const QByteArray& data);

private:
    friend std::unique_ptr<CardReader> loadCardReader(const CardSettings&, const QString&, QString*);
    struct Library;
    CardReader(const CardSettings& settings, std::unique_ptr<Library> library);

    CardSettings m_settings;
    std::unique_ptr<Library> m_library;
};

/// The library of a family: its file name.
QString cardLibraryName(CardFamily family);
/// Where the library of a family is taken from: `folder` + its file name
/// when that file exists, else the bare name (the system's library search
/// path). An empty folder always gives the bare name.
QString cardLibraryPath(CardFamily family, const QString& folder);

/**
 * Loads the library of the settings' family and resolves its calls.
 * @param[in] settings the card settings.
 * @param[in] libraryPath a path or a bare library name (see cardLibraryPath).
 * @param[out] error why nothing was loaded: the library missing or unreadable,
 *             or a call it lacks. Must not be null; cleared on success.
 * @return the reader, or null on error.
 */
std::unique_ptr<CardReader> loadCardReader(const CardSettings& settings, const QString& libraryPath,
                                           QString* error);

} // namespace aq::devices
