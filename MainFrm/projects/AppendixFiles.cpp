#include "MainFrm/projects/AppendixFiles.h"

#include "MainFrm/Common/PublicVar.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace aq {

namespace {
namespace appendix_files_cpp {

// What lstat says of a path: missing, a real folder or file, or anything
// else (a link, a device, ...).
enum class Kind { Missing, Folder, File, Other };

Kind kindOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT ? Kind::Missing : Kind::Other;
    if (S_ISDIR(st.st_mode))
        return st.st_uid == ::getuid() ? Kind::Folder : Kind::Other;
    if (S_ISREG(st.st_mode))
        return Kind::File;
    return Kind::Other;
}

// Writes the bytes to a new file beside `target` (created exclusively, never
// through a link) and renames it over `target`: a link planted at the name
// is replaced, never followed. False with `why` when it cannot.
bool writeNoFollow(const QString& target, const QByteArray& bytes, QString* why) {
    if (kindOf(target) == Kind::Other) {
        *why = QStringLiteral("附件文件[%1]不是普通文件(可能是一个链接),不能写入").arg(target);
        return false;
    }
    QByteArray temp = QFile::encodeName(target) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        *why = QStringLiteral("不能写入附件文件:") + target;
        return false;
    }
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temp.constData(), QFile::encodeName(target).constData()) != 0) {
        ::unlink(temp.constData());
        *why = QStringLiteral("不能写入附件文件:") + target;
        return false;
    }
    return true;
}

} // namespace appendix_files_cpp
} // namespace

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

bool AppendixFiles::isViewable(const QString& fileName) {
    // The attachment dialog's own kinds (Word, Excel, pictures) and the other
    // common office documents; nothing that runs, links or scripts.
    static const QStringList kinds = {
        QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("xls"),  QStringLiteral("xlsx"),
        QStringLiteral("ppt"), QStringLiteral("pptx"), QStringLiteral("pdf"),  QStringLiteral("txt"),
        QStringLiteral("rtf"), QStringLiteral("odt"),  QStringLiteral("ods"),  QStringLiteral("odp"),
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpge"), QStringLiteral("bmp"),
        QStringLiteral("gif"), QStringLiteral("png"),  QStringLiteral("tif"),  QStringLiteral("tiff")};
    return kinds.contains(QFileInfo(fileName).suffix().toLower());
}

std::function<bool(const QString&)>& AppendixFiles::opener() {
    static std::function<bool(const QString&)> open = [](const QString& path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    return open;
}

AppendixFiles::Result AppendixFiles::view(MessageSeam& msg, const QString& storedName,
                                          const QByteArray& bytes, bool bytesNull, QString* path) {
    using namespace appendix_files_cpp;
    if (storedName.trimmed().isEmpty() || bytesNull)
        return Result::Nothing;
    const QString dir = folder();
    // The folder is the operator's own: a link in its place is not followed.
    if (kindOf(dir) == Kind::Missing && !QDir().mkpath(dir)) {
        ShowHintError(msg, QStringLiteral("不能建立临时文件夹:") + dir);
        return Result::Failed;
    }
    if (kindOf(dir) != Kind::Folder) {
        ShowHintError(msg, QStringLiteral("临时文件夹[%1]不是当前用户的普通文件夹(可能是一个链接),不能写入附件").arg(dir));
        return Result::Failed;
    }
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString file = QDir(dir).filePath(safeName(storedName));
    QString why;
    if (!writeNoFollow(file, bytes, &why)) {
        ShowHintError(msg, why);
        return Result::Failed;
    }
    if (path)
        *path = file;
    if (!isViewable(file)) {
        ShowHint(msg, QStringLiteral("此类附件不能直接打开,已保存为:") + file);
        return Result::SavedOnly;
    }
    // Still the file just written, not a link put there since.
    if (kindOf(file) != Kind::File) {
        ShowHintError(msg, QStringLiteral("附件文件[%1]不是普通文件(可能是一个链接),不能打开").arg(file));
        return Result::Failed;
    }
    return opener()(file) ? Result::Opened : Result::Failed;
}

} // namespace aq
