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

/// Where the updates are: a folder (path or file: URL) or an HTTP(S) URL.
class UpdateSource {
public:
    virtual ~UpdateSource() = default;
    /// Whether the location answers at all (the "connection").
    virtual bool open() = 0;
    /// A file of the location; nullopt when it cannot be had.
    virtual std::optional<QByteArray> fetch(const QString& name) = 0;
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
    /// Fetches the offer's files into appPath. Files whose digest is missing
    /// or wrong are not written; they are listed in refused.
    static bool install(UpdateSource& source, const UpdateOffer& offer, const QString& appPath, QStringList* refused);
};

/// The source the settings name: kind 0 HTTP, else a folder.
std::unique_ptr<UpdateSource> makeUpdateSource(int kind, const QString& location);

} // namespace aq
