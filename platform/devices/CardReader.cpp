/*
 * Turns the stored port and track settings into the arguments of one vendor family and passes them
 * to the function pointers that loadCardReader resolved. Just one family's pointers are filled in
 * and the other's stay null, so each device call tests the family before it touches the library.
 * For the default family a caller opens the device, reads or writes, then closes it; for the
 * other, open and close succeed without doing anything, so the same sequence serves both.
 */
#include "platform/devices/CardReader.h"

#include "platform/devices/CardLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <cstring>

namespace aq::devices {

QString ckToolCardType() {
    return QStringLiteral("GHE-714");
}

CardFamily CardSettings::family() const {
    return type == ckToolCardType() ? CardFamily::CkTool : CardFamily::Hce300;
}

int hceTrack(int track, CardDirection direction) {
    if (track >= 0 && track <= 2)
        return track + 1;
    return direction == CardDirection::Read ? 3 : 2;
}

char ckToolTrack(int track, CardDirection direction) {
    // hceTrack gives 1 to 3, so the sum stays a single digit: track setting 1 becomes 2 and then
    // '2'.
    return char('0' + hceTrack(track, direction));
}

QByteArray ckToolPort(int port) {
    if (port == 0)
        return QByteArrayLiteral("USB");
    if (port >= 1 && port <= 4)
        return "COM" + QByteArray::number(port);
    return QByteArray();
}

QString cardLibraryName(CardFamily family) {
    return QString::fromLatin1(family == CardFamily::CkTool ? kCkToolLibraryName : kHceLibraryName);
}

QString cardLibraryPath(CardFamily family, const QString& folder) {
    const QString name = cardLibraryName(family);
    if (folder.isEmpty())
        return name;
    const QFileInfo local(QDir::cleanPath(folder) + u'/' + name);
    // A bare name has no slash, which makes dlopen go through the system's search path.
    return local.isFile() ? local.absoluteFilePath() : name;
}

CardReader::CardReader(const CardSettings& settings, std::unique_ptr<Library> library)
    : m_settings(settings), m_library(std::move(library)) {}

// Defined here because unique_ptr needs the complete Library type to delete it, and the header
// only declares it.
CardReader::~CardReader() = default;

int CardReader::open() {
    if (!holdsDevice())
        return card::kOk;
    return m_library->hce.open(m_settings.port);
}

int CardReader::close() {
    if (!holdsDevice())
        return card::kOk;
    return m_library->hce.close();
}

int CardReader::reset() {
    if (!canReset())
        return card::kFailed;
    // The one reset the device knows; the number is the library's own.
    return m_library->hce.reset(2);
}

int CardReader::read(QByteArray* data) {
    data->clear();
    // One byte more than the library may fill, so a library that does not
    // terminate its data cannot lead us past the buffer.
    char buffer[kCardBufferSize + 1];
    std::memset(buffer, 0, sizeof buffer);
    int code;
    if (family() == CardFamily::CkTool) {
        const QByteArray port = ckToolPort(m_settings.port);
        code = m_library->ck.rcard(port.constData(), ckToolTrack(m_settings.track, CardDirection::Read),
                                   buffer, nullptr);
    } else {
        code = m_library->hce.read(hceTrack(m_settings.track, CardDirection::Read), buffer);
    }
    if (code == card::kOk)
        *data = QByteArray(buffer, int(::strnlen(buffer, kCardBufferSize)));
    return code;
}

int CardReader::write(const QByteArray& data) {
    // The library is given no length and takes zero-terminated text, so data with a zero byte
    // inside would be written cut short.
    if (data.isEmpty() || data.contains('\0'))
        return card::kBadArgument;
    // QByteArray keeps its data zero-terminated.
    if (family() == CardFamily::CkTool) {
        const QByteArray port = ckToolPort(m_settings.port);
        return m_library->ck.wcard(port.constData(), ckToolTrack(m_settings.track, CardDirection::Write),
                                   data.constData(), "");
    }
    return m_library->hce.write(hceTrack(m_settings.track, CardDirection::Write), data.constData());
}

} // namespace aq::devices
