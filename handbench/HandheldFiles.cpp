/*
 * Turns raw answers of the handheld library into text, column strings and paths, and collects a
 * folder listing. Decoding tries strict encodings in turn and ends with one that cannot fail, so a
 * caller gets a string for whatever bytes arrive. Paths are built on bytes, not on decoded text,
 * so a name goes back to the handheld unchanged. The functions keep no state between calls.
 */
#include "handbench/HandheldFiles.h"

#include "handbench/HclinkApi.h"

#include <QStringDecoder>

#include <cstring>
#include <optional>

namespace hb {

namespace {

// A listing never runs longer than this, whatever the handheld answers.
constexpr int kMaxListEntries = 65536;

std::optional<QString> decodeStrict(const QByteArray& raw, const char* encoding)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call; leadingText depends on that. An encoding this Qt does not provide gives no
    // text.
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(raw);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString textFromLibrary(const QByteArray& raw)
{
    // UTF-8 must come first: GBK accepts many byte pairs that are also valid UTF-8 and would give
    // wrong characters.
    if (std::optional<QString> t = decodeStrict(raw, "UTF-8"))
        return *t;
    if (std::optional<QString> t = decodeStrict(raw, "GBK"))
        return *t;
    return QString::fromLatin1(raw);
}

QString textFromLibrary(const char* bytes)
{
    return textFromLibrary(QByteArray(bytes));
}

QString leadingText(const QByteArray& bytes, int limit)
{
    const QByteArray head = bytes.left(limit);
    if (head.size() == bytes.size())
        return textFromLibrary(head);
    // A multi-byte character may be cut at the limit: the longest prefix
    // that decodes (a UTF-8 character has at most 4 bytes, GBK 2).
    for (const char* encoding : {"UTF-8", "GBK"}) {
        // A three-byte character cut after two bytes decodes at drop 2. The loop never drops the
        // whole head.
        for (int drop = 0; drop < 4 && drop < head.size(); ++drop)
            if (std::optional<QString> t = decodeStrict(head.chopped(drop), encoding))
                return *t;
    }
    return QString::fromLatin1(head);
}

QString sizeText(qint64 size, bool pcSide)
{
    const bool bytes = pcSide ? size <= 1024 : size < 1024;
    if (bytes)
        return QStringLiteral("%1 Bytes").arg(size);
    return QStringLiteral("%1 KB").arg(size / 1024);
}

QString hcTimeText(quint16 date, quint16 time)
{
    // Date 22639 and time 28079 give "2024-3-15  13:45:30"; numbers are not padded with zeros.
    return QStringLiteral("%1-%2-%3  %4:%5:%6")
        .arg(1980 + (date >> 9))
        .arg((date >> 5) & 15)
        .arg(date & 31)
        .arg(time >> 11)
        .arg((time >> 5) & 63)
        .arg((time & 31) * 2);
}

bool isManifest(const QString& name)
{
    const int dot = int(name.lastIndexOf(u'.'));
    return dot >= 0 && name.mid(dot + 1).compare(QLatin1String("mif"), Qt::CaseInsensitive) == 0;
}

QByteArray hcFolderWithSeparator(const QByteArray& folder)
{
    if (folder.isEmpty() || folder.endsWith('\\') || folder.endsWith('/') || folder.endsWith(':'))
        return folder;
    return folder + (folder.contains('\\') ? '\\' : '/');
}

QByteArray hcChildPath(const QByteArray& folder, const QByteArray& name)
{
    return hcFolderWithSeparator(folder) + name;
}

QByteArray entryName(const HcFileInfoEx& entry)
{
    // A name may fill the whole array without a closing zero, hence the bounded length.
    return QByteArray(entry.name, int(strnlen(entry.name, sizeof entry.name)));
}

HcListing listHcPattern(const HclinkApi& api, quint32 port, quint32 rate, const QByteArray& pattern,
                        bool longFirstWait)
{
    HcListing listing;
    if (longFirstWait)
        api.HcSetExitTime(1000, 1000);
    HcFileInfoEx entry{};
    listing.result = api.GetHcFileInfoEx(port, rate, pattern.constData(), &entry);
    if (listing.result != 0)
        return listing;
    listing.entries.append(entry);
    // Any nonzero answer ends the loop; result still holds the first call's 0.
    while (listing.entries.size() < kMaxListEntries) {
        api.HcSetExitTime(100, 300);
        if (api.GetHcNextFileInfoEx(port, rate, &entry) != 0)
            break;
        listing.entries.append(entry);
    }
    return listing;
}

} // namespace hb
