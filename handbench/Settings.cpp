/*
 * Keeps the program's settings in one section of an INI file. The object holds only the file's
 * path, so a getter goes back to the INI layer on each call. Strings pass through read() and
 * write(), which encode the path for the file system and the value as UTF-8; systool() loads the
 * file itself to get an integer. The auto-refresh value is stored as hex text with a check byte,
 * made by structText() and checked by parseStruct().
 */
#include "handbench/Settings.h"

#include "links/common/IniFile.h"

#include <QFile>
#include <QFileInfo>

#include <cctype>

namespace hb {

namespace {

const char kSection[] = "Info";

} // namespace

QString HandbenchSettings::defaultPath()
{
    return QString::fromStdString(aq::link::profilePath("hclink.ini"));
}

HandbenchSettings::HandbenchSettings(QString path) : m_path(std::move(path)) {}

QString HandbenchSettings::read(const char* key, const QString& def) const
{
    return QString::fromStdString(
        aq::link::iniReadString(QFile::encodeName(m_path).toStdString(), kSection, key, def.toStdString()));
}

bool HandbenchSettings::write(const char* key, const QString& value)
{
    return aq::link::iniWriteString(QFile::encodeName(m_path).toStdString(), kSection, key, value.toStdString())
           == aq::link::LinkResult::Ok;
}

QString HandbenchSettings::pcFolder(const QString& fallback) const
{
    QString folder = read("Path", QString());
    if (folder.isEmpty())
        return fallback;
    // One trailing separator is dropped (either spelling); the root stays the root.
    if (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\')))
        folder.chop(1);
    return folder;
}

QString HandbenchSettings::folder() const
{
    return QFileInfo(m_path).absolutePath();
}

QString HandbenchSettings::toolSetting(const char* key, const QString& def) const
{
    // Blanks around the value are dropped first, so a key holding only blanks also gives the
    // default.
    const QString value = read(key, QString()).trimmed();
    return value.isEmpty() ? def : value;
}

int HandbenchSettings::systool() const
{
    aq::link::IniFile file;
    file.load(QFile::encodeName(m_path).toStdString());
    return int(file.getInt(kSection, "systool", 0));
}

QString HandbenchSettings::language() const
{
    return read("language", QStringLiteral("chinese"));
}

int HandbenchSettings::autoRefresh() const
{
    // An empty or damaged text fails the length, digit or sum check and ends as 0. The cast
    // through quint8 keeps bytes above 127 positive: "C8C8" gives 200.
    const std::optional<QByteArray> bytes = parseStruct(read("auto_refresh", QString()), 1);
    return bytes ? int(quint8(bytes->at(0))) : 0;
}

bool HandbenchSettings::writeLanguage(bool english)
{
    return write("language", english ? QStringLiteral("english") : QStringLiteral("chinese"));
}

bool HandbenchSettings::writeOnClose(const QString& pcFolder, int autoRefresh)
{
    const QString withSeparator = pcFolder.endsWith(u'/') ? pcFolder : pcFolder + u'/';
    const bool pathOk = write("Path", withSeparator);
    // Both writes are made before either result is looked at, so a failed path doesn't cost the
    // refresh value. Only the low eight bits are kept: 258 is stored as 2.
    const bool refreshOk = write("auto_refresh", structText(QByteArray(1, char(autoRefresh & 0xFF))));
    return pathOk && refreshOk;
}

QString HandbenchSettings::structText(const QByteArray& bytes)
{
    // The bytes are summed as unsigned values and the sum is cut to one byte: {FF, 02} adds up to
    // 257, leaves 01 and gives "FF0201".
    int sum = 0;
    for (char c : bytes)
        sum += quint8(c);
    QByteArray all = bytes;
    all.append(char(sum & 0xFF));
    return QString::fromLatin1(all.toHex().toUpper());
}

std::optional<QByteArray> HandbenchSettings::parseStruct(const QString& text, int size)
{
    if (text.size() != 2 * (size + 1))
        return std::nullopt;
    for (QChar c : text)
        if (!isxdigit(c.toLatin1()))
            return std::nullopt;
    // fromHex() skips characters that aren't hex digits, which would shorten the result. The
    // checks above therefore come first, and index size, the sum byte, is sure to exist.
    const QByteArray all = QByteArray::fromHex(text.toLatin1());
    int sum = 0;
    for (int i = 0; i < size; ++i)
        sum += quint8(all.at(i));
    if (quint8(all.at(size)) != (sum & 0xFF))
        return std::nullopt;
    return all.left(size);
}

} // namespace hb
