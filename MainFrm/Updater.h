#pragma once
// The optional update check at start: a folder or an HTTP location holds a
// control file; when it offers a newer version than the running one, the
// operator is asked, the listed files are fetched into the program folder
// and the setup program named in update.INF is started.
//
// The control file "aquabill.upd" is a settings file:
//   [update]  version=1.0.0.2        the offered version
//             files=setup.sh;...     files to fetch, ";"-separated
//   [sha256]  setup.sh=<hex digest>  one digest per file
// A fetched file is written only when its SHA-256 digest matches its line,
// so nothing downloaded runs unchecked; a file name must be a plain name.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace aq {

/// The progress of a transfer: the file, the bytes so far and the bytes
/// expected (-1 while unknown). Answers false to stop the transfer.
using UpdateProgress = std::function<bool(const QString& file, qint64 done, qint64 total)>;

/// Where the updates are: a folder (path or file: URL) or an HTTP(S) URL.
class UpdateSource {
public:
    virtual ~UpdateSource() = default;
    /// Whether the location answers at all (the "connection").
    virtual bool open() = 0;
    /// A file of the location; nullopt when it cannot be had or the
    /// progress stopped it (then cancelled() is true).
    virtual std::optional<QByteArray> fetch(const QString& name) = 0;

    /// Told of every transfer as it goes; may stop it.
    void setProgress(UpdateProgress progress) { m_progress = std::move(progress); }
    /// The progress stopped a transfer.
    bool cancelled() const { return m_cancelled; }

protected:
    /// Reports progress; false (and cancelled from then on) when told to stop.
    bool report(const QString& file, qint64 done, qint64 total)
    {
        if (m_cancelled || (m_progress && !m_progress(file, done, total)))
            m_cancelled = true;
        return !m_cancelled;
    }

private:
    UpdateProgress m_progress;
    bool m_cancelled = false;
};

std::unique_ptr<UpdateSource> makeFolderSource(const QString& folder);
/// timeoutMs bounds each request.
std::unique_ptr<UpdateSource> makeHttpSource(const QString& url, int timeoutMs = 15000);

struct UpdateOffer {
    QString version;
    QStringList files;
    QMap<QString, QString> sha256; ///< lower-case hex by file name
};

class Updater {
public:
    static QString controlFileName() { return QStringLiteral("aquabill.upd"); }

    /// Parses a control file; nullopt when it is damaged or names no version.
    static std::optional<UpdateOffer> parseControl(const QByteArray& bytes);
    /// "a.b.c.d" compared part by part as numbers; missing parts count 0.
    static int compareVersions(const QString& a, const QString& b);
    /// The setup program named in update.INF ([application] appname, default
    /// "setup.exe"); empty when the name is not a plain file name.
    static QString setupProgramName(const QString& appPath);

    /// Opens the first location, else the second (when given). Null when
    /// neither answers.
    static std::unique_ptr<UpdateSource> connect(int kind, const QString& url, const QString& url2,
                                                 const std::function<std::unique_ptr<UpdateSource>(int, QString)>& make);
    /// The offer of an open source, when it offers a version newer than current.
    static std::optional<UpdateOffer> newerOffer(UpdateSource& source, const QString& current);
    /// Fetches the offer's files into appPath. Every file is fetched before
    /// any is written, so a transfer stopped by the progress writes nothing.
    /// Files whose digest is missing or wrong are not written; they are
    /// listed in refused. False when anything was refused or stopped.
    static bool install(UpdateSource& source, const UpdateOffer& offer, const QString& appPath, QStringList* refused);
};

/// The source the settings name: kind 0 HTTP, else a folder.
std::unique_ptr<UpdateSource> makeUpdateSource(int kind, const QString& location);

} // namespace aq
