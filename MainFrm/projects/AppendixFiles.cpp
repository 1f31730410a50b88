#include "MainFrm/projects/AppendixFiles.h"

#include "MainFrm/Common/PublicVar.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace aq {

QString AppendixFiles::folder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache/aquabill");
    return base + QStringLiteral("/Temp");
}

QString AppendixFiles::safeName(const QString& storedName) {
    QString name = storedName.trimmed();
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (cut >= 0)
        name = name.mid(cut + 1);
    QString clean;
    for (const QChar c : name)
        if (c.unicode() >= 0x20 && c != u':' && c.unicode() != 0x7f)
            clean += c;
    clean = clean.trimmed();
    while (clean.startsWith(u'.'))
        clean.remove(0, 1);
    if (clean.isEmpty())
        clean = QStringLiteral("附件");
    return clean;
}

bool AppendixFiles::isExecutable(const QString& fileName) {
    static const QStringList kinds = {
        QStringLiteral("exe"),      QStringLiteral("com"), QStringLiteral("bat"),
        QStringLiteral("cmd"),      QStringLiteral("msi"), QStringLiteral("scr"),
        QStringLiteral("pif"),      QStringLiteral("vbs"), QStringLiteral("vbe"),
        QStringLiteral("js"),       QStringLiteral("jse"), QStringLiteral("wsf"),
        QStringLiteral("wsh"),      QStringLiteral("ps1"), QStringLiteral("hta"),
        QStringLiteral("cpl"),      QStringLiteral("lnk"), QStringLiteral("reg"),
        QStringLiteral("jar"),      QStringLiteral("sh"),  QStringLiteral("bash"),
        QStringLiteral("zsh"),      QStringLiteral("csh"), QStringLiteral("ksh"),
        QStringLiteral("run"),      QStringLiteral("bin"), QStringLiteral("py"),
        QStringLiteral("pl"),       QStringLiteral("rb"),  QStringLiteral("desktop"),
        QStringLiteral("appimage"), QStringLiteral("deb"), QStringLiteral("rpm"),
        QStringLiteral("so"),       QStringLiteral("dll"), QStringLiteral("command"),
        QStringLiteral("app")};
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return suffix.isEmpty() || kinds.contains(suffix);
}

std::function<bool(const QString&)>& AppendixFiles::opener() {
    static std::function<bool(const QString&)> open = [](const QString& path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    return open;
}

AppendixFiles::Result AppendixFiles::view(MessageSeam& msg, const QString& storedName,
                                          const QByteArray& bytes, bool bytesNull, QString* path) {
    if (storedName.trimmed().isEmpty() || bytesNull)
        return Result::Nothing;
    const QString dir = folder();
    if (!QDir().mkpath(dir)) {
        ShowHintError(msg, QStringLiteral("不能建立临时文件夹:") + dir);
        return Result::Failed;
    }
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString file = QDir(dir).filePath(safeName(storedName));
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        ShowHintError(msg, QStringLiteral("不能写入附件文件:") + file);
        return Result::Failed;
    }
    // Never marked runnable, whatever it holds.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (path)
        *path = file;
    if (isExecutable(file)) {
        ShowHint(msg, QStringLiteral("此类附件不能直接打开,已保存为:") + file);
        return Result::SavedOnly;
    }
    return opener()(file) ? Result::Opened : Result::Failed;
}

} // namespace aq
