/*
 * Reads update files from a folder or over HTTP, decides whether the offered version is newer, and
 * writes the files whose digests match. Updater::connect picks a source that opens, newerOffer
 * reads its control file into an UpdateOffer, and install fetches and checks what that offer
 * lists. Both sources pass progress through report, whose cancelled state stays set, so one stop
 * ends later transfers from the same source too.
 */
#include "MainFrm/Updater.h"

#include "platform/common/AppPaths.h"
#include "platform/common/IniFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

namespace aq {

namespace {

// Accepts a bare file name only. Separators of both platforms are refused, as are "." and "..", so
// a name joined to a folder stays directly inside it: "setup.sh" passes, "../setup.sh" does not.
bool plainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/')
        && !name.contains(u'\\') && !name.contains(QChar(0));
}

class FolderSource : public UpdateSource {
public:
    explicit FolderSource(QString folder) : m_folder(std::move(folder))
    {
        // A file: URL is turned into a local path; a plain path is not a local-file URL and stays
        // as given.
        const QUrl url(m_folder);
        if (url.isLocalFile())
            m_folder = url.toLocalFile();
    }
    bool open() override { return QFileInfo(m_folder).isDir(); }
    std::optional<QByteArray> fetch(const QString& name) override
    {
        if (!plainName(name))
            return std::nullopt;
        QFile f(QDir(m_folder).filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        // A network folder can be slow: read in pieces and report each.
        const qint64 total = f.size();
        QByteArray out;
        // Reporting before the first read lets a stop take effect early, and gives an empty file
        // its one report, since the loop below does not run for it.
        if (!report(name, 0, total))
            return std::nullopt;
        while (!f.atEnd()) {
            const QByteArray piece = f.read(64 * 1024);
            // An empty piece alone is not a failure; only together with a file error does it
            // discard what was read so far.
            if (piece.isEmpty() && f.error() != QFileDevice::NoError)
                return std::nullopt;
            out += piece;
            if (!report(name, out.size(), total))
                return std::nullopt;
        }
        return out;
    }

private:
    QString m_folder;
};

class HttpSource : public UpdateSource {
public:
    HttpSource(QString url, int timeoutMs) : m_url(std::move(url)), m_timeout(timeoutMs)
    {
        // File names are appended directly to the URL, so it has to end with a slash.
        if (!m_url.endsWith(u'/'))
            m_url += u'/';
    }
    bool open() override
    {
        const QUrl u(m_url);
        if (!u.isValid() || (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https")))
            return false;
        // HTTP has no cheap test for a folder, so fetching the control file serves as the
        // connection test. The bytes are kept, and fetch hands them out without a second request.
        m_control = get(Updater::controlFileName());
        return m_control.has_value();
    }
    std::optional<QByteArray> fetch(const QString& name) override
    {
        if (!plainName(name))
            return std::nullopt;
        if (name == Updater::controlFileName() && m_control)
            return m_control;
        return get(name);
    }

private:
    // Makes the asynchronous request look synchronous: a local event loop runs until the reply
    // finishes. Other events of this thread are still handled meanwhile, so callers can be
    // re-entered.
    std::optional<QByteArray> get(const QString& name)
    {
        QNetworkAccessManager nam;
        QNetworkRequest req(QUrl(m_url + QString::fromLatin1(QUrl::toPercentEncoding(name))));
        req.setTransferTimeout(m_timeout);
        QNetworkReply* reply = nam.get(req);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [this, reply, name](qint64 done, qint64 total) {
            // abort() makes the reply emit finished, which also ends the waiting loop.
            if (!report(name, done, total))
                reply->abort();
        });
        // When progress is already stopped the loop must not start: abort() has then emitted
        // finished before anything waits for it, and exec() would not return.
        if (report(name, 0, -1))
            loop.exec();
        else
            reply->abort();
        std::optional<QByteArray> out;
        // The cancelled test also drops a reply that completed although progress asked to stop.
        if (reply->error() == QNetworkReply::NoError && !cancelled())
            out = reply->readAll();
        reply->deleteLater();
        return out;
    }

    QString m_url;
    int m_timeout;
    std::optional<QByteArray> m_control;
};

} // namespace

std::unique_ptr<UpdateSource> makeFolderSource(const QString& folder) { return std::make_unique<FolderSource>(folder); }
std::unique_ptr<UpdateSource> makeHttpSource(const QString& url, int timeoutMs)
{
    return std::make_unique<HttpSource>(url, timeoutMs);
}

std::unique_ptr<UpdateSource> makeUpdateSource(int kind, const QString& location)
{
    if (kind != 0)
        return makeFolderSource(location);
    return makeHttpSource(location);
}

std::optional<UpdateOffer> Updater::parseControl(const QByteArray& bytes)
{
    // IniFile reads from a path, so the bytes go through a temporary file. The flush is needed
    // before it is read by name, and tmp removes the file on return.
    QTemporaryFile tmp;
    if (!tmp.open())
        return std::nullopt;
    tmp.write(bytes);
    tmp.flush();
    IniFile ini(tmp.fileName());
    UpdateOffer offer;
    offer.version = ini.readString(u"update", u"version").trimmed();
    if (offer.version.isEmpty())
        return std::nullopt;
    for (const QString& f : ini.readString(u"update", u"files").split(u';', Qt::SkipEmptyParts))
        offer.files << f.trimmed();
    // Digests are lower-cased because install compares them with the lower-case text of toHex().
    for (const QString& k : ini.keys(u"sha256"))
        offer.sha256.insert(k, ini.readString(u"sha256", k).trimmed().toLower());
    return offer;
}

int Updater::compareVersions(const QString& a, const QString& b)
{
    const QStringList pa = a.split(u'.'), pb = b.split(u'.');
    for (int i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const int x = i < pa.size() ? pa[i].trimmed().toInt() : 0;
        const int y = i < pb.size() ? pb[i].trimmed().toInt() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// appPath is joined without a separator, so it must end with one.
QString Updater::setupProgramName(const QString& appPath)
{
    const QString name = IniFile(appPath + QStringLiteral("update.INF"))
                             .readString(u"application", u"appname", QStringLiteral("setup.exe"))
                             .trimmed();
    return plainName(name) ? name : QString();
}

std::unique_ptr<UpdateSource> Updater::connect(int kind, const QString& url, const QString& url2,
                                               const std::function<std::unique_ptr<UpdateSource>(int, QString)>& make)
{
    auto src = make(kind, url);
    if (src && src->open())
        return src;
    // A stop by the operator is not a failed location, so the second one is not tried after it.
    if (url2.isEmpty() || (src && src->cancelled()))
        return nullptr;
    src = make(kind, url2);
    if (src && src->open())
        return src;
    return nullptr;
}

std::optional<UpdateOffer> Updater::newerOffer(UpdateSource& source, const QString& current)
{
    const auto bytes = source.fetch(controlFileName());
    if (!bytes)
        return std::nullopt;
    auto offer = parseControl(*bytes);
    // An equal version is no offer either; only a result above 0 goes on.
    if (!offer || compareVersions(offer->version, current) <= 0)
        return std::nullopt;
    return offer;
}

// Works in two passes: fetch and check everything in memory, then write. A refused file does not
// hold back the others, so false can still mean that some files were written.
bool Updater::install(UpdateSource& source, const UpdateOffer& offer, const QString& appPath, QStringList* refused)
{
    bool all = true;
    QList<std::pair<QString, QByteArray>> checked;
    for (const QString& name : offer.files) {
        const auto bytes = plainName(name) ? source.fetch(name) : std::nullopt;
        // Tested before the digest, so a stopped file is not listed as refused and nothing has
        // been written yet.
        if (source.cancelled())
            return false;
        const QString want = offer.sha256.value(name);
        const bool good = bytes && !want.isEmpty()
            && QString::fromLatin1(QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).toHex()) == want;
        if (!good) {
            all = false;
            if (refused)
                *refused << name;
            continue;
        }
        checked.append({name, *bytes});
    }
    for (const auto& [name, bytes] : checked) {
        // QSaveFile replaces the target only on commit, so a failed write leaves the old file
        // whole. Files committed earlier in this loop stay. appPath must end with a separator here
        // too.
        QSaveFile out(appPath + name);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
            all = false;
            if (refused)
                *refused << name;
        }
    }
    return all;
}

} // namespace aq
