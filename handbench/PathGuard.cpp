/*
 * Builds the path of one entry in a folder, or nothing when the name or the folder fails a check.
 * Both path functions test the name first and then join it to the folder's canonical path;
 * pathInFolder() also checks where an entry already there leads.
 */
#include "handbench/PathGuard.h"

#include <QDir>
#include <QFileInfo>

namespace hb {

bool isPlainName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c.unicode() == 0)
            return false;
    return true;
}

std::optional<QString> listedEntry(const QString& folder, const QString& name)
{
    if (!isPlainName(name))
        return std::nullopt;
    const QString base = QFileInfo(folder).canonicalFilePath();
    if (base.isEmpty() || !QFileInfo(base).isDir())
        return std::nullopt;
    // The root path already ends in a separator, so "/" and "a" give "/a", not "//a".
    return base == QLatin1String("/") ? base + name : base + u'/' + name;
}

std::optional<QString> pathInFolder(const QString& folder, const QString& name)
{
    if (!isPlainName(name))
        return std::nullopt;
    const QString base = QFileInfo(folder).canonicalFilePath();
    if (base.isEmpty() || !QFileInfo(base).isDir())
        return std::nullopt;
    const QString path = base == QLatin1String("/") ? base + name : base + u'/' + name;
    const QFileInfo entry(path);
    // exists() follows links and is false for a dangling one, hence the separate isSymLink() test.
    if (entry.isSymLink() || entry.exists()) {
        // An existing entry (a link above all) must stay a direct entry of the folder.
        const QString target = entry.canonicalFilePath();
        if (target.isEmpty() || QFileInfo(target).absolutePath() != base)
            return std::nullopt;
    }
    return path;
}

} // namespace hb
