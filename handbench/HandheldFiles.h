#pragma once
// What Handbench does with the handheld's files and texts wherever it shows
// them (main window, folder chooser, information views): the library's
// texts decoded, the size and time columns, manifests told by their
// extension, handheld paths built from a folder and a name, a folder listed
// entry by entry.

#include "links/hclink/hclink.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace hb {

class HclinkApi;

/// A text the library handed out: UTF-8, else the handheld's GBK (a name
/// that came through unconverted), else Latin-1.
QString textFromLibrary(const QByteArray& bytes);
QString textFromLibrary(const char* bytes);

/// The first @p limit bytes of @p bytes as text, decoded as textFromLibrary
/// does; a character cut at the end is left out, not shown as garbage.
QString leadingText(const QByteArray& bytes, int limit);

/// The size column: "%d Bytes" or "%d KB". The PC side says Bytes up to and
/// including 1024, the handheld side below 1024.
QString sizeText(qint64 size, bool pcSide);

/// The handheld list's time column from an entry's packed date and time.
/// The packed time keeps seconds in two-second steps; they are shown as seconds.
QString hcTimeText(quint16 date, quint16 time);

/// True when the extension (after the last '.') is "mif" in any case.
bool isManifest(const QString& name);

/// A handheld folder text with its closing separator: the older handhelds
/// answer "\\DATA", the newer "A:/DATA/"; a drive ("A:") stays as it is.
QByteArray hcFolderWithSeparator(const QByteArray& folder);

/// The handheld path of @p name in @p folder.
QByteArray hcChildPath(const QByteArray& folder, const QByteArray& name);

/// A listing of a handheld pattern: the first call's result (0 entries,
/// 1 error, 2 none) and the entries in the order received.
struct HcListing {
    quint32 result = 1;
    QList<HcFileInfoEx> entries;
};

/// Lists @p pattern with GetHcFileInfoEx and GetHcNextFileInfoEx; the
/// handheld's waits are (100, 300) before every next entry and, with
/// @p longFirstWait, (1000, 1000) before the first (else as they were set).
HcListing listHcPattern(const HclinkApi& api, quint32 port, quint32 rate, const QByteArray& pattern,
                        bool longFirstWait);

/// The name bytes of a listing entry.
QByteArray entryName(const HcFileInfoEx& entry);

} // namespace hb
